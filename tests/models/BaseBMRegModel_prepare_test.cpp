// Tests of the fitting-data preparation and of the bendmark limits from an error-sum profile.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "models/BaseBMRegModel.h"
#include "models/detail/SearchKernel.h"
#include "stats/MatrixOperation.h"
#include "stats/MersenneTwister.h"

namespace {

// ColumnVector is indexed from 1, so the counter is incremented before each store.
ColumnVector vec(std::initializer_list<double> values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double x : values) v(++i) = x;
    return v;
}

// Each group gets Y = 0.5 X + g with g counted from 0, so the lines are exact and parallel with
// intercepts 0, 1, 2. Expected sums can therefore be worked out by hand.
BendMkActionData groups(std::initializer_list<ColumnVector> xs)
{
    BendMkActionData d;
    const int32_t G = static_cast<int32_t>(xs.size());
    d.capcvX.initialize(G);
    d.capcvY.initialize(G);
    int32_t g = 0;
    for (const ColumnVector& x : xs) {
        d.capcvX[g] = x;
        // Copying X first gives Y its length; the loop then overwrites every value.
        d.capcvY[g] = x;
        for (int32_t i = 1; i <= x.Nrows(); ++i) d.capcvY[g](i) = 0.5 * x(i) + g;
        ++g;
    }
    return d;
}

void prepare(BaseBMRegModel_FittingData& fd, const BendMkActionData& d, int32_t modelType, int32_t jump,
             double jumpPoint, int32_t nMid, const OneDimensionArray<ColumnVector>& extra = {})
{
    const int32_t N = d.GetNumObservations();
    // The weights travel inside fd, not as arguments, so they have to be in place before the call.
    // With the identity as weight, the weighted products reduce to plain sums.
    fd.mW = MatrixOperation::identityMatrix(N);
    fd.mV = fd.mW;
    fd.mSqrtW = fd.mW;
    fd.mSqrtV = fd.mW;
    BaseBMRegModel model;
    model.prepare_BaseBMRegModel_FittingData(fd, d, extra, ColumnVector(), false, modelType, jump, jumpPoint, 2, 2,
                                             nMid, 0);
}

TEST(Prepare, GridAndNextAllowed)
{
    BaseBMRegModel_FittingData fd;
    prepare(fd, groups({vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}), 1, 0, -1, 0);
    // The two arguments of 2 passed by prepare() keep two observations off each end: from X =
    // 1..10 the candidates left are 3..8.
    ASSERT_EQ(fd.cvGrid.Nrows(), 6);
    for (int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(fd.cvGrid(i), 2.0 + i);
        // The index points to the row after the candidate: candidate 1 is x = 3 in row 3 and has
        // index 4.
        EXPECT_EQ(fd.cvGridIndex(i), 3.0 + i);
    }
    EXPECT_EQ(fd.lMBETA, 2);
    // Two fixed columns, intercept and slope, followed by one hinge column per candidate.
    EXPECT_EQ(fd.mX0.Ncols(), 2 + 6);
    // Hinge column of candidate 1 (x = 3): 0 up to x = 3, then x - 3.
    EXPECT_EQ(fd.mX0(3, 3), 0.0);
    EXPECT_EQ(fd.mX0(10, 3), 7.0);
    ASSERT_EQ(fd.capcvY.GetSize().GetDimension(), 1);
    EXPECT_EQ(fd.mX0WY.Ncols(), 1);
    // With identity weights and y = 0.5 x this is the sum of 0.25 x^2, here 0.25 * 385 = 96.25.
    EXPECT_NEAR(fd.capdYWY[0], [] {
        double s = 0;
        for (int i = 1; i <= 10; ++i) s += 0.25 * i * i;
        return s;
    }(), 1e-12);

    BaseBMRegModel_FittingData mid;
    prepare(mid, groups({vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}), 1, 0, -1, 1);
    // One midpoint between neighbouring X values halves the step and also moves the ends out: 2.5
    // to 8.5 in steps of 0.5 gives 13 candidates.
    ASSERT_EQ(mid.cvGrid.Nrows(), 13);
    EXPECT_EQ(mid.cvGrid(1), 2.5);
    EXPECT_EQ(mid.cvGrid(13), 8.5);
}

