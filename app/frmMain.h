// frmMain: the hidden application object with the open-window list, the recent files and the open dialogs.
#pragma once

#include "app/bmFileWindow.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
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

    void OpenBendmarkFile(const QString& path, const QPoint& point);
    // A start page (kind 0); the first window at start-up has the plain title.
    void OpenStartWindow(const QPoint& point, bool firstWindow);
    void OnOpenFileClick(const QPoint& point);
    bool OnNewSessionClickFromStart(const QPoint& point);
    bool RetrieveSession(const bmSession& session, const QString& outputFile, const QPoint& point);

    void UpdateMRUList(const QString& path);
    void SaveMRUList();
    void SetMRUListAndThreads();
    const QStringList& GetMRUFiles() const { return m_mruFiles; }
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
};
