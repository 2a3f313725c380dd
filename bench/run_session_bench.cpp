// Wall time of a whole run: 64 by-groups of 30 annual log-rates, permutation-test selection and the default intervals, on one thread and on every core.
//
// The largest number of bendmarks is set as a session gets it once its
// by-variable is set: the estimate from the first by-group's observations (5
// for 30), which the by-variable dialog stores. Reading the file makes an
// estimate from all its 1,920 lines (7), because the variables are created
// before the by-variable is known; that is not what a user runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "results/bmCalcHandler.h"
#include "run/bmCalculationHandler.h"
#include "session/bmSession.h"
#include "tests/support/bmByGroupRates.h"

namespace {

constexpr int kCohorts = 64;
constexpr int kYears = 30;

// The data file and its folder, made once before any timing.
class Fixture {
public:
    Fixture()
    {
        char sTemplate[] = "/tmp/bmrunbenchXXXXXX";
        if (::mkdtemp(sTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_sDir = sTemplate;
        m_sData = m_sDir + "/cohorts.csv";
        bmtest::WriteByGroupRates(m_sData, kCohorts, kYears);
    }
    ~Fixture() { std::filesystem::remove_all(m_sDir); }

    // The session's defaults, selection by permutation tests.
    void Configure(bmSession& s) const
    {
        bmtest::ConfigureByGroupRates(s, m_sData, kCohorts, kYears);
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_PERMUTATION);
        s.SetInt(bmSession::MAX_BENDMARKS, s.GetEstimatedMaxBMsFromData());
    }
    // BM_RUN_BENCH_OUTPUT names a file to keep the run's output in (to compare
    // the bytes of two builds); by default it goes with the temporary folder.
    std::string Output() const
    {
        const char* keep = std::getenv("BM_RUN_BENCH_OUTPUT");
        return keep != nullptr && *keep != '\0' ? std::string(keep) : m_sDir + "/run.bmo";
    }

private:
    std::string m_sDir;
    std::string m_sData;
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

// state.range(0): the session's number of cores (1, or 9999 for every core).
void BM_RunSession(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        bmSession s;
        f.Configure(s);
        s.SetNumCores(static_cast<int16_t>(state.range(0)));
        bmCalculationHandler h(&s);
        if (!h.Verify(true)) throw std::runtime_error("the benchmark session does not verify");
        bmMultiProgressTracker tracker(static_cast<int32_t>(h.GetNumCohorts()));
        state.ResumeTiming();
        if (!h.ExecuteThreaded(f.Output().c_str(), &tracker)) throw std::runtime_error("the benchmark run was cancelled");
        state.PauseTiming();
        bmCalcHandler reader(f.Output().c_str(), nullptr);
        if (reader.GetNumBaseCohorts() != kCohorts) throw std::runtime_error("the benchmark run stored too few cohorts");
        state.counters["workers"] = h.GetNumThreads();
        state.counters["max_bendmarks"] = s.GetInt(bmSession::MAX_BENDMARKS);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RunSession)->Arg(1)->Arg(9999)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
