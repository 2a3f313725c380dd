// Small builders shared by the harness tests: hand-made fitted models and data sets.
#pragma once

#include <cmath>
#include <fstream>
#include <iomanip>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "harness/HarnessAction.h"
#include "harness/HarnessData.h"
#include "models/BasicBendMkResults.h"
#include "models/BendMkActionData.h"
#include "tests/support/BmTestSupport.h"

namespace harness_test {

inline ColumnVector vec(const std::vector<double>& values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i) + 1) = values[i];
    return v;
}

inline void expectNear(double expected, double actual, double rel, const std::string& what)
{
    EXPECT_TRUE(bm_test::Near(expected, actual, rel)) << what;
}

// A one-group model with the given X, bendmarks, segment slopes and their
// standard errors, as the parameter results of a fit would hold them
// (identical lines: lMBETA 2; general table rows 2i hold slope i).
inline BasicBendMkResults handModel(const std::vector<double>& xs, const std::vector<double>& taus,
                                    const std::vector<double>& slopes, const std::vector<double>& ses, double df)
{
    BasicBendMkResults m;
    const int32_t k = static_cast<int32_t>(taus.size());
    m.lBMNum = k;
    m.lMBETA = 2;
    m.cvObsX = vec(xs);
    m.cvTau = vec(taus);
    m.paramResults.lBMNum = k;
    m.paramResults.lNumGroups = 1;
    m.paramResults.lMBETA = 2;
    m.paramResults.dDF = df;
    m.paramResults.cvBetaChPTParam.ReSize(2 * (k + 1));
    m.paramResults.cvBetaChPTParam = 0.0;
    m.paramResults.capmGeneralParam.initialize(1);
    Matrix& g = m.paramResults.capmGeneralParam[0];
    g.ReSize(2 * (k + 1), 4);
    g = 0.0;
    for (int32_t i = 1; i <= k + 1; ++i) {
        m.paramResults.cvBetaChPTParam(2 * i) = slopes[i - 1];
        g(2 * i, 1) = slopes[i - 1];
        g(2 * i, 2) = ses[i - 1];
    }
    return m;
}

// Lines "name kind v1 v2 ..." of a committed expected-values file.
inline std::vector<std::vector<double>> expectedRows(const std::string& file, const std::string& name,
                                                     const std::string& kind)
{
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/" + file);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string n, k;
        s >> n >> k;
        if (n != name || k != kind) continue;
        std::vector<double> row;
        double v;
        while (s >> v) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// The committed two-group series (12 years each) with identical-line options:
// grid ends and spacing 2, alpha 0.05, BIC (code 2) when the criterion is on.
inline HarnessAction twoGroups(int32_t kMin, int32_t kMax, bool criterion, int32_t perms)
{
    HarnessAction a;
    a.actionData = readHarnessData(std::string(BM_TEST_DATA_DIR) + "/two_groups.csv");
    BendMkActionOptions& o = a.actionOptions;
    o.lMinBMNum = kMin;
    o.lMaxBMNum = kMax;
    o.bUseBIC = criterion;
    o.lBMBICMethod = 2;
    o.lIndicatorModelType = 1;
    o.lNEnd = 2;
    o.lNBetwn = 2;
    o.lNumPerm = perms;
    o.dAlpha = 0.05;
    return a;
}

}  // namespace harness_test
