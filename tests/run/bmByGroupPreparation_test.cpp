// Tests of the by-group preparation: columns, transforms, weights, exclusion of the last point, order check, custom-format rates.
#include "run/bmByGroupPreparation.h"

#include "datainput/bmCalculateRates.h"
#include "engine/bmCalculator.h"
#include "foundation/BmFormat.h"
#include "session/bmVariable.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <string>
#include <unistd.h>

namespace {

// The tolerance is relative above 1 and absolute below it: an expected 2000 allows 2e-10, an
// expected 0 still allows 1e-13 instead of demanding exact equality. It is a free function because
// the plain TEST cases further down cannot reach the fixture's protected expectNear.
void expectNearStatic(double expected, double computed)
{
    const double tol = 1e-13 * std::max(1.0, std::fabs(expected));
    EXPECT_NEAR(computed, expected, tol) << std::setprecision(17) << expected << " vs " << computed;
}

// A session on a three-column file (year, response, second column) with the
// header line, roles independent = 1, response = 2, standard error or
// population = 3.
class Prep : public ::testing::Test {
protected:
    // The session builds its variables from a real file, so one is written with a header and a
    // single data line. The tests do not read their data from it; they pass records made by rows()
    // straight to the preparation.
    void SetUp() override
    {
        char name[] = "/tmp/bmprepXXXXXX";
        const int fd = mkstemp(name);
        // A fatal failure here leaves SetUp before m_sFile is set, and gtest then skips the test
        // body.
        ASSERT_GE(fd, 0);
        // mkstemp both creates and opens the file; only its unique name is needed, since the
        // stream below opens it again.
        close(fd);
        m_sFile = name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the session reads it two calls later.
        std::ofstream(m_sFile) << "year\tvalue\tthird\n2000\t1\t1\n";
        s.SetString(bmSession::STR_DATA_FILE, m_sFile.c_str());
        s.SetBool(bmSession::HAS_HEADER_LINE, true);
        s.CreateVariblesFromDataFile();
        // Positions count columns from 1, while GetVar counts from 0: the year is position 1 here
        // and GetVar(0) in the format test.
        s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
        s.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
        // The settings from here on are the plain case: constant variance, no log, no shift, no
        // excluded point. gtest builds a new fixture for each test, so what one test overrides
        // does not reach the next.
        s.SetInt(bmSession::HETER_ERRORS, 0);
        s.SetInt(bmSession::DEP_VAR_TYPE, 1);
        s.SetBool(bmSession::DEP_VAR_CALCULATED, false);
        s.SetBool(bmSession::LOG_LINEAR, false);
        s.SetDouble(bmSession::SHIFT_DATA_POINTS, 0.0);
        s.SetBool(bmSession::EXCLUDE_LAST_POINT, false);
    }
    void TearDown() override { std::remove(m_sFile.c_str()); }

    // Turns literal texts into records, one inner list per record. Lengths are not checked or
    // padded, which lets a test hand over a record with fewer fields than the file has columns.
    static bmByGroupRecords rows(std::initializer_list<std::initializer_list<const char*>> v)
    {
        bmByGroupRecords out;
        for (const auto& r : v) {
            bmDataRecord rec;
            for (const char* f : r) rec.AddElement(BmString(f));
            out.AddElement(rec);
        }
        return out;
    }
    static void expectNear(double expected, double computed) { EXPECT_TRUE(bm_test::Near(expected, computed, 1e-13)); }
    // Runs the preparation only for its error: returns the exception's message, or an empty string
    // when nothing was thrown, and discards the arrays. The cohort index is fixed at 3, which is
    // the 3 in the expected messages. A negative n means as many observations as there are
    // records.
    std::string message(const bmByGroupRecords& v, bool bUsable = true, int32_t n = -1)
    {
        bmByGroupArrays a;
        try {
            bmPrepareCohortRecords(s, v, 3, bUsable, n < 0 ? static_cast<int32_t>(v.GetNumElements()) : n, false, a);
        } catch (const BmException& e) {
            return e.GetErrorMessage();
        }
        return "";
    }

