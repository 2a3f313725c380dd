// Enumeration of candidate clusters and partitions: indices, visiting orders, counts and size caps.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compare/MultipleGroupCluestering.h"
#include "stats/GeneralCombination.h"

using MGC = MultipleGroupCluestering;

namespace {

std::vector<int32_t> toVector(const MGC::GroupList& l)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < l.GetSize(); ++i) v.push_back(l[i]);
    return v;
}

std::vector<std::vector<int32_t>> toVector(const MGC::PartitionList& p)
{
    std::vector<std::vector<int32_t>> v;
    for (int32_t i = 0; i < p.GetSize(); ++i) v.push_back(toVector(p[i]));
    return v;
}

// Builds the library's list type from plain group numbers. Groups count from 1 while list slots
// count from 0, and the given order is kept. An empty vector gives a list of size 0, used below as
// the "no cluster" input.
MGC::GroupList list(std::vector<int32_t> v)
{
    MGC::GroupList l(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) l[static_cast<int32_t>(i)] = v[i];
    return l;
}

// Walks one whole enumeration. An empty partition asks for the first one, the previous partition
// asks for its successor, and an empty result ends the walk. When K exceeds G the first call
// already returns nothing, so the result is empty.
std::vector<std::vector<std::vector<int32_t>>> allPartitions(const char* order, int32_t G, int32_t K)
{
    std::vector<std::vector<std::vector<int32_t>>> out;
    // One state object has to accompany the whole walk; a new walk starts with a new state and an
    // empty partition together.
    Partition_unordered state;
    MGC::PartitionList p = MGC::nextPartition(MGC::PartitionList(), state, order, G, K);
    while (p.GetSize() > 0) {
        out.push_back(toVector(p));
        p = MGC::nextPartition(p, state, order, G, K);
    }
    return out;
}

// Independent counts: C(n, k) by the factorial formula, S(n, k) by inclusion and exclusion.
double choose(int n, int k)
{
    // Besides giving the right count, this guard keeps tgamma away from its poles: for k = n + 1
    // the last factor would be tgamma(0).
    if (k < 0 || k > n) return 0.0;
    return std::round(std::tgamma(n + 1.0) / (std::tgamma(k + 1.0) * std::tgamma(n - k + 1.0)));
}

// Sums (-1)^(k-j) C(k, j) j^n over j and divides by k!. For n = 5, k = 3 the terms are 0, +3, -96
// and +243, so 150 / 6 = 25. Rounding removes the error that tgamma and pow may leave, so callers
// can compare for equality.
double stirling2(int n, int k)
{
    double s = 0.0;
    for (int j = 0; j <= k; ++j) s += ((k - j) % 2 == 0 ? 1.0 : -1.0) * choose(k, j) * std::pow(j, n);
    return std::round(s / std::tgamma(k + 1.0));
}

MGC::BinomialTable table(int32_t G)
{
    MGC::BinomialTable t;
    GeneralCombination::binomialTable(t, G);
    return t;
}

}  // namespace

TEST(ClusterEnumeration, PartitionCountsAndValidityForUpToSevenGroups)
{
    for (const char* order : {"ordered", "unordered"}) {
        const bool ordered = std::string(order) == "ordered";
        for (int32_t G = 1; G <= 7; ++G) {
            for (int32_t K = 1; K <= G; ++K) {
                SCOPED_TRACE(std::string(order) + " G=" + std::to_string(G) + " K=" + std::to_string(K));
                const auto parts = allPartitions(order, G, K);
                // An ordered partition places K - 1 cuts in the G - 1 gaps between neighbouring
                // groups; five groups in three clusters give C(4, 2) = 6.
                const double expected = ordered ? choose(G - 1, K - 1) : stirling2(G, K);
                EXPECT_EQ(expected, static_cast<double>(parts.size()));
                EXPECT_EQ(expected, MGC::numPartitions(order, G, K));
                // The set drops repeats, so equal sizes prove that no partition was visited twice.
                // Together with the expected count and the validity checks below, this shows that
                // the walk is complete.
                std::set<std::vector<std::vector<int32_t>>> distinct(parts.begin(), parts.end());
                EXPECT_EQ(parts.size(), distinct.size());
                for (const auto& p : parts) {
                    ASSERT_EQ(static_cast<size_t>(K), p.size());
                    std::vector<int32_t> seen;
                    // Groups are numbered from 1, so 0 lies below any valid first leader.
                    int32_t previousLeader = 0;
                    for (const auto& c : p) {
                        // This must be a fatal check, because front() on an empty vector is
                        // undefined.
                        ASSERT_FALSE(c.empty());
                        EXPECT_GT(c.front(), previousLeader);  // clusters ordered by their smallest group
                        previousLeader = c.front();
                        for (size_t i = 1; i < c.size(); ++i) {
                            EXPECT_LT(c[i - 1], c[i]);
                            if (ordered) {
                                EXPECT_EQ(c[i - 1] + 1, c[i]);
                            }
                        }
                        seen.insert(seen.end(), c.begin(), c.end());
                    }
                    // Groups were collected cluster by cluster, so {1, 3}, {2} arrives as 1, 3, 2
                    // and needs sorting before it can be compared with 1..G.
                    std::sort(seen.begin(), seen.end());
                    for (int32_t g = 1; g <= G; ++g) EXPECT_EQ(g, seen[static_cast<size_t>(g - 1)]);
                }
            }
        }
    }
    EXPECT_EQ(6u, allPartitions("ordered", 5, 3).size());
    EXPECT_EQ(25u, allPartitions("unordered", 5, 3).size());
}

