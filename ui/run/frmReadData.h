// frmReadData: the modal waiting window that runs one long job (verification, workbook conversion, compression,
// exports) on a worker.
#pragma once

#include "ui/run/bmRunInterfaces.h"
#include "ui/run/detail/JobThread.h"

#include "run/bmProgressTracker.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class bmClusterCompression;
class bmReadData;
class bmSession;

// The caller owns the two flags (cleared here), selects a job (which starts it) or lets
// the verification start when the window is shown, and shows it modally. In a batch the
// window is never shown: every end of the job sets the completion flag, which the caller
// polls, and nothing waits for a button.
class frmReadData : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 1000;
    static constexpr int kGraphTimerMs = 300;

    frmReadData(bmSession* pSession, bool* pbDataErrorEncountered, bool* pbReadingCancelled, const char* sCaption,
                const char* sProcessText, bool bDelayProcessing, QWidget* parent = nullptr);
    ~frmReadData() override;

    // The compression of every cohort of the session's data file into the compressor (the
    // caller's, which must stay alive until the job has ended).
    void SetClusterCompression(bmClusterCompression* pCompressor);
    void SetExcelCreateTextFile(const QString& sTextFileName);
    void SetExportBMO(bmOutputWindowJobs* pOutput, dlgExport* pDialog);
    void SetExportExcelBMO(bmOutputWindowJobs* pOutput, dlgExportExcel* pDialog, bmWriteExcel* pWriter);
    void SetSilentExecution() { m_bSilentExecution = true; }
    bool HasSilentExecutionCompleted() const { return m_bSilentExecutionCompleted; }
    // Creates the tracker, starts the timer and the worker.
    void ProcessFile();
    // Shows the window modally through the prompter and returns once its job has ended:
    // a batch, or a prompter that answers without showing, runs the job silently. The
    // window's result (accepted when the job ended without error).
    int ShowDialog();
    // Called on the worker with the job's tracker just before the compression of the
    // cohorts starts (tests hold the job there); an empty function removes it.
    static void SetCompressionStartedHook(std::function<void(bmProgressTracker*)> hook);

    bmProgressTracker* GetTracker() const { return m_pTracker.get(); }
    bool JobRunning() const { return m_pWorker != nullptr && !m_bJobEnded; }
    bool GraphStageRunning() const { return m_bExportBMOTimed; }
    QLabel* ProcessLabel() const { return m_lblProcessText; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QTimer* Timer() const { return m_timer; }

    // The conversion's position after k of n rows: k / n x 100, 0 .. 100; 100 for 0 rows.
    static int ConversionPercent(int64_t lRowsDone, int64_t lRows);

    // A silent window is never shown; run modally it waits for its job's end (never for a button).
    void setVisible(bool bVisible) override;
    int exec() override;

signals:
    // The job (and any graph stage) has ended; emitted once.
    void jobCompleted();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Job { Verify, Compression, Conversion, Export, ExcelExport };

    void doWork();
    void readInputFile();
    bool verifyInputFile(bmSession& session, const std::function<void(bmReadData&)>& fnVerified);
    void clusterCompressAge();
    void createExcelTextFile();
    void exportBMOThreaded();
    void exportExcelBMOThreaded();
    void onTimer();
    void onJobEnd();
    void graphTick();
    void complete();
    void onCancel();
    void selectAndStart(Job job);

    bmSession* m_pSession;
    bool* m_pbDataErrorEncountered;
    bool* m_pbReadingCancelled;
    std::unique_ptr<bmProgressTracker> m_pTracker;
    std::atomic<bool> m_bJobEndedWithoutError{false};
    bm_ui_run_detail::JobFailure m_failure;
    bool m_bDelayProcessing;
    Job m_job = Job::Verify;
    bmClusterCompression* m_pClusterCompr = nullptr;
    QString m_sTemporaryFilenameForTextFile;
    bool m_bExportBMOTimed = false;
    bmOutputWindowJobs* m_pOutput = nullptr;
    dlgExport* m_pDlgExport = nullptr;
    bool m_bCancelPressed = false;
    int m_iCurrentBMOGraph = 0;
    int m_iExportGraphCount = 0;
    float m_fPctPerSection = 0.0f;
    float m_fCurrentPct = 0.0f;
    dlgExportExcel* m_pDlgExportExcel = nullptr;
    bmWriteExcel* m_pWriteExcel = nullptr;
    bool m_bSilentExecution = false;
    bool m_bSilentExecutionCompleted = false;
    double m_dFontFactor = 1.0;
    bool m_bJobEnded = false;
    bool m_bCompleted = false;

    QLabel* m_lblProcessText = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<bm_ui_run_detail::JobThread> m_pWorker;
};
