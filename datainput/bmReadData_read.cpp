// bmReadData: reading one cohort entry's by-group for the run: raw records, rates from counts, age-adjusted rates.
#include "datainput/bmReadData.h"

#include "datainput/detail/bmFieldText.h"
#include "foundation/BmConvert.h"
#include "foundation/BmFormat.h"
#include "session/bmTools.h"

#include <cmath>
#include <cstdio>

namespace {

// Sentinel for a number that could not be formed. The tests for it use ==, so it has to be stored
// by plain assignment, and a value must be checked against it before being scaled or put into a
// formula.
constexpr double kMissing = -1e30;

// Writes 10 decimals, right-aligned in 20 characters, so 12.5 becomes seven blanks followed by
// "12.5000000000". A reader of such a field has to allow for the leading blanks, as ReadOwnNumber
// does by trimming first.
BmString FixedText(double d)
{
    char sBuffer[40];
    std::snprintf(sBuffer, sizeof sBuffer, "%20.10f", d);
    return BmString(sBuffer);
}

BmString MissingNumberText()
{
    BmString s;
    s << kMissing;
    return s;
}

// Texts that this reader wrote itself ("%20.10f"): C notation whatever the session's separators.
bool ReadOwnNumber(const BmString& sText, double& dValue)
{
    BmString sTrimmed(sText);
    sTrimmed.Deblank();
    // An empty field counts as no number and is refused before any conversion is tried.
    if (sTrimmed.GetIsEmpty()) return false;
    try {
        BmConvertValue(&dValue, sTrimmed.GetCString(), false);
    } catch (BmException&) {
        return false;
    }
    return true;
}

// A rate, proportion or percent computed from one line's count and population, or its
// standard error, as the run's records hold it.
BmString CountRateFieldText(double d)
{
    // A missing value becomes the text of the sentinel number here, while RateFieldText below
    // writes the session's missing text. The two kinds of record therefore mark a missing rate
    // differently, and a search for missing rates has to use the mark that belongs to the record.
    return d == kMissing ? MissingNumberText() : FixedText(d);
}

// A computed age-adjusted rate or standard error as the result records hold it.
BmString RateFieldText(double d, const BmString& sMissing)
{
    return d == kMissing ? sMissing : FixedText(d);
}

// Positions are 1-based, as the session gives them: position 3 reads element 2. A position of 0 or
// less, or one past the end of a short line, gives an empty text instead of an error, so a role
// without a column reads like an empty field.
BmString FieldAt(const bmDataRecord& record, int32_t iPos)
{
    if (iPos < 1 || iPos > static_cast<int32_t>(record.GetNumElements())) return BmString();
    return record.GetElement(static_cast<uint32_t>(iPos - 1));
}

} // namespace

// Trims a copy, so the caller's text stays as it was, and reads it with the session's separators.
// On false the callers do not use dValue: they set the sentinel again, take another reading or
// skip the field.
bool bmReadData::readSessionNumber(const BmString& sText, double& dValue) const
{
    BmString sTrimmed(sText);
    sTrimmed.Deblank();
    return bmDataInputDetail::IsSessionNumber(session(), sTrimmed, dValue);
}

BmString bmReadData::cleanToken(BmString sToken, bool bTrim) const
{
    // Only a number in the session's separators loses its thousands separators: in any
    // other text the character is no separator, and removing it would turn a refused
    // "561.161839065039" of a decimal-comma session into 561161839065039.
    const char cThousands = session().GetThousandSeparatorChar();
    const char sThousands[2] = {cThousands, '\0'};
    double dValue = 0.0;
    // The cheap search for the character comes first, so that a token without it is not parsed at
    // all. With a comma as thousands separator "1,234.5" becomes "1234.5"; the decimal separator
    // stays the session's own, and later readers still have to go through readSessionNumber.
    if (sToken.Find(sThousands) >= 0 && readSessionNumber(sToken, dValue)) sToken.Compress(cThousands);
    if (bTrim) sToken.Deblank();
    return sToken;
}

