// Clustering search: records, best partitions and their ties, cluster BIC, exact fit, criterion choice end to end.
#include "compare/MultipleGroupCluestering.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClusterTestSupport.h"
#include "stats/GeneralCombination.h"

using namespace cluster_test;
using MGC = MultipleGroupCluestering;

namespace {

// A table entry whose selected fit (k bendmarks, m base coefficients) has the given SSE.
MultipleGroupBMResults entryWith(double sse, int32_t k = 0, int32_t m = 2)
{
    MultipleGroupBMResults r;
    r.lMinK = 0;
    r.lMaxK = k;
    r.lCommonK = k;
    r.arrBestModelOutput.initialize(1);
    // Fits are indexed by their number of bendmarks, 0 to k, so k + 1 slots are needed. Just slot
    // k is filled in, and lBestBMNum must point to it, since the candidate's error is read from
    // the selected fit.
    r.arrBestModelOutput[0].capcModelOutput.initialize(k + 1);
    r.arrBestModelOutput[0].capcModelOutput[k].dRSS = sse;
    r.arrBestModelOutput[0].capcModelOutput[k].lMBETA = m;
    r.arrBestModelOutput[0].lBestBMNum = k;
    return r;
}

// Copies the clusters into standard vectors, which compare by value and which GoogleTest can print
// when an expectation fails. The order of clusters and of groups is kept, so a comparison covers
// both.
std::vector<std::vector<int32_t>> groupsOf(const PartitionInfo& p)
{
    std::vector<std::vector<int32_t>> v;
    for (int32_t c = 0; c < p.vvlClusterGroups.GetSize(); ++c) {
        std::vector<int32_t> g;
        for (int32_t i = 0; i < p.vvlClusterGroups[c].GetSize(); ++i) g.push_back(p.vvlClusterGroups[c][i]);
        v.push_back(g);
    }
    return v;
}

MGC::BinomialTable table(int32_t G)
{
    MGC::BinomialTable t;
    GeneralCombination::binomialTable(t, G);
    return t;
}

// Three groups: 1 and 2 share one line, 3 runs its own way; n = 15 each, a small wiggle.
BendMkActionData sharedTrendCohort()
{
    return makeGroups({{1.0, 0.05, 0.02}, {1.0, 0.05, 0.02}, {2.0, -0.08, 0.02}}, 15);
}

// Builds a complete search input from the cohort and the three settings the tests vary. The model
// settings stay fixed at ten data sets per comparability test and model type 1, in which the
// groups of a cluster share identical lines. A test that needs another permutation count
// overwrites it afterwards.
MultipleGroupCluestering_ModelInfo clusteringInput(const BendMkActionData& d, const char* criterion, const char* order,
                                                   int32_t Kmax)
{
    MultipleGroupCluestering_ModelInfo in;
    in.groupData = d;
    in.bestModelInfo = makeSettings(1, 1, 10, 1);
    in.strCriterion = criterion;
    in.strOrder = order;
    in.lMaxNumClusters = Kmax;
    return in;
}

// Two generators continue alike only if both the stored state and the read position agree, so both
// are compared. stateOf returns the first and writes the second into its argument.
void expectSameState(const ClassesRandomFuns::RandomZeroToOne& a, const ClassesRandomFuns::RandomZeroToOne& b)
{
    int32_t ia = 0, ib = 0;
    EXPECT_EQ(stateOf(a, ia), stateOf(b, ib));
    EXPECT_EQ(ia, ib);
}

}  // namespace

TEST(MultipleGroupCluesteringRecords, Defaults)
{
    const MultipleGroupCluestering_ModelInfo in;
    EXPECT_EQ(1, in.lMaxNumClusters);
    EXPECT_STREQ("JPerm-CBIC", in.strCriterion.GetCString());
    EXPECT_STREQ("ordered", in.strOrder.GetCString());
    ASSERT_EQ(1, in.cvEta.Nrows());
    EXPECT_EQ(0.0, in.cvEta(1));
    EXPECT_EQ(0.05, in.dCompAlpha);
    EXPECT_EQ(0.05, in.dAlpha2);
    EXPECT_EQ(0, in.lAutoCorrType);

    MultipleGroupCluestering_ModelInfo changed;
    changed.lMaxNumClusters = 4;
    changed.dPhi = 0.2;
    changed.lAutoCorrType = 2;
    changed.dCompAlpha = 0.1;
    // The call empties the two strings but leaves the numeric settings as they were. An object
    // treated this way therefore needs a criterion and an order again before it can describe a
    // search.
    changed._delete_Pointer();
    EXPECT_EQ(4, changed.lMaxNumClusters);
    EXPECT_EQ(0.2, changed.dPhi);
    EXPECT_EQ(2, changed.lAutoCorrType);
    EXPECT_EQ(0.1, changed.dCompAlpha);
    EXPECT_TRUE(changed.strCriterion.GetIsEmpty());
    EXPECT_TRUE(changed.strOrder.GetIsEmpty());

    const MultipleGroupCluestering_ModelOutput out;
    EXPECT_EQ(0, out.lNumClusters);
    EXPECT_FALSE(out.bExactFit);
    EXPECT_EQ(0, out.vPartitions.GetSize());
    const PartitionInfo p;
    // Infinity as the starting total means that any finite total compares as smaller.
    EXPECT_EQ(std::numeric_limits<double>::infinity(), p.dTotalSSE);
}

