// Data reader: input access, records, by-variable codes, ValidFloat, and the reading of by-groups for a run.
#include "bmReadDataTestSupport.h"

#include "foundation/BmConvert.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIniFile.h"
#include "foundation/BmStringTokenizer.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

using namespace bmReadDataTest;

namespace {

// grp, year, resp, se, count, pop
const char* const kTwoGroups =
    "grp,year,resp,se,count,pop\n"
    "1,2000,10,1,5,100\n"
    "1,2001,11,1,6,100\n"
    "\n"
    "2,2000,12,1,7,100\n"
    "2,2001,13,1,8,100\n";

// Binds the columns by one-based position, so grp in column 1 forms the by-groups and columns 2 to
// 4 hold year, response and standard error. Columns after the fourth are bound to nothing here,
// yet they still appear as text in the records, which the tests compare field by field.
void TwoGroupSession(bmSession& s, const std::string& file)
{
    Basic(s, file);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.AddByVar("grp", 1, nullptr);
}

// Reads a whole file as a run does and returns the texts nested as by-group, record, field. The
// reader lives inside this function, so two calls on the same session share nothing but the
// session itself; the exclusion test relies on that when it reads twice.
std::vector<std::vector<std::vector<std::string>>> ReadAll(bmSession& s)
{
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    // The verification pass over the data comes before the reading pass, and ResetDataFile stands
    // between them so that reading begins again at the first by-group. The loop asks for the
    // number of cohort flags only after this pass.
    reader.VerifyDelayRateCalc(sMessage);
    reader.ResetDataFile();
    std::vector<std::vector<std::vector<std::string>>> all;
    for (int e = 0; e < reader.GetNumCohortFlags(); ++e) {
        // Starting at -1, a value no entry has, shows that ReadData itself sets the index: call e
        // must report entry e, which also pins the order in which entries are delivered.
        int i = -1;
        reader.ReadData(i);
        EXPECT_EQ(i, e);
        all.push_back(Rows(reader.GetByGroupRecords()));
    }
    reader.CloseInputFile();
    return all;
}

} // namespace

// Reads cohort by cohort without a handler or a verification pass. A reader learns that a by-group
// has ended only on seeing the first line of the next, so the test checks that this line is kept:
// the second call must deliver "2,2000" as its first record.
TEST(bmReadData, ByGroupsWithBlankLineAndStartPositions)
{
    TempDir dir;
    const std::string file = dir.Write("two.csv", kTwoGroups);
    bmSession s;
    TwoGroupSession(s, file);
    bmReadData reader(&s, nullptr);
    reader.OpenInputFile(true);
    bmByGroupRecords records;
    bool bEOF = false;
    int iLines = 0, iBlank = 0;
    BmVector<int> vCodes;
    reader.ReadInNextCohort(records, bEOF, iLines, iBlank, vCodes, 0);
    // The line count includes blank lines: two data lines and the blank one that follows give 3,
    // while the records number 2.
    EXPECT_EQ(iLines, 3);
    EXPECT_EQ(iBlank, 1);
    EXPECT_EQ(records.GetNumElements(), 2u);
    EXPECT_FALSE(bEOF);
    EXPECT_EQ(vCodes.GetElement(0), 1);
    // The reader adds to the caller's counters, so the line count is cleared here to see the
    // second by-group alone.
    iLines = 0;
    reader.ReadInNextCohort(records, bEOF, iLines, iBlank, vCodes, 1);
    EXPECT_EQ(iLines, 2);
    EXPECT_EQ(vCodes.GetElement(0), 2);
    EXPECT_EQ(Rows(records)[0], (std::vector<std::string>{"2", "2000", "12", "1", "7", "100"}));
    // B starts at the byte of its first line.
    const int64_t iStartB = static_cast<int64_t>(std::string(kTwoGroups).find("2,2000"));
    EXPECT_EQ(reader.GetCohortStartPositions().GetElement(1), iStartB);
    EXPECT_EQ(reader.GetCohortStartPositions().GetElement(0),
              static_cast<int64_t>(std::string(kTwoGroups).find("1,2000")));
}

// Compares complete nested results, so a difference in one field, record or by-group between the
// two input paths is enough to fail.
TEST(bmReadData, PlainAndGzipGiveIdenticalRecords)
{
    TempDir dir;
    bmSession plain, gz;
    TwoGroupSession(plain, dir.Write("two.csv", kTwoGroups));
    TwoGroupSession(gz, dir.Write("two.csv.gz", kTwoGroups));
    const auto a = ReadAll(plain);
    const auto b = ReadAll(gz);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a, b);
    // A literal record is checked as well, because two readings that were wrong in the same way
    // would still equal each other.
    EXPECT_EQ(a[1][1], (std::vector<std::string>{"2", "2001", "13", "1", "8", "100"}));

    // The checked-in fixture and its compressed copy agree as well.
    bmSession fp, fg;
    TwoGroupSession(fp, DataDir() + "/reader_groups.csv");
    TwoGroupSession(fg, DataDir() + "/reader_groups.csv.gz");
    const auto c = ReadAll(fp);
    // The count keeps the next comparison meaningful: two empty results would be equal too.
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(c, ReadAll(fg));
}

// The kind of input is decided by the end of the file name, whatever its case. For a workbook the
// reader takes its lines from the session's temporary input file, here a text file prepared
// beforehand.
TEST(bmReadData, SuffixAndWorkbookRules)
{
    TempDir dir;
    const std::string text = "grp,year,resp\n1,2000,5\n";
    struct Case {
        const char* name;
        bool gz;
        bool excel;
    } cases[] = {{"survey.txt.gz", true, false}, {"upper.GZ", true, false},   {"book.xlsx", false, true},
                 {"book.xls", false, true},      {"BOOK.XLSX", false, true}, {"Book.Xls", false, true}};
    const std::string temp = dir.Write("converted.txt", text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        // Basic gets an ordinary file that exists, and the data file name is replaced afterwards.
        // The session can thus be set up even for the workbook names, for which no file is written
        // in this test.
        Basic(s, dir.Write("plain.csv", text));
        // A suffix in capitals is the same kind (zlib reads a plain file named ".GZ" as it
        // stands); a workbook is never opened itself.
        if (!c.excel) dir.Write(c.name, text);
        s.SetString(S::STR_DATA_FILE, (dir.Path() + "/" + c.name).c_str());
        s.SetTempInputFileName(temp.c_str());
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
        s.SetBMVarPosition(S::VAR_RESPONSE, 3);
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        reader.OpenInputFile(true);
        EXPECT_EQ(reader.GetIsGzFile(), c.gz);
        EXPECT_EQ(reader.GetIsExcelFile(), c.excel);
        BmString sLine;
        int64_t iPos = 0;
        // The return value says whether the end of the input was reached, so false means a line
        // was delivered. Because the file was opened with true, the header has been passed and the
        // first line is data.
        EXPECT_FALSE(reader.ReadLineFromInputFile(sLine, true, iPos));
        EXPECT_STREQ(sLine.GetCString(), "1,2000,5");
        reader.CloseInputFile();
    }
}

// Opening with true skips one header line, and blank lines before it must not be taken for it. A
// line made up of spaces counts as blank, as the second line of the first file shows.
TEST(bmReadData, HeaderAfterBlankLinesAndOnlyBlankLines)
{
    TempDir dir;
    bmSession s;
    Basic(s, dir.Write("h.csv", "grp,year\n1,2\n"));
    s.SetString(S::STR_DATA_FILE, dir.Write("blank.csv", "\n  \n\ngrp,year\n1,2000\n").c_str());
    bmReadData reader(&s, nullptr);
    reader.OpenInputFile(true);
    BmString sLine;
    int64_t iPos = 0;
    EXPECT_FALSE(reader.ReadLineFromInputFile(sLine, true, iPos));
    EXPECT_STREQ(sLine.GetCString(), "1,2000");
    // The single data line has been used up, so the next call reports the end of the input.
    EXPECT_TRUE(reader.ReadLineFromInputFile(sLine, true, iPos));
    reader.CloseInputFile();

    s.SetString(S::STR_DATA_FILE, dir.Write("only.csv", "\n\n   \n").c_str());
    // The same reader is opened again on another file after being closed. Looking for a header
    // among nothing but blank lines runs to the end without raising, and the first read then
    // reports the end at once.
    reader.OpenInputFile(true);
    EXPECT_TRUE(reader.ReadLineFromInputFile(sLine, true, iPos));
}

