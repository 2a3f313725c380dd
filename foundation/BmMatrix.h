// BmMatrix: the engine's dense matrices and vectors, indexed from 1, with checked access.
//
// Every type stores all rows x columns values row after row in its own vector, so
// an object is all the state there is: no registry, no trace list, no error text
// kept anywhere else. Two threads may work on different matrices at any time and
// may read one matrix together. Eigen does the products and the LU factorisation
// inside BmMatrix.cpp; it never shows through this header.
//
// The special shapes keep their full square in step with their structure:
// a SymmetricMatrix writes (i, j) and (j, i) together, a triangular or diagonal
// matrix refuses writes outside its structure and holds zeros there. Converting
// a general matrix into a special shape takes the part that shape keeps (the
// lower triangle for SymmetricMatrix, the triangle, the diagonal); a result that
// is not a single column (row) where a ColumnVector (RowVector) is assigned
// raises "ColumnVector(=)" ("RowVector(=)").
//
// Every operation returns a new Matrix (no expression templates); assigning it to
// a ColumnVector, RowVector or special shape converts it as above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/BmException.h"

// ---------------------------------------------------------------------------------
// Errors of the matrix layer. All are BmException (level 0, error).

class BmMatrixException : public virtual BmException {
public:
    BmMatrixException(const std::string& message, const char* source);
};

// An element, row, column or block outside the matrix.
class BmMatrixIndexException : public BmMatrixException {
public:
    BmMatrixIndexException(const std::string& message, const char* source);
};

// Operands whose sizes do not fit together, negative or oversized dimensions, the
// minimum of an empty matrix, and the value-list loading errors.
class BmMatrixDimensionException : public BmMatrixException {
public:
    BmMatrixDimensionException(const std::string& message, const char* source);
};

// A result that is not a single column (row) assigned to a ColumnVector (RowVector):
// the message is exactly "ColumnVector(=)" ("RowVector(=)").
class BmMatrixVectorException : public BmMatrixDimensionException {
public:
    BmMatrixVectorException(const std::string& message, const char* source);
};

// Inverse or solve of a matrix whose LU factorisation meets a zero pivot.
class BmMatrixSingularException : public BmMatrixException {
public:
    BmMatrixSingularException(const std::string& message, const char* source);
};

// ---------------------------------------------------------------------------------

// The logarithm of |det| and the sign of det: Sign() is -1, 0 (singular) or 1;
// LogValue() is 0 for a singular or an empty matrix.
class LogAndSign {
public:
    LogAndSign() = default;
    LogAndSign(double logValue, int sign) : m_log(logValue), m_sign(sign) {}
    double LogValue() const { return m_log; }
    int Sign() const { return m_sign; }
    double Value() const;  // sign * exp(log), 0 when singular

private:
    double m_log = 0.0;
    int m_sign = 1;
};

class Matrix;
class MatrixView;

// The common read-only part of every matrix type. Not constructed on its own.
class GeneralMatrix {
public:
    enum Kind : uint8_t { KindGeneral, KindColumn, KindRow, KindSymmetric, KindUpper, KindLower, KindDiagonal };

    int32_t Nrows() const { return m_rows; }
    int32_t Ncols() const { return m_cols; }
    // Number of stored values (rows x columns, whatever the shape).
    int32_t Storage() const { return static_cast<int32_t>(m_data.size()); }
    // The values row after row (Storage() of them); null for an empty matrix.
    const double* Store() const { return m_data.empty() ? nullptr : m_data.data(); }
    Kind GetKind() const { return m_kind; }

