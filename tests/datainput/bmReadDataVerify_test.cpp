// Run input verification: cohort entries and combinations, status texts and labels, nag, blank lines, field checks, matrix.
#include "bmReadDataTestSupport.h"

#include <sys/stat.h>

using namespace bmReadDataTest;

namespace {

// grp, year, resp, se, dresp, dse: two by-groups of three records.
const char* const kGroups = "grp,year,resp,se,dresp,dse\n"
                            "1,2000,10,1,10,1\n1,2001,11,1,11,1\n1,2002,12,1,12,1\n"
                            "2,2000,20,1,20,1\n2,2001,21,1,.,1\n2,2002,22,1,22,1\n";

// Binds the six columns of kGroups by positions that count from 1. Basic comes first because it
// creates the variables from the file's header. Tests that need the delay or jump pseudo
// by-variables add them after this call, so that "grp" stays the first element of a combination.
void GroupSession(bmSession& s, const std::string& file)
{
    Basic(s, file);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetBMVarPosition(S::VAR_DELAY_RATE, 5);
    s.SetBMVarPosition(S::VAR_DELAY_STD_ERROR, 6);
    s.AddByVar("grp", 1, nullptr);
}

// Keeps the handler's order, so the comparison also fixes the sequence in which entries are laid
// out.
std::vector<std::vector<int>> Combos(const bmCalcHandler& handler)
{
    std::vector<std::vector<int>> v;
    for (int i = 0; i < handler.GetCombos().GetNumCombinations(); ++i) {
        std::vector<int> c;
        for (int x : handler.GetCombos().GetCombination(i)) c.push_back(x);
        v.push_back(c);
    }
    return v;
}

} // namespace

