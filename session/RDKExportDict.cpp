// RDKExportDict, RDKVariable, IniSessionDict: reading both Ratedesk dictionary layouts.
#include "session/RDKExportDict.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// Numbers in dictionaries are written with '.' whatever the desktop's locale. A value
// must be a number as a whole: a text such as "abc" or "0,05" would otherwise read as 0
// and silently change the run, so it is refused, naming the dictionary, the value and
// the option, in the words of the other option errors of the reader.
const locale_t& DictCLocale()
{
    // A function-local static: the locale is made on the first call, once even when threads race,
    // and then shared by every conversion.
    static const locale_t handle = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return handle;
}

// The option's name as the messages show it: the key with its first letter capitalised.
BmString OptionName(const char* sKey)
{
    BmString sName(sKey);
    // The empty test comes first because it guards the access to the first character. "num cores"
    // becomes "Num cores"; a key that starts with anything but a to z stays as it is.
    if (!sName.GetIsEmpty() && sName[0] >= 'a' && sName[0] <= 'z') sName[0] = static_cast<char>(sName[0] - 'a' + 'A');
    return sName;
}

[[noreturn]] void RaiseNotANumber(const char* sPath, const char* sKey, const BmString& sValue)
{
    // The first sPath fills the argument that elsewhere names the raising class; the second one
    // fills the first %s. The value is shown as it was written, before any blanks are taken out.
    BmException::GenerateNotificationf("Error in ini file: %s.  %s is not a valid value for variable '%s'.", sPath, sPath,
                                       sValue.GetCString(), OptionName(sKey).GetCString());
}

// Converts the whole text or raises; it has no fallback value, so callers test for an empty option
// first.
double DictAtof(const char* sPath, const char* sKey, const BmString& sValue)
{
    BmString sText(sValue);
    sText.Deblank();
    // Points into sText, so sText must stay unchanged until the checks below are done.
    const char* pBegin = sText.GetCString();
    char* pEnd = nullptr;
    const double dValue = strtod_l(pBegin, &pEnd, DictCLocale());
    // For "0,05" strtod_l stops at the comma, so *pEnd is not the terminator and the value is
    // refused. The isfinite test refuses "inf" and "nan", which strtod_l accepts, and "1e999",
    // which overflows to infinity.
    if (sText.GetIsEmpty() || pEnd == pBegin || *pEnd != '\0' || !std::isfinite(dValue))
        RaiseNotANumber(sPath, sKey, sValue);
    return dValue;
}

// Goes through double, so "1e5" is accepted as 100000. A double holds every int32 exactly, so
// nothing is lost on the way.
int32_t DictAtoiInRange(const char* sPath, const char* sKey, const BmString& sValue, int32_t iMin, int32_t iMax)
{
    const double dValue = DictAtof(sPath, sKey, sValue);
    // "10" and "10.0" are the integer 10; "1.5" is no integer option's value.
    if (dValue != std::floor(dValue)) RaiseNotANumber(sPath, sKey, sValue);
    // Must precede the cast, because converting a double outside the int32 range is undefined
    // behaviour. The message gives the bounds, so the user sees a different error from that for a
    // malformed number.
    if (dValue < iMin || dValue > iMax) {
        BmException::GenerateNotificationf("Error in ini file: %s.  %s is outside the range of variable '%s', [%d, %d].",
                                           sPath, sPath, sValue.GetCString(), OptionName(sKey).GetCString(),
                                           static_cast<int>(iMin), static_cast<int>(iMax));
    }
    return static_cast<int32_t>(dValue);
}

int32_t DictAtoi(const char* sPath, const char* sKey, const BmString& sValue)
{
    return DictAtoiInRange(sPath, sKey, sValue, INT32_MIN, INT32_MAX);
}

// The bounds are those of a short, so "40000" is reported as outside [-32768, 32767] and the
// narrowing cast never changes a value.
short DictAtoiShort(const char* sPath, const char* sKey, const BmString& sValue)
{
    return static_cast<short>(DictAtoiInRange(sPath, sKey, sValue, INT16_MIN, INT16_MAX));
}

BmString FullPathOf(const char* sPath)
{
    BmString sValue(sPath);
    // An option that is not set stays empty here and never reaches BmFileName.
    if (sValue.GetIsEmpty()) return sValue;
    BmFileName name;
    name.SetFullPath(sValue.GetCString());
    return BmString(name.GetFullPath());
}

// This list and the four after it hold the column names that IsCalculatedVariable looks for, one
// list per session type. They are matched against the names in the dictionary, so a changed
// spelling turns a calculated variable into a table variable. The closing nullptr ends the search
// loop and must stay last.
const char* const kRateNames[] = {"Crude Rate", "Age-Adjusted Rate", "Crude Rate/Trend", "Age-Adjusted Rate/Trend",
                                  "Count", "Population", "Lower Confidence Interval", "Upper Confidence Interval",
                                  "Standard Error", "Standard Error/P-Value", nullptr};
const char* const kSurvivalNames[] = {"Page type", "Interval", "Alive at Start", "Died", "Lost to Followup",
                                      "Withdrawn", "Adjusted Alive", "Observed Survival (Interval)",
                                      "Observed Survival (Cum)", "Expected Survival (Interval)",
                                      "Expected Survival (Cum)", "Relative Survival (Interval)",
                                      "Relative Survival (Cum)", "Observed SE's (Interval)", "Observed SE's (Cum)",
                                      "Relative SE's (Interval)", "Relative SE's (Cum)", "All Causes (Cum)",
                                      "Cancer (Interval)", "Cancer (Cum)", "Other Causes (Interval)",
                                      "Other Causes (Cum)", "Cancer SE's (Interval)", "Cancer SE's (Cum)",
                                      "Other Causes SE's (Interval)", "Other Causes SE's (Cum)", nullptr};
