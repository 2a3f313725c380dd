// By-group validation: the validators' messages with their row and column suffixes, setup errors and row numbers.
#include "datainput/bmCohortDataManager.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;
using S = bmSession;

// Turns literal rows into the by-group a validator takes: one record per inner vector, its fields
// added in order as plain text. Nothing is parsed here, so a period, "1e" or "1,2,3" reaches the
// validator just as written, and an empty inner vector becomes a record without fields.
bmByGroupRecords Records(const Rows& rows)
{
    bmByGroupRecords v;
    for (const auto& row : rows) {
        // A new record for each row keeps the fields of one row out of the next.
        bmDataRecord r;
        for (const auto& f : row) r.AddElement(BmString(f.c_str()));
        v.AddElement(r);
    }
    return v;
}

using bm_test::MessageOf;

// Five columns c1..c5: the count in 2, the population in 3, the standard population in 4,
// the rate or proportion in 5.
void Columns(bmSession& s)
{
    s.SetString(S::STR_DATA_FILE, (std::string(BM_TEST_DATA_DIR) + "/columns5.csv").c_str());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    // The file, delimiter and header flag are set before this call, since the variables are made
    // from that file; the roles below are then given to its columns by position.
    s.CreateVariblesFromDataFile();
    // Positions count from 1, while the columns in the row and column suffixes count from 0: a
    // fault in the count at position 2 is reported as Col = 1, one in the rate at position 5 as
    // Col = 4.
    s.SetBMVarPosition(S::VAR_COUNT, 2);
    s.SetBMVarPosition(S::VAR_POPULATION, 3);
    s.SetBMVarPosition(S::VAR_STD_POPULATION, 4);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 5);
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    // Here 1 stands for the comma and 0 for the period, so "1,200" is a valid number and "1,2,3"
    // is not.
    s.SetInt(S::THOUSANDS_SEPARATOR, 1);
    s.SetInt(S::DECIMAL_SEPARATOR, 0);
    s.SetInt(S::RATES_PER_N, 100000);
}

// Row and column both count from 0. The two closing spaces belong to the message, because the next
// message is appended directly behind them.
std::string Suffix(int row, int col) { return " (Row = " + std::to_string(row) + ", Col = " + std::to_string(col) + ")  "; }
// The messages about values that do not match the separator settings end in a line feed instead of
// the two spaces.
std::string SuffixLf(int row, int col) { return " (Row = " + std::to_string(row) + ", Col = " + std::to_string(col) + ")\n"; }

// Expected only of log-linear cases: the logarithm of a zero rate does not exist, while a linear
// model accepts the zero.
const std::string kZeroCrude = "  The calculated crude rate is zero.  Bendmark cannot process records with dependent "
                               "variable = 0.  Bendmark will not analyze by-groups that have this error.";
const std::string kZeroAar = "  The calculated age-adjusted rate is zero.  Bendmark cannot process records with dependent "
                             "variable = 0.  Bendmark will not analyze by-groups that have this error.";
const std::string kSeZero = "  The standard error cannot be computed when the count is zero.  This cohort will be bypassed "
                            "because of this.";
const std::string kSepCount = "  One or more count values were not numeric or did not match the Thousands and Decimal "
                              "separator settings defined in your session.";

// One by-group with its session settings. The expected text is the complete output, so an
// additional message fails the case as surely as a missing one; an empty text means the by-group
// is accepted.
struct Case {
    const char* name;
    // True when the dependent variable is computed from the count and population columns, false
    // when it is read directly from a column of its own.
    bool calculated;
    // In the cases below 0 is a count, 1 a crude rate, 2 a proportion, 3 a percentage, 4 an
    // age-adjusted rate and 5 another type.
    int type;      // dependent-variable type, slot 26
    // With 2 a zero count or numerator is refused for crude rates and proportions because no
    // standard error can be computed; with 0 a zero count passes that check.
    int het;       // slot 2
    bool logLinear;
    int groups;    // adjustment groups
    Rows rows;     // fields c1..c5
    std::string expected;
};