    bmSession s;
    std::string m_sFile;
};

// With constant variance the third column is not needed, so its text "x" raises no error and mSE
// holds the missing marker -1e30. The empty response of 2003 becomes the same marker but keeps its
// row and its unit weight. The shift of 0.5 goes onto the independent variable alone.
TEST_F(Prep, ConstantVarianceKeepsValuesWithUnitWeightsAndShift)
{
    s.SetDouble(bmSession::SHIFT_DATA_POINTS, 0.5);
    bmByGroupArrays a;
    bmPrepareCohortRecords(s, rows({{"2000", "4.5", "x"}, {"2001", "5.25", "x"}, {"2003", "", "x"}}), 0, true, 3, false, a);
    ASSERT_EQ(a.mX.Nrows(), 3);
    EXPECT_EQ(a.lObsCounter, 3);
    const double x[] = {2000.5, 2001.5, 2003.5};
    const double y[] = {4.5, 5.25, -1e30};
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        // Column 1 of mX is the intercept, a column of ones; the independent variable is in column
        // 2.
        EXPECT_EQ(a.mX(r, 1), 1.0);
        EXPECT_EQ(a.mX(r, 2), x[r - 1]);
        EXPECT_EQ(a.mY(r, 1), y[r - 1]);
        EXPECT_EQ(a.cvWgt(r), 1.0);
        EXPECT_EQ(a.mSE(r, 1), -1e30);
    }
}

TEST_F(Prep, PoissonRatesFromCountAndPopulationKeepTheScaleFactor)
{
    // count 20, population 1000, rates per 100,000: rate 2000,
    // se = sqrt(20) / 1000 * 1e5, variance 20 * 1e10 / 1000^2 = 2e5.
    s.SetInt(bmSession::HETER_ERRORS, 4);
    s.SetInt(bmSession::DEP_VAR_TYPE, 0);
    s.SetInt(bmSession::RATES_PER_N, 100000);
    s.SetBMVarPosition(bmSession::VAR_POPULATION, 3);
    // The standard error role points at the population column as well, so both roles read the same
    // number.
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 3);
    bmByGroupArrays a;
    bmPrepareCohortRecords(s, rows({{"2000", "20", "1000"}, {"2001", "45", "1500"}}), 0, true, 2, false, a);
    expectNear(2000.0, a.mY(1, 1));
    expectNear(std::sqrt(20.0) / 1000.0 * 1e5, a.mSE(1, 1));
    // The variance carries the square of the rate factor. Without it the variance would be 20 /
    // 1000^2 = 2e-5 and the weight 50,000 instead of 5e-6.
    expectNear(1.0 / 2e5, a.cvWgt(1));
    expectNear(3000.0, a.mY(2, 1));
    // 45 * 1e10 / 1500^2 is again 2e5, so both rows have the same weight although their rates are
    // 2000 and 3000.
    expectNear(1.0 / (45.0 * 1e10 / (1500.0 * 1500.0)), a.cvWgt(2));
    EXPECT_FALSE(a.bZeroAdded);
}

// A count's variance is the count itself here, so a zero would have no finite weight. In a usable
// cohort it is replaced by 0.5, giving variance 0.5 and weight 2, and bZeroAdded reports the
// change. In an unusable cohort the value stays 0, its weight is 0 and the flag stays false.
TEST_F(Prep, AZeroCountBecomesHalfOnlyInAUsableCohort)
{
    s.SetInt(bmSession::HETER_ERRORS, 1);
    s.SetInt(bmSession::DEP_VAR_TYPE, 0);
    struct Case {
        bool bUsable;
        double y;
        bool bAdded;
    } cases[] = {{true, 0.5, true}, {false, 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bUsable);
        s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 3);
        bmByGroupArrays a;
        bmPrepareCohortRecords(s, rows({{"2000", "0", "1"}, {"2001", "3", "1"}}), 0, c.bUsable, 2, false, a);
        EXPECT_EQ(a.mY(1, 1), c.y);
        EXPECT_EQ(a.bZeroAdded, c.bAdded);
        if (c.bUsable) expectNear(2.0, a.cvWgt(1)); // variance 0.5
        else EXPECT_EQ(a.cvWgt(1), 0.0);
    }
}

