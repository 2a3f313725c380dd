// Group series of a clustering run, age-standardised merged series, cluster labels and the merge of clustered groups.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compare/ClusterAgeSeries.h"
#include "compare/ClusterGroupData.h"
#include "compare/ClusterLabels.h"
#include "compare/ClusterMerge.h"
#include "session/bmSession.h"

namespace {

GroupDataFromFile rowsOf(const std::vector<std::string>& ids, const std::vector<std::vector<double>>& rows)
{
    GroupDataFromFile d;
    d.setGroupIDs(ids);
    Matrix m(static_cast<int32_t>(rows.size()), 3);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int32_t c = 0; c < 3; ++c) m(static_cast<int32_t>(r + 1), c + 1) = rows[r][static_cast<size_t>(c)];
    d.setData(m);
    return d;
}

OneDimensionArray<int32_t> groupsOf(const std::vector<int32_t>& v)
{
    OneDimensionArray<int32_t> g;
    g.initialize(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) g[static_cast<int32_t>(i)] = v[i];
    return g;
}

ClusterAgeSeries::Partition partitionOf(const std::vector<std::vector<int32_t>>& clusters)
{
    ClusterAgeSeries::Partition p;
    p.initialize(static_cast<int32_t>(clusters.size()));
    for (size_t c = 0; c < clusters.size(); ++c) p[static_cast<int32_t>(c)] = groupsOf(clusters[c]);
    return p;
}

bmAdjustVarFormat format(const char* start, const char* end, const std::vector<int>& ages)
{
    bmAdjustVarFormat f;
    f.sStartLabel = start;
    f.sEndLabel = end;
    for (int a : ages) f.vGroupIndices.AddElement(a);
    return f;
}

std::string text(const BmString& s) { return s.GetCString(); }

// A clustering output whose best partition into K clusters (entry K - 1) is given.
MultipleGroupCluestering_ModelOutput outputWith(const std::vector<std::vector<std::vector<int32_t>>>& partitions)
{
    MultipleGroupCluestering_ModelOutput out;
    out.vPartitions.initialize(static_cast<int32_t>(partitions.size()));
    for (size_t p = 0; p < partitions.size(); ++p) out.vPartitions[static_cast<int32_t>(p)].vvlClusterGroups = partitionOf(partitions[p]);
    out.lNumClusters = static_cast<int32_t>(partitions.size());
    return out;
}

}  // namespace

TEST(ClusterGroupData, GroupsFollowFirstAppearanceWithTheirVariances)
{
    // B, A, B, A: two groups in the order B, A with rows (1, 3) and (2, 4).
    const GroupDataFromFile d = rowsOf({"B", "A", "B", "A"}, {{1, 10, 1}, {1, 20, 2}, {2, 11, 3}, {2, 21, 4}});
    const BendMkActionData g = ClusterGroupData::prepareClusterGroupData(d, 0, 2);
    ASSERT_EQ(g.capcvX.GetSize(), 2);
    EXPECT_EQ(text(g.capstrGroupIDs[0]), "B");
    EXPECT_EQ(text(g.capstrGroupIDs[1]), "A");
    EXPECT_EQ(g.capcvY[0](1), 10.0);
    EXPECT_EQ(g.capcvY[0](2), 11.0);
    EXPECT_EQ(g.capcvY[1](2), 21.0);
    const double v[] = {1.0, 9.0, 4.0, 16.0};  // numbered B's rows, then A's
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(g.mV(i, i), v[i - 1]);
    EXPECT_EQ(g.mV(1, 2), 0.0);

    // Identifiers are compared byte for byte.
    const BendMkActionData h =
        ClusterGroupData::prepareClusterGroupData(rowsOf({"01", "1", "a", "A"}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}), 0, 2);
    EXPECT_EQ(h.capcvX.GetSize(), 4);

    struct Case {
        int log;
        int err;
        double y;
        double variance;
    };
    // y = 2, se = 0.5 in every case.
    const Case cases[] = {{1, 2, std::log(2.0), 0.0625}, {1, 0, std::log(2.0), 1.0}, {0, 0, 2.0, 1.0}, {0, 2, 2.0, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log * 10 + c.err);
        const BendMkActionData k = ClusterGroupData::prepareClusterGroupData(rowsOf({"x"}, {{3, 2, 0.5}}), c.log, c.err);
        EXPECT_DOUBLE_EQ(k.capcvY[0](1), c.y);
        EXPECT_DOUBLE_EQ(k.mV(1, 1), c.variance);
        EXPECT_EQ(k.capcvX[0](1), 3.0);
    }
    // Fewer than 3 columns: the matrix layer's index error, as a BmException.
    GroupDataFromFile narrow;
    narrow.setGroupIDs({"x"});
    narrow.setData(Matrix(1, 2));
    EXPECT_THROW(ClusterGroupData::prepareClusterGroupData(narrow, 0, 2), BmException);
}

