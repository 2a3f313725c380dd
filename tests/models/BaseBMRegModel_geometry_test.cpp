// Tests of segment geometry, the APC table, APC/AAPC by t or z and the AAPC table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "models/BaseBMRegModel.h"

namespace {

ColumnVector vec(std::initializer_list<double> values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double x : values) v(++i) = x;
    return v;
}

std::map<std::string, double> referenceScalars()
{
    // Keeps just the first number of every key, which is enough for the single values used here.
    // Keys with several numbers lose the rest.
    std::map<std::string, double> values;
    // If the file cannot be opened the map stays empty, and the at() calls in the tests then
    // throw.
    std::ifstream file(std::string(BM_TEST_DATA_DIR) + "/fit_reference.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key, cell;
        std::getline(in, key, '\t');
        if (std::getline(in, cell, '\t')) values[key] = std::stod(cell);
    }
    return values;
}

// Boundaries [0, 4, 10, 15]: two bendmarks at 4 and 10.
const ColumnVector kB = vec({0, 4, 10, 15});

TEST(Geometry, SegmentBoundariesUseTheExtremesOfX)
{
    // X is deliberately unsorted: the outer boundaries must be its smallest and largest value, 0
    // and 15, and not its first and last element.
    const ColumnVector B = BaseBMRegModel::segmentBoundaries(vec({5, 0, 15, 3}), vec({4, 10}));
    ASSERT_EQ(B.Nrows(), 4);
    EXPECT_EQ(B(1), 0.0);
    EXPECT_EQ(B(2), 4.0);
    EXPECT_EQ(B(3), 10.0);
    EXPECT_EQ(B(4), 15.0);
    // With an empty vector of bendmarks only the two outer boundaries remain, which describe a
    // single segment.
    const ColumnVector B0 = BaseBMRegModel::segmentBoundaries(vec({5, 0, 15, 3}), ColumnVector());
    ASSERT_EQ(B0.Nrows(), 2);
    EXPECT_EQ(B0(1), 0.0);
    EXPECT_EQ(B0(2), 15.0);
}

