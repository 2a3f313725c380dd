// The workbook fuzz targets: whole .xlsx files, single XML parts in an otherwise sound package, number formats.
#include "fuzz/bmFuzzTargets.h"

#include "foundation/BmException.h"
#include "platform/bmReadExcel.h"
#include "session/bmSession.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace bmFuzz {
namespace {

// Works as ScratchDir does for the other targets, with a folder of its own: created at the first
// call, shared by the later ones and removed by the exit handler.
const std::string& WorkbookScratchDir()
{
    static const std::string dir = [] {
        const char* env = std::getenv("TMPDIR");
        std::string pattern = std::string(env != nullptr && *env != '\0' ? env : "/tmp") + "/bmfuzz-xlsx-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        // The exit handler reads this static. It is complete before atexit registers the handler,
        // so it is destroyed only after the handler has run.
        static const std::string copy = pattern;
        std::atexit([] { std::filesystem::remove_all(copy); });
        return pattern;
    }();
    return dir;
}

// Caps far below the defaults, so that a hostile input is refused within the
// fuzzer's memory limit and in well under its timeout.
bmReadExcelLimits FuzzLimits()
{
    bmReadExcelLimits limits;
    // 8 MiB for a part and for the text file, 262144 cells and 32 MiB held.
    limits.maxPartBytes = 8u << 20;
    limits.maxTextFileBytes = 8u << 20;
    limits.maxCells = 1u << 18;
    limits.maxHeldBytes = 32u << 20;
    return limits;
}

// Converts the workbook at path with the delimiter code given; the text file
// must end up complete (as long as the sheet says) or not at all.
void Convert(const std::string& path, int delimiter)
{
    const std::string text = WorkbookScratchDir() + "/converted.txt";
    // The text of the input before must go first: a refused conversion is judged by whether this
    // file exists, so an old one would look like a leftover of this run.
    std::filesystem::remove(text);
    bmSession s;
    s.SetInt(bmSession::DELIMITER, delimiter);
    s.SetString(bmSession::STR_DATA_FILE, path.c_str());
    bmReadExcel reader(s);
    reader.SetLimits(FuzzLimits());
    // Only a BmException counts as a refusal; any other exception leaves Convert and reaches the
    // fuzzer.
    try {
        reader.CreateTextFile(text.c_str());
    } catch (const BmException&) {
        if (std::filesystem::exists(text)) {
            std::fprintf(stderr, "A refused conversion left its text file behind.\n");
            std::abort();
        }
        return;
    }
    // Every line ends with a line feed; the file has one line per row and no NUL;
    // a line is empty (a row without values) or holds every column (no cell
    // holds the delimiter: such a cell is refused), so no row was cut short.
    std::ifstream in(text, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char delimiterChar = bmSession::GetDelimiterChar(delimiter);
    size_t lines = 0;
    // A line has one field more than it has delimiters, so the count starts at 1: "1,,x" has two
    // commas and three fields.
    size_t fields = 1;
    bool empty = true;
    for (const char c : bytes) {
        if (c == '\0') {
            std::fprintf(stderr, "The text file holds a NUL byte.\n");
            std::abort();
        }
        if (c == '\n') {
            // (With the space as delimiter an empty cell's blank is one too.)
            if (!empty && delimiterChar != ' ' && fields != static_cast<size_t>(reader.GetTotalColumnCount())) {
                std::fprintf(stderr, "Line %zu holds %zu fields of %d.\n", lines + 1, fields,
                             static_cast<int>(reader.GetTotalColumnCount()));
                std::abort();
            }
            ++lines;
            // Both start again for the next line; lines itself counts line feeds only.
            fields = 1;
            empty = true;
            continue;
        }
        empty = false;
        if (c == delimiterChar) ++fields;
    }
    // Text after the last line feed would not be counted as a line, hence the second test. An
    // empty file passes only when the reader reports zero rows.
    if (lines != static_cast<size_t>(reader.GetTotalRowCount()) || (!bytes.empty() && bytes.back() != '\n')) {
        std::fprintf(stderr, "The text file has %zu lines for %d rows.\n", lines,
                     static_cast<int>(reader.GetTotalRowCount()));
        std::abort();
    }
}

// Package adds this part itself. It is not in kParts, so the fuzz bytes do not replace it.
const char* kContentTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
// The start of the chain a reader follows: this part names the workbook, the workbook names its
// sheet by a relationship id, and kWorkbookRels turns the id into a path.
const char* kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
// The sheet's r:id must be the id that kWorkbookRels gives to the worksheet, here rId1.
const char* kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr date1904=\"0\"/>"
    "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// Targets are relative to the workbook's folder, so "worksheets/sheet1.xml" is the part
// xl/worksheets/sheet1.xml. The resulting paths have to match the names in kParts.
const char* kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/></Relationships>";
// Sheet cells of type "s" refer to these texts by position from 0, so a new text belongs at the
// end. Text 2 is "North East" in two runs, the second with a leading blank to keep; text 3 holds
// an escaped line feed and a phonetic text that is not part of the value.
const char* kShared =
    "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\">"
    "<si><t>Year</t></si><si><t>Region</t></si><si><r><t>North</t></r><r><t xml:space=\"preserve\"> East</t></r>"
    "</si><si><t>line_x000A_break</t><rPh><t>ignored</t></rPh></si></sst>";
// The s attribute of a cell counts the xf entries from 0: s="1" is format 164, "2" is 165, "3" is
// 166 and "4" is the built-in 14. Entry 0 is the general format.
const char* kStyles =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/><numFmt numFmtId=\"165\" "
    "formatCode=\"yyyy-mm-dd hh:mm:ss\"/><numFmt numFmtId=\"166\" formatCode=\"[Red]0.0%;(0.0%);&quot;zero&quot;\"/>"
    "</numFmts><cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"166\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
// Row 3 is left out and the other rows hold 3, 5 and 6 cells, so there is a gap and rows of
// unequal length. With s="3", -0.125 takes the second section of its format and shows as (12.5%),
// while 0 takes the third and shows as zero.
const char* kSheet =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
    "<c r=\"C1\" t=\"inlineStr\"><is><t>Rate</t></is></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>2001</v></c><c r=\"B2\" t=\"s\"><v>2</v></c><c r=\"C2\" s=\"1\"><v>1234.5</v></c>"
    "<c r=\"D2\" s=\"2\"><v>43905.573</v></c><c r=\"E2\" s=\"3\"><v>-0.125</v></c></row>"
    "<row r=\"4\"><c r=\"A4\"><v>2002</v></c><c r=\"B4\" t=\"b\"><v>1</v></c><c r=\"C4\" t=\"e\"><v>#N/A</v></c>"
    "<c r=\"D4\" s=\"4\"><v>1</v></c><c r=\"E4\" s=\"3\"><v>0</v></c><c r=\"F4\" t=\"s\"><v>3</v></c></row>"
    "</sheetData></worksheet>";

// The parts a package is made of, in the order the parts target numbers them.
struct NamedPart {
    // The path inside the package, without a leading slash.
    const char* name;
    // The text the part holds when it is not the one replaced.
    const char* sound;
};
// The inputs of XlsxParts choose a part by its index here, so another order or count makes
// existing seeds replace a different part.
const NamedPart kParts[] = {
    {"xl/worksheets/sheet1.xml", kSheet}, {"xl/sharedStrings.xml", kShared},
    {"xl/styles.xml", kStyles},           {"xl/workbook.xml", kWorkbook},
    {"xl/_rels/workbook.xml.rels", kWorkbookRels}, {"_rels/.rels", kRootRels},
};
// 6. As no part has this index, Package also takes it to mean that nothing is replaced.
constexpr size_t kPartCount = sizeof kParts / sizeof kParts[0];

// The sound package with part `replaced` (kPartCount for none) holding `bytes`.
std::vector<std::pair<std::string, std::string>> Package(size_t replaced, const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> parts = {{"[Content_Types].xml", kContentTypes}};
    // An index of kPartCount matches no i, so each part then keeps its sound text and bytes is
    // ignored.
    for (size_t i = 0; i < kPartCount; ++i) parts.emplace_back(kParts[i].name, i == replaced ? bytes : kParts[i].sound);
    return parts;
}

// Delimiter codes: tab, space, comma, semicolon.
int DelimiterOf(uint8_t byte)
{
    // The low two bits: 0 is a tab and 2 a comma. The codes go into the session's DELIMITER
    // setting as they are, so their order has to be that of the session's own codes.
    return byte % 4;
}

} // namespace

bool WriteZipPackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) return false;
    // After the first failure the remaining calls are skipped through the && chain, yet the loop
    // runs out and the archive is closed.
    bool ok = true;
    for (const auto& [name, data] : parts) {
        // All zero, so the entry carries no current time.
        zip_fileinfo info{};
        // Deflate at level 1. The last argument 0 leaves out the zip64 fields, which a part of 4
        // GiB or more would need.
        ok = ok && zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) ==
                       ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose stands first so that the && cannot skip it: it has to release zf even when a part
    // failed, and its own failure counts too.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

