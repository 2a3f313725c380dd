// BmConvertValue: text-to-number conversion with syntax and range checks, in the C locale.
#include "foundation/BmConvert.h"

#include "foundation/detail/BmCLocale.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns text into integers, doubles and truth values, throwing a malformed-data exception that
// carries a type code and the offending text. Integers pass a syntax check, are parsed as a double
// and are then compared with the limits in a table row for their type. Doubles use the same parser
// but are checked by where it stopped and whether it overflowed. Results are written last, so a
// failed conversion leaves the caller's variable alone.
const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return p;
}

bool IsIntegerText(const char* text, bool skipBlanks, bool signAllowed)
{
    if (text == nullptr) return false;
    const char* p = skipBlanks ? SkipBlanks(text) : text;
    // A '+' is accepted for unsigned types as well. At most one sign is skipped, so "+-5" fails at
    // the '-'.
    if (*p == '+' || (signAllowed && *p == '-')) ++p;
    for (; *p != '\0'; ++p) {
        if (!BmIsDigit(*p)) return false;
    }
    return true;
}

void RequireText(const char* text)
{
    if (text == nullptr) BmException::Generate("null pointer: sValue", "BmConvertValue()");
}

// The C library's conversion, but always with '.' as the decimal point.
double ParseDouble(const char* text, const char** end, bool* overflow)
{
    BmCLocaleScope cLocale;
    char* stop = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value must go
    // first. The infinity test then separates overflow from underflow, which may also set ERANGE:
    // "1e-400" is not an overflow and keeps its tiny or zero result.
    errno = 0;
    const double value = std::strtod(text, &stop);
    *overflow = errno == ERANGE && std::isinf(value);
    *end = stop;
    return value;
}

// What sets one integer type apart. The limits are doubles, which hold every 32-bit integer
// exactly, so comparing at the edges is exact.
struct IntegerType {
    const char* syntaxMessage;
    const char* rangeMessage;
    char typeCode;
    double lowest;
    double highest;
    bool signAllowed;
};

// T must be the type the table row describes, since the row's limits are what make the final cast
// valid.
template <typename T>
void ConvertInteger(T* result, const char* text, bool blanksAllowed, const IntegerType& type)
try {
    RequireText(text);
    // Runs before parsing because strtod alone would also take "1.5", "1e3" or "0x10".
    if (!IsIntegerText(text, blanksAllowed, type.signAllowed)) {
        BmMalformedDataException::Generatef(type.syntaxMessage, type.typeCode, text, "BmConvertValue()", text);
    }
    const char* end = nullptr;
    bool overflow = false;
    const double value = ParseDouble(text, &end, &overflow);
    // A very long digit string parses to infinity and fails here too, so the overflow flag is not
    // needed. With the short limits "32767" passes and "32768" throws.
    if (!(value >= type.lowest && value <= type.highest)) {
        BmMalformedDataException::Generatef(type.rangeMessage, type.typeCode, text, "BmConvertValue()", text);
    }
    *result = static_cast<T>(value);
} catch (BmException& e) {
    e.AddCallpath("BmConvertValue", "BmConvertValue");
    throw;
}

const IntegerType kShort{"\"%s\" is not a valid short", "\"%s\" does not fit in a short", 'S', -32768.0, 32767.0,
                         true};
const IntegerType kUnsignedShort{"\"%s\" is not a valid unsigned short", "\"%s\" does not fit in an unsigned short",
                                 'U', 0.0, 65535.0, false};
const IntegerType kLong{"\"%s\" is not a valid long", "\"%s\" does not fit in a long", 'I', -2147483648.0,
                        2147483647.0, true};
// "-1" is refused as bad syntax, not as out of range, because signAllowed is false.
const IntegerType kUnsignedLong{"\"%s\" is not a valid unsigned long", "\"%s\" does not fit in an unsigned long",
                                'W', 0.0, 4294967295.0, false};

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    // True only when both texts ended together: "YE" against "YES" stops at the end of the first
    // and compares NUL with 'S'.
    return *a == *b;
}

} // namespace

void BmConvertValue(short* result, const char* text, bool blanksAllowed)
{
    ConvertInteger(result, text, blanksAllowed, kShort);
}

void BmConvertValue(unsigned short* result, const char* text, bool blanksAllowed)
{
    ConvertInteger(result, text, blanksAllowed, kUnsignedShort);
}

void BmConvertValue(int32_t* result, const char* text, bool blanksAllowed)
{
    ConvertInteger(result, text, blanksAllowed, kLong);
}

void BmConvertValue(uint32_t* result, const char* text, bool blanksAllowed)
{
    ConvertInteger(result, text, blanksAllowed, kUnsignedLong);
}

void BmConvertValue(double* result, const char* text, bool blanksAllowed)
{
    RequireText(text);
    // strtod skips leading blanks by itself, so they have to be refused beforehand.
    if (!blanksAllowed && (text[0] == ' ' || text[0] == '\t')) {
        BmMalformedDataException::Generatef("\"%s\" is not a valid double", 'N', text, "BmConvertValue()", text);
    }
    const char* end = nullptr;
    bool overflow = false;
    const double value = ParseDouble(text, &end, &overflow);
    // Parsing must have reached the end, so "1.5x" and "1.5 " fail. The empty text passes as 0,
    // but blanks alone fail, because without a number strtod sets the end back to the start.
    if (*end != '\0') {
        BmMalformedDataException::Generatef("\"%s\" is not a valid double", 'N', text, "BmConvertValue()", text);
    }
    // "1e999" is well formed but has no double: an infinity in its place would be a
    // silently wrong number.
    if (overflow) {
        BmMalformedDataException::Generatef("\"%s\" does not fit in a double", 'N', text, "BmConvertValue()", text);
    }
    *result = value;
}

void BmConvertValue(bool* result, const char* text, bool blanksAllowed)
{
    RequireText(text);
    if (!blanksAllowed && (text[0] == ' ' || text[0] == '\t')) {
        BmMalformedDataException::Generatef("No preceding whitespace permitted in \"%s\"", 'L', text, "BmConvertValue",
                                            text);
    }
    // Trailing blanks are not removed, so "Y " matches none of the words and gives false.
    const char* p = SkipBlanks(text);
    *result = EqualsIgnoringCase(p, "1") || EqualsIgnoringCase(p, "Y") || EqualsIgnoringCase(p, "YES") ||
              EqualsIgnoringCase(p, "T") || EqualsIgnoringCase(p, "TRUE");
}

// Checks syntax only: "99999999999" is accepted here although it fits none of the integer types
// above.
bool BmIsInteger(const char* text, bool skipBlanks) { return IsIntegerText(text, skipBlanks, true); }

bool BmIsUnsignedInteger(const char* text, bool skipBlanks) { return IsIntegerText(text, skipBlanks, false); }

bool BmIsDigit(char c) { return c >= '0' && c <= '9'; }
bool BmIsLowercaseLetter(char c) { return c >= 'a' && c <= 'z'; }
bool BmIsUppercaseLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool BmIsLetter(char c) { return BmIsLowercaseLetter(c) || BmIsUppercaseLetter(c); }
bool BmIsAlphanumeric(char c) { return BmIsLetter(c) || BmIsDigit(c); }
