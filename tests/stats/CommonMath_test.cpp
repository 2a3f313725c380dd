// CommonMath: type-7 quantiles, tests and intervals, the wrappers against reference values, summaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "stats/CommonMath.h"

namespace {

// Calls the CommonMath functions on small inputs and compares the results with values worked out
// by hand, taken from printed tables or read from distributions.tsv. vectorOf builds the samples
// and expectRelative applies the tolerances, while results that must be exact, such as infinities
// and failure values, are compared with EXPECT_EQ. Much of the code pins what happens at the
// edges: empty input, a zero standard error, NaN and arguments outside a function's domain. Those
// answers differ between functions, some returning an infinity, some zero or -1e30 and some
// throwing, so they should not be assumed to follow one rule.
constexpr double kInf = std::numeric_limits<double>::infinity();

// ColumnVector counts from 1, so values[0] goes to v(1). OneDimensionArray, used further down,
// counts from 0.
ColumnVector vectorOf(const std::vector<double>& values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i + 1)) = values[i];
    return v;
}

// Passes when the difference divided by the size of the expected value is within the tolerance.
// For an expected 0 the divisor is 1e-3, so a tolerance of 1e-15 allows 1e-18. A NaN result fails,
// and so does an infinite expected value, because infinity minus infinity is NaN; callers compare
// infinities themselves.
void expectRelative(double computed, double expected, double tolerance)
{
    // Exact zeros are compared absolutely (qnorm(0.5) is 0 only up to rounding).
    const double scale = expected == 0 ? 1e-3 : std::fabs(expected);
    EXPECT_LE(std::fabs(computed - expected) / scale, tolerance)
        << std::setprecision(17) << "expected " << expected << " computed " << computed;
}

// For {4, 1, 3, 2} and p = 0.25, h = 3 * 0.25 + 1 = 1.75, which lies three quarters of the way
// from the first ordered value 1 to the second value 2 and gives 1.75. A p below 0 gives the
// smallest value and one above 1 the largest, even at 1e300, where h would fit no integer
// position.
TEST(CommonMath, QuantileType7)
{
    // Hand-computed: h = (n - 1) p + 1 between order statistics x(floor h) and x(floor h + 1).
    struct Case {
        std::vector<double> sample;
        std::vector<double> p;
        std::vector<double> expected;
        // True tells quantile to take the sample as already ordered. {1, 5, 2} is deliberately
        // not, so the result 5 shows that no sorting took place; sorted, the median would be 2.
        bool sorted;
    } cases[] = {
        {{4, 1, 3, 2}, {0.25, 0.5, 0.75}, {1.75, 2.5, 3.25}, false},
        {{4, 1, 3, 2}, {0, 1, -0.5, 1.7}, {1, 4, 1, 4}, false},
        {{10, 20, 30}, {0.1, 0.9, 0.5}, {12, 28, 20}, false}, // h = 1.2, 2.8, 2
        {{7.5}, {0, 0.3, 1, -2, 5}, {7.5, 7.5, 7.5, 7.5, 7.5}, false},
        {{1, 5, 2}, {0.5}, {5}, true},                    // taken in the given order: middle entry
        {{2, 2, 9, 9}, {1.0 / 3.0, 2.0 / 3.0}, {2, 9}, false}, // h = 2 and 3 exactly
        {{4, 1, 3, 2}, {1e300, -1e300}, {4, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sample) + " at " + ::testing::PrintToString(c.p));
        const ColumnVector q = CommonMath::quantile(vectorOf(c.sample), vectorOf(c.p), c.sorted);
        ASSERT_EQ(q.Nrows(), static_cast<int32_t>(c.expected.size()));
        for (size_t j = 0; j < c.expected.size(); ++j) {
            expectRelative(q(static_cast<int32_t>(j + 1)), c.expected[j], 1e-15);
        }
    }
    // Without any p the result is empty, even for an empty sample. The exception comes when a
    // quantile is really asked of no data.
    EXPECT_EQ(CommonMath::quantile(vectorOf({1, 2}), ColumnVector(0)).Nrows(), 0);
    EXPECT_EQ(CommonMath::quantile(ColumnVector(0), ColumnVector(0)).Nrows(), 0);
    EXPECT_THROW(CommonMath::quantile(ColumnVector(0), vectorOf({0.5})), BmArrayIndexException);
    // A NaN p is passed on as NaN and not pulled to either end of the sample.
    EXPECT_TRUE(std::isnan(CommonMath::quantile(vectorOf({1, 2}), vectorOf({std::nan("")}))(1)));
}

