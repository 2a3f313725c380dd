// SearchKernelLanes4: the scan over responses on 4 lanes, built for AVX2 (-mavx2, set in models/CMakeLists.txt).
#include "models/detail/SearchKernelScan.h"
#include "models/detail/SearchKernelLanes.h"

namespace bm_models_detail {

void scanResponsesLanes4(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t rBegin,
                         int32_t rEnd, double comboIndex, double* best, double* bestCombo)
{
    scanLanes<4>(pc, rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo);
}

}  // namespace bm_models_detail
