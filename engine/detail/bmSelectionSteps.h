// bmSelectionSteps: the steps of a model selection that need no calculator state, shared by the cohort selections and the comparisons.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/BmProgressInterface.h"
#include "session/bmSession.h"

class EarlyStopper;
class bmCalcData;
class bmCalcDataHandler;
class bmFTest;
class bmTable;

namespace bm_engine_detail {

inline bool Cancelled(const BmProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }

// The k of the smallest value over the models kMin.. of the result: strictly smaller replaces,
// so the smaller k wins ties; a value that is not a number never wins.
int32_t ChooseSmallest(const bmCalcData& result, int32_t kMin, int32_t kMax,
                       const std::function<double(const bmTable&)>& value, const BmProgressInterface* pTracker);
// The plain BIC a selection code ranks a model by: the stored one, or for codes 2 and 3 (whose
// stored slot holds -1) the same value recomputed from the model's SSE, observations and parameters.
double RankingBIC(const bmTable& model, int32_t iSelCode);
// One sequential permutation test of k0 against k1 at level dAlphaTest: fills the record and
// sets the p-value, or returns false when nothing was tested (cancelled) and the sequence ends.
using SequentialTest = std::function<bool(int32_t k0, int32_t k1, double dAlphaTest, bmFTest& test, double& p)>;
// Tests (kMin, kMax), then narrows: a p at most alpha / (kMax - k0) raises k0, anything else (not
// a number included) lowers k1. Each record is appended to the result; the final k0 is returned.
int32_t SequentialTests(bmCalcData& result, int32_t kMin, int32_t kMax, double dAlpha,
                        const BmProgressInterface* pTracker, const SequentialTest& test);
// The end of a cohort's selection: the tracker at 100 and, when there is a handler, the result
// handed to it. A caller that passes a handler gives up the result, which must come from new:
// the handler owns it once stored, and a result it cannot store is deleted.
void FinishCohort(bmCalcData* pResult, BmProgressInterface* pTracker, bmCalcDataHandler* pHandler);

// The stopping table of a sequence of nTests permutation tests at level dAlpha, as the session's
// early-stopping option asks; null for the fixed number of data sets.
const EarlyStopper* SelectionStopper(bmSession::EarlyStopping eEarly, double dAlpha, int32_t nTests);
// Whether the table lets a test stop after `trials` data sets with `rejections` of them at least
// as extreme. A cell beyond the table's grid has no decision for it: the test goes on rather
// than failing the cohort.
bool CanStopWithin(const EarlyStopper& stopper, int32_t trials, int32_t rejections);

}  // namespace bm_engine_detail
