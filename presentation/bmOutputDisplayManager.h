// bmOutputDisplayManager: the text of the output tabs' grids, labels and panels, written to registered controls or to a text cache.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "presentation/bmGraphTextServices.h"
#include "presentation/bmPresentationSlots.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class bmCalcHandler;
class bmCalcData;
class bmTable;
struct LastYValue;

// One model shown in the multi-view mode.
struct MultiView_Cohort_Storage {
    MultiView_Cohort_Storage(int iCohortIndex, int iBendmarkIndex, const char* sCohortName, const char* sFullCohortName,
                             const char* sItemName, const char* sNameWithoutBendmark, int iTrueCohortIndex,
                             int iSubCohortOffset)
        : giCohortIndex(iCohortIndex), giBendmarkIndex(iBendmarkIndex), gsCohortName(sCohortName),
          gsFullCohortName(sFullCohortName), gsItemName(sItemName), gsNameWithoutBendmark(sNameWithoutBendmark),
          giTrueCohortIndex(iTrueCohortIndex), giSubCohortOffset(iSubCohortOffset)
    {
    }
    int giCohortIndex;
    int giBendmarkIndex;
    BmString gsCohortName;
    BmString gsFullCohortName;
    BmString gsItemName;
    BmString gsNameWithoutBendmark;
    int giTrueCohortIndex;
    int giSubCohortOffset;
};

namespace bmPresentationDetail {
class TextCache;
struct DataPass;
struct TabCall;
struct ShownModel;
}  // namespace bmPresentationDetail

class bmOutputDisplayManager {
public:
    enum GridControlsInvolved : int {
        dgvDataGrid = 0, dgvPermTestGrid, dgvBICGrid, dgvComparisonTestGrid, dgvMEModelStatGrid,
        dgvMEEstimatedBendmarksGrid, dgvMEJumpGrid, dgvMECompRatioGrid, dgvMECoeffsStdParamsGrid,
        dgvMECoeffsGenParamsGrid, dgvMECorrGrid, dgvMECovarGrid, dgvTrdEstimatedBendmarksGrid, dgvTrdAPCGrid,
        dgvTrdAAPCGrid, dgvTrdAAPCCompGrid, dgvModelSelectedGrid, dgvSelectionResultsGrid,
        dgvVarianceCovarianceMatrix, dgvMADWDGrid, dgvInitialCompressionGrid, dgvClusters1, dgvClusters2,
        dgvClusterMADWD1, dgbBestClusters, dgvClusterMADWD2, dgvClusterSummary, enNumGridControls
    };
    enum LabelControlsInvolved : int {
        lblDataTabBadCohortFootnote = 0, lblDataTabFootnote, lblGroup1Label, lblGroup2Label, lblGroup3Label,
        lblMEModelStatGridTitle, lblMEEstimatedBendmarksTitle, lblMEJumpGridTitle, lblMECompRatioTitle,
        lblMECoeffsTitle, lblMECoeffsStdParamsTitle, lblMECoeffsGenParamsTitle, lblMECorrTitle, lblMECovarTitle,
        lblModelEstimatesNote, lblTrdAPCFootnote, lblTrdEstimatedBendmarksTitle, lblTrdAPCTitle, lblTrdAAPCTitle,
        lblTrdAAPCFootnote, lblTrdAAPCCompFootnote, lblAAPCFootnoteHelp, lblTrdAAPCCompTitle, lblTrendsTabNote,
        lblBestFitFootnote1, lblBestFitFootnote2, lblPermTestTitle, lblBICTitle, lblPermTabFinalSelectedModel,
        lblPermutationTabNote, lblBestFitHelp, lblNoPerms, lblComparisonTestGrid, lblComparisonTestGridFootnote,
        lblComparisonTabNote, lblMeasurementLabel, lblMEJumpModelFootnote1, lblMECompRatioFootnote1,
        lblMECompRatioFootnote2, lblMECompRatioFootnote3, lblMECompRatioFootnote4, lblCohortWarningFootnote,
        lblMECoeffsGenFooter1, lblModelSelectionMethodTitle, lblSelectionResultsTitle, lblAPCFootnoteHelp,
        lblVarianceCovarianceMatrix, lblDataGrid, lblMADWDTitle, lblInitialCompressionTitle, lblFSMClusters,
        lblClusterMADWDTitle, lblBestClusters, lblClusterSummary, lblBestClusterFootnote, lblCovidExclusionFootnote,
        enNumLabelControls
    };
    enum PanelControlsInvolved : int {
        pnlBestFitFooter = 0, pnlMEJumpModelFootnotes, pnlMECompRatioFootnotes, pnlCohortWarningFootnote,
        pnlComparisonFooter, pnlMECoeffsGenFooter, pnlSelectionResultsFooter, pnlDataTab, enNumPanelControls
    };
    enum ScrollBar : int { Horizontal = 0, Vertical = 1 };
    enum Sortable : int { NotSortable = 0, Automatic = 1, Programatic = 2 };
    enum ComparisonCohorts : int { COHORT_ONE = 0, COHORT_TWO = 1, COHORT_COMPARE = 2 };

