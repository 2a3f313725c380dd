// BmMatrix: storage, checks and the Eigen-backed products, LU inverse, solve and determinants.
#include "foundation/BmMatrix.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <Eigen/Core>
#include <Eigen/LU>

namespace {

using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using MapC = Eigen::Map<const RowMat>;
using MapM = Eigen::Map<RowMat>;

// The largest number of values one matrix may hold: indexes and counts are int32.
constexpr int64_t kMaxElements = std::numeric_limits<int32_t>::max();

[[noreturn]] void RaiseDimension(const std::string& message, const char* source)
{
    throw BmMatrixDimensionException(message, source);
}

// op is the operator as the caller wrote it, so a message reads like "Incompatible dimensions for
// +: 2 x 3 and 3 x 2".
[[noreturn]] void RaiseIncompatible(const char* op, const GeneralMatrix& a, const GeneralMatrix& b,
                                    const char* source)
{
    RaiseDimension(BmFormatText("Incompatible dimensions for %s: %d x %d and %d x %d", op,
                                static_cast<int>(a.Nrows()), static_cast<int>(a.Ncols()),
                                static_cast<int>(b.Nrows()), static_cast<int>(b.Ncols())),
                   source);
}

// Both bounds are inclusive. For an empty dimension the printed range is [1, 0], which holds no
// valid index.
[[noreturn]] void RaiseRange(const char* what, int32_t value, int32_t low, int32_t high, const char* source)
{
    throw BmMatrixIndexException(BmFormatText("%s (value=%d) is out of range, [%d, %d]", what,
                                              static_cast<int>(value), static_cast<int>(low),
                                              static_cast<int>(high)),
                                 source);
}

void RequireSquare(const GeneralMatrix& m, const char* source)
{
    if (m.Nrows() != m.Ncols())
        RaiseDimension(BmFormatText("The matrix is not square: %d x %d", static_cast<int>(m.Nrows()),
                                    static_cast<int>(m.Ncols())),
                       source);
}

// The map is a window on the matrix's own row-major storage, without a copy. It must not outlive
// the matrix or a change of its size.
MapC View(const GeneralMatrix& m) { return MapC(m.Store(), m.Nrows(), m.Ncols()); }

// LU with partial pivoting of a square matrix; the first zero pivot (1-based
// column) or 0 when there is none.
struct Factorisation {
    Eigen::PartialPivLU<RowMat> lu;
    int32_t zeroPivot = 0;
};

// Needs a square matrix and a fresh Factorisation, since zeroPivot is written only when a zero is
// found. The test is for exact zero, so a nearly singular matrix passes. For rows (1, 2) and (2,
// 4) the second row is the first pivot row and 2 - 0.5 * 4 leaves 0, so zeroPivot is 2.
void Factorise(const GeneralMatrix& m, Factorisation& f)
{
    f.lu.compute(View(m));
    const auto& d = f.lu.matrixLU();
    for (int32_t k = 0; k < m.Nrows(); ++k) {
        if (d(k, k) == 0.0) {
            f.zeroPivot = k + 1;
            return;
        }
    }
}

[[noreturn]] void RaiseSingular(const GeneralMatrix& m, int32_t pivot, const char* source)
{
    throw BmMatrixSingularException(
        BmFormatText("The matrix is singular: the pivot of column %d of the %d x %d matrix is 0",
                     static_cast<int>(pivot), static_cast<int>(m.Nrows()), static_cast<int>(m.Ncols())),
        source);
}

// For these kinds the determinant is the product of the diagonal, which lets the determinant
// functions skip the factorisation. This relies on the elements outside the shape being stored as
// zeros.
bool IsTriangularKind(GeneralMatrix::Kind k)
{
    return k == GeneralMatrix::KindUpper || k == GeneralMatrix::KindLower || k == GeneralMatrix::KindDiagonal;
}

// The names appear in error sources, so a vector or a special shape reports itself under its own
// class even when used through a base reference.
const char* KindName(GeneralMatrix::Kind k)
{
    switch (k) {
    case GeneralMatrix::KindColumn: return "ColumnVector";
    case GeneralMatrix::KindRow: return "RowVector";
    case GeneralMatrix::KindSymmetric: return "SymmetricMatrix";
    case GeneralMatrix::KindUpper: return "UpperTriangularMatrix";
    case GeneralMatrix::KindLower: return "LowerTriangularMatrix";
    case GeneralMatrix::KindDiagonal: return "DiagonalMatrix";
    default: return "Matrix";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------

BmMatrixException::BmMatrixException(const std::string& message, const char* source)
    : BmException(message.c_str(), source)
{
}

// BmException is a virtual base, so the most derived class constructs it and the same call inside
// BmMatrixException is skipped. Each class below therefore passes message and source to both;
// leaving out the first would lose them.
BmMatrixIndexException::BmMatrixIndexException(const std::string& message, const char* source)
    : BmException(message.c_str(), source), BmMatrixException(message, source)
{
}

BmMatrixDimensionException::BmMatrixDimensionException(const std::string& message, const char* source)
    : BmException(message.c_str(), source), BmMatrixException(message, source)
{
}

BmMatrixVectorException::BmMatrixVectorException(const std::string& message, const char* source)
    : BmException(message.c_str(), source), BmMatrixDimensionException(message, source)
{
}

BmMatrixSingularException::BmMatrixSingularException(const std::string& message, const char* source)
    : BmException(message.c_str(), source), BmMatrixException(message, source)
{
}

// A determinant of 0 is held as sign 0 with log 0, and exp(0) would turn that into 1, so the sign
// is tested first. Sign -1 with log 6 (natural) gives -6. A large logarithm overflows to infinity,
// which is why callers may prefer to keep the pair.
double LogAndSign::Value() const { return m_sign == 0 ? 0.0 : m_sign * std::exp(m_log); }

// ---------------------------------------------------------------------------------
// GeneralMatrix

GeneralMatrix::GeneralMatrix(Kind kind, int32_t rows, int32_t cols, const char* source) : m_kind(kind)
{
    SetSize(rows, cols, source);
}

void GeneralMatrix::SetSize(int32_t rows, int32_t cols, const char* source)
{
    if (rows < 0 || cols < 0)
        RaiseDimension(BmFormatText("Matrix dimensions (%d x %d) must not be negative", static_cast<int>(rows),
                                    static_cast<int>(cols)),
                       source);
    // The product is taken in 64 bits because it can overflow int32: 50000 x 50000 is 2500000000,
    // above the limit of 2147483647, and is refused here.
    const int64_t n = static_cast<int64_t>(rows) * static_cast<int64_t>(cols);
    if (n > kMaxElements)
        RaiseDimension(BmFormatText("Matrix dimensions (%d x %d) exceed the limit of %lld elements",
                                    static_cast<int>(rows), static_cast<int>(cols),
                                    static_cast<long long>(kMaxElements)),
                       source);
    // Old values are not kept; every element becomes 0. The dimensions change after the storage
    // does, so a failed allocation leaves them as they were, and a refused size changes nothing at
    // all.
    m_data.assign(static_cast<size_t>(n), 0.0);
    m_rows = rows;
    m_cols = cols;
}

// Copies storage and dimensions but not the kind: the target stays the class it is. No shape is
// checked here, so the caller must know that the dimensions suit its kind.
void GeneralMatrix::TakeValues(const GeneralMatrix& other)
{
    if (this == &other) return;
    m_data = other.m_data;
    m_rows = other.m_rows;
    m_cols = other.m_cols;
}

void GeneralMatrix::TakeValues(GeneralMatrix&& other)
{
    if (this == &other) return;
    m_data = std::move(other.m_data);
    m_rows = other.m_rows;
    m_cols = other.m_cols;
    // The emptied source must still satisfy rows * columns == stored values and the shape of its
    // own kind: a row vector is left as 1 x 0, a column vector as 0 x 1, anything else as 0 x 0.
    other.m_data.clear();
    other.m_rows = other.m_kind == KindRow ? 1 : 0;
    other.m_cols = other.m_kind == KindColumn ? 1 : 0;
}

void GeneralMatrix::FillAll(double value) { std::fill(m_data.begin(), m_data.end(), value); }

// Called once an index is known to be bad. base is 1 for operator() and 0 for element access; with
// three rows the reported range is [1, 3] or [0, 2].
void GeneralMatrix::RaiseIndex(int32_t i, int32_t j, int base, const char* method) const
{
    const std::string source = std::string(KindName(m_kind)) + "::" + method;
    const int32_t last = base == 1 ? 0 : -1;
    // Converted to unsigned, an index below the base becomes a huge number, so one comparison
    // covers both ends. If the row is in range the column must be the bad one, and it is reported
    // without a further test.
    if (static_cast<uint32_t>(i - base) >= static_cast<uint32_t>(m_rows))
        RaiseRange("Row index", i, base, m_rows + last, source.c_str());
    RaiseRange("Column index", j, base, m_cols + last, source.c_str());
}

namespace {
// Lets a single bad row be reported as "Row index"; without this check SubMatrix would describe
// row 4 of 3 as a bad last row.
void CheckRow(const GeneralMatrix& m, int32_t i, const char* source)
{
    if (i < 1 || i > m.Nrows()) RaiseRange("Row index", i, 1, m.Nrows(), source);
}
void CheckColumn(const GeneralMatrix& m, int32_t j, const char* source)
{
    if (j < 1 || j > m.Ncols()) RaiseRange("Column index", j, 1, m.Ncols(), source);
}
}  // namespace

// On a const matrix the selection functions return independent copies. The versions in Matrix that
// are not const return views which write into the matrix.
Matrix GeneralMatrix::Row(int32_t i) const
{
    CheckRow(*this, i, "Matrix::Row()");
    return SubMatrix(i, i, 1, m_cols);
}

Matrix GeneralMatrix::Column(int32_t j) const
{
    CheckColumn(*this, j, "Matrix::Column()");
    return SubMatrix(1, m_rows, j, j);
}
Matrix GeneralMatrix::Rows(int32_t first, int32_t last) const { return SubMatrix(first, last, 1, m_cols); }
Matrix GeneralMatrix::Columns(int32_t first, int32_t last) const { return SubMatrix(1, m_rows, first, last); }

namespace {
// Checks a block [r1..r2] x [c1..c2] (1-based, inclusive; an empty range is last = first - 1).
void CheckBlock(const GeneralMatrix& m, int32_t r1, int32_t r2, int32_t c1, int32_t c2, const char* source)
{
    // One past the end is accepted as a start, so that an empty block can lie behind the last row.
    // With 3 rows, 4 to 3 is a valid empty range, while 4 to 4 fails at the next check. Testing r1
    // first also keeps r1 - 1 meaningful there.
    if (r1 < 1 || r1 > m.Nrows() + 1) RaiseRange("First row", r1, 1, m.Nrows(), source);
    if (r2 < r1 - 1 || r2 > m.Nrows()) RaiseRange("Last row", r2, r1 - 1, m.Nrows(), source);
    if (c1 < 1 || c1 > m.Ncols() + 1) RaiseRange("First column", c1, 1, m.Ncols(), source);
    if (c2 < c1 - 1 || c2 > m.Ncols()) RaiseRange("Last column", c2, c1 - 1, m.Ncols(), source);
}
}  // namespace

Matrix GeneralMatrix::SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const
{
    CheckBlock(*this, firstRow, lastRow, firstCol, lastCol, "Matrix::SubMatrix()");
    const int32_t rows = lastRow - firstRow + 1;
    const int32_t cols = lastCol - firstCol + 1;
    Matrix result(rows, cols);
    // A block's rows are contiguous but lie a full source row apart, so they are copied one by one
    // into a result that has no gaps.
    for (int32_t i = 0; i < rows; ++i)
        std::copy_n(&m_data[Offset(firstRow - 1 + i, firstCol - 1)], cols, &result.m_data[result.Offset(i, 0)]);
    return result;
}

// The result is a general Matrix of swapped dimensions, whatever the kind of the source; an n x 1
// column gives a 1 x n matrix.
Matrix GeneralMatrix::t() const
{
    Matrix result(m_cols, m_rows);
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j < m_cols; ++j) result.m_data[result.Offset(j, i)] = m_data[Offset(i, j)];
    return result;
}

// The inverse comes from the LU factors. The partial pivoting class does not report singularity
// itself and would divide by the zero pivot, so the pivot check must come before inverse(). A 0 x
// 0 matrix is returned as its own inverse.
Matrix GeneralMatrix::i() const
{
    RequireSquare(*this, "Matrix::i()");
    Matrix result(m_rows, m_cols);
    if (m_rows == 0) return result;
    Factorisation f;
    Factorise(*this, f);
    if (f.zeroPivot != 0) RaiseSingular(*this, f.zeroPivot, "Matrix::i()");
    MapM(result.m_data.data(), m_rows, m_cols) = f.lu.inverse();
    return result;
}

// Adding logarithms avoids the overflow or underflow of a long product: 200 diagonal values of
// 0.001 would multiply to 1e-600, which a double holds as 0, while the sum is about -1381.55. A
// singular matrix is a result here, with sign 0, not an error.
LogAndSign GeneralMatrix::LogDeterminant() const
{
    RequireSquare(*this, "Matrix::LogDeterminant()");
    double logValue = 0.0;
    int sign = 1;
    // The empty product is 1, so its logarithm is 0 and its sign positive; Determinant returns 1
    // for the same case.
    if (m_rows == 0) return LogAndSign(0.0, 1);
    if (IsTriangularKind(m_kind)) {
        // The diagonal is the determinant's factorisation already.
        for (int32_t k = 0; k < m_rows; ++k) {
            const double d = m_data[Offset(k, k)];
            // The logarithm of 0 is minus infinity, so a zero on the diagonal ends the sum at
            // once.
            if (d == 0.0) return LogAndSign(0.0, 0);
            if (d < 0.0) sign = -sign;
            logValue += std::log(std::fabs(d));
        }
        return LogAndSign(logValue, sign);
    }
    Factorisation f;
    Factorise(*this, f);
    if (f.zeroPivot != 0) return LogAndSign(0.0, 0);
    const auto& lu = f.lu.matrixLU();
    // For rows (0, 2) and (3, 0) pivoting swaps the rows and leaves the pivots 3 and 2. The
    // logarithms add up to log 6, and the swap makes the sign -1, so the determinant is -6.
    for (int32_t k = 0; k < m_rows; ++k) {
        const double d = lu(k, k);
        if (d < 0.0) sign = -sign;
        logValue += std::log(std::fabs(d));
    }
    // The row exchanges of the pivoting flip the sign once each.
    if (f.lu.permutationP().determinant() < 0) sign = -sign;
    return LogAndSign(logValue, sign);
}

// Multiplies directly, so very large or small determinants can leave the range of a double;
// LogDeterminant covers those. Eigen's determinant() already includes the sign of the row
// exchanges, so it is not applied again here.
double GeneralMatrix::Determinant() const
{
    RequireSquare(*this, "Matrix::Determinant()");
    if (m_rows == 0) return 1.0;
    if (IsTriangularKind(m_kind)) {
        double d = 1.0;
        for (int32_t k = 0; k < m_rows; ++k) d *= m_data[Offset(k, k)];
        return d;
    }
    Factorisation f;
    Factorise(*this, f);
    if (f.zeroPivot != 0) return 0.0;
    return f.lu.determinant();
}

// The sums run over the full square storage. A symmetric matrix therefore counts each pair off the
// diagonal twice, and the zeros outside a triangle take part as well.
double GeneralMatrix::Sum() const
{
    double s = 0.0;
    for (double v : m_data) s += v;
    return s;
}

double GeneralMatrix::SumSquare() const
{
    double s = 0.0;
    for (double v : m_data) s += v * v;
    return s;
}

double GeneralMatrix::SumAbsoluteValue() const
{
    double s = 0.0;
    for (double v : m_data) s += std::fabs(v);
    return s;
}

namespace {
[[noreturn]] void RaiseEmpty(const GeneralMatrix& m, const char* method)
{
    RaiseDimension(BmFormatText("%s of an empty matrix (%d x %d)", method, static_cast<int>(m.Nrows()),
                                static_cast<int>(m.Ncols())),
                   (std::string("Matrix::") + method).c_str());
}
}  // namespace

// The zeros stored outside a triangular or diagonal shape are compared too, so an upper triangular
// 2 x 2 matrix of positive values has the minimum 0. Comparisons with NaN are false: a NaN in
// first place is returned, a later one is passed over. The other three extremes work alike.
double GeneralMatrix::Minimum() const
{
    if (m_data.empty()) RaiseEmpty(*this, "Minimum()");
    double r = m_data[0];
    for (double v : m_data)
        if (v < r) r = v;
    return r;
}

double GeneralMatrix::Maximum() const
{
    if (m_data.empty()) RaiseEmpty(*this, "Maximum()");
    double r = m_data[0];
    for (double v : m_data)
        if (v > r) r = v;
    return r;
}

double GeneralMatrix::MinimumAbsoluteValue() const
{
    if (m_data.empty()) RaiseEmpty(*this, "MinimumAbsoluteValue()");
    double r = std::fabs(m_data[0]);
    for (double v : m_data)
        if (std::fabs(v) < r) r = std::fabs(v);
    return r;
}

double GeneralMatrix::MaximumAbsoluteValue() const
{
    if (m_data.empty()) RaiseEmpty(*this, "MaximumAbsoluteValue()");
    double r = std::fabs(m_data[0]);
    for (double v : m_data)
        if (std::fabs(v) > r) r = std::fabs(v);
    return r;
}

double GeneralMatrix::Trace() const
{
    RequireSquare(*this, "Matrix::Trace()");
    double s = 0.0;
    for (int32_t k = 0; k < m_rows; ++k) s += m_data[Offset(k, k)];
    return s;
}

// Turns a result such as row times column into a number. The shape is checked rather than the
// first element taken, so a product written in the wrong order is noticed.
double GeneralMatrix::AsScalar() const
{
    if (m_rows != 1 || m_cols != 1)
        RaiseDimension(BmFormatText("AsScalar() of a %d x %d matrix: 1 x 1 required", static_cast<int>(m_rows),
                                    static_cast<int>(m_cols)),
                       "Matrix::AsScalar()");
    return m_data[0];
}

// ---------------------------------------------------------------------------------
// MatrixInput

MatrixInput::MatrixInput(double* base, int32_t rows, int32_t cols, int32_t stride, double first)
    : m_base(base), m_rows(rows), m_cols(cols), m_stride(stride), m_uncaught(std::uncaught_exceptions())
{
    // A list needs room for at least its first value. When this raises, construction has failed,
    // so the destructor's check for a short list does not run as well.
    if (static_cast<int64_t>(rows) * cols == 0)
        RaiseDimension("Loading data to zero length matrix", "Matrix::operator<<()");
    *this << first;
}

// Returns the same object, so one count runs through a whole chain such as m << 1.0 << 2.0 << 3.0.
// Values fill the target row by row.
MatrixInput& MatrixInput::operator<<(double value)
{
    const int64_t total = static_cast<int64_t>(m_rows) * m_cols;
    if (m_count >= total) {
        m_count = static_cast<int32_t>(total);  // the list is reported once, here
        RaiseDimension("List of values too long", "Matrix::operator<<()");
    }
    // The fill position is split by the block's width, then placed by the owner's stride. In a 2 x
    // 3 block the fifth value has count 4 and goes to row 1, column 1 (zero-based); with stride 5
    // that is offset 6 from the base.
    const int32_t i = m_count / m_cols;
    const int32_t j = m_count % m_cols;
    m_base[static_cast<size_t>(i) * static_cast<size_t>(m_stride) + static_cast<size_t>(j)] = value;
    ++m_count;
    return *this;
}

// The temporary dies at the end of the statement, the first moment at which the list is known to
// be complete. The destructor must be noexcept(false), or raising the error for a short list would
// end the program. Comparing with the count saved at construction, rather than with zero, keeps
// the check working for lists loaded while some older exception is being handled by unwinding.
MatrixInput::~MatrixInput() noexcept(false)
{
    // Never throw while another exception unwinds the statement.
    if (std::uncaught_exceptions() > m_uncaught) return;
    if (static_cast<int64_t>(m_count) < static_cast<int64_t>(m_rows) * m_cols)
        RaiseDimension("A list of values was too short", "Matrix::operator<<()");
}

// ---------------------------------------------------------------------------------
// MatrixView

MatrixView::MatrixView(Matrix& owner, int32_t row0, int32_t col0, int32_t rows, int32_t cols)
    : m_base(owner.m_data.data() + owner.Offset(row0, col0)), m_rows(rows), m_cols(cols), m_stride(owner.m_cols)
{
    // An empty matrix has no element to point to; the null base goes with zero rows or columns, so
    // the loops never use it. Otherwise the view holds a raw pointer and is valid only while the
    // owner lives and keeps its storage.
    if (owner.m_data.empty()) m_base = nullptr;
}

// A block cannot change its size, so values assigned or added to it must match it exactly; a 1 x 3
// matrix does not fit a 3 x 1 block.
void MatrixView::CheckSize(const GeneralMatrix& value, const char* method) const
{
    if (value.Nrows() != m_rows || value.Ncols() != m_cols)
        RaiseDimension(BmFormatText("Incompatible dimensions for %s: a %d x %d block and a %d x %d matrix", method,
                                    static_cast<int>(m_rows), static_cast<int>(m_cols),
                                    static_cast<int>(value.Nrows()), static_cast<int>(value.Ncols())),
                       "MatrixView::operator=()");
}

MatrixView& MatrixView::operator=(const GeneralMatrix& value)
{
    CheckSize(value, "=");
    const double* src = value.Store();
    // The source is packed, with its rows m_cols apart, while the target's rows are m_stride apart
    // inside the owner. At() accounts for the second.
    for (int32_t i = 0; i < m_rows; ++i) std::copy_n(src + static_cast<size_t>(i) * m_cols, m_cols, At(i, 0));
    return *this;
}

// Copies elements into the owner. A member-by-member assignment would instead point this view at
// the other block and leave the matrix unchanged.
MatrixView& MatrixView::operator=(const MatrixView& value)
{
    // The two blocks may overlap (one row of a matrix assigned to another): copy first.
    return *this = value.Evaluate();
}

MatrixView& MatrixView::operator=(double value)
{
    for (int32_t i = 0; i < m_rows; ++i) std::fill_n(At(i, 0), m_cols, value);
    return *this;
}

MatrixView& MatrixView::operator+=(const GeneralMatrix& value)
{
    CheckSize(value, "+=");
    const double* src = value.Store();
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j < m_cols; ++j) *At(i, j) += src[static_cast<size_t>(i) * m_cols + j];
    return *this;
}

MatrixView& MatrixView::operator-=(const GeneralMatrix& value)
{
    CheckSize(value, "-=");
    const double* src = value.Store();
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j < m_cols; ++j) *At(i, j) -= src[static_cast<size_t>(i) * m_cols + j];
    return *this;
}

