// Model selection of one cohort: every selection code on series whose number of bendmarks is known.
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmUnitTestRecorder.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"

using namespace engine_test;

namespace {

// Settings that vary between tests. The defaults choose by BIC among 0 to 3 bendmarks with no
// permutations and no MADWD screening, so a test sets just the fields it is about.
struct SelSetup {
    int kMin = 0;
    int kMax = 3;
    int method = bmSession::SEL_BIC;
    int perms = 0;
    bool madwd = false;
    double psi = 0.0;
    int seed = 7;
};

// Copies the setup into session options through the callback of MakeCalculator. The limits fixed
// here (2 observations at an end, 2 between bendmarks, no extra grid points, interval method 0)
// apply to all tests that go through RunSel, so a change shifts their expected results together.
std::unique_ptr<bmCalculator> Calculator(const std::vector<double>& x, const std::vector<double>& y, const SelSetup& s)
{
    return MakeCalculator(x, Column(y), {}, [&](bmSession& session) {
        session.SetInt(bmSession::MIN_BENDMARKS, s.kMin);
        session.SetInt(bmSession::MAX_BENDMARKS, s.kMax);
        session.SetInt(bmSession::MODEL_SELECTION, s.method);
        session.SetInt(bmSession::NUM_PERMUTATIONS, s.perms);
        session.SetInt(bmSession::RANDOM_SEED, s.seed);
        session.SetDouble(bmSession::PERM_ALPHA, 0.05);
        session.SetInt(bmSession::MIN_OBS_FROM_END, 2);
        session.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
        session.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        session.SetInt(bmSession::AAPC_CI_METHOD, 0);
        session.SetBool(bmSession::MADWD_ON, s.madwd);
        session.SetDouble(bmSession::MADWD_PSI, s.psi);
    });
}

// Runs one selection without a progress tracker. The calculator is destroyed on return, so a test
// reads its findings from the returned result alone.
bmCalcData RunSel(const std::vector<double>& x, const std::vector<double>& y, const SelSetup& s)
{
    auto calc = Calculator(x, y, s);
    bmCalcData result;
    calc->SelMod(&result, nullptr, 0, 0, nullptr);
    return result;
}

const std::vector<double> kX = Range(30, 1990.0);

// Gives the series whose true number of bendmarks is k. Bendmarks lie at least 7 years apart and 6
// or more from either end of 1990 to 2019, well inside the two-observation limits, and the slope
// changes are close to 1 in size. The default branch serves k = 3, but any other value lands there
// too.
std::vector<double> SeriesWithBendmarks(int k)
{
    switch (k) {
    case 0: return Series(kX, {}, {}, 0.02, 11);
    case 1: return Series(kX, {2004.0}, {-0.9}, 0.02, 12);
    case 2: return Series(kX, {1998.0, 2010.0}, {-0.9, 1.2}, 0.02, 13);
    default: return Series(kX, {1996.0, 2003.0, 2011.0}, {-0.9, 1.2, -1.1}, 0.02, 14);
    }
}

}  // namespace

TEST(ModelSelection, EveryCriterionFindsTheKnownNumber)
{
    // The six codes that decide by a criterion alone. None of them may record a permutation test,
    // which is why GetNumFTests must stay 0 below.
    const int methods[] = {bmSession::SEL_BIC, bmSession::SEL_MBIC, bmSession::SEL_BIC3, bmSession::SEL_DATA_DEPENDENT,
                           bmSession::SEL_WBIC_ALT, bmSession::SEL_WBIC};
    for (int method : methods) {
        for (int k = 0; k <= 3; ++k) {
            SCOPED_TRACE(::testing::Message() << "method " << method << " true k " << k);
            SelSetup s;
            s.method = method;
            const bmCalcData r = RunSel(kX, SeriesWithBendmarks(k), s);
            // kMin 0 to kMax 3 gives 3 - 0 + 1 = 4 models. This is an ASSERT because the loop
            // below indexes models 0 to 3.
            ASSERT_EQ(4, r.GetNumModels());
            EXPECT_EQ(k, r.GetBestFit());
            EXPECT_EQ(0, r.GetNumFTests());
            for (int i = 0; i < 4; ++i) EXPECT_EQ(i, r.GetModel(i).GetNumBendmarks());
        }
    }
}

