// MADWD screening tests and warnings, AAPC range labels and the AAPC range lists of the output display options.
#include "presentation/bmAAPCTools.h"

#include "foundation/BmConvert.h"
#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"

#include <string>

namespace bmAAPCTools {

namespace {

// Answers whether a model fails the MADWD screen, words the warnings about it and builds AAPC
// ranges with their labels. Labels come by two routes: CreateAAPCRangeLabels reads the ranges of
// the session, while GetAAPCRanges reads the output display options, splits their text into
// entries and hands each selected entry to GetAAPCEndRange or GetAAPCCustomRanges. These two
// append a label and a range together, so both lists stay in step. Nothing is kept between calls.
const char* const kClass = "bmAAPCTools";

BmString MADWDEnding(const bmCalcHandler* pHandler)
{
    BmString s;
    // The width of 14 pads short numbers with blanks on the left, so Deblank has to run before the
    // text is joined to a sentence.
    s.printf("%14.2f", pHandler->GetSession()->GetDouble(bmSession::MADWD_PSI));
    s.Deblank();
    return s;
}

// Bytes up to 0x20 count as blanks, except NUL. The cast to unsigned char matters where char is
// signed: without it, bytes above 0x7F would be negative and be cut off as blanks. A text of
// blanks alone comes back empty.
std::string Trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 0x20 && s[a] != 0) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 0x20 && s[b - 1] != 0) --b;
    return s.substr(a, b - a);
}

// The comma-separated entries of a text option, blanks around each removed.
std::vector<std::string> Entries(const char* sText)
{
    // Empty entries keep their place, because GetAAPCRanges pairs entries with option bits by
    // position: "3,,5" gives "3", "" and "5".
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = sText; *p; ++p) {
        if (*p == ',') {
            out.push_back(Trimmed(cur));
            cur.clear();
        } else {
            cur += *p;
        }
    }
    // The last entry has no comma after it and is added here. "5," gives "5" and an empty entry,
    // while an empty text gives no entry at all.
    if (!cur.empty() || !out.empty()) out.push_back(Trimmed(cur));
    return out;
}

}  // namespace

bool IsMADWDModelFailedWithModelIndex(bmCalcHandler* pHandler, const bmCalcData* pCalcData, int iModelIndex)
{
    try {
        // The null test must come first, since the session is reached through the handler. Without
        // a handler, or with the screen off, no model counts as failed.
        if (pHandler == nullptr || !pHandler->GetSession()->GetBool(bmSession::MADWD_ON)) return false;
        // A cohort without usable MADWD results has nothing to fail, so the answer is false,
        // unlike the error case below.
        if (pCalcData == nullptr || !pCalcData->GetIsThisAGoodCohort() || !pCalcData->GetMADWD()) return false;
        const bmTable model = pCalcData->GetModel(iModelIndex);
        return !model.GetPassedMADWD();
    } catch (BmException&) {
        // A model that cannot be read is not shown as valid.
        return true;
    }
}

bool IsMADWDModelFailedWithBmIndex(bmCalcHandler* pHandler, const bmCalcData* pCalcData, int iNumBendmarks)
{
    if (pHandler == nullptr) return false;
    // With a session minimum of 2, a model of 3 bendmarks has index 1. Only negative results are
    // corrected; an index above the last model is passed on as it is.
    int i = iNumBendmarks - pHandler->GetSession()->GetInt(bmSession::MIN_BENDMARKS);
    if (i < 0) i = 0;
    return IsMADWDModelFailedWithModelIndex(pHandler, pCalcData, i);
}

BmString GetMADWDWarningMessage(const bmCalcHandler* pHandler, int /*iNumBendmarks*/)
try {
    // The text ends in an open "less than ", blank included, so the threshold must be the next
    // thing appended.
    BmString s("This model has failed the MADWD test.  There was at least one occurrence of consecutive line segments "
               "where the difference between the APC's was less than ");
    s << MADWDEnding(pHandler);
    return s;
} catch (BmException& e) {
    e.AddCallpath("GetMADWDWarningMessage()", kClass);
    throw;
}

BmString GetMADWDCohortWarningMessage(const bmCalcHandler* pHandler)
try {
    BmString s("Some models have failed the MADWD test.  There was at least one occurrence of consecutive line segments "
               "where the difference between the APC's was less than ");
    s << MADWDEnding(pHandler);
    return s;
} catch (BmException& e) {
    e.AddCallpath("GetMADWDCohortWarningMessage()", kClass);
    throw;
}

