// Cohort list: reading plain and gzip data files into cohorts, the sort checks and their messages, the summary.
#include "datainput/bmCohortManager.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Data(const std::string& name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

using bm_test::MessageOf;

// A data file written for one case, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& text)
    {
        BmString name;
        BmIO_GetTemporaryFileName(name);
        m_path = name.GetCString();
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A session on a comma-delimited file with a header line: variables from the header,
// the listed by-variables, the independent variable, rate and standard-error columns.
void SetUpSession(bmSession& s, const std::string& path, const std::vector<int>& byVars, int indep, int rate, int se)
{
    s.SetString(bmSession::STR_DATA_FILE, path.c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_COMMA);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    for (int p : byVars) s.AddByVar(*s.GetVar(static_cast<int16_t>(p - 1)));
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, indep);
    if (rate > 0) s.SetBMVarPosition(bmSession::VAR_RATE_PROPORTION, rate);
    if (se > 0) s.SetBMVarPosition(bmSession::VAR_STD_ERROR, se);
}

std::vector<std::string> Observations(const bmCohort& c)
{
    std::vector<std::string> v;
    for (int j = 0; j < c.GetNumObservations(); ++j) v.push_back(c.GetObservation(j).GetCString());
    return v;
}

std::vector<int> LineNumbers(const bmCohort& c)
{
    std::vector<int> v;
    for (int j = 0; j < c.GetNumDataLines(); ++j) v.push_back(c.GetDataLineNumber(j));
    return v;
}

TEST(bmCohortManager, SortedFileGivesOneCohortPerCombinationPlainAndGzip)
{
    for (const char* file : {"cohorts_sorted.csv", "cohorts_sorted.csv.gz"}) {
        SCOPED_TRACE(file);
        bmSession s;
        SetUpSession(s, Data(file), {1}, 2, 3, 4);
        BmFormat sex;
        sex.AddLine("1", "Male", -1);
        sex.AddLine("2", "Female", -1);
        s.GetVar(0)->SetFormat(&sex);
        s.SetInt(bmSession::MAX_BENDMARKS, 4);

        bmCohortManager m(&s, Data(file).c_str(), ",", false, true);
        m.ReadAllCohorts();
        ASSERT_EQ(m.GetNumCohorts(), 2);
        EXPECT_EQ(std::string(m.GetCohort(0).GetCohortCodes()), "1");
        EXPECT_EQ(std::string(m.GetCohortFormat(0)), "Male");
        EXPECT_EQ(std::string(m.GetCohortFormat(1)), "Female");
        EXPECT_EQ(Observations(m.GetCohort(0)), (std::vector<std::string>{"2000", "2001", "2002"}));
        EXPECT_EQ(Observations(m.GetCohort(1)), (std::vector<std::string>{"2000", "2001", "2002", "2003"}));
        // Line numbers count the data lines read; blank lines are skipped unnumbered.
        EXPECT_EQ(LineNumbers(m.GetCohort(1)), (std::vector<int>{4, 5, 6, 7}));
        EXPECT_EQ(std::string(m.GetCohort(1).GetStdErrorValue(0)), "0.2");
        EXPECT_EQ(std::string(m.GetCohort(0).GetRatePropValue(2)), "5.3");
        EXPECT_EQ(s.GetNumCohortNumObservations(), 2);
        EXPECT_EQ(s.GetNumObservationsThisCohort(1), 4);

        EXPECT_TRUE(m.VerifyCohorts(false));
        EXPECT_TRUE(m.CohortsHaveVaryingObservations());
        const BmVector<NumOfObs> summary = m.GetObservationsVector();
        ASSERT_EQ(summary.GetNumElements(), 2u);
        EXPECT_EQ(summary.GetElement(0).iNumObs, 3);
        EXPECT_EQ(summary.GetElement(1).iNumObs, 4);
        EXPECT_EQ(summary.GetElement(1).vCohortIndices.GetElement(0), 1);
        EXPECT_EQ(summary.GetElement(0).iMaxBendmarks, 0);
        EXPECT_EQ(m.GetMaxNumObs(), 4);
        EXPECT_EQ(m.GetMinNumObs(), 3);
        double first = 0, last = 0;
        m.GetMinMaxObs(first, last);
        EXPECT_EQ(first, 2000.0);
        EXPECT_EQ(last, 2002.0);
    }
}

