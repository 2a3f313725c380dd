// Pairwise comparison with and without early stopping: criterion codes, data-dependent selection, early-stopped selection tests and the Hudson-refined group fits against brute-force refits.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/EarlyStopperSet.h"

using namespace engine_test;

namespace {

struct PairSetup {
    int kMin = 0;
    int kMax = 2;
    int method = bmSession::SEL_BIC;
    int perms = 0;
    int pairPerms = 19;
    int type = bmSession::PAIRWISE_PARALLEL;
    int early = bmSession::EARLY_STOP_FIXED;
    double alpha = 0.05;
};

const int kN = 20;
const std::vector<double> kX = Range(kN, 2000.0);

// Two series on the same x: a common broken line, the second shifted by
// `offset` and given an extra slope change of `extra` at 2012.
std::pair<std::vector<double>, std::vector<double>> Pair(double tau, double change, double offset, double extra,
                                                         double noise, uint64_t seed)
{
    TestRng rng(seed);
    std::vector<double> y1, y2;
    for (double x : kX) {
        const double base = 2.0 + 0.3 * (x - 2000.0) + (x > tau ? change * (x - tau) : 0.0);
        y1.push_back(base + noise * rng.Normal());
        y2.push_back(base + offset + (x > 2012.0 ? extra * (x - 2012.0) : 0.0) + noise * rng.Normal());
    }
    return {y1, y2};
}

// bStackedMembers: the cohort members hold the stacked pair (as the comparison
// driver used to load it); otherwise they hold one by-group's data only, as a
// calculator does after loading a cohort.
std::unique_ptr<bmCalculator> PairCalc(const std::vector<double>& y1, const std::vector<double>& y2,
                                       const PairSetup& s, bool bStackedMembers = true)
{
    auto calc = MakeCalculator(kX, Column(y1), {}, [&](bmSession& session) {
        session.SetInt(bmSession::MIN_BENDMARKS, s.kMin);
        session.SetInt(bmSession::MAX_BENDMARKS, s.kMax);
        session.SetInt(bmSession::MODEL_SELECTION, s.method);
        session.SetInt(bmSession::NUM_PERMUTATIONS, s.perms);
        session.SetInt(bmSession::PAIRWISE_PERMUTATIONS, s.pairPerms);
        session.SetInt(bmSession::PAIRWISE_TYPE, s.type);
        session.SetInt(bmSession::EARLY_STOPPING, s.early);
        session.SetInt(bmSession::RANDOM_SEED, 11);
        session.SetDouble(bmSession::PERM_ALPHA, s.alpha);
        session.SetDouble(bmSession::PAIRWISE_ALPHA, 0.05);
        session.SetInt(bmSession::MIN_OBS_FROM_END, 2);
        session.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
        session.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
    });
    calc->gpmCompY1 = std::make_unique<Matrix>(Column(y1));
    calc->gpmCompY2 = std::make_unique<Matrix>(Column(y2));
    ColumnVector ones(kN);
    ones = 1.0;
    calc->gpcvCompWgt1 = std::make_unique<ColumnVector>(ones);
    calc->gpcvCompWgt2 = std::make_unique<ColumnVector>(ones);
    calc->gpmCompSE1 = std::make_unique<Matrix>(Column(std::vector<double>(kN, 0.1)));
    calc->gpmCompSE2 = std::make_unique<Matrix>(Column(std::vector<double>(kN, 0.1)));
    calc->gwGroupNObs = kN;
    calc->gwNObs = kN;
    if (!bStackedMembers) return calc;
    // As the comparison driver used to load a pair: the cohort members hold the stack.
    const Matrix X = *calc->gpmX;
    calc->gpmX = std::make_unique<Matrix>(X & X);
    calc->gpmY = std::make_unique<Matrix>(*calc->gpmCompY1 & *calc->gpmCompY2);
    calc->gpmSE = std::make_unique<Matrix>(*calc->gpmCompSE1 & *calc->gpmCompSE2);
    ColumnVector w(2 * kN);
    w = 1.0;
    calc->gpcvWgt = std::make_unique<ColumnVector>(w);
    return calc;
}

enum class Model { Grid, EarlyStopping };

bmCalcData RunPair(Model model, const std::vector<double>& y1, const std::vector<double>& y2, const PairSetup& s,
                   int maxK, bool bStackedMembers = true)
{
    auto calc = PairCalc(y1, y2, s, bStackedMembers);
    bmCalcData r;
    if (model == Model::Grid)
        calc->CompMod(&r, nullptr, maxK, 0);
    else
        calc->CompModESR(&r, nullptr, maxK, 0);
    return r;
}

// Least-squares SSE of one series on 1, x and (x - tau)+, residual by residual.
double HingeSSE(const std::vector<double>& y, double tau) { return engine_test::HingeSSE(kX, y, {tau}); }

// The continuous one-bendmark minimum over x(e + 1)..x(n - e), by a fine scan.
double ScanSSE(const std::vector<double>& y)
{
    double best = 1e300;
    for (int i = 0; i <= 15000; ++i) best = std::min(best, HingeSSE(y, 2002.0 + 0.001 * i));
    return best;
}

}  // namespace

