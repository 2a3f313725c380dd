// LongSeriesCohort: the whole fit of one synthetic cohort under the long-series benchmarks' three selections.
#pragma once

#include <cstdint>

#include "bench/SyntheticCohort.h"
#include "engine/bmCalculator.h"
#include "results/bmCalcData.h"
#include "session/bmSession.h"

// Permutation test of 4,499 data sets with parametric intervals; the session's own defaults
// (weighted BIC, empirical quantile intervals of 10,000 resamples); BIC with parametric
// intervals.
enum Selection { kPermutationParametric = 0, kSessionDefaults = 1, kBICParametric = 2 };

// Fits the cohort with 0 .. kMax bendmarks under the selection on the calling thread into
// result and returns the number of bendmarks selected; the cohort's progress goes to tracker.
inline int32_t fitLongSeriesCohort(const SyntheticCohort& cohort, int32_t kMax, Selection selection,
                                   bmCalcData& result, BmProgressInterface* tracker = nullptr)
{
    const int32_t n = cohort.Y.Nrows();
    bmSession session;
    session.AddByVarDelay();
    session.AddByVarDelay();
    session.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
    session.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
    session.SetBool(bmSession::LOG_LINEAR, true);
    session.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    session.SetInt(bmSession::MIN_BENDMARKS, 0);
    session.SetInt(bmSession::MAX_BENDMARKS, static_cast<int16_t>(kMax));
    if (selection == kPermutationParametric) {
        session.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_PERMUTATION);
        session.SetInt(bmSession::NUM_PERMUTATIONS, 4499);
        session.SetDouble(bmSession::PERM_ALPHA, 0.05);
        session.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    } else if (selection == kBICParametric) {
        session.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
        session.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    }
    session.SetNumCores(1);
    session.AddCohortNumObservations(n);
    bmCalculator calc(&session);
    calc.SetObservations(cohort.X, cohort.Y, cohort.w, cohort.SE);
    calc.SetMatrices(n);
    calc.LoadCalcMembers(nullptr, 0);
    calc.SelMod(&result, tracker, 0, 1, nullptr);
    return result.GetBestFit();
}
