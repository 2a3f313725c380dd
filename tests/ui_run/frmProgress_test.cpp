// The progress window of a run: a fixture session through to a kind-3 window, cohort rows after a fake tracker, cancel,
// failure, batch ends, the many-cohorts question.
#include "ui/run/frmProgress.h"
#include "ui/run/frmRunOutputPlaceholder.h"

#include "UiRunTestSupport.h"

#include "app/WidgetPrompter.h"
#include "app/dlgException.h"
#include "app/frmMain.h"
#include "results/bmCalcData.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>

namespace {

using ui_run_test::Scope;
using ui_run_test::WaitFor;

class Owner : public bmProgressOwner {
public:
    void ProgressCompleted() override { ++iCompleted; }
    int iCompleted = 0;
};

// Holds the first cohort (its tracker at 40) until the test lets it go on; every cohort
// is then fitted by the engine.
class HoldingFitter : public bmCohortFitter {
public:
    QSemaphore reached, release;
    std::atomic<int> iCalls{0};
    void FitCohort(bmCalculator&, std::unique_ptr<bmCalcData> pResult, bmBackgroundProgressTrackerWithBar* pTracker,
                   bmCalcDataHandler*, int32_t, int32_t, const EngineEntry& fnEngine) override
    {
        if (iCalls++ == 0) {
            pTracker->SetPosition(40);
            reached.release();
            release.acquire();
        }
        fnEngine(std::move(pResult));
    }
};

struct Fixture {
    Scope scope;
    ui_run_test::NoWindows factory;
    frmMain main{QStringList(), factory};
    Owner owner;
    QString folder = ui_run_test::FreshFolder();
    int iSessionIndex = -1;

    Fixture()
    {
        iSessionIndex = main.GetNextFileIndex();
        openFiles entry;
        entry.iOpenFileIndex = iSessionIndex;
        entry.sTitle = folder + "/trend.bms";
        entry.eWindowType = START_SESSION;
        main.AddOpenFile(entry);
    }
    // The run windows left open go, and with them the runs' outputs.
    ~Fixture()
    {
        std::vector<QWidget*> windows;
        for (const openFiles& e : main.GetOpenFilesVector())
            if (auto* w = dynamic_cast<QWidget*>(e.theStartForm)) windows.push_back(w);
        for (QWidget* w : windows) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bmSession Session(int nGroups, int nThreads = 1)
    {
        bmSession s;
        const std::string file = ui_run_test::WriteFile(folder, "data.csv", ui_run_test::GroupData(nGroups));
        ui_run_test::ConfigureSession(s, file, nGroups, nThreads);
        return s;
    }
    frmProgress* Window()
    {
        auto* w = new frmProgress(1.0, false, &owner, &main, iSessionIndex);
        w->SetSessionRunInfo("Bendmark Session - trend.bms", 2);
        w->SetRunClock([] { return 1700000000.0; });
        return w;
    }
};

TEST(frmProgress, CaptionAndFirstTexts)
{
    Fixture f;
    QPointer<frmProgress> w = f.Window();
    EXPECT_EQ(w->windowTitle().toStdString(), "Bendmark Progress - trend.bms -  Job-2");
    EXPECT_EQ(w->ProcessTextLabel()->text().toStdString(), "Validating cohort data... Please wait...");
    EXPECT_EQ(w->CancelButton()->text().toStdString(), "&Cancel Job");
    EXPECT_EQ(w->CurrentStepLabel()->text().toStdString(), "Current Operation:");
    // Before the job, closing is refused.
    w->show();
    w->close();
    EXPECT_FALSE(w.isNull());
    delete w.data();
}

TEST(frmProgress, AFixtureSessionRunsThroughToAKindThreeWindow)
{
    Fixture f;
    QPointer<frmProgress> w = f.Window();
    w->show();
    w->StartJob(f.Session(3));
    ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
    EXPECT_EQ(f.owner.iCompleted, 1);
    ASSERT_EQ(f.scope.shell.ends.size(), 1u);
    EXPECT_EQ(f.scope.shell.ends[0].eEnd, bmRunEnd::Succeeded);
    EXPECT_EQ(f.scope.shell.ends[0].iRunNumber, 2);
    const openFiles* run = nullptr;
    for (const openFiles& e : f.main.GetOpenFilesVector())
        if (e.eWindowType == START_OUTPUT_RUN) run = &e;
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->sTitle.toStdString(), "Bendmark - Output Results - " + std::to_string(run->iOpenFileIndex));
    EXPECT_TRUE(f.main.GetFileOpened());
    auto* window = dynamic_cast<frmRunOutputPlaceholder*>(run->theStartForm);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), run->sTitle);
    EXPECT_TRUE(window->isVisible());
    const QString output = window->OutputFile();
    EXPECT_TRUE(window->FileLabel()->text().contains(output));
    EXPECT_GT(QFileInfo(output).size(), 0);
    // The output window owns the run's output: it goes with the window.
    window->close();
    ASSERT_TRUE(WaitFor([&] { return !QFile::exists(output); }));
    EXPECT_EQ(f.main.GetOpenFilesVector().size(), 1u);
}

