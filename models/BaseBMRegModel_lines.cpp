// BaseBMRegModel: the segmented-line helpers shared by the fit, the search and the simulations.
#include "models/BaseBMRegModel.h"

#include <cmath>

#include "foundation/BmCallpath.h"
#include "models/detail/NormalDraw.h"
#include "stats/CommonMath.h"


// Evaluates a straight line whose slope changes at given points, and builds predictions, intervals
// and simulated observations on that one evaluation. The coefficient vector holds the intercepts
// first, the base slope at position lMBETA and the slope changes after it, in the order of the
// change points in cvTau. predictGroup unpacks that layout, the confidence interval adds a
// standard error from the coefficient covariance, and the prediction interval widens that result
// by the observation error. The simulation methods take an already unpacked line and add normal
// noise made from uniform draws.
double BaseBMRegModel::evaluateSegmentedLine(const ColumnVector& cvTau, const ColumnVector& cvDelta, double b0,
                                             double b1, double x)
try {
    double value = b0 + b1 * x;
    // A change point left of x adds its slope change times the distance past it, so the curve has
    // no step there. With b0 = 1, b1 = 2 and a change of -1 at 3, x = 5 gives 11 - 2 = 9. cvDelta
    // needs at least as many values as cvTau.
    for (int32_t i = 1; i <= cvTau.Nrows(); ++i)
        if (x > cvTau(i)) value += cvDelta(i) * (x - cvTau(i));
    return value;
} catch (...) {
    BmRethrowWithCallpath("evaluateSegmentedLine()", "BaseBMRegModel", BmStdConversion::Announce);
}

namespace {

// The intercept of group g: with one line for all groups (lMBETA 2) the
// first coefficient, else the group's own; none for a group number below 1.
double groupIntercept(const ColumnVector& cvBetaDelta, int32_t lMBETA, int32_t g)
{
    if (lMBETA == 2) return cvBetaDelta(1);
    return g >= 1 ? cvBetaDelta(g) : 0.0;
}

ColumnVector slopeChanges(const ColumnVector& cvBetaDelta, int32_t lMBETA)
{
    // A vector that ends at the base slope has no slope changes; the clamp then gives an empty
    // result.
    const int32_t n = cvBetaDelta.Nrows() - lMBETA;
    ColumnVector delta(n > 0 ? n : 0);
    for (int32_t i = 1; i <= delta.Nrows(); ++i) delta(i) = cvBetaDelta(lMBETA + i);
    return delta;
}

}  // namespace

ColumnVector BaseBMRegModel::predictGroup(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta, int32_t lMBETA,
                                          int32_t g, const ColumnVector& cvX)
try {
    const ColumnVector delta = slopeChanges(cvBetaDelta, lMBETA);
    const double b0 = groupIntercept(cvBetaDelta, lMBETA, g);
    const double b1 = cvBetaDelta(lMBETA);
    ColumnVector values(cvX.Nrows());
    for (int32_t i = 1; i <= cvX.Nrows(); ++i) values(i) = evaluateSegmentedLine(cvTau, delta, b0, b1, cvX(i));
    return values;
} catch (...) {
    BmRethrowWithCallpath("predictGroup()", "BaseBMRegModel", BmStdConversion::Announce);
}

void BaseBMRegModel::concatenateVectors(ColumnVector& result, const OneDimensionArray<ColumnVector>& vectors)
try {
    int32_t total = 0;
    for (int32_t v = 0; v < vectors.GetSize(); ++v) total += vectors[v].Nrows();
    // The result is resized before the parts are read, so it must not be one of them.
    result.ReSize(total);
    int32_t row = 0;
    for (int32_t v = 0; v < vectors.GetSize(); ++v) {
        const ColumnVector& part = vectors[v];
        for (int32_t i = 1; i <= part.Nrows(); ++i) result(++row) = part(i);
    }
} catch (...) {
    BmRethrowWithCallpath("concatenateVectors()", "BaseBMRegModel", BmStdConversion::Announce);
}

