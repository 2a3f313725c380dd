// bmSession: the complete, persistent definition of one analysis run (option slots, variables, parts, file).
#pragma once

#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "session/bmAAPCRanges.h"
#include "session/bmAdjGroupLabels.h"
#include "session/bmClusterFormat.h"
#include "session/bmDataLines.h"
#include "session/bmSessionParts.h"
#include "session/bmVariable.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace bmSessionDetail {
class BlockReader;
}
class RDKExportDict;
struct BMUserParamsDict;

// A cohort label longer than bmTextLimits::kLabel. The cohort list refuses it while it reads
// the data file, and the window passes it on where other faults of the list wait for the
// checks before a run: the session cannot keep such a label, so the file can never be run.
class bmCohortLabelTooLongException : public virtual BmException {
public:
    bmCohortLabelTooLongException(const char* message, const char* source);
};

// Layout version of every session block written, and the program's own version text.
inline constexpr const char* FILE_VERSION = "5.02";
inline constexpr const char* PROGRAM_VERSION = "V5.0.2";
inline constexpr int PRIMARY_VERSION_NUM = 5;
inline constexpr int MAJOR_VERSION_NUM = 0;
inline constexpr int MINOR_VERSION_NUM = 2;
inline constexpr int UPDATE_VERSION_NUM = 0;
// File versions from which a field of the session block is present.
inline constexpr double AAPC_RANGES_ADDED = 4.05;
inline constexpr double INTERVAL_TYPE_ADDED = 4.802;

class bmSession {
public:
    // Numeric option slots; each has one fixed kind (GetNumericVarType).
    enum NumericVar : int {
        DELIMITER = 0,
        MISSING_CHARACTER = 1,
        HETER_ERRORS = 2,
        MIN_BENDMARKS = 3,
        MAX_BENDMARKS = 4,
        MIN_OBS_FROM_END = 5,
        MIN_OBS_BETWEEN = 6,
        GRID_POINTS_BETWEEN = 7,
        FIT_METHOD = 8,
        LOG_LINEAR = 9,
        AUTOCORRELATION = 10,
        AR1_PHI = 11,
        PERM_ALPHA = 12,
        NUM_PERMUTATIONS = 13,
        RANDOM_SEED = 14,
        EARLY_STOPPING = 15,
        HAS_HEADER_LINE = 16,
        MODEL_SELECTION = 17,
        COMPARISON_TYPE = 18,
        SHIFT_DATA_POINTS = 19,
        INDEP_VAR_PRECISION = 20,
        PAIRWISE_TYPE = 21,
        BENDMARK_ALPHA = 22,
        APC_ALPHA = 23,
        AAPC_ALPHA = 24,
        DEP_VAR_CALCULATED = 25,
        DEP_VAR_TYPE = 26,
        JUMP_COMP_TYPE = 27,
        JUMP_LOCATION = 28,
        COMPARABILITY_RATIO = 29,
        CR_VARIANCE = 30,
        COMPRESSION_THRESHOLD = 31,
        COMPRESSION_DIRECTION = 32,
        AAPC_CI_METHOD = 33,
        RATES_PER_N = 34,
        DELAY_SESSION = 35,
        DELAY_RUN_TYPE = 36,
        NUM_RESAMPLES = 37,
        DICT_DELAY_STATISTIC = 38,
        RESERVED_39 = 39,
        RESERVED_40 = 40,
        NUM_CLUSTERS = 41,
        RESERVED_42 = 42,
        CLUSTER_VAR_TYPE = 43,
        CLUSTER_METHOD = 44,
        CLUSTER_ETA = 45,
        VARYING_OBS = 46,
        JUMP_CR_ALPHA = 47,
        PAIRWISE_ALPHA = 48,
        PAIRWISE_PERMUTATIONS = 49,
        EMPQ_METHOD = 50,
        EMPQ_SEED = 51,
        EMPQ_SEED_TYPE = 52,
        EMPQ_FINAL_MODEL_ONLY = 53,
        USE_DISPLAY_LABELS = 54,
        DISPARITY_DICTIONARY = 55,
        NUM_EXCLUDED_INDEP_LINES = 56,
        VCM_DELIMITER = 57,
        VCM_COLUMN_HEADERS = 58,
        VCM_ROW_HEADERS = 59,
        MADWD_PSI = 60,
        MADWD_ON = 61,
        INTERVAL_TYPE = 62,
        TOO_FEW_OBS_OPTION = 63,
        DECIMAL_SEPARATOR = 64,
        THOUSANDS_SEPARATOR = 65,
        CLUSTER_MADWD = 66,
        CUSTOM_CLUSTER_FORMATS = 67,
        EXCLUDE_LAST_POINT = 68,
        NUM_NUMERIC_VARS = 69
    };

