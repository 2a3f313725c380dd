// MADWD rule for clusters: APCs by segment, flags at bendmarks, both distances, the lowering of K and its record.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "compare/MultipleGroupCluestering.h"

using MGC = MultipleGroupCluestering;

namespace {

double apc(double s) { return 100.0 * (std::exp(s) - 1.0); }

ColumnVector vec(const std::vector<double>& v)
{
    ColumnVector c(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i + 1)) = v[i];
    return c;
}

// A cluster fit whose model (fit 0, lCommonK bendmarks) has the given bendmarks and
// coefficients (two base coefficients: intercept, first slope, then slope changes).
MultipleGroupBMResults clusterFit(const std::vector<double>& tau, const std::vector<double>& beta)
{
    MultipleGroupBMResults r;
    const int32_t k = static_cast<int32_t>(tau.size());
    r.lMinK = 0;
    r.lMaxK = k;
    r.lCommonK = k;
    r.arrBestModelOutput.initialize(1);
    r.arrBestModelOutput[0].capcModelOutput.initialize(k + 1);
    BaseBMRegModel_ModelOutput& m = r.arrBestModelOutput[0].capcModelOutput[k];
    m.cvTau = vec(tau);
    m.cvBetaDelta = vec(beta);
    m.lMBETA = 2;
    m.lBMNum = k;
    return r;
}

using Fit = std::pair<std::vector<double>, std::vector<double>>;

// Partition K (entry K - 1) holds the fits listed for it.
MultipleGroupCluestering_ModelOutput outputWith(const std::vector<std::vector<Fit>>& partitions, int32_t K)
{
    MultipleGroupCluestering_ModelOutput out;
    out.vPartitions.initialize(static_cast<int32_t>(partitions.size()));
    for (size_t p = 0; p < partitions.size(); ++p) {
        PartitionInfo& P = out.vPartitions[static_cast<int32_t>(p)];
        P.vClusterResults.initialize(static_cast<int32_t>(partitions[p].size()));
        P.vvlClusterGroups.initialize(static_cast<int32_t>(partitions[p].size()));
        for (size_t c = 0; c < partitions[p].size(); ++c)
            P.vClusterResults[static_cast<int32_t>(c)] = clusterFit(partitions[p][c].first, partitions[p][c].second);
    }
    out.lNumClusters = K;
    return out;
}

// One group whose X values are the time indices 1..n; the design's column 2 holds 2000 + t.
MultipleGroupCluestering_ModelInfo inputWith(int32_t n)
{
    MultipleGroupCluestering_ModelInfo in;
    in.groupData.capcvX.initialize(1);
    ColumnVector x(n);
    for (int32_t t = 1; t <= n; ++t) x(t) = t;
    in.groupData.capcvX[0] = x;
    return in;
}

Matrix designFor(int32_t n)
{
    Matrix X(n, 2);
    for (int32_t t = 1; t <= n; ++t) {
        X(t, 1) = 1.0;
        X(t, 2) = 2000.0 + t;
    }
    return X;
}

const Fit kFlat{{}, {1.0, 0.0}};
const Fit kRise{{}, {1.0, 0.1}};

}  // namespace

TEST(ClusterMADWD, SmallestGapAndDistinctValues)
{
    OneDimensionArray<ColumnVector> xs;
    xs.initialize(3);
    xs[0] = vec({1.0, 3.0, 4.5});
    xs[1] = vec({2.0});
    xs[2] = vec({4.5, 5.0, 5.2});
    EXPECT_NEAR(MGC::minDistBetweenPoints(xs), 0.2, 1e-12);
    OneDimensionArray<ColumnVector> single;
    single.initialize(1);
    single[0] = vec({7.0});
    EXPECT_EQ(MGC::minDistBetweenPoints(single), std::numeric_limits<double>::infinity());

    // Tolerance 0.3: the repeated 4.5 goes, 5.0 stays (above 4.5 + 0.3), 5.2 goes (within 0.3
    // of its sorted predecessor 5.0).
    ColumnVector d;
    MGC::getDistinctX(d, xs, 0.3);
    const std::vector<double> expected = {1.0, 2.0, 3.0, 4.5, 5.0};
    ASSERT_EQ(d.Nrows(), 5);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(d(i), expected[static_cast<size_t>(i - 1)]);
}

