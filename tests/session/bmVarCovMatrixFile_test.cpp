// Variance-covariance matrix file: reading plain and gzip text, the checks and their messages, header removal.
#include "session/bmVarCovMatrixFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Data(const std::string& name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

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

TEST(bmVarCovMatrixFile, PlainAndGzipFilesReadTheSame)
{
    bmTextMatrix plain, gz;
    BmString message;
    ASSERT_TRUE(ReadVarianceCovarianceMatrix(Data("vcm_headers.txt"), '\t', plain, message, true, true, {}));
    ASSERT_TRUE(ReadVarianceCovarianceMatrix(Data("vcm_headers.txt.gz"), '\t', gz, message, true, true, {}));
    EXPECT_STREQ(message.GetCString(), "");
    // Blank lines and lines of spaces are skipped: a header row and three rows.
    ASSERT_EQ(plain.GetNumElements(), 4u);
    ASSERT_EQ(gz.GetNumElements(), 4u);
    for (uint32_t r = 0; r < 4; ++r) {
        ASSERT_EQ(plain.GetElement(r).GetNumElements(), 4u) << r;
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(plain.GetElement(r).GetElement(c), gz.GetElement(r).GetElement(c)) << r << "," << c;
    }
    EXPECT_STREQ(plain.GetElement(0).GetElement(0).GetCString(), "");
    EXPECT_STREQ(plain.GetElement(3).GetElement(3).GetCString(), "1,000.5");

    for (const char* file : {"vcm_headers.txt", "vcm_headers.txt.gz"}) {
        SCOPED_TRACE(file);
        bmTextMatrix matrix;
        BmString check;
        EXPECT_TRUE(LoadVarianceCovarianceMatrix(matrix, check, Data(file), '\t', 3, true, true, ',', '.'));
        EXPECT_STREQ(check.GetCString(), "");
        EXPECT_EQ(matrix.GetNumElements(), 4u); // the matrix keeps its headers
    }
}

TEST(bmVarCovMatrixFile, ChecksAndTheirMessages)
{
    struct Case {
        const char* what;
        std::string text;
        int n;
        bool headerRow, headerColumn;
        char delimiter;
        bool ok;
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
        const std::string path = WriteTemp("vcm_case_" + std::to_string(i++) + ".txt", c.text);
        bmTextMatrix matrix;
        BmString message;
        EXPECT_EQ(LoadVarianceCovarianceMatrix(matrix, message, path.c_str(), c.delimiter, c.n, c.headerRow,
                                               c.headerColumn, ',', '.'),
                  c.ok);
        EXPECT_EQ(std::string(message.GetCString()), c.message);
        std::remove(path.c_str());
    }
}

TEST(bmVarCovMatrixFile, MissingFile)
{
    bmTextMatrix matrix;
    BmString message("before. ");
    EXPECT_FALSE(LoadVarianceCovarianceMatrix(matrix, message, "/nonexistent/vcm.txt", '\t', 2, false, false, ',', '.'));
    EXPECT_STREQ(message.GetCString(),
                 "before. The Variance-Covariance Matrix file: /nonexistent/vcm.txt does not exist.\n");
}

TEST(bmVarCovMatrixFile, RemoveMatrixHeaders)
{
    bmTextMatrix text;
    for (int r = 0; r < 3; ++r) {
        BmVector<BmString> row;
        for (int c = 0; c < 3; ++c) row.AddElement(BmString(std::to_string(10 * r + c).c_str()));
        text.AddElement(row);
    }
    const bmTextMatrix both = RemoveMatrixHeaders(text, true, true);
    ASSERT_EQ(both.GetNumElements(), 2u);
    EXPECT_STREQ(both.GetElement(0).GetElement(0).GetCString(), "11");
    const bmTextMatrix columnOnly = RemoveMatrixHeaders(text, true, false);
    ASSERT_EQ(columnOnly.GetNumElements(), 3u);
    EXPECT_STREQ(columnOnly.GetElement(0).GetElement(0).GetCString(), "1");
    const bmTextMatrix rowOnly = RemoveMatrixHeaders(text, false, true);
    EXPECT_STREQ(rowOnly.GetElement(0).GetElement(0).GetCString(), "10");
    EXPECT_EQ(text.GetNumElements(), 3u); // the source stays whole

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

} // namespace
