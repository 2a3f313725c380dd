// bmCalculator: the analysis of one cohort on the grid-search path: every number of bendmarks, the choice, the screening.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "engine/detail/bmPairwiseSupport.h"
#include "engine/detail/bmSelectionSettings.h"
#include "models/BendMkActionData.h"
#include "models/ForAllBendMkAction.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "session/bmTools.h"


using bm_engine_detail::ReadSelectionSettings;
using bm_engine_detail::SelectionSettings;

namespace {

bool Cancelled(const BmProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }

// The working model takes the fields that every model of the cohort shares.
struct ModelStamp {
    double dPhi;
    int32_t iKind;
    std::string sMethodName;
    const BendMkActionData* pData;
    std::string sComparisonKind;
    int32_t iEnd, iBetween, iMidpoints, iResamples;

    void Apply(bmTable& model) const
    {
        model.SetWeightParameter(dPhi);
        model.SetWeightCount(iKind);
        model.SetIntervalMethodName(sMethodName);
        model.SetFittingData(*pData);
        model.SetComparisonKindText(sComparisonKind);
        model.SetModelKindText("Log");
        model.SetSearchMethodText("GridSearch");
        model.SetGridNumbers(iEnd, iBetween, iMidpoints);
        model.SetNumResamples(iResamples);
    }
};

std::string IntervalMethodName(bmSession::AAPC_CI_Calc_Method iMethod)
{
    switch (iMethod) {
    case bmSession::CI_FIRST_LAST: return "FirstLastT";
    case bmSession::CI_RESAMPLING_T: return "EmpCDFT";
    case bmSession::CI_EMPIRICAL_QUANTILE: return "EmpCDFQuantile";
    default: return "UncorrelatedVariance";
    }
}

// The criterion of a selection code, read from each model.
int CriterionOf(int32_t iMethod)
{
    switch (iMethod) {
    case bmSession::SEL_MBIC: return bmTable::BIC_MODIFIED;
    case bmSession::SEL_BIC3: return bmTable::BIC_3;
    case bmSession::SEL_WBIC: return bmTable::BIC_WEIGHTED;
    default: return bmTable::BIC_STANDARD;
    }
}

}  // namespace

int32_t bmCalculator::ChooseSmallest(const bmCalcData& result, int32_t kMin, int32_t kMax,
                                    const std::function<double(const bmTable&)>& value,
                                    const BmProgressInterface* pTracker)
try {
    int32_t kBest = kMin;
    double dBest = std::numeric_limits<double>::quiet_NaN();
    for (int32_t k = kMin; k <= kMax && !Cancelled(pTracker); ++k) {
        const int32_t i = k - kMin;
        if (i >= result.GetNumModels()) break;
        double v = value(result.GetModel(i));
        // A criterion that is not a number is the worst value: it must not
        // become the starting best that nothing can replace.
        if (std::isnan(v)) v = std::numeric_limits<double>::infinity();
        if (k == kMin || v < dBest) {
            kBest = k;
            dBest = v;
        }
    }
    return kBest;
} catch (...) {
    BmRethrowWithCallpath("ChooseSmallest()", "bmCalculator", BmStdConversion::Calculator);
}

int32_t bmCalculator::ChooseByCriterion(const bmCalcData& result, int32_t kMin, int32_t kMax, int iBICType,
                                        const BmProgressInterface* pTracker)
try {
    const auto eType = static_cast<bmTable::BICType>(iBICType);
    return ChooseSmallest(
        result, kMin, kMax, [eType](const bmTable& model) { return model.GetBICValue(eType); }, pTracker);
} catch (...) {
    BmRethrowWithCallpath("ChooseByCriterion()", "bmCalculator", BmStdConversion::Calculator);
}

double bmCalculator::RankingBIC(const bmTable& model, int32_t iSelCode)
try {
    if (iSelCode == bmSession::SEL_MBIC || iSelCode == bmSession::SEL_BIC3)
        return bm_engine_detail::PlainBIC(model.GetSSE(), model.GetNObs(), model.GetNParm());
    return model.GetBIC();
} catch (...) {
    BmRethrowWithCallpath("RankingBIC()", "bmCalculator", BmStdConversion::Calculator);
}

