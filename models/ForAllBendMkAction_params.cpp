// ForAllBendMkAction parameter results of a fitted model: both parameterisations, their tests and the jump tests.
#include <cmath>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "models/ForAllBendMkAction.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/WeightMatrices.h"


namespace {

// Turns a fitted model's coefficients into parameter tables with standard errors and, for a jump
// model, completes the jump tests. The size checks come first, then the coefficients are
// converted, the weights rebuilt and the covariance obtained from a refit; the tables need both
// the converted coefficients and that covariance. The jump step reuses the same covariance and
// writes to the caller's results, while everything else goes to paramResults. The free function at
// the end wraps this in a temporary action.
const char* const kClass = "ForAllBendMkAction";

// Nine-value t test of entries 1 and 2 of v against 0; entries 3..9 replaced.
void tTestInPlace(ColumnVector& v, double alpha, double df)
{
    const ColumnVector T = CommonMath::testAndConfidenceInterval(
        false, {.estimate = v(1), .SE = v(2), .df = df, .alpha = alpha, .nullValue = 0.0});
    for (int32_t i = 3; i <= 9; ++i) v(i) = T(i);
}

}  // namespace

void ForAllBendMkAction::computeParameterResults(BasicBendMkResults& results)
try {
    const int32_t k = results.lBMNum;
    const int32_t m = results.lMBETA;
    const int32_t G = actionData.capcvX.GetSize().GetDimension();
    const BendMkActionOptions& opt = actionOptions;
    // One intercept per group plus the common slope gives m = G + 1, so two groups require m = 3.
    if (m < 2 || G != m - 1)
        BmException::Generatef("The model has %d fixed columns for %d groups; it needs one intercept per group and "
                               "the slope.",
                               kClass, static_cast<int>(m), static_cast<int>(G));
    if (results.cvTau.Nrows() < k)
        BmException::Generatef("The model has %d bendmark locations for %d bendmarks.", kClass,
                               static_cast<int>(results.cvTau.Nrows()), static_cast<int>(k));
    // The coefficients are m fixed ones, k slope changes and one for a jump: m = 3, k = 2 with a
    // jump needs 6.
    const int32_t needBeta = m + k + (opt.lJumpModel != 0 ? 1 : 0);
    if (results.cvBetaDelta.Nrows() < needBeta)
        BmException::Generatef("The model has %d coefficients where %d are needed.", kClass,
                               static_cast<int>(results.cvBetaDelta.Nrows()), static_cast<int>(needBeta));

    // Earlier tables are dropped before the new sizes are set, so nothing from a previous model
    // survives.
    paramResults._delete_Pointer();
    paramResults.lBMNum = k;
    paramResults.lNumGroups = G;
    paramResults.lMBETA = m;

    // The one-model fit counts its intercept columns (m - 1) where this record
    // counts the fixed columns (m); the positions of theta are the same.
    const int32_t intercepts = m - 1;
    BaseBMRegModel::calcBetaChPTParam(paramResults.cvBetaChPTParam, paramResults.cvBetaDelta, intercepts, k,
                                      opt.lJumpModel, opt.dJumpPoint, results.cvBetaDelta, results.cvTau,
                                      results.cvJumpGammaInfo);

    // Square-root weights of the model's error structure; the refit forms
    // Dw R'R Dw from them.
    int32_t N = 0;
    for (int32_t g = 0; g < G; ++g) N += actionData.capcvX[g].Nrows();
    if (actionData.mV.Nrows() != N || actionData.mV.Ncols() != N)
        BmException::Generatef("The variance matrix is %d x %d for %d observations.", kClass,
                               static_cast<int>(actionData.mV.Nrows()), static_cast<int>(actionData.mV.Ncols()),
                               static_cast<int>(N));
    ColumnVector variances(N);
    // Only the diagonal of mV is used; correlation between observations enters through dPhi and
    // the autocorrelation option.
    for (int32_t i = 1; i <= N; ++i) variances(i) = actionData.mV(i, i);
    Matrix mSqrtW, mSqrtV, mW, mV;
    WeightMatrices::build(mSqrtW, mSqrtV, mW, mV, variances, results.dPhi, opt.lAutoCorrelation);

    bool bNoJumpColumn = true;
    int32_t jumpSegment = 1;
    BaseBMRegModel::calcHatSigma(G, actionData.capcvX, actionData.capcvY, results.cvTau, intercepts, k,
                                 opt.lJumpModel, opt.dJumpPoint, mSqrtW, bNoJumpColumn, paramResults.dDF,
                                 paramResults.mCovBeta, jumpSegment);
    BaseBMRegModel::calcParameterTables(paramResults.capmGeneralParam, paramResults.capmStandardParam, intercepts, k,
                                        paramResults.dDF, paramResults.cvBetaChPTParam, paramResults.mCovBeta);

    if (opt.lJumpModel == 0) return;

    // Jump tests by t at the jump level; the one-model fit tests by z at its
    // general level (each path keeps its own rule).
    ColumnVector& gamma = results.cvJumpGammaInfo;
    ColumnVector& intercept = results.cvJumpInterceptInfo;
    // The tests below write entries 3 to 9 in place and the level sits in entry 9, so a shorter
    // vector cannot be used.
    if (gamma.Nrows() < 9)
        BmException::Generatef("The jump summary has %d values where 9 are needed.", kClass,
                               static_cast<int>(gamma.Nrows()));
    const ColumnVector& theta = paramResults.cvBetaChPTParam;
    const Matrix& Sigma = paramResults.mCovBeta;
    // Each segment occupies two positions of theta, and this finds the intercept of the jump's
    // segment: for m = 3, segment 1 gives 2 and segment 2 gives 4.
    const int32_t i = m - 3 + 2 * jumpSegment;
    intercept.ReSize(gamma.Nrows());
    intercept = 0.0;
    bool fallback = bNoJumpColumn;
    if (!bNoJumpColumn) {
        // The jump coefficient follows the m + 2k segment parameters, so m = 3 and k = 1 put it at
        // 6.
        const int32_t qj = m + 2 * k + 1;
        gamma(2) = std::sqrt(Sigma(qj, qj));
        intercept(1) = gamma(1) + theta(i);
        // This is the variance of a sum, so both covariance entries belong in it: 0.04 + 0.01 -
        // 0.005 - 0.005 = 0.04 gives an SE of 0.2.
        intercept(2) = std::sqrt(Sigma(i, i) + Sigma(i, qj) + Sigma(qj, i) + Sigma(qj, qj));
        // A zero SE cannot support a t test, so it takes the same route as a refit without a jump
        // column.
        if (gamma(2) == 0.0) fallback = true;
    }
    if (fallback)
        BaseBMRegModel::calcJumpSEFromFit(gamma, intercept, intercepts, k, jumpSegment, theta, Sigma, results.mXWX,
                                          results.dSSE, results.dDegreeFreedom);
    // The caller's entry 9 is set aside because the jump level replaces it during the tests. It
    // goes back only after toCompRatioSummary, which reads its level from that entry and its
    // degrees of freedom from entry 8.
    const double remembered = gamma(9);
    const double alpha = opt.dJumpCompSigLevel;
    gamma(9) = alpha;
    tTestInPlace(gamma, alpha, paramResults.dDF);
    tTestInPlace(intercept, alpha, paramResults.dDF);
    toCompRatioSummary(gamma, results.cvJumpCompRatio, opt.lIndicatorLogModel);
    gamma(9) = remembered;
} catch (...) {
    BmRethrowWithCallpath("computeParameterResults()", kClass, BmStdConversion::Announce);
}

void calcParameterResults(const BendMkActionData& data, BasicBendMkResults& results)
try {
    // The action works on copies of the data and options, but results is passed by reference, so
    // the jump vectors are updated directly and only paramResults has to be copied back.
    ForAllBendMkAction action;
    action.actionData = data;
    action.actionOptions = results.actionOptions;
    action.computeParameterResults(results);
    results.paramResults = action.paramResults;
} catch (...) {
    // A free function has no class name to report, hence the null pointer.
    BmRethrowWithCallpath("calcParameterResults()", nullptr, BmStdConversion::Announce);
}