// Plain and compressed files must fail with the same exception type, so callers need a single
// handler. An exception of another type is not caught here and fails the test by itself.
TEST(bmReadData, UnreadableFilesRaise)
{
    for (const char* name : {"/nonexistent/dir/data.csv", "/nonexistent/dir/data.csv.gz"}) {
        SCOPED_TRACE(name);
        bmSession s;
        s.SetString(S::STR_DATA_FILE, name);
        bmReadData reader(&s, nullptr);
        bool bRaised = false;
        try {
            reader.OpenInputFile(true);
        } catch (const BmFileOpenFailedException&) {
            bRaised = true;
        }
        EXPECT_TRUE(bRaised);
    }
}

// Index 0 is already out of range, since no verification has filled the cohort tables. The
// accessors answer with false or an empty text instead of raising. The constructor does raise on a
// null session, whereas a null handler is accepted, as many tests here do.
TEST(bmReadData, AccessorsOutOfRange)
{
    bmSession s;
    bmReadData reader(&s, nullptr);
    EXPECT_FALSE(reader.GetIsCohortGoodToUse(-1));
    EXPECT_FALSE(reader.GetIsCohortGoodToUse(0));
    EXPECT_STREQ(reader.GetCohortMessage(0).GetCString(), "");
    EXPECT_EQ(MessageOf([] { bmReadData r(nullptr, nullptr); }), "Session does not exist - invalid pointer.");
}

// The option fixes a pattern over the entries of a by-group. Options 1 and 2 show one model, 3 to
// 5 alternate between two, and 6 runs through three: entry 4 is entry 1 of the second by-group (4
// = 3 + 1) and gets the comparability ratio again.
TEST(bmReadData, JumpAndComparabilityFlags)
{
    struct Case {
        int option;
        int entry;
        bool jump;
        bool cr;
    } cases[] = {{0, 0, false, false}, {1, 3, true, false}, {2, 1, false, true}, {3, 0, true, false},
                 {3, 1, false, true},  {4, 0, true, false}, {4, 1, false, false}, {5, 0, false, true},
                 {5, 1, false, false}, {6, 0, true, false}, {6, 1, false, true}, {6, 2, false, false},
                 {6, 4, false, true}};
    bmSession s;
    bmReadData reader(&s, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " entry " << c.entry);
        s.SetInt(S::JUMP_COMP_TYPE, c.option);
        bool bJump = false, bCR = false;
        reader.GetJumpAndCRFlags(c.entry, bJump, bCR);
        EXPECT_EQ(bJump, c.jump);
        EXPECT_EQ(bCR, c.cr);
    }
}

