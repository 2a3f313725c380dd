// bmSession: defaults, slot kinds, derived getters, cohort selection, copying, variables and roles.
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"

#include "session/bmTools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using S = bmSession;

using bm_test::MessageOf;

// The slots are grouped by kind because each kind has its own getter, and asking with the wrong
// one raises. The session is const, so the getters used here must work without changing it. A
// default altered in the session has to be altered in these tables too.
TEST(bmSession, DefaultsAfterInit)
{
    const bmSession s;
    struct IntCase {
        int slot;
        int32_t value;
    } ints[] = {
        {S::DELIMITER, 0},       {S::MISSING_CHARACTER, 0}, {S::HETER_ERRORS, 2},      {S::MIN_BENDMARKS, 0},
        {S::MAX_BENDMARKS, 4},   {S::MIN_OBS_FROM_END, 2},  {S::MIN_OBS_BETWEEN, 2},   {S::GRID_POINTS_BETWEEN, 0},
        {S::FIT_METHOD, 0},      {S::AUTOCORRELATION, 0},   {S::NUM_PERMUTATIONS, 4499}, {S::RANDOM_SEED, 7160},
        {S::EARLY_STOPPING, 2},  {S::MODEL_SELECTION, 6},   {S::COMPARISON_TYPE, 0},   {S::INDEP_VAR_PRECISION, 0},
        {S::PAIRWISE_TYPE, 0},   {S::DEP_VAR_TYPE, 4},      {S::JUMP_COMP_TYPE, 0},    {S::COMPRESSION_DIRECTION, 0},
        {S::AAPC_CI_METHOD, 3},  {S::RATES_PER_N, 0},       {S::DELAY_SESSION, 0},     {S::DELAY_RUN_TYPE, 0},
        {S::NUM_RESAMPLES, 10000}, {S::DICT_DELAY_STATISTIC, -1}, {S::RESERVED_40, 10}, {S::NUM_CLUSTERS, 1},
        {S::CLUSTER_VAR_TYPE, 0}, {S::CLUSTER_METHOD, 2},   {S::PAIRWISE_PERMUTATIONS, 4499}, {S::EMPQ_METHOD, 1},
        {S::EMPQ_SEED, 10000},   {S::EMPQ_SEED_TYPE, 0},    {S::NUM_EXCLUDED_INDEP_LINES, 0}, {S::VCM_DELIMITER, 0},
        {S::INTERVAL_TYPE, 0},   {S::TOO_FEW_OBS_OPTION, 0},
    };
    // The checks sit on one source line shared by the whole table, so the trace carries the slot
    // number that tells a failing row apart.
    for (const IntCase& c : ints) {
        SCOPED_TRACE(testing::Message() << "int slot " << c.slot);
        EXPECT_EQ(s.GetInt(c.slot), c.value);
    }
    struct BoolCase {
        int slot;
        bool value;
    } bools[] = {
        {S::LOG_LINEAR, true},        {S::HAS_HEADER_LINE, false}, {S::DEP_VAR_CALCULATED, false},
        {S::RESERVED_39, false},      {S::VARYING_OBS, false},     {S::EMPQ_FINAL_MODEL_ONLY, false},
        {S::USE_DISPLAY_LABELS, false}, {S::DISPARITY_DICTIONARY, false}, {S::VCM_COLUMN_HEADERS, false},
        {S::VCM_ROW_HEADERS, false},  {S::MADWD_ON, false},        {S::CLUSTER_MADWD, false},
        {S::CUSTOM_CLUSTER_FORMATS, false}, {S::EXCLUDE_LAST_POINT, false},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(testing::Message() << "bool slot " << c.slot);
        EXPECT_EQ(s.GetBool(c.slot), c.value);
    }
    struct DoubleCase {
        int slot;
        double value;
    } doubles[] = {
        {S::AR1_PHI, 0.0},        {S::PERM_ALPHA, 0.05},       {S::SHIFT_DATA_POINTS, 0.0}, {S::BENDMARK_ALPHA, 0.05},
        {S::APC_ALPHA, 0.05},     {S::AAPC_ALPHA, 0.05},       {S::JUMP_LOCATION, -1.0},    {S::COMPARABILITY_RATIO, -1.0},
        {S::CR_VARIANCE, -1.0},   {S::COMPRESSION_THRESHOLD, 0.0}, {S::CLUSTER_ETA, 0.0},  {S::JUMP_CR_ALPHA, 0.05},
        {S::PAIRWISE_ALPHA, 0.05}, {S::MADWD_PSI, 0.0},
    };
    for (const DoubleCase& c : doubles) {
        SCOPED_TRACE(testing::Message() << "double slot " << c.slot);
        // Exact comparison is right here, since a default is stored and read back without
        // arithmetic. 0.05 has no exact binary form, but both sides round to the same double.
        EXPECT_EQ(s.GetDouble(c.slot), c.value);
    }
    BmString text;
    // String indices run from 0 to 7, since 8 is refused. The loop covers the seven that start
    // empty and leaves out the interval name, which starts with a text.
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(s.GetString(i, &text), "") << i;
    EXPECT_STREQ(s.GetString(S::STR_INTERVAL_NAME, &text), "Annual");
    EXPECT_EQ(s.GetNumBMVarPositions(), 12);
    // Reading the position of a role yields 0 even while the session has no variables; setting one
    // in that state raises.
    for (int r = 0; r < 12; ++r) EXPECT_EQ(s.GetBMVarPosition(static_cast<S::bmVars>(r)), 0);
    EXPECT_EQ(s.GetNumCores(), 9999);
    EXPECT_EQ(s.GetNumVars(), 0);
    EXPECT_EQ(s.GetNumByVars(), 0);
    // The separators follow the user's locale.
    EXPECT_EQ(s.GetInt(S::DECIMAL_SEPARATOR), GetSystemDecimalSeparator() == ',' ? 1 : 0);
    // In both slots code 0 stands for the point and 1 for the comma, but the fallbacks differ. A
    // system separator that is neither gives 0 for decimals and 1 for thousands, so a locale
    // grouping with blanks reads as decimal point and thousands comma.
    EXPECT_EQ(s.GetInt(S::THOUSANDS_SEPARATOR), GetSystemThousandSeparator() == '.' ? 0 : 1);
}

