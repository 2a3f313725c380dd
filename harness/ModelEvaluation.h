// ModelEvaluation: APC, trailing-range and fixed-range AAPC evaluations of one fitted model of the harness runs.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "models/BasicBendMkResults.h"
#include "stats/RandomZeroToOne.h"

// Operations on one fitted model (BasicBendMkResults); segment slopes are on
// the log scale, so every percent change is 100 (exp(slope) - 1).
namespace ModelEvaluation {

// Smallest series the six trailing ranges can be taken from: the first of
// them holds the last 5 observations.
constexpr int32_t kMinTrailingObservations = 6;

// The APC table ((k + 1) x 8: TBeg, TEnd, Slope, dSE, APCValue, APCLower,
// APCUpper, APCNotZero), the six trailing AAPC ranges (6 x 2) and their AAPC
// table (6 x 8) from the model's parameter results. Nothing happens without
// parameter results (their lMBETA <= 0). A series of fewer than 6 X values is
// refused before any table changes.
void calcAPCAndTrailingAAPCs(BasicBendMkResults& model);

// The nine-value AAPC summary of a trend and its standard error with the
// quantile q: Trend, dSETrend, dDF, AAPCValue, AAPCLower, AAPCUpper,
// AAPCNotZero, statistic, p-value. An upper limit whose exponent exceeds 80
// (or comes out infinite) is 1e+50; a lower limit of exactly -100 becomes
// 100 (1e-6 - 1).
ColumnVector aapcSummary(double dTrend, double dSE, double dDF, double q);

// What the bendmark-location terms of modes 2 and 3 need of a model that
// does not depend on the range, so that many ranges share it.
struct LocationTerms {
    // Joint covariance of the k + 1 segment slopes (first) and the k bendmark
    // locations (after them), (2k + 1) square: s^2 T (J'WJ)^- T', J the
    // derivatives of the fitted curve with respect to its parameters
    // (intercepts, first slope, slope changes, locations), s^2 = SSE / (N -
    // number of parameters), T the map to segment slopes and locations.
    Matrix jointCovariance;
    // Mode 2: the refits of the data with observation r moved by +-step(r)
    // (r in group order): their locations and segment slopes; and V, the
    // variance matrix of the observations.
    bool hasRefits = false;
    ColumnVector step;
    OneDimensionArray<ColumnVector> tauUp, slopesUp, tauDown, slopesDown;
    Matrix observationVariance;
};

// The joint covariance of the model's slopes and locations, and with
// withRefits the 2N refits of mode 2 (one observation moved at a time, a grid
// of 14 extra candidates between neighbouring X values). A jump column
// (1 from the jump point on) enters as a further fixed column.
LocationTerms locationTerms(const BasicBendMkResults& model, bool withRefits);

// Derivatives of the AAPC slope of a range: with respect to each bendmark
// location (central differences to the neighbouring X values) and with
// respect to each observation (central differences of the refits).
ColumnVector locationDerivatives(const BasicBendMkResults& model, const ColumnVector& range);
ColumnVector observationDerivatives(const BasicBendMkResults& model, const LocationTerms& terms,
                                    const ColumnVector& range);

// The delta-method AAPC of range (start, end) in mode 2, 3, 4 or 7. Trend is
// w's, w the segments' shares of the range and s the segment slopes. Modes 4
// and 7: variance w'Cw, C the covariance of the fitted slopes; mode 7 takes
// the normal quantile, the others the t quantile with the parameter results'
// dDF. Mode 3: variance g'Vg, g = (w, the derivatives of Trend with respect to
// the locations), V the joint covariance of slopes and locations. Mode 2: the
// same first (into *first when given), then d'Vy d, d the derivatives of
// Trend with respect to the observations and Vy their variance matrix, which
// gives the summary. Terms made once for many ranges may be passed; without
// them they are made here. Nothing happens when the model has no estimates.
// A negative variance is dumped to "IntermData.txt" in dumpFolder and
// replaced by its absolute value.
void calcRangeAAPC(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary, int32_t mode,
                   const std::string& dumpFolder = ".", const LocationTerms* terms = nullptr,
                   ColumnVector* first = nullptr);
void calcRangeAAPC3(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary,
                    const std::string& dumpFolder = ".");
void calcRangeAAPC4(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary,
                    const std::string& dumpFolder = ".");
void calcRangeAAPC7(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary,
                    const std::string& dumpFolder = ".");

// Number of methods and of fixed ranges of the evaluation table.
constexpr int32_t kEvaluationMethods = 28;
constexpr int32_t kEvaluationRanges = 12;

// The 2 x 12 range table on the X scale and its labels.
void fixedRanges(const ColumnVector& cvX, Matrix& ranges, OneDimensionArray<BmString>& labels);

// The resampling variants of a range (methods 11 and 16 to 22, in that
// order) from the AAPC slopes of the resampled fits: the point estimate is
// the model's own AAPC (calcAAPC), the SE the sample standard deviation of
// the slopes; limits by the t quantile (interval word "TValue") or the normal
// one, by the empirical quantiles of the slopes, by those quantiles reflected
// about the estimate, and by them moved by the estimate less the slopes'
// mean; then the same four with half the variance added to the trend before
// the exponential.
OneDimensionArray<ColumnVector> calcRangeAAPCResampled(const BasicBendMkResults& model, const ColumnVector& range,
                                                       const ColumnVector& resampledSlopes);

// What the segment-weight summaries share over the ranges: slope covariances
// in four forms and the AAPC slopes of their own resampled fits.
struct WeightedTerms {
    Matrix selected;   // calcSelectedCovariance, the rows and columns of the slopes
    Matrix known;      // the same without s^2: the variances of the data taken as known
    Matrix sandwich;   // A^- X'W^(1/2) diag(u^2) W^(1/2)X A^-, u = W^(1/2) e, mapped to slopes
    double hc1Factor = 1.0;  // N / (N - number of coefficients)
    Matrix resampledSlopes;  // range x data set; no columns under "NoSim" or with fewer than 2 data sets
    ColumnVector resampledRow(int32_t range) const;
};
WeightedTerms weightedTerms(const BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                            const Matrix& ranges, bool noSim);

// The six segment-weight summaries of a range (methods 23 to 28): Trend w's
// with t limits from w'Cw (C the selected slope covariance), from the
// diagonal of C only, from the covariance with known variances, from the
// sandwich covariance, from the sandwich scaled by N / (N - P), and Trend with
// the SE and the empirical-quantile limits of its resampled slopes (left out
// without them).
OneDimensionArray<ColumnVector> calcRangeAAPCWeighted(const BasicBendMkResults& model, const ColumnVector& range,
                                                      int32_t rangeIndex, const WeightedTerms& terms);

// The inputs of the evaluation table that come from refits, per range
// (index 0 for range 1), for reading and checking them outside: the AAPC
// slopes of the resampled fits of methods 5 to 22, those of the resampled
// fits of method 28, and the derivatives d of mode 2.
struct RangeEvaluationTrace {
    // k, lMBETA, SSE, degrees of freedom of the fit, dDF of the parameter
    // results, AAPC significance level; the locations, the segment slopes
    // and the coefficients of the fit.
    ColumnVector scalars, tau, slopes, betaDelta;
    Matrix ranges;
    OneDimensionArray<ColumnVector> resampled, resampledWeighted, observationDerivatives;
    // Per observation (index 0 for observation 1) the locations of its two
    // refits of mode 2: moved up, then moved down.
    OneDimensionArray<ColumnVector> refitLocations;
};

// Fills the model's interval labels, its number of AAPC methods (28) and its
// special AAPC table (336 x 11; row r + 12 (m - 1) for method m and range r:
// range start, range end and the nine-value summary). Rows of ranges whose
// start is not below their end stay zero (harness/README.md lists what each
// method holds).
// The resampling methods refit data sets simulated from the model (the
// options' permutation count less one of them, drawn from the generator) once
// for all ranges; with the resampling word "NoSim" their rows stay zero, and
// the variants that need a spread (11, 16 to 22, 28) stay zero with fewer
// than 2 resampled data sets.
void evaluateAAPCRanges(BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                        const std::string& dumpFolder = ".", RangeEvaluationTrace* trace = nullptr);

// The trace as text: one line per vector, "name range value value ...", the
// values with 17 significant digits.
std::string traceText(const RangeEvaluationTrace& trace);

// The APC of every segment over the whole series "[1,         n]" by the
// empirical-distribution methods, each in the short layout, one array per
// method: "EmpCDFT", "EmpCDFZ" (only with the interval word "ZValue"),
// "EmpCDFT" tested with "UseZForPValue", and "EmpCDFQuantile". The resampled
// fits are made once, from the generator, and shared.
void evaluateAPCEmpiricalCDF(const BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                             OneDimensionArray<OneDimensionArray<ColumnVector>>& perMethod);

// One row of texts per parameter or bendmark of the model, each a copy of the
// template row with the numeric columns 17 to 30 written.
void buildEvaluationTable(const BasicBendMkResults& model, const OneDimensionArray<BmString>& templateRow,
                          OneDimensionArray<OneDimensionArray<BmString>>& table);

}  // namespace ModelEvaluation
