// bmCalculator: the candidate grid, the exhaustive grid search of bendmark locations and the position enumeration of Hudson's method.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "models/SearchPath.h"
#include "session/bmSession.h"

namespace {
// Leaves of the calculator's own search per report to the coverage: a report is an atomic
// add, a leaf a small inverse.
constexpr int64_t kLeavesPerCoverage = 64;
} // namespace

// Lays out the candidate bendmark locations and, for each one, the number of the first candidate
// that the next bendmark may use. It then builds the design matrix gpmX0 over them and returns the
// number of candidates. GridSearch needs that number as its G, because the grid vectors can be
// longer than the current grid.
int32_t bmCalculator::FindGridPoints(int32_t s, int32_t b, int32_t gp)
try {
    if (!gpmX) BmException::Generate("The observations of the cohort are not loaded.", "bmCalculator");
    if (s < 1)
        BmException::Generatef("Minimum number of observations from either end (value=%d) must be at least 1.",
                               "bmCalculator", static_cast<int>(s));
    if (b < 0)
        BmException::Generatef("Minimum number of observations between bendmarks (value=%d) must not be negative.",
                               "bmCalculator", static_cast<int>(b));
    if (gp < 0)
        BmException::Generatef("Number of grid points between data points (value=%d) must not be negative.",
                               "bmCalculator", static_cast<int>(gp));
    const int32_t n = gwNObs;
    const Matrix& X = *gpmX;
    if (X.Nrows() < n)
        BmException::Generatef("Number of observations (value=%d) exceeds the rows of the design (%d).", "bmCalculator",
                               static_cast<int>(n), static_cast<int>(X.Nrows()));
    // Each of the n - 2s + 1 intervals gives gp + 1 points, less the excluded observation s. With
    // n = 10, s = 2 and gp = 1 that is 7 * 2 - 1 = 13. Fewer than 2s observations leave no
    // interval and no candidate.
    const int64_t needed64 = n >= 2 * static_cast<int64_t>(s)
                                 ? (static_cast<int64_t>(n) - 2 * s + 1) * (static_cast<int64_t>(gp) + 1) - 1
                                 : 0;
    // The margin of 2 keeps count + 2, the column count of X0, within 32 bits.
    if (needed64 > 2147483647 - 2)
        BmException::Generatef("Candidate grid length (value=%lld) is too large.", "bmCalculator",
                               static_cast<long long>(needed64));
    const int32_t needed = static_cast<int32_t>(needed64);
    // A vector that is long enough is kept, so entries beyond the returned count may be left from
    // an earlier, longer grid.
    if (!gpcvGrid || gpcvGrid->Nrows() < needed) gpcvGrid = std::make_unique<ColumnVector>(needed);
    if (!gpcvGridIndex || gpcvGridIndex->Nrows() < needed) gpcvGridIndex = std::make_unique<ColumnVector>(needed);
    ColumnVector& grid = *gpcvGrid;
    ColumnVector& gridIndex = *gpcvGridIndex;

    int32_t count = 0;
    int64_t index = 0;
    for (int32_t i = s; i <= n - s; ++i) {
        const double delta = (X(i + 1, 2) - X(i, 2)) / static_cast<double>(gp + 1);
        // The next bendmark may start just past observation i + b, which leaves b observations
        // between the two. With s = 2, b = 2 and gp = 1, candidate 1 lies midway between
        // observations 2 and 3 and gets index 5, the midpoint of observations 4 and 5. All
        // candidates of one interval share the index.
        index = i == s ? static_cast<int64_t>(gp + 1) * b + 1 : index + (gp + 1);
        // Observation s itself is no candidate, so the first interval starts at its first inner
        // point; with gp = 0 it adds none. Later intervals start at their left observation.
        for (int32_t j = i == s ? 1 : 0; j <= gp; ++j) {
            ++count;
            grid(count) = X(i, 2) + j * delta;
            gridIndex(count) = static_cast<double>(index);
        }
    }

    if (!gpmX0) gpmX0 = std::make_unique<Matrix>();
    Matrix& X0 = *gpmX0;
    // Columns 1 and 2 repeat the design, and candidate g owns column g + 2. This offset of 2 is
    // relied on throughout the search.
    X0.ReSize(n, count + 2);
    for (int32_t i = 1; i <= n; ++i) {
        X0(i, 1) = X(i, 1);
        const double x = X(i, 2);
        X0(i, 2) = x;
        for (int32_t g = 1; g <= count; ++g) {
            // The hinge term is 0 up to the candidate and rises with slope 1 beyond it, so its
            // coefficient is the change of slope there and the fitted line stays continuous.
            const double h = x - grid(g);
            X0(i, g + 2) = h > 0.0 ? h : 0.0;
        }
    }
    return count;
} catch (...) {
    BmRethrowWithCallpath("FindGridPoints()", "bmCalculator", BmStdConversion::Calculator);
}

