// bmExportDriver: which writer each table step runs, how a failure is reported, and when the export counts as complete.
#include "export/bmExportDriver.h"

#include "export/bmAAPCExport.h"
#include "export/bmTextData.h"
#include "export/bmTextPermTest.h"
#include "export/bmTextReport.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmProgressTracker.h"
#include "platform/Prompter.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "results/bmResultStream.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Runs the ticked table exports of a dialog state, one after another with progress or several at a
// time on worker threads, and hands the graphs to a graph series. ExecuteExportOption is the core
// of both ways: it picks the writer for a step, and a failure there is reported and noted in
// m_bFailed instead of being thrown, so the other tables still get written. The dialog must have
// built its file names and filled its record before a stage starts. ExportSilent goes through that
// whole sequence for a batch, and ReportCompletion announces success when nothing failed and
// nothing was cancelled.
constexpr const char* kClass = "frmOutput";

// Indexed by step number minus one, in the same order as kSteps. A new step needs its entry at the
// same place in both tables.
const char* const kStepLabels[bmExportDriver::kNumTableSteps] = {
    "Exporting Data...",          "Exporting Model Estimates...",     "Exporting Jump Model...",
    "Exporting APCs...",          "Exporting AAPCs...",               "Exporting Model Selection...",
    "Exporting Comparison...",    "Exporting Selection Results...",   "Exporting Final Selected Model...",
    "Exporting MADWD Results...",
};

using B = bmExportDialogState;

// The box and the file of each step, in step order.
struct Step {
    B::Box box;
    ExportFiles file;
};
const Step kSteps[bmExportDriver::kNumTableSteps] = {
    {B::BOX_DATA, EXPORT_DATA},
    {B::BOX_MODEL_ESTIMATES, EXPORT_MODEL_ESTIMATES},
    {B::BOX_JUMP_MODEL, EXPORT_JUMP_MODEL},
    {B::BOX_APC, EXPORT_APC},
    {B::BOX_AAPC, EXPORT_AAPC},
    {B::BOX_MODEL_SELECTION, EXPORT_MODEL_SELECTION},
    {B::BOX_COMPARISON, EXPORT_COMPARISON},
    {B::BOX_SELECTION_RESULTS, EXPORT_SELECTION_RESULTS},
    {B::BOX_FINAL_SELECTED_MODEL, EXPORT_FINAL_SELECTED_MODEL},
    {B::BOX_MADWD_RESULTS, EXPORT_MADWD_RESULTS},
};

}  // namespace

bool SomethingHasMADWDResults(bmCalcHandler* pHandler)
try {
    // The session flag is tested first, so without it no results are visited.
    if (pHandler == nullptr || !pHandler->GetSession()->GetBool(bmSession::MADWD_ON)) return false;
    int nCombinations = pHandler->GetCombos().GetNumCombinations();
    // A session without by-variables has no combinations but its one cohort.
    if (nCombinations == 0) nCombinations = std::min(1, pHandler->GetNumCalcData());
    for (int i = 0; i < nCombinations; ++i) {
        const BmVector<bmCalcData*>& list = pHandler->GetCalcDataVector(i);
        if (list.GetNumElements() == 0) continue;
        // The first element of a combination's list stands for the combination; its models are
        // tried until one answers true.
        const bmCalcData* pData = list.GetElement(0);
        for (int m = 0; m < pData->GetNumModels(); ++m)
            if (bmAAPCTools::IsMADWDModelFailedWithModelIndex(pHandler, pData, m)) return true;
    }
    return false;
} catch (BmException& e) {
    e.AddCallpath("SomethingHasMADWDResults()", kClass);
    throw;
}

bmExportDialogInput ExportDialogInputFor(bmCalcHandler* pHandler, const QString& sOutputFile, bool bTemporaryOutput,
                                         int iCurrentTab, bool bBatch)
