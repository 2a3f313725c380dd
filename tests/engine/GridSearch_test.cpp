// Tests of the candidate grid, the exhaustive grid search against a brute-force refit, its errors and IncrementGrid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "results/bmTable.h"
#include "models/SearchPath.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"

using namespace engine_test;

namespace {

struct BruteBest {
    double sse = std::numeric_limits<double>::infinity();
    std::vector<int32_t> pos;
    ColumnVector beta;
};

// Every placement the grid rules allow, refitted from the design itself:
// columns 1, x and (x - tau)+, weights W, SSE = r'Wr.
void Enumerate(int32_t level, int32_t k, int32_t first, int32_t G, const ColumnVector& gridIndex,
               std::vector<int32_t>& pos, const std::function<void(const std::vector<int32_t>&)>& visit)
{
    if (level == k) {
        visit(pos);
        return;
    }
    for (int32_t g = first; g <= G; ++g) {
        pos[static_cast<size_t>(level)] = g;
        const int32_t next = level + 1 < k ? static_cast<int32_t>(gridIndex(g)) : G;
        if (level + 1 < k && next > G) continue;
        Enumerate(level + 1, k, next, G, gridIndex, pos, visit);
    }
}

std::vector<BruteBest> BruteForce(const std::vector<double>& x, const Matrix& Y, const Matrix& W, int32_t k,
                                  const ColumnVector& grid, const ColumnVector& gridIndex, int32_t G)
{
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<BruteBest> best(static_cast<size_t>(Y.Ncols()));
    std::vector<int32_t> pos(static_cast<size_t>(k));
    auto visit = [&](const std::vector<int32_t>& pl) {
        Matrix X(n, k + 2);
        for (int32_t i = 1; i <= n; ++i) {
            X(i, 1) = 1.0;
            X(i, 2) = x[static_cast<size_t>(i - 1)];
            for (int32_t j = 1; j <= k; ++j) {
                const double h = x[static_cast<size_t>(i - 1)] - grid(pl[static_cast<size_t>(j - 1)]);
                X(i, j + 2) = h > 0.0 ? h : 0.0;
            }
        }
        const Matrix XtW = X.t() * W;
        const SymmetricMatrix XWX(XtW * X);
        Matrix Ginv;
        int16_t rank = 0;
        ASSERT_TRUE(MatrixOperation::generalizedInverse(XWX, Ginv, rank));
        for (int32_t c = 1; c <= Y.Ncols(); ++c) {
            const ColumnVector y = Y.Column(c);
            const ColumnVector beta = Ginv * (XtW * y);
            const ColumnVector r = y - X * beta;
            const double sse = (r.t() * W * r).AsScalar();
            BruteBest& b = best[static_cast<size_t>(c - 1)];
            if (sse < b.sse) {
                b.sse = sse;
                b.pos = pl;
                b.beta = beta;
            }
        }
    };
    if (k == 0) {
        visit(pos);
    } else {
        Enumerate(0, k, 1, G, gridIndex, pos, visit);
    }
    return best;
}

Matrix RandomSeries(TestRng& rng, const std::vector<double>& x, int32_t p)
{
    const int32_t n = static_cast<int32_t>(x.size());
    Matrix Y(n, p);
    for (int32_t c = 1; c <= p; ++c) {
        const double t1 = 3.0 + 10.0 * rng.Uniform();
        const double slope = rng.Normal(), change = 2.0 * rng.Normal();
        for (int32_t i = 1; i <= n; ++i) {
            const double xi = x[static_cast<size_t>(i - 1)];
            Y(i, c) = 1.0 + slope * xi + (xi > t1 ? change * (xi - t1) : 0.0) + 0.3 * rng.Normal();
        }
    }
    return Y;
}

}  // namespace

