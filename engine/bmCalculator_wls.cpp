// bmCalculator: weight matrices of the error models, the autocorrelation estimate, the precomputed cross-products and the WLS solvers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "engine/detail/bmResponseLanes.h"
#include "foundation/BmCallpath.h"
#include "models/SearchPath.h"
#include "session/bmSession.h"


namespace {

void checkWeights(const ColumnVector& w, int32_t n)
{
    for (int32_t i = 1; i <= n; ++i) {
        const double v = w(i);
        if (!(v > 0.0) || !std::isfinite(v))
            BmException::Generatef("Illegal value for weight (value=%g) of observation %d: a weight must be a positive "
                                   "number.",
                                   "bmCalculator", v, static_cast<int>(i));
    }
}

// The cross products with the responses on the search helpers: from kCrossProductsInParts
// responses on, in parts of kCrossProductPart responses (whole cache lines of them), many more
// parts than threads, so that the threads awake take the parts of those the system wakes late.
constexpr int32_t kCrossProductsInParts = 1024;
constexpr int32_t kCrossProductPart = 128;

void checkPhi(double dPhi, const char* sWhat)
{
    if (!(std::fabs(dPhi) < 1.0))
        BmException::Generatef("%s autocorrelation coefficient phi (value=%.9f) must lie strictly between -1 and 1; the "
                               "cohort cannot be fitted with first-order autocorrelated errors.",
                               "bmCalculator", sWhat, dPhi);
}

}  // namespace

