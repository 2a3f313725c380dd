// bmCombos: building, labelling and storing the combinations of by-variable levels and the comparisons.
#include "results/bmCombos.h"

#include "results/detail/bmBinaryChecks.h"
#include "session/bmSession.h"
#include "session/bmTools.h"

#include <algorithm>

using bmResultsDetail::CheckStoredCount;
using bmResultsDetail::LongCount;

namespace {

// Each vector is stored as a 14-byte head (int, short, long, long) and its values; of the head
// only the first long, the count, varies. Three values of 4 bytes take 14 + 12 = 26 bytes.
void WriteIntVector(BmIO_File* pIO, const BmVector<int>& v)
{
    pIO->WriteInt(0);
    pIO->WriteShort(0);
    pIO->WriteLong(LongCount(v.GetNumElements(), "number of values of a combination"));
    pIO->WriteLong(0);
    for (int x : v) pIO->WriteInt(x);
}

BmVector<int> ReadIntVector(BmIO_File* pIO)
{
    // The fixed fields are read only to move past them; leaving one out would shift the count and
    // all that follows.
    pIO->ReadInt();
    pIO->ReadShort();
    const int32_t n = pIO->ReadLong();
    pIO->ReadLong();
    CheckStoredCount(pIO, n, 4, "combination value");
    BmVector<int> v;
    for (int32_t i = 0; i < n; ++i) v.AddElement(pIO->ReadInt());
    return v;
}

} // namespace

// The function try block adds the call path to the limit error too. In a constructor such a
// handler rethrows at its end even without the throw.
bmCombos::bmCombos(int iNumByVars)
try : m_iNumByVars(iNumByVars) {
    if (iNumByVars > kMaxByVariables)
        BmException::Generatef("Cannot have more than %d by variables.", "bmCombos", kMaxByVariables);
} catch (BmException& e) {
    e.AddCallpath("bmCombos()", "bmCombos");
    throw;
}

// Comparisons and cohort indices hold positions in m_vCombinations, which mean nothing once it is
// emptied, so all three are cleared together.
void bmCombos::Reset(int iNumByVars)
{
    m_vCombinations.RemoveAllElements();
    m_vComparisons.RemoveAllElements();
    m_vCohortIndices.RemoveAllElements();
    m_iNumByVars = iNumByVars;
}

// The by-variable count comes first, from the constructor, Reset or Read, and the vector must have
// exactly that many levels: with three by-variables, one of two is rejected. The label methods
// rely on this when they pick a level by variable number.
void bmCombos::AddCombination(BmVector<int> vLevels)
try {
    if (static_cast<int>(vLevels.GetNumElements()) != m_iNumByVars)
        BmException::Generatef("Combination vector does not contain %d elements.", "AddCombination()", m_iNumByVars);
    m_vCombinations.AddElement(vLevels);
} catch (BmException& e) {
    e.AddCallpath("AddCombination()", "bmCombos");
    throw;
}

BmVector<int> bmCombos::GetCombination(int i) const
try {
    return m_vCombinations.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetCombination()", "bmCombos");
    throw;
}

BmVector<int> bmCombos::GetComparison(int j) const
try {
    return m_vComparisons.GetElement(static_cast<uint32_t>(j));
} catch (BmException& e) {
    e.AddCallpath("GetComparison()", "bmCombos");
    throw;
}

// The index runs through the combinations and then the comparisons. With 4 combinations, i = 5 is
// comparison 1; if its members are combinations 0 and 2, holding (1, 2) and (1, 3), the result is
// (1, 2, 1, 3). Without comparisons, an index past the combinations gives an empty vector and no
// error.
BmVector<int> bmCombos::GetComboOrComparison(int i) const
try {
    if (i < GetNumCombinations()) return GetCombination(i);
    BmVector<int> v;
    if (GetNumComparisons() == 0) return v;
    for (int c : GetComparison(i - GetNumCombinations()))
        for (int x : GetCombination(c)) v.AddElement(x);
    return v;
} catch (BmException& e) {
    e.AddCallpath("GetComboOrComparison()", "bmCombos");
    throw;
}

// ---------------------------------------------------------------- labels

BmString bmCombos::labelOf(const bmSession* pSession, int iVar, int iValue, bool bAsNumber) const
{
    BmString s;
    pSession->GetByVar(static_cast<int16_t>(iVar))->GetLabel(iValue, &s, bAsNumber);
    return s;
}

