// Tests of the two-group comparison model's parts: candidate grid, grid search and summary, paired shuffle, permuted data sets, F test, fitted values and graph rows, coefficient covariance.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bmCalculator.h"
#include "tests/support/BmTestSupport.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "tests/engine/EngineTestSupport.h"

using engine_test::MakeCalculator;
using engine_test::Near;
using engine_test::TestRng;

namespace {

// A calculator holding a stacked pair: both groups at the x values xs, base
// design of c columns (coincident: ones, x; parallel: group indicators, x),
// responses y (2m), unit weights and standard errors se.
std::unique_ptr<bmCalculator> StackedPair(const std::vector<double>& xs, int32_t c, const std::vector<double>& y,
                                          const std::function<void(bmSession&)>& configure = {})
{
    const int32_t m = static_cast<int32_t>(xs.size());
    const int32_t n = 2 * m;
    std::vector<double> x2 = xs;
    x2.insert(x2.end(), xs.begin(), xs.end());
    auto calc = MakeCalculator(x2, engine_test::Column(y), {}, [&](bmSession& s) {
        s.SetInt(bmSession::PAIRWISE_TYPE, c == 2 ? bmSession::PAIRWISE_COINCIDENT : bmSession::PAIRWISE_PARALLEL);
        s.SetInt(bmSession::AUTOCORRELATION, bmSession::AUTOCORR_NONE);
        if (configure) configure(s);
    });
    Matrix X(n, c);
    X = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        if (c == 2) {
            X(i, 1) = 1.0;
        } else {
            X(i, i <= m ? 1 : 2) = 1.0;
        }
        X(i, c) = x2[static_cast<size_t>(i - 1)];
    }
    calc->gpmX = std::make_unique<Matrix>(X);
    Matrix se(n, 1);
    for (int32_t i = 1; i <= n; ++i) se(i, 1) = 0.1 * i;
    calc->gpmSE = std::make_unique<Matrix>(se);
    calc->gwNObs = n;
    calc->gwGroupNObs = m;
    calc->gwNBaseParam = c;
    return calc;
}

void PrepareSearch(bmCalculator& calc)
{
    Matrix A, B;
    calc.WLSWgt(A, B, 0.0);
    calc.SetWeightFactors(A, B);
    calc.PreCalcXWX();
}

using bm_test::MessageOf;

const std::vector<double> kTenX = {0, 1, 2, 4, 5, 7, 8, 9, 11, 12};

} // namespace

