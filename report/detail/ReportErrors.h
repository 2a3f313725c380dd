// Raising the report's BmExceptions from Qt text.
#pragma once

#include <QString>

namespace Report::detail {

[[noreturn]] void Fail(const QString& message, const char* source);

}  // namespace Report::detail
