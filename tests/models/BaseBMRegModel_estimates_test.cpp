// Tests of the parameter estimates: general parameters with a jump, tables, down-weighting, jump results.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "models/BaseBMRegModel.h"
#include "stats/MatrixOperation.h"

namespace {

ColumnVector vec(std::initializer_list<double> values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double x : values) v(++i) = x;
    return v;
}

std::map<std::string, std::vector<double>> reference()
{
    std::map<std::string, std::vector<double>> values;
    std::ifstream file(std::string(BM_TEST_DATA_DIR) + "/fit_reference.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key, cell;
        std::getline(in, key, '\t');
        while (std::getline(in, cell, '\t')) values[key].push_back(std::stod(cell));
    }
    return values;
}

TEST(GeneralParameters, JumpEntersTheFirstSegmentAtOrAfterIt)
{
    // Intercept 1, slope 0.5, changes -0.2 at 4 and 0.3 at 8, jump 0.7 at 6.
    ColumnVector A, copy;
    BaseBMRegModel::calcBetaChPTParam(A, copy, 1, 2, 1, 6.0, vec({1, 0.5, -0.2, 0.3, 0.7}), vec({4, 8}),
                                      vec({0.7, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(A.Nrows(), 6);
    const double expected[6] = {1.0, 0.5, 1.0 + 4 * 0.2, 0.3, 1.0 + 4 * 0.2 - 8 * 0.3 + 0.7, 0.6};
    for (int32_t i = 1; i <= 6; ++i) EXPECT_NEAR(A(i), expected[i - 1], 1e-15) << i;
    EXPECT_EQ(copy.Nrows(), 5);
    EXPECT_EQ(copy(5), 0.7);
    // Without the jump model the jump size is not added.
    BaseBMRegModel::calcBetaChPTParam(A, copy, 1, 2, 0, 6.0, vec({1, 0.5, -0.2, 0.3}), vec({4, 8}), ColumnVector());
    EXPECT_NEAR(A(5), 1.0 + 0.8 - 2.4, 1e-15);
    // Parallel model, two intercept columns: the difference comes first.
    BaseBMRegModel::calcBetaChPTParam(A, copy, 2, 0, 0, -1.0, vec({1, 3, 0.5}), ColumnVector(), ColumnVector());
    ASSERT_EQ(A.Nrows(), 3);
    EXPECT_EQ(A(1), 2.0);
    EXPECT_EQ(A(2), 1.0);
    EXPECT_EQ(A(3), 0.5);
}

TEST(ParameterTables, ZeroVariancesAndZeroEstimates)
{
    const auto ref = reference();
    // m = 1, k = 1: (intercept 1, slope 0.5, intercept 2, slope 0); the first
    // slope has variance exactly 0.
    const ColumnVector A = vec({1.0, 0.5, 2.0, 0.0});
    Matrix C(4, 4);
    C(1, 1) = 0.04;
    C(3, 3) = 0.09;
    C(4, 4) = 0.01;
    OneDimensionArray<Matrix> general, standard;
    BaseBMRegModel::calcParameterTables(general, standard, 1, 1, 10.0, A, C);
    ASSERT_EQ(general.GetSize().GetDimension(), 1);
    const Matrix& g = general[0];
    const Matrix& s = standard[0];
    ASSERT_EQ(g.Nrows(), 4);
    ASSERT_EQ(s.Nrows(), 3);
    EXPECT_NEAR(g(1, 2), 0.2, 1e-16);
    EXPECT_NEAR(g(1, 3), 5.0, 1e-14);
    EXPECT_NEAR(g(1, 4), ref.at("tables.t_p_5_10")[0], 1e-12);
    EXPECT_EQ(g(2, 2), 0.0);
    EXPECT_EQ(g(2, 3), INFINITY);
    EXPECT_EQ(g(2, 4), 0.0);
    EXPECT_NEAR(g(3, 4), ref.at("tables.t_p_6.67_10")[0], 1e-13);
    EXPECT_EQ(g(4, 3), 0.0);
    EXPECT_NEAR(g(4, 4), 1.0, 1e-15);
    // The slope change next to a slope of variance 0 has variance 0.
    for (int32_t c = 1; c <= 4; ++c) {
        EXPECT_EQ(s(1, c), g(1, c));
        EXPECT_EQ(s(2, c), g(2, c));
    }
    EXPECT_EQ(s(3, 1), -0.5);
    EXPECT_EQ(s(3, 2), 0.0);
    EXPECT_EQ(s(3, 3), -INFINITY);
    EXPECT_EQ(s(3, 4), 0.0);

    // Without positive degrees of freedom there is no t p-value.
    BaseBMRegModel::calcParameterTables(general, standard, 1, 1, 0.0, A, C);
    EXPECT_TRUE(std::isnan(general[0](1, 4)));
    EXPECT_EQ(general[0](2, 4), 0.0);  // a zero SE still gives p 0
}

TEST(HatSigma, ObservationAtABendmarkGetsWeightZero)
{
    OneDimensionArray<ColumnVector> X, Y;
    X.initialize(1);
    Y.initialize(1);
    X[0] = vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Y[0] = vec({1.0, 1.2, 1.5, 1.6, 2.0, 1.9, 1.7, 1.6, 1.3, 1.2});
    const Matrix I = MatrixOperation::identityMatrix(10);
    struct Case {
        double jumpPoint;
        int32_t segment;
    } cases[] = {{3.0, 1}, {4.0, 1}, {6.0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jumpPoint);
        bool noJump = false;
        double dDF = 0;
        Matrix cov;
        int32_t segment = 0;
        BaseBMRegModel::calcHatSigma(1, X, Y, vec({4}), 1, 1, 0, c.jumpPoint, I, noJump, dDF, cov, segment);
        // x = 4 lies on the bendmark; every other x is at least 1 > h(10) away.
        EXPECT_DOUBLE_EQ(dDF, 9.0 - 4.0);
        EXPECT_EQ(cov.Nrows(), 4);
        EXPECT_EQ(segment, c.segment);
        EXPECT_TRUE(noJump);
    }
    // x = 4.1 lies within h of the bendmark: weight 0.1 / h.
    X[0](5) = 4.1;
    bool noJump = false;
    double dDF = 0;
    Matrix cov;
    int32_t segment = 0;
    BaseBMRegModel::calcHatSigma(1, X, Y, vec({4}), 1, 1, 0, -1.0, I, noJump, dDF, cov, segment);
    EXPECT_NEAR(dDF, 9.0 + 0.1 / BaseBMRegModel::downWeightHalfWidth(10) - 4.0, 1e-12);
}

TEST(JumpResults, FallbackAndComparabilityRatio)
{
    const auto ref = reference();
    const double z = ref.at("tz.z_quantile")[0];
    // No jump column in the refit: the jump SE comes from the fit's X'WX.
    ColumnVector gamma = vec({1, 0, 0, 0, 0, 0, 0, 0, 0});
    ColumnVector intercept, ratio;
    Matrix XWX = MatrixOperation::identityMatrix(4);
    XWX(4, 4) = 4.0;
    Matrix C(4, 4);
    C(3, 3) = 0.75;
    const ColumnVector A = vec({1, 0.5, 2, 0.1});
    BaseBMRegModel::calcJumpResults(gamma, intercept, ratio, 1, 1, 7.0, true, 2, A, C, XWX, 2.0, 2.0, 0.05, 0);
    EXPECT_DOUBLE_EQ(gamma(2), 0.5);
    EXPECT_NEAR(gamma(3), 2.0, 1e-15);
    EXPECT_NEAR(gamma(4), ref.at("tz.z_p_stat2")[0], 1e-12);
    EXPECT_NEAR(gamma(5), 1.0 - z * 0.5, 1e-12);
    EXPECT_NEAR(gamma(6), 1.0 + z * 0.5, 1e-12);
    EXPECT_EQ(gamma(7), 1.0);
    EXPECT_EQ(gamma(8), 7.0);
    EXPECT_EQ(gamma(9), 0.05);
    EXPECT_DOUBLE_EQ(intercept(1), 3.0);
    EXPECT_DOUBLE_EQ(intercept(2), 1.0);
    for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(ratio(i), gamma(i));

    // Log model: exp(gamma) with its delta-method SE, tested against 1.
    const std::vector<double>& r = ref.at("ratio.values");
    ColumnVector g2 = vec({0.2, 0.1, 0, 0, 0, 0, 0, 8.0, 0.05});
    BaseBMRegModel::calcJumpCompRatio(g2, ratio, 1);
    for (int32_t i = 1; i <= 6; ++i) EXPECT_NEAR(ratio(i), r[static_cast<size_t>(i - 1)], 1e-12) << i;
    EXPECT_EQ(ratio(7), 0.0);
    EXPECT_EQ(ratio(8), 8.0);
    EXPECT_EQ(ratio(9), 0.05);
}

}  // namespace
