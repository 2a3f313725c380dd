// BaseBMRegModel: simulated data sets of the resampling pass (normal, quantile and empirical-CDF errors).
#include "models/BaseBMRegModel.h"

#include <cmath>

#include "foundation/BmCallpath.h"
#include "models/detail/NormalDraw.h"
#include "stats/CommonMath.h"


namespace {

// Builds a simulated data set by drawing one error per observation, carrying the errors through
// the back-transforming matrix and adding them to the fitted segmented line.
// simulateResampledYInto runs the two stages: drawResampledErrors fills the error vector and, on
// the first use of a work, its extended sample and predicted values; backTransformInto then reads
// those predicted values, so it cannot run first. One SimulationWork can serve many data sets of
// the same fit, sample and method, while simulateResampledY starts a fresh one. Both stages
// translate the method word separately, so they must be given the same word.
enum class Method { Normal, Quantile, EmpiricalCDF, ConnectedLines };

// The text must match one of the four words exactly, including case. Any other text raises an
// exception, so the code that branches on Method needs no default case.
Method methodFromText(const BmString& text)
{
    if (text == "Simulating") return Method::Normal;
    if (text == "SimulatingQuantile") return Method::Quantile;
    if (text == "SimulatingEmpiricalCDF") return Method::EmpiricalCDF;
    if (text == "SimulatingEmpiricalCDFConnectedLines") return Method::ConnectedLines;
    BmGenerateExceptionf("Unknown resampling method \"%s\"; expected \"Simulating\", \"SimulatingQuantile\", "
                         "\"SimulatingEmpiricalCDF\" or \"SimulatingEmpiricalCDFConnectedLines\".",
                         "BaseBMRegModel", text.GetCString());
}

}  // namespace

// Puts one extra point below and one above the m observed errors, so that m + 2 points bound m + 1
// intervals to draw from. The first and last errors are taken as the smallest and largest, so the
// input must be in ascending order.
ColumnVector BaseBMRegModel::buildExtendedSample(const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra,
                                                 double dLowerQuadra)
try {
    const int32_t m = cvSqrtWErrorsOrig.Nrows();
    if (m < 1) BmGenerateException("The empirical error distribution needs at least one observed error.", "BaseBMRegModel");
    const double range = dUpperQuadra - dLowerQuadra;
    const double med = CommonMath::median(cvSqrtWErrorsOrig);
    ColumnVector deviations(m);
    for (int32_t k = 1; k <= m; ++k) deviations(k) = std::fabs(cvSqrtWErrorsOrig(k) - med);
    // The tail length is a multiple of the median absolute deviation from the median, so a few
    // extreme errors hardly change it.
    const double tail = 5.189 * CommonMath::median(deviations);
    // Distance used when an observed error already lies at or beyond the tail point; m = 5 and a
    // range of 2 give 0.8.
    const double step = (2.0 / m) * range;

    ColumnVector q(m + 2);
    for (int32_t k = 1; k <= m; ++k) q(k + 1) = cvSqrtWErrorsOrig(k);
    const double lowest = cvSqrtWErrorsOrig(1);
    const double highest = cvSqrtWErrorsOrig(m);
    // The end point is the tail point if that lies strictly outside the data, otherwise the
    // extreme error moved out by step. For errors -9, -1, 0, 1, 2 the median is 0 and the median
    // deviation 1, so tail is 5.189. With a step of 0.8 the lower end becomes -9 - 0.8 = -9.8, and
    // the upper end is 5.189 because 2 lies below it.
    q(1) = (med - tail < lowest) ? med - tail : lowest - step;
    q(m + 2) = (highest < med + tail) ? med + tail : highest + step;
    return q;
} catch (...) {
    BmRethrowWithCallpath("buildExtendedSample()", "BaseBMRegModel", BmStdConversion::Announce);
}

// Form for a single data set. Each call works out the extended sample and the fitted line again; a
// run of data sets avoids that by keeping one work and calling simulateResampledYInto.
ColumnVector BaseBMRegModel::simulateResampledY(ClassesRandomFuns::RandomZeroToOne& generator,
                                                const ColumnVector& cvTau, const ColumnVector& cvDelta, double b0,
                                                double b1, double sigma, const Matrix& mBackTransform,
                                                const ColumnVector& cvX, const ColumnVector& cvSqrtWErrorsOrig,
                                                double dUpperQuadra, double dLowerQuadra,
                                                int32_t lEmpiricalQuantileMethod, int32_t lSimIndex,
                                                UnitTestLineList* recorder, const BmString& strResamplingMethod) const
{
    // A data set of its own: fresh work, filled by the call (which names
    // itself in the call path of an error).
    SimulationWork work;
    ColumnVector result;
    simulateResampledYInto(result, work, generator, cvTau, cvDelta, b0, b1, sigma, mBackTransform, cvX,
                           cvSqrtWErrorsOrig, dUpperQuadra, dLowerQuadra, lEmpiricalQuantileMethod, lSimIndex,
                           recorder, strResamplingMethod);
    return result;
}