// The last by-variable's label of a member, or its value in decimal without a format.
BmString bmCombos::lastLevelLabel(const bmSession* pSession, const BmVector<int>& vCombination) const
{
    const int iLast = pSession->GetNumByVars() - 1;
    const int iValue = vCombination.GetElement(static_cast<uint32_t>(iLast));
    if (pSession->GetByVar(static_cast<int16_t>(iLast))->HasFormat()) return labelOf(pSession, iLast, iValue, false);
    BmString s;
    s << iValue;
    return s;
}

// Number of leading by-variables that go into a label. A delay run or a jump run with several
// types drops variables from the end: with bSeparately each condition drops one, otherwise both
// together drop only one. For 4 by-variables and both conditions that gives 2 or 3.
int bmCombos::labelVarCount(const bmSession* pSession, bool bSeparately) const
{
    int n = pSession->GetNumByVars();
    const bool bDelay = pSession->IsDelayRun();
    const bool bJump = pSession->IsJumpRunWithMultipleTypes();
    if (bSeparately) {
        if (bDelay) --n;
        if (bJump) --n;
    } else if (bDelay || bJump) {
        --n;
    }
    // One by-variable with both conditions would reach -1; at 0 the label loops simply do nothing.
    return n < 0 ? 0 : n;
}

// bAsNumber affects combination labels only; comparison labels ignore it.
const char* bmCombos::GetLabel(int i, const bmSession* pSession, bool bAsNumber)
try {
    if (i < GetNumCombinations()) return GetComboLabel(i, pSession, bAsNumber, false);
    if (i - GetNumCombinations() < GetNumComparisons()) return GetComparisonLabel(i - GetNumCombinations(), pSession);
    BmException::Generatef("Label index (%d) greater than number of comparisons and combinations combined (%d).",
                           "GetLabel()", i, GetNumComboCompare());
} catch (BmException& e) {
    e.AddCallpath("GetLabel()", "bmCombos");
    throw;
}

const char* bmCombos::GetComboLabel(int i, const bmSession* pSession, bool bAsNumber, bool bCompact)
try {
    m_sLabel.Clear();
    const BmVector<int> vCombination = GetCombination(i);
    // Taking the smaller count keeps the loop inside a combination that is shorter than the
    // session's label count.
    const int n = std::min<int>(labelVarCount(pSession, false), static_cast<int>(vCombination.GetNumElements()));
    for (int v = 0; v < n; ++v) {
        if (v > 0) m_sLabel << (bCompact ? "/" : " / ");
        m_sLabel << labelOf(pSession, v, vCombination.GetElement(static_cast<uint32_t>(v)), bAsNumber);
    }
    return m_sLabel.GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetComboLabel()", "bmCombos");
    throw;
}

// Spells out all levels of the first member but only the last level of the second: (Male, 10) and
// (Male, 20) give "Male / 10 vs. 20". The other levels of the second member are not shown. Unlike
// a combination label, it does not shorten the list through labelVarCount.
const char* bmCombos::GetComparisonLabel(int j, const bmSession* pSession)
try {
    m_sLabel.Clear();
    const int n = pSession->GetNumByVars();
    const BmVector<int> vMembers = GetComparison(j);
    const BmVector<int> a = GetCombination(vMembers.GetElement(0));
    const BmVector<int> b = GetCombination(vMembers.GetElement(1));
    for (int v = 0; v < n; ++v) {
        m_sLabel << labelOf(pSession, v, a.GetElement(static_cast<uint32_t>(v)), false);
        if (v < n - 1) m_sLabel << " / ";
    }
    m_sLabel << " vs. " << lastLevelLabel(pSession, b);
    return m_sLabel.GetCString();
} catch (BmException& e) {
    e.AddCallpath("GetComparisonLabel()", "bmCombos");
    throw;
}

BmVector<BmString> bmCombos::GetCohortLabelEachLevel(int i, const bmSession* pSession) const
try {
    BmVector<BmString> v;
    const BmVector<int> vCombination = GetCombination(i);
    for (int var = 0; var < pSession->GetNumByVars(); ++var)
        v.AddElement(labelOf(pSession, var, vCombination.GetElement(static_cast<uint32_t>(var)), false));
    return v;
} catch (BmException& e) {
    e.AddCallpath("GetCohortLabelEachLevel()", "bmCombos");
    throw;
}