int XlsxFile(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string path = WorkbookScratchDir() + "/input.xlsx";
    {
        // The block ends the stream's life, so the buffered bytes are written out before Convert
        // opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Convert(path, DelimiterOf(data[0]));
    return 0;
}

int XlsxParts(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The bits above the delimiter's two choose the part. Byte 6 gives part 1, the shared texts,
    // and delimiter 2, a comma; part values of 6 and more wrap round.
    const size_t part = (data[0] >> 2) % kPartCount;
    const std::string path = WorkbookScratchDir() + "/parts.xlsx";
    std::filesystem::remove(path);
    // The package is made here and not by the input, so a failure to write it is no reader's
    // refusal and ends the run.
    if (!WriteZipPackage(path, Package(part, std::string(reinterpret_cast<const char*>(data + 1), size - 1))))
        std::abort();
    Convert(path, DelimiterOf(data[0]));
    return 0;
}

int NumberFormat(const uint8_t* data, size_t size)
{
    // Eight bytes of the double and one flag byte are needed; exactly nine give an empty format
    // code.
    if (size < 9) return 0;
    double value = 0.0;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value)) value = 0.0;   // the readers refuse cells that hold no number
    const bool date1904 = (data[8] & 1) != 0;
    const std::string code(reinterpret_cast<const char*>(data + 9), size - 9);
    // The text of a number stays within the code's literal texts and the digits
    // of a double: a format must never make a text out of proportion.
    const size_t bound = 64 * code.size() + 4096;
    // One input tries both signs, zero, a value scaled down, a whole number and a large one, so
    // the sections a format has for negative numbers and zero are reached as well. All six stay
    // finite because value is.
    for (const double v : {value, -value, 0.0, value * 1e-9, std::floor(value), 1e15 + value}) {
        const std::string text = bmReadExcel::DisplayedNumber(v, code, date1904);
        // A code of 8 bytes, for example, allows 64 * 8 + 4096 = 4608 bytes.
        if (text.size() > bound) {
            std::fprintf(stderr, "A format of %zu bytes gave a text of %zu bytes.\n", code.size(), text.size());
            std::abort();
        }
    }
    return 0;
}

