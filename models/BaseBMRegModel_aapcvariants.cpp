// BaseBMRegModel AAPC evaluation variants: two pieces by the normal, full slope covariance, numerical derivatives.
#include <algorithm>
#include <cmath>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/SortingFuns.h"


namespace {

const char* const kClass = "BaseBMRegModel";

// Turns a slope on the log scale into a percent change: 0.02 gives 100 * (e^0.02 - 1), about 2.02.
// The sign is preserved, so zero stays zero. For strongly negative input the exponential vanishes
// next to 1 and the result is exactly -100.
double percent(double x) { return 100.0 * (std::exp(x) - 1.0); }

// The model-scale upper limit beyond which the percent value is reported as 1e50.
constexpr double kUpperCap = 80.0;

// The test is made on the model scale, before the exponential is taken. A limit of exactly 80 is
// still converted, to about 5.5e36, which lies below 1e50, so the order of limits is kept across
// the cap.
double cappedUpper(double x) { return x > kUpperCap ? 1e50 : percent(x); }

// The segment slopes and locations of one refit, and its AAPC slope over the range.
struct RefitSlopes {
    ColumnVector tau;
    ColumnVector slopes;
    // On the model scale, not a percent, so differences between refits can be divided by the step
    // directly.
    double aapc = 0.0;
};

RefitSlopes refitWithChange(BaseBMRegModel& model, const BaseBMRegModel_ModelInfo& input,
                            const OneDimensionArray<ColumnVector>& baseY, int32_t g, int32_t i, double change,
                            const ColumnVector& cvRange, int32_t k, const ColumnVector& cvX)
{
    RefitSlopes r;
    model.refitWithChangedObservation(r.tau, r.slopes, input, baseY, g, i, change, k, cvX);
    r.aapc = BaseBMRegModel::calcWeightedSlope(cvRange, cvX, r.tau, r.slopes);
    return r;
}

}  // namespace

// Fits again after adding dChange to one response and returns the new locations and segment
// slopes. g and i count from 1, so series g sits at array index g - 1. The work is done on a copy
// of the input, which leaves the caller's record unchanged for the next observation.
void BaseBMRegModel::refitWithChangedObservation(ColumnVector& cvTau, ColumnVector& cvSlopes,
                                                 const BaseBMRegModel_ModelInfo& input,
                                                 const OneDimensionArray<ColumnVector>& capcvBaseY, int32_t g,
                                                 int32_t i, double dChange, int32_t k, const ColumnVector& cvX)
try {
    BaseBMRegModel_ModelInfo info = input;
    // The responses change, so nothing prepared from the old ones may be reused.
    info.cBaseBMRegModel_FittingData = 0;
    // With no permuted series left, the copy holds just the responses set on the next line.
    info.capcvObsPermutedY.initialize(0);
    info.cBendMkActionData.capcvY = capcvBaseY;
    // Must follow the assignment of the base series, which would otherwise overwrite the change.
    // It adds to the base value: 12.0 with dChange -0.3 becomes 11.7.
    info.cBendMkActionData.capcvY[g - 1](i) += dChange;
    BaseBMRegModel_ModelOutput fit;
    fit_BaseBMRegModel(fit, info, 0, "NO", nullptr);
    cvTau = fit.cvTau;
    ColumnVector se, boundaries;
    getSegmentSlopes(fit.cBMMParameterResults.capmGeneralParam, fit.cBMMParameterResults.cvBetaChPTParam,
                     fit.lMBETA - 1, k, cvX, fit.cvTau, cvSlopes, se, boundaries);
} catch (...) {
    BmRethrowWithCallpath("refitWithChangedObservation()", kClass, BmStdConversion::Announce);
}

// Replaces the limits and flag of the t result by ones from the resampled slopes. Estimate,
// standard error, degrees of freedom, percent value, statistic and p-value remain those of
// calcAAPC_TZ(), so the p-value and the flag rest on different methods and can disagree.
ColumnVector BaseBMRegModel::calcAAPC_EmpiricalQuantile(double dSlope, double dSE, double dDF,
                                                        const ColumnVector& cvResampledSlopes, double dAlpha)
