// MatrixOperation: the generalised inverse on worked and random cases, and the index helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "stats/MatrixOperation.h"
#include "stats/RandomZeroToOne.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Reads only the lower triangle, j up to i, because a SymmetricMatrix stores each pair once.
// Entries above the diagonal in rows are ignored, so a case must be written symmetrically for
// matrixOf to give the same matrix.
SymmetricMatrix symmetricOf(const Rows& rows)
{
    const int32_t n = static_cast<int32_t>(rows.size());
    SymmetricMatrix A(n);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= i; ++j) A(i, j) = rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
    return A;
}

// The column count comes from the first row, so each further row must be at least that long. No
// rows at all give a 0 by 0 matrix.
Matrix matrixOf(const Rows& rows)
{
    const int32_t r = static_cast<int32_t>(rows.size());
    const int32_t c = r > 0 ? static_cast<int32_t>(rows[0].size()) : 0;
    Matrix M(r, c);
    for (int32_t i = 1; i <= r; ++i)
        for (int32_t j = 1; j <= c; ++j) M(i, j) = rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
    return M;
}

// Checks the dimensions first, so that a wrong size ends the comparison before elements outside
// computed are read. The ASSERT leaves only this helper and the calling test goes on. A tolerance
// of 0 demands equal values.
void expectMatrixNear(const Matrix& computed, const Matrix& expected, double tolerance)
{
    ASSERT_EQ(computed.Nrows(), expected.Nrows());
    ASSERT_EQ(computed.Ncols(), expected.Ncols());
    for (int32_t i = 1; i <= expected.Nrows(); ++i)
        for (int32_t j = 1; j <= expected.Ncols(); ++j)
            EXPECT_NEAR(computed(i, j), expected(i, j), tolerance)
                << std::setprecision(17) << "at (" << i << "," << j << ")";
}

