// Range AAPC summaries, the delta-method modes, the twelve fixed ranges by method and the segment difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "foundation/BmException.h"
#include "harness/HarnessAction.h"
#include "harness/ModelEvaluation.h"
#include "HarnessTestSupport.h"

using harness_test::expectNear;
using harness_test::vec;

namespace {

// A fitted one-bendmark model of n annual values from firstYear: a rise, then
// a fall after the middle, with a small wiggle.
BasicBendMkResults fittedSeries(int32_t n, double firstYear)
{
    HarnessAction a;
    BendMkActionData& d = a.actionData;
    d.capstrGroupIDs.initialize(1);
    d.capcvX.initialize(1);
    d.capcvY.initialize(1);
    d.capcvX[0].ReSize(n);
    d.capcvY[0].ReSize(n);
    d.mV.ReSize(n);
    d.mV = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const double t = i - 1;
        d.capcvX[0](i) = firstYear + t;
        d.capcvY[0](i) = 1.0 + 0.03 * t - 0.05 * std::max(0.0, t - n / 2.0) + 0.01 * std::sin(2.0 * t);
        d.mV(i, i) = 0.0004;
    }
    BendMkActionOptions& o = a.actionOptions;
    o.lMinBMNum = 1;
    o.lMaxBMNum = 1;
    o.lIndicatorModelType = 1;
    o.lNEnd = 2;
    o.lNBetwn = 2;
    o.bUseBIC = true;
    o.lBMBICMethod = 2;
    o.strQuantileType = "ZValue";
    ClassesRandomFuns::RandomZeroToOne g;
    a.runCombinedGroupOverK(g, 0.0);
    return a.capResults[0];
}

double special(const BasicBendMkResults& m, int32_t method, int32_t range, int32_t column)
{
    return m.mSpecialAAPCs(range + 12 * (method - 1), column);
}

}  // namespace

TEST(RangeAAPC, SummaryLimitsAndGuards)
{
    // Trend 0.2, SE 0.1, q 2: 100 (e^0.2 - 1) = 22.14; the lower limit is
    // exactly 100 (e^0 - 1) = 0, which is not above 0.
    const ColumnVector s = ModelEvaluation::aapcSummary(0.2, 0.1, 10.0, 2.0);
    EXPECT_NEAR(s(4), 22.140275816016985, 1e-12);
    EXPECT_EQ(s(5), 0.0);
    EXPECT_NEAR(s(6), 100 * (std::exp(0.4) - 1), 1e-12);
    EXPECT_EQ(s(7), 0.0);
    EXPECT_DOUBLE_EQ(s(8), 2.0);
    // p = 2 (1 - Phi(2)) = 0.045500263896358417.
    EXPECT_NEAR(s(9), 0.045500263896358417, 1e-12);
    EXPECT_EQ(s(3), 10.0);

    const ColumnVector steep = ModelEvaluation::aapcSummary(85.0, 0.5, 10.0, 2.0);
    EXPECT_EQ(steep(6), 1e50);
    EXPECT_EQ(steep(7), 1.0);
    const ColumnVector flat = ModelEvaluation::aapcSummary(0.0, 0.0, 10.0, 2.0);
    EXPECT_EQ(flat(8), 0.0) << "no statistic without a positive SE";
    // A lower limit that underflows to -100 is kept just above it.
    const ColumnVector fall = ModelEvaluation::aapcSummary(-800.0, 1.0, 10.0, 2.0);
    EXPECT_EQ(fall(5), 100.0 * (1e-6 - 1.0));
}

