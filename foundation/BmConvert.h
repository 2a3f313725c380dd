// BmConvertValue: strict, locale-free conversion of texts to numbers and truth values; character tests.
#pragma once

#include "foundation/BmException.h"

#include <cstdint>

// Integers: an optional sign ('+' or '-'; only '+' for the unsigned forms) followed by
// the digits 0-9 up to the end of the text. With blanksAllowed, leading space, tab, CR
// and LF are skipped; trailing blanks are never accepted. A text without digits ("",
// "+", "-") converts to 0. Out-of-range values throw "\"%s\" does not fit in a short"
// and its kin, bad syntax "\"%s\" is not a valid short" and its kin.
// Doubles: the C library's text-to-double conversion in the C locale ("1e3" is 1000,
// "1,5" is not a number, whatever the process locale); the whole text must be used;
// the empty text is 0.0; a finite text beyond the range of a double throws
// "\"%s\" does not fit in a double".
// Truth values: "1", "Y", "YES", "T", "TRUE" in any case are true, every other text false.
// Errors are BmMalformedDataException (type codes 'S', 'U', 'I', 'W', 'N', 'L') and leave
// the result unchanged. The design's "long" is int32_t, "unsigned long" uint32_t.
void BmConvertValue(short* result, const char* text, bool blanksAllowed);
void BmConvertValue(unsigned short* result, const char* text, bool blanksAllowed);
void BmConvertValue(int32_t* result, const char* text, bool blanksAllowed);
void BmConvertValue(uint32_t* result, const char* text, bool blanksAllowed);
void BmConvertValue(double* result, const char* text, bool blanksAllowed);
void BmConvertValue(bool* result, const char* text, bool blanksAllowed);

// The integer syntax above; the empty text, "+" and "-" count as integers.
bool BmIsInteger(const char* text, bool skipBlanks);
bool BmIsUnsignedInteger(const char* text, bool skipBlanks);

// ASCII classes only: bytes 0x80..0xFF are neither letters nor digits.
bool BmIsDigit(char c);
bool BmIsLowercaseLetter(char c);
bool BmIsUppercaseLetter(char c);
bool BmIsLetter(char c);
bool BmIsAlphanumeric(char c);