// Working storage of one grid search; the search allocates it once.
struct bmCalculator::SearchState {
    // Bendmarks k, responses p, design columns per placement q = k + 2, candidates G, and C, the
    // columns of the full cross products, which serves as row stride.
    int32_t k = 0;
    int32_t p = 0;
    int32_t q = 0;
    int32_t G = 0;
    int32_t C = 0;
    // The first two entries stay 1 and 2; entry j + 1 (0-based) holds the column of bendmark j,
    // which is its candidate number plus 2.
    std::vector<int32_t> cols;      // q design column numbers (1-based)
    std::vector<int32_t> bestCols;  // 0 until a placement is found
    std::vector<double> bestBeta;
    // Borrowed from the matrices GridSearch holds, like the other pointers here; those matrices
    // must not be resized while the search runs.
    const double* xwy0 = nullptr;   // C x p, row-major
    const double* xwx0 = nullptr;   // C x C, row-major
    const ColumnVector* yWy = nullptr;
    ColumnVector* ssMin = nullptr;
    Matrix* ssGrd = nullptr;
    const ColumnVector* gridIndex = nullptr;
    const BmProgressInterface* progress = nullptr;
    // Where the leaves are counted for a progress bar, in blocks; null where nobody watches.
    bm_models::SearchCoverage* coverage = nullptr;
    // Cross products of the current placement in the form gmXWX takes, so a new best placement can
    // be copied there directly.
    SymmetricMatrix xwx;
    // The placement's cross products in full (row-major) and their generalized inverse:
    // worked out in place, nothing allocated per placement.
    std::vector<double> xwxFull;
    std::vector<double> inv;
    std::vector<double> beta;
    bool cancelled = false;
    // Placements evaluated. GridSearch takes 0 to mean that k bendmarks do not fit on the grid.
    int64_t leaves = 0;
};

