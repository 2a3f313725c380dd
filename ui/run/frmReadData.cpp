// The waiting window of long jobs: its job bodies, the job end and the graph stage of a text export.
#include "ui/run/frmReadData.h"

#include "app/bmErrorDisplay.h"
#include "datainput/bmClusterCompression.h"
#include "datainput/bmReadData.h"
#include "platform/Prompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace bm_ui_run_detail;

namespace {

// Runs one long job on a worker thread behind a dialog and reports its end to the caller through
// two optional flags and the dialog result. A setter stores what the job works on and starts it;
// without one, showing or executing the window starts it unless processing is delayed. The job
// body reports through the shared tracker, which a timer polls on the user-interface thread, and
// marks success only at its end. The job end then sets the caller's flags and completes the
// window, except that a text export with graphs first writes them one per timer tick.
const char* const kClass = "frmReadData";

// The text export shows entry step - 1 for its steps 1 to 10, so the order here has to follow the
// step numbers that ExecuteExportOption takes.
const char* const kExportTexts[10] = {
    "Exporting Data...",
    "Exporting Model Estimates...",
    "Exporting Jump Model...",
    "Exporting APCs...",
    "Exporting AAPCs...",
    "Exporting Model Selection...",
    "Exporting Comparison...",
    "Exporting Selection Results...",
    "Exporting Final Selected Model...",
    "Exporting MADWD Results...",
};

// One hook serves all windows of the process. The worker reads it when a compression starts, so it
// has to be set before that job is started; an empty function switches it off.
std::function<void(bmProgressTracker*)>& CompressionStartedHook()
{
    static std::function<void(bmProgressTracker*)> hook;
    return hook;
}

// The compressor reads through the job's reader only while the job runs: however the
// compression ends, it keeps no pointer to a reader that is gone.
class DataSourceGuard {
public:
    // Only a reference to the compressor is held, so it must outlive the guard. The reader has to
    // outlive it too, because the compressor uses that reader until the destructor clears the
    // source.
    DataSourceGuard(bmClusterCompression& compressor, bmReadData& reader) : m_compressor(compressor)
    {
        m_compressor.SetDataSource(&reader, nullptr);
    }
    ~DataSourceGuard() { m_compressor.SetDataSource(nullptr, nullptr); }
    // A copy's destructor would clear the data source while the first guard still needs it.
    DataSourceGuard(const DataSourceGuard&) = delete;
    DataSourceGuard& operator=(const DataSourceGuard&) = delete;

private:
    bmClusterCompression& m_compressor;
};

} // namespace

void frmReadData::SetCompressionStartedHook(std::function<void(bmProgressTracker*)> hook)
{
    CompressionStartedHook() = std::move(hook);
}

// Both flag pointers may be null. They are kept and written again when the job ends, so the
// caller's variables must live until then; clearing them here keeps an earlier job's outcome from
// being read as this one's.
frmReadData::frmReadData(bmSession* pSession, bool* pbDataErrorEncountered, bool* pbReadingCancelled,
                         const char* sCaption, const char* sProcessText, bool bDelayProcessing, QWidget* parent)
    : QDialog(parent), m_pSession(pSession), m_pbDataErrorEncountered(pbDataErrorEncountered),
      m_pbReadingCancelled(pbReadingCancelled), m_bDelayProcessing(bDelayProcessing)
{
    if (m_pbDataErrorEncountered) *m_pbDataErrorEncountered = false;
    if (m_pbReadingCancelled) *m_pbReadingCancelled = false;
    const WaitingControls w = BuildWaitingControls(
        this, sCaption ? QString::fromUtf8(sCaption) : QStringLiteral("Process Data"),
        sProcessText ? QString::fromUtf8(sProcessText) : QStringLiteral("Reading Data File:"), kTimerMs);
    m_lblProcessText = w.label;
    m_progressBar = w.bar;
    m_btnCancel = w.button;
    m_timer = w.timer;
    connect(m_btnCancel, &QPushButton::clicked, this, &frmReadData::onCancel);
    connect(m_timer, &QTimer::timeout, this, &frmReadData::onTimer);
}