MatrixView& MatrixView::operator+=(double value)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j < m_cols; ++j) *At(i, j) += value;
    return *this;
}

MatrixView& MatrixView::operator-=(double value)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j < m_cols; ++j) *At(i, j) -= value;
    return *this;
}

MatrixView& MatrixView::operator*=(double value)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j < m_cols; ++j) *At(i, j) *= value;
    return *this;
}

// Reads rows * columns values row by row. The pointer carries no length, so the caller must
// provide that many.
void MatrixView::operator<<(const double* values)
{
    for (int32_t i = 0; i < m_rows; ++i) std::copy_n(values + static_cast<size_t>(i) * m_cols, m_cols, At(i, 0));
}

// Passes the owner's stride on, so that a list fills the block and skips the columns of the owner
// beside it.
MatrixInput MatrixView::operator<<(double value) { return MatrixInput(m_base, m_rows, m_cols, m_stride, value); }

double& MatrixView::operator()(int32_t i, int32_t j)
{
    // Index 0 wraps to 4294967295 after the subtraction and a negative index is also huge as
    // unsigned, so this single test refuses everything outside 1 to m_rows.
    if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows))
        RaiseRange("Row index", i, 1, m_rows, "MatrixView::operator()");
    if (static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols))
        RaiseRange("Column index", j, 1, m_cols, "MatrixView::operator()");
    return *At(i - 1, j - 1);
}

