// bmClusterCompression: forward and backward merging of small age groups, the whole-file pass and the binary block.
#include "datainput/bmClusterCompression.h"

#include "datainput/bmCohortDataManager.h"
#include "datainput/detail/bmFieldText.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Merges neighbouring age groups whose count in some year is at or below the session's threshold.
// The constructor fixes the threshold and the starting definitions. A cohort then enters as raw
// records or ready-made tables, and both routes meet in CompressAgeGroups, which lets the forward
// and backward passes decide on index ranges and then rebuilds tables, labels and members from
// them. The compressed tables and definitions hold just the latest cohort, and Write stores those,
// while results, messages and counts grow from cohort to cohort. VerifyRateCalc drives this over a
// whole file.
constexpr double kMissing = -1e30;

// Lines of the format of the variable in the role; 0 without a column or a format.
int32_t FormatLinesOfRole(const bmSession& session, bmSession::bmVars eRole)
{
    // Column positions are 1-based, so 0 or less means that no column has the role, and the
    // variable is not asked for.
    if (session.GetBMVarPosition(eRole) <= 0) return 0;
    const bmVariable* pVar = session.GetBMVar(eRole);
    return pVar->HasFormat() ? pVar->GetFormat()->GetNumLines() : 0;
}

// Closes the source however the pass ends.
class InputGuard {
public:
    // If opening throws, the constructor has not finished and the destructor does not run, so a
    // failed open is not followed by a close.
    explicit InputGuard(bmByGroupSource* pSource) : m_pSource(pSource) { m_pSource->OpenInputFile(true); }
    ~InputGuard()
    {
        // The destructor may run while another exception unwinds the stack; an exception leaving
        // it would end the program, so a failing close is swallowed.
        try {
            m_pSource->CloseInputFile();
        } catch (...) {
        }
    }
    // A copy would close the same source a second time.
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

private:
    bmByGroupSource* m_pSource;
};

} // namespace

// The order of the steps matters: the null check comes before the session is dereferenced, and
// SetupAgeGroupVariable runs last because it may fall back on the base definitions built just
// before it. The handler of a constructor's function try block runs after the members are
// destroyed, so it may touch the exception but no member.
bmClusterCompression::bmClusterCompression(bmSession* pSession, bmByGroupSource* pSource, bmByGroupCounts* pCounts)
try : m_pSession(pSession), m_pSource(pSource), m_pCounts(pCounts) {
    if (pSession == nullptr)
        BmGenerateException("Cannot create a bmClusterCompression without a valid session pointer.", "bmClusterCompression");
    m_iNumAgeGroups = FormatLinesOfRole(*pSession, bmSession::VAR_ADJUSTMENT);
    m_iNumIndepValues = FormatLinesOfRole(*pSession, bmSession::VAR_INDEPENDENT);
    Setup();
    SetupBaseAdjustmentVarFormat();
    SetupAgeGroupVariable();
} catch (BmException& e) {
    e.AddCallpath("bmClusterCompression(bmSession*)", "bmClusterCompression");
    throw;
}

// Replaces both pointers without taking ownership. The passes test them when they start, so an
// object built without a source can be given one later.
void bmClusterCompression::SetDataSource(bmByGroupSource* pSource, bmByGroupCounts* pCounts)
{
    m_pSource = pSource;
    m_pCounts = pCounts;
}

void bmClusterCompression::Setup()
try {
    // True just when the dependent variable is an age-adjusted rate that has to be calculated;
    // Execute uses it to turn record counts into counts of data points.
    m_bAgeAdjFromCounts = m_pSession->GetBool(bmSession::DEP_VAR_CALCULATED) &&
                          m_pSession->GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_AGE_ADJUSTED_RATE;
    m_dThreshold = m_pSession->GetDouble(bmSession::COMPRESSION_THRESHOLD);
    m_vUserFormats = m_pSession->GetUserDefinedClusterFormats();
} catch (BmException& e) {
    e.AddCallpath("Setup()", "bmClusterCompression");
    throw;
}

