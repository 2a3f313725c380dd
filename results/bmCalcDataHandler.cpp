// bmCalcDataHandler: ownership of a by-group's results and the clustering data copied into each of them.
#include "results/bmCalcDataHandler.h"

// Owns the results of one by-group through raw pointers that the destructor deletes, and hands
// shared clustering data to each of them. The initial compression and the age-group labels are
// first set on the holder, then pushed into the results by the matching Store call, which reaches
// just the results added by then. Best-fit models are instead gathered from the results
// themselves. Released entries stay in the list as null, so the loops over results skip nulls.
bmCalcDataHandler::bmCalcDataHandler(int iByGroup) : m_iByGroup(iByGroup) {}

bmCalcDataHandler::~bmCalcDataHandler() { ReleaseAll(); }

int32_t bmCalcDataHandler::ReleaseAll()
{
    for (std::shared_ptr<bmTable>& p : m_vBestFitModels) p.reset();
    // The reference to the slot lets the null be written back into the list, so a second call,
    // such as the destructor's after an explicit release, deletes nothing twice.
    for (bmCalcData*& p : m_vResults) {
        delete p;
        p = nullptr;
    }
    // Counts slots, including those that were already null.
    return static_cast<int32_t>(m_vResults.GetNumElements());
}

void bmCalcDataHandler::AddCalcData(bmCalcData* pCalcData)
try {
    m_vResults.AddElement(pCalcData);
} catch (BmException& e) {
    e.AddCallpath("AddCalcData()", "bmCalcDataHandler");
    throw;
}

void bmCalcDataHandler::AddCalcData(std::unique_ptr<bmCalcData> pCalcData)
try {
    // Ownership is given up after the list has the pointer: if adding throws, the unique_ptr still
    // holds the result and deletes it.
    m_vResults.AddElement(pCalcData.get());
    pCalcData.release();
} catch (BmException& e) {
    e.AddCallpath("AddCalcData()", "bmCalcDataHandler");
    throw;
}

bmCalcData* bmCalcDataHandler::GetCalcData(int i) const
{
    if (i < 0 || i >= GetNumCalcData()) return nullptr;
    return m_vResults.GetElement(static_cast<uint32_t>(i));
}

void bmCalcDataHandler::StoreInitialClusterCompression()
try {
    for (bmCalcData* p : m_vResults)
        if (p != nullptr) p->SetInitialClusterCompression(m_vInitialCompression);
} catch (BmException& e) {
    e.AddCallpath("StoreInitialClusterCompression()", "bmCalcDataHandler");
    throw;
}

void bmCalcDataHandler::StoreAllClusterAgeGroupLabels()
try {
    for (bmCalcData* p : m_vResults)
        if (p != nullptr) p->SetAllClusterAgeGroupLabels(m_vClusterAgeGroupLabels);
} catch (BmException& e) {
    e.AddCallpath("StoreAllClusterAgeGroupLabels()", "bmCalcDataHandler");
    throw;
}

void bmCalcDataHandler::StoreBestFitEachCluster(int iCohortNumber)
try {
    for (bmCalcData* p : m_vResults) {
        if (p == nullptr) continue;
        const int b = p->GetBestFit();
        const int m = p->GetNumModels();
        // The model of k bendmarks sits at k minus the run's minimum, which is the
        // number of bendmarks of model 0 (the handler has no session to ask).
        const int iMin = m > 0 ? p->GetModel(0).GetNumBendmarks() : 0;
        // With models of 1 to 4 bendmarks and a best fit of 3, the position is 3 - 1 = 2, the
        // third model.
        const int iPosition = b - iMin;
        // A result without models always fails here, since no position is below 0 models; so does
        // a best fit still at its default of -1.
        if (iPosition < 0 || iPosition >= m) {
            BmString s("Best Fit Model number (");
            s << b << ") conflicts with the number of models (" << m << " in the CalcData object.";
            BmException::Generate(s.GetCString(), "bmCalcDataHandler::StoreBestFitEachCluster()");
        }
        m_vBestFitModels.AddElement(std::make_shared<bmTable>(p->GetModel(iPosition)));
    }
    // A second pass is needed because the list is complete only after the first has visited every
    // result.
    for (bmCalcData* p : m_vResults) {
        if (p == nullptr) continue;
        p->SetBestFitModels(m_vBestFitModels);
        p->SetCohortNumber(iCohortNumber);
    }
} catch (BmException& e) {
    e.AddCallpath("StoreBestFitEachCluster()", "bmCalcDataHandler");
    throw;
}

void bmCalcDataHandler::WriteCalcData(int i, BmIO_File* pIO)
try {
    bmCalcData* p = GetCalcData(i);
    // Null covers both an index out of range and an entry already released.
    if (p == nullptr) {
        BmString s("Requested calc data object number:  ");
        s << i << " is not a valid number for this cohort.  The number of calc data objects for the cohort is:  "
          << GetNumCalcData();
        BmException::Generate(s.GetCString(), "void bmCalcDataHandler::WriteCalcData(int i, BmIO_File* pIO)");
    }
    p->Write(pIO);
} catch (BmException& e) {
    e.AddCallpath("WriteCalcData(int i, BmIO_File* pIO)", "bmCalcDataHandler");
    throw;
}

void bmCalcDataHandler::AddPendingClusterCohortLabel(BmVector<BmString> vParts)
try {
    m_vPendingClusterLabels.AddElement(vParts);
} catch (BmException& e) {
    e.AddCallpath("AddPendingClusterCohortLabel()", "bmCalcDataHandler");
    throw;
}

int bmCalcDataHandler::AppendPendingClusterCohortLabels(bmCombos& combos)
try {
    const int n = GetNumPendingClusterCohortLabels();
    for (int i = 0; i < n; ++i) combos.AddClusterCohortLabel(m_vPendingClusterLabels.GetElement(static_cast<uint32_t>(i)));
    // Emptied only once all labels are appended, so a repeated call adds none again and returns 0.
    m_vPendingClusterLabels.RemoveAllElements();
    return n;
} catch (BmException& e) {
    e.AddCallpath("AppendPendingClusterCohortLabels()", "bmCalcDataHandler");
    throw;
}
