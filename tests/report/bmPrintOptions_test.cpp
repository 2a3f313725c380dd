// The print options record: its defaults and the rules that refuse a print (sections, graph size, cohort count, standard errors).
#include "report/bmPrintOptions.h"

#include "session/bmSession.h"

#include <gtest/gtest.h>

// Checks the options record in two ways: the state that setters change and Init restores, and the
// static rules that judge dialog input, cohort counts and standard errors. The dialog and cohort
// rules answer with a message for the user, where an empty string means the print may go ahead.
// Each test builds its own options or session, so the tests can run in any order.
TEST(bmPrintOptions, DefaultsPrintTheGraphDataAndModelEstimatesOfTheCurrentCohort)
{
    bmPrintOptions o;
    // These three setters move the record away from the values expected below, so the checks prove
    // that Init resets a used record.
    o.SetPrintTrends(true);
    o.SetUseHighResolutionGraphs(10, 20);
    o.SetCancelPrinting(true);
    o.Init();
    EXPECT_FALSE(o.GetCancelPrinting());
    EXPECT_FALSE(o.GetIsSEPresent());
    EXPECT_FALSE(o.PrintSessionParams());
    EXPECT_EQ(o.GetCohortSelection(), bmPrintOptions::CURRENT_COHORT);
    EXPECT_EQ(o.GetModelSelection(), bmPrintOptions::CURRENTLY_VIEWED_MODEL);
    EXPECT_TRUE(o.PrintGraph());
    EXPECT_TRUE(o.PrintData());
    EXPECT_TRUE(o.PrintModelEstimates());
    EXPECT_FALSE(o.PrintJumpModel() || o.PrintTrends() || o.PrintPermTests() || o.PrintComparisons());
    EXPECT_FALSE(o.UseHighResolutionGraphs());
    // Giving a size is also what switches high resolution on; the flag was still false on the line
    // before.
    o.SetUseHighResolutionGraphs(2100, 1500);
    EXPECT_TRUE(o.UseHighResolutionGraphs());
    EXPECT_EQ(o.GetHighResolutionGraphWidth(), 2100);
    EXPECT_EQ(o.GetHighResolutionGraphHeight(), 1500);
}

TEST(bmPrintOptions, DialogChoicesThatCannotBePrintedAreRefused)
{
    const std::string kNone = "You must select to print information from at least one tab.";
    const std::string kSize =
        "High Resolution Graphs must have a width and height greater than zero and less than or equal to 10000.";
    struct Case {
        // The first flag says whether at least one section is chosen. The sides stay text, as
        // typed, so that empty and non-numeric input can be tried too.
        bool any, highRes;
        const char* w;
        const char* h;
        std::string expected;
    } cases[] = {
        {false, false, "", "", kNone},
        {false, true, "0", "0", kNone},  // the section rule is checked first
        {true, true, "0", "1500", kSize},
        {true, true, "2100", "10001", kSize},
        {true, true, "abc", "1500", kSize},
        {true, true, "12.5", "1500", kSize},
        {true, true, "", "1500", kSize},
        {true, true, "-5", "1500", kSize},
        {true, true, "10000", "10000", ""},
        {true, true, "1", "1", ""},
        {true, false, "abc", "0", ""},  // the sizes count only with high resolution
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.w) + " x " + c.h);
        EXPECT_EQ(bmPrintOptions::CheckDialogChoice(c.any, c.highRes, c.w, c.h), c.expected);
    }
    // Blanks around the number are accepted, unlike the fraction "12.5" refused above.
    EXPECT_EQ(bmPrintOptions::ParseGraphSide(" 2100 "), 2100);
}

TEST(bmPrintOptions, AllCohortsAreRefusedAboveOneHundredCohortResults)
{
    // The limit is inclusive: 100 gives no message, while 101 is refused and its count appears in
    // the text.
    EXPECT_EQ(bmPrintOptions::CheckAllCohortsCount(100), "");
    EXPECT_EQ(bmPrintOptions::CheckAllCohortsCount(1), "");
    EXPECT_EQ(bmPrintOptions::CheckAllCohortsCount(101),
              "When printing information from all cohorts, the total number of cohorts cannot exceed 100.  Your "
              "current output contains 101 cohorts.");
}

TEST(bmPrintOptions, StandardErrorsCountFromVersion403WithErrorModels2And3)
{
    struct Case {
        // Both conditions must hold: 5.02 with constant errors fails on the error model, 4.02 with
        // stored errors fails on the version.
        int heter;
        double version;
        bool expected;
    } cases[] = {
        {bmSession::HETER_STD_ERRORS, 4.03, true},   {bmSession::HETER_INPUT_VARIANCE, 5.02, true},
        {bmSession::HETER_STD_ERRORS, 4.02, false},  {bmSession::HETER_INPUT_VARIANCE, 4.02, false},
        {bmSession::HETER_CONSTANT, 5.02, false},    {bmSession::HETER_POISSON, 5.02, false},
        {bmSession::HETER_STD_ERRORS, 4.0304, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.heter) + " " + std::to_string(c.version));
        // A fresh session per row keeps the error model of one case out of the next.
        bmSession s;
        s.SetInt(bmSession::HETER_ERRORS, c.heter);
        EXPECT_EQ(bmPrintOptions::HasStandardErrors(s, c.version), c.expected);
    }
}

TEST(bmPrintOptions, StandardErrorsOfAnOlderProgramStayAbsentAfterTheOutputIsSavedAgain)
{
    // A save stamps the current file version on the session block; the computing version
    // stays that of the program that ran (here 4.02, before standard errors were stored).
    bmSession s;
    // This error model would qualify, so only the version passed in can make the answer false.
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    s.SetString(bmSession::STR_FILE_VERSION, "5.02");
    EXPECT_FALSE(bmPrintOptions::HasStandardErrors(s, 4.02));
}
