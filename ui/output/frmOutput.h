// frmOutput: the output window: opens an output file, shows its cohort tree and the six result tabs of the checked models.
#pragma once

#include "ui/output/Cohort_Display_Filter.h"
#include "ui/output/bmCohortTree.h"
#include "presentation/bmChartModel.h"
#include "presentation/bmOutputDisplayManager.h"
#include "presentation/bmOutputGraphManager.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BmProgressInterface;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class bmCalcHandler;
class bmChartView;
class bmGridView;
class bmLabelAdapter;
class bmPanelAdapter;
class bmButtonAdapter;
class bmWidgetTextMeasurer;
class bmRegistry;
class bmSession;
class bmFileWindow;
class bmProgressTracker;
class frmDisplayMessage;
class frmMain;
class bmOptionStrips;
class bmDisplayFilterPanel;
class dlgExport;
class dlgPrintOptions;
class frmReportCohort;

// A content widget: whoever hosts it (the per-file window) constructs it (which opens the
// file and throws the reader's message when it cannot), then calls LoadDefaultsFromFile,
// SetupCohortTree and FormReadyToShow, shows it, and asks OnCloseAttempt before closing.
class frmOutput : public QWidget {
    Q_OBJECT
public:
    enum OutputTab : int { TabGraph = 0, TabData, TabModelEstimates, TabTrends, TabModelSelection, TabAdvanced };
    static constexpr int CHECKBOX_WIDTH = 16;

    // A run's output (bSavedFile false) is its temporary file: deleted with the window.
    // The settings file gives the filter and display defaults (not owned).
    frmOutput(const QString& sOutputFileName, bool bSavedFile, const QString& sSessionFileName, double dFontFactor,
              bmRegistry& registry, int iOpenFileIndex, QWidget* pParent = nullptr);
    ~frmOutput() override;

    // ---- the steps of an open ----
    void LoadDefaultsFromFile();
    void SetupCohortTree(BmProgressInterface* pTracker = nullptr);
    void FormReadyToShow();
    // True when the window may close; asks whether to save an unsaved run output.
    bool OnCloseAttempt();
    // What "Yes" to the close question does (the save commands); true when the save completed.
    void SetSaveHandler(std::function<bool()> fn) { m_fnSave = std::move(fn); }

    // ---- facts of the open output ----
    bmCalcHandler* GetHandler() const { return gpHandler.get(); }
    bmSession* GetSession() const;
    QString GetSessionFileName() const;
    QString GetOrigBMOFilename() const;
    // The window's name: embedded in its per-file window, the name that window's title bar
    // shows (without the "*" of unsaved changes); on its own, its own title.
    QString GetTitle() const;
    bool IsComparison() const { return gbComparison; }
    bool IsClusteringJob() const { return gbClusteringJob; }
    bool IsDelay() const { return gbDelay; }
    bool IsJCR() const { return gbJCR; }
    bool IsCovidExclusion() const { return gbCovidExclusion; }
    bool IsBMOTempFile() const { return gbIsBMOTempFile; }
    const std::vector<bool>& GetExcludedCohorts() const { return gblExcludedCohorts; }
    const Cohort_Display_Filter& GetDisplayFilter() const { return gCohortDisplayFilter; }
    const QString& GetTempOutputFileName() const { return gsTempOutputFileName; }
    bmCohortTree& Tree() { return m_Tree; }
    bmOutputDisplayManager& DisplayManager() { return m_DisplayManager; }
    bmOutputGraphManager& GraphManager() { return m_GraphManager; }
    bmChartModel& Chart() { return m_Chart; }
    QTreeWidget* CohortTree() const { return tvCohorts; }
    OutputTab GetCurrentTab() const { return gCurrentTab; }
    QWidget* TabPanel(int iTab) const;
    QPushButton* TabButton(int iTab) const { return m_vTabButtons[static_cast<size_t>(iTab)]; }
    QString GetOverallFootnote() const;
    bmGridView* Grid(bmOutputDisplayManager::GridControlsInvolved e) const { return m_vGrids[static_cast<size_t>(e)]; }
    bool IsPrintAvailable() const { return m_bPrintAvailable; }
    static int NumOutputWindows() { return mgiNumOutputWindows; }

