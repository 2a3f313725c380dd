// Session from a dictionary: roles, heteroscedastic option, label marking, delay and disparity runs, load errors.
#include "session/bmSessionDictionary.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using S = bmSession;

// Gives a path that does not depend on the working directory. Dictionary() writes it as the output
// filename, and FrequencySession compares it with the data file name held by the session.
std::string Data(const std::string& name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

using bm_test::MessageOf;

// A dictionary file with the given text.
using TempDict = bm_test::TempTextFile;

// Each test runs with the test data directory as its working directory, so a bare name such as
// "dict_freq.dic" opens without a path. A failed ASSERT in SetUp makes gtest skip the test body,
// so no test reads dictionaries from the wrong place.
class bmSessionDictionary : public testing::Test {
protected:
    void SetUp() override
    {
        // getcwd returns null when the path and its terminator do not fit in the buffer, and the
        // ASSERT then fails before the directory is changed.
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        // The old directory has to be saved before chdir, since it cannot be asked for afterwards.
        m_cwd = buffer;
        ASSERT_EQ(chdir(BM_TEST_DATA_DIR), 0);
    }
    // The working directory belongs to the whole process, so without this step the tests that
    // follow in the same program would start in the data directory.
    void TearDown() override { ASSERT_EQ(chdir(m_cwd.c_str()), 0); }

private:
    std::string m_cwd;
};

// Collects the column of every role in enum order, so that one comparison covers them all and a
// failure prints the whole assignment. Columns count from 1, and 0 means that the role has no
// column. One column may fill several roles: a count in column 3 appears both as response (index
// 1) and as count (index 5). The expected lists have twelve entries, so a change to NUM_BM_VARS or
// to the enum order means changing them too.
std::vector<int> Roles(const bmSession& s)
{
    std::vector<int> v;
    for (int r = 0; r < S::NUM_BM_VARS; ++r) v.push_back(s.GetBMVarPosition(static_cast<S::bmVars>(r)));
    return v;
}

// Lists the by-variables as column numbers. The index given to GetByVar counts from 0, while the
// position it returns counts from 1, so {1} means one by-variable in the first column.
std::vector<int> ByVars(const bmSession& s)
{
    std::vector<int> v;
    for (int16_t i = 0; i < s.GetNumByVars(); ++i) v.push_back(s.GetByVar(i)->GetPosition());
    return v;
}

// Reads the labels in format-line order, as they stand after the session has marked them. The
// independent variable must have a role and a format, because both pointers are followed without a
// check.
std::vector<std::string> IndependentLabels(const bmSession& s)
{
    std::vector<std::string> v;
    const BmFormat* f = s.GetBMVar(S::VAR_INDEPENDENT)->GetFormat();
    for (int32_t i = 0; i < f->GetNumLines(); ++i) v.push_back(f->GetLabel(i).GetCString());
    return v;
}

// Roles: 0 independent, 1 response, 2 standard error, 3 population, 4 standard
// population, 5 count, 6 adjustment, 7 rate, 8 delay, 9 delay count, 10 delay SE, 11 disparity.

TEST_F(bmSessionDictionary, FrequencySession)
{
    RDKExportDict d("dict_freq.dic");
    bmSession s(d, false, false);
    EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
    // Column 1 is the by-variable, column 2 the independent variable, and column 3 serves as both
    // response and count.
    EXPECT_EQ(Roles(s), (std::vector<int>{2, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ByVars(s), (std::vector<int>{1}));
    EXPECT_EQ(s.GetInt(S::HETER_ERRORS), S::HETER_POISSON_NO_POP); // the standard-error column takes no role
    EXPECT_EQ(s.GetInt(S::DEP_VAR_TYPE), S::DEP_COUNT);
    EXPECT_EQ(s.GetInt(S::DELIMITER), S::DELIM_COMMA);
    EXPECT_EQ(s.GetInt(S::MISSING_CHARACTER), S::MISSING_PERIOD);
    EXPECT_TRUE(s.GetBool(S::HAS_HEADER_LINE));
    BmString text;
    EXPECT_EQ(std::string(s.GetString(S::STR_DATA_FILE, &text)), Data("dict_freq.txt"));
    EXPECT_EQ(std::string(s.GetString(S::STR_FILE_VERSION, &text)), "5.02");
    EXPECT_EQ(std::string(s.GetString(S::STR_PROGRAM_VERSION, &text)), "V5.0.2");
    // An ASSERT, because GetVar counts from 0 and the next line needs a fourth variable at index
    // 3.
    ASSERT_EQ(s.GetNumVars(), 4);
    EXPECT_EQ(std::string(s.GetVar(3)->GetName()), "Standard Error");
    EXPECT_TRUE(s.GetVar(0)->HasFormat());
    EXPECT_FALSE(s.GetVar(2)->HasFormat());
    // Three lines in the first cohort: the estimate allows no bendmark.
    EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 0);
    EXPECT_FALSE(s.GetBool(S::DISPARITY_DICTIONARY));
    EXPECT_EQ(s.GetInt(S::NUM_EXCLUDED_INDEP_LINES), 0);
}

// The counterpart of AgeBeforeYearAskedTwice: count, population and standard population are
// present here too, but the variable in column 2, just before the statistics, can serve as the
// adjustment variable.
TEST_F(bmSessionDictionary, RateSessionWithTheAgeVariableLast)
{
    RDKExportDict d("dict_rate_age.dic");
    bmSession s(d, false, false);
    EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
    // Independent 1, population 4, standard population 5, count 3 and adjustment 2. The response
    // stays 0 because no column holds it: the rate is calculated from the others, which
    // DEP_VAR_CALCULATED states below.
    EXPECT_EQ(Roles(s), (std::vector<int>{1, 0, 0, 4, 5, 3, 2, 0, 0, 0, 0, 0}));
    // Both table columns are taken, one as independent and one as adjustment variable, so none is
    // left to be a by-variable.
    EXPECT_TRUE(ByVars(s).empty());
    EXPECT_TRUE(s.GetBool(S::DEP_VAR_CALCULATED));
    EXPECT_EQ(s.GetInt(S::HETER_ERRORS), S::HETER_STD_ERRORS);
    EXPECT_EQ(s.GetInt(S::DEP_VAR_TYPE), S::DEP_COUNT);
    EXPECT_EQ(s.GetInt(S::MISSING_CHARACTER), S::MISSING_NA);
    EXPECT_EQ(s.GetInt(S::DELIMITER), S::DELIM_TAB);
    // The flag stays false although all three columns exist. It is raised in the next test, where
    // they come without a usable adjustment variable.
    EXPECT_FALSE(s.GetCountPopStdFound());
}

// Builds two sessions from one dictionary object, differing only in the third constructor
// argument. The first must fail and raise GetCountPopStdFound, which sets this load error apart
// from others; the second must load.
TEST_F(bmSessionDictionary, AgeBeforeYearAskedTwice)
{
    RDKExportDict d("dict_age_year.dic");
    bmSession first(d, false, false);
    EXPECT_TRUE(first.IsLoadError());
    EXPECT_TRUE(first.GetCountPopStdFound());
    EXPECT_EQ(std::string(first.GetLoadErrorText()),
              "Bendmark detected Count, Population and Standard Population variables but there appears to be an issue with "
              "the Adjustment Variable.\n\nPlease double check your Ratedesk session and make sure the Adjustment Variable "
              "(typically an age variable) is listed last on the Table tab, right below the Independant Variable "
              "(typically a time variable).");
    EXPECT_EQ(first.GetInt(S::MAX_BENDMARKS), 4); // no estimate after a load error

    // The session editor asks again with the standard population ignored: counts with
    // their population, so crude rates calculated from the two with Poisson variance of
    // the rates; the ignored standard population keeps its column only. (Standard errors
    // from a column that the export does not have would leave the run without weights.)
    bmSession second(d, false, true);
    EXPECT_FALSE(second.IsLoadError()) << second.GetLoadErrorText().GetCString();
    // Column 5 still shows as standard population while the adjustment role is 0, so column 1
    // becomes a by-variable and column 2 the independent variable.
    EXPECT_EQ(Roles(second), (std::vector<int>{2, 3, 0, 4, 5, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ByVars(second), (std::vector<int>{1}));
    EXPECT_EQ(second.GetInt(S::HETER_ERRORS), S::HETER_POISSON);
    EXPECT_TRUE(second.GetBool(S::DEP_VAR_CALCULATED));
    EXPECT_EQ(second.GetInt(S::DEP_VAR_TYPE), S::DEP_CRUDE_RATE);
    EXPECT_EQ(second.GetInt(S::RATES_PER_N), 100000);
}

// Counts with their population and no rate: Poisson variance of the rates needs the rates,
// so the session is one of crude rates calculated from count and population, the settings
// under which the session window keeps that error model.
TEST_F(bmSessionDictionary, CountWithPopulationIsACrudeRateFromCounts)
{
    // The data file and the dictionary are written to a temporary folder and the dictionary names
    // the data by its full path, so the fixture's working directory plays no part here.
    bm_test::TempDir folder;
    // The Year column holds the codes 0, 1 and 2, which the [Format=Year] section of the
    // dictionary turns into 2000, 2001 and 2002.
    folder.Write("count_pop.txt", "Sex\tYear\tCount\tPopulation\n0\t0\t700\t125000\n0\t1\t743\t135386\n"
                                  "0\t2\t760\t140000\n");
    const std::string dict = folder.Write(
        "count_pop.dic", "[System]\nOutput filename=" + folder.Path("count_pop.txt") +
                             "\n\n[Session Options]\nType=Rate\n\n[Export Options]\nVariable format=numeric\n"
                             "Field delimiter=tab\nMissing character=period\nVariable names included=true\n\n"
                             "[Variables]\nVar1Name=Sex\nVar2Name=Year\nVar3Name=Count\nVar4Name=Population\n\n"
                             "[Format=Year]\n0=2000\n1=2001\n2=2002\n");
    RDKExportDict d(dict.c_str());
    bmSession s(d, false, false);
    EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
    // With no standard population among the columns the missing adjustment variable is no error,
    // unlike in AgeBeforeYearAskedTwice. Sex becomes the by-variable, and the count in column 3 is
    // also the response.
    EXPECT_EQ(Roles(s), (std::vector<int>{2, 3, 0, 4, 0, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.GetInt(S::HETER_ERRORS), S::HETER_POISSON);
    EXPECT_TRUE(s.GetBool(S::DEP_VAR_CALCULATED));
    EXPECT_EQ(s.GetInt(S::DEP_VAR_TYPE), S::DEP_CRUDE_RATE);
    // The scale of the calculated rates: the first data line, 700 cases in 125000 people, is a
    // crude rate of 700 / 125000 * 100000 = 560.
    EXPECT_EQ(s.GetInt(S::RATES_PER_N), 100000);
}

// Labels that are not a single year are marked by adding a suffix and are not removed, so the
// format keeps its five lines in their order.
TEST_F(bmSessionDictionary, IndependentLabelsOfATrendExport)
{
    RDKExportDict d("dict_trend.dic");
    bmSession s(d, false, false);
    EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
    // "Total" keeps its case when marked.
    EXPECT_EQ(IndependentLabels(s),
              (std::vector<std::string>{"2000", "2001-2005 (not used in calculations)", "Total (not used in calculations)",
                                        "2010", "1975-2010 APC (not used in calculations)"}));
    // Counts the marked labels: the range "2001-2005", "Total" and "1975-2010 APC". The single
    // years 2000 and 2010 stay as they were.
    EXPECT_EQ(s.GetInt(S::NUM_EXCLUDED_INDEP_LINES), 3);
    EXPECT_TRUE(s.GetFoundRangesInIndepVar());
    // The rate in column 2 fills both the response role and the rate role, and column 3 gives the
    // standard errors.
    EXPECT_EQ(Roles(s), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(s.GetInt(S::HETER_ERRORS), S::HETER_STD_ERRORS);
    EXPECT_EQ(s.GetInt(S::DELIMITER), S::DELIM_SEMICOLON);
    EXPECT_EQ(s.GetInt(S::MISSING_CHARACTER), S::MISSING_BLANK);
}

TEST_F(bmSessionDictionary, DisparitySession)
{
    RDKExportDict d("dict_disparity.dic");
    bmSession s(d, false, false);
    EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
    EXPECT_TRUE(s.GetBool(S::DISPARITY_DICTIONARY));
    // Column 2 holds three roles at once: response, count and disparity. The dependent type is
    // nevertheless DEP_OTHER and not DEP_COUNT.
    EXPECT_EQ(Roles(s), (std::vector<int>{1, 2, 3, 0, 0, 2, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(s.GetInt(S::DEP_VAR_TYPE), S::DEP_OTHER);
    const BmFormat* f = s.GetBMVar(S::VAR_INDEPENDENT)->GetFormat();
    EXPECT_EQ(f->GetDataType(), 'N');
    // Guards the reads of index 1, the second format line, that follow.
    ASSERT_EQ(f->GetNumLines(), 2);
    EXPECT_EQ(std::string(f->GetValue(1)), "1");
    // In a disparity session the label is the coded value itself, "1", and the year 2001 survives
    // only as the display label. In the trend export above, the label is the year.
    EXPECT_EQ(std::string(f->GetLabel(1)), "1");
    EXPECT_EQ(std::string(f->GetDisplayLabel(1)), "2001");
}

// Both the dictionary and the session are built with their second argument true. The by-variables
// in columns 2 and 5 come after the independent variable in column 1, an arrangement that the rule
// of the independent variable standing just before the statistics would not give.
TEST_F(bmSessionDictionary, RolesFromAnIniLayoutDictionary)
{
    RDKExportDict d("dict_ini.dic", true);
    bmSession s(d, true, false);
    EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
    EXPECT_EQ(ByVars(s), (std::vector<int>{2, 5}));
    EXPECT_EQ(s.GetBMVarPosition(S::VAR_INDEPENDENT), 1);
    EXPECT_EQ(s.GetInt(S::DEP_VAR_TYPE), S::DEP_COUNT);
    EXPECT_EQ(s.GetInt(S::MISSING_CHARACTER), S::MISSING_NA);
}

// Dictionaries built per case from an export-layout template.
std::string Dictionary(const std::string& type, const std::string& exportOptions, const std::vector<std::string>& vars,
                       const std::string& extra = "", const std::string& dataFile = "dict_freq.txt")
{
    // The caller's export options follow the template's own lines in the same section. A case can
    // therefore repeat a key, as "Remove thousands separators=false" does after the template's
    // true, and the expected thousands error depends on the later line taking effect.
    std::string text = "[System]\nOutput filename=" + Data(dataFile) + "\n\n[Session Options]\nType=" + type +
                       "\n\n[Export Options]\nVariable format=numeric\nField delimiter=comma\nRemove thousands "
                       "separators=true\nVariable names included=true\n" +
                       exportOptions + "\n[Variables]\n";
    // The names are numbered from 1 and the number is the column: {"Year", "Count"} gives
    // Var1Name=Year and Var2Name=Count.
    for (size_t i = 0; i < vars.size(); ++i) text += "Var" + std::to_string(i + 1) + "Name=" + vars[i] + "\n";
    return text + "\n" + extra;
}

TEST_F(bmSessionDictionary, LoadErrors)
{
    // The messages are compared whole, so double spaces, line breaks and spelling must match the
    // session's text exactly.
    const std::string kNotNumeric =
        "The independent variable (e.g. year) must be a numeric value.\n\n Please use the export feature of Ratedesk to "
        "create a new data file. On the Ratedesk Table tab put all table variables in the row dimension. List the "
        "Independent variable (year) last and export as a numeric value";
    // The second case breaks two rules at once and so fixes the order of the checks: thousands
    // separators are reported before flags. Apart from the last case, the dictionaries name the
    // existing dict_freq.txt, so the error for a missing data file cannot take the place of the
    // one expected.
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"survival session", Dictionary("Survival", "", {"Year", "Count"}),
         "Only Ratedesk dictionaries from Rate and Frequency sessions or Gapmeter Disparity session are supported.\n"},
        {"thousands and flags: the first that applies",
         Dictionary("Rate", "Remove thousands separators=false\nFlags included=true\n", {"Year", "Count"}),
         "The input data file can not include commas as thousands separators if commas are used as the field delimiter.  "
         "\nPlease use the export feature of Ratedesk to create a new data file.  Check 'Remove All Thousands "
         "Separators' or use a field delimiter other than the comma.\n"},
        {"flags", Dictionary("Rate", "Flags included=true\n", {"Year", "Count"}),
         "The input data file can not include flag characters.  \nPlease use the export feature of Ratedesk to create a "
         "new data file. Be sure to check 'Remove Flags' on the Ratedesk export dialog.\n"},
        {"fields in quotes", Dictionary("Rate", "Fields with delimiter in quotes=true\n", {"Year", "Count"}),
         "The input file data file can not contain quotes around the header row variable names.  \nThis is likely "
         "caused from field delimiter appearing in the hearder row.Please use the export feature of Ratedesk to create "
         "a new data file and chose a different field delimiter.\n"},
        {"no table variable", Dictionary("Rate", "", {"Count", "Population"}),
         "The independent variable (e.g. year) is required and must be the data column just before the Ratedesk "
         "statistics (rate, se, or count).\n\nPlease use the export feature of Ratedesk to create a new data file.  On "
         "the Ratedesk Table tab put all table variables in the row dimension. List the Independent variable (year) "
         "last.\n"},
        {"rate suffix without a trend column",
         Dictionary("Rate", "", {"Year", "Crude Rate"}, "[Format=Year]\n0=2000\n1=2010 Rate\n2=abc\n"), kNotNumeric},
        {"missing data file", Dictionary("Rate", "", {"Year", "Count"}, "", "no_such_data.txt"),
         "The data file named in the dictionary does not exist: " + Data("no_such_data.txt") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDict file(c.text);
        RDKExportDict d(file.Path());
        bmSession s(d, false, false);
        // These failures are recorded in the session and do not throw, so the object can still be
        // asked for its text and settings.
        EXPECT_TRUE(s.IsLoadError());
        EXPECT_EQ(std::string(s.GetLoadErrorText()), c.expected);
        // The value left when the estimate from the data is skipped. FrequencySession, which
        // loads, gets 0 from its short first cohort.
        EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 4);
    }
}

// The dictionary object does the conversion: the drive "C:" is dropped and backslashes become
// slashes. The session then looks for the converted path and names it in its error, so the test
// relies on /Ratedesk/Exports/rates.txt not existing on the machine that runs it.
TEST_F(bmSessionDictionary, WindowsDataFilePathIsConvertedAndReportedWhenMissing)
{
    const std::string text = "[System]\nOutput filename=C:\\Ratedesk\\Exports\\rates.txt\n\n[Session Options]\nType=Rate\n\n"
                             "[Export Options]\nVariable format=numeric\nField delimiter=tab\n\n[Variables]\nVar1Name=Year\n"
                             "Var2Name=Count\n";
    TempDict file(text);
    RDKExportDict d(file.Path());
    EXPECT_EQ(std::string(d.GetDataFileName()), "/Ratedesk/Exports/rates.txt");
    bmSession s(d, false, false);
    EXPECT_TRUE(s.IsLoadError());
    EXPECT_EQ(std::string(s.GetLoadErrorText()),
              "The data file named in the dictionary does not exist: /Ratedesk/Exports/rates.txt\n");
}

TEST_F(bmSessionDictionary, DelayStatistics)
{
    // The run type expected is 2 where a plain statistic stands beside its delay column and 1
    // where the delay column stands alone. The statistic code depends on the kind of delay column,
    // so both delay count cases expect 6.
    struct Case {
        const char* name;
        std::vector<std::string> vars;
        int delayStatistic, runType, depType;
    } cases[] = {
        {"delay count with a count", {"Year", "Count", "Delay Count"}, 6, 2, S::DEP_COUNT},
        {"delay count alone", {"Year", "Delay Count", "Population"}, 6, 1, S::DEP_COUNT},
        {"delay crude rate/trend", {"Year", "Crude Rate", "Delay Crude Rate/Trend"}, 4, 2, S::DEP_CRUDE_RATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDict file(Dictionary("Rate", "", c.vars));
        RDKExportDict d(file.Path());
        bmSession s(d, false, false);
        // Year has no [Format=Year] section in these dictionaries, and that alone is no load
        // error.
        EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
        EXPECT_EQ(s.GetInt(S::DELAY_SESSION), 1);
        EXPECT_EQ(s.GetInt(S::DICT_DELAY_STATISTIC), c.delayStatistic);
        EXPECT_EQ(s.GetInt(S::DELAY_RUN_TYPE), c.runType);
        EXPECT_EQ(s.GetInt(S::DEP_VAR_TYPE), c.depType);
    }
}

TEST_F(bmSessionDictionary, StatisticKindsAndHeterErrors)
{
    // Names are matched without regard to case or surrounding blanks, as " count " and "DELAY
    // SE/P-VALUE" show, and two spellings may share a kind: "std pop" and "Standard Population"
    // both give 11. A table variable such as "Year" gets a number too, not an error.
    struct Kind {
        const char* name;
        int type;
    } kinds[] = {{" count ", 0},       {"Age-Adjusted Rate", 2}, {"std pop", 11}, {"Standard Population", 11},
                 {"DELAY SE/P-VALUE", 35}, {"Disparity", 41},   {"Year", 42},    {"Composite Delay Factor (Rate)", 40}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(static_cast<int>(S::GetStatType(k.name)), k.type);
    }

    TempDict file(Dictionary("Rate", "", {"Year", "Count"}));
    RDKExportDict d(file.Path());
    bmSession s(d, false, false);
    // Starts at a value other than the expected 0, so the check below passes only if MessageOf has
    // stored the level of the exception.
    int level = -1;
    EXPECT_EQ(MessageOf([&] { s.SetHeterFromDict(0, 0, 0, 0, 0, 0, 0, 0, 0); }, &level),
              "Error in dictionary.  Rate, count, or disparity required.");
    EXPECT_EQ(level, 0);
    // Here too no statistic is given, yet the negative position is what gets reported, under a
    // message of its own.
    EXPECT_EQ(MessageOf([&] { s.SetHeterFromDict(0, -1, 0, 0, 0, 0, 0, 0, 0); }),
              "Error setting positions from Ratedesk dictionary.");
    // A dictionary with no statistic at all fails the same way out of the constructor.
    TempDict none(Dictionary("Rate", "", {"Year", "Sex"}));
    RDKExportDict noStats(none.Path());
    // The exception leaves the constructor, so there is no session to ask for IsLoadError, and
    // callers have to catch this case as well as test for load errors. Compare "no table variable"
    // in LoadErrors, where statistics without a table variable give a recorded error.
    EXPECT_EQ(MessageOf([&] { bmSession t(noStats, false, false); }), "Error in dictionary.  Rate, count, or disparity required.");
}

} // namespace

namespace {

// Fills a default-made session from a parameter structure, with no dictionary file involved. The
// caller names the columns by number, and the session must arrive at the same role table as one
// read from an export.
TEST(bmSessionUserDict, OlderImportFillsRolesInItsOrder)
{
    BMUserParamsDict p;
    p.sDataFileName = "/data/user.txt";
    p.cFieldDelimiter = ',';
    p.cMissing = '.';
    p.bVarNamesIncluded = true;
    // The order of this list decides the columns: Population is added fourth, and its position is
    // expected to be 4 at the end.
    for (const char* name : {"Sex", "Year", "Count", "Population"}) p.vVariables.AddElement(bmVariable(name, 0, nullptr));
    // Positions count from 1, like the results of Roles(). No response column is given; the
    // expected 3 in that role is the count column.
    p.iCountPos = 3;
    p.iPopulationPos = 4;
    p.iIndependentPos = 2;
    p.iHeterOption = S::HETER_POISSON;
    p.vByVarPositions.AddElement(1);
    bmSession s;
    s.CreateSessionFromUserDict(p);
    EXPECT_EQ(Roles(s), (std::vector<int>{2, 3, 0, 4, 0, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ByVars(s), (std::vector<int>{1}));
    EXPECT_EQ(s.GetInt(S::HETER_ERRORS), S::HETER_POISSON);
    // Nothing in p sets this, so the value comes from the session's own side of the import.
    EXPECT_EQ(s.GetInt(S::AAPC_CI_METHOD), 3);
    EXPECT_EQ(s.GetInt(S::DELIMITER), S::DELIM_COMMA);
    EXPECT_EQ(s.GetInt(S::MISSING_CHARACTER), S::MISSING_PERIOD);
    BmString text;
    EXPECT_EQ(std::string(s.GetString(S::STR_DATA_FILE, &text)), "/data/user.txt");
    EXPECT_EQ(std::string(s.GetVar(3)->GetName()), "Population");
    EXPECT_EQ(s.GetVar(3)->GetPosition(), 4);

    // Everything else in p stays as it was in the import that succeeded, and the session is a new
    // one, so only the missing-value character can cause the exception.
    p.cMissing = 'x';
    bmSession t;
    EXPECT_EQ(MessageOf([&] { t.CreateSessionFromUserDict(p); }),
              "The missing-value character 'x' is not supported (a period or a blank).");
}

} // namespace

// An export written without thousands separators has one separator in a number, the
// decimal one: the session states it from the data, whatever the desktop's locale. Without
// that promise the locale's separators stay.
TEST(bmSessionDictionarySeparators, AnExportWithoutThousandsSeparatorsStatesItsDecimalSeparator)
{
    // In the expected values 0 is the period and 1 the comma, and the thousands separator is
    // whichever of the two the decimals do not use. -1 means that the data state nothing and the
    // locale's value is expected, as with whole numbers or when the export does not promise that
    // separators were removed.
    struct Case {
        const char* name;
        bool bRemoved;
        const char* rates;  // the two rates of the data lines
        int decimal, thousands;
    } cases[] = {
        {"'.' decimals", true, "561.161839065039\n0\t1\t12.5\n", 0, 1},
        {"',' decimals", true, "561,161839065039\n0\t1\t12,5\n", 1, 0},
        {"whole numbers", true, "561\n0\t1\t12\n", -1, -1},
        {"separators kept", false, "561,161839065039\n0\t1\t12,5\n", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bm_test::TempDir folder;
        // The text in c.rates completes the second data line and carries the whole third one,
        // which is why it contains a line break and "0\t1\t". The first data line has a lone
        // period, the missing character; in the "',' decimals" case it must not be taken for a
        // decimal separator, or the result would be 0 and not 1.
        folder.Write("rates.txt", std::string("Sex\tYear\tCrude Rate\n0\t0\t.\n0\t0\t") + c.rates);
        // When bRemoved is false the option line is left out altogether, so that case covers a
        // dictionary that does not mention thousands separators.
        const std::string dict = folder.Write(
            "rates.dic", "[System]\nOutput filename=" + folder.Path("rates.txt") +
                             "\n\n[Session Options]\nType=Rate\n\n[Export Options]\nVariable format=numeric\n"
                             "Field delimiter=tab\nMissing character=period\nVariable names included=true\n" +
                             std::string(c.bRemoved ? "Remove thousands separators=true\n" : "") +
                             "\n[Variables]\nVar1Name=Sex\nVar2Name=Year\nVar3Name=Crude Rate\n\n[Format=Year]\n"
                             "0=2000\n1=2001\n");
        RDKExportDict d(dict.c_str());
        bmSession s(d, false, false);
        EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText().GetCString();
        // Reading the expected values from a default session keeps the -1 cases valid under any
        // locale; fixed numbers would hold only on some desktops.
        const bmSession plain;  // the locale's separators
        EXPECT_EQ(s.GetInt(S::DECIMAL_SEPARATOR), c.decimal >= 0 ? c.decimal : plain.GetInt(S::DECIMAL_SEPARATOR));
        EXPECT_EQ(s.GetInt(S::THOUSANDS_SEPARATOR),
                  c.thousands >= 0 ? c.thousands : plain.GetInt(S::THOUSANDS_SEPARATOR));
    }
}
