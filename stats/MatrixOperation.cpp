// MatrixOperation: the LDL' generalised inverse and the stacking, splitting and indexing helpers.
#include "stats/MatrixOperation.h"

#include <cmath>
#include <vector>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"


namespace {

// Inverts symmetric matrices, singular ones included, through a factorisation held in one square
// work array, and rearranges vectors, matrices and index lists. The inversion factors its input,
// inverts the factors in the same storage and copies the outcome out at the end. The other
// functions keep no state between calls; some build on each other, with a counting helper sizing
// the target before a loop fills it. Matrix and vector subscripts start at 1 and array subscripts
// at 0, so loops shift by one where the two meet.
const char* const kClass = "MatrixOperation";
// A fraction, not an absolute limit: with a diagonal element of 4, a pivot is dropped once its
// size falls below 4e-8.
constexpr double kPivotTolerance = 1e-8;

// The work matrix as a plain row-major array: the decomposition is an inner loop.
struct Work {
    int32_t n;
    std::vector<double> w;
    // Takes 1-based subscripts like Matrix does; with n = 3, element (2, 3) is w[5].
    double& operator()(int32_t r, int32_t c) { return w[static_cast<size_t>(r - 1) * n + static_cast<size_t>(c - 1)]; }
};

void copyOut(Work& W, Matrix& G)
{
    G.ReSize(W.n, W.n);
    for (int32_t r = 1; r <= W.n; ++r)
        for (int32_t c = 1; c <= W.n; ++c) G(r, c) = W(r, c);
}

} // namespace

bool MatrixOperation::generalizedInverse(const SymmetricMatrix& A, Matrix& G, int16_t& rank)
try {
    // The limit is the largest int16_t, so rank can count every pivot.
    if (A.Nrows() > 32767) {
        BmException::Generatef("Matrix size (value=%d) is out of range for a generalized inverse, [0, 32767].",
                               kClass, static_cast<int>(A.Nrows()));
    }
    const int32_t n = A.Nrows();
    Work W{n, std::vector<double>(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0)};
    rank = 0;
    bool failed = false;

    // Decomposition. Below the diagonal W holds the unit-lower factor L, on it the
    // reciprocal pivots, above it the unscaled entries L(j, i) d(i). The sums subtract their
    // products one at a time in index order.
    for (int32_t i = 1; i <= n && !failed; ++i) {
        const double a = A(i, i);
        double d = a;
        // W(i, k) is L(i, k) and W(k, i) is L(i, k) d(k), so their product is the share of pivot k
        // in A(i, i). Both were stored by the earlier steps k.
        for (int32_t k = 1; k < i; ++k) d -= W(i, k) * W(k, i);
        // Relative to the diagonal element of A, not to the running pivot.
        if (a * kPivotTolerance > std::fabs(d) || a == 0.0) {
            // Clears what earlier steps stored in row and column i, so this index adds nothing to
            // later pivots or to the inversion.
            for (int32_t j = 1; j <= n; ++j) {
                W(i, j) = 0.0;
                W(j, i) = 0.0;
            }
            continue;
        }
        if (d < 0.0) {
            failed = true;
            break;
        }
        ++rank;
        const double reciprocal = 1.0 / d;
        W(i, i) = reciprocal;
        for (int32_t j = i + 1; j <= n; ++j) {
            double value = A(i, j);
            for (int32_t k = 1; k < i; ++k) value -= W(k, i) * W(j, k);
            W(i, j) = value;
            W(j, i) = reciprocal * value;
        }
    }
    // On failure rank holds the number of pivots accepted before the negative one.
    if (failed) {
        copyOut(W, G);
        return false;
    }

    // Only the reciprocal pivots may remain on and above the diagonal, because the inversion reads
    // W(r, c) as its starting value delta(r, c) / d(r). L below the diagonal is still needed.
    for (int32_t r = 1; r <= n; ++r)
        for (int32_t c = r + 1; c <= n; ++c) W(r, c) = 0.0;

    // Inversion of the factors in place: Z(r, c) = delta(r, c) / d(r) - sum over k > r of
    // L(k, r) Z(k, c), for the upper triangle, reading Z(k, c) for k > c from row c.
    for (int32_t c = n; c >= 1; --c) {
        for (int32_t r = c; r >= 1; --r) {
            double value = W(r, c);
            for (int32_t t = r + 1; t <= c; ++t) value -= W(t, c) * W(t, r);
            // W(c, u) stands in for Z(u, c), which is equal by symmetry; the place (u, c) itself
            // still holds an entry of L.
            for (int32_t u = c + 1; u <= n; ++u) value -= W(c, u) * W(u, r);
            W(r, c) = value;
        }
    }
    // Mirroring overwrites L, so it has to wait until the whole upper triangle is done.
    for (int32_t a = 1; a <= n; ++a)
        for (int32_t b = a + 1; b <= n; ++b) W(b, a) = W(a, b);
    copyOut(W, G);
    return true;
} catch (...) {
    BmRethrowWithCallpath("generalizedInverse()", kClass, BmStdConversion::Announce);
}