// The step relates the length of a line to the size of the file. A line of 20 is 2 percent of
// 1000, giving 2; in 100000 it takes 50 such lines to make one percent, giving 50. An empty line
// and a line longer than the file both give 1, so the step stays positive.
TEST(bmReadData, ProgressStep)
{
    TempDir dir;
    struct Case {
        size_t size;
        size_t line;
        int step;
    } cases[] = {{1000, 20, 2}, {100000, 20, 50}, {1000, 0, 1}, {10, 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        bmSession s;
        s.SetString(S::STR_DATA_FILE, dir.Write("p.txt", std::string(c.size, 'x')).c_str());
        bmReadData reader(&s, nullptr);
        // Opened with false because these files have no header: the content is one unbroken run of
        // characters, or nothing.
        reader.OpenInputFile(false);
        EXPECT_EQ(reader.GetPercentageFileReadComplete(BmString(std::string(c.line, 'y'))), c.step);
        reader.CloseInputFile();
    }
    bmSession s;
    s.SetString(S::STR_DATA_FILE, dir.Write("zero.txt", "").c_str());
    bmReadData reader(&s, nullptr);
    reader.OpenInputFile(false);
    // An empty file opens normally; the error comes when its size is needed for the percentage.
    // Asking a second time for the level must raise again, so the first failure leaves no state
    // that hides it.
    EXPECT_EQ(MessageOf([&] { reader.GetPercentageFileReadComplete("abc"); }),
              "The size of your selected input file is zero.  Please select another file.");
    EXPECT_EQ(LevelOf([&] { reader.GetPercentageFileReadComplete("abc"); }), BmException::LevelWarning);
}

// ValidFloat does two things: it cleans the text in place and returns whether the input was
// acceptable. Stray letters and a second decimal point are dropped and reported, so "1.2.3"
// becomes 1.23 with false. An exponent is written out with ten decimals, while plain numbers keep
// their text. "2e5", whose mantissa has no decimal point, is written out too but reported as
// invalid.
TEST(bmReadData, ValidFloat)
{
    struct Case {
        const char* in;
        const char* out;
        bool valid;
    } cases[] = {{"12a3", "123", false},
                 {"1.2.3", "1.23", false},
                 {"1.5e3", "1500.0000000000", true},
                 {"2e5", "200000.0000000000", false},
                 {"2000", "2000", true},
                 {"-1.25", "-1.25", true},
                 {"1.5e3e", "1500.0000000000", false}};
    bmSession s;
    bmReadData reader(&s, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // A fresh copy for each case, since the call overwrites its argument.
        BmString v(c.in);
        EXPECT_EQ(reader.ValidFloat(v, false), c.valid);
        EXPECT_STREQ(v.GetCString(), c.out);
    }
}

// ProcessDataRecord splits one line and appends it to the records, so the second call fills index
// 1. Quotes protect the comma in "2,5" and are removed from the stored field, and a field holding
// one space is kept as that space, not emptied.
TEST(bmReadData, RecordsQuotesAndTooFewColumns)
{
    TempDir dir;
    bmSession s;
    Basic(s, dir.Write("q.csv", "a,b,c\n1,2,3\n"));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(S::VAR_RESPONSE, 2);
    bmCalcHandler handler(&s);
    // The number of columns a line must have comes from the handler. With 3 required, the two
    // fields of "1,2" raise instead of giving a short record.
    handler.SetRequiredNumColumns(3);
    bmReadData reader(&s, &handler);
    bmByGroupRecords records;
    reader.ProcessDataRecord("1,\"2,5\",3", records);
    ASSERT_EQ(records.GetNumElements(), 1u);
    EXPECT_EQ(Rows(records)[0], (std::vector<std::string>{"1", "2,5", "3"}));
    reader.ProcessDataRecord("1, ,3", records);
    EXPECT_EQ(Rows(records)[1][1], " ");
    EXPECT_EQ(MessageOf([&] { reader.ProcessDataRecord("1,2", records); }), "Too few data columns in Input Data File.");
}

// Without a by-variable the whole file is one cohort. A line whose year carries a label ending in
// the "not used" mark is counted as read but gives no record, so 3 lines lead to 2 records.
TEST(bmReadData, NotUsedInCalculationsLines)
{
    TempDir dir;
    const std::string text = "grp,year,resp\n1,2019,5\n1,2020,6\n1,2021,7\n";
    bmSession s;
    Basic(s, dir.Write("n.csv", text));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    BmFormat format;
    format.SetDataType('N');
    format.AddLine("2019", "2019", -1);
    format.AddLine("2020", "2020 (not used in calculations)", -1);
    s.GetBMVar(S::VAR_INDEPENDENT)->SetFormat(&format);
    bmReadData reader(&s, nullptr);
    reader.OpenInputFile(true);
    bmByGroupRecords records;
    bool bEOF = false;
    int iLines = 0, iBlank = 0;
    BmVector<int> vCodes;
    reader.ReadInNextCohort(records, bEOF, iLines, iBlank, vCodes, 0);
    EXPECT_EQ(iLines, 3);
    ASSERT_EQ(records.GetNumElements(), 2u);
    // Index 1 holds 2021 because the 2020 line between them was dropped without leaving a gap.
    EXPECT_EQ(Rows(records)[1][1], "2021");
    // A value outside the format is added to it, value and label alike.
    EXPECT_EQ(s.GetBMVar(S::VAR_INDEPENDENT)->GetFormat()->GetNumLines(), 3);
}

// Text by-variables and numeric ones treat unknown values differently: a new text gets the next
// free code and a line in the format, whereas a number outside its format is an error.
TEST(bmReadData, ByVariableCodes)
{
    TempDir dir;
    bmSession s;
    Basic(s, dir.Write("c.csv", "name,year\nA,1\n"));
    s.AddByVar("name", 1, nullptr);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 2);
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    struct Case {
        const char* line;
        int code;
    } cases[] = {{"A,2000", 0}, {"B,2001", 1}, {"A,2002", 0}, {",2003", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(reader.GetByCodes(c.line).GetElement(0), c.code);
    }
    // The text codes live in the handler's session.
    const BmFormat* pFormat = handler.GetSession()->GetByVar(0)->GetFormat();
    EXPECT_EQ(pFormat->GetDataType(), 'A');
    ASSERT_EQ(pFormat->GetNumLines(), 2);
    EXPECT_STREQ(pFormat->GetLabel(0).GetCString(), "A");
    EXPECT_STREQ(pFormat->GetLabel(1).GetCString(), "B");

    bmSession t;
    Basic(t, dir.Write("d.csv", "sex,year\n1,2\n"));
    BmFormat sex;
    sex.SetDataType('N');
    sex.AddLine("1", "Male", -1);
    sex.AddLine("2", "Female", -1);
    t.AddByVar("sex", 1, nullptr);
    t.GetByVar(0)->SetFormat(&sex);
    bmReadData r2(&t, nullptr);
    // The message names the value and the variable, so the user can find the format to change. Its
    // level is a notification, checked separately below.
    EXPECT_EQ(MessageOf([&] { r2.GetByCodes("3,2000"); }),
              "\"3\" is an invalid code for the sex by variable.  You must redefine the sex variable format.");
    EXPECT_EQ(LevelOf([&] { r2.GetByCodes("3,2000"); }), BmException::LevelNotification);
    // The by-variable is exchanged while r2 stays in use, so the reader has to follow the
    // session's present list. Position 2 cannot be served by a line with a single field, and the
    // message gives both numbers.
    t.DeleteByVar(0);
    t.AddByVar("year", 2, nullptr);
    EXPECT_EQ(MessageOf([&] { r2.GetByCodes("1"); }),
              "Invalid position for by-variable.  By-Variable 0 is in variable location 2.   But the number of "
              "variables on the data is only 1");
}

// The reader appends the computed rate and standard error behind the file's own columns. For the
// crude case that is 12 / 48000 * 100000 = 25 and sqrt(12) / 48000 * 100000 = 7.2168783649.
TEST(bmReadData, CrudeRatesProportionsAndPercents)
{
    TempDir dir;
    struct Case {
        const char* name;
        int type;
        int het;
        bool logLinear;
        const char* count;
        const char* pop;
        const char* rate;
        const char* se;
    } cases[] = {
        {"crude", S::DEP_CRUDE_RATE, 0, false, "12", "48,000", "       25.0000000000", "        7.2168783649"},
        {"proportion above one", S::DEP_PROPORTION, 0, false, "60", "50", "-1000000000000000019884624838656.000000",
         "-1000000000000000019884624838656.000000"},
        {"proportion", S::DEP_PROPORTION, 0, false, "25", "100", "        0.2500000000", "        0.0433012702"},
        {"percent", S::DEP_PERCENT, 0, false, "25", "100", "       25.0000000000", "        4.3301270189"},
        {"zero count, log-linear constant variance", S::DEP_CRUDE_RATE, 0, true, "0", "48000", "        1.0416666667",
         "        1.4731391275"},
        {"zero count, Poisson variance", S::DEP_CRUDE_RATE, 1, true, "0", "48000", "        0.0000000000",
         "        0.0000000000"},
        {"missing population", S::DEP_CRUDE_RATE, 0, false, "12", ".", "-1000000000000000019884624838656.000000",
         "-1000000000000000019884624838656.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The population is put in quotes because "48,000" contains the delimiter; unquoted it
        // would split into two fields and shift the columns after it. The first data line has one
        // field more than the second.
        const std::string text = std::string("grp,year,count,pop,extra\n1,2000,") + c.count + ",\"" + c.pop +
                                 "\",x\n1,2001,12,48000\n";
        bmSession s;
        Basic(s, dir.Write("r.csv", text));
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
        s.SetBMVarPosition(S::VAR_COUNT, 3);
        s.SetBMVarPosition(S::VAR_POPULATION, 4);
        s.SetBool(S::DEP_VAR_CALCULATED, true);
        s.SetInt(S::DEP_VAR_TYPE, c.type);
        s.SetInt(S::HETER_ERRORS, c.het);
        s.SetBool(S::LOG_LINEAR, c.logLinear);
        s.SetInt(S::RATES_PER_N, 100000);
        s.AddByVar("grp", 1, nullptr);
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        reader.VerifyDelayRateCalc(sMessage);
        reader.ResetDataFile();
        int i = 0;
        reader.ReadData(i);
        const auto rows = Rows(reader.GetByGroupRecords());
        ASSERT_EQ(rows.size(), 2u);
        // Five columns in the header line and the two computed values make 7, so the rate is at
        // index 5 and the standard error at index 6.
        ASSERT_EQ(rows[0].size(), 7u);
        EXPECT_EQ(rows[0][5], c.rate);
        EXPECT_EQ(rows[0][6], c.se);
        // Each line gets a record of its own: the shorter second line keeps nothing of the first.
        ASSERT_EQ(rows[1].size(), 7u);
        // The second line ends before the fifth column. The place is filled with an empty text,
        // which keeps the computed values at the same indexes in each record.
        EXPECT_EQ(rows[1][4], "");
    }
}

TEST(bmReadData, CountRateExcludedPointShowsTheValueOfItsYear)
{
    // Rates from counts: the excluded last year keeps its computed value and standard
    // error (crude: N c / p, N sqrt(c) / p; proportion r = c / p, sqrt(r (1 - r) / p);
    // percent 100 times those), not the count of its line.
    struct Case {
        const char* name;
        int type;
        const char* lastCount;  // the 2002 lines of the two by-groups
        const char* lastPop;
        // Rates computed from counts cannot be negative, so a negative expectation is free to mark
        // the missing case.
        double dRate;  // < 0: missing
        double dSE;
    };
    const Case cases[] = {
        {"crude", S::DEP_CRUDE_RATE, "30", "60000", 50.0, 1e5 * std::sqrt(30.0) / 60000.0},
        {"percent", S::DEP_PERCENT, "25", "100", 25.0, 100.0 * std::sqrt(0.25 * 0.75 / 100.0)},
        {"proportion", S::DEP_PROPORTION, "40", "200", 0.2, std::sqrt(0.2 * 0.8 / 200.0)},
        // More cases than trials: the year is missing, as the run gives it.
        {"proportion above one", S::DEP_PROPORTION, "60", "50", -1.0, -1.0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "grp,year,count,pop\n";
        // Doubling count and population leaves the rate unchanged but alters its standard error,
        // so a point stored for the wrong by-group would show up. For the crude case both groups
        // give 50, from 30 / 60000 and from 60 / 120000.
        for (int g = 1; g <= 2; ++g) {
            const std::string sGroup = std::to_string(g);
            text += sGroup + ",2000,10,1000\n" + sGroup + ",2001,12,1000\n";
            // The second by-group's last year: twice the first's count and population.
            const double dScale = g;
            text += sGroup + ",2002," + std::to_string(static_cast<int>(std::atof(c.lastCount) * dScale)) + "," +
                    std::to_string(static_cast<int>(std::atof(c.lastPop) * dScale)) + "\n";
        }
        for (const char* name : {"cr.csv", "cr.csv.gz"}) {
            SCOPED_TRACE(name);
            const std::string file = dir.Write(name, text);
            // Both sessions are set up by the same steps and differ only in the exclusion flag, so
            // a difference between the two readings can come from nothing else.
            auto setUp = [&](bmSession& s) {
                Basic(s, file);
                s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
                s.SetBMVarPosition(S::VAR_COUNT, 3);
                s.SetBMVarPosition(S::VAR_POPULATION, 4);
                s.SetBool(S::DEP_VAR_CALCULATED, true);
                s.SetInt(S::DEP_VAR_TYPE, c.type);
                s.SetInt(S::RATES_PER_N, 100000);
                s.AddByVar("grp", 1, nullptr);
            };
            bmSession s;
            setUp(s);
            s.SetBool(S::EXCLUDE_LAST_POINT, true);
            const auto cut = ReadAll(s);
            ASSERT_EQ(cut.size(), 2u);
            // The excluded points are left in the session, one for each by-group in reading order.
            // ReadAll's reader is gone by now, so the list does not depend on it.
            const BmVector<LastYValue> last = s.GetLastYValueVector();
            ASSERT_EQ(last.GetNumElements(), 2u);
            // Read without the exclusion, the run gives that year the same texts.
            bmSession whole;
            setUp(whole);
            const auto all = ReadAll(whole);
            ASSERT_EQ(all.size(), 2u);
            for (uint32_t g = 0; g < 2; ++g) {
                SCOPED_TRACE(g);
                EXPECT_EQ(cut[g].size(), 2u);
                const LastYValue& point = last.GetElement(g);
                // The point stores the year as a number printed with six decimals, whereas the
                // record of the full reading keeps the file's own text "2002".
                EXPECT_STREQ(point.sIndepValue.GetCString(), "2002.000000");
                // The second by-group has twice the population: the standard error is
                // sqrt(2) times smaller, the crude rate's too.
                const double dSE = c.dSE / std::sqrt(g + 1.0);
                // Four file columns plus rate and standard error give six fields, with the
                // computed pair at indexes 4 and 5.
                ASSERT_EQ(all[g].size(), 3u);
                ASSERT_EQ(all[g][2].size(), 6u);
                EXPECT_EQ(all[g][2][1], "2002");
                if (c.dRate < 0.0) {
                    // The run carries its internal missing number; the shown point the
                    // session's missing text.
                    EXPECT_EQ(all[g][2][4], "-1000000000000000019884624838656.000000");
                    EXPECT_EQ(all[g][2][5], "-1000000000000000019884624838656.000000");
                    EXPECT_STREQ(point.sDepValue.GetCString(), ".");
                    EXPECT_STREQ(point.sStdError.GetCString(), ".");
                } else {
                    // The tolerance leaves room for rounding in the text, which carries ten
                    // decimals. The comparison with the full reading that follows is exact,
                    // character by character.
                    EXPECT_NEAR(std::atof(point.sDepValue.GetCString()), c.dRate, 1e-9);
                    EXPECT_NEAR(std::atof(point.sStdError.GetCString()), dSE, 1e-9);
                    EXPECT_EQ(all[g][2][4], point.sDepValue.GetCString());
                    EXPECT_EQ(all[g][2][5], point.sStdError.GetCString());
                }
            }
        }
    }
}

// The ratio applies to years up to and including the jump location. For 2010 the response is 50 *
// 1.1 = 55 and the variance R^2 s^2 + s^2 V + y^2 V = 4.84 + 0.0016 + 1 = 5.8416, whose root is
// 2.4169402144. The year 2011 keeps its original texts.
TEST(bmReadData, ComparabilityRatioAdjustment)
{
    TempDir dir;
    const std::string text =
        "grp,year,resp,se\n1,2009,40,4\n1,2010,50,2\n1,2011,60,3\n2,2009,40,4\n2,2010,50,2\n2,2011,60,3\n";
    for (int option : {2, 3}) {
        SCOPED_TRACE(option);
        bmSession s;
        Basic(s, dir.Write("cr.csv", text));
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
        s.SetBMVarPosition(S::VAR_RESPONSE, 3);
        s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
        s.SetInt(S::JUMP_COMP_TYPE, option);
        s.SetDouble(S::COMPARABILITY_RATIO, 1.1);
        s.SetDouble(S::CR_VARIANCE, 0.0004);
        s.SetDouble(S::JUMP_LOCATION, 2010);
        s.AddByVar("grp", 1, nullptr);
        // Option 3 compares two models per by-group, and this adds the jump as a by-variable of
        // its own. The number of entries doubles from 2 to 4.
        if (option == 3) s.AddByVarJump();
        // The second by-group is excluded: its entries stay unadjusted.
        s.PushBackUserSelectedCohortVector(true);
        s.PushBackUserSelectedCohortVector(false);
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        reader.VerifyDelayRateCalc(sMessage);
        reader.ResetDataFile();
        std::vector<std::vector<std::vector<std::string>>> all;
        // With option 3, successive calls deliver the same lines twice, first raw and then
        // adjusted. The unadjusted entry must therefore not be touched by the adjustment made for
        // the next one.
        for (int e = 0; e < reader.GetNumCohortFlags(); ++e) {
            int i = 0;
            reader.ReadData(i);
            all.push_back(Rows(reader.GetByGroupRecords()));
        }
        const std::vector<std::string> adjusted{"1", "2010", "       55.0000000000", "        2.4169402144"};
        const std::vector<std::string> raw{"1", "2010", "50", "2"};
        if (option == 2) {
            ASSERT_EQ(all.size(), 2u);
            EXPECT_EQ(all[0][1], adjusted);
            EXPECT_EQ(all[0][2], (std::vector<std::string>{"1", "2011", "60", "3"}));
            EXPECT_EQ(all[1][1], (std::vector<std::string>{"2", "2010", "50", "2"}));
        } else {
            // Entry 0 is the jump model on the raw records, entry 1 the adjusted copy of the same lines.
            ASSERT_EQ(all.size(), 4u);
            EXPECT_EQ(all[0][1], raw);
            EXPECT_EQ(all[1][1], adjusted);
            // Entry 3 is the ratio entry of the second by-group; as that by-group is not selected,
            // even this copy keeps the file's texts.
            EXPECT_EQ(all[3][1], (std::vector<std::string>{"2", "2010", "50", "2"}));
        }
    }
}

// With s = 4, y = 40 and V = -10 the variance is 1.21 * 16 - 16 * 10 - 1600 * 10 = -16140.64,
// which has no square root. The year 2009 is named because it is the first record to be adjusted.
TEST(bmReadData, NegativeRatioVarianceIsAnError)
{
    TempDir dir;
    bmSession s;
    Basic(s, dir.Write("cr.csv", "grp,year,resp,se\n1,2009,40,4\n1,2010,50,2\n"));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::JUMP_COMP_TYPE, 2);
    s.SetDouble(S::COMPARABILITY_RATIO, 1.1);
    s.SetDouble(S::CR_VARIANCE, -10.0);
    s.SetDouble(S::JUMP_LOCATION, 2010);
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    reader.VerifyDelayRateCalc(sMessage);
    reader.ResetDataFile();
    int i = 0;
    // The error belongs to the reading call: verification and reset have run before it without
    // raising, and MessageOf turns the exception of ReadData into the text compared here.
    EXPECT_EQ(MessageOf([&] { reader.ReadData(i); }),
              "The comparability-ratio adjustment gives a negative variance (-16140.6) for the record with the "
              "independent value 2009.");
}

// The last record of a by-group is taken out of the records and kept as the excluded point. With
// five years each, both groups keep 2000 to 2003, and 2004 goes into the list.
TEST(bmReadData, ExcludedLastPointAcrossConsecutiveByGroups)
{
    TempDir dir;
    // The first by-group ends in blank lines; the excluded record must not shift the next.
    std::string text = "grp,year,resp,se\n";
    for (int y = 0; y < 5; ++y) text += "1," + std::to_string(2000 + y) + "," + std::to_string(10 + y) + ",1\n";
    text += "\n\n";
    for (int y = 0; y < 5; ++y) text += "2," + std::to_string(2000 + y) + "," + std::to_string(20 + y) + ",2\n";
    for (const char* name : {"x.csv", "x.csv.gz"}) {
        SCOPED_TRACE(name);
        bmSession s;
        TwoGroupSession(s, dir.Write(name, text));
        s.SetBool(S::EXCLUDE_LAST_POINT, true);
        const auto all = ReadAll(s);
        ASSERT_EQ(all.size(), 2u);
        ASSERT_EQ(all[0].size(), 4u);
        ASSERT_EQ(all[1].size(), 4u);
        EXPECT_EQ(all[0][3][1], "2003");
        // The first record of the second by-group is checked in full. If dropping the excluded
        // record or skipping the blank lines moved the reading position, this record would be
        // missing or wrong.
        EXPECT_EQ(all[1][0], (std::vector<std::string>{"2", "2000", "20", "2"}));
        EXPECT_EQ(all[1][3][1], "2003");
        const BmVector<LastYValue> last = s.GetLastYValueVector();
        ASSERT_EQ(last.GetNumElements(), 2u);
        EXPECT_STREQ(last.GetElement(0).sIndepValue.GetCString(), "2004.000000");
        // The response comes straight from the file, so its text is kept as "24" (20 + 4) without
        // added decimals, unlike the computed rates in other tests.
        EXPECT_STREQ(last.GetElement(1).sDepValue.GetCString(), "24");
        EXPECT_STREQ(last.GetElement(1).sStdError.GetCString(), "2");
    }
    // Without the exclusion the list is emptied again.
    bmSession s;
    TwoGroupSession(s, dir.Write("y.csv", text));
    s.SetBool(S::EXCLUDE_LAST_POINT, true);
    // This first reading fills the list on purpose; the second, on the same session, must clear
    // it. Otherwise the old points would be shown next to data that now include those years.
    ReadAll(s);
    s.SetBool(S::EXCLUDE_LAST_POINT, false);
    const auto all = ReadAll(s);
    EXPECT_EQ(all[0].size(), 5u);
    EXPECT_EQ(s.GetLastYValueVector().GetNumElements(), 0u);
}

namespace {

// Describes data with one line per age group: the adjustment variable is the age, and the rate is
// computed from count, population and standard population. Records that share by-group and year
// form a block that is reduced to one record.
void AgeSession(bmSession& s, const std::string& file)
{
    Basic(s, file);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_ADJUSTMENT, 3);
    s.SetBMVarPosition(S::VAR_COUNT, 4);
    s.SetBMVarPosition(S::VAR_POPULATION, 5);
    s.SetBMVarPosition(S::VAR_STD_POPULATION, 6);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(S::RATES_PER_N, 100000);
    s.AddByVar("grp", 1, nullptr);
}

// The counterpart of ReadAll for age-group data, where ReadDataAndCalcRates reads a by-group and
// compresses its blocks in one call. If the caller passes a table, it receives the clustering
// numbers of entry 0. The input is left to the reader's destructor to close.
std::vector<std::vector<std::vector<std::string>>> ReadAllAgeAdjusted(bmSession& s,
                                                                      bmReadData::bmAgeAdjClusterTable* pTable = nullptr)
{
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    reader.VerifyDelayRateCalc(sMessage);
    reader.ResetDataFile();
    std::vector<std::vector<std::vector<std::string>>> all;
    for (int e = 0; e < reader.GetNumCohortFlags(); ++e) {
        int i = 0;
        // A new table in each round, so that the copy handed out holds the rows of one entry and
        // nothing from another.
        bmReadData::bmAgeAdjClusterTable table;
        reader.ReadDataAndCalcRates(i, table);
        if (pTable != nullptr && e == 0) *pTable = table;
        all.push_back(Rows(reader.GetByGroupRecords()));
    }
    return all;
}

} // namespace

// Blocks are turned into one record each: count and population are summed, age and standard
// population show the texts of the block's last row, and rate and standard error come at the end.
// A blank line between two years is passed over.
TEST(bmReadData, AgeAdjustedBlocks)
{
    TempDir dir;
    const std::string text = "grp,year,age,count,pop,stdpop\n"
                             "1,2000,1,10,1000,600\n1,2000,2,30,2000,400\n"
                             "\n"
                             "1,2001,1,3,0,600\n1,2001,2,30,2000,400\n"
                             "1,2002,1,.,1000,600\n1,2002,2,30,2000,400\n"
                             "2,2000,1,0,0,600\n2,2000,2,0,0,400\n";
    bmSession s;
    AgeSession(s, dir.Write("a.csv", text));
    const auto all = ReadAllAgeAdjusted(s);
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[0].size(), 3u);
    // The weights are 600 / 1000 and 400 / 1000. The rate is 0.6 * 1000 + 0.4 * 1500 = 1200, and
    // the standard error is 1e5 * sqrt(0.36 * 10 / 1e6 + 0.16 * 30 / 4e6) = 219.0890230021.
    EXPECT_EQ(all[0][0], (std::vector<std::string>{"1", "2000", "2", "40.000000", "3000.000000", "400", "",
                                                   "     1200.0000000000", "      219.0890230021"}));
    // Population 0 with a count of 3: the row counts as rate N and population 3.
    EXPECT_EQ(all[0][1][4], "2003.000000");
    // The row without population enters with the full rate 100000, so the sum is 0.6 * 100000 +
    // 0.4 * 1500 = 60600; its 3 cases also stand in as population, giving 3 + 2000 = 2003 above.
    EXPECT_EQ(all[0][1][7], "    60600.0000000000");
    // A missing count makes that block missing, and only that block.
    EXPECT_EQ(all[0][2][7], ".");
    EXPECT_EQ(all[0][2][8], ".");
    // All populations 0: rate and standard error missing.
    EXPECT_EQ(all[1][0][7], ".");
    EXPECT_EQ(all[1][0][8], ".");

    // Clustering runs also get the numbers of every age-group row, block by block.
    bmSession c;
    AgeSession(c, dir.Write("c.csv", "grp,year,age,count,pop,stdpop\n1,2000,1,10,1000,600\n1,2000,2,30,2000,400\n"
                                     "1,2001,1,3,0,600\n1,2001,2,30,2000,400\n"));
    // The comparison type is what makes the reader fill the table, so it is set before reading
    // starts.
    c.SetInt(S::COMPARISON_TYPE, S::COMPARE_CLUSTER);
    bmReadData::bmAgeAdjClusterTable table;
    ReadAllAgeAdjusted(c, &table);
    ASSERT_EQ(table.size(), 2u);
    // The table is indexed by block and then by row, and a row holds age, count, population and
    // standard population. The second check shows that the file's population 0 is kept there, not
    // the 3 used for the rate.
    EXPECT_EQ(table[0][1], (std::vector<double>{2, 30, 2000, 400}));
    EXPECT_EQ(table[1][0], (std::vector<double>{1, 3, 0, 600}));
}