// Reuses the checked access above; the const_cast is harmless to the data because the element is
// returned by value.
double MatrixView::operator()(int32_t i, int32_t j) const { return const_cast<MatrixView&>(*this)(i, j); }

// Packs the block into a matrix of its own, which later changes to the owner do not affect. The
// functions below go through it, so each call on a view allocates and copies once.
Matrix MatrixView::Evaluate() const
{
    Matrix result(m_rows, m_cols);
    for (int32_t i = 0; i < m_rows; ++i)
        std::copy_n(At(i, 0), m_cols, result.m_data.data() + static_cast<size_t>(i) * m_cols);
    return result;
}

MatrixView::operator Matrix() const { return Evaluate(); }
Matrix MatrixView::t() const { return Evaluate().t(); }
double MatrixView::Sum() const { return Evaluate().Sum(); }
double MatrixView::SumSquare() const { return Evaluate().SumSquare(); }
double MatrixView::Minimum() const { return Evaluate().Minimum(); }
double MatrixView::Maximum() const { return Evaluate().Maximum(); }
double MatrixView::MaximumAbsoluteValue() const { return Evaluate().MaximumAbsoluteValue(); }

// ---------------------------------------------------------------------------------
// Matrix

Matrix::Matrix(int32_t rows, int32_t cols) : GeneralMatrix(KindGeneral, rows, cols, "Matrix()") {}

