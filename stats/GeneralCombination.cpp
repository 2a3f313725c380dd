// GeneralCombination: the enumeration steps and the binomial table.
#include "stats/GeneralCombination.h"

#include <vector>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"


namespace {

// Positions and subsets are enumerated one step at a time, with the caller holding the current
// state and passing it back for the next. The grid methods update the position vector in place and
// return whether it is admissible, with S giving the smallest position allowed after each grid
// index. The integer methods return a new array instead, and an empty one means that the
// enumeration has ended or the arguments do not fit. Elements and positions count from 1, although
// the arrays holding them are indexed from 0.
const char* const kClass = "GeneralCombination";

// The grid table is read at a grid index held as a double with an integral value.
double allowedAfter(const ColumnVector& S, double gridIndex) { return S(static_cast<int32_t>(gridIndex)); }

// The next position after one at `previous`: S(previous) when it lies beyond previous + 1,
// else previous + 1.
double nextAfter(const ColumnVector& S, double previous)
{
    const double allowed = allowedAfter(S, previous);
    return allowed > previous + 1 ? allowed : previous + 1;
}

} // namespace

// Puts the first position at 1 and each later one as early as S permits. With S = (3, 4, 5, 5, 5)
// and three positions this gives 1, 3, 5. A fourth would need 6, so it is set to 5 and the result
// is false.
bool GeneralCombination::firstGridCombination(ColumnVector& pos, const ColumnVector& S)
try {
    const int32_t k = pos.Nrows();
    const int32_t N = S.Nrows();
    if (k == 0) return true;
    pos(1) = 1;
    if (N < 1) {
        for (int32_t j = 1; j <= k; ++j) pos(j) = N;
        return false;
    }
    bool admissible = true;
    for (int32_t j = 2; j <= k; ++j) {
        pos(j) = nextAfter(S, pos(j - 1));
        if (pos(j) > N) {
            // Pulled back to N so that the next read of S stays inside the grid; the flag
            // remembers that the combination did not fit.
            pos(j) = N;
            admissible = false;
        }
    }
    return admissible;
} catch (...) {
    BmRethrowWithCallpath("firstGridCombination()", kClass, BmStdConversion::Announce);
}

bool GeneralCombination::nextGridCombination(ColumnVector& pos, const ColumnVector& S)
try {
    const int32_t k = pos.Nrows();
    const int32_t N = S.Nrows();
    if (k < 1) return false;
    for (int32_t j = k; j >= 1; --j) {
        // The largest value position j can take while leaving room for the k - j positions after
        // it. For N = 5 and k = 3 the limits are 3, 4 and 5.
        const double limit = N - k + j;
        // The rightmost position below its limit is raised. From 1, 3, 5 the third is at its limit
        // 5, so the second moves to 4 and the third is placed again at 5.
        if (pos(j) < limit) return advanceGridPosition(pos, S, j);
        if (pos(j) > limit) return false;
    }
    return false;
} catch (...) {
    BmRethrowWithCallpath("nextGridCombination()", kClass, BmStdConversion::Announce);
}

// Raises position j, then places all later ones as early as S allows. If they run past N, it
// retries one position further left. Positions before j are unchanged by a call, so the retry
// starts from intact values. After a false result the vector holds leftovers, not a combination.
bool GeneralCombination::advanceGridPosition(ColumnVector& pos, const ColumnVector& S, int32_t j)
try {
    const int32_t k = pos.Nrows();
    const int32_t N = S.Nrows();
    // Ends the recursion: no position is left to raise, so the enumeration is over.
    if (j == 0) return false;
    if (j >= 2) {
        const double allowed = allowedAfter(S, pos(j - 1));
        pos(j) = allowed > pos(j) + 1 ? allowed : pos(j) + 1;
    } else {
        pos(1) = pos(1) + 1;
    }
    bool admissible = true;
    for (int32_t i = j + 1; i <= k; ++i) {
        if (pos(i - 1) > N) {
            // Needed before the next line uses this position as an index into S. The loop carries
            // on only to fill the vector; the flag forces the retry afterwards.
            pos(i - 1) = N;
            admissible = false;
        }
        pos(i) = nextAfter(S, pos(i - 1));
    }
    if (pos(k) > N) {
        pos(k) = N;
        return advanceGridPosition(pos, S, j - 1);
    }
    if (!admissible) return advanceGridPosition(pos, S, j - 1);
    return true;
} catch (...) {
    BmRethrowWithCallpath("advanceGridPosition()", kClass, BmStdConversion::Announce);
}