// Fits the placement in st.cols to every response by picking its rows and columns out of the
// precomputed cross products, without touching the observations. It lowers the minimum of each
// response and, for a single response, also the profile and the best placement.
void bmCalculator::SearchLeaf(SearchState& st)
{
    const int32_t q = st.q;
    const int32_t p = st.p;
    const size_t C = static_cast<size_t>(st.C);
    const size_t qs = static_cast<size_t>(q);
    for (int32_t r = 1; r <= q; ++r) {
        const double* row = st.xwx0 + static_cast<size_t>(st.cols[static_cast<size_t>(r - 1)] - 1) * C;
        for (int32_t c = 1; c <= r; ++c) {
            const double v = row[st.cols[static_cast<size_t>(c - 1)] - 1];
            st.xwx(r, c) = v;
            st.xwxFull[static_cast<size_t>(r - 1) * qs + static_cast<size_t>(c - 1)] = v;
            st.xwxFull[static_cast<size_t>(c - 1) * qs + static_cast<size_t>(r - 1)] = v;
        }
    }
    // The generalized inverse of the matrix layer, step for step (the same decomposition in
    // diagonal order, the same pivot tolerance and the same inversion of the factors), without
    // its allocations; a negative pivot leaves the inverse 0, as before.
    int32_t rank = 0;
    if (!bm_models::ldlGeneralizedInverse(st.xwxFull.data(), q, st.inv.data(), rank))
        std::fill(st.inv.begin(), st.inv.end(), 0.0);
    ++st.leaves;
    if (st.coverage != nullptr && st.leaves % kLeavesPerCoverage == 0) st.coverage->Covered(kLeavesPerCoverage * st.p);
    const double* inv = st.inv.data();
    const size_t ps = static_cast<size_t>(p);
    // The arithmetic of WLS: beta = inv X'WY, SSE = y'Wy - sum_i beta_i (X'WY)_i.
    double sse1 = 0.0;
    for (int32_t j = 0; j < p; ++j) {
        double s = 0.0;
        for (int32_t i = 0; i < q; ++i) {
            double b = 0.0;
            for (int32_t m = 0; m < q; ++m)
                b += inv[static_cast<size_t>(i * q + m)] *
                     st.xwy0[static_cast<size_t>(st.cols[static_cast<size_t>(m)] - 1) * ps + static_cast<size_t>(j)];
            // Only the first response's coefficients are kept, since bestBeta is recorded only
            // when p is 1.
            if (j == 0) st.beta[static_cast<size_t>(i)] = b;
            s += b * st.xwy0[static_cast<size_t>(st.cols[static_cast<size_t>(i)] - 1) * ps + static_cast<size_t>(j)];
        }
        double sse = (*st.yWy)(j + 1) - s;
        if (j == 0) {
            // Rounding can push the error sum of a near-perfect fit slightly below 0; for the
            // first response, -1e-9 becomes 0 while -0.01 stays as it is.
            if (sse < 0.0 && std::fabs(sse) < 1e-06) sse = 0.0;
            sse1 = sse;
            if (p == 1) {
                // The profile holds, for candidate g as bendmark b, the smallest error sum over
                // all evaluated placements with that bendmark there. One leaf therefore updates k
                // cells.
                for (int32_t b = 1; b <= st.k; ++b) {
                    const int32_t g = st.cols[static_cast<size_t>(b + 1)] - 2;
                    if (sse < (*st.ssGrd)(g, b)) (*st.ssGrd)(g, b) = sse;
                }
                // This must compare with the old minimum, so it comes before the update of ssMin
                // below. The strict comparison keeps the earlier placement on a tie.
                if (sse < (*st.ssMin)(1)) {
                    st.bestCols = st.cols;
                    st.bestBeta = st.beta;
                    gmXWX = st.xwx;
                }
            }
        }
        if (sse < (*st.ssMin)(j + 1)) (*st.ssMin)(j + 1) = sse;
    }
    (void)sse1;
}

