// XlsxNumberFormat: the displayed text of a number cell under its number format.
#include "platform/detail/XlsxNumberFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A magnitude as decimal digits: value = digits with `point` of them before the
// decimal point (point may be negative or beyond the digits). Built from 15
// significant digits, the precision a workbook keeps, so that 2.675 rounds to
// 2.68 as the workbook shows it, not to the binary neighbour's 2.67.
struct Decimal {
    std::string digits;
    int point = 1;
};

// Prints the magnitude in scientific form and takes that text apart. 1234.5 prints as
// 1.23450000000000e+03, which gives the digits 123450000000000 and point 4; 0.05 gives a 5
// followed by zeros and point -1, as one zero stands between the decimal point and the first
// digit.
Decimal toDecimal(double magnitude)
{
    // to_chars never follows the locale: the digits are the same under any LC_NUMERIC.
    char buffer[64];
    // Fourteen decimals behind the leading digit make the 15 significant digits. One byte of the
    // buffer is held back because to_chars writes no terminator, and the loop and atoi below need
    // one.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude, std::chars_format::scientific, 14);
    *result.ptr = '\0';
    Decimal d;
    d.digits.push_back(buffer[0]);
    const char* p = buffer + 2;
    while (*p != 'e' && *p != '\0') d.digits.push_back(*p++);
    d.point = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    return d;
}

// Rounds half away from zero (the magnitude's digits) to the given decimals.
void roundTo(Decimal& d, int decimals)
{
    // The number of leading digits that survive. 2.675 to two decimals has point 1, so three stay,
    // and the fourth, a 5, turns 267 into 268.
    const int keep = d.point + decimals;
    // The first digit lies at least two places behind the last one kept, so even a 9 there cannot
    // round up: 0.001 to no decimals has point -2 and becomes zero.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (keep >= static_cast<int>(d.digits.size())) {
        d.digits.append(static_cast<size_t>(keep) - d.digits.size(), '0');
        return;
    }
    // When keep is 0 the first digit alone decides: 0.5 to no decimals has point 0, rounds up, and
    // the emptied digits become a single 1 through the carry below.
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (!up) return;
    // The carry runs left through the nines. 9.99 to one decimal keeps 99, both turn to 0, and the
    // 1 put in front gives 100 with point 2, that is 10.0.
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
        ++d.digits[static_cast<size_t>(i)];
    } else {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
    }
}

char digitAt(const Decimal& d, int index)
{
    // Positions outside the digits read as zero on both sides, so callers may walk past either
    // end: 0.05 has point -1, and its first decimal is asked for at index -1.
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<size_t>(index)];
}

// ---- sections of a format code ----

enum class TokenKind { Literal, Year, Month, Day, Hour, Minute, Second, Fraction, AmPm, ElapsedH, ElapsedM, ElapsedS };

struct Token {
    TokenKind kind = TokenKind::Literal;
    int width = 0;          // run length of the letter, or the digits of a fraction
    std::string text;       // literal text, or the AM/PM form
};

// What one part of a format code asks for. The parsers fill either the number fields or the
// tokens, and kind tells Format which to use; Unsupported overrides whatever was filled in before
// it.
struct Section {
    enum Kind { Number, Date, General, Unsupported } kind = Number;
    // Number sections
    std::string prefix, suffix;
    // The count of 0 placeholders before the decimal point: 1 for "#,##0", which shows zero as 0,
    // but none for "#", which shows zero as an empty text.
    int minInteger = 0;
    bool thousands = false;
    bool point = false;
    int zeroDecimals = 0;
    int optionalDecimals = 0;
    bool percent = false;
    // Date sections
    std::vector<Token> tokens;
};

// Cuts at semicolons that are neither quoted nor escaped: the code 0;"a;b" gives two sections.
// Quotes and backslashes stay in the texts because the section parsers need them to tell literals
// from codes. An empty code still gives one empty section.
std::vector<std::string> splitSections(const std::string& code)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            out.back() += c;
            if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
            out.back() += c;
        } else if (c == '\\' && i + 1 < code.size()) {
            out.back() += c;
            out.back() += code[++i];
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

bool equalsNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool startsNoCase(const std::string& s, size_t at, const char* b)
{
    const size_t n = std::strlen(b);
    return at + n <= s.size() && equalsNoCase(s.substr(at, n), b);
}

bool isColourTag(const std::string& inner)
{
    static const char* const names[] = {"Black", "Blue", "Cyan", "Green", "Magenta", "Red", "White", "Yellow"};
    for (const char* n : names)
        if (equalsNoCase(inner, n)) return true;
    return startsNoCase(inner, 0, "Color");
}

bool isDateLetter(char c)
{
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'y': case 'm': case 'd': case 'h': case 's': return true;
    default: return false;
    }
}

