// Shared set-up of the engine tests: a session and a calculator holding one cohort's observations.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bmCalculator.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

namespace engine_test {

// x (n), responses (n x p), weights and standard errors; configure edits the
// session before the calculator copies it.
inline std::unique_ptr<bmCalculator> MakeCalculator(const std::vector<double>& x, const Matrix& Y,
                                                    const std::vector<double>& w = {},
                                                    const std::function<void(bmSession&)>& configure = {},
                                                    const std::vector<double>& se = {})
{
    const int32_t n = static_cast<int32_t>(x.size());
    bmSession session;
    // The output-file handler names its axes after the independent and response
    // variables; two variables stand in for a data file's columns.
    session.AddByVarDelay();
    session.AddByVarDelay();
    session.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
    session.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
    session.SetBool(bmSession::LOG_LINEAR, false);
    if (configure) configure(session);
    session.AddCohortNumObservations(n);
    auto calc = std::make_unique<bmCalculator>(&session);
    Matrix X(n, 2);
    ColumnVector wgt(n);
    Matrix SE(n, 1);
    for (int32_t i = 1; i <= n; ++i) {
        X(i, 1) = 1.0;
        X(i, 2) = x[static_cast<size_t>(i - 1)];
        wgt(i) = w.empty() ? 1.0 : w[static_cast<size_t>(i - 1)];
        SE(i, 1) = se.empty() ? bmCalculator::kMissing : se[static_cast<size_t>(i - 1)];
    }
    calc->SetObservations(X, Y, wgt, SE);
    calc->SetMatrices(n);
    calc->LoadCalcMembers(nullptr, 0);
    return calc;
}

inline Matrix Column(const std::vector<double>& y)
{
    Matrix m(static_cast<int32_t>(y.size()), 1);
    for (size_t i = 0; i < y.size(); ++i) m(static_cast<int32_t>(i) + 1, 1) = y[i];
    return m;
}

inline std::vector<double> Range(int n, double start = 0.0)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(start + i);
    return v;
}

// Weight matrices of the session's error model, stored as the model selection does.
inline void PrepareWeights(bmCalculator& calc, double phi, Matrix* pA = nullptr, Matrix* pB = nullptr)
{
    Matrix A, B;
    calc.WLSWgt(A, B, phi);
    calc.SetWeightFactors(A, B);
    if (pA) *pA = A;
    if (pB) *pB = B;
}

inline ::testing::AssertionResult Near(double expected, double actual, double relTol)
{
    const double scale = std::fabs(expected) > 1.0 ? std::fabs(expected) : 1.0;
    if (std::fabs(expected - actual) <= relTol * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << std::setprecision(17) << expected << " computed " << actual;
}

// A small deterministic generator for test data (not the engine's).
struct TestRng {
    uint64_t s;
    explicit TestRng(uint64_t seed) : s(seed) {}
    double Uniform()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
    }
    double Normal()
    {
        const double u1 = Uniform() + 1e-300, u2 = Uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
};

}  // namespace engine_test
