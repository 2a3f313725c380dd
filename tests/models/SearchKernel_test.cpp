// Tests of the bendmark location search kernel: generalized inverse and agreement with a brute-force refit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"
#include "models/detail/SearchKernel.h"
#include "models/detail/SearchKernelLanes.h"
#include "models/detail/SearchKernelScan.h"
#include "stats/GeneralCombination.h"
#include "stats/MersenneTwister.h"
#include "SearchKernelProblem.h"

using bm_models_detail::LocationSearch;
using bm_models_detail::LocationSearchInput;
using bm_models_detail::LocationSearchResult;
using bm_models_detail::ldlGeneralizedInverse;
using search_kernel_test::Problem;
using search_kernel_test::inputFor;
using search_kernel_test::makeProblem;

namespace {

// ---------------------------------------------------------------------------
// Generalized inverse: values worked out by hand from the decomposition.

TEST(SearchKernelInverse, HandWorkedMatrices)
{
    // Matrices are stored row by row. The flag ok is the expected return value, and a case with ok
    // false still states the rank and output expected at the point where the routine gives up.
    struct Case {
        const char* name;
        int32_t n;
        std::vector<double> a;
        std::vector<double> g;
        int32_t rank;
        bool ok;
    };
    // In the rank 2 case the second pivot is 1 - 2 * 0.5 = 0, so row and column 2 become zero and
    // the rest is the inverse of {4, 2, 2, 3}. In the negative pivot case the second pivot is 1 -
    // 2 * 2 = -3: the routine stops after one pivot and leaves 1/d = 1 on the diagonal, the
    // factors 2 and 2 beside it, and 0 in the last cell.
    const Case cases[] = {
        {"positive definite 2x2", 2, {4, 2, 2, 3}, {0.375, -0.25, -0.25, 0.5}, 2, true},
        {"rank 2 of 3, second pivot exactly 0", 3, {4, 2, 2, 2, 1, 1, 2, 1, 3},
         {0.375, 0, -0.25, 0, 0, 0, -0.25, 0, 0.5}, 2, true},
        {"zero diagonal dropped", 2, {0, 0, 0, 2}, {0, 0, 0, 0.5}, 1, true},
        {"negative pivot leaves the work matrix", 2, {1, 2, 2, 1}, {1, 2, 2, 0}, 1, false},
        {"tridiagonal 3x3", 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, {0.75, 0.5, 0.25, 0.5, 1, 0.5, 0.25, 0.5, 0.75}, 3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill of -7 is no expected value, so an element the routine leaves unwritten fails
        // the comparison, including those that should be 0.
        std::vector<double> g(c.a.size(), -7.0);
        int32_t rank = -1;
        const bool ok = ldlGeneralizedInverse(c.a.data(), c.n, g.data(), rank);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(rank, c.rank);
        for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], c.g[i], 1e-15) << "element " << i;
    }
}

TEST(SearchKernelInverse, ReproducesTheMatrixOnItsRange)
{
    // A G A = A for a singular cross product: columns 1 + 2 = column 3.
    const int32_t n = 4;
    // Each row is one observation. The third column is the sum of the first two (1 + 0 = 1, 1 + 1
    // = 2, and so on), so the 4 x 4 cross product has rank 3.
    const double x[5][4] = {{1, 0, 1, 2}, {1, 1, 2, -1}, {0, 1, 1, 3}, {2, 1, 3, 0.5}, {1, 3, 4, 1}};
    std::vector<double> a(16, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int r = 0; r < 5; ++r) a[i * n + j] += x[r][i] * x[r][j];
    std::vector<double> g(16);
    int32_t rank = 0;
    // A stop here is needed because g holds no generalized inverse when the decomposition fails,
    // and the product below would mean nothing.
    ASSERT_TRUE(ldlGeneralizedInverse(a.data(), n, g.data(), rank));
    EXPECT_EQ(rank, 3);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double v = 0.0;
            for (int p = 0; p < n; ++p)
                for (int q = 0; q < n; ++q) v += a[i * n + p] * g[p * n + q] * a[q * n + j];
            // The bound grows with the size of the element: an absolute 1e-9 near 0, about a
            // relative 1e-9 for large values.
            EXPECT_NEAR(v, a[i * n + j], 1e-9 * (1.0 + std::fabs(a[i * n + j])));
        }
}

// ---------------------------------------------------------------------------
// Brute force: every placement refitted from scratch with full matrices.

struct BruteResult {
    // One entry per response, infinity until a placement has been fitted.
    std::vector<double> sse;
    // The best placement of each response as 1-based candidate numbers, zeros until one is found.
    std::vector<std::vector<int32_t>> pos;
    // For response 0 only: cell (candidate - 1) * k + j holds the smallest error sum over the
    // placements that have bendmark j at that candidate.
    std::vector<double> profile;
};