    // Columns of the tables.
    enum DataGridCols : int {
        DGC_XValue = 0, DGC_ObsYValue, DGC_StandardError, DGC_ModelYValue, DGC_BMLocations, DGC_APCValue,
        DGC_ObsYValue2Grp, DGC_StandardError2Grp, DGC_ModelYValue2Grp, DGC_BMLocations2Grp, DGC_APCValue2Grp,
        DGC_ObsYValue3Grp, DGC_StandardError3Grp, DGC_ModelYValue3Grp, DGC_BMLocations3Grp, DGC_APCValue3Grp,
        DGC_Cohort, DGC_Undefined, enNumDataColumns
    };
    enum MEstTabStatCols : int { MSC_Cohort = 0, MSC_NumBMs, MSC_NumObs, MSC_NumParams, MSC_DF, MSC_SSE, MSC_MSE, MSC_AutoCorr };
    enum MEstTabBMCols : int { MBC_Cohort = 0, MBC_Bendmark, MBC_Estimate, MBC_LowerCI, MBC_UpperCI };
    enum MEstTabCoeffCols : int { MCC_Cohort = 0, MCC_Parameter, MCC_Estimate, MCC_SE, MCC_TestStat, MCC_PValue };
    enum MEstTabJumpCols : int { MJC_Cohort = 0, MJC_Location, MJC_Value, MJC_SE, MJC_LowerCI, MJC_UpperCI, MJC_TestStat, MJC_PValue };
    enum CovarCorrGridCols : int { CCC_Cohort = 0, CCC_Parameter = 1 };
    enum TrdAPCCols : int {
        APCCol_Cohort = 0, APCCol_Segment, APCCol_LowerEnd, APCCol_UpperEnd, APCCol_APC, APCCol_CILow, APCCol_CIHigh,
        APCCol_TestStat, APCCol_PValue
    };
    enum TrendAAPCCOMP : int {
        AAPCCCol_Cohort = 0, AAPCCCol_Range, AAPCCCol_LowerEnd, AAPCCCol_UpperEnd, AAPCCCol_Diff, AAPCCCol_LowerCI,
        AAPCCCol_UpperCI, AAPCCCol_TestStat, AAPCCCol_PVal
    };
    enum BFGridPermTestCols : int {
        PTC_Cohort = 0, PTC_TestNum, PTC_NullHyp, PTC_AltHyp, PTC_NumerDF, PTC_DenomDF, PTC_NumPerms, PTC_PVal, PTC_SigLev
    };
    enum BFGridBICTestCols : int {
        BTC_COHORT = 0, BTC_ModelNum, BTC_NumBMs, BTC_NumObs, BTC_NumParams, BTC_DF, BTC_SSE, BTC_BIC, BTC_BIC3,
        BTC_WEIGHT, BTC_WBIC
    };
    enum SelectionResultsCols : int {
        SRC_Cohort = 0, SRC_BICModel, SRC_BIC3Model, SRC_DeltaBIC, SRC_DeltaBIC3, SRC_Threshold, SRC_Difference,
        SRC_ChosenMethod, SRC_FinalModel
    };
    enum MADWDResultsCols : int {
        MADWDResultsCol_Cohort = 0, MADWDResultsCol_Model, MADWDResultsCol_Bendmarks, MADWDResultsCol_Segment2,
        MADWDResultsCol_Segment1, MADWDResultsCol_APCDifference, MADWDResultsCol_Psi, MADWDResultsCol_Result
    };
    enum BFGridComparisonTestCols : int { CTC_NumBMs = 0, CTC_NumerDF, CTC_DenomDF, CTC_NumPerms, CTC_PVal, CTC_SigLev };
    enum ClustGridInitialClusterCompressionCols : int { ICC_Label = 0, ICC_Min_Count, ICC_Ave_Count, ICC_Max_Count };
    enum ClusterSummaryCols : int { CLU_Method = 0, CLU_Max_Clusters, CLU_Best_Clusters, CLU_Q_Star };
    enum ClusterMADWD1Cols : int { CLUMD_Clusters = 0 };
    enum ClusterMADWD2Cols : int { CLUMD_Age_Groups = 0, CLUMD_Difference, CLUMD_MADWD, CLUMD_Result };
    enum Clusters1Cols : int { CLU_Cluster = 0, CLU_Age_Groups };
    enum Clusters2Cols : int { CLU_Intercepts = 0, CLU_Lower_Endpoint, CLU_Upper_Endpoint, CLU_APC };

