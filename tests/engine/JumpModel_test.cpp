// Tests of the grid search with a jump model, its residuals and graph, and the comparability-ratio model.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/bmReferenceJumpSearch.h"
#include "results/bmTable.h"

using namespace engine_test;

namespace {

// A calculator ready for the jump-model search: weights, grid, candidate
// design (with the step column at the jump when asked) and cross-products.
int32_t PrepareSearch(bmCalculator& calc, bool bJumpColumn, double jumpAt)
{
    PrepareWeights(calc, 0.0);
    const int32_t G = calc.FindGridPoints(2, 2, 0);
    calc.gdJumpLocation = jumpAt;
    if (bJumpColumn) {
        Matrix step(calc.gwNObs, 1);
        for (int32_t i = 1; i <= calc.gwNObs; ++i) step(i, 1) = (*calc.gpmX)(i, 2) >= jumpAt ? 1.0 : 0.0;
        *calc.gpmX0 |= step;
    }
    calc.PreCalcXWX();
    return G;
}

Matrix Series(TestRng& rng, const std::vector<double>& x, int32_t p, double jumpAt)
{
    Matrix Y(static_cast<int32_t>(x.size()), p);
    for (int32_t c = 1; c <= p; ++c)
        for (int32_t i = 1; i <= Y.Nrows(); ++i) {
            const double xi = x[static_cast<size_t>(i - 1)];
            Y(i, c) = 2.0 + 0.1 * xi - (xi > 9.5 ? 0.25 * (xi - 9.5) : 0.0) + (xi >= jumpAt ? 0.4 : 0.0) +
                      0.1 * rng.Normal();
        }
    return Y;
}

// The searches' own choice of path again when the test ends, however it ends.
struct AutomaticPathAfterwards {
    ~AutomaticPathAfterwards() { bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic); }
};

// The first sets' minima, to the bit.
void ExpectSameMinima(const ColumnVector& reference, const ColumnVector& ssmin, int32_t sets)
{
    int32_t differ = 0;
    for (int32_t j = 1; j <= sets; ++j) {
        const double want = reference(j), got = ssmin(j);
        if (std::memcmp(&want, &got, sizeof(double)) != 0 && ++differ <= 3)
            ADD_FAILURE() << "set " << j << ": " << got << " against " << want;
    }
    EXPECT_EQ(0, differ);
}

class Cancelled : public BmNullProgress {
public:
    bool GetIsCancelled() const override { return true; }
};

}  // namespace

TEST(GridSearchWithJumpModel, SameMinimaAsStraightforwardLeaf)
{
    struct Case { int32_t k; int32_t jump; };
    const Case cases[] = {{0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 1}};
    TestRng rng(41);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "k=" << c.k << " jump=" << c.jump);
        const std::vector<double> x = Range(20);
        auto calc = MakeCalculator(x, Series(rng, x, 30, 12.0));
        const int32_t G = PrepareSearch(*calc, c.jump == 1, 12.0);
        ColumnVector bms, param, ssmin(30), reference;
        Matrix ssgrd;
        calc->GridSearch_WithJumpModel(30, c.k, bms, param, ssmin, G, ssgrd, c.jump, nullptr);
        ReferenceJumpGridMinima(*calc, 30, c.k, G, c.jump, reference);
        for (int32_t j = 1; j <= 30; ++j) EXPECT_EQ(reference(j), ssmin(j)) << j;
    }
}