TEST(ComparisonGrid, CandidatesAndNextAllowedIndices)
{
    const std::vector<double> x = kTenX;
    auto at = [&](int i) { return x[static_cast<size_t>(i - 1)]; };
    auto mid = [&](int i) { return 0.5 * (at(i) + at(i + 1)); };
    struct Case {
        const char* name;
        int32_t nEnd, nBetween, nMid;
        std::vector<double> grid;
        std::vector<double> next;
    } cases[] = {
        {"data points", 2, 2, 0, {at(3), at(4), at(5), at(6), at(7), at(8)}, {4, 5, 6, 7, 8, 9}},
        {"one midpoint",
         2,
         2,
         1,
         {mid(2), at(3), mid(3), at(4), mid(4), at(5), mid(5), at(6), mid(6), at(7), mid(7), at(8), mid(8)},
         {5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15, 17, 17}},
        {"ends beyond the middle", 6, 2, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = StackedPair(x, 3, std::vector<double>(20, 1.0));
        const int32_t G = calc->FindGridPointsComp(c.nEnd, c.nBetween, c.nMid);
        ASSERT_EQ(G, static_cast<int32_t>(c.grid.size()));
        for (int32_t j = 1; j <= G; ++j) {
            EXPECT_DOUBLE_EQ((*calc->gpcvGrid)(j), c.grid[static_cast<size_t>(j - 1)]) << j;
            EXPECT_EQ((*calc->gpcvGridIndex)(j), c.next[static_cast<size_t>(j - 1)]) << j;
        }
        // The full design: the base design, then one hinge per candidate over both groups.
        const Matrix& D = *calc->gpmX0;
        ASSERT_EQ(D.Ncols(), 3 + G);
        ASSERT_EQ(D.Nrows(), 20);
        for (int32_t r = 1; r <= 20; ++r) {
            for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(D(r, j), (*calc->gpmX)(r, j));
            for (int32_t g = 1; g <= G; ++g) {
                const double h = x[static_cast<size_t>((r - 1) % 10)] - c.grid[static_cast<size_t>(g - 1)];
                EXPECT_EQ(D(r, 3 + g), h > 0 ? h : 0.0) << r << " " << g;
            }
        }
    }
    auto calc = StackedPair(x, 3, std::vector<double>(20, 1.0));
    EXPECT_EQ(MessageOf([&] { calc->FindGridPointsComp(0, 2, 0); }),
              "Minimum number of observations from either end (value=0) must be at least 1.");
}

// Parallel lines with one bendmark at a data point, fitted exactly: the
// summary follows from the generating coefficients (a1, a2, beta, delta, t).
TEST(ComparisonGridSearch, SummaryOfAnExactParallelFit)
{
    const double a1 = 2.0, a2 = 5.0, beta = 0.5, delta = -1.25, t = 5.0;
    std::vector<double> y;
    for (int g = 0; g < 2; ++g)
        for (double x : kTenX) y.push_back((g == 0 ? a1 : a2) + beta * x + delta * std::max(0.0, x - t));
    auto calc = StackedPair(kTenX, 3, y);
    const int32_t G = calc->FindGridPointsComp(2, 2, 0);
    PrepareSearch(*calc);
    ColumnVector taus, summary, sse(1);
    Matrix table;
    BmNullProgress quiet;
    calc->GridSearchComp(1, 1, taus, summary, sse, G, table, &quiet);
    ASSERT_EQ(taus.Nrows(), 1);
    EXPECT_TRUE(Near(t, taus(1), 1e-9));
    EXPECT_LT(sse(1), 1e-18);
    const std::vector<double> expected = {a1, a2, a1 - delta * t, beta, beta + delta, delta};
    ASSERT_EQ(summary.Nrows(), 6);
    for (int32_t i = 1; i <= 6; ++i) EXPECT_TRUE(Near(expected[static_cast<size_t>(i - 1)], summary(i), 1e-9)) << i;
    EXPECT_EQ(table.Nrows(), G);
    EXPECT_EQ(table.Ncols(), 1);

    // No bendmark: the straight line's coefficients; nothing placed.
    calc->GridSearchComp(1, 0, taus, summary, sse, G, table, &quiet);
    EXPECT_EQ(taus.Nrows(), 0);
    EXPECT_EQ(table.Ncols(), 0);
    EXPECT_EQ(summary.Nrows(), 3);
}

// The search's minimum equals a brute-force refit over every admissible
// placement of one bendmark, for the observed and a second data set; with
// several data sets only the SSEs are filled.
TEST(ComparisonGridSearch, MinimumEqualsBruteForceAndSeveralDataSetsFillOnlySSE)
{
    TestRng rng(42);
    const int32_t m = 10, n = 20;
    Matrix Y(n, 2);
    for (int32_t d = 1; d <= 2; ++d)
        for (int32_t i = 1; i <= n; ++i) {
            const double x = kTenX[static_cast<size_t>((i - 1) % m)];
            Y(i, d) = (i <= m ? 1.0 : 1.7) + 0.3 * x - 0.6 * std::max(0.0, x - 6.0) + 0.2 * rng.Normal();
        }
    std::vector<double> y0(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) y0[static_cast<size_t>(i - 1)] = Y(i, 1);
    auto calc = StackedPair(kTenX, 3, y0);
    *calc->gpmY = Y;
    const int32_t G = calc->FindGridPointsComp(2, 2, 1);
    PrepareSearch(*calc);
    ColumnVector taus, summary, sse(2);
    Matrix table;
    BmNullProgress quiet;
    calc->GridSearchComp(2, 1, taus, summary, sse, G, table, &quiet);
    for (int32_t i = 1; i <= summary.Nrows(); ++i) EXPECT_EQ(summary(i), 0.0);
    for (int32_t d = 1; d <= 2; ++d) {
        SCOPED_TRACE(d);
        double best = 1e300;
        for (int32_t g = 1; g <= G; ++g) {
            Matrix D(n, 4);
            for (int32_t i = 1; i <= n; ++i) {
                for (int32_t j = 1; j <= 3; ++j) D(i, j) = (*calc->gpmX)(i, j);
                D(i, 4) = std::max(0.0, (*calc->gpmX)(i, 3) - (*calc->gpcvGrid)(g));
            }
            const Matrix y = Y.SubMatrix(1, n, d, d);
            const Matrix b = Solve(D.t() * D, D.t() * y);
            const Matrix r = y - D * b;
            double s = 0.0;
            for (int32_t i = 1; i <= n; ++i) s += r(i, 1) * r(i, 1);
            best = std::min(best, s);
        }
        EXPECT_TRUE(Near(best, sse(d), 1e-9));
    }
}

// Each draw of 2 exchanges the two groups' values at one time point; the last
// element of an odd length never moves.
TEST(ComparisonShuffle, PairedShuffleExchangesTimePointsByDraw)
{
    for (int32_t n : {6, 7, 20}) {
        SCOPED_TRACE(n);
        auto calc = StackedPair(std::vector<double>(static_cast<size_t>(n / 2), 0.0), 2,
                                std::vector<double>(static_cast<size_t>(n / 2) * 2, 0.0));
        calc->gwNObs = n;
        auto twin = StackedPair({0.0}, 2, {0.0, 0.0});
        calc->SetSeed(2024);
        twin->SetSeed(2024);
        ColumnVector v(n);
        for (int32_t i = 1; i <= n; ++i) v(i) = i;
        calc->Shuffle2(v);
        const int32_t h = n / 2;
        for (int32_t i = 1; i <= h; ++i) {
            const bool swap = twin->RandomInt(1, 2) == 2;
            EXPECT_EQ(v(i), swap ? i + h : i) << i;
            EXPECT_EQ(v(i + h), swap ? i : i + h) << i;
        }
        if (n % 2 == 1) {
            EXPECT_EQ(v(n), n);
        }
    }
}

// Data set p is the fitted values plus the transform times the residuals after
// p accumulated shuffles; column 1 stays the observed responses.
TEST(ComparisonShuffle, PermutedDataSetsAccumulateShuffles)
{
    const int32_t m = 4, n = 8, nData = 4;
    std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8};
    auto calc = StackedPair({0, 1, 2, 3}, 2, y);
    auto twin = StackedPair({0, 1, 2, 3}, 2, y);
    Matrix M(n, n), F(1, n), R(1, n);
    M = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        M(i, i) = 2.0;
        F(1, i) = 10.0 * i;
        R(1, i) = i;
    }
    M(1, 2) = 1.0;
    for (int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        calc->glCompPhase = twin->glCompPhase = mode;
        calc->SetSeed(7);
        twin->SetSeed(7);
        calc->PermuteComp(0, M, F, R, nData);
        const Matrix& Y = *calc->gpmY;
        ASSERT_EQ(Y.Ncols(), nData);
        for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(Y(i, 1), y[static_cast<size_t>(i - 1)]);
        ColumnVector r(n);
        for (int32_t i = 1; i <= n; ++i) r(i) = i;
        for (int32_t p = 2; p <= nData; ++p) {
            if (mode == 1) {
                twin->Shuffle(r);
            } else {
                twin->Shuffle2(r);
            }
            for (int32_t i = 1; i <= n; ++i) {
                double v = 0.0;
                for (int32_t j = 1; j <= n; ++j) v += M(i, j) * r(j);
                EXPECT_EQ(Y(i, p), F(1, i) + v) << i << " " << p;
            }
        }
        (void)m;
    }
}