void bmClusterCompression::SetupBaseAdjustmentVarFormat()
try {
    m_vBaseDefs.RemoveAllElements();
    if (m_pSession->GetBMVarPosition(bmSession::VAR_ADJUSTMENT) <= 0 || !m_pSession->GetBool(bmSession::DEP_VAR_CALCULATED))
        return;
    const bmVariable* pAge = m_pSession->GetBMVar(bmSession::VAR_ADJUSTMENT);
    if (!pAge->HasFormat()) {
        // Marks an age variable without format lines. ReadDataAndCalcRates_Clustering rejects a
        // group count of 0 or less, so the error appears when a cohort is read and not at
        // construction.
        m_iNumAgeGroups = -1;
        return;
    }
    const BmFormat* pFormat = pAge->GetFormat();
    m_iNumAgeGroups = pFormat->GetNumLines();
    for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) {
        bmAdjustVarFormat definition;
        definition.sLabel = pFormat->GetLabel(i);
        definition.sStartLabel = definition.sLabel;
        definition.sEndLabel = definition.sLabel;
        definition.vGroupIndices.AddElement(static_cast<int>(i));
        m_vBaseDefs.AddElement(definition);
    }
} catch (BmException& e) {
    e.AddCallpath("SetupBaseAdjustmentVarFormat()", "bmClusterCompression");
    throw;
}

// Definitions set in the session take precedence; the one-line-per-group base definitions serve
// when the session has none.
void bmClusterCompression::SetupAgeGroupVariable()
try {
    const BmVector<bmAdjustVarFormat> vSession = m_pSession->GetClusterFormats();
    m_vStartingDefs = vSession.GetNumElements() > 0 ? vSession : m_vBaseDefs;
} catch (BmException& e) {
    e.AddCallpath("SetupAgeGroupVariable()", "bmClusterCompression");
    throw;
}

// Walks left to right with one built group open at position k. At the top of each turn that group
// ends with input group i, so a turn either absorbs group i + 1 or opens a new group with it. With
// a threshold of 15 and counts 10, 5, 20, 30 in one year: 10 takes in 5, the 15 is still not above
// 15 and takes in 20, and 35 stands. The 30 opens its own group, giving ranges 0-2 and 3-3 and the
// result false.
bool bmClusterCompression::InternalCompressForward(bmCountTable& vCounts, std::vector<bmAgeRange>& vRanges)
try {
    const size_t n = vRanges.size();
    if (n == 0) return false;
    const size_t Y = vCounts.size();
    std::vector<bmAgeRange> vBuilt{vRanges[0]};
    bmCountTable vBuiltCounts(Y);
    for (size_t y = 0; y < Y; ++y) vBuiltCounts[y].push_back(vCounts[y].at(0));
    size_t k = 0;
    bool bEndSmall = false;
    for (size_t i = 0; i < n && !bEndSmall; ++i) {
        bool bAbsorbed = false;
        for (size_t y = 0; y < Y; ++y) {
            // A group is large enough only when its count exceeds the threshold in every year; one
            // year at or below it is enough to force a merge.
            if (vBuiltCounts[y][k] > m_dThreshold) continue;
            if (i == n - 1) {
                // The last group stays small; the backward pass deals with it.
                bEndSmall = true;
            } else {
                // All years are added, not just the small one, so that the columns of the count
                // table stay aligned with the ranges.
                for (size_t y2 = 0; y2 < Y; ++y2) vBuiltCounts[y2][k] += vCounts[y2].at(i + 1);
                vBuilt[k].iLast = vRanges[i + 1].iLast;
                bAbsorbed = true;
            }
            // One absorption per turn: the enlarged group is tested again from the first year on
            // the next turn, when i has moved on with it.
            break;
        }
        if (!bAbsorbed && !bEndSmall && i != n - 1) {
            vBuilt.push_back(vRanges[i + 1]);
            for (size_t y = 0; y < Y; ++y) vBuiltCounts[y].push_back(vCounts[y].at(i + 1));
            ++k;
        }
    }
    // Both outputs are replaced together, since an opposite pass that follows indexes the counts
    // by the shortened ranges.
    vRanges = vBuilt;
    vCounts = vBuiltCounts;
    return bEndSmall;
} catch (BmException& e) {
    e.AddCallpath("InternalCompressForward()", "bmClusterCompression");
    throw;
}

