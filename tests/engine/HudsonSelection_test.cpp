// Model selection by Hudson's method: continuous fits against brute-force refits, the choice by every code, early stopping, weight factors and the stored record.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "models/BendMkActionData.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/EarlyStopperSet.h"

using namespace engine_test;

namespace {

struct HudsonSetup {
    int kMin = 0;
    int kMax = 2;
    int method = bmSession::SEL_BIC;
    int perms = 0;
    int early = bmSession::EARLY_STOP_FIXED;
    int seed = 7;
    double alpha = 0.05;
    int e = 2;
    int b = 2;
};

std::unique_ptr<bmCalculator> HudsonCalc(const std::vector<double>& x, const std::vector<double>& y,
                                         const HudsonSetup& s, const std::vector<double>& w = {})
{
    return MakeCalculator(x, Column(y), w, [&](bmSession& session) {
        session.SetInt(bmSession::FIT_METHOD, 1);
        session.SetInt(bmSession::MIN_BENDMARKS, s.kMin);
        session.SetInt(bmSession::MAX_BENDMARKS, s.kMax);
        session.SetInt(bmSession::MODEL_SELECTION, s.method);
        session.SetInt(bmSession::NUM_PERMUTATIONS, s.perms);
        session.SetInt(bmSession::EARLY_STOPPING, s.early);
        session.SetInt(bmSession::RANDOM_SEED, s.seed);
        session.SetDouble(bmSession::PERM_ALPHA, s.alpha);
        session.SetInt(bmSession::MIN_OBS_FROM_END, s.e);
        session.SetInt(bmSession::MIN_OBS_BETWEEN, s.b);
        session.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        session.SetInt(bmSession::AAPC_CI_METHOD, 0);
    });
}

bmCalcData RunHudson(const std::vector<double>& x, const std::vector<double>& y, const HudsonSetup& s,
                     int cohort = 0)
{
    auto calc = HudsonCalc(x, y, s);
    bmCalcData result;
    calc->SelModESR(&result, nullptr, cohort, 0, nullptr);
    return result;
}

// A line with slope changes at the given locations and a deterministic wobble.
std::vector<double> Broken(const std::vector<double>& x, const std::vector<double>& taus,
                           const std::vector<double>& changes, double noise, uint64_t seed)
{
    TestRng rng(seed);
    std::vector<double> y;
    for (double xi : x) {
        double v = 3.0 + 0.4 * (xi - x.front());
        for (size_t j = 0; j < taus.size(); ++j)
            if (xi > taus[j]) v += changes[j] * (xi - taus[j]);
        y.push_back(v + noise * rng.Normal());
    }
    return y;
}

double PlainBIC(double sse, int n, int p) { return std::log(sse / n) + p * std::log(static_cast<double>(n)) / n; }

// The message of the error a selection run raises.
std::string FailureOf(const std::vector<double>& x, const std::vector<double>& y, const HudsonSetup& s)
{
    try {
        RunHudson(x, y, s);
    } catch (const BmException& e) {
        return e.GetErrorMessage();
    }
    return "no exception";
}

const std::vector<double> kX = Range(20, 2000.0);

}  // namespace

