// Permutation tests whose searches of the permuted data sets stop at each set's cut: the same tests as without cuts.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "models/SearchPath.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"

using namespace engine_test;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A cohort and its permutation-test session.
struct Cohort {
    const char* name;
    std::vector<double> x, y;
    int kMin, kMax;
    int perms;
    int fromEnd, between;
    bool jump;
    double jumpAt;
};

std::unique_ptr<bmCalculator> Calculator(const Cohort& c)
{
    return MakeCalculator(c.x, Column(c.y), {}, [&](bmSession& s) {
        s.SetInt(bmSession::MIN_BENDMARKS, c.kMin);
        s.SetInt(bmSession::MAX_BENDMARKS, c.kMax);
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_PERMUTATION);
        s.SetInt(bmSession::NUM_PERMUTATIONS, c.perms);
        s.SetInt(bmSession::RANDOM_SEED, 11);
        s.SetDouble(bmSession::PERM_ALPHA, 0.05);
        s.SetInt(bmSession::MIN_OBS_FROM_END, c.fromEnd);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, c.between);
        s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        s.SetInt(bmSession::AAPC_CI_METHOD, 0);
        if (c.jump) s.SetDouble(bmSession::JUMP_LOCATION, c.jumpAt);
    });
}

// The selection of a cohort with the searches on one path, and the error sums it worked out.
struct Selection {
    bmCalcData result;
    int64_t evaluations = 0;
};

Selection Select(bmCalculator& calc, const Cohort& c, bm_models::SearchPath path)
{
    Selection s;
    s.result.SetCohortJumpRun(c.jump);
    bm_models::setSearchPathOverride(path);
    const int64_t before = bm_models::searchEvaluationsSoFar();
    calc.SelMod(&s.result, nullptr, 0, 0, nullptr);
    s.evaluations = bm_models::searchEvaluationsSoFar() - before;
    bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
    return s;
}

// Seven points around a line whose residuals under it are 1, 3, 2, 0, 2, 3, 1 (a quarter each,
// less their mean): of the 630 orders of these values, the permuted sets take the observed one
// again and again (statistics within 1e-6 of the observed, worked out with the other
// arithmetic of the permuted sets: never cut), and a few (a V, a roof with two bends) lie on
// two bendmarks exactly: 52 error sums of 0 or a rounding below it, 7 a rounding above it,
// which count (0 against two bendmarks, seen on the exhaustive path).
Cohort Sevens()
{
    Cohort c{"seven points, tied and perfect sets", Range(7), {}, 0, 2, 4499, 1, 1, false, 0.0};
    const double r[] = {1, 3, 2, 0, 2, 3, 1};
    for (int i = 0; i < 7; ++i) c.y.push_back(2.0 + 0.5 * i + 0.25 * r[i]);
    return c;
}

std::vector<Cohort> Cohorts()
{
    const std::vector<double> x30 = Range(30, 1990.0);
    std::vector<double> jumpY = Series(Range(24, 1990.0), {2001.0}, {-0.4}, 0.05, 5);
    for (size_t i = 12; i < jumpY.size(); ++i) jumpY[i] += 1.5;
    std::vector<Cohort> cohorts = {
        {"significant: three bendmarks, little noise", x30,
         Series(x30, {1996.0, 2003.0, 2011.0}, {-0.9, 1.2, -1.1}, 0.02, 14), 0, 3, 199, 2, 2, false, 0.0},
        {"not significant: a line", x30, Series(x30, {}, {}, 0.3, 21), 0, 3, 199, 2, 2, false, 0.0},
        // Nearly exact fits far from 0: the models' error sums, rounded otherwise, lie below the
        // observed set's among all the sets by more than the room the cuts leave for it (seen on
        // the three-bendmark fit: 6.4e-6 against 1.16e-5): the sets are searched again.
        {"near exact, far from 0: cut again from the observed error sum", x30,
         [&] {
             std::vector<double> y = Series(x30, {1996.0, 2003.0, 2011.0}, {-0.9, 1.2, -1.1}, 0.0005, 17);
             for (double& v : y) v += 5000.0;
             return y;
         }(),
         0, 3, 199, 2, 2, false, 0.0},
        {"part significant: one clear bendmark, one faint", x30,
         Series(x30, {1998.0, 2010.0}, {-0.9, 0.06}, 0.3, 13), 0, 3, 199, 2, 2, false, 0.0},
        Sevens(),
        [] {
            // A statistic of 0.00057 (two bendmarks against none): cut, but barely above the
            // smallest statistic cut for.
            Cohort c = Sevens();
            c.name = "seven points, two from each end: a statistic near 0";
            c.fromEnd = 2;
            return c;
        }(),
        {"jump model, a bendmark and the jump", Range(24, 1990.0), jumpY, 0, 3, 199, 2, 2, true, 2001.5},
        {"jump model, a line and the jump", Range(24, 1990.0),
         [] {
             std::vector<double> y = Series(Range(24, 1990.0), {}, {}, 0.2, 8);
             for (size_t i = 12; i < y.size(); ++i) y[i] += 0.5;
             return y;
         }(),
         0, 2, 199, 2, 2, true, 2001.5},
    };
    return cohorts;
}