namespace {

// P(F(2, d) > f) in closed form.
double UpperF2(double f, int d) { return std::pow(1.0 + 2.0 * f / d, -d / 2.0); }

ColumnVector Vec(std::initializer_list<double> v)
{
    ColumnVector c(static_cast<int32_t>(v.size()));
    int32_t i = 1;
    for (double x : v) c(i++) = x;
    return c;
}

} // namespace

TEST(ComparisonFTest, StatisticsDegreesOfFreedomAndPermutationPValue)
{
    auto calc = StackedPair(std::vector<double>(10, 0.0), 3, std::vector<double>(20, 0.0));
    // k0 = 1, k1 = 2, c = 3, n = 20: df1 = 2, df2 = 13.
    {
        const ColumnVector s0 = Vec({10.0, 9.0, 12.0, 10.0}), s1 = Vec({8.0, 8.5, 8.0, 8.0});
        bmFTest t(1, 2);
        const double p = calc->FTestComp(0, 1, 2, 0.025, 4, s0, s1, &t);
        const double F = (10.0 - 8.0) / 8.0 * 13.0 / 2.0;
        EXPECT_EQ(t.GetStandardDegFdmNum(), 2);
        EXPECT_EQ(t.GetDegFdmDenom(), 13);
        EXPECT_TRUE(Near(F, t.GetF(), 1e-14));
        EXPECT_TRUE(Near(UpperF2(F, 13), t.GetPValue(), 1e-9));
        EXPECT_TRUE(t.GetHasSecondStat());
        EXPECT_TRUE(Near(2.0 * F / 3.0, t.GetSecondF(), 1e-14));
        EXPECT_EQ(t.GetSecondDegFdmNum(), 3);
        // Data sets 1 (itself), 3 (larger) and 4 (equal, counted exactly) reach F.
        EXPECT_DOUBLE_EQ(p, 3.0 / 4.0);
        EXPECT_DOUBLE_EQ(t.GetPermPVal(), 0.75);
        EXPECT_DOUBLE_EQ(t.GetAlpha(), 0.025);
        EXPECT_EQ(t.GetNumPerm(), 4);
    }
    // One data set: no permutation p-value and no alpha recorded.
    {
        bmFTest t(1, 2);
        EXPECT_EQ(calc->FTestComp(0, 1, 2, 0.05, 1, Vec({10.0}), Vec({8.0}), &t), 0.0);
        EXPECT_EQ(t.GetPermPVal(), 0.0);
        EXPECT_EQ(t.GetAlpha(), 0.0);
        EXPECT_EQ(t.GetNumPerm(), 1);
    }
    // Equal numbers of bendmarks: no statistic, every data set reaches it.
    {
        bmFTest t(1, 1);
        EXPECT_EQ(calc->FTestComp(0, 1, 1, 0.05, 3, Vec({10, 9, 8}), Vec({7, 6, 5}), &t), 1.0);
        EXPECT_EQ(t.GetF(), 0.0);
        EXPECT_EQ(t.GetPValue(), 1.0);
        EXPECT_EQ(t.GetStandardDegFdmNum(), 0);
    }
    // An exact alternative fit: no statistic. The variant's p-value is the
    // library's answer for a zero statistic, 1 (no evidence).
    {
        bmFTest t(1, 2);
        calc->FTestComp(0, 1, 2, 0.05, 2, Vec({3.0, 3.0}), Vec({0.0, 1.0}), &t);
        EXPECT_EQ(t.GetF(), 0.0);
        EXPECT_EQ(t.GetPValue(), 1.0);
        EXPECT_TRUE(t.GetHasSecondStat());
        EXPECT_EQ(t.GetSecondF(), 0.0);
        EXPECT_EQ(t.GetSecondPValue(), 1.0);
    }
}