// Characters that a format shows as themselves without quotes.
bool isPlainLiteral(char c)
{
    return std::strchr("$-+/():!^&'~{}<>= ", c) != nullptr;
}

// Decides which parser a section goes to, so it steps over quoted and escaped text as the parsers
// do: the quoted d in 0" d" must not turn a number section into a date.
bool sectionHasDateCodes(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            const size_t close = s.find('"', i + 1);
            if (close == std::string::npos) return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t close = s.find(']', i);
            if (close == std::string::npos) return false;
            const std::string inner = s.substr(i + 1, close - i - 1);
            if (!inner.empty() && std::strchr("hHmMsS", inner[0]) != nullptr) return true;
            i = close;
        } else if (isDateLetter(c) || startsNoCase(s, i, "AM/PM") || startsNoCase(s, i, "A/P")) {
            return true;
        }
    }
    return false;
}

// Reads a literal at position i (quotes, escapes, padding, fill, tags); returns
// false when the character there is no literal. Appends the shown text.
bool readLiteral(const std::string& s, size_t& i, std::string& out, Section& section)
{
    const char c = s[i];
    if (c == '"') {
        const size_t close = s.find('"', i + 1);
        if (close == std::string::npos) {
            // The position stays where it is; that cannot loop for ever, as both parsers test kind
            // before their next round.
            section.kind = Section::Unsupported;
            return true;
        }
        out += s.substr(i + 1, close - i - 1);
        i = close + 1;
        return true;
    }
    if (c == '\\') {
        if (i + 1 < s.size()) out += s[i + 1];
        i += 2;
        return true;
    }
    if (c == '_') {   // room for a character: one blank
        out += ' ';
        i += 2;
        return true;
    }
    if (c == '*') {   // fill to the column's width: nothing in a text file
        i += 2;
        return true;
    }
    if (c == '[') {
        const size_t close = s.find(']', i);
        if (close == std::string::npos) {
            section.kind = Section::Unsupported;
            return true;
        }
        const std::string inner = s.substr(i + 1, close - i - 1);
        if (!inner.empty() && inner[0] == '$') {
            // A currency or locale tag: its symbol is shown, the locale id is not.
            const size_t dash = inner.find('-');
            // [$EUR-407] has its dash at 4, so the three characters from 1 on, EUR, are shown. In
            // [$-409] the dash follows the dollar sign at once and nothing is shown.
            out += inner.substr(1, dash == std::string::npos ? std::string::npos : dash - 1);
        } else if (!isColourTag(inner)) {
            section.kind = Section::Unsupported;   // a condition such as [>=100]
        }
        i = close + 1;
        return true;
    }
    if (isPlainLiteral(c)) {
        out += c;
        ++i;
        return true;
    }
    return false;
}

