// bmCalculator: the analysis of one cohort on the grid-search path: every number of bendmarks, the choice, the screening.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "engine/detail/bmPairwiseSupport.h"
#include "engine/detail/bmSelModWork.h"
#include "engine/detail/bmSelectionSteps.h"
#include "engine/detail/bmSelectionSettings.h"
#include "engine/detail/bmStepCoverage.h"
#include "models/BendMkActionData.h"
#include "models/ForAllBendMkAction.h"
#include "models/SearchPath.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "session/bmTools.h"


using bm_engine_detail::ReadSelectionSettings;
using bm_engine_detail::SelectionSettings;
using bm_engine_detail::SelectsByCriterion;
using bm_engine_detail::kFinishShare;
using bm_engine_detail::SelModWork;
using bm_engine_detail::StepCoverageScope;

using bm_engine_detail::Cancelled;
using bm_engine_detail::ChooseSmallest;
using bm_engine_detail::FinishCohort;
using bm_engine_detail::SequentialTests;

namespace {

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

// The seven statistics of a comparability-ratio or jump test, in the order the calculator keeps
// them (value, SE, statistic, p-value, lower and upper limit, significance); zeros without a
// test. Called one by one: a table of member-function pointers read through a reference was
// miscompiled under the sanitizers (a wild index, a crash) in every jump run.
enum class TestKind { Comparability, Jump };

void SetTestStats(bmTable& model, TestKind eKind, const ColumnVector* pStats)
{
    const auto v = [pStats](int i) { return pStats != nullptr ? (*pStats)(i) : 0.0; };
    if (eKind == TestKind::Comparability) {
        model.SetComparabilityRatio(v(1));
        model.SetComparabilitySE(v(2));
        model.SetComparabilityStat(v(3));
        model.SetComparabilityPValue(v(4));
        model.SetComparabilityLowerCI(v(5));
        model.SetComparabilityUpperCI(v(6));
        model.SetComparabilityIsSig(v(7));
    } else {
        model.SetJumpValue(v(1));
        model.SetJumpSE(v(2));
        model.SetJumpStat(v(3));
        model.SetJumpPValue(v(4));
        model.SetJumpLowerCI(v(5));
        model.SetJumpUpperCI(v(6));
        model.SetJumpIsSig(v(7));
    }
}

std::string IntervalMethodName(bmSession::AAPC_CI_Calc_Method iMethod)
{
    switch (iMethod) {
    case bmSession::CI_FIRST_LAST: return "FirstLastT";
    case bmSession::CI_RESAMPLING_T: return "EmpCDFT";
    case bmSession::CI_EMPIRICAL_QUANTILE: return "EmpCDFQuantile";
    default: return "UncorrelatedVariance";
    }
}

// The share of the observed set's error sum by which its search among all the data sets may
// exceed the model's fit, which works it out with other rounding (y'Wy - b'X'Wy against r'Wr:
// a few units in the last place of y'Wy, up to 6e-4 of the sum itself seen on a fit of 30
// points close to exact, far from 0); the cuts lose next to nothing by it.
constexpr double kObservedSlack = 1e-3;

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

int32_t bmCalculator::ChooseByCriterion(const bmCalcData& result, int32_t kMin, int32_t kMax, int iBICType,
                                        const BmProgressInterface* pTracker)
try {
    const auto eType = static_cast<bmTable::BICType>(iBICType);
    return ChooseSmallest(
        result, kMin, kMax, [eType](const bmTable& model) { return model.GetBICValue(eType); }, pTracker);
} catch (...) {
    BmRethrowWithCallpath("ChooseByCriterion()", "bmCalculator", BmStdConversion::Calculator);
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
    SelectionSettings opt = ReadSelectionSettings(*GetSession());
    LimitSelectionRange(result, iCohort, opt);

    SelModWork w(pTracker);
    w.bJumpRun = result.IsCohortJumpRun();
    w.bCompRun = result.IsCohortComparabilityRun();
    SetUpSelection(opt, w);
    FitEveryBendmarkCount(result, opt, w);

    if (w.kZero >= 0) {
        // A perfect fit leaves nothing to test or compare.
        result.SetBestFit(static_cast<int16_t>(w.kZero));
    } else if (SelectsByCriterion(opt.method)) {
        ChooseByInformation(result, iCohortNumber, opt, w);
    } else if (opt.method == bmSession::SEL_PERMUTATION) {
        ChooseByPermutationTests(result, opt, w);
    }
    FinishSelection(pResult, iCohortNumber, opt, w, pHandler);
} catch (...) {
    BmRethrowWithCallpath("SelMod()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::LimitSelectionRange(bmCalcData& result, int32_t iCohort, SelectionSettings& opt)
try {
    if (result.GetCovarianceGiven()) gpmVCMWgt = result.GetWeightMatrix();
    gwNBaseParam = 2;

    int32_t n = GetNumObsOfDataCohort(GetSession(), iCohort);
    if (opt.excludeLastPoint) --n;
    if (n != gwNObs)
        BmException::Generatef("The cohort has %d observations; the calculator holds %d.", "bmCalculator",
                               static_cast<int>(n), static_cast<int>(gwNObs));

    const int32_t kMin = opt.kMin;
    int32_t& kMax = opt.kMax;
    if (opt.varyingObs) {
        const int32_t e = opt.minObsFromEnd;
        const int32_t b = opt.minObsBetween;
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
} catch (...) {
    BmRethrowWithCallpath("LimitSelectionRange()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::SetUpSelection(const SelectionSettings& opt, SelModWork& w)
try {
    const int32_t kMin = opt.kMin;
    const int32_t kMax = opt.kMax;
    w.N = opt.numPermutations + 1;
    w.SizeFits(std::max<int32_t>(w.N, 1), kMax, gwNObs);

    if (opt.errorModel == bmSession::AUTOCORR_NONE) {
        w.dPhi = 0.0;
        w.iKind = 0;
    } else if (opt.errorModel == bmSession::AUTOCORR_ESTIMATED) {
        w.dPhi = CaculateAutoParamPhi(kMax);
        w.iKind = 1;
    } else {
        w.dPhi = opt.givenPhi;
        w.iKind = 2;
    }
    SetUpCohortWeights(w.dPhi, w.A, w.B);

    w.xRescale = ShiftTimeAxis();
    const Matrix& X = *gpmX;
    gdJumpLocation = opt.jumpLocation - w.xRescale;

    w.G = FindGridPoints(opt.minObsFromEnd, opt.minObsBetween, opt.gridPointsBetween);
    if (w.bJumpRun) {
        // The candidate design of a jump run ends with the step at the jump,
        // by the regression models' rule (x - jump >= 0 on the shifted axis).
        Matrix jumpColumn(gpmX0->Nrows(), 1);
        for (int32_t i = 1; i <= jumpColumn.Nrows(); ++i)
            jumpColumn(i, 1) = X(i, 2) - gdJumpLocation >= 0.0 ? 1.0 : 0.0;
        *gpmX0 |= jumpColumn;
    }
    PreCalcXWX();

    // One group on the unshifted axis with the variance matrix of the errors.
    BuildCohortFittingData(w.xRescale, w.fittingData);

    // The bar's share of each step follows its work, so that a step of a few milliseconds does
    // not take as much of the bar as a search of minutes.
    bm_engine_detail::SelectionStepCounts counts;
    counts.kMin = kMin;
    counts.kMax = kMax;
    counts.permutationSets = opt.method == bmSession::SEL_PERMUTATION && w.N >= 2 ? w.N : 0;
    counts.quantileIntervals = opt.intervalMethod == bmSession::CI_EMPIRICAL_QUANTILE;
    counts.finalModelOnly = opt.finalModelOnly;
    counts.resamples = SessionInt(bmSession::NUM_RESAMPLES);
    w.gridIndex = w.G > 0 ? gpcvGridIndex->SubMatrix(1, w.G, 1, 1) : ColumnVector();
    bm_engine_detail::SelectionSteps plan =
        bm_engine_detail::SelectionStepsWork(counts, [&w](int32_t k) { return w.Placements(k); });
    w.firstIntervalStep = plan.firstInterval;
    w.steps.Plan(std::move(plan.work), bm_engine_detail::StepPlan::StepsEnd(kFinishShare));
} catch (...) {
    BmRethrowWithCallpath("SetUpSelection()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::FitEveryBendmarkCount(bmCalcData& result, const SelectionSettings& opt, SelModWork& w)
try {
    const ModelStamp stamp{w.dPhi,
                           w.iKind,
                           IntervalMethodName(opt.intervalMethod),
                           &w.fittingData,
                           opt.pairwiseType == bmSession::PAIRWISE_COINCIDENT ? "Identical" : "Parallel",
                           opt.minObsFromEnd,
                           opt.minObsBetween,
                           opt.gridPointsBetween,
                           w.N};
    const bool bLog = opt.logLinear;
    for (int32_t k = opt.kMin; k <= opt.kMax; ++k) {
        {
            const StepCoverageScope coverage(w.pTracker, w.StepFrom(), w.StepTo());
            if (w.bJumpRun)
                GridSearch_WithJumpModel(1, k, w.pcvBMs, w.pcvParam, w.sseAlt, w.G, w.pmSSGrd, 1, w.pTracker);
            else
                GridSearch(1, k, w.pcvBMs, w.pcvParam, w.sseAlt, w.G, w.pmSSGrd, w.pTracker);
        }
        bmTable model;
        stamp.Apply(model);
        Table(false, k, w.pcvBMs, w.sseAlt, w.pcvParam, w.G, w.pmSSGrd, &model, opt.method, w.xRescale);
        model.SetSecondModelFlag(w.bJumpRun);
        // The ratio's statistics of a log-linear model; zeros otherwise.
        auto ratioStats = [&]() { return bLog && gcvCompRatioStats.Nrows() >= 7 ? &gcvCompRatioStats : nullptr; };
        if (w.bCompRun) {
            Calculate_Resids_Comp_Ratio(k, w.A, w.pcvParam, w.pcvBMs, w.fitted, w.resid);
            Calculate_Comparability_Ratio_CI(gcvCompRatioStats, opt.comparabilityRatio, opt.crVariance,
                                             opt.jumpCrAlpha);
            SetTestStats(model, TestKind::Comparability, ratioStats());
        } else if (w.bJumpRun) {
            const double dJump = gcvJumpStats.Nrows() >= 1 ? gcvJumpStats(1) : 0.0;
            Resids_JumpModel_Final(k, w.xRescale, w.A, w.pcvParam, w.pcvBMs, w.fitted, w.resid, model, gdJumpLocation,
                                   dJump);
            model.SetJumpLocation(gdJumpLocation);
            if (gcvJumpStats.Nrows() >= 7) SetTestStats(model, TestKind::Jump, &gcvJumpStats);
            SetTestStats(model, TestKind::Comparability, ratioStats());
        } else {
            Resids(k, w.xRescale, w.A, w.pcvParam, w.pcvBMs, w.fitted, w.resid, &model);
        }
        result.SetPHI(w.dPhi);
        AddCohortModel(result, model, opt.method, k, w.sseAlt(1), w.N, w.kZero);
        w.Step();
    }
} catch (...) {
    BmRethrowWithCallpath("FitEveryBendmarkCount()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::ChooseByInformation(bmCalcData& result, int32_t iCohortNumber, const SelectionSettings& opt,
                                       SelModWork& w)
try {
    const int32_t kMin = opt.kMin;
    const int32_t kMax = opt.kMax;
    const bool bDataDependent = opt.method == bmSession::SEL_DATA_DEPENDENT;
    int32_t kBest = ChooseByCriterion(result, kMin, kMax, CriterionOf(opt.method), w.pTracker);
    int32_t kBest3 = bDataDependent ? ChooseByCriterion(result, kMin, kMax, bmTable::BIC_3, w.pTracker) : kBest;
    if (opt.madwd) {
        const int32_t kStart = bDataDependent ? kBest3 : kBest;
        const int32_t kPass = ScreenMADWD(result, kStart, kMin, opt.madwdPsi, w.pTracker);
        kBest = kPass >= 0 ? kPass : kMin;
        kBest3 = kBest;
    }
    if (bDataDependent)
        DataDependentSelection(result, iCohortNumber, kBest, kBest3, kMin, kMax, w.fittingData.capcvX, gmSqrtW);
    else
        result.SetBestFit(static_cast<int16_t>(kBest));
} catch (...) {
    BmRethrowWithCallpath("ChooseByInformation()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::ChooseByPermutationTests(bmCalcData& result, const SelectionSettings& opt, SelModWork& w)
try {
    BmProgressInterface* pTracker = w.pTracker;
    // The tests' searches keep their buffers from one to the next; they go with the last test,
    // however the tests end.
    struct ReleaseWhenDone {
        bmCalculator& calc;
        ~ReleaseWhenDone() { calc.ReleaseSetBuffers(); }
    } release{*this};
    SetSeed(static_cast<uint32_t>(opt.randomSeed));
    int32_t k0 = opt.kMin;
    const int32_t nSets = w.N;
    if (nSets >= 2) {
        // sseNull holds every data set's minimum error sum with kNull bendmarks; sseAlt(1) the
        // observed data set's with kAlt, and sseAlt(i), i >= 2, the minimum where it is at most
        // that set's cut, else an error sum above the cut (+infinity where the search met none):
        // FTest counts the same sets either way, and nothing else reads sseAlt(i) for i >= 2.
        w.sseAlt.ReSize(nSets);
        w.sseNull.ReSize(nSets);
        std::vector<double> cuts;
        // Every data set fitted with k bendmarks, each cut where cuts is not null.
        auto searchAll = [&](int32_t k, ColumnVector& sse, const std::vector<double>* setCuts) {
            const StepCoverageScope coverage(pTracker, w.StepFrom(), w.StepTo());
            const bm_models::SearchCutsScope cut(setCuts);
            GridSearch_WithJumpModel(nSets, k, w.pcvBMs, w.pcvParam, sse, w.G, w.pmSSGrd, w.bJumpRun ? 1 : 0,
                                     pTracker);
        };
        auto stepDone = [&]() {
            w.Step();
            if (Cancelled(pTracker)) pTracker->SetProcessText("Cancelling...");
        };
        auto test = [&](int32_t kNull, int32_t kAlt, double dAlphaTest, bmFTest& record, double& p) {
            // The test's own pair of models, now known, in place of the plan's reckoning.
            bm_engine_detail::ReckonPermutationTests(w.steps, kNull, kAlt, opt.kMax, nSets,
                                                     [&w](int32_t k) { return w.Placements(k); });
            Permute(kNull, w.B, w.fitted, w.resid, nSets);
            if (Cancelled(pTracker)) return false;
            // Every search of this test reads these sets: their cross products are made once.
            const SameSetsScope sameSets(*this);
            searchAll(kNull, w.sseNull, nullptr);
            stepDone();
            if (Cancelled(pTracker)) return false;
            // The permuted sets' kAlt searches need only decide whether each statistic counts:
            // cut from a bound of the observed set's error sum (PermutationCuts), first the
            // model's own fit with room for the rounding by which the data's search may differ.
            // The search of all the sets gives the observed sum itself (never cut); were it above
            // the bound (or not positive: no statistic), the cuts would rest on too large a
            // statistic, and the sets are searched again, cut from that sum, then (should it still
            // move) without cuts.
            double observedBound = result.GetModel(kAlt - opt.kMin).GetSSE() * (1.0 + kObservedSlack);
            for (int32_t attempt = 0; attempt < 3; ++attempt) {
                const bool cut = PermutationCuts(kNull, kAlt, nSets, w.sseNull, observedBound, cuts);
                searchAll(kAlt, w.sseAlt, &cuts);
                const double observed = w.sseAlt(1);
                if (Cancelled(pTracker) || !cut || (observed > 0.0 && observed <= observedBound)) break;
                observedBound = attempt == 0 ? observed : std::numeric_limits<double>::infinity();
            }
            stepDone();
            if (Cancelled(pTracker)) return false;
            p = FTest(kNull, kAlt, dAlphaTest, nSets, w.sseNull, w.sseAlt, &record);
            return true;
        };
        k0 = SequentialTests(result, opt.kMin, opt.kMax, opt.permAlpha, pTracker, test);
    }
    if (!opt.madwd) {
        result.SetBestFit(static_cast<int16_t>(k0));
    } else {
        const int32_t kPass = ScreenMADWD(result, k0, opt.kMin, opt.madwdPsi, pTracker);
        result.SetBestFit(static_cast<int16_t>(kPass >= 0 && !Cancelled(pTracker) ? kPass : opt.kMin));
    }
} catch (...) {
    BmRethrowWithCallpath("ChooseByPermutationTests()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::FinishSelection(bmCalcData* pResult, int32_t iCohortNumber, const SelectionSettings& opt,
                                   SelModWork& w, bmCalcDataHandler* pHandler)
try {
    // The tests that did not run (an exact fit) leave their share to the intervals.
    w.steps.SkipTo(w.firstIntervalStep);
    if (opt.intervalMethod == bmSession::CI_EMPIRICAL_QUANTILE && !Cancelled(w.pTracker))
        Compute_APC_AAPC_CIs(pResult, w.pTracker, iCohortNumber, opt.finalModelOnly, &w);
    if (w.bCompRun) {
        for (int32_t k = opt.kMin; k <= opt.kMax && !Cancelled(w.pTracker); ++k)
            Calculate_Comp_Ratio(k, w.xRescale, w.pcvParam, w.pcvBMs, w.fitted, pResult->GetModel(k - opt.kMin),
                                 gdJumpLocation);
    }
    FinishCohort(pResult, w.pTracker, pHandler);
} catch (...) {
    BmRethrowWithCallpath("FinishSelection()", "bmCalculator", BmStdConversion::Calculator);
}
