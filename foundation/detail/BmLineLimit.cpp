// The message of a line beyond the whole-line readers' limit.
#include "foundation/detail/BmLineLimit.h"

#include "foundation/BmException.h"
#include "foundation/BmFormat.h"

#include <string>

namespace BmLineLimit {

// Words the position of an over-long line first, then raises one shared message around it.
void LineTooLong(const char* path, int64_t iLine, int64_t iStart)
{
    // With iLine 0 and iStart 4096 the text is "The line starting at byte 4096"; a positive iLine
    // leaves iStart unused.
    const std::string where = iLine > 0 ? BmFormatText("Line %lld", static_cast<long long>(iLine))
                                        : BmFormatText("The line starting at byte %lld", static_cast<long long>(iStart));
    BmGenerateExceptionf("%s of file '%s' is longer than %lld bytes (64 MiB), the longest line a text file may hold.",
                         "BmLineReader", where.c_str(), path != nullptr ? path : "",
                         static_cast<long long>(kMaxLineBytes));
}

} // namespace BmLineLimit