TEST(ClusterMADWD, APCBySegmentAndFlagsAtBendmarks)
{
    // Tolerance 0.5 and a bendmark at 2.5: X = 2 and 3 keep their flags (each exactly one
    // tolerance away), and X = 2 already takes the APC of the segment after the bendmark.
    const ColumnVector X = vec({1, 2, 3, 4});
    const ColumnVector tau = vec({2.5});
    const ColumnVector beta = vec({0.0, 0.1, -0.3});
    ColumnVector a(4);
    MGC::computeAPC_cvBetaDelta(X, tau, beta, 2, 0.5, a);
    const double before = apc(0.1), after = apc(-0.2);
    EXPECT_DOUBLE_EQ(a(1), before);
    EXPECT_DOUBLE_EQ(a(2), after);
    EXPECT_DOUBLE_EQ(a(3), after);
    EXPECT_DOUBLE_EQ(a(4), after);

    std::vector<bool> flags;
    MGC::getX_notInTau(X, tau, flags, 0.5);
    EXPECT_EQ(flags, std::vector<bool>({true, true, true, true}));
    MGC::getX_notInTau(X, vec({2.0, 4.0}), flags, 0.25);
    EXPECT_EQ(flags, std::vector<bool>({true, false, true, false}));
    // A bendmark listed twice (present in both clusters) flags its X once.
    MGC::getX_notInTau(X, vec({3.0, 3.0}), flags, 0.25);
    EXPECT_EQ(flags, std::vector<bool>({true, true, false, true}));
    EXPECT_THROW(MGC::getX_notInTau(vec({2, 1}), tau, flags, 0.5), BmException);
}

TEST(ClusterMADWD, DistancesByHand)
{
    // a: one segment, slope 0.1. b: slope 0, then +0.2 from the bendmark at X = 3.
    // X = 1..6 on the real axis 2001..2006 (R = 5): pieces [2001, 2003) valued at X = 1 and
    // [2003, 2006] valued at X = 3.
    const ColumnVector X = vec({1, 2, 3, 4, 5, 6});
    ColumnVector a(6), b(6), realX(6);
    MGC::computeAPC_cvBetaDelta(X, vec({}), vec({0.0, 0.1}), 2, 0.25, a);
    MGC::computeAPC_cvBetaDelta(X, vec({3.0}), vec({0.0, 0.0, 0.2}), 2, 0.25, b);
    std::vector<bool> flags;
    MGC::getX_notInTau(X, vec({3.0}), flags, 0.25);
    MGC::GetRealXValues(X, designFor(6), realX);
    const double d1 = apc(0.1), d2 = std::fabs(apc(0.1) - apc(0.2));
    EXPECT_NEAR(MGC::computeClusterDistQuarlo(a, b, flags, realX), 2.0 / 5.0 * d1 + 3.0 / 5.0 * d2, 1e-12);
    EXPECT_NEAR(MGC::computeClusterDist(a, b, flags), (2.0 * d1 + 3.0 * d2) / 5.0, 1e-12);
    EXPECT_NEAR(MGC::computeClusterDist(a, b, {}), (2.0 * d1 + 4.0 * d2) / 6.0, 1e-12);
    // One time point only (R = 0): distance 0.
    EXPECT_EQ(MGC::computeClusterDistQuarlo(vec({1.0}), vec({9.0}), {true}, vec({2001.0})), 0.0);
    EXPECT_EQ(MGC::computeClusterDist(vec({}), vec({}), {}), -1.0);
}

