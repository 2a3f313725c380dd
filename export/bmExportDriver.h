// bmExportDriver: the text export of one output file: the ten table steps, the graph images, failure and completion.
#pragma once

#include "export/bmExportDialogState.h"
#include "foundation/BmException.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "graphs/bmGraphExportSeries.h"

class bmCalcHandler;
class BmProgressInterface;

// True when the session screens models with MADWD and the first result of some combination
// has a model that failed the screening: only then does a batch export its MADWD file.
bool SomethingHasMADWDResults(bmCalcHandler* pHandler);

// The export dialog's input as the output file gives it (the tab and the window's view
// aside): trends for a log-linear model, jump models, data-dependent selection, MADWD
// (option 61, or SomethingHasMADWDResults for a batch), comparison output and the interval.
bmExportDialogInput ExportDialogInputFor(bmCalcHandler* pHandler, const QString& sOutputFile, bool bTemporaryOutput,
                                         int iCurrentTab, bool bBatch);

class bmExportDriver {
public:
    static constexpr int kNumTableSteps = 10;
    static constexpr int kProgressPerStep = 9;

    // How an error of a step reaches the user; by default an "Error" message of the call
    // path followed by "\n\nNo Export Files Created." through the prompter.
    using ErrorReporter = std::function<void(const BmException&)>;

    // Neither is owned; both outlive the export.
    bmExportDriver(bmCalcHandler* pHandler, const bmExportDialogState* pDialog, ErrorReporter reporter = {});

    // The tracker text of table step 1 .. 10; null for any other step.
    static const char* StepLabel(int iStep);

    // Writes the table file of step 1 .. 10 when its box is ticked (the jump model's only
    // for a jump or comparability-ratio session); any other step does nothing. An error is
    // reported, marks the export failed and is not passed on: the next step still runs.
    void ExecuteExportOption(int iStep);

    // The table stage as the waiting window's worker runs it, for a caller without one (a
    // batch, tests): before each step the tracker's cancel flag, then its label, the step
    // and 9 more units of progress.
    // A folder of the export files that does not exist stops the export before its first
    // file: one message names the folder, and no table or image is attempted.
    void RunTableStage(BmProgressInterface& tracker);
    // The table stage without a tracker (a batch), on nThreads threads: the tables one after
    // another on this handler for one thread; else up to nThreads - 1 tables side by side,
    // each on its own worker and reader, taking the results from one pass over the file
    // that reads on the remaining thread. The same files, each written in one pass through
    // its temporary file, and the same errors, reported in step order once every table is
    // done.
    void RunTableStageInParallel(int nThreads);
    // The most threads the last such stage wrote with at once: the calling thread for one,
    // else the tables' workers and the shared pass's.
    int GetMostThreadsAtOnce() const { return m_nMostThreads; }
    // The folder check alone: false (reported, the export failed) when the folder that is to
    // hold the export files does not exist.
    bool CheckExportFolder();

    // ---- the graph images, one per tick of the user-interface thread ----
    // The number of images of the export (0 when the graph box is not ticked).
    int GetExportGraphCount(bmGraphExportSeries& series) const;
    // Image iIndex (from 1) to the dialog's graph file name, drawn by the builder; an error
    // is reported and marks the export failed, as does an image the series marked failed.
    void ExportSpecificGraph(bmGraphExportSeries& series, int iIndex, const bmGraphExportSeries::ChartBuilder& build);

    void SetFailed() { m_bFailed = true; }
    bool HasFailed() const { return m_bFailed; }

    // The end of the export command: "All export files have been created." only when no
    // step failed and nothing was cancelled; true when it was said.
    bool ReportCompletion(bool bCancelled) const;

    // The message of a failed step: its message, its call path and "\n\nNo Export Files Created.".
    static QString StepErrorText(const BmException& e);

    // The batch export of a saved output file, without any window: every table the dialog
    // enables for this output except the final selected model (MADWD results only when a
    // model failed the screening), no graphs, the batch's fixed text options, the files
    // named after the output file, the tables on nThreads threads. The caller has applied
    // the batch display settings. An error becomes the error line
    // "  ExportSilent - Exception: " with its text; true when every file was written.
    using LineWriter = std::function<void(const QString&)>;
    static bool ExportSilent(bmCalcHandler* pHandler, const QString& sOutputFile, const LineWriter& writeErrorLine,
                             int nThreads);

private:
    void report(const BmException& e) const;
    void runTablesSideBySide(const std::vector<int>& vSteps);

    bmCalcHandler* m_pHandler;
    const bmExportDialogState* m_pDialog;
    ErrorReporter m_reporter;
    std::atomic<bool> m_bFailed{false};
    std::atomic<bool> m_bFolderMissing{false};
    int m_nMostThreads = 0;
};