// Many data sets (a permutation test's) are copied for the search in parts on the run's idle
// workers, with their cross products, 128 sets a part (the last one short): every set's minimum is that of the straightforward
// leaf search, on one thread and on 1, 2 and 8 helpers, to the bit, on either path (the pruned
// one reads every set's values, the exhaustive one only the data's).
TEST(GridSearchWithJumpModel, ManyDataSetsOnHelpersGiveTheSameMinima)
{
    TestRng rng(59);
    const std::vector<double> x = Range(20);
    const int32_t sets = 1300;
    auto calc = MakeCalculator(x, Series(rng, x, sets, 12.0));
    const int32_t G = PrepareSearch(*calc, true, 12.0);
    ColumnVector reference;
    ReferenceJumpGridMinima(*calc, sets, 2, G, 1, reference);
    const AutomaticPathAfterwards restore;
    for (int32_t threads : {0, 1, 2, 8}) {
        for (bm_models::SearchPath path : {bm_models::SearchPath::Exhaustive, bm_models::SearchPath::Pruned}) {
            SCOPED_TRACE(::testing::Message() << threads << " helpers, "
                                              << (path == bm_models::SearchPath::Pruned ? "pruned" : "exhaustive"));
            bm_models::setSearchPathOverride(path);
            BmPartThreads helpers(threads);
            ColumnVector bms, param, ssmin(sets);
            Matrix ssgrd;
            {
                const bm_models::SearchHelpersScope scope(threads > 0 ? &helpers : nullptr);
                calc->GridSearch_WithJumpModel(sets, 2, bms, param, ssmin, G, ssgrd, 1, nullptr);
            }
            if (threads > 0) {
                EXPECT_GE(helpers.calls, 1);
            }
            ExpectSameMinima(reference, ssmin, sets);
        }
    }
}

// A permutation test's searches of one set of sets (a SameSetsScope) make the sets' cross
// products and copies once and read them after; the next test's sets, in a scope of their own or
// outside any, are worked out afresh, in the buffers the last searches kept (of the same shape or
// not), and a search of fewer sets in a scope makes its own: each set's minimum is that of the
// straightforward leaf search of the sets the calculator holds at that moment, to the bit, on
// either path.
TEST(GridSearchWithJumpModel, TheSearchesOfOneSetOfSetsShareItsCrossProductsAndNewSetsGetTheirOwn)
{
    TestRng rng(73);
    const std::vector<double> x = Range(20);
    const int32_t sets = 1100;
    auto calc = MakeCalculator(x, Series(rng, x, sets, 12.0));
    const int32_t G = PrepareSearch(*calc, true, 12.0);
    const Matrix first = *calc->gpmY;
    const Matrix second = Series(rng, x, sets, 12.0);
    const Matrix third = Series(rng, x, sets, 12.0);
    const Matrix wider = Series(rng, x, sets + 5, 12.0);
    const AutomaticPathAfterwards restore;
    for (bm_models::SearchPath path : {bm_models::SearchPath::Exhaustive, bm_models::SearchPath::Pruned}) {
        SCOPED_TRACE(path == bm_models::SearchPath::Pruned ? "pruned" : "exhaustive");
        bm_models::setSearchPathOverride(path);
        auto check = [&](const char* step, int32_t lNY, int32_t k) {
            SCOPED_TRACE(step);
            ColumnVector bms, param, ssmin(lNY), reference;
            Matrix ssgrd;
            calc->GridSearch_WithJumpModel(lNY, k, bms, param, ssmin, G, ssgrd, 1, nullptr);
            ReferenceJumpGridMinima(*calc, lNY, k, G, 1, reference);
            ExpectSameMinima(reference, ssmin, lNY);
        };
        *calc->gpmY = first;
        {
            const bmCalculator::SameSetsScope same(*calc);
            check("first sets, k = 1", sets, 1);
            check("first sets, k = 2", sets, 2);
            check("first sets, k = 2 again", sets, 2);
        }
        *calc->gpmY = second;
        {
            const bmCalculator::SameSetsScope same(*calc);
            check("second sets, k = 2", sets, 2);
            check("second sets, k = 1", sets, 1);
        }
        *calc->gpmY = third;
        check("third sets outside a scope", sets, 2);
        *calc->gpmY = first;
        check("first sets outside a scope", sets, 1);
        *calc->gpmY = wider;
        {
            const bmCalculator::SameSetsScope same(*calc);
            check("more sets, k = 1", sets + 5, 1);
            check("fewer of them in the same scope", sets, 2);
            check("more sets again", sets + 5, 2);
        }
    }
}

