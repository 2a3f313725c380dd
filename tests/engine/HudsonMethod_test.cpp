// Hudson's method: table index rules and sizes, segment fits, the minimum unconstrained SSE and the continuous search against the grid search.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bmCalculator_hudsonTables.h"
#include "tests/engine/EngineTestSupport.h"

using namespace engine_test;

namespace {

// Builds a calculator whose session limits e and b must match those later given to bmQMatrix and,
// as e + 1 and b + 2, to FindGridPoints. Weights are prepared before it returns, so a test can
// call Partitions straight away.
std::unique_ptr<bmCalculator> MakeHudsonCalc(const std::vector<double>& x, const std::vector<double>& y, int e, int b,
                                             const std::vector<double>& w = {})
{
    auto calc = MakeCalculator(x, Column(y), w, [&](bmSession& s) {
        s.SetInt(bmSession::MIN_OBS_FROM_END, e);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, b);
        // With no grid points between observations the grid offers observations only, so a
        // bendmark strictly between two of them can come only from Hudson's refinement.
        s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
    });
    PrepareWeights(*calc, 0.0);
    return calc;
}

// Admissible placements counted by walking them (independent of the closed form).
int64_t WalkCount(int n, int e, int b, int k, int first, int level)
{
    // A complete placement counts once. A branch with no room left runs an empty loop and adds 0.
    if (level == k) return 1;
    int64_t total = 0;
    // The upper bound keeps b + 2 positions for each bendmark still to be placed. With n = 11, e =
    // 2, b = 2, k = 2 the first may take 3 or 4 and the second ends at 8: 3 allows 7 and 8, 4
    // allows 8, so the count is 3.
    for (int xi = first; xi <= n - (e + 1) - (k - 1 - level) * (b + 2); ++xi)
        total += WalkCount(n, e, b, k, xi + b + 2, level + 1);
    return total;
}

// Turns a BmException into its text for comparison. The fixed return text makes a call that throws
// nothing fail the comparison, and an exception of another type passes through and fails the test.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const BmException& e) {
        return e.GetErrorMessage();
    }
    return "no exception";
}

}  // namespace

TEST(HudsonTables, PartitionIndexRules)
{
    bmUpperTriangularMatrix t(5, 5);
    // A run needs i < j, so five observations give first indices 1 to 4 and no fifth row.
    EXPECT_EQ(4, t.GetNumRows());
    // A record is writable in place and keeps what was written.
    t.GetPartition(1, 2).mPartSSE.ReSize(1, 1);
    t.GetPartition(1, 2).mPartSSE(1, 1) = 3.5;
    EXPECT_EQ(3.5, t.GetPartition(1, 2).mPartSSE(1, 1));
    EXPECT_EQ(0, t.GetPartition(4, 5).mPartBeta.Nrows());  // never filled: empty
    struct Case {
        int i, j;
        const char* message;
    } cases[] = {
        {2, 2, "Partition(2,2) is out of bounds."},
        {0, 3, "Partition(0,3) is out of bounds."},
        {1, 7, "Partition(1,7) is out of bounds."},
        {5, 6, "Index 4 out of range; vector is from 0 to 3"},
    };
    // The first three pairs are refused by the partition's own check. The pair (5,6) is refused by
    // the row lookup instead, where row 5 becomes zero-based index 4 of four rows, hence the
    // different wording.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.message, MessageOf([&] { t.GetPartition(c.i, c.j); }));
    }
    bmUpperTriangularMatrix empty(1, 1);
    EXPECT_EQ(0, empty.GetNumRows());
    // Only the fact that something is thrown is fixed here, not its text.
    EXPECT_NE("no exception", MessageOf([&] { empty.GetPartition(1, 2); }));
}

