// The debug log writer and its helpers.
#include "foundation/BmLogFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// Writes the text with every line feed as "\r\n" (one already preceded by
// '\r' is left alone); a file that does not open is skipped.
void writeText(const char* fileName, const std::string& text, bool bAppend)
{
    if (fileName == nullptr) return;
    // Binary mode keeps the stream from translating line ends itself, so the loop below decides
    // every byte. Append adds to the existing content, while trunc empties the file on opening,
    // even when the text is empty.
    std::ofstream out(fileName, std::ios::binary | (bAppend ? std::ios::app : std::ios::trunc));
    if (!out) return;
    std::string converted;
    converted.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // "a\nb" becomes "a\r\nb", while "a\r\nb" passes unchanged. The test for i == 0 comes
        // first because there is no text[i - 1] at the start.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
}

// Constructing a std::string from a null pointer is undefined, so null becomes the empty text here
// and the writers can pass their argument on unchecked.
std::string textOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// "%f" in the C locale, whatever the process locale says.
void appendFixed6(std::string& out, double value)
{
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that is 317 characters, so 400 suffice for any value.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

// The classic asctime layout, built from numbers so that no locale and no
// shared static buffer is involved.
std::string timeText(int64_t tTime)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(tTime);
    std::tm parts{};
    // A time that cannot be converted still yields the line end, so the caller's text remains a
    // complete line.
    if (localtime_r(&t, &parts) == nullptr) return "\n";
    char buffer[64];
    // The result carries its own "\n", which is why the WriteTimedLine functions add none. The
    // modulo on weekday and month keeps the table lookups inside their arrays.
    std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[parts.tm_wday % 7],
                  kMonths[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  parts.tm_year + 1900);
    return buffer;
}

// valueAt is called with zero-based indexes whatever the container uses; the caller's lambda
// adapts them. Each value is followed by a comma, the last one too, so a row holding 1 and 2
// becomes "1.000000,2.000000," and a line feed.
std::string matrixText(int32_t lRows, int32_t lColumns, const auto& valueAt)
{
    std::string text = "Dinmenstions:(" + std::to_string(lRows) + "," + std::to_string(lColumns) + ")\n";
    for (int32_t i = 0; i < lRows; ++i) {
        for (int32_t j = 0; j < lColumns; ++j) {
            appendFixed6(text, valueAt(i, j));
            text += ',';
        }
        text += '\n';
    }
    return text;
}

// Precision 0 would round a fraction, so FormatIntegerPart passes a value already cut by floor.
// Fixed notation keeps large values free of an exponent.
std::string integerDigits(double n)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed, 0);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

} // namespace

BmLogFile::BmLogFile() : m_sFileName("LogFile.txt"), m_sObservedLabel("Observed"), m_sSimulationLabel("Simulation")
{
}

// The four overloads differ in how name and text arrive; they all append through writeText, which
// turns the added "\n" into "\r\n".
void BmLogFile::WriteLine(BmString sFileName, const BmString& sText)
{
    writeText(sFileName.GetCString(), textOf(sText.GetCString()) + "\n", true);
}

void BmLogFile::WriteLine(BmString sFileName, const char* text)
{
    writeText(sFileName.GetCString(), textOf(text) + "\n", true);
}

void BmLogFile::WriteLine(const char* fileName, const char* text)
{
    writeText(fileName, textOf(text) + "\n", true);
}

void BmLogFile::WriteLine(const char* fileName, const BmString& sText)
{
    writeText(fileName, textOf(sText.GetCString()) + "\n", true);
}

void BmLogFile::Write(BmString sFileName, const BmString& sText)
{
    writeText(sFileName.GetCString(), textOf(sText.GetCString()), true);
}

void BmLogFile::WriteTimedLine(const char* fileName, const char* text, int64_t tTime)
{
    writeText(fileName, textOf(text) + timeText(tTime), true);
}

void BmLogFile::WriteTimedLine(BmString sFileName, const char* text, int64_t tTime)
{
    writeText(sFileName.GetCString(), textOf(text) + timeText(tTime), true);
}

void BmLogFile::Overwrite(BmString sFileName, const BmString& sText)
{
    writeText(sFileName.GetCString(), textOf(sText.GetCString()), false);
}

// The empty text is enough, because opening without append already truncates the file.
void BmLogFile::Clear(const BmString& sFileName)
{
    writeText(sFileName.GetCString(), std::string(), false);
}