// The one-bendmark model is at least as good as the best grid candidate and
// as good as a fine scan of every admissible location (to the scan's step).
TEST(HudsonSelection, OneBendmarkFitBeatsItsGridAndMatchesAFineScan)
{
    struct Case {
        const char* name;
        double tau, change, noise;
        uint64_t seed;
    } cases[] = {
        {"bend between 2008 and 2009", 2008.35, -1.1, 0.05, 3},
        {"bend near the left end", 2003.7, 0.9, 0.05, 4},
        {"bend near the right end", 2015.2, -0.8, 0.05, 5},
        {"much noise", 2010.5, -0.6, 0.4, 6},
    };
    HudsonSetup s;
    s.kMax = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> y = Broken(kX, {c.tau}, {c.change}, c.noise, c.seed);
        auto calc = HudsonCalc(kX, y, s);
        bmCalcData r;
        calc->SelModESR(&r, nullptr, 0, 0, nullptr);
        ASSERT_EQ(2, r.GetNumModels());
        const bmTable& m = r.GetModel(1);
        ASSERT_EQ(1, m.GetNumBendmarks());
        const double sse = m.GetSSE();
        // Its own grid, on the shifted axis the calculator keeps.
        double gridBest = 1e300;
        const int32_t G = calc->FindGridPoints(s.e + 1, s.b + 2, 0);
        ASSERT_GT(G, 0);
        for (int g = 1; g <= G; ++g)
            gridBest = std::min(gridBest, HingeSSE(kX, y, {(*calc->gpcvGrid)(g) + 2000.0}));
        EXPECT_LE(sse, gridBest * (1.0 + 1e-12));
        // Every location between x(e + 1) and x(n - e) in steps of 0.001.
        double scanBest = 1e300, scanTau = 0.0;
        for (int i = 0; i <= 15000; ++i) {
            const double t = 2002.0 + i * 0.001;
            const double v = HingeSSE(kX, y, {t});
            if (v < scanBest) {
                scanBest = v;
                scanTau = t;
            }
        }
        EXPECT_LE(sse, scanBest * (1.0 + 1e-9));
        EXPECT_TRUE(Near(scanBest, sse, 1e-5));
        EXPECT_NEAR(scanTau, m.GetBendmark(0).GetValue(), 2e-3);
        // The zero-bendmark model is the straight line.
        EXPECT_TRUE(Near(HingeSSE(kX, y, {}), r.GetModel(0).GetSSE(), 1e-9));
    }
}

// A noiseless broken line is met exactly by a bendmark strictly between two
// observations: that SSE is exactly 0, so the first such k is the best fit
// for every code and no permutation test runs.
TEST(HudsonSelection, ExactFitBetweenObservationsWinsForEveryCode)
{
    const std::vector<double> y = Broken(kX, {2009.4}, {-1.3}, 0.0, 1);
    const int codes[] = {0, 1, 2, 3, 4, 5, 6};
    for (int code : codes) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        HudsonSetup s;
        s.method = code;
        s.perms = 19;
        const bmCalcData r = RunHudson(kX, y, s);
        ASSERT_EQ(3, r.GetNumModels());
        EXPECT_EQ(1, r.GetBestFit());
        EXPECT_EQ(0, r.GetNumFTests());
        const bmTable& m = r.GetModel(1);
        EXPECT_EQ(0.0, m.GetSSE());
        EXPECT_TRUE(Near(2009.4, m.GetBendmark(0).GetValue(), 1e-9));
        // The graph is on the unshifted axis.
        EXPECT_EQ(2000.0, m.GetGraphMatrix()(1, 1));
    }
}