TEST(FindGridPoints, CandidatesAndNextAllowed)
{
    const std::vector<double> x = Range(20, 1.0);
    auto calc = MakeCalculator(x, Column(x));
    EXPECT_EQ(16, calc->FindGridPoints(2, 2, 0));
    const ColumnVector& grid = *calc->gpcvGrid;
    for (int32_t m = 1; m <= 16; ++m) EXPECT_EQ(x[static_cast<size_t>(m + 1)], grid(m)) << m;  // x(3)..x(18)
    // A bendmark at x(5) (candidate 3): the next one at x(8) (candidate 6) at the earliest.
    EXPECT_EQ(6.0, (*calc->gpcvGridIndex)(3));
    EXPECT_EQ(18, calc->gpmX0->Ncols());
    EXPECT_EQ(0.0, (*calc->gpmX0)(3, 3));     // x(3) - x(3)
    EXPECT_EQ(2.0, (*calc->gpmX0)(5, 3));     // x(5) - x(3)

    EXPECT_EQ(33, calc->FindGridPoints(2, 2, 1));
    EXPECT_EQ(2.5, (*calc->gpcvGrid)(1));  // midpoint of x(2) and x(3)
    EXPECT_EQ(3.0, (*calc->gpcvGrid)(2));
    EXPECT_EQ(18.5, (*calc->gpcvGrid)(33));
}

TEST(FindGridPoints, RefusesNoEndObservations)
{
    const std::vector<double> x = Range(10);
    auto calc = MakeCalculator(x, Column(x));
    try {
        calc->FindGridPoints(0, 2, 0);
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ("Minimum number of observations from either end (value=0) must be at least 1.", e.what());
    }
}

TEST(LoadCalcMembers, GridLength)
{
    struct Case { int32_t gp; int32_t expected; } cases[] = {{0, 10}, {3, 37}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gp);
        auto calc = MakeCalculator(Range(10), Column(Range(10)), {},
                                   [&](bmSession& s) { s.SetInt(bmSession::GRID_POINTS_BETWEEN, c.gp); });
        EXPECT_EQ(c.expected, calc->gpcvGrid->Nrows());
        EXPECT_EQ(10, calc->gpmWgt->Nrows());
    }
}

TEST(GridSearch, EqualsBruteForceRefit)
{
    struct Case { int32_t k; int32_t p; int32_t gp; bool weighted; };
    const Case cases[] = {{0, 1, 0, false}, {1, 1, 0, true}, {2, 1, 0, false}, {3, 1, 0, true},
                          {1, 1, 1, false}, {2, 1, 1, true}, {3, 1, 1, false}, {0, 5, 0, true},
                          {1, 5, 1, false}, {2, 5, 0, true}, {3, 5, 1, true}};
    TestRng rng(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "k=" << c.k << " p=" << c.p << " gp=" << c.gp);
        const std::vector<double> x = Range(16, 3.0);
        const Matrix Y = RandomSeries(rng, x, c.p);
        std::vector<double> w(x.size(), 1.0);
        if (c.weighted)
            for (double& v : w) v = 0.5 + rng.Uniform();
        auto calc = MakeCalculator(x, Y, w, [&](bmSession& s) { s.SetInt(bmSession::GRID_POINTS_BETWEEN, c.gp); });
        PrepareWeights(*calc, 0.0);
        const int32_t G = calc->FindGridPoints(2, 2, c.gp);
        calc->PreCalcXWX();
        ColumnVector bms, param, ssmin(c.p);
        Matrix ssgrd;
        BmNullProgress never;
        calc->GridSearch(c.p, c.k, bms, param, ssmin, G, ssgrd, &never);
        const auto best = BruteForce(x, Y, *calc->gpmWgt, c.k, *calc->gpcvGrid, *calc->gpcvGridIndex, G);
        for (int32_t j = 1; j <= c.p; ++j) EXPECT_TRUE(Near(best[static_cast<size_t>(j - 1)].sse, ssmin(j), 1e-9)) << j;
        ASSERT_EQ(3 * c.k + 2, param.Nrows());
        if (c.p == 1) {
            const BruteBest& b = best[0];
            for (int32_t j = 1; j <= c.k; ++j) EXPECT_EQ((*calc->gpcvGrid)(b.pos[static_cast<size_t>(j - 1)]), bms(j));
            // Segment intercepts and slopes from the hinge coefficients.
            double a = b.beta(1), s = b.beta(2);
            EXPECT_TRUE(Near(a, param(1), 1e-8));
            EXPECT_TRUE(Near(s, param(c.k + 2), 1e-8));
            for (int32_t j = 1; j <= c.k; ++j) {
                const double d = b.beta(j + 2);
                a -= d * bms(j);
                s += d;
                EXPECT_TRUE(Near(a, param(j + 1), 1e-8));
                EXPECT_TRUE(Near(s, param(c.k + 2 + j), 1e-8));
                EXPECT_TRUE(Near(d, param(2 * c.k + 2 + j), 1e-8));
            }
        } else {
            // Several data sets: minima only, no coefficients.
            for (int32_t j = 1; j <= param.Nrows(); ++j) EXPECT_EQ(0.0, param(j));
        }
    }
}