// Finds the rightmost element below its maximum n - k + i, as a position counted from 1, or 0 for
// the last combination. For 1, 4, 5 out of 5 it returns 1, since 4 and 5 cannot grow.
int32_t GeneralCombination::findIncrementPosition(const OneDimensionArray<int32_t>& previous, int32_t k, int32_t n)
try {
    for (int32_t i = k; i >= 1; --i) {
        if (previous[i - 1] != n - k + i) return i;
    }
    return 0;
} catch (BmException& e) {
    e.AddCallpath("findIncrementPosition()", kClass);
    throw;
}

OneDimensionArray<int32_t> GeneralCombination::nextCombination(const OneDimensionArray<int32_t>& previous, int32_t k,
                                                               int32_t n)
try {
    OneDimensionArray<int32_t> result;
    if (k <= 0 || n <= 0 || k > n) return result;
    // An empty previous starts the enumeration at 1..k. The empty array returned at the end must
    // therefore not be passed back in, or the enumeration begins again.
    if (previous.GetSize().GetDimension() == 0) {
        result.initialize(k);
        for (int32_t i = 0; i < k; ++i) result[i] = i + 1;
        return result;
    }
    const int32_t at = findIncrementPosition(previous, k, n);
    if (at == 0) return result;
    result.initialize(k);
    for (int32_t i = 1; i < at; ++i) result[i - 1] = previous[i - 1];
    // The raised element and those after it become consecutive, the smallest continuation in
    // lexicographic order: 1, 4, 5 is followed by 2, 3, 4.
    for (int32_t i = at; i <= k; ++i) result[i - 1] = previous[at - 1] + 1 + (i - at);
    return result;
} catch (...) {
    BmRethrowWithCallpath("nextCombination()", kClass, BmStdConversion::Announce);
}

// Runs through all subsets of one size before going to the next. For n = 3 and kmax = 2 the order
// is 1; 2; 3; 1,2; 1,3; 2,3; then an empty array.
OneDimensionArray<int32_t> GeneralCombination::nextSubset(const OneDimensionArray<int32_t>& previous, int32_t kmax,
                                                          int32_t n)
try {
    OneDimensionArray<int32_t> result;
    if (kmax <= 0 || n <= 0 || kmax > n) return result;
    if (previous.GetSize().GetDimension() == 0) {
        result.initialize(1);
        result[0] = 1;
        return result;
    }
    const int32_t s = previous.GetSize().GetDimension();
    if (s > kmax) return result;
    result = nextCombination(previous, s, n);
    if (result.GetSize().GetDimension() != 0) return result;
    if (s < kmax) {
        // Size s is exhausted, so the next size starts from its first combination, 1..s + 1.
        result.initialize(s + 1);
        for (int32_t i = 0; i <= s; ++i) result[i] = i + 1;
    }
    return result;
} catch (...) {
    BmRethrowWithCallpath("nextSubset()", kClass, BmStdConversion::Announce);
}

// Keeps the elements of set whose positions are not listed, in one pass over both arrays. The
// positions must be distinct, ascending and within 1..a, because the result is sized a - b
// beforehand. Set 10, 20, 30, 40 with positions 2, 3 gives 10, 40.
OneDimensionArray<int32_t> GeneralCombination::complementSubset(const OneDimensionArray<int32_t>& set,
                                                                const OneDimensionArray<int32_t>& positions)
try {
    OneDimensionArray<int32_t> result;
    const int32_t a = set.GetSize().GetDimension();
    const int32_t b = positions.GetSize().GetDimension();
    if (a <= 0 || b < 0 || b >= a) return result;
    result.initialize(a - b);
    int32_t m = 0;
    int32_t next = 0;
    for (int32_t i = 1; i <= a; ++i) {
        // The test m >= b comes before positions[m] so that nothing is read past the last position
        // once all have been skipped.
        if (b == 0 || m >= b || positions[m] > i) {
            result[next++] = set[i - 1];
        } else {
            ++m;
        }
    }
    return result;
} catch (...) {
    BmRethrowWithCallpath("complementSubset()", kClass, BmStdConversion::Announce);
}