TEST(MultipleGroupCluesteringRecords, OutputCopiesAreDeep)
{
    MultipleGroupCluestering_ModelOutput source;
    source.vPartitions.initialize(1);
    source.vPartitions[0].vvlClusterGroups.initialize(1);
    source.vPartitions[0].vvlClusterGroups[0].initialize(2);
    source.vPartitions[0].vvlClusterGroups[0][1] = 2;
    source.vPartitions[0].vClusterResults.initialize(1);
    source.vPartitions[0].vClusterResults[0] = entryWith(3.5);
    source.vPartitions[0].dTotalSSE = 3.5;
    // The copy is then changed at two depths, in a group list and in a fit inside a cluster's
    // result. The source must keep its 2 and its 3.5; a copy that shared storage at either level
    // would change them.
    MultipleGroupCluestering_ModelOutput copy(source);
    copy.vPartitions[0].vvlClusterGroups[0][1] = 9;
    copy.vPartitions[0].vClusterResults[0].arrBestModelOutput[0].capcModelOutput[0].dRSS = 1.0;
    EXPECT_EQ(2, source.vPartitions[0].vvlClusterGroups[0][1]);
    EXPECT_EQ(3.5, MGC::candidateSSE(source.vPartitions[0].vClusterResults[0]));

    MultipleGroupCluestering a, b;
    a.lNumFits = 5;
    b.lNumFits = 2;
    // Assignment does not carry the fit counter over: b keeps its own 2 instead of taking 5. The
    // counter belongs to the searches run by that object.
    b = a;
    EXPECT_EQ(2, b.lNumFits);
}

TEST(MultipleGroupCluestering, BestPartitionsKeepTheFirstOfEqualTotals)
{
    struct Case {
        const char* order;
        std::vector<double> sse;  // by candidate index
        int32_t K;
        std::vector<std::vector<int32_t>> best;
        double total;
    };
    // In the first case K = 2 compares {1}, {2, 3} = 1 + 1 = 2 with {1, 2}, {3} = 2 + 1 = 3. In
    // the second both totals are 2, so a later partition may replace the best one only if it is
    // strictly smaller. In the last case {1, 3}, {2} wins with 0.5 + 1 = 1.5.
    const Case cases[] = {
        // ordered G = 3: [1,1] [1,2] [1,3] [2,2] [2,3] [3,3]
        {"ordered", {1, 2, 10, 1, 1, 1}, 2, {{1}, {2, 3}}, 2.0},
        {"ordered", {1, 1, 10, 1, 1, 1}, 2, {{1}, {2, 3}}, 2.0},  // tie: the first enumerated
        {"ordered", {1, 0.5, 10, 1, 2, 1}, 2, {{1, 2}, {3}}, 1.5},
        {"ordered", {1, 2, 10, 1, 1, 1}, 1, {{1, 2, 3}}, 10.0},
        {"ordered", {1, 2, 10, 1, 1, 1}, 3, {{1}, {2}, {3}}, 3.0},
        // unordered G = 3: {1} {2} {3} {1,2} {1,3} {2,3} {1,2,3}
        {"unordered", {1, 1, 1, 1, 1, 1, 5}, 2, {{1}, {2, 3}}, 2.0},
        {"unordered", {1, 1, 1, 1, 0.5, 1, 5}, 2, {{1, 3}, {2}}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " K=" + std::to_string(c.K) + " total " + std::to_string(c.total));
        OneDimensionArray<MultipleGroupBMResults> t(static_cast<int32_t>(c.sse.size()));
        // Slot i holds the candidate with index i + 1, so the errors in the cases must follow the
        // candidate numbering, which differs between ordered and unordered.
        for (size_t i = 0; i < c.sse.size(); ++i) t[static_cast<int32_t>(i)] = entryWith(c.sse[i]);
        OneDimensionArray<PartitionInfo> parts;
        MGC search;
        // One call fills the best partitions for K = 1 to 3, and the partition into K clusters
        // sits in slot K - 1.
        search.findBestPartitions(parts, t, table(3), c.order, 3, 3);
        ASSERT_EQ(3, parts.GetSize());
        const PartitionInfo& p = parts[c.K - 1];
        EXPECT_EQ(c.best, groupsOf(p));
        // Exact comparison is fine here because the errors used, such as 0.5, 1 and 10, and their
        // sums have exact binary representations.
        EXPECT_EQ(c.total, p.dTotalSSE);
        ASSERT_EQ(c.K, p.cvClusterSSE.Nrows());
        ASSERT_EQ(c.K, p.vClusterResults.GetSize());
        double sum = 0.0;
        for (int32_t k = 1; k <= c.K; ++k) sum += p.cvClusterSSE(k);
        EXPECT_EQ(c.total, sum);
    }
    OneDimensionArray<PartitionInfo> none;
    OneDimensionArray<MultipleGroupBMResults> t(6);
    MGC search;
    // With a largest cluster count of 0 there is nothing to search, and the output stays empty.
    search.findBestPartitions(none, t, table(3), "ordered", 3, 0);
    EXPECT_EQ(0, none.GetSize());
}

