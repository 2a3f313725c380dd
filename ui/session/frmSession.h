// frmSession: the session editor window: its three areas, the mapping between its controls and the session, and the control rules.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "session/bmSessionParts.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/session/bmDataFileCache.h"

#include <QPointer>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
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
class bmClusterCompression;
class bmCohortManager;
class bmSession;
class bmVariable;
class bmCalcHandler;
class frmMain;
class bmProgressTracker;
class frmProgress;

class frmSession : public QWidget, public bmProgressOwner {
    Q_OBJECT
public:
    enum Session_Tabs : int { TAB_INPUT_FILE = 0, TAB_METHOD_AND_PARAMETERS = 1, TAB_ADVANCED_ANALYSIS_TOOLS = 2 };
    enum Run_Type : int { RUN_CALCULATED = 0, RUN_PROVIDED = 1, RUN_DELAY = 2, RUN_DELAY_NON_DELAY = 3 };
    enum HetErrors : int { HET_CONSTANT = 0, HET_STD_ERROR = 1, HET_POISSON = 2, HET_VCM = 3 };
    enum Intervals : int { INTERVAL_ANNUAL = 0, INTERVAL_MONTHLY = 1, INTERVAL_DAILY = 2, INTERVAL_OTHER = 3 };
    enum Interval_Label : int { LABEL_CHANGE = 0, LABEL_AVERAGE = 1 };
    // The preview's rows are 20 pixels high; at the window's default size it shows ten of them
    // whole (the second choice of the line count) above the reading options.
    static constexpr int kPreviewRowHeight = 20;
    static constexpr int kPreviewRowsShown = 10;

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
    void ProgressCompleted() override;

    // Opens a session (.bms), template (.bmt), dictionary (.dic), delimited text file
    // (.txt, .csv, .gz) or workbook (.xls, .xlsx). Load errors are shown once, in the
    // session error dialog; a setup that fails closes the window and reports false.
    bool SetupSession(const QString& sFileName, double dFontFactor);
    // SHA-1 of the file's bytes as 40 upper-case hexadecimal digits.
    static QString ComputeChecksumForFile(const QString& sFileName);
    void StoreSessionChecksum();
    // False (and the changed-data notice raised) when a session of file version 4.6 or
    // later names a checksum that the data file no longer has.
    bool CheckSessionChecksumAgainstCurrentDatafile(const BmString& sDataFile);
    bool ShowCheckSumMessage() const { return m_bShowCheckSumMessage; }
    // The place a stored path names on this machine: a batch run's drive substitutions, the
    // Windows-path conversion, and a relative path (a bare name too) under the folder of
    // `sBesideFile`.
    static BmString StoredPathInPlace(const BmString& sStored, const BmString& sBesideFile);
    // That place, or when no file is there, the file of that name in the folder of `sBesideFile`.
    static BmString ResolveStoredPath(const BmString& sStored, const BmString& sBesideFile);
    // Asks for a data file in place of a missing one; false when none was chosen.
    bool DemandValidDataFileFromUser(BmString& sFile, bool bTemplate);
    // Makes a file chosen in place of a missing data file the session's data file (a
    // workbook converted); false when a workbook could not be converted.
    bool UseReplacementDataFile(const BmString& sFile);
    // Converts the session's workbook into this window's temporary text file through the
    // waiting window; false when it failed or was cancelled (`bCancelled`).
    bool ConvertWorkbook(bool& bCancelled);
    // The workbook reader serves the run windows' conversions as well.
    static void RegisterWorkbookReader();
    // Tests: told the conversion's tracker as soon as its job has started.
    static void SetConversionStartedHook(std::function<void(bmProgressTracker*)> hook);
    // The checks before a run or a save: one text of every failed check, shown once
    // titled "Error - Invalid Settings" (unless a check showed its own dialog).
    bool VerifyControls(bool bCheckInputFile);
    bool CheckInputFile();
    bool CheckPositions(QString& sText);
    bool CheckParameters(QString& sText, bool& bShown);
    bool CheckIndVar(QString& sText);
    // "Advanced Analysis Tools:", the caption of the area's button and a colon.
    QString AdvancedPrefix() const;
    // Runs the session: the checks, the cohorts, the warning chain and unequal
    // observations, then a new progress window on a copy of the session. With
    // `bSuppressErrorWindows` (a batch, "Execute Silent") nothing is asked and an error is
    // raised instead of shown. True when a run was started.
    bool Execute(bool bSuppressErrorWindows);
    bool OnSessionExecuteClick(bool bSuppressErrorWindows);
    bool DisplayRepeatWarning(int iNagOption, const QString& sTitle, const QString& sMessage, bool bAllowCancel);
    bool CheckCalcRatesAndVaryingObs();
    // Options 63 and 4 and the per-cohort execute flags for cohorts of unequal length.
    void SettleUnequalObservations(const BmVector<NumOfObs>& summary, bool bSuppress, bool& bCancelled);
    // The cohort list's summary of observation counts (empty before the list is built).
    BmVector<NumOfObs> ObservationSummary() const;
    bool VaryingObservations() const { return m_bVaryingObs; }
    int ProgressWindowCount() const { return m_iProgressWindowCounter; }
    int SessionRunNumber() const { return m_iSessionRunNumber; }
    frmProgress* LastProgressWindow() const;
    // Saving: the checks, the session brought up to date, then the session model's
    // writer (a temporary file renamed over the target). Save asks for a name when the
    // window has no ".bms" name; false when nothing was written. A write failure is
    // raised to the caller with the old file left as it was.
    bool Save();
    bool SaveAs(int iSaveAsType);
    // The batch's save: no checks or dialogs; nothing is written (and false returned,
    // the reason in the batch log) when the session could not be brought up to date.
    bool SaveAsSilent(const QString& sFileName);
    // False when the user cancelled, or asked to save and nothing was written.
    bool CheckToSave();
    // True when the window closed; refused while a run of it is open.
    bool CloseAttempt();
    // "&Exclude...": the cohort selection after its checks; the session preferences.
    void OnExcludeClick();
    void OnSelectCohortsClick();
    void SessionPreferencesClick();
    // The first character of the interval (or of the typed "Other" name) and "PC", upper case.
    QString PreferencesChangeLabel() const;
    const std::vector<std::vector<BmString>>& SelectedNodes() const { return m_vSelectedNodes; }
    int GetFileType() const { return m_iFileType; }
    const BmString& GetSessionFileName() const { return m_sSessionFileName; }
    const BmString& GetTemporaryTextFile() const { return m_sTemporaryTextFile; }

