// Early stopping: table choice, the twelve built-in tables, decisions, errors and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/BmException.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"

namespace {

// Checks early stopping tables from three sides: the built-in rows against known facts, the grids
// built from those rows, and the set that caches the grids by name. GetBuiltInRows gives rows of
// rejections, trials and value, closed by a sentinel of -1; EarlyStopper_File turns rows into a
// grid of decisions; EarlyStopperSet builds a grid on the first request for a name and hands out
// the same pointer afterwards. Tests that check GetCount use a set of their own, because
// EarlyStopperSet::Instance() keeps its tables from one test to the next.
struct TableFacts {
    const char* name;
    bool curtailed;
    int slope;  // 1 / level of one test
    int offset; // a of the B-value lines, 0 for curtailed tables
    int maxTrials;
    int firstRejections; // rejection count of the first row
    double probability;
    // In each entry of kTables this is maxTrials + 2: N + 1 stopping cells and the sentinel, for
    // example 5839 + 2 = 5841.
    size_t rows; // sentinel included
};

// The facts each table is known by: N, the level, the first r, p and the row count.
const TableFacts kTables[] = {
    {"Curtailed.05.txt", true, 20, 0, 5839, 292, 0.0, 5841},
    {"Curtailed.05ov2.txt", true, 40, 0, 5839, 146, 0.0, 5841},
    {"Curtailed.05ov3.txt", true, 60, 0, 5839, 97, 0.0, 5841},
    {"Curtailed.05ov4.txt", true, 80, 0, 5839, 73, 0.0, 5841},
    {"Curtailed.1.txt", true, 10, 0, 5839, 584, 0.0, 5841},
    {"Curtailed.1ov3.txt", true, 30, 0, 5839, 194, 0.0, 5841},
    {"Alpha.05.eps.1.txt", false, 20, 339, 3679, 18, 0.941692, 3681},
    {"Alpha.05ov2.eps.1.txt", false, 40, 593, 5479, 16, 0.941144, 5481},
    {"Alpha.05ov3.eps.1.txt", false, 60, 825, 7019, 14, 0.94084, 7021},
    {"Alpha.05ov4.eps.1.txt", false, 80, 1044, 8399, 14, 0.940828, 8401},
    {"Alpha.1.eps.1.txt", false, 10, 196, 2573, 22, 0.518704, 2575},
    {"Alpha.1ov3.eps.1.txt", false, 30, 470, 4619, 17, 0.94178, 4621},
};

// Runs the call and copies the message out while the caught exception still exists. A call that
// returns normally yields a text that no expected message equals, so the comparison fails;
// exceptions of other types pass through.
std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const BmException& e) {
        return e.GetErrorMessage();
    }
    return "(no exception)";
}

TEST(EarlyStopperSet, BuiltInTablesHaveTheirRowsMaximaAndProbability)
{
    EarlyStopperSet set;
    for (const TableFacts& f : kTables) {
        SCOPED_TRACE(f.name);
        const std::vector<EarlyStopperRow> rows = EarlyStopperSet::GetBuiltInRows(f.name);
        ASSERT_EQ(rows.size(), f.rows);
        EXPECT_EQ(rows.back().dRejections, -1.0);
        EXPECT_EQ(rows.back().dTrials, -1.0);
        EXPECT_EQ(rows.back().dValue, -1.0);
        EXPECT_EQ(rows.front().dRejections, f.firstRejections);
        const EarlyStopper* table = set.GetEarlyStopper(f.name, rows);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetMaxTrials(), f.maxTrials);
        // h = floor(level (N + 1)), in integers.
        EXPECT_EQ(table->GetMaxRejections(), (f.maxTrials + 1) / f.slope);
        EXPECT_EQ(table->GetProbability(), f.probability);
        // No cell is named twice.
        std::set<std::pair<int, int>> cells;
        // The bound i + 1 leaves out the sentinel. A repeated cell would go unnoticed in the grid,
        // because the later row overwrites the earlier one.
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            EXPECT_TRUE(cells.insert({static_cast<int>(rows[i].dTrials), static_cast<int>(rows[i].dRejections)}).second)
                << "row " << i;
        }
    }
    EXPECT_EQ(set.GetCount(), 12);
    EXPECT_TRUE(EarlyStopperSet::GetBuiltInRows("Curtailed.2.txt").empty());
}

