// Shared helper functions: the implementations.
#include "session/bmTools.h"

#include "foundation/BmIO_File.h"
#include "session/detail/bmCNumber.h"

#include <cmath>
#include <string>
#include <locale>
#include <stdexcept>

// Groups small stateless helpers around version numbers, age labels, number texts, observation
// counts and data lines. IsANumber passes a text through StandardizeNumberString, converts it, and
// lets ReadDecimalNumber confirm the result, so the strict notation rules are in one place.
// SplitDataLine and RemoveUnnecessaryQuotes both walk a line with ForEachRawField and so agree on
// where a field ends. The two separator functions ask UserNumpunct once and keep the answer in a
// function-local static. Functions that catch a BmException only add their name to the call path
// and rethrow it.
int16_t CompareVersionNumbers(double dFirstVersion, double dSecondVersion)
try {
    // Versions are compared as printed with three decimals, so 5.02 and 5.0201 are
    // the same version, as stored files have always been read.
    BmString sFirst, sSecond;
    sFirst.printf("%5.3f", dFirstVersion);
    sSecond.printf("%5.3f", dSecondVersion);
    // The texts are compared before the doubles, so a difference beyond the third decimal never
    // reaches the two tests below. For 4.8 and 5.02 the texts differ and the second is larger,
    // which gives 1.
    if (sFirst == sSecond) return 0;
    if (dSecondVersion > dFirstVersion) return 1;
    if (dFirstVersion > dSecondVersion) return -1;
    // Reached only when the texts differ yet neither number is greater, as when one of the two is
    // a NaN.
    BmException::Generatef("Unknown error occurred while comparing file versions: Version 1 = %s, Version 2 = %s\n",
                           "bmTools", sFirst.GetCString(), sSecond.GetCString());
} catch (BmException& e) {
    e.AddCallpath("CompareVersionNumbers()", "bmTools");
    throw;
}

void DeleteTmpFile(const char* sPath)
try {
    if (sPath == nullptr) return;
    BmString sName(sPath);
    sName.Deblank();
    // A path of blanks only and a file that does not exist are both passed over quietly, so
    // callers may clean up without checking first.
    if (!sName.GetIsEmpty() && BmIO_FileExists(sName.GetCString())) BmIO_DeleteFile(sName.GetCString());
} catch (BmException& e) {
    e.AddCallpath("DeleteTmpFile()", "bmTools");
    throw;
}

double DetermineInterval(double dMinimum, double dMaximum)
{
    // A range of 25 gives 2.5 and is rounded to 3, while a range of 5 gives 0.5 and stays, because
    // rounding small steps could turn them into 0. Equal bounds do give 0.
    double dStep = (dMaximum - dMinimum) / 10.0;
    if (dStep > 1.0) dStep = std::floor(dStep + 0.5);
    return dStep;
}

bool ParseRatedeskAgeLabel(BmString sLabel, BmString& sStart, BmString& sEnd, BmString& sSuffix)
{
    if (sLabel.EndsWith("00 years")) {
        sSuffix.Clear();
        // Start and end are the same text here, and the suffix has no leading blank, unlike the "
        // years" of the two shapes below.
        sStart = "00";
        sEnd = "00";
        sSuffix = "years";
        return true;
    }
    // Both branches that use this position first require the label to end in "years", so it is not
    // negative where it is cast to unsigned.
    const int32_t iFirstY = sLabel.Find("y");
    if (sLabel.GetCharCount("-") == 1 && sLabel.EndsWith("years")) {
        sSuffix.Clear();
        const int32_t iDash = sLabel.Find("-");
        // The end part runs up to the blank before "years"; without a blank it stops
        // where "years" begins.
        int32_t iBlank = sLabel.Find(" ", static_cast<uint32_t>(iDash + 1));
        if (iBlank < 0) iBlank = sLabel.Find("years", static_cast<uint32_t>(iDash + 1));
        // For "01-04 years" the dash is at 2 and the blank at 5: the start is "01", the end takes
        // 5 - 2 - 1 = 2 characters, "04", and the suffix becomes " years".
        sStart = sLabel.GetSubstring(0, iDash);
        sEnd = sLabel.GetSubstring(static_cast<uint32_t>(iDash + 1), iBlank - iDash - 1);
        sSuffix = " ";
        sSuffix << sLabel.GetSubstring(static_cast<uint32_t>(iFirstY));
        return true;
    }
    if (sLabel.EndsWith("+ years")) {
        sSuffix.Clear();
        const int32_t iPlus = sLabel.Find("+");
        int32_t iBlank = sLabel.Find(" ", static_cast<uint32_t>(iPlus));
        // For "85+ years" the plus is at 2 and the blank at 3, so the start is "85" and the end is
        // the "+" itself. Joining start, end and suffix gives the label back.
        sStart = sLabel.GetSubstring(0, iPlus);
        sEnd = sLabel.GetSubstring(static_cast<uint32_t>(iPlus), iBlank - iPlus);
        sSuffix = " ";
        sSuffix << sLabel.GetSubstring(static_cast<uint32_t>(iFirstY));
        return true;
    }
    sSuffix.Clear();
    return false;
}

