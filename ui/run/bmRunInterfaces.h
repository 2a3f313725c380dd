// What the run windows need of the folders above them: the session window, the shell's batch state, the output window's
// jobs, the workbook conversion.
#pragma once

#include "app/bmFileWindow.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class bmProgressTracker;
class bmSession;
class frmMain;
// Defined by the output window's folder; the waiting window only hands them on.
class dlgExport;
class dlgExportExcel;
class bmWriteExcel;

// The session window that started a run: told when the run's progress window closes, so
// that it can count its open progress windows.
class bmProgressOwner {
public:
    virtual ~bmProgressOwner() = default;
    virtual void ProgressCompleted() = 0;
};

// How a run's progress window ended.
enum class bmRunEnd { Succeeded, Cancelled, Failed };

struct bmRunEndReport {
    int iFileIndex = -1;
    int iRunNumber = 0;
    bmRunEnd eEnd = bmRunEnd::Failed;
    // The end text the window showed ("Job Cancelled by User!", "Job Terminated!"), empty on success.
    QString sText;
    // The message of the error that ended the job, empty when none.
    QString sError;
};

// The shell as the run windows see it: whether the program runs a batch, the batch's log,
// where every run reports its end, and the per-file window of a run's output (kind 3). The
// executable installs the shell's own; until then a desktop without batch whose run
// output opens in a small placeholder window.
class bmRunShell {
public:
    virtual ~bmRunShell() = default;
    virtual bool IsBatch() const { return false; }
    // A line of the batch log; an error line is marked as one.
    virtual void WriteLogLine(const QString& line) { (void)line; }
    virtual void WriteErrorLine(const QString& line) { (void)line; }
    // Every progress window reports how it ended, once.
    virtual void RunEnded(const bmRunEndReport& report) { (void)report; }
    // The per-file window of kind 3 on a run's temporary output file; it owns that file
    // from now on (and deletes it when it is destroyed). Null when it could not be set up.
    virtual bmFileWindow* CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile,
                                                const QString& sessionFile, const QPoint& location);

    static bmRunShell& Current();
    // Installs a shell (not owned); null goes back to the built-in one.
    static void Install(bmRunShell* shell);
};

// The workbook conversion of the session editor's reader, row by row (the waiting
// window's conversion job and a run whose workbook text file has gone).
class bmWorkbookConverter {
public:
    virtual ~bmWorkbookConverter() = default;
    // Creates the text file and yields the number of rows.
    virtual bool CreateTextFileBegin(const char* sTextFileName, int32_t* piRows) = 0;
    // The next row; false once every row has been written.
    virtual bool CreateTextFileProcessLine() = 0;
    virtual bool CreateTextFileEnd() = 0;
};
using bmWorkbookConverterFactory = std::function<std::unique_ptr<bmWorkbookConverter>(const bmSession&)>;
// The factory the session editor registers; without one a conversion fails with a message.
void SetWorkbookConverterFactory(bmWorkbookConverterFactory factory);
std::unique_ptr<bmWorkbookConverter> CreateWorkbookConverter(const bmSession& session);

// The output window's part in the jobs of the waiting windows. The table steps and the
// rewrite run on the job's worker; the graph images on the user-interface thread.
class bmOutputWindowJobs {
public:
    virtual ~bmOutputWindowJobs() = default;
    // Table step 1 .. 10 of a text export.
    virtual void ExecuteExportOption(int iStep, dlgExport* pDialog) = 0;
    // Table step 1 .. 9 of a workbook export.
    virtual void ExecuteExportExcelOption(int iStep, dlgExportExcel* pDialog, bmWriteExcel* pWriter) = 0;
    virtual int GetExportGraphCount(dlgExport* pDialog) = 0;
    virtual void ExportSpecificGraphBegin(dlgExport* pDialog) = 0;
    // Graph image iIndex (1-based), to the dialog's first export file name with its options.
    virtual void ExportSpecificGraph(dlgExport* pDialog, int iIndex) = 0;
    virtual void ExportSpecificGraphEnd(dlgExport* pDialog) = 0;
    // Rewrites the output file: into sNewFile, or over its own file when null. Stops when
    // the tracker is cancelled, leaving the target as it was.
    virtual void ReWrite(bmProgressTracker* pTracker, const char* sNewFile) = 0;
    // Closes the output window without asking.
    virtual void CloseAttempt() = 0;
};

// A temporary file created (not only named) in the system's temporary folder, empty, with
// the given suffix; its path. Raises a BmException naming the folder when it cannot.
QString CreateTemporaryFile(const QString& suffix);
