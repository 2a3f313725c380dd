// bmReferenceJumpSearch: the jump-model grid search written plainly with the matrix layer, kept to check and time the fast path.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"

class bmCalculator;

// The smallest SSE of each of the first lNY data sets over every placement of
// k bendmarks on the first wNGrid candidates (with the jump column when
// lJumpModel is 1), from the same cross-products GridSearch_WithJumpModel
// prepares. Each placement builds its own matrices and inverts its X'WX; the
// observed series (data set 1) takes its SSE as r'Wr, the others as
// y'Wy - beta'X'Wy, in the summation order of the fast search, so both give
// the same minima to the last bit.
void ReferenceJumpGridMinima(bmCalculator& calc, int32_t lNY, int32_t k, int32_t wNGrid, int32_t lJumpModel,
                             ColumnVector& ssMin);