bool StandardizeNumberString(BmString& sText, char cThousands, char cDecimal)
{
    const char sDecimal[2] = {cDecimal, '\0'};
    const char sThousands[2] = {cThousands, '\0'};
    const int32_t iDecimal = sText.Find(sDecimal);
    BmString sInteger = iDecimal < 0 ? sText : sText.GetSubstring(0, iDecimal);
    BmString sFraction = iDecimal < 0 ? BmString() : sText.GetSubstring(static_cast<uint32_t>(iDecimal + 1));

    // Every thousands separator must be followed by a group of exactly three
    // characters; the group before the first one is free.
    int32_t iSep = sInteger.Find(sThousands);
    while (iSep >= 0) {
        // In "1,234,567" the separators are at 1 and 5 and the text ends at 9, so both groups
        // measure 3. In "12,34" the only group measures 5 - 2 - 1 = 2 and the text is refused.
        // sText is not written until every check has passed.
        const int32_t iNext = sInteger.Find(sThousands, static_cast<uint32_t>(iSep + 1));
        const int32_t iGroupEnd = iNext < 0 ? sInteger.GetLength() : iNext;
        if (iGroupEnd - iSep - 1 != 3) return false;
        iSep = iNext;
    }
    // The split was made at the first decimal separator, so another one in the fraction means a
    // text such as "1.2.3".
    if (sFraction.Find(sDecimal) >= 0) return false;

    sInteger.Compress(cThousands);
    // With an empty fraction the point is dropped as well: "5." becomes "5".
    if (!sFraction.GetIsEmpty()) sInteger << "." << sFraction;
    sText = sInteger;
    return true;
}

bool IsANumber(double& dValue, const char* sText, char cThousands, char cDecimal, bool bAllowLeadingBlank)
{
    BmString sWork(sText);
    // A text without "." and "," skips the grouping check, since there is nothing in it to
    // standardise for the usual separators.
    if (sWork.Find(".") >= 0 || sWork.Find(",") >= 0) {
        if (!StandardizeNumberString(sWork, cThousands, cDecimal)) return false;
    }
    // Standardised text already has "." here. This step serves a decimal separator that is neither
    // "." nor ",", whose text may have skipped the block above.
    if (cDecimal != '.') {
        const char sDecimal[2] = {cDecimal, '\0'};
        if (sWork.Find(sDecimal) >= 0) sWork.Replace(sDecimal, ".", true);
    }
    bool bResult = true;
    // The refusal is only noted, not returned, so that the conversion below still writes dValue.
    if (!bAllowLeadingBlank && sWork.GetLength() > 0 && (sWork[0] == ' ' || sWork[0] == '\t')) bResult = false;
    char* pEnd = nullptr;
    const char* pBegin = sWork.GetCString();
    dValue = bmSessionDetail::CStrtod(pBegin, &pEnd);
    if (!bResult || pEnd == nullptr || *pEnd != '\0') return false;
    // The runtime conversion also takes "nan", "inf", hexadecimal forms and turns "1e999"
    // into an infinity: none of them is a value a data file can mean.
    if (sWork.GetIsEmpty()) return true;
    // The second reading goes into a local, so dValue keeps what the first conversion gave even
    // when the notation is refused.
    double dChecked = 0.0;
    return ReadDecimalNumber(pBegin, dChecked);
}