Matrix MatrixOperation::identityMatrix(int32_t n)
try {
    if (n < 0) BmException::Generatef("Identity matrix size (value=%d) must not be negative.", kClass, static_cast<int>(n));
    Matrix I(n, n);
    // The fill must precede the ones on the diagonal, which it would otherwise wipe out. Size 0 is
    // accepted and gives an empty matrix.
    I = 0.0;
    for (int32_t i = 1; i <= n; ++i) I(i, i) = 1.0;
    return I;
} catch (...) {
    BmRethrowWithCallpath("identityMatrix()", kClass, BmStdConversion::Announce);
}

int32_t MatrixOperation::totalRows(const OneDimensionArray<ColumnVector>& vectors)
try {
    int32_t total = 0;
    for (int32_t i = 0; i < vectors.GetSize().GetDimension(); ++i) total += vectors[i].Nrows();
    return total;
} catch (BmException& e) {
    // Adds this function to the call path and passes the same exception on; other exception types
    // do not enter this handler.
    e.AddCallpath("totalRows()", kClass);
    throw;
}

ColumnVector MatrixOperation::stackVectors(const OneDimensionArray<ColumnVector>& vectors)
try {
    ColumnVector v;
    stackVectorsInto(v, vectors);
    return v;
} catch (...) {
    BmRethrowWithCallpath("stackVectors()", kClass, BmStdConversion::Announce);
}

void MatrixOperation::stackVectorsInto(ColumnVector& v, const OneDimensionArray<ColumnVector>& vectors)
try {
    // v is resized before the parts are read, so it must not be an element of vectors.
    v.ReSize(totalRows(vectors));
    int32_t row = 0;
    for (int32_t i = 0; i < vectors.GetSize().GetDimension(); ++i) {
        const ColumnVector& part = vectors[i];
        // row runs on across the parts: vectors of 2 and 3 rows fill rows 1 to 2 and 3 to 5.
        for (int32_t r = 1; r <= part.Nrows(); ++r) v(++row) = part(r);
    }
} catch (...) {
    BmRethrowWithCallpath("stackVectorsInto()", kClass, BmStdConversion::Announce);
}

OneDimensionArray<ColumnVector> MatrixOperation::splitVector(const ColumnVector& v, int32_t k)
try {
    if (k <= 0) BmException::Generatef("Number of parts (value=%d) must be positive.", kClass, static_cast<int>(k));
    // Integer division: 7 rows in 3 parts give L = 2, and row 7 is not copied. With fewer rows
    // than parts, L is 0 and each part is empty.
    const int32_t L = v.Nrows() / k;
    OneDimensionArray<ColumnVector> parts(k);
    for (int32_t i = 0; i < k; ++i) {
        ColumnVector part(L);
        for (int32_t r = 1; r <= L; ++r) part(r) = v(i * L + r);
        parts[i] = part;
    }
    return parts;
} catch (...) {
    BmRethrowWithCallpath("splitVector()", kClass, BmStdConversion::Announce);
}

// Undoes stackVectors when given the same pattern. v needs at least as many rows as the pattern
// has in total; further rows are ignored.
void MatrixOperation::splitVectorLike(OneDimensionArray<ColumnVector>& parts,
                                      const OneDimensionArray<ColumnVector>& pattern, const ColumnVector& v)
try {
    const int32_t count = pattern.GetSize().GetDimension();
    OneDimensionArray<ColumnVector> result(count);
    int32_t row = 0;
    for (int32_t i = 0; i < count; ++i) {
        ColumnVector part(pattern[i].Nrows());
        for (int32_t r = 1; r <= part.Nrows(); ++r) part(r) = v(++row);
        result[i] = part;
    }
    // Assigned last, so parts may be the same object as pattern.
    parts = result;
} catch (...) {
    BmRethrowWithCallpath("splitVectorLike()", kClass, BmStdConversion::Announce);
}

ColumnVector MatrixOperation::subtractVectors(const ColumnVector& a, const ColumnVector& b)
try {
    ColumnVector r(a.Nrows());
    // b needs at least as many rows as a; its further rows are not read.
    for (int32_t i = 1; i <= a.Nrows(); ++i) r(i) = a(i) - b(i);
    return r;
} catch (...) {
    BmRethrowWithCallpath("subtractVectors()", kClass, BmStdConversion::Announce);
}

ColumnVector MatrixOperation::elementPower(const ColumnVector& v, double power)
try {
    ColumnVector r(v.Nrows());
    // Follows std::pow: power 0 gives 1 for each element, and a negative element with a fractional
    // power gives NaN.
    for (int32_t i = 1; i <= v.Nrows(); ++i) r(i) = std::pow(v(i), power);
    return r;
} catch (...) {
    BmRethrowWithCallpath("elementPower()", kClass, BmStdConversion::Announce);
}

