// The Data table file: both layouts over the fixture outputs, byte for byte.
#include "export/bmTextData.h"

#include "foundation/BmMatrix.h"
#include "tests/export/bmExportTestSupport.h"

#include <algorithm>

using bm_export_test::ExpectGolden;
using bm_export_test::Export;
using bm_export_test::Lines;
using bm_export_test::OpenFixture;
using bm_export_test::Options;
using bm_export_test::Table;
using bm_fixture::Kind;

namespace {

size_t Count(const std::string& line, char c) { return static_cast<size_t>(std::count(line.begin(), line.end(), c)); }

// A one-cohort output built through the fixture writer: models 0..2 of 10 observations,
// best fit 1; the session and the models may be changed first.
struct Custom {
    explicit Custom(const std::function<void(bmSession&, bmCalcData&)>& change)
    {
        bmSession s = bm_fixture::MakeSession(dir.Path(), {});
        bmCalcData d = bm_export_test::CohortOf(0, 2, 1);
        change(s, d);
        bm_fixture::OutputContents c;
        c.cohorts.push_back(d);
        path = dir.Path("custom.bmo");
        bm_fixture::WriteOutput(path, s, c);
        handler = std::make_unique<bmCalcHandler>(path.c_str(), nullptr);
    }
    std::string Data(const DataExportOptions& o)
    {
        const std::string out = dir.Path("custom.txt");
        bmTextData(handler.get()).Write(out.c_str(), &o);
        return bm_test::ReadAll(out);
    }
    bm_test::TempDir dir;
    std::string path;
    std::unique_ptr<bmCalcHandler> handler;
};

} // namespace

// Key lines written from the fixture's numbers: observed 10 + i, modelled + 0.25, APC of
// segment j 1.5 + j (significant) except segment 1 of the 2-bendmark model (0.5, not),
// bendmarks 2004.5 (k = 1, its own row) and 2003, 2006.5 (k = 2).
TEST(bmTextData, SeparateColumnsKeyLines)
{
    OpenFixture f(Kind::LogLinear);
    const std::vector<std::string> lines = Lines(Export(f, Table::Data, Options()));
    ASSERT_EQ(lines.size(), 13u); // header, 10 observations, the rows 2004.5 and 2006.5
    EXPECT_EQ(
        lines[0],
        "\"Year\"\t\"Rate\"\t\"BM0\"\t\"Flag0\"\t\"APC0\"\t\"BM1\"\t\"Flag1\"\t\"APC1\"\t\"BM2\"\t\"Flag2\"\t\"APC2\"\t"
        "\"Final Selected Model\"");
    // 2003 is the first bendmark of the 2-bendmark model: flag there, no APC.
    EXPECT_EQ(lines[4], "2003\t13.00\t13.25\t \t1.50*\t13.25\t \t1.50*\t13.25\tBendmark 1\t \t1");
    // The rows after it carry the second segment's APC (0.5, not significant).
    EXPECT_EQ(lines[5], "2004\t14.00\t14.25\t \t1.50*\t14.25\t \t1.50*\t14.25\t \t0.50\t1");
    // 2004.5 exists only in the 1-bendmark model; x is printed at precision 0.
    EXPECT_EQ(lines[6], "2004\t \t \t \t \t14.75\tBendmark 1\t \t \t \t \t1");
    EXPECT_EQ(lines[12], "2009\t19.00\t19.25\t \t1.50*\t19.25\t \t2.50*\t19.25\t \t3.50*\t1");
}

TEST(bmTextData, OneColumnKeyLinesAndLineEnds)
{
    OpenFixture f(Kind::LogLinear);
    DataExportOptions o = Options(0, 1, 1, 2); // comma, LF, NA
    o.m_bAllModelsSameColumn = true;
    const std::string text = Export(f, Table::Data, o);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const std::vector<std::string> lines = Lines(text, "\n");
    ASSERT_EQ(lines.size(), 1u + 10 + 11 + 11);
    EXPECT_EQ(lines[0], "\"Year\",\"Rate\",\"Model\",\"Flag\",\"APC\",\"Bendmarks\",\"Final Selected Model\"");
    EXPECT_EQ(lines[1], "2000,10.00,10.25,NA,1.50*,0,1");
    EXPECT_EQ(lines[16], "2004,NA,14.75,Bendmark 1,NA,1,1");
    EXPECT_EQ(lines[17], "2005,15.00,15.25,NA,2.50*,1,1");
    EXPECT_EQ(lines[25], "2003,13.00,13.25,Bendmark 1,NA,2,1");
    EXPECT_EQ(lines[26], "2004,14.00,14.25,NA,0.50,2,1");
}