try {
    // Thrown before the session is touched; ExportSilent turns it into an error line and a false
    // result.
    if (pHandler == nullptr) BmException::Generate("No output file was given to the export.", kClass);
    const bmSession& s = *pHandler->GetSession();
    bmExportDialogInput in;
    in.sOutputFile = sOutputFile;
    in.bTemporaryOutput = bTemporaryOutput;
    in.iCurrentTab = iCurrentTab;
    // The documents folder; the caller adds the user data folder of the settings.
    in.sDocumentsPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    in.bTrends = s.GetBool(bmSession::LOG_LINEAR);
    in.bComparisonView = s.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    in.bComparison = in.bComparisonView || iCurrentTab == 5;
    in.bJumpModel = s.GetInt(bmSession::JUMP_COMP_TYPE) != 0;
    in.bDataDependent = s.GetInt(bmSession::MODEL_SELECTION) == bmSession::SEL_DATA_DEPENDENT;
    // In a batch nobody can untick the box, so the results themselves are asked: with the flag on
    // but no model that answers true, the table stays disabled. The dialog goes by the flag alone.
    in.bMADWD = bBatch ? SomethingHasMADWDResults(pHandler) : s.GetBool(bmSession::MADWD_ON);
    BmString sInterval;
    s.GetString(bmSession::STR_INTERVAL_NAME, &sInterval);
    // An unnamed interval keeps the "Annual" of the input's initial value, which the captions need
    // for their first letter.
    if (!sInterval.GetIsEmpty()) in.sIntervalName = QString::fromUtf8(sInterval.GetCString());
    return in;
} catch (BmException& e) {
    e.AddCallpath("ExportDialogInputFor()", kClass);
    throw;
}

// The handler and the dialog are kept as pointers, so both must outlive the driver. Without a
// reporter, failures go to the prompter.
bmExportDriver::bmExportDriver(bmCalcHandler* pHandler, const bmExportDialogState* pDialog, ErrorReporter reporter)
    : m_pHandler(pHandler), m_pDialog(pDialog), m_reporter(std::move(reporter))
{
}

const char* bmExportDriver::StepLabel(int iStep)
{
    // Steps count from 1, the table from 0. A number outside the range gives null, which the
    // caller has to expect.
    return iStep >= 1 && iStep <= kNumTableSteps ? kStepLabels[iStep - 1] : nullptr;
}

QString bmExportDriver::StepErrorText(const BmException& e)
{
    QString s = QString::fromUtf8(e.what());
    const QString sCallpath = QString::fromUtf8(e.GetCallpath());
    if (!sCallpath.isEmpty()) s += QStringLiteral("\n") + sCallpath;
    return s + QStringLiteral("\n\nNo Export Files Created.");
}

void bmExportDriver::report(const BmException& e) const
{
    // A reporter takes the place of the message box. The batch uses this to write lines, and the
    // workers to collect their errors.
    if (m_reporter) {
        m_reporter(e);
        return;
    }
    Prompter::Current().Message(QStringLiteral("Error"), StepErrorText(e), PromptIcon::Error);
}