// The statistic is (estimate - nullValue) / SE and the p-value is two-sided: (-2 - 0) / 0.4 = -5,
// then twice the lower tail of t with 10 degrees of freedom. With SE = 0 a difference gives an
// infinite statistic of the same sign and p = 0.
TEST(CommonMath, TestStatistic)
{
    struct Case {
        bool useZ;
        CommonMath::TestArguments arguments;
        double statistic;
        double pValue;
    } cases[] = {
        {false, {.estimate = 3, .SE = 2, .df = 10, .nullValue = 3}, 0, 1},
        {true, {.estimate = 3, .SE = 2, .df = 0, .nullValue = 3}, 0, 1},
        {true, {.estimate = 1, .SE = 0, .df = 0, .nullValue = 0}, kInf, 0},
        {false, {.estimate = -1, .SE = 0, .df = 5, .nullValue = 0}, -kInf, 0},
        // No difference and no standard error: no evidence against the null value.
        {true, {.estimate = 2, .SE = 0, .df = 0, .nullValue = 2}, 0, 1},
        {false, {.estimate = 2, .SE = 0, .df = 4, .nullValue = 2}, 0, 1},
        // pnorm(1.96) = 0.97500210485177963 and pt(-5, 10) = 0.00026866680137822624 (reference table).
        {true, {.estimate = 1.96, .SE = 1, .df = 0, .nullValue = 0}, 1.96, 2 * (1 - 0.97500210485177963)},
        {false, {.estimate = -2, .SE = 0.4, .df = 10, .nullValue = 0}, -5, 2 * 0.00026866680137822624},
    };
    // A missing estimate never looks like a rejection, whatever the standard error.
    for (double se : {0.0, 1.0}) {
        // Position 1 holds the statistic and position 2 the p-value.
        const ColumnVector r = CommonMath::testStatistic(true, {.estimate = std::nan(""), .SE = se, .df = 0, .nullValue = 0});
        EXPECT_TRUE(std::isnan(r(1))) << se;
        // A p-value above 1 can never fall below a significance level. A NaN p-value would fail
        // this line, as it is not greater than 1.
        EXPECT_GT(r(2), 1.0) << se;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.arguments.estimate) + " / " + std::to_string(c.arguments.SE));
        const ColumnVector r = CommonMath::testStatistic(c.useZ, c.arguments);
        ASSERT_EQ(r.Nrows(), 2);
        // Infinities need exact comparison, since expectRelative would form infinity minus
        // infinity.
        if (std::isinf(c.statistic)) {
            EXPECT_EQ(r(1), c.statistic);
        } else {
            expectRelative(r(1), c.statistic, 1e-15);
        }
        // The limiting p-values 0 and 1 must be hit exactly; the others come from distribution
        // routines and get a tolerance.
        if (c.pValue == 0 || c.pValue == 1) {
            EXPECT_EQ(r(2), c.pValue);
        } else {
            expectRelative(r(2), c.pValue, 1e-9);
        }
    }
}

