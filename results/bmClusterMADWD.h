// bmClusterMADWD: the MADWD comparisons between the age groups inside each cluster of a clustering result.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <cstdint>
#include <vector>

// One comparison of two age groups.
class bmClusterMADWDResult {
public:
    bmClusterMADWDResult() = default;
    bmClusterMADWDResult(const BmString& sLabel, int32_t iFirst, int32_t iSecond, double dValue, bool bFlag);

    void Set(const BmString& sLabel, int32_t iFirst, int32_t iSecond, double dValue, bool bFlag);
    BmString GetLabel() const { return m_sLabel; }
    void SetLabel(const BmString& sLabel) { m_sLabel = sLabel; }
    int32_t GetFirstAgeGroup() const { return m_iFirst; }
    int32_t GetSecondAgeGroup() const { return m_iSecond; }
    double GetValue() const { return m_dValue; }
    bool GetFlag() const { return m_bFlag; }

    // Terminated label, two int32, double, bool; Write flushes.
    void Read(BmIO_File* pIO);
    void Write(BmIO_File* pIO) const;

private:
    BmString m_sLabel;
    int32_t m_iFirst = 0;
    int32_t m_iSecond = 0;
    double m_dValue = 0.0;
    bool m_bFlag = false;
};

class bmClusterMADWD {
public:
    bmClusterMADWD() = default;

    // Appends "Age Group a vs Age Group b" to the entry of the cluster number (a new
    // entry at the end for a cluster not seen before).
    void AddComparison(int iCluster, int iFirst, int iSecond, double dValue, bool bFlag);
    // Number of entries (clusters), not of results.
    int32_t GetNumberClusterComparisons() const { return static_cast<int32_t>(m_vEntries.size()); }
    int32_t GetNumberComparisonsOfCluster(int iCluster) const;
    bool GetClusterResults(int iIndex, int& iClusterNumber, std::vector<bmClusterMADWDResult>& vComparisonResults) const;
    // Appends each result's label and the row (value, reference, 1.0 or 0.0).
    void GetClusterComparison(int iIndex, int* pCluster, BmVector<BmString>* pLabels,
                              BmVector<BmVector<double>>* pRows) const;
    void SetAgeGrpLabel(int iCluster, int iIndex, BmString sLabel);
    double GetReference() const { return m_dReference; }
    void SetReference(double d) { m_dReference = d; }
    void ClearReference() { m_dReference = 0.0; }

    // int32 entries, double reference, then per entry its cluster number, int32 count
    // and the results. Read appends to the entries.
    void Read(BmIO_File* pIO);
    void Write(BmIO_File* pIO) const;

private:
    struct Entry {
        int32_t iCluster = 0;
        std::vector<bmClusterMADWDResult> vResults;
    };
    Entry* find(int iCluster);
    const Entry* find(int iCluster) const;

    std::vector<Entry> m_vEntries;
    double m_dReference = 0.0;
};
