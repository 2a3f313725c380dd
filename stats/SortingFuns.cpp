// SortingFuns: the heap sort with its fixed tie order, and the vector and integer sorts.
#include "stats/SortingFuns.h"

#include <vector>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"


namespace {

const char* const kClass = "SortingFuns";

// Moves the hole at top down to a leaf along the larger children (the right child when the
// two are equal), then lets x rise from there. The tie rules fix the final order of equal
// values; keep them as they are.
void sift(IndexedValues* p, int32_t top, int32_t size, IndexedValues x)
{
    int32_t hole = top;
    const int32_t lastFull = (size - 1) / 2;
    while (hole < lastFull) {
        int32_t c = 2 * hole + 2;
        if (p[c].dValue < p[c - 1].dValue) c = c - 1;
        p[hole] = p[c];
        hole = c;
    }
    if (hole == lastFull && size % 2 == 0) {
        p[hole] = p[size - 1];
        hole = size - 1;
    }
    while (hole > top) {
        const int32_t parent = (hole - 1) / 2;
        if (!(p[parent].dValue < x.dValue)) break;
        p[hole] = p[parent];
        hole = parent;
    }
    p[hole] = x;
}

} // namespace

void SortingFuns::heapSort(IndexedValues* pairs, int32_t n)
{
    if (n <= 1 || pairs == nullptr) return;
    for (int32_t h = n / 2 - 1; h >= 0; --h) sift(pairs, h, n, pairs[h]);
    for (int32_t e = n - 1; e >= 1; --e) {
        const IndexedValues x = pairs[e];
        pairs[e] = pairs[0];
        sift(pairs, 0, e, x);
    }
}

void SortingFuns::heapSort(OneDimensionArray<IndexedValues>& pairs)
try {
    heapSort(pairs.GetPointer(), pairs.GetSize().GetDimension());
} catch (BmException& e) {
    e.AddCallpath("heapSort()", kClass);
    throw;
}

void SortingFuns::sortColumnVector(ColumnVector& v)
try {
    const int32_t n = v.Nrows();
    std::vector<IndexedValues> pairs(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) pairs[static_cast<size_t>(i - 1)] = IndexedValues(i - 1, v(i));
    heapSort(pairs.data(), n);
    for (int32_t i = 1; i <= n; ++i) v(i) = pairs[static_cast<size_t>(i - 1)].dValue;
} catch (...) {
    BmRethrowWithCallpath("sortColumnVector()", kClass, BmStdConversion::Announce);
}

void SortingFuns::sortInts(OneDimensionArray<int32_t>& values)
try {
    const int32_t n = values.GetSize().GetDimension();
    std::vector<IndexedValues> pairs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) pairs[static_cast<size_t>(i)] = IndexedValues(i, static_cast<double>(values[i]));
    heapSort(pairs.data(), n);
    for (int32_t i = 0; i < n; ++i) values[i] = static_cast<int32_t>(pairs[static_cast<size_t>(i)].dValue);
} catch (...) {
    BmRethrowWithCallpath("sortInts()", kClass, BmStdConversion::Announce);
}
