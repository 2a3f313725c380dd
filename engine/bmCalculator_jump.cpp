// bmCalculator: the grid search with a jump model through the all-k search, and the residuals and graph of a jump model.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "engine/detail/bmSegmentWalk.h"
#include "models/BasicBendMkResults.h"
#include "models/BendMkActionData.h"
#include "models/BendMkActionOptions.h"
#include "models/ForAllBendMkAction.h"
#include "models/GridPoints.h"
#include "models/SearchPath.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

using bm_engine_detail::SegmentWalk;

// Fits models with k bendmarks and an optional jump through the all-k search, and produces the
// residuals and graph rows of a final jump model. The search needs the observations, the candidate
// grid and the cross products to be in place, and it can run over one data set or many. For many
// sets, the per-set copies live in m_setBuffers; a SameSetsScope lets successive searches read
// them again, and ReleaseSetBuffers gives the memory back. Only a single-set search returns
// bendmarks, parameters and the SSE profile; a many-set search returns the error sums alone.
void bmCalculator::GridSearch_WithJumpModel(int32_t lNY, int32_t k, ColumnVector& pcvBMs, ColumnVector& pcvParam,
                                            ColumnVector& pcvSSMin, int32_t wNGrid, Matrix& pmSSGrd,
                                            int32_t lJumpModel, const BmProgressInterface* pProgress)
