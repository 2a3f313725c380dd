// Builders of the clustering-run tests: a cohort of age groups with its records, cluster matrix, formats and session.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datainput/bmCalculateRates.h"
#include "engine/bmCalculator.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "session/bmSession.h"
#include "session/bmSessionParts.h"

namespace cluster_cohort {

constexpr double kPerN = 100000.0;

// One age group: rate per N at t = 0 and its log-scale growth per step.
struct AgeGroup {
    double rate0;
    double growth;
    double pop;
    double stdpop;
};

// A fixed deterministic disturbance of the log rates (no straight line follows it).
inline double wiggle(int32_t a, int32_t t, double amplitude)
{
    return amplitude * (std::sin(1.3 * t + 0.7 * a + 0.2) + 0.5 * std::cos(2.1 * t * (a + 1) + 0.3));
}

struct Cohort {
    int32_t n = 0;
    std::vector<double> x;
    bmRateTableList records;  // [t][a] = (-1, count, pop, stdpop)
    Matrix cluster;           // one row per group and time point
    std::vector<BmString> ids;
    std::vector<bmAdjustVarFormat> formats;
};

// Each age group is its own group of the cohort, labelled "5a to 5a+4".
inline Cohort makeCohort(const std::vector<AgeGroup>& ages, int32_t n, double amplitude, double x0 = 2000.0)
{
    Cohort c;
    c.n = n;
    const int32_t A = static_cast<int32_t>(ages.size());
    for (int32_t t = 0; t < n; ++t) c.x.push_back(x0 + t);
    c.records.assign(static_cast<size_t>(n), bmRateTable(static_cast<size_t>(A)));
    c.cluster = Matrix(A * n, 6);
    int32_t r = 0;
    for (int32_t a = 0; a < A; ++a) {
        const AgeGroup& g = ages[static_cast<size_t>(a)];
        for (int32_t t = 0; t < n; ++t) {
            const double rate = g.rate0 * std::exp(g.growth * t + wiggle(a, t, amplitude));
            const double count = rate * g.pop / kPerN;
            c.records[static_cast<size_t>(t)][static_cast<size_t>(a)] = {-1.0, count, g.pop, g.stdpop};
            ++r;
            c.cluster(r, 1) = t;
            c.cluster(r, 2) = count / g.pop * kPerN;
            c.cluster(r, 3) = std::sqrt(count) / g.pop * kPerN;
            c.cluster(r, 4) = count;
            c.cluster(r, 5) = g.pop;
            c.cluster(r, 6) = g.stdpop;
            c.ids.emplace_back(std::to_string(a + 1).c_str());
        }
        bmAdjustVarFormat f;
        f.sStartLabel = std::to_string(5 * a).c_str();
        f.sEndLabel = std::to_string(5 * a + 4).c_str();
        f.sLabel = (std::to_string(5 * a) + "-" + std::to_string(5 * a + 4)).c_str();
        f.vGroupIndices.AddElement(a);
        c.formats.push_back(f);
    }
    return c;
}

// A clustering session: log-linear, constant variance, no bendmarks, BIC selection, ordered
// partitions of at most 3 clusters, few permutations.
inline void configureSession(bmSession& s, int32_t n)
{
    s.AddByVarDelay();
    s.AddByVarDelay();
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 2);
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_CLUSTER);
    s.SetBool(bmSession::LOG_LINEAR, true);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_CONSTANT);
    s.SetInt(bmSession::AUTOCORRELATION, bmSession::AUTOCORR_NONE);
    s.SetInt(bmSession::MIN_BENDMARKS, 0);
    s.SetInt(bmSession::MAX_BENDMARKS, 0);
    s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
    s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
    s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
    s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
    s.SetInt(bmSession::NUM_PERMUTATIONS, 9);
    s.SetInt(bmSession::RANDOM_SEED, 4242);
    s.SetInt(bmSession::CLUSTER_METHOD, bmSession::CLUSTER_BIC);
    s.SetInt(bmSession::CLUSTER_VAR_TYPE, bmSession::CLUSTER_ORDINAL);
    s.SetInt(bmSession::NUM_CLUSTERS, 3);
    s.SetInt(bmSession::RATES_PER_N, static_cast<int32_t>(kPerN));
    s.SetBool(bmSession::CLUSTER_MADWD, false);
    s.SetDouble(bmSession::CLUSTER_ETA, 0.0);
    s.AddCohortNumObservations(n);
}

// A calculator loaded as the run's loader leaves it for a clustering cohort.
inline std::unique_ptr<bmCalculator> makeCalculator(const Cohort& c,
                                                    const std::function<void(bmSession&)>& configure = {})
{
    bmSession session;
    configureSession(session, c.n);
    if (configure) configure(session);
    auto calc = std::make_unique<bmCalculator>(&session);
    Matrix X(c.n, 2), Y(c.n, 1), SE(c.n, 1);
    ColumnVector w(c.n);
    for (int32_t i = 1; i <= c.n; ++i) {
        X(i, 1) = 1.0;
        X(i, 2) = c.x[static_cast<size_t>(i - 1)];
        Y(i, 1) = 0.0;
        SE(i, 1) = 0.0;
        w(i) = 1.0;
    }
    calc->SetObservations(X, Y, w, SE);
    calc->SetClusterMatrix(c.n, &c.cluster, c.ids);
    calc->LoadCalcMembers(nullptr, 0);
    calc->SetClusterFormats(c.formats);
    return calc;
}

// Independent reference: the directly standardised rate and its standard error of the listed
// age groups at time t, weights from the first time point's standard populations.
inline void standardised(const Cohort& c, const std::vector<int>& ages, int32_t t, double& rate, double& se)
{
    double S = 0.0;
    for (int a : ages) S += c.records[0][static_cast<size_t>(a)][3];
    rate = 0.0;
    double var = 0.0;
    for (int a : ages) {
        const std::vector<double>& rec = c.records[static_cast<size_t>(t)][static_cast<size_t>(a)];
        const double w = c.records[0][static_cast<size_t>(a)][3] / S;
        rate += w * rec[1] / rec[2] * kPerN;
        var += w * w * rec[1] / (rec[2] * rec[2]);
    }
    se = std::sqrt(var) * kPerN;
}

// Independent reference: SSE of parallel straight lines (one slope, an intercept per series)
// fitted by ordinary least squares.
inline double parallelLinesSSE(const std::vector<std::vector<double>>& xs, const std::vector<std::vector<double>>& ys)
{
    double sxy = 0.0, sxx = 0.0;
    std::vector<double> mx, my;
    for (size_t g = 0; g < xs.size(); ++g) {
        double ax = 0.0, ay = 0.0;
        for (size_t i = 0; i < xs[g].size(); ++i) {
            ax += xs[g][i];
            ay += ys[g][i];
        }
        ax /= static_cast<double>(xs[g].size());
        ay /= static_cast<double>(xs[g].size());
        mx.push_back(ax);
        my.push_back(ay);
        for (size_t i = 0; i < xs[g].size(); ++i) {
            sxy += (xs[g][i] - ax) * (ys[g][i] - ay);
            sxx += (xs[g][i] - ax) * (xs[g][i] - ax);
        }
    }
    const double b = sxy / sxx;
    double sse = 0.0;
    for (size_t g = 0; g < xs.size(); ++g)
        for (size_t i = 0; i < xs[g].size(); ++i) {
            const double e = ys[g][i] - my[g] - b * (xs[g][i] - mx[g]);
            sse += e * e;
        }
    return sse;
}

}  // namespace cluster_cohort
