// MultipleGroupCluestering_ModelOutput: defaults, releases and deep copies.
#include "compare/MultipleGroupCluestering_ModelOutput.h"

// Manages the lifetime of a clustering search's result: defaults, member-by-member copies and two
// depths of release. _delete_Pointer empties the containers, while releaseData walks through them
// and keeps their entries. Only the reset by integer combines the full release with fresh scalars.
MultipleGroupCluestering_ModelOutput::MultipleGroupCluestering_ModelOutput() { _initToDefault(); }

MultipleGroupCluestering_ModelOutput::MultipleGroupCluestering_ModelOutput(
    const MultipleGroupCluestering_ModelOutput& other)
{
    *this = other;
}

MultipleGroupCluestering_ModelOutput::~MultipleGroupCluestering_ModelOutput() { _release_AllocatedStorage(); }

MultipleGroupCluestering_ModelOutput& MultipleGroupCluestering_ModelOutput::operator=(
    const MultipleGroupCluestering_ModelOutput& other)
{
    if (this == &other) return *this;
    vPartitions = other.vPartitions;
    lNumClusters = other.lNumClusters;
    cvClusterBIC = other.cvClusterBIC;
    vPermResults = other.vPermResults;
    bExactFit = other.bExactFit;
    vCandidateResults = other.vCandidateResults;
    mdwdInfo = other.mdwdInfo;
    randomGen = other.randomGen;
    mergedData = other.mergedData;
    return *this;
}

MultipleGroupCluestering_ModelOutput& MultipleGroupCluestering_ModelOutput::operator=(int)
{
    // The release must come along with the defaults: _initToDefault sets two scalars and would
    // leave old partitions beside a count of 0.
    _delete_Pointer();
    _initToDefault();
    return *this;
}

void MultipleGroupCluestering_ModelOutput::_initToDefault()
{
    lNumClusters = 0;
    bExactFit = false;
}

void MultipleGroupCluestering_ModelOutput::_delete_Pointer()
{
    // The count outlives the partitions: with lNumClusters = 3, entry 2 of vPartitions no longer
    // exists after this call.
    vPartitions._release_AllocatedStorage();
    vPermResults._release_AllocatedStorage();
    vCandidateResults._release_AllocatedStorage();
    cvClusterBIC.CleanUp();
    mdwdInfo._delete_Pointer();
    randomGen._delete_Pointer();
    mergedData._delete_Pointer();
}

void MultipleGroupCluestering_ModelOutput::releaseData()
{
    for (int32_t k = 0; k < vPartitions.GetSize(); ++k) {
        // The reference matters, as a copy would be released in place of the stored partition.
        // Index k holds the partition into k + 1 clusters.
        PartitionInfo& p = vPartitions[k];
        for (int32_t c = 0; c < p.vClusterResults.GetSize(); ++c) p.vClusterResults[c].releaseData();
    }
    for (int32_t i = 0; i < vCandidateResults.GetSize(); ++i) vCandidateResults[i].releaseData();
    mdwdInfo.releaseData();
}