void ExpectSameTests(const bmCalcData& expected, const bmCalcData& got)
{
    EXPECT_EQ(expected.GetBestFit(), got.GetBestFit());
    ASSERT_EQ(expected.GetNumFTests(), got.GetNumFTests());
    for (int t = 0; t < expected.GetNumFTests(); ++t) {
        SCOPED_TRACE(::testing::Message() << "test " << t);
        const bmFTest& e = expected.GetFTest(t);
        const bmFTest& g = got.GetFTest(t);
        EXPECT_EQ(e.GetNullNumBM(), g.GetNullNumBM());
        EXPECT_EQ(e.GetAltNumBM(), g.GetAltNumBM());
        EXPECT_EQ(e.GetHasSecondStat(), g.GetHasSecondStat());
        EXPECT_EQ(e.GetDegFdmDenom(), g.GetDegFdmDenom());
        EXPECT_EQ(e.GetStandardDegFdmNum(), g.GetStandardDegFdmNum());
        EXPECT_EQ(e.GetSecondDegFdmNum(), g.GetSecondDegFdmNum());
        EXPECT_EQ(e.GetNumPerm(), g.GetNumPerm());
        const double pairs[][2] = {{e.GetF(), g.GetF()},
                                   {e.GetPValue(), g.GetPValue()},
                                   {e.GetSecondF(), g.GetSecondF()},
                                   {e.GetSecondPValue(), g.GetSecondPValue()},
                                   {e.GetPermPVal(), g.GetPermPVal()},
                                   {e.GetAlpha(), g.GetAlpha()}};
        for (const auto& p : pairs)
            EXPECT_TRUE(SameBits(p[0], p[1])) << std::setprecision(17) << p[0] << " vs " << p[1];
    }
}

}  // namespace

// The permutation tests (every field of every test) and the model chosen are the same bits with
// the cuts, on the pruned path and on the automatic one, as on the exhaustive path, which never
// cuts: sets far above their cuts (three clear bendmarks), sets mostly below them (a line), a
// model's error sum too far below the observed set's to bound it, error sums of 0 and a rounding
// away from it, the observed set repeated, a statistic near 0, and the jump model.
TEST(PermutationCuts, TestsAreTheSameBitsAsWithoutCuts)
{
    for (const Cohort& c : Cohorts()) {
        SCOPED_TRACE(c.name);
        auto oracle = Calculator(c);
        const Selection exhaustive = Select(*oracle, c, bm_models::SearchPath::Exhaustive);
        ASSERT_GT(exhaustive.result.GetNumFTests(), 0);
        for (bm_models::SearchPath path : {bm_models::SearchPath::Pruned, bm_models::SearchPath::Automatic}) {
            SCOPED_TRACE(path == bm_models::SearchPath::Pruned ? "pruned" : "automatic");
            auto calc = Calculator(c);
            const Selection cut = Select(*calc, c, path);
            ExpectSameTests(exhaustive.result, cut.result);
        }
    }
}

// The kAlt search of the permuted sets works out far fewer error sums with the cuts: one test
// (two bendmarks against three) of a series with three clear ones, where every permuted set is
// above its cut. The search's own count comes from the selection's less the fits of the models
// (a selection by BIC of the same cohort) and the kNull search, which is worked out again after
// the selection on its last data sets, as is the kAlt search without cuts.
TEST(PermutationCuts, TheCutSparesTheSearchesOfThePermutedSets)
{
    Cohort c = Cohorts()[0];
    c.kMin = 2;
    const bm_models::SearchPath pruned = bm_models::SearchPath::Pruned;
    auto calc = Calculator(c);
    const Selection selection = Select(*calc, c, pruned);
    ASSERT_EQ(1, selection.result.GetNumFTests());
    EXPECT_EQ(3, selection.result.GetBestFit());

    auto bicCalc = MakeCalculator(c.x, Column(c.y), {}, [&](bmSession& s) {
        s.SetInt(bmSession::MIN_BENDMARKS, c.kMin);
        s.SetInt(bmSession::MAX_BENDMARKS, c.kMax);
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
        s.SetInt(bmSession::MIN_OBS_FROM_END, c.fromEnd);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, c.between);
        s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        s.SetInt(bmSession::AAPC_CI_METHOD, 0);
    });
    const int64_t fits = Select(*bicCalc, c, pruned).evaluations;

    const int N = c.perms + 1;
    const int G = calc->FindGridPoints(c.fromEnd, c.between, 0);
    ColumnVector bms, param, sse;
    Matrix profile;
    auto evaluations = [&](int k) {
        bm_models::setSearchPathOverride(pruned);
        const int64_t before = bm_models::searchEvaluationsSoFar();
        calc->GridSearch_WithJumpModel(N, k, bms, param, sse, G, profile, 0, nullptr);
        bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
        return bm_models::searchEvaluationsSoFar() - before;
    };
    const int64_t nullSearch = evaluations(2);
    const int64_t uncut = evaluations(3);
    const int64_t cut = selection.evaluations - fits - nullSearch;
    EXPECT_GT(cut, 0);
    // Both counts include the incumbents' error sums, worked out for every set either way, and
    // the leaves' bounds already spare most exact sums of the search without cuts, so the cuts
    // spare about two thirds of what is left.
    EXPECT_LT(cut * 2, uncut) << "with cuts " << cut << ", without " << uncut;
}

