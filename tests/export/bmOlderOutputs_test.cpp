// Outputs of older programs, written by hand in their own layout, exported directly and after this program rewrote them.
#include "export/bmTextData.h"
#include "export/bmTextReport.h"

#include "tests/export/bmExportTestSupport.h"
#include "tests/results/bmResultsTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using bm_export_test::Lines;
using bm_export_test::Options;
using bmtest::Bytes;
using ODO = OutputDisplayOptions;

namespace {

// A reader of the little-endian fields of a block, from the start.
struct Cursor {
    const std::string& b;
    size_t at = 0;
    void Need(size_t n) const
    {
        if (at + n > b.size()) throw std::out_of_range("the block ends before its fields");
    }
    template <class T>
    T Next()
    {
        Need(sizeof(T));
        T v{};
        std::memcpy(&v, b.data() + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
    int32_t I32() { return Next<int32_t>(); }
    int16_t I16() { return Next<int16_t>(); }
    std::string Counted()
    {
        const int32_t n = I32();
        if (n < 1) throw std::out_of_range("a counted text without its terminating zero");
        Need(static_cast<size_t>(n));
        const std::string s = b.substr(at, static_cast<size_t>(n) - 1);
        at += static_cast<size_t>(n);
        return s;
    }
};

// The session block of a program before 4.05: this program's block of the session cut after
// the model roles (the AAPC ranges and everything after came later), its file version
// string replaced. The session must have no variable formats: their record changed in 4.32.
std::string SessionBlockBefore405(const bmSession& session, const std::string& sFileVersion, const std::string& scratch)
{
    bmSession s(session);
    const std::string now = bmtest::Serialize(scratch, [&](BmIO_File* f) { s.Write(f); });
    Cursor c{now};
    c.Counted();                                        // the magic text
    const int16_t nNumeric = c.I16();
    c.at += 8 * static_cast<size_t>(nNumeric);          // the numeric slots
    Bytes out;
    out.raw(now.substr(0, c.at));
    const int16_t nStrings = c.I16();
    out.i16(nStrings);
    for (int i = 0; i < nStrings; ++i) {
        const std::string t = c.Counted();
        out.ctext(i == bmSession::STR_FILE_VERSION ? sFileVersion : t);
    }
    const size_t vars = c.at;
    const int16_t nVars = c.I16();
    for (int i = 0; i < nVars; ++i) {
        c.Counted();
        c.I16();
        EXPECT_EQ(now[c.at], 0) << "variable " << i << " has a format";
        c.at += 1;
    }
    c.at += 4 * static_cast<size_t>(c.I16());           // the by-variables
    c.at += 4 * static_cast<size_t>(c.I16());           // the model roles
    out.raw(now.substr(vars, c.at - vars));
    return out.b;
}

// The one cohort's result record as programs 3.41 to 4.04 stored it, values chosen by hand:
// best fit 0, PHI 0, one model of no bendmarks over 2000..2002 (observed 10, 11, 12,
// modelled 10.25, 11.25, 12.25), whose one segment has the APC 1.5 with interval (0.5, 2.5)
// and no test statistic or p-value (those came with 4.05); the graph matrix holds x,
// observed and modelled values, and from 4.03 the standard errors 0.5, 0.51 and 0.52 as a
// fourth column; no covariance, no F tests; a usable cohort without label parts.
std::string RecordBefore405(double dVersion)
{
    Bytes b;
    b.i16(0).f64(0.0).i16(1);
    b.i16(0).i16(4).i16(1).i16(0).i16(3).i16(2);  // no statistics; DF, GINV, NOBS, NPARM
    b.i16(0).i16(1);                              // no bendmarks; one segment:
    b.f64(2.0).f64(0.0001).f64(0.1).f64(20.0).i8(1);    // intercept: estimate, p, SE, t, valid
    b.f64(0.015).f64(0.0004).f64(0.002).f64(7.5).i8(1); // slope
    b.f64(0.5).f64(2.5).f64(1.5).i8(1);                 // APC: lower, upper, value, valid interval
    b.f64(2000.0).f64(2002.0);                          // range
    b.i16(0).i16(0);                              // no parallel segments, no slope differences
    const int nCols = dVersion >= 4.03 ? 4 : 3;
    b.i32(nCols).i32(3);
    for (int r = 0; r < 3; ++r) {
        b.f64(2000.0 + r).f64(10.0 + r).f64(10.25 + r);
        if (nCols == 4) b.f64(0.5 + 0.01 * r);
    }
    b.i32(0).i32(0).i16(0);                       // no covariance, no F tests
    b.i8(0).i8(1).text("").i16(0);
    return b.b;
}

// A whole output of program sVersion ("4.02" is written by "V4.0.2") over one cohort without
// by-variables, with standard errors as the error model, shown in the data table with the APCs.
std::string WriteOutputBefore405(const bm_test::TempDir& dir, const std::string& sVersion)
{
    const double dVersion = std::strtod(sVersion.c_str(), nullptr);
    bmSession s = bm_fixture::MakeSession(dir.Path(), {});
    s.SetInt(bmSession::MIN_BENDMARKS, 0);
    s.SetInt(bmSession::MAX_BENDMARKS, 0);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    s.SetVersion(("V" + sVersion.substr(0, 3) + "." + sVersion.substr(3)).c_str());
    OutputDisplayOptions output;
    output.SetBool(ODO::DATA_SHOW_SES, true);
    output.SetBool(ODO::DATA_SHOW_APCS, true);
    Bytes b;
    b.raw(SessionBlockBefore405(s, sVersion, dir.Path("session.part")));
    b.i32(4).f64(12.0).f64(1e9).f64(0.0).f64(dVersion);  // elapsed, created, not set, version
    b.raw(bmtest::Serialize(dir.Path("graph.part"), [](BmIO_File* f) { GraphDisplayOptions().Write(f); }));
    b.raw(bmtest::Serialize(dir.Path("output.part"), [&](BmIO_File* f) { output.Write(f); }));
    b.i32(0).i32(0).i32(0);                       // no combinations, no comparisons, no by-variables
    b.i32(1).i8(1).text("").i32(0);               // one usable cohort; no last by-variable
    b.i32(static_cast<int64_t>(b.size()) + 4);    // where the record starts
    b.raw(RecordBefore405(dVersion));
    const std::string path = dir.Path("older.bmo");
    bmtest::WriteBytes(path, b.b);
    return path;
}

std::string DataTable(bmCalcHandler& h, const std::string& out)
{
    DataExportOptions o = Options(0, 1, 0, 2);
    o.m_bAllModelsSameColumn = true;
    bmTextData(&h).Write(out.c_str(), &o);
    return bm_test::ReadAll(out);
}

std::string APCTable(bmCalcHandler& h, const std::string& out)
{
    const DataExportOptions o = Options(0, 1, 0, 2);
    bmTextReport(&h).WriteAPCExportFile(out.c_str(), &o, true);
    return bm_test::ReadAll(out);
}

// A rewrite stores the current layout and stamps this program's file version into the
// session block, while the records keep what the older program computed: the exported
// columns follow the program that computed the results, before and after the rewrite.
TEST(OlderOutputs, ExportedColumnsFollowTheComputingProgramAlsoAfterARewrite)
{
    struct Case {
        const char* version;
        const char* dataHeader;   // the one header line of the data table (one model column;
                                  // the session's permutation tests add the final model's)
        const char* dataRow;      // its first row
        const char* apcRow;       // the APC file's one segment line
    } cases[] = {
        // Before 4.03 no standard errors were stored: no such column.
        {"4.02",
         "\"Year\",\"Rate\",\"Model\",\"Flag\",\"APC\",\"Bendmarks\",\"Final Selected Model\"",
         "2000,10.00,10.25,NA,1.50*,0,0", "0,0,2000,2002,1.5,0.5,2.5,1,NA,NA"},
        // From 4.03 the fourth graph column holds them; the APC test came with 4.05.
        {"4.04",
         "\"Year\",\"Rate\",\"Model\",\"Standard Error\",\"Flag\",\"APC\",\"Bendmarks\",\"Final Selected Model\"",
         "2000,10.00,10.25,0.50,NA,1.50*,0,0", "0,0,2000,2002,1.5,0.5,2.5,1,NA,NA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        bm_test::TempDir dir;
        const std::string path = WriteOutputBefore405(dir, c.version);
        bmCalcHandler h(path.c_str(), nullptr);
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const std::vector<std::string> data = Lines(DataTable(h, dir.Path("data.txt")));
            ASSERT_EQ(data.size(), 4u);
            EXPECT_EQ(data[0], c.dataHeader);
            EXPECT_EQ(data[1], c.dataRow);
            const std::vector<std::string> apc = Lines(APCTable(h, dir.Path("apc.txt")));
            ASSERT_EQ(apc.size(), 2u);
            EXPECT_EQ(apc[1], c.apcRow);
        };
        check("read directly");
        const std::string direct = DataTable(h, dir.Path("direct.txt")) + APCTable(h, dir.Path("direct.txt"));
        ASSERT_TRUE(h.ReWrite(nullptr));
        BmString sText;
        ASSERT_STREQ(h.GetSession()->GetString(bmSession::STR_FILE_VERSION, &sText), FILE_VERSION);
        check("after the rewrite");
        EXPECT_EQ(DataTable(h, dir.Path("again.txt")) + APCTable(h, dir.Path("again.txt")), direct);
        // A second rewrite changes nothing more.
        ASSERT_TRUE(h.ReWrite(nullptr));
        check("after a second rewrite");
    }
}

// The version that computed the results: the numeric block's, unless that is the current
// one (a rewrite stamps it) and the session block names an older program. The data table's
// standard errors follow it, whatever file version the session block carries.
TEST(OlderOutputs, TheComputingVersionDecidesTheStandardErrorColumn)
{
    struct Case {
        double numeric;
        const char* program;
        double computing;
        bool bSE;  // the data table shows the standard-error column (current numeric block only)
    } cases[] = {
        {5.02, "V5.0.2", 5.02, true}, {5.02, "", 5.02, true},      {5.02, "V4.0.2", 4.02, false},
        {5.02, "V4.0.3", 4.03, true}, {4.02, "V4.0.2", 4.02, false}, {4.9, "V4.0.2", 4.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " / " + std::to_string(c.numeric));
        bm_export_test::OpenFixture f(bm_fixture::Kind::StandardErrors);
        bmCalcHandler& h = *f.handler;
        h.SetNumericData(bmCalcHandler::PROGRAM_VERSION, c.numeric);
        h.GetSession()->SetString(bmSession::STR_PROGRAM_VERSION, c.program);
        EXPECT_DOUBLE_EQ(h.GetComputingVersion(), c.computing);
        // The fixture's records have the current layout, which only the current version reads.
        if (c.numeric != 5.02) continue;
        const std::string header = Lines(DataTable(h, f.dir.Path("data.txt")))[0];
        EXPECT_EQ(header.find("\"Standard Error\"") != std::string::npos, c.bSE) << header;
    }
}

}  // namespace