    // The print command (frmSession_print.cpp): the session's parameters as a report. The
    // report window belongs to a higher layer, which registers how it is opened: with a
    // result server on the session alone and the editor's title; the server is deleted
    // right after the opener returns.
    void PrintSession();
    using SessionReportOpener = std::function<void(bmCalcHandler& handler, const QString& sTitle)>;
    static void SetSessionReportOpener(SessionReportOpener fn);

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

    // Variable commands of the Input File area and the handlers of the hidden buttons
    // (frmSession_variables.cpp).
    void OnAddByVarClick();
    void OnRemoveByVarClick();
    void OnDefineByVarClick();
    void OnDefineVariableClick(int iKind);
    void OnBrowseMatrixClick();
    void OnStandardPopsClick();
    void OnCustomizeGroupsClick();

private:
    bool giveIndependentVariableAFormat(bmVariable& variable, int iColumn);

public:

private:
    bool setupFromFileName(const BmString& sFileName);
    bool setupRetrieved();
    bool setupFromSessionFile(const BmString& sFileName, bool bTemplate, BmString& sError, bool& bCancelled);
    bool setupFromDictionary(const BmString& sDictionary);
    void setupFromDataFile(const BmString& sFileName, bool bWorkbook);
    bool readDataFromExcel(bool& bCancelled);
    void loadNewSessionDefaults();
    void loadIntoControls(bool bFromNewDataFile);
    void buildCohortsForOpen();
    void removeTemporaryTextFile();
    // The preview's height that holds its header, a horizontal scroll bar and kPreviewRowsShown rows whole.
    void fitPreviewHeight();
    void setDelimiterAndMissingEnabled(bool bEnabled);
    QString windowEntryTitle() const;
    char thousandsCharFromForm() const;
    char decimalCharFromForm() const;
    void checkJump(QString& s, const QString& sPrefix, char cThousands, char cDecimal);
    void checkPairwise(QString& s, const QString& sPrefix, char cThousands, char cDecimal);
    void checkMADWD(QString& s, const QString& sPrefix, double dMin, double dMax);
    void checkClustering(QString& s, const QString& sPrefix);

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
    void keepTrimmedValues(const std::vector<BmString>& vTrimmed);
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
    void connectVariableCommands();
    char thousandsFromRadios() const;
    char decimalFromRadios() const;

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
    // Shared with the data file cache, which keeps the list as read.
    std::shared_ptr<bmCohortManager> m_pCohortManager;
    // The data file read once and what the window took from it, for as long as the file
    // on disk stays the same.
    bmDataFileCache m_dataCache;
    BmString m_sSessionFileName;
    BmString m_sOriginalBMOFileName;
    int m_iFileType = 0;
    double m_dFontFactor = 1.0;
    short m_iNumCores = 9999;
    int m_iPreviewLines = 20;
    std::vector<BmString> m_vsColumns;
    std::vector<BmString> m_vsIndependentValues;
    // By-variable values listed shortened, by their first 256 characters, and the keys that
    // tell them apart (keepTrimmedValues).
    std::vector<BmString> m_vsFormatsTrimmed;
    std::unordered_set<std::string> m_trimmedKeys;
    std::vector<std::vector<BmString>> m_vSelectedNodes;
    int m_iProgressWindowCounter = 0;
    int m_iSessionRunNumber = 0;
    bool m_bNeedsToBeSaved = false, m_bSaveThisFile = true, m_bNeedsToBeVerified = false;
    bool m_bVerifyDataPriorToExecution = true;
    bool m_bMaxBMSet = false;
    bool m_bJumpLocationSet = false;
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
    // The age-group compressor of the group compression dialog (shared: its type stays
    // incomplete here).
    std::shared_ptr<bmClusterCompression> m_pClusterCompression;
    bool m_bShowCheckSumMessage = false;
    bool m_bVaryingObs = false;
    bool m_bShowUnevenDialog = false;
    QPointer<QWidget> m_pLastProgress;
    BmString m_sTemporaryTextFile;
    BmString m_sWindowSessionName;
};