Matrix::Matrix(Kind kind, int32_t rows, int32_t cols, const char* source) : GeneralMatrix(kind, rows, cols, source)
{
}

// The base copy also takes over the kind, which is reset here: a Matrix copied from a vector may
// later take any shape.
Matrix::Matrix(const Matrix& other) : GeneralMatrix(other) { m_kind = KindGeneral; }

// Takes the storage without allocating, which allows noexcept. The kind is that of a general
// matrix from the start, and the source is left empty in the shape its own kind demands.
Matrix::Matrix(Matrix&& other) noexcept : GeneralMatrix()
{
    m_data = std::move(other.m_data);
    m_rows = other.m_rows;
    m_cols = other.m_cols;
    other.m_data.clear();
    other.m_rows = other.m_kind == KindRow ? 1 : 0;
    other.m_cols = other.m_kind == KindColumn ? 1 : 0;
}

Matrix::Matrix(const GeneralMatrix& other) : GeneralMatrix() { TakeValues(other); }

Matrix::Matrix(const MatrixView& view) : Matrix(view.Evaluate()) {}

// Restricts the two vector kinds; other kinds pass. The kind is a run-time value, so a
// ColumnVector assigned to through a Matrix reference is still held to one column.
void Matrix::CheckShape(int32_t rows, int32_t cols) const
{
    // The message is the bare operation text that callers match; the call path
    // says what the offending shape was.
    if (m_kind == KindColumn && cols != 1) {
        BmMatrixVectorException e("ColumnVector(=)", "ColumnVector(=)");
        e.AddCallpath("ColumnVector(=)", "ColumnVector",
                      BmFormatText("a %d x %d result is not a single column", static_cast<int>(rows),
                                   static_cast<int>(cols)).c_str());
        throw e;
    }
    if (m_kind == KindRow && rows != 1) {
        BmMatrixVectorException e("RowVector(=)", "RowVector(=)");
        e.AddCallpath("RowVector(=)", "RowVector",
                      BmFormatText("a %d x %d result is not a single row", static_cast<int>(rows),
                                   static_cast<int>(cols)).c_str());
        throw e;
    }
}

