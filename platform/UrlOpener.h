// UrlOpener: opens web pages and mail messages in the desktop's browser and mail client.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <mutex>

// Only https and mailto addresses are ever opened: an address comes from the settings
// file, which any program of the user can write, and a file: or custom-scheme address
// could start a program. Local files are opened only through OpenLocalFile.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens the address; an address that is not https (with a host) or mailto raises a
    // BmException naming it. False when the desktop could not open it.
    bool Open(const QString& address);
    // Opens an existing local file (the help document) with the desktop's viewer.
    // A file that does not exist raises a BmException naming it.
    bool OpenLocalFile(const QString& path);

    static bool IsAllowed(const QUrl& url);

    static UrlOpener& Current();
    // Installs an opener (not owned); null goes back to the desktop opener.
    static void Install(UrlOpener* opener);

protected:
    virtual bool OpenUrl(const QUrl& url) = 0;
    // An existing local file (absolute path); by default as its file: address.
    virtual bool OpenLocalPath(const QString& path) { return OpenUrl(QUrl::fromLocalFile(path)); }
};

// The desktop's own handlers, through the desktop opener ("xdg-open") started as a child
// with the address or path as its one argument (never through a shell). Its exit status is
// awaited briefly: an opener that fails, or none at all, is reported as false (the desktop
// services report success whatever happens); one still running then is taken as opening.
class DesktopUrlOpener : public UrlOpener {
public:
    // How long the opener's exit is awaited.
    static constexpr int kWaitMs = 3000;
    // Runs `program` with the one argument; true when it exited with status 0 or still runs.
    static bool RunOpener(const QString& program, const QString& argument, int waitMs = kWaitMs);

protected:
    bool OpenUrl(const QUrl& url) override;
    bool OpenLocalPath(const QString& path) override;
};

// Records every address it is asked to open and opens nothing (tests).
class RecordingUrlOpener : public UrlOpener {
public:
    QStringList Opened() const;

protected:
    bool OpenUrl(const QUrl& url) override;

private:
    mutable std::mutex m_mutex;
    QStringList m_opened;
};

class ScopedUrlOpener {
public:
    explicit ScopedUrlOpener(UrlOpener& opener);
    ~ScopedUrlOpener();
    ScopedUrlOpener(const ScopedUrlOpener&) = delete;
    ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

private:
    UrlOpener* m_previous;
};
