// frmOutput: the output window: opens an output file, shows its cohort tree and the six result tabs of the checked models.
#pragma once

#include "ui/output/Cohort_Display_Filter.h"
#include "ui/output/bmCohortTree.h"
#include "ui/presentation/bmChartModel.h"
#include "ui/presentation/bmOutputDisplayManager.h"
#include "ui/presentation/bmOutputGraphManager.h"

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
    QString GetTitle() const { return windowTitle(); }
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
    void ShowHelp();

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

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
    QPushButton* btnViewClusterGraph = nullptr;
    std::vector<bmGridView*> m_vGrids;
    std::vector<bmLabelAdapter*> m_vLabels;
    std::vector<std::unique_ptr<bmPanelAdapter>> m_vPanelAdapters;
    std::unique_ptr<bmButtonAdapter> m_pClusterButton;
    std::unique_ptr<bmWidgetTextMeasurer> m_pMeasurer;
    std::vector<QTreeWidgetItem*> m_vItems;  // one per record
};
