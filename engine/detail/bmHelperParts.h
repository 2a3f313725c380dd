// bmHelperParts: a stage over many data sets split into parts on the search helpers of the thread.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>

#include "models/SearchPath.h"

namespace bm_engine_detail {

// part(0) .. part(count - 1) on helpers (the calling thread taking parts too); the first failure
// of any part is rethrown once every part has ended, since a helper's part must not throw.
template <class Part>
void runPartsOnHelpers(bm_models::SearchHelpers& helpers, int32_t count, const Part& part)
{
    std::mutex failureMutex;
    std::exception_ptr failure;
    helpers.RunParts(count, [&](int32_t i) {
        try {
            part(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace bm_engine_detail