TEST(GridSearchWithJumpModel, LayoutAgreesWithGridSearch)
{
    TestRng rng(3);
    const std::vector<double> x = Range(20);
    auto calc = MakeCalculator(x, Series(rng, x, 1, 100.0));
    const int32_t G = PrepareSearch(*calc, false, 100.0);
    ColumnVector bms, param, ssmin(1), bms2, param2, ssmin2(1);
    Matrix ssgrd, ssgrd2;
    calc->GridSearch_WithJumpModel(1, 2, bms, param, ssmin, G, ssgrd, 0, nullptr);
    calc->GridSearch(1, 2, bms2, param2, ssmin2, G, ssgrd2, nullptr);
    ASSERT_EQ(8, param.Nrows());
    EXPECT_EQ(bms2(1), bms(1));
    EXPECT_EQ(bms2(2), bms(2));
    EXPECT_TRUE(Near(ssmin2(1), ssmin(1), 1e-9));
    for (int32_t j = 1; j <= 8; ++j) EXPECT_TRUE(Near(param2(j), param(j), 1e-8)) << j;
    // alpha2 = alpha1 - tau1 delta1, beta2 = beta1 + delta1, and so on.
    EXPECT_DOUBLE_EQ(param(1) - bms(1) * param(7), param(2));
    EXPECT_DOUBLE_EQ(param(2) - bms(2) * param(8), param(3));
    EXPECT_DOUBLE_EQ(param(4) + param(7), param(5));
    EXPECT_DOUBLE_EQ(param(5) + param(8), param(6));
    ASSERT_EQ(G, ssgrd.Nrows());
    for (int32_t g = 1; g <= G; ++g)
        for (int32_t j = 1; j <= 2; ++j) EXPECT_TRUE(Near(ssgrd2(g, j), ssgrd(g, j), 1e-9)) << g << "," << j;
}

TEST(GridSearchWithJumpModel, StraightLineWithJump)
{
    // y = 1 + 0.5 x + 2 [x >= 6] exactly: the fit returns alpha1, beta1 and gamma.
    const std::vector<double> x = Range(12);
    std::vector<double> y;
    for (double xi : x) y.push_back(1.0 + 0.5 * xi + (xi >= 6.0 ? 2.0 : 0.0));
    auto calc = MakeCalculator(x, Column(y));
    const int32_t G = PrepareSearch(*calc, true, 6.0);
    ColumnVector bms, param, ssmin(1);
    Matrix ssgrd;
    calc->GridSearch_WithJumpModel(1, 0, bms, param, ssmin, G, ssgrd, 1, nullptr);
    EXPECT_EQ(0, bms.Nrows());
    ASSERT_EQ(3, param.Nrows());
    EXPECT_NEAR(1.0, param(1), 1e-10);
    EXPECT_NEAR(0.5, param(2), 1e-10);
    EXPECT_NEAR(2.0, param(3), 1e-10);
    ASSERT_GE(calc->gcvJumpStats.Nrows(), 1);
    EXPECT_NEAR(2.0, calc->gcvJumpStats(1), 1e-10);
}

TEST(GridSearchWithJumpModel, SeveralDataSetsAndCancellation)
{
    TestRng rng(11);
    const std::vector<double> x = Range(16);
    auto calc = MakeCalculator(x, Series(rng, x, 5, 100.0));
    const int32_t G = PrepareSearch(*calc, false, 100.0);
    ColumnVector bms(1), param, ssmin(5);
    bms(1) = 3.5;
    Matrix ssgrd(1, 1);
    ssgrd(1, 1) = 9.0;
    calc->GridSearch_WithJumpModel(5, 1, bms, param, ssmin, G, ssgrd, 0, nullptr);
    ASSERT_EQ(5, param.Nrows());
    for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(0.0, param(j));
    for (int32_t j = 1; j <= 5; ++j) EXPECT_LT(ssmin(j), 1e49);
    EXPECT_EQ(3.5, bms(1));
    EXPECT_EQ(9.0, ssgrd(1, 1));

    auto one = MakeCalculator(x, Series(rng, x, 1, 100.0));
    const int32_t G1 = PrepareSearch(*one, false, 100.0);
    Cancelled cancelled;
    ColumnVector b1, p1, s1(1);
    Matrix g1;
    one->GridSearch_WithJumpModel(1, 1, b1, p1, s1, G1, g1, 0, &cancelled);
    ASSERT_EQ(1, b1.Nrows());
    EXPECT_EQ(0.0, b1(1));
    for (int32_t j = 1; j <= p1.Nrows(); ++j) EXPECT_EQ(0.0, p1(j));
}