// Walks right to left and folds a small group into its left neighbour, in place. With a threshold
// of 15 and counts 20, 10, 5: the 5 joins 10, the resulting 15 is still too small and joins 20,
// and one group of 35 with range 0-2 remains. Only the first group can end up small, because it
// has no left neighbour.
bool bmClusterCompression::InternalCompressBackward(bmCountTable& vCounts, std::vector<bmAgeRange>& vRanges)
try {
    const size_t Y = vCounts.size();
    for (int j = static_cast<int>(vRanges.size()) - 1; j >= 0; --j) {
        const size_t uj = static_cast<size_t>(j);
        for (size_t y = 0; y < Y; ++y) {
            if (vCounts[y].at(uj) > m_dThreshold) continue;
            // The first group stays small; the forward pass deals with it.
            if (j == 0) return true;
            for (size_t y2 = 0; y2 < Y; ++y2) {
                vCounts[y2].at(uj - 1) += vCounts[y2].at(uj);
                // Erasing at j leaves the lower positions untouched, so the descending loop next
                // meets the group that has just grown.
                vCounts[y2].erase(vCounts[y2].begin() + j);
            }
            vRanges[uj - 1].iLast = vRanges[uj].iLast;
            vRanges.erase(vRanges.begin() + j);
            // Needed after the erase: position j is now either gone or taken by the next group to
            // the right, so testing further years there would look at the wrong group.
            break;
        }
    }
    return false;
} catch (BmException& e) {
    e.AddCallpath("InternalCompressBackward()", "bmClusterCompression");
    throw;
}

// The counts are taken by value, so the caller's table is unchanged and only the ranges carry the
// outcome. With a threshold of 15 and counts 20, 30, 5, the forward pass leaves the 5 small at the
// end, and the backward pass joins it to 30, giving ranges 0-0 and 1-2. The result is true even
// when all groups merge into one that is still small.
bool bmClusterCompression::CompressForward(bmCountTable vCounts, std::vector<bmAgeRange>& vRanges)
try {
    if (InternalCompressForward(vCounts, vRanges)) InternalCompressBackward(vCounts, vRanges);
    return true;
} catch (BmException& e) {
    e.AddCallpath("CompressForward()", "bmClusterCompression");
    throw;
}

// Mirror image of CompressForward: counts 5, 30, 20 with a threshold of 15 leave the first group
// small after the backward pass, and the forward pass then joins it to 30. The second pass works
// on the ranges as already merged by the first.
bool bmClusterCompression::CompressBackward(bmCountTable vCounts, std::vector<bmAgeRange>& vRanges)
try {
    if (InternalCompressBackward(vCounts, vRanges)) InternalCompressForward(vCounts, vRanges);
    return true;
} catch (BmException& e) {
    e.AddCallpath("CompressBackward()", "bmClusterCompression");
    throw;
}

