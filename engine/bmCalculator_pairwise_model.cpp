// bmCalculator: the two-group comparison model — candidate grid, grid search, paired shuffle, permuted data sets, F test, fitted values, residuals and graph.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "models/BasicBendMkResults.h"
#include "models/BendMkActionOptions.h"
#include "models/ForAllBendMkAction.h"
#include "models/GridPoints.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmSession.h"


// Fits and tests a segmented regression on two groups stacked in one design. FindGridPointsComp
// lays out the candidate locations and their columns in gpmX0; once PreCalcXWX has also run,
// GridSearchComp finds the best bendmarks and rewrites the coefficients as a summary by segment.
// ResidsComp turns that summary into fitted values and whitened residuals, from which PermuteComp
// draws new data sets into gpmY for the next search, and FTestComp compares the error sums of two
// models. Fitted values and residuals for k bendmarks sit in row k + 1 of their matrices, so
// several models can be kept side by side.
int32_t bmCalculator::FindGridPointsComp(int32_t nEnd, int32_t nBetween, int32_t nMid)
try {
    if (!gpmX) BmException::Generate("The observations of the comparison are not loaded.", "bmCalculator");
    // nEnd = 0 would read the x value of observation 0.
    if (nEnd < 1)
        BmException::Generatef("Minimum number of observations from either end (value=%d) must be at least 1.",
                               "bmCalculator", static_cast<int>(nEnd));
    if (nBetween < 0 || nMid < 0)
        BmException::Generatef("Observations between bendmarks (value=%d) and grid points between data points "
                               "(value=%d) must not be negative.",
                               "bmCalculator", static_cast<int>(nBetween), static_cast<int>(nMid));
    // Column c of the design holds x, and the c - 1 columns before it hold the intercepts.
    const int32_t c = gwNBaseParam;
    const int32_t n = gwNObs;
    const int32_t m = gwGroupNObs;
    const Matrix& X = *gpmX;
    if (c < 1 || X.Ncols() < c || X.Nrows() < n || m > n || m < 1)
        BmException::Generatef("The comparison design (%d x %d) does not hold %d observations of %d per group in "
                               "column %d.",
                               "bmCalculator", static_cast<int>(X.Nrows()), static_cast<int>(X.Ncols()),
                               static_cast<int>(n), static_cast<int>(m), static_cast<int>(c));
    // This is one more than the number of candidates, because the first interval leaves out its
    // starting point. With m = 10, nEnd = 2 and nMid = 1 it gives 14 while G ends at 13, so
    // callers must go by the returned G and not by the vector's length.
    const int32_t most = m - 2 * nEnd + 1 > 0 ? (m - 2 * nEnd + 1) * (nMid + 1) : 0;
    gpcvGrid = std::make_unique<ColumnVector>(std::max(most, 0));
    gpcvGridIndex = std::make_unique<ColumnVector>(std::max(most, 0));
    int32_t G = 0;
    int32_t idx = 0;
    // Candidates come from the first group's rows and serve both groups. As nEnd is at least 1,
    // row i + 1 stays within that group.
    for (int32_t i = nEnd; i <= m - nEnd; ++i) {
        const double step = (X(i + 1, c) - X(i, c)) / static_cast<double>(nMid + 1);
        // All points of an interval share one index. With nMid = 0 and nBetween = 2, candidate 1
        // gets index 4, the position of the candidate that leaves exactly two observations between
        // them.
        idx = i == nEnd ? (nMid + 1) * nBetween + 1 : idx + (nMid + 1);
        for (int32_t j = i == nEnd ? 1 : 0; j <= nMid; ++j) {
            ++G;
            (*gpcvGrid)(G) = X(i, c) + j * step;
            (*gpcvGridIndex)(G) = static_cast<double>(idx);
        }
    }
    if (!gpmX0) gpmX0 = std::make_unique<Matrix>();
    Matrix& D = *gpmX0;
    D.ReSize(n, c + G);
    for (int32_t r = 1; r <= n; ++r) {
        for (int32_t j = 1; j <= c; ++j) D(r, j) = X(r, j);
        for (int32_t g = 1; g <= G; ++g) {
            // The column is zero up to the candidate and rises with x after it, so its coefficient
            // is a change of slope and the fitted line stays unbroken there.
            const double h = X(r, c) - (*gpcvGrid)(g);
            D(r, c + g) = h > 0.0 ? h : 0.0;
        }
    }
    return G;
} catch (...) {
    BmRethrowWithCallpath("FindGridPointsComp()", "bmCalculator", BmStdConversion::Calculator);
}

