// The AAPC file over the fixture outputs, and its range helpers on the edge cases.
#include "export/bmAAPCExport.h"

#include "presentation/bmAAPCTools.h"

#include "tests/export/bmExportTestSupport.h"

using bm_export_test::ExpectGolden;
using bm_export_test::Export;
using bm_export_test::Lines;
using bm_export_test::OpenFixture;
using bm_export_test::Options;
using bm_export_test::Table;
using bm_fixture::Kind;

// The fixture's AAPCs: full range (2.5, 1.5..3.5, t 4.5, p 0.0004), last 5 observations
// (3.0, 2.0..4.0, t 5.0, p 0), 2000-2005 (1.25, -0.5..3.0, t 1.2, p 0.25); AAPC precision 1,
// p-value precision 3. The index column: positions under format 0, labels under format 1.
TEST(bmAAPCExport, KeyLines)
{
    OpenFixture f(Kind::LogLinear);
    const std::vector<std::string> numbers = Lines(Export(f, Table::AAPC, Options(0)));
    ASSERT_EQ(numbers.size(), 10u);
    EXPECT_EQ(numbers[0],
              "\"Bendmark Model\"\t\"AYPC Index\"\t\"Start Obs\"\t\"End Obs\"\t\"AYPC\"\t\"AYPC C.I. Low\"\t"
              "\"AYPC C.I. High\"\t\"Statistically Significant (0=No  1=Yes)\"\t\"Test Statistic\"\t\"P-Value\"");
    EXPECT_EQ(numbers[1], "0\t0\t2000\t2009\t2.5\t1.5\t3.5\t1\t4.5\t0.000");
    EXPECT_EQ(numbers[6], "1\t2\t2000\t2005\t1.2\t-0.5\t3.0\t0\t1.2\t0.250");
    const std::vector<std::string> labels = Lines(Export(f, Table::AAPC, Options(1)));
    EXPECT_EQ(labels[2], "0\t\"Last 5 Obs.\"\t2005\t2009\t3.0\t2.0\t4.0\t1\t5.0\t0.000");
    EXPECT_EQ(Lines(Export(f, Table::AAPC, Options(2)))[3], "0\t2000-2005\t2000\t2005\t1.2\t-0.5\t3.0\t0\t1.2\t0.250");
}

TEST(bmAAPCExport, EmpiricalQuantileHasNoTest)
{
    OpenFixture f(Kind::Empirical);
    EXPECT_EQ(Lines(Export(f, Table::AAPC, Options(0, 1, 1, 1)), "\n")[1], "0,0,2000,2009,2.5,1.5,3.5,1,.,.");
}

// Final selected only on the minimum-1 fixture: Male's 2-bendmark model (index 1), Female's
// 1-bendmark model (index 0); a cohort without a final selected model (best fit -1, index -2)
// writes nothing and stops nothing.
TEST(bmAAPCExport, FinalSelectedOnlyOnMinimumOne)
{
    DataExportOptions o = Options(2);
    o.m_eModels = DataExportOptions::BEST_FIT_ONLY;
    {
        OpenFixture f(Kind::MinOneVarying);
        const std::vector<std::string> lines = Lines(Export(f, Table::AAPC, o));
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[1], "Male\t2\tFull Range\t2000\t2011\t2.5\t1.5\t3.5\t1\t4.5\t0.000");
        EXPECT_EQ(lines[4], "Female\t1\tFull Range\t2000\t2006\t2.5\t1.5\t3.5\t1\t4.5\t0.000");
    }
    bm_test::TempDir dir;
    bmSession s = bm_fixture::MakeSession(dir.Path(), {{"Male", "Female"}});
    s.SetInt(bmSession::MIN_BENDMARKS, 1);
    bm_fixture::OutputContents c;
    c.levels = {{1}, {2}};
    for (int best : {-1, 1}) c.cohorts.push_back(bm_export_test::CohortOf(1, 2, best));
    const std::string path = dir.Path("m.bmo");
    bm_fixture::WriteOutput(path, s, c);
    bmCalcHandler h(path.c_str(), nullptr);
    const std::string out = dir.Path("m.txt");
    bmAAPCTools::WriteAAPCExport(&h, out.c_str(), &o);
    const std::vector<std::string> lines = Lines(bm_test::ReadAll(out));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, 9), "Female\t1\t");
}

// The range helpers: a custom range whose end is no observation time gives no line, and
// end-range counts of 0, below 0 or above the number of observations give none.
TEST(bmAAPCExport, RangeHelpersEdgeCases)
{
    const std::vector<double> x = {2000, 2001, 2002, 2003};
    struct Case {
        const char* entry;
        bool bCustom;
        const char* label; // nullptr: nothing appended
    };
    const Case cases[] = {{"2000-2003", true, "2000-2003"},
                          {"2000-2003.5", true, nullptr},
                          {"-2003", true, nullptr},
                          {"2", false, "Last 2 Obs."},
                          {"0", false, nullptr},
                          {"-1", false, nullptr},
                          {"5", false, nullptr},
                          {"4", false, "Last 4 Obs."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        BmVector<BmString> labels;
        BmVector<bmRange> ranges;
        if (c.bCustom)
            bmAAPCTools::GetAAPCCustomRanges(c.entry, x, &labels, &ranges);
        else
            bmAAPCTools::GetAAPCEndRange(c.entry, x, &labels, &ranges);
        ASSERT_EQ(labels.GetNumElements(), c.label ? 1u : 0u);
        if (c.label) {
            EXPECT_STREQ(labels.GetElement(0).GetCString(), c.label);
        }
    }
}

TEST(bmAAPCExport, Goldens)
{
    struct Case {
        Kind kind;
        const char* golden;
        int iFormat;
    };
    const Case cases[] = {{Kind::MinOneVarying, "aapc_minone.txt", 1},
                          {Kind::Parallel, "aapc_parallel.txt", 2},
                          {Kind::Unusable, "aapc_unusable.txt", 0},
                          {Kind::ByVarsFormats, "aapc_byvarsformats.txt", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        OpenFixture f(c.kind);
        ExpectGolden(c.golden, Export(f, Table::AAPC, Options(c.iFormat)));
    }
}

// Parametric intervals are computed again for the file: the 0-bendmark model's slope 0.01
// (SE 0.002, 8 degrees of freedom) gives 100 (exp(0.01) - 1) = 1.005 over every range, limits
// 100 (exp(0.01 -+ 2.306 * 0.002) - 1) = 0.54 and 1.47, t = 5, p = 0.001; the records
// themselves keep their stored AAPCs.
TEST(bmAAPCExport, ParametricIntervalsAreComputedAgain)
{
    OpenFixture f(Kind::LogLinear);
    f.handler->GetSession()->SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    const std::vector<std::string> lines = Lines(Export(f, Table::AAPC, Options(0)));
    EXPECT_EQ(lines[1], "0\t0\t2000\t2009\t1.0\t0.5\t1.5\t1\t5.0\t0.001");
    EXPECT_EQ(lines[3], "0\t2\t2000\t2005\t1.0\t0.5\t1.5\t1\t5.0\t0.001");
    f.handler->GetSession()->SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_RESAMPLING_T);
    EXPECT_EQ(Lines(Export(f, Table::AAPC, Options(0)))[1], "0\t0\t2000\t2009\t2.5\t1.5\t3.5\t1\t4.5\t0.000");
}