const char* const kCaseListingNames[] = {"Vital status recode (study cutoff used)", "Month of diagnosis recode",
                                         "Year of diagnosis", "Month of follow-up recode", "Year of follow-up recode",
                                         "End Calc Vital Status (Adjusted)", "Begin Calc Age (Adjusted)",
                                         "Number of Intervals (Calculated)", "Cumulative Expected (Calculated)",
                                         "Final Interval Expected (Lookup)", nullptr};
const char* const kFrequencyNames[] = {"Count", "Row Percent", "Cumulative Row Percent", "Column Percent",
                                       "Cumulative Column Percent", "Trend", "Lower Confidence Interval",
                                       "Upper Confidence Interval", nullptr};
const char* const kPrevalenceNames[] = {"Time Prior To Prevalence Date", "Crude Percent", "Standard Error (Percent)",
                                        "Lower Confidence Interval (Percent)",
                                        "Upper Confidence Interval (Percent)", "Count", "Standard Error (Count)",
                                        "Lower Confidence Interval (Count)", "Upper Confidence Interval (Count)",
                                        "Population", "Known Alive", "Lost", "Lost Estimated Alive", "Dead", nullptr};

// Accepts just these four words. An empty value is refused like an unknown one, which makes the
// delimiter a required option in both layouts.
char DelimiterFromText(const BmString& sValue)
{
    if (sValue == "tab") return '\t';
    if (sValue == "space") return ' ';
    if (sValue == "comma") return ',';
    if (sValue == "semi-colon") return ';';
    // No return follows: the function counts on Generatef to throw.
    BmException::Generatef("\"%s\" is not a supported Field delimiter.", "RDKExportDict", BmShortened(sValue).GetCString());
}

// Unlike the delimiter, this never raises: an empty or unknown text gives a single space.
BmString MissingFromText(const BmString& sValue)
{
    if (sValue == "period") return BmString(".");
    if (sValue == "NA") return BmString("NA");
    return BmString(" ");
}

BmString Lowered(const BmString& sValue)
{
    BmString sLower(sValue);
    sLower.ToLowercase();
    return sLower;
}

} // namespace

// ============================================================== RDKVariable

RDKVariable::RDKVariable()
try {
    Init();
} catch (BmException& e) {
    e.AddCallpath("RDKVariable()", "RDKVariable");
    throw;
}

// The position argument is not kept; a variable's position is its place in the dictionary's list,
// see GetVariablePosition. The format is copied, so the caller's object may go away.
RDKVariable::RDKVariable(const char* sName, short /*iPosition*/, const BmFormat& format)
try {
    Init();
    m_sName = sName;
    m_pFormat = std::make_unique<BmFormat>(format);
} catch (BmException& e) {
    e.AddCallpath("RDKVariable(const char*, short, const BmFormat&)", "RDKVariable");
    throw;
}

// Copies the format object itself, as two variables must not share one unique_ptr. A variable
// without a format gives a copy without one.
RDKVariable::RDKVariable(const RDKVariable& other)
try {
    m_sName = other.m_sName;
    if (other.m_pFormat) m_pFormat = std::make_unique<BmFormat>(*other.m_pFormat);
} catch (BmException& e) {
    e.AddCallpath("RDKVariable(const RDKVariable&)", "RDKVariable");
    throw;
}

RDKVariable& RDKVariable::operator=(const RDKVariable& other)
try {
    // Needed because the next statement frees the format: on self-assignment it would destroy the
    // very object that is to be copied.
    if (this == &other) return *this;
    m_pFormat.reset();
    m_sName = other.m_sName;
    if (other.m_pFormat) m_pFormat = std::make_unique<BmFormat>(*other.m_pFormat);
    return *this;
} catch (BmException& e) {
    e.AddCallpath("operator=()", "bmSession");
    throw;
}

RDKVariable::~RDKVariable() = default;

void RDKVariable::Init()
{
    m_sName.Clear();
    m_pFormat.reset();
}

void RDKVariable::Clear()
try {
    m_pFormat.reset();
    Init();
} catch (BmException& e) {
    e.AddCallpath("Clear()", "bmSession");
    throw;
}

void RDKVariable::SetFormat(const BmFormat& format)
{
    m_pFormat = std::make_unique<BmFormat>(format);
}

// The reference points into this variable and ends with the next SetFormat, Clear, Read or
// assignment. A variable without a format raises instead of returning an empty one.
const BmFormat& RDKVariable::GetFormat() const
try {
    if (!m_pFormat) BmException::Generatef("Variable \"%s\" does not have a format.", "RDKVariable",
                                          BmShortened(m_sName).GetCString());
    return *m_pFormat;
} catch (BmException& e) {
    e.AddCallpath("GetFormat()", "RDKVariable");
    throw;
}

// The returned pointer is the text of the caller's sLabel, so it is good only as long as that
// string lives unchanged.
const char* RDKVariable::GetLabel(short iValue, BmString& sLabel) const
try {
    if (!m_pFormat) BmException::Generatef("No format exists for %s.", "RDKVariable", BmShortened(m_sName).GetCString());
    BmString sValue;
    // The format is searched by text, so the number 3 is looked up as "3".
    sValue << iValue;
    const int32_t iLine = m_pFormat->GetIndexFromValue(sValue.GetCString(), true, true);
    // A negative index means the format has no line for this value. That is an error here, so the
    // caller never gets a blank label.
    if (iLine < 0)
        BmException::Generatef("Requesting label for value %d and variable %s format.", "RDKVariable",
                               static_cast<int>(iValue), m_sName.GetCString());
    sLabel = m_pFormat->GetLabel(iLine);
    return sLabel.GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetLabel()", "RDKVariable");
    throw;
}

