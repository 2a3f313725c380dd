// SortingFuns: the ascending heap sort of IndexedValues pairs and the sorts built on it.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "stats/IndexedValues.h"

// Pairs are ordered by dValue only. The sort is not stable: pairs of equal value end in the
// order this particular heap sort leaves them, and stored results (quantile positions, grid
// orders) depend on that order, so the steps must not be replaced by another sort.
class SortingFuns {
public:
    static bool lessByValue(const IndexedValues& a, const IndexedValues& b) { return a.dValue < b.dValue; }

    static void heapSort(OneDimensionArray<IndexedValues>& pairs);
    // The same sort over n pairs at pairs[0..n-1].
    static void heapSort(IndexedValues* pairs, int32_t n);

    static void sortColumnVector(ColumnVector& v);
    static void sortInts(OneDimensionArray<int32_t>& values);
};
