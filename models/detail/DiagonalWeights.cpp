// Dw R'R Dw without the two dense products by the diagonal matrix.
#include "models/detail/DiagonalWeights.h"

#include <cmath>

namespace bm_models_detail {

namespace {

// Sizes from which the matrix layer multiplies through its blocked product:
// every element is summed from +0, so terms 0 * value add nothing to the one
// term w * value, and a zero sum is +0. (Much smaller products are summed
// from their first term and may give -0.)
constexpr int32_t kBlockedFrom = 16;

Matrix diagonalOf(const ColumnVector& w)
{
    const int32_t N = w.Nrows();
    Matrix Dw(N, N);
    for (int32_t r = 1; r <= N; ++r) Dw(r, r) = w(r);
    return Dw;
}

}  // namespace

bool allFinite(const double* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool offDiagonalZero(const double* v, size_t n)
{
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c)
            if (r != c && v[r * n + c] != 0.0) return false;
    return true;
}

Matrix diagonallyScaledWeights(const ColumnVector& w, const Matrix& mSqrtW)
{
    const int32_t N = w.Nrows();
    const int32_t M = mSqrtW.Nrows();
    const size_t n = static_cast<size_t>(N);
    const size_t m = static_cast<size_t>(M);
    // A value that is not finite makes 0 * value not a number; other shapes
    // (and their refusals) are the dense products' own.
    if (N < kBlockedFrom || M < kBlockedFrom || mSqrtW.Ncols() != N || !allFinite(w.Store(), n) ||
        !allFinite(mSqrtW.Store(), m * n)) {
        const Matrix Dw = diagonalOf(w);
        return Dw * mSqrtW.t() * mSqrtW * Dw;
    }

    if (M == N && offDiagonalZero(mSqrtW.Store(), n)) {
        // R diagonal (independent observations): each element of the blocked
        // product Dw R' R has the one term (w(c) R(c, c) + 0) R(c, c) at most,
        // the others are products of finite values and 0. Summed from +0 that
        // is the term plus +0, and +0 off the diagonal; scaling column c by w(c)
        // and adding +0 keeps those +0. The same operations, the zero terms left out.
        Matrix diagonal(N, N);
        double* D = diagonal.Store();
        const double* R = mSqrtW.Store();
        const double* wv = w.Store();
        bool finite = true;
        for (size_t c = 0; c < n; ++c) {
            const double rc = R[c * n + c];
            const double term = (wv[c] * rc + 0.0) * rc + 0.0;
            if (!std::isfinite(term)) {
                finite = false;
                break;
            }
            D[c * n + c] = term * wv[c] + 0.0;
        }
        // A sum that overflowed takes the general way below, to its not-a-number values.
        if (finite) return diagonal;
    }

    // Dw R': row r is w(r) times column r of R; adding +0 turns -0 into +0.
    Matrix left(N, M);
    const double* R = mSqrtW.Store();
    double* L = left.Store();
    for (size_t r = 0; r < n; ++r) {
        const double wr = w.Store()[r];
        for (size_t c = 0; c < m; ++c) L[r * m + c] = wr * R[c * n + r] + 0.0;
    }
    Matrix scaled = left * mSqrtW;
    double* S = scaled.Store();
    if (!allFinite(S, n * n)) {
        // A sum that overflowed: 0 * inf must stay not a number.
        return scaled * diagonalOf(w);
    }
    // (Dw R'R) Dw: column c is w(c) times column c.
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c) S[r * n + c] = S[r * n + c] * w.Store()[c] + 0.0;
    return scaled;
}

}  // namespace bm_models_detail
