// Tests of the workbook conversion: goldens from workbooks the test writes, both forms, progress, cancel, failures, hostile files.
#include "platform/bmReadExcel.h"

#include "foundation/BmException.h"
#include "foundation/BmIO_StaleFiles.h"
#include "session/bmSession.h"
#include "tests/support/BmHeldChild.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string instead of a failure, so a
// comparison with "" holds both for an empty file and for none. Tests that need the difference ask
// fs::exists.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Cuts the text at its line feeds and keeps empty lines: "a\n\nb\n" gives "a", "" and "b", with
// start ending at 5, the text's size. Text after the last line feed is not returned but fails the
// check below, so a cut-off last line cannot pass unnoticed. An empty text gives no lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    EXPECT_EQ(start, text.size()) << "the last line must end with a line feed";
    return out;
}

// A zip package with the given parts, for hand-made (and hostile) workbooks.
void writeZip(const std::string& path, const std::map<std::string, std::string>& parts)
{
    // The ASSERT macros return from this helper alone: after a failure here the calling test is
    // marked as failed but still runs on, with an incomplete package. The map hands the parts over
    // in the order of their names.
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        // The length is narrowed to unsigned, so a part must stay below 4 GiB.
        ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// The hand-written package holds this part and the packages of the refusal test leave it out.
// Their expected messages concern the sheet itself, so the reader has to find its way from
// xl/workbook.xml without it.
const char* kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
// The main namespace is bound to the prefix x, so these elements are found only by a reader that
// resolves prefixes. The sheet's r:id "rId1" has to match the Id in kWorkbookRels, whose target is
// relative to the xl folder and so leads to xl/worksheets/sheet1.xml.
const char* kWorkbook =
    "<?xml version=\"1.0\"?><x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
    "<x:sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>";
const char* kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";

// The data goes in unescaped, so callers pass finished markup, with the x: prefix on its elements
// because the namespace is bound to that prefix alone.
std::string sheetXml(const std::string& sheetData)
{
    return "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<x:sheetData>" + sheetData + "</x:sheetData></x:worksheet>";
}

// Gives each test a folder of its own, where its workbooks and the text files made through path()
// lie until TearDown deletes the folder with its contents. The two convert helpers write to
// different names, so a test can run both on one workbook and compare the results.
class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* env = std::getenv("TMPDIR");
        // mkdtemp replaces the six X's within this string, hence a writable std::string and not a
        // literal. TMPDIR counts as unset when it is empty, otherwise the folder would be created
        // at the file system's root.
        std::string pattern = std::string(env != nullptr && *env != '\0' ? env : "/tmp") + "/bm-workbook-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // The helpers build their reader from the temporary this returns, which is gone after that
    // statement. They therefore rely on the reader not referring to the session object later.
    bmSession session(const std::string& workbook, int delimiter = bmSession::DELIM_TAB) const
    {
        bmSession s;
        s.SetInt(bmSession::DELIMITER, delimiter);
        s.SetString(bmSession::STR_DATA_FILE, workbook.c_str());
        return s;
    }

    // Each call writes the same one-call.txt, so a result has to be taken as the returned string
    // before the next conversion. A BmException is not caught here and fails a test that does not
    // expect it.
    std::string convertOneCall(const std::string& workbook, int delimiter = bmSession::DELIM_TAB)
    {
        const std::string out = path("one-call.txt");
        bmReadExcel reader(session(workbook, delimiter));
        reader.CreateTextFile(out.c_str());
        return readFile(out);
    }

    // Drives the three-step form as a caller must: Begin reports the number of rows, ProcessLine
    // converts one row for each true it returns, and End finishes the file before it is read. The
    // result can then be compared with the one-call form's text.
    std::string convertStepwise(const std::string& workbook)
    {
        const std::string out = path("stepwise.txt");
        bmReadExcel reader(session(workbook));
        // Starts at -1, a number the count of converted rows cannot reach, so a Begin that leaves
        // it unset fails the comparison below.
        int32_t rows = -1;
        EXPECT_TRUE(reader.CreateTextFileBegin(out.c_str(), &rows));
        int32_t converted = 0;
        while (reader.CreateTextFileProcessLine()) ++converted;
        EXPECT_EQ(converted, rows);
        // Asking again after the last row must give false once more, neither throwing nor adding a
        // row to the text.
        EXPECT_FALSE(reader.CreateTextFileProcessLine());
        EXPECT_TRUE(reader.CreateTextFileEnd());
        return readFile(out);
    }

    // The golden workbook: number formats, a date, a time, text, empty rows and cells.
    std::string writeGoldenWorkbook()
    {
        // The writer's rows and columns count from 0, while the remarks on empty rows count from 1
        // as the sheet does: index 3 is row 4, and the unused index 2 is the empty row 3. A null
        // format means the general number format.
        const std::string file = path("golden.xlsx");
        lxw_workbook* book = workbook_new(file.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
        // never read: the first sheet is converted
        worksheet_write_string(workbook_add_worksheet(book, "Second"), 0, 0, "not read", nullptr);
        // The formats belong to the workbook and are freed by workbook_close, so these pointers
        // must not be used after it.
        lxw_format* thousands = workbook_add_format(book);
        format_set_num_format(thousands, "#,##0.00");
        lxw_format* isoDate = workbook_add_format(book);
        format_set_num_format(isoDate, "yyyy-mm-dd");
        lxw_format* percent = workbook_add_format(book);
        format_set_num_format(percent, "0.0%");
        lxw_format* fixed = workbook_add_format(book);
        format_set_num_format(fixed, "0.00");
        lxw_format* dateTime = workbook_add_format(book);
        // A built-in format is stored by its number alone, with no code in the file, so the reader
        // has to supply the code from its own table. The formats set by a code above are written
        // out in the styles part instead.
        format_set_num_format_index(dateTime, 22);   // built-in "m/d/yyyy h:mm"
        lxw_format* clock = workbook_add_format(book);
        format_set_num_format_index(clock, 21);      // built-in "h:mm:ss"
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);

        worksheet_write_string(sheet, 0, 0, "Year", nullptr);
        worksheet_write_string(sheet, 0, 1, "Label", nullptr);
        worksheet_write_string(sheet, 0, 2, "Formatted", nullptr);
        worksheet_write_string(sheet, 0, 3, "Date", nullptr);
        worksheet_write_string(sheet, 0, 4, "Share", nullptr);

        worksheet_write_number(sheet, 1, 0, 2001, nullptr);
        worksheet_write_string(sheet, 1, 1, "Übersee", nullptr);
        worksheet_write_number(sheet, 1, 2, 1234.5, thousands);
        // The writer turns the date into a serial number, 43905 for this day. The cell shows
        // 2020-03-15 only because of its format; under the general format it would show the
        // number.
        lxw_datetime day = {2020, 3, 15, 0, 0, 0.0};
        worksheet_write_datetime(sheet, 1, 3, &day, isoDate);
        worksheet_write_number(sheet, 1, 4, 0.125, percent);
        // Row 3 stays empty.
        worksheet_write_number(sheet, 3, 0, 2002, nullptr);
        // Halves round away from zero, so -0.005 with two decimals is shown as -0.01 and not as
        // -0.00.
        worksheet_write_number(sheet, 3, 2, -0.005, fixed);
        lxw_datetime moment = {2020, 3, 15, 13, 45, 30.0};
        worksheet_write_datetime(sheet, 3, 3, &moment, dateTime);
        // The writer does not calculate; the last argument is stored as the formula's result. The
        // sum of the doubles lies slightly above 0.3, and rounding to 15 significant digits gives
        // the expected text "0.3".
        worksheet_write_formula_num(sheet, 3, 4, "=0.1+0.2", nullptr, 0.1 + 0.2);
        // This is column 7, two beyond the last value. Were it counted, the rows that hold data
        // would gain two blank fields and the column count would be 7 instead of 5.
        worksheet_write_blank(sheet, 3, 6, bold);   // formatted but empty: not part of the data
        // Row 5 stays empty.
        worksheet_write_number(sheet, 5, 0, 2003.5, nullptr);
        // The line break has to come out as a blank, since a line feed within the field would
        // split the row into two lines of the text file.
        worksheet_write_string(sheet, 5, 1, "line\nbreak", nullptr);
        worksheet_write_number(sheet, 5, 2, 1234567.891, thousands);
        worksheet_write_number(sheet, 5, 3, 0.75, clock);
        worksheet_write_boolean(sheet, 5, 4, 1, nullptr);
        // The workbook file is written at this point, so nothing can be converted before the close
        // succeeds.
        EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
        return file;
    }

    std::string m_dir;
};

