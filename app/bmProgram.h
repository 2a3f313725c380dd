// bmProgram: the program from its arguments to its exit status, in the start-up order of the shell.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class frmMain;

// True when neither DISPLAY nor WAYLAND_DISPLAY is set.
bool HasNoDisplay();

// Runs the program: chooses the platform for a batch without display, creates the
// application object, checks for a running instance, builds the application object with
// its first window, runs the start-up steps and the event loop. The exit status is 0,
// or 1 when a batch entry failed or the batch file was missing. The executable's
// registrations learn the application object through onMainCreated, before any batch
// entry or file is opened.
// The start from the first window on: the first window enters the open-window list at
// index 0, the update check and the notices follow (none in a batch), then the help
// document check and the start counter; the first window is shown last, and the file of
// a normal start's command line opens beside it.
void StartFirstWindow(frmMain& main, const QPoint& centre, const QString& fileArgument);

int RunBendmark(int argc, char** argv, const std::function<void(frmMain&)>& onMainCreated = {});
