// Weight matrices scaled on both sides by a diagonal matrix of observation weights.
#pragma once

#include "foundation/BmMatrix.h"

namespace bm_models_detail {

// Dw * R' * R * Dw with Dw the diagonal matrix of w, to the last bit as the
// dense products give it (see the source for why), with one dense product in
// place of three, and none when R is diagonal.
Matrix diagonallyScaledWeights(const ColumnVector& w, const Matrix& mSqrtW);

}  // namespace bm_models_detail
