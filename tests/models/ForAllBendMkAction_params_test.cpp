// Parameter results of a fitted model against numbers computed independently (tests/models/allk_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "models/BasicBendMkResults.h"
#include "models/ForAllBendMkAction.h"

namespace {

using Reference = std::map<std::string, std::vector<double>>;

// Each line becomes a key followed by its numbers, and reading a line stops at the first token
// that is not a number. A key that occurs twice keeps its last values. A file that cannot be
// opened yields an empty map and no error, so the caller has to check for that.
Reference readReference()
{
    Reference ref;
    std::ifstream file(std::string(BM_TEST_DATA_DIR) + "/allk_reference.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        double v;
        std::vector<double> values;
        while (in >> v) values.push_back(v);
        ref[key] = values;
    }
    return ref;
}

// The small absolute part keeps the window open when the expected value is 0, where a purely
// relative tolerance would demand equality. For an expected 2.0 and relTol 1e-9 the window is 2e-9
// + 1e-14.
void expectClose(double computed, double expected, double relTol, const std::string& what)
{
    const double tol = relTol * std::fabs(expected) + 1e-14;
    EXPECT_NEAR(computed, expected, tol) << std::setprecision(17) << what << ": computed " << computed
                                         << ", expected " << expected;
}

// Input of one fitted model. The variances run through all groups in order, and beta holds one
// intercept per group, the slope, one coefficient per bendmark and, with a jump, the jump
// coefficient last. P2 with two groups reads 2.0 and 3.0 as intercepts, 0.25 as slope, -0.4 for
// its bendmark and 1.1 for the jump. The fields sse, dof and xwx are used only when jump is true.
struct Fixture {
    std::string name;
    std::vector<std::vector<std::pair<double, double>>> groups;
    std::vector<double> variances;
    std::vector<double> tau;
    std::vector<double> beta;
    double phi;
    int32_t ar;
    bool jump;
    double jumpPoint;
    double jumpAlpha;
    double sse;
    double dof;
    std::vector<std::vector<double>> xwx;
};

// Pairs the responses with consecutive x values: first = 1 and three responses give x = 1, 2, 3.
std::vector<std::pair<double, double>> series(int first, const std::vector<double>& y)
{
    std::vector<std::pair<double, double>> s;
    for (size_t i = 0; i < y.size(); ++i) s.emplace_back(first + static_cast<double>(i), y[i]);
    return s;
}

// The fixtures of allk_reference.py.
std::vector<Fixture> fixtures()
{
    std::vector<Fixture> f;
    f.push_back({"P1",
                 {series(1, {1.21, 1.38, 1.66, 1.79, 1.52, 1.40, 1.19, 0.98, 1.33, 1.62, 1.95, 2.21})},
                 {1.0, 0.5, 2.0, 1.0, 1.5, 1.0, 0.8, 1.2, 1.0, 0.6, 1.0, 2.5},
                 {4.0, 8.0},
                 {1.0, 0.2, -0.35, 0.3},
                 0.0, 0, false, -1.0, 0.05, 0.0, 0.0, {}});
    std::vector<double> v2 = {1.0, 2.0, 1.0, 1.0, 0.5, 1.0, 1.0, 1.5, 1.0, 1.0};
    // Both groups share the same ten variances, but the list must cover all 20 observations, so it
    // is appended to itself.
    std::vector<double> v2both = v2;
    v2both.insert(v2both.end(), v2.begin(), v2.end());
    f.push_back({"P2",
                 {series(1, {2.0, 2.3, 2.5, 2.9, 3.1, 2.9, 2.8, 3.9, 3.7, 3.6}),
                  series(1, {3.1, 3.2, 3.6, 3.8, 4.2, 4.0, 3.7, 4.9, 4.6, 4.4})},
                 v2both,
                 {5.1},
                 {2.0, 3.0, 0.25, -0.4, 1.1},
                 0.4, 1, true, 7.5, 0.05, 0.0, 0.0, {}});
    // P3 supplies its own error sum, degrees of freedom (10 observations less 4 coefficients gives
    // 6) and cross-product matrix. The first row can be traced for x = 1 to 10 with unit
    // variances: 10 observations, a sum of x of 55, distances beyond the bend at 5 of 1+2+3+4+5 =
    // 15, and 5 observations past the jump at 5.5.
    f.push_back({"P3",
                 {series(1, {1.0, 1.2, 1.5, 1.6, 1.9, 3.0, 2.8, 2.7, 2.5, 2.2})},
                 std::vector<double>(10, 1.0),
                 {5.0},
                 {0.7, 0.25, -0.45, 1.2},
                 0.0, 0, true, 5.5, 0.10, 0.31, 6.0,
                 {{10, 55, 15, 5}, {55, 385, 130, 40}, {15, 130, 55, 15}, {5, 40, 15, 5.5}}});
    return f;
}

// Puts the fixture into the state calcParameterResults expects after a fit. The arrays count from
// 0 and the vectors and matrices from 1, which is why the indices shift by one in places.
void build(const Fixture& f, BendMkActionData& data, BasicBendMkResults& r)
{
    const int32_t G = static_cast<int32_t>(f.groups.size());
    data.capstrGroupIDs.initialize(G);
    data.capcvX.initialize(G);
    data.capcvY.initialize(G);
    int32_t N = 0;
    for (int32_t g = 0; g < G; ++g) {
        const auto& s = f.groups[static_cast<size_t>(g)];
        data.capcvX[g].ReSize(static_cast<int32_t>(s.size()));
        data.capcvY[g].ReSize(static_cast<int32_t>(s.size()));
        for (size_t i = 0; i < s.size(); ++i) {
            data.capcvX[g](static_cast<int32_t>(i) + 1) = s[i].first;
            data.capcvY[g](static_cast<int32_t>(i) + 1) = s[i].second;
        }
        N += static_cast<int32_t>(s.size());
    }
    data.mV.ReSize(N);
    // The diagonal index runs on across the groups: in P2 entry 11 is the first observation of the
    // second group. The fixture must supply at least N variances, as the list is read without a
    // bounds check.
    for (int32_t i = 1; i <= N; ++i) data.mV(i, i) = f.variances[static_cast<size_t>(i - 1)];

    r.lBMNum = static_cast<int32_t>(f.tau.size());
    // One intercept per group plus the common slope; calcParameterResults refuses any other
    // number.
    r.lMBETA = G + 1;
    r.cvTau.ReSize(r.lBMNum);
    for (int32_t j = 1; j <= r.lBMNum; ++j) r.cvTau(j) = f.tau[static_cast<size_t>(j - 1)];
    r.cvBetaDelta.ReSize(static_cast<int32_t>(f.beta.size()));
    for (size_t i = 0; i < f.beta.size(); ++i) r.cvBetaDelta(static_cast<int32_t>(i) + 1) = f.beta[i];
    r.dPhi = f.phi;
    r.actionOptions.lAutoCorrelation = f.ar;
    r.actionOptions.lIndicatorLogModel = 1;
    if (f.jump) {
        r.actionOptions.lJumpModel = 1;
        r.actionOptions.dJumpPoint = f.jumpPoint;
        r.actionOptions.dJumpCompSigLevel = f.jumpAlpha;
        r.cvJumpGammaInfo.ReSize(9);
        // Only the first of the nine entries is known after the fit, the jump coefficient, which
        // is the last of beta. The call under test fills in the others.
        r.cvJumpGammaInfo(1) = f.beta.back();
        r.dSSE = f.sse;
        r.dDegreeFreedom = f.dof;
        // P2 has a jump but no matrix, so q is 0, mXWX becomes 0 x 0 and the loops below do not
        // run.
        const int32_t q = static_cast<int32_t>(f.xwx.size());
        r.mXWX.ReSize(q, q);
        for (int32_t a = 1; a <= q; ++a)
            for (int32_t b = 1; b <= q; ++b) r.mXWX(a, b) = f.xwx[static_cast<size_t>(a - 1)][static_cast<size_t>(b - 1)];
    }
}

// The reference stores a table row by row with four values each, so row 2, column 3 is element
// (2-1)*4 + 3-1 = 6. Column 4 gets the wider tolerance of 1e-7. A failed ASSERT leaves this helper
// only; the calling test goes on.
void expectTable(const Matrix& table, const std::vector<double>& expected, const std::string& what)
{
    ASSERT_EQ(static_cast<size_t>(table.Nrows()) * 4, expected.size()) << what;
    ASSERT_EQ(table.Ncols(), 4) << what;
    for (int32_t r = 1; r <= table.Nrows(); ++r)
        for (int32_t c = 1; c <= 4; ++c)
            expectClose(table(r, c), expected[static_cast<size_t>((r - 1) * 4 + c - 1)], c == 4 ? 1e-7 : 1e-9,
                        what + " row " + std::to_string(r) + " column " + std::to_string(c));
}

// upTo lets a caller leave out trailing entries that are checked differently, while the vector
// itself must always have nine. Entry 4 has the wider tolerance, like column 4 of the tables.
void expectNine(const ColumnVector& v, const std::vector<double>& expected, int32_t upTo, const std::string& what)
{
    ASSERT_EQ(v.Nrows(), 9) << what;
    for (int32_t i = 1; i <= upTo; ++i)
        expectClose(v(i), expected[static_cast<size_t>(i - 1)], i == 4 ? 1e-7 : 1e-9, what + " entry " + std::to_string(i));
}

}  // namespace

