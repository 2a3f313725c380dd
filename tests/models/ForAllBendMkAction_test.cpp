// ForAllBendMkAction: combinations, the generalized inverse, design rows, shuffles, criteria, MADWD, bendmark limits, the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "models/ForAllBendMkAction.h"
#include "tests/support/BmTestSupport.h"

namespace {

// Checks the numerical building blocks of a bendmark fit against small inputs whose results can be
// worked out by hand: index combinations, a generalized inverse, design rows, information
// criteria, limits and weight matrices. Most tests call a static function of ForAllBendMkAction
// directly and compare the output it fills in; the record test instead works on instances, to pin
// down what copying and releasing do. The tests share no state beyond the small helpers here, so
// they can run in any order. Matrices and column vectors are indexed from 1, while the array
// containers and the expected std::vector tables are indexed from 0, which is why the loops shift
// indices.
const double kInf = std::numeric_limits<double>::infinity();

// Element i of the list lands at index i + 1, because ColumnVector counts from 1. An empty list
// gives a vector with no rows.
ColumnVector vectorOf(const std::vector<double>& v)
{
    ColumnVector c(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
    return c;
}

// Builds the table that the combination functions walk: entry i is the smallest grid index that
// may follow i. Entries may run past G, which means nothing can follow; for G 5 and step 2 the
// table is (3, 4, 5, 6, 7), so 4 and 5 have no successor.
ColumnVector nextAllowed(int32_t G, int32_t step)
{
    ColumnVector c(G);
    for (int32_t i = 1; i <= G; ++i) c(i) = i + step;
    return c;
}

std::vector<double> asVector(const ColumnVector& c)
{
    std::vector<double> v;
    for (int32_t i = 1; i <= c.Nrows(); ++i) v.push_back(c(i));
    return v;
}

}  // namespace

// Enumerates combinations the way a grid search does: one call sets the first combination, then
// repeated calls move it on in place until one returns false. The last index moves fastest, so G
// 6, k 3 gives 135, 136, 146, 246.
TEST(ForAllBendMkAction, GridCombinationLists)
{
    struct Case {
        const char* name;
        int32_t G, k, step;
        bool firstFeasible;
        std::vector<std::vector<double>> expected;  // every combination visited, in order
    } cases[] = {
        {"G 5, k 2, next i + 2", 5, 2, 2, true, {{1, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 5}}},
        {"G 6, k 3, next i + 2", 6, 3, 2, true, {{1, 3, 5}, {1, 3, 6}, {1, 4, 6}, {2, 4, 6}}},
        {"G 4, k 2, next i + 3", 4, 2, 3, true, {{1, 4}}},
        {"G 3, k 2, next i + 3: clamped and refused", 3, 2, 3, false, {{1, 3}}},
        {"k 0: one empty combination", 4, 0, 1, true, {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnVector S = nextAllowed(c.G, c.step);
        // Its length sets the number of bendmarks k; with k 0 there are no positions, yet the
        // first call still succeeds, so the empty combination is visited once.
        ColumnVector pos(c.k);
        const bool feasible = ForAllBendMkAction::firstGridCombination(pos, S);
        EXPECT_EQ(feasible, c.firstFeasible);
        // The first combination is recorded before the loop because the loop body sees only its
        // successors. This also captures the infeasible case: from 1 the next index would be 4,
        // which is clamped to G = 3 and reported as false.
        std::vector<std::vector<double>> seen{asVector(pos)};
        if (feasible)
            while (ForAllBendMkAction::nextGridCombination(pos, S)) seen.push_back(asVector(pos));
        EXPECT_EQ(seen, c.expected);
    }
    ColumnVector pos = vectorOf({1, 3});
    // (1, 3) has a successor in a grid of 5, namely (1, 4), so the false here comes from passing
    // position 0, where there is no index to advance.
    EXPECT_FALSE(ForAllBendMkAction::advanceGridCombination(pos, nextAllowed(5, 2), 0));
}

// The third row is the sum of the first two (14 + 15 = 29, 15 + 31 = 46, 29 + 46 = 75), so the
// rank is 2 and an ordinary inverse does not exist.
TEST(ForAllBendMkAction, GeneralizedInverseOfARankTwoMatrix)
{
    SymmetricMatrix A(3);
    const double rows[3][3] = {{14, 15, 29}, {15, 31, 46}, {29, 46, 75}};
    // Only the lower triangle is filled, since a SymmetricMatrix stores one value for each
    // mirrored pair.
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= i; ++j) A(i, j) = rows[i - 1][j - 1];
    Matrix Z;
    // The start value is one no result can have, so the later check proves that the call wrote the
    // rank.
    int16_t rank = -1;
    EXPECT_TRUE(ForAllBendMkAction::generalizedInverse(3, A, Z, rank));
    EXPECT_EQ(rank, 2);
    // The dependent third variable is swept out: its row and column are exactly zero, not merely
    // small.
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(Z(3, i), 0.0);
        EXPECT_EQ(Z(i, 3), 0.0);
    }
    // The leading block is the inverse of [[14, 15], [15, 31]] (determinant 209).
    EXPECT_NEAR(Z(1, 1), 31.0 / 209.0, 1e-15);
    EXPECT_NEAR(Z(1, 2), -15.0 / 209.0, 1e-15);
    EXPECT_NEAR(Z(2, 2), 14.0 / 209.0, 1e-15);
    // A Z A = A is the property that defines a generalized inverse, and it must hold for the whole
    // matrix even though Z is zero in the third row and column.
    const Matrix AZA = Matrix(A) * Z * Matrix(A);
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(AZA(i, j), rows[i - 1][j - 1], 1e-12) << i << "," << j;

    // A negative diagonal element cannot belong to a cross-product matrix. The call returns false,
    // sets rank 0 and zeroes Z, which still held the inverse of the previous matrix, so a caller
    // never sees stale values.
    SymmetricMatrix negative(2);
    negative(1, 1) = -1.0;
    negative(2, 2) = 1.0;
    rank = -1;
    EXPECT_FALSE(ForAllBendMkAction::generalizedInverse(2, negative, Z, rank));
    EXPECT_EQ(rank, 0);
    EXPECT_EQ(Z.MaximumAbsoluteValue(), 0.0);
}

// Each row holds the intercept columns, then x, then max(x - tau, 0) for each bendmark, then an
// optional jump column. With tau 1.5 and 2.5, x = 3 gives 1.5 and 0.5. Model type 2 gives each
// group its own intercept, while type 1 lets the groups share one.
TEST(ForAllBendMkAction, CandidateDesignRows)
{
    struct Case {
        const char* name;
        int32_t modelType, jump;
        double jumpPoint, shift;
        std::vector<std::vector<double>> x;
        std::vector<double> tau;
        // Number of columns before the bendmark terms, which is also the index of the x column:
        // two intercepts plus x make 3 for the parallel groups.
        int32_t nFixed;
        std::vector<std::vector<double>> rows;
    } cases[] = {
        {"one group", 2, 0, -1.0, 0.0, {{1, 2, 3}}, {2}, 2, {{1, 1, 0}, {1, 2, 0}, {1, 3, 1}}},
        {"one group with a jump at 2", 2, 1, 2.0, 0.0, {{1, 2, 3}}, {2}, 2,
         {{1, 1, 0, 0}, {1, 2, 0, 1}, {1, 3, 1, 1}}},
        {"two parallel groups", 2, 0, -1.0, 0.0, {{1, 2}, {1, 3}}, {1.5}, 3,
         {{1, 0, 1, 0}, {1, 0, 2, 0.5}, {0, 1, 1, 0}, {0, 1, 3, 1.5}}},
        {"two identical groups", 1, 0, -1.0, 5.0, {{1, 2}, {3}}, {1.5, 2.5}, 2,
         {{1, 1, 0, 0}, {1, 2, 0.5, 0}, {1, 3, 1.5, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t G = static_cast<int32_t>(c.x.size());
        OneDimensionArray<ColumnVector> X(G), Y(G);
        for (int32_t g = 0; g < G; ++g) {
            X[g] = vectorOf(c.x[static_cast<size_t>(g)]);
            // Tying y to x makes a mix-up of rows visible: after stacking, each y must still be
            // ten times the x beside it.
            Y[g] = X[g] * 10.0;
        }
        BendMkActionOptions options;
        options.lIndicatorModelType = c.modelType;
        options.lJumpModel = c.jump;
        options.dJumpPoint = c.jumpPoint;
        options.dShiftX = c.shift;
        Matrix design;
        ColumnVector allX, allY;
        ForAllBendMkAction::assembleBlockMatrix(c.nFixed, X, Y, options, vectorOf(c.tau), design, allX, allY);
        ASSERT_EQ(design.Nrows(), static_cast<int32_t>(c.rows.size()));
        for (int32_t r = 1; r <= design.Nrows(); ++r) {
            ASSERT_EQ(design.Ncols(), static_cast<int32_t>(c.rows[0].size()));
            for (int32_t j = 1; j <= design.Ncols(); ++j) {
                EXPECT_EQ(design(r, j), c.rows[static_cast<size_t>(r - 1)][static_cast<size_t>(j - 1)]) << r << "," << j;
                // The stored copy of the design differs from the returned one in the x column
                // alone, where the shift is added back. With shift 5, x = 1 is stored as 6, while
                // the bendmark terms stay as they are because x and tau move together.
                const double shifted = design(r, j) + (j == c.nFixed ? c.shift : 0.0);
                EXPECT_EQ(options.mBlockDesign(r, j), shifted) << r << "," << j;
            }
            // The groups are stacked one after the other in input order, so the pooled x equals
            // the x column of the design.
            EXPECT_EQ(allX(r), design(r, c.nFixed));
            EXPECT_EQ(allY(r), 10.0 * design(r, c.nFixed));
        }
    }
}

// The vector is read as equal blocks, one per group. Values may change places across groups only
// at the same position within the block, so 2 can trade with 20 but not with 10.
TEST(ForAllBendMkAction, ShuffleAcrossGroupsKeepsPositions)
{
    ClassesRandomFuns::RandomZeroToOne generator;
    // A fixed seed keeps the twenty trials the same from run to run.
    generator.SetSeed(20261216u);
    bool exchanged = false;
    for (int trial = 0; trial < 20; ++trial) {
        ColumnVector v = vectorOf({1, 2, 3, 10, 20, 30});
        ForAllBendMkAction::shuffleAcrossGroups(generator, v, 2);
        for (int32_t t = 1; t <= 3; ++t) {
            const double a = t, b = 10.0 * t;
            EXPECT_TRUE((v(t) == a && v(t + 3) == b) || (v(t) == b && v(t + 3) == a)) << "position " << t;
            // Without this flag a function that leaves the vector alone would pass the position
            // check.
            if (v(t) == b) exchanged = true;
        }
    }
    EXPECT_TRUE(exchanged);
    // A remainder that fills no whole block keeps its place.
    ColumnVector v = vectorOf({1, 2, 10, 20, 99});
    ForAllBendMkAction::shuffleAcrossGroups(generator, v, 2);
    EXPECT_EQ(v(5), 99.0);
    // Five values in two groups make blocks of two, so positions 1 and 3 hold 1 and 10 in one
    // order or the other.
    EXPECT_EQ(std::min(v(1), v(3)) + std::max(v(1), v(3)), 11.0);
}

// With the last argument 1 the summary moves from the log scale to the ratio scale, so an estimate
// of 0 becomes 1. The standard error is multiplied by that ratio and stays 0.1. With 0 the summary
// is passed through unchanged.
TEST(ForAllBendMkAction, ComparabilityRatioSummary)
{
    const ColumnVector s = vectorOf({0.0, 0.1, 0, 0, 0, 0, 0, 10.0, 0.05});
    ColumnVector t;
    ForAllBendMkAction::toCompRatioSummary(s, t, 1);
    EXPECT_EQ(t(1), 1.0);
    EXPECT_NEAR(t(2), 0.1, 1e-17);
    EXPECT_EQ(t(3), 0.0);
    EXPECT_NEAR(t(4), 1.0, 1e-15);
    // t quantile 2.228138851986... with 10 degrees of freedom
    EXPECT_NEAR(t(5), 1.0 - 0.2228138851986, 1e-10);
    EXPECT_NEAR(t(6), 1.0 + 0.2228138851986, 1e-10);
    EXPECT_EQ(t(7), 0.0);
    EXPECT_EQ(t(8), 10.0);
    EXPECT_EQ(t(9), 0.05);
    ForAllBendMkAction::toCompRatioSummary(s, t, 0);
    for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(t(i), s(i));
}

// The BIC here is ln(SSE / n) + p ln(n) / n: for SSE 10, n 20, p 4 that is -0.693147 + 0.599146 =
// -0.094001. The BIC3 counts each bendmark as one more parameter, so p becomes 5 and the result
// 0.055786; the weighted form adds only the given fraction of that extra term.
TEST(ForAllBendMkAction, InformationCriteria)
{
    BasicBendMkResults r;
    r.lBMNum = 1;
    r.dSSE = 10.0;
    r.lNumParams = 4;
    r.mXWX.ReSize(2, 2);
    r.mXWX(1, 1) = 2.0;
    r.mXWX(2, 2) = -1.0;  // |det| = 2
    // The reference values are written to six decimals, so half a unit of the last one is the
    // tightest fair tolerance.
    const double tol = 5e-7;
    EXPECT_NEAR(ForAllBendMkAction::calcBIC(r, 20), -0.094001, tol);
    EXPECT_NEAR(ForAllBendMkAction::calcBICWithBMs(r, 20), 0.055786, tol);
    EXPECT_NEAR(ForAllBendMkAction::calcWeightedBIC(r, 20, 0.5), -0.019107, tol);
    EXPECT_NEAR(ForAllBendMkAction::calcWeightedBIC(r, 20, 0.5),
                0.5 * (ForAllBendMkAction::calcBIC(r, 20) + ForAllBendMkAction::calcBICWithBMs(r, 20)), 1e-15);
    EXPECT_NEAR(ForAllBendMkAction::calcMIC(r, 20), -0.081450, tol);
    EXPECT_NEAR(ForAllBendMkAction::calcMBIC(r, 20), -1.671950, tol);
    // A singular C adds nothing: the MBIC moves by ln(2)/n.
    r.mXWX(2, 2) = 0.0;
    EXPECT_NEAR(ForAllBendMkAction::calcMBIC(r, 20), -1.671950 - std::log(2.0) / 20.0, tol);

    struct Case {
        const char* name;
        double sse;
        int32_t k, p, n;
        double bic, bic3, wbic, mbic, mic;
    } cases[] = {
        {"exact fit", 0.0, 1, 4, 20, -kInf, -kInf, -kInf, -kInf, -kInf},
        {"negative SSE", -1.0, 1, 4, 20, -kInf, -kInf, -kInf, -kInf, -kInf},
        {"SSE not a number", std::nan(""), 1, 4, 20, -kInf, -kInf, -kInf, -kInf, -kInf},
        {"MBIC and MIC outside their domain", 10.0, 2, 6, 5, std::log(2.0) + 6 * std::log(5.0) / 5,
         std::log(2.0) + 8 * std::log(5.0) / 5, std::log(2.0) + 8 * std::log(5.0) / 5, kInf, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicBendMkResults q;
        q.dSSE = c.sse;
        q.lBMNum = c.k;
        q.lNumParams = c.p;
        // Exact comparison matches infinities, and it also asks the finite results to agree to the
        // last bit with the expressions in the table.
        EXPECT_EQ(ForAllBendMkAction::calcBIC(q, c.n), c.bic);
        EXPECT_EQ(ForAllBendMkAction::calcBICWithBMs(q, c.n), c.bic3);
        // With weight 1 the bendmarks count in full, so the expected value equals that of the
        // BIC3.
        EXPECT_EQ(ForAllBendMkAction::calcWeightedBIC(q, c.n, 1.0), c.wbic);
        EXPECT_EQ(ForAllBendMkAction::calcMBIC(q, c.n), c.mbic);
        EXPECT_EQ(ForAllBendMkAction::calcMIC(q, c.n), c.mic);
    }
    // k = 0: the weight has no effect and the BIC3 equals the BIC.
    BasicBendMkResults z;
    z.dSSE = 3.0;
    z.lNumParams = 2;
    EXPECT_EQ(ForAllBendMkAction::calcWeightedBIC(z, 12, 0.3), ForAllBendMkAction::calcWeightedBIC(z, 12, 0.9));
    EXPECT_EQ(ForAllBendMkAction::calcBICWithBMs(z, 12), ForAllBendMkAction::calcBIC(z, 12));
}

TEST(ForAllBendMkAction, MADWDValues)
{
    // k = 2, slopes 0.01, 0.03, 0.03, psi 1.
    Matrix M(4, 1);
    // The column holds the intercept, the first slope and then the slope changes, so slopes are
    // running sums: 0.01, 0.01 + 0.02, 0.03 + 0. The intercept plays no part in the comparison.
    M << 5.0 << 0.01 << 0.02 << 0.0;
    ColumnVector F(1);
    // A preset that is neither 0 nor 1 shows whether the call writes the flag.
    F(1) = 7.0;
    std::vector<std::vector<double>> rows;
    EXPECT_FALSE(ForAllBendMkAction::ComputeMADWDValues(M, F, 1.0, &rows));
    EXPECT_EQ(F(1), 0.0);
    ASSERT_EQ(rows.size(), 2u);
    // Neighbouring segments are compared from the last pair back to the first. A row holds k, the
    // two segment numbers, the difference in percent, whether it exceeds psi, and a final entry;
    // segments 3 and 2 have equal slopes, so their difference is 0.
    EXPECT_EQ(rows[0], (std::vector<double>{2, 3, 2, 0.0, 0, 0}));
    const double d = 100.0 * (std::exp(0.03) - std::exp(0.01));
    EXPECT_NEAR(d, 2.0404, 5e-5);
    EXPECT_EQ(rows[1], (std::vector<double>{2, 2, 1, d, 1, 0}));

    // Exactly psi passes; no list is fine.
    ColumnVector G(1);
    // Dropping the last row leaves one bendmark with slopes 0.01 and 0.03. Using their own
    // difference as psi shows that the limit is inclusive.
    EXPECT_TRUE(ForAllBendMkAction::ComputeMADWDValues(M.Rows(1, 3), G, d, nullptr));
    EXPECT_EQ(G(1), 1.0);

    // No bendmark: true, F and the list untouched.
    Matrix none(2, 1);
    none << 1.0 << 0.5;
    ColumnVector H(1);
    H(1) = 7.0;
    rows.clear();
    EXPECT_TRUE(ForAllBendMkAction::ComputeMADWDValues(none, H, 1.0, &rows));
    EXPECT_EQ(H(1), 7.0);
    EXPECT_TRUE(rows.empty());

    // A difference that is not a number fails.
    Matrix nan(3, 1);
    nan << 0.0 << std::nan("") << 0.1;
    // H still holds 7 from the previous check, so the 0 that follows was written by this call.
    EXPECT_FALSE(ForAllBendMkAction::ComputeMADWDValues(nan, H, 1.0, nullptr));
    EXPECT_EQ(H(1), 0.0);
}

// A grid point belongs to the interval when its profile SSE does not exceed T = SSE + k * (SSE /
// df) * F. Each limit is then moved one grid point outwards if that neighbour was fitted, which
// errs on the wide side.
TEST(ForAllBendMkAction, BendmarkLimitsFromTheProfile)
{
    // G = 5, k = 1, n = 10, lMBETA = 2, SSE = 4, level 0.05: df 6, F 5.987378, T 7.991585.
    BasicBendMkResults r;
    r.lBMNum = 1;
    r.lMBETA = 2;
    r.dSSE = 4.0;
    r.dBMSigLevel = 0.05;
    r.mSSEProfile.ReSize(5, 1);
    // The values 5, 4 and 4.5 lie below T, covering 20 to 40. The neighbour at 10 was fitted (9),
    // so the lower limit moves there; 1e50 at 50 stands for no fit, so the upper limit stays at
    // 40.
    r.mSSEProfile << 9.0 << 5.0 << 4.0 << 4.5 << 1e50;
    const double T = 4.0 + 1.0 * (4.0 / 6.0) * 5.987378;
    EXPECT_NEAR(T, 7.991585, 1e-6);
    const ColumnVector grid = vectorOf({10, 20, 30, 40, 50});
    ForAllBendMkAction::calcBendmarkCIs(r, 10, grid);
    ASSERT_EQ(r.mLimitsCI.Nrows(), 2);
    ASSERT_EQ(r.mLimitsCI.Ncols(), 1);
    EXPECT_EQ(r.mLimitsCI(1, 1), 40.0);  // upper
    EXPECT_EQ(r.mLimitsCI(2, 1), 10.0);  // lower, widened onto a fitted point

    // A profile value just above T stays outside: the limits move in.
    r.mSSEProfile(1, 1) = 1e50;
    // 7.9916 is just above 7.991585, so the interval starts at 30 and widens to 20. It goes no
    // further because 10 now has no fit.
    r.mSSEProfile(2, 1) = 7.9916;
    ForAllBendMkAction::calcBendmarkCIs(r, 10, grid);
    EXPECT_EQ(r.mLimitsCI(2, 1), 20.0);

    // A level outside (0, 1) has no F quantile: every limit spans the grid.
    r.dBMSigLevel = 1.5;
    ForAllBendMkAction::calcBendmarkCIs(r, 10, grid);
    // This holds even though the profile at both ends of the grid is 1e50, so the fallback does
    // not look at the profile.
    EXPECT_EQ(r.mLimitsCI(1, 1), 50.0);
    EXPECT_EQ(r.mLimitsCI(2, 1), 10.0);
}

// Copies must be deep, down to vectors inside nested arrays, because a record is changed
// independently of its source.
TEST(ForAllBendMkAction, RecordDefaultsCopiesAndRelease)
{
    ForAllBendMkAction a;
    EXPECT_EQ(a.lSelectedIndex, -1);
    EXPECT_FALSE(a.bDebugPrint);
    EXPECT_EQ(a.capResults.GetSize().GetDimension(), 0);

    a.lSelectedIndex = 2;
    a.bDebugPrint = true;
    a.mWorkMatrix.ReSize(2, 2);
    a.capResults.initialize(3);
    a.capResults[1].cvTau = vectorOf({4.0});
    a.capcapcvVectors.initialize(2);
    a.capcapcvVectors[1].initialize(2);
    a.capcapcvVectors[1][0] = vectorOf({1, 2});
    a.caplValues.initialize(4);
    a.actionOptions.lJumpModel = 1;
    a.paramResults.cvBetaDelta = vectorOf({1, 2});

    ForAllBendMkAction b(a);
    // Changing the copy and reading the source would expose storage shared at any of these levels.
    b.capResults[1].cvTau(1) = 5.0;
    b.capcapcvVectors[1][0](1) = 9.0;
    EXPECT_EQ(a.capResults[1].cvTau(1), 4.0);
    EXPECT_EQ(a.capcapcvVectors[1][0](1), 1.0);
    EXPECT_EQ(b.lSelectedIndex, 2);
    EXPECT_EQ(b.capResults.GetSize().GetDimension(), 3);
    EXPECT_EQ(b.actionOptions.lJumpModel, 1);

    // An assignment that frees its own storage before copying would lose the arrays here.
    bm_test::AssignToItself(a);
    EXPECT_EQ(a.capResults.GetSize().GetDimension(), 3);
    EXPECT_EQ(a.capcapcvVectors[1][0](2), 2.0);

    // Release empties the matrices and arrays and returns the nested options and results to their
    // defaults, but keeps plain members such as the selected index and the debug flag. A caller
    // that reuses the record must reset those itself.
    a._delete_Pointer();
    EXPECT_EQ(a.lSelectedIndex, 2);
    EXPECT_TRUE(a.bDebugPrint);
    EXPECT_EQ(a.mWorkMatrix.Nrows(), 0);
    EXPECT_EQ(a.capResults.GetSize().GetDimension(), 0);
    EXPECT_EQ(a.capcapcvVectors.GetSize().GetDimension(), 0);
    EXPECT_EQ(a.caplValues.GetSize().GetDimension(), 0);
    EXPECT_EQ(a.actionOptions.lJumpModel, 0);
    EXPECT_EQ(a.paramResults.cvBetaDelta.Nrows(), 0);
}

// V has v on the diagonal and phi * sqrt(v1 * v2) = 0.5 * 2 = 1 beside it, so its determinant is 3
// and W = {{4, -1}, {-1, 1}} / 3. Types 1 and 2 both take this path; type 0 ignores phi and leaves
// V diagonal.
TEST(ForAllBendMkAction, WeightMatricesAndTheWeightProduct)
{
    // v = (1, 4), phi = 0.5, s = sqrt(0.75), worked out by hand from W = V^-1.
    const double s = std::sqrt(0.75);
    struct Case {
        const char* name;
        std::vector<double> v;
        double phi;
        int32_t type;
        std::vector<std::vector<double>> W, V, sqrtW, sqrtV;
    };
    const Case cases[] = {
        {"AR(1)", {1.0, 4.0}, 0.5, 1,
         {{4.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 1.0 / 3.0}}, {{1.0, 1.0}, {1.0, 4.0}},
         {{1.0 / s, -0.25 / s}, {0.0, 0.5}}, {{s, 0.5}, {0.0, 2.0}}},
        {"AR(1), type 2", {1.0, 4.0}, 0.5, 2,
         {{4.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 1.0 / 3.0}}, {{1.0, 1.0}, {1.0, 4.0}},
         {{1.0 / s, -0.25 / s}, {0.0, 0.5}}, {{s, 0.5}, {0.0, 2.0}}},
        {"independent", {4.0}, 0.0, 0, {{0.25}}, {{4.0}}, {{0.5}}, {{2.0}}},
        {"independent, phi ignored", {1.0, 4.0}, 0.5, 0, {{1.0, 0.0}, {0.0, 0.25}}, {{1.0, 0.0}, {0.0, 4.0}},
         {{1.0, 0.0}, {0.0, 0.5}}, {{1.0, 0.0}, {0.0, 2.0}}},
    };
    // A failed ASSERT leaves only this lambda, which protects the element loop from a wrong size
    // while the caller carries on with the next matrix.
    const auto expectMatrix = [](const Matrix& m, const std::vector<std::vector<double>>& e, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(m.Nrows(), static_cast<int32_t>(e.size()));
        ASSERT_EQ(m.Ncols(), static_cast<int32_t>(e.size()));
        for (size_t i = 0; i < e.size(); ++i)
            for (size_t j = 0; j < e.size(); ++j)
                EXPECT_NEAR(m(static_cast<int32_t>(i) + 1, static_cast<int32_t>(j) + 1), e[i][j], 1e-15)
                    << i + 1 << "," << j + 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix sqrtW, sqrtV, W, V;
        ForAllBendMkAction::buildWeightMatrices(sqrtW, sqrtV, W, V, vectorOf(c.v), c.phi, c.type);
        expectMatrix(W, c.W, "W");
        expectMatrix(V, c.V, "V");
        expectMatrix(sqrtW, c.sqrtW, "mSqrtW");
        expectMatrix(sqrtV, c.sqrtV, "mSqrtV");
        // mSqrtW' mSqrtW = W and mSqrtW mSqrtV = I.
        const Matrix WW = sqrtW.t() * sqrtW;
        // The order of the factors in both products matters because the roots are upper
        // triangular, not symmetric.
        const Matrix I = sqrtW * sqrtV;
        for (int32_t i = 1; i <= W.Nrows(); ++i)
            for (int32_t j = 1; j <= W.Ncols(); ++j) {
                EXPECT_NEAR(WW(i, j), W(i, j), 1e-15);
                EXPECT_NEAR(I(i, j), i == j ? 1.0 : 0.0, 1e-15);
            }
    }

    // The product with a weight matrix: only the diagonal for independent
    // errors, the whole matrix otherwise.
    Matrix A(1, 2);
    A(1, 1) = 1.0;
    A(1, 2) = 2.0;
    Matrix B(2, 2);
    B(1, 1) = 3.0;
    B(1, 2) = 5.0;
    B(2, 1) = 7.0;
    B(2, 2) = 11.0;
    Matrix R;
    // Type 0 gives (1 * 3, 2 * 11) and never uses 5 or 7; the full product below gives 1 * 3 + 2 *
    // 7 = 17 and 1 * 5 + 2 * 11 = 27. Passing type 0 with a matrix that is not diagonal would
    // therefore silently drop terms.
    ForAllBendMkAction::multiplyByWeight(R, A, B, 0);
    EXPECT_EQ(R(1, 1), 3.0);
    EXPECT_EQ(R(1, 2), 22.0);
    ForAllBendMkAction::multiplyByWeight(R, A, B, 1);
    EXPECT_EQ(R(1, 1), 17.0);
    EXPECT_EQ(R(1, 2), 27.0);
}
