// bmSingleInstance: one normal instance per user and graphical session; a second start hands its file to the first and ends.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

// A lock file and a local socket in a folder only this user can enter. The first normal
// start holds the lock and listens; a later one finds the lock taken, hands its first
// argument over (UTF-8, at most kMaxHandOverBytes) and ends. The listener accepts a path
// only from a peer of its own user.
class bmSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHandOverBytes = 4096;

    // $XDG_RUNTIME_DIR/bendmark, else <temp>/bendmark-<uid>; created with mode 0700.
    static QString Folder();
    // The graphical session the lock and the socket are named after: the Wayland display,
    // else the X display without its screen number, else the desktop session's id, else
    // "none"; characters other than letters, digits, "-" and "_" become "_". A file opened
    // on another display or desktop of the same user is that desktop's own instance: handed
    // to the first display's program it would show nothing where the user is.
    static QString SessionKey(const QString& waylandDisplay, const QString& display, const QString& sessionId);
    // The key of this process's environment (WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_ID).
    static QString SessionKey();
    // Creates the folder with mode 0700 when it is not there; true when it is a folder
    // (not a link) of this user that nobody else may enter, else false with the reason.
    static bool PrivateFolder(const QString& folder, QString& why);

    bmSingleInstance();
    ~bmSingleInstance() override;

    // True when this process holds the lock and listens; false when another instance
    // holds it, after the argument (may be empty) was handed to it. Also true, claiming
    // nothing, when the folder is not private to this user or the listener found there is
    // another user's: the program then runs as a separate instance (said on stderr).
    bool Claim(const QString& firstArgument);
    bool IsListening() const;

    // The hand-over message: a 4-byte big-endian length and the UTF-8 text. An empty
    // result when the text is longer than kMaxHandOverBytes.
    static QByteArray Encode(const QString& text);
    // The text of a complete message; false while incomplete, and for a message that is
    // too long or not UTF-8 (`refused` then says so).
    static bool Decode(const QByteArray& message, QString& text, bool& refused);

signals:
    // A second start asked for the front; path is its argument (may be empty).
    void handedOver(const QString& path);

private:
    enum class HandOver { Sent, Failed, ForeignListener };
    void accept();
    HandOver handOver(const QString& firstArgument);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

// True when this process may go on. "-MULT" allows another instance (nothing is claimed);
// a batch switch never claims nor hands over, so a batch always runs in its own process.
bool CheckOneInstance(const QStringList& arguments, bmSingleInstance& instance);