    // ---- selection and tabs ----
    void OnTabButtonClick(int iTab);
    // The click rule on a record (as a click on its check box) and the refresh after it.
    void NodeMouseClick(int iRecord);
    void TreeSearchNext();
    void TreeSearchPrevious();
    // Selects the record's node (the tree's current node).
    void SelectNode(int iRecord);
    int SelectedRecord() const;
    void UpdateAfterTreeSelectionChange();
    void DisplayCalcData(int iBendmarks, bool bOptionsChanged);
    void OnByGroupsChange();
    void RefreshOutput();
    void RefreshGraph();
    void RefreshData();
    void RefreshModel();
    void RefreshTrends();
    void RefreshBestFit();
    void RefreshComparison();
    void RefreshJump();
    void RefreshCrossCluster();
    // Places each group label of the Data grid over its group of columns.
    void UpdateGridLabelPositions();

    // ---- commands ----
    void CopyGraphToClipboard(bool bWithMessage);
    void OnExportGraphClick(bool bHighResolution);
    // Writes the chart to an image file by the name's ending; false (after the message) for another ending.
    bool SaveGraph(const QString& sFileName, const bmChartModel& chart);
    void OnAddDataPointLabelClick();
    void OnViewClusterGraphClick();
    void OnSelectGridClick(bmGridView* pGrid);
    void OnCopyClick(bmGridView* pGrid, bool bWithHeaders);
    // F1: the help topic of the visible panel (Graph 15 .. advanced 20).
    static int HelpTopicOfTab(int iTab) { return 15 + iTab; }
    // The note of the Model Estimates and Trends tabs when a statistic is missing.
    static constexpr const char* kStatisticNotCalculated = "- The statistic could not be calculated.   ";
    // The Comparison tab's note on its grid's markers: what Kmax ("^") and the significance
    // level ("~") stand for.
    static QString ComparisonMarkersFootnote(const bmSession& s);
    void ShowHelp();
    // The tool tip of the selected node's status icon, as the mouse shows it (after a key).
    void ShowSelectedNodeToolTip();

    // ---- saving (frmOutput_save.cpp) ----
    bool Save();
    bool SaveAs();
    // Writes the whole output again through a temporary file and a rename: into sNewFile,
    // or over the open file when null. The target is untouched when it fails or is cancelled.
    void ReWrite(bmProgressTracker* pTracker, const char* sNewFile);
    // The threads of the readers that work beside each other on the output file (the
    // opening pass, the batch's tables): the settings' "Number of Threads", as a run's.
    int ReaderThreads() const;
    bool SaveAsSilent(const QString& sNewFile, bool bExportAll, bool bCloseWindow, bmFileWindow* pFileWindow);
    void UpdateSilentSettings();
    void UpdateMRUList(const QString& sFile);
    bool HasChanged() const { return gbHasChanged; }
    void SetHasChanged(bool b) { gbHasChanged = b; }
    bool GetSaveDlg() const { return gbSaveDlg; }
    QString GetOutputFileName() const { return gsOutputFileName; }
    // The application object and the per-file window (titles, recent files); neither owned.
    void SetShell(frmMain* pMain, bmFileWindow* pFileWindow) { m_pMain = pMain; m_pFileWindow = pFileWindow; }
    // How the save window runs (exec by default); the batch export of a batch save.
    void SetSaveWindowRunner(std::function<int(frmDisplayMessage&)> fn) { m_fnRunSaveWindow = std::move(fn); }
    void SetExportAllHandler(std::function<bool()> fn) { m_fnExportAll = std::move(fn); }
    // Entries above this count are saved in the save window.
    static constexpr int kDirectSaveLimit = 50;

    // ---- option strips (frmOutput_strips.cpp) ----
    bmOptionStrips* OptionStrips() const { return m_pStrips; }
    void RefreshTabOptionValues();
    // Checks the visible strip and writes it (false, after the messages, when a check fails).
    bool OnOptionsApplyClick();
    void SetOptionValue(double dValue, int iGraphOption);
    void OnYMinimumCommitted();
    void OnSelectGraphColorsClick();

    // ---- Display Options and properties (frmOutput_options.cpp) ----
    // The Display Options dialog; `fnRun` replaces its modal run (tests, screenshots).
    void OnDisplayOptionsClick();
    void SetDisplayOptionsRunner(std::function<int(class dlgDisplayOptions&)> fn) { m_fnRunDisplayOptions = std::move(fn); }
    bool GetDisplayNumericValueMenuCheck() const { return m_bNumericValues; }
    void SetDisplayNumericValueMenuCheck(bool b) { m_bNumericValues = b; }
    void OnPropertiesClick();

