// APC and trailing-range AAPC tables of a hand-made model, against trailing_expected.py (committed with its output).
#include <gtest/gtest.h>

#include <string>

#include "foundation/BmException.h"
#include "harness/ModelEvaluation.h"
#include "HarnessTestSupport.h"

using harness_test::expectNear;
using harness_test::expectedRows;
using harness_test::handModel;

namespace {

// Returns n consecutive years from 2001, so the last is 2000 + n: 12 gives 2001 to 2012. The
// end-year and range-start checks below rely on both ends.
std::vector<double> years(int32_t n)
{
    std::vector<double> x;
    for (int32_t i = 0; i < n; ++i) x.push_back(2001 + i);
    return x;
}

void expectTable(const Matrix& table, const std::vector<std::vector<double>>& rows)
{
    // The ASSERTs come before the loops because the cells are read by index; a wrong shape ends
    // this helper, though not the test that called it. Matrix counts from 1 and the vectors from
    // 0, hence the r - 1 and c - 1.
    ASSERT_EQ(table.Nrows(), static_cast<int32_t>(rows.size()));
    ASSERT_EQ(table.Ncols(), 8);
    for (int32_t r = 1; r <= table.Nrows(); ++r)
        for (int32_t c = 1; c <= 8; ++c)
            expectNear(rows[r - 1][c - 1], table(r, c), 1e-9,
                       "row " + std::to_string(r) + " column " + std::to_string(c));
}

}  // namespace

TEST(TrailingRanges, TablesAgainstIndependentScript)
{
    for (const char* name : {"n12", "n8"}) {
        SCOPED_TRACE(name);
        // The std::string makes this compare characters; == on two const char* would compare
        // addresses.
        const int32_t n = std::string(name) == "n12" ? 12 : 8;
        BasicBendMkResults m = handModel(years(n), {2005.5}, {0.1, -0.05}, {0.01, 0.02}, 8.0);
        ModelEvaluation::calcAPCAndTrailingAAPCs(m);
        expectTable(m.mAPCTable, expectedRows("trailing_expected.txt", name, "APC"));
        expectTable(m.mAAPCTable, expectedRows("trailing_expected.txt", name, "AAPC"));
        ASSERT_EQ(m.mAAPCRanges.Nrows(), 6);
        for (int32_t r = 1; r <= 6; ++r) {
            EXPECT_EQ(m.mAAPCRanges(r, 1), m.mAAPCTable(r, 1));
            // Every trailing range ends at the last observation, 2012 or 2008 here; only the start
            // differs between rows.
            EXPECT_EQ(m.mAAPCRanges(r, 2), 2000 + n);
        }
    }
}

TEST(TrailingRanges, RangeLengthsByHand)
{
    // n = 12: the last 5, 10, 6, 8, 10, 12 observations; n = 8: 5, 2, 4, 5, 6, 8.
    struct Case {
        int32_t n;
        int32_t lengths[6];
    } cases[] = {{12, {5, 10, 6, 8, 10, 12}}, {8, {5, 2, 4, 5, 6, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        BasicBendMkResults m = handModel(years(c.n), {}, {0.02}, {0.01}, 10.0);
        ModelEvaluation::calcAPCAndTrailingAAPCs(m);
        // A range of L observations ending at 2000 + n starts at 2001 + n - L: for n = 12 and L =
        // 5 that is 2008, covering 2008 to 2012.
        for (int32_t r = 1; r <= 6; ++r) EXPECT_EQ(m.mAAPCRanges(r, 1), 2001 + c.n - c.lengths[r - 1]);
    }
}

TEST(TrailingRanges, NoBendmarkEveryAAPCIsTheAPC)
{
    // k = 0: one APC row over the whole series; each AAPC equals it, and its
    // limits use the AAPC level's t quantile (here 0.10 against 0.05).
    BasicBendMkResults m = handModel(years(12), {}, {0.03}, {0.01}, 10.0);
    m.dAAPCSigLevel = 0.10;
    ModelEvaluation::calcAPCAndTrailingAAPCs(m);
    ASSERT_EQ(m.mAPCTable.Nrows(), 1);
    EXPECT_EQ(m.mAPCTable(1, 1), 2001);
    EXPECT_EQ(m.mAPCTable(1, 2), 2012);
    // t(0.975; 10) = 2.2281388519649385, t(0.95; 10) = 1.8124611228107341.
    expectNear(100 * (std::exp(0.03 - 2.2281388519649385 * 0.01) - 1), m.mAPCTable(1, 6), 1e-9, "APC lower");
    for (int32_t r = 1; r <= 6; ++r) {
        expectNear(m.mAPCTable(1, 5), m.mAAPCTable(r, 5), 1e-12, "AAPC value");
        // The slope's limit is turned into a percent change: 0.03 - 0.018125 = 0.011875 gives
        // about 1.195, where the APC's wider quantile gives about 0.775.
        expectNear(100 * (std::exp(0.03 - 1.8124611228107341 * 0.01) - 1), m.mAAPCTable(r, 6), 1e-9, "AAPC lower");
        expectNear(100 * (std::exp(0.03 + 1.8124611228107341 * 0.01) - 1), m.mAAPCTable(r, 7), 1e-9, "AAPC upper");
    }
}

TEST(TrailingRanges, ShortSeriesRefusedBeforeAnyTableChanges)
{
    BasicBendMkResults m = handModel(years(5), {}, {0.03}, {0.01}, 3.0);
    m.mAPCTable.ReSize(1, 1);
    // A marker value: any resize or write before the exception would show in the checks after the
    // catch.
    m.mAPCTable(1, 1) = 42.0;
    try {
        ModelEvaluation::calcAPCAndTrailingAAPCs(m);
        FAIL() << "n = 5 must be refused";
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.what()).find("has 5 observations; trailing AAPC ranges need at least 6"),
                  std::string::npos)
            << e.what();
    }
    ASSERT_EQ(m.mAPCTable.Nrows(), 1);
    EXPECT_EQ(m.mAPCTable(1, 1), 42.0);
    EXPECT_EQ(m.mAAPCTable.Nrows(), 0);

    // Without parameter results nothing happens at all.
    BasicBendMkResults empty;
    // Two observations are also below the minimum of 6, so this passes only if the lack of
    // parameter results is noticed before the length is checked.
    empty.cvObsX = harness_test::vec({1, 2});
    EXPECT_NO_THROW(ModelEvaluation::calcAPCAndTrailingAAPCs(empty));
}