    bmOutputDisplayManager();
    ~bmOutputDisplayManager();
    bmOutputDisplayManager(const bmOutputDisplayManager&) = delete;
    bmOutputDisplayManager& operator=(const bmOutputDisplayManager&) = delete;

    void Init();
    void Free();

    // ---- registration and set-up ----
    void AddGridControl(GridControlsInvolved eSlot, bmGridSlot* pGrid);
    void AddLabelControl(LabelControlsInvolved eSlot, bmLabelSlot* pLabel);
    void AddPanelControl(PanelControlsInvolved eSlot, bmPanelSlot* pPanel);
    void SetClusterGraphButton(bmButtonSlot* pButton) { m_pClusterButton = pButton; }
    void SetTextMeasurer(bmTextMeasurer* pMeasurer) { m_pMeasurer = pMeasurer; }
    void SetErrorReporter(bmErrorReporter* pReporter) { m_pReporter = pReporter; }
    void SetCalcHandler(bmCalcHandler* pHandler);
    // The graph manager whose texts the tables reuse; without one the manager's own serve.
    void SetOutputGraphManager(bmGraphTextServices* pGraphManager);
    const bmGraphTextServices& GetGraphTexts() const { return *m_pGraph; }
    void SetFontFactor(double dFactor) { m_dFontFactor = dFactor < 1.0 ? 1.0 : dFactor; }
    double GetFontFactor() const { return m_dFontFactor; }
    void ClearMultiViewCohorts() { m_vMultiView.clear(); }
    void AddMultiViewCohort(int iCohort, int iBendmarks, const char* sCohortName, const char* sFullCohortName,
                            const char* sItemName, const char* sNameWithoutBendmark, int iTrueCohortIndex,
                            int iSubCohortOffset);
    void ClearGridVisibilityStorage();
    bool GetStoredGridVisibility(GridControlsInvolved eSlot) const { return m_abGridVisible[eSlot]; }
    void SetCustomAgeGroupName(const char* sName) { m_sCustomAgeGroupName = sName; }