bool bmClusterCompression::CompressAgeGroups(bmYearTableList vTables, BmVector<bmAdjustVarFormat> vDefinitions)
try {
    const size_t D = vDefinitions.GetNumElements();
    // The shape is checked before anything is changed, because the loops below index rows and the
    // three columns without checks. A failure here leaves the previous cohort's tables and
    // definitions in place.
    for (size_t y = 0; y < vTables.size(); ++y) {
        if (vTables[y].size() < D)
            BmGenerateExceptionf("Year table %d holds %d rows; the %d age-group definitions need one row each.",
                                 "bmClusterCompression", static_cast<int>(y), static_cast<int>(vTables[y].size()),
                                 static_cast<int>(D));
        for (size_t g = 0; g < D; ++g)
            if (vTables[y][g].size() < 3)
                BmGenerateExceptionf("Row %d of year table %d holds %d values; count, population and standard "
                                     "population are needed.",
                                     "bmClusterCompression", static_cast<int>(g), static_cast<int>(y),
                                     static_cast<int>(vTables[y][g].size()));
    }
    std::vector<bmAgeRange> vRanges;
    // Each definition starts as a range of its own; the passes only lengthen or drop ranges, so
    // together they cover every definition once and in order.
    for (size_t i = 0; i < D; ++i) vRanges.push_back({static_cast<int>(i), static_cast<int>(i)});
    bool bSmall = false;
    // One count at or below the threshold, in any year, sends the whole cohort through the merging
    // passes.
    for (size_t y = 0; y < vTables.size() && !bSmall; ++y)
        for (size_t g = 0; g < D && !bSmall; ++g)
            if (vTables[y][g][0] <= m_dThreshold) bSmall = true;

    m_vCompressedDefs.RemoveAllElements();
    if (!bSmall) {
        m_vCompressedTables = vTables;
        // Taken by copy, so that the combined flag can be reset before the definition is stored.
        for (bmAdjustVarFormat definition : vDefinitions) {
            definition.bCombined = false;
            m_vCompressedDefs.AddElement(definition);
        }
    } else {
        bmCountTable vCounts(vTables.size());
        // The passes need the counts alone; population and standard population are summed later
        // from the ranges they return.
        for (size_t y = 0; y < vTables.size(); ++y)
            for (size_t g = 0; g < D; ++g) vCounts[y].push_back(vTables[y][g][0]);
        if (m_pSession->GetCompressionDirection() == bmSession::COMPRESS_FORWARD)
            CompressForward(vCounts, vRanges);
        else
            CompressBackward(vCounts, vRanges);
        for (const bmAgeRange& range : vRanges) {
            const bmAdjustVarFormat& first = vDefinitions.GetElement(static_cast<uint32_t>(range.iFirst));
            const bmAdjustVarFormat& last = vDefinitions.GetElement(static_cast<uint32_t>(range.iLast));
            bmAdjustVarFormat definition;
            if (range.iFirst == range.iLast) {
                definition.sLabel = first.sLabel;
            } else {
                definition.sLabel = first.sLabel;
                // Uses the labels of the two outer definitions, so merging groups labelled A, B
                // and C gives "A to C".
                definition.sLabel << " to " << last.sLabel;
                definition.bCombined = true;
            }
            definition.sStartLabel = first.sLabel;
            definition.sEndLabel = last.sLabel;
            // The members are age groups: the merged definitions' own members, in order.
            std::set<int> members;
            // A starting definition may itself hold several age groups, so range positions are not
            // group indices. The set sorts the members and drops duplicates: {0, 2} merged with
            // {1, 2} gives 0, 1, 2.
            for (int d = range.iFirst; d <= range.iLast; ++d)
                for (int m : vDefinitions.GetElement(static_cast<uint32_t>(d)).vGroupIndices) members.insert(m);
            for (int m : members) definition.vGroupIndices.AddElement(m);
            m_vCompressedDefs.AddElement(definition);
        }
        m_vCompressedTables.assign(vTables.size(), bmYearTable());
        for (size_t y = 0; y < vTables.size(); ++y) {
            for (const bmAgeRange& range : vRanges) {
                // Rows are summed from the input tables, not from the counts the passes changed,
                // so all three columns come from the same ranges.
                std::vector<double> vRow(3, 0.0);
                for (int d = range.iFirst; d <= range.iLast; ++d)
                    for (size_t k = 0; k < 3; ++k) vRow[k] += vTables[y][static_cast<size_t>(d)][k];
                m_vCompressedTables[y].push_back(vRow);
            }
        }
    }
    // Must run before the result is assembled, because AddFormat is given the definitions with
    // their minimum, maximum and average.
    CreateMinMaxAverageCounts(m_vCompressedTables, m_vCompressedDefs);

    bmClusterFormat result;
    // The id is the number of results so far, so it equals the position at which this result is
    // about to be stored; the first one gets 0.
    result.SetCohort(static_cast<int32_t>(m_vResults.GetNumElements()));
    for (const bmAdjustVarFormat& definition : m_vCompressedDefs) result.AddFormat(definition);
    result.SetName(std::string());
    result.SetNumber(0);
    m_vResults.AddElement(result);
    return true;
} catch (BmException& e) {
    e.AddCallpath("CompressAgeGroups()", "bmClusterCompression");
    throw;
}

