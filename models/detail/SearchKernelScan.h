// SearchKernelScan: the per-width scans over responses that the location search chooses from at run time.
//
// This header includes nothing that defines inline code, so the per-width
// units that include it stay free of shared inline functions.
#pragma once

#include <cstdint>

namespace bm_models_detail {

// The error sums of the responses [rBegin, rEnd) for one placement with pc
// design columns: rows[j] is the placement's j-th row of X'WY, g its pc x pc
// generalized inverse (row-major). A response whose SSE is strictly smaller
// than best[r] takes it and comboIndex in bestCombo[r].
typedef void (*ResponseScan)(int32_t pc, const double* const* rows, const double* g, const double* dYWY,
                             int32_t rBegin, int32_t rEnd, double comboIndex, double* best, double* bestCombo);

// 2 lanes (the baseline instruction set), 4 lanes (AVX2), 8 lanes (AVX-512F).
// Each lives in its own unit built for its instruction set; only the one the
// processor supports may be called.
void scanResponsesLanes2(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t rBegin,
                         int32_t rEnd, double comboIndex, double* best, double* bestCombo);
void scanResponsesLanes4(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t rBegin,
                         int32_t rEnd, double comboIndex, double* best, double* bestCombo);
void scanResponsesLanes8(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t rBegin,
                         int32_t rEnd, double comboIndex, double* best, double* bestCombo);

}  // namespace bm_models_detail
