// Tests of the workbook reader's bounds: caps held while reading (cells, texts, memory, text file), control characters, numbers that are none, a crashing legacy reader.
#include "platform/bmReadExcel.h"

#include "foundation/BmException.h"
#include "platform/detail/XlsxSheet.h"
#include "session/bmSession.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <dlfcn.h>
#include <freexl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// The legacy reader's library, as this test binary sees it: a workbook whose
// name holds "crash-in-reader" makes the reader crash as a damaged file makes
// the library crash (in the child process that runs it); every other file is
// read by the library itself.
extern "C" int freexl_open(const char* path, const void** handle)
{
    if (path != nullptr && std::strstr(path, "crash-in-reader") != nullptr) std::raise(SIGSEGV);
    using Open = int (*)(const char*, const void**);
    static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "freexl_open"));
    return real != nullptr ? real(path, handle) : FREEXL_FILE_NOT_FOUND;
}

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeZip(const std::string& path, const std::map<std::string, std::string>& parts)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_BEST_COMPRESSION, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

const char* kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";

std::string sheetXml(const std::string& sheetData)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" + sheetData + "</sheetData></worksheet>";
}

// A package of a sheet and, when given, its shared texts and styles.
std::map<std::string, std::string> package(const std::string& sheetData, const std::string& shared = std::string(),
                                           const std::string& styles = std::string())
{
    std::map<std::string, std::string> parts = {{"xl/workbook.xml", kWorkbook},
                                                {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                {"xl/worksheets/sheet1.xml", sheetXml(sheetData)}};
    if (!shared.empty()) parts["xl/sharedStrings.xml"] = shared;
    if (!styles.empty()) parts["xl/styles.xml"] = styles;
    return parts;
}

// The styles part with one custom format (id 164) for cell style 1.
std::string stylesWithFormat(const std::string& code)
{
    return "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" + code + "\"/></numFmts>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
}

// A format of ten million letters in quotes before the number: each cell under
// it shows ten megabytes.
std::string tenMegabyteFormat()
{
    return "&quot;" + std::string(10u << 20, 'x') + "&quot;0";
}

// Row 1 of `count` number cells of style 1.
std::string numberCellsOfStyleOne(int count)
{
    std::string cells = "<row r=\"1\">";
    for (int c = 1; c <= count; ++c) cells += "<c r=\"" + XlsxColumnName(c) + "1\" s=\"1\"><v>" + std::to_string(c) + "</v></c>";
    return cells + "</row>";
}

class WorkbookBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* env = std::getenv("TMPDIR");
        std::string pattern = std::string(env != nullptr && *env != '\0' ? env : "/tmp") + "/bm-bounds-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // The conversion's message, or "" when it succeeds; the text file must not
    // be left behind by a refusal.
    std::string refusal(const std::string& workbook, const bmReadExcelLimits& limits,
                        int delimiter = bmSession::DELIM_TAB)
    {
        bmSession s;
        s.SetInt(bmSession::DELIMITER, delimiter);
        s.SetString(bmSession::STR_DATA_FILE, workbook.c_str());
        const std::string out = path("out.txt");
        fs::remove(out);
        bmReadExcel reader(s);
        reader.SetLimits(limits);
        try {
            reader.CreateTextFile(out.c_str());
        } catch (const BmException& e) {
            EXPECT_FALSE(fs::exists(out)) << "a refused conversion leaves no text file";
            // The file's fault, told as a notice: no request to call technical support.
            EXPECT_EQ(e.GetLevel(), BmException::LevelNotification) << e.GetErrorMessage();
            return e.GetErrorMessage();
        }
        return std::string();
    }

    std::string m_dir;
};