// Goes group by group across the years. Counts of 10, 20 and 30 with three independent values give
// a minimum of 10, a maximum of 30 and an average of 20. Without year tables the definitions keep
// the values they had.
void bmClusterCompression::CreateMinMaxAverageCounts(bmYearTableList vTables, BmVector<bmAdjustVarFormat>& vDefinitions) const
try {
    for (uint32_t g = 0; g < vDefinitions.GetNumElements(); ++g) {
        bmAdjustVarFormat& definition = vDefinitions.GetElement(g);
        double dSum = 0.0;
        for (size_t y = 0; y < vTables.size(); ++y) {
            if (g >= vTables[y].size() || vTables[y][g].empty())
                BmGenerateExceptionf("Year table %d has no row for age-group definition %d.", "bmClusterCompression",
                                     static_cast<int>(y), static_cast<int>(g));
            const double c = vTables[y][g][0];
            // The first year seeds both limits, so values left from an earlier calculation cannot
            // influence them.
            if (y == 0) {
                definition.dMinCount = c;
                definition.dMaxCount = c;
            } else {
                definition.dMinCount = std::min(definition.dMinCount, c);
                definition.dMaxCount = std::max(definition.dMaxCount, c);
            }
            dSum += c;
        }
        // The average is over the values of the independent variable, as the dialog shows it.
        if (!vTables.empty()) definition.dAvgCount = m_iNumIndepValues > 0 ? dSum / m_iNumIndepValues : 0.0;
    }
} catch (BmException& e) {
    e.AddCallpath("CreateMinMaxAverageCounts()", "bmClusterCompression");
    throw;
}

// The cohort number is 1-based and belongs at position number - 1. Cohorts that failed validation
// add no counts, so empty entries are filled in first: if cohort 1 failed, cohort 2 adds one empty
// entry and then lands at position 1. Both callers pass the tables from before merging.
void bmClusterCompression::appendCounts(const bmYearTableList& vTables, int iCohort)
{
    while (static_cast<int>(m_vCounts.size()) < iCohort - 1) m_vCounts.emplace_back();
    std::vector<std::vector<double>> vCohort;
    for (const bmYearTable& vYear : vTables) {
        std::vector<double> vYearCounts;
        for (const std::vector<double>& vRow : vYear) vYearCounts.push_back(vRow.empty() ? 0.0 : vRow[0]);
        vCohort.push_back(vYearCounts);
    }
    m_vCounts.push_back(vCohort);
}

