// bmCalculator: the output tables of a fit (counts, criteria, bendmark intervals, segments, tests, covariance) and the coefficient covariance.
#include <cmath>
#include <limits>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "models/BaseBMRegModel.h"
#include "models/BasicBendMkResults.h"
#include "models/ForAllBendMkAction.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "stats/MatrixOperation.h"


namespace {

// Narrows a count to the 16-bit field of a fitted model. A value outside the range raises an error
// that names the count in sWhat, so it can't wrap silently.
int16_t toCount(int32_t value, const char* sWhat)
{
    if (value < -32768 || value > 32767)
        BmException::Generatef("%s (value=%d) is out of range for a fitted model, [-32768, 32767].", "bmCalculator", sWhat,
                               static_cast<int>(value));
    return static_cast<int16_t>(value);
}

}  // namespace

// Turns one fit into the model record. Estimates, grid and bendmarks arrive on the shifted time
// axis; xRescale is added back so that the record holds the original one. The coefficient
// covariance has to be worked out before the segments, because their standard errors, tests and
// limits read C and nu. pcvSSMin(1) is the error sum used throughout.
void bmCalculator::Table(bool bComparison, int32_t k, const ColumnVector& pcvBMs, const ColumnVector& pcvSSMin,
                         const ColumnVector& pcvParam, int32_t G, const Matrix& pmSSGrd, bmTable* pModel,
                         int32_t iSelCode, double xRescale)