TEST(bmSession, EverySlotHasItsKind)
{
    // 40 integer, 14 boolean, 14 double slots and slot 42 without a kind.
    int counts[4] = {0, 0, 0, 0};
    // The kind serves directly as the index into counts, so the four kinds must keep the values 0
    // to 3. A fifth kind would write past the array.
    for (int i = 0; i < S::NUM_NUMERIC_VARS; ++i) ++counts[S::GetNumericVarType(i)];
    EXPECT_EQ(counts[S::TYPE_INT], 40);
    EXPECT_EQ(counts[S::TYPE_BOOL], 14);
    EXPECT_EQ(counts[S::TYPE_DOUBLE], 14);
    EXPECT_EQ(counts[S::TYPE_NONE], 1);
    // Totals alone would not notice two slots that swapped kinds, so a few single slots are pinned
    // as well. Slot 42 lies inside the range and still has no kind.
    EXPECT_EQ(S::GetNumericVarType(42), S::TYPE_NONE);
    EXPECT_EQ(S::GetNumericVarType(46), S::TYPE_BOOL);
    EXPECT_EQ(S::GetNumericVarType(56), S::TYPE_INT);
    // The indices just outside the range: 40 + 14 + 14 + 1 = 69 slots have the numbers 0 to 68.
    // The lookup answers TYPE_NONE for them instead of raising, and the typed getters turn that
    // same answer for slot 42 into their own error.
    EXPECT_EQ(S::GetNumericVarType(-1), S::TYPE_NONE);
    EXPECT_EQ(S::GetNumericVarType(69), S::TYPE_NONE);
}

