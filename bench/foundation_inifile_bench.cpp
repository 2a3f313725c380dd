// Reading INI files of many keys, long recent-file lists and long lines, as hostile or grown settings files and dictionaries are.
#include "foundation/BmIniFile.h"
#include "tests/support/BmTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// Peak memory: run one case under /usr/bin/time -v, e.g.
//   /usr/bin/time -v build/bench/foundation_inifile_bench --benchmark_filter='Keys/100000'

namespace {

bm_test::TempDir& Dir()
{
    static bm_test::TempDir dir;
    return dir;
}

// One section of `keys` distinct keys (a settings file grown by hand, or a dictionary's
// format of that many values), each written twice in another letter case so that the
// second must find the first.
std::string KeysFile(int keys)
{
    const std::string path = Dir().Path("keys_" + std::to_string(keys) + ".ini");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("[MRU List]\r\n", f);
    for (int i = 0; i < keys; ++i) std::fprintf(f, "MRU File %d=/home/user/data/session %d.bmo\r\n", i, i);
    for (int i = 0; i < keys; ++i) std::fprintf(f, "mru file %d=/home/user/other/session %d.bmo\r\n", i, i);
    std::fclose(f);
    return path;
}

// A file of one line of `bytes` bytes.
std::string LongLineFile(int bytes)
{
    const std::string path = Dir().Path("line_" + std::to_string(bytes) + ".ini");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("[UserData]\r\nDefault Data Directory=", f);
    const std::string block(1 << 20, 'd');
    for (int written = 0; written < bytes; written += static_cast<int>(block.size()))
        std::fwrite(block.data(), 1, block.size(), f);
    std::fputs("\r\n", f);
    std::fclose(f);
    return path;
}

void BM_Keys(benchmark::State& state)
{
    const std::string path = KeysFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BmIniFile ini(path.c_str());
        benchmark::DoNotOptimize(ini.GetSection(0).GetNumKeys());
    }
}
BENCHMARK(BM_Keys)->Arg(20000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongLine(benchmark::State& state)
{
    const std::string path = LongLineFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        try {
            BmIniFile ini(path.c_str());
            benchmark::DoNotOptimize(ini.GetNumSections());
        } catch (...) {
            // A line beyond the reader's line limit is refused: that is a result too.
        }
    }
}
BENCHMARK(BM_LongLine)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
