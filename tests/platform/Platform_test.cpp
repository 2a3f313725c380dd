// Tests of the platform layer: prompter, address check and opener, paths and data folder.
#include "foundation/BmException.h"
#include "platform/AnsweringPrompter.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"
#include "platform/bmPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <thread>

TEST(AnsweringPrompter, RecordsEveryPromptAndAnswersWithTheDefaultOrTheScript)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    EXPECT_EQ(&Prompter::Current(), &prompter);

    // No buttons or default are passed, so the answer is the default one, PromptOk.
    EXPECT_EQ(Prompter::Current().Message("Bendmark", "Hello"), PromptOk);
    EXPECT_EQ(Prompter::Current().Message("Q", "Go on?", PromptIcon::Question, PromptYes | PromptNo, PromptNo),
              PromptNo);
    // A scripted button wins over the default: the same question that gave PromptNo above now
    // gives PromptYes.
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
    // The callback stands for showing the real dialog. It would return PromptOk while the
    // request's default is PromptCancel, so a call would show both in the result and in the flag.
    EXPECT_EQ(prompter.RunDialog(dialog,
                                 [&] {
                                     shown = true;
                                     return PromptOk;
                                 }),
              PromptCancel);
    EXPECT_FALSE(shown) << "a prompter that answers must never show the dialog";

    const auto asked = prompter.Asked();
    // Three messages, one OpenFile, one OpenFiles and one dialog make six, in call order, so index
    // 3 is the OpenFile and index 5 the dialog. The Script calls add no entry.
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
    // The reporter holds lines by reference, so the list is declared before the prompter and
    // outlives it.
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
    // Both threads must have ended before Count is read. Two threads of 100 messages give 200, and
    // a lost update would make it less.
    a.join();
    b.join();
    EXPECT_EQ(prompter.Count(), 200u);
}

TEST(Prompter, WithoutAnInstalledPrompterNothingWaits)
{
    // Installing null does not leave Current() without an object: the call below still gets a
    // prompter, which answers with the default at once.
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
            // A refused address throws instead of returning false. The message must quote the
            // address as given, so for the empty one the search is for a bare pair of quotes.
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
    // Only the three allowed addresses are recorded. The seven refused ones throw without leaving
    // an entry.
    EXPECT_EQ(opener.Opened().size(), 3);
}

TEST(UrlOpener, OpensOnlyLocalFilesThatExist)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/help.pdf";
    RecordingUrlOpener opener;
    // The same path is tried before and after the file is created, so existence is the only
    // difference between the two calls.
    EXPECT_THROW(opener.OpenLocalFile(file), BmException);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(opener.OpenLocalFile(file));
    ASSERT_EQ(opener.Opened().size(), 1);
    // The local file is recorded as a file: address, though Open refuses that scheme: local files
    // have to come in through OpenLocalFile.
    EXPECT_TRUE(opener.Opened()[0].startsWith("file://"));
}

TEST(NetworkStatus, InstalledStatusReplacesTheSystemsAndScopesRestoreIt)
{
    FixedNetworkStatus offline(false);
    // Kept as an address so that the check after the block proves the very same object is back,
    // not just one that gives the same answer.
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
    // The environment belongs to the whole process, so the old value is saved here and put back at
    // the end. The check between them is an EXPECT, not an ASSERT, so a mismatch does not skip the
    // restore.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(bmPaths::SettingsFile(), home.path() + "/Zorvel/Bendmark/Settings.ini");
    // qgetenv returns an empty array both for an unset and for an empty variable. Either way the
    // variable is removed.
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
    // With neither folder present the result is an empty string, not the first candidate.
    EXPECT_TRUE(bmPaths::FindDataFolder({installed, buildTree}).isEmpty());
    // The second candidate is created first. It is found while it is alone, and loses to the first
    // one as soon as that exists, so list order decides and not age.
    ASSERT_TRUE(QDir().mkpath(buildTree));
    EXPECT_EQ(bmPaths::FindDataFolder({installed, buildTree}), buildTree);
    ASSERT_TRUE(QDir().mkpath(installed));
    EXPECT_EQ(bmPaths::FindDataFolder({installed, buildTree}), installed);
    // Without an application object the build tree's copy is the only candidate.
    EXPECT_EQ(bmPaths::DataFolderCandidates().back(), QString(BM_SOURCE_DIR) + "/share/bendmark");
}

namespace {

// A desktop opener standing in for xdg-open on PATH: it writes its arguments, one a line,
// and exits with the given status.
class FakeOpener {
public:
    // PATH is saved in the initializer list, before the body replaces it. A negative status writes
    // no script.
    explicit FakeOpener(int iStatus) : m_oldPath(qgetenv("PATH"))
    {
        m_record = m_dir.path() + QStringLiteral("/arguments");
        if (iStatus >= 0) {
            QFile script(m_dir.path() + QStringLiteral("/xdg-open"));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            // The shell's printf repeats its format for each argument, so the record holds the
            // argument count and then the arguments, one a line. PATH holds only this folder when
            // the script runs, so it relies on printf being built into the shell.
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\nexit %2\n")
                             .arg(m_record)
                             .arg(iStatus)
                             .toUtf8());
            // Closing flushes the text and releases the write handle, which must happen before the
            // script is run.
            script.close();
            // Without the execute bit the script could not be started, and the case would look
            // like having no opener.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only this folder: with no script there, no opener exists at all.
        qputenv("PATH", m_dir.path().toUtf8());
    }
    ~FakeOpener() { qputenv("PATH", m_oldPath); }
    // The first entry is the argument count as text, the rest are the arguments: "1\n/a b\n" gives
    // {"1", "/a b"}, the empty piece after the last line break being dropped. If the script never
    // ran there is no record and the list is empty.
    QStringList Arguments() const
    {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    QString m_record;
};

class DesktopOpener : public DesktopUrlOpener {};

} // namespace

// The desktop services started their opener detached and reported success whatever it did:
// the opener now runs as a child with the path as its one argument (no shell reads it), and
// its exit status says whether something opened the file.
TEST(UrlOpener, TheDesktopOpenerReportsWhetherAProgramOpenedTheFile)
{
    QTemporaryDir dir;
    // A shell would split this name at the semicolon and the ampersand and run the touch command,
    // leaving a file named x in the current folder, which is looked for after the loop.
    const QString path = dir.path() + QStringLiteral("/Help; $(touch x) & notes.pdf");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    DesktopOpener opener;
    struct Case {
        const char* what;
        int status; // -1: no opener at all
        bool opened;
    } cases[] = {{"an opener that succeeds", 0, true}, {"an opener that finds no viewer", 3, false},
                 {"no opener", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case: its destructor restores PATH at the end of the pass, so the
        // next one saves the real value again.
        FakeOpener fake(c.status);
        EXPECT_EQ(opener.OpenLocalFile(path), c.opened);
        if (c.status >= 0) {
            // The count of 1 proves that the path arrived whole despite its spaces. Reading the
            // record straight after the call also needs the opener to have finished by then.
            EXPECT_EQ(fake.Arguments(), (QStringList{QStringLiteral("1"), path}));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x"))) << "no shell read the path";
    // A web address goes the same way.
    FakeOpener fails(4);
    EXPECT_FALSE(opener.Open(QStringLiteral("https://www.example.org/bm/help.html")));
    EXPECT_EQ(fails.Arguments(), (QStringList{QStringLiteral("1"), QStringLiteral("https://www.example.org/bm/help.html")}));
}
