// Tables of Hudson's method: index rules and sizes.
#include "engine/bmCalculator_hudsonTables.h"

#include <string>

#include "foundation/BmException.h"
#include <cstdint>

namespace {

// Holds Hudson's method tables as ragged arrays: line fits addressed by a run (i, j) of
// observations, and placements addressed by (k, p). The constructors size every row up front, and
// the accessors turn 1-based record numbers into 0-based offsets in a vector of rows.
// CountPlacements supplies both the limit check and the row lengths of the placement table, so the
// two cannot disagree. Errors travel as BmException, and the table methods add their own callpath
// entry before rethrowing.
[[noreturn]] void OutOfBounds(const char* what, int64_t a, int64_t b)
{
    const std::string msg = std::string(what) + "(" + std::to_string(a) + "," + std::to_string(b) + ") is out of bounds.";
    throw BmException(msg.c_str(), "");
}

}  // namespace

bmUpperTriangularMatrix::bmUpperTriangularMatrix(int32_t n, int32_t m)
try {
    const int32_t rows = n > 1 ? n - 1 : 0;
    for (int32_t i = 1; i <= rows; ++i) {
        // Row i runs from record (i, i+1) to (i, m+1), so each row is one shorter than the last:
        // with m = 4, row 1 has 4 entries and row 3 has 2.
        const int32_t len = m - i + 1;
        m_rows.AddElement(BmVector<bmPartition>(static_cast<uint32_t>(len > 0 ? len : 0), 0u, bmPartition{}));
    }
} catch (BmException& e) {
    e.AddCallpath("bmUpperTriangularMatrix()", "bmUpperTriangularMatrix");
    throw;
}

bmPartition& bmUpperTriangularMatrix::GetPartition(int32_t i, int32_t j)
try {
    if (i < 1 || i > GetNumRows() + 1 || j <= i) OutOfBounds("Partition", i, j);
    const BmVector<bmPartition>& first = m_rows.GetElement(0u);
    // All rows end at the same column, m + 1, which is the length of row 1 plus one.
    if (j > static_cast<int32_t>(first.GetNumElements()) + 1) OutOfBounds("Partition", i, j);
    return m_rows.GetElement(static_cast<uint32_t>(i - 1)).GetElement(static_cast<uint32_t>(j - i - 1));
} catch (BmException& e) {
    e.AddCallpath("GetPartition()", "bmUpperTriangularMatrix");
    throw;
}

int64_t bmQMatrix::CountPlacements(int32_t n, int32_t nEnd, int32_t nBetween, int32_t k)
{
    if (k < 0) return 0;
    if (k == 0) return 1;
    // Reserving the end and spacing observations turns the count into a free choice of k from top.
    // With n = 20, nEnd = 2, nBetween = 2 and k = 2, top = 20 - 4 - 1 - 3 = 12, giving C(12, 2) =
    // 66.
    const int64_t top = static_cast<int64_t>(n) - 2 * static_cast<int64_t>(nEnd) - 1 -
                        static_cast<int64_t>(k - 1) * (static_cast<int64_t>(nBetween) + 1);
    if (top < k) return 0;
    // C(top, k) by the multiplicative rule; every partial quotient is whole.
    int64_t c = 1;
    for (int64_t i = 1; i <= k; ++i) {
        const int64_t num = top - k + i;
        // Saturates instead of overflowing; the constructor then finds the value above
        // kMaxRowLength and refuses the table. For C(12, 2) the factors are 11 and 12: 11, then 11
        // * 12 / 2 = 66.
        if (c > INT64_MAX / num) return INT64_MAX;
        c = c * num / i;
    }
    return c;
}

bmQMatrix::bmQMatrix(int16_t K, int32_t n, int32_t nEnd, int32_t nBetween)
try {
    if (K < 0) BmException::Generatef("Maximum number of bendmarks (value=%d) must not be negative.", "bmQMatrix", K);
    // Every row is checked before anything is allocated.
    for (int32_t k = 1; k <= K; ++k) {
        const int64_t count = CountPlacements(n, nEnd, nBetween, k);
        if (count > kMaxRowLength)
            BmException::Generatef("Number of placements of %d bendmarks on %d observations (value=%lld) exceeds the "
                                   "limit of %lld.",
                                   "bmQMatrix", static_cast<int>(k), static_cast<int>(n),
                                   static_cast<long long>(count), static_cast<long long>(kMaxRowLength));
    }
    for (int32_t k = 1; k <= K; ++k)
        m_rows.AddElement(BmVector<bmQ>(static_cast<uint32_t>(CountPlacements(n, nEnd, nBetween, k)), 0u, bmQ{}));
    m_rows.AddElement(BmVector<bmQ>());
} catch (BmException& e) {
    // The rows built so far are released with the members.
    e.AddCallpath("bmQMatrix()", "bmQMatrix");
    throw;
}

bmQ& bmQMatrix::GetQ(int16_t k, int32_t p)
try {
    if (k < 1) OutOfBounds("Q", k, p);
    return m_rows.GetElement(static_cast<uint32_t>(k - 1)).GetElement(static_cast<uint32_t>(p - 1));
} catch (BmException& e) {
    e.AddCallpath("GetQ()", "bmQMatrix");
    throw;
}

int32_t bmQMatrix::GetRowLength(int16_t k)
try {
    if (k < 1) OutOfBounds("Q", k, 0);
    return static_cast<int32_t>(m_rows.GetElement(static_cast<uint32_t>(k - 1)).GetNumElements());
} catch (BmException& e) {
    e.AddCallpath("GetRowLength()", "bmQMatrix");
    throw;
}