namespace {

// The first group's continuous line at x from the summary (c + 3k entries).
double Line(const ColumnVector& s, const ColumnVector& taus, int32_t c, double x, bool second, bool par)
{
    const int32_t k = taus.Nrows();
    double v = s(1) + s(c + k) * x;
    for (int32_t j = 1; j <= k; ++j) v += s(c + 2 * k + j) * std::max(0.0, x - taus(j));
    if (second && par) v += s(2) - s(1);
    return v;
}

struct GraphCase {
    const char* name;
    int32_t c;
    std::vector<double> taus;
    bool log;
    int32_t rows;
    std::vector<int32_t> bendmarkRows;
};

} // namespace

// Fitted values follow each group's line; a bendmark row stands before the
// first observation beyond it, none for a bendmark at a data point; two
// bendmarks in one data interval are both passed.
TEST(ComparisonResiduals, FittedValuesAndGraphRows)
{
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7};
    const GraphCase cases[] = {
        {"no bendmark", 3, {}, false, 16, {}},
        {"between points 4 and 5", 3, {3.5}, false, 18, {5, 14}},
        {"at a data point", 3, {4.0}, false, 16, {}},
        {"two in one interval", 2, {3.25, 3.75}, false, 20, {5, 6, 15, 16}},
        {"log-linear", 3, {2.5}, true, 18, {4, 13}},
    };
    for (const GraphCase& gc : cases) {
        SCOPED_TRACE(gc.name);
        const int32_t k = static_cast<int32_t>(gc.taus.size());
        std::vector<double> y;
        for (int g = 0; g < 2; ++g)
            for (double xi : x) y.push_back(0.1 * xi + g * 0.5 + 0.03 * ((static_cast<int>(xi) * 7) % 5));
        auto calc = StackedPair(x, gc.c, y, [&](bmSession& s) { s.SetBool(bmSession::LOG_LINEAR, gc.log); });
        ColumnVector s(gc.c + 3 * k), taus(k);
        for (int32_t j = 1; j <= k; ++j) taus(j) = gc.taus[static_cast<size_t>(j - 1)];
        s(1) = 0.2;
        if (gc.c == 3) s(2) = 0.9;
        s(gc.c + k) = 0.15;
        for (int32_t j = 1; j <= k; ++j) s(gc.c + 2 * k + j) = (j % 2 ? -0.1 : 0.25);
        // Segment intercepts and slopes consistent with the slope changes.
        for (int32_t j = 1; j <= k; ++j) {
            const double prevA = j == 1 ? s(1) : s(gc.c + j - 2);
            s(gc.c + j - 1) = prevA - s(gc.c + 2 * k + j) * taus(j);
            s(gc.c + k + j) = s(gc.c + k + j - 1) + s(gc.c + 2 * k + j);
        }
        const int32_t n = 16;
        Matrix W(n, n), Fm(k + 1, n), Rm(k + 1, n);
        W = 0.0;
        for (int32_t i = 1; i <= n; ++i) W(i, i) = 2.0;
        Fm = 0.0;
        Rm = 0.0;
        bmTable table;
        calc->ResidsComp(k, 2000, W, s, taus, Fm, Rm, &table);
        const bool par = gc.c == 3;
        for (int32_t i = 1; i <= n; ++i) {
            const double xi = x[static_cast<size_t>((i - 1) % 8)];
            const double f = Line(s, taus, gc.c, xi, i > 8, par);
            EXPECT_TRUE(Near(f, Fm(k + 1, i), 1e-12)) << i;
            EXPECT_TRUE(Near(2.0 * (y[static_cast<size_t>(i - 1)] - f), Rm(k + 1, i), 1e-12)) << i;
        }
        const Matrix& G = table.GetGraphMatrix();
        ASSERT_EQ(G.Nrows(), gc.rows);
        int32_t dataRow = 0;
        size_t b = 0;
        for (int32_t r = 1; r <= G.Nrows(); ++r) {
            const bool isBend = b < gc.bendmarkRows.size() && gc.bendmarkRows[b] == r;
            if (isBend) {
                ++b;
                EXPECT_EQ(G(r, 2), bmCalculator::kGraphNone) << r;
                const double t = G(r, 1) - 2000;
                const double v = Line(s, taus, gc.c, t, r > gc.rows / 2, par);
                EXPECT_TRUE(Near(gc.log ? std::exp(v) : v, G(r, 3), 1e-12)) << r;
                continue;
            }
            ++dataRow;
            const double xi = x[static_cast<size_t>((dataRow - 1) % 8)];
            EXPECT_EQ(G(r, 1), xi + 2000) << r;
            const double yi = y[static_cast<size_t>(dataRow - 1)];
            EXPECT_TRUE(Near(gc.log ? std::exp(yi) : yi, G(r, 2), 1e-12)) << r;
            const double f = Fm(k + 1, dataRow);
            EXPECT_TRUE(Near(gc.log ? std::exp(f) : f, G(r, 3), 1e-12)) << r;
            EXPECT_EQ(G(r, 4), (*calc->gpmSE)(dataRow, 1)) << r;
        }
        EXPECT_EQ(b, gc.bendmarkRows.size());
        EXPECT_EQ(dataRow, n);
    }
}