// Each case gets its own session and validator, so neither the row count nor the standard
// population total of one case reaches the next. All run as by-group 1, which makes their rows
// start at 0.
void RunCase(const Case& c, bool delay = false)
{
    SCOPED_TRACE(c.name);
    bmSession s;
    Columns(s);
    s.SetBool(S::DEP_VAR_CALCULATED, c.calculated);
    s.SetInt(S::DEP_VAR_TYPE, c.type);
    s.SetInt(S::HETER_ERRORS, c.het);
    s.SetBool(S::LOG_LINEAR, c.logLinear);
    bmCohortDataManager v(&s);
    // The text already in the string must survive: the validator appends its messages and does not
    // replace what the caller has gathered.
    BmString messages("before:");
    const bool ok = v.VerifyCohortData(Records(c.rows), c.groups, messages, 1, delay);
    EXPECT_EQ(std::string(messages), "before:" + c.expected);
    // The result and the messages must agree: false exactly when something was reported.
    EXPECT_EQ(ok, c.expected.empty());
}

TEST(bmCohortDataManager, CrudeRateMessages)
{
    // Checking ends with the first faulty record, but both of its columns are reported: in the
    // missing-values case row 1 gives two messages and the "abc" of row 2 none. One record can
    // also break two rules, as a zero count does with standard errors and a log-linear model. The
    // first record sets the width that later ones must have.
    const Case cases[] = {
        {"count 0, het 0, linear", true, 1, 0, false, 1, {{"x", "0", "1000"}}, ""},
        {"count 0, het 2, linear", true, 1, 2, false, 1, {{"x", "0", "1000"}}, kSeZero + Suffix(0, 1)},
        {"count 0, het 2, log-linear", true, 1, 2, true, 1, {{"x", "0", "1000"}},
         kSeZero + Suffix(0, 1) + kZeroCrude + Suffix(0, 1)},
        {"missing count and population; later records not examined", true, 1, 0, false, 1,
         {{"x", "5", "100"}, {"x", ".", "."}, {"x", "abc", "."}},
         "  There was one or more missing count values." + Suffix(1, 1) +
             "  There was one or more missing population values." + Suffix(1, 2)},
        {"not numeric", true, 1, 0, false, 1, {{"x", "abc", "1e"}},
         "  One or more count values were not numeric." + Suffix(0, 1) + "  One or more population values were not numeric." +
             Suffix(0, 2)},
        {"population 0, log-linear", true, 1, 0, true, 1, {{"x", "5", "0"}},
         "  There was one or more records where the population was zero.  No Crude Rate is calculated when this occurs." +
             Suffix(0, 2) + kZeroCrude + Suffix(0, 1)},
        {"negative count", true, 1, 0, false, 1, {{"x", "-1", "10"}},
         "  There was one or more count values less than zero." + Suffix(0, 1)},
        {"negative population", true, 1, 0, false, 1, {{"x", "1", "-10"}},
         "  There was one or more population values that was less than zero." + Suffix(0, 2)},
        {"short later record", true, 1, 0, false, 1, {{"x", "1", "10"}, {"x", "1"}},
         "  The record has only 2 fields, but column 3 is needed (the first record of the by-group has 3)." + Suffix(1, 2)},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(bmCohortDataManager, AgeAdjustedRateMessages)
{
    // Records come year by year, one per adjustment group: four records with two groups are two
    // years, rows 0-1 and 2-3. A zero rate belongs to a whole year, so its message names only the
    // year's last row, here 3. Unlike the crude checks, the standard population check goes on
    // after a fault and lists rows 0 and 1. A zero count brings no standard error message here,
    // even with setting 2.
    const Case cases[] = {
        {"sound", true, 4, 2, true, 2, {{"x", "10", "1000", "600"}, {"x", "30", "2000", "400"}}, ""},
        {"standard population with a thousands comma", true, 4, 2, true, 2,
         {{"x", "10", "1000", "1,200"}, {"x", "30", "2000", "400"}}, ""},
        {"not divisible", true, 4, 2, true, 2, {{"x", "1", "1", "1"}, {"x", "1", "1", "1"}, {"x", "1", "1", "1"}},
         "  The total number of records for the cohort is not evenly divisible by the number of adjustment variable "
         "groups.    Cohort records (all independent variable categories):  3  Adjustment variable categories:  2"},
        {"standard populations: every faulty first-year record", true, 4, 2, true, 2,
         {{"x", "1", "1", "."}, {"x", "1", "1", "-5"}},
         "  The standard population value read from the data line is missing.  Bendmark cannot calculate age-adjusted "
         "rates for this cohort." +
             Suffix(0, 3) +
             "  The standard population value read from the data line is negative.  Bendmark cannot calculate "
             "age-adjusted rates for this cohort." +
             Suffix(1, 3)},
        {"standard population not matching the separators", true, 4, 2, true, 2,
         {{"x", "1", "1", "1,2,3"}, {"x", "1", "1", "1"}},
         "  One or more standard population values were not numeric or did not match the Thousands and Decimal "
         "separator settings defined in your session." +
             SuffixLf(0, 3)},
        {"count not numeric", true, 4, 2, true, 2, {{"x", "10", "1000", "600"}, {"x", "3x", "2000", "400"}},
         kSepCount + SuffixLf(1, 1)},
        {"missing population", true, 4, 2, true, 2, {{"x", "10", ".", "600"}, {"x", "3", "2000", "400"}},
         "  There was one or more missing population values." + Suffix(0, 2)},
        {"zero rate of the second year, log-linear", true, 4, 2, true, 2,
         {{"x", "10", "1000", "600"}, {"x", "30", "2000", "400"}, {"x", "0", "1000", "600"}, {"x", "0", "2000", "400"}},
         kZeroAar + " (Row = 3)  "},
        {"zero total population, linear", true, 4, 2, false, 2, {{"x", "0", "0", "600"}, {"x", "0", "0", "400"}},
         "  The total population for this cohort is zero.  Bendmark cannot compute age-adjusted rates when this occurs."},
        {"standard populations summing to zero", true, 4, 2, false, 2, {{"x", "1", "10", "0"}, {"x", "1", "10", "0"}},
         "  The standard populations of the first year sum to zero.  Bendmark cannot calculate age-adjusted rates for this "
         "cohort. (Row = 0)  "},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(bmCohortDataManager, ProportionAndDirectDependentMessages)
{
    // A zero denominator is reported alone, even when the numerator is negative too. Type 5 passes
    // with a single field, so its count and population columns are not required. For values read
    // directly, a missing proportion is reported twice, by the general check and by the
    // proportion's own, whereas "4%" is present and fails only the numeric check.
    const Case cases[] = {
        {"numerator above denominator", true, 2, 0, false, 1, {{"x", "7", "5"}},
         "  There was one or more records where the numerator was greater than the denominator.  A Proportion or "
         "Percentage will NOT be computed when this happens." +
             Suffix(0, 1)},
        {"negative numerator, zero denominator", true, 3, 0, false, 1, {{"x", "-1", "0"}},
         "  There was one or more records where the denominator was zero.  A Proportion or Percentage will NOT be "
         "computed when this happens." +
             Suffix(0, 2)},
        {"zero numerator with standard errors", true, 2, 2, false, 1, {{"x", "0", "5"}},
         "  The standard error cannot be computed when the numerator is zero.  This cohort will be bypassed because of "
         "this." +
             Suffix(0, 1)},
        {"other type computed from the data", true, 5, 0, false, 1, {{"x"}}, ""},
        {"count read directly, missing", false, 0, 0, false, 1, {{"x", "."}},
         "  One or more dependent variable values are missing." + Suffix(0, 1)},
        {"proportion read directly, missing: two messages", false, 2, 0, false, 1, {{"x", "1", "1", "1", "."}},
         "  One or more dependent variable values are missing." + Suffix(0, 4) +
             "  One or more proportion values are missing." + Suffix(0, 4)},
        {"percent read directly, not numeric", false, 3, 0, false, 1, {{"x", "1", "1", "1", "4%"}},
         "  One or more percentage values were not numeric." + Suffix(0, 4)},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(bmCohortDataManager, DelayRunTestsTheDelayCountColumn)
{
    bmSession s;
    Columns(s);
    s.SetString(S::STR_FILE_VERSION, "5.02");
    s.SetInt(S::DELAY_SESSION, 1);
    s.SetInt(S::DELAY_RUN_TYPE, 2);
    // The count stays at position 2 and the delay count goes to position 5, so a period in one or
    // the other shows which column is tested.
    s.SetBMVarPosition(S::VAR_DELAY_COUNT, 5);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_COUNT);
    bmCohortDataManager v(&s);
    BmString messages;
    // The missing count in column 2 does not matter, as the delay count is 3. The next call swaps
    // the two and must fail. Both share one string, so the final comparison also proves that this
    // call added nothing.
    EXPECT_TRUE(v.VerifyCohortData(Records({{"x", ".", "1", "1", "3"}}), 1, messages, 1, true));
    EXPECT_FALSE(v.VerifyCohortData(Records({{"x", "3", "1", "1", "."}}), 1, messages, 1, true));
    EXPECT_EQ(std::string(messages), "  One or more dependent variable values are missing." + Suffix(0, 4));
}

TEST(bmCohortDataManager, RowsAreTheRecordsRealPositions)
{
    bmSession s;
    Columns(s);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    s.SetInt(S::HETER_ERRORS, 0);
    s.SetBool(S::LOG_LINEAR, false);
    // One validator serves all calls of this test, because it is the one that adds up the sizes of
    // the by-groups already seen: 3 + 2 = 5 for the third.
    bmCohortDataManager v(&s);
    const std::string missing = "  There was one or more missing count values.";
    BmString m1, m2, m3;
    // By-groups of 3 and 2 records: the first record of the third by-group is data record 5.
    EXPECT_TRUE(v.VerifyCohortData(Records({{"x", "1", "9"}, {"x", "1", "9"}, {"x", "1", "9"}}), 1, m1, 1, false));
    EXPECT_TRUE(v.VerifyCohortData(Records({{"x", "1", "9"}, {"x", "1", "9"}}), 1, m2, 2, false));
    EXPECT_FALSE(v.VerifyCohortData(Records({{"x", ".", "9"}}), 1, m3, 3, false));
    EXPECT_EQ(std::string(m3), missing + Suffix(5, 1));
    // A caller that skips by-groups names the first row itself.
    BmString m4;
    // The last argument gives the first record's row and overrides the running count: the faulty
    // second record is 3 + 1 = 4.
    EXPECT_FALSE(v.VerifyCohortData(Records({{"x", "1", "9"}, {"x", ".", "9"}}), 1, m4, 2, false, 3));
    EXPECT_EQ(std::string(m4), missing + Suffix(4, 1));
}

TEST(bmCohortDataManager, FaultyFirstByGroupDoesNotFixTheStandardPopulationTotal)
{
    bmSession s;
    Columns(s);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetBool(S::LOG_LINEAR, true);
    bmCohortDataManager v(&s);
    BmString m1, m2;
    EXPECT_FALSE(v.VerifyCohortData(Records({{"x", "10", "1000", "."}, {"x", "30", "2000", "400"}}), 2, m1, 1, false));
    // -1 means that no total has been set. The 400 of the sound second record must not be kept as
    // a partial total, or later by-groups would be measured against it.
    EXPECT_EQ(v.GetStandardPopulationTotal(), -1.0);
    // The first sound by-group sets the total, 600 + 400 = 1000, on the same validator that
    // refused the one before.
    EXPECT_TRUE(v.VerifyCohortData(Records({{"x", "10", "1000", "600"}, {"x", "30", "2000", "400"}}), 2, m2, 2, false));
    EXPECT_EQ(std::string(m2), "");
    EXPECT_EQ(v.GetStandardPopulationTotal(), 1000.0);
}

TEST(bmCohortDataManager, SetupErrorsAreExceptions)
{
    // These faults throw instead of adding a message. A first record that is too short throws,
    // while a short later record is only reported. The short age-adjusted case has one record for
    // two groups, yet the width error is expected, so that check comes before the one for
    // divisibility.
    struct Setup {
        const char* name;
        int type;
        int countPos;
        int groups;
        Rows rows;
        std::string expected;
    } cases[] = {
        {"no records", 1, 2, 1, {}, "Cohort Data Vector Empty."},
        {"crude first record empty", 1, 2, 1, {{}},
         "Cohort row vector is empty.  This most likely means that there is one or more blank lines in the data file.  "
         "Bendmark should automatically skip blank lines but somehow an empty/blank line is getting through.  Please "
         "remove all blank lines from your data file and try it again.  If this does not resolve the problem, please "
         "contact Technical Support."},
        {"crude first record short", 1, 2, 1, {{"x", "1"}},
         "Cohort Row Vector does not contain enough elements for rate calculations.  Bendmark is trying to access the "
         "population variable (field position 3), but the cohort row vector only has 2 fields. Zero-based index."},
        {"age-adjusted first record short", 4, 2, 2, {{"x", "1", "1"}},
         "Cohort Row Vector does not contain enough elements for rate calculations.  Bendmark is trying to access the "
         "standard population variable (field position 4), but the cohort row vector only has 3 fields."},
        {"age-adjusted one group", 4, 2, 1, {{"x", "1", "1", "1"}},
         "Adjustment variable has less than 2 groups.  This is invalid for age-adjustment calculations."},
        {"proportion short", 2, 2, 1, {{"x", "1"}},
         "Cohort Row Vector does not contain enough elements for percent or proportion calculations."},
    };
    for (const Setup& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        Columns(s);
        s.SetBool(S::DEP_VAR_CALCULATED, true);
        s.SetInt(S::DEP_VAR_TYPE, c.type);
        bmCohortDataManager v(&s);
        BmString messages;
        // The helper returns the text of the exception, or a fixed "<no exception>" when none is
        // thrown, so a call that wrongly succeeds also fails the comparison.
        EXPECT_EQ(MessageOf([&] { v.VerifyCohortData(Records(c.rows), c.groups, messages, 1, false); }), c.expected);
    }
    EXPECT_EQ(MessageOf([] { bmCohortDataManager v(nullptr); }), "Session does not exist - invalid pointer.");
}

TEST(bmCohortDataManager, MergedGroupsOfAClusterRun)
{
    bmSession s;
    Columns(s);
    s.SetBool(S::LOG_LINEAR, true);
    bmCohortDataManager v(&s);
    // The outer index is the one passed to the validation. Entry 0 holds the rates 5 and 6 and
    // passes; entry 1 holds 4 and 0, and the zero is refused under the log-linear model.
    const std::vector<std::vector<std::vector<double>>> rates = {{{5.0, 1.0}, {6.0, 1.0}}, {{4.0, 1.0}, {0.0, 1.0}}};
    v.Reset();
    EXPECT_TRUE(v.ValidateIndivAgeGroup(rates, 0));
    EXPECT_FALSE(v.ValidateIndivAgeGroup(rates, 1));
    // Here the messages are gathered in the validator itself and carry no row or column, since
    // merged rates have no data record to point to.
    EXPECT_EQ(std::string(v.GetMessages()), kZeroAar);
    // There are two entries, so index 2 is the first one past the end and must throw rather than
    // return false.
    EXPECT_NE(MessageOf([&] { v.ValidateIndivAgeGroup(rates, 2); }).find("out of range"), std::string::npos);
}

} // namespace