// One number format of ten megabytes used by 200 cells: the cells share the
// one parsed format and keep only their values, so the sheet holds about the
// format, not 200 copies of its text (two gigabytes); the text file's cap then
// refuses the workbook while it is read.
TEST_F(WorkbookBounds, ALongNumberFormatIsHeldOnceAndItsTextsRefusedAtTheTextFileCap)
{
    const std::string file = path("long-format.xlsx");
    writeZip(file, package(numberCellsOfStyleOne(200), std::string(), stylesWithFormat(tenMegabyteFormat())));
    ASSERT_LT(fs::file_size(file), 200u << 10);

    bmReadExcelLimits roomy;
    roomy.maxTextFileBytes = 4ull << 30;   // let the reading pass: what is held is the question here
    roomy.maxCellTextBytes = 16u << 20;
    const XlsxSheet sheet = XlsxReadFirstSheet(file, roomy);
    EXPECT_EQ(sheet.cells.size(), 200u);
    EXPECT_EQ(sheet.columnCount, 200);
    // The format, counted at four times its ten megabytes, and 200 cells of 16 bytes.
    EXPECT_LT(sheet.HeldBytes(), 48u << 20);
    EXPECT_EQ(sheet.CellText(sheet.cells[199]), std::string(10u << 20, 'x') + "200");

    bmReadExcelLimits limits;
    limits.maxTextFileBytes = 64u << 20;
    limits.maxCellTextBytes = 16u << 20;
    const std::string message = refusal(file, limits);
    EXPECT_NE(message.find("The workbook '" + file + "' is refused: its text file would grow beyond the limit of "
                           "67108864 bytes at row 1."), std::string::npos) << message;
}

// The same workbook under the default caps, in a child process whose address
// space allows the program, the unpacked parts and one gigabyte more: the
// workbook is refused at its first cell, which shows more than a cell can hold,
// in that memory (it once needed two gigabytes for its 200 formatted copies).
TEST_F(WorkbookBounds, ALongNumberFormatIsRefusedInBoundedMemoryUnderTheDefaultCaps)
{
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
    const std::string file = path("long-format.xlsx");
    writeZip(file, package(numberCellsOfStyleOne(200), std::string(), stylesWithFormat(tenMegabyteFormat())));
    const std::string report = path("report.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        std::string line;
        unsigned long long kilobytes = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0) kilobytes = std::strtoull(line.c_str() + 7, nullptr, 10);
        const rlim_t bytes = static_cast<rlim_t>(kilobytes) * 1024 + (1ull << 30);
        const rlimit address{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &address);
        std::string said;
        int code = 0;
        try {
            bmSession s;
            s.SetString(bmSession::STR_DATA_FILE, file.c_str());
            bmReadExcel reader(s);
            reader.CreateTextFile(path("bounded.txt").c_str());
            said = "converted";
            code = 1;
        } catch (const BmException& e) {
            said = e.GetErrorMessage();
        } catch (const std::bad_alloc&) {
            said = "out of memory";
            code = 2;
        }
        std::ofstream(report) << said;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the converting child ended on a signal";
    const std::string said = readFile(report);
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("is refused: cell A1 shows 10485761 bytes, more than the limit of 131072 bytes of one cell."),
              std::string::npos) << said;
    EXPECT_FALSE(fs::exists(path("bounded.txt")));
}