// The refit of every placement, written from the definition: design columns,
// X'WX picked from the cross products, G by the decomposition in Matrix form,
// beta = G X'WY, response 0 by its residuals, the others by y'Wy - b'X'Wy.
BruteResult bruteForce(const Problem& p)
{
    // Columns of one design: the fixed ones, one hinge per bendmark, and the jump column if there
    // is one.
    const int32_t pc = p.lMBETA + p.k + (p.hasJump ? 1 : 0);
    BruteResult out;
    out.sse.assign(static_cast<size_t>(p.R), std::numeric_limits<double>::infinity());
    out.pos.assign(static_cast<size_t>(p.R), std::vector<int32_t>(static_cast<size_t>(p.k), 0));
    // A candidate that no placement uses for bendmark j keeps 1e50. The cells are later compared
    // exactly, so the kernel has to use the same starting value.
    out.profile.assign(static_cast<size_t>(p.L * p.k), 1e50);
    ColumnVector pos(p.k);
    // With no admissible placement the starting values are returned as they are.
    if (!GeneralCombination::firstGridCombination(pos, p.gridIndex)) return out;
    do {
        std::vector<int32_t> cols;
        for (int32_t j = 1; j <= p.lMBETA; ++j) cols.push_back(j);
        // Candidate numbers start at 1 and their columns follow the fixed ones: with lMBETA = 2,
        // candidate 4 is column 6. The jump column comes after all L candidates.
        for (int32_t j = 1; j <= p.k; ++j) cols.push_back(p.lMBETA + static_cast<int32_t>(pos(j)));
        if (p.hasJump) cols.push_back(p.lMBETA + p.L + 1);
        Matrix A(pc, pc), X(p.N, pc), XWY(pc, p.R);
        for (int32_t a = 1; a <= pc; ++a) {
            // The cross products are picked from the precomputed matrix, not summed again from X,
            // because a new summation could round differently and break the comparison to the last
            // bit.
            for (int32_t b = 1; b <= pc; ++b) A(a, b) = p.X0WX0(cols[a - 1], cols[b - 1]);
            for (int32_t n = 1; n <= p.N; ++n) X(n, a) = p.X0(n, cols[a - 1]);
            for (int32_t r = 1; r <= p.R; ++r) XWY(a, r) = p.X0WY(cols[a - 1], r);
        }
        // Decomposition and inversion in the work matrix Wk.
        Matrix Wk(pc, pc);
        bool failed = false;
        for (int32_t i = 1; i <= pc && !failed; ++i) {
            const double a = A(i, i);
            double d = a;
            // Below the diagonal Wk holds the unit factor, above it the same values times their
            // pivot, so each product removes the part of the diagonal explained by an earlier
            // column.
            for (int32_t q = 1; q < i; ++q) d -= Wk(i, q) * Wk(q, i);
            // A pivot that has shrunk below 1e-8 of its diagonal counts as linearly dependent: for
            // a = 1, d = 1e-9 is dropped. The separate test for a == 0 is needed because 0 > 0 is
            // false.
            if (a * 1e-8 > std::fabs(d) || a == 0.0) {
                // Clearing the whole row and column takes this column out of all later sums and
                // gives it a coefficient of 0.
                for (int32_t j = 1; j <= pc; ++j) Wk(i, j) = Wk(j, i) = 0.0;
                continue;
            }
            // This comes after the tolerance test, so a slightly negative pivot caused by rounding
            // is dropped and only a clearly negative one ends the decomposition. Wk then keeps its
            // partial factors, and the fit below uses them as they stand.
            if (d < 0) { failed = true; break; }
            Wk(i, i) = 1.0 / d;
            for (int32_t j = i + 1; j <= pc; ++j) {
                double t = A(i, j);
                for (int32_t q = 1; q < i; ++q) t -= Wk(q, i) * Wk(j, q);
                Wk(i, j) = t;
                // The factor is multiplied by the reciprocal, not divided by d, since the two can
                // differ in the last bit.
                Wk(j, i) = (1.0 / d) * t;
            }
        }
        if (!failed) {
            // The inverse is built in the upper triangle, so the scaled factors there must go
            // first. The diagonal keeps 1/d and the lower triangle keeps the unit factor that the
            // next loops read.
            for (int32_t r = 1; r <= pc; ++r)
                for (int32_t c = r + 1; c <= pc; ++c) Wk(r, c) = 0.0;
            // The order matters: columns run from last to first and rows from the diagonal up, so
            // every element of the inverse read here is already final. For {4, 2, 2, 3} the factor
            // is 0.5 and the pivots are 4 and 2: first 0.5, then 0 - 0.5 * 0.5 = -0.25, then 0.25
            // + 0.25 * 0.5 = 0.375.
            for (int32_t c = pc; c >= 1; --c)
                for (int32_t r = c; r >= 1; --r) {
                    double v = Wk(r, c);
                    for (int32_t t = r + 1; t <= c; ++t) v -= Wk(t, c) * Wk(t, r);
                    for (int32_t u = c + 1; u <= pc; ++u) v -= Wk(c, u) * Wk(u, r);
                    Wk(r, c) = v;
                }
            // Mirroring overwrites the unit factor, so it can only happen once the whole upper
            // triangle is finished.
            for (int32_t a = 1; a <= pc; ++a)
                for (int32_t b = a + 1; b <= pc; ++b) Wk(b, a) = Wk(a, b);
        }
        Matrix B(pc, p.R);
        for (int32_t i = 1; i <= pc; ++i)
            for (int32_t r = 1; r <= p.R; ++r) {
                double s = 0.0;
                for (int32_t j = 1; j <= pc; ++j) s += Wk(i, j) * XWY(j, r);
                B(i, r) = s;
            }
        std::vector<double> res(static_cast<size_t>(p.N));
        for (int32_t n = 1; n <= p.N; ++n) {
            double f = 0.0;
            for (int32_t a = 1; a <= pc; ++a) f += X(n, a) * B(a, 1);
            res[static_cast<size_t>(n - 1)] = p.Y[0][static_cast<size_t>(n - 1)] - f;
        }
        // The quadratic form res' W res is taken with the full W, so correlated errors are covered
        // too. It is summed column by column, and that order is part of the exact comparison.
        double sse0 = 0.0;
        for (int32_t j = 1; j <= p.N; ++j) {
            double t = 0.0;
            for (int32_t i = 1; i <= p.N; ++i) t += res[static_cast<size_t>(i - 1)] * p.W(i, j);
            sse0 += t * res[static_cast<size_t>(j - 1)];
        }
        std::vector<int32_t> pv(static_cast<size_t>(p.k));
        for (int32_t j = 1; j <= p.k; ++j) pv[static_cast<size_t>(j - 1)] = static_cast<int32_t>(pos(j));
        // The strict comparison keeps the first of several equal placements, which is the tie rule
        // the kernel is tested for.
        if (sse0 < out.sse[0]) { out.sse[0] = sse0; out.pos[0] = pv; }
        for (int32_t j = 0; j < p.k; ++j) {
            // For k = 2 and placement {4, 7} the cells are 3 * 2 + 0 = 6 and 6 * 2 + 1 = 13.
            double& cell = out.profile[static_cast<size_t>((pv[static_cast<size_t>(j)] - 1) * p.k + j)];
            if (cell > sse0) cell = sse0;
        }
        // Response 1 is the data column, handled above through its residuals; the others need only
        // their cross products and y'Wy.
        for (int32_t r = 2; r <= p.R; ++r) {
            double s = 0.0;
            for (int32_t i = 1; i <= pc; ++i) s += B(i, r) * XWY(i, r);
            const double sse = p.dYWY[static_cast<size_t>(r - 1)] - s;
            if (sse < out.sse[static_cast<size_t>(r - 1)]) {
                out.sse[static_cast<size_t>(r - 1)] = sse;
                out.pos[static_cast<size_t>(r - 1)] = pv;
            }
        }
    } while (GeneralCombination::nextGridCombination(pos, p.gridIndex));
    return out;
}


