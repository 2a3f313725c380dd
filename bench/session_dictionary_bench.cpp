// Reading a dictionary whose by-variable format holds many values, as an export of a large registry has it.
#include "session/RDKExportDict.h"
#include "tests/support/BmTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// Peak memory: run one case under /usr/bin/time -v, e.g.
//   /usr/bin/time -v build/bench/session_dictionary_bench --benchmark_filter='Values/300000'

namespace {

// Times the construction of an RDKExportDict from a generated dictionary whose Area format has as
// many entries as the benchmark argument says. The dictionary and the small data file it names are
// written to one temporary folder, shared by the cases and kept until the process ends.
bm_test::TempDir& Dir()
{
    static bm_test::TempDir dir;
    return dir;
}

std::string DictionaryOf(int values)
{
    const std::string path = Dir().Path("dict_" + std::to_string(values) + ".dic");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("[System]\r\nOutput filename=data.txt\r\n\r\n[Session Options]\r\nType=Rate\r\n\r\n"
               "[Export Options]\r\nVariable format=numeric\r\nField delimiter=tab\r\nMissing character=period\r\n"
               "Variable names included=true\r\n\r\n[Variables]\r\nVar1Name=Area\r\nVar2Name=Year\r\n"
               "Var3Name=Crude Rate\r\nVar4Name=Standard Error\r\n\r\n[Format=Area]\r\n",
               f);
    // Codes run from 0 to values - 1, one line each, so the file grows in step with the argument,
    // while the Year format stays at two entries.
    for (int i = 0; i < values; ++i) std::fprintf(f, "%d=Area number %d\r\n", i, i);
    std::fputs("\r\n[Format=Year]\r\n0=2000\r\n1=2001\r\n", f);
    std::fclose(f);
    std::FILE* data = std::fopen(Dir().Path("data.txt").c_str(), "wb");
    std::fputs("Area\tYear\tCrude Rate\tStandard Error\n0\t0\t1.0\t0.1\n", data);
    std::fclose(data);
    return path;
}

void BM_Values(benchmark::State& state)
{
    const std::string path = DictionaryOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Built anew in each iteration, so the measured time covers its destruction as well as the
        // reading.
        RDKExportDict dictionary(path.c_str());
        benchmark::DoNotOptimize(&dictionary);
    }
}
BENCHMARK(BM_Values)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
