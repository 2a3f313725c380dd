// Time and peak memory of loading a generated N x N variance-covariance matrix file at the start of a run.
//
// Run one size per process, so that the peak resident size belongs to that size alone:
//   build/bench/datainput_varcov_bench --benchmark_filter=/3000/
// The counter peak_MB is the process's peak resident size after the load (getrusage).
#include "bench/VarCovMatrixFile.h"
#include "datainput/bmReadData.h"
#include "session/bmSession.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// Cells as a smooth covariance gives them: 2/(1+|i-j|), about ten characters.
double Smooth(int i, int j)
{
    const int d = i > j ? i - j : j - i;
    return 2.0 / (1.0 + d);
}

void BM_LoadMatrix(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string path = bm_bench::MatrixFile("varcov", n, Smooth);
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
    state.counters["peak_MB"] = bm_bench::PeakMegabytes();
}
BENCHMARK(BM_LoadMatrix)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
