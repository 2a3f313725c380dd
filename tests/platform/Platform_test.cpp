// Tests of the platform layer: prompter, address check and opener, paths and data folder.
#include "foundation/BmException.h"
#include "platform/AnsweringPrompter.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"
#include "platform/bmPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <thread>

TEST(AnsweringPrompter, RecordsEveryPromptAndAnswersWithTheDefaultOrTheScript)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    EXPECT_EQ(&Prompter::Current(), &prompter);

    EXPECT_EQ(Prompter::Current().Message("Bendmark", "Hello"), PromptOk);
    EXPECT_EQ(Prompter::Current().Message("Q", "Go on?", PromptIcon::Question, PromptYes | PromptNo, PromptNo),
              PromptNo);
    prompter.ScriptButton(PromptYes);
    EXPECT_EQ(Prompter::Current().Message("Q", "Go on?", PromptIcon::Question, PromptYes | PromptNo, PromptNo),
              PromptYes);
    // A file dialog without a scripted answer is cancelled.
    EXPECT_TRUE(Prompter::Current().OpenFile("Open", "/tmp", "All (*.*)|*.*").isEmpty());
    prompter.ScriptFiles({"/a/b.bms", "/a/c.bmo"});
    EXPECT_EQ(Prompter::Current().OpenFiles("Open", "/a", "x").size(), 2);

    bool shown = false;
    PromptRequest dialog;
    dialog.kind = PromptKind::Dialog;
    dialog.dialog = "dlgSomething";
    dialog.defaultButton = PromptCancel;
    EXPECT_EQ(prompter.RunDialog(dialog,
                                 [&] {
                                     shown = true;
                                     return PromptOk;
                                 }),
              PromptCancel);
    EXPECT_FALSE(shown) << "a prompter that answers must never show the dialog";

    const auto asked = prompter.Asked();
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked[0].title, "Bendmark");
    EXPECT_EQ(asked[0].text, "Hello");
    EXPECT_EQ(asked[0].dialog, "message box");
    EXPECT_EQ(asked[3].kind, PromptKind::OpenFile);
    EXPECT_EQ(asked[3].filter, "All (*.*)|*.*");
    EXPECT_EQ(asked[5].dialog, "dlgSomething");
}

TEST(AnsweringPrompter, ReportsEachPromptToTheBatchReporter)
{
    QStringList lines;
    AnsweringPrompter prompter([&](const PromptRequest& r) { lines << r.title + ": " + r.text; });
    prompter.Message("Error", "Bad file");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "Error: Bad file");
}

TEST(AnsweringPrompter, AnswersPromptsFromWorkerThreads)
{
    AnsweringPrompter prompter;
    std::thread a([&] {
        for (int i = 0; i < 100; ++i) prompter.Message("a", "x");
    });
    std::thread b([&] {
        for (int i = 0; i < 100; ++i) prompter.Message("b", "y");
    });
    a.join();
    b.join();
    EXPECT_EQ(prompter.Count(), 200u);
}

TEST(Prompter, WithoutAnInstalledPrompterNothingWaits)
{
    Prompter::Install(nullptr);
    EXPECT_EQ(Prompter::Current().Message("Bendmark", "no window"), PromptOk);
}

TEST(UrlOpener, OpensOnlyHttpsAndMailtoAddresses)
{
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://help.example.org/setting-parameters", true},
        {"HTTPS://help.example.org/", true},
        {"mailto:support@example.org?subject=Hi", true},
        {"http://help.example.org/", false},
        {"file:///etc/passwd", false},
        {"ftp://example.org/x", false},
        {"javascript:alert(1)", false},
        {"https:///nohost", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    RecordingUrlOpener opener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        if (c.allowed) {
            EXPECT_TRUE(opener.Open(c.address));
        } else {
            try {
                opener.Open(c.address);
                ADD_FAILURE() << "opened";
            } catch (const BmException& e) {
                EXPECT_NE(std::string(e.GetErrorMessage()).find(std::string("\"") + c.address + "\""),
                          std::string::npos)
                    << e.GetErrorMessage();
                EXPECT_NE(std::string(e.GetErrorMessage()).find("only https and mailto"), std::string::npos);
            }
        }
    }
    EXPECT_EQ(opener.Opened().size(), 3);
}

TEST(UrlOpener, OpensOnlyLocalFilesThatExist)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/help.pdf";
    RecordingUrlOpener opener;
    EXPECT_THROW(opener.OpenLocalFile(file), BmException);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(opener.OpenLocalFile(file));
    ASSERT_EQ(opener.Opened().size(), 1);
    EXPECT_TRUE(opener.Opened()[0].startsWith("file://"));
}

TEST(NetworkStatus, InstalledStatusReplacesTheSystemsAndScopesRestoreIt)
{
    FixedNetworkStatus offline(false);
    NetworkStatus* before = &NetworkStatus::Current();
    {
        ScopedNetworkStatus scope(offline);
        EXPECT_FALSE(NetworkStatus::Current().IsAvailable());
    }
    EXPECT_EQ(&NetworkStatus::Current(), before);
    // The system's answer is whatever the machine has; it must only not fail.
    (void)SystemNetworkStatus().IsAvailable();
}

TEST(Paths, SettingsFileLiesBelowTheConfigHome)
{
    QTemporaryDir home;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(bmPaths::SettingsFile(), home.path() + "/Zorvel/Bendmark/Settings.ini");
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(Paths, DataFolderIsTheFirstCandidateThatExists)
{
    QTemporaryDir root;
    const QString installed = root.path() + "/share/bendmark";
    const QString buildTree = root.path() + "/src/share/bendmark";
    EXPECT_TRUE(bmPaths::FindDataFolder({installed, buildTree}).isEmpty());
    ASSERT_TRUE(QDir().mkpath(buildTree));
    EXPECT_EQ(bmPaths::FindDataFolder({installed, buildTree}), buildTree);
    ASSERT_TRUE(QDir().mkpath(installed));
    EXPECT_EQ(bmPaths::FindDataFolder({installed, buildTree}), installed);
    // Without an application object the build tree's copy is the only candidate.
    EXPECT_EQ(bmPaths::DataFolderCandidates().back(), QString(BM_SOURCE_DIR) + "/share/bendmark");
}