// A lanes value of 0 selects the widest width the processor supports; block is passed on as the
// response block size.
LocationSearchResult runKernel(const Problem& p, int32_t lanes = 0, int32_t block = 0)
{
    LocationSearchInput in = inputFor(p);
    // The comparisons read the error sum and placement of every response, so these have to be
    // kept.
    in.keepPerResponse = true;
    in.lanes = lanes;
    in.responseBlock = block;
    LocationSearch search(in);
    LocationSearchResult result;
    search.Run(result);
    return result;
}

// Same arithmetic in the same order: every SSE, placement and profile cell
// equal to the last bit.
void expectBruteForceBits(const LocationSearchResult& fast, const BruteResult& brute, const Problem& p)
{
    for (int32_t r = 0; r < p.R; ++r) {
        SCOPED_TRACE(r);
        // Exact equality is intended: a tolerance would hide a change in the order of the
        // floating-point operations.
        EXPECT_EQ(fast.ssePerResponse[static_cast<size_t>(r)], brute.sse[static_cast<size_t>(r)]);
        for (int32_t j = 0; j < p.k; ++j)
            EXPECT_EQ(fast.bestPosPerResponse[static_cast<size_t>(r * p.k + j)],
                      brute.pos[static_cast<size_t>(r)][static_cast<size_t>(j)]);
    }
    // The separately reported result for response 0 must match the first entry of the per-response
    // arrays as well.
    EXPECT_EQ(fast.sse0, brute.sse[0]);
    EXPECT_EQ(fast.bestPos0, brute.pos[0]);
    // A size mismatch stops here, before the loop could index past the end of the shorter vector.
    ASSERT_EQ(fast.profile.size(), brute.profile.size());
    for (size_t i = 0; i < fast.profile.size(); ++i) EXPECT_EQ(fast.profile[i], brute.profile[i]) << i;
}