    // ---- refresh entry points ----
    // Common arguments: multi-view flag, cohort index, bendmarks of the model shown (-1 the
    // final selected model), comparison cohort index (-1 none), comparison relationship
    // (0 the combined model of a pair), six sub-model bendmark numbers (-1 not shown),
    // cohort name, comparison cohort name.
    void RefreshDataTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                        const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName);
    bool RefreshModelTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                         const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName, int iTabWidth);
    void RefreshTrendsTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                          const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName,
                          int iTabWidth, bool* pAPCMissing, bool* pAAPCMissing, int iComparisonOwnCohort);
    // Returns true when a model of the cohort failed MADWD screening.
    bool RefreshBestFitTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                           const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName,
                           int iTabWidth);
    void RefreshComparisonTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                              const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName,
                              int iTabWidth);
    void RefreshCrossClusterTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                                const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName,
                                int iTabWidth);
    // Returns true when a comparability-ratio interval is missing.
    bool RefreshJumpTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                        const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName, int iTabWidth);

    // ---- read-back (a registered control when there is one, else the cache) ----
    std::string GetGridText(GridControlsInvolved eGrid, int iColumn, int iRow) const;
    std::string GetGridColumnHeaderText(GridControlsInvolved eGrid, int iColumn) const;
    int GetNumGridRows(GridControlsInvolved eGrid) const;
    int GetGridRowCount(GridControlsInvolved eGrid) const { return GetNumGridRows(eGrid); }
    int GetNumGridColumns(GridControlsInvolved eGrid) const;
    bool IsGridColumnVisible(GridControlsInvolved eGrid, int iColumn) const;
    bmColour GetGridRowColour(GridControlsInvolved eGrid, int iRow) const;
    std::string GetLabelText(LabelControlsInvolved eLabel) const;
    bool IsLabelVisible(LabelControlsInvolved eLabel) const;
    bool IsPanelVisible(PanelControlsInvolved ePanel) const;
    int GetRowCapacity() const;
    // The measured width of the AAPC footnote's second line (Trends tab), for the window's layout.
    int GetLastFootnoteLineWidth() const { return m_iLastFootnoteWidth; }
    // The message of the last error a refresh caught (the headless manager's report).
    const std::string& GetLastErrorMessage() const { return m_sLastError; }

    // ---- text rules (public for the report and the tests) ----
    // "%<width>.<precision>f", trimmed, through the decimal separator.
    std::string FormatNumber(double d, int iPrecision, int iWidth = 14) const;
    // The p-value rule: a text that reads 0 or less becomes "< 0.0..1".
    std::string FormatPValue(double d, int iPrecision) const;
    std::string ApplySeparator(std::string s) const;
    // The shortest text that reads back as the same double, through the decimal separator.
    std::string ShortestText(double d) const;
    // A value of the independent variable: its value label when asked and found, else the number.
    std::string FormatXValue(double d, int iPrecision, int iWidth = 14) const;
    int GetPrecision(int eOutputOption) const;
    // Model position of b bendmarks in the result: b minus the session minimum, at least 0;
    // -1 asks for the final selected model.
    int GetModelIndexFromBendmarkIndex(const bmCalcData* pData, int iBendmarks) const;

    // ---- slot primitives ----
    void SetGridCell(GridControlsInvolved eGrid, int iColumn, int iRow, const std::string& sText);
    void SetGridColumnHeader(GridControlsInvolved eGrid, int iColumn, const std::string& sText);
    void SetGridColumnVisible(GridControlsInvolved eGrid, int iColumn, bool bVisible);
    void SetGridColumnCount(GridControlsInvolved eGrid, int n);
    void SetGridRowCount(GridControlsInvolved eGrid, int n);
    void SetGridRowColour(GridControlsInvolved eGrid, int iRow, bmColour colour);
    void SetGridRowHeight(GridControlsInvolved eGrid, int iRow, int iPixels);
    void SetGridRowHeader(GridControlsInvolved eGrid, int iRow, const std::string& sText);
    void SetGridColumnWidth(GridControlsInvolved eGrid, int iColumn, int iPixels);
    void SetGridHeaderHeight(GridControlsInvolved eGrid, int iPixels);
    void SetGridVisible(GridControlsInvolved eGrid, bool bVisible);
    void SetGridPosition(GridControlsInvolved eGrid, int iLeft, int iTop);
    int GetGridHeight(GridControlsInvolved eGrid) const;
    int GetGridWidth(GridControlsInvolved eGrid) const;
    void SetLabelText(LabelControlsInvolved eLabel, const std::string& sText);
    void SetLabelVisible(LabelControlsInvolved eLabel, bool bVisible);
    void SetLabelWidth(LabelControlsInvolved eLabel, int iPixels);
    void SetPanelVisible(PanelControlsInvolved ePanel, bool bVisible);
    // The width of a text in the grid font (three blanks each side), 0 headless.
    int MeasureText(const std::string& sText, bool bBold) const;
    // Header height rule: outside 4..32768 becomes 4.
    static int ClampHeaderHeight(int iPixels) { return iPixels < 4 || iPixels > 32768 ? 4 : iPixels; }
    int Scaled(int iPixels) const { return static_cast<int>(iPixels * m_dFontFactor); }