Matrix MatrixOperation::subMatrixByIndex(const OneDimensionArray<int32_t>& rows, const OneDimensionArray<int32_t>& cols,
                                         const Matrix& M)
try {
    const int32_t nr = rows.GetSize().GetDimension();
    const int32_t nc = cols.GetSize().GetDimension();
    // First every row with the chosen columns, then the chosen rows of that.
    Matrix work(M.Nrows(), nc);
    for (int32_t j = 1; j <= nc; ++j)
        for (int32_t i = 1; i <= M.Nrows(); ++i) work(i, j) = M(i, cols[j - 1]);
    Matrix R(nr, nc);
    // With rows {3, 1} and cols {2}, work is column 2 of M, and R holds M(3, 2) above M(1, 2).
    for (int32_t i = 1; i <= nr; ++i)
        for (int32_t j = 1; j <= nc; ++j) R(i, j) = work(rows[i - 1], j);
    return R;
} catch (...) {
    BmRethrowWithCallpath("subMatrixByIndex()", kClass, BmStdConversion::Announce);
}

Matrix MatrixOperation::subMatrixByIndexGroups(const OneDimensionArray<OneDimensionArray<int32_t>>& groups,
                                               const Matrix& M)
try {
    OneDimensionArray<int32_t> all(totalIndexCount(groups));
    int32_t next = 0;
    for (int32_t g = 0; g < groups.GetSize().GetDimension(); ++g)
        for (int32_t i = 0; i < groups[g].GetSize().GetDimension(); ++i) all[next++] = groups[g][i];
    // One list serves for rows and columns, so each group becomes a diagonal block and a symmetric
    // M stays symmetric. Groups {1, 3} and {2} give the order 1, 3, 2.
    return subMatrixByIndex(all, all, M);
} catch (...) {
    BmRethrowWithCallpath("subMatrixByIndexGroups()", kClass, BmStdConversion::Announce);
}

int32_t MatrixOperation::totalIndexCount(const OneDimensionArray<OneDimensionArray<int32_t>>& groups)
try {
    int32_t total = 0;
    for (int32_t g = 0; g < groups.GetSize().GetDimension(); ++g) total += groups[g].GetSize().GetDimension();
    return total;
} catch (BmException& e) {
    e.AddCallpath("totalIndexCount()", kClass);
    throw;
}

void MatrixOperation::clearFlags(OneDimensionArray<bool>& flags, int32_t n)
try {
    // A negative n is turned into 0 before the array is sized.
    flags.initialize(n > 0 ? n : 0);
    for (int32_t i = 0; i < flags.GetSize().GetDimension(); ++i) flags[i] = false;
} catch (...) {
    BmRethrowWithCallpath("clearFlags()", kClass, BmStdConversion::Announce);
}

MatrixOperation::NestedList MatrixOperation::toVectorOfVectors(const OneDimensionArray<int32_t>& values)
try {
    NestedList lists;
    BmVector<int32_t> inner;
    for (int32_t i = 0; i < values.GetSize().GetDimension(); ++i) inner.AddElement(values[i]);
    // Added even when values is empty, so the result has exactly one inner list.
    lists.AddElement(inner);
    return lists;
} catch (...) {
    BmRethrowWithCallpath("toVectorOfVectors()", kClass, BmStdConversion::Announce);
}

MatrixOperation::NestedList MatrixOperation::toVectorOfVectors(
    const OneDimensionArray<OneDimensionArray<int32_t>>& groups)
try {
    NestedList lists;
    for (int32_t g = 0; g < groups.GetSize().GetDimension(); ++g) {
        BmVector<int32_t> inner;
        for (int32_t i = 0; i < groups[g].GetSize().GetDimension(); ++i) inner.AddElement(groups[g][i]);
        // An empty group still adds its empty list, which keeps list positions equal to group
        // positions.
        lists.AddElement(inner);
    }
    return lists;
} catch (...) {
    BmRethrowWithCallpath("toVectorOfVectors()", kClass, BmStdConversion::Announce);
}

Matrix MatrixOperation::vectorOfVectorsToMatrix(const NestedList& lists)
try {
    const int32_t rows = static_cast<int32_t>(lists.GetNumElements());
    int32_t cols = 0;
    // A first pass finds the width, as the matrix must have its full size before filling. Lists
    // {1, 2, 3} and {4} give the rows 1 2 3 and 4 0 0.
    for (const BmVector<int32_t>& inner : lists) {
        if (static_cast<int32_t>(inner.GetNumElements()) > cols) cols = static_cast<int32_t>(inner.GetNumElements());
    }
    Matrix R(rows, cols);
    R = 0.0;
    int32_t i = 0;
    for (const BmVector<int32_t>& inner : lists) {
        ++i;
        int32_t j = 0;
        for (int32_t value : inner) R(i, ++j) = static_cast<double>(value);
    }
    return R;
} catch (...) {
    BmRethrowWithCallpath("vectorOfVectorsToMatrix()", kClass, BmStdConversion::Announce);
}