    // ---- display filter panel (frmOutput_filter.cpp) ----
    bmDisplayFilterPanel* FilterPanel() const { return m_pFilterPanel; }
    bool IsDisplayFilterVisible() const { return gbIsDisplayFilterVisible; }
    void ToggleDisplayFilterControls();
    void HideDisplayFilterControls();
    void ApplyDisplayFilterControls();
    void UpdateDisplayFilterValues();
    void DisplayFilterUpdateControlDisplay();
    // Puts the edited filter in force; rebuilds the tree only when it differs. True when rebuilt.
    bool DisplayFilterReloadDisplay();
    void UpdateDisplayFilterText();
    // The Graph strip's multiple-model box.
    void OnViewMultipleModelsChanged(bool bOn);
    void OnFilterLoadDefaults();
    void OnFilterSetDefaults();
    void OnSelectByVarsClick();
    const Cohort_Display_Filter& GetEditedDisplayFilter() const { return gTempCohortDisplayFilter; }
    QToolButton* FilterButton() const { return tsbtnFilter; }

    // ---- the output panel's commands (frmOutput_commands.cpp) ----
    void DisplayOptions();
    void AboutClick();
    void ExportClick();
    // False only when the print options dialog was cancelled.
    bool PrintOutput();
    // Printing is offered while one model at a time is shown.
    void UpdateAvailableMenuOptions();
    // Ctrl+Page Down and Ctrl+Page Up: an open filter panel closes first, then the next
    // (previous) model is shown.
    void MoveToModelByKey(bool bNext);
    // The viewed model the options command opens on: a result index and a number of
    // bendmarks (-1 when no model is checked).
    struct ViewedModel {
        int iResult = -1;
        int iBendmarks = -1;
    };
    ViewedModel GetViewedModel() const;
    // The model the options command last opened its dialog on.
    ViewedModel GetLastOptionsModel() const { return m_LastOptionsModel; }
    void OnOutputOptionsClick();
    void OnOutputPropertiesClick();
    // What the export command runs: OnExportClick where the window is made.
    void SetExportHandler(std::function<void()> fn) { m_fnExport = std::move(fn); }
    // The export command (frmOutput_export.cpp): the export dialog, then the table files on
    // the waiting window and the graph images; "All export files have been created." when
    // every file was written.
    void OnExportClick();
    // Replaces the export dialog's modal run (tests, screenshots); returns the dialog's result.
    void SetExportDialogRunner(std::function<int(dlgExport&)> fn) { m_fnRunExportDialog = std::move(fn); }
    // Replaces the print options dialog's modal run (tests, screenshots).
    void SetPrintOptionsRunner(std::function<void(dlgPrintOptions&)> fn) { m_fnRunPrintOptions = std::move(fn); }
    // The report window the last print opened; null once it is gone.
    frmReportCohort* LastReportWindow() const;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void buildControls();
    void registerControls();
    void setup(BmProgressInterface* pTracker);
    void finishWindowSetup();
    void fillTreeWidget();
    void repaintTree();
    void setManagerMultiViewCohortList();
    void setBendmarkIndicesForManager(int aiOut[6]) const;
    int resultIndexOf(const Cohort_Tree_Storage& r) const;
    void tableArgs(int& iCohort, int& iBendmarks, int& iCompCohort, int& iRelation, std::string& sName,
                   std::string& sCompName) const;
    void showTreeContextMenu(const QPoint& pos);
    // A width the user gives a column of one grid of a family goes to the same column of the others.
    void connectColumnFamilies();
    void onColumnResized(bmGridView* pGrid, int iColumn, int iWidth);
    bool m_bApplyingFamilyWidths = false;
    void showGridContextMenu(bmGridView* pGrid, const QPoint& pos);
    void showChartContextMenu(const QPoint& pos);
    void updateOverallFootnote();
    // Saving: the handler given to both managers with the version of the program that computed its results.
    void giveHandlerToManagers();
    double computingVersion() const;
    void afterSave();
    void buildOptionStrips();
    void refreshStripTab(int iStrip);
    void buildFilterPanel();
    void placeFilterPanel();
    bool runSaveWindow(const QString& sNew, const QString& sOld, bool bNewFile);