// Tells a computed result column from a table variable by name alone, with the list chosen by
// session type. The Get...CalculatedVariable and Get...TableVariable methods of RDKExportDict all
// rest on it.
bool RDKVariable::IsCalculatedVariable(int iSessionType) const
try {
    const char* const* pNames = nullptr;
    switch (iSessionType) {
    case 0: pNames = kRateNames; break;
    case 1: pNames = kSurvivalNames; break;
    case 2: pNames = kCaseListingNames; break;
    case 4: pNames = kFrequencyNames; break;
    case 7: pNames = kPrevalenceNames; break;
    // Raises for any type without a list, including the 10 that RDKExportDict::Init sets before a
    // type is known. It also keeps pNames from being null in the loop below.
    default: BmException::GenerateNotification("Session type is unknown. Dictionary is out of date.", "RDKVariable");
    }
    for (; *pNames != nullptr; ++pNames)
        if (m_sName == *pNames) return true;
    return false;
} catch (BmException& e) {
    e.AddCallpath("IsCalculatedVariable()", "RDKVariable");
    throw;
}

// Writes the name, a flag and, only when the flag is true, the whole format as text. Read takes
// them back in the same order, so the two must be changed together.
void RDKVariable::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Null pointer.", "RDKVariable");
    pIO->WriteCString(m_sName.GetCString());
    pIO->WriteBool(m_pFormat != nullptr);
    if (m_pFormat) {
        BmString sWhole;
        m_pFormat->GetWholeFormat(sWhole);
        pIO->WriteCString(sWhole.GetCString());
    }
} catch (BmException& e) {
    e.AddCallpath("Write()", "RDKVariable");
    throw;
}

void RDKVariable::Read(BmIO_File* pIO)
try {
    if (pIO == nullptr) BmException::Generate("Null pointer.", "RDKVariable");
    pIO->ReadCString(m_sName);
    // Dropped before the flag is read, so a record without a format does not leave the former one
    // in place.
    m_pFormat.reset();
    if (pIO->ReadBool()) {
        BmString sWhole;
        pIO->ReadCString(sWhole);
        auto pFormat = std::make_unique<BmFormat>();
        // An empty text still gives the variable a format, an empty one, so that the flag written
        // by Write survives the round trip.
        if (!sWhole.GetIsEmpty()) pFormat->SetWholeFormat(sWhole.GetCString(), false);
        // Moved in only once it is filled: if parsing raises, the variable has no format instead
        // of a half-read one.
        m_pFormat = std::move(pFormat);
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "RDKVariable");
    throw;
}

// ============================================================== IniSessionDict

IniSessionDict::IniSessionDict() = default;

IniSessionDict::IniSessionDict(const char* sPath)
try {
    // The null test must come first, as the second test reads through the pointer.
    if (sPath == nullptr || *sPath == '\0') BmException::Generate("Empty string pointer passed to constructor.", "IniSessionDict");
    Setup(sPath);
} catch (BmException& e) {
    e.AddCallpath("IniExportDict(const char*)", "IniSessionDict");
    throw;
}

void IniSessionDict::CreateDictFromFile(const char* sPath)
try {
    if (sPath == nullptr || *sPath == '\0')
        BmException::Generate("Empty string pointer passed to CreateDictFromFile.", "IniSessionDict");
    Setup(sPath);
} catch (BmException& e) {
    e.AddCallpath("CreateDictFromFile(const char*)", "IniSessionDict");
    throw;
}

// The file is opened before Init, so if opening raises, the options read earlier are still there.
// Init then clears them, so that options missing from the new file do not keep the values of the
// old one.
void IniSessionDict::Setup(const char* sPath)
try {
    BmIniFile file(sPath);
    Init();
    ReadSessionOptionsSection(file);
} catch (BmException& e) {
    e.AddCallpath("Setup(const char*)", "IniSessionDict");
    throw;
}

// Resets by assigning a default-constructed object, so a field added to the class is reset without
// a change here. The default constructor does not call Init; if it did, this would recurse.
void IniSessionDict::Init()
try {
    // The three fields that Init leaves alone keep their initial values.
    const short iHetLocation = iHeterErrorVarLocation;
    const int32_t iSeed = iEmpiricalQuantileSeed;
    const int32_t iSeedType = iEmpiricalQuantileSeedType;
    *this = IniSessionDict();
    // These two starting values are set here, after the assignment, and so exist only once Init
    // has run. An object made by the default constructor alone does not get them from here.
    sDataFileName = "EMPTY";
    sModel = "ln";
    iHeterErrorVarLocation = iHetLocation;
    iEmpiricalQuantileSeed = iSeed;
    iEmpiricalQuantileSeedType = iSeedType;
} catch (BmException& e) {
    e.AddCallpath("Init()", "IniSessionDict");
    throw;
}