// Turns the field into the number that the jump location is compared with. Without a format this
// is the field's own number. With a format the field is only a key: its line is looked up and the
// label's number replaces the first reading, so a value "3" labelled "1995" gives 1995.
void bmReadData::mapIndependentValue(const BmString& sValue, double& dX, const char* sMessage,
                                     const char* sSource) const
{
    BmString sTrimmed(sValue);
    sTrimmed.Deblank();
    if (!readSessionNumber(sTrimmed, dX)) dX = bmDataInputDetail::CAtof(sTrimmed.GetCString());
    const int32_t iIndep = session().GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    if (iIndep < 1 || iIndep > session().GetNumVars()) return;
    const bmVariable* pVar = session().GetBMVar(bmSession::VAR_INDEPENDENT);
    if (!pVar->HasFormat()) return;
    const int32_t iLine = independentLine(*pVar->GetFormat(), sTrimmed.GetCString());
    // A value that the format does not know cannot be placed before or after the jump location, so
    // it is an error and not a skipped record. The callers supply the wording and the source name.
    if (iLine < 0) {
        BmString sText;
        sText << sMessage << BmShortened(sTrimmed);
        BmGenerateException(sText.GetCString(), sSource);
    }
    const BmString sLabel = pVar->GetFormat()->GetLabel(iLine);
    if (!readSessionNumber(sLabel, dX)) dX = bmDataInputDetail::CAtof(sLabel.GetCString());
}

// Gives the input lines of one entry, taken from the tables that the verification filled; it must
// have run on the same input first. The returned lines still include the excluded one, and the
// caller skips it by iExcludedLine.
void bmReadData::entryLines(int iEntry, BmVector<BmString>& vLines, int32_t& iExcludedLine)
{
    if (iEntry < 0 || iEntry >= static_cast<int>(vlCohortLineCounts.GetNumElements()) ||
        iEntry >= static_cast<int>(vlCohortStartPositions.GetNumElements()))
        BmGenerateExceptionf("Cohort entry %d was not found by the verification of the input (%d entries).",
                             "bmReadData", iEntry, static_cast<int>(vlCohortLineCounts.GetNumElements()));
    const int64_t iStart = vlCohortStartPositions.GetElement(static_cast<uint32_t>(iEntry));
    iExcludedLine = vlCohortExcludedLines.GetElement(static_cast<uint32_t>(iEntry));
    // The stored count leaves out the excluded line, so one more line has to be read when there is
    // one: 20 counted lines and an excluded line mean 21 reads.
    const int32_t iLines = vlCohortLineCounts.GetElement(static_cast<uint32_t>(iEntry)) + (iExcludedLine >= 0 ? 1 : 0);
    // The start position identifies the by-group. A by-group with several entries (models, delay
    // sides or cluster formats) is read from the input once and then served from the cache.
    if (iStart == m_iCachedStart) {
        vLines = m_vCachedLines;
        return;
    }
    // Entries of one by-group follow each other: they share the cached lines, and the
    // input stays after the by-group.
    positionInput(iStart);
    vLines.RemoveAllElements();
    BmString sLine;
    for (int32_t i = 0; i < iLines; ++i) {
        // nextLine returns true when there is no further line, so the by-group then ends with the
        // lines read so far.
        if (nextLine(sLine)) break;
        vLines.AddElement(sLine);
    }
    m_iCachedStart = iStart;
    m_vCachedLines = vLines;
    m_iCachedExcluded = iExcludedLine;
}