// Hands a single-response search to the pruned location search and copies its result into the same
// places the leaves would fill. False means it did not apply; st and the outputs are then
// unchanged, so GridSearch can run the exhaustive search instead. True also covers a cancelled
// search.
bool bmCalculator::PrunedGridSearch(SearchState& st, const Matrix& X0WY, const ColumnVector& yWy, Matrix& pmSSGrd,
                                    ColumnVector& pcvSSMin)
{
    // The location search enumerates its placements as this search does where every next
    // allowed candidate lies beyond its own and never falls back; the design and the cross
    // products must be those of the G candidates.
    const int32_t G = st.G;
    const int32_t n = gwNObs;
    const Matrix& X0 = *gpmX0;
    if (X0.Nrows() != n || X0.Ncols() != G + 2 || gpmXWX0->Nrows() != G + 2 || gpmXWX0->Ncols() != G + 2 ||
        X0WY.Nrows() != G + 2 || X0WY.Ncols() != 1 || !gpmY || gpmY->Nrows() < n || !gpmWgt || gpmWgt->Nrows() < n ||
        gpmWgt->Ncols() < n)
        return false;
    // Cut to exactly G entries, because the member vector may be longer than the grid.
    ColumnVector gridIndex(G);
    for (int32_t g = 1; g <= G; ++g) {
        gridIndex(g) = (*gpcvGridIndex)(g);
        // Each next index must exceed its own candidate and never decrease. With b = 0 and gp = 1,
        // candidate 1 has next index 1, so such a grid goes to the exhaustive search.
        if (!(gridIndex(g) > g) || (g > 1 && gridIndex(g) < gridIndex(g - 1))) return false;
    }
    std::vector<double> w(static_cast<size_t>(n));
    // The diagonal is enough because the caller comes here only when the errors are not
    // autocorrelated.
    for (int32_t i = 1; i <= n; ++i) w[static_cast<size_t>(i - 1)] = (*gpmWgt)(i, i);
    std::vector<double> y(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) y[static_cast<size_t>(i - 1)] = (*gpmY)(i, 1);

    // The cross products as the leaves read them (C x C, row by row), held for the search.
    const int32_t C = G + 2;
    Matrix xwx0(C, C);
    std::copy(st.xwx0, st.xwx0 + static_cast<size_t>(C) * static_cast<size_t>(C), xwx0.Store());
    // The tables read the profile against the bendmark limits' threshold (two fixed columns);
    // the unit-test record keeps it whole.
    const double limitFactor = gbUnitTest ? std::numeric_limits<double>::quiet_NaN()
                                          : bm_models::bendmarkLimitFactor(st.k, n - (2 + 2 * st.k),
                                                                           SessionDouble(bmSession::BENDMARK_ALPHA));
    bm_models::SingleResponseSearchResult found;
    if (!bm_models::prunedSingleResponseSearch(n, G, st.k, X0, xwx0, X0WY, w, yWy(1), y, gridIndex, limitFactor,
                                               st.progress, found))
        return false;

    st.cancelled = found.cancelled;
    st.leaves = found.placements;
    // A cancelled search delivers no profile, minimum or placement; the caller sees st.cancelled
    // and skips the results.
    if (found.cancelled) return true;
    const int32_t k = st.k;
    for (int32_t g = 1; g <= G; ++g)
        for (int32_t b = 1; b <= k; ++b)
            pmSSGrd(g, b) =
                found.profile[static_cast<size_t>(g - 1) * static_cast<size_t>(k) + static_cast<size_t>(b - 1)];
    // This search counts an error sum from below kSSEUnset on.
    if (found.improved && found.sse < kSSEUnset) {
        pcvSSMin(1) = found.sse;
        st.bestCols[0] = 1;
        st.bestCols[1] = 2;
        // Positions are candidate numbers, so position 5 becomes design column 7.
        for (int32_t b = 0; b < k; ++b)
            st.bestCols[static_cast<size_t>(b) + 2] = found.bestPos[static_cast<size_t>(b)] + 2;
        st.bestBeta = found.beta;
        const size_t Cs = static_cast<size_t>(st.C);
        // No leaf filled st.xwx on this path, so the winner's cross products are gathered here for
        // gmXWX.
        for (int32_t r = 1; r <= st.q; ++r) {
            const double* row = st.xwx0 + static_cast<size_t>(st.bestCols[static_cast<size_t>(r - 1)] - 1) * Cs;
            for (int32_t c = 1; c <= r; ++c) st.xwx(r, c) = row[st.bestCols[static_cast<size_t>(c - 1)] - 1];
        }
        gmXWX = st.xwx;
    }
    return true;
}