TEST(ModelSelection, PermutationTestSequences)
{
    // Every test rejected (true k 3): (0,3), (1,3), (2,3); nothing rejected
    // (true k 0): (0,3), (0,2), (0,1); true k 2: (0,3), (1,3), (2,3) with the
    // last not rejected.
    struct Case { int k; std::vector<std::pair<int, int>> tests; std::vector<double> levels; int best; };
    // A rejection raises the null number, a non-rejection lowers the alternative, and the number
    // where both meet is the best fit. The level is 0.05 / (3 - null number): it stays at 0.05 / 3
    // while the null is 0, then becomes 0.05 / 2 for (1,3) and 0.05 for (2,3). For true k 2, the
    // last test is not rejected, the alternative drops to 2 and meets the null.
    const Case cases[] = {
        {3, {{0, 3}, {1, 3}, {2, 3}}, {0.05 / 3, 0.05 / 2, 0.05}, 3},
        {0, {{0, 3}, {0, 2}, {0, 1}}, {0.05 / 3, 0.05 / 3, 0.05 / 3}, 0},
        {2, {{0, 3}, {1, 3}, {2, 3}}, {0.05 / 3, 0.05 / 2, 0.05}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "true k " << c.k);
        SelSetup s;
        s.method = bmSession::SEL_PERMUTATION;
        // Under the usual (r + 1) / (N + 1) estimate, 99 permutations allow a p-value down to
        // 0.01, below the strictest level 0.05 / 3 = 0.0167. With 49 the minimum would be 0.02 and
        // that level could not be reached.
        s.perms = 99;
        const bmCalcData r = RunSel(kX, SeriesWithBendmarks(c.k), s);
        EXPECT_EQ(c.best, r.GetBestFit());
        ASSERT_EQ(static_cast<int>(c.tests.size()), r.GetNumFTests());
        for (size_t i = 0; i < c.tests.size(); ++i) {
            const bmFTest& t = r.GetFTest(static_cast<int>(i));
            EXPECT_EQ(c.tests[i].first, t.GetNullNumBM()) << i;
            EXPECT_EQ(c.tests[i].second, t.GetAltNumBM()) << i;
            EXPECT_NEAR(c.levels[i], t.GetAlpha(), 1e-15) << i;
        }
    }
}

// Takes p-values from two runs in sequence as the reference, then repeats both runs at the same
// time on two threads. Random state shared between calculators would interleave the draws and
// change the p-values, so the comparison is exact, with no tolerance.
TEST(ModelSelection, SameSeedSamePermutationPValuesOnTwoThreadsInEitherOrder)
{
    SelSetup s;
    s.method = bmSession::SEL_PERMUTATION;
    s.perms = 49;
    s.kMax = 2;
    // The slope changes are weak on purpose of the check: p-values pinned at their minimum would
    // agree even if the draws differed.
    const std::vector<double> y1 = Series(kX, {2004.0}, {-0.05}, 0.3, 31);
    const std::vector<double> y2 = Series(kX, {2000.0}, {0.04}, 0.3, 32);
    auto pvalues = [](const bmCalcData& r) {
        std::vector<double> p;
        for (int i = 0; i < r.GetNumFTests(); ++i) p.push_back(r.GetFTest(i).GetPermPVal());
        return p;
    };
    const std::vector<double> p1 = pvalues(RunSel(kX, y1, s));
    const std::vector<double> p2 = pvalues(RunSel(kX, y2, s));
    // Two empty lists would compare equal, so the test first makes sure that permutation tests did
    // run.
    ASSERT_FALSE(p1.empty());
    // The second pass swaps the series between the threads, so neither series depends on which
    // thread starts first. In pass 1 thread a runs y2, hence q1 is compared with p2.
    for (int order = 0; order < 2; ++order) {
        std::vector<double> q1, q2;
        std::thread a([&] { q1 = pvalues(RunSel(kX, order == 0 ? y1 : y2, s)); });
        std::thread b([&] { q2 = pvalues(RunSel(kX, order == 0 ? y2 : y1, s)); });
        // Both joins must come before q1 and q2 are read, and before the variables captured by
        // reference go out of scope.
        a.join();
        b.join();
        EXPECT_EQ(order == 0 ? p1 : p2, q1);
        EXPECT_EQ(order == 0 ? p2 : p1, q2);
    }
}