// Reads the options one by one into v and converts them. An empty value mostly leaves the field at
// what Init gave it; "rates per n" and "pairwise" are set either way. The order matters in places:
// the run type, the model selection method and the method decide whether later keys are looked at.
void IniSessionDict::ReadSessionOptionsSection(const BmIniFile& file)
try {
    const BmIniSection* pSection = file.GetSection("Session Options");
    // A file without this section is no error: all options stay as Init left them.
    if (pSection == nullptr) return;
    const BmIniSection& s = *pSection;
    auto value = [&s](const char* sKey) { return s.GetString(sKey); };
    BmString v;
    // The numeric options, converted from the value just read into v.
    const char* sPath = file.GetName();
    // These three convert whatever v holds at the time; the key they are given only names the
    // option in an error message. So v must be assigned from the same key just before the call.
    auto asDouble = [&](const char* sKey) { return DictAtof(sPath, sKey, v); };
    auto asInt = [&](const char* sKey) { return DictAtoi(sPath, sKey, v); };
    auto asShort = [&](const char* sKey) { return DictAtoiShort(sPath, sKey, v); };

    if (!(v = value("datafile name")).GetIsEmpty()) sDataFileName = v;
    if (!(v = value("variance covariance matrix filename")).GetIsEmpty()) sVarCovMatrixFileName = v;
    // Stored in lower case, so "LN" in the file equals the "ln" that Init sets.
    if (!(v = value("model")).GetIsEmpty()) sModel = Lowered(v);
    if (!(v = value("minimum bendmarks")).GetIsEmpty()) iMinBendmarks = asShort("minimum bendmarks");
    if (!(v = value("maximum bendmarks")).GetIsEmpty()) iMaxBendmarks = asShort("maximum bendmarks");
    if (!(v = value("num cores")).GetIsEmpty()) iNumCores = asShort("num cores");
    if (!(v = value("data shift")).GetIsEmpty()) dDataShift = asDouble("data shift");
    // Only "calculated", in any case, gives 0; every other text gives 1.
    if (!(v = value("run type")).GetIsEmpty()) iRunType = Lowered(v) == "calculated" ? 0 : 1;
    // An unknown text is not refused but gives 4.
    if (!(v = value("dependent variable type")).GetIsEmpty()) {
        const BmString l = Lowered(v);
        if (l == "crude rate") iDependentVarType = 1;
        else if (l == "count") iDependentVarType = 0;
        else if (l == "proportion") iDependentVarType = 2;
        else if (l == "percent") iDependentVarType = 3;
        else iDependentVarType = 4;
    }
    // An unknown text leaves the option as it was. The codes skip 3.
    if (!(v = value("het error")).GetIsEmpty()) {
        const BmString l = Lowered(v);
        if (l == "constant variance") iHeterErrorOption = 0;
        else if (l == "poisson count") iHeterErrorOption = 1;
        else if (l == "standard error") iHeterErrorOption = 2;
        else if (l == "poisson rate") iHeterErrorOption = 4;
    }
    // Depends on both options read above, so it must follow them. With run type 1 and "standard
    // error" (2) or "poisson rate" (4), the location is required and its absence raises. In other
    // cases the key is not read and the location keeps its value.
    if (iRunType == 1 && (iHeterErrorOption == 2 || iHeterErrorOption == 4)) {
        v = value("het error variable location");
        if (v.GetIsEmpty())
            BmException::GenerateNotificationf("Variable definition \"[%s]\" not found in %s", "RDKExportDict",
                                               "het error variable location", file.GetName());
        iHeterErrorVarLocation = asShort("het error variable location");
    }
    v = value("pairwise");
    // Any text switches the comparison on, and no text switches it off. The level and the number
    // of permutations are read only when it is on.
    bPairwise = !v.GetIsEmpty();
    if (bPairwise) {
        iPairwiseType = Lowered(v) == "parallel" ? 0 : 1;
        if (!(v = value("pairwise significance level")).GetIsEmpty())
            dPairwiseSignificanceLevel = asDouble("pairwise significance level");
        // Read as an int, so it may exceed 32767, while "num permutations" below is read as a
        // short and may not.
        if (!(v = value("pairwise number of permutations")).GetIsEmpty())
            iPairwiseNumPermutations = asInt("pairwise number of permutations");
    }
    // An unknown method raises, because the choice also decides whether "early stopping" is read
    // below. The message shows the text in lower case.
    if (!(v = value("method")).GetIsEmpty()) {
        const BmString l = Lowered(v);
        if (l == "grid") iMethod = 0;
        else if (l == "hudsons") iMethod = 1;
        else
            BmException::GenerateNotificationf("Error in ini file: %s.  %s is not a valid value for variable 'Method'.",
                                               file.GetName(), file.GetName(), l.GetCString());
    }
    if (!(v = value("min obs end")).GetIsEmpty()) iMinObsEnd = asShort("min obs end");
    if (!(v = value("min obs between")).GetIsEmpty()) iMinObsBetween = asShort("min obs between");
    if (!(v = value("num obs between")).GetIsEmpty()) iNumObsBetween = asShort("num obs between");
    if (!(v = value("autocorr errors")).GetIsEmpty()) {
        const BmString l = Lowered(v);
        // The word "estimated" is stored as 1.0; other texts must be numbers, so "0.3" gives 0.3.
        // The lowered copy serves only the comparison, and asDouble reads v.
        dAutocorrelation = l == "estimated" ? 1.0 : asDouble("autocorr errors");
    }
    // The codes do not follow the order of the tests: "data dependent selection" is 4, "wbic-alt"
    // 5 and "wbic" 6. An unknown text raises.
    if (!(v = value("model selection method")).GetIsEmpty()) {
        const BmString l = Lowered(v);
        if (l == "permutation test") iModelSelectionMethod = 0;
        else if (l == "bic") iModelSelectionMethod = 1;
        else if (l == "mbic") iModelSelectionMethod = 2;
        else if (l == "bic3") iModelSelectionMethod = 3;
        else if (l == "wbic-alt") iModelSelectionMethod = 5;
        else if (l == "wbic") iModelSelectionMethod = 6;
        else if (l == "data dependent selection") iModelSelectionMethod = 4;
        else
            BmException::GenerateNotificationf(
                "Error in ini file: %s.  %s is not a valid value for variable 'Model selection method'.",
                file.GetName(), file.GetName(), l.GetCString());
    }
    // Applies also when the file names no selection method and the default is 0. For the other
    // methods these two keys are ignored, even when their values are not numbers.
    if (iModelSelectionMethod == 0) {
        if (!(v = value("permutations significance level")).GetIsEmpty())
            dPermSignificanceLevel = asDouble("permutations significance level");
        if (!(v = value("num permutations")).GetIsEmpty()) iNumPermutations = asShort("num permutations");
    }
    // The method is tested first, so with any method but 1 the key is not read and an unknown text
    // in it does not raise.
    if (iMethod == 1 && !(v = value("early stopping")).GetIsEmpty()) {
        const BmString l = Lowered(v);
        if (l == "b-value") iEarlyStopping = 0;
        else if (l == "curtailed") iEarlyStopping = 1;
        else if (l == "fixed") iEarlyStopping = 2;
        else
            BmException::GenerateNotificationf(
                "Error in ini file: %s.  %s is not a valid value for variable 'Early stopping'.", file.GetName(),
                file.GetName(), l.GetCString());
    }
    v = value("rates per n");
    // Set whether or not the key is there: without it the value is 100000.
    iRatesPerN = v.GetIsEmpty() ? 100000 : asInt("rates per n");
    if (!(v = value("ci method")).GetIsEmpty()) {
        // Cleared first, so that only "empirical quantile fsm only" leaves it on. Both empirical
        // texts give method 3 and differ in this flag alone. An unknown text keeps the method but
        // still clears the flag.
        bEmpQFinalModelOnly = false;
        const BmString l = Lowered(v);
        if (l == "parametric") {
            iCIMethod = 0;
        } else if (l == "empirical quantile") {
            iCIMethod = 3;
            iEmpiricalQuantile = 1;
        } else if (l == "empirical quantile fsm only") {
            iCIMethod = 3;
            iEmpiricalQuantile = 1;
            bEmpQFinalModelOnly = true;
        }
    }
    if (!(v = value("number of resamples")).GetIsEmpty()) iNumResamples = asInt("number of resamples");
    if (!(v = value("delay type")).GetIsEmpty()) {
        const BmString l = Lowered(v);
        if (l == "delay") iDelayType = 1;
        else if (l == "non-delay") iDelayType = 0;
        else if (l == "both") iDelayType = 2;
    }
    // For this and the other true/false options below, only "true", in any case, switches the
    // option on. Any other text, such as "yes" or "1", switches it off without an error.
    if (!(v = value("jump model")).GetIsEmpty()) bJumpModel = Lowered(v) == "true";
    if (!(v = value("jump location")).GetIsEmpty()) dJumpLocation = asDouble("jump location");
    if (!(v = value("comparability ratio")).GetIsEmpty()) bComparabilityRatio = Lowered(v) == "true";
    if (!(v = value("comparability ratio value")).GetIsEmpty())
        dComparabilityRatioValue = asDouble("comparability ratio value");
    if (!(v = value("cr variance")).GetIsEmpty()) dCRVariance = asDouble("cr variance");
    if (!(v = value("include standard analysis")).GetIsEmpty()) bIncludeStandardAnalysis = Lowered(v) == "true";
    if (!(v = value("bendmark alpha level")).GetIsEmpty()) dBendmarkAlpha = asDouble("bendmark alpha level");
    if (!(v = value("apc alpha level")).GetIsEmpty()) dAPCAlpha = asDouble("apc alpha level");
    if (!(v = value("aapc alpha level")).GetIsEmpty()) dAAPCAlpha = asDouble("aapc alpha level");
    if (!(v = value("jump cr alpha level")).GetIsEmpty()) dJumpCRAlpha = asDouble("jump cr alpha level");
    if (!(v = value("random number generator seed")).GetIsEmpty()) iRandomSeed = asInt("random number generator seed");
    // This seed and its type are among the fields that Init keeps. When an object reads a second
    // file that lacks them, the values of the first remain.
    if (!(v = value("empirical quantile seed")).GetIsEmpty()) iEmpiricalQuantileSeed = asInt("empirical quantile seed");
    // "constant" gives 0 and any other text 1.
    if (!(v = value("empirical quantile seed type")).GetIsEmpty())
        iEmpiricalQuantileSeedType = Lowered(v) == "constant" ? 0 : 1;
    if (!(v = value("madwd")).GetIsEmpty()) bMADWD = Lowered(v) == "true";
    if (!(v = value("covid exclusion")).GetIsEmpty()) bExcludeLastPoint = Lowered(v) == "true";
    if (!(v = value("madwd psi value")).GetIsEmpty()) dMADWDPsi = asDouble("madwd psi value");
} catch (BmException& e) {
    e.AddCallpath("IniReadSessionOptionsSection()", "IniSectionDict");
    throw;
}

