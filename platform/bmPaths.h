// bmPaths: the user's settings and documents folders and the program's data folder.
#pragma once

#include <QString>
#include <QStringList>

namespace bmPaths {

// ~/.config/Zorvel/Bendmark (below XDG_CONFIG_HOME when it is set): what
// QStandardPaths::AppConfigLocation gives for the organisation Zorvel and the
// application Bendmark, taken whatever names the running application carries.
QString SettingsFolder();
// SettingsFolder() + "/Settings.ini".
QString SettingsFile();
// The user's documents folder (the home folder when the desktop names none).
QString DocumentsFolder();
// The default data folder a new settings file names: the documents folder, created when
// it is missing (a new system may have none), or the home folder when it cannot be made.
QString DefaultDataFolder();

// Where the program's data (help document, standard populations, ...) may lie, in the
// order they are tried: the installed share/bendmark/ beside the executable's bin/,
// then the build tree's copy.
QStringList DataFolderCandidates();
// The first candidate that exists; the empty text when none does.
QString FindDataFolder(const QStringList& candidates);
// FindDataFolder(DataFolderCandidates()), or the installed location when no candidate
// exists, so that a message can name where a file was expected.
QString DataFolder();

} // namespace bmPaths
