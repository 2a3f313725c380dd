// bmReferenceJumpSearch: one refit per placement with the matrix layer's objects and checked element access.
#include "engine/bmReferenceJumpSearch.h"

#include <limits>

#include "engine/bmCalculator.h"
#include "stats/GeneralCombination.h"
#include "stats/MatrixOperation.h"

// Refits every grid placement from scratch and keeps each data set's smallest error sum.
// PreCalcXWY first supplies the cross-products; each placement then only picks its rows and
// columns out of them and out of the full design's X'WX. The calculator must already hold the
// weights, the observations and the grid index, and lNY must be at least 1.
void ReferenceJumpGridMinima(bmCalculator& calc, int32_t lNY, int32_t k, int32_t wNGrid, int32_t lJumpModel,
                             ColumnVector& ssMin)
{
    const int32_t n = calc.gwNObs;
    const int32_t p = calc.gwNBaseParam;
    const bool bJump = lJumpModel == 1;
    ColumnVector ones(n);
    ones = 1.0;
    Matrix X0WY;
    ColumnVector yWy;
    calc.PreCalcXWY(lNY, ones, X0WY, yWy);
    const Matrix A = calc.gmSqrtW.SubMatrix(1, n, 1, n);
    const Matrix W = A.t() * A;
    const Matrix X0 = calc.gpmX0->Rows(1, n);
    const SymmetricMatrix& XWX0 = *calc.gpmXWX0;
    const ColumnVector gridIndex = calc.gpcvGridIndex->SubMatrix(1, wNGrid, 1, 1);
    const int32_t q = p + k + (bJump ? 1 : 0);

    ssMin.ReSize(lNY);
    // Any finite error sum beats infinity, so an entry still infinite on return means no placement
    // gave one, as when the grid admits no first combination.
    ssMin = std::numeric_limits<double>::infinity();
    ColumnVector pos(k);
    if (!GeneralCombination::firstGridCombination(pos, gridIndex)) return;
    do {
        // Design columns of the placement (1-based).
        OneDimensionArray<int32_t> cols(q);
        for (int32_t j = 0; j < p; ++j) cols[j] = j + 1;
        // With p = 2, wNGrid = 10, pos = (3, 7) and the jump, cols becomes 1, 2, 5, 9, 13: the
        // jump column sits just after the candidates.
        for (int32_t j = 1; j <= k; ++j) cols[p + j - 1] = p + static_cast<int32_t>(pos(j));
        if (bJump) cols[q - 1] = p + wNGrid + 1;
        SymmetricMatrix XWX(q);
        for (int32_t a = 1; a <= q; ++a)
            for (int32_t b = 1; b <= a; ++b) XWX(a, b) = XWX0(cols[a - 1], cols[b - 1]);
        Matrix G;
        int16_t rank = 0;
        (void)MatrixOperation::generalizedInverse(XWX, G, rank);
        for (int32_t r = 1; r <= lNY; ++r) {
            ColumnVector beta(q);
            for (int32_t i = 1; i <= q; ++i) {
                double b = 0.0;
                for (int32_t j = 1; j <= q; ++j) b += G(i, j) * X0WY(cols[j - 1], r);
                beta(i) = b;
            }
            double sse;
            if (r == 1) {
                ColumnVector res(n);
                for (int32_t i = 1; i <= n; ++i) {
                    double f = 0.0;
                    for (int32_t a = 1; a <= q; ++a) f += X0(i, cols[a - 1]) * beta(a);
                    res(i) = (*calc.gpmY)(i, 1) - f;
                }
                sse = 0.0;
                // Here t is entry j of r'W, finished before it is multiplied by res(j); regrouping
                // these sums would change the rounding.
                for (int32_t j = 1; j <= n; ++j) {
                    double t = 0.0;
                    for (int32_t i = 1; i <= n; ++i)
                        if (W(i, j) != 0.0) t += res(i) * W(i, j);
                    sse += t * res(j);
                }
            } else {
                // This form needs no residuals, but it holds only because beta solves the normal
                // equations of the same columns.
                double s = 0.0;
                for (int32_t i = 1; i <= q; ++i) s += beta(i) * X0WY(cols[i - 1], r);
                sse = yWy(r) - s;
            }
            if (sse < ssMin(r)) ssMin(r) = sse;
        }
    } while (GeneralCombination::nextGridCombination(pos, gridIndex));
}
