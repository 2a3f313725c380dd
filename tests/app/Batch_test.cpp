// The batch state machine driven with fake per-file windows, its cadence and its exit status.
#include "AppTestSupport.h"

#include "app/bmStartup.h"
#include "app/frmMain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <memory>

namespace {

struct Script {
    bool runStarts = true;      // a silent execute starts a run
    bool outputSaves = true;    // the output's silent save succeeds
    bool sessionSaves = true;
    QStringList failToOpen;     // paths whose window cannot be set up
    bool executeOpensOutputFile = false;  // the silent execute leaves an output file's window (kind 2)
    QStringList savedSessions, savedOutputs;
    int executes = 0;
    std::function<void()> onExecute;
    QStringList opened;
};

class FakeWindow : public bmFileWindow {
public:
    FakeWindow(frmMain& main, int index, Script& script) : m_main(main), m_index(index), m_script(script) {}
    void ShowUpdateLink() override {}
    void ShowWindow() override {}
    void RefreshFileMenuRecents() override {}
    void UpdateTitleSave(bool) override {}
    void SetTitleSaveEnabled(bool) override {}
    void SetCaption(const QString&) override {}
    QRect Geometry() const override { return QRect(0, 0, 947, 741); }
    bool ExecuteSilent() override
    {
        ++m_script.executes;
        if (m_script.executeOpensOutputFile && m_script.onExecute) m_script.onExecute();
        return m_script.runStarts;
    }
    bool SaveSessionSilent(const QString& path) override
    {
        m_script.savedSessions << path;
        return m_script.sessionSaves;
    }
    bool SaveOutputSilent(const QString& path, bool exportAll) override
    {
        m_script.savedOutputs << path + (exportAll ? " +export" : "");
        if (!m_script.outputSaves) return false;
        CloseWindow();
        return true;
    }
    void CloseWindow() override { m_main.RemoveOpenFileIndex(m_index); }

private:
    frmMain& m_main;
    int m_index;
    Script& m_script;
};

class FakeFactory : public bmFileWindowFactory {
public:
    explicit FakeFactory(Script& script) : m_script(script) {}
    bmFileWindow* Create(frmMain& main, StartType, int index, const QString& path, const QString&,
                         const QPoint&) override
    {
        m_script.opened << path;
        if (m_script.failToOpen.contains(path)) return nullptr;
        m_windows.push_back(std::make_unique<FakeWindow>(main, index, m_script));
        return m_windows.back().get();
    }
    bmFileWindow* CreateRetrieved(frmMain&, int, const bmSession&, const QString&, const QPoint&) override
    {
        return nullptr;
    }
    // The run's output window, as the progress window opens it when the run ends.
    void FinishRun(frmMain& main) { AddWindow(main, START_OUTPUT_RUN); }
    void AddWindow(frmMain& main, StartType kind)
    {
        m_windows.push_back(std::make_unique<FakeWindow>(main, main.GetNextFileIndex(), m_script));
        openFiles entry;
        entry.iOpenFileIndex = main.GetNextFileIndex() - 1;
        entry.eWindowType = kind;
        entry.theStartForm = m_windows.back().get();
        main.AddOpenFile(entry);
    }

private:
    Script& m_script;
    std::vector<std::unique_ptr<FakeWindow>> m_windows;
};

class Batch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = app_test::FreshFolder();
        SetMultiSessionExecuteInProgress(false);
        m_log = std::tmpfile();
        SetLogStream(m_log);
        main = std::make_unique<frmMain>(QStringList(), factory);
        QObject::connect(main.get(), &frmMain::allWindowsClosed, [this]() { ended = true; });
        main->OpenStartWindow(QPoint(0, 0), true);
    }
    void TearDown() override
    {
        main.reset();
        SetMultiSessionExecuteInProgress(false);
        GoogleTestDebugLogActivate(false);
        SetLogStream(nullptr);
        std::fclose(m_log);
    }
    QString file(const QString& name, const QByteArray& bytes = "x")
    {
        const QString path = m_folder + '/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // One acting step: the calls until an entry's status changes, at most eleven (an entry
    // that waits looks again on the eleventh call).
    void step()
    {
        const std::vector<int> before = main->GetMultiExecSessionStatus();
        for (int i = 0; i < 11; ++i) {
            main->MultipleSessionsUpdate();
            if (main->GetMultiExecSessionStatus() != before) return;
        }
    }
    int status(int entry = 0) const { return main->GetMultiExecSessionStatus().at(static_cast<size_t>(entry)); }
    std::string log() { return app_test::ReadStream(m_log); }

    Script script;
    FakeFactory factory{script};
    std::unique_ptr<frmMain> main;
    bool ended = false;
    QString m_folder;
    std::FILE* m_log = nullptr;
};

} // namespace

