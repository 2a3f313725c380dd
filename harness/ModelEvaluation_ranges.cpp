// ModelEvaluation over twelve fixed ranges: the special AAPC table by method, and the evaluation table of texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "harness/HarnessAction.h"
#include "harness/ModelEvaluation.h"

#include "harness/detail/WeightedDesign.h"
#include "models/BaseBMRegModel.h"
#include "models/ForAllBendMkAction.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"
#include "stats/RandomZeroToOne.h"

namespace {

// Scores one fitted trend model over a fixed set of ranges by many AAPC methods and turns the
// results into tables and a text trace. evaluateAAPCRanges is the driver: it builds the ranges,
// prepares the inputs that do not depend on the range once, then fills one block of rows per
// method and stores the table in the model. The resampled fits and the caller's generator are
// shared state, so the order of the calls matters: the slopes for the resampling variants are read
// from fits that an earlier method set call left behind. evaluateAPCEmpiricalCDF runs the same
// inputs per segment, while buildEvaluationTable and traceText only format finished results.
const char* const kClass = "ModelEvaluation";

// One method row of the special table: range start and end, then the nine
// values of the summary.
void writeRow(Matrix& S, int32_t method, int32_t range, double start, double end, const ColumnVector& summary)
{
    // Rows are grouped by method and, inside a method, by range, both counted from 1. With twelve
    // ranges, method 7 and range 3 give row 3 + 12 * 6 = 75. The rows built from method 7 further
    // down repeat this formula by hand, so both must change together.
    const int32_t row = range + ModelEvaluation::kEvaluationRanges * (method - 1);
    S(row, 1) = start;
    S(row, 2) = end;
    for (int32_t c = 1; c <= 9; ++c) S(row, c + 2) = summary(c);
}

// What the regression models' method set reads besides the model: the
// covariance of the general parameters, the weights of the series, the
// caller's generator and the resampled fits, made once and shared by every
// range and method that resamples.
struct MethodInputs {
    // In the general layout, where slopes stand in the even rows and columns.
    Matrix hatSigma;
    Matrix mW, mV, mSqrtW, mSqrtV;
    // Not owned: it points at the generator given to methodInputs, which must outlive this struct.
    ClassesRandomFuns::RandomZeroToOne* generator = nullptr;
    // Handed to each method set call and later read by resampledSlopes, so it has to stay the same
    // object from one call to the next.
    OneDimensionArray<BaseBMRegModel_ModelOutput> resamples;
    BaseBMRegModel base;
};

// Gathers what stays the same for all ranges of one fitted model. The general parameter count
// excluding x is lMBETA - 1, which is why that value is passed here and in the method set calls.
MethodInputs methodInputs(const BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator)
{
    MethodInputs in;
    const BMMParameterResults& pr = model.paramResults;
    in.hatSigma = BaseBMRegModel::calcSelectedCovariance(pr.lMBETA - 1, model.lBMNum, model.mXWX, model.dSSE, pr.dDF,
                                                         model.cvTau, model.actionOptions.lJumpModel != 0);
    const SymmetricMatrix& V = model.actionData.mV;
    ColumnVector variances(V.Nrows());
    for (int32_t i = 1; i <= V.Nrows(); ++i) variances(i) = V(i, i);
    // Only the diagonal of mV is used. Without any variances the four weight matrices stay empty
    // instead of being built from an empty vector.
    if (variances.Nrows() > 0)
        ForAllBendMkAction::buildWeightMatrices(in.mSqrtW, in.mSqrtV, in.mW, in.mV, variances, model.dPhi,
                                                model.actionOptions.lAutoCorrelation);
    in.generator = &generator;
    return in;
}

// The regression models' AAPC method set with a method word (and an option
// word for its test), in the short layout.
ColumnVector methodSet(const BasicBendMkResults& model, const ColumnVector& range, const char* method,
                       const char* option, MethodInputs& in)
{
    // The argument in is not const because the call below can advance the generator and fill the
    // resampled fits. The result is converted to the short layout, whose nine values are what
    // writeRow copies.
    const BMMParameterResults& pr = model.paramResults;
    const BendMkActionOptions& o = model.actionOptions;
    BmString modelWord, logWord, searchWord;
    BaseBMRegModel::getModelWords(modelWord, logWord, searchWord, o.lIndicatorModelType, o.lIndicatorLogModel,
                                  o.lSearchMethod);
    // The resampled data sets continue the caller's generator ("NO" would
    // reseed it from the options).
    const ColumnVector longLayout = in.base.calc_AAPC_MethodSet_Interface(
        *in.generator, range, model.lMBETA - 1, model.lBMNum, pr.dDF, pr.capmGeneralParam, pr.cvBetaChPTParam, model.cvObsX,
        model.cvTau, in.hatSigma, model.dAAPCSigLevel, o.dAlpha, model.dBMSigLevel, model.dAPCSigLevel,
        o.dClstSigLevel, BmString(method), in.resamples, model.actionData, in.mW, in.mV, in.mSqrtW, in.mSqrtV,
        modelWord, logWord, searchWord, o.lJumpModel, o.dJumpPoint, o.lNEnd, o.lNBetwn, o.lNMidpt, model.capcvPredY,
        model.capcvErrors, o.dSeed, o.lNumPerm, model.cvBetaDelta, model.dSSE, model.dDegreeFreedom, 0, 0, 0, 0,
        false, nullptr, BmString(option), BmString("YES"));
    return BaseBMRegModel::convert_AAPCResults_longtoshort(longLayout, pr.dDF);
}

// The AAPC slopes over the range of the resampled fits the method set made
// (positions 2 .. B of its sample; position 1 is the fitted slope).
ColumnVector resampledSlopes(const BasicBendMkResults& model, const ColumnVector& range, const MethodInputs& in)
{
    const BMMParameterResults& pr = model.paramResults;
    const int32_t B = model.actionOptions.lNumPerm;
    // Position 1 of the resampled fits is the fitted model, so B positions carry B - 1 resampled
    // fits, and the message counts them that way. This holds only after a method set that
    // resamples has run with the same inputs.
    if (in.resamples.GetSize().GetDimension() < B || B < 2)
        BmException::Generatef("The resampling methods need %d resampled fits; %d were made.", kClass,
                               static_cast<int>(B > 1 ? B - 1 : 1),
                               static_cast<int>(in.resamples.GetSize().GetDimension() > 0
                                                    ? in.resamples.GetSize().GetDimension() - 1
                                                    : 0));
    ColumnVector sample;
    double sd = 0.0;
    BaseBMRegModel::handle_resampleresults(sample, sd, in.resamples, range, pr.lMBETA - 1, model.lBMNum, B, 0.0,
                                           BmString("EmpCDFQuantile"));
    // Shifts the sample down by one place to drop the fitted slope: sample(2) becomes slopes(1),
    // and B = 1000 leaves 999 values.
    ColumnVector slopes(B - 1);
    for (int32_t j = 2; j <= B; ++j) slopes(j - 1) = sample(j);
    return slopes;
}

// The nine values of a trend with its SE and limits given on the model scale.
ColumnVector summaryWithLimits(double trend, double se, double df, double lowerExponent, double upperExponent)
{
    // The quantile 0 leaves the limits at the trend; they are then replaced.
    ColumnVector r = ModelEvaluation::aapcSummary(trend, se, df, 0.0);
    // Limits go from the log scale to percent change: an exponent of 0.01 gives about 1.005 and
    // one of 0.03 about 3.045.
    double lower = 100.0 * (std::exp(lowerExponent) - 1.0);
    // For a very negative exponent, below about -37, exp() - 1 rounds to exactly -1. The limit is
    // then set to -99.9999 so that a total decline of -100 is not reported.
    if (lower == -100.0) lower = 100.0 * (1e-6 - 1.0);
    // Exponents above 80 are replaced by a fixed 1e50, which also keeps exp() from overflowing to
    // infinity.
    const double upper = upperExponent > 80.0 ? 1e50 : 100.0 * (std::exp(upperExponent) - 1.0);
    r(5) = lower;
    r(6) = upper;
    // Significant means that the interval excludes 0. Both tests are strict, so a limit of exactly
    // 0 counts as not significant.
    r(7) = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
    return r;
}

// The rows and columns of the k + 1 slopes (2, 4, ..., 2k + 2) of a covariance in the general layout.
Matrix slopeBlock(const Matrix& general, int32_t k)
{
    // The array is indexed from 0 but holds matrix positions counted from 1: k = 2 gives 2, 4, 6,
    // so the result is a 3 by 3 block in segment order.
    OneDimensionArray<int32_t> idx(k + 1);
    for (int32_t i = 0; i <= k; ++i) idx[i] = 2 * (i + 1);
    return MatrixOperation::subMatrixByIndex(idx, idx, general);
}

// The variance of the weighted sum of slopes w'b when C is the covariance of b. The size of C must
// equal the length of w.
double quadraticForm(const ColumnVector& w, const Matrix& C) { return ((w.t() * C) * w).AsScalar(); }

}  // namespace