TEST(CommonMath, TestAndConfidenceInterval)
{
    const double z975 = 1.959963984540054; // qnorm(0.975)
    const double t975 = 2.2281388519862739; // qt(0.975, 10), reference table
    struct Case {
        bool useZ;
        CommonMath::IntervalArguments arguments;
        // In order: estimate, SE, statistic, p-value, lower limit, upper limit, 1 if the null
        // value is rejected or else 0, df, alpha. The df is handed through even when the normal
        // distribution is used, as the 7 in the first case shows.
        std::vector<double> expected; // nine positions
    } cases[] = {
        {true,
         {.estimate = 1, .SE = 0.5, .df = 7, .alpha = 0.05, .nullValue = 0},
         {1, 0.5, 2, 0.045500263896358417, 1 - z975 * 0.5, 1 + z975 * 0.5, 1, 7, 0.05}},
        {false,
         {.estimate = 1, .SE = 0.2, .df = 10, .alpha = 0.05, .nullValue = 0},
         {1, 0.2, 5, 2 * 0.00026866680137822624, 1 - t975 * 0.2, 1 + t975 * 0.2, 1, 10, 0.05}},
        {false,
         {.estimate = 1, .SE = 0.2, .df = 10, .alpha = 0.05, .nullValue = 1.3},
         {1, 0.2, -1.5, -1, 1 - t975 * 0.2, 1 + t975 * 0.2, 0, 10, 0.05}},
        {true,
         {.estimate = 4, .SE = 0, .df = 0, .alpha = 0.1, .nullValue = 1},
         {4, 0, kInf, 0, 4, 4, 1, 0, 0.1}},
        {true,
         {.estimate = 4, .SE = 0, .df = 0, .alpha = 0.1, .nullValue = 4},
         {4, 0, 0, 1, 4, 4, 0, 0, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.arguments.estimate) + " null " + std::to_string(c.arguments.nullValue));
        const ColumnVector r = CommonMath::testAndConfidenceInterval(c.useZ, c.arguments);
        ASSERT_EQ(r.Nrows(), 9);
        for (int i = 1; i <= 9; ++i) {
            SCOPED_TRACE(i);
            const double e = c.expected[static_cast<size_t>(i - 1)];
            // -1 serves as a marker for a value that is not checked, so a case whose true expected
            // value is -1 would be skipped without notice.
            if (e == -1) continue; // p-value not pinned for this case
            // Zeros here are flags, counts or exact results, so the small slack that
            // expectRelative grants around 0 is not wanted.
            if (e == 0 || std::isinf(e)) {
                EXPECT_EQ(r(i), e);
            } else {
                // p-values and t-based limits rest on root searches, good to about 1e-9.
                expectRelative(r(i), e, (i >= 4 && i <= 6) ? 1e-9 : 1e-14);
            }
        }
    }
}

// One line of the reference table: a function name, its arguments in call order and the expected
// value.
struct ReferenceRow {
    std::string function;
    std::vector<double> args;
    double value;
};

// Reads tab-separated lines whose second field is a comma-separated list of arguments. If the file
// cannot be opened the list comes back empty, which the count at the end of the next test turns
// into a failure.
std::vector<ReferenceRow> referenceRows()
{
    std::vector<ReferenceRow> rows;
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/distributions.tsv");
    std::string line;
    // Takes the first line out of the way, so it is never treated as data.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ReferenceRow row;
        std::string args, value;
        std::getline(fields, row.function, '\t');
        std::getline(fields, args, '\t');
        std::getline(fields, value, '\t');
        std::istringstream list(args);
        std::string item;
        while (std::getline(list, item, ',')) row.args.push_back(std::strtod(item.c_str(), nullptr));
        row.value = std::strtod(value.c_str(), nullptr);
        rows.push_back(row);
    }
    return rows;
}

