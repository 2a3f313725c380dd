// UrlOpener: the https/mailto check, the desktop opener and the recording opener.
#include "platform/UrlOpener.h"

#include "foundation/BmException.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <atomic>

namespace {

// Opens web addresses, mail addresses and local files through a replaceable process-wide opener.
// Open() and OpenLocalFile() check their input and throw a BmException on refusal, then hand over
// to the virtual OpenUrl() or OpenLocalPath(), whose false result means the opening itself failed.
// The desktop opener runs an external program for both, while the recording one only stores the
// address under its mutex.
std::atomic<UrlOpener*> g_installed{nullptr};

UrlOpener& builtIn()
{
    static DesktopUrlOpener opener;
    return opener;
}

} // namespace

bool UrlOpener::IsAllowed(const QUrl& url)
{
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // An https address without a host is refused; mailto addresses have no host, so only their
    // scheme is checked.
    if (scheme == QLatin1String("https")) return !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

bool UrlOpener::Open(const QString& address)
try {
    const QUrl url(address, QUrl::StrictMode);
    if (!IsAllowed(url)) {
        BmGenerateExceptionf("The address \"%s\" is not opened: only https and mailto addresses are.", "UrlOpener",
                             address.toUtf8().constData());
    }
    return OpenUrl(url);
} catch (BmException& e) {
    e.AddCallpath("Open()", "UrlOpener");
    throw;
}

bool UrlOpener::OpenLocalFile(const QString& path)
try {
    const QFileInfo info(path);
    // isFile() is false for a folder as well, so folders end in this same exception.
    if (!info.isFile()) {
        BmGenerateExceptionf("The file '%s' does not exist.", "UrlOpener", path.toUtf8().constData());
    }
    // The absolute path begins with a slash on Linux, so a file named like "-x" cannot be taken
    // for an option, and the opener's working directory does not matter.
    return OpenLocalPath(info.absoluteFilePath());
} catch (BmException& e) {
    e.AddCallpath("OpenLocalFile()", "UrlOpener");
    throw;
}

UrlOpener& UrlOpener::Current()
{
    UrlOpener* installed = g_installed.load();
    return installed ? *installed : builtIn();
}

void UrlOpener::Install(UrlOpener* opener) { g_installed.store(opener); }

bool DesktopUrlOpener::RunOpener(const QString& program, const QString& argument, int waitMs)
{
    // Parented to the application, so that an opener still running after the wait is left
    // to finish and only then deleted.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({argument});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // This fails when the program cannot be started, for example because it is not installed. The
    // limit applies to each wait separately, so the call can block for about twice waitMs.
    if (!process->waitForStarted(waitMs)) {
        delete process;
        return false;
    }
    // An opener still running after the wait counts as success, since some stay alive as long as
    // the application they launched.
    if (!process->waitForFinished(waitMs)) {
        // Without an application object the process has no parent and no event loop to delete it
        // later, so it is ended and freed here, after at most one more second.
        if (QCoreApplication::instance() == nullptr) {
            process->kill();
            process->waitForFinished(1000);
            delete process;
            return true;
        }
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    // The exit code means something only after a normal exit, so a crashed opener is reported as a
    // failure.
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return ok;
}

bool DesktopUrlOpener::OpenUrl(const QUrl& url)
{
    return RunOpener(QStringLiteral("xdg-open"), url.toString(QUrl::FullyEncoded));
}

bool DesktopUrlOpener::OpenLocalPath(const QString& path) { return RunOpener(QStringLiteral("xdg-open"), path); }

QStringList RecordingUrlOpener::Opened() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

bool RecordingUrlOpener::OpenUrl(const QUrl& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opened << url.toString(QUrl::FullyEncoded);
    return true;
}

ScopedUrlOpener::ScopedUrlOpener(UrlOpener& opener) : m_previous(g_installed.load()) { UrlOpener::Install(&opener); }

// Reinstalls the opener found at construction; null brings back the desktop one.
ScopedUrlOpener::~ScopedUrlOpener() { UrlOpener::Install(m_previous); }
