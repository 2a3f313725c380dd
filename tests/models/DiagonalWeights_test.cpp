// Tests of the diagonally scaled weight matrix: the bits of the three dense products it replaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"
#include "models/detail/DiagonalWeights.h"
#include "stats/MersenneTwister.h"

using bm_models_detail::diagonallyScaledWeights;

namespace {

// The products as written before: a diagonal matrix of w on both sides.
Matrix denseReference(const ColumnVector& w, const Matrix& S)
{
    const int32_t N = w.Nrows();
    Matrix Dw(N, N);
    for (int32_t r = 1; r <= N; ++r) Dw(r, r) = w(r);
    return Dw * S.t() * S * Dw;
}

bool sameBits(const Matrix& a, const Matrix& b)
{
    if (a.Nrows() != b.Nrows() || a.Ncols() != b.Ncols()) return false;
    const size_t n = static_cast<size_t>(a.Nrows()) * static_cast<size_t>(a.Ncols());
    return n == 0 || std::memcmp(a.Store(), b.Store(), n * sizeof(double)) == 0;
}

// Weights in [0, 1] with exact zeros and ones; R with negative values, zeros and -0.
struct Problem {
    ColumnVector w;
    Matrix S;
};

Problem makeProblem(int32_t N, uint32_t seed)
{
    MersenneTwister mt;
    mt.SetSeed(seed);
    Problem p{ColumnVector(N), Matrix(N, N)};
    for (int32_t r = 1; r <= N; ++r) {
        const double u = mt.Generate();
        p.w(r) = r % 7 == 0 ? 0.0 : (r % 5 == 0 ? 1.0 : u);
    }
    for (int32_t r = 1; r <= N; ++r)
        for (int32_t c = 1; c <= N; ++c) {
            const double u = mt.Generate() - 0.5;
            const int32_t kind = (r * 31 + c * 17) % 11;
            p.S(r, c) = kind == 0 ? 0.0 : (kind == 1 ? -0.0 : (kind == 2 ? -1e-310 : u));
        }
    return p;
}

TEST(DiagonalWeights, SameBitsAsTheDenseProducts)
{
    // Small sizes run the dense products themselves; the others the shortcut,
    // around the blocking sizes of the product.
    for (int32_t N : {1, 5, 15, 16, 17, 30, 64, 97}) {
        const Problem p = makeProblem(N, 1000u + static_cast<uint32_t>(N));
        EXPECT_TRUE(sameBits(diagonallyScaledWeights(p.w, p.S), denseReference(p.w, p.S))) << "N = " << N;
    }
}

TEST(DiagonalWeights, DiagonalRootsGiveTheBitsOfTheDenseProducts)
{
    // Independent observations: R diagonal, with -0 off the diagonal in places,
    // zero, negative, tiny and very large roots on it (the last overflows R'R).
    struct Case {
        const char* name;
        int32_t N;
        double special;
    };
    for (const Case& c : {Case{"zero root", 16, 0.0}, Case{"negative root", 17, -3.5}, Case{"tiny root", 30, 1e-160},
                          Case{"subnormal root", 64, -1e-310}, Case{"overflowing root", 98, 1e200},
                          Case{"negative zero root", 540, -0.0}}) {
        Problem p = makeProblem(c.N, 300u + static_cast<uint32_t>(c.N));
        Matrix R(c.N, c.N);
        for (int32_t r = 1; r <= c.N; ++r) {
            R(r, r) = 0.5 + std::fabs(p.S(r, r));
            if (r < c.N && r % 3 == 0) R(r, r + 1) = -0.0;
        }
        R(c.N / 2 + 1, c.N / 2 + 1) = c.special;
        EXPECT_TRUE(sameBits(diagonallyScaledWeights(p.w, R), denseReference(p.w, R))) << c.name;
    }
}

TEST(DiagonalWeights, ZeroWeightsGivePositiveZeros)
{
    // Every term of a zero weight's row is 0 * value: the dense products sum them to +0.
    Problem p = makeProblem(20, 7u);
    for (int32_t c = 1; c <= 20; ++c) p.S(c, 3) = -std::fabs(p.S(c, 3)) - 0.25;
    p.w(3) = 0.0;
    const Matrix got = diagonallyScaledWeights(p.w, p.S);
    for (int32_t c = 1; c <= 20; ++c) {
        EXPECT_EQ(got(3, c), 0.0);
        EXPECT_FALSE(std::signbit(got(3, c))) << "column " << c;
    }
    EXPECT_TRUE(sameBits(got, denseReference(p.w, p.S)));
}

TEST(DiagonalWeights, ValuesThatAreNotFiniteGoThroughTheDenseProducts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t row, col;
        double value;
    };
    for (const Case& c : {Case{"infinite weight root", 4, 9, inf}, Case{"weight root not a number", 2, 2, nan},
                          Case{"overflowing product", 0, 0, 1e300}}) {
        Problem p = makeProblem(24, 99u);
        if (c.row > 0) {
            p.S(c.row, c.col) = c.value;
        } else {
            // R'R overflows: 0 * inf in the last product must stay not a number.
            for (int32_t r = 1; r <= 24; ++r) p.S(r, 5) = c.value;
        }
        const Matrix got = diagonallyScaledWeights(p.w, p.S);
        const Matrix want = denseReference(p.w, p.S);
        EXPECT_TRUE(sameBits(got, want)) << c.name;
        bool anyNaN = false;
        for (int32_t r = 1; r <= 24; ++r)
            for (int32_t k = 1; k <= 24; ++k) anyNaN = anyNaN || std::isnan(got(r, k));
        EXPECT_TRUE(anyNaN) << c.name;
    }
}

TEST(DiagonalWeights, RectangularRootsAndRefusedShapes)
{
    // R of more rows than observations: R'R is still N x N.
    Problem p = makeProblem(20, 5u);
    Matrix tall(26, 20);
    for (int32_t r = 1; r <= 26; ++r)
        for (int32_t c = 1; c <= 20; ++c) tall(r, c) = p.S((r - 1) % 20 + 1, c) * (r > 20 ? -2.0 : 1.0);
    EXPECT_TRUE(sameBits(diagonallyScaledWeights(p.w, tall), denseReference(p.w, tall)));
    // A root whose columns do not match the weights is the products' own refusal.
    const Matrix wrong(20, 19);
    EXPECT_THROW(diagonallyScaledWeights(p.w, wrong), BmException);
}

}  // namespace