// Reads from left to right through three stages: text before the placeholders (the prefix), the
// placeholders, and text after them (the suffix). A code that does not fit this shape makes the
// section Unsupported, and Format then shows the value in the general format.
Section parseNumberSection(const std::string& s)
{
    Section section;
    if (s.find("eneral") != std::string::npos || s.find("ENERAL") != std::string::npos) {
        section.kind = Section::General;
    }
    enum { Before, Inside, After } where = Before;
    bool afterPoint = false;
    bool sawOptionalDecimal = false;
    bool pendingComma = false;
    size_t i = 0;
    while (i < s.size() && section.kind != Section::Unsupported) {
        const char c = s[i];
        std::string& literal = (where == Before) ? section.prefix : section.suffix;
        if (c == '0' || c == '#' || c == '.' || c == ',') {
            // In 000-0000 the hyphen ends the placeholders, so the 0 behind it comes too late.
            if (where == After) {
                section.kind = Section::Unsupported;   // placeholders split by text
                break;
            }
            where = Inside;
            if (c == '.') {
                if (afterPoint) section.kind = Section::Unsupported;
                afterPoint = true;
                section.point = true;
                if (pendingComma) section.kind = Section::Unsupported;   // scaling comma
            } else if (c == ',') {
                if (afterPoint) section.kind = Section::Unsupported;
                // What a comma means is known only from what follows. A digit placeholder makes it
                // a thousands separator; a decimal point, text or the end of the section makes it
                // a scaling comma, which is not served.
                pendingComma = true;
            } else {
                if (pendingComma) {
                    section.thousands = true;
                    pendingComma = false;
                }
                if (afterPoint) {
                    if (c == '0') {
                        // Optional decimals must follow the fixed ones, since formatNumber cuts
                        // zeros from the right end: 0.0# is held as one of each, while 0.#0 has no
                        // such form.
                        if (sawOptionalDecimal) section.kind = Section::Unsupported;
                        ++section.zeroDecimals;
                    } else {
                        sawOptionalDecimal = true;
                        ++section.optionalDecimals;
                    }
                } else if (c == '0') {
                    ++section.minInteger;
                }
            }
            ++i;
            continue;
        }
        if (where == Inside) {
            if (pendingComma) {
                section.kind = Section::Unsupported;   // a trailing comma scales by 1000
                break;
            }
            where = After;
        }
        if (c == '%') {
            // Only noted here: formatNumber moves the decimal point. The percent sign itself is
            // shown as text, before or after the number.
            section.percent = true;
            literal += '%';
            ++i;
            continue;
        }
        if (section.kind == Section::General && (c == 'G' || c == 'g')) {
            i += 7;   // "General"
            continue;
        }
        std::string& target = (where == Before) ? section.prefix : section.suffix;
        if (!readLiteral(s, i, target, section)) section.kind = Section::Unsupported;
    }
    if (where == Inside && pendingComma) section.kind = Section::Unsupported;
    return section;
}

// Cuts the section into tokens first, taking each run of m for a month. Minutes are settled in a
// second pass, because that depends on the token behind the m as well.
Section parseDateSection(const std::string& s)
{
    Section section;
    section.kind = Section::Date;
    size_t i = 0;
    // Joins neighbouring texts into one token and drops empty ones, so a colour tag leaves no
    // token behind.
    auto literal = [&section](const std::string& text) {
        if (text.empty()) return;
        if (!section.tokens.empty() && section.tokens.back().kind == TokenKind::Literal) {
            section.tokens.back().text += text;
        } else {
            Token t;
            t.text = text;
            section.tokens.push_back(t);
        }
    };
    while (i < s.size() && section.kind != Section::Unsupported) {
        const char c = s[i];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (startsNoCase(s, i, "AM/PM")) {
            Token t;
            t.kind = TokenKind::AmPm;
            t.text = s.substr(i, 5);
            section.tokens.push_back(t);
            i += 5;
        } else if (startsNoCase(s, i, "A/P")) {
            Token t;
            t.kind = TokenKind::AmPm;
            t.text = s.substr(i, 3);
            section.tokens.push_back(t);
            i += 3;
        } else if (isDateLetter(c)) {
            size_t j = i;
            while (j < s.size() && std::tolower(static_cast<unsigned char>(s[j])) == lower) ++j;
            Token t;
            t.width = static_cast<int>(j - i);
            t.kind = lower == 'y' ? TokenKind::Year
                   : lower == 'm' ? TokenKind::Month
                   : lower == 'd' ? TokenKind::Day
                   : lower == 'h' ? TokenKind::Hour
                                  : TokenKind::Second;
            section.tokens.push_back(t);
            i = j;
        } else if (c == '.' && i + 1 < s.size() && s[i + 1] == '0') {
            size_t j = i + 1;
            while (j < s.size() && s[j] == '0') ++j;
            Token t;
            t.kind = TokenKind::Fraction;
            t.width = static_cast<int>(j - i - 1);
            if (t.width > 3) section.kind = Section::Unsupported;
            section.tokens.push_back(t);
            i = j;
        } else if (c == '[') {
            const size_t close = s.find(']', i);
            const std::string inner = close == std::string::npos ? std::string() : s.substr(i + 1, close - i - 1);
            const char first = inner.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
            // Only one letter repeated, such as [h] or [mm], is an elapsed time; other brackets go
            // to readLiteral as tags. An unclosed bracket gets there with an empty inner text and
            // is refused.
            if ((first == 'h' || first == 'm' || first == 's') &&
                inner.find_first_not_of(inner[0]) == std::string::npos) {
                Token t;
                t.kind = first == 'h' ? TokenKind::ElapsedH : first == 'm' ? TokenKind::ElapsedM : TokenKind::ElapsedS;
                t.width = static_cast<int>(inner.size());
                section.tokens.push_back(t);
                i = close + 1;
            } else {
                std::string text;
                if (!readLiteral(s, i, text, section)) section.kind = Section::Unsupported;
                literal(text);
            }
        } else if (c == '.' || c == ',') {
            // In a number section these two are placeholders, so isPlainLiteral does not list
            // them; a date such as dd.mm.yyyy needs them as text.
            literal(std::string(1, c));
            ++i;
        } else {
            std::string text;
            if (!readLiteral(s, i, text, section)) section.kind = Section::Unsupported;
            literal(text);
        }
    }
    // "m" means minutes right after an hour or right before a second.
    for (size_t k = 0; k < section.tokens.size(); ++k) {
        Token& t = section.tokens[k];
        if (t.kind != TokenKind::Month) continue;
        bool minute = false;
        // The nearest token that is no literal decides. In h:mm the colon is passed over and the
        // hour found; in m/d/yyyy the m has nothing before it.
        for (size_t b = k; b-- > 0;) {
            const TokenKind kind = section.tokens[b].kind;
            if (kind == TokenKind::Literal) continue;
            minute = kind == TokenKind::Hour || kind == TokenKind::ElapsedH;
            break;
        }
        // Looks to the right only if the left did not settle it: in mm:ss the second makes it
        // minutes, in m/d the day leaves it a month.
        for (size_t a = k + 1; !minute && a < section.tokens.size(); ++a) {
            const TokenKind kind = section.tokens[a].kind;
            if (kind == TokenKind::Literal) continue;
            minute = kind == TokenKind::Second || kind == TokenKind::ElapsedS;
            break;
        }
        if (minute) t.kind = TokenKind::Minute;
    }
    return section;
}