TEST(HudsonTables, QIndexRulesAndExactRowSizes)
{
    bmQMatrix q(4, 30, 2, 2);
    EXPECT_EQ("Q(0,1) is out of bounds.", MessageOf([&] { q.GetQ(0, 1); }));
    // Placements are numbered from 1, so 0 reaches the row as index -1.
    EXPECT_EQ("Index -1 out of range; vector is from 0 to 1819", MessageOf([&] { q.GetQ(4, 0); }));
    // One bendmark has 30 - 2 * 2 - 1 = 25 positions. Three gaps take 3 more each, leaving 16, and
    // C(16, 4) = 1820.
    EXPECT_EQ(1820, q.GetRowLength(4));  // not C(30, 4) = 27,405
    struct Case {
        int n, e, b, k;
    } cases[] = {{30, 2, 2, 1}, {30, 2, 2, 2}, {30, 2, 2, 3}, {30, 2, 2, 4}, {20, 1, 0, 3},
                 {12, 2, 2, 2}, {10, 2, 2, 2}, {11, 2, 2, 2}, {45, 3, 1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.e << " " << c.b << " " << c.k);
        EXPECT_EQ(WalkCount(c.n, c.e, c.b, c.k, c.e + 1, 0), bmQMatrix::CountPlacements(c.n, c.e, c.b, c.k));
    }
    // A long series: C(386, 4) in 64 bits, where the 32-bit binomial product overflows.
    EXPECT_EQ(int64_t{386} * 385 * 384 * 383 / 24, bmQMatrix::CountPlacements(400, 2, 2, 4));
    // Far too many placements are refused with the count and the limit, not allocated.
    const std::string msg = MessageOf([] { bmQMatrix big(4, 2000, 2, 2); });
    // Four bendmarks were asked for, but the message names three: two need C(1992, 2) = 1,983,036
    // placements, still under the limit, and three are the first to pass it.
    EXPECT_NE(std::string::npos, msg.find("Number of placements of 3 bendmarks on 2000 observations"));
    EXPECT_NE(std::string::npos, msg.find("exceeds the limit of 5000000"));
}

TEST(HudsonFits, SegmentFitsAndTheirRefit)
{
    const std::vector<double> x = Range(6, 1.0);
    const std::vector<double> y = {1.0, 3.0, 2.0, 5.0, 4.0, 7.0};
    auto calc = MakeHudsonCalc(x, y, 1, 0, {1.0, 2.0, 1.0, 0.5, 1.0, 1.0});
    bmUpperTriangularMatrix t(6, 6);
    calc->Partitions(t);
    EXPECT_EQ(0.0, t.GetPartition(2, 3).mPartSSE(1, 1));  // two observations: exact
    // Row 1 of the coefficients is the intercept and row 2 the slope; the points (1, 1) and (2, 3)
    // give slope 2.
    EXPECT_TRUE(Near(2.0, t.GetPartition(1, 2).mPartBeta(2, 1), 1e-12));
    // Run 1..3 by hand: weights 1, 2, 1 at x 1, 2, 3 and y 1, 3, 2: symmetric in x
    // around 2, so the slope is (2 - 1) / 2 = 0.5 and the intercept 2.5 - 1.
    // Weighted residuals: -0.5, 1, -0.5 after the line 1 + 0.5 x ... computed:
    const double b1 = 0.5, b0 = (1.0 + 2 * 3.0 + 2.0) / 4.0 - b1 * 2.0;
    // The weighted mean of y is 9 / 4 = 2.25, so the intercept is 2.25 - 0.5 * 2 = 1.25.
    EXPECT_TRUE(Near(b0, t.GetPartition(1, 3).mPartBeta(1, 1), 1e-12));
    // The residuals are -0.75, 0.75 and -0.75; with weights 1, 2, 1 their squares sum to 2.25.
    const double r1 = 1.0 - b0 - b1, r2 = 3.0 - b0 - 2 * b1, r3 = 2.0 - b0 - 3 * b1;
    EXPECT_TRUE(Near(r1 * r1 + 2 * r2 * r2 + r3 * r3, t.GetPartition(1, 3).mPartSSE(1, 1), 1e-12));
    // k = 0: the single line through all observations.
    ColumnVector ss(1);
    calc->Type1SSmin(0, t, 1, ss);
    EXPECT_EQ(t.GetPartition(1, 6).mPartSSE(1, 1), ss(1));
}

