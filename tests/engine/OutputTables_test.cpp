// Tests of the output tables of a fit against an independent script (data/table_reference.py), the criteria by selection code and the unusable-cohort placeholders.
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"

using namespace engine_test;

namespace {

// Reads pairs of name and value until the first one that does not parse. A missing file gives an
// empty map and a repeated name overwrites the earlier value, so the caller's check of the size
// catches both.
std::map<std::string, double> ReadReference()
{
    std::map<std::string, double> values;
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/table_reference.txt");
    std::string name;
    double value;
    while (in >> name >> value) values[name] = value;
    return values;
}

// Rises to 2.5 at x = 5 and falls afterwards, which places the one bendmark at 5. The weights
// below differ between observations, so a calculation that ignored them would not match the
// reference.
const std::vector<double> kY = {2.0, 2.1, 2.25, 2.3, 2.42, 2.5, 2.47, 2.44, 2.38, 2.35, 2.30, 2.28};
const std::vector<double> kW = {1.0, 2.0, 1.5, 1.0, 0.5, 1.0, 2.0, 1.0, 1.5, 1.0, 0.8, 1.2};

// Keeps the calculator together with the outputs of its grid search, because Table is called on
// that calculator and takes those outputs as arguments.
struct Fit {
    std::unique_ptr<bmCalculator> calc;
    ColumnVector bms, param, ssmin;
    Matrix ssgrd;
    int32_t G = 0;
};

// Fits k bendmarks at x = 0 to 11, so y needs 12 values to match the weights. The steps build on
// one another: weights first, then the grid points, whose count G goes to both GridSearch and
// Table, then the precalculated products, then the search.
Fit FitOne(int32_t k, const std::vector<double>& y)
{
    Fit f;
    f.calc = MakeCalculator(Range(12), Column(y), kW, [](bmSession& s) { s.SetBool(bmSession::LOG_LINEAR, true); });
    PrepareWeights(*f.calc, 0.0);
    f.G = f.calc->FindGridPoints(2, 2, 0);
    f.calc->PreCalcXWX();
    f.ssmin.ReSize(1);
    f.calc->GridSearch(1, k, f.bms, f.param, f.ssmin, f.G, f.ssgrd, nullptr);
    return f;
}

}  // namespace

