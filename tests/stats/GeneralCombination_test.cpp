// GeneralCombination: grid placements against brute force, combinations, subsets, helpers, binomials.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "stats/GeneralCombination.h"
#include "stats/RandomZeroToOne.h"

namespace {

using Ints = std::vector<int32_t>;

// Copies the values in order into a zero-based array. An empty list gives an array of dimension 0,
// the value that also starts and ends the enumerations tested below.
OneDimensionArray<int32_t> arrayOf(const Ints& values)
{
    OneDimensionArray<int32_t> a(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) a[static_cast<int32_t>(i)] = values[i];
    return a;
}

Ints valuesOf(const OneDimensionArray<int32_t>& a)
{
    Ints values;
    for (int32_t i = 0; i < a.GetSize().GetDimension(); ++i) values.push_back(a[i]);
    return values;
}

// ColumnVector counts its rows from 1, so values[i] goes to row i + 1. Tables and placements
// passed to the grid functions are therefore one-based.
ColumnVector vectorOf(const std::vector<double>& values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i + 1)) = values[i];
    return v;
}

// Positions are stored as doubles in the ColumnVector. They are cast back to integers here so that
// placements can be compared exactly with the brute force tuples.
Ints placement(const ColumnVector& pos)
{
    Ints values;
    for (int32_t j = 1; j <= pos.Nrows(); ++j) values.push_back(static_cast<int32_t>(pos(j)));
    return values;
}

// Collects the whole sequence by driving the two grid functions in the order they need:
// firstGridCombination fills pos, then nextGridCombination moves it on in place until it returns
// false. Each placement is copied before the next step overwrites pos. If not even the first
// placement fits, the result is empty.
std::vector<Ints> enumerate(const std::vector<double>& S, int32_t k)
{
    ColumnVector pos(k);
    const ColumnVector table = vectorOf(S);
    std::vector<Ints> found;
    if (!GeneralCombination::firstGridCombination(pos, table)) return found;
    do {
        found.push_back(placement(pos));
    } while (GeneralCombination::nextGridCombination(pos, table));
    return found;
}

// Every strictly increasing k-tuple of 1..N with p(j+1) >= S(p(j)), in lexicographic order.
std::vector<Ints> bruteForce(const std::vector<double>& S, int32_t k)
{
    std::vector<Ints> found;
    const int32_t N = static_cast<int32_t>(S.size());
    Ints current;
    // Depth-first search that tries smaller grid indexes first, which yields the tuples in
    // lexicographic order. With S = {3, 4, 6, 6, 7, 7} and k = 3, index 1 allows the next one from
    // S(1) = 3, index 3 allows it from S(3) = 6, and so {1, 3, 6} is the first tuple found.
    std::function<void(int32_t)> extend = [&](int32_t from) {
        if (static_cast<int32_t>(current.size()) == k) {
            found.push_back(current);
            return;
        }
        for (int32_t g = from; g <= N; ++g) {
            // S is zero-based here, so the bound that belongs to grid index b is S[b - 1]. The
            // first index has no predecessor and is free, hence the test for an empty tuple before
            // back() is read.
            if (!current.empty() && (g <= current.back() || g < S[static_cast<size_t>(current.back() - 1)])) continue;
            current.push_back(g);
            extend(g + 1);
            // Takes the index off again so that the next g extends the same prefix.
            current.pop_back();
        }
    };
    extend(1);
    return found;
}

