// A cohort's progress during its selection: the bar moves inside each long search, never goes back and ends at 100.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/detail/bmStepCoverage.h"
#include "foundation/BmProgressTracker.h"
#include "models/SearchPath.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"

using namespace engine_test;

namespace {

// Every position the engine gives the cohort's tracker, from whichever thread.
class RecordingTracker : public BmBackgroundProgressTracker {
public:
    void SetPosition(int32_t lPosition) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        positions.push_back(lPosition);
        BmBackgroundProgressTracker::SetPosition(lPosition);
    }
    std::vector<int32_t> positions;

private:
    std::mutex m_mutex;
};

// Runs every part of a search on a thread of its own, as a run's idle workers would.
class ThreadHelpers : public bm_models::SearchHelpers {
public:
    int32_t IdleHelpers() const override { return 4; }
    void RunParts(int32_t count, const std::function<void(int32_t)>& part) override
    {
        std::vector<std::thread> threads;
        for (int32_t i = 1; i < count; ++i) threads.emplace_back([&part, i] { part(i); });
        part(0);
        for (std::thread& t : threads) t.join();
        ++iSearchesInParts;
    }
    int iSearchesInParts = 0;
};

// Two bends and a wobble, so that no model fits exactly.
std::vector<double> TwoBends(const std::vector<double>& x)
{
    std::vector<double> y;
    const double mid = x[x.size() / 2], late = x[3 * x.size() / 4];
    for (size_t i = 0; i < x.size(); ++i) {
        double v = 1.0 + 0.2 * (x[i] - x[0]);
        if (x[i] > mid) v -= 0.5 * (x[i] - mid);
        if (x[i] > late) v += 0.4 * (x[i] - late);
        y.push_back(v + 0.3 * std::sin(1.7 * static_cast<double>(i)));
    }
    return y;
}

struct Case {
    const char* name;
    int n;
    int kMin, kMax;
    int method;
    int perms;
    int intervals;           // AAPC_CI_METHOD
    int resamples;
    bm_models::SearchPath path;
    bool helpers;
    int steps;               // the selection's steps
    bool finalOnly = true;   // resampled intervals of the final model only, else of every model
    bool bestAboveMin = false; // the final model is above kMin (the case is meant to have it so)
};

} // namespace

