// bmCombos: the catalogue of a run's result entries (cohorts, then comparisons) and their labels.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"

// Holds combinations of by-variable levels and comparisons between them, and turns either into
// label text with the help of a session. One index runs through both, first the combinations and
// then the comparisons, whose members are positions among the combinations. The by-variable count
// has to be set before combinations are added, and the combinations must be there before a
// comparison that names them is labelled. Write stores both lists and the count; Read restores
// them and rebuilds the cohort index lists.
class bmSession;

class bmCombos {
public:
    static constexpr int kMaxByVariables = 10;

    explicit bmCombos(int iNumByVars = 0);

    void Reset(int iNumByVars);
    void ResetComparisons() { m_vComparisons.RemoveAllElements(); }
    void ResetCohortIndices() { m_vCohortIndices.RemoveAllElements(); }
    void AddCombination(BmVector<int> vLevels);
    void AddComparison(BmVector<int> vMembers) { m_vComparisons.AddElement(vMembers); }
    void AddCohortIndices(BmVector<int> vIndices) { m_vCohortIndices.AddElement(vIndices); }
    void AddClusterCohortLabel(BmVector<BmString> vParts) { m_vClusterLabels.AddElement(vParts); }

    int GetNumByVars() const { return m_iNumByVars; }
    int GetNumCombinations() const { return static_cast<int>(m_vCombinations.GetNumElements()); }
    int GetNumComparisons() const { return static_cast<int>(m_vComparisons.GetNumElements()); }
    int GetNumComboCompare() const { return GetNumCombinations() + GetNumComparisons(); }
    int GetNumClusterCohortLabels() const { return static_cast<int>(m_vClusterLabels.GetNumElements()); }
    // With 4 combinations and 2 comparisons this is true for 4 and 5.
    bool IsCompareModel(int i) const { return i >= GetNumCombinations() && i < GetNumComboCompare(); }
    BmVector<int> GetCombination(int i) const;
    BmVector<int> GetComparison(int j) const;
    BmVector<int> GetComboOrComparison(int i) const;
    BmVector<BmVector<int>> GetCohortIndices() const { return m_vCohortIndices; }

    // Labels; the returned text lives in the label buffer until the next label call.
    const char* GetLabel(int i, const bmSession* pSession, bool bAsNumber);
    const char* GetComboLabel(int i, const bmSession* pSession, bool bAsNumber, bool bCompact);
    const char* GetComparisonLabel(int j, const bmSession* pSession);
    BmVector<BmString> GetCohortLabelEachLevel(int i, const bmSession* pSession) const;
    BmVector<BmString> GetCohortLabelEachLevel(int i, int k, const bmSession* pSession) const;
    BmVector<BmString> GetIndivCompLabels(BmVector<int> vMembers, const bmSession* pSession, int iUnused) const;
    BmVector<BmString> GetIndivCompLabels(int j, const bmSession* pSession) const;
    BmVector<BmString> GetLabelParts(int i, const bmSession* pSession, bool bAsNumber, BmString& sFull) const;
    BmVector<BmString> GetComboLabelParts(int i, const bmSession* pSession, bool bAsNumber, BmString& sFull) const;
    BmVector<BmString> GetComparisonLabelParts(int j, const bmSession* pSession, BmString& sFull) const;

    // C, K, the combinations and comparisons (int 0, short 0, long n, long 0, n ints
    // each), the number of by-variables.
    void Write(BmIO_File* pIO) const;
    void Read(BmIO_File* pIO, double dVersion, BmProgressInterface* pProgress);

private:
    BmString labelOf(const bmSession* pSession, int iVar, int iValue, bool bAsNumber) const;
    BmString lastLevelLabel(const bmSession* pSession, const BmVector<int>& vCombination) const;
    int labelVarCount(const bmSession* pSession, bool bSeparately) const;

    // Each element holds one level per by-variable; its position is the number that comparisons
    // use for it.
    BmVector<BmVector<int>> m_vCombinations;
    int m_iNumByVars = 0;
    // Shared by the methods that return const char*, which for this reason are not const.
    BmString m_sLabel;
    BmVector<BmVector<int>> m_vComparisons;
    // AddCombination and AddComparison do not extend this list, so code that builds the object by
    // hand also calls AddCohortIndices; Read fills it itself.
    BmVector<BmVector<int>> m_vCohortIndices;
    // One list of label parts per cluster cohort, used by GetLabelParts in cluster comparisons.
    // Reset, Write and Read leave it alone.
    BmVector<BmVector<BmString>> m_vClusterLabels;
};