// For value 8 and standard error 2 the variance on the log scale is 2^2 / 8^2 = 0.0625, so the
// weight is 16. Only the response is replaced by its logarithm; mSE keeps the 2 as it was read.
TEST_F(Prep, LogLinearWithStandardErrorsDividesTheVarianceByTheSquaredValue)
{
    s.SetInt(bmSession::HETER_ERRORS, 2);
    s.SetBool(bmSession::LOG_LINEAR, true);
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 3);
    bmByGroupArrays a;
    bmPrepareCohortRecords(s, rows({{"2000", "8", "2"}}), 0, true, 1, false, a);
    expectNear(std::log(8.0), a.mY(1, 1));
    expectNear(1.0 / (4.0 / 64.0), a.cvWgt(1));
    EXPECT_EQ(a.mSE(1, 1), 2.0);
}

TEST_F(Prep, ExcludedLastPointIsTakenOffOnceBetweenPreparationAndCalculator)
{
    // The reader has already dropped the excluded record: four of the cohort's
    // five observations arrive. Both ways of counting must leave the
    // calculator with exactly the four rows the arrays hold.
    s.SetBool(bmSession::EXCLUDE_LAST_POINT, true);
    const bmByGroupRecords v = rows({{"2000", "1", "x"}, {"2001", "2", "x"}, {"2002", "3", "x"}, {"2003", "4", "x"}});
    bmByGroupArrays a;
    // The count passed is the cohort's full 5. The preparation takes the excluded point off it, so
    // the arrays get 4 rows and 2003 is the last.
    bmPrepareCohortRecords(s, v, 0, true, 5, false, a);
    ASSERT_EQ(a.mX.Nrows(), 4);
    EXPECT_EQ(a.lObsCounter, 4);
    EXPECT_EQ(a.mX(4, 2), 2003.0);
    struct Case {
        const char* sPath;
        int32_t lGiven;
        bool bFromRecords;
    } cases[] = {{"session count", 5, false}, {"records counted", a.lObsCounter, true}};
    // The given 5 still includes the excluded point, the counted 4 does not. bFromRecords tells
    // the two apart; taking a point off the counted 4 again would leave gwNObs at 3, one row short
    // of the arrays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sPath);
        bmCalculator calc(&s);
        calc.SetMatrices(bmCountForSetMatrices(s, c.lGiven, c.bFromRecords));
        EXPECT_EQ(calc.gwNObs, a.mX.Nrows());
    }
}

// The count is 2, so the third record lies beyond the arrays. Its year 1990 would break the
// ascending order, yet no error is raised. It is still counted, which means lObsCounter can be
// larger than the number of rows.
TEST_F(Prep, RowsBeyondTheObservationCountAreCountedNotStoredNorOrderChecked)
{
    bmByGroupArrays a;
    bmPrepareCohortRecords(s, rows({{"2000", "1", "x"}, {"2001", "2", "x"}, {"1990", "3", "x"}}), 0, true, 2, false, a);
    EXPECT_EQ(a.lObsCounter, 3);
    ASSERT_EQ(a.mX.Nrows(), 2);
    EXPECT_EQ(a.mX(2, 2), 2001.0);
}

// The field holds a code and the format's label gives the number: code 1 becomes 2000. A label
// marked as not used in calculations drops its record before counting, so the record with code 3
// moves up into row 2 and three records satisfy a count of 2.
TEST_F(Prep, RowsWhoseFormatLabelIsNotUsedAreSkippedUncounted)
{
    BmFormat format;
    format.SetDataType('I');
    format.AddLine("1", "2000", -1);
    format.AddLine("2", "2001 (not used in calculations)", -1);
    format.AddLine("3", "2002", -1);
    s.GetVar(0)->SetFormat(&format);
    bmByGroupArrays a;
    bmPrepareCohortRecords(s, rows({{"1", "5", "x"}, {"2", "6", "x"}, {"3", "7", "x"}}), 0, true, 2, false, a);
    EXPECT_EQ(a.lObsCounter, 2);
    EXPECT_EQ(a.mX(1, 2), 2000.0);
    EXPECT_EQ(a.mX(2, 2), 2002.0);
    EXPECT_EQ(a.mY(2, 1), 7.0);
}