TEST(GridSearch, TwoBendmarksInOneDataIntervalEqualBruteForce)
{
    // No spacing rule and three midpoints: pairs of bendmarks between two
    // observations (a jump at 1.5 favours them) are searched like any other.
    TestRng rng(23);
    std::vector<double> x = Range(14);
    std::vector<double> y;
    for (double xi : x) y.push_back(1.0 + 0.5 * xi + (xi > 1.5 ? 3.0 - 0.4 * (xi - 1.5) : 0.0) + 0.05 * rng.Normal());
    auto calc = MakeCalculator(x, Column(y), {}, [](bmSession& s) {
        s.SetInt(bmSession::GRID_POINTS_BETWEEN, 3);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, 0);
    });
    PrepareWeights(*calc, 0.0);
    const int32_t G = calc->FindGridPoints(2, 0, 3);
    calc->PreCalcXWX();
    ColumnVector bms, param, ssmin(1);
    Matrix ssgrd;
    calc->GridSearch(1, 2, bms, param, ssmin, G, ssgrd, nullptr);
    const auto best = BruteForce(x, Column(y), *calc->gpmWgt, 2, *calc->gpcvGrid, *calc->gpcvGridIndex, G);
    // Pairs in one interval are nearly collinear: the y'Wy - sum form of the
    // search keeps about seven digits of this small SSE.
    EXPECT_TRUE(Near(best[0].sse, ssmin(1), 1e-6));
    // The winner puts both bendmarks between x = 1 and x = 2.
    EXPECT_GT(bms(1), 1.0);
    EXPECT_LT(bms(2), 2.0);
}

TEST(Resids, TwoBendmarksInOneDataInterval)
{
    // Bends at 7.25 and 7.75, both between x = 7 and x = 8.
    std::vector<double> x = Range(16);
    std::vector<double> y;
    auto line = [](double xi) { return 1.0 + 0.5 * xi + (xi > 7.25 ? 4.0 * (xi - 7.25) : 0.0) - (xi > 7.75 ? 6.0 * (xi - 7.75) : 0.0); };
    for (double xi : x) y.push_back(line(xi));
    auto calc = MakeCalculator(x, Column(y));
    Matrix A;
    PrepareWeights(*calc, 0.0, &A);
    ColumnVector bms(2), param(8);
    bms(1) = 7.25;
    bms(2) = 7.75;
    const double a1 = 1.0, b1 = 0.5, d1 = 4.0, d2 = -6.0;
    const double p[8] = {a1, a1 - d1 * 7.25, a1 - d1 * 7.25 - d2 * 7.75, b1, b1 + d1, b1 + d1 + d2, d1, d2};
    param << p;
    Matrix pred(3, 16), resid(3, 16);
    bmTable model;
    calc->Resids(2, 0, A, param, bms, pred, resid, &model);
    // The walk passes both bendmarks at x = 8 and fits every point with its own segment.
    for (int32_t i = 1; i <= 16; ++i) {
        EXPECT_NEAR(y[static_cast<size_t>(i - 1)], pred(3, i), 1e-12) << i;
        EXPECT_NEAR(0.0, resid(3, i), 1e-12) << i;
    }
    const Matrix& g = model.GetGraphMatrix();
    ASSERT_EQ(18, g.Nrows());
    EXPECT_EQ(7.0, g(8, 1));
    EXPECT_EQ(7.25, g(9, 1));
    EXPECT_EQ(-9999.0, g(9, 2));
    EXPECT_NEAR(line(7.25), g(9, 3), 1e-12);
    EXPECT_EQ(7.75, g(10, 1));
    EXPECT_NEAR(line(7.75), g(10, 3), 1e-12);
    EXPECT_EQ(8.0, g(11, 1));
}