int32_t bmCalculator::SequentialTests(bmCalcData& result, int32_t kMin, int32_t kMax, double dAlpha,
                                      const BmProgressInterface* pTracker, const SequentialTest& test)
try {
    int32_t k0 = kMin, k1 = kMax;
    while (k0 < k1 && !Cancelled(pTracker)) {
        // The level divides by the session's maximum, not by the current k1.
        const double dAlphaTest = dAlpha / static_cast<double>(kMax - k0);
        bmFTest record(static_cast<int16_t>(k0), static_cast<int16_t>(k1));
        double p = 0.0;
        if (!test(k0, k1, dAlphaTest, record, p)) break;
        result.AddFTest(record);
        if (p <= dAlphaTest)
            ++k0;
        else
            --k1;
    }
    return k0;
} catch (...) {
    BmRethrowWithCallpath("SequentialTests()", "bmCalculator", BmStdConversion::Calculator);
}

int32_t bmCalculator::ShiftTimeAxis()
try {
    const Matrix& X = *gpmX;
    double dMinX = X(1, 2);
    for (int32_t i = 2; i <= X.Nrows(); ++i) dMinX = std::min(dMinX, X(i, 2));
    const int32_t xRescale = static_cast<int32_t>(std::trunc(dMinX));
    ShiftXByMinimum();
    return xRescale;
} catch (...) {
    BmRethrowWithCallpath("ShiftTimeAxis()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::BuildCohortFittingData(int32_t xRescale, BendMkActionData& data) const
try {
    const Matrix& X = *gpmX;
    data.capstrGroupIDs.initialize(1);
    data.capcvX.initialize(1);
    data.capcvY.initialize(1);
    ColumnVector x(gwNObs), y(gwNObs);
    for (int32_t i = 1; i <= gwNObs; ++i) {
        x(i) = X(i, 2) + xRescale;
        y(i) = (*gpmY)(i, 1);
    }
    data.capcvX[0] = x;
    data.capcvY[0] = y;
    data.mV = gmWFactorInvProduct.SubMatrix(1, gwNObs, 1, gwNObs);
} catch (...) {
    BmRethrowWithCallpath("BuildCohortFittingData()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::SetUpCohortWeights(double dPhi, Matrix& A, Matrix& B)
try {
    WLSWgt(A, B, dPhi);
    SetWeightFactors(A, B);
} catch (...) {
    BmRethrowWithCallpath("SetUpCohortWeights()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::AddCohortModel(bmCalcData& result, bmTable& model, int32_t iMethod, int32_t k, double dSSE,
                                  int32_t& N, int32_t& kZero)
try {
    if (iMethod == bmSession::SEL_WBIC_ALT || iMethod == bmSession::SEL_WBIC)
        SetWBICValues(iMethod, model, 0, k, false, dSSE);
    result.AddModel(model);
    if (dSSE == 0.0) {
        N = 1;
        if (kZero < 0) kZero = k;
    }
} catch (...) {
    BmRethrowWithCallpath("AddCohortModel()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::FinishCohort(bmCalcData* pResult, BmProgressInterface* pTracker, bmCalcDataHandler* pHandler)
try {
    if (pTracker) pTracker->SetPosition(100);
    if (pHandler) pHandler->AddCalcData(pResult);
} catch (...) {
    BmRethrowWithCallpath("FinishCohort()", "bmCalculator", BmStdConversion::Calculator);
}

int32_t bmCalculator::ScreenMADWD(bmCalcData& result, int32_t kStart, int32_t kMin, double dPsi,
                                  const BmProgressInterface* pTracker)
try {
    int32_t kPass = -1;
    std::vector<std::vector<double>> rows;
    for (int32_t k = kStart; k > kMin && kPass < 0 && !Cancelled(pTracker); --k) {
        bmTable& model = result.GetModel(k - kMin);
        const int32_t nSeg = model.GetNumLineSegments();
        if (nSeg != k + 1)
            BmException::Generatef("A model with %d bendmarks holds %d line segments, it must hold %d.",
                                   "bmCalculator", static_cast<int>(k), static_cast<int>(nSeg),
                                   static_cast<int>(k + 1));
        Matrix beta(k + 2, 1);
        beta(1, 1) = model.GetLineSegment(0).GetIntercept().GetBHat();
        beta(2, 1) = model.GetLineSegment(0).GetSlope().GetBHat();
        for (int32_t j = 1; j <= k; ++j)
            beta(j + 2, 1) =
                model.GetLineSegment(j).GetSlope().GetBHat() - model.GetLineSegment(j - 1).GetSlope().GetBHat();
        ColumnVector flags(1);
        const bool bPassed = ForAllBendMkAction::ComputeMADWDValues(beta, flags, dPsi, &rows);
        model.SetPassedMADWD(bPassed);
        if (bPassed) kPass = k;
    }
    BmVector<BmVector<double>> table;
    for (const auto& row : rows) {
        BmVector<double> r;
        for (double d : row) r.AddElement(d);
        table.AddElement(r);
    }
    result.SetMADWDResults(table);
    return kPass;
} catch (...) {
    BmRethrowWithCallpath("ScreenMADWD()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::SelMod(bmCalcData* pResult, BmProgressInterface* pTracker, int32_t iCohort,
                          int32_t iCohortNumber, bmCalcDataHandler* pHandler)
try {
    if (pResult == nullptr) BmException::Generate("Null result record passed to SelMod.", "bmCalculator");
    RequireObservations("SelMod");
    bmCalcData& result = *pResult;
    const bmSession* pSession = GetSession();
    const SelectionSettings opt = ReadSelectionSettings(*pSession);

    const int32_t kMin = opt.kMin;
    int32_t kMax = opt.kMax;
    const int32_t e = opt.minObsFromEnd;
    const int32_t b = opt.minObsBetween;
    const int32_t gp = opt.gridPointsBetween;
    const bmSession::AutoCorrType iErrModel = opt.errorModel;
    const bmSession::ModelSelTests iMethod = opt.method;
    const bool bEmpiricalQuantiles = opt.intervalMethod == bmSession::CI_EMPIRICAL_QUANTILE;
    const bool bFinalOnly = opt.finalModelOnly;
    const bool bMADWD = opt.madwd;
    const double dPsi = opt.madwdPsi;
    const bool bLog = opt.logLinear;
    const bool bJumpRun = result.IsCohortJumpRun();
    const bool bCompRun = result.IsCohortComparabilityRun();

    if (result.GetCovarianceGiven()) gpmVCMWgt = result.GetWeightMatrix();
    gwNBaseParam = 2;

    int32_t n = GetNumObsOfDataCohort(pSession, iCohort);
    if (opt.excludeLastPoint) --n;
    if (n != gwNObs)
        BmException::Generatef("The cohort has %d observations; the calculator holds %d.", "bmCalculator",
                               static_cast<int>(n), static_cast<int>(gwNObs));

    if (opt.varyingObs) {
        if (opt.tooFewObs == bmSession::VARYING_LOWER_MAXIMUM) {
            while (kMax >= kMin && kMax >= 0 && (kMax - 1) * b + 2 * e + kMax > n) --kMax;
        } else if (opt.tooFewObs == bmSession::VARYING_RECOMMENDED) {
            kMax = GetEstimatedMaxBMs(n, false);
        }
    }
    // No model can be fitted: the cohort's task records it as unusable.
    if (kMax < kMin)
        BmException::Generatef("Maximum number of bendmarks (value=%d) for %d observations is below the minimum "
                               "number of bendmarks (%d).",
                               "bmCalculator", static_cast<int>(kMax), static_cast<int>(n), static_cast<int>(kMin));

    int32_t N = opt.numPermutations + 1;
    const double dAlpha = opt.permAlpha;

    ColumnVector pcvBMs, pcvParam;
    ColumnVector sseAlt(std::max<int32_t>(N, 1)), sseNull(std::max<int32_t>(N, 1));
    Matrix pmSSGrd;
    Matrix fitted(kMax + 1, gwNObs), resid(kMax + 1, gwNObs);
    fitted = 0.0;
    resid = 0.0;

    double dPhi = 0.0;
    int32_t iKind = 0;
    if (iErrModel == bmSession::AUTOCORR_NONE) {
        dPhi = 0.0;
        iKind = 0;
    } else if (iErrModel == bmSession::AUTOCORR_ESTIMATED) {
        dPhi = CaculateAutoParamPhi(kMax);
        iKind = 1;
    } else {
        dPhi = opt.givenPhi;
        iKind = 2;
    }
    Matrix A, B;
    SetUpCohortWeights(dPhi, A, B);

    const int32_t xRescale = ShiftTimeAxis();
    const Matrix& X = *gpmX;
    gdJumpLocation = opt.jumpLocation - xRescale;

    const int32_t G = FindGridPoints(e, b, gp);
    if (bJumpRun) {
        // The candidate design of a jump run ends with the step at the jump,
        // by the regression models' rule (x - jump >= 0 on the shifted axis).
        Matrix step(gpmX0->Nrows(), 1);
        for (int32_t i = 1; i <= step.Nrows(); ++i) step(i, 1) = X(i, 2) - gdJumpLocation >= 0.0 ? 1.0 : 0.0;
        *gpmX0 |= step;
    }
    PreCalcXWX();

    // One group on the unshifted axis with the variance matrix of the errors.
    BendMkActionData fittingData;
    BuildCohortFittingData(xRescale, fittingData);

    double steps = kMax - kMin + 1;
    if (iMethod == bmSession::SEL_PERMUTATION) steps += 2.0 * (kMax - kMin);
    if (bEmpiricalQuantiles) steps += bFinalOnly ? 1.0 : (kMax - kMin + 1);
    if (steps <= 0.0) steps = 1.0;
    const double dTotal = steps + 0.1 * steps;
    double dCount = 0.0;
    auto step = [&]() {
        dCount += 1.0;
        if (pTracker) pTracker->SetPosition(std::min(100, static_cast<int32_t>(std::trunc(dCount / dTotal * 100.0))));
    };

    const ModelStamp stamp{dPhi,
                           iKind,
                           IntervalMethodName(opt.intervalMethod),
                           &fittingData,
                           opt.pairwiseType == bmSession::PAIRWISE_COINCIDENT ? "Identical" : "Parallel",
                           e,
                           b,
                           gp,
                           N};

    int32_t kZero = -1;
    for (int32_t k = kMin; k <= kMax; ++k) {
        if (bJumpRun)
            GridSearch_WithJumpModel(1, k, pcvBMs, pcvParam, sseAlt, G, pmSSGrd, 1, pTracker);
        else
            GridSearch(1, k, pcvBMs, pcvParam, sseAlt, G, pmSSGrd, pTracker);
        bmTable model;
        stamp.Apply(model);
        Table(false, k, pcvBMs, sseAlt, pcvParam, G, pmSSGrd, &model, iMethod, xRescale);
        model.SetSecondModelFlag(bJumpRun);
        auto comparabilityStats = [&]() {
            if (bLog && gcvCompRatioStats.Nrows() >= 7) {
                model.SetComparabilityRatio(gcvCompRatioStats(1));
                model.SetComparabilitySE(gcvCompRatioStats(2));
                model.SetComparabilityStat(gcvCompRatioStats(3));
                model.SetComparabilityPValue(gcvCompRatioStats(4));
                model.SetComparabilityLowerCI(gcvCompRatioStats(5));
                model.SetComparabilityUpperCI(gcvCompRatioStats(6));
                model.SetComparabilityIsSig(gcvCompRatioStats(7));
            } else {
                model.SetComparabilityRatio(0.0);
                model.SetComparabilitySE(0.0);
                model.SetComparabilityStat(0.0);
                model.SetComparabilityPValue(0.0);
                model.SetComparabilityLowerCI(0.0);
                model.SetComparabilityUpperCI(0.0);
                model.SetComparabilityIsSig(0.0);
            }
        };
        if (bCompRun) {
            Calculate_Resids_Comp_Ratio(k, A, pcvParam, pcvBMs, fitted, resid);
            Calculate_Comparability_Ratio_CI(gcvCompRatioStats, opt.comparabilityRatio, opt.crVariance,
                                             opt.jumpCrAlpha);
            comparabilityStats();
        } else if (bJumpRun) {
            const double dJump = gcvJumpStats.Nrows() >= 1 ? gcvJumpStats(1) : 0.0;
            Resids_JumpModel_Final(k, xRescale, A, pcvParam, pcvBMs, fitted, resid, model, gdJumpLocation, dJump);
            model.SetJumpLocation(gdJumpLocation);
            if (gcvJumpStats.Nrows() >= 7) {
                model.SetJumpValue(gcvJumpStats(1));
                model.SetJumpSE(gcvJumpStats(2));
                model.SetJumpStat(gcvJumpStats(3));
                model.SetJumpPValue(gcvJumpStats(4));
                model.SetJumpLowerCI(gcvJumpStats(5));
                model.SetJumpUpperCI(gcvJumpStats(6));
                model.SetJumpIsSig(gcvJumpStats(7));
            }
            comparabilityStats();
        } else {
            Resids(k, xRescale, A, pcvParam, pcvBMs, fitted, resid, &model);
        }
        result.SetPHI(dPhi);
        AddCohortModel(result, model, iMethod, k, sseAlt(1), N, kZero);
        step();
    }

    if (kZero >= 0) {
        // A perfect fit leaves nothing to test or compare.
        result.SetBestFit(static_cast<int16_t>(kZero));
    } else if (iMethod >= 1 && iMethod <= 6) {
        int32_t kBest = ChooseByCriterion(result, kMin, kMax, CriterionOf(iMethod), pTracker);
        int32_t kBest3 = iMethod == bmSession::SEL_DATA_DEPENDENT
                             ? ChooseByCriterion(result, kMin, kMax, bmTable::BIC_3, pTracker)
                             : kBest;
        if (bMADWD) {
            const int32_t kStart = iMethod == bmSession::SEL_DATA_DEPENDENT ? kBest3 : kBest;
            const int32_t kPass = ScreenMADWD(result, kStart, kMin, dPsi, pTracker);
            kBest = kPass >= 0 ? kPass : kMin;
            kBest3 = kBest;
        }
        if (iMethod == bmSession::SEL_DATA_DEPENDENT)
            DataDependentSelection(result, iCohortNumber, kBest, kBest3, kMin, kMax, fittingData.capcvX, gmSqrtW);
        else
            result.SetBestFit(static_cast<int16_t>(kBest));
    } else if (iMethod == bmSession::SEL_PERMUTATION) {
        SetSeed(static_cast<uint32_t>(opt.randomSeed));
        int32_t k0 = kMin;
        const int32_t nSets = N;
        if (nSets >= 2) {
            sseAlt.ReSize(nSets);
            sseNull.ReSize(nSets);
            auto test = [&](int32_t kNull, int32_t kAlt, double dAlphaTest, bmFTest& record, double& p) {
                Permute(kNull, B, fitted, resid, nSets);
                if (!Cancelled(pTracker)) {
                    GridSearch_WithJumpModel(nSets, kNull, pcvBMs, pcvParam, sseNull, G, pmSSGrd, bJumpRun ? 1 : 0,
                                             pTracker);
                    step();
                    if (Cancelled(pTracker)) pTracker->SetProcessText("Cancelling...");
                }
                if (!Cancelled(pTracker)) {
                    GridSearch_WithJumpModel(nSets, kAlt, pcvBMs, pcvParam, sseAlt, G, pmSSGrd, bJumpRun ? 1 : 0,
                                             pTracker);
                    step();
                    if (Cancelled(pTracker)) pTracker->SetProcessText("Cancelling...");
                }
                if (Cancelled(pTracker)) return false;
                p = FTest(kNull, kAlt, dAlphaTest, nSets, sseNull, sseAlt, &record);
                return true;
            };
            k0 = SequentialTests(result, kMin, kMax, dAlpha, pTracker, test);
        }
        if (!bMADWD) {
            result.SetBestFit(static_cast<int16_t>(k0));
        } else {
            const int32_t kPass = ScreenMADWD(result, k0, kMin, dPsi, pTracker);
            result.SetBestFit(static_cast<int16_t>(kPass >= 0 && !Cancelled(pTracker) ? kPass : kMin));
        }
    }

    if (bEmpiricalQuantiles && !Cancelled(pTracker))
        Compute_APC_AAPC_CIs(pResult, pTracker, iCohortNumber, bFinalOnly, dTotal);
    if (bCompRun) {
        for (int32_t k = kMin; k <= kMax && !Cancelled(pTracker); ++k)
            Calculate_Comp_Ratio(k, xRescale, pcvParam, pcvBMs, fitted, result.GetModel(k - kMin), gdJumpLocation);
    }
    FinishCohort(pResult, pTracker, pHandler);
} catch (...) {
    BmRethrowWithCallpath("SelMod()", "bmCalculator", BmStdConversion::Calculator);
}