    // 1-based, checked: raises BmMatrixIndexException outside 1..Nrows x 1..Ncols.
    double operator()(int32_t i, int32_t j) const
    {
        if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows) ||
            static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols))
            RaiseIndex(i, j, 1, "operator()");
        return m_data[Offset(i - 1, j - 1)];
    }
    // 0-based, checked the same way.
    double element(int32_t i, int32_t j) const
    {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(m_rows) ||
            static_cast<uint32_t>(j) >= static_cast<uint32_t>(m_cols))
            RaiseIndex(i, j, 0, "element()");
        return m_data[Offset(i, j)];
    }

    // Copies of parts (1-based, inclusive bounds).
    Matrix Row(int32_t i) const;
    Matrix Column(int32_t j) const;
    Matrix Rows(int32_t first, int32_t last) const;
    Matrix Columns(int32_t first, int32_t last) const;
    Matrix SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const;

    Matrix t() const;  // transpose
    // Inverse by LU with partial pivoting; BmMatrixSingularException on a zero pivot,
    // BmMatrixDimensionException when not square. A 0 x 0 matrix gives 0 x 0.
    Matrix i() const;
    double Determinant() const;        // 0 when singular, 1 when empty
    LogAndSign LogDeterminant() const; // see LogAndSign

    // Sums run row after row. Minimum and maximum of an empty matrix raise
    // BmMatrixDimensionException.
    double Sum() const;
    double SumSquare() const;
    double SumAbsoluteValue() const;
    double Minimum() const;
    double Maximum() const;
    double MinimumAbsoluteValue() const;
    double MaximumAbsoluteValue() const;
    double Trace() const;  // sum of the diagonal of a square matrix
    // The only element of a 1 x 1 matrix (y' W y, say); BmMatrixDimensionException otherwise.
    double AsScalar() const;

protected:
    GeneralMatrix() = default;
    GeneralMatrix(Kind kind, int32_t rows, int32_t cols, const char* source);
    GeneralMatrix(const GeneralMatrix&) = default;
    GeneralMatrix(GeneralMatrix&&) noexcept = default;
    GeneralMatrix& operator=(const GeneralMatrix&) = default;
    GeneralMatrix& operator=(GeneralMatrix&&) noexcept = default;
    ~GeneralMatrix() = default;

    size_t Offset(int32_t i0, int32_t j0) const
    {
        return static_cast<size_t>(i0) * static_cast<size_t>(m_cols) + static_cast<size_t>(j0);
    }
    // Sets the size (values become 0) after checking it is allowed.
    void SetSize(int32_t rows, int32_t cols, const char* source);
    // Takes the other matrix's size and values; the caller has checked the shape.
    void TakeValues(const GeneralMatrix& other);
    void TakeValues(GeneralMatrix&& other);
    void FillAll(double value);

    [[noreturn]] void RaiseIndex(int32_t i, int32_t j, int base, const char* method) const;

    std::vector<double> m_data;
    int32_t m_rows = 0;
    int32_t m_cols = 0;
    Kind m_kind = KindGeneral;

    friend class MatrixView;
    friend class MatrixInput;
    friend Matrix operator*(const GeneralMatrix& a, const GeneralMatrix& b);
    friend Matrix operator+(const GeneralMatrix& a, const GeneralMatrix& b);
    friend Matrix operator-(const GeneralMatrix& a, const GeneralMatrix& b);
    friend Matrix operator&(const GeneralMatrix& a, const GeneralMatrix& b);
    friend Matrix operator|(const GeneralMatrix& a, const GeneralMatrix& b);
    friend Matrix Solve(const GeneralMatrix& a, const GeneralMatrix& b);
    friend class Matrix;
};

// Loads values one by one, row after row, into a matrix or a view:
//     row << x << y << f << se;
// Raises "Loading data to zero length matrix" for a target without elements,
// "List of values too long" at the value that does not fit, and, at the end of
// the statement, "A list of values was too short" when values are missing.
class MatrixInput {
public:
    MatrixInput(double* base, int32_t rows, int32_t cols, int32_t stride, double first);
    MatrixInput(const MatrixInput&) = delete;
    MatrixInput& operator=(const MatrixInput&) = delete;
    ~MatrixInput() noexcept(false);
    MatrixInput& operator<<(double value);
    MatrixInput& operator<<(int32_t value) { return *this << static_cast<double>(value); }

private:
    double* m_base;
    int32_t m_rows;
    int32_t m_cols;
    int32_t m_stride;
    int32_t m_count = 0;
    int m_uncaught;
};

// An assignable window onto a block of a Matrix (a row, a column, rows, columns or a
// sub-matrix). It refers to the matrix's storage: resizing the matrix invalidates it.
class MatrixView {
public:
    MatrixView(const MatrixView&) = default;
    int32_t Nrows() const { return m_rows; }
    int32_t Ncols() const { return m_cols; }