TEST(ModelSelection, OneDataSetRunsNoTestAndTakesKMin)
{
    SelSetup s;
    s.method = bmSession::SEL_PERMUTATION;
    s.perms = 0;
    // A minimum of 1 tells "takes kMin" apart from a result simply left at 0. The series itself
    // has three bendmarks, so the expected 1 cannot come from the data.
    s.kMin = 1;
    const bmCalcData r = RunSel(kX, SeriesWithBendmarks(3), s);
    EXPECT_EQ(0, r.GetNumFTests());
    EXPECT_EQ(1, r.GetBestFit());
}

TEST(ModelSelection, PerfectFitWinsForEveryMethod)
{
    // Integer data on two exact lines: the k = 1 fit has SSE exactly 0.
    std::vector<double> x = Range(12), y;
    // y is 2x up to x = 5, where it reaches 10, and stays 10 afterwards. The lines meet at an
    // observation and the values are small integers, so they are held exactly in floating point.
    for (double xi : x) y.push_back(xi <= 5.0 ? 2.0 * xi : 10.0 + 0.0 * (xi - 5.0));
    for (int method = 0; method <= 6; ++method) {
        SCOPED_TRACE(method);
        SelSetup s;
        s.method = method;
        s.perms = 19;
        s.kMax = 2;
        const bmCalcData r = RunSel(x, y, s);
        // The case depends on an SSE of exactly 0, not merely a tiny one. With kMin 0, position 1
        // is the one-bendmark model. Two bendmarks cannot improve on zero, so the smaller model
        // has to win, and the permutation method must get there without a test.
        ASSERT_EQ(0.0, r.GetModel(1).GetSSE());
        EXPECT_EQ(1, r.GetBestFit());
        EXPECT_EQ(0, r.GetNumFTests());
    }
}

TEST(ModelSelection, MADWDRejectsTheLargerModel)
{
    // The second bendmark changes the APC by about 100 (e^0.01 - 1), well
    // below psi: the screening drops to the one-bendmark model.
    const std::vector<double> y = Series(kX, {1998.0, 2010.0}, {-0.9, 0.01}, 0.0005, 41);
    for (int method : {bmSession::SEL_BIC, bmSession::SEL_PERMUTATION}) {
        SCOPED_TRACE(method);
        SelSetup s;
        s.method = method;
        s.perms = 99;
        s.kMax = 2;
        // The unscreened run shows that the method itself picks two bendmarks. Only then does the
        // 1 below prove that the screening made the difference, since nothing but the MADWD
        // settings changes between the runs.
        const bmCalcData plain = RunSel(kX, y, s);
        EXPECT_EQ(2, plain.GetBestFit());
        s.madwd = true;
        // The second change, about 1.005, is under 5, while the first is 100 (e^-0.9 - 1), about
        // -59, and keeps its bendmark.
        s.psi = 5.0;
        const bmCalcData screened = RunSel(kX, y, s);
        EXPECT_EQ(1, screened.GetBestFit());
        EXPECT_FALSE(screened.GetModel(2).GetPassedMADWD());
        EXPECT_TRUE(screened.GetModel(1).GetPassedMADWD());
        EXPECT_TRUE(screened.GetModel(0).GetPassedMADWD());
        EXPECT_FALSE(screened.GetMADWDResults().GetNumElements() == 0);
    }
}

