// ClusterLabels: range labels, cluster labels and MADWD comparison labels.
#include "compare/ClusterLabels.h"

#include <exception>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"

namespace {

// Builds readable names for clusters from the labels of the groups they contain. rangeLabel does
// the naming, and the other label methods wrap its text or apply it to each cluster of a stored
// partition. The three helpers below check every group number, cluster count and cluster position
// before it is used as an index, so a mismatch between formats and partitions ends in an
// exception.
const char* const kClass = "ClusterLabels";

const bmAdjustVarFormat& groupFormat(const ClusterLabels::Formats& formats, int32_t g)
{
    if (g < 1 || g > static_cast<int32_t>(formats.size()))
        BmException::Generatef("Group number (value=%d) is out of range, [1, %d]", kClass, static_cast<int>(g),
                               static_cast<int>(formats.size()));
    return formats[static_cast<size_t>(g - 1)];
}

const PartitionInfo& partitionOf(const MultipleGroupCluestering_ModelOutput& output, int32_t K)
{
    // The partition with K clusters is stored at index K - 1, so the number stored is also the
    // largest K that can be asked for.
    const int32_t stored = output.vPartitions.GetSize();
    if (K < 1 || K > stored)
        BmException::Generatef("Number of clusters (value=%d) is out of range, [1, %d]", kClass, static_cast<int>(K),
                               static_cast<int>(stored));
    return output.vPartitions[K - 1];
}

const OneDimensionArray<int32_t>& clusterOf(const PartitionInfo& P, int32_t c)
{
    const int32_t K = P.vvlClusterGroups.GetSize();
    // Cluster positions are 0-based here, unlike the group numbers inside a cluster, which start
    // at 1.
    if (c < 0 || c >= K)
        BmException::Generatef("Cluster position (value=%d) is out of range, [0, %d]", kClass, static_cast<int>(c),
                               static_cast<int>(K - 1));
    return P.vvlClusterGroups[c];
}

}  // namespace

bool ClusterLabels::isContiguous(const OneDimensionArray<int32_t>& groups)
{
    // A list with one group or none counts as contiguous, which is why rangeLabel refuses an empty
    // list before it reads groups[0].
    for (int32_t i = 1; i < groups.GetSize(); ++i)
        if (groups[i] != groups[i - 1] + 1) return false;
    return true;
}

BmString ClusterLabels::rangeLabel(const Formats& formats, const OneDimensionArray<int32_t>& groups)
try {
    const int32_t n = groups.GetSize();
    if (n < 1) BmException::Generate("A cluster without groups has no label.", kClass);
    BmString s;
    if (isContiguous(groups)) {
        const int32_t f = groups[0];
        const int32_t l = groups[n - 1];
        s << groupFormat(formats, f).sStartLabel;
        // A single group is named by its start label alone. Groups 2, 3, 4 give the start label of
        // 2, " to " and the end label of 4, while groups 1, 3 take the comma form below.
        if (f < l) s << " to " << groupFormat(formats, l).sEndLabel;
        return s;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) s << ", ";
        s << groupFormat(formats, groups[i]).sStartLabel;
    }
    return s;
} catch (BmException& e) {
    e.AddCallpath("rangeLabel()", kClass);
    throw;
}

BmString ClusterLabels::clusterLabel(int32_t c, const Formats& formats, const OneDimensionArray<int32_t>& groups)
try {
    BmString s("Cluster ");
    s << static_cast<int>(c + 1) << " (" << rangeLabel(formats, groups) << ")";
    return s;
} catch (BmException& e) {
    e.AddCallpath("clusterLabel()", kClass);
    throw;
}

void ClusterLabels::GetClusterRangeLabels(const Formats& formats, int32_t K,
                                          const MultipleGroupCluestering_ModelOutput& output,
                                          BmVector<BmString>& labels)
try {
    // Returning first keeps a K of 0 from reaching partitionOf, which would raise.
    if (K <= 0) return;
    const PartitionInfo& P = partitionOf(output, K);
    // Labels are added behind whatever the vector already holds; it is not cleared.
    for (int32_t i = 0; i < K; ++i) labels.AddElement(rangeLabel(formats, clusterOf(P, i)));
} catch (...) {
    BmRethrowWithCallpath("GetClusterRangeLabels()", kClass, BmStdConversion::Announce);
}

void ClusterLabels::LabelClusterComparisons(const Formats& formats, bmClusterMADWD& comparisons,
                                            const MultipleGroupCluestering_ModelOutput& output)
try {
    for (int32_t e = 0; e < comparisons.GetNumberClusterComparisons(); ++e) {
        int K = 0;
        std::vector<bmClusterMADWDResult> results;
        comparisons.GetClusterResults(e, K, results);
        // Only negative counts are skipped. A count of 0 goes on to partitionOf and raises.
        if (K < 0) continue;
        // Each entry has its own K, so the partition is looked up anew; the positions in the
        // results are meaningful only within that partition.
        const PartitionInfo& P = partitionOf(output, K);
        for (size_t j = 0; j < results.size(); ++j) {
            BmString label("(");
            label << rangeLabel(formats, clusterOf(P, results[j].GetFirstAgeGroup())) << ")" << " VS. " << "("
                  << rangeLabel(formats, clusterOf(P, results[j].GetSecondAgeGroup())) << ")";
            // The label is stored under the number of clusters and the position j within this
            // entry's results, so the results must keep the order in which they were read.
            comparisons.SetAgeGrpLabel(K, static_cast<int>(j), label);
        }
    }
} catch (...) {
    BmRethrowWithCallpath("LabelClusterComparisons()", kClass, BmStdConversion::Announce);
}