// Turns the flat records of one by-group into year tables and compresses them. Records run through
// all age groups of a year before the next year starts: with 3 groups, record 4 is group 1 of the
// second year. The group count must be positive before it is used as an unsigned divisor.
void bmClusterCompression::ReadDataAndCalcRates_Clustering(const bmByGroupRecords& vRecords, int iCohort)
try {
    const uint32_t D = m_vStartingDefs.GetNumElements();
    const int32_t G = m_iNumAgeGroups;
    if (G <= 0)
        BmGenerateExceptionf("The age-group variable has %d groups; age-adjusted rates need its format lines.",
                             "bmClusterCompression", static_cast<int>(G));
    const uint32_t R = vRecords.GetNumElements();
    // A whole number of years is required because a year is stored only when its last age group
    // arrives; a partial year would otherwise be dropped silently.
    if (R % static_cast<uint32_t>(G) != 0)
        BmGenerateExceptionf("By-group %d holds %u records, which is not a whole number of years of %d age groups.",
                             "bmClusterCompression", iCohort, R, static_cast<int>(G));
    // Maps each age group to its definition. The first definition that names a group keeps it,
    // members outside the range are ignored, and a group left at -1 is skipped below.
    std::vector<int> vMap(static_cast<size_t>(G), -1);
    for (uint32_t d = 0; d < D; ++d)
        for (int m : m_vStartingDefs.GetElement(d).vGroupIndices)
            if (m >= 0 && m < G && vMap[static_cast<size_t>(m)] == -1) vMap[static_cast<size_t>(m)] = static_cast<int>(d);

    BmString sMissing;
    m_pSession->GetMissingString(&sMissing);
    const int32_t aPositions[3] = {m_pSession->GetBMVarPosition(bmSession::VAR_COUNT),
                                   m_pSession->GetBMVarPosition(bmSession::VAR_POPULATION),
                                   m_pSession->GetBMVarPosition(bmSession::VAR_STD_POPULATION)};
    bmYearTableList vTables;
    bmYearTable vRows(D, std::vector<double>(3, 0.0));
    for (uint32_t r = 0; r < R; ++r) {
        const int i = static_cast<int>(r % static_cast<uint32_t>(G));
        const int d = vMap[static_cast<size_t>(i)];
        if (d >= 0) {
            const bmDataRecord& record = vRecords.GetElement(r);
            double aValues[3] = {0.0, 0.0, 0.0};
            bool bBad = false;
            for (int k = 0; k < 3 && !bBad; ++k) {
                const int32_t p = aPositions[k];
                // Positions are 1-based; a role without a column, or a record too short to hold
                // it, makes the record unusable.
                if (p <= 0 || p > static_cast<int32_t>(record.GetNumElements())) {
                    bBad = true;
                    break;
                }
                const BmString& sField = record.GetElement(static_cast<uint32_t>(p - 1));
                // The missing text is compared before the number is parsed, so a marker that looks
                // like a number is still treated as missing.
                if (sField == sMissing || !bmDataInputDetail::IsSessionNumber(*m_pSession, sField, aValues[k]) ||
                    aValues[k] < 0.0)
                    bBad = true;
            }
            std::vector<double>& vRow = vRows[static_cast<size_t>(d)];
            for (int k = 0; k < 3; ++k) {
                // One unusable field marks all three columns, and the mark stays: later records of
                // the same definition and year are not added to it. Accepted values are never
                // negative, so a genuine sum cannot equal the marker.
                if (bBad)
                    vRow[static_cast<size_t>(k)] = kMissing;
                else if (vRow[static_cast<size_t>(k)] != kMissing)
                    vRow[static_cast<size_t>(k)] += aValues[k];
            }
        }
        // The last age group closes the year; the rows start again from zero so that nothing
        // carries over.
        if (i == G - 1) {
            vTables.push_back(vRows);
            vRows.assign(D, std::vector<double>(3, 0.0));
        }
    }
    // The tables go in by value, so the counts kept afterwards are still those of the starting
    // definitions. If compression throws, no counts are appended.
    CompressAgeGroups(vTables, m_vStartingDefs);
    appendCounts(vTables, iCohort);
} catch (BmException& e) {
    e.AddCallpath("ReadDataAndCalcRates_Clustering()", "bmClusterCompression");
    throw;
}

// Entry for tables that are already summed: the rows must follow the order of the starting
// definitions, and the cohort number is 1-based, as for appendCounts.
void bmClusterCompression::CompressPreReadRates(bmYearTableList vTables, int iCohort)
try {
    CompressAgeGroups(vTables, m_vStartingDefs);
    CreateMinMaxAverageCounts(m_vCompressedTables, m_vCompressedDefs);
    appendCounts(vTables, iCohort);
} catch (BmException& e) {
    e.AddCallpath("CompressPreReadRates()", "bmClusterCompression");
    throw;
}

