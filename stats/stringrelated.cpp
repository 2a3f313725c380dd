// stringrelated: the text of a double with 14 decimals.
#include "stats/stringrelated.h"

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"

// Assembles the format "%.14f" piece by piece and prints x through it, so the decimal point
// follows the numeric locale in force.
BmString stringrelated::doubleToString(double x)
try {
    BmString format;
    format << "%" << "." << 14 << "f";
    BmString text;
    text.printf(format.GetCString(), x);
    return text;
} catch (...) {
    BmRethrowWithCallpath("doubleToString()", "stringrelated", BmStdConversion::Announce);
}
