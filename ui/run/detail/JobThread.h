// Private helpers of the run windows: the background worker of a window's job and the shared job-end display.
#pragma once

#include "foundation/BmException.h"

#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <string>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class bmJobProgressTrackerBase;

namespace bm_ui_run_detail {

// Runs one job on its own thread; QThread::finished reaches the window on the
// user-interface thread (a queued connection), where the job end is handled.
class JobThread : public QThread {
public:
    explicit JobThread(std::function<void()> job, QObject* parent = nullptr) : QThread(parent), m_job(std::move(job)) {}

protected:
    void run() override { m_job(); }

private:
    std::function<void()> m_job;
};

// What ended a job abnormally: a copy of the BmException (call path extended by the
// worker), or the text of another error.
struct JobFailure {
    std::unique_ptr<BmException> pException;
    std::string sOtherError;
    bool Failed() const { return pException != nullptr || !sOtherError.empty(); }
    QString Message() const;
};

// Runs the job body and keeps what it raised; BmExceptions get the worker's call-path
// entry with the window's class name. Returns false when the body raised.
bool RunGuarded(const std::function<void()>& body, const char* sClass, JobFailure& failure);

// Starts the job body on a new worker. A body that raises leaves the tracker cancelled
// with its exception flag set and what it raised in the failure; onEnd runs on the
// receiver's (user-interface) thread once the worker has finished.
std::unique_ptr<JobThread> StartGuardedJob(QObject* receiver, std::function<void()> body, const char* sClass,
                                           JobFailure& failure, bmJobProgressTrackerBase& tracker,
                                           std::function<void()> onEnd);

// The controls of a small waiting window: the process text, the bar, a right-aligned
// button and the progress timer (not started).
struct WaitingControls {
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* button = nullptr;
    QTimer* timer = nullptr;
};
WaitingControls BuildWaitingControls(QDialog* dialog, const QString& caption, const QString& text, int iTimerMs);

// The common look of a job that ended badly: the text, the bar 0 .. 100 at 100 and
// disabled, the button "Close".
void ShowBadEnd(QLabel* label, QProgressBar* bar, QPushButton* button, const QString& text);

// The bar follows the tracker: its range, and its position when within the range, else
// the bar's minimum.
void FollowTracker(QProgressBar* bar, int32_t lMinimum, int32_t lMaximum, int32_t lPosition);

} // namespace bm_ui_run_detail