try {
    if (pModel == nullptr) BmException::Generate("Null model record passed to Table.", "bmCalculator");
    if (!gpmX) BmException::Generate("The observations of the cohort are not loaded.", "bmCalculator");
    const int32_t n = gwNObs;
    const int32_t nb = bComparison ? gwNBaseParam : 2;
    // The kind of a comparison is the caller's stacked design, not the session's
    // option: three leading columns (an intercept per group, x) are the parallel
    // model, two (a common intercept, x) the coincident one. The early-stopping
    // comparison fits the parallel model whatever the option says.
    const int32_t pf = bComparison && nb == 3 ? 1 : 0;
    // Leading columns plus two parameters per bendmark: with k = 2 this gives 6 for a single group
    // or the coincident model, 7 for the parallel model.
    const int32_t p = nb + 2 * k;
    const int32_t df = n - p;
    const double dSSE = pcvSSMin(1);
    // Without residual degrees of freedom the mean square is set to 0 instead of dividing by zero
    // or a negative number.
    const double dMSE = df > 0 ? dSSE / df : 0.0;
    // Positions in pcvParam and C: intercepts, then slopes, then slope changes. With k = 2 and pf
    // = 0 they are 1-3, 4-6 and 7-8. With pf = 1 the second group's intercept takes position 2, so
    // the segment intercepts are at 1, 3 and 4, the slopes at 5-7 and the changes at 8-9.
    auto aPos = [&](int32_t i) { return i == 1 ? 1 : i + pf; };
    auto sPos = [&](int32_t i) { return (k + 1) + pf + i; };
    auto dPos = [&](int32_t j) { return 2 * (k + 1) + pf + j; };

    // ---- counts and criteria ----
    double dBIC, dBIC3, dMBIC = -1.0;
    // The negated test also catches NaN, so the logarithm below never receives zero, a negative
    // sum or NaN.
    if (!(dSSE > 0.0)) {
        dBIC = -999.0;
        dBIC3 = 0.0;
    } else {
        BasicBendMkResults r;
        r.lBMNum = k;
        r.lMBETA = nb;
        r.dSSE = dSSE;
        r.lNumParams = p;
        const double L = std::log(dSSE / n);
        // For example, n = 20, p = 4 and an error sum of 2 give ln(0.1) + 4 ln(20) / 20, about
        // -1.70.
        const double dPlain = L + p * std::log(static_cast<double>(n)) / n;
        // The criteria that a selection code does not use get the fillers -1 or 0, which must not
        // be compared between models. The last branch fills both dBIC and dBIC3, since the
        // data-dependent choice reads both.
        if (iSelCode == bmSession::SEL_MBIC) {
            dBIC = -1.0;
            dBIC3 = 0.0;
            r.mXWX = gmXWX;
            dMBIC = ForAllBendMkAction::calcMBIC(r, n);
        } else if (iSelCode == bmSession::SEL_BIC3) {
            dBIC = -1.0;
            dBIC3 = ForAllBendMkAction::calcBICWithBMs(r, n);
        } else {
            dBIC = dPlain;
            dBIC3 = ForAllBendMkAction::calcBICWithBMs(r, n);
        }
    }
    pModel->SetNObs(toCount(n, "Number of observations"));
    pModel->SetNParm(toCount(p, "Number of parameters"));
    pModel->SetDF(toCount(df, "Degrees of freedom"));
    pModel->SetSSE(dSSE);
    pModel->SetCMSE(dMSE);
    pModel->SetBIC(dBIC);
    pModel->SetBIC3(dBIC3);
    pModel->SetBICValue(bmTable::BIC_STANDARD, dBIC);
    pModel->SetBICValue(bmTable::BIC_3, dBIC3);
    pModel->SetBICValue(bmTable::BIC_MODIFIED, dMBIC);
    pModel->SetBICValue(bmTable::BIC_MAX_WEIGHT, -1.0);

    // ---- bendmark estimates and their intervals ----
    if (k > 0) {
        const double F = FCritical(1.0 - SessionDouble(bmSession::BENDMARK_ALPHA), k, df);
        // A grid point belongs to a bendmark's interval while its error sum stays within this
        // F-based limit above the minimum.
        const double T = dSSE + k * dMSE * F;
        for (int32_t j = 1; j <= k; ++j) {
            int32_t lo = 0, hi = 0;
            // Finds the outermost grid points within T, then widens by one point on each side
            // where that neighbour has an error sum. If points 4 to 7 of 10 qualify, the limits
            // are points 3 and 8; if none qualifies, the interval spans the whole grid.
            for (int32_t g = 1; g <= G && lo == 0; ++g)
                if (pmSSGrd(g, j) <= T) lo = g;
            if (lo == 0) lo = 1;
            if (lo > 1 && pmSSGrd(lo - 1, j) != kSSEUnset) --lo;
            for (int32_t g = G; g >= 1 && hi == 0; --g)
                if (pmSSGrd(g, j) <= T) hi = g;
            if (hi == 0) hi = G;
            if (hi < G && pmSSGrd(hi + 1, j) != kSSEUnset) ++hi;
            const double lower = xRescale + (*gpcvGrid)(lo);
            const double upper = xRescale + (*gpcvGrid)(hi);
            // The last argument is false when both limits fall on the same grid point.
            pModel->AddBendmark(xRescale + pcvBMs(j), lower, upper, upper > lower);
        }
    }

    // ---- coefficient covariance ----
    Matrix C;
    // C also holds the slope changes, so it is larger than p by p. nu may be fractional and
    // replaces df in the tests and limits below.
    const double nu = bComparison ? BendMkSEsComp(k, pcvBMs, C, pModel) : BendMkSEs(k, pcvBMs, C, pModel);
    pModel->SetUDF(nu);

    // ---- segments ----
    std::vector<double> bp(static_cast<size_t>(k) + 2);
    // Column nb is x, because the intercept columns come before it. The outer ends are read from
    // the first and last rows, not searched for, so they depend on the row order.
    bp[0] = xRescale + (*gpmX)(1, nb);
    for (int32_t j = 1; j <= k; ++j) bp[static_cast<size_t>(j)] = xRescale + pcvBMs(j);
    bp[static_cast<size_t>(k) + 1] = xRescale + (*gpmX)(n, nb);

    const bool bLog = SessionBool(bmSession::LOG_LINEAR);
    const double dAlphaAPC = SessionDouble(bmSession::APC_ALPHA);
    const double tAPC = bLog ? TCritical(1.0 - dAlphaAPC / 2.0, nu) : 0.0;
    BmVector<bmLineSegment> vSegments, vParallel;
    for (int32_t i = 1; i <= k + 1; ++i) {
        bmLineSegment seg;
        seg.SetRange(bp[static_cast<size_t>(i) - 1], bp[static_cast<size_t>(i)]);
        const int32_t si = sPos(i), ai = aPos(i);
        const double b = pcvParam(si);
        const double vb = C(si, si);
        double se = 0.0, t = kMissing, pv = kMissing;
        bool ok = CoefficientTTest(se, t, pv, b, vb, nu);
        seg.SetSlope(b, se, t, pv, ok);

        // Moving the origin back changes the intercept but not the slope: a shifted intercept of 3
        // with slope 0.02 and xRescale 1975 becomes 3 - 39.5 = -36.5. The variance therefore needs
        // the slope's variance and their covariance too.
        const double a = pcvParam(ai) - b * xRescale;
        const double va = xRescale * xRescale * vb + C(ai, ai) - 2.0 * xRescale * C(ai, si);
        double se2 = 0.0, t2 = kMissing, p2 = kMissing;
        ok = CoefficientTTest(se2, t2, p2, a, va, nu);
        seg.SetIntercept(a, se2, t2, p2, ok);

        if (bLog) {
            // Annual percent change of a log-linear slope: b = 0.02 gives about 2.02.
            const double apc = 100.0 * (std::exp(b) - 1.0);
            double lower = 0.0, upper = 0.0;
            bool valid = false;
            // Outside this variance range the limits stay 0 and are marked invalid, which also
            // keeps the exponentials from huge arguments.
            if (vb > 0.0 && vb < 100.0) {
                lower = 100.0 * (std::exp(b - tAPC * std::sqrt(vb)) - 1.0);
                upper = 100.0 * (std::exp(b + tAPC * std::sqrt(vb)) - 1.0);
                valid = true;
            }
            ColumnVector range(2);
            range(1) = bp[static_cast<size_t>(i) - 1];
            range(2) = bp[static_cast<size_t>(i)];
            // The absolute value keeps the square root defined if the variance comes out slightly
            // negative.
            const ColumnVector apcs = BaseBMRegModel::getAPCs(b, std::sqrt(std::fabs(vb)), range, nu, dAlphaAPC);
            seg.SetAPC(apc, lower, upper, valid, apcs(9), apcs(10));
        }
        vSegments.AddElement(seg);

        if (bComparison && pf == 1) {
            // The parallel group shares range, slope and percent change; only its intercept is
            // replaced.
            bmLineSegment par = seg;
            // The second group's intercept of segment i on the unshifted axis; its
            // variance is that of the sum of the coefficients involved.
            double est, var;
            const double x2 = xRescale * xRescale;
            if (i == 1) {
                // pcvParam(2) is the second group's own intercept, while row 2 of C belongs to its
                // difference from the first group. That is why the variance adds positions 1 and
                // 2, and why later segments add the difference pcvParam(2) - pcvParam(1) to their
                // own intercept.
                est = pcvParam(2) - b * xRescale;
                var = C(1, 1) + C(2, 2) + x2 * vb + 2.0 * C(1, 2) - 2.0 * xRescale * C(1, si) - 2.0 * xRescale * C(2, si);
            } else {
                est = pcvParam(2) - pcvParam(1) + pcvParam(ai) - b * xRescale;
                var = C(2, 2) + C(ai, ai) + x2 * vb + 2.0 * C(2, ai) - 2.0 * xRescale * C(2, si) -
                      2.0 * xRescale * C(ai, si);
            }
            double se3 = 0.0, t3 = kMissing, p3 = kMissing;
            ok = CoefficientTTest(se3, t3, p3, est, var, nu);
            par.SetIntercept(est, se3, t3, p3, ok);
            vParallel.AddElement(par);
        }
    }
    for (int32_t j = 1; j <= k; ++j) {
        const int32_t dj = dPos(j);
        double se = 0.0, t = kMissing, pv = kMissing;
        const bool ok = CoefficientTTest(se, t, pv, pcvParam(dj), C(dj, dj), nu);
        pModel->AddSlopeDiff(pcvParam(dj), se, t, pv, ok);
    }
    pModel->AddLineSegments(vSegments);
    if (bComparison && pf == 1) pModel->AddParallelLineSegments(vParallel);

    // ---- covariance of (intercept, slope) pairs on the unshifted axis ----
    const Matrix Cp = C.SubMatrix(1, p, 1, p);
    // M subtracts xRescale times the slope from each segment's intercept, so M * Cp * M.t() is the
    // covariance after the shift is undone.
    Matrix M(p, p);
    for (int32_t i = 1; i <= p; ++i) M(i, i) = 1.0;
    for (int32_t i = 1; i <= k + 1; ++i) M(aPos(i), sPos(i)) = -xRescale;
    const Matrix Cu = M * Cp * M.t();
    // Orders the output as intercept, slope per segment: with k = 1 and pf = 0 the positions are
    // 1, 3, 2, 4. The second group's intercept is left out.
    OneDimensionArray<int32_t> idx(2 * (k + 1));
    for (int32_t i = 1; i <= k + 1; ++i) {
        idx[2 * (i - 1)] = aPos(i);
        idx[2 * (i - 1) + 1] = sPos(i);
    }
    const Matrix cov = MatrixOperation::subMatrixByIndex(idx, idx, Cu);
    pModel->SetIntervalCovarMatrix(cov);
    pModel->SetCovarMatrix(cov);
} catch (...) {
    BmRethrowWithCallpath("Table()", "bmCalculator", BmStdConversion::Calculator);
}