void Matrix::AssignChecked(const GeneralMatrix& other)
{
    int32_t rows = other.Nrows();
    int32_t cols = other.Ncols();
    // An empty 0 x 0 result becomes the empty vector (0 x 1 or 1 x 0).
    if (m_kind == KindColumn && rows == 0 && cols == 0) cols = 1;
    if (m_kind == KindRow && rows == 0 && cols == 0) rows = 1;
    CheckShape(rows, cols);
    // The shapes differ here only when the empty case above was adjusted. A 0 x 0 source then
    // becomes 0 x 1 or 1 x 0 through SetSize, since taking its dimensions would break the vector's
    // shape.
    if (rows == other.Nrows() && cols == other.Ncols())
        TakeValues(other);
    else
        SetSize(rows, cols, "Matrix(=)");
}

void Matrix::AssignChecked(GeneralMatrix&& other)
{
    // With no values there is nothing to gain from moving, and the copying version handles the
    // adjustment of 0 x 0 for vectors.
    if (other.Storage() == 0) {
        AssignChecked(static_cast<const GeneralMatrix&>(other));
        return;
    }
    // Checked before anything is moved, so a refused assignment leaves both matrices as they were.
    CheckShape(other.Nrows(), other.Ncols());
    TakeValues(std::move(other));
}

Matrix& Matrix::operator=(const Matrix& other)
{
    AssignChecked(static_cast<const GeneralMatrix&>(other));
    return *this;
}

// Not noexcept, unlike the move constructor: the target may be a vector by kind, and then the
// shape check can raise.
Matrix& Matrix::operator=(Matrix&& other)
{
    AssignChecked(static_cast<GeneralMatrix&&>(other));
    return *this;
}

Matrix& Matrix::operator=(const GeneralMatrix& other)
{
    AssignChecked(other);
    return *this;
}

Matrix& Matrix::operator=(const MatrixView& view)
{
    // The view is evaluated before the storage is replaced, so m = m.Rows(1, 2) works although the
    // view points into m itself.
    AssignChecked(static_cast<GeneralMatrix&&>(view.Evaluate()));
    return *this;
}

Matrix& Matrix::operator=(double value)
{
    FillAll(value);
    return *this;
}

// The returned view writes through, so m.Row(2) = v changes m. It must not be used after the
// matrix is resized or given new storage by an assignment.
MatrixView Matrix::Row(int32_t i)
{
    CheckRow(*this, i, "Matrix::Row()");
    return SubMatrix(i, i, 1, m_cols);
}

MatrixView Matrix::Column(int32_t j)
{
    CheckColumn(*this, j, "Matrix::Column()");
    return SubMatrix(1, m_rows, j, j);
}
MatrixView Matrix::Rows(int32_t first, int32_t last) { return SubMatrix(first, last, 1, m_cols); }
MatrixView Matrix::Columns(int32_t first, int32_t last) { return SubMatrix(1, m_rows, first, last); }

MatrixView Matrix::SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol)
{
    CheckBlock(*this, firstRow, lastRow, firstCol, lastCol, "Matrix::SubMatrix()");
    const int32_t rows = lastRow - firstRow + 1;
    const int32_t cols = lastCol - firstCol + 1;
    // A block starting just past the last row or column has no elements: anchor it at 0.
    const bool empty = rows == 0 || cols == 0;
    // Without the anchor, the empty block (4, 3, 4, 3) of a 3 x 3 matrix would form a pointer at
    // offset 12 of a storage of 9 values.
    return MatrixView(*this, empty ? 0 : firstRow - 1, empty ? 0 : firstCol - 1, rows, cols);
}

// Sets all values to 0 even when the size stays the same. For the vector kinds 0 x 0 is accepted
// and means the empty vector; any other shape must fit the kind.
void Matrix::ReSize(int32_t rows, int32_t cols)
{
    if (m_kind == KindColumn && rows == 0 && cols == 0) cols = 1;
    if (m_kind == KindRow && rows == 0 && cols == 0) rows = 1;
    CheckShape(rows, cols);
    SetSize(rows, cols, (std::string(KindName(m_kind)) + "::ReSize()").c_str());
}

void Matrix::CleanUp() { ReSize(m_kind == KindRow ? 1 : 0, m_kind == KindColumn ? 1 : 0); }

Matrix& Matrix::operator&=(const GeneralMatrix& below)
{
    // The result is built apart, so below may be this matrix itself. Assigning through
    // AssignChecked repeats the shape check: a row vector cannot grow a second row, just as a
    // column vector cannot grow a second column with |=.
    Matrix joined = *this & below;
    AssignChecked(static_cast<GeneralMatrix&&>(joined));
    return *this;
}

Matrix& Matrix::operator|=(const GeneralMatrix& right)
{
    Matrix joined = *this | right;
    AssignChecked(static_cast<GeneralMatrix&&>(joined));
    return *this;
}

Matrix& Matrix::operator+=(const GeneralMatrix& other)
{
    if (other.Nrows() != m_rows || other.Ncols() != m_cols) RaiseIncompatible("+=", *this, other, "Matrix::operator+=()");
    const double* src = other.Store();
    // Equal dimensions mean equal layout, so one index runs over both storages. Adding a matrix to
    // itself works, since each element is read and written once.
    for (size_t k = 0; k < m_data.size(); ++k) m_data[k] += src[k];
    return *this;
}

