// Speed of clustering one cohort: 18 ordered age groups of 30 annual points, the session's default settings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "compare/MultipleGroupComparabilityTest.h"
#include "compare/MultipleGroupCluestering.h"
#include "stats/MersenneTwister.h"
#include "stats/WeightMatrices.h"

namespace {

constexpr int32_t kGroups = 18;
constexpr int32_t kPoints = 30;

// Log rates of age groups in three trend regimes with a bendmark, standard errors 5% of the rate.
BendMkActionData cohort(int32_t groups)
{
    BendMkActionData d;
    d.capstrGroupIDs.initialize(groups);
    d.capcvX.initialize(groups);
    d.capcvY.initialize(groups);
    d.mV.ReSize(groups * kPoints);
    MersenneTwister mt;
    mt.SetSeed(2026);
    int32_t row = 0;
    for (int32_t g = 0; g < groups; ++g) {
        const double level = 1.0 + 0.25 * g;
        const double slope = g < 6 ? 0.02 : (g < 12 ? -0.01 : 0.03);
        const double change = g < 6 ? -0.03 : 0.02;
        ColumnVector x(kPoints), y(kPoints);
        for (int32_t t = 1; t <= kPoints; ++t) {
            x(t) = 1990 + t;
            const double mean = level + slope * t + change * std::max(0.0, t - 15.0);
            y(t) = mean + 0.05 * (mt.Generate() - 0.5);
            ++row;
            // Variance of the log rate: (se / rate)^2 with se = 0.05 rate.
            d.mV(row, row) = 0.05 * 0.05;
        }
        d.capcvX[g] = x;
        d.capcvY[g] = y;
    }
    return d;
}

// The clustering input as a clustering run fills it from a default session: criterion
// "jwbic-cbic" (code 1 preset), ordered groups, one cluster at most, bendmarks 0..4,
// 4499 + 1 permutations, seed 7160, parallel lines, log-linear.
MultipleGroupCluestering_ModelInfo defaultInput(int32_t groups)
{
    MultipleGroupCluestering_ModelInfo in;
    in.groupData = cohort(groups);
    BestBMRegModel_ModelInfo& b = in.bestModelInfo;
    b.lMaxBMNum = 4;
    b.lMinBMNum = 0;
    b.lBMBICMethod = 1;
    b.strSpecialCalc = "NotkDeltaStar";
    b.lNumPerm = 4500;
    b.cRandomZeroToOne.SetSeed(7160u);
    b.dAlpha = 0.05;
    BaseBMRegModel_ModelInfo& base = b.cBaseBMRegModel_ModelInfo;
    base.lIndicatorModelType = 2;
    base.lNEnd = 2;
    base.lNBetwn = 2;
    base.lNMidpt = 0;
    base.lIndicatorLogModel = 1;
    base.dAlpha = 0.05;
    base.dBMSigLevel = 0.05;
    base.dAPCSigLevel = 0.05;
    base.dAAPCSigLevel = 0.05;
    in.strCriterion = "jwbic-cbic";
    in.strOrder = "ordered";
    in.lMaxNumClusters = 1;
    in.dCompAlpha = 0.05;
    return in;
}

// One cohort through the whole search with the permutation re-fits skipped.
void BM_ClusterCohortSkippedRefits(benchmark::State& state)
{
    const MultipleGroupCluestering_ModelInfo in = defaultInput(kGroups);
    int32_t fits = 0;
    for (auto _ : state) {
        MultipleGroupCluestering_ModelOutput out;
        MultipleGroupCluestering search;
        search.ChooseNumClustersByCriterion(out, in, nullptr);
        fits = search.lNumFits;
        benchmark::DoNotOptimize(out.lNumClusters);
    }
    state.counters["best_model_fits"] = fits;
}
BENCHMARK(BM_ClusterCohortSkippedRefits)->Unit(benchmark::kSecond)->Iterations(1);

// The same search running every comparability test in full (4499 permuted data sets re-fitted).
void BM_ClusterCohortFullTests(benchmark::State& state)
{
    const MultipleGroupCluestering_ModelInfo in = defaultInput(kGroups);
    for (auto _ : state) {
        MultipleGroupCluestering_ModelOutput out;
        MultipleGroupCluestering search;
        search.bFullComparabilityTests = true;
        search.ChooseNumClustersByCriterion(out, in, nullptr);
        benchmark::DoNotOptimize(out.lNumClusters);
    }
}
BENCHMARK(BM_ClusterCohortFullTests)->Unit(benchmark::kSecond)->Iterations(1);

// One comparability test of the first m groups with all 4500 permutations re-fitted, the
// group fits already cached (as in the search): the cost the search skips per candidate.
void BM_ComparabilityTestRefits(benchmark::State& state)
{
    const int32_t m = static_cast<int32_t>(state.range(0));
    const MultipleGroupCluestering_ModelInfo in = defaultInput(m);
    MultipleGroupComparabilityTest_ModelInfo testInput;
    ColumnVector coefficients;
    MultipleGroupCluestering::GroupList all(m);
    for (int32_t g = 0; g < m; ++g) all[g] = g + 1;
    MultipleGroupCluestering::prepareCandidateData(testInput.oActionData, coefficients, testInput.arrWeight1,
                                                   testInput.arrWeight2, testInput.arrWeight3, testInput.arrWeight4,
                                                   all, in);
    testInput.oBestModelInfo = in.bestModelInfo;
    testInput.mWeight1 = testInput.arrWeight1[0];
    testInput.mWeight2 = testInput.arrWeight2[0];
    testInput.mWeight3 = testInput.arrWeight3[0];
    testInput.mWeight4 = testInput.arrWeight4[0];
    MultipleGroupComparabilityTest_ModelOutput cached;
    int32_t fits = 0;
    MultipleGroupComparabilityTest().RunGroupFits(cached, testInput, fits, nullptr);
    for (auto _ : state) {
        MultipleGroupComparabilityTest_ModelOutput out = cached;
        MultipleGroupComparabilityTest test;
        test.RunTest(out, testInput, fits, nullptr);
        benchmark::DoNotOptimize(out.oTestResults.dF);
    }
    state.counters["k"] = cached.oGroupResults.lCommonK;
}
BENCHMARK(BM_ComparabilityTestRefits)->Arg(1)->Arg(2)->Arg(6)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
