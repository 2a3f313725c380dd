// frmStart: the per-file top-level window with its title bar, menu tabs, menu panels, File panel and options page.
#pragma once

#include "app/bmFileContent.h"
#include "app/bmFileWindow.h"

#include <QDateTime>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class frmMain;

enum Menu_Tabs : int { TAB_FILE = 0, TAB_MAIN = 1, TAB_VIEW = 2, TAB_HELP = 3, TAB_SAMPLE = 4 };

// One row of the File panel's recent lists.
struct bmRecentRow {
    QString name;     // file name with extension, or the folder's last name
    QString location; // folder of the file, or the folder's full path
    QDateTime modified;
    QString iconKind; // "session", "output", "dictionary", "workbook", "comma", "folder", "page"
    QString path;     // the file or folder itself
};

class frmStart : public QWidget, public bmFileWindow {
    Q_OBJECT
public:
    static constexpr int kEdge = 6;

    frmStart(StartType kind, const QString& path, frmMain& main, int fileIndex, const QString& sessionFile,
             const QPoint& point);
    // A session taken out of an output file (kind 4).
    frmStart(frmMain& main, int fileIndex, const bmSession& session, const QString& outputFile, const QPoint& point);
    ~frmStart() override;

    // False when the content could not be set up; the window has then disposed of itself.
    bool IsSetUp() const { return m_setUp; }

    // bmFileWindow
    void ShowUpdateLink() override;
    void ShowWindow() override;
    void RefreshFileMenuRecents() override;
    void UpdateTitleSave(bool unsaved) override;
    void SetTitleSaveEnabled(bool enabled) override;
    // The title; a caption that names "Bendmark - " twice shows it once.
    void SetCaption(const QString& caption) override;
    QRect Geometry() const override { return frameGeometry(); }
    bool ExecuteSilent() override;
    bool SaveSessionSilent(const QString& path) override;
    bool SaveOutputSilent(const QString& path, bool exportAll) override;
    void CloseWindow() override { CloseStartForm(); }
    void BringToFront() override;

    StartType GetStartType() const { return m_kind; }
    void SetStartType(StartType kind) { m_kind = kind; }
    int GetOpenFileIndex() const { return m_fileIndex; }
    frmMain& GetMainForm() const { return m_main; }
    bmSessionContent* GetFrmSession() const { return m_session.get(); }
    bmOutputContent* GetFrmOutput() const { return m_output.get(); }
    QLabel* GetMainLabel() const { return m_title; }
    bool GetNeedsToSave() const { return m_needsToSave; }
    void SetNeedsToSave(bool value) { m_needsToSave = value; }
    double GetFontFactor() const;

    void SetTitle(const QString& title);
    QString GetTitle() const;
    void SetTitleBarSaveEnabled(bool enabled) { SetTitleSaveEnabled(enabled); }
    void SetTabStartText(const QString& text);
    void SetFileMenuVisibility(bool visible);
    bool OpenSessionFromStart(const QString& path);
    void CloseStartForm();

    // Tabs and the File panel.
    void SetMenuTabs(Menu_Tabs tab);
    Menu_Tabs GetMenuTab() const { return m_tab; }
    void OnOptionsClick();
    bool OnFileOptionsSaveClick();
    void TurnOnAllNagWarnings();
    // The point a window opened from this one takes: moved back by (34, 34) on a start
    // page, so that the new window takes this one's place.
    QPoint OpenPoint() const;
    // Opens a file from this window; a start page closes itself after a successful open.
    bool OpenFromHere(const QString& path, const QPoint& point);
    void OnFileNewClick();
    void OnFileOpenDialog();
    void OnSaveClick();
    void OnSaveAsClick();
    void OnPrintClick();
    void OnHelpClick();
    void ToggleMaximize();
    bool IsHomeMaximized() const { return m_maximized; }

    // The rows of the recent lists: files (up to ten) and their distinct folders in
    // first-seen order.
    static std::vector<bmRecentRow> RecentFileRows(const QStringList& files);
    static std::vector<bmRecentRow> RecentFolderRows(const QStringList& files);
    static QString IconKindOf(const QString& path);
    // The title after a save: the kind's words and the entry title, the words only once.
    static QString TitleWith(const QString& prefix, const QString& entryTitle);