ColumnVector BaseBMRegModel::subtractVectors(const ColumnVector& a, const ColumnVector& b)
try {
    ColumnVector result(a.Nrows());
    // The length comes from a, so b needs at least as many values.
    for (int32_t i = 1; i <= a.Nrows(); ++i) result(i) = a(i) - b(i);
    return result;
} catch (...) {
    BmRethrowWithCallpath("subtractVectors()", "BaseBMRegModel", BmStdConversion::Announce);
}

ColumnVector BaseBMRegModel::predictWithConfidence(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta,
                                                   int32_t lMBETA, int32_t g, double level, const Matrix& mCovBeta,
                                                   double x)
try {
    // d is the design row of the point x: the derivative of the prediction with respect to each
    // coefficient. Its layout must match that of cvBetaDelta, or the standard error belongs to
    // another estimate.
    const int32_t p = mCovBeta.Ncols();
    ColumnVector d(p);
    if (lMBETA == 2)
        d(1) = 1.0;
    else if (g >= 1)
        d(g) = 1.0;
    d(lMBETA) = x;
    // The columns after the base slope pair with the change points: column lMBETA + 1 with
    // cvTau(1), and so on up to p. The hinge is the one evaluateSegmentedLine uses.
    for (int32_t c = lMBETA + 1; c <= p; ++c) {
        const double tau = cvTau(c - lMBETA);
        d(c) = x > tau ? x - tau : 0.0;
    }

    ColumnVector at(1);
    at(1) = x;
    const double estimate = predictGroup(cvTau, cvBetaDelta, lMBETA, g, at)(1);

    // d' C d, formed as (d' C) d.
    double quadratic = 0.0;
    for (int32_t j = 1; j <= p; ++j) {
        double dc = 0.0;
        for (int32_t i = 1; i <= p; ++i) dc += d(i) * mCovBeta(i, j);
        quadratic += dc * d(j);
    }
    // predictWithPredictionInterval reads the estimate from element 1 of this result and the
    // standard error from element 2, so their positions matter.
    return CommonMath::testAndConfidenceInterval(
        true, {.estimate = estimate, .SE = std::sqrt(quadratic), .df = 0.0, .alpha = level, .nullValue = 0.0});
} catch (...) {
    BmRethrowWithCallpath("predictWithConfidence()", "BaseBMRegModel", BmStdConversion::Announce);
}

ColumnVector BaseBMRegModel::predictWithPredictionInterval(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta,
                                                           int32_t lMBETA, int32_t g, double level,
                                                           const Matrix& mCovBeta, double x, double s)
try {
    const ColumnVector r = predictWithConfidence(cvTau, cvBetaDelta, lMBETA, g, level, mCovBeta, x);
    // The variance of the fitted line and that of a new observation add up: standard errors 3 and
    // 4 give 5.
    const double se = std::sqrt(r(2) * r(2) + s * s);
    return CommonMath::testAndConfidenceInterval(
        true, {.estimate = r(1), .SE = se, .df = 0.0, .alpha = level, .nullValue = 0.0});
} catch (...) {
    BmRethrowWithCallpath("predictWithPredictionInterval()", "BaseBMRegModel", BmStdConversion::Announce);
}

double BaseBMRegModel::simulateObservation(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                           const ColumnVector& cvDelta, double b0, double b1, double sigma, double x)
try {
    // One uniform is drawn per observation, so the number of simulated points fixes how far the
    // generator advances.
    const double u = generator.Generate();
    return evaluateSegmentedLine(cvTau, cvDelta, b0, b1, x) + sigma * bm_models_detail::standardNormalFromUniform(u);
} catch (...) {
    BmRethrowWithCallpath("simulateObservation()", "BaseBMRegModel", BmStdConversion::Announce);
}

ColumnVector BaseBMRegModel::simulateSeries(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                            const ColumnVector& cvDelta, double b0, double b1, double sigma,
                                            const ColumnVector& cvX)
try {
    ColumnVector values(cvX.Nrows());
    // The draws are taken in the order of cvX; reordering the points changes which noise each one
    // gets.
    for (int32_t i = 1; i <= cvX.Nrows(); ++i)
        values(i) = simulateObservation(generator, cvTau, cvDelta, b0, b1, sigma, cvX(i));
    return values;
} catch (...) {
    BmRethrowWithCallpath("simulateSeries()", "BaseBMRegModel", BmStdConversion::Announce);
}
