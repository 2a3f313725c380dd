// bmCalculator: Hudson's method — segment fits, constraint tables, the minimum unconstrained SSE and the continuous bendmark search.
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "engine/bmCalculator_hudsonTables.h"
#include "foundation/BmCallpath.h"
#include "session/bmSession.h"


namespace {

// Segment bounds of segment s (1..k+1) of a placement.
void SegmentBounds(const ColumnVector& xi, int32_t k, int32_t n, int32_t s, int32_t& lo, int32_t& hi)
{
    // Each xi(s) is the last row of segment s and the next segment starts one row later, so the
    // segments cover 1..n without overlap. With k = 2, n = 20 and xi = (5, 12) they are 1..5,
    // 6..12 and 13..20.
    lo = s == 1 ? 1 : static_cast<int32_t>(xi(s - 1) + 1.0);
    hi = s == k + 1 ? n : static_cast<int32_t>(xi(s));
}

// Straight-line fit of rows i..j on response column c with a known (X'WX)^-1.
void FitRun(const Matrix& X, const Matrix& Y, const Matrix& W, int32_t c, int32_t i, int32_t j, const Matrix& inv,
            Matrix& beta, Matrix& sse)
{
    // Builds X'Wy for the two columns of X, multiplies it by the supplied inverse to get the
    // coefficients, then sums the weighted squared residuals. Only the diagonal of W enters. The
    // inverse does not depend on Y, so callers can reuse it for another response column, provided
    // X, W and the rows are unchanged.
    double s0 = 0.0, s1 = 0.0;
    for (int32_t r = i; r <= j; ++r) {
        const double w = W(r, r);
        s0 += X(r, 1) * w * Y(r, c);
        s1 += X(r, 2) * w * Y(r, c);
    }
    beta.ReSize(2, 1);
    beta(1, 1) = inv(1, 1) * s0 + inv(1, 2) * s1;
    beta(2, 1) = inv(2, 1) * s0 + inv(2, 2) * s1;
    double e = 0.0;
    for (int32_t r = i; r <= j; ++r) {
        const double res = Y(r, c) - X(r, 1) * beta(1, 1) - X(r, 2) * beta(2, 1);
        e += W(r, r) * res * res;
    }
    sse.ReSize(1, 1);
    sse(1, 1) = e;
}

double Intersection(const ColumnVector& b, int32_t j)
{
    return (b(2 * j + 1) - b(2 * j - 1)) / (b(2 * j) - b(2 * j + 2));
}

}  // namespace

// Fits a line to every run of rows i..j with i < j, using response column 1, and keeps the inverse
// of X'WX, the coefficients and the SSE. The other searches look segments up here instead of
// refitting them, so this must run first. Single-row runs get no entry, so a segment needs at
// least two rows.
void bmCalculator::Partitions(bmUpperTriangularMatrix& table)
try {
    RequireObservations("Partitions");
    const int32_t n = gwNObs;
    const Matrix& X = *gpmX;
    const Matrix& W = *gpmWgt;
    for (int32_t i = 1; i <= n - 1; ++i) {
        for (int32_t j = i + 1; j <= n; ++j) {
            bmPartition& part = table.GetPartition(i, j);
            double a11 = 0.0, a12 = 0.0, a22 = 0.0;
            for (int32_t r = i; r <= j; ++r) {
                const double w = W(r, r);
                a11 += X(r, 1) * w * X(r, 1);
                a12 += X(r, 1) * w * X(r, 2);
                a22 += X(r, 2) * w * X(r, 2);
            }
            const double det = a11 * a22 - a12 * a12;
            // Rows that share one x value have no slope: three unit weights at x = 3 give 3 * 27 -
            // 9 * 9 = 0. The finiteness test is needed as well, because a NaN determinant passes
            // the comparison with zero.
            if (!(det != 0.0) || !std::isfinite(det))
                BmException::Generatef("Observations %d to %d cannot be fitted by a line: their X'WX is singular.",
                                       "bmCalculator", static_cast<int>(i), static_cast<int>(j));
            part.mPartXWXInverse.ReSize(2, 2);
            part.mPartXWXInverse(1, 1) = a22 / det;
            part.mPartXWXInverse(1, 2) = -a12 / det;
            part.mPartXWXInverse(2, 1) = -a12 / det;
            part.mPartXWXInverse(2, 2) = a11 / det;
            FitRun(X, *gpmY, W, 1, i, j, part.mPartXWXInverse, part.mPartBeta, part.mPartSSE);
            if (part.mPartSSE(1, 1) < 1e-06) part.mPartSSE(1, 1) = 0.0;
        }
    }
} catch (...) {
    BmRethrowWithCallpath("Partitions()", "bmCalculator", BmStdConversion::Calculator);
}