// Every count sequence starts at (0, 0) and gains at most one rejection per trial. Walking
// all of them through the continue cells must never leave the grid, must reach every listed
// stopping cell, and must stop by the last trial.
TEST(EarlyStopperSet, EveryCountSequenceStopsInsideTheTable)
{
    EarlyStopperSet set;
    for (const TableFacts& f : kTables) {
        SCOPED_TRACE(f.name);
        const std::vector<EarlyStopperRow> rows = EarlyStopperSet::GetBuiltInRows(f.name);
        const EarlyStopper* table = set.GetEarlyStopper(f.name, rows);
        const int N = table->GetMaxTrials(), h = table->GetMaxRejections();
        // A flat grid with h + 1 cells per trial count, so (t, r) sits at t * (h + 1) + r. The
        // element type is char because the loop binds a char& to a cell, which std::vector<bool>
        // does not allow.
        std::vector<char> reached(static_cast<size_t>(N + 1) * (h + 1), 0);
        // Holds the rejection counts that some sequence can have after t trials; it starts with
        // the single cell (0, 0).
        std::vector<int> frontier = {0};
        reached[0] = 1;
        size_t stopCellsReached = 0;
        for (int t = 0; t <= N && !frontier.empty(); ++t) {
            std::vector<int> next;
            for (int r : frontier) {
                // A stopping cell gets no successors, so cells that lie only behind a boundary
                // stay unreached.
                if (table->CanStop(t, r)) {
                    ++stopCellsReached;
                    continue;
                }
                // Keeps the step to t + 1 inside the grid as well: at t = N there is no further
                // row in reached to mark.
                ASSERT_LT(t, N) << "sequence continues past the last trial at r=" << r;
                for (int nr : {r, r + 1}) {
                    // Must come before the index is formed. With nr = h + 1 the index would still
                    // be valid for most t, but it would name cell (t + 2, 0) and mark the wrong
                    // one.
                    ASSERT_LE(nr, h) << "sequence leaves the table at t=" << t + 1;
                    char& mark = reached[static_cast<size_t>(t + 1) * (h + 1) + nr];
                    // A cell can be entered from r and from r - 1. Queuing it once keeps the
                    // frontier at no more than h + 1 entries and makes stopCellsReached a count of
                    // distinct cells.
                    if (!mark) {
                        mark = 1;
                        next.push_back(nr);
                    }
                }
            }
            frontier = std::move(next);
        }
        // The cells in the rows are distinct, so equal counts mean that each listed stopping cell
        // was entered by some sequence.
        EXPECT_EQ(stopCellsReached, rows.size() - 1) << "listed stopping cells that no sequence enters";
    }
}

// The boundaries as lines: reject where s r - t >= a or r = h, accept where t - s r >= a or
// after N - h + 1 trials without rejection (curtailed tables: a is infinite).
TEST(EarlyStopperSet, StoppingCellsLieOnTheirBoundaries)
{
    for (const TableFacts& f : kTables) {
        // Its probability cell is (2570, 257) and not (N, h - 1) = (2573, 256), and it accepts at
        // some cells with r = h, so the line formulas below do not describe it.
        if (std::string(f.name) == "Alpha.1.eps.1.txt") continue; // its end is checked cell by cell
        SCOPED_TRACE(f.name);
        const int N = f.maxTrials, h = (N + 1) / f.slope;
        for (const EarlyStopperRow& row : EarlyStopperSet::GetBuiltInRows(f.name)) {
            if (row.dRejections < 0) break;
            const int r = static_cast<int>(row.dRejections), t = static_cast<int>(row.dTrials);
            // In Alpha.05.eps.1.txt s = 20 and a = 339: 18 rejections in 21 trials give 360 - 21 =
            // 339 and reject, while 22 trials give 338 and go on.
            const bool rejectLine = r == h || (!f.curtailed && f.slope * r - t >= f.offset);
            // After N - h + 1 trials without rejection at most h - 1 trials can still reject, so h
            // is out of reach. On the B-value line, 1 rejection in 359 trials gives 359 - 20 = 339
            // and accepts.
            const bool acceptLine = t - r >= N - h + 1 || (!f.curtailed && t - f.slope * r >= f.offset);
            // The value picks the branch, not the lines: the cell (N, h - 1) also satisfies
            // acceptLine, since N - (h - 1) = N - h + 1, yet it may hold a probability.
            if (row.dValue == 0.0) {
                EXPECT_TRUE(rejectLine) << t << "," << r;
            } else if (row.dValue == 1.0) {
                EXPECT_TRUE(acceptLine) << t << "," << r;
            } else {
                EXPECT_EQ(t, N);
                EXPECT_EQ(r, h - 1);
            }
        }
    }
}

