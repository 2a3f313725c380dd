// Checks shared by the fitting steps of one segmented-regression model.
#include "models/detail/FitChecks.h"

#include "foundation/BmException.h"

namespace bm_models_detail {

void refuseCubicSpline(int32_t lSearchMethod)
{
    if (lSearchMethod == 2)
        BmGenerateException("Bendmark search method 2 (cubic spline) is not supported: its square and cube terms "
                            "do not follow the shift of X; use 0 (grid search) or 1 (Hudson's method)",
                            "refuseCubicSpline()");
}

}  // namespace bm_models_detail
