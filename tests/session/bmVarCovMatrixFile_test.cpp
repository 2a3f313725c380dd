// Variance-covariance matrix file: reading plain and gzip text, the checks and their messages, header removal.
#include "session/bmVarCovMatrixFile.h"

#include "foundation/BmStringTokenizer.h"
#include "session/bmTools.h"
#include "session/detail/bmMatrixCellNumber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds matrix files to the reader and its checks and compares the verdict, the exact message and
// the cells with expected ones. Text goes to a temporary file through WriteTemp or WriteGzip, and
// the path is then handed to one of three entry points: ReadVarianceCovarianceMatrix for the text
// cells, LoadVarianceCovarianceMatrix for text cells plus checks, CheckVarianceCovarianceMatrix
// for checks plus numbers. Messages are appended to the caller's string, so the table tests start
// every case with a fresh one. The last test sets random files against PlainCheck, a second,
// straightforward writing of the same rules, so a change to a rule or a message has to be made
// there as well.
std::string Data(const std::string& name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

// Leaves the file in place for the caller to read and returns its path. Writing the same name
// again replaces the earlier content.
std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "/" + name;
    // Binary mode keeps the bytes as given. In text mode some platforms would turn "\n" into
    // "\r\n", and the line-end cases would no longer test what they say.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// Compressed twin of WriteTemp: the same text and the same directory, but written through zlib.
std::string WriteGzip(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "/" + name;
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    // gzclose flushes the compressor and writes the gzip trailer, so the file is complete only
    // after this call and must not be read before it.
    gzclose(f);
    return path;
}

// Expected messages for N = 3 and N = 2, compared character by character, so the double blanks
// before "There", "Variance-Covariance" and "and" belong to them. When both counts are wrong the
// column message comes first and the row message is joined directly to it, as in kColumns2 +
// kRows2.
const std::string kColumns3 =
    "The Variance-Covariance Matrix file does not have 3 columns.\n\nThere are 3 observations in the data file.  The "
    "Variance-Covariance Matrix file must contain 3 rows  and 3 columns.\n";
const std::string kRows3 =
    "The Variance-Covariance Matrix file does not have 3 rows.\n\nThere are 3 observations in the data file.  The "
    "Variance-Covariance Matrix file must contain 3 rows  and 3 columns.\n";
const std::string kColumns2 =
    "The Variance-Covariance Matrix file does not have 2 columns.\n\nThere are 2 observations in the data file.  The "
    "Variance-Covariance Matrix file must contain 2 rows  and 2 columns.\n";
const std::string kRows2 =
    "The Variance-Covariance Matrix file does not have 2 rows.\n\nThere are 2 observations in the data file.  The "
    "Variance-Covariance Matrix file must contain 2 rows  and 2 columns.\n";

// Reads one matrix from a plain and from a compressed data file, compares them cell by cell, then
// sends both through the checks as well.
TEST(bmVarCovMatrixFile, PlainAndGzipFilesReadTheSame)
{
    bmTextMatrix plain, gz;
    BmString message;
    ASSERT_TRUE(ReadVarianceCovarianceMatrix(Data("vcm_headers.txt"), '\t', plain, message, true, true, {}));
    ASSERT_TRUE(ReadVarianceCovarianceMatrix(Data("vcm_headers.txt.gz"), '\t', gz, message, true, true, {}));
    EXPECT_STREQ(message.GetCString(), "");
    // Blank lines and lines of spaces are skipped: a header row and three rows.
    ASSERT_EQ(plain.GetNumElements(), 4u);
    // The sizes are asserted, not just expected, because the loop below indexes both matrices up
    // to row 3.
    ASSERT_EQ(gz.GetNumElements(), 4u);
    for (uint32_t r = 0; r < 4; ++r) {
        ASSERT_EQ(plain.GetElement(r).GetNumElements(), 4u) << r;
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(plain.GetElement(r).GetElement(c), gz.GetElement(r).GetElement(c)) << r << "," << c;
    }
    // The corner where the header row meets the header column is an empty cell. It still takes a
    // place, otherwise the column labels would shift one to the left.
    EXPECT_STREQ(plain.GetElement(0).GetElement(0).GetCString(), "");
    // The text matrix holds the cell as written, thousands comma included. Turning it into a
    // number is left to the checks, which are told below that ',' groups thousands.
    EXPECT_STREQ(plain.GetElement(3).GetElement(3).GetCString(), "1,000.5");

    for (const char* file : {"vcm_headers.txt", "vcm_headers.txt.gz"}) {
        SCOPED_TRACE(file);
        bmTextMatrix matrix;
        BmString check;
        // N is 3 although four rows are read: the header row and the header column are not counted
        // against the number of observations.
        EXPECT_TRUE(LoadVarianceCovarianceMatrix(matrix, check, Data(file), '\t', 3, true, true, ',', '.'));
        EXPECT_STREQ(check.GetCString(), "");
        EXPECT_EQ(matrix.GetNumElements(), 4u); // the matrix keeps its headers
    }
}

// Runs small files through LoadVarianceCovarianceMatrix and pins the whole message for each kind
// of fault. Counts are judged before cells, so a file of the wrong size gets no message about its
// values.
TEST(bmVarCovMatrixFile, ChecksAndTheirMessages)
{
    // One file text, the way to read it and the expected outcome. For example "1,000.5" cut at
    // commas gives the two cells "1" and "000.5", one more than N = 1 allows, so the column
    // message is expected and not a number fault.
    struct Case {
        const char* what;
        std::string text;
        // Number of observations, which is the number of rows and columns wanted once headers are
        // set aside. With both headers and n = 3 the text has four rows of four cells.
        int n;
        bool headerRow, headerColumn;
        char delimiter;
        bool ok;
        // Complete expected text, empty for a valid file. Symmetry is judged on the cell texts,
        // which is why "0.5" against ".5" is reported although the numbers are equal.
        std::string message;
    } cases[] = {
        {"valid without headers", "1\t0.5\n0.5\t2\n", 2, false, false, '\t', true, ""},
        {"blank lines anywhere", "\n   \n1\t0.5\n\n0.5\t2\n  \n", 2, false, false, '\t', true, ""},
        {"trailing tab gives an empty last cell", "1\t0.5\t\n0.5\t2\t\n", 2, false, false, '\t', false, kColumns2},
        {"three by three for two", "1;0;0\n0;1;0\n0;0;1\n", 2, false, false, ';', false, kColumns2 + kRows2},
        {"one row short of a cell", "1,2,3\n2,1\n3,1,1\n", 3, false, false, ',', false, kColumns3},
        {"rows missing", "1 0 0\n0 1 0\n", 3, false, false, ' ', false, kRows3},
        {"not symmetrical as text", "1\t0.5\n.5\t2\n", 2, false, false, '\t', false,
         "The Variance-Covariance Matrix is not symmetrical.\nCell (1, 2) does not equal cell (2, 1)\n"},
        {"not a number", "1\tx\nx\t2\n", 2, false, false, '\t', false,
         "The Variance-Covariance Matrix file contains a value in cell (1, 2) that is not a number.  Value: x\n"},
        {"zero on the diagonal", "1\t0.5\n0.5\t0\n", 2, false, false, '\t', false,
         "The Variance-Covariance Matrix file conatins a value in cell (2, 2) that is not positive.  All values along the "
         "diagonal must be positive numbers. Value: 0.000000\n"},
        {"negative on the diagonal", "-1\t0.5\n0.5\t1\n", 2, false, false, '\t', false,
         "The Variance-Covariance Matrix file conatins a value in cell (1, 1) that is not positive.  All values along the "
         "diagonal must be positive numbers. Value: -1.000000\n"},
        {"headers of both kinds", "x\ta\tb\tc\nr\t1\t0\t0\nr\t0\t1\t0\nr\t0\t0\t1\n", 3, true, true, '\t', true, ""},
        {"comma delimiter splits 1,000.5", "1,000.5\n", 1, false, false, ',', false,
         "The Variance-Covariance Matrix file does not have 1 columns.\n\nThere are 1 observations in the data file.  The "
         "Variance-Covariance Matrix file must contain 1 rows  and 1 columns.\n"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The running index gives every case a file name of its own, so a case cannot read what
        // another one left behind.
        const std::string path = WriteTemp("vcm_case_" + std::to_string(i++) + ".txt", c.text);
        bmTextMatrix matrix;
        BmString message;
        // An expectation, not an assertion, so that after a wrong verdict the message is still
        // compared and the temporary file is still removed.
        EXPECT_EQ(LoadVarianceCovarianceMatrix(matrix, message, path.c_str(), c.delimiter, c.n, c.headerRow,
                                               c.headerColumn, ',', '.'),
                  c.ok);
        EXPECT_EQ(std::string(message.GetCString()), c.message);
        std::remove(path.c_str());
    }
}

// A path that cannot be opened gives false and a message that names the path.
TEST(bmVarCovMatrixFile, MissingFile)
{
    bmTextMatrix matrix;
    // The text already in the string must survive: the loader adds its message behind it and does
    // not overwrite.
    BmString message("before. ");
    EXPECT_FALSE(LoadVarianceCovarianceMatrix(matrix, message, "/nonexistent/vcm.txt", '\t', 2, false, false, ',', '.'));
    EXPECT_STREQ(message.GetCString(),
                 "before. The Variance-Covariance Matrix file: /nonexistent/vcm.txt does not exist.\n");
}

// Cuts the first row, the first column or both from a copy, for text and for numeric matrices.
TEST(bmVarCovMatrixFile, RemoveMatrixHeaders)
{
    bmTextMatrix text;
    for (int r = 0; r < 3; ++r) {
        BmVector<BmString> row;
        // Each cell names its own origin as row digit and column digit: "12" comes from row 1,
        // column 2. After a cut the first cell therefore shows which row and column were dropped.
        for (int c = 0; c < 3; ++c) row.AddElement(BmString(std::to_string(10 * r + c).c_str()));
        text.AddElement(row);
    }
    const bmTextMatrix both = RemoveMatrixHeaders(text, true, true);
    ASSERT_EQ(both.GetNumElements(), 2u);
    EXPECT_STREQ(both.GetElement(0).GetElement(0).GetCString(), "11");
    // The second argument drops the first column and the third the first row: here "1" is row 0,
    // column 1. This is the reverse of the row-then-column order of the header flags in
    // LoadVarianceCovarianceMatrix, and as both are bool a mix-up would compile.
    const bmTextMatrix columnOnly = RemoveMatrixHeaders(text, true, false);
    ASSERT_EQ(columnOnly.GetNumElements(), 3u);
    EXPECT_STREQ(columnOnly.GetElement(0).GetElement(0).GetCString(), "1");
    const bmTextMatrix rowOnly = RemoveMatrixHeaders(text, false, true);
    EXPECT_STREQ(rowOnly.GetElement(0).GetElement(0).GetCString(), "10");
    EXPECT_EQ(text.GetNumElements(), 3u); // the source stays whole

    // The numeric overload on two rows of {0, 2.5}: without the first row and the first column a
    // single cell, 2.5, remains.
    bmNumericMatrix numbers;
    BmVector<double> row;
    row.AddElement(0.0);
    row.AddElement(2.5);
    numbers.AddElement(row);
    numbers.AddElement(row);
    const bmNumericMatrix cut = RemoveMatrixHeaders(numbers, true, true);
    ASSERT_EQ(cut.GetNumElements(), 1u);
    ASSERT_EQ(cut.GetElement(0).GetNumElements(), 1u);
    EXPECT_EQ(cut.GetElement(0).GetElement(0), 2.5);
}

// Cell texts as IsANumber reads them, by the quick way for plain decimals and the long way
// for the rest: the same verdict and the same bits, in both separator conventions and in
// the odd ones (which always take the long way).
TEST(bmVarCovMatrixFile, ACellIsANumberExactlyWhenIsANumberSaysSo)
{
    // Hand-picked edges: signs without digits, separators at either end, misplaced grouping,
    // blanks, exponents, hexadecimal, and digit strings with more digits than a double can hold.
    // 400 nines lie beyond the largest double, about 1.8e308, so overflow must be treated alike by
    // both ways too.
    std::vector<std::string> texts = {"0", "1", "-1", "+2", "0.5", ".5", "5.", "-.5", "+.", ".", "-", "", "0,5", ",5",
                                      "5,", "1,000.5", "1.000,5", "1,00", "1.5.5", "1,5,5", " 1", "1 ", "1e3", "1E-3",
                                      "nan", "inf", "0x1p3", "00012.340", "0.1000000000000000055511151231257827",
                                      "123456789012345678901234567890.5", std::string(400, '9'), std::string(400, '9') + ".5",
                                      "1" + std::string(70, '0') + ",5", "-0", "-0.", "--1", "1-", "\t1"};
    // Random texts of the characters a cell may hold.
    std::mt19937 random(20261218u);
    // 16 characters, enough to form valid numbers as well as near misses such as "1-" or ".,5".
    // The generator has a fixed seed, so a failing text turns up again on the next run.
    const std::string alphabet = "0123456789.,+-e ";
    for (int k = 0; k < 20000; ++k) {
        std::string t;
        // Lengths run from 0 to 7, so empty texts are drawn as well.
        const int n = static_cast<int>(random() % 8);
        for (int c = 0; c < n; ++c) t.push_back(alphabet[random() % alphabet.size()]);
        texts.push_back(t);
    }
    // Pairs of thousands separator and decimal separator. The first two are the usual conventions;
    // the others use one character for both roles, a blank, or a null character.
    const char separators[][2] = {{',', '.'}, {'.', ','}, {'.', '.'}, {',', ','}, {' ', '.'}, {'\0', '.'}, {'.', ' '}};
    for (const auto& pair : separators) {
        for (const std::string& t : texts) {
            SCOPED_TRACE("\"" + t + "\" thousands '" + pair[0] + "' decimal '" + pair[1] + "'");
            double dExpected = 0.0, dGot = 0.0;
            const bool bExpected = IsANumber(dExpected, t.c_str(), pair[0], pair[1], true);
            // IsANumber is the yardstick, so no verdict is written down here. The assertion stops
            // at the first difference, since one defect could otherwise be reported for many of
            // the roughly 140,000 combinations.
            ASSERT_EQ(bmSessionDetail::ReadMatrixCellNumber(dGot, t.c_str(), pair[0], pair[1]), bExpected);
            if (bExpected) {
                // Comparing bytes is stricter than ==, which takes -0 and 0 as equal and a NaN as
                // different from itself. The value is compared only for accepted texts.
                ASSERT_EQ(std::memcmp(&dGot, &dExpected, sizeof dGot), 0) << dGot << " " << dExpected;
            }
        }
    }
}

// The numbers of a checked file, without its headers.
std::vector<std::vector<double>> Numbers(const bmNumericMatrix& m)
{
    // Copies into standard vectors, which can be compared in one step with the values written in
    // the case table.
    std::vector<std::vector<double>> out;
    for (const BmVector<double>& row : m) out.emplace_back(row.begin(), row.end());
    return out;
}

// Start of the message for cell (1, 2). The case adds the offending cell text and the line end.
const std::string kNotANumber12 =
    "The Variance-Covariance Matrix file contains a value in cell (1, 2) that is not a number.  Value: ";

// Matrix files as users write them, through the reader and its checks: line ends of every
// kind, a byte-order mark, decimal commas, labels, blank lines, delimiters at the ends.
TEST(bmVarCovMatrixFile, FilesAsUsersWriteThem)
{
    // One file with its layout and what both CheckVarianceCovarianceMatrix and
    // LoadVarianceCovarianceMatrix must make of it. There is no verdict field: an empty message
    // means the file passes.
    struct Case {
        const char* what;
        std::string text;
        bool gzip;
        char delimiter;
        bool headerRow, headerColumn;
        char thousands, decimal;
        int n;                 // observations
        // Checked for failing files too, since the text matrix stays filled when the checks reject
        // it: the file with a row missing a cell still yields 3 rows.
        int rowsRead;          // rows of text cells, headers included
        // Just the first cell fault in row order is reported. With rows "1 x 7", "x 1 0", "8 0 1"
        // the x in cell (1, 2) comes before the mismatch of 7 and 8 in cell (1, 3). Within one
        // cell symmetry is judged first, so x against y counts as asymmetry and not as a bad
        // number.
        std::string message;   // empty: the file passes
        // Expected numbers without headers, left empty for files that fail, where they are not
        // compared.
        std::vector<std::vector<double>> values;
    } cases[] = {
        {"spreadsheet export: byte-order mark, CRLF, both headers", "\xEF\xBB\xBF\tY1990\tY1991\r\nY1990\t1.5\t0.25\r\n"
         "Y1991\t0.25\t2\r\n", false, '\t', true, true, ',', '.', 2, 3, "", {{1.5, 0.25}, {0.25, 2}}},
        {"the same compressed", "\xEF\xBB\xBF\tY1990\tY1991\r\nY1990\t1.5\t0.25\r\nY1991\t0.25\t2\r\n", true, '\t',
         true, true, ',', '.', 2, 3, "", {{1.5, 0.25}, {0.25, 2}}},
        {"decimal commas, semicolons, thousands points", "1.000,5;0,25\n0,25;2,\n", false, ';', false, false, '.', ',',
         2, 2, "", {{1000.5, 0.25}, {0.25, 2}}},
        {"decimal commas read with the decimal point", "1,5;0,25\n0,25;2\n", false, ';', false, false, ',', '.', 2, 2,
         "The Variance-Covariance Matrix file contains a value in cell (1, 1) that is not a number.  Value: 1,5\n", {}},
        {"labels with blanks in a header row only", "year one,year two\n4,1\n1,4\n", false, ',', true, false, ',', '.', 2,
         3, "", {{4, 1}, {1, 4}}},
        {"a header column only", "a 1 0.5\nb 0.5 1\n", false, ' ', false, true, ',', '.', 2, 2, "", {{1, 0.5}, {0.5, 1}}},
        {"blank lines, lines of blanks, CRLF", "\r\n   \r\n1\t0.5\r\n\r\n0.5\t2\r\n  \r\n", false, '\t', false, false,
         ',', '.', 2, 2, "", {{1, 0.5}, {0.5, 2}}},
        {"old Mac line ends", "1\t0.5\r0.5\t2\r", false, '\t', false, false, ',', '.', 2, 2, "", {{1, 0.5}, {0.5, 2}}},
        {"a delimiter after each row", "1,0.5,\n0.5,2,\n", false, ',', false, false, ',', '.', 2, 2, kColumns2, {}},
        {"blanks after tabs are dropped, before them kept", "1\t  0.5\n0.5 \t2\n", false, '\t', false, false, ',',
         '.', 2, 2, "The Variance-Covariance Matrix is not symmetrical.\nCell (1, 2) does not equal cell (2, 1)\n", {}},
        {"tabs in a file read with blanks", "1\t0.5\n0.5\t2\n", false, ' ', false, false, ',', '.', 2, 2, kColumns2, {}},
        {"two blanks give an empty cell", "1  0.5\n0.5 2\n", false, ' ', false, false, ',', '.', 2, 2, kColumns2, {}},
        {"first row wider than the rows are many", "1;0;0\n0;1;0\n", false, ';', false, false, ',', '.', 2, 2,
         kColumns2, {}},
        {"a row missing a cell", "1,2,3\n2,1\n3,1,1\n", false, ',', false, false, ',', '.', 3, 3, kColumns3,
         {}},
        {"row-major order: a number fault before a later asymmetry", "1\tx\t7\nx\t1\t0\n8\t0\t1\n", false, '\t',
         false, false, ',', '.', 3, 3, kNotANumber12 + "x\n", {}},
        {"row-major order: an asymmetry before a later diagonal fault", "1\t0\t7\n0\t0\t0\n8\t0\t1\n", false, '\t',
         false, false, ',', '.', 3, 3,
         "The Variance-Covariance Matrix is not symmetrical.\nCell (1, 3) does not equal cell (3, 1)\n", {}},
        {"symmetry comes before the number of the same cell", "1\tx\ny\t1\n", false, '\t', false, false, ',', '.', 2, 2,
         "The Variance-Covariance Matrix is not symmetrical.\nCell (1, 2) does not equal cell (2, 1)\n", {}},
        {"the diagonal value printed as a double", "1\t0\n0\t-0.25\n", false, '\t', false, false, ',', '.', 2, 2,
         "The Variance-Covariance Matrix file conatins a value in cell (2, 2) that is not positive.  All values along the "
         "diagonal must be positive numbers. Value: -0.250000\n", {}},
        {"an empty cell is the number 0", "1\t\n\t1\n", false, '\t', false, false, ',', '.', 2, 2, "", {{1, 0}, {0, 1}}},
        {"an empty diagonal cell is 0, not positive", "\t0\n0\t1\n", false, '\t', false, false, ',', '.', 2, 2,
         "The Variance-Covariance Matrix file conatins a value in cell (1, 1) that is not positive.  All values along the "
         "diagonal must be positive numbers. Value: 0.000000\n", {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "vcm_user_" + std::to_string(i++) + (c.gzip ? ".txt.gz" : ".txt");
        const std::string path = c.gzip ? WriteGzip(name, c.text) : WriteTemp(name, c.text);
        // The members are filled by position: delimiter, header row, header column, thousands,
        // decimal. Neighbours share a type, so swapping two of them would compile and quietly
        // change the meaning.
        const bmVarCovLayout layout{c.delimiter, c.headerRow, c.headerColumn, c.thousands, c.decimal};
        BmString message;
        bmNumericMatrix values;
        // The first entry point, which also hands back the converted numbers. The expected verdict
        // is derived from the message.
        EXPECT_EQ(CheckVarianceCovarianceMatrix(path.c_str(), layout, c.n, message, &values), c.message.empty());
        EXPECT_EQ(std::string(message.GetCString()), c.message);
        if (c.message.empty()) {
            EXPECT_EQ(Numbers(values), c.values);
        }
        {
            // The second entry point gets its own matrix and message and must reach the same
            // verdict with the same words.
            bmTextMatrix text;
            BmString partMessage;
            EXPECT_EQ(LoadVarianceCovarianceMatrix(text, partMessage, path.c_str(), c.delimiter, c.n, c.headerRow,
                                                   c.headerColumn, c.thousands, c.decimal),
                      c.message.empty());
            EXPECT_EQ(std::string(partMessage.GetCString()), c.message);
            EXPECT_EQ(static_cast<int>(text.GetNumElements()), c.rowsRead);
        }
        std::remove(path.c_str());
    }
}

// The checks as they read when written out plainly: every cell a string of its own, the
// counts first, then cell by cell in row order symmetry, number, diagonal. N < 0 stands for
// the file's own number of matrix rows.
bool PlainCheck(const std::string& path, char delimiter, int n, bool headerRow, bool headerColumn, std::string& message)
{
    std::vector<std::vector<std::string>> rows;
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string all;
    // ch is an int so that a byte of 0xFF stays distinct from EOF. Held in a char, the two could
    // be confused and the reading cut short.
    for (int ch; (ch = std::fgetc(f)) != EOF;) all.push_back(static_cast<char>(ch));
    std::fclose(f);
    size_t start = 0;
    // The bound includes all.size() so that a last line without "\n" is still handled. When the
    // text does end in "\n" the extra round sees an empty line, which is skipped, and start then
    // moves past the end.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        // Every "\r" is dropped, so "\r\n" reads like "\n". A file with "\r" alone would become
        // one long line here, which is why the random files use just the other two line ends.
        std::string line;
        for (size_t k = start; k < end; ++k)
            if (all[k] != '\r') line.push_back(all[k]);
        start = end + 1;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        // Trimming takes blanks but not tabs. A line holding a single tab therefore remains a row,
        // and with a blank as delimiter the empty cells at either end of a line vanish before the
        // split.
        if (line.empty()) continue;
        // The tokenizer takes its delimiters as a C string, so the one character needs a
        // terminator.
        const char delimiters[2] = {delimiter, '\0'};
        BmStringTokenizer tokens(line.c_str(), delimiters);
        std::vector<std::string> row;
        for (uint32_t k = 0; k < tokens.GetNumTokens(); ++k) row.emplace_back(tokens.GetToken(static_cast<int32_t>(k)).GetCString());
        rows.push_back(row);
    }
    // Four rows with a header row give n = 3. This has to be settled before the lambda below is
    // called, because it captures n by reference and prints it.
    if (n < 0) n = static_cast<int>(rows.size()) - (headerRow ? 1 : 0);
    const auto count = [&](const char* what) {
        message += "The Variance-Covariance Matrix file does not have " + std::to_string(n) + " " + what +
                   ".\n\nThere are " + std::to_string(n) + " observations in the data file.  The Variance-Covariance "
                   "Matrix file must contain " + std::to_string(n) + " rows  and " + std::to_string(n) + " columns.\n";
    };
    // Every row takes part, the header row included, yet the message is given once however many
    // rows have the wrong width.
    bool columns = true;
    for (const auto& row : rows)
        if (static_cast<int>(row.size()) - (headerColumn ? 1 : 0) != n) columns = false;
    if (!columns) count("columns");
    // The row count is judged even after a column fault, so both messages can appear together.
    // Past this point both counts are right, which the indexing of the cells below depends on.
    if (static_cast<int>(rows.size()) - (headerRow ? 1 : 0) != n) {
        count("rows");
        return false;
    }
    if (!columns) return false;
    const size_t r0 = headerRow ? 1 : 0, c0 = headerColumn ? 1 : 0;
    // i and j count from 1 as in the messages; r0 and c0 skip the headers. With both headers, cell
    // (1, 2) is rows[1][2].
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const std::string& cell = rows[r0 + i - 1][c0 + j - 1];
            // Compares texts, not values. On the diagonal a cell meets itself and always passes.
            if (cell != rows[r0 + j - 1][c0 + i - 1]) {
                message += "The Variance-Covariance Matrix is not symmetrical.\nCell (" + std::to_string(i) + ", " +
                           std::to_string(j) + ") does not equal cell (" + std::to_string(j) + ", " + std::to_string(i) +
                           ")\n";
                return false;
            }
            double d = 0.0;
            // The separators are fixed here, so the layout used by the random test must name ','
            // and '.' too.
            if (!IsANumber(d, cell.c_str(), ',', '.', true)) {
                message += "The Variance-Covariance Matrix file contains a value in cell (" + std::to_string(i) + ", " +
                           std::to_string(j) + ") that is not a number.  Value: " + cell + "\n";
                return false;
            }
            // Written as a negation so that a NaN, for which every comparison is false, is
            // rejected along with zero and negative values.
            if (i == j && !(d > 0.0)) {
                // BmString does the formatting so that the digits agree with the expected style,
                // such as 0.000000 for 0.
                BmString value;
                value << d;
                message += "The Variance-Covariance Matrix file conatins a value in cell (" + std::to_string(i) + ", " +
                           std::to_string(j) + ") that is not positive.  All values along the diagonal must be positive "
                           "numbers. Value: " + value.GetCString() + "\n";
                return false;
            }
        }
    return true;
}

// Random small files with every kind of fault, alone and together: the one reading gives
// the verdict and the message of the plain checks, for a given N and for the file's own size.
TEST(bmVarCovMatrixFile, OneReadingGivesTheVerdictOfThePlainChecks)
{
    std::mt19937 random(1812u);
    // Twelve texts, a number repeated as % 12 below, so a new entry needs both draws changed.
    // "0.5" and ".5" are equal numbers but unequal texts, and "1,000.5" becomes two cells when the
    // delimiter is a comma.
    const char* pool[] = {"1", "0.5", ".5", "2", "x", "0", "-1", "1,000.5", " 3", "", "0.25", "3 "};
    const char delimiters[] = {'\t', ',', ';', ' '};
    int failures = 0;
    for (int k = 0; k < 3000; ++k) {
        const int n = 1 + static_cast<int>(random() % 4);
        const char delimiter = delimiters[random() % 4];
        const bool headerRow = random() % 3 == 0, headerColumn = random() % 3 == 0;
        // A symmetric matrix of pool texts, then a few faults.
        std::vector<std::vector<std::string>> cells(static_cast<size_t>(n), std::vector<std::string>(static_cast<size_t>(n)));
        // Fills the upper triangle and mirrors it, so before any fault is added the matrix is
        // symmetrical as text.
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) cells[i][j] = cells[j][i] = pool[random() % 12];
        // Zero to two cells are overwritten. A draw may hit the diagonal or repeat the text
        // already there, so it need not cause a fault.
        for (int f = static_cast<int>(random() % 3); f > 0; --f) cells[random() % n][random() % n] = pool[random() % 12];
        // The row widths are disturbed while there are still exactly n rows, which keeps random()
        // % n in range. Rows are added or removed after that.
        if (random() % 6 == 0) cells[random() % n].push_back("1");
        // With n = 1 and no header column this can leave an empty line, which counts as no row at
        // all.
        if (random() % 6 == 0) cells[random() % n].pop_back();
        if (random() % 8 == 0) cells.push_back(std::vector<std::string>(static_cast<size_t>(n), "1"));
        if (random() % 8 == 0 && cells.size() > 1) cells.pop_back();
        std::string text;
        const char* end = random() % 2 == 0 ? "\n" : "\r\n";
        if (headerRow) {
            text += headerColumn ? std::string("h") + delimiter : "";
            // std::string(0, delimiter) is empty, so the delimiter stands between the labels and
            // not in front of the first.
            for (int j = 0; j < n; ++j) text += std::string(j > 0 ? 1 : 0, delimiter) + "c" + std::to_string(j);
            text += end;
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            // Now and then a line of two blanks goes before a row. It must not count as a row.
            if (random() % 5 == 0) text += std::string("  ") + end;
            if (headerColumn) text += "r" + std::to_string(i) + delimiter;
            for (size_t j = 0; j < cells[i].size(); ++j) text += std::string(j > 0 ? 1 : 0, delimiter) + cells[i][j];
            text += end;
        }
        const std::string path = WriteTemp("vcm_random.txt", text);
        // Every file is judged twice: for the size it was built with, and for the number of rows
        // it actually holds.
        for (const int given : {n, -1}) {
            std::string expected;
            const bool ok = PlainCheck(path, delimiter, given, headerRow, headerColumn, expected);
            // The file's own size, as a run takes it: its rows, the header row aside.
            bmTextMatrix counted;
            BmString message;
            // Reads without checking, just to count the rows. PlainCheck works out this size
            // itself from -1, while the function under test is given the finished number.
            ReadVarianceCovarianceMatrix(path.c_str(), delimiter, counted, message, false, false, {});
            const int own = static_cast<int>(counted.GetNumElements()) - (headerRow ? 1 : 0);
            const bmVarCovLayout layout{delimiter, headerRow, headerColumn, ',', '.'};
            // With nullptr no numbers are handed back; the verdict and the message are what is
            // compared here.
            const bool got =
                CheckVarianceCovarianceMatrix(path.c_str(), layout, given < 0 ? own : given, message, nullptr);
            if (got != ok || expected != message.GetCString()) {
                ADD_FAILURE() << "file:\n" << text << "\nN " << given << "\nexpected: " << expected
                              << "\ngot: " << message.GetCString();
                // Ends the test at the sixth failure, since each one prints a whole file.
                if (++failures > 5) return;
            }
        }
    }
}

} // namespace