try {
    RequireObservations("GridSearch_WithJumpModel");
    if (k < 0 || k > kMaxBendmarks)
        BmException::Generatef("Number of bendmarks (value=%d) is out of range, [0, %d].", "bmCalculator",
                               static_cast<int>(k), static_cast<int>(kMaxBendmarks));
    if (!gpmX0 || !gpmXWX0 || !gpcvGrid || !gpcvGridIndex)
        BmException::Generate("The candidate grid is not set up (FindGridPoints and PreCalcXWX come first).",
                              "bmCalculator");
    if (lNY < 1 || lNY > gpmY->Ncols())
        BmException::Generatef("Number of data sets (value=%d) is out of range, [1, %d].", "bmCalculator",
                               static_cast<int>(lNY), static_cast<int>(gpmY->Ncols()));
    if (wNGrid < 0 || wNGrid > gpcvGrid->Nrows() || wNGrid > gpcvGridIndex->Nrows())
        BmException::Generatef("Number of candidate locations (value=%d) is out of range, [0, %d].", "bmCalculator",
                               static_cast<int>(wNGrid), static_cast<int>(gpcvGrid->Nrows()));
    const int32_t n = gwNObs;
    const int32_t p = gwNBaseParam;
    const bool bJump = lJumpModel == 1;
    const int32_t m = p + k + (bJump ? 1 : 0);
    // The fit yields m coefficients, while pcvParam has 2k more because it spells out each
    // segment's intercept and slope besides the slope changes. With p = 2, k = 1 and a jump, m = 4
    // and L = 6: two intercepts, two slopes, one slope change and the jump.
    const int32_t L = p + 3 * k + (bJump ? 1 : 0);

    if (lNY == 1) {
        pcvBMs.ReSize(k);
        pmSSGrd.ReSize(wNGrid, k);
        pmSSGrd = kSSEUnset;
    }
    pcvParam.ReSize(L);
    // The vector is only ever grown, so a longer one from the caller keeps its length and its
    // entries past lNY stay at kSSEUnset.
    if (pcvSSMin.Nrows() < lNY) pcvSSMin.ReSize(lNY);
    pcvSSMin = kSSEUnset;

    // One data set's buffers are the call's own; many sets' are kept for the next search, and
    // within a SameSetsScope the next search of the same sets reads them as they are.
    SetBuffers own;
    SetBuffers& kept = lNY > 1 ? m_setBuffers : own;
    // Reuse takes three things: a SameSetsScope is active, the buffers were made within it, and
    // the number of sets is the same. The data themselves are not compared.
    if (!(lNY > 1 && kept.sameSets && kept.made && kept.capY.GetSize() == lNY)) {
        // Cleared before the rebuild, so that an exception in MakeSetBuffers cannot leave
        // half-filled buffers marked as ready.
        kept.made = false;
        MakeSetBuffers(lNY, kept);
        // Outside a scope this stays false, which makes the next many-set search copy its data
        // again.
        kept.made = kept.sameSets;
    }
    OneDimensionArray<ColumnVector> capX(1), capY1(1);
    capX[0] = gpmX->SubMatrix(1, n, p, p);
    capY1[0] = gpmY->SubMatrix(1, n, 1, 1);
    const Matrix& X0WY = kept.X0WY;
    const OneDimensionArray<ColumnVector>& capY = kept.capY;
    const OneDimensionArray<double>& capYWY = kept.capYWY;
    const Matrix A = gmSqrtW.SubMatrix(1, n, 1, n);
    // The search takes the weight matrix itself, so it is formed here from its factor as A'A.
    const Matrix W = A.t() * A;

    GridPoints grid;
    grid.cvGrid = gpcvGrid->SubMatrix(1, wNGrid, 1, 1);
    grid.cvGridIndex = gpcvGridIndex->SubMatrix(1, wNGrid, 1, 1);

    BendMkActionOptions options;
    options.lNumPerm = lNY;
    options.dAlpha = SessionDouble(bmSession::PERM_ALPHA);
    options.dBMSigLevel = SessionDouble(bmSession::BENDMARK_ALPHA);
    options.dAPCSigLevel = 0.0;
    options.dAAPCSigLevel = 0.0;
    options.dJumpCompSigLevel = SessionDouble(bmSession::JUMP_CR_ALPHA);
    options.lIndicatorModelType = 0;
    options.lIndicatorLogModel = 1;
    options.lJumpModel = lJumpModel;
    options.dJumpPoint = gdJumpLocation;
    options.bUseBIC = false;
    options.lNEnd = SessionInt(bmSession::MIN_OBS_FROM_END);
    options.lNBetwn = SessionInt(bmSession::MIN_OBS_BETWEEN);
    options.lNMidpt = SessionInt(bmSession::GRID_POINTS_BETWEEN);
    options.lMaxBMNum = k;
    // Equal minimum and maximum pin the search to exactly k bendmarks.
    options.lMinBMNum = k;
    options.lAutoCorrelation = 0;
    options.dPhi = 0.0;
    options.lBMBICMethod = 0;

    // The data's record and every data set's error sum: the permuted sets need no record.
    BasicBendMkResults r0;
    std::vector<double> sse;
    ForAllBendMkAction action;
    const Matrix mXWX0(*gpmXWX0);
    const Matrix mX0 = gpmX0->Rows(1, n);
    action.findTheBestTau(capX, capY, grid, options, k, p, mXWX0, mX0, X0WY, capYWY, r0, sse, W, pProgress);
    // The copy below reads lNY entries, so a shorter result has to be refused first.
    if (static_cast<int32_t>(sse.size()) < lNY)
        BmException::Generatef("The all-k search returned %d results for %d data sets.", "bmCalculator",
                               static_cast<int>(sse.size()), static_cast<int>(lNY));

    for (int32_t i = 1; i <= lNY; ++i) pcvSSMin(i) = sse[static_cast<size_t>(i - 1)];
    if (lNY == 1) {
        pmSSGrd = r0.mSSEProfile;
        gmXWX = r0.mXWX;
    }
    // The parameter count holds the bendmark locations, not the jump, as the
    // jump-model output has always reported it.
    r0.lNumParams = p + 2 * k;
    // With n = 30, p = 2 and k = 2 this leaves 30 - 6 = 24; a jump does not lower it.
    r0.dDegreeFreedom = n - (p + 2 * k);

    // A cancelled search has no placement to compute parameter results for;
    // its statistics are zeros and its fit is discarded by the caller.
    const bool cancelled = pProgress != nullptr && pProgress->GetIsCancelled();
    if (cancelled) {
        gcvJumpStats.ReSize(9);
        gcvCompRatioStats.ReSize(9);
    } else {
        BendMkActionData data;
        data.capcvX = capX;
        // Parameter results are computed for the first data set alone, however many were searched.
        data.capcvY = capY1;
        data.mV = gmWFactorInvProduct.SubMatrix(1, n, 1, n);
        // calcParameterResults receives its settings through r0, so the options are stored there
        // before the call.
        r0.actionOptions = options;
        calcParameterResults(data, r0);
        gcvJumpStats = r0.cvJumpGammaInfo;
        gcvCompRatioStats = r0.cvJumpCompRatio;
    }
    if (lNY == 1 && !cancelled) {
        const ColumnVector b = r0.cvBetaDelta;
        pcvBMs = r0.cvTau;
        for (int32_t i = 1; i <= p - 1; ++i) pcvParam(i) = b(i);
        // The slope of the first segment goes to p + k, behind the k + 1 intercepts that occupy p
        // - 1 to p + k - 1.
        pcvParam(p + k) = b(p);
        for (int32_t j = 1; j <= k; ++j) {
            if (pProgress != nullptr && pProgress->GetIsCancelled()) break;
            const double tau = pcvBMs(j);
            // Each segment is derived from the one before, so j must ascend. The intercept moves
            // by -tau times the slope change to keep the line continuous: with intercept 10, slope
            // 2, tau = 4 and a change of -3, the next segment has intercept 22 and slope -1, and
            // both give 18 at x = 4.
            pcvParam(p + j - 1) = pcvParam(p + j - 2) - tau * b(p + j);
            pcvParam(p + k + j) = pcvParam(p + k + j - 1) + b(p + j);
        }
        // The slope changes, followed by the jump if there is one, fill the last m - p places of
        // pcvParam.
        for (int32_t i = p + 1; i <= m; ++i) pcvParam(L - m + i) = b(i);
    }
} catch (...) {
    BmRethrowWithCallpath("GridSearch_WithJumpModel()", "bmCalculator", BmStdConversion::Calculator);
}

