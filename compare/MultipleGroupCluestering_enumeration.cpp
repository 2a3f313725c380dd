// MultipleGroupCluestering: candidate clusters and partitions of the groups, ordered and unordered.
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "compare/MultipleGroupCluestering.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "foundation/BmLogFile.h"
#include "stats/GeneralCombination.h"
#include "stats/MatrixOperation.h"

using GroupList = MultipleGroupCluestering::GroupList;
using PartitionList = MultipleGroupCluestering::PartitionList;

namespace {

const char* const kClass = "MultipleGroupCluestering";

// C(m, u) from the table; 0 outside the triangle. Row 0 of the table is not Pascal's row 0,
// but the index arithmetic never asks for C(0, u).
int32_t binom(const MultipleGroupCluestering::BinomialTable& table, int32_t m, int32_t u)
{
    // The test has to come before the casts below, which would turn a negative index into a very
    // large one. Returning 0 lets the sums that call this run without bounds checks of their own.
    if (u < 0 || u > m || m < 1) return 0;
    return table.GetElement(static_cast<uint32_t>(m)).GetElement(static_cast<uint32_t>(u));
}

// Lists the groups i to j with both ends included: rangeList(3, 5) is {3, 4, 5}. Group numbers
// start at 1, list positions at 0.
GroupList rangeList(int32_t i, int32_t j)
{
    GroupList r(j - i + 1);
    for (int32_t g = i; g <= j; ++g) r[g - i] = g;
    return r;
}

}  // namespace

// The comparison ignores case, and any name other than "ordered" selects the unordered search.
bool MultipleGroupCluestering::isOrdered(BmString orderName)
{
    orderName.ToLowercase();
    return orderName == "ordered";
}

// Counts the ranges that start before i when ranges are numbered by start and then by end. Start a
// has n - a + 1 ranges, so n = 4 gives offsets 0, 4, 7 and 9 for i = 1 to 4. One of the two
// factors is even, so the division by 2 is exact.
int32_t MultipleGroupCluestering::rangeRowOffset(int32_t i, int32_t n) { return ((2 * n + 2 - i) * (i - 1)) / 2; }

// The number of range i..j, counted from 1, is the row offset of i plus j - i + 1. For n = 4 the
// range 2..3 gets 4 + 2 = 6. Bounds that do not form a range within 1..n give -1.
int32_t MultipleGroupCluestering::rangeIndex(int32_t i, int32_t j, int32_t n)
{
    if (i < 1 || !(i <= j && j <= n)) return -1;
    return ((i - 1) * (2 * n + 2 - i)) / 2 - i + 1 + j;
}

// Inverse of the numbering for the start: the last start whose offset is still below t. With n = 4
// and t = 6, offset 4 is below 6 and offset 7 is not, so the start is 2. A t below 1 gives 0 and a
// t past the last range gives n; nextCandidateCluster() turns both into an empty list.
int32_t MultipleGroupCluestering::rangeStartOfIndex(int32_t t, int32_t n)
{
    for (int32_t a = 1; a <= n; ++a)
        if (t <= rangeRowOffset(a, n)) return a - 1;
    return n;
}

// Computes the position of S, counted from 1, among all non-empty subsets of 1..n sorted by size
// and then member by member. S must be ascending. For S = {2, 3} and n = 4, the 4 single groups
// and the 3 pairs that begin with 1 come first, so the index is 8. An empty S gives -1.
int32_t MultipleGroupCluestering::subsetIndex(const GroupList& S, const BinomialTable& vvlCombinationNum, int32_t n)
try {
    const int32_t k = S.GetSize();
    if (k == 0) return -1;
    int32_t index = 0;
    for (int32_t u = 1; u <= k - 1; ++u) index += binom(vvlCombinationNum, n, u);
    for (int32_t i = 1; i <= k; ++i) {
        const int32_t from = i == 1 ? 1 : S[i - 2] + 1;
        // Skips the subsets that agree with S before position i but have a smaller member m there;
        // their other k - i members can be picked freely from the n - m groups above m.
        for (int32_t m = from; m <= S[i - 1] - 1; ++m) index += binom(vvlCombinationNum, n - m, k - i);
    }
    return index + 1;
} catch (...) {
    BmRethrowWithCallpath("subsetIndex()", kClass, BmStdConversion::Announce);
}

