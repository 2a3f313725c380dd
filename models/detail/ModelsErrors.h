// Exception plumbing shared by the regression-model records and helpers.
#pragma once

#include <exception>

#include "foundation/BmException.h"

namespace bm_models_detail {

// A standard-library exception leaving a record operation is reported on
// standard output for diagnosis and carried on as a BmException with the same
// text, so that no worker thread ever sees a foreign exception type.
[[noreturn]] void rethrowStandard(const std::exception& e, const char* method, const char* className);

}  // namespace bm_models_detail
