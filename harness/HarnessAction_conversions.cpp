// HarnessAction conversions between result records and model outputs, and the vector operations of the runs.
#include <cmath>
#include <exception>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "harness/HarnessAction.h"
#include "models/BestBMRegModel.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"

namespace {

// Copies fits field by field between the result records of an action and the outputs of the
// regression models, in both directions, and supplies small checked vector operations. The array
// versions call the single-record versions and then release the data held in each element.
// Confidence limits change layout on the way, through the two local helpers. The static functions
// work only on their arguments, and the ones with a catch block pass exceptions to
// rethrowAnnounced under their own name. BmMatrix vectors count from 1 while OneDimensionArray
// counts from 0, hence the i + 1 in the loops.
const char* const kClass = "HarnessAction";

// The model outputs keep one row per bendmark (lower, upper); the result
// record keeps 2 x k (row 1 upper, row 2 lower).
Matrix limitsFromOutput(const Matrix& mTauCI)
{
    Matrix limits(2, mTauCI.Nrows());
    for (int32_t j = 1; j <= mTauCI.Nrows(); ++j) {
        // Row j of the output becomes column j here: a row holding lower 3 and upper 7 gives 7 in
        // row 1 and 3 in row 2.
        limits(1, j) = mTauCI(j, 2);
        limits(2, j) = mTauCI(j, 1);
    }
    return limits;
}

// Undoes limitsFromOutput: column j goes back to row j, with the lower limit first.
Matrix limitsToOutput(const Matrix& mLimitsCI)
{
    // A record without limits gives a default matrix, not one of 0 rows and 2 columns.
    if (mLimitsCI.Ncols() == 0) return Matrix();
    Matrix ci(mLimitsCI.Ncols(), 2);
    for (int32_t j = 1; j <= mLimitsCI.Ncols(); ++j) {
        ci(j, 1) = mLimitsCI(2, j);
        ci(j, 2) = mLimitsCI(1, j);
    }
    return ci;
}

}  // namespace

// Combines three sources: the fit comes from the output, the criterion and phi from the caller,
// and the data and remaining settings from the action. Every field listed is overwritten, so a
// record can be reused.
void HarnessAction::resultsFromModelOutput(BasicBendMkResults& result, const BaseBMRegModel_ModelOutput& output,
                                           const BendMkActionData& data, const BendMkActionOptions& options,
                                           double dBIC, double dPhi)
try {
    result.lBMNum = output.lBMNum;
    result.lMBETA = output.lMBETA;
    result.cvBetaDelta = output.cvBetaDelta;
    result.cvTau = output.cvTau;
    result.capcvPredY = output.capcvPredY;
    result.capcvErrors = output.capcvErrors;
    result.dSSE = output.dRSS;
    result.bPerfectFit = output.bZeroRSS;
    result.cvJumpGammaInfo = output.cvJumpResults;
    result.cvJumpInterceptInfo = output.cvJumpSumResults;
    result.cvJumpCompRatio = output.cvCompRatioResults;
    // The limits are the one field whose layout differs between the two types, so a plain
    // assignment would swap rows with columns.
    result.mLimitsCI = limitsFromOutput(output.mTauCI);
    result.mXWX = output.mXWX;
    result.mSSEProfile = output.mRSSProfile;
    result.dDegreeFreedom = output.dDegreeFreedom;
    result.lNumParams = output.lNumParam;
    result.dMSE = output.dMSE;
    result.paramResults = output.cBMMParameterResults;
    // The significance levels come from the model info, whereas dAlpha further down comes from the
    // options. fitBestModel sets these three again from its options afterwards.
    result.dBMSigLevel = output.cBaseBMRegModel_ModelInfo.dBMSigLevel;
    result.dAPCSigLevel = output.cBaseBMRegModel_ModelInfo.dAPCSigLevel;
    result.dAAPCSigLevel = output.cBaseBMRegModel_ModelInfo.dAAPCSigLevel;
    result.cvObsX = output.cvDistinctX;
    result.cvGrid = output.cvGrid;
    result.mAAPCRanges = output.mAAPCRanges;
    result.mAPCTable = output.mAPCTable;
    result.mAAPCTable = output.mAAPCTable;
    result.dBIC = dBIC;
    result.dPhi = dPhi;
    result.dAlpha = options.dAlpha;
    result.actionData = data;
    // The complete options must be copied first; done after the three assignments below, this
    // would overwrite the model's own settings.
    result.actionOptions = options;
    // The settings the model was fitted under win over the options' (a jump
    // point outside the data turns the jump off).
    result.actionOptions.lJumpModel = output.cBaseBMRegModel_ModelInfo.lJumpModel;
    result.actionOptions.bUseMADWD = output.cBaseBMRegModel_ModelInfo.bUseMADWD;
    result.actionOptions.dMinPPD = output.cBaseBMRegModel_ModelInfo.dMinPPD;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("resultsFromModelOutput()", kClass);
}