frmReadData::~frmReadData()
{
    // The caller disposes the window after the job; a job still running is asked to stop
    // and awaited, so that it never outlives its tracker.
    if (m_pWorker) {
        // The request has to come before the wait, otherwise the wait would last for the whole
        // remaining job.
        if (m_pTracker) m_pTracker->SetIsCancelled(true);
        m_pWorker->wait();
    }
}

// Maps rows done to 0 .. 100, rounding down: 50 of 120 rows gives 5000 / 120 = 41. No rows counts
// as finished, and more rows than announced stays at 100. The 64-bit product keeps large row
// counts from overflowing when multiplied by 100.
int frmReadData::ConversionPercent(int64_t lRowsDone, int64_t lRows)
{
    if (lRows <= 0) return 100;
    const int64_t p = lRowsDone * 100 / lRows;
    return static_cast<int>(std::clamp<int64_t>(p, 0, 100));
}

// The job kind is stored before the start because doWork() picks the body from it on the worker.
// For the same reason the setters store their pointers and names before calling this.
void frmReadData::selectAndStart(Job job)
{
    m_job = job;
    ProcessFile();
}

// Starts the job at once, even when processing was set to be delayed. The compressor stays the
// caller's and must live until the job has ended.
void frmReadData::SetClusterCompression(bmClusterCompression* pCompressor)
{
    m_pClusterCompr = pCompressor;
    selectAndStart(Job::Compression);
}

void frmReadData::SetExcelCreateTextFile(const QString& sTextFileName)
{
    m_sTemporaryFilenameForTextFile = sTextFileName;
    selectAndStart(Job::Conversion);
}

void frmReadData::SetExportBMO(bmOutputWindowJobs* pOutput, dlgExport* pDialog)
{
    m_pOutput = pOutput;
    m_pDlgExport = pDialog;
    selectAndStart(Job::Export);
}

void frmReadData::SetExportExcelBMO(bmOutputWindowJobs* pOutput, dlgExportExcel* pDialog, bmWriteExcel* pWriter)
{
    m_pOutput = pOutput;
    m_pDlgExportExcel = pDialog;
    m_pWriteExcel = pWriter;
    selectAndStart(Job::ExcelExport);
}

// A window runs one job: once a worker exists, further calls from the setters, showEvent() or
// exec() do nothing. The tracker is made before the worker because the job, the guard around it
// and the timer all use it.
void frmReadData::ProcessFile()
{
    if (m_pWorker) return;
    m_pTracker = std::make_unique<bmProgressTracker>();
    m_timer->start();
    m_pWorker = StartGuardedJob(
        this, [this] { doWork(); }, kClass, m_failure, *m_pTracker, [this] { onJobEnd(); });
}

void frmReadData::showEvent(QShowEvent* event)
{
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    // A setter may have started its job before the window was shown; only a window without a
    // worker starts one here.
    if (!m_pWorker && !m_bDelayProcessing) ProcessFile();
}

void frmReadData::paintEvent(QPaintEvent* event)
{
    // 144 dpi gives 1.5 and 96 dpi gives 1.0; anything lower, such as 72 dpi, is raised to 1.0.
    m_dFontFactor = std::max(1.0, logicalDpiX() / 96.0);
    QDialog::paintEvent(event);
}

void frmReadData::closeEvent(QCloseEvent* event)
{
    // While the job runs, closing is refused and asks the job to stop.
    if (!m_bCompleted) {
        event->ignore();
        onCancel();
        return;
    }
    m_timer->stop();
    QDialog::closeEvent(event);
}

// ---- the job, on the worker ----

void frmReadData::doWork()
{
    // The exports work on their output window; every other job on the session.
    if (m_pSession == nullptr && m_job != Job::Export && m_job != Job::ExcelExport)
        BmGenerateException("The job of the waiting window was started without a session to work on.", kClass);
    switch (m_job) {
    case Job::Compression: clusterCompressAge(); break;
    case Job::Conversion: createExcelTextFile(); break;
    case Job::Export: exportBMOThreaded(); break;
    case Job::ExcelExport: exportExcelBMOThreaded(); break;
    case Job::Verify: readInputFile(); break;
    }
}