TEST(MultipleGroupCluestering, ClusterBICAndItsTies)
{
    const int32_t N = 30;
    // K = 1: one cluster, k = 1, m = 3: p = 0 + 3 + 2 = 5. K = 2: clusters with k = 0, m = 2: p = 1 + 2 + 2 = 5.
    auto partition = [](double sse, std::vector<MultipleGroupBMResults> fits) {
        PartitionInfo p;
        p.dTotalSSE = sse;
        p.vClusterResults.initialize(static_cast<int32_t>(fits.size()));
        for (size_t i = 0; i < fits.size(); ++i) p.vClusterResults[static_cast<int32_t>(i)] = fits[i];
        return p;
    };
    struct Case {
        double sse1;
        double sse2;
        int32_t chosen;
    };
    // Both partitions have p = 5 and so the same penalty, ln(30) * 5 / 30 = 0.567, which leaves
    // the error to decide. With errors 10 and 9 the values are about -0.532 and -0.637, so two
    // clusters win. With 10 and 10 they are equal, and the smaller number of clusters is kept.
    const Case cases[] = {{10.0, 10.0, 1}, {10.0, 9.0, 2}, {10.0, 11.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sse2);
        OneDimensionArray<PartitionInfo> parts(2);
        parts[0] = partition(c.sse1, {entryWith(c.sse1, 1, 3)});
        // The total is split evenly over two clusters. The criterion uses the partition's total
        // error, while the parameter count comes from the clusters' selected fits.
        parts[1] = partition(c.sse2, {entryWith(c.sse2 / 2, 0, 2), entryWith(c.sse2 / 2, 0, 2)});
        ColumnVector bic;
        EXPECT_EQ(c.chosen, MGC::chooseByClusterBIC(bic, parts, N));
        ASSERT_EQ(2, bic.Nrows());
        EXPECT_DOUBLE_EQ(std::log(c.sse1 / 30.0) + std::log(30.0) * 5.0 / 30.0, bic(1));
        EXPECT_DOUBLE_EQ(std::log(c.sse2 / 30.0) + std::log(30.0) * 5.0 / 30.0, bic(2));
    }
    ColumnVector bic;
    // Without partitions there is no number to choose, which is reported as -1.
    EXPECT_EQ(-1, MGC::chooseByClusterBIC(bic, OneDimensionArray<PartitionInfo>(), N));
}

