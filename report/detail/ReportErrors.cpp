// Raising the report's BmExceptions from Qt text.
#include "report/detail/ReportErrors.h"

#include "foundation/BmException.h"

namespace Report::detail {

void Fail(const QString& message, const char* source)
{
    BmException::Generate(message.toUtf8().constData(), source);
}

}  // namespace Report::detail
