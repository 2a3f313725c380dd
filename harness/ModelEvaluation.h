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

// The delta-method AAPC of range (start, end) in mode 2, 3, 4 or 7: the
// covariance of the fitted slopes gives the variance; mode 7 takes the normal
// quantile, the others the t quantile with the parameter results' dDF. The
// terms that modes 2 and 3 add for the bendmark locations are not settled, so
// those modes are refused by name. Nothing happens when the model has no
// estimates. A negative variance is dumped to "IntermData.txt" in dumpFolder
// and replaced by its absolute value.
void calcRangeAAPC(const BasicBendMkResults& model, const ColumnVector& range, ColumnVector& summary, int32_t mode,
                   const std::string& dumpFolder = ".");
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

// Fills the model's interval labels, its number of AAPC methods (28) and its
// special AAPC table (336 x 11; row r + 12 (m - 1) for method m and range r:
// range start, range end and the nine-value summary). Rows of methods whose
// computation is not settled, and rows of ranges whose start is not below
// their end, stay zero.
// The resampling methods refit data sets simulated from the model (the
// options' permutation count less one of them, drawn from the generator);
// with the resampling word "NoSim" their rows stay zero.
void evaluateAAPCRanges(BasicBendMkResults& model, ClassesRandomFuns::RandomZeroToOne& generator,
                        const std::string& dumpFolder = ".");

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
