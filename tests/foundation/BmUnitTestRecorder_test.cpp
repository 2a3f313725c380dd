// Tests of the unit-test recorder: the line kinds, the exact file bytes and reading files back.
#include "foundation/BmUnitTestRecorder.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Copies a line into plain strings, which the test framework can compare and print cell by cell.
std::vector<std::string> cells(const UnitTestLine& line)
{
    std::vector<std::string> out;
    for (const BmString& c : line) out.emplace_back(c.GetCString());
    return out;
}

std::string folder()
{
    // The process id keeps test processes running at the same time out of each other's files.
    // Tests within one process get the same folder, so each removes it when done. The slash at the
    // end is needed because file names are appended directly.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bm_recorder_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

std::string readAll(const std::string& path)
{
    // Binary mode keeps \r\n as two bytes on every platform. A file that cannot be opened gives an
    // empty string, just as an empty file does, so a caller expecting no bytes has to check
    // separately that the file exists.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ColumnVector five()
{
    ColumnVector v(5);
    // Vector elements are numbered from 1, and dividing by 10.0 keeps the fractions: 0.1 to 0.5.
    for (int32_t i = 1; i <= 5; ++i) v(i) = i / 10.0;
    return v;
}

using Cells = std::vector<std::string>;

}  // namespace

TEST(BmUnitTestRecorder, LineKinds)
{
    const std::string eq(44, '=');
    const std::string hy(44, '-');
    // Each value spells its own row and column, 11 to 23, so the recorded order shows that the
    // matrix is written row by row.
    Matrix m(2, 3);
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 1; j <= 3; ++j) m(i, j) = 10 * i + j;
    RowVector row(2);
    row(1) = 2.0;
    row(2) = -1234.5;
    // OneDimensionArray is indexed from 0, unlike the vectors and the matrix, which start at 1.
    OneDimensionArray<double> doubles(2);
    doubles[0] = 0.05;
    // Too small for nine decimals: the digits all become zero but the minus sign remains, giving
    // "-0.000000000".
    doubles[1] = -0.0000000004;
    // Only the first of the two vectors gets a size. The second keeps its default state and must
    // be recorded with a count of 0 and no values.
    OneDimensionArray<ColumnVector> arrays(2);
    arrays[0].ReSize(1);
    arrays[0](1) = 1.0;

    UnitTestLineList list;
    UnitTest_AddFileType(&list, "GridSearch");
    UnitTest_AddSectionType(&list, "Parameters");
    // The flag decides whether the line ends with a cell of 44 hyphens.
    UnitTest_AddFunction(&list, true, "calc_APC_MethodSet");
    UnitTest_AddFunction(&list, false, "CalculateAAPC");
    UnitTest_AddLongVariable(&list, 25, "lNY");
    UnitTest_AddLongVariable(&list, -7, "neg");
    UnitTest_AddDoubleVariable(&list, 0.1, "d");
    UnitTest_AddDoubleVariable(&list, 2.0, "two");
    UnitTest_AddString(&list, "strSpecialCalc", "");
    UnitTest_AddBoolVariable(&list, true, "t");
    UnitTest_AddBoolVariable(&list, false, "f");
    UnitTest_AddOneDimensionArrayDouble(&list, doubles, "capdYWY");
    // The last argument limits how many values are recorded. 2 takes the first two, 7 is cut down
    // to the five that exist, and leaving it out records all of them. The count cell shows the
    // number actually written.
    UnitTest_AddColumnVector(&list, "cv", five(), 2);
    UnitTest_AddColumnVector(&list, "cv", five(), 5);
    UnitTest_AddColumnVector(&list, "cv", five(), 7);
    UnitTest_AddColumnVector(&list, "cv", five());
    UnitTest_AddRowVector(&list, "rv", row);
    UnitTest_AddMatrix(&list, "m", m);
    UnitTest_AddOneDimensionArrayColumnVector(&list, arrays, "capcvY");

    // Vectors and arrays put their size in front of the values, and a matrix puts its rows and
    // then its columns. An array of vectors becomes one line per element, with the index from 0
    // added to the name.
    const std::vector<Cells> expected = {
        {"[FileType]", "GridSearch", eq},
        {"[SectionType]", "Parameters", hy},
        {"[Function]", "calc_APC_MethodSet", hy},
        {"[Function]", "CalculateAAPC"},
        {"[Long Variable]", "lNY", "25"},
        {"[Long Variable]", "neg", "-7"},
        {"[Double Variable]", "d", "0.100000000"},
        {"[Double Variable]", "two", "2.000000000"},
        {"[String]", "strSpecialCalc", ""},
        {"[Bool Variable]", "t", "TRUE"},
        {"[Bool Variable]", "f", "FALSE"},
        {"[One Dimension Array Double]", "capdYWY", "2", "0.050000000", "-0.000000000"},
        {"[Column Vector]", "cv", "2", "0.100000000", "0.200000000"},
        {"[Column Vector]", "cv", "5", "0.100000000", "0.200000000", "0.300000000", "0.400000000", "0.500000000"},
        {"[Column Vector]", "cv", "5", "0.100000000", "0.200000000", "0.300000000", "0.400000000", "0.500000000"},
        {"[Column Vector]", "cv", "5", "0.100000000", "0.200000000", "0.300000000", "0.400000000", "0.500000000"},
        {"[Row Vector]", "rv", "2", "2.000000000", "-1234.500000000"},
        {"[Matrix]", "m", "2", "3", "11.000000000", "12.000000000", "13.000000000", "21.000000000", "22.000000000",
         "23.000000000"},
        {"[Column Vector]", "capcvY 0", "1", "1.000000000"},
        {"[Column Vector]", "capcvY 1", "0"},
    };
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(expected.size(), list.GetNumElements());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], cells(list.GetElement(static_cast<uint32_t>(i))));
    }
}