// The wrappers against the independently computed reference table, where their domains
// and integer degrees of freedom allow; moderate arguments only, as the wrappers' job is
// the plumbing (mode, tails, failure value), not the depth of the routines beneath.
TEST(CommonMath, WrappersMatchReferenceValues)
{
    // Counts the rows really compared, since many are skipped by the conditions below.
    int checked = 0;
    for (const ReferenceRow& row : referenceRows()) {
        const std::vector<double>& a = row.args;
        SCOPED_TRACE(row.function + " " + ::testing::PrintToString(a));
        // rfind with position 0 asks whether the name starts with the prefix, so "pf_upper" is
        // caught as well.
        const bool integralDf = row.function.rfind("qf", 0) == 0 || row.function.rfind("pf", 0) == 0;
        // The F wrappers take int32_t degrees of freedom, so rows with fractional or very large
        // ones are left out before the casts below could cut them. The size is tested first
        // because the other conditions index a[1] and a[2].
        if (integralDf && (a.size() != 3 || a[1] != std::floor(a[1]) || a[2] != std::floor(a[2]) || a[1] > 1e5 ||
                           a[2] > 1e5)) {
            continue;
        }
        // A row whose arguments fall outside its range matches none of the later branches either,
        // as those ask for other names, and so ends in the final continue. The tolerances differ
        // by function, from 1e-13 for pnorm to 1e-8 for the t and F quantiles.
        if (row.function == "qnorm" && a[0] >= 1e-10 && a[0] <= 1 - 1e-10) {
            expectRelative(CommonMath::normalQuantile(a[0], a[1], a[2]), row.value, 1e-12);
        } else if (row.function == "pnorm" && a[0] >= a[1] && a[0] < 30) {
            expectRelative(CommonMath::normalCDF(a[0], a[1], a[2]), row.value, 1e-13);
        } else if (row.function == "qt" && a[0] >= 1e-8 && a[0] <= 1 - 1e-8 && a[1] >= 1 && a[1] <= 1e3) {
            expectRelative(CommonMath::tQuantile(a[0], a[1]), row.value, 1e-8);
        } else if (row.function == "pt" && a[0] >= 0 && a[0] <= 1e3 && a[1] >= 1 && a[1] <= 1e3) {
            expectRelative(CommonMath::tCDF(a[0], a[1]), row.value, 1e-12);
        } else if (row.function == "qf" && a[0] >= 1e-4 && a[0] <= 1 - 1e-8) {
            expectRelative(CommonMath::fQuantile(a[0], static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2])),
                           row.value, 1e-8);
        } else if (row.function == "pf_upper" && row.value > 1e-100) {
            expectRelative(CommonMath::fUpperTailProb(a[0], static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2])),
                           row.value, 1e-11);
        } else {
            continue;
        }
        ++checked;
    }
    // Without this the test would pass on an empty table or with conditions that let nothing
    // through.
    EXPECT_GT(checked, 40);
}