    // The sizes must be equal (BmMatrixDimensionException otherwise).
    MatrixView& operator=(const GeneralMatrix& value);
    MatrixView& operator=(const MatrixView& value);  // overlapping blocks are safe
    MatrixView& operator=(double value);
    MatrixView& operator+=(const GeneralMatrix& value);
    MatrixView& operator-=(const GeneralMatrix& value);
    MatrixView& operator+=(double value);
    MatrixView& operator-=(double value);
    MatrixView& operator*=(double value);
    // Fills from Nrows() x Ncols() values row after row (the caller provides them all).
    void operator<<(const double* values);
    MatrixInput operator<<(double value);
    MatrixInput operator<<(int32_t value) { return *this << static_cast<double>(value); }

    // 1-based element of the block, checked against the block.
    double& operator()(int32_t i, int32_t j);
    double operator()(int32_t i, int32_t j) const;

    operator Matrix() const;
    Matrix Evaluate() const;
    Matrix t() const;
    double Sum() const;
    double SumSquare() const;
    double Minimum() const;
    double Maximum() const;
    double MaximumAbsoluteValue() const;

private:
    friend class Matrix;
    MatrixView(Matrix& owner, int32_t row0, int32_t col0, int32_t rows, int32_t cols);
    double* At(int32_t i0, int32_t j0) const
    {
        return m_base + static_cast<size_t>(i0) * static_cast<size_t>(m_stride) + static_cast<size_t>(j0);
    }
    void CheckSize(const GeneralMatrix& value, const char* method) const;

    double* m_base;
    int32_t m_rows;
    int32_t m_cols;
    int32_t m_stride;
};

// The general rectangular matrix; ColumnVector and RowVector are matrices of one
// column or one row. New matrices and resized ones hold zeros.
class Matrix : public GeneralMatrix {
public:
    Matrix() = default;
    Matrix(int32_t rows, int32_t cols);
    // A copy is a general matrix whatever the source's shape.
    Matrix(const Matrix& other);
    Matrix(Matrix&& other) noexcept;
    Matrix(const GeneralMatrix& other);  // any shape, copied as its full square
    // Explicit: an implicit conversion of a view goes through MatrixView::operator
    // Matrix() alone, so "const Matrix A = view;" has one meaning for every compiler.
    explicit Matrix(const MatrixView& view);
    ~Matrix() = default;

    Matrix& operator=(const Matrix& other);
    Matrix& operator=(Matrix&& other);
    Matrix& operator=(const GeneralMatrix& other);
    Matrix& operator=(const MatrixView& view);
    Matrix& operator=(double value);  // every element

    using GeneralMatrix::operator();
    using GeneralMatrix::element;
    double& operator()(int32_t i, int32_t j)
    {
        if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows) ||
            static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols))
            RaiseIndex(i, j, 1, "operator()");
        return m_data[Offset(i - 1, j - 1)];
    }
    double& element(int32_t i, int32_t j)
    {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(m_rows) ||
            static_cast<uint32_t>(j) >= static_cast<uint32_t>(m_cols))
            RaiseIndex(i, j, 0, "element()");
        return m_data[Offset(i, j)];
    }
    using GeneralMatrix::Store;
    double* Store() { return m_data.empty() ? nullptr : m_data.data(); }

    // Assignable views (1-based, inclusive bounds, checked).
    using GeneralMatrix::Row;
    using GeneralMatrix::Column;
    using GeneralMatrix::Rows;
    using GeneralMatrix::Columns;
    using GeneralMatrix::SubMatrix;
    MatrixView Row(int32_t i);
    MatrixView Column(int32_t j);
    MatrixView Rows(int32_t first, int32_t last);
    MatrixView Columns(int32_t first, int32_t last);
    MatrixView SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol);

    // New size, every value 0. A ColumnVector accepts only one column, a RowVector
    // only one row.
    void ReSize(int32_t rows, int32_t cols);
    void Resize(int32_t rows, int32_t cols) { ReSize(rows, cols); }
    void ReSize(const GeneralMatrix& like) { ReSize(like.Nrows(), like.Ncols()); }
    void CleanUp();  // empty: 0 x 0, or 0 x 1 / 1 x 0 for the vectors

    // Appends below (&=) or to the right (|=); a 0 x 0 side is neutral.
    Matrix& operator&=(const GeneralMatrix& below);
    Matrix& operator|=(const GeneralMatrix& right);

    Matrix& operator+=(const GeneralMatrix& other);
    Matrix& operator-=(const GeneralMatrix& other);
    Matrix& operator*=(const GeneralMatrix& right);  // this = this * right
    Matrix& operator+=(double value);
    Matrix& operator-=(double value);
    Matrix& operator*=(double value);
    Matrix& operator/=(double value);

    // Fills from Storage() values row after row (the caller provides them all).
    void operator<<(const double* values);
    MatrixInput operator<<(double value);
    MatrixInput operator<<(int32_t value) { return *this << static_cast<double>(value); }