TEST(GridSearch, FirstPlacementWinsTies)
{
    // A straight line: every single-bendmark placement fits exactly (SSE 0).
    const std::vector<double> x = Range(12);
    auto calc = MakeCalculator(x, Column(x));
    PrepareWeights(*calc, 0.0);
    const int32_t G = calc->FindGridPoints(2, 2, 0);
    calc->PreCalcXWX();
    ColumnVector bms, param, ssmin(1);
    Matrix ssgrd;
    calc->GridSearch(1, 2, bms, param, ssmin, G, ssgrd, nullptr);
    EXPECT_EQ(0.0, ssmin(1));
    EXPECT_EQ((*calc->gpcvGrid)(1), bms(1));
    EXPECT_EQ((*calc->gpcvGrid)(static_cast<int32_t>((*calc->gpcvGridIndex)(1))), bms(2));
}

TEST(GridSearch, CannotPlaceBendmark)
{
    // n = 7, s = 2: three candidates; b = 3 forbids every pair.
    const std::vector<double> x = Range(7);
    auto calc = MakeCalculator(x, Column(x));
    PrepareWeights(*calc, 0.0);
    const int32_t G = calc->FindGridPoints(2, 3, 0);
    ASSERT_EQ(3, G);
    calc->PreCalcXWX();
    ColumnVector bms, param, ssmin(1);
    Matrix ssgrd;
    try {
        calc->GridSearch(1, 2, bms, param, ssmin, G, ssgrd, nullptr);
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ("Cannot place bendmark 2 in GridSearch.", e.what());
        EXPECT_STREQ("bmCalculator", e.GetSource());
    }
}

TEST(GridSearch, RefusesMoreThanNineBendmarks)
{
    const std::vector<double> x = Range(30);
    auto calc = MakeCalculator(x, Column(x));
    PrepareWeights(*calc, 0.0);
    const int32_t G = calc->FindGridPoints(1, 0, 0);
    calc->PreCalcXWX();
    ColumnVector bms, param, ssmin(1);
    Matrix ssgrd;
    try {
        calc->GridSearch(1, 10, bms, param, ssmin, G, ssgrd, nullptr);
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ("Number of bendmarks (value=10) is out of range, [0, 9].", e.what());
    }
}

TEST(GridSearch, FiveDataSetsKeepLocations)
{
    TestRng rng(5);
    const std::vector<double> x = Range(14);
    const Matrix Y = RandomSeries(rng, x, 5);
    auto calc = MakeCalculator(x, Y);
    PrepareWeights(*calc, 0.0);
    const int32_t G = calc->FindGridPoints(2, 2, 0);
    calc->PreCalcXWX();
    ColumnVector bms(1), param, ssmin(5);
    bms(1) = 42.0;
    Matrix ssgrd(1, 1);
    ssgrd(1, 1) = 7.0;
    calc->GridSearch(5, 1, bms, param, ssmin, G, ssgrd, nullptr);
    EXPECT_EQ(42.0, bms(1));
    EXPECT_EQ(7.0, ssgrd(1, 1));
    for (int32_t j = 1; j <= 5; ++j) EXPECT_LT(ssmin(j), 1e49);
    for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(0.0, param(j));
}