// First values known in closed form or from printed tables, then arguments outside each wrapper's
// domain.
TEST(CommonMath, WrapperEdgeValues)
{
    // The value the wrappers return for arguments they cannot handle, in place of an exception or
    // a NaN.
    const double F = -1e30;
    // F(1, 10) at 0.95: 4.9646027437 (printed F tables).
    EXPECT_NEAR(CommonMath::fQuantile(0.95, 1, 10), 4.9646027437, 1e-8);
    // The way back from the line above: the point with 0.95 below it has 0.05 above it.
    EXPECT_NEAR(CommonMath::fUpperTailProb(4.9646027437, 1, 10), 0.05, 1e-10);
    // f = 0 is valid, and the whole distribution lies above it. With dfn = 0 the same f must give
    // the failure value, so the degrees of freedom have to be judged before this shortcut.
    EXPECT_EQ(CommonMath::fUpperTailProb(0, 1, 10), 1.0);
    EXPECT_EQ(CommonMath::normalCDF(0, 0, 1), 0.5);
    EXPECT_EQ(CommonMath::normalQuantile(0.5, 10, 2), 10.0);
    EXPECT_EQ(CommonMath::tCDF(0, 7), 0.5);
    // A call with one argument out of range and its result. Negative x and t count as out of range
    // for normalCDF and tCDF, even when x lies above the mean, as with x = -0.1 and mean -5.
    struct Case {
        const char* what;
        double value;
    } failures[] = {
        {"fQuantile p=0", CommonMath::fQuantile(0, 1, 10)},
        {"fQuantile p=1", CommonMath::fQuantile(1, 1, 10)},
        {"fQuantile dfn=0", CommonMath::fQuantile(0.5, 0, 10)},
        {"fQuantile dfd=-1", CommonMath::fQuantile(0.5, 1, -1)},
        {"fQuantile p=nan", CommonMath::fQuantile(std::nan(""), 1, 10)},
        {"fUpperTailProb f<0", CommonMath::fUpperTailProb(-0.1, 1, 10)},
        {"fUpperTailProb f=0 dfn=0", CommonMath::fUpperTailProb(0, 0, 10)},
        {"fUpperTailProb f=nan", CommonMath::fUpperTailProb(std::nan(""), 1, 10)},
        {"fUpperTailProb dfd=0", CommonMath::fUpperTailProb(2, 1, 0)},
        {"normalQuantile p=0", CommonMath::normalQuantile(0, 0, 1)},
        {"normalQuantile p=1", CommonMath::normalQuantile(1, 0, 1)},
        {"normalQuantile sd=0", CommonMath::normalQuantile(0.5, 0, 0)},
        {"normalCDF x<0", CommonMath::normalCDF(-0.1, 0, 1)},
        {"normalCDF x<0 whatever the mean", CommonMath::normalCDF(-0.1, -5, 1)},
        {"normalCDF sd<0", CommonMath::normalCDF(1, 0, -1)},
        {"normalCDF x=nan", CommonMath::normalCDF(std::nan(""), 0, 1)},
        {"tQuantile p=0", CommonMath::tQuantile(0, 5)},
        {"tQuantile df=0", CommonMath::tQuantile(0.5, 0)},
        {"tQuantile df=nan", CommonMath::tQuantile(0.5, std::nan(""))},
        {"tCDF t<0", CommonMath::tCDF(-1, 5)},
        {"tCDF df=0", CommonMath::tCDF(1, 0)},
    };
    // A NaN that slipped through would fail here too, since it equals nothing.
    for (const Case& c : failures) EXPECT_EQ(c.value, F) << c.what;
}