// ============================================================== RDKExportDict

RDKExportDict::RDKExportDict()
{
    Init();
}

// Init comes first because Setup, unlike IniSetup, does not call it. The path is made full before
// it is used, so the dictionary is opened under the same name that GetDictionaryFileName returns.
RDKExportDict::RDKExportDict(const char* sPath, bool bIniLayout)
try {
    if (sPath == nullptr || *sPath == '\0') BmException::Generate("Empty string pointer passed to constructor.", "RDKExportDict");
    Init();
    m_sDictionaryFile = FullPathOf(sPath);
    if (bIniLayout)
        IniSetup(m_sDictionaryFile.GetCString());
    else
        Setup(m_sDictionaryFile.GetCString());
} catch (BmException& e) {
    e.AddCallpath("RDKExportDict(const char*)", "RDKExportDict");
    throw;
}

// Positions count from 1, so -1 stands for "no such variable". Session type 10 has no case in
// GetVariableSection or IsCalculatedVariable, so using the variables before a type is set raises.
// The file names, titles and variable list are not touched here.
void RDKExportDict::Init()
{
    m_iSessionType = 10;
    m_iDependentVarPosition = -1;
    m_iIndependentVarPosition = -1;
    m_iCountVarPosition = -1;
    m_iPopulationVarPosition = -1;
    m_iStandardPopulationFlag = -1;
    m_vByVarPositions.RemoveAllElements();
}

// ReadVariables must follow ReadSessionOptionsSection, since the session type found there decides
// which section lists the variables. The ini file object lives only during this call, so nothing
// may keep a pointer into it.
void RDKExportDict::Setup(const char* sPath)
try {
    BmIniFile file(sPath);
    ReadSystemSection(file);
    ReadSessionOptionsSection(file);
    ReadExportOptionsSection(file);
    ReadVariables(file);
} catch (BmException& e) {
    e.AddCallpath("Setup()", "RDKExportDict");
    throw;
}

void RDKExportDict::IniSetup(const char* sPath)
try {
    BmIniFile file(sPath);
    // Must come before the sections are read: it would set the type back to 10 and
    // GetVariableSection would then raise. It also empties the by-variable positions, which
    // readVariableList only appends to.
    Init();
    IniReadDatafileOptionsSection(file);
    // Opens the same file a second time by its path; the session options are held in an object of
    // their own.
    m_IniSession = IniSessionDict(sPath);
    IniReadVariables(file);
} catch (BmException& e) {
    e.AddCallpath("IniSetup()", "RDKExportDict");
    throw;
}

// This pointer and those of the next getters refer to the member's own text, so they should not be
// kept across a change of that name.
const char* RDKExportDict::GetDataFileName() const { return m_sDataFile.GetCString(); }