// Returns true only for a file that verified without a cancel. The follow-up work is passed in as
// a function because the reader and its handler are locals here and are gone once this returns.
bool frmReadData::verifyInputFile(bmSession& session, const std::function<void(bmReadData&)>& fnVerified)
{
    bmCalcHandler handler(&session);
    bmReadData reader(&session, &handler);
    BmString sMessage;
    const bool bVerified = reader.VerifyInputFile(&session, sMessage, m_pTracker.get());
    // The cancel is tested before the result, so a verification the user stopped ends without an
    // error message.
    if (m_pTracker->GetIsCancelled()) return false;
    if (!bVerified) {
        Prompter::Current().Message(QStringLiteral("ERROR!!!"), QString::fromUtf8(sMessage.GetCString()),
                                    PromptIcon::Error);
        return false;
    }
    if (fnVerified) fnVerified(reader);
    return true;
}

void frmReadData::readInputFile()
try {
    // A false result raises nothing: the success mark simply stays unset, and onJobEnd() turns
    // that into the caller's data error.
    if (verifyInputFile(*m_pSession, {})) m_bJobEndedWithoutError = true;
} catch (BmException& e) {
    e.AddCallpath("ReadInputFile()", kClass);
    throw;
}

void frmReadData::clusterCompressAge()
try {
    if (m_pClusterCompr == nullptr) BmGenerateException("The compression job was started without a compressor.", kClass);
    // The reader verifies a copy: verification rebuilds the variables' formats from the
    // data, and the caller's session keeps the labels it has.
    bmSession copy(*m_pSession);
    // The returned value is not needed: the function passed in runs only after a successful
    // verification and sets the success mark itself.
    verifyInputFile(copy, [this](bmReadData& reader) {
        if (CompressionStartedHook()) CompressionStartedHook()(m_pTracker.get());
        DataSourceGuard source(*m_pClusterCompr, reader);
        m_pClusterCompr->VerifyRateCalc(*m_pTracker);
        // A cancelled compression can return normally, so the tracker decides whether it counts as
        // a success.
        m_bJobEndedWithoutError = !m_pTracker->GetIsCancelled();
    });
} catch (BmException& e) {
    e.AddCallpath("ClusterCompressAge()", kClass);
    throw;
}

// Writes the workbook row by row into the text file. The success mark is set only after the
// converter has completed the file and no cancel was requested; the failure and cancel paths
// delete the file.
void frmReadData::createExcelTextFile()
try {
    const QByteArray file = m_sTemporaryFilenameForTextFile.toUtf8();
    m_pTracker->SetProcessText("Processing Excel Spreadsheet...");
    bmRunShell& shell = bmRunShell::Current();
    // A step that fails ends the job as a data error, and the text file it was
    // writing is deleted: a partial file must never be read as the data.
    auto fail = [&](const QString& what) {
        QFile::remove(m_sTemporaryFilenameForTextFile);
        shell.WriteLogLine(QStringLiteral("  frmReadData::CreateExcelTextFile - Exception: ") + what);
        BmException::Generatef("The workbook could not be converted into the text file %s: %s", kClass,
                               file.constData(), what.toUtf8().constData());
    };
    try {
        std::unique_ptr<bmWorkbookConverter> converter = CreateWorkbookConverter(*m_pSession);
        int32_t lRows = 0;
        if (!converter->CreateTextFileBegin(file.constData(), &lRows))
            fail(QStringLiteral("the workbook cannot be read."));
        int32_t k = 0;
        // An empty workbook never gets a row position from the loop, so the bar is set to 100
        // here.
        if (lRows <= 0) m_pTracker->SetPosition(ConversionPercent(0, 0));
        while (!m_pTracker->GetIsCancelled()) {
            // False ends the loop; whether the file is complete is then decided by
            // CreateTextFileEnd(), which is also called after a cancel.
            if (!converter->CreateTextFileProcessLine()) break;
            ++k;
            const QString text = QStringLiteral("Importing Excel Row %1 of %2...").arg(k).arg(lRows);
            m_pTracker->SetProcessText(text.toUtf8().constData());
            m_pTracker->SetPosition(ConversionPercent(k, lRows));
            // A batch run has no window to watch, so every 20th row (20, 40, 60 ...) goes to the
            // log instead.
            if (shell.IsBatch() && k % 20 == 0) shell.WriteLogLine(QStringLiteral("  ") + text);
        }
        if (!converter->CreateTextFileEnd()) fail(QStringLiteral("the text file cannot be completed."));
    } catch (BmException& e) {
        // Unwinding has destroyed the converter by now, whereas it may still exist when fail()
        // removes the file. Removing a file that is already gone does no harm.
        QFile::remove(m_sTemporaryFilenameForTextFile);
        shell.WriteLogLine(QStringLiteral("  frmReadData::CreateExcelTextFile - Exception: ") +
                           QString::fromUtf8(e.GetErrorMessage()));
        throw;
    } catch (const std::exception& e) {
        // Other exceptions are turned into a BmException by fail(). What is thrown from this
        // handler skips the handler beside it and goes to the one at the end of the function.
        fail(QString::fromUtf8(e.what()));
    }
    // A cancelled conversion's rows so far are no data file either.
    if (m_pTracker->GetIsCancelled()) {
        QFile::remove(m_sTemporaryFilenameForTextFile);
        return;
    }
    m_bJobEndedWithoutError = true;
} catch (BmException& e) {
    e.AddCallpath("CreateExcelTextFile()", kClass);
    throw;
}

