// frmDisplayMessage: the modal waiting window in which the output window rewrites its output file on a worker.
#pragma once

#include "ui/run/bmRunInterfaces.h"
#include "ui/run/detail/JobThread.h"

#include "run/bmProgressTracker.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class bmCalcHandler;

// The caller: constructor ("Saving Output", "Saving Output to File.  Please wait..."),
// SetSaveInfo, exec(); it reads the dialog result (OK: saved) and its cancelled flag. A
// successful save ends the window with OK without a button press. A cancelled save leaves
// the output window open and the file as it was.
class frmDisplayMessage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 1000;

    frmDisplayMessage(const char* sCaption, const char* sProcessText, QWidget* parent = nullptr);
    ~frmDisplayMessage() override;

    void SetSaveInfo(bmOutputWindowJobs* pOutputForm, bmCalcHandler* pHandler, bool* pbCancelSave,
                     const QString& sNewOutFileName, const QString& sOldFileName, const QString& sTempFileName,
                     bool bNewFile);
    QString GetSavedOutputFilename() const { return m_sBMOutputFileName; }

    bmProgressTracker* GetTracker() const { return m_pTracker.get(); }
    bool JobEnded() const { return m_bJobEnded; }
    QLabel* ProcessLabel() const { return m_lblProcessText; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QPushButton* CancelButton() const { return m_btnCancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void saveFile();
    void saveFileInfo();
    void onTimer();
    void onJobEnd();
    void onCancel();

    QString m_sSessionFileName;
    QString m_sBMOutputFileName;
    std::atomic<bool> m_bJobEndedWithoutError{false};
    bm_ui_run_detail::JobFailure m_failure;
    bmCalcHandler* m_pHandler = nullptr;
    std::unique_ptr<bmProgressTracker> m_pTracker;
    bmOutputWindowJobs* m_pOutputForm = nullptr;
    bool m_bReadFile = true;
    bool* m_pbCancelSave = nullptr;
    QString m_sOldFileName;
    QString m_sTempFileName;
    QString m_sNewOutFileName;
    bool m_bNewFile = false;
    bool m_bJobEnded = false;

    QLabel* m_lblProcessText = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<bm_ui_run_detail::JobThread> m_pWorker;
};