TEST(ClusterAgeSeries, StandardisedSeriesOfMergedClusters)
{
    const double N = 100000.0;
    // records[t][a] = (-1, count, pop, stdpop); three age groups, n = 3.
    bmRateTableList records = {
        {{-1, 10, 1000, 50}, {-1, 30, 3000, 50}, {-1, 4, 800, 100}},
        {{-1, 12, 1000, 50}, {-1, 33, 3000, 50}, {-1, 0, 0, 100}},
        {{-1, 14, 1000, 70}, {-1, 36, 3000, 30}, {-1, 6, 900, 100}},
    };
    const std::vector<bmAdjustVarFormat> formats = {format("0", "4", {0}), format("5", "9", {1}),
                                                    format("10", "14", {2})};
    Matrix D(6, 6);
    std::vector<BmString> ids;
    ClusterAgeSeries::MergeClusterAgeGroups(formats, N, 3, partitionOf({{1, 2}, {3}}), D, records, ids);

    // Rows: time indices 0, 1, 2, 0, 1, 2 and identifiers 0, 0, 0, 1, 1, 1.
    for (int32_t r = 1; r <= 6; ++r) {
        EXPECT_EQ(D(r, 1), (r - 1) % 3);
        EXPECT_EQ(text(ids[static_cast<size_t>(r - 1)]), r <= 3 ? "0" : "1");
    }
    // Counts 10 and 30 on 1000 and 3000 with equal standard populations: 0.5 x 1000 + 0.5 x 1000.
    EXPECT_DOUBLE_EQ(D(1, 2), 1000.0);
    EXPECT_DOUBLE_EQ(D(1, 3), N * std::sqrt(0.25 * 10 / 1e6 + 0.25 * 30 / 9e6));
    EXPECT_DOUBLE_EQ(D(1, 4), 40.0);
    EXPECT_DOUBLE_EQ(D(1, 5), 4000.0);
    EXPECT_DOUBLE_EQ(D(1, 6), 100.0);
    // The standard populations change at t = 2 (70, 30): the rate and its variance both keep the
    // first time point's weights 0.5 and 0.5, so the error belongs to the rate it is shown with.
    EXPECT_DOUBLE_EQ(D(3, 2), 0.5 * 14 / 1000 * N + 0.5 * 36 / 3000 * N);
    EXPECT_DOUBLE_EQ(D(3, 3), N * std::sqrt(0.25 * 14 / 1e6 + 0.25 * 36 / 9e6));
    EXPECT_DOUBLE_EQ(D(3, 6), 100.0);
    // A cluster of one group of one age group: weight 1, rate count / pop N, se sqrt(count) / pop N;
    // 0 and 0 where the population is 0.
    EXPECT_DOUBLE_EQ(D(4, 2), 4.0 / 800 * N);
    EXPECT_DOUBLE_EQ(D(4, 3), std::sqrt(4.0) / 800 * N);
    EXPECT_EQ(D(5, 2), 0.0);
    EXPECT_EQ(D(5, 3), 0.0);

    // Non-neighbouring members: only their own age groups, not the group between them.
    Matrix E(3, 6);
    ClusterAgeSeries::MergeClusterAgeGroups(formats, N, 3, partitionOf({{1, 3}}), E, records, ids);
    EXPECT_DOUBLE_EQ(E(1, 2), (50.0 / 150) * 10 / 1000 * N + (100.0 / 150) * 4 / 800 * N);
    EXPECT_DOUBLE_EQ(E(1, 4), 14.0);

    // Refusals with a message: a standard population that sums to 0, too few time points, a
    // group outside the formats, a matrix too small.
    bmRateTableList zero = records;
    zero[0][2][3] = 0.0;
    EXPECT_THROW(ClusterAgeSeries::MergeClusterAgeGroups(formats, N, 3, partitionOf({{3}}), E, zero, ids), BmException);
    EXPECT_THROW(ClusterAgeSeries::MergeClusterAgeGroups(formats, N, 4, partitionOf({{1}}), E, records, ids), BmException);
    EXPECT_THROW(ClusterAgeSeries::MergeClusterAgeGroups(formats, N, 3, partitionOf({{4}}), E, records, ids), BmException);
    EXPECT_THROW(ClusterAgeSeries::MergeClusterAgeGroups(formats, N, 3, partitionOf({{1}, {2}}), E, records, ids),
                 BmException);
}