TEST(frmProgress, CohortRowsFollowTheTracker)
{
    Scope scope;
    frmProgress w(1.0, false, nullptr, nullptr, -1);
    w.show();
    w.PrepareProgressDisplay(3);
    ASSERT_EQ(w.CohortBars().size(), 3u);
    EXPECT_EQ(w.CohortBars()[0]->width(), 350);
    bmMultiProgressTracker t(5);
    t.SetRange(0, 5000);
    t.SetPosition(2000);
    // Positions in the cohort bars' units, hundredths of a percent: the tracker is set to the
    // whole percent and then to the hundredths, as a search's coverage moves it.
    struct Step {
        const char* sName;
        int positions[5];
        bool bTable;
        const char* labels[3];
        int values[3];
        int overall;  // the two cohorts written (2,000 of 5,000) and the share of those running
    } steps[] = {
        {"nothing runs yet", {0, 0, 0, 0, 0}, false, {"", "", ""}, {0, 0, 0}, 2000},
        {"one cohort runs", {10000, 4000, 0, 0, 0}, true, {"Cohort 2", "", ""}, {4000, 0, 0}, 2000 + 400},
        // 40.37 % of a cohort is 403.7 of its 1,000 overall units.
        {"within a percent", {10000, 4037, 0, 0, 0}, true, {"Cohort 2", "", ""}, {4037, 0, 0}, 2000 + 403},
        {"more running than rows", {1000, 5000, 0, 7000, 9900}, true, {"Cohort 1", "Cohort 2", "Cohort 4"},
         {1000, 5000, 7000}, 2000 + 100 + 500 + 700 + 990},
        {"the last hundredth of a percent", {1000, 5000, 0, 7000, 9999}, true, {"Cohort 1", "Cohort 2", "Cohort 4"},
         {1000, 5000, 7000}, 2000 + 100 + 500 + 700 + 999},
        // Ended but not yet written: the bar holds what it showed.
        {"all done", {10000, 10000, 10000, 10000, 10000}, true, {"", "", ""}, {0, 0, 0}, 4299},
    };
    const int baseHeight = w.height();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.sName);
        for (int i = 0; i < 5; ++i) {
            t.GetCohortProgress(i)->SetPosition(s.positions[i] / 100);
            t.GetCohortProgress(i)->SetFinePosition(s.positions[i]);
        }
        w.ShowProgress(t);
        EXPECT_EQ(w.CohortTable()->isVisible(), s.bTable);
        EXPECT_EQ(w.height(), s.bTable ? w.TableHeight() + 170 : baseHeight);
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(w.CohortLabels()[r]->text().toStdString(), s.labels[r]);
            EXPECT_EQ(w.CohortBars()[r]->isVisibleTo(&w), s.labels[r][0] != '\0');
            EXPECT_EQ(w.CohortBars()[r]->value(), s.values[r]);
        }
        for (int r = 0; r < 3; ++r) EXPECT_EQ(w.CohortBars()[r]->maximum(), 10000);
        EXPECT_EQ(w.OverallBar()->maximum(), 5000);
        EXPECT_EQ(w.OverallBar()->value(), s.overall);
        EXPECT_FALSE(w.SubBar()->isVisible());
    }
    // A position outside the tracker's range shows the bar's minimum.
    t.SetPosition(7000);
    w.ShowProgress(t);
    EXPECT_EQ(w.OverallBar()->value(), 0);
}