Matrix& Matrix::operator-=(const GeneralMatrix& other)
{
    if (other.Nrows() != m_rows || other.Ncols() != m_cols) RaiseIncompatible("-=", *this, other, "Matrix::operator-=()");
    const double* src = other.Store();
    for (size_t k = 0; k < m_data.size(); ++k) m_data[k] -= src[k];
    return *this;
}

// The shape may change: a 2 x 3 matrix times a 3 x 4 one becomes 2 x 4. The product needs the old
// values throughout, hence the separate result.
Matrix& Matrix::operator*=(const GeneralMatrix& right)
{
    Matrix product = *this * right;
    AssignChecked(static_cast<GeneralMatrix&&>(product));
    return *this;
}

Matrix& Matrix::operator+=(double value)
{
    for (double& v : m_data) v += value;
    return *this;
}

Matrix& Matrix::operator-=(double value)
{
    for (double& v : m_data) v -= value;
    return *this;
}

Matrix& Matrix::operator*=(double value)
{
    for (double& v : m_data) v *= value;
    return *this;
}

Matrix& Matrix::operator/=(double value)
{
    // Division by 0 raises nothing; it gives infinities or NaN by the floating-point rules.
    for (double& v : m_data) v /= value;
    return *this;
}

// The matrix must have its size already, because it determines how many values are read: rows *
// columns, row by row.
void Matrix::operator<<(const double* values) { std::copy_n(values, m_data.size(), m_data.begin()); }

MatrixInput Matrix::operator<<(double value) { return MatrixInput(Store(), m_rows, m_cols, m_cols, value); }

// ---------------------------------------------------------------------------------
// ColumnVector and RowVector

ColumnVector::ColumnVector(const ColumnVector& other) : Matrix(other) { m_kind = KindColumn; }

// The Matrix constructor sets the general kind, so the column kind is put back afterwards. The
// source keeps its kind and is left as an empty 0 x 1 vector.
ColumnVector::ColumnVector(ColumnVector&& other) noexcept : Matrix(std::move(other)) { m_kind = KindColumn; }

// Starts from an empty column vector so that the kind is set when AssignChecked looks at it; a
// source with two columns is then refused rather than stored.
ColumnVector::ColumnVector(const GeneralMatrix& other) : ColumnVector() { AssignChecked(other); }

ColumnVector::ColumnVector(const MatrixView& view) : ColumnVector()
{
    AssignChecked(static_cast<GeneralMatrix&&>(view.Evaluate()));
}

ColumnVector& ColumnVector::operator=(const ColumnVector& other)
{
    // No shape check is needed between two column vectors, which is also what lets the move
    // version below be noexcept.
    TakeValues(other);
    return *this;
}

ColumnVector& ColumnVector::operator=(ColumnVector&& other) noexcept
{
    TakeValues(std::move(other));
    return *this;
}

ColumnVector& ColumnVector::operator=(const GeneralMatrix& other)
{
    AssignChecked(other);
    return *this;
}

// A Matrix may have any shape, so this move goes through the check, and the storage is taken over
// only if there is a single column.
ColumnVector& ColumnVector::operator=(Matrix&& other)
{
    AssignChecked(static_cast<GeneralMatrix&&>(other));
    return *this;
}

ColumnVector& ColumnVector::operator=(const MatrixView& view)
{
    AssignChecked(static_cast<GeneralMatrix&&>(view.Evaluate()));
    return *this;
}

ColumnVector& ColumnVector::operator=(double value)
{
    FillAll(value);
    return *this;
}

void ColumnVector::RaiseVectorIndex(int32_t i, int base) const
{
    // The last valid index follows from the base: with five elements it is 5 for base 1 and 4 for
    // base 0.
    RaiseRange("Index", i, base, m_rows - 1 + base, base == 1 ? "ColumnVector::operator()" : "ColumnVector::element()");
}

RowVector::RowVector(const RowVector& other) : Matrix(other) { m_kind = KindRow; }

RowVector::RowVector(RowVector&& other) noexcept : Matrix(std::move(other)) { m_kind = KindRow; }

// As with ColumnVector, the kind comes first and the check second; here the source must have one
// row, and 0 x 0 becomes 1 x 0.
RowVector::RowVector(const GeneralMatrix& other) : RowVector() { AssignChecked(other); }

RowVector::RowVector(const MatrixView& view) : RowVector() { AssignChecked(static_cast<GeneralMatrix&&>(view.Evaluate())); }

RowVector& RowVector::operator=(const RowVector& other)
{
    TakeValues(other);
    return *this;
}

RowVector& RowVector::operator=(RowVector&& other) noexcept
{
    TakeValues(std::move(other));
    return *this;
}

RowVector& RowVector::operator=(const GeneralMatrix& other)
{
    AssignChecked(other);
    return *this;
}

RowVector& RowVector::operator=(Matrix&& other)
{
    AssignChecked(static_cast<GeneralMatrix&&>(other));
    return *this;
}

RowVector& RowVector::operator=(const MatrixView& view)
{
    AssignChecked(static_cast<GeneralMatrix&&>(view.Evaluate()));
    return *this;
}

RowVector& RowVector::operator=(double value)
{
    FillAll(value);
    return *this;
}

void RowVector::RaiseVectorIndex(int32_t j, int base) const
{
    // A row vector's length is its column count, so the range is built from m_cols.
    RaiseRange("Index", j, base, m_cols - 1 + base, base == 1 ? "RowVector::operator()" : "RowVector::element()");
}

// ---------------------------------------------------------------------------------
// Square shapes

namespace {
// What each shape keeps of a general square matrix.
bool Keeps(GeneralMatrix::Kind kind, int32_t i, int32_t j)
{
    // The comparisons hold for indexes counted from 0 or from 1, as long as both use the same
    // base.
    switch (kind) {
    case GeneralMatrix::KindUpper: return j >= i;
    case GeneralMatrix::KindLower: return j <= i;
    case GeneralMatrix::KindDiagonal: return i == j;
    default: return true;
    }
}
}  // namespace

