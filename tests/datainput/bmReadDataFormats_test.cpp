// Formats built from the data and the whole-file check, with progress and cancellation.
#include "bmReadDataTestSupport.h"

#include "foundation/BmFormat.h"

using namespace bmReadDataTest;

namespace {

// Checks how variable formats are derived from by-group records, and how a full read of a data
// file accepts or refuses it. The builder tests hand records made in memory straight to the
// reader. The file tests write a temporary file, prepare a session for it and call
// VerifyInputFile, which leaves its results in that session's variables and settings. The two
// groups report in opposite senses: BuildFormat and BuildFormat_AgeAdjRateCalc return true when
// they found a problem, while VerifyInputFile returns true when the file is accepted. Message
// texts are compared in full, spacing and line ends included.
bmByGroupRecords Records(const std::vector<std::vector<std::string>>& rows)
{
    bmByGroupRecords v;
    for (const auto& row : rows) {
        bmDataRecord r;
        for (const auto& f : row) r.AddElement(BmString(f.c_str()));
        v.AddElement(r);
    }
    return v;
}

// Keeps the format's own line order and any repeated values, so comparing the result checks order
// and duplicates as well as content.
std::vector<std::string> Values(const BmFormat& f)
{
    std::vector<std::string> v;
    for (int32_t i = 0; i < f.GetNumLines(); ++i) v.emplace_back(f.GetValue(i).GetCString());
    return v;
}

BmVector<int> Codes(std::initializer_list<int> codes)
{
    BmVector<int> v;
    for (int c : codes) v.AddElement(c);
    return v;
}

// Answers "cancelled" from the very first query, so a check that polls it can never run to a
// normal end.
class CancelledProgress : public BmNullProgress {
public:
    bool GetIsCancelled() const override { return true; }
};

// Adds up the reported step sizes, so a test can tell that progress was reported without depending
// on how the steps are divided.
class CountingProgress : public BmNullProgress {
public:
    void StepBy(int32_t n) override { m_steps += n; }
    int32_t m_steps = 0;
};

} // namespace

TEST(bmReadDataFormats, BuildFormat)
{
    bmSession s;
    bmReadData reader(&s, nullptr);
    // Position 2 counts from 1: in a row such as {"1", "2000"} the by-group code is field 1 and
    // the year is field 2.
    bmVariable year("year", 2, nullptr);
    BmString sMessage;
    EXPECT_TRUE(reader.BuildFormat(Records({{"1", "2000"}, {"1", "2001"}, {"1", "2001"}}), Codes({1}), 2, &year,
                                   sMessage, "Independent Variable", 1));
    EXPECT_STREQ(sMessage.GetCString(), "When building the Independent Variable variable format, a duplicate entry was "
                                        "found.  Variable Name:  year  Duplicate value is:  2001");
    // A duplicate is reported but not dropped: the format still gets one line per record, 2001
    // twice included.
    EXPECT_EQ(Values(*year.GetFormat()), (std::vector<std::string>{"2000", "2001", "2001"}));

    // A new variable without a format makes the first call build one from 11 years, 2000 to 2010.
    // The second call finds that format and compares its own 10 years with it, so the missing 2010
    // is what triggers the mismatch.
    bmVariable known("year", 2, nullptr);
    std::vector<std::vector<std::string>> first, second;
    for (int y = 2000; y <= 2010; ++y) first.push_back({"1", std::to_string(y)});
    for (int y = 2000; y <= 2009; ++y) second.push_back({"2", std::to_string(y)});
    // Drops the duplicate message from above, so that the text compared below comes from the two
    // calls that follow.
    sMessage.Clear();
    EXPECT_FALSE(reader.BuildFormat(Records(first), Codes({1}), 2, &known, sMessage, "Independent Variable", 1));
    EXPECT_EQ(known.GetFormat()->GetDataType(), 'N');
    // The codes serve the message: 2 and 5 appear there as the combination "2-5", although these
    // records carry a single by-group field. The last argument is the cohort number that the
    // message quotes.
    EXPECT_TRUE(reader.BuildFormat(Records(second), Codes({2, 5}), 2, &known, sMessage, "Independent Variable", 2));
    EXPECT_STREQ(sMessage.GetCString(),
                 "The values found for your Independent Variable variable in the current cohort do not match the values "
                 "found for the same variable in previous cohorts.  Cohort number:  2\n\r  The by-variable combination "
                 "is:  2-5\r  Previous cohort Independent Variable values:  "
                 "2000,2001,2002,2003,2004,2005,2006,2007,2008,2009,2010\r  Current cohort Independent Variable values:  "
                 "2000,2001,2002,2003,2004,2005,2006,2007,2008,2009");
}