int XlsFile(const uint8_t* data, size_t size)
{
    // No choice byte here: the whole input is the workbook, and an empty one goes to the reader
    // too. A BmException is an accepted answer; the abort below is not an exception and so passes
    // the catch.
    try {
        const std::string texts =
            bmReadExcel::LegacyNumberTexts(std::string(reinterpret_cast<const char*>(data), size), 1u << 18);
        // A cell's text stays within the longest format code and the digits of a double.
        if (texts.size() > 64 * size + 4096) {
            std::fprintf(stderr, "A workbook of %zu bytes gave %zu bytes of cell texts.\n", size, texts.size());
            std::abort();
        }
    } catch (const BmException&) {
    }
    return 0;
}

namespace {

// Low byte first, as the workbook formats want it, whatever the byte order of the machine: 0x0600
// becomes 00 06. Bits above the low 16 are dropped.
void put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, so the whole number is little-endian too: 0x3FC00000 becomes 00 00 C0
// 3F.
void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

void putDouble(std::string& s, double d)
{
    // The bits are copied rather than converted, and the low half is written first, which gives
    // the eight bytes of a little-endian double.
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    put32(s, static_cast<uint32_t>(bits));
    put32(s, static_cast<uint32_t>(bits >> 32));
}

// A record is its type, the length of its body and the body, so it takes 4 bytes more than the
// body; legacyStream counts on this for the sheet offsets. The length field has 16 bits, so a body
// must stay below 65536 bytes.
void record(std::string& s, uint16_t type, const std::string& body)
{
    put16(s, type);
    put16(s, static_cast<uint32_t>(body.size()));
    s += body;
}

// The first 6 bytes of a cell record. Row and column count from 0; xf is the position of a cell
// format among those written into the globals, not a number format id.
std::string cellHead(uint16_t row, uint16_t column, uint16_t xf)
{
    std::string b;
    put16(b, row);
    put16(b, column);
    put16(b, xf);
    return b;
}

// The body that opens a part of the stream, 16 bytes long. legacyStream passes kind 0x0005 for the
// globals, 0x0010 for the worksheet and 0x0020 for a chart.
std::string bof(uint16_t kind)
{
    std::string b;
    put16(b, 0x0600);
    put16(b, kind);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    return b;
}

// result must be exactly 8 bytes, a double or the marker of another kind of result, because the
// fields after it have fixed places. The body is then 6 + 8 + 8 = 22 bytes.
std::string formula(uint16_t row, uint16_t column, uint16_t xf, const std::string& result)
{
    std::string b = cellHead(row, column, xf) + result;
    put16(b, 0);   // flags
    put32(b, 0);   // cache
    put16(b, 0);   // no parsed expression
    return b;
}

// The workbook stream: globals, the worksheet, then a chart sheet.
std::string legacyStream(bool date1904, bool embeddedChart)
{
    std::string globals;
    record(globals, 0x0809, bof(0x0005));
    {
        std::string b;
        put16(b, 1200);   // the code page of BIFF8 texts: UTF-16
        record(globals, 0x0042, b);
    }
    {
        std::string b;
        put16(b, date1904 ? 1 : 0);
        record(globals, 0x0022, b);
    }
    {
        std::string b;
        put16(b, 164);
        // The length counts characters, not bytes. The byte after it tells how they are stored: 0
        // for one byte each, as here, and 1 for two bytes each, as in the next record.
        put16(b, 8);
        b += '\0';
        b += "#,##0.00";
        record(globals, 0x041E, b);
    }
    {
        std::string b;
        put16(b, 165);
        put16(b, 4);
        b += '\1';
        for (const char c : std::string("0.0%")) put16(b, static_cast<unsigned char>(c));
        record(globals, 0x041E, b);
    }
    // Cells refer to these records by position: 0 is the general format, 1 is 164 ("#,##0.00"), 2
    // is 165 ("0.0%") and 3 is the built-in 14. A new one goes at the end, or the xf numbers below
    // shift.
    for (const uint16_t id : {0, 164, 165, 14}) {
        std::string b;
        put16(b, 0);
        put16(b, id);
        b.append(16, '\0');
        record(globals, 0x00E0, b);
    }
    // at is the place of the sheet's first record, counted from the start of the stream; kind is 0
    // for the worksheet and 2 for the chart sheet. The name's length must fit in one byte.
    const auto boundSheet = [](uint32_t at, uint8_t kind, const char* name) {
        std::string b;
        put32(b, at);
        b += '\0';
        b += static_cast<char>(kind);
        b += static_cast<char>(std::strlen(name));
        b += '\0';
        b += name;
        return b;
    };
    // The sheets' offsets are known once the globals' length is: the two records
    // have the same length whatever offsets they hold.
    const size_t sheetRecords = 2 * (4 + boundSheet(0, 0, "Data").size()) + 4;
    std::string sheet;
    record(sheet, 0x0809, bof(0x0010));
    {
        std::string b;   // rows 0 .. 2, columns 0 .. 1
        put32(b, 0);
        // The ends are one past the last row and column, so rows 0 to 2 end at 3 and columns 0 and
        // 1 end at 2.
        put32(b, 3);
        put16(b, 0);
        put16(b, 2);
        put16(b, 0);
        record(sheet, 0x0200, b);
    }
    {
        std::string b = cellHead(0, 0, 1);
        putDouble(b, 1234.5);
        record(sheet, 0x0203, b);
    }
    {
        std::string b = cellHead(0, 1, 2);
        put32(b, 0x3FC00000u);   // 0.125: the high 30 bits of the double
        record(sheet, 0x027E, b);
    }
    {
        std::string b;
        // One record for two cells of row 1: the row, the first column, a format and a value for
        // each cell, and then the last column, which must agree with the number of pairs.
        put16(b, 1);
        put16(b, 0);
        put16(b, 0);
        // The low two bits tell how to read the other 30: bit 1 set means a whole number, so 2001
        // is stored as 2001 * 4 + 2 = 8006. In the single RK cell above both bits are 0, and the
        // rest is the top of a double.
        put32(b, (2001u << 2) | 2u);
        put16(b, 3);
        put32(b, (43905u << 2) | 2u);
        put16(b, 1);
        record(sheet, 0x00BD, b);
    }
    {
        std::string result;
        putDouble(result, 2.5);
        record(sheet, 0x0006, formula(2, 0, 1, result));
        // A text result: its last two bytes are 0xFFFF.
        record(sheet, 0x0006, formula(2, 1, 1, std::string("\0\0\0\0\0\0\xFF\xFF", 8)));
    }
    // An embedded chart keeps its own records (a form the value library refuses).
    if (embeddedChart) {
        // The chart's start and end records lie between those of the sheet, so the first end
        // record met here closes the chart and not the sheet. Its value 99 is at row 9, column 9,
        // outside the sheet's stated range.
        record(sheet, 0x0809, bof(0x0020));
        std::string b = cellHead(9, 9, 1);
        putDouble(b, 99.0);
        record(sheet, 0x0203, b);
        record(sheet, 0x000A, std::string());
    }
    record(sheet, 0x000A, std::string());
    std::string chart;
    record(chart, 0x0809, bof(0x0020));
    record(chart, 0x000A, std::string());

    // The globals still lack two sheet records of 4 + 12 bytes and an end record of 4, together
    // 36. The sum is worked out with "Data" alone, so it holds only while "Plot" has the same
    // length.
    const uint32_t sheetAt = static_cast<uint32_t>(globals.size() + sheetRecords);
    record(globals, 0x0085, boundSheet(sheetAt, 0, "Data"));
    // The chart sheet starts where the worksheet ends, so the worksheet has to be complete before
    // its size is taken here.
    record(globals, 0x0085, boundSheet(static_cast<uint32_t>(sheetAt + sheet.size()), 2, "Plot"));
    record(globals, 0x000A, std::string());
    // The offsets above were computed for exactly this order.
    return globals + sheet + chart;
}

// One entry is 128 bytes, so four fill a 512-byte sector. start is a sector number, or a mini
// sector number for a stream kept in the mini stream.
std::string directoryEntry(const char* name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    std::string e;
    const size_t n = std::strlen(name);
    for (size_t i = 0; i < 32; ++i) put16(e, i < n ? static_cast<unsigned char>(name[i]) : 0);
    // The length is in bytes and counts the closing zero character: "Workbook" gives 2 * 9 = 18.
    // An unused entry has length 0. A name may have at most 31 characters to leave room for that
    // zero.
    put16(e, n == 0 ? 0 : static_cast<uint32_t>(2 * (n + 1)));
    e += static_cast<char>(type);
    e += '\1';   // black
    // No left and no right sibling: the root has a single child, reached through its child field.
    put32(e, 0xFFFFFFFFu);
    put32(e, 0xFFFFFFFFu);
    put32(e, child);
    e.append(16 + 4 + 16, '\0');   // class id, state bits, times
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
}

}  // namespace