    enum StringVars : int {
        STR_DATA_FILE = 0,
        STR_PROGRAM_VERSION = 1,
        STR_FILE_VERSION = 2,
        STR_RESERVED_3 = 3,
        STR_DATA_CHECKSUM = 4,
        STR_SESSION_NOTE = 5,
        STR_VCM_FILE = 6,
        STR_INTERVAL_NAME = 7,
        NUM_STRING_VARS = 8
    };

    // Kinds of the numeric slots.
    enum NumericVarType : int { TYPE_NONE = 0, TYPE_BOOL = 1, TYPE_DOUBLE = 2, TYPE_INT = 3 };

    // Model roles: entry r of the role list is the 1-based column of the variable
    // that plays role r, 0 when unassigned.
    enum bmVars : int {
        VAR_INDEPENDENT = 0,
        VAR_RESPONSE = 1,
        VAR_STD_ERROR = 2,
        VAR_POPULATION = 3,
        VAR_STD_POPULATION = 4,
        VAR_COUNT = 5,
        VAR_ADJUSTMENT = 6,
        VAR_RATE_PROPORTION = 7,
        VAR_DELAY_RATE = 8,
        VAR_DELAY_COUNT = 9,
        VAR_DELAY_STD_ERROR = 10,
        VAR_DISPARITY = 11,
        NUM_BM_VARS = 12
    };

    // Value sets of the enumerated slots.
    enum Delimiter : int { DELIM_TAB = 0, DELIM_SPACE = 1, DELIM_COMMA = 2, DELIM_SEMICOLON = 3 };
    enum eMissingString : int { MISSING_BLANK = 0, MISSING_PERIOD = 1, MISSING_NA = 2 };
    enum Heter : int {
        HETER_CONSTANT = 0,
        HETER_POISSON_NO_POP = 1,
        HETER_STD_ERRORS = 2,
        HETER_INPUT_VARIANCE = 3,
        HETER_POISSON = 4,
        HETER_VCM = 5
    };
    enum MethodType : int { METHOD_GRID_SEARCH = 0, METHOD_HUDSON = 1 };
    enum AutoCorrType : int { AUTOCORR_NONE = 0, AUTOCORR_ESTIMATED = 1, AUTOCORR_SPECIFIED = 2, AUTOCORR_VCM = 3 };
    enum EarlyStopping : int { EARLY_STOP_BVALUE = 0, EARLY_STOP_CURTAILED = 1, EARLY_STOP_FIXED = 2 };
    enum ModelSelTests : int {
        SEL_PERMUTATION = 0,
        SEL_BIC = 1,
        SEL_MBIC = 2,
        SEL_BIC3 = 3,
        SEL_DATA_DEPENDENT = 4,
        SEL_WBIC_ALT = 5,
        SEL_WBIC = 6
    };
    enum TypeOfComparison : int { COMPARE_NONE = 0, COMPARE_PAIRWISE = 1, COMPARE_CLUSTER = 2 };
    enum ComparisonRun : int { PAIRWISE_PARALLEL = 0, PAIRWISE_COINCIDENT = 1 };
    enum DepVarType : int {
        DEP_COUNT = 0,
        DEP_CRUDE_RATE = 1,
        DEP_PROPORTION = 2,
        DEP_PERCENT = 3,
        DEP_AGE_ADJUSTED_RATE = 4,
        DEP_OTHER = 5
    };
    enum JumpCompType : int {
        JUMP_OFF = 0,
        JUMP_MODEL = 1,
        JUMP_COMPARABILITY = 2,
        JUMP_AND_COMPARABILITY = 3,
        JUMP_AND_STANDARD = 4,
        COMPARABILITY_AND_STANDARD = 5,
        JUMP_COMPARABILITY_STANDARD = 6
    };
    enum CompressionDirection : int { COMPRESS_FORWARD = 0, COMPRESS_BACKWARD = 1 };
    enum AAPC_CI_Calc_Method : int {
        CI_PARAMETRIC = 0,
        CI_FIRST_LAST = 1,
        CI_RESAMPLING_T = 2,
        CI_EMPIRICAL_QUANTILE = 3,
        CI_RESAMPLING_Z = 4
    };
    enum EmpQ_Method : int { EMPQ_METHOD_1 = 0, EMPQ_METHOD_2 = 1 };
    enum Emp_QSeedType : int { EMPQ_SAME_SEED = 0, EMPQ_VARYING_SEED = 1 };
    enum ClusterType : int { CLUSTER_ORDINAL = 0, CLUSTER_NOMINAL = 1 };
    enum ClusterMethod : int { CLUSTER_PERMUTATION = 0, CLUSTER_BIC = 1, CLUSTER_WBIC = 2 };
    enum VaryingObsOptionTYPE : int { VARYING_RECOMMENDED = 0, VARYING_LOWER_MAXIMUM = 1, VARYING_DO_NOT_EXECUTE = 2 };
    enum IntervalType : int { INTERVAL_ANNUAL = 0, INTERVAL_MONTHLY = 1, INTERVAL_DAILY = 2, INTERVAL_OTHER = 3 };
    // Case of an interval text.
    enum IntervalFormat : int { INTERVAL_UPPER = 0, INTERVAL_LOWER = 1, INTERVAL_CAPITALIZED = 2, INTERVAL_AS_STORED = 3 };
    // 0: the change itself ("APC"), 1: its average ("AAPC").
    enum IntervalAbbrev : int { ABBREV_CHANGE = 0, ABBREV_AVERAGE_CHANGE = 1 };
    enum AdvancedAnalysisType : int { ADVANCED_NONE = 0, ADVANCED_PAIRWISE = 1, ADVANCED_JUMP_CR = 2, ADVANCED_CLUSTER = 3 };
    // Which variable a format dialog edits.
    enum Define_Button : int { DEFINE_INDEPENDENT = 0, DEFINE_ADJUSTMENT = 1, DEFINE_BY_VARIABLE = 2 };

