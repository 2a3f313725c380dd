// Per-cluster AR(1) coefficients: residual autocorrelation examples, modes, trial fit, refusal.
#include "compare/ClusterFitting.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClusterTestSupport.h"

using namespace cluster_test;

namespace {

// The outer array counts from 0 while a ColumnVector counts from 1, so only the inner index is
// shifted. An empty list gives an array of size 0.
OneDimensionArray<ColumnVector> groups(const std::vector<std::vector<double>>& values)
{
    OneDimensionArray<ColumnVector> r(static_cast<int32_t>(values.size()));
    for (size_t g = 0; g < values.size(); ++g) {
        ColumnVector v(static_cast<int32_t>(values[g].size()));
        for (size_t i = 0; i < values[g].size(); ++i) v(static_cast<int32_t>(i) + 1) = values[g][i];
        r[static_cast<int32_t>(g)] = v;
    }
    return r;
}

// With lBMNum at 0 the trial fit is a single straight line. The least-squares test below depends
// on this, because it fits that line by hand.
ClusterTrialFitSettings lineSettings()
{
    ClusterTrialFitSettings s;
    s.lIndicatorModelType = 2;
    s.lBMNum = 0;
    return s;
}

}  // namespace

TEST(ClusterFitting, ResidualAutocorrelationExamples)
{
    struct Case {
        std::vector<std::vector<double>> residuals;
        double expected;
    };
    // The expected value is s1 / s0, where s1 sums the products of neighbours and s0 the squares
    // of all residuals but the last. For 1, 2, 4 that is (2 + 8) / (1 + 4) = 2, capped to 1. A
    // single residual has no neighbour and leaves s0 at 0, as zero residuals do, and both give 0.
    const Case cases[] = {
        {{{1, -1, 1, -1}}, -1.0},
        {{{1, 2, 4}}, 1.0},   // r = 2, capped
        {{{1, -3}}, -3.0},    // no lower cap in the estimate itself
        {{{5}}, 0.0},
        {{{0, 0, 0}}, 0.0},
        {{{1, 2}, {3}}, 1.0},  // 2 x 3 across the group boundary counts: s0 = 5, s1 = 8
        {{{1, 0.5, -0.25}}, 0.0 / 1.25 + (0.5 - 0.125) / 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_DOUBLE_EQ(c.expected, ClusterFitting::residualAutocorrelation(groups(c.residuals)));
    }
}

TEST(ClusterFitting, CoefficientsByMode)
{
    const BendMkActionData three = makeGroups({{1, 0.1, 0.05}, {2, 0.1, 0.05}, {3, 0.2, 0.05}}, 8);
    struct Case {
        int32_t mode;
        double phi;
        double expected;
    };
    // Mode 0 ignores the given 0.7, mode 2 takes the given value as it is, and the unlisted modes
    // 5 and -1 fall back to 0 without an error.
    const Case cases[] = {{0, 0.7, 0.0}, {2, 0.3, 0.3}, {5, 0.3, 0.0}, {-1, 0.3, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ColumnVector phis;
        ClusterFitting::fitClusterModels(phis, c.mode, c.phi, three, lineSettings());
        // The result has one entry more than there are groups: 4 for three groups, 2 for one, and
        // 1 for empty data.
        ASSERT_EQ(4, phis.Nrows());
        for (int32_t s = 1; s <= 4; ++s) EXPECT_EQ(c.expected, phis(s));
    }
    ColumnVector none;
    ClusterFitting::fitClusterModels(none, 0, 0.0, BendMkActionData(), lineSettings());
    EXPECT_EQ(1, none.Nrows());
}

TEST(ClusterFitting, EstimatedCoefficientIsTheAutocorrelationOfLeastSquaresResiduals)
{
    // One group keeps the check simple, since no product can cross a group boundary.
    const BendMkActionData one = makeGroups({{1, 0.1, 0.3}}, 12);
    // Independent: least-squares line residuals and their lag-one ratio.
    const ColumnVector& x = one.capcvX[0];
    const ColumnVector& y = one.capcvY[0];
    const int n = 12;
    double mx = 0, my = 0;
    for (int i = 1; i <= n; ++i) {
        mx += x(i) / n;
        my += y(i) / n;
    }
    double sxx = 0, sxy = 0;
    for (int i = 1; i <= n; ++i) {
        sxx += (x(i) - mx) * (x(i) - mx);
        sxy += (x(i) - mx) * (y(i) - my);
    }
    const double b = sxy / sxx, a = my - b * mx;
    std::vector<double> e;
    for (int i = 1; i <= n; ++i) e.push_back(y(i) - a - b * x(i));
    double s0 = 0, s1 = 0;
    // Stopping at n - 2 keeps e[t + 1] in range and leaves the last residual out of s0, which
    // matches the estimate.
    for (int t = 0; t < n - 1; ++t) {
        s0 += e[t] * e[t];
        s1 += e[t] * e[t + 1];
    }
    ColumnVector phis;
    ClusterFitting::fitClusterModels(phis, 1, 0.0, one, lineSettings());
    ASSERT_EQ(2, phis.Nrows());
    // The tolerance allows for rounding, as the two fits reach the residuals by different
    // arithmetic.
    EXPECT_NEAR(s1 / s0, phis(1), 1e-10);
    EXPECT_EQ(phis(1), phis(2));
}

TEST(ClusterFitting, CoefficientsAtOrBeyondOneAreRefused)
{
    const BendMkActionData one = makeGroups({{1, 0.1, 0.05}}, 6);
    for (double phi : {1.0, -1.0, 1.5}) {
        SCOPED_TRACE(phi);
        try {
            ClusterFitting::computeClusterAutoParamPhi(2, one, phi, lineSettings());
            // Reached only if no exception came. The failure is recorded here and the loop goes on
            // to the next value.
            ADD_FAILURE() << "accepted";
        } catch (const BmException& e) {
            char expected[200];
            // The %g format drops trailing zeros, so 1.0 must appear as "1" in the message.
            std::snprintf(expected, sizeof expected,
                          "Specified autocorrelation of the cluster fits (value=%g) is out of range, (-1, 1).", phi);
            EXPECT_STREQ(expected, e.GetErrorMessage());
        }
    }
    // A value just inside the open interval comes back unchanged.
    EXPECT_EQ(-0.99, ClusterFitting::computeClusterAutoParamPhi(2, one, -0.99, lineSettings()));
}
