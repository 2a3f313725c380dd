// Tests of the weight matrices of each error model, B B' = W^-1, the autocorrelation estimate, WLS and the calculator's small members.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "models/SearchPath.h"
#include "tests/support/BmPartThreads.h"

using namespace engine_test;

namespace {

Matrix Product(const Matrix& a, const Matrix& b) { return a * b; }

// The shapes are asserted first because the loops read both matrices by the expected one's size. A
// failed ASSERT leaves only this helper; the calling test goes on.
void ExpectMatrixNear(const Matrix& expected, const Matrix& actual, double tol)
{
    ASSERT_EQ(expected.Nrows(), actual.Nrows());
    ASSERT_EQ(expected.Ncols(), actual.Ncols());
    for (int32_t i = 1; i <= expected.Nrows(); ++i)
        for (int32_t j = 1; j <= expected.Ncols(); ++j)
            EXPECT_TRUE(Near(expected(i, j), actual(i, j), tol)) << "(" << i << ", " << j << ")";
}

Matrix Identity(int32_t n)
{
    Matrix I(n, n);
    for (int32_t i = 1; i <= n; ++i) I(i, i) = 1.0;
    return I;
}

}  // namespace

TEST(WLSWgt, IndependentErrors)
{
    // Powers of four have exact square roots and reciprocals in binary (1, 2, 0.5), which is why
    // the factors can be compared with EXPECT_EQ.
    const std::vector<double> w = {1.0, 4.0, 0.25};
    auto calc = MakeCalculator(Range(3), Column(Range(3)), w);
    Matrix A, B;
    PrepareWeights(*calc, 0.0, &A, &B);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(w[static_cast<size_t>(i - 1)], (*calc->gpmWgt)(i, i));
        EXPECT_EQ(std::sqrt(w[static_cast<size_t>(i - 1)]), A(i, i));
        EXPECT_EQ(1.0 / std::sqrt(w[static_cast<size_t>(i - 1)]), B(i, i));
    }
    EXPECT_EQ(0.0, A(1, 2));
    ExpectMatrixNear(Product(*calc->gpmWgt, calc->gmWFactorInvProduct), Identity(3), 1e-15);
}

// Both autocorrelated models are given phi directly here; how model 1 estimates it is tested with
// CaculateAutoParamPhi.
TEST(WLSWgt, FirstOrderAutocorrelation)
{
    struct Case { int model; double phi; std::vector<double> w; };
    // The last case has phi 0 under an autocorrelated model and must reduce to independent errors:
    // pow(0, 0) is 1 on the diagonal and the other powers are 0, so the variance is just 1 / w.
    const Case cases[] = {{1, 0.5, {1, 1, 1}}, {2, 0.5, {1, 1, 1, 1, 1}}, {2, -0.3, {2.0, 0.5, 1.5, 3.0}}, {1, 0.0, {2.0, 0.5, 4.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " phi " << c.phi << " n " << c.w.size());
        const int32_t n = static_cast<int32_t>(c.w.size());
        auto calc = MakeCalculator(Range(n), Column(Range(n)), c.w,
                                   [&](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, c.model); });
        Matrix A, B;
        PrepareWeights(*calc, c.phi, &A, &B);
        const Matrix& W = *calc->gpmWgt;
        // W = A'A, B = A^-1, and the error variance B B' is W^-1 = D^-1/2 R D^-1/2.
        ExpectMatrixNear(A.t() * A, W, 1e-14);
        ExpectMatrixNear(A * B, Identity(n), 1e-14);
        ExpectMatrixNear(W * calc->gmWFactorInvProduct, Identity(n), 1e-13);
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= n; ++j) {
                // The covariance fades as phi to the distance and is scaled by both standard
                // deviations. In the third case, observations 1 and 3 give (-0.3)² / sqrt(2.0 *
                // 1.5) = 0.09 / 1.732 = 0.052.
                const double v = std::pow(c.phi, std::abs(i - j)) /
                                 std::sqrt(c.w[static_cast<size_t>(i - 1)] * c.w[static_cast<size_t>(j - 1)]);
                EXPECT_TRUE(Near(v, calc->gmWFactorInvProduct(i, j), 1e-14)) << i << "," << j;
            }
    }
}

