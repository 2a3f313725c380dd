// BaseBMRegModel APC and AAPC: covariances of the estimates, the APC table, APC/AAPC by t or z, the AAPC table.
#include <cmath>
#include <cstring>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"
#include "stats/OutputOperation.h"


namespace {

const char* const kClass = "BaseBMRegModel";

// A model-scale value as a percent change.
double percentChange(double slope) { return 100.0 * (std::exp(slope) - 1.0); }

// Beyond this model-scale upper limit the percent value overflows any
// display: the APC/AAPC routines report 1e50 instead.
constexpr double kUpperLimitCap = 80.0;

}  // namespace

// Scales the generalized inverse of mA by dSSE / dDF, the mean squared error: 12 with 24 degrees
// of freedom gives a factor of 0.5. dDF must not be zero. A generalized inverse is used so that a
// singular mA still yields a matrix; the rank is not passed on.
Matrix BaseBMRegModel::calcEstimateCovariance(const Matrix& mA, double dSSE, double dDF)
try {
    const SymmetricMatrix A(mA);
    Matrix G;
    int16_t rank = 0;
    // The covariance is formed from G even when a negative pivot stopped the
    // decomposition: the result flag is not consulted.
    (void)MatrixOperation::generalizedInverse(A, G, rank);
    return (G * dSSE) * (1.0 / dDF);
} catch (...) {
    BmRethrowWithCallpath("calcEstimateCovariance()", kClass, BmStdConversion::Announce);
}

// A segment's slope is the first slope plus the slope changes up to that segment, so row j of L
// has ones in columns p + 1 to p + j. For p = 1 and k = 1 the rows are 0 1 0 and 0 1 1, and the
// second variance becomes V22 + V33 + 2 * V23. mC needs at least p + k + 1 columns; further ones
// get zero weight.
Matrix BaseBMRegModel::calcSlopeCovariance(int32_t p, int32_t k, const Matrix& mC)
try {
    Matrix L(k + 1, mC.Ncols());
    for (int32_t j = 1; j <= k + 1; ++j)
        for (int32_t i = 1; i <= j; ++i) L(j, p + i) = 1.0;
    return L * mC * L.t();
} catch (...) {
    BmRethrowWithCallpath("calcSlopeCovariance()", kClass, BmStdConversion::Announce);
}

// Gives the covariance of the intercept and slope of the segments, in pairs: row 2i - 1 is the
// intercept of segment i and row 2i its slope. A jump adds a column of zeros, which keeps J as
// wide as V without letting the jump estimate contribute.
Matrix BaseBMRegModel::calcSelectedCovariance(int32_t p, int32_t k, const Matrix& mA, double dSSE, double dDF,
                                              const ColumnVector& cvTau, bool bJump)
try {
    const Matrix V = calcEstimateCovariance(mA, dSSE, dDF);
    Matrix J(2 * k + 2, p + k + 1 + (bJump ? 1 : 0));
    for (int32_t i = 1; i <= k + 1; ++i) {
        J(2 * i - 1, 1) = 1.0;
        // Extends the segment's line back to X = 0. With one bendmark at 5, b0 + b1 * x + d * (x -
        // 5) has intercept b0 - 5d and slope b1 + d, hence -5 here and ones in the slope row.
        for (int32_t j = 1; j <= i - 1; ++j) J(2 * i - 1, p + 1 + j) = -cvTau(j);
        for (int32_t j = 1; j <= i; ++j) J(2 * i, p + j) = 1.0;
    }
    return J * V * J.t();
} catch (...) {
    BmRethrowWithCallpath("calcSelectedCovariance()", kClass, BmStdConversion::Announce);
}

// Builds a row per segment: start, end, slope, standard error, APC, its limits, flag, statistic
// and p-value. cvBoundaries needs k + 2 entries, as segment i runs from entry i to i + 1. Limits
// and test both use the t distribution.
Matrix BaseBMRegModel::calcAPCTable(int32_t k, const ColumnVector& cvBoundaries, const ColumnVector& cvSlopes,
                                    const ColumnVector& cvSE, double dAlpha, double dDF)
try {
    const double q = CommonMath::tQuantile(1.0 - dAlpha / 2.0, dDF);
    Matrix table(k + 1, 10);
    for (int32_t i = 1; i <= k + 1; ++i) {
        const double s = cvSlopes(i);
        const double se = cvSE(i);
        // The limits are formed on the model scale and then converted, so they are not symmetric
        // around the APC. Slope 0.02, standard error 0.005 and q = 2 give 0.01 and 0.03, or about
        // 1.005 and 3.045 percent.
        const double lower = percentChange(s - q * se);
        const double upper = percentChange(s + q * se);
        const ColumnVector test = CommonMath::testStatistic(false, {.estimate = s, .SE = se, .df = dDF, .nullValue = 0.0});
        table(i, 1) = cvBoundaries(i);
        table(i, 2) = cvBoundaries(i + 1);
        table(i, 3) = s;
        table(i, 4) = se;
        table(i, 5) = percentChange(s);
        table(i, 6) = lower;
        table(i, 7) = upper;
        // The conversion keeps the sign, so this equals a test of the model-scale limits against
        // zero. A limit of exactly 0 does not count as significant.
        table(i, 8) = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
        table(i, 9) = test(1);
        table(i, 10) = test(2);
    }
    return table;
} catch (...) {
    BmRethrowWithCallpath("calcAPCTable()", kClass, BmStdConversion::Announce);
}

