// Shared helper functions: version comparison, number texts in the user's separators, bendmark limits, quotes.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <cstdint>

// 0 when the versions agree to three decimals, 1 when the second is newer, -1 when
// the first is newer.
int16_t CompareVersionNumbers(double dFirstVersion, double dSecondVersion);

// Deletes the file when the (trimmed) path names one; the outcome is not reported.
void DeleteTmpFile(const char* sPath);

// Step of a graph axis: a tenth of the range, rounded half up once it exceeds 1.
double DetermineInterval(double dMinimum, double dMaximum);

// Splits an age-group label of the shapes "01-04 years", "85+ years" and "00 years";
// false for any other label (the suffix is then emptied, start and end stay as they were).
bool ParseRatedeskAgeLabel(BmString sLabel, BmString& sStart, BmString& sEnd, BmString& sSuffix);

// Checks the placement of the separators and, when it is right, rewrites the text with
// the thousands separators removed and "." as the decimal point.
bool StandardizeNumberString(BmString& sText, char cThousands, char cDecimal);

// True when the whole text (leading blanks aside) is a finite number in decimal notation
// with "." as the decimal point: an optional sign, digits with at most one point, an
// optional exponent. "nan", "inf", hexadecimal forms and values beyond the range of a
// double ("1e999") are not numbers. The value is written only on true.
bool ReadDecimalNumber(const char* sText, double& dValue);

// True when the whole text is a finite decimal number written with the given separators
// (ReadDecimalNumber after the separators are standardised). The value is written
// whenever the text got as far as the conversion.
bool IsANumber(double& dValue, const char* sText, char cThousands, char cDecimal, bool bAllowLeadingBlank);

// Removes the blanks (bytes 0x01..0x20) at both ends of a data line, but never the field
// delimiter: a tab-delimited line that begins or ends with an empty field keeps it, so its
// fields stay in their columns. A space delimiter is itself the padding of its lines, and
// those lines are trimmed whole.
void TrimDataLine(BmString& sLine, char cDelimiter);

enum ErrorMessages { TooFewObservations };

// The message text; the caller replaces "$$" with the required number of observations.
BmString GetErrorMessage(ErrorMessages eKind);

// The largest number of bendmarks that a series of the given length supports. The count
// is taken as a 32-bit number so that very long series are not wrapped into negatives.
int16_t GetEstimatedMaxBMs(int32_t iNumObservations, bool bExtended);

// Number of decimals of a numeric text, trailing zeros ignored; "." is the decimal point.
int GetPrecision(const char* sNumber);

// The user's locale (the locale of the empty name). The process's own streams are left
// in the locale they have: every number text of the program is written in the C locale.
char GetSystemDecimalSeparator();
char GetSystemThousandSeparator();

bool IsDigitCharacter(char16_t c);

bool HasEnoughObservations(int iNumObservations, int16_t iNumBendmarks, int16_t iMinFromEnd,
                           int16_t iMinBetween);

// The fields of a data line, by the one rule every reader of a data file follows (the
// preview, the value lists, the cohort list, the reconciliation of formats, the
// verification and the run): a delimiter between two double quotes does not split (a
// quote never closed runs to the end of the line); a field loses its leading spaces and,
// when it is wrapped in double quotes (blanks around them aside), that one pair, the text
// inside staying as it stands ("Bern, Stadt" keeps its comma and its blank).
BmVector<BmString> SplitDataLine(const BmString& sLine, char cDelimiter);

// Empty fields become the missing-value text; fields that are wrapped in double quotes
// and hold no delimiter lose their quotes, one pair at a time. Fields are found by the
// rule of SplitDataLine, so a quoted field that holds the delimiter stays whole, quotes
// and blanks included.
void RemoveUnnecessaryQuotes(BmString& sLine, BmString sDelimiter, BmString sMissing);
