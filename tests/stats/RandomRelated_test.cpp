// RandomRelated: the integer draw, the shuffles and the bootstrap sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/BmException.h"
#include "stats/RandomRelated.h"

using ClassesRandomFuns::RandomZeroToOne;

namespace {

// ColumnVector counts from 1 and std::vector from 0, hence the shift by one; valuesOf undoes it so
// that results compare as plain vectors.
ColumnVector vectorOf(const std::vector<double>& values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i + 1)) = values[i];
    return v;
}

std::vector<double> valuesOf(const ColumnVector& v)
{
    std::vector<double> values;
    for (int32_t i = 1; i <= v.Nrows(); ++i) values.push_back(v(i));
    return values;
}

TEST(RandomRelated, ShuffleOfOneToFiveWithSeed7160)
{
    // Seed 7160 starts 0.2425760633777827, 0.8131..., ...: trunc(u (n - i + 1) + i) gives
    // j = 2, 3, 4, 4 and the swaps (1 2), (2 3), (3 4), (4 4).
    RandomZeroToOne g;
    g.SetSeed(7160u);
    ColumnVector v = vectorOf({1, 2, 3, 4, 5});
    RandomRelated::shuffle(g, v);
    // The swaps take the vector through 2 1 3 4 5, 2 3 1 4 5 and 2 3 4 1 5; the last one, of
    // position 4 with itself, changes nothing.
    EXPECT_EQ(valuesOf(v), (std::vector<double>{2, 3, 4, 1, 5}));
    // The first draw after seeding restarts the index, so here it reads as the number of draws
    // made.
    EXPECT_EQ(g.GetIndex(), 4); // exactly n - 1 draws
}

TEST(RandomRelated, ShuffleOfShortVectorsDrawsNothing)
{
    for (int n : {0, 1}) {
        RandomZeroToOne g;
        g.SetSeed(1u);
        ColumnVector v(n);
        if (n == 1) v(1) = 42.0;
        RandomRelated::shuffle(g, v);
        // SetSeed leaves the index at 624; a single draw would have moved it to 1.
        EXPECT_EQ(g.GetIndex(), 624) << n;
        if (n == 1) {
            EXPECT_EQ(v(1), 42.0);
        }
    }
}

TEST(RandomRelated, UniformIntFollowsTheTruncatedProduct)
{
    RandomZeroToOne g;
    g.SetSeed(4357u);
    // Copied before any draw, so it yields the u behind each later call. The two stay in step only
    // if uniformInt spends exactly one draw per call, even for the range 0..0.
    RandomZeroToOne copy(g);
    struct Case {
        int32_t lo, hi;
    } cases[] = {{1, 6}, {0, 0}, {-5, 5}, {10, 1000}, {-2147483647 - 1, 2147483647}, {7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
        for (int k = 0; k < 200; ++k) {
            const double u = copy.Generate();
            // Computed in double because the full int32_t range has 4294967296 values, more than
            // the type can hold.
            const double width = static_cast<double>(c.hi) - static_cast<double>(c.lo) + 1.0;
            // Truncation is toward zero and acts on the sum: for -5..5 a draw of 0.05 gives 0.55 -
            // 5 = -4.45 and so -4, where truncating the product first would give -5.
            const int32_t expected = static_cast<int32_t>(std::trunc(u * width + c.lo));
            const int32_t r = RandomRelated::uniformInt(g, c.lo, c.hi);
            ASSERT_EQ(r, expected);
            ASSERT_GE(r, c.lo);
            ASSERT_LE(r, c.hi);
        }
    }
    try {
        RandomRelated::uniformInt(g, 5, 4);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(),
                     "Upper bound of a random integer (value=4) is below its lower bound (value=5).");
    }
}

