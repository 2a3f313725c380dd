// Number texts of data fields, read in the C numeric locale and in the session's separators.
#pragma once

#include "foundation/BmString.h"
#include "session/bmSession.h"
#include "session/bmTools.h"

#include <cstdlib>
#include <locale.h>

namespace bmDataInputDetail {

// atof in the C locale: the longest prefix that converts, 0.0 when none does.
inline double CAtof(const char* sText)
{
    static const locale_t handle = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(sText, nullptr, handle);
}

// atoi of the leading digits, clamped to 32 bits.
inline int32_t CAtoi(const char* sText)
{
    const long long iValue = std::strtoll(sText, nullptr, 10);
    if (iValue > INT32_MAX) return INT32_MAX;
    if (iValue < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(iValue);
}

inline bool IsBlankText(const BmString& sText)
{
    for (int32_t i = 0; i < sText.GetLength(); ++i)
        if (static_cast<unsigned char>(sText[i]) > 0x20) return false;
    return true;
}

// A number in the session's separators; a blank text is no number (the separator test
// alone would read it as 0).
inline bool IsSessionNumber(const bmSession& session, const BmString& sText, double& dValue)
{
    if (IsBlankText(sText)) return false;
    return IsANumber(dValue, sText.GetCString(), session.GetThousandSeparatorChar(), session.GetDecimalSeparatorChar(),
                     true);
}

} // namespace bmDataInputDetail