TEST(RangeAAPC, DeltaMethodModes)
{
    const BasicBendMkResults m = fittedSeries(20, 2001);
    ASSERT_EQ(m.mAPCTable.Nrows(), 2);
    const double tau = m.cvTau(1);
    const double s1 = m.mAPCTable(1, 3), s2 = m.mAPCTable(2, 3);
    ColumnVector inside = vec({2001.0, tau}), whole = vec({2001.0, 2020.0});
    ColumnVector r4, r7, rw;
    ModelEvaluation::calcRangeAAPC4(m, inside, r4);
    ModelEvaluation::calcRangeAAPC7(m, inside, r7);
    ModelEvaluation::calcRangeAAPC(m, whole, rw, 7);
    // Inside one segment the trend is that segment's slope; over the whole
    // series it is the slopes weighted by the segments' lengths.
    expectNear(s1, r4(1), 1e-12, "trend inside");
    // ... and its SE that segment's, from the same covariance.
    expectNear(m.mAPCTable(1, 4), r4(2), 1e-9, "SE inside");
    EXPECT_EQ(r4(1), r7(1));
    EXPECT_EQ(r4(2), r7(2));
    expectNear(((tau - 2001) * s1 + (2020 - tau) * s2) / 19.0, rw(1), 1e-12, "trend of the whole series");
    // Mode 4 takes the t quantile with the parameter results' df, mode 7 the
    // normal one: t limits are wider.
    EXPECT_LT(r4(5), r7(5));
    EXPECT_GT(r4(6), r7(6));
    EXPECT_EQ(r4(3), m.paramResults.dDF);

    for (int32_t mode : {2, 3, 5}) {
        SCOPED_TRACE(mode);
        ColumnVector r, first;
        try {
            ModelEvaluation::calcRangeAAPC(m, inside, r, mode, ".", nullptr, &first);
            ASSERT_NE(mode, 5) << "mode 5 must be refused";
            // Modes 2 and 3 weight the same slopes; their SEs carry location terms.
            EXPECT_EQ(r(1), r4(1));
            EXPECT_GT(r(2), 0.0);
            if (mode == 2) {
                EXPECT_EQ(first(1), r4(1));
            }
        } catch (const BmException& e) {
            const std::string text = e.what();
            EXPECT_EQ(mode, 5) << text;
            EXPECT_NE(text.find("mode (value=5) is out of range"), std::string::npos) << text;
        }
    }
    BasicBendMkResults unfitted;
    ColumnVector untouched = vec({7.0});
    ModelEvaluation::calcRangeAAPC(unfitted, inside, untouched, 7);
    EXPECT_EQ(untouched.Nrows(), 1) << "no estimates: nothing happens";
}

TEST(FixedRanges, FortyValuesFrom1981)
{
    Matrix ranges;
    OneDimensionArray<BmString> labels;
    ColumnVector x(40);
    for (int32_t i = 1; i <= 40; ++i) x(i) = 1980 + i;
    ModelEvaluation::fixedRanges(x, ranges, labels);
    // n = 40; positions shifted by 1980.
    const double expected[12][2] = {{1981, 2020}, {2016, 2020}, {2011, 2020}, {1981, 2005}, {1990, 2005}, {1990, 2010},
                                    {1990, 2015}, {2000, 2010}, {2000, 2015}, {2005, 2015}, {2016, 2020}, {2011, 2020}};
    for (int32_t r = 0; r < 12; ++r) {
        EXPECT_EQ(ranges(1, r + 1), expected[r][0]) << "range " << r + 1;
        EXPECT_EQ(ranges(2, r + 1), expected[r][1]) << "range " << r + 1;
    }
    EXPECT_STREQ(labels[2].GetCString(), "[n-9,       n]");
    EXPECT_STREQ(labels[11].GetCString(), "[31,        n]");
}

