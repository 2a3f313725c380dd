// EarlyStopper_File read from table files: rows, values, the end of the rows and refused lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"

namespace {

// Feeds tab-separated text files to EarlyStopper_File and checks the resulting cells, maxima and
// error texts. Such a file has a header line, then rows of rejections, trials and value, up to an
// empty line or the end of the file. One test reads a stored data file; the others that need a
// file write it with writeTemp and remove it themselves once the table has been built. Two tests
// go through EarlyStopperSet, which caches a file's table under its path.
std::string dataFile(const char* name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

std::string writeTemp(const char* name, const std::string& content)
{
    // One file per process: several builds may run these tests at the same moment.
    const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    // Binary mode keeps the line ends exactly as the test wrote them. The stream closes when the
    // function returns, so the content is in the file before the caller opens it.
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

TEST(EarlyStopper, ReadsRowsUpToTheFirstEmptyLine)
{
    EarlyStopper_File table(BmString(dataFile("early_stopping_small.txt").c_str()));
    // The row "0 0 1" after the empty line is not read, so trials 0 keep continuing.
    EXPECT_EQ(table.GetMaxTrials(), 4);
    EXPECT_EQ(table.GetMaxRejections(), 2);
    EXPECT_EQ(table.GetProbability(), 0.941692);
    // (4, 2) combines the largest trial and rejection counts, which come from different rows. It
    // lies inside the grid but no row names it, so it continues.
    struct Case {
        int trials, rejections, decision;
    } cases[] = {{2, 2, 2}, {3, 2, 2}, {4, 1, 1}, {3, 0, 1}, {3, 1, 3}, {0, 0, 0}, {4, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.trials) + "," + std::to_string(c.rejections));
        EXPECT_EQ(table.GetDecision(c.trials, c.rejections), c.decision);
    }
    EXPECT_EQ(table.GetProbFailToRejectNull(3, 1), 0.941692);
}

TEST(EarlyStopper, WrittenOutNumbersAreProbabilityCells)
{
    // "1.0" is a probability cell of probability 1; files without a final line end and with
    // Windows line ends read the same.
    const std::string path = writeTemp("es_numbers.txt", "h\r\n0\t1\t1.0\r\n1\t1\t0\r\n2\t2\t0.5");
    EarlyStopper_File table(BmString(path.c_str()));
    EXPECT_EQ(table.GetDecision(1, 0), 3);
    EXPECT_EQ(table.GetDecision(1, 1), 2);
    EXPECT_EQ(table.GetDecision(2, 2), 3);
    EXPECT_EQ(table.GetProbability(), 0.5);
    EXPECT_EQ(table.GetProbFailToRejectNull(1, 0), 0.5); // the table has one probability: the last read
    std::remove(path.c_str());
}

TEST(EarlyStopper, FileFormOfABuiltInTableHasTheSameCells)
{
    for (const char* name : {"Alpha.05.eps.1.txt", "Curtailed.05ov4.txt"}) {
        SCOPED_TRACE(name);
        const std::vector<EarlyStopperRow> rows = EarlyStopperSet::GetBuiltInRows(name);
        std::string content = "Rejections\tTrials\tValue\n";
        for (const EarlyStopperRow& row : rows) {
            // The sentinel is not written: in a file the end of the content takes its place.
            if (row.dRejections < 0) break;
            // The cast matters because std::to_string of a double would write 18 as "18.000000".
            content += std::to_string(static_cast<int>(row.dRejections)) + "\t" +
                       std::to_string(static_cast<int>(row.dTrials)) + "\t";
            // The spelling decides the kind of cell: "1" accepts, while "1.0" would be read as a
            // probability. The third text is the probability of Alpha.05.eps.1.txt; the curtailed
            // table has no such row.
            content += row.dValue == 0.0 ? "0" : row.dValue == 1.0 ? "1" : "0.941692";
            content += "\n";
        }
        const std::string path = writeTemp("es_builtin.txt", content);
        // Both passes write to the same path, so a set kept across them would return the first
        // file's table for the second name.
        EarlyStopperSet set;
        const EarlyStopper* fromFile = set.GetEarlyStopper(BmString(path.c_str()));
        const EarlyStopper* builtIn = set.GetEarlyStopper(name, rows);
        // The same cells under two names, the path and the built-in name, are two entries and
        // therefore two objects.
        ASSERT_NE(fromFile, builtIn);
        EXPECT_EQ(set.GetEarlyStopper(BmString(path.c_str())), fromFile);
        // Equal maxima come first, because the loops below use the built-in table's bounds to
        // index both grids.
        ASSERT_EQ(fromFile->GetMaxTrials(), builtIn->GetMaxTrials());
        ASSERT_EQ(fromFile->GetMaxRejections(), builtIn->GetMaxRejections());
        for (int t = 0; t <= builtIn->GetMaxTrials(); ++t)
            for (int r = 0; r <= builtIn->GetMaxRejections(); ++r)
                ASSERT_EQ(fromFile->GetDecision(t, r), builtIn->GetDecision(t, r)) << t << "," << r;
        std::remove(path.c_str());
    }
}

TEST(EarlyStopper, MissingFileLeavesTheSetUnchanged)
{
    EarlyStopperSet set;
    const std::string path = testing::TempDir() + "es_does_not_exist.txt";
    try {
        set.GetEarlyStopper(BmString(path.c_str()));
        FAIL() << "no exception";
    } catch (const BmFileOpenFailedException& e) {
        // Searches for the three entries as one block, so the callpath may hold others before or
        // after them.
        EXPECT_NE(std::string(e.GetCallpath()).find("ReadTableFile() of EarlyStopper_File\r\n"
                                                    "EarlyStopper_File(BmString) of EarlyStopper_File\r\n"
                                                    "GetEarlyStopper(BmString) of EarlyStopperSet"),
                  std::string::npos)
            << e.GetCallpath();
    }
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_EQ(set.GetEarlyStopper(BmString("")), nullptr);
}

TEST(EarlyStopper, BadLinesAreRefusedWithTheirLineNumber)
{
    struct Case {
        const char* content;
        // Starts with the quote that closes the file name, since the path is known only when the
        // test runs.
        const char* message; // after the file name
    } cases[] = {
        {"h\n1\t2\n", "\" has 2 fields; a row needs rejections, trials and a value separated by tabs."},
        {"h\n1\t2\t1\nx\t2\t1\n", "\" has rejections \"x\"; it must be a whole number in [0, 2147483647]."},
        {"h\n1\t-2\t1\n", "\" has trials \"-2\"; it must be a whole number in [0, 2147483647]."},
        {"h\n1\t99999999999\t1\n", "\" has trials \"99999999999\"; it must be a whole number in [0, 2147483647]."},
        {"h\n1\t2\t7\n", "\" has the value \"7\"; a value must be 0, 1 or a probability in [0, 1]."},
        {"h\n1\t2\t1.5\n", "\" has the value \"1.5\"; a value must be 0, 1 or a probability in [0, 1]."},
        {"h\n1\t2\tabc\n", "\" has the value \"abc\"; a value must be 0, 1 or a probability in [0, 1]."},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = writeTemp(("es_bad" + std::to_string(k++) + ".txt").c_str(), c.content);
        const int line = std::string(c.content).find("x\t") != std::string::npos ? 3 : 2;
        const std::string expected = "Line " + std::to_string(line) + " of the early stopping table file \"" +
                                     path + c.message;
        try {
            // Built without a set, so the callpath ends at the constructor and has no
            // GetEarlyStopper entry.
            EarlyStopper_File table(BmString(path.c_str()));
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), expected);
            EXPECT_STREQ(e.GetCallpath(), "ReadTableFile() of EarlyStopper_File\r\n"
                                          "EarlyStopper_File(BmString) of EarlyStopper_File");
        }
        std::remove(path.c_str());
    }
}

} // namespace