// With a psi of 1e9 no change of APC is large enough, so the choice falls from 3 through 2 down to
// kMin. The model at kMin is the floor: at position 0 here, it has one bendmark and still counts
// as passed.
TEST(ModelSelection, NoModelAboveKMinPassesMADWD)
{
    SelSetup s;
    s.kMin = 1;
    s.kMax = 3;
    s.madwd = true;
    s.psi = 1e9;
    const bmCalcData r = RunSel(kX, SeriesWithBendmarks(3), s);
    EXPECT_EQ(1, r.GetBestFit());
    EXPECT_TRUE(r.GetModel(0).GetPassedMADWD());
}

// Checks that the reduced maximum, not the configured 4, is compared with the minimum. For k = 2
// the need is 2 + 4 + 2 = 8 observations, for k = 3 it is 4 + 4 + 3 = 11, more than the 10
// present.
TEST(ModelSelection, KMaxBelowKMinIsRefused)
{
    // Varying observation counts with the reduce option: 10 observations and
    // e = b = 2 allow at most 2 bendmarks ((k - 1) 2 + 4 + k <= 10), below kMin 3.
    const std::vector<double> x = Range(10);
    auto calc = MakeCalculator(x, Column(Series(x, {}, {}, 0.1, 3)), {}, [](bmSession& s) {
        s.SetInt(bmSession::MIN_BENDMARKS, 3);
        s.SetInt(bmSession::MAX_BENDMARKS, 4);
        s.SetBool(bmSession::VARYING_OBS, true);
        s.SetInt(bmSession::TOO_FEW_OBS_OPTION, 1);
        s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
    });
    bmCalcData result;
    try {
        calc->SelMod(&result, nullptr, 0, 0, nullptr);
        // Without this line the test would pass when SelMod throws nothing.
        FAIL() << "no error";
    } catch (const BmException& e) {
        EXPECT_STREQ("Maximum number of bendmarks (value=2) for 10 observations is below the minimum number of "
                     "bendmarks (3).",
                     e.GetErrorMessage());
    }
}

