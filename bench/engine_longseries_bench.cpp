// Speed of one cohort of 30 to 240 points with up to 3, 5 or 7 bendmarks under three selections, the location
// search's automatic path beside the exhaustive one, one core: time, the error sums the searches worked out, and
// how the cohort's bar moves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/LongSeriesCohort.h"
#include "engine/bmCalculator.h"
#include "foundation/BmProgressTracker.h"
#include "models/SearchPath.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"

namespace {


// state.range(0): observations (30, 47, 60, 80, 120 or 240: 20 years of
// months); state.range(1): the largest number of bendmarks; state.range(2):
// the selection; state.range(3): the location search's path (0 automatic, 1
// exhaustive), so that both come from one run on one machine. The counter
// "placements" is the (placement, response) error sums worked out per run.
void BM_OneCohort(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t kMax = static_cast<int32_t>(state.range(1));
    const auto selection = static_cast<Selection>(state.range(2));
    const auto path =
        state.range(3) == 1 ? bm_models::SearchPath::Exhaustive : bm_models::SearchPath::Automatic;
    const SyntheticCohort cohort(n, 1975.0, 1975);
    bm_models::setSearchPathOverride(path);
    int32_t bestFit = -1;
    const int64_t evaluationsBefore = bm_models::searchEvaluationsSoFar();
    for (auto _ : state) {
        bmCalcData result;
        bestFit = fitLongSeriesCohort(cohort, kMax, selection, result);
        benchmark::DoNotOptimize(bestFit);
    }
    bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
    state.counters["placements"] = benchmark::Counter(
        static_cast<double>(bm_models::searchEvaluationsSoFar() - evaluationsBefore), benchmark::Counter::kAvgIterations);
    const char* names[] = {"permutation 4,499, parametric", "session defaults", "BIC, parametric"};
    state.SetLabel(std::string(names[selection]) +
                   (path == bm_models::SearchPath::Exhaustive ? ", exhaustive" : ", automatic") + ", selected " +
                   std::to_string(bestFit));
}
// The whole table; a run picks its cells with --benchmark_filter (the exhaustive path of the
// long series takes hours).
BENCHMARK(BM_OneCohort)
    ->ArgsProduct({{30, 47, 60, 80, 120, 240}, {3, 5, 6, 7}, {kPermutationParametric, kSessionDefaults, kBICParametric},
                   {0, 1}})
    ->ArgNames({"points", "kmax", "selection", "exhaustive"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The cost of the progress a run's window shows: the same cohort with a cohort tracker, whose
// bar the searches move as they cover their placements (state.range(3): 1 with the tracker,
// 0 without), side by side.
void BM_OneCohortWithProgress(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t kMax = static_cast<int32_t>(state.range(1));
    const auto selection = static_cast<Selection>(state.range(2));
    const SyntheticCohort cohort(n, 1975.0, 1975);
    int32_t moves = 0;
    for (auto _ : state) {
        BmBackgroundProgressTracker tracker;
        bmCalcData result;
        benchmark::DoNotOptimize(
            fitLongSeriesCohort(cohort, kMax, selection, result, state.range(3) == 1 ? &tracker : nullptr));
        moves = tracker.GetPosition();
    }
    state.SetLabel(state.range(3) == 1 ? "with the cohort's tracker, at " + std::to_string(moves)
                                       : "without a tracker");
}
BENCHMARK(BM_OneCohortWithProgress)
    ->ArgsProduct({{30, 47}, {5}, {kPermutationParametric, kSessionDefaults, kBICParametric}, {0, 1}})
    ->ArgNames({"points", "kmax", "selection", "tracker"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// How the cohort's bar moves through a long fit, as the run's window would show it: the bar read
// every millisecond, as a window polls it. The counters: "longest hold", the longest time in
// seconds the bar's fine position (hundredths of a percent, the window's bar units) stood still
// (from the start, between two moves, or up to the end), and "moves", how often it moved; the
// same hold of the whole percents ("whole % hold", what the bar showed before it had fine
// positions) and of the pixels of the window's 350-pixel bar ("350 px hold", what an eye sees),
// with the bar's place in percent where that longest pixel hold began ("350 px hold at %"); and
// "worst gap %", the largest distance in percent between the bar's share and the share of the
// run's time gone by (how far off "about how far" is), with "worst gap at %" the share of the
// time where it was largest.
void BM_OneCohortBarHolds(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t kMax = static_cast<int32_t>(state.range(1));
    const auto selection = static_cast<Selection>(state.range(2));
    const SyntheticCohort cohort(n, 1975.0, 1975);
    using Clock = std::chrono::steady_clock;
    // The longest stand of one reading of the bar, and how often it moved.
    struct Hold {
        int64_t shown = 0;
        Clock::time_point since;
        double longest = 0.0;
        int64_t longestAt = 0;
        int32_t moves = 0;
        void See(int64_t now, Clock::time_point at, bool last)
        {
            if (now == shown && !last) return;
            const double held = std::chrono::duration<double>(at - since).count();
            if (held > longest) {
                longest = held;
                longestAt = shown;
            }
            if (now != shown) ++moves;
            shown = now;
            since = at;
        }
    };
    constexpr int64_t kFine = BmBackgroundProgressTracker::kFinePerPosition;
    constexpr int64_t kBarPixels = 350;
    Hold fine, whole, pixels;
    // Every move of the bar: the time since the start and the fine position from then on.
    std::vector<std::pair<double, int64_t>> moves;
    double worstGap = 0.0;
    double worstGapAt = 0.0;
    for (auto _ : state) {
        moves.clear();
        BmBackgroundProgressTracker tracker;
        bmCalcData result;
        std::atomic<bool> done{false};
        const Clock::time_point start = Clock::now();
        std::thread watcher([&] {
            const int64_t first = tracker.GetFinePosition();
            fine = {first, start};
            whole = {first / kFine, start};
            pixels = {first * kBarPixels / (100 * kFine), start};
            moves.emplace_back(0.0, first);
            for (bool last = false; !last;) {
                last = done.load();
                const int64_t now = tracker.GetFinePosition();
                const Clock::time_point at = Clock::now();
                if (now != moves.back().second)
                    moves.emplace_back(std::chrono::duration<double>(at - start).count(), now);
                fine.See(now, at, last);
                whole.See(now / kFine, at, last);
                pixels.See(now * kBarPixels / (100 * kFine), at, last);
                if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        benchmark::DoNotOptimize(fitLongSeriesCohort(cohort, kMax, selection, result, &tracker));
        done.store(true);
        watcher.join();
        // The bar holds each value from its move to the next, so the gap is largest at one of
        // the two ends of a hold.
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        for (size_t i = 0; i < moves.size(); ++i) {
            const double bar = static_cast<double>(moves[i].second) / static_cast<double>(kFine);
            const double ends[] = {moves[i].first, i + 1 < moves.size() ? moves[i + 1].first : total};
            for (const double t : ends) {
                const double gap = std::abs(bar - t / total * 100.0);
                if (gap > worstGap) {
                    worstGap = gap;
                    worstGapAt = t / total * 100.0;
                }
            }
        }
    }
    state.counters["longest hold"] = fine.longest;
    state.counters["moves"] = fine.moves;
    state.counters["whole % hold"] = whole.longest;
    state.counters["350 px hold"] = pixels.longest;
    state.counters["350 px hold at %"] = static_cast<double>(pixels.longestAt) * 100.0 / kBarPixels;
    state.counters["worst gap %"] = worstGap;
    state.counters["worst gap at %"] = worstGapAt;
}
BENCHMARK(BM_OneCohortBarHolds)
    ->ArgsProduct({{30, 47, 60, 80, 120, 240}, {3, 5, 7}, {kPermutationParametric, kSessionDefaults, kBICParametric}})
    ->ArgNames({"points", "kmax", "selection"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
