// ClusterMerge: the records of clustered groups merged into one age-adjusted series per cluster.
#pragma once

#include <cstdint>
#include <vector>

#include "compare/MultipleGroupCluestering_ModelOutput.h"
#include "datainput/bmCalculateRates.h"
#include "models/BendMkActionData.h"
#include "foundation/OneDimensionArray.h"

class bmSession;

// Records: records[t][g] is the row of group g (0-based) at time point t; entries 1, 2 and 3
// are count, population and standard population.
class ClusterMerge {
public:
    using GroupList = OneDimensionArray<int32_t>;

    // For each cluster of the best partition with K clusters: one series over its member
    // groups only (identifier "0" + c+1, X = 0..n-1, Y = age-adjusted rate, variance = se^2 on
    // the diagonal, 0 off it), and its 0-based member group indices appended to clusterRanges.
    // A null session, a K outside the stored partitions or a partition that does not list K
    // clusters raise a BmException.
    static void MergeClusteredData(const bmRateTableList& records, int32_t K,
                                   const MultipleGroupCluestering_ModelOutput& output, BendMkActionData& merged,
                                   bmSession* pSession, std::vector<std::vector<int32_t>>& clusterRanges);
    // Smallest and largest 0-based group index of a list of 1-based group numbers.
    static void getMinMaxGrpIds(const GroupList& groups, int32_t& lo, int32_t& hi);
    // Rows of groups lo..hi of every time point.
    static void subsetData(const bmRateTableList& records, int32_t lo, int32_t hi, bmRateTableList& subset);
    // Rows of the listed 1-based groups of every time point, in list order.
    static void subsetGroups(const bmRateTableList& records, const GroupList& groups, bmRateTableList& subset);
    // Appends the calculator's per-time-point rates as series c of the merged data.
    static void updateBendMkActionData(int32_t c, const bmCalculateRates& rates, BendMkActionData& merged);
};