TEST(SearchKernel, AgreesWithBruteForceRefitOfEveryPlacement)
{
    struct Case {
        const char* name;
        int32_t n, groups, k, R;
        bool jump, ar1;
    };
    const Case cases[] = {
        {"k 0, one group", 14, 1, 0, 5, false, false},
        {"k 1, one group", 14, 1, 1, 5, false, false},
        {"k 2, one group, AR(1) band", 18, 1, 2, 7, false, true},
        {"k 3, one group", 20, 1, 3, 9, false, false},
        {"k 2, two groups parallel", 16, 2, 2, 6, false, false},
        {"k 2 with a jump", 18, 1, 2, 4, true, false},
        {"k 1, three groups, jump and AR(1)", 12, 3, 1, 3, true, true},
    };
    // Every case gets its own seed, so the data differ between cases but are the same on each run.
    uint32_t seed = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem p = makeProblem(c.n, c.groups, c.k, c.R, c.jump, c.ar1, seed++);
        const BruteResult brute = bruteForce(p);
        const LocationSearchResult fast = runKernel(p);
        ASSERT_TRUE(fast.admissible);
        EXPECT_FALSE(fast.cancelled);
        expectBruteForceBits(fast, brute, p);
    }
}

TEST(SearchKernel, FirstOfEqualErrorSumsWins)
{
    // Two identical hinge candidates (an x value equal for both): every
    // placement through the second copy ties with the first one.
    Problem p = makeProblem(14, 1, 1, 2, false, false, 5);
    // Columns of candidates 4 and 5. The copy below relies on c1 < c2: when a reaches c2, the
    // entries (c2, c1) and (c1, c2) already hold the diagonal value of c1, so (c2, c2) receives it
    // too.
    const int32_t c1 = p.lMBETA + 4, c2 = p.lMBETA + 5;
    for (int32_t n = 1; n <= p.N; ++n) p.X0(n, c2) = p.X0(n, c1);
    for (int32_t a = 1; a <= p.C; ++a) {
        p.X0WX0(a, c2) = p.X0WX0(a, c1);
        p.X0WX0(c2, a) = p.X0WX0(c1, a);
    }
    for (int32_t r = 1; r <= p.R; ++r) p.X0WY(c2, r) = p.X0WY(c1, r);
    // Make candidate 4 (and so its copy 5) the best by a response with its bend there.
    for (int32_t n = 0; n < p.N; ++n) {
        const double x = n;
        // The slope changes from 1 to -2 at x = 5.
        p.Y[0][static_cast<size_t>(n)] = 2.0 + x - 3.0 * std::max(0.0, x - 5.0);
    }
    // The response was replaced, so its cross products are computed again. Only the diagonal of W
    // is used, as this problem has no AR(1) band. Column c2 equals c1 by now, so both get the same
    // sum and the tie stays exact.
    for (int32_t a = 1; a <= p.C; ++a) {
        double s = 0.0;
        for (int32_t n = 1; n <= p.N; ++n) s += p.X0(n, a) * p.W(n, n) * p.Y[0][static_cast<size_t>(n - 1)];
        p.X0WY(a, 1) = s;
    }
    const LocationSearchResult fast = runKernel(p);
    ASSERT_EQ(fast.bestPos0.size(), 1u);
    EXPECT_EQ(fast.bestPos0[0], 4);
}

TEST(SearchKernel, NoAdmissiblePlacement)
{
    // 14 points give 10 candidates; with next allowed i + 3, four bendmarks
    // need 1, 4, 7, 10, and five cannot be placed.
    const Problem ok = makeProblem(14, 1, 4, 2, false, false, 3);
    EXPECT_TRUE(runKernel(ok).admissible);
    EXPECT_EQ(runKernel(ok).combinations, 1);
    // Five bendmarks would need a last candidate of at least 1 + 4 * 3 = 13, beyond the 10 there
    // are.
    const Problem none = makeProblem(14, 1, 5, 2, false, false, 3);
    EXPECT_FALSE(runKernel(none).admissible);
}

class CancelAfter : public BmNullProgress {
public:
    // The argument is the number of polls answered with "not cancelled" before the first
    // "cancelled".
    explicit CancelAfter(int calls) : m_left(calls) {}
    // With 3 the counter reads 3, 2 and 1 on the first three polls, which return false; the fourth
    // sees 0 and returns true, as do later ones.
    bool GetIsCancelled() const override { return m_left-- <= 0; }

private:
    // Mutable because the poll is a const method yet has to count.
    mutable int m_left;
};

TEST(SearchKernel, CancellationStopsAtOnce)
{
    const Problem p = makeProblem(20, 1, 2, 3, false, false, 9);
    LocationSearchInput in;
    in.N = p.N; in.C = p.C; in.R = p.R; in.L = p.L; in.k = p.k; in.lMBETA = p.lMBETA;
    in.mX0 = p.X0.Store(); in.mX0WX0 = p.X0WX0.Store(); in.mX0WY = p.X0WY.Store();
    in.dYWY = p.dYWY.data(); in.y0 = p.Y[0].data(); in.mW = p.W.Store(); in.cvGridIndex = &p.gridIndex;
    // The input holds only a pointer to the progress object, so the object has to live until Run
    // returns.
    CancelAfter progress(3);
    in.progress = &progress;
    LocationSearch search(in);
    LocationSearchResult result;
    search.Run(result);
    EXPECT_TRUE(result.cancelled);
    // Three polls passed and three placements were counted, so the search must poll once per
    // placement, before counting it.
    EXPECT_EQ(result.combinations, 3);
}

