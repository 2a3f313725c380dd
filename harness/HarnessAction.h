// HarnessAction: the action object of the evaluation runs: runs over every number of bendmarks, group tests, best models.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_ModelInfo.h"
#include "models/BaseBMRegModel_ModelOutput.h"
#include "models/BasicBendMkResults.h"
#include "models/BestBMRegModel_ModelOutput.h"
#include "models/ForAllBendMkAction.h"
#include "stats/RandomZeroToOne.h"

class ComparabilityTestResults;

// The evaluation runs are operations on one action object: its data, its
// options and the results they leave in it. Nothing in the program calls
// them; a developer runs them (see harness/tools) to compare the methods.
// Every run reports an exception, a standard one or one of the program's own,
// once on standard output ("Standard exception: " and its text) where a
// harness routine first catches it, and carries it on as a BmException with
// the same text.
class HarnessAction : public ForAllBendMkAction {
public:
    // Folder of the debug dumps ("LogFile.txt" of the two-group test); the
    // current folder unless the caller names another. Nothing here changes
    // the process's working directory.
    std::string strDumpFolder = ".";

    // ---- conversions and vector operations (HarnessAction_conversions.cpp) ----

    static void resultsFromModelOutput(BasicBendMkResults& result, const BaseBMRegModel_ModelOutput& output,
                                       const BendMkActionData& data, const BendMkActionOptions& options,
                                       double dBIC, double dPhi);
    // Element i + 1 of the BIC and phi vectors goes with output i.
    static void resultsArrayFromModelOutputs(OneDimensionArray<BasicBendMkResults>& results,
                                             const OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs,
                                             const BendMkActionData& data, const BendMkActionOptions& options,
                                             const ColumnVector& cvBIC, const ColumnVector& cvPhi);
    static void modelOutputFromResults(BaseBMRegModel_ModelOutput& output, double& dBIC,
                                       const BasicBendMkResults& result);
    static void modelOutputsFromResultsArray(OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs,
                                             ColumnVector& cvBIC, const OneDimensionArray<BasicBendMkResults>& results);
    static void bestModelOutputFromResults(BestBMRegModel_ModelOutput& output,
                                           const OneDimensionArray<BasicBendMkResults>& results,
                                           int32_t lSelectedModel);
    static void fillBaseModelInfo(BaseBMRegModel_ModelInfo& info, const BendMkActionData& data,
                                  const BendMkActionOptions& options, int32_t k, const Matrix& mW, const Matrix& mV,
                                  const Matrix& mSqrtW, const Matrix& mSqrtV);
    // g pieces of floor(n / g) rows each; rows after g floor(n / g) are not used.
    static OneDimensionArray<ColumnVector> splitVector(const ColumnVector& v, int32_t g);
    static double standardDeviation(const ColumnVector& v);
    // a - b over the rows of a; b must have at least as many rows.
    static ColumnVector subtractVectors(const ColumnVector& a, const ColumnVector& b);
    static ColumnVector stackVectors(const OneDimensionArray<ColumnVector>& vectors);
    // Residual sum of squares of the regression of y on x through the origin;
    // with every x 0 the slope is 0 and the result is the sum of y squared.
    static double originRegressionSSE(const ColumnVector& y, const ColumnVector& x);
    // The per-group values shuffled across g groups at each position (the
    // action's own shuffle: a tail of N - g floor(N / g) keeps its values).
    static void permutedColumns(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& v, int32_t g);
    // The criterion that lBMBICMethod 3 names: log(SSE / n) + (p + k) log(n) / n.
    static double calcBIC3(const BasicBendMkResults& r, int32_t n);

    // ---- runs over every number of bendmarks, all groups together (HarnessAction_overk.cpp) ----

    void runCombinedGroupOverK(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi);
    void runCombinedGroupOverKWithBaseModel(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi);
    // One record per response (entry 0 the observed response): everything for
    // response 0, the SSE, k and lMBETA for the others.
    static void fitBaseModel(OneDimensionArray<BasicBendMkResults>& results, int32_t k, int32_t lMBETA,
                             const BendMkActionData& data, const BendMkActionOptions& options, const Matrix& mW,
                             const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
                             const OneDimensionArray<ColumnVector>& capcvY);
    static void searchBaseModelTau(OneDimensionArray<BasicBendMkResults>& results, int32_t k, int32_t lMBETA,
                                   const BendMkActionData& data, const BendMkActionOptions& options, const Matrix& mW,
                                   const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
                                   const OneDimensionArray<ColumnVector>& capcvY);

    // ---- separate group fits against one combined fit (HarnessAction_groups.cpp) ----

    void testTwoGroupsAgainstCombined(ClassesRandomFuns::RandomZeroToOne& generator, int32_t k,
                                      ComparabilityTestResults& result, const ColumnVector& cvErrors0,
                                      const ColumnVector& cvPredY0);
    void testGroupsAgainstCombined(ClassesRandomFuns::RandomZeroToOne& generator, int32_t k,
                                   ComparabilityTestResults& result, const ColumnVector& cvErrors0,
                                   const ColumnVector& cvPredY0);

    // ---- runs over every number of bendmarks for each individual group (HarnessAction_eachgroup.cpp) ----

    void runEachGroupOverK(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi);
    // Per individual group one record per response vector. One search
    // enumerates the placements for every response of every group (one
    // inverse per placement): each record gets its own smallest SSE, k,
    // lMBETA and the locations of its own best placement. Entry 0 of the
    // first group with responses is filled fully by that search; entry 0 of
    // every other group is filled fully (coefficients, fitted values, SSE
    // profile and bendmark limits) by a search of that response alone when
    // withProfiles is set; without it those entries keep the SSE and the
    // locations only. A k above the grid is refused with the models' "no
    // admissible placement" message.
    void gridFitAllGroups(const OneDimensionArray<ColumnVector>& capcvX,
                          const OneDimensionArray<OneDimensionArray<ColumnVector>>& capcapcvY, const GridPoints& grid,
                          BendMkActionOptions options, int32_t k, int32_t lMBETA, const Matrix& mXWX,
                          const Matrix& mDesign, const OneDimensionArray<Matrix>& capmXWY,
                          const OneDimensionArray<OneDimensionArray<double>>& capcapdYWY, const Matrix& mW,
                          OneDimensionArray<OneDimensionArray<BasicBendMkResults>>& results,
                          const BmProgressInterface* progress, bool withProfiles = true) const;

    // ---- best model with an estimated autocorrelation (HarnessAction_best.cpp) ----

    void fitBestModelWithEstimatedPhi(ClassesRandomFuns::RandomZeroToOne& generator);
    double estimatePhi() const;
    void fitBestModel(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi);
};
