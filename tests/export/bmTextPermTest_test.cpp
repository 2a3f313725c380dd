// The Model Selection, Comparison, Selection Results and MADWD Results files over the fixture outputs.
#include "export/bmTextPermTest.h"

#include "tests/export/bmExportTestSupport.h"

using bm_export_test::ExpectGolden;
using bm_export_test::Export;
using bm_export_test::Lines;
using bm_export_test::OpenFixture;
using bm_export_test::Options;
using bm_export_test::Table;
using bm_fixture::Kind;

// Three permutation tests of the fixture: 0 v 2 (p 0.0004, alpha 0.025: 2), 0 v 1 (p 0.0002,
// alpha 0.0125: 1), 1 v 2 (p 0.3, alpha 0.025: 1); "%4d" and "%16.7f" keep their blanks.
TEST(bmTextPermTest, PermutationTestLines)
{
    OpenFixture f(Kind::Permutation);
    const std::vector<std::string> lines = Lines(Export(f, Table::Selection, Options()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "\"Test #\"\t\"Null Hypothesis\"\t\"Alt Hypothesis\"\t\"Selected Hypothesis\"\t\"Numerator DF\"\t"
              "\"Denominator DF\"\t\"# of Permutations\"\t\"P-Value\"\t\"Significance level\"");
    EXPECT_EQ(lines[1], "0\t0\t2\t2\t   4\t   4\t4499\t       0.0004000\t       0.0250000");
    EXPECT_EQ(lines[3], "2\t1\t2\t1\t   2\t   4\t4499\t       0.3000000\t       0.0250000");
}

// Weighted BIC: by-variables plus ten fields (BIC 1.25 - 0.5 k, BIC3 1.5 - 0.25 k,
// weight 0.25 k, WBIC 1.75 - 0.125 k).
TEST(bmTextPermTest, WeightedBICLine)
{
    OpenFixture f(Kind::WBIC);
    const std::vector<std::string> lines = Lines(Export(f, Table::Selection, Options(0, 1)));
    EXPECT_EQ(lines[0],
              "\"Model\",\"# Bendmarks\",\"# Observations\",\"# Parameters\",\"D.F.\",\"SSE\",\"BIC\",\"BIC3\","
              "\"Weight\",\"WBIC\"");
    EXPECT_EQ(lines[2],
              "2,1,10,4,6,       1.5000000,       0.7500000,       1.2500000,       0.2500000,       1.6250000");
}

// The pair's p-value 0.3 and level 0.05 with "%14f": six blanks before 0.050000.
TEST(bmTextPermTest, ComparisonLine)
{
    OpenFixture f(Kind::Parallel);
    const std::vector<std::string> lines = Lines(Export(f, Table::Comparison, Options(1)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "\"Male\"\t\"Female\"\t1 Bendmark(s) \t             4\t            12\t          4499\t"
                        "      0.300000\t      0.050000\tFailed to reject");
    OpenFixture c(Kind::Coincident);
    const std::vector<std::string> coincident = Lines(Export(c, Table::Comparison, Options(0)));
    EXPECT_EQ(coincident[0].substr(coincident[0].size() - 13), "\"Coincidence\"");
    EXPECT_EQ(coincident[1].substr(coincident[1].size() - 9), "\tRejected");
}

// Without categories of a last by-variable there are no pairs, and no division by zero.
TEST(bmTextPermTest, ComparisonWithoutCategories)
{
    OpenFixture f(Kind::LogLinear);
    EXPECT_EQ(Lines(Export(f, Table::Comparison, Options())).size(), 1u);
}

// Data-dependent selection: deltas 3 and 8, threshold 10, D value 4.
TEST(bmTextPermTest, SelectionResultsLines)
{
    OpenFixture f(Kind::DataDependent);
    EXPECT_EQ(Export(f, Table::Results, Options(0)),
              "\"BIC Selected Model\"\t\"BIC3 Selected Model\"\t\"Delta BIC\"\t\"Delta BIC3\"\t\"maxDelta <= 10\"\t"
              "\"diffDelta > 4\"\t\"Chosen Method\"\t\"Final Selected Model\"\r\n"
              "   1\t   2\t       3.0000000\t       8.0000000\t   1\t   1\t   1\t   1\r\n");
    EXPECT_EQ(Lines(Export(f, Table::Results, Options(2)))[1],
              "   1\t   2\t       3.0000000\t       8.0000000\tYes\tYes\tBIC\t   1");
    // The final selected model failed screening: eight "-".
    OpenFixture m(Kind::MADWDFailure);
    EXPECT_EQ(Lines(Export(m, Table::Results, Options()))[1], "-\t-\t-\t-\t-\t-\t-\t-");
    // An unusable cohort: eight missing texts.
    OpenFixture u(Kind::Unusable);
    EXPECT_EQ(Lines(Export(u, Table::Results, Options(0, 0, 0, 2)))[2], "2\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA");
}

TEST(bmTextPermTest, SelectionResultsThresholdCutToWholeNumber)
{
    bm_test::TempDir dir;
    bmSession s = bm_fixture::MakeSession(dir.Path(), {});
    s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_DATA_DEPENDENT);
    bmCalcData d = bm_export_test::CohortOf(0, 2, 1);
    d.SetSelectedModelThreshold(2.9);
    d.SetSelectedModelDValue(4.99);
    bm_fixture::OutputContents c;
    c.cohorts.push_back(d);
    const std::string path = dir.Path("t.bmo");
    bm_fixture::WriteOutput(path, s, c);
    bmCalcHandler h(path.c_str(), nullptr);
    const std::string out = dir.Path("t.txt");
    const DataExportOptions o = Options();
    bmTextPermTest(&h).WriteSelectionResultsExportFile(out.c_str(), &o);
    EXPECT_NE(bm_test::ReadAll(out).find("\"maxDelta <= 2\"\t\"diffDelta > 4\""), std::string::npos);
}

// MADWD rows begin with the number of bendmarks k. With minimum 0 the row (2, 3, 2, ...)
// reads model number 3, "2 bendmark(s)", the third and second segments of the 2-bendmark
// model; every field, the last too, is followed by the delimiter.
TEST(bmTextPermTest, MADWDRowsOnMinimumZero)
{
    OpenFixture f(Kind::MADWDFailure);
    DataExportOptions o = Options(1, 1);
    o.m_bHeaderRow = false;
    const std::vector<std::string> lines = Lines(Export(f, Table::MADWD, o));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "\"Cohort\",\"Model #\",\"Number of Bendmarks\",\"APC Range Segment 1\",\"APC Value Segment 1\","
              "\"APC Range Segment 2\",\"APC Value Segment 2\",\"APC Difference\","
              "\"MADWD Minimum Percentage Points Difference (PPD) Allowed\",\"MADWD Result\",");
    EXPECT_EQ(lines[2], "\"\",3,2 bendmark(s),2006-2009,3.50,2003-2006,0.50,1.00,0.50,Pass,");
}

