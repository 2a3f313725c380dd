// ModelEvaluation bendmark-location terms: joint covariance of slopes and locations, refits with one observation moved.
#include <cmath>
#include <exception>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "harness/HarnessAction.h"
#include "harness/ModelEvaluation.h"

#include "harness/detail/WeightedDesign.h"
#include "models/BaseBMRegModel.h"
#include "stats/MatrixOperation.h"

namespace {

const char* const kClass = "ModelEvaluation";

// The k + 1 segment slopes of the model's parameter results.
ColumnVector segmentSlopes(const BasicBendMkResults& model)
{
    const BMMParameterResults& pr = model.paramResults;
    ColumnVector slopes, se, boundaries;
    BaseBMRegModel::getSegmentSlopes(pr.capmGeneralParam, pr.cvBetaChPTParam, pr.lMBETA - 1, model.lBMNum,
                                     model.cvObsX, model.cvTau, slopes, se, boundaries);
    return slopes;
}

// Reads the diagonal only; covariances between observations in V are not carried over.
ColumnVector variancesOf(const SymmetricMatrix& V)
{
    ColumnVector v(V.Nrows());
    for (int32_t i = 1; i <= V.Nrows(); ++i) v(i) = V(i, i);
    return v;
}

}  // namespace

namespace ModelEvaluation {

// Builds the design J of derivatives, inverts J'WJ, and maps the result with T from fitted
// parameters to segment slopes and locations. The refits are the costly part, two per observation,
// and are made only on request.
LocationTerms locationTerms(const BasicBendMkResults& model, bool withRefits)
try {
    LocationTerms t;
    const BendMkActionData& data = model.actionData;
    const int32_t k = model.lBMNum;
    const int32_t m = model.lMBETA;  // fixed columns, the slope last
    const int32_t p = m - 1;
    const int32_t G = data.capcvX.GetSize().GetDimension();
    const bool jump = model.actionOptions.lJumpModel != 0;
    // p counts the fixed columns before the slope: 1 for a shared intercept, G for one per group.
    // With 3 groups, lMBETA must therefore be 2 or 4.
    if (p != 1 && p != G)
        BmException::Generatef("The model has %d fixed columns; %d (identical) or %d (parallel) are expected.",
                               kClass, static_cast<int>(m), 2, static_cast<int>(G + 1));
    if (model.cvBetaDelta.Nrows() < m + k + (jump ? 1 : 0) || model.cvTau.Nrows() != k)
        BmException::Generatef("The model has %d coefficients and %d locations for %d bendmarks; %d and %d are "
                               "needed.",
                               kClass, static_cast<int>(model.cvBetaDelta.Nrows()),
                               static_cast<int>(model.cvTau.Nrows()), static_cast<int>(k), static_cast<int>(m + k),
                               static_cast<int>(k));
    // s2 below divides by this value; the negated test also stops a NaN.
    if (!(model.dDegreeFreedom > 0.0))
        BmException::Generatef("The model has %g degrees of freedom; the location terms need more than 0.", kClass,
                               model.dDegreeFreedom);
    const ColumnVector variances = variancesOf(data.mV);
    const int32_t N = variances.Nrows();
    Matrix mSqrtW, mSqrtV, mW, mV;
    ForAllBendMkAction::buildWeightMatrices(mSqrtW, mSqrtV, mW, mV, variances, model.dPhi,
                                            model.actionOptions.lAutoCorrelation);

    // The curve mu(x) = a_g + b x + sum_j d_j (x - tau_j)+ (+ c 1(x >= jump
    // point)) differentiated by its parameters: the fixed columns, x, the
    // hinges, the jump and, for tau_j, -d_j 1(x > tau_j). X is taken from its
    // smallest value, which leaves every slope and location term unchanged
    // and keeps J'WJ well scaled.
    const int32_t P = m + k + (jump ? 1 : 0);
    const Matrix J = bm_harness_detail::placementDesign(model, N, m, p, jump, true, kClass);
    int32_t row = 0;
    // Row r of J is weighted by row r of mW, so the X values over the groups must number exactly
    // N.
    for (int32_t g = 0; g < G; ++g) row += data.capcvX[g].Nrows();
    if (row != N)
        BmException::Generatef("The data hold %d X values for %d variances.", kClass, static_cast<int>(row),
                               static_cast<int>(N));
    const Matrix JtW = J.t() * mW;
    const SymmetricMatrix A(JtW * J);
    // A can be singular: a slope change of 0 makes its location column zero. A generalized inverse
    // still gives a result then, and the rank is not needed.
    Matrix Ainv;
    int16_t rank = 0;
    (void)MatrixOperation::generalizedInverse(A, Ainv, rank);
    const double s2 = model.dSSE / model.dDegreeFreedom;
    // Slope i is b + d_1 + ... + d_(i-1); location j is tau_j itself.
    Matrix T(2 * k + 1, P + k);
    // With k = 2, row 3 has ones in columns m, m + 1 and m + 2, giving b + d_1 + d_2. A jump
    // column gets no entry in T, so it acts on the result only through the inverse.
    for (int32_t i = 1; i <= k + 1; ++i) {
        T(i, m) = 1.0;
        for (int32_t j = 1; j < i; ++j) T(i, m + j) = 1.0;
    }
    // The location columns of J come after all P coefficient columns, the jump included, hence the
    // offset P and not m + k.
    for (int32_t j = 1; j <= k; ++j) T(k + 1 + j, P + j) = 1.0;
    // Slopes fill the first k + 1 rows and columns, locations the last k; calcRangeAAPC cuts its
    // blocks at that border.
    t.jointCovariance = (T * Ainv * T.t()) * s2;
    t.observationVariance = mV;

    if (withRefits) {
        BaseBMRegModel_ModelInfo info;
        HarnessAction::fillBaseModelInfo(info, data, model.actionOptions, k, mW, mV, mSqrtW, mSqrtV);
        // The grid of the data derivatives: 14 extra candidates between neighbouring X values.
        info.lNMidpt = 14;
        t.step.ReSize(N);
        t.tauUp.initialize(N);
        t.slopesUp.initialize(N);
        t.tauDown.initialize(N);
        t.slopesDown.initialize(N);
        BaseBMRegModel refitter;
        // r numbers the observations through the groups in turn, matching the rows of mV. It is
        // 1-based, while the refit arrays are 0-based.
        int32_t r = 0;
        for (int32_t g = 1; g <= G; ++g)
            for (int32_t i = 1; i <= data.capcvY[g - 1].Nrows(); ++i) {
                ++r;
                // The step scales with the observation's own spread: a diagonal element of 0.2
                // gives a shift of 0.02 each way.
                const double delta = 0.1 * mSqrtV(r, r);
                t.step(r) = delta;
                refitter.refitWithChangedObservation(t.tauUp[r - 1], t.slopesUp[r - 1], info, data.capcvY, g, i,
                                                     delta, k, model.cvObsX);
                refitter.refitWithChangedObservation(t.tauDown[r - 1], t.slopesDown[r - 1], info, data.capcvY, g, i,
                                                     -delta, k, model.cvObsX);
            }
        // Set only once every refit is stored. calcRangeAAPC in mode 2 makes its own terms when
        // this is false, and observationDerivatives refuses them.
        t.hasRefits = true;
    }
    return t;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("locationTerms()", kClass);
}

// Uses the fitted slopes and locations without any refit, so it can be called for each range at
// little cost.
ColumnVector locationDerivatives(const BasicBendMkResults& model, const ColumnVector& range)
try {
    ColumnVector g;
    BaseBMRegModel::calcAAPC_TauDerivatives(g, range, model.cvTau, model.cvObsX, segmentSlopes(model), model.cvObsX);
    return g;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("locationDerivatives()", kClass);
}

// Evaluates the stored refits on the given range, so one set of location terms serves many ranges.
// Element r of the result belongs to row r of observationVariance, as the product d'Vy d requires.
ColumnVector observationDerivatives(const BasicBendMkResults& model, const LocationTerms& terms,
                                    const ColumnVector& range)
try {
    if (!terms.hasRefits)
        BmException::Generatef("%s", kClass, "The observation derivatives need the refits of the location terms.");
    const int32_t N = terms.step.Nrows();
    const ColumnVector& X = model.cvObsX;
    // The range's slope under the unchanged fit, the middle point of both differences below.
    const double s0 = BaseBMRegModel::calcWeightedSlope(range, X, model.cvTau, segmentSlopes(model));
    ColumnVector d(N);
    for (int32_t r = 1; r <= N; ++r) {
        const double up = BaseBMRegModel::calcWeightedSlope(range, X, terms.tauUp[r - 1], terms.slopesUp[r - 1]);
        const double down =
            BaseBMRegModel::calcWeightedSlope(range, X, terms.tauDown[r - 1], terms.slopesDown[r - 1]);
        const double delta = terms.step(r);
        // Mean of the forward and backward quotients. With up = 0.031, s0 = 0.0305, down = 0.029
        // and delta = 0.02 they are 0.025 and 0.075, so d(r) = 0.05. delta is stored positive, and
        // down came from the refit with -delta.
        d(r) = 0.5 * ((up - s0) / delta + (s0 - down) / delta);
    }
    return d;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("observationDerivatives()", kClass);
}

}  // namespace ModelEvaluation