TEST(BmUnitTestRecorder, LineLevelForms)
{
    UnitTestLine line;
    // These forms append their cells to the line they are given, so several records run on in one
    // line without any separator between them. 1e6 is written out in full, not with an exponent.
    UnitTest_AddToLine_Function(&line, false, "f");
    UnitTest_AddToLine_LongVariable(&line, 3, "n");
    UnitTest_AddToLine_DoubleVariable(&line, 1e6, "big");
    UnitTest_AddToLine_ColumnVector(&line, "cv", five(), 1);
    RowVector r(1);
    r(1) = 0.5;
    UnitTest_AddToLine_RowVector(&line, "r", r);
    EXPECT_EQ((Cells{"[Function]", "f", "[Long Variable]", "n", "3", "[Double Variable]", "big", "1000000.000000000",
                     "[Column Vector]", "cv", "1", "0.100000000", "[Row Vector]", "r", "1", "0.500000000"}),
              cells(line));
}

TEST(BmUnitTestRecorder, FileBytes)
{
    const std::string dir = folder();
    struct Case {
        const char* name;
        bool withLine;
        const char* bytes;
    };
    // Every cell is followed by a tab, the last one too, and the line ends with \r\n. A list
    // without lines still creates a file, of zero bytes.
    const Case cases[] = {
        {"UnitTest_Empty_x", false, ""},
        {"UnitTest_Long_x", true, "[Long Variable]\tlNY\t25\t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitTestLineList list;
        if (c.withLine) UnitTest_AddLongVariable(&list, 25, "lNY");
        UnitTest_WriteResultsFile(dir.c_str(), c.name, list);
        const std::string path = dir + c.name;
        // Needed for the empty case, where readAll would return the same text for a file that was
        // never created.
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::string(c.bytes), readAll(path));
    }

    // A string with an empty text: two tabs in a row.
    UnitTestLineList list;
    UnitTest_AddString(&list, "s", "");
    UnitTest_WriteResultsFile(dir.c_str(), "UnitTest_String", list);
    EXPECT_EQ("[String]\ts\t\t\r\n", readAll(dir + "UnitTest_String"));

    // A second recording replaces the first.
    UnitTestLineList second;
    UnitTest_AddBoolVariable(&second, true, "b");
    UnitTest_WriteResultsFile(dir.c_str(), "UnitTest_String", second);
    EXPECT_EQ("[Bool Variable]\tb\tTRUE\t\r\n", readAll(dir + "UnitTest_String"));

    // A folder that does not exist: no file, no error.
    EXPECT_NO_THROW(UnitTest_WriteResultsFile((dir + "missing/").c_str(), "UnitTest_None", second));
    EXPECT_FALSE(std::filesystem::exists(dir + "missing/UnitTest_None"));
    std::filesystem::remove_all(dir);
}

