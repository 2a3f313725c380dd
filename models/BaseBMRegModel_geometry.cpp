// BaseBMRegModel geometry: segment boundaries, where a range lies among the segments and its weights.
#include <algorithm>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"


namespace {
// Places a range of x among the segments cut by the bendmarks and turns segment slopes into one
// average slope for that range. Bendmarks and the extremes of x form a boundary vector; the
// overlap of the range with each segment is measured on it and becomes a weight for that segment's
// slope. Vectors count from 1, segment j lies between boundaries j and j + 1, and the bendmarks
// must come in ascending order. The methods work only on their arguments and share no state.
const char* const kClass = "BaseBMRegModel";
}

// Only the extremes of cvX are read, so a vector holding just the minimum and maximum gives the
// same k + 2 boundaries as the full series.
ColumnVector BaseBMRegModel::segmentBoundaries(const ColumnVector& cvX, const ColumnVector& cvTau)
try {
    const int32_t k = cvTau.Nrows();
    ColumnVector B(k + 2);
    for (int32_t j = 1; j <= k; ++j) B(j + 1) = cvTau(j);
    B(1) = cvX.Minimum();
    B(k + 2) = cvX.Maximum();
    return B;
} catch (...) {
    BmRethrowWithCallpath("segmentBoundaries()", kClass, BmStdConversion::Announce);
}

// Entries 1 to 5 hold the number of segments touched, those before, those after, the first and the
// last; 8 and 9 flag a start or end lying on a bendmark. With boundaries 0, 5, 10, 20 and range 5
// to 10 the result is 1, 1, 1, 2, 2, 1, 2, 1, 1.
ColumnVector BaseBMRegModel::locateInterval(const ColumnVector& cvRange, int32_t k, const ColumnVector& cvBoundaries)
try {
    const double r1 = cvRange(1);
    const double r2 = cvRange(2);
    int32_t f0 = 0;
    int32_t e0 = 0;
    // The last boundary is never visited: a range reaching beyond x_max still
    // ends in the last segment.
    for (int32_t j = 1; j <= k + 1; ++j) {
        // With >= a start on a bendmark falls in the segment after it, and with > an end on a
        // bendmark falls in the segment before it, so a range between two bendmarks picks up no
        // neighbour of zero length.
        if (r1 >= cvBoundaries(j)) f0 = j - 1;
        if (r2 > cvBoundaries(j)) e0 = j - 1;
    }
    const int32_t f = f0 + 1;
    const int32_t e = e0 + 1;
    const int32_t A = (f >= 2 && cvBoundaries(f) == r1) ? 1 : 0;
    const int32_t Z = (e < k + 1 && cvBoundaries(e + 1) == r2) ? 1 : 0;
    ColumnVector location(9);
    location(1) = e - f + 1;
    location(2) = f - 1;
    location(3) = (k + 1) - e;
    location(4) = f;
    location(5) = e;
    location(6) = f - A;
    location(7) = e - 1 + Z;
    location(8) = A;
    location(9) = Z;
    return location;
} catch (...) {
    BmRethrowWithCallpath("locateInterval()", kClass, BmStdConversion::Announce);
}

// Both ends are inclusive, so a range touching a bendmark still counts as inside. Unlike the
// overlaps below, the outer segments are not stretched: a range reaching past the data gives
// false.
bool BaseBMRegModel::isRangeInOneSegment(const ColumnVector& cvBoundaries, double r1, double r2)
try {
    for (int32_t i = 1; i <= cvBoundaries.Nrows() - 1; ++i)
        if (cvBoundaries(i) <= r1 && r2 <= cvBoundaries(i + 1)) return true;
    return false;
} catch (...) {
    BmRethrowWithCallpath("isRangeInOneSegment()", kClass, BmStdConversion::Announce);
}

// For r1 <= r2 the overlaps add up to r2 - r1. Boundaries 0, 5, 10 with range 3 to 12 stretch to
// 0, 5, 12 and give 2 and 7, total 9.
ColumnVector BaseBMRegModel::calcSegmentOverlaps(const ColumnVector& cvBoundaries, double r1, double r2,
                                                 double& dTotal)
try {
    const int32_t m = cvBoundaries.Nrows() - 1;
    ColumnVector C = cvBoundaries;
    // The outer segments reach over any part of the range outside the data.
    C(1) = std::min(std::min(cvBoundaries.Minimum(), r1), r2);
    C(m + 1) = std::max(std::max(cvBoundaries.Maximum(), r1), r2);
    ColumnVector overlaps(m);
    dTotal = 0.0;
    for (int32_t j = 1; j <= m; ++j) {
        double overlap = std::min(C(j + 1), r2) - std::max(C(j), r1);
        // Written as a negation so that a NaN becomes zero along with negative gaps; a reversed
        // range therefore yields zeros throughout.
        if (!(overlap > 0.0)) overlap = 0.0;
        overlaps(j) = overlap;
    }
    for (int32_t j = 1; j <= m; ++j) dTotal += overlaps(j);
    return overlaps;
} catch (...) {
    BmRethrowWithCallpath("calcSegmentOverlaps()", kClass, BmStdConversion::Announce);
}