    enum FileTypeEnum : int {
        SESSION_FILE = 0,
        RDK_DIC_FILE = 1,
        DATA_FILE = 2,
        EXCEL_FILE = 3,
        UNKNOWN_FILE = 4,
        TEMPLATE_FILE = 6
    };

    // Line buffer size of gzip-compressed data files in the design; the line reader
    // now reads every line whole, so this is no limit any more.
    static constexpr int GZ_FILE_MAXLINE_LEN = 8192;
    // Suffix of a format label whose value takes no part in the calculations.
    static constexpr const char* DELETE_LINE_FLAG = " (not used in calculations)";

    // ---- construction and copying ----
    bmSession();
    bmSession(const bmSession& other);
    // Reads a session or template file; the second text is not used.
    explicit bmSession(const char* sSessionFileName, const char* sUnused = nullptr);
    ~bmSession();
    // Sessions are copied through the copy constructor or Copy, which leave out the
    // cluster formats and the selected tree nodes.
    bmSession& operator=(const bmSession&) = delete;

    void Init();
    void Clear();
    void Copy(const bmSession& other);
    // Empties the variables and by-variables and sets the 12 role positions to 0.
    void ClearVariables();

    // ---- typed slot access ----
    static int GetNumericVarType(int iSlot);
    int32_t GetInt(int iSlot) const;
    bool GetBool(int iSlot) const;
    double GetDouble(int iSlot) const;
    void SetInt(int iSlot, int32_t iValue);
    void SetBool(int iSlot, bool bValue);
    void SetDouble(int iSlot, double dValue);
    const char* GetString(int iSlot, BmString* pOut) const;
    // A text longer than its slot's limit (bmTextLimits: a path, the note, a title, a name)
    // is refused, naming the slot, its length and the limit.
    void SetString(int iSlot, const char* sText);
    // The limit of a string slot, and how its messages name it ("the data file name").
    static size_t GetStringLimit(int iSlot, const char** psField = nullptr);
    void SetHeterOptions(Heter eHeter);
    // Number of numeric and string slots held (69 and 8, more after reading a block
    // that stored more).
    int GetNumNumericSlots() const { return static_cast<int>(m_vNumeric.GetNumElements()); }
    int GetNumStringSlots() const { return static_cast<int>(m_vStrings.GetNumElements()); }

