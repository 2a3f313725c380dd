// bmSession: construction, defaults, copying, typed slot access, derived getters and per-cohort lists.
#include "session/bmSession.h"

#include "session/bmTextLimits.h"
#include "session/bmTools.h"
#include "session/detail/bmCNumber.h"

#include <cmath>

namespace {

// Kind of every numeric slot: 3 integer, 1 boolean, 2 double, 0 none (slot 42).
constexpr int kNumericVarTypes[bmSession::NUM_NUMERIC_VARS] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 1, // 0-9
    3, 2, 2, 3, 3, 3, 1, 3, 3, 2, // 10-19
    3, 3, 2, 2, 2, 1, 3, 3, 2, 2, // 20-29
    2, 2, 3, 3, 3, 3, 3, 3, 3, 1, // 30-39
    3, 3, 0, 3, 3, 2, 1, 2, 2, 3, // 40-49
    3, 3, 3, 1, 1, 1, 3, 3, 1, 1, // 50-59
    2, 1, 3, 3, 3, 3, 1, 1, 1,    // 60-68
};

constexpr const char* kClass = "bmSession";

// The labels of a group of an adjustment or cluster format.
void RequireGroupLabels(const bmAdjustVarFormat& format, const char* sField)
{
    BmString sWhat;
    sWhat.printf("label of %s", sField);
    BmRequireTextLength(sWhat.GetCString(), static_cast<size_t>(format.sLabel.GetLength()), bmTextLimits::kLabel, kClass);
    sWhat.printf("start label of %s", sField);
    BmRequireTextLength(sWhat.GetCString(), static_cast<size_t>(format.sStartLabel.GetLength()), bmTextLimits::kLabel,
                        kClass);
    sWhat.printf("end label of %s", sField);
    BmRequireTextLength(sWhat.GetCString(), static_cast<size_t>(format.sEndLabel.GetLength()), bmTextLimits::kLabel,
                        kClass);
    for (uint32_t i = 0; i < format.vGroupLabels.GetNumElements(); ++i) {
        // Adding 1 makes the message count from one: i = 2 gives "label of member 3 of an
        // adjustment format".
        sWhat.printf("label of member %u of %s", i + 1, sField);
        BmRequireTextLength(sWhat.GetCString(), static_cast<size_t>(format.vGroupLabels.GetElement(i).GetLength()),
                            bmTextLimits::kLabel, kClass);
    }
}

void RequireLabels(const char* sField, const BmVector<BmString>& vLabels)
{
    for (uint32_t i = 0; i < vLabels.GetNumElements(); ++i)
        BmRequireTextLength(sField, static_cast<size_t>(vLabels.GetElement(i).GetLength()), bmTextLimits::kLabel, kClass);
}

} // namespace

// ---------------------------------------------------------------- construction

bmSession::bmSession()
try {
    Init();
} catch (BmException& e) {
    // The handler of a constructor's function try block runs after the members have been
    // destroyed, so it may use the exception but nothing of the object.
    e.AddCallpath("bmSession()", "bmSession");
    throw;
}

bmSession::bmSession(const bmSession& other)
try {
    Init();
    Copy(other);
} catch (BmException& e) {
    e.AddCallpath("Copy Constructor", "bmSession");
    throw;
}

bmSession::bmSession(const char* sSessionFileName, const char* /*sUnused*/)
try {
    // Gives the slots their defaults first, so what Read does not set still has a defined value.
    Init();
    Read(sSessionFileName);
} catch (BmException& e) {
    e.AddCallpath("bmSession(const char *, const char *)", "bmSession");
    throw;
}

bmSession::~bmSession() = default;