// Codes 2 and 3 store -1 in the BIC slot but rank by the plain BIC, so they
// choose as code 1 (and as the weighted codes, which rank by it too).
TEST(HudsonSelection, EveryCriterionCodeRanksByThePlainBIC)
{
    struct Case {
        std::vector<double> taus, changes;
    } cases[] = {{{}, {}}, {{2009.5}, {-1.2}}, {{2005.5, 2013.5}, {-1.2, 1.5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.taus.size() << " true bendmarks");
        const std::vector<double> y = Broken(kX, c.taus, c.changes, 0.08, 21 + c.taus.size());
        HudsonSetup s;
        s.method = bmSession::SEL_BIC;
        const bmCalcData r1 = RunHudson(kX, y, s);
        // The expected choice from the models' SSEs by the formula.
        int kExpected = 0;
        double best = 0.0;
        for (int k = 0; k <= 2; ++k) {
            const double v = PlainBIC(r1.GetModel(k).GetSSE(), 20, 2 + 2 * k);
            EXPECT_TRUE(Near(v, r1.GetModel(k).GetBIC(), 1e-12));
            if (k == 0 || v < best) {
                best = v;
                kExpected = k;
            }
        }
        EXPECT_EQ(kExpected, r1.GetBestFit());
        for (int code : {bmSession::SEL_MBIC, bmSession::SEL_BIC3, bmSession::SEL_WBIC_ALT, bmSession::SEL_WBIC}) {
            SCOPED_TRACE(::testing::Message() << "code " << code);
            s.method = code;
            const bmCalcData r = RunHudson(kX, y, s);
            EXPECT_EQ(kExpected, r.GetBestFit());
            if (code == bmSession::SEL_MBIC || code == bmSession::SEL_BIC3) {
                for (int k = 0; k <= 2; ++k) EXPECT_EQ(-1.0, r.GetModel(k).GetBIC());
            }
        }
    }
}

// A clear bendmark: no permuted statistic reaches the observed one, so the
// test stops at the first trial count whose cell with one rejection (the
// observed data set) says stop in the table of the session's design (the
// B-value table early, the curtailed one only after its acceptance run);
// without early stopping all N data sets are used.
TEST(HudsonSelection, EarlyStoppingEndsAClearTestAtTheTablesCell)
{
    const std::vector<double> y = Broken(kX, {2009.5}, {-2.0}, 0.05, 8);
    const int N = 500;
    const int bValueStop = FirstStopWithOneRejection(false);
    ASSERT_GT(bValueStop, 1);
    ASSERT_LT(bValueStop, N);
    struct Case {
        int early;
        int expectedSets;
    } cases[] = {{bmSession::EARLY_STOP_BVALUE, bValueStop},
                 {bmSession::EARLY_STOP_CURTAILED, std::min(N, FirstStopWithOneRejection(true))},
                 {bmSession::EARLY_STOP_FIXED, N}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "early stopping " << c.early);
        HudsonSetup s;
        s.kMax = 1;
        s.method = bmSession::SEL_PERMUTATION;
        s.perms = N - 1;
        s.early = c.early;
        const bmCalcData r = RunHudson(kX, y, s);
        ASSERT_EQ(1, r.GetNumFTests());
        const bmFTest& t = r.GetFTest(0);
        EXPECT_EQ(c.expectedSets, t.GetNumPerm());
        EXPECT_DOUBLE_EQ(1.0 / c.expectedSets, t.GetPermPVal());
        EXPECT_EQ(1, r.GetBestFit());
    }
}

TEST(HudsonSelection, EarlyStoppingWithoutATableFailsTheCohort)
{
    HudsonSetup s;
    s.kMax = 1;
    s.method = bmSession::SEL_PERMUTATION;
    s.perms = 9;
    s.early = bmSession::EARLY_STOP_BVALUE;
    s.alpha = 0.3;
    const std::vector<double> y = Broken(kX, {2009.5}, {-1.0}, 0.2, 9);
    EXPECT_NE(std::string::npos,
              FailureOf(kX, y, s).find("Early Stopping is not available for these values."));
    s.early = bmSession::EARLY_STOP_FIXED;
    EXPECT_EQ(1, RunHudson(kX, y, s).GetNumFTests());
}