// Reads the next entry of the run into vvsByGroupRecords. Each used line becomes one record:
// either its own fields, or its fields followed by a rate and standard error computed from its
// counts. For a comparability-ratio entry the points up to the jump location are rescaled on the
// way. Successive calls walk through the entries in the order in which the verification added
// them.
void bmReadData::ReadData(int& iByGroupIndex)
try {
    vvsByGroupRecords.RemoveAllElements();
    iByGroupIndex = lNextCohortIndex;
    // The index moves on before anything below can throw, so a call after a failed entry goes on
    // with the following entry and does not meet the same one again.
    ++lNextCohortIndex;
    const int iEntry = iByGroupIndex;
    bool bIsJump = false, bIsCR = false;
    GetJumpAndCRFlags(iEntry, bIsJump, bIsCR);

    BmVector<BmString> vLines;
    int32_t iExcludedLine = -1;
    entryLines(iEntry, vLines, iExcludedLine);

    const bmSession& s = session();
    const BmString sMissing = missingText();
    const char sDelimiter[2] = {delimiterChar(), '\0'};
    const double dR = s.GetDouble(bmSession::COMPARABILITY_RATIO);
    const double dL = s.GetDouble(bmSession::JUMP_LOCATION);
    const double dV = s.GetDouble(bmSession::CR_VARIANCE);
    const int iModels = modelMultiplier();
    const int32_t iRunType = s.GetInt(bmSession::DELAY_RUN_TYPE);
    int iDelaySide = -1;  // 1 delay, 0 non-delay, -1 neither
    // In a run of both kinds the entries of a by-group stand as iModels delay entries followed by
    // iModels non-delay ones, the order AddByGroupEntries writes. With 3 models, entries 0 to 2
    // are delay, 3 to 5 non-delay, and 6 starts the next by-group's delay side.
    if (iRunType == 2) iDelaySide = ((iEntry / iModels) % 2 == 0) ? 1 : 0;
    else if (iRunType == 0) iDelaySide = 0;
    else if (iRunType == 1) iDelaySide = 1;
    // An entry refused by the verification still gets its records, but they are left unadjusted.
    const bool bUsable = GetIsCohortGoodToUse(iEntry);

    const int32_t iDepType = s.GetInt(bmSession::DEP_VAR_TYPE);
    const bool bRaw = readsRawRecords();
    auto role = [&s](bmSession::bmVars r) { return s.GetBMVarPosition(r); };

    // The adjusted variance R^2 s^2 + s^2 V + y^2 V; a negative ratio variance would make
    // it negative, which is an error of the record rather than a silent NaN.
    auto adjustedSE = [&](double dY, double dSE, const BmString& sIndep) {
        // dY must be the response before it is multiplied by the ratio. With ratio 1.1, ratio
        // variance 0.01, response 50 and standard error 2 the terms are 4.84 + 0.04 + 25 = 29.88,
        // which gives an adjusted standard error of about 5.47.
        const double dVar = dR * dR * dSE * dSE + dSE * dSE * dV + dY * dY * dV;
        // Written as a negated >= so that a NaN variance is refused together with a negative one.
        if (!(dVar >= 0.0))
            BmGenerateExceptionf("The comparability-ratio adjustment gives a negative variance (%g) for the record "
                                 "with the independent value %s.",
                                 "bmCalculationHandler::ReadData()", dVar, sIndep.GetCString());
        return std::sqrt(dVar);
    };

    int n = -1;
    for (uint32_t iLine = 0; iLine < vLines.GetNumElements(); ++iLine) {
        // The excluded index counts the lines as they were read, blank ones included, so this test
        // has to use iLine and not a count of used records.
        if (static_cast<int32_t>(iLine) == iExcludedLine) continue;
        BmString sLine = vLines.GetElement(iLine);
        if (isBlankLine(sLine)) continue;
        RemoveUnnecessaryQuotes(sLine, sDelimiter, sMissing);
        const BmVector<BmString> vTokens = SplitLine(sLine);
        if (bRaw) {
            bmDataRecord record;
            // When the missing text is a single blank the tokens must keep their blanks: trimming
            // would make a missing field empty, and it would no longer compare equal to sMissing.
            for (const BmString& sToken : vTokens) record.AddElement(cleanToken(sToken, sMissing != " "));
            if (bIsCR) {
                int32_t iResp = 0, iSE = role(bmSession::VAR_STD_ERROR);
                // The same input line serves both sides of a run of both kinds, so the columns to
                // rescale follow from the entry's side and not from the line. Without a side the
                // dependent variable's type selects the response column.
                if (iDelaySide == 1) {
                    iResp = role(bmSession::VAR_DELAY_RATE);
                    iSE = role(bmSession::VAR_DELAY_STD_ERROR);
                } else if (iDelaySide == 0) {
                    iResp = role(bmSession::VAR_RESPONSE);
                } else {
                    iResp = iDepType == 0 ? role(bmSession::VAR_COUNT)
                                          : (iDepType == 5 ? role(bmSession::VAR_RESPONSE) : role(bmSession::VAR_RATE_PROPORTION));
                }
                const BmString sIndep = FieldAt(record, role(bmSession::VAR_INDEPENDENT));
                if (sIndep != sMissing) {
                    double dX = 0.0;
                    mapIndependentValue(sIndep, dX, "Could not locate the following Year of Diagnosis in the format:  ",
                                        "bmCalculationHandler::ReadData()");
                    // The jump location itself belongs to the rescaled part: with a location of
                    // 1998 the 1998 point is adjusted and the 1999 point stays as read.
                    if (dX <= dL && bUsable) {
                        double dY = kMissing;
                        if (iResp > 0 && iResp <= static_cast<int32_t>(record.GetNumElements())) {
                            const BmString sY = record.GetElement(static_cast<uint32_t>(iResp - 1));
                            // Only the record's text is scaled; dY keeps the unscaled response,
                            // which the variance formula below needs. A response that is missing
                            // or no number stays as it is and sets dY back to the sentinel.
                            if (sY != sMissing && readSessionNumber(sY, dY))
                                record.PutElement(FixedText(dY * dR), static_cast<uint32_t>(iResp - 1));
                            else
                                dY = kMissing;
                        }
                        if (iSE > 0 && iSE <= static_cast<int32_t>(record.GetNumElements())) {
                            const BmString sSE = record.GetElement(static_cast<uint32_t>(iSE - 1));
                            double dSE = 0.0;
                            if (sSE != sMissing) {
                                // The adjusted variance contains the response, so without a usable
                                // response there is no adjusted standard error. The field is then
                                // set to missing and does not keep its unadjusted value beside
                                // adjusted ones.
                                if (dY == kMissing || !readSessionNumber(sSE, dSE))
                                    record.PutElement(sMissing, static_cast<uint32_t>(iSE - 1));
                                else
                                    record.PutElement(FixedText(adjustedSE(dY, dSE, sIndep)), static_cast<uint32_t>(iSE - 1));
                            }
                        }
                    }
                }
            }
            vvsByGroupRecords.AddElement(record);
            continue;
        }

        // Rate branch: a fresh record for every line, so that nothing of an earlier
        // line survives in a shorter one.
        if (n < 0) n = static_cast<int>(vTokens.GetNumElements());
        bmDataRecord record;
        for (int i = 0; i < n; ++i)
            record.AddElement(i < static_cast<int>(vTokens.GetNumElements())
                                  ? cleanToken(vTokens.GetElement(static_cast<uint32_t>(i)), true)
                                  : BmString());
        double dRate = kMissing, dSE = kMissing;
        rateFromCounts(record, dRate, dSE);
        if (bIsCR && dRate != kMissing) {
            const BmString sIndep = FieldAt(record, role(bmSession::VAR_INDEPENDENT));
            if (sIndep != sMissing) {
                double dX = 0.0;
                mapIndependentValue(sIndep, dX, "Could not locate the following Year of Diagnosis in the format:  ",
                                    "bmCalculationHandler::ReadData()");
                if (dX <= dL && bUsable) {
                    // The adjusted error is computed before dRate is scaled, because the formula
                    // takes the unscaled rate. Swapping these steps would apply the ratio twice in
                    // the last term.
                    const double dAdjusted = adjustedSE(dRate, dSE, sIndep);
                    dRate *= dR;
                    dSE = dAdjusted;
                }
            }
        }
        record.AddElement(CountRateFieldText(dRate));
        record.AddElement(CountRateFieldText(dSE));
        vvsByGroupRecords.AddElement(record);
    }
} catch (BmException& e) {
    e.AddCallpath("ReadData()", "bmReadData");
    throw;
}