void BmLogFile::WriteMatrix(const BmString& sFileName, const BmString& sTitle, const GeneralMatrix& m)
try {
    // GeneralMatrix counts elements from 1, hence the + 1 on both indexes; the TwoDimensionArray
    // overload below uses the zero-based indexes directly. The whole text is built before the file
    // is opened, so an exception while reading the matrix leaves the file untouched.
    const std::string text = "\n" + textOf(sTitle.GetCString()) + "\n" +
                             matrixText(m.Nrows(), m.Ncols(), [&m](int32_t i, int32_t j) { return m(i + 1, j + 1); });
    writeText(sFileName.GetCString(), text, true);
} catch (BmException& e) {
    e.AddCallpath("WriteMatrix()", "BmLogFile");
    throw;
}

void BmLogFile::WriteMatrix(const BmString& sFileName, const GeneralMatrix& m, const BmString& sTitle)
{
    WriteMatrix(sFileName, sTitle, m);
}

void BmLogFile::WriteMatrix(const BmString& sFileName, const TwoDimensionArray<double>& m)
{
    const std::string text =
        matrixText(m.GetNumRows(), m.GetNumColumns(), [&m](int32_t i, int32_t j) { return m[i][j]; });
    writeText(sFileName.GetCString(), text, true);
}

void BmLogFile::GetCurrentDirectoryPath(BmString& sPath)
{
    std::error_code ec;
    std::string path = std::filesystem::current_path(ec).string();
    // When the directory cannot be determined the path is emptied, and the next line then gives
    // "/". The back() test avoids a doubled slash when the current directory is the root.
    if (ec) path.clear();
    if (path.empty() || path.back() != '/') path += '/';
    sPath = path.c_str();
}

// The sign is taken from x, not from the digits, so -0.5 with lDigits = -1 gives "-0". With
// lDigits = 3, -1234.7 gives "-234" and 7 gives "007".
BmString BmLogFile::FormatIntegerPart(double x, int32_t lDigits)
{
    const double n = std::floor(std::fabs(x));
    std::string digits = integerDigits(n);
    if (lDigits >= 0) {
        const size_t want = static_cast<size_t>(lDigits);
        // Too many digits lose their leading ones; too few are filled with zeros on the left up to
        // the wanted width.
        if (digits.size() > want) digits = digits.substr(digits.size() - want);
        else digits.insert(0, want - digits.size(), '0');
    }
    if (x < 0) digits.insert(0, 1, '-');
    return BmString(digits.c_str());
}

BmString BmLogFile::FormatNumber(double x, int32_t lIntegerDigits, int32_t lDecimals)
{
    BmString text = FormatIntegerPart(x, lIntegerDigits);
    if (lDecimals > 0) {
        const double a = std::fabs(x);
        // The decimals are cut, not rounded; the tiny allowance keeps a value
        // such as 2.3 (stored as 2.2999...) from losing its last decimal.
        const double f = std::floor(std::pow(10.0, lDecimals) * (a - std::floor(a)) + 1e-9);
        // Decimals that are all zero are left out together with the point, so 3.0 gives "3"
        // whatever lDecimals is.
        if (f != 0) {
            text += ".";
            // Passing lDecimals as the width restores leading zeros lost in the number: for 2.05
            // and two decimals f is 5, which must appear as "05" to give "2.05".
            text += FormatIntegerPart(f, lDecimals);
        }
    }
    return text;
}

BmString BmLogFile::RemoveCharacter(const BmString& sText, char c)
{
    std::string out;
    for (const char* p = sText.GetCString(); *p != '\0'; ++p)
        if (*p != c) out += *p;
    return BmString(out.c_str());
}

// For "a.b.c" and '.' this gives "a", TextBeforeLast gives "a.b" and TextAfterFirst gives "b.c";
// the character itself is dropped.
BmString BmLogFile::TextBeforeFirst(const BmString& sText, char c)
{
    const std::string s = textOf(sText.GetCString());
    const size_t at = s.find(c);
    return BmString(at == std::string::npos ? s.c_str() : s.substr(0, at).c_str());
}

BmString BmLogFile::TextBeforeLast(const BmString& sText, char c)
{
    const std::string s = textOf(sText.GetCString());
    const size_t at = s.rfind(c);
    return BmString(at == std::string::npos ? s.c_str() : s.substr(0, at).c_str());
}

BmString BmLogFile::TextBeforeLast(char c, const BmString& sText)
{
    return TextBeforeLast(sText, c);
}

