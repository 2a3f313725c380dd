// How the comparison and clustering code passes on an exception that is not a BmException.
#pragma once

#include <exception>

#include "foundation/BmException.h"

namespace bm_compare_detail {

// A standard-library exception is announced on standard output ("Standard exception: " and its
// text) and travels on as a BmException with the same text and this method as the first line of
// its call path: the run's cohort task only catches BmException, so nothing else may leave here.
[[noreturn]] void rethrowStandard(const std::exception& e, const char* method, const char* className);

}  // namespace bm_compare_detail