// Takes the same way as the names read from a dictionary, so the stored name is a full path in
// either case.
void RDKExportDict::SetDataFileName(const BmString& sName) { m_sDataFile = FullPathOf(sName.GetCString()); }

const char* RDKExportDict::GetDictionaryFileName() const { return m_sDictionaryFile.GetCString(); }

const char* RDKExportDict::GetMatrixFileName() const { return m_sMatrixFile.GetCString(); }

// The section is required. File names that are missing from it stay empty, as FullPathOf returns
// an empty text unchanged.
void RDKExportDict::ReadSystemSection(const BmIniFile& file)
try {
    const BmIniSection* pSection = file.GetSection("System");
    if (pSection == nullptr)
        BmException::GenerateNotificationf("Section \"[%s]\" not found in %s", "RDKExportDict", "System", file.GetName());
    m_sDataFile = FullPathOf(pSection->GetString("Output filename"));
    m_sMatrixFile = FullPathOf(pSection->GetString("Matrix filename"));
    m_sDatabaseName = pSection->GetString("Database name");
    m_vTitles.RemoveAllElements();
    // Reads Title1, Title2 and so on up to the first empty one. With Title1 and Title3 but no
    // Title2, only the first is kept.
    for (int n = 1;; ++n) {
        BmString sKey;
        sKey << "Title" << n;
        const BmString sTitle = pSection->GetString(sKey.GetCString());
        if (sTitle.GetIsEmpty()) break;
        m_vTitles.AddElement(sTitle);
    }
} catch (BmException& e) {
    e.AddCallpath("ReadSystemSection()", "RDKExportDict");
    throw;
}

// Fixes the session type, from the "Type" text when the section is there and otherwise from the
// page sections the file contains. A file that allows neither raises.
void RDKExportDict::ReadSessionOptionsSection(const BmIniFile& file)
try {
    const BmIniSection* pSection = file.GetSection("Session Options");
    // Tests for a section by name without reading it; an index below 0 means it is absent.
    auto has = [&file](const char* sName) { return file.GetSectionIndex(sName) >= 0; };
    if (pSection != nullptr) {
        const BmString sType = pSection->GetString("Type");
        if (sType.GetIsEmpty()) BmException::GenerateNotification("No session type specified in dictionary file.", "RDKExportDict");
        if (sType == "Rate") {
            m_iSessionType = 0;
        } else if (sType == "Survival") {
            // A survival file is told apart by the page it holds, and the first match wins: with
            // both "Life Page Variables" and "Variables" the type is 1. If none of the four is
            // there, the type stays as it was, and after Init that makes GetVariableSection raise.
            if (has("Life Page Variables")) m_iSessionType = 1;
            else if (has("Variables")) m_iSessionType = 2;
            else if (has("Summary Page Variables")) m_iSessionType = 8;
            else if (has("Z-Statistics Page Variables")) m_iSessionType = 9;
        } else if (sType == "Case Listing") {
            m_iSessionType = 3;
        } else if (sType == "Frequency") {
            m_iSessionType = 4;
        } else if (sType == "MP-SIR") {
            m_iSessionType = 1;
        } else if (sType == "Limited-Duration Prevalence") {
            m_iSessionType = 7;
        } else if (sType == "Disparity") {
            m_iSessionType = 11;
        } else {
            BmException::GenerateNotification("This type of Dictionary is not supported at this time.", "RDKExportDict");
        }
        // Assigned to the member because pSection points into the caller's file object, which does
        // not outlive Setup.
        m_SessionOptions = *pSection;
        return;
    }
    struct Detect {
        const char* sSection;
        int iType;
    };
    static const Detect kDetect[] = {{"Summary Page Variables", 1},         {"Life Page Variables", 1},
                                     {"Z-Statistics Page Variables", 1},    {"Prevalence Page Variables", 7},
                                     {"Summary Survival Page Variables", 7}, {"Detailed Survival Page Variables", 7},
                                     {"MPSir O/E Page Variables", 1},        {"MPSir Frequency Page Variables", 1}};
    // Tried in table order, so the first section present decides. The session options are then
    // replaced by a section that has a name but no entries.
    for (const Detect& d : kDetect) {
        if (has(d.sSection)) {
            m_iSessionType = d.iType;
            m_SessionOptions = BmIniSection("Session Options");
            return;
        }
    }
    BmException::GenerateNotificationf(
        "\"%s\" is out of date. \n\"%s\" section could not be found, and session type could not be auto-detected.",
        "RDKExportDict", file.GetName(), "Session Options");
} catch (BmException& e) {
    e.AddCallpath("ReadSessionOptionsSection()", "RDKExportDict");
    throw;
}

// The section, its variable format and its field delimiter are required, and a bad value raises.
// The yes/no options fall back to false.
void RDKExportDict::ReadExportOptionsSection(const BmIniFile& file)
try {
    const BmIniSection* pSection = file.GetSection("Export Options");
    if (pSection == nullptr)
        BmException::GenerateNotificationf("\"%s\" section could not be found in %s", "RDKExportDict", "Export Options",
                                           file.GetName());
    const BmIniSection& s = *pSection;
    m_bGZipped = s.GetBool("GZipped", false);
    const BmString sFormat = s.GetString("Variable format");
    // Compared as written, without lowering the case first, unlike the texts in IniSessionDict.
    if (sFormat == "numeric") m_eVariableFormat = VAR_NUMERIC;
    else if (sFormat == "quotedlabels") m_eVariableFormat = VAR_QUOTED_LABELS;
    else if (sFormat == "labels") m_eVariableFormat = VAR_LABELS;
    else BmException::Generatef("\"%s\" is not a supported format type.", "RDKExportDict",
                                BmShortened(sFormat).GetCString());
    // Only "UNIX" sets the flag; a missing or different text gives false.
    m_bUnixFileFormat = s.GetString("File format") == "UNIX";
    m_cFieldDelimiter = DelimiterFromText(s.GetString("Field delimiter"));
    m_sMissingString = MissingFromText(s.GetString("Missing character"));
    m_bFieldsInQuotes = s.GetBool("Fields with delimiter in quotes", false);
    m_bRemoveThousandsSeparators = s.GetBool("Remove thousands separators", false);
    m_bFlagsIncluded = s.GetBool("Flags included", false);
    m_bVarNamesIncluded = s.GetBool("Variable names included", false);
} catch (BmException& e) {
    e.AddCallpath("ReadExportOptionsSection()", "RDKExportDict");
    throw;
}

