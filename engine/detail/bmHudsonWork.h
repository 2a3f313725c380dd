// bmHudsonWork: the working state of one cohort's selection by Hudson's method, shared by its steps.
#pragma once

#include <memory>

#include "engine/bmCalculator_hudsonTables.h"
#include "engine/detail/bmSelModWork.h"

namespace bm_engine_detail {

// The fits' part of the grid-search selection's state (the weight factors, the axis shift, the
// grid, the fitting data, the SSEs, fitted values and residuals, the exact-fit k) with the
// tables of Hudson's method; the grid search's progress count is not used.
struct HudsonWork : SelModWork {
    using SelModWork::SelModWork;

    std::unique_ptr<bmUpperTriangularMatrix> partitions;  // the straight-line fit of every run
    std::unique_ptr<bmQMatrix> constraints;               // every placement's constraints
};

}  // namespace bm_engine_detail
