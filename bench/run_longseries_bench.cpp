// Speed of one long cohort on the run's worker pool: the workers without a cohort of their own take parts of its searches.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/LongSeriesCohort.h"
#include "models/SearchPath.h"
#include "run/CalcThreadPool.h"

namespace {

// state.range(0): observations; state.range(1): the largest number of bendmarks;
// state.range(2): the selection (bench/LongSeriesCohort.h); state.range(3): the workers of the
// pool (the settings' "Number of Threads"), the cohort the pool's only task. Wall time.
void BM_OneCohortOnWorkers(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t kMax = static_cast<int32_t>(state.range(1));
    const auto selection = static_cast<Selection>(state.range(2));
    const auto workers = static_cast<int16_t>(state.range(3));
    const SyntheticCohort cohort(n, 1975.0, 1975);
    int32_t bestFit = -1;
    const int64_t evaluationsBefore = bm_models::searchEvaluationsSoFar();
    for (auto _ : state) {
        CalcThreadPool pool;
        bmCalcData result;
        pool.Push([&] { bestFit = fitLongSeriesCohort(cohort, kMax, selection, result); });
        pool.Start(workers);
        benchmark::DoNotOptimize(bestFit);
    }
    state.counters["placements"] = benchmark::Counter(
        static_cast<double>(bm_models::searchEvaluationsSoFar() - evaluationsBefore), benchmark::Counter::kAvgIterations);
    const char* names[] = {"permutation 4,499, parametric", "session defaults", "BIC, parametric"};
    state.SetLabel(std::string(names[selection]) + ", " + std::to_string(workers) + " workers, selected " +
                   std::to_string(bestFit));
}
BENCHMARK(BM_OneCohortOnWorkers)
    ->ArgsProduct({{30, 47, 60, 80, 120, 240}, {3, 5, 7}, {kPermutationParametric, kSessionDefaults, kBICParametric},
                   {1, 2, 4, 8}})
    ->ArgNames({"points", "kmax", "selection", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