TEST(WLSWgt, PartWorkedExampleAndUnitVariances)
{
    // phi 0.5, n 3, unit weights: W = (1/0.75) [[1, -0.5, 0], [-0.5, 1.25, -0.5], [0, -0.5, 1]].
    auto calc3 = MakeCalculator(Range(3), Column(Range(3)), {}, [](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, 2); });
    PrepareWeights(*calc3, 0.5);
    // The inner diagonal element is 1 + phi² = 1.25, since a middle observation has two
    // neighbours; the end ones keep 1. The divisor 0.75 applied below is 1 - phi².
    const double e[9] = {1, -0.5, 0, -0.5, 1.25, -0.5, 0, -0.5, 1};
    Matrix expected(3, 3);
    expected << e;
    ExpectMatrixNear(expected / 0.75, *calc3->gpmWgt, 1e-15);

    // phi 0.5, n 5, unit weights: the variances (diagonal of B B') are all 1
    // (B'B would give 0.75, 0.9375, 0.984, 0.996, 1.332).
    auto calc5 = MakeCalculator(Range(5), Column(Range(5)), {}, [](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, 2); });
    Matrix A, B;
    PrepareWeights(*calc5, 0.5, &A, &B);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_TRUE(Near(1.0, calc5->gmWFactorInvProduct(i, i), 1e-15)) << i;
    // The order of the product is what this tells apart. The last diagonal of B'B is 1 + 1/4 +
    // 1/16 + 1/64 + 1/256 = 1.33203, the series for 4/3 cut after five terms, so the tolerance has
    // to allow a shortfall of about a thousandth.
    EXPECT_TRUE(Near(1.3333333333333333, (B.t() * B)(5, 5), 1e-3));
}

// The bounds on phi are strict because the weights divide by 1 - phi², which is 0 at 1 and
// negative beyond it. Model 3 is refused for another reason: gpmVCMWgt has not been set.
TEST(WLSWgt, Refusals)
{
    struct Case { int model; double phi; const char* message; };
    const Case cases[] = {
        {2, 1.0, "The autocorrelation coefficient phi (value=1.000000000) must lie strictly between -1 and 1; the cohort "
                 "cannot be fitted with first-order autocorrelated errors."},
        {1, -1.5, "The autocorrelation coefficient phi (value=-1.500000000) must lie strictly between -1 and 1; the cohort "
                  "cannot be fitted with first-order autocorrelated errors."},
        {3, 0.0, "Error model 3 (weights from the variance-covariance input) needs the weight matrix of the "
                 "variance-covariance input, and the cohort has none."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto calc = MakeCalculator(Range(4), Column(Range(4)), {}, [&](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, c.model); });
        Matrix A, B;
        try {
            calc->WLSWgt(A, B, c.phi);
            // FAIL records the failure and returns from the test without throwing, so the handler
            // below never sees it and later cases are not run.
            FAIL();
        } catch (const BmException& e) {
            EXPECT_STREQ(c.message, e.what());
        }
    }
}

TEST(WLSWgt, VarianceCovarianceWeights)
{
    auto calc = MakeCalculator(Range(3), Column(Range(3)), {}, [](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, 3); });
    // The squares 4, 9 and 16 on the diagonal give exact roots, and the 1 between observations 1
    // and 2 shows how an off-diagonal element is treated.
    const double v[9] = {4, 1, 0, 1, 9, 0, 0, 0, 16};
    Matrix vcm(3, 3);
    vcm << v;
    calc->gpmVCMWgt = &vcm;
    Matrix A, B;
    calc->WLSWgt(A, B, 0.0);
    // Zero tolerance: the input matrix has to arrive in gpmWgt unaltered, off-diagonal elements
    // included.
    ExpectMatrixNear(vcm, *calc->gpmWgt, 0.0);
    EXPECT_EQ(2.0, A(1, 1));
    EXPECT_EQ(3.0, A(2, 2));
    EXPECT_EQ(0.25, B(3, 3));
    // A(1, 2) is 0 although the input holds 1 there. The diagonals of A are the plain roots of the
    // input's diagonal, so the relation W = A'A of the autocorrelated models must not be assumed
    // for model 3.
    EXPECT_EQ(0.0, A(1, 2));
}