    // ---- derived getters ----
    static char GetDelimiterChar(int iDelimiter);
    const char* GetMissingString(BmString* pOut) const;
    char GetDecimalSeparatorChar() const;
    char GetThousandSeparatorChar() const;
    const char* GetIntervalName(BmString* pOut, IntervalFormat eFormat) const;
    const char* GetIntervalAbbrev(BmString* pOut, IntervalAbbrev eAbbrev, IntervalFormat eFormat) const;
    const char* GetProgramVersion(BmString* pOut) const;
    double GetProgramVersAsDouble() const;
    double GetFileVersionAsDouble() const;
    void SetDataFileChecksum(const char* sChecksum);
    const char* GetDataFileChecksum(BmString* pOut) const;
    bool IsComparison() const;
    bool IsJumpRun() const;
    bool IsJumpRunWithMultipleTypes() const;
    bool IsDelayRun() const;
    AdvancedAnalysisType GetAdvancedAnalysisType() const;
    int GetCompressionDirection() const;
    uint32_t GetEmpiricalQuantileSeedUsed(int iRunIndex) const;

    // ---- cohort selection and per-cohort lists ----
    void SetSelectCohortsVector(bool bUse);
    void PushBackUserSelectedCohortVector(bool bUse) { m_vUserSelectedCohorts.AddElement(bUse); }
    void ClearUserSelectedCohortsVector() { m_vUserSelectedCohorts.RemoveAllElements(); }
    int GetUserSelectedUseCohortSize() const { return static_cast<int>(m_vUserSelectedCohorts.GetNumElements()); }
    bool GetUserSelectedUseCohort(int iCohortIndex) const;
    int GetNumSelectedCohorts() const;
    int GetNumExcludedCohorts() const;
    const BmVector<BmString>& GetCohortLabelVector() const { return *m_pCohortLabels; }
    const char* GetCohortLabelVectorString(int i) const;
    void ClearCohortLabelVector() { m_pCohortLabels = std::make_shared<BmVector<BmString>>(); }
    // A label over bmTextLimits::kLabel is refused by RequireCohortLabel (so are the other
    // labels added below, each with its own field name).
    void AddCohortLabel(const BmString& sLabel);
    // Raises bmCohortLabelTooLongException, a notification "The cohort label "<its first 256
    // characters>…" is <n> bytes long; the limit is <limit> bytes.", for a label over the limit.
    static void RequireCohortLabel(const BmString& sLabel);
    void AddCohortNumObservations(int iNumObs) { m_vCohortNumObservations.AddElement(iNumObs); }
    void ClearCohortNumObservations() { m_vCohortNumObservations.RemoveAllElements(); }
    int GetNumCohortNumObservations() const { return static_cast<int>(m_vCohortNumObservations.GetNumElements()); }
    int GetNumObservationsThisCohort(int iCohortIndex) const;
    int GetMaxNumberOfBendmarksForCohort(int iCohortIndex) const;
    void PushBackExecuteVaryingObsVector(bool bExecute) { m_vExecuteVaryingObs.AddElement(bExecute); }
    void ClearExecuteVaryingObsVector() { m_vExecuteVaryingObs.RemoveAllElements(); }
    int GetExecuteVaryingObsVectorSize() const { return static_cast<int>(m_vExecuteVaryingObs.GetNumElements()); }
    // Flag i; an index outside the list raises the vector's index message.
    bool GetExecuteVaryingObs(int i) const;
    void AddSelectedNodesVector(const BmVector<BmString>& vNodes);
    BmVector<BmString> GetSelectedNodesVector(int i) const;
    int GetSelectedNodesVectorSize() const { return static_cast<int>(m_vSelectedNodes.GetNumElements()); }
    void ClearSelectedNodesVector() { m_vSelectedNodes.RemoveAllElements(); }

