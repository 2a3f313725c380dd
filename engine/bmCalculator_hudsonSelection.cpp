// bmCalculator: model selection of one cohort by Hudson's method — grid search refined by the continuous search, and permutation tests with early stopping.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "engine/bmCalculator.h"
#include "engine/bmCalculator_hudsonTables.h"
#include "engine/detail/bmHudsonWork.h"
#include "engine/detail/bmSelectionSettings.h"
#include "engine/detail/bmSelectionSteps.h"
#include "foundation/BmCallpath.h"
#include "models/BendMkActionData.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"


using bm_engine_detail::CheckHudsonSettings;
using bm_engine_detail::HudsonWork;
using bm_engine_detail::ReadSelectionSettings;
using bm_engine_detail::SelectionSettings;
using bm_engine_detail::SelectsByCriterion;

using bm_engine_detail::CanStopWithin;
using bm_engine_detail::Cancelled;
using bm_engine_detail::ChooseSmallest;
using bm_engine_detail::FinishCohort;
using bm_engine_detail::RankingBIC;
using bm_engine_detail::SelectionStopper;
using bm_engine_detail::SequentialTests;

// Runs one cohort in three stages: set up weights and tables, fit a model for each k from kMin to
// kMax, then pick one by criterion or by permutation tests. The HudsonWork object carries the
// tables and fits between stages, so their order is fixed. FinishCohort is reached after a
// cancellation too.
void bmCalculator::SelModESR(bmCalcData* pResult, BmProgressInterface* pTracker, int32_t iCohort,
                             int32_t /*iUnused*/, bmCalcDataHandler* pHandler)
try {
    if (pResult == nullptr) BmException::Generate("Null result record passed to SelModESR.", "bmCalculator");
    RequireObservations("SelModESR");
    bmCalcData& result = *pResult;
    const SelectionSettings opt = ReadSelectionSettings(*GetSession());
    CheckHudsonSettings(opt);

    HudsonWork w(pTracker);
    SetUpHudsonSelection(opt, w);
    FitEveryHudsonModel(result, opt, w);
    // A cancelled first phase chooses among the models it has.
    const int32_t kLast = opt.kMin + result.GetNumModels() - 1;

    // A non-negative w.kZero left by the fitting stage settles the choice, and neither the
    // criteria nor the tests are run.
    if (w.kZero >= 0) {
        result.SetBestFit(static_cast<int16_t>(w.kZero));
    } else if (kLast < opt.kMin) {
        // Cancelled before the first model: nothing to choose from.
    } else if (SelectsByCriterion(opt.method)) {
        ChooseHudsonByCriterion(result, iCohort, kLast, opt, w);
    } else if (opt.method == bmSession::SEL_PERMUTATION) {
        ChooseHudsonByPermutationTests(result, iCohort, opt, w);
    }
    FinishCohort(pResult, pTracker, pHandler);
} catch (...) {
    BmRethrowWithCallpath("SelModESR()", "bmCalculator", BmStdConversion::Calculator);
}

// Prepares what the later stages share. The weights and the time shift come before the grid
// points, the cross products and the partitions, because those are computed from the weighted,
// shifted data.
void bmCalculator::SetUpHudsonSelection(const SelectionSettings& opt, HudsonWork& w)
try {
    const int32_t n = gwNObs;
    gwNBaseParam = 2;
    // Data set 1 is the observed series, so 999 permutations give N = 1000.
    w.N = opt.numPermutations + 1;

    // Hudson's segment fits use the diagonal weights only, so no
    // autocorrelation coefficient enters; the jump-model search and the
    // weighted BIC read the weight factors as on the grid-search path.
    SetUpCohortWeights(0.0, w.A, w.B);
    w.xRescale = ShiftTimeAxis();
    // The two offsets match those used in PrecomputeQ and Hudsons, keeping the grid search and the
    // continuous search under the same spacing limits.
    w.G = FindGridPoints(opt.minObsFromEnd + 1, opt.minObsBetween + 2, 0);
    PreCalcXWX();
    BuildCohortFittingData(w.xRescale, w.fittingData);

    w.partitions = std::make_unique<bmUpperTriangularMatrix>(n, n);
    Partitions(*w.partitions);
    w.constraints = std::make_unique<bmQMatrix>(static_cast<int16_t>(opt.kMax), n, opt.minObsFromEnd,
                                                opt.minObsBetween);

    w.SizeFits(w.N, opt.kMax, n);
    w.sseAlt = kSSEUnset;
    w.sseNull = kSSEUnset;
} catch (...) {
    BmRethrowWithCallpath("SetUpHudsonSelection()", "bmCalculator", BmStdConversion::Calculator);
}