// A cell may show as much as a cell of the format holds (32767 characters, 128 KiB in
// UTF-8) and no more, whether its text is stored or made by a number format: a short
// cell whose format amplifies it is refused before the text file is written.
TEST_F(WorkbookBounds, ACellThatShowsMoreThanACellCanHoldIsRefused)
{
    const size_t limit = 128u << 10;
    const auto sharedText = [](size_t n) {
        return "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>" +
               std::string(n, 't') + "</t></si></sst>";
    };
    const std::string textCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    // The literal before the digit "7" of the value: the cell shows literal + 1 bytes.
    const auto literal = [](size_t n) { return "&quot;" + std::string(n, 'x') + "&quot;0"; };
    const std::string numberCell = "<row r=\"1\"><c r=\"A1\"/><c r=\"B1\" s=\"1\"><v>7</v></c></row>";
    struct Case {
        const char* what;
        std::map<std::string, std::string> parts;
        std::string message;   // "" when the workbook converts
    };
    const Case cases[] = {
        {"a stored text as long as the limit", package(textCell, sharedText(limit)), ""},
        {"a stored text one byte longer", package(textCell, sharedText(limit + 1)),
         "cell A1 shows 131073 bytes, more than the limit of 131072 bytes of one cell."},
        {"a formatted number as long as the limit", package(numberCell, "", stylesWithFormat(literal(limit - 1))), ""},
        {"a formatted number one byte longer", package(numberCell, "", stylesWithFormat(literal(limit))),
         "cell B1 shows 131073 bytes, more than the limit of 131072 bytes of one cell."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("cell.xlsx");
        fs::remove(file);
        writeZip(file, c.parts);
        const std::string message = refusal(file, bmReadExcelLimits());
        if (c.message.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_EQ(message, "The workbook '" + file + "' is refused: " + c.message);
        }
    }
}

// Shared texts, cells and the memory they take are counted while the sheet is
// read, and each cap refuses the workbook by name with its value.
TEST_F(WorkbookBounds, CellTextAndMemoryCapsRefuseTheWorkbookWhileItIsRead)
{
    // 200,000 empty shared texts: a small file that once took 32 bytes of
    // memory a text and more (a gigabyte from a few hundred kilobytes).
    std::string shared = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (int i = 0; i < 200000; ++i) shared += "<si/>";
    shared += "</sst>";
    const std::string emptyShared = path("empty-shared.xlsx");
    writeZip(emptyShared, package("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", shared));

    std::string many;
    for (int r = 1; r <= 30; ++r) {
        many += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 100; ++c) many += "<c><v>" + std::to_string(r * c) + "</v></c>";
        many += "</row>";
    }
    const std::string manyCells = path("many-cells.xlsx");
    writeZip(manyCells, package(many));

    std::string texts;
    for (int r = 1; r <= 100; ++r)
        texts += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>" + std::string(2000, 'a' + r % 26) +
                 "</t></is></c></row>";
    const std::string longTexts = path("long-texts.xlsx");
    writeZip(longTexts, package(texts));

    struct Case {
        const char* name;
        std::string file;
        uint64_t maxCells;
        uint64_t maxHeldBytes;
        const char* expected;
    };
    const Case cases[] = {
        {"shared texts past the cell cap", emptyShared, 100000, 512u << 20,
         "is refused: it holds more than 100000 texts, the limit of cells that can be read."},
        {"cells past the cell cap", manyCells, 2999, 512u << 20,
         "is refused: its first worksheet holds more than 2999 cells, the limit that can be read."},
        {"texts past the memory cap", longTexts, 1u << 24, 100000,
         "is refused: its first worksheet's cells and texts take more than the limit of 100000 bytes of memory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmReadExcelLimits limits;
        limits.maxCells = c.maxCells;
        limits.maxHeldBytes = c.maxHeldBytes;
        const std::string message = refusal(c.file, limits);
        EXPECT_NE(message.find("The workbook '" + c.file + "' " + c.expected), std::string::npos) << message;
    }

    // Within the caps the same files convert, and the empty shared texts take
    // their count's offsets, not a text object each.
    bmReadExcelLimits limits;
    EXPECT_EQ(refusal(emptyShared, limits), "");
    EXPECT_EQ(readFile(path("out.txt")), "1\n");
    EXPECT_EQ(refusal(manyCells, limits), "");
    const XlsxSheet sheet = XlsxReadFirstSheet(emptyShared, limits);
    EXPECT_EQ(sheet.TextCount(), 200000u);
    EXPECT_LT(sheet.HeldBytes(), 200000u * 12);
}

// A control character in a cell (written as "_x0000_" and the like) would end
// the line or the field in the text file's readers, and a NUL cut the rest of
// the row: the cell is refused by its place and the character's number. Tabs
// and line breaks are no such case (a line break becomes a blank).
TEST_F(WorkbookBounds, ControlCharactersInACellAreRefusedByName)
{
    struct Case {
        const char* escaped;
        const char* refusedAs;   // null: converted to the line given
        const char* line;
    };
    const Case cases[] = {
        {"a_x0000_b", "U+0000", nullptr},
        {"_x0001_", "U+0001", nullptr},
        {"esc_x001B_[0m", "U+001B", nullptr},
        {"del_x007F_", "U+007F", nullptr},
        {"two_x000A_lines", nullptr, "two lines,5"},
        {"tab_x0009_inside", nullptr, "tab\tinside,5"},
        {"under_x005F_x0000_score", nullptr, "under_x0000_score,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        for (const bool inlineText : {true, false}) {
            SCOPED_TRACE(inlineText ? "inline" : "shared");
            const std::string file = path(inlineText ? "inline.xlsx" : "shared.xlsx");
            fs::remove(file);
            const std::string text = std::string("<t>") + c.escaped + "</t>";
            if (inlineText) {
                writeZip(file, package("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + text +
                                       "</is></c><c r=\"B1\"><v>5</v></c></row>"));
            } else {
                writeZip(file, package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>5</v></c></row>",
                                       "<sst><si>" + text + "</si></sst>"));
            }
            const std::string message = refusal(file, bmReadExcelLimits(), bmSession::DELIM_COMMA);
            if (c.refusedAs == nullptr) {
                EXPECT_EQ(message, "");
                EXPECT_EQ(readFile(path("out.txt")), std::string(c.line) + "\n");
                continue;
            }
            EXPECT_NE(message.find("Cell A1 of the workbook '" + file + "' holds the control character " +
                                   c.refusedAs + ", which cannot be written to a text file"),
                      std::string::npos) << message;
        }
    }
}