Section parseSection(const std::string& s)
{
    return sectionHasDateCodes(s) ? parseDateSection(s) : parseNumberSection(s);
}

// Works on decimal digits throughout and expects a magnitude; a minus sign is added by Format.
// 1234.5 under #,##0.00 gives the parts 1234 and 50, then 1,234.50.
std::string formatNumber(double magnitude, const Section& section)
{
    Decimal d = toDecimal(magnitude);
    // Moving the point multiplies by 100 without binary rounding: 0.285 has point 0, then 2, and
    // reads 28.5.
    if (section.percent) d.point += 2;
    const int decimals = section.zeroDecimals + section.optionalDecimals;
    roundTo(d, decimals);
    std::string integer;
    for (int k = 0; k < d.point; ++k) integer += digitAt(d, k);
    const size_t firstNonZero = integer.find_first_not_of('0');
    // Leading zeros are dropped, then as many are put back as the code asks for: 0.5 shows as .5
    // under #.## and as 0.50 under 0.00, and 5 under 000 shows as 005.
    integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
    if (static_cast<int>(integer.size()) < section.minInteger)
        integer.insert(0, static_cast<size_t>(section.minInteger) - integer.size(), '0');
    if (section.thousands && integer.size() > 3) {
        std::string grouped;
        // The digits before the first full group of three. 1234567 has lead 1 and gets commas
        // before positions 1 and 4; 123456 has lead 0, and the test of k keeps a comma from
        // opening the text.
        const size_t lead = integer.size() % 3;
        for (size_t k = 0; k < integer.size(); ++k) {
            if (k != 0 && k >= lead && (k - lead) % 3 == 0) grouped += ',';
            grouped += integer[k];
        }
        integer = grouped;
    }
    // All decimals are written first, then zeros are cut from the end down to the fixed count:
    // under 0.0#, 2.5 goes from 50 to 5, while 2 keeps one of its two zeros.
    std::string fraction;
    for (int k = 0; k < decimals; ++k) fraction += digitAt(d, d.point + k);
    while (static_cast<int>(fraction.size()) > section.zeroDecimals && fraction.back() == '0') fraction.pop_back();
    std::string out = section.prefix + integer;
    // The point is shown even when no decimals are left: 5 under #.## reads "5.".
    if (section.point) out += '.' + fraction;
    return out + section.suffix;
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, with January and February at the end of the year before. The
    // leap day then comes last and one formula covers the month lengths.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The day within that year, 0 for 1 March. For 1 January it is (153 * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970, which therefore gives 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::string padded(int64_t value, int width)
{
    char buffer[32];
    // The width is a minimum and cuts nothing off: 7 at width 2 gives 07, and 125 elapsed hours at
    // width 2 still give 125.
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    return buffer;
}

// Format passes only values from 0 to below 2958466, so the quotients and remainders taken here
// are not negative and serve as clock parts and table indexes.
std::string formatDate(double value, const Section& section, bool date1904)
{
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    static const char* const weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    int fractionDigits = 0;
    bool twelveHour = false;
    for (const Token& t : section.tokens) {
        if (t.kind == TokenKind::Fraction && t.width > fractionDigits) fractionDigits = t.width;
        if (t.kind == TokenKind::AmPm) twelveHour = true;
    }
    // Rounded once to the finest unit shown (a second or its fraction); larger
    // units are then read off the rounded value, so 10:29:59.6 shows as 10:30.
    const int64_t perSecond = fractionDigits == 0 ? 1 : fractionDigits == 1 ? 10 : fractionDigits == 2 ? 100 : 1000;
    const int64_t perDay = 86400 * perSecond;
    // Rounding may carry into the next day: 0.999999 is 86399.91 seconds, becomes 86400, and shows
    // as day 1 at 0:00:00. The day must therefore be taken from units, not from value.
    const int64_t units = std::llround(value * static_cast<double>(perDay));
    const int64_t serialDay = units / perDay;
    const int64_t inDay = units % perDay;
    const int64_t seconds = inDay / perSecond;
    const int64_t fraction = inDay % perSecond;
    const int hour = static_cast<int>(seconds / 3600);
    const int minute = static_cast<int>(seconds / 60 % 60);
    const int second = static_cast<int>(seconds % 60);

    int year = 1900, month = 1, day = 0;
    int weekday = 0;
    if (date1904) {
        civilFromDays(daysFromCivil(1904, 1, 1) + serialDay, year, month, day);
        weekday = static_cast<int>((serialDay + 5) % 7);
    } else {
        // The 1900 system counts a 29 February 1900 (day 60) that never was, and
        // day 0 is "0 January 1900"; workbooks show both, so this does too.
        if (serialDay == 0) {
            year = 1900, month = 1, day = 0;
        } else if (serialDay == 60) {
            year = 1900, month = 2, day = 29;
        } else {
            // Counted from 31 December 1899, day 1 is 1 January 1900. Past the invented day the
            // base lies one day earlier, so that day 61 is 1 March 1900.
            const int64_t base = serialDay < 60 ? daysFromCivil(1899, 12, 31) : daysFromCivil(1899, 12, 30);
            civilFromDays(base + serialDay, year, month, day);
        }
        // Agrees with the calendar from 1 March 1900 on: day 61 gives 4, a Thursday. Days before
        // the invented one are off by a weekday: 1 January 1900, a Monday, shows as Sunday.
        weekday = static_cast<int>((serialDay + 6) % 7);
    }

    std::string out;
    for (const Token& t : section.tokens) {
        switch (t.kind) {
        case TokenKind::Literal: out += t.text; break;
        case TokenKind::Year: out += (t.width <= 2) ? padded(year % 100, 2) : padded(year, 4); break;
        case TokenKind::Month:
            if (t.width == 1) out += std::to_string(month);
            else if (t.width == 2) out += padded(month, 2);
            else if (t.width == 3) out += std::string(months[month - 1]).substr(0, 3);
            else if (t.width == 4) out += months[month - 1];
            else out += months[month - 1][0];
            break;
        case TokenKind::Day:
            if (t.width == 1) out += std::to_string(day);
            else if (t.width == 2) out += padded(day, 2);
            else if (t.width == 3) out += std::string(weekdays[weekday]).substr(0, 3);
            else out += weekdays[weekday];
            break;
        case TokenKind::Hour: {
            // Hours 0 and 12 both read 12, and 13 reads 1. An AM/PM token anywhere in the section,
            // even behind the hour, switches to this count.
            const int shown = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += t.width == 1 ? std::to_string(shown) : padded(shown, 2);
            break;
        }
        case TokenKind::Minute: out += t.width == 1 ? std::to_string(minute) : padded(minute, 2); break;
        case TokenKind::Second: out += t.width == 1 ? std::to_string(second) : padded(second, 2); break;
        case TokenKind::Fraction: {
            // Padded to the widest fraction of the section first, so 5 hundredths read 05 and not
            // 5. A narrower token is then cut from that text, not rounded again.
            const std::string all = padded(fraction, fractionDigits);
            out += '.' + all.substr(0, static_cast<size_t>(t.width));
            break;
        }
        case TokenKind::AmPm: {
            const bool pm = hour >= 12;
            if (t.text.size() == 5) out += pm ? t.text.substr(3, 2) : t.text.substr(0, 2);
            else out += pm ? t.text.substr(2, 1) : t.text.substr(0, 1);
            break;
        }
        // Elapsed units count the whole days in: 1.5 shows as 36 hours, 2160 minutes or 129600
        // seconds.
        case TokenKind::ElapsedH: out += padded(serialDay * 24 + hour, t.width); break;
        case TokenKind::ElapsedM: out += padded((serialDay * 24 + hour) * 60 + minute, t.width); break;
        case TokenKind::ElapsedS: out += padded(units / perSecond, t.width); break;
        }
    }
    return out;
}

}  // namespace

