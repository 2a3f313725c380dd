// frmSession: the session editor window: its three areas, the mapping between its controls and the session, and the control rules.
#pragma once

#include "foundation/BmString.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QShowEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class bmCohortManager;
class bmSession;
class frmMain;

class frmSession : public QWidget {
    Q_OBJECT
public:
    enum Session_Tabs : int { TAB_INPUT_FILE = 0, TAB_METHOD_AND_PARAMETERS = 1, TAB_ADVANCED_ANALYSIS_TOOLS = 2 };
    enum Run_Type : int { RUN_CALCULATED = 0, RUN_PROVIDED = 1, RUN_DELAY = 2, RUN_DELAY_NON_DELAY = 3 };
    enum HetErrors : int { HET_CONSTANT = 0, HET_STD_ERROR = 1, HET_POISSON = 2, HET_VCM = 3 };
    enum Intervals : int { INTERVAL_ANNUAL = 0, INTERVAL_MONTHLY = 1, INTERVAL_DAILY = 2, INTERVAL_OTHER = 3 };
    enum Interval_Label : int { LABEL_CHANGE = 0, LABEL_AVERAGE = 1 };

    // The hosting window's index in the open-window list and the application form (may
    // be null: the window then marks nothing in a host).
    frmSession(int iOpenFileIndex, frmMain* pMainForm, QWidget* parent = nullptr);
    ~frmSession() override;

    // Edits a copy of a session (one taken from an output window, or one the session
    // model made from a data file): names the columns from the session, draws the
    // preview and loads every control.
    bool SetupSession(const bmSession& session, double dFontFactor, short iNumCores, const QString& sOutputFile);

    // Session -> controls (`bFromNewDataFile`: the session was just made from a data
    // file, so its role selections are not loaded).
    void UpdateControls(bool bFromNewDataFile);
    // Controls -> session; false when the cohort list could not be built (then only the
    // by-variable formats were written).
    bool UpdateSession();

    void SetSessionTabs(Session_Tabs eTab);
    Session_Tabs CurrentTab() const;
    QString GetIntervalName(Interval_Label eLabel) const;
    void SetSessionFootnote();
    void SetHasChanged(bool bChanged);
    void SomethingChanged();
    bool NeedsToBeSaved() const { return m_bNeedsToBeSaved; }
    bool MaxBMSet() const { return m_bMaxBMSet; }
    bool DataFileProblem() const { return m_bDataFileProblem; }
    void ProgressCompleted();
    // Opening files (the file form of SetupSession), Execute, Save, SaveAs, SaveAsSilent,
    // CloseAttempt, PrintSession and SessionPreferencesClick belong here beside
    // ProgressCompleted; they come with the opening, saving, printing and dialog work.

    const bmSession* GetSession() const { return m_pSession.get(); }
    bmSession* GetSession() { return m_pSession.get(); }
    const std::vector<BmString>& GetColumns() const { return m_vsColumns; }
    const std::vector<BmString>& GetIndependentValues() const { return m_vsIndependentValues; }
    const std::vector<BmString>& GetFormatsTrimmed() const { return m_vsFormatsTrimmed; }
    int GetNumCohorts() const;
    QString CohortsSelectedText() const;

    // Control rules, public for the per-file window's menus and for tests.
    void OnRunTypeChange();
    void OnTypeOfVariableChange();
    void OnHetErrorsChange();
    void UpdatePermOptions();
    void SetComparisonControls();
    void SetCohortsSelectedLabel();
    void ReloadPreviewDisplay();
    void DrawPreview();
    void LoadVariableDropDownLists();
    void CheckForByVarFormats();

private:
    void buildControls();
    QWidget* buildInputFileArea();
    QWidget* buildMethodArea();
    QWidget* buildAdvancedArea();
    void connectRules();
    void Init();
    bool ChangeFromInputFileTab();
    void markChanged();