bool bmReadData::readsRawRecords() const
{
    const bmSession& s = session();
    return !s.GetBool(bmSession::DEP_VAR_CALCULATED) ||
           (s.GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_CRUDE_RATE && s.GetInt(bmSession::HETER_ERRORS) == 4);
}

// Computes a crude rate, percent or proportion with its standard error from one record. Either
// both results are numbers or both are the sentinel, so a caller may test dRate alone. The
// record's fields must still be in the session's notation.
void bmReadData::rateFromCounts(const bmDataRecord& record, double& dRate, double& dSE) const
{
    const bmSession& s = session();
    const BmString sMissing = missingText();
    const int32_t iDepType = s.GetInt(bmSession::DEP_VAR_TYPE);
    double dN = s.GetInt(bmSession::RATES_PER_N);
    // A rate base below 1 is replaced by 100000, so a rate is not multiplied by zero or a negative
    // number.
    if (dN < 1) dN = 100000;
    double dC = kMissing, dP = kMissing;
    const BmString sC = FieldAt(record, s.GetBMVarPosition(bmSession::VAR_COUNT));
    if (sC != sMissing && readSessionNumber(sC, dC)) {
        const BmString sP = FieldAt(record, s.GetBMVarPosition(bmSession::VAR_POPULATION));
        if (!(sP != sMissing && readSessionNumber(sP, dP))) dP = kMissing;
    } else {
        dC = kMissing;
    }
    // The logarithm of a zero rate does not exist, so a zero count enters as 0.5 in this
    // log-linear case: with a population of 50000 and a base of 100000 the rate becomes 1 and not
    // 0.
    if (dC == 0.0 && s.GetBool(bmSession::LOG_LINEAR) && s.GetInt(bmSession::HETER_ERRORS) == 0) dC = 0.5;
    dRate = kMissing;
    dSE = kMissing;
    const bool bProportion = iDepType == bmSession::DEP_PROPORTION || iDepType == bmSession::DEP_PERCENT;
    // A zero population would divide by zero, and a proportion above 1 has no binomial variance:
    // 12 of 10 gives 1.2 * (1 - 1.2) = -0.24 under the root. Such records stay missing.
    if (dC != kMissing && dP != kMissing && dP != 0.0 && !(bProportion && dC > dP)) {
        const double r = dC / dP;
        if (iDepType == bmSession::DEP_CRUDE_RATE) {
            dRate = r * dN;
            // Poisson error of a count: 25 cases in a population of 50000 with a base of 100000
            // give a rate of 50 and an error of 5 / 50000 * 100000 = 10.
            dSE = std::sqrt(dC) / dP * dN;
        } else if (iDepType == bmSession::DEP_PERCENT) {
            dRate = 100.0 * r;
            // Binomial error on the percent scale: 20 of 400 gives 5 percent with an error of
            // about 1.09.
            dSE = 100.0 * std::sqrt(r * (1.0 - r) / dP);
        } else {
            dRate = r;
            dSE = std::sqrt(r * (1.0 - r) / dP);
        }
    }
}