// The order of the steps matters: the numeric and string lists are filled to their full length
// before the setters run, because a setter replaces an existing slot and does not add one. The
// setters also check the kind of the slot, so a default set through the wrong one, such as SetInt
// on a double slot, raises an exception here and with it in each constructor that calls Init.
void bmSession::Init()
try {
    m_vAdjustVarFormats.RemoveAllElements();
    m_vUserSelectedCohorts.RemoveAllElements();

    m_vNumeric.RemoveAllElements();
    // A slot without a line of its own below stays at 0.0, which reads as 0 or false.
    for (int i = 0; i < NUM_NUMERIC_VARS; ++i) m_vNumeric.AddElement(0.0);

    SetInt(HETER_ERRORS, HETER_STD_ERRORS);
    SetBool(DEP_VAR_CALCULATED, false);
    SetInt(DEP_VAR_TYPE, DEP_AGE_ADJUSTED_RATE);
    SetInt(MIN_BENDMARKS, 0);
    SetInt(MAX_BENDMARKS, 4);
    SetInt(MIN_OBS_FROM_END, 2);
    SetInt(MIN_OBS_BETWEEN, 2);
    SetInt(GRID_POINTS_BETWEEN, 0);
    SetInt(FIT_METHOD, METHOD_GRID_SEARCH);
    SetBool(LOG_LINEAR, true);
    SetInt(AUTOCORRELATION, AUTOCORR_NONE);
    SetDouble(AR1_PHI, 0.0);
    SetDouble(PERM_ALPHA, 0.05);
    SetInt(NUM_PERMUTATIONS, 4499);
    SetInt(EARLY_STOPPING, EARLY_STOP_FIXED);
    SetInt(RANDOM_SEED, 7160);
    SetInt(MODEL_SELECTION, SEL_WBIC);
    SetInt(COMPARISON_TYPE, COMPARE_NONE);
    SetInt(PAIRWISE_TYPE, PAIRWISE_PARALLEL);
    SetDouble(BENDMARK_ALPHA, 0.05);
    SetDouble(APC_ALPHA, 0.05);
    SetDouble(AAPC_ALPHA, 0.05);
    SetDouble(JUMP_CR_ALPHA, 0.05);
    SetDouble(PAIRWISE_ALPHA, 0.05);
    SetInt(PAIRWISE_PERMUTATIONS, 4499);
    SetInt(JUMP_COMP_TYPE, JUMP_OFF);
    SetDouble(JUMP_LOCATION, -1.0);
    SetDouble(COMPARABILITY_RATIO, -1.0);
    SetDouble(CR_VARIANCE, -1.0);

    m_vStrings.RemoveAllElements();
    for (int i = 0; i < NUM_STRING_VARS; ++i) m_vStrings.AddElement(BmString());
    SetString(STR_INTERVAL_NAME, "Annual");

    SetInt(AAPC_CI_METHOD, CI_EMPIRICAL_QUANTILE);
    SetInt(EMPQ_METHOD, EMPQ_METHOD_2);
    SetInt(EMPQ_SEED, 10000);
    SetInt(EMPQ_SEED_TYPE, EMPQ_SAME_SEED);
    SetBool(EMPQ_FINAL_MODEL_ONLY, false);
    SetInt(DELAY_SESSION, 0);
    SetInt(DELAY_RUN_TYPE, 0);
    SetInt(NUM_RESAMPLES, 10000);
    SetInt(DICT_DELAY_STATISTIC, -1);
    SetBool(RESERVED_39, false);
    SetInt(RESERVED_40, 10);
    SetInt(NUM_CLUSTERS, 1);
    SetDouble(COMPRESSION_THRESHOLD, 0.0);
    SetInt(COMPRESSION_DIRECTION, COMPRESS_FORWARD);
    SetInt(CLUSTER_VAR_TYPE, CLUSTER_ORDINAL);
    SetInt(CLUSTER_METHOD, CLUSTER_WBIC);
    SetDouble(CLUSTER_ETA, 0.0);
    SetBool(CLUSTER_MADWD, false);

    m_bLoadError = false;
    m_bCountPopStdFound = false;
    m_sLoadErrorText.Clear();
    m_bFoundRangesInIndepVar = false;
    m_iNumCores = 9999;
    // Taken from the slot that the loop above has just set to 0, so the counter starts at 0.
    m_iExcludedLineCounter = GetInt(NUM_EXCLUDED_INDEP_LINES);

    SetBool(USE_DISPLAY_LABELS, false);
    SetBool(DISPARITY_DICTIONARY, false);
    SetBool(VCM_COLUMN_HEADERS, false);
    SetBool(VCM_ROW_HEADERS, false);
    SetInt(TOO_FEW_OBS_OPTION, VARYING_RECOMMENDED);

    // The two separator slots use opposite codes: for decimals 1 is the comma, for thousands 0 is
    // the period. A system writing 1.234,5 stores 1 and 0, one writing 1,234.5 stores 0 and 1. A
    // thousands separator other than the period, such as a space, stores 1 and so reads back as a
    // comma. These defaults depend on the machine, unlike the fixed numbers above.
    SetInt(DECIMAL_SEPARATOR, GetSystemDecimalSeparator() == ',' ? 1 : 0);
    SetInt(THOUSANDS_SEPARATOR, GetSystemThousandSeparator() == '.' ? 0 : 1);

    SetBool(CUSTOM_CLUSTER_FORMATS, false);
    SetBool(EXCLUDE_LAST_POINT, false);

    m_vLastYValues.RemoveAllElements();
    ClearVariables();
} catch (BmException& e) {
    e.AddCallpath("Init", "bmSession");
    throw;
}

