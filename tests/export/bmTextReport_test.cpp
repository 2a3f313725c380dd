// The Model Estimates, Final Selected Model, APC and Jump Model files over the fixture outputs.
#include "export/bmTextReport.h"

#include "tests/export/bmExportTestSupport.h"

using bm_export_test::ExpectGolden;
using bm_export_test::Export;
using bm_export_test::Lines;
using bm_export_test::OpenFixture;
using bm_export_test::Options;
using bm_export_test::Table;
using bm_fixture::Kind;

// The covariance columns of the 2-bendmark model, from the fixture's matrix
// c(r, q) = 0.01 r on the diagonal and 0.001 (r + q) off it (1-based), interleaved by segment:
// segment k takes (2k + 1, 2k + 1), (2k + 1, 2k + 2), (2k + 2, 2k + 2).
//   segment 1: 0.03, 0.007, 0.04; correlation 0.007 / sqrt(0.03 * 0.04) = 0.202073
//   segment 2: 0.05, 0.011, 0.06; correlation 0.011 / sqrt(0.05 * 0.06) = 0.200832
// Intercepts-first indexing would give 0.02 and 0.05 on the diagonal of segment 1.
TEST(bmTextReport, ModelEstimatesCovarianceOfTwoBendmarkModel)
{
    OpenFixture f(Kind::LogLinear);
    const std::vector<std::string> lines = Lines(Export(f, Table::Estimates, Options()));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5],
              "2\t10\t6\t4\t1.00000\t0.25000\tUncorrelated\t1\t2003\t2002\t2004\t3.000000\t0.100000\t20.000000\t"
              "0.000100\t0.020000\t0.002000\t6.000000\t0.000800\t0.010000\t0.003000\t3.300000\t0.020000\t"
              "0.030000\t0.007000\t0.040000\t1.000000\t0.202073\t1.000000");
    // The second slope difference has no valid standard error: three missing fields.
    EXPECT_EQ(lines[6],
              "2\t10\t6\t4\t1.00000\t0.25000\tUncorrelated\t2\t2006\t2006\t2008\t4.000000\t0.100000\t20.000000\t"
              "0.000100\t0.030000\t0.002000\t7.000000\t0.001200\t0.010000\t \t \t \t"
              "0.050000\t0.011000\t0.060000\t1.000000\t0.200832\t1.000000");
    // Segment 0 has no bendmark columns.
    EXPECT_EQ(lines[4].rfind("2\t10\t6\t4\t1.00000\t0.25000\tUncorrelated\t0\t \t \t \t2.000000", 0), 0u);
}

TEST(bmTextReport, ModelEstimatesWithEveryShowOptionOff)
{
    OpenFixture f(Kind::LogLinear);
    OutputDisplayOptions* d = f.handler->GetOutputDisplayOptions();
    for (auto e : {OutputDisplayOptions::MODEL_SHOW_INFO, OutputDisplayOptions::MODEL_SHOW_BENDMARKS,
                   OutputDisplayOptions::MODEL_SHOW_COEFFICIENTS, OutputDisplayOptions::MODEL_SHOW_APCS,
                   OutputDisplayOptions::MODEL_SHOW_COVARIANCE, OutputDisplayOptions::MODEL_SHOW_CORRELATION})
        d->SetBool(e, false);
    EXPECT_EQ(Export(f, Table::Estimates, Options(0, 1, 1)), "\"Model\",\"Segment\"\n0,0\n1,0\n1,1\n2,0\n2,1\n2,2\n");
}