// Fills u with errors that are not yet back-transformed, in observation order. The number of
// uniform draws taken is part of the behaviour: it fixes where the generator stands for the next
// data set, so an added or dropped draw changes all later results of a seeded run.
void BaseBMRegModel::drawResampledErrors(ColumnVector& u, SimulationWork& work,
                                         ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                         const ColumnVector& cvDelta, double b0, double b1,
                                         const Matrix& mBackTransform, const ColumnVector& cvX,
                                         const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra,
                                         double dLowerQuadra, int32_t lEmpiricalQuantileMethod, int32_t lSimIndex,
                                         UnitTestLineList* recorder, const BmString& strResamplingMethod) const
{
    const Method method = methodFromText(strResamplingMethod);
    const bool record = bUnitTest && recorder != nullptr;
    const int32_t n = cvX.Nrows();
    // backTransformInto reads the matrix through a raw pointer at offset r * n + c, so a matrix of
    // another shape has to be stopped here.
    if (mBackTransform.Nrows() != n || mBackTransform.Ncols() != n)
        BmGenerateExceptionf("The back-transforming matrix is %d x %d; the %d observations need %d x %d.",
                             "BaseBMRegModel", mBackTransform.Nrows(), mBackTransform.Ncols(), n, n, n);
    if (record) UnitTest_AddLongVariable(recorder, lSimIndex, "lSimIndex");

    const bool empirical = method == Method::EmpiricalCDF || method == Method::ConnectedLines;
    // The quantile method reads the observed errors directly and needs its own check; the
    // empirical methods get theirs in buildExtendedSample, and the normal method uses no observed
    // errors.
    if (method == Method::Quantile && cvSqrtWErrorsOrig.Nrows() < 1)
        BmGenerateException("The empirical error distribution needs at least one observed error.", "BaseBMRegModel");
    // The extended sample depends only on the observed errors and the line
    // only on the fit: both are worked out for the first data set of a work
    // and serve the others as they are (the same values, not recomputed).
    if (!work.prepared) {
        // A prepared work is not compared with the arguments. A change of fit, X values, observed
        // errors or method needs a work whose prepared flag is still false, or the stored line and
        // sample are used again.
        work.extended.ReSize(0);
        if (empirical && n > 0) work.extended = buildExtendedSample(cvSqrtWErrorsOrig, dUpperQuadra, dLowerQuadra);
        work.predicted.ReSize(n);
        for (int32_t i = 1; i <= n; ++i) work.predicted(i) = evaluateSegmentedLine(cvTau, cvDelta, b0, b1, cvX(i));
        work.u.ReSize(n);
        work.errors.ReSize(n);
        // Set last, so that an exception during the preparation leaves the flag false and the next
        // call starts it over.
        work.prepared = true;
    }
    const ColumnVector& q = work.extended;
    if (empirical && n > 0 && record) UnitTest_AddColumnVector(recorder, "cvObs", q);
    const int32_t m = cvSqrtWErrorsOrig.Nrows();
    // Only this combination takes a second uniform number per observation; the connected-lines
    // method ignores lEmpiricalQuantileMethod and uses the remainder of the first draw.
    const bool secondDraw = method == Method::EmpiricalCDF && lEmpiricalQuantileMethod == 1;

    // Every entry of u is written below before it is read.
    if (u.Nrows() != n) u.ReSize(n);
    ColumnVector probability(1);
    for (int32_t i = 1; i <= n; ++i) {
        const double draw = generator.Generate();
        switch (method) {
        case Method::Normal: u(i) = bm_models_detail::standardNormalFromUniform(draw); break;
        case Method::Quantile:
            probability(1) = draw;
            u(i) = CommonMath::quantile(cvSqrtWErrorsOrig, probability, true)(1);
            break;
        case Method::EmpiricalCDF:
        case Method::ConnectedLines: {
            // Each of the m + 1 intervals is hit with equal probability. With m = 4 and a draw of
            // 0.5, scaled is 2.5, f is 2 and j is 3; without a second draw the fraction is 0.5,
            // which gives the midpoint of q(3) and q(4), the second and third observed errors.
            const double scaled = (m + 1) * draw;
            int32_t f = static_cast<int32_t>(std::floor(scaled));
            if (f > m) f = m;  // draws lie below 1; guards the rounding of (m + 1) U only
            // j runs from 1 to m + 1, so q(j + 1) reaches at most the upper end point q(m + 2).
            const int32_t j = f + 1;
            const double width = q(j + 1) - q(j);
            // The fraction within the interval lies in [0, 1): the interval
            // is entered from its lower end.
            const double fraction = secondDraw ? generator.Generate() : scaled - f;
            u(i) = q(j) + fraction * width;
            break;
        }
        }
    }
}

