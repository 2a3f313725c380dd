// Refreshing every output tab of a 500-cohort output file, cohort by cohort, as a user clicking through the cohort tree.
#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "tests/support/bmPresentationDump.h"
#include "presentation/bmOutputDisplayManager.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct File {
    File() : path(bm_fixture::WriteManyCohorts(500, dir.Path())), handler(path.c_str(), nullptr) {}
    bm_test::TempDir dir;
    std::string path;
    bmCalcHandler handler;
};

File& Shared()
{
    static File f;
    return f;
}

// One iteration: every tab of one cohort (the next in file order), read from the file.
void BM_RefreshEveryTabOfOneCohort(benchmark::State& state)
{
    File& f = Shared();
    bmOutputDisplayManager m;
    m.SetCalcHandler(&f.handler);
    int c = 0;
    for (auto _ : state) {
        bm_dump::RefreshAll(m, c);
        benchmark::DoNotOptimize(m.GetNumGridRows(bmOutputDisplayManager::dgvDataGrid));
        c = (c + 1) % 500;
    }
}
BENCHMARK(BM_RefreshEveryTabOfOneCohort)->Unit(benchmark::kMillisecond);

// All 500 cohorts in a row.
void BM_ClickThroughAllCohorts(benchmark::State& state)
{
    File& f = Shared();
    bmOutputDisplayManager m;
    m.SetCalcHandler(&f.handler);
    for (auto _ : state)
        for (int c = 0; c < 500; ++c) bm_dump::RefreshAll(m, c);
}
BENCHMARK(BM_ClickThroughAllCohorts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