try {
    if (cvResampledSlopes.Nrows() < 1)
        BmGenerateExceptionf("Empirical-quantile limits need at least 1 resampled slope; %d were given",
                             "calcAAPC_EmpiricalQuantile()", static_cast<int>(cvResampledSlopes.Nrows()));
    ColumnVector r = calcAAPC_TZ(dSlope, dSE, dDF, dAlpha, BmString("TValue"), BmString("NO"));
    ColumnVector probabilities(2);
    // An alpha of 0.05 asks for the 0.025 and 0.975 quantiles, leaving half of alpha in either
    // tail.
    probabilities(1) = dAlpha / 2.0;
    probabilities(2) = 1.0 - dAlpha / 2.0;
    const ColumnVector q = CommonMath::quantile(cvResampledSlopes, probabilities, false);
    double lower = percent(q(1));
    // A quantile such as -40 rounds to exactly -100 percent. It is reported as -99.9999 instead,
    // so the lower limit stays above a complete decline.
    if (lower == -100.0) lower = 100.0 * (1e-6 - 1.0);
    const double upper = cappedUpper(q(2));
    r(5) = lower;
    r(6) = upper;
    r(7) = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
    return r;
} catch (...) {
    BmRethrowWithCallpath("calcAAPC_EmpiricalQuantile()", kClass, BmStdConversion::Announce);
}

// Combines one or two pieces into a weighted slope. A piece holds its slope in element 3, its
// standard error in 4 and its degrees of freedom in 5, unlike the nine-value result, which starts
// with those three. The weights are used as given, so they must sum to 1 for the result to be an
// average. With one weight cvB is not read.
ColumnVector BaseBMRegModel::calcAAPC_Normal(const ColumnVector& cvA, const ColumnVector& cvB, const ColumnVector& cvC,
                                             double dAlpha)
try {
    const int32_t n = cvC.Nrows();
    // The loop takes cvB for every index after the first, so a third weight would count that piece
    // twice.
    if (n > 2)
        BmGenerateExceptionf("%d weights were given for two pieces", "calcAAPC_Normal()", static_cast<int>(n));
    double s = 0.0;
    double se = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const ColumnVector& piece = i == 1 ? cvA : cvB;
        // Weights 0.6 and 0.4 with slopes 0.02 and -0.01 give 0.008. Standard errors 0.005 and
        // 0.01 give 0.003 + 0.004 = 0.007, where quadrature would give 0.005.
        s += cvC(i) * piece(3);
        // The standard errors are added, not combined in quadrature.
        se += cvC(i) * piece(4);
    }
    // Taken from the first piece and reported in the result; the limits below use the normal
    // quantile and do not depend on it.
    const double df = cvA(5);
    const ColumnVector R =
        CommonMath::testAndConfidenceInterval(true, {.estimate = s, .SE = se, .df = df, .alpha = dAlpha, .nullValue = 0.0});
    const double z = CommonMath::normalQuantile(1.0 - dAlpha / 2.0, 0.0, 1.0);
    ColumnVector r(9);
    r(1) = s;
    r(2) = se;
    r(3) = df;
    r(4) = percent(s);
    r(5) = percent(s - z * se);
    r(6) = cappedUpper(s + z * se);
    r(7) = R(7);
    r(8) = R(3);
    r(9) = R(4);
    return r;
} catch (...) {
    BmRethrowWithCallpath("calcAAPC_Normal()", kClass, BmStdConversion::Announce);
}