// Maps a cluster to its number in the order in which nextCandidateCluster() walks the candidates.
// For ordered groups just the first and last member are read, so the cluster must be ascending and
// without gaps. An empty cluster gives -1 in both cases.
int32_t MultipleGroupCluestering::candidateIndex(const GroupList& cluster, const BinomialTable& vvlCombinationNum,
                                                 BmString orderName, int32_t n)
try {
    if (isOrdered(orderName)) {
        const int32_t m = cluster.GetSize();
        if (m == 0) return -1;
        return rangeIndex(cluster[0], cluster[m - 1], n);
    }
    return subsetIndex(cluster, vvlCombinationNum, n);
} catch (BmException& e) {
    e.AddCallpath("candidateIndex()", kClass);
    throw;
}

// This is also the largest index candidateIndex() can give: for n = 4 there are 10 ranges or 15
// non-empty subsets.
int32_t MultipleGroupCluestering::numCandidateClusters(BmString orderName, int32_t n)
{
    if (n <= 0) return 0;
    if (isOrdered(orderName)) return n * (n + 1) / 2;
    return static_cast<int32_t>(std::pow(2.0, n)) - 1;
}

// For ordered groups the cluster is computed from its number t alone and current is not read; for
// unordered groups it is the successor of current and t is not read. A caller that serves both has
// to advance the two together and stop at an empty list.
GroupList MultipleGroupCluestering::nextCandidateCluster(const GroupList& current, BmString orderName, int32_t t,
                                                         int32_t n)
try {
    if (!isOrdered(orderName)) return nextGroupSubset(current, n);
    const int32_t i = rangeStartOfIndex(t, n);
    const int32_t j = t - rangeRowOffset(i, n) + i - 1;
    // Ends the ordered walk: with n = 4, t = 11 gives i = 4 and j = 11 - 9 + 4 - 1 = 5, which lies
    // past the last group.
    if (i < 1 || j > n || j < i) return GroupList();
    return rangeList(i, j);
} catch (...) {
    BmRethrowWithCallpath("nextCandidateCluster()", kClass, BmStdConversion::Announce);
}

GroupList MultipleGroupCluestering::nextGroupSubset(const GroupList& current, int32_t n)
try {
    return GeneralCombination::nextSubset(current, n, n);
} catch (BmException& e) {
    e.AddCallpath("nextGroupSubset()", kClass);
    throw;
}

// Describes a partition into ranges by its borders: 0, then the largest group of each cluster. {1,
// 2}, {3}, {4, 5} becomes 0, 2, 3, 5. Each cluster must hold a group, since its first member is
// read without a check.
GroupList MultipleGroupCluestering::partitionToCuts(const PartitionList& partition)
try {
    const int32_t K = partition.GetSize();
    if (K == 0) return GroupList();
    std::vector<int32_t> cuts;
    cuts.push_back(0);
    for (int32_t c = 0; c < K; ++c) {
        const GroupList& cluster = partition[c];
        int32_t largest = cluster[0];
        for (int32_t g = 1; g < cluster.GetSize(); ++g) largest = std::max(largest, cluster[g]);
        cuts.push_back(largest);
    }
    std::sort(cuts.begin(), cuts.end());
    GroupList r(static_cast<int32_t>(cuts.size()));
    for (size_t i = 0; i < cuts.size(); ++i) r[static_cast<int32_t>(i)] = cuts[i];
    return r;
} catch (...) {
    BmRethrowWithCallpath("partitionToCuts()", kClass, BmStdConversion::Announce);
}

// Inverse of partitionToCuts(): each cluster runs from one past a cut up to the next cut, so n
// cuts give n - 1 clusters. The cuts are sorted in a copy, which leaves the caller's list alone
// and makes their order irrelevant.
PartitionList MultipleGroupCluestering::cutsToPartition(const GroupList& cuts)
try {
    const int32_t count = cuts.GetSize();
    if (count < 1) return PartitionList();
    std::vector<int32_t> c(cuts.GetPointer(), cuts.GetPointer() + count);
    std::sort(c.begin(), c.end());
    PartitionList p(count - 1);
    for (int32_t i = 1; i < count; ++i) p[i - 1] = rangeList(c[static_cast<size_t>(i - 1)] + 1, c[static_cast<size_t>(i)]);
    return p;
} catch (...) {
    BmRethrowWithCallpath("cutsToPartition()", kClass, BmStdConversion::Announce);
}