TEST(ModelSelection, ModelsCarryTheUnshiftedAxisAndTheirStamp)
{
    std::vector<double> x;
    // The axis starts at a half year. JumpRunKeepsTheJumpOnTheShiftedAxis uses the same x and
    // finds 2000 at 10, a shift of 1990, so an axis left shifted would start at 0.5 instead of
    // 1990.5.
    for (int i = 0; i < 20; ++i) x.push_back(1990.5 + i);
    SelSetup s;
    s.kMax = 1;
    const bmCalcData r = RunSel(x, Series(x, {2000.5}, {-0.5}, 0.01, 5), s);
    const bmTable& m = r.GetModel(1);
    // The tolerance is one observation step, so the estimate may land on a neighbouring
    // observation.
    EXPECT_NEAR(2000.5, m.GetBendmark(0).GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(1990.5, m.GetGraphMatrix()(1, 1));
    EXPECT_DOUBLE_EQ(1990.5, m.GetFittingData().capcvX[0](1));
    EXPECT_EQ("Parallel", m.GetComparisonKindText());
    EXPECT_EQ("Log", m.GetModelKindText());
    EXPECT_EQ("GridSearch", m.GetSearchMethodText());
    EXPECT_EQ("UncorrelatedVariance", m.GetIntervalMethodName());
    // Comes from MIN_OBS_FROM_END, which Calculator sets to 2.
    EXPECT_EQ(2, m.GetNEnd());
}

namespace {

// Reports cancellation from the first query on, so the run never sees an uncancelled state.
struct CancelledProgress : BmNullProgress {
    bool GetIsCancelled() const override { return true; }
};

// Runs selection with empirical-quantile intervals on the two-bendmark series. Because kMin is 1,
// positions 0, 1 and 2 hold the models with 1, 2 and 3 bendmarks, and the true model is at
// position 1. A non-empty recordIn turns on the recording into that folder.
bmCalcData RunIntervals(bool bFinalOnly, BmProgressInterface* pTracker, int method = bmSession::SEL_BIC,
                        const std::string& recordIn = std::string())
{
    const std::vector<double> x = Range(30, 1990.0);
    const std::vector<double> y = SeriesWithBendmarks(2);
    auto calc = MakeCalculator(x, Column(y), {}, [&](bmSession& session) {
        session.SetInt(bmSession::MIN_BENDMARKS, 1);
        session.SetInt(bmSession::MAX_BENDMARKS, 3);
        session.SetInt(bmSession::MODEL_SELECTION, method);
        session.SetInt(bmSession::NUM_PERMUTATIONS, 0);
        session.SetInt(bmSession::MIN_OBS_FROM_END, 2);
        session.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
        session.SetInt(bmSession::AAPC_CI_METHOD, 3);
        session.SetInt(bmSession::NUM_RESAMPLES, 40);
        session.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, bFinalOnly);
        bmAAPCRanges ranges;
        ranges.SetFullRange(true);
        BmVector<int32_t> last;
        last.AddElement(5);
        last.AddElement(40);
        ranges.SetLastObsVector(last);
        BmVector<double> starts, ends;
        starts.AddElement(1995.0);
        ends.AddElement(2005.0);
        ranges.SetStartRange(starts);
        ranges.SetEndRange(ends);
        session.SetAAPCRanges(ranges);
    });
    // Recording has to be switched on before SelMod, which does the work being recorded. The
    // suffix becomes the end of the file name that the recording test opens.
    if (!recordIn.empty()) calc->SetUnitTest(true, BmString(recordIn.c_str()), BmString("_sel"));
    bmCalcData result;
    calc->SelMod(&result, pTracker, 0, 0, nullptr);
    return result;
}

}  // namespace

TEST(ModelSelection, EmpiricalQuantileAAPCListsOfEveryModel)
{
    // Full range, last 5 (last 40 exceeds the 30 observations) and one custom
    // range, on every model.
    const bmCalcData r = RunIntervals(false, nullptr);
    ASSERT_EQ(3, r.GetNumModels());
    // The best fit is a number of bendmarks, not a position: 2 here means the model at position 1.
    EXPECT_EQ(2, r.GetBestFit());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bmTable& m = r.GetModel(i);
        // Four ranges are requested but three entries remain, in the order full, last
        // observations, custom. The last 5 of 1990 to 2019 start at 2015.
        ASSERT_EQ(3, m.GetNumAAPCs());
        EXPECT_EQ(1990.0, m.GetAAPC(0).GetRangeStart());
        EXPECT_EQ(2019.0, m.GetAAPC(0).GetRangeEnd());
        EXPECT_EQ(2015.0, m.GetAAPC(1).GetRangeStart());
        EXPECT_EQ(2019.0, m.GetAAPC(1).GetRangeEnd());
        EXPECT_EQ(1995.0, m.GetAAPC(2).GetRangeStart());
        for (int j = 0; j < 3; ++j) {
            const bmEstValue& a = m.GetAAPC(j).GetAAPC();
            EXPECT_TRUE(a.HasValidCI()) << j;
            EXPECT_LE(a.GetLower(), a.GetValue()) << j;
            EXPECT_GE(a.GetUpper(), a.GetValue()) << j;
        }
        for (int b = 0; b < m.GetNumBendmarks(); ++b) EXPECT_TRUE(m.GetBendmark(b).HasValidCI()) << b;
        EXPECT_EQ("EmpCDFQuantile", m.GetIntervalMethodName());
    }
}

