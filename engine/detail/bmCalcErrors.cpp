// bmCalcErrors: call paths and conversions of the calculator's errors.
#include "engine/detail/bmCalcErrors.h"

#include <string>

#include "foundation/BmMatrix.h"

namespace bm_engine_detail {

namespace {
// Puts the name of the failing calculator method on an error, as source and call-path step. A
// BmException is changed in place, whereas other exceptions are replaced by a new one.
std::string sourceOf(const char* method) { return std::string("bmCalculator::") + method + "()"; }
}  // namespace

void RethrowBm(BmException& e, const char* method)
{
    const std::string step = std::string(method) + "()";
    if (dynamic_cast<BmMatrixException*>(&e) != nullptr) {
        const std::string source = e.GetSource();
        // A source already naming a calculator member is kept, so outer members don't overwrite
        // the inner one.
        if (source.rfind("bmCalculator::", 0) != 0) e.SetSource(sourceOf(method).c_str());
    }
    e.AddCallpath(step.c_str(), "bmCalculator");
    // The bare throw keeps the exception's derived type; throwing e would slice it.
    throw;
}

void ThrowFromStd(const std::exception& e, const char* method)
{
    BmException ex(e.what(), sourceOf(method).c_str());
    ex.AddCallpath((std::string(method) + "()").c_str(), "bmCalculator");
    throw ex;
}

void ThrowUnknown(const char* method)
{
    BmException ex("Internal system error occured.", sourceOf(method).c_str());
    ex.AddCallpath((std::string(method) + "()").c_str(), "bmCalculator");
    throw ex;
}

}  // namespace bm_engine_detail