TEST(Prepare, FixedColumnsOfTheTwoModelTypes)
{
    const BendMkActionData one = groups({vec({0, 1, 2, 3, 4, 5, 6})});
    // With a single group both model types come down to one intercept and one slope.
    for (int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        BaseBMRegModel_FittingData fd;
        prepare(fd, one, type, 0, -1, 0);
        EXPECT_EQ(fd.lMBETA, 2);
        // Row 4 has x = 3, so a 1 here can come from the intercept column but not from the slope
        // column.
        EXPECT_EQ(fd.mX0(4, 1), 1.0);
    }
    // Parallel lines, three groups: one intercept column per group; equal X
    // values of different groups are one distinct value.
    const BendMkActionData three = groups({vec({0, 1, 2, 3, 4, 5}), vec({0, 1, 2, 3, 4, 5}), vec({2, 3, 4, 5, 6, 7})});
    BaseBMRegModel_FittingData fd;
    prepare(fd, three, 2, 0, -1, 0);
    // Three intercepts and the common slope. The distinct X values are 0..7, since group 3 adds
    // just 6 and 7.
    EXPECT_EQ(fd.lMBETA, 4);
    EXPECT_EQ(fd.cvDistinctX.Nrows(), 8);
    for (int32_t r = 7; r <= 12; ++r) {  // group 2
        EXPECT_EQ(fd.mX0(r, 1), 0.0);
        EXPECT_EQ(fd.mX0(r, 2), 1.0);
        EXPECT_EQ(fd.mX0(r, 3), 0.0);
    }
    EXPECT_EQ(fd.mX0(13, 4), 2.0);  // the slope column holds X
    BaseBMRegModel_FittingData same;
    prepare(same, three, 1, 0, -1, 0);
    EXPECT_EQ(same.lMBETA, 2);
    // Row 13 is the first of group 3. Under type 1 it shares the single intercept column, where
    // type 2 would hold 0 in column 1.
    EXPECT_EQ(same.mX0(13, 1), 1.0);
}

TEST(Prepare, JumpColumnAndExtraResponses)
{
    const BendMkActionData d = groups({vec({0, 1, 2, 3, 4, 5, 6, 7})});
    OneDimensionArray<ColumnVector> extra;
    // Element 0 stands for the response of the data and is left empty here; the extra responses
    // start at element 1.
    extra.initialize(3);
    extra[1] = vec({1, 1, 1, 1, 1, 1, 1, 1});
    extra[2] = vec({0, 1, 0, 1, 0, 1, 0, 1});
    BaseBMRegModel_FittingData fd;
    prepare(fd, d, 1, 1, 3.0, 0, extra);
    const int32_t C = fd.mX0.Ncols();
    // Two fixed columns, hinges for the candidates 2..5, and the jump column last.
    EXPECT_EQ(C, 2 + 4 + 1);
    EXPECT_EQ(fd.mX0(3, C), 0.0);  // x = 2
    EXPECT_EQ(fd.mX0(4, C), 1.0);  // x = 3, exactly the jump point
    ASSERT_EQ(fd.capcvY.GetSize().GetDimension(), 3);
    EXPECT_EQ(fd.capdYWY[1], 8.0);
    // Four of the eight alternating values are 1. The sum over response 1 counts all eight ones.
    EXPECT_EQ(fd.capdYWY[2], 4.0);
    EXPECT_EQ(fd.mX0WY.Ncols(), 3);
    EXPECT_EQ(fd.mX0WY(1, 2), 8.0);  // column of ones times ones

    // The length check names the response by its index in the array, so the short vector at
    // element 2 is reported as response 2.
    extra[2] = vec({1, 2, 3});
    BaseBMRegModel_FittingData bad;
    try {
        prepare(bad, d, 1, 1, 3.0, 0, extra);
        ADD_FAILURE() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Response 2 has 3 values but the data have 8 observations");
    }
}