// Coincident model: both groups lie on one line at every time point.
TEST(ComparisonResiduals, CoincidentFittedValuesAreShared)
{
    const std::vector<double> x = {0, 1, 2, 3, 4, 5};
    std::vector<double> y = {1, 2, 3, 4, 5, 6, 3, 1, 4, 1, 6, 9};
    auto calc = StackedPair(x, 2, y);
    ColumnVector s(5), taus(1);
    taus(1) = 2.5;
    s(1) = 1.0;
    s(3) = 0.5;
    s(5) = 0.4;
    s(2) = s(1) - s(5) * taus(1);
    s(4) = s(3) + s(5);
    Matrix W(12, 12), Fm(2, 12), Rm(2, 12);
    W = 0.0;
    for (int32_t i = 1; i <= 12; ++i) W(i, i) = 1.0;
    bmTable table;
    calc->ResidsComp(1, 0, W, s, taus, Fm, Rm, &table);
    for (int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(Fm(2, i), Fm(2, i + 6)) << i;
        EXPECT_NE(Rm(2, i), Rm(2, i + 6)) << i;
    }
}

namespace {

double Bandwidth(double n) { return 0.5 * 0.117 * n * std::pow(std::log(std::log(n)), 0.6) / std::sqrt(n); }

} // namespace

