// SearchKernelLanes2: the scan over responses on 2 lanes, built for the x86-64 baseline (SSE2).
#include "models/detail/SearchKernelScan.h"
#include "models/detail/SearchKernelLanes.h"

namespace bm_models_detail {

void scanResponsesLanes2(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t rBegin,
                         int32_t rEnd, double comboIndex, double* best, double* bestCombo)
{
    scanLanes<2>(pc, rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo);
}

}  // namespace bm_models_detail
