// Exception plumbing of the evaluation harness.
#pragma once

#include <exception>

#include "foundation/BmException.h"

namespace bm_harness_detail {

// A standard-library exception is announced once on standard output, where it
// is first caught, and carried on as a BmException with the same text (the
// conversion the regression models use), so a caller sees one family.
[[noreturn]] void rethrowStandard(const std::exception& e, const char* method, const char* className);

}  // namespace bm_harness_detail