// Searches the first nData columns of gpmY. A single data set yields the full record: bendmarks,
// summary, error sum, profile table and gmXWX. With more, just the error sums are delivered,
// cvTaus and mSSETable keep their earlier contents, and cvSummary is left at zero.
void bmCalculator::GridSearchComp(int32_t nData, int32_t k, ColumnVector& cvTaus, ColumnVector& cvSummary,
                                  ColumnVector& cvSSE, int32_t G, Matrix& mSSETable,
                                  const BmProgressInterface* pProgress)
try {
    if (!gpmX || !gpmY || !gpmX0 || !gpmXWX0 || !gpcvGrid || !gpcvGridIndex)
        BmException::Generate("The comparison grid is not set up (FindGridPointsComp and PreCalcXWX come first).",
                              "bmCalculator");
    if (k < 0 || k > kMaxBendmarks)
        BmException::Generatef("Number of bendmarks (value=%d) is out of range, [0, %d].", "bmCalculator",
                               static_cast<int>(k), static_cast<int>(kMaxBendmarks));
    if (nData < 1 || nData > gpmY->Ncols())
        BmException::Generatef("Number of data sets (value=%d) is out of range, [1, %d].", "bmCalculator",
                               static_cast<int>(nData), static_cast<int>(gpmY->Ncols()));
    if (G < 0 || G > gpcvGrid->Nrows())
        BmException::Generatef("Number of candidate locations (value=%d) is out of range, [0, %d].", "bmCalculator",
                               static_cast<int>(G), static_cast<int>(gpcvGrid->Nrows()));
    const int32_t c = gwNBaseParam;
    const int32_t n = gwNObs;
    if (nData == 1) {
        cvTaus.ReSize(k);
        cvTaus = 0.0;
        mSSETable.ReSize(G, k);
        mSSETable = kSSEUnset;
    }
    cvSummary.ReSize(c + 3 * k);
    cvSummary = 0.0;
    // The vector is grown but never shortened, and every entry is reset, also those past nData.
    // Sums from an earlier call must be copied out before the next one.
    if (cvSSE.Nrows() < nData) cvSSE.ReSize(nData);
    cvSSE = kSSEUnset;

    ColumnVector ones(n);
    ones = 1.0;
    Matrix XWY;
    ColumnVector yWy;
    PreCalcXWY(nData, ones, XWY, yWy);

    GridPoints grid;
    grid.cvGrid = gpcvGrid->SubMatrix(1, G, 1, 1);
    grid.cvGridIndex = gpcvGridIndex->SubMatrix(1, G, 1, 1);
    const int32_t N = gpmX->Nrows() < n ? gpmX->Nrows() : n;
    // The search receives x as two separate series, the upper and lower half of the stack.
    const int32_t half = N / 2;
    OneDimensionArray<ColumnVector> capX(2), capY(nData);
    capX[0] = gpmX->SubMatrix(1, half, c, c);
    capX[1] = gpmX->SubMatrix(half + 1, N, c, c);
    for (int32_t j = 1; j <= nData; ++j) capY[j - 1] = gpmY->SubMatrix(1, n, j, j);
    OneDimensionArray<double> capYWY(nData);
    for (int32_t j = 1; j <= nData; ++j) capYWY[j - 1] = yWy(j);
    const Matrix A = gmSqrtW.SubMatrix(1, n, 1, n);
    // The search wants the weight matrix itself, while gmSqrtW holds the factor that whitens
    // residuals.
    const Matrix W = A.t() * A;

    BendMkActionOptions options;
    options.dBMSigLevel = SessionDouble(bmSession::BENDMARK_ALPHA);
    options.lJumpModel = 0;
    options.dJumpPoint = gdJumpLocation;

    // The data's record and every data set's error sum: the shuffled sets need no record.
    BasicBendMkResults r0;
    std::vector<double> sse;
    ForAllBendMkAction action;
    BmNullProgress quiet;
    const Matrix mXWX0(*gpmXWX0);
    const Matrix mX0 = gpmX0->Rows(1, n);
    action.findTheBestTau(capX, capY, grid, options, k, c, mXWX0, mX0, XWY, capYWY, r0, sse, W, &quiet);
    if (static_cast<int32_t>(sse.size()) < nData)
        BmException::Generatef("The bendmark search returned %d results for %d data sets.", "bmCalculator",
                               static_cast<int>(sse.size()), static_cast<int>(nData));
    for (int32_t d = 1; d <= nData; ++d) cvSSE(d) = sse[static_cast<size_t>(d - 1)];
    if (nData != 1) return;
    mSSETable = r0.mSSEProfile;
    const ColumnVector b = r0.cvBetaDelta;
    gmXWX = r0.mXWX;
    // A cancelled search leaves the bendmarks and the summary at the zeros set above.
    if (pProgress != nullptr && pProgress->GetIsCancelled()) return;
    cvTaus = r0.cvTau;
    for (int32_t i = 1; i <= c - 1; ++i) cvSummary(i) = b(i);
    // The summary holds c - 1 intercepts, the intercepts of the k later segments, k + 1 slopes and
    // k slope changes, in that order. With c = 2, k = 1, b = (10, 2, -3) and a bendmark at 4 it
    // becomes (10, 22, 2, -1, -3); both segments give 18 at x = 4.
    cvSummary(c + k) = b(c);
    for (int32_t j = 1; j <= k; ++j) {
        if (pProgress != nullptr && pProgress->GetIsCancelled()) break;
        // The first step starts from entry 1 by name, because the entry just before c is the
        // second group's intercept when c is 3.
        if (j == 1)
            cvSummary(c) = cvSummary(1) - b(c + 1) * cvTaus(1);
        else
            cvSummary(c + j - 1) = cvSummary(c + j - 2) - cvTaus(j) * b(c + j);
        cvSummary(c + k + j) = cvSummary(c + k + j - 1) + b(c + j);
    }
    for (int32_t i = 1; i <= k; ++i) cvSummary(c + 2 * k + i) = b(c + i);
} catch (...) {
    BmRethrowWithCallpath("GridSearchComp()", "bmCalculator", BmStdConversion::Calculator);
}

