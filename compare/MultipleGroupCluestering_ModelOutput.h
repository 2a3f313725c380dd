// MultipleGroupCluestering_ModelOutput: the result of a clustering search over the groups of a cohort.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "models/PermutationResults.h"
#include "results/bmClusteringRecords.h"
#include "stats/RandomZeroToOne.h"

class MultipleGroupCluestering_ModelOutput {
public:
    MultipleGroupCluestering_ModelOutput();
    MultipleGroupCluestering_ModelOutput(const MultipleGroupCluestering_ModelOutput& other);
    ~MultipleGroupCluestering_ModelOutput();
    MultipleGroupCluestering_ModelOutput& operator=(const MultipleGroupCluestering_ModelOutput& other);
    MultipleGroupCluestering_ModelOutput& operator=(int);

    void _initToDefault();
    // Frees every container; lNumClusters and bExactFit keep their values.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    // Frees the fitted data inside the stored partitions and candidate fits; their results stay.
    void releaseData();

    // Entry K - 1: the best partition into K clusters.
    OneDimensionArray<PartitionInfo> vPartitions;
    // -1 when an exact fit stopped the choice (see MultipleGroupCluestering::numClustersOrThrow).
    int32_t lNumClusters = 0;
    // Entry K: cluster BIC of the best partition into K clusters.
    ColumnVector cvClusterBIC;
    OneDimensionArray<PermutationResults> vPermResults;
    bool bExactFit = false;
    // Entry index - 1: the fit of the candidate cluster with that index.
    OneDimensionArray<MultipleGroupBMResults> vCandidateResults;
    MDWDInfo mdwdInfo;
    ClassesRandomFuns::RandomZeroToOne randomGen;
    BendMkActionData mergedData;
};
