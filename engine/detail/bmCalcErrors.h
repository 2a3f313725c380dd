// bmCalcErrors: how the calculator's members pass errors on, with their own step on the call path.
#pragma once

#include <exception>

#include "foundation/BmException.h"

namespace bm_engine_detail {

// Called only from inside a catch block. A matrix-layer error takes the source
// "bmCalculator::<method>()" (it is the member's own failure); every error gets
// "<method>()" of "bmCalculator" on its call path and is thrown on as it is.
[[noreturn]] void RethrowBm(BmException& e, const char* method);
// A standard exception becomes a BmException with its text and the source
// "bmCalculator::<method>()".
[[noreturn]] void ThrowFromStd(const std::exception& e, const char* method);
// Anything else: "Internal system error occured.".
[[noreturn]] void ThrowUnknown(const char* method);

}  // namespace bm_engine_detail