// One by-group can become several entries, one for each pairing of delay type and jump model that
// the session asks for. A combination reads by-group, delay index, model index, and the last one
// varies fastest. With jump 6 and run type 2 this gives 2 by-groups x 2 delay types x 3 models =
// 12 entries.
TEST(bmReadDataVerify, EntriesAndCombinations)
{
    TempDir dir;
    using V = std::vector<std::vector<int>>;
    struct Case {
        const char* name;
        // Goes into JUMP_COMP_TYPE. In this table the values 3, 4 and 6 add a model index to the
        // combinations, with two, two and three models, while 0 and 1 add none.
        int jump;
        // Goes into DELAY_RUN_TYPE. The value 2 doubles the entries, one for the delay data and
        // one for the non-delay data.
        int runType;
        bool customFormats;
        V combos;
    } cases[] = {
        {"standard", 0, 0, false, V{{1}, {2}}},
        {"jump only", 1, 0, false, V{{1}, {2}}},
        {"jump, comparability ratio, standard with delay",
         6,
         2,
         false,
         V{{1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2},
           {2, 0, 0}, {2, 0, 1}, {2, 0, 2}, {2, 1, 0}, {2, 1, 1}, {2, 1, 2}}},
        {"jump, comparability ratio, standard", 6, 0, false, V{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"jump and comparability ratio with delay", 3, 2, false,
         V{{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}}},
        {"jump and standard", 4, 0, false, V{{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"delay and non-delay", 0, 2, false, V{{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"custom cluster formats", 0, 0, true, V{{1}, {1}, {2}, {2}}},
    };
    for (const char* name : {"g.csv", "g.csv.gz"})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + name);
        const std::string file = dir.Write(name, kGroups);
        bmSession s;
        GroupSession(s, file);
        s.SetInt(S::JUMP_COMP_TYPE, c.jump);
        s.SetInt(S::DELAY_RUN_TYPE, c.runType);
        s.SetBool(S::CUSTOM_CLUSTER_FORMATS, c.customFormats);
        // Two cluster formats double the entries without adding an index: the combinations simply
        // repeat, {1}, {1}, {2}, {2}.
        if (c.customFormats) {
            bmAdjustVarFormat f;
            f.sLabel = "00-49";
            s.AddAdjustmentFormat(f);
            f.sLabel = "50+";
            s.AddAdjustmentFormat(f);
        }
        // The delay variable is added before the jump variable, matching the order of the indexes
        // in the expected combinations.
        if (c.runType == 2) s.AddByVarDelay();
        if (c.jump >= 3) s.AddByVarJump();
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        // The result is not checked here, since the missing delay rate in by-group 2 is an error
        // in some of the cases and plays no part in others.
        reader.VerifyDelayRateCalc(sMessage);
        EXPECT_EQ(Combos(handler), c.combos);
        // Flags and line counts run parallel to the combinations, one element per entry and not
        // per by-group. Code that indexes one with a position from another relies on this.
        EXPECT_EQ(handler.GetValidCohortFlags().GetNumElements(), c.combos.size());
        EXPECT_EQ(reader.GetNumCohortFlags(), static_cast<int>(c.combos.size()));
        EXPECT_EQ(reader.GetCohortLineCounts().GetNumElements(), c.combos.size());
        // Both by-groups hold three records, so the largest and smallest counts agree. Splitting a
        // by-group into several entries must not change them.
        EXPECT_EQ(handler.GetMaxByGroupNumObs(), 3);
        EXPECT_EQ(handler.GetMinByGroupNumObs(), 3);
        // Every entry of a by-group reads the same lines.
        reader.ResetDataFile();
        std::vector<std::vector<std::vector<std::string>>> all;
        for (int e = 0; e < reader.GetNumCohortFlags(); ++e) {
            int i = 0;
            // Successive calls walk through the entries. The records are copied at once, as the
            // next call is expected to replace them with those of the next entry.
            reader.ReadData(i);
            all.push_back(Rows(reader.GetByGroupRecords()));
        }
        // Both by-groups have the same number of entries, so the second one starts in the middle:
        // with 12 entries, at index 6.
        const size_t half = all.size() / 2;
        EXPECT_EQ(all.front()[0][0], "1");
        EXPECT_EQ(all[half][0][0], "2");
        EXPECT_EQ(all.back()[2][1], "2002");
    }
}

// Jump type 3 with run type 2 gives four entries per by-group: 0 to 3 belong to by-group 1 and 4
// to 7 to by-group 2. Within a by-group the two delay entries come first, then the two non-delay
// ones. The session excludes by-group 1, and by-group 2 has a missing delay rate.
TEST(bmReadDataVerify, StatusTextsAndCohortErrorLabels)
{
    TempDir dir;
    bmSession s;
    GroupSession(s, dir.Write("g.csv", kGroups));
    s.SetInt(S::JUMP_COMP_TYPE, 3);
    s.SetInt(S::DELAY_RUN_TYPE, 2);
    s.AddByVarDelay();
    s.AddByVarJump();
    // The selections count by-groups, not entries: two values cover all eight entries. The first
    // excludes by-group 1, the second keeps by-group 2.
    s.PushBackUserSelectedCohortVector(false);
    s.PushBackUserSelectedCohortVector(true);
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    EXPECT_FALSE(reader.VerifyDelayRateCalc(sMessage));
    const std::string kExcluded = "User Selected to Exclude This Cohort.";
    // The excluded cohort's delay entries are excluded as well.
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        EXPECT_FALSE(reader.GetIsCohortGoodToUse(e));
        EXPECT_EQ(std::string(reader.GetCohortMessage(e).GetCString()), kExcluded);
    }
    const std::string kMissing = "  Bendmark cannot process records with missing dependent variable values.  Bendmark "
                                 "will not analyze by-groups that have this error. (Row = 4, Col = 4)  ";
    // The missing value stands in the delay column, so the two delay entries of by-group 2 are
    // refused while its non-delay entries 6 and 7 stay usable. Row 4 and column 4 in the message
    // count from 0: the fifth data record, the field "dresp".
    EXPECT_FALSE(reader.GetIsCohortGoodToUse(4));
    EXPECT_FALSE(reader.GetIsCohortGoodToUse(5));
    EXPECT_TRUE(reader.GetIsCohortGoodToUse(6));
    EXPECT_TRUE(reader.GetIsCohortGoodToUse(7));
    // Compares the beginning alone, because the stored message may go on after the position.
    EXPECT_EQ(std::string(reader.GetCohortMessage(4).GetCString()).substr(0, kMissing.size()), kMissing);
    EXPECT_EQ(std::string(reader.GetCohortMessage(6).GetCString()), "");
    const auto errors = reader.GetAllCohortErrors();
    // Six refused entries give three listed errors, so the list can't be indexed by entry number.
    ASSERT_EQ(errors.GetNumElements(), 3u);
    EXPECT_STREQ(errors.GetElement(0).GetElement(0).GetCString(), "1 Non-Delay Jump");
    EXPECT_STREQ(errors.GetElement(0).GetElement(1).GetCString(), kExcluded.c_str());
    EXPECT_STREQ(errors.GetElement(1).GetElement(0).GetCString(), "1 Delay");
    EXPECT_STREQ(errors.GetElement(2).GetElement(0).GetCString(), "2 Delay");

    struct Case {
        int jump;
        // Index into the models that the jump type includes, not a fixed model number: index 1
        // means the comparability ratio for type 3 but the standard model for type 4. With -1 the
        // label carries no model name.
        int model;
        const char* label;
    } cases[] = {{1, 0, "1 Jump"},
                 {2, 0, "1 Comparability Ratio"},
                 {5, 0, "1 Comparability Ratio"},
                 {3, 1, "1 Comparability Ratio"},
                 {4, 1, "1 Standard"},
                 {6, 2, "1 Standard"},
                 {6, -1, "1"}};
    bmSession t;
    GroupSession(t, dir.Write("h.csv", kGroups));
    // This reader never verifies a file. The errors are put in by direct calls, which is enough to
    // see how a label is put together.
    bmReadData labels(&t, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        t.SetInt(S::JUMP_COMP_TYPE, c.jump);
        // Labels count real by-variables only: here the session has no pseudo ones.
        if (c.jump >= 3) t.AddByVarJump();
        BmVector<int> vCodes;
        vCodes.AddElement(1);
        BmString sLabel = labels.GetCohortLabel_Test(vCodes);
        labels.ProcessCohortError(vCodes, "m", 0, c.model);
        const auto all = labels.GetAllCohortErrors();
        // Errors pile up in the reader across the cases, so the newest one, at the end of the
        // list, is the one to look at.
        EXPECT_STREQ(all.GetElement(all.GetNumElements() - 1).GetElement(0).GetCString(), c.label);
        // Undoes the addition above, so that the next case does not start with a jump variable
        // left over from this one.
        if (c.jump >= 3) t.RemoveJumpVariable();
    }
    // Two codes for a single by-variable: the caller gets an explanatory text in place of a label,
    // and no exception.
    BmVector<int> vTwo;
    vTwo.AddElement(1);
    vTwo.AddElement(2);
    EXPECT_STREQ(labels.GetCohortLabel_Test(vTwo).GetCString(),
                 "Mismatch between number of by variables and variable combinations read from data file.");
}

TEST(bmReadDataVerify, BlankLinesEntryAndCleanFile)
{
    TempDir dir;
    bmSession s;
    GroupSession(s, dir.Write("b.csv", "grp,year,resp,se,dresp,dse\n1,2000,10,1,1,1\n1,2001,11,1,1,1\n\n\n\n"
                                       "2,2000,20,1,1,1\n2,2001,21,1,1,1\n"));
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    // Blank lines are reported as a general error but do not fail the verification, nor do they
    // split or end the file early.
    EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage));
    const auto general = reader.GetAllGeneralErrors();
    ASSERT_EQ(general.GetNumElements(), 1u);
    EXPECT_STREQ(general.GetElement(0).GetElement(0).GetCString(), "Blank Lines");
    EXPECT_STREQ(general.GetElement(0).GetElement(1).GetCString(), "3 blank lines were skipped");
    // The three blank lines count towards the by-group before them: 2 data lines + 3 blank lines =
    // 5. The count is therefore of lines passed over in the file and not of observations.
    EXPECT_EQ(reader.GetCohortLineCounts().GetElement(0), 5);
    // A second verification replaces everything.
    EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage));
    EXPECT_EQ(reader.GetAllGeneralErrors().GetNumElements(), 1u);
    EXPECT_EQ(reader.GetNumCohortFlags(), 2);

    // A file with nothing but its header verifies successfully and leaves no cohorts, so callers
    // can't take a true result to mean that there is something to analyze.
    bmSession h;
    GroupSession(h, dir.Write("only.csv", "grp,year,resp,se,dresp,dse\n"));
    bmCalcHandler hh(&h);
    bmReadData r2(&h, &hh);
    EXPECT_TRUE(r2.VerifyDelayRateCalc(sMessage));
    EXPECT_EQ(hh.GetValidCohortFlags().GetNumElements(), 0u);
}