ColumnVector BaseBMRegModel::calcAAPCWeights(const ColumnVector& cvBoundaries, double r1, double r2)
try {
    double total = 0.0;
    ColumnVector w = calcSegmentOverlaps(cvBoundaries, r1, r2, total);
    // The weights sum to 1, except for an empty range, where they stay zero instead of dividing by
    // zero.
    for (int32_t j = 1; j <= w.Nrows(); ++j) w(j) = total == 0.0 ? 0.0 : w(j) / total;
    return w;
} catch (...) {
    BmRethrowWithCallpath("calcAAPCWeights()", kClass, BmStdConversion::Announce);
}

double BaseBMRegModel::dotProduct(const ColumnVector& u, const ColumnVector& v)
try {
    double sum = 0.0;
    for (int32_t i = 1; i <= v.Nrows(); ++i) sum += u(i) * v(i);
    return sum;
} catch (...) {
    BmRethrowWithCallpath("dotProduct()", kClass, BmStdConversion::Announce);
}

double BaseBMRegModel::calcWeightedSlope(const ColumnVector& cvRange, const ColumnVector& cvX,
                                         const ColumnVector& cvTau, const ColumnVector& cvSlopes)
try {
    const ColumnVector w = calcAAPCWeights(segmentBoundaries(cvX, cvTau), cvRange(1), cvRange(2));
    double sum = 0.0;
    for (int32_t i = 1; i <= w.Nrows(); ++i) sum += cvSlopes(i) * w(i);
    return sum;
} catch (...) {
    BmRethrowWithCallpath("calcWeightedSlope()", kClass, BmStdConversion::Announce);
}

// Adds squared SE times weight with no covariance terms. SEs 0.1 and 0.2 with lengths 1 and 3 of
// total 4 give 0.025² + 0.15² = 0.023125. Callers that already hold weights pass a total of 1.
void BaseBMRegModel::calcUncorrelatedAAPC(const ColumnVector& cvSlopes, const ColumnVector& cvSE,
                                          const ColumnVector& cvLengths, double dTotal, int32_t m, double& dSum,
                                          double& dVariance)
try {
    dSum = 0.0;
    dVariance = 0.0;
    if (dTotal == 0.0) return;
    for (int32_t i = 1; i <= m; ++i) {
        const double w = cvLengths(i) / dTotal;
        dSum += cvSlopes(i) * w;
        const double part = cvSE(i) * w;
        dVariance += part * part;
    }
} catch (...) {
    BmRethrowWithCallpath("calcUncorrelatedAAPC()", kClass, BmStdConversion::Announce);
}

ColumnVector BaseBMRegModel::extractSlopes(const ColumnVector& cvTheta, int32_t p, int32_t k)
try {
    ColumnVector slopes(k + 1);
    // Intercept and slope pairs follow p - 1 leading entries: with p = 3 and k = 1 the slopes sit
    // at 4 and 6.
    for (int32_t i = 1; i <= k + 1; ++i) slopes(i) = cvTheta(p - 1 + 2 * i);
    return slopes;
} catch (...) {
    BmRethrowWithCallpath("extractSlopes()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::getSegmentSlopes(const OneDimensionArray<Matrix>& capmTables, const ColumnVector& cvTheta,
                                      int32_t p, int32_t k, const ColumnVector& cvX, const ColumnVector& cvTau,
                                      ColumnVector& cvSlopes, ColumnVector& cvSE, ColumnVector& cvBoundaries)
try {
    cvSlopes = extractSlopes(cvTheta, p, k);
    cvSE.ReSize(k + 1);
    const Matrix& table = capmTables[0];
    // The table has no leading entries to skip, so the slope of segment i is in row 2i, with its
    // SE in column 2.
    for (int32_t i = 1; i <= k + 1; ++i) cvSE(i) = table(2 * i, 2);
    cvBoundaries = segmentBoundaries(cvX, cvTau);
} catch (...) {
    BmRethrowWithCallpath("getSegmentSlopes()", kClass, BmStdConversion::Announce);
}

// The lower end is the first entry of cvX, not a searched minimum, so cvX must start with its
// smallest value for the interval to span the data.
Matrix BaseBMRegModel::fullRangeAAPCInterval(const ColumnVector& cvX)
try {
    const double first = cvX(1);
    const double largest = cvX.Maximum();
    Matrix range(1, 2);
    range(1, 1) = std::min(first, largest);
    range(1, 2) = std::max(first, largest);
    return range;
} catch (...) {
    BmRethrowWithCallpath("fullRangeAAPCInterval()", kClass, BmStdConversion::Announce);
}