// The levels of i come first, then those of k, so with 2 by-variables the second cohort starts at
// element 2.
BmVector<BmString> bmCombos::GetCohortLabelEachLevel(int i, int k, const bmSession* pSession) const
try {
    BmVector<BmString> v = GetCohortLabelEachLevel(i, pSession);
    for (const BmString& s : GetCohortLabelEachLevel(k, pSession)) v.AddElement(s);
    return v;
} catch (BmException& e) {
    e.AddCallpath("GetCohortLabelEachLevel()", "bmCombos");
    throw;
}

// Stops before the last member: {3, 5, 7} gives the labels of combinations 3 and 5. The test m + 1
// < count also holds up for an empty vector, where count - 1 would wrap round in unsigned
// arithmetic.
BmVector<BmString> bmCombos::GetIndivCompLabels(BmVector<int> vMembers, const bmSession* pSession, int) const
try {
    BmVector<BmString> v;
    for (uint32_t m = 0; m + 1 < vMembers.GetNumElements(); ++m)
        v.AddElement(lastLevelLabel(pSession, GetCombination(vMembers.GetElement(m))));
    return v;
} catch (BmException& e) {
    e.AddCallpath("GetIndivCompLabels()", "bmCombos");
    throw;
}

// Uses the first two members, so the comparison must have at least two.
BmVector<BmString> bmCombos::GetIndivCompLabels(int j, const bmSession* pSession) const
try {
    const BmVector<int> vMembers = GetComparison(j);
    BmVector<BmString> v;
    v.AddElement(lastLevelLabel(pSession, GetCombination(vMembers.GetElement(0))));
    v.AddElement(lastLevelLabel(pSession, GetCombination(vMembers.GetElement(1))));
    return v;
} catch (BmException& e) {
    e.AddCallpath("GetIndivCompLabels()", "bmCombos");
    throw;
}

// Returns the parts and puts a joined text in sFull. In a cluster comparison the index counts the
// labels given to AddClusterCohortLabel, not the combinations, so that case is decided first.
BmVector<BmString> bmCombos::GetLabelParts(int i, const bmSession* pSession, bool bAsNumber, BmString& sFull) const
try {
    if (pSession->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_CLUSTER) {
        if (i >= GetNumClusterCohortLabels())
            BmException::Generatef("Cohort index (%d) greater than number of cluster cohorts (%d).", "GetLabel()", i,
                                   GetNumClusterCohortLabels());
        BmVector<BmString> v = m_vClusterLabels.GetElement(static_cast<uint32_t>(i));
        sFull.Clear();
        for (uint32_t k = 0; k < v.GetNumElements(); ++k) {
            if (k > 0) sFull << " / ";
            sFull << v.GetElement(k);
        }
        return v;
    }
    if (i < GetNumCombinations()) return GetComboLabelParts(i, pSession, bAsNumber, sFull);
    if (i - GetNumCombinations() < GetNumComparisons())
        return GetComparisonLabelParts(i - GetNumCombinations(), pSession, sFull);
    BmException::Generatef("Label index (%d) greater than number of comparisons and combinations combined (%d).",
                           "GetLabel()", i, GetNumComboCompare());
} catch (BmException& e) {
    e.AddCallpath("GetLabelParts()", "bmCombos");
    throw;
}

// Uses the separate count of labelVarCount, so it can show one variable fewer than GetComboLabel
// when both run conditions hold.
BmVector<BmString> bmCombos::GetComboLabelParts(int i, const bmSession* pSession, bool bAsNumber,
                                                BmString& sFull) const
try {
    sFull.Clear();
    BmVector<BmString> v;
    const BmVector<int> vCombination = GetCombination(i);
    const int n = std::min<int>(labelVarCount(pSession, true), static_cast<int>(vCombination.GetNumElements()));
    for (int var = 0; var < n; ++var) {
        const BmString s = labelOf(pSession, var, vCombination.GetElement(static_cast<uint32_t>(var)), bAsNumber);
        if (var > 0) sFull << " / ";
        sFull << s;
        v.AddElement(s);
    }
    // The custom format label becomes an extra part at the end of the vector and does not go into
    // sFull.
    if (pSession->GetBool(bmSession::CUSTOM_CLUSTER_FORMATS)) {
        const BmVector<bmAdjustVarFormat> vFormats = pSession->GetAllAdjFormats();
        // The formats repeat in turn over the combinations: with 3 formats, combination 4 gets
        // format 4 % 3 = 1. An empty list is excluded because the modulo would divide by zero.
        if (vFormats.GetNumElements() > 0)
            v.AddElement(vFormats.GetElement(static_cast<uint32_t>(i) % vFormats.GetNumElements()).sLabel);
    }
    return v;
} catch (BmException& e) {
    e.AddCallpath("GetComboLabelParts()", "bmCombos");
    throw;
}

