// bmReadData: value formats built from the data, and the whole-file check with progress and cancellation.
#include "datainput/bmReadData.h"

#include "foundation/BmConvert.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "results/bmCalcHandler.h"
#include "session/bmTools.h"

#include <string>
#include <unordered_set>

namespace {

// True only when the conversion runs without a BmException and the text is not empty. Testing for
// emptiness separately means an empty value counts as non-numeric whatever the conversion does
// with it.
bool IsCNumber(const BmString& sText)
{
    double d = 0.0;
    try {
        BmConvertValue(&d, sText.GetCString(), true);
    } catch (BmException&) {
        return false;
    }
    return !sText.GetIsEmpty();
}

// A format of value = label lines in the order given. Values that are not all numbers
// make a text format: a numeric format could not hold them.
BmFormat ValueFormat(const BmVector<BmString>& vValues, char cPreferred)
{
    // One value that fails IsCNumber turns the whole format to text, so "1", "2", "x" gives type A
    // for all three lines. A caller that already asks for A skips the test.
    char cType = cPreferred;
    if (cType == 'N')
        for (const BmString& s : vValues)
            if (!IsCNumber(s)) cType = 'A';
    BmFormat format;
    format.SetDataType(cType);
    for (const BmString& s : vValues) {
        BmString sLine;
        // Value and label are the same text, so the value 5 becomes the line "5=5" and
        // FormatValues can read the values back later.
        sLine << s << "=" << s;
        format.AddLine(sLine.GetCString(), -1, true);
    }
    return format;
}

// Reads back, in line order, the values that ValueFormat wrote. The builders use it to compare the
// current by-group with the format stored from an earlier one.
BmVector<BmString> FormatValues(const BmFormat& format)
{
    BmVector<BmString> v;
    for (int32_t i = 0; i < format.GetNumLines(); ++i) v.AddElement(format.GetValue(i));
    return v;
}

// Order counts as well as content: {1, 2} and {2, 1} are different. Lengths are compared first, so
// the loop can index both vectors with one counter.
bool SameTexts(const BmVector<BmString>& a, const BmVector<BmString>& b)
{
    if (a.GetNumElements() != b.GetNumElements()) return false;
    for (uint32_t i = 0; i < a.GetNumElements(); ++i)
        if (a.GetElement(i) != b.GetElement(i)) return false;
    return true;
}

// Columns count from 1, as the variable positions do, while record elements count from 0. A column
// outside the record yields an empty string instead of an out-of-range access.
BmString Field(const bmDataRecord& record, int iColumn)
{
    if (iColumn < 1 || iColumn > static_cast<int>(record.GetNumElements())) return BmString();
    return record.GetElement(static_cast<uint32_t>(iColumn - 1));
}

// Turns a code combination into one text for set lookup. The comma after every code keeps
// combinations apart: {1, 23} gives "1,23," and {12, 3} gives "12,3,".
std::string CodesKey(const BmVector<int>& vCodes)
{
    std::string s;
    for (int c : vCodes) {
        s += std::to_string(c);
        s += ',';
    }
    return s;
}

// Estimates the line count as file size over the length of one line, then derives a step from it:
// 40 lines give 100 / 40 = 2, and 250000 lines give 2500. The result is at least 1 on every path,
// including an empty line, because the read loop uses it as a divisor.
int StepFromSize(int64_t iSize, int64_t iLength)
{
    if (iLength < 1) return 1;
    const int64_t iLines = iSize / iLength;
    if (iLines < 1) return 1;
    if (iLines < 100) return static_cast<int>(100 / iLines);
    const int64_t iStep = iLines / 100;
    return iStep > INT32_MAX ? INT32_MAX : static_cast<int>(iStep);
}

} // namespace

// Appends to sMessage and leaves the text already there in place. The separator goes between
// values only, and each value passes through BmShortened before it is added.
void bmReadData::DisplayVectorContents(const BmVector<BmString>& vValues, BmString& sMessage, const char* sSeparator)
try {
    for (uint32_t i = 0; i < vValues.GetNumElements(); ++i) {
        if (i > 0) sMessage << sSeparator;
        sMessage << BmShortened(vValues.GetElement(i));
    }
} catch (BmException& e) {
    e.AddCallpath("DisplayVectorContents(vector <BmString> )", "bmReadData");
    throw;
}