// Codes 2 and 3 keep -1 in the stored BIC slot and rank the restricted models
// by the plain BIC of the stack, as code 1 does; in both comparison models.
TEST(PairwiseComparison, CriterionCodesRankByThePlainBIC)
{
    const auto [y1, y2] = Pair(2009.0, -1.0, 0.7, 0.0, 0.1, 3);
    for (Model model : {Model::Grid, Model::EarlyStopping}) {
        SCOPED_TRACE(model == Model::Grid ? "grid" : "early stopping");
        PairSetup s;
        const bmCalcData r1 = RunPair(model, y1, y2, s, 1);
        ASSERT_EQ(3, r1.GetNumModels());
        int kExpected = 0;
        double best = 0.0;
        for (int k = 0; k <= 2; ++k) {
            // Parallel stack: 2n = 40 observations, 3 + 2k parameters.
            const double v = std::log(r1.GetModel(k).GetSSE() / 40.0) + (3 + 2 * k) * std::log(40.0) / 40.0;
            if (k == 0 || v < best) {
                best = v;
                kExpected = k;
            }
        }
        EXPECT_EQ(1, kExpected);
        EXPECT_EQ(kExpected, r1.GetBestFit());
        for (int code : {bmSession::SEL_MBIC, bmSession::SEL_BIC3}) {
            SCOPED_TRACE(::testing::Message() << "code " << code);
            s.method = code;
            const bmCalcData r = RunPair(model, y1, y2, s, 1);
            EXPECT_EQ(kExpected, r.GetBestFit());
            for (int k = 0; k <= 2; ++k) EXPECT_EQ(-1.0, r.GetModel(k).GetBIC());
        }
    }
}

// Data-dependent selection does not run in a comparison: the best fit is the
// number of bendmarks the comparison test used, kept within the fitted range
// so that readers find its model.
TEST(PairwiseComparison, DataDependentCodeStoresTheTestedNumberOfBendmarks)
{
    const auto [y1, y2] = Pair(2009.5, -1.0, 0.7, 0.0, 0.1, 4);
    struct Case {
        int maxK, bestFit, tested;
    } cases[] = {{1, 1, 1}, {0, 0, 0}, {3, 2, 3}};
    for (Model model : {Model::Grid, Model::EarlyStopping}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (model == Model::Grid ? "grid" : "early stopping") << " caller's k "
                                              << c.maxK);
            PairSetup s;
            s.method = bmSession::SEL_DATA_DEPENDENT;
            const bmCalcData r = RunPair(model, y1, y2, s, c.maxK);
            EXPECT_EQ(c.bestFit, r.GetBestFit());
            EXPECT_EQ(c.bestFit, r.GetBestFitModelIndex());
            ASSERT_EQ(1, r.GetNumFTests());
            EXPECT_EQ(c.tested, r.GetFTest(0).GetNullNumBM());
        }
    }
}