// For each k the jump-model search gives a starting solution and Hudsons replaces it if it finds a
// strictly lower SSE. For k = 0 PrecomputeQ and Hudsons return at once, so the search result
// stands. Cancellation is checked between models, so a model is carried through to AddCohortModel
// once begun. The constraint tables and residuals stay in w for the permutation tests.
void bmCalculator::FitEveryHudsonModel(bmCalcData& result, const SelectionSettings& opt, HudsonWork& w)
try {
    BmNullProgress quiet;
    for (int32_t k = opt.kMin; k <= opt.kMax && !Cancelled(w.pTracker); ++k) {
        PrecomputeQ(k, *w.partitions, *w.constraints);
        GridSearch_WithJumpModel(1, k, w.pcvBMs, w.pcvParam, w.sseAlt, w.G, w.pmSSGrd, 0, &quiet);
        Hudsons(1, k, *w.partitions, *w.constraints, w.pcvBMs, w.pcvParam, w.sseAlt);
        bmTable model;
        model.SetFittingData(w.fittingData);
        Table(false, k, w.pcvBMs, w.sseAlt, w.pcvParam, w.G, w.pmSSGrd, &model, opt.method, w.xRescale);
        Resids(k, w.xRescale, w.A, w.pcvParam, w.pcvBMs, w.fitted, w.resid, &model);
        AddCohortModel(result, model, opt.method, k, w.sseAlt(1), w.N, w.kZero);
    }
} catch (...) {
    BmRethrowWithCallpath("FitEveryHudsonModel()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::ChooseHudsonByCriterion(bmCalcData& result, int32_t iCohort, int32_t kLast,
                                           const SelectionSettings& opt, HudsonWork& w)
try {
    // Every information-criterion code ranks the models by their plain BIC.
    const bmSession::ModelSelTests iMethod = opt.method;
    const int32_t kBIC = ChooseSmallest(
        result, opt.kMin, kLast, [iMethod](const bmTable& m) { return RankingBIC(m, iMethod); }, nullptr);
    // The data-dependent method needs the choices of both BIC and BIC3 and leaves the decision to
    // DataDependentSelection; the other criteria take the BIC choice directly.
    if (iMethod == bmSession::SEL_DATA_DEPENDENT) {
        const int32_t kBIC3 = ChooseByCriterion(result, opt.kMin, kLast, bmTable::BIC_3, nullptr);
        // The bendmarks stored in the models are on the unshifted axis, so
        // the x values handed over are too.
        DataDependentSelection(result, iCohort, kBIC, kBIC3, opt.kMin, kLast, w.fittingData.capcvX, gmSqrtW);
    } else {
        result.SetBestFit(static_cast<int16_t>(kBIC));
    }
} catch (...) {
    BmRethrowWithCallpath("ChooseHudsonByCriterion()", "bmCalculator", BmStdConversion::Calculator);
}

// Compares pairs of models in sequence, each test refitting both to the observed series and to
// permuted ones. Without permutations, or with a single candidate k, no test is run and kMin is
// the result.
void bmCalculator::ChooseHudsonByPermutationTests(bmCalcData& result, int32_t iCohort, const SelectionSettings& opt,
                                                  HudsonWork& w)
try {
    const int32_t N = w.N;
    BmProgressInterface* pTracker = w.pTracker;
    int32_t kBest = opt.kMin;
    if (N > 1 && opt.kMin < opt.kMax) {
        // With no seed configured, the seed depends on the cohort, so runs repeat and cohorts
        // differ: cohort 3 uses 7163.
        SetSeed(static_cast<uint32_t>(opt.randomSeed != 0 ? opt.randomSeed : 7160 + static_cast<int16_t>(iCohort)));
        // One table serves every test of the cohort: the level and the
        // number of tests do not change between them.
        const int32_t nTests = opt.kMax - opt.kMin;
        const EarlyStopper* pStopper = SelectionStopper(opt.earlyStopping, opt.permAlpha, nTests);
        const double dTotal = static_cast<double>(nTests) * N;
        double dDone = 0.0;
        auto advance = [&](double dSets) {
            dDone += dSets;
            const double dShare = dTotal > 0.0 ? dDone / dTotal : 1.0;
            // Truncation would show 0 for the first sets, so the position is held at 1 or more.
            const int32_t iPercent = std::clamp(static_cast<int32_t>(std::trunc(dShare * 100.0)), 1, 100);
            if (pTracker) pTracker->SetPosition(iPercent);
        };
        BmNullProgress quiet;
        auto fit = [&](int32_t p, int32_t k, ColumnVector& sse) {
            if (p == 1)
                GridSearch(1, k, w.pcvBMs, w.pcvParam, sse, w.G, w.pmSSGrd, &quiet);
            else
                GridSearchForHudsons(p, k, w.pcvParam, sse, w.G, &quiet);
            Hudsons(p, k, *w.partitions, *w.constraints, w.pcvBMs, w.pcvParam, sse);
        };
        auto test = [&](int32_t kNull, int32_t kAlt, double dAlphaTest, bmFTest& record, double& pValue) {
            w.sseNull = kSSEUnset;
            w.sseAlt = kSSEUnset;
            // Starts at 1 to count the observed data set itself; the loop adds to it only for
            // permuted sets.
            int32_t exceed = 1;
            int32_t last = 0;
            for (int32_t p = 1; p <= N && !Cancelled(pTracker); ++p) {
                // Column 1 stays the observed series, column 2 is this data set.
                if (p > 1) Permute(kNull, w.B, w.fitted, w.resid, 2);
                // Hudsons reads its line fits from the shared table. The refit is needed for p = 1
                // as well, because an earlier test leaves the table fitted to its last
                // permutation.
                PartitionSSEs(*w.partitions, p);
                fit(p, kNull, w.sseNull);
                fit(p, kAlt, w.sseAlt);
                if (p == 1)
                    FTestObs(&record, kNull, kAlt, w.sseNull, w.sseAlt);
                else if (FTestPerm(&record, p, w.sseNull, w.sseAlt))
                    ++exceed;
                last = p;
                const bool bStop = pStopper != nullptr && CanStopWithin(*pStopper, p, exceed);
                // An early stop credits the sets that will not be run, so each full test adds N to
                // the progress. With N = 4500 and a stop at p = 100, the 99 earlier steps plus 1 +
                // 4400 make 4500.
                advance(bStop ? 1.0 + (N - p) : 1.0);
                if (bStop) break;
            }
            // Cancelled before the observed fit: there is no statistic, so pValue is left unset
            // and false is returned. A later cancellation still yields a p-value, with last
            // telling FTest how many sets were completed.
            if (last == 0) return false;
            pValue = FTest(kNull, kAlt, dAlphaTest, last, w.sseNull, w.sseAlt, &record);
            return true;
        };
        kBest = SequentialTests(result, opt.kMin, opt.kMax, opt.permAlpha, pTracker, test);
    }
    result.SetBestFit(static_cast<int16_t>(kBest));
} catch (...) {
    BmRethrowWithCallpath("ChooseHudsonByPermutationTests()", "bmCalculator", BmStdConversion::Calculator);
}
