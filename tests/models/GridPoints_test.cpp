// Tests of the candidate bendmark grid: the worked examples, the spacing rules and bad settings.
#include "models/GridPoints.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks how the X values of all groups become a grid of candidate bendmarks, and which grid index
// may follow each candidate. The helpers convert between std::vector and the 1-based ColumnVector
// and prepare an object with its X values and spacing options; buildGrid must then run before the
// grid, its index table or the log text is read. The remaining tests cover predefined locations,
// rebuilding, refused settings, copying and resetting, and the log output.
ColumnVector vec(const std::vector<double>& values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i + 1)) = values[i];
    return v;
}

std::vector<double> values(const ColumnVector& v)
{
    std::vector<double> out;
    for (int32_t i = 1; i <= v.Nrows(); ++i) out.push_back(v(i));
    return out;
}

// Sets the inputs without building, so that a test can still change options or expect buildGrid to
// throw. Groups are stored from index 0, the values within a group from 1.
GridPoints grid(const std::vector<std::vector<double>>& groups, int32_t nEnd, int32_t nBetween, int32_t nMid)
{
    GridPoints g;
    g.capcvX.initialize(static_cast<int32_t>(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i) g.capcvX[static_cast<int32_t>(i)] = vec(groups[i]);
    g.cBendMkActionOptions.lNEnd = nEnd;
    g.cBendMkActionOptions.lNBetwn = nBetween;
    g.cBendMkActionOptions.lNMidpt = nMid;
    return g;
}

const std::vector<double> kOneToTen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

}  // namespace