// The bar moves inside every search, not only when a model's step ends: positions from the
// searches' coverage come between the steps' own, never lower than the one before, and the
// cohort ends at 100. Steps counted by hand: one per model fitted, two per permutation test,
// one for the resampled intervals of the final model or of each model. The steps' shares of
// the bar follow their work, so the resampled intervals take nearly all of it.
TEST(SearchProgress, TheCohortBarMovesInsideEachSearchAndEndsAtOneHundred)
{
    using bm_models::SearchPath;
    const Case cases[] = {
        {"one model, the calculator's own search", 60, 4, 4, bmSession::SEL_BIC, 0, 0, 0, SearchPath::Exhaustive, false,
         1},
        {"one model, the pruned search of the data", 60, 4, 4, bmSession::SEL_BIC, 0, 0, 0, SearchPath::Automatic,
         false, 1},
        {"permutation tests, exhaustive", 40, 2, 3, bmSession::SEL_PERMUTATION, 499, 0, 0, SearchPath::Exhaustive, false,
         4},
        {"permutation tests, pruned", 40, 2, 3, bmSession::SEL_PERMUTATION, 499, 0, 0, SearchPath::Automatic, false, 4},
        {"permutation tests in parts on helpers", 40, 2, 3, bmSession::SEL_PERMUTATION, 1199, 0, 0,
         SearchPath::Automatic, true, 4},
        {"resampled intervals of the final model", 40, 3, 3, bmSession::SEL_BIC, 0, 3, 600, SearchPath::Automatic, false,
         2},
        {"resampled intervals of every model", 40, 1, 3, bmSession::SEL_BIC, 0, 3, 300, SearchPath::Automatic, false, 6,
         false},
        {"permutation tests, then the final model's intervals", 40, 1, 3, bmSession::SEL_PERMUTATION, 499, 3, 300,
         SearchPath::Automatic, false, 8},
        {"BIC, then the intervals of a final model above kMin", 60, 0, 3, bmSession::SEL_BIC, 0, 3, 300,
         SearchPath::Automatic, false, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = Range(c.n, 1975.0);
        auto calc = MakeCalculator(x, Column(TwoBends(x)), {}, [&](bmSession& s) {
            s.SetInt(bmSession::MIN_BENDMARKS, static_cast<int16_t>(c.kMin));
            s.SetInt(bmSession::MAX_BENDMARKS, static_cast<int16_t>(c.kMax));
            s.SetInt(bmSession::MODEL_SELECTION, static_cast<int16_t>(c.method));
            s.SetInt(bmSession::NUM_PERMUTATIONS, c.perms);
            s.SetDouble(bmSession::PERM_ALPHA, 0.05);
            s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
            s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
            s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
            s.SetInt(bmSession::AAPC_CI_METHOD, static_cast<int16_t>(c.intervals));
            s.SetInt(bmSession::NUM_RESAMPLES, c.resamples);
            s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, c.finalOnly);
        });
        RecordingTracker tracker;
        ThreadHelpers helpers;
        bm_models::setSearchPathOverride(c.path);
        int32_t best = -1;
        {
            const bm_models::SearchHelpersScope scope(c.helpers ? &helpers : nullptr);
            bmCalcData result;
            calc->SelMod(&result, &tracker, 0, 0, nullptr);
            best = result.GetBestFit();
        }
        bm_models::setSearchPathOverride(SearchPath::Automatic);
        if (c.helpers) {
            EXPECT_GT(helpers.iSearchesInParts, 0) << "no search ran in parts";
        }

        const std::vector<int32_t>& p = tracker.positions;
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back(), 100);
        // Only the cohort's end reaches 100: the steps end short of it, by the finishing share.
        ASSERT_GE(p.size(), 2u);
        EXPECT_LT(*std::max_element(p.begin(), p.end() - 1), 100) << "100 before the cohort's end";
        if (c.bestAboveMin) {
            EXPECT_GT(best, c.kMin) << "the case needs a final model above kMin";
        }
        for (size_t i = 1; i < p.size(); ++i) EXPECT_LE(p[i - 1], p[i]) << "position " << i << " went back";
        EXPECT_GE(p.front(), 0);
        // Every step's end and the cohort's end give at most steps + 1 positions; the
        // searches' coverage gives many more.
        const std::set<int32_t> distinct(p.begin(), p.end());
        EXPECT_GT(static_cast<int>(distinct.size()), 3 * c.steps + 1) << "only " << distinct.size() << " positions";
    }
}

namespace {

// A tracker that has only whole positions: every position it is given.
class WholePositions : public BmNullProgress {
public:
    void SetPosition(int32_t lPosition) override { positions.push_back(lPosition); }
    std::vector<int32_t> positions;
};

} // namespace