// The early-stopping variant always tests parallelism: 2k + 1 numerator and
// 2n - 4k - 4 denominator degrees of freedom, even when coincidence is asked.
TEST(PairwiseComparison, EarlyStoppingVariantAlwaysTestsParallelism)
{
    const auto [y1, y2] = Pair(2009.5, -1.0, 0.7, 0.0, 0.1, 5);
    struct Case {
        Model model;
        int type, df1;
    } cases[] = {{Model::Grid, bmSession::PAIRWISE_COINCIDENT, 4},
                 {Model::Grid, bmSession::PAIRWISE_PARALLEL, 3},
                 {Model::EarlyStopping, bmSession::PAIRWISE_COINCIDENT, 3},
                 {Model::EarlyStopping, bmSession::PAIRWISE_PARALLEL, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.model == Model::Grid ? "grid" : "early stopping") << " type "
                                          << c.type);
        PairSetup s;
        s.kMin = 1;
        s.kMax = 1;
        s.type = c.type;
        const bmCalcData r = RunPair(c.model, y1, y2, s, 1);
        ASSERT_EQ(1, r.GetNumFTests());
        EXPECT_EQ(c.df1, r.GetFTest(0).GetStandardDegFdmNum());
        EXPECT_EQ(32, r.GetFTest(0).GetDegFdmDenom());
        EXPECT_EQ(20, r.GetFTest(0).GetNumPerm());
    }
}

// The comparison builds its weights from the pair's own data: what the cohort
// members held before (one by-group's n rows here, not the stack) changes
// nothing in either comparison model.
TEST(PairwiseComparison, ResultDoesNotDependOnTheCohortMembersHoldingTheStack)
{
    const auto [y1, y2] = Pair(2008.6, -1.2, 0.5, 0.6, 0.05, 6);
    for (Model model : {Model::Grid, Model::EarlyStopping}) {
        for (int method : {bmSession::SEL_BIC, bmSession::SEL_PERMUTATION}) {
            SCOPED_TRACE(std::string(model == Model::Grid ? "grid" : "early stopping") + ", method " +
                         std::to_string(method));
            PairSetup s;
            s.method = method;
            s.perms = method == bmSession::SEL_PERMUTATION ? 19 : 0;
            const bmCalcData stacked = RunPair(model, y1, y2, s, 1, true);
            bmCalcData own;
            ASSERT_NO_THROW(own = RunPair(model, y1, y2, s, 1, false));
            EXPECT_EQ(own.GetBestFit(), stacked.GetBestFit());
            ASSERT_EQ(own.GetNumModels(), stacked.GetNumModels());
            for (int m = 0; m < own.GetNumModels(); ++m) {
                EXPECT_EQ(own.GetModel(m).GetSSE(), stacked.GetModel(m).GetSSE());
                EXPECT_EQ(own.GetModel(m).GetNObs(), stacked.GetModel(m).GetNObs());
            }
            ASSERT_EQ(own.GetNumFTests(), stacked.GetNumFTests());
            for (int i = 0; i < own.GetNumFTests(); ++i) {
                EXPECT_EQ(own.GetFTest(i).GetF(), stacked.GetFTest(i).GetF());
                EXPECT_EQ(own.GetFTest(i).GetPValue(), stacked.GetFTest(i).GetPValue());
                EXPECT_EQ(own.GetFTest(i).GetPermPVal(), stacked.GetFTest(i).GetPermPVal());
            }
        }
    }
}

// The group fits of the comparison test are refined by Hudson's method: their
// SSE is the continuous one-bendmark minimum of each group (a fine scan), never
// more than the grid's, so the statistic is at least the grid model's.
TEST(PairwiseComparison, GroupFitsAreTheContinuousMinimum)
{
    const auto [y1, y2] = Pair(2008.6, -1.2, 0.5, 0.6, 0.05, 6);
    PairSetup s;
    s.kMin = 1;
    s.kMax = 1;
    const bmCalcData esr = RunPair(Model::EarlyStopping, y1, y2, s, 1);
    const bmCalcData grid = RunPair(Model::Grid, y1, y2, s, 1);
    ASSERT_EQ(1, esr.GetNumFTests());
    const bmFTest& t = esr.GetFTest(0);
    const double sseR = esr.GetModel(0).GetSSE();
    EXPECT_EQ(sseR, grid.GetModel(0).GetSSE());
    const double full = sseR / (1.0 + t.GetF() * t.GetStandardDegFdmNum() / t.GetDegFdmDenom());
    EXPECT_TRUE(Near(ScanSSE(y1) + ScanSSE(y2), full, 1e-5));
    EXPECT_GE(t.GetF(), grid.GetFTest(0).GetF());
    EXPECT_LE(full, ScanSSE(y1) + ScanSSE(y2) + 1e-9);
}

