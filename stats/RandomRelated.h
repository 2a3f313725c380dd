// RandomRelated: uniform integers, shuffles and bootstrap samples drawn from the caller's generator.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "stats/RandomZeroToOne.h"

// Every draw comes from the generator passed in, which its owner has seeded; the numbers
// drawn and their order are part of reproducible results, so each function draws exactly
// as documented.
class RandomRelated {
public:
    // Uniform integer on [lo, hi]: one draw u, then trunc(u (hi - lo + 1) + lo).
    static int32_t uniformInt(ClassesRandomFuns::RandomZeroToOne& generator, int32_t lo, int32_t hi);

    // Fisher-Yates from the front: for i = 1..n-1, exchange v(i) with v(uniformInt(i, n)).
    // n - 1 draws; nothing is drawn for 0 or 1 rows.
    static void shuffle(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& v);

    // groups[g] lists the 1-based rows of group g. Position by position (up to the smallest
    // group's size), the values at that position of all groups are shuffled among the groups;
    // every other row keeps its value.
    static void shuffleAcrossGroups(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& y,
                                    const OneDimensionArray<OneDimensionArray<int32_t>>& groups);

    // As shuffleAcrossGroups for numberOfBlocks consecutive equal blocks of y; the rows of y
    // must be a multiple of numberOfBlocks.
    static void shuffleAcrossBlocks(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& y,
                                    int32_t numberOfBlocks);

    // n draws with replacement from y.
    static ColumnVector bootstrapSample(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& y);
};