TEST(EarlyStopperSet, ChoosesTheTableByLevelTestsAndDesign)
{
    // Alpha is matched by range: 0.06 and 0.1999 use the tables for 0.1, 0.0599 those for 0.05.
    // What counts then is alpha divided by the tests, so 0.1 with 2 tests shares the table of 0.05
    // with 1 test.
    struct Case {
        double alpha;
        int tests;
        bool curtailed;
        const char* name;
    } cases[] = {
        {0.05, 1, true, "Curtailed.05.txt"},        {0.05, 2, true, "Curtailed.05ov2.txt"},
        {0.05, 3, true, "Curtailed.05ov3.txt"},     {0.05, 4, true, "Curtailed.05ov4.txt"},
        {0.1, 1, true, "Curtailed.1.txt"},          {0.1, 2, true, "Curtailed.05.txt"},
        {0.1, 3, true, "Curtailed.1ov3.txt"},       {0.1, 4, true, "Curtailed.05ov2.txt"},
        {0.05, 1, false, "Alpha.05.eps.1.txt"},     {0.05, 2, false, "Alpha.05ov2.eps.1.txt"},
        {0.05, 3, false, "Alpha.05ov3.eps.1.txt"},  {0.05, 4, false, "Alpha.05ov4.eps.1.txt"},
        {0.1, 1, false, "Alpha.1.eps.1.txt"},       {0.1, 2, false, "Alpha.05.eps.1.txt"},
        {0.1, 3, false, "Alpha.1ov3.eps.1.txt"},    {0.1, 4, false, "Alpha.05ov2.eps.1.txt"},
        {0.06, 1, true, "Curtailed.1.txt"},         {0.0599, 1, true, "Curtailed.05.txt"},
        {0.1999, 1, false, "Alpha.1.eps.1.txt"},    {0.2, 1, true, ""},
        {0.5, 1, false, ""},                        {0.05, 0, true, ""},
        {0.05, 5, false, ""},                       {std::nan(""), 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.alpha) + " " + std::to_string(c.tests) + (c.curtailed ? " C" : " B"));
        EXPECT_STREQ(EarlyStopperSet::GetTableName(c.alpha, c.tests, c.curtailed).GetCString(), c.name);
        // A new set for each case, so the count afterwards shows what this one request added.
        EarlyStopperSet set;
        if (*c.name) {
            const EarlyStopper* byLevel = set.GetEarlyStopper(c.alpha, c.tests, c.curtailed);
            // The empty row list is enough because the name is already cached: the lookup comes
            // before any build from rows.
            EXPECT_EQ(byLevel, set.GetEarlyStopper(c.name, {})); // cached under that name
            EXPECT_EQ(set.GetCount(), 1);
        } else {
            // Where no table is named, the request has to throw and must leave the set without an
            // entry.
            try {
                set.GetEarlyStopper(c.alpha, c.tests, c.curtailed);
                FAIL() << "no exception";
            } catch (const BmException& e) {
                EXPECT_STREQ(e.GetErrorMessage(), "Early Stopping is not available for these values. You will "
                                                  "have to generate early stopping tables yourself.");
                EXPECT_STREQ(e.GetSource(), "EarlyStopperSet");
                EXPECT_EQ(e.GetLevel(), 0);
                EXPECT_STREQ(e.GetCallpath(), "GetEarlyStopper() of EarlyStopperSet");
            }
            EXPECT_EQ(set.GetCount(), 0);
        }
    }
}