// With age-group data the excluded point is a whole year, not one line. Three years of two rows
// each therefore leave two records for each by-group.
TEST(bmReadData, AgeAdjustedExcludedLastPoint)
{
    TempDir dir;
    std::string text = "grp,year,age,count,pop,stdpop\n";
    for (int g = 1; g <= 2; ++g)
        for (int y = 0; y < 3; ++y)
            for (int a = 1; a <= 2; ++a)
                text += std::to_string(g) + "," + std::to_string(2000 + y) + "," + std::to_string(a) + "," +
                        std::to_string(10 * g + y) + ",1000,500\n";
    for (const char* name : {"ae.csv", "ae.csv.gz"}) {
        SCOPED_TRACE(name);
        bmSession s;
        AgeSession(s, dir.Write(name, text));
        s.SetBool(S::EXCLUDE_LAST_POINT, true);
        const auto all = ReadAllAgeAdjusted(s);
        ASSERT_EQ(all.size(), 2u);
        // The last year's block loses its excluded row and gives no record.
        ASSERT_EQ(all[0].size(), 2u);
        ASSERT_EQ(all[1].size(), 2u);
        EXPECT_EQ(all[1][0][0], "2");
        EXPECT_EQ(all[1][0][1], "2000");
        // The summed count tells the blocks apart: by-group 2 in 2001 has 10 * 2 + 1 = 21 cases in
        // both age groups, so 42. Rows taken from a neighbouring year or by-group would give
        // another sum.
        EXPECT_EQ(all[1][1][3], "42.000000");
    }
    // The verification checks the blocks that are read: whole blocks, so the
    // by-groups stay usable, and the largest count is that of two whole years.
    bmSession s;
    AgeSession(s, dir.Write("av.csv", text));
    s.SetBool(S::EXCLUDE_LAST_POINT, true);
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    // The message of the first by-group is printed on failure, as it tells why verification
    // refused it.
    EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage)) << reader.GetCohortMessage(0).GetCString();
    EXPECT_TRUE(reader.GetIsCohortGoodToUse(0));
    EXPECT_TRUE(reader.GetIsCohortGoodToUse(1));
    // The maximum counts input rows before compression: two remaining years with two age groups
    // each are 4. Six would mean that the excluded year was still counted.
    EXPECT_EQ(handler.GetMaxByGroupNumObs(), 4);
    EXPECT_EQ(s.GetLastYValueVector().GetNumElements(), 2u);
}