void frmReadData::exportBMOThreaded()
try {
    m_pTracker->SetProcessText("Exporting Data...");
    int32_t p = 0;
    for (int step = 1; step <= 10; ++step) {
        // A cancel takes effect between steps: the running step finishes and the remaining ones
        // are passed over. The text is set before a step and the position after it, 9 points each,
        // so ten steps end at 90.
        if (m_pTracker->GetIsCancelled()) continue;
        p += 9;
        m_pTracker->SetProcessText(kExportTexts[step - 1]);
        m_pOutput->ExecuteExportOption(step, m_pDlgExport);
        m_pTracker->SetPosition(p);
    }
    m_bJobEndedWithoutError = !m_pTracker->GetIsCancelled();
} catch (BmException& e) {
    e.AddCallpath("ExportBMOThreaded()", kClass);
    throw;
}

void frmReadData::exportExcelBMOThreaded()
try {
    m_pTracker->SetProcessText("Exporting Data...");
    int32_t p = 0;
    for (int step = 1; step <= 9; ++step) {
        if (m_pTracker->GetIsCancelled()) continue;
        p += 14;
        // The ninth step takes the tenth text, since the entry for the final selected model
        // belongs to the text export alone.
        m_pTracker->SetProcessText(step == 9 ? kExportTexts[9] : kExportTexts[step - 1]);
        m_pOutput->ExecuteExportExcelOption(step, m_pDlgExportExcel, m_pWriteExcel);
        m_pTracker->SetPosition(p);
    }
    m_bJobEndedWithoutError = !m_pTracker->GetIsCancelled();
} catch (BmException& e) {
    e.AddCallpath("ExportExcelBMOThreaded()", kClass);
    throw;
}

// ---- the user-interface thread ----

void frmReadData::onTimer()
try {
    // The timer has two uses: while the worker runs it copies the tracker to the controls, and in
    // the graph stage each tick exports a graph.
    if (m_bExportBMOTimed) {
        graphTick();
        return;
    }
    if (!m_pTracker) return;
    // A verification keeps the label text given to the constructor.
    if (m_job != Job::Verify) {
        const BmString text = m_pTracker->GetProcessText();
        if (text.GetLength() > 0) m_lblProcessText->setText(QString::fromUtf8(text.GetCString()));
    }
    FollowTracker(m_progressBar, m_pTracker->GetMinimum(), m_pTracker->GetMaximum(), m_pTracker->GetPosition());
} catch (BmException& e) {
    e.AddCallpath("timer1_Tick()", kClass);
    DisplayBasisException(e);
}