// A clear common bendmark: the selection test of the early-stopping variant
// ends at the table's first stopping cell with one rejection; without early
// stopping it uses every data set.
TEST(PairwiseComparison, EarlyStoppingEndsAClearSelectionTest)
{
    const auto [y1, y2] = Pair(2009.5, -2.0, 0.7, 0.0, 0.05, 7);
    const int firstStop = FirstStopWithOneRejection(false);
    const int N = firstStop + 40;
    struct Case {
        int early, sets;
    } cases[] = {{bmSession::EARLY_STOP_BVALUE, firstStop}, {bmSession::EARLY_STOP_FIXED, N}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "early stopping " << c.early);
        PairSetup s;
        s.kMax = 1;
        s.method = bmSession::SEL_PERMUTATION;
        s.perms = N - 1;
        s.early = c.early;
        const bmCalcData r = RunPair(Model::EarlyStopping, y1, y2, s, 0);
        ASSERT_EQ(2, r.GetNumFTests());  // the selection test, then the comparison test
        EXPECT_EQ(0, r.GetFTest(0).GetNullNumBM());
        EXPECT_EQ(1, r.GetFTest(0).GetAltNumBM());
        EXPECT_EQ(c.sets, r.GetFTest(0).GetNumPerm());
        EXPECT_DOUBLE_EQ(1.0 / c.sets, r.GetFTest(0).GetPermPVal());
        EXPECT_EQ(1, r.GetBestFit());
        EXPECT_EQ(1, r.GetFTest(1).GetNullNumBM());
    }
    PairSetup s;
    s.kMax = 1;
    s.method = bmSession::SEL_PERMUTATION;
    s.perms = 9;
    s.early = bmSession::EARLY_STOP_BVALUE;
    s.alpha = 0.3;  // no built-in table
    try {
        RunPair(Model::EarlyStopping, y1, y2, s, 0);
        ADD_FAILURE() << "no error";
    } catch (const BmException& e) {
        EXPECT_NE(std::string::npos, std::string(e.GetErrorMessage()).find("Early Stopping is not available"));
    }
}

namespace {

// The parallel design of the stacked pair on the shifted axis t = x - 2000: an
// intercept per group, a common slope and, for a bendmark at tau, (t - tau)+.
LeastSquaresFit ParallelFit(const std::vector<double>& y1, const std::vector<double>& y2, const double* tau)
{
    std::vector<std::vector<double>> rows;
    std::vector<double> y;
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < kN; ++i) {
            const double t = kX[static_cast<size_t>(i)] - 2000.0;
            std::vector<double> r = {g == 0 ? 1.0 : 0.0, g == 0 ? 0.0 : 1.0, t};
            if (tau != nullptr) r.push_back(std::max(0.0, t - (*tau - 2000.0)));
            rows.push_back(r);
            y.push_back((g == 0 ? y1 : y2)[static_cast<size_t>(i)]);
        }
    return LeastSquares(rows, y);
}

}  // namespace