std::string XlsxBuiltinFormatCode(int id)
{
    // Id 14 is the short date of the workbook's locale; the English (United
    // States) form is the one shown here. Ids 11, 12, 13 and 48 (scientific and
    // fractions) are not served and show as general.
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    default: return std::string();
    }
}

std::string XlsxFormatGeneral(double value)
{
    // Also catches negative zero, which to_chars would write as -0.
    if (value == 0.0) return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string out(buffer, result.ptr);
    const size_t e = out.find('e');
    if (e != std::string::npos) out[e] = 'E';
    return out;
}

// The sections of a code, parsed once; empty for the general format.
struct XlsxNumberFormat::Sections {
    std::vector<Section> list;
};

XlsxNumberFormat::XlsxNumberFormat(const std::string& code)
{
    // Under the text format "@" a number shows as general too. m_sections stays null, which is
    // what IsGeneral and Format test.
    if (code.empty() || equalsNoCase(code, "General") || code == "@") return;
    const std::vector<std::string> texts = splitSections(code);
    m_sections = std::make_unique<Sections>();
    // A fourth section is for texts and does not apply to numbers. splitSections gives at least
    // one text, so the list is not empty and Format may read its first entry unchecked.
    for (size_t k = 0; k < texts.size() && k < 3; ++k) m_sections->list.push_back(parseSection(texts[k]));
}