// Swaps each pair of entries half the stack apart with probability one half. With n = 20, entry 3
// can trade places only with entry 13, so on a two-group stack a value changes group but keeps its
// position within the group. Each pair uses one random draw, so altering the number of draws
// changes all later data sets from the same seed.
void bmCalculator::Shuffle2(ColumnVector& v)
try {
    const int32_t h = gwNObs / 2;
    for (int32_t i = 1; i <= h; ++i) {
        if (RandomInt(1, 2) == 2) std::swap(v(i), v(i + h));
    }
} catch (...) {
    // The two kinds of call path have always named this step's class differently; both names stay.
    BmRethrowWithCallpath({"Shuffle2()", "bmCalc", BmStdConversion::None},
                          {"Shuffle2()", "bmCalculator", BmStdConversion::Calculator});
}

// Builds each new data set as the fitted values of the k-bendmark model plus M times its shuffled
// whitened residuals, where M brings them back to the scale of the responses. The result replaces
// gpmY as a whole.
void bmCalculator::PermuteComp(int32_t k, const Matrix& M, const Matrix& mFitted, const Matrix& mResid, int32_t nData)
try {
    RequireObservations("PermuteComp");
    const int32_t n = gwNObs;
    if (mResid.Nrows() < k + 1 || mResid.Ncols() < n || mFitted.Nrows() < k + 1 || mFitted.Ncols() < n ||
        M.Nrows() < n || M.Ncols() < n)
        BmException::Generatef("The fitted values, residuals or transform do not hold row %d of %d observations.",
                               "bmCalculator", static_cast<int>(k + 1), static_cast<int>(n));
    ColumnVector r(n);
    for (int32_t i = 1; i <= n; ++i) r(i) = mResid(k + 1, i);
    const int32_t P = nData > 1 ? nData - 1 : 0;
    Matrix Y(n, P + 1);
    // The observed series is carried over as column 1, so repeated calls keep it in place for the
    // searches and for later draws.
    for (int32_t i = 1; i <= n; ++i) Y(i, 1) = (*gpmY)(i, 1);
    for (int32_t p = 1; p <= P; ++p) {
        // The caller sets glCompPhase beforehand: 1 shuffles over all entries, any other value
        // swaps pairs. The residuals are not put back in order between data sets, so each shuffle
        // continues from the one before.
        if (glCompPhase == 1)
            Shuffle(r);
        else
            Shuffle2(r);
        for (int32_t i = 1; i <= n; ++i) {
            double v = 0.0;
            for (int32_t j = 1; j <= n; ++j) v += M(i, j) * r(j);
            Y(i, p + 1) = mFitted(k + 1, i) + v;
        }
    }
    *gpmY = Y;
} catch (...) {
    BmRethrowWithCallpath("PermuteComp()", "bmCalculator", BmStdConversion::Calculator);
}