TEST(bmSession, WrongKindAccessRaisesAndChangesNothing)
{
    bmSession s;
    struct Case {
        const char* what;
        // The lambdas hold the session by reference, so the calls work on one object one after
        // another. A setter that wrote before it raised would leave its trace there for the checks
        // after the loop.
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"GetInt 9", [&] { s.GetInt(9); }, "Invalid request for integer."},
        {"GetInt -1", [&] { s.GetInt(-1); }, "Invalid request for integer."},
        {"GetInt 42", [&] { s.GetInt(42); }, "Invalid request for integer."},
        {"GetBool 42", [&] { s.GetBool(42); }, "Invalid request for boolean."},
        {"GetBool 4", [&] { s.GetBool(4); }, "Invalid request for boolean."},
        {"GetDouble 69", [&] { s.GetDouble(69); }, "Invalid request for double."},
        {"GetDouble 46", [&] { s.GetDouble(46); }, "Invalid request for double."},
        {"SetInt 12", [&] { s.SetInt(12, 1); }, "Invalid request to set int."},
        {"SetBool 56", [&] { s.SetBool(56, true); }, "Invalid request to set boolean."},
        {"SetDouble 4", [&] { s.SetDouble(4, 1.5); }, "Invalid request to set double."},
        {"GetString 8", [&] { BmString t; s.GetString(8, &t); }, "Requesting invalid string value 8"},
        {"GetString -1", [&] { BmString t; s.GetString(-1, &t); }, "Requesting invalid string value -1"},
        {"SetString 8", [&] { s.SetString(8, "x"); }, "String variable 8 does not exist"},
        {"GetDelimiterChar 4", [] { bmSession::GetDelimiterChar(4); }, "Invalid call to GetDelimiterChar()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // MessageOf runs the call and returns the text of the exception. A call that does not
        // raise yields a marker text instead, which matches none of the expected messages.
        EXPECT_EQ(MessageOf(c.call), c.message);
    }
    // Two defaults, an integer and a double, read again after the refused setters.
    EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 4);
    EXPECT_EQ(s.GetDouble(S::PERM_ALPHA), 0.05);
    // MessageOf hands back the message alone, so source and call path need a handler of their own.
    // The first row of the table has already established that this call raises.
    try {
        s.GetInt(9);
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetSource(), "bmSession");
        EXPECT_THAT(e.GetCallpath(), testing::HasSubstr("GetInt"));
    }
}

TEST(bmSession, TypedValuesReadBackInTheirKind)
{
    bmSession s;
    s.SetInt(S::MAX_BENDMARKS, 7);
    EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 7);
    s.SetBool(S::VARYING_OBS, true);
    EXPECT_TRUE(s.GetBool(S::VARYING_OBS));
    s.SetDouble(S::MADWD_PSI, -1.0);
    EXPECT_EQ(s.GetDouble(S::MADWD_PSI), -1.0);
    s.SetString(S::STR_SESSION_NOTE, "note");
    BmString text;
    // The getter both fills the caller's string and returns its text, which lets it stand inside
    // an expression. The two results are checked separately.
    EXPECT_STREQ(s.GetString(S::STR_SESSION_NOTE, &text), "note");
    EXPECT_STREQ(text.GetCString(), "note");
    // The option is stored in the HETER_ERRORS slot, where HETER_VCM reads back as 5 in place of
    // the default 2.
    s.SetHeterOptions(S::HETER_VCM);
    EXPECT_EQ(s.GetInt(S::HETER_ERRORS), 5);
}