    std::unique_ptr<bmCalcHandler> gpHandler;
    QString gsOutputFileName;
    QString gsSessionSavedName;
    QString gsTempOutputFileName;
    bool gbIsBMOTempFile = false;
    bool gbSavedFile = false;
    bool gbHasChanged = false;
    bool gbComparison = false;
    bool gbClusteringJob = false;
    bool gbDelay = false;
    bool gbJCR = false;
    bool gbCovidExclusion = false;
    bool gbCurvesParallel = false;
    bool gbWidthAdjustedByUser = false;
    std::vector<bool> gblExcludedCohorts;
    Cohort_Display_Filter gCohortDisplayFilter;
    Cohort_Display_Filter gTempCohortDisplayFilter;
    Cohort_Display_Filter gSpecByVarsTemp_CohortDisplayFilter;
    OutputTab gCurrentTab = TabGraph;
    double gdFontFactor = 1.0;
    int giOpenFileIndex = 0;
    bmRegistry& m_Registry;
    static int mgiNumOutputWindows;
    bool m_bPrintAvailable = true;
    std::function<bool()> m_fnSave;
    bool gbSaveDlg = false;
    frmMain* m_pMain = nullptr;
    bmFileWindow* m_pFileWindow = nullptr;
    std::function<int(frmDisplayMessage&)> m_fnRunSaveWindow;
    std::function<bool()> m_fnExportAll;
    bmOptionStrips* m_pStrips = nullptr;
    bool m_bNumericValues = false;
    bmDisplayFilterPanel* m_pFilterPanel = nullptr;
    QToolButton* tsbtnFilter = nullptr;
    bool gbIsDisplayFilterVisible = false;
    std::function<int(class dlgDisplayOptions&)> m_fnRunDisplayOptions;
    void applyDisplayOptionPages(unsigned iPages);
    std::function<void()> m_fnExport;
    std::function<int(dlgExport&)> m_fnRunExportDialog;
    std::function<void(dlgPrintOptions&)> m_fnRunPrintOptions;
    QPointer<frmReportCohort> m_pLastReport;
    ViewedModel m_LastOptionsModel;

    bmOutputDisplayManager m_DisplayManager;
    bmOutputGraphManager m_GraphManager;
    bmChartModel m_Chart;
    bmCohortTree m_Tree;
    std::vector<std::vector<std::string>> m_vDataPointLabels;

    // Controls.
    QTreeWidget* tvCohorts = nullptr;
    QLabel* tslCohortsShown = nullptr;
    QToolButton* tsbtnPrevious = nullptr;
    QToolButton* tsbtnNext = nullptr;
    std::array<QPushButton*, 6> m_vTabButtons{};
    QStackedWidget* m_pStack = nullptr;
    std::array<QWidget*, 6> m_vPanels{};
    QWidget* pnlPairwiseComparison = nullptr;
    QWidget* pnlJump = nullptr;
    QWidget* pnlCrossCluster = nullptr;
    bmChartView* bmGraph = nullptr;
    QLabel* lblOverallFootnote = nullptr;
    QLabel* lblSessionNote = nullptr;
    QLabel* lblSelectedModelFootnote = nullptr;
    QLabel* lblComparisonMarkersFootnote = nullptr;
    QLabel* lblSelectionResultsHelp = nullptr;  // "here." under the data-dependent selection results
    QLabel* lblComparisonHelp = nullptr;        // "Learn More" under the comparison test
    QLabel* lblAlphaLink = nullptr;             // "~ Alpha" on the Data tab of variance-covariance errors
    QWidget* m_pDataGroupLabels = nullptr;
    QPushButton* btnViewClusterGraph = nullptr;
    std::vector<bmGridView*> m_vGrids;
    std::vector<bmLabelAdapter*> m_vLabels;
    std::vector<std::unique_ptr<bmPanelAdapter>> m_vPanelAdapters;
    std::unique_ptr<bmButtonAdapter> m_pClusterButton;
    std::unique_ptr<bmWidgetTextMeasurer> m_pMeasurer;
    std::unique_ptr<bmErrorReporter> m_pErrorReporter;
    std::vector<QTreeWidgetItem*> m_vItems;  // one per record
};