// The integer version prints by-variable codes in full: {1, 3} with "-" as separator appends
// "1-3".
void bmReadData::DisplayVectorContents(const BmVector<int>& vValues, BmString& sMessage, const char* sSeparator)
try {
    for (uint32_t i = 0; i < vValues.GetNumElements(); ++i) {
        if (i > 0) sMessage << sSeparator;
        sMessage << vValues.GetElement(i);
    }
} catch (BmException& e) {
    e.AddCallpath("DisplayVectorContents(vector <int>)", "bmReadData");
    throw;
}

// Collects one by-group's values in record order. If the variable has no format yet, they become
// its format; otherwise they must equal the stored values in the same order. Returns true when
// there is a problem, with the explanation in sMessage. pVariable must not be null.
bool bmReadData::BuildFormat(const bmByGroupRecords& vRecords, BmVector<int> vCodes, int iColumn, bmVariable* pVariable,
                             BmString& sMessage, const char* sRoleWord, int iCohortNumber)
try {
    bool bProblem = false;
    BmVector<BmString> vSeen;
    // The set answers the duplicate test, while vSeen keeps the order that the format lines and
    // the comparison depend on.
    std::unordered_set<std::string> seen;
    for (uint32_t i = 0; i < vRecords.GetNumElements() && !bProblem; ++i) {
        // A record too short for the column yields an empty value, so two such records in one
        // by-group count as duplicates.
        const BmString v = Field(vRecords.GetElement(i), iColumn);
        if (i > 0 && seen.count(v.GetCString()) > 0) {
            sMessage << "When building the " << sRoleWord << " variable format, a duplicate entry was found.";
            if (*pVariable->GetName() != '\0') sMessage << "  Variable Name:  " << pVariable->GetName();
            sMessage << "  Duplicate value is:  " << BmShortened(v);
            bProblem = true;
        }
        seen.insert(v.GetCString());
        vSeen.AddElement(v);
    }
    if (!pVariable->HasFormat()) {
        const BmFormat built = ValueFormat(vSeen, 'N');
        pVariable->SetFormat(&built);
        return bProblem;
    }
    // The comparison runs only while sMessage is empty, so a duplicate reported above is not
    // followed by a second message. A caller must therefore pass an empty message for the
    // comparison to take place.
    if (sMessage.GetIsEmpty()) {
        const BmVector<BmString> vExisting = FormatValues(*pVariable->GetFormat());
        if (!SameTexts(vExisting, vSeen)) {
            sMessage << "The values found for your " << sRoleWord
                     << " variable in the current cohort do not match the values found for the same variable in "
                        "previous cohorts."
                     << "  Cohort number:  " << iCohortNumber << "\n"
                     << "\r  The by-variable combination is:  ";
            DisplayVectorContents(vCodes, sMessage, "-");
            sMessage << "\r  Previous cohort " << sRoleWord << " values:  ";
            DisplayVectorContents(vExisting, sMessage, ",");
            sMessage << "\r  Current cohort " << sRoleWord << " values:  ";
            DisplayVectorContents(vSeen, sMessage, ",");
            bProblem = true;
        }
    }
    return bProblem;
} catch (BmException& e) {
    e.AddCallpath("BuildFormat()", "bmReadData");
    throw;
}

// Expects the by-group as consecutive blocks, one per independent value, each listing the same
// adjustment values in the same order. The records (1,a) (1,b) (2,a) (2,b) give adjustment values
// {a, b} and independent values {1, 2}. A first pass collects the pairs and the base block, a
// second checks every block against that base, and only then are formats set or compared. Returns
// true when there is a problem.
bool bmReadData::BuildFormat_AgeAdjRateCalc(const bmByGroupRecords& vRecords, BmVector<int> /*vCodes*/,
                                            int iIndepColumn, bmVariable* pIndepVar, int iAdjColumn,
                                            bmVariable* pAdjVar, BmString& sMessage, int iCohortNumber)