TEST(frmProgress, CancelEndsTheRunWithNoOutputAndNoWorkbookCopyLeft)
{
    for (bool bBatch : {false, true}) {
        SCOPED_TRACE(bBatch);
        Fixture f;
        f.scope.shell.bBatch = bBatch;
        bmSession s = f.Session(3);
        // A workbook input whose text file the editor already made: the run copies it.
        BmString sCsv;
        s.GetString(bmSession::STR_DATA_FILE, &sCsv);
        const QString editors = f.folder + "/editor.txt";
        QFile::copy(QString::fromUtf8(sCsv.GetCString()), editors);
        s.SetString(bmSession::STR_DATA_FILE, (f.folder + "/trend.xlsx").toUtf8().constData());
        s.SetTempInputFileName(editors.toUtf8().constData());
        auto fitter = std::make_shared<HoldingFitter>();
        QPointer<frmProgress> w = f.Window();
        w->SetCohortFitter(fitter);
        w->show();
        w->StartJob(s);
        const QString copy = w->RunInputCopy();
        EXPECT_FALSE(copy.isEmpty());
        EXPECT_NE(copy, editors);
        ASSERT_TRUE(fitter->reached.tryAcquire(1, 60000));
        // The title bar's close while the job runs asks for cancellation.
        w->close();
        ASSERT_FALSE(w.isNull());
        fitter->release.release();
        ASSERT_TRUE(WaitFor([&] { return w.isNull() || w->JobEnded(); }));
        ASSERT_EQ(f.scope.shell.ends.size(), 1u);
        EXPECT_EQ(f.scope.shell.ends[0].eEnd, bmRunEnd::Cancelled);
        EXPECT_EQ(f.scope.shell.ends[0].sText.toStdString(), "Job Cancelled by User!");
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_TRUE(QFile::exists(editors));
        for (const openFiles& e : f.main.GetOpenFilesVector()) EXPECT_NE(e.eWindowType, START_OUTPUT_RUN);
        if (bBatch) {
            // A batch never waits for a person: the window closed itself and logged the end.
            ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
            ASSERT_GE(f.scope.shell.errors.size(), 1u);
            EXPECT_TRUE(f.scope.shell.errors[0].contains("Job Cancelled by User!"));
        } else {
            EXPECT_EQ(w->CurrentStepLabel()->text().toStdString(), "Job Cancelled by User!");
            EXPECT_EQ(w->GetTracker()->GetProcessText().GetCString(), std::string("Job Cancelled by User!"));
            EXPECT_EQ(w->CancelButton()->text().toStdString(), "Close");
            EXPECT_FALSE(w->OverallBar()->isEnabled());
            // Stopped in the first of three cohorts: the bar is not full, and no step text of
            // the stopped run is left under the end's text.
            EXPECT_LT(w->OverallBar()->value(), w->OverallBar()->maximum());
            EXPECT_EQ(w->ProcessTextLabel()->text().toStdString(), "");
            const QString output = w->TempOutputFileName();
            EXPECT_FALSE(output.isEmpty());
            EXPECT_FALSE(QFile::exists(output));
            EXPECT_EQ(f.owner.iCompleted, 0);
            w->CancelButton()->click();
            ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
        }
        EXPECT_EQ(f.owner.iCompleted, 1);
    }
}

