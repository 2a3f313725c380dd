// SortingFuns: ascending order, the tie order of the heap sort, and the vector and integer sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "stats/RandomZeroToOne.h"
#include "stats/SortingFuns.h"

namespace {

OneDimensionArray<IndexedValues> pairsOf(const std::vector<double>& values)
{
    OneDimensionArray<IndexedValues> pairs(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) pairs[static_cast<int32_t>(i)] = IndexedValues(static_cast<int32_t>(i), values[i]);
    return pairs;
}

TEST(SortingFuns, HeapSortTieOrder)
{
    // Expected index orders traced by hand through the heap steps (sift to a leaf along the
    // larger child, the right one on ties, then rise while the parent is strictly smaller).
    struct Case {
        std::vector<double> values;
        std::vector<double> sorted;
        std::vector<int32_t> indexes;
    } cases[] = {
        {{2.0, 1.0, 2.0, 0.5}, {0.5, 1.0, 2.0, 2.0}, {3, 1, 0, 2}},
        {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {0, 1, 2}},
        {{1.0, 1.0}, {1.0, 1.0}, {0, 1}},
        {{5.0, 5.0, 5.0, 5.0}, {5.0, 5.0, 5.0, 5.0}, {1, 3, 0, 2}},
        {{3.0}, {3.0}, {0}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        OneDimensionArray<IndexedValues> pairs = pairsOf(c.values);
        SortingFuns::heapSort(pairs);
        ASSERT_EQ(pairs.GetSize().GetDimension(), static_cast<int32_t>(c.sorted.size()));
        for (size_t i = 0; i < c.sorted.size(); ++i) {
            EXPECT_EQ(pairs[static_cast<int32_t>(i)].dValue, c.sorted[i]) << i;
            EXPECT_EQ(pairs[static_cast<int32_t>(i)].lIndex, c.indexes[i]) << i;
        }
    }
}

TEST(SortingFuns, HeapSortOrdersRandomSamplesAndKeepsEveryPair)
{
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(99u);
    for (int n : {2, 3, 7, 64, 501}) {
        SCOPED_TRACE(n);
        std::vector<double> values;
        // Few distinct values, so ties are everywhere.
        for (int i = 0; i < n; ++i) values.push_back(static_cast<double>(static_cast<int>(g.Generate() * 5)));
        OneDimensionArray<IndexedValues> pairs = pairsOf(values);
        SortingFuns::heapSort(pairs);
        std::vector<bool> seen(static_cast<size_t>(n), false);
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0) {
                EXPECT_LE(pairs[i - 1].dValue, pairs[i].dValue);
            }
            const int32_t index = pairs[i].lIndex;
            ASSERT_TRUE(index >= 0 && index < n);
            EXPECT_FALSE(seen[static_cast<size_t>(index)]);
            seen[static_cast<size_t>(index)] = true;
            EXPECT_EQ(pairs[i].dValue, values[static_cast<size_t>(index)]); // the index travels with its value
        }
    }
}

#if defined(__GLIBCXX__)
// The standard library shipped with the toolchain implements make_heap/sort_heap with the
// same sift and tie rules, which makes it an independent reference for the tie order.
TEST(SortingFuns, TieOrderEqualsTheToolchainHeapSort)
{
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(31u);
    for (int n : {5, 6, 17, 100, 333}) {
        SCOPED_TRACE(n);
        std::vector<IndexedValues> reference;
        for (int i = 0; i < n; ++i) reference.emplace_back(i, static_cast<double>(static_cast<int>(g.Generate() * 3)));
        OneDimensionArray<IndexedValues> pairs(n);
        for (int i = 0; i < n; ++i) pairs[i] = reference[static_cast<size_t>(i)];
        std::make_heap(reference.begin(), reference.end(), SortingFuns::lessByValue);
        std::sort_heap(reference.begin(), reference.end(), SortingFuns::lessByValue);
        SortingFuns::heapSort(pairs);
        for (int i = 0; i < n; ++i) ASSERT_EQ(pairs[i].lIndex, reference[static_cast<size_t>(i)].lIndex) << i;
    }
}
#endif

TEST(SortingFuns, SortsVectorsAndIntegers)
{
    ColumnVector v(5);
    v(1) = 3.5;
    v(2) = -1.0;
    v(3) = 2.0;
    v(4) = -1.0;
    v(5) = 10.0;
    SortingFuns::sortColumnVector(v);
    const double expected[] = {-1.0, -1.0, 2.0, 3.5, 10.0};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(v(i), expected[i - 1]) << i;

    OneDimensionArray<int32_t> ints(4);
    ints[0] = 7;
    ints[1] = -2147483647 - 1;
    ints[2] = 2147483647;
    ints[3] = 0;
    SortingFuns::sortInts(ints);
    EXPECT_EQ(ints[0], -2147483647 - 1);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 7);
    EXPECT_EQ(ints[3], 2147483647);

    ColumnVector empty;
    SortingFuns::sortColumnVector(empty);
    EXPECT_EQ(empty.Nrows(), 0);
}

TEST(SortingFuns, LessByValueComparesValuesOnly)
{
    EXPECT_TRUE(SortingFuns::lessByValue(IndexedValues(9, 1.0), IndexedValues(0, 2.0)));
    EXPECT_FALSE(SortingFuns::lessByValue(IndexedValues(0, 2.0), IndexedValues(9, 2.0)));
    IndexedValues reset(4, 2.5);
    reset = 0;
    EXPECT_EQ(reset.lIndex, -1);
    EXPECT_EQ(reset.dValue, 0.0);
    reset = 17;
    EXPECT_EQ(reset.lIndex, -1);
}

} // namespace