bool ReadDecimalNumber(const char* sText, double& dValue)
{
    if (sText == nullptr) return false;
    const char* p = sText;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    // The number proper starts after the blanks, sign included; the conversion below begins here.
    const char* pNumber = p;
    if (*p == '+' || *p == '-') ++p;
    int iDigits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++iDigits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++iDigits;
        }
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." pass while "." and
    // a lone sign do not.
    if (iDigits == 0) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        // An exponent mark needs at least one digit after its optional sign: "1e" and "1e+" are
        // refused.
        if (!(*p >= '0' && *p <= '9')) return false;
        while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p != '\0') return false;
    char* pEnd = nullptr;
    const double d = bmSessionDetail::CStrtod(pNumber, &pEnd);
    // The conversion must stop exactly where the scan above stopped, and an overflow such as
    // "1e999" shows up as an infinity. dValue is untouched on either failure.
    if (pEnd != p || !std::isfinite(d)) return false;
    dValue = d;
    return true;
}

void TrimDataLine(BmString& sLine, char cDelimiter)
{
    // Past this point the delimiter is a control byte such as a tab, the only kind that the
    // trimming of blanks could mistake for padding.
    if (cDelimiter == ' ' || static_cast<unsigned char>(cDelimiter) > 0x20) {
        sLine.Deblank();
        return;
    }
    auto isTrimmed = [cDelimiter](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x01 && u <= 0x20 && c != cDelimiter;
    };
    int32_t iBegin = 0;
    // With a tab delimiter, a line of tab, "5", tab, blank and carriage return loses only its last
    // two bytes; the tab before them stops the trimming and keeps the empty last field.
    int32_t iEnd = sLine.GetLength();
    while (iBegin < iEnd && isTrimmed(sLine[iBegin])) ++iBegin;
    while (iEnd > iBegin && isTrimmed(sLine[iEnd - 1])) --iEnd;
    if (iBegin == 0 && iEnd == sLine.GetLength()) return;
    sLine = sLine.GetSubstring(static_cast<uint32_t>(iBegin), iEnd - iBegin);
}

BmString GetErrorMessage(ErrorMessages eKind)
try {
    BmString sMessage;
    // A kind without a text here yields an empty message.
    if (eKind == TooFewObservations) {
        sMessage << "Too few observations to fit the specified model. Minimum observations required: "
                 << "$$. Adjust settings for Number of Observations on the Method and Parameters Tab of "
                 << "the Session Window, otherwise Bendmark will not process this cohort.";
    }
    return sMessage;
} catch (BmException& e) {
    e.AddCallpath("GetErrorMessage(ErrorMessages)", "bmtools");
    throw;
}

int16_t GetEstimatedMaxBMs(int32_t iNumObservations, bool bExtended)
{
    // From 7 observations on, each further five allow one more: 7 to 11 give 1, 12 to 16 give 2.
    // Without bExtended the count stays at 7 from 37 observations upwards; with it, 42 to 46 give
    // 8 and longer series 9.
    if (iNumObservations <= 6) return 0;
    if (iNumObservations <= 11) return 1;
    if (iNumObservations <= 16) return 2;
    if (iNumObservations <= 21) return 3;
    if (iNumObservations <= 26) return 4;
    if (iNumObservations <= 31) return 5;
    if (iNumObservations <= 36) return 6;
    if (iNumObservations <= 41) return 7;
    if (iNumObservations <= 46) return bExtended ? 8 : 7;
    return bExtended ? 9 : 7;
}

int GetPrecision(const char* sNumber)
try {
    BmString sText(sNumber);
    sText.TrimRight();
    while (sText.GetLength() > 0 && sText[sText.GetLength() - 1] == '0') sText.Truncate(static_cast<uint32_t>(sText.GetLength() - 1));
    // The zeros are already gone: "1.2500" arrives as "1.25" and gives 2, "3.000" as "3." and
    // gives 0. "100" has shrunk to "1", which does no harm because a text without a point gives 0
    // anyway.
    const int32_t iPoint = sText.Find(".");
    if (iPoint < 0) return 0;
    int iCount = 0;
    for (int32_t i = iPoint + 1; i < sText.GetLength(); ++i) {
        const char c = sText[i];
        // Counting ends at the first character that is not a digit, so an exponent adds no
        // decimals.
        if (c < '0' || c > '9') break;
        ++iCount;
    }
    return iCount;
} catch (BmException& e) {
    e.AddCallpath("GetPrecision()", "bmTools");
    throw;
}

namespace {

// The punctuation of the user's locale; the C locale's when the environment names a
// locale that the system does not have.
const std::numpunct<char>* UserNumpunct(std::locale& locale)
{
    try {
        // The locale is stored in the caller's object because it owns the facet returned below;
        // the pointer is good only while that object lives.
        locale = std::locale("");
    } catch (const std::runtime_error&) {
        locale = std::locale::classic();
    }
    return &std::use_facet<std::numpunct<char>>(locale);
}

} // namespace