    // ---- parts and other members ----
    const bmAAPCRanges* GetAAPCRanges() const { return &m_AAPCRanges; }
    void GetAAPCRanges(bmAAPCRanges& out) const { out = m_AAPCRanges; }
    void SetAAPCRanges(const bmAAPCRanges& ranges) { m_AAPCRanges = ranges; }
    bmAdjGroupLabels GetAdjGroupLabels() const { return m_AdjGroupLabels; }
    void SetAdjustmentGroupLabels(const bmAdjGroupLabels* pLabels);
    void AddAdjustmentFormat(const bmAdjustVarFormat& format);
    void ClearAdjustmentFormats() { m_vAdjustVarFormats.RemoveAllElements(); }
    BmVector<bmAdjustVarFormat> GetAllAdjFormats() const { return m_vAdjustVarFormats; }
    int GetNumAdjustmentFormats() const { return static_cast<int>(m_vAdjustVarFormats.GetNumElements()); }
    bmAdjustVarFormat GetAdjustmentFormat(int i) const;
    void AddClusterFormat(const bmAdjustVarFormat& format) { m_vClusterFormats.AddElement(format); }
    BmVector<bmAdjustVarFormat> GetClusterFormats() const { return m_vClusterFormats; }
    // The group-compression dialog replaces the start groups as a whole on each Apply.
    void ClearClusterFormats() { m_vClusterFormats.RemoveAllElements(); }
    void AddUserDefinedCohortClusterFormat(const bmClusterFormat& format);
    void ClearUserDefinedClusterFormats() { m_vUserClusterFormats.RemoveAllElements(); }
    BmVector<bmClusterFormat> GetUserDefinedClusterFormats() const { return m_vUserClusterFormats; }
    BmVector<LastYValue> GetLastYValueVector() const { return m_vLastYValues; }
    // The data reader's verification fills the last values, one per cohort.
    void AddLastYValue(const LastYValue& value);
    void ClearLastYValues() { m_vLastYValues.RemoveAllElements(); }
    BmVector<NumOfObs> GetNumberOfObservationsVector() const { return m_vNumberOfObservations; }
    const char* GetTempInputFileName() const { return m_sTempInputFileName.GetCString(); }
    void SetTempInputFileName(const char* sName);
    int16_t GetNumCores() const { return m_iNumCores; }
    void SetNumCores(int16_t iNumCores) { m_iNumCores = iNumCores; }
    int32_t GetMaxObs() const { return m_iMaxObs; }
    void SetMaxObs(int32_t iMaxObs) { m_iMaxObs = iMaxObs; }
    bool GetResponseIsCount() const { return m_bResponseIsCount; }
    void SetResponseIsCount(bool bIsCount) { m_bResponseIsCount = bIsCount; }
    bool GetFoundRangesInIndepVar() const { return m_bFoundRangesInIndepVar; }
    bool GetCountPopStdFound() const { return m_bCountPopStdFound; }
    void AddLoadErrorText(const BmString& sText);
    bool IsLoadError() const { return m_bLoadError; }
    BmString GetLoadErrorText() const { return m_sLoadErrorText; }
    void ClearLoadErrorValues();

    // ---- variables, by-variables and model roles ----
    int32_t GetNumVars() const { return static_cast<int32_t>(m_vVariables.GetNumElements()); }
    bmVariable* GetVar(int16_t i);
    const bmVariable* GetVar(int16_t i) const;
    int32_t GetNumByVars() const { return static_cast<int32_t>(m_vByVars.GetNumElements()); }
    bmVariable* GetByVar(int16_t i);
    const bmVariable* GetByVar(int16_t i) const;
    void AddByVar(const bmVariable& variable);
    void AddByVar(const char* sName, int16_t iPosition, const BmFormat* pFormat);
    void DeleteByVar(int16_t i);
    int32_t GetBMVarPosition(bmVars eRole) const;
    int GetNumBMVarPositions() const { return static_cast<int>(m_vBMVarPositions.GetNumElements()); }
    bmVariable* GetBMVar(bmVars eRole);
    const bmVariable* GetBMVar(bmVars eRole) const;
    void SetBMVarPosition(bmVars eRole, int iPosition);
    void SetBMVarName(bmVars eRole, const char* sName);
    void GetAAPCRangeValues(BmVector<BmString>* pOut) const;
    void AddByVarDelay();
    void AddByVarJump();
    void RemoveDelayNonDelayVariable();
    void RemoveJumpVariable();