// The reference points into the file object, so it must not be used after that object is gone.
// Type 6 shares the section of type 1.
const BmIniSection& RDKExportDict::GetVariableSection(const BmIniFile& file) const
try {
    const char* sName = nullptr;
    switch (m_iSessionType) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 11: sName = "Variables"; break;
    case 1:
    case 6: sName = "Life Page Variables"; break;
    case 5: sName = "MPSir O/E Page Variables"; break;
    case 7: sName = "Prevalence Page Variables"; break;
    case 8: sName = "Summary Page Variables"; break;
    case 9: sName = "Z-Statistics Page Variables"; break;
    default: break;
    }
    // A type without a case leaves sName null, and the test keeps that null from GetSection. Both
    // an unknown type and an absent section end in the same exception.
    const BmIniSection* pSection = sName ? file.GetSection(sName) : nullptr;
    if (pSection == nullptr) BmException::Generate("The Variable Section could not be found.", "RDKExportDict");
    return *pSection;
} catch (BmException& e) {
    e.AddCallpath("GetVariableSection()", "RDKExportDict");
    throw;
}

// Serves both layouts: it reads Var1Name, Var2Name and so on, adds each variable with its format
// and, for the ini layout, records the roles by position. The number n in the key is also the
// variable's position, because the list is emptied first and gets one element per turn.
void RDKExportDict::readVariableList(const BmIniFile& file, const BmIniSection& section, bool bWithTypes)
{
    m_vVariables.RemoveAllElements();
    RDKVariable work;
    for (int n = 1;; ++n) {
        BmString sKey;
        sKey << "Var" << n << "Name";
        const BmString sName = section.GetString(sKey.GetCString());
        // The first missing name ends the list, so a gap in the numbering hides the variables
        // after it.
        if (sName.GetIsEmpty()) break;
        // A fresh work object per name, so that no variable inherits the previous format.
        work.Clear();
        work.SetName(sName.GetCString());
        BmString sLabels;
        // Two spellings of the section name are tried, first Format=Sex and then Format="Sex" for
        // a variable called Sex. If neither exists, the variable is added without a format, and
        // GetFormat and GetLabel raise for it.
        sLabels << "Format=" << sName;
        const BmIniSection* pLabels = file.GetSection(sLabels.GetCString());
        if (pLabels == nullptr) {
            sLabels.Clear();
            sLabels << "Format=\"" << sName << "\"";
            pLabels = file.GetSection(sLabels.GetCString());
        }
        if (pLabels != nullptr) {
            BmFormat format;
            format.SetDataType('I');
            format.Read(*pLabels, 'I');
            work.SetFormat(format);
        }
        m_vVariables.AddElement(work);
        // The other layout stops here, and its role positions keep the -1 from Init.
        if (!bWithTypes) continue;
        BmString sTypeKey;
        sTypeKey << "Var" << n << "Type";
        const BmString sType = section.GetString(sTypeKey.GetCString());
        const short iPosition = static_cast<short>(n);
        // Each role holds one position, so a second variable of the same type replaces the first;
        // by-variables are collected in order. With Var1Type "by-var", Var2Type "independent
        // variable" and Var3Type "count", the list holds 1, the independent position is 2 and the
        // count position 3. A standard population sets only a flag, and any other type is passed
        // over.
        if (sType == "dependent variable") m_iDependentVarPosition = iPosition;
        else if (sType == "independent variable") m_iIndependentVarPosition = iPosition;
        else if (sType == "count") m_iCountVarPosition = n;
        else if (sType == "population") m_iPopulationVarPosition = iPosition;
        else if (sType == "standard population") m_iStandardPopulationFlag = 1;
        else if (sType == "by-var") m_vByVarPositions.AddElement(n);
    }
}

void RDKExportDict::ReadVariables(const BmIniFile& file)
try {
    readVariableList(file, GetVariableSection(file), false);
} catch (BmException& e) {
    e.AddCallpath("ReadVariables()", "RDKExportDict");
    throw;
}

// Takes from the file what the ini layout states and gives fixed values to the rest, which
// ReadSystemSection and ReadExportOptionsSection would read in the other layout.
void RDKExportDict::IniReadDatafileOptionsSection(const BmIniFile& file)
try {
    const BmIniSection* pSection = file.GetSection("Datafile Options");
    if (pSection == nullptr)
        BmException::GenerateNotificationf("Section \"[%s]\" not found in %s", "RDKExportDict", "Datafile Options",
                                           file.GetName());
    const BmIniSection& s = *pSection;
    m_sDataFile = FullPathOf(s.GetString("Datafile name"));
    m_bUnixFileFormat = s.GetString("File format") == "UNIX";
    m_cFieldDelimiter = DelimiterFromText(s.GetString("Field delimiter"));
    m_sMissingString = MissingFromText(s.GetString("Missing character"));
    m_bFieldsInQuotes = s.GetBool("Fields with delimiter in quotes", false);
    m_bVarNamesIncluded = s.GetBool("Variable names included", false);
    m_sMatrixFile = "No Matrix File";
    m_sDatabaseName = "No Database Used";
    // Type 0 makes GetVariableSection choose "Variables" and IsCalculatedVariable use the rate
    // names, so this must be set before IniReadVariables runs.
    m_iSessionType = 0;
    m_bRemoveThousandsSeparators = true;
    m_bFlagsIncluded = false;
    m_eVariableFormat = VAR_NUMERIC;
} catch (BmException& e) {
    e.AddCallpath("IniReadDatafileOptionsSection()", "RDKExportDict");
    throw;
}