// Treats the segment as a fit without bendmarks (k = 0), with cvSegment holding its start and end.
// The result has the ten columns of the table, not the nine values of calc_APCInfo_generic().
ColumnVector BaseBMRegModel::getAPCs(double dSlope, double dSE, const ColumnVector& cvSegment, double dDF,
                                     double dAlpha)
try {
    ColumnVector slope(1), se(1);
    slope(1) = dSlope;
    se(1) = dSE;
    const Matrix row = calcAPCTable(0, cvSegment, slope, se, dAlpha, dDF);
    return ColumnVector(row.Row(1).t());
} catch (...) {
    BmRethrowWithCallpath("getAPCs()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::dumpMatrixInput(const BmString& prefix, int32_t k, double dSSE, const double* pdDF,
                                     const Matrix& mX, const Matrix& mAdjustedWeightM, const Matrix& mW,
                                     const Matrix& mSigma)
try {
    BmString fileName("./");
    // Prefix "A" and k = 2 give ./ANumBM2.txt in the working directory. The file is cleared next,
    // so a later dump with the same prefix and k replaces the earlier one.
    fileName << prefix << "NumBM" << static_cast<long>(k) << ".txt";
    OutputOperation::clearFile(fileName);
    Matrix scalar(1, 1);
    scalar(1, 1) = k;
    OutputOperation::appendMatrix(fileName, "lBMNum is ", scalar, "%.10f");
    scalar(1, 1) = dSSE;
    OutputOperation::appendMatrix(fileName, "dSSE is ", scalar, "%.10f");
    // A null pointer is written as 0, which reads the same as a real value of 0 in the file.
    scalar(1, 1) = pdDF ? *pdDF : 0.0;
    OutputOperation::appendMatrix(fileName, "*pdDF is ", scalar, "%.10f");
    OutputOperation::appendMatrix(fileName, "mX", mX, "%.10f");
    OutputOperation::appendMatrix(fileName, "mAdjustedWeightM", mAdjustedWeightM, "%.10f");
    OutputOperation::appendMatrix(fileName, "mW", mW, "%.10f");
    OutputOperation::appendMatrix(fileName, "mSigma", mSigma, "%.10f");
} catch (...) {
    BmRethrowWithCallpath("dumpMatrixInput()", kClass, BmStdConversion::Announce);
}

namespace {

// The nine values shared by the APC of a segment and the AAPC of a range.
ColumnVector percentChangeByTOrZ(double b, double se, double df, double alpha, const BmString& strMethod,
                                 const BmString& strOption)
{
    const bool tMethod = std::strcmp(strMethod.GetCString(), "TValue") == 0;
    const bool zForCI = std::strcmp(strOption.GetCString(), "UseZForCI") == 0;
    const bool zForP = std::strcmp(strOption.GetCString(), "UseZForPValue") == 0;
    // "TValue" alone gives t limits and a t test. With "UseZForCI" both become normal; with
    // "UseZForPValue" the limits stay t and the test becomes normal. Another method name gives
    // normal values whatever the option. Comparison is exact, so an unknown option such as "NO"
    // changes nothing.
    const bool useNormal = !tMethod || zForCI;
    const CommonMath::IntervalArguments args{.estimate = b, .SE = se, .df = df, .alpha = alpha, .nullValue = 0.0};
    const ColumnVector R = CommonMath::testAndConfidenceInterval(useNormal, args);
    ColumnVector out(9);
    out(1) = b;
    out(2) = se;
    out(3) = df;
    out(4) = percentChange(b);
    out(5) = percentChange(R(5));
    out(6) = R(6) > kUpperLimitCap ? 1e50 : percentChange(R(6));
    // Follows the limits, not the p-value. Under "UseZForPValue" a statistic of 2.1 with 10
    // degrees of freedom gives flag 0, since the t quantile is 2.228, beside a normal p-value of
    // about 0.036.
    out(7) = (out(5) > 0.0 || out(6) < 0.0) ? 1.0 : 0.0;
    out(8) = R(3);
    out(9) = R(4);
    // Changes the values when the limits came from t; otherwise R is already normal and the same
    // numbers are written again.
    if (zForP || zForCI) {
        const ColumnVector Z = CommonMath::testAndConfidenceInterval(true, args);
        out(8) = Z(3);
        out(9) = Z(4);
    }
    return out;
}

}  // namespace

// Shares its arithmetic with calcAAPC_TZ(), so a change in the helper alters both; the methods
// differ in the name reported on failure.
ColumnVector BaseBMRegModel::calc_APCInfo_generic(double dSlope, double dSE, double dDF, double dAlpha,
                                                  const BmString& strMethod, BmString strOption)
try {
    return percentChangeByTOrZ(dSlope, dSE, dDF, dAlpha, strMethod, strOption);
} catch (...) {
    BmRethrowWithCallpath("calc_APCInfo_generic()", kClass, BmStdConversion::Announce);
}

// calcAAPC_EmpiricalQuantile() overwrites elements 5 to 7 of this result, so the order of the nine
// values must stay as it is.
ColumnVector BaseBMRegModel::calcAAPC_TZ(double dSlope, double dSE, double dDF, double dAlpha,
                                         const BmString& strMethod, BmString strOption)
try {
    return percentChangeByTOrZ(dSlope, dSE, dDF, dAlpha, strMethod, strOption);
} catch (...) {
    BmRethrowWithCallpath("calcAAPC_TZ()", kClass, BmStdConversion::Announce);
}

// Averages the segment slopes over a range, weighted by the length of overlap, and writes one row
// per range in the column order of calcAPCTable(). The quantiles depend on dAlpha and dDF alone
// and are computed once.
void BaseBMRegModel::calcAAPCTable(Matrix& mTable, const Matrix& mRanges, int32_t k, double dDF,
                                   const ColumnVector& cvBoundaries, const ColumnVector& cvSlopes,
                                   const ColumnVector& cvSE, double dAlpha)
try {
    (void)k;
    const double P = 1.0 - dAlpha / 2.0;
    const double zq = CommonMath::normalQuantile(P, 0.0, 1.0);
    const double tq = CommonMath::tQuantile(P, dDF);
    const int32_t rows = mRanges.Nrows();
    mTable.ReSize(rows, 10);
    for (int32_t r = 1; r <= rows; ++r) {
        const double a = mRanges(r, 1);
        const double b = mRanges(r, 2);
        double total = 0.0;
        const ColumnVector lengths = calcSegmentOverlaps(cvBoundaries, a, b, total);
        double s = 0.0;
        double variance = 0.0;
        // Avoids dividing by zero when a range overlaps no segment; slope and standard error then
        // stay 0.
        if (total != 0.0) {
            for (int32_t j = 1; j <= lengths.Nrows(); ++j) {
                const double w = lengths(j) / total;
                s += w * cvSlopes(j);
                const double part = w * cvSE(j);
                // Adds squares without covariance terms. Weights 0.6 and 0.4 with standard errors
                // 0.005 and 0.01 give 0.003^2 + 0.004^2 = 0.000025, a standard error of 0.005.
                variance += part * part;
            }
        }
        // Inside one segment the AAPC is that segment's APC, with its t quantile.
        const double q = isRangeInOneSegment(cvBoundaries, a, b) ? tq : zq;
        const double se = std::sqrt(variance);
        const double lower = percentChange(s - q * se);
        const double upper = percentChange(s + q * se);
        // The normal test is used whichever quantile was chosen for the limits, so the degrees of
        // freedom are passed as 0.
        const ColumnVector test = CommonMath::testStatistic(true, {.estimate = s, .SE = se, .df = 0.0, .nullValue = 0.0});
        mTable(r, 1) = a;
        mTable(r, 2) = b;
        mTable(r, 3) = s;
        mTable(r, 4) = se;
        mTable(r, 5) = percentChange(s);
        mTable(r, 6) = lower;
        mTable(r, 7) = upper;
        mTable(r, 8) = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
        mTable(r, 9) = test(1);
        mTable(r, 10) = test(2);
    }
} catch (...) {
    BmRethrowWithCallpath("calcAAPCTable()", kClass, BmStdConversion::Announce);
}

// Derives boundaries, slopes and standard errors from the raw estimates and runs calcAAPCTable()
// on a single range, so the row matches what the full table gives for it. Elements 1 and 2 of
// cvRange are its start and end.
ColumnVector BaseBMRegModel::calcAAPCTableRow(const ColumnVector& cvRange, const OneDimensionArray<Matrix>& capmTables,
                                              const ColumnVector& cvTheta, int32_t p, int32_t k, double dDF,
                                              const ColumnVector& cvX, const ColumnVector& cvTau, double dAlpha)
try {
    ColumnVector slopes, se, B;
    getSegmentSlopes(capmTables, cvTheta, p, k, cvX, cvTau, slopes, se, B);
    Matrix range(1, 2);
    range(1, 1) = cvRange(1);
    range(1, 2) = cvRange(2);
    Matrix table;
    calcAAPCTable(table, range, k, dDF, B, slopes, se, dAlpha);
    return ColumnVector(table.Row(1).t());
} catch (...) {
    BmRethrowWithCallpath("calcAAPCTableRow()", kClass, BmStdConversion::Announce);
}
