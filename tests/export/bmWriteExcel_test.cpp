// The workbook writer and the workbook export, checked by unpacking the written package.
#include "export/bmExportWorkbook.h"
#include "export/bmTextReport.h"
#include "export/bmWriteExcel.h"

#include "tests/export/bmExportTestSupport.h"

#include <unzip.h>

#include <map>
#include <regex>

using bm_export_test::Lines;
using bm_export_test::OpenFixture;
using bm_export_test::Options;
using bm_fixture::Kind;

namespace {

// One member of the package, empty when it is missing.
std::string Member(const std::string& path, const std::string& name)
{
    // An archive that cannot be opened gives the same empty text as a missing member. A workbook
    // that was never written therefore shows up in the tests as an empty list of sheets or cells.
    unzFile z = unzOpen64(path.c_str());
    if (z == nullptr) return {};
    std::string out;
    // unzOpenCurrentFile works on the archive's current entry, so the member has to be located
    // first. The 0 leaves the case sensitivity of the name to minizip's platform default.
    if (unzLocateFile(z, name.c_str(), 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buffer[8192];
        // A positive count is a piece of the member, which may be longer than the buffer. Zero
        // marks its end and a negative value an error, and both stop the loop.
        int n = 0;
        while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return out;
}

// Turns the four listed XML entities back into characters, so names and texts can be compared with
// what was handed to the writer.
std::string Unescape(std::string s)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    // "&amp;" has to come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
    // first would turn it into "<". Searching on from p + 1 steps over the character just put in,
    // so a decoded "&" is not read again as the start of an entity.
    for (const auto& [from, to] : entities)
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1)) s.replace(p, strlen(from), to);
    return s;
}

// Gives the names in the order of the sheet elements in workbook.xml, which is the order of the
// tabs. The tests compare whole vectors, so a wrong order fails as well as a wrong name.
std::vector<std::string> SheetNames(const std::string& path)
{
    const std::string xml = Member(path, "xl/workbook.xml");
    std::vector<std::string> names;
    const std::regex re("<sheet name=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        names.push_back(Unescape((*it)[1]));
    return names;
}

// A cell as stored: its reference, whether it is a number, its text or number text, its style.
struct Cell {
    std::string ref;
    bool bNumber = false;
    std::string value;
    // Index into the cell formats of styles.xml; 0 is the default format.
    int style = 0;
};

// Reads one sheet, counted from 1 as in the member name sheet1.xml. String cells hold an index
// into the workbook's shared string table, so that table is loaded first and the index replaced by
// its text.
std::vector<Cell> Cells(const std::string& path, int iSheet)
{
    std::vector<std::string> shared;
    const std::string sst = Member(path, "xl/sharedStrings.xml");
    // The position of a text in this vector is the index the cells store, so the entries are
    // collected in file order. The open part of the t tag lets attributes such as xml:space pass.
    const std::regex reSi("<si><t[^>]*>([^<]*)</t></si>");
    for (auto it = std::sregex_iterator(sst.begin(), sst.end(), reSi); it != std::sregex_iterator(); ++it)
        shared.push_back(Unescape((*it)[1]));
    const std::string xml = Member(path, "xl/worksheets/sheet" + std::to_string(iSheet) + ".xml");
    // Group 1 is the reference, 3 the style, 5 the type and 6 the value. A cell without a v
    // element does not match, so a cell that has a format but no value counts as absent.
    const std::regex re("<c r=\"([A-Z]+[0-9]+)\"( s=\"([0-9]+)\")?( t=\"([a-z]+)\")?><v>([^<]*)</v></c>");
    std::vector<Cell> cells;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it) {
        Cell c;
        c.ref = (*it)[1];
        c.style = (*it)[3].matched ? std::stoi((*it)[3]) : 0;
        // A number cell is expected to have no t attribute, since number is the default type in
        // the format. Any t found here makes the value an index into the shared strings.
        c.bNumber = !(*it)[5].matched;
        // For example, t="s" with the value 0 gives shared[0]. An index beyond the table makes
        // at() throw, which fails the test instead of reading past the vector.
        c.value = c.bNumber ? std::string((*it)[6]) : shared.at(static_cast<size_t>(std::stoi((*it)[6])));
        cells.push_back(c);
    }
    return cells;
}

