// bmSelModWork: the working state of one cohort's grid-search selection, shared by its steps.
#pragma once

#include <cstdint>

#include "engine/detail/bmStepCoverage.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "models/BendMkActionData.h"
#include "models/SearchPath.h"

namespace bm_engine_detail {

// The share of a selection's progress total kept back for the work that no step counts (the
// comparability ratios, the hand-over of the result), so that the bar stops short of 100 (at
// about 91) until the cohort is finished.
inline constexpr double kFinishShare = 0.1;

struct SelModWork {
    explicit SelModWork(BmProgressInterface* tracker) : pTracker(tracker) {}

    BmProgressInterface* pTracker;
    bool bJumpRun = false;
    bool bCompRun = false;
    int32_t N = 1;          // data sets of a permutation test, the observed one included
    double dPhi = 0.0;      // autocorrelation coefficient and its kind (0 none, 1 estimated, 2 given)
    int32_t iKind = 0;
    Matrix A, B;            // weight factors
    int32_t xRescale = 0;
    int32_t G = 0;          // grid points
    BendMkActionData fittingData;
    // sseAlt and sseNull: each data set's least error sum (entry 1 the observed set). In a
    // permutation test's kAlt search, entries 2..N of sseAlt are cut: the least error sum where
    // it is at most the set's cut, else an error sum above it (bmCalculator::PermutationCuts);
    // only the test's count reads them.
    ColumnVector pcvBMs, pcvParam, sseAlt, sseNull;
    Matrix pmSSGrd, fitted, resid;
    int32_t kZero = -1;     // the first k with an exact fit

    // The SSEs of nSets data sets, and the fitted values and residuals of every k up to kMax on
    // nObs observations, zeroed.
    void SizeFits(int32_t nSets, int32_t kMax, int32_t nObs)
    {
        sseAlt = ColumnVector(nSets);
        sseNull = ColumnVector(nSets);
        fitted = Matrix(kMax + 1, nObs);
        resid = Matrix(kMax + 1, nObs);
        fitted = 0.0;
        resid = 0.0;
    }

    // Progress: the bar's spans of the selection's steps (bmCalculator::SetUpSelection plans
    // them), ending kFinishShare short of the whole.
    StepPlan steps;
    size_t firstIntervalStep = 0;  // the step of the first resampled intervals
    ColumnVector gridIndex;  // the next allowed candidate of each of the G candidates
    int64_t Placements(int32_t k) const { return bm_models::placementCount(k, gridIndex); }
    // The bar's span of the step under way, in percent, for the coverage of its searches.
    double StepFrom() const { return steps.From(); }
    double StepTo() const { return steps.To(); }
    void Step() { steps.Next(pTracker); }
};

}  // namespace bm_engine_detail