// Returns the next larger distinct value, the gap to it, the next smaller distinct value and the
// gap to that. For the sample 3, 5, 5, 9 and x = 5 the result is 9, 4, 3, 2.
ColumnVector BaseBMRegModel::neighbourValues(const ColumnVector& cvSample, double x)
try {
    const int32_t n = cvSample.Nrows();
    ColumnVector v(n + 1);
    for (int32_t i = 1; i <= n; ++i) v(i) = cvSample(i);
    // Adding x guarantees a match in the sorted values even when the sample does not contain it.
    // The first and last match then bound the run of ties, so neighbours differ from x and the
    // gaps are not zero.
    v(n + 1) = x;
    SortingFuns::sortColumnVector(v);
    int32_t first = 0;
    int32_t last = 0;
    for (int32_t i = 1; i <= n + 1; ++i) {
        if (v(i) == x) {
            if (first == 0) first = i;
            last = i;
        }
    }
    ColumnVector r(4);
    r = 0.0;
    if (first == 0) return r;  // x is not a number
    if (last == n + 1) {
        // With no larger value, x stands in for its own neighbour with a gap of 1. The difference
        // quotient on that side becomes 0 / 1 instead of a division by zero; the lower end is
        // treated the same way.
        r(1) = x;
        r(2) = 1.0;
    } else {
        r(1) = v(last + 1);
        r(2) = v(last + 1) - x;
    }
    if (first == 1) {
        r(3) = x;
        r(4) = 1.0;
    } else {
        r(3) = v(first - 1);
        r(4) = x - v(first - 1);
    }
    return r;
} catch (...) {
    BmRethrowWithCallpath("neighbourValues()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcAAPC_TauDerivatives(ColumnVector& cvDerivatives, const ColumnVector& cvRange,
                                             const ColumnVector& cvTau, const ColumnVector& cvSample,
                                             const ColumnVector& cvSlopes, const ColumnVector& cvX)
try {
    const int32_t k = cvTau.Nrows();
    const double s0 = calcWeightedSlope(cvRange, cvX, cvTau, cvSlopes);
    cvDerivatives.ReSize(k);
    for (int32_t i = 1; i <= k; ++i) {
        const ColumnVector nb = neighbourValues(cvSample, cvTau(i));
        ColumnVector up = cvTau;
        ColumnVector down = cvTau;
        up(i) = nb(1);
        down(i) = nb(3);
        const double sUp = calcWeightedSlope(cvRange, cvX, up, cvSlopes);
        const double sDown = calcWeightedSlope(cvRange, cvX, down, cvSlopes);
        // Averages the backward and forward quotients, as the two gaps may differ. With s0 = 0.02,
        // 0.016 at a gap of 2 below and 0.028 at a gap of 4 above, both quotients are 0.002 and so
        // is the result. The slopes are held fixed while one location moves.
        cvDerivatives(i) = 0.5 * ((s0 - sDown) / nb(4) + (sUp - s0) / nb(2));
    }
} catch (...) {
    BmRethrowWithCallpath("calcAAPC_TauDerivatives()", kClass, BmStdConversion::Announce);
}

// Fills row r from two refits, one with the observation raised by dDelta and one with it lowered.
// Columns 1 to k of mM take the location derivatives, k + 1 to 2k + 1 the slope derivatives, and
// cvD the AAPC derivative. dDelta must not be zero. Steps are equal on both sides, so the centre
// value cancels: 0.021 and 0.019 at a step of 0.01 give 0.1.
void BaseBMRegModel::calcObservationDerivatives(Matrix& mM, ColumnVector& cvD, int32_t r, int32_t g, int32_t i,
                                                double dDelta, const ColumnVector& cvRange,
                                                const BaseBMRegModel_ModelInfo& input,
                                                const OneDimensionArray<ColumnVector>& capcvBaseY,
                                                const ColumnVector& cvTau0, const ColumnVector& cvBeta0, double dS0,
                                                const ColumnVector& cvX)
try {
    const int32_t k = cvTau0.Nrows();
    const RefitSlopes plus = refitWithChange(*this, input, capcvBaseY, g, i, dDelta, cvRange, k, cvX);
    const RefitSlopes minus = refitWithChange(*this, input, capcvBaseY, g, i, -dDelta, cvRange, k, cvX);
    cvD(r) = 0.5 * ((plus.aapc - dS0) / dDelta + (dS0 - minus.aapc) / dDelta);
    for (int32_t b = 1; b <= k; ++b)
        mM(r, b) = 0.5 * ((plus.tau(b) - cvTau0(b)) / dDelta + (cvTau0(b) - minus.tau(b)) / dDelta);
    for (int32_t s = 1; s <= k + 1; ++s)
        mM(r, k + s) = 0.5 * ((plus.slopes(s) - cvBeta0(s)) / dDelta + (cvBeta0(s) - minus.slopes(s)) / dDelta);
} catch (...) {
    BmRethrowWithCallpath("calcObservationDerivatives()", kClass, BmStdConversion::Announce);
}

// Differentiates twice per observation: around capcvBaseY into mM1 and cvD1, and around the
// observed responses into mM2 and cvD2. That costs four refits per observation, 120 for 30
// observations. Both sets of series need the same shape, with N values in total.
void BaseBMRegModel::calcAAPC_DataDerivatives(Matrix& mM1, Matrix& mM2, ColumnVector& cvD1, ColumnVector& cvD2,
                                              const ColumnVector& cvRange, const BaseBMRegModel_ModelInfo& input,
                                              const OneDimensionArray<ColumnVector>& capcvBaseY,
                                              const ColumnVector& cvTau0, const ColumnVector& cvBeta0,
                                              const ColumnVector& cvX, double dStepFactor)
try {
    const int32_t N = input.cBendMkActionData.mV.Nrows();
    const int32_t k = cvTau0.Nrows();
    mM1.ReSize(N, 2 * k + 1);
    mM2.ReSize(N, 2 * k + 1);
    cvD1.ReSize(N);
    cvD2.ReSize(N);
    const double s0 = calcWeightedSlope(cvRange, cvX, cvTau0, cvBeta0);
    BaseBMRegModel_ModelInfo fine = input;
    // Every refit searches 14 extra candidates between neighbouring X values.
    fine.lNMidpt = 14;
    int32_t r = 0;
    for (int32_t g = 1; g <= capcvBaseY.GetSize().GetDimension(); ++g) {
        for (int32_t i = 1; i <= capcvBaseY[g - 1].Nrows(); ++i) {
            // Numbers the observations through all series, so the rows follow the order of the
            // stacked data and match the diagonal of mSqrtV.
            ++r;
            // The step follows the observation's own scale: a diagonal entry of 0.3 with factor 1
            // gives 0.03. A zero entry would make the step zero, and the quotients divide by it.
            const double delta = 0.1 * dStepFactor * input.mSqrtV(r, r);
            calcObservationDerivatives(mM1, cvD1, r, g, i, delta, cvRange, fine, capcvBaseY, cvTau0, cvBeta0, s0, cvX);
            calcObservationDerivatives(mM2, cvD2, r, g, i, delta, cvRange, fine, input.cBendMkActionData.capcvY,
                                       cvTau0, cvBeta0, s0, cvX);
        }
    }
} catch (...) {
    BmRethrowWithCallpath("calcAAPC_DataDerivatives()", kClass, BmStdConversion::Announce);
}

// Uses the full covariance of the segment slopes, where calcAAPCTable() treats them as
// independent. A range without overlap throws here, while the table reports a slope of 0 for it.
ColumnVector BaseBMRegModel::calcAAPC_Interval(const ColumnVector& cvRange, int32_t p, int32_t k,
                                               const OneDimensionArray<Matrix>& capmTables, const ColumnVector& cvTheta,
                                               const ColumnVector& cvX, const ColumnVector& cvTau, const Matrix& mXWX,
                                               double dSSE, double dDF, BmString strMethod, double dAlpha)
try {
    const Matrix V = calcEstimateCovariance(mXWX, dSSE, dDF);
    const Matrix C = calcSlopeCovariance(p, k, V);
    ColumnVector slopes, se, boundaries;
    getSegmentSlopes(capmTables, cvTheta, p, k, cvX, cvTau, slopes, se, boundaries);
    double total = 0.0;
    const ColumnVector lengths = calcSegmentOverlaps(boundaries, cvRange(1), cvRange(2), total);
    if (total == 0.0)
        BmGenerateExceptionf("The range [%g, %g] has no length inside the segments", "calcAAPC_Interval()",
                             cvRange(1), cvRange(2));
    double s = 0.0;
    double unused = 0.0;
    calcUncorrelatedAAPC(slopes, se, lengths, total, k + 1, s, unused);
    ColumnVector w(k + 1);
    for (int32_t j = 1; j <= k + 1; ++j) w(j) = lengths(j) / total;
    // Cross terms count. Weights 0.6 and 0.4, variances of 0.0001 and a covariance of -0.00005
    // give 0.000028; without the covariance it would be 0.000052.
    const double variance = ((w.t() * C) * w).AsScalar();
    const double sd = std::sqrt(variance);
    const ColumnVector R9 =
        CommonMath::testAndConfidenceInterval(true, {.estimate = s, .SE = sd, .df = dDF, .alpha = dAlpha, .nullValue = 0.0});
    // A method other than "TValue" selects the normal quantile, including a misspelt one.
    const double q = strMethod == "TValue" ? CommonMath::tQuantile(1.0 - dAlpha / 2.0, dDF)
                                           : CommonMath::normalQuantile(1.0 - dAlpha / 2.0, 0.0, 1.0);
    ColumnVector r(9);
    r(1) = s;
    r(2) = sd;
    r(3) = dDF;
    r(4) = percent(s);
    r(5) = percent(s - q * sd);
    r(6) = cappedUpper(s + q * sd);
    // The flag, statistic and p-value stay those of the normal distribution.
    r(7) = R9(7);
    r(8) = R9(3);
    r(9) = R9(4);
    return r;
} catch (...) {
    BmRethrowWithCallpath("calcAAPC_Interval()", kClass, BmStdConversion::Announce);
}

// Returns a reference to the member matrix, so the next call overwrites the earlier result; copy
// it when two products are needed at once. Mode 0 treats mB as diagonal and ignores its other
// elements, and mA then needs as many columns as that diagonal has entries.
Matrix& BaseBMRegModel::multiplyIntoWorkMatrix(const Matrix& mA, const Matrix& mB, int32_t lMode)
try {
    if (lMode == 0) {
        const int32_t n = std::min(mB.Nrows(), mB.Ncols());
        Matrix D(n, n);
        // Fills the diagonal alone and relies on a new Matrix holding zeros elsewhere.
        for (int32_t i = 1; i <= n; ++i) D(i, i) = mB(i, i);
        mWorkMatrix = mA * D;
    } else {
        mWorkMatrix = mA * mB;
    }
    return mWorkMatrix;
} catch (...) {
    BmRethrowWithCallpath("multiplyIntoWorkMatrix()", kClass, BmStdConversion::Announce);
}