TEST(bmSession, DerivedGetters)
{
    bmSession s;
    BmString out;
    // Codes 0 to 3 map to a delimiter and 4 raises. The function is static, so a code can be
    // translated without a session.
    EXPECT_EQ(bmSession::GetDelimiterChar(0), '\t');
    EXPECT_EQ(bmSession::GetDelimiterChar(1), ' ');
    EXPECT_EQ(bmSession::GetDelimiterChar(2), ',');
    EXPECT_EQ(bmSession::GetDelimiterChar(3), ';');

    struct MissingCase {
        int32_t code;
        const char* text;
    } missing[] = {{0, " "}, {1, "."}, {2, "NA"}};
    // The same output string serves all rows, so each call has to replace the text of the one
    // before.
    for (const MissingCase& c : missing) {
        s.SetInt(S::MISSING_CHARACTER, c.code);
        EXPECT_STREQ(s.GetMissingString(&out), c.text);
    }
    // The setter takes any integer for the slot; the unknown code is noticed when the text is
    // asked for. Code that sets this slot gets no error at that point.
    s.SetInt(S::MISSING_CHARACTER, 3);
    EXPECT_EQ(MessageOf([&] { s.GetMissingString(&out); }), "Missing character 3 not recognized.");

    s.SetInt(S::DECIMAL_SEPARATOR, 1);
    EXPECT_EQ(s.GetDecimalSeparatorChar(), ',');
    // Unlike the missing character, an unknown separator code does not raise. Code 2 falls back to
    // the point for decimals and, further down, to the comma for thousands.
    s.SetInt(S::DECIMAL_SEPARATOR, 2);
    EXPECT_EQ(s.GetDecimalSeparatorChar(), '.');
    s.SetInt(S::THOUSANDS_SEPARATOR, 0);
    EXPECT_EQ(s.GetThousandSeparatorChar(), '.');
    s.SetInt(S::THOUSANDS_SEPARATOR, 2);
    EXPECT_EQ(s.GetThousandSeparatorChar(), ',');
}

