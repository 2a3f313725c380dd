// XlsxNumberFormat: the displayed text of a number cell under its number format.
#pragma once

#include <memory>
#include <string>

// The format code of a built-in format id; empty for the general format and
// for ids this reader does not know (which then show as general).
std::string XlsxBuiltinFormatCode(int id);

// The general format: up to 15 significant digits (what a workbook keeps), the
// shortest text, an exponent ("1E+20", "1E-05") beyond 15 integer digits or
// below 0.0001.
std::string XlsxFormatGeneral(double value);

// The value under a format code. Served: general, fixed decimals ("0", "0.00",
// "#.##"), thousands separators ("#,##0.00"), percent ("0.0%"), literal text
// around them, sections for positive;negative;zero, colour tags, and the date
// and time codes (y m d h s, AM/PM, elapsed [h] [mm] [ss], fractions of a second).
// Anything else (scientific, fractions, conditions, scaling commas, text
// sections) falls back to the general format, so the value is never lost.
// date1904: the workbook counts days from 1904-01-01 instead of 1900-01-00.
std::string XlsxFormatValue(double value, const std::string& code, bool date1904);

// A format code parsed once, for the many cells of one style.
class XlsxNumberFormat {
public:
    explicit XlsxNumberFormat(const std::string& code);
    ~XlsxNumberFormat();
    XlsxNumberFormat(XlsxNumberFormat&&) noexcept;
    XlsxNumberFormat& operator=(XlsxNumberFormat&&) noexcept;

    std::string Format(double value, bool date1904) const;
    // The general format: every finite value shows a text of one byte or more.
    bool IsGeneral() const { return m_sections == nullptr; }

private:
    struct Sections;
    std::unique_ptr<Sections> m_sections;   // null: the general format
};