    // Preview and roles.
    int delimiterFromRadios() const;
    void setDelimiterRadios(int iDelimiter);
    QString missingFromRadios() const;
    BmString dataFile() const;
    void loadColumnsFromSession();
    void readIndependentValues();
    void createCohortManager(bool bAgeAdjusted);
    void createCohortLabelVector();
    void loadByVarList();
    bool ageAdjustedCalculation() const;
    void onIndependentVariableChanged();

    // Mapping helpers.
    int DetermineDepVarType() const;
    void SetTypeControls(int iDepVarType);
    void SetDependentVariableType();
    void SetHeterControls();
    void SetupDependentVariable();
    void LoadIndepVarControls();
    void LoadGroupVarControls();
    void UpdateAAPCMethod();
    void SetAAPCMethod();
    void LoadAAPCControls();
    void UpdateAAPCRanges();
    void CheckForTrendLines();
    void storeRoleSelections();
    void loadJumpOptions();
    void fillLastObsList(int iFrom, int iToFromEnd);

    // Rules.
    void OnMethodClick();
    void OnModelSelectionClick();
    void OnAAPCMethodClick();
    void OnJumpModelChecked();
    void OnLastObsOldCodeChanged();
    bool UpdateJumpModelOptions(const QString& sSource);
    void OnAdvancedAnalysisClick(QRadioButton* pChoice);
    void OnCorrelationClick();
    void OnIntervalChange();
    void OnEndRangeChanged(int iWhich);
    void showMessage(const QString& sTitle, const QString& sText);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    // ---- controls (object names are these member names) ----
    // Area switch
    QPushButton* btnTabInputFile = nullptr;
    QPushButton* btnTabMethodAndParameters = nullptr;
    QPushButton* btnTabAdvancedAnalysisTools = nullptr;
    QWidget* pnlInputFile = nullptr;
    QWidget* pnlMethodAndParameters = nullptr;
    QWidget* pnlAdvancedAnalysisTools = nullptr;
    QLineEdit* edtSessionNote = nullptr;
    QLabel* lblSessionFootnote = nullptr;

    // Input File
    QLineEdit* edtInputFile = nullptr;
    QCheckBox* chkHasColumnHeaders = nullptr;
    QComboBox* cmbPreviewLines = nullptr;
    QTableView* dgvPreview = nullptr;
    QStandardItemModel* m_pPreviewModel = nullptr;
    QRadioButton *rdoTab = nullptr, *rdoSpace = nullptr, *rdoComma = nullptr, *rdoSemiColon = nullptr;
    QRadioButton *rdoMCSpace = nullptr, *rdoPeriod = nullptr, *rdoNA = nullptr;
    QRadioButton *rdoSeparatorDecimalPeriod = nullptr, *rdoSeparatorDecimalComma = nullptr;
    QRadioButton *rdoSeparatorThousandsComma = nullptr, *rdoSeparatorThousandsPeriod = nullptr;
    QComboBox* ddlIndependentVariable = nullptr;
    QPushButton* btnDefineIndVar = nullptr;
    QLineEdit* edtShiftDataPoints = nullptr;
    QComboBox* cmbInterval = nullptr;
    QLabel* lblOtherInterval = nullptr;
    QLineEdit* edtOtherInterval = nullptr;
    QLabel* lblOtherIntervalMax = nullptr;
    QCheckBox* chkExcludeDataPoint = nullptr;
    QGroupBox* gbxByVars = nullptr;
    QListWidget* lvwByVars = nullptr;
    QPushButton *btnAddVar = nullptr, *btnDeleteVar = nullptr, *btnDefineByVar = nullptr, *btnSelectCohortsToRun = nullptr;
    QLabel* lblCohortsSelected = nullptr;
    QComboBox* cmbRunType = nullptr;
    QComboBox* cmbDependentVariableType = nullptr;
    QLabel* lblRatesPerN = nullptr;
    QComboBox* ddlRatesPerN = nullptr;
    QComboBox *ddlCountVariable = nullptr, *ddlPopVariable = nullptr, *ddlRatePropVariable = nullptr,
              *ddlAdjustmentVariable = nullptr, *ddlStandardPopVariable = nullptr, *ddlDelayVariable = nullptr;
    QLabel *lblCountVariable = nullptr, *lblPopVariable = nullptr, *lblRatePropVariable = nullptr,
           *lblAdjustmentVariable = nullptr, *lblStandardPopVariable = nullptr, *lblDelayVariable = nullptr;
    QPushButton* btnDefineAdjustmentVar = nullptr;
    QRadioButton *rdoModelLog = nullptr, *rdoModelLinear = nullptr;
    QComboBox* cmbHetErrors = nullptr;
    QLabel *lblStdErrorVariable = nullptr, *lblDelaySE = nullptr;
    QComboBox *ddlStdErrorVariable = nullptr, *ddlDelaySE = nullptr;
    QLabel* lblVarianceCovarianceMatrix = nullptr;
    QLineEdit* edtVarianceCovarianceMatrix = nullptr;
    QPushButton* btnBrowseVCM = nullptr;
    QLabel* lnkVCMHelp = nullptr;
    QGroupBox* gbxErrorsModel = nullptr;
    QRadioButton *rdoUncorrelated = nullptr, *rdoAutoCorrErrorData = nullptr, *rdoAutoCorrErrorParam = nullptr;
    QLineEdit* edtPHI = nullptr;

