// WeightMatrices: weight and covariance matrices of independent or first-order autocorrelated errors.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"

// For n observations with variances v(1..n) (sigma_i = sqrt(v(i))) and
// autocorrelation phi, four n x n matrices: W = V^-1, V, the square-root
// factor R of W (R'R = W) and R^-1 (R^-1 R^-1' = V).
class WeightMatrices {
public:
    // Error model codes: 0 independent errors; 1 and 2 first-order
    // autocorrelated errors (both build the same matrices).
    static bool isKnownType(int32_t lAutoCorrelation) { return lAutoCorrelation >= 0 && lAutoCorrelation <= 2; }

    // All four are first resized to n x n zeros. Independent errors: diagonal
    // matrices. Autocorrelated errors: W tridiagonal, V(i, j) =
    // phi^|i-j| sigma_i sigma_j, R upper bidiagonal, R^-1 upper triangular;
    // they need n >= 2, and |phi| < 1. Any other code refuses.
    static void build(Matrix& mSqrtW, Matrix& mSqrtV, Matrix& mW, Matrix& mV, const ColumnVector& cvVariances,
                      double dPhi, int32_t lAutoCorrelation);

    // A * B for a weight matrix B. For independent errors only the diagonal of
    // B is read (R = A diag(B)), which skips nothing but exact zeros of a
    // diagonal weight matrix; otherwise the plain product.
    static Matrix multiplyByWeight(const Matrix& A, const Matrix& B, int32_t lAutoCorrelation);
};

// The same four matrices in the order W, V, R, R^-1, from a vector of
// variances or from the diagonal of a variance-covariance matrix (its
// covariances are not read); an empty matrix gives four empty matrices.
void buildWeightMatrices(Matrix& mW, Matrix& mV, Matrix& mSqrtW, Matrix& mSqrtV, const ColumnVector& cvVariances,
                         double dPhi, int32_t lAutoCorrelation);
void buildWeightMatricesFromCovariance(Matrix& mW, Matrix& mV, Matrix& mSqrtW, Matrix& mSqrtV,
                                       const SymmetricMatrix& mVariance, double dPhi, int32_t lAutoCorrelation);