// Compares k0 with k1 bendmarks, each bendmark costing two parameters, and returns the permutation
// p-value. Element 1 of both vectors is the observed data. With c = 3, n = 20, k0 = 0, k1 = 1 and
// error sums 30 and 20, there are 2 and 15 degrees of freedom and F = 0.5 * 7.5 = 3.75.
double bmCalculator::FTestComp(int32_t /*iUnused*/, int32_t k0, int32_t k1, double dAlpha, int32_t nData,
                               const ColumnVector& sse0, const ColumnVector& sse1, bmFTest* pTest)
try {
    const int32_t c = gwNBaseParam;
    const int32_t p0 = c + 2 * k0;
    const int32_t p1 = c + 2 * k1;
    const int32_t df1 = p1 - p0;
    const int32_t df2 = gwNObs - p1;
    double F = 0.0;
    double pF = 1.0;
    // Without degrees of freedom, or with a zero error sum in the larger model, the ratio is
    // undefined and the test stays at F = 0 with p = 1.
    if (df1 > 0 && df2 > 0 && sse1(1) > 0.0) {
        F = (sse0(1) - sse1(1)) / sse1(1) * (static_cast<double>(df2) / df1);
        pF = FProb(F, df1, df2);
    }
    pTest->SetF(F);
    pTest->SetPValue(pF);
    pTest->SetStandardDegFdmNum(df1);
    pTest->SetDegFdmDenom(df2);
    if (df1 == 2 && df2 > 0) {
        pTest->SetHasSecondStat(true);
        // This is the same drop in error spread over 3 degrees of freedom instead of 2, so an F of
        // 3.75 becomes 2.5.
        const double F3 = 2.0 * F / 3.0;
        pTest->SetSecondF(F3);
        pTest->SetSecondDegFdmNum(3);
        pTest->SetSecondPValue(FProb(F3, 3, df2));
    }
    pTest->SetNumPerm(nData);
    // With no permuted sets the return value is 0 and is not a p-value; the parametric one is in
    // the record.
    if (nData <= 1) return 0.0;
    const double ratio = df1 > 0 ? static_cast<double>(df2) / df1 : 0.0;
    int32_t count = 0;
    for (int32_t d = 1; d <= nData; ++d) {
        const double Fd = sse1(d) > 0.0 ? (sse0(d) - sse1(d)) / sse1(d) * ratio : 0.0;
        // The observed set takes part in the count, so 49 permuted sets reaching F out of 1000
        // sets in all give 50 / 1000 = 0.05. Early-stopped callers pass the number of sets
        // actually run.
        if (Fd >= F) ++count;
    }
    const double pPerm = static_cast<double>(count) / nData;
    pTest->SetPermPVal(pPerm);
    pTest->SetAlpha(dAlpha);
    return pPerm;
} catch (...) {
    BmRethrowWithCallpath("FTestComp()", "bmCalculator", BmStdConversion::Calculator);
}

// Evaluates the summary s at every observation and stores fitted values and whitened residuals in
// row k + 1, where PermuteComp reads them. The graph rows are built in a second walk over the same
// segments.
void bmCalculator::ResidsComp(int32_t k, int32_t x0, const Matrix& W, const ColumnVector& s, const ColumnVector& taus,
                              Matrix& mFitted, Matrix& mResid, bmTable* pTable)