TEST(IncrementGrid, SinglePositionRunsToTheEnd)
{
    auto calc = MakeCalculator(Range(10), Column(Range(10)));
    ColumnVector pos(1);
    pos(1) = 3.0;
    std::vector<double> seen;
    while (calc->IncrementGrid(1, pos)) seen.push_back(pos(1));
    EXPECT_EQ((std::vector<double>{4, 5, 6, 7}), seen);
}

TEST(IncrementGrid, TailIsRespaced)
{
    // n = 12, e = 2, b = 2: positions up to 9, the second at least 4 after the first.
    auto calc = MakeCalculator(Range(12), Column(Range(12)));
    ColumnVector pos(2);
    pos(1) = 3.0;
    pos(2) = 7.0;
    std::vector<std::pair<double, double>> seen;
    while (calc->IncrementGrid(2, pos)) seen.emplace_back(pos(1), pos(2));
    const std::vector<std::pair<double, double>> expected = {{3, 8}, {3, 9}, {4, 8}, {4, 9}, {5, 9}};
    EXPECT_EQ(expected, seen);
}

TEST(GridSearch, RecordsItselfWhenAsked)
{
    const std::vector<double> x = Range(10);
    auto calc = MakeCalculator(x, Column(x));
    PrepareWeights(*calc, 0.0);
    const int32_t G = calc->FindGridPoints(2, 2, 0);
    calc->PreCalcXWX();
    const std::string folder = ::testing::TempDir();
    calc->SetUnitTest(true, BmString(folder.c_str()), BmString("_engine"));
    ColumnVector bms, param, ssmin(1);
    Matrix ssgrd;
    calc->GridSearch(1, 1, bms, param, ssmin, G, ssgrd, nullptr);
    UnitTestLineList lines;
    const std::string file = folder + "UnitTest_GridSearch_engine";
    ASSERT_TRUE(UnitTest_ReadResultsFile(&lines, BmString(file.c_str())));
    ASSERT_GT(lines.GetNumElements(), 4u);
    EXPECT_STREQ("GridSearch", lines.GetElement(0).GetElement(1).GetCString());
    // The Parameters section opens with the number of data sets, then the bendmarks, the
    // grid and the observations, each a long variable of its own line.
    std::vector<std::pair<std::string, std::string>> longs;
    for (const UnitTestLine& line : lines)
        if (line.GetNumElements() >= 3 && line.GetElement(0) == "[Long Variable]")
            longs.emplace_back(line.GetElement(1).GetCString(), line.GetElement(2).GetCString());
    ASSERT_GE(longs.size(), 4u);
    EXPECT_EQ(longs[0], std::make_pair(std::string("lNY"), std::string("1")));
    EXPECT_EQ(longs[1], std::make_pair(std::string("wNBM"), std::string("1")));
    EXPECT_EQ(longs[2].first, "wNGrid");
    EXPECT_EQ(longs[3], std::make_pair(std::string("gwNObs"), std::string("10")));
    bool final = false;
    for (const UnitTestLine& line : lines)
        for (const BmString& cell : line)
            if (cell == "Final Values") final = true;
    EXPECT_TRUE(final);
    std::remove(file.c_str());
}