protected:
    Matrix(Kind kind, int32_t rows, int32_t cols, const char* source);
    // Raises when this object's kind cannot take the shape.
    void CheckShape(int32_t rows, int32_t cols) const;
    void AssignChecked(const GeneralMatrix& other);
    void AssignChecked(GeneralMatrix&& other);
};

// A matrix of one column; an empty one is 0 x 1.
class ColumnVector : public Matrix {
public:
    ColumnVector() : Matrix(KindColumn, 0, 1, "ColumnVector()") {}
    explicit ColumnVector(int32_t n) : Matrix(KindColumn, n, 1, "ColumnVector()") {}
    ColumnVector(const ColumnVector& other);
    ColumnVector(ColumnVector&& other) noexcept;
    ColumnVector(const GeneralMatrix& other);  // "ColumnVector(=)" unless one column
    ColumnVector(const MatrixView& view);
    ~ColumnVector() = default;

    ColumnVector& operator=(const ColumnVector& other);
    ColumnVector& operator=(ColumnVector&& other) noexcept;
    ColumnVector& operator=(const GeneralMatrix& other);
    ColumnVector& operator=(Matrix&& other);
    ColumnVector& operator=(const MatrixView& view);
    ColumnVector& operator=(double value);

    using Matrix::operator();
    using Matrix::element;
    double& operator()(int32_t i)
    {
        if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows)) RaiseVectorIndex(i, 1);
        return m_data[static_cast<size_t>(i - 1)];
    }
    double operator()(int32_t i) const
    {
        if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows)) RaiseVectorIndex(i, 1);
        return m_data[static_cast<size_t>(i - 1)];
    }
    double& element(int32_t i)
    {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(m_rows)) RaiseVectorIndex(i, 0);
        return m_data[static_cast<size_t>(i)];
    }
    double element(int32_t i) const
    {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(m_rows)) RaiseVectorIndex(i, 0);
        return m_data[static_cast<size_t>(i)];
    }

    using Matrix::ReSize;
    void ReSize(int32_t n) { Matrix::ReSize(n, 1); }
    void Resize(int32_t n) { Matrix::ReSize(n, 1); }

private:
    [[noreturn]] void RaiseVectorIndex(int32_t i, int base) const;
};

// A matrix of one row; an empty one is 1 x 0.
class RowVector : public Matrix {
public:
    RowVector() : Matrix(KindRow, 1, 0, "RowVector()") {}
    explicit RowVector(int32_t n) : Matrix(KindRow, 1, n, "RowVector()") {}
    RowVector(const RowVector& other);
    RowVector(RowVector&& other) noexcept;
    RowVector(const GeneralMatrix& other);  // "RowVector(=)" unless one row
    RowVector(const MatrixView& view);
    ~RowVector() = default;

    RowVector& operator=(const RowVector& other);
    RowVector& operator=(RowVector&& other) noexcept;
    RowVector& operator=(const GeneralMatrix& other);
    RowVector& operator=(Matrix&& other);
    RowVector& operator=(const MatrixView& view);
    RowVector& operator=(double value);

    using Matrix::operator();
    using Matrix::element;
    double& operator()(int32_t j)
    {
        if (static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols)) RaiseVectorIndex(j, 1);
        return m_data[static_cast<size_t>(j - 1)];
    }
    double operator()(int32_t j) const
    {
        if (static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols)) RaiseVectorIndex(j, 1);
        return m_data[static_cast<size_t>(j - 1)];
    }
    double& element(int32_t j)
    {
        if (static_cast<uint32_t>(j) >= static_cast<uint32_t>(m_cols)) RaiseVectorIndex(j, 0);
        return m_data[static_cast<size_t>(j)];
    }
    double element(int32_t j) const
    {
        if (static_cast<uint32_t>(j) >= static_cast<uint32_t>(m_cols)) RaiseVectorIndex(j, 0);
        return m_data[static_cast<size_t>(j)];
    }

    using Matrix::ReSize;
    void ReSize(int32_t n) { Matrix::ReSize(1, n); }
    void Resize(int32_t n) { Matrix::ReSize(1, n); }

