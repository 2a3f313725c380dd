// BestBMRegModel search for the best number of bendmarks: one fit per number, selection by criterion or by tests.
#include <cmath>
#include <exception>
#include <limits>

#include "models/BaseBMRegModel.h"
#include "models/BestBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/GeneralCombination.h"


namespace {

const char* const kClass = "BestBMRegModel";
constexpr double kInf = std::numeric_limits<double>::infinity();

void addToAll(ColumnVector& v, double d)
{
    for (int32_t i = 1; i <= v.Nrows(); ++i) v(i) += d;
}

// The kernel's own test: k bendmarks fit when the first grid placement exists.
bool admissible(int32_t k, const BaseBMRegModel_FittingData& fd)
{
    if (k == 0) return true;
    if (k > fd.cvGrid.Nrows()) return false;
    ColumnVector pos(k);
    return GeneralCombination::firstGridCombination(pos, fd.cvGridIndex);
}

// A value that is not a number compares as the worst.
double comparable(double v) { return std::isnan(v) ? kInf : v; }

}  // namespace

void BestBMRegModel::fit_BestBMRegModel(BestBMRegModel_ModelOutput& output, const BestBMRegModel_ModelInfo& input,
                                        const BmProgressInterface* progress)
try {
    // The series alone: no step of these fits reads the data's variance matrix.
    BendMkActionData data;
    data.assignSeries(input.cBendMkActionData);
    BaseBMRegModel_ModelInfo tmpl = input.cBaseBMRegModel_ModelInfo;
    ClassesRandomFuns::RandomZeroToOne generator = input.cRandomZeroToOne;
    const int32_t code = input.strSpecialCalc == "kDeltaStar" ? 5 : input.lBMBICMethod;
    const int32_t kMin = input.lMinBMNum;
    const int32_t kMax = input.lMaxBMNum;
    if (kMin < 0 || kMin > kMax)
        BmGenerateExceptionf("The numbers of bendmarks run from %d to %d; at least 0 and a smallest number not above "
                             "the largest are needed",
                             "fit_BestBMRegModel()", static_cast<int>(kMin), static_cast<int>(kMax));
    const int32_t nModels = kMax - kMin + 1;
    const int32_t G = data.capcvX.GetSize().GetDimension();
    const double xMin = CommonMath::minOfVectors(data.capcvX);
    const double xMax = CommonMath::maxOfVectors(data.capcvX);
    if (!(xMin < tmpl.dJumpPoint && tmpl.dJumpPoint < xMax)) tmpl.lJumpModel = 0;
    const double shift = (xMin != 0.0 && !tmpl.noXShift) ? xMin : 0.0;
    if (shift != 0.0) {
        for (int32_t g = 0; g < G; ++g) addToAll(data.capcvX[g], -shift);
        tmpl.dJumpPoint -= shift;
        // The per-number fits store the predefined locations with the rest of
        // their input and move them back with the shift: they travel shifted
        // as the jump point does, so the stored values are on the caller's scale.
        addToAll(tmpl.cvTauPredefined, -shift);
    }

    output.capcModelOutput.initialize(nModels);
    ColumnVector criterion(nModels);
    ColumnVector criterionBIC3(nModels);
    criterion = kInf;
    criterionBIC3 = kInf;
    int32_t selected = -1;
    int32_t lastExact = -1;
    bool isCancelled = false;

    // One input for the fits of every number: a fit only reads it, so only
    // the number changes between them. The fitting data are prepared in it.
    BaseBMRegModel_ModelInfo info = tmpl;
    BaseBMRegModel_FittingData& fd = info.cBaseBMRegModel_FittingData;
    fd = 0;
    BaseBMRegModel worker;
    // The fits read W and its root; the permutation tests (selection code 0) the
    // back-transform too. The variance matrix itself no step reads.
    fd.mW = input.mW;
    fd.mSqrtW = input.mSqrtW;
    if (code == 0) fd.mSqrtV = input.mSqrtV;
    const OneDimensionArray<ColumnVector> noExtra;
    worker.prepare_BaseBMRegModel_FittingData(fd, data, noExtra, tmpl.cvTauPredefined, tmpl.bUseTauPredefined,
                                              tmpl.lIndicatorModelType, tmpl.lJumpModel, tmpl.dJumpPoint, tmpl.lNEnd,
                                              tmpl.lNBetwn, tmpl.lNMidpt, tmpl.lSearchMethod);

    // No admissible placement of k means none of any larger number either:
    // those numbers are skipped and keep +infinity and default fits.
    int32_t kFitted = kMin - 1;
    double best = kInf;
    if (kMin <= kMax && admissible(kMin, fd)) {
        info.cBendMkActionData = data;
        info.capcvObsPermutedY = fd.capcvY;
        // A fit reads the weights of prepared fitting data, the square roots
        // too when its input has none of its own.
        if (!fd.isPrepared()) {
            info.mW = input.mW;
            info.mV = input.mV;
            info.mSqrtV = input.mSqrtV;
            info.mSqrtW = input.mSqrtW;
        }
        info.dShiftXOutSide = shift;
        info.dAlpha = input.dAlpha;
    }
    for (int32_t k = kMin; k <= kMax && !isCancelled; ++k) {
        if (!admissible(k, fd)) break;
        kFitted = k;
        info.lBMNum = k;
        BaseBMRegModel fitter;
        BaseBMRegModel_ModelOutput fit;
        fitter.fit_BaseBMRegModel(fit, info, 0, "NO", progress);
        if (fit.bZeroRSS) lastExact = k;

        const int32_t n = fit.lNumObs;
        const double sse = fit.dRSS;
        double v = kInf;
        bool compare = true;
        switch (code) {
        case 1: v = calcMBIC(fit.mXWX, k, n, sse); break;
        case 2: v = calcBIC(fit.lNumParam, n, sse); break;
        case 3: v = calcMIC(k, n, sse); break;
        case 4: v = calcBIC3(fit.lNumParam, k, n, sse); break;
        case 5:
            v = calcBIC(fit.lNumParam, n, sse);
            criterionBIC3(k - kMin + 1) = calcBIC3(fit.lNumParam, k, n, sse);
            break;
        case 6:
        case 7:
        case 8:
        case 9: {
            ColumnVector tau = fit.cvTau;
            if (shift != 0.0) addToAll(tau, -shift);
            double weight = 0.0;
            if (tau.Nrows() == 0) {
                // A fit of bendmarks without locations (cancelled part way)
                // is an internal inconsistency of this cohort, not of the run.
                if (fit.lBMNum != 0)
                    BmGenerateExceptionf("ERROR 1 in BestBMRegModel::fit_BestBMRegModel: the fit of %d bendmarks "
                                         "returned no bendmark locations",
                                         "fit_BestBMRegModel()", static_cast<int>(fit.lBMNum));
            } else {
                ColumnVector weights(tau.Nrows());
                BaseBMRegModel::calcBendmarkWeights(weights, data.capcvX, data.capcvY, fd.mSqrtW, tau);
                int32_t where = 0;
                if (code == 6) weight = CommonMath::minWithIndex(weights, where);
                if (code == 7) weight = CommonMath::maxWithIndex(weights, where);
                if (code == 8) weight = weights.Sum();
                if (code == 9) weight = CommonMath::sumOfRunningMinima(weights);
            }
            v = code <= 7 ? calcWBIC(k, n, weight, sse) : calcWBICSum(k, n, weight, sse);
            break;
        }
        default: compare = false; break;
        }
        if (compare) {
            criterion(k - kMin + 1) = v;
            // Ties keep the smaller number; a NaN never wins.
            if (k == kMin || comparable(v) < best) {
                best = comparable(v);
                selected = k;
            }
        }
        output.capcModelOutput[k - kMin] = fit;
        if (progress != nullptr) isCancelled = progress->GetIsCancelled();
    }
    // An exact fit wins whatever the criterion says: the last exact number.
    if (lastExact >= 0) selected = lastExact;

    output.capcPermutationResults.initialize(0);
    if (code == 0 && lastExact < 0 && !isCancelled && kFitted >= kMin) {
        const int32_t fitted = kFitted - kMin + 1;
        OneDimensionArray<ColumnVector> fittedY(fitted), errors(fitted);
        OneDimensionArray<double> sse(fitted);
        for (int32_t i = 0; i < fitted; ++i) {
            const BaseBMRegModel_ModelOutput& fit = output.capcModelOutput[i];
            BaseBMRegModel::concatenateVectors(fittedY[i], fit.capcvPredY);
            BaseBMRegModel::concatenateVectors(errors[i], fit.capcvErrors);
            sse[i] = fit.dRSS;
        }
        selected = selectByPermutationTests(generator, output.capcPermutationResults, fd, data.capcvX, fittedY, errors,
                                            sse, kFitted, kMin, input.dAlpha, input.lNumPerm, tmpl.lJumpModel,
                                            tmpl.dBMSigLevel, tmpl.lSearchMethod, progress);
    }

    int32_t bestBIC3 = -1;
    if (code == 5) {
        double low = kInf;
        for (int32_t i = 1; i <= nModels; ++i) {
            if (kMin + i - 1 > kFitted) break;
            const double v = comparable(criterionBIC3(i));
            if (i == 1 || v < low) {
                low = v;
                bestBIC3 = kMin + i - 1;
            }
        }
    }

    output.cvCriterion = criterion;
    output.lBestBMNum = selected;
    output.lFitDone = 1;
    output.cRandomZeroToOne = generator;
    output.cvCriterionBIC3 = criterionBIC3;
    output.lBestBMNumBIC3 = bestBIC3;
    output.releaseData();
} catch (...) {
    BmRethrowWithCallpath("fit_BestBMRegModel()", kClass, BmStdConversion::Announce);
}
