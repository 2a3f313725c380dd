// Speed of the hot helpers of permutation tests: draws, shuffles, stopping decisions, sorting, inverses.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/OneDimensionArray.h"
#include "stats/EarlyStopperSet.h"
#include "stats/MatrixOperation.h"
#include "stats/MersenneTwister.h"
#include "stats/RandomRelated.h"
#include "stats/RandomZeroToOne.h"
#include "stats/SortingFuns.h"

// Measures small numerical helpers one at a time, each benchmark preparing its input before the
// timed loop. Generators get fixed seeds, so repeated runs work on the same draws, and results go
// through DoNotOptimize to keep the compiler from dropping the calls. Sizes come from the
// benchmark arguments where the cost depends on them.
static void BM_MersenneTwisterGenerate(benchmark::State& state)
{
    MersenneTwister g;
    g.SetSeed(7160u);
    for (auto _ : state) benchmark::DoNotOptimize(g.Generate());
}
BENCHMARK(BM_MersenneTwisterGenerate);

static void BM_RandomZeroToOneGenerate(benchmark::State& state)
{
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(7160u);
    for (auto _ : state) benchmark::DoNotOptimize(g.Generate());
}
BENCHMARK(BM_RandomZeroToOneGenerate);

// One permuted series of a typical cohort (30 annual points).
static void BM_ShuffleSeries(benchmark::State& state)
{
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(1u);
    ColumnVector v(static_cast<int32_t>(state.range(0)));
    // Vector and matrix elements are numbered from 1. The values are set once, so each shuffle
    // starts from the order the previous one left.
    for (int32_t i = 1; i <= v.Nrows(); ++i) v(i) = i;
    for (auto _ : state) {
        RandomRelated::shuffle(g, v);
        benchmark::DoNotOptimize(v(1));
    }
}
BENCHMARK(BM_ShuffleSeries)->Arg(30)->Arg(300);

// The decision asked after every evaluated data set.
static void BM_CanStop(benchmark::State& state)
{
    const EarlyStopper* table = EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, false);
    int trials = 1, rejections = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table->CanStop(trials, rejections));
        // Trials cycle through 1 to 3000 and rejections follow as trials % 50, so rejections stay
        // within 0 to 49 and never exceed trials: 49 gives 49, 50 gives 0.
        trials = trials == 3000 ? 1 : trials + 1;
        rejections = trials % 50;
    }
}
BENCHMARK(BM_CanStop);

static void BM_HeapSort(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(3u);
    OneDimensionArray<IndexedValues> source(n);
    for (int32_t i = 0; i < n; ++i) source[i] = IndexedValues(i, g.Generate());
    for (auto _ : state) {
        // Built from source inside the timed loop, so this cost is part of the reported time.
        OneDimensionArray<IndexedValues> pairs(source);
        SortingFuns::heapSort(pairs);
        benchmark::DoNotOptimize(pairs[0].dValue);
    }
}
BENCHMARK(BM_HeapSort)->Arg(1000)->Arg(10000);

// Cross-product matrices of segmented-line designs are small: 2 + 2k columns.
static void BM_GeneralizedInverse(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    SymmetricMatrix A(n);
    // Filling the lower triangle is enough for a symmetric matrix. The diagonal outweighs the rest
    // of its row, which keeps A invertible: for n = 6 it is 7, against five other cells of at most
    // 1/3.
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= i; ++j) A(i, j) = (i == j) ? n + 1.0 : 1.0 / (i + j);
    Matrix G;
    int16_t rank = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatrixOperation::generalizedInverse(A, G, rank));
    }
}
// Sizes 6 and 12 correspond to k = 2 and k = 5.
BENCHMARK(BM_GeneralizedInverse)->Arg(6)->Arg(12);

BENCHMARK_MAIN();
