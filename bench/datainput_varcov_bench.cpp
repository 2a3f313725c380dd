// Time and peak memory of loading a generated N x N variance-covariance matrix file at the start of a run.
//
// Run one size per process, so that the peak resident size belongs to that size alone:
//   build/bench/datainput_varcov_bench --benchmark_filter=/3000/
// The counter peak_MB is the process's peak resident size after the load (getrusage).
#include "datainput/bmReadData.h"
#include "session/bmSession.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A tab-delimited symmetric matrix with a header row and a header column, its cells as a
// user's statistics package writes them (eight decimals, about ten characters), CRLF line ends.
std::string MakeMatrix(int n)
{
    struct Made : std::map<int, std::string> {
        ~Made()
        {
            for (const auto& entry : *this) std::filesystem::remove(entry.second);
        }
    };
    static Made made;
    if (made.count(n) > 0) return made[n];
    const std::string path = std::filesystem::temp_directory_path().string() + "/bm_varcov_bench_" +
                             std::to_string(::getpid()) + "_" + std::to_string(n) + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string line = "obs";
    for (int j = 1; j <= n; ++j) line += "\t" + std::to_string(1990 + j);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    for (int i = 1; i <= n; ++i) {
        line = std::to_string(1990 + i);
        for (int j = 1; j <= n; ++j) {
            char cell[32];
            const int d = i > j ? i - j : j - i;
            std::snprintf(cell, sizeof cell, "\t%.8f", 2.0 / (1.0 + d));
            line += cell;
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    made[n] = path;
    return path;
}

double PeakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LoadMatrix(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string path = MakeMatrix(n);
    bmSession s;
    s.SetString(bmSession::STR_VCM_FILE, path.c_str());
    s.SetInt(bmSession::VCM_DELIMITER, 0);
    s.SetBool(bmSession::VCM_COLUMN_HEADERS, true);
    s.SetBool(bmSession::VCM_ROW_HEADERS, true);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_VCM);
    for (auto _ : state) {
        bmReadData reader(&s, nullptr);
        if (reader.GetVarianceCovarianceMatrix().GetNumElements() != static_cast<uint32_t>(n))
            state.SkipWithError("the matrix was not loaded whole");
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_LoadMatrix)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