namespace {

// Whether FTest counts a data set with error sums a (kNull) and s (kAlt), the observed set's
// being a1 and s1: a test of the two sets, whose count is 2 exactly when it counts.
bool Counted(bmCalculator& calc, int kNull, int kAlt, double a1, double s1, double a, double s)
{
    ColumnVector sseNull(2), sseAlt(2);
    sseNull(1) = a1;
    sseNull(2) = a;
    sseAlt(1) = s1;
    sseAlt(2) = s;
    bmFTest record(static_cast<int16_t>(kNull), static_cast<int16_t>(kAlt));
    return calc.FTest(kNull, kAlt, 0.05, 2, sseNull, sseAlt, &record) == 1.0;
}

double CutOf(bmCalculator& calc, int kNull, int kAlt, double a1, double s1, double a)
{
    ColumnVector sseNull(2);
    sseNull(1) = a1;
    sseNull(2) = a;
    std::vector<double> cuts;
    const bool any = calc.PermutationCuts(kNull, kAlt, 2, sseNull, s1, cuts);
    EXPECT_EQ(2u, cuts.size());
    EXPECT_EQ(any, cuts.size() == 2 && cuts[1] < kInf);
    EXPECT_EQ(kInf, cuts[0]);
    return cuts.size() == 2 ? cuts[1] : kInf;
}

}  // namespace

// The cut against FTest's own count, over random tests and the values around each cut: no
// error sum above the cut counts (just above it, far above it, +infinity), one a hundred-
// millionth below it does (the cut sits at the boundary), the tie with the observed statistic
// (the same error sums) and every sum within a few ulps of it stay below the cut, an error
// sum of 0 (a statistic of 0, not counted) and a tiny positive one (counted) are both below it,
// and a cut worked out from a bound above the observed error sum holds for the observed one.
TEST(PermutationCuts, NoSetAboveItsCutIsCounted)
{
    TestRng rng(53);
    int cutsMade = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 8 + static_cast<int>(rng.Uniform() * 60);
        const int kNull = static_cast<int>(rng.Uniform() * 4);
        const int kAlt = kNull + 1 + static_cast<int>(rng.Uniform() * 4);
        auto calc = MakeCalculator(Range(n), Column(Range(n)));
        const double a1 = std::pow(10.0, rng.Uniform() * 12 - 6);
        // Mostly an alternative that fits better, sometimes a statistic near 0 or below it.
        const double shrink = trial % 10 == 0 ? 1.0 - std::pow(10.0, -4.0 - rng.Uniform() * 10) : rng.Uniform() * 1.1;
        const double s1 = a1 * shrink;
        const double a = a1 * std::pow(10.0, rng.Uniform() * 4 - 2);
        SCOPED_TRACE(::testing::Message() << std::setprecision(17) << "n " << n << " (" << kNull << "," << kAlt
                                          << ") a1 " << a1 << " s1 " << s1 << " a " << a);
        const double cut = CutOf(*calc, kNull, kAlt, a1, s1, a);
        bmFTest record(static_cast<int16_t>(kNull), static_cast<int16_t>(kAlt));
        ColumnVector one(1), oneAlt(1);
        one(1) = a1;
        oneAlt(1) = s1;
        calc->FTest(kNull, kAlt, 0.05, 1, one, oneAlt, &record);
        const double F = record.GetF();
        const bool cuttable = record.GetDegFdmDenom() > 0 && F >= 1e-6;
        EXPECT_EQ(cuttable, cut < kInf) << "F " << F;
        if (!(cut < kInf)) continue;
        ++cutsMade;
        ASSERT_GT(cut, 0.0);
        for (double s : {std::nextafter(cut, kInf), cut * (1 + 1e-15), cut * 1.5, cut * 1e6, kInf})
            EXPECT_FALSE(Counted(*calc, kNull, kAlt, a1, s1, a, s))
                << std::setprecision(17) << "s " << s << " cut " << cut;
        EXPECT_TRUE(Counted(*calc, kNull, kAlt, a1, s1, a, cut * (1 - 1e-8)));
        EXPECT_FALSE(Counted(*calc, kNull, kAlt, a1, s1, a, 0.0));
        if (1e-300 < cut) {
            EXPECT_TRUE(Counted(*calc, kNull, kAlt, a1, s1, a, 1e-300));
        }
        // The tie: the observed error sums again, and their neighbours a few ulps away.
        const double tieCut = CutOf(*calc, kNull, kAlt, a1, s1, a1);
        double s = s1;
        for (int ulp = 0; ulp < 64; ++ulp) s = std::nextafter(s, -kInf);
        for (int ulp = -64; ulp <= 64; ++ulp, s = std::nextafter(s, kInf))
            if (Counted(*calc, kNull, kAlt, a1, s1, a1, s)) {
                EXPECT_LE(s, tieCut) << ulp;
            }
        EXPECT_TRUE(Counted(*calc, kNull, kAlt, a1, s1, a1, s1));
        // Cut from a bound above the observed sum, the count still at the observed sum: every
        // set it counts stays at or below its cut.
        const double bound = s1 * (1.0 + std::pow(10.0, -1.0 - rng.Uniform() * 14));
        const double looser = CutOf(*calc, kNull, kAlt, a1, bound, a);
        for (double t : {std::nextafter(looser, kInf), looser * (1 + 1e-12), looser * 1.01})
            if (Counted(*calc, kNull, kAlt, a1, s1, a, t)) {
                ADD_FAILURE() << std::setprecision(17) << "bound " << bound << " cut " << looser << " s " << t;
            }
    }
    EXPECT_GT(cutsMade, 2000);
}