TEST(ClusterMADWD, NumberOfClustersEdgeCases)
{
    const MultipleGroupCluestering_ModelInfo in = inputWith(5);
    const Matrix X = designFor(5);
    struct Case {
        const char* name;
        int32_t K;
        double eta;
        int32_t expected;
        int32_t recorded;
    };
    const double gap = apc(0.1) - apc(0.0);  // distance of a flat and a rising cluster
    const Case cases[] = {
        {"K = -1 (exact fit)", -1, 5.0, 1, 0},
        {"K = 0", 0, 5.0, 1, 0},
        {"K = 1", 1, 5.0, 1, 0},
        {"eta 0 keeps K", 2, 0.0, 2, 0},
        {"distance equal to eta passes", 2, gap, 2, 1},
        {"distance below eta merges", 2, gap + 1e-9, 1, 1},
    };
    const MultipleGroupCluestering_ModelOutput out = outputWith({{kFlat}, {kFlat, kRise}}, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultipleGroupCluestering_ModelOutput o = out;
        o.lNumClusters = c.K;
        bmClusterMADWD record;
        EXPECT_EQ(MGC::getNclustersbyMDWD(o, in, 0.5, &record, X, c.eta), c.expected);
        EXPECT_EQ(MGC::getNclustersbyMDWD(o, in, 0.5, nullptr, X, c.eta), c.expected);
        EXPECT_EQ(record.GetNumberClusterComparisons(), c.recorded);
    }
    // Identical cluster models: distance 0, merged for any eta above 0.
    const MultipleGroupCluestering_ModelOutput same = outputWith({{kFlat}, {kRise, kRise}}, 2);
    EXPECT_EQ(MGC::getNclustersbyMDWD(same, in, 0.5, nullptr, X, 1e-6), 1);
    // All X at one time point (R = 0): distance 0, any positive eta merges down to one.
    MultipleGroupCluestering_ModelInfo one = inputWith(1);
    EXPECT_EQ(MGC::getNclustersbyMDWD(out, one, 0.5, nullptr, designFor(1), 1e-6), 1);
}

TEST(ClusterMADWD, LargeEtaLowersKPassByPassAndRecordsEveryComparison)
{
    // Three clusters: flat, slope 0.06, slope 0.1. The pair (0, 1) differs by about 6.2, the
    // pair (1, 2) by about 4.3. With eta 5 the partition into 3 fails at (1, 2); the partition
    // into 2 (flat, rising) differs by 10.5 and passes.
    const Fit kMid{{}, {1.0, 0.06}};
    const MultipleGroupCluestering_ModelOutput out =
        outputWith({{kFlat}, {kFlat, kRise}, {kFlat, kMid, kRise}}, 3);
    const MultipleGroupCluestering_ModelInfo in = inputWith(5);
    bmClusterMADWD record;
    EXPECT_EQ(MGC::getNclustersbyMDWD(out, in, 0.5, &record, designFor(5), 5.0), 2);
    ASSERT_EQ(record.GetNumberClusterComparisons(), 2);
    int K = 0;
    std::vector<bmClusterMADWDResult> r;
    record.GetClusterResults(0, K, r);
    EXPECT_EQ(K, 3);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0].GetValue(), apc(0.06), 1e-12);
    EXPECT_TRUE(r[0].GetFlag());
    EXPECT_NEAR(r[1].GetValue(), apc(0.1) - apc(0.06), 1e-12);
    EXPECT_FALSE(r[1].GetFlag());
    EXPECT_EQ(r[1].GetFirstAgeGroup(), 1);
    EXPECT_EQ(r[1].GetSecondAgeGroup(), 2);
    record.GetClusterResults(1, K, r);
    EXPECT_EQ(K, 2);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].GetFlag());
    // A larger eta goes on down to one cluster; the second form agrees here.
    EXPECT_EQ(MGC::getNclustersbyMDWD(out, in, 0.5, nullptr, designFor(5), 11.0), 1);
    EXPECT_EQ(MGC::getNclustersbyMDWD(out, in, 0.5, static_cast<const void*>(nullptr), 5.0), 2);
    EXPECT_EQ(MGC::getNclustersbyMDWD(out, in, 0.5, static_cast<const void*>(nullptr), 11.0), 1);
}
