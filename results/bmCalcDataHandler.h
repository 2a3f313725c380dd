// bmCalcDataHandler: all results of one by-group of a run, with the clustering data they share.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmVector.h"
#include "results/bmCalcData.h"
#include "results/bmCombos.h"

#include <cstdint>
#include <memory>

class bmCalcDataHandler {
public:
    explicit bmCalcDataHandler(int iByGroup);
    bmCalcDataHandler(const bmCalcDataHandler&) = delete;
    bmCalcDataHandler& operator=(const bmCalcDataHandler&) = delete;
    ~bmCalcDataHandler();

    int GetByGroup() const { return m_iByGroup; }
    // Deletes every result and best-fit model; the lists keep their length (null entries).
    int32_t ReleaseAll();
    // Takes ownership once the result is stored; a result that cannot be stored stays the caller's.
    void AddCalcData(bmCalcData* pCalcData);
    // Takes ownership once the result is stored: a result that cannot be stored goes with the pointer.
    void AddCalcData(std::unique_ptr<bmCalcData> pCalcData);
    // Null outside 0..n-1.
    bmCalcData* GetCalcData(int i) const;
    int GetNumCalcData() const { return static_cast<int>(m_vResults.GetNumElements()); }
    int GetNumBestFitModels() const { return static_cast<int>(m_vBestFitModels.GetNumElements()); }

    void SetInitialClusterCompression(BmVector<bmAdjustVarFormat> v) { m_vInitialCompression = v; }
    void StoreInitialClusterCompression();
    void SetAllClusterAgeGroupLabels(BmVector<BmVector<BmString>> v) { m_vClusterAgeGroupLabels = v; }
    void StoreAllClusterAgeGroupLabels();
    // Copies each result's best-fit model (at best fit minus the number of bendmarks of
    // its model 0) and gives every result the same list and the cohort number.
    void StoreBestFitEachCluster(int iCohortNumber);

    void WriteCalcData(int i, BmIO_File* pIO);

    // Label parts of the by-group's cluster cohorts. Workers finish by-groups in
    // any order, so the engine parks the labels here and the run's ordered
    // writer appends them to the combinations when it stores this holder: the
    // combinations then list the cluster cohorts in by-group order.
    void AddPendingClusterCohortLabel(BmVector<BmString> vParts);
    int GetNumPendingClusterCohortLabels() const
    {
        return static_cast<int>(m_vPendingClusterLabels.GetNumElements());
    }
    const BmVector<BmVector<BmString>>& GetPendingClusterCohortLabels() const { return m_vPendingClusterLabels; }
    // Appends every pending label to the combinations in the order added,
    // empties the list and returns the number appended.
    int AppendPendingClusterCohortLabels(bmCombos& combos);

private:
    int32_t m_iByGroup;
    BmVector<bmCalcData*> m_vResults;
    BmVector<std::shared_ptr<bmTable>> m_vBestFitModels;
    BmVector<bmAdjustVarFormat> m_vInitialCompression;
    BmVector<BmVector<BmString>> m_vClusterAgeGroupLabels;
    BmVector<BmVector<BmString>> m_vPendingClusterLabels;
};