TEST_F(Batch, EachStatusStepOfASessionEntry)
{
    const QString session = file("Run.BMS");
    main->LoadAndExecuteMultipleSessions(session, true, true, false);
    ASSERT_TRUE(IsMultiSessionExecuteInProgress());
    ASSERT_EQ(main->GetMultiExecSessionsToOpen(), QStringList{session});
    EXPECT_EQ(status(), 0);

    // The first call acts.
    main->MultipleSessionsUpdate();
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(main->GetOpenFilesVector().size(), 2u);

    step();
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(script.executes, 1);
    // The run goes on: no output window yet, the entry waits.
    step();
    step();
    EXPECT_EQ(status(), 2);
    EXPECT_TRUE(script.savedOutputs.isEmpty());

    factory.FinishRun(*main);
    step();
    EXPECT_EQ(status(), 3);
    EXPECT_EQ(script.savedOutputs, QStringList{m_folder + "/Run.bmo +export"});
    EXPECT_TRUE(script.savedSessions.isEmpty()); // only a dictionary's session is saved
    step();
    EXPECT_EQ(status(), 4);
    step();
    EXPECT_EQ(status(), 5);
    EXPECT_EQ(main->GetOpenFilesVector().size(), 1u);
    step();
    EXPECT_EQ(status(), 99);
    EXPECT_FALSE(ended);
    step(); // nothing left: every window closes, the program ends
    EXPECT_TRUE(ended);
    EXPECT_TRUE(main->GetOpenFilesVector().empty());
    EXPECT_EQ(main->GetExitStatus(), 0);
}

// No timer stands between the steps of an entry: the call after its run has ended saves and
// exports, and each following call takes the next step, to the next entry's start.
TEST_F(Batch, AnEntryMovesOnAtTheCallAfterItsRunEndedAndAfterEachStep)
{
    const QString first = file("First.bms");
    const QString second = file("Second.bms");
    main->LoadAndExecuteMultipleSessions(file("list.txt", (first + "\n" + second + "\n").toUtf8()), true, false, false);
    main->MultipleSessionsUpdate();
    ASSERT_EQ(status(0), 1);
    main->MultipleSessionsUpdate();
    ASSERT_EQ(status(0), 2);
    // While the run goes on the entry waits: ten calls, and the eleventh only looks.
    for (int i = 0; i < 11; ++i) main->MultipleSessionsUpdate();
    ASSERT_EQ(status(0), 2);
    factory.FinishRun(*main);
    main->MultipleSessionsRunEnded(true);
    main->MultipleSessionsUpdate();
    EXPECT_EQ(status(0), 3);
    EXPECT_EQ(script.savedOutputs, QStringList{m_folder + "/First.bmo +export"});
    struct Step {
        int entry, status;
    } steps[] = {{0, 4}, {0, 5}, {0, 99}, {1, 1}, {1, 2}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.status);
        main->MultipleSessionsUpdate();
        EXPECT_EQ(status(st.entry), st.status);
    }
}

TEST_F(Batch, ADictionarysSessionIsSavedOnceBesideIt)
{
    const QString list = file("list.txt", ("  " + m_folder + "/Rates.DIC  \n\n   \n").toUtf8());
    file("Rates.DIC");
    main->LoadAndExecuteMultipleSessions(list, false, false, false);
    ASSERT_EQ(main->GetMultiExecSessionsToOpen(), QStringList{m_folder + "/Rates.DIC"});
    step();
    step();
    step();
    step(); // still running
    EXPECT_EQ(status(), 2);
    factory.FinishRun(*main);
    step();
    EXPECT_EQ(script.savedSessions, QStringList{m_folder + "/Rates.bms"});
    EXPECT_EQ(script.savedOutputs, QStringList{m_folder + "/Rates.bmo"});
    for (int i = 0; i < 4; ++i) step();
    EXPECT_TRUE(ended);
    EXPECT_EQ(main->GetExitStatus(), 0);
}

