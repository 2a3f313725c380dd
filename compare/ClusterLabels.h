// ClusterLabels: names of clusters and of their MADWD comparisons by the age-group ranges they cover.
#pragma once

#include <cstdint>
#include <vector>

#include "compare/MultipleGroupCluestering_ModelOutput.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"
#include "results/bmClusterMADWD.h"
#include "session/bmSessionParts.h"

// Group g (1-based) is formats[g - 1]; its start label is sStartLabel, its end label sEndLabel.
// A cluster is an ascending list of 1-based group numbers.
class ClusterLabels {
public:
    using Formats = std::vector<bmAdjustVarFormat>;

    // True when the groups are consecutive numbers (every ordered partition's clusters are).
    static bool isContiguous(const OneDimensionArray<int32_t>& groups);
    // Contiguous: the start label of the first group, then " to " and the end label of the
    // last group when there are several groups. Not contiguous (unordered partitions): the
    // start labels of the member groups joined by ", ", since a first-to-last range would
    // name groups of other clusters.
    static BmString rangeLabel(const Formats& formats, const OneDimensionArray<int32_t>& groups);
    // "Cluster " c+1 " (" range ")", c 0-based.
    static BmString clusterLabel(int32_t c, const Formats& formats, const OneDimensionArray<int32_t>& groups);
    // Appends the ranges of the K clusters of the best partition with K clusters; nothing for
    // K <= 0. A K beyond the stored partitions raises a BmException.
    static void GetClusterRangeLabels(const Formats& formats, int32_t K,
                                      const MultipleGroupCluestering_ModelOutput& output, BmVector<BmString>& labels);
    // Every recorded comparison becomes "(" range a ")" " VS. " "(" range b ")"; entries with a
    // negative number of clusters are skipped.
    static void LabelClusterComparisons(const Formats& formats, bmClusterMADWD& comparisons,
                                        const MultipleGroupCluestering_ModelOutput& output);
};