TEST(bmCohortManager, RepeatedByGroupRunsAreSortErrorsListedOnce)
{
    bmSession s;
    SetUpSession(s, Data("cohorts_unsorted.csv"), {1, 2}, 3, 4, 0);
    bmCohortManager m(&s, Data("cohorts_unsorted.csv").c_str(), ",", false, true);
    m.ReadAllCohorts();
    ASSERT_EQ(m.GetNumCohorts(), 4);
    const std::string sorted = "Cohort not properly sorted.  Data must be sorted first by the by-variables and then by the "
                               "independent variable.\nCohort: 3 (A/1)";
    // Verifying twice (the session editor does) lists every fault once.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_FALSE(m.VerifyCohorts(false));
        const BmVector<bmCohort> errors = m.GetCohortsWithErrorsVector();
        ASSERT_EQ(errors.GetNumElements(), 2u);
        ASSERT_EQ(errors.GetElement(0).GetNumErrorMessages(), 1);
        EXPECT_EQ(std::string(errors.GetElement(0).GetErrorMessage(0)), sorted);
        ASSERT_EQ(errors.GetElement(1).GetNumErrorMessages(), 1);
        EXPECT_EQ(std::string(errors.GetElement(1).GetErrorMessage(0)), "");
        EXPECT_EQ(std::string(errors.GetElement(1).GetCohortCodes()), "A/2");
    }
    // The summary is never built for a list that failed.
    EXPECT_EQ(m.GetMaxNumObs(), -1);
}

namespace {

// A session on a tab-delimited file with a header line: the first column the by-variable,
// the second the independent variable.
void TabSession(bmSession& s, const std::string& path)
{
    s.SetString(bmSession::STR_DATA_FILE, path.c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_TAB);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.AddByVar(*s.GetVar(0));
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
}

// What the check of one tab-delimited file of by-variable G, Year and Rate (`rows` below
// its header) says: one message per refused cohort, "$FILE" standing for the file's name.
struct Verdict {
    int nCohorts = 0;
    bool ok = false;
    std::vector<std::string> messages;
};

Verdict VerifyTabFile(const std::string& rows, int thousands)
{
    TempFile file("G\tYear\tRate\n" + rows);
    bmSession s;
    TabSession(s, file.Path());
    s.SetInt(bmSession::THOUSANDS_SEPARATOR, thousands);
    s.SetInt(bmSession::DECIMAL_SEPARATOR, thousands == 1 ? 0 : 1);
    bmCohortManager m(&s, file.Path().c_str(), "\t", false, true);
    m.ReadAllCohorts();
    Verdict v;
    v.nCohorts = m.GetNumCohorts();
    v.ok = m.VerifyCohorts(false);
    const BmVector<bmCohort> errors = m.GetCohortsWithErrorsVector();
    for (uint32_t i = 0; i < errors.GetNumElements(); ++i)
        for (int k = 0; k < errors.GetElement(i).GetNumErrorMessages(); ++k) {
            std::string message = errors.GetElement(i).GetErrorMessage(k).GetCString();
            for (size_t at = message.find(file.Path()); at != std::string::npos; at = message.find(file.Path(), at))
                message.replace(at, file.Path().size(), "$FILE");
            v.messages.push_back(message);
        }
    return v;
}

const std::string kNotSorted = "The Independent variable values are not properly sorted.  Values must be in ascending "
                               "order with no duplicates within the cohort.";
const std::string kWhereTail = " of the data file \"$FILE\".  Sort the file by the by-variables and then by the "
                               "independent variable, with each value once per cohort.";
const std::string kProblem = "There is a problem with your Independent variable. Either it is not formatted according "
                             "to the selected Thousands and Decimal separators or it contains a non-numeric value.";

}  // namespace