// One step's coverage moves a tracker that carries fine positions in hundredths of a percent,
// from the step's start to exactly its end; the whole positions it gives are the ones a tracker
// of whole positions gets, as before. Values worked out by hand: 20 + 10 · covered / 1024 is
// exact in binary; 100 / 3 · covered / 3000 gives 1.111…, 16.666…, 33.333….
TEST(SearchProgress, AStepsCoverageMovesTheBarInHundredthsOfAPercentToItsEnd)
{
    struct Case {
        const char* name;
        double from, to;
        int32_t start;                  // where the tracker stands when the step begins
        int64_t planned;
        std::vector<int64_t> covers;    // pairs covered, one report each
        std::vector<int64_t> fine;      // the fine position after each report
        std::vector<int32_t> whole;     // the whole positions set during the step (the tracker of fine
                                        // positions hears none it already stands at)
    } cases[] = {
        {"a step from 20 to 30 %", 20.0, 30.0, 20, 1024, {1, 2, 100, 409, 512}, {2000, 2002, 2100, 2500, 3000},
         {21, 25, 30}},
        {"the first step, the cohort at 1 %, to a third", 0.0, 100.0 / 3.0, 1, 3000, {10, 90, 1400, 1500},
         {100, 111, 1666, 3333}, {1, 16, 33}},
        {"more covered than planned stops at the end", 20.0, 30.0, 20, 1024, {512, 1024}, {2500, 3000}, {25, 30}},
        {"a step that begins inside a percent", 100.0 / 3.0, 200.0 / 3.0, 33, 1024, {1, 511, 512}, {3336, 5000, 6666},
         {50, 66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTracker fine;
        fine.SetPosition(c.start);
        fine.positions.clear();
        WholePositions whole;
        {
            bm_engine_detail::StepCoverage coverage(&fine, c.from, c.to);
            bm_engine_detail::StepCoverage plain(&whole, c.from, c.to);
            coverage.Planned(c.planned);
            plain.Planned(c.planned);
            for (size_t i = 0; i < c.covers.size(); ++i) {
                SCOPED_TRACE(i);
                coverage.Covered(c.covers[i]);
                plain.Covered(c.covers[i]);
                EXPECT_EQ(fine.GetFinePosition(), c.fine[i]);
            }
        }
        std::vector<int32_t> moves = c.whole;
        moves.erase(std::remove(moves.begin(), moves.end(), c.start), moves.end());
        EXPECT_EQ(fine.positions, moves);
        EXPECT_EQ(whole.positions, c.whole);
    }
}

// Helper threads cover one step together while the window's timer reads the bar: it never goes
// back, and ends exactly at the step's end.
TEST(SearchProgress, AStepCoveredFromSeveralThreadsNeverMovesTheBarBack)
{
    RecordingTracker tracker;
    tracker.SetPosition(1);
    std::atomic<bool> done{false};
    int backwards = 0;
    int64_t shown = tracker.GetFinePosition();
    std::set<int64_t> seen;
    std::thread reader([&] {
        for (bool last = false; !last;) {
            last = done.load();
            const int64_t now = tracker.GetFinePosition();
            if (now < shown) ++backwards;
            shown = now;
            seen.insert(now);
        }
    });
    {
        bm_engine_detail::StepCoverage coverage(&tracker, 0.0, 100.0);
        coverage.Planned(40000);
        std::vector<std::thread> helpers;
        for (int h = 0; h < 4; ++h)
            helpers.emplace_back([&coverage] {
                for (int i = 0; i < 10000; ++i) coverage.Covered(1);
            });
        for (std::thread& t : helpers) t.join();
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(shown, 10000);
    EXPECT_EQ(tracker.GetPosition(), 100);
    for (size_t i = 1; i < tracker.positions.size(); ++i)
        EXPECT_LT(tracker.positions[i - 1], tracker.positions[i]) << "whole position " << i << " did not rise";
}

// The count the coverage plans with is the searches' own number of placements: worked out by
// hand for small grids (every candidate allowed after its own: C(L, k); a candidate that
// leaves one out after it: the placements with gaps of at least 2).
TEST(SearchProgress, PlacementCountsOfSmallGrids)
{
    struct Count {
        const char* name;
        std::vector<double> next;  // each candidate's next allowed one
        int k;
        int64_t expected;
    } counts[] = {
        {"no bendmark", {2, 3, 4, 5, 6}, 0, 1},
        {"one of five", {2, 3, 4, 5, 6}, 1, 5},
        {"two of five", {2, 3, 4, 5, 6}, 2, 10},      // C(5, 2)
        {"three of five", {2, 3, 4, 5, 6}, 3, 10},    // C(5, 3)
        {"five of five", {2, 3, 4, 5, 6}, 5, 1},
        {"six of five", {2, 3, 4, 5, 6}, 6, 0},
        {"two of five, gaps of two", {3, 4, 5, 6, 7}, 2, 6},   // 13 14 15 24 25 35
        {"three of six, gaps of two", {3, 4, 5, 6, 7, 8}, 3, 4}, // 135 136 146 246
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.name);
        ColumnVector next(static_cast<int32_t>(c.next.size()));
        for (size_t i = 0; i < c.next.size(); ++i) next(static_cast<int32_t>(i) + 1) = c.next[i];
        EXPECT_EQ(bm_models::placementCount(c.k, next), c.expected);
    }
}

// The bar's spans of a selection's steps, each in proportion to its work reckoned before it
// runs: the sets its searches take times the cube root of the placements of its k. Worked
// out by hand with 8^k placements (cube roots 1, 2, 4, 8), each case's steps ending at the
// sum of its work so that a unit of work is a percent:
//  - a fit is 1 set: 1, 2, 4, 8 for k = 0 .. 3;
//  - a permutation test of 3 sets (3, 6, 12, 24 for k = 0 .. 3), d tests after the one of
//    kNull against kAlt, reckoned as ((kNull + d) + kNull) / 2 and (kAlt + (kAlt - d)) / 2 in
//    these works: from (0, 3) the tests are (3, 24), (4.5, 18), (7.5, 15); once a test has
//    lowered kAlt, as kNull and kAlt - d. Once a test's pair is known, it and the tests after
//    it are reckoned from it and share what is left of the bar, so the bar is never revised
//    and every step ends at its span's end;
//  - resampled intervals: the resamples times the root; of the final model only, reckoned
//    as kMax's.
TEST(SearchProgress, EachStepGetsTheBarsShareOfItsWork)
{
    using bm_engine_detail::SelectionStepCounts;
    struct Span {
        double from, to;
    };
    struct Case {
        const char* name;
        SelectionStepCounts counts;
        std::vector<std::pair<int32_t, int32_t>> tests;  // the pairs the permutation tests run
        double end;
        std::vector<Span> spans;
    };
    // Both permutation cases: the fits, then the first test (0, 3), then the spans given.
    const auto afterTest1 = [](std::vector<Span> rest) {
        std::vector<Span> spans = {{0, 1}, {1, 3}, {3, 7}, {7, 15}, {15, 18}, {18, 42}};
        spans.insert(spans.end(), rest.begin(), rest.end());
        return spans;
    };
    // Test 2 (1, 3) of the permutation case: reckoned (6, 24) and then (9, 18), 57 in all, over
    // the 87 - 42 = 45 percents left; test 3 (1, 2): (6, 12) over what test 2 left.
    const double t2 = 42.0 + 45.0 * 30.0 / 57.0;
    // Accepted at once: test 2 (0, 2) is reckoned (3, 12), test 3 (3, 6), 24 in all over the 45
    // left; test 3 (1, 2): (6, 12) over the 87 - 70.125 = 16.875 left.
    const Case cases[] = {
        {"BIC, no bendmark to three", {0, 3, 0, false, false, 0}, {}, 15.0, {{0, 1}, {1, 3}, {3, 7}, {7, 15}}},
        {"permutation tests: reject, then accept",
         {0, 3, 3, false, false, 0},
         {{0, 3}, {1, 3}, {1, 2}},
         87.0,
         afterTest1({{42, 42.0 + 45.0 * 6.0 / 57.0},
                     {42.0 + 45.0 * 6.0 / 57.0, t2},
                     {t2, t2 + (87.0 - t2) * 6.0 / 18.0},
                     {t2 + (87.0 - t2) * 6.0 / 18.0, 87.0}})},
        {"permutation tests: accept, then reject",
         {0, 3, 3, false, false, 0},
         {{0, 3}, {0, 2}, {1, 2}},
         87.0,
         afterTest1({{42, 47.625}, {47.625, 70.125}, {70.125, 75.75}, {75.75, 87.0}})},
        {"empirical-quantile intervals of every model", {1, 2, 0, true, false, 4}, {}, 30.0,
         {{0, 2}, {2, 6}, {6, 14}, {14, 30}}},
        {"intervals of the final model only, reckoned as the largest", {0, 2, 0, true, true, 2}, {}, 15.0,
         {{0, 1}, {1, 3}, {3, 7}, {7, 15}}},
        {"kMin = kMax: no test, the model's intervals", {2, 2, 3, true, false, 3}, {}, 16.0, {{0, 4}, {4, 16}}},
        {"a single step ends where the steps end", {3, 3, 0, false, false, 0}, {}, 100.0 / 1.1, {{0, 100.0 / 1.1}}},
    };
    const bm_engine_detail::PlacementCounter placements = [](int32_t k) { return int64_t{1} << (3 * k); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bm_engine_detail::StepPlan plan;
        plan.Plan(bm_engine_detail::SelectionStepsWork(c.counts, placements).work, c.end);
        ASSERT_EQ(plan.Steps(), c.spans.size());
        BmBackgroundProgressTracker tracker;
        const size_t fits = static_cast<size_t>(c.counts.kMax - c.counts.kMin + 1);
        for (size_t i = 0; i < c.spans.size(); ++i) {
            SCOPED_TRACE(i);
            if (i >= fits && (i - fits) % 2 == 0 && (i - fits) / 2 < c.tests.size()) {
                const auto [kNull, kAlt] = c.tests[(i - fits) / 2];
                bm_engine_detail::ReckonPermutationTests(plan, kNull, kAlt, c.counts.kMax, c.counts.permutationSets,
                                                         placements);
            }
            EXPECT_EQ(plan.Current(), i);
            EXPECT_NEAR(plan.From(), c.spans[i].from, 1e-12);
            EXPECT_NEAR(plan.To(), c.spans[i].to, 1e-12);
            plan.Next(&tracker);
            // The bar stands at the step's end, in hundredths of a percent.
            EXPECT_EQ(tracker.GetFinePosition(), bm_engine_detail::FinePlace(c.spans[i].to));
        }
        // The last step ends where the steps end, exactly; nothing moves after it.
        EXPECT_EQ(plan.From(), c.end);
        EXPECT_EQ(plan.To(), c.end);
        plan.Next(&tracker);
        EXPECT_EQ(tracker.GetFinePosition(), bm_engine_detail::FinePlace(c.end));
    }
}

// A grid with no placement for any k (a short series) gives every step the same share, and a
// step reckoned anew after it has ended changes nothing.
TEST(SearchProgress, StepsWithoutWorkShareTheBarEqually)
{
    bm_engine_detail::StepPlan plan;
    plan.Plan(
        bm_engine_detail::SelectionStepsWork({1, 3, 0, false, false, 0}, [](int32_t) { return int64_t{0}; }).work,
        15.0);
    const double ends[] = {5.0, 10.0, 15.0};
    for (const double end : ends) {
        EXPECT_NEAR(plan.To(), end, 1e-12);
        plan.Next(nullptr);
        plan.Reckon(0, 1000.0);
    }
    EXPECT_EQ(plan.From(), 15.0);
}

// An exact fit leaves no permutation test to run: the tests' steps get no share and the
// intervals share what the fits left. By hand with 8^k placements: fits 1 and 2, the test
// (0, 1) of 3 sets 3 and 6, intervals of 3 resamples 3 and 6: 21 in all; after the fits (3),
// the 18 left go to the intervals as 3 to 6.
TEST(SearchProgress, StepsThatDoNotRunLeaveTheirShareToTheStepsAfter)
{
    const bm_engine_detail::SelectionSteps steps = bm_engine_detail::SelectionStepsWork(
        {0, 1, 3, true, false, 3}, [](int32_t k) { return int64_t{1} << (3 * k); });
    ASSERT_EQ(steps.work, (std::vector<double>{1, 2, 3, 6, 3, 6}));
    ASSERT_EQ(steps.firstInterval, 4u);
    bm_engine_detail::StepPlan plan;
    plan.Plan(steps.work, 21.0);
    BmBackgroundProgressTracker tracker;
    plan.Next(&tracker);
    plan.Next(&tracker);
    EXPECT_NEAR(plan.From(), 3.0, 1e-12);
    plan.SkipTo(steps.firstInterval);
    EXPECT_EQ(plan.Current(), 4u);
    EXPECT_NEAR(plan.From(), 3.0, 1e-12);
    EXPECT_NEAR(plan.To(), 9.0, 1e-12);
    plan.Next(&tracker);
    EXPECT_EQ(plan.To(), 21.0);
    plan.Next(&tracker);
    EXPECT_EQ(tracker.GetFinePosition(), 2100);
}