BmString GetMADWDDelayModelWarningMessage(const bmCalcHandler* pHandler, int /*iNumBendmarks*/, bool /*bDelayInvalid*/)
try {
    BmString s("One or more of the models has failed the MADWD test.  There was at least one occurrence of consecutive "
               "line segments where the difference between the APC's was less than ");
    s << MADWDEnding(pHandler);
    return s;
} catch (BmException& e) {
    e.AddCallpath("GetMADWDDelayModelWarningMessage()", kClass);
    throw;
}

void CreateAAPCRangeLabels(const bmSession* pSession, const bmTable& model, BmVector<BmString>* pLabels,
                           int /*iByGroup*/, int /*iNumBendmarks*/, int iPrecision)
try {
    // The labels replace whatever the caller's list held.
    pLabels->RemoveAllElements();
    const bmAAPCRanges* pRanges = pSession->GetAAPCRanges();
    // The same count as the AAPC list of the model (bmTable::BuildAAPCRanges): observations,
    // not graph rows, which hold the bendmark rows too.
    const int nObs = static_cast<int>(model.GetObservationTimes().size());
    if (pRanges->GetFullRange()) pLabels->AddElement("Full Range");
    const BmVector<int32_t> last = pRanges->GetLastObsVector();
    // Counts outside 1 to nObs get no label: for a model with 10 observations, 5 gives "Last 5
    // Obs." and 12 gives nothing.
    for (uint32_t i = 0; i < last.GetNumElements(); ++i) {
        const int32_t n = last.GetElement(i);
        if (n > 0 && n <= nObs) pLabels->AddElement(BmString("Last ") << static_cast<int>(n) << " Obs.");
    }
    const BmVector<double> starts = pRanges->GetStartRangeVector();
    const BmVector<double> ends = pRanges->GetEndRangeVector();
    // Starts and ends are paired by index; taking the smaller count keeps both reads inside their
    // vectors.
    const uint32_t n = std::min(starts.GetNumElements(), ends.GetNumElements());
    // The precision becomes part of the format: 1 gives "%14.1f", so the pair 1975 and 1985 is
    // labelled "1975.0-1985.0".
    const std::string fmt = "%14." + std::to_string(iPrecision) + "f";
    for (uint32_t i = 0; i < n; ++i) {
        BmString a, b;
        a.printf(fmt.c_str(), starts.GetElement(i));
        b.printf(fmt.c_str(), ends.GetElement(i));
        a.Deblank();
        b.Deblank();
        pLabels->AddElement(BmString(a) << "-" << b);
    }
} catch (BmException& e) {
    e.AddCallpath("CreateAAPCRangeLabels()", kClass);
    throw;
}

void GetAAPCRanges(bmCalcHandler* pHandler, BmVector<bmRange>* pRanges, BmVector<BmString>* pLabels, int iByGroup,
                   int iModelIndex)
try {
    // Both lists are emptied together, since a label belongs to the range at the same index.
    pRanges->RemoveAllElements();
    pLabels->RemoveAllElements();
    const bmCalcData* pData = pHandler->GetCalcData(iByGroup);
    const std::vector<double> x = pData->GetModel(iModelIndex).GetObservationTimes();
    const OutputDisplayOptions* pOptions = pHandler->GetOutputDisplayOptions();
    // The test for an empty list guards front() and back(), which are undefined on an empty
    // vector.
    if (pOptions->GetBool(OutputDisplayOptions::AAPC_FULL_RANGE) && !x.empty()) {
        pLabels->AddElement("Full Range");
        pRanges->AddElement(bmRange(x.front(), x.back()));
    }
    BmString sText;
    const int endBits = pOptions->GetInt(OutputDisplayOptions::AAPC_END_RANGES);
    const std::vector<std::string> ends = Entries(pOptions->GetString(OutputDisplayOptions::STR_END_RANGES, sText));
    // Bit 64 selects the first entry and bit 128 the second. With the text "5,10" and only 128
    // set, just "10" is used. A set bit without an entry at its position is skipped.
    const int endMasks[] = {64, 128};
    for (size_t i = 0; i < 2; ++i)
        if ((endBits & endMasks[i]) != 0 && ends.size() > i) GetAAPCEndRange(ends[i].c_str(), x, pLabels, pRanges);
    const int customBits = pOptions->GetInt(OutputDisplayOptions::AAPC_CUSTOM_RANGES);
    // The end entries are already strings of their own, so passing sText again cannot disturb
    // them.
    const std::vector<std::string> customs =
        Entries(pOptions->GetString(OutputDisplayOptions::STR_CUSTOM_RANGES, sText));
    // The same pairing for three entries: a value of 320 (64 + 256) selects the first and the
    // third.
    const int customMasks[] = {64, 128, 256};
    for (size_t i = 0; i < 3; ++i)
        if ((customBits & customMasks[i]) != 0 && customs.size() > i)
            GetAAPCCustomRanges(customs[i].c_str(), x, pLabels, pRanges);
} catch (BmException& e) {
    e.AddCallpath("GetAAPCRanges()", kClass);
    throw;
}