// Defined here and not in the header, because unique_ptr can destroy Sections only where that type
// is complete.
XlsxNumberFormat::~XlsxNumberFormat() = default;
XlsxNumberFormat::XlsxNumberFormat(XlsxNumberFormat&&) noexcept = default;
XlsxNumberFormat& XlsxNumberFormat::operator=(XlsxNumberFormat&&) noexcept = default;

std::string XlsxNumberFormat::Format(double value, bool date1904) const
{
    if (!std::isfinite(value) || !m_sections) return XlsxFormatGeneral(value);
    const std::vector<Section>& sections = m_sections->list;

    // Positive; negative; zero. A negative value shown through its own section
    // loses its sign (the section shows it, as "(1,234)").
    const Section* section = &sections[0];
    // -5 under 0;(0) takes the second section and shows (5); under 0 alone it keeps its sign and
    // shows -5. Zero stays with the first section unless there is a third.
    double magnitude = std::fabs(value);
    bool sign = value < 0.0;
    if (value < 0.0 && sections.size() >= 2) {
        section = &sections[1];
        sign = false;
    } else if (value == 0.0 && sections.size() >= 3) {
        section = &sections[2];
    }
    switch (section->kind) {
    // Formats value and not magnitude, so the minus sign is kept even when the negative section
    // was chosen.
    case Section::Unsupported: return XlsxFormatGeneral(value);
    case Section::General: {
        std::string text = XlsxFormatGeneral(magnitude);
        return (sign ? "-" : "") + section->prefix + text + section->suffix;
    }
    case Section::Date:
        // Dates before the first day or after 31 December 9999 cannot be shown.
        if (value < 0.0 || value >= 2958466.0) return XlsxFormatGeneral(value);
        return formatDate(value, *section, date1904);
    case Section::Number: break;
    }
    const std::string text = formatNumber(magnitude, *section);
    // The sign goes in front of the prefix: -5 under $0 shows as -$5.
    return sign ? "-" + text : text;
}

std::string XlsxFormatValue(double value, const std::string& code, bool date1904)
{
    return XlsxNumberFormat(code).Format(value, date1904);
}