try {
    RequireObservations("ResidsComp");
    const int32_t n = gwNObs;
    const int32_t c = gwNBaseParam;
    const int32_t h = n / 2;
    const bool bLog = SessionBool(bmSession::LOG_LINEAR);
    // Parallel when the stacked design has an intercept column per group (see Table).
    const bool par = c == 3;
    const bool bDiag = SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE;
    const Matrix& X = *gpmX;
    const Matrix& Y = *gpmY;
    // The summary has later-segment intercepts for the first group only. The second group's are
    // the same plus this constant distance: with s(1) = 5 and s(2) = 8, each is 3 higher.
    const double d = par ? s(2) - s(1) : 0.0;
    auto intercept = [&](int32_t q, bool second) {
        const double a = q == 0 ? s(1) : s(c - 1 + q);
        return second && par ? a + d : a;
    };
    auto slope = [&](int32_t q) { return s(c + k + q); };
    // After the last bendmark the threshold lies beyond all x, which ends the walking loops before
    // taus is read past its end.
    auto next = [&](int32_t q) { return q <= k ? taus(q) : kBeyondAll; };

    ColumnVector r(n);
    for (int32_t group = 0; group < 2; ++group) {
        const int32_t first = group == 0 ? 1 : h + 1;
        const int32_t last = group == 0 ? h : n;
        int32_t q = 0;
        // Starting at the first x makes the first observation enter segment 0 and set the
        // threshold to the first bendmark. Each group starts over because x does.
        double t = X(1, c);
        double a = intercept(0, group == 1), b = slope(0);
        for (int32_t i = first; i <= last; ++i) {
            const double x = X(i, c);
            // Two bendmarks may fall in one data interval: pass them all.
            while (x >= t) {
                a = intercept(q, group == 1);
                b = slope(q);
                ++q;
                t = next(q);
            }
            const double fitted = a + b * x;
            mFitted(k + 1, i) = fitted;
            r(i) = Y(i, 1) - fitted;
        }
    }
    for (int32_t i = 1; i <= n; ++i) {
        if (bDiag) {
            // Without autocorrelation only the diagonal of W is used, which saves the full product
            // for each row.
            mResid(k + 1, i) = W(i, i) * r(i);
        } else {
            double v = 0.0;
            for (int32_t j = 1; j <= n; ++j) v += W(i, j) * r(j);
            mResid(k + 1, i) = v;
        }
    }

    std::vector<std::vector<double>> rows;
    double prev = -1.0;
    int32_t q = 0;
    double t = X(1, c);
    for (int32_t i = 1; i <= n; ++i) {
        const double x = X(i, c);
        const double e = (*gpmSE)(i, 1);
        // A fall in x marks the start of the second group, so the walk goes back to the first
        // segment.
        if (prev > x) {
            q = 0;
            t = X(1, c);
        }
        while (x >= t) {
            // A bendmark between two observations gets a graph row of its own; one lying on an
            // observation is already covered by that observation's row.
            if (x > t) {
                double v = intercept(q, par && i > h) + slope(q) * t;
                // The height is worked out on the log scale and converted afterwards, as the
                // segments are straight only there.
                if (bLog) v = std::exp(v);
                rows.push_back({t + x0, kGraphNone, v, e});
            }
            ++q;
            t = next(q);
        }
        double yv = Y(i, 1), fv = mFitted(k + 1, i);
        if (bLog) {
            yv = std::exp(yv);
            fv = std::exp(fv);
        }
        rows.push_back({x + x0, yv, fv, e});
        prev = x;
    }
    Matrix graph(static_cast<int32_t>(rows.size()), 4);
    for (size_t r0 = 0; r0 < rows.size(); ++r0)
        for (int32_t j = 0; j < 4; ++j) graph(static_cast<int32_t>(r0) + 1, j + 1) = rows[r0][static_cast<size_t>(j)];
    pTable->SetGraphMatrix(graph);
} catch (...) {
    BmRethrowWithCallpath("ResidsComp()", "bmCalculator", BmStdConversion::Calculator);
}
