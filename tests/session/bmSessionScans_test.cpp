// Data-file scans of the session on plain and gzip fixtures, variables, by-variables, roles and copies.
#include "session/bmSession.h"
#include "session/bmTools.h"
#include "tests/support/BmTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

using S = bmSession;

// Points sessions at data files and checks what they derive from them: the variables, the
// observations in each cohort, and the summary that joins cohorts of equal length. The order of
// calls matters: file, delimiter and header flag come first, then the variables are created, then
// roles are assigned by position, and a scan comes last because it needs the roles. The remaining
// tests work on the variables themselves: by-variables, the extra variables added for a run, and
// what session copies carry over or share. Small input files are written to temporary paths and
// removed at the end.
std::string Data(const std::string& name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

using bm_test::MessageOf;

// Expected form of one NumOfObs entry. The tables below fill it by position, so {10, 1, {0}, 1}
// means 10 observations, one cohort, cohort index 0 and at most 1 bendmark; reordering the fields
// would change what the tables say.
struct Group {
    int numObs, numCohorts;
    std::vector<int> cohorts;
    int maxBendmarks;
};

// Compares the session's summary with the expected groups in order. The sizes are asserted before
// anything is indexed, but a failed ASSERT in a helper leaves the helper alone: the calling test
// goes on after it.
void ExpectSummary(const bmSession& s, const std::vector<Group>& expected)
{
    const BmVector<NumOfObs> summary = s.GetNumberOfObservationsVector();
    ASSERT_EQ(summary.GetNumElements(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "group " << i);
        const NumOfObs& g = summary.GetElement(static_cast<uint32_t>(i));
        EXPECT_EQ(g.iNumObs, expected[i].numObs);
        EXPECT_EQ(g.iNumCohorts, expected[i].numCohorts);
        EXPECT_EQ(g.iMaxBendmarks, expected[i].maxBendmarks);
        ASSERT_EQ(g.vCohortIndices.GetNumElements(), expected[i].cohorts.size());
        for (size_t j = 0; j < expected[i].cohorts.size(); ++j)
            EXPECT_EQ(g.vCohortIndices.GetElement(static_cast<uint32_t>(j)), expected[i].cohorts[j]);
    }
}

TEST(bmSessionScans, ObservationCountsOnPlainAndGzipFiles)
{
    struct Case {
        const char* file;
        int32_t excludedLines;
        std::vector<int> counts;
        std::vector<Group> summary;
    } cases[] = {
        {"two_cohorts.txt", 0, {10, 12}, {{10, 1, {0}, 1}, {12, 1, {1}, 2}}},
        {"two_cohorts.txt.gz", 0, {10, 12}, {{10, 1, {0}, 1}, {12, 1, {1}, 2}}},
        // The first cohort loses its first two lines, the second the two after its first.
        {"two_cohorts.txt", 2, {8, 10}, {{8, 1, {0}, 1}, {10, 1, {1}, 1}}},
        {"two_cohorts.txt.gz", 2, {8, 10}, {{8, 1, {0}, 1}, {10, 1, {1}, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " k=" << c.excludedLines);
        bmSession s;
        s.SetString(S::STR_DATA_FILE, Data(c.file).c_str());
        s.CreateVariblesFromDataFile();
        ASSERT_EQ(s.GetNumVars(), 3);
        // The header flag is not set for this file, so names are made from the column number,
        // which counts from 1 while GetVar counts from 0.
        EXPECT_STREQ(s.GetVar(2)->GetName(), "Column 3");
        // 22 records without by-variables.
        EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 4);
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
        s.SetInt(S::NUM_EXCLUDED_INDEP_LINES, c.excludedLines);
        // Starts at the opposite of the expected result, so a scan that leaves the flag untouched
        // fails the check.
        bool varying = false;
        s.DetermineMaximumObservations(&varying);
        EXPECT_TRUE(varying);
        // Lines are excluded in each cohort, so the longest one shrinks by the same amount: 12
        // without exclusion and 12 - 2 = 10 with k=2.
        EXPECT_EQ(s.GetMaxObs(), 12 - c.excludedLines);
        ASSERT_EQ(s.GetNumCohortNumObservations(), 2);
        EXPECT_EQ(s.GetNumObservationsThisCohort(0), c.counts[0]);
        EXPECT_EQ(s.GetNumObservationsThisCohort(1), c.counts[1]);
        ExpectSummary(s, c.summary);
    }
}

// There is no by-variable here, so the independent column alone marks where a cohort ends.
TEST(bmSessionScans, RepeatedIndependentValueSplitsTheCohort)
{
    const std::string path = testing::TempDir() + "/repeat_scan.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    // The values run 1, 2, then 2, 3. The blank line is skipped and the second 2 opens a new
    // cohort, which gives two cohorts of two observations instead of one of four.
    std::fputs("1\t5\n2\t6\n\n2\t7\n3\t8\n", f);
    std::fclose(f);
    bmSession s;
    s.SetString(S::STR_DATA_FILE, path.c_str());
    s.CreateVariblesFromDataFile();
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    bool varying = true;
    s.DetermineMaximumObservations(&varying);
    EXPECT_FALSE(varying);
    ASSERT_EQ(s.GetNumCohortNumObservations(), 2);
    EXPECT_EQ(s.GetNumObservationsThisCohort(0), 2);
    EXPECT_EQ(s.GetNumObservationsThisCohort(1), 2);
    // Cohorts of equal length share one entry, so a single group lists both indices. Equal lengths
    // are also why varying turns false.
    ExpectSummary(s, {{2, 2, {0, 1}, 0}});
    EXPECT_EQ(s.GetMaxObs(), 2);
    std::remove(path.c_str());
}

// Data for age-adjusted rates from counts hold one line per year and age group; a
// cohort's observations are its years, each counted once whatever its number of
// age-group lines. The expected counts come from the files themselves, e.g. for the
// bundled sample (by-variables in columns 1-2, the year in column 3):
//   awk -F'\t' 'NR>1 {k=$1"/"$2; if (!(k in n)) o[++c]=k; if (!((k,$3) in y)) {y[k,$3]; n[k]++}}
//                END {for (i=1;i<=c;i++) print o[i], n[o[i]]}' Sample.Age.Adjusted.Rate.Calculation.Data.txt
// gives 16 cohorts of 25 years (each of 475 lines: 19 age groups a year).
TEST(bmSessionScans, AgeAdjustedLayoutCountsEachYearOnce)
{
    const std::string sample =
        std::string(BM_SOURCE_DIR) + "/share/bendmark/samples/Sample.Age.Adjusted.Rate.Calculation.Data.txt";
    // Two cohorts of 3 and 2 years with 2 age groups, year by year and age group by age group.
    const std::string yearMajor = testing::TempDir() + "/aar_year_major.csv";
    // Here the years of a cohort start again for the second age group: 2000, 2001, 2002, 2000,
    // 2001, 2002. Counting a year whenever it differs from the line before would give 6; the scan
    // has to remember the years seen and give 3.
    const std::string ageMajor = testing::TempDir() + "/aar_age_major.csv";
    {
        FILE* f = std::fopen(yearMajor.c_str(), "w");
        // The blank line inside the second cohort must neither end it nor count as a year.
        std::fputs("sex,year,age,count,pop\n"
                   "1,2000,0,1,10\n1,2000,1,1,10\n1,2001,0,1,10\n1,2001,1,1,10\n1,2002,0,1,10\n1,2002,1,1,10\n"
                   "2,2000,0,1,10\n2,2000,1,1,10\n\n2,2001,0,1,10\n2,2001,1,1,10\n",
                   f);
        std::fclose(f);
        f = std::fopen(ageMajor.c_str(), "w");
        std::fputs("sex,year,age,count,pop\n"
                   "1,2000,0,1,10\n1,2001,0,1,10\n1,2002,0,1,10\n1,2000,1,1,10\n1,2001,1,1,10\n1,2002,1,1,10\n"
                   "2,2000,0,1,10\n2,2001,0,1,10\n2,2000,1,1,10\n2,2001,1,1,10\n",
                   f);
        std::fclose(f);
    }
    struct Case {
        std::string file;
        // The two roles are column positions counted from 1. In the five-column files the year is
        // column 2 and the age group column 3; the sample has two by-variable columns in front,
        // which moves them to 3 and 4.
        int32_t delimiter, independent, adjustment;
        std::vector<int> counts;
        std::vector<Group> summary;
        bool varying;
    } cases[] = {
        // aar.csv: 2 sexes x 5 years x 18 ages, 90 lines a cohort.
        {Data("aar.csv"), S::DELIM_COMMA, 2, 3, {5, 5}, {{5, 2, {0, 1}, 0}}, false},
        {Data("aar.csv.gz"), S::DELIM_COMMA, 2, 3, {5, 5}, {{5, 2, {0, 1}, 0}}, false},
        {sample, S::DELIM_TAB, 3, 4, std::vector<int>(16, 25),
         {{25, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4}}, false},
        {yearMajor, S::DELIM_COMMA, 2, 3, {3, 2}, {{3, 1, {0}, 0}, {2, 1, {1}, 0}}, true},
        {ageMajor, S::DELIM_COMMA, 2, 3, {3, 2}, {{3, 1, {0}, 0}, {2, 1, {1}, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bmSession s;
        s.SetString(S::STR_DATA_FILE, c.file.c_str());
        s.SetInt(S::DELIMITER, c.delimiter);
        s.SetBool(S::HAS_HEADER_LINE, true);
        s.CreateVariblesFromDataFile();
        s.SetBMVarPosition(S::VAR_INDEPENDENT, c.independent);
        // The age-adjusted scan needs this role besides the independent variable and raises an
        // error without it.
        s.SetBMVarPosition(S::VAR_ADJUSTMENT, c.adjustment);
        // Seeded with the wrong answer for each case, so the check below passes only if the scan
        // writes the flag.
        bool varying = !c.varying;
        s.DetermineMaximumObservationsForAAR(&varying);
        EXPECT_EQ(varying, c.varying);
        EXPECT_EQ(s.GetMaxObs(), *std::max_element(c.counts.begin(), c.counts.end()));
        // The loop below indexes cohorts by the expected count, so a different number of cohorts
        // has to stop the test first.
        ASSERT_EQ(s.GetNumCohortNumObservations(), static_cast<int>(c.counts.size()));
        for (size_t i = 0; i < c.counts.size(); ++i)
            EXPECT_EQ(s.GetNumObservationsThisCohort(static_cast<int>(i)), c.counts[i]) << "cohort " << i;
        ExpectSummary(s, c.summary);
    }
    std::remove(yearMajor.c_str());
    std::remove(ageMajor.c_str());
}

TEST(bmSessionScans, HeaderNamesAndTheFirstByGroupEstimate)
{
    for (const char* file : {"header_byvar.txt", "header_byvar.txt.gz"}) {
        SCOPED_TRACE(file);
        bmSession s;
        s.SetString(S::STR_DATA_FILE, Data(file).c_str());
        s.SetBool(S::HAS_HEADER_LINE, true);
        s.CreateVariblesFromDataFile();
        ASSERT_EQ(s.GetNumVars(), 3);
        // Surrounding quotes go; a quote at one end only stays.
        EXPECT_STREQ(s.GetVar(0)->GetName(), "year");
        EXPECT_STREQ(s.GetVar(1)->GetName(), "count");
        EXPECT_STREQ(s.GetVar(2)->GetName(), "\"pop");
        // The third column has index 2 and position 3; AddByVar and the role setters rely on the
        // stored position.
        EXPECT_EQ(s.GetVar(2)->GetPosition(), 3);
        // Without by-variables all 31 records count.
        EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 5);
        // With the last column as by-variable the count stops after the first 25.
        s.AddByVar(*s.GetVar(2));
        // The estimate fell from 5 for all 31 records to 4 for the first by-group of 25, so it
        // follows the first group and not the file size.
        EXPECT_EQ(s.GetEstimatedMaxBMsFromData(), 4);
        // The header after the leading blank lines is not counted as data.
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
        bool varying = false;
        s.DetermineMaximumObservations(&varying);
        EXPECT_TRUE(varying);
        EXPECT_EQ(s.GetMaxObs(), 25);
        // The 31 records split into 25 and 6. Six observations allow no bendmark, while the 25
        // give the same 4 as the estimate above.
        ExpectSummary(s, {{25, 1, {0}, 4}, {6, 1, {1}, 0}});
    }
}

TEST(bmSessionScans, FilesThatCannotBeReadEndWithAnError)
{
    bmSession s;
    // For a workbook path the session looks for a text copy under the temporary input name. None
    // is set yet, so the error is about that copy and the workbook itself need not exist.
    s.SetString(S::STR_DATA_FILE, "/data/book.xlsx");
    EXPECT_EQ(MessageOf([&] { s.CreateVariblesFromDataFile(); }), "Temporary input file does not exist.");
    EXPECT_EQ(MessageOf([&] { s.GetEstimatedMaxBMsFromData(); }), "Temporary input file does not exist.");
    // The workbook's text copy is read in its place.
    s.SetTempInputFileName(Data("two_cohorts.txt").c_str());
    s.CreateVariblesFromDataFile();
    EXPECT_EQ(s.GetNumVars(), 3);

    // A scan without the independent variable (or the age groups) is a broken setup.
    EXPECT_EQ(MessageOf([&] { bool v; s.DetermineMaximumObservations(&v); }), "BM variable 0 not yet defined.");
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    // The independent variable is set by now, so the message names role 6, the age groups, and no
    // longer role 0.
    EXPECT_EQ(MessageOf([&] { bool v; s.DetermineMaximumObservationsForAAR(&v); }), "BM variable 6 not yet defined.");
    // With both roles set, the scans below get past the role check and fail on opening the file,
    // which is the error wanted there.
    s.SetBMVarPosition(S::VAR_ADJUSTMENT, 1);

    s.SetString(S::STR_DATA_FILE, "/nonexistent/data.txt");
    std::string callpath;
    // The third argument of MessageOf collects the call path, which must name the scan that
    // failed; the level is not asked for.
    EXPECT_THAT(MessageOf([&] { bool v; s.DetermineMaximumObservations(&v); }, nullptr, &callpath),
                testing::HasSubstr("/nonexistent/data.txt"));
    EXPECT_THAT(callpath, testing::HasSubstr("DetermineMaximumObservations()"));
    EXPECT_THAT(MessageOf([&] { bool v; s.DetermineMaximumObservationsForAAR(&v); }),
                testing::HasSubstr("/nonexistent/data.txt"));
    // A file of blank lines creates no variables and keeps the old ones.
    const std::string path = testing::TempDir() + "/blank_scan.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    // An empty line, one of spaces and one with a lone tab. Tab also separates the columns when no
    // delimiter is set, yet that line still counts as blank and not as two empty fields.
    std::fputs("\n  \n\t\n", f);
    std::fclose(f);
    s.SetString(S::STR_DATA_FILE, path.c_str());
    s.CreateVariblesFromDataFile();
    EXPECT_EQ(s.GetNumVars(), 3);
    std::remove(path.c_str());
}

// A session with the three columns of two_cohorts.txt and a format on the first.
bmSession ThreeColumnSession()
{
    // The caller gets a session of its own with three plain columns, and assigns roles,
    // by-variables and further formats itself.
    bmSession s;
    s.SetString(S::STR_DATA_FILE, Data("two_cohorts.txt").c_str());
    s.CreateVariblesFromDataFile();
    return s;
}

TEST(bmSessionVariables, ByVariables)
{
    bmSession s = ThreeColumnSession();
    s.AddByVar(*s.GetVar(0));
    int level = -1;
    // Adding the same variable again is refused with a notification, and the list stays as it was:
    // the count of 2 further down includes Column 1 once.
    EXPECT_EQ(MessageOf([&] { s.AddByVar(*s.GetVar(0)); }, &level), "New Variable \"Column 1\" is already a by variable.");
    EXPECT_EQ(level, BmException::LevelNotification);
    BmFormat format;
    format.AddLine("1", "Male", -1);
    // Name and position match the second column, but that column has no format, so passing one
    // makes it a different variable. The next call fails on the name instead, and the null format
    // after it matches.
    EXPECT_EQ(MessageOf([&] { s.AddByVar("Column 2", 2, &format); }, &level),
              "Attempt to add a variable that does not already exist in the session.");
    EXPECT_EQ(level, BmException::LevelNotification);
    EXPECT_EQ(MessageOf([&] { s.AddByVar("Other", 2, nullptr); }),
              "Attempt to add a variable that does not already exist in the session.");
    s.AddByVar("Column 2", 2, nullptr);
    ASSERT_EQ(s.GetNumByVars(), 2);
    EXPECT_STREQ(s.GetByVar(1)->GetName(), "Column 2");
    // The index equals the count and is one past the end; deleting with it is refused in the same
    // way.
    EXPECT_EQ(MessageOf([&] { s.GetByVar(2); }), "Attempt to access By-variable 2 of 2.");
    EXPECT_EQ(MessageOf([&] { s.DeleteByVar(2); }),
              "The By-Variable you are trying to delete 2 does not exist.  The number of By-Variables is 2");
    s.GetVar(2)->SetFormat(&format);
    s.AddByVar(*s.GetVar(2));
    s.DeleteByVar(2);
    EXPECT_EQ(s.GetNumByVars(), 2);
    // Removing the first entry moves Column 2 down to index 0. Deleting by-variables leaves the
    // session's three variables in place.
    s.DeleteByVar(0);
    EXPECT_STREQ(s.GetByVar(0)->GetName(), "Column 2");
    EXPECT_EQ(s.GetNumVars(), 3);
}

TEST(bmSessionVariables, RolesAndAAPCRangeValues)
{
    bmSession s = ThreeColumnSession();
    // Positions run from 1 to the number of variables, so with three columns both 0 and 4 are
    // refused.
    EXPECT_EQ(MessageOf([&] { s.SetBMVarPosition(S::VAR_INDEPENDENT, 0); }), "0 is out of bounds in vector of size 3.");
    EXPECT_EQ(MessageOf([&] { s.SetBMVarPosition(S::VAR_INDEPENDENT, 4); }), "4 is out of bounds in vector of size 3.");
    // The missing role is reported before the null output pointer would be needed.
    EXPECT_EQ(MessageOf([&] { s.GetAAPCRangeValues(nullptr); }), "BM variable 0 not yet defined.");
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    // A name given through the role changes the variable itself, so GetVar(1), which is position
    // 2, shows it as well.
    s.SetBMVarName(S::VAR_INDEPENDENT, "year");
    EXPECT_STREQ(s.GetBMVar(S::VAR_INDEPENDENT)->GetName(), "year");
    EXPECT_STREQ(s.GetVar(1)->GetName(), "year");

    BmVector<BmString> values;
    // A value already in the vector shows that results are appended: after the second call it
    // holds this one plus 2000 and 2002, three in all. The marked 2001 is left out.
    values.AddElement("kept");
    s.GetAAPCRangeValues(&values);
    EXPECT_EQ(values.GetNumElements(), 1u); // no format, nothing appended
    BmFormat years;
    years.AddLine("2000", "2000", -1);
    years.AddLine("2001", "2001 (not used in calculations)", -1);
    years.AddLine("2002", "2002", -1);
    s.GetVar(1)->SetFormat(&years);
    s.GetAAPCRangeValues(&values);
    ASSERT_EQ(values.GetNumElements(), 3u);
    EXPECT_STREQ(values.GetElement(1).GetCString(), "2000");
    EXPECT_STREQ(values.GetElement(2).GetCString(), "2002");
}

TEST(bmSessionVariables, PseudoByVariablesOfARun)
{
    struct Case {
        int32_t jumpType;
        std::vector<std::string> labels; // empty: nothing is added
        // Kept apart from the labels because type 0 expects a variable whose format has no lines,
        // while types 1 and 2 expect no variable at all.
        bool added;
    } cases[] = {
        {6, {"Jump", "Comparability", "Standard"}, true}, {5, {"Comparability", "Standard"}, true},
        {4, {"Jump", "Standard"}, true},                  {3, {"Jump", "Comparability"}, true},
        {0, {}, true},                                    {1, {}, false},
        {2, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot 27 = " << c.jumpType);
        bmSession s = ThreeColumnSession();
        s.SetInt(S::JUMP_COMP_TYPE, c.jumpType);
        s.AddByVarJump();
        ASSERT_EQ(s.GetNumVars(), c.added ? 4 : 3);
        ASSERT_EQ(s.GetNumByVars(), c.added ? 1 : 0);
        // The added variable gets a role slot of its own after the twelve regular ones, and
        // removing it must take that slot away again.
        EXPECT_EQ(s.GetNumBMVarPositions(), c.added ? 13 : 12);
        if (c.added) {
            const bmVariable* v = s.GetByVar(0);
            EXPECT_STREQ(v->GetName(), "Jump, Comparability, Standard");
            // The variable is placed after the three columns of the data file, hence position 4.
            EXPECT_EQ(v->GetPosition(), 4);
            const BmFormat* f = v->GetFormat();
            EXPECT_EQ(f->GetDataType(), 'S');
            ASSERT_EQ(f->GetNumLines(), static_cast<int32_t>(c.labels.size()));
            for (size_t i = 0; i < c.labels.size(); ++i) {
                EXPECT_STREQ(f->GetLabel(static_cast<int32_t>(i)).GetCString(), c.labels[i].c_str());
                // The values are the line numbers written as text, so for type 5 the value 0 means
                // Comparability and 1 means Standard. A label's value depends on the jump type.
                EXPECT_EQ(f->GetIndexFromValue(std::to_string(i).c_str(), true, true), static_cast<int32_t>(i));
            }
        }
        // Also called when nothing was added; for types 1 and 2 it must leave the three variables
        // and twelve slots alone.
        s.RemoveJumpVariable();
        EXPECT_EQ(s.GetNumVars(), 3);
        EXPECT_EQ(s.GetNumByVars(), 0);
        EXPECT_EQ(s.GetNumBMVarPositions(), 12);
    }

    bmSession s = ThreeColumnSession();
    s.AddByVarDelay();
    const bmVariable* delay = s.GetByVar(0);
    EXPECT_STREQ(delay->GetName(), "Delay and NonDelay");
    EXPECT_STREQ(delay->GetFormat()->GetLabel(0).GetCString(), "Delay");
    EXPECT_STREQ(delay->GetFormat()->GetLabel(1).GetCString(), "Non-Delay");
    // Slot 12 is the thirteenth, the first behind the regular roles, and it holds the position of
    // the added variable.
    EXPECT_EQ(s.GetBMVarPosition(static_cast<S::bmVars>(12)), 4);
    s.RemoveDelayNonDelayVariable();
    EXPECT_EQ(s.GetNumVars(), 3);
    EXPECT_EQ(s.GetNumBMVarPositions(), 12);
}

TEST(bmSessionVariables, VariableLabelsAndCopies)
{
    BmFormat numeric;
    numeric.SetDataType('I');
    numeric.AddLine("1", "Male", -1);
    numeric.AddLine("2", "Female", -1);
    bmVariable sex("sex", 2, &numeric);
    BmString out;
    EXPECT_STREQ(sex.GetLabel(2, &out), "Female");
    EXPECT_STREQ(sex.GetLabel(2, &out, true), "1");
    // No line has the value 3, so the search yields -1, and that index appears in the message in
    // place of the value asked for.
    EXPECT_EQ(MessageOf([&] { sex.GetLabel(3, &out); }),
              "Requesting line -1 of format for variable sex which has only 2 lines.");
    EXPECT_STREQ(sex.GetCompLabel(0, &out), "Male");

    BmFormat text;
    text.SetDataType('A');
    text.AddLine("a", "first", -1);
    text.AddLine("b", "second", -1);
    text.AddLine("c", "third", -1);
    bmVariable coded("coded", 1, &text);
    // In a text format the value is the line itself.
    EXPECT_STREQ(coded.GetLabel(2, &out), "third");

    bmVariable copy(sex);
    // Reaching for the format of a non-const copy gives the copy one of its own, so the added line
    // does not show up in sex.
    copy.GetFormat()->AddLine("9", "Unknown", -1);
    EXPECT_EQ(sex.GetFormat()->GetNumLines(), 2);
    EXPECT_TRUE(copy != sex);
    copy = sex;
    EXPECT_TRUE(copy == sex);

    bmVariable none;
    EXPECT_EQ(none.GetPosition(), -1);
    // A default variable has an empty name, which leaves the gap before the full stop in the
    // message.
    EXPECT_EQ(MessageOf([&] { none.GetFormat(); }), "No Format found for variable .");
    EXPECT_EQ(MessageOf([&] { none.GetLabel(1, &out); }), "Requesting label for value 1 of variable  which has no format.");
}

TEST(bmSessionVariables, CopyLeavesOutClusterFormatsAndSelectedNodes)
{
    bmSession s = ThreeColumnSession();
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.AddByVar(*s.GetVar(0));
    s.SetInt(S::MAX_BENDMARKS, 2);
    s.SetString(S::STR_SESSION_NOTE, "copied");
    bmAdjustVarFormat group;
    group.sLabel = "g";
    group.vGroupIndices.AddElement(1);
    s.AddClusterFormat(group);
    s.AddAdjustmentFormat(group);
    BmVector<BmString> nodes;
    nodes.AddElement("node");
    s.AddSelectedNodesVector(nodes);
    s.PushBackUserSelectedCohortVector(true);
    // One cohort is selected and one is not; the copy must report one excluded cohort, the entry
    // pushed as false.
    s.PushBackUserSelectedCohortVector(false);
    s.AddCohortLabel("1");
    s.AddCohortNumObservations(10);
    s.SetNumCores(4);
    s.SetTempInputFileName("/tmp/book.txt");
    LastYValue last;
    last.sDepValue = "1.5";
    s.AddLastYValue(last);

    const bmSession copy(s);
    EXPECT_EQ(copy.GetClusterFormats().GetNumElements(), 0u);
    EXPECT_EQ(copy.GetSelectedNodesVectorSize(), 0);
    EXPECT_EQ(copy.GetNumVars(), 3);
    EXPECT_EQ(copy.GetNumByVars(), 1);
    EXPECT_EQ(copy.GetBMVarPosition(S::VAR_INDEPENDENT), 2);
    EXPECT_EQ(copy.GetInt(S::MAX_BENDMARKS), 2);
    EXPECT_EQ(copy.GetNumAdjustmentFormats(), 1);
    EXPECT_EQ(copy.GetNumExcludedCohorts(), 1);
    EXPECT_EQ(copy.GetNumObservationsThisCohort(0), 10);
    EXPECT_EQ(copy.GetNumCores(), 4);
    EXPECT_STREQ(copy.GetTempInputFileName(), "/tmp/book.txt");
    EXPECT_STREQ(copy.GetCohortLabelVectorString(0), "1");
    EXPECT_EQ(copy.GetLastYValueVector().GetNumElements(), 1u);

    // Apart from the selected nodes the two blocks are the same bytes.
    s.ClearSelectedNodesVector();
    // copy is const, so a further copy does the writing; the byte comparison therefore covers two
    // copying steps in a row.
    bmSession writable(copy);
    const std::string a = testing::TempDir() + "/copy_a.bms";
    const std::string b = testing::TempDir() + "/copy_b.bms";
    // s still holds its cluster format while the copy has none, yet the bytes are expected to be
    // equal: a difference in cluster formats does not show in the written block.
    s.Write(a.c_str());
    writable.Write(b.c_str());
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    std::string ba, bb;
    for (int ch; (ch = std::fgetc(fa)) != EOF;) ba.push_back(static_cast<char>(ch));
    for (int ch; (ch = std::fgetc(fb)) != EOF;) bb.push_back(static_cast<char>(ch));
    std::fclose(fa);
    std::fclose(fb);
    // Two empty strings would compare equal, so this makes sure that something was written before
    // the comparison counts.
    EXPECT_FALSE(ba.empty());
    EXPECT_EQ(ba, bb);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

} // namespace

// A quoted header holding the delimiter is one name, as every reader of the data splits
// it; the by-group count keeps a quoted label whole too.
TEST(bmSessionScans, QuotedFieldsHoldingTheDelimiterStayWhole)
{
    // mkstemp replaces the six X characters in place, so the pattern has to be a writable array.
    // Afterwards it holds the real name used for writing, reading and removing.
    char pattern[] = "/tmp/bmscans_quoted_XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream out(pattern, std::ios::binary);
        out << "\"Region, name\",\"Year\",\"Rate\"\n";
        for (int k = 0; k < 12; ++k) out << "\"Bern, Stadt\"," << 2000 + k << ",1.5\n";
        for (int k = 0; k < 12; ++k) out << "\"Bern, Land\"," << 2000 + k << ",1.5\n";
    }
    bmSession s;
    s.SetString(S::STR_DATA_FILE, pattern);
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    ASSERT_EQ(s.GetNumVars(), 3);
    EXPECT_STREQ(s.GetVar(0)->GetName(), "Region, name");
    EXPECT_STREQ(s.GetVar(1)->GetName(), "Year");
    // Both regions begin with Bern before the comma. If the quoted label were cut there, the two
    // would look like one group of 24 lines instead of two of 12.
    s.AddByVar(*s.GetVar(0));
    // Twelve years of the first cohort, not every line up to the other region.
    EXPECT_EQ(s.GetEstimatedMaxBMsFromData(), GetEstimatedMaxBMs(12, false));
    std::remove(pattern);
}

// The copies of a variable, and of the session holding it, read one format until one of them
// asks for it to change it: that copy changes a format of its own.
TEST(bmSessionVariables, CopiesShareAVariablesFormatUntilOneChangesIt)
{
    BmFormat sites;
    sites.SetDataType('A');
    for (const char* v : {"Bladder", "Colon", "Stomach"}) sites.AddLine(v, v, -1);
    bmSession window = ThreeColumnSession();
    window.GetVar(0)->SetFormat(&sites);
    // The format is set before the variable becomes a by-variable, so the by-variable carries it
    // as well.
    window.AddByVar(*window.GetVar(0));
    const bmSession run(window);
    bmSession other(run);
    // std::as_const selects the read-only access to the format. Asking through a non-const session
    // may separate a shared format, and the pointer comparisons below would then fail for that
    // reason alone.
    const BmFormat* pShared = std::as_const(window).GetByVar(0)->GetFormat();
    EXPECT_EQ(run.GetByVar(0)->GetFormat(), pShared);
    EXPECT_EQ(std::as_const(other).GetByVar(0)->GetFormat(), pShared);

    // This non-const call is the point of separation: other gets its own format with 3 + 1 = 4
    // lines, while run and window keep the three they share.
    other.GetByVar(0)->GetFormat()->AddLine("Lung", "Lung", -1);
    EXPECT_EQ(other.GetByVar(0)->GetFormat()->GetNumLines(), 4);
    EXPECT_EQ(run.GetByVar(0)->GetFormat()->GetNumLines(), 3);
    EXPECT_EQ(std::as_const(window).GetByVar(0)->GetFormat()->GetNumLines(), 3);
    EXPECT_EQ(run.GetByVar(0)->GetFormat(), pShared);
    // A format of one's own is changed in place.
    BmFormat* pOwn = other.GetByVar(0)->GetFormat();
    // The earlier call already separated the format, so asking again returns the same object; a
    // new copy on each call would leave pOwn pointing at a format no longer in use.
    EXPECT_EQ(other.GetByVar(0)->GetFormat(), pOwn);
}