TEST(HudsonFits, TinySSEIsZeroOnlyInTheFirstFit)
{
    // y = x plus a residual pattern whose weighted SSE over 1..3 is 5e-7.
    const double d = std::sqrt(5e-7 / 6.0);
    // The pattern 1, -2, 1 is orthogonal to both a constant and x, so the line fit over 1..3
    // leaves it whole: SSE = 6 * d * d = 5e-7.
    const std::vector<double> y = {1.0 + d, 2.0 - 2 * d, 3.0 + d, 4.0, 5.0};
    Matrix Y(5, 2);
    // Both columns are equal, so the two results below can differ only through the function that
    // made the fit, not through the data.
    for (int i = 1; i <= 5; ++i) Y(i, 1) = Y(i, 2) = y[static_cast<size_t>(i - 1)];
    auto calc = MakeCalculator(Range(5, 1.0), Y);
    PrepareWeights(*calc, 0.0);
    bmUpperTriangularMatrix t(5, 5);
    calc->Partitions(t);
    EXPECT_EQ(0.0, t.GetPartition(1, 3).mPartSSE(1, 1));
    // The refit overwrites the stored SSE in place and keeps the small value that Partitions had
    // set to zero.
    calc->PartitionSSEs(t, 2);
    EXPECT_TRUE(Near(5e-7, t.GetPartition(1, 3).mPartSSE(1, 1), 1e-6));
}

