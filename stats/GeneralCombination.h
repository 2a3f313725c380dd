// GeneralCombination: grid placements of bendmarks, combinations, subsets and the binomial table.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"

// Each enumeration keeps its whole state in the caller's current combination: pass the
// current one in, get the next one back. Combinations, subsets and positions are increasing
// 1-based element numbers; an empty array starts an enumeration and an empty result ends it.
class GeneralCombination {
public:
    // pos holds k grid indices; S(g) (N entries) is the smallest grid index allowed for the
    // next bendmark after one at g. The first placement; false when it is not admissible.
    static bool firstGridCombination(ColumnVector& pos, const ColumnVector& S);
    // The next admissible placement in lexicographic order; false when there is none.
    static bool nextGridCombination(ColumnVector& pos, const ColumnVector& S);
    // The step both of the above use: advance position j (0..k) and refill the ones after it.
    static bool advanceGridPosition(ColumnVector& pos, const ColumnVector& S, int32_t j);

    // The next k-element subset of {1..n}; empty when exhausted or for invalid counts.
    static OneDimensionArray<int32_t> nextCombination(const OneDimensionArray<int32_t>& previous, int32_t k,
                                                      int32_t n);
    // The 1-based position that nextCombination increments; 0 when every element is at its
    // maximum.
    static int32_t findIncrementPosition(const OneDimensionArray<int32_t>& previous, int32_t k, int32_t n);
    // The next non-empty subset of {1..n} with at most kmax elements, all subsets of one size
    // before the next size.
    static OneDimensionArray<int32_t> nextSubset(const OneDimensionArray<int32_t>& previous, int32_t kmax,
                                                 int32_t n);

    // The elements of set whose 1-based positions are not listed (positions increasing).
    static OneDimensionArray<int32_t> complementSubset(const OneDimensionArray<int32_t>& set,
                                                       const OneDimensionArray<int32_t>& positions);
    // leader, then the elements of set at the listed 1-based positions.
    static OneDimensionArray<int32_t> subsetWithLeader(const OneDimensionArray<int32_t>& set,
                                                       const OneDimensionArray<int32_t>& positions, int32_t leader);
    static OneDimensionArray<int32_t> removeEndPoints(const OneDimensionArray<int32_t>& array);
    static OneDimensionArray<int32_t> addEndPoints(const OneDimensionArray<int32_t>& array, int32_t endValue);

    // Appends n + 1 rows: a row of n zeros, then rows 1..n of Pascal's triangle. The values are
    // 32-bit, exact up to n = kMaxBinomialN; a larger n is refused.
    static void binomialTable(BmVector<BmVector<int32_t>>& table, int32_t n);
    static constexpr int32_t kMaxBinomialN = 33;
};