void frmReadData::onJobEnd()
{
    m_bJobEnded = true;
    // The worker has to be finished before its failure record and success mark are read below.
    m_pWorker->wait();
    try {
        const bool bCancelled = m_pTracker->GetIsCancelled();
        // A cancel with an exception recorded in the tracker is not reported as the user's. A
        // verification leaves this flag as the constructor set it.
        if (m_job != Job::Verify && m_pbReadingCancelled)
            *m_pbReadingCancelled = bCancelled && !m_pTracker->GetExceptionThrown();
        // A job that ended badly without the user's cancel met a data error: a data file
        // that did not verify, for the compression as for the verification. A cancelled
        // verification is one as well.
        if (!m_bJobEndedWithoutError && (m_job == Job::Verify || !bCancelled) && m_pbDataErrorEncountered)
            *m_pbDataErrorEncountered = true;
        bool bFailed = false;
        // A recorded failure goes before a cancel, so an error raised while the job was stopping
        // is still shown.
        if (m_failure.Failed()) {
            bFailed = true;
            m_pTracker->SetProcessText("Abnormal Termination!");
            ShowBadEnd(m_lblProcessText, m_progressBar, m_btnCancel, QStringLiteral("Abnormal Termination!"));
            // A verification that raised did not verify: it is a data error as well.
            if (m_pbDataErrorEncountered) *m_pbDataErrorEncountered = true;
            if (m_failure.pException)
                DisplayBasisException(*m_failure.pException, BmString());
            else
                Prompter::Current().Message(windowTitle(), m_failure.Message(), PromptIcon::Error);
        } else if (bCancelled) {
            bFailed = true;
            const bool bThrown = m_pTracker->GetExceptionThrown();
            const char* text = bThrown ? "Abnormal Termination!" : "BMO Load Cancelled by User!";
            m_pTracker->SetProcessText(text);
            ShowBadEnd(m_lblProcessText, m_progressBar, m_btnCancel, QString::fromUtf8(text));
            if (bThrown && m_job != Job::Verify && m_pbDataErrorEncountered) *m_pbDataErrorEncountered = true;
        }
        m_timer->stop();
        // Only a text export that neither failed nor was cancelled goes on to its graphs; they are
        // exported on this thread, from the timer.
        if (m_job == Job::Export && !bFailed) {
            m_iExportGraphCount = m_pOutput->GetExportGraphCount(m_pDlgExport);
            if (m_iExportGraphCount == 0) {
                m_progressBar->setRange(0, 100);
                m_progressBar->setValue(100);
                m_lblProcessText->setText(QStringLiteral("Complete."));
                complete();
                return;
            }
            m_pOutput->ExportSpecificGraphBegin(m_pDlgExport);
            // The graphs share the range from 35 to 100: five graphs get 13 points each, and the
            // bar shows 35, 48, 61, 74 and 87 before the end sets 100.
            m_fPctPerSection = 65.0f / static_cast<float>(m_iExportGraphCount);
            m_fCurrentPct = 35.0f;
            m_iCurrentBMOGraph = 0;
            m_bCancelPressed = false;
            // From here onTimer() runs graphTick(), and onCancel() sets m_bCancelPressed instead
            // of the tracker's flag.
            m_bExportBMOTimed = true;
            m_timer->setInterval(kGraphTimerMs);
            m_timer->start();
            return;
        }
        complete();
    } catch (BmException& e) {
        // An error while ending the job is shown, never raised out of the event loop.
        m_timer->stop();
        m_btnCancel->setText(QStringLiteral("Close"));
        e.AddCallpath("backgroundWorker1_RunWorkerCompleted()", kClass);
        if (m_pbDataErrorEncountered) *m_pbDataErrorEncountered = true;
        DisplayBasisException(e);
        // Still needed after an error: a silent exec() waits for the signal sent by complete().
        complete();
    }
}

