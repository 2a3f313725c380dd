// Weighted BIC, data-dependent selection, the AAPC ranges and intervals of a model, weight matrices from a variance matrix.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "stats/WeightMatrices.h"

using namespace engine_test;

namespace {

// Packs one series as the by-group data of a single by-group. The by-group index is 0-based while
// the elements inside a ColumnVector are 1-based, hence the shift by one in the loop. Both columns
// are sized by x, so y must have at least as many values as x.
BendMkActionData OneGroup(const std::vector<double>& x, const std::vector<double>& y)
{
    BendMkActionData d;
    d.capstrGroupIDs.initialize(1);
    d.capcvX.initialize(1);
    d.capcvY.initialize(1);
    ColumnVector cx(static_cast<int32_t>(x.size())), cy(static_cast<int32_t>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        cx(static_cast<int32_t>(i) + 1) = x[i];
        cy(static_cast<int32_t>(i) + 1) = y[i];
    }
    d.capcvX[0] = cx;
    d.capcvY[0] = cy;
    return d;
}

// Independent of the engine: residuals of u after the least-squares line in
// x (closed form of simple regression), over the observations left < x <= right.
std::vector<double> LineResiduals(const std::vector<double>& x, const std::vector<double>& u)
{
    const double n = static_cast<double>(x.size());
    // Centering x and u on their means takes the intercept out of the fit, so only the slope is
    // left to estimate.
    double mx = 0.0, mu = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        mx += x[i] / n;
        mu += u[i] / n;
    }
    double sxx = 0.0, sxu = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxu += (x[i] - mx) * (u[i] - mu);
    }
    // The x values need at least two distinct values; with a constant x, sxx is 0 and all
    // residuals become NaN.
    const double b = sxu / sxx;
    std::vector<double> r;
    for (size_t i = 0; i < x.size(); ++i) r.push_back(u[i] - mu - b * (x[i] - mx));
    return r;
}

// The observations of one window as three parallel vectors: h is the hinge at the bendmark, max(x
// - tau, 0), for the x at the same index.
struct Window {
    std::vector<double> x, y, h;
};

// Cuts out the observations one bendmark is judged on. The left limit is excluded and the right
// one included, so an observation lying exactly on a shared boundary belongs to the left window
// only.
Window WindowOf(const std::vector<double>& x, const std::vector<double>& y, double tau, double left, double right)
{
    Window w;
    for (size_t i = 0; i < x.size(); ++i)
        if (left < x[i] && x[i] <= right) {
            w.x.push_back(x[i]);
            w.y.push_back(y[i]);
            w.h.push_back(x[i] > tau ? x[i] - tau : 0.0);
        }
    return w;
}

// The length is taken from a, so b must be at least as long.
double Dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// The share of y's variation that the hinge explains once an intercept and x are accounted for:
// both y and the hinge are reduced to their residuals after a line, then correlated. It is 1 when
// y is a line plus a multiple of the hinge, and 0/0 when the hinge is zero or itself linear over
// the window.
double SquaredPartialCorrelation(const Window& w)
{
    const std::vector<double> ru = LineResiduals(w.x, w.y), rv = LineResiduals(w.x, w.h);
    const double c = Dot(ru, rv);
    return c * c / (Dot(ru, ru) * Dot(rv, rv));
}

// A model with the given bendmarks, one segment more, on unit weights.
bmTable ModelWith(const std::vector<double>& taus, const BendMkActionData& data)
{
    bmTable t;
    for (double tau : taus) t.AddBendmark(tau, 0.0, 0.0, false);
    // The loop runs up to and including taus.size(), because k bendmarks separate k + 1 segments.
    for (size_t i = 0; i <= taus.size(); ++i) t.AddLineSegment(bmLineSegment());
    t.SetFittingData(data);
    // The two criterion slots start with recognizable values, -1 and 7, so a test can tell a slot
    // that was left alone from one that was written.
    t.SetBICValue(bmTable::BIC_MAX_WEIGHT, -1.0);
    t.SetBICValue(bmTable::BIC_WEIGHTED, 7.0);
    return t;
}

std::unique_ptr<bmCalculator> UnitCalculator(const std::vector<double>& x, const std::vector<double>& y)
{
    auto calc = MakeCalculator(x, Column(y));
    PrepareWeights(*calc, 0.0);
    return calc;
}

}  // namespace