TEST(bmReadData, AgeAdjustedExcludedPointShowsTheRateOfItsYear)
{
    // The excluded point of age-group data is its year's block of lines: it keeps the
    // block's directly age-adjusted rate N sum(w c / p) and standard error
    // N sqrt(sum(w^2 c / p^2)), w = stdpop / sum(stdpop), not one age group's count.
    struct Case {
        const char* sLastYear;  // the 2001 block: two age groups
        double dRate;           // < 0: missing
        double dSE;
    };
    const Case cases[] = {
        // w = 0.6, 0.4: 0.6 * 1000 + 0.4 * 1500; 1e5 sqrt(0.36 * 10 / 1e6 + 0.16 * 30 / 4e6)
        {"2001,1,10,1000,600\n2001,2,30,2000,400\n", 1200.0, 1e5 * std::sqrt(0.36 * 10 / 1e6 + 0.16 * 30 / 4e6)},
        // 0.6 * 1000 + 0.4 * 300; 1e5 sqrt(0.36 * 5 / 500^2 + 0.16 * 9 / 3000^2)
        {"2001,1,5,500,600\n2001,2,9,3000,400\n", 720.0, 1e5 * std::sqrt(0.36 * 5 / 250000.0 + 0.16 * 9 / 9e6)},
        // A missing count makes the year missing.
        {"2001,1,.,500,600\n2001,2,9,3000,400\n", -1.0, -1.0},
    };
    TempDir dir;
    std::string text = "grp,year,age,count,pop,stdpop\n";
    int g = 0;
    // Each case becomes a by-group of its own, numbered from 1, with the same ordinary first year.
    // The order of the cases is thus the order of the by-groups, and index i means the same in the
    // case table, the point list and the records.
    for (const Case& c : cases) {
        ++g;
        std::string block = "2000,1,7,1000,600\n2000,2,20,2000,400\n";
        block += c.sLastYear;
        // Puts the by-group number in front of each line of the block. The pieces include their
        // line end, and the block ends with one too, so the search finds a line end each time and
        // the loop stops exactly at the block's size.
        for (size_t iStart = 0; iStart < block.size();) {
            const size_t iEnd = block.find('\n', iStart);
            text += std::to_string(g) + "," + block.substr(iStart, iEnd + 1 - iStart);
            iStart = iEnd + 1;
        }
    }
    for (const char* name : {"ay.csv", "ay.csv.gz"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.Write(name, text);
        bmSession s;
        AgeSession(s, file);
        s.SetBool(S::EXCLUDE_LAST_POINT, true);
        ReadAllAgeAdjusted(s);
        const BmVector<LastYValue> last = s.GetLastYValueVector();
        ASSERT_EQ(last.GetNumElements(), std::size(cases));
        // Read without the exclusion, the run gives that year the same texts.
        bmSession whole;
        AgeSession(whole, file);
        const auto all = ReadAllAgeAdjusted(whole);
        ASSERT_EQ(all.size(), std::size(cases));
        // Checks the point against the hand-computed values first and then against the full
        // reading. The second comparison is on the exact text, so both paths must compute and
        // format alike.
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            const LastYValue& point = last.GetElement(static_cast<uint32_t>(i));
            EXPECT_STREQ(point.sIndepValue.GetCString(), "2001.000000");
            if (cases[i].dRate < 0.0) {
                EXPECT_STREQ(point.sDepValue.GetCString(), ".");
                EXPECT_STREQ(point.sStdError.GetCString(), ".");
            } else {
                EXPECT_NEAR(std::atof(point.sDepValue.GetCString()), cases[i].dRate, 1e-9);
                EXPECT_NEAR(std::atof(point.sStdError.GetCString()), cases[i].dSE, 1e-9);
            }
            // Two years give two records, and index 1 is the year that the other session excluded.
            // Rate and standard error follow the six file columns at indexes 7 and 8, behind the
            // field at index 6.
            ASSERT_EQ(all[i].size(), 2u);
            EXPECT_EQ(all[i][1][1], "2001");
            EXPECT_EQ(all[i][1][7], point.sDepValue.GetCString());
            EXPECT_EQ(all[i][1][8], point.sStdError.GetCString());
        }
    }
    // A by-group without any population has every year missing, the excluded one too.
    bmSession s;
    AgeSession(s, dir.Write("az.csv", "grp,year,age,count,pop,stdpop\n1,2000,1,0,0,600\n1,2000,2,0,0,400\n"
                                      "1,2001,1,0,0,600\n1,2001,2,0,0,400\n"));
    s.SetBool(S::EXCLUDE_LAST_POINT, true);
    ReadAllAgeAdjusted(s);
    ASSERT_EQ(s.GetLastYValueVector().GetNumElements(), 1u);
    EXPECT_STREQ(s.GetLastYValueVector().GetElement(0).sDepValue.GetCString(), ".");
    EXPECT_STREQ(s.GetLastYValueVector().GetElement(0).sStdError.GetCString(), ".");
}