TEST(CaculateAutoParamPhi, ByModel)
{
    // Residuals of the straight line through (0..7) with alternating errors:
    // y = 2 + x + e, e = +1, -1, ...: OLS leaves e minus its fit; phi from
    // the lag-one sums (computed here from the closed-form OLS fit).
    const std::vector<double> x = Range(8);
    std::vector<double> y;
    // The alternating errors pull the slope from 1 to 1 - 4/42 = 0.9048 and leave residuals that
    // change sign at each step, so the estimate is strongly negative: -6.6667 / 7.1746 = -0.929.
    for (size_t i = 0; i < x.size(); ++i) y.push_back(2.0 + x[i] + (i % 2 == 0 ? 1.0 : -1.0));
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double n = 8.0, slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), icept = (sy - slope * sx) / n;
    double num = 0, den = 0;
    // Both sums stop at the last pair, so the final residual enters the numerator but not the
    // denominator. Dividing by all eight squares would give -0.875 instead of -0.929.
    for (size_t i = 0; i + 1 < x.size(); ++i) {
        const double r0 = y[i] - icept - slope * x[i], r1 = y[i + 1] - icept - slope * x[i + 1];
        num += r0 * r1;
        den += r0 * r0;
    }
    struct Case { int model; double given; double expected; };
    // Models 0 and 3 return 0 and disregard the given 0.7, model 2 returns the given value, and
    // model 1 estimates from the residuals.
    const Case cases[] = {{0, 0.7, 0.0}, {2, 0.7, 0.7}, {3, 0.7, 0.0}, {1, 0.0, num / den}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto calc = MakeCalculator(x, Column(y), {}, [&](bmSession& s) {
            s.SetInt(bmSession::AUTOCORRELATION, c.model);
            s.SetDouble(bmSession::AR1_PHI, c.given);
        });
        EXPECT_TRUE(Near(c.expected, calc->CaculateAutoParamPhi(0), 1e-12));
        EXPECT_EQ(0.0, (*calc->gpmX)(1, 2));  // the design is restored
    }
    // A perfect line leaves no residuals: phi 0.
    auto perfect = MakeCalculator(x, Column(x), {}, [](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, 1); });
    EXPECT_NEAR(0.0, perfect->CaculateAutoParamPhi(0), 1e-6);
}

// A given phi is already refused here, before any weights are built. The text opens with "The
// given", which distinguishes it from the refusal raised by WLSWgt.
TEST(CaculateAutoParamPhi, RefusesPhiAtOne)
{
    auto calc = MakeCalculator(Range(6), Column(Range(6)), {}, [](bmSession& s) {
        s.SetInt(bmSession::AUTOCORRELATION, 2);
        s.SetDouble(bmSession::AR1_PHI, 1.0);
    });
    try {
        calc->CaculateAutoParamPhi(0);
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ("The given autocorrelation coefficient phi (value=1.000000000) must lie strictly between -1 and 1; "
                     "the cohort cannot be fitted with first-order autocorrelated errors.",
                     e.what());
        // The recorded name is spelled differently from the method's own name. The search has to
        // follow the recorded text, so renaming the method does not by itself change this string.
        EXPECT_NE(nullptr, std::strstr(e.GetCallpath(), "calculateAutoParamPhi()"));
    }
}

