// The workbook fuzz targets: whole .xlsx files, single XML parts in an otherwise sound package, number formats.
#include "fuzz/bmFuzzTargets.h"

#include "foundation/BmException.h"
#include "platform/bmReadExcel.h"
#include "session/bmSession.h"

#include <zip.h>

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

const std::string& WorkbookScratchDir()
{
    static const std::string dir = [] {
        const char* env = std::getenv("TMPDIR");
        std::string pattern = std::string(env != nullptr && *env != '\0' ? env : "/tmp") + "/bmfuzz-xlsx-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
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
    std::filesystem::remove(text);
    bmSession s;
    s.SetInt(bmSession::DELIMITER, delimiter);
    s.SetString(bmSession::STR_DATA_FILE, path.c_str());
    bmReadExcel reader(s);
    reader.SetLimits(FuzzLimits());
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
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char delimiterChar = bmSession::GetDelimiterChar(delimiter);
    size_t lines = 0;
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
            fields = 1;
            empty = true;
            continue;
        }
        empty = false;
        if (c == delimiterChar) ++fields;
    }
    if (lines != static_cast<size_t>(reader.GetTotalRowCount()) || (!bytes.empty() && bytes.back() != '\n')) {
        std::fprintf(stderr, "The text file has %zu lines for %d rows.\n", lines,
                     static_cast<int>(reader.GetTotalRowCount()));
        std::abort();
    }
}

const char* kContentTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
const char* kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const char* kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr date1904=\"0\"/>"
    "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/></Relationships>";
const char* kShared =
    "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\">"
    "<si><t>Year</t></si><si><t>Region</t></si><si><r><t>North</t></r><r><t xml:space=\"preserve\"> East</t></r>"
    "</si><si><t>line_x000A_break</t><rPh><t>ignored</t></rPh></si></sst>";
const char* kStyles =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/><numFmt numFmtId=\"165\" "
    "formatCode=\"yyyy-mm-dd hh:mm:ss\"/><numFmt numFmtId=\"166\" formatCode=\"[Red]0.0%;(0.0%);&quot;zero&quot;\"/>"
    "</numFmts><cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"166\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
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
    const char* name;
    const char* sound;
};
const NamedPart kParts[] = {
    {"xl/worksheets/sheet1.xml", kSheet}, {"xl/sharedStrings.xml", kShared},
    {"xl/styles.xml", kStyles},           {"xl/workbook.xml", kWorkbook},
    {"xl/_rels/workbook.xml.rels", kWorkbookRels}, {"_rels/.rels", kRootRels},
};
constexpr size_t kPartCount = sizeof kParts / sizeof kParts[0];

// The sound package with part `replaced` (kPartCount for none) holding `bytes`.
std::vector<std::pair<std::string, std::string>> Package(size_t replaced, const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> parts = {{"[Content_Types].xml", kContentTypes}};
    for (size_t i = 0; i < kPartCount; ++i) parts.emplace_back(kParts[i].name, i == replaced ? bytes : kParts[i].sound);
    return parts;
}

// Delimiter codes: tab, space, comma, semicolon.
int DelimiterOf(uint8_t byte)
{
    return byte % 4;
}

} // namespace

bool WriteZipPackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) return false;
    bool ok = true;
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) ==
                       ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

int XlsxFile(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string path = WorkbookScratchDir() + "/input.xlsx";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Convert(path, DelimiterOf(data[0]));
    return 0;
}

int XlsxParts(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t part = (data[0] >> 2) % kPartCount;
    const std::string path = WorkbookScratchDir() + "/parts.xlsx";
    std::filesystem::remove(path);
    if (!WriteZipPackage(path, Package(part, std::string(reinterpret_cast<const char*>(data + 1), size - 1))))
        std::abort();
    Convert(path, DelimiterOf(data[0]));
    return 0;
}

int NumberFormat(const uint8_t* data, size_t size)
{
    if (size < 9) return 0;
    double value = 0.0;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value)) value = 0.0;   // the readers refuse cells that hold no number
    const bool date1904 = (data[8] & 1) != 0;
    const std::string code(reinterpret_cast<const char*>(data + 9), size - 9);
    // The text of a number stays within the code's literal texts and the digits
    // of a double: a format must never make a text out of proportion.
    const size_t bound = 64 * code.size() + 4096;
    for (const double v : {value, -value, 0.0, value * 1e-9, std::floor(value), 1e15 + value}) {
        const std::string text = bmReadExcel::DisplayedNumber(v, code, date1904);
        if (text.size() > bound) {
            std::fprintf(stderr, "A format of %zu bytes gave a text of %zu bytes.\n", code.size(), text.size());
            std::abort();
        }
    }
    return 0;
}

void WriteWorkbookSeeds(const std::string& dir)
{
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
        const auto seed = [&](const char* name, char lead, const std::vector<std::pair<std::string, std::string>>& p) {
            std::filesystem::remove(tmp);
            if (!WriteZipPackage(tmp, p)) BmGenerateException("The workbook seed could not be written.", "bmFuzz");
            write(d + "/" + name, std::string(1, lead) + read(tmp));
            std::filesystem::remove(tmp);
        };
        seed("sound.xlsx.seed", 0, Package(kPartCount, std::string()));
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
        for (size_t i = 0; i < kPartCount; ++i)
            write(d + "/part" + std::to_string(i) + ".seed",
                  std::string(1, static_cast<char>(i << 2)) + kParts[i].sound);
    }
    {
        const std::string d = folder("number_format");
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
            std::string bytes(sizeof s.value, '\0');
            std::memcpy(bytes.data(), &s.value, sizeof s.value);
            bytes += '\0';
            bytes += s.code;
            write(d + "/" + s.name + ".seed", bytes);
        }
    }
}

} // namespace bmFuzz