TEST(FixedRanges, SpecialTableByMethod)
{
    for (int32_t n : {40, 20}) {
        SCOPED_TRACE(n);
        BasicBendMkResults m = fittedSeries(n, 1981);
        m.actionOptions.lNumPerm = 6;
        ClassesRandomFuns::RandomZeroToOne g;
        g.SetSeed(5);
        ModelEvaluation::evaluateAAPCRanges(m, g);
        EXPECT_EQ(m.lNumAAPCMethods, 28);
        ASSERT_EQ(m.mSpecialAAPCs.Nrows(), 336);
        ASSERT_EQ(m.mSpecialAAPCs.Ncols(), 11);
        ASSERT_EQ(m.capstrIntervalInfo.GetSize().GetDimension(), 12);
        for (int32_t r = 1; r <= 12; ++r) {
            const bool open = r == 12 && n == 20;  // starts at 2011, after the series ends in 2000
            for (int32_t method = 1; method <= 28; ++method) {
                const bool built = true;
                for (int32_t c = 1; c <= 11; ++c) {
                    if (!built || open) {
                        EXPECT_EQ(special(m, method, r, c), 0.0) << "method " << method << " range " << r;
                    }
                }
                if (built && !open) {
                    EXPECT_LT(special(m, method, r, 1), special(m, method, r, 2));
                    EXPECT_TRUE(std::isfinite(special(m, method, r, 3))) << "method " << method;
                }
            }
            if (open) continue;
            // Modes 4 and 7 share trend and SE; the interval method weights the
            // same slopes; method 14 is two thirds of method 7's trend and SE.
            EXPECT_EQ(special(m, 4, r, 3), special(m, 7, r, 3));
            EXPECT_EQ(special(m, 4, r, 4), special(m, 7, r, 4));
            expectNear(special(m, 7, r, 3), special(m, 13, r, 3), 1e-12, "interval trend");
            expectNear(2.0 / 3.0 * special(m, 7, r, 3), special(m, 14, r, 3), 1e-12, "method 14 trend");
            expectNear(2.0 / 3.0 * special(m, 7, r, 4), special(m, 14, r, 4), 1e-12, "method 14 SE");
            expectNear(special(m, 7, r, 3), special(m, 15, r, 3), 1e-12, "method 15 trend");
            expectNear(special(m, 7, r, 3), special(m, 1, r, 3), 1e-12, "uncorrelated trend");
            // A range inside one segment: every delta method gives that
            // segment's SE, correlated or not.
            if (special(m, 1, r, 1) >= m.cvTau(1))
                expectNear(special(m, 1, r, 4), special(m, 7, r, 4), 1e-9, "SE inside one segment");
        }
        if (n == 40) {
            // Range 3 and range 12 cover the same observations (2011 to 2020).
            EXPECT_EQ(special(m, 7, 3, 1), 2011.0);
            EXPECT_EQ(special(m, 7, 12, 1), 2011.0);
            EXPECT_EQ(special(m, 7, 12, 2), 2020.0);
            for (int32_t c = 1; c <= 11; ++c) EXPECT_EQ(special(m, 7, 3, c), special(m, 7, 12, c));
        }
        BmString text;
        m.PrintResults(text, 0);
        EXPECT_NE(std::string(text.GetCString()).find(" --- AAPC Method=28 --- \n"), std::string::npos);
    }
}

TEST(SegmentDifference, PointAtAnEndTakesTheNextSegment)
{
    BasicBendMkResults a, b;
    a.cvObsX = vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    a.mAPCTable.ReSize(2, 8);
    a.mAPCTable = 0.0;
    a.mAPCTable(1, 1) = 0;
    a.mAPCTable(1, 2) = 5;
    a.mAPCTable(1, 5) = 1.0;
    a.mAPCTable(2, 1) = 5;
    a.mAPCTable(2, 2) = 10;
    a.mAPCTable(2, 5) = 3.0;
    // Points 0..9: 0..4 read 1, 5..9 read 3 (5 is the end of the first
    // segment and the start of the second); b reads 0 everywhere.
    EXPECT_DOUBLE_EQ(a.MeanAbsSegmentDifference(b), (5 * 1.0 + 5 * 3.0) / 10.0);
}

TEST(FixedRanges, NoSimLeavesTheResamplingRowsZero)
{
    BasicBendMkResults m = fittedSeries(20, 1981);
    m.actionOptions.strResamplingMethod = "NoSim";
    m.actionOptions.lNumPerm = 6;
    ClassesRandomFuns::RandomZeroToOne g;
    ModelEvaluation::evaluateAAPCRanges(m, g);
    for (int32_t r = 1; r <= 12; ++r)
        for (int32_t c = 1; c <= 11; ++c) {
            EXPECT_EQ(special(m, 5, r, c), 0.0);
            EXPECT_EQ(special(m, 6, r, c), 0.0);
        }
    EXPECT_NE(special(m, 7, 1, 3), 0.0) << "the other methods still run";
}

