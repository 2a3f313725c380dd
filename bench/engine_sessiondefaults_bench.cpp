// Speed of one cohort under the session's defaults (weighted BIC, empirical-quantile intervals of every model, 10,000 resamples) at 30, 45 and 60 annual points, one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "bench/LongSeriesCohort.h"
#include "engine/bmCalculator.h"
#include "models/BaseBMRegModel.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"

namespace {

// state.range(0): observations; state.range(1): the largest number of
// bendmarks. 30 points take 5, what a session stores for them once its
// by-variable is set; 45 and 60 points take the session's own default of 4
// (the estimate for them, 7, would make a run of many minutes).
void BM_OneCohortSessionDefaults(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const SyntheticCohort cohort(n, 1990.0, 1999);
    BmString note;
    const int32_t lanes = BaseBMRegModel::searchLanesRunFor(0, note);
    state.SetLabel("search " + std::to_string(lanes) + " lanes");
    for (auto _ : state) {
        bmCalcData result;
        fitLongSeriesCohort(cohort, static_cast<int32_t>(state.range(1)), kSessionDefaults, result);
        if (result.GetNumModels() != state.range(1) + 1) throw std::runtime_error("the benchmark cohort lost a model");
        benchmark::DoNotOptimize(result.GetBestFit());
    }
}
BENCHMARK(BM_OneCohortSessionDefaults)
    ->Args({30, 5})
    ->Args({45, 4})
    ->Args({60, 4})
    ->ArgNames({"n", "k"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