private:
    using TabCall = bmPresentationDetail::TabCall;
    using ShownModel = bmPresentationDetail::ShownModel;

    // Runs body once per multi-view entry (or once); reports errors.
    template <typename Body>
    void runTab(const char* sName, bool bMultiView, int iCohort, int iBendmarks, int iCompCohort, int iCompRelation,
                const int aiBendmarks[6], const char* sCohortName, const char* sCompCohortName, Body body);
    void loadCall(TabCall& call) const;
    std::vector<ShownModel> rowSet(const TabCall& call) const;
    std::string subModelText(const TabCall& call, int iSub) const;
    bool cohortColumnHidden(const TabCall& call) const;
    void reportError(const BmException& e);
    bool isEmpirical(const TabCall& call, const ShownModel& m) const;
    void clearGrid(GridControlsInvolved eGrid, int nColumns);
    void layoutGrid(GridControlsInvolved eGrid, int iHeaderHeight, int iColumnWidth);
    void setCohortColumnWidth(GridControlsInvolved eGrid);

    // Tab bodies.
    void dataBody(TabCall& call);
    void fillDataPass(const TabCall& call, bmPresentationDetail::DataPass& state, const std::vector<ShownModel>& rows,
                      const std::string& passName, bmColour passColour, bool bWithLast);
    void addLastValueRow(const TabCall& call, const bmPresentationDetail::DataPass& state, const LastYValue& v, int row,
                         double dX);
    void modelBody(TabCall& call, bool* pMissingSE);
    void trendsBody(TabCall& call, bool* pAPCMissing, bool* pAAPCMissing);
    void bestFitBody(TabCall& call, bool* pMADWDFailed);
    void comparisonBody(TabCall& call);
    void crossClusterBody(TabCall& call);
    void jumpBody(TabCall& call, bool* pCRMissing);
    void addModelStatRows(const TabCall& call, const std::vector<ShownModel>& rows);
    void addBendmarkRows(GridControlsInvolved eGrid, const std::vector<ShownModel>& rows, int iPrecision);
    void addCoefficientRows(const TabCall& call, const std::vector<ShownModel>& rows, bool* pMissingSE);
    void addMatrixRows(GridControlsInvolved eGrid, const std::vector<ShownModel>& rows, bool bCorrelation);
    void addVarCovMatrix(const TabCall& call);
    void addAAPCComparisonRows(const TabCall& call, const std::vector<ShownModel>& rows);
    // The MADWD results of the shown models, the last model first; whether there were any.
    bool addMADWDRows(const std::vector<ShownModel>& shown, bool bHideCohort);
    bool cohortListed(GridControlsInvolved eGrid, const std::string& sCohort) const;
    // A new last row of the grid in the model's colour, its cohort in the first column; its index.
    int appendRow(GridControlsInvolved eGrid, const ShownModel& m);
    // Each refresh starts from empty, hidden labels of its tab.
    void hideLabels(std::initializer_list<LabelControlsInvolved> labels);
    // When no row's cohort is usable: its description in the note, the grids hidden; true then.
    bool showUnusableNote(const TabCall& call, const std::vector<ShownModel>& rows, LabelControlsInvolved eNote,
                          std::initializer_list<GridControlsInvolved> grids, bool bShowNote = true);

    std::vector<bmGridSlot*> m_vGrids;
    std::vector<bmLabelSlot*> m_vLabels;
    std::vector<bmPanelSlot*> m_vPanels;
    bmButtonSlot* m_pClusterButton = nullptr;
    bmTextMeasurer* m_pMeasurer = nullptr;
    bmErrorReporter* m_pReporter = nullptr;
    bool m_abGridVisible[enNumGridControls] = {};
    std::unique_ptr<bmPresentationDetail::TextCache> m_pCache;
    bmCalcHandler* gpHandler = nullptr;
    bmGraphTextServices m_OwnGraphTexts;
    bmGraphTextServices* m_pGraph = &m_OwnGraphTexts;
    double m_dFontFactor = 1.0;
    bool m_bJumpRun = false;
    bool m_bComparisonRun = false;
    bool m_bDelayRun = false;
    bool m_bVarCovErrors = false;
    // The version of the program that computed the results (numeric slot 3, which a
    // rewrite keeps), cached with the run flags.
    double m_dComputingVersion = 0.0;
    std::string m_sCustomAgeGroupName;
    std::string m_sEmpiricalMethodText;
    std::vector<MultiView_Cohort_Storage> m_vMultiView;
    bool m_bWidthAdjusted = false;
    std::string m_sLastError;
    int m_iLastFootnoteWidth = 0;
};