    // Method And Parameters
    QRadioButton *rdoGridSearch = nullptr, *rdoHudsons = nullptr;
    QLineEdit *edtNMIDPT = nullptr, *edtNBETW = nullptr, *edtNEND = nullptr;
    QCheckBox* chkMADWD = nullptr;
    QLineEdit* edtPSI = nullptr;
    QLabel* lblMADWD2 = nullptr;
    QLineEdit *edtMinBM = nullptr, *edtMaxBM = nullptr;
    QRadioButton *rdoPermutationTest = nullptr, *rdoBICTest = nullptr, *rdoMBICTest = nullptr, *rdoBIC3 = nullptr,
                 *rdoWBIC2 = nullptr, *rdoDDCMethod = nullptr;
    QButtonGroup* grpModelSelection = nullptr;
    QLabel* lblAlpha = nullptr;
    QLineEdit* edtAlpha = nullptr;
    QComboBox* ddlAlpha = nullptr;
    QLabel* lblNPERM = nullptr;
    QLineEdit* edtNPERM = nullptr;
    QGroupBox* gbxEarlyStopping = nullptr;
    QRadioButton *rdoFixed = nullptr, *rdoCurtailed = nullptr, *rdoBValue = nullptr;
    QGroupBox* gbxAAPC = nullptr;
    QRadioButton *rdoAAPCOldMethod = nullptr, *rdoAAPCResamplingEmpirical = nullptr, *rdoAAPCResamplingT = nullptr,
                 *rdoAAPCResamplingZ = nullptr;
    QWidget* pnlEmpQOptions = nullptr;
    QLabel* lblResample = nullptr;
    QLineEdit* edtResample = nullptr;
    QCheckBox* chkEmpQFSMOnly = nullptr;
    QGroupBox* gbxAAPCRanges = nullptr;
    QCheckBox* chkFullRange = nullptr;
    QLineEdit *edtFullRangeLower = nullptr, *edtFullRangeUpper = nullptr;
    QCheckBox *chkEndRanges1 = nullptr, *chkEndRanges2 = nullptr;
    QComboBox *cmbEndRanges1 = nullptr, *cmbEndRanges2 = nullptr;
    QLineEdit *edtEndRanges1Lower = nullptr, *edtEndRanges1Upper = nullptr, *edtEndRanges2Lower = nullptr,
              *edtEndRanges2Upper = nullptr;
    QCheckBox *chkOtherRange1 = nullptr, *chkOtherRange2 = nullptr, *chkOtherRange3 = nullptr;
    QComboBox *cmbOthRange1Lower = nullptr, *cmbOthRange1Upper = nullptr, *cmbOthRange2Lower = nullptr,
              *cmbOthRange2Upper = nullptr, *cmbOthRange3Lower = nullptr, *cmbOthRange3Upper = nullptr;

