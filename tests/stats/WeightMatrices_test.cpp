// WeightMatrices: the worked AR(1) and independent examples, factor identities and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "stats/WeightMatrices.h"

namespace {

using Rows = std::vector<std::vector<double>>;

void expectMatrix(const Matrix& computed, const Rows& expected, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(computed.Nrows(), static_cast<int32_t>(expected.size()));
    for (int32_t i = 1; i <= computed.Nrows(); ++i) {
        ASSERT_EQ(computed.Ncols(), static_cast<int32_t>(expected[static_cast<size_t>(i - 1)].size()));
        for (int32_t j = 1; j <= computed.Ncols(); ++j) {
            const double e = expected[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
            EXPECT_NEAR(computed(i, j), e, 1e-14 * (1.0 + std::fabs(e)))
                << std::setprecision(17) << "at (" << i << "," << j << ")";
        }
    }
}

ColumnVector vectorOf(const std::vector<double>& v)
{
    ColumnVector c(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
    return c;
}

}  // namespace

TEST(WeightMatrices, WorkedExamples)
{
    const double s = std::sqrt(0.75);
    struct Case {
        const char* name;
        std::vector<double> v;
        double phi;
        int32_t type;
        Rows W, V, sqrtW, sqrtV;
    } cases[] = {
        {"AR(1) v = (1, 4), phi = 0.5", {1.0, 4.0}, 0.5, 1,
         {{4.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 1.0 / 3.0}},
         {{1.0, 1.0}, {1.0, 4.0}},
         {{1.0 / s, -0.25 / s}, {0.0, 0.5}},
         {{s, 0.5}, {0.0, 2.0}}},
        {"type 2 builds the same", {1.0, 4.0}, 0.5, 2,
         {{4.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 1.0 / 3.0}},
         {{1.0, 1.0}, {1.0, 4.0}},
         {{1.0 / s, -0.25 / s}, {0.0, 0.5}},
         {{s, 0.5}, {0.0, 2.0}}},
        {"independent v = (4)", {4.0}, 0.0, 0, {{0.25}}, {{4.0}}, {{0.5}}, {{2.0}}},
        {"independent v = (1, 4)", {1.0, 4.0}, 0.7, 0,
         {{1.0, 0.0}, {0.0, 0.25}}, {{1.0, 0.0}, {0.0, 4.0}}, {{1.0, 0.0}, {0.0, 0.5}}, {{1.0, 0.0}, {0.0, 2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix sqrtW(3, 3), sqrtV, W, V;
        WeightMatrices::build(sqrtW, sqrtV, W, V, vectorOf(c.v), c.phi, c.type);
        expectMatrix(W, c.W, "W");
        expectMatrix(V, c.V, "V");
        expectMatrix(sqrtW, c.sqrtW, "mSqrtW");
        expectMatrix(sqrtV, c.sqrtV, "mSqrtV");
        const int32_t n = static_cast<int32_t>(c.v.size());
        Rows identity(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
        for (int32_t i = 0; i < n; ++i) identity[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1.0;
        expectMatrix(sqrtW * sqrtV, identity, "mSqrtW mSqrtV");
    }
}

TEST(WeightMatrices, FactorIdentitiesOfALongerChain)
{
    const ColumnVector v = vectorOf({1.0, 2.5, 0.5, 4.0, 1.5});
    Matrix sqrtW, sqrtV, W, V;
    WeightMatrices::build(sqrtW, sqrtV, W, V, v, -0.35, 1);
    const Matrix RtR = sqrtW.t() * sqrtW;
    const Matrix SSt = sqrtV * sqrtV.t();
    const Matrix WV = W * V;
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 5; ++j) {
            EXPECT_NEAR(RtR(i, j), W(i, j), 1e-13) << i << "," << j;
            EXPECT_NEAR(SSt(i, j), V(i, j), 1e-13) << i << "," << j;
            EXPECT_NEAR(WV(i, j), i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
            if (std::abs(i - j) > 1) {
                EXPECT_EQ(W(i, j), 0.0);
            }
        }
}

TEST(WeightMatrices, RefusedInputs)
{
    struct Case {
        const char* name;
        std::vector<double> v;
        double phi;
        int32_t type;
        const char* message;
    } cases[] = {
        {"unknown type", {1.0, 1.0}, 0.0, 3, "Autocorrelation type (value=3) is out of range, [0, 2]."},
        {"AR(1) of one observation", {1.0}, 0.5, 1, "Autocorrelated errors need at least 2 observations (value=1)."},
        {"phi of 1", {1.0, 1.0}, 1.0, 1, "Autocorrelation (value=1) is out of range, (-1, 1)."},
        {"zero variance", {1.0, 0.0}, 0.0, 0,
         "Variance (value=0) of observation 2 is out of range, it must be positive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix a, b, d, e;
        try {
            WeightMatrices::build(a, b, d, e, vectorOf(c.v), c.phi, c.type);
            FAIL() << "no exception";
        } catch (const BmException& ex) {
            EXPECT_STREQ(ex.GetErrorMessage(), c.message);
        }
    }
}

TEST(WeightMatrices, ProductReadsOnlyTheDiagonalForIndependentErrors)
{
    Matrix A(2, 3);
    A << 1.0 << 2.0 << 3.0 << 4.0 << 5.0 << 6.0;
    Matrix B(3, 3);
    B << 2.0 << 9.0 << 9.0 << 9.0 << 3.0 << 9.0 << 9.0 << 9.0 << 4.0;
    expectMatrix(WeightMatrices::multiplyByWeight(A, B, 0), {{2.0, 6.0, 12.0}, {8.0, 15.0, 24.0}}, "diagonal");
    expectMatrix(WeightMatrices::multiplyByWeight(A, B, 1), {{47.0, 42.0, 39.0}, {107.0, 105.0, 105.0}}, "full");
}