// Each by-group that holds records adds one result and one message, whether it passes validation
// or not, so the two lists grow in step. Cancelling stops before the next by-group and keeps what
// has been gathered.
void bmClusterCompression::VerifyRateCalc(BmProgressInterface& progress)
try {
    if (m_pSource == nullptr)
        BmGenerateException("The age-group compression has no data reader to read the by-groups from.", "bmClusterCompression");
    bmCohortDataManager validator(m_pSession);
    // Opened before the cohorts are counted and closed on every way out, including a cancel or an
    // exception.
    InputGuard input(m_pSource);
    m_vCounts.clear();
    const int32_t n = m_pSource->ComputeNumberOfCohorts();
    int c = 0;
    bool bEnd = false;
    while (!bEnd && !progress.GetIsCancelled()) {
        bmByGroupRecords vRecords;
        m_pSource->ReadInNextCohort(vRecords, bEnd);
        if (vRecords.GetNumElements() > 0) {
            ++c;
            BmString sMessages;
            // A rejected by-group gets its messages and a result that holds only an id, which
            // keeps the positions of later cohorts unchanged.
            if (!validator.VerifyCohortData(vRecords, m_iNumAgeGroups, sMessages, c, false)) {
                m_vMessages.AddElement(sMessages);
                // The same id rule as a compressed cohort: its place among the results.
                bmClusterFormat result;
                result.SetCohort(static_cast<int32_t>(m_vResults.GetNumElements()));
                m_vResults.AddElement(result);
            } else {
                ReadDataAndCalcRates_Clustering(vRecords, c);
                // An empty message stands for a by-group that passed; it is added only after the
                // compression has succeeded.
                m_vMessages.AddElement(BmString());
            }
        }
        BmString sText;
        sText << "Processing Cohort " << c << " of " << static_cast<int>(n);
        progress.SetProcessText(sText.GetCString());
        // The position runs one by-group ahead of the count; it never passes 100.
        progress.SetPosition(n > 0 ? std::min<int32_t>(100, static_cast<int32_t>(std::floor((c + 1.0) / n * 100.0))) : 100);
    }
} catch (BmException& e) {
    e.AddCallpath("VerifyRateCalc()", "bmClusterCompression");
    throw;
}

void bmClusterCompression::Execute(BmProgressInterface& progress)
try {
    if (m_pSource == nullptr || m_pCounts == nullptr)
        BmGenerateException("The age-group compression has no data reader to read the by-groups from.", "bmClusterCompression");
    if (m_bAgeAdjFromCounts && m_iNumAgeGroups > 0) {
        // Each data point takes one record per age group, so 57 records with 19 groups are 3
        // points. The minimum is set to the same number as the maximum.
        const int32_t iPerYear = m_pCounts->GetMaxRecordsPerByGroup() / m_iNumAgeGroups;
        m_pCounts->SetMaxRecordsPerByGroup(iPerYear);
        m_pCounts->SetMinRecordsPerByGroup(iPerYear);
    }
    const int32_t n = m_pCounts->GetNumCombos();
    InputGuard input(m_pSource);
    int i = 0;
    bool bEnd = false;
    while (!bEnd) {
        if (progress.GetIsCancelled()) {
            progress.SetProcessText("Canceling...");
            break;
        }
        bmByGroupRecords vRecords;
        m_pSource->ReadInNextCohort(vRecords, bEnd);
        // An empty by-group is not counted, but the loop condition is still tested, so an empty
        // last read ends the pass.
        if (vRecords.GetNumElements() == 0) continue;
        ++i;
        BmString sText;
        sText << "Processing By-group " << i << " of " << static_cast<int>(n);
        progress.SetProcessText(sText.GetCString());
    }
} catch (BmException& e) {
    e.AddCallpath("Execute()", "bmClusterCompression");
    throw;
}

// The index is 0-based, while VerifyRateCalc numbers by-groups from 1: by-group 1 has its message
// at index 0. An empty text means that validation passed. The sign is tested before the cast,
// which would turn a negative index into a large unsigned one.
BmString bmClusterCompression::GetCohortErrorMessage(int i) const
try {
    const uint32_t n = m_vMessages.GetNumElements();
    if (i < 0 || static_cast<uint32_t>(i) >= n) {
        BmString sMessage;
        sMessage << "The cohort index " << i << " is greater than the number of cohort message elements:  " << n
                 << ".  This is a zero-based vector, so the index of the first cohort must be 0.";
        BmGenerateException(sMessage.GetCString(), "bmClusterCompression");
    }
    return m_vMessages.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetCohortErrorMessage(int)", "bmClusterCompression");
    throw;
}

