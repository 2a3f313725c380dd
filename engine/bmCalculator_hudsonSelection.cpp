// bmCalculator: model selection of one cohort by Hudson's method — grid search refined by the continuous search, and permutation tests with early stopping.
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/bmCalculator.h"
#include "engine/bmCalculator_hudsonTables.h"
#include "engine/detail/bmSelectionSettings.h"
#include "engine/detail/bmSelectionSteps.h"
#include "foundation/BmCallpath.h"
#include "models/BendMkActionData.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/EarlyStopperSet.h"


using bm_engine_detail::ReadSelectionSettings;
using bm_engine_detail::SelectionSettings;

using bm_engine_detail::Cancelled;
using bm_engine_detail::ChooseSmallest;
using bm_engine_detail::FinishCohort;
using bm_engine_detail::RankingBIC;
using bm_engine_detail::SequentialTests;

namespace {

// A table asked about a cell beyond its grid has no decision for it: the test
// goes on rather than failing the cohort.
bool CanStopWithin(const EarlyStopper& stopper, int32_t trials, int32_t rejections)
{
    if (trials > stopper.GetMaxTrials() || rejections > stopper.GetMaxRejections()) return false;
    return stopper.CanStop(trials, rejections);
}

}  // namespace

void bmCalculator::SelModESR(bmCalcData* pResult, BmProgressInterface* pTracker, int32_t iCohort,
                             int32_t /*iUnused*/, bmCalcDataHandler* pHandler)