TEST(ClusterLabels, RangesClusterLabelsAndComparisons)
{
    const std::vector<bmAdjustVarFormat> f = {format("0", "4", {0}), format("5", "9", {1}), format("10", "14", {2}),
                                              format("15", "19", {3}), format("20", "24", {4})};
    struct Case {
        std::vector<int32_t> groups;
        const char* range;
    };
    const Case cases[] = {
        {{2}, "5"},                 // one group: its start label alone
        {{3, 4, 5}, "10 to 24"},    // contiguous: first start to last end
        {{1, 3, 4}, "0, 10, 15"},   // not contiguous: the members' start labels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_EQ(text(ClusterLabels::rangeLabel(f, groupsOf(c.groups))), c.range);
    }
    EXPECT_EQ(text(ClusterLabels::clusterLabel(1, f, groupsOf({3, 4, 5}))), "Cluster 2 (10 to 24)");
    EXPECT_EQ(text(ClusterLabels::clusterLabel(0, f, groupsOf({2}))), "Cluster 1 (5)");

    const MultipleGroupCluestering_ModelOutput out = outputWith({{{1, 2, 3}}, {{1, 2}, {3}}, {{1, 2}, {3}, {4, 5}}});
    BmVector<BmString> labels;
    labels.AddElement(BmString("kept"));
    ClusterLabels::GetClusterRangeLabels(f, 3, out, labels);
    ASSERT_EQ(labels.GetNumElements(), 4u);
    EXPECT_EQ(text(labels.GetElement(0)), "kept");
    EXPECT_EQ(text(labels.GetElement(1)), "0 to 9");
    EXPECT_EQ(text(labels.GetElement(3)), "15 to 24");
    ClusterLabels::GetClusterRangeLabels(f, 0, out, labels);
    EXPECT_EQ(labels.GetNumElements(), 4u);
    EXPECT_THROW(ClusterLabels::GetClusterRangeLabels(f, 4, out, labels), BmException);

    bmClusterMADWD record;
    record.AddComparison(3, 0, 1, 2.5, true);
    record.AddComparison(3, 1, 2, 0.5, false);
    record.AddComparison(2, 0, 1, 4.0, true);
    ClusterLabels::LabelClusterComparisons(f, record, out);
    int K = 0;
    std::vector<bmClusterMADWDResult> r;
    record.GetClusterResults(0, K, r);
    EXPECT_EQ(text(r[0].GetLabel()), "(0 to 9) VS. (10)");
    EXPECT_EQ(text(r[1].GetLabel()), "(10) VS. (15 to 24)");
    record.GetClusterResults(1, K, r);
    EXPECT_EQ(text(r[0].GetLabel()), "(0 to 9) VS. (10)");
}

