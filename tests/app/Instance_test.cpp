// Single instance across processes, and the bendmark executable's batch without a display.
#include "AppTestSupport.h"

#include "app/bmSingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>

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
