// bmCalculator: the pairwise comparison model — restricted fits of the stacked pair, their selection, and the permutation test of parallel or coincident trends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "engine/detail/bmCalcErrors.h"
#include "engine/detail/bmPairwiseSupport.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

using bm_engine_detail::RethrowBm;
using bm_engine_detail::ThrowFromStd;

namespace bm_engine_detail {

double PlainBIC(double dSSE, int32_t n, int32_t p)
{
    if (!(dSSE > 0.0)) return -999.0;
    return std::log(dSSE / n) + p * std::log(static_cast<double>(n)) / n;
}

Matrix BlockDiagonal(const Matrix& a, const Matrix& b)
{
    const int32_t n1 = a.Nrows(), n2 = b.Nrows();
    Matrix m(n1 + n2, n1 + n2);
    m = 0.0;
    for (int32_t i = 1; i <= n1; ++i)
        for (int32_t j = 1; j <= n1; ++j) m(i, j) = a(i, j);
    for (int32_t i = 1; i <= n2; ++i)
        for (int32_t j = 1; j <= n2; ++j) m(n1 + i, n1 + j) = b(i, j);
    return m;
}

Matrix Stack(const Matrix& a, const Matrix& b)
{
    Matrix m(a.Nrows() + b.Nrows(), a.Ncols());
    for (int32_t i = 1; i <= a.Nrows(); ++i)
        for (int32_t j = 1; j <= a.Ncols(); ++j) m(i, j) = a(i, j);
    for (int32_t i = 1; i <= b.Nrows(); ++i)
        for (int32_t j = 1; j <= a.Ncols(); ++j) m(a.Nrows() + i, j) = b(i, j);
    return m;
}

}  // namespace bm_engine_detail

using bm_engine_detail::BlockDiagonal;
using bm_engine_detail::Stack;

void bmCalculator::CompFTest(int32_t iKind, int32_t k, int32_t nObs, const ColumnVector& sseR, const ColumnVector& sse1,
                             const ColumnVector& sse2, bmFTest* pTest)
try {
    const int32_t a = iKind == 1 ? 2 * k + 2 : (iKind == 2 ? 2 * k + 3 : 0);
    const int32_t b = (iKind == 1 || iKind == 2) ? 2 * k + 2 : 0;
    const int32_t df1 = 2 * b - a;
    const int32_t df2 = nObs - 2 * b;
    auto stat = [&](int32_t i) {
        if (df1 <= 0 || df2 <= 0) return 0.0;
        const double full = sse1(i) + sse2(i);
        if (!(full > 0.0)) return 0.0;
        const double F = (sseR(i) - full) / full * (static_cast<double>(df2) / df1);
        return F < 1e-08 ? 0.0 : F;
    };
    double F = 0.0, p = 1.0;
    if (df1 > 0 && df2 > 0) {
        F = stat(1);
        p = FProb(F, df1, df2);
    }
    pTest->SetF(F);
    pTest->SetStandardDegFdmNum(df1);
    pTest->SetDegFdmDenom(df2);
    pTest->SetPValue(p);
    const int32_t M = SessionInt(bmSession::PAIRWISE_PERMUTATIONS) + 1;
    pTest->SetNumPerm(M);
    if (M > 1) {
        if (sseR.Nrows() < M || sse1.Nrows() < M || sse2.Nrows() < M)
            BmException::Generatef("The error sums of squares hold fewer than %d data sets.", "bmCalculator",
                                   static_cast<int>(M));
        int32_t count = 0;
        for (int32_t i = 1; i <= M; ++i)
            if (stat(i) >= F) ++count;
        pTest->SetPermPVal(static_cast<double>(count) / M);
    }
} catch (BmException& e) {
    RethrowBm(e, "CompFTest");
} catch (const std::exception& e) {
    ThrowFromStd(e, "CompFTest");
}

namespace {

// Progress of the comparison: T fitting steps map onto 0..100.
struct CompProgress {
    BmProgressInterface* p;
    int32_t steps;
    int32_t done = 0;
    void Step()
    {
        ++done;
        if (p != nullptr) p->SetPosition(std::min<int32_t>(100, static_cast<int32_t>(done * 100.0 / steps)));
    }
    bool Cancelled() const { return p != nullptr && p->GetIsCancelled(); }
};

}  // namespace

