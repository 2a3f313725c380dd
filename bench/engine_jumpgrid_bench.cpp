// Benchmark of a permutation batch through the jump-model grid search (n = 30, k = 4, no midpoints, 4,500 data sets) against the plain matrix-layer leaf.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/bmCalculator.h"
#include "engine/bmReferenceJumpSearch.h"
#include "models/BaseBMRegModel.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

namespace {

constexpr int32_t kObs = 30;
constexpr int32_t kBendmarks = 4;
constexpr int32_t kDataSets = 4500;

// Owns the prepared calculator; G is the grid point count from FindGridPoints, which both searches
// need along with it.
struct Batch {
    std::unique_ptr<bmCalculator> calc;
    int32_t G = 0;
};

// Observations go in first, then the weight factors and the grid, and PreCalcXWX comes last, so a
// search can start on the returned batch at once.
Batch MakeBatch(int32_t nData)
{
    bmSession session;
    session.AddByVarDelay();
    session.AddByVarDelay();
    session.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
    session.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
    session.AddCohortNumObservations(kObs);
    Batch b;
    b.calc = std::make_unique<bmCalculator>(&session);
    Matrix X(kObs, 2), Y(kObs, nData), SE(kObs, 1);
    ColumnVector w(kObs);
    // The fixed seed gives a batch of the same size identical numbers on every run. Weights and
    // responses draw from this one stream, so batches of different sizes differ in their weights
    // from the second observation on.
    uint64_t s = 12345;
    auto uniform = [&s]() {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is
        // 2^-53, so results lie in [0, 1).
        return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
    };
    for (int32_t i = 1; i <= kObs; ++i) {
        X(i, 1) = 1.0;
        X(i, 2) = i - 1;
        w(i) = 0.5 + uniform();
        SE(i, 1) = 0.1;
        for (int32_t j = 1; j <= nData; ++j) {
            const double x = i - 1;
            // The slope is 0.02 up to x = 15 and -0.03 after it: x = 20 gives 3.0 + 0.4 - 0.25 =
            // 3.15, plus noise within 0.025 either way.
            Y(i, j) = 3.0 + 0.02 * x - (x > 15.0 ? 0.05 * (x - 15.0) : 0.0) + 0.05 * (uniform() - 0.5);
        }
    }
    b.calc->SetObservations(X, Y, w, SE);
    b.calc->SetMatrices(kObs);
    b.calc->LoadCalcMembers(nullptr, 0);
    Matrix A, B;
    b.calc->WLSWgt(A, B, 0.0);
    b.calc->SetWeightFactors(A, B);
    b.G = b.calc->FindGridPoints(2, 2, 0);
    b.calc->PreCalcXWX();
    return b;
}

void BM_JumpGridSearch(benchmark::State& state)
{
    // Built before the loop, so the timing covers the search alone.
    Batch b = MakeBatch(kDataSets);
    ColumnVector bms, param, ssmin(kDataSets);
    Matrix ssgrd;
    // The engine's searches take the widest width the processor supports.
    BmString note;
    state.SetLabel("search " + std::to_string(BaseBMRegModel::searchLanesRunFor(0, note)) + " lanes");
    for (auto _ : state) {
        b.calc->GridSearch_WithJumpModel(kDataSets, kBendmarks, bms, param, ssmin, b.G, ssgrd, 0, nullptr);
        benchmark::DoNotOptimize(ssmin(kDataSets));
    }
}

void BM_StraightforwardLeaf(benchmark::State& state)
{
    const int32_t nData = static_cast<int32_t>(state.range(0));
    Batch b = MakeBatch(nData);
    ColumnVector ssmin;
    for (auto _ : state) {
        ReferenceJumpGridMinima(*b.calc, nData, kBendmarks, b.G, 0, ssmin);
        benchmark::DoNotOptimize(ssmin(nData));
    }
    state.counters["data_sets"] = nData;
}

}  // namespace

BENCHMARK(BM_JumpGridSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
// The plain leaf, on a tenth of the batch and on the whole batch.
BENCHMARK(BM_StraightforwardLeaf)->Arg(450)->Arg(4500)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