// Clustering needs the age-group rows as numbers, so a text in one of them rejects the by-group
// with an exception. The position in the message counts from zero: row 0 is the first data line
// and column 5 is stdpop, the sixth column.
TEST(bmReadData, NonNumericClusteringValueRejectsByGroup)
{
    TempDir dir;
    bmSession s;
    AgeSession(s, dir.Write("nc.csv", "grp,year,age,count,pop,stdpop\n1,2000,1,10,1000,abc\n1,2000,2,30,2000,400\n"));
    s.SetInt(S::COMPARISON_TYPE, S::COMPARE_CLUSTER);
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    reader.VerifyDelayRateCalc(sMessage);
    reader.ResetDataFile();
    int i = 0;
    bmReadData::bmAgeAdjClusterTable table;
    EXPECT_EQ(MessageOf([&] { reader.ReadDataAndCalcRates(i, table); }),
              "The age-group data of cohort entry 0 hold a value that is not a number: \"abc\" (Row = 0, Col = 5).");
}

// The tokenizer serves as the reference, and the split is tried on 3000 generated lines. The seed
// is fixed, so a failing line comes up again on the next run.
TEST(bmReadData, SplitLineAgreesWithTheTokenizer)
{
    // The reader's one-pass split must give the tokenizer's tokens (ignored sections in
    // double quotes), each then read without its enclosing quotes.
    bmSession s;
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    bmReadData reader(&s, nullptr);
    // Comma and space are listed twice to make them more frequent. That produces many empty
    // fields, blank-only fields and quotes next to delimiters, where a split is most likely to
    // differ.
    const char alphabet[] = {'a', '1', ',', ',', '"', ' ', ' ', '\t', '.'};
    uint32_t seed = 12345;
    for (int n = 0; n < 3000; ++n) {
        std::string line;
        // Lengths run from 0 to 13, so the empty line is among the inputs.
        const int len = static_cast<int>(seed % 14);
        for (int i = 0; i < len; ++i) {
            // A linear congruential generator; unsigned arithmetic wraps at 2^32 by definition, so
            // the sequence is the same on each platform. The character is picked from the higher
            // bits because the low bits of such a generator repeat after a short period.
            seed = seed * 1103515245u + 12345u;
            line += alphabet[(seed >> 16) % sizeof alphabet];
        }
        seed = seed * 1103515245u + 12345u;
        BmStringTokenizer tokenizer;
        tokenizer.SetDelimiter(",");
        tokenizer.ParseStringWithIgnoredSections(line.c_str(), "\"");
        std::vector<std::string> expected;
        for (uint32_t t = 0; t < tokenizer.GetNumTokens(); ++t) {
            BmString token = tokenizer.GetToken(static_cast<int32_t>(t));
            BmString trimmed(token);
            trimmed.Deblank();
            // Quotes are removed only where they enclose the whole token apart from blanks; the
            // blanks outside them go as well. The length test keeps a lone quote, which both
            // begins and ends its token, from being cut as a pair. Other tokens keep their blanks.
            if (trimmed.GetLength() >= 2 && trimmed[0] == '"' && trimmed.EndsWith('"'))
                token = trimmed.GetSubstring(1, trimmed.GetLength() - 2);
            expected.emplace_back(token.GetCString());
        }
        std::vector<std::string> got;
        for (const BmString& t : reader.SplitLine(line.c_str())) got.emplace_back(t.GetCString());
        // The assertion stops at the first difference and prints the line in brackets, so that
        // leading and trailing blanks can be seen.
        ASSERT_EQ(got, expected) << "line: [" << line << "]";
    }
}

// The reader is used through the bmByGroupSource interface, which needs neither a handler nor a
// verification pass. By-groups come out as uncompressed rows, 3 years times 2 age groups making 6
// each.
TEST(bmReadData, ServesTheAgeGroupCompressionAsByGroupSource)
{
    TempDir dir;
    std::string text = "grp,year,age,count,pop,stdpop\n";
    for (int g = 1; g <= 2; ++g)
        for (int y = 0; y < 3; ++y)
            for (int a = 1; a <= 2; ++a)
                text += std::to_string(g) + "," + std::to_string(2000 + y) + "," + std::to_string(a) + ",5,1000,500\n";
    bmSession s;
    AgeSession(s, dir.Write("src.csv.gz", text));
    BmFormat grp, age, year;
    grp.SetDataType('N');
    grp.AddLine("1", "1", -1);
    grp.AddLine("2", "2", -1);
    age.SetDataType('N');
    age.AddLine("1", "1", -1);
    age.AddLine("2", "2", -1);
    year.SetDataType('N');
    for (const char* y : {"2000", "2001", "2002"}) year.AddLine(y, y, -1);
    s.GetByVar(0)->SetFormat(&grp);
    s.GetBMVar(S::VAR_ADJUSTMENT)->SetFormat(&age);
    s.GetBMVar(S::VAR_INDEPENDENT)->SetFormat(&year);
    bmReadData reader(&s, nullptr);
    // Counting the cohorts comes before the input is opened for the loop, so the loop still starts
    // at the first by-group.
    EXPECT_EQ(reader.ComputeNumberOfCohorts(), 2);
    bmByGroupSource& source = reader;
    source.OpenInputFile(true);
    std::vector<size_t> sizes;
    bool bEnd = false;
    // The end flag may be set by the call that returns the last by-group or by a later one that
    // returns nothing. Handling the records before testing the flag, and skipping empty results,
    // is right in both situations.
    while (!bEnd) {
        bmByGroupRecords records;
        source.ReadInNextCohort(records, bEnd);
        if (records.GetNumElements() > 0) sizes.push_back(records.GetNumElements());
    }
    source.CloseInputFile();
    EXPECT_EQ(sizes, (std::vector<size_t>{6, 6}));
    // Reading for the compression leaves the verification's tables alone.
    EXPECT_EQ(reader.GetCohortLineCounts().GetNumElements(), 0u);
}