// ---------------------------------------------------------------------------
// Vector widths: every width the processor has gives the bits of the 2-lane
// scan and of the brute-force refit, whole blocks of responses or not.

std::vector<int32_t> availableLanes()
{
    // Widths are in ascending order, so the front is the 2-lane reference and the back is the
    // widest one supported.
    std::vector<int32_t> lanes;
    for (int32_t w : {2, 4, 8})
        if (bm_models_detail::searchLanesSupported(w)) lanes.push_back(w);
    return lanes;
}

void expectSameSearch(const LocationSearchResult& a, const LocationSearchResult& b)
{
    EXPECT_EQ(a.admissible, b.admissible);
    EXPECT_EQ(a.combinations, b.combinations);
    EXPECT_EQ(a.sse0, b.sse0);
    EXPECT_EQ(a.bestPos0, b.bestPos0);
    ASSERT_EQ(a.ssePerResponse.size(), b.ssePerResponse.size());
    for (size_t r = 0; r < a.ssePerResponse.size(); ++r)
        EXPECT_EQ(a.ssePerResponse[r], b.ssePerResponse[r]) << "response " << r;
    EXPECT_EQ(a.bestPosPerResponse, b.bestPosPerResponse);
    ASSERT_EQ(a.profile.size(), b.profile.size());
    for (size_t i = 0; i < a.profile.size(); ++i) EXPECT_EQ(a.profile[i], b.profile[i]) << "profile " << i;
    // The coefficients of response 0 are compared only here; the brute-force check does not look
    // at them.
    EXPECT_EQ(a.beta0, b.beta0);
}

// Candidate c2 made a copy of candidate c1 in every cross product: each
// placement through c2 ties with the one through c1 for every response.
void duplicateCandidate(Problem& p, int32_t c1, int32_t c2)
{
    const int32_t a1 = p.lMBETA + c1, a2 = p.lMBETA + c2;
    for (int32_t n = 1; n <= p.N; ++n) p.X0(n, a2) = p.X0(n, a1);
    for (int32_t a = 1; a <= p.C; ++a) {
        p.X0WX0(a, a2) = p.X0WX0(a, a1);
        p.X0WX0(a2, a) = p.X0WX0(a1, a);
    }
    // Setting the diagonal explicitly makes the result independent of which of the two candidates
    // comes first.
    p.X0WX0(a2, a2) = p.X0WX0(a1, a1);
    for (int32_t r = 1; r <= p.R; ++r) p.X0WY(a2, r) = p.X0WY(a1, r);
}

TEST(SearchKernelLanes, EveryWidthGivesTheBitsOfTwoLanesAndOfTheRefit)
{
    struct Case {
        const char* name;
        int32_t n, groups, k, R;
        bool jump, ar1;
        // Passed on to makeProblem as its last argument. The flag ties below makes candidate 5 a
        // copy of candidate 4, so that equal error sums occur in every response.
        int32_t between;
        bool ties;
    };
    // R counts the data column: 17 and 33 scan 16 and 32 responses, the
    // others leave a part of a vector over.
    const Case cases[] = {
        {"k 0", 12, 1, 0, 17, false, false, 0, false},
        {"k 0 with a jump, AR(1)", 12, 1, 0, 23, true, true, 0, false},
        {"k 1, grid points 2", 12, 1, 1, 21, false, false, 2, false},
        {"k 1 with a jump", 14, 1, 1, 33, true, false, 0, true},
        {"k 2, two groups", 14, 2, 2, 19, false, false, 0, false},
        {"k 2, grid points 2, jump", 13, 1, 2, 17, true, false, 2, true},
        {"k 3, AR(1)", 18, 1, 3, 26, false, true, 0, true},
        {"k 3, grid points 2", 16, 1, 3, 17, false, false, 2, false},
        {"k 4 with a jump", 19, 1, 4, 30, true, false, 0, false},
        {"k 4, grid points 2", 17, 1, 4, 9, false, false, 2, true},
        {"k 5", 21, 1, 5, 41, false, false, 0, true},
        {"k 5, two groups, jump", 19, 2, 5, 18, true, false, 0, false},
        {"k 6, grid points 2", 21, 1, 6, 25, false, false, 2, false},
        {"k 6 with a jump, AR(1)", 23, 1, 6, 17, true, true, 0, false},
        {"k 7", 24, 1, 7, 33, false, false, 0, true},
        {"k 7, grid points 2, jump", 23, 1, 7, 12, true, false, 2, false},
    };
    const std::vector<int32_t> lanes = availableLanes();
    ASSERT_FALSE(lanes.empty());
    // The other widths are compared with two lanes, so that width has to exist on every processor.
    ASSERT_EQ(lanes.front(), 2);
    if (!bm_models_detail::searchLanesSupported(8))
        std::printf("[ note     ] this processor lacks AVX-512F: widths up to %d tested\n",
                    static_cast<int>(lanes.back()));
    uint32_t seed = 101;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p = makeProblem(c.n, c.groups, c.k, c.R, c.jump, c.ar1, seed++, c.between);
        if (c.ties) duplicateCandidate(p, 4, 5);
        const BruteResult brute = bruteForce(p);
        const LocationSearchResult two = runKernel(p, 2, 0);
        ASSERT_TRUE(two.admissible);
        // Without any placement the comparisons would hold trivially.
        ASSERT_GT(two.combinations, 0);
        EXPECT_EQ(two.lanes, 2);
        // The 2-lane result is tied to the refit first; wider results then need only match the
        // 2-lane one.
        expectBruteForceBits(two, brute, p);
        // A block of 5 is a multiple of none of the widths, so block ends fall inside a vector,
        // while 8 fits every width evenly.
        for (int32_t w : lanes)
            for (int32_t block : {0, 5, 8}) {
                SCOPED_TRACE("lanes " + std::to_string(w) + ", block " + std::to_string(block));
                const LocationSearchResult wide = runKernel(p, w, block);
                EXPECT_EQ(wide.lanes, w);
                EXPECT_TRUE(wide.lanesNote.empty());
                expectSameSearch(wide, two);
            }
    }
}

