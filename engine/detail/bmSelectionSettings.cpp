// bmSelectionSettings: reading the options of a cohort's model selection from the session.
#include "engine/detail/bmSelectionSettings.h"

namespace bm_engine_detail {

SelectionSettings ReadSelectionSettings(const bmSession& s)
{
    SelectionSettings o;
    o.kMin = s.GetInt(bmSession::MIN_BENDMARKS);
    o.kMax = s.GetInt(bmSession::MAX_BENDMARKS);
    o.minObsFromEnd = s.GetInt(bmSession::MIN_OBS_FROM_END);
    o.minObsBetween = s.GetInt(bmSession::MIN_OBS_BETWEEN);
    o.gridPointsBetween = s.GetInt(bmSession::GRID_POINTS_BETWEEN);
    o.errorModel = static_cast<bmSession::AutoCorrType>(s.GetInt(bmSession::AUTOCORRELATION));
    o.givenPhi = s.GetDouble(bmSession::AR1_PHI);
    o.method = static_cast<bmSession::ModelSelTests>(s.GetInt(bmSession::MODEL_SELECTION));
    o.intervalMethod = static_cast<bmSession::AAPC_CI_Calc_Method>(s.GetInt(bmSession::AAPC_CI_METHOD));
    o.finalModelOnly = s.GetBool(bmSession::EMPQ_FINAL_MODEL_ONLY);
    o.madwd = s.GetBool(bmSession::MADWD_ON);
    o.madwdPsi = s.GetDouble(bmSession::MADWD_PSI);
    o.logLinear = s.GetBool(bmSession::LOG_LINEAR);
    o.excludeLastPoint = s.GetBool(bmSession::EXCLUDE_LAST_POINT);
    o.varyingObs = s.GetBool(bmSession::VARYING_OBS);
    o.tooFewObs = static_cast<bmSession::VaryingObsOptionTYPE>(s.GetInt(bmSession::TOO_FEW_OBS_OPTION));
    o.numPermutations = s.GetInt(bmSession::NUM_PERMUTATIONS);
    o.permAlpha = s.GetDouble(bmSession::PERM_ALPHA);
    o.randomSeed = s.GetInt(bmSession::RANDOM_SEED);
    o.earlyStopping = static_cast<bmSession::EarlyStopping>(s.GetInt(bmSession::EARLY_STOPPING));
    o.pairwiseType = static_cast<bmSession::ComparisonRun>(s.GetInt(bmSession::PAIRWISE_TYPE));
    o.jumpLocation = s.GetDouble(bmSession::JUMP_LOCATION);
    o.comparabilityRatio = s.GetDouble(bmSession::COMPARABILITY_RATIO);
    o.crVariance = s.GetDouble(bmSession::CR_VARIANCE);
    o.jumpCrAlpha = s.GetDouble(bmSession::JUMP_CR_ALPHA);
    return o;
}

}  // namespace bm_engine_detail
