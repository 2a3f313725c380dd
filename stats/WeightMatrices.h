// WeightMatrices: weight and covariance matrices of independent or first-order autocorrelated errors.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"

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

// The four matrices of a partition of observations into clusters, in K + 1
// slots: slot 0 for the pooled observations of all clusters (cluster 1 to K in
// order, each in its list order), slot s for cluster s alone. clusters[k] lists
// the 1-based rows in v of cluster k + 1; phis(s + 1) is the autocorrelation of
// slot s (read in every error model). The rows, the number of coefficients and
// the error model are checked before the arrays change; a slot that cannot be
// built (an AR(1) slot of one observation, say) stops the call with the slots
// before it filled.
void buildClusterWeightMatrices(OneDimensionArray<Matrix>& W, OneDimensionArray<Matrix>& Sigma,
                                OneDimensionArray<Matrix>& Whalf, OneDimensionArray<Matrix>& Sigmahalf,
                                const OneDimensionArray<OneDimensionArray<int32_t>>& clusters, const ColumnVector& v,
                                const ColumnVector& phis, int32_t lAutoCorrelation);