TEST(WLS, OrdinaryLeastSquaresAndPerfectFit)
{
    // y = 1 + 2x + e over x = 0..4, e = (0.1, -0.2, 0.1, 0.0, 0.0).
    const std::vector<double> x = Range(5);
    // These errors sum to 0 and are orthogonal to x, since -2 * 0.1 + 1 * 0.2 = 0. The fit
    // therefore returns the true intercept 1 and slope 2, with a residual sum of 0.01 + 0.04 +
    // 0.01 = 0.06.
    const std::vector<double> e = {0.1, -0.2, 0.1, 0.0, 0.0};
    std::vector<double> y;
    for (size_t i = 0; i < 5; ++i) y.push_back(1.0 + 2.0 * x[i] + e[i]);
    auto calc = MakeCalculator(x, Column(y));
    // The steps build on one another: weights first, then the grid points, then X'WX, then X'WY
    // and y'Wy, which are handed to WLS.
    PrepareWeights(*calc, 0.0);
    calc->FindGridPoints(2, 2, 0);
    calc->PreCalcXWX();
    Matrix XWY;
    ColumnVector yWy, ones(5);
    // PreCalcXWY multiplies the weight of observation i by the square of this vector's element, so
    // ones leave the weights as they are.
    ones = 1.0;
    calc->PreCalcXWY(1, ones, XWY, yWy);
    // The first two rows and columns belong to the intercept and x, which is the straight-line
    // model. X'WY is cut to the same two rows in the call.
    const SymmetricMatrix XWX(calc->gpmXWX0->SubMatrix(1, 2, 1, 2));
    Matrix inv;
    ColumnVector beta, sse(1);
    int32_t rank = 0;
    calc->WLS(1, XWY.Rows(1, 2), XWX, inv, yWy, beta, sse, rank);
    // Closed form: slope = Sxy / Sxx with Sxx = 10.
    double sxy = 0;
    // Only x needs centring: its deviations from 2 sum to 0, so subtracting the mean of y would
    // change nothing.
    for (size_t i = 0; i < 5; ++i) sxy += (x[i] - 2.0) * y[i];
    const double slope = sxy / 10.0;
    double ybar = 0;
    for (double v : y) ybar += v / 5.0;
    const double icept = ybar - slope * 2.0;
    double ss = 0;
    for (size_t i = 0; i < 5; ++i) ss += std::pow(y[i] - icept - slope * x[i], 2);
    EXPECT_EQ(2, rank);
    EXPECT_TRUE(Near(icept, beta(1), 1e-13));
    EXPECT_TRUE(Near(slope, beta(2), 1e-13));
    // WLS receives cross products and no observations, so the residual sum of 0.06 is what remains
    // of a y'Wy of 165.06. That cancellation costs digits, hence a looser tolerance than for the
    // coefficients.
    EXPECT_TRUE(Near(ss, sse(1), 1e-10));

    auto line = MakeCalculator(x, Column(x));
    PrepareWeights(*line, 0.0);
    line->FindGridPoints(2, 2, 0);
    line->PreCalcXWX();
    line->PreCalcXWY(1, ones, XWY, yWy);
    // The output objects still hold the previous fit, so the 0.06 in sse has to be replaced.
    line->WLS(1, XWY.Rows(1, 2), SymmetricMatrix(line->gpmXWX0->SubMatrix(1, 2, 1, 2)), inv, yWy, beta, sse, rank);
    // The comparison is exact: rounding in the subtraction must not leave a tiny positive or
    // negative remainder for a perfect line.
    EXPECT_EQ(0.0, sse(1));
}

