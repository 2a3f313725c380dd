// The job worker's guard and the common job-end display of the run windows.
#include "ui/run/detail/JobThread.h"

#include "run/bmJobProgressTrackerBase.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace bm_ui_run_detail {

// Runs a window's job on a worker thread and brings its end back to the window. StartGuardedJob
// wraps the body in RunGuarded, which turns whatever is raised into a JobFailure; the tracker
// flags are set on the worker before it finishes, so the end handler can read both. The remaining
// functions build the waiting window's controls, move the bar and show a bad end.
QString JobFailure::Message() const
{
    if (pException) return QString::fromUtf8(pException->GetErrorMessage());
    return QString::fromStdString(sOtherError);
}

bool RunGuarded(const std::function<void()>& body, const char* sClass, JobFailure& failure)
{
    try {
        body();
        return true;
    } catch (BmException& e) {
        e.AddCallpath("backgroundWorker1_DoWork()", sClass);
        // A copy is kept because the caught exception ends with this handler.
        failure.pException = std::make_unique<BmException>(e);
    } catch (const std::exception& e) {
        // An empty text is replaced because JobFailure::Failed() recognises this kind of error
        // only by a non-empty string.
        failure.sOtherError = e.what()[0] != '\0' ? e.what() : "std::exception";
    } catch (...) {
        failure.sOtherError = "Unknown";
    }
    return false;
}

std::unique_ptr<JobThread> StartGuardedJob(QObject* receiver, std::function<void()> body, const char* sClass,
                                           JobFailure& failure, bmJobProgressTrackerBase& tracker,
                                           std::function<void()> onEnd)
{
    // The worker keeps references to failure and tracker and the bare sClass pointer, so these
    // must outlive it. The caller must also hold the returned thread until it has finished, as Qt
    // does not allow a running QThread to be destroyed.
    auto worker = std::make_unique<JobThread>([body = std::move(body), sClass, &failure, &tracker] {
        if (!RunGuarded(body, sClass, failure)) {
            tracker.SetIsCancelled(true);
            tracker.SetExceptionThrown(true);
        }
    });
    // Connected before the start so that even a very short job cannot finish unnoticed.
    QObject::connect(worker.get(), &QThread::finished, receiver, std::move(onEnd), Qt::QueuedConnection);
    worker->start();
    return worker;
}

WaitingControls BuildWaitingControls(QDialog* dialog, const QString& caption, const QString& text, int iTimerMs)
{
    // The controls belong to the dialog, so these pointers are valid only as long as it lives.
    WaitingControls c;
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    c.label = new QLabel(text, dialog);
    c.label->setObjectName(QStringLiteral("lblProcessText"));
    layout->addWidget(c.label);
    c.bar = new QProgressBar(dialog);
    c.bar->setObjectName(QStringLiteral("progressBar"));
    c.bar->setRange(0, 100);
    c.bar->setValue(0);
    layout->addWidget(c.bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    c.button = new QPushButton(QStringLiteral("&Cancel"), dialog);
    c.button->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(c.button);
    layout->addLayout(buttons);
    dialog->resize(420, 120);
    c.timer = new QTimer(dialog);
    c.timer->setInterval(iTimerMs);
    return c;
}

void ShowBadEnd(QLabel* label, QProgressBar* bar, QPushButton* button, const QString& text)
{
    label->setText(text);
    // The range is reset first: with a tracker range of 0 to 40 still set, the bar would ignore
    // the value 100.
    bar->setRange(0, 100);
    bar->setValue(100);
    bar->setEnabled(false);
    button->setText(QStringLiteral("Close"));
}

void FollowTracker(QProgressBar* bar, int32_t lMinimum, int32_t lMaximum, int32_t lPosition)
{
    // A reversed range leaves the bar as it was. Within 0 to 50, position 70 falls back to 0.
    if (lMaximum < lMinimum) return;
    bar->setRange(lMinimum, lMaximum);
    bar->setValue(lPosition >= lMinimum && lPosition <= lMaximum ? lPosition : lMinimum);
}

} // namespace bm_ui_run_detail