// Keeps empty fields, because a field's position is its column: "a", two tabs and "b" give "a", ""
// and "b". An empty line gives one empty field.
std::vector<std::string> Split(const std::string& line, char c)
{
    std::vector<std::string> out;
    size_t a = 0;
    // The loop has no condition of its own: the piece after the last separator must still be
    // stored, and then the break ends it. For "1\t2" the first pass stores "1" and sets a to 2,
    // and the second finds no tab and stores "2".
    for (size_t b = line.find(c);; b = line.find(c, a)) {
        out.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    return out;
}

} // namespace

TEST(bmWriteExcel, CellNames)
{
    struct Case {
        int column, row;
        const char* name;
    };
    // Columns count from 0 and rows from 1. The cases sit where the letters grow: 25 is the last
    // single letter, 26 to 701 are the 676 pairs AA to ZZ, and 702 starts the triples. The last
    // case is the bottom right cell of an xlsx sheet.
    const Case cases[] = {{0, 1, "A1"},
                          {25, 1, "Z1"},
                          {26, 1, "AA1"},
                          {27, 3, "AB3"},
                          {701, 2, "ZZ2"},
                          {702, 2, "AAA2"},
                          {16383, 1048576, "XFD1048576"}};
    for (const Case& c : cases) EXPECT_EQ(bmWriteExcel::GetCellName(c.column, c.row), c.name);
}

// "1/2" is kept as text (the text number format), "/2" stays general text, numbers are
// number cells, and columns 25, 26, 27 are Z, AA and AB in the package.
TEST(bmWriteExcel, CellKindsAndColumnLetters)
{
    bm_test::TempDir dir;
    const std::string path = dir.Path("cells.xlsx");
    bmWriteExcel x(nullptr);
    ASSERT_TRUE(x.StartExcelFile(path.c_str()));
    x.NewWorkSheet("Cells");
    // The nine fields land in A1 to I1 in this order, so "3.50" is C1, the quoted text E1, "inf"
    // H1 and the empty field I1.
    for (const char* s : {"1/2", "/2", "3.50", "-0.5", "\"Male\"", " 12", "1e5", "inf", ""}) x.WriteNextField(s);
    x.EndOfRow();
    // Each field's text is its own zero-based column number, so the value found under a reference
    // tells which column the writer put there.
    for (int c = 0; c < 28; ++c) x.WriteNextField(std::to_string(c).c_str());
    // The checks below read the file at path, so the workbook has to be finished before them.
    x.FinishExcelFile();
    EXPECT_EQ(SheetNames(path), std::vector<std::string>{"Cells"});
    const std::vector<Cell> cells = Cells(path, 1);
    std::map<std::string, Cell> byRef;
    for (const Cell& c : cells) byRef[c.ref] = c;
    // Indexing the map with a missing key inserts a default Cell, whose bNumber is false. The
    // count is asserted first so that a missing A1 cannot pass as a text cell.
    ASSERT_EQ(byRef.count("A1"), 1u);
    EXPECT_FALSE(byRef["A1"].bNumber);
    EXPECT_EQ(byRef["A1"].value, "1/2");
    EXPECT_NE(byRef["A1"].style, 0);
    const std::string styles = Member(path, "xl/styles.xml");
    // The text style: the built-in number format 49 is "@".
    EXPECT_NE(styles.find("<xf numFmtId=\"49\""), std::string::npos) << styles;
    EXPECT_FALSE(byRef["B1"].bNumber);
    EXPECT_EQ(byRef["B1"].style, 0);
    EXPECT_TRUE(byRef["C1"].bNumber);
    // Compared as numbers, because the stored digits may differ from the field's: "3.50" and "3.5"
    // are the same value.
    EXPECT_EQ(std::stod(byRef["C1"].value), 3.5);
    EXPECT_TRUE(byRef["D1"].bNumber);
    EXPECT_FALSE(byRef["E1"].bNumber);
    EXPECT_EQ(byRef["E1"].value, "\"Male\"");
    // A leading blank and an exponent do not stop a field from being a number, but "inf" in H1
    // stays text although strtod would accept it.
    EXPECT_TRUE(byRef["F1"].bNumber);
    EXPECT_TRUE(byRef["G1"].bNumber);
    EXPECT_FALSE(byRef["H1"].bNumber);
    // An empty field writes no cell at all. count() is used because indexing the map would create
    // the entry.
    EXPECT_EQ(byRef.count("I1"), 0u);
    EXPECT_EQ(byRef["Z2"].value, "25");
    EXPECT_EQ(byRef["AA2"].value, "26");
    EXPECT_EQ(byRef["AB2"].value, "27");
}

