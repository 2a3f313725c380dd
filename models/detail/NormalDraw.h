// The standard normal error of one uniform draw, as the simulations of this folder use it.
#pragma once

#include "stats/CommonMath.h"

namespace bm_models_detail {

// A draw of exactly 0 (a tempered word of 0, once in 2^32 draws) has no
// normal quantile and would enter the data as the failure value -1e30; it
// is read as the middle of its own 2^-32 cell instead.
inline double standardNormalFromUniform(double u)
{
    return CommonMath::normalQuantile(u > 0.0 ? u : 0x1p-33, 0.0, 1.0);
}

}  // namespace bm_models_detail