// Refits the whole table to column 1 (data set 1) or column 2 (any later data set), reusing the
// inverses that Partitions stored. Coefficients and SSEs are overwritten, so the table describes
// one data set at a time and must be refreshed before Type1SSmin or Hudsons is run on another.
void bmCalculator::PartitionSSEs(bmUpperTriangularMatrix& table, int32_t lPermNum)
try {
    RequireObservations("PartitionSSEs");
    const int32_t n = gwNObs;
    const int32_t c = lPermNum < 2 ? 1 : 2;
    if (gpmY->Ncols() < c)
        BmException::Generatef("Response column %d is not loaded (the responses have %d columns).", "bmCalculator",
                               static_cast<int>(c), static_cast<int>(gpmY->Ncols()));
    for (int32_t i = 1; i <= n - 1; ++i)
        for (int32_t j = i + 1; j <= n; ++j) {
            bmPartition& part = table.GetPartition(i, j);
            FitRun(*gpmX, *gpmY, *gpmWgt, c, i, j, part.mPartXWXInverse, part.mPartBeta, part.mPartSSE);
        }
} catch (...) {
    BmRethrowWithCallpath("PartitionSSEs()", "bmCalculator", BmStdConversion::Calculator);
}

// Walks through the placements of k bendmarks and stores, for each, the rows, the continuity
// constraints C and the product C S C'. None of this depends on the responses, so one call per k
// serves the observed and the permuted data alike. Returns the number of placements stored, or 0
// when k is not positive.
int32_t bmCalculator::PrecomputeQ(int32_t k, bmUpperTriangularMatrix& table, bmQMatrix& qTable)
try {
    if (k <= 0) return 0;
    RequireObservations("PrecomputeQ");
    const int32_t n = gwNObs;
    const int32_t nEnd = SessionInt(bmSession::MIN_OBS_FROM_END);
    const int32_t step = SessionInt(bmSession::MIN_OBS_BETWEEN) + 2;
    const int32_t rowLength = qTable.GetRowLength(static_cast<int16_t>(k));
    ColumnVector xi(k);
    // The walk starts from the leftmost placement: with 2 observations from the end and 2 between,
    // step is 4 and xi begins 3, 7, 11. Type1SSmin starts from the same placement.
    for (int32_t s = 1; s <= k; ++s) xi(s) = static_cast<double>((s - 1) * step + (nEnd + 1));
    if (rowLength < 1)
        BmException::Generatef("Cannot place %d bendmarks on %d observations (%d from each end, %d between "
                               "bendmarks).",
                               "bmCalculator", static_cast<int>(k), static_cast<int>(n), static_cast<int>(nEnd),
                               static_cast<int>(step - 2));
    const int32_t L = 2 * k + 2;
    const Matrix& X = *gpmX;
    int32_t count = 0;
    for (;;) {
        ++count;
        // The table row was sized from a separate count of placements, so this stops the walk
        // before it indexes past that row if the two disagree.
        if (count > rowLength)
            BmException::Generatef("INTERNAL CODING ERROR: placement %d exceeds the %d placements counted.",
                                   "bmCalculator", static_cast<int>(count), static_cast<int>(rowLength));
        Matrix S(L, L);
        S = 0.0;
        Matrix C(k, L);
        C = 0.0;
        for (int32_t s = 1; s <= k + 1; ++s) {
            int32_t lo = 0, hi = 0;
            SegmentBounds(xi, k, n, s, lo, hi);
            const Matrix& inv = table.GetPartition(lo, hi).mPartXWXInverse;
            for (int32_t a = 1; a <= 2; ++a)
                for (int32_t b = 1; b <= 2; ++b) S(2 * s - 2 + a, 2 * s - 2 + b) = inv(a, b);
            if (s <= k) {
                // Row s of C times the coefficients is the gap between lines s and s + 1 at the x
                // of row xi(s). It is zero exactly when the two lines join there.
                const double xh = X(static_cast<int32_t>(xi(s)), 2);
                C(s, 2 * s - 1) = 1.0;
                C(s, 2 * s) = xh;
                C(s, 2 * s + 1) = -1.0;
                C(s, 2 * s + 2) = -xh;
            }
        }
        bmQ& q = qTable.GetQ(static_cast<int16_t>(k), count);
        q.cvQTau = xi;
        q.mQConstraints = C;
        q.mQCMCt = C * S * C.t();
        if (!IncrementGrid(k, xi)) break;
    }
    return count;
} catch (...) {
    BmRethrowWithCallpath("PrecomputeQ()", "bmCalculator", BmStdConversion::Calculator);
}