void bmExportDriver::ExecuteExportOption(int iStep)
{
    // A step out of range, a missing dialog or an unticked box is no failure: nothing is written
    // and m_bFailed stays as it was.
    if (iStep < 1 || iStep > kNumTableSteps || m_pDialog == nullptr) return;
    const Step& step = kSteps[iStep - 1];
    if (!m_pDialog->IsTicked(step.box)) return;
    try {
        // Thrown inside the try, so a missing output is reported as the failure of this step and
        // does not reach the caller.
        if (m_pHandler == nullptr) BmException::Generate("No output file was given to the export.", kClass);
        // A ticked jump table without a jump model in the session is passed over quietly.
        if (step.box == B::BOX_JUMP_MODEL && m_pHandler->GetSession()->GetInt(bmSession::JUMP_COMP_TYPE) == 0) return;
        // Holds the bytes sName points to, so it has to live until the writer has returned.
        const QByteArray name = m_pDialog->GetExportFilename(step.file).toUtf8();
        const char* sName = name.constData();
        const DataExportOptions* pOptions = &m_pDialog->GetExportOptions();
        switch (step.box) {
        case B::BOX_DATA: bmTextData(m_pHandler).Write(sName, pOptions); break;
        case B::BOX_MODEL_ESTIMATES: bmTextReport(m_pHandler).WriteExportFile(sName, pOptions, false); break;
        case B::BOX_JUMP_MODEL: bmTextReport(m_pHandler).WriteJumpCRExportFile(sName, pOptions); break;
        case B::BOX_APC: bmTextReport(m_pHandler).WriteAPCExportFile(sName, pOptions, true); break;
        case B::BOX_AAPC: bmAAPCTools::WriteAAPCExport(m_pHandler, sName, pOptions); break;
        case B::BOX_MODEL_SELECTION: bmTextPermTest(m_pHandler).WriteExportFile(sName, pOptions); break;
        case B::BOX_COMPARISON: bmTextPermTest(m_pHandler).WriteComparisonExportFile(sName, pOptions); break;
        case B::BOX_SELECTION_RESULTS:
            bmTextPermTest(m_pHandler).WriteSelectionResultsExportFile(sName, pOptions);
            break;
        case B::BOX_FINAL_SELECTED_MODEL:
            bmTextReport(m_pHandler).WriteFinalSelectedModelExportFile(sName, pOptions);
            break;
        case B::BOX_MADWD_RESULTS: bmTextPermTest(m_pHandler).WriteMADWDResultsExportFile(sName, pOptions); break;
        // No entry of kSteps carries these two; graphs go through ExportSpecificGraph.
        case B::BOX_GRAPH:
        case B::NUM_BOXES: break;
        }
    } catch (BmException& e) {
        e.AddCallpath("ExecuteExportOption()", kClass);
        m_bFailed = true;
        report(e);
    } catch (std::exception& e) {
        // A library error of a writer (memory, a file system error) fails the step as well.
        BmException error(e.what(), "ExecuteExportOption()");
        m_bFailed = true;
        report(error);
    }
}

bool bmExportDriver::CheckExportFolder()
{
    if (m_pDialog == nullptr) return true;
    // Every export file lies in one folder: the one of the data table's name stands for all.
    const QString sFile = m_pDialog->GetExportFilename(EXPORT_DATA);
    // The name is empty when SetFileNames has not run, and then there is no folder to check.
    if (sFile.isEmpty()) return true;
    const QString sFolder = QFileInfo(sFile).absolutePath();
    if (QFileInfo(sFolder).isDir()) return true;
    // Kept apart from m_bFailed because it also stops the graphs: GetExportGraphCount then answers
    // 0, and the missing folder is reported once and not again per graph.
    m_bFolderMissing = true;
    m_bFailed = true;
    const QByteArray folder = QDir::toNativeSeparators(sFolder).toUtf8();
    // Built but not thrown: it only carries the text to report, and the caller learns of the
    // failure from the return value.
    BmException e;
    e.SetErrorMessage("The folder \"%s\" for the export files does not exist.  Choose another folder in the Export "
                      "dialog, or create this one.",
                      folder.constData());
    e.SetSource(kClass);
    report(e);
    return false;
}

void bmExportDriver::RunTableStage(BmProgressInterface& tracker)
{
    if (!CheckExportFolder()) return;
    tracker.SetProcessText(kStepLabels[0]);
    int32_t lPosition = 0;
    for (int iStep = 1; iStep <= kNumTableSteps; ++iStep) {
        // Cancelling takes effect between steps. A table already being written is finished, and
        // the remaining steps are skipped without moving the position.
        if (tracker.GetIsCancelled()) continue;
        tracker.SetProcessText(kStepLabels[iStep - 1]);
        ExecuteExportOption(iStep);
        // Unticked steps move the position too, so it depends on the step number alone: after step
        // 3 it is three times kProgressPerStep.
        lPosition += kProgressPerStep;
        tracker.SetPosition(lPosition);
    }
}

