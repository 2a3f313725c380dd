// WidgetPrompter: the prompter of the desktop, which shows message boxes, file dialogs and dialogs.
#pragma once

#include "platform/Prompter.h"

// Shows every prompt on the user-interface thread; a prompt from a worker thread is handed
// to that thread (a blocking queued call) and the worker waits for the answer, so no
// worker ever touches a widget.
class QMessageBox;

class WidgetPrompter : public Prompter {
public:
    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override;
    int AskButton(const PromptRequest& request) override;
    QStringList AskFiles(const PromptRequest& request) override;

    // "Name (*.a,*.b)|*.a;*.b|..." as Qt's "Name (*.a *.b);;...".
    static QString QtFilter(const QString& filter);
    // Widens a message box so that its title is read whole beside the title bar's buttons
    // (a short text made it so narrow that "Bendmark" showed as "Be...ark"), within the screen.
    static void FitTitle(QMessageBox& box);
};
