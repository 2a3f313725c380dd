// Small helpers shared by the comparison models and Hudson's selection.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"

namespace bm_engine_detail {

// ln(SSE/n) + p ln(n)/n; -999 for an exact fit, as the output tables store it.
double PlainBIC(double dSSE, int32_t n, int32_t p);
Matrix BlockDiagonal(const Matrix& a, const Matrix& b);
// a above b (the columns of a).
Matrix Stack(const Matrix& a, const Matrix& b);

}  // namespace bm_engine_detail
