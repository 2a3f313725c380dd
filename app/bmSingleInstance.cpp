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

#include <cstdio>

namespace {

constexpr int kWaitMs = 3000;

QString socketPath() { return bmSingleInstance::Folder() + QStringLiteral("/instance.socket"); }

// The peer's user id through the kernel's credentials of a local socket.
bool peerIsThisUser(QLocalSocket* socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
}

} // namespace

QString bmSingleInstance::Folder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder = runtime.isEmpty() ? QDir::tempPath() + QStringLiteral("/bendmark-") + QString::number(getuid())
                                       : runtime + QStringLiteral("/bendmark");
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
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
    m_lock = std::make_unique<QLockFile>(Folder() + QStringLiteral("/instance.lock"));
    // A lock left by a process that no longer runs is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        handOver(firstArgument);
        return false;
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

bool bmSingleInstance::handOver(const QString& firstArgument)
{
    const QByteArray message = Encode(firstArgument);
    if (message.isEmpty()) {
        std::fprintf(stderr, "Bendmark: the argument is longer than %d bytes and was not handed over.\n",
                     kMaxHandOverBytes);
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(message);
    socket.waitForBytesWritten(kWaitMs);
    // Wait for the listener to take the message and hang up.
    socket.waitForDisconnected(kWaitMs);
    return true;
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
