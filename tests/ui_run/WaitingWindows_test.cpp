// The waiting window of jobs (verification, workbook conversion, exports with their graph stage, silent mode) and the
// output save window.
#include "ui/run/frmDisplayMessage.h"
#include "ui/run/frmReadData.h"

#include "UiRunTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>

#include <atomic>
#include <fstream>
#include <stdexcept>

namespace {

using ui_run_test::Scope;
using ui_run_test::WaitFor;

// Tests the two windows that run a job on another thread while the event loop shows its progress:
// frmReadData for conversion, export and verification, and frmDisplayMessage for saving. Fakes
// replace the workbook reader and the output window. To cancel at a known point, a fake releases
// "reached" and blocks on "release"; the test waits for the first, clicks, and then gives the
// second. Outcomes arrive in flags whose addresses the window holds, so a test waits for the end
// of the job before it reads them.
std::string readAll(const QString& path)
{
    // A file that cannot be opened reads as an empty string, so callers check for existence
    // separately where that matters.
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A workbook of n rows, written one line per row; it can fail at a row, throw a foreign
// error there, or wait at a row until the test lets it go on.
struct FakeWorkbook {
    int iRows = 3;
    // Rows are counted from 1, so 0 means that no row fails.
    int iFailAt = 0;
    // Has an effect only together with iFailAt: it selects a standard exception instead of a
    // BmException.
    bool bForeign = false;
    // The row before whose writing the converter waits; 0 means no wait.
    int iHoldAt = 0;
    QSemaphore reached;
    QSemaphore release;
};

class FakeConverter : public bmWorkbookConverter {
public:
    // Keeps a reference, so the FakeWorkbook must outlive the conversion.
    explicit FakeConverter(FakeWorkbook& w) : m_w(w) {}
    bool CreateTextFileBegin(const char* sFile, int32_t* piRows) override
    {
        m_out.open(sFile, std::ios::binary | std::ios::trunc);
        *piRows = m_w.iRows;
        return true;
    }
    bool CreateTextFileProcessLine() override
    {
        // False tells the caller that the rows are used up: with 4 rows, the fifth call returns
        // it.
        if (m_row >= m_w.iRows) return false;
        ++m_row;
        // Waits before the row is written, so a hold at row 2 leaves one finished row behind it.
        if (m_row == m_w.iHoldAt) {
            m_w.reached.release();
            m_w.release.acquire();
        }
        if (m_row == m_w.iFailAt) {
            // Puts a broken line on disk before failing, so that the later check for a missing
            // file shows that the window removed it.
            m_out << "partial\n";
            m_out.flush();
            // An error of a foreign type must end the job just as a BmException does.
            if (m_w.bForeign) throw std::runtime_error("the sheet is damaged");
            BmException::Generatef("Row %d of the workbook cannot be read.", "FakeConverter", m_row);
        }
        m_out << "row " << m_row << "\n";
        return true;
    }
    bool CreateTextFileEnd() override
    {
        m_out.close();
        return true;
    }

private:
    FakeWorkbook& m_w;
    std::ofstream m_out;
    int m_row = 0;
};

void useWorkbook(FakeWorkbook& w)
{
    // The factory outlives this call and refers to w. It has to be replaced or cleared before a
    // conversion runs after w is gone.
    SetWorkbookConverterFactory([&w](const bmSession&) { return std::make_unique<FakeConverter>(w); });
}

TEST(frmReadData, ConversionPercentIsRowsDoneOverRowsClamped)
{
    // The percent is cut, not rounded: 2 of 3 is 66. No rows at all count as done (100), 5 of 3 is
    // held at 100 and -1 of 3 at 0.
    struct Case {
        int64_t k, n;
        int expected;
    } cases[] = {{0, 0, 100}, {1, 1, 100}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {5, 3, 100}, {-1, 3, 0}, {0, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.k << " of " << c.n);
        EXPECT_EQ(frmReadData::ConversionPercent(c.k, c.n), c.expected);
    }
}

TEST(frmReadData, SilentConversionCompletesOnEveryEndWithTheRightFlagsAndNoPartialFile)
{
    Scope scope;
    const QString folder = ui_run_test::FreshFolder();
    struct Case {
        const char* sName;
        int iFailAt;
        bool bForeign;
        bool bCancel;
        bool bDataError, bCancelled, bFileKept;
        const char* sText;
    } cases[] = {
        {"succeeds", 0, false, false, false, false, true, nullptr},
        {"a step fails", 2, false, false, true, false, false, "Abnormal Termination!"},
        {"a foreign error", 2, true, false, true, false, false, "Abnormal Termination!"},
        {"cancelled", 0, false, true, false, true, false, "BMO Load Cancelled by User!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        FakeWorkbook w;
        w.iRows = 4;
        w.iFailAt = c.iFailAt;
        w.bForeign = c.bForeign;
        // Holding at row 2 of 4 makes the cancellation fall in the middle of the file.
        w.iHoldAt = c.bCancel ? 2 : 0;
        useWorkbook(w);
        const QString text = folder + "/" + c.sName + ".txt";
        bmSession session;
        // Both flags start as true to show that the constructor clears them.
        bool bDataError = true, bCancelled = true;
        frmReadData window(&session, &bDataError, &bCancelled, nullptr, nullptr, false);
        EXPECT_FALSE(bDataError);
        EXPECT_FALSE(bCancelled);
        // Must precede the start of the job, which the next call brings about.
        window.SetSilentExecution();
        window.SetExcelCreateTextFile(text);
        if (c.bCancel) {
            // Blocks this thread without pumping events, which works because the job runs on its
            // own thread. Once it returns, the converter is standing at row 2.
            ASSERT_TRUE(w.reached.tryAcquire(1, 60000));
            window.CancelButton()->click();
            // Comes after the click; released earlier, the job could finish all rows before the
            // cancellation is seen.
            w.release.release();
        }
        // The completion needs the event loop, hence WaitFor and not a plain wait.
        ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(bDataError, c.bDataError);
        EXPECT_EQ(bCancelled, c.bCancelled);
        EXPECT_EQ(QFile::exists(text), c.bFileKept);
        if (c.bFileKept) {
            EXPECT_EQ(readAll(text), "row 1\nrow 2\nrow 3\nrow 4\n");
        }
        // Success has no expected text; it is recognised by the tracker standing at 100.
        if (c.sText) {
            EXPECT_EQ(window.ProcessLabel()->text().toStdString(), c.sText);
        } else {
            EXPECT_EQ(window.GetTracker()->GetPosition(), 100);
        }
    }
    // Drops the factory that still refers to the last pass's workbook, so that no later test can
    // use it.
    SetWorkbookConverterFactory(nullptr);
    // Every failure reached the error display through the prompter, none waited.
    EXPECT_GE(scope.Answers().Count(), 2u);
}

TEST(frmReadData, WithoutAWorkbookReaderTheConversionIsADataError)
{
    Scope scope;
    // With no factory installed there is nothing to read a workbook with; the job must still
    // complete, as a data error and without leaving a file.
    SetWorkbookConverterFactory(nullptr);
    const QString text = ui_run_test::FreshFolder() + "/none.txt";
    bmSession session;
    bool bDataError = false, bCancelled = false;
    frmReadData window(&session, &bDataError, &bCancelled, nullptr, nullptr, false);
    window.SetSilentExecution();
    window.SetExcelCreateTextFile(text);
    ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
    EXPECT_TRUE(bDataError);
    EXPECT_FALSE(QFile::exists(text));
}

TEST(frmReadData, OneRowWorkbookShowsRowOneOfOneAndReachesHundred)
{
    Scope scope;
    FakeWorkbook w;
    w.iRows = 1;
    useWorkbook(w);
    const QString text = ui_run_test::FreshFolder() + "/one.txt";
    bmSession session;
    bool bDataError = false, bCancelled = false;
    frmReadData window(&session, &bDataError, &bCancelled, nullptr, nullptr, false);
    window.SetSilentExecution();
    window.SetExcelCreateTextFile(text);
    ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
    // The text counts rows from 1 and keeps the last row's wording after the end.
    EXPECT_EQ(window.GetTracker()->GetProcessText().GetCString(), std::string("Importing Excel Row 1 of 1..."));
    EXPECT_EQ(window.GetTracker()->GetPosition(), 100);
    SetWorkbookConverterFactory(nullptr);
}

// An output window whose export steps and images are counted; a step or an image can be
// held until the test lets it go on, and a step can throw.
class FakeOutput : public bmOutputWindowJobs {
public:
    // Atomic because the steps run on the job's thread while the test reads the count from its
    // own.
    std::atomic<int> iSteps{0};
    std::atomic<int> iLastStep{0};
    int iGraphs = 0;
    int iImages = 0;
    bool bBegun = false, bEnded = false;
    // Steps are numbered from 1, so 0 in this field or the next holds or throws nowhere.
    int iHoldStep = 0;
    int iThrowStep = 0;
    QSemaphore reached, release;
    // Save: what ReWrite does.
    std::function<void(bmProgressTracker*, const char*)> fnReWrite;
    int iClosed = 0;

    void ExecuteExportOption(int iStep, dlgExport*) override { step(iStep); }
    void ExecuteExportExcelOption(int iStep, dlgExportExcel*, bmWriteExcel*) override { step(iStep); }
    int GetExportGraphCount(dlgExport*) override { return iGraphs; }
    void ExportSpecificGraphBegin(dlgExport*) override { bBegun = true; }
    // Stores the index, not a count; as indexes run from 1, the last one equals the number of
    // images made.
    void ExportSpecificGraph(dlgExport*, int iIndex) override { iImages = iIndex; }
    void ExportSpecificGraphEnd(dlgExport*) override { bEnded = true; }
    // The test must set fnReWrite before a save starts, since calling an empty std::function
    // throws.
    void ReWrite(bmProgressTracker* pTracker, const char* sNewFile) override { fnReWrite(pTracker, sNewFile); }
    void CloseAttempt() override { ++iClosed; }

private:
    void step(int iStep)
    {
        // Counted before the hold and the throw, so a step that is held or fails is included in
        // the total.
        ++iSteps;
        iLastStep = iStep;
        if (iStep == iHoldStep) {
            reached.release();
            release.acquire();
        }
        if (iStep == iThrowStep) BmException::Generate("The export file cannot be written.", "FakeOutput");
    }
};

TEST(frmReadData, TextExportRunsItsTenStepsThenOneImagePerTick)
{
    Scope scope;
    // Without graphs the graph stage must be left out entirely, its begin and end calls included.
    for (int nGraphs : {0, 3}) {
        SCOPED_TRACE(nGraphs);
        FakeOutput output;
        output.iGraphs = nGraphs;
        bool bDataError = true, bCancelled = true;
        frmReadData window(nullptr, &bDataError, &bCancelled, "Exporting", nullptr, false);
        window.SetSilentExecution();
        window.SetExportBMO(&output, nullptr);
        ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
        EXPECT_EQ(output.iSteps.load(), 10);
        // The ten steps take the tracker to 90, while the bar below is at 100 once the job is
        // complete.
        EXPECT_EQ(window.GetTracker()->GetPosition(), 90);
        EXPECT_EQ(output.iImages, nGraphs);
        EXPECT_EQ(output.bBegun, nGraphs > 0);
        EXPECT_EQ(output.bEnded, nGraphs > 0);
        EXPECT_EQ(window.ProcessLabel()->text().toStdString(), "Complete.");
        EXPECT_EQ(window.ProgressBar()->value(), 100);
        EXPECT_FALSE(bDataError);
        EXPECT_FALSE(bCancelled);
    }
}

TEST(frmReadData, CancelInTheTableStageSkipsTheRestAndTheGraphStage)
{
    Scope scope;
    FakeOutput output;
    output.iGraphs = 3;
    // Stops the job inside its third step, so the cancel arrives with seven steps still to go.
    output.iHoldStep = 3;
    bool bDataError = true, bCancelled = false;
    frmReadData window(nullptr, &bDataError, &bCancelled, nullptr, nullptr, false);
    window.SetSilentExecution();
    window.SetExportBMO(&output, nullptr);
    ASSERT_TRUE(output.reached.tryAcquire(1, 60000));
    window.CancelButton()->click();
    output.release.release();
    ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
    // The step in progress is finished and counted; steps 4 to 10 do not run.
    EXPECT_EQ(output.iSteps.load(), 3);
    // Three graphs were on offer, yet a cancel in the table stage keeps the graph stage from
    // beginning.
    EXPECT_FALSE(output.bBegun);
    EXPECT_EQ(output.iImages, 0);
    EXPECT_TRUE(bCancelled);
    EXPECT_FALSE(bDataError);
    EXPECT_EQ(window.ProcessLabel()->text().toStdString(), "BMO Load Cancelled by User!");
    // After a cancelled job the same button serves to close the window.
    EXPECT_EQ(window.CancelButton()->text().toStdString(), "Close");
}

TEST(frmReadData, CancelInTheGraphStageFinishesTheImageAndStops)
{
    Scope scope;
    FakeOutput output;
    // Enough images that the stage is still under way when the first one has been seen.
    output.iGraphs = 50;
    bool bDataError = true, bCancelled = false;
    frmReadData window(nullptr, &bDataError, &bCancelled, nullptr, nullptr, false);
    window.SetSilentExecution();
    window.SetExportBMO(&output, nullptr);
    ASSERT_TRUE(WaitFor([&] { return output.iImages >= 1; }));
    EXPECT_TRUE(window.GraphStageRunning());
    EXPECT_EQ(window.ProcessLabel()->text().toStdString(), "Exporting Graph 1 of 50...");
    EXPECT_EQ(window.ProgressBar()->value(), 35);
    window.CancelButton()->click();
    // Read after the click, so an image completed by then belongs to the count; no further one may
    // follow.
    const int atCancel = output.iImages;
    ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
    EXPECT_EQ(output.iImages, atCancel);
    // A graph stage that has begun is ended even when cancelled, so begin and end stay paired.
    EXPECT_TRUE(output.bEnded);
    EXPECT_TRUE(bCancelled);
    EXPECT_FALSE(bDataError);
}

TEST(frmReadData, ExportThatThrowsIsADataErrorAndCompletesSilently)
{
    Scope scope;
    // Both exports must fail alike; they differ in the function named in the error's detail.
    for (bool bExcel : {false, true}) {
        SCOPED_TRACE(bExcel);
        FakeOutput output;
        output.iGraphs = 2;
        output.iThrowStep = 4;
        bool bDataError = false, bCancelled = true;
        frmReadData window(nullptr, &bDataError, &bCancelled, nullptr, nullptr, false);
        window.SetSilentExecution();
        if (bExcel)
            window.SetExportExcelBMO(&output, nullptr, nullptr);
        else
            window.SetExportBMO(&output, nullptr);
        ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
        // Step 4 counts itself before it throws, and nothing runs after it.
        EXPECT_EQ(output.iSteps.load(), 4);
        EXPECT_FALSE(output.bBegun);
        EXPECT_TRUE(bDataError);
        // Starts as true and must be cleared: a failure is not reported as a cancellation.
        EXPECT_FALSE(bCancelled);
        EXPECT_EQ(window.ProcessLabel()->text().toStdString(), "Abnormal Termination!");
        const PromptRequest shown = scope.Answers().Last();
        EXPECT_EQ(shown.dialog.toStdString(), "dlgException");
        EXPECT_TRUE(shown.detail.contains("The export file cannot be written.")) << shown.detail.toStdString();
        // The detail carries the names of the functions the error passed through: the export's own
        // here, the worker's outer one below.
        EXPECT_TRUE(shown.detail.contains(bExcel ? "ExportExcelBMOThreaded()" : "ExportBMOThreaded()"))
            << shown.detail.toStdString();
        EXPECT_TRUE(shown.detail.contains("backgroundWorker1_DoWork()")) << shown.detail.toStdString();
    }
}

TEST(frmReadData, WorkbookExportRunsNineStepsOfFourteen)
{
    Scope scope;
    FakeOutput output;
    bool bDataError = true, bCancelled = true;
    frmReadData window(nullptr, &bDataError, &bCancelled, nullptr, nullptr, false);
    window.SetSilentExecution();
    window.SetExportExcelBMO(&output, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
    EXPECT_EQ(output.iSteps.load(), 9);
    // Nine steps of 14 give 126, so the tracker itself is not capped at 100.
    EXPECT_EQ(window.GetTracker()->GetPosition(), 126);
    EXPECT_EQ(window.GetTracker()->GetProcessText().GetCString(), std::string("Exporting MADWD Results..."));
    EXPECT_FALSE(bDataError);
    EXPECT_FALSE(bCancelled);
}

TEST(frmReadData, ShownJobClosesTheWindowAtItsEnd)
{
    Scope scope;
    FakeOutput output;
    bool bDataError = true, bCancelled = true;
    frmReadData window(nullptr, &bDataError, &bCancelled, nullptr, nullptr, true);
    // Neither Accepted (1) nor Rejected (0), so -1 means that the dialog has not finished.
    int result = -1;
    QObject::connect(&window, &QDialog::finished, [&](int r) { result = r; });
    window.show();
    window.SetExportBMO(&output, nullptr);
    ASSERT_TRUE(WaitFor([&] { return result != -1; }));
    // Without silent execution a shown window closes itself on success, with no button pressed.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
}

TEST(frmReadData, ASilentWindowIsNeverShownEvenWhenRunModally)
{
    Scope scope;
    FakeOutput output;
    output.iGraphs = 1;
    bool bDataError = true, bCancelled = true;
    frmReadData window(nullptr, &bDataError, &bCancelled, nullptr, nullptr, false);
    window.SetSilentExecution();
    bool bSeenVisible = false;
    // Visibility is sampled at the moment of completion, because after exec() a dialog is hidden
    // in any case.
    QObject::connect(&window, &frmReadData::jobCompleted, [&] { bSeenVisible = window.isVisible(); });
    window.SetExportBMO(&output, nullptr);
    // exec() normally shows a dialog; here it must run the loop until the job ends and return
    // Accepted while the window stays hidden.
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_FALSE(bSeenVisible);
    EXPECT_TRUE(window.HasSilentExecutionCompleted());
    EXPECT_EQ(output.iImages, 1);
}

TEST(frmReadData, VerificationOfAGoodAndOfAMissingDataFile)
{
    Scope scope;
    const QString folder = ui_run_test::FreshFolder();
    struct Case {
        const char* sName;
        bool bMissing;
        bool bDataError;
    } cases[] = {{"good file", false, false}, {"missing file", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        bmSession session;
        const std::string file = ui_run_test::WriteFile(folder, "data.csv", ui_run_test::GroupData(3));
        ui_run_test::ConfigureSession(session, file, 3, 1);
        // Set after ConfigureSession, which would otherwise put the existing file's path back.
        // Nothing is ever written under this name.
        if (c.bMissing) session.SetString(bmSession::STR_DATA_FILE, (file + ".gone").c_str());
        // Starts as the opposite of the expected value, so a flag left untouched fails the test.
        bool bDataError = !c.bDataError, bCancelled = true;
        frmReadData window(&session, &bDataError, &bCancelled, nullptr, nullptr, true);
        window.SetSilentExecution();
        window.ProcessFile();
        ASSERT_TRUE(WaitFor([&] { return window.HasSilentExecutionCompleted(); }));
        EXPECT_EQ(bDataError, c.bDataError);
        EXPECT_FALSE(bCancelled);
    }
}

// ---- the output save window ----

TEST(frmDisplayMessage, ASuccessfulSaveEndsWithOkWithoutAButtonPress)
{
    Scope scope;
    const QString folder = ui_run_test::FreshFolder();
    // False saves into the output's own file, for which ReWrite gets a null name; true saves under
    // a new one.
    for (bool bNewFile : {false, true}) {
        SCOPED_TRACE(bNewFile);
        const QString old = folder + "/old.bmo";
        const QString fresh = folder + "/new.bmo";
        const QString temp = folder + "/old.bmo.tmp";
        // Written anew in each pass, so both start from the same old bytes.
        ui_run_test::WriteFile(folder, "old.bmo", "old bytes");
        FakeOutput output;
        std::string written;
        output.fnReWrite = [&](bmProgressTracker*, const char* sNew) {
            written = sNew ? sNew : "<own file>";
            // The old file's copy stands by while the new one is written.
            if (sNew) {
                EXPECT_EQ(readAll(temp), "old bytes");
            }
        };
        // Must be turned to false by a successful save.
        bool bCancelSave = true;
        frmDisplayMessage window("Saving Output", "Saving Output to File.  Please wait...");
        window.SetSaveInfo(&output, nullptr, &bCancelSave, fresh, old, temp, bNewFile);
        int result = -1;
        QObject::connect(&window, &QDialog::finished, [&](int r) { result = r; });
        window.show();
        ASSERT_TRUE(WaitFor([&] { return result != -1; }));
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(written, bNewFile ? fresh.toStdString() : "<own file>");
        EXPECT_FALSE(bCancelSave);
        // The temporary copy is removed once the save has succeeded.
        EXPECT_FALSE(QFile::exists(temp));
        EXPECT_EQ(window.GetTracker()->GetPosition(), bNewFile ? 6 : 1);
        EXPECT_EQ(output.iClosed, 0);
    }
}

TEST(frmDisplayMessage, ACancelledSaveKeepsTheOutputWindowAndTheFile)
{
    Scope scope;
    const QString folder = ui_run_test::FreshFolder();
    const QString old = folder + "/old.bmo";
    const QString fresh = folder + "/new.bmo";
    const QString temp = folder + "/old.bmo.tmp";
    ui_run_test::WriteFile(folder, "old.bmo", "old bytes");
    FakeOutput output;
    // Waits inside the rewrite, so the close request below arrives while the job is surely
    // running.
    output.fnReWrite = [&](bmProgressTracker* pTracker, const char*) {
        output.reached.release();
        output.release.acquire();
        // A rewrite that sees the cancellation leaves its target as it was.
        if (pTracker->GetIsCancelled()) return;
        std::ofstream(fresh.toStdString()) << "new bytes";
    };
    bool bCancelSave = false;
    frmDisplayMessage window("Saving Output", "Saving Output to File.  Please wait...");
    window.SetSaveInfo(&output, nullptr, &bCancelSave, fresh, old, temp, true);
    int result = -1;
    QObject::connect(&window, &QDialog::finished, [&](int r) { result = r; });
    window.show();
    // The job has started without any event being pumped here. Once this returns, it is inside
    // ReWrite.
    ASSERT_TRUE(output.reached.tryAcquire(1, 60000));
    // The title bar's close while the job runs does not close the window but cancels.
    window.close();
    EXPECT_TRUE(window.isVisible());
    output.release.release();
    // Waits for the job and not for the dialog's finished signal, because a cancelled save leaves
    // the window open.
    ASSERT_TRUE(WaitFor([&] { return window.JobEnded(); }));
    // Still -1: the dialog has not finished, and the user can read the message.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(bCancelSave);
    EXPECT_EQ(window.ProcessLabel()->text().toStdString(), "BMO Save Cancelled by User!");
    EXPECT_EQ(window.CancelButton()->text().toStdString(), "Close");
    EXPECT_EQ(output.iClosed, 0);
    // After the cancel the temporary copy is gone, the new file does not exist and the old one has
    // its bytes.
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(readAll(old), "old bytes");
    // The button now closes the window. The finished signal arrives within click(), so the result
    // can be read at once.
    window.CancelButton()->click();
    EXPECT_EQ(result, QDialog::Rejected);
}

} // namespace