TEST(BmUnitTestRecorder, ReadBack)
{
    const std::string dir = folder();
    UnitTestLineList list;
    UnitTest_AddFileType(&list, "ResampleNew");
    UnitTest_AddString(&list, "strSkipRandomSeed", "");
    UnitTest_AddString(&list, "label", "two words");
    UnitTest_AddColumnVector(&list, "cvY", five(), 2);
    UnitTest_WriteResultsFile(dir.c_str(), "UnitTest_ResampleNew", list);

    UnitTestLineList read;
    // A line already in the list shows that reading appends and does not replace. It also moves
    // every line read up by one index, so element 0 written becomes element 1 read.
    read.AddElement(UnitTestLine(1, 1, BmString("kept")));
    ASSERT_TRUE(UnitTest_ReadResultsFile(&read, (dir + "UnitTest_ResampleNew").c_str()));
    // The one line kept plus the four lines read.
    ASSERT_EQ(5u, read.GetNumElements());
    EXPECT_EQ((Cells{"kept"}), cells(read.GetElement(0)));
    EXPECT_EQ(cells(list.GetElement(0)), cells(read.GetElement(1)));
    EXPECT_EQ((Cells{"[String]", "strSkipRandomSeed"}), cells(read.GetElement(2)));  // the empty cell is lost
    EXPECT_EQ((Cells{"[String]", "label", "two words"}), cells(read.GetElement(3)));
    EXPECT_EQ(cells(list.GetElement(3)), cells(read.GetElement(4)));

    // Runs of tabs are one separator, blank lines are skipped, cells trimmed.
    {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before it is read. The text mixes \r\n with bare \n, and both must end a line.
        std::ofstream(dir + "hand", std::ios::binary) << "a\t\tb\t\r\n\r\n \t \n  c  \t d e \n";
    }
    UnitTestLineList hand;
    ASSERT_TRUE(UnitTest_ReadResultsFile(&hand, (dir + "hand").c_str()));
    // Of the four lines, one is empty and one holds only blanks and a tab, which leaves two. The
    // space inside "d e" survives, as only the ends of a cell are trimmed.
    ASSERT_EQ(2u, hand.GetNumElements());
    EXPECT_EQ((Cells{"a", "b"}), cells(hand.GetElement(0)));
    EXPECT_EQ((Cells{"c", "d e"}), cells(hand.GetElement(1)));

    UnitTestLineList untouched;
    untouched.AddElement(UnitTestLine());
    // A file that cannot be opened is reported by the return value, and the list keeps what it
    // had.
    EXPECT_FALSE(UnitTest_ReadResultsFile(&untouched, (dir + "absent").c_str()));
    EXPECT_EQ(1u, untouched.GetNumElements());
    std::filesystem::remove_all(dir);
}

TEST(BmUnitTestRecorder, NumberCellsIgnoreTheProcessLocale)
{
    // Copied into a string at once, because a later setlocale call may overwrite the text its
    // result points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so skipping here needs no restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    UnitTestLineList list;
    // German text uses a decimal comma, so a number formatted with the process locale would read
    // "-1234,500000000".
    UnitTest_AddDoubleVariable(&list, -1234.5, "d");
    // The locale belongs to the whole process, so it is put back before the check; otherwise later
    // tests that compare formatted numbers would run under the German one.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ((Cells{"[Double Variable]", "d", "-1234.500000000"}), cells(list.GetElement(0)));
}