// A plain triple loop, so that the checks do not rest on the matrix library's own multiplication.
// The columns of a must equal the rows of b; this is not checked here.
Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix r(a.Nrows(), b.Ncols());
    for (int32_t i = 1; i <= a.Nrows(); ++i)
        for (int32_t j = 1; j <= b.Ncols(); ++j) {
            double s = 0;
            for (int32_t k = 1; k <= a.Ncols(); ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

TEST(MatrixOperation, GeneralizedInverseWorkedCases)
{
    // The first inverse can be done by hand: the determinant is 4*3 - 2*2 = 8, so G is {{3, -2},
    // {-2, 4}} / 8. In the rank 2 case the second row is half the first and its pivot becomes 1 -
    // 2*2/4 = 0. Row and column 2 of G are then zero and the rest repeats the first inverse. In
    // the indefinite case the second pivot is 1 - 2*2/1 = -3, so the call returns false with one
    // pivot counted.
    struct Case {
        const char* name;
        Rows A;
        Rows G;
        int16_t rank;
        bool ok;
        bool singular; // check A G A = A rather than A G = I
    } cases[] = {
        {"positive definite 2x2", {{4, 2}, {2, 3}}, {{0.375, -0.25}, {-0.25, 0.5}}, 2, true, false},
        {"rank 2 of 3", {{4, 2, 2}, {2, 1, 1}, {2, 1, 3}}, {{0.375, 0, -0.25}, {0, 0, 0}, {-0.25, 0, 0.5}}, 2, true, true},
        {"zero diagonal", {{0, 0}, {0, 2}}, {{0, 0}, {0, 0.5}}, 1, true, true},
        {"indefinite", {{1, 2}, {2, 1}}, {{1, 2}, {2, 0}}, 1, false, false},
        {"tridiagonal", {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, {{0.75, 0.5, 0.25}, {0.5, 1, 0.5}, {0.25, 0.5, 0.75}}, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SymmetricMatrix A = symmetricOf(c.A);
        Matrix G;
        // Starts at a value that no call can return, so a rank left unwritten would show.
        int16_t rank = -1;
        EXPECT_EQ(MatrixOperation::generalizedInverse(A, G, rank), c.ok);
        EXPECT_EQ(rank, c.rank);
        expectMatrixNear(G, matrixOf(c.G), 1e-15);
        // After a refusal G holds only the state reached so far, {{1, 2}, {2, 0}} in the
        // indefinite case. It is no inverse, so the product checks do not apply.
        if (!c.ok) continue;
        const Matrix full = matrixOf(c.A);
        if (c.singular) {
            // A singular matrix has no G with A G = I. The defining property of a generalised
            // inverse, A G A = A, is what can be checked instead.
            expectMatrixNear(product(product(full, G), full), full, 1e-14);
        } else {
            expectMatrixNear(product(full, G), MatrixOperation::identityMatrix(full.Nrows()), 1e-14);
        }
    }
}

TEST(MatrixOperation, GeneralizedInverseOfRandomCrossProducts)
{
    // A = X'X for X of n rows and p columns of which only r are independent (the others are
    // combinations of the first r): rank r, A G A = A and G symmetric.
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(8u);
    for (int trial = 0; trial < 30; ++trial) {
        // p cycles through 2 to 7 and r stays within 1 to p, so both deficient and full rank
        // occur: trial 0 gives p = 2 and r = 1, trial 1 gives p = 3 and r = 2. Twelve rows are
        // more than the largest p, so the row count does not limit the rank.
        const int32_t p = 2 + trial % 6;
        const int32_t r = 1 + trial % p;
        const int32_t n = 12;
        Matrix X(n, p);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= r; ++j) X(i, j) = std::floor(g.Generate() * 9) - 4; // small integers: exact
        for (int32_t j = r + 1; j <= p; ++j) {
            // The weights are small integers, so the dependent columns are exact too. Both weights
            // can be 0, which makes a zero column and thus a zero diagonal element in A. With r =
            // 1 both weights apply to the same column.
            const double w1 = std::floor(g.Generate() * 3) - 1, w2 = std::floor(g.Generate() * 3) - 1;
            for (int32_t i = 1; i <= n; ++i) X(i, j) = w1 * X(i, 1) + w2 * X(i, r);
        }
        Matrix Xt(p, n);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= p; ++j) Xt(j, i) = X(i, j);
        const Matrix AFull = product(Xt, X);
        SymmetricMatrix A(p);
        for (int32_t i = 1; i <= p; ++i)
            for (int32_t j = 1; j <= i; ++j) A(i, j) = AFull(i, j);
        SCOPED_TRACE("p=" + std::to_string(p) + " r=" + std::to_string(r) + " trial " + std::to_string(trial));
        Matrix G;
        int16_t rank = 0;
        ASSERT_TRUE(MatrixOperation::generalizedInverse(A, G, rank));
        // The first r columns of these draws are independent (checked once; the draws are fixed).
        EXPECT_EQ(rank, r);
        // The absolute tolerance has to grow with the size of A. In a cross product no element is
        // larger in magnitude than the largest diagonal element, so the diagonal is enough to find
        // the scale.
        double scale = 0;
        for (int32_t i = 1; i <= p; ++i) scale = std::max(scale, std::fabs(AFull(i, i)));
        expectMatrixNear(product(product(AFull, G), AFull), AFull, 1e-9 * scale);
        // Compared without tolerance: the two halves of G must hold equal values, not merely close
        // ones.
        for (int32_t i = 1; i <= p; ++i)
            for (int32_t j = 1; j <= p; ++j) EXPECT_EQ(G(i, j), G(j, i));
    }
}

TEST(MatrixOperation, GeneralizedInverseOfEmptyAndScalar)
{
    Matrix G;
    int16_t rank = -1;
    // An empty matrix counts as success with rank 0 and an empty G.
    EXPECT_TRUE(MatrixOperation::generalizedInverse(SymmetricMatrix(0), G, rank));
    EXPECT_EQ(rank, 0);
    EXPECT_EQ(G.Nrows(), 0);
    EXPECT_TRUE(MatrixOperation::generalizedInverse(symmetricOf({{8}}), G, rank));
    // 1/8 is a power of two and exact in binary, so equality can be tested directly.
    EXPECT_EQ(G(1, 1), 0.125);
    // A negative diagonal element is not a semi-definite matrix.
    EXPECT_FALSE(MatrixOperation::generalizedInverse(symmetricOf({{-1}}), G, rank));
    EXPECT_EQ(rank, 0);
    // A pivot that keeps less than 1e-8 of its diagonal element is dropped.
    EXPECT_TRUE(MatrixOperation::generalizedInverse(symmetricOf({{1, 1}, {1, 1 + 1e-9}}), G, rank));
    // After the first pivot the second diagonal element is 1 + 1e-9 - 1, about 1e-9 of its
    // original size. That is below the 1e-8 limit, so the column counts as dependent: the call
    // still succeeds, but with rank 1 and a zero in G.
    EXPECT_EQ(rank, 1);
    EXPECT_EQ(G(2, 2), 0.0);
}

ColumnVector vectorOf(const std::vector<double>& values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i + 1)) = values[i];
    return v;
}

