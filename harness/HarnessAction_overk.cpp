// HarnessAction runs over every number of bendmarks for all groups together, with their own sequential permutation test.
#include <cmath>
#include <exception>
#include <limits>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "foundation/BmProgressInterface.h"
#include "harness/HarnessAction.h"
#include "harness/ModelEvaluation.h"
#include "harness/detail/RunRules.h"
#include "harness/detail/WeightedDesign.h"
#include "models/BaseBMRegModel.h"
#include "stats/CommonMath.h"

using bm_harness_detail::applyWeight;
namespace {

// Fits all groups together with every number of bendmarks in the options' range and selects one
// number, by a criterion or by a sequence of permutation tests. One routine, runOverK, serves two
// fitting routes: the action's own grid search and the regression model class, which also supports
// a jump. It fits the observed data for every k first, then makes permuted data sets only for the
// null number each test needs. Results end up in capResults, the test records in capPermResults
// and the choice in lSelectedIndex.
const char* const kClass = "HarnessAction";

}  // namespace


namespace {

using bm_harness_detail::criterionOf;

// One run over k for both fitting routes; baseModel selects the regression
// model class (which also handles jump models) over the action's own search.
void runOverK(HarnessAction& action, ClassesRandomFuns::RandomZeroToOne& generator, double dPhi, bool baseModel)
{
    // Holds references to the action's options and writes its results directly into the action, so
    // two runs on the same action must not overlap.
    const BendMkActionOptions& options = action.actionOptions;
    bm_harness_detail::checkRunSettings(options);
    action.capResults._delete_Pointer();
    action.capPermResults._delete_Pointer();
    // Stays at -1 when the range is empty and the criterion is in use.
    action.lSelectedIndex = -1;
    const int32_t kMin = options.lMinBMNum;
    const int32_t kMax = options.lMaxBMNum;
    const int32_t count = kMax - kMin + 1;
    if (count <= 0) {
        // No number to fit: without the criterion the test would keep the minimum.
        if (!options.bUseBIC) action.lSelectedIndex = kMin;
        return;
    }

    BendMkActionData data = action.actionData;
    const double xMin = ForAllBendMkAction::minOfVectors(data.capcvX);
    const double xMax = ForAllBendMkAction::maxOfVectors(data.capcvX);
    const int32_t G = data.capcvX.GetSize().GetDimension();
    // Shifts only the local copy, so that the smallest x is 0; action.actionData keeps the
    // original scale.
    for (int32_t g = 0; g < G; ++g) data.capcvX[g] += -xMin;
    BendMkActionOptions fitOptions = options;
    if (baseModel) {
        // A jump must lie strictly inside the x range. At or beyond either end it would not split
        // the data, so the jump model is switched off for this run. The comparison uses unshifted
        // values on both sides.
        if (xMin >= options.dJumpPoint || options.dJumpPoint >= xMax) fitOptions.lJumpModel = 0;
        // Moves with the x values: data from 10 to 40 with a jump at 25 is fitted as 0 to 30 with
        // a jump at 15.
        fitOptions.dJumpPoint = options.dJumpPoint - xMin;
    }
    const bool jump = baseModel && fitOptions.lJumpModel != 0;

    const GridPoints grid = bm_harness_detail::buildGrid(data.capcvX, fitOptions);
    Matrix mSqrtW, mSqrtV, mW, mV;
    ForAllBendMkAction::buildWeightMatrices(mSqrtW, mSqrtV, mW, mV, bm_harness_detail::diagonalOf(data.mV), dPhi,
                                            options.lAutoCorrelation);
    const int32_t type = options.lAutoCorrelation;
    const int32_t lMBETA = bm_harness_detail::fixedColumns(options, G);
    // Read only by the action's own search; the model class route returns before using it.
    const bm_harness_detail::WeightedDesign design =
        bm_harness_detail::buildWeightedDesign(lMBETA, data.capcvX, data.capcvY, fitOptions, grid, mW, type);
    const ColumnVector y = HarnessAction::stackVectors(data.capcvY);
    const int32_t N = y.Nrows();
    const BmNullProgress noProgress;

    // fits(m) over the given responses (0 the observed one).
    auto fit = [&](int32_t m, const OneDimensionArray<ColumnVector>& responses, bool full,
                   OneDimensionArray<BasicBendMkResults>& out) {
        // On the model class route, full chooses between a fit with all results and a bendmark
        // search that yields SSEs. The action's own search ignores the flag.
        if (baseModel) {
            if (full)
                HarnessAction::fitBaseModel(out, m, lMBETA, data, fitOptions, mW, mV, mSqrtW, mSqrtV, responses);
            else
                HarnessAction::searchBaseModelTau(out, m, lMBETA, data, fitOptions, mW, mV, mSqrtW, mSqrtV,
                                                  responses);
            return;
        }
        Matrix xwy;
        OneDimensionArray<double> ywy;
        bm_harness_detail::weightedResponses(design, responses, mW, type, xwy, ywy);
        action.findTheBestTau(data.capcvX, responses, grid, fitOptions, m, lMBETA, design.mXWX, design.mDesign, xwy,
                              ywy, out, mW, &noProgress);
    };

    // table[j][k - kMin]: data set j (0 observed) fitted with k bendmarks.
    const int32_t P = options.lNumPerm > 0 ? options.lNumPerm : 1;
    // Row 0 is filled for every k. The other rows are filled only for the two numbers of the
    // current test, and later tests overwrite them.
    OneDimensionArray<OneDimensionArray<BasicBendMkResults>> table(P);
    for (int32_t j = 0; j < P; ++j) table[j].initialize(count);
    OneDimensionArray<ColumnVector> predicted(count), errors(count);
    OneDimensionArray<ColumnVector> observed(1);
    observed[0] = y;
    bool exact = false;
    double best = std::numeric_limits<double>::infinity();
    for (int32_t k = kMin; k <= kMax; ++k) {
        const int32_t i = k - kMin;
        OneDimensionArray<BasicBendMkResults> one;
        // The full fit is needed here because its predicted values and errors become the base of
        // the permutations.
        fit(k, observed, true, one);
        BasicBendMkResults& r = table[0][i];
        r = one[0];
        r.dPhi = dPhi;
        predicted[i] = HarnessAction::stackVectors(r.capcvPredY);
        errors[i] = HarnessAction::stackVectors(r.capcvErrors);
        // An active jump adds one parameter. With lMBETA = 2, k = 2 and a jump there are 7.
        r.lNumParams = lMBETA + 2 * k + (jump ? 1 : 0);
        r.dDegreeFreedom = N - r.lNumParams;
        if (r.dDegreeFreedom > 0) r.dMSE = r.dSSE / r.dDegreeFreedom;
        // No errors remain to permute after an exact fit, so the tests below are skipped.
        if (r.dSSE == 0.0) {
            r.bPerfectFit = true;
            exact = true;
            action.lSelectedIndex = k;
        }
        if (options.bUseBIC) {
            r.dBIC = criterionOf(r, N, options.lBMBICMethod);
            // An exact fit's -infinity wins; equal values keep the smaller k.
            if (k == kMin || r.dBIC < best) {
                best = r.dBIC;
                action.lSelectedIndex = k;
            }
        }
    }

    if (!exact && !options.bUseBIC) {
        int32_t k0 = kMin;
        int32_t k1 = kMax;
        // One record for each step between kMin and kMax, enough if every test brings k0 and k1
        // closer by one.
        action.capPermResults.initialize(kMax - kMin);
        int32_t t = 0;
        while (k0 < k1) {
            PermutationResults& pr = action.capPermResults[t];
            // Divides by the distance from k0 to the fixed kMax: at dAlpha = 0.05 and kMax = 5, a
            // null of 0 is tested at 0.01 and a null of 3 at 0.025.
            const double alphaT = options.dAlpha / (kMax - k0);
            pr.lK0 = k0;
            pr.lK1 = k1;
            pr.lNumeratorDF = 2 * (k1 - k0);
            // Takes off one more degree of freedom for the jump parameter, in step with
            // lNumParams.
            pr.lDenominatorDF = bm_harness_detail::denominatorDF(options, N, k1, G) - (jump ? 1 : 0);
            pr.lNumAllPerm = P;
            pr.dAlpha = alphaT;

            // Data sets under the null of k0 bendmarks: its fitted values plus
            // its whitened errors, shuffled again for each data set.
            const int32_t i0 = k0 - kMin;
            // Starts again from the null model's unshuffled errors in each test, so successive
            // tests differ only through the further draws of the generator.
            ColumnVector u = applyWeight(mSqrtW, errors[i0], type);
            OneDimensionArray<ColumnVector> permuted(P > 1 ? P - 1 : 0);
            for (int32_t j = 1; j < P; ++j) {
                ForAllBendMkAction::permuteVector(generator, u);
                ColumnVector yj = applyWeight(mSqrtV, u, type);
                yj += predicted[i0];
                permuted[j - 1] = yj;
            }
            if (P > 1)
                for (int32_t m : {k0, k1}) {
                    OneDimensionArray<BasicBendMkResults> fits;
                    fit(m, permuted, false, fits);
                    for (int32_t j = 1; j < P; ++j) table[j][m - kMin] = fits[j - 1];
                }
            // Null SSE over alternative SSE for each data set, the observed one first. Where the
            // alternative SSE is 0 the entry keeps its initial value.
            OneDimensionArray<double> ratio(P);
            for (int32_t j = 0; j < P; ++j) {
                const double s1 = table[j][k1 - kMin].dSSE;
                if (s1 > 0.0) ratio[j] = table[j][k0 - kMin].dSSE / s1;
            }
            // Has to raise k0 or lower k1, since nothing else in the loop does and the loop ends
            // only when they meet.
            bm_harness_detail::decideTest(pr, ratio, k0, k1);
            ++t;
        }
        action.lSelectedIndex = k0;
    }

    action.capResults.initialize(count);
    for (int32_t i = 0; i < count; ++i) {
        BasicBendMkResults& r = action.capResults[i];
        r = table[0][i];
        // The model class route reports the options it really used, so a jump switched off for
        // lying outside the data shows as off.
        r.actionOptions = baseModel ? fitOptions : options;
        r.dAlpha = options.dAlpha;
        r.dBMSigLevel = options.dBMSigLevel;
        r.dAPCSigLevel = options.dAPCSigLevel;
        r.dAAPCSigLevel = options.dAAPCSigLevel;
        if (baseModel) {
            r.cvObsX = action.actionData.capcvX[0];
            // Undoes the shift made for fitting, so the reported jump point is on the original x
            // scale.
            r.actionOptions.dJumpPoint = options.dJumpPoint;
        } else {
            // Copied for each k, so data.capcvX keeps its shifted values for the next result.
            OneDimensionArray<ColumnVector> shiftedBack = data.capcvX;
            shiftXValues(shiftedBack, r, xMin);
            // Uses the unshifted data, so it must follow the shift of the bendmarks back by xMin.
            bm_harness_detail::parameterResultsOf(action.actionData, r);
            r.cvObsX = action.actionData.capcvX[0];
            ModelEvaluation::calcAPCAndTrailingAAPCs(r);
        }
        // Attached last, giving each result the original data in place of the shifted copy used
        // for fitting.
        r.actionData = action.actionData;
    }
}

// The responses of a base-model fit: element 0 stands for the observed data.
void baseModelFit(OneDimensionArray<BasicBendMkResults>& results, int32_t k, int32_t lMBETA,
                  const BendMkActionData& data, const BendMkActionOptions& options, const Matrix& mW,
                  const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
                  const OneDimensionArray<ColumnVector>& capcvY, int32_t lResultsCalc)
{
    // Fits R responses in one model run. lResultsCalc = 0 asks for full results, which are kept
    // for the first response only; 1 asks for the SSEs alone.
    BaseBMRegModel_ModelInfo info;
    HarnessAction::fillBaseModelInfo(info, data, options, k, mW, mV, mSqrtW, mSqrtV);
    // Set after fillBaseModelInfo, so that call cannot overwrite it.
    info.noXShift = true;
    // The fit reads element 0 as the observed series; the further responses follow it.
    const int32_t R = capcvY.GetSize().GetDimension();
    // Leaves slot 0 empty and puts response j in slot j + 1. Three responses occupy slots 1 to 3
    // of a list of 4.
    info.capcvObsPermutedY.initialize(R + 1);
    for (int32_t j = 0; j < R; ++j) info.capcvObsPermutedY[j + 1] = capcvY[j];
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput output;
    model.fit_BaseBMRegModel(output, info, lResultsCalc, BmString("NO"), nullptr);
    results.initialize(R);
    for (int32_t j = 0; j < R; ++j) {
        results[j].lBMNum = k;
        results[j].lMBETA = lMBETA;
        // cvRSS counts from 1 and includes slot 0, so response j is at j + 2: response 0 reads
        // entry 2. If the list is too short for that entry, the model's overall dRSS is used.
        results[j].dSSE = output.cvRSS.Nrows() >= j + 2 ? output.cvRSS(j + 2) : output.dRSS;
    }
    if (lResultsCalc == 0 && R > 0) {
        HarnessAction::resultsFromModelOutput(results[0], output, data, options, results[0].dBIC, 0.0);
        // Drops the data attached to the result; runOverK attaches the original data at its end.
        results[0].releaseActionData();
    }
}

}  // namespace