// The cross products of many responses (a permutation test's data sets) worked out in parts on the
// run's idle workers are those of the whole on one thread, and those of the straightforward form
// (each response's sums over the observations in order), to the bit: 1,300 and 1,024 responses,
// in parts of 128 (the last one short); independent errors with weights and first-order
// autocorrelated ones (a full weight matrix); 1, 2 and 8 threads.
TEST(PreCalcXWY, ManyResponsesOnHelpersGiveTheSameBits)
{
    // The remainder after parts of 128 decides what the last part looks like: 1,300 leaves 20
    // (five vectors of four), 1,024 leaves none, 1,027 leaves 3, 1,321 leaves 41 (ten vectors and
    // one over), and 131 is one full part and 3.
    struct Case {
        const char* name;
        int32_t responses;
        int model;
        double phi;
    };
    // Parts of 128 responses in vectors of four: a last part that fills no vector (1,027), one
    // that fills some and leaves one over (1,321), and fewer responses than go to helpers (131,
    // still in two parts on one thread).
    const Case cases[] = {{"independent, 1,300", 1300, 0, 0.0}, {"independent, 1,024", 1024, 0, 0.0},
                          {"autocorrelated, 1,300", 1300, 2, 0.4}, {"independent, 1,027", 1027, 0, 0.0},
                          {"autocorrelated, 1,321", 1321, 2, 0.4}, {"autocorrelated, 131", 131, 2, 0.4},
                          {"independent, 3", 3, 0, 0.0}};
    const int32_t n = 23;
    std::vector<double> w;
    // The weights cycle through 0.5 to 1.1 with period seven, so a weight applied to the wrong
    // observation alters the sums.
    for (int32_t i = 0; i < n; ++i) w.push_back(0.5 + 0.1 * (i % 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix Y(n, c.responses);
        // The sine term depends on both indices, so responses differ from one another and a column
        // written to the wrong place shows up.
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = 1; j <= c.responses; ++j)
                Y(i, j) = 3.0 + 0.25 * i + std::sin(0.37 * i * j + 0.11 * j);
        auto calc =
            MakeCalculator(Range(n), Y, w, [&](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, c.model); });
        PrepareWeights(*calc, c.phi);
        calc->FindGridPoints(2, 2, 0);
        calc->PreCalcXWX();
        ColumnVector ones(n);
        ones = 1.0;
        Matrix wantXWY;
        ColumnVector wantYWY;
        // The reference is taken before any helpers are installed, so it is worked out on the
        // calling thread. It is first checked against the plain sums and then serves as the
        // standard for each thread count.
        calc->PreCalcXWY(c.responses, ones, wantXWY, wantYWY);
        {
            // The straightforward form, response by response: WY = W~ y with W~ as the error model
            // gives it, then X'WY and y'Wy summed over the observations in order.
            const Matrix& X0 = *calc->gpmX0;
            const Matrix& W = *calc->gpmWgt;
            ASSERT_EQ(wantXWY.Nrows(), X0.Ncols());
            int32_t differ = 0;
            for (int32_t j = 1; j <= c.responses; ++j) {
                std::vector<double> wy(static_cast<size_t>(n), 0.0);
                for (int32_t i = 1; i <= n; ++i) {
                    if (c.model == 0) {
                        // With independent errors only the diagonal of W counts, so each element
                        // is one product and no sum is formed.
                        wy[static_cast<size_t>(i - 1)] = ones(i) * ones(i) * W(i, i) * Y(i, j);
                        continue;
                    }
                    for (int32_t m = 1; m <= n; ++m) {
                        double wim = W(i, m);
                        if (m == i) wim = ones(i) * W(i, i) * ones(i);
                        // Terms are added in the order of m. Floating-point addition is not
                        // associative, so another order could change the last bits and fail the
                        // comparison below.
                        if (wim != 0.0) wy[static_cast<size_t>(i - 1)] += wim * Y(m, j);
                    }
                }
                for (int32_t col = 1; col <= X0.Ncols(); ++col) {
                    double v = 0.0;
                    for (int32_t i = 1; i <= n; ++i)
                        if (X0(i, col) != 0.0) v += X0(i, col) * wy[static_cast<size_t>(i - 1)];
                    // Bytes are compared because == would accept 0.0 for -0.0. The counter rises
                    // only on a mismatch, and just the first three are printed; the check after
                    // the loop still reports the total.
                    if (std::memcmp(&v, &wantXWY(col, j), sizeof(double)) != 0 && ++differ <= 3)
                        ADD_FAILURE() << "X'WY(" << col << ", " << j << "): " << wantXWY(col, j) << " against " << v;
                }
                double v = 0.0;
                for (int32_t i = 1; i <= n; ++i) v += Y(i, j) * wy[static_cast<size_t>(i - 1)];
                if (std::memcmp(&v, &wantYWY(j), sizeof(double)) != 0 && ++differ <= 3)
                    ADD_FAILURE() << "y'Wy(" << j << "): " << wantYWY(j) << " against " << v;
            }
            EXPECT_EQ(0, differ);
        }
        for (int32_t threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            // The split into parts of 128 does not depend on the thread count, so 1, 2 and 8
            // threads must agree to the bit whichever worker takes a part.
            BmPartThreads helpers(threads);
            Matrix XWY;
            ColumnVector yWy;
            if (threads == 2) {
                // Outputs of the shape already, as a permutation test's next search has them: every
                // value is written over.
                XWY.ReSize(wantXWY.Nrows(), c.responses);
                // NaN also exposes a routine that adds to the old contents instead of replacing
                // them, since any sum with NaN remains NaN.
                XWY = std::numeric_limits<double>::quiet_NaN();
                yWy.ReSize(c.responses);
                yWy = std::numeric_limits<double>::quiet_NaN();
            }
            {
                // The helpers are in place only until the end of this block. From 1,024 responses
                // on they must be called exactly once, even when there is a single thread.
                const bm_models::SearchHelpersScope scope(&helpers);
                calc->PreCalcXWY(c.responses, ones, XWY, yWy);
            }
            // Fewer responses than go to helpers stay on the calling thread.
            EXPECT_EQ(c.responses >= 1024 ? 1 : 0, helpers.calls);
            ASSERT_EQ(wantXWY.Nrows(), XWY.Nrows());
            ASSERT_EQ(c.responses, XWY.Ncols());
            ASSERT_EQ(c.responses, yWy.Nrows());
            int32_t differ = 0;
            for (int32_t j = 1; j <= c.responses; ++j) {
                for (int32_t r = 1; r <= XWY.Nrows(); ++r)
                    if (std::memcmp(&wantXWY(r, j), &XWY(r, j), sizeof(double)) != 0 && ++differ <= 3)
                        ADD_FAILURE() << "X'WY(" << r << ", " << j << "): " << wantXWY(r, j) << " against "
                                      << XWY(r, j);
                if (std::memcmp(&wantYWY(j), &yWy(j), sizeof(double)) != 0 && ++differ <= 3)
                    ADD_FAILURE() << "y'Wy(" << j << "): " << wantYWY(j) << " against " << yWy(j);
            }
            EXPECT_EQ(0, differ);
        }
    }
}