namespace {

bool SameBits(const Matrix& a, const Matrix& b)
{
    if (a.Nrows() != b.Nrows() || a.Ncols() != b.Ncols()) return false;
    return a.Storage() == 0 ||
           std::memcmp(a.Store(), b.Store(), sizeof(double) * static_cast<size_t>(a.Storage())) == 0;
}

// The profile as the tables read it: the same cells reached (1e50 exactly where the exhaustive
// path leaves it); for each bendmark, walking in from either end up to the first cell at most
// the bendmark limits' threshold T, every cell at most T where the exhaustive one's is and above
// T where it is above (the cells between are not read). Counts the cells whose value differs.
int32_t ExpectProfileAsTheLimitsReadIt(const Matrix& exhaustive, const Matrix& pruned, double T)
{
    EXPECT_EQ(exhaustive.Nrows(), pruned.Nrows());
    EXPECT_EQ(exhaustive.Ncols(), pruned.Ncols());
    if (exhaustive.Nrows() != pruned.Nrows() || exhaustive.Ncols() != pruned.Ncols()) return 0;
    const int32_t G = exhaustive.Nrows();
    int32_t differing = 0;
    for (int32_t j = 1; j <= exhaustive.Ncols(); ++j) {
        auto cell = [&](int32_t g) {
            const double want = exhaustive(g, j), got = pruned(g, j);
            SCOPED_TRACE("cell " + std::to_string(g) + ", " + std::to_string(j));
            EXPECT_EQ(want <= T, got <= T) << got << " vs " << want << ", T " << T;
            return want <= T;
        };
        int32_t first = G + 1;
        for (int32_t g = 1; g <= G; ++g)
            if (cell(g)) {
                first = g;
                break;
            }
        for (int32_t g = G; g > first; --g)
            if (cell(g)) break;
        for (int32_t g = 1; g <= G; ++g) {
            const double want = exhaustive(g, j), got = pruned(g, j);
            EXPECT_EQ(want == bmCalculator::kSSEUnset, got == bmCalculator::kSSEUnset) << "cell " << g << ", " << j;
            if (std::memcmp(&want, &got, sizeof(double)) != 0) ++differing;
        }
    }
    return differing;
}

// The grid search of one response through the location search's pruned path and through its
// own exhaustive one: the same bendmarks, parameters, error sum and cross products, bit for bit,
// the profile as the tables read it, and the tables' bendmark limits the same bits, with and
// without weights, grid points between observations, a straight line (every placement an exact
// fit: the first one wins), almost no weight on the last points, and bendmark limits at 0.05
// and 0.5 (a narrow threshold). With the unit-test record on, the profile is the whole exact
// one, bit for bit.
TEST(GridSearch, PrunedPathGivesTheSameBits)
{
    enum Shape { Noise, Line, Bends };
    struct Case { const char* name; int32_t n; int32_t k; int32_t gp; int32_t between; int weights; Shape shape; double alpha; };
    const Case cases[] = {{"k 2", 24, 2, 0, 2, 0, Noise, 0.05},
                          {"k 3, weighted", 30, 3, 0, 1, 1, Noise, 0.05},
                          {"k 4, grid points", 22, 4, 2, 2, 1, Noise, 0.05},
                          {"k 5", 30, 5, 0, 1, 0, Noise, 0.05},
                          {"k 5, limits at 0.5", 30, 5, 0, 1, 0, Noise, 0.5},
                          {"k 3, straight line", 24, 3, 0, 2, 0, Line, 0.05},
                          {"k 3, two clear bends, 40 points", 40, 3, 0, 2, 0, Bends, 0.05},
                          {"k 4, two clear bends, grid points", 36, 4, 1, 2, 1, Bends, 0.05},
                          {"k 4, almost no weight on the tail", 28, 4, 0, 2, 2, Noise, 0.05}};
    TestRng rng(45);
    int32_t differing = 0;
    for (const Case& c : cases) {
      for (bool record : {false, true}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(record ? "unit-test record on" : "unit-test record off");
        const std::vector<double> x = Range(c.n, 1990.0);
        Matrix Y = RandomSeries(rng, x, 1);
        for (int32_t i = 1; i <= c.n; ++i) {
            const double t = i - 1;
            if (c.shape == Line) Y(i, 1) = 2.0 + 0.5 * t;
            if (c.shape == Bends)
                Y(i, 1) = 2.0 + 0.5 * t - 1.2 * std::max(0.0, t - 12.0) + 1.5 * std::max(0.0, t - 25.0) +
                          0.05 * rng.Normal();
        }
        std::vector<double> w(x.size(), 1.0);
        for (size_t i = 0; i < w.size(); ++i) {
            if (c.weights == 1) w[i] = 0.5 + rng.Uniform();
            if (c.weights == 2 && i + 4 >= w.size()) w[i] = 1e-9;
        }
        auto calc = MakeCalculator(x, Y, w, [&](bmSession& s) {
            s.SetInt(bmSession::GRID_POINTS_BETWEEN, c.gp);
            s.SetDouble(bmSession::BENDMARK_ALPHA, c.alpha);
        });
        PrepareWeights(*calc, 0.0);
        const std::string folder = ::testing::TempDir();
        if (record) calc->SetUnitTest(true, BmString(folder.c_str()), BmString("_pruned"));
        const int32_t G = calc->FindGridPoints(2, c.between, c.gp);
        calc->PreCalcXWX();
        struct Out { ColumnVector bms, param, ssmin; Matrix ssgrd, xwx; bmTable table; };
        auto full = [](const SymmetricMatrix& S) {
            Matrix M(S.Nrows(), S.Nrows());
            for (int32_t r = 1; r <= S.Nrows(); ++r)
                for (int32_t c = 1; c <= S.Nrows(); ++c) M(r, c) = S(r, c);
            return M;
        };
        Out got[2];
        const bm_models::SearchPath paths[2] = {bm_models::SearchPath::Exhaustive,
                                                       bm_models::SearchPath::Pruned};
        for (int i = 0; i < 2; ++i) {
            bm_models::setSearchPathOverride(paths[i]);
            got[i].ssmin.ReSize(1);
            calc->GridSearch(1, c.k, got[i].bms, got[i].param, got[i].ssmin, G, got[i].ssgrd, nullptr);
            got[i].xwx = full(calc->gmXWX);
            calc->Table(false, c.k, got[i].bms, got[i].ssmin, got[i].param, G, got[i].ssgrd, &got[i].table,
                        bmSession::SEL_BIC, 0.0);
        }
        bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
        if (record) std::remove((folder + "UnitTest_GridSearch_pruned").c_str());
        EXPECT_TRUE(SameBits(got[0].bms, got[1].bms));
        EXPECT_TRUE(SameBits(got[0].param, got[1].param));
        EXPECT_TRUE(SameBits(got[0].ssmin, got[1].ssmin));
        EXPECT_TRUE(SameBits(got[0].xwx, got[1].xwx));
        if (record) {
            EXPECT_TRUE(SameBits(got[0].ssgrd, got[1].ssgrd));
        } else {
            // The tables' threshold, worked out here from the F quantile of the models' layer.
            const double sse = got[0].ssmin(1);
            const int32_t df = c.n - (2 + 2 * c.k);
            const double T = sse + c.k * (sse / df) * CommonMath::fQuantile(1.0 - c.alpha, c.k, df);
            differing += ExpectProfileAsTheLimitsReadIt(got[0].ssgrd, got[1].ssgrd, T);
        }
        for (int32_t j = 0; j < c.k; ++j) {
            const bmEstValue& a = got[0].table.GetBendmark(j);
            const bmEstValue& b = got[1].table.GetBendmark(j);
            const double av[3] = {a.GetValue(), a.GetLower(), a.GetUpper()};
            const double bv[3] = {b.GetValue(), b.GetLower(), b.GetUpper()};
            EXPECT_EQ(0, std::memcmp(av, bv, sizeof av)) << "bendmark " << j;
            EXPECT_EQ(a.HasValidCI(), b.HasValidCI());
        }
      }
    }
    // The limited profile is met: some cells above T were never fitted.
    EXPECT_GT(differing, 0);
}

}  // namespace