void bmExportDriver::RunTableStageInParallel(int nThreads)
{
    // Starts again for each run; runTablesSideBySide raises it to the largest number of threads a
    // group used.
    m_nMostThreads = 0;
    if (m_pDialog == nullptr || !CheckExportFolder()) return;
    std::vector<int> vSteps;
    for (int iStep = 1; iStep <= kNumTableSteps; ++iStep)
        if (m_pDialog->IsTicked(kSteps[iStep - 1].box)) vSteps.push_back(iStep);
    if (vSteps.empty()) return;
    // With one thread the steps run here on the driver's own handler. A null handler comes this
    // way too, since there is nothing to open readers from, and each step then reports the error.
    if (nThreads <= 1 || m_pHandler == nullptr) {
        m_nMostThreads = 1;
        for (int iStep : vSteps) ExecuteExportOption(iStep);
        return;
    }
    // One thread is set aside for the shared pass over the results. With 4 threads, 3 tables run
    // at once, and 10 ticked tables go in groups of 3, 3, 3 and 1.
    const size_t nAtOnce = static_cast<size_t>(nThreads - 1);
    for (size_t g = 0; g < vSteps.size(); g += nAtOnce)
        runTablesSideBySide(std::vector<int>(vSteps.begin() + static_cast<std::ptrdiff_t>(g),
                                             vSteps.begin() + static_cast<std::ptrdiff_t>(std::min(vSteps.size(), g + nAtOnce))));
}

void bmExportDriver::runTablesSideBySide(const std::vector<int>& vSteps)
{
    // Each table on its own worker with its own reader of the output: a reader serves one
    // thread, and the files do not depend on each other. The readers are opened here, one
    // after another, from this handler's state; a table whose reader cannot be opened is
    // written afterwards on this handler, as before. Every table goes through the results
    // from the first to the last, so the readers take them from one shared pass instead
    // of each reading the whole file; what the pass does not serve, a reader reads itself.
    struct Job {
        int iStep = 0;
        int iReader = -1;
        bool bStarted = false;
        std::unique_ptr<bmCalcHandler> pReader;
        std::vector<BmException> vErrors;
        bool bFailed = false;
    };
    std::vector<Job> jobs;
    int nReaders = 0;
    for (int iStep : vSteps) {
        Job job;
        job.iStep = iStep;
        try {
            job.pReader = m_pHandler->OpenSecondReader();
            // Counted up after a successful open, so the numbers have no gaps: if the second of
            // three opens fails, the others get 0 and 1. The stream is told this count and uses
            // the numbers to tell its readers apart.
            job.iReader = nReaders++;
        } catch (...) {
            job.pReader.reset();
        }
        jobs.push_back(std::move(job));
    }
    {
        // The block bounds the life of the shared pass: it ends after the workers are joined and
        // the readers detached, and before tables left over are written on this handler.
        std::unique_ptr<bmResultStream> pStream;
        try {
            if (nReaders > 0) pStream = std::make_unique<bmResultStream>(*m_pHandler, nReaders);
        } catch (...) {
            // Without the shared pass every reader reads the file itself.
            pStream.reset();
        }
        // Counts the readers plus one for the shared pass. The maximum is kept because this runs
        // once per group.
        m_nMostThreads = std::max(m_nMostThreads, nReaders + (pStream ? 1 : 0));
        std::vector<std::thread> workers;
        // The workers hold references into jobs, so the vector must not grow or be moved from here
        // until they are joined.
        for (Job& job : jobs) {
            if (!job.pReader) continue;
            // Tied to the stream before its worker starts, so the reader is not changed while a
            // thread uses it. With a null stream the reader reads for itself.
            job.pReader->ReadThrough(pStream.get(), job.iReader);
            bmResultStream* pShared = pStream.get();
            auto work = [this, &job, pShared] {
                try {
                    // A driver of its own per worker keeps the failure flag and the reader private
                    // to that thread. Errors are collected in the job, because the real reporter
                    // may show a message box or write a line and is called from the starting
                    // thread.
                    bmExportDriver driver(job.pReader.get(), m_pDialog,
                                          [&job](const BmException& e) { job.vErrors.push_back(e); });
                    driver.ExecuteExportOption(job.iStep);
                    job.bFailed = driver.HasFailed();
                } catch (...) {
                    // Nothing leaves a worker: a failure that is not even a standard one
                    // still fails its table.
                    job.vErrors.emplace_back("The export of a table failed.", "ExecuteExportOption()");
                    job.bFailed = true;
                }
                // The shared pass no longer waits for this table.
                if (pShared != nullptr) pShared->Done(job.iReader);
            };
            try {
                workers.emplace_back(work);
                // Reached only when the thread exists. A job left at false is picked up after the
                // block.
                job.bStarted = true;
            } catch (...) {
                // A worker the system refuses: the table is written afterwards on this
                // handler, and the shared pass does not wait for it.
                if (pShared != nullptr) pShared->Done(job.iReader);
            }
        }
        // The jobs' errors and flags may be read only after this; joining also makes what the
        // workers wrote visible here.
        for (std::thread& t : workers) t.join();
        // The readers outlive the block, the stream does not, so they must let go of it first.
        for (Job& job : jobs)
            if (job.pReader) job.pReader->ReadThrough(nullptr, -1);
    }
    // Reported in step order, as the steps one after another report them.
    for (Job& job : jobs) {
        // Covers both a reader that could not be opened and a thread that could not be started.
        // ExecuteExportOption reports and sets m_bFailed itself here, so the lines below are
        // skipped.
        if (!job.bStarted) {
            ExecuteExportOption(job.iStep);
            continue;
        }
        for (const BmException& e : job.vErrors) report(e);
        if (job.bFailed) m_bFailed = true;
    }
}