TEST(ForAllBendMkActionParams, TablesAndJumpTestsMatchIndependentComputation)
{
    const Reference ref = readReference();
    ASSERT_FALSE(ref.empty()) << "allk_reference.txt not found";
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        BendMkActionData data;
        BasicBendMkResults r;
        build(f, data, r);
        // The call writes to two places: the tables go to r.paramResults, and the jump vectors of
        // r itself are completed or replaced.
        calcParameterResults(data, r);
        const BMMParameterResults& p = r.paramResults;
        const int32_t G = static_cast<int32_t>(f.groups.size());
        EXPECT_EQ(p.lBMNum, r.lBMNum);
        EXPECT_EQ(p.lNumGroups, G);
        EXPECT_EQ(p.lMBETA, G + 1);
        expectClose(p.dDF, ref.at(f.name + ".dDF")[0], 1e-12, "dDF");
        // at() throws for a missing key, so an incomplete reference file fails the test instead of
        // comparing against an empty list.
        const std::vector<double>& theta = ref.at(f.name + ".theta");
        ASSERT_EQ(static_cast<size_t>(p.cvBetaChPTParam.Nrows()), theta.size());
        for (int32_t i = 1; i <= p.cvBetaChPTParam.Nrows(); ++i)
            expectClose(p.cvBetaChPTParam(i), theta[static_cast<size_t>(i - 1)], 1e-12, "theta " + std::to_string(i));
        EXPECT_EQ(p.cvBetaDelta.Nrows(), r.cvBetaDelta.Nrows());
        ASSERT_EQ(p.capmGeneralParam.GetSize().GetDimension(), G);
        ASSERT_EQ(p.capmStandardParam.GetSize().GetDimension(), G);
        for (int32_t g = 0; g < G; ++g) {
            expectTable(p.capmGeneralParam[g], ref.at(f.name + ".general" + std::to_string(g + 1)), "general");
            expectTable(p.capmStandardParam[g], ref.at(f.name + ".standard" + std::to_string(g + 1)), "standard");
        }
        if (!f.jump) {
            EXPECT_EQ(r.cvJumpGammaInfo.Nrows(), 0);
            EXPECT_EQ(r.cvJumpInterceptInfo.Nrows(), 0);
            EXPECT_EQ(r.cvJumpCompRatio.Nrows(), 0);
            continue;
        }
        // The jump vector gets its level back in entry 9; the other two keep the jump level.
        expectNine(r.cvJumpGammaInfo, ref.at(f.name + ".gamma"), 8, "gamma");
        EXPECT_EQ(r.cvJumpGammaInfo(9), 0.0);
        expectNine(r.cvJumpInterceptInfo, ref.at(f.name + ".intercept"), 9, "intercept");
        expectNine(r.cvJumpCompRatio, ref.at(f.name + ".ratio"), 9, "ratio");
    }
}

TEST(ForAllBendMkActionParams, SizesThatDoNotFitAreRefused)
{
    BendMkActionData data;
    BasicBendMkResults r;
    build(fixtures()[0], data, r);
    // The first fixture has one group and needs 2 fixed columns, an intercept and the slope.
    r.lMBETA = 3;  // two intercepts for one group
    try {
        calcParameterResults(data, r);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(),
                     "The model has 3 fixed columns for 1 groups; it needs one intercept per group and the slope.");
    }
    // The sizes are checked before anything is stored, so the parameter record still has its
    // default 0 after the refusal.
    EXPECT_EQ(r.paramResults.lMBETA, 0);
}
