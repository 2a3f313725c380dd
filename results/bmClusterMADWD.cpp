// bmClusterMADWD and bmClusterMADWDResult: the cross-cluster comparisons and their result-block layout.
#include "results/bmClusterMADWD.h"

#include "results/detail/bmBinaryChecks.h"

using bmResultsDetail::CheckStoredCount;
using bmResultsDetail::LongCount;

// Smallest stored result: an empty label (its NUL), two int32, a double and a bool.
static constexpr int64_t kMinResultBytes = 1 + 4 + 4 + 8 + 1;

bmClusterMADWDResult::bmClusterMADWDResult(const BmString& sLabel, int32_t iFirst, int32_t iSecond, double dValue,
                                           bool bFlag)
{
    Set(sLabel, iFirst, iSecond, dValue, bFlag);
}

// The constructor delegates here, so a new field is set in this one place, besides Read and Write.
void bmClusterMADWDResult::Set(const BmString& sLabel, int32_t iFirst, int32_t iSecond, double dValue, bool bFlag)
{
    m_sLabel = sLabel;
    m_iFirst = iFirst;
    m_iSecond = iSecond;
    m_dValue = dValue;
    m_bFlag = bFlag;
}

// Restores the fields in the order in which Write stores them. They are assigned one at a time, so
// an exception part-way leaves the earlier ones already replaced.
void bmClusterMADWDResult::Read(BmIO_File* pIO)
try {
    // The nested try is needed for the call path: an exception generated in the catch-all below
    // leaves this block and reaches the function's own handler, which adds Read() to it. Handlers
    // of one try do not catch what a sibling throws.
    try {
        if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmClusterMADWDResult");
        pIO->ReadString(m_sLabel, '\0');
        m_iFirst = pIO->ReadLong();
        m_iSecond = pIO->ReadLong();
        m_dValue = pIO->ReadDouble();
        m_bFlag = pIO->ReadBool();
    } catch (BmException&) {
        throw;
    } catch (...) {
        BmException::Generate("Error thrown from bmClusterMADWDResult Read function.",
                              "void bmClusterMADWDResult::Read(BmIO_File *pIO)");
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmClusterMADWDResult");
    throw;
}

void bmClusterMADWDResult::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmClusterMADWDResult");
    pIO->WriteString(m_sLabel.GetCString(), true);
    pIO->WriteLong(m_iFirst);
    pIO->WriteLong(m_iSecond);
    pIO->WriteDouble(m_dValue);
    pIO->WriteBool(m_bFlag);
    pIO->Flush();
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmClusterMADWDResult");
    throw;
}

// Linear search by cluster number, not by position. The pointer goes into m_vEntries and holds
// only until that vector grows.
bmClusterMADWD::Entry* bmClusterMADWD::find(int iCluster)
{
    for (Entry& e : m_vEntries)
        if (e.iCluster == iCluster) return &e;
    return nullptr;
}

const bmClusterMADWD::Entry* bmClusterMADWD::find(int iCluster) const
{
    for (const Entry& e : m_vEntries)
        if (e.iCluster == iCluster) return &e;
    return nullptr;
}

// Cluster numbers may come in any order. Results keep the order of the calls, and pairs are not
// compared with earlier ones, so the same pair added twice gives two results.
void bmClusterMADWD::AddComparison(int iCluster, int iFirst, int iSecond, double dValue, bool bFlag)
try {
    BmString sLabel("Age Group ");
    sLabel << iFirst << " vs Age Group " << iSecond;
    Entry* pEntry = find(iCluster);
    if (pEntry == nullptr) {
        // push_back may move the entries, so the pointer is taken from back() afterwards.
        m_vEntries.push_back(Entry{iCluster, {}});
        pEntry = &m_vEntries.back();
    }
    pEntry->vResults.emplace_back(sLabel, iFirst, iSecond, dValue, bFlag);
} catch (BmException& e) {
    e.AddCallpath("AddComparison()", "bmClusterMADWD");
    throw;
}

// Takes a cluster number, unlike the two getters below, which take a position among the entries.
// An unknown cluster counts as 0 comparisons.
int32_t bmClusterMADWD::GetNumberComparisonsOfCluster(int iCluster) const
{
    const Entry* pEntry = find(iCluster);
    return pEntry == nullptr ? 0 : static_cast<int32_t>(pEntry->vResults.size());
}

// On success the caller's vector is replaced by a copy. On failure only iClusterNumber changes, to
// -1, and the vector keeps what it held.
bool bmClusterMADWD::GetClusterResults(int iIndex, int& iClusterNumber,
                                       std::vector<bmClusterMADWDResult>& vComparisonResults) const