TEST(GridPoints, WorkedExamplesAndSpacingRules)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> groups;
        int32_t nEnd, nBetween, nMid;
        // Entry i of next is the first grid index with at least nBetween distinct X values
        // strictly between the two points. With one midpoint, 2.5 may be followed by index 5 (4.5,
        // with 3 and 4 between), and 3 by index 7 (5.5, with 4 and 5 between). Entries past the
        // end of the grid mean no successor.
        std::vector<double> grid, next, distinct;
    };
    const Case cases[] = {
        {"x 1..10, no midpoints", {kOneToTen}, 2, 2, 0, {3, 4, 5, 6, 7, 8}, {4, 5, 6, 7, 8, 9}, kOneToTen},
        {"x 1..10, one midpoint",
         {kOneToTen},
         2,
         2,
         1,
         {2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5},
         {5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15, 17, 17},
         kOneToTen},
        {"D < 2b: empty grid", {{1, 2, 3}}, 2, 1, 1, {}, {}, {1, 2, 3}},
        {"D = 2b, no midpoints: empty", {{1, 2, 3, 4}}, 2, 1, 0, {}, {}, {1, 2, 3, 4}},
        {"D = 2b: only the points between x(b) and x(b+1)", {{1, 2, 3, 4}}, 2, 1, 3, {2.25, 2.5, 2.75}, {5, 5, 5},
         {1, 2, 3, 4}},
        {"repeated X of two groups count once",
         {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
         1,
         1,
         0,
         {2, 3, 4},
         {3, 4, 5},
         {1, 2, 3, 4, 5}},
        {"groups with different X give the union", {{1, 3, 5}, {2, 4, 6}}, 2, 1, 0, {3, 4}, {3, 4}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridPoints g = grid(c.groups, c.nEnd, c.nBetween, c.nMid);
        g.buildGrid();
        EXPECT_EQ(c.grid, values(g.cvGrid));
        EXPECT_EQ(c.next, values(g.cvGridIndex));
        EXPECT_EQ(c.distinct, values(g.cvDistinctX));
    }
}

// Given locations bypass sorting, range checks and spacing: 40 lies outside the data and is kept,
// and the next index is simply i + 1 although nBetween is 2. The distinct X values are still
// collected from the data.
TEST(GridPoints, PredefinedLocationsFormTheGridAsGiven)
{
    struct Case {
        const char* name;
        std::vector<double> tau, next;
    };
    const Case cases[] = {
        {"caller's order, unchecked", {7.5, 2.0, 40.0}, {2, 3, 4}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridPoints g = grid({kOneToTen}, 2, 2, 0);
        g.cBendMkActionOptions.bUseTauPredefined = true;
        g.cBendMkActionOptions.cvTauPredefined = vec(c.tau);
        g.buildGrid();
        EXPECT_EQ(c.tau, values(g.cvGrid));
        EXPECT_EQ(c.next, values(g.cvGridIndex));
        EXPECT_EQ(kOneToTen, values(g.cvDistinctX));
    }
}

// The first build yields 13 points and the second 6; a build that appended to the old vectors
// would give 19.
TEST(GridPoints, RebuildStartsFromScratch)
{
    GridPoints g = grid({kOneToTen}, 2, 2, 1);
    g.buildGrid();
    g.cBendMkActionOptions.lNMidpt = 0;
    g.buildGrid();
    EXPECT_EQ(6, g.cvGrid.Nrows());
    EXPECT_EQ(6, g.cvGridIndex.Nrows());
}

TEST(GridPoints, BadSettingsAreRefusedWithTheirValue)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> groups;
        int32_t nEnd, nBetween, nMid;
        const char* message;
    };
    // No groups at all and groups without values are both reported as missing X. The message for a
    // bad value counts both the value and the group from 1, unlike the array that holds the
    // groups.
    const Case cases[] = {
        {"no X values", {}, 2, 2, 0, "No X values to build the bendmark grid from."},
        {"empty groups", {{}, {}}, 2, 2, 0, "No X values to build the bendmark grid from."},
        {"lNEnd 0", {kOneToTen}, 0, 2, 0,
         "The minimum number of observations from the ends (lNEnd, value=0) must be at least 1."},
        {"negative lNMidpt", {kOneToTen}, 2, 2, -1,
         "The number of grid points between observations (lNMidpt, value=-1) must not be negative."},
        {"negative lNBetwn", {kOneToTen}, 2, -3, 0,
         "The minimum number of observations between bendmarks (lNBetwn, value=-3) must not be negative."},
        {"not a number", {{1, 2, std::numeric_limits<double>::quiet_NaN()}}, 1, 1, 0,
         "X value 3 of group 1 is not a finite number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridPoints g = grid(c.groups, c.nEnd, c.nBetween, c.nMid);
        try {
            g.buildGrid();
            // Reached only if buildGrid accepts the setting; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(c.message, e.GetErrorMessage());
            EXPECT_NE(nullptr, std::strstr(e.GetCallpath(), "buildGrid() of GridPoints"));
        }
    }
}

TEST(GridPoints, CopyIsIndependentAndResetEmpties)
{
    GridPoints g = grid({kOneToTen}, 2, 2, 0);
    g.buildGrid();
    GridPoints copy(g);
    // The source is changed after the copy at three levels: an X value inside the array, the built
    // grid and the options.
    g.capcvX[0](1) = 100.0;
    g.cvGrid(1) = -1.0;
    g.cBendMkActionOptions.lNEnd = 5;
    EXPECT_EQ(1.0, copy.capcvX[0](1));
    EXPECT_EQ(3.0, copy.cvGrid(1));
    EXPECT_EQ(2, copy.cBendMkActionOptions.lNEnd);

    // Assigning 0 is the way to reset the object. The options go back to their defaults, where
    // lNEnd is 0, a value buildGrid refuses, so it must be set again before another build.
    copy = 0;
    EXPECT_EQ(0, copy.capcvX.GetSize().GetDimension());
    EXPECT_EQ(0, copy.cvGrid.Nrows());
    EXPECT_EQ(0, copy.cBendMkActionOptions.lNEnd);
    EXPECT_EQ(BmString("Simulating"), copy.cBendMkActionOptions.strResamplingMethod);
}

// Five values with nEnd 2 leave the single candidate 3. Its next index is 1 + 1 + 1 = 3, past the
// one-point grid, and indices are printed with six decimals just like the locations, so the two
// sections look alike here.
TEST(GridPoints, LogText)
{
    GridPoints g = grid({{1, 2, 3, 4, 5}}, 2, 1, 0);
    g.buildGrid();
    const char* expected =
        "\nSome basic info ----- \n"
        "Number of Grid Points     : --- 1\n"
        "lNEnd                     : --- 2\n"
        "lNBetwn                   : --- 1\n"
        "lNMidpt                   : --- 0\n"
        "\n"
        "Grid Points ----- \n"
        "3.000000,\n\n"
        "Next Index of Grid Points ----- \n"
        "3.000000,\n";
    EXPECT_STREQ(expected, g.GetGridLogText().GetCString());
}

TEST(GridPoints, WriteGridToLogAppendsToTheOptionsLogFile)
{
    // The process id keeps test runs that execute at the same time from writing to one file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bm_models_grid_" + std::to_string(::getpid()) + ".log"))
                                 .string();
    // The log is opened for appending, so a file left by an earlier run would add its text to the
    // result.
    std::filesystem::remove(path);
    GridPoints g = grid({{1, 2, 3, 4, 5}}, 2, 1, 0);
    g.buildGrid();
    g.cBendMkActionOptions.strLogFile = path.c_str();
    g.WriteGridToLog();
    // The second call shows that existing text is kept: the file must hold the same block twice.
    g.WriteGridToLog();
    // Binary mode keeps the carriage returns, so the line ends can be compared byte for byte on
    // any platform.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Text mode: every line end is CR LF; the log line ends with one more.
    std::string once = g.GetGridLogText().GetCString();
    std::string expected;
    for (char c : once + "\n") {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(expected + expected, text.str());
    std::filesystem::remove(path);
}