// Searches the user-defined formats read from the session at construction.
bool bmClusterCompression::IsUserDefinedCompression(int iCohort) const
{
    for (const bmClusterFormat& format : m_vUserFormats)
        if (format.GetCohort() == iCohort) return true;
    return false;
}

// Copies the first format with this cohort id. Without a match it returns false and leaves the
// output untouched.
bool bmClusterCompression::GetUserDefinedCompression(int iCohort, bmClusterFormat& out) const
try {
    for (const bmClusterFormat& format : m_vUserFormats) {
        if (format.GetCohort() != iCohort) continue;
        out.SetCohort(format.GetCohort());
        // Formats already in the output are removed first, otherwise the copied ones would be
        // appended to them.
        out.ClearFormats();
        for (int k = 0; k < format.GetNumFormats(); ++k) out.AddFormat(format.GetFormat(k));
        out.SetName(format.GetName());
        out.SetNumber(format.GetNumber());
        return true;
    }
    return false;
} catch (BmException& e) {
    e.AddCallpath("GetUserDefinedCompression(int, bmClusterFormat &)", "bmClusterCompression");
    throw;
}

// Shared tail of both Write forms. The number of definitions and the number of members precede
// their lists, so a reader knows how much follows; the combined flag is not stored. Changing the
// order changes the binary layout.
void bmClusterCompression::writeDefinitions(BmIO_File* pIO) const
{
    pIO->WriteInt(static_cast<int>(m_vCompressedDefs.GetNumElements()));
    for (const bmAdjustVarFormat& definition : m_vCompressedDefs) {
        pIO->WriteString(definition.sLabel.GetCString());
        pIO->WriteString(definition.sStartLabel.GetCString());
        pIO->WriteString(definition.sEndLabel.GetCString());
        pIO->WriteInt(static_cast<int>(definition.vGroupIndices.GetNumElements()));
        for (int m : definition.vGroupIndices) pIO->WriteInt(m);
        pIO->WriteDouble(definition.dMinCount);
        pIO->WriteDouble(definition.dMaxCount);
        pIO->WriteDouble(definition.dAvgCount);
    }
}

// Writes years, groups and values per row, then the values in that nesting, then the definitions.
// The sizes come from the first year and its first row, so all years and rows must have the same
// shape. Two years of three groups give the header 2, 3, 3 and 18 doubles; an empty list gives
// three zeros.
void bmClusterCompression::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmGenerateException("Invalid BmIO_File.", "bmClusterCompression");
    const bmYearTableList& t = m_vCompressedTables;
    pIO->WriteInt(static_cast<int>(t.size()));
    pIO->WriteInt(t.empty() ? 0 : static_cast<int>(t[0].size()));
    pIO->WriteInt(t.empty() || t[0].empty() ? 0 : static_cast<int>(t[0][0].size()));
    for (const bmYearTable& vYear : t)
        for (const std::vector<double>& vRow : vYear)
            for (double d : vRow) pIO->WriteDouble(d);
    writeDefinitions(pIO);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmClusterCompression");
    throw;
}

// The header has two sizes instead of three, since the year count is left out, so a reader must
// know which form was written. The definitions still describe all years, including their minimum,
// maximum and average.
void bmClusterCompression::Write(BmIO_File* pIO, int t) const
try {
    if (pIO == nullptr) BmGenerateException("Invalid BmIO_File.", "bmClusterCompression");
    const bmYearTableList& v = m_vCompressedTables;
    if (t < 0 || static_cast<size_t>(t) >= v.size())
        BmGenerateExceptionf("Index %d out of range; vector is from %d to %d", "bmClusterCompression", t, 0,
                             static_cast<int>(v.size()) - 1);
    const bmYearTable& vYear = v[static_cast<size_t>(t)];
    pIO->WriteInt(static_cast<int>(vYear.size()));
    pIO->WriteInt(vYear.empty() ? 0 : static_cast<int>(vYear[0].size()));
    for (const std::vector<double>& vRow : vYear)
        for (double d : vRow) pIO->WriteDouble(d);
    writeDefinitions(pIO);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmClusterCompression");
    throw;
}
