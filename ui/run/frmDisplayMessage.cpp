// The output save window: the rewrite on the worker, its progress and its end.
#include "ui/run/frmDisplayMessage.h"

#include "app/bmErrorDisplay.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace bm_ui_run_detail;

namespace {
// Rewrites an output file on a worker thread while a modal window shows the progress. Showing the
// window starts the job, provided SetSaveInfo was called before; the worker and the window share
// the tracker, which carries progress one way and the cancel request the other. When the job ends,
// the window joins the worker, then either accepts by itself or shows a bad end. The button's text
// doubles as state: "Close" means that the job is over, any other text that a press cancels.
const char* const kClass = "frmDisplayMessage";
}

frmDisplayMessage::frmDisplayMessage(const char* sCaption, const char* sProcessText, QWidget* parent) : QDialog(parent)
{
    const WaitingControls w =
        BuildWaitingControls(this, sCaption ? QString::fromUtf8(sCaption) : QStringLiteral("Opening File"),
                             sProcessText ? QString::fromUtf8(sProcessText) : QString(), kTimerMs);
    m_lblProcessText = w.label;
    m_progressBar = w.bar;
    m_btnCancel = w.button;
    m_timer = w.timer;
    connect(m_btnCancel, &QPushButton::clicked, this, &frmDisplayMessage::onCancel);
    connect(m_timer, &QTimer::timeout, this, &frmDisplayMessage::onTimer);
}

// The job runs on members of this object, so the worker is joined before they are destroyed. The
// cancel flag goes first, so that the wait can be short.
frmDisplayMessage::~frmDisplayMessage()
{
    if (m_pWorker) {
        if (m_pTracker) m_pTracker->SetIsCancelled(true);
        m_pWorker->wait();
    }
}

// The pointers are kept as they are and have to stay valid until the job has ended; pbCancelSave
// may be null.
void frmDisplayMessage::SetSaveInfo(bmOutputWindowJobs* pOutputForm, bmCalcHandler* pHandler, bool* pbCancelSave,
                                    const QString& sNewOutFileName, const QString& sOldFileName,
                                    const QString& sTempFileName, bool bNewFile)
{
    m_pOutputForm = pOutputForm;
    m_pHandler = pHandler;
    m_pbCancelSave = pbCancelSave;
    m_sNewOutFileName = sNewOutFileName;
    m_sOldFileName = sOldFileName;
    m_sTempFileName = sTempFileName;
    m_bNewFile = bNewFile;
    // Arms showEvent: the flag starts as true, so a window shown without this call starts no job.
    m_bReadFile = false;
}

void frmDisplayMessage::showEvent(QShowEvent* event)
{
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(event);
    // A second show finds the worker already set and does not start the save again.
    if (!m_bReadFile && !m_pWorker) saveFile();
}

void frmDisplayMessage::saveFile()
try {
    // Made before the worker starts, because the job uses the tracker without testing it for null.
    m_pTracker = std::make_unique<bmProgressTracker>();
    m_timer->start();
    m_pWorker = StartGuardedJob(
        this, [this] { saveFileInfo(); }, kClass, m_failure, *m_pTracker, [this] { onJobEnd(); });
} catch (BmException& e) {
    e.AddCallpath("SaveFile()", kClass);
    throw;
}

void frmDisplayMessage::saveFileInfo()
try {
    if (m_bNewFile) {
        m_pTracker->StepBy(5);
        // The old file's copy stands by while the new file is written.
        QFile::remove(m_sTempFileName);
        // QFile::copy refuses an existing target, hence the removal just before. An empty or
        // missing old file needs no copy.
        if (!m_sOldFileName.isEmpty() && QFile::exists(m_sOldFileName) && !QFile::copy(m_sOldFileName, m_sTempFileName))
            BmException::Generatef("The output file %s cannot be copied to %s.", kClass,
                                   m_sOldFileName.toUtf8().constData(), m_sTempFileName.toUtf8().constData());
        try {
            m_pOutputForm->ReWrite(m_pTracker.get(), m_sNewOutFileName.toUtf8().constData());
        } catch (...) {
            QFile::remove(m_sTempFileName);
            throw;
        }
        QFile::remove(m_sTempFileName);
    } else {
        // Without a new file no name is passed and no stand-by copy is made.
        m_pOutputForm->ReWrite(m_pTracker.get(), nullptr);
    }
    // A normal return is not enough for success: a cancel set during the rewrite makes the flag
    // false.
    m_bJobEndedWithoutError = !m_pTracker->GetIsCancelled();
} catch (BmException& e) {
    e.AddCallpath("SaveFileInfo()", kClass);
    throw;
}

