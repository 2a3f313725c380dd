// Shared set-up of the engine tests: a session and a calculator holding one cohort's observations.
#pragma once

#include <cmath>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bmCalculator.h"
#include "models/SearchPath.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "stats/EarlyStopperSet.h"
#include "tests/support/BmPartThreads.h"
#include "tests/support/BmTestSupport.h"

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

using bm_test::Near;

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

// A line 2 + 0.3 x with slope changes at taus and a small deterministic wobble, so that no fit
// is exact.
inline std::vector<double> Series(const std::vector<double>& x, const std::vector<double>& taus,
                                  const std::vector<double>& changes, double noise, uint64_t seed)
{
    TestRng rng(seed);
    std::vector<double> y;
    for (double xi : x) {
        double v = 2.0 + 0.3 * xi;
        for (size_t j = 0; j < taus.size(); ++j)
            if (xi > taus[j]) v += changes[j] * (xi - taus[j]);
        y.push_back(v + noise * rng.Normal());
    }
    return y;
}

struct LeastSquaresFit {
    std::vector<double> beta;
    double sse = 0.0;
};

// Ordinary least squares of y on the rows of a design, by the normal equations; the SSE is
// summed residual by residual.
inline LeastSquaresFit LeastSquares(const std::vector<std::vector<double>>& rows, const std::vector<double>& y)
{
    const int p = static_cast<int>(rows[0].size());
    Matrix S(p, p);
    ColumnVector v(p);
    S = 0.0;
    v = 0.0;
    for (size_t i = 0; i < rows.size(); ++i)
        for (int a = 0; a < p; ++a) {
            for (int c = 0; c < p; ++c) S(a + 1, c + 1) += rows[i][static_cast<size_t>(a)] * rows[i][static_cast<size_t>(c)];
            v(a + 1) += rows[i][static_cast<size_t>(a)] * y[i];
        }
    const ColumnVector b = S.i() * v;
    LeastSquaresFit fit;
    for (int a = 1; a <= p; ++a) fit.beta.push_back(b(a));
    for (size_t i = 0; i < rows.size(); ++i) {
        double f = 0.0;
        for (int a = 0; a < p; ++a) f += rows[i][static_cast<size_t>(a)] * fit.beta[static_cast<size_t>(a)];
        fit.sse += (y[i] - f) * (y[i] - f);
    }
    return fit;
}

// Unweighted least-squares SSE of y on 1, x and every (x - tau)+, with x measured from its
// first value (well conditioned): the refit that any search must match or beat.
inline double HingeSSE(const std::vector<double>& xs, const std::vector<double>& y, const std::vector<double>& taus)
{
    const double x0 = xs.front();
    std::vector<std::vector<double>> rows;
    for (double xv : xs) {
        std::vector<double> r = {1.0, xv - x0};
        for (double t : taus) r.push_back(std::max(0.0, xv - t));
        rows.push_back(r);
    }
    return LeastSquares(rows, y).sse;
}

// The first trial count at which the early-stopping table of one test at level 0.05 stops
// with one rejection (the observed data set alone); beyond its trials when it never does.
inline int FirstStopWithOneRejection(bool curtailed)
{
    const EarlyStopper* stopper = EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, curtailed);
    for (int t = 1; t <= stopper->GetMaxTrials(); ++t)
        if (stopper->CanStop(t, 1)) return t;
    return stopper->GetMaxTrials() + 1;
}

}  // namespace engine_test
