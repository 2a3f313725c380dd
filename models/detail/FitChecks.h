// Checks shared by the fitting steps of one segmented-regression model.
#pragma once

#include <cstdint>

namespace bm_models_detail {

// The cubic-spline search method adds x^2 and x^3 terms whose coefficients do
// not follow a move of the X origin, so its locations and intercepts would be
// wrong on the caller's scale; it is refused with a message naming the method.
void refuseCubicSpline(int32_t lSearchMethod);

}  // namespace bm_models_detail