TEST(SearchKernelLanes, TiesGoToTheFirstPlacementAtEveryWidth)
{
    // Every response has its best placement through candidate 4 or its copy
    // 5: the first in enumeration order (through 4) must win everywhere.
    Problem p = makeProblem(16, 1, 1, 21, false, false, 77);
    for (int32_t r = 0; r < p.R; ++r)
        for (int32_t n = 0; n < p.N; ++n) {
            const double x = n;
            // Each response gets its own slope before the bend: 1.0 for r = 0 and 1.2 for r = 20,
            // falling by 3 at x = 5 in all of them.
            p.Y[static_cast<size_t>(r)][static_cast<size_t>(n)] = 2.0 + (1.0 + 0.01 * r) * x - 3.0 * std::max(0.0, x - 5.0);
        }
    // New responses need new cross products and, further down, new y'Wy values, because the error
    // sums are formed from both. W is diagonal here, so its other elements are skipped.
    for (int32_t r = 1; r <= p.R; ++r)
        for (int32_t a = 1; a <= p.C; ++a) {
            double s = 0.0;
            for (int32_t n = 1; n <= p.N; ++n) s += p.X0(n, a) * p.W(n, n) * p.Y[static_cast<size_t>(r - 1)][static_cast<size_t>(n - 1)];
            p.X0WY(a, r) = s;
        }
    for (int32_t r = 0; r < p.R; ++r) {
        double q = 0.0;
        for (int32_t n = 0; n < p.N; ++n)
            q += p.Y[static_cast<size_t>(r)][static_cast<size_t>(n)] * p.W(n + 1, n + 1) * p.Y[static_cast<size_t>(r)][static_cast<size_t>(n)];
        p.dYWY[static_cast<size_t>(r)] = q;
    }
    // The copy is made last, after X0WY has been recomputed, so both candidates have identical
    // bits in every product.
    duplicateCandidate(p, 4, 5);
    for (int32_t w : availableLanes())
        for (int32_t block : {0, 3}) {
            SCOPED_TRACE("lanes " + std::to_string(w) + ", block " + std::to_string(block));
            const LocationSearchResult fast = runKernel(p, w, block);
            // With k = 1 there is one position per response, so r indexes the array directly.
            for (int32_t r = 0; r < p.R; ++r) EXPECT_EQ(fast.bestPosPerResponse[static_cast<size_t>(r)], 4) << r;
        }
}

TEST(SearchKernelLanes, CancelledSearchIsTheSameAtEveryWidth)
{
    const Problem p = makeProblem(20, 1, 2, 19, false, false, 9);
    LocationSearchResult first;
    for (int32_t w : availableLanes()) {
        SCOPED_TRACE(w);
        LocationSearchInput in = inputFor(p);
        in.lanes = w;
        in.responseBlock = 4;
        // A new counter for each width, because a search uses it up.
        CancelAfter progress(70);  // more than one batch of placements
        in.progress = &progress;
        LocationSearch search(in);
        LocationSearchResult result;
        search.Run(result);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.combinations, 70);
        // The width 2 comes first in the list, so the reference is filled before any wider result
        // is compared with it.
        if (w == 2) first = result;
        else {
            EXPECT_EQ(result.ssePerResponse, first.ssePerResponse);
            EXPECT_EQ(result.sse0, first.sse0);
        }
    }
}