TEST(bmSession, IntervalNameAndAbbreviation)
{
    // The abbreviation is the first letter of the interval name in upper case followed by PC, with
    // an A in front for the average: Monthly gives M + PC = MPC and A + M + PC = AMPC. Lower
    // format lowers the whole of it, while the capitalized format leaves it in upper case, so
    // daily gives the name Daily but the abbreviation DPC.
    struct Case {
        const char* interval;
        S::IntervalAbbrev abbrev;
        S::IntervalFormat format;
        const char* name;
        const char* abbreviation;
    } cases[] = {
        {"Annual", S::ABBREV_CHANGE, S::INTERVAL_UPPER, "ANNUAL", "APC"},
        {"Annual", S::ABBREV_AVERAGE_CHANGE, S::INTERVAL_LOWER, "annual", "aapc"},
        {"Annual", S::ABBREV_AVERAGE_CHANGE, S::INTERVAL_CAPITALIZED, "Annual", "AAPC"},
        {"Monthly", S::ABBREV_CHANGE, S::INTERVAL_UPPER, "MONTHLY", "MPC"},
        {"Monthly", S::ABBREV_AVERAGE_CHANGE, S::INTERVAL_AS_STORED, "Monthly", "AMPC"},
        {"daily", S::ABBREV_AVERAGE_CHANGE, S::INTERVAL_UPPER, "DAILY", "ADPC"},
        {"daily", S::ABBREV_AVERAGE_CHANGE, S::INTERVAL_LOWER, "daily", "adpc"},
        {"daily", S::ABBREV_CHANGE, S::INTERVAL_CAPITALIZED, "Daily", "DPC"},
        // An empty interval name gives empty names and no interval letter.
        {"", S::ABBREV_CHANGE, S::INTERVAL_CAPITALIZED, "", "PC"},
        {"", S::ABBREV_AVERAGE_CHANGE, S::INTERVAL_LOWER, "", "apc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " " << c.abbrev << " " << c.format);
        bmSession s;
        s.SetString(S::STR_INTERVAL_NAME, c.interval);
        // The abbreviation starts with an old text to show that the getter replaces it and does
        // not append.
        BmString name, abbreviation("old");
        EXPECT_STREQ(s.GetIntervalName(&name, c.format), c.name);
        EXPECT_STREQ(s.GetIntervalAbbrev(&abbreviation, c.abbrev, c.format), c.abbreviation);
    }
}

TEST(bmSession, VersionsAsNumbers)
{
    struct Case {
        const char* program;
        double expected;
    } cases[] = {
        {"V5.0.2", 5.02}, {"V4.9.1.0", 4.91}, {"", 0.0}, {"V.", 0.0}, {"V5", 5.0}, {"4.8.0.2", 4.802},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        bmSession s;
        s.SetString(S::STR_PROGRAM_VERSION, c.program);
        // The value comes from a text conversion, so it is compared within a few units in the last
        // place.
        EXPECT_DOUBLE_EQ(s.GetProgramVersAsDouble(), c.expected);
    }
    bmSession s;
    EXPECT_EQ(s.GetFileVersionAsDouble(), 0.0);
    // Both delay slots are set before the file version, so that the missing version is the one
    // thing that can make the answer false.
    s.SetInt(S::DELAY_SESSION, 1);
    s.SetInt(S::DELAY_RUN_TYPE, 2);
    // A session whose file version was never set is no delay run.
    EXPECT_FALSE(s.IsDelayRun());
    s.SetString(S::STR_FILE_VERSION, "5.02");
    EXPECT_DOUBLE_EQ(s.GetFileVersionAsDouble(), 5.02);
    EXPECT_TRUE(s.IsDelayRun());
    // Without an argument the session supplies the version itself, written with three decimals. A
    // given text is kept as it stands, its V included.
    s.SetVersion();
    BmString out;
    EXPECT_STREQ(s.GetProgramVersion(&out), "5.020");
    s.SetVersion("V4.9");
    EXPECT_STREQ(s.GetProgramVersion(&out), "V4.9");
    s.SetDataFileChecksum("ABC123");
    EXPECT_STREQ(s.GetDataFileChecksum(&out), "ABC123");
}

TEST(bmSession, AdvancedAnalysisTypeAndRunFlags)
{
    // The comparison type is looked at before the jump type: 1 with jump type 3 is a pairwise
    // analysis, although the same jump type with comparison 0 gives ADVANCED_JUMP_CR. The last
    // column follows the jump type alone, true for 3 and 6, and so is true in the pairwise row
    // too.
    struct Case {
        int32_t comparison, jump;
        S::AdvancedAnalysisType expected;
        bool multiple;
    } cases[] = {
        {1, 3, S::ADVANCED_PAIRWISE, true}, {0, 3, S::ADVANCED_JUMP_CR, true}, {2, 0, S::ADVANCED_CLUSTER, false},
        {0, 0, S::ADVANCED_NONE, false},    {0, 1, S::ADVANCED_JUMP_CR, false}, {0, 6, S::ADVANCED_JUMP_CR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.comparison << "/" << c.jump);
        bmSession s;
        s.SetInt(S::COMPARISON_TYPE, c.comparison);
        s.SetInt(S::JUMP_COMP_TYPE, c.jump);
        EXPECT_EQ(s.GetAdvancedAnalysisType(), c.expected);
        EXPECT_EQ(s.IsJumpRunWithMultipleTypes(), c.multiple);
        // The two run flags are independent of each other. In the first row both hold, so neither
        // can be used to rule out the other.
        EXPECT_EQ(s.IsComparison(), c.comparison != 0);
        EXPECT_EQ(s.IsJumpRun(), c.jump != 0);
    }
}

TEST(bmSession, EmpiricalQuantileSeed)
{
    bmSession s;
    s.SetInt(S::EMPQ_SEED, 10000);
    // With type 1 the seed for index i is (i + 1) * seed + i. Index 1 gives 2 * 10000 + 1 = 20001
    // and index 2 gives 3 * 10000 + 2 = 30002, so neighbouring indices get different seeds.
    s.SetInt(S::EMPQ_SEED_TYPE, 1);
    EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(0), 10000u);
    EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(1), 20001u);
    EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(2), 30002u);
    // Type 0 ignores the index. Under type 1 index 5 would give 60005.
    s.SetInt(S::EMPQ_SEED_TYPE, 0);
    EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(5), 10000u);
    s.SetInt(S::EMPQ_SEED_TYPE, 2);
    // Index 1 tells the three types apart: type 0 would give 10000 and type 1 would give 20001.
    EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(1), 0u);
    // 32-bit arithmetic wraps: (1 + 1) * 2147483648 + 1 = 2^32 + 1.
    s.SetInt(S::EMPQ_SEED_TYPE, 1);
    // INT32_MIN read as an unsigned value is 2147483648. The conversion must come before the
    // multiplication, because overflow in signed arithmetic is undefined while unsigned arithmetic
    // wraps.
    s.SetInt(S::EMPQ_SEED, INT32_MIN);
    EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(1), 1u);
}