TEST(Prepare, WeightedSquaresOfDiagonalWeightsHaveTheBitsOfTheProducts)
{
    // y' W y of every response as ((y' W) y) gives it, for diagonal weights with
    // -0 off the diagonal, zero and tiny weights, responses with -0, negative and
    // (in one) infinite values, around the sizes where the products change their way.
    const double inf = std::numeric_limits<double>::infinity();
    for (int32_t N : {9, 16, 17, 18, 19, 30, 61}) {
        ColumnVector x(N);
        for (int32_t i = 1; i <= N; ++i) x(i) = i;
        const BendMkActionData d = groups({x});
        OneDimensionArray<ColumnVector> extra;
        extra.initialize(4);
        for (int32_t r = 1; r <= 3; ++r) {
            extra[r].ReSize(N);
            // Response 2 is scaled so that its squares, near 1e-340, fall below the smallest
            // double and underflow. The -0.0 entries make the sign of a zero result matter.
            for (int32_t i = 1; i <= N; ++i)
                extra[r](i) = (i + r) % 5 == 0 ? -0.0 : std::sin(0.9 * i * r) * (r == 2 ? 1e-170 : 3.0);
        }
        // Infinity times an off-diagonal zero is NaN, so a shortcut that reads just the diagonal
        // can differ from the full product on this response.
        extra[3](N / 2) = inf;
        Matrix W(N, N);
        for (int32_t i = 1; i <= N; ++i) {
            // The zero test comes first, so a row such as 42, divisible by both 6 and 7, gets
            // weight 0 and not 1e-300.
            W(i, i) = i % 6 == 0 ? 0.0 : (i % 7 == 0 ? 1e-300 : 0.25 + 0.01 * i);
            if (i < N && i % 4 == 1) W(i, i + 1) = -0.0;
        }
        BaseBMRegModel_FittingData fd;
        // These weights replace the identity that prepare() would store, which is why the
        // preparation is called directly here.
        fd.mW = W;
        fd.mV = W;
        fd.mSqrtW = W;
        fd.mSqrtV = W;
        BaseBMRegModel model;
        model.prepare_BaseBMRegModel_FittingData(fd, d, extra, ColumnVector(), false, 1, 0, -1.0, 2, 2, 0, 0);
        ASSERT_EQ(fd.capdYWY.GetSize().GetDimension(), 4);
        for (int32_t r = 0; r < 4; ++r) {
            const ColumnVector& y = fd.capcvY[r];
            // The parentheses fix the order of the products; another grouping could round
            // differently and the comparison is exact.
            const double want = ((y.t() * W) * y)(1, 1);
            const double got = fd.capdYWY[r];
            // NaN compares unequal even to itself, so that case is tested by kind.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << "N = " << N << ", response " << r;
            } else {
                EXPECT_EQ(got, want) << "N = " << N << ", response " << r;
                // 0.0 == -0.0 holds, so the sign of a zero needs a check of its own.
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << "N = " << N << ", response " << r;
            }
        }
    }
}