// Steps through the partitions of G groups into K clusters, with an empty result when there are no
// more. In the ordered case the position is current itself, and an empty current asks for the
// first partition. In the unordered case the position lives in state and current is not read, so
// the same state must be passed back untouched between calls.
PartitionList MultipleGroupCluestering::nextPartition(const PartitionList& current, Partition_unordered& state,
                                                      BmString orderName, int32_t G, int32_t K)
try {
    if (K < 1 || K > G) return PartitionList();
    if (!isOrdered(orderName)) return nextUnorderedPartition(state, G, K);
    GroupList cuts;
    if (current.GetSize() == 0) {
        // The first ordered partition gives one group to each cluster but the last: G = 5 and K =
        // 3 give the cuts 0, 1, 2, 5, that is {1}, {2}, {3, 4, 5}.
        cuts.initialize(K + 1);
        for (int32_t i = 0; i < K; ++i) cuts[i] = i;
        cuts[K] = G;
    } else {
        // A single cluster has no inner cut to move, so its first partition is also its last.
        if (K - 1 < 1) return PartitionList();
        // The cuts 0 and G are fixed. Taking the K - 1 inner cuts as a combination of distinct
        // numbers from 1 to G - 1 keeps every cluster non-empty.
        GroupList inner = GeneralCombination::removeEndPoints(partitionToCuts(current));
        inner = GeneralCombination::nextCombination(inner, K - 1, G - 1);
        if (inner.GetSize() == 0) return PartitionList();
        cuts = GeneralCombination::addEndPoints(inner, G);
    }
    return cutsToPartition(cuts);
} catch (...) {
    BmRethrowWithCallpath("nextPartition()", kClass, BmStdConversion::Announce);
}

// Builds cluster l from the groups that earlier levels left over. The first of them is the leader
// and must belong to this cluster, so the same partition does not come back with its clusters in
// another order. Level K takes whatever remains and completes the partition. A level with no
// further subset hands control back to level l - 1. G = 3 and K = 2 give {1}{2, 3}, {1, 2}{3} and
// {1, 3}{2}.
PartitionList MultipleGroupCluestering::unorderedPartitionLevel(Partition_unordered& state, int32_t l, int32_t K)
try {
    if (l < 1 || l > K) return PartitionList();
    if (l == K) {
        if (state.vvlRemaining[K - 1].GetSize() == 0) return PartitionList();
        state.vvlClusters[K - 1] = state.vvlRemaining[K - 1];
        return state.vvlClusters;
    }
    const GroupList& remaining = state.vvlRemaining[l - 1];
    if (remaining.GetSize() == 0) return PartitionList();
    const int32_t m = remaining.GetSize() - 1;
    const int32_t leader = remaining[0];
    GroupList companions(m);
    for (int32_t i = 0; i < m; ++i) companions[i] = remaining[i + 1];
    state.vvlCompanions[l - 1] = companions;

    if (!state.vbStarted[l - 1]) {
        state.vvlSubset[l - 1] = GroupList();
        state.vbStarted[l - 1] = true;  // the leader alone comes first
    } else {
        // Every later level must keep at least one group.
        state.vvlSubset[l - 1] = GeneralCombination::nextSubset(state.vvlSubset[l - 1], m - (K - l), m);
        if (state.vvlSubset[l - 1].GetSize() == 0) {
            // Makes this level begin again with the leader alone once the level before it has
            // moved on. When level 1 itself runs out, the walk is over.
            state.vbStarted[l - 1] = false;
            if (l < 2) return PartitionList();
            return unorderedPartitionLevel(state, l - 1, K);
        }
    }
    state.vvlClusters[l - 1] =
        GeneralCombination::subsetWithLeader(state.vvlCompanions[l - 1], state.vvlSubset[l - 1], leader);
    state.vvlRemaining[l] = GeneralCombination::complementSubset(state.vvlCompanions[l - 1], state.vvlSubset[l - 1]);
    // The next level receives a new list of groups, so the subset it had reached no longer applies
    // and it has to start afresh.
    state.vbStarted[l] = false;
    return unorderedPartitionLevel(state, l + 1, K);
} catch (...) {
    BmRethrowWithCallpath("unorderedPartitionLevel()", kClass, BmStdConversion::Announce);
}