try {
    if (iIndex < 0 || iIndex >= GetNumberClusterComparisons()) {
        iClusterNumber = -1;
        return false;
    }
    iClusterNumber = m_vEntries[static_cast<size_t>(iIndex)].iCluster;
    vComparisonResults = m_vEntries[static_cast<size_t>(iIndex)].vResults;
    return true;
} catch (BmException& e) {
    e.AddCallpath("void GetClusterResults(int iIndex, int& iClusterNumber, vector<bmClusterMADWDResult>& "
                  "vComparisonResults)",
                  "bmClusterMADWD");
    throw;
}

// Each output may be null and is then skipped. An index out of range changes nothing, not even
// *pCluster, so a caller can tell only by presetting it.
void bmClusterMADWD::GetClusterComparison(int iIndex, int* pCluster, BmVector<BmString>* pLabels,
                                          BmVector<BmVector<double>>* pRows) const
try {
    if (iIndex < 0 || iIndex >= GetNumberClusterComparisons()) return;
    const Entry& entry = m_vEntries[static_cast<size_t>(iIndex)];
    if (pCluster != nullptr) *pCluster = entry.iCluster;
    for (const bmClusterMADWDResult& r : entry.vResults) {
        if (pLabels != nullptr) pLabels->AddElement(r.GetLabel());
        if (pRows != nullptr) {
            BmVector<double> vRow;
            vRow.AddElement(r.GetValue());
            // The reference belongs to the whole object, so it is repeated in each row: value 0.8,
            // reference 0.5 and a true flag give (0.8, 0.5, 1.0).
            vRow.AddElement(m_dReference);
            vRow.AddElement(r.GetFlag() ? 1.0 : 0.0);
            pRows->AddElement(vRow);
        }
    }
} catch (BmException& e) {
    e.AddCallpath("GetClusterComparison()", "bmClusterMADWD");
    throw;
}

// iCluster is a cluster number, iIndex a 0-based position among its results. An unknown cluster is
// ignored, but a bad index makes at() throw std::out_of_range; a negative one becomes a huge
// size_t and ends the same way.
void bmClusterMADWD::SetAgeGrpLabel(int iCluster, int iIndex, BmString sLabel)
{
    Entry* pEntry = find(iCluster);
    if (pEntry == nullptr) return;
    pEntry->vResults.at(static_cast<size_t>(iIndex)).SetLabel(sLabel);
}

// Mirrors Write, except that the entries are added to those already held while the reference is
// overwritten. Entries finished before an exception stay in the object.
void bmClusterMADWD::Read(BmIO_File* pIO)
try {
    try {
        if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmClusterMADWD");
        const int32_t nEntries = pIO->ReadLong();
        m_dReference = pIO->ReadDouble();
        // An entry takes at least 8 bytes: its int32 cluster number and int32 result count, with
        // no results.
        CheckStoredCount(pIO, nEntries, 8, "cluster comparison entry");
        for (int32_t i = 0; i < nEntries; ++i) {
            Entry entry;
            entry.iCluster = pIO->ReadLong();
            const int32_t nResults = pIO->ReadLong();
            // Checked before the resize, which allocates for the count given by the file. At 18
            // bytes minimum, 10 results need at least 180.
            CheckStoredCount(pIO, nResults, kMinResultBytes, "cluster comparison result");
            entry.vResults.resize(static_cast<size_t>(nResults));
            for (bmClusterMADWDResult& r : entry.vResults) r.Read(pIO);
            // A cluster already present gets the new results at its end, which keeps one entry per
            // number: stored clusters 1, 2, 1 read into an empty object give two entries.
            Entry* pExisting = find(entry.iCluster);
            if (pExisting != nullptr)
                pExisting->vResults.insert(pExisting->vResults.end(), entry.vResults.begin(), entry.vResults.end());
            else
                m_vEntries.push_back(std::move(entry));
        }
    } catch (BmException&) {
        throw;
    } catch (...) {
        BmException::Generate("Error thrown from bmClusterMADWD Read function.",
                              "void bmClusterMADWD::Read(BmIO_File *pIO)");
    }
} catch (BmException& e) {
    e.AddCallpath("Read()", "bmClusterMADWD");
    throw;
}

// The order must stay in step with Read, above all the reference between the entry count and the
// first entry.
void bmClusterMADWD::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmClusterMADWD");
    pIO->WriteLong(LongCount(static_cast<int64_t>(m_vEntries.size()), "number of cluster comparison entries"));
    pIO->WriteDouble(m_dReference);
    for (const Entry& entry : m_vEntries) {
        pIO->WriteLong(entry.iCluster);
        pIO->WriteLong(LongCount(static_cast<int64_t>(entry.vResults.size()), "number of cluster comparisons"));
        for (const bmClusterMADWDResult& r : entry.vResults) r.Write(pIO);
    }
    pIO->Flush();
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmClusterMADWD");
    throw;
}