TEST(RandomRelated, ShuffleAcrossGroupsExchangesOnlyWithinPositions)
{
    // The groups hold 1-based rows of y. Position 0 pairs rows 1 and 2, position 1 pairs rows 3
    // and 4, and position 2 exists in the second group alone, so row 5 has no partner and keeps
    // its 50.
    OneDimensionArray<OneDimensionArray<int32_t>> groups(2);
    groups[0].initialize(2);
    groups[0][0] = 1;
    groups[0][1] = 3;
    groups[1].initialize(3);
    groups[1][0] = 2;
    groups[1][1] = 4;
    groups[1][2] = 5;
    std::vector<std::vector<double>> outcomes;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RandomZeroToOne g;
        g.SetSeed(seed);
        ColumnVector y = vectorOf({10, 20, 30, 40, 50});
        RandomRelated::shuffleAcrossGroups(g, y, groups);
        const std::vector<double> v = valuesOf(y);
        EXPECT_EQ(v[4], 50.0);
        EXPECT_EQ(std::min(v[0], v[1]), 10.0);
        EXPECT_EQ(std::max(v[0], v[1]), 20.0);
        EXPECT_EQ(std::min(v[2], v[3]), 30.0);
        EXPECT_EQ(std::max(v[2], v[3]), 40.0);
        EXPECT_EQ(g.GetIndex(), 2); // G - 1 draws per position
        outcomes.push_back(v);
    }
    // All four outcomes occur across the seeds.
    std::sort(outcomes.begin(), outcomes.end());
    // Two pairs, each kept or swapped, make 2 x 2 = 4 results; unique drops only neighbouring
    // duplicates, hence the sort before it.
    EXPECT_EQ(std::unique(outcomes.begin(), outcomes.end()) - outcomes.begin(), 4);
}

TEST(RandomRelated, ShuffleAcrossGroupsEqualsShufflingEachPosition)
{
    // Three groups of three rows: the result equals shuffling, position by position, the
    // vector of the groups' values with the same generator.
    OneDimensionArray<OneDimensionArray<int32_t>> groups(3);
    const int32_t rows[3][3] = {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}};
    for (int g = 0; g < 3; ++g) {
        groups[g].initialize(3);
        for (int k = 0; k < 3; ++k) groups[g][k] = rows[g][k];
    }
    RandomZeroToOne g1, g2;
    g1.SetSeed(2024u);
    g2.SetSeed(2024u);
    ColumnVector y = vectorOf({1, 2, 3, 4, 5, 6, 7, 8, 9});
    RandomRelated::shuffleAcrossGroups(g1, y, groups);
    ColumnVector expected(9);
    for (int k = 0; k < 3; ++k) {
        ColumnVector w = vectorOf({1.0 + 3 * k, 2.0 + 3 * k, 3.0 + 3 * k});
        // g2 runs on from one position to the next, so the order of the draws matters too: those
        // for position 0 come first, then position 1, then position 2.
        RandomRelated::shuffle(g2, w);
        for (int g = 0; g < 3; ++g) expected(rows[g][k]) = w(g + 1);
    }
    EXPECT_EQ(valuesOf(y), valuesOf(expected));
}

TEST(RandomRelated, ShuffleAcrossBlocksAndBootstrap)
{
    RandomZeroToOne g1, g2;
    g1.SetSeed(5u);
    g2.SetSeed(5u);
    ColumnVector y = vectorOf({1, 2, 3, 4, 5, 6});
    RandomRelated::shuffleAcrossBlocks(g1, y, 2); // blocks (1,2,3) and (4,5,6)
    for (int k = 1; k <= 3; ++k) {
        // Two blocks of three pair value k with value k + 3.
        ColumnVector w = vectorOf({static_cast<double>(k), static_cast<double>(k + 3)});
        RandomRelated::shuffle(g2, w);
        EXPECT_EQ(y(k), w(1));
        EXPECT_EQ(y(k + 3), w(2));
    }
    try {
        RandomRelated::shuffleAcrossBlocks(g1, y, 4);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Cannot split 6 values into 4 equal blocks.");
    }

    RandomZeroToOne b1, b2;
    b1.SetSeed(77u);
    b2.SetSeed(77u);
    const ColumnVector source = vectorOf({10, 20, 30, 40});
    const ColumnVector sample = RandomRelated::bootstrapSample(b1, source);
    ASSERT_EQ(sample.Nrows(), 4);
    // Element i uses draw i over the whole source, so values can repeat: u = 0.6 gives 3.4, index
    // 3, value 30.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(sample(i), source(static_cast<int32_t>(b2.Generate() * 4 + 1)));
}

TEST(RandomRelated, GroupRowsOutsideTheVectorAreRefused)
{
    OneDimensionArray<OneDimensionArray<int32_t>> groups(2);
    groups[0].initialize(1);
    groups[0][0] = 1;
    groups[1].initialize(1);
    groups[1][0] = 9;
    RandomZeroToOne g;
    g.SetSeed(1u);
    ColumnVector y = vectorOf({1, 2, 3});
    EXPECT_THROW(RandomRelated::shuffleAcrossGroups(g, y, groups), BmException);
    // Row 9 shares its position with the valid row 1, so the refusal has to come before any value
    // is written.
    EXPECT_EQ(valuesOf(y), (std::vector<double>{1, 2, 3}));
}

} // namespace