// Shared by the square shapes: copy a square matrix, keeping the shape's part.
#define BM_SQUARE_ASSIGN(Class)                                                                      \
    Class& Class::operator=(const GeneralMatrix& other)                                              \
    {                                                                                                \
        RequireSquare(other, #Class "(=)");                                                          \
        const int32_t n = other.Nrows();                                                             \
        const double* src = other.Store();                                                           \
        std::vector<double> values(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);           \
        for (int32_t i = 0; i < n; ++i)                                                              \
            for (int32_t j = 0; j < n; ++j) {                                                        \
                const size_t at = static_cast<size_t>(i) * n + j;                                    \
                if (m_kind == KindSymmetric)                                                         \
                    values[at] = j <= i ? src[at] : src[static_cast<size_t>(j) * n + i];             \
                else if (Keeps(m_kind, i, j))                                                        \
                    values[at] = src[at];                                                            \
            }                                                                                        \
        m_data = std::move(values);                                                                  \
        m_rows = n;                                                                                  \
        m_cols = n;                                                                                  \
        return *this;                                                                                \
    }                                                                                                \
    Class::Class(const GeneralMatrix& other) : Class() { *this = other; }                            \
    void Class::ReSize(int32_t n) { SetSize(n, n, #Class "::ReSize()"); }

// A symmetric matrix takes the lower triangle and mirrors it; the others keep their part and store
// zeros elsewhere. From rows (1, 9) and (2, 3) come the symmetric (1, 2), (2, 3), the upper (1,
// 9), (0, 3), the lower (1, 0), (2, 3) and the diagonal (1, 0), (0, 3). The values are built apart
// and moved in last, so the source may be the target itself. A source that is not square raises.
BM_SQUARE_ASSIGN(SymmetricMatrix)
BM_SQUARE_ASSIGN(UpperTriangularMatrix)
BM_SQUARE_ASSIGN(LowerTriangularMatrix)
BM_SQUARE_ASSIGN(DiagonalMatrix)
#undef BM_SQUARE_ASSIGN

SymmetricMatrix::SymmetricMatrix(const MatrixView& view) : SymmetricMatrix() { *this = view.Evaluate(); }

// The block is copied out first and must be square; its upper triangle is ignored in favour of the
// lower one.
SymmetricMatrix& SymmetricMatrix::operator=(const MatrixView& view) { return *this = view.Evaluate(); }

SymmetricMatrix& SymmetricMatrix::operator=(double value)
{
    FillAll(value);
    return *this;
}

// Reads the lower triangle row by row, n * (n + 1) / 2 values: six for n = 3, in the order (1,1),
// (2,1), (2,2), (3,1), (3,2), (3,3). Each is stored at both mirrored places, because the storage
// is the full square.
void SymmetricMatrix::operator<<(const double* values)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j <= i; ++j) {
            const double v = *values++;
            m_data[Offset(i, j)] = v;
            m_data[Offset(j, i)] = v;
        }
}

SymmetricMatrix& SymmetricMatrix::operator+=(const SymmetricMatrix& other)
{
    // Both are square, so comparing the rows suffices. Adding two mirrored storages element by
    // element keeps the result symmetric.
    if (other.m_rows != m_rows) RaiseIncompatible("+=", *this, other, "SymmetricMatrix::operator+=()");
    for (size_t k = 0; k < m_data.size(); ++k) m_data[k] += other.m_data[k];
    return *this;
}

SymmetricMatrix& SymmetricMatrix::operator-=(const SymmetricMatrix& other)
{
    if (other.m_rows != m_rows) RaiseIncompatible("-=", *this, other, "SymmetricMatrix::operator-=()");
    for (size_t k = 0; k < m_data.size(); ++k) m_data[k] -= other.m_data[k];
    return *this;
}

SymmetricMatrix& SymmetricMatrix::operator*=(double value)
{
    for (double& v : m_data) v *= value;
    return *this;
}

SymmetricMatrix& SymmetricMatrix::operator/=(double value)
{
    for (double& v : m_data) v /= value;
    return *this;
}

namespace {
// Separate from the range error: the element exists within the n x n bounds, but the shape fixes
// it at zero.
[[noreturn]] void RaiseOutsideShape(GeneralMatrix::Kind kind, int32_t i, int32_t j, int32_t n)
{
    const char* part = kind == GeneralMatrix::KindUpper   ? "the upper triangle"
                       : kind == GeneralMatrix::KindLower ? "the lower triangle"
                                                          : "the diagonal";
    throw BmMatrixIndexException(BmFormatText("Element (%d, %d) lies outside %s of a %d x %d %s", static_cast<int>(i),
                                              static_cast<int>(j), part, static_cast<int>(n), static_cast<int>(n),
                                              KindName(kind)),
                                 (std::string(KindName(kind)) + "::operator()").c_str());
}
}  // namespace

// Writes the triangle alone. FillAll would also set the elements below the diagonal, and the
// determinant functions rely on those being zero.
UpperTriangularMatrix& UpperTriangularMatrix::operator=(double value)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = i; j < m_cols; ++j) m_data[Offset(i, j)] = value;
    return *this;
}

double& UpperTriangularMatrix::operator()(int32_t i, int32_t j)
{
    if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows) ||
        static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols))
        RaiseIndex(i, j, 1, "operator()");
    // The access returns a reference that can be written, so an element below the diagonal is
    // refused instead of handing out a stored zero that must stay zero. The bounds are tested
    // first, so an index out of range gets the range message.
    if (j < i) RaiseOutsideShape(m_kind, i, j, m_rows);
    return m_data[Offset(i - 1, j - 1)];
}

// Reads n * (n + 1) / 2 values, each row starting at its diagonal: for n = 3 the order is (1,1),
// (1,2), (1,3), (2,2), (2,3), (3,3).
void UpperTriangularMatrix::operator<<(const double* values)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = i; j < m_cols; ++j) m_data[Offset(i, j)] = *values++;
}

// Leaves the zeros above the diagonal alone, for the same reason as in the upper triangular class.
LowerTriangularMatrix& LowerTriangularMatrix::operator=(double value)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j <= i; ++j) m_data[Offset(i, j)] = value;
    return *this;
}

double& LowerTriangularMatrix::operator()(int32_t i, int32_t j)
{
    if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows) ||
        static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols))
        RaiseIndex(i, j, 1, "operator()");
    if (j > i) RaiseOutsideShape(m_kind, i, j, m_rows);
    return m_data[Offset(i - 1, j - 1)];
}

// Takes the values in the same order as SymmetricMatrix does, but stores each one once.
void LowerTriangularMatrix::operator<<(const double* values)
{
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j <= i; ++j) m_data[Offset(i, j)] = *values++;
}

DiagonalMatrix& DiagonalMatrix::operator=(double value)
{
    for (int32_t k = 0; k < m_rows; ++k) m_data[Offset(k, k)] = value;
    return *this;
}

double& DiagonalMatrix::operator()(int32_t i, int32_t j)
{
    if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows) ||
        static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols))
        RaiseIndex(i, j, 1, "operator()");
    if (i != j) RaiseOutsideShape(m_kind, i, j, m_rows);
    return m_data[Offset(i - 1, j - 1)];
}

// The single index k stands for element (k, k), so this form cannot leave the diagonal and needs
// the range test alone.
double& DiagonalMatrix::operator()(int32_t i)
{
    if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows))
        RaiseRange("Index", i, 1, m_rows, "DiagonalMatrix::operator()");
    return m_data[Offset(i - 1, i - 1)];
}