TEST(MultipleGroupCluestering, ExactFitStopsTheChoiceAndMarksTheCohortUnusable)
{
    MultipleGroupCluestering_ModelOutput out;
    // The totals 5, 0, 0 make K = 2 the first exact partition, and that is the number the message
    // below has to name, not 3.
    out.vPartitions.initialize(3);
    out.vPartitions[0].dTotalSSE = 5.0;
    out.vPartitions[1].dTotalSSE = 0.0;
    out.vPartitions[2].dTotalSSE = 0.0;
    bool exact = false;
    // The return value -1 stands in for the chosen number of clusters, while the flag tells the
    // reason. Both are copied into the output by hand here, because numClustersOrThrow reads them
    // from there.
    EXPECT_EQ(-1, MGC::checkExactFit(exact, out.vPartitions));
    EXPECT_TRUE(exact);
    out.bExactFit = exact;
    out.lNumClusters = -1;
    try {
        MGC::numClustersOrThrow(out);
        ADD_FAILURE() << "accepted";
    } catch (const BmException& e) {
        EXPECT_STREQ("The groups are fitted exactly: the best partition into 2 clusters has a total error of 0, so "
                     "the cluster BIC cannot choose the number of clusters and the cohort cannot be clustered.",
                     e.GetErrorMessage());
    }
    out.bExactFit = false;
    out.lNumClusters = 2;
    EXPECT_EQ(2, MGC::numClustersOrThrow(out));
    // A count of -1 is refused even when the exact-fit flag is off, so a caller never receives it
    // as a number of clusters.
    out.lNumClusters = -1;
    EXPECT_THROW(MGC::numClustersOrThrow(out), BmException);

    bool none = false;
    // A tiny positive total is not an exact fit: the logarithm of 1e-300 is finite, about -691, so
    // the criterion can still be computed. The test is against zero, with no tolerance.
    out.vPartitions[1].dTotalSSE = 1e-300;
    out.vPartitions[2].dTotalSSE = 1.0;
    MGC::checkExactFit(none, out.vPartitions);
    EXPECT_FALSE(none);

    // A total that rounding left below zero is an exact fit too: its logarithm would not be a number.
    bool negative = false;
    out.vPartitions[1].dTotalSSE = -1e-30;
    MGC::checkExactFit(negative, out.vPartitions);
    EXPECT_TRUE(negative);
}

TEST(MultipleGroupCluestering, CriterionNames)
{
    struct Case {
        const char* name;
        int32_t code;
    };
    // Names are matched without regard to case, as "jmbic-cbic" and "wbic4" show. An unknown or
    // empty name gives -1 rather than an error, and the search then leaves the preset criterion
    // code alone.
    const Case cases[] = {{"JPerm-CBIC", 0}, {"JBIC-CBIC", 2}, {"JBIC3-CBIC", 4}, {"jmbic-cbic", 1},
                          {"JMIC-CBIC", 3},  {"WBIC1", 6},     {"wbic4", 9},      {"jwbic-cbic", -1},
                          {"", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, MGC::criterionCode(c.name));
    }
}

TEST(MultipleGroupCluestering, TwoGroupsSharingATrendFormOneCluster)
{
    for (const char* order : {"ordered", "unordered"}) {
        SCOPED_TRACE(order);
        // A largest count of 3 equals the number of groups, so the search covers the range from
        // one common cluster to three single ones, and the minimum expected at 2 has a neighbour
        // on either side.
        const auto in = clusteringInput(sharedTrendCohort(), "JBIC-CBIC", order, 3);
        MultipleGroupCluestering_ModelOutput out;
        MGC search;
        RecordingTracker tracker(false);
        search.ChooseNumClustersByCriterion(out, in, &tracker);
        EXPECT_EQ(2, out.lNumClusters);
        EXPECT_FALSE(out.bExactFit);
        ASSERT_EQ(3, out.vPartitions.GetSize());
        EXPECT_EQ((std::vector<std::vector<int32_t>>{{1, 2}, {3}}), groupsOf(out.vPartitions[1]));
        ASSERT_EQ(3, out.cvClusterBIC.Nrows());
        EXPECT_LT(out.cvClusterBIC(2), out.cvClusterBIC(1));
        EXPECT_LT(out.cvClusterBIC(2), out.cvClusterBIC(3));
        // Fits: ordered [1,1] 1, [1,2] 2, [1,3] 2, [2,2] 0 (its fit came with [1,2]), [2,3] 1, [3,3] 0;
        // unordered one per candidate, each group's own fit found once.
        EXPECT_EQ(std::string(order) == "ordered" ? 6 : 7, search.lNumFits);
        // The table has one entry per candidate whether or not a fit had to be run for it: 3 * 4 /
        // 2 = 6 ranges, or 2^3 - 1 = 7 subsets.
        EXPECT_EQ(std::string(order) == "ordered" ? 6 : 7, out.vCandidateResults.GetSize());
        EXPECT_EQ(60, tracker.position);
        ASSERT_EQ(1, out.mdwdInfo.mMDWD3.Nrows());
        EXPECT_EQ(2.0, out.mdwdInfo.mMDWD3(1, 2));
        // The permutation results stay empty under this criterion, which chooses the number of
        // clusters from the cluster BIC.
        EXPECT_EQ(0, out.vPermResults.GetSize());
        // Each partition's total is the sum of its clusters' candidate errors.
        for (int32_t K = 1; K <= 3; ++K) {
            const PartitionInfo& p = out.vPartitions[K - 1];
            double sum = 0.0;
            for (int32_t c = 0; c < K; ++c) sum += MGC::candidateSSE(p.vClusterResults[c]);
            EXPECT_DOUBLE_EQ(p.dTotalSSE, sum);
        }
    }
}