// Gives the levels of the first member; the second appears in neither the vector nor sFull.
BmVector<BmString> bmCombos::GetComparisonLabelParts(int j, const bmSession* pSession, BmString& sFull) const
try {
    sFull.Clear();
    BmVector<BmString> v;
    const BmVector<int> a = GetCombination(GetComparison(j).GetElement(0));
    for (int var = 0; var < pSession->GetNumByVars(); ++var) {
        const BmString s = labelOf(pSession, var, a.GetElement(static_cast<uint32_t>(var)), false);
        if (var > 0) sFull << " / ";
        sFull << s;
        v.AddElement(s);
    }
    return v;
} catch (BmException& e) {
    e.AddCallpath("GetComparisonLabelParts()", "bmCombos");
    throw;
}

// ---------------------------------------------------------------- file

void bmCombos::Write(BmIO_File* pIO) const
try {
    // Cohort indices and cluster labels are not stored; Read rebuilds the indices from the two
    // lists.
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmCombos");
    pIO->WriteLong(LongCount(m_vCombinations.GetNumElements(), "number of combinations"));
    pIO->WriteLong(LongCount(m_vComparisons.GetNumElements(), "number of comparisons"));
    for (const BmVector<int>& v : m_vCombinations) WriteIntVector(pIO, v);
    for (const BmVector<int>& v : m_vComparisons) WriteIntVector(pIO, v);
    pIO->WriteInt(m_iNumByVars);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmCombos");
    throw;
}

void bmCombos::Read(BmIO_File* pIO, double dVersion, BmProgressInterface* pProgress)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmCombos");
    // Each stored vector takes at least its 14-byte head.
    const int32_t C = pIO->ReadLong();
    CheckStoredCount(pIO, C, 14, "combination");
    int32_t K = 0;
    // When CompareVersionNumbers returns 1, no comparison count is read; K stays 0 and the
    // comparison loops do nothing.
    if (CompareVersionNumbers(dVersion, 3.3) != 1) {
        K = pIO->ReadLong();
        CheckStoredCount(pIO, K, 14, "comparison");
    }
    // Emptied only after both counts have been read and checked, so an exception before this point
    // leaves the old content in place.
    m_vCombinations.RemoveAllElements();
    m_vComparisons.RemoveAllElements();
    for (int32_t i = 0; i < C; ++i) m_vCombinations.AddElement(ReadIntVector(pIO));
    for (int32_t i = 0; i < K; ++i) m_vComparisons.AddElement(ReadIntVector(pIO));
    m_iNumByVars = pIO->ReadInt();
    // Rebuilds one index list per result: {c} for each combination, then the members of each
    // comparison. With 3 combinations and the comparison {0, 2} that gives {0}, {1}, {2}, {0, 2}.
    m_vCohortIndices.RemoveAllElements();
    for (int32_t c = 0; c < C; ++c) {
        BmVector<int> v;
        v.AddElement(c);
        m_vCohortIndices.AddElement(v);
    }
    // Progress moves after every fifth of K, rounded down: 12 comparisons give an interval of 2
    // and so six steps. For 1 to 4 the division would truncate to 0, so the interval is set to 1.
    const int32_t iStep = (K > 0 && K < 5) ? 1 : static_cast<int32_t>(K / 5.0);
    for (int32_t j = 0; j < K; ++j) {
        m_vCohortIndices.AddElement(m_vComparisons.GetElement(static_cast<uint32_t>(j)));
        if (pProgress != nullptr) {
            if (iStep > 0 && (j + 1) % iStep == 0) pProgress->StepBy(1);
            // Cancelling raises no exception: combinations and comparisons are complete by now,
            // but the cohort indices end with comparison j.
            if (pProgress->GetIsCancelled()) break;
        }
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmCombos");
    throw;
}