// Years and ages must form a full grid: the ages of the first year are the base that later years
// have to repeat. A year that is too short is noticed when the next one starts. With three ages
// for 2000 and two for 2001, the message therefore names 2002 as the value met and 2001 as the
// value expected.
TEST(bmReadDataFormats, BuildFormatAgeAdjusted)
{
    bmSession s;
    bmReadData reader(&s, nullptr);
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> pairs;  // year, age
        const char* message;
        // Expected data type of the year format, or 0 where the case must end in a problem and no
        // format is examined.
        char indepType;
    } cases[] = {
        {"short later year",
         {{"2000", "1"}, {"2000", "2"}, {"2000", "3"}, {"2001", "1"}, {"2001", "2"}, {"2002", "1"}, {"2002", "2"},
          {"2002", "3"}},
         "When building the independent and adjustment variable formats, a cohort was found that did not contain the "
         "same number of adjustment variable categories as the previous cohorts.    Independent Variable Name:  year."
         "  Adjustment Variable Name:  age.  Independent values encountered was:  2002  Expecting value:  2001.  "
         "Cohort number:  4",
         0},
        {"duplicate age in first year",
         {{"2000", "1"}, {"2000", "1"}},
         "When building the independent and adjustment variable formats, a duplicate adjustment variable value was "
         "found.  Independent Variable Name:  year.  Adjustment Variable Name:  age.  Duplicate value combination "
         "found:  2000 and 1.  ",
         0},
        {"other ages later",
         {{"2000", "1"}, {"2000", "2"}, {"2001", "1"}, {"2001", "3"}},
         "When building the independent and adjustment variable formats, a cohort was found that had a different set "
         "of adjustment variable values as found in previous cohorts.    Independent Variable Name:  year.  Adjustment "
         "Variable Name:  age.  Base adjustment variable values encountered were:  1,2  Found these values:  1,3.  "
         "Cohort number:  4",
         0},
        {"half years", {{"2000", "1"}, {"2000", "2"}, {"2000.5", "1"}, {"2000.5", "2"}}, "", 'A'},
        {"whole years", {{"2000", "1"}, {"2000", "2"}, {"2001", "1"}, {"2001", "2"}}, "", 'N'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> rows;
        // The by-group code goes in front, which puts the year in field 2 and the age in field 3,
        // the positions passed to the builder.
        for (const auto& p : c.pairs) rows.push_back({"1", p[0], p[1]});
        // Both variables are new for each case, because a format left by an earlier case would be
        // taken as the values of a previous cohort.
        bmVariable year("year", 2, nullptr), age("age", 3, nullptr);
        BmString sMessage;
        const bool bProblem =
            reader.BuildFormat_AgeAdjRateCalc(Records(rows), Codes({1}), 2, &year, 3, &age, sMessage, 4);
        EXPECT_EQ(bProblem, c.indepType == 0);
        EXPECT_STREQ(sMessage.GetCString(), c.message);
        if (c.indepType != 0) {
            // Whole years give a numeric format, 'N', while a single 2000.5 among the values makes
            // it 'A'.
            EXPECT_EQ(year.GetFormat()->GetDataType(), c.indepType);
            // Four records with the ages 1, 2, 1, 2 give two format lines: the ages of later years
            // are compared, not added.
            EXPECT_EQ(Values(*age.GetFormat()), (std::vector<std::string>{"1", "2"}));
        }
    }
}

// The by-variable's format lists codes in the order of first appearance, without repeats and
// unsorted: 2, 1, 2, 3 becomes 2, 1, 3.
TEST(bmReadDataFormats, ByVariableFormat)
{
    TempDir dir;
    bmSession s;
    Basic(s, dir.Write("b.csv", "grp,year\n1,2\n"));
    s.AddByVar("grp", 1, nullptr);
    bmReadData reader(&s, nullptr);
    BmVector<BmVector<int>> all;
    for (int c : {2, 1, 2, 3}) all.AddElement(Codes({c}));
    reader.BuildByVarFormat(all, &s);
    EXPECT_EQ(Values(*s.GetByVar(0)->GetFormat()), (std::vector<std::string>{"2", "1", "3"}));
}

namespace {

struct FileCase {
    const char* name;
    std::string text;
    // Goes into the session's HAS_HEADER_LINE, so it has to agree with whether the text begins
    // with the header.
    bool header;
    bool ok;
    std::string message;
};

// The response y % 7 + 1 stays between 1 and 7 and so is never zero. For example, Lines(1, 2000,
// 3) starts with "1,2000,6,1,1", as 2000 % 7 is 5.
std::string Lines(int group, int first, int count)
{
    std::string s;
    for (int y = first; y < first + count; ++y)
        s += std::to_string(group) + "," + std::to_string(y) + "," + std::to_string(y % 7 + 1) + ",1,1\n";
    return s;
}

void FileSession(bmSession& s, const TempDir& dir)
{
    // The variables are created from the header of this small file, so it must exist and name the
    // columns before positions are set. The tests afterwards point the session to the file they
    // really check, which has the same columns.
    Basic(s, dir.Write("hdr.csv", "grp,year,resp,se,x\n1,2000,1,1,1\n"));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.AddByVar("grp", 1, nullptr);
}

} // namespace