// The early-stopping variant fits the parallel model even when the session asks
// for coincidence: its stored tables have the parallel layout (3 + 2k
// parameters, a second group's segments with its own intercept) and its fitted
// values are those of an independent least-squares fit of the parallel design,
// group by group; the grid model under the parallel option stores the same.
TEST(PairwiseComparison, EarlyStoppingVariantStoresTheParallelFit)
{
    const auto [y1, y2] = Pair(2009.5, -1.0, 0.7, 0.0, 0.1, 8);
    PairSetup s;
    s.kMin = 0;
    s.kMax = 1;
    s.type = bmSession::PAIRWISE_COINCIDENT;
    const bmCalcData esr = RunPair(Model::EarlyStopping, y1, y2, s, 1);
    s.type = bmSession::PAIRWISE_PARALLEL;
    const bmCalcData grid = RunPair(Model::Grid, y1, y2, s, 1);
    ASSERT_EQ(2, esr.GetNumModels());
    ASSERT_EQ(2, grid.GetNumModels());
    for (int k = 0; k <= 1; ++k) {
        SCOPED_TRACE(::testing::Message() << "k = " << k);
        const bmTable& t = esr.GetModel(k);
        EXPECT_EQ(3 + 2 * k, t.GetNParm());
        EXPECT_EQ(2 * kN - 3 - 2 * k, t.GetDF());
        ASSERT_EQ(k + 1, t.GetNumLineSegments());
        ASSERT_EQ(k + 1, t.GetNumParallelLineSegments());
        ASSERT_EQ(k, t.GetNumBendmarks());
        const double tau = k == 1 ? t.GetBendmark(0).GetValue() : 0.0;
        const LeastSquaresFit fit = ParallelFit(y1, y2, k == 1 ? &tau : nullptr);
        EXPECT_TRUE(Near(fit.sse, t.GetSSE(), 1e-9));
        if (k == 1) {
            // The stored bendmark is the grid's best (candidates 2002..2017).
            for (double g = 2002.0; g <= 2017.0; g += 1.0) EXPECT_LE(t.GetSSE(), ParallelFit(y1, y2, &g).sse + 1e-12);
        }
        // Segment j: slope b + (d for j = 2), intercepts at x = 0 of each group.
        const double a1 = fit.beta[0], a2 = fit.beta[1], b = fit.beta[2];
        const double d = k == 1 ? fit.beta[3] : 0.0;
        for (int j = 0; j <= k; ++j) {
            SCOPED_TRACE(::testing::Message() << "segment " << j + 1);
            const double slope = b + (j == 1 ? d : 0.0);
            const double drop = j == 1 ? d * (tau - 2000.0) : 0.0;
            EXPECT_TRUE(Near(slope, t.GetLineSegment(j).GetSlope().GetBHat(), 1e-9));
            EXPECT_TRUE(Near(slope, t.GetParallelLineSegment(j).GetSlope().GetBHat(), 1e-9));
            EXPECT_TRUE(Near(a1 - drop - slope * 2000.0, t.GetLineSegment(j).GetIntercept().GetBHat(), 1e-9));
            EXPECT_TRUE(Near(a2 - drop - slope * 2000.0, t.GetParallelLineSegment(j).GetIntercept().GetBHat(), 1e-9));
        }
        // The graph's observation rows (bendmark rows carry no observed value).
        const Matrix& G = t.GetGraphMatrix();
        int obs = 0;
        for (int32_t r = 1; r <= G.Nrows(); ++r) {
            if (G(r, 2) == bmCalculator::kGraphNone) continue;
            ASSERT_LT(obs, 2 * kN);
            const int group = obs < kN ? 0 : 1;
            const double x = kX[static_cast<size_t>(obs % kN)];
            const double tt = x - 2000.0;
            double f = (group == 0 ? a1 : a2) + b * tt;
            if (k == 1) f += d * std::max(0.0, tt - (tau - 2000.0));
            EXPECT_EQ(x, G(r, 1)) << "row " << r;
            EXPECT_TRUE(Near(f, G(r, 3), 1e-9)) << "row " << r;
            ++obs;
        }
        EXPECT_EQ(2 * kN, obs);
        // The grid model of the parallel option fits the same stack.
        const bmTable& p = grid.GetModel(k);
        EXPECT_TRUE(Near(p.GetSSE(), t.GetSSE(), 1e-12));
        ASSERT_EQ(k + 1, p.GetNumParallelLineSegments());
        for (int j = 0; j <= k; ++j)
            EXPECT_TRUE(Near(p.GetParallelLineSegment(j).GetIntercept().GetBHat(),
                             t.GetParallelLineSegment(j).GetIntercept().GetBHat(), 1e-9));
    }
}