TEST(FixedRanges, SegmentAPCsByTheEmpiricalMethods)
{
    BasicBendMkResults m = fittedSeries(20, 1981);
    m.actionOptions.lNumPerm = 6;
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(9);
    OneDimensionArray<OneDimensionArray<ColumnVector>> perMethod;
    ModelEvaluation::evaluateAPCEmpiricalCDF(m, g, perMethod);
    // "ZValue": EmpCDFT, EmpCDFZ, EmpCDFT with UseZForPValue, EmpCDFQuantile.
    ASSERT_EQ(perMethod.GetSize().GetDimension(), 4);
    for (int32_t method = 0; method < 4; ++method) {
        SCOPED_TRACE(method);
        ASSERT_EQ(perMethod[method].GetSize().GetDimension(), 2) << "one summary per segment";
        for (int32_t s = 0; s < 2; ++s) expectNear(m.mAPCTable(s + 1, 3), perMethod[method][s](1), 1e-9, "slope");
    }
}

TEST(RangeAAPC, NegativeVarianceIsDumpedIntoTheGivenFolder)
{
    // A slope covariance whose diagonal came out negative: the dump goes to
    // "IntermData.txt" in the caller's folder and the variance's absolute
    // value is used (SE 0.02).
    BasicBendMkResults m = harness_test::handModel({1, 2, 3, 4, 5, 6, 7, 8}, {}, {0.05}, {0.02}, 6.0);
    m.paramResults.mCovBeta.ReSize(2, 2);
    m.paramResults.mCovBeta = 0.0;
    m.paramResults.mCovBeta(2, 2) = -0.0004;
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "harness_interm";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ColumnVector r;
    ModelEvaluation::calcRangeAAPC(m, vec({1, 8}), r, 7, dir.string());
    EXPECT_NEAR(r(2), 0.02, 1e-15);
    EXPECT_EQ(r(1), 0.05);
    std::ifstream in(dir / "IntermData.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("cvHatBeta.t() * mB1 * mXi1D11"), std::string::npos);
    EXPECT_NE(text.find("mD22"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("IntermData.txt")) << "nothing in the working directory";
    std::filesystem::remove_all(dir);
}

namespace {

// The committed two-group series fitted as harness_run's "ranges" fits it:
// parallel lines, two bendmarks, 11 resampled data sets from seed 7.
BasicBendMkResults twoGroupModel(ClassesRandomFuns::RandomZeroToOne& g, const char* resampling)
{
    HarnessAction a = harness_test::twoGroups(2, 2, true, 11);
    a.actionOptions.lIndicatorModelType = 2;
    a.actionOptions.strQuantileType = "ZValue";
    a.actionOptions.strResamplingMethod = resampling;
    g.SetSeed(7);
    a.runCombinedGroupOverK(g, 0.0);
    return a.capResults[0];
}

bool nearRel(double expected, double computed, double tol)
{
    return std::fabs(expected - computed) <= tol * std::fabs(expected);
}

std::string digits17(double v)
{
    std::ostringstream s;
    s << std::setprecision(17) << v;
    return s.str();
}

}  // namespace

TEST(FixedRanges, TwoGroupsAgainstIndependentScript)
{
    ClassesRandomFuns::RandomZeroToOne g;
    BasicBendMkResults m = twoGroupModel(g, "");
    ASSERT_EQ(m.lBMNum, 2);
    ModelEvaluation::RangeEvaluationTrace trace;
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "harness_ranges";
    std::filesystem::create_directories(dir);
    ModelEvaluation::evaluateAAPCRanges(m, g, dir.string(), &trace);

    // What the methods took from refits is what the script was given
    // (ranges_inputs.txt, harness_run ranges two_groups.csv --perm 11 --seed 7).
    std::istringstream produced(ModelEvaluation::traceText(trace));
    std::string line;
    int32_t lines = 0;
    while (std::getline(produced, line)) {
        std::istringstream s(line);
        std::string name, kind;
        s >> name >> kind;
        const auto committed = harness_test::expectedRows("ranges_inputs.txt", name, kind);
        ASSERT_EQ(committed.size(), 1u) << line;
        double v;
        size_t i = 0;
        while (s >> v) {
            ASSERT_LT(i, committed[0].size()) << line;
            EXPECT_TRUE(nearRel(committed[0][i], v, 1e-12))
                << name << " " << kind << " value " << i + 1 << ": expected " << digits17(committed[0][i])
                << " computed " << digits17(v);
            ++i;
        }
        EXPECT_EQ(i, committed[0].size()) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 73);

    // Mode 2's observation derivatives, finite differences of two refits,
    // against the script's exact derivative where both refits of an
    // observation land on the same bendmarks (Trend is linear in the data
    // there): within 1e-7 of the range's largest derivative.
    int32_t derivatives = 0;
    for (int32_t r = 1; r <= 11; ++r) {
        const ColumnVector& d = trace.observationDerivatives[r - 1];
        ASSERT_EQ(d.Nrows(), 24);
        double largest = 0.0;
        for (int32_t i = 1; i <= d.Nrows(); ++i) largest = std::max(largest, std::fabs(d(i)));
        for (int32_t i = 1; i <= d.Nrows(); ++i) {
            const auto rows = harness_test::expectedRows("ranges_expected.txt", "observationDerivative",
                                                         std::to_string(r) + "_" + std::to_string(i));
            if (rows.empty()) continue;
            EXPECT_LE(std::fabs(rows[0][0] - d(i)), 1e-7 * largest)
                << "range " << r << " observation " << i << ": expected " << digits17(rows[0][0]) << " computed "
                << digits17(d(i));
            ++derivatives;
        }
    }
    EXPECT_EQ(derivatives, 242) << "22 observations whose two refits share their bendmarks, 11 ranges";

    // Every method fills every range that has a length (range 12 starts at
    // position 31 of a 12-year series).
    for (int32_t method = 1; method <= 28; ++method)
        for (int32_t r = 1; r <= 12; ++r) {
            const bool open = r == 12;
            EXPECT_EQ(special(m, method, r, 4) != 0.0, !open) << "method " << method << " range " << r;
            EXPECT_EQ(special(m, method, r, 3) != 0.0, !open) << "method " << method << " range " << r;
        }

    // Trend, SE, lower and upper limit of all 28 methods against the script
    // (ranges_expected.py): closed forms and the location terms (recomputed
    // there, the location derivatives by its own differences to the
    // neighbouring X values) within 1e-9; the resampled methods from the
    // dumped slopes within 1e-12, their normal-quantile limits within 1e-9
    // (the quantile routines differ). Methods 1, 4, 7, 14 and 15 rest on the
    // parameter results' covariance, whose cross products take X on its own
    // scale (around 2000): the script inverts them exactly, the program in
    // double precision, which is good to about 2e-9 here; they get 1e-8.
    struct Case {
        int32_t method;
        double trendSE;
        double limit;
    };
    const Case cases[] = {{1, 1e-8, 1e-8},   {4, 1e-8, 1e-8},   {7, 1e-8, 1e-8},   {14, 1e-8, 1e-8},
                          {15, 1e-8, 1e-8},  {8, 1e-9, 1e-9},   {12, 1e-9, 1e-9},
                          {2, 1e-9, 1e-9},   {3, 1e-9, 1e-9},   {9, 1e-9, 1e-9},   {13, 1e-9, 1e-9},
                          {23, 1e-9, 1e-9},  {24, 1e-9, 1e-9},  {25, 1e-9, 1e-9},  {26, 1e-9, 1e-9},
                          {27, 1e-9, 1e-9},  {5, 1e-12, 1e-9},  {6, 1e-12, 1e-9},  {11, 1e-12, 1e-9},
                          {19, 1e-12, 1e-9}, {10, 1e-12, 1e-12}, {16, 1e-12, 1e-12}, {17, 1e-12, 1e-12},
                          {18, 1e-12, 1e-12}, {20, 1e-12, 1e-12}, {21, 1e-12, 1e-12}, {22, 1e-12, 1e-12},
                          {28, 1e-12, 1e-12}};
    for (const Case& c : cases)
        for (int32_t r = 1; r <= 11; ++r) {
            SCOPED_TRACE("method " + std::to_string(c.method) + " range " + std::to_string(r));
            const auto rows = harness_test::expectedRows("ranges_expected.txt", "special",
                                                         std::to_string(c.method) + "_" + std::to_string(r));
            ASSERT_EQ(rows.size(), 1u);
            const int32_t columns[4] = {3, 4, 7, 8};
            // A limit near 0 percent is a small difference of large terms; its
            // error is measured against the width of the interval then.
            const double width = std::fabs(rows[0][3] - rows[0][2]);
            for (int32_t i = 0; i < 4; ++i) {
                const double computed = special(m, c.method, r, columns[i]);
                const double expected = rows[0][i];
                const bool ok = i < 2 ? nearRel(expected, computed, c.trendSE)
                                      : std::fabs(expected - computed) <=
                                            c.limit * std::max(std::fabs(expected), width);
                EXPECT_TRUE(ok) << "column " << columns[i] << ": expected " << digits17(expected) << " computed "
                                << digits17(computed);
            }
        }
    std::filesystem::remove_all(dir);
}

TEST(FixedRanges, NoSimLeavesEveryResampledMethodEmpty)
{
    ClassesRandomFuns::RandomZeroToOne g;
    BasicBendMkResults m = twoGroupModel(g, "NoSim");
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "harness_nosim";
    std::filesystem::create_directories(dir);
    ModelEvaluation::evaluateAAPCRanges(m, g, dir.string());
    for (int32_t method = 1; method <= 28; ++method) {
        const bool resampled = method == 5 || method == 6 || method == 10 || method == 11 ||
                               (method >= 16 && method <= 22) || method == 28;
        for (int32_t r = 1; r <= 11; ++r)
            EXPECT_EQ(special(m, method, r, 4) == 0.0, resampled) << "method " << method << " range " << r;
    }
    std::filesystem::remove_all(dir);
}

TEST(FixedRanges, AJumpModelFillsEveryMethod)
{
    // A jump from 2009 on, fitted through the regression models: the jump
    // column enters the location terms and the sandwich designs as a further
    // fixed column, so every method still fills every range with a length.
    HarnessAction a = harness_test::twoGroups(1, 1, true, 6);
    a.actionOptions.lIndicatorModelType = 2;
    a.actionOptions.lJumpModel = 1;
    a.actionOptions.dJumpPoint = 2009;
    a.actionOptions.strQuantileType = "ZValue";
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(3);
    a.runCombinedGroupOverKWithBaseModel(g, 0.0);
    BasicBendMkResults m = a.capResults[0];
    ASSERT_NE(m.actionOptions.lJumpModel, 0);
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "harness_jump";
    std::filesystem::create_directories(dir);
    ModelEvaluation::evaluateAAPCRanges(m, g, dir.string());
    for (int32_t method = 1; method <= 28; ++method)
        for (int32_t r = 1; r <= 11; ++r) {
            EXPECT_NE(special(m, method, r, 4), 0.0) << "method " << method << " range " << r;
            EXPECT_TRUE(std::isfinite(special(m, method, r, 4))) << "method " << method << " range " << r;
        }
    std::filesystem::remove_all(dir);
}

TEST(FixedRanges, OneResampledDataSetLeavesTheSpreadMethodsEmpty)
{
    // Two in the permutation count: one resampled data set, no spread to take
    // an SD or quantiles from, so the variants that need one stay empty.
    ClassesRandomFuns::RandomZeroToOne g;
    BasicBendMkResults m = twoGroupModel(g, "");
    m.actionOptions.lNumPerm = 2;
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "harness_one_set";
    std::filesystem::create_directories(dir);
    ModelEvaluation::evaluateAAPCRanges(m, g, dir.string());
    for (int32_t method : {11, 16, 17, 18, 19, 20, 21, 22, 28})
        for (int32_t r = 1; r <= 12; ++r) EXPECT_EQ(special(m, method, r, 3), 0.0) << "method " << method;
    for (int32_t method : {1, 2, 3, 13, 23, 27}) EXPECT_NE(special(m, method, 1, 4), 0.0) << "method " << method;
    std::filesystem::remove_all(dir);
}