// A state with no clusters is taken as new and sized for K; any other state is continued. A caller
// should therefore use a new state for each K and stop at the first empty list, because the
// started flags are cleared by then.
PartitionList MultipleGroupCluestering::nextUnorderedPartition(Partition_unordered& state, int32_t G, int32_t K)
try {
    if (K < 1 || K > G) return PartitionList();
    if (state.vvlClusters.GetSize() == 0) {
        state.vvlClusters.initialize(K);
        state.vvlRemaining.initialize(K);
        state.vvlCompanions.initialize(K);
        state.vvlSubset.initialize(K);
        MatrixOperation::clearFlags(state.vbStarted, K);
        state.vvlRemaining[0] = rangeList(1, G);
        return unorderedPartitionLevel(state, 1, K);
    }
    if (K - 1 < 1) return PartitionList();
    // After a returned partition level K - 1 is under way: advancing it is the next step.
    return unorderedPartitionLevel(state, K - 1, K);
} catch (...) {
    BmRethrowWithCallpath("nextUnorderedPartition()", kClass, BmStdConversion::Announce);
}

// Counts the partitions without listing them: 5 groups into 3 clusters give 6 when ordered and 25
// when unordered. The count is a double, so a number far beyond the int32_t range can still be
// compared with the cap. A K that cannot occur gives 0.
double MultipleGroupCluestering::numPartitions(BmString orderName, int32_t G, int32_t K)
{
    if (G < 1 || K < 1 || K > G) return 0.0;
    if (isOrdered(orderName)) {
        // C(G - 1, K - 1) by the multiplicative rule; exact for the sizes that pass the caps.
        double c = 1.0;
        // After step i the product is C(G - K + i, i), a whole number: for G = 5 and K = 3 it goes
        // 3, then 3 * 4 / 2 = 6.
        for (int32_t i = 1; i <= K - 1; ++i) c = c * static_cast<double>(G - K + i) / static_cast<double>(i);
        return std::round(c);
    }
    // Stirling numbers of the second kind: S(n, k) = k S(n-1, k) + S(n-1, k-1).
    std::vector<double> row(static_cast<size_t>(K) + 1, 0.0);
    row[0] = 1.0;  // S(0, 0)
    for (int32_t n = 1; n <= G; ++n) {
        // k runs downwards so that row[k - 1] still holds the value for n - 1 when it is added.
        // For K = 2 the entry row[2] goes 0, 1, 3, 7 as n runs from 1 to 4.
        for (int32_t k = std::min(n, K); k >= 1; --k)
            row[static_cast<size_t>(k)] = static_cast<double>(k) * row[static_cast<size_t>(k)] + row[static_cast<size_t>(k - 1)];
        // S(n, 0) is 0 from n = 1 on; leaving the 1 in place would add to S(n, 1) in each later
        // round.
        row[0] = 0.0;
    }
    return row[static_cast<size_t>(K)];
}

// The ordered case has no limit here, since its candidates grow only as G (G + 1) / 2 and do not
// double with each group.
void MultipleGroupCluestering::checkCandidateCount(BmString orderName, int32_t G)
{
    if (!isOrdered(orderName) && G > kMaxUnorderedGroups) {
        BmException::Generatef(
            "Number of groups (value=%d) is too large for unordered clustering, at most %d: every one of the "
            "2^%d - 1 possible clusters needs its own comparability test, which would not finish in reasonable time.",
            kClass, static_cast<int>(G), static_cast<int>(kMaxUnorderedGroups), static_cast<int>(G));
    }
}

// Adds up the partitions over all K that would be searched: 5 unordered groups with Kmax = 3 give
// 1 + 15 + 25 = 41.
void MultipleGroupCluestering::checkPartitionCount(BmString orderName, int32_t G, int32_t Kmax)
{
    double total = 0.0;
    for (int32_t K = 1; K <= std::min(Kmax, G); ++K) total += numPartitions(orderName, G, K);
    if (total > kMaxPartitions) {
        BmException::Generatef(
            "Partitions of %d groups into 1 to %d clusters (value=%.0f) are too many to search, at most %.0f: the "
            "search would not finish in reasonable time; lower the largest number of clusters.",
            kClass, static_cast<int>(G), static_cast<int>(std::min(Kmax, G)), total, kMaxPartitions);
    }
}

// The two limits guard different costs: one fit for each candidate cluster, and one step for each
// partition. A cohort can pass the first and still fail the second.
void MultipleGroupCluestering::checkSearchSize(BmString orderName, int32_t G, int32_t Kmax)
try {
    checkCandidateCount(orderName, G);
    checkPartitionCount(orderName, G, Kmax);
} catch (BmException& e) {
    e.AddCallpath("checkSearchSize()", kClass);
    throw;
}

