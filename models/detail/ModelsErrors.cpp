// Conversion of standard exceptions at the entry points of the regression models.
#include "models/detail/ModelsErrors.h"

#include <iostream>

namespace bm_models_detail {

void rethrowStandard(const std::exception& e, const char* method, const char* className)
{
    std::cout << "Standard exception: " << e.what() << std::endl;
    throw BmException(e, method, className);
}

}  // namespace bm_models_detail
