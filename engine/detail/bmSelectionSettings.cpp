// bmSelectionSettings: reading the options of a cohort's model selection from the session, and the checks only Hudson's selection makes.
#include "engine/detail/bmSelectionSettings.h"

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"

namespace bm_engine_detail {

// Gathers a cohort's selection options from the session into one plain struct, so that later steps
// work from a single copy. Reading only converts types and rejects nothing; the range checks are a
// separate step on the filled struct, and they cover just the bendmark limits and the permutation
// count.
SelectionSettings ReadSelectionSettings(const bmSession& s)
{
    SelectionSettings o;
    o.kMin = s.GetInt(bmSession::MIN_BENDMARKS);
    o.kMax = s.GetInt(bmSession::MAX_BENDMARKS);
    o.minObsFromEnd = s.GetInt(bmSession::MIN_OBS_FROM_END);
    o.minObsBetween = s.GetInt(bmSession::MIN_OBS_BETWEEN);
    o.gridPointsBetween = s.GetInt(bmSession::GRID_POINTS_BETWEEN);
    // The session holds its choices as integers, so each is cast to its enum here; the cast itself
    // does not check the number.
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

// It keeps the calculator's call-path convention, as a step of SelModESR.
void CheckHudsonSettings(const SelectionSettings& opt)
try {
    const int32_t kMin = opt.kMin;
    const int32_t kMax = opt.kMax;
    // N counts the observed data set along with the permuted ones: 999 permutations give 1000, and
    // 0 give 1, which passes.
    const int32_t N = opt.numPermutations + 1;
    // Equal limits are allowed, 0 to 0 included. The three tests together also keep kMin within
    // kMaxBendmarks, since kMin may not exceed kMax.
    if (kMin < 0 || kMax < kMin || kMax > bmCalculator::kMaxBendmarks)
        BmException::Generatef("Number of bendmarks from %d to %d is out of range, [0, %d] with the minimum at most "
                               "the maximum.",
                               "bmCalculator", static_cast<int>(kMin), static_cast<int>(kMax),
                               static_cast<int>(bmCalculator::kMaxBendmarks));
    // N below 1 means a negative setting; the message takes the 1 off again to show the number as
    // it was set.
    if (N < 1)
        BmException::Generatef("Number of permutations (value=%d) must not be negative.", "bmCalculator",
                               static_cast<int>(N - 1));
} catch (...) {
    // This handler belongs to the function's own try block, so errors raised by either check above
    // pass through it and gain this step on their call path.
    BmRethrowWithCallpath("CheckHudsonSettings()", "bmCalculator", BmStdConversion::Calculator);
}

}  // namespace bm_engine_detail