// Final selected only on the minimum-1 fixture: the model of the best fit's number of
// bendmarks (index best - 1), and a model that failed screening shows "-".
TEST(bmTextReport, FinalSelectedOnlyOnMinimumOne)
{
    OpenFixture f(Kind::MinOneVarying);
    DataExportOptions o = Options(2);
    o.m_eModels = DataExportOptions::BEST_FIT_ONLY;
    const std::vector<std::string> apc = Lines(Export(f, Table::APC, o));
    ASSERT_EQ(apc.size(), 1u + 3 + 2);
    EXPECT_EQ(apc[1], "Male\t2\t0\t2000\t2003\t1.5\t0.5\t2.5\t1\t3.0\t0.001");
    EXPECT_EQ(apc[4], "Female\t1\t0\t2000\t2004\t1.5\t0.5\t2.5\t1\t3.0\t0.001");
    const std::vector<std::string> est = Lines(Export(f, Table::Estimates, o));
    ASSERT_EQ(est.size(), 1u + 3 + 2);
    EXPECT_EQ(Export(f, Table::Final, o), "\"Column 1\"\t\"Model\"\r\nMale\t2\r\nFemale\t1\r\n");
    // All models: the failed 3-bendmark model of Male has "-" in place of its values.
    const std::vector<std::string> all = Lines(Export(f, Table::APC, Options(2)));
    EXPECT_EQ(all[6], "Male\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-");
}

// A linear model: three fields after the by-variables, the last followed by a delimiter.
TEST(bmTextReport, LinearAPCLines)
{
    OpenFixture f(Kind::Linear);
    const std::vector<std::string> lines = Lines(Export(f, Table::APC, Options(0, 2)));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "0;0;");
    EXPECT_EQ(lines[6], "2;2;");
}

TEST(bmTextReport, APCTestStatisticsByVersionAndMethod)
{
    {
        OpenFixture f(Kind::Empirical);
        EXPECT_EQ(Lines(Export(f, Table::APC, Options(0, 1, 0, 1)))[1], "0,0,2000,2009,1.5,0.5,2.5,1,.,.");
    }
    {
        // Results computed by 4.03 (an output that this program rewrote, the session block
        // keeping the program version of the run) have no test statistics; those of 4.05 do.
        OpenFixture f(Kind::LogLinear);
        f.handler->GetSession()->SetString(bmSession::STR_PROGRAM_VERSION, "V4.0.3");
        EXPECT_EQ(Lines(Export(f, Table::APC, Options(0, 1, 0, 2)))[1], "0,0,2000,2009,1.5,0.5,2.5,1,NA,NA");
        f.handler->GetSession()->SetString(bmSession::STR_PROGRAM_VERSION, "V4.0.5");
        EXPECT_EQ(Lines(Export(f, Table::APC, Options(0, 1, 0, 2)))[1], "0,0,2000,2009,1.5,0.5,2.5,1,3.0,0.001");
    }
}

// Jump run: standard errors below 1e-13 are written as 0; a sub-model of neither kind has
// fourteen empty fields after its jump location.
TEST(bmTextReport, JumpModelLines)
{
    OpenFixture f(Kind::Jump4);
    const std::vector<std::string> lines = Lines(Export(f, Table::Jump, Options(2, 1)));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Jump,0,2004.00000,0.50000,0.12500,0.25000,0.75000,1,4.00000,0.00050,1.25000,0.00000,1.10000,"
                        "1.40000,1,2.50000,0.02000");
    EXPECT_EQ(lines[3], "Standard,0,2004.00000,,,,,,,,,,,,,,");
    OpenFixture cr(Kind::Jump2);
    EXPECT_EQ(Lines(Export(cr, Table::Jump, Options(0, 1)))[2],
              "1,2004.00000,,,,,,,,1.25000,0.00000,1.10000,1.40000,1,2.50000,0.02000");
}

// Ratios stored by program version 4.4 are not used: a linear model then gives 0 for every
// ratio value and "0" for its significance.
TEST(bmTextReport, JumpModelRatiosOfVersionFourFour)
{
    OpenFixture f(Kind::Jump2);
    f.handler->GetSession()->SetString(bmSession::STR_PROGRAM_VERSION, "4.4");
    f.handler->GetSession()->SetBool(bmSession::LOG_LINEAR, false);
    EXPECT_EQ(Lines(Export(f, Table::Jump, Options(0, 1)))[1],
              "0,2004.00000,,,,,,,,0.00000,0.00000,0.00000,0.00000,0,0.00000,0.00000");
}