    // ---- data-file scans ----
    // The lines of the data file for a scan: by default the file read anew; a window that
    // keeps the lines it read gives them.
    using LineOpener = std::function<bmLineSource(const BmString& sPath)>;
    void CreateVariblesFromDataFile(const LineOpener& open = {});
    int16_t GetEstimatedMaxBMsFromData(const LineOpener& open = {}) const;
    void DetermineMaximumObservations(bool* pVarying);
    void DetermineMaximumObservationsForAAR(bool* pVarying);

    // ---- session file ----
    // Writes the session block at the file's position (string slot 2 becomes "5.02").
    void Write(BmIO_File* pIO);
    // Writes a whole session file through a temporary file in the same folder and a
    // rename, so that a failure leaves any old file as it was.
    void Write(const char* sFileName);
    // Reads one session block from the file's position into this session, which is
    // expected in its initial state.
    void Read(BmIO_File* pIO);
    // Init, then the block of the named file.
    void Read(const char* sFileName);
    static FileTypeEnum GetFileType(const BmString& sFileName);
    void SetVersion();
    void SetVersion(const char* sVersion);

    // ---- dictionary import (bmSession_dictionary.cpp; StatType in bmSessionDictionary.h) ----
    enum StatType : int;
    bmSession(const RDKExportDict& dictionary, bool bUseDictRoles, bool bIgnoreStdPop);
    bool ReadIniDictionary(const RDKExportDict& dictionary, bool bUseDictRoles, bool bIgnoreStdPop);
    static StatType GetStatType(BmString sName);
    void SetHeterFromDict(short iRate, short iCount, short iStdErr, short iPop, short iStdPop, short iDelay,
                          short iDelayCount, short iDelaySe, short iDisparity);
    void CreateSessionFromUserDict(BMUserParamsDict p);

    // ---- printout (bmSession_printout.cpp) ----
    void WriteTextReportHeader(const char* sFileName, BmString sLineEnd) const;
    void WriteParametersText(const char* sFileName) const;

private:
    void readBlock(bmSessionDetail::BlockReader& reader);
    void checkNumericAccess(int iSlot, int iKind, const char* sMessage) const;
    double storedNumeric(int iSlot) const;
    BmString dataFileToRead(const char* sSource) const;
    void addToSummary(int iCount, int iCohortIndex);
    void closeObservationScan(bool* pVarying);

    BmVector<double> m_vNumeric;
    BmVector<BmString> m_vStrings;
    int16_t m_iNumCores = 9999;
    bool m_bFoundRangesInIndepVar = false;
    bool m_bResponseIsCount = false;
    int32_t m_iMaxObs = 0;
    int32_t m_iExcludedLineCounter = 0;
    bool m_bLoadError = false;
    bool m_bCountPopStdFound = false;
    BmString m_sLoadErrorText;
    BmVector<bmVariable> m_vVariables;
    BmVector<int> m_vByVars;
    BmVector<int> m_vBMVarPositions;
    BmVector<LastYValue> m_vLastYValues;
    BmVector<bmAdjustVarFormat> m_vAdjustVarFormats;
    BmVector<bmAdjustVarFormat> m_vClusterFormats;
    BmVector<int> m_vCohortNumObservations;
    BmVector<bmClusterFormat> m_vUserClusterFormats;
    BmVector<NumOfObs> m_vNumberOfObservations;
    BmVector<bool> m_vUserSelectedCohorts;
    BmVector<bool> m_vExecuteVaryingObs;
    BmVector<BmVector<BmString>> m_vSelectedNodes;
    bmAAPCRanges m_AAPCRanges;
    bmAdjGroupLabels m_AdjGroupLabels;
    BmString m_sTempInputFileName;
    // Shared by the copies of a session (a run makes several, and a file of a thousand cohorts
    // with labels of 60 KB holds 60 MB of them); AddCohortLabel copies a shared list first.
    std::shared_ptr<BmVector<BmString>> m_pCohortLabels = std::make_shared<BmVector<BmString>>();
};