// Hudson's refinement is never worse than the grid search on its own grid and
// moves a bendmark strictly between observations when that lowers the SSE.
TEST(HudsonSearch, NeverWorseThanTheGridAndBetweenObservationsWhereBetter)
{
    struct Case {
        const char* name;
        int k;
        double tau1, tau2;  // true bendmarks (0: none)
        double noise;
        bool strict;
    } cases[] = {
        {"one bendmark between 10 and 11", 1, 10.4, 0.0, 0.0, true},
        {"two bendmarks between observations", 2, 7.3, 15.6, 0.0, true},
        {"noisy, one bendmark", 1, 12.5, 0.0, 0.3, false},
        {"noisy, two bendmarks", 2, 6.0, 14.0, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 24, e = 2, b = 1;
        // Seeding inside the loop gives each case the same noise sequence whatever the order or
        // number of cases.
        TestRng rng(17);
        std::vector<double> x = Range(n, 1.0), y;
        for (double xv : x) {
            double v = 2.0 + 0.5 * xv;
            if (c.tau1 > 0 && xv > c.tau1) v += -1.3 * (xv - c.tau1);
            if (c.tau2 > 0 && xv > c.tau2) v += 1.1 * (xv - c.tau2);
            y.push_back(v + c.noise * rng.Normal());
        }
        auto calc = MakeHudsonCalc(x, y, e, b);
        // The tighter limits keep grid placements within those Hudson's search may use. Here they
        // give x = 4 to 21, with the next bendmark at least 4 observations on.
        const int32_t G = calc->FindGridPoints(e + 1, b + 2, 0);
        calc->PreCalcXWX();
        ColumnVector bms, param, ss(1);
        Matrix grd;
        BmNullProgress never;
        calc->GridSearch(1, c.k, bms, param, ss, G, grd, &never);
        // Hudsons updates ss in place, starting from the grid result, so the grid minimum has to
        // be saved first.
        const double gridSSE = ss(1);
        const ColumnVector gridBms = bms;
        bmUpperTriangularMatrix t(n, n);
        bmQMatrix q(static_cast<int16_t>(c.k), n, e, b);
        // Order matters: the segment fits must exist before PrecomputeQ reads them, and
        // PartitionSSEs must replace their SSEs before Hudsons compares placements.
        calc->Partitions(t);
        calc->PrecomputeQ(c.k, t, q);
        calc->PartitionSSEs(t, 1);
        calc->Hudsons(1, c.k, t, q, bms, param, ss);
        EXPECT_LE(ss(1), gridSSE);
        // With noise the best placement may already lie on the grid, so only the noise-free cases
        // must improve.
        if (!c.strict) continue;
        EXPECT_LT(ss(1), gridSSE - 1e-6);
        EXPECT_LT(ss(1), 1e-8);  // the true broken line is recovered
        EXPECT_TRUE(Near(c.tau1, bms(1), 1e-6));
        if (c.k == 2) {
            EXPECT_TRUE(Near(c.tau2, bms(2), 1e-6));
        }
        // The observations are whole numbers, so a value different from its floor lies strictly
        // between two of them.
        for (int j = 1; j <= c.k; ++j) EXPECT_NE(bms(j), std::floor(bms(j)));
        // The coefficients follow the locations: continuity at each bendmark.
        for (int j = 1; j <= c.k; ++j) {
            // param holds k + 1 intercepts, then k + 1 slopes, then k slope changes. For k = 2
            // these are elements 1-3, 4-6 and 7-8.
            const double left = param(j) + param(c.k + 1 + j) * bms(j);
            const double right = param(j + 1) + param(c.k + 2 + j) * bms(j);
            EXPECT_TRUE(Near(left, right, 1e-8));
            EXPECT_TRUE(Near(param(c.k + 2 + j) - param(c.k + 1 + j), param(2 * c.k + 2 + j), 1e-12));
        }
    }
}

TEST(HudsonSearch, PermutedDataSetsLeaveLocationsAlone)
{
    const int n = 20, e = 2, b = 1;
    std::vector<double> x = Range(n, 1.0);
    Matrix Y(n, 2);
    TestRng rng(5);
    for (int i = 1; i <= n; ++i) {
        Y(i, 1) = 1.0 + 0.2 * i + (i > 9 ? -0.7 * (i - 9.5) : 0.0);
        Y(i, 2) = Y(i, 1) + 0.4 * rng.Normal();
    }
    auto calc = MakeCalculator(x, Y, {}, [&](bmSession& s) {
        s.SetInt(bmSession::MIN_OBS_FROM_END, e);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, b);
    });
    PrepareWeights(*calc, 0.0);
    const int32_t G = calc->FindGridPoints(e + 1, b + 2, 0);
    calc->PreCalcXWX();
    ColumnVector param, ss(2);
    BmNullProgress never;
    calc->GridSearchForHudsons(2, 1, param, ss, G, &never);
    // The grid minimum of column 2 by brute force over the same candidates.
    double best = 1e300;
    for (int g = 1; g <= G; ++g) {
        const double tau = (*calc->gpcvGrid)(g);
        // Normal equations for the columns 1, x and (x - tau)+, built apart from the calculator's
        // own cross products.
        double sxx[3][3] = {}, sxy[3] = {}, syy = 0.0;
        for (int i = 1; i <= n; ++i) {
            const double r[3] = {1.0, x[static_cast<size_t>(i - 1)],
                                 std::max(0.0, x[static_cast<size_t>(i - 1)] - tau)};
            for (int a = 0; a < 3; ++a) {
                for (int c = 0; c < 3; ++c) sxx[a][c] += r[a] * r[c];
                sxy[a] += r[a] * Y(i, 2);
            }
            syy += Y(i, 2) * Y(i, 2);
        }
        SymmetricMatrix S(3);
        for (int a = 1; a <= 3; ++a)
            for (int c = 1; c <= a; ++c) S(a, c) = sxx[a - 1][c - 1];
        ColumnVector v(3);
        for (int a = 1; a <= 3; ++a) v(a) = sxy[a - 1];
        const ColumnVector beta = Matrix(S).i() * v;
        // At the least squares solution S * beta = v, so the SSE reduces to y'y - beta'v.
        best = std::min(best, syy - (beta.t() * v).AsScalar());
    }
    EXPECT_TRUE(Near(best, ss(2), 1e-9));
    ColumnVector bms(1);
    // Arbitrary marker values: the search for data set 2 may lower ss(2) but must leave the
    // locations and coefficients as they were.
    bms(1) = 4.25;
    param = 7.0;
    bmUpperTriangularMatrix t(n, n);
    bmQMatrix q(1, n, e, b);
    calc->Partitions(t);
    calc->PrecomputeQ(1, t, q);
    // The data set number must be the one given to Hudsons below, so that the segment SSEs belong
    // to the same column.
    calc->PartitionSSEs(t, 2);
    const double before = ss(2);
    calc->Hudsons(2, 1, t, q, bms, param, ss);
    EXPECT_LE(ss(2), before);
    EXPECT_EQ(4.25, bms(1));
    EXPECT_EQ(7.0, param(1));
}