// Fills the copies and cross products for lNY data sets, keeping vectors whose number and length
// already fit. The array of vectors is sized before the callback is handed over, because the
// callback only indexes into it and may run on several workers, each filling its own range of
// sets.
void bmCalculator::MakeSetBuffers(int32_t lNY, SetBuffers& kept) const
{
    const int32_t n = gwNObs;
    ColumnVector ones(n);
    ones = 1.0;
    OneDimensionArray<ColumnVector>& capY = kept.capY;
    if (capY.GetSize() != lNY) capY.initialize(lNY);
    // The data sets j0 .. j1 - 1 (0-based), copied row by row with their cross products' parts (on
    // the run's idle workers where those go): a row of Y holds one observation of every data set
    // (PreCalcXWY has checked that Y has a row for each observation). Every value of a kept copy
    // is written over; thousands of small vectors are allocated the first time.
    const Matrix& Y = *gpmY;
    const size_t ys = static_cast<size_t>(Y.Ncols());
    PreCalcXWYAlongside(lNY, ones, kept.X0WY, kept.yWy, [&](int32_t j0, int32_t j1) {
        for (int32_t j = j0; j < j1; ++j)
            if (capY[j].Nrows() != n) capY[j] = ColumnVector(n);
        for (int32_t i = 0; i < n; ++i) {
            // Y is stored row by row, so row i starts i * ys values in. Keeping the observation in
            // the outer loop reads Y in storage order.
            const double* row = Y.Store() + static_cast<size_t>(i) * ys;
            for (int32_t j = j0; j < j1; ++j) capY[j].Store()[i] = row[j];
        }
    });
    OneDimensionArray<double>& capYWY = kept.capYWY;
    if (capYWY.GetSize() != lNY) capYWY.initialize(lNY);
    // Moves the 1-based vector into the 0-based array that findTheBestTau takes.
    for (int32_t j = 1; j <= lNY; ++j) capYWY[j - 1] = kept.yWy(j);
}

