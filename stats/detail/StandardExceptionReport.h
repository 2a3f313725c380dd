// How the numeric helpers of this folder pass on a standard-library exception.
#pragma once

#include <cstdio>
#include <exception>

#include "foundation/BmException.h"

namespace bm_stats_detail {

// The engine's helpers announce a standard exception on standard output before it travels
// on; it travels on as a BmException keeping its text, so that worker threads only ever see
// the one exception family.
[[noreturn]] inline void reportStandardException(const std::exception& e, const char* method,
                                                 const char* className)
{
    std::fputs("Standard exception: ", stdout);
    std::fputs(e.what(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    throw BmException(e, method, className);
}

} // namespace bm_stats_detail
