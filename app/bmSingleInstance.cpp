// The single-instance lock, its listener and the hand-over of a second start's argument.
#include "app/bmSingleInstance.h"

#include "app/bmStartup.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWaitMs = 3000;

QString socketPath() { return bmSingleInstance::Folder() + QStringLiteral("/instance-") + bmSingleInstance::SessionKey() + QStringLiteral(".socket"); }

// The peer's user id through the kernel's credentials of a local socket: for the
// listener that is the connecting process, for a second start the listening one.
bool peerIsThisUser(QLocalSocket* socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
}

QString folderPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() + QStringLiteral("/bendmark-") + QString::number(getuid())
                             : runtime + QStringLiteral("/bendmark");
}

} // namespace

QString bmSingleInstance::SessionKey(const QString& waylandDisplay, const QString& display, const QString& sessionId)
{
    QString key;
    if (!waylandDisplay.isEmpty()) {
        key = QStringLiteral("wayland-") + waylandDisplay;
    } else if (!display.isEmpty()) {
        // ":0" and ":0.1" are one display (one desktop) with two screens.
        QString d = display;
        const qsizetype colon = d.lastIndexOf(QChar(':'));
        const qsizetype dot = d.lastIndexOf(QChar('.'));
        if (colon >= 0 && dot > colon) d.truncate(dot);
        key = QStringLiteral("x") + d;
    } else if (!sessionId.isEmpty()) {
        key = QStringLiteral("session-") + sessionId;
    } else {
        key = QStringLiteral("none");
    }
    for (QChar& c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QChar('-') && c != QChar('_')) c = QChar('_');
    return key;
}

QString bmSingleInstance::SessionKey()
{
    return SessionKey(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"),
                      qEnvironmentVariable("XDG_SESSION_ID"));
}

QString bmSingleInstance::Folder()
{
    QString why;
    const QString folder = folderPath();
    (void)PrivateFolder(folder, why);
    return folder;
}

bool bmSingleInstance::PrivateFolder(const QString& folder, QString& why)
{
    const QByteArray path = QFile::encodeName(folder);
    // Created by this process with no access for others, whatever the umask; a folder that
    // is there already was perhaps made by someone else (the temporary folder is shared).
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        why = QStringLiteral("it cannot be created: ") + QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        const int error = errno;
        why = QStringLiteral("it cannot be examined: ") + QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        why = QStringLiteral("it is not a folder");
        return false;
    }
    if (status.st_uid != getuid()) {
        why = QStringLiteral("it belongs to user %1").arg(status.st_uid);
        return false;
    }
    if ((status.st_mode & 077) != 0) {
        why = QStringLiteral("others may enter it (mode %1)").arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

bmSingleInstance::bmSingleInstance() = default;

bmSingleInstance::~bmSingleInstance()
{
    if (m_server) m_server->close();
}

bool bmSingleInstance::IsListening() const { return m_server && m_server->isListening(); }

QByteArray bmSingleInstance::Encode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > kMaxHandOverBytes) return {};
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), message.data());
    return message + bytes;
}

bool bmSingleInstance::Decode(const QByteArray& message, QString& text, bool& refused)
{
    refused = false;
    if (message.size() < 4) return false;
    const quint32 length = qFromBigEndian<quint32>(message.constData());
    if (length > static_cast<quint32>(kMaxHandOverBytes)) {
        refused = true;
        return false;
    }
    if (static_cast<quint32>(message.size() - 4) < length) return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder(message.mid(4, static_cast<int>(length)));
    if (decoder.hasError()) {
        refused = true;
        text.clear();
        return false;
    }
    return true;
}

bool bmSingleInstance::Claim(const QString& firstArgument)
{
    const QString folder = folderPath();
    QString why;
    if (!PrivateFolder(folder, why)) {
        // A lock or a listener there may be anyone's: nothing is handed to it and nothing
        // claimed; this program runs on its own.
        std::fprintf(stderr, "Bendmark: the instance folder %s is not private (%s); this program runs as a separate "
                             "instance.\n",
                     folder.toUtf8().constData(), why.toUtf8().constData());
        return true;
    }
    m_lock = std::make_unique<QLockFile>(folder + QStringLiteral("/instance-") + SessionKey() + QStringLiteral(".lock"));
    // A lock left by a process that no longer runs is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        // A listener of another user is no instance of this user's: the program goes on alone.
        return handOver(firstArgument) == HandOver::ForeignListener;
    }
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &bmSingleInstance::accept);
    if (!m_server->listen(socketPath())) {
        std::fprintf(stderr, "Bendmark could not listen on %s: %s\n", socketPath().toUtf8().constData(),
                     m_server->errorString().toUtf8().constData());
    }
    return true;
}

bmSingleInstance::HandOver bmSingleInstance::handOver(const QString& firstArgument)
{
    const QByteArray message = Encode(firstArgument);
    if (message.isEmpty()) {
        std::fprintf(stderr, "Bendmark: the argument is longer than %d bytes and was not handed over.\n",
                     kMaxHandOverBytes);
        return HandOver::Failed;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kWaitMs)) return HandOver::Failed;
    // The path goes only to a program of this user.
    if (!peerIsThisUser(&socket)) {
        socket.abort();
        std::fprintf(stderr, "Bendmark: the instance listening on %s is not this user's; nothing was handed over, "
                             "this program runs as a separate instance.\n",
                     socketPath().toUtf8().constData());
        return HandOver::ForeignListener;
    }
    socket.write(message);
    socket.waitForBytesWritten(kWaitMs);
    // Wait for the listener to take the message and hang up.
    socket.waitForDisconnected(kWaitMs);
    return HandOver::Sent;
}

void bmSingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer]() {
            *buffer += socket->readAll();
            QString text;
            bool refused = false;
            if (Decode(*buffer, text, refused)) {
                socket->disconnectFromServer();
                emit handedOver(text);
            } else if (refused || buffer->size() > kMaxHandOverBytes + 4) {
                socket->abort();
            }
        });
    }
}

bool CheckOneInstance(const QStringList& arguments, bmSingleInstance& instance)
{
    const bmCommandLine line = ParseCommandLine(arguments);
    if (line.allowSecondInstance || line.batch) return true;
    // The running instance has its own working folder: a relative path is handed over
    // made absolute, so that it names the same file there.
    QString first = arguments.isEmpty() ? QString() : arguments.front();
    if (!first.isEmpty() && QFileInfo::exists(first)) first = QFileInfo(first).absoluteFilePath();
    return instance.Claim(first);
}
