// bmCalculator: the pairwise comparison model — restricted fits of the stacked pair, their selection, and the permutation test of parallel or coincident trends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "engine/detail/bmComparisonPair.h"
#include "engine/detail/bmPairwiseSupport.h"
#include "engine/detail/bmSelectionSteps.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

using bm_engine_detail::ChooseSmallest;
using bm_engine_detail::RankingBIC;
using bm_engine_detail::SequentialTests;

namespace bm_engine_detail {

// Tests whether two groups share one trend, coincident or parallel, by comparing a restricted fit
// of their stacked data with separate fits of each group. CompMod drives the sequence: stack the
// pair, fit the restricted models, choose a number of bendmarks, permute the data, refit both
// groups and record the F test. ComparisonPair carries the design, weights, fits and residuals
// between the steps. The steps also replace calculator members such as gpmX, gpmY, gpcvWgt and
// gwNObs, so they must run in this order and the earlier cohort data are gone afterwards.
double PlainBIC(double dSSE, int32_t n, int32_t p)
{
    // The negated comparison also catches a NaN, so the logarithm below sees only positive sums.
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

// Puts b under a. The result has the columns of a, so b needs at least as many.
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

// Compares the restricted sums sseR with the total of the two separate fits. Entry 1 of each
// vector belongs to the observed data and the further entries to permuted sets, in the same order
// in all three vectors.
void bmCalculator::CompFTest(int32_t iKind, int32_t k, int32_t nObs, const ColumnVector& sseR, const ColumnVector& sse1,
                             const ColumnVector& sse2, bmFTest* pTest)
try {
    const int32_t a = iKind == 1 ? 2 * k + 2 : (iKind == 2 ? 2 * k + 3 : 0);
    const int32_t b = (iKind == 1 || iKind == 2) ? 2 * k + 2 : 0;
    // The separate fits have 2b parameters and the restricted one has a. With k = 1 and nObs = 40,
    // coincident trends give a = 4, b = 4, so df1 = 4 and df2 = 32; parallel trends give a = 5 and
    // df1 = 3.
    const int32_t df1 = 2 * b - a;
    const int32_t df2 = nObs - 2 * b;
    auto stat = [&](int32_t i) {
        if (df1 <= 0 || df2 <= 0) return 0.0;
        const double full = sse1(i) + sse2(i);
        if (!(full > 0.0)) return 0.0;
        const double F = (sseR(i) - full) / full * (static_cast<double>(df2) / df1);
        // Tiny or negative ratios become exactly 0, so rounding noise cannot decide the comparison
        // of permuted and observed statistics.
        return F < 1e-08 ? 0.0 : F;
    };
    double F = 0.0, p = 1.0;
    // Without positive degrees of freedom the test keeps F = 0 and p = 1.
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
        // The observed set counts itself, so with M = 1000 and 24 permuted statistics at or above
        // F the p-value is 25 / 1000 = 0.025. If F is 0, every set counts and the p-value is 1.
        for (int32_t i = 1; i <= M; ++i)
            if (stat(i) >= F) ++count;
        pTest->SetPermPVal(static_cast<double>(count) / M);
    }
} catch (...) {
    BmRethrowWithCallpath("CompFTest()", "bmCalculator", BmStdConversion::Calculator);
}

using bm_engine_detail::CompProgress;

// Reads the session's settings and the loaded pair into pr, then makes the stacked data the
// calculator's current data. The comparison members are copied and left as they are, while the
// cohort's own members are overwritten.
void bmCalculator::StackComparisonPair(ComparisonPair& pr, int32_t iKind, int32_t nMid, int32_t maxK)
try {
    if (!gpmX || !gpmCompY1 || !gpmCompY2 || !gpcvCompWgt1 || !gpcvCompWgt2 || !gpmCompSE1 || !gpmCompSE2)
        BmException::Generate("The data of the comparison pair are not loaded.", "bmCalculator");
    pr.kmin = SessionInt(bmSession::MIN_BENDMARKS);
    pr.kmax = SessionInt(bmSession::MAX_BENDMARKS);
    pr.nEnd = SessionInt(bmSession::MIN_OBS_FROM_END);
    pr.nBetween = SessionInt(bmSession::MIN_OBS_BETWEEN);
    pr.nMid = SessionInt(bmSession::GRID_POINTS_BETWEEN);
    pr.alpha = SessionDouble(bmSession::PERM_ALPHA);
    // One more than the number of permutations, because the observed data are a set too.
    pr.N = SessionInt(bmSession::NUM_PERMUTATIONS) + 1;
    pr.code = SessionInt(bmSession::MODEL_SELECTION);
    pr.kind = iKind;
    pr.c = iKind == 1 ? 2 : 3;
    // After an earlier stacking gwNObs is the length of the whole stack, so the group size, when
    // set, takes precedence.
    pr.m = gwGroupNObs > 0 ? gwGroupNObs : gwNObs;
    pr.n2 = 2 * pr.m;
    const int32_t m = pr.m, n2 = pr.n2, c = pr.c;

    // Shifted base design of the pair.
    pr.B = gpmX->SubMatrix(1, m, 1, 2);
    double xmin = pr.B(1, 2);
    for (int32_t i = 2; i <= m; ++i) xmin = std::min(xmin, pr.B(i, 2));
    // Moves the x values close to zero by a whole number: a minimum of 12.5 gives a shift of 12,
    // and x then starts at 0.5. The shift is passed on to the tables and residuals.
    pr.shift = static_cast<int32_t>(std::trunc(xmin));
    for (int32_t i = 1; i <= m; ++i) pr.B(i, 2) -= pr.shift;
    pr.Y1 = *gpmCompY1;
    pr.Y2 = *gpmCompY2;
    pr.w1 = *gpcvCompWgt1;
    pr.w2 = *gpcvCompWgt2;

    // Weights of each group, with no autocorrelation, each built on that group's
    // own data: whatever the cohort members held before does not matter.
    gwNObs = m;
    gpmX = std::make_unique<Matrix>(pr.B);
    gpmY = std::make_unique<Matrix>(pr.Y1);
    gpmSE = std::make_unique<Matrix>(*gpmCompSE1);
    gpcvWgt = std::make_unique<ColumnVector>(pr.w1);
    WLSWgt(pr.A1, pr.B1, 0.0);
    gpmY = std::make_unique<Matrix>(pr.Y2);
    gpmSE = std::make_unique<Matrix>(*gpmCompSE2);
    gpcvWgt = std::make_unique<ColumnVector>(pr.w2);
    WLSWgt(pr.A2, pr.B2, 0.0);

    // The stacked design, then the weights of the stack on it.
    gwNObs = n2;
    gwNBaseParam = c;
    gwGroupNObs = m;
    ColumnVector w(n2);
    for (int32_t i = 1; i <= m; ++i) {
        w(i) = pr.w1(i);
        w(m + i) = pr.w2(i);
    }
    Matrix X(n2, c);
    X = 0.0;
    for (int32_t i = 1; i <= m; ++i) {
        // Kind 1 gives both groups the row (1, x), a common intercept and slope. Kind 2 gives (1,
        // 0, x) and (0, 1, x), two intercepts over a common slope.
        if (iKind == 1) {
            X(i, 1) = X(m + i, 1) = 1.0;
        } else {
            X(i, 1) = 1.0;
            X(m + i, 2) = 1.0;
        }
        X(i, c) = X(m + i, c) = pr.B(i, 2);
    }
    gpmX = std::make_unique<Matrix>(X);
    gpmSE = std::make_unique<Matrix>(Stack(*gpmCompSE1, *gpmCompSE2));
    gpmY = std::make_unique<Matrix>(Stack(pr.Y1, pr.Y2));
    gpcvWgt = std::make_unique<ColumnVector>(w);
    Matrix As, Bs;
    WLSWgt(As, Bs, 0.0);  // the stack's weight matrix, which the cross-products use
    // Each group keeps its own factors, and the zero blocks off the diagonal prevent one group's
    // residuals from mixing with the other's.
    pr.Ablk = BlockDiagonal(pr.A1, pr.A2);
    pr.Bblk = BlockDiagonal(pr.B1, pr.B2);
    pr.G = FindGridPointsComp(pr.nEnd, pr.nBetween, nMid);
    PreCalcXWX();
    SetWeightFactors(pr.Ablk, pr.Bblk);

    // maxK may exceed kmax, and StartComparisonTest must still find a row for it. The row for k is
    // k + 1, hence kTop + 1 rows.
    pr.kTop = std::max(pr.kmax, maxK);
    pr.fitted.ReSize(pr.kTop + 1, n2);
    pr.resid.ReSize(pr.kTop + 1, n2);
    pr.fitted = 0.0;
    pr.resid = 0.0;
    pr.haveRow.assign(static_cast<size_t>(pr.kTop + 1), false);
    pr.perfectK = -1;
    pr.sseR.ReSize(1);
} catch (...) {
    BmRethrowWithCallpath("StackComparisonPair()", "bmCalculator", BmStdConversion::Calculator);
}

// Fits each k from kmin to kmax to the observed stack. pr.taus, pr.summary and pr.sseR are
// overwritten by the next k, so the table and the residuals are taken from them at once; the rows
// of fitted and resid stay for the permutations.
void bmCalculator::FitRestrictedModels(ComparisonPair& pr, bmCalcData& result, const BmProgressInterface* pCancel)
try {
    BmNullProgress quiet;
    for (int32_t k = pr.kmin; k <= pr.kmax; ++k) {
        if (pCancel != nullptr && pCancel->GetIsCancelled()) break;
        GridSearchComp(1, k, pr.taus, pr.summary, pr.sseR, pr.G, pr.mSSE, &quiet);
        bmTable table;
        Table(true, k, pr.taus, pr.sseR, pr.summary, pr.G, pr.mSSE, &table, pr.code, static_cast<double>(pr.shift));
        ResidsComp(k, pr.shift, pr.Ablk, pr.summary, pr.taus, pr.fitted, pr.resid, &table);
        pr.haveRow[static_cast<size_t>(k)] = true;
        if (pr.code == bmSession::SEL_WBIC_ALT || pr.code == bmSession::SEL_WBIC)
            SetWBICValues(pr.code, table, 0, k, true, pr.sseR(1));
        result.AddModel(table);
        if (pr.sseR(1) == 0.0) {
            // An exact fit leaves no residuals to permute, so the number of sets drops to the
            // observed one. The smallest such k is remembered.
            pr.N = 1;
            if (pr.perfectK < 0) pr.perfectK = k;
        }
    }
} catch (...) {
    BmRethrowWithCallpath("FitRestrictedModels()", "bmCalculator", BmStdConversion::Calculator);
}

// An exact fit takes precedence over the configured selection. Returns true only for
// data-dependent selection, where the best fit is left for StartComparisonTest to set.
bool bmCalculator::ChooseRestrictedModel(const ComparisonPair& pr, bmCalcData& result)
try {
    if (pr.perfectK >= 0) {
        result.SetBestFit(static_cast<int16_t>(pr.perfectK));
    } else if (pr.code == bmSession::SEL_DATA_DEPENDENT) {
        return true;
    } else if (pr.code >= 1 && pr.code <= 6 && result.GetNumModels() > 0) {
        // Every information-criterion code ranks the restricted models by their plain BIC.
        const int32_t code = pr.code;
        result.SetBestFit(static_cast<int16_t>(ChooseSmallest(
            result, pr.kmin, pr.kmax, [code](const bmTable& t) { return RankingBIC(t, code); }, nullptr)));
    }
    return false;
} catch (...) {
    BmRethrowWithCallpath("ChooseRestrictedModel()", "bmCalculator", BmStdConversion::Calculator);
}

// Settles the number of bendmarks for the comparison, permutes the data from that model's fit and
// residuals, and fills vR with the restricted error sums. vG1 and vG2 are only sized here; CompMod
// fills them group by group.
int32_t bmCalculator::StartComparisonTest(ComparisonPair& pr, bmCalcData& result, int32_t maxK, bool bDataDependent,
                                          ColumnVector& vR, ColumnVector& vG1, ColumnVector& vG2,
                                          const BmProgressInterface* pCancel)
try {
    const int32_t Np = SessionInt(bmSession::PAIRWISE_PERMUTATIONS) + 1;
    for (ColumnVector* v : {&vR, &vG1, &vG2}) {
        v->ReSize(Np);
        *v = kSSEUnset;
    }
    int32_t k = maxK;
    // The larger of maxK and the selected model is used: maxK = 2 with a best fit of 3 compares at
    // 3. Under data-dependent selection maxK alone decides.
    if (!bDataDependent && result.GetBestFit() > k) k = result.GetBestFit();
    if (k < 0) k = 0;
    BmNullProgress quiet;
    if (k > pr.kTop || !pr.haveRow[static_cast<size_t>(k)]) {
        // The caller's number lies outside the fitted range: fit it for its residuals.
        gpmY = std::make_unique<Matrix>(Stack(pr.Y1, pr.Y2));
        // The observed stack has just been put back in gpmY, because the selection tests may have
        // left permuted sets there.
        GridSearchComp(1, k, pr.taus, pr.summary, pr.sseR, pr.G, pr.mSSE, &quiet);
        bmTable scratch;
        ResidsComp(k, pr.shift, pr.Ablk, pr.summary, pr.taus, pr.fitted, pr.resid, &scratch);
    }
    // Readers index the models with the best fit: under data-dependent selection
    // it becomes the number of bendmarks the comparison used, within the fitted range.
    if (bDataDependent) result.SetBestFit(static_cast<int16_t>(std::clamp(k, pr.kmin, pr.kmax)));
    glCompPhase = 2;
    PermuteComp(k, pr.Bblk, pr.fitted, pr.resid, Np);
    // After a cancel vR stays at kSSEUnset.
    if (pCancel == nullptr || !pCancel->GetIsCancelled())
        GridSearchComp(Np, k, pr.taus, pr.summary, vR, pr.G, pr.mSSE, &quiet);
    return k;
} catch (...) {
    BmRethrowWithCallpath("StartComparisonTest()", "bmCalculator", BmStdConversion::Calculator);
}

// Makes one group's data current, with two base parameters and its own candidate grid. The count
// returned replaces pr.G, which belongs to the stack, and A and Bi are handed back for
// SetWeightFactors.
int32_t bmCalculator::InstallComparisonGroup(const ComparisonPair& pr, int32_t iGroup, const Matrix& Y, Matrix& A,
                                             Matrix& Bi)
try {
    gwNObs = pr.m;
    gwNBaseParam = 2;
    gwGroupNObs = pr.m;
    gpmX = std::make_unique<Matrix>(pr.B);
    gpmY = std::make_unique<Matrix>(Y);
    gpcvWgt = std::make_unique<ColumnVector>(iGroup == 1 ? pr.w1 : pr.w2);
    const int32_t g = FindGridPointsComp(pr.nEnd, pr.nBetween, pr.nMid);
    WLSWgt(A, Bi, 0.0);
    PreCalcXWX();
    return g;
} catch (...) {
    BmRethrowWithCallpath("InstallComparisonGroup()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::FinishComparisonTest(const ComparisonPair& pr, bmCalcData& result, int32_t k,
                                        const ColumnVector& vR, const ColumnVector& vG1, const ColumnVector& vG2,
                                        BmProgressInterface* pProgress)
try {
    bmFTest test(static_cast<int16_t>(k), 1);
    CompFTest(pr.kind, k, pr.n2, vR, vG1, vG2, &test);
    test.SetAlpha(SessionDouble(bmSession::PAIRWISE_ALPHA));
    test.SetNullNumBM(static_cast<int16_t>(k));
    result.AddFTest(test);
    // Resets the phase that StartComparisonTest set to 2.
    glCompPhase = 1;
    if (pProgress != nullptr) {
        pProgress->SetPosition(100);
        if (pProgress->GetIsCancelled()) pProgress->SetProcessText("Cancelling...");
    }
} catch (...) {
    BmRethrowWithCallpath("FinishComparisonTest()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::CompMod(bmCalcData* pResult, BmProgressInterface* pProgress, int32_t maxK, int32_t /*iUnused*/)
try {
    if (pResult == nullptr) BmException::Generate("Null result passed to CompMod.", "bmCalculator");
    ComparisonPair pr;
    StackComparisonPair(pr, SessionInt(bmSession::PAIRWISE_TYPE) == bmSession::PAIRWISE_COINCIDENT ? 1 : 2,
                        SessionInt(bmSession::GRID_POINTS_BETWEEN), maxK);
    FitRestrictedModels(pr, *pResult, nullptr);

    const int32_t span = pr.kmax - pr.kmin;
    // Two searches for each of span sequential tests, plus the restricted search and one for each
    // group: kmin = 0 and kmax = 3 give 2 * 3 + 3 = 9 steps.
    CompProgress prog{pProgress, span > 0 ? 2 * span + 3 : 1};
    if (pProgress != nullptr) pProgress->SetRange(0, 200 * (span + 1));
    const bool bMethod4 = ChooseRestrictedModel(pr, *pResult);
    if (pr.perfectK < 0 && pr.code == bmSession::SEL_PERMUTATION) {
        // Seeding here makes the permutations repeatable for the same data and seed.
        SetSeed(static_cast<uint32_t>(SessionInt(bmSession::RANDOM_SEED)));
        if (pProgress != nullptr) pProgress->SetPosition(0);
        const int32_t N = pr.N;
        int32_t k0 = pr.kmin;
        BmNullProgress quiet;
        ColumnVector sseNull(N), sseAlt(N);
        // Both models are fitted to the same permuted sets, generated under the null model. On a
        // cancel it returns false and leaves p and record untouched, so the unset sums never reach
        // FTestComp.
        auto test = [&](int32_t kNull, int32_t kAlt, double a, bmFTest& record, double& p) {
            glCompPhase = 1;
            PermuteComp(kNull, pr.Bblk, pr.fitted, pr.resid, N);
            if (!prog.Cancelled())
                GridSearchComp(N, kNull, pr.taus, pr.summary, sseNull, pr.G, pr.mSSE, &quiet);
            else if (pProgress)
                pProgress->SetProcessText("Cancelling...");
            prog.Step();
            if (!prog.Cancelled())
                GridSearchComp(N, kAlt, pr.taus, pr.summary, sseAlt, pr.G, pr.mSSE, &quiet);
            else if (pProgress)
                pProgress->SetProcessText("Cancelling...");
            prog.Step();
            if (prog.Cancelled()) return false;
            p = FTestComp(pr.kmax - kNull, kNull, kAlt, a, N, sseNull, sseAlt, &record);
            return true;
        };
        // With only the observed set there is nothing to compare against, and kmin is kept.
        if (N > 1) k0 = SequentialTests(*pResult, pr.kmin, pr.kmax, pr.alpha, pProgress, test);
        pResult->SetBestFit(static_cast<int16_t>(k0));
    }

    // The comparison test.
    ColumnVector vR, vG1, vG2;
    const int32_t k = StartComparisonTest(pr, *pResult, maxK, bMethod4, vR, vG1, vG2, pProgress);
    prog.Step();
    const int32_t Np = vR.Nrows();
    // Copied because InstallComparisonGroup replaces gpmY with one group's rows, and the second
    // group still needs the whole stack.
    const Matrix allY = *gpmY;
    BmNullProgress quiet;
    for (int32_t group = 1; group <= 2; ++group) {
        Matrix A, Bi;
        // Rows 1 to m belong to group 1 and m + 1 to 2m to group 2, so m = 20 gives rows 21 to 40
        // for the second. Cutting both from the same permuted stack keeps entry i of vR, vG1 and
        // vG2 on the same data set.
        const int32_t g = InstallComparisonGroup(
            pr, group, allY.Rows(group == 1 ? 1 : pr.m + 1, group == 1 ? pr.m : pr.n2), A, Bi);
        if (!prog.Cancelled()) {
            SetWeightFactors(A, Bi);
            GridSearchComp(Np, k, pr.taus, pr.summary, group == 1 ? vG1 : vG2, g, pr.mSSE, &quiet);
        }
        prog.Step();
    }
    FinishComparisonTest(pr, *pResult, k, vR, vG1, vG2, pProgress);
} catch (...) {
    BmRethrowWithCallpath("CompMod()", "bmCalculator", BmStdConversion::Calculator);
}