TEST(ClusterEnumeration, PartitionOrdersOfTheExamples)
{
    using P = std::vector<std::vector<std::vector<int32_t>>>;
    struct Case {
        const char* order;
        int32_t G;
        int32_t K;
        P expected;
    };
    // The sequence matters as well as the content, because the best-partition search settles ties
    // in favour of the partition enumerated first. In the unordered case the cluster holding group
    // 1 grows from one member to three, in lexicographic order within a size. The last case asks
    // for more clusters than groups and expects no partition.
    const Case cases[] = {
        {"ordered", 3, 2, {{{1}, {2, 3}}, {{1, 2}, {3}}}},
        {"unordered", 3, 2, {{{1}, {2, 3}}, {{1, 2}, {3}}, {{1, 3}, {2}}}},
        {"unordered",
         4,
         2,
         {{{1}, {2, 3, 4}},
          {{1, 2}, {3, 4}},
          {{1, 3}, {2, 4}},
          {{1, 4}, {2, 3}},
          {{1, 2, 3}, {4}},
          {{1, 2, 4}, {3}},
          {{1, 3, 4}, {2}}}},
        {"ordered", 4, 1, {{{1, 2, 3, 4}}}},
        {"unordered", 4, 1, {{{1, 2, 3, 4}}}},
        {"ordered", 3, 3, {{{1}, {2}, {3}}}},
        {"unordered", 3, 3, {{{1}, {2}, {3}}}},
        {"ordered", 4, 3, {{{1}, {2}, {3, 4}}, {{1}, {2, 3}, {4}}, {{1, 2}, {3}, {4}}}},
        {"ordered", 1, 1, {{{1}}}},
        {"unordered", 1, 1, {{{1}}}},
        {"ordered", 2, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " G=" + std::to_string(c.G) + " K=" + std::to_string(c.K));
        EXPECT_EQ(c.expected, allPartitions(c.order, c.G, c.K));
    }
}