// Needs a work already prepared by drawResampledErrors for the same number of observations, since
// the predicted values are read without a size check. errors must be a different vector from u: a
// row's sum is stored while later rows still have to read all of u.
void BaseBMRegModel::backTransformInto(ColumnVector& result, ColumnVector& errors, const ColumnVector& u,
                                       const SimulationWork& work, double sigma, const Matrix& mBackTransform,
                                       const BmString& strResamplingMethod)
{
    const Method method = methodFromText(strResamplingMethod);
    const int32_t n = u.Nrows();
    const ColumnVector& predicted = work.predicted;
    if (errors.Nrows() != n) errors.ReSize(n);
    // e = (sigma B) u for normal errors, B u otherwise; each row is summed in
    // column order so that the result does not depend on vectorisation.
    // The sizes were checked with the draws, so the loops read the stores directly; u is read
    // whole before result is written, so result may be u itself.
    const double* B = mBackTransform.Store();
    const double* pu = u.Store();
    double* pe = errors.Store();
    // Offsets are computed in size_t because r * n can pass the 32-bit range for a large matrix.
    const size_t ns = static_cast<size_t>(n);
    for (size_t r = 0; r < ns; ++r) {
        const double* row = B + r * ns;
        double sum = 0.0;
        // Normal draws have unit spread and take their scale from sigma, while sampled errors
        // already carry the scale of the observed ones. With sigma 2, row (1, 0.5) and u = (1, 2),
        // the normal sum is 2 + 2 = 4 and the other one 1 + 1 = 2.
        if (method == Method::Normal)
            for (size_t c = 0; c < ns; ++c) sum += (sigma * row[c]) * pu[c];
        else
            for (size_t c = 0; c < ns; ++c) sum += row[c] * pu[c];
        pe[r] = sum;
    }
    result.ReSize(n);
    double* py = result.Store();
    const double* pp = predicted.Store();
    for (size_t i = 0; i < ns; ++i) py[i] = pp[i] + pe[i];
}

// Passing the same work again skips the preparation and reuses its vectors. result is written only
// in the second stage, so a failure while drawing leaves it untouched.
void BaseBMRegModel::simulateResampledYInto(ColumnVector& result, SimulationWork& work,
                                            ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                            const ColumnVector& cvDelta, double b0, double b1, double sigma,
                                            const Matrix& mBackTransform, const ColumnVector& cvX,
                                            const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra,
                                            double dLowerQuadra, int32_t lEmpiricalQuantileMethod, int32_t lSimIndex,
                                            UnitTestLineList* recorder, const BmString& strResamplingMethod) const
try {
    drawResampledErrors(work.u, work, generator, cvTau, cvDelta, b0, b1, mBackTransform, cvX, cvSqrtWErrorsOrig,
                        dUpperQuadra, dLowerQuadra, lEmpiricalQuantileMethod, lSimIndex, recorder,
                        strResamplingMethod);
    backTransformInto(result, work.errors, work.u, work, sigma, mBackTransform, strResamplingMethod);
    // These entries follow those recorded during drawing, so the order per data set is lSimIndex,
    // cvObs for the empirical methods, cvY, cvErrors.
    if (bUnitTest && recorder != nullptr) {
        UnitTest_AddColumnVector(recorder, "cvY", result);
        UnitTest_AddColumnVector(recorder, "cvErrors", work.errors);
    }
} catch (...) {
    BmRethrowWithCallpath("simulateResampledY()", "BaseBMRegModel", BmStdConversion::Announce);
}