TEST(Table, AgreesWithIndependentComputation)
{
    const auto ref = ReadReference();
    ASSERT_EQ(33u, ref.size());
    Fit f = FitOne(1, kY);
    bmTable model;
    // The last argument moves the output back to the original axis: the fit finds the bendmark at
    // 5 and the model reports 1990 + 5 = 1995.
    f.calc->Table(false, 1, f.bms, f.ssmin, f.param, f.G, f.ssgrd, &model, bmSession::SEL_BIC, 1990.0);
    EXPECT_EQ(ref.at("tau"), f.bms(1));
    EXPECT_EQ(12, model.GetNObs());
    // Two segments with an intercept and a slope give 4 parameters, leaving 12 - 4 = 8 degrees of
    // freedom.
    EXPECT_EQ(4, model.GetNParm());
    EXPECT_EQ(8, model.GetDF());
    EXPECT_TRUE(Near(ref.at("sse"), model.GetSSE(), 1e-9));
    EXPECT_TRUE(Near(ref.at("mse"), model.GetCMSE(), 1e-9));
    EXPECT_TRUE(Near(ref.at("bic"), model.GetBIC(), 1e-9));
    EXPECT_TRUE(Near(ref.at("bic3"), model.GetBIC3(), 1e-9));
    // -1 marks a criterion that was not calculated for the selection code passed in.
    EXPECT_EQ(-1.0, model.GetBICValue(bmTable::BIC_MODIFIED));
    EXPECT_EQ(-1.0, model.GetBICValue(bmTable::BIC_MAX_WEIGHT));
    EXPECT_TRUE(Near(ref.at("udf"), model.GetUDF(), 1e-12));

    ASSERT_EQ(1, model.GetNumBendmarks());
    EXPECT_EQ(1995.0, model.GetBendmark(0).GetValue());
    EXPECT_EQ(ref.at("bm_lower"), model.GetBendmark(0).GetLower());
    EXPECT_EQ(ref.at("bm_upper"), model.GetBendmark(0).GetUpper());
    EXPECT_TRUE(model.GetBendmark(0).HasValidCI());

    ASSERT_EQ(2, model.GetNumLineSegments());
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const bmLineSegment& s = model.GetLineSegment(i - 1);
        const std::string n = std::to_string(i);
        EXPECT_TRUE(Near(ref.at("slope" + n), s.GetSlope().GetBHat(), 1e-8));
        EXPECT_TRUE(Near(ref.at("slope" + n + "_se"), s.GetSlope().GetSE(), 1e-8));
        EXPECT_TRUE(Near(ref.at("slope" + n + "_t"), s.GetSlope().GetZ(), 1e-7));
        EXPECT_TRUE(Near(ref.at("slope" + n + "_p"), s.GetSlope().GetPZ(), 1e-6));
        EXPECT_TRUE(Near(ref.at("intercept" + n), s.GetIntercept().GetBHat(), 1e-8));
        EXPECT_TRUE(Near(ref.at("intercept" + n + "_se"), s.GetIntercept().GetSE(), 1e-7));
        EXPECT_TRUE(Near(ref.at("apc" + n), s.GetAPC().GetValue(), 1e-8));
        EXPECT_TRUE(Near(ref.at("apc" + n + "_lower"), s.GetAPC().GetLower(), 1e-7));
        EXPECT_TRUE(Near(ref.at("apc" + n + "_upper"), s.GetAPC().GetUpper(), 1e-7));
        EXPECT_TRUE(s.GetAPC().HasValidCI());
        EXPECT_TRUE(Near(ref.at("slope" + n + "_t"), s.GetAPC().GetTestStat(), 1e-7));
    }
    EXPECT_EQ(1990.0, model.GetLineSegment(0).GetRange().GetStart());
    EXPECT_EQ(1995.0, model.GetLineSegment(0).GetRange().GetEnd());
    EXPECT_EQ(2001.0, model.GetLineSegment(1).GetRange().GetEnd());
    ASSERT_EQ(1, model.GetNumSlopeDiffs());
    EXPECT_TRUE(Near(ref.at("slopediff"), model.GetSlopeDiff(0).GetBHat(), 1e-8));
    EXPECT_TRUE(Near(ref.at("slopediff_se"), model.GetSlopeDiff(0).GetSE(), 1e-8));
    EXPECT_TRUE(Near(ref.at("slopediff_p"), model.GetSlopeDiff(0).GetPZ(), 1e-6));

    const Matrix& cov = model.GetCovarMatrix();
    ASSERT_EQ(4, cov.Nrows());
    // Rows and columns run intercept 1, slope 1, intercept 2, slope 2, counted from 1. Thus (2, 4)
    // is the covariance of the two slopes.
    EXPECT_TRUE(Near(ref.at("cov_a1a1"), cov(1, 1), 1e-7));
    EXPECT_TRUE(Near(ref.at("cov_a1b1"), cov(1, 2), 1e-7));
    EXPECT_TRUE(Near(ref.at("cov_b1b2"), cov(2, 4), 1e-7));
    EXPECT_TRUE(Near(ref.at("cov_a2b2"), cov(3, 4), 1e-7));
    EXPECT_EQ(cov(1, 2), model.GetIntervalCovarMatrix()(1, 2));
    EXPECT_EQ(0, model.GetGInv());
}

