// bmCalculator: the placeholder results of unusable cohorts and of comparisons that involve one.
#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"

#include <memory>
#include <utility>


// Builds graph-only models that carry the observed values but no fit, so a series without a usable
// model can still be handed on. The observations come from shared member matrices that must be
// loaded first, and the fitted column is filled with kMissing. A single cohort is completed before
// its result passes to the handler, while a comparison is added to a result that the caller keeps.
void bmCalculator::AddBadCohort(std::unique_ptr<bmCalcData> pResult, bmCalcDataHandler* pHandler)
try {
    if (pResult == nullptr || pHandler == nullptr)
        BmException::Generate("Null result or handler passed to AddBadCohort.", "bmCalculator");
    // This must come before the move, since pResult is null once its ownership has gone to the
    // handler. If it throws, the handler receives nothing.
    AddPlaceholderModel(*pResult);
    pHandler->AddCalcData(std::move(pResult));
} catch (...) {
    BmRethrowWithCallpath("AddBadCohort()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::AddPlaceholderModel(bmCalcData& result)
try {
    if (!gpmX || !gpmY || !gpmSE) BmException::Generate("The observations of the cohort are not loaded.", "bmCalculator");
    const int32_t n = gwNObs;
    bmTable table;
    table = bmTable();
    // The count is stored as int16_t below, so a larger n has to be refused before the cast can
    // change its value.
    if (n > 32767)
        BmException::Generatef("Number of observations (value=%d) is out of range for a fitted model, [0, 32767].",
                               "bmCalculator", static_cast<int>(n));
    table.SetNObs(static_cast<int16_t>(n));
    Matrix graph(n, 4);
    for (int32_t i = 1; i <= n; ++i) {
        graph(i, 1) = (*gpmX)(i, 2);
        graph(i, 2) = (*gpmY)(i, 1);
        graph(i, 3) = kMissing;
        graph(i, 4) = (*gpmSE)(i, 1);
    }
    table.SetGraphMatrix(graph);
    result.AddModel(table);
} catch (...) {
    BmRethrowWithCallpath("AddPlaceholderModel()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::AddBadComparison(bmCalcData* pResult)
try {
    if (pResult == nullptr) BmException::Generate("Null result passed to AddBadComparison.", "bmCalculator");
    if (!gpmX || !gpmCompY1 || !gpmCompY2 || !gpmCompSE1 || !gpmCompSE2)
        BmException::Generate("The data of the comparison pair are not loaded.", "bmCalculator");
    const int32_t n = gwNObs;
    // The limit applies to both series together: n = 16383 gives 32766 and passes, n = 16384 gives
    // 32768 and throws. The 64-bit product keeps this test from overflowing.
    if (2 * static_cast<int64_t>(n) > 32767)
        BmException::Generatef("Number of observations (value=%d) is out of range for a fitted model, [0, 32767].",
                               "bmCalculator", static_cast<int>(2 * n));
    bmTable table;
    table = bmTable();
    table.SetNObs(static_cast<int16_t>(n));
    // The first series fills rows 1 to n and the second rows n + 1 to 2n, both with the same x
    // values. With n = 3, observation 2 lands in rows 2 and 5. The model's own count stays n, not
    // 2n.
    Matrix graph(2 * n, 4);
    for (int32_t i = 1; i <= n; ++i) {
        graph(i, 1) = (*gpmX)(i, 2);
        graph(i, 2) = (*gpmCompY1)(i, 1);
        graph(i, 3) = kMissing;
        graph(i, 4) = (*gpmCompSE1)(i, 1);
        graph(n + i, 1) = (*gpmX)(i, 2);
        graph(n + i, 2) = (*gpmCompY2)(i, 1);
        graph(n + i, 3) = kMissing;
        graph(n + i, 4) = (*gpmCompSE2)(i, 1);
    }
    table.SetGraphMatrix(graph);
    pResult->AddModel(table);
} catch (...) {
    BmRethrowWithCallpath("AddBadComparison()", "bmCalculator", BmStdConversion::Calculator);
}