void bmSession::Clear()
try {
    Init();
} catch (BmException& e) {
    e.AddCallpath("Clear()", "bmSession");
    throw;
}

void bmSession::Copy(const bmSession& other)
try {
    // Brings back the defaults first, so members not assigned below, such as the load error flag
    // and its text, do not keep what this session held before.
    Clear();
    if (this == &other) return;
    // The list is replaced as a whole, so its length comes from the other session too, along with
    // slots beyond the current layout.
    m_vNumeric = other.m_vNumeric;
    m_vStrings = other.m_vStrings;
    m_vVariables = other.m_vVariables;
    m_vByVars = other.m_vByVars;
    m_vBMVarPositions = other.m_vBMVarPositions;
    m_vAdjustVarFormats = other.m_vAdjustVarFormats;
    m_vCohortNumObservations = other.m_vCohortNumObservations;
    m_vUserClusterFormats = other.m_vUserClusterFormats;
    m_AAPCRanges = other.m_AAPCRanges;
    m_iNumCores = other.m_iNumCores;
    m_sTempInputFileName = other.m_sTempInputFileName;
    // This copies the pointer, not the labels: both sessions look at one list until AddCohortLabel
    // gives the session that adds a label a list of its own.
    m_pCohortLabels = other.m_pCohortLabels;
    m_vNumberOfObservations = other.m_vNumberOfObservations;
    m_vUserSelectedCohorts = other.m_vUserSelectedCohorts;
    m_bResponseIsCount = other.m_bResponseIsCount;
    m_iMaxObs = other.m_iMaxObs;
    m_vExecuteVaryingObs = other.m_vExecuteVaryingObs;
    m_bCountPopStdFound = other.m_bCountPopStdFound;
    m_AdjGroupLabels = other.m_AdjGroupLabels;
    m_vLastYValues = other.m_vLastYValues;
    // Not copied on purpose: the cluster formats and the selected tree nodes belong to
    // the session editor, so a run starts without them.
} catch (BmException& e) {
    e.AddCallpath("Copy", "bmSession");
    throw;
}

void bmSession::ClearVariables()
try {
    m_vVariables.RemoveAllElements();
    m_vByVars.RemoveAllElements();
    m_vBMVarPositions.RemoveAllElements();
    // One zero entry for each BM variable, so that the positions can be set by index afterwards.
    for (int i = 0; i < NUM_BM_VARS; ++i) m_vBMVarPositions.AddElement(0);
} catch (BmException& e) {
    e.AddCallpath("ClearVariables()", "bmSession");
    throw;
}

// ---------------------------------------------------------------- typed slot access

int bmSession::GetNumericVarType(int iSlot)
{
    // An index outside the table answers TYPE_NONE instead of failing. checkNumericAccess relies
    // on this: a negative slot never matches the kind asked for and is refused there.
    if (iSlot < 0 || iSlot >= NUM_NUMERIC_VARS) return TYPE_NONE;
    return kNumericVarTypes[iSlot];
}

void bmSession::checkNumericAccess(int iSlot, int iKind, const char* sMessage) const
{
    // Two conditions guard the element access in the getters and setters: the slot must be of the
    // kind asked for, and the stored list must reach that far. The second matters when the list is
    // shorter than the current layout.
    if (GetNumericVarType(iSlot) != iKind || iSlot >= GetNumNumericSlots()) BmException::Generate(sMessage, "bmSession");
}

double bmSession::storedNumeric(int iSlot) const
{
    // Unlike GetInt and its siblings this does not check the kind and does not raise: a slot that
    // the list lacks reads as 0.0. The yes-or-no questions below use it, so they answer false for
    // such a slot.
    if (iSlot < 0 || iSlot >= GetNumNumericSlots()) return 0.0;
    return m_vNumeric.GetElement(static_cast<uint32_t>(iSlot));
}