TEST(frmProgress, AFailingJobIsTerminatedAndLeavesNothingBehind)
{
    for (bool bBatch : {false, true}) {
        SCOPED_TRACE(bBatch);
        Fixture f;
        f.scope.shell.bBatch = bBatch;
        bmSession s = f.Session(3);
        // A workbook input whose text file (made by the editor) the reader cannot use: the
        // run's copy of it must go all the same.
        const QString editors = f.folder + "/editor.txt";
        ui_run_test::WriteFile(f.folder, "editor.txt", "grp\n1\n2\n");
        s.SetString(bmSession::STR_DATA_FILE, (f.folder + "/trend.xlsx").toUtf8().constData());
        s.SetTempInputFileName(editors.toUtf8().constData());
        QPointer<frmProgress> w = f.Window();
        w->show();
        w->StartJob(s);
        const QString copy = w->RunInputCopy();
        ASSERT_TRUE(WaitFor([&] { return w.isNull() || w->JobEnded(); }));
        ASSERT_EQ(f.scope.shell.ends.size(), 1u);
        EXPECT_EQ(f.scope.shell.ends[0].eEnd, bmRunEnd::Failed);
        EXPECT_EQ(f.scope.shell.ends[0].sText.toStdString(), "Job Terminated!");
        EXPECT_FALSE(copy.isEmpty());
        EXPECT_FALSE(QFile::exists(copy));
        if (bBatch) {
            ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
            ASSERT_GE(f.scope.shell.errors.size(), 1u);
            EXPECT_TRUE(f.scope.shell.errors[0].contains("Job Terminated!"));
        } else {
            EXPECT_EQ(w->CurrentStepLabel()->text().toStdString(), "Job Terminated!");
            EXPECT_EQ(w->CancelButton()->text().toStdString(), "Close");
            EXPECT_TRUE(w->TempOutputFileName().isEmpty() || !QFile::exists(w->TempOutputFileName()));
            // The error went to the error dialog, answered without showing.
            EXPECT_EQ(f.scope.Answers().Last().dialog.toStdString(), "dlgException");
            w->CancelButton()->click();
            ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
        }
    }
}

// The error of a failed job is shown as the user meets it: a window that leaves the
// progress window (and every other) usable, and the job's end is settled while it is open.
TEST(frmProgress, TheJobEndErrorDialogIsModeless)
{
    Fixture f;
    WidgetPrompter shown;
    ScopedPrompter showing(shown);
    bmSession s = f.Session(3);
    ui_run_test::WriteFile(f.folder, "editor.txt", "grp\n1\n2\n");
    s.SetString(bmSession::STR_DATA_FILE, (f.folder + "/trend.xlsx").toUtf8().constData());
    s.SetTempInputFileName((f.folder + "/editor.txt").toUtf8().constData());
    // A modal dialog would hold the job's end in its own event loop: it is noted and closed.
    QStringList modal;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&modal] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            modal << w->metaObject()->className();
            w->close();
        }
    });
    closer.start(50);
    QPointer<frmProgress> w = f.Window();
    w->show();
    w->StartJob(s);
    ASSERT_TRUE(WaitFor([&] { return !f.scope.shell.ends.empty(); }));
    closer.stop();
    EXPECT_TRUE(modal.isEmpty()) << modal.join(' ').toStdString();
    EXPECT_EQ(f.scope.shell.ends[0].eEnd, bmRunEnd::Failed);
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->CancelButton()->text().toStdString(), "Close");
    QPointer<dlgException> dialog;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<dlgException*>(top); d && d->isVisible()) dialog = d;
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->windowTitle().startsWith("Exception!  Session:  ")) << dialog->windowTitle().toStdString();
    // The progress window closes while the dialog is still open; the dialog goes when closed.
    w->CancelButton()->click();
    ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
    dialog->close();
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }));
}