void bmReadData::setExcludedCountRatePoint(const bmDataRecord& last, LastYValue& value) const
{
    // The fields are cleaned as the run cleans the line, so that the rate is the one the
    // run would give that year.
    bmDataRecord record;
    for (const BmString& sField : last) record.AddElement(cleanToken(sField, true));
    double dRate = kMissing, dSE = kMissing;
    rateFromCounts(record, dRate, dSE);
    // The kept point is shown, not fitted: a year without a value shows the
    // session's missing text, as the age-adjusted point does, never the run's
    // internal missing number.
    const BmString sMissing = missingText();
    value.sDepValue = dRate == kMissing ? sMissing : CountRateFieldText(dRate);
    value.sStdError = dRate == kMissing || dSE == kMissing ? sMissing : CountRateFieldText(dSE);
}

// Reads the next entry of age-group data. The used lines are collected into blocks of
// lNumAdjGroups, one line per age group, and each full block becomes one record with an
// age-adjusted rate. lNumAdjGroups must already be the positive block size, and the lines of one
// independent value must stand together, because blocks are formed by counting alone. With
// clustering the numbers of each block are also appended to vvvdYearAgeAdjData.
void bmReadData::ReadDataAndCalcRates(int& iByGroupIndex, bmAgeAdjClusterTable& vvvdYearAgeAdjData)
try {
    vvsByGroupRecords.RemoveAllElements();
    iByGroupIndex = lNextCohortIndex;
    ++lNextCohortIndex;
    const int iEntry = iByGroupIndex;
    bool bIsJump = false, bIsCR = false;
    GetJumpAndCRFlags(iEntry, bIsJump, bIsCR);

    BmVector<BmString> vLines;
    int32_t iExcludedLine = -1;
    entryLines(iEntry, vLines, iExcludedLine);

    const bmSession& s = session();
    const BmString sMissing = missingText();
    const bool bClustering = s.GetBool(bmSession::CUSTOM_CLUSTER_FORMATS) ||
                             s.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_CLUSTER;
    const int32_t iAge = s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT);
    const int32_t iCount = s.GetBMVarPosition(bmSession::VAR_COUNT);
    const int32_t iPop = s.GetBMVarPosition(bmSession::VAR_POPULATION);
    const int32_t iStdPop = s.GetBMVarPosition(bmSession::VAR_STD_POPULATION);

    double dByGroupPop = 0.0;
    int n = -1;
    int a = 1;
    bmByGroupRecords vBlock;
    int64_t iRecordIndex = 0;
    for (uint32_t iLine = 0; iLine < vLines.GetNumElements(); ++iLine) {
        // The excluded last point is consumed here: its block stays incomplete and
        // gives no record, so the last independent value is left out of the fit.
        if (static_cast<int32_t>(iLine) == iExcludedLine) continue;
        const BmString& sLine = vLines.GetElement(iLine);
        if (isBlankLine(sLine)) continue;
        const BmVector<BmString> vTokens = SplitLine(sLine);
        // The two extra empty fields widen the row; ReadDataAndCalcRates_BuildResultRow leaves the
        // last two off again. A line of 5 fields gives a row of 7 and, after three fields are
        // added there, a result record of 8.
        if (n < 0) n = static_cast<int>(vTokens.GetNumElements()) + 2;
        bmDataRecord row(static_cast<uint32_t>(n), 0, BmString());
        for (uint32_t i = 0; i < vTokens.GetNumElements(); ++i) {
            const BmString sToken = cleanToken(vTokens.GetElement(i), true);
            if (static_cast<int>(i) < n) row.PutElement(sToken, i);
            else row.AddElement(sToken);
        }
        vBlock.AddElement(row);
        // Counts the used records including this one, so the row in the message below starts at 0:
        // after 36 records in blocks of 18, the first row of the current block is 36 - 18 + 0 =
        // 18.
        ++iRecordIndex;
        if (a == lNumAdjGroups) {
            double dTotalCount = 0.0, dTotalPop = 0.0, dRate = 0.0, dSE = 0.0;
            ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(vBlock, dTotalCount, dTotalPop, dRate, dSE, dByGroupPop);
            if (bClustering) {
                std::vector<std::vector<double>> vEntry;
                for (uint32_t r = 0; r < vBlock.GetNumElements(); ++r) {
                    const bmDataRecord& blockRow = vBlock.GetElement(r);
                    std::vector<double> vValues;
                    // This list fixes the order of the four values kept per age group: age group,
                    // count, population, standard population.
                    for (int32_t iPos : {iAge, iCount, iPop, iStdPop}) {
                        const BmString sField = FieldAt(blockRow, iPos);
                        double d = 0.0;
                        try {
                            BmConvertValue(&d, sField.GetCString(), true);
                        } catch (BmException&) {
                            // A by-group whose clustering values are not all numbers cannot
                            // be clustered: the whole by-group is refused.
                            BmGenerateExceptionf("The age-group data of cohort entry %d hold a value that is not a number: "
                                                 "\"%s\" (Row = %lld, Col = %d).",
                                                 "bmReadData", iEntry, sField.GetCString(),
                                                 static_cast<long long>(iRecordIndex - vBlock.GetNumElements() + r),
                                                 static_cast<int>(iPos - 1));
                        }
                        vValues.push_back(d);
                    }
                    vEntry.push_back(vValues);
                }
                vvvdYearAgeAdjData.push_back(vEntry);
            }
            ReadDataAndCalcRates_BuildResultRow(vBlock, dRate, dSE, dTotalCount, dTotalPop);
            vBlock.RemoveAllElements();
            // The increment that follows brings the counter back to 1 for the first line of the
            // next block.
            a = 0;
        }
        ++a;
    }
    // Without any population in the by-group none of its rates has a meaning, not even those
    // computed for rows with cases but no population. The sum is known only after the last block,
    // so the finished records are overwritten afterwards.
    if (dByGroupPop == 0.0) {
        for (bmDataRecord& record : vvsByGroupRecords) {
            const uint32_t m = record.GetNumElements();
            if (m >= 2) {
                record.PutElement(sMissing, m - 2);
                record.PutElement(sMissing, m - 1);
            }
        }
    }
    // This has to follow the replacement above, so that records set to missing are recognised and
    // left alone.
    if (bIsCR && GetIsCohortGoodToUse(iEntry)) ComparabilityRatioAdjustment();
} catch (BmException& e) {
    e.AddCallpath("ReadDataAndCalcRates()", "bmReadData");
    throw;
}