try {
    if (pResult == nullptr) BmException::Generate("Null result record passed to SelModESR.", "bmCalculator");
    RequireObservations("SelModESR");
    bmCalcData& result = *pResult;

    const SelectionSettings opt = ReadSelectionSettings(*GetSession());
    const int32_t kMin = opt.kMin;
    const int32_t kMax = opt.kMax;
    const int32_t e = opt.minObsFromEnd;
    const int32_t b = opt.minObsBetween;
    const bmSession::ModelSelTests iMethod = opt.method;
    const bmSession::EarlyStopping iEarly = opt.earlyStopping;
    const int32_t iSeed = opt.randomSeed;
    const double dAlpha = opt.permAlpha;
    int32_t N = opt.numPermutations + 1;
    if (kMin < 0 || kMax < kMin || kMax > kMaxBendmarks)
        BmException::Generatef("Number of bendmarks from %d to %d is out of range, [0, %d] with the minimum at most "
                               "the maximum.",
                               "bmCalculator", static_cast<int>(kMin), static_cast<int>(kMax),
                               static_cast<int>(kMaxBendmarks));
    if (N < 1)
        BmException::Generatef("Number of permutations (value=%d) must not be negative.", "bmCalculator",
                               static_cast<int>(N - 1));
    const int32_t n = gwNObs;
    gwNBaseParam = 2;

    // Hudson's segment fits use the diagonal weights only, so no
    // autocorrelation coefficient enters; the jump-model search and the
    // weighted BIC read the weight factors as on the grid-search path.
    Matrix A, B;
    SetUpCohortWeights(0.0, A, B);
    const int32_t xRescale = ShiftTimeAxis();
    const int32_t G = FindGridPoints(e + 1, b + 2, 0);
    PreCalcXWX();
    BendMkActionData fittingData;
    BuildCohortFittingData(xRescale, fittingData);

    bmUpperTriangularMatrix partitions(n, n);
    Partitions(partitions);
    bmQMatrix constraints(static_cast<int16_t>(kMax), n, e, b);

    ColumnVector pcvBMs, pcvParam;
    ColumnVector sseAlt(N), sseNull(N);
    sseAlt = kSSEUnset;
    sseNull = kSSEUnset;
    Matrix pmSSGrd;
    Matrix fitted(kMax + 1, n), resid(kMax + 1, n);
    fitted = 0.0;
    resid = 0.0;
    BmNullProgress quiet;

    // First phase: the model of every k on the observed data.
    int32_t kZero = -1;
    for (int32_t k = kMin; k <= kMax && !Cancelled(pTracker); ++k) {
        PrecomputeQ(k, partitions, constraints);
        GridSearch_WithJumpModel(1, k, pcvBMs, pcvParam, sseAlt, G, pmSSGrd, 0, &quiet);
        Hudsons(1, k, partitions, constraints, pcvBMs, pcvParam, sseAlt);
        bmTable model;
        model.SetFittingData(fittingData);
        Table(false, k, pcvBMs, sseAlt, pcvParam, G, pmSSGrd, &model, iMethod, xRescale);
        Resids(k, xRescale, A, pcvParam, pcvBMs, fitted, resid, &model);
        AddCohortModel(result, model, iMethod, k, sseAlt(1), N, kZero);
    }
    // A cancelled first phase chooses among the models it has.
    const int32_t kLast = kMin + result.GetNumModels() - 1;

    if (kZero >= 0) {
        result.SetBestFit(static_cast<int16_t>(kZero));
    } else if (kLast < kMin) {
        // Cancelled before the first model: nothing to choose from.
    } else if (iMethod >= 1 && iMethod <= 6) {
        // Every information-criterion code ranks the models by their plain BIC.
        const int32_t kBIC = ChooseSmallest(
            result, kMin, kLast, [iMethod](const bmTable& m) { return RankingBIC(m, iMethod); }, nullptr);
        if (iMethod == bmSession::SEL_DATA_DEPENDENT) {
            const int32_t kBIC3 = ChooseByCriterion(result, kMin, kLast, bmTable::BIC_3, nullptr);
            // The bendmarks stored in the models are on the unshifted axis, so
            // the x values handed over are too.
            DataDependentSelection(result, iCohort, kBIC, kBIC3, kMin, kLast, fittingData.capcvX, gmSqrtW);
        } else {
            result.SetBestFit(static_cast<int16_t>(kBIC));
        }
    } else if (iMethod == bmSession::SEL_PERMUTATION) {
        int32_t kBest = kMin;
        if (N > 1 && kMin < kMax) {
            SetSeed(static_cast<uint32_t>(iSeed != 0 ? iSeed : 7160 + static_cast<int16_t>(iCohort)));
            // One table serves every test of the cohort: the level and the
            // number of tests do not change between them.
            const EarlyStopper* pStopper =
                iEarly == bmSession::EARLY_STOP_FIXED
                    ? nullptr
                    : EarlyStopperSet::Instance().GetEarlyStopper(dAlpha, kMax - kMin,
                                                                  iEarly == bmSession::EARLY_STOP_CURTAILED);
            const double dTotal = static_cast<double>(kMax - kMin) * N;
            double dDone = 0.0;
            auto advance = [&](double dSets) {
                dDone += dSets;
                const double dShare = dTotal > 0.0 ? dDone / dTotal : 1.0;
                const int32_t iPercent = std::clamp(static_cast<int32_t>(std::trunc(dShare * 100.0)), 1, 100);
                if (pTracker) pTracker->SetPosition(iPercent);
            };
            auto fit = [&](int32_t p, int32_t k, ColumnVector& sse) {
                if (p == 1)
                    GridSearch(1, k, pcvBMs, pcvParam, sse, G, pmSSGrd, &quiet);
                else
                    GridSearchForHudsons(p, k, pcvParam, sse, G, &quiet);
                Hudsons(p, k, partitions, constraints, pcvBMs, pcvParam, sse);
            };
            auto test = [&](int32_t kNull, int32_t kAlt, double dAlphaTest, bmFTest& record, double& pValue) {
                sseNull = kSSEUnset;
                sseAlt = kSSEUnset;
                int32_t exceed = 1;
                int32_t last = 0;
                for (int32_t p = 1; p <= N && !Cancelled(pTracker); ++p) {
                    // Column 1 stays the observed series, column 2 is this data set.
                    if (p > 1) Permute(kNull, B, fitted, resid, 2);
                    PartitionSSEs(partitions, p);
                    fit(p, kNull, sseNull);
                    fit(p, kAlt, sseAlt);
                    if (p == 1)
                        FTestObs(&record, kNull, kAlt, sseNull, sseAlt);
                    else if (FTestPerm(&record, p, sseNull, sseAlt))
                        ++exceed;
                    last = p;
                    const bool bStop = pStopper != nullptr && CanStopWithin(*pStopper, p, exceed);
                    advance(bStop ? 1.0 + (N - p) : 1.0);
                    if (bStop) break;
                }
                if (last == 0) return false;
                pValue = FTest(kNull, kAlt, dAlphaTest, last, sseNull, sseAlt, &record);
                return true;
            };
            kBest = SequentialTests(result, kMin, kMax, dAlpha, pTracker, test);
        }
        result.SetBestFit(static_cast<int16_t>(kBest));
    }

    FinishCohort(pResult, pTracker, pHandler);
} catch (...) {
    BmRethrowWithCallpath("SelModESR()", "bmCalculator", BmStdConversion::Calculator);
}