// Places bendmark level + 1 on each candidate from first to last and recurses for the rest, so
// placements come in ascending order. With G = 6, k = 2 and next index g + 3, it visits (1,4),
// (1,5), (1,6), (2,5), (2,6) and (3,6).
void bmCalculator::Search(SearchState& st, int32_t level, int32_t first, int32_t last)
{
    // Levels at and beyond k hold no bendmark: the leaf follows directly.
    if (level == st.k) {
        if (st.progress != nullptr && st.progress->GetIsCancelled()) {
            st.cancelled = true;
            return;
        }
        SearchLeaf(st);
        return;
    }
    for (int32_t g = first; g <= last; ++g) {
        if (st.progress != nullptr && st.progress->GetIsCancelled()) {
            st.cancelled = true;
            return;
        }
        st.cols[static_cast<size_t>(level + 2)] = g + 2;
        if (level + 1 < st.k) {
            const double next = (*st.gridIndex)(g);
            // A next index beyond last leaves no room for the remaining bendmarks, so this branch
            // ends without a leaf.
            if (next <= static_cast<double>(last)) Search(st, level + 1, static_cast<int32_t>(next), last);
        } else {
            // After the last bendmark the call goes straight to the leaf, which ignores the range.
            Search(st, level + 1, last, last);
        }
        // Unwinds every level at once after a cancellation deeper down.
        if (st.cancelled) return;
    }
}

// Finds the placement of k bendmarks with the smallest weighted error sum. For p = 1 it returns
// locations, parameters and the profile; for more responses only each one's minimum in pcvSSMin,
// leaving pcvBMs and pmSSGrd untouched. After a cancellation, locations and parameters are not
// filled in.
void bmCalculator::GridSearch(int32_t p, int32_t k, ColumnVector& pcvBMs, ColumnVector& pcvParam,
                              ColumnVector& pcvSSMin, int32_t G, Matrix& pmSSGrd, const BmProgressInterface* pProgress)