// Starts with made cleared, so the first many-set search in the scope copies the data and later
// ones reuse them. The caller must leave the data sets and weights unchanged while the scope
// lives, since a search checks only the number of sets. Scopes must not be nested on one
// calculator: the end of the inner one switches reuse off for the outer.
bmCalculator::SameSetsScope::SameSetsScope(bmCalculator& calc) : m_calc(calc)
{
    m_calc.m_setBuffers.sameSets = true;
    m_calc.m_setBuffers.made = false;
}

// Ends reuse but keeps the allocated vectors, which the next many-set search can overwrite.
bmCalculator::SameSetsScope::~SameSetsScope()
{
    m_calc.m_setBuffers.sameSets = false;
    m_calc.m_setBuffers.made = false;
}

// Empties the buffers and clears both flags with them, so no later search can take the emptied
// arrays for finished copies.
void bmCalculator::ReleaseSetBuffers()
{
    m_setBuffers.sameSets = false;
    m_setBuffers.made = false;
    m_setBuffers.X0WY = Matrix();
    m_setBuffers.yWy = ColumnVector();
    m_setBuffers.capY.initialize(0);
    m_setBuffers.capYWY.initialize(0);
    m_setBuffers.shuffled.reset();
    m_setBuffers.shuffledSize = 0;
}

// Works in two passes: the first writes row k + 1 of fitted and resid, the second builds graph
// rows of location, observed value, fitted value and standard error. Both matrices must already
// have that row and n columns. dJumpLocation is on the scale of the design matrix, whereas the
// session's jump location J is compared with x + xRescale, so the two must denote the same place.
void bmCalculator::Resids_JumpModel_Final(int32_t k, int32_t xRescale, const Matrix& A, const ColumnVector& pcvParam,
                                          const ColumnVector& pcvBMs, Matrix& fitted, Matrix& resid, bmTable& table,
                                          double dJumpLocation, double dJump)