// Both cvBIC and cvPhi need at least as many rows as there are outputs, since row i + 1 is read
// for each output i without a check here.
void HarnessAction::resultsArrayFromModelOutputs(OneDimensionArray<BasicBendMkResults>& results,
                                                 const OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs,
                                                 const BendMkActionData& data, const BendMkActionOptions& options,
                                                 const ColumnVector& cvBIC, const ColumnVector& cvPhi)
try {
    const int32_t count = outputs.GetSize().GetDimension();
    results.initialize(count);
    for (int32_t i = 0; i < count; ++i) {
        resultsFromModelOutput(results[i], outputs[i], data, options, cvBIC(i + 1), cvPhi(i + 1));
        // The conversion has just placed the action data in the record, so the release has to
        // follow it.
        results[i].releaseActionData();
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("resultsArrayFromModelOutputs()", kClass);
}

// Reverses resultsFromModelOutput for the fit itself, but not completely: dPhi, dAlpha, the action
// data and the action options are not written to the output. A round trip therefore loses the
// jump, bUseMADWD and dMinPPD settings unless the caller fills the model info. The criterion comes
// back through dBIC.
void HarnessAction::modelOutputFromResults(BaseBMRegModel_ModelOutput& output, double& dBIC,
                                           const BasicBendMkResults& result)
try {
    output.lBMNum = result.lBMNum;
    output.lMBETA = result.lMBETA;
    output.cvBetaDelta = result.cvBetaDelta;
    output.cvTau = result.cvTau;
    output.capcvPredY = result.capcvPredY;
    output.capcvErrors = result.capcvErrors;
    output.dRSS = result.dSSE;
    output.bZeroRSS = result.bPerfectFit;
    output.cvJumpResults = result.cvJumpGammaInfo;
    output.cvJumpSumResults = result.cvJumpInterceptInfo;
    output.cvCompRatioResults = result.cvJumpCompRatio;
    output.mTauCI = limitsToOutput(result.mLimitsCI);
    output.mXWX = result.mXWX;
    output.mRSSProfile = result.mSSEProfile;
    output.dDegreeFreedom = result.dDegreeFreedom;
    output.lNumParam = result.lNumParams;
    output.dMSE = result.dMSE;
    output.cBMMParameterResults = result.paramResults;
    output.cBaseBMRegModel_ModelInfo.dBMSigLevel = result.dBMSigLevel;
    output.cBaseBMRegModel_ModelInfo.dAPCSigLevel = result.dAPCSigLevel;
    output.cBaseBMRegModel_ModelInfo.dAAPCSigLevel = result.dAAPCSigLevel;
    output.cvDistinctX = result.cvObsX;
    output.cvGrid = result.cvGrid;
    output.mAAPCRanges = result.mAAPCRanges;
    output.mAPCTable = result.mAPCTable;
    output.mAAPCTable = result.mAAPCTable;
    dBIC = result.dBIC;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("modelOutputFromResults()", kClass);
}

// Fills outputs and cvBIC in step: result 0 goes to output 0 and criterion row 1. Whatever either
// held before is replaced, and empty results give an empty vector.
void HarnessAction::modelOutputsFromResultsArray(OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs,
                                                 ColumnVector& cvBIC,
                                                 const OneDimensionArray<BasicBendMkResults>& results)
try {
    const int32_t count = results.GetSize().GetDimension();
    outputs.initialize(count);
    // The vector must have its rows before the loop assigns to them.
    cvBIC.ReSize(count);
    for (int32_t i = 0; i < count; ++i) {
        double bic = 0.0;
        modelOutputFromResults(outputs[i], bic, results[i]);
        cvBIC(i + 1) = bic;
        outputs[i].releaseData();
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("modelOutputsFromResultsArray()", kClass);
}

// Sets only the model outputs, the criterion, the best number and the done flag; other members,
// such as the permutation results, keep their values. lSelectedModel is stored as given, without a
// check against the results.
void HarnessAction::bestModelOutputFromResults(BestBMRegModel_ModelOutput& output,
                                               const OneDimensionArray<BasicBendMkResults>& results,
                                               int32_t lSelectedModel)
try {
    modelOutputsFromResultsArray(output.capcModelOutput, output.cvCriterion, results);
    output.lBestBMNum = lSelectedModel;
    // An empty result array counts as no fit done.
    output.lFitDone = results.GetSize().GetDimension() > 0 ? 1 : 0;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("bestModelOutputFromResults()", kClass);
}

// Gathers the weight matrices, the data and the option values into the input of one model with k
// bendmarks. fitBestModel passes its minimum count as k. A new option that the model should obey
// has to be copied here as well, or it has no effect on the fit.
void HarnessAction::fillBaseModelInfo(BaseBMRegModel_ModelInfo& info, const BendMkActionData& data,
                                      const BendMkActionOptions& options, int32_t k, const Matrix& mW,
                                      const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV)
try {
    info.cBendMkActionData = data;
    info.mW = mW;
    info.mV = mV;
    info.mSqrtW = mSqrtW;
    info.mSqrtV = mSqrtV;
    info.lBMNum = k;
    info.lIndicatorModelType = options.lIndicatorModelType;
    info.lSearchMethod = options.lSearchMethod;
    info.lJumpModel = options.lJumpModel;
    info.dJumpPoint = options.dJumpPoint;
    info.lNEnd = options.lNEnd;
    info.lNBetwn = options.lNBetwn;
    info.lNMidpt = options.lNMidpt;
    info.lIndicatorLogModel = options.lIndicatorLogModel;
    info.cvTauPredefined = options.cvTauPredefined;
    info.bUseTauPredefined = options.bUseTauPredefined;
    info.dAlpha = options.dAlpha;
    info.dBMSigLevel = options.dBMSigLevel;
    info.dAPCSigLevel = options.dAPCSigLevel;
    info.dAAPCSigLevel = options.dAAPCSigLevel;
    info.dClstSigLevel = options.dClstSigLevel;
    info.bUseMADWD = options.bUseMADWD;
    info.dMinPPD = options.dMinPPD;
    // These last two are fixed at 0 and do not follow the options.
    info.dShiftXOutSide = 0.0;
    info.lFittingMethods = 0;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("fillBaseModelInfo()", kClass);
}

OneDimensionArray<ColumnVector> HarnessAction::splitVector(const ColumnVector& v, int32_t g)
try {
    // Refuses g below 1 before the piece length floor(n / g) is needed, as g = 0 would divide by
    // zero. With 10 rows and g = 3 the pieces are rows 1 to 3, 4 to 6 and 7 to 9, and row 10 is
    // left out.
    if (g < 1)
        BmException::Generatef("Number of pieces (value=%d) is out of range, it must be at least 1.", kClass,
                               static_cast<int>(g));
    return MatrixOperation::splitVector(v, g);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("splitVector()", kClass);
}

double HarnessAction::standardDeviation(const ColumnVector& v)
try {
    return CommonMath::standardDeviation(v);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("standardDeviation()", kClass);
}

ColumnVector HarnessAction::subtractVectors(const ColumnVector& a, const ColumnVector& b)
try {
    // Checked first because each row of a needs a partner in b. Surplus rows of b are allowed:
    // with 3 rows in a and 5 in b, the last two are ignored.
    if (b.Nrows() < a.Nrows())
        BmException::Generatef("The vector subtracted has %d rows; it must have at least %d.", kClass,
                               static_cast<int>(b.Nrows()), static_cast<int>(a.Nrows()));
    return MatrixOperation::subtractVectors(a, b);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("subtractVectors()", kClass);
}

ColumnVector HarnessAction::stackVectors(const OneDimensionArray<ColumnVector>& vectors)
try {
    return MatrixOperation::stackVectors(vectors);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("stackVectors()", kClass);
}

// Finds the slope as sum(xy) / sum(xx), then squares and adds the residuals. For x = 1, 2 and y =
// 2, 3 the slope is 8 / 5 = 1.6, the residuals are 0.4 and -0.2, and the result is 0.2.
double HarnessAction::originRegressionSSE(const ColumnVector& y, const ColumnVector& x)
try {
    const int32_t n = y.Nrows();
    // An empty y returns 0 before the length of x is looked at, so x may then be of whatever
    // length.
    if (n == 0) return 0.0;
    if (x.Nrows() < n)
        BmException::Generatef("The x vector has %d rows; it must have at least %d, as y has.", kClass,
                               static_cast<int>(x.Nrows()), static_cast<int>(n));
    double sxy = 0.0;
    double sxx = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        sxy += x(i) * y(i);
        sxx += x(i) * x(i);
    }
    // A line through the origin fitted to x all 0 has no slope to find: it is
    // the zero line, and the residuals are y itself.
    const double beta = sxx != 0.0 ? sxy / sxx : 0.0;
    ColumnVector bx(n);
    for (int32_t i = 1; i <= n; ++i) bx(i) = beta * x(i);
    // bx is built with exactly n rows, so the length check in subtractVectors is met even when x
    // is longer than y.
    const ColumnVector r = subtractVectors(y, bx);
    double sse = 0.0;
    for (int32_t i = 1; i <= n; ++i) sse += r(i) * r(i);
    return sse;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("originRegressionSSE()", kClass);
}

// Changes v in place and advances the caller's generator, so repeated calls go on through one
// random sequence. A caller that still needs the original order must keep a copy.
void HarnessAction::permutedColumns(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& v, int32_t g)
try {
    shuffleAcrossGroups(generator, v, g);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("permutedColumns()", kClass);
}

// Hands the parameter count and the bendmark count over separately, because the criterion charges
// for both. With p = 4, k = 2, n = 20 and SSE = 5, the formula in the header gives log(0.25) + 6
// log(20) / 20, about -0.49. There is no catch block here, so an exception passes through without
// this function's name.
double HarnessAction::calcBIC3(const BasicBendMkResults& r, int32_t n)
{
    return BestBMRegModel::calcBIC3(r.lNumParams, r.lBMNum, n, r.dSSE);
}