std::string LegacyWorkbook(bool miniStream, bool date1904, bool embeddedChart)
{
    // Marks in the allocation tables: the last sector of a chain, an unused sector, and a sector
    // that holds the table itself.
    constexpr uint32_t kEnd = 0xFFFFFFFEu, kFree = 0xFFFFFFFFu, kFatSector = 0xFFFFFFFDu;
    std::string stream = legacyStream(date1904, embeddedChart);
    // The header sets the limit at 4096 bytes, and a shorter stream is looked up in the mini
    // stream. The regular form is therefore filled with zeros up to the limit.
    if (!miniStream) stream.resize(std::max<size_t>(stream.size(), 4096), '\0');
    // Rounds up: 513 bytes in units of 512 take 2 sectors.
    const auto sectors = [](size_t bytes, size_t unit) { return static_cast<uint32_t>((bytes + unit - 1) / unit); };
    // 128 entries of 4 bytes fill one sector, so the file may have at most 128 sectors after its
    // header. chainAt does not check this.
    std::vector<uint32_t> fat(128, kFree);
    fat[0] = kFatSector;
    fat[1] = kEnd;   // the directory
    // Room for sectors 0 and 1, the allocation table and the directory. They are filled in at the
    // end, once the chains and start sectors are known.
    std::string body(2 * 512, '\0');
    std::string directory;
    uint32_t miniFatStart = kEnd, miniFatSectors = 0;
    const auto chainAt = [&fat](uint32_t first, uint32_t count) {
        // Each sector's entry names the next one and the last gets the end mark: chainAt(2, 3)
        // sets entry 2 to 3, entry 3 to 4 and entry 4 to kEnd.
        for (uint32_t i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? first + i + 1 : kEnd;
    };
    if (miniStream) {
        // Sector 2: the mini allocation table; sectors 3 on: the mini stream.
        const uint32_t minis = sectors(stream.size(), 64);
        std::string miniFat;
        // The same kind of chain for mini sectors of 64 bytes, starting at 0. The 128 entries
        // reach 8192 bytes of stream.
        for (uint32_t i = 0; i < 128; ++i) put32(miniFat, i < minis ? (i + 1 < minis ? i + 1 : kEnd) : kFree);
        chainAt(2, 1);
        miniFatStart = 2;
        miniFatSectors = 1;
        std::string mini = stream;
        // Padded to whole mini sectors first and to whole sectors after that. A stream of 513
        // bytes takes 9 mini sectors, 576 bytes, and so 2 sectors, 1024 bytes.
        mini.resize(minis * 64, '\0');
        const uint32_t count = sectors(mini.size(), 512);
        chainAt(3, count);
        mini.resize(count * 512, '\0');
        body += miniFat + mini;
        // The root entry owns the mini stream, from sector 3 and without the padding of its last
        // sector. The Workbook entry starts at mini sector 0 and gives the stream's true size.
        directory = directoryEntry("Root Entry", 5, 1, 3, minis * 64) +
                    directoryEntry("Workbook", 2, kFree, 0, static_cast<uint32_t>(stream.size()));
    } else {
        const uint32_t count = sectors(stream.size(), 512);
        chainAt(2, count);
        std::string padded = stream;
        padded.resize(count * 512, '\0');
        body += padded;
        // Without a mini stream the root has no start sector and size 0, and Workbook starts at
        // the regular sector 2.
        directory = directoryEntry("Root Entry", 5, 1, kEnd, 0) +
                    directoryEntry("Workbook", 2, kFree, 2, static_cast<uint32_t>(stream.size()));
    }
    // Two unused entries bring the directory to four, exactly one sector.
    directory += directoryEntry("", 0, kFree, 0, 0) + directoryEntry("", 0, kFree, 0, 0);
    std::string fatBytes;
    for (const uint32_t v : fat) put32(fatBytes, v);
    // Both texts are exactly 512 bytes, so replacing shifts nothing behind them.
    body.replace(0, 512, fatBytes);
    body.replace(512, 512, directory);

    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    // Sector sizes as powers of two: 2^9 = 512 for a sector and, on the next line, 2^6 = 64 for a
    // mini sector. They must match the units used above.
    put16(header, 9);
    put16(header, 6);
    header.append(10, '\0');
    put32(header, 1);   // allocation table sectors
    put32(header, 1);   // directory start
    put32(header, 0);
    // Streams shorter than this belong in the mini stream; the padding of the regular form relies
    // on the same figure.
    put32(header, 4096);
    put32(header, miniFatStart);
    put32(header, miniFatSectors);
    put32(header, kEnd);   // no further allocation table list
    put32(header, 0);
    put32(header, 0);   // the allocation table is sector 0
    // The header's list of table sectors has 109 places, of which one is used. With them the
    // header is exactly 512 bytes, so sector n starts at 512 * (n + 1).
    for (int i = 1; i < 109; ++i) put32(header, kFree);
    return header + body;
}

void WriteWorkbookSeeds(const std::string& dir)
{
    // The names passed in must be those in AllTargets, since a target's seeds are looked for under
    // its name.
    const auto folder = [&](const char* name) {
        const std::string path = dir + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    };
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    {
        const std::string d = folder("xlsx_file");
        const std::string tmp = d + "/package.tmp";
        // The zip library writes to a path, so the package goes through a temporary file and is
        // read back to get the lead byte in front, which XlsxFile takes off again as its delimiter
        // choice.
        const auto seed = [&](const char* name, char lead, const std::vector<std::pair<std::string, std::string>>& p) {
            std::filesystem::remove(tmp);
            if (!WriteZipPackage(tmp, p)) BmGenerateException("The workbook seed could not be written.", "bmFuzz");
            write(d + "/" + name, std::string(1, lead) + read(tmp));
            // Otherwise the bare package would stay in the folder as one more seed, without its
            // lead byte.
            std::filesystem::remove(tmp);
        };
        seed("sound.xlsx.seed", 0, Package(kPartCount, std::string()));
        // Lead byte 2 chooses the comma; the seed before has 0, a tab.
        seed("comma.xlsx.seed", 2, Package(kPartCount, std::string()));
        // Without shared texts and styles, the first sheet named without a package relationship.
        seed("bare.xlsx.seed", 0,
             {{"xl/workbook.xml", kWorkbook},
              {"xl/_rels/workbook.xml.rels",
               "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
               "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
               "2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>"},
              {"xl/worksheets/sheet1.xml",
               "<worksheet><sheetData><row><c><v>1</v></c><c t=\"inlineStr\"><is><t>a_x005F_b</t></is></c></row>"
               "<row r=\"3\"><c r=\"C3\"><v>2.5E-3</v></c></row></sheetData></worksheet>"}});
    }
    {
        const std::string d = folder("xlsx_parts");
        // Shifting i by two puts it where XlsxParts looks for the part and leaves delimiter 0, a
        // tab: part 5 gets the lead byte 20. The part's own sound text follows, so each seed
        // starts as an intact package.
        for (size_t i = 0; i < kPartCount; ++i)
            write(d + "/part" + std::to_string(i) + ".seed",
                  std::string(1, static_cast<char>(i << 2)) + kParts[i].sound);
    }
    {
        const std::string d = folder("xls_file");
        // Between them the three seeds cover both ways of storing the stream, both date systems
        // and the embedded chart.
        write(d + "/regular.xls.seed", LegacyWorkbook(false, false, true));
        write(d + "/mini.xls.seed", LegacyWorkbook(true, false, false));
        write(d + "/date1904.xls.seed", LegacyWorkbook(true, true, false));
    }
    {
        const std::string d = folder("number_format");
        // Picked to reach different branches of a format: -3.5 takes the second section and shows
        // as (3.50), 1.75 days are 42:00:00 in elapsed hours, and 0.75 of a day is 6:00 PM.
        const struct {
            const char* name;
            double value;
            const char* code;
        } seeds[] = {
            {"thousands", 1234567.891, "#,##0.00"},
            {"percent", 0.125, "0.0%"},
            {"date", 43905.573, "yyyy-mm-dd hh:mm:ss.000"},
            {"elapsed", 1.75, "[h]:mm:ss"},
            {"sections", -3.5, "[Red]0.00;[Blue](0.00);\"zero\";@"},
            {"ampm", 0.75, "h:mm AM/PM"},
            {"literal", 42, "\"n=\"0\" items\""},
            {"general", 1e20, "General"},
        };
        for (const auto& s : seeds) {
            // The layout NumberFormat takes apart: the double in the machine's own byte order, a
            // zero byte, which leaves the 1904 date system off, and the code without a closing
            // NUL.
            std::string bytes(sizeof s.value, '\0');
            std::memcpy(bytes.data(), &s.value, sizeof s.value);
            bytes += '\0';
            bytes += s.code;
            write(d + "/" + s.name + ".seed", bytes);
        }
    }
}

} // namespace bmFuzz