// No cut (+infinity for every set) where the count cannot be bounded: no statistic (no degrees
// of freedom on either side, an observed error sum of 0 or below), a statistic below 1e-6, 0 or
// negative, one that is not a number or infinite, and a set whose null error sum is not a
// positive finite number; and entry 1 (the observed set) never.
TEST(PermutationCuts, NoCutWhereTheCountCannotBeBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int n, kNull, kAlt;
        double a1, s1, a;
    };
    const Case cases[] = {
        {"a statistic to cut for (the check of the table)", 20, 0, 2, 10.0, 5.0, 8.0},
        {"no numerator degrees of freedom", 20, 2, 2, 10.0, 5.0, 8.0},
        {"no denominator degrees of freedom", 6, 0, 2, 10.0, 5.0, 8.0},
        {"observed alternative error sum 0", 20, 0, 2, 10.0, 0.0, 8.0},
        {"observed alternative error sum below 0", 20, 0, 2, 10.0, -1e-12, 8.0},
        {"alternative worse: a negative statistic", 20, 0, 2, 5.0, 10.0, 8.0},
        {"equal error sums: a statistic of 0", 20, 0, 2, 5.0, 5.0, 8.0},
        {"a statistic near 0", 20, 0, 2, 5.0 * (1 + 1e-9), 5.0, 8.0},
        {"observed null error sum infinite", 20, 0, 2, kInf, 5.0, 8.0},
        {"observed alternative not a number", 20, 0, 2, 10.0, nan, 8.0},
        {"observed alternative subnormal: an infinite statistic", 20, 0, 2, 10.0, 1e-310, 8.0},
        {"the set's null error sum 0", 20, 0, 2, 10.0, 5.0, 0.0},
        {"the set's null error sum negative", 20, 0, 2, 10.0, 5.0, -3.0},
        {"the set's null error sum not a number", 20, 0, 2, 10.0, 5.0, nan},
        {"the set's null error sum infinite", 20, 0, 2, 10.0, 5.0, kInf},
        {"the set's null error sum subnormal", 20, 0, 2, 10.0, 5.0, 1e-310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = MakeCalculator(Range(c.n), Column(Range(c.n)));
        const double cut = CutOf(*calc, c.kNull, c.kAlt, c.a1, c.s1, c.a);
        if (&c == &cases[0])
            EXPECT_LT(cut, kInf);
        else
            EXPECT_EQ(kInf, cut);
    }
    auto calc = MakeCalculator(Range(20), Column(Range(20)));
    ColumnVector alone(1);
    alone(1) = 10.0;
    std::vector<double> cuts;
    calc->PermutationCuts(0, 2, 1, alone, 5.0, cuts);
    EXPECT_EQ(std::vector<double>{kInf}, cuts);
}