TEST(BendmarkLimits, ThresholdAndWidening)
{
    // Marks a candidate the search did not visit. Such a neighbour stops the widening, as the
    // second case shows around the minimum at 11.
    const double U = 1e50;
    const ColumnVector grid = vec({10, 11, 12, 13, 14});
    struct Case {
        const char* name;
        std::vector<double> profile;
        int32_t N;
        double lower, upper;
    };
    // N = 5 with lMBETA 2 and k 1: df = 1, s^2 = SSEmin, threshold
    // 1 + F(0.95; 1, 1) = 1 + 161.4476; N = 4: df = 0, threshold SSEmin.
    const Case cases[] = {
        {"df 0: the minimum widened by one step each way", {5, 3, 1, 2, 6}, 4, 11, 13},
        {"never onto an unvisited candidate", {U, 1, U, 3, 4}, 4, 11, 11},
        {"at the ends of the grid", {1, 3, 4, 5, 9}, 4, 10, 11},
        {"df 1: everything within 1 + F(0.95; 1, 1)", {500, 100, 1, 150, 170}, 5, 10, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix profile(5, 1);
        for (int32_t i = 1; i <= 5; ++i) profile(i, 1) = c.profile[static_cast<size_t>(i - 1)];
        Matrix ci;
        // Each profile has its minimum at 1, which is the 1.0 passed here. The following 2 and 1
        // give df = N - 2 - 2 * 1.
        BaseBMRegModel::calcBendmarkCIs(ci, profile, c.N, grid, 1.0, 2, 1, 0.05);
        ASSERT_EQ(ci.Nrows(), 1);
        ASSERT_EQ(ci.Ncols(), 2);
        EXPECT_EQ(ci(1, 1), c.lower);
        EXPECT_EQ(ci(1, 2), c.upper);
    }
}

TEST(SearchKernelInverse, SameBitsAsTheStatisticsLayer)
{
    MersenneTwister mt;
    mt.SetSeed(4);
    for (int32_t trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        // Sizes run from 2 to 8, and three more rows than columns let X'X reach full rank when the
        // columns are independent.
        const int32_t n = 2 + trial % 7;
        const int32_t rows = n + 3;
        Matrix X(rows, n);
        for (int32_t i = 1; i <= rows; ++i)
            for (int32_t j = 1; j <= n; ++j) X(i, j) = mt.Generate() - 0.3;
        // In trial 3, for example, n is 5 and column 5 becomes the sum of columns 1 and 2. X'X is
        // then singular up to rounding, so both routines have to make the same rank decision.
        if (trial % 3 == 0)  // a dependent column
            for (int32_t i = 1; i <= rows; ++i) X(i, n) = X(i, 1) + X(i, 2);
        const SymmetricMatrix A(X.t() * X);
        Matrix G;
        int16_t rank16 = 0;
        const bool ok = MatrixOperation::generalizedInverse(A, G, rank16);
        std::vector<double> g(static_cast<size_t>(n * n));
        int32_t rank = 0;
        // The kernel works on a bare n by n array, so the symmetric matrix is expanded to full
        // storage first.
        const Matrix full(A);
        EXPECT_EQ(bm_models_detail::ldlGeneralizedInverse(full.Store(), n, g.data(), rank), ok);
        EXPECT_EQ(rank, rank16);
        // Exact equality is intended: a tolerance would hide a change in the order of operations.
        for (int32_t i = 0; i < n * n; ++i) EXPECT_EQ(g[static_cast<size_t>(i)], G.Store()[i]) << i;
    }
}

}  // namespace

namespace {

TEST(Prepare, DataWithAJumpColumnSearchedWithoutIt)
{
    BendMkActionData d = groups({vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})});
    // A V-shaped response with its turn between x = 5 and x = 6 plus a small wave, so the best
    // candidate is clear without a perfect fit.
    for (int32_t i = 1; i <= 12; ++i) d.capcvY[0](i) = std::fabs(i - 6.5) + 0.01 * std::sin(3.0 * i);
    BaseBMRegModel_FittingData withJump, without;
    prepare(withJump, d, 1, 1, 5.0, 0);
    prepare(without, d, 1, 0, -1.0, 0);
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput a, b;
    // The first fitting data carry a jump column at the end of mX0, but the search is told there
    // is no jump. It has to leave that column out and agree exactly with data prepared without it.
    model.findTheBestTau(a, d.capcvX, withJump.capcvY, withJump.cvGrid, withJump.cvGridIndex, 1, 2, 0.05, 0,
                         withJump.mW, withJump.mX0WX0, withJump.mX0, withJump.mX0WY, withJump.capdYWY, 0, "NO",
                         nullptr);
    model.findTheBestTau(b, d.capcvX, without.capcvY, without.cvGrid, without.cvGridIndex, 1, 2, 0.05, 0,
                         without.mW, without.mX0WX0, without.mX0, without.mX0WY, without.capdYWY, 0, "NO", nullptr);
    EXPECT_EQ(a.cvTau(1), b.cvTau(1));
    EXPECT_EQ(a.dRSS, b.dRSS);
    // Intercept, slope and one slope change: no coefficient for the jump column.
    EXPECT_EQ(a.cvBetaDelta.Nrows(), 3);
}

}  // namespace