// Reviewed line by line: tab-delimited, an empty cell is one blank, an empty
// row an empty line, the formatted number and the date as the sheet shows them.
const char* kGolden =
    "Year\tLabel\tFormatted\tDate\tShare\n"
    "2001\tÜbersee\t1,234.50\t2020-03-15\t12.5%\n"
    "\n"
    "2002\t \t-0.01\t3/15/2020 13:45\t0.3\n"
    "\n"
    "2003.5\tline break\t1,234,567.89\t18:00:00\tTRUE\n";

TEST_F(WorkbookTest, GoldenWorkbookGivesTheDisplayedTextsInBothFormsAlike)
{
    const std::string workbook = writeGoldenWorkbook();
    const std::string oneCall = convertOneCall(workbook);
    EXPECT_EQ(oneCall, kGolden);
    EXPECT_EQ(convertStepwise(workbook), oneCall);

    // A third reader looks at the counts alone. It ends the conversion without having converted a
    // row, so counts.txt is not compared with anything.
    bmReadExcel reader(session(workbook));
    int32_t rows = 0;
    reader.CreateTextFileBegin(path("counts.txt").c_str(), &rows);
    // The empty rows 3 and 5 count as well, because each gives an empty line in the text. The
    // count runs from row 1 to the last row with a value.
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(reader.GetTotalRowCount(), 6);
    EXPECT_EQ(reader.GetTotalColumnCount(), 5);
    reader.CreateTextFileEnd();
}

