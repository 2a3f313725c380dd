// HarnessAction best-model fits over every number of bendmarks, with the autocorrelation zero, given or estimated.
#include <exception>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "harness/HarnessAction.h"
#include "harness/detail/WeightedDesign.h"
#include "models/BaseBMRegModel.h"
#include "models/BestBMRegModel.h"
#include "models/BestBMRegModel_ModelInfo.h"

namespace {

// Fits the models for a range of bendmark counts, keeps the best one's number and turns the fits
// into result records on the action object. fitBestModel does the work and replaces capResults,
// capPermResults and lSelectedIndex. fitBestModelWithEstimatedPhi first asks estimatePhi for the
// autocorrelation, which may itself run fitBestModel on a temporary action object, so this
// object's results stay untouched until the real fit starts.
const char* const kClass = "HarnessAction";

}  // namespace

void HarnessAction::fitBestModelWithEstimatedPhi(ClassesRandomFuns::RandomZeroToOne& generator)
try {
    fitBestModel(generator, estimatePhi());
} catch (...) {
    bm_harness_detail::rethrowAnnounced("fitBestModelWithEstimatedPhi()", kClass);
}

// Option 1 estimates the value from residuals, option 2 returns the given dPhi, and other settings
// give 0 without fitting.
double HarnessAction::estimatePhi() const
try {
    switch (actionOptions.lAutoCorrelation) {
    case 1: break;
    case 2: return actionOptions.dPhi;
    default: return 0.0;
    }
    // The errors of an unweighted fit with the largest number of bendmarks
    // give the lag-one autocorrelation.
    HarnessAction temporary;
    temporary.strDumpFolder = strDumpFolder;
    temporary.actionData = actionData;
    temporary.actionOptions = actionOptions;
    // With minimum and maximum equal the search covers one bendmark count, which is why result 0
    // is the one read below.
    temporary.actionOptions.lMinBMNum = actionOptions.lMaxBMNum;
    temporary.actionOptions.lAutoCorrelation = 0;
    const int32_t N = actionData.mV.Nrows();
    SymmetricMatrix identity(N);
    identity = 0.0;
    for (int32_t i = 1; i <= N; ++i) identity(i, i) = 1.0;
    temporary.actionData.mV = identity;
    // A separate generator leaves the caller's random sequence unaffected by this preliminary fit.
    ClassesRandomFuns::RandomZeroToOne fresh;
    temporary.fitBestModel(fresh, 0.0);
    ColumnVector e;
    BaseBMRegModel::concatenateVectors(e, temporary.capResults[0].capcvErrors);
    double cross = 0.0;
    double squares = 0.0;
    // Stops one short of the end because each step reads e(i + 1). For errors 1, 2, 1 cross is 2 +
    // 2 = 4 and squares is 1 + 4 = 5, giving 0.8.
    for (int32_t i = 1; i < e.Nrows(); ++i) {
        cross += e(i) * e(i + 1);
        squares += e(i) * e(i);
    }
    // Residuals that are all 0, or fewer than two of them, leave squares at 0 and give 0 instead
    // of a division by zero.
    return squares > 0.0 ? cross / squares : 0.0;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("estimatePhi()", kClass);
}

void HarnessAction::fitBestModel(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi)
try {
    // Earlier results are dropped before fitting, so a failed run cannot leave them behind as if
    // they were new.
    capResults._delete_Pointer();
    capPermResults._delete_Pointer();
    lSelectedIndex = -1;
    const BendMkActionData data = actionData;
    BendMkActionOptions options = actionOptions;
    if (!options.bUseBIC) options.lBMBICMethod = 0;

    Matrix mSqrtW, mSqrtV, mW, mV;
    buildWeightMatrices(mSqrtW, mSqrtV, mW, mV, bm_harness_detail::diagonalOf(data.mV), dPhi,
                        options.lAutoCorrelation);
    BestBMRegModel_ModelInfo info;
    info.cBendMkActionData = data;
    info.mW = mW;
    info.mV = mV;
    info.mSqrtW = mSqrtW;
    info.mSqrtV = mSqrtV;
    info.lMinBMNum = options.lMinBMNum;
    info.lMaxBMNum = options.lMaxBMNum;
    info.lBMBICMethod = BestBMRegModel::searchCodeFromOptionsCode(options.lBMBICMethod);
    info.lNumPerm = options.lNumPerm;
    info.dAlpha = options.dAlpha;
    fillBaseModelInfo(info.cBaseBMRegModel_ModelInfo, data, options, options.lMinBMNum, mW, mV, mSqrtW, mSqrtV);
    info.cRandomZeroToOne = generator;

    BestBMRegModel best;
    BestBMRegModel_ModelOutput output;
    best.fit_BestBMRegModel(output, info, nullptr);
    // The fit draws from a copy of the generator; without copying the advanced state back, the
    // caller's next run would repeat the same draws.
    generator = output.cRandomZeroToOne;
    capPermResults = output.capcPermutationResults;
    lSelectedIndex = output.lBestBMNum;

    const int32_t count = output.capcModelOutput.GetSize().GetDimension();
    capResults.initialize(count);
    for (int32_t i = 0; i < count; ++i) {
        BasicBendMkResults& r = capResults[i];
        // The criterion vector counts from 1 and may be shorter than the outputs: with 3 rows, i =
        // 2 reads row 3, while i = 3 keeps the record's own dBIC.
        const double bic = output.cvCriterion.Nrows() > i ? output.cvCriterion(i + 1) : r.dBIC;
        resultsFromModelOutput(r, output.capcModelOutput[i], data, options, bic, dPhi);
        r.dAlpha = options.dAlpha;
        // These levels replace the ones the conversion took from the model output, so the records
        // carry the levels of the options.
        r.dBMSigLevel = options.dBMSigLevel;
        r.dAPCSigLevel = options.dAPCSigLevel;
        r.dAAPCSigLevel = options.dAAPCSigLevel;
        // Every record takes the x values, grid and jump setting of output 0, whatever its own
        // output held.
        r.cvObsX = output.capcModelOutput[0].cvDistinctX;
        r.cvGrid = output.capcModelOutput[0].cvGrid;
        r.actionOptions.lJumpModel = output.capcModelOutput[0].cBaseBMRegModel_ModelInfo.lJumpModel;
        r.releaseActionData();
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("fitBestModel()", kClass);
}
