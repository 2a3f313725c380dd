// BaseBMRegModel fit driver: one segmented regression with a given number of bendmarks, for one or many responses.
#include <cstring>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "models/detail/FitChecks.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"


namespace {

const char* const kClass = "BaseBMRegModel";

bool cancelled(const BmProgressInterface* progress) { return progress != nullptr && progress->GetIsCancelled(); }

void addToAll(ColumnVector& v, double d)
{
    for (int32_t i = 1; i <= v.Nrows(); ++i) v(i) += d;
}

}  // namespace

void BaseBMRegModel::setUnitTestOptions(bool bUnitTestOn, BmString folder, BmString suffix)
{
    bUnitTest = bUnitTestOn;
    strUnitTestFolder = folder;
    strUnitTestName = suffix;
}

void BaseBMRegModel::fit_BaseBMRegModel(BaseBMRegModel_ModelOutput& output, const BaseBMRegModel_ModelInfo& input,
                                        int32_t lResultsCalc, BmString strSpecialCalc,
                                        const BmProgressInterface* progress)
try {
    bm_models_detail::refuseCubicSpline(input.lSearchMethod);
    if (&input == &output.cBaseBMRegModel_ModelInfo) {
        // The output's record is rewritten below while the input is read.
        const BaseBMRegModel_ModelInfo own = input;
        fit_BaseBMRegModel(output, own, lResultsCalc, strSpecialCalc, progress);
        return;
    }
    // Working copies: the caller's records are never changed. The settings
    // and the series are copied; the weights, the extra responses and
    // prepared fitting data are only read, so they are used where the caller
    // keeps them. No step of the fit reads the data's variance matrix.
    BendMkActionData data;
    data.assignSeries(input.cBendMkActionData);
    const OneDimensionArray<ColumnVector>& extraY = input.capcvObsPermutedY;
    BaseBMRegModel_ModelInfo work;
    work.assignSettings(input);
    BaseBMRegModel_FittingData prepared;
    const BaseBMRegModel_FittingData& fittingData =
        input.cBaseBMRegModel_FittingData.isPrepared() ? input.cBaseBMRegModel_FittingData : prepared;

    const double xMin = CommonMath::minOfVectors(data.capcvX);
    const double xMax = CommonMath::maxOfVectors(data.capcvX);
    if (!(xMin < work.dJumpPoint && work.dJumpPoint < xMax)) work.lJumpModel = 0;

    const bool shifted = xMin != 0.0 && !input.noXShift;
    if (shifted) {
        for (int32_t g = 0; g < data.capcvX.GetSize().GetDimension(); ++g) addToAll(data.capcvX[g], -xMin);
        work.dJumpPoint -= xMin;
        addToAll(work.cvTauPredefined, -xMin);
    }

    if (!input.cBaseBMRegModel_FittingData.isPrepared()) {
        prepared.mW = input.mW;
        prepared.mV = input.mV;
        prepared.mSqrtW = input.mSqrtW;
        prepared.mSqrtV = input.mSqrtV;
        prepare_BaseBMRegModel_FittingData(prepared, data, extraY, work.cvTauPredefined, work.bUseTauPredefined,
                                           work.lIndicatorModelType, work.lJumpModel, work.dJumpPoint, work.lNEnd,
                                           work.lNBetwn, work.lNMidpt, work.lSearchMethod);
    }
    output.cvDistinctX = fittingData.cvDistinctX;
    output.cvGrid = fittingData.cvGrid;

    findTheBestTau(output, data.capcvX, fittingData.capcvY, fittingData.cvGrid, fittingData.cvGridIndex, input.lBMNum,
                   fittingData.lMBETA, input.dBMSigLevel, work.lJumpModel, fittingData.mW, fittingData.mX0WX0,
                   fittingData.mX0, fittingData.mX0WY, fittingData.capdYWY, input.lSearchMethod, strSpecialCalc,
                   progress);
    if (cancelled(progress) || !output.bTauFound) {
        output.releaseData();
        return;
    }

    output.bZeroRSS = output.dRSS == 0.0;
    const int32_t k = output.lBMNum;
    output.lNumParam = output.lMBETA + 2 * k + (work.lJumpModel != 0 ? 1 : 0);
    const int32_t N = fittingData.cvAllX.Nrows();
    output.dDegreeFreedom = static_cast<double>(N - output.lNumParam);
    if (output.dDegreeFreedom > 0.0) output.dMSE = output.dRSS / output.dDegreeFreedom;
    output.lNumObs = N;

    // The output keeps the settings, the caller's series and the square-root
    // weights until its release below: the estimates and statistics need
    // nothing else of the input. Prepared fitting data may carry the
    // square-root weights that the input left empty.
    BaseBMRegModel_ModelInfo& kept = output.cBaseBMRegModel_ModelInfo;
    kept.releaseData();
    kept.assignSettings(work);
    kept.cBendMkActionData.assignSeries(input.cBendMkActionData);
    kept.mSqrtW = input.mSqrtW.Nrows() > 0 ? input.mSqrtW : fittingData.mSqrtW;
    kept.cBaseBMRegModel_FittingData = 0;
    prepared = 0;
    const Matrix& sqrtW = kept.mSqrtW;

    if (shifted) shiftFitResults(output, xMin);

    if (lResultsCalc == 0) {
        shiftVectors(output.cBaseBMRegModel_ModelInfo.cBendMkActionData.capcvX, input.dShiftXOutSide);
        shiftFitResults(output, input.dShiftXOutSide);
        calcParameterEstimates(output);
        const BMMParameterResults& params = output.cBMMParameterResults;
        calculateAPCAAPC(output.mAPCTable, output.mAAPCRanges, output.mAAPCTable, params.capmGeneralParam,
                         params.cvBetaChPTParam, output.lMBETA - 1, k, params.dDF, output.cvDistinctX, output.cvTau,
                         input.dAPCSigLevel, input.dAAPCSigLevel);
        ColumnVector allY;
        concatenateVectors(allY, data.capcvY);
        calcFitStatistics(output, output.capcvPredY, output.capcvErrors, allY, sqrtW, output.lNumParam);
    }

    if (std::strcmp(strSpecialCalc.GetCString(), "CalcForResampling") == 0)
        calcResampleSegmentSlopes(output.capcvBeta, output.lMBETA - 1, k, output.capcvBetaDelta);

    output.releaseData();
} catch (...) {
    BmRethrowWithCallpath("fit_BaseBMRegModel()", kClass, BmStdConversion::Announce);
}