try {
    const BmString sIndepName(pIndepVar->GetName());
    const BmString sAdjName(pAdjVar->GetName());
    auto names = [&](BmString& s, bool bDotAfterIndep) {
        s << "  Independent Variable Name:  " << sIndepName << (bDotAfterIndep ? "." : "")
          << "  Adjustment Variable Name:  " << sAdjName << ".";
    };
    bool bProblem = false;
    // Adjustment values of the first block, in order. Their number becomes the block size for the
    // whole by-group, so a first block that is too long or too short shifts every later block
    // boundary.
    BmVector<BmString> vBase;
    std::unordered_set<std::string> base;
    std::unordered_set<std::string> pairs;
    BmVector<BmString> vPairX, vPairA;
    BmString x0;
    // Once the independent value has changed, the base block stays closed even if the first value
    // comes back. In (1,a) (2,a) (1,b) the last pair does not extend the base; the block walk
    // below then reports 1 as a repeated independent value.
    bool bFirstBlockEnded = false;
    for (uint32_t i = 0; i < vRecords.GetNumElements() && !bProblem; ++i) {
        const BmString x = Field(vRecords.GetElement(i), iIndepColumn);
        const BmString a = Field(vRecords.GetElement(i), iAdjColumn);
        if (i == 0) {
            x0 = x;
            vBase.AddElement(a);
            base.insert(a.GetCString());
        } else if (!bFirstBlockEnded && x == x0) {
            if (base.count(a.GetCString()) > 0) {
                sMessage << "When building the independent and adjustment variable formats, a duplicate adjustment "
                            "variable value was found.";
                names(sMessage, true);
                sMessage << "  Duplicate value combination found:  " << x << " and " << a << ".  ";
                bProblem = true;
                break;
            }
            vBase.AddElement(a);
            base.insert(a.GetCString());
        } else {
            bFirstBlockEnded = true;
        }
        // The separator character keeps different pairs from joining into the same key: without it
        // "1" with "23" and "12" with "3" would both read "123".
        const std::string key = std::string(x.GetCString()) + '\x01' + a.GetCString();
        if (pairs.count(key) > 0) {
            sMessage << "When building the independent and adjustment variable formats, a duplicate entry was found.";
            names(sMessage, true);
            sMessage << "  Duplicate value combination found:  " << x << " and " << a;
            bProblem = true;
            break;
        }
        pairs.insert(key);
        vPairX.AddElement(x);
        vPairA.AddElement(a);
    }

    BmVector<BmString> vIndep;
    // With no records B is 0, and the loop condition has to test for that, since a step of 0 would
    // never advance p.
    const uint32_t B = vBase.GetNumElements();
    std::unordered_set<std::string> indepSeen;
    for (uint32_t p = 0; !bProblem && B > 0 && p < vPairX.GetNumElements(); p += B) {
        const BmString xb = vPairX.GetElement(p);
        // Also catches a block that is longer than the base. With B = 2 and three pairs for the
        // value 2, the third pair starts a new block whose value has been seen already.
        if (indepSeen.count(xb.GetCString()) > 0) {
            sMessage << "When building the independent and adjustment variable formats, either a duplicate or extra "
                        "independent variable value was found."
                     << "  Independent Variable Name:  " << sIndepName << "  Adjustment Variable Name:  " << sAdjName
                     << ".  Duplicate independent variable value is:  " << xb << ".  Cohort number:  " << iCohortNumber;
            bProblem = true;
            break;
        }
        indepSeen.insert(xb.GetCString());
        vIndep.AddElement(xb);
        BmVector<BmString> vBlockAges;
        // Runs to the full block size even past the last pair, which is how a short last block is
        // noticed: with B = 3 and 5 pairs, the second block starts at 3 and finds nothing at index
        // 5.
        for (uint32_t q = p; q < p + B; ++q) {
            const bool bShort = q >= vPairX.GetNumElements();
            // A short last block names its last pair's value as the one encountered.
            const BmString xq = bShort ? vPairX.GetElement(vPairX.GetNumElements() - 1) : vPairX.GetElement(q);
            if (bShort || xq != xb) {
                sMessage << "When building the independent and adjustment variable formats, a cohort was found that did "
                            "not contain "
                         << "the same number of adjustment variable categories as the previous cohorts.  ";
                names(sMessage, true);
                sMessage << "  Independent values encountered was:  " << xq << "  Expecting value:  " << xb << "."
                         << "  Cohort number:  " << iCohortNumber;
                bProblem = true;
                break;
            }
            vBlockAges.AddElement(vPairA.GetElement(q));
        }
        // The block has the right size at this point, so what is tested is its content and order:
        // {b, a} does not match a base of {a, b}.
        if (!bProblem && !SameTexts(vBlockAges, vBase)) {
            sMessage << "When building the independent and adjustment variable formats, a cohort was found that had a "
                        "different "
                     << "set of adjustment variable values as found in previous cohorts.  ";
            names(sMessage, true);
            sMessage << "  Base adjustment variable values encountered were:  ";
            DisplayVectorContents(vBase, sMessage, ",");
            sMessage << "  Found these values:  ";
            DisplayVectorContents(vBlockAges, sMessage, ",");
            sMessage << ".  Cohort number:  " << iCohortNumber;
            bProblem = true;
        }
    }
    // Leaving here keeps both variables' formats untouched when the by-group is inconsistent.
    if (bProblem) return true;

    // The independent variable is held to a stricter rule than in BuildFormat: one value that is
    // not an integer makes its format text. The adjustment variable becomes text only if a value
    // is not a number.
    if (!pIndepVar->HasFormat()) {
        bool bAllIntegers = true;
        for (const BmString& x : vIndep)
            if (x.GetIsEmpty() || !BmIsInteger(x.GetCString(), false)) bAllIntegers = false;
        const BmFormat fi = ValueFormat(vIndep, bAllIntegers ? 'N' : 'A');
        const BmFormat fa = ValueFormat(vBase, 'N');
        pIndepVar->SetFormat(&fi);
        pAdjVar->SetFormat(&fa);
        return false;
    }
    // As in BuildFormat, text already in sMessage suppresses the comparison with earlier
    // by-groups.
    if (!sMessage.GetIsEmpty()) return false;
    const BmVector<BmString> vEI = FormatValues(*pIndepVar->GetFormat());
    if (!SameTexts(vEI, vIndep)) {
        sMessage << "The values found for your Independent variable in the current cohort do not match the values found "
                    "for the same variable in previous cohorts."
                 << "  Cohort number:  " << iCohortNumber << "\n"
                 << "\r  Previous cohort Independent variable values:  ";
        DisplayVectorContents(vEI, sMessage, ",");
        sMessage << "\r  Current cohort Independent variable values:  ";
        DisplayVectorContents(vIndep, sMessage, ",");
        return true;
    }
    // The independent variable can have a format while the adjustment variable has none. This
    // by-group then supplies the missing one, and there is nothing to compare it with.
    if (!pAdjVar->HasFormat()) {
        const BmFormat fa = ValueFormat(vBase, 'N');
        pAdjVar->SetFormat(&fa);
        return false;
    }
    const BmVector<BmString> vEA = FormatValues(*pAdjVar->GetFormat());
    if (!SameTexts(vEA, vBase)) {
        sMessage << "The values found for your Adjustment variable in the current cohort do not match the values found "
                    "for the same variable in previous cohorts."
                 << "  Cohort number:  " << iCohortNumber << "\n"
                 << "\r  Previous cohort Adjustment variable values:  ";
        DisplayVectorContents(vEA, sMessage, ",");
        sMessage << "\r  Current cohort Adjustment variable values:  ";
        DisplayVectorContents(vBase, sMessage, ",");
        return true;
    }
    return false;
} catch (BmException& e) {
    e.AddCallpath("BuildFormat_AgeAdjRateCalc()", "bmReadData");
    throw;
}