TEST(ResidsJumpModelFinal, GraphRowsAtTheJump)
{
    // Linear scale, no bendmark: line 1 + x, jump 3 at J.
    struct Case { double J; int32_t rows; int32_t jRow; };
    const Case cases[] = {{4.5, 10, 6}, {4.0, 9, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.J);
        const std::vector<double> x = Range(8);
        std::vector<double> y;
        for (double xi : x) y.push_back(1.0 + xi + (xi >= c.J ? 3.0 : 0.0));
        auto calc = MakeCalculator(x, Column(y), {}, [&](bmSession& s) { s.SetDouble(bmSession::JUMP_LOCATION, c.J); });
        Matrix A;
        PrepareWeights(*calc, 0.0, &A);
        ColumnVector param(2), bms;
        param(1) = 1.0;
        param(2) = 1.0;
        Matrix fitted(1, 8), resid(1, 8);
        bmTable table;
        calc->Resids_JumpModel_Final(0, 0, A, param, bms, fitted, resid, table, c.J, 3.0);
        // The residuals leave the jump out.
        EXPECT_EQ(1.0 + 7.0, fitted(1, 8));
        EXPECT_EQ(3.0, resid(1, 8));
        const Matrix& g = table.GetGraphMatrix();
        ASSERT_EQ(c.rows, g.Nrows());
        if (c.J == 4.5) {
            EXPECT_EQ(4.0, g(5, 1));
            EXPECT_EQ(4.5, g(6, 1));
            EXPECT_EQ(-9999.0, g(6, 2));
            EXPECT_EQ(5.5, g(6, 3));
            EXPECT_EQ(-9999.0, g(6, 4));
            EXPECT_EQ(4.5, g(7, 1));
            EXPECT_EQ(8.5, g(7, 3));
            EXPECT_EQ(5.0, g(8, 1));
            EXPECT_EQ(9.0, g(8, 3));
        } else {
            EXPECT_EQ(4.0, g(5, 1));
            EXPECT_EQ(5.0, g(5, 3));  // the observation's row carries the line without the jump
            EXPECT_EQ(4.0, g(6, 1));
            EXPECT_EQ(-9999.0, g(6, 2));
            EXPECT_EQ(8.0, g(6, 3));
            EXPECT_EQ(9.0, g(7, 3));
        }
    }
}

TEST(ResidsJumpModelFinal, BendmarkAtTheJumpHasNoRow)
{
    const std::vector<double> x = Range(8);
    auto calc = MakeCalculator(x, Column(x), {}, [](bmSession& s) { s.SetDouble(bmSession::JUMP_LOCATION, 3.5); });
    Matrix A;
    PrepareWeights(*calc, 0.0, &A);
    ColumnVector param(5), bms(1);
    bms(1) = 3.5;
    const double p[5] = {0.0, 3.5, 1.0, 0.0, -1.0};  // slope 1 then 0, meeting at 3.5
    param << p;
    Matrix fitted(2, 8), resid(2, 8);
    bmTable table;
    calc->Resids_JumpModel_Final(1, 0, A, param, bms, fitted, resid, table, 3.5, 1.0);
    const Matrix& g = table.GetGraphMatrix();
    ASSERT_EQ(10, g.Nrows());  // 8 observations and the two rows at the jump
    EXPECT_EQ(3.5, g(5, 1));
    EXPECT_EQ(3.5, g(5, 3));
    EXPECT_EQ(4.5, g(6, 3));
    EXPECT_EQ(4.5, g(7, 3));  // x = 4: 3.5 + 1
}