// The record as the grid-search selection fills it: one model per k at
// position k - kMin, the tests in the order of the sequential rule at their
// levels, the best fit a number of bendmarks; the handler receives it.
TEST(HudsonSelection, RecordFilledInTheOrderOfTheSequentialTests)
{
    struct Case {
        std::vector<double> taus, changes;
        int kMin, kMax;
    } cases[] = {{{}, {}, 0, 2}, {{2006.5, 2012.5}, {-1.5, 1.8}, 0, 2}, {{2009.5}, {-1.5}, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.taus.size() << " true bendmarks, k " << c.kMin << ".." << c.kMax);
        HudsonSetup s;
        s.kMin = c.kMin;
        s.kMax = c.kMax;
        s.e = 2;
        s.b = 1;
        s.method = bmSession::SEL_PERMUTATION;
        s.perms = 39;
        const std::vector<double> y = Broken(kX, c.taus, c.changes, 0.15, 30 + c.taus.size());
        auto calc = HudsonCalc(kX, y, s);
        bmCalcDataHandler handler(0);
        auto* pResult = new bmCalcData;
        calc->SelModESR(pResult, nullptr, 0, 0, &handler);
        ASSERT_EQ(1, handler.GetNumCalcData());
        ASSERT_EQ(pResult, handler.GetCalcData(0));
        const bmCalcData& r = *pResult;
        ASSERT_EQ(c.kMax - c.kMin + 1, r.GetNumModels());
        for (int i = 0; i < r.GetNumModels(); ++i) {
            EXPECT_EQ(c.kMin + i, r.GetModel(i).GetNumBendmarks());
            EXPECT_EQ(20, r.GetModel(i).GetFittingData().capcvX[0].Nrows());
        }
        int k0 = c.kMin, k1 = c.kMax;
        for (int i = 0; i < r.GetNumFTests(); ++i) {
            const bmFTest& t = r.GetFTest(i);
            EXPECT_EQ(k0, t.GetNullNumBM());
            EXPECT_EQ(k1, t.GetAltNumBM());
            EXPECT_EQ(40, t.GetNumPerm());
            const double level = 0.05 / (c.kMax - k0);
            EXPECT_DOUBLE_EQ(level, t.GetAlpha());
            if (t.GetPermPVal() <= level)
                ++k0;
            else
                --k1;
        }
        EXPECT_EQ(k0, k1);
        EXPECT_EQ(k0, r.GetBestFit());
        EXPECT_EQ(static_cast<int>(c.taus.size()), r.GetBestFit());
    }
}

TEST(HudsonSelection, NoTestWithOneModelOrOneDataSet)
{
    const std::vector<double> y = Broken(kX, {2009.5}, {-1.5}, 0.1, 40);
    struct Case {
        int kMin, kMax, perms, models;
    } cases[] = {{1, 1, 19, 1}, {0, 2, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kMin << ".." << c.kMax << " perms " << c.perms);
        HudsonSetup s;
        s.kMin = c.kMin;
        s.kMax = c.kMax;
        s.perms = c.perms;
        s.method = bmSession::SEL_PERMUTATION;
        const bmCalcData r = RunHudson(kX, y, s);
        EXPECT_EQ(c.models, r.GetNumModels());
        EXPECT_EQ(0, r.GetNumFTests());
        EXPECT_EQ(c.kMin, r.GetBestFit());
    }
}

// Seed 0 stands for 7160 plus the cohort number; the same seed gives the same
// permuted data sets.
TEST(HudsonSelection, SeedZeroFollowsTheCohortNumber)
{
    const std::vector<double> y = Broken(kX, {2009.5}, {-0.05}, 0.3, 41);
    HudsonSetup s;
    s.kMax = 1;
    s.method = bmSession::SEL_PERMUTATION;
    s.perms = 49;
    s.seed = 0;
    const bmCalcData a = RunHudson(kX, y, s, 3);
    s.seed = 7163;
    const bmCalcData b = RunHudson(kX, y, s, 0);
    s.seed = 7164;
    const bmCalcData c = RunHudson(kX, y, s, 0);
    ASSERT_EQ(1, a.GetNumFTests());
    EXPECT_EQ(a.GetFTest(0).GetPermPVal(), b.GetFTest(0).GetPermPVal());
    EXPECT_EQ(a.GetFTest(0).GetF(), b.GetFTest(0).GetF());
    EXPECT_GT(a.GetFTest(0).GetPermPVal(), 0.025);  // the statistic is not extreme...
    EXPECT_NE(a.GetFTest(0).GetPermPVal(), c.GetFTest(0).GetPermPVal());  // ...so another seed moves it
}