TEST(EarlyStopperSet, SharedTablesAreOneObject)
{
    EarlyStopperSet set;
    const EarlyStopper* a = set.GetEarlyStopper(0.05, 1, true);
    // Both requests lead to Curtailed.05.txt, and the cache is keyed by that name rather than by
    // alpha and the number of tests.
    EXPECT_EQ(set.GetEarlyStopper(0.1, 2, true), a);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(set.GetEarlyStopper(0.05, 1, true), a);
    EXPECT_EQ(set.GetCount(), 1);
    EXPECT_NE(set.GetEarlyStopper(0.05, 1, false), a);
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetEarlyStopper(BmString(""), {}), nullptr);
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(&EarlyStopperSet::Instance(), &EarlyStopperSet::Instance());
}

struct CellCase {
    int trials;
    int rejections;
    // 0 continues, 1 stops without rejecting the null hypothesis, 2 stops and rejects it, 3 stops
    // with the table's own probability.
    int decision; // 0..3
};

// Checks each cell through GetDecision, CanStop and GetProbFailToRejectNull, which have to agree
// with one another.
void expectCells(const EarlyStopper* table, const std::vector<CellCase>& cases)
{
    for (const CellCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.trials) + "," + std::to_string(c.rejections));
        EXPECT_EQ(table->GetDecision(c.trials, c.rejections), c.decision);
        EXPECT_EQ(table->CanStop(c.trials, c.rejections), c.decision != 0);
        const double expected = c.decision == 1 ? 1.0 : c.decision == 2 ? 0.0 : table->GetProbability();
        // A continue cell has no probability and GetProbFailToRejectNull throws for it, as
        // CellErrors checks, so it is not asked here.
        if (c.decision != 0) {
            EXPECT_EQ(table->GetProbFailToRejectNull(c.trials, c.rejections), expected);
        }
    }
}

TEST(EarlyStopperSet, CurtailedFivePercentStopCells)
{
    const EarlyStopper* table = EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, true);
    EXPECT_EQ(table->GetMaxTrials(), 5839);
    EXPECT_EQ(table->GetMaxRejections(), 292);
    EXPECT_EQ(table->GetProbability(), 0.0);
    // At (5548, 1) 291 trials are left, so 292 rejections are still possible and the test goes on.
    // At (5549, 1) only 290 are left, the total can reach no more than 291, and the test stops.
    expectCells(table, {{292, 292, 2}, {5839, 292, 2}, {291, 291, 0}, {5548, 1, 0}, {5549, 1, 1}, {5548, 0, 1}});
    // Both axes include their maximum, so 5840 is the first trial count outside. The message gives
    // the largest valid indices, not the array sizes.
    EXPECT_EQ(errorOf([&] { table->CanStop(5840, 1); }),
              "Attempt to access element[5840][1] in array with dimensions 5839 by 292.");
}

TEST(EarlyStopperSet, BValueFivePercentStopCells)
{
    const EarlyStopper* table = EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, false);
    // (22, 19) lies beyond the rejection line, 380 - 22 = 358, yet it reads as continue. Sequences
    // that would lead there have already stopped, for example at (21, 18), so no row names the
    // cell.
    expectCells(table, {{21, 18, 2}, {22, 18, 0}, {22, 19, 0}, {23, 19, 2}, {339, 0, 1}, {359, 1, 1},
                        {3679, 183, 3}, {3679, 184, 2}});
    EXPECT_EQ(table->GetProbFailToRejectNull(3679, 183), 0.941692);
    EXPECT_EQ(table->GetProbFailToRejectNull(3679, 184), 0.0);
}