TEST(ComparabilityRatio, Interval)
{
    struct Case { double cr, v, alpha; double se, z, p, lo, hi, flag; };
    const double M = -1e30;
    const Case cases[] = {
        {1.2, 0.01, 0.05, 0.1, 2.0, 0.045500263896358, 1.0040036015459946, 1.3959963984540054, 1.0},
        {1.1, 0.01, 0.05, 0.1, 1.0, 0.31731050786291415, 0.90400360154599455, 1.2959963984540055, 0.0},
        {1.2, 0.0, 0.05, 0.0, M, M, M, M, 0.0},
        {1.2, 0.01, 1.0, 0.1, 2.0, 0.045500263896358, M, M, 0.0},
        {1.2, 0.01, 0.0, 0.1, 2.0, 0.045500263896358, M, M, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cr << " " << c.v << " " << c.alpha);
        ColumnVector out(3);
        bmCalculator::Calculate_Comparability_Ratio_CI(out, c.cr, c.v, c.alpha);
        ASSERT_EQ(7, out.Nrows());
        EXPECT_EQ(c.cr, out(1));
        EXPECT_TRUE(Near(c.se, out(2), 1e-12));
        EXPECT_TRUE(Near(c.z, out(3), 1e-12));
        EXPECT_TRUE(Near(c.p, out(4), 1e-9));
        EXPECT_TRUE(Near(c.lo, out(5), 1e-9));
        EXPECT_TRUE(Near(c.hi, out(6), 1e-9));
        EXPECT_EQ(c.flag, out(7));
    }
    // A lower limit of exactly 1 is not significant.
    ColumnVector edge;
    const double q = 1.959963984540054;
    bmCalculator::Calculate_Comparability_Ratio_CI(edge, 1.0 + q * 0.5, 0.25, 0.05);
    EXPECT_NEAR(1.0, edge(5), 1e-12);
    if (edge(5) <= 1.0) {
        EXPECT_EQ(0.0, edge(7));
    }
}

TEST(ComparabilityRatio, GraphDividesTheSeriesBeforeTheLocation)
{
    // Linear scale, CR 2, variance 0.01, location 4.5, one straight segment 1 + x.
    const std::vector<double> x = Range(8);
    std::vector<double> y;
    for (double xi : x) y.push_back(1.0 + xi);
    const std::vector<double> se = {0.5, 0.5, 0.5, 0.5, 0.01, 0.5, 0.5, 0.5};
    auto calc = MakeCalculator(x, Column(y), {}, [](bmSession& s) {
        s.SetDouble(bmSession::JUMP_LOCATION, 4.5);
        s.SetDouble(bmSession::COMPARABILITY_RATIO, 2.0);
        s.SetDouble(bmSession::CR_VARIANCE, 0.01);
    }, se);
    Matrix A;
    PrepareWeights(*calc, 0.0, &A);
    ColumnVector param(2), bms;
    param(1) = 1.0;
    param(2) = 1.0;
    Matrix fitted(1, 8), resid(1, 8);
    calc->Calculate_Resids_Comp_Ratio(0, A, param, bms, fitted, resid);
    EXPECT_EQ(8.0, fitted(1, 8));
    bmTable table;
    bmLineSegment seg;
    seg.SetIntercept(1.0, 0, 0, 0, true);
    seg.SetSlope(1.0, 0, 0, 0, true);
    table.AddLineSegment(seg);
    calc->Calculate_Comp_Ratio(0, 0, param, bms, fitted, table, 4.5);
    const Matrix& g = table.GetGraphMatrix();
    ASSERT_EQ(10, g.Nrows());
    // x = 0: (0, 1/2, 1/2, sqrt((0.25 - 0.25 * 0.01) / 4.01)).
    EXPECT_EQ(0.5, g(1, 2));
    EXPECT_EQ(0.5, g(1, 3));
    EXPECT_TRUE(Near(std::sqrt((0.25 - 0.25 * 0.01) / 4.01), g(1, 4), 1e-15));
    // x = 4: se 0.01 is too small for the ratio's share: no standard error, flagged.
    EXPECT_EQ(-9999.0, g(5, 4));
    EXPECT_EQ(1, calc->GetNumMissingCompRatioSE());
    // Two rows at the location: 5.5 / 2 and 5.5; then the series unchanged.
    EXPECT_EQ(4.5, g(6, 1));
    EXPECT_EQ(2.75, g(6, 3));
    EXPECT_EQ(5.5, g(7, 3));
    EXPECT_EQ(5.0, g(8, 1));
    EXPECT_EQ(6.0, g(8, 2));
    EXPECT_EQ(0.5, g(8, 4));
}
