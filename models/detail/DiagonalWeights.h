// Weight matrices scaled on both sides by a diagonal matrix of observation weights.
#pragma once

#include "foundation/BmMatrix.h"

#include <cstddef>

namespace bm_models_detail {

// Whether each of the n values is finite.
bool allFinite(const double* v, size_t n);
// Whether every element off the diagonal of the n x n values (row by row) is 0 or -0.
bool offDiagonalZero(const double* v, size_t n);

// Dw * R' * R * Dw with Dw the diagonal matrix of w, to the last bit as the
// dense products give it (see the source for why), with one dense product in
// place of three, and none when R is diagonal.
Matrix diagonallyScaledWeights(const ColumnVector& w, const Matrix& mSqrtW);

}  // namespace bm_models_detail