// The leader goes first and is not looked up in set; the other entries are the elements at the
// given positions. Set 10, 20, 30 with positions 1, 3 and leader 7 gives 7, 10, 30.
OneDimensionArray<int32_t> GeneralCombination::subsetWithLeader(const OneDimensionArray<int32_t>& set,
                                                                const OneDimensionArray<int32_t>& positions,
                                                                int32_t leader)
try {
    OneDimensionArray<int32_t> result;
    const int32_t a = set.GetSize().GetDimension();
    const int32_t b = positions.GetSize().GetDimension();
    if (b + 1 > a) return result;
    result.initialize(b + 1);
    result[0] = leader;
    for (int32_t i = 0; i < b; ++i) result[i + 1] = set[positions[i] - 1];
    return result;
} catch (...) {
    BmRethrowWithCallpath("subsetWithLeader()", kClass, BmStdConversion::Announce);
}

OneDimensionArray<int32_t> GeneralCombination::removeEndPoints(const OneDimensionArray<int32_t>& array)
try {
    OneDimensionArray<int32_t> result;
    const int32_t n = array.GetSize().GetDimension();
    // With two or fewer entries nothing lies between the ends, so the result is empty.
    if (n <= 2) return result;
    result.initialize(n - 2);
    for (int32_t i = 1; i < n - 1; ++i) result[i - 1] = array[i];
    return result;
} catch (...) {
    BmRethrowWithCallpath("removeEndPoints()", kClass, BmStdConversion::Announce);
}

// Frames the array with 0 and endValue; an empty array becomes just these two. removeEndPoints
// undoes it.
OneDimensionArray<int32_t> GeneralCombination::addEndPoints(const OneDimensionArray<int32_t>& array, int32_t endValue)
try {
    const int32_t n = array.GetSize().GetDimension();
    OneDimensionArray<int32_t> result(n + 2);
    result[0] = 0;
    for (int32_t i = 0; i < n; ++i) result[i + 1] = array[i];
    result[n + 1] = endValue;
    return result;
} catch (...) {
    BmRethrowWithCallpath("addEndPoints()", kClass, BmStdConversion::Announce);
}

void GeneralCombination::binomialTable(BmVector<BmVector<int32_t>>& table, int32_t n)
try {
    // A negative n leaves the table untouched.
    if (n < 0) return;
    // Pascal's rule needs only additions, so every value is exact as long as it fits 32 bits:
    // C(33, 16) = 1166803110 does, C(34, 17) = 2333606220 does not.
    if (n > kMaxBinomialN) {
        BmException::Generatef("Binomial table size (value=%d) is too large; its 32-bit values are exact up to %d.", kClass,
                               static_cast<int>(n), static_cast<int>(kMaxBinomialN));
    }
    // Takes the place of row 0, so that in a table passed in empty, row i comes after exactly i
    // elements. Elements are appended, so a table that already has content keeps it in front.
    table.AddElement(BmVector<int32_t>(static_cast<uint32_t>(n), 0u, 0));
    std::vector<int32_t> row = {1}; // Pascal's row 0, not stored
    for (int32_t i = 1; i <= n; ++i) {
        std::vector<int32_t> next(static_cast<size_t>(i) + 1, 1);
        // Only the interior is computed, as both ends are already 1: from 1, 3, 3, 1 the next row
        // is 1, 4, 6, 4, 1.
        for (int32_t j = 1; j < i; ++j) next[static_cast<size_t>(j)] = row[static_cast<size_t>(j - 1)] + row[static_cast<size_t>(j)];
        // Makes the new row the source for the next pass.
        row.swap(next);
        BmVector<int32_t> stored;
        for (int32_t value : row) stored.AddElement(value);
        table.AddElement(stored);
    }
} catch (...) {
    BmRethrowWithCallpath("binomialTable()", kClass, BmStdConversion::Announce);
}