TEST(Invert, PivotRules)
{
    auto calc = MakeCalculator(Range(3), Column(Range(3)));
    Matrix out;
    // Starts at -1, which is no possible rank, so a rank that was never written would be noticed.
    int32_t rank = -1;
    // The second row is half the first, so after the first pivot the second is 1 - 2 * 2 / 4 = 0.
    // A zero pivot is not an error: its row and column are set to 0, the rank drops to 1, and 1/4
    // is the inverse of what remains.
    SymmetricMatrix S(2);
    S(1, 1) = 4.0;
    S(1, 2) = 2.0;
    S(2, 2) = 1.0;
    ASSERT_TRUE(calc->Invert(2, S, out, &rank));
    EXPECT_EQ(1, rank);
    EXPECT_EQ(0.25, out(1, 1));
    EXPECT_EQ(0.0, out(1, 2));
    EXPECT_EQ(0.0, out(2, 2));
    // Now the second pivot is 1 - 2 * 2 / 1 = -3. A negative pivot means the matrix is no valid
    // cross product, and Invert returns false.
    S(1, 1) = 1.0;
    S(2, 2) = 1.0;
    // Size and content both differ from any 2 by 2 result, so the check after the refusal shows
    // that the output was not written.
    Matrix untouched(1, 1);
    untouched(1, 1) = 7.0;
    EXPECT_FALSE(calc->Invert(2, S, untouched, &rank));
    EXPECT_EQ(7.0, untouched(1, 1));
}

TEST(CalculatorMembers, SetupLoadingAndShift)
{
    try {
        // The cast gives the null pointer its type, so the constructor taking a session is the one
        // selected.
        bmCalculator calc(static_cast<const bmSession*>(nullptr));
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ("Session does not exist - invalid pointer.", e.what());
        EXPECT_NE(nullptr, std::strstr(e.GetCallpath(), "bmCalculator()"));
    }
    auto calc = MakeCalculator(Range(12), Column(Range(12)), {}, [](bmSession& s) { s.SetBool(bmSession::EXCLUDE_LAST_POINT, true); });
    // Twelve observations are asked for and eleven remain, because EXCLUDE_LAST_POINT drops the
    // final one.
    calc->SetMatrices(12);
    EXPECT_EQ(11, calc->gwNObs);

    auto shifted = MakeCalculator({-2.5, -1.5, 0.5}, Column({1, 2, 3}));
    // The shift is by a whole number, here -2 for a minimum of -2.5, so the smallest x becomes
    // -0.5 and not 0. Spacing is kept (0.5 becomes 2.5), and the intercept column of ones is left
    // alone.
    shifted->ShiftXByMinimum();
    EXPECT_EQ(-0.5, (*shifted->gpmX)(1, 2));
    EXPECT_EQ(2.5, (*shifted->gpmX)(3, 2));
    EXPECT_EQ(1.0, (*shifted->gpmX)(1, 1));

    // A calculator that never saw data is destroyed without trouble.
    bmCalculator empty(0, nullptr);
    EXPECT_EQ(0, empty.gwNObs);
}

TEST(CalculatorMembers, DataCohortOfRunCohort)
{
    struct Case { int jump; int delay; int run; int data; };
    // With 6/0, runs 0 to 2 belong to data cohort 0 and run 3 starts cohort 1, so three runs share
    // a cohort. With 4/2, four do, as run 3 is still on cohort 0 and run 4 on cohort 1. With 0, 1
    // or 2 and no delay, run and data cohort coincide.
    const Case cases[] = {{6, 0, 0, 0}, {6, 0, 2, 0}, {6, 0, 3, 1}, {4, 2, 3, 0}, {4, 2, 4, 1},
                          {0, 0, 3, 3}, {1, 0, 2, 2}, {2, 0, 1, 1}, {6, 2, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.jump << "/" << c.delay << "/" << c.run);
        bmSession s;
        s.SetInt(bmSession::JUMP_COMP_TYPE, c.jump);
        s.SetInt(bmSession::DELAY_RUN_TYPE, c.delay);
        // The six cohorts get 10 to 15 observations, all different, so the returned count
        // identifies the cohort: 11 can only come from cohort 1.
        for (int i = 0; i < 6; ++i) s.AddCohortNumObservations(10 + i);
        EXPECT_EQ(10 + c.data, GetNumObsOfDataCohort(&s, c.run));
    }
}