TEST(bmSession, CohortSelection)
{
    bmSession s;
    // An empty vector means that no choice was made, so any index counts as selected, even 1000.
    // Both counters stay at 0 in that state, so a selected count of 0 does not mean that no cohort
    // is used.
    EXPECT_TRUE(s.GetUserSelectedUseCohort(1000));
    EXPECT_EQ(s.GetNumSelectedCohorts(), 0);
    EXPECT_EQ(s.GetNumExcludedCohorts(), 0);
    s.PushBackUserSelectedCohortVector(true);
    s.PushBackUserSelectedCohortVector(false);
    s.PushBackUserSelectedCohortVector(true);
    EXPECT_EQ(s.GetNumSelectedCohorts(), 2);
    EXPECT_EQ(s.GetNumExcludedCohorts(), 1);
    EXPECT_FALSE(s.GetUserSelectedUseCohort(1));
    // Once the vector has entries the index is checked, and 3 is the first one past its end.
    // FAIL() leaves the test when the call returns normally.
    try {
        s.GetUserSelectedUseCohort(3);
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Index out of range.  Requested index = 3.  Vector size = 3");
        EXPECT_STREQ(e.GetSource(), "bmSession::GetUserSelectedUseCohort(int iCohortIndex)");
    }
    s.AddCohortLabel("A");
    s.AddCohortLabel("B");
    // The vector is rebuilt from the cohort labels: the three entries pushed before go, and the
    // two labels A and B give two entries, both false. Labels therefore have to be added before
    // this call.
    s.SetSelectCohortsVector(false);
    EXPECT_EQ(s.GetUserSelectedUseCohortSize(), 2);
    EXPECT_EQ(s.GetNumExcludedCohorts(), 2);
    EXPECT_STREQ(s.GetCohortLabelVectorString(1), "B");
    // Clearing brings back the state in which no choice was made, not one in which every cohort is
    // excluded.
    s.ClearUserSelectedCohortsVector();
    EXPECT_EQ(s.GetUserSelectedUseCohortSize(), 0);

    s.PushBackExecuteVaryingObsVector(true);
    s.PushBackExecuteVaryingObsVector(false);
    EXPECT_EQ(s.GetExecuteVaryingObsVectorSize(), 2);
    EXPECT_FALSE(s.GetExecuteVaryingObs(1));
    // This vector has two entries, so 2 is its first invalid index.
    EXPECT_THAT(MessageOf([&] { s.GetExecuteVaryingObs(2); }), testing::HasSubstr("out of range"));
}

TEST(bmSession, PartsAndLists)
{
    bmSession s;
    bmAdjustVarFormat format;
    format.sLabel = "00-04";
    format.vGroupIndices.AddElement(0);
    s.AddAdjustmentFormat(format);
    EXPECT_STREQ(s.GetAdjustmentFormat(0).sLabel.GetCString(), "00-04");
    // The source names the method with its signature, which MessageOf does not return, hence the
    // handler.
    try {
        s.GetAdjustmentFormat(1);
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "iIndex out of range in gvAdjustVarFormats");
        EXPECT_STREQ(e.GetSource(), "bmSession::GetAdjustmentFormat(int)");
    }
    // Texts are joined without anything between them, so a caller that wants separate lines has to
    // supply the line breaks. Adding a text also switches the error state on, and clearing resets
    // both together.
    s.AddLoadErrorText("a");
    s.AddLoadErrorText("b");
    EXPECT_TRUE(s.IsLoadError());
    EXPECT_STREQ(s.GetLoadErrorText().GetCString(), "ab");
    s.ClearLoadErrorValues();
    EXPECT_FALSE(s.IsLoadError());
    EXPECT_STREQ(s.GetLoadErrorText().GetCString(), "");

    LastYValue last;
    last.sIndepValue = "2009.000000";
    last.sDepValue = "3.5";
    s.AddLastYValue(last);
    EXPECT_EQ(s.GetLastYValueVector().GetNumElements(), 1u);
    s.ClearLastYValues();
    EXPECT_EQ(s.GetLastYValueVector().GetNumElements(), 0u);

    s.AddCohortNumObservations(10);
    EXPECT_EQ(s.GetNumObservationsThisCohort(0), 10);
    EXPECT_EQ(MessageOf([&] { s.GetNumObservationsThisCohort(1); }), "Index out of bounds.  Cohort Number: 1");
    // A negative index needs its own check, because a comparison with the upper bound alone would
    // let it through.
    EXPECT_EQ(MessageOf([&] { s.GetNumObservationsThisCohort(-1); }), "Index out of bounds.  Cohort Number: -1");
}

