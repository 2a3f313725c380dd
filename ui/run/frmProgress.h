// frmProgress: the window of one analysis run: verification, the user's decisions, the run on a worker, one bar per
// running cohort.
#pragma once

#include "ui/run/bmRunInterfaces.h"
#include "ui/run/detail/JobThread.h"

#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QGridLayout;
class bmSession;
class frmMain;

// Shown modelessly by the session window, one per started run. The worker never touches a
// widget: the warning, the nag question and the cohort error list go through the prompter
// (which shows them on the user-interface thread while the worker waits), the cohort table
// is built by a queued call. It deletes itself when closed, telling the session window.
class frmProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 1000;
    static constexpr int kNagManyCohorts = 4;
    static constexpr int kWidth = 560;
    static constexpr int kRowHeight = 26;
    // The run's overall range counts this many units for each cohort (run/bmCalculationHandler).
    static constexpr int32_t kOverallUnitsPerCohort = 1000;
    // A cohort bar's range: the cohort tracker's 0 .. 100 in its fine positions (hundredths of
    // a percent), so that a long search moves the bar between whole percents.
    static constexpr int kCohortBarMaximum = 100 * static_cast<int>(BmBackgroundProgressTracker::kFinePerPosition);

    frmProgress(double dFontFactor, bool bSuppressErrorWindows, bmProgressOwner* pSessionWin, frmMain* pMainForm,
                int iFileIndex, QWidget* parent = nullptr);
    ~frmProgress() override;

    void SetVerifyData(bool b) { m_bVerifyDataPriorToExecution = b; }
    void SetSessionFileName(const QString& s) { m_sSessionFileNameFull = s; }
    void SetSessionRunInfo(const QString& label, int iRunNumber);
    void SetProcessText(const QString& text);
    // Copies the session, gives a workbook input a private text file and starts the job.
    // When that fails before the job exists (the workbook's text cannot be copied or made),
    // the window ends as a failed job does: "Job Terminated!", the error in its text and
    // shown, the run reported failed, Cancel turned to Close; a batch's window closes.
    void StartJob(const bmSession& session);

    // Test hooks, handed to the run handler: a stand-in for the engine entry, a fixed clock.
    void SetCohortFitter(std::shared_ptr<bmCohortFitter> p) { m_pFitter = std::move(p); }
    void SetRunClock(bmRunClock clock) { m_clock = std::move(clock); }

    // The cohort table with this many rows (hidden until a cohort runs).
    void PrepareProgressDisplay(int iRows);
    // What the timer shows of a tracker: process text, running cohorts, overall bar.
    void ShowProgress(const bmMultiProgressTracker& tracker);

    bmMultiProgressTracker* GetTracker() const { return m_pTracker.get(); }
    bool JobRunning() const { return m_pWorker != nullptr && !m_bJobEnded; }
    bool JobEnded() const { return m_bJobEnded; }
    bool JobEndedWithoutError() const { return m_bJobEndedWithoutError; }
    QString TempOutputFileName() const { return m_sTempOutputFileName; }
    QString RunInputCopy() const { return m_sRunInputCopy; }
    QLabel* CurrentStepLabel() const { return m_lblCurrentStep; }
    QLabel* ProcessTextLabel() const { return m_lblProgessText; }
    QProgressBar* OverallBar() const { return m_progressBarOverall; }
    QProgressBar* SubBar() const { return m_progressBarSub; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QWidget* CohortTable() const { return m_table; }
    const std::vector<QProgressBar*>& CohortBars() const { return m_bars; }
    const std::vector<QLabel*>& CohortLabels() const { return m_labels; }
    bool JobInitiated() const { return m_bJobInitiated; }
    int TableHeight() const { return m_iProgressBarsHeight; }

signals:
    void jobEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void prepareJob(const bmSession& session);
    void endBeforeStart(BmException& e);
    void computeBendMarks();
    void execute(bmCalculationHandler& handler);
    void prepareDisplay(bmCalculationHandler& handler);
    void onTimer();
    void onJobEnd();
    void openResult();
    void onCancel();
    void placeButton();
    // The overall bar's value: the run's position and the share of the cohorts running, never
    // below what it showed within the same range.
    int32_t overallDone(const bmMultiProgressTracker& tracker, const std::vector<int32_t>& running);

    bool m_bSuppressErrorWindows;
    double m_dFontFactor;
    std::unique_ptr<bmMultiProgressTracker> m_pTracker;
    bm_ui_run_detail::JobFailure m_failure;
    bool m_bVerifyDataPriorToExecution = true;
    int m_iSessionRunNumber = 0;
    bool m_bJobInitiated = false;
    QString m_sTempOutputFileName;
    frmMain* m_pMainForm;
    bmProgressOwner* m_pSessionWin;
    QString m_sSessionFileNameFull;
    QString m_sSessionFileName;
    int m_iFileIndex;
    QString m_sSessionLabel;
    std::unique_ptr<bmSession> m_pSession;
    std::atomic<bool> m_bJobEndedWithoutError{false};
    // The run's entries as it stored them: written on the worker before the job ends,
    // read on the user-interface thread after it has ended.
    std::vector<bmCohortOutcome> m_vOutcomes;
    // Set once the cohort trackers exist: until then the timer does not look at them.
    std::atomic<bool> m_bCohortsReady{false};
    std::vector<QProgressBar*> m_bars;
    std::vector<QLabel*> m_labels;
    int m_iProgressBarsHeight = 0;
    int32_t m_lOverallMinimum = 0;
    int32_t m_lOverallMaximum = -1;
    int32_t m_lOverallShown = 0;
    QString m_sRunInputCopy;
    bool m_bJobEnded = false;
    bool m_bReported = false;

    std::shared_ptr<bmCohortFitter> m_pFitter;
    bmRunClock m_clock;

    QPushButton* m_btnCancel = nullptr;
    QLabel* m_lblCurrentStep = nullptr;
    QLabel* m_lblOverall = nullptr;
    QProgressBar* m_progressBarOverall = nullptr;
    QLabel* m_lblProgessText = nullptr;
    QWidget* m_table = nullptr;
    QGridLayout* m_tableLayout = nullptr;
    QProgressBar* m_progressBarSub = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<bm_ui_run_detail::JobThread> m_pWorker;
};