private:
    [[noreturn]] void RaiseVectorIndex(int32_t j, int base) const;
};

// A square matrix equal to its transpose. Writing S(i, j) writes S(j, i) too.
class SymmetricMatrix : public GeneralMatrix {
public:
    // The writable element of a symmetric matrix: both mirror positions at once.
    class Element {
    public:
        Element(double* a, double* b) : m_a(a), m_b(b) {}
        operator double() const { return *m_a; }
        Element& operator=(double v) { *m_a = v; *m_b = v; return *this; }
        Element& operator=(const Element& other) { return *this = static_cast<double>(other); }
        Element& operator+=(double v) { return *this = *m_a + v; }
        Element& operator-=(double v) { return *this = *m_a - v; }
        Element& operator*=(double v) { return *this = *m_a * v; }
        Element& operator/=(double v) { return *this = *m_a / v; }

    private:
        double* m_a;
        double* m_b;
    };

    SymmetricMatrix() : GeneralMatrix(KindSymmetric, 0, 0, "SymmetricMatrix()") {}
    explicit SymmetricMatrix(int32_t n) : GeneralMatrix(KindSymmetric, n, n, "SymmetricMatrix()") {}
    SymmetricMatrix(const SymmetricMatrix&) = default;
    SymmetricMatrix(SymmetricMatrix&&) noexcept = default;
    // Square matrices only; the lower triangle is taken and mirrored.
    SymmetricMatrix(const GeneralMatrix& other);
    SymmetricMatrix(const MatrixView& view);
    ~SymmetricMatrix() = default;

    SymmetricMatrix& operator=(const SymmetricMatrix& other) = default;
    SymmetricMatrix& operator=(SymmetricMatrix&& other) noexcept = default;
    SymmetricMatrix& operator=(const GeneralMatrix& other);
    SymmetricMatrix& operator=(const MatrixView& view);
    SymmetricMatrix& operator=(double value);

    using GeneralMatrix::operator();
    using GeneralMatrix::element;
    Element operator()(int32_t i, int32_t j)
    {
        if (static_cast<uint32_t>(i) - 1u >= static_cast<uint32_t>(m_rows) ||
            static_cast<uint32_t>(j) - 1u >= static_cast<uint32_t>(m_cols))
            RaiseIndex(i, j, 1, "operator()");
        return Element(&m_data[Offset(i - 1, j - 1)], &m_data[Offset(j - 1, i - 1)]);
    }
    Element element(int32_t i, int32_t j)
    {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(m_rows) ||
            static_cast<uint32_t>(j) >= static_cast<uint32_t>(m_cols))
            RaiseIndex(i, j, 0, "element()");
        return Element(&m_data[Offset(i, j)], &m_data[Offset(j, i)]);
    }

    void ReSize(int32_t n);
    void Resize(int32_t n) { ReSize(n); }
    void CleanUp() { ReSize(0); }
    // Fills the lower triangle row after row from n(n+1)/2 values and mirrors it.
    void operator<<(const double* values);

    SymmetricMatrix& operator+=(const SymmetricMatrix& other);
    SymmetricMatrix& operator-=(const SymmetricMatrix& other);
    SymmetricMatrix& operator*=(double value);
    SymmetricMatrix& operator/=(double value);
};

// A square matrix with zeros below (Upper) or above (Lower) the diagonal. Writing
// into the zero part raises BmMatrixIndexException; reading it gives 0.
class UpperTriangularMatrix : public GeneralMatrix {
public:
    UpperTriangularMatrix() : GeneralMatrix(KindUpper, 0, 0, "UpperTriangularMatrix()") {}
    explicit UpperTriangularMatrix(int32_t n) : GeneralMatrix(KindUpper, n, n, "UpperTriangularMatrix()") {}
    UpperTriangularMatrix(const UpperTriangularMatrix&) = default;
    UpperTriangularMatrix(UpperTriangularMatrix&&) noexcept = default;
    UpperTriangularMatrix(const GeneralMatrix& other);  // square only; takes the upper triangle
    ~UpperTriangularMatrix() = default;

    UpperTriangularMatrix& operator=(const UpperTriangularMatrix& other) = default;
    UpperTriangularMatrix& operator=(UpperTriangularMatrix&& other) noexcept = default;
    UpperTriangularMatrix& operator=(const GeneralMatrix& other);
    UpperTriangularMatrix& operator=(double value);  // the triangle only