BmString BmLogFile::TextAfterFirst(const BmString& sText, char c)
{
    const std::string s = textOf(sText.GetCString());
    const size_t at = s.find(c);
    return BmString(at == std::string::npos ? s.c_str() : s.substr(at + 1).c_str());
}

// The slash stays with DirectoryPart, so joining both parts gives the path back. "dir/x.txt"
// splits into "dir/" and "x.txt"; "x.txt" has an empty directory part.
BmString BmLogFile::FileNamePart(const BmString& sPath)
{
    const std::string s = textOf(sPath.GetCString());
    const size_t at = s.rfind('/');
    return BmString(at == std::string::npos ? s.c_str() : s.substr(at + 1).c_str());
}

BmString BmLogFile::DirectoryPart(const BmString& sPath)
{
    const std::string s = textOf(sPath.GetCString());
    const size_t at = s.rfind('/');
    return BmString(at == std::string::npos ? "" : s.substr(0, at + 1).c_str());
}

BmString BmLogFile::TextThroughLastUnderscore(const BmString& sText)
{
    const std::string s = textOf(sText.GetCString());
    const size_t at = s.rfind('_');
    return BmString(at == std::string::npos ? "" : s.substr(0, at + 1).c_str());
}

BmString BmLogFile::SegmentBeforeLastUnderscore(const BmString& sText)
{
    const std::string s = textOf(sText.GetCString());
    const size_t last = s.rfind('_');
    if (last == std::string::npos) return BmString("");
    // With the underscore at position 0, last - 1 would wrap around to the largest size_t and the
    // search would find the same underscore again.
    const size_t before = last == 0 ? std::string::npos : s.rfind('_', last - 1);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    // For "run_ab_7" last is 6 and before is 3, so two characters are taken from position 4 and
    // "ab" becomes "AB". "_7" gives the empty text.
    std::string piece = s.substr(start, last - start);
    for (char& ch : piece)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return BmString(piece.c_str());
}

void BmLogFile::FillWithNA(int32_t n, OneDimensionArray<BmString>& texts)
{
    texts.initialize(n);
    // The bound is the array's own size, not n, so a negative n writes nothing.
    for (int32_t i = 0; i < texts.GetSize().GetDimension(); ++i) texts[i] = "NA";
}

// Rows may differ in length, and an empty row still gives its line end. Cells are joined as they
// are, without quoting, so a comma inside a cell looks like a separator.
BmString BmLogFile::JoinRows(const OneDimensionArray<OneDimensionArray<BmString> >& rows)
try {
    std::string out;
    for (int32_t i = 0; i < rows.GetSize().GetDimension(); ++i) {
        const OneDimensionArray<BmString>& row = rows[i];
        for (int32_t j = 0; j < row.GetSize().GetDimension(); ++j) {
            if (j > 0) out += ',';
            out += textOf(row[j].GetCString());
        }
        out += '\n';
    }
    return BmString(out.c_str());
} catch (BmException& e) {
    e.AddCallpath("JoinRows()", "BmLogFile");
    throw;
}

// A cell's position in texts is its position in each row, so the rows need at least as many cells
// as the last text that is not "NA". Cells under an "NA" keep what the row held before.
void BmLogFile::CopyColumns(const OneDimensionArray<BmString>& texts,
                            OneDimensionArray<OneDimensionArray<BmString> >& rows)
try {
    for (int32_t i = 0; i < texts.GetSize().GetDimension(); ++i) {
        if (texts[i] == "NA") continue;
        for (int32_t r = 0; r < rows.GetSize().GetDimension(); ++r) rows[r][i] = texts[i];
    }
} catch (BmException& e) {
    e.AddCallpath("CopyColumns()", "BmLogFile");
    throw;
}

bool BmLogFile::AddUniqueCode(int32_t lCode, OneDimensionArray<int32_t>& codes, int32_t& lCount)
try {
    // Integer division makes 15010 category 15 and 150 category 0, so both are refused, while 3001
    // has category 3 and may be stored. Codes from 101 to 999 all fall into category 0.
    const int32_t lCategory = lCode <= 100 ? lCode : lCode / 1000;
    if (lCategory == 0 || lCategory == 2 || lCategory == 15) return false;
    for (int32_t i = 0; i < lCount; ++i)
        if (codes[i] == lCode) return false;
    // The count is raised after the store, so a failed store leaves lCount describing the codes
    // actually held.
    codes[lCount] = lCode;
    ++lCount;
    return true;
} catch (BmException& e) {
    e.AddCallpath("AddUniqueCode()", "BmLogFile");
    throw;
}