TEST(bmTextReport, UnusableCohortWritesNoLine)
{
    OpenFixture f(Kind::Unusable);
    EXPECT_EQ(Export(f, Table::Final, Options()), "\"Column 1\"\t\"Model\"\r\n1\t0\r\n");
    EXPECT_EQ(Lines(Export(f, Table::Estimates, Options())).size(), 1u + 1 + 2 + 3);
    EXPECT_EQ(Lines(Export(f, Table::Jump, Options())).size(), 1u + 3);
}

// The combined variant adds the segment's range and APC after the bendmark columns; with
// all-segments off the APC file holds each model's last segment only.
TEST(bmTextReport, CombinedEstimatesAndLastSegmentAPCs)
{
    OpenFixture f(Kind::LogLinear);
    OutputDisplayOptions* d = f.handler->GetOutputDisplayOptions();
    for (auto e : {OutputDisplayOptions::MODEL_SHOW_INFO, OutputDisplayOptions::MODEL_SHOW_COEFFICIENTS,
                   OutputDisplayOptions::MODEL_SHOW_COVARIANCE, OutputDisplayOptions::MODEL_SHOW_CORRELATION})
        d->SetBool(e, false);
    const std::string combined = bm_export_test::Run(f, [&](bmCalcHandler* h, const char* p) {
        const DataExportOptions o = Options(0, 1, 1);
        bmTextReport(h).WriteExportFile(p, &o, true);
    });
    const std::vector<std::string> lines = Lines(combined, "\n");
    EXPECT_EQ(lines[0],
              "\"Model\",\"Segment\",\"Bendmark\",\"Bendmark 95% LCL\",\"Bendmark 95% UCL\",\"Segment Start\","
              "\"Segment End\",\"APC\",\"APC 95% LCL\",\"APC 95% UCL\",\"APC Significant\"");
    EXPECT_EQ(lines[5], "2,1,2003,2002,2004,2003,2006,0.500000,-0.500000,1.500000,0");
    const std::string last = bm_export_test::Run(f, [&](bmCalcHandler* h, const char* p) {
        const DataExportOptions o = Options(0, 1, 1);
        bmTextReport(h).WriteAPCExportFile(p, &o, false);
    });
    const std::vector<std::string> apc = Lines(last, "\n");
    ASSERT_EQ(apc.size(), 4u);
    EXPECT_EQ(apc[1], "0,0,2000,2009,1.5,0.5,2.5,1,3.0,0.001");
    EXPECT_EQ(apc[3], "2,2,2006,2009,3.5,2.5,4.5,1,5.0,0.003");
}

TEST(bmTextReport, Goldens)
{
    struct Case {
        Kind kind;
        const char* golden;
        int iTable; // 0 estimates, 1 final, 2 APC, 3 jump
        int iFormat;
        bool bBestOnly;
    };
    const Case cases[] = {
        {Kind::LogLinear, "estimates_loglinear.txt", 0, 0, false},
        {Kind::MinOneVarying, "estimates_minone.txt", 0, 1, false},
        {Kind::Parallel, "estimates_parallel.txt", 0, 1, false},
        {Kind::Parallel, "estimates_parallel_best.txt", 0, 0, true},
        {Kind::Parallel, "final_parallel.txt", 1, 1, false},
        {Kind::LogLinear, "apc_loglinear.txt", 2, 0, false},
        {Kind::MinOneVarying, "apc_minone.txt", 2, 1, false},
        {Kind::Coincident, "apc_coincident.txt", 2, 2, false},
        {Kind::MADWDFailure, "apc_madwdfailure.txt", 2, 0, false},
        {Kind::Jump1, "jump_jump1.txt", 3, 0, false},
        {Kind::Jump6, "jump_jump6.txt", 3, 1, true},
        {Kind::JumpDelay, "jump_jumpdelay.txt", 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        OpenFixture f(c.kind);
        DataExportOptions o = Options(c.iFormat);
        if (c.bBestOnly) o.m_eModels = DataExportOptions::BEST_FIT_ONLY;
        const std::string text = c.iTable == 0   ? Export(f, Table::Estimates, o)
                                 : c.iTable == 1 ? Export(f, Table::Final, o)
                                 : c.iTable == 2 ? Export(f, Table::APC, o)
                                                 : Export(f, Table::Jump, o);
        ExpectGolden(c.golden, text);
    }
}