    using GeneralMatrix::operator();
    double& operator()(int32_t i, int32_t j);
    void ReSize(int32_t n);
    void Resize(int32_t n) { ReSize(n); }
    // Fills the upper triangle row after row from n(n+1)/2 values.
    void operator<<(const double* values);
};

class LowerTriangularMatrix : public GeneralMatrix {
public:
    LowerTriangularMatrix() : GeneralMatrix(KindLower, 0, 0, "LowerTriangularMatrix()") {}
    explicit LowerTriangularMatrix(int32_t n) : GeneralMatrix(KindLower, n, n, "LowerTriangularMatrix()") {}
    LowerTriangularMatrix(const LowerTriangularMatrix&) = default;
    LowerTriangularMatrix(LowerTriangularMatrix&&) noexcept = default;
    LowerTriangularMatrix(const GeneralMatrix& other);  // square only; takes the lower triangle
    ~LowerTriangularMatrix() = default;

    LowerTriangularMatrix& operator=(const LowerTriangularMatrix& other) = default;
    LowerTriangularMatrix& operator=(LowerTriangularMatrix&& other) noexcept = default;
    LowerTriangularMatrix& operator=(const GeneralMatrix& other);
    LowerTriangularMatrix& operator=(double value);  // the triangle only

    using GeneralMatrix::operator();
    double& operator()(int32_t i, int32_t j);
    void ReSize(int32_t n);
    void Resize(int32_t n) { ReSize(n); }
    // Fills the lower triangle row after row from n(n+1)/2 values.
    void operator<<(const double* values);
};

// A square matrix with zeros off the diagonal; D(i) is D(i, i).
class DiagonalMatrix : public GeneralMatrix {
public:
    DiagonalMatrix() : GeneralMatrix(KindDiagonal, 0, 0, "DiagonalMatrix()") {}
    explicit DiagonalMatrix(int32_t n) : GeneralMatrix(KindDiagonal, n, n, "DiagonalMatrix()") {}
    DiagonalMatrix(const DiagonalMatrix&) = default;
    DiagonalMatrix(DiagonalMatrix&&) noexcept = default;
    DiagonalMatrix(const GeneralMatrix& other);  // square only; takes the diagonal
    ~DiagonalMatrix() = default;

    DiagonalMatrix& operator=(const DiagonalMatrix& other) = default;
    DiagonalMatrix& operator=(DiagonalMatrix&& other) noexcept = default;
    DiagonalMatrix& operator=(const GeneralMatrix& other);
    DiagonalMatrix& operator=(double value);  // the diagonal only

    using GeneralMatrix::operator();
    double& operator()(int32_t i, int32_t j);  // off the diagonal: BmMatrixIndexException
    double& operator()(int32_t i);
    double operator()(int32_t i) const;
    void ReSize(int32_t n);
    void Resize(int32_t n) { ReSize(n); }
    // Fills the diagonal from n values.
    void operator<<(const double* values);
};

// The n x n identity, a diagonal matrix of ones.
class IdentityMatrix : public DiagonalMatrix {
public:
    explicit IdentityMatrix(int32_t n);
};

// ---------------------------------------------------------------------------------
// Arithmetic. Sizes are checked (BmMatrixDimensionException); every result is a
// general Matrix.

Matrix operator*(const GeneralMatrix& a, const GeneralMatrix& b);
Matrix operator+(const GeneralMatrix& a, const GeneralMatrix& b);
Matrix operator-(const GeneralMatrix& a, const GeneralMatrix& b);
Matrix operator-(const GeneralMatrix& a);
Matrix operator*(const GeneralMatrix& a, double s);
Matrix operator*(double s, const GeneralMatrix& a);
Matrix operator/(const GeneralMatrix& a, double s);
Matrix operator+(const GeneralMatrix& a, double s);
Matrix operator+(double s, const GeneralMatrix& a);
Matrix operator-(const GeneralMatrix& a, double s);
Matrix operator-(double s, const GeneralMatrix& a);

// a above b (same number of columns) and a beside b (same number of rows);
// a 0 x 0 operand is neutral.
Matrix operator&(const GeneralMatrix& a, const GeneralMatrix& b);
Matrix operator|(const GeneralMatrix& a, const GeneralMatrix& b);

// X with A X = B, by LU with partial pivoting (A square, B with as many rows).
Matrix Solve(const GeneralMatrix& a, const GeneralMatrix& b);