// Uses the action's own grid search, which leaves out any jump.
void HarnessAction::runCombinedGroupOverK(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi)
try {
    runOverK(*this, generator, dPhi, false);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("runCombinedGroupOverK()", kClass);
}

// Uses the regression model class, which honours the jump settings when the jump point lies inside
// the data.
void HarnessAction::runCombinedGroupOverKWithBaseModel(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi)
try {
    runOverK(*this, generator, dPhi, true);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("runCombinedGroupOverKWithBaseModel()", kClass);
}

// Gives coefficients, predicted values and errors for the first response only; any further
// responses get just their SSE, bendmark number and fixed-column count.
void HarnessAction::fitBaseModel(OneDimensionArray<BasicBendMkResults>& results, int32_t k, int32_t lMBETA,
                                 const BendMkActionData& data, const BendMkActionOptions& options, const Matrix& mW,
                                 const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
                                 const OneDimensionArray<ColumnVector>& capcvY)
try {
    baseModelFit(results, k, lMBETA, data, options, mW, mV, mSqrtW, mSqrtV, capcvY, 0);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("fitBaseModel()", kClass);
}

// Used for permuted responses, where only SSEs are compared. Predicted values and errors are not
// filled, so its results cannot serve as the base of a permutation.
void HarnessAction::searchBaseModelTau(OneDimensionArray<BasicBendMkResults>& results, int32_t k, int32_t lMBETA,
                                       const BendMkActionData& data, const BendMkActionOptions& options,
                                       const Matrix& mW, const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
                                       const OneDimensionArray<ColumnVector>& capcvY)
try {
    // The fit stops after its bendmark search when asked for no results.
    baseModelFit(results, k, lMBETA, data, options, mW, mV, mSqrtW, mSqrtV, capcvY, 1);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("searchBaseModelTau()", kClass);
}