TEST(bmSession, MaxNumberOfBendmarksForCohort)
{
    bmSession s;
    s.AddCohortNumObservations(12);
    s.AddCohortNumObservations(3);
    // The version has to be set because the recommended limit depends on it: the same 12
    // observations give 2 under V5.0.2 and 3 under V4.8.0.2.
    s.SetString(S::STR_PROGRAM_VERSION, "V5.0.2");
    // Without varying observation counts the session's maximum holds, but the index
    // is still checked.
    EXPECT_EQ(s.GetMaxNumberOfBendmarksForCohort(0), 4);
    EXPECT_THAT(MessageOf([&] { s.GetMaxNumberOfBendmarksForCohort(2); }), testing::HasSubstr("Cohort Number: 2"));
    s.SetBool(S::VARYING_OBS, true);
    // The recommended maximum of 12 observations.
    EXPECT_EQ(s.GetMaxNumberOfBendmarksForCohort(0), 2);
    // With this option the limit is the largest count that still fits, based on the defaults of 2
    // observations between bendmarks and 2 at each end.
    s.SetInt(S::TOO_FEW_OBS_OPTION, 1);
    // (3 - 1) * 2 + 3 + 4 = 11 <= 12, while 4 bendmarks need 14.
    EXPECT_EQ(s.GetMaxNumberOfBendmarksForCohort(0), 3);
    // 3 observations cannot hold a bendmark: 0, never a negative limit.
    EXPECT_EQ(s.GetMaxNumberOfBendmarksForCohort(1), 0);
    // The option goes back to 0 first, so the step from 2 to 3 comes from the version alone.
    s.SetInt(S::TOO_FEW_OBS_OPTION, 0);
    s.SetString(S::STR_PROGRAM_VERSION, "V4.8.0.2");
    EXPECT_EQ(s.GetMaxNumberOfBendmarksForCohort(0), 3);
}

TEST(bmSession, RolePositionsNeedExistingVariables)
{
    bmSession s;
    // The session has no variables yet, so even a small position is refused. Variables must exist
    // before roles are pointed at them.
    EXPECT_EQ(MessageOf([&] { s.SetBMVarPosition(S::VAR_INDEPENDENT, 1); }), "1 is out of bounds in vector of size 0.");
    EXPECT_EQ(MessageOf([&] { s.GetBMVar(S::VAR_RESPONSE); }), "BM variable 1 not yet defined.");
    EXPECT_EQ(MessageOf([&] { s.GetVar(0); }), "Variable 0 does not exist.");
    EXPECT_EQ(MessageOf([&] { s.GetByVar(-1); }), "Attempt to access By-variable -1 of 0.");
    // The name is set through the position the role holds. That is still the default 0, so the
    // message names 0, whereas the first check names the position that was passed in.
    EXPECT_EQ(MessageOf([&] { s.SetBMVarName(S::VAR_COUNT, "x"); }), "0 is out of bounds in vector of size 0.");
}

} // namespace

namespace {

// A session's cohort labels as texts.
std::vector<std::string> Labels(const bmSession& s)
{
    std::vector<std::string> v;
    // Copying into std::string makes the later comparisons go by content; character pointers in a
    // vector would be compared by address.
    for (const BmString& label : s.GetCohortLabelVector()) v.push_back(label.GetCString());
    return v;
}

}  // namespace

