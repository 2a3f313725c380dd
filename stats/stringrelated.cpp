// stringrelated: the text of a double with 14 decimals.
#include "stats/stringrelated.h"

#include "foundation/BmException.h"
#include "stats/detail/StandardExceptionReport.h"

BmString stringrelated::doubleToString(double x)
try {
    BmString format;
    format << "%" << "." << 14 << "f";
    BmString text;
    text.printf(format.GetCString(), x);
    return text;
} catch (BmException& e) {
    e.AddCallpath("doubleToString()", "stringrelated");
    throw;
} catch (const std::exception& e) {
    bm_stats_detail::reportStandardException(e, "doubleToString()", "stringrelated");
}
