// The number of a variance-covariance matrix cell, with a quick way for plain decimals.
#include "session/detail/bmMatrixCellNumber.h"

#include "session/bmTools.h"
#include "session/detail/bmCNumber.h"

#include <cmath>
#include <cstring>

namespace bmSessionDetail {

namespace {

// Digits with at most one decimal separator, and a sign; its length, or 0 when the text
// is anything else.
size_t PlainDecimalLength(const char* sText, char cDecimal)
{
    const char* p = sText;
    if (*p == '+' || *p == '-') ++p;
    int iDigits = 0;
    bool bPoint = false;
    for (; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++iDigits;
        } else if (*p == cDecimal && !bPoint) {
            bPoint = true;
        } else {
            return 0;
        }
    }
    return iDigits > 0 ? static_cast<size_t>(p - sText) : 0;
}

} // namespace

bool ReadMatrixCellNumber(double& dValue, const char* sCell, char cThousands, char cDecimal)
{
    // The two pairs of separators a session can hold; any others take the long way.
    const bool bPoint = cDecimal == '.' && cThousands == ',';
    const bool bComma = cDecimal == ',' && cThousands == '.';
    const size_t iLength = bPoint || bComma ? PlainDecimalLength(sCell, cDecimal) : 0;
    if (iLength > 0 && bPoint) {
        dValue = CStrtod(sCell, nullptr);
        return std::isfinite(dValue);
    }
    if (iLength > 0 && iLength < 64) {
        char sPoint[64];
        std::memcpy(sPoint, sCell, iLength + 1);
        if (char* pComma = std::strchr(sPoint, ','); pComma != nullptr) *pComma = '.';
        dValue = CStrtod(sPoint, nullptr);
        return std::isfinite(dValue);
    }
    return IsANumber(dValue, sCell, cThousands, cDecimal, true);
}

} // namespace bmSessionDetail