TEST(ClusterEnumeration, CandidateIndicesAndVisitingOrder)
{
    const auto t3 = table(3);
    struct Case {
        const char* order;
        std::vector<int32_t> cluster;
        int32_t index;
    };
    // Ordered candidates are numbered by start, then by end: for G = 3, three ranges start at 1,
    // so {2, 3} is 3 + 2 = 5. Unordered ones are numbered by size, then lexicographically: {1, 3}
    // follows three singles and {1, 2}, which gives 5 too. The order name is matched without
    // regard to case, and an empty cluster has index -1.
    const Case cases[] = {
        {"ordered", {1}, 1},       {"ordered", {1, 2}, 2},    {"ordered", {1, 2, 3}, 3}, {"ordered", {2}, 4},
        {"ordered", {2, 3}, 5},    {"ordered", {3}, 6},       {"unordered", {1}, 1},     {"unordered", {2}, 2},
        {"unordered", {3}, 3},     {"unordered", {1, 2}, 4},  {"unordered", {1, 3}, 5},  {"unordered", {2, 3}, 6},
        {"unordered", {1, 2, 3}, 7}, {"unordered", {}, -1},   {"ORDERED", {2, 3}, 5},    {"Ordered", {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " index " + std::to_string(c.index));
        EXPECT_EQ(c.index, MGC::candidateIndex(list(c.cluster), t3, c.order, 3));
    }
    // A range that ends before it starts, or starts below group 1, gets -1 instead of a number
    // that could belong to another candidate.
    EXPECT_EQ(-1, MGC::rangeIndex(2, 1, 3));
    EXPECT_EQ(-1, MGC::rangeIndex(0, 1, 3));
    // Only the ends of an ordered cluster count.
    const auto t5 = table(5);
    EXPECT_EQ(MGC::candidateIndex(list({2, 3, 4}), t5, "ordered", 5), MGC::candidateIndex(list({2, 4}), t5, "ordered", 5));
    EXPECT_EQ(MGC::rangeIndex(5, 5, 5), 15);

    // Visiting number t equals the candidate's index; the table size is the count of candidates.
    for (const char* order : {"ordered", "unordered"}) {
        for (int32_t G = 1; G <= 7; ++G) {
            SCOPED_TRACE(std::string(order) + " G=" + std::to_string(G));
            const auto tg = table(G);
            MGC::GroupList current = MGC::nextCandidateCluster(MGC::GroupList(), order, 1, G);
            int32_t t = 1;
            std::vector<std::vector<int32_t>> visited;
            while (current.GetSize() > 0) {
                EXPECT_EQ(t, MGC::candidateIndex(current, tg, order, G));
                visited.push_back(toVector(current));
                ++t;
                // The number passed is that of the cluster being requested, not of the current
                // one, so t has to be raised before the call.
                current = MGC::nextCandidateCluster(current, order, t, G);
            }
            // When the walk ends, t is the number of the request that found nothing, one more than
            // the count of clusters visited.
            EXPECT_EQ(MGC::numCandidateClusters(order, G), t - 1);
            if (std::string(order) == "ordered") {
                EXPECT_EQ(G * (G + 1) / 2, t - 1);
            } else {
                EXPECT_EQ((1 << G) - 1, t - 1);
            }
            if (G == 3) {
                const std::vector<std::vector<int32_t>> ord = {{1}, {1, 2}, {1, 2, 3}, {2}, {2, 3}, {3}};
                const std::vector<std::vector<int32_t>> unord = {{1}, {2}, {3}, {1, 2}, {1, 3}, {2, 3}, {1, 2, 3}};
                EXPECT_EQ(std::string(order) == "ordered" ? ord : unord, visited);
            }
        }
    }
}

TEST(ClusterEnumeration, CutsAndPartitions)
{
    MGC::PartitionList p(2);
    p[0] = list({1, 2});
    p[1] = list({3, 4, 5});
    // Cuts are a leading 0 followed by the last group of each cluster, so {1, 2}, {3, 4, 5}
    // becomes 0, 2, 5.
    EXPECT_EQ((std::vector<int32_t>{0, 2, 5}), toVector(MGC::partitionToCuts(p)));
    // Cuts may come in any order: 4, 0, 1 is read as 0, 1, 4, which means groups 1 to 1 and 2 to
    // 4.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{1}, {2, 3, 4}}), toVector(MGC::cutsToPartition(list({4, 0, 1}))));
    EXPECT_EQ(0, MGC::cutsToPartition(list({})).GetSize());
    EXPECT_EQ(0, MGC::partitionToCuts(MGC::PartitionList()).GetSize());
}

TEST(ClusterEnumeration, SearchesThatWouldNotFinishAreRefused)
{
    struct Case {
        const char* order;
        int32_t G;
        int32_t Kmax;
        const char* message;  // empty: accepted
    };
    // Two separate limits are at work. Eleven unordered groups are refused even with Kmax = 1,
    // because the number of candidate clusters counts there, not the number of partitions. For 30
    // ordered groups the partitions are summed over K: up to 30 clusters gives 2^29 = 536870912,
    // while up to 3 gives 1 + 29 + 406 = 436 and passes.
    const Case cases[] = {
        {"unordered", 10, 10, ""},
        {"unordered", 11, 1,
         "Number of groups (value=11) is too large for unordered clustering, at most 10: every one of the 2^11 - 1 "
         "possible clusters needs its own comparability test, which would not finish in reasonable time."},
        {"ordered", 18, 18, ""},
        {"ordered", 30, 30,
         "Partitions of 30 groups into 1 to 30 clusters (value=536870912) are too many to search, at most 5000000: "
         "the search would not finish in reasonable time; lower the largest number of clusters."},
        {"ordered", 30, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " G=" + std::to_string(c.G));
        if (c.message[0] == '\0') {
            EXPECT_NO_THROW(MGC::checkSearchSize(c.order, c.G, c.Kmax));
        } else {
            try {
                MGC::checkSearchSize(c.order, c.G, c.Kmax);
                // Without this line a call that fails to throw would pass unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const BmException& e) {
                EXPECT_STREQ(c.message, e.GetErrorMessage());
            }
        }
    }
}