TEST(Table, CriteriaBySelectionCode)
{
    Fit f = FitOne(1, kY);
    const double sse = f.ssmin(1);
    // Both criteria are ln(SSE / n) plus a penalty of p ln(n) / n. With one bendmark p is 4 for
    // BIC and 5 for BIC3, so they differ by ln(12) / 12, about 0.207.
    const double bic = std::log(sse / 12.0) + 4.0 * std::log(12.0) / 12.0;
    const double bic3 = std::log(sse / 12.0) + 5.0 * std::log(12.0) / 12.0;
    struct Case { int code; double bic, bic3; bool mbic; };
    // Code 2 fills the modified criterion and leaves BIC at -1 and BIC3 at 0; code 3 fills BIC3
    // alone; 4, 0 and 6 fill both. One fit serves the five cases, but the model is new in each, so
    // no value carries over.
    const Case cases[] = {{2, -1.0, 0.0, true}, {3, -1.0, bic3, false}, {4, bic, bic3, false}, {0, bic, bic3, false}, {6, bic, bic3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bmTable model;
        f.calc->Table(false, 1, f.bms, f.ssmin, f.param, f.G, f.ssgrd, &model, c.code, 0.0);
        EXPECT_TRUE(Near(c.bic, model.GetBIC(), 1e-12));
        EXPECT_TRUE(Near(c.bic3, model.GetBIC3(), 1e-12));
        EXPECT_EQ(model.GetBIC(), model.GetBICValue(bmTable::BIC_STANDARD));
        if (c.mbic)
            EXPECT_NE(-1.0, model.GetBICValue(bmTable::BIC_MODIFIED));
        else
            EXPECT_EQ(-1.0, model.GetBICValue(bmTable::BIC_MODIFIED));
    }
    // A perfect fit: placeholders.
    std::vector<double> line;
    for (int i = 0; i < 12; ++i) line.push_back(1.0 + 0.1 * i);
    // A straight line needs no bendmark. Its SSE is expected to be exactly 0 although 0.1 has no
    // exact binary form, and the criteria then hold fixed markers instead of a logarithm of zero.
    Fit p = FitOne(0, line);
    bmTable model;
    p.calc->Table(false, 0, p.bms, p.ssmin, p.param, p.G, p.ssgrd, &model, 1, 0.0);
    EXPECT_EQ(0.0, model.GetSSE());
    EXPECT_EQ(-999.0, model.GetBIC());
    EXPECT_EQ(0.0, model.GetBIC3());
    EXPECT_EQ(-1.0, model.GetBICValue(bmTable::BIC_MODIFIED));
    EXPECT_EQ(-1.0, model.GetBICValue(bmTable::BIC_MAX_WEIGHT));
    // k = 0: one segment over the whole range, no bendmarks.
    EXPECT_EQ(2, model.GetNParm());
    EXPECT_EQ(10, model.GetDF());
    EXPECT_EQ(1, model.GetNumLineSegments());
    EXPECT_EQ(0, model.GetNumBendmarks());
    EXPECT_EQ(0, model.GetNumSlopeDiffs());
    EXPECT_EQ(11.0, model.GetLineSegment(0).GetRange().GetEnd());
}

TEST(BendMkSEs, BandwidthAndObservationOnABendmark)
{
    // n = 30: h = 0.0585 sqrt(30) (ln ln 30)^0.6 = 0.3618; an observation 0.3 from the
    // bendmark keeps 0.3 / h, one on it drops out.
    std::vector<double> x = Range(30);
    x[11] = 10.3;
    std::vector<double> y;
    // The sine term keeps the residuals away from zero, so that the fit is not perfect.
    for (double xi : x) y.push_back(1.0 + 0.1 * xi + (xi > 10.0 ? 0.2 * (xi - 10.0) : 0.0) + 0.01 * std::sin(xi));
    auto calc = MakeCalculator(x, Column(y));
    PrepareWeights(*calc, 0.0);
    calc->FindGridPoints(2, 2, 0);
    ColumnVector bms(1);
    bms(1) = 10.0;
    Matrix cov;
    bmTable model;
    const double h = 0.0585 * std::sqrt(30.0) * std::pow(std::log(std::log(30.0)), 0.6);
    EXPECT_NEAR(0.3618, h, 5e-5);
    const double df = calc->BendMkSEs(1, bms, cov, &model);
    // 28 observations lie farther than h from the bendmark and count as 1. The other two add 0.3 /
    // 0.3618, about 0.829, and 0, so the result is about 28.829 - 4 = 24.829.
    EXPECT_TRUE(Near(28.0 + 0.3 / h - 4.0, df, 1e-12));  // x = 10 gives 0, x = 10.3 gives 0.3 / h
    // The four parameters and, as fifth row and column, the slope change.
    ASSERT_EQ(5, cov.Nrows());
    EXPECT_EQ(0, model.GetGInv());
    // The slope change's variance is Var(b2) + Var(b1) - 2 Cov(b1, b2).
    EXPECT_TRUE(Near(cov(3, 3) + cov(4, 4) - 2.0 * cov(3, 4), cov(5, 5), 1e-12));

    // A segment without observations: rank-deficient fit.
    auto short_ = MakeCalculator(Range(8), Column(Range(8)));
    PrepareWeights(*short_, 0.0);
    short_->FindGridPoints(2, 2, 0);
    ColumnVector far(1);
    // x ends at 7, so a bendmark at 20 leaves the second segment empty and its parameters
    // undetermined. The fit must flag this through GetGInv and give the slope change a variance of
    // 0.
    far(1) = 20.0;
    Matrix c2;
    bmTable m2;
    short_->BendMkSEs(1, far, c2, &m2);
    EXPECT_EQ(1, m2.GetGInv());
    EXPECT_EQ(0.0, c2(5, 5));  // aliased slope change
}

// Checks the models stored for a cohort or comparison that cannot be fitted: the observed data
// stay in the graph matrix, and -1e30 fills the places that have no value.
TEST(AddBadCohort, PlaceholderModels)
{
    std::vector<double> y = Range(12, 5.0);
    std::vector<double> se(12, 0.5);
    // Index 3 here is row 4 of the graph matrix, whose fourth column must show -1e30.
    se[3] = bmCalculator::kMissing;
    auto calc = MakeCalculator(Range(12, 1990.0), Column(y), {}, {}, se);
    auto result = std::make_unique<bmCalcData>();
    result->SetBestFit(3);
    bmCalcDataHandler handler(0);
    // Ownership of the result moves into the call, so it is read back through the handler. The
    // best fit of 3 set beforehand has to survive although only one placeholder model exists.
    calc->AddBadCohort(std::move(result), &handler);
    ASSERT_EQ(1, handler.GetNumCalcData());
    const bmCalcData* r = handler.GetCalcData(0);
    ASSERT_EQ(1, r->GetNumModels());
    EXPECT_EQ(3, r->GetBestFit());
    EXPECT_EQ(0, r->GetNumFTests());
    const bmTable& m = r->GetModel(0);
    EXPECT_EQ(12, m.GetNObs());
    const Matrix& g = m.GetGraphMatrix();
    ASSERT_EQ(12, g.Nrows());
    ASSERT_EQ(4, g.Ncols());
    for (int32_t i = 1; i <= 12; ++i) {
        EXPECT_EQ(1989.0 + i, g(i, 1));
        EXPECT_EQ(4.0 + i, g(i, 2));
        EXPECT_EQ(-1e30, g(i, 3));
    }
    EXPECT_EQ(-1e30, g(4, 4));

    // AddBadComparison takes its two cohorts from these members, so they are filled by hand first.
    calc->gpmCompY1 = std::make_unique<Matrix>(Column(y));
    calc->gpmCompY2 = std::make_unique<Matrix>(Column(Range(12, 100.0)));
    calc->gpmCompSE1 = std::make_unique<Matrix>(Column(se));
    calc->gpmCompSE2 = std::make_unique<Matrix>(Column(std::vector<double>(12, 0.25)));
    bmCalcData comparison;
    calc->AddBadComparison(&comparison);
    const Matrix& g2 = comparison.GetModel(0).GetGraphMatrix();
    // The cohorts are stacked: rows 1 to 12 hold the first, 13 to 24 the second. The x values
    // start again at row 13, with 1990.
    ASSERT_EQ(24, g2.Nrows());
    EXPECT_EQ(1990.0, g2(13, 1));
    EXPECT_EQ(100.0, g2(13, 2));
    EXPECT_EQ(0.25, g2(24, 4));
    EXPECT_EQ(5.0, g2(1, 2));
}