void GetAAPCCustomRanges(const char* sEntry, const std::vector<double>& vX, BmVector<BmString>* pLabels,
                         BmVector<bmRange>* pRanges)
try {
    const std::string s = sEntry == nullptr ? std::string() : std::string(sEntry);
    // The first '-' after the first character separates the ends, so a negative start
    // keeps its sign.
    const size_t dash = s.size() > 1 ? s.find('-', 1) : std::string::npos;
    // An entry without two ends adds nothing: "1975-" has no end, and "-5" is only a negative
    // number. "-5-3" splits at its second dash into "-5" and "3".
    if (dash == std::string::npos || dash + 1 >= s.size()) return;
    const std::string a = s.substr(0, dash);
    const std::string b = s.substr(dash + 1);
    double dA = 0.0, dB = 0.0;
    BmConvertValue(&dA, a.c_str(), true);
    BmConvertValue(&dB, b.c_str(), true);
    // Both ends must be observation times: "1975-1984" is dropped when there is no observation at
    // 1984.
    if (!FindInVector(vX, dA, dB)) return;
    // The label repeats the text of the entry, not the converted numbers, so it reads as it was
    // entered.
    pLabels->AddElement(BmString(a.c_str()) << "-" << b.c_str());
    pRanges->AddElement(bmRange(dA, dB));
} catch (BmException& e) {
    e.AddCallpath("GetAAPCCustomRanges()", kClass);
    throw;
}

void GetAAPCEndRange(const char* sEntry, const std::vector<double>& vX, BmVector<BmString>* pLabels,
                     BmVector<bmRange>* pRanges)
try {
    // Text that is not an integer is passed over before the conversion, so it adds neither label
    // nor range.
    if (sEntry == nullptr || *sEntry == '\0' || !BmIsInteger(sEntry, true)) return;
    int32_t n = 0;
    BmConvertValue(&n, sEntry, true);
    const int32_t m = static_cast<int32_t>(vX.size());
    if (n <= 0 || n > m) return;
    pLabels->AddElement(BmString("Last ") << static_cast<int>(n) << " Obs.");
    // With 10 observations and n = 3 the range starts at index 7 and covers 7, 8 and 9. The bounds
    // test above keeps the index valid and vX non-empty.
    pRanges->AddElement(bmRange(vX[static_cast<size_t>(m - n)], vX.back()));
} catch (BmException& e) {
    e.AddCallpath("GetAAPCEndRange()", kClass);
    throw;
}

bool FindInVector(const std::vector<double>& vX, double a, double b)
{
    // One element may match both ends when a equals b; a NaN matches nothing.
    bool bA = false, bB = false;
    for (double x : vX) {
        if (EQ(x, a)) bA = true;
        if (EQ(x, b)) bB = true;
    }
    return bA && bB;
}

std::string MissingAAPCReason(const bmSession* pSession)
{
    switch (pSession->GetInt(bmSession::AAPC_CI_METHOD)) {
    case bmSession::CI_RESAMPLING_T: return "Not computed under the Resampling T interval method";
    case bmSession::CI_RESAMPLING_Z: return "Not computed under the Resampling Z interval method";
    case bmSession::CI_EMPIRICAL_QUANTILE: return "Not computed in the run for this range";
    default: return std::string();
    }
}

}  // namespace bmAAPCTools