TEST(bmCohortManager, IndependentValueMessages)
{
    const std::string notSorted = kNotSorted + "\nCohort: 1 (x)";
    struct Case {
        const char* name;
        std::string years; // the Year column of one cohort x, one value a line
        int thousands;      // session thousands separator (0 '.', 1 ',')
        std::string expected;
    } cases[] = {
        {"ascending", "2000\n2001\n2002\n", 1, ""},
        // The header is line 1: the years stand on lines 2, 3, ...
        {"duplicate", "2000\n2001\n2001\n", 1,
         notSorted + "\n  In the cohort \"x\" the value \"2001\" in the column \"Year\" on line 4 repeats the value \"2001\" on line 3" + kWhereTail},
        {"descending", "2001\n2000\n", 1,
         notSorted + "\n  In the cohort \"x\" the value \"2000\" in the column \"Year\" on line 3 comes after the value \"2001\" on line 2" + kWhereTail},
        {"non-numeric third", "2000\n2001\nabc\n", 1, kProblem + "  Observation #2 (abc)"},
        {"thousands comma", "1,998\n1,999\n", 1, ""},
        {"thousands comma read as value", "1,999\n1,998\n", 1,
         notSorted + "\n  In the cohort \"x\" the value \"1,998\" in the column \"Year\" on line 3 comes after the value \"1,999\" on line 2" +
             kWhereTail},
        {"misplaced separator", "2000\n2,0,01\n", 1, kProblem + "  Observation #1 (2,0,01)"},
        {"blank year listed", "2000\n\n", 1, "The Independent variable value is blank.  Observation #2\nCohort: 1 (x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tab-delimited so that a year may carry a comma.
        std::string rows;
        size_t start = 0;
        while (start < c.years.size()) {
            const size_t end = c.years.find('\n', start);
            rows += "x\t" + c.years.substr(start, end - start) + "\t1\n";
            start = end + 1;
        }
        const Verdict v = VerifyTabFile(rows, c.thousands);
        ASSERT_EQ(v.nCohorts, 1);
        EXPECT_EQ(v.ok, c.expected.empty());
        EXPECT_EQ(v.messages, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected});
    }
}

