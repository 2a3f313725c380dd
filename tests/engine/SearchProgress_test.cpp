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
    int steps;               // the selection's steps, each ending on a position of its own
};

} // namespace

// The bar moves inside every search, not only when a model's step ends: positions from the
// searches' coverage come between the steps' own, never lower than the one before, and the
// cohort ends at 100. Steps counted by hand: one per model fitted, two per permutation test,
// one for the final model's resampled intervals.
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
            s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, true);
        });
        RecordingTracker tracker;
        ThreadHelpers helpers;
        bm_models::setSearchPathOverride(c.path);
        {
            const bm_models::SearchHelpersScope scope(c.helpers ? &helpers : nullptr);
            bmCalcData result;
            calc->SelMod(&result, &tracker, 0, 0, nullptr);
        }
        bm_models::setSearchPathOverride(SearchPath::Automatic);
        if (c.helpers) {
            EXPECT_GT(helpers.iSearchesInParts, 0) << "no search ran in parts";
        }

        const std::vector<int32_t>& p = tracker.positions;
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back(), 100);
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