// The weight factors are those of the grid-search path (A and the error
// variance B B'), and the models carry their fitting data, so the weighted BIC
// of a weighted cohort is computed.
TEST(HudsonSelection, WeightFactorsAndFittingDataForTheWeightedBIC)
{
    std::vector<double> w;
    for (int i = 0; i < 20; ++i) w.push_back(0.5 + 0.1 * i);
    const std::vector<double> y = Broken(kX, {2009.5}, {-1.2}, 0.1, 42);
    for (int code : {bmSession::SEL_WBIC_ALT, bmSession::SEL_WBIC}) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        HudsonSetup s;
        s.method = code;
        auto calc = HudsonCalc(kX, y, s, w);
        bmCalcData r;
        calc->SelModESR(&r, nullptr, 0, 0, nullptr);
        for (int i = 1; i <= 20; ++i)
            for (int j = 1; j <= 20; ++j) {
                const double wi = w[static_cast<size_t>(i - 1)];
                EXPECT_TRUE(Near(i == j ? std::sqrt(wi) : 0.0, calc->gmSqrtW(i, j), 1e-14));
                EXPECT_TRUE(Near(i == j ? 1.0 / wi : 0.0, calc->gmWFactorInvProduct(i, j), 1e-14));
            }
        ASSERT_EQ(3, r.GetNumModels());
        for (int k = 0; k <= 2; ++k) {
            const BendMkActionData& d = r.GetModel(k).GetFittingData();
            ASSERT_EQ(1, d.capcvX.GetSize().GetDimension());
            EXPECT_EQ(2000.0, d.capcvX[0](1));
            EXPECT_EQ(y[19], d.capcvY[0](20));
            EXPECT_TRUE(Near(1.0 / w[4], d.mV(5, 5), 1e-14));
        }
        if (code == bmSession::SEL_WBIC) {
            for (int k = 1; k <= 2; ++k) {
                const double wmax = r.GetModel(k).GetBICValue(bmTable::BIC_MAX_WEIGHT);
                EXPECT_GE(wmax, 0.0);
                EXPECT_LE(wmax, 1.0);
                EXPECT_TRUE(std::isfinite(r.GetModel(k).GetBICValue(bmTable::BIC_WEIGHTED)));
            }
        }
        EXPECT_EQ(1, r.GetBestFit());
    }
}

// Data-dependent selection reads the bendmarks of the stored models, which
// are on the unshifted axis: moving the whole series along x changes nothing.
TEST(HudsonSelection, DataDependentSelectionDoesNotDependOnWhereTheAxisStarts)
{
    HudsonSetup s;
    s.kMax = 3;
    s.method = bmSession::SEL_DATA_DEPENDENT;
    const std::vector<double> x0 = Range(20, 0.0);
    const std::vector<double> y = Broken(x0, {5.5, 12.5}, {-1.0, 1.4}, 0.1, 43);
    const bmCalcData a = RunHudson(x0, y, s);
    const bmCalcData b = RunHudson(kX, y, s);
    EXPECT_EQ(2, a.GetBestFit());
    EXPECT_EQ(a.GetBestFit(), b.GetBestFit());
    EXPECT_EQ(a.GetSelectedModelBICBestBMNum(), b.GetSelectedModelBICBestBMNum());
    EXPECT_EQ(a.GetSelectedModelBIC3BestBMNum(), b.GetSelectedModelBIC3BestBMNum());
    EXPECT_TRUE(Near(a.GetSelectedModelBICDelta(), b.GetSelectedModelBICDelta(), 1e-6));
    EXPECT_TRUE(Near(a.GetSelectedModelBIC3Delta(), b.GetSelectedModelBIC3Delta(), 1e-6));
    EXPECT_TRUE(Near(a.GetModel(2).GetBendmark(0).GetValue() + 2000.0, b.GetModel(2).GetBendmark(0).GetValue(), 1e-9));
}

TEST(HudsonSelection, RefusedBendmarkRange)
{
    HudsonSetup s;
    s.kMin = 2;
    s.kMax = 1;
    EXPECT_EQ("Number of bendmarks from 2 to 1 is out of range, [0, 9] with the minimum at most the maximum.",
              FailureOf(kX, Broken(kX, {}, {}, 0.1, 44), s));
}