    // Advanced Analysis Tools
    QRadioButton *rdoStandardRun = nullptr, *rdoComparison = nullptr, *rdoJumpCRModel = nullptr,
                 *rdoClusteringRun = nullptr;
    QLabel* lblJumpRequires = nullptr;
    QGroupBox* gbxPairwise = nullptr;
    QRadioButton *rdoParallel = nullptr, *rdoCoincident = nullptr;
    QLineEdit *edtPairwiseCompOverallSig = nullptr, *edtPairwiseCompMaxPerm = nullptr;
    QLabel* lblPairwiseAutoCorr = nullptr;
    QGroupBox* gbxJump = nullptr;
    QCheckBox *chkJump = nullptr, *chkComparability = nullptr, *chkIncludeStdAnalysis = nullptr;
    QLabel *lblLastObsOldCode = nullptr, *lblFirstObsNewCode = nullptr, *lblCompRatio = nullptr, *lblVarianceCR = nullptr;
    QComboBox* cmbLastObsOldCode = nullptr;
    QLineEdit *edtFirstObsNewCode = nullptr, *edtJumpLocation = nullptr, *edtCompRatio = nullptr, *edtVarianceCR = nullptr;
    QGroupBox* gbxClustering = nullptr;
    QLineEdit* edtNumClusters = nullptr;
    QRadioButton *rdoJWBIC = nullptr, *rdoJBIC = nullptr, *rdoJPerm = nullptr;
    QCheckBox* chkClusterMADWD = nullptr;
    QLineEdit* edtEta = nullptr;
    QLabel* lblModelSelectionMethod = nullptr;
    QLineEdit* edtCompressionNumber = nullptr;
    QRadioButton *rdoForwardCompression = nullptr, *rdoBackwardCompression = nullptr;
    QLabel* lblCompressionVariable = nullptr;
    QRadioButton *rdoOrdinal = nullptr, *rdoNominal = nullptr;

private:
    int m_iOpenFileIndex;
    frmMain* m_pMainForm;
    std::unique_ptr<bmSession> m_pSession;
    std::unique_ptr<bmCohortManager> m_pCohortManager;
    BmString m_sSessionFileName;
    BmString m_sOriginalBMOFileName;
    int m_iFileType = 0;
    double m_dFontFactor = 1.0;
    short m_iNumCores = 9999;
    int m_iPreviewLines = 20;
    std::vector<BmString> m_vsColumns;
    std::vector<BmString> m_vsIndependentValues;
    std::vector<BmString> m_vsFormatsTrimmed;
    std::vector<std::vector<BmString>> m_vSelectedNodes;
    int m_iProgressWindowCounter = 0;
    int m_iSessionRunNumber = 0;
    bool m_bNeedsToBeSaved = false, m_bSaveThisFile = true, m_bNeedsToBeVerified = false;
    bool m_bVerifyDataPriorToExecution = true;
    bool m_bMaxBMSet = false;
    bool m_bJumpLocationSet = false;
    bool m_bShownAdjustSomeMaxBM = false;
    bool m_bShowLastObsJumpMessage = false;
    bool m_bRetrievedSession = false;
    bool m_bDataFileProblem = false;
    bool m_bCountVariableVisible = false, m_bPopVariableVisible = false, m_bRatePropVariableVisible = false,
         m_bStdErrorVariableVisible = false, m_bAdjustmentVariableVisible = false,
         m_bStandardPopVariableVisible = false, m_bDelayVariableVisible = false, m_bDelaySEVisible = false;
    int m_iPreviousHeterIndex = 0;
    double m_dPreviousShiftValue = 0.0;
    short m_wIndVarPrec = 0;
    bool m_bLoading = false;
    bool m_bShownOnce = false;
};
