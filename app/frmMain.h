// frmMain: the hidden application object with the open-window list, the recent files and the open dialogs.
#pragma once

#include "app/bmFileWindow.h"

#include <QDateTime>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

// One entry of the open-window list.
struct openFiles {
    int iOpenFileIndex = -1;
    QString sTitle;
    StartType eWindowType = START_PAGE;
    bmFileWindow* theStartForm = nullptr;
};

// Never shown: it owns the list of per-file windows, their file indexes (handed out from 0
// and never reused) and titles, the recent-file list and the common open dialogs. When the
// last per-file window has gone it saves the recent files and reports that the program may end.
class frmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int LEFT_OFFSET = 34;
    static constexpr int TOP_OFFSET = 34;
    static constexpr int DEFAULT_WIDTH = 947;
    static constexpr int DEFAULT_HEIGHT = 741;
    static constexpr int kMaxMRUFiles = 10;

    static const char* const kProgramFilter;
    static const char* const kDataFileFilter;

    frmMain(const QStringList& arguments, bmFileWindowFactory& factory);
    ~frmMain() override;

    int GetNextFileIndex();
    void AddOpenFile(const openFiles& entry);
    void RemoveOpenFileIndex(int index);
    QString GetOpenFileTitle(int index) const;
    void SetOpenFileTitle(int index, const QString& title);
    void UpdateFileTitle(int index, const QString& title);
    const std::vector<openFiles>& GetOpenFilesVector() const { return m_openFiles; }
    void SaveUnsaveTitle(int index, bool unsaved);
    void SetStartTitleSaveEnabled(int index, bool enabled);
    QPoint GetFormStartPoint(int index) const;
    QPoint GetFormCenterPoint(int index) const;

    // The point moved by (34, 34), kept inside the virtual screen for a window of this
    // object's size.
    QPoint GetNewFileLocation(const QPoint& point) const;
    static QPoint NewFileLocation(const QPoint& point, const QRect& virtualScreen, const QSize& window);

    // The entry title of a window: kind 0 "Bendmark Regression Program" (the first window)
    // or with " - " + index; kinds 1 and 2 by path; a retrieved session by index.
    static QString EntryTitle(StartType kind, int index, const QString& path, bool firstWindow = false);

    // A sample session's entry is titled by its path alone.
    void OpenBendmarkFile(const QString& path, const QPoint& point, bool sample = false);
    // A start page (kind 0); the first window at start-up has the plain title.
    void OpenStartWindow(const QPoint& point, bool firstWindow);
    // The first window of a start: in the list (index 0) before the start-up notices, so
    // that a file handed over meanwhile opens beside it; shown after them.
    void CreateFirstWindow(const QPoint& point);
    void ShowFirstWindow();
    void OnOpenFileClick(const QPoint& point);
    // The one "open the chosen files" loop: file i opens at `at` + (34 i, 34 i); the folder
    // of the chosen files is remembered for the next file dialog. The number that opened.
    int OpenChosenFiles(const QStringList& files, const QPoint& at);
    // The preferences dialog; its thread count is taken on OK.
    void OnPreferencesClick();
    bool OnNewSessionClickFromStart(const QPoint& point);
    bool RetrieveSession(const bmSession& session, const QString& outputFile, const QPoint& point);

    void UpdateMRUList(const QString& path);
    void SaveMRUList();
    void SetMRUListAndThreads();
    const QStringList& GetMRUFiles() const { return m_mruFiles; }
    void SetMRUFiles(const QStringList& files);
    // Two paths name the same file when their canonical paths are equal or, when either
    // does not exist, their cleaned absolute paths are.
    static bool SameFile(const QString& a, const QString& b);

    QString GetLastOpenDirectory() const { return m_lastOpenDirectory; }
    int GetNumThreads() const { return m_numberOfThreads; }
    void SetNumThreads(int count) { m_numberOfThreads = count; }
    bool GetFileOpened() const { return m_opened; }
    void SetFileOpened(bool opened) { m_opened = opened; }
    bool GetUpdateAvailable() const { return m_updateAvailable; }
    void SetUpdate(bool available, const QString& version, const QString& minVersion);

    // The batch queue: fills it from a list file (or the one session file) and raises the
    // batch flag; a missing file leaves no batch and makes the exit status 1.
    void LoadAndExecuteMultipleSessions(const QString& path, bool exportBMO, bool singleFile, bool debugLog);
    // One step of the batch. The first call acts, and so does the call after a step that
    // moved an entry on or after a run has ended: an entry goes on as soon as it can. An
    // entry that waits for its run looks again on every eleventh call. An entry refused
    // before it opened a window (missing, of a kind the batch cannot run) ends in the call
    // that refuses it, and the next entry takes its first step in that call too.
    void MultipleSessionsUpdate();
    // The progress window of a batch entry's run reports how the run ended; the next call
    // of MultipleSessionsUpdate acts.
    void MultipleSessionsRunEnded(bool succeeded);
    // A batch entry the batch can execute: one that opens as a session (not an output file).
    static bool IsBatchRunnableEntry(const QString& entry);
    // Starts the timer that drives the batch (1 ms) while the batch flag is set.
    void StartMultipleSessionsTimer();
    const QStringList& GetMultiExecSessionsToOpen() const { return m_batchEntries; }
    const std::vector<int>& GetMultiExecSessionStatus() const { return m_batchStatus; }
    // 0 when every entry succeeded, 1 when one failed or the batch file was missing.
    int GetExitStatus() const { return m_batchFailed ? 1 : 0; }
    void SetBatchFileMissing() { m_batchFailed = true; }
    // Closes the per-file windows, always the first of the list, until none is left.
    void CloseAllWindows();
    // Brings the first window to the front (a second start asked for it).
    void BringToFront();
    QString GetUpdateVersion() const { return m_updateVersion; }
    QString GetMinUpdateVersion() const { return m_minUpdateVersion; }
    double GetFontFactor() const;
    const QStringList& GetArguments() const { return m_arguments; }

signals:
    // The last per-file window has gone: the program may end.
    void allWindowsClosed();

private:
    openFiles* find(int index);
    const openFiles* find(int index) const;
    void refreshRecents();

    QStringList m_arguments;
    bmFileWindowFactory& m_factory;
    std::vector<openFiles> m_openFiles;
    int m_nextFileIndex = 0;
    QStringList m_mruFiles;
    QString m_lastOpenDirectory;
    int m_numberOfThreads = 9999;
    bool m_updateAvailable = false;
    QString m_updateVersion;
    QString m_minUpdateVersion;
    bool m_opened = false;
    // The first window waits for the start-up notices before it is shown.
    bool m_firstWindowHeld = false;

    int multipleSessionsStep(int status, const QString& entry);
    // The windows the current batch entry opened: all of them, or those of one kind.
    std::vector<openFiles> entryWindows() const;
    std::vector<openFiles> entryWindows(StartType kind) const;
    void failEntry(const QString& entry, const QString& why);
    void failCurrent();

    QStringList m_batchEntries;
    std::vector<int> m_batchStatus;
    bool m_batchExport = false;
    int m_batchDelayTimer = 0;
    bool m_batchActNow = false;
    bool m_batchUpdateInProgress = false;
    bool m_batchSessionSaved = false;
    bool m_batchRunFailed = false;
    bool m_batchFailed = false;
    bool m_batchEntryFailed = false;
    int m_batchRunsStarted = 0;
    int m_batchRunsEnded = 0;
    QDateTime m_batchEntryStart;
    std::set<int> m_batchWindowsBefore;
    QTimer m_batchTimer;
};