std::vector<double> valuesOf(const ColumnVector& v)
{
    std::vector<double> values;
    for (int32_t i = 1; i <= v.Nrows(); ++i) values.push_back(v(i));
    return values;
}

// Copies the numbers unchanged into a zero-based array. The numbers themselves are one-based row
// and column indexes for the matrix helpers below.
OneDimensionArray<int32_t> indexes(const std::vector<int32_t>& values)
{
    OneDimensionArray<int32_t> a(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) a[static_cast<int32_t>(i)] = values[i];
    return a;
}

TEST(MatrixOperation, StackAndSplit)
{
    OneDimensionArray<ColumnVector> parts(3);
    parts[0] = vectorOf({1, 2});
    // An empty part in the middle must add no rows when stacking and must come back empty when the
    // same pattern is used for splitting.
    parts[1] = ColumnVector(0);
    parts[2] = vectorOf({3, 4, 5});
    EXPECT_EQ(valuesOf(MatrixOperation::stackVectors(parts)), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(MatrixOperation::totalRows(parts), 5);
    // The target starts with seven rows of nines, so the check shows that it is resized to five
    // and that no old value survives.
    ColumnVector into = vectorOf({9, 9, 9, 9, 9, 9, 9});
    MatrixOperation::stackVectorsInto(into, parts);
    EXPECT_EQ(valuesOf(into), (std::vector<double>{1, 2, 3, 4, 5}));

    // Seven rows in three parts give 7 / 3 = 2 rows each by integer division. The seventh row is
    // left over and dropped.
    const OneDimensionArray<ColumnVector> split = MatrixOperation::splitVector(vectorOf({1, 2, 3, 4, 5, 6, 7}), 3);
    ASSERT_EQ(split.GetSize().GetDimension(), 3);
    EXPECT_EQ(valuesOf(split[0]), (std::vector<double>{1, 2}));
    EXPECT_EQ(valuesOf(split[1]), (std::vector<double>{3, 4}));
    EXPECT_EQ(valuesOf(split[2]), (std::vector<double>{5, 6}));
    EXPECT_THROW(MatrixOperation::splitVector(vectorOf({1}), 0), BmException);

    OneDimensionArray<ColumnVector> like;
    // The lengths 2, 0 and 3 are taken from parts and the values from the vector, in order. The
    // pattern uses five rows, so the sixth value, 60, is ignored.
    MatrixOperation::splitVectorLike(like, parts, vectorOf({10, 20, 30, 40, 50, 60}));
    ASSERT_EQ(like.GetSize().GetDimension(), 3);
    EXPECT_EQ(valuesOf(like[0]), (std::vector<double>{10, 20}));
    EXPECT_EQ(valuesOf(like[1]), (std::vector<double>{}));
    EXPECT_EQ(valuesOf(like[2]), (std::vector<double>{30, 40, 50}));
    // Too few rows to fill the pattern: the matrix library's index error, parts untouched.
    EXPECT_THROW(MatrixOperation::splitVectorLike(like, parts, vectorOf({1, 2})), BmException);
    EXPECT_EQ(valuesOf(like[0]), (std::vector<double>{10, 20}));

    // The first vector sets the length: a longer second one has its extra rows ignored, while a
    // shorter one is an index error.
    EXPECT_EQ(valuesOf(MatrixOperation::subtractVectors(vectorOf({5, 7}), vectorOf({1, 2, 3}))),
              (std::vector<double>{4, 5}));
    EXPECT_THROW(MatrixOperation::subtractVectors(vectorOf({5, 7}), vectorOf({1})), BmException);
    EXPECT_EQ(valuesOf(MatrixOperation::elementPower(vectorOf({2, 9, -2}), 2)), (std::vector<double>{4, 81, 4}));
    EXPECT_EQ(valuesOf(MatrixOperation::elementPower(vectorOf({9}), 0.5)), (std::vector<double>{3}));
}

TEST(MatrixOperation, IndexHelpers)
{
    const Matrix M = matrixOf({{11, 12, 13}, {21, 22, 23}, {31, 32, 33}});
    // Indexes may repeat and need not be sorted. Row 2 is taken twice, and columns 3 and 1 in that
    // order turn {21, 22, 23} into {23, 21}.
    expectMatrixNear(MatrixOperation::subMatrixByIndex(indexes({2, 2}), indexes({3, 1}), M),
                     matrixOf({{23, 21}, {23, 21}}), 0);
    EXPECT_THROW(MatrixOperation::subMatrixByIndex(indexes({4}), indexes({1}), M), BmException);

    OneDimensionArray<OneDimensionArray<int32_t>> groups(2);
    groups[0] = indexes({3});
    groups[1] = indexes({1, 2});
    EXPECT_EQ(MatrixOperation::totalIndexCount(groups), 3);
    // The groups are joined to the index list 3, 1, 2, which is applied to rows and columns alike.
    // The first result row is therefore row 3 of M read in the order 33, 31, 32.
    expectMatrixNear(MatrixOperation::subMatrixByIndexGroups(groups, M),
                     matrixOf({{33, 31, 32}, {13, 11, 12}, {23, 21, 22}}), 0);

    OneDimensionArray<bool> flags(2);
    flags[0] = true;
    // The array is resized to the given count and the flag set before is cleared as well. A
    // negative count gives an empty array instead of an error.
    MatrixOperation::clearFlags(flags, 4);
    ASSERT_EQ(flags.GetSize().GetDimension(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(flags[i]);
    MatrixOperation::clearFlags(flags, -3);
    EXPECT_EQ(flags.GetSize().GetDimension(), 0);

    // A single index array becomes one inner list, while an array of groups becomes one inner list
    // per group.
    const MatrixOperation::NestedList one = MatrixOperation::toVectorOfVectors(indexes({1, 2, 3}));
    ASSERT_EQ(one.GetNumElements(), 1u);
    EXPECT_EQ(one.GetElement(0).GetNumElements(), 3u);
    MatrixOperation::NestedList lists = MatrixOperation::toVectorOfVectors(groups);
    ASSERT_EQ(lists.GetNumElements(), 2u);
    EXPECT_EQ(lists.GetElement(1).GetElement(1), 2);

    MatrixOperation::NestedList ragged = MatrixOperation::toVectorOfVectors(indexes({1, 2, 3}));
    // Converts {4} on its own and takes its only inner list, which makes a second row shorter than
    // the first. The matrix below fills the missing places with zeros.
    ragged.AddElement(MatrixOperation::toVectorOfVectors(indexes({4})).GetElement(0));
    expectMatrixNear(MatrixOperation::vectorOfVectorsToMatrix(ragged), matrixOf({{1, 2, 3}, {4, 0, 0}}), 0);
    EXPECT_EQ(MatrixOperation::vectorOfVectorsToMatrix(MatrixOperation::NestedList()).Nrows(), 0);

    expectMatrixNear(MatrixOperation::identityMatrix(2), matrixOf({{1, 0}, {0, 1}}), 0);
    EXPECT_EQ(MatrixOperation::identityMatrix(0).Nrows(), 0);
    // Size 0 is a valid empty matrix, but a negative size throws, unlike the negative count in
    // clearFlags.
    EXPECT_THROW(MatrixOperation::identityMatrix(-1), BmException);
}

} // namespace
