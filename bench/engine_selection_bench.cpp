// Speed of the model selection of one cohort: 30 annual log-rates with standard errors whose true number of bendmarks is 2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/bmCalculator.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"
#include "stats/MersenneTwister.h"

namespace {

constexpr int32_t kN = 30;

// Rates on a line of log-rates with slope changes at 1998 and 2009, noise of
// about 2 % and standard errors to match; the same numbers on every run.
struct Cohort {
    Matrix X{kN, 2}, Y{kN, 1}, SE{kN, 1};
    ColumnVector w{kN};
    Cohort()
    {
        MersenneTwister mt;
        mt.SetSeed(1999);
        for (int32_t i = 1; i <= kN; ++i) {
            const double year = 1990.0 + i - 1;
            const double t = year - 1990.0;
            const double logRate = std::log(50.0) + 0.03 * t - 0.07 * std::max(0.0, year - 1998.0) +
                                   0.06 * std::max(0.0, year - 2009.0);
            const double se = 0.02;
            const double noise = se * 1.7320508 * (2.0 * mt.Generate() - 1.0);
            X(i, 1) = 1.0;
            X(i, 2) = year;
            Y(i, 1) = logRate + noise;
            SE(i, 1) = se;
            w(i) = 1.0 / (se * se);
        }
    }
};

void RunOnce(const std::function<void(bmSession&)>& configure)
{
    static const Cohort cohort;
    bmSession session;
    session.AddByVarDelay();
    session.AddByVarDelay();
    session.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
    session.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
    session.SetBool(bmSession::LOG_LINEAR, true);
    session.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    configure(session);
    session.AddCohortNumObservations(kN);
    bmCalculator calc(&session);
    calc.SetObservations(cohort.X, cohort.Y, cohort.w, cohort.SE);
    calc.SetMatrices(kN);
    calc.LoadCalcMembers(nullptr, 0);
    bmCalcData result;
    calc.SelMod(&result, nullptr, 0, 1, nullptr);
    if (result.GetBestFit() != 2) throw std::runtime_error("the benchmark cohort did not select 2 bendmarks");
}

void PermutationSelection(bmSession& s)
{
    s.SetInt(bmSession::MIN_BENDMARKS, 0);
    s.SetInt(bmSession::MAX_BENDMARKS, 4);
    s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_PERMUTATION);
    s.SetInt(bmSession::NUM_PERMUTATIONS, 4499);
    s.SetDouble(bmSession::PERM_ALPHA, 0.05);
}

// A: permutation tests with 4,499 permutations, empirical-quantile intervals
// of the selected model only.
void BM_PermutationTestsFinalModelIntervals(benchmark::State& state)
{
    for (auto _ : state)
        RunOnce([](bmSession& s) {
            PermutationSelection(s);
            s.SetInt(bmSession::AAPC_CI_METHOD, 3);
            s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, true);
        });
}
BENCHMARK(BM_PermutationTestsFinalModelIntervals)->Unit(benchmark::kMillisecond)->Iterations(3);

// A without intervals: the fits and the permutation grid searches alone, to
// give their share of A.
void BM_PermutationTestsSearchesOnly(benchmark::State& state)
{
    for (auto _ : state)
        RunOnce([](bmSession& s) {
            PermutationSelection(s);
            s.SetInt(bmSession::AAPC_CI_METHOD, 0);
        });
}
BENCHMARK(BM_PermutationTestsSearchesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// B: the session's defaults (weighted BIC, empirical-quantile intervals of
// every model).
void BM_SessionDefaults(benchmark::State& state)
{
    for (auto _ : state) RunOnce([](bmSession&) {});
}
BENCHMARK(BM_SessionDefaults)->Unit(benchmark::kMillisecond)->Iterations(3);

// B without intervals: the five fits alone.
void BM_SessionDefaultsFitsOnly(benchmark::State& state)
{
    for (auto _ : state) RunOnce([](bmSession& s) { s.SetInt(bmSession::AAPC_CI_METHOD, 0); });
}
BENCHMARK(BM_SessionDefaultsFitsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