// Direct age adjustment of one block: each age group's rate is weighted by its share of the
// standard population. Standard populations 600 and 400 give weights 0.6 and 0.4; 10 cases in
// 10000 and 30 in 20000, with a base of 100000, give rates 100 and 150 and an adjusted rate of 60
// + 60 = 120, with a standard error of about 21.9. dByGroupPopTotal is added to, not reset, so
// that the caller can sum it over the blocks.
void bmReadData::ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(bmByGroupRecords vBlock, double& dTotalCount,
                                                                   double& dTotalPop, double& dRate, double& dSE,
                                                                   double& dByGroupPopTotal)
try {
    const bmSession& s = session();
    const BmString sMissing = missingText();
    const int32_t iCount = s.GetBMVarPosition(bmSession::VAR_COUNT);
    const int32_t iPop = s.GetBMVarPosition(bmSession::VAR_POPULATION);
    const int32_t iStdPop = s.GetBMVarPosition(bmSession::VAR_STD_POPULATION);
    const double dN = s.GetInt(bmSession::RATES_PER_N);
    auto value = [&](const bmDataRecord& row, int32_t iPos, double& d) {
        const BmString sField = FieldAt(row, iPos);
        return sField != sMissing && readSessionNumber(sField, d);
    };
    double dS = 0.0;
    // The weights need the whole standard population first. A row with an unusable count still
    // adds its part here.
    for (const bmDataRecord& row : vBlock) {
        double d = 0.0;
        if (value(row, iStdPop, d)) dS += d;
    }
    dTotalCount = 0.0;
    dTotalPop = 0.0;
    dRate = 0.0;
    double dSESum = 0.0, dY = 0.0;
    bool bLastValid = false;
    for (const bmDataRecord& row : vBlock) {
        double c = 0.0, p = 0.0, st = 0.0;
        const bool bValid = value(row, iCount, c) && value(row, iPop, p) && value(row, iStdPop, st) && c >= 0.0 &&
                            p >= 0.0 && st >= 0.0 && dS != 0.0;
        bLastValid = bValid;
        if (!bValid) {
            // One unusable row makes the whole block missing. Later usable rows still add to these
            // sums, but terms of ordinary rate size are lost in the rounding of a double near
            // -1e30, so the sentinel stays exact for the later == tests.
            dRate = kMissing;
            dSESum = kMissing;
            continue;
        }
        const double w = st / dS;
        dByGroupPopTotal += p;
        double dRowRate = 0.0;
        if (p > 0.0) {
            dRowRate = c / p * dN;
        } else if (c > 0.0) {
            // Cases without a population are counted as a population of the same size: 3 cases and
            // population 0 give p = 3 and a row rate equal to the base. With no cases either, the
            // row adds a rate of 0.
            p = c;
            dRowRate = dN;
        }
        dRate += w * dRowRate;
        dTotalCount += c;
        dTotalPop += p;
        if (p > 0.0) {
            dSESum += w * w * c / (p * p);
            dY += w * c / p;
        }
    }
    // dY is the weighted rate before scaling. A block without cases has a rate of 0 but no
    // standard error, and a sum left at the sentinel by an unusable row is negative and ends here
    // as well.
    if (!bLastValid || !(dTotalPop > 0.0) || !(dY > 0.0) || dSESum < 0.0) dSE = kMissing;
    else dSE = dN * std::sqrt(dSESum);
} catch (BmException& e) {
    e.AddCallpath("ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort()", "bmReadData");
    throw;
}