TEST(bmReadData, GzipLinesOfAnyLengthAndLineEndReadLikePlainText)
{
    // A record whose last field is far longer than any read buffer, CR LF line ends and a
    // final line without its line end: compressed and plain input give the same records.
    TempDir dir;
    // Long enough that the line has to be put together from several pieces. The second by-group
    // gets one more character, so that a field carried over from the first would be noticed.
    const std::string sLong(200000, 'z');
    std::string text = "grp,year,resp,se,count,note\r\n";
    text += "1,2000,10,1,5," + sLong + "\r\n";
    text += "1,2001,11,1,6,short\r\n";
    // This line holds a carriage return but still has to count as blank; taken as data it would
    // add a record to the first by-group.
    text += "\r\n";
    text += "2,2000,12,1,7," + sLong + "x\r\n";
    // Without a closing line end, the end of the file has to deliver this last line. The final
    // check of this test would fail if it were lost.
    text += "2,2001,13,1,8,end";
    bmSession plain, gz;
    TwoGroupSession(plain, dir.Write("long.csv", text));
    TwoGroupSession(gz, dir.Write("long.csv.gz", text));
    const auto a = ReadAll(plain);
    const auto b = ReadAll(gz);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a, b);
    ASSERT_EQ(b[0].size(), 2u);
    EXPECT_EQ(b[0][0][5], sLong);
    // The exact comparison also shows that the carriage return has been removed, as it would
    // otherwise remain at the end of the last field.
    EXPECT_EQ(b[0][1][5], "short");
    EXPECT_EQ(b[1][0][5], sLong + "x");
    EXPECT_EQ(b[1][1][5], "end");
}

namespace {

// A format of the type with the lines (value, label); one that folds case is read from a
// section, the only way a format learns that rule.
BmFormat MakeFormat(char type, bool caseSensitive, const std::vector<std::pair<const char*, const char*>>& lines)
{
    BmFormat format;
    // The case-keeping format is built line by line; passing -1 as position puts each line after
    // the previous one, so the order of the list becomes the order of the lines. Lookups that take
    // the first match depend on that order.
    if (caseSensitive) {
        format.SetDataType(type);
        for (const auto& l : lines) format.AddLine(l.first, l.second, -1);
        return format;
    }
    BmIniSection section("codes");
    section.SetString("CaseSensitive", "0");
    for (const auto& l : lines) section.SetString(l.first, l.second);
    // The last argument names the key that holds the case rule, so this entry is read as a setting
    // and not as a format line. The callers' checks on the rule and the number of lines confirm
    // it.
    format.Read(section, type, "CaseSensitive");
    return format;
}

} // namespace

TEST(bmReadData, ByVariableCodesAgreeWithTheFormatsOwnLookups)
{
    // The reader finds codes through lookup tables of each by-variable's format; whatever
    // the format holds (single values, lists, ranges, blank values, text lines folding case
    // or not), a line is refused exactly when the format's own line-by-line search finds
    // no line for its code, and text codes are the format's first line with that label.
    TempDir dir;
    struct Case {
        const char* name;
        char type;
        bool caseSensitive;
        std::vector<std::pair<const char*, const char*>> lines;
        std::vector<const char*> fields;
    } cases[] = {
        {"numeric singles", 'N', true, {{"1", "a"}, {"2", "b"}, {"10", "c"}}, {"1", "2", "3", "10", "010", "-0", "0"}},
        {"lists and ranges", 'N', true, {{"1,3", "odd"}, {"5-9", "mid"}, {"20<-<30", "open"}, {"-5 - -1", "neg"}},
         {"1", "2", "3", "5", "9", "10", "20", "21", "29", "30", "-3", "-6", "4"}},
        {"blank value line", 'N', true, {{"", "blank"}, {"7", "seven"}}, {"7", "8", "0"}},
        {"integer type", 'I', true, {{"100-200", "r"}, {"5", "five"}}, {"100", "150", "201", "5", "6"}},
        {"short type", 'S', true, {{"1", "one"}, {"3-4", "r"}}, {"1", "2", "4"}},
        {"text, case folded", 'A', false, {{"AB", "Alabama"}, {"1", "One"}, {"3-5", "Range"}}, {"1", "2", "4", "6"}},
        {"text, case kept", 'A', true, {{"1", "one"}, {"2", "two"}}, {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        Basic(s, dir.Write("codes.csv", "code,year\n1,2000\n"));
        BmFormat format = MakeFormat(c.type, c.caseSensitive, c.lines);
        // Makes sure the format really has the rule and lines of the case before the lookups are
        // compared; otherwise the comparison could agree on the wrong format.
        ASSERT_EQ(format.GetIsCaseSensitive(), c.caseSensitive);
        ASSERT_EQ(format.GetNumLines(), static_cast<int32_t>(c.lines.size()));
        s.AddByVar("code", 1, nullptr);
        s.GetByVar(0)->SetFormat(&format);
        bmReadData reader(&s, nullptr);
        for (const char* field : c.fields) {
            SCOPED_TRACE(field);
            // The expectation is taken from the format's own search and before the reader sees the
            // line, because a lookup through the reader can append lines and so change the answer.
            const bool bKnown = s.GetByVar(0)->GetFormat()->GetIndexFromValue(field, true, true) >= 0;
            const std::string sLine = std::string(field) + ",2000";
            const std::string sMessage = MessageOf([&] { reader.GetByCodes(sLine.c_str()); });
            if (bKnown) {
                // MessageOf returns this fixed text when nothing was raised, so one comparison
                // covers both outcomes.
                EXPECT_EQ(sMessage, "<no exception>");
            } else {
                EXPECT_EQ(sMessage, std::string("\"") + field + "\" is an invalid code for the code by variable.  You "
                                    "must redefine the code variable format.");
            }
        }
    }

    // Text codes: the first line with the label, the format's case rule, and lines that the
    // reader itself appends (or that are added between two lookups) are found at once.
    bmSession s;
    Basic(s, dir.Write("names.csv", "name,year\nA,1\n"));
    // Ohio is listed twice in different case. As this format folds case, both lines match "ohio",
    // and the first one, index 0, must win.
    BmFormat names = MakeFormat('A', false, {{"0", "Ohio"}, {"1", "Iowa"}, {"2", "OHIO"}});
    s.AddByVar("name", 1, nullptr);
    s.GetByVar(0)->SetFormat(&names);
    bmReadData reader(&s, nullptr);
    struct TextCase {
        const char* line;
        int code;
    } textCases[] = {{"ohio,1", 0}, {"Iowa,1", 1}, {"Utah,1", 3}, {"UTAH,1", 3}, {"Maine,1", 4}, {"iowa,1", 1}};
    for (const TextCase& t : textCases) {
        SCOPED_TRACE(t.line);
        EXPECT_EQ(reader.GetByCodes(t.line).GetElement(0), t.code);
    }
    const BmFormat* pNames = s.GetByVar(0)->GetFormat();
    ASSERT_EQ(pNames->GetNumLines(), 5);
    EXPECT_EQ(pNames->GetIndexFromLabel("utah"), 3);
    // This line is added behind the reader's back, directly in the format. The next lookup must
    // return its index 5, so lookup tables built earlier may not be used as they were.
    s.GetByVar(0)->GetFormat()->AddLine("9", "Texas", -1);
    EXPECT_EQ(reader.GetByCodes("texas,1").GetElement(0), 5);
    // A format replaced between two lookups is looked up afresh.
    BmFormat other;
    other.SetDataType('A');
    other.AddLine("0", "Texas", -1);
    // The new format has Texas at index 0, the old one had it at 5, so the expected 0 can come
    // only from the new format.
    s.GetByVar(0)->SetFormat(&other);
    EXPECT_EQ(reader.GetByCodes("Texas,1").GetElement(0), 0);

    // A run reads a copy of the window's session, whose formats it shares: the line it adds
    // for a new text is its copy's own, and the window's format stays as it was.
    bmSession window;
    Basic(window, dir.Write("names2.csv", "name,year\nA,1\n"));
    window.AddByVar("name", 1, nullptr);
    window.GetByVar(0)->SetFormat(&names);
    bmSession run(window);
    bmReadData runReader(&run, nullptr);
    EXPECT_EQ(runReader.GetByCodes("iowa,1").GetElement(0), 1);
    // Finding a known text changes nothing, so the copy and the window still share one format
    // object. std::as_const selects the const accessors, which keeps the comparison itself a mere
    // look at the pointers.
    EXPECT_EQ(std::as_const(run).GetByVar(0)->GetFormat(), std::as_const(window).GetByVar(0)->GetFormat());
    // Texas is new to this format, so the run appends it at index 3. From here on the two sessions
    // differ, with 4 lines in the run and 3 in the window.
    EXPECT_EQ(runReader.GetByCodes("Texas,1").GetElement(0), 3);
    EXPECT_EQ(run.GetByVar(0)->GetFormat()->GetNumLines(), 4);
    EXPECT_EQ(window.GetByVar(0)->GetFormat()->GetNumLines(), 3);
    // Asked once more in lower case, the appended line is found under the case rule of the shared
    // format, so the copy made for the run has kept that rule.
    EXPECT_EQ(runReader.GetByCodes("texas,1").GetElement(0), 3);
}

TEST(bmReadData, DestructorClosesTheInput)
{
    // A reader destroyed while its input is open (plain or gzip) leaves no file handle.
    auto openHandles = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    TempDir dir;
    for (const char* name : {"h.csv", "h.csv.gz"}) {
        SCOPED_TRACE(name);
        bmSession s;
        TwoGroupSession(s, dir.Write(name, kTwoGroups));
        // Taken after the file is written and the session set up, so that handles used for those
        // steps cannot disturb the comparison.
        const int iBefore = openHandles();
        {
            // The inner block ends the reader's life with the input still open, as CloseInputFile
            // is not called. The destructor alone has to release the file.
            bmReadData reader(&s, nullptr);
            reader.OpenInputFile(true);
            BmString sLine;
            int64_t iPosition = 0;
            reader.ReadLineFromInputFile(sLine, true, iPosition);
            EXPECT_STREQ(sLine.GetCString(), "1,2000,10,1,5,100");
            // Exactly one more handle shows that the input is open at this point; without it, the
            // final comparison would also pass for a reader that held nothing.
            EXPECT_EQ(openHandles(), iBefore + 1);
        }
        EXPECT_EQ(openHandles(), iBefore);
    }
}

TEST(bmReadData, ComparabilityRatioAdjustmentReadsTheSessionsSeparators)
{
    // Decimal comma and thousands point: "1.050,5" is 1050.5 and "2,5" is 2.5, so the
    // adjusted response is 1155.55 and its standard error sqrt(R^2 s^2 + s^2 V + y^2 V)
    // = 21.1892685103 (R 1.1, V 0.0004), not values read up to the first separator.
    TempDir dir;
    bmSession s;
    // The variables come from the header read with the file's own delimiter.
    const std::string file = dir.Write("sep.csv", "grp;year;resp;se\n1;2009;40;4\n1;2010;1.050,5;2,5\n1;2011;60;3\n");
    Basic(s, dir.Write("names.csv", "grp,year,resp,se\n"));
    s.SetString(S::STR_DATA_FILE, file.c_str());
    s.SetInt(S::DELIMITER, S::DELIM_SEMICOLON);
    // These two settings select the decimal comma and the thousands point. They have to be in
    // place before verification, which already reads the numbers.
    s.SetInt(S::DECIMAL_SEPARATOR, 1);
    s.SetInt(S::THOUSANDS_SEPARATOR, 0);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::JUMP_COMP_TYPE, 2);
    s.SetDouble(S::COMPARABILITY_RATIO, 1.1);
    s.SetDouble(S::CR_VARIANCE, 0.0004);
    s.SetDouble(S::JUMP_LOCATION, 2010);
    s.AddByVar("grp", 1, nullptr);
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage)) << sMessage.GetCString();
    reader.ResetDataFile();
    int i = 0;
    reader.ReadData(i);
    const auto rows = Rows(reader.GetByGroupRecords());
    ASSERT_EQ(rows.size(), 3u);
    // The variance is 1.21 * 6.25 + 6.25 * 0.0004 + 1050.5^2 * 0.0004 = 7.5625 + 0.0025 + 441.4201
    // = 448.9851. The adjusted values are written with a decimal point even though the input uses
    // a comma.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "2010", "     1155.5500000000", "       21.1892685103"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "2011", "60", "3"}));
}