TEST(ModelSelection, EmpiricalQuantileFinalModelOnlyAndCancellation)
{
    const bmCalcData finalOnly = RunIntervals(true, nullptr);
    ASSERT_EQ(3, finalOnly.GetNumModels());
    // Only position 1, the selected two-bendmark model, gets its list of AAPCs. The other models
    // are still returned, without one.
    EXPECT_EQ(0, finalOnly.GetModel(0).GetNumAAPCs());
    EXPECT_EQ(3, finalOnly.GetModel(1).GetNumAAPCs());
    EXPECT_EQ(0, finalOnly.GetModel(2).GetNumAAPCs());

    CancelledProgress cancelled;
    // The final-model option is off, so the empty lists can only stem from the cancellation.
    // Selection still delivers its three models.
    const bmCalcData none = RunIntervals(false, &cancelled);
    ASSERT_EQ(3, none.GetNumModels());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, none.GetModel(i).GetNumAAPCs());
}

TEST(ModelSelection, VaryingObservationCountsReduceKMax)
{
    // e = b = 2 and kMax 4: (kMax - 1) b + 2 e + kMax must not exceed n.
    struct Case { int n; int option; int models; };
    // With kMax 4 the need is 6 + 4 + 4 = 14. 15 observations suffice, giving models 0 to 4. 13 do
    // not, and k = 3 needs 4 + 4 + 3 = 11, so models 0 to 3 remain. Option 2 is checked with
    // enough observations, where nothing is reduced.
    const Case cases[] = {{15, 1, 5}, {13, 1, 4}, {15, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " option " << c.option);
        const std::vector<double> x = Range(c.n);
        auto calc = MakeCalculator(x, Column(Series(x, {}, {}, 0.1, 9)), {}, [&](bmSession& s) {
            s.SetInt(bmSession::MIN_BENDMARKS, 0);
            s.SetInt(bmSession::MAX_BENDMARKS, 4);
            s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
            s.SetBool(bmSession::VARYING_OBS, true);
            s.SetInt(bmSession::TOO_FEW_OBS_OPTION, c.option);
            s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
            s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
            s.SetInt(bmSession::AAPC_CI_METHOD, 0);
        });
        bmCalcData result;
        calc->SelMod(&result, nullptr, 0, 0, nullptr);
        EXPECT_EQ(c.models, result.GetNumModels());
    }
}

TEST(ModelSelection, JumpRunKeepsTheJumpOnTheShiftedAxis)
{
    std::vector<double> x, y;
    TestRng rng(77);
    for (int i = 0; i < 20; ++i) {
        x.push_back(1990.5 + i);
        // The jump of 1.5 starts at i = 10, since 2000.5 is the first x beyond 2000.
        y.push_back(1.0 + 0.1 * i + (x.back() > 2000.0 ? 1.5 : 0.0) + 0.02 * rng.Normal());
    }
    auto calc = MakeCalculator(x, Column(y), {}, [](bmSession& s) {
        s.SetInt(bmSession::MIN_BENDMARKS, 0);
        s.SetInt(bmSession::MAX_BENDMARKS, 1);
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
        s.SetInt(bmSession::AAPC_CI_METHOD, 0);
        s.SetDouble(bmSession::JUMP_LOCATION, 2000.0);
    });
    bmCalcData result;
    // The jump flag travels in the result object, so it must be set before SelMod receives it.
    result.SetCohortJumpRun(true);
    calc->SelMod(&result, nullptr, 0, 0, nullptr);
    ASSERT_EQ(2, result.GetNumModels());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const bmTable& m = result.GetModel(i);
        // 2000 is given on the original axis and kept as 2000 - 1990 = 10 on the shifted one, for
        // the model without a bendmark as well as the one with.
        EXPECT_EQ(10.0, m.GetJumpLocation());
        EXPECT_TRUE(m.GetSecondModelFlag());
        EXPECT_NEAR(1.5, m.GetJumpValue(), 0.1);
    }
}