TEST(GeneralCombination, GridPlacementsOfTheWorkedExamples)
{
    // Here S(g) = g + 2, so two positions must lie at least two apart. Index 4 can still be
    // followed by 6, but 5 would need 7, which is beyond the grid of six, so {4, 6} is the last
    // placement.
    EXPECT_EQ(enumerate({3, 4, 5, 6, 7, 8}, 2),
              (std::vector<Ints>{{1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 4}, {2, 5}, {2, 6}, {3, 5}, {3, 6}, {4, 6}}));
    EXPECT_EQ(enumerate({3, 4, 6, 6, 7, 7}, 3), (std::vector<Ints>{{1, 3, 6}, {1, 4, 6}, {2, 4, 6}}));

    // With S = {2, 3} the tightest start is 1, 2, and the third position would have to be at least
    // S(2) = 3 on a grid of two points. No first placement exists.
    ColumnVector pos(3);
    EXPECT_FALSE(GeneralCombination::firstGridCombination(pos, vectorOf({2, 3})));

    // Zero positions count as exactly one placement, the empty one: the first call succeeds and
    // every way of moving on reports the end.
    ColumnVector none(0);
    const ColumnVector S = vectorOf({2, 3, 4});
    EXPECT_TRUE(GeneralCombination::firstGridCombination(none, S));
    EXPECT_FALSE(GeneralCombination::nextGridCombination(none, S));
    EXPECT_FALSE(GeneralCombination::advanceGridPosition(none, S, 0));
}

TEST(GeneralCombination, GridPlacementsEqualBruteForce)
{
    // Random nondecreasing tables with S(g) >= g + 1, values beyond N included.
    ClassesRandomFuns::RandomZeroToOne g;
    // The fixed seed makes the 60 tables the same in each run, so a failing trial number in the
    // trace can be reproduced.
    g.SetSeed(11u);
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t N = 1 + static_cast<int32_t>(g.Generate() * 12);
        std::vector<double> S;
        double last = 0;
        for (int32_t i = 1; i <= N; ++i) {
            double value = i + 1 + static_cast<int32_t>(g.Generate() * 3);
            // Lifts a value that would fall below its predecessor, which keeps the table
            // nondecreasing. For example, i = 3 with an offset of 2 gives 6, then i = 4 with an
            // offset of 0 gives 5 and is raised to 6.
            if (value < last) value = last;
            S.push_back(value);
            last = value;
        }
        // k runs to 4 even when N is smaller. Since S(g) is at least g + 1, positions are distinct
        // and no placement exists for k > N, so both sides must then give an empty list.
        for (int32_t k = 1; k <= 4; ++k) {
            SCOPED_TRACE("N=" + std::to_string(N) + " k=" + std::to_string(k) + " trial " + std::to_string(trial));
            EXPECT_EQ(enumerate(S, k), bruteForce(S, k));
        }
    }
}

TEST(GeneralCombination, GridTableOutsideTheGridIsAnIndexError)
{
    // A placement holding a grid index outside 1..N makes the next step read S there.
    ColumnVector pos(2);
    pos(1) = 0;
    pos(2) = 2;
    EXPECT_THROW(GeneralCombination::advanceGridPosition(pos, vectorOf({2, 3, 4}), 2), BmException);
    // The table has three entries, so 7 lies past its end, while the 0 above lies before its
    // start. Both ends of the range are covered.
    pos(1) = 7;
    EXPECT_THROW(GeneralCombination::advanceGridPosition(pos, vectorOf({2, 3, 4}), 2), BmException);
}