namespace {

// Reports cancellation from its n-th question on, and keeps the last position.
struct CancelAfter : BmNullProgress {
    explicit CancelAfter(int n) : remaining(n) {}
    bool GetIsCancelled() const override { return --remaining < 0; }
    void SetPosition(int32_t p) override { position = p; }
    mutable int remaining;
    int32_t position = -1;
};

}  // namespace

// Cancellation ends the first phase before the next k; the choice is made
// among the models fitted so far and the record still reaches the handler.
TEST(HudsonSelection, CancellationKeepsTheModelsFittedSoFar)
{
    const std::vector<double> y = Broken(kX, {2009.5}, {-1.5}, 0.1, 45);
    HudsonSetup s;
    s.kMax = 3;
    auto calc = HudsonCalc(kX, y, s);
    bmCalcDataHandler handler(0);
    auto* pResult = new bmCalcData;
    CancelAfter tracker(2);  // the checks before k = 0 and k = 1 pass
    calc->SelModESR(pResult, &tracker, 0, 0, &handler);
    ASSERT_EQ(1, handler.GetNumCalcData());
    EXPECT_EQ(2, pResult->GetNumModels());
    EXPECT_EQ(1, pResult->GetBestFit());
    EXPECT_EQ(100, tracker.position);
}

// The same record fields as the grid-search selection fills them: a model per
// k in order, its fitting data, the best fit as a number of bendmarks, the
// tests in order with their levels and data sets.
TEST(HudsonSelection, RecordMatchesTheGridSelectionsLayout)
{
    const std::vector<double> y = Broken(kX, {2006.0, 2013.0}, {-1.6, 1.9}, 0.05, 46);
    for (int code : {bmSession::SEL_BIC, bmSession::SEL_PERMUTATION}) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        HudsonSetup s;
        s.method = code;
        s.perms = 79;  // the smallest p-value, 1/80, is below the first level 0.025
        s.b = 1;
        const bmCalcData hudson = RunHudson(kX, y, s);
        auto grid = HudsonCalc(kX, y, s);
        bmCalcData r;
        grid->SelMod(&r, nullptr, 0, 0, nullptr);
        ASSERT_EQ(r.GetNumModels(), hudson.GetNumModels());
        EXPECT_EQ(r.GetBestFit(), hudson.GetBestFit());
        EXPECT_EQ(2, hudson.GetBestFit());
        for (int i = 0; i < r.GetNumModels(); ++i) {
            const bmTable& a = r.GetModel(i);
            const bmTable& b = hudson.GetModel(i);
            EXPECT_EQ(a.GetNumBendmarks(), b.GetNumBendmarks());
            EXPECT_EQ(a.GetNObs(), b.GetNObs());
            EXPECT_EQ(a.GetNParm(), b.GetNParm());
            EXPECT_EQ(a.GetFittingData().capcvX[0](1), b.GetFittingData().capcvX[0](1));
            EXPECT_EQ(a.GetFittingData().capcvY[0](7), b.GetFittingData().capcvY[0](7));
            EXPECT_EQ(a.GetFittingData().mV(3, 3), b.GetFittingData().mV(3, 3));
            EXPECT_EQ(a.GetGraphMatrix()(1, 1), b.GetGraphMatrix()(1, 1));
        }
        ASSERT_EQ(r.GetNumFTests(), hudson.GetNumFTests());
        for (int i = 0; i < r.GetNumFTests(); ++i) {
            EXPECT_EQ(r.GetFTest(i).GetNullNumBM(), hudson.GetFTest(i).GetNullNumBM());
            EXPECT_EQ(r.GetFTest(i).GetAltNumBM(), hudson.GetFTest(i).GetAltNumBM());
            EXPECT_EQ(r.GetFTest(i).GetAlpha(), hudson.GetFTest(i).GetAlpha());
            EXPECT_EQ(r.GetFTest(i).GetNumPerm(), hudson.GetFTest(i).GetNumPerm());
        }
    }
}