try {
    if (k < 0 || k > kMaxBendmarks)
        BmException::Generatef("Number of bendmarks (value=%d) is out of range, [0, %d].", "bmCalculator",
                               static_cast<int>(k), static_cast<int>(kMaxBendmarks));
    if (!gpmX0 || !gpmXWX0 || !gpcvGrid || !gpcvGridIndex)
        BmException::Generate("The candidate grid is not set up (FindGridPoints and PreCalcXWX come first).",
                              "bmCalculator");
    if (G < 0 || G > gpcvGrid->Nrows() || G > gpcvGridIndex->Nrows() || gpmXWX0->Nrows() < G + 2 ||
        gpmX0->Ncols() < G + 2)
        BmException::Generatef("Number of candidate locations (value=%d) is out of range, [0, %d].", "bmCalculator",
                               static_cast<int>(G), static_cast<int>(gpcvGrid->Nrows()));
    if (p == 1) {
        pcvBMs.ReSize(k);
        pmSSGrd.ReSize(G, k);
        pmSSGrd = kSSEUnset;
    }
    pcvParam.ReSize(3 * k + 2);
    // The vector grows but never shrinks here; entries beyond p stay at kSSEUnset.
    if (pcvSSMin.Nrows() < p) pcvSSMin.ReSize(p);
    pcvSSMin = kSSEUnset;

    UnitTestLineList list;
    // The inputs are recorded before the search overwrites them.
    if (gbUnitTest) {
        UnitTest_AddFileType(&list, "GridSearch");
        UnitTest_AddSectionType(&list, "Parameters");
        UnitTest_AddLongVariable(&list, p, "lNY");
        UnitTest_AddLongVariable(&list, k, "wNBM");
        UnitTest_AddLongVariable(&list, G, "wNGrid");
        UnitTest_AddLongVariable(&list, gwNObs, "gwNObs");
        UnitTest_AddColumnVector(&list, "pcvBMs", pcvBMs);
        UnitTest_AddColumnVector(&list, "pcvParam", pcvParam);
        UnitTest_AddColumnVector(&list, "pcvSSMin", pcvSSMin, p);
        UnitTest_AddMatrix(&list, "pmSSGrd", pmSSGrd);
        UnitTest_AddMatrix(&list, "gpmWgt", *gpmWgt);
        UnitTest_AddMatrix(&list, "gpmY", *gpmY);
        UnitTest_AddMatrix(&list, "gpmX", *gpmX);
        UnitTest_AddMatrix(&list, "gpmX0", *gpmX0);
        UnitTest_AddColumnVector(&list, "gpcvGrid", *gpcvGrid);
    }

    ColumnVector ones(gwNObs);
    ones = 1.0;
    Matrix X0WY;
    ColumnVector yWy;
    PreCalcXWY(p, ones, X0WY, yWy);

    SearchState st;
    st.k = k;
    st.p = p;
    st.q = k + 2;
    st.G = G;
    // Taken from the matrix and not from G + 2, because it is the row stride and the matrix may be
    // wider than this grid needs.
    st.C = gpmXWX0->Ncols();
    st.cols.assign(static_cast<size_t>(st.q), 0);
    st.cols[0] = 1;
    st.cols[1] = 2;
    st.bestCols.assign(static_cast<size_t>(st.q), 0);
    st.bestBeta.assign(static_cast<size_t>(st.q), 0.0);
    st.beta.assign(static_cast<size_t>(st.q), 0.0);
    st.xwy0 = X0WY.Store();
    st.xwx0 = gpmXWX0->Store();
    st.yWy = &yWy;
    st.ssMin = &pcvSSMin;
    st.ssGrd = &pmSSGrd;
    st.gridIndex = gpcvGridIndex.get();
    st.progress = pProgress;
    st.xwx.ReSize(st.q);
    st.xwxFull.assign(static_cast<size_t>(st.q) * static_cast<size_t>(st.q), 0.0);
    st.inv.assign(static_cast<size_t>(st.q) * static_cast<size_t>(st.q), 0.0);
    // Starts as the cross products of the line without bendmarks, and stays so when p is above 1,
    // since only a single-response search replaces it.
    gmXWX = gpmXWX0->SubMatrix(1, 2, 1, 2);
    if (p == 1 && k >= 2 && SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE &&
        PrunedGridSearch(st, X0WY, yWy, pmSSGrd, pcvSSMin)) {
        // The location search's pruned path ran: same placements, sums and profile, its
        // coverage planned and reported by itself.
    } else {
        st.coverage = bm_models::searchCoverageOfThisThread();
        if (st.coverage != nullptr) {
            // This search walks these placements, each for the p responses.
            ColumnVector gridIndex(G);
            for (int32_t g = 1; g <= G; ++g) gridIndex(g) = (*gpcvGridIndex)(g);
            st.coverage->Planned(bm_models::placementCount(k, gridIndex) * p);
        }
        if (k == 0)
            Search(st, 0, G, G);
        else
            Search(st, 0, 1, G);
        // Leaves report in blocks of 64, so the rest is added here. With 150 leaves and p = 10,
        // two reports of 640 are followed by 22 * 10 = 220, 1500 in all.
        if (st.coverage != nullptr && !st.cancelled) st.coverage->Covered(st.leaves % kLeavesPerCoverage * p);
        bm_models::addSearchEvaluations(st.leaves * p);
    }

    if (!st.cancelled) {
        // No placement fitted: with G = 6 and next index g + 3, three bendmarks would need
        // candidates 1, 4 and 7.
        if (st.leaves == 0)
            BmException::GenerateNotification((BmString("Cannot place bendmark ") << k << " in GridSearch.").GetCString(),
                                              "bmCalculator");
        if (p == 1) {
            for (int32_t j = 1; j <= k; ++j) {
                const int32_t g = st.bestCols[static_cast<size_t>(j + 1)] - 2;
                // The column is still 0 when no placement had an error sum below kSSEUnset.
                if (g <= 0)
                    BmException::GenerateNotification(
                        (BmString("Cannot place bendmark ") << k << " in GridSearch.").GetCString(), "bmCalculator");
                pcvBMs(j) = (*gpcvGrid)(g);
            }
            const std::vector<double>& beta = st.bestBeta;
            // Turns hinge coefficients into segments: k + 1 intercepts, k + 1 slopes, then k slope
            // changes. Each intercept drops by delta times the location, so neighbouring segments
            // meet there. For k = 1, beta = (1, 2, 3) and a bendmark at 4 the result is (1, -11,
            // 2, 5, 3), and both segments give 9 at 4.
            pcvParam(1) = beta[0];
            pcvParam(k + 2) = beta[1];
            for (int32_t j = 1; j <= k; ++j) {
                const double delta = beta[static_cast<size_t>(j + 1)];
                pcvParam(j + 1) = pcvParam(j) - delta * pcvBMs(j);
                pcvParam(k + 2 + j) = pcvParam(k + 1 + j) + delta;
                pcvParam(2 * k + 2 + j) = delta;
            }
        }
    }

    if (gbUnitTest) {
        UnitTest_AddSectionType(&list, "Final Values");
        RowVector cols(st.q);
        for (int32_t j = 1; j <= st.q; ++j) cols(j) = st.bestCols[static_cast<size_t>(j - 1)];
        UnitTest_AddRowVector(&list, "pwINBeta", cols);
        ColumnVector cbeta(st.q);
        for (int32_t j = 1; j <= st.q; ++j) cbeta(j) = st.bestBeta[static_cast<size_t>(j - 1)];
        UnitTest_AddColumnVector(&list, "pcvCBeta", cbeta);
        UnitTest_AddColumnVector(&list, "pcvBMs", pcvBMs);
        UnitTest_AddColumnVector(&list, "pcvParam", pcvParam);
        UnitTest_AddColumnVector(&list, "pcvSSMin", pcvSSMin, p);
        UnitTest_AddMatrix(&list, "pmSSGrd", pmSSGrd);
        UnitTest_WriteResultsFile(gsUnitTestDir, BmString(BmString("UnitTest_GridSearch") += gsUnitTestSuffix), list);
    }
} catch (...) {
    BmRethrowWithCallpath("GridSearch()", "bmCalculator", BmStdConversion::Calculator);
}