// The recording of the empirical-quantile intervals holds the Part's records: the file
// type and the seven parameters, then per model chosen its number, the AAPC section with
// the index of each AAPC (each followed by the interval operation's own recording) and the
// APC section; with "Final Selected Model Only" only the best fit (position 1 here).
TEST(ModelSelection, EmpiricalQuantileIntervalsRecordThemselvesWhenAsked)
{
    const std::string folder = ::testing::TempDir();
    const std::string file = folder + "UnitTest_APC_AAPC_CI_sel";
    for (const bool bFinalOnly : {false, true}) {
        SCOPED_TRACE(bFinalOnly);
        // Removes a file left by an earlier pass or run, so the lines read below belong to this
        // one.
        std::remove(file.c_str());
        RunIntervals(bFinalOnly, nullptr, bmSession::SEL_BIC, folder);
        UnitTestLineList lines;
        ASSERT_TRUE(UnitTest_ReadResultsFile(&lines, BmString(file.c_str())));
        std::vector<std::string> text;
        for (const UnitTestLine& line : lines) {
            std::string t;
            // Three elements are enough for tag, name and value; further elements of a line are
            // dropped.
            for (uint32_t c = 0; c < line.GetNumElements() && c < 3; ++c)
                t += (c > 0 ? " " : "") + std::string(line.GetElement(c).GetCString());
            text.push_back(t);
        }
        const std::vector<std::string> head = {"[FileType] APC_AAPC_CI ============================================",
                                               "[SectionType] Parameters --------------------------------------------",
                                               "[Long Variable] lCohortNumber 0",
                                               "[Long Variable] iAAPC_CI_Method 3",
                                               "[Double Variable] dAAPCSigLevel 0.050000000",
                                               "[Double Variable] dAlphaSigLevel 0.050000000",
                                               "[Double Variable] dBMSigLevel 0.050000000",
                                               "[Double Variable] dAPCSigLevel 0.050000000",
                                               "[Double Variable] dClstSigLevel 0.050000000"};
        // Guards the iterator range below, which would run past the end of a shorter list.
        ASSERT_GE(text.size(), head.size());
        EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + static_cast<long>(head.size())), head);
        std::vector<std::string> own, expected;
        // Picks the selection's own records out of the interval operation's, by their prefix.
        // rfind with position 0 acts as "starts with". Cutting at " ---" removes the padding of
        // section titles, and lines without it stay whole because find then returns npos.
        for (size_t i = head.size(); i < text.size(); ++i) {
            const std::string& t = text[i];
            if (t.rfind("[Long Variable] Model Number ", 0) == 0 || t.rfind("[Long Variable] AAPC Index ", 0) == 0 ||
                t.rfind("[SectionType] AAPC CI's", 0) == 0 || t.rfind("[SectionType] APC CI's", 0) == 0)
                own.push_back(t.substr(0, t.find(" ---")));
            // The index line must be followed directly by the record of the operation it
            // announces, which shows that both write to one file in call order.
            if (t.rfind("[Long Variable] AAPC Index ", 0) == 0) {
                ASSERT_LT(i + 1, text.size());
                EXPECT_EQ(text[i + 1], "[Function] CalculateAAPC");
            }
        }
        // Final-only expects position 1 alone, 6 lines; otherwise positions 0 to 2 give 18.
        for (int model = bFinalOnly ? 1 : 0; model <= (bFinalOnly ? 1 : 2); ++model) {
            expected.push_back("[Long Variable] Model Number " + std::to_string(model));
            expected.push_back("[SectionType] AAPC CI's");
            // Full range, last 5 (last 40 exceeds the 30 observations: no entry), 1995 - 2005.
            for (int j = 0; j < 3; ++j) expected.push_back("[Long Variable] AAPC Index " + std::to_string(j));
            expected.push_back("[SectionType] APC CI's");
        }
        EXPECT_EQ(own, expected);
    }
    std::remove(file.c_str());
}