// In the "decrease" case the first two records share the year 2001 and the message names 2000
// against 2001, so equal neighbours pass and only a fall is refused.
TEST_F(Prep, DataErrorsNameTheValueAndTheCohort)
{
    struct Case {
        const char* sName;
        int32_t h;
        bool bLog;
        bmByGroupRecords v;
        std::string sMessage;
    } cases[] = {
        {"no records", 0, false, rows({}), "Cohort has no data records."},
        {"decrease", 0, false, rows({{"2001", "1", "x"}, {"2001", "1", "x"}, {"2000", "1", "x"}}),
         "By Group Index: 3 gwNObs: 3 FirstThing: 2000 Second Thing: 2001Error in Data File:  Bendmark encountered a "
         "problem with your Independent Variable.  Possible causes include your Independent Variable not being sorted "
         "or By-Variable(s) not properly defined.  Cohort Index = 3"},
        {"population", 4, false, rows({{"2000", "3", "0"}}), "Error in data file.  Population <= 0.  Cohort Index = 3"},
        {"weight", 2, false, rows({{"2000", "3", "0"}}),
         "Illegal value for weight.  The value for variance or the value for the response value in the data file is "
         "<= 0.  Cohort Index = 3"},
        {"log", 2, true, rows({{"2000", "-2", "1"}}),
         "Illegal value for dependent variable.  Dependent value = -2.000000  Cohort index:  3"},
        {"log constant variance", 0, true, rows({{"2000", "0", "1"}}),
         "Illegal value for dependent variable.  Dependent value = 0.000000  Cohort index:  3"},
        {"empty independent", 0, false, rows({{" ", "1", "x"}}),
         "\"\" is an invalid code for the Independent variable.  Cohort index:  3"},
        // Only finite decimal numbers are numbers, before any log or weight is taken.
        {"not a number, log", 2, true, rows({{"2000", "nan", "1"}}), "\"nan\" is not a finite decimal number."},
        {"infinity", 0, false, rows({{"2000", "inf", "x"}}), "\"inf\" is not a finite decimal number."},
        {"hexadecimal", 0, false, rows({{"2000", "0x1p4", "x"}}), "\"0x1p4\" is not a finite decimal number."},
        {"overflow", 0, false, rows({{"2000", "1e999", "x"}}), "\"1e999\" is not a finite decimal number."},
        {"standard error not a number", 2, true, rows({{"2000", "5", "nan"}}), "\"nan\" is not a finite decimal number."},
        {"population infinite", 4, false, rows({{"2000", "5", "inf"}}), "\"inf\" is not a finite decimal number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        // One session serves the whole table, so the settings that vary between cases are written
        // again on each pass. The population position is the exception: once a case with h = 4 has
        // set it, it stays, and later cases with h = 0 or 2 must give their messages regardless.
        s.SetInt(bmSession::HETER_ERRORS, c.h);
        // Type 0, a count, goes with h = 4, where the rate is made from count and population; the
        // other cases take the response as it stands.
        s.SetInt(bmSession::DEP_VAR_TYPE, c.h == 4 ? 0 : 1);
        s.SetBool(bmSession::LOG_LINEAR, c.bLog);
        s.SetInt(bmSession::RATES_PER_N, 100000);
        s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 3);
        if (c.h == 4) s.SetBMVarPosition(bmSession::VAR_POPULATION, 3);
        EXPECT_EQ(message(c.v), c.sMessage);
    }
}

// A cohort the verification refused is converted without checks; a text that is no finite
// decimal number is missing there, never a not-a-number or an infinity in its arrays.
TEST_F(Prep, ARefusedCohortsNonNumbersAreMissing)
{
    bmByGroupArrays a;
    bmPrepareCohortRecords(s, rows({{"2000", "nan", "x"}, {"2001", "inf", "x"}, {"2002", "0x1p4", "x"}, {"2003", "7", "x"}}),
                           0, false, 4, false, a);
    ASSERT_EQ(a.mY.Nrows(), 4);
    // C's strtod accepts all three texts, reading "0x1p4" as 16, so a plain conversion would put a
    // not-a-number, an infinity and a 16 here instead of the missing marker.
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(a.mY(r, 1), -1e30) << r;
    // The valid number after them stays in row 4: a missing value does not shift the rows.
    EXPECT_EQ(a.mY(4, 1), 7.0);
}