// Advances cvPos to the next placement like an odometer, last bendmark first, and returns false
// when none is left. The caller supplies a valid first placement. With n = 12, a minimum of 2 from
// the end and 1 between, (3,9) is followed by (4,7).
bool bmCalculator::IncrementGrid(int32_t K, ColumnVector& cvPos) const
try {
    const int32_t n = gwNObs;
    const int32_t e = SessionInt(bmSession::MIN_OBS_FROM_END);
    const int32_t b = SessionInt(bmSession::MIN_OBS_BETWEEN);
    const int32_t step = b + 2;
    int32_t i = K;
    while (i >= 1) {
        cvPos(i) += 1.0;
        // Position i must leave room for the K - i bendmarks after it at their closest spacing. In
        // the example the limit is 9 and the step 3: 10 is too far for the second, but 4 + 3 = 7
        // fits for the first.
        if (cvPos(i) + static_cast<double>(K - i) * step > static_cast<double>(n - (e + 1))) {
            --i;
            continue;
        }
        // Resets the later bendmarks to their closest spacing, which also overwrites the
        // increments that overshot the limit.
        for (int32_t m = i + 1; m <= K; ++m) cvPos(m) = cvPos(i) + static_cast<double>(m - i) * step;
        return true;
    }
    // The positions have been pushed past the limit by now and no longer form a placement.
    return false;
} catch (...) {
    BmRethrowWithCallpath("IncrementGrid()", "bmCalculator", BmStdConversion::Calculator);
}
