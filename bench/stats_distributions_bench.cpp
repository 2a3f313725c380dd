// Time of the t and F quantiles and of the F upper tail, each on an object of its own as the engine uses them.
#include "stats/StatClass.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TQuantile(benchmark::State& state)
{
    StatClass sc;
    const double dfs[] = {1.0, 4.0, 17.0, 120.0};
    int i = 0;
    for (auto _ : state) {
        int32_t which = 2, status = 0;
        double p = 0.975, q = 0.025, t = 0.0, df = dfs[i++ & 3], bound = 0.0;
        sc.cdft(which, p, q, t, df, status, bound);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_TQuantile);

void BM_FQuantile(benchmark::State& state)
{
    StatClass sc;
    const double dfns[] = {1.0, 2.0, 3.0, 5.0};
    int i = 0;
    for (auto _ : state) {
        int32_t which = 2, status = 0;
        double p = 0.95, q = 0.05, f = 0.0, dfn = dfns[i & 3], dfd = 20.0 + (i & 7), bound = 0.0;
        ++i;
        sc.cdff(which, p, q, f, dfn, dfd, status, bound);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_FQuantile);

void BM_FUpperTail(benchmark::State& state)
{
    StatClass sc;
    int i = 0;
    for (auto _ : state) {
        int32_t which = 1, status = 0;
        double p = 0.0, q = 0.0, f = 1.5 + 0.25 * (i++ & 7), dfn = 2.0, dfd = 25.0, bound = 0.0;
        sc.cdff(which, p, q, f, dfn, dfd, status, bound);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_FUpperTail);

} // namespace

BENCHMARK_MAIN();