    // The resize edge under a point in client coordinates (none below an edge width or
    // when the client is lower than the edge); left and right swap in a right-to-left layout.
    static Qt::Edges EdgeHitTest(const QPoint& point, const QSize& client, int edge, bool rightToLeft);

    // The size a window opens at and its minimum size. The window is as wide as its content
    // plus its own frame (a content width of 0 keeps the default width) and has the default
    // height, never less than the minimum; neither size is larger than the available screen
    // area, where the content's scroll areas take over.
    struct OpeningSizes {
        QSize size;
        QSize minimum;
    };
    static OpeningSizes OpeningSize(int contentWidth, int frameWidth, const QSize& defaultSize,
                                    const QSize& minimum, const QSize& available);

    // Test access to the parts a person clicks.
    QPushButton* TabButton(Menu_Tabs tab) const { return m_tabs[tab]; }
    QWidget* FilePanel() const { return m_filePanel; }
    QWidget* OptionsPage() const { return m_optionsPage; }
    QTreeWidget* RecentFiles() const { return m_recentFiles; }
    QTreeWidget* RecentFolders() const { return m_recentFolders; }
    QWidget* MenuPanel(Menu_Tabs tab) const;
    QPushButton* FileButton(const QString& name) const;
    QCheckBox* SplashCheck() const { return m_splashCheck; }
    QLineEdit* DirectoryEdit() const { return m_directory; }
    QComboBox* ThreadList() const { return m_threads; }
    QCheckBox* FSMCheck() const { return m_fsmCheck; }
    bool OptionsChanged() const { return m_optionsChanged; }
    // Closes the options page, asking first when it holds unsaved changes.
    bool CloseOptionsPage();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    // Opens the window at its content's width (kinds 1, 3 and 4) within the screen.
    void fitToContent(QWidget* content);
    QRect availableArea() const;
    void buildTitleBar(QVBoxLayout* root);
    void buildTabs(QVBoxLayout* root);
    void buildFilePanel();
    void buildOptionsPage();
    void setupContent(const QString& path, const bmSession* session);
    void setupFileMenu();
    void save(bool saveAs);
    void showRecents();
    void embed(QWidget* content);
    void fail();

    frmMain& m_main;
    StartType m_kind;
    QString m_path;
    QString m_sessionFile;
    int m_fileIndex;
    bool m_setUp = true;
    bool m_needsToSave = false;
    bool m_optionsChanged = false;
    bool m_maximized = false;
    bool m_closing = false;
    QRect m_normalGeometry;
    Menu_Tabs m_tab = TAB_MAIN;
    Menu_Tabs m_tabBeforeFile = TAB_MAIN;
    std::unique_ptr<bmSessionContent> m_session;
    std::unique_ptr<bmOutputContent> m_output;

    QWidget* m_titleBar = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_updateLink = nullptr;
    QPushButton* m_quickSave = nullptr;
    QPushButton* m_maximize = nullptr;
    QPushButton* m_tabs[5] = {};
    QStackedWidget* m_menuArea = nullptr;
    QWidget* m_panels[6] = {};
    QStackedWidget* m_contentArea = nullptr;
    QWidget* m_contentPage = nullptr;
    QWidget* m_filePanel = nullptr;
    QStackedWidget* m_fileRight = nullptr;
    QWidget* m_recentPage = nullptr;
    QWidget* m_optionsPage = nullptr;
    QTreeWidget* m_recentFiles = nullptr;
    QTreeWidget* m_recentFolders = nullptr;
    QCheckBox* m_splashCheck = nullptr;
    QLineEdit* m_directory = nullptr;
    QComboBox* m_threads = nullptr;
    QCheckBox* m_fsmCheck = nullptr;
};

// Builds frmStart windows for the application object.
class bmStartWindowFactory : public bmFileWindowFactory {
public:
    bmFileWindow* Create(frmMain& main, StartType kind, int fileIndex, const QString& path, const QString& sessionFile,
                         const QPoint& location) override;
    bmFileWindow* CreateRetrieved(frmMain& main, int fileIndex, const bmSession& session, const QString& outputFile,
                                  const QPoint& location) override;
};
