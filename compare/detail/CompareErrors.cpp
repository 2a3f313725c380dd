// Conversion of standard exceptions at the entry points of the comparison and clustering code.
#include "compare/detail/CompareErrors.h"

#include <iostream>

namespace bm_compare_detail {

void rethrowStandard(const std::exception& e, const char* method, const char* className)
{
    std::cout << "Standard exception: " << e.what() << std::endl;
    throw BmException(e, method, className);
}

}  // namespace bm_compare_detail
