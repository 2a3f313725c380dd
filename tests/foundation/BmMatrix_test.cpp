// Tests of the matrix layer: each operation against hand-computed values, the error
// texts, and concurrent inversions meeting errors on eight threads.
#include "foundation/BmMatrix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A matrix given row after row.
struct Dense {
    int32_t rows;
    int32_t cols;
    // Must hold rows * cols numbers; Make and ExpectNear rely on that length without checking it.
    std::vector<double> values;
};

// Loading from a pointer carries no length, so the matrix takes as many numbers as its shape asks
// for. An empty list skips the load, which allows shapes such as 2 x 0 whose data pointer may be
// null.
Matrix Make(const Dense& d)
{
    Matrix m(d.rows, d.cols);
    if (!d.values.empty()) m << d.values.data();
    return m;
}

// Seventeen significant digits are enough to tell any two different doubles apart, so a failure
// message never shows two equal-looking numbers.
std::string Show(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Relative error with a floor of 1 on the scale, printing 17 digits on failure.
void ExpectNear(const Dense& expected, const GeneralMatrix& actual, double tol = 1e-13)
{
    // The shape is checked first because the loops index the actual matrix by the expected one. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(expected.rows, actual.Nrows());
    ASSERT_EQ(expected.cols, actual.Ncols());
    for (int32_t i = 1; i <= expected.rows; ++i)
        for (int32_t j = 1; j <= expected.cols; ++j) {
            // Positions count from 1 while the list counts from 0: in a 2 x 3 matrix, (2, 1) is
            // entry 1 * 3 + 0 = 3.
            const double e = expected.values[static_cast<size_t>((i - 1) * expected.cols + (j - 1))];
            const double a = actual(i, j);
            // With tol 0 this demands equality, and a NaN fails because its comparison is false.
            // With 1e-13, an expected -306 may be off by 3.06e-11, while 0.25 is allowed the full
            // 1e-13 because of the floor.
            EXPECT_LE(std::fabs(a - e), tol * std::max(1.0, std::fabs(e)))
                << "at (" << i << ", " << j << "): expected " << Show(e) << ", computed " << Show(a);
        }
}

// Turns an error into a text that can be compared. Only the BmException family is caught, so other
// exceptions reach the caller, and a call that raises nothing yields a text that matches no
// expected message.
template <class F>
std::string MessageOf(F&& f)
{
    try {
        f();
    } catch (const BmException& e) {
        // The text is copied into the returned string before the exception object goes away.
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

// Hand value for the first case: row (1, 2) by column (5, 7) is 5 + 14 = 19. With an empty inner
// dimension each element is a sum over nothing, so a 2 x 0 by 0 x 3 product is a 2 x 3 matrix of
// zeros.
TEST(BmMatrix, ProductsAgainstHandValues)
{
    struct Case {
        const char* name;
        Dense a, b, expected;
    };
    const Case cases[] = {
        {"2x2 by 2x2", {2, 2, {1, 2, 3, 4}}, {2, 2, {5, 6, 7, 8}}, {2, 2, {19, 22, 43, 50}}},
        {"2x3 by 3x2", {2, 3, {1, 2, 3, 4, 5, 6}}, {3, 2, {7, 8, 9, 10, 11, 12}}, {2, 2, {58, 64, 139, 154}}},
        {"row by column", {1, 3, {1, 2, 3}}, {3, 1, {4, 5, 6}}, {1, 1, {32}}},
        {"column by row", {2, 1, {1, 2}}, {1, 3, {3, 4, 5}}, {2, 3, {3, 4, 5, 6, 8, 10}}},
        {"matrix by vector", {2, 2, {2, -1, 0.5, 4}}, {2, 1, {2, 3}}, {2, 1, {1, 13}}},
        {"empty inner dimension", {2, 0, {}}, {0, 3, {}}, {2, 3, {0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tolerance 0 is fair here because the inputs, products and sums are all exact in binary.
        ExpectNear(c.expected, Make(c.a) * Make(c.b), 0.0);
    }
}

TEST(BmMatrix, ElementwiseArithmeticAndTranspose)
{
    const Matrix a = Make({2, 3, {1, 2, 3, 4, 5, 6}});
    const Matrix b = Make({2, 3, {6, 5, 4, 3, 2, 1}});
    struct Case {
        const char* name;
        Matrix result;
        Dense expected;
    };
    // The operators run while this table is built, before the loop names a case. In a.t() * b the
    // first element is column 1 of a by column 1 of b: 1 * 6 + 4 * 3 = 18.
    const Case cases[] = {
        {"a + b", a + b, {2, 3, {7, 7, 7, 7, 7, 7}}},
        {"a - b", a - b, {2, 3, {-5, -3, -1, 1, 3, 5}}},
        {"-a", -a, {2, 3, {-1, -2, -3, -4, -5, -6}}},
        {"2 * a", 2.0 * a, {2, 3, {2, 4, 6, 8, 10, 12}}},
        {"a * 0.5", a * 0.5, {2, 3, {0.5, 1, 1.5, 2, 2.5, 3}}},
        {"a / 4", a / 4.0, {2, 3, {0.25, 0.5, 0.75, 1, 1.25, 1.5}}},
        {"a + 1", a + 1.0, {2, 3, {2, 3, 4, 5, 6, 7}}},
        {"10 - a", 10.0 - a, {2, 3, {9, 8, 7, 6, 5, 4}}},
        {"a.t()", a.t(), {3, 2, {1, 4, 2, 5, 3, 6}}},
        {"a.t() * b", a.t() * b, {3, 3, {18, 13, 8, 27, 20, 13, 36, 27, 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(c.expected, c.result, 0.0);
    }

    // The steps build on one another. Adding b and taking a away leaves b; then the first element
    // goes 6, 12, 3, 4. The work is done on a copy, as a is const.
    Matrix m = a;
    m += b;
    m -= a;
    ExpectNear({2, 3, {6, 5, 4, 3, 2, 1}}, m, 0.0);
    m *= 2.0;
    m /= 4.0;
    m += 1.0;
    ExpectNear({2, 3, {4, 3.5, 3, 2.5, 2, 1.5}}, m, 0.0);
    m = 7.0;  // scalar fill
    ExpectNear({2, 3, {7, 7, 7, 7, 7, 7}}, m, 0.0);
    Matrix p = Make({2, 2, {1, 2, 3, 4}});
    // The product replaces the left side and may change its shape: 2 x 2 times 2 x 1 leaves p as a
    // 2 x 1 column of row sums, 1 + 2 and 3 + 4.
    p *= Make({2, 1, {1, 1}});
    ExpectNear({2, 1, {3, 7}}, p, 0.0);
}

TEST(BmMatrix, InverseDeterminantAndSolve)
{
    struct Case {
        const char* name;
        Dense a;
        Dense inverse;
        double det;
        // The log form keeps size and sign apart: a determinant of -306 is log(306) with sign -1,
        // and Value() puts the two together again.
        double logAbsDet;
        int sign;
    };
    // In the row exchange case the element at (1, 1) is 0, so elimination cannot start without
    // swapping rows. The swap turns the sign, giving determinant -1 with a logarithm of 0.
    const Case cases[] = {
        {"2x2", {2, 2, {4, 7, 2, 6}}, {2, 2, {0.6, -0.7, -0.2, 0.4}}, 10.0, std::log(10.0), 1},
        {"needs a row exchange", {2, 2, {0, 1, 1, 0}}, {2, 2, {0, 1, 1, 0}}, -1.0, 0.0, -1},
        {"tridiagonal 2, -1",
         {3, 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}},
         {3, 3, {0.75, 0.5, 0.25, 0.5, 1, 0.5, 0.25, 0.5, 0.75}},
         4.0,
         std::log(4.0),
         1},
        // det = 6(-14-40) - 1(28-10) + 1(32+4) = -306; inverse = adjugate / det.
        {"3x3 with negative determinant",
         {3, 3, {6, 1, 1, 4, -2, 5, 2, 8, 7}},
         {3, 3,
          {-54.0 / -306, 1.0 / -306, 7.0 / -306, -18.0 / -306, 40.0 / -306, -26.0 / -306, 36.0 / -306,
           -46.0 / -306, -16.0 / -306}},
         -306.0,
         std::log(306.0),
         -1},
        {"1x1", {1, 1, {-8}}, {1, 1, {-0.125}}, -8.0, std::log(8.0), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix a = Make(c.a);
        ExpectNear(c.inverse, a.i());
        // The tolerance scales with the determinant, so -306 and -1 are held to the same relative
        // precision.
        EXPECT_NEAR(c.det, a.Determinant(), 1e-12 * std::fabs(c.det));
        const LogAndSign ls = a.LogDeterminant();
        EXPECT_NEAR(c.logAbsDet, ls.LogValue(), 1e-13);
        EXPECT_EQ(c.sign, ls.Sign());
        EXPECT_NEAR(c.det, ls.Value(), 1e-12 * std::fabs(c.det));
    }

    // 2x + y = 3, x + 3y = 5: x = 4/5, y = 7/5.
    const Matrix a = Make({2, 2, {2, 1, 1, 3}});
    ExpectNear({2, 1, {0.8, 1.4}}, Solve(a, Make({2, 1, {3, 5}})));
    // Each column of the right side is solved on its own. The second asks 2x + y = 1 and x + 3y =
    // 0, so x = 0.6 and y = -0.2, next to the first column's 0.8 and 1.4.
    ExpectNear({2, 2, {0.8, 0.6, 1.4, -0.2}}, Solve(a, Make({2, 2, {3, 1, 5, 0}})));
    ExpectNear({2, 1, {0.8, 1.4}}, a.i() * Make({2, 1, {3, 5}}));

    // Singular matrices: no inverse, determinant 0, log-determinant 0 with sign 0.
    for (const Dense& d : {Dense{2, 2, {1, 2, 2, 4}}, Dense{3, 3, {2, 0, 1, 1, 3, 2, 1, 1, 1}},
                           Dense{2, 2, {0, 0, 0, 0}}}) {
        // The 3 x 3 case is singular although no row is a multiple of another: 2(3 - 2) + 1(1 - 3)
        // = 0. It shows up only during elimination.
        const Matrix s = Make(d);
        EXPECT_EQ(0.0, s.Determinant());
        // The sign is what marks a singular matrix, because a logarithm of 0 also belongs to
        // determinant 1.
        EXPECT_EQ(0, s.LogDeterminant().Sign());
        EXPECT_EQ(0.0, s.LogDeterminant().LogValue());
        EXPECT_EQ(0.0, s.LogDeterminant().Value());
        EXPECT_THROW(s.i(), BmMatrixSingularException);
        // The right side is all zeros, for which x = 0 would do, yet Solve still refuses a
        // singular matrix.
        EXPECT_THROW(Solve(s, ColumnVector(d.rows)), BmMatrixSingularException);
    }

    // The empty matrix: inverse empty, determinant 1, log-determinant 0.
    const Matrix empty;
    // The determinant of no rows is an empty product, hence 1, with logarithm 0 and sign 1. This
    // sets the empty matrix apart from a singular one.
    EXPECT_EQ(0, empty.i().Nrows());
    EXPECT_EQ(1.0, empty.Determinant());
    EXPECT_EQ(0.0, empty.LogDeterminant().LogValue());
    EXPECT_EQ(1, empty.LogDeterminant().Sign());
}

TEST(BmMatrix, SumsMinimaAndMaxima)
{
    struct Case {
        const char* name;
        Dense m;
        // The plain and absolute extremes are separate columns because they differ once signs mix:
        // for 1, -2, 3, -4 the minimum is -4 but the smallest absolute value is 1, and the maximum
        // is 3 against 4.
        double sum, sumSquare, sumAbs, minimum, maximum, minAbs, maxAbs;
    };
    // The last case puts the extreme in the first element, and the single negative value catches a
    // search that starts from 0 instead of from an element.
    const Case cases[] = {
        {"mixed signs", {2, 2, {1, -2, 3, -4}}, -2, 30, 10, -4, 3, 1, 4},
        {"one value", {1, 1, {-2.5}}, -2.5, 6.25, 2.5, -2.5, -2.5, 2.5, 2.5},
        {"first is extreme", {3, 1, {9, 1, 1}}, 11, 83, 11, 1, 9, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix m = Make(c.m);
        EXPECT_EQ(c.sum, m.Sum());
        EXPECT_EQ(c.sumSquare, m.SumSquare());
        EXPECT_EQ(c.sumAbs, m.SumAbsoluteValue());
        EXPECT_EQ(c.minimum, m.Minimum());
        EXPECT_EQ(c.maximum, m.Maximum());
        EXPECT_EQ(c.minAbs, m.MinimumAbsoluteValue());
        EXPECT_EQ(c.maxAbs, m.MaximumAbsoluteValue());
    }
    // The values are given row after row, so the diagonal is 1 and -4.
    EXPECT_EQ(-3.0, Make({2, 2, {1, -2, 3, -4}}).Trace());
    // y' W y with y = (1, 2), W = diag(3, 4): 3 + 16.
    const ColumnVector y = Make({2, 1, {1, 2}});
    // The product of row, matrix and column is a 1 x 1 matrix; AsScalar takes its one element and
    // refuses other shapes.
    EXPECT_EQ(19.0, (y.t() * Make({2, 2, {3, 0, 0, 4}}) * y).AsScalar());
    // Sums over nothing are 0, whereas Minimum and Maximum of an empty matrix raise an error, as
    // the error table below checks.
    EXPECT_EQ(0.0, ColumnVector().Sum());
    EXPECT_EQ(0.0, ColumnVector().SumSquare());
}

// & stacks the right operand below the left and needs equal column counts; | puts it to the right
// and needs equal row counts. A 0 x 0 matrix joins with either and leaves the other operand as it
// was.
TEST(BmMatrix, ConcatenationVerticalAndHorizontal)
{
    struct Case {
        const char* name;
        Matrix result;
        Dense expected;
    };
    const Matrix r1 = Make({1, 2, {1, 2}});
    const Matrix r2 = Make({1, 2, {3, 4}});
    const Matrix c1 = Make({2, 1, {1, 2}});
    const Matrix c2 = Make({2, 2, {3, 4, 5, 6}});
    const Case cases[] = {
        {"row & row", r1 & r2, {2, 2, {1, 2, 3, 4}}},
        {"column | matrix", c1 | c2, {2, 3, {1, 3, 4, 2, 5, 6}}},
        {"(row & row) | column", (r1 & r2) | c1, {2, 3, {1, 2, 1, 3, 4, 2}}},
        {"empty & row", Matrix() & r2, {1, 2, {3, 4}}},
        {"row | empty", r1 | Matrix(), {1, 2, {1, 2}}},
        {"column & column", c1 & c1, {4, 1, {1, 2, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(c.expected, c.result, 0.0);
    }

    // A graph table built row by row from nothing.
    Matrix table;
    // The table starts as 0 x 0, so the first join simply takes over the 1 x 2 row; the later ones
    // each add a row below it.
    for (int k = 1; k <= 3; ++k) {
        RowVector row(2);
        row << k << 10.0 * k;
        table &= row;
    }
    ExpectNear({3, 2, {1, 10, 2, 20, 3, 30}}, table, 0.0);
    // A new vector holds zeros, so this appends a third column of zeros.
    table |= ColumnVector(3);
    ExpectNear({3, 3, {1, 10, 0, 2, 20, 0, 3, 30, 0}}, table, 0.0);

    // A column vector grows by stacking columns and refuses to grow sideways.
    ColumnVector v(1);
    v(1) = 5;
    v &= Make({2, 1, {6, 7}});
    ExpectNear({3, 1, {5, 6, 7}}, v, 0.0);
    // Joining v with itself sideways would give 3 x 2, which a column vector cannot hold. The
    // refusal has to come before v is changed, as the next check shows.
    EXPECT_EQ("ColumnVector(=)", MessageOf([&] { v |= v; }));
    ExpectNear({3, 1, {5, 6, 7}}, v, 0.0);  // unchanged after the refused join
}

TEST(BmMatrix, ViewsAreAssignableAndReadable)
{
    Matrix m = Make({3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    // A separate copy, so later writes to m do not reach it. Being const, it also selects the
    // const forms of Row and Column.
    const Matrix original = m;

    ExpectNear({1, 3, {4, 5, 6}}, Matrix(m.Row(2)), 0.0);
    ExpectNear({3, 1, {3, 6, 9}}, ColumnVector(m.Column(3)), 0.0);
    ExpectNear({2, 3, {4, 5, 6, 7, 8, 9}}, Matrix(m.Rows(2, 3)), 0.0);
    ExpectNear({3, 2, {1, 2, 4, 5, 7, 8}}, Matrix(m.Columns(1, 2)), 0.0);
    ExpectNear({2, 2, {5, 6, 8, 9}}, Matrix(m.SubMatrix(2, 3, 2, 3)), 0.0);
    ExpectNear({1, 3, {4, 5, 6}}, original.Row(2), 0.0);  // const form: a copy
    ExpectNear({3, 1, {2, 5, 8}}, ColumnVector(original.Column(2)), 0.0);
    // A row view has to be transposed before it fits a column vector; without t() the conversion
    // is refused with "ColumnVector(=)".
    ExpectNear({3, 1, {4, 5, 6}}, ColumnVector(m.Row(2).t()), 0.0);
    EXPECT_EQ(15.0, m.Row(2).Sum());
    EXPECT_EQ(3.0, m.Column(3).Minimum());
    ExpectNear({1, 1, {42}}, m.Row(1) * m.Column(3), 0.0);  // 3 + 12 + 27

    // Assigning to a view writes into m. The order matters: row 1 first becomes -1, -2, -3, then
    // the column assignment replaces its last element by 30.
    m.Row(1) = Make({1, 3, {-1, -2, -3}});
    m.Column(3) = Make({3, 1, {30, 60, 90}});
    // A scalar fills the block alone, here rows 2 to 3 of columns 1 to 2; column 3 keeps 60 and
    // 90.
    m.SubMatrix(2, 3, 1, 2) = 0.0;
    ExpectNear({3, 3, {-1, -2, 30, 0, 0, 60, 0, 0, 90}}, m, 0.0);

    // This copies the elements of row 1 into row 2; it does not make the left view point to
    // another row.
    m.Row(2) = m.Row(1);  // two blocks of one matrix
    // The source must act as if read in full before the first write. Rows 2 and 3 hold (-1, -2,
    // 30) and (0, 0, 90), and these become rows 1 and 2 although row 2 is both source and target.
    m.Rows(1, 2) = m.Rows(2, 3);  // overlapping blocks
    ExpectNear({3, 3, {-1, -2, 30, 0, 0, 90, 0, 0, 90}}, m, 0.0);

    // Compound operations also act on m itself. Column 1 goes from -1, 0, 0 to 0, 1, 1 and column
    // 2 from -2, 0, 0 to -3, -1, -1; row 3 then doubles to 2, -2, 180.
    m.Column(1) += Make({3, 1, {1, 1, 1}});
    m.Column(2) -= 1.0;
    m.Row(3) *= 2.0;
    m.SubMatrix(1, 1, 1, 2) << 7 << 8;
    ExpectNear({3, 3, {7, 8, 30, 1, -1, 90, 2, -2, 180}}, m, 0.0);
    // Indices inside a view count from 1 at the view's own corner, so (1, 2) of the block that
    // starts at row 2 is m(2, 2).
    m.SubMatrix(2, 2, 1, 3)(1, 2) = 11;
    EXPECT_EQ(11.0, m(2, 2));

    ColumnVector v(4);
    v << 1 << 2 << 3 << 4;
    v.Rows(2, 3) = Make({2, 1, {20, 30}});
    ExpectNear({4, 1, {1, 20, 30, 4}}, v, 0.0);
    ExpectNear({2, 1, {30, 4}}, ColumnVector(v.Rows(3, 4)), 0.0);
}

TEST(BmMatrix, ElementAccessResizeAndFill)
{
    Matrix m(2, 3);
    ExpectNear({2, 3, {0, 0, 0, 0, 0, 0}}, m, 0.0);  // new matrices hold zeros
    m(1, 3) = 5;
    m.element(1, 0) = 6;  // 0-based: row 2, column 1
    EXPECT_EQ(5.0, m(1, 3));
    EXPECT_EQ(6.0, m(2, 1));
    EXPECT_EQ(5.0, m.element(0, 2));
    EXPECT_EQ(6, m.Storage());
    // Storage runs row after row, so offset 2 is element (1, 3).
    EXPECT_EQ(5.0, m.Store()[2]);

    // Both shapes have six elements, so merely relabelling the storage would leave the old 5 and 6
    // in place; the zeros show that ReSize really clears.
    m.ReSize(3, 2);
    ExpectNear({3, 2, {0, 0, 0, 0, 0, 0}}, m, 0.0);  // resizing clears
    m.CleanUp();
    EXPECT_EQ(0, m.Nrows());
    EXPECT_EQ(0, m.Ncols());

    // An empty column vector is 0 x 1, not 0 x 0. Its single column survives CleanUp and even the
    // assignment of a 0 x 0 matrix further down.
    ColumnVector v;
    EXPECT_EQ(0, v.Nrows());
    EXPECT_EQ(1, v.Ncols());
    v.ReSize(3);
    v(2) = 4;
    v.element(2) = 9;
    ExpectNear({3, 1, {0, 4, 9}}, v, 0.0);
    v = 0;  // an array template's reset: every entry 0
    ExpectNear({3, 1, {0, 0, 0}}, v, 0.0);
    v.CleanUp();
    EXPECT_EQ(0, v.Nrows());
    EXPECT_EQ(1, v.Ncols());
    v = Matrix();  // an empty result keeps the vector's one column
    EXPECT_EQ(1, v.Ncols());

    RowVector r(3);
    r << 1 << 2 << 3;
    EXPECT_EQ(2.0, r(2));
    EXPECT_EQ(3.0, r.element(2));
    ColumnVector fromRow = r.t();
    ExpectNear({3, 1, {1, 2, 3}}, fromRow, 0.0);
    Matrix general = fromRow;  // a copy of a vector is a general matrix
    // Two columns are allowed here because general is a plain Matrix, whatever it was copied from;
    // the same call on a column vector is an error.
    general.ReSize(2, 2);
    EXPECT_EQ(2, general.Ncols());

    const double values[] = {1, 2, 3, 4, 5, 6};
    Matrix filled(3, 2);
    filled << values;
    ExpectNear({3, 2, {1, 2, 3, 4, 5, 6}}, filled, 0.0);
}

TEST(BmMatrix, SpecialShapes)
{
    // Symmetric: one write sets both mirror elements; a general matrix gives its lower triangle.
    SymmetricMatrix s(2);
    s(1, 2) = 5;
    s(1, 1) = 1;
    // Adding in place works on the element itself, which starts at 0, so the diagonal becomes 3.
    s(2, 2) += 3;
    EXPECT_EQ(5.0, s(2, 1));
    ExpectNear({2, 2, {1, 5, 5, 3}}, s, 0.0);
    SymmetricMatrix fromGeneral = Make({2, 2, {1, 99, 2, 3}});
    ExpectNear({2, 2, {1, 2, 2, 3}}, fromGeneral, 0.0);
    const Matrix x = Make({3, 2, {1, 1, 1, 2, 1, 3}});
    SymmetricMatrix xtx;
    // The product is symmetric by its form, so keeping one triangle loses nothing. Its elements
    // are 3 ones, 1 + 2 + 3 = 6 and 1 + 4 + 9 = 14; the determinant 42 - 36 = 6 gives the inverse
    // below.
    xtx = x.t() * x;
    ExpectNear({2, 2, {3, 6, 6, 14}}, xtx, 0.0);
    ExpectNear({2, 2, {14.0 / 6, -1, -1, 0.5}}, xtx.i());
    // A symmetric matrix loads only its lower triangle, row by row: (1, 1), (2, 1), (2, 2). Three
    // numbers therefore fill the 2 x 2 matrix.
    const double packed[] = {4, 1, 9};
    SymmetricMatrix fromList(2);
    fromList << packed;
    ExpectNear({2, 2, {4, 1, 1, 9}}, fromList, 0.0);
    fromList += xtx;
    ExpectNear({2, 2, {7, 7, 7, 23}}, fromList, 0.0);

    // Triangular: the zero part reads 0 and refuses writes; the determinant is the diagonal's product.
    UpperTriangularMatrix u(3);
    // The upper triangle is likewise listed row by row without its zeros: 2, 1, 1, then 3, 1, then
    // 4. The diagonal is 2, 3, 4 and its product 24.
    const double upper[] = {2, 1, 1, 3, 1, 4};
    u << upper;
    ExpectNear({3, 3, {2, 1, 1, 0, 3, 1, 0, 0, 4}}, u, 0.0);
    EXPECT_EQ(24.0, u.Determinant());
    EXPECT_NEAR(std::log(24.0), u.LogDeterminant().LogValue(), 1e-15);
    // The cast selects the const access, which reads the zero part as 0. The writable access in
    // the next check has no stored element to hand out there and raises the index error.
    EXPECT_EQ(0.0, static_cast<const UpperTriangularMatrix&>(u)(3, 1));
    EXPECT_THROW(u(3, 1) = 1.0, BmMatrixIndexException);
    // The transpose of an upper triangle fits the lower type unchanged, while the general matrix
    // further down loses its element above the diagonal.
    LowerTriangularMatrix l = u.t();
    ExpectNear({3, 3, {2, 0, 0, 1, 3, 0, 1, 1, 4}}, l, 0.0);
    EXPECT_THROW(l(1, 2) = 1.0, BmMatrixIndexException);
    LowerTriangularMatrix lowerOfGeneral = Make({2, 2, {1, 2, 3, 4}});
    ExpectNear({2, 2, {1, 0, 3, 4}}, lowerOfGeneral, 0.0);

    // Diagonal and identity.
    DiagonalMatrix d(3);
    // One index and a repeated index reach the same kind of diagonal element; a pair off the
    // diagonal is refused for writing.
    d(1) = 2;
    d(2, 2) = -1;
    d(3) = 0.5;
    ExpectNear({3, 3, {2, 0, 0, 0, -1, 0, 0, 0, 0.5}}, d, 0.0);
    EXPECT_EQ(-1.0, d.Determinant());
    EXPECT_THROW(d(1, 2) = 1.0, BmMatrixIndexException);
    ExpectNear({3, 1, {2, -2, 1.5}}, d * Make({3, 1, {1, 2, 3}}), 0.0);
    const Matrix a = Make({2, 2, {1, 2, 3, 4}});
    ExpectNear({2, 2, {1, 2, 3, 4}}, IdentityMatrix(2) * a, 0.0);
    // The identity adds 1 on the diagonal only, unlike a + 1.0, which adds it to every element.
    ExpectNear({2, 2, {2, 2, 3, 5}}, a + IdentityMatrix(2), 0.0);
    DiagonalMatrix diagOfGeneral = a;
    ExpectNear({2, 2, {1, 0, 0, 4}}, diagOfGeneral, 0.0);
}

TEST(BmMatrix, ValueListLoading)
{
    RowVector row(4);
    row << 1.5 << 2 << -9999.0 << 4;
    ExpectNear({1, 4, {1.5, 2, -9999, 4}}, row, 0.0);
    Matrix m(2, 2);
    m << 1 << 2 << 3 << 4;
    ExpectNear({2, 2, {1, 2, 3, 4}}, m, 0.0);

    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    // A list that is too short can only be recognised once its statement ends, so each case is a
    // complete statement inside its own function. The view case shows that a block counts its own
    // elements, two in this row, and not those of the whole matrix.
    const Case cases[] = {
        {"zero length", [] { Matrix e; e << 1.0; }, "Loading data to zero length matrix"},
        {"empty vector", [] { ColumnVector e; e << 1.0 << 2.0; }, "Loading data to zero length matrix"},
        {"too short", [] { RowVector r(3); r << 1.0 << 2.0; }, "A list of values was too short"},
        {"too long", [] { RowVector r(2); r << 1.0 << 2.0 << 3.0; }, "List of values too long"},
        {"too long by many", [] { RowVector r(1); r << 1.0 << 2.0 << 3.0 << 4.0; }, "List of values too long"},
        {"view too short", [] { Matrix a(2, 2); a.Row(1) << 1.0; }, "A list of values was too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, MessageOf(c.run));
    }
    try {
        RowVector r(2);
        r << 1.0 << 2.0 << 3.0;
    } catch (const BmMatrixDimensionException&) {
        SUCCEED();
    }
}

TEST(BmMatrix, ErrorTextsAndTypes)
{
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    // The texts give the range in the caller's own counting, so element() reports [0, 2] where (i,
    // j) would report [1, 3]. For a block, the lower limit of the last index is one below the
    // first: SubMatrix(1, 3, ...) names [0, 2] and Columns(2, 0) names [1, 2]. In the size case
    // 70000 * 70000 is 4.9e9, above the limit of 2147483647. The case through a Matrix& shows that
    // the column rule follows the object, not the type of the reference.
    const Case cases[] = {
        {"row index", [] { Matrix m(2, 2); m(3, 1) = 1; }, "Row index (value=3) is out of range, [1, 2]"},
        {"column index", [] { const Matrix m(2, 2); (void)m(1, 0); }, "Column index (value=0) is out of range, [1, 2]"},
        {"0-based element", [] { Matrix m(2, 3); m.element(1, 3) = 1; }, "Column index (value=3) is out of range, [0, 2]"},
        {"vector index", [] { ColumnVector v(3); v(4) = 1; }, "Index (value=4) is out of range, [1, 3]"},
        {"vector element", [] { const ColumnVector v(3); (void)v.element(-1); }, "Index (value=-1) is out of range, [0, 2]"},
        {"empty vector", [] { const ColumnVector v; (void)v(1); }, "Index (value=1) is out of range, [1, 0]"},
        {"row vector", [] { RowVector r(2); r(0) = 1; }, "Index (value=0) is out of range, [1, 2]"},
        {"row view", [] { Matrix m(2, 2); m.Row(3) = 0.0; }, "Row index (value=3) is out of range, [1, 2]"},
        {"column view", [] { Matrix m(2, 2); m.Column(0) = 0.0; }, "Column index (value=0) is out of range, [1, 2]"},
        {"sub-matrix", [] { const Matrix m(2, 2); (void)m.SubMatrix(1, 3, 1, 1); }, "Last row (value=3) is out of range, [0, 2]"},
        {"rows", [] { Matrix m(3, 2); m.Rows(0, 1) = 0.0; }, "First row (value=0) is out of range, [1, 3]"},
        {"columns reversed", [] { Matrix m(3, 2); m.Columns(2, 0) = 0.0; }, "Last column (value=0) is out of range, [1, 2]"},
        {"product", [] { (void)(Matrix(2, 3) * Matrix(2, 3)); }, "Incompatible dimensions for *: 2 x 3 and 2 x 3"},
        {"sum", [] { (void)(Matrix(2, 3) + Matrix(3, 2)); }, "Incompatible dimensions for +: 2 x 3 and 3 x 2"},
        {"vertical join", [] { (void)(Matrix(1, 2) & Matrix(1, 3)); }, "Incompatible dimensions for &: 1 x 2 and 1 x 3"},
        {"horizontal join", [] { (void)(Matrix(1, 2) | Matrix(2, 2)); }, "Incompatible dimensions for |: 1 x 2 and 2 x 2"},
        {"block assignment", [] { Matrix m(2, 2); m.Row(1) = Matrix(1, 3); },
         "Incompatible dimensions for =: a 1 x 2 block and a 1 x 3 matrix"},
        {"not square", [] { (void)Matrix(2, 3).i(); }, "The matrix is not square: 2 x 3"},
        {"log-determinant not square", [] { (void)Matrix(3, 1).LogDeterminant(); }, "The matrix is not square: 3 x 1"},
        {"singular", [] { Matrix m(2, 2); m << 1 << 2 << 2 << 4; (void)m.i(); },
         "The matrix is singular: the pivot of column 2 of the 2 x 2 matrix is 0"},
        {"column from matrix", [] { ColumnVector v = Matrix(2, 2); }, "ColumnVector(=)"},
        {"column from product", [] { ColumnVector v(2); v = Matrix(2, 1) * Matrix(1, 2); }, "ColumnVector(=)"},
        {"column from row", [] { Matrix m(2, 3); ColumnVector v = m.Row(1); }, "ColumnVector(=)"},
        {"column resized wide", [] { ColumnVector v; v.ReSize(2, 2); }, "ColumnVector(=)"},
        {"column through a Matrix&", [] { ColumnVector v(2); Matrix& m = v; m = Matrix(2, 2); }, "ColumnVector(=)"},
        {"row from column", [] { RowVector r = ColumnVector(2); }, "RowVector(=)"},
        {"minimum of empty", [] { (void)ColumnVector().Minimum(); }, "Minimum() of an empty matrix (0 x 1)"},
        {"scalar of a vector", [] { (void)ColumnVector(2).AsScalar(); }, "AsScalar() of a 2 x 1 matrix: 1 x 1 required"},
        {"maximum of empty", [] { (void)Matrix().Maximum(); }, "Maximum() of an empty matrix (0 x 0)"},
        {"negative size", [] { Matrix m(-1, 2); }, "Matrix dimensions (-1 x 2) must not be negative"},
        {"too many elements", [] { Matrix m(70000, 70000); },
         "Matrix dimensions (70000 x 70000) exceed the limit of 2147483647 elements"},
        {"symmetric from non-square", [] { SymmetricMatrix s = Matrix(2, 3); }, "The matrix is not square: 2 x 3"},
        {"outside the triangle", [] { UpperTriangularMatrix u(2); u(2, 1) = 1; },
         "Element (2, 1) lies outside the upper triangle of a 2 x 2 UpperTriangularMatrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, MessageOf(c.run));
    }

    // The families callers catch by.
    EXPECT_THROW({ Matrix m(1, 1); m(2, 2) = 0; }, BmMatrixIndexException);
    EXPECT_THROW((void)(Matrix(1, 2) * Matrix(1, 2)), BmMatrixDimensionException);
    // One refused conversion is checked against two types, so handlers for either the vector or
    // the dimension family must both receive it.
    EXPECT_THROW({ ColumnVector v = Matrix(1, 2); }, BmMatrixVectorException);
    EXPECT_THROW({ ColumnVector v = Matrix(1, 2); }, BmMatrixDimensionException);
    try {
        // A new matrix holds zeros, so it is singular without further setup.
        Matrix m(2, 2);
        (void)m.i();
        FAIL() << "no exception";
    } catch (const BmMatrixException& e) {
        EXPECT_EQ(BmException::LevelError, e.GetLevel());
        EXPECT_STREQ("Matrix::i()", e.GetSource());
    }
    try {
        ColumnVector v = Matrix(3, 2);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        // what() is just "ColumnVector(=)"; the shape that was refused appears only in the call
        // path.
        EXPECT_STREQ("ColumnVector(=) of ColumnVector (a 3 x 2 result is not a single column)", e.GetCallpath());
    }
}

// Eight workers invert small matrices while meeting dimension, index and singular
// errors at the same time; every result and every message must stay their own.
TEST(BmMatrix, ConcurrentInversionsAndErrors)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 1500;
    // The workers only count, and the main thread alone makes the gtest checks after they have
    // finished. The counters are atomic because all eight threads add to them.
    std::atomic<int> failures{0};
    std::atomic<int> errorsSeen{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the worker runs; the
        // counters are shared by reference and stay alive until the joins below.
        workers.emplace_back([t, &failures, &errorsSeen] {
            for (int round = 0; round < kRounds; ++round) {
                try {
                    // Sizes run from 2 to 6 and differ between neighbouring threads in the same
                    // round: round 3 gives n = 5 on thread 0 and n = 6 on thread 1.
                    const int32_t n = 2 + (round + t) % 5;
                    Matrix a(n, n);
                    // The diagonal is at least n + 1, while off it i + j is at least 3, so no
                    // element there exceeds 1/3. Each row is dominated by its diagonal, and the
                    // matrix can always be inverted.
                    for (int32_t i = 1; i <= n; ++i)
                        for (int32_t j = 1; j <= n; ++j)
                            a(i, j) = i == j ? n + 1.0 + t : 1.0 / (i + j + round % 3);
                    const Matrix check = a * a.i() - IdentityMatrix(n);
                    if (check.MaximumAbsoluteValue() > 1e-12) failures.fetch_add(1);
                    // Adding t makes neighbouring threads raise different kinds of error in the
                    // same round.
                    switch ((round + t) % 4) {
                    case 0: {
                        const std::string m = MessageOf([&] { (void)(a * Matrix(n + 1, 1)); });
                        if (m.find("Incompatible dimensions for *") != 0) failures.fetch_add(1);
                        break;
                    }
                    case 1: {
                        const std::string m = MessageOf([&] { a(n + 1, 1) = 0; });
                        // The text contains n, so a message that came from a worker with another
                        // size would not match.
                        if (m != BmFormatText("Row index (value=%d) is out of range, [1, %d]", n + 1, n))
                            failures.fetch_add(1);
                        break;
                    }
                    case 2: {
                        Matrix s = a;
                        // Two equal rows make the copy singular, and n is at least 2, so row 2
                        // exists. Working on the copy leaves a itself alone.
                        s.Row(2) = s.Row(1);
                        const std::string m = MessageOf([&] { (void)s.i(); });
                        if (m.find("The matrix is singular") != 0) failures.fetch_add(1);
                        break;
                    }
                    default: {
                        // With n at least 2 the matrix is never a single column, so the conversion
                        // has to fail.
                        const std::string m = MessageOf([&] { ColumnVector v = a; });
                        if (m != "ColumnVector(=)") failures.fetch_add(1);
                        break;
                    }
                    }
                    // Reached only if no unexpected exception cut the round short, so the total
                    // must be 8 * 1500 = 12000.
                    errorsSeen.fetch_add(1);
                } catch (...) {
                    // An exception that left the thread's function would end the whole process, so
                    // it is counted as a failure instead.
                    failures.fetch_add(1);
                }
            }
        });
    }
    // All workers must end before the counters are read, and a std::thread destroyed while still
    // joinable would terminate the program.
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(kThreads * kRounds, errorsSeen.load());
}