TEST_F(WorkbookTest, ColumnsAreAddressedByNumberPastTheSingleLetters)
{
    // Row 1: A, AA (column 27) and AZ (column 52); row 2: the numbers 1 .. 27 in A .. AA.
    const std::string file = path("wide.xlsx");
    // Index 26 is column AA (1 * 26 + 1 = 27) and index 51 is AZ (1 * 26 + 26 = 52). A reader that
    // looked at one letter only would put both into column A.
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "first", nullptr);
    worksheet_write_string(sheet, 0, 26, "from AA", nullptr);
    worksheet_write_string(sheet, 0, 51, "from AZ", nullptr);
    for (int c = 0; c < 27; ++c) worksheet_write_number(sheet, 1, static_cast<lxw_col_t>(c), c + 1, nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    // The expected row is built field by field: "first", 25 blanks for columns 2 to 26, the text
    // of AA, 24 blanks for columns 28 to 51, and the text of AZ. That makes 52 fields.
    std::string first = "first";
    for (int c = 2; c <= 26; ++c) first += "\t ";
    first += "\tfrom AA";
    for (int c = 28; c <= 51; ++c) first += "\t ";
    first += "\tfrom AZ";
    std::string second = "1";
    for (int c = 2; c <= 27; ++c) second += "\t" + std::to_string(c);
    // The second row ends at AA but is filled with blanks up to the sheet's widest column, so both
    // lines have the same number of fields.
    for (int c = 28; c <= 52; ++c) second += "\t ";

    const std::string text = convertOneCall(file);
    EXPECT_EQ(text, first + "\n" + second + "\n");
    EXPECT_EQ(convertStepwise(file), text);
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::count(got[0].begin(), got[0].end(), '\t'), 51);   // 52 fields
}