void bmReadData::ReadDataAndCalcRates_BuildResultRow(bmByGroupRecords vBlock, double dRate, double dSE,
                                                     double dTotalCount, double dTotalPop)
try {
    if (vBlock.GetNumElements() == 0) return;
    const bmSession& s = session();
    const BmString sMissing = missingText();
    const bmDataRecord& last = vBlock.GetElement(vBlock.GetNumElements() - 1);
    const int n = static_cast<int>(last.GetNumElements());
    bmDataRecord record;
    // The by-variables and the independent value are taken from the block's last row. Count and
    // population are then replaced by the block's totals, since the last row holds those of one
    // age group only.
    for (int i = 0; i <= n - 3; ++i) record.AddElement(last.GetElement(static_cast<uint32_t>(i)));
    const int32_t iCount = s.GetBMVarPosition(bmSession::VAR_COUNT);
    const int32_t iPop = s.GetBMVarPosition(bmSession::VAR_POPULATION);
    if (iCount >= 1 && iCount <= n - 2) {
        BmString sCount;
        sCount << dTotalCount;
        record.PutElement(sCount, static_cast<uint32_t>(iCount - 1));
    }
    if (iPop >= 1 && iPop <= n - 2) {
        BmString sPop;
        sPop << dTotalPop;
        record.PutElement(sPop, static_cast<uint32_t>(iPop - 1));
    }
    // Rate and standard error must remain the last two fields: ReadDataAndCalcRates and
    // ComparabilityRatioAdjustment find them by counting back from the end.
    record.AddElement(BmString());
    record.AddElement(RateFieldText(dRate, sMissing));
    record.AddElement(RateFieldText(dSE, sMissing));
    vvsByGroupRecords.AddElement(record);
} catch (BmException& e) {
    e.AddCallpath("ReadDataAndCalcRates_BuildResultRow()", "bmReadData");
    throw;
}