// An exception must not escape into Qt's event loop, so it is shown here and not thrown on.
void frmDisplayMessage::onTimer()
try {
    if (!m_pTracker) return;
    FollowTracker(m_progressBar, m_pTracker->GetMinimum(), m_pTracker->GetMaximum(), m_pTracker->GetPosition());
    update();
} catch (BmException& e) {
    e.AddCallpath("timer1_Tick()", kClass);
    DisplayBasisException(e);
}

void frmDisplayMessage::onJobEnd()
{
    m_bJobEnded = true;
    // Joined first, so that the worker can no longer change the failure record and flags read
    // below.
    m_pWorker->wait();
    try {
        if (m_pbCancelSave) *m_pbCancelSave = m_pTracker->GetIsCancelled();
        // A failure is tested before the cancel flag, so a job that failed after a cancel is still
        // reported as failed.
        if (m_failure.Failed()) {
            m_pTracker->SetProcessText("Abnormal Termination!");
            ShowBadEnd(m_lblProcessText, m_progressBar, m_btnCancel, QStringLiteral("Abnormal Termination!"));
            m_bJobEndedWithoutError = false;
            if (m_failure.pException)
                DisplayBasisException(*m_failure.pException, BmString());
            else
                Prompter::Current().Message(windowTitle(), m_failure.Message(), PromptIcon::Error);
        } else if (m_pTracker->GetIsCancelled()) {
            const char* text =
                m_pTracker->GetExceptionThrown() ? "Abnormal Termination!" : "BMO Save Cancelled by User!";
            m_pTracker->SetProcessText(text);
            ShowBadEnd(m_lblProcessText, m_progressBar, m_btnCancel, QString::fromUtf8(text));
            m_bJobEndedWithoutError = false;
            // The output window stays open: closing it would delete a run's output whose
            // first save was just cancelled.
        }
        m_timer->stop();
        // A successful save closes the window with Accepted, without a button press.
        if (m_bJobEndedWithoutError) done(QDialog::Accepted);
    } catch (BmException&) {
        m_timer->stop();
    } catch (...) {
        m_timer->stop();
        m_btnCancel->setText(QStringLiteral("Close"));
    }
}

void frmDisplayMessage::onCancel()
{
    if (m_btnCancel->text() == QStringLiteral("Close")) {
        // Calls the base class's done and not reject(): the override of reject() leads back here
        // and would recurse without end.
        QDialog::done(QDialog::Rejected);
        return;
    }
    if (m_pTracker) m_pTracker->SetIsCancelled(true);
}

void frmDisplayMessage::reject()
{
    // Escape and the title bar's close come here: refused while the job runs, where they cancel it.
    onCancel();
}

// Once the button reads "Close", QDialog::closeEvent calls reject(), which ends the dialog through
// onCancel.
void frmDisplayMessage::closeEvent(QCloseEvent* event)
try {
    if (m_btnCancel->text() != QStringLiteral("Close") && !m_bJobEndedWithoutError) {
        event->ignore();
        if (m_pTracker) m_pTracker->SetIsCancelled(true);
        m_timer->stop();
        return;
    }
    m_timer->stop();
    QDialog::closeEvent(event);
} catch (BmException& e) {
    e.AddCallpath("frmDisplayMessage_FormClosing()", kClass);
    throw;
}
