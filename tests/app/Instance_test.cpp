// Single instance across processes, and the bendmark executable's batch without a display.
#include "AppTestSupport.h"

#include "app/bmSingleInstance.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWait = 30000;

// Every test gets its own runtime folder, so that its lock and socket meet no other.
class Instance : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime = app_test::FreshFolder() + "/run";
        QDir().mkpath(runtime);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
    }
    void TearDown() override
    {
        for (QProcess* p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->closeWriteChannel();
                if (!p->waitForFinished(kWait)) p->kill();
                p->waitForFinished(kWait);
            }
            delete p;
        }
    }
    QProcess* start(const QString& program, const QStringList& args)
    {
        auto* p = new QProcess;
        processes.push_back(p);
        p->setProcessEnvironment(env);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(kWait));
        return p;
    }
    // The first line the process writes.
    static QString firstLine(QProcess* p)
    {
        while (!p->canReadLine()) {
            if (!p->waitForReadyRead(kWait)) break;
        }
        return QString::fromUtf8(p->readLine()).trimmed();
    }

    QString runtime;
    QProcessEnvironment env;
    std::vector<QProcess*> processes;
};

} // namespace

TEST(SingleInstance, HandOverMessageCarriesTheWholePathUpTo4096Bytes)
{
    const QString path = QString::fromUtf8("/data/Études/") + QString(300, 'a') + ".bms";
    QString text;
    bool refused = false;
    const QByteArray message = bmSingleInstance::Encode(path);
    EXPECT_FALSE(bmSingleInstance::Decode(message.left(message.size() - 1), text, refused));
    EXPECT_FALSE(refused);
    ASSERT_TRUE(bmSingleInstance::Decode(message, text, refused));
    EXPECT_EQ(text, path);

    EXPECT_FALSE(bmSingleInstance::Encode(QString(4096, 'x')).isEmpty());
    EXPECT_TRUE(bmSingleInstance::Encode(QString(4097, 'x')).isEmpty());
    QByteArray tooLong("\x00\x00\x10\x01", 4);
    EXPECT_FALSE(bmSingleInstance::Decode(tooLong + QByteArray(4097, 'x'), text, refused));
    EXPECT_TRUE(refused);
    QByteArray notUtf8("\x00\x00\x00\x02\xC3\x28", 6);
    EXPECT_FALSE(bmSingleInstance::Decode(notUtf8, text, refused));
    EXPECT_TRUE(refused);
}

TEST(SingleInstance, TheGraphicalSessionNamesTheInstance)
{
    struct Case {
        const char *wayland, *display, *session, *key;
    } cases[] = {
        {"", ":0", "3", "x_0"},          {"", ":0.1", "3", "x_0"},        {"", ":1", "3", "x_1"},
        {"", "host:10.0", "", "xhost_10"}, {"wayland-0", ":0", "3", "wayland-wayland-0"},
        {"", "", "c2", "session-c2"},    {"", "", "", "none"},            {"", "../x", "", "x___x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(bmSingleInstance::SessionKey(c.wayland, c.display, c.session), QString::fromLatin1(c.key));
    }
}

// A start on another display of the same user is that display's own instance; on the first
// one's display it hands over as before.
TEST_F(Instance, AStartOnAnotherDisplayIsItsOwnInstance)
{
    env.remove("WAYLAND_DISPLAY");
    env.insert("DISPLAY", ":71");
    QProcess* first = start(BM_INSTANCE_HELPER, {"listen", runtime + "/received.txt"});
    ASSERT_EQ(firstLine(first), "claimed");
    env.insert("DISPLAY", ":72");
    QProcess* other = start(BM_INSTANCE_HELPER, {"start", "/data/a.bms"});
    EXPECT_EQ(firstLine(other), "goes-on listening");
    other->closeWriteChannel();
    ASSERT_TRUE(other->waitForFinished(kWait));
    EXPECT_EQ(other->exitCode(), 0);
    env.insert("DISPLAY", ":71.0");
    QProcess* same = start(BM_INSTANCE_HELPER, {"start", "/data/b.bms"});
    ASSERT_TRUE(same->waitForFinished(kWait));
    EXPECT_EQ(QString::fromUtf8(same->readAllStandardOutput()).trimmed(), "ended not-listening");
    ASSERT_TRUE(first->waitForFinished(kWait));
    QFile file(runtime + "/received.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "/data/b.bms");
}

TEST_F(Instance, TheSecondStartHandsItsArgumentToTheFirstAndEnds)
{
    const QString received = runtime + "/received.txt";
    QProcess* first = start(BM_INSTANCE_HELPER, {"listen", received});
    ASSERT_EQ(firstLine(first), "claimed");

    const QString path = QString::fromUtf8("/home/someone/Études de cas/") + QString(250, 'n') + ".bms";
    QProcess* second = start(BM_INSTANCE_HELPER, {"start", path});
    ASSERT_TRUE(second->waitForFinished(kWait));
    EXPECT_EQ(QString::fromUtf8(second->readAllStandardOutput()).trimmed(), "ended not-listening");
    EXPECT_EQ(second->exitCode(), 3);

    ASSERT_TRUE(first->waitForFinished(kWait));
    EXPECT_EQ(first->exitCode(), 0);
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), path);
}

