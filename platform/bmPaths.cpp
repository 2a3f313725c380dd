// bmPaths: folders of the settings file, the documents and the program's data.
#include "platform/bmPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace bmPaths {

// Works out folder paths from the desktop's standard locations, with the home folder as fallback,
// and looks for the program's data among candidate folders. Only DefaultDataFolder creates
// anything; the rest just build or test paths.
QString SettingsFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/Zorvel/Bendmark"));
}

QString SettingsFile() { return SettingsFolder() + QStringLiteral("/Settings.ini"); }

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : QDir::cleanPath(documents);
}

QString DefaultDataFolder()
{
    const QString documents = DocumentsFolder();
    if (QFileInfo(documents).isDir() || QDir().mkpath(documents)) return documents;
    return QDir::homePath();
}

QStringList DataFolderCandidates()
{
    QStringList candidates;
    // The executable's folder is known only once the application object exists; /opt/app/bin then
    // gives /opt/app/share/bendmark.
    if (QCoreApplication::instance() != nullptr) {
        candidates << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/bendmark"));
    }
    // Added unconditionally, so the list is never empty and DataFolder() can take its front.
    candidates << QStringLiteral(BM_BUILD_TREE_DATA_DIR);
    return candidates;
}

QString FindDataFolder(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        // A plain file of that name is passed over.
        if (QFileInfo(candidate).isDir()) return candidate;
    }
    return QString();
}

QString DataFolder()
{
    const QStringList candidates = DataFolderCandidates();
    const QString found = FindDataFolder(candidates);
    return found.isEmpty() ? candidates.front() : found;
}

} // namespace bmPaths
