// bmCalculator: the data-dependent choice between the numbers of bendmarks of BIC and BIC3.
#include <exception>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "models/BaseBMRegModel.h"
#include "models/BestBMRegModel.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"


namespace {

// Intercept and slope of the first segment, then the slope changes at the
// bendmarks; and the bendmark locations.
void CoefficientsOf(const bmTable& model, ColumnVector& beta, ColumnVector& tau)
{
    const int32_t nSeg = model.GetNumLineSegments();
    const int32_t K = model.GetNumBendmarks();
    // The loop below reads segments 0 to K, so this check also guards its indexes. It holds for K
    // = 0 too, where tau is empty and beta has two elements.
    if (nSeg != K + 1)
        BmException::Generatef("A model with %d bendmarks holds %d line segments, it must hold %d.", "bmCalculator",
                               static_cast<int>(K), static_cast<int>(nSeg), static_cast<int>(K + 1));
    beta.ReSize(K + 2);
    tau.ReSize(K);
    beta(1) = model.GetLineSegment(0).GetIntercept().GetBHat();
    beta(2) = model.GetLineSegment(0).GetSlope().GetBHat();
    for (int32_t j = 1; j <= K; ++j) {
        // Slopes 2, 5 and 4 give beta(2) = 2, beta(3) = 3 and beta(4) = -1. The intercepts of
        // later segments are not read.
        beta(j + 2) = model.GetLineSegment(j).GetSlope().GetBHat() - model.GetLineSegment(j - 1).GetSlope().GetBHat();
        tau(j) = model.GetBendmark(j - 1).GetValue();
    }
}

// Finds a model by its number of bendmarks, given that the models are stored in ascending order
// from kMin. With kMin = 1, k = 3 is index 2; if only two models exist it throws and reports the
// range [1, 2].
const bmTable& ModelOf(const bmCalcData& result, int32_t k, int32_t kMin)
{
    const int32_t i = k - kMin;
    if (i < 0 || i >= result.GetNumModels())
        BmException::Generatef("Number of bendmarks (value=%d) is out of range, [%d, %d].", "bmCalculator",
                               static_cast<int>(k), static_cast<int>(kMin),
                               static_cast<int>(kMin + result.GetNumModels() - 1));
    return result.GetModel(i);
}

}  // namespace

// Compares the two candidate models with BestBMRegModel and records the winner along with the
// figures behind the choice. Both candidates share one error variance, taken from the kVar model,
// which may be a third one. The lookups and the comparison come before the first setter, so an
// unknown number of bendmarks throws while the result is still unchanged.
void bmCalculator::DataDependentSelection(bmCalcData& result, int32_t /*iUnused*/, int32_t kBIC, int32_t kBIC3,
                                          int32_t kMin, int32_t kVar, const OneDimensionArray<ColumnVector>& capcvX,
                                          const Matrix& A)
try {
    const double dMSE = ModelOf(result, kVar, kMin).GetCMSE();
    ColumnVector betaBIC, tauBIC, betaBIC3, tauBIC3;
    CoefficientsOf(bmTable(ModelOf(result, kBIC, kMin)), betaBIC, tauBIC);
    CoefficientsOf(bmTable(ModelOf(result, kBIC3, kMin)), betaBIC3, tauBIC3);
    BestBMRegModel best;
    double dMean = 0.0, dDeltaBIC = 0.0, dDeltaBIC3 = 0.0, dThreshold = 0.0, dDValue = 0.0;
    int32_t kChosen = kBIC;
    bool bChoseBIC = false;
    best.calcDeltaStarMatrices(dMean, kChosen, capcvX, A, betaBIC, betaBIC3, tauBIC, tauBIC3, kBIC, kBIC3, dMSE,
                               bChoseBIC, dDeltaBIC, dDeltaBIC3, dThreshold, dDValue);
    // The best fit is stored as a number of bendmarks, not as an index into the models.
    result.SetBestFit(static_cast<int16_t>(kChosen));
    // The code names the winning criterion: 1 for BIC, 3 for BIC3.
    result.SetSelectedModelSelTest(bChoseBIC ? 1 : 3);
    result.SetSelectedModelBICBestBMNum(static_cast<int16_t>(kBIC));
    result.SetSelectedModelBIC3BestBMNum(static_cast<int16_t>(kBIC3));
    result.SetSelectedModelBICDelta(dDeltaBIC);
    result.SetSelectedModelBIC3Delta(dDeltaBIC3);
    result.SetSelectedModelThreshold(dThreshold);
    result.SetSelectedModelDValue(dDValue);
} catch (...) {
    BmRethrowWithCallpath("DataDependentSelection()", "bmCalculator", BmStdConversion::Calculator);
}

// Chooses between two numbers of bendmarks from the delta of a single model, scaled by that
// model's own CMSE. A delta of exactly 10 still gives kFirst and 10.5 gives kSecond; a NaN delta
// also gives kSecond, because the comparison is then false. The number is returned as a double.
double bmCalculator::DataDependentChoice(const bmTable& model, const OneDimensionArray<ColumnVector>& capcvX,
                                         const Matrix& A, int32_t kFirst, int32_t kSecond)
try {
    ColumnVector beta, tau;
    CoefficientsOf(model, beta, tau);
    const double dDelta = BaseBMRegModel::calcBendmarkDelta(capcvX, A, beta, tau, model.GetCMSE());
    return dDelta <= 10.0 ? static_cast<double>(kFirst) : static_cast<double>(kSecond);
} catch (...) {
    BmRethrowWithCallpath("DataDependentChoice()", "bmCalculator", BmStdConversion::Calculator);
}