// Gives each by-variable a numeric format holding its distinct codes in order of first appearance.
// It needs the codes of all by-groups at once, so it runs after the whole file has been read. An
// empty list or a null session leaves everything as it was.
void bmReadData::BuildByVarFormat(const BmVector<BmVector<int>>& vAllCodes, bmSession* pSessionIn)
try {
    if (vAllCodes.GetNumElements() == 0 || pSessionIn == nullptr) return;
    const uint32_t nVars = vAllCodes.GetElement(0).GetNumElements();
    for (uint32_t k = 0; k < nVars; ++k) {
        bmVariable* pVar = pSessionIn->GetByVar(static_cast<int16_t>(k));
        // Text by-variables keep their code = text formats: the codes mean nothing without them.
        if (pVar->HasFormat() && pVar->GetFormat()->GetDataType() == 'A') continue;
        // A code recurs in many combinations but needs one format line. The combinations {1,1},
        // {1,2}, {2,1} give the first variable just "1=1" and "2=2".
        std::unordered_set<int> seen;
        BmFormat format;
        format.SetDataType('N');
        for (const BmVector<int>& vCodes : vAllCodes) {
            // The number of variables comes from the first combination, so a shorter one has no
            // code to offer here.
            if (k >= vCodes.GetNumElements()) continue;
            const int c = vCodes.GetElement(k);
            if (!seen.insert(c).second) continue;
            BmString sLine;
            sLine << c << "=" << c;
            format.AddLine(sLine.GetCString(), -1, true);
        }
        pVar->SetFormat(&format);
    }
} catch (BmException& e) {
    e.AddCallpath("BuildByVarFormat()", "bmReadData");
    throw;
}