TEST(Geometry, LocateInterval)
{
    struct Case {
        const char* name;
        ColumnVector B;
        int32_t k;
        double r1, r2;
        // In these rows, position 1 counts the segments the range touches, 2 and 3 those before
        // and after it, and 4 and 5 give the first and last one touched. Positions 8 and 9 flag a
        // start or end lying on a bendmark. The range 1 to 4 touches one segment, has none before
        // and two after, and ends on a bendmark.
        double expected[9];
    };
    const Case cases[] = {
        {"k 0, range inside", vec({0, 15}), 0, 2, 9, {1, 0, 0, 1, 1, 1, 0, 0, 0}},
        {"between the two bendmarks", kB, 2, 4, 10, {1, 1, 1, 2, 2, 1, 2, 1, 1}},
        {"starts before x_min", kB, 2, -3, 6, {2, 0, 1, 1, 2, 1, 1, 0, 0}},
        {"all segments", kB, 2, 0, 15, {3, 0, 0, 1, 3, 1, 2, 0, 0}},
        {"ends on the first bendmark", kB, 2, 1, 4, {1, 0, 2, 1, 1, 1, 1, 0, 1}},
        {"inside the last segment", kB, 2, 11, 14, {1, 2, 0, 3, 3, 3, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnVector loc = BaseBMRegModel::locateInterval(vec({c.r1, c.r2}), c.k, c.B);
        ASSERT_EQ(loc.Nrows(), 9);
        for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(loc(i), c.expected[i - 1]) << "position " << i;
    }
}

TEST(Geometry, RangeWeights)
{
    struct Case {
        const char* name;
        double r1, r2;
        // The share of the range that falls in each segment. The range 2 to 6 has two units on
        // each side of the bendmark at 4, so both shares are 0.5.
        double weights[3];
        bool oneSegment;
    };
    const Case cases[] = {
        {"inside one segment", 5, 9, {0, 1, 0}, true},
        {"ends exactly on a bendmark", 1, 4, {1, 0, 0}, true},
        {"across a bendmark", 2, 6, {0.5, 0.5, 0}, false},
        {"starts before x_min: the first segment takes the outside part", -4, 4, {1, 0, 0}, false},
        {"whole range", 0, 15, {4.0 / 15.0, 6.0 / 15.0, 5.0 / 15.0}, false},
        {"beyond x_max", 12, 20, {0, 0, 1}, false},
        {"zero length", 7, 7, {0, 0, 0}, true},
        {"end before start", 9, 3, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnVector w = BaseBMRegModel::calcAAPCWeights(kB, c.r1, c.r2);
        ASSERT_EQ(w.Nrows(), 3);
        for (int32_t j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(w(j), c.weights[j - 1]) << "segment " << j;
        // Not the same question as whether one weight is 1: the range -4 to 4 puts its full weight
        // on segment 1 but reaches outside the data, so the answer is false.
        EXPECT_EQ(BaseBMRegModel::isRangeInOneSegment(kB, c.r1, c.r2), c.oneSegment);
        // Takes X and the bendmarks instead of ready boundaries and must arrive at the same
        // weights. For 2 to 6 the slope is 0.5 * 0.3 - 0.5 * 0.2 = 0.05.
        const double slope = BaseBMRegModel::calcWeightedSlope(vec({c.r1, c.r2}), vec({0, 15}), vec({4, 10}),
                                                               vec({0.3, -0.2, 0.1}));
        EXPECT_NEAR(slope, 0.3 * c.weights[0] - 0.2 * c.weights[1] + 0.1 * c.weights[2], 1e-15);
    }
    // Starts at a value no length can have, so the check below would notice if the output were not
    // set.
    double total = -1.0;
    const ColumnVector overlaps = BaseBMRegModel::calcSegmentOverlaps(kB, -4, 4, total);
    // The part before x_min counts for segment 1: 4 units outside and 4 inside make 8, and the
    // total has the same length.
    EXPECT_EQ(overlaps(1), 8.0);
    EXPECT_EQ(total, 8.0);
}

TEST(Geometry, UncorrelatedAAPCAndSlopes)
{
    double sum = -1, variance = -1;
    // A total length of 0 must give 0 for both outputs and not a division by zero.
    BaseBMRegModel::calcUncorrelatedAAPC(vec({0.1, 0.2}), vec({0.01, 0.02}), vec({1, 3}), 0.0, 2, sum, variance);
    EXPECT_EQ(sum, 0.0);
    EXPECT_EQ(variance, 0.0);
    // The lengths 1 and 3 out of 4 give weights 0.25 and 0.75, so the mean slope is 0.025 + 0.15 =
    // 0.175. The variances add up with squared weights because the slopes count as independent.
    BaseBMRegModel::calcUncorrelatedAAPC(vec({0.1, 0.2}), vec({0.01, 0.02}), vec({1, 3}), 4.0, 2, sum, variance);
    EXPECT_NEAR(sum, 0.25 * 0.1 + 0.75 * 0.2, 1e-16);
    EXPECT_NEAR(variance, std::pow(0.25 * 0.01, 2) + std::pow(0.75 * 0.02, 2), 1e-18);

    // Interleaved intercept/slope block behind one intercept difference (p = 2).
    const ColumnVector theta = vec({9, 1, 0.1, 2, 0.2, 3, 0.3});
    // Skips the leading 9 and then takes the second number of each pair, at positions 3, 5 and 7.
    const ColumnVector s = BaseBMRegModel::extractSlopes(theta, 2, 2);
    ASSERT_EQ(s.Nrows(), 3);
    EXPECT_EQ(s(1), 0.1);
    EXPECT_EQ(s(3), 0.3);

    // The start is the first element and the end is the largest one. For (3, 1, 2) both are
    // therefore 3, although the smallest value is 1.
    const Matrix range = BaseBMRegModel::fullRangeAAPCInterval(vec({3, 1, 2}));
    EXPECT_EQ(range(1, 1), 3.0);
    EXPECT_EQ(range(1, 2), 3.0);
    const Matrix range2 = BaseBMRegModel::fullRangeAAPCInterval(vec({1, 5, 2}));
    EXPECT_EQ(range2(1, 1), 1.0);
    EXPECT_EQ(range2(1, 2), 5.0);
}

TEST(APCTable, EdgeValues)
{
    const auto ref = referenceScalars();
    const double tq = ref.at("tz.t_quantile_10");
    // Segment 1: slope 0.02, SE 0.01; segment 2: SE 0; segment 3: slope 0.
    const Matrix t = BaseBMRegModel::calcAPCTable(2, kB, vec({0.02, -0.05, 0.0}), vec({0.01, 0.0, 0.03}), 0.05, 10);
    ASSERT_EQ(t.Nrows(), 3);
    ASSERT_EQ(t.Ncols(), 10);
    EXPECT_EQ(t(1, 1), 0.0);
    EXPECT_EQ(t(1, 2), 4.0);
    // A slope on the log scale becomes a percent change: 0.02 gives 100 * (exp(0.02) - 1), about
    // 2.02. The limits are formed on the slope first and transformed afterwards.
    EXPECT_NEAR(t(1, 5), 100.0 * (std::exp(0.02) - 1.0), 1e-13);
    EXPECT_NEAR(t(1, 6), 100.0 * (std::exp(0.02 - tq * 0.01) - 1.0), 1e-10);
    EXPECT_NEAR(t(1, 7), 100.0 * (std::exp(0.02 + tq * 0.01) - 1.0), 1e-10);
    // With 10 degrees of freedom the quantile is about 2.228, so the slope limits are about -0.002
    // and 0.042. They enclose 0, and the flag is 0.
    EXPECT_EQ(t(1, 8), 0.0);
    EXPECT_NEAR(t(1, 9), 2.0, 1e-14);
    EXPECT_NEAR(t(1, 10), ref.at("tz.t_p_stat2_10"), 1e-10);
    // SE 0: the limits are the APC, the statistic infinite, p 0, flag 1.
    EXPECT_EQ(t(2, 6), t(2, 5));
    EXPECT_EQ(t(2, 7), t(2, 5));
    // The infinite statistic keeps the sign of the slope, which is -0.05 here.
    EXPECT_EQ(t(2, 9), -INFINITY);
    EXPECT_EQ(t(2, 10), 0.0);
    EXPECT_EQ(t(2, 8), 1.0);
    // Slope 0 with a positive SE: statistic 0, p 1.
    EXPECT_EQ(t(3, 9), 0.0);
    EXPECT_NEAR(t(3, 10), 1.0, 1e-15);

    // Builds a single row from one slope. With the same slope, standard error and degrees of
    // freedom as segment 1 it must repeat that row exactly, apart from the range in elements 1 and
    // 2.
    const ColumnVector row = BaseBMRegModel::getAPCs(0.02, 0.01, vec({1990, 2000}), 10, 0.05);
    ASSERT_EQ(row.Nrows(), 10);
    EXPECT_EQ(row(1), 1990.0);
    EXPECT_EQ(row(2), 2000.0);
    EXPECT_EQ(row(6), t(1, 6));
    EXPECT_EQ(row(10), t(1, 10));
}

TEST(APCByTOrZ, MethodAndOptionWords)
{
    const auto ref = referenceScalars();
    const double tq = ref.at("tz.t_quantile_10");
    const double zq = ref.at("tz.z_quantile");
    const double tp = ref.at("tz.t_p_stat2_10");
    const double zp = ref.at("tz.z_p_stat2");
    struct Case {
        const char* method;
        const char* option;
        // The quantile and p-value expected for the pair of words. Any method word here other than
        // the exact "TValue" uses the normal distribution, and the option then replaces t by z for
        // just the limits or just the p-value.
        double q;
        double p;
    };
    const Case cases[] = {
        {"TValue", "UseZForCI", zq, zp},
        {"TValue", "UseZForPValue", tq, zp},
        {"TValue", "", tq, tp},
        {"TValue", "usezforci", tq, tp},  // words compare exactly
        {"ZValue", "", zq, zp},
        {"tvalue", "", zq, zp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " / " << c.option);
        const ColumnVector apc = BaseBMRegModel::calc_APCInfo_generic(0.02, 0.01, 10, 0.05, c.method, c.option);
        const ColumnVector aapc = BaseBMRegModel::calcAAPC_TZ(0.02, 0.01, 10, 0.05, c.method, c.option);
        ASSERT_EQ(apc.Nrows(), 9);
        // The APC and AAPC versions must return identical numbers for the same input, so the
        // checks on apc below hold for both.
        for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(apc(i), aapc(i));
        EXPECT_EQ(apc(1), 0.02);
        EXPECT_EQ(apc(2), 0.01);
        EXPECT_EQ(apc(3), 10.0);
        EXPECT_NEAR(apc(4), 100.0 * (std::exp(0.02) - 1.0), 1e-13);
        EXPECT_NEAR(apc(5), 100.0 * (std::exp(0.02 - c.q * 0.01) - 1.0), 1e-9);
        EXPECT_NEAR(apc(6), 100.0 * (std::exp(0.02 + c.q * 0.01) - 1.0), 1e-9);
        // The flag depends on the quantile: 0.02 - 1.96 * 0.01 is just above 0 and gives 1, while
        // 0.02 - 2.228 * 0.01 is below 0 and gives 0.
        EXPECT_EQ(apc(7), apc(5) > 0.0 ? 1.0 : 0.0);
        EXPECT_NEAR(apc(8), 2.0, 1e-14);
        EXPECT_NEAR(apc(9), c.p, 1e-10);
    }
    // The model-scale upper limit is capped above 80.
    const ColumnVector capped = BaseBMRegModel::calcAAPC_TZ(80.5, 0.1, 10, 0.05, "ZValue", "");
    EXPECT_EQ(capped(6), 1e50);
    EXPECT_EQ(capped(7), 1.0);
    const ColumnVector zeroSE = BaseBMRegModel::calcAAPC_TZ(0.01, 0.0, 10, 0.05, "ZValue", "");
    // Without a standard error both limits fall on the estimate. As it is positive, the flag is 1
    // and the p-value 0.
    EXPECT_EQ(zeroSE(5), zeroSE(4));
    EXPECT_EQ(zeroSE(6), zeroSE(4));
    EXPECT_EQ(zeroSE(7), 1.0);
    EXPECT_EQ(zeroSE(9), 0.0);
}

TEST(AAPCTable, TInOneSegmentNormalAcross)
{
    const auto ref = referenceScalars();
    const double tq = ref.at("tz.t_quantile_10");
    const double zq = ref.at("tz.z_quantile");
    Matrix ranges(3, 2);
    ranges(1, 1) = 5;  // inside segment 2
    ranges(1, 2) = 9;
    ranges(2, 1) = 2;  // across the bendmark at 4
    ranges(2, 2) = 6;
    ranges(3, 1) = 7;  // zero length
    ranges(3, 2) = 7;
    // The third slope is far too large for real data and is there for the check of large upper
    // limits at the end.
    const ColumnVector slopes = vec({0.02, 0.04, 500.0});
    const ColumnVector se = vec({0.01, 0.02, 0.1});
    Matrix table;
    BaseBMRegModel::calcAAPCTable(table, ranges, 2, 10, kB, slopes, se, 0.05);
    ASSERT_EQ(table.Nrows(), 3);
    ASSERT_EQ(table.Ncols(), 10);
    // Inside one segment: that segment's slope with Student's t.
    EXPECT_EQ(table(1, 3), 0.04);
    EXPECT_EQ(table(1, 4), 0.02);
    EXPECT_NEAR(table(1, 6), 100.0 * (std::exp(0.04 - tq * 0.02) - 1.0), 1e-9);
    EXPECT_NEAR(table(1, 9), 2.0, 1e-14);
    // The statistic is 0.04 / 0.02 = 2, so the reference p-value of a normal statistic of 2
    // applies, even though the limits in this row use t.
    EXPECT_NEAR(table(1, 10), ref.at("tz.z_p_stat2"), 1e-10);  // the p-value is always normal
    // Across: weights 1/2, 1/2, independent slopes, normal quantile.
    const double s = 0.5 * 0.02 + 0.5 * 0.04;
    // Here s is 0.03 and sd is the root of 0.005 squared plus 0.01 squared, about 0.0112. No
    // covariance between the slopes enters.
    const double sd = std::sqrt(std::pow(0.5 * 0.01, 2) + std::pow(0.5 * 0.02, 2));
    EXPECT_NEAR(table(2, 3), s, 1e-16);
    EXPECT_NEAR(table(2, 4), sd, 1e-16);
    EXPECT_NEAR(table(2, 7), 100.0 * (std::exp(s + zq * sd) - 1.0), 1e-9);
    // Zero length: everything 0, flag 0.
    for (int32_t c = 3; c <= 8; ++c) EXPECT_EQ(table(3, c), 0.0) << c;

    // No cap on the upper limit here.
    Matrix big(1, 2);
    // The range 11 to 14 lies in segment 3 with slope 500. The upper limit is of the order of
    // 1e219, far above 1e50 yet still within the range of a double.
    big(1, 1) = 11;
    big(1, 2) = 14;
    BaseBMRegModel::calcAAPCTable(table, big, 2, 10, kB, slopes, se, 0.05);
    EXPECT_GT(table(1, 7), 1e200);
    EXPECT_LT(table(1, 7), 1e50 * 1e200);
}

TEST(Covariance, SlopeAndSegmentCovariances)
{
    // theta = (intercept, slope, delta1) with p = 1 and one bendmark at 5.
    Matrix C(3, 3);
    const double c[3][3] = {{4, 1, 0.5}, {1, 2, -0.3}, {0.5, -0.3, 1}};
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j) C(i, j) = c[i - 1][j - 1];
    // The slope of the second segment is the slope plus delta1. Its variance is 2 + 2 * (-0.3) + 1
    // = 2.4, and its covariance with the first slope is 2 - 0.3 = 1.7.
    const Matrix S = BaseBMRegModel::calcSlopeCovariance(1, 1, C);
    ASSERT_EQ(S.Nrows(), 2);
    EXPECT_DOUBLE_EQ(S(1, 1), 2.0);
    EXPECT_DOUBLE_EQ(S(1, 2), 2.0 - 0.3);
    EXPECT_DOUBLE_EQ(S(2, 2), 2.0 - 0.3 - 0.3 + 1.0);
    // A = C^-1 scaled so that G * SSE / DF = C: SSE 3, DF 3.
    const Matrix A = C.i();
    // SSE and DF are both 3, so the scale factor is 1 and inverting A must give C back.
    const Matrix V = BaseBMRegModel::calcEstimateCovariance(A, 3.0, 3.0);
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(V(i, j), C(i, j), 1e-12);
    // The result has an intercept and a slope for each segment, hence 4 rows for two segments. Row
    // 3 is the intercept and row 4 the slope of the second segment.
    const Matrix J = BaseBMRegModel::calcSelectedCovariance(1, 1, A, 3.0, 3.0, vec({5}), false);
    ASSERT_EQ(J.Nrows(), 4);
    // c2 = theta1 - 5 delta: Var = 4 - 2*5*0.5 + 25*1 = 24.
    EXPECT_NEAR(J(3, 3), 24.0, 1e-11);
    EXPECT_NEAR(J(1, 1), 4.0, 1e-12);
    EXPECT_NEAR(J(4, 4), 2.0 - 0.6 + 1.0, 1e-12);
}

TEST(DeltaStar, WindowsAndGuards)
{
    OneDimensionArray<ColumnVector> X, Y;
    X.initialize(1);
    Y.initialize(1);
    X[0] = vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Rises by 1 per step to x = 4 and is flat afterwards, so it is a straight line plus a hinge
    // of size -1 at 4.
    Y[0] = vec({0, 1, 2, 3, 4, 4, 4, 4, 4, 4});
    Matrix I(10, 10);
    for (int32_t i = 1; i <= 10; ++i) I(i, i) = 1.0;
    // Without bendmarks there is no slope change to measure, and the result is 0.
    EXPECT_EQ(BaseBMRegModel::calcBendmarkDelta(X, I, vec({1, 1}), ColumnVector(), 1.0), 0.0);

    // k = 1: the window holds every observation (lower end one below x_min).
    Matrix barX;
    ColumnVector z;
    BaseBMRegModel::define_BarXi(barX, z, X, I, 4.0, -1.0, 9.0);
    EXPECT_EQ(barX.Nrows(), 10);
    EXPECT_EQ(z(5), 0.0);  // at the bendmark itself
    // The hinge variable is 0 up to the bendmark and x - 4 beyond it, so the last observation at x
    // = 9 gets 5.
    EXPECT_EQ(z(10), 5.0);
    // The window excludes its lower end and includes its upper one. Starting at 0 drops the
    // observation at x = 0, which is why -1 is used above to keep all ten.
    BaseBMRegModel::define_BarXi(barX, z, X, I, 4.0, 0.0, 9.0);
    EXPECT_EQ(barX.Nrows(), 9);  // the lower end is left out

    // A pure hinge response is explained entirely by the hinge: R squared 1.
    ColumnVector r2(1);
    BaseBMRegModel::calcBendmarkWeights(r2, X, Y, I, vec({4}));
    EXPECT_NEAR(r2(1), 1.0, 1e-12);
    // A bendmark at the largest X has a hinge of zeros: the guard gives 0.
    BaseBMRegModel::calcBendmarkWeights(r2, X, Y, I, vec({9}));
    EXPECT_EQ(r2(1), 0.0);
    // delta^2 z'Mz / MSE with the slope change -1 at 4.
    const double v = BaseBMRegModel::calcBendmarkDelta(X, I, vec({0, 1, -1}), vec({4}), 2.0);
    // Only the sign is checked. The squared slope change is 1 and the divisor 2 is positive, so a
    // hinge with real variation must give a value above 0.
    EXPECT_GT(v, 0.0);
}

}  // namespace
