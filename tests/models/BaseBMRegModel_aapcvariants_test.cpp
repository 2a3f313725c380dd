// Tests of the AAPC evaluation variants: two pieces by the normal, neighbours, derivatives, full-covariance AAPC.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

#include "foundation/BmException.h"
#include "models/BaseBMRegModel.h"
#include "stats/MatrixOperation.h"

namespace {

// The tolerance is absolute. A NaN on either side fails, because an ordered comparison with NaN is
// false. Seventeen digits are enough to tell any two doubles apart in the message.
void expectClose(double expected, double actual, double tolerance)
{
    EXPECT_LE(std::fabs(expected - actual), tolerance)
        << std::setprecision(17) << "expected " << expected << " computed " << actual;
}

// Lays out the input by position: slope in 3, standard error in 4, degrees of freedom in 5.
ColumnVector piece(double slope, double se, double df)
{
    ColumnVector v(11);
    v(1) = 0;
    v(2) = 10;
    v(3) = slope;
    v(4) = se;
    v(5) = df;
    return v;
}

TEST(AAPCVariants, TwoPiecesByTheNormal)
{
    ColumnVector c(2);
    c(1) = 1.0;
    c(2) = 0.0;
    const ColumnVector r = BaseBMRegModel::calcAAPC_Normal(piece(0.03, 0.01, 12), piece(-0.5, 0.2, 12), c, 0.05);
    EXPECT_EQ(r(1), 0.03);
    EXPECT_EQ(r(2), 0.01);
    EXPECT_EQ(r(3), 12.0);
    // The 0.975 quantile of the standard normal, for two-sided limits at 0.05. The limits use it
    // although the pieces carry 12 degrees of freedom.
    const double z = 1.959963984540054;
    expectClose(100.0 * (std::exp(0.03 - z * 0.01) - 1.0), r(5), 1e-12);
    expectClose(100.0 * (std::exp(0.03 + z * 0.01) - 1.0), r(6), 1e-12);
    // The flag is 1 because the interval leaves out zero: 0.03 plus or minus 0.0196 runs from
    // 0.0104 to 0.0496.
    EXPECT_EQ(r(7), 1.0);
    // Standard errors are added: 0.5 * 0.01 + 0.5 * 0.2.
    c(2) = 0.5;
    c(1) = 0.5;
    // The sum is 0.005 + 0.1 = 0.105; a root of summed squares would give about 0.1001.
    expectClose(0.105, BaseBMRegModel::calcAAPC_Normal(piece(0.03, 0.01, 12), piece(-0.5, 0.2, 12), c, 0.05)(2), 1e-15);
    // Past 80 on the model scale the upper limit is 1e50.
    c(2) = 0.0;
    c(1) = 1.0;
    EXPECT_EQ(BaseBMRegModel::calcAAPC_Normal(piece(79.0, 1.0, 12), piece(0, 0, 12), c, 0.05)(6), 1e50);
    ColumnVector three(3);
    EXPECT_THROW(BaseBMRegModel::calcAAPC_Normal(piece(0, 0, 1), piece(0, 0, 1), three, 0.05), BmException);
}

TEST(AAPCVariants, EmpiricalQuantileLimits)
{
    struct Case {
        std::vector<double> slopes;
        double alpha;
        double lowerSlope, upperSlope;  // quantiles at alpha/2 and 1 - alpha/2, by hand
        double notZero;
    };
    // Linear interpolation at (n - 1) p + 1: n = 5, p = 0.25 -> the 2nd value,
    // p = 0.75 -> the 4th; n = 4, p = 0.1 -> 1.3rd, p = 0.9 -> 3.7th.
    const Case cases[] = {{{0.05, 0.01, 0.04, 0.02, 0.03}, 0.5, 0.02, 0.04, 1.0},
                          {{-0.01, 0.0, 0.01, 0.02}, 0.2, -0.007, 0.017, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        ColumnVector slopes(static_cast<int32_t>(c.slopes.size()));
        for (size_t i = 0; i < c.slopes.size(); ++i) slopes(static_cast<int32_t>(i) + 1) = c.slopes[i];
        // The first list is unsorted, so the slopes must be ordered before quantiles are taken:
        // 0.02 and 0.04 are its 2nd and 4th smallest. In the second, position 1.3 gives -0.01 +
        // 0.3 * 0.01 = -0.007 and position 3.7 gives 0.01 + 0.7 * 0.01 = 0.017; that interval
        // contains zero, hence flag 0.
        const ColumnVector r = BaseBMRegModel::calcAAPC_EmpiricalQuantile(0.03, 0.01, 12.0, slopes, c.alpha);
        EXPECT_EQ(r(1), 0.03);
        EXPECT_EQ(r(2), 0.01);
        EXPECT_EQ(r(3), 12.0);
        expectClose(100.0 * (std::exp(0.03) - 1.0), r(4), 1e-13);
        expectClose(100.0 * (std::exp(c.lowerSlope) - 1.0), r(5), 1e-13);
        expectClose(100.0 * (std::exp(c.upperSlope) - 1.0), r(6), 1e-13);
        EXPECT_EQ(r(7), c.notZero);
        expectClose(3.0, r(8), 1e-13);  // 0.03 / 0.01
    }
    ColumnVector steep(2);
    steep(1) = 85.0;
    steep(2) = 86.0;
    // With two slopes the upper quantile sits at position 0.975 + 1 = 1.975, which is 85.975 and
    // above 80, so the limit is again 1e50.
    EXPECT_EQ(BaseBMRegModel::calcAAPC_EmpiricalQuantile(85.0, 0.5, 12.0, steep, 0.05)(6), 1e50);
    EXPECT_THROW(BaseBMRegModel::calcAAPC_EmpiricalQuantile(0.0, 0.0, 12.0, ColumnVector(), 0.05), BmException);
}

TEST(AAPCVariants, NeighbourValues)
{
    ColumnVector sample(5);
    const double v[] = {1, 2, 2, 4, 7};
    for (int32_t i = 1; i <= 5; ++i) sample(i) = v[i - 1];
    struct Case {
        double x;
        double above, dAbove, below, dBelow;
    } cases[] = {
        {2, 4, 2, 1, 1}, {7, 7, 1, 4, 3}, {0.5, 1, 0.5, 0.5, 1}, {3, 4, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Values equal to x are skipped: for x = 2 the neighbours are 4 and 1, despite the
        // repeated 2. Where the sample has no value on one side, x itself is returned with
        // distance 1, as above 7 and below 0.5.
        const ColumnVector r = BaseBMRegModel::neighbourValues(sample, c.x);
        EXPECT_EQ(r(1), c.above);
        EXPECT_EQ(r(2), c.dAbove);
        EXPECT_EQ(r(3), c.below);
        EXPECT_EQ(r(4), c.dBelow);
    }
    const ColumnVector r = BaseBMRegModel::neighbourValues(sample, std::numeric_limits<double>::quiet_NaN());
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(r(i), 0.0);
}

TEST(AAPCVariants, TauDerivativeIsTheSlopeDifferenceOverTheRange)
{
    ColumnVector range(2), tau(1), slopes(2), x(11);
    range(1) = 0;
    range(2) = 10;
    tau(1) = 5;
    slopes(1) = 0.1;
    slopes(2) = -0.1;
    for (int32_t i = 1; i <= 11; ++i) x(i) = i - 1;
    ColumnVector d;
    // At tau = 5 the average slope is (0.5 - 0.5) / 10 = 0; at tau = 6 it is (0.6 - 0.4) / 10 =
    // 0.02, the rise expected per unit of tau.
    BaseBMRegModel::calcAAPC_TauDerivatives(d, range, tau, x, slopes, x);
    ASSERT_EQ(d.Nrows(), 1);
    // d/dtau of (tau b1 + (10 - tau) b2) / 10 = (b1 - b2) / 10.
    expectClose(0.02, d(1), 1e-15);
}

TEST(AAPCVariants, DataDerivativesOfAStraightLineAreItsLeverage)
{
    BaseBMRegModel_ModelInfo in;
    const int32_t N = 10;
    in.cBendMkActionData.capcvX.initialize(1);
    in.cBendMkActionData.capcvY.initialize(1);
    in.cBendMkActionData.capcvX[0].ReSize(N);
    in.cBendMkActionData.capcvY[0].ReSize(N);
    in.cBendMkActionData.mV.ReSize(N);
    for (int32_t i = 1; i <= N; ++i) {
        in.cBendMkActionData.capcvX[0](i) = i - 1;
        // The sine term keeps the points off an exact line, so the fit has residuals.
        in.cBendMkActionData.capcvY[0](i) = 1.0 + 0.1 * i + 0.05 * std::sin(1.9 * i);
        in.cBendMkActionData.mV(i, i) = 1.0;
    }
    // Identity weights make this ordinary least squares, whose slope has the closed-form
    // derivative checked below.
    in.mW = MatrixOperation::identityMatrix(N);
    in.mV = in.mW;
    in.mSqrtW = in.mW;
    in.mSqrtV = in.mW;
    in.lIndicatorModelType = 1;
    in.lBMNum = 0;
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput fit;
    // The fit must run first: its slope, cvTau and cvDistinctX are inputs of the derivative call.
    model.fit_BaseBMRegModel(fit, in, 0, "NO", nullptr);
    ColumnVector range(2), beta0(1);
    range(1) = 0;
    range(2) = 9;
    beta0(1) = fit.cvBetaDelta(2);
    Matrix M1, M2;
    ColumnVector d1, d2;
    model.calcAAPC_DataDerivatives(M1, M2, d1, d2, range, in, in.cBendMkActionData.capcvY, fit.cvTau, beta0,
                                   fit.cvDistinctX, 1.0);
    ASSERT_EQ(d1.Nrows(), N);
    ASSERT_EQ(M1.Ncols(), 1);
    // The least-squares slope moves by (x_i - mean) / Sxx per unit of y_i.
    const double sxx = 82.5;
    for (int32_t i = 1; i <= N; ++i) {
        SCOPED_TRACE(i);
        // The mean of x = 0 to 9 is 4.5 and the squared deviations sum to 82.5, so i = 1 gives
        // -4.5 / 82.5, about -0.0545. With one segment the AAPC is the slope itself, and all three
        // outputs share this value.
        const double leverage = ((i - 1) - 4.5) / sxx;
        expectClose(leverage, d1(i), 1e-12);
        expectClose(leverage, d2(i), 1e-12);
        expectClose(leverage, M1(i, 1), 1e-12);
    }
}

TEST(AAPCVariants, FullCovarianceInterval)
{
    // One segment: the AAPC is the slope and its variance the slope's.
    OneDimensionArray<Matrix> tables(1);
    tables[0].ReSize(2, 4);
    tables[0](2, 1) = 0.02;
    ColumnVector theta(2), x(2), noTau, range(2);
    theta(1) = 1.0;
    theta(2) = 0.02;
    x(1) = 0;
    x(2) = 10;
    range(1) = 2;
    range(2) = 8;
    // X'X for an intercept and x = 0 to 10: count 11, sum 55, sum of squares 385.
    Matrix xwx(2, 2);
    xwx(1, 1) = 11;
    xwx(1, 2) = xwx(2, 1) = 55;
    xwx(2, 2) = 385;
    const ColumnVector r = BaseBMRegModel::calcAAPC_Interval(range, 1, 0, tables, theta, x, noTau, xwx, 0.9, 9.0,
                                                             "ZValue", 0.05);
    // Var(slope) = (SSE / df) * (X'X)^-1 (2, 2) = 0.1 * 11 / (11 * 385 - 55 * 55) = 0.1 / 110.
    expectClose(0.02, r(1), 1e-15);
    expectClose(std::sqrt(0.1 / 110.0), r(2), 1e-12);
    EXPECT_EQ(r(3), 9.0);
    // A range whose ends coincide has length zero and leaves nothing to average over, so the call
    // must throw.
    range(1) = 5;
    range(2) = 5;
    EXPECT_THROW(BaseBMRegModel::calcAAPC_Interval(range, 1, 0, tables, theta, x, noTau, xwx, 0.9, 9.0, "TValue", 0.05),
                 BmException);
}

TEST(AAPCVariants, WorkMatrixProducts)
{
    Matrix A(2, 2), B(2, 2);
    A(1, 1) = 1;
    A(1, 2) = 2;
    A(2, 1) = 3;
    A(2, 2) = 4;
    B(1, 1) = 10;
    B(1, 2) = 7;
    B(2, 1) = 5;
    B(2, 2) = 100;
    BaseBMRegModel model;
    // Mode 0 uses only the diagonal of B and scales the columns of A by it: d(1, 2) = 2 * 100 =
    // 200, with the 7 and the 5 ignored.
    const Matrix& d = model.multiplyIntoWorkMatrix(A, B, 0);
    EXPECT_EQ(d(1, 1), 10);
    EXPECT_EQ(d(1, 2), 200);
    EXPECT_EQ(d(2, 1), 30);
    EXPECT_EQ(d(2, 2), 400);
    // Mode 1 is the full product: p(1, 1) = 1 * 10 + 2 * 5 = 20 and p(2, 2) = 3 * 7 + 4 * 100 =
    // 421.
    const Matrix& p = model.multiplyIntoWorkMatrix(A, B, 1);
    EXPECT_EQ(p(1, 1), 20);
    EXPECT_EQ(p(2, 2), 421);
}

}  // namespace