// Final selected only: with 4499 permutations one block per cohort, with 1 every model.
TEST(bmTextData, FinalSelectedOnlyDependsOnPermutations)
{
    DataExportOptions o = Options();
    o.m_eModels = DataExportOptions::BEST_FIT_ONLY;
    o.m_bByGroupHeaders = true;
    {
        OpenFixture f(Kind::LogLinear);
        const std::vector<std::string> lines = Lines(Export(f, Table::Data, o));
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines[0], "\"Year\"\t\"Rate\"\t\"BM1^\"\t\"Flag1\"\t\"APC1\"");
        EXPECT_EQ(lines[6], "2004\t \t14.75\tBendmark 1\t ");
    }
    {
        Custom c([](bmSession& s, bmCalcData&) { s.SetInt(bmSession::NUM_PERMUTATIONS, 1); });
        const std::vector<std::string> lines = Lines(c.Data(o));
        ASSERT_EQ(lines.size(), 3u + 10 + 11 + 11);
        // No best-model marks without permutations.
        EXPECT_EQ(lines[0], "\"Year\"\t\"Rate\"\t\"BM0\"\t\"Flag0\"\t\"APC0\"");
        EXPECT_EQ(lines[11], "\"Year\"\t\"Rate\"\t\"BM1\"\t\"Flag1\"\t\"APC1\"");
    }
}

// The session minimum is 1: model index m has 1 + m bendmarks, and the final-selected-only
// file keeps the model with the best fit's number of bendmarks (2 for Male, 1 for Female).
TEST(bmTextData, FinalSelectedOnlyComparesBendmarksOnMinimumOne)
{
    OpenFixture f(Kind::MinOneVarying);
    DataExportOptions o = Options(2);
    o.m_eModels = DataExportOptions::BEST_FIT_ONLY;
    const std::vector<std::string> lines = Lines(Export(f, Table::Data, o));
    ASSERT_EQ(lines.size(), 1u + 13 + 8);
    EXPECT_EQ(lines[4], "Male\t2003\t13.00\t13.25\tBendmark 1\t \t2\t2");
    EXPECT_EQ(lines[14], "Female\t2000\t15.00\t15.25\t \t1.50*\t1\t1");
}

// Every header column is written for every cohort: Female has one model of the three the
// header names, and Male's third model failed screening.
TEST(bmTextData, SeparateColumnsFillEveryHeaderColumn)
{
    OpenFixture f(Kind::MinOneVarying);
    const std::vector<std::string> lines = Lines(Export(f, Table::Data, Options(1)));
    const size_t nTabs = Count(lines[0], '\t');
    EXPECT_EQ(nTabs, 12u);
    for (const std::string& l : lines) EXPECT_EQ(Count(l, '\t'), nTabs) << l;
    EXPECT_EQ(lines[1], "\"Male\"\t2000\t10.00\t10.25\t \t1.50*\t10.25\t \t1.50*\t-\t-\t-\t2");
    EXPECT_EQ(lines[15], "\"Female\"\t2000\t15.00\t15.25\t \t1.50*\t \t \t \t \t \t \t1");
}

// A model without a standard-error column in its graph matrix gets the missing text there.
TEST(bmTextData, StandardErrorColumnWithoutMatrixColumn)
{
    Custom c([](bmSession& s, bmCalcData& d) {
        s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
        bmTable& m = d.GetModel(0);
        const Matrix g = m.GetGraphMatrix();
        Matrix three(g.Nrows(), 3);
        for (int32_t r = 1; r <= g.Nrows(); ++r)
            for (int32_t q = 1; q <= 3; ++q) three(r, q) = g(r, q);
        m.SetGraphMatrix(three);
    });
    DataExportOptions o = Options(0, 0, 0, 1);
    o.m_bAllModelsSameColumn = true;
    const std::vector<std::string> lines = Lines(c.Data(o));
    EXPECT_EQ(lines[0], "\"Year\"\t\"Rate\"\t\"Model\"\t\"Standard Error\"\t\"Flag\"\t\"APC\"\t\"Bendmarks\"\t\"Final "
                        "Selected Model\"");
    EXPECT_EQ(lines[1], "2000\t10.00\t10.25\t.\t.\t1.50*\t0\t1");
    // Model 1 keeps its column: standard error 0.5 + 0.01 i.
    EXPECT_EQ(lines[11], "2000\t10.00\t10.25\t0.50\t.\t1.50*\t1\t1");
}

