// Speed of one cohort of 30 points (up to 5 bendmarks) and of 47 points (up to 7) under three selections, the location
// search's automatic path beside the exhaustive one, one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "bench/SyntheticCohort.h"
#include "engine/bmCalculator.h"
#include "models/SearchPath.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"

namespace {

enum Selection { kPermutationParametric = 0, kSessionDefaults = 1, kBICParametric = 2 };

// state.range(0): observations (30 with up to 5 bendmarks, 47 with up to 7,
// the largest number the program recommends for them); state.range(1): the
// selection; state.range(2): the location search's path (0 automatic, 1
// exhaustive), so that both come from one run on one machine.
void BM_OneCohort(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t kMax = n >= 47 ? 7 : 5;
    const auto selection = static_cast<Selection>(state.range(1));
    const auto path =
        state.range(2) == 1 ? bm_models::SearchPath::Exhaustive : bm_models::SearchPath::Automatic;
    const SyntheticCohort cohort(n, 1975.0, 1975);
    bm_models::setSearchPathOverride(path);
    int32_t bestFit = -1;
    for (auto _ : state) {
        bmSession session;
        session.AddByVarDelay();
        session.AddByVarDelay();
        session.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
        session.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
        session.SetBool(bmSession::LOG_LINEAR, true);
        session.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
        session.SetInt(bmSession::MIN_BENDMARKS, 0);
        session.SetInt(bmSession::MAX_BENDMARKS, static_cast<int16_t>(kMax));
        if (selection == kPermutationParametric) {
            session.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_PERMUTATION);
            session.SetInt(bmSession::NUM_PERMUTATIONS, 4499);
            session.SetDouble(bmSession::PERM_ALPHA, 0.05);
            session.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
        } else if (selection == kBICParametric) {
            session.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
            session.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
        }
        session.SetNumCores(1);
        session.AddCohortNumObservations(n);
        bmCalculator calc(&session);
        calc.SetObservations(cohort.X, cohort.Y, cohort.w, cohort.SE);
        calc.SetMatrices(n);
        calc.LoadCalcMembers(nullptr, 0);
        bmCalcData result;
        calc.SelMod(&result, nullptr, 0, 1, nullptr);
        bestFit = result.GetBestFit();
        benchmark::DoNotOptimize(bestFit);
    }
    bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
    const char* names[] = {"permutation 4,499, parametric", "session defaults", "BIC, parametric"};
    state.SetLabel(std::string(names[selection]) +
                   (path == bm_models::SearchPath::Exhaustive ? ", exhaustive" : ", automatic") + ", selected " +
                   std::to_string(bestFit));
}
BENCHMARK(BM_OneCohort)
    ->ArgsProduct({{30, 47}, {kPermutationParametric, kSessionDefaults, kBICParametric}, {0, 1}})
    ->ArgNames({"points", "selection", "exhaustive"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