void bmCalculator::CompMod(bmCalcData* pResult, BmProgressInterface* pProgress, int32_t maxK, int32_t /*iUnused*/)
try {
    if (pResult == nullptr) BmException::Generate("Null result passed to CompMod.", "bmCalculator");
    if (!gpmX || !gpmCompY1 || !gpmCompY2 || !gpcvCompWgt1 || !gpcvCompWgt2 || !gpmCompSE1 || !gpmCompSE2)
        BmException::Generate("The data of the comparison pair are not loaded.", "bmCalculator");
    const int32_t kmin = SessionInt(bmSession::MIN_BENDMARKS);
    const int32_t kmax = SessionInt(bmSession::MAX_BENDMARKS);
    const int32_t nEnd = SessionInt(bmSession::MIN_OBS_FROM_END);
    const int32_t nBetween = SessionInt(bmSession::MIN_OBS_BETWEEN);
    const int32_t nMid = SessionInt(bmSession::GRID_POINTS_BETWEEN);
    const double alpha = SessionDouble(bmSession::PERM_ALPHA);
    int32_t N = SessionInt(bmSession::NUM_PERMUTATIONS) + 1;
    const int32_t code = SessionInt(bmSession::MODEL_SELECTION);
    const int32_t kind = SessionInt(bmSession::PAIRWISE_TYPE) == 1 ? 1 : 2;
    const int32_t c = kind == 1 ? 2 : 3;
    const int32_t m = gwGroupNObs > 0 ? gwGroupNObs : gwNObs;
    const int32_t n2 = 2 * m;

    // Shifted base design of the pair.
    Matrix B = gpmX->SubMatrix(1, m, 1, 2);
    double xmin = B(1, 2);
    for (int32_t i = 2; i <= m; ++i) xmin = std::min(xmin, B(i, 2));
    const int32_t shift = static_cast<int32_t>(std::trunc(xmin));
    for (int32_t i = 1; i <= m; ++i) B(i, 2) -= shift;
    const Matrix Y1 = *gpmCompY1, Y2 = *gpmCompY2;
    const ColumnVector w1 = *gpcvCompWgt1, w2 = *gpcvCompWgt2;

    // Weights of each group and of the stack, with no autocorrelation.
    Matrix A1, B1, A2, B2, As, Bs;
    gwNObs = m;
    gpcvWgt = std::make_unique<ColumnVector>(w1);
    WLSWgt(A1, B1, 0.0);
    gpcvWgt = std::make_unique<ColumnVector>(w2);
    WLSWgt(A2, B2, 0.0);
    auto installStack = [&]() {
        gwNObs = n2;
        gwNBaseParam = c;
        gwGroupNObs = m;
        ColumnVector w(n2);
        for (int32_t i = 1; i <= m; ++i) {
            w(i) = w1(i);
            w(m + i) = w2(i);
        }
        gpcvWgt = std::make_unique<ColumnVector>(w);
        WLSWgt(As, Bs, 0.0);
        Matrix X(n2, c);
        X = 0.0;
        for (int32_t i = 1; i <= m; ++i) {
            if (kind == 1) {
                X(i, 1) = X(m + i, 1) = 1.0;
            } else {
                X(i, 1) = 1.0;
                X(m + i, 2) = 1.0;
            }
            X(i, c) = X(m + i, c) = B(i, 2);
        }
        gpmX = std::make_unique<Matrix>(X);
        gpmSE = std::make_unique<Matrix>(Stack(*gpmCompSE1, *gpmCompSE2));
    };
    installStack();
    gpmY = std::make_unique<Matrix>(Stack(Y1, Y2));
    const Matrix Ablk = BlockDiagonal(A1, A2), Bblk = BlockDiagonal(B1, B2);
    const int32_t G = FindGridPointsComp(nEnd, nBetween, nMid);
    PreCalcXWX();
    SetWeightFactors(Ablk, Bblk);

    const int32_t kTop = std::max(kmax, maxK);
    Matrix fitted(kTop + 1, n2), resid(kTop + 1, n2);
    fitted = 0.0;
    resid = 0.0;
    std::vector<bool> haveRow(static_cast<size_t>(kTop + 1), false);
    ColumnVector sseR(1), sse1(1), sse2(1), taus, summary;
    Matrix mSSE;
    BmNullProgress quiet;
    int32_t perfectK = -1;
    for (int32_t k = kmin; k <= kmax; ++k) {
        GridSearchComp(1, k, taus, summary, sseR, G, mSSE, &quiet);
        bmTable table;
        Table(true, k, taus, sseR, summary, G, mSSE, &table, code, static_cast<double>(shift));
        ResidsComp(k, shift, Ablk, summary, taus, fitted, resid, &table);
        haveRow[static_cast<size_t>(k)] = true;
        if (code == bmSession::SEL_WBIC_ALT || code == bmSession::SEL_WBIC)
            SetWBICValues(code, table, 0, k, true, sseR(1));
        pResult->AddModel(table);
        if (sseR(1) == 0.0) {
            N = 1;
            if (perfectK < 0) perfectK = k;
        }
    }

    const int32_t span = kmax - kmin;
    CompProgress prog{pProgress, span > 0 ? 2 * span + 3 : 1};
    if (pProgress != nullptr) pProgress->SetRange(0, 200 * (span + 1));
    bool bMethod4 = false;
    if (perfectK >= 0) {
        pResult->SetBestFit(static_cast<int16_t>(perfectK));
    } else if (code == 4) {
        bMethod4 = true;
    } else if (code >= 1 && code <= 6) {
        // Every information-criterion code ranks the restricted models by their plain BIC.
        pResult->SetBestFit(static_cast<int16_t>(ChooseSmallest(
            *pResult, kmin, kmax, [code](const bmTable& t) { return RankingBIC(t, code); }, nullptr)));
    } else if (code == 0) {
        SetSeed(static_cast<uint32_t>(SessionInt(bmSession::RANDOM_SEED)));
        if (pProgress != nullptr) pProgress->SetPosition(0);
        int32_t k0 = kmin;
        ColumnVector sseNull(N), sseAlt(N);
        auto test = [&](int32_t kNull, int32_t kAlt, double a, bmFTest& record, double& p) {
            glCompPhase = 1;
            PermuteComp(kNull, Bblk, fitted, resid, N);
            if (!prog.Cancelled())
                GridSearchComp(N, kNull, taus, summary, sseNull, G, mSSE, &quiet);
            else if (pProgress)
                pProgress->SetProcessText("Cancelling...");
            prog.Step();
            if (!prog.Cancelled())
                GridSearchComp(N, kAlt, taus, summary, sseAlt, G, mSSE, &quiet);
            else if (pProgress)
                pProgress->SetProcessText("Cancelling...");
            prog.Step();
            if (prog.Cancelled()) return false;
            p = FTestComp(kmax - kNull, kNull, kAlt, a, N, sseNull, sseAlt, &record);
            return true;
        };
        if (N > 1) k0 = SequentialTests(*pResult, kmin, kmax, alpha, pProgress, test);
        pResult->SetBestFit(static_cast<int16_t>(k0));
    }

    // The comparison test.
    const int32_t Np = SessionInt(bmSession::PAIRWISE_PERMUTATIONS) + 1;
    ColumnVector vR(Np), vG1(Np), vG2(Np);
    vR = kSSEUnset;
    vG1 = kSSEUnset;
    vG2 = kSSEUnset;
    int32_t k = maxK;
    if (!bMethod4 && pResult->GetBestFit() > k) k = pResult->GetBestFit();
    if (k < 0) k = 0;
    if (!haveRow[static_cast<size_t>(std::min(k, kTop))] || k > kTop) {
        // The caller's number lies outside the fitted range: fit it for its residuals.
        gpmY = std::make_unique<Matrix>(Stack(Y1, Y2));
        GridSearchComp(1, k, taus, summary, sseR, G, mSSE, &quiet);
        bmTable scratch;
        ResidsComp(k, shift, Ablk, summary, taus, fitted, resid, &scratch);
    }
    // Readers index the models with the best fit: under data-dependent selection
    // it becomes the number of bendmarks the comparison used, within the fitted range.
    if (bMethod4) pResult->SetBestFit(static_cast<int16_t>(std::clamp(k, kmin, kmax)));

    glCompPhase = 2;
    PermuteComp(k, Bblk, fitted, resid, Np);
    const Matrix allY = *gpmY;
    if (!prog.Cancelled()) GridSearchComp(Np, k, taus, summary, vR, G, mSSE, &quiet);
    prog.Step();
    for (int32_t group = 1; group <= 2; ++group) {
        gwNObs = m;
        gwNBaseParam = 2;
        gwGroupNObs = m;
        gpmX = std::make_unique<Matrix>(B);
        gpmY = std::make_unique<Matrix>(allY.Rows(group == 1 ? 1 : m + 1, group == 1 ? m : n2));
        gpcvWgt = std::make_unique<ColumnVector>(group == 1 ? w1 : w2);
        const int32_t g = FindGridPointsComp(nEnd, nBetween, nMid);
        Matrix A, Bi;
        WLSWgt(A, Bi, 0.0);
        PreCalcXWX();
        if (!prog.Cancelled()) {
            SetWeightFactors(A, Bi);
            GridSearchComp(Np, k, taus, summary, group == 1 ? vG1 : vG2, g, mSSE, &quiet);
        }
        prog.Step();
    }
    bmFTest test(static_cast<int16_t>(k), 1);
    CompFTest(kind, k, n2, vR, vG1, vG2, &test);
    test.SetAlpha(SessionDouble(bmSession::PAIRWISE_ALPHA));
    test.SetNullNumBM(static_cast<int16_t>(k));
    pResult->AddFTest(test);
    glCompPhase = 1;
    if (pProgress != nullptr) {
        pProgress->SetPosition(100);
        if (pProgress->GetIsCancelled()) pProgress->SetProcessText("Cancelling...");
    }
} catch (BmException& e) {
    RethrowBm(e, "CompMod");
} catch (const std::exception& e) {
    ThrowFromStd(e, "CompMod");
}