TEST_F(WorkbookTest, TextsThatTheDelimiterOrAnUnpairedQuoteWouldSplitFailTheirRowAndRemoveThePartialFile)
{
    struct Case {
        const char* text;
        int delimiter;
        const char* line;      // the written line, or null when the row fails
        const char* reason;
    };
    // The delimiter decides: "1,234.50" passes under tab, while "North, East" fails under comma.
    // Quotes in pairs within a text are kept as they are, a text wholly in quotes gets them
    // doubled at both ends, and a single quote as in 5" pipe fails because a reader of the file
    // would look for its partner.
    const Case cases[] = {
        {"1,234.50", bmSession::DELIM_TAB, "1,234.50\t1", nullptr},
        {"say \"hi\"", bmSession::DELIM_COMMA, "say \"hi\",1", nullptr},
        {"\"quoted\"", bmSession::DELIM_COMMA, "\"\"quoted\"\",1", nullptr},
        {"North, East", bmSession::DELIM_COMMA, nullptr, "holds the delimiter; choose another delimiter"},
        {"North;East", bmSession::DELIM_SEMICOLON, nullptr, "delimited by semicolon: it holds the delimiter"},
        {"New York", bmSession::DELIM_SPACE, nullptr, "delimited by space: it holds the delimiter"},
        {"5\" pipe", bmSession::DELIM_TAB, nullptr, "delimited by tab: it holds an unpaired double quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = path("cell.xlsx");
        lxw_workbook* book = workbook_new(file.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_string(sheet, 0, 0, c.text, nullptr);
        worksheet_write_number(sheet, 0, 1, 1, nullptr);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
        if (c.line != nullptr) {
            EXPECT_EQ(convertOneCall(file, c.delimiter), std::string(c.line) + "\n");
            continue;
        }
        // The failing cases do not go through convertOneCall, because the message and the absence
        // of the output file are both examined here.
        bmReadExcel reader(session(file, c.delimiter));
        try {
            reader.CreateTextFile(path("cell.txt").c_str());
            ADD_FAILURE() << "must fail";
        } catch (const BmException& e) {
            const std::string message = e.GetErrorMessage();
            EXPECT_NE(message.find("Cell A1 of the workbook '" + file + "' holds the text \"" + c.text + "\""),
                      std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_FALSE(fs::exists(path("cell.txt")));
    }

    // In both forms a failing row in the middle ends the conversion as a failure.
    const std::string bad = path("odd-quote.xlsx");
    lxw_workbook* book = workbook_new(bad.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Size", nullptr);
    worksheet_write_string(sheet, 1, 0, "4 pipe", nullptr);
    worksheet_write_string(sheet, 2, 0, "5\" pipe", nullptr);
    worksheet_write_string(sheet, 3, 0, "6 pipe", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    struct Form {
        const char* name;
        bool stepwise;
    };
    for (const Form& form : {Form{"one call", false}, Form{"stepwise", true}}) {
        SCOPED_TRACE(form.name);
        const std::string out = path(std::string(form.name) + ".txt");
        bmReadExcel reader(session(bad));
        try {
            if (form.stepwise) {
                int32_t rows = 0;
                ASSERT_TRUE(reader.CreateTextFileBegin(out.c_str(), &rows));
                EXPECT_EQ(rows, 4);
                EXPECT_TRUE(reader.CreateTextFileProcessLine());
                EXPECT_TRUE(reader.CreateTextFileProcessLine());
                // The file is there after two rows, which shows that its absence at the end is a
                // deletion and not a file that was never created.
                EXPECT_TRUE(fs::exists(out));
                // This third call meets the odd quote and must throw; were it to return, the
                // ADD_FAILURE below would report it.
                reader.CreateTextFileProcessLine();
            } else {
                reader.CreateTextFile(out.c_str());
            }
            ADD_FAILURE() << "the row with the odd quote must fail";
        } catch (const BmException& e) {
            const std::string message = e.GetErrorMessage();
            EXPECT_NE(message.find("Cell A3"), std::string::npos) << message;
            EXPECT_NE(message.find(bad), std::string::npos) << message;
            EXPECT_NE(message.find("5\" pipe"), std::string::npos) << message;
            EXPECT_NE(message.find("unpaired double quote"), std::string::npos) << message;
            // The call path has to name this method for the one-call form too, so that form must
            // convert its rows through the same step as the stepwise one.
            EXPECT_NE(std::string(e.GetCallpath()).find("CreateTextFileProcessLine()"), std::string::npos);
        }
        // The reader is still alive at this point, so the deletion has to be part of the failure
        // itself and cannot be left to its destructor.
        EXPECT_FALSE(fs::exists(out)) << "the partial text file must be deleted";
    }
}

TEST_F(WorkbookTest, TheSessionReadsTheConvertedFileInPlaceOfTheWorkbook)
{
    // The session names the workbook and reads the converted text file in its
    // place; a column name shown in quotes keeps them.
    const std::string file = path("columns.xlsx");
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // The second name carries its own quotes. The text file holds it with doubled quotes at both
    // ends, and the session must read that back as the name with single ones.
    const char* names[] = {"Year", "\"Site\"", "Rate"};
    for (int c = 0; c < 3; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), names[c], nullptr);
    for (int r = 1; r <= 4; ++r) {
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 0, 2000 + r, nullptr);
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), 1, "A B", nullptr);
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 2, r * 1.5, nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    // One session serves both sides: the reader writes with its delimiter and the session later
    // splits the lines with the same one. A different delimiter in between would give other
    // columns.
    bmSession s = session(file, bmSession::DELIM_COMMA);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    BmString text;
    bmReadExcel::CreateTemporaryTextFile(text);
    bmReadExcel reader(s);
    // The conversion has to come before CreateVariblesFromDataFile, which reads the column names
    // from the text file that SetTempInputFileName puts in the workbook's place.
    reader.CreateTextFile(text.GetCString());
    s.SetTempInputFileName(text.GetCString());
    s.CreateVariblesFromDataFile();
    ASSERT_EQ(s.GetNumVars(), 3);
    for (int16_t c = 0; c < 3; ++c) EXPECT_STREQ(s.GetVar(c)->GetName(), names[c]);
    // The temporary file does not lie in the test's own folder, so TearDown would not remove it.
    fs::remove(text.GetCString());
}

// A tracker that records what the job reports and cancels once a given row is reported.
class RecordingTracker : public BmNullProgress {
public:
    // Rows are reported from 1 on, so the default -1 matches none and the tracker does not cancel.
    explicit RecordingTracker(int cancelAtRow = -1) : m_cancelAtRow(cancelAtRow) {}
    void SetProcessText(const char* text) override
    {
        texts.push_back(text);
        int row = 0;
        // The row number is read out of the displayed text, so this depends on its wording: if the
        // text changed, sscanf would no longer give 1 and no cancel would happen. Other texts,
        // such as the opening one, are recorded without effect.
        if (std::sscanf(text, "Importing Excel Row %d of", &row) == 1 && row == m_cancelAtRow) m_cancelled = true;
    }
    void SetPosition(int32_t position) override { positions.push_back(position); }
    bool GetIsCancelled() const override { return m_cancelled; }
    bool GetShouldContinue() const override { return !m_cancelled; }

    std::vector<std::string> texts;
    std::vector<int32_t> positions;

private:
    int m_cancelAtRow;
    bool m_cancelled = false;
};

TEST_F(WorkbookTest, ProgressJobReportsRowsAndStopsAfterTheRowDuringWhichItWasCancelled)
{
    const std::string file = path("hundred.xlsx");
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < 100; ++r) {
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 0, 1900 + r, nullptr);
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 1, r * 0.5, nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const std::string out = path("cancelled.txt");
    RecordingTracker tracker(10);
    bmReadExcel reader(session(file));
    EXPECT_EQ(reader.CreateTextFileWithProgress(out.c_str(), tracker), bmReadExcel::Outcome::Cancelled);
    // Eleven texts are the opening one and those of rows 1 to 10. The cancel is set while row 10
    // is being announced, and that row is still converted and its position reported before the job
    // stops.
    ASSERT_EQ(tracker.texts.size(), 11u);
    EXPECT_EQ(tracker.texts.front(), "Processing Excel Spreadsheet...");
    EXPECT_EQ(tracker.texts.back(), "Importing Excel Row 10 of 100...");
    EXPECT_EQ(tracker.positions.back(), 10);
    // A cancel keeps the partial file, unlike a failing row, which deletes it. The tenth line is
    // index 9: 1900 + 9 and 9 * 0.5 give "1909" and "4.5".
    const std::vector<std::string> got = lines(readFile(out));
    ASSERT_EQ(got.size(), 10u) << "the rows converted before the cancel stay in the file";
    EXPECT_EQ(got[0], "1900\t0");
    EXPECT_EQ(got[9], "1909\t4.5");

    // Not cancelled: every row, the position climbing to 100.
    RecordingTracker all;
    bmReadExcel again(session(file));
    // The same path is written again, and 100 lines show that the ten rows of the cancelled run
    // were replaced and not added to.
    EXPECT_EQ(again.CreateTextFileWithProgress(out.c_str(), all), bmReadExcel::Outcome::Completed);
    EXPECT_EQ(lines(readFile(out)).size(), 100u);
    EXPECT_EQ(all.texts.back(), "Importing Excel Row 100 of 100...");
    ASSERT_EQ(all.positions.size(), 100u);
    EXPECT_EQ(all.positions[0], 1);
    EXPECT_EQ(all.positions[32], 33);
    EXPECT_EQ(all.positions.back(), 100);
}

TEST_F(WorkbookTest, WorkbooksOfNoRowAndOneRowReachTheEndOfTheBar)
{
    struct Case {
        const char* name;
        int rows;
        std::vector<int32_t> positions;
        const char* text;
    };
    // The position is the percentage done, cut to a whole number: of three rows, 100 * 1 / 3 gives
    // 33, then 66, then 100. With no rows there is nothing to divide by, yet the bar must still be
    // sent to 100 once, and the text file is empty.
    const Case cases[] = {
        {"empty.xlsx", 0, {100}, ""},
        {"one.xlsx", 1, {100}, "2020\n"},
        {"three.xlsx", 3, {33, 66, 100}, "2020\n2021\n2022\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        lxw_workbook* book = workbook_new(file.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (int r = 0; r < c.rows; ++r) worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 0, 2020 + r, nullptr);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
        RecordingTracker tracker;
        bmReadExcel reader(session(file));
        EXPECT_EQ(reader.CreateTextFileWithProgress(path("out.txt").c_str(), tracker), bmReadExcel::Outcome::Completed);
        EXPECT_EQ(tracker.positions, c.positions);
        EXPECT_EQ(readFile(path("out.txt")), c.text);
    }
}

TEST_F(WorkbookTest, HandWrittenPackageWithPrefixesInlineTextAndCellsWithoutReferences)
{
    const std::string file = path("hand.xlsx");
    // Missing references are filled in by counting: the cells after B2 are C2 and D2, and the row
    // after row 2 is row 3. The last row would be row 4 by that count, but its cell names C5, and
    // the cell's reference wins. The two inline text pieces are joined, with _x0020_ read as a
    // blank.
    writeZip(file, {{"_rels/.rels", kRootRels},
                    {"xl/workbook.xml", kWorkbook},
                    {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                    {"xl/worksheets/sheet1.xml",
                     sheetXml("<x:row r=\"2\"><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>in</x:t><x:r><x:t>line_x0020_"
                              "text</x:t></x:r></x:is></x:c><x:c><x:v>7</x:v></x:c><x:c t=\"e\"><x:v>#N/A</x:v>"
                              "</x:c></x:row><x:row><x:c t=\"b\"><x:v>0</x:v></x:c></x:row>"
                              "<x:row><x:c r=\"C5\"><x:v>5</x:v></x:c></x:row>")}});
    // Rows 1 and 4 have no cells and give empty lines. The others are filled to four fields
    // because D2 is the last column used, and the boolean 0 shows as FALSE.
    EXPECT_EQ(convertOneCall(file), "\n \tinline text\t7\t#N/A\nFALSE\t \t \t \n\n \t \t5\t \n");
}

TEST_F(WorkbookTest, BadAndHostileWorkbooksAreRefusedWithTheFileNamed)
{
    const std::string notZip = path("text.xlsx");
    std::ofstream(notZip) << "Year\tRate\n2001\t1\n";
    const std::string doctype = path("doctype.xlsx");
    // The entity lol2 stands for lol twice, the pattern that makes a small file grow when nested
    // deeper. The expected message names the document type declaration, so the refusal does not
    // depend on how far the entities would expand.
    writeZip(doctype, {{"xl/workbook.xml", kWorkbook},
                       {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                       {"xl/worksheets/sheet1.xml",
                        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;\">]>"
                        "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row>"
                        "</sheetData></worksheet>"}});
    // Two megabytes of zeros pack into a few kilobytes; the test's cap is one megabyte.
    const std::string bomb = path("bomb.xlsx");
    // The padding is blanks after the closing tag, which XML allows, so the unpacked size is the
    // one reason to refuse this part. 2u << 20 is 2097152 bytes, and the few hundred of the sheet
    // itself still leave a number beginning with 2097.
    writeZip(bomb, {{"xl/workbook.xml", kWorkbook},
                    {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                    {"xl/worksheets/sheet1.xml", sheetXml("<x:row r=\"1\"><x:c><x:v>1</x:v></x:c></x:row>") +
                                                     std::string(2u << 20, ' ')}});
    // XFE is 24 * 676 + 6 * 26 + 5 = 16385, one column past the last.
    const std::string farColumn = path("far-column.xlsx");
    writeZip(farColumn, {{"xl/workbook.xml", kWorkbook},
                         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                         {"xl/worksheets/sheet1.xml", sheetXml("<x:row r=\"1\"><x:c r=\"XFE1\"><x:v>1</x:v></x:c></x:row>")}});
    const std::string farRow = path("far-row.xlsx");
    writeZip(farRow, {{"xl/workbook.xml", kWorkbook},
                      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                      {"xl/worksheets/sheet1.xml", sheetXml("<x:row r=\"1048577\"><x:c><x:v>1</x:v></x:c></x:row>")}});
    const std::string corners = path("corners.xlsx");
    // Both cells lie within the sheet's limits, but together they span it. The least text is
    // 1048576 line feeds plus two filled rows of 16384 one-byte fields and 16383 delimiters, 32767
    // each: 1114110 bytes. That can be known before a line is written.
    writeZip(corners, {{"xl/workbook.xml", kWorkbook},
                       {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                       {"xl/worksheets/sheet1.xml", sheetXml("<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>"
                                                             "<x:row r=\"1048576\"><x:c r=\"XFD1048576\"><x:v>1</x:v>"
                                                             "</x:c></x:row>")}});
    const std::string badShared = path("bad-shared.xlsx");
    // The package has no part with shared texts, so there are 0 of them and index 5 points to
    // nothing.
    writeZip(badShared, {{"xl/workbook.xml", kWorkbook},
                         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                         {"xl/worksheets/sheet1.xml", sheetXml("<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>5</x:v></x:c></x:row>")}});
    const std::string noSheet = path("no-sheet.xlsx");
    writeZip(noSheet, {{"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kWorkbookRels}});
    const std::string broken = path("broken.xlsx");
    writeZip(broken, {{"xl/workbook.xml", kWorkbook},
                      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}});
    const std::string notNumber = path("not-number.xlsx");
    // The value begins with digits, so a conversion that stops at the first odd character would
    // take it for 12; the whole text has to be a number.
    writeZip(notNumber, {{"xl/workbook.xml", kWorkbook},
                         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                         {"xl/worksheets/sheet1.xml", sheetXml("<x:row r=\"1\"><x:c r=\"C1\"><x:v>12abc</x:v></x:c></x:row>")}});
    const std::string legacyGarbage = path("garbage.xls");
    std::ofstream(legacyGarbage) << "this is no workbook";
    const std::string truncatedLegacy = path("truncated.xls");
    {
        // Half of a real workbook still begins as one, so it gets further into the legacy reader
        // than the garbage file, yet must end in the same message.
        const std::string whole = readFile(std::string(BM_TEST_DATA_DIR) + "/legacy.xls");
        std::ofstream(truncatedLegacy, std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    const std::string otherKind = path("data.csv");
    std::ofstream(otherKind) << "1,2\n";

    struct Case {
        std::string file;
        const char* expected;
    };
    const Case cases[] = {
        {path("missing.xlsx"), "does not exist"},
        {notZip, "is not an .xlsx workbook, or it is damaged or protected by a password"},
        {doctype, "'xl/worksheets/sheet1.xml' is not valid (it declares a document type)"},
        {bomb, "unpacks to 2097"},
        {farColumn, "cell XFE1 lies beyond the last column 16384 (XFD)"},
        {farRow, "row 1048577 lies beyond the last row 1048576"},
        {badShared, "cell A1 names the shared text 5, but there are 0"},
        {corners, "1048576 rows and 16384 columns give a text file of at least 1114110 bytes, more than the limit of "
                  "1048576 bytes"},
        {noSheet, "part 'xl/worksheets/sheet1.xml' is missing"},
        {broken, "is not valid (no element found at line 1)"},
        {notNumber, "cell C1 holds '12abc', which is not a number"},
        {legacyGarbage, "is not an .xls workbook, or it is damaged"},
        {truncatedLegacy, "is not an .xls workbook, or it is damaged"},
        {otherKind, "is not a workbook that can be converted (.xlsx or .xls)"},
    };
    // Both caps are one megabyte: the unpacked sheet of the padded package breaks the first, and
    // the two far corners break the second.
    bmReadExcelLimits limits;
    limits.maxPartBytes = 1u << 20;
    limits.maxTextFileBytes = 1u << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = path("out.txt");
        // An empty file already waits at the output path, as it does when the name comes from
        // CreateTemporaryTextFile. What becomes of it after the refusal is not checked here.
        std::ofstream(out) << "";
        bmReadExcel reader(session(c.file));
        reader.SetLimits(limits);
        try {
            reader.CreateTextFile(out.c_str());
            ADD_FAILURE() << "must be refused";
        } catch (const BmException& e) {
            const std::string message = e.GetErrorMessage();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_NE(message.find(c.file), std::string::npos) << message;
        }
    }
}

TEST_F(WorkbookTest, TextFileBeyondItsCapIsRefusedAndDeleted)
{
    const std::string file = path("long.xlsx");
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const std::string longText(1000, 'x');
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 20; ++c)
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), longText.c_str(), nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    bmReadExcelLimits limits;
    // A row is 20 texts of 1000 bytes, 19 tabs and a line feed, 20020 bytes in all. Four rows make
    // 80080 and the fifth would bring it to 100100, past the cap.
    limits.maxTextFileBytes = 100000;   // row 5 passes it
    bmReadExcel reader(session(file));
    reader.SetLimits(limits);
    const std::string out = path("long.txt");
    try {
        reader.CreateTextFile(out.c_str());
        ADD_FAILURE() << "must be refused";
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.GetErrorMessage()).find("beyond the limit of 100000 bytes at row 5"), std::string::npos)
            << e.GetErrorMessage();
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(WorkbookTest, LegacyWorkbookGivesItsCellsAsTheyAreShown)
{
    // legacy.xls is written by data/make_legacy_xls.py with an independent writer.
    const std::string text = convertOneCall(std::string(BM_TEST_DATA_DIR) + "/legacy.xls");
    // The date in the last row makes the sheet four columns wide, so the rows above it, the header
    // included, end in a blank fourth field. The empty third row stays an empty line.
    EXPECT_EQ(text,
              "Year\tRate\tRegion\t \n"
              "2001\t12.5\tZürich\t \n"
              "\n"
              "2002\t1,234.50\t \t2020-03-15\n");
}

// Each row of the fixture holds a label, a number under a number format and, as a text
// cell, what a spreadsheet shows for it (worked by hand in data/make_legacy_formats_xls.py):
// the number converts to that text.
TEST_F(WorkbookTest, LegacyNumberFormatsConvertToTheTextsTheCellsShow)
{
    const std::string text = convertOneCall(std::string(BM_TEST_DATA_DIR) + "/legacy_formats.xls");
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop ends when no line feed is left, with start just behind the last one; the check
    // after it then shows that no unfinished line remains.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line ends with a line feed";
    ASSERT_EQ(lines.size(), 13u) << text;
    EXPECT_EQ(lines[0], "Label\tValue\tShown");
    const char* const labels[] = {"thousands", "millions", "fixed",   "rounded", "percent", "negative",
                                  "date",      "month",    "iso",     "general", "year",    "literal"};
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // If the first tab is missing, a is npos and a + 1 wraps to 0, so the second search finds
        // nothing either. The check of b therefore covers both tabs.
        const size_t a = lines[i].find('\t'), b = lines[i].find('\t', a + 1);
        ASSERT_NE(b, std::string::npos);
        // Comparing the labels ties each line to its format, so a lost or swapped row is noticed
        // even if its two texts agree.
        EXPECT_EQ(lines[i].substr(0, a), labels[i - 1]);
        EXPECT_EQ(lines[i].substr(a + 1, b - a - 1), lines[i].substr(b + 1));
    }
}

TEST_F(WorkbookTest, FileKindsAndPrivateTemporaryFiles)
{
    struct Case {
        const char* name;
        bool served;
    };
    // The ending is compared without regard to case and needs its dot: "xlsx" alone is refused. A
    // null name gives false and does not crash.
    const Case cases[] = {{"a.xlsx", true}, {"B.XLSX", true}, {"c.xls", true},   {"d.xlsm", false},
                          {"e.csv", false}, {"xlsx", false},  {"f.txt", false}, {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(bmReadExcel::ServesFileKind(c.name), c.served) << (c.name ? c.name : "null");

    BmString first, second;
    bmReadExcel::CreateTemporaryTextFile(first);
    bmReadExcel::CreateTemporaryTextFile(second);
    EXPECT_NE(std::string(first.GetCString()), std::string(second.GetCString()));
    struct stat file {}, folder {};
    // The file has to exist, empty, as soon as the name is handed out, so two callers cannot be
    // given the same free name.
    ASSERT_EQ(::stat(first.GetCString(), &file), 0) << "the file is created, not only named";
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_size, 0);
    const std::string dir = fs::path(first.GetCString()).parent_path().string();
    ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
    // The mask keeps the permission bits and drops the file type; 0700 leaves access to the owner
    // alone. The second file must lie in the same folder.
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the folder is private";
    EXPECT_EQ(fs::path(second.GetCString()).parent_path().string(), dir);

    // The converter writes into the file it was given.
    const std::string workbook = writeGoldenWorkbook();
    bmReadExcel reader(session(workbook));
    reader.CreateTextFile(first.GetCString());
    EXPECT_EQ(readFile(first.GetCString()), kGolden);
    fs::remove(first.GetCString());
    fs::remove(second.GetCString());

    // Never over the workbook itself; the reader's earlier text file stays.
    const std::string before = readFile(workbook);
    const std::string earlier = path("earlier.txt");
    // One reader is used twice. The refused second call must leave both the workbook and the text
    // file of the first call untouched, so cleaning up after a failure may not delete the earlier
    // output.
    bmReadExcel itself(session(workbook));
    itself.CreateTextFile(earlier.c_str());
    EXPECT_THROW(itself.CreateTextFile(workbook.c_str()), BmException);
    EXPECT_EQ(readFile(workbook), before);
    EXPECT_EQ(readFile(earlier), kGolden);
}

}  // namespace

// A conversion killed mid-way left its text (up to the text cap) in the temporary folder for
// ever. The text closes at once, so only the marker of its process's folder can say it is
// still in use: kept while the converting process lives, removed by the next start after it.
TEST_F(WorkbookTest, AKilledConversionsTextGoesAtTheNextStartAndALiveOnesStays)
{
    // The workbook is written before the child starts, because the child converts it.
    const std::string workbook = writeGoldenWorkbook();
    bm_test::HeldChild child([this, &workbook]() {
        ::setenv("TMPDIR", m_dir.c_str(), 1);
        BmString name;
        bmReadExcel::CreateTemporaryTextFile(name);
        bmReadExcel reader(session(workbook));
        reader.CreateTextFile(name.GetCString());
        // The line feed marks the end of the name, where the parent cuts it off.
        return std::string(name.GetCString()) + '\n';
    });
    const std::string text = child.Text();
    ASSERT_FALSE(text.empty());
    const std::string converted = text.substr(0, text.find('\n'));
    const std::string root = path("bendmark-temp-" + std::to_string(::getuid()));
    // rfind from position 0 gives 0 only when the path begins with the root. The slash keeps a
    // folder whose name merely starts the same from matching.
    ASSERT_EQ(converted.rfind(root + "/", 0), 0u) << converted;
    EXPECT_EQ(readFile(converted), kGolden);

    // Another instance starting now leaves the live conversion's text.
    BmIO_RemoveStaleTemporaries(root);
    EXPECT_TRUE(fs::exists(converted));

    // The child must have ended before the second call, otherwise its folder still counts as in
    // use. The root lies in this test's own folder, so the one removal counted can come from no
    // other process.
    child.End();
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(root), 1);
    EXPECT_FALSE(fs::exists(converted));
    // The ended process's folder has to go along with its text. The root itself must remain, since
    // is_empty throws for a path that does not exist.
    EXPECT_TRUE(fs::is_empty(root));
}