// A message quotes a cohort's codes and label and the independent values by their first
// 256 characters and "…", however long they are in the file; 256 characters stand whole.
TEST(bmCohortManager, MessagesQuoteLongCodesAndValuesByTheirFirst256Characters)
{
    auto repeat = [](const std::string& unit, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += unit;
        return s;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string u = "\xC3\xBC";  // "ü": two bytes, one character
    // Numbers of 300 leading zeros: the session reads them as 2001.
    const std::string year = repeat("0", 300) + "2001";
    const std::string a = repeat("A", 3000), b = repeat("B", 3000);
    struct Case {
        const char* name;
        std::string rows;
        std::string expected;  // the first refused cohort's message
    } cases[] = {
        {"repeated long value in a cohort with a long label", repeat(u, 1000) + "\t" + year + "\t1\n" + repeat(u, 1000) + "\t" + year + "\t1\n",
         kNotSorted + "\nCohort: 1 (" + repeat(u, 256) + ellipsis + ")\n  In the cohort \"" + repeat(u, 256) + ellipsis +
             "\" the value \"" + repeat("0", 256) + ellipsis + "\" in the column \"Year\" on line 3 repeats the value \"" +
             repeat("0", 256) + ellipsis + "\" on line 2" + kWhereTail},
        {"long value that is no number", "x\t2000\t1\nx\t" + repeat("a", 5000) + "\t1\n",
         kProblem + "  Observation #1 (" + repeat("a", 256) + ellipsis + ")"},
        {"long codes met again", a + "\t2000\t1\n" + b + "\t2000\t1\n" + a + "\t2001\t1\n",
         "Cohort not properly sorted.  Data must be sorted first by the by-variables and then by the independent "
         "variable.\nCohort: 3 (" + repeat("A", 256) + ellipsis + ")"},
        {"label of 256 characters", repeat(u, 256) + "\t2000\t1\n" + repeat(u, 256) + "\t\t1\n",
         "The Independent variable value is blank.  Observation #2\nCohort: 1 (" + repeat(u, 256) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = VerifyTabFile(c.rows, 1);
        EXPECT_FALSE(v.ok);
        ASSERT_FALSE(v.messages.empty());
        EXPECT_EQ(v.messages.front(), c.expected);
    }
}

TEST(bmCohortManager, LeadingLinesAreSkippedAtTheStartOfEveryCohort)
{
    bmSession s;
    SetUpSession(s, Data("cohorts_leading.csv"), {1}, 2, 3, 0);
    bmCohortManager m(&s, Data("cohorts_leading.csv").c_str(), ",", false, true, 2);
    m.ReadAllCohorts();
    ASSERT_EQ(m.GetNumCohorts(), 2);
    EXPECT_EQ(Observations(m.GetCohort(0)), (std::vector<std::string>{"2000", "2001"}));
    EXPECT_EQ(LineNumbers(m.GetCohort(0)), (std::vector<int>{1, 2}));
    EXPECT_EQ(Observations(m.GetCohort(1)), (std::vector<std::string>{"2000", "2001"}));
    EXPECT_EQ(LineNumbers(m.GetCohort(1)), (std::vector<int>{3, 4}));
    EXPECT_TRUE(m.VerifyCohorts(false));

    // The constructor without a count takes it from session slot 56.
    s.SetInt(bmSession::NUM_EXCLUDED_INDEP_LINES, 2);
    bmCohortManager fromSlot(&s, Data("cohorts_leading.csv").c_str(), ",", false, true);
    fromSlot.ReadAllCohorts();
    EXPECT_EQ(Observations(fromSlot.GetCohort(1)), (std::vector<std::string>{"2000", "2001"}));
}

TEST(bmCohortManager, AgeAdjustedDataCollapseToOneObservationPerYear)
{
    TempFile file("Year,Age,Count\n2000,1,1\n2000,2,1\n2000,3,1\n2001,1,1\n2001,2,1\n2001,3,1\n");
    bmSession s;
    SetUpSession(s, file.Path(), {}, 1, 0, 0);
    bmCohortManager m(&s, file.Path().c_str(), ",", false, true);
    m.ReadAllCohorts();
    ASSERT_EQ(m.GetNumCohorts(), 1);
    EXPECT_EQ(m.GetCohort(0).GetNumObservations(), 6);
    EXPECT_FALSE(m.VerifyCohorts(false)); // the repeated years are duplicates
    EXPECT_TRUE(m.VerifyCohorts(true));
    EXPECT_EQ(Observations(m.GetCohort(0)), (std::vector<std::string>{"2000", "2001"}));
    EXPECT_EQ(m.GetMaxNumObs(), 2);
}

TEST(bmCohortManager, EmptyFilesAndMissingFiles)
{
    for (const char* text : {"", "Year,Rate\n", "Year,Rate\n\n\n"}) {
        SCOPED_TRACE(text);
        TempFile file(text);
        TempFile layout("Year,Rate\n2000,1\n");
        bmSession s;
        SetUpSession(s, layout.Path(), {}, 1, 2, 0);
        bmCohortManager m(&s, file.Path().c_str(), ",", false, true);
        m.ReadAllCohorts();
        EXPECT_EQ(m.GetNumCohorts(), 0);
        EXPECT_TRUE(m.VerifyCohorts(false));
        EXPECT_EQ(m.GetMaxNumObs(), -1);
    }
    TempFile layout("Year,Rate\n2000,1\n");
    bmSession s;
    SetUpSession(s, layout.Path(), {}, 1, 2, 0);
    bmCohortManager m(&s, "/nonexistent/dir/data.txt", ",", false, true);
    const std::string message = MessageOf([&] { m.ReadAllCohorts(); });
    EXPECT_NE(message.find("/nonexistent/dir/data.txt"), std::string::npos) << message;
    EXPECT_EQ(MessageOf([] { bmCohortManager(nullptr, "x", ",", false, false, 0); }),
              "Session does not exist - invalid pointer.");
}

TEST(bmCohort, OutOfRangeMessages)
{
    bmCohort c;
    c.AddObservation("2000");
    struct Case {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {[&] { c.GetObservation(1); }, "Requested observation (2) is out of Range.  Number of obseravtions is: 1\n"},
        {[&] { c.GetObservation(-1); }, "Requested observation (0) is out of Range.  Number of obseravtions is: 1\n"},
        {[&] { c.GetDataLineNumber(0); }, "Requested data line number (1) is out of Range.  Number of data lines is: 0\n"},
        {[&] { c.GetErrorMessage(0); }, "Requested error message (1) is out of Range.  Number of error messages is: 0\n"},
        {[&] { c.GetFirstDataLineNumber(); }, "Data lines vector is empty.\n"},
        {[&] { c.GetLastDataLineNumber(); }, "Data lines vector is empty.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        EXPECT_EQ(MessageOf(k.call), k.expected);
    }
}

} // namespace

namespace {

// The summary's bendmark limit is the smaller of the session's maximum and the estimate
// for the group's number of observations: cohorts of 12 and 30 observations (estimates
// 2 and 5) under session maxima below, between and above them.
TEST(bmCohortManager, SummaryLimitIsTheSmallerOfSessionMaximumAndEstimate)
{
    std::string text = "G,Year,Rate\n";
    for (int y = 0; y < 12; ++y) text += "a," + std::to_string(2000 + y) + ",1\n";
    for (int y = 0; y < 30; ++y) text += "b," + std::to_string(1980 + y) + ",1\n";
    TempFile file(text);
    struct Case {
        int sessionMax;
        int limit12, limit30;
    } cases[] = {{1, 1, 1}, {3, 2, 3}, {9, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessionMax);
        bmSession s;
        SetUpSession(s, file.Path(), {1}, 2, 3, 0);
        s.SetInt(bmSession::MAX_BENDMARKS, c.sessionMax);
        bmCohortManager m(&s, file.Path().c_str(), ",", false, true);
        m.ReadAllCohorts();
        ASSERT_TRUE(m.VerifyCohorts(false));
        const BmVector<NumOfObs> summary = m.GetObservationsVector();
        ASSERT_EQ(summary.GetNumElements(), 2u);
        EXPECT_EQ(summary.GetElement(0).iNumObs, 12);
        EXPECT_EQ(summary.GetElement(0).iMaxBendmarks, c.limit12);
        EXPECT_EQ(summary.GetElement(1).iNumObs, 30);
        EXPECT_EQ(summary.GetElement(1).iMaxBendmarks, c.limit30);
    }
}

} // namespace

// Trimming a tab-delimited line never removes a delimiter: a line whose first field (the
// by-variable) is empty keeps its year and rate in their columns, in a cohort of its own,
// instead of a cohort named after its year with its rate as the year. Lines ending in an
// empty field keep it too.
TEST(bmCohortManager, ATabLineWithAnEmptyFirstFieldKeepsItsColumns)
{
    TempFile file("grp\tyear\trate\tse\nA\t2000\t5.1\t0.1\nA\t2001\t5.2\t0.1\n\t2002\t5.3\t0.1\nB\t2000\t6.1\t0.2\n"
                  "B\t2001\t6.2\t0.2\n");
    bmSession s;
    TabSession(s, file.Path());
    s.SetBMVarPosition(bmSession::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 4);
    s.SetInt(bmSession::MAX_BENDMARKS, 0);
    bmCohortManager m(&s, file.Path().c_str(), "\t", false, true);
    m.ReadAllCohorts();
    ASSERT_EQ(m.GetNumCohorts(), 3);
    EXPECT_EQ(Observations(m.GetCohort(0)), (std::vector<std::string>{"2000", "2001"}));
    EXPECT_EQ(Observations(m.GetCohort(1)), (std::vector<std::string>{"2002"}));
    EXPECT_EQ(std::string(m.GetCohort(1).GetRatePropValue(0)), "5.3");
    EXPECT_EQ(std::string(m.GetCohort(1).GetStdErrorValue(0)), "0.1");
    EXPECT_EQ(Observations(m.GetCohort(2)), (std::vector<std::string>{"2000", "2001"}));
}
namespace {

// A by-variable's numeric codes take the label of the first format line that
// holds them, whether that line is a plain value, a range or a value written
// otherwise ("05"), exactly as the format's own look-up finds it; the cohort
// list finds it through an index of the format (a format of 40,000 lines was
// once passed once for every data line).
TEST(bmCohortManager, ByVariableCodesTakeTheLabelOfTheFirstFormatLineHoldingThem)
{
    TempFile file("area,year,rate,se\n"
                  "3,2001,1.5,0.1\n3,2002,1.6,0.1\n"
                  "7,2001,2.5,0.1\n7,2002,2.6,0.1\n"
                  "10,2001,3.5,0.1\n10,2002,3.6,0.1\n"
                  "5,2001,4.5,0.1\n5,2002,4.6,0.1\n"
                  "15,2001,5.5,0.1\n15,2002,5.6,0.1\n"
                  "-2,2001,6.5,0.1\n-2,2002,6.6,0.1\n");
    bmSession s;
    SetUpSession(s, file.Path(), {1}, 2, 3, 4);
    BmFormat areas;
    areas.SetDataType('I');
    areas.AddLine("1-<4", "one to three", -1);
    areas.AddLine("3", "three", -1);          // after the range that holds 3: never used
    areas.AddLine("7", "seven", -1);
    areas.AddLine("7", "seven again", -1);    // the first of two lines stands
    areas.AddLine("8-12", "eight to twelve", -1);
    areas.AddLine("10", "ten", -1);
    areas.AddLine("05", "five as written", -1);
    areas.AddLine("15", "fifteen", -1);
    areas.AddLine("12-20", "twelve to twenty", -1);
    areas.AddLine("-2", "minus two", -1);
    s.GetVar(0)->SetFormat(&areas);

    bmCohortManager m(&s, file.Path().c_str(), ",", false, true);
    m.ReadAllCohorts();
    const std::vector<std::string> expected = {"one to three", "seven", "eight to twelve", "five as written",
                                               "fifteen", "minus two"};
    ASSERT_EQ(m.GetNumCohorts(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(m.GetCohortFormat(static_cast<int>(i))), expected[i]);
        // The format's own look-up, line by line, agrees.
        const BmString sCodes = m.GetCohort(static_cast<int>(i)).GetCohortCodes();
        const int32_t iLine = areas.GetIndexFromValue(sCodes.GetCString(), true, true);
        ASSERT_GE(iLine, 0);
        EXPECT_EQ(std::string(areas.GetLabel(iLine)), expected[i]);
    }

    // A code that no line holds gives the by-variable's own message.
    TempFile unknown("area,year,rate,se\n99,2001,1.5,0.1\n");
    bmSession u;
    SetUpSession(u, unknown.Path(), {1}, 2, 3, 4);
    u.GetVar(0)->SetFormat(&areas);
    bmCohortManager n(&u, unknown.Path().c_str(), ",", false, true);
    EXPECT_NE(MessageOf([&] { n.ReadAllCohorts(); }).find("Requesting line -1 of format for variable area"),
              std::string::npos);
}

} // namespace

// A cohort label the session cannot keep ends the reading of the list at that cohort, with
// the session's refusal (the label named by its first 256 characters): before, the whole
// list was read, each long label held as codes and label, and refused only when the list
// was handed to the session. A label at the limit is read as any other; a label made of two
// values is measured whole, "/" included.
TEST(bmCohortManager, ALabelOverTheLimitIsRefusedAsTheListIsRead)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    const size_t limit = 64 * 1024;
    const std::string atLimit(limit, 'L'), overLimit(limit + 1, 'L'), half(limit / 2, 'H');
    struct Case {
        const char* name;
        bool twoByVars;
        std::string rows;      // below the header "G\tH\tYear\tRate" (H only with two by-variables)
        std::string expected;  // the refusal; "" when the list is read
        int cohortsKept;       // cohorts in the list after the reading
    } cases[] = {
        {"at the limit", false, "a\t2000\t1\n" + atLimit + "\t2000\t1\n" + atLimit + "\t2001\t1\nc\t2000\t1\n", "", 3},
        {"one byte over, second cohort", false, "a\t2000\t1\n" + overLimit + "\t2000\t1\nc\t2000\t1\n",
         "The cohort label \"" + std::string(256, 'L') + ellipsis + "\" is 65537 bytes long; the limit is 65536 bytes.", 1},
        {"one byte over, first cohort", false, overLimit + "\t2000\t1\n" + overLimit + "\t2001\t1\n",
         "The cohort label \"" + std::string(256, 'L') + ellipsis + "\" is 65537 bytes long; the limit is 65536 bytes.", 0},
        {"two values under the limit, over it together", true, "a\tb\t2000\t1\n" + half + "\t" + half + "\t2000\t1\n",
         "The cohort label \"" + std::string(256, 'H') + ellipsis + "\" is 65537 bytes long; the limit is 65536 bytes.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(std::string(c.twoByVars ? "G\tH\tYear\tRate\n" : "G\tYear\tRate\n") + c.rows);
        bmSession s;
        TabSession(s, file.Path());
        if (c.twoByVars) {
            s.AddByVar(*s.GetVar(1));
            s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 3);
        }
        bmCohortManager m(&s, file.Path().c_str(), "\t", false, true);
        int level = -1;
        bool bTyped = c.expected.empty();
        const std::string message = MessageOf([&] {
            try {
                m.ReadAllCohorts();
            } catch (const bmCohortLabelTooLongException&) {
                bTyped = true;
                throw;
            }
        }, &level);
        EXPECT_EQ(message, c.expected.empty() ? "<no exception>" : c.expected);
        EXPECT_TRUE(bTyped);
        if (!c.expected.empty()) {
            EXPECT_EQ(level, BmException::LevelNotification);
        }
        // No cohort past the refused one, and none holding its label.
        ASSERT_EQ(m.GetNumCohorts(), c.cohortsKept);
        for (int i = 0; i < m.GetNumCohorts(); ++i)
            EXPECT_LE(static_cast<size_t>(m.GetCohortFormat(i).GetLength()), limit);
        if (c.expected.empty()) {
            EXPECT_EQ(m.GetCohort(1).GetNumObservations(), 2);
            EXPECT_EQ(std::string(m.GetCohortFormat(1).GetCString()), atLimit);
        }
    }
}

// A label equal to the codes (a by-variable without a format of labels) is the codes' own
// text, not a second copy; codes set afterwards leave the label as it was.
TEST(bmCohort, ALabelEqualToTheCodesIsHeldOnce)
{
    bmCohort c;
    c.SetCohortCodes(BmString("Colorectal cancer/Male"));
    c.SetFullCohortFormat(BmString("Colorectal cancer/Male"));
    const BmString& label = c.GetFullCohortFormat();
    const BmString& codes = c.GetCohortCodes();
    EXPECT_EQ(label.GetCString(), codes.GetCString());

    const bmCohort copy(c);
    c.SetCohortCodes(BmString("3/1"));
    EXPECT_EQ(std::string(c.GetFullCohortFormat().GetCString()), "Colorectal cancer/Male");
    EXPECT_EQ(std::string(c.GetCohortCodes().GetCString()), "3/1");
    EXPECT_EQ(std::string(copy.GetFullCohortFormat().GetCString()), "Colorectal cancer/Male");

    c.SetFullCohortFormat(BmString("Colon/Male"));
    EXPECT_EQ(std::string(c.GetFullCohortFormat().GetCString()), "Colon/Male");
    EXPECT_EQ(std::string(c.GetCohortCodes().GetCString()), "3/1");
    c.SetFullCohortFormat(BmString("3/1"));
    c.SetCohortCodes(BmString("3/1"));
    EXPECT_EQ(std::string(c.GetFullCohortFormat().GetCString()), "3/1");
}
