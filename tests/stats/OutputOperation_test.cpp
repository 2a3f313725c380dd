// OutputOperation and stringrelated: diagnostic file text and number text, as golden text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "stats/OutputOperation.h"
#include "stats/stringrelated.h"

namespace {

// Reads in binary mode so that line ends are compared as written. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OutputOperation, AppendsTitledMatrices)
{
    // One file per process: several builds may run this test at the same moment.
    const std::string path = testing::TempDir() + "bm_output_operation_" + std::to_string(::getpid()) + ".txt";
    const BmString name(path.c_str());
    // The append calls add to whatever the file holds, so it must start empty.
    OutputOperation::clearFile(name);
    EXPECT_EQ(readAll(path), "");
    Matrix M(2, 2);
    M(1, 1) = 1;
    M(1, 2) = 2;
    M(2, 1) = 3;
    M(2, 2) = 4;
    OutputOperation::appendMatrix(name, "M", M, "%.1f");
    // The format applies to each number and a comma follows every one, including the last in a
    // row. The spelling of the dimension line is part of the expected output.
    EXPECT_EQ(readAll(path), "\nM\nDinmenstions:(2,2)\n1.0,2.0,\n3.0,4.0,\n");

    TwoDimensionArray<double> A(1, 3);
    A[0][0] = 0.5;
    A[0][1] = -1.25;
    A[0][2] = 100;
    OutputOperation::appendArray(name, A, "%g");
    // appendArray writes no title or blank line, and the matrix text before it must be kept.
    EXPECT_EQ(readAll(path), "\nM\nDinmenstions:(2,2)\n1.0,2.0,\n3.0,4.0,\nDinmenstions:(1,3)\n0.5,-1.25,100,\n");

    OutputOperation::clearFile(name);
    EXPECT_EQ(readAll(path), "");
    std::remove(path.c_str());
}

TEST(OutputOperation, UnopenableFileIsSkippedSilently)
{
    // The parent folder does not exist, so opening for writing cannot create the file.
    const BmString name("/nonexistent-folder-for-bendmark-tests/out.txt");
    Matrix M(1, 1);
    M(1, 1) = 1;
    EXPECT_NO_THROW(OutputOperation::clearFile(name));
    EXPECT_NO_THROW(OutputOperation::appendMatrix(name, "T", M, "%f"));
}

TEST(stringrelated, DoubleToStringHasFourteenDecimals)
{
    // Digits beyond double precision are printed, not padded with zeros, as 123456.78901234567456
    // shows. 1e-15 is below half of the last decimal and rounds to zero.
    struct Case {
        double x;
        const char* text;
    } cases[] = {{0.1, "0.10000000000000"}, {-2.5, "-2.50000000000000"}, {0.0, "0.00000000000000"},
                 {123456.78901234567, "123456.78901234567456"}, {1e-15, "0.00000000000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(stringrelated::doubleToString(c.x).GetCString(), c.text);
    }
}

} // namespace