// Reads the file once, gathering records until the by-codes change, then hands the completed
// by-group to finishByGroup. Formats set from one by-group live on the session's variables and are
// what later by-groups are compared with. Returns true if no fault was found; otherwise sMessage
// says why. A null pSessionIn keeps the session already bound, and a null pProgress is allowed.
bool bmReadData::VerifyInputFile(bmSession* pSessionIn, BmString& sMessage, BmProgressInterface* pProgress)
try {
    if (pSessionIn != nullptr) bindSession(pSessionIn);
    // Stands in when no progress object is given, so the loops below can report and poll without
    // null tests.
    BmNullProgress nullProgress;
    BmProgressInterface& progress = pProgress != nullptr ? *pProgress : nullProgress;
    bmSession& s = session();
    const int iIndep = s.GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    const int iAdj = s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT);
    const BmString sMissing = missingText();
    const char cDelimiter = delimiterChar();
    const char cThousands = s.GetThousandSeparatorChar();
    // A position of 0 or less means the variable is not in use. The pointer is then null, and
    // finishByGroup tests the position before it passes the pointer on.
    bmVariable* pIndepVar = iIndep > 0 ? s.GetBMVar(bmSession::VAR_INDEPENDENT) : nullptr;
    bmVariable* pAdjVar = iAdj > 0 ? s.GetBMVar(bmSession::VAR_ADJUSTMENT) : nullptr;

    OpenInputFile(false);
    int iFieldsPerLine = -1;
    BmString sLine;
    // nextLine returns true at the end of the file. Blank lines before the header are passed over,
    // and the header's own field count becomes the count required of every data line.
    if (formatSession().GetBool(bmSession::HAS_HEADER_LINE)) {
        while (!nextLine(sLine)) {
            if (!isBlankLine(sLine)) {
                iFieldsPerLine = static_cast<int>(SplitLine(sLine).GetNumElements());
                break;
            }
        }
    }
    // The size serves only the progress estimate in StepFromSize; no check of the data depends on
    // it.
    const int64_t iSize = bIsGzFile ? static_cast<int64_t>(BmIO_GetFileSize(sDataFileName.GetCString()))
                                    : fInputFile.GetFileSizeOnDisk();
    bool bEnd = nextLine(sLine);
    int iStep = GetPercentageFileReadComplete(sLine);
    progress.StepBy(iStep);

    bool bError = false;
    int64_t L = 0;
    int64_t iLineCounter = 0;
    // Counts by-groups started, while iFinished counts those closed, so iFinished + 1 is the
    // number of the one being read. A negative iFirstCount means no by-group has set the required
    // size yet.
    int64_t iByGroups = 0;
    int64_t iFinished = 0;
    int64_t iFirstCount = -1;
    bmByGroupRecords vRecords;
    BmVector<int> vCurrent;
    bool bHaveCurrent = false;
    BmVector<BmVector<int>> vAllCodes;
    std::unordered_set<std::string> seenCodes;
    BmString sPrevIndep;
    bool bHavePrevIndep = false;

    // Closes one by-group: its record count is compared with the first by-group's, then its values
    // go to the format builder that fits the variables in use. If the first had 10 records and the
    // third has 9, the error is raised before any format is touched.
    auto finishByGroup = [&](int64_t K, const BmVector<int>& vCodes, const bmByGroupRecords& vGroup, bool bCompare,
                             bool bBuild) {
        const int64_t iCount = vGroup.GetNumElements();
        if (bCompare) {
            if (iFirstCount < 0) {
                iFirstCount = iCount;
            } else if (iCount != iFirstCount) {
                bError = true;
                sMessage.Clear();
                sMessage << "The number of observations must be equal for all By-Groups!  The number of observations "
                            "found in the first cohort was "
                         << static_cast<long long>(iFirstCount) << ".  The following cohort had "
                         << static_cast<long long>(iCount) << " observations:  cohort number " << static_cast<long long>(K)
                         << "\r  The by-variable combination is:  ";
                DisplayVectorContents(vCodes, sMessage, "-");
                return;
            }
        }
        // Stopping on an earlier error also protects bError itself, which the builder calls below
        // overwrite with their own result.
        if (!bBuild || bError) return;
        if (iAdj > 0) {
            if (iIndep <= 0) {
                sMessage.Clear();
                sMessage << "There is an adjustment variable defined but no independent variable."
                         << static_cast<long long>(iFirstCount) << "  This is not allowed.";
                bError = true;
                return;
            }
            bError = BuildFormat_AgeAdjRateCalc(vGroup, vCodes, iIndep, pIndepVar, iAdj, pAdjVar, sMessage,
                                                static_cast<int>(K));
        } else if (iIndep > 0) {
            bError = BuildFormat(vGroup, vCodes, iIndep, pIndepVar, sMessage, "Independent Variable", static_cast<int>(K));
        }
    };

    while (!bEnd && !bError && !progress.GetIsCancelled()) {
        // Deblank is skipped when the missing-value text is a single blank or the delimiter is a
        // tab, because blank characters in the line can then carry meaning.
        if (sMissing != " " && cDelimiter != '\t') sLine.Deblank();
        // Never a delimiter: an empty first field of a tab-delimited line stays in its column.
        TrimDataLine(sLine, cDelimiter);
        if (!sLine.GetIsEmpty()) {
            const BmVector<BmString> vFields = SplitLine(sLine);
            const int iFields = static_cast<int>(vFields.GetNumElements());
            // Without a header line, the first data line that is not empty sets the field count
            // for the rest.
            if (iFieldsPerLine < 0) iFieldsPerLine = iFields;
            bool bStore = true;
            // A line with a different count is not stored, because the field loop below indexes
            // vFields up to iFieldsPerLine.
            if (iFields != iFieldsPerLine) {
                bError = true;
                bStore = false;
                sMessage << "Too few data columns in Input Data File.  The number of fields is " << iFieldsPerLine
                         << ".  The current data line (line number " << static_cast<long long>(L) << ") only has "
                         << iFields << " fields." << "\r\n  Current data line:  " << BmShortened(sLine);
            }
            const BmVector<int> vCodes = GetByCodes(sLine);
            // The first data line never matches, as there is no current by-group, and so it opens
            // one. If the code vectors are empty, every later line matches and the file forms a
            // single by-group.
            bool bSame = bHaveCurrent && vCodes.GetNumElements() == vCurrent.GetNumElements();
            for (uint32_t k = 0; bSame && k < vCodes.GetNumElements(); ++k)
                bSame = vCodes.GetElement(k) == vCurrent.GetElement(k);
            if (!bSame) {
                ++iByGroups;
                // The 64-bit counter can pass the 32-bit limit and be tested; by-group numbers are
                // narrowed to int when they reach the format builders.
                if (iByGroups > 2147483647LL) {
                    sMessage << "There are too many by-group combinations in the input file.\n The number of "
                                "combinations exceeds "
                             << 2147483647LL << ".";
                    BmException::GenerateNotification(sMessage.GetCString(), "VerifyInputFile()");
                }
                // The previous by-group must be closed before vRecords and vCurrent are reset
                // further down, since they are still its data.
                if (bHaveCurrent && !bError) {
                    finishByGroup(iFinished + 1, vCurrent, vRecords, true, true);
                    ++iFinished;
                }
                // The lines of a by-group must be adjacent. With codes 1, 2, 1 the third change
                // finds the key "1," already in the set and is reported as a duplicate.
                if (!bError && seenCodes.count(CodesKey(vCodes)) > 0) {
                    bError = true;
                    sMessage << "A duplicate by variable combination was found.\r\n";
                    for (uint32_t j = 0; j < vCodes.GetNumElements(); ++j)
                        sMessage << "  By-Variable " << static_cast<int>(j + 1) << "  value:  " << vCodes.GetElement(j);
                }
                seenCodes.insert(CodesKey(vCodes));
                vAllCodes.AddElement(vCodes);
                vRecords.RemoveAllElements();
                vCurrent = vCodes;
                bHaveCurrent = true;
                // Equal consecutive values are a fault within one by-group only.
                bHavePrevIndep = false;
            }
            if (bStore && !bError) {
                bmDataRecord record;
                // Cancelling here can leave a record incomplete, but the cancelled exit after the
                // read loop returns before that by-group is ever closed.
                for (int f = 0; f < iFieldsPerLine && !progress.GetIsCancelled(); ++f) {
                    BmString sField = vFields.GetElement(static_cast<uint32_t>(f));
                    sField.Compress(cThousands);
                    sField.Deblank();
                    // Makes a field that is present but empty a single blank, which differs from
                    // the empty string Field returns for a missing column.
                    if (sField.GetIsEmpty()) sField = " ";
                    if (f + 1 == iIndep) {
                        // With an adjustment variable, the independent value repeats for each
                        // adjustment value, so equal neighbours are expected. Without one they are
                        // a fault. Repeats further apart, such as 1, 2, 1, pass here and are found
                        // by BuildFormat when the by-group closes.
                        if (bHavePrevIndep && sField == sPrevIndep && iAdj <= 0) {
                            bError = true;
                            sMessage.Clear();
                            sMessage << "Error in Data File: Bendmark cannot process by-groups where two or more "
                                        "independent variable values are equal."
                                     << "  Cohort Number:  " << static_cast<long long>(iFinished + 1);
                        }
                        sPrevIndep = sField;
                        bHavePrevIndep = true;
                    }
                    record.AddElement(sField);
                }
                vRecords.AddElement(record);
            }
        }
        ++L;
        bEnd = nextLine(sLine);
        ++iLineCounter;
        if ((iLineCounter + 1) % iStep == 0) progress.StepBy(1);
        // Line lengths vary, so the step is estimated again from the line just read and applies
        // from the next pass on.
        iStep = StepFromSize(iSize, sLine.GetLength());
    }

    // Tested before cancellation, so a fault already found keeps its own message even if the user
    // cancels as well.
    if (bError) {
        CloseInputFile();
        return false;
    }
    if (progress.GetIsCancelled()) {
        // A cancelled check has not seen the whole file: it must not read as a success.
        CloseInputFile();
        sMessage.Clear();
        sMessage << "The check of the input file was cancelled.";
        return false;
    }
    // No change of codes follows the last by-group, so the loop never closes it. A file without
    // data lines skips this block, sets no formats and returns true.
    if (bHaveCurrent) {
        const int64_t K = iFinished + 1;
        // The last by-group is finished like every other: its size first, then its values.
        finishByGroup(K, vCurrent, vRecords, true, true);
        // By-variable formats are written only after every by-group has passed.
        if (!bError) BuildByVarFormat(vAllCodes, &s);
        // After a successful check all by-groups have the same size, so the record count of the
        // last one stands for each of them.
        s.SetInt(bmSession::MAX_BENDMARKS, GetEstimatedMaxBMs(static_cast<int32_t>(vRecords.GetNumElements()), false));
    }
    CloseInputFile();
    return !bError;
} catch (BmException& e) {
    // Closes the file before rethrowing, so an exception from any step above does not leave it
    // open.
    CloseInputFile();
    e.AddCallpath("bmReadData(bmSession *pSession, BmString&, bool)", "bmCalculationHandler");
    throw;
}