// Position 3 exists in the file's header, but this record has only two fields. The position is
// therefore checked against the record itself and refused with its number.
TEST_F(Prep, ColumnPositionsOutsideTheRecordAreRefused)
{
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 3);
    EXPECT_EQ(message(rows({{"2000", "1"}})), "Invalid position for the response variable.  Position is:  3");
}

TEST(bmProcessAgeGroupCohortData, DirectStandardisationPerFormatAndTimePoint)
{
    // Time point 0: groups {value, count, population, std pop}.
    // Format A = {0, 1}: S = 300; weights 1/3, 2/3;
    //   rate = (1/3 * 10/1000 + 2/3 * 30/2000) * 1e5 = 1333.33...
    //   variance = 10/1000^2 / 9 + 30/2000^2 * 4/9; se = sqrt(variance) * 1e5.
    // Format B = {2}: population 0, so rate 0 and se 0.
    const bmAgeGroupTable t = {{{0, 10, 1000, 100}, {1, 30, 2000, 200}, {2, 5, 0, 50}}};
    std::vector<std::vector<std::vector<double>>> rates;
    // The inner lists are positions within the time point's groups. The result is indexed by
    // format, then time point, then 0 for the rate and 1 for the standard error; the return value
    // is the number of time points.
    const int32_t T = bmProcessAgeGroupCohortData(t, rates, {{0, 1}, {2}}, 1e5);
    EXPECT_EQ(T, 1);
    ASSERT_EQ(rates.size(), 2u);
    // In numbers: 1/3 * 1000 + 2/3 * 1500 = 1333.33.
    const double dRate = (1.0 / 3.0 * (10.0 / 1000.0 * 1e5) + 2.0 / 3.0 * (30.0 / 2000.0 * 1e5));
    // The weights enter squared: 1e-5 / 9 + 7.5e-6 * 4/9 = 4.44e-6, whose root times 1e5 is a
    // standard error of about 210.8.
    const double dVar = 10.0 / (1000.0 * 1000.0) * (1.0 / 9.0) + 30.0 / (2000.0 * 2000.0) * (4.0 / 9.0);
    EXPECT_NEAR(rates[0][0][0], dRate, 1e-9);
    EXPECT_NEAR(rates[0][0][1], std::sqrt(dVar) * 1e5, 1e-9);
    // Exactly 0, not an infinity from dividing the 5 cases by a population of 0.
    EXPECT_EQ(rates[1][0][0], 0.0);
    EXPECT_EQ(rates[1][0][1], 0.0);
}

} // namespace