void RDKExportDict::IniReadVariables(const BmIniFile& file)
try {
    readVariableList(file, GetVariableSection(file), true);
} catch (BmException& e) {
    e.AddCallpath("IniReadVariables()", "RDKExportDict");
    throw;
}

// Positions count from 1 and elements from 0. An i of 0 would turn into element 4294967295, so i
// must lie between 1 and the number of variables.
RDKVariable& RDKExportDict::GetVariable(int i)
try {
    return m_vVariables.GetElement(static_cast<uint32_t>(i - 1));
} catch (BmException& e) {
    e.AddCallpath("GetVariable(int)", "RDKExportDict");
    throw;
}

const RDKVariable& RDKExportDict::GetVariable(int i) const
try {
    return m_vVariables.GetElement(static_cast<uint32_t>(i - 1));
} catch (BmException& e) {
    e.AddCallpath("GetVariable(int) const", "RDKExportDict");
    throw;
}

// Returns the first variable of that name, as a reference into the list; reading the variables
// anew or removing one can make it invalid.
RDKVariable& RDKExportDict::GetVariable(const char* sName)
try {
    for (RDKVariable& variable : m_vVariables)
        if (BmString(variable.GetName()) == sName) return variable;
    BmException::Generatef("Unable to find Variable %s in Dictionary file.", "RDKExportDict",
                           BmShortened(BmString(sName ? sName : "")).GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetVariable(const char*)", "RDKExportDict");
    throw;
}

// Gives the position that GetVariable(int) takes: the first element is 1. Unlike GetVariable by
// name, it answers -1 for an unknown name and does not raise.
int RDKExportDict::GetVariablePosition(const BmString& sName) const
try {
    for (uint32_t i = 0; i < m_vVariables.GetNumElements(); ++i)
        if (sName == m_vVariables.GetElement(i).GetName()) return static_cast<int>(i) + 1;
    return -1;
} catch (BmException& e) {
    e.AddCallpath("GetVariablePosition()", "RDKExportDict");
    throw;
}

// Returns a copy, so changes to it do not reach the dictionary. A table variable of the same name
// is passed over.
RDKVariable RDKExportDict::GetCalculatedVariable(BmString sName) const
try {
    for (const RDKVariable& variable : m_vVariables)
        if (variable.IsCalculatedVariable(m_iSessionType) && sName == variable.GetName()) return variable;
    BmException::Generatef("Calculated variable %s not found.", "RDKExportDict", BmShortened(sName).GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetCalculatedVariable(BmString)", "RDKExportDict");
    throw;
}

RDKVariable RDKExportDict::GetCalculatedVariable(int k) const
try {
    int iFound = 0;
    // The count goes up only for a calculated variable, because && stops before ++iFound for the
    // others. With type 0 and the variables Age, Count, Population, k = 2 gives Population.
    for (const RDKVariable& variable : m_vVariables)
        if (variable.IsCalculatedVariable(m_iSessionType) && ++iFound == k) return variable;
    // By now the whole list has been walked, so iFound is the total. A k of 0 or less matches
    // nothing and ends here too.
    BmException::Generatef("Attempt to get Calculated variable %d of %d Calculated variables.", "RDKExportDict", k, iFound);
} catch (BmException& e) {
    e.AddCallpath("GetCalculatedVariable(int)", "RDKExportDict");
    throw;
}

// Counted anew on each call, so it follows changes to the list. For a session type without a name
// list it raises as soon as there is one variable to test; for an empty list it returns 0.
int RDKExportDict::GetNumCalculatedVariables() const
try {
    int iFound = 0;
    for (const RDKVariable& variable : m_vVariables)
        if (variable.IsCalculatedVariable(m_iSessionType)) ++iFound;
    return iFound;
} catch (BmException& e) {
    e.AddCallpath("GetNumCalculatedVariables()", "RDKExportDict");
    throw;
}

int RDKExportDict::GetNumTableVariables() const
try {
    // Every variable is either calculated or a table variable, so the difference is exact and the
    // name test is written only once.
    return GetNumVariables() - GetNumCalculatedVariables();
} catch (BmException& e) {
    e.AddCallpath("GetNumTableVariables()", "RDKExportDict");
    throw;
}

// The counterpart of GetCalculatedVariable by name: a calculated variable of this name is not
// found here and leads to the exception.
RDKVariable RDKExportDict::GetTableVariable(BmString sName) const
try {
    for (const RDKVariable& variable : m_vVariables)
        if (!variable.IsCalculatedVariable(m_iSessionType) && sName == variable.GetName()) return variable;
    BmException::Generatef("Table variable %s not found.", "RDKExportDict", BmShortened(sName).GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetTableVariable(BmString)", "RDKExportDict");
    throw;
}

// Here k counts from 1 over the table variables alone, so it is not a position for GetVariable.
// With type 0 and the variables Count, Age, Sex, k = 1 gives Age, whose position is 2.
RDKVariable RDKExportDict::GetTableVariable(int k) const
try {
    int iFound = 0;
    for (const RDKVariable& variable : m_vVariables)
        if (!variable.IsCalculatedVariable(m_iSessionType) && ++iFound == k) return variable;
    BmException::Generatef("Attempt to get Table variable %d of %d Table variables.", "RDKExportDict", k, iFound);
} catch (BmException& e) {
    e.AddCallpath("GetTableVariable(int)", "RDKExportDict");
    throw;
}

RDKVariable RDKExportDict::RemoveVariable(int i)
try {
    // Copied out before the element is removed, as a reference to it would not survive the
    // removal. Variables behind it move down by one, so a position looked up earlier must be
    // looked up again.
    RDKVariable removed = m_vVariables.GetElement(static_cast<uint32_t>(i - 1));
    m_vVariables.RemoveElement(static_cast<uint32_t>(i - 1));
    return removed;
} catch (BmException& e) {
    e.AddCallpath("RemoveVariable()", "RDKExportDict");
    throw;
}