TEST(MultipleGroupCluestering, SkippedAndFullComparabilityTestsGiveTheSameSearch)
{
    for (const char* order : {"ordered", "unordered"}) {
        SCOPED_TRACE(order);
        const auto in = clusteringInput(sharedTrendCohort(), "JBIC-CBIC", order, 3);
        MultipleGroupCluestering_ModelOutput skip, full;
        MGC fast, slow;
        // Only this flag differs between the two searches, so a difference in the results can come
        // only from leaving out the comparability re-fits.
        slow.bFullComparabilityTests = true;
        fast.ChooseNumClustersByCriterion(skip, in, nullptr);
        slow.ChooseNumClustersByCriterion(full, in, nullptr);
        EXPECT_EQ(full.lNumClusters, skip.lNumClusters);
        EXPECT_EQ(slow.lNumFits, fast.lNumFits);
        ASSERT_EQ(full.cvClusterBIC.Nrows(), skip.cvClusterBIC.Nrows());
        for (int32_t K = 1; K <= full.cvClusterBIC.Nrows(); ++K) {
            // The comparisons in this loop are exact, without a tolerance. Skipping work must not
            // change the fits at all, since a slightly different error could turn a tie and select
            // another partition.
            EXPECT_EQ(full.cvClusterBIC(K), skip.cvClusterBIC(K));
            EXPECT_EQ(full.vPartitions[K - 1].dTotalSSE, skip.vPartitions[K - 1].dTotalSSE);
            EXPECT_EQ(groupsOf(full.vPartitions[K - 1]), groupsOf(skip.vPartitions[K - 1]));
        }
        ASSERT_EQ(full.vCandidateResults.GetSize(), skip.vCandidateResults.GetSize());
        for (int32_t i = 0; i < full.vCandidateResults.GetSize(); ++i) {
            const MultipleGroupBMResults& a = full.vCandidateResults[i];
            const MultipleGroupBMResults& b = skip.vCandidateResults[i];
            EXPECT_EQ(a.lCommonK, b.lCommonK);
            ASSERT_EQ(a.cvSSE.Nrows(), b.cvSSE.Nrows());
            for (int32_t r = 1; r <= a.cvSSE.Nrows(); ++r) EXPECT_EQ(a.cvSSE(r), b.cvSSE(r));
            // The generator state is part of the result: a skipped test must leave it where the
            // full test would have, or draws made later would differ.
            expectSameState(a.oRandom, b.oRandom);
        }
        expectSameState(full.randomGen, skip.randomGen);
    }
}

TEST(MultipleGroupCluestering, DefaultCriterionKeepsThePresetCode)
{
    // "jwbic-cbic" is not in the name table: every fit keeps the code the caller preset (1, MBIC).
    const auto fallback = clusteringInput(sharedTrendCohort(), "jwbic-cbic", "ordered", 2);
    // "JMBIC-CBIC" maps to code 1, the same as the preset. If the unknown name changed the code on
    // its way to the fits, the number of bendmarks or the errors could differ from this search.
    const auto named = clusteringInput(sharedTrendCohort(), "JMBIC-CBIC", "ordered", 2);
    MultipleGroupCluestering_ModelOutput a, b;
    MGC sa, sb;
    sa.ChooseNumClustersByCriterion(a, fallback, nullptr);
    sb.ChooseNumClustersByCriterion(b, named, nullptr);
    EXPECT_EQ(b.lNumClusters, a.lNumClusters);
    for (int32_t i = 0; i < a.vCandidateResults.GetSize(); ++i) {
        EXPECT_EQ(b.vCandidateResults[i].lCommonK, a.vCandidateResults[i].lCommonK);
        EXPECT_EQ(b.vCandidateResults[i].cvSSE(1), a.vCandidateResults[i].cvSSE(1));
    }
}

