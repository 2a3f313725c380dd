// Wall time of the bundled sample's main job: the session of the 16 cancer-incidence cohorts read from its file, verified and run, on one thread and on every core.
//
// This is the run the sample batch makes for Sample.Session.bms (log-linear rates with
// standard errors, 0 to 3 bendmarks, permutation tests with the session's 4,499
// permutations); the batch's saving and export are small beside it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "run/bmCalculationHandler.h"
#include "session/bmSession.h"

namespace {

// The samples folder of the source tree, found from this file's place.
std::string samplesFolder()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "share/bendmark/samples").string();
}

// state.range(0): the session's number of cores (1, or 9999 for every core).
void BM_SampleSession(benchmark::State& state)
{
    const std::string folder = samplesFolder();
    const std::string out = (std::filesystem::temp_directory_path() / "bm-samples-bench.bmo").string();
    for (auto _ : state) {
        state.PauseTiming();
        bmSession s((folder + "/Sample.Session.bms").c_str());
        BmString sData;
        s.GetString(bmSession::STR_DATA_FILE, &sData);
        // The session names its data file without a folder: it lies beside the session.
        s.SetString(bmSession::STR_DATA_FILE, (folder + "/" + sData.GetCString()).c_str());
        s.SetNumCores(static_cast<int16_t>(state.range(0)));
        state.ResumeTiming();
        // What opening the session does: its cohorts' observations counted from the data.
        bool bVarying = false;
        s.DetermineMaximumObservations(&bVarying);
        bmCalculationHandler h(&s);
        if (!h.Verify(true)) throw std::runtime_error("the sample session does not verify");
        bmMultiProgressTracker tracker(static_cast<int32_t>(h.GetNumCohorts()));
        if (!h.ExecuteThreaded(out.c_str(), &tracker)) throw std::runtime_error("the sample run was cancelled");
        state.PauseTiming();
        bmCalcHandler reader(out.c_str(), nullptr);
        if (reader.GetNumBaseCohorts() != 16) throw std::runtime_error("the sample run stored too few cohorts");
        for (int i = 0; i < 16; ++i)
            if (!reader.GetCohortCalcData(i)->GetIsThisAGoodCohort())
                throw std::runtime_error(std::string("a sample cohort was not fitted: ") +
                                         reader.GetCohortCalcData(i)->GetCohortBadDescription());
        state.counters["workers"] = h.GetNumThreads();
        state.ResumeTiming();
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_SampleSession)->Arg(1)->Arg(9999)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