TEST(EarlyStopperSet, BValueTenPercentEndsDifferently)
{
    const EarlyStopper* table = EarlyStopperSet::Instance().GetEarlyStopper(0.1, 1, false);
    EXPECT_EQ(table->GetMaxRejections(), 257);
    // Reaching h = 257 is not a rejection in every case here: up to trial 2569 it rejects, at 2570
    // it gives the probability, and from 2571 on it accepts.
    expectCells(table, {{2569, 257, 2}, {2570, 257, 3}, {2571, 257, 1}, {2572, 257, 1}, {2573, 257, 1},
                        {2573, 256, 1}, {2572, 256, 0}});
    EXPECT_EQ(table->GetProbFailToRejectNull(2570, 257), 0.518704);
}

TEST(EarlyStopperSet, CellErrors)
{
    struct Case {
        double alpha;
        bool curtailed;
        int trials;
        int rejections;
        // The two messages name the counts in opposite order: the probability text has rejections
        // first, the element text has [trials][rejections].
        const char* message;
        const char* callpath;
        // Selects the method to call. Each one checks the bounds itself and reports its own name
        // in the callpath.
        bool probability;
    } cases[] = {
        {0.05, true, 10, 5, "No Probability for 5 rejections and 10 trials.",
         "GetProbFailToRejectNull() of EarlyStopper", true},
        {0.05, false, 10, 5, "No Probability for 5 rejections and 10 trials.",
         "GetProbFailToRejectNull() of EarlyStopper", true},
        {0.1, false, 10, 5, "No Probability for 5 rejections and 10 trials.",
         "GetProbFailToRejectNull() of EarlyStopper", true},
        {0.05, true, -1, 0, "Attempt to access element[-1][0] in array with dimensions 5839 by 292.",
         "CanStop() of EarlyStopper", false},
        {0.05, true, 0, -1, "Attempt to access element[0][-1] in array with dimensions 5839 by 292.",
         "CanStop() of EarlyStopper", false},
        {0.05, true, 10, 293, "Attempt to access element[10][293] in array with dimensions 5839 by 292.",
         "CanStop() of EarlyStopper", false},
        {0.05, false, 3680, 0, "Attempt to access element[3680][0] in array with dimensions 3679 by 184.",
         "GetProbFailToRejectNull() of EarlyStopper", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const EarlyStopper* table = EarlyStopperSet::Instance().GetEarlyStopper(c.alpha, 1, c.curtailed);
        try {
            if (c.probability) {
                table->GetProbFailToRejectNull(c.trials, c.rejections);
            } else {
                table->CanStop(c.trials, c.rejections);
            }
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_STREQ(e.GetSource(), "EarlyStopper");
            EXPECT_STREQ(e.GetCallpath(), c.callpath);
        }
    }
}

TEST(EarlyStopperSet, RowsThatNameNoDecisionAreRefused)
{
    struct Case {
        // Rows are written as rejections, trials, value, while CellCase has trials first. The
        // messages count rows from 1.
        std::vector<EarlyStopperRow> rows;
        const char* message;
    } cases[] = {
        {{{0, 1, 1.5}, {-1, -1, -1}},
         "Early stopping table row 1 has value 1.5; a value must be 0, 1 or lie strictly between 0 and 1."},
        {{{0, 1, 1}, {0, 2, -0.25}, {-1, -1, -1}},
         "Early stopping table row 2 has value -0.25; a value must be 0, 1 or lie strictly between 0 and 1."},
        {{{0, -3, 1}, {-1, -1, -1}}, "Early stopping table row 1 has trials -3; trials must lie in [0, 2147483647]."},
        {{{1e12, 1, 1}, {-1, -1, -1}}, "Early stopping table row 1 has rejections 1e+12; the limit is 2147483647."},
        {{{50000, 50000, 0}, {-1, -1, -1}},
         "An early stopping table of 50000 trials by 50000 rejections needs 2500100001 cells; the limit is 100000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EarlyStopperSet set;
        try {
            // The set is new, so the name is not cached and the rows have to be built.
            set.GetEarlyStopper("Custom", c.rows);
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            // The callpath runs from the innermost method outwards, one entry per line, as each
            // level adds itself while the exception passes.
            EXPECT_STREQ(e.GetCallpath(), "ReadTableArray() of EarlyStopper_File\r\n"
                                          "EarlyStopper_File(int iiArray[][3]) of EarlyStopper_File\r\n"
                                          "GetEarlyStopper(BmString) of EarlyStopperSet");
        }
        EXPECT_EQ(set.GetCount(), 0); // nothing appended after a failed build
    }
}

TEST(EarlyStopperSet, RowsBuildTheirGrid)
{
    // A later row naming the same cell wins; cells no row names continue; the probability is
    // the last value strictly between 0 and 1; rows after the sentinel are not read.
    const std::vector<EarlyStopperRow> rows = {{1, 3, 0}, {0, 4, 0.25}, {1, 3, 1}, {2, 5, 0.75}, {-1, -1, -1},
                                               {9, 9, 0}};
    EarlyStopper_File table(rows);
    // The maxima come from the rows before the sentinel: 5 trials from {2, 5, 0.75}, and not 9
    // from the row behind it.
    EXPECT_EQ(table.GetMaxTrials(), 5);
    EXPECT_EQ(table.GetMaxRejections(), 2);
    EXPECT_EQ(table.GetProbability(), 0.75);
    // (4, 0) was given 0.25, but expectCells compares it with GetProbability(), which is 0.75 from
    // the last such row.
    expectCells(&table, {{3, 1, 1}, {4, 0, 3}, {5, 2, 3}, {0, 0, 0}, {5, 1, 0}});
    // With no rows before the sentinel both maxima are 0, which leaves the single cell (0, 0), and
    // that one continues.
    EarlyStopper_File empty(std::vector<EarlyStopperRow>{{-1, -1, -1}});
    EXPECT_EQ(empty.GetMaxTrials(), 0);
    EXPECT_EQ(empty.GetMaxRejections(), 0);
    EXPECT_FALSE(empty.CanStop(0, 0));
}

// Eight threads ask for every table at the same moment: each name is built once and every
// thread gets the same objects. Run under ThreadSanitizer to see the guard at work.
TEST(EarlyStopperSet, ConcurrentRequestsGetTheSameTables)
{
    struct Request {
        double alpha;
        int tests;
        bool curtailed;
    };
    // Sixteen requests for twelve names: in either design 0.1 with 2 or 4 tests shares a table
    // with 0.05.
    std::vector<Request> requests;
    for (double alpha : {0.05, 0.1})
        for (int tests = 1; tests <= 4; ++tests)
            for (bool curtailed : {true, false}) requests.push_back({alpha, tests, curtailed});
    EarlyStopperSet set;
    constexpr int kThreads = 8;
    // Sized before the threads start. Each thread appends only to its own inner vector, so this
    // needs no lock.
    std::vector<std::vector<const EarlyStopper*>> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            ++ready;
            // Holds each thread until all eight have arrived, so that the first requests overlap.
            while (ready.load() < kThreads) {
            }
            // Each thread walks the requests from a different start.
            for (size_t i = 0; i < requests.size(); ++i) {
                const Request& q = requests[(i + static_cast<size_t>(k) * 3) % requests.size()];
                const EarlyStopper* table = set.GetEarlyStopper(q.alpha, q.tests, q.curtailed);
                // Reads from the grid straight away, so a table handed out before it was
                // completely built could show as a race.
                table->CanStop(table->GetMaxTrials(), 0);
                seen[k].push_back(table);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(set.GetCount(), 12);
    for (size_t i = 0; i < requests.size(); ++i) {
        const EarlyStopper* first = set.GetEarlyStopper(requests[i].alpha, requests[i].tests, requests[i].curtailed);
        for (int k = 0; k < kThreads; ++k) {
            // Inverts the rotation above. For k = 7 and i = 2 the shift is 21 % 16 = 5, so at = 2
            // + 16 - 5 = 13, and (13 + 21) % 16 is 2 again. Adding the size first keeps the
            // unsigned difference from wrapping.
            const size_t at = (i + requests.size() - (static_cast<size_t>(k) * 3) % requests.size()) % requests.size();
            EXPECT_EQ(seen[k][at], first) << "thread " << k << " request " << i;
        }
    }
}

} // namespace