namespace ModelEvaluation {

// Returns eight rows: four kinds of interval around the fitted slope, then the same four with the
// half-variance shift. The caller maps these positions to method numbers, so their order is part
// of the contract.
OneDimensionArray<ColumnVector> calcRangeAAPCResampled(const BasicBendMkResults& model, const ColumnVector& range,
                                                       const ColumnVector& resampledSlopes)
try {
    const int32_t n = resampledSlopes.Nrows();
    // A standard deviation needs two values, so a shorter sample is refused here;
    // evaluateAAPCRanges tests the same limit first and skips the call.
    if (n < 2)
        BmException::Generatef("The resampling variants need at least 2 resampled slopes; %d were given.", kClass,
                               static_cast<int>(n));
    const double df = model.paramResults.dDF;
    const double alpha = model.dAAPCSigLevel;
    ColumnVector own;
    model.calcAAPC(range, own);
    // The first value of calcAAPC is used as the slope on the log scale, the same scale as the
    // resampled slopes it is combined with below.
    const double s0 = own(1);
    const double sd = HarnessAction::standardDeviation(resampledSlopes);
    double mean = 0.0;
    for (int32_t j = 1; j <= n; ++j) mean += resampledSlopes(j);
    mean /= n;
    ColumnVector probabilities(2);
    probabilities(1) = alpha / 2.0;
    probabilities(2) = 1.0 - alpha / 2.0;
    const ColumnVector Q = CommonMath::quantile(resampledSlopes, probabilities, false);
    // Only the word "TValue" selects the t quantile; every other quantile type takes the normal
    // one. It affects the first row of each half, since the other three take their limits from the
    // sample.
    const double q = model.actionOptions.strQuantileType == "TValue"
                         ? CommonMath::tQuantile(1.0 - alpha / 2.0, df)
                         : CommonMath::normalQuantile(1.0 - alpha / 2.0, 0.0, 1.0);
    OneDimensionArray<ColumnVector> rows(8);
    for (int32_t half = 0; half <= 1; ++half) {
        // The half-variance variants: exp(s + sd^2 / 2) is the mean of a
        // log-normal with log-scale mean s and SD sd.
        const double shift = half == 1 ? 0.5 * sd * sd : 0.0;
        const double t = s0 + shift;
        const int32_t at = 4 * half;
        // Symmetric interval: the resampled spread serves as the SE around the fitted slope.
        rows[at] = aapcSummary(t, sd, df, q);
        // Percentile interval: the sample quantiles themselves are the limits, so they need not be
        // symmetric around the trend.
        rows[at + 1] = summaryWithLimits(t, sd, df, Q(1) + shift, Q(2) + shift);
        // Reflected interval: the quantiles are mirrored at the fitted slope, so the upper one
        // yields the lower limit. With s0 = 0.02 and quantiles 0.01 and 0.04 the limits are 0.00
        // and 0.03 before the shift.
        rows[at + 2] = summaryWithLimits(t, sd, df, 2.0 * s0 - Q(2) + shift, 2.0 * s0 - Q(1) + shift);
        // Recentred interval: the quantiles are moved by the gap between the fitted slope and the
        // sample mean. With s0 = 0.02, a mean of 0.025 and quantiles 0.01 and 0.04 the limits are
        // 0.005 and 0.035 before the shift.
        rows[at + 3] = summaryWithLimits(t, sd, df, Q(1) + (s0 - mean) + shift, Q(2) + (s0 - mean) + shift);
    }
    return rows;
} catch (...) {
    // This handler has no return value to give, so the function relies on rethrowAnnounced leaving
    // by an exception. The other handlers here follow the same pattern.
    bm_harness_detail::rethrowAnnounced("calcRangeAAPCResampled()", kClass);
}

// Rows are ranges, counted from 1 in the column order of the ranges matrix, and columns are
// resamples. If no resampling took place there are no columns and the result is empty.
ColumnVector WeightedTerms::resampledRow(int32_t range) const
{
    ColumnVector v(resampledSlopes.Ncols());
    for (int32_t j = 1; j <= resampledSlopes.Ncols(); ++j) v(j) = resampledSlopes(range, j);
    return v;
}

// Prepares several covariances of the k + 1 segment slopes, so that calcRangeAAPCWeighted only has
// to apply the weights of a range. The matrix inversion and the resampling are thus done once per
// model, not once per range.
WeightedTerms weightedTerms(const BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                            const Matrix& ranges, bool noSim)
try {
    WeightedTerms t;
    const BMMParameterResults& pr = model.paramResults;
    const BendMkActionData& data = model.actionData;
    const int32_t k = model.lBMNum;
    const int32_t m = model.lMBETA;
    const int32_t p = m - 1;
    const int32_t G = data.capcvX.GetSize().GetDimension();
    const bool jump = model.actionOptions.lJumpModel != 0;
    t.selected = slopeBlock(
        BaseBMRegModel::calcSelectedCovariance(p, k, model.mXWX, model.dSSE, pr.dDF, model.cvTau, jump), k);

    ColumnVector variances(data.mV.Nrows());
    for (int32_t i = 1; i <= data.mV.Nrows(); ++i) variances(i) = data.mV(i, i);
    const int32_t N = variances.Nrows();
    Matrix mSqrtW, mSqrtV, mW, mV;
    ForAllBendMkAction::buildWeightMatrices(mSqrtW, mSqrtV, mW, mV, variances, model.dPhi,
                                            model.actionOptions.lAutoCorrelation);
    // The design of the fitted placement: the fixed columns, x from its
    // smallest value (slopes do not change with the origin of x), the k
    // hinges (x - tau_j)+ and, with a jump, 1(x >= jump point).
    const int32_t P = m + k + (jump ? 1 : 0);
    const Matrix X = bm_harness_detail::placementDesign(model, N, m, p, jump, false, kClass);
    int32_t row = 0;
    for (int32_t g = 0; g < G; ++g) row += data.capcvX[g].Nrows();
    const ColumnVector e = MatrixOperation::stackVectors(model.capcvErrors);
    // The products below pair row i of the design with residual i and weight i, so the X values,
    // the residuals and the variances must agree in number before any of them is formed.
    if (row != N || e.Nrows() != N)
        BmException::Generatef("The data hold %d X values and %d residuals for %d variances.", kClass,
                               static_cast<int>(row), static_cast<int>(e.Nrows()), static_cast<int>(N));
    // A is the weighted normal matrix X'WX. A generalized inverse is taken, so a design with
    // dependent columns still yields a matrix; the rank it reports is not used afterwards.
    const SymmetricMatrix A((X.t() * mW) * X);
    Matrix Ainv;
    int16_t rank = 0;
    (void)MatrixOperation::generalizedInverse(A, Ainv, rank);
    // Slope i is b + d_1 + ... + d_(i-1).
    Matrix L(k + 1, P);
    // L turns the coefficients, which hold one slope and its changes, into slopes per segment. For
    // i = 3 the ones stand in columns m, m + 1 and m + 2, so slope 3 is b + d_1 + d_2.
    for (int32_t i = 1; i <= k + 1; ++i) {
        L(i, m) = 1.0;
        for (int32_t j = 1; j < i; ++j) L(i, m + j) = 1.0;
    }
    // This covariance takes the weights as the true inverse variances, so unlike the selected one
    // it is not given the model's SSE or degrees of freedom.
    t.known = (L * Ainv) * L.t();
    const Matrix Xw = mSqrtW * X;
    const ColumnVector u = mSqrtW * e;
    // Middle part of the sandwich estimate: the sum over observations of the squared weighted
    // residual times the outer product of the weighted design row. Both factors must use the same
    // square root weights, or the residuals would not match their rows.
    Matrix meat(P, P);
    for (int32_t a = 1; a <= P; ++a)
        for (int32_t b = 1; b <= P; ++b) {
            double sum = 0.0;
            for (int32_t r = 1; r <= N; ++r) sum += Xw(r, a) * u(r) * u(r) * Xw(r, b);
            meat(a, b) = sum;
        }
    t.sandwich = (L * ((Ainv * meat) * Ainv)) * L.t();
    // Small-sample factor for the sandwich variance: N = 20 observations and P = 4 coefficients
    // give 20 / 16 = 1.25. It is kept apart so that the plain and the scaled variant can share one
    // matrix.
    t.hc1Factor = static_cast<double>(N) / static_cast<double>(N - P);

    const int32_t B = model.actionOptions.lNumPerm;
    // Without resampling resampledSlopes keeps no columns, which calcRangeAAPCWeighted takes as
    // the sign to leave out its sixth row.
    if (!noSim && B > 2) {
        BaseBMRegModel_ModelInfo info;
        HarnessAction::fillBaseModelInfo(info, data, model.actionOptions, k, mW, mV, mSqrtW, mSqrtV);
        BaseBMRegModel_ModelOutput fitted;
        double bic = 0.0;
        HarnessAction::modelOutputFromResults(fitted, bic, model);
        BaseBMRegModel resampler;
        // All ranges are passed in one call, so they are evaluated on the same resamples. The call
        // uses the caller's generator, so moving it before or after other resampling steps can
        // change their random numbers.
        resampler.resampleForAAPC(generator, t.resampledSlopes, ranges, info, fitted, B);
    }
    return t;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("weightedTerms()", kClass);
}

// Computes one trend and gives it five different standard errors, plus a row with sample limits if
// resamples exist. rangeIndex must be the column that this range had in the matrix given to
// weightedTerms, or the sample would belong to another range.
OneDimensionArray<ColumnVector> calcRangeAAPCWeighted(const BasicBendMkResults& model, const ColumnVector& range,
                                                      int32_t rangeIndex, const WeightedTerms& terms)
try {
    const BMMParameterResults& pr = model.paramResults;
    const int32_t k = model.lBMNum;
    const ColumnVector boundaries = BaseBMRegModel::segmentBoundaries(model.cvObsX, model.cvTau);
    const ColumnVector w = BaseBMRegModel::calcAAPCWeights(boundaries, range(1), range(2));
    ColumnVector slopes, se, unused;
    BaseBMRegModel::getSegmentSlopes(pr.capmGeneralParam, pr.cvBetaChPTParam, pr.lMBETA - 1, k, model.cvObsX,
                                     model.cvTau, slopes, se, unused);
    const double trend = BaseBMRegModel::dotProduct(w, slopes);
    // Leaves out the covariances between slopes. With weights 0.25 and 0.75, variances 0.04 and
    // 0.01 and covariance -0.005 it gives 0.008125, while the full quadratic form gives 0.00625.
    double diagonal = 0.0;
    for (int32_t i = 1; i <= k + 1; ++i) diagonal += w(i) * w(i) * terms.selected(i, i);
    const double sandwich = quadraticForm(w, terms.sandwich);
    // The order here fixes the method numbers: the caller writes entry v as method 23 + v.
    const double variances[5] = {quadraticForm(w, terms.selected), diagonal, quadraticForm(w, terms.known),
                                 sandwich, terms.hc1Factor * sandwich};
    const bool resampled = terms.resampledSlopes.Ncols() > 0;
    OneDimensionArray<ColumnVector> rows(resampled ? 6 : 5);
    const double alpha = model.dAAPCSigLevel;
    // The absolute value keeps the root real if a quadratic form comes out negative. The word
    // "TValue" is fixed here, so these rows do not follow the quantile type in the options.
    for (int32_t v = 0; v < 5; ++v)
        rows[v] = BaseBMRegModel::calcAAPC_TZ(trend, std::sqrt(std::fabs(variances[v])), pr.dDF, alpha,
                                              BmString("TValue"), BmString("NO"));
    if (resampled) {
        const ColumnVector sample = terms.resampledRow(rangeIndex);
        rows[5] = BaseBMRegModel::calcAAPC_EmpiricalQuantile(trend, HarnessAction::standardDeviation(sample), pr.dDF,
                                                             sample, alpha);
    }
    return rows;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("calcRangeAAPCWeighted()", kClass);
}

void fixedRanges(const ColumnVector& cvX, Matrix& ranges, OneDimensionArray<BmString>& labels)
try {
    if (cvX.Nrows() == 0) BmException::Generatef("The series has no X values; at least 1 is needed.", kClass);
    const double minX = cvX.Minimum();
    // n is the span of the X values and not their count: 1990 to 2009 gives n = 20, even if years
    // in between are absent.
    const double n = cvX.Maximum() - minX + 1.0;
    // Positions 1..n first; fractions of n are kept as they are.
    const double starts[kEvaluationRanges] = {1.0,         n - 4.0,     n - 9.0,         1.0,
                                              n / 4.0,     n / 4.0,     n / 4.0,         n / 2.0,
                                              n / 2.0,     5.0 * n / 8.0, 9.0 * n / 10.0, 31.0};
    const double ends[kEvaluationRanges] = {n,           n,           n,           5.0 * n / 8.0,
                                            5.0 * n / 8.0, 3.0 * n / 4.0, 7.0 * n / 8.0, 3.0 * n / 4.0,
                                            7.0 * n / 8.0, 7.0 * n / 8.0, n,           n};
    const char* const names[kEvaluationRanges] = {"[1,         n]", "[n-4,       n]", "[n-9,       n]",
                                                  "[1,     n*5/8]", "[n*1/4, n*5/8]", "[n*1/4, n*3/4]",
                                                  "[n*1/4, n*7/8]", "[n*1/2, n*3/4]", "[n*1/2, n*7/8]",
                                                  "[n*5/8, n*7/8]", "[n*9/10,    n]", "[31,        n]"};
    ranges.ReSize(2, kEvaluationRanges);
    labels.initialize(kEvaluationRanges);
    for (int32_t r = 0; r < kEvaluationRanges; ++r) {
        // Position 1 maps to the smallest X. For 1990 to 2009 the range [n-4, n] becomes 2005 to
        // 2009, and [n*1/4, n*5/8] becomes 1994 to 2001.5. The starts, ends and names are read by
        // the same index, so the three lists must stay in step.
        ranges(1, r + 1) = starts[r] + minX - 1.0;
        ranges(2, r + 1) = ends[r] + minX - 1.0;
        labels[r] = names[r];
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("fixedRanges()", kClass);
}

// Changes the model: the interval labels and the method count are set at the start, the table
// itself only at the end. An exception in between therefore leaves the earlier table next to the
// new labels and count.
void evaluateAAPCRanges(BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                        const std::string& dumpFolder, RangeEvaluationTrace* trace)
try {
    Matrix ranges;
    fixedRanges(model.cvObsX, ranges, model.capstrIntervalInfo);
    model.lNumAAPCMethods = kEvaluationMethods;
    Matrix S(kEvaluationMethods * kEvaluationRanges, 11);
    // Rows that are skipped later stay at zero in all columns, including start and end. The 11
    // columns are these two and the nine summary values.
    S = 0.0;
    if (trace != nullptr) {
        trace->ranges = ranges;
        trace->scalars.ReSize(6);
        trace->scalars(1) = model.lBMNum;
        trace->scalars(2) = model.lMBETA;
        trace->scalars(3) = model.dSSE;
        trace->scalars(4) = model.dDegreeFreedom;
        trace->scalars(5) = model.paramResults.dDF;
        trace->scalars(6) = model.dAAPCSigLevel;
        trace->tau = model.cvTau;
        trace->betaDelta = model.cvBetaDelta;
        // One empty vector per range is set up first, so a skipped range keeps its place in the
        // trace and traceText leaves it out.
        trace->resampled.initialize(kEvaluationRanges);
        trace->resampledWeighted.initialize(kEvaluationRanges);
        trace->observationDerivatives.initialize(kEvaluationRanges);
    }
    const BMMParameterResults& pr = model.paramResults;
    // Without fitted parameters the loop below does not run, and the table is still stored, filled
    // with zeros.
    const bool fitted = pr.lMBETA > 0 && pr.cvBetaChPTParam.Nrows() > 0;
    const bool zValue = model.actionOptions.strQuantileType == "ZValue";
    const int32_t k = model.lBMNum;
    const int32_t p = pr.lMBETA - 1;
    const bool noSim = model.actionOptions.strResamplingMethod == "NoSim";
    MethodInputs in;
    LocationTerms terms;
    WeightedTerms weighted;
    if (fitted) {
        in = methodInputs(model, generator);
        terms = locationTerms(model, true);
        if (trace != nullptr) {
            const int32_t N = terms.step.Nrows();
            trace->refitLocations.initialize(N);
            for (int32_t i = 0; i < N; ++i) {
                // Both sets of refitted locations go into one vector: places 1 to k hold tauUp and
                // places k + 1 to 2k hold tauDown.
                ColumnVector both(2 * k);
                for (int32_t b = 1; b <= k; ++b) {
                    both(b) = terms.tauUp[i](b);
                    both(k + b) = terms.tauDown[i](b);
                }
                trace->refitLocations[i] = both;
            }
        }
        if (trace != nullptr) {
            ColumnVector se, boundaries;
            BaseBMRegModel::getSegmentSlopes(pr.capmGeneralParam, pr.cvBetaChPTParam, p, k, model.cvObsX,
                                             model.cvTau, trace->slopes, se, boundaries);
        }
        weighted = weightedTerms(model, generator, ranges, noSim);
    }
    const char* const empirical = zValue ? "EmpCDFZ" : "EmpCDFT";
    for (int32_t r = 1; r <= kEvaluationRanges && fitted; ++r) {
        const double a = ranges(1, r);
        const double b = ranges(2, r);
        // Written as a negation so that a NaN bound is skipped too. The range that starts at
        // position 31 needs n above 31; for n = 20 it would start after its end, and for n = 31 it
        // would be a single point.
        if (!(a < b)) continue;
        ColumnVector range(2);
        range(1) = a;
        range(2) = b;
        ColumnVector summary, first;
        writeRow(S, 1, r, a, b, methodSet(model, range, "UncorrelatedVariance", "", in));
        // One calculation serves two methods: the summary goes to method 2, and the values
        // returned through first go to method 9.
        calcRangeAAPC(model, range, summary, 2, dumpFolder, &terms, &first);
        writeRow(S, 2, r, a, b, summary);
        writeRow(S, 9, r, a, b, first);
        calcRangeAAPC(model, range, summary, 3, dumpFolder, &terms);
        writeRow(S, 3, r, a, b, summary);
        if (trace != nullptr) trace->observationDerivatives[r - 1] = observationDerivatives(model, terms, range);
        calcRangeAAPC(model, range, summary, 4, dumpFolder);
        writeRow(S, 4, r, a, b, summary);
        if (!noSim) {
            writeRow(S, 5, r, a, b, methodSet(model, range, empirical, "", in));
            writeRow(S, 6, r, a, b, methodSet(model, range, empirical, "UseZForPValue", in));
            writeRow(S, 10, r, a, b, methodSet(model, range, "EmpCDFQuantile", "", in));
            // Must follow the method set calls above, since it reads the resampled fits they leave
            // in the shared inputs.
            const ColumnVector sample = resampledSlopes(model, range, in);
            if (trace != nullptr) trace->resampled[r - 1] = sample;
            // A spread needs at least 2 resampled slopes; with fewer the variants stay empty.
            if (sample.Nrows() >= 2) {
                const OneDimensionArray<ColumnVector> variants = calcRangeAAPCResampled(model, range, sample);
                // The first variant has its own number, 11; the other seven continue from 16. So
                // the percentile, reflected and recentred rows are 16, 17 and 18, and the
                // half-variance rows are 19 to 22.
                const int32_t slots[8] = {11, 16, 17, 18, 19, 20, 21, 22};
                for (int32_t v = 0; v < 8; ++v) writeRow(S, slots[v], r, a, b, variants[v]);
            }
        }
        calcRangeAAPC(model, range, summary, 7, dumpFolder);
        writeRow(S, 7, r, a, b, summary);
        writeRow(S, 8, r, a, b, methodSet(model, range, "FirstLastT", "", in));
        // Method 12 is filled only for the quantile type "ZValue"; otherwise its rows stay at
        // zero.
        if (zValue) writeRow(S, 12, r, a, b, methodSet(model, range, "FirstLastT", "UseZForCI", in));
        writeRow(S, 13, r, a, b,
                 BaseBMRegModel::calcAAPC_Interval(range, p, k, pr.capmGeneralParam, pr.cvBetaChPTParam,
                                                   model.cvObsX, model.cvTau, model.mXWX, model.dSSE, pr.dDF,
                                                   model.actionOptions.strQuantileType, model.dAAPCSigLevel));
        // Methods 14 and 15 rest on method 7's row (its Trend, dSETrend and
        // dDF in places 3, 4 and 5), method 14 with the factor 2/3.
        ColumnVector row7(11);
        // Reads method 7 back from the table, offset by six blocks of ranges, so that row must
        // have been written earlier in the same pass.
        for (int32_t c = 1; c <= 11; ++c) row7(c) = S(r + kEvaluationRanges * 6, c);
        ColumnVector twoThirds(1), one(1);
        twoThirds(1) = 2.0 / 3.0;
        one(1) = 1.0;
        writeRow(S, 14, r, a, b, BaseBMRegModel::calcAAPC_Normal(row7, row7, twoThirds, model.dAAPCSigLevel));
        writeRow(S, 15, r, a, b, BaseBMRegModel::calcAAPC_Normal(row7, row7, one, model.dAAPCSigLevel));
        const OneDimensionArray<ColumnVector> segmentWeight = calcRangeAAPCWeighted(model, range, r, weighted);
        // Covers methods 23 to 27, and 28 only when weightedTerms has resampled. The number of
        // rows returned decides it, so no separate test is needed here.
        for (int32_t v = 0; v < segmentWeight.GetSize().GetDimension(); ++v)
            writeRow(S, 23 + v, r, a, b, segmentWeight[v]);
        if (trace != nullptr && !noSim) trace->resampledWeighted[r - 1] = weighted.resampledRow(r);
    }
    model.mSpecialAAPCs = S;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("evaluateAAPCRanges()", kClass);
}

// Writes one line per vector: name, index and values. Entries for the whole series carry index 0,
// those for a range or a refit count from 1.
std::string traceText(const RangeEvaluationTrace& trace)
try {
    std::string text;
    char buffer[40];
    auto line = [&](const char* name, int32_t r, const ColumnVector& v) {
        // An empty vector writes no line, so a reader has to match lines by name and index and not
        // by position.
        if (v.Nrows() == 0) return;
        text += name;
        text += " " + std::to_string(r);
        for (int32_t i = 1; i <= v.Nrows(); ++i) {
            // 17 significant digits are enough to read a double back unchanged. The longest
            // result, with sign, exponent and leading blank, is well below the 40 characters of
            // the buffer.
            std::snprintf(buffer, sizeof buffer, " %.17g", v(i));
            text += buffer;
        }
        text += "\n";
    };
    line("scalars", 0, trace.scalars);
    line("tau", 0, trace.tau);
    line("slopes", 0, trace.slopes);
    line("betaDelta", 0, trace.betaDelta);
    for (int32_t i = 0; i < trace.refitLocations.GetSize().GetDimension(); ++i)
        line("refitLocations", i + 1, trace.refitLocations[i]);
    for (int32_t r = 1; r <= trace.ranges.Ncols(); ++r) {
        ColumnVector range(2);
        range(1) = trace.ranges(1, r);
        range(2) = trace.ranges(2, r);
        line("range", r, range);
        // The sizes are tested because these arrays can be shorter than the ranges, for example in
        // a trace where only the ranges were set.
        if (r <= trace.resampled.GetSize().GetDimension()) line("resampled", r, trace.resampled[r - 1]);
        if (r <= trace.resampledWeighted.GetSize().GetDimension())
            line("resampledWeighted", r, trace.resampledWeighted[r - 1]);
        if (r <= trace.observationDerivatives.GetSize().GetDimension())
            line("observationDerivatives", r, trace.observationDerivatives[r - 1]);
    }
    return text;
} catch (...) {
    bm_harness_detail::rethrowAnnounced("traceText()", kClass);
}

// Fills perMethod with one entry per run, each holding one short summary per segment returned. It
// is emptied first, so without a fit the caller gets an empty result and not that of an earlier
// call.
void evaluateAPCEmpiricalCDF(const BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                             OneDimensionArray<OneDimensionArray<ColumnVector>>& perMethod)
try {
    const BMMParameterResults& pr = model.paramResults;
    perMethod.initialize(0);
    if (pr.lMBETA <= 0 || pr.cvBetaChPTParam.Nrows() == 0) return;
    const Matrix whole = BaseBMRegModel::fullRangeAAPCInterval(model.cvObsX);
    ColumnVector range(2);
    range(1) = whole(1, 1);
    range(2) = whole(1, 2);
    // Created once before the loop, so all runs share the same resampled fits store and generator.
    MethodInputs in = methodInputs(model, generator);
    const BendMkActionOptions& o = model.actionOptions;
    BmString modelWord, logWord, searchWord;
    BaseBMRegModel::getModelWords(modelWord, logWord, searchWord, o.lIndicatorModelType, o.lIndicatorLogModel,
                                  o.lSearchMethod);
    struct Run {
        const char* method;
        const char* option;
    };
    // The positions in the result depend on the options: with "ZValue" there are four runs and the
    // quantile method is at index 3, otherwise there are three and it is at index 2.
    std::vector<Run> runs = {{"EmpCDFT", ""}};
    if (o.strQuantileType == "ZValue") runs.push_back({"EmpCDFZ", ""});
    runs.push_back({"EmpCDFT", "UseZForPValue"});
    runs.push_back({"EmpCDFQuantile", ""});
    perMethod.initialize(static_cast<int32_t>(runs.size()));
    for (size_t m = 0; m < runs.size(); ++m) {
        OneDimensionArray<ColumnVector> tauResults;
        const OneDimensionArray<ColumnVector> segments = in.base.calc_APC_MethodSet_Interface(
            generator, range, model.lMBETA - 1, model.lBMNum, pr.dDF, pr.capmGeneralParam, pr.cvBetaChPTParam, model.cvObsX,
            model.cvTau, model.mLimitsCI, in.hatSigma, model.dAAPCSigLevel, o.dAlpha, model.dBMSigLevel,
            model.dAPCSigLevel, o.dClstSigLevel, BmString(runs[m].method), tauResults, in.resamples,
            model.actionData, in.mW, in.mV, in.mSqrtW, in.mSqrtV, modelWord, logWord, searchWord, o.lJumpModel,
            o.dJumpPoint, o.lNEnd, o.lNBetwn, o.lNMidpt, model.capcvPredY, model.capcvErrors, o.dSeed, o.lNumPerm,
            model.cvBetaDelta, model.dSSE, model.dDegreeFreedom, 0, 0, 0, nullptr, BmString(runs[m].option),
            BmString("YES"));
        OneDimensionArray<ColumnVector>& out = perMethod[static_cast<int32_t>(m)];
        out.initialize(segments.GetSize().GetDimension());
        for (int32_t i = 0; i < segments.GetSize().GetDimension(); ++i)
            out[i] = BaseBMRegModel::convert_AAPCResults_longtoshort(segments[i], pr.dDF);
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("evaluateAPCEmpiricalCDF()", kClass);
}

void buildEvaluationTable(const BasicBendMkResults& model, const OneDimensionArray<BmString>& templateRow,
                          OneDimensionArray<OneDimensionArray<BmString>>& table)
try {
    const BMMParameterResults& pr = model.paramResults;
    const int32_t p = model.lMBETA;
    const int32_t k = model.lBMNum;
    // Joinpoints and groups are listed side by side, so the longer list sets the row count. With
    // lMBETA = 4 and one joinpoint there are 3 rows, and only the first has joinpoint cells. Note
    // that p is the full lMBETA here, not lMBETA - 1 as elsewhere.
    const int32_t rows = std::max(p - 1, k);
    // The highest cell written below is index 30, counted from 0.
    if (templateRow.GetSize().GetDimension() < 31)
        BmException::Generatef("The template row has %d columns; the evaluation table needs at least 31.", kClass,
                               static_cast<int>(templateRow.GetSize().GetDimension()));
    auto number = [](double v) {
        BmString s;
        s << v;
        return s;
    };
    table.initialize(rows);
    for (int32_t i = 0; i < rows; ++i) {
        OneDimensionArray<BmString>& row = table[i];
        // Each row starts as a copy of the template, so cells that are not set below keep the
        // template's text. This also applies to the BIC cell if the BIC is not finite.
        row = templateRow;
        row[17] = number(pr.dDF);
        if (std::isfinite(model.dBIC)) row[18] = number(model.dBIC);
        if (i < p - 1) {
            const Matrix& m = pr.capmStandardParam[i];
            row[19] = number(i + 1);
            row[20] = number(m(1, 1));
            row[21] = number(m(1, 2));
        }
        // The second parameter row is taken from the first group alone and written once, in the
        // first table row.
        if (i == 0 && pr.capmStandardParam.GetSize().GetDimension() > 0) {
            row[22] = number(pr.capmStandardParam[0](2, 1));
            row[23] = number(pr.capmStandardParam[0](2, 2));
        }
        if (i < k) {
            row[24] = number(i + 1);
            row[25] = number(model.cvTau(i + 1));
            row[26] = number(model.mLimitsCI(2, i + 1));
            // The limits are taken in reverse: cell 26 comes from row 2 of mLimitsCI and cell 27
            // from row 1.
            row[27] = number(model.mLimitsCI(1, i + 1));
            // The parameters that belong to the joinpoints start at row 3 of the first group's
            // matrix, after the two rows used above, so joinpoint 1 (i = 0) reads row 3 in the
            // next two cells.
            row[28] = number(pr.capmStandardParam[0](i + 3, 1));
            row[29] = number(pr.capmStandardParam[0](i + 3, 2));
        }
        row[30] = number(model.dSSE);
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("buildEvaluationTable()", kClass);
}

}  // namespace ModelEvaluation