// A cell past the sheet's last column fails with the library's message; the workbook is
// not written and the file it would replace keeps its bytes.
TEST(bmWriteExcel, CellPastTheSheetFails)
{
    bm_test::TempDir dir;
    const std::string path = dir.Write("old.xlsx", "old bytes");
    {
        // The inner scope destroys the writer before the file is examined, so anything its
        // destructor did to the path would be seen.
        bmWriteExcel x(nullptr);
        ASSERT_TRUE(x.StartExcelFile(path.c_str()));
        x.NewWorkSheet("Wide");
        // Fields 0 to 16383 fill row 1 from A1 to XFD1. The next one would have index 16384, which
        // is XFE1, the name looked for in the message.
        for (int c = 0; c < 16384; ++c) x.WriteNextField("1");
        const std::string message = bm_test::MessageOf([&] { x.WriteNextField("1"); });
        EXPECT_NE(message.find("XFE1"), std::string::npos) << message;
    }
    EXPECT_EQ(bm_test::ReadAll(path), "old bytes");
    // The old file is the one entry left, so the failed run leaves no temporary file beside it.
    EXPECT_EQ(dir.CountEntries(), 1u);
}

// Every sheet of a jump run, in step order.
TEST(bmExportWorkbook, NineSheetNames)
{
    OpenFixture f(Kind::Jump1);
    const std::string path = f.dir.Path("all.xlsx");
    const DataExportOptions o = Options();
    std::vector<bmWorkbookStep> steps;
    // The cast relies on the enum's values running from 1 to 9 in the order of the names expected
    // below. Renumbering the steps breaks this test.
    for (int s = 1; s <= 9; ++s) steps.push_back(static_cast<bmWorkbookStep>(s));
    ExportWorkbook(f.handler.get(), path.c_str(), &o, steps);
    EXPECT_EQ(SheetNames(path),
              (std::vector<std::string>{"Data", "Model Estimates", "Jump Model", "APCs", "AAPCs", "Model Selection",
                                        "Comparison", "Selection Results", "MADWD Results"}));
    // A run without a jump model has no Jump Model sheet.
    OpenFixture g(Kind::LogLinear);
    const std::string other = g.dir.Path("all.xlsx");
    ExportWorkbook(g.handler.get(), other.c_str(), &o, steps);
    // The same nine steps are asked for, including the jump model. The step that does not apply is
    // left out without an error, which leaves eight sheets.
    EXPECT_EQ(SheetNames(other).size(), 8u);
}

