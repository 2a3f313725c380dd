// Text-to-double conversion in the C numeric locale, for the session layer's own parsing.
#pragma once

#include <cstdlib>
#include <locale.h>

namespace bmSessionDetail {

// The runtime library's strtod follows the process locale; session files, data files
// and version texts always use "." as the decimal point, so every conversion here goes
// through the C locale whatever the desktop's locale is.
inline double CStrtod(const char* text, char** end)
{
    static const locale_t handle = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, end, handle);
}

// atof in the C locale: the longest prefix that converts, 0.0 when none does.
inline double CAtof(const char* text) { return CStrtod(text, nullptr); }

} // namespace bmSessionDetail