// Observations within the bandwidth of a bendmark are down-weighted by their
// distance over it: the residual degrees of freedom are the sum of the
// weights minus the parameters.
TEST(ComparisonCovariance, BandwidthWeightsAndDegreesOfFreedom)
{
    EXPECT_NEAR(Bandwidth(20), 0.2766, 5e-5);
    EXPECT_NEAR(0.1 / Bandwidth(20), 0.3615, 5e-5);
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    TestRng rng(3);
    std::vector<double> y;
    for (int g = 0; g < 2; ++g)
        for (double xi : x) y.push_back(g * 0.4 + 0.2 * xi + 0.3 * std::max(0.0, xi - 4.0) + 0.1 * rng.Normal());
    struct Case {
        const char* name;
        int32_t c;
        double tau;
        double sumW;
    } cases[] = {
        // x = 4 lies 0.1 from the bendmark in both groups; x = 5 lies 0.9 away.
        {"0.1 away, parallel", 3, 4.1, 18.0 + 2.0 * 0.1 / Bandwidth(20)},
        {"0.1 away, coincident", 2, 4.1, 18.0 + 2.0 * 0.1 / Bandwidth(20)},
        // An observation at the bendmark weighs nothing.
        {"at a data point", 3, 4.0, 18.0},
        // 0.3 away from x = 4 and 0.7 from x = 5: nothing is down-weighted.
        {"0.3 away", 3, 4.3, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = StackedPair(x, c.c, y);
        calc->FindGridPointsComp(1, 1, 0);
        Matrix A, B;
        calc->WLSWgt(A, B, 0.0);
        calc->SetWeightFactors(A, B);
        ColumnVector taus(1);
        taus(1) = c.tau;
        Matrix C;
        bmTable table;
        const double dfe = calc->BendMkSEsComp(1, taus, C, &table);
        EXPECT_TRUE(Near(c.sumW - (c.c + 2), dfe, 1e-12));
        EXPECT_EQ(C.Nrows(), c.c + 3);
        EXPECT_EQ(C.Ncols(), c.c + 3);
        EXPECT_EQ(table.GetGInv(), 0);
    }
}

// No bendmark: the covariance is the least-squares one, s^2 (X'X)^-1.
TEST(ComparisonCovariance, StraightLineCovarianceIsLeastSquares)
{
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7};
    TestRng rng(9);
    std::vector<double> y;
    for (int g = 0; g < 2; ++g)
        for (double xi : x) y.push_back(1.0 + 0.5 * xi + 0.2 * rng.Normal());
    auto calc = StackedPair(x, 2, y);
    calc->FindGridPointsComp(1, 1, 0);
    Matrix A, B;
    calc->WLSWgt(A, B, 0.0);
    calc->SetWeightFactors(A, B);
    ColumnVector taus(0);
    Matrix C;
    bmTable table;
    const double dfe = calc->BendMkSEsComp(0, taus, C, &table);
    EXPECT_TRUE(Near(14.0, dfe, 1e-12));
    // Closed form of the simple regression over all 16 observations.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double xi = x[i % 8];
        sx += xi;
        sy += y[i];
        sxx += xi * xi;
        sxy += xi * y[i];
        syy += y[i] * y[i];
    }
    const double n = 16, Sxx = sxx - sx * sx / n, Sxy = sxy - sx * sy / n, Syy = syy - sy * sy / n;
    const double s2 = (Syy - Sxy * Sxy / Sxx) / (n - 2);
    ASSERT_EQ(C.Nrows(), 2);
    EXPECT_TRUE(Near(s2 / Sxx, C(2, 2), 1e-10));
    EXPECT_TRUE(Near(s2 * (1.0 / n + (sx / n) * (sx / n) / Sxx), C(1, 1), 1e-10));
    EXPECT_TRUE(Near(-s2 * (sx / n) / Sxx, C(1, 2), 1e-10));
}