TEST(GeneralCombination, CombinationsAndSubsetsInOrder)
{
    // One row holds a complete expected enumeration. The flag selects nextSubset, where k is the
    // largest subset size, or nextCombination, where k is the exact size. An empty sequence means
    // that the very first call already returns an empty array, as for k = 0 or k > n.
    struct Case {
        bool subsets;
        int32_t k, n;
        std::vector<Ints> sequence;
    } cases[] = {
        {false, 2, 4, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}},
        {false, 3, 3, {{1, 2, 3}}},
        {false, 1, 3, {{1}, {2}, {3}}},
        {false, 0, 3, {}},
        {false, 4, 3, {}},
        {false, 2, 0, {}},
        {true, 2, 3, {{1}, {2}, {3}, {1, 2}, {1, 3}, {2, 3}}},
        {true, 3, 3, {{1}, {2}, {3}, {1, 2}, {1, 3}, {2, 3}, {1, 2, 3}}},
        {true, 4, 3, {}},
        {true, 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subsets ? "subsets" : "combinations") + " k=" + std::to_string(c.k) +
                     " n=" + std::to_string(c.n));
        std::vector<Ints> got;
        OneDimensionArray<int32_t> current;
        // The bound keeps the test finite if an enumeration failed to end. The longest expected
        // sequence has seven entries, so 100 steps never cut a correct one short.
        for (int guard = 0; guard < 100; ++guard) {
            current = c.subsets ? GeneralCombination::nextSubset(current, c.k, c.n)
                                : GeneralCombination::nextCombination(current, c.k, c.n);
            // The empty array means both start and end. Feeding it back in would begin the
            // enumeration again, so the loop has to stop here.
            if (current.GetSize().GetDimension() == 0) break;
            got.push_back(valuesOf(current));
        }
        EXPECT_EQ(got, c.sequence);
    }
    // A previous subset larger than kmax ends the enumeration.
    EXPECT_EQ(GeneralCombination::nextSubset(arrayOf({1, 2, 3}), 2, 3).GetSize().GetDimension(), 0);
    // The result is the one-based position of the last element that can still grow. For k = 3 and
    // n = 4 the upper limits are 2, 3, 4: in {1, 3, 4} only the first element is below its limit,
    // in {2, 3, 4} none is, which gives 0, and in {1, 2, 3} the third already is.
    EXPECT_EQ(GeneralCombination::findIncrementPosition(arrayOf({1, 3, 4}), 3, 4), 1);
    EXPECT_EQ(GeneralCombination::findIncrementPosition(arrayOf({2, 3, 4}), 3, 4), 0);
    EXPECT_EQ(GeneralCombination::findIncrementPosition(arrayOf({1, 2, 3}), 3, 4), 3);
    // A previous combination shorter than k is an index error of the array.
    EXPECT_THROW(GeneralCombination::nextCombination(arrayOf({1}), 2, 4), BmException);
}

TEST(GeneralCombination, ArrayHelpers)
{
    const OneDimensionArray<int32_t> set = arrayOf({10, 20, 30, 40});
    // The second argument holds one-based positions in the set, not values: positions 2 and 4
    // remove 20 and 40.
    EXPECT_EQ(valuesOf(GeneralCombination::complementSubset(set, arrayOf({2, 4}))), (Ints{10, 30}));
    EXPECT_EQ(valuesOf(GeneralCombination::complementSubset(set, arrayOf({}))), (Ints{10, 20, 30, 40}));
    EXPECT_EQ(valuesOf(GeneralCombination::complementSubset(set, arrayOf({1, 2, 3, 4}))), (Ints{}));
    EXPECT_EQ(valuesOf(GeneralCombination::complementSubset(set, arrayOf({1}))), (Ints{20, 30, 40}));
    EXPECT_EQ(valuesOf(GeneralCombination::complementSubset(arrayOf({}), arrayOf({}))), (Ints{}));
    // A position beyond the set leaves one element too many for the result: an index error.
    EXPECT_THROW(GeneralCombination::complementSubset(set, arrayOf({9})), BmException);

    // The leader comes first, then the elements at the given positions in the order given, so {3,
    // 1} yields 30 before 10.
    EXPECT_EQ(valuesOf(GeneralCombination::subsetWithLeader(arrayOf({10, 20, 30}), arrayOf({3, 1}), 7)),
              (Ints{7, 30, 10}));
    // Selecting as many positions as the set has elements gives an empty result without the
    // leader. With fewer positions, even none, the leader is present.
    EXPECT_EQ(valuesOf(GeneralCombination::subsetWithLeader(arrayOf({10, 20}), arrayOf({1, 2}), 7)), (Ints{}));
    EXPECT_EQ(valuesOf(GeneralCombination::subsetWithLeader(arrayOf({10}), arrayOf({}), 7)), (Ints{7}));

    EXPECT_EQ(valuesOf(GeneralCombination::addEndPoints(arrayOf({3, 5}), 9)), (Ints{0, 3, 5, 9}));
    EXPECT_EQ(valuesOf(GeneralCombination::addEndPoints(arrayOf({}), 9)), (Ints{0, 9}));
    EXPECT_EQ(valuesOf(GeneralCombination::removeEndPoints(arrayOf({0, 3, 5, 9}))), (Ints{3, 5}));
    EXPECT_EQ(valuesOf(GeneralCombination::removeEndPoints(arrayOf({0, 9}))), (Ints{}));
    // Fewer than two elements leave nothing between the end points, so one element or none gives
    // an empty array rather than an error.
    EXPECT_EQ(valuesOf(GeneralCombination::removeEndPoints(arrayOf({4}))), (Ints{}));
    EXPECT_EQ(valuesOf(GeneralCombination::removeEndPoints(arrayOf({}))), (Ints{}));
}