// Refits the data with the bendmarks held fixed and a separate line in each segment, not forced to
// meet. Fills mCov for intercepts, slopes and slope changes (3k + 2 rows) and returns the degrees
// of freedom.
double bmCalculator::BendMkSEs(int32_t k, const ColumnVector& cvBMs, Matrix& mCov, bmTable* pModel)
try {
    if (!gpmX0 || !gpmWgt) BmException::Generate("The candidate design and the weight matrix are not set up.", "bmCalculator");
    const int32_t n = gwNObs;
    const int32_t q = 2 * k + 2;
    const Matrix& X0 = *gpmX0;
    Matrix Z(n, q);
    for (int32_t i = 1; i <= n; ++i) {
        const double x = X0(i, 2);
        for (int32_t s = 1; s <= k + 1; ++s) {
            bool in;
            if (k == 0)
                in = true;
            else if (s == 1)
                in = x <= cvBMs(1);
            else if (s < k + 1)
                in = cvBMs(s - 1) < x && x <= cvBMs(s);
            else
                in = x > cvBMs(k);
            if (in) {
                Z(i, s) = 1.0;
                Z(i, k + 1 + s) = x;
            }
        }
    }
    ColumnVector d(n);
    d = 1.0;
    // The double logarithm needs n >= 3; shorter series are never down-weighted.
    if (k > 0 && n >= 3) {
        const double dn = static_cast<double>(n);
        // Points closer than h to a bendmark lose weight in proportion to their distance. For n =
        // 25, h is about 0.32, so a point 0.1 away weighs about 0.31 and one on the bendmark 0.
        const double h = 0.117 * 0.5 * dn * std::pow(std::log(std::log(dn)), 0.6) / std::sqrt(dn);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= k; ++j) {
                const double u = std::fabs(X0(i, 2) - cvBMs(j)) / h;
                if (u < 1.0) d(i) = u;
            }
    }
    SymmetricMatrix ZWZ;
    Matrix ZWy, inv;
    ColumnVector yWy, beta, SSE(1);
    WLSWPr(d, Z, ZWZ, ZWy, yWy);
    int32_t rank = 0;
    WlSNew(ZWy, ZWZ, inv, beta, SSE, rank, d, Z);
    if (pModel != nullptr) pModel->SetGInv(rank < q ? 1 : 0);
    double sumD = 0.0;
    for (int32_t i = 1; i <= n; ++i) sumD += d(i);
    // Down-weighted points count only by their weight: 20 points, one of them at 0.3, with rank 4
    // leave 15.3.
    const double df = sumD - rank;
    const double sigma2 = df > 0.0 ? SSE(1) / df : 0.0;
    const Matrix V = sigma2 * inv;
    // T keeps the q coefficients and appends each slope minus the one before it; with k = 1, row 5
    // is column 4 minus column 3.
    Matrix T(3 * k + 2, q);
    for (int32_t i = 1; i <= q; ++i) T(i, i) = 1.0;
    for (int32_t j = 1; j <= k; ++j) {
        T(q + j, k + 2 + j) = 1.0;
        T(q + j, k + 1 + j) = -1.0;
    }
    mCov = T * V * T.t();
    for (int32_t r = 1; r <= 3 * k + 2; ++r) {
        // A row that uses a coefficient with zero variance is cleared with its column. Otherwise a
        // slope change with one inestimable slope would show only the other slope's variance.
        bool aliased = false;
        for (int32_t c = 1; c <= q && !aliased; ++c)
            if (T(r, c) != 0.0 && V(c, c) == 0.0) aliased = true;
        if (aliased) {
            for (int32_t c = 1; c <= 3 * k + 2; ++c) {
                mCov(r, c) = 0.0;
                mCov(c, r) = 0.0;
            }
        }
    }
    return df;
} catch (...) {
    BmRethrowWithCallpath("BendMkSEs()", "bmCalculator", BmStdConversion::Calculator);
}
