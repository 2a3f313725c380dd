// RandomRelated: the integer draw and the shuffles of the permutation tests.
#include "stats/RandomRelated.h"

#include <algorithm>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"

using ClassesRandomFuns::RandomZeroToOne;

namespace {
// Draws random integers and builds permutations and resamples from them. All randomness comes from
// the caller's generator through the integer draw, so the same generator state and the same order
// of calls reproduce the same results. The group and block shuffles gather one value per group,
// shuffle these and put them back, working on a copy that replaces the input at the end.
const char* const kClass = "RandomRelated";
}

int32_t RandomRelated::uniformInt(RandomZeroToOne& generator, int32_t lo, int32_t hi)
try {
    if (hi < lo) {
        BmException::Generatef("Upper bound of a random integer (value=%d) is below its lower bound (value=%d).",
                               kClass, static_cast<int>(hi), static_cast<int>(lo));
    }
    const double u = generator.Generate();
    // The width is hi - lo + 1; taken in 64 bits it is the same number wherever 32 bits
    // hold it, and it stays right for the widest ranges, where 32 bits would wrap.
    const int64_t width = static_cast<int64_t>(hi) - static_cast<int64_t>(lo) + 1;
    // For lo = 1 and hi = 6 the width is 6: u = 0.5 gives 4, and a u just below 1 gives 6.
    const double r = u * static_cast<double>(width) + static_cast<double>(lo);
    return static_cast<int32_t>(static_cast<int64_t>(r));
} catch (BmException& e) {
    e.AddCallpath("uniformInt()", kClass);
    throw;
}

void RandomRelated::shuffle(RandomZeroToOne& generator, ColumnVector& v)
try {
    const int32_t n = v.Nrows();
    // Position i receives one of the values still unplaced, i to n. j = i must stay possible, or
    // some orders could never occur. This takes n - 1 draws, and none for n below 2.
    for (int32_t i = 1; i <= n - 1; ++i) {
        const int32_t j = uniformInt(generator, i, n);
        const double swap = v(i);
        v(i) = v(j);
        v(j) = swap;
    }
} catch (...) {
    BmRethrowWithCallpath("shuffle()", kClass, BmStdConversion::Announce);
}

void RandomRelated::shuffleAcrossGroups(RandomZeroToOne& generator, ColumnVector& y,
                                        const OneDimensionArray<OneDimensionArray<int32_t>>& groups)
try {
    const int32_t G = groups.GetSize().GetDimension();
    // Has to come before groups[0] is read.
    if (G == 0) return;
    int32_t m = groups[0].GetSize().GetDimension();
    for (int32_t g = 1; g < G; ++g) m = std::min(m, groups[g].GetSize().GetDimension());
    // Starts as a copy because positions beyond the smallest group are not exchanged. With groups
    // {1, 2, 3} and {4, 5}, elements 1 and 4 are shuffled, then 2 and 5, while 3 stays.
    ColumnVector T(y);
    ColumnVector w(G);
    for (int32_t k = 0; k < m; ++k) {
        for (int32_t g = 0; g < G; ++g) w(g + 1) = y(groups[g][k]);
        shuffle(generator, w);
        for (int32_t g = 0; g < G; ++g) T(groups[g][k]) = w(g + 1);
    }
    y = T;
} catch (...) {
    BmRethrowWithCallpath("shuffleAcrossGroups()", kClass, BmStdConversion::Announce);
}

void RandomRelated::shuffleAcrossBlocks(RandomZeroToOne& generator, ColumnVector& y, int32_t numberOfBlocks)
try {
    const int32_t n = y.Nrows();
    // The sign test comes first so that the remainder never divides by zero.
    if (numberOfBlocks <= 0 || n % numberOfBlocks != 0) {
        BmException::Generatef("Cannot split %d values into %d equal blocks.", kClass, static_cast<int>(n),
                               static_cast<int>(numberOfBlocks));
    }
    const int32_t G = numberOfBlocks;
    const int32_t L = n / G;
    ColumnVector T(n);
    T = 0.0;
    ColumnVector w(G);
    for (int32_t k = 1; k <= L; ++k) {
        // Collects the k-th value of each block: 6 values in 2 blocks pair positions 1 and 4, 2
        // and 5, 3 and 6.
        for (int32_t g = 1; g <= G; ++g) w(g) = y(k + (g - 1) * L);
        shuffle(generator, w);
        for (int32_t g = 1; g <= G; ++g) T(k + (g - 1) * L) = w(g);
    }
    y = T;
} catch (...) {
    BmRethrowWithCallpath("shuffleAcrossBlocks()", kClass, BmStdConversion::Announce);
}

ColumnVector RandomRelated::bootstrapSample(RandomZeroToOne& generator, const ColumnVector& y)
try {
    const int32_t n = y.Nrows();
    ColumnVector r(n);
    // Draws with replacement, so values can repeat or be absent. An empty y makes no draw.
    for (int32_t i = 1; i <= n; ++i) r(i) = y(uniformInt(generator, 1, n));
    return r;
} catch (...) {
    BmRethrowWithCallpath("bootstrapSample()", kClass, BmStdConversion::Announce);
}