int32_t bmSession::GetInt(int iSlot) const
try {
    checkNumericAccess(iSlot, TYPE_INT, "Invalid request for integer.");
    const double dValue = m_vNumeric.GetElement(static_cast<uint32_t>(iSlot));
    // Truncation toward zero of what a session file stored; a value that no 32-bit
    // integer can hold comes only from a damaged file and is refused.
    const double dTruncated = std::trunc(dValue);
    // The test is written as a negated "inside the range" so that a NaN, for which both
    // comparisons are false, is refused as well. It looks at the truncated value: 2147483647.9
    // becomes 2147483647 and passes, -2.7 gives -2, and 2147483648.0 is refused. The cast below is
    // defined only for values that pass.
    if (!(dTruncated >= -2147483648.0 && dTruncated <= 2147483647.0))
        BmException::Generatef("Integer option %d holds %.17g, which is outside the 32-bit range [%d, %d].", "bmSession",
                               iSlot, dValue, INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(dTruncated);
} catch (BmException& e) {
    e.AddCallpath("GetInt", "bmSession");
    throw;
}

bool bmSession::GetBool(int iSlot) const
try {
    checkNumericAccess(iSlot, TYPE_BOOL, "Invalid request for boolean.");
    // Non-zero values count as true, so a stored 2.0 or 0.5 does too.
    return m_vNumeric.GetElement(static_cast<uint32_t>(iSlot)) != 0.0;
} catch (BmException& e) {
    e.AddCallpath("GetBool", "bmSession");
    throw;
}

double bmSession::GetDouble(int iSlot) const
try {
    checkNumericAccess(iSlot, TYPE_DOUBLE, "Invalid request for double.");
    return m_vNumeric.GetElement(static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath("GetDouble", "bmSession");
    throw;
}

void bmSession::SetInt(int iSlot, int32_t iValue)
try {
    checkNumericAccess(iSlot, TYPE_INT, "Invalid request to set int.");
    // A double holds every 32-bit integer exactly, so GetInt gives back the same value.
    m_vNumeric.PutElement(static_cast<double>(iValue), static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath("SetInt", "bmSession");
    throw;
}

void bmSession::SetBool(int iSlot, bool bValue)
try {
    checkNumericAccess(iSlot, TYPE_BOOL, "Invalid request to set boolean.");
    m_vNumeric.PutElement(bValue ? 1.0 : 0.0, static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath("SetBool", "bmSession");
    throw;
}

void bmSession::SetDouble(int iSlot, double dValue)
try {
    checkNumericAccess(iSlot, TYPE_DOUBLE, "Invalid request to set double.");
    m_vNumeric.PutElement(dValue, static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath("SetDouble", "bmSession");
    throw;
}

const char* bmSession::GetString(int iSlot, BmString* pOut) const
try {
    if (iSlot < 0 || iSlot >= NUM_STRING_VARS) BmException::Generatef("Requesting invalid string value %d", "bmSession", iSlot);
    *pOut = m_vStrings.GetElement(static_cast<uint32_t>(iSlot));
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetString", "bmSession");
    throw;
}

size_t bmSession::GetStringLimit(int iSlot, const char** psField)
{
    struct Slot {
        const char* sField;
        size_t limit;
    };
    // Indexed by string slot, so the rows must stay in slot order; the name in a row is what a
    // length message shows for that slot. A new slot needs a row here: a missing one would be
    // filled with a null name and a limit of 0.
    static const Slot kSlots[NUM_STRING_VARS] = {
        {"data file name", bmTextLimits::kPath},
        {"program version", bmTextLimits::kName},
        {"file version", bmTextLimits::kName},
        {"string option 3", bmTextLimits::kTitle},
        {"data file checksum", bmTextLimits::kName},
        {"session note", bmTextLimits::kNote},
        {"variance-covariance matrix file name", bmTextLimits::kPath},
        {"interval name", bmTextLimits::kTitle},
    };
    // Slots beyond the current layout, kept from a newer block, take a title's limit.
    const Slot slot = iSlot >= 0 && iSlot < NUM_STRING_VARS ? kSlots[iSlot] : Slot{"string option", bmTextLimits::kTitle};
    if (psField != nullptr) *psField = slot.sField;
    return slot.limit;
}

void bmSession::SetString(int iSlot, const char* sText)
try {
    if (iSlot >= NUM_STRING_VARS) BmException::Generatef("String variable %d does not exist", "bmSession", iSlot);
    const char* sField = nullptr;
    const size_t limit = GetStringLimit(iSlot, &sField);
    // The length is checked before the slot is replaced, so a refused text leaves the old one in
    // place.
    BmRequireTextLength(sField, sText, limit, kClass);
    m_vStrings.PutElement(BmString(sText), static_cast<uint32_t>(iSlot));
} catch (BmException& e) {
    e.AddCallpath("SetString", "bmSession");
    throw;
}

void bmSession::SetHeterOptions(Heter eHeter)
try {
    SetInt(HETER_ERRORS, eHeter);
} catch (BmException& e) {
    e.AddCallpath("SetHeterOptions()", "bmSession");
    throw;
}

// ---------------------------------------------------------------- derived getters

char bmSession::GetDelimiterChar(int iDelimiter)
try {
    switch (iDelimiter) {
    case DELIM_TAB: return '\t';
    case DELIM_SPACE: return ' ';
    case DELIM_COMMA: return ',';
    case DELIM_SEMICOLON: return ';';
    default: BmException::Generate("Invalid call to GetDelimiterChar()", "bmSession");
    }
} catch (BmException& e) {
    e.AddCallpath("GetDelimiterChar()", "bmSession");
    throw;
}

const char* bmSession::GetMissingString(BmString* pOut) const
try {
    const int32_t iMissing = GetInt(MISSING_CHARACTER);
    switch (iMissing) {
    // Blank means one space, not an empty text.
    case MISSING_BLANK: *pOut = " "; break;
    case MISSING_PERIOD: *pOut = "."; break;
    case MISSING_NA: *pOut = "NA"; break;
    default: BmException::Generatef("Missing character %i not recognized.", "bmSession", static_cast<int>(iMissing));
    }
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetMissingString()", "bmSession");
    throw;
}

// Codes outside 0 and 1 still give a character: here everything but 1 reads as a period, and in
// the thousands getter everything but 0 reads as a comma. A stored 2 therefore gives '.' for
// decimals and ',' for thousands.
char bmSession::GetDecimalSeparatorChar() const { return GetInt(DECIMAL_SEPARATOR) == 1 ? ',' : '.'; }

char bmSession::GetThousandSeparatorChar() const { return GetInt(THOUSANDS_SEPARATOR) == 0 ? '.' : ','; }

const char* bmSession::GetIntervalName(BmString* pOut, IntervalFormat eFormat) const
{
    *pOut = m_vStrings.GetElement(STR_INTERVAL_NAME);
    // The default name "Annual" gives "ANNUAL", "annual" or "Annual". Capitalizing changes the
    // first letter and keeps the rest as stored, so "semi-Annual" becomes "Semi-Annual". Other
    // format values return the stored text as it is.
    switch (eFormat) {
    case INTERVAL_UPPER: pOut->ToUppercase(); break;
    case INTERVAL_LOWER: pOut->ToLowercase(); break;
    case INTERVAL_CAPITALIZED:
        // An empty interval name stays empty.
        if (!pOut->GetIsEmpty()) {
            BmString sFirst = pOut->GetSubstring(0, 1);
            sFirst.ToUppercase();
            sFirst << pOut->GetSubstring(1);
            *pOut = sFirst;
        }
        break;
    default: break;
    }
    return pOut->GetCString();
}

// Builds the text from an optional "A", the first letter of the interval name in upper case, and
// "PC". "Annual" gives "APC", or "AAPC" for the average change; "Monthly" gives "MPC" and "AMPC".
// INTERVAL_LOWER is the one format with an effect here and lowers the finished text, as in "aapc".
const char* bmSession::GetIntervalAbbrev(BmString* pOut, IntervalAbbrev eAbbrev, IntervalFormat eFormat) const
{
    pOut->Clear();
    if (eAbbrev == ABBREV_AVERAGE_CHANGE) *pOut << "A";
    // Without an interval name there is no interval letter: "PC" or "APC".
    const BmString& sInterval = m_vStrings.GetElement(STR_INTERVAL_NAME);
    if (!sInterval.GetIsEmpty()) {
        BmString sFirst = sInterval.GetSubstring(0, 1);
        sFirst.ToUppercase();
        *pOut << sFirst;
    }
    *pOut << "PC";
    if (eFormat == INTERVAL_LOWER) pOut->ToLowercase();
    return pOut->GetCString();
}

const char* bmSession::GetProgramVersion(BmString* pOut) const
try {
    *pOut = m_vStrings.GetElement(STR_PROGRAM_VERSION);
    return pOut->GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetProgramVersion", "bmSession");
    throw;
}

double bmSession::GetProgramVersAsDouble() const
try {
    BmString sVersion = m_vStrings.GetElement(STR_PROGRAM_VERSION);
    // The dots come out and a single one goes back in after the first character, so that a version
    // with several dots still converts to one number: "4.9.1" becomes "491" and then "4.91". This
    // counts on a primary version number of one digit.
    sVersion.Compress('V');
    sVersion.Compress('.');
    // No digits at all: no version, which reads as 0.0 like an empty file version.
    if (sVersion.GetIsEmpty()) return 0.0;
    sVersion.Insert(BmString("."), 1);
    return bmSessionDetail::CAtof(sVersion.GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetProgramVersAsDouble", "bmSession");
    throw;
}

double bmSession::GetFileVersionAsDouble() const
try {
    return bmSessionDetail::CAtof(m_vStrings.GetElement(STR_FILE_VERSION).GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetFileVersionAsDouble()", "bmSession");
    throw;
}

void bmSession::SetDataFileChecksum(const char* sChecksum)
try {
    SetString(STR_DATA_CHECKSUM, sChecksum);
} catch (BmException& e) {
    e.AddCallpath("SetDataFileChecksum()", "bmSession");
    throw;
}

const char* bmSession::GetDataFileChecksum(BmString* pOut) const
try {
    return GetString(STR_DATA_CHECKSUM, pOut);
} catch (BmException& e) {
    e.AddCallpath("GetDataFileChecksum()", "bmSession");
    throw;
}

// Tests the raw slot, so values other than 0 count as a comparison, and a session whose list lacks
// the slot counts as none.
bool bmSession::IsComparison() const { return storedNumeric(COMPARISON_TYPE) != 0.0; }

bool bmSession::IsJumpRun() const { return storedNumeric(JUMP_COMP_TYPE) != 0.0; }

bool bmSession::IsJumpRunWithMultipleTypes() const
{
    const double d = storedNumeric(JUMP_COMP_TYPE);
    // The values are compared exactly, without the truncation GetInt does: a stored 3.5 is a jump
    // run but not one with multiple types.
    return d == 3.0 || d == 4.0 || d == 5.0 || d == 6.0;
}

bool bmSession::IsDelayRun() const
{
    // Three conditions must hold together: the file version, the delay flag and a run type of
    // exactly 2. After Init the file version is empty and reads as 0.0, so the answer stays false
    // until a version of 4.2 or later is set, whatever the two slots hold.
    return GetFileVersionAsDouble() >= 4.2 && storedNumeric(DELAY_SESSION) != 0.0 && storedNumeric(DELAY_RUN_TYPE) == 2.0;
}

bmSession::AdvancedAnalysisType bmSession::GetAdvancedAnalysisType() const
{
    const int32_t iComparison = GetInt(COMPARISON_TYPE);
    // The order decides when several slots are set: a pairwise or cluster comparison wins, and the
    // jump slot is looked at only when neither is chosen.
    if (iComparison == COMPARE_PAIRWISE) return ADVANCED_PAIRWISE;
    if (iComparison == COMPARE_CLUSTER) return ADVANCED_CLUSTER;
    if (GetInt(JUMP_COMP_TYPE) > 0) return ADVANCED_JUMP_CR;
    return ADVANCED_NONE;
}

int bmSession::GetCompressionDirection() const
{
    const double d = std::trunc(storedNumeric(COMPRESSION_DIRECTION));
    // A value no int can hold, or a NaN, falls back to backward here, where GetInt would raise.
    // This differs from the forward direction that Init sets, so a damaged value does not act like
    // an unset one.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return COMPRESS_BACKWARD;
    return static_cast<int>(d);
}

uint32_t bmSession::GetEmpiricalQuantileSeedUsed(int iRunIndex) const
{
    // 32-bit unsigned arithmetic that wraps, so every stored seed gives the same
    // sequence on every machine.
    const uint32_t s = static_cast<uint32_t>(GetInt(EMPQ_SEED));
    switch (GetInt(EMPQ_SEED_TYPE)) {
    case EMPQ_SAME_SEED: return s;
    case EMPQ_VARYING_SEED: {
        const uint32_t i = static_cast<uint32_t>(iRunIndex);
        // With seed 10000 the runs 0, 1 and 2 get 10000, 2 * 10000 + 1 = 20001 and 3 * 10000 + 2 =
        // 30002. For run 0 this formula and the one below agree, so the two branches differ only
        // for a negative index; -1 makes i + 1 wrap to 0 and gives 0.
        if (iRunIndex > 0) return (i + 1u) * s + i;
        return (i + 1u) * s;
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------- cohort selection

void bmSession::SetSelectCohortsVector(bool bUse)
try {
    m_vUserSelectedCohorts.RemoveAllElements();
    // One flag is made for each label present now, so this has to run after the labels have been
    // added; AddCohortLabel does not add a flag for a later one. With no labels the list stays
    // empty, which GetUserSelectedUseCohort takes as no selection.
    for (uint32_t i = 0; i < m_pCohortLabels->GetNumElements(); ++i) m_vUserSelectedCohorts.AddElement(bUse);
} catch (BmException& e) {
    e.AddCallpath("SetSelectCohortsVector()", "bmSession");
    throw;
}

bool bmSession::GetUserSelectedUseCohort(int iCohortIndex) const
try {
    const int n = GetUserSelectedUseCohortSize();
    // An empty list means that no selection was made: every cohort is used, and the index is not
    // checked.
    if (n == 0) return true;
    if (iCohortIndex < 0 || iCohortIndex >= n) {
        BmString sMessage;
        sMessage << "Index out of range.  Requested index = " << iCohortIndex << ".  Vector size = " << n;
        BmGenerateException(sMessage.GetCString(), "bmSession::GetUserSelectedUseCohort(int iCohortIndex)");
    }
    return m_vUserSelectedCohorts.GetElement(static_cast<uint32_t>(iCohortIndex));
} catch (BmException& e) {
    e.AddCallpath("GetUserSelectedUseCohort(int)", "bmSession");
    throw;
}

int bmSession::GetNumSelectedCohorts() const
try {
    // Counts stored flags, so without a selection this and GetNumExcludedCohorts both give 0,
    // although GetUserSelectedUseCohort then says yes for every cohort. A result of 0 alone does
    // not mean that no cohort is used.
    int n = 0;
    for (uint32_t i = 0; i < m_vUserSelectedCohorts.GetNumElements(); ++i)
        if (m_vUserSelectedCohorts.GetElement(i)) ++n;
    return n;
} catch (BmException& e) {
    e.AddCallpath("GetNumSelectedCohorts()", "bmSession");
    throw;
}

int bmSession::GetNumExcludedCohorts() const
try {
    int n = 0;
    for (uint32_t i = 0; i < m_vUserSelectedCohorts.GetNumElements(); ++i)
        if (!m_vUserSelectedCohorts.GetElement(i)) ++n;
    return n;
} catch (BmException& e) {
    e.AddCallpath("GetNumExcludedCohorts()", "bmSession");
    throw;
}

const char* bmSession::GetCohortLabelVectorString(int i) const
{
    return m_pCohortLabels->GetElement(static_cast<uint32_t>(i)).GetCString();
}

bool bmSession::GetExecuteVaryingObs(int i) const { return m_vExecuteVaryingObs.GetElement(static_cast<uint32_t>(i)); }

BmVector<BmString> bmSession::GetSelectedNodesVector(int i) const
{
    return m_vSelectedNodes.GetElement(static_cast<uint32_t>(i));
}

// ---------------------------------------------------------------- parts

void bmSession::SetAdjustmentGroupLabels(const bmAdjGroupLabels* pLabels)
try {
    if (pLabels == nullptr) BmException::Generate("Null pointer passed in as argument.", "bmSession");
    // The checks come before the assignment, so labels that are too long leave the current ones
    // unchanged.
    RequireLabels("start group label", pLabels->GetStartGroupLabels());
    RequireLabels("end group label", pLabels->GetEndGroupLabels());
    BmRequireTextLength("group label suffix", static_cast<size_t>(pLabels->GetSuffixLabel().GetLength()),
                        bmTextLimits::kLabel, kClass);
    m_AdjGroupLabels = *pLabels;
} catch (BmException& e) {
    e.AddCallpath("SetAdjustmentGroupLabels()", kClass);
    throw;
}

// A type of its own lets a caller catch this case apart from other errors. Handlers for
// BmException& catch it too, and their plain throw passes it on with this type intact.
bmCohortLabelTooLongException::bmCohortLabelTooLongException(const char* message, const char* source)
    : BmException(message, source, BmException::LevelNotification)
{
}

void bmSession::RequireCohortLabel(const BmString& sLabel)
{
    const size_t length = static_cast<size_t>(sLabel.GetLength());
    // The limit counts bytes, not characters, and a label of exactly that length is accepted.
    if (length <= bmTextLimits::kLabel) return;
    BmString sMessage;
    sMessage << "The cohort label \"" << BmShortened(sLabel) << "\" is ";
    sMessage << static_cast<unsigned long long>(length) << " bytes long; the limit is "
             << static_cast<unsigned long long>(bmTextLimits::kLabel) << " bytes.";
    throw bmCohortLabelTooLongException(sMessage.GetCString(), kClass);
}

void bmSession::AddCohortLabel(const BmString& sLabel)
try {
    // Checked before the shared list is split, so a refused label neither copies nor changes it.
    RequireCohortLabel(sLabel);
    // A list shared with a copy of the session is copied before it changes.
    if (m_pCohortLabels.use_count() > 1) m_pCohortLabels = std::make_shared<BmVector<BmString>>(*m_pCohortLabels);
    m_pCohortLabels->AddElement(sLabel);
} catch (BmException& e) {
    e.AddCallpath("AddCohortLabel()", kClass);
    throw;
}

void bmSession::AddSelectedNodesVector(const BmVector<BmString>& vNodes)
try {
    RequireLabels("selected tree node", vNodes);
    m_vSelectedNodes.AddElement(vNodes);
} catch (BmException& e) {
    e.AddCallpath("AddSelectedNodesVector()", kClass);
    throw;
}

void bmSession::AddAdjustmentFormat(const bmAdjustVarFormat& format)
try {
    RequireGroupLabels(format, "an adjustment format");
    m_vAdjustVarFormats.AddElement(format);
} catch (BmException& e) {
    e.AddCallpath("AddAdjustmentFormat()", kClass);
    throw;
}

void bmSession::AddUserDefinedCohortClusterFormat(const bmClusterFormat& format)
try {
    BmRequireTextLength("cluster format name", format.GetName().size(), bmTextLimits::kName, kClass);
    // Every group is checked before the format is added, so one label that is too long keeps the
    // whole format out.
    for (int i = 0; i < format.GetNumFormats(); ++i) RequireGroupLabels(format.GetFormat(i), "a cluster format group");
    m_vUserClusterFormats.AddElement(format);
} catch (BmException& e) {
    e.AddCallpath("AddUserDefinedCohortClusterFormat()", kClass);
    throw;
}

void bmSession::AddLastYValue(const LastYValue& value)
try {
    BmRequireTextLength("last value of the independent variable", static_cast<size_t>(value.sIndepValue.GetLength()),
                        bmTextLimits::kLabel, kClass);
    BmRequireTextLength("last value of the response", static_cast<size_t>(value.sDepValue.GetLength()),
                        bmTextLimits::kLabel, kClass);
    BmRequireTextLength("last standard error", static_cast<size_t>(value.sStdError.GetLength()), bmTextLimits::kLabel,
                        kClass);
    m_vLastYValues.AddElement(value);
} catch (BmException& e) {
    e.AddCallpath("AddLastYValue()", kClass);
    throw;
}

void bmSession::SetTempInputFileName(const char* sName)
try {
    BmRequireTextLength("temporary input file name", sName, bmTextLimits::kPath, kClass);
    m_sTempInputFileName = sName;
} catch (BmException& e) {
    e.AddCallpath("SetTempInputFileName()", kClass);
    throw;
}

bmAdjustVarFormat bmSession::GetAdjustmentFormat(int i) const
try {
    if (i < 0 || i >= GetNumAdjustmentFormats())
        BmException::Generate("iIndex out of range in gvAdjustVarFormats", "bmSession::GetAdjustmentFormat(int)");
    return m_vAdjustVarFormats.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetAdjustmentFormat", "bmSession");
    throw;
}

void bmSession::AddLoadErrorText(const BmString& sText)
{
    // The flag is set even for an empty text. Texts are appended as they come, without a
    // separator, and gather until ClearLoadErrorValues or Init empties them.
    m_bLoadError = true;
    m_sLoadErrorText << sText;
}

void bmSession::ClearLoadErrorValues()
{
    m_bLoadError = false;
    m_sLoadErrorText.Clear();
}

void bmSession::SetVersion()
try {
    BmString sVersion;
    // There is one dot, after the primary number; the other three follow without any. Numbers 4,
    // 9, 1 and 0 give "4.910", which GetProgramVersAsDouble takes apart and rebuilds in the same
    // form.
    sVersion << PRIMARY_VERSION_NUM << "." << MAJOR_VERSION_NUM << MINOR_VERSION_NUM << UPDATE_VERSION_NUM;
    SetString(STR_PROGRAM_VERSION, sVersion.GetCString());
} catch (BmException& e) {
    e.AddCallpath("SetVersion()", "bmSession");
    throw;
}

void bmSession::SetVersion(const char* sVersion)
try {
    SetString(STR_PROGRAM_VERSION, sVersion);
} catch (BmException& e) {
    e.AddCallpath("SetVersion(const char*)", "bmSession");
    throw;
}