// The excluded last point: one more line after each model's rows; the last regular line
// keeps all its fields.
TEST(bmTextData, ExcludedLastValueLine)
{
    OpenFixture f(Kind::ExcludedLast);
    DataExportOptions o = Options();
    o.m_bAllModelsSameColumn = true;
    const std::vector<std::string> lines = Lines(Export(f, Table::Data, o));
    ASSERT_EQ(lines.size(), 1u + 11 + 12 + 12);
    EXPECT_EQ(lines[10], "2009\t19.00\t19.25\t \t1.50*\t0\t1");
    EXPECT_EQ(lines[11], "2010\t21.50\t \t \t \t0\t1");
    EXPECT_EQ(lines[35], "2010\t21.50\t \t \t \t2\t1");
}

// The process locale never changes a byte: the numbers are written in the C locale.
TEST(bmTextData, NumbersIgnoreTheProcessLocale)
{
    for (Kind k : {Kind::LogLinear, Kind::ExcludedLast}) {
        OpenFixture f(k);
        DataExportOptions o = Options();
        o.m_bAllModelsSameColumn = k == Kind::ExcludedLast;
        const std::string before = Export(f, Table::Data, o);
        const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        if (set == nullptr) set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
        const std::string during = Export(f, Table::Data, o);
        std::setlocale(LC_NUMERIC, "C");
        if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
        EXPECT_EQ(before, during);
        // The excluded value "21.5" is read in the C locale too.
        if (k == Kind::ExcludedLast) {
            EXPECT_NE(during.find("2010\t21.50\t"), std::string::npos);
        }
    }
}

TEST(bmTextData, UnusableCohortAndExportFlag)
{
    OpenFixture f(Kind::Unusable);
    DataExportOptions o = Options();
    o.m_bAllModelsSameColumn = true;
    const std::string with = Export(f, Table::Data, o);
    o.m_bExportBadCohorts = false;
    // The unusable cohort has no graph rows: nothing of it either way.
    EXPECT_EQ(with, Export(f, Table::Data, o));
    EXPECT_EQ(Lines(with)[1], "1\t2000\t10.00\t10.25\t \t1.50*\t0\t0");
}

// A failed export leaves the old file as it was and no temporary file beside it.
TEST(bmTextData, FailedExportKeepsOldFile)
{
    OpenFixture f(Kind::LogLinear);
    const std::string out = f.dir.Path("old.txt");
    std::ofstream(out, std::ios::binary) << "old contents";
    DataExportOptions o = Options();
    o.m_eFieldDelimiter = static_cast<DataExportOptions::FieldDelimiter>(7);
    std::string callpath;
    EXPECT_EQ(bm_test::MessageOf([&] { bmTextData(f.handler.get()).Write(out.c_str(), &o); }, nullptr, &callpath),
              "Unsupported field delimiter.");
    EXPECT_NE(callpath.find("Write()"), std::string::npos) << callpath;
    EXPECT_NE(callpath.find("bmTextData"), std::string::npos) << callpath;
    EXPECT_EQ(bm_test::ReadAll(out), "old contents");
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.Path())) n += e.path().filename().string()[0] == '.';
    EXPECT_EQ(n, 0u);
}

// Reviewed goldens over the fixtures: both layouts, the by-variable formats, block headers.
TEST(bmTextData, Goldens)
{
    struct Case {
        Kind kind;
        const char* golden;
        bool bSameColumn;
        bool bByGroupHeaders;
        int iFormat;
    };
    const Case cases[] = {
        {Kind::LogLinear, "data_loglinear_separate.txt", false, false, 0},
        {Kind::LogLinear, "data_loglinear_onecolumn_blocks.txt", true, true, 0},
        {Kind::MinOneVarying, "data_minone_separate_blocks.txt", false, true, 1},
        {Kind::MinOneVarying, "data_minone_onecolumn.txt", true, false, 2},
        {Kind::Linear, "data_linear_onecolumn.txt", true, false, 0},
        {Kind::StandardErrors, "data_stderrors_onecolumn.txt", true, false, 0},
        {Kind::MADWDFailure, "data_madwdfailure_separate.txt", false, false, 0},
        {Kind::Parallel, "data_parallel_onecolumn.txt", true, false, 1},
        {Kind::Parallel, "data_parallel_separate_blocks.txt", false, true, 0},
        {Kind::Coincident, "data_coincident_onecolumn_blocks.txt", true, true, 2},
        {Kind::ByVarsNoFormats, "data_byvarsnoformats_separate.txt", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        OpenFixture f(c.kind);
        DataExportOptions o = Options(c.iFormat);
        o.m_bAllModelsSameColumn = c.bSameColumn;
        o.m_bByGroupHeaders = c.bByGroupHeaders;
        ExpectGolden(c.golden, Export(f, Table::Data, o));
    }
}