// The question appears above 100 cohorts: 100 stay silent and 101 ask. What counts is the number
// of entries, so 101 by-groups with both delay types are reported as 202.
TEST(bmReadDataVerify, ManyCohortsNag)
{
    TempDir dir;
    struct Case {
        int groups;
        int runType;
        // The number as it must appear in the text, or null where no question is expected.
        const char* count;
    } cases[] = {{101, 0, "101"}, {100, 0, nullptr}, {101, 2, "202"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        std::string text = "grp,year,resp,se,dresp,dse\n";
        // One record per by-group is enough here, as the subject is the number of cohorts and not
        // whether they can be fitted.
        for (int g = 1; g <= c.groups; ++g) text += std::to_string(g) + ",2000,5,1,5,1\n";
        bmSession s;
        GroupSession(s, dir.Write("n.csv", text));
        s.SetInt(S::DELAY_RUN_TYPE, c.runType);
        if (c.runType == 2) s.AddByVarDelay();
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        for (int pass = 0; pass < 2; ++pass) {
            reader.VerifyDelayRateCalc(sMessage);
            if (c.count == nullptr) {
                EXPECT_STREQ(reader.GetNAGMessage(), "");
                // The type is -1 while there is no question, which goes together with an empty
                // text.
                EXPECT_EQ(reader.GetNAGMsgType(), -1);
            } else {
                // An empty selection list selects every cohort; a second pass does not repeat the text.
                EXPECT_EQ(std::string(reader.GetNAGMessage()),
                          std::string("The number of cohorts found in your data file is ") + c.count +
                              ".  Bendmark will be able to analyze your data, but the analysis could take a while.  Do "
                              "you wish to continue?");
                EXPECT_EQ(reader.GetNAGMsgType(), 4);
            }
        }
    }
}

// Separates conditions that end the whole run with an exception from one that merely refuses a
// cohort. Each block has its own session, so that a setting which stops one run does not reach the
// next.
TEST(bmReadDataVerify, RunStoppingConditions)
{
    TempDir dir;
    const std::string file = dir.Write("g.csv", kGroups);
    {
        bmSession s;
        GroupSession(s, file);
        s.SetInt(S::DELAY_RUN_TYPE, 7);
        bmReadData reader(&s, nullptr);
        BmString sMessage;
        EXPECT_EQ(MessageOf([&] { reader.VerifyDelayRateCalc(sMessage); }),
                  "Invalid run type encountered.  Not a standard run, nor one of the delay-adjusted run types.");
    }
    {
        bmSession s;
        GroupSession(s, file);
        // One selection for a file with two by-groups: by-group 1 uses it up, and by-group 2 has
        // no cohort to belong to.
        s.PushBackUserSelectedCohortVector(true);
        bmReadData reader(&s, nullptr);
        BmString sMessage;
        const std::string kText = "There seems to be a problem with one of your By Variables, possibly due to a "
                                  "non-numeric value or due to the values being sorted incorrectly (Cohort = 2).  "
                                  "Bendmark cannot run with the selected By Variables.";
        // Beside it, where the by-group without a cohort begins (line 5: the header is line 1).
        const std::string kWhere = "  The by-group \"2\" that begins on line 5 of the data file \"" + file +
                                   "\" is by-group 2 of the file, but the session has 1 cohort: the lines of a "
                                   "cohort do not stand together.  Sort the data file by the by-variables and then "
                                   "by the independent variable.";
        EXPECT_EQ(MessageOf([&] { reader.VerifyDelayRateCalc(sMessage); }), kText + kWhere);
        // The text is delivered twice, in the exception and in the caller's message, and both must
        // agree.
        EXPECT_EQ(std::string(sMessage.GetCString()), kText + kWhere);
    }
    {
        bmSession s;
        GroupSession(s, file);
        // The years lie 1 apart, so a shift of 1.5 exceeds the largest interval.
        s.SetDouble(S::SHIFT_DATA_POINTS, 1.5);
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        EXPECT_EQ(MessageOf([&] { reader.VerifyDelayRateCalc(sMessage); }),
                  "Error with shift value: The shift value cannot be larger than the largest independent variable "
                  "interval.");
    }
    {
        bmSession s;
        GroupSession(s, dir.Write("one.csv", "grp,year,resp,se,dresp,dse\n1,2000,10,1,1,1\n1,2001,12,1,1,1\n"));
        // A pairwise comparison needs two cohorts, and this file has a single by-group.
        s.SetInt(S::COMPARISON_TYPE, S::COMPARE_PAIRWISE);
        bmReadData reader(&s, nullptr);
        BmString sMessage;
        EXPECT_EQ(MessageOf([&] { reader.VerifyDelayRateCalc(sMessage); }),
                  "Only one cohort in data file.  You can not compare a cohort to itself.");
        // Running the same reader again must stop again, this time to look at the level: a
        // notification.
        EXPECT_EQ(LevelOf([&] { reader.VerifyDelayRateCalc(sMessage); }), BmException::LevelNotification);
    }
    {
        bmSession s;
        GroupSession(s, file);
        // Two bendmarks call for at least 5 observations and the by-groups have 3. This is a
        // cohort error, so the call returns false instead of throwing.
        s.SetInt(S::MAX_BENDMARKS, 2);
        bmReadData reader(&s, nullptr);
        BmString sMessage;
        EXPECT_FALSE(reader.VerifyDelayRateCalc(sMessage));
        EXPECT_EQ(std::string(reader.GetCohortMessage(0).GetCString()),
                  "Too few observations to fit the specified model. Minimum observations required: 5. Adjust settings "
                  "for Number of Observations on the Method and Parameters Tab of the Session Window, otherwise "
                  "Bendmark will not process this cohort.");
    }
    {
        // The decimals of the independent variable and of the shift set the precision.
        bmSession s;
        GroupSession(s, dir.Write("p.csv", "grp,year,resp,se,dresp,dse\n1,2000.25,10,1,1,1\n1,2001.5,12,1,1,1\n"));
        // The shift 0.125 has three decimals and 2000.25 has two. The larger count wins, which
        // gives a precision of 3.
        s.SetDouble(S::SHIFT_DATA_POINTS, 0.125);
        bmReadData reader(&s, nullptr);
        BmString sMessage;
        reader.VerifyDelayRateCalc(sMessage);
        EXPECT_EQ(s.GetInt(S::INDEP_VAR_PRECISION), 3);
    }
}

// A verification that stops keeps the entries its call path had, the verification's own last,
// and gains only the names of the steps it passed through.
TEST(bmReadDataVerify, StopsNameTheirStepsBeforeTheVerification)
{
    TempDir dir;
    const std::string file = dir.Write("g.csv", kGroups);
    const std::string one = dir.Write("one.csv", "grp,year,resp,se,dresp,dse\n1,2000,10,1,1,1\n1,2001,12,1,1,1\n");
    // The last entry of every expected path. Steps are listed from the innermost outwards and
    // separated by \r\n.
    const std::string kVerify = "VerifyDelayRateCalcNEW(BmString&, bool) of bmReadData";
    struct Case {
        const char* name;
        // A reference, so the two path strings have to be declared before the table and outlive
        // it.
        const std::string& file;
        // Applied after GroupSession, so it changes one setting of an otherwise valid session and
        // the stop can be traced to it.
        std::function<void(bmSession&)> set;
        std::string callpath;
    } cases[] = {
        {"run type", file, [](bmSession& s) { s.SetInt(S::DELAY_RUN_TYPE, 7); },
         "SetUpVerification() of bmReadData\r\n" + kVerify},
        {"by-variable selection", file, [](bmSession& s) { s.PushBackUserSelectedCohortVector(true); },
         "CheckUserExclusion() of bmReadData\r\nVerifyByGroup() of bmReadData\r\n" + kVerify},
        {"shift", file, [](bmSession& s) { s.SetDouble(S::SHIFT_DATA_POINTS, 1.5); },
         "FinishVerification() of bmReadData\r\n" + kVerify},
        {"one cohort to compare", one, [](bmSession& s) { s.SetInt(S::COMPARISON_TYPE, S::COMPARE_PAIRWISE); },
         "CountInnerCategories() of bmReadData\r\nFinishVerification() of bmReadData\r\n" + kVerify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        GroupSession(s, c.file);
        c.set(s);
        bmReadData reader(&s, nullptr);
        BmString sMessage;
        // Stays in place if nothing is thrown, so a verification that fails to stop shows up as a
        // mismatch with the expected path.
        std::string callpath = "(none)";
        try {
            reader.VerifyDelayRateCalc(sMessage);
        } catch (const BmException& e) {
            callpath = e.GetCallpath();
        }
        EXPECT_EQ(c.callpath, callpath);
    }
}

// Calls the field check directly with records built by hand. The file supplies the column names
// and the path that some messages quote, while its single data line is not what gets checked.
TEST(bmReadDataVerify, FieldChecks)
{
    TempDir dir;
    bmSession s;
    const std::string file = dir.Write("f.csv", "grp,year,resp,se\n1,2000,1,1\n");
    Basic(s, file);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    bmReadData reader(&s, nullptr);
    const std::string kZeroWarn = "  There are records with a value of zero for count.  0.5 will be added to each zero "
                                  "count value.";
    const std::string kAllZero = "  Bendmark cannot process cohorts where all of the counts are zero.  Bendmark will "
                                 "not analyze cohorts that have this error.";
    const std::string kSep = "  Bendmark encountered a dependent variable value that does not match the expected format "
                             "defined by the Thousands and Decimal separators.  Bendmark will not analyze by-groups "
                             "that have this error.";
    const std::string kMissing = "  Bendmark cannot process records with missing dependent variable values.  Bendmark "
                                 "will not analyze by-groups that have this error.";
    const std::string kSENotNumeric = "  Bendmark cannot process records when the standard error value is not numeric. "
                                      " Bendmark will not analyze by-groups that have this error.";
    const std::string kEqual = "  Bendmark cannot process by-groups where two or more independent variable values are "
                               "equal.  Current Value: 1990.000000  Previous Value: 1990.000000";
    // Settings and records for one call, with the two results judged separately: a message does
    // not imply a refusal. Zero counts under Poisson and equal independent values both leave a
    // text while the cohort stays good.
    struct Case {
        const char* name;
        int type;
        int het;
        bool logLinear;
        // The by-group code is added in front later, so in a message that counts from 0 the year
        // is column 1 and the response column 2.
        std::vector<std::vector<std::string>> rows;  // year, response, se
        bool good;
        // The whole text, including how repeats are treated: malformed responses are listed one by
        // one, whereas missing values, zero counts and standard errors that are not positive are
        // reported for the first record alone. Positions differ by message as well. A standard
        // error that is not numeric counts from 1, so the first record's is row 11, column 4,
        // while one that is not positive counts from 0, row 10, column 3.
        std::string message;
    } cases[] = {
        {"all zero counts, log scale", S::DEP_COUNT, 1, false, {{"2000", "0", "1"}, {"2001", "0", "1"}}, false, kAllZero},
        {"some zero counts, Poisson", S::DEP_COUNT, 4, false, {{"2000", "0", "1"}, {"2001", "3", "1"}, {"2002", "0", "1"}},
         true, kZeroWarn + " (Row = 10, Col = 2)  "},
        {"zero counts, linear", S::DEP_COUNT, 0, false, {{"2000", "0", "1"}, {"2001", "3", "1"}}, true, ""},
        {"two malformed values", S::DEP_OTHER, 0, false, {{"2000", "1,2", "1"}, {"2001", "3", "1"}, {"2002", "4,5", "1"}},
         false, kSep + "  Value: \"1,2\" (Row = 10, Col = 2)  \n" + kSep + "  Value: \"4,5\" (Row = 12, Col = 2)  \n"},
        // Only finite decimal numbers are numbers; each refusal names the text.
        {"not a number, an infinity, a hexadecimal number, an overflow", S::DEP_OTHER, 0, false,
         {{"2000", "nan", "1"}, {"2001", "inf", "1"}, {"2002", "0x1p4", "1"}, {"2003", "1e999", "1"}}, false,
         kSep + "  Value: \"nan\" (Row = 10, Col = 2)  \n" + kSep + "  Value: \"inf\" (Row = 11, Col = 2)  \n" + kSep +
             "  Value: \"0x1p4\" (Row = 12, Col = 2)  \n" + kSep + "  Value: \"1e999\" (Row = 13, Col = 2)  \n"},
        {"an overflowing standard error", S::DEP_OTHER, 2, false, {{"2000", "1", "1e999"}, {"2001", "2", "1"}}, false,
         kSENotNumeric + "  Value: \"1e999\" (Row = 11, Col = 4)  "},
        {"two missing values", S::DEP_OTHER, 0, false, {{"2000", ".", "1"}, {"2001", " ", "1"}}, false,
         kMissing + " (Row = 10, Col = 2)  "},
        {"empty standard error with missing code '.'", S::DEP_OTHER, 2, false, {{"2000", "1", " "}, {"2001", "2", "1"}},
         false, kSENotNumeric + "  Value: \" \" (Row = 11, Col = 4)  "},
        {"equal independent values", S::DEP_OTHER, 0, false, {{"1990", "1", "1"}, {"1990", "2", "1"}}, true,
         kEqual + " (Row = 11, Col = 1)  The value \"1990\" in the column \"year\" of the data file \"" + file +
             "\" repeats the value \"1990\".  Give each value of the independent variable once per cohort, in "
             "ascending order.  "},
        // The stored text keeps its 0-based position; beside it the value, the column's name and
        // the file (records checked without a reading of the file have no cohort or line).
        {"a negative and a zero standard error", S::DEP_OTHER, 2, false, {{"2000", "1", "-0.5"}, {"2001", "2", "0"}},
         false,
         "  Bendmark cannot process records with weight variable <= 0.  Bendmark will not analyze by-groups that have "
         "this error. (Row = 10, Col = 3)  The standard error \"-0.5\" in the column \"se\" of the data file \"" +
             file +
             "\" is not greater than 0.  Standard errors must be greater than 0: correct the value in the data file, "
             "or exclude the cohort.  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.SetInt(S::DEP_VAR_TYPE, c.type);
        s.SetInt(S::HETER_ERRORS, c.het);
        s.SetBool(S::LOG_LINEAR, c.logLinear);
        bmByGroupRecords records;
        for (const auto& row : c.rows) {
            bmDataRecord r;
            // The by-group field, which moves year, response and standard error to positions 2, 3
            // and 4.
            r.AddElement("1");
            for (const auto& f : row) r.AddElement(BmString(f.c_str()));
            records.AddElement(r);
        }
        BmString sMessage;
        // The check receives these variables to update, so they start afresh for each case and one
        // refusal can't carry over into the next.
        bool bGood = true;
        int iDecimals = 0;
        double dInterval = 0.0;
        bool bInterval = false;
        // The by-group's first record is record 10 of the file.
        reader.VerifyCohortFieldValues(records, sMessage, bGood, 3, iDecimals, dInterval, bInterval, 3, 2,
                                       c.het == 2 ? 4 : 0, 10);
        EXPECT_EQ(bGood, c.good);
        EXPECT_EQ(std::string(sMessage.GetCString()), c.message);
    }
    bmByGroupRecords shortRecords;
    bmDataRecord r;
    r.AddElement("1");
    r.AddElement("2000");
    shortRecords.AddElement(r);
    BmString sMessage;
    bool bGood = true;
    int iDecimals = 0;
    double dInterval = 0.0;
    bool bInterval = false;
    EXPECT_EQ(MessageOf([&] {
                  reader.VerifyCohortFieldValues(shortRecords, sMessage, bGood, 1, iDecimals, dInterval, bInterval, 3, 2,
                                                 0, 0);
              }),
              "The response variable location ( 3 ) is beyond the end of the vvCohortRecord row length ( 2 ): data line 1 "
              "(counting the lines that hold data) of the data file \"" +
                  std::string(dir.Path("f.csv")) + "\" has too few fields.");
}

// Both by-groups have the year 2000 in their one record. The comparison with the previous value
// must therefore start anew with each by-group, or the second would be reported as a repeat.
TEST(bmReadDataVerify, OneRecordByGroupsAreNotEqualValues)
{
    TempDir dir;
    bmSession s;
    GroupSession(s, dir.Write("o.csv", "grp,year,resp,se,dresp,dse\n1,2000,10,1,1,1\n2,2000,11,1,1,1\n"));
    bmReadData reader(&s, nullptr);
    BmString sMessage;
    EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage));
}

namespace {

// A session of the error model with a matrix file of the given layout.
void MatrixSession(bmSession& s, const std::string& sPath, int iDelimiter, bool bColumnHeaders, bool bRowHeaders)
{
    // The tests below meet load errors when a bmReadData is constructed, so the session must be
    // completely set before a reader is made from it.
    s.SetString(S::STR_VCM_FILE, sPath.c_str());
    s.SetInt(S::VCM_DELIMITER, iDelimiter);
    s.SetBool(S::VCM_COLUMN_HEADERS, bColumnHeaders);
    s.SetBool(S::VCM_ROW_HEADERS, bRowHeaders);
    // Selects the error model that uses the matrix, which goes together with the file name set
    // above.
    s.SetInt(S::HETER_ERRORS, S::HETER_VCM);
    // The matrices below are written with a decimal point, whatever the desktop's locale.
    s.SetInt(S::DECIMAL_SEPARATOR, 0);
    s.SetInt(S::THOUSANDS_SEPARATOR, 1);
}

// One matrix file with its layout and outcome. Either the matrix or the error is meaningful, never
// both.
struct MatrixCase {
    const char* name;
    const char* file;
    const char* text;
    // As used in the tables here: 0 is a tab, 1 a space, 2 a comma and 3 a semicolon.
    int delimiter;
    bool columnHeaders;
    bool rowHeaders;
    std::vector<std::vector<double>> matrix;
    // The complete message including its prefix, or null when the file must load.
    const char* error;
};

} // namespace

// The number of rows sets the size that the columns have to match. Two rows of three cells are
// refused for not having 2 columns, and the message speaks of 2 observations although no data file
// has been read.
TEST(bmReadDataVerify, VarianceCovarianceMatrixFile)
{
    TempDir dir;
    const MatrixCase cases[] = {
        {"tab with both headers", "m.txt", "\tA\tB\tC\nA\t1\t0.5\t0.25\nB\t0.5\t2\t0\nC\t0.25\t0\t3\n", 0, true, true,
         {{1, 0.5, 0.25}, {0.5, 2, 0}, {0.25, 0, 3}}, nullptr},
        {"comma with spaces after the commas", "c.txt", "1.0, 0.2\n0.2, 2.0\n", 2, false, false, {{1, 0.2}, {0.2, 2}},
         nullptr},
        {"blank line between rows", "b.txt", "1.0,0.2\n\n0.2,2.0\n", 2, false, false, {{1, 0.2}, {0.2, 2}}, nullptr},
        {"space delimited", "s.txt", "1.5 0.25\n0.25 1.5\n", 1, false, false, {{1.5, 0.25}, {0.25, 1.5}}, nullptr},
        {"compressed", "v.txt.gz", "4;1\n1;4\n", 3, false, false, {{4, 1}, {1, 4}}, nullptr},
        {"not a number", "n.txt", "1,n/a\nn/a,1\n", 2, false, false, {},
         "Could not load variance-covariance matrix.  The Variance-Covariance Matrix file contains a value in cell (1, "
         "2) that is not a number.  Value: n/a"},
        {"not symmetric", "a.txt", "1,0.5\n0.4,1\n", 2, false, false, {},
         "Could not load variance-covariance matrix.  The Variance-Covariance Matrix is not symmetrical.\nCell (1, 2) "
         "does not equal cell (2, 1)"},
        {"not square", "r.txt", "1,0.5,0\n0.5,1,0\n", 2, false, false, {},
         "Could not load variance-covariance matrix.  The Variance-Covariance Matrix file does not have 2 columns.\n\n"
         "There are 2 observations in the data file.  The Variance-Covariance Matrix file must contain 2 rows  and 2 "
         "columns."},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        MatrixSession(s, dir.Write(c.file, c.text), c.delimiter, c.columnHeaders, c.rowHeaders);
        if (c.error != nullptr) {
            // The constructor itself throws, so there is no reader to query and the case ends
            // here.
            EXPECT_EQ(MessageOf([&] { bmReadData r(&s, nullptr); }), c.error);
            continue;
        }
        bmReadData reader(&s, nullptr);
        const auto m = reader.GetVarianceCovarianceMatrix();
        std::vector<std::vector<double>> got;
        // Copies the rows into standard vectors, which compare exactly. The decimal values must
        // match the literals to the last bit.
        for (const auto& row : m) got.emplace_back(row.begin(), row.end());
        EXPECT_EQ(got, c.matrix);
    }
    bmSession s;
    s.SetString(S::STR_VCM_FILE, "/nonexistent/vcm.txt");
    s.SetInt(S::HETER_ERRORS, S::HETER_VCM);
    EXPECT_EQ(MessageOf([&] { bmReadData r(&s, nullptr); }),
              "Could not load variance-covariance matrix.  The selected file: /nonexistent/vcm.txt does not exist.");
}

// The kind of the path has to be found out before it is opened. Opening a pipe for reading waits
// for a writer, and there is none here, so a check made too late would hang the test instead of
// failing it.
TEST(bmReadDataVerify, DataOrMatrixFileThatIsAFolderPipeOrDeviceIsNamedForWhatItIs)
{
    TempDir dir;
    const std::string sPipe = dir.Path("pipe.txt");
    // The remaining cases rest on a pipe that really exists, so a failure here ends the test at
    // once.
    ASSERT_EQ(::mkfifo(sPipe.c_str(), 0600), 0);
    const std::string sFolder = dir.Path("folder.txt");
    std::filesystem::create_directory(sFolder);
    const struct Case {
        std::string path;
        std::string kind;
    } cases[] = {
        {sPipe, "a named pipe (FIFO)"},
        {sFolder, "a folder"},
        {"/dev/null", "a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bmSession matrix;
        matrix.SetString(S::STR_VCM_FILE, c.path.c_str());
        matrix.SetInt(S::HETER_ERRORS, S::HETER_VCM);
        EXPECT_EQ(MessageOf([&] { bmReadData r(&matrix, nullptr); }),
                  "The variance-covariance matrix file \"" + c.path + "\" is " + c.kind + ", not a file.");
        bmSession data;
        data.SetString(S::STR_DATA_FILE, c.path.c_str());
        // Constructing the reader succeeds with such a data path. The refusal comes from
        // OpenInputFile, unlike the matrix file, which is refused during construction.
        bmReadData reader(&data, nullptr);
        EXPECT_EQ(MessageOf([&] { reader.OpenInputFile(false); }),
                  "The data file \"" + c.path + "\" is " + c.kind + ", not a file.");
    }
}

TEST(bmReadDataVerify, MatrixFileLargerThanAnyByGroupIsRefusedBeforeItsCellsAreRead)
{
    TempDir dir;
    // One cell and then 32767 more make 32768 columns, one above the limit of 32767, the largest
    // signed 16-bit number.
    std::string sWide = "1";
    for (int i = 1; i < 32768; ++i) sWide += ",0";
    std::string sTall;
    for (int i = 0; i < 32768; ++i) sTall += "1\n";
    const struct Case {
        const char* name;
        std::string text;
        // Tells the reader to take the first line as headers. The third text has 32769 lines, so
        // 32768 matrix rows remain and the limit is still exceeded.
        bool headerRow;
        bool headerColumn;
        const char* tail; // after "Could not load variance-covariance matrix.  The file <path> "
    } cases[] = {
        {"first row of 32768 cells", sWide + "\n", false, false,
         "has 32768 columns; it can have at most 32767, the most observations a by-group may have."},
        {"32768 rows", sTall, false, false,
         "has more than 32767 matrix rows, the most observations a by-group may have."},
        {"32768 rows with a header row", sTall + "1\n", true, false,
         "has more than 32767 matrix rows, the most observations a by-group may have."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sPath = dir.Write("big.txt", c.text);
        bmSession s;
        s.SetString(S::STR_VCM_FILE, sPath.c_str());
        s.SetInt(S::VCM_DELIMITER, 2);
        s.SetBool(S::VCM_COLUMN_HEADERS, c.headerRow);
        s.SetBool(S::VCM_ROW_HEADERS, c.headerColumn);
        s.SetInt(S::HETER_ERRORS, S::HETER_VCM);
        // MessageOf fills this in from the exception. The -1 remains if nothing was thrown and
        // then fails the comparison below.
        int iLevel = -1;
        EXPECT_EQ(MessageOf([&] { bmReadData r(&s, nullptr); }, &iLevel),
                  "Could not load variance-covariance matrix.  The file " + sPath + " " + c.tail);
        EXPECT_EQ(iLevel, BmException::LevelNotification);
    }
    // At the limit the size passes; a header row and a header column are not counted.
    bmSession s;
    // Cutting two characters off each text removes one cell and one row: 32767 columns beside the
    // "h" and 32767 rows below the header line.
    s.SetString(S::STR_VCM_FILE, dir.Write("edge.txt", "h," + sWide.substr(2) + "\n" + sTall.substr(2)).c_str());
    s.SetInt(S::VCM_DELIMITER, 2);
    s.SetBool(S::VCM_COLUMN_HEADERS, true);
    s.SetBool(S::VCM_ROW_HEADERS, true);
    s.SetInt(S::HETER_ERRORS, S::HETER_VCM);
    // Looks just for the absence of the limit's wording. The rows hold a single cell, so the file
    // is no usable matrix and another refusal is to be expected.
    EXPECT_EQ(MessageOf([&] { bmReadData r(&s, nullptr); }).find("the most observations a by-group"), std::string::npos);
}

// Matrix files as users write them, loaded for a run with the session's own layout and
// separators: the numbers without the headers, or the refusal with the checks' message.
TEST(bmReadDataVerify, MatrixFilesAsUsersWriteThemLoadForTheRun)
{
    TempDir dir;
    const std::string kPrefix = "Could not load variance-covariance matrix.  ";
    const struct Case {
        const char* name;
        const char* file;
        std::string text;
        int delimiter;
        bool columnHeaders, rowHeaders;
        // Switches both separators together, as "1.000,5" can be read as 1000.5 only if the comma
        // is the decimal sign and the period the thousands sign.
        bool decimalComma;
        std::vector<std::vector<double>> matrix;
        std::string error; // after the prefix; empty: loads
    } cases[] = {
        {"byte-order mark, CRLF, both headers", "m.txt",
         "\xEF\xBB\xBF\t1990\t1991\t1992\r\n1990\t2.5\t0.5\t0.125\r\n1991\t0.5\t2.5\t0.5\r\n1992\t0.125\t0.5\t2.5\r\n",
         0, true, true, false, {{2.5, 0.5, 0.125}, {0.5, 2.5, 0.5}, {0.125, 0.5, 2.5}}, ""},
        {"the same compressed", "m.txt.gz",
         "\xEF\xBB\xBF\t1990\t1991\t1992\r\n1990\t2.5\t0.5\t0.125\r\n1991\t0.5\t2.5\t0.5\r\n1992\t0.125\t0.5\t2.5\r\n",
         0, true, true, false, {{2.5, 0.5, 0.125}, {0.5, 2.5, 0.5}, {0.125, 0.5, 2.5}}, ""},
        {"decimal commas between semicolons", "d.csv", "1.000,5;0,25\r\n0,25;2,75\r\n", 3, false, false, true,
         {{1000.5, 0.25}, {0.25, 2.75}}, ""},
        {"decimal commas in a session of decimal points", "p.csv", "1,5;0,25\n0,25;2\n", 3, false, false, false, {},
         "The Variance-Covariance Matrix file contains a value in cell (1, 1) that is not a number.  Value: 1,5"},
        {"old Mac line ends and blank lines", "r.txt", "\r1 0.5\r\r0.5 1\r", 1, false, false, false,
         {{1, 0.5}, {0.5, 1}}, ""},
        {"a header row of labels only", "h.csv", "first year,second year\n4,1\n1,4\n", 2, true, false, false,
         {{4, 1}, {1, 4}}, ""},
        {"a delimiter after every row", "t.csv", "1,0.5,\n0.5,1,\n", 2, false, false, false, {},
         "The Variance-Covariance Matrix file does not have 2 columns.\n\nThere are 2 observations in the data file.  "
         "The Variance-Covariance Matrix file must contain 2 rows  and 2 columns."},
        {"a short row below a full first row", "s.csv", "1,0,0\n0,1\n0,0,1\n", 2, false, false, false, {},
         "The Variance-Covariance Matrix file does not have 3 columns.\n\nThere are 3 observations in the data file.  "
         "The Variance-Covariance Matrix file must contain 3 rows  and 3 columns."},
        {"asymmetric as text only", "a.txt", "1\t0.5\n0.50\t1\n", 0, false, false, false, {},
         "The Variance-Covariance Matrix is not symmetrical.\nCell (1, 2) does not equal cell (2, 1)"},
        {"a header row and no matrix rows", "e.csv", "a,b\n\n", 2, true, false, false, {}, "The selected file: " +
         dir.Path("e.csv") + " holds no matrix rows."},
    };
    // Some refusals are stricter than the numbers suggest. Symmetry is judged on the text, so 0.5
    // opposite 0.50 is refused though the values are equal. A delimiter at the end of a row opens
    // one more, empty cell, which makes "1,0.5," three columns wide against two rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        MatrixSession(s, dir.Write(c.file, c.text), c.delimiter, c.columnHeaders, c.rowHeaders);
        // Must come after MatrixSession, which sets a decimal point and comma thousands.
        s.SetInt(S::DECIMAL_SEPARATOR, c.decimalComma ? 1 : 0);
        s.SetInt(S::THOUSANDS_SEPARATOR, c.decimalComma ? 0 : 1);
        if (!c.error.empty()) {
            // Comparing the whole text shows which check refused the file, and so the order of the
            // checks where more than one could apply.
            EXPECT_EQ(MessageOf([&] { bmReadData r(&s, nullptr); }), kPrefix + c.error);
            continue;
        }
        bmReadData reader(&s, nullptr);
        std::vector<std::vector<double>> got;
        for (const auto& row : reader.GetVarianceCovarianceMatrix()) got.emplace_back(row.begin(), row.end());
        EXPECT_EQ(got, c.matrix);
    }
}

// A first row wider than any by-group can be is refused as soon as it is read: a line
// further down that the reader would refuse (longer than any line may be) is never reached.
TEST(bmReadDataVerify, AMatrixWiderThanAnyByGroupIsRefusedAtItsFirstRow)
{
    TempDir dir;
    std::string sWide = "1";
    for (int i = 1; i < 32768; ++i) sWide += ",0";
    // The shift 64 << 20 gives 67108864 bytes, the longest line accepted, and 16 more put this one
    // over it.
    const std::string sTooLong = std::string((64 << 20) + 16, '7') + "\n";
    const struct Case {
        const char* name;
        std::string firstRow;
        // Empty for the control case, whose narrow first row lets reading go on to the overlong
        // line.
        std::string message; // what follows the file's path
    } cases[] = {
        {"a first row of 32768 cells", sWide, " has 32768 columns; it can have at most 32767, the most observations a "
                                              "by-group may have."},
        {"a first row of one cell", "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The long line repeats one digit, so compression keeps the file small on disk although
        // the reader has to unpack more than 64 MiB to get past it.
        const std::string sPath = dir.Write("late.txt.gz", c.firstRow + "\n" + sTooLong + "1\n");
        bmSession s;
        MatrixSession(s, sPath, 2, false, false);
        const std::string sGot = MessageOf([&] { bmReadData r(&s, nullptr); });
        if (!c.message.empty()) {
            EXPECT_EQ(sGot, "Could not load variance-covariance matrix.  The file " + sPath + c.message);
        } else {
            // Proves that the overlong line would be refused if it were reached. Without this
            // case, the message for the wide row would not show that reading had stopped early.
            EXPECT_NE(sGot.find("is longer than 67108864 bytes"), std::string::npos) << sGot;
        }
    }
}

// The 2 x 2 matrix is valid in itself, so the reader can be constructed. The conflict appears when
// the by-groups with their 3 observations are verified, and it is stored as a cohort error instead
// of being thrown.
TEST(bmReadDataVerify, MatrixMustMatchByGroupSize)
{
    TempDir dir;
    bmSession s;
    GroupSession(s, dir.Write("g.csv", kGroups));
    s.SetString(S::STR_VCM_FILE, dir.Write("m.txt", "1,0\n0,1\n").c_str());
    s.SetInt(S::VCM_DELIMITER, 2);
    s.SetInt(S::HETER_ERRORS, S::HETER_VCM);
    bmReadData reader(&s, nullptr);
    BmString sMessage;
    EXPECT_FALSE(reader.VerifyDelayRateCalc(sMessage));
    EXPECT_FALSE(reader.GetIsCohortGoodToUse(0));
    EXPECT_EQ(std::string(reader.GetCohortMessage(0).GetCString()),
              "  The variance-covariance matrix has 2 rows and columns, but this by-group has 3 observations.  Bendmark "
              "will not analyze by-groups that have this error.");
}

// The largest count a signed 16-bit number holds is 32767, and this by-group has one record more.
// The count must be refused before it is stored in such a type, where 32768 does not fit.
TEST(bmReadDataVerify, ObservationCountsBeyondSixteenBitsAreRefused)
{
    TempDir dir;
    std::string text = "grp,year,resp,se,dresp,dse\n";
    // The years run from 0 to 32767 without a repeat, so the number of records is the one thing
    // wrong with the file.
    for (int y = 0; y < 32768; ++y) text += "1," + std::to_string(y) + ",5,1,5,1\n";
    bmSession s;
    GroupSession(s, dir.Write("big.csv", text));
    bmCalcHandler handler(&s);
    bmReadData reader(&s, &handler);
    BmString sMessage;
    EXPECT_EQ(MessageOf([&] { reader.VerifyDelayRateCalc(sMessage); }),
              "By-group number 1 has 32768 observations.  Bendmark can analyze at most 32767 observations per by-group.");
    // The run stops before the handler receives flags for a by-group that can't be analyzed.
    EXPECT_EQ(handler.GetValidCohortFlags().GetNumElements(), 0u);
}

// A refused cohort's message names it by the first 256 characters of its label and "…",
// however long the label is; a label of that length or shorter is named whole.
TEST(bmReadDataVerify, ACohortErrorNamesALongLabelByABoundedPrefix)
{
    TempDir dir;
    bmSession t;
    Basic(t, dir.Write("h.csv", kGroups));
    BmFormat format;
    format.SetDataType('A');
    // Exactly at the limit, so it must appear whole and without an ellipsis.
    const std::string shortLabel(256, 's');
    // The longest label a format may hold (64 KiB, "ü" and letters): a message quotes its
    // first 256 characters.
    const std::string longLabel = "\xC3\xBC" + std::string((64 << 10) - 2, 'L');
    // The last argument is the code under which the line is found: 0 for the short label and 1 for
    // the long one, the same codes as in the cases below.
    format.AddLine("1", shortLabel.c_str(), 0);
    format.AddLine("2", longLabel.c_str(), 1);
    // The format is set before the variable is made a by-variable, so that its labels are there
    // when the by-variable is added.
    t.GetVar(0)->SetFormat(&format);
    t.AddByVar(*t.GetVar(0));
    bmReadData labels(&t, nullptr);
    struct Case {
        int code;
        // The limit counts characters, not bytes. The "ü" takes two bytes but is one character, so
        // 255 letters follow it, and then comes the ellipsis, itself three bytes long.
        std::string label;
    } cases[] = {{0, shortLabel}, {1, "\xC3\xBC" + std::string(255, 'L') + "\xE2\x80\xA6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        BmVector<int> vCodes;
        vCodes.AddElement(c.code);
        // The model index -1 keeps a model name out of the label, so the comparison sees the
        // bounded text alone.
        labels.ProcessCohortError(vCodes, "m", 0, -1);
        const auto all = labels.GetAllCohortErrors();
        EXPECT_EQ(std::string(all.GetElement(all.GetNumElements() - 1).GetElement(0).GetCString()), c.label);
    }
}