// Writes the unordered walks to a text file for inspection: the combinations of each size, the
// candidate clusters, the subsets up to each size and the partitions for each K. The size check
// comes first because the whole list of subsets is written out.
void MultipleGroupCluestering::writePartitionTestLog(int32_t G)
try {
    checkCandidateCount("unordered", G);
    const char* const order = "unordered";
    BmString file("PartitionTestLog_");
    file << static_cast<int>(G) << ".txt";
    BmLogFile::Clear(file);

    Matrix one(1, 1);
    one(1, 1) = G;
    BmLogFile::WriteMatrix(file, BmString("Number of groups"), one);

    BinomialTable table;
    GeneralCombination::binomialTable(table, G);
    BmLogFile::WriteMatrix(file, BmString("vvlCombinationNum"), MatrixOperation::vectorOfVectorsToMatrix(table));

    auto asRow = [](const GroupList& list) {
        Matrix m(1, std::max<int32_t>(list.GetSize(), 1));
        for (int32_t i = 0; i < list.GetSize(); ++i) m(1, i + 1) = list[i];
        return m;
    };

    for (int32_t r = 1; r <= G; ++r) {
        GroupList c = GeneralCombination::nextCombination(GroupList(), r, G);
        for (int32_t id = 1; c.GetSize() > 0; ++id) {
            BmString title;
            if (id == 1) title << "Total number of elements: " << binom(table, G, r) << "\nlr : " << static_cast<int>(r) << "\n";
            title << "nextcombination ID: " << static_cast<int>(id);
            BmLogFile::WriteMatrix(file, title, asRow(c));
            c = GeneralCombination::nextCombination(c, r, G);
        }
    }

    const int32_t total = numCandidateClusters(order, G);
    GroupList cluster = nextCandidateCluster(GroupList(), order, 1, G);
    for (int32_t t = 1; cluster.GetSize() > 0; ++t) {
        BmString title;
        if (t == 1) title << "Total number of elements: " << static_cast<int>(total) << "\n";
        // t counts the steps of the walk while candidateIndex() works from the members alone, so
        // two different numbers on a line show that the walk and the index formula no longer
        // agree.
        title << "cluster ID: " << static_cast<int>(t) << ", ID by cluster: "
              << static_cast<int>(candidateIndex(cluster, table, order, G));
        BmLogFile::WriteMatrix(file, title, asRow(cluster));
        cluster = nextCandidateCluster(cluster, order, t + 1, G);
    }

    for (int32_t r = 1; r <= G; ++r) {
        int32_t count = 0;
        // Counts the subsets with 1 to r members, the size limit given to nextSubset() below: G =
        // 4 and r = 2 give 4 + 6 = 10.
        for (int32_t u = 1; u <= r; ++u) count += binom(table, G, u);
        GroupList s = GeneralCombination::nextSubset(GroupList(), r, G);
        for (int32_t id = 1; s.GetSize() > 0; ++id) {
            BmString title;
            if (id == 1) title << "Total number of elements: " << static_cast<int>(count) << "\nlr : " << static_cast<int>(r) << "\n";
            title << "get_subset ID: " << static_cast<int>(id);
            BmLogFile::WriteMatrix(file, title, asRow(s));
            s = GeneralCombination::nextSubset(s, r, G);
        }
    }

    int32_t totalPartitions = 0;
    for (int32_t K = 1; K <= G; ++K) {
        // Each K needs a state of its own: the lists inside are sized for K, and a used state
        // would be continued instead of started.
        Partition_unordered state;
        PartitionList p = nextPartition(PartitionList(), state, order, G, K);
        for (int32_t id = 1; p.GetSize() > 0; ++id) {
            BmString title;
            if (id == 1) title << "Total number of elements: \nlNumClustCurrent : " << static_cast<int>(K) << "\n";
            title << "get_partition ID: " << static_cast<int>(id);
            BmLogFile::WriteMatrix(file, title,
                                   MatrixOperation::vectorOfVectorsToMatrix(MatrixOperation::toVectorOfVectors(p)));
            ++totalPartitions;
            p = nextPartition(p, state, order, G, K);
        }
    }
    Matrix last(1, 1);
    // The total runs over all K: for G = 4 it is 1 + 7 + 6 + 1 = 15.
    last(1, 1) = totalPartitions;
    BmLogFile::WriteMatrix(file, BmString("lTotalNumPartitions"), last);
} catch (...) {
    BmRethrowWithCallpath("writePartitionTestLog()", kClass, BmStdConversion::Announce);
}