// The comparison pass as the user meets it: the secondary bar shows the pair being
// compared, and Cancel there ends the run cancelled with no output left under the run's
// output name and no output window.
TEST(frmProgress, TheComparisonPassShowsItsBarAndCancelThereLeavesNoOutput)
{
    Fixture f;
    // 24 by-groups: a pass of 276 pairs. With 45 pairs the faster searches could finish the
    // pass before the window's timer had shown the bar on a busy machine.
    bmSession s = f.Session(24);
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
    // Enough permutations that the pass lasts far beyond the wait for a Cancel (the
    // window's timer shows the bar within a second).
    s.SetInt(bmSession::PAIRWISE_PERMUTATIONS, 9999);
    s.SetInt(bmSession::MAX_BENDMARKS, 2);
    QPointer<frmProgress> w = f.Window();
    // A failed check leaves no run behind that outlives the test's window.
    struct StopRun {
        QPointer<frmProgress>& w;
        ~StopRun()
        {
            if (w.isNull() || !w->JobRunning()) return;
            w->GetTracker()->SetIsCancelled(true);
            WaitFor([&] { return w.isNull() || w->JobEnded(); }, 300);
        }
    } stopRun{w};
    w->show();
    w->StartJob(s);
    const auto comparing = [&] {
        return !w.isNull() && w->GetTracker() != nullptr &&
               std::string(w->GetTracker()->GetProcessText().GetCString()).rfind("Processing comparison between By-group ",
                                                                                 0) == 0;
    };
    ASSERT_TRUE(WaitFor(comparing, 120)) << (w.isNull() ? std::string("closed") : w->ProcessTextLabel()->text().toStdString());
    // The window's timer shows the pair's bar on its own range.
    ASSERT_TRUE(WaitFor([&] { return w.isNull() || w->SubBar()->isVisible(); }, 10));
    ASSERT_FALSE(w.isNull()) << "the pass ended without showing its bar";
    const bmBackgroundProgressTrackerWithBar* pSub = w->GetTracker()->GetSubProgress();
    EXPECT_EQ(w->SubBar()->maximum(), pSub->GetMaximum());
    EXPECT_GT(w->SubBar()->maximum(), 100);
    ASSERT_FALSE(w->JobEnded()) << "the pass ended before it could be cancelled";
    const QString output = w->TempOutputFileName();
    EXPECT_FALSE(output.isEmpty());
    w->CancelButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !f.scope.shell.ends.empty(); }, 120));
    EXPECT_EQ(f.scope.shell.ends[0].eEnd, bmRunEnd::Cancelled);
    EXPECT_EQ(f.scope.shell.ends[0].sText.toStdString(), "Job Cancelled by User!");
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->CurrentStepLabel()->text().toStdString(), "Job Cancelled by User!");
    EXPECT_FALSE(QFile::exists(output));
    for (const openFiles& e : f.main.GetOpenFilesVector()) EXPECT_NE(e.eWindowType, START_OUTPUT_RUN);
    w->CancelButton()->click();
    ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
}

TEST(frmProgress, CancellingTheManyCohortsQuestionStopsBeforeTheRun)
{
    Fixture f;
    f.scope.Answers().ScriptButton(PromptCancel);
    auto fitter = std::make_shared<HoldingFitter>();
    fitter->release.release(1000);
    QPointer<frmProgress> w = f.Window();
    w->SetCohortFitter(fitter);
    w->show();
    w->StartJob(f.Session(101));
    ASSERT_TRUE(WaitFor([&] { return w->JobEnded(); }));
    EXPECT_EQ(w->CurrentStepLabel()->text().toStdString(), "Job Cancelled by User!");
    EXPECT_EQ(w->ProcessTextLabel()->text().toStdString(), "");
    EXPECT_LT(w->OverallBar()->value(), w->OverallBar()->maximum());
    EXPECT_EQ(fitter->iCalls.load(), 0);
    EXPECT_TRUE(w->TempOutputFileName().isEmpty());
    bool asked = false;
    for (const PromptRequest& r : f.scope.Answers().Asked())
        if (r.dialog == "dlgNagWarning") {
            asked = true;
            EXPECT_EQ(r.title.toStdString(), "Warning!!");
            EXPECT_TRUE(r.text.contains("101"));
        }
    EXPECT_TRUE(asked);
    for (const openFiles& e : f.main.GetOpenFilesVector()) EXPECT_NE(e.eWindowType, START_OUTPUT_RUN);
    w->CancelButton()->click();
    ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
}

} // namespace