TEST(SearchKernelLanes, WidthTheProcessorLacksFallsBackAndSaysSo)
{
    const int32_t widest = bm_models_detail::widestSearchLanes();
    // Starting from a non-empty text shows that a successful call clears the note and does not
    // merely leave it alone.
    std::string note = "stale";
    EXPECT_EQ(bm_models_detail::resolveSearchLanes(0, note), widest);
    EXPECT_TRUE(note.empty());
    EXPECT_EQ(bm_models_detail::resolveSearchLanes(2, note), 2);
    EXPECT_TRUE(note.empty());
    for (int32_t w : {4, 8}) {
        SCOPED_TRACE(w);
        const int32_t ran = bm_models_detail::resolveSearchLanes(w, note);
        if (bm_models_detail::searchLanesSupported(w)) {
            EXPECT_EQ(ran, w);
            EXPECT_TRUE(note.empty());
        } else {
            // A width that is not supported falls back to the widest one that is: with AVX2 but no
            // AVX-512F, a request for 8 lanes runs 4 and the note names both facts.
            EXPECT_EQ(ran, widest);
            EXPECT_NE(note.find(w == 8 ? "lacks AVX-512F" : "lacks AVX2"), std::string::npos) << note;
            EXPECT_NE(note.find("runs " + std::to_string(widest) + " lanes"), std::string::npos) << note;
        }
    }
    // The search itself reports the width it ran with.
    const Problem p = makeProblem(14, 1, 1, 5, false, false, 3);
    const LocationSearchResult r = runKernel(p, 8, 0);
    EXPECT_EQ(r.lanes, bm_models_detail::searchLanesSupported(8) ? 8 : widest);
    EXPECT_EQ(r.lanesNote.empty(), bm_models_detail::searchLanesSupported(8));
}

TEST(SearchKernelLanes, RefusesAWidthThatIsNoneOfTheThree)
{
    // The list covers a negative number, values between the allowed widths, and a power of two
    // that is too large. Unlike a width the processor lacks, these throw and do not fall back.
    for (int32_t w : {-2, 1, 3, 16}) {
        SCOPED_TRACE(w);
        std::string note;
        try {
            bm_models_detail::resolveSearchLanes(w, note);
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(w) + " lanes"), std::string::npos) << e.what();
        }
    }
    const Problem p = makeProblem(14, 1, 1, 5, false, false, 3);
    // A negative block size is refused in the same way, while 0 is accepted.
    EXPECT_THROW(runKernel(p, 0, -1), BmException);
}

TEST(SearchKernelLanes, WideLaneCodeKeepsTheScalarSequenceOnAnyProcessor)
{
    // The 4- and 8-lane scan code built here for the baseline instruction set
    // (the compiler splits the wide vectors), so that its lane handling, its
    // steps and its tails are checked even where AVX-512 is missing; the
    // product units differ from it only in their instruction set.
    MersenneTwister mt;
    mt.SetSeed(4242);
    for (int32_t pc : {1, 3, 6, 10, 12}) {
        // With 53 responses the starts 1, 2 and 7 leave 52, 51 and 46 to scan: 4, 3 and 6 over at
        // 8 lanes, and 0, 3 and 2 over at 4 lanes, so scans with and without a tail are covered.
        const int32_t R = 53;
        std::vector<std::vector<double>> rowData(static_cast<size_t>(pc), std::vector<double>(static_cast<size_t>(R)));
        std::vector<const double*> rows;
        for (auto& row : rowData) {
            for (double& v : row) v = mt.Generate() - 0.5;
            // The outer vector already has its final size, so these row pointers stay valid.
            rows.push_back(row.data());
        }
        std::vector<double> g(static_cast<size_t>(pc * pc));
        for (int32_t i = 0; i < pc; ++i)
            for (int32_t j = 0; j <= i; ++j)
                g[static_cast<size_t>(i * pc + j)] = g[static_cast<size_t>(j * pc + i)] = mt.Generate() - 0.3;
        std::vector<double> ywy(static_cast<size_t>(R));
        for (double& v : ywy) v = 2.0 + mt.Generate();
        for (int32_t rBegin : {1, 2, 7}) {
            SCOPED_TRACE("pc " + std::to_string(pc) + ", from " + std::to_string(rBegin));
            // Two placements in turn: the second improves some responses only.
            std::vector<double> best2(static_cast<size_t>(R), std::numeric_limits<double>::infinity());
            std::vector<double> combo2(static_cast<size_t>(R), -1.0);
            // No error sum computed here comes below this value, so the slot must keep both it and
            // its placement number of -1.
            best2[10] = -1e300;  // never improved
            // Any comparison with NaN is false, so a "smaller than" test leaves it in place; a
            // vector minimum could behave differently.
            best2[11] = std::numeric_limits<double>::quiet_NaN();  // a NaN best is never replaced
            std::vector<double> best4 = best2, best8 = best2, combo4 = combo2, combo8 = combo2;
            std::vector<double> g2 = g;
            // Halving g halves the explained sum exactly, so the second placement wins only where
            // that sum is negative. With y'Wy = 2.5, a sum of 2 gives 0.5 then 1.5, and a sum of
            // -2 gives 4.5 then 3.5.
            for (double& v : g2) v *= 0.5;
            for (int32_t step = 0; step < 2; ++step) {
                const double* gp = step == 0 ? g.data() : g2.data();
                // The value of step is the placement number that gets stored with each
                // improvement.
                bm_models_detail::scanResponsesLanes2(pc, rows.data(), gp, ywy.data(), rBegin, R, step, best2.data(),
                                                      combo2.data());
                scanLanes<4>(pc, rows.data(), gp, ywy.data(), rBegin, R, step, best4.data(), combo4.data());
                scanLanes<8>(pc, rows.data(), gp, ywy.data(), rBegin, R, step, best8.data(), combo8.data());
            }
            for (int32_t r = 0; r < R; ++r) {
                SCOPED_TRACE(r);
                const double want = best2[static_cast<size_t>(r)];
                // NaN is unequal to itself, so the equality check would fail even when all three
                // widths agree.
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(best4[static_cast<size_t>(r)]));
                    EXPECT_TRUE(std::isnan(best8[static_cast<size_t>(r)]));
                } else {
                    EXPECT_EQ(best4[static_cast<size_t>(r)], want);
                    EXPECT_EQ(best8[static_cast<size_t>(r)], want);
                }
                EXPECT_EQ(combo4[static_cast<size_t>(r)], combo2[static_cast<size_t>(r)]);
                EXPECT_EQ(combo8[static_cast<size_t>(r)], combo2[static_cast<size_t>(r)]);
                // The straightforward sequence, written out once more.
                if (r >= rBegin && r != 10 && r != 11) {
                    double bestScalar = std::numeric_limits<double>::infinity();
                    for (const double* gp : {g.data(), g2.data()}) {
                        double sum = 0.0;
                        for (int32_t i = 0; i < pc; ++i) {
                            double b = 0.0;
                            // The row of g is summed completely before it is multiplied by the
                            // response value. Regrouping or fusing these steps could change the
                            // last bit and fail the exact comparison.
                            for (int32_t j = 0; j < pc; ++j) b += gp[i * pc + j] * rows[static_cast<size_t>(j)][r];
                            sum += b * rows[static_cast<size_t>(i)][r];
                        }
                        const double sse = ywy[static_cast<size_t>(r)] - sum;
                        if (sse < bestScalar) bestScalar = sse;
                    }
                    EXPECT_EQ(want, bestScalar);
                }
            }
            // Response 10 lies past every rBegin used, so it was scanned both times and still must
            // not have changed.
            EXPECT_EQ(best2[10], -1e300);
            EXPECT_EQ(combo2[10], -1.0);
        }
    }
}

}  // namespace