// The cells of a sheet are the fields of the text file: numbers as number cells of the
// same value, every other field as the same text.
TEST(bmExportWorkbook, CellsEqualTheTextFields)
{
    using bm_export_test::Table;
    // Pairs each text table with the workbook step that should hold the same fields. The jump
    // model step has no pair here.
    const std::pair<Table, bmWorkbookStep> tables[] = {{Table::Data, bmWorkbookStep::Data},
                                                       {Table::Estimates, bmWorkbookStep::ModelEstimates},
                                                       {Table::APC, bmWorkbookStep::APCs},
                                                       {Table::AAPC, bmWorkbookStep::AAPCs},
                                                       {Table::Selection, bmWorkbookStep::ModelSelection},
                                                       {Table::Comparison, bmWorkbookStep::Comparison},
                                                       {Table::Results, bmWorkbookStep::SelectionResults},
                                                       {Table::MADWD, bmWorkbookStep::MADWDResults}};
    for (Kind kind : {Kind::MinOneVarying, Kind::Parallel}) {
        OpenFixture f(kind);
        const DataExportOptions o = Options(1);
        for (const auto& [table, step] : tables) {
            SCOPED_TRACE(std::string(bm_fixture::KindName(kind)) + " " + GetWorkbookSheetName(step));
            // Both exports get the same session and the same options, so a difference between them
            // comes from the way the table is written.
            const std::string text = bm_export_test::Export(f, table, o);
            // The path is the same for each table, so each export replaces the workbook of the one
            // before it.
            const std::string book = f.dir.Path("one.xlsx");
            ExportWorkbook(f.handler.get(), book.c_str(), &o, {step});
            // A workbook of one table has that table's sheet only.
            EXPECT_EQ(SheetNames(book), std::vector<std::string>{GetWorkbookSheetName(step)});
            std::map<std::string, Cell> byRef;
            for (const Cell& c : Cells(book, 1)) byRef[c.ref] = c;
            const std::vector<std::string> lines = Lines(text);
            size_t nCells = 0;
            for (size_t r = 0; r < lines.size(); ++r) {
                const std::vector<std::string> fields = Split(lines[r], '\t');
                for (size_t c = 0; c < fields.size(); ++c) {
                    const std::string ref = bmWriteExcel::GetCellName(static_cast<int>(c), static_cast<int>(r + 1));
                    const std::string& field = fields[c];
                    SCOPED_TRACE(ref + " " + field);
                    if (field.empty()) {
                        // The empty field has no cell, yet the fields after it are still expected
                        // in their own columns, so the writer has to move on by one column.
                        EXPECT_EQ(byRef.count(ref), 0u);
                        continue;
                    }
                    // This must stop the test: the lookup below would insert a missing cell, and
                    // the final count of cells would then be wrong too.
                    ASSERT_EQ(byRef.count(ref), 1u);
                    const Cell& cell = byRef[ref];
                    char* end = nullptr;
                    const double d = std::strtod(field.c_str(), &end);
                    // The field counts as a number if strtod used at least one character and
                    // reached the end. "1/2" stops at the slash and "/2" uses nothing, so both are
                    // expected as text.
                    if (end != field.c_str() && *end == '\0') {
                        EXPECT_TRUE(cell.bNumber);
                        EXPECT_EQ(std::stod(cell.value), d);
                    } else {
                        EXPECT_FALSE(cell.bNumber);
                        EXPECT_EQ(cell.value, field);
                    }
                    ++nCells;
                }
            }
            // No cell beyond the text's fields.
            EXPECT_EQ(byRef.size(), nCells);
        }
    }
}

// A step that fails fails the workbook: nothing is written, an old file keeps its bytes.
TEST(bmExportWorkbook, FailingStepLeavesNoWorkbook)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_export_test::WriteBadMADWDOutput(dir).c_str(), nullptr);
    const std::string book = dir.Write("book.xlsx", "old workbook");
    const DataExportOptions o = Options();
    std::string callpath;
    const std::string message = bm_test::MessageOf(
        [&] {
            // The data step precedes the failing one, so the test covers a failure that comes
            // after a step that can succeed.
            ExportWorkbook(&h, book.c_str(), &o, {bmWorkbookStep::Data, bmWorkbookStep::MADWDResults});
        },
        nullptr, &callpath);
    EXPECT_NE(message.find("is not a valid model number"), std::string::npos) << message;
    // The call path has to name the export, so the error passed through ExportWorkbook's own
    // handling on its way out.
    EXPECT_NE(callpath.find("ExportWorkbook()"), std::string::npos) << callpath;
    EXPECT_EQ(bm_test::ReadAll(book), "old workbook");
    EXPECT_EQ(dir.CountEntries(), 3u); // data.txt, bad.bmo, book.xlsx
}