TEST(CommonMath, Summaries)
{
    // -7 is no possible position, so it shows whether a call wrote to the variable.
    int32_t position = -7;
    // The position counts from 1 and a tie goes to the first: in {2, 1, 1} the minimum is at 2.
    EXPECT_EQ(CommonMath::minWithIndex(vectorOf({2, 1, 1}), position), 1);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(CommonMath::maxWithIndex(vectorOf({2, 5, 5, -1}), position), 5);
    EXPECT_EQ(position, 2);
    position = -7;
    // For an empty vector both functions return minus infinity, the maximum as well as the
    // minimum, and leave the position alone.
    EXPECT_EQ(CommonMath::minWithIndex(ColumnVector(0), position), -kInf);
    EXPECT_EQ(CommonMath::maxWithIndex(ColumnVector(0), position), -kInf);
    EXPECT_EQ(position, -7);

    OneDimensionArray<ColumnVector> vectors(3);
    vectors[0] = vectorOf({3, 9});
    vectors[1] = vectorOf({-4});
    vectors[2] = vectorOf({0, 12, 5});
    EXPECT_EQ(CommonMath::minOfVectors(vectors), -4);
    EXPECT_EQ(CommonMath::maxOfVectors(vectors), 12);
    OneDimensionArray<ColumnVector> none;
    // With no vectors at all the minimum is minus infinity and the maximum plus infinity, the
    // reverse of the usual starting values of such searches. Code that goes on to combine these
    // results must allow for that.
    EXPECT_EQ(CommonMath::minOfVectors(none), -kInf);
    EXPECT_EQ(CommonMath::maxOfVectors(none), kInf);
    // One empty vector among filled ones is an error, unlike an array without vectors.
    vectors[1] = ColumnVector(0);
    EXPECT_THROW(CommonMath::minOfVectors(vectors), BmException);

    // Holds a duplicate and the largest int32_t, so sorting must keep both copies of -3 and the
    // maximum must work at the end of the range.
    OneDimensionArray<int32_t> ints(4);
    ints[0] = 5;
    ints[1] = -3;
    ints[2] = 2147483647;
    ints[3] = -3;
    EXPECT_EQ(CommonMath::minOfInts(ints), -3);
    EXPECT_EQ(CommonMath::maxOfInts(ints), 2147483647);
    const OneDimensionArray<int32_t> sorted = CommonMath::sortedInts(ints);
    EXPECT_EQ(sorted[0], -3);
    EXPECT_EQ(sorted[1], -3);
    EXPECT_EQ(sorted[2], 5);
    EXPECT_EQ(sorted[3], 2147483647);
    EXPECT_EQ(ints[0], 5); // the input is left alone
    OneDimensionArray<int32_t> noInts;
    // Written out as a try block because the message text is checked as well as the exception
    // type.
    try {
        CommonMath::minOfInts(noInts);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "An empty integer array has no minimum.");
    }
    EXPECT_THROW(CommonMath::maxOfInts(noInts), BmException);

    // With one value the divisor n - 1 is 0; the function returns 0 here and for an empty vector,
    // not a NaN.
    EXPECT_EQ(CommonMath::standardDeviation(vectorOf({4})), 0);
    EXPECT_EQ(CommonMath::standardDeviation(ColumnVector(0)), 0);
    // 2, 4, 4, 4, 5, 5, 7, 9: mean 5, squared deviations 32, divisor 7.
    expectRelative(CommonMath::standardDeviation(vectorOf({2, 4, 4, 4, 5, 5, 7, 9})), std::sqrt(32.0 / 7.0), 1e-15);

    // 5 + min(5,3) + min(5,3,4) + min(...,1) + min(...,2) = 5 + 3 + 3 + 1 + 1.
    EXPECT_EQ(CommonMath::sumOfRunningMinima(vectorOf({5, 3, 4, 1, 2})), 13);
    EXPECT_EQ(CommonMath::sumOfRunningMinima(ColumnVector(0)), 0);

    // Ordered the sample is 1, 2, 3, 10, and the mean of the middle pair is 2.5. An empty sample
    // gives minus infinity.
    EXPECT_EQ(CommonMath::median(vectorOf({3, 1, 2, 10})), 2.5);
    EXPECT_EQ(CommonMath::median(vectorOf({3, 1, 2})), 2);
    EXPECT_EQ(CommonMath::median(ColumnVector(0)), -kInf);
}

// The first entry is the observed statistic, and the p-value is the share of entries at least as
// large. In {5, 1, 7, 5} these are 5, 7 and 5, so p = 3 / 4, which is above the level 0.5.
TEST(CommonMath, PermutationPValue)
{
    struct Case {
        std::vector<double> statistics;
        double level;
        double pValue;
        // Strictly greater than the level: p = 0.25 at level 0.25 gives false.
        bool above;
    } cases[] = {
        {{5, 1, 7, 5}, 0.5, 0.75, true},
        {{5, 1, 2, 3}, 0.25, 0.25, false}, // the observed statistic counts itself
        {{5}, 0.05, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.statistics));
        OneDimensionArray<double> s(static_cast<int32_t>(c.statistics.size()));
        for (size_t i = 0; i < c.statistics.size(); ++i) s[static_cast<int32_t>(i)] = c.statistics[i];
        double p = -1;
        // Starts as the opposite of the expected answer, so a call that never sets the flag is
        // caught.
        bool above = !c.above;
        CommonMath::permutationPValue(s, c.level, p, above);
        // Exact comparison works because 0.25, 0.75 and 1 have exact binary forms.
        EXPECT_EQ(p, c.pValue);
        EXPECT_EQ(above, c.above);
    }
    OneDimensionArray<double> empty;
    double p = -1;
    bool above = true;
    // The starting values -1 and true let the next two lines show that both outputs are reset to 0
    // and false before the exception leaves the function.
    EXPECT_THROW(CommonMath::permutationPValue(empty, 0.05, p, above), BmException);
    EXPECT_EQ(p, 0.0);
    EXPECT_FALSE(above);
}

} // namespace
