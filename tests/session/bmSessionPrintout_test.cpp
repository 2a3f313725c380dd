// Session printout: the report header and the parameter list against golden texts written from the layout.
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"
#include "session/bmSessionPrintout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using S = bmSession;

// Prints configured sessions to temporary files and compares the whole text with golden files from
// the test data directory, so a changed space or line break in the layout fails until the golden
// text changes with it. Prepare builds the common session from a data file, Change then moves
// options to other values, and TempName owns the output path. The failure cases compare the error
// text and check that nothing was written.
std::string Data(const std::string& name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

using bm_test::ReadAll;

using bm_test::MessageOf;

// Holds a temporary path for one test and removes the file when the object goes out of scope, so
// the output has to be read while the object lives. The pointer from Path ends with it too.
class TempName {
public:
    TempName()
    {
        BmString name;
        BmIO_GetTemporaryFileName(name);
        m_path = name.GetCString();
    }
    ~TempName() { std::remove(m_path.c_str()); }
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// Year (independent, labels 2000..2010 and a marked Total), Sex (by-variable); AAPC
// ranges: the full range, the last 5 observations and 2001 - 2005.
void Prepare(bmSession& s)
{
    s.SetString(S::STR_DATA_FILE, Data("printout_data.txt").c_str());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    // The delimiter and the header flag are set before this call because they decide how the file
    // is split into variables and where their names come from.
    s.CreateVariblesFromDataFile();
    // Creating the variables also sets this value from the number of records, so the fixed 4 has
    // to come afterwards to stay.
    s.SetInt(S::MAX_BENDMARKS, 4);
    BmFormat years;
    for (int i = 0; i <= 10; ++i) {
        const std::string value = std::to_string(i), label = std::to_string(2000 + i);
        years.AddLine(value.c_str(), label.c_str(), -1);
    }
    // A twelfth line whose label carries the marker text. It is left out of the year labels, which
    // is why the index error further down speaks of a vector from 0 to 10.
    years.AddLine("11", "Total (not used in calculations)", -1);
    s.GetVar(1)->SetFormat(&years);
    // Positions count from 1 and GetVar counts from 0, so position 2 is the variable that just got
    // the year format.
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.AddByVar(*s.GetVar(0));
    bmAAPCRanges ranges;
    ranges.SetFullRange(true);
    BmVector<int32_t> last;
    last.AddElement(5);
    ranges.SetLastObsVector(last);
    BmVector<double> start, end;
    start.AddElement(2001);
    end.AddElement(2005);
    ranges.SetStartRange(start);
    ranges.SetEndRange(end);
    s.SetAAPCRanges(ranges);
}

void Change(bmSession& s)
{
    s.SetDouble(S::SHIFT_DATA_POINTS, 0.5);
    s.SetBool(S::EXCLUDE_LAST_POINT, true);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
    s.SetInt(S::FIT_METHOD, S::METHOD_HUDSON);
    s.SetInt(S::AUTOCORRELATION, S::AUTOCORR_SPECIFIED);
    s.SetDouble(S::AR1_PHI, 0.25);
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetInt(S::EARLY_STOPPING, S::EARLY_STOP_CURTAILED);
    s.SetInt(S::JUMP_COMP_TYPE, S::JUMP_MODEL);
    s.SetDouble(S::JUMP_CR_ALPHA, 0.01);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetBool(S::EMPQ_FINAL_MODEL_ONLY, true);
    s.SetDouble(S::JUMP_LOCATION, 2005);
    s.SetDouble(S::COMPARABILITY_RATIO, 0.9);
    s.SetDouble(S::CR_VARIANCE, 0.01);
    s.SetInt(S::COMPARISON_TYPE, S::COMPARE_PAIRWISE);
    s.SetInt(S::PAIRWISE_TYPE, S::PAIRWISE_COINCIDENT);
    s.SetDouble(S::PAIRWISE_ALPHA, 0.025);
    s.SetInt(S::PAIRWISE_PERMUTATIONS, 999);
}

TEST(bmSessionPrintout, ReportHeaderGoldenTexts)
{
    struct Case {
        const char* golden;
        bool changed;
    } cases[] = {{"printout_defaults.txt", false}, {"printout_changed.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        bmSession s;
        Prepare(s);
        if (c.changed) Change(s);
        TempName out;
        s.WriteTextReportHeader(out.Path(), "\n");
        const std::string golden = ReadAll(Data(c.golden));
        // An empty golden text would match an empty printout, and its doubled form would match as
        // well, so the test stops here.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(ReadAll(out.Path()), golden);
        // A second call appends a second block, with no NUL byte between the two.
        s.WriteTextReportHeader(out.Path(), "\n");
        EXPECT_EQ(ReadAll(out.Path()), golden + golden);
    }
}

TEST(bmSessionPrintout, ParametersGoldenText)
{
    bmSession s;
    Prepare(s);
    Change(s);
    TempName out;
    s.WriteParametersText(out.Path());
    EXPECT_EQ(ReadAll(out.Path()), ReadAll(Data("printout_parameters.txt")));
}

TEST(bmSessionPrintout, RangesAndFailures)
{
    // A last-N value beyond the labels raises the vector's index error.
    bmSession s;
    Prepare(s);
    bmAAPCRanges ranges = *s.GetAAPCRanges();
    BmVector<int32_t> last;
    // There are eleven usable labels, 2000 to 2010. The last 5 begin at index 11 - 5 = 6, the year
    // 2006, but the last 12 would begin at 11 - 12 = -1, the index named in the message.
    last.AddElement(12);
    ranges.SetLastObsVector(last);
    s.SetAAPCRanges(ranges);
    TempName out;
    EXPECT_EQ(MessageOf([&] { s.WriteTextReportHeader(out.Path(), "\n"); }), "Index -1 out of range; vector is from 0 to 10");
    // Without an independent variable nothing is written.
    bmSession empty;
    EXPECT_EQ(MessageOf([&] { empty.WriteTextReportHeader(out.Path(), "\n"); }), "BM variable 0 not yet defined.");
    // Both failing calls were given this path, so the empty text covers the bad last-N value as
    // well as the missing variable.
    EXPECT_EQ(ReadAll(out.Path()), "");

    EXPECT_EQ(std::string(GetPadding(3)), "   ");
    EXPECT_EQ(std::string(GetPadding(0)), "");
    EXPECT_EQ(std::string(GetPadding(-2)), "");
}

} // namespace
