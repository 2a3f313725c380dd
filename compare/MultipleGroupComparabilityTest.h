// MultipleGroupComparabilityTest: can several groups share one bendmark model? A permutation F test.
#pragma once

#include <cstdint>

#include "compare/ComparabilityTestResults.h"
#include "compare/MultipleGroupComparabilityTest_ModelInfo.h"
#include "compare/MultipleGroupComparabilityTest_ModelOutput.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_ModelInfo.h"
#include "models/BaseBMRegModel_ModelOutput.h"
#include "models/BestBMRegModel_ModelInfo.h"
#include "models/BestBMRegModel_ModelOutput.h"
#include "results/bmClusteringRecords.h"
#include "stats/RandomZeroToOne.h"

// Fit 0 is all G groups fitted together (identical or parallel lines by the model type of the
// base-model settings), fit i is group i alone; both sides use the same number of bendmarks k,
// the largest any of the G + 1 best-model fits selected. The F statistic's null distribution
// comes from P - 1 permutations of fit 0's whitened residuals; the generator is reseeded with
// 7160 before them, so the same data always give the same p-value.
//
// A tracker may be null (nothing cancels). The working members hold the last test's tables.
class MultipleGroupComparabilityTest {
public:
    static constexpr uint32_t kPermutationSeed = 7160u;

    MultipleGroupComparabilityTest() { _initToDefault(); }
    // A copy is a fresh object in its default state.
    MultipleGroupComparabilityTest(const MultipleGroupComparabilityTest&) { _initToDefault(); }
    ~MultipleGroupComparabilityTest() = default;
    MultipleGroupComparabilityTest& operator=(const MultipleGroupComparabilityTest&) { return *this; }

    void _initToDefault() { bKeepXOrigin = false; }
    void _delete_Pointer() {}

    // One test. The output's group results may hold fits to reuse (complete entries of a cache
    // of G + 1). lNumFits counts the best-model fits run. Fewer than 2 permutations are refused.
    void RunTest(MultipleGroupComparabilityTest_ModelOutput& output,
                 const MultipleGroupComparabilityTest_ModelInfo& input, int32_t& lNumFits,
                 BmProgressInterface* tracker);
    // The same fits and the same generator state as RunTest, without the permutation re-fits:
    // the generator is reseeded with 7160 and advanced by the draws the permutations would take.
    // The test's numbers stay at their defaults (no F, no p-value); for callers that only read
    // the group fits and the generator, as the clustering does.
    void RunGroupFits(MultipleGroupComparabilityTest_ModelOutput& output,
                      const MultipleGroupComparabilityTest_ModelInfo& input, int32_t& lNumFits,
                      BmProgressInterface* tracker);

    int32_t fitBestModels(MultipleGroupBMResults& groupResults, const OneDimensionArray<Matrix>& arrWeight1,
                          const OneDimensionArray<Matrix>& arrWeight2, const OneDimensionArray<Matrix>& arrWeight3,
                          const OneDimensionArray<Matrix>& arrWeight4, const BestBMRegModel_ModelInfo& settings,
                          BmProgressInterface* tracker, int32_t& lNumFits);
    void fitEachGroupBestModel(OneDimensionArray<BestBMRegModel_ModelOutput>& outputs,
                               ClassesRandomFuns::RandomZeroToOne& generator,
                               const OneDimensionArray<Matrix>& arrWeight1, const OneDimensionArray<Matrix>& arrWeight2,
                               const OneDimensionArray<Matrix>& arrWeight3, const OneDimensionArray<Matrix>& arrWeight4,
                               const BestBMRegModel_ModelInfo& settings, BmProgressInterface* tracker);
    void PermutationTest(ComparabilityTestResults& results, const BestBMRegModel_ModelInfo& settings, int32_t k,
                         const OneDimensionArray<Matrix>& arrWeight1, const OneDimensionArray<Matrix>& arrWeight2,
                         const OneDimensionArray<Matrix>& arrWeight3, const OneDimensionArray<Matrix>& arrWeight4,
                         const ColumnVector& cvFittedAll, const ColumnVector& cvResiduals, const ColumnVector& cvSSE);
    void fitCommonKModels(OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs,
                          const OneDimensionArray<Matrix>& arrWeight1, const OneDimensionArray<Matrix>& arrWeight2,
                          const OneDimensionArray<Matrix>& arrWeight3, const OneDimensionArray<Matrix>& arrWeight4,
                          const BaseBMRegModel_ModelInfo& baseSettings);
    void buildResponsesPerFit(OneDimensionArray<OneDimensionArray<ColumnVector>>& target,
                              const OneDimensionArray<ColumnVector>& permuted, const BestBMRegModel_ModelInfo& settings,
                              int32_t P);

    // Draws that P - 1 permutations of the stacked residuals of groups of these sizes take:
    // N - 1 per data set for one group, (smallest size) x (G - 1) across several groups.
    static int64_t permutationDraws(const OneDimensionArray<ColumnVector>& capcvX, int32_t P);
    // Refuses fewer than 2 permutations (the observed data and at least one permuted set).
    static void checkNumPermutations(int32_t P);

    Matrix mSSE;
    OneDimensionArray<OneDimensionArray<ColumnVector>> arrResponsesPerFit;
    ColumnVector cvWhitenedResiduals;
    ColumnVector cvFitted;
    // The re-fits of the permuted data keep X where the data put it when true; a field of each
    // fit's own input, never a process-wide switch.
    bool bKeepXOrigin = false;

private:
    void runTest(MultipleGroupComparabilityTest_ModelOutput& output,
                 const MultipleGroupComparabilityTest_ModelInfo& input, int32_t& lNumFits,
                 BmProgressInterface* tracker, bool bPermutationRefits);
};