TEST_F(Instance, ARelativePathIsHandedOverMadeAbsolute)
{
    const QString received = runtime + "/received.txt";
    QProcess* first = start(BM_INSTANCE_HELPER, {"listen", received});
    ASSERT_EQ(firstLine(first), "claimed");
    const QString folder = app_test::FreshFolder();
    app_test::WriteBytes(folder + "/here.bms", "x");
    auto* second = new QProcess;
    processes.push_back(second);
    second->setProcessEnvironment(env);
    second->setWorkingDirectory(folder);
    second->start(BM_INSTANCE_HELPER, {"start", "here.bms"});
    ASSERT_TRUE(second->waitForFinished(kWait));
    ASSERT_TRUE(first->waitForFinished(kWait));
    EXPECT_EQ(app_test::ReadBytes(received), (folder + "/here.bms").toStdString());
}

TEST_F(Instance, ABatchRunsInItsOwnProcessAndANormalStartBesideABatchIsItsOwnInstance)
{
    const QString received = runtime + "/received.txt";
    QProcess* first = start(BM_INSTANCE_HELPER, {"listen", received});
    ASSERT_EQ(firstLine(first), "claimed");
    // A batch beside a running instance: it goes on, neither claiming nor listening.
    QProcess* batch = start(BM_INSTANCE_HELPER, {"start", "-fes", "/data/x.bms"});
    EXPECT_EQ(firstLine(batch), "goes-on not-listening");
    // "-MULT" as well.
    QProcess* multi = start(BM_INSTANCE_HELPER, {"start", "-MULT"});
    EXPECT_EQ(firstLine(multi), "goes-on not-listening");
    batch->closeWriteChannel();
    multi->closeWriteChannel();
    ASSERT_TRUE(batch->waitForFinished(kWait));
    ASSERT_TRUE(multi->waitForFinished(kWait));
    EXPECT_FALSE(QFile::exists(received)); // nothing was handed to the running instance
    first->kill();
    first->waitForFinished(kWait);

    // Only a batch runs: a normal start takes the lock and listens itself.
    QProcess* lone = start(BM_INSTANCE_HELPER, {"start", "-f", "/data/list.txt"});
    EXPECT_EQ(firstLine(lone), "goes-on not-listening");
    QProcess* normal = start(BM_INSTANCE_HELPER, {"start", "/data/y.bms"});
    EXPECT_EQ(firstLine(normal), "goes-on listening");
}