TEST(bmReadData, IndependentValuesFindTheFormatsFirstLine)
{
    // The independent variable's line of a value is found through lookup tables; it must be
    // the format's own first matching line, so a range listed before a single value (or the
    // other way round) decides. A line whose label is empty or marked "not used in
    // calculations" drops its records; a value outside the format is appended and found.
    TempDir dir;
    struct Case {
        const char* name;
        char type;
        std::vector<std::pair<const char*, const char*>> lines;
        std::vector<const char*> values;
    } cases[] = {
        {"range before single", 'N', {{"2000-2005", "early"}, {"2003", ""}, {"2010", "2010 (not used in calculations)"}},
         {"2003", "2004", "2010", "2011", "2011", "1999"}},
        {"single before range", 'N', {{"2003", ""}, {"2000-2005", "early"}, {"2006<-<2009", ""}},
         {"2003", "2004", "2006", "2007", "2009"}},
        {"integer type with list", 'I', {{"1,2,3", ""}, {"2-9", "mid"}, {"12", "twelve"}}, {"2", "4", "12", "13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        Basic(s, dir.Write("x.csv", "grp,year,resp\n1,2000,5\n"));
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
        s.SetBMVarPosition(S::VAR_RESPONSE, 3);
        BmFormat format = MakeFormat(c.type, true, c.lines);
        s.GetBMVar(S::VAR_INDEPENDENT)->SetFormat(&format);
        bmReadData reader(&s, nullptr);
        for (const char* value : c.values) {
            SCOPED_TRACE(value);
            // Fetched again for each value, since the previous round may have appended a line to
            // the format.
            const BmFormat* pFormat = s.GetBMVar(S::VAR_INDEPENDENT)->GetFormat();
            // The format's own search gives the expected line, and it has to run before
            // LineShouldBeIncluded, which may append the value.
            const int32_t iLine = pFormat->GetIndexFromValue(value, true, true);
            bool bExpected = true; // a value outside the format gets a line labelled with itself
            if (iLine >= 0) {
                const BmString sLabel = pFormat->GetLabel(iLine);
                bExpected = !sLabel.GetIsEmpty() && !sLabel.EndsWith(bmSession::DELETE_LINE_FLAG);
            }
            const std::string sLine = std::string("1,") + value + ",5";
            EXPECT_EQ(reader.LineShouldBeIncluded(sLine.c_str()), bExpected);
            // Whatever the outcome for the record, the value must have a line afterwards: either
            // it had one before, or the reader has just added it.
            EXPECT_GE(pFormat->GetIndexFromValue(value, true, true), 0);
        }
    }
}

// The three by-variables cover a numeric format with a range, no format, and a text format. Codes
// {1, 7, 0} give "Both // 7 // Ohio", and {4, 9, 2}, for which no line exists, give "4 // 9 // 2".
TEST(bmReadData, CohortLabelsAreTheFormatsLabels)
{
    // Cohort labels come from each by-variable's format line for the code, as the variable
    // itself finds it (ranges before single values included); a code without a line, or a
    // variable without a format, contributes the code as decimal text.
    TempDir dir;
    bmSession s;
    Basic(s, dir.Write("l.csv", "sex,area,name,year\n1,2,a,2000\n"));
    s.AddByVar("sex", 1, nullptr);
    s.AddByVar("area", 2, nullptr);
    s.AddByVar("name", 3, nullptr);
    BmFormat sex = MakeFormat('N', true, {{"1-2", "Both"}, {"1", "Male"}, {"3", "Female"}});
    s.GetByVar(0)->SetFormat(&sex);
    BmFormat names = MakeFormat('A', true, {{"0", "Ohio"}, {"1", "Iowa"}});
    s.GetByVar(2)->SetFormat(&names);
    bmReadData reader(&s, nullptr);
    for (const std::vector<int>& codes : std::vector<std::vector<int>>{{1, 7, 0}, {3, 8, 1}, {4, 9, 2}, {2, 1, 1}}) {
        SCOPED_TRACE(::testing::PrintToString(codes));
        BmVector<int> vCodes;
        for (int c : codes) vCodes.AddElement(c);
        std::string expected;
        for (int k = 0; k < 3; ++k) {
            if (k > 0) expected += " // ";
            BmString sPart;
            // The expected part is asked from the variable itself. It raises when the code has no
            // label, and the catch then puts in the code as decimal text, the same substitute the
            // reader must use.
            try {
                s.GetByVar(static_cast<int16_t>(k))->GetLabel(codes[k], &sPart);
            } catch (const BmException&) {
                sPart = BmString(std::to_string(codes[k]).c_str());
            }
            expected += sPart.GetCString();
        }
        EXPECT_EQ(std::string(reader.GetCohortLabel_Test(vCodes).GetCString()), expected);
    }
    BmVector<int> vFirst;
    for (int c : {1, 7, 1}) vFirst.AddElement(c);
    // A fixed text besides the computed ones: code 1 of sex reads "Both" and not "Male", because
    // the range 1-2 is listed before the single value.
    EXPECT_STREQ(reader.GetCohortLabel_Test(vFirst).GetCString(), "Both // 7 // Iowa");
}