// Number cells must hold numbers: "nan" and "inf" read as doubles but are
// refused as "12abc" is.
TEST_F(WorkbookBounds, NumberCellsOfNanOrInfinityAreRefusedAsNoNumbers)
{
    for (const char* value : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "INF"}) {
        SCOPED_TRACE(value);
        const std::string file = path("not-number.xlsx");
        fs::remove(file);
        writeZip(file, package(std::string("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>") + value +
                               "</v></c></row>"));
        const std::string message = refusal(file, bmReadExcelLimits());
        EXPECT_NE(message.find(std::string("cell C1 holds '") + value + "', which is not a number"), std::string::npos)
            << message;
        EXPECT_NE(message.find(file), std::string::npos) << message;
    }
}

// The legacy reader's library crashes on some damaged files; it runs in a
// child process, so the crash is a refused workbook named with what happened,
// and the program goes on (the next workbook converts).
TEST_F(WorkbookBounds, ACrashingLegacyReaderGivesAClearRefusal)
{
    const std::string legacy = std::string(BM_TEST_DATA_DIR) + "/legacy.xls";
    const std::string crashing = path("crash-in-reader.xls");
    fs::copy_file(legacy, crashing);
    const std::string message = refusal(crashing, bmReadExcelLimits());
    EXPECT_NE(message.find("The workbook '" + crashing + "' cannot be read: it is damaged (the reader of .xls "
                           "workbooks "), std::string::npos) << message;
    if (!kAddressSanitizer && !kThreadSanitizer) {  // a sanitizer ends the crashed reader with a code of its own
        EXPECT_NE(message.find("stopped on signal 11"), std::string::npos) << message;
    }

    EXPECT_EQ(refusal(legacy, bmReadExcelLimits()), "");
    EXPECT_EQ(readFile(path("out.txt")), "Year\tRate\tRegion\t \n2001\t12.5\tZürich\t \n\n2002\t1,234.50\t \t2020-03-15\n");
}

}  // namespace