double DiagonalMatrix::operator()(int32_t i) const { return const_cast<DiagonalMatrix&>(*this)(i); }

// Reads n values, one for each diagonal element, not the n * n of the full storage.
void DiagonalMatrix::operator<<(const double* values)
{
    for (int32_t k = 0; k < m_rows; ++k) m_data[Offset(k, k)] = values[k];
}

// The base operator is named explicitly because the class's own assignment operators hide it.
IdentityMatrix::IdentityMatrix(int32_t n) : DiagonalMatrix(n) { DiagonalMatrix::operator=(1.0); }

// ---------------------------------------------------------------------------------
// Arithmetic

Matrix operator*(const GeneralMatrix& a, const GeneralMatrix& b)
{
    // The columns of the left matrix must match the rows of the right one. The result is a general
    // Matrix even for two diagonal factors, so its determinant goes through the LU path.
    if (a.m_cols != b.m_rows) RaiseIncompatible("*", a, b, "Matrix::operator*()");
    Matrix result(a.m_rows, b.m_cols);
    if (result.m_data.empty()) return result;
    if (a.m_cols == 0) return result;  // an empty inner dimension gives zeros
    // noalias() lets Eigen write straight into the result without a temporary; this is correct
    // because the result is new storage that neither factor shares.
    MapM(result.m_data.data(), a.m_rows, b.m_cols).noalias() = View(a) * View(b);
    return result;
}

Matrix operator+(const GeneralMatrix& a, const GeneralMatrix& b)
{
    if (a.m_rows != b.m_rows || a.m_cols != b.m_cols) RaiseIncompatible("+", a, b, "Matrix::operator+()");
    Matrix result(a);
    for (size_t k = 0; k < result.m_data.size(); ++k) result.m_data[k] += b.m_data[k];
    return result;
}

Matrix operator-(const GeneralMatrix& a, const GeneralMatrix& b)
{
    if (a.m_rows != b.m_rows || a.m_cols != b.m_cols) RaiseIncompatible("-", a, b, "Matrix::operator-()");
    Matrix result(a);
    for (size_t k = 0; k < result.m_data.size(); ++k) result.m_data[k] -= b.m_data[k];
    return result;
}

// These forms work on a fresh general copy of a, so the operand stays unchanged. The compound
// operators return a reference to that temporary, and returning by value copies the result out
// before it is destroyed.
Matrix operator-(const GeneralMatrix& a) { return Matrix(a) *= -1.0; }
Matrix operator*(const GeneralMatrix& a, double s) { return Matrix(a) *= s; }
Matrix operator*(double s, const GeneralMatrix& a) { return Matrix(a) *= s; }
Matrix operator/(const GeneralMatrix& a, double s) { return Matrix(a) /= s; }
Matrix operator+(const GeneralMatrix& a, double s) { return Matrix(a) += s; }
Matrix operator+(double s, const GeneralMatrix& a) { return Matrix(a) += s; }
Matrix operator-(const GeneralMatrix& a, double s) { return Matrix(a) -= s; }

// Subtraction does not commute, so this cannot reuse -= and computes s - v for each element in the
// copy.
Matrix operator-(double s, const GeneralMatrix& a)
{
    Matrix result(a);
    double* v = result.Store();
    for (int32_t k = 0; k < result.Storage(); ++k) v[k] = s - v[k];
    return result;
}

Matrix operator&(const GeneralMatrix& a, const GeneralMatrix& b)
{
    // A 0 x 0 matrix is neutral, so a loop can start from an empty Matrix and append to it. A 0 x
    // 3 matrix is not: its column count must still match.
    if (a.m_rows == 0 && a.m_cols == 0) return Matrix(b);
    if (b.m_rows == 0 && b.m_cols == 0) return Matrix(a);
    if (a.m_cols != b.m_cols) RaiseIncompatible("&", a, b, "Matrix::operator&()");
    // Summed in 64 bits, because the int32 sum passed to the constructor could overflow; the limit
    // on elements is checked there.
    if (static_cast<int64_t>(a.m_rows) + b.m_rows > std::numeric_limits<int32_t>::max())
        RaiseIncompatible("&", a, b, "Matrix::operator&()");
    Matrix result(a.m_rows + b.m_rows, a.m_cols);
    // With row-major storage the rows of b simply follow those of a, so two block copies are
    // enough.
    std::copy(a.m_data.begin(), a.m_data.end(), result.m_data.begin());
    std::copy(b.m_data.begin(), b.m_data.end(), result.m_data.begin() + static_cast<std::ptrdiff_t>(a.m_data.size()));
    return result;
}

Matrix operator|(const GeneralMatrix& a, const GeneralMatrix& b)
{
    if (a.m_rows == 0 && a.m_cols == 0) return Matrix(b);
    if (b.m_rows == 0 && b.m_cols == 0) return Matrix(a);
    if (a.m_rows != b.m_rows) RaiseIncompatible("|", a, b, "Matrix::operator|()");
    if (static_cast<int64_t>(a.m_cols) + b.m_cols > std::numeric_limits<int32_t>::max())
        RaiseIncompatible("|", a, b, "Matrix::operator|()");
    Matrix result(a.m_rows, a.m_cols + b.m_cols);
    // Joining sideways interleaves the storages row by row. For a 2 x 2 matrix a and a 2 x 1
    // matrix b, the second row takes a's values to offset 3 and b's value to offset 5.
    for (int32_t i = 0; i < a.m_rows; ++i) {
        std::copy_n(a.m_data.data() + a.Offset(i, 0), a.m_cols, result.m_data.data() + result.Offset(i, 0));
        std::copy_n(b.m_data.data() + b.Offset(i, 0), b.m_cols, result.m_data.data() + result.Offset(i, a.m_cols));
    }
    return result;
}

// Gives x with a * x = b from the LU factors, without forming the inverse; each column of b is a
// separate right-hand side and yields the same column of the result.
Matrix Solve(const GeneralMatrix& a, const GeneralMatrix& b)
{
    RequireSquare(a, "Solve()");
    if (b.m_rows != a.m_rows) RaiseIncompatible("Solve", a, b, "Solve()");
    Matrix result(b.m_rows, b.m_cols);
    // Returns before a is factorised, so a b without columns gives an empty result even when a is
    // singular.
    if (result.m_data.empty()) return result;
    Factorisation f;
    Factorise(a, f);
    if (f.zeroPivot != 0) RaiseSingular(a, f.zeroPivot, "Solve()");
    MapM(result.m_data.data(), b.m_rows, b.m_cols) = f.lu.solve(View(b));
    return result;
}