TEST(bmReadDataFormats, WholeFileCheck)
{
    TempDir dir;
    const std::string kHeader = "grp,year,resp,se,x\n";
    // Nine full lines and a tenth with four of the five fields. The expected message calls it line
    // number 9, because without a header the count starts at 0.
    std::string tenLines = Lines(1, 2000, 9) + "1,2009,3,1\n";
    const FileCase cases[] = {
        {"clean", kHeader + Lines(1, 2000, 3) + "\n" + Lines(2, 2000, 3), true, true, ""},
        {"second by-group shorter", kHeader + Lines(1, 2000, 3) + Lines(2, 2000, 2), true, false,
         "The number of observations must be equal for all By-Groups!  The number of observations found in the first "
         "cohort was 3.  The following cohort had 2 observations:  cohort number 2\r  The by-variable combination is:  "
         "2"},
        {"by-group reappears", kHeader + Lines(1, 2000, 2) + Lines(2, 2000, 2) + Lines(1, 2000, 2), true, false,
         "A duplicate by variable combination was found.\r\n  By-Variable 1  value:  1"},
        {"tenth line short", tenLines, false, false,
         "Too few data columns in Input Data File.  The number of fields is 5.  The current data line (line number 9) "
         "only has 4 fields.\r\n  Current data line:  1,2009,3,1"},
        {"equal consecutive years", kHeader + "1,2000,1,1,1\n1,2000,2,1,1\n", true, false,
         "Error in Data File: Bendmark cannot process by-groups where two or more independent variable values are "
         "equal.  Cohort Number:  1"},
        {"one record per by-group", kHeader + "1,2000,1,1,1\n2,2000,2,1,1\n3,2000,2,1,1\n", true, true, ""},
        {"other years in second by-group", kHeader + Lines(1, 2000, 3) + Lines(2, 2001, 3), true, false,
         "The values found for your Independent Variable variable in the current cohort do not match the values found "
         "for the same variable in previous cohorts.  Cohort number:  2\n\r  The by-variable combination is:  2\r  "
         "Previous cohort Independent Variable values:  2000,2001,2002\r  Current cohort Independent Variable "
         "values:  2001,2002,2003"},
    };
    for (const FileCase& c : cases) {
        // Plain and compressed copies of a text must give the same verdict and the same message.
        for (const char* suffix : {".csv", ".csv.gz"}) {
            SCOPED_TRACE(std::string(c.name) + suffix);
            bmSession s;
            FileSession(s, dir);
            s.SetString(S::STR_DATA_FILE, dir.Write(std::string("w") + suffix, c.text).c_str());
            // Has to follow FileSession, which sets the header flag to true for its own file.
            s.SetBool(S::HAS_HEADER_LINE, c.header);
            bmReadData reader(&s, nullptr);
            BmString sMessage;
            CountingProgress progress;
            EXPECT_EQ(reader.VerifyInputFile(&s, sMessage, &progress), c.ok);
            EXPECT_EQ(std::string(sMessage.GetCString()), c.message);
            // Steps are expected from refused files too, not just from those read to the end.
            EXPECT_GT(progress.m_steps, 0);
        }
    }
}

TEST(bmReadDataFormats, WholeFileCheckBuildsFormatsAndBendmarkLimit)
{
    TempDir dir;
    bmSession s;
    FileSession(s, dir);
    s.SetString(S::STR_DATA_FILE, dir.Write("one.csv", "grp,year,resp,se,x\n" + Lines(4, 2000, 20)).c_str());
    // A limit above what 20 observations allow with these settings, so that the check has to lower
    // it, here from 9 to 3.
    s.SetInt(S::MAX_BENDMARKS, 9);
    bmReadData reader(&s, nullptr);
    BmString sMessage;
    // Progress is optional: a null pointer is accepted.
    EXPECT_TRUE(reader.VerifyInputFile(&s, sMessage, nullptr));
    EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 3);
    EXPECT_EQ(s.GetBMVar(S::VAR_INDEPENDENT)->GetFormat()->GetNumLines(), 20);
    // The by-variable's format holds the code as written in the file, "4", and not the by-group's
    // index.
    EXPECT_EQ(Values(*s.GetByVar(0)->GetFormat()), (std::vector<std::string>{"4"}));
}

TEST(bmReadDataFormats, CancelledWholeFileCheckIsNoSuccess)
{
    TempDir dir;
    bmSession s;
    FileSession(s, dir);
    s.SetString(S::STR_DATA_FILE, dir.Write("c.csv", "grp,year,resp,se,x\n" + Lines(1, 2000, 5)).c_str());
    // FileSession leaves the limit at 0. A value of 9 makes a change visible, as a completed check
    // can lower it.
    s.SetInt(S::MAX_BENDMARKS, 9);
    bmReadData reader(&s, nullptr);
    BmString sMessage;
    CancelledProgress progress;
    EXPECT_FALSE(reader.VerifyInputFile(&s, sMessage, &progress));
    EXPECT_STREQ(sMessage.GetCString(), "The check of the input file was cancelled.");
    // Nothing was decided from a partial read.
    EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 9);
    EXPECT_FALSE(s.GetBMVar(S::VAR_INDEPENDENT)->HasFormat());
}