// The user's locale does not change while the program runs, and building it costs
// milliseconds; every new session asks, so it is looked up once.
char GetSystemDecimalSeparator()
{
    // The character is copied out before the local locale is destroyed. Initialisation of a
    // function-local static runs once even when several threads call at the same time.
    static const char cDecimal = [] {
        std::locale locale;
        return UserNumpunct(locale)->decimal_point();
    }();
    return cDecimal;
}

char GetSystemThousandSeparator()
{
    static const char cThousands = [] {
        std::locale locale;
        return UserNumpunct(locale)->thousands_sep();
    }();
    return cThousands;
}

bool IsDigitCharacter(char16_t c) { return c >= u'0' && c <= u'9'; }

bool HasEnoughObservations(int iNumObservations, int16_t iNumBendmarks, int16_t iMinFromEnd, int16_t iMinBetween)
{
    // Counts the bendmarks themselves, the gaps between neighbours and the stretch at both ends.
    // Three bendmarks with 2 from each end and 2 between need 2 * 2 + 3 + 2 * 2 = 11 observations.
    const int16_t iNeeded = static_cast<int16_t>((iNumBendmarks - 1) * iMinBetween + iNumBendmarks + 2 * iMinFromEnd);
    return iNeeded <= iNumObservations;
}

namespace {

// Calls `take` with each field of the line as it stands (quotes and blanks kept): the text
// between delimiters that are not inside double quotes.
template <class Take>
void ForEachRawField(const BmString& sLine, char cDelimiter, Take take)
{
    // The pointers handed to `take` point into the line's own buffer, so the line must not change
    // during the walk.
    const char* p = sLine.GetCString();
    const char* const pEnd = p + sLine.GetLength();
    const char* pStart = p;
    bool bInQuotes = false;
    for (; p < pEnd; ++p) {
        if (*p == '"') {
            bInQuotes = !bInQuotes;
        } else if (*p == cDelimiter && !bInQuotes) {
            take(pStart, p);
            pStart = p + 1;
        }
    }
    // The last field has no delimiter after it and is handed over here. An empty line therefore
    // gives one empty field, and a line that ends in a delimiter gives an empty last one.
    take(pStart, pEnd);
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 0x20 && c != '\0'; }

} // namespace

BmVector<BmString> SplitDataLine(const BmString& sLine, char cDelimiter)
{
    BmVector<BmString> vFields;
    ForEachRawField(sLine, cDelimiter, [&vFields](const char* b, const char* e) {
        while (b < e && *b == ' ') ++b;
        const char* qb = b;
        const char* qe = e;
        while (qb < qe && IsBlankByte(*qb)) ++qb;
        while (qe > qb && IsBlankByte(qe[-1])) --qe;
        // The blanks around the quotes are skipped only for this test; a field that is not wrapped
        // keeps its trailing blanks. The length check stops a lone quote from serving as both
        // opening and closing one.
        if (qe - qb >= 2 && *qb == '"' && qe[-1] == '"') {
            b = qb + 1;
            e = qe - 1;
        }
        vFields.AddElement(BmString(std::string(b, static_cast<size_t>(e - b))));
    });
    return vFields;
}

void RemoveUnnecessaryQuotes(BmString& sLine, BmString sDelimiter, BmString sMissing)
try {
    // A line without the delimiter is left exactly as it is, even when its single field is quoted.
    if (sDelimiter.GetIsEmpty() || sLine.Find(sDelimiter) < 0) return;
    const char cDelimiter = sDelimiter[0];
    BmString sResult;
    bool bFirst = true;
    ForEachRawField(sLine, cDelimiter, [&](const char* b, const char* e) {
        // As the tokenizer gave them: without leading spaces.
        while (b < e && *b == ' ') ++b;
        BmString sField(std::string(b, static_cast<size_t>(e - b)));
        if (sField.GetIsEmpty()) sField = sMissing;
        while (sField.GetLength() >= 2 && sField.BeginsWith("\"") && sField.EndsWith('"') &&
               sField.Find(sDelimiter) < 0) {
            sField = sField.GetSubstring(1, sField.GetLength() - 2);
        }
        // The result grows in its own string, since the fields being read still point into sLine.
        if (!bFirst) sResult << sDelimiter;
        sResult << sField;
        bFirst = false;
    });
    sLine = sResult;
} catch (BmException& e) {
    e.AddCallpath("RemoveUnecessaryQuotes(BmString &, BmString", "bmtools");
    throw;
}