TEST_F(Batch, FailedEntriesMoveOnAndTheExitStatusIsOne)
{
    struct Case {
        const char* what;
        std::function<void(Script&)> arrange;
        bool finishRun;
        const char* logLine;
        // The failed entry opened no window: it ends in the call that refuses it, and the
        // next entry starts in that call (three steps leave it running, status 2).
        bool windowless;
    };
    const Case cases[] = {
        {"fails to open", [](Script& s) { s.failToOpen << "*"; }, false, "The batch entry did not open", true},
        {"starts no run", [](Script& s) { s.runStarts = false; }, false, "The batch entry started no run", false},
        {"output not saved", [](Script& s) { s.outputSaves = false; }, true,
         "The output of the batch entry was not saved", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        script = Script();
        SetUp();
        const QString bad = file("bad.bms");
        const QString good = file("good.bms");
        c.arrange(script);
        if (script.failToOpen.contains("*")) script.failToOpen = QStringList{bad};
        const QString list = file("list.txt", (bad + "\n" + good + "\n").toUtf8());
        main->LoadAndExecuteMultipleSessions(list, false, false, false);
        for (int i = 0; i < 3; ++i) step();
        if (c.finishRun) {
            factory.FinishRun(*main);
            step();
        }
        // The failed entry closes its windows and ends before the next one starts.
        for (int i = 0; i < 3 && status(0) != 99; ++i) step();
        EXPECT_EQ(status(0), 99);
        EXPECT_EQ(status(1), c.windowless ? 2 : 0);
        EXPECT_EQ(main->GetOpenFilesVector().size(), c.windowless ? 2u : 1u);
        EXPECT_NE(log().find(c.logLine), std::string::npos) << log();
        // The next entry runs as usual (it fails the same way where the script says so).
        script = Script();
        step();
        step();
        factory.FinishRun(*main);
        for (int i = 0; i < 5; ++i) step();
        EXPECT_TRUE(ended);
        EXPECT_EQ(main->GetExitStatus(), 1);
    }
}

TEST_F(Batch, ARunThatEndsCancelledFailsItsEntry)
{
    main->LoadAndExecuteMultipleSessions(file("s.bms"), false, true, false);
    step();
    step();
    EXPECT_EQ(status(), 2);
    main->MultipleSessionsRunEnded(false);
    step();
    EXPECT_EQ(status(), 4);
    for (int i = 0; i < 4; ++i) step();
    EXPECT_TRUE(ended);
    EXPECT_EQ(main->GetExitStatus(), 1);
    EXPECT_NE(log().find("The run of the batch entry was cancelled or failed"), std::string::npos);
}

TEST_F(Batch, AListOfBlankLinesClosesEveryWindow)
{
    main->LoadAndExecuteMultipleSessions(file("list.txt", "\n   \n\t\n"), false, false, false);
    EXPECT_TRUE(IsMultiSessionExecuteInProgress());
    EXPECT_TRUE(main->GetMultiExecSessionsToOpen().isEmpty());
    main->OpenStartWindow(QPoint(0, 0), false);
    EXPECT_EQ(main->GetOpenFilesVector().size(), 2u);
    step();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(main->GetOpenFilesVector().empty());
    EXPECT_EQ(main->GetExitStatus(), 0);
}

TEST_F(Batch, AMissingListStartsNoBatchAndEndsWithStatusOne)
{
    main->LoadAndExecuteMultipleSessions(m_folder + "/none.txt", true, false, true);
    EXPECT_FALSE(IsMultiSessionExecuteInProgress());
    EXPECT_EQ(main->GetExitStatus(), 1);
    EXPECT_NE(log().find("The batch file does not exist: " + (m_folder + "/none.txt").toStdString()),
              std::string::npos);
}

TEST_F(Batch, TheDebugLogWritesItsStartAndEndLines)
{
    SetMultiSessionExecuteInProgress(true);
    main->LoadAndExecuteMultipleSessions(file("s.bms"), true, true, true);
    EXPECT_NE(log().find("  frmMain::LoadAndExecuteMultipleSessions - Start\n"
                         "  frmMain::LoadAndExecuteMultipleSessions - End\n"),
              std::string::npos);
}

// An output file in the list has nothing to run: it is not opened, its entry fails with a
// log line, and the next entry runs at once, in the same call.
TEST_F(Batch, AnOutputFileEntryFailsWithoutOpeningAndTheNextRuns)
{
    const QString output = file("Old.Results.BMO");
    const QString good = file("good.bms");
    main->LoadAndExecuteMultipleSessions(file("list.txt", (output + "\n" + good + "\n").toUtf8()), false, false,
                                         false);
    main->MultipleSessionsUpdate();
    EXPECT_EQ(status(0), 99);
    EXPECT_EQ(status(1), 1);
    EXPECT_FALSE(script.opened.contains(output));
    EXPECT_NE(log().find("  The batch entry is of a kind the batch cannot run: " + output.toStdString()),
              std::string::npos)
        << log();
    step();
    step();
    EXPECT_EQ(status(1), 2);
    factory.FinishRun(*main);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_TRUE(ended);
    EXPECT_EQ(script.savedOutputs, QStringList{m_folder + "/good.bmo"});
    EXPECT_EQ(main->GetExitStatus(), 1);
}

// Whatever kind of window an entry leaves (here an output file's, kind 2, beside its
// session), the entry closes it when it ends; the start page stays.
TEST_F(Batch, AnEntryClosesEveryWindowItOpenedOfWhateverKind)
{
    script.runStarts = false;
    script.executeOpensOutputFile = true;
    script.onExecute = [this] { factory.AddWindow(*main, START_OUTPUT_FILE); };
    const QString first = file("first.bms");
    const QString second = file("second.bms");
    main->LoadAndExecuteMultipleSessions(file("list.txt", (first + "\n" + second + "\n").toUtf8()), false, false,
                                         false);
    for (int i = 0; i < 6 && status(0) != 99; ++i) step();
    EXPECT_EQ(status(0), 99);
    ASSERT_EQ(main->GetOpenFilesVector().size(), 1u);
    EXPECT_EQ(main->GetOpenFilesVector().front().eWindowType, START_PAGE);
    step();
    EXPECT_EQ(status(1), 1);
}

// A missing entry costs its messages and nothing else: no call of the batch's timer passes
// between it and the next entry. One call takes every missing entry of a long list, each
// with its line in the list's order, and starts the first entry that opens.
TEST_F(Batch, MissingEntriesEndInTheCallThatRefusesThemAndTheNextEntryStartsThere)
{
    const int missing = 300;
    QByteArray list;
    for (int i = 0; i < missing; ++i) list += (m_folder + "/gone" + QString::number(i) + ".bms\n").toUtf8();
    const QString good = file("good.bms");
    main->LoadAndExecuteMultipleSessions(file("list.txt", list + (good + "\n").toUtf8()), false, false, false);
    main->MultipleSessionsUpdate();
    for (int i = 0; i < missing; ++i) ASSERT_EQ(status(i), 99) << i;
    EXPECT_EQ(status(missing), 1);
    // The start page, then the one entry that is there.
    EXPECT_EQ(script.opened, (QStringList{QString(), good}));
    std::string expected;
    for (int i = 0; i < missing; ++i)
        expected += "  The batch entry did not open: " + (m_folder + "/gone" + QString::number(i) + ".bms\n").toStdString();
    EXPECT_EQ(log(), expected);

    // A list of missing entries alone ends the batch in that one call.
    TearDown();
    script = Script();
    SetUp();
    main->LoadAndExecuteMultipleSessions(file("list.txt", list), false, false, false);
    main->MultipleSessionsUpdate();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(main->GetOpenFilesVector().empty());
    EXPECT_EQ(main->GetExitStatus(), 1);
}
