// Directly age-adjusted rates: the worked example by hand, one-cluster and best-cluster variants, reordering, errors.
#include "datainput/bmCalculateRates.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <functional>
#include <string>

namespace {

using bm_test::MessageOf;

// The default tolerance leaves room for rounding alone, since the hand formulas here may order
// their operations differently from the tested code.
void ExpectNear(double expected, double actual, double relTol = 1e-13)
{
    EXPECT_TRUE(bm_test::Near(expected, actual, relTol));
}

// Each inner list becomes one group, in the order given. An empty list still adds a group without
// members, which the empty-group case relies on.
bmClusterFormat Format(const std::vector<std::vector<int>>& groups)
{
    bmClusterFormat f;
    for (const auto& members : groups) {
        bmAdjustVarFormat g;
        for (int m : members) g.vGroupIndices.AddElement(m);
        f.AddFormat(g);
    }
    return f;
}

// Records {age index, count, population, standard population}: the system's callers use
// positions 1, 2 and 3.
const bmRateTable kYear = {{0, 10, 1000, 600}, {1, 30, 2000, 400}};

// By hand: weights 0.6 and 0.4; rate = 1e5 (0.6 * 10/1000 + 0.4 * 30/2000) = 1200;
// SE = 1e5 sqrt(0.36 * 10 / 1000^2 + 0.16 * 30 / 2000^2) = 1e5 sqrt(4.8e-6) = 100 sqrt(4.8).
const double kRate = 1200.0;
// 100 * sqrt(4.8) is about 219.089.
const double kSE = 100.0 * std::sqrt(4.8);

TEST(bmCalculateRates, AgeAdjustedExampleOneGroup)
{
    bmSession s;
    s.SetInt(bmSession::RATES_PER_N, 100000);
    bmCalculateRates rates(&s);
    BmVector<bmClusterFormat> formats;
    formats.AddElement(Format({{0, 1}}));
    // The arguments 1, 2 and 3 are the zero-based places of count, population and standard
    // population in a record; place 0 holds the age index.
    rates.ComputeAgeAdjRates_Clustering({kYear}, 1, 2, 3, formats);
    ASSERT_EQ(rates.GetPerYearResults().size(), 1u);
    const auto& row = rates.GetPerYearResults()[0].at(0);
    EXPECT_EQ(row[RC_COUNT], 40.0);
    EXPECT_EQ(row[RC_POPULATION], 3000.0);
    EXPECT_EQ(row[RC_STD_POPULATION], 1000.0);
    ExpectNear(kRate, row[RC_RATE]);
    ExpectNear(kSE, row[RC_STD_ERROR]);
    // The literal is a check that does not share the formula behind kSE.
    EXPECT_NEAR(row[RC_STD_ERROR], 219.089023, 1e-6);

    // The same object is used again, and two results rather than three show that a call replaces
    // the results of the call before. This variant gives the same rate and error but leaves the
    // three sums at 0.
    rates.ComputeAgeAdjRatesFor1Cluster({kYear, kYear}, 1, 2, 3);
    ASSERT_EQ(rates.GetPerYearResults().size(), 2u);
    const auto& one = rates.GetPerYearResults()[1].at(0);
    EXPECT_EQ(one[RC_COUNT], 0.0);
    EXPECT_EQ(one[RC_POPULATION], 0.0);
    EXPECT_EQ(one[RC_STD_POPULATION], 0.0);
    ExpectNear(kRate, one[RC_RATE]);
    ExpectNear(kSE, one[RC_STD_ERROR]);
}

TEST(bmCalculateRates, GroupsOfTheFirstFormat)
{
    bmSession s;
    s.SetInt(bmSession::RATES_PER_N, 1000);
    bmCalculateRates rates(&s);
    BmVector<bmClusterFormat> formats;
    // Each group weights its members by its own standard-population total; an empty group
    // gives zeros; a member with population 0 adds to the sums only.
    formats.AddElement(Format({{0}, {}, {1, 2}}));
    formats.AddElement(Format({{0, 1, 2}})); // only the first format is used
    const bmRateTable year = {{0, 4, 200, 50}, {1, 9, 300, 30}, {2, 5, 0, 10}};
    rates.ComputeAgeAdjRates_Clustering({year}, 1, 2, 3, formats);
    const auto& t = rates.GetPerYearResults().at(0);
    ASSERT_EQ(t.size(), 3u);
    // A group with one member has weight 50/50 = 1, so its rate is the plain one: 1000 * 4 / 200 =
    // 20.
    ExpectNear(1000.0 * 4 / 200, t[0][RC_RATE]);
    ExpectNear(1000.0 * std::sqrt(4.0 / (200.0 * 200.0)), t[0][RC_STD_ERROR]);
    for (double v : t[1]) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(t[2][RC_COUNT], 14.0);
    EXPECT_EQ(t[2][RC_POPULATION], 300.0);
    EXPECT_EQ(t[2][RC_STD_POPULATION], 40.0);
    // The weights are 30/40 = 0.75 and 10/40. The member with population 0 adds 5 to the count and
    // 10 to the weight total but no rate of its own, so the rate is 1000 * 0.75 * 9/300 = 22.5.
    ExpectNear(1000.0 * 0.75 * 9 / 300, t[2][RC_RATE]);
    ExpectNear(1000.0 * std::sqrt(0.75 * 0.75 * 9 / (300.0 * 300.0)), t[2][RC_STD_ERROR]);

    // An empty input empties the results.
    rates.ComputeAgeAdjRates_Clustering({}, 1, 2, 3, formats);
    EXPECT_TRUE(rates.GetPerYearResults().empty());
}

TEST(bmCalculateRates, BestClustersShareOfTheRate)
{
    bmSession s;
    s.SetInt(bmSession::RATES_PER_N, 100000);
    bmCalculateRates rates(&s);
    // The inputs stand in columns 2, 3 and 4, and the method writes rate and error over columns 0
    // and 1 of the same table. The 7s in the last row prove that a row with population 0 is set to
    // zero rather than skipped.
    bmRateTable t = {{0, 0, 10, 1000, 600}, {0, 0, 30, 2000, 400}, {7, 7, 3, 0, 0}};
    rates.ComputeAgeAdjRateBestClusters(t);
    ExpectNear(600.0, t[0][0]);
    ExpectNear(100000.0 * 0.6 * std::sqrt(10.0) / 1000, t[0][1]);
    ExpectNear(600.0, t[1][0]);
    EXPECT_EQ(t[2][0], 0.0);
    EXPECT_EQ(t[2][1], 0.0);
    // Each row is weighted by the whole table's standard population, 600 + 400 = 1000, so the
    // shares add up to the full rate: 600 + 600 + 0 = 1200.
    ExpectNear(kRate, t[0][0] + t[1][0] + t[2][0]);
}

TEST(bmCalculateRates, StandardPopulationTotalsThatAreNotPositive)
{
    bmSession s;
    bmCalculateRates rates(&s);
    const bmRateTable zero = {{0, 10, 1000, 0}, {1, 30, 2000, 0}};
    // The good year comes first, so its result is already stored when the second year's total of 0
    // throws.
    EXPECT_EQ(MessageOf([&] { rates.ComputeAgeAdjRatesFor1Cluster({kYear, zero}, 1, 2, 3); }), "ERROR with dStndPopTotal");
    EXPECT_EQ(rates.GetPerYearResults().size(), 1u); // the years before stay
    // A table without rows also has a total of 0 and ends in the same error.
    bmRateTable empty;
    EXPECT_EQ(MessageOf([&] { rates.ComputeAgeAdjRateBestClusters(empty); }), "ERROR with dStndPopTotal");

    BmVector<bmClusterFormat> formats;
    formats.AddElement(Format({{0, 1}}));
    EXPECT_EQ(MessageOf([&] { rates.ComputeAgeAdjRates_Clustering({zero}, 1, 2, 3, formats); }),
              "The standard populations of age group definition 0 sum to 0 in year table 0; age-adjusted rates need a "
              "positive standard-population total.");
    EXPECT_EQ(MessageOf([&] { rates.ComputeAgeAdjRates_Clustering({kYear}, 1, 2, 3, BmVector<bmClusterFormat>()); }),
              "No cluster format was given for the age-adjusted rates.");
    BmVector<bmClusterFormat> beyond;
    // Group members index the rows of the year table, so 5 is out of range for the two rows of
    // kYear.
    beyond.AddElement(Format({{0, 5}}));
    EXPECT_EQ(MessageOf([&] { rates.ComputeAgeAdjRates_Clustering({kYear}, 1, 2, 3, beyond); }),
              "Age group 5 is not in year table 0, which holds 2 age groups.");
}

TEST(bmCalculateRates, ReOrderForClusteringIsGroupMajor)
{
    bmRateTable source;
    // Column 1 carries the source position, which makes the new order readable. The 99 in column 0
    // has to be replaced by the year index.
    for (int i = 0; i < 6; ++i) source.push_back({99.0, static_cast<double>(i)});
    bmRateTable destination = {{-1.0, -1.0}};
    // With 3 years of 2 groups, the source row is year * 2 + group. The result runs through all
    // years of group 0 and then those of group 1: k = 4 is group 1, year 1, so source row 3. The
    // row already in the destination stays in the count, hence 7 rows and the offset k + 1 below.
    bmCalculateRates::ReOrderForClustering(destination, source, 3, 2);
    ASSERT_EQ(destination.size(), 7u);
    const double order[] = {0, 2, 4, 1, 3, 5};
    const double years[] = {0, 1, 2, 0, 1, 2};
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(destination[k + 1][1], order[k]);
        EXPECT_EQ(destination[k + 1][0], years[k]);
    }
}

} // namespace