TEST(MultipleGroupCluestering, KmaxIsLoweredToTheNumberOfGroups)
{
    // One group cannot form four clusters, so the limit drops to 1. What remains is a single
    // partition {1} with a single fit, and the choice is still a valid count.
    const auto in = clusteringInput(makeGroups({{1.0, 0.05, 0.02}}, 15), "JBIC-CBIC", "ordered", 4);
    MultipleGroupCluestering_ModelOutput out;
    MGC search;
    search.ChooseNumClustersByCriterion(out, in, nullptr);
    EXPECT_EQ(1, out.lNumClusters);
    ASSERT_EQ(1, out.vPartitions.GetSize());
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{1}}), groupsOf(out.vPartitions[0]));
    EXPECT_EQ(1, search.lNumFits);
    EXPECT_EQ(1, MGC::numClustersOrThrow(out));
}

TEST(MultipleGroupCluestering, CancelledBeforeTheSearchLeavesTheOutput)
{
    const auto in = clusteringInput(sharedTrendCohort(), "JBIC-CBIC", "ordered", 3);
    MultipleGroupCluestering_ModelOutput out;
    // The value 7 is a marker that no search over three groups could produce. Finding it unchanged
    // afterwards shows that a cancelled search did not write its choice.
    out.lNumClusters = 7;
    RecordingTracker tracker(true);
    MGC search;
    search.ChooseNumClustersByCriterion(out, in, &tracker);
    EXPECT_EQ(7, out.lNumClusters);
    EXPECT_EQ(0, out.vPartitions.GetSize());
    EXPECT_EQ(100, tracker.position);
    EXPECT_EQ("Canceling...", tracker.text);
    EXPECT_EQ(0, search.lNumFits);
}

TEST(MultipleGroupCluestering, SearchesThatCannotRunAreRefusedBeforeAnyFit)
{
    struct Case {
        int32_t groups;
        const char* order;
        int32_t P;
        const char* message;
    };
    const Case cases[] = {
        {3, "ordered", 1,
         "Number of permutations of the comparability test (value=1) is out of range, at least 2 (the observed data "
         "and one permuted data set)."},
        {11, "unordered", 10,
         "Number of groups (value=11) is too large for unordered clustering, at most 10: every one of the 2^11 - 1 "
         "possible clusters needs its own comparability test, which would not finish in reasonable time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The lines can all be equal, because the refusal depends on the number of groups and of
        // permutations, not on the data.
        std::vector<Line> lines(static_cast<size_t>(c.groups), Line{1.0, 0.05, 0.02});
        auto in = clusteringInput(makeGroups(lines, 6), "JBIC-CBIC", c.order, 2);
        // This replaces the ten permutations set by clusteringInput. The second case keeps 10, so
        // that the group count alone is the reason for its refusal.
        in.bestModelInfo.lNumPerm = c.P;
        MultipleGroupCluestering_ModelOutput out;
        MGC search;
        try {
            search.ChooseNumClustersByCriterion(out, in, nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const BmException& e) {
            EXPECT_STREQ(c.message, e.GetErrorMessage());
        }
        // No fit may have run, which shows that the checks come before the expensive part of the
        // search.
        EXPECT_EQ(0, search.lNumFits);
    }
}

TEST(MultipleGroupCluestering, SelectedGroupsKeepTheirRowsAndVariances)
{
    BendMkActionData d = makeGroups({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 3);
    // Numbering the diagonal 1 to 9 makes each variance name its own row, so a wrong row shows up
    // as a wrong value.
    for (int32_t i = 1; i <= 9; ++i) d.mV(i, i) = i;
    BendMkActionData out;
    MGC::PartitionList rows;
    MGC::GroupList chosen(2);
    chosen[0] = 1;
    chosen[1] = 3;
    MGC::selectGroupsData(out, rows, chosen, d);
    ASSERT_EQ(2, out.capcvX.GetSize());
    EXPECT_STREQ("G3", out.capstrGroupIDs[1].GetCString());
    ASSERT_EQ(2, rows.GetSize());
    // The row lists hold 1-based row numbers of the source data, although the lists themselves
    // count from 0. Group 3 owns rows 7 to 9.
    EXPECT_EQ(7, rows[1][0]);
    EXPECT_EQ(9, rows[1][2]);
    ASSERT_EQ(6, out.mV.Nrows());
    EXPECT_EQ(3.0, out.mV(3, 3));
    // The kept diagonal is 1, 2, 3, 7, 8, 9: the first row of group 3 moves up to position 4 and
    // takes its variance along.
    EXPECT_EQ(7.0, out.mV(4, 4));
}
