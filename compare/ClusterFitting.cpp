// ClusterFitting: per-slot AR(1) coefficients, estimated from trial fits or taken as given.
#include "compare/ClusterFitting.h"

#include <cmath>
#include <exception>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "models/BaseBMRegModel.h"
#include "models/BaseBMRegModel_ModelOutput.h"
#include "stats/MatrixOperation.h"


namespace {

// Works out one lag-one autocorrelation coefficient for all clusters pooled and one for each
// cluster by itself. fitClusterModels copies the series of a slot and passes them to
// computeClusterAutoParamPhi, which answers with zero, the given value or an estimate from a trial
// fit. The estimate comes from residualAutocorrelation, run on the errors of that fit. One
// settings object serves every slot, and no state is kept between calls.
const char* const kClass = "ClusterFitting";

void refuseNonStationary(double value, const char* what)
{
    // The negated comparison also refuses NaN, for which a plain test of fabs(value) >= 1 would be
    // false.
    if (!(std::fabs(value) < 1.0))
        BmException::Generatef("%s (value=%g) is out of range, (-1, 1).", kClass, what, value);
}

}  // namespace

ClusterTrialFitSettings ClusterTrialFitSettings::fromBaseModelInfo(const BaseBMRegModel_ModelInfo& info,
                                                                   int32_t lBMNum)
{
    ClusterTrialFitSettings s;
    s.cvTauPredefined = info.cvTauPredefined;
    s.bUseTauPredefined = info.bUseTauPredefined;
    s.lIndicatorModelType = info.lIndicatorModelType;
    // The number of bendmarks comes from the caller and not from info, so a trial fit can use a
    // count of its own.
    s.lBMNum = lBMNum;
    s.lFittingMethods = info.lFittingMethods;
    s.lSearchMethod = info.lSearchMethod;
    s.lJumpModel = info.lJumpModel;
    s.dJumpPoint = info.dJumpPoint;
    s.lNEnd = info.lNEnd;
    s.lNBetwn = info.lNBetwn;
    s.lNMidpt = info.lNMidpt;
    s.dBMSigLevel = info.dBMSigLevel;
    return s;
}

void ClusterFitting::fitClusterModels(ColumnVector& phis, int32_t mode, double phi, const BendMkActionData& clusters,
                                      const ClusterTrialFitSettings& settings)
try {
    const int32_t K = clusters.capcvX.GetSize();
    phis.ReSize(K + 1);
    for (int32_t s = 0; s <= K; ++s) {
        // a and b are 1-based and inclusive. With K = 3, slot 0 covers 1 to 3 (count 3) and slot 2
        // covers 2 to 2 (count 1); with K = 0, slot 0 gets a = 1, b = 0 and stays empty.
        const int32_t a = s == 0 ? 1 : s;
        const int32_t b = s == 0 ? K : s;
        const int32_t count = b - a + 1 > 0 ? b - a + 1 : 0;
        BendMkActionData slot;
        slot.capstrGroupIDs.initialize(count);
        slot.capcvX.initialize(count);
        slot.capcvY.initialize(count);
        for (int32_t j = 0; j < count; ++j) {
            // Identifiers may be fewer than the series; a slot entry without one keeps its initial
            // value instead of reading past the end.
            if (clusters.capstrGroupIDs.GetSize() > a - 1 + j) slot.capstrGroupIDs[j] = clusters.capstrGroupIDs[a - 1 + j];
            slot.capcvX[j] = ColumnVector(clusters.capcvX[a - 1 + j]);
            slot.capcvY[j] = ColumnVector(clusters.capcvY[a - 1 + j]);
        }
        phis(s + 1) = computeClusterAutoParamPhi(mode, slot, phi, settings);
    }
} catch (...) {
    BmRethrowWithCallpath("fitClusterModels()", kClass, BmStdConversion::Announce);
}

double ClusterFitting::computeClusterAutoParamPhi(int32_t mode, const BendMkActionData& slotData, double phi,
                                                  const ClusterTrialFitSettings& settings)
try {
    // phi is checked and used only in this mode, so an out-of-range value does no harm in the
    // others.
    if (mode == 2) {
        refuseNonStationary(phi, "Specified autocorrelation of the cluster fits");
        return phi;
    }
    if (mode != 1) return 0.0;

    // The identity matrices must span every observation of the slot, so n adds up the rows of all
    // its series.
    const int32_t n = MatrixOperation::totalRows(slotData.capcvX);
    const Matrix I = MatrixOperation::identityMatrix(n);
    BaseBMRegModel_ModelInfo info;
    info.cBendMkActionData = slotData;
    // This must follow the copy of slotData, which would otherwise overwrite the identity with the
    // slot's own variance matrix, one that fitClusterModels never fills.
    info.cBendMkActionData.mV = SymmetricMatrix(I);
    // Identity weights: the trial fit is unweighted, with independent errors.
    info.mW = I;
    info.mV = I;
    info.mSqrtW = I;
    info.mSqrtV = I;
    info.cvTauPredefined = settings.cvTauPredefined;
    info.bUseTauPredefined = settings.bUseTauPredefined;
    info.lIndicatorModelType = settings.lIndicatorModelType;
    info.lBMNum = settings.lBMNum;
    info.lFittingMethods = settings.lFittingMethods;
    info.lSearchMethod = settings.lSearchMethod;
    info.lJumpModel = settings.lJumpModel;
    info.dJumpPoint = settings.dJumpPoint;
    info.lNEnd = settings.lNEnd;
    info.lNBetwn = settings.lNBetwn;
    info.lNMidpt = settings.lNMidpt;
    info.dShiftXOutSide = 0.0;
    info.lIndicatorLogModel = 0;
    info.dAlpha = -1.0;
    info.dAPCSigLevel = -1.0;
    info.dAAPCSigLevel = -1.0;
    info.dClstSigLevel = -1.0;
    info.dBMSigLevel = settings.dBMSigLevel;

    BaseBMRegModel fitter;
    BaseBMRegModel_ModelOutput output;
    fitter.fit_BaseBMRegModel(output, info, 1, "NO", nullptr);
    const double r = residualAutocorrelation(output.capcvErrors);
    // An estimate above 1 arrives here already capped at exactly 1.0, which is still refused, so
    // the cap never lets a fit pass.
    refuseNonStationary(r, "Autocorrelation estimated from the residuals of a cluster fit");
    return r;
} catch (...) {
    BmRethrowWithCallpath("computeClusterAutoParamPhi()", kClass, BmStdConversion::Announce);
}

double ClusterFitting::residualAutocorrelation(const OneDimensionArray<ColumnVector>& residuals)
try {
    ColumnVector e;
    BaseBMRegModel::concatenateVectors(e, residuals);
    const int32_t n = e.Nrows();
    double s0 = 0.0;
    double s1 = 0.0;
    // Residuals 1, 2, 1 give s0 = 1 + 4 = 5 and s1 = 2 + 2 = 4, hence 0.8. The last residual
    // enters s1 only. Fewer than two residuals skip the loop and leave both sums at 0.
    for (int32_t t = 1; t <= n - 1; ++t) {
        s0 += e(t) * e(t);
        s1 += e(t) * e(t + 1);
    }
    // A perfect fit has only zero residuals; the test avoids 0 / 0, which would be NaN.
    const double r = s0 > 0.0 ? s1 / s0 : 0.0;
    return r >= 1.0 ? 1.0 : r;
} catch (...) {
    BmRethrowWithCallpath("residualAutocorrelation()", kClass, BmStdConversion::Announce);
}