std::vector<Ints> rowsOf(const BmVector<BmVector<int32_t>>& table)
{
    std::vector<Ints> rows;
    for (const BmVector<int32_t>& row : table) rows.emplace_back(row.begin(), row.end());
    return rows;
}

TEST(GeneralCombination, BinomialTable)
{
    BmVector<BmVector<int32_t>> table;
    GeneralCombination::binomialTable(table, 3);
    // Row 0 is a placeholder of n zeros, so that row i holds the i + 1 binomials C(i, 0) to C(i,
    // i). The calls that follow reuse this table to show that rows are appended and existing ones
    // are kept.
    EXPECT_EQ(rowsOf(table), (std::vector<Ints>{{0, 0, 0}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}}));
    GeneralCombination::binomialTable(table, -1); // appends nothing
    EXPECT_EQ(table.GetNumElements(), 4u);
    GeneralCombination::binomialTable(table, 0); // appends the empty zero row
    EXPECT_EQ(table.GetNumElements(), 5u);
    EXPECT_EQ(table.GetElement(4).GetNumElements(), 0u);

    BmVector<BmVector<int32_t>> large;
    GeneralCombination::binomialTable(large, 33);
    ASSERT_EQ(large.GetNumElements(), 34u);
    // Known values: C(13, 6) = 1716 (beyond what 32-bit factorials reach), C(33, 16) = 1166803110.
    EXPECT_EQ(large.GetElement(13).GetElement(6), 1716);
    EXPECT_EQ(large.GetElement(33).GetElement(16), 1166803110);
    // C(33, 16) and C(33, 17) are equal by symmetry. Their sum, C(34, 17) = 2333606220, exceeds
    // the 32-bit maximum of 2147483647, which is why 33 is the largest size accepted.
    EXPECT_EQ(large.GetElement(33).GetElement(17), 1166803110);
    EXPECT_EQ(large.GetElement(20).GetElement(10), 184756);
    // Each row sums to 2^i.
    for (uint32_t i = 1; i <= 30; ++i) {
        // Starts at row 1 because row 0 holds zeros and would sum to 0 instead of 2^0 = 1.
        int64_t sum = 0;
        for (int32_t value : large.GetElement(i)) sum += value;
        EXPECT_EQ(sum, int64_t{1} << i) << i;
    }

    BmVector<BmVector<int32_t>> refused;
    try {
        GeneralCombination::binomialTable(refused, 34);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Binomial table size (value=34) is too large; its 32-bit values are exact up to 33.");
        EXPECT_STREQ(e.GetCallpath(), "binomialTable() of GeneralCombination");
    }
    // The size is refused before a row is added, so the caller's table stays as it was.
    EXPECT_EQ(refused.GetNumElements(), 0u);
}

} // namespace
