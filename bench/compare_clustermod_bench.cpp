// Speed of the clustering run of one cohort through the engine: criterion search, merge and one model selection per cluster.
#include <benchmark/benchmark.h>

#include <vector>

#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "tests/compare/ClusterCohortSupport.h"

namespace {

using namespace cluster_cohort;

// G age groups in three trend regimes, n annual points; up to 0 or 1 bendmark per cluster.
void BM_ClusterMod(benchmark::State& state)
{
    const int32_t G = static_cast<int32_t>(state.range(0));
    const int32_t n = static_cast<int32_t>(state.range(1));
    const int32_t kMax = static_cast<int32_t>(state.range(2));
    std::vector<AgeGroup> ages;
    for (int32_t g = 0; g < G; ++g) {
        const double growth = g < G / 3 ? 0.03 : (g < 2 * G / 3 ? -0.02 : 0.05);
        ages.push_back({20.0 + 15.0 * g, growth, 50000.0 + 1000.0 * g, 9000.0 - 100.0 * g});
    }
    const Cohort c = makeCohort(ages, n, 0.01);
    for (auto _ : state) {
        auto calc = makeCalculator(c, [kMax](bmSession& s) {
            s.SetInt(bmSession::MAX_BENDMARKS, kMax);
            s.SetInt(bmSession::NUM_CLUSTERS, 5);
        });
        bmCalcDataHandler h(0);
        bmCalcData tmpl;
        calc->ClusterMod(&tmpl, nullptr, &h, 0, 0, {}, c.records);
        benchmark::DoNotOptimize(h.GetNumCalcData());
    }
}

}  // namespace

BENCHMARK(BM_ClusterMod)->Args({6, 12, 0})->Args({6, 20, 1})->Args({18, 30, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