namespace {

// By-group 2 holds a response that is no number: the verification reports that cohort.
TEST(frmProgress, CohortErrorsAskTheListUnlessTheEditorsVerifyWasAccepted)
{
    struct Case {
        const char* sName;
        bool bVerifyData;
        int iAnswer;
        bool bAsked;
        bmRunEnd eEnd;
    } cases[] = {
        {"the list answered Cancel", true, PromptCancel, true, bmRunEnd::Cancelled},
        {"the list answered OK", true, PromptOk, true, bmRunEnd::Succeeded},
        {"already accepted in the editor", false, PromptCancel, false, bmRunEnd::Succeeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        Fixture f;
        std::string data = ui_run_test::GroupData(3);
        const size_t at = data.find("\n2,2003,");
        ASSERT_NE(at, std::string::npos);
        const size_t valueAt = data.find(',', at + 8) + 1;
        data.replace(valueAt, data.find(',', valueAt) - valueAt, "abc");
        bmSession s;
        ui_run_test::ConfigureSession(s, ui_run_test::WriteFile(f.folder, "bad.csv", data), 3, 1);
        f.scope.Answers().ScriptButton(c.iAnswer);
        QPointer<frmProgress> w = f.Window();
        w->SetVerifyData(c.bVerifyData);
        w->show();
        w->StartJob(s);
        ASSERT_TRUE(WaitFor([&] { return w.isNull() || w->JobEnded(); }));
        bool asked = false;
        for (const PromptRequest& r : f.scope.Answers().Asked()) {
            if (r.dialog != "frmCohortErrorList") continue;
            asked = true;
            EXPECT_EQ(r.title.toStdString(), "Warning!!  Bendmark Session - trend.bms Job-2");
        }
        EXPECT_EQ(asked, c.bAsked);
        ASSERT_EQ(f.scope.shell.ends.size(), 1u);
        EXPECT_EQ(f.scope.shell.ends[0].eEnd, c.eEnd);
        if (!w.isNull()) {
            w->CancelButton()->click();
            ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
        }
    }
}

} // namespace

namespace {

// The run's text of a workbook cannot be made when the job starts (the editor's text file
// has gone and no reader can convert the workbook here): the window ends as a failed job,
// showing why, its Close works and the session window's count of open runs goes down; a
// batch's window closes itself. Before, Cancel and close did nothing and the count stayed.
TEST(frmProgress, AFailureBeforeTheJobStartsEndsTheWindowInItsCloseState)
{
    for (bool bBatch : {false, true}) {
        SCOPED_TRACE(bBatch);
        Fixture f;
        f.scope.shell.bBatch = bBatch;
        bmSession s = f.Session(3);
        s.SetString(bmSession::STR_DATA_FILE, (f.folder + "/trend.xlsx").toUtf8().constData());
        s.SetTempInputFileName((f.folder + "/gone.txt").toUtf8().constData());
        SetWorkbookConverterFactory({});
        QPointer<frmProgress> w = f.Window();
        w->show();
        EXPECT_NO_THROW(w->StartJob(s));
        ASSERT_EQ(f.scope.shell.ends.size(), 1u);
        EXPECT_EQ(f.scope.shell.ends[0].eEnd, bmRunEnd::Failed);
        EXPECT_EQ(f.scope.shell.ends[0].iRunNumber, 2);
        EXPECT_TRUE(f.scope.shell.ends[0].sError.contains("No workbook reader is available"))
            << f.scope.shell.ends[0].sError.toStdString();
        if (bBatch) {
            ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
            ASSERT_EQ(f.scope.shell.errors.size(), 2u);
            EXPECT_TRUE(f.scope.shell.errors[0].endsWith("Job-2: Job Terminated!"));
            EXPECT_TRUE(f.scope.shell.errors[1].contains("No workbook reader is available"));
        } else {
            ASSERT_FALSE(w.isNull());
            EXPECT_TRUE(w->JobEnded());
            EXPECT_FALSE(w->JobRunning());
            EXPECT_EQ(w->CurrentStepLabel()->text().toStdString(), "Job Terminated!");
            EXPECT_TRUE(w->ProcessTextLabel()->text().contains("No workbook reader is available"));
            EXPECT_EQ(w->CancelButton()->text().toStdString(), "Close");
            EXPECT_EQ(f.scope.Answers().Last().dialog.toStdString(), "dlgException");
            EXPECT_EQ(f.owner.iCompleted, 0);
            // The title bar's close works as the Close button does.
            w->close();
            ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
        }
        EXPECT_EQ(f.owner.iCompleted, 1);
        EXPECT_TRUE(w.isNull());
    }
}

} // namespace

// A long cohort as a user meets it: one by-group of 120 monthly values, permutation tests of
// 4,499 data sets among 0 to 3 bendmarks, the real window over the real engine. Its bar rises
// within the searches (more values than the selection has steps: four fits and three tests of
// two searches each), and the overall bar moves while the only cohort is still running.
TEST(frmProgress, ALongCohortMovesItsBarWithinItsSearchesAndTheOverallBarBeforeItEnds)
{
    Fixture f;
    constexpr int kMonths = 120;
    bmSession s;
    ui_run_test::ConfigureSession(s, ui_run_test::WriteFile(f.folder, "monthly.csv", ui_run_test::MonthlyData(kMonths)),
                                  1, 1, kMonths);
    s.SetInt(bmSession::MAX_BENDMARKS, 3);
    s.SetInt(bmSession::NUM_PERMUTATIONS, 4499);
    QPointer<frmProgress> w = f.Window();
    // The window's own timer, looked at fifty times a second rather than once, so that the
    // test sees the values the bar takes in a run of a few seconds.
    QTimer* timer = w->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    timer->setInterval(20);
    w->show();
    w->StartJob(s);
    std::set<int> cohortValues;
    int iOverallWhileRunning = 0;
    const auto sample = [&] {
        if (w.isNull() || w->JobEnded()) return true;
        if (w->CohortBars().empty() || !w->CohortBars()[0]->isVisible()) return false;
        const int v = w->CohortBars()[0]->value();
        if (v <= 0 || v >= frmProgress::kCohortBarMaximum) return false;
        cohortValues.insert(v);
        if (w->OverallBar()->value() > w->OverallBar()->minimum() &&
            w->OverallBar()->value() < w->OverallBar()->maximum())
            iOverallWhileRunning = std::max(iOverallWhileRunning, w->OverallBar()->value());
        return false;
    };
    ASSERT_TRUE(WaitFor(sample, 300));
    ASSERT_TRUE(WaitFor([&] { return w.isNull(); }));
    ASSERT_EQ(f.scope.shell.ends.size(), 1u);
    EXPECT_EQ(f.scope.shell.ends[0].eEnd, bmRunEnd::Succeeded);
    std::string seen;
    for (int v : cohortValues) seen += std::to_string(v) + " ";
    EXPECT_GT(cohortValues.size(), 11u) << "the cohort's bar showed only " << seen;
    // The searches move the bar between whole percents (the bar's units are hundredths of one).
    const auto within = std::count_if(cohortValues.begin(), cohortValues.end(), [](int v) { return v % 100 != 0; });
    EXPECT_GT(within, 11) << "the cohort's bar moved only in whole percents: " << seen;
    EXPECT_GT(iOverallWhileRunning, 0) << "the overall bar stood still while the cohort ran";
}