try {
    RequireObservations("Resids_JumpModel_Final");
    const int32_t n = gwNObs;
    const Matrix& X = *gpmX;
    const Matrix& Y = *gpmY;
    const Matrix& SE = *gpmSE;
    const bool bLog = SessionBool(bmSession::LOG_LINEAR);
    const double J = SessionDouble(bmSession::JUMP_LOCATION);
    // The jump is added before this is applied, so in a log-linear model it multiplies the fitted
    // value by exp(dJump).
    auto scale = [bLog](double v) { return bLog ? std::exp(v) : v; };

    // Pass 1: fitted values and weighted residuals of the line without the jump.
    std::vector<double> f(static_cast<size_t>(n) + 1), r(static_cast<size_t>(n) + 1);
    {
        SegmentWalk walk(pcvParam, pcvBMs, k, X(1, 2));
        for (int32_t i = 1; i <= n; ++i) {
            walk.Advance(X(i, 2));
            f[static_cast<size_t>(i)] = walk.Line(X(i, 2));
            fitted(k + 1, i) = f[static_cast<size_t>(i)];
            r[static_cast<size_t>(i)] = Y(i, 1) - f[static_cast<size_t>(i)];
        }
    }
    // Without autocorrelation only the diagonal of A is used, one product per observation;
    // otherwise each residual needs the whole row of A.
    if (SessionInt(bmSession::AUTOCORRELATION) == bmSession::AUTOCORR_NONE) {
        for (int32_t i = 1; i <= n; ++i) resid(k + 1, i) = A(i, i) * r[static_cast<size_t>(i)];
    } else {
        for (int32_t i = 1; i <= n; ++i) {
            double v = 0.0;
            for (int32_t j = 1; j <= n; ++j) v += A(i, j) * r[static_cast<size_t>(j)];
            resid(k + 1, i) = v;
        }
    }

    // Pass 2: the graph.
    std::vector<double> rows;
    // A fresh walk is needed because the first has already advanced to the last observation.
    SegmentWalk walk(pcvParam, pcvBMs, k, X(1, 2));
    const int32_t segJ = walk.SegmentAt(dJumpLocation);
    const double lineJ = walk.LineOf(segJ, dJumpLocation);
    // The two ends of the vertical step at the jump: the line just before it and the same line
    // raised by dJump.
    const double vL = scale(lineJ);
    const double vJ = scale(lineJ + dJump);
    bool passed = false;
    for (int32_t i = 1; i <= n; ++i) {
        const double x = X(i, 2);
        const double se = SE(i, 1);
        std::vector<double> bmRows;  // rows of bendmarks passed before this observation
        walk.Advance(x, [&](double t, int32_t seg) {
            // A bendmark that coincides with an observation adds no row of its own, and one at the
            // jump location is left to the two jump rows. Bendmarks past the location carry the
            // jump in their fitted value.
            if (x > t && t != dJumpLocation) {
                const double v = walk.LineOf(seg, t) + (t >= dJumpLocation ? dJump : 0.0);
                bmRows.insert(bmRows.end(), {t + xRescale, kGraphNone, scale(v), se});
            }
        });
        const double xu = x + xRescale;
        const double y = scale(Y(i, 1));
        const double fi = f[static_cast<size_t>(i)];
        const double fy = scale(fi);
        const double fJ = scale(fi + dJump);
        // The location fell between two observations. With J = 5.5, the observation at 5 is drawn
        // without the jump; at 6 the two rows for 5.5 go in first, then the row for 6 with the
        // jump. Pending bendmark rows are split around J to keep the locations ascending.
        if (xu > J && !passed) {
            // Bendmark rows before the location, the two rows at it, the rest.
            for (size_t b = 0; b < bmRows.size(); b += 4)
                if (bmRows[b] < J) rows.insert(rows.end(), bmRows.begin() + static_cast<long>(b), bmRows.begin() + static_cast<long>(b) + 4);
            rows.insert(rows.end(), {J, kGraphNone, vL, kGraphNone, J, kGraphNone, vJ, kGraphNone});
            for (size_t b = 0; b < bmRows.size(); b += 4)
                if (!(bmRows[b] < J)) rows.insert(rows.end(), bmRows.begin() + static_cast<long>(b), bmRows.begin() + static_cast<long>(b) + 4);
            rows.insert(rows.end(), {xu, y, fJ, se});
            passed = true;
            continue;
        }
        rows.insert(rows.end(), bmRows.begin(), bmRows.end());
        if (xu < J) {
            rows.insert(rows.end(), {xu, y, fy, se});
        } else if (xu == J) {
            // An observation exactly at J gets its own row with the value before the jump, then a
            // second row with the value after it. Setting passed stops the next observation from
            // inserting the jump rows again.
            rows.insert(rows.end(), {xu, y, fy, se, xu, kGraphNone, fJ, kGraphNone});
            passed = true;
        } else {
            // Reached only once the jump rows are in, hence the raised fit.
            rows.insert(rows.end(), {xu, y, fJ, se});
        }
    }
    Matrix graph(static_cast<int32_t>(rows.size() / 4), 4);
    // The matrix takes as many values as it has cells, row by row, which is why rows always grows
    // in groups of four.
    if (!rows.empty()) graph << rows.data();
    table.SetGraphMatrix(graph);
} catch (...) {
    BmRethrowWithCallpath("Resids_JumpModel_Final()", "bmCalculator", BmStdConversion::Calculator);
}
