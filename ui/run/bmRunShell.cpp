// The built-in run shell, the placeholder window of a run's output, the workbook converter registration and temporary
// files.
#include "ui/run/bmRunInterfaces.h"

#include "ui/run/frmRunOutputPlaceholder.h"

#include "foundation/BmException.h"
#include "foundation/BmIO_StaleFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <atomic>
#include <mutex>

namespace {

bmRunShell g_builtIn;
std::atomic<bmRunShell*> g_shell{nullptr};

std::mutex g_factoryMutex;
bmWorkbookConverterFactory g_factory;

} // namespace

bmFileWindow* bmRunShell::CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile,
                                                const QString& sessionFile, const QPoint& location)
{
    auto* window = new frmRunOutputPlaceholder(main, fileIndex, outputFile, sessionFile);
    window->move(location);
    return window;
}

bmRunShell& bmRunShell::Current()
{
    bmRunShell* shell = g_shell.load();
    return shell ? *shell : g_builtIn;
}

void bmRunShell::Install(bmRunShell* shell) { g_shell.store(shell); }

void SetWorkbookConverterFactory(bmWorkbookConverterFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<bmWorkbookConverter> CreateWorkbookConverter(const bmSession& session)
try {
    bmWorkbookConverterFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_factory;
    }
    if (!factory) BmException::Generate("No workbook reader is available to convert the workbook.", "bmRunShell");
    std::unique_ptr<bmWorkbookConverter> converter = factory(session);
    if (!converter) BmException::Generate("The workbook reader could not be created.", "bmRunShell");
    return converter;
} catch (BmException& e) {
    e.AddCallpath("CreateWorkbookConverter()", "bmRunShell");
    throw;
}

QString CreateTemporaryFile(const QString& suffix)
try {
    // In this process's own folder, whose marker tells another instance's start-up sweep
    // that the file is in use for as long as this process lives.
    QString folder;
    try {
        folder = QFile::decodeName(BmIO_ProcessTemporaryFolder().c_str());
    } catch (BmException&) {
        BmException::Generatef("A temporary file cannot be created in the folder %s.", "bmRunShell",
                               QDir::tempPath().toUtf8().constData());
    }
    QTemporaryFile file(folder + QStringLiteral("/bendmark_XXXXXX") + suffix);
    file.setAutoRemove(false);
    // The file may be made unnamed and named afterwards: a name that could not be given
    // (a full disk) leaves it without one, which is as much a failure as no file.
    const bool bOpened = file.open();
    const QString name = bOpened ? file.fileName() : QString();
    if (name.isEmpty())
        BmException::Generatef("A temporary file cannot be created in the folder %s.", "bmRunShell",
                               folder.toUtf8().constData());
    file.close();
    return name;
} catch (BmException& e) {
    e.AddCallpath("CreateTemporaryFile()", "bmRunShell");
    throw;
}