// On the minimum-1 fixture the row (1, 2, 1, ...) belongs to the 1-bendmark model (index 0):
// model number 1, its segments 2004.5-2011 (APC 2.5) and 2000-2004.5 (APC 1.5).
TEST(bmTextPermTest, MADWDRowsOnMinimumOne)
{
    OpenFixture f(Kind::MinOneVarying);
    const std::vector<std::string> lines = Lines(Export(f, Table::MADWD, Options(0)));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].substr(0, 7), "Cohort\t");
    EXPECT_EQ(lines[1], "1\t1\t1\t2004-2011\t2.50\t2000-2004\t1.50\t1.00\t0.50\t1\t");
    EXPECT_EQ(lines[6], "1\t3\t3\t2002-2004\t2.50\t2000-2002\t1.50\t0.25\t0.50\t0\t");
}

TEST(bmTextPermTest, Goldens)
{
    struct Case {
        Kind kind;
        const char* golden;
        int iTable; // 0 selection, 1 comparison, 2 results, 3 MADWD
        int iFormat;
    };
    const Case cases[] = {
        {Kind::Permutation, "selection_permutation.txt", 0, 0},
        {Kind::BIC, "selection_bic.txt", 0, 0},
        {Kind::MBIC, "selection_mbic.txt", 0, 0},
        {Kind::BIC3, "selection_bic3.txt", 0, 0},
        {Kind::DataDependent, "selection_datadependent.txt", 0, 0},
        {Kind::MinOneVarying, "selection_minone.txt", 0, 1},
        {Kind::Parallel, "selection_parallel.txt", 0, 2},
        {Kind::Coincident, "comparison_coincident.txt", 1, 2},
        {Kind::ByVarsFormats, "results_byvarsformats.txt", 2, 1},
        {Kind::Parallel, "results_parallel.txt", 2, 0},
        {Kind::MinOneVarying, "madwd_minone.txt", 3, 1},
        {Kind::MADWDFailure, "madwd_madwdfailure.txt", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        OpenFixture f(c.kind);
        const DataExportOptions o = Options(c.iFormat);
        const std::string text = c.iTable == 0   ? Export(f, Table::Selection, o)
                                 : c.iTable == 1 ? Export(f, Table::Comparison, o)
                                 : c.iTable == 2 ? Export(f, Table::Results, o)
                                                 : Export(f, Table::MADWD, o);
        ExpectGolden(c.golden, text);
    }
}

// A row naming a model the cohort does not have fails the file after its header was written:
// the error names the model, and the old file keeps its bytes with no temporary file left.
TEST(bmTextPermTest, FailureHalfwayKeepsOldFile)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_export_test::WriteBadMADWDOutput(dir).c_str(), nullptr);
    const std::string out = dir.Write("madwd.txt", "old contents");
    const DataExportOptions o = Options();
    std::string callpath;
    const std::string message = bm_test::MessageOf(
        [&] { bmTextPermTest(&h).WriteMADWDResultsExportFile(out.c_str(), &o); }, nullptr, &callpath);
    EXPECT_NE(message.find("Requested model number:  5 is not a valid model number"), std::string::npos) << message;
    EXPECT_NE(callpath.find("bmTextPermTest"), std::string::npos) << callpath;
    EXPECT_EQ(bm_test::ReadAll(out), "old contents");
    EXPECT_EQ(dir.CountEntries(), 3u); // data.txt, bad.bmo, madwd.txt
}

