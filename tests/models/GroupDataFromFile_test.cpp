// Tests of the group data record and its CSV reader: the write -> read round trip and the line rules.
#include "models/GroupDataFromFile.h"

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "models/BendMkActionData.h"
#include "models/BendMkActionOptions.h"

namespace {

// The process id in the name keeps two test runs on one machine from using the same file. Nothing
// is created here: the caller writes the file and removes it.
std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            ("bm_models_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

std::string writeText(const char* name, const std::string& text)
{
    const std::string path = tempPath(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // path can be read at once. Binary mode keeps the "\r\n" of the carriage return case as
    // written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

// The bound of 5e-6 is the worst relative error of rounding to six significant digits: half a unit
// of the sixth digit, measured against a leading 1. For example -98765.4321 may come back as
// -98765.4, an error of 0.0321 where 0.49 is allowed.
TEST(GroupDataFromFile, CsvRoundTripHoldsToSixSignificantDigits)
{
    BendMkActionData d;
    d.capstrGroupIDs.initialize(2);
    d.capstrGroupIDs[0] = "Male 40-44";
    d.capstrGroupIDs[1] = "Female";
    // Groups of unequal length, 3 and 2 observations, show that the rows of both follow one
    // another without gaps.
    const std::vector<std::vector<double>> xs = {{1999, 2000.5, 2001}, {0.000123456789, -7.77777777}};
    const std::vector<std::vector<double>> ys = {{1.23456789, -98765.4321, 3.0}, {1e-7 / 3.0, 2.0 / 3.0}};
    d.capcvX.initialize(2);
    d.capcvY.initialize(2);
    for (int32_t g = 0; g < 2; ++g) {
        d.capcvX[g].ReSize(static_cast<int32_t>(xs[g].size()));
        d.capcvY[g].ReSize(static_cast<int32_t>(ys[g].size()));
        for (size_t i = 0; i < xs[g].size(); ++i) {
            d.capcvX[g](static_cast<int32_t>(i + 1)) = xs[g][i];
            d.capcvY[g](static_cast<int32_t>(i + 1)) = ys[g][i];
        }
    }
    // One variance for each of the 3 + 2 observations, numbered across the groups: entries 4 and 5
    // belong to the second group.
    d.mV.ReSize(5);
    const double variances[] = {0.01, 2.0, 1e-6, 12345.6789, 0.5};
    for (int32_t i = 1; i <= 5; ++i) d.mV(i, i) = variances[i - 1];

    const std::string path = tempPath("round_trip.csv");
    d.WriteDataToCSV(path.c_str());
    const GroupDataFromFile back = GroupDataFromFile::readGroupDataFromFile(path);
    // Removed before the checks, because a failing ASSERT leaves the test at once and the file
    // would stay behind.
    std::filesystem::remove(path);

    ASSERT_EQ(5u, back.vGroupIDs.size());
    ASSERT_EQ(5, back.mData.Nrows());
    ASSERT_EQ(3, back.mData.Ncols());
    int32_t row = 0;
    for (int32_t g = 0; g < 2; ++g) {
        for (size_t i = 0; i < xs[g].size(); ++i) {
            ++row;
            SCOPED_TRACE(row);
            EXPECT_EQ(std::string(d.capstrGroupIDs[g].GetCString()), back.vGroupIDs[static_cast<size_t>(row - 1)]);
            // The file holds standard errors, not variances: the first row expects sqrt(0.01) =
            // 0.1.
            const double expected[] = {xs[g][i], ys[g][i], std::sqrt(variances[row - 1])};
            for (int32_t c = 1; c <= 3; ++c)
                EXPECT_LE(std::fabs(back.mData(row, c) - expected[c - 1]), 5e-6 * std::fabs(expected[c - 1]))
                    << expected[c - 1] << " read back as " << back.mData(row, c);
        }
    }
}

TEST(GroupDataFromFile, LineRules)
{
    // The expected numbers lie row by row, three to a line of data, so rows must have three
    // entries for each id.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> ids;
        std::vector<double> rows;
    };
    const Case cases[] = {
        {"header only", "Group ID, X, Y, SE\n", {}, {}},
        {"header without line end", "Group ID, X, Y, SE", {}, {}},
        {"fifth field ignored", "Group ID, X, Y, SE\nA, 1, 2, 3, 4\n", {"A"}, {1, 2, 3}},
        {"field without a number gives 0", "h\nB, x, 2, 3\n", {"B"}, {0, 2, 3}},
        {"number prefix is read", "h\nC,1.5e1kg, +2,-3 \n", {"C"}, {15, 2, -3}},
        {"blank lines add nothing", "h\nA,1,2,3\n\n   \nB,4,5,6", {"A", "B"}, {1, 2, 3, 4, 5, 6}},
        {"carriage returns are dropped", "h\r\nA,1,2,3\r\n", {"A"}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeText("lines.csv", c.text);
        const GroupDataFromFile g = GroupDataFromFile::readGroupDataFromFile(path);
        std::filesystem::remove(path);
        EXPECT_EQ(c.ids, g.vGroupIDs);
        ASSERT_EQ(static_cast<int32_t>(c.ids.size()), g.mData.Nrows());
        EXPECT_EQ(3, g.mData.Ncols());
        // Turns the 1-based row and column into a position in the flat list: row 2, column 1 is
        // entry 3, the 4 of the blank line case.
        for (int32_t r = 1; r <= g.mData.Nrows(); ++r)
            for (int32_t col = 1; col <= 3; ++col)
                EXPECT_EQ(c.rows[static_cast<size_t>((r - 1) * 3 + col - 1)], g.mData(r, col));
    }
}

TEST(GroupDataFromFile, ShortLineAndMissingFileAreErrors)
{
    const std::string path = writeText("short.csv", "h\nA,1,2,3\nB,4,5\n");
    try {
        GroupDataFromFile::readGroupDataFromFile(path);
        // ADD_FAILURE records the failure and goes on, so the file is still removed below.
        ADD_FAILURE() << "no exception";
    } catch (const BmException& e) {
        EXPECT_EQ("Line 3 of the group data file \"" + path + "\" has 3 fields; Group ID, X, Y and SE are needed.",
                  std::string(e.GetErrorMessage()));
    }
    std::filesystem::remove(path);

    EXPECT_THROW(GroupDataFromFile::readGroupDataFromFile(tempPath("does_not_exist.csv")), BmFileOpenFailedException);
}

TEST(GroupDataFromFile, SettersCopiesAndRelease)
{
    GroupDataFromFile g;
    EXPECT_TRUE(g.vGroupIDs.empty());
    EXPECT_EQ(0, g.mData.Nrows());
    g.setGroupIDs({"a", "b"});
    Matrix m(2, 3);
    m(2, 3) = 6.0;
    g.setData(m);

    GroupDataFromFile& self = g;
    g = self;
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), g.vGroupIDs);

    // The copy owns its data: later changes to the source must not show in it.
    GroupDataFromFile copy(g);
    g.mData(2, 3) = -1.0;
    g.vGroupIDs[0] = "z";
    EXPECT_EQ(6.0, copy.mData(2, 3));
    EXPECT_EQ("a", copy.vGroupIDs[0]);

    g._delete_Pointer();
    EXPECT_TRUE(g.vGroupIDs.empty());
    EXPECT_EQ(0, g.mData.Nrows());
    EXPECT_EQ(0, g.mData.Ncols());
}

// A German locale writes 2.5 as "2,5", and that comma would split one CSV field into two.
TEST(GroupDataFromFile, CsvTextIgnoresTheProcessLocale)
{
    // With a null pointer setlocale just reports the current locale. The text is copied because
    // the next call may overwrite it.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    BendMkActionData d;
    d.capstrGroupIDs.initialize(1);
    d.capstrGroupIDs[0] = "A";
    d.capcvX.initialize(1);
    d.capcvX[0].ReSize(1);
    d.capcvX[0](1) = 2.5;
    d.capcvY.initialize(1);
    d.capcvY[0].ReSize(1);
    d.capcvY[0](1) = -0.125;
    d.mV.ReSize(1);
    d.mV(1, 1) = 2.25;
    const std::string path = tempPath("locale.csv");
    d.WriteDataToCSV(path.c_str());
    const GroupDataFromFile back = GroupDataFromFile::readGroupDataFromFile(path);
    const std::string options = BendMkActionOptions().PrintOptions().GetCString();
    // The options are printed while the German locale is still active; the old one returns before
    // any check can leave the test and pass the locale on to later tests.
    std::setlocale(LC_ALL, previous.c_str());
    std::ifstream in(path, std::ios::binary);
    std::string header, line;
    std::getline(in, header);
    std::getline(in, line);
    std::filesystem::remove(path);
    // The raw line shows the decimal points themselves; 1.5 is the root of the variance 2.25.
    EXPECT_EQ("A,2.5,-0.125,1.5", line);
    ASSERT_EQ(1, back.mData.Nrows());
    EXPECT_EQ(2.5, back.mData(1, 1));
    EXPECT_EQ(-0.125, back.mData(1, 2));
    EXPECT_NE(std::string::npos, options.find("dBMSigLevel        : --- 0.050000\n"));
}