// Exporting one graph per tick returns to the event loop in between, so the window can repaint and
// a press of Cancel is noticed before the next graph.
void frmReadData::graphTick()
try {
    if (!m_bCancelPressed) {
        ++m_iCurrentBMOGraph;
        m_pOutput->ExportSpecificGraph(m_pDlgExport, m_iCurrentBMOGraph);
        m_lblProcessText->setText(
            QStringLiteral("Exporting Graph %1 of %2...").arg(m_iCurrentBMOGraph).arg(m_iExportGraphCount));
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(static_cast<int>(m_fCurrentPct));
        m_fCurrentPct = std::min(100.0f, m_fCurrentPct + m_fPctPerSection);
    }
    if (m_pbReadingCancelled) *m_pbReadingCancelled = m_bCancelPressed;
    // The stage ends in the same tick as the last graph, or in the first tick after a cancel.
    // ExportSpecificGraphEnd() is called in both cases to match the Begin call in onJobEnd().
    if (m_iCurrentBMOGraph >= m_iExportGraphCount || m_bCancelPressed) {
        m_timer->stop();
        m_bExportBMOTimed = false;
        m_pOutput->ExportSpecificGraphEnd(m_pDlgExport);
        m_progressBar->setValue(100);
        m_lblProcessText->setText(QStringLiteral("Complete."));
        complete();
    }
} catch (BmException& e) {
    m_timer->stop();
    m_bExportBMOTimed = false;
    m_btnCancel->setText(QStringLiteral("Close"));
    e.AddCallpath("ExportBMOTimed()", kClass);
    if (m_pbDataErrorEncountered) *m_pbDataErrorEncountered = true;
    DisplayBasisException(e);
    complete();
}

void frmReadData::complete()
{
    if (m_bCompleted) return;
    // Set before the signal and done(), so that a nested call returns at once and closeEvent() no
    // longer refuses to close.
    m_bCompleted = true;
    // Every end of a silent job completes it; the caller reads the two flags.
    if (m_bSilentExecution) m_bSilentExecutionCompleted = true;
    const int result = m_bJobEndedWithoutError && !m_bCancelPressed ? QDialog::Accepted : QDialog::Rejected;
    // A silent window was never shown, so its result is only stored; otherwise done() stores it
    // and ends the modal loop.
    if (m_bSilentExecution) setResult(result);
    emit jobCompleted();
    if (!m_bSilentExecution) done(result);
}

int frmReadData::exec()
{
    // A job that has ended already has its result; a window shown now would wait for nothing.
    if (m_bCompleted) return result();
    if (!m_bSilentExecution) return QDialog::exec();
    // A silent job has no modal dialog loop, so this local one keeps timer and job-end events
    // running until jobCompleted. The connection is made before the start so that the signal
    // cannot be missed.
    QEventLoop loop;
    connect(this, &frmReadData::jobCompleted, &loop, &QEventLoop::quit);
    if (!m_pWorker && !m_bDelayProcessing) ProcessFile();
    loop.exec();
    return result();
}

// The prompter may decline to run the dialog; bShown records whether it did. The answer is taken
// from result(), so shown and silent runs report the same way.
int frmReadData::ShowDialog()
{
    if (bmRunShell::Current().IsBatch()) SetSilentExecution();
    bool bShown = false;
    if (!m_bSilentExecution) {
        PromptRequest request;
        request.kind = PromptKind::Dialog;
        request.dialog = QStringLiteral("frmReadData");
        request.title = windowTitle();
        request.text = m_lblProcessText->text();
        request.buttons = PromptCancel;
        Prompter::Current().RunDialog(request, [this, &bShown] {
            bShown = true;
            return exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
        });
    }
    // Not shown: the job still runs to its end, silently.
    if (!bShown) {
        SetSilentExecution();
        exec();
    }
    return result();
}

void frmReadData::setVisible(bool bVisible)
{
    // Only showing is suppressed. As no show event then arrives, exec() starts the job itself.
    if (bVisible && m_bSilentExecution) return;
    QDialog::setVisible(bVisible);
}

// What Cancel does depends on the stage: it closes a completed window, stops the graph stage at
// its next tick, or asks the worker to stop. In the last two cases the window stays until that
// work has ended.
void frmReadData::onCancel()
{
    if (m_bCompleted) {
        done(QDialog::Rejected);
        return;
    }
    if (m_bExportBMOTimed) {
        m_bCancelPressed = true;
        return;
    }
    if (m_pTracker) m_pTracker->SetIsCancelled(true);
}