// Checks the criterion ln(SSE/n) + ((w + 2)k + 2) ln(n)/n, where k is the number of bendmarks and
// w the largest squared partial correlation among them. The expected weights come from the helpers
// above and not from the engine.
TEST(WeightedBIC, CriterionAndLargestWeight)
{
    const std::vector<double> x = Range(12);
    TestRng rng(5);
    std::vector<double> exact, noisy;
    for (double xi : x) {
        // A line plus an exact multiple of the hinge at 4.5 leaves residuals proportional to those
        // of the hinge, so the weight of that bendmark must be 1.
        exact.push_back(1.0 + 0.5 * xi + 2.0 * (xi > 4.5 ? xi - 4.5 : 0.0));
        noisy.push_back(1.0 + 0.5 * xi + (xi > 3.5 ? -0.6 * (xi - 3.5) : 0.0) + (xi > 7.5 ? 0.9 * (xi - 7.5) : 0.0) +
                        0.3 * rng.Normal());
    }
    const double n = 12.0;
    struct Case {
        const char* name;
        int code;
        std::vector<double> y;
        std::vector<double> taus;
        // The error sum of squares is handed in rather than fitted, which makes the logarithm term
        // a known number in each case.
        double sse;
        double wbic;    // expected slot 20
        double weight;  // expected slot 22
    };
    // A bendmark's window reaches from the previous bendmark to the next one. The first starts at
    // -1, below the smallest x of 0, because the left limit is excluded; the last ends at 11, the
    // largest x, because the right limit is included. Each of the two windows thus holds eight
    // observations, 0 to 7 and 4 to 11.
    const double w1 = SquaredPartialCorrelation(WindowOf(x, noisy, 3.5, -1.0, 7.5));
    const double w2 = SquaredPartialCorrelation(WindowOf(x, noisy, 7.5, 3.5, 11.0));
    const double wmax = std::max(w1, w2);
    // With one bendmark of weight 1 the factor is (1 + 2) * 1 + 2 = 5, and without bendmarks it is
    // 2. An error sum of squares of 0 gives the logarithm of 0, minus infinity. Code 5 must leave
    // the starting values 7 and -1 in place.
    const Case cases[] = {
        {"no bendmark", 6, exact, {}, 2.0, std::log(2.0 / n) + 2.0 * std::log(n) / n, 0.0},
        {"exact hinge weighs 1", 6, exact, {4.5}, 1.0, std::log(1.0 / n) + 5.0 * std::log(n) / n, 1.0},
        {"largest of two weights", 6, noisy, {3.5, 7.5}, 3.0,
         std::log(3.0 / n) + ((wmax + 2.0) * 2.0 + 2.0) * std::log(n) / n, wmax},
        {"exact fit", 6, exact, {4.5}, 0.0, -std::numeric_limits<double>::infinity(), 1.0},
        {"WBIC-Alt stores nothing", 5, noisy, {3.5, 7.5}, 3.0, 7.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calc = UnitCalculator(x, c.y);
        bmTable t = ModelWith(c.taus, OneGroup(x, c.y));
        calc->SetWBICValues(c.code, t, 0, static_cast<int32_t>(c.taus.size()), false, c.sse);
        // The difference of two infinities is NaN and fits no tolerance, so an infinite criterion
        // is compared exactly.
        if (std::isinf(c.wbic))
            EXPECT_EQ(c.wbic, t.GetBICValue(bmTable::BIC_WEIGHTED));
        else
            EXPECT_TRUE(Near(c.wbic, t.GetBICValue(bmTable::BIC_WEIGHTED), 1e-10));
        EXPECT_TRUE(Near(c.weight, t.GetBICValue(bmTable::BIC_MAX_WEIGHT), 1e-10));
    }
    EXPECT_GT(std::fabs(w1 - w2), 0.05);  // the two weights differ, so the maximum matters
}

// The bendmark is at 4 and the window runs from 2 to 5, so the observations 3, 4 and 5 remain: 2
// is left out and 5 is kept. The hinge column is then 0 at x = 3 and 1 at x = 5.
TEST(WeightedBIC, WindowOpenOnTheLeftClosedOnTheRight)
{
    const std::vector<double> x = Range(10);
    std::vector<double> y(x.size(), 1.0);
    Matrix A(10, 10);
    // An identity weight matrix leaves the design unscaled, so the second column of M can be
    // compared with the x values themselves.
    A = 0.0;
    for (int32_t i = 1; i <= 10; ++i) A(i, i) = 1.0;
    BendMkActionData d = OneGroup(x, y);
    Matrix M;
    ColumnVector u, v;
    bmCalculator::BuildLocalHingeDesign(M, u, v, d.capcvX, d.capcvY, A, 4.0, 2.0, 5.0);
    ASSERT_EQ(3, M.Nrows());
    EXPECT_EQ(3.0, M(1, 2));
    EXPECT_EQ(5.0, M(3, 2));
    EXPECT_EQ(0.0, v(1));
    EXPECT_EQ(1.0, v(3));
}

TEST(WeightedBIC, UndefinedWeightIsTheWorstCriterion)
{
    // The only bendmark sits on the last observation: every observation of its
    // window lies at or left of it, the hinge is zero and the weight undefined.
    const std::vector<double> x = Range(10);
    std::vector<double> y;
    // The repeating wobble of 0, 0.1 and 0.2 keeps y off a straight line, so it is the zero hinge
    // alone that makes the weight 0/0.
    for (double xi : x) y.push_back(0.5 * xi + (static_cast<int>(xi) % 3) * 0.1);
    auto calc = UnitCalculator(x, y);
    bmTable t = ModelWith({9.0}, OneGroup(x, y));
    calc->SetWBICValues(6, t, 0, 1, false, 1.0);
    EXPECT_EQ(std::numeric_limits<double>::infinity(), t.GetBICValue(bmTable::BIC_WEIGHTED));
    EXPECT_TRUE(std::isnan(t.GetBICValue(bmTable::BIC_MAX_WEIGHT)));

    // In the choice a model whose criterion is not a number never wins, also
    // not as the first one.
    bmCalcData r;
    // Ordered comparisons with NaN are false, so a search that simply took model 0 as its first
    // best would never move on to model 1. The NaN is therefore placed in the first model.
    bmTable a, b;
    a.SetBICValue(bmTable::BIC_WEIGHTED, std::numeric_limits<double>::quiet_NaN());
    b.SetBICValue(bmTable::BIC_WEIGHTED, 5.0);
    r.AddModel(a);
    r.AddModel(b);
    EXPECT_EQ(1, bmCalculator::ChooseByCriterion(r, 0, 1, bmTable::BIC_WEIGHTED, nullptr));
    // Ties go to the smaller number.
    bmCalcData tie;
    a.SetBICValue(bmTable::BIC_WEIGHTED, 5.0);
    tie.AddModel(a);
    tie.AddModel(b);
    EXPECT_EQ(0, bmCalculator::ChooseByCriterion(tie, 0, 1, bmTable::BIC_WEIGHTED, nullptr));
}

// The models are assembled by hand, with chosen slopes and variance, so the expected deltas follow
// from x alone and the zero series y needs no fit.
TEST(DataDependentSelection, DeltasAndChoiceAgainstAnIndependentComputation)
{
    // Models of 0, 1 and 2 bendmarks with known slope changes; unit weights.
    const std::vector<double> x = Range(14);
    std::vector<double> y(x.size(), 0.0);
    auto calc = UnitCalculator(x, y);
    const BendMkActionData data = OneGroup(x, y);
    // Needs one slope more than bendmarks; slopes[i] belongs to the segment that ends at taus[i].
    // The mse given here is the sigma^2 by which the delta is divided.
    auto model = [&](std::vector<double> taus, std::vector<double> slopes, double mse) {
        bmTable s;
        for (size_t i = 0; i < slopes.size(); ++i) {
            bmLineSegment seg;
            seg.SetIntercept(1.0, 0.1, 0.0, 0.0, true);
            seg.SetSlope(slopes[i], 0.1, 0.0, 0.0, true);
            s.AddLineSegment(seg);
        }
        for (double tau : taus) s.AddBendmark(tau, 0.0, 0.0, false);
        s.SetFittingData(data);
        s.SetCMSE(mse);
        return s;
    };
    // Delta of one bendmark: slope change squared times the hinge's residual
    // sum of squares after a line over its window, over sigma^2.
    auto delta = [&](double change, double tau, double left, double right, double s2) {
        const Window w = WindowOf(x, y, tau, left, right);
        const std::vector<double> r = LineResiduals(w.x, w.h);
        return change * change * Dot(r, r) / s2;
    };
    struct Case { const char* name; double change1; double s2; int kBIC; int kBIC3; int chosen; int test; };
    // One bendmark at 6.5 over (-1, 13]: its hinge sum of squares is fixed, so
    // the slope change sets the delta.
    const double q = delta(1.0, 6.5, -1.0, 13.0, 1.0);
    // The delta grows with the square of the slope change and q is its value for a change of 1, so
    // a change of sqrt(8 / q) gives a delta of 8. Without a bendmark the BIC choice has delta 0: 8
    // stays below the threshold of 10, 50 exceeds it, and 300 differs from 0 by more than 200,
    // which brings the choice back to BIC. When both criteria name the same number, the reported
    // test is 3.
    const Case cases[] = {
        {"both small: BIC", std::sqrt(8.0 / q), 1.0, 0, 1, 0, 1},
        {"BIC3 clearly supported: BIC3", std::sqrt(50.0 / q), 1.0, 0, 1, 1, 3},
        {"difference above 200: BIC", std::sqrt(300.0 / q), 1.0, 0, 1, 0, 1},
        {"same number", std::sqrt(50.0 / q), 1.0, 1, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmCalcData r;
        // Models are added in order of their number of bendmarks, so the index of a model in the
        // record equals that number. The one with two bendmarks completes the range 0 to 2 and is
        // neither criterion's choice.
        r.AddModel(model({}, {0.5}, c.s2));
        r.AddModel(model({6.5}, {0.5, 0.5 + c.change1}, c.s2));
        r.AddModel(model({4.5, 9.5}, {0.5, 0.6, 0.4}, c.s2));
        calc->DataDependentSelection(r, 0, c.kBIC, c.kBIC3, 0, 2, data.capcvX, calc->gmSqrtW);
        // A model without bendmarks has no slope change to measure, so its delta is 0 by
        // definition.
        const double dBIC = c.kBIC == 0 ? 0.0 : delta(c.change1, 6.5, -1.0, 13.0, c.s2);
        const double dBIC3 = delta(c.change1, 6.5, -1.0, 13.0, c.s2);
        EXPECT_TRUE(Near(dBIC, r.GetSelectedModelBICDelta(), 1e-9));
        EXPECT_TRUE(Near(dBIC3, r.GetSelectedModelBIC3Delta(), 1e-9));
        EXPECT_EQ(c.chosen, r.GetBestFit());
        EXPECT_EQ(c.test, r.GetSelectedModelSelTest());
        EXPECT_EQ(c.kBIC, r.GetSelectedModelBICBestBMNum());
        EXPECT_EQ(c.kBIC3, r.GetSelectedModelBIC3BestBMNum());
        EXPECT_EQ(10.0, r.GetSelectedModelThreshold());
        EXPECT_EQ(200.0, r.GetSelectedModelDValue());
    }
}

namespace {

// Builds a segmented model from adjacent ranges, with one slope per range. A bendmark goes at the
// start of every segment but the first, so each range should begin where the one before it ends.
// Without valid standard errors the errors are stored as 0 and flagged invalid.
bmTable SegmentModel(const std::vector<std::pair<double, double>>& ranges, const std::vector<double>& slopes,
                     bool validSE)
{
    bmTable t;
    for (size_t i = 0; i < ranges.size(); ++i) {
        bmLineSegment s;
        s.SetRange(ranges[i].first, ranges[i].second);
        s.SetIntercept(0.0, validSE ? 0.1 : 0.0, 0.0, 0.0, validSE);
        s.SetSlope(slopes[i], validSE ? 0.001 : 0.0, 0.0, 0.0, validSE);
        t.AddLineSegment(s);
        if (i > 0) t.AddBendmark(ranges[i].first, 0.0, 0.0, false);
    }
    return t;
}

}  // namespace

// The estimate is 100(exp(b) - 1), with b the mean of the segment slopes weighted by the length
// each contributes to the range. It must be available even when no standard errors exist to build
// an interval from.
TEST(ModelIntervals, OwnEstimateWithoutStandardErrors)
{
    bmSession session;
    const double e1 = 100.0 * (std::exp(0.01) - 1.0), e2 = 100.0 * (std::exp(0.02) - 1.0);
    struct Case { const char* name; double start, end; bool validRange; double aapc; };
    // From 1995 to 2005 each segment contributes five years, so b = (5 * 0.01 + 5 * 0.03) / 10 =
    // 0.02. Ending at 2000 leaves the second segment no length, so b stays 0.01. A range that
    // leaves the model on either side, or has no width, is flagged invalid and its estimate is 0.
    const Case cases[] = {
        {"halves of two segments", 1995.0, 2005.0, true, e2},
        {"end on the boundary: first segment only", 1995.0, 2000.0, true, e1},
        {"before the first segment", 1985.0, 2000.0, false, 0.0},
        {"after the last segment", 1995.0, 2011.0, false, 0.0},
        {"zero width", 1995.0, 1995.0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case keeps the list of intervals empty, so the calculation at
        // index 0 adds the only one.
        bmTable t = SegmentModel({{1990.0, 2000.0}, {2000.0, 2010.0}}, {0.01, 0.03}, false);
        t.RunAAPCCalc(0, bmRange(c.start, c.end), 0.05, 0.05, 0.05, 0.05, 0.05, 0, &session);
        ASSERT_EQ(1, t.GetNumAAPCs());
        const bmAAPCValue& v = t.GetAAPC(0);
        EXPECT_EQ(c.validRange, v.HasValidRange());
        EXPECT_TRUE(Near(c.aapc, v.GetAAPC().GetValue(), 1e-12));
        EXPECT_FALSE(v.GetAAPC().HasValidCI());
        if (c.validRange) {
            EXPECT_EQ(0.0, v.GetAAPC().GetLower());
            EXPECT_EQ(0.0, v.GetAAPC().GetUpper());
            EXPECT_EQ(BM_NOT_COMPUTED, v.GetAAPC().GetPValue());
            EXPECT_EQ(BM_NOT_COMPUTED, v.GetAAPC().GetTestStat());
        }
    }
    bmTable one = SegmentModel({{1990.0, 2010.0}}, {0.02}, false);
    one.RunAAPCCalc(0, bmRange(1990.0, 2010.0), 0.05, 0.05, 0.05, 0.05, 0.05, 0, &session);
    // A written-out number checks the formula itself, since e2 above is computed with the same
    // expression; the tolerance is half a unit of the fourth decimal.
    EXPECT_NEAR(2.0201, one.GetAAPC(0).GetAAPC().GetValue(), 5e-5);
}

// An index equal to the number of stored intervals appends a new one, and a larger index is an
// error. With two stored, 3 is refused and 2 becomes the third.
TEST(ModelIntervals, IndexedCalculationAppendsOrRefuses)
{
    bmSession session;
    bmTable t = SegmentModel({{1990.0, 2010.0}}, {0.02}, false);
    t.AddAAPC(1990.0, 2000.0, 0, 0, 0, false, 0, 0);
    t.AddAAPC(1990.0, 2005.0, 0, 0, 0, false, 0, 0);
    try {
        t.RunAAPCCalc(3, bmRange(1990.0, 2010.0), 0.05, 0.05, 0.05, 0.05, 0.05, 0, &session);
        FAIL() << "no error";
    } catch (const BmException& e) {
        EXPECT_STREQ("Requested AAPC Index greater than the number of AAPC ranges plus 1", e.GetErrorMessage());
        EXPECT_STREQ("bmTable::RunAAPCCalc()", e.GetSource());
    }
    t.RunAAPCCalc(2, bmRange(1995.0, 2010.0), 0.05, 0.05, 0.05, 0.05, 0.05, 0, &session);
    // A count of exactly 3 also shows that the refused call before it added nothing.
    ASSERT_EQ(3, t.GetNumAAPCs());
    EXPECT_EQ(1995.0, t.GetAAPC(2).GetRangeStart());
    EXPECT_FALSE(t.GetAAPC(2).GetAAPC().HasValidCI());
}

TEST(ModelIntervals, LastNRangesCountObservations)
{
    // Graph of 20 observations 1990..2009 with a bendmark row at 2005.5
    // between 2005 and 2006: the last 5 observations are 2005..2009, not the
    // last 5 graph rows (which would start at the bendmark row).
    std::vector<double> rows;
    for (int i = 0; i < 20; ++i) {
        const double x = 1990.0 + i;
        // The extra row goes in just before 2006, which makes it row 17 of 21. It carries -9999 in
        // the column where the observations have their value.
        if (x == 2006.0) rows.insert(rows.end(), {2005.5, -9999.0, 1.0, 0.1});
        rows.insert(rows.end(), {x, 1.0, 1.0, 0.1});
    }
    Matrix graph(21, 4);
    // The matrix is filled row by row from a plain array without a length, so rows must hold
    // exactly 21 * 4 = 84 values.
    graph << rows.data();
    bmTable t = SegmentModel({{1990.0, 2005.5}, {2005.5, 2009.0}}, {0.01, 0.03}, false);
    t.SetGraphMatrix(graph);
    bmAAPCRanges ranges;
    ranges.SetFullRange(true);
    BmVector<int32_t> last;
    // Of these, 5 gives 2005 to 2009 and 20 gives the whole series. Neither 0 nor 50, more than
    // there are observations, adds a range.
    for (int32_t n : {5, 0, 50, 20}) last.AddElement(n);
    ranges.SetLastObsVector(last);
    BmVector<double> starts, ends;
    starts.AddElement(1992.0);
    ends.AddElement(1999.0);
    ranges.SetStartRange(starts);
    ranges.SetEndRange(ends);
    // The order of the result is fixed: the full range, then the last-n ranges, then the start and
    // end pairs. The full range and the last 20 observations coincide, yet both are kept.
    const std::vector<bmRange> r = t.BuildAAPCRanges(ranges);
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(1990.0, r[0].GetStart());
    EXPECT_EQ(2009.0, r[0].GetEnd());
    EXPECT_EQ(2005.0, r[1].GetStart());
    EXPECT_EQ(2009.0, r[1].GetEnd());
    EXPECT_EQ(1990.0, r[2].GetStart());
    EXPECT_EQ(1992.0, r[3].GetStart());
    EXPECT_EQ(1999.0, r[3].GetEnd());

    bmSession session;
    session.SetAAPCRanges(ranges);
    // The session's ranges must lead to the same four intervals in the same order, so interval 1
    // is again the one for the last five observations.
    t.RunAAPCCalc(&session, 0);
    ASSERT_EQ(4, t.GetNumAAPCs());
    EXPECT_EQ(2005.0, t.GetAAPC(1).GetRangeStart());
}

// V must be rebuilt from the variances on the diagonal and phi alone. With variances 1 and 4 and
// phi 0.4, V(1, 2) is sqrt(1 * 4) * 0.4 = 0.8, whatever S holds there.
TEST(WeightMatricesFromCovariance, DiagonalOnlyAndIdentities)
{
    SymmetricMatrix S(4);
    S = 0.7;  // covariances that must be ignored
    const double var[] = {1.0, 4.0, 0.25, 2.0};
    for (int32_t i = 1; i <= 4; ++i) S(i, i) = var[i - 1];
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // With phi = 0 the correlation matrix becomes the identity, since pow(0, 0) is 1 on the
        // diagonal and higher powers are 0. Modes 1 and 2 are held to the same expected V.
        const double phi = mode == 0 ? 0.0 : 0.4;
        Matrix W, V, Wh, Vh;
        buildWeightMatricesFromCovariance(W, V, Wh, Vh, S, phi, mode);
        ASSERT_EQ(4, W.Nrows());
        for (int32_t i = 1; i <= 4; ++i)
            for (int32_t j = 1; j <= 4; ++j) {
                // Sigma = D R D with R(i, j) = phi^|i - j|.
                const double expected = std::sqrt(var[i - 1] * var[j - 1]) * std::pow(phi, std::abs(i - j));
                EXPECT_TRUE(Near(expected, V(i, j), 1e-14)) << i << "," << j;
                // The sums check five relations: W V = I, Wh' Wh = W, Wh Vh = I, Vh Vh' = V and Wh
                // V Wh' = I. The side on which the transpose stands matters, because the square
                // roots need not be symmetric; swapping the indices of Wh or Vh would test
                // something else.
                double ws = 0.0, whtwh = 0.0, whvh = 0.0, vhvht = 0.0, whswht = 0.0;
                for (int32_t m = 1; m <= 4; ++m) {
                    ws += W(i, m) * V(m, j);
                    whtwh += Wh(m, i) * Wh(m, j);
                    whvh += Wh(i, m) * Vh(m, j);
                    vhvht += Vh(i, m) * Vh(j, m);
                    for (int32_t l = 1; l <= 4; ++l) whswht += Wh(i, m) * V(m, l) * Wh(j, l);
                }
                const double id = i == j ? 1.0 : 0.0;
                EXPECT_NEAR(id, ws, 1e-12);
                EXPECT_NEAR(W(i, j), whtwh, 1e-12);
                EXPECT_NEAR(id, whvh, 1e-12);
                EXPECT_NEAR(V(i, j), vhvht, 1e-12);
                EXPECT_NEAR(id, whswht, 1e-12);
            }
    }
    Matrix W, V, Wh, Vh;
    // An empty covariance matrix is accepted without an error and gives empty results.
    buildWeightMatricesFromCovariance(W, V, Wh, Vh, SymmetricMatrix(), 0.3, 1);
    EXPECT_EQ(0, W.Nrows());
    EXPECT_EQ(0, Vh.Ncols());
}