// The builder refuses each matrix of the wrong size in the caller's words, the first wrong one
// in the order mX0, mX0WX0, mX0WY, mW.
TEST(SearchKernelInput, RefusesAMatrixOfTheWrongSizeInTheCallersWords)
{
    const Problem p = makeProblem(10, 1, 1, 2, false, false, 3);
    // The format receives the matrix name, its actual rows and columns, then the required ones;
    // the second text is what the exception reports as its source.
    const bm_models_detail::SearchSizeRefusal refusal{"%s is %d x %d where %d x %d is needed!", "Caller"};
    const bm_models_detail::SearchShape shape{p.N, p.C, p.R, p.L, p.k, p.lMBETA, p.hasJump};
    struct Case {
        const char* name;
        Matrix X0, X0WX0, X0WY, W;
        std::string expected;
    };
    const Matrix small(3, 3);
    const std::string n = std::to_string(p.N), c = std::to_string(p.C), r = std::to_string(p.R);
    // The first case has both mX0 and mW wrong and expects only mX0 to be named, which pins down
    // the order of the checks.
    const Case cases[] = {
        {"mX0", small, p.X0WX0, p.X0WY, small, "mX0 is 3 x 3 where " + n + " x " + c + " is needed!"},
        {"mX0WX0", p.X0, small, p.X0WY, p.W, "mX0WX0 is 3 x 3 where " + c + " x " + c + " is needed!"},
        {"mX0WY", p.X0, p.X0WX0, small, p.W, "mX0WY is 3 x 3 where " + c + " x " + r + " is needed!"},
        {"mW", p.X0, p.X0WX0, p.X0WY, small, "mW is 3 x 3 where " + n + " x " + n + " is needed!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            (void)bm_models_detail::checkedSearchInput(shape, k.X0, k.X0WX0, k.X0WY, k.W, p.dYWY.data(), p.Y[0].data(),
                                                       p.gridIndex, refusal);
            ADD_FAILURE() << "no refusal";
        } catch (const BmException& e) {
            EXPECT_EQ(k.expected, e.GetErrorMessage());
            EXPECT_STREQ("Caller", e.GetSource());
        }
    }
    const LocationSearchInput in = bm_models_detail::checkedSearchInput(shape, p.X0, p.X0WX0, p.X0WY, p.W, p.dYWY.data(),
                                                                        p.Y[0].data(), p.gridIndex, refusal);
    // The accepted input points at the storage of the caller's matrices and grid index and copies
    // nothing, so these have to outlive it.
    EXPECT_EQ(p.X0.Store(), in.mX0);
    EXPECT_EQ(p.W.Store(), in.mW);
    EXPECT_EQ(&p.gridIndex, in.cvGridIndex);
    // No progress object is attached by the builder; a caller that wants cancellation sets it
    // afterwards.
    EXPECT_EQ(nullptr, in.progress);
}