TEST(ClusterMerge, MergedSeriesOfClusteredGroups)
{
    bmSession session;
    session.SetInt(bmSession::RATES_PER_N, 1000);
    // records[t][g] = (-1, count, pop, stdpop); four groups, n = 2.
    const bmRateTableList records = {
        {{-1, 10, 100, 1}, {-1, 20, 400, 3}, {-1, 5, 50, 2}, {-1, 8, 0, 2}},
        {{-1, 12, 100, 1}, {-1, 22, 400, 3}, {-1, 6, 60, 2}, {-1, 9, 90, 2}},
    };
    const MultipleGroupCluestering_ModelOutput out = outputWith({{{1, 2, 3, 4}}, {{1, 3}, {2, 4}}});
    BendMkActionData merged;
    std::vector<std::vector<int32_t>> ranges;
    ClusterMerge::MergeClusteredData(records, 2, out, merged, &session, ranges);
    ASSERT_EQ(merged.capstrGroupIDs.GetSize(), 2);
    EXPECT_EQ(text(merged.capstrGroupIDs[0]), "01");
    EXPECT_EQ(text(merged.capstrGroupIDs[1]), "02");
    ASSERT_EQ(merged.mV.Nrows(), 4);
    // Cluster {1, 3}: weights 1/3 and 2/3 (their own standard populations only), per N 1000.
    EXPECT_EQ(merged.capcvX[0](1), 0.0);
    EXPECT_EQ(merged.capcvX[0](2), 1.0);
    EXPECT_DOUBLE_EQ(merged.capcvY[0](1), 1000.0 * (10.0 / 100 / 3 + 2.0 / 3 * 5 / 50));
    EXPECT_DOUBLE_EQ(merged.mV(1, 1), 1e6 * (10.0 / 1e4 / 9 + 4.0 / 9 * 5 / 2500));
    // Cluster {2, 4} at t = 0: group 4 has population 0 and adds nothing, but its standard
    // population still counts in the sum (weights 3/5 and 2/5).
    EXPECT_DOUBLE_EQ(merged.capcvY[1](1), 1000.0 * 0.6 * 20 / 400);
    EXPECT_DOUBLE_EQ(merged.mV(3, 3), 1e6 * 0.36 * 20 / 160000);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], std::vector<int32_t>({0, 2}));
    EXPECT_EQ(ranges[1], std::vector<int32_t>({1, 3}));

    // Ten clusters: the tenth identifier is "010".
    std::vector<std::vector<std::vector<int32_t>>> parts(10);
    for (int32_t g = 1; g <= 10; ++g) parts[9].push_back({g});
    bmRateTableList ten(1, bmRateTable(10, std::vector<double>{-1, 1, 10, 1}));
    ClusterMerge::MergeClusteredData(ten, 10, outputWith(parts), merged, &session, ranges);
    EXPECT_EQ(text(merged.capstrGroupIDs[9]), "010");
    EXPECT_DOUBLE_EQ(merged.capcvY[9](1), 100.0);  // N count / pop
    EXPECT_DOUBLE_EQ(merged.mV(10, 10), 1e6 * 1 / 100.0);

    int32_t lo = 0, hi = 0;
    ClusterMerge::getMinMaxGrpIds(groupsOf({2, 5, 3}), lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 4);
    EXPECT_THROW(ClusterMerge::getMinMaxGrpIds(groupsOf({}), lo, hi), BmException);
    EXPECT_THROW(ClusterMerge::getMinMaxGrpIds(groupsOf({0}), lo, hi), BmException);
    EXPECT_THROW(ClusterMerge::MergeClusteredData(records, 2, out, merged, nullptr, ranges), BmException);
    EXPECT_THROW(ClusterMerge::MergeClusteredData(records, 3, out, merged, &session, ranges), BmException);
}