void bmCalculator::WLSWgt(Matrix& A, Matrix& B, double dPhi)
try {
    RequireObservations("WLSWgt");
    const int32_t n = gwNObs;
    const int32_t model = SessionInt(bmSession::AUTOCORRELATION);
    if (!gpmWgt) gpmWgt = std::make_unique<Matrix>();
    Matrix& W = *gpmWgt;
    W.ReSize(n, n);
    A.ReSize(n, n);
    B.ReSize(n, n);
    const ColumnVector& w = *gpcvWgt;
    if (model == bmSession::AUTOCORR_VCM) {
        if (gpmVCMWgt == nullptr)
            BmException::Generate("Error model 3 (weights from the variance-covariance input) needs the weight matrix of "
                                  "the variance-covariance input, and the cohort has none.",
                                  "bmCalculator");
        if (gpmVCMWgt->Nrows() < n || gpmVCMWgt->Ncols() < n)
            BmException::Generatef("The variance-covariance weight matrix (%d x %d) is smaller than the number of "
                                   "observations (value=%d).",
                                   "bmCalculator", static_cast<int>(gpmVCMWgt->Nrows()),
                                   static_cast<int>(gpmVCMWgt->Ncols()), static_cast<int>(n));
        W = gpmVCMWgt->SubMatrix(1, n, 1, n);
        for (int32_t i = 1; i <= n; ++i) {
            if (!(W(i, i) > 0.0))
                BmException::Generatef("Illegal value for weight (value=%g) on the diagonal of the variance-covariance "
                                       "weight matrix at observation %d.",
                                       "bmCalculator", W(i, i), static_cast<int>(i));
            A(i, i) = std::sqrt(W(i, i));
            B(i, i) = 1.0 / A(i, i);
        }
        return;
    }
    checkWeights(w, n);
    if (model == bmSession::AUTOCORR_NONE) {
        for (int32_t i = 1; i <= n; ++i) {
            W(i, i) = w(i);
            A(i, i) = std::sqrt(w(i));
            B(i, i) = 1.0 / A(i, i);
        }
        return;
    }
    checkPhi(dPhi, "The");
    const double s = std::sqrt(1.0 - dPhi * dPhi);
    for (int32_t i = 1; i <= n; ++i) {
        const double rw = std::sqrt(w(i));
        double power = 1.0;
        for (int32_t j = i + 1; j <= n; ++j) {
            power *= dPhi;
            B(i, j) = power * s / rw;
        }
        B(i, i) = s / rw;
        B(i, n) = B(i, n) / s;
        A(i, i) = rw / s;
        if (i < n) A(i, i + 1) = -dPhi * std::sqrt(w(i + 1)) / s;
    }
    A(n, n) = std::sqrt(w(n));
    for (int32_t i = 1; i <= n; ++i) {
        W(i, i) = A(i, i) * A(i, i) + (i > 1 ? A(i - 1, i) * A(i - 1, i) : 0.0);
        if (i > 1) W(i, i - 1) = A(i - 1, i) * A(i - 1, i - 1);
        if (i < n) W(i, i + 1) = A(i, i + 1) * A(i, i);
    }
} catch (...) {
    BmRethrowWithCallpath("WLSWgt()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::SetWeightFactors(const Matrix& A, const Matrix& B)
try {
    gmSqrtW = A;
    // The variance matrix of the errors is W^-1 = (A'A)^-1 = B B'. (B'B differs
    // under autocorrelation: its diagonal is not the variances.)
    gmWFactorInvProduct = B * B.t();
} catch (...) {
    BmRethrowWithCallpath("SetWeightFactors()", "bmCalculator", BmStdConversion::Calculator);
}

double bmCalculator::CaculateAutoParamPhi(int32_t k)
try {
    const int32_t model = SessionInt(bmSession::AUTOCORRELATION);
    if (model == bmSession::AUTOCORR_NONE || model == bmSession::AUTOCORR_VCM) return 0.0;
    if (model != bmSession::AUTOCORR_ESTIMATED) {
        const double dPhi = SessionDouble(bmSession::AR1_PHI);
        checkPhi(dPhi, "The given");
        return dPhi;
    }
    RequireObservations("CaculateAutoParamPhi");
    const int32_t n = gwNObs;
    const ColumnVector savedWgt = *gpcvWgt;
    const Matrix savedX = *gpmX;
    double dPhi = 0.0;
    try {
        *gpcvWgt = 1.0;
        Matrix A, B;
        WLSWgt(A, B, 0.0);
        Matrix& X = *gpmX;
        double dMin = X(1, 2);
        for (int32_t i = 2; i <= n; ++i)
            if (X(i, 2) < dMin) dMin = X(i, 2);
        const double shift = std::trunc(dMin);
        for (int32_t i = 1; i <= X.Nrows(); ++i) X(i, 2) -= shift;
        double xmax = X(1, 2);
        for (int32_t i = 2; i <= n; ++i)
            if (X(i, 2) > xmax) xmax = X(i, 2);

        const int32_t G = FindGridPoints(SessionInt(bmSession::MIN_OBS_FROM_END), SessionInt(bmSession::MIN_OBS_BETWEEN),
                                         SessionInt(bmSession::GRID_POINTS_BETWEEN));
        PreCalcXWX();
        ColumnVector bms, param, ssmin(1);
        Matrix ssgrd;
        BmNullProgress never;
        GridSearch(1, k, bms, param, ssmin, G, ssgrd, &never);

        // Every bendmark that lies before an observation is passed, even two in
        // one data interval.
        ColumnVector r(n);
        int32_t s = 0;
        double threshold = X(1, 2), a = 0.0, b = 0.0;
        const ColumnVector y = gpmY->Column(1);
        for (int32_t i = 1; i <= n; ++i) {
            const double x = X(i, 2);
            while (s <= k && x >= threshold) {
                ++s;
                a = param(s);
                b = param(k + 1 + s);
                threshold = s <= k ? bms(s) : xmax + 1.0;
            }
            r(i) = y(i) - (b * x + a);
        }
        double num = 0.0, den = 0.0;
        for (int32_t i = 1; i < n; ++i) {
            num += r(i) * r(i + 1);
            den += r(i) * r(i);
        }
        dPhi = den > 0.0 ? num / den : 0.0;
    } catch (...) {
        *gpcvWgt = savedWgt;
        *gpmX = savedX;
        throw;
    }
    *gpcvWgt = savedWgt;
    *gpmX = savedX;
    checkPhi(dPhi, "The estimated");
    return dPhi;
} catch (...) {
    BmRethrowWithCallpath("calculateAutoParamPhi()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::PreCalcXWX()
try {
    if (!gpmX0 || !gpmWgt) BmException::Generate("The candidate design and the weight matrix are not set up.", "bmCalculator");
    const Matrix& X0 = *gpmX0;
    const Matrix& W = *gpmWgt;
    const int32_t n = gwNObs;
    const int32_t C = X0.Ncols();
    if (X0.Nrows() < n || W.Nrows() < n || W.Ncols() < n)
        BmException::Generatef("The candidate design (%d rows) or the weight matrix (%d x %d) has fewer rows than the "
                               "observations (value=%d).",
                               "bmCalculator", static_cast<int>(X0.Nrows()), static_cast<int>(W.Nrows()),
                               static_cast<int>(W.Ncols()), static_cast<int>(n));
    if (!gpmXWX0) gpmXWX0 = std::make_unique<SymmetricMatrix>();
    SymmetricMatrix& S = *gpmXWX0;
    S.ReSize(C);
    const bool bDiagonal = SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE;
    // WX0 = W X0 (only W's diagonal for independent errors), then X0' (W X0).
    Matrix WX(n, C);
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t c = 1; c <= C; ++c) {
            double v;
            if (bDiagonal) {
                v = W(i, i) * X0(i, c);
            } else {
                v = 0.0;
                for (int32_t m = 1; m <= n; ++m) v += W(i, m) * X0(m, c);
            }
            WX(i, c) = v;
        }
    }
    for (int32_t a = 1; a <= C; ++a)
        for (int32_t b = 1; b <= a; ++b) {
            double v = 0.0;
            for (int32_t i = 1; i <= n; ++i) v += X0(i, a) * WX(i, b);
            S(a, b) = v;
        }
} catch (...) {
    BmRethrowWithCallpath("PreCalcXWX()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::PreCalcXWY(int32_t p, const ColumnVector& s, Matrix& XWY0, ColumnVector& yWy) const
{
    PreCalcXWYAlongside(p, s, XWY0, yWy, nullptr);
}

void bmCalculator::PreCalcXWYAlongside(int32_t p, const ColumnVector& s, Matrix& XWY0, ColumnVector& yWy,
                                       const std::function<void(int32_t, int32_t)>& alongside) const
try {
    if (!gpmX0 || !gpmWgt || !gpmY) BmException::Generate("The candidate design, weights or responses are not set up.", "bmCalculator");
    const Matrix& X0 = *gpmX0;
    const Matrix& W = *gpmWgt;
    const Matrix& Y = *gpmY;
    const int32_t n = gwNObs;
    const int32_t C = X0.Ncols();
    if (p < 1 || p > Y.Ncols())
        BmException::Generatef("Number of data sets (value=%d) is out of range, [1, %d].", "bmCalculator",
                               static_cast<int>(p), static_cast<int>(Y.Ncols()));
    if (s.Nrows() < n || X0.Nrows() < n || Y.Nrows() < n)
        BmException::Generatef("The scale vector, design or responses have fewer rows than the observations (value=%d).",
                               "bmCalculator", static_cast<int>(n));
    const int32_t model = SessionInt(bmSession::AUTOCORRELATION);
    const double* y = Y.Store();
    const size_t ys = static_cast<size_t>(Y.Ncols());
    // Every cell of X'WY and y'Wy is written below: outputs of this shape already (the last call's
    // of a permutation test) are written over, with no zero fill.
    if (XWY0.Nrows() != C || XWY0.Ncols() != p) XWY0.ReSize(C, p);
    double* xwy = XWY0.Store();
    if (yWy.Nrows() != p) yWy.ReSize(p);
    double* ywy = yWy.Store();
    // The responses j0 .. j1 - 1 (at most kCrossProductPart of them): each of their sums in the
    // order of the observations, whichever responses are worked out with them, the responses side
    // by side (a row of Y holds one observation of every response). WY = W~ Y with W~ as the error
    // model gives it, for these responses only (row-major n x (j1 - j0)), and a sum over the
    // observations is kept in acc until it is complete: a part's first and last responses share
    // cache lines with the next part's, which would go back and forth between the threads at every
    // observation otherwise.
    auto responses = [&](int32_t j0, int32_t j1) {
        const size_t w = static_cast<size_t>(j1 - j0);
        std::vector<double> WY(static_cast<size_t>(n) * w);
        std::vector<double> acc(w);
        auto begin = [&]() { std::fill(acc.begin(), acc.end(), 0.0); };
        auto store = [&](double* to) { std::copy(acc.begin(), acc.end(), to + j0); };
        for (int32_t i = 1; i <= n; ++i) {
            double* out = &WY[static_cast<size_t>(i - 1) * w];
            if (model == bmSession::AUTOCORR_NONE) {
                const double d = s(i) * s(i) * W(i, i);
                const double* yi = y + static_cast<size_t>(i - 1) * ys + j0;
                bm_engine_detail::scaledLanes(out, yi, d, w);
            } else {
                begin();
                for (int32_t m = 1; m <= n; ++m) {
                    double wim = W(i, m);
                    if (m == i && model != bmSession::AUTOCORR_VCM) wim = s(i) * W(i, i) * s(i);
                    if (wim == 0.0) continue;
                    const double* ym = y + static_cast<size_t>(m - 1) * ys + j0;
                    bm_engine_detail::addScaledLanes(acc.data(), ym, wim, w);
                }
                std::copy(acc.begin(), acc.end(), out);
            }
        }
        for (int32_t c = 1; c <= C; ++c) {
            begin();
            for (int32_t i = 1; i <= n; ++i) {
                const double x = X0(i, c);
                if (x == 0.0) continue;
                const double* wy = &WY[static_cast<size_t>(i - 1) * w];
                bm_engine_detail::addScaledLanes(acc.data(), wy, x, w);
            }
            store(xwy + static_cast<size_t>(c - 1) * static_cast<size_t>(p));
        }
        begin();
        for (int32_t i = 0; i < n; ++i) {
            const double* yi = y + static_cast<size_t>(i) * ys + j0;
            const double* wy = &WY[static_cast<size_t>(i) * w];
            bm_engine_detail::addProductLanes(acc.data(), yi, wy, w);
        }
        store(ywy);
    };
    const int32_t parts = (p + kCrossProductPart - 1) / kCrossProductPart;
    auto part = [&](int32_t i) {
        const int32_t j0 = i * kCrossProductPart;
        const int32_t j1 = std::min<int32_t>(p, (i + 1) * kCrossProductPart);
        responses(j0, j1);
        if (alongside) alongside(j0, j1);
    };
    // Many responses (permuted or resampled data sets) go in parts to the run's idle workers, where
    // the search of this thread has them: a part writes its own responses' sums alone. On one
    // thread the parts run one after another, each part's WY staying in the cache.
    bm_models::SearchHelpers* helpers = bm_models::searchHelpersOfThisThread();
    if (helpers == nullptr || helpers->IdleHelpers() == 0 || p < kCrossProductsInParts) {
        for (int32_t i = 0; i < parts; ++i) part(i);
        return;
    }
    bm_models::runPartsOnHelpers(*helpers, parts, part);
} catch (...) {
    BmRethrowWithCallpath("PreCalcXWY()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::WLS(int32_t p, const Matrix& XWY, const SymmetricMatrix& XWX, Matrix& XWXinv,
                       const ColumnVector& yWy, ColumnVector& beta, ColumnVector& SSE, int32_t& rank) const
try {
    const int32_t q = XWX.Nrows();
    if (XWY.Nrows() != q || XWY.Ncols() < p || yWy.Nrows() < p || p < 1)
        BmException::Generatef("WLS needs X'WY of %d rows and at least %d columns (has %d x %d).", "bmCalculator",
                               static_cast<int>(q), static_cast<int>(p), static_cast<int>(XWY.Nrows()),
                               static_cast<int>(XWY.Ncols()));
    // The rank counts the pivots the inverse kept.
    rank = q;
    int32_t r = 0;
    if (Invert(q, XWX, XWXinv, &r)) {
        rank = r;
    } else {
        // A negative pivot: no inverse. The fit is the empty one (beta 0, SSE
        // y'Wy), which never beats a placement that could be fitted.
        rank = 0;
        XWXinv.ReSize(q, q);
    }
    beta.ReSize(q);
    if (SSE.Nrows() < p) SSE.ReSize(p);
    for (int32_t j = 1; j <= p; ++j) {
        double s = 0.0;
        for (int32_t i = 1; i <= q; ++i) {
            double b = 0.0;
            for (int32_t m = 1; m <= q; ++m) b += XWXinv(i, m) * XWY(m, j);
            if (j == 1) beta(i) = b;
            s += b * XWY(i, j);
        }
        SSE(j) = yWy(j) - s;
    }
    if (SSE(1) < 0.0 && std::fabs(SSE(1)) < 1e-06) SSE(1) = 0.0;
} catch (...) {
    BmRethrowWithCallpath("WLS()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::WlSNew(const Matrix& XWY, const SymmetricMatrix& XWX, Matrix& XWXinv, ColumnVector& beta,
                          ColumnVector& SSE, int32_t& rank, const ColumnVector& d, const Matrix& X) const
try {
    const int32_t q = XWX.Nrows();
    const int32_t n = gwNObs;
    rank = q;
    int32_t r = 0;
    if (Invert(q, XWX, XWXinv, &r)) {
        rank = r;
    } else {
        rank = 0;
        XWXinv.ReSize(q, q);
    }
    beta.ReSize(q);
    for (int32_t i = 1; i <= q; ++i) {
        double b = 0.0;
        for (int32_t m = 1; m <= q; ++m) b += XWXinv(i, m) * XWY(m, 1);
        beta(i) = b;
    }
    ColumnVector res(n);
    for (int32_t i = 1; i <= n; ++i) {
        double f = 0.0;
        for (int32_t c = 1; c <= q; ++c) f += X(i, c) * beta(c);
        res(i) = (*gpmY)(i, 1) - f;
    }
    // M = D A'A D: r'Mr = |A D r|^2.
    ColumnVector Dr(n);
    for (int32_t i = 1; i <= n; ++i) Dr(i) = d(i) * res(i);
    double sse = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        double v = 0.0;
        for (int32_t m = 1; m <= n; ++m) v += gmSqrtW(i, m) * Dr(m);
        sse += v * v;
    }
    if (SSE.Nrows() < 1) SSE.ReSize(1);
    SSE(1) = sse;
    if (SSE(1) < 0.0) {
        if (std::fabs(SSE(1)) >= 1e-06) BmException::Generate("Error: SSE < 0.", "bmCalculator");
        SSE(1) = 0.0;
    }
} catch (...) {
    BmRethrowWithCallpath("WLSNew()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::WLSWPr(const ColumnVector& d, const Matrix& X, SymmetricMatrix& XWX, Matrix& XWY,
                          ColumnVector& yWy) const
try {
    const int32_t n = gwNObs;
    const int32_t q = X.Ncols();
    Matrix M(n, n);
    if (SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE) {
        for (int32_t i = 1; i <= n; ++i) M(i, i) = d(i) * (*gpmWgt)(i, i) * d(i);
    } else {
        Matrix AD = gmSqrtW.SubMatrix(1, n, 1, n);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j) AD(i, j) *= d(j);
        M = AD.t() * AD;
    }
    const Matrix Xn = X.Rows(1, n);
    const Matrix MX = M * Xn;
    XWX = Matrix(Xn.t() * MX);
    const Matrix y1 = gpmY->SubMatrix(1, n, 1, 1);
    const Matrix My = M * y1;
    XWY = Xn.t() * My;
    yWy.ReSize(1);
    yWy(1) = (y1.t() * My).AsScalar();
    (void)q;
} catch (...) {
    BmRethrowWithCallpath("WLSXPr()", "bmCalculator", BmStdConversion::Calculator);
}