TEST_F(Instance, TheProgramEndsABatchWithoutADisplayWithItsExitStatus)
{
    const QString home = app_test::FreshFolder();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");

    // A missing list: an error line naming it and the end, status 1.
    QProcess* missing = start(BM_BENDMARK, {"-f", home + "/none.txt"});
    ASSERT_TRUE(missing->waitForFinished(kWait));
    EXPECT_EQ(missing->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(missing->exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(missing->readAllStandardOutput())
                    .contains("The batch file does not exist: " + home + "/none.txt"));

    // A list of blank lines: no entry, every window closes, status 0; the platform was
    // chosen offscreen by the program itself.
    app_test::WriteBytes(home + "/blank.txt", "\n   \n");
    QProcess* blank = start(BM_BENDMARK, {"-fe", home + "/blank.txt"});
    ASSERT_TRUE(blank->waitForFinished(kWait));
    EXPECT_EQ(blank->exitCode(), 0) << blank->readAllStandardError().toStdString();

    // An entry that is no session: it does not open, which is logged; status 1.
    app_test::WriteBytes(home + "/one.bms", "not a session");
    QProcess* one = start(BM_BENDMARK, {"-fesx", home + "/one.bms"});
    ASSERT_TRUE(one->waitForFinished(kWait));
    const QString out = QString::fromUtf8(one->readAllStandardOutput());
    EXPECT_EQ(one->exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("  frmMain::LoadAndExecuteMultipleSessions - Start\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("The batch entry did not open: " + home + "/one.bms")) << out.toStdString();
    EXPECT_FALSE(QFile::exists(home + "/one.bmo"));
}

namespace {

constexpr uid_t kOtherUser = 4242;

// A lock held by this (live) process in the folder, as a running instance holds it.
std::unique_ptr<QLockFile> HoldLock(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(folder + "/instance-" + bmSingleInstance::SessionKey() + ".lock");
    lock->setStaleLockTime(0);
    EXPECT_TRUE(lock->tryLock(0));
    return lock;
}

} // namespace

// Without XDG_RUNTIME_DIR the folder lies in the shared temporary folder, where another
// user may have made it first, with a lock of a live process and a listener in it. Such a
// folder is refused: the start goes on as its own instance, says so, and hands nothing over.
TEST_F(Instance, AFolderThatIsNotPrivateIsRefusedAndNothingIsHandedOver)
{
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
    } cases[] = {
        {"open to everyone", 0777, false},
        {"readable by others", 0755, false},
        {"another user's, private to that user", 0700, true},
        {"another user's, open to everyone", 0777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString tmp = app_test::FreshFolder();
        const QString folder = tmp + "/bendmark-" + QString::number(::getuid());
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        auto lock = HoldLock(folder);
        QLocalServer squatter;
        ASSERT_TRUE(squatter.listen(folder + "/instance-" + bmSingleInstance::SessionKey() + ".socket"));
        if (c.otherOwner && ::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) != 0)
            GTEST_SKIP() << "giving the folder to another user needs root (" << std::strerror(errno) << ")";

        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", tmp);
        QProcess* second = start(BM_INSTANCE_HELPER, {"start", "/data/victim.bms"});
        EXPECT_EQ(firstLine(second), "goes-on not-listening");
        second->closeWriteChannel();
        ASSERT_TRUE(second->waitForFinished(kWait));
        EXPECT_TRUE(QString::fromUtf8(second->readAllStandardError()).contains("is not private"));
        EXPECT_FALSE(squatter.waitForNewConnection(200)) << "the path was offered to the squatter";
        (void)::chown(QFile::encodeName(folder).constData(), ::getuid(), ::getgid());
    }
}

// A folder that is not there is made private whatever the umask, and the start listens.
TEST_F(Instance, TheFolderIsMadeWithModeSevenHundred)
{
    const QString tmp = app_test::FreshFolder();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", tmp);
    QProcess* first = start(BM_INSTANCE_HELPER, {"start", "/data/y.bms"});
    EXPECT_EQ(firstLine(first), "goes-on listening");
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(tmp + "/bendmark-" + QString::number(::getuid())).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::getuid());
}

// A listener in this user's folder that runs as another user (one that got its socket in
// before the folder was private, say) is given nothing: the start checks whose the
// listener is before it writes, and goes on as its own instance.
TEST_F(Instance, AListenerOfAnotherUserIsGivenNothing)
{
    if (::getuid() != 0) GTEST_SKIP() << "a listener of another user needs root to be started";
    const QString folder = runtime + "/bendmark";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    auto lock = HoldLock(folder);
    const QByteArray socketPath = QFile::encodeName(folder + "/instance-" + bmSingleInstance::SessionKey() + ".socket");

    // The listener: bound here by this process, listening as the other user; it passes
    // whatever it receives back through a pipe, and says when it listens.
    int received[2], ready[2];
    ASSERT_EQ(::pipe(received), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(received[0]);
        ::close(ready[0]);
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0 || ::listen(listener, 4) != 0) ::_exit(2);
        (void)!::write(ready[1], "R", 1);
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) ::_exit(3);
            char buffer[256];
            ssize_t n = 0;
            while ((n = ::read(connection, buffer, sizeof buffer)) > 0) (void)!::write(received[1], buffer, n);
            ::close(connection);
        }
    }
    ::close(received[1]);
    ::close(ready[1]);
    ::close(listener);
    char flag = 0;
    ASSERT_EQ(::read(ready[0], &flag, 1), 1) << "the listener did not start";

    QProcess* second = start(BM_INSTANCE_HELPER, {"start", "/data/victim.bms"});
    const QString line = firstLine(second);
    second->closeWriteChannel();
    second->waitForFinished(kWait);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(line, "goes-on not-listening");
    EXPECT_TRUE(QString::fromUtf8(second->readAllStandardError()).contains("is not this user's"));
    std::string got;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(received[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
    ::close(received[0]);
    ::close(ready[0]);
    EXPECT_EQ(got, "") << "the listener of another user received the path";
}

// A second start's file that arrives while a start-up notice is shown (its own event
// loop runs) is opened, not dropped: the recent-file list names it.
TEST_F(Instance, AFileHandedOverWhileAStartUpNoticeIsShownIsOpened)
{
    const QString home = app_test::FreshFolder();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("TMPDIR", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString samples = QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples");
    const QString session = home + "/Handed.bms";
    ASSERT_TRUE(QFile::copy(samples + "/Sample.Session.bms", session));
    ASSERT_TRUE(QFile::copy(samples + "/Sample.Data.txt", home + "/Sample.Data.txt"));
    // A first start: the splash, the tips and the welcome notices are shown one by one.
    QProcess* first = start(BM_BENDMARK, {});
    const QString socket = runtime + "/bendmark/instance-" + bmSingleInstance::SessionKey() + ".socket";
    QDeadlineTimer listening(kWait);
    while (!QFile::exists(socket) && !listening.hasExpired()) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(socket));
    QProcess* second = start(BM_INSTANCE_HELPER, {"start", session});
    ASSERT_TRUE(second->waitForFinished(kWait));
    EXPECT_EQ(QString::fromUtf8(second->readAllStandardOutput()).trimmed(), "ended not-listening");
    // Opened as File Open opens it: it heads the recent files in the settings.
    const QString settings = home + "/config/Zorvel/Bendmark/Settings.ini";
    QDeadlineTimer opened(kWait);
    bool found = false;
    while (!found && !opened.hasExpired()) {
        found = QString::fromStdString(app_test::ReadBytes(settings)).contains(session);
        if (!found) QThread::msleep(100);
    }
    first->kill();
    first->waitForFinished(kWait);
    EXPECT_TRUE(found) << app_test::ReadBytes(settings);
}