// Three categories of the last by-variable and six combinations: the pairs (0,1), (0,2),
// (1,2), (3,4), (3,5), (4,5), each with its own comparison (p-value 0.01 (pair + 1)).
TEST(bmTextPermTest, ComparisonPairsOfThreeCategories)
{
    bm_test::TempDir dir;
    bmSession s = bm_fixture::MakeSession(dir.Path(), {{"Male", "Female"}, {"A", "B", "C"}});
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
    bm_fixture::OutputContents c;
    c.iLastNumByVarCats = 3;
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 3; ++b) {
            c.levels.push_back({a, b});
            c.cohorts.push_back(bm_export_test::CohortOf(0, 1, 1));
        }
    for (int p = 0; p < 6; ++p) {
        bmCalcData cmp = bm_export_test::CohortOf(0, 1, 1);
        cmp.SetCohortComparison(true);
        bmFTest f(1, 1);
        f.SetPermPVal(0.01 * (p + 1));
        f.SetAlpha(0.025);
        f.SetStandardDegFdmNum(4);
        f.SetDegFdmDenom(12);
        f.SetNumPerm(4499);
        cmp.AddFTest(f);
        c.comparisons.push_back(cmp);
    }
    const std::string path = dir.Path("pairs.bmo");
    bm_fixture::WriteOutput(path, s, c);
    bmCalcHandler h(path.c_str(), nullptr);
    const std::string out = dir.Path("pairs.txt");
    const DataExportOptions o = Options(0);
    bmTextPermTest(&h).WriteComparisonExportFile(out.c_str(), &o);
    const std::vector<std::string> lines = Lines(bm_test::ReadAll(out));
    ASSERT_EQ(lines.size(), 7u);
    // Under by-variable format 0 the labels are the format lines' numbers of each level.
    const char* const pairs[] = {"0 / 0\t0 / 1", "0 / 0\t0 / 2", "0 / 1\t0 / 2",
                                 "1 / 0\t1 / 1", "1 / 0\t1 / 2", "1 / 1\t1 / 2"};
    const char* const pValues[] = {"0.010000", "0.020000", "0.030000", "0.040000", "0.050000", "0.060000"};
    for (size_t p = 0; p < 6; ++p) {
        // The first two pairs reject (p below the level 0.025), the others do not.
        EXPECT_EQ(lines[p + 1], std::string(pairs[p]) +
                                    "\t1 Bendmark(s) \t             4\t            12\t          4499\t      " +
                                    pValues[p] + "\t      0.025000\t" + (p < 2 ? "Rejected" : "Failed to reject"));
    }
}