void bmReadData::setExcludedAgeAdjustedPoint(const bmByGroupRecords& vRecords, LastYValue& value)
try {
    if (session().GetBMVarPosition(bmSession::VAR_ADJUSTMENT) < 1 || vRecords.GetNumElements() == 0) return;
    const int iGroups = lNumAdjGroups > 0 ? lNumAdjGroups : DetermineNumGroupVarCats(vRecords);
    const uint32_t R = vRecords.GetNumElements();
    // Records that do not form whole blocks make the verification refuse the by-group;
    // there is no year's rate to show then, and the point keeps the fields of its line.
    if (iGroups < 1 || R % static_cast<uint32_t>(iGroups) != 0) return;
    const uint32_t G = static_cast<uint32_t>(iGroups);
    // Every block goes through the run's computation: a by-group without population
    // makes every year missing, the excluded one too. The fields are cleaned as the
    // run cleans them, so that the last block's rate is the one the run would give it.
    double dTotalCount = 0.0, dTotalPop = 0.0, dRate = 0.0, dSE = 0.0, dByGroupPop = 0.0;
    // dRate and dSE are written anew for each block, so after the loop they belong to the last
    // block, the excluded point's. Only dByGroupPop grows over all blocks.
    for (uint32_t iFirst = 0; iFirst < R; iFirst += G) {
        bmByGroupRecords vBlock;
        for (uint32_t i = iFirst; i < iFirst + G; ++i) {
            bmDataRecord row;
            for (const BmString& sField : vRecords.GetElement(i)) row.AddElement(cleanToken(sField, true));
            vBlock.AddElement(row);
        }
        ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(vBlock, dTotalCount, dTotalPop, dRate, dSE, dByGroupPop);
    }
    const BmString sMissing = missingText();
    const bool bNoPopulation = dByGroupPop == 0.0;
    value.sDepValue = bNoPopulation ? sMissing : RateFieldText(dRate, sMissing);
    value.sStdError = bNoPopulation ? sMissing : RateFieldText(dSE, sMissing);
} catch (BmException& e) {
    e.AddCallpath("setExcludedAgeAdjustedPoint()", "bmReadData");
    throw;
}

// Rescales the finished age-adjusted records in place, for points up to the jump location. It must
// run once per reading, since a second call would apply the ratio again.
void bmReadData::ComparabilityRatioAdjustment()
try {
    const char* const kSource = "bmCalculationHandler::ComparabilityRatioAdjustment()";
    if (vvsByGroupRecords.GetNumElements() == 0) BmGenerateException("Empty cohort vector found.", kSource);
    // The positions are taken from the first record and used for all: with 8 fields the rate is
    // element 6 and its error element 7.
    const int iRatePos = static_cast<int>(vvsByGroupRecords.GetElement(0).GetNumElements()) - 2;
    const int iSEPos = iRatePos + 1;
    if (iRatePos < 0)
        BmGenerateException("Invalid iRatePos or iSEPos in the ComparabilityRatioAdjustment function. One or both are "
                            "negative.",
                            kSource);
    const bmSession& s = session();
    const BmString sMissing = missingText();
    const double dR = s.GetDouble(bmSession::COMPARABILITY_RATIO);
    const double dL = s.GetDouble(bmSession::JUMP_LOCATION);
    const double dV = s.GetDouble(bmSession::CR_VARIANCE);
    const int32_t iIndep = s.GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    for (bmDataRecord& record : vvsByGroupRecords) {
        const BmString sIndep = FieldAt(record, iIndep);
        if (sIndep == sMissing) continue;
        double dX = 0.0;
        mapIndependentValue(sIndep, dX, "Could not locate the following Independent Variable value in the format:  ",
                            kSource);
        if (dX > dL || iSEPos >= static_cast<int>(record.GetNumElements())) continue;
        const BmString sRate = record.GetElement(static_cast<uint32_t>(iRatePos));
        const BmString sSE = record.GetElement(static_cast<uint32_t>(iSEPos));
        double r = 0.0, se = 0.0;
        // A record lacking either number keeps both fields as they are, so a scaled rate does not
        // end up beside an unscaled error. Both texts were written by FixedText and are therefore
        // not read with the session's separators.
        if (sRate == sMissing || sSE == sMissing || !ReadOwnNumber(sRate, r) || !ReadOwnNumber(sSE, se)) continue;
        const double dVar = r * r * dV + dR * dR * se * se + se * se * dV;
        if (!(dVar >= 0.0))
            BmGenerateExceptionf("The comparability-ratio adjustment gives a negative variance (%g) for the record "
                                 "with the independent value %s.",
                                 kSource, dVar, sIndep.GetCString());
        record.PutElement(FixedText(r * dR), static_cast<uint32_t>(iRatePos));
        record.PutElement(FixedText(std::sqrt(dVar)), static_cast<uint32_t>(iSEPos));
    }
} catch (BmException& e) {
    e.AddCallpath("ComparabilityRatioAdjustment()", "bmReadData");
    throw;
}