// The copies a run makes of a session read the one list of cohort labels (a file of a
// thousand cohorts with labels of 60 KB holds 60 MB of them); a copy that changes its list
// changes its own, and the others keep theirs.
TEST(bmSession, CopiesShareTheCohortLabelsUntilOneChangesThem)
{
    bmSession a;
    a.AddCohortLabel(BmString("Bladder/Male"));
    a.AddCohortLabel(BmString("Bladder/Female"));
    const bmSession b(a);
    bmSession c(b);
    // One text behind all three.
    EXPECT_EQ(a.GetCohortLabelVectorString(1), b.GetCohortLabelVectorString(1));
    // On character pointers EXPECT_EQ compares addresses, which is the point here: EXPECT_STREQ
    // would also pass for separate copies of the text. The third session is a copy of a copy, so
    // the sharing has to carry through a chain.
    EXPECT_EQ(b.GetCohortLabelVectorString(1), c.GetCohortLabelVectorString(1));

    // One session appends and another clears and refills, while the one in the middle is left
    // alone. Each kind of change has to part from the shared list first, or the two old labels
    // would change under the untouched session.
    c.AddCohortLabel(BmString("Stomach/Male"));
    a.ClearCohortLabelVector();
    a.AddCohortLabel(BmString("Colon/Male"));
    EXPECT_EQ(Labels(a), (std::vector<std::string>{"Colon/Male"}));
    EXPECT_EQ(Labels(b), (std::vector<std::string>{"Bladder/Male", "Bladder/Female"}));
    EXPECT_EQ(Labels(c), (std::vector<std::string>{"Bladder/Male", "Bladder/Female", "Stomach/Male"}));
    // Both first labels still read Bladder/Male, but at different addresses: the append gave the
    // session its own texts, the unchanged ones included.
    EXPECT_NE(b.GetCohortLabelVectorString(0), c.GetCohortLabelVectorString(0));

    // Selecting every cohort counts the session's own list.
    c.SetSelectCohortsVector(true);
    // Three entries for its own three labels, where the session it was copied from has two.
    EXPECT_EQ(c.GetUserSelectedUseCohortSize(), 3);
}

// A cohort label up to the limit is kept; one byte more is refused, and the message names
// the label by its first 256 characters (a label of megabytes is not quoted whole).
TEST(bmSession, ACohortLabelOverTheLimitIsRefusedNamingItsFirst256Characters)
{
    // The ellipsis character as UTF-8 bytes, written as escapes so that the encoding of the source
    // does not matter. It follows the 256 characters and is not counted among them.
    const std::string ellipsis = "\xE2\x80\xA6";
    // 64 * 1024 = 65536 bytes is the limit itself and passes. The next row is one byte longer, and
    // 10u << 20 is 10 * 1048576 = 10485760.
    struct Case {
        size_t length;
        std::string expected;  // "" when kept
    } cases[] = {
        {64 * 1024, ""},
        {64 * 1024 + 1,
         "The cohort label \"" + std::string(256, 'w') + ellipsis + "\" is 65537 bytes long; the limit is 65536 bytes."},
        {10u << 20,
         "The cohort label \"" + std::string(256, 'w') + ellipsis + "\" is 10485760 bytes long; the limit is 65536 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        bmSession s;
        // The label is built outside the guarded call, so the message can only come from adding it
        // to the session.
        const BmString label(std::string(c.length, 'w'));
        int level = -1;
        const std::string message = MessageOf([&] { s.AddCohortLabel(label); }, &level);
        if (c.expected.empty()) {
            EXPECT_EQ(message, "<no exception>");
            EXPECT_EQ(s.GetCohortLabelVector().GetNumElements(), 1u);
            // The remaining checks are for refused labels.
            continue;
        }
        EXPECT_EQ(message, c.expected);
        EXPECT_EQ(level, BmException::LevelNotification);
        // The length is checked before the list is touched, so a refused label leaves no entry
        // behind.
        EXPECT_EQ(s.GetCohortLabelVector().GetNumElements(), 0u);
        // The same check can be called without a session, so a label can be tested before one
        // exists. The exception has its own type, which lets a handler pick out this case.
        EXPECT_THROW(bmSession::RequireCohortLabel(label), bmCohortLabelTooLongException);
    }
}

