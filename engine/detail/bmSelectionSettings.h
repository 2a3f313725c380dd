// bmSelectionSettings: the session options that the model selection of a cohort reads, read once and by name.
#pragma once

#include <cstdint>

#include "session/bmSession.h"

namespace bm_engine_detail {

struct SelectionSettings {
    int32_t kMin = 0;                 // bendmark range
    int32_t kMax = 0;
    int32_t minObsFromEnd = 0;
    int32_t minObsBetween = 0;
    int32_t gridPointsBetween = 0;
    bmSession::AutoCorrType errorModel = bmSession::AUTOCORR_NONE;
    double givenPhi = 0.0;            // the coefficient of a given first-order autocorrelation
    bmSession::ModelSelTests method = bmSession::SEL_PERMUTATION;
    bmSession::AAPC_CI_Calc_Method intervalMethod = bmSession::CI_PARAMETRIC;
    bool finalModelOnly = false;      // empirical quantiles of the final model only
    bool madwd = false;
    double madwdPsi = 0.0;
    bool logLinear = false;
    bool excludeLastPoint = false;
    bool varyingObs = false;
    bmSession::VaryingObsOptionTYPE tooFewObs = bmSession::VARYING_RECOMMENDED;
    int32_t numPermutations = 0;
    double permAlpha = 0.0;
    int32_t randomSeed = 0;
    bmSession::EarlyStopping earlyStopping = bmSession::EARLY_STOP_BVALUE;
    bmSession::ComparisonRun pairwiseType = bmSession::PAIRWISE_PARALLEL;
    double jumpLocation = 0.0;
    double comparabilityRatio = 0.0;
    double crVariance = 0.0;
    double jumpCrAlpha = 0.0;
};

SelectionSettings ReadSelectionSettings(const bmSession& session);

// The refusals of Hudson's selection, which the grid-search selection does not make: a
// bendmark range outside [0, 9] or upside down, and a negative number of permutations.
void CheckHudsonSettings(const SelectionSettings& opt);

// Whether a selection code chooses by an information criterion (the BIC kinds and the
// data-dependent criterion), as against the permutation tests.
inline bool SelectsByCriterion(int32_t method)
{
    return method >= bmSession::SEL_BIC && method <= bmSession::SEL_WBIC;
}

}  // namespace bm_engine_detail