// Finds the smallest total SSE among placements whose unconstrained lines already cross inside
// their own gaps, where continuity costs nothing. If no placement qualifies, the slot keeps
// kSSEUnset. With k = 0 the answer is the single line through all rows.
void bmCalculator::Type1SSmin(int32_t k, bmUpperTriangularMatrix& table, int32_t lPermNum, ColumnVector& pcvSSMin)
try {
    RequireObservations("Type1SSmin");
    const int32_t n = gwNObs;
    const int32_t nEnd = SessionInt(bmSession::MIN_OBS_FROM_END);
    const int32_t step = SessionInt(bmSession::MIN_OBS_BETWEEN) + 2;
    const Matrix& X = *gpmX;
    pcvSSMin(lPermNum) = kSSEUnset;
    if (k == 0) {
        pcvSSMin(lPermNum) = table.GetPartition(1, n).mPartSSE(1, 1);
        return;
    }
    ColumnVector xi(k);
    for (int32_t s = 1; s <= k; ++s) xi(s) = static_cast<double>((s - 1) * step + (nEnd + 1));
    ColumnVector b(2 * k + 2);
    do {
        double total = 0.0;
        for (int32_t s = 1; s <= k + 1; ++s) {
            int32_t lo = 0, hi = 0;
            SegmentBounds(xi, k, n, s, lo, hi);
            const bmPartition& part = table.GetPartition(lo, hi);
            b(2 * s - 1) = part.mPartBeta(1, 1);
            b(2 * s) = part.mPartBeta(2, 1);
            total += part.mPartSSE(1, 1);
        }
        bool allType1 = true;
        for (int32_t j = 1; j <= k && allType1; ++j) {
            const double tau = Intersection(b, j);
            const int32_t r = static_cast<int32_t>(xi(j));
            // The crossing must fall between the last row of segment j and the first row of the
            // next. The upper end is excluded, so a crossing exactly on a row counts for the gap
            // that starts at that row.
            if (!(X(r, 2) <= tau && tau < X(r + 1, 2))) allType1 = false;
        }
        if (allType1 && pcvSSMin(lPermNum) >= total) pcvSSMin(lPermNum) = total;
    } while (IncrementGrid(k, xi));
} catch (...) {
    BmRethrowWithCallpath("Type1SSmin()", "bmCalculator", BmStdConversion::Calculator);
}

// Forces the joints with type 2 or 3 to be continuous and returns the resulting rise in SSE,
// (Cb)'(C S C')^-1(Cb). The caller subtracts correction from b to get the constrained
// coefficients. Type 1 joints are left free; when all are free the result is 0 and correction is
// not written.
double bmCalculator::AdjustBetas(const Matrix& S, const bmQ& q, const ColumnVector& b, ColumnVector& correction,
                                 const ColumnVector& locations, const std::vector<int>& pType, int32_t k)
try {
    std::vector<int32_t> fixed;
    int largest = 0;
    for (int32_t j = 1; j <= k; ++j)
        if (pType[static_cast<size_t>(j - 1)] >= 2) {
            fixed.push_back(j);
            if (pType[static_cast<size_t>(j - 1)] > largest) largest = pType[static_cast<size_t>(j - 1)];
        }
    const int32_t m = static_cast<int32_t>(fixed.size());
    if (m == 0) return 0.0;
    const int32_t L = 2 * k + 2;
    Matrix Cm(m, L);
    Cm = 0.0;
    Matrix Qm(m, m);
    // With no type 3 present, the fixed joints sit on the rows PrecomputeQ used, so its rows and
    // products can be picked out. Types (2, 1, 2) take constraint rows 1 and 3 and entries (1,1),
    // (1,3), (3,1), (3,3) of the stored product. A single type 3 moves a joint to another x, so
    // everything is rebuilt from locations.
    if (largest <= 2) {
        for (int32_t r = 1; r <= m; ++r) {
            for (int32_t c = 1; c <= L; ++c) Cm(r, c) = q.mQConstraints(fixed[static_cast<size_t>(r - 1)], c);
            for (int32_t c = 1; c <= m; ++c)
                Qm(r, c) = q.mQCMCt(fixed[static_cast<size_t>(r - 1)], fixed[static_cast<size_t>(c - 1)]);
        }
    } else {
        for (int32_t r = 1; r <= m; ++r) {
            const int32_t j = fixed[static_cast<size_t>(r - 1)];
            const double t = locations(j);
            Cm(r, 2 * j - 1) = 1.0;
            Cm(r, 2 * j) = t;
            Cm(r, 2 * j + 1) = -1.0;
            Cm(r, 2 * j + 2) = -t;
        }
        Qm = Cm * S * Cm.t();
    }
    const ColumnVector Cb = Cm * b;
    const ColumnVector lambda = Qm.i() * Cb;
    correction = S * Cm.t() * lambda;
    return (Cb.t() * lambda).AsScalar();
} catch (...) {
    BmRethrowWithCallpath("AdjustBetas()", "bmCalculator", BmStdConversion::Calculator);
}