int bmExportDriver::GetExportGraphCount(bmGraphExportSeries& series) const
{
    // No graphs after a missing folder, as they would go to the same place as the tables. This
    // relies on a table stage having run first.
    if (m_pDialog == nullptr || m_bFolderMissing) return 0;
    return series.GetExportGraphCount(m_pDialog->IsTicked(B::BOX_GRAPH), &m_pDialog->GetExportOptions());
}

void bmExportDriver::ExportSpecificGraph(bmGraphExportSeries& series, int iIndex,
                                         const bmGraphExportSeries::ChartBuilder& build)
{
    if (m_pDialog == nullptr) return;
    try {
        // Passes the plain graph name together with the index and the options; the series does the
        // writing.
        series.ExportSpecificGraph(m_pDialog->GetExportFilename(EXPORT_GRAPH).toStdString(),
                                   &m_pDialog->GetExportOptions(), iIndex, build);
        // Picks up a failure the series noted without throwing, so that ReportCompletion does not
        // announce success.
        if (series.HasFailed()) m_bFailed = true;
    } catch (BmException& e) {
        e.AddCallpath("ExportSpecificGraph()", kClass);
        m_bFailed = true;
        report(e);
    }
}

bool bmExportDriver::ExportSilent(bmCalcHandler* pHandler, const QString& sOutputFile, const LineWriter& writeErrorLine,
                                  int nThreads)
{
    // One line per failure, with the call path behind the message. The workers only collect their
    // errors, so this is called from the thread that called ExportSilent, and the line writer
    // needs no lock for the tables.
    auto errorLine = [&writeErrorLine](const BmException& e) {
        QString s = QStringLiteral("  ExportSilent - Exception: ") + QString::fromUtf8(e.what());
        const QString sCallpath = QString::fromUtf8(e.GetCallpath());
        if (!sCallpath.isEmpty()) s += QStringLiteral(" ") + sCallpath;
        if (writeErrorLine) writeErrorLine(s);
    };
    try {
        // The null store keeps the user's saved defaults out of the batch.
        bmExportDialogState dialog(ExportDialogInputFor(pHandler, sOutputFile, false, 0, true), nullptr);
        dialog.SetExportTextOnlySilent();
        // Must come before the tables run: it fills the record and builds the file names the
        // driver asks for. The folder check would pass over empty names.
        dialog.SetExportOptionsSilent();
        bmExportDriver driver(pHandler, &dialog, errorLine);
        driver.RunTableStageInParallel(nThreads);
        // False as soon as one table failed, though the others may have been written.
        return !driver.HasFailed();
    } catch (BmException& e) {
        e.AddCallpath("ExportSilent()", kClass);
        errorLine(e);
        return false;
    }
}

bool bmExportDriver::ReportCompletion(bool bCancelled) const
{
    // Nothing is shown here after a failure, since it was already reported when it happened, nor
    // after a cancel.
    if (m_bFailed || bCancelled) return false;
    Prompter::Current().Message(QStringLiteral("Export Complete"), QStringLiteral("All export files have been created."),
                                PromptIcon::Information);
    return true;
}
