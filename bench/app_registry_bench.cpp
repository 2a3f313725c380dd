// Opening the settings file and looking settings up, with a settings file grown large (many keys) as a start-up and a batch do.
#include "app/bmRegistry.h"
#include "tests/support/BmTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

bm_test::TempDir& Dir()
{
    static bm_test::TempDir dir;
    return dir;
}

// A complete settings file (made by the program) with `extra` keys added to its recent-file
// section: 20,000 keys make about 450 KB, under the cap of a settings file.
std::string SettingsWith(int extra)
{
    const std::string path = Dir().Path("Settings_" + std::to_string(extra) + ".ini");
    {
        bmRegistry create{BmString(path)};
    }
    FILE* f = std::fopen(path.c_str(), "ab");
    std::fputs("[Extra]\r\n", f);
    for (int i = 0; i < extra; ++i) std::fprintf(f, "Key %d=/home/user/data/s%d.bmo\r\n", i, i);
    std::fclose(f);
    return path;
}

// A batch entry's worth of lookups, each through a registry object of its own as the call
// sites make them.
void BM_OpenAndLookUp(benchmark::State& state)
{
    const std::string path = SettingsWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            bmRegistry settings{BmString(path)};
            benchmark::DoNotOptimize(settings.GetNumThreads());
            benchmark::DoNotOptimize(settings.GetSingleOutputDisplayOption(i % bmRegistry::kNumOutputOptions));
        }
    }
}
BENCHMARK(BM_OpenAndLookUp)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