// Searches for the best continuous fit, taking each placement's separate line fits and trying its
// joints free or pinned to a neighbouring row. The table must hold the fits of data set lPermNum,
// PrecomputeQ must have run for this k, and pcvSSMin(lPermNum) must hold a starting value, since
// it is the bound to beat.
void bmCalculator::Hudsons(int32_t lPermNum, int32_t k, bmUpperTriangularMatrix& table, bmQMatrix& qTable,
                           ColumnVector& pcvBMs, ColumnVector& pcvParam, ColumnVector& pcvSSMin)
try {
    if (k <= 0) return;
    if (k > kMaxBendmarks)
        BmException::Generatef("Number of bendmarks (value=%d) is out of range, [0, %d].", "bmCalculator",
                               static_cast<int>(k), static_cast<int>(kMaxBendmarks));
    RequireObservations("Hudsons");
    const int32_t n = gwNObs;
    const int32_t nEnd = SessionInt(bmSession::MIN_OBS_FROM_END);
    const int32_t step = SessionInt(bmSession::MIN_OBS_BETWEEN) + 2;
    const Matrix& X = *gpmX;
    const int32_t L = 2 * k + 2;
    const double entry = pcvSSMin(lPermNum);
    ColumnVector bestLoc(k);
    for (int32_t j = 1; j <= k; ++j) bestLoc(j) = pcvBMs.Nrows() >= j ? pcvBMs(j) : 0.0;
    ColumnVector bestB(L);
    bestB = 0.0;
    bool improved = false;

    const int32_t count = qTable.GetRowLength(static_cast<int16_t>(k));
    Matrix S(L, L);
    ColumnVector b0(L), b(L), corr(L), loc(k), tau(k);
    std::vector<int> choices(static_cast<size_t>(k), 2), pType(static_cast<size_t>(k), 1);
    for (int32_t g = 1; g <= count; ++g) {
        const bmQ& q = qTable.GetQ(static_cast<int16_t>(k), g);
        if (q.cvQTau.Nrows() != k) break;  // past the placements the Q step filled
        const ColumnVector& xi = q.cvQTau;
        S = 0.0;
        double total = 0.0;
        for (int32_t s = 1; s <= k + 1; ++s) {
            int32_t lo = 0, hi = 0;
            SegmentBounds(xi, k, n, s, lo, hi);
            const bmPartition& part = table.GetPartition(lo, hi);
            for (int32_t a = 1; a <= 2; ++a)
                for (int32_t c = 1; c <= 2; ++c) S(2 * s - 2 + a, 2 * s - 2 + c) = part.mPartXWXInverse(a, c);
            b0(2 * s - 1) = part.mPartBeta(1, 1);
            b0(2 * s) = part.mPartBeta(2, 1);
            total += part.mPartSSE(1, 1);
        }
        for (int32_t j = 1; j <= k; ++j) tau(j) = Intersection(b0, j);
        // Adding constraints cannot lower the SSE, so a placement whose unconstrained total
        // already exceeds the best is skipped before its combinations are tried.
        if (!(pcvSSMin(lPermNum) >= total)) continue;

        for (int32_t j = 1; j <= k; ++j) {
            int32_t lo = 0, hi = 0;
            SegmentBounds(xi, k, n, j + 1, lo, hi);
            // Type 3 pins the joint to row r + 1, which is also type 2 of a placement shifted one
            // row right. It is tried only where the following segment is short and may have no row
            // to give up. With step 4 and xi = (5, 9), segment 2 is 6..9, its span 3 is within 4,
            // and bendmark 1 gets three choices.
            const bool isShort = (j + 1 <= k) ? (hi - lo <= step) : (n - lo <= nEnd + 1);
            choices[static_cast<size_t>(j - 1)] = isShort ? 3 : 2;
        }
        // Odometer over the combinations, the first bendmark's choice slowest.
        std::vector<int> c(static_cast<size_t>(k), 1);
        double bestIncr = 1e30;
        ColumnVector candLoc(k), candB(L);
        candLoc = 0.0;
        candB = b0;
        bool haveCand = false;
        for (;;) {
            for (int32_t j = 1; j <= k; ++j) {
                const int cj = c[static_cast<size_t>(j - 1)];
                pType[static_cast<size_t>(j - 1)] = cj;
                const int32_t r = static_cast<int32_t>(xi(j));
                loc(j) = cj == 1 ? tau(j) : (cj == 2 ? X(r, 2) : X(r + 1, 2));
            }
            b = b0;
            double d = AdjustBetas(S, q, b, corr, loc, pType, k);
            if (d != 0.0) b = b - corr;
            bool inside = true;
            for (int32_t j = 1; j <= k; ++j) {
                if (pType[static_cast<size_t>(j - 1)] != 1) continue;
                const double t = Intersection(b, j);
                const int32_t r = static_cast<int32_t>(xi(j));
                // The stored location is rounded to six decimals, but the range test below uses
                // the unrounded crossing. Free joints must be recomputed here because pinning the
                // others changes the coefficients.
                loc(j) = std::floor(t * 1000000.0 + 0.5) / 1000000.0;
                if (!(X(r, 2) <= t && t <= X(r + 1, 2))) inside = false;
            }
            // A free joint outside its gap disqualifies the combination through a huge increment.
            // The combination with every joint pinned has no free joint to fail this test.
            if (!inside) {
                d = 1e30;
                loc = 0.0;
            }
            if (!haveCand || d <= bestIncr) {
                bestIncr = d;
                candLoc = loc;
                candB = b;
                haveCand = true;
            }
            int32_t j = k;
            // Choices (3, 2) run through (1,1), (1,2), (2,1), (2,2), (3,1), (3,2). When each
            // position is at its limit, j drops to 0 and the loop ends.
            while (j >= 1 && c[static_cast<size_t>(j - 1)] == choices[static_cast<size_t>(j - 1)]) {
                c[static_cast<size_t>(j - 1)] = 1;
                --j;
            }
            if (j < 1) break;
            ++c[static_cast<size_t>(j - 1)];
        }
        const double cand = total + bestIncr;
        if (pcvSSMin(lPermNum) >= cand) {
            pcvSSMin(lPermNum) = cand;
            bestLoc = candLoc;
            bestB = candB;
            improved = true;
        }
    }
    // Locations and coefficients are written back for the observed data only, and only on a strict
    // gain over the entry value; otherwise the caller's earlier solution stands. Permuted data
    // sets update just their SSE.
    if (lPermNum == 1 && improved && entry > pcvSSMin(1)) {
        pcvBMs = bestLoc;
        // The layout is k + 1 intercepts, k + 1 slopes, then k slope changes. For k = 1 that is
        // five values, the last being slope 2 minus slope 1.
        pcvParam.ReSize(3 * k + 2);
        pcvParam = 0.0;
        for (int32_t s = 1; s <= k + 1; ++s) {
            pcvParam(s) = bestB(2 * s - 1);
            pcvParam(k + 1 + s) = bestB(2 * s);
        }
        for (int32_t s = 1; s <= k; ++s) pcvParam(2 * k + 2 + s) = bestB(2 * s + 2) - bestB(2 * s);
    }
} catch (...) {
    BmRethrowWithCallpath("Hudsons()", "bmCalculator", BmStdConversion::Calculator);
}

// Supplies the starting SSE that Hudsons then refines for a permuted data set. lPermNum selects
// only the slot in pcvSSMin; the data come from response column 2, which must already hold that
// permutation. Locations and coefficients found here are discarded, and pcvParam returns as zeros.
void bmCalculator::GridSearchForHudsons(int32_t lPermNum, int32_t k, ColumnVector& pcvParam, ColumnVector& pcvSSMin,
                                        int32_t G, const BmProgressInterface* pProgress)
try {
    pcvParam.ReSize(3 * k + 2);
    pcvParam = 0.0;
    pcvSSMin(lPermNum) = kSSEUnset;
    // Both response columns go through the ordinary search; only the permuted
    // column's minimum is kept.
    ColumnVector locs, param, ss(2);
    Matrix grd;
    GridSearch(2, k, locs, param, ss, G, grd, pProgress);
    if (ss(2) < pcvSSMin(lPermNum)) pcvSSMin(lPermNum) = ss(2);
} catch (...) {
    // A standard exception has always left under the plural name; both names stay.
    BmRethrowWithCallpath({"GridSearchForHudson()", "bmCalculator", BmStdConversion::Calculator},
                          {"GridSearchForHudsons()", "bmCalculator", BmStdConversion::Calculator});
}
