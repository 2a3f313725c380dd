// bmSelectionSteps: choosing among a selection's models, the sequential tests and the hand-over of a cohort's result.
#include "engine/detail/bmSelectionSteps.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engine/detail/bmPairwiseSupport.h"
#include "foundation/BmCallpath.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/EarlyStopperSet.h"

namespace bm_engine_detail {

// Each keeps the call-path entry it has always added, as a step of the calculator.
int32_t ChooseSmallest(const bmCalcData& result, int32_t kMin, int32_t kMax,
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

double RankingBIC(const bmTable& model, int32_t iSelCode)
try {
    if (iSelCode == bmSession::SEL_MBIC || iSelCode == bmSession::SEL_BIC3)
        return bm_engine_detail::PlainBIC(model.GetSSE(), model.GetNObs(), model.GetNParm());
    return model.GetBIC();
} catch (...) {
    BmRethrowWithCallpath("RankingBIC()", "bmCalculator", BmStdConversion::Calculator);
}

int32_t SequentialTests(bmCalcData& result, int32_t kMin, int32_t kMax, double dAlpha,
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

void FinishCohort(bmCalcData* pResult, BmProgressInterface* pTracker, bmCalcDataHandler* pHandler)
try {
    if (pTracker) pTracker->SetPosition(100);
    if (pHandler) pHandler->AddCalcData(std::unique_ptr<bmCalcData>(pResult));
} catch (...) {
    BmRethrowWithCallpath("FinishCohort()", "bmCalculator", BmStdConversion::Calculator);
}

// The two below add nothing to a call path, as when each selection kept its own copy.
const EarlyStopper* SelectionStopper(bmSession::EarlyStopping eEarly, double dAlpha, int32_t nTests)
{
    if (eEarly == bmSession::EARLY_STOP_FIXED) return nullptr;
    return EarlyStopperSet::Instance().GetEarlyStopper(dAlpha, nTests, eEarly == bmSession::EARLY_STOP_CURTAILED);
}

bool CanStopWithin(const EarlyStopper& stopper, int32_t trials, int32_t rejections)
{
    if (trials > stopper.GetMaxTrials() || rejections > stopper.GetMaxRejections()) return false;
    return stopper.CanStop(trials, rejections);
}

}  // namespace bm_engine_detail