namespace {

// Two time points of three age groups {value, count, population, std pop}.
const bmAgeGroupTable kAges = {{{1, 10, 1000, 100}, {2, 30, 2000, 200}, {3, 40, 4000, 700}},
                               {{1, 12, 1000, 100}, {2, 33, 2100, 200}, {3, 44, 4000, 700}}};

// Sets up a session whose file supplies only the header and one line for the variables; the
// figures under test come from kAges. The format put on the age variable, position 2 and so
// GetVar(1), supplies the labels "Ages 1" to "Ages 3" that the cluster formats show.
void ageSession(bmSession& s, const std::string& file)
{
    std::ofstream(file) << "year\tage\tcount\tpop\tstdpop\n2000\t1\t10\t1000\t100\n";
    s.SetString(bmSession::STR_DATA_FILE, file.c_str());
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(bmSession::VAR_ADJUSTMENT, 2);
    s.SetBMVarPosition(bmSession::VAR_COUNT, 3);
    s.SetBMVarPosition(bmSession::VAR_POPULATION, 4);
    s.SetBMVarPosition(bmSession::VAR_STD_POPULATION, 5);
    s.SetBool(bmSession::DEP_VAR_CALCULATED, true);
    s.SetInt(bmSession::DEP_VAR_TYPE, bmSession::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(bmSession::RATES_PER_N, 100000);
    s.SetDouble(bmSession::COMPRESSION_THRESHOLD, -1.0);
    BmFormat ages;
    ages.SetDataType('I');
    for (const char* a : {"1", "2", "3"}) ages.AddLine(a, (std::string("Ages ") + a).c_str(), -1);
    s.GetVar(1)->SetFormat(&ages);
}

} // namespace

// The prepared matrix has one row per group and time point, with the time points of a group next
// to each other. Its columns are the time index from 0, rate, standard error, count, population
// and standard population.
TEST(bmPrepareClusterCohortData, RowsGroupByGroupWithDirectlyStandardisedRates)
{
    char name[] = "/tmp/bmclprepXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        const char* sName;
        std::vector<std::vector<int>> vStart; // empty: one group per age group
        std::vector<std::vector<int>> vExpected;
    } cases[] = {
        {"one group per age group", {}, {{0}, {1}, {2}}},
        {"the session's cluster formats as start groups", {{0, 1}, {2}}, {{0, 1}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        // Cluster formats are added to the session, so a new one per case keeps the first case
        // free of start groups.
        bmSession s;
        ageSession(s, name);
        for (const auto& members : c.vStart) {
            bmAdjustVarFormat f;
            f.sLabel = members.size() == 1 ? "Old" : "Young";
            for (int m : members) f.vGroupIndices.AddElement(m);
            s.AddClusterFormat(f);
        }
        bmCalculateRates rates(&s);
        bmClusterCohortData d;
        bmPrepareClusterCohortData(s, kAges, rates, d);
        const int G = static_cast<int>(c.vExpected.size());
        ASSERT_EQ(d.lNumTimePoints, 2);
        // These size checks are fatal because the loops below index the matrix and the labels by
        // G.
        ASSERT_EQ(static_cast<int>(d.vFormats.size()), G);
        ASSERT_EQ(d.mCluster.Nrows(), 2 * G);
        ASSERT_EQ(static_cast<int>(d.vLabels.size()), 2 * G);
        for (int g = 0; g < G; ++g)
            for (int t = 0; t < 2; ++t) {
                SCOPED_TRACE(g * 10 + t);
                // Matrix rows count from 1: group 1 at time point 0 is row 3.
                const int r = g * 2 + t + 1;
                // By hand: weights are the members' standard populations over their sum.
                double S = 0, rate = 0, var = 0, count = 0, pop = 0, std = 0;
                // For members {0, 1} at time point 0, S is 300 and the rate 1333.33, the same
                // figures as in the direct standardisation test above.
                for (int m : c.vExpected[static_cast<size_t>(g)]) S += kAges[t][m][3];
                for (int m : c.vExpected[static_cast<size_t>(g)]) {
                    const std::vector<double>& a = kAges[t][m];
                    const double w = a[3] / S;
                    rate += w * a[1] / a[2] * 1e5;
                    var += w * w * a[1] / (a[2] * a[2]);
                    count += a[1];
                    pop += a[2];
                    std += a[3];
                }
                EXPECT_EQ(d.mCluster(r, 1), t);
                expectNearStatic(rate, d.mCluster(r, 2));
                expectNearStatic(std::sqrt(var) * 1e5, d.mCluster(r, 3));
                // Counts and populations are sums of whole numbers, exact in a double, so they are
                // compared without a tolerance, unlike the rate.
                EXPECT_EQ(d.mCluster(r, 4), count);
                EXPECT_EQ(d.mCluster(r, 5), pop);
                EXPECT_EQ(d.mCluster(r, 6), std);
                // The row label is the group's number as text, not the session's "Young" or "Old".
                EXPECT_STREQ(d.vLabels[static_cast<size_t>(r - 1)].GetCString(), std::to_string(g).c_str());
            }
        if (c.vStart.empty()) {
            EXPECT_STREQ(d.vFormats[0].sStartLabel.GetCString(), "Ages 1");
            EXPECT_STREQ(d.vFormats[2].sEndLabel.GetCString(), "Ages 3");
        }
    }
    std::remove(name);
}
