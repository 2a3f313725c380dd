// Conversion of standard exceptions at the entry points of the evaluation harness.
#include "harness/detail/HarnessErrors.h"

#include <iostream>

namespace bm_harness_detail {

void rethrowStandard(const std::exception& e, const char* method, const char* className)
{
    std::cout << "Standard exception: " << e.what() << std::endl;
    throw BmException(e, method, className);
}

}  // namespace bm_harness_detail
