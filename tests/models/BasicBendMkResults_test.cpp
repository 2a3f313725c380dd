// BasicBendMkResults and ComparisonAAPC: record defaults, resets and copies, the AAPC over a range, the range test, the X shift.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "models/BaseBMRegModel.h"
#include "models/BasicBendMkResults.h"
#include "models/ComparisonAAPC.h"

namespace {

// Expected value of dSSE and dBIC in a record that holds no fit, where any finite value compares
// smaller, and of the degrees of freedom of a difference between two models.
const double kInf = std::numeric_limits<double>::infinity();
const double kZ975 = 1.959963984540054;   // standard normal quantile at 0.975
const double kZ95 = 1.6448536269514722;   // at 0.95
const double kT975df10 = 2.2281388519862744;  // Student t with 10 degrees of freedom at 0.975

// ColumnVector counts its entries from 1 and std::vector from 0, hence the + 1 on the left side
// only.
ColumnVector vectorOf(const std::vector<double>& v)
{
    ColumnVector c(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
    return c;
}

// k = 1 at x = 5 over x = 1..9; slopes 0.05 and -0.03 with SE 0.01 and 0.02; 10 df.
BasicBendMkResults oneBendmarkModel()
{
    // The parameters come in pairs per segment: entries 2 and 4 of cvBetaChPTParam are the two
    // slopes, and cells (2, 2) and (4, 2) of the matrix are their standard errors. The expected
    // values of the AAPC tests below rest on these four numbers and on dDF.
    BasicBendMkResults r;
    r.lBMNum = 1;
    r.lMBETA = 2;
    r.cvTau = vectorOf({5.0});
    r.cvObsX = vectorOf({1, 2, 3, 4, 5, 6, 7, 8, 9});
    r.paramResults.lMBETA = 2;
    r.paramResults.lBMNum = 1;
    r.paramResults.dDF = 10.0;
    r.paramResults.capmGeneralParam.initialize(1);
    r.paramResults.capmGeneralParam[0].ReSize(4, 4);
    r.paramResults.capmGeneralParam[0](2, 2) = 0.01;
    r.paramResults.capmGeneralParam[0](4, 2) = 0.02;
    r.paramResults.cvBetaChPTParam = vectorOf({0.9, 0.05, 1.3, -0.03});
    return r;
}

std::vector<double> aapcSummary(double S, double SE, double df, double q)
{
    const double lower = 100.0 * (std::exp(S - q * SE) - 1.0);
    const double upper = 100.0 * (std::exp(S + q * SE) - 1.0);
    // A zero standard error would give a division by zero; z = 0 instead leads to a p-value of
    // erfc(0) = 1.
    const double z = SE > 0.0 ? S / SE : 0.0;
    // The p-value is the two-sided one of the standard normal distribution, even where q is a
    // Student t quantile.
    return {S, SE, df, 100.0 * (std::exp(S) - 1.0), lower, upper, (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0, z,
            std::erfc(std::fabs(z) / std::sqrt(2.0))};
}

// The row count is asserted first because the loop reads entries 1 to 9. A failed assertion leaves
// only this helper, and the calling test goes on.
void expectSummary(const ColumnVector& computed, const std::vector<double>& expected)
{
    ASSERT_EQ(computed.Nrows(), 9);
    for (int32_t i = 1; i <= 9; ++i) {
        const double e = expected[static_cast<size_t>(i - 1)];
        // NaN is unequal to itself and fails every tolerance test, so an expected NaN needs its
        // own check.
        if (std::isnan(e)) {
            EXPECT_TRUE(std::isnan(computed(i))) << "entry " << i;
        } else {
            // The tolerance is absolute for values near 0 and relative for large ones.
            EXPECT_NEAR(computed(i), e, 1e-10 * (1.0 + std::fabs(e))) << std::setprecision(17) << "entry " << i;
        }
    }
}

// A record with something in every kind of member.
BasicBendMkResults filledRecord()
{
    // The scalars checked by expectDefaultFields get values that differ from their defaults, so a
    // member forgotten by a reset or a copy shows up. The four significance levels also differ
    // from each other, which reveals a mix-up between them. A new member of the record should be
    // added here and to the checks below.
    BasicBendMkResults r = oneBendmarkModel();
    r.cvBetaDelta = vectorOf({1, 2, 3});
    r.capcvPredY.initialize(2);
    r.capcvPredY[1] = vectorOf({4, 5});
    r.capcvErrors.initialize(1);
    r.capcvErrors[0] = vectorOf({0.5});
    r.dSSE = 3.5;
    r.bPerfectFit = true;
    r.mXWX.ReSize(2, 2);
    r.mAuxXWX.ReSize(1, 1);
    r.cvJumpGammaInfo = vectorOf({1, 2, 3, 4, 5, 6, 7, 8, 9});
    r.cvJumpInterceptInfo = r.cvJumpGammaInfo;
    r.cvJumpCompRatio = r.cvJumpGammaInfo;
    r.mSSEProfile.ReSize(3, 1);
    r.mLimitsCI.ReSize(2, 1);
    r.dBIC = -2.5;
    r.dDegreeFreedom = 6.0;
    r.lNumParams = 4;
    r.dMSE = 0.7;
    r.dPhi = 0.2;
    r.dAlpha = 0.1;
    r.dBMSigLevel = 0.01;
    r.dAPCSigLevel = 0.02;
    r.dAAPCSigLevel = 0.03;
    r.dSpecialAAPCSigLevel = 0.04;
    r.cvGrid = vectorOf({3, 4, 5});
    r.mAAPCRanges.ReSize(1, 2);
    r.mAPCTable.ReSize(2, 10);
    r.mAAPCTable.ReSize(1, 10);
    r.mSpecialAAPCs.ReSize(10, 11);
    r.mSpecialWorkA.ReSize(1, 1);
    r.mSpecialWorkB.ReSize(1, 1);
    r.capstrIntervalInfo.initialize(2);
    r.capstrIntervalInfo[0] = "first";
    r.capstrIntervalInfo[1] = "second";
    r.actionData.capcvX.initialize(1);
    r.actionData.capcvX[0] = vectorOf({1, 2});
    r.actionOptions.lJumpModel = 1;
    r.actionOptions.cvTauPredefined = vectorOf({2});
    r.lNumAAPCMethods = 7;
    return r;
}

void expectDefaultFields(const BasicBendMkResults& r)
{
    EXPECT_EQ(r.lBMNum, 0);
    EXPECT_EQ(r.lMBETA, 0);
    EXPECT_EQ(r.dSSE, kInf);
    EXPECT_FALSE(r.bPerfectFit);
    EXPECT_EQ(r.dBIC, kInf);
    EXPECT_EQ(r.dDegreeFreedom, 0.0);
    EXPECT_EQ(r.lNumParams, 0);
    EXPECT_EQ(r.dMSE, 0.0);
    EXPECT_EQ(r.dPhi, 0.0);
    EXPECT_EQ(r.dAlpha, 0.0);
    EXPECT_EQ(r.dBMSigLevel, 0.05);
    EXPECT_EQ(r.dAPCSigLevel, 0.05);
    EXPECT_EQ(r.dAAPCSigLevel, 0.05);
    EXPECT_EQ(r.dSpecialAAPCSigLevel, 0.05);
    EXPECT_EQ(r.lNumAAPCMethods, 10);
    // Vectors and matrices are different types, so they are reached through their common base
    // class to be checked in one loop.
    const GeneralMatrix* empty[] = {&r.cvBetaDelta, &r.cvTau, &r.mXWX, &r.mAuxXWX, &r.cvJumpGammaInfo,
                                    &r.cvJumpInterceptInfo, &r.cvJumpCompRatio, &r.mSSEProfile, &r.mLimitsCI,
                                    &r.cvObsX, &r.cvGrid, &r.mAAPCRanges, &r.mAPCTable, &r.mAAPCTable,
                                    &r.mSpecialAAPCs, &r.mSpecialWorkA, &r.mSpecialWorkB};
    // The product is 0 for any empty shape, for example 0 rows by 1 column, so the test does not
    // depend on which one a member has.
    for (const GeneralMatrix* m : empty) EXPECT_EQ(m->Nrows() * m->Ncols(), 0);
}

}  // namespace

TEST(BasicBendMkResults, DefaultRecord)
{
    const BasicBendMkResults r;
    expectDefaultFields(r);
    EXPECT_EQ(r.capcvPredY.GetSize().GetDimension(), 0);
    EXPECT_EQ(r.capstrIntervalInfo.GetSize().GetDimension(), 0);
    EXPECT_EQ(r.paramResults.lMBETA, 0);
    // Elements of an array must start with the same defaults as a single record; index 2 is the
    // last of the three.
    OneDimensionArray<BasicBendMkResults> array(3);
    expectDefaultFields(array[2]);
}

TEST(BasicBendMkResults, IntegerAssignmentResets)
{
    // Two different integers show that the assigned number has no influence: either one resets the
    // record and is not stored.
    for (int value : {0, 17}) {
        SCOPED_TRACE(value);
        BasicBendMkResults r = filledRecord();
        r = value;
        expectDefaultFields(r);
        EXPECT_EQ(r.capcvPredY.GetSize().GetDimension(), 0);
        EXPECT_EQ(r.capcvErrors.GetSize().GetDimension(), 0);
        EXPECT_EQ(r.capstrIntervalInfo.GetSize().GetDimension(), 0);
        // The reset has to reach the nested records too, not just the members that belong directly
        // to the result.
        EXPECT_EQ(r.paramResults.capmGeneralParam.GetSize().GetDimension(), 0);
        EXPECT_EQ(r.paramResults.cvBetaChPTParam.Nrows(), 0);
        EXPECT_EQ(r.actionData.capcvX.GetSize().GetDimension(), 0);
        EXPECT_EQ(r.actionOptions.cvTauPredefined.Nrows(), 0);
    }
}

TEST(BasicBendMkResults, CopiesAreDeepAndComplete)
{
    const BasicBendMkResults source = filledRecord();
    BasicBendMkResults copy(source);
    EXPECT_EQ(copy.lBMNum, 1);
    EXPECT_EQ(copy.dSSE, 3.5);
    EXPECT_TRUE(copy.bPerfectFit);
    EXPECT_EQ(copy.dBIC, -2.5);
    EXPECT_EQ(copy.dDegreeFreedom, 6.0);
    EXPECT_EQ(copy.lNumParams, 4);
    EXPECT_EQ(copy.dMSE, 0.7);
    EXPECT_EQ(copy.dPhi, 0.2);
    EXPECT_EQ(copy.dAlpha, 0.1);
    EXPECT_EQ(copy.dBMSigLevel, 0.01);
    EXPECT_EQ(copy.dAPCSigLevel, 0.02);
    EXPECT_EQ(copy.dAAPCSigLevel, 0.03);
    EXPECT_EQ(copy.dSpecialAAPCSigLevel, 0.04);
    EXPECT_EQ(copy.lNumAAPCMethods, 7);
    // The outer array counts from 0 and the vector inside it from 1, so this is the second entry
    // of the second vector, {4, 5}.
    EXPECT_EQ(copy.capcvPredY[1](2), 5.0);
    EXPECT_EQ(copy.capcvErrors[0](1), 0.5);
    EXPECT_EQ(copy.cvJumpCompRatio(9), 9.0);
    EXPECT_EQ(copy.mSpecialAAPCs.Nrows(), 10);
    EXPECT_EQ(copy.mAPCTable.Ncols(), 10);
    EXPECT_EQ(copy.paramResults.dDF, 10.0);
    EXPECT_EQ(copy.paramResults.capmGeneralParam[0](4, 2), 0.02);
    EXPECT_EQ(copy.actionData.capcvX[0](2), 2.0);
    EXPECT_EQ(copy.actionOptions.lJumpModel, 1);
    EXPECT_STREQ(copy.capstrIntervalInfo[1].GetCString(), "second");

    // Writing to the copy and then reading the source shows whether they share storage. The three
    // writes cover a direct vector, a vector inside an array and a matrix inside the nested
    // parameter record.
    copy.cvTau(1) = 99.0;
    copy.capcvPredY[1](1) = 99.0;
    copy.paramResults.capmGeneralParam[0](4, 2) = 99.0;
    EXPECT_EQ(source.cvTau(1), 5.0);
    EXPECT_EQ(source.capcvPredY[1](1), 4.0);
    EXPECT_EQ(source.paramResults.capmGeneralParam[0](4, 2), 0.02);

    // A target with more labels ends with exactly the source's labels.
    BasicBendMkResults target;
    target.capstrIntervalInfo.initialize(5);
    target = source;
    EXPECT_EQ(target.capstrIntervalInfo.GetSize().GetDimension(), 2);

    BasicBendMkResults self = filledRecord();
    BasicBendMkResults& alias = self;
    // Assignment through the alias is self-assignment. An operator that cleared the target before
    // reading the source would lose the values checked next.
    self = alias;
    EXPECT_EQ(self.cvTau(1), 5.0);
    EXPECT_EQ(self.capcvPredY[1](2), 5.0);
    EXPECT_EQ(self.capstrIntervalInfo.GetSize().GetDimension(), 2);
    EXPECT_EQ(self.actionData.capcvX[0](1), 1.0);

    // Only the action data is given up here; the fitted values, such as cvTau, must stay usable
    // afterwards.
    self.releaseActionData();
    EXPECT_EQ(self.actionData.capcvX.GetSize().GetDimension(), 0);
    EXPECT_EQ(self.cvTau(1), 5.0);
}

TEST(BasicBendMkResults, AAPCOverARange)
{
    // The range 1 to 9 spends 4 of its 8 units in each segment, so both slopes have weight 0.5.
    // The mean slope is 0.5 * 0.05 - 0.5 * 0.03 = 0.01, and the standard error is the root of (0.5
    // * 0.01)^2 + (0.5 * 0.02)^2, about 0.01118, with no covariance term.
    const double seWhole = std::sqrt(0.005 * 0.005 + 0.01 * 0.01);
    const double nan = std::nan("");
    // The cases fix which quantile is used: Student t with dDF when the range lies in one segment,
    // the normal one when it crosses a bendmark. Ranges without length or outside the data give
    // zeros with a p-value of 1 and keep dDF. With dDF = 0 the t limits and the significance entry
    // are NaN, while the estimate, z = 0.05 / 0.01 = 5 and the p-value remain.
    struct Case {
        const char* name;
        double a, b, dDF;
        std::vector<double> expected;
    } cases[] = {
        {"whole range, bendmark at the midpoint: normal quantile", 1, 9, 10, aapcSummary(0.01, seWhole, 10, kZ975)},
        {"inside segment 1: t quantile", 2, 4, 10, aapcSummary(0.05, 0.01, 10, kT975df10)},
        {"ending exactly on the bendmark", 1, 5, 10, aapcSummary(0.05, 0.01, 10, kT975df10)},
        {"from the bendmark to the end", 5, 9, 10, aapcSummary(-0.03, 0.02, 10, kT975df10)},
        {"a point", 3, 3, 10, {0, 0, 10, 0, 0, 0, 0, 0, 1}},
        {"reversed", 4, 3, 10, {0, 0, 10, 0, 0, 0, 0, 0, 1}},
        {"outside the data", 10, 12, 10, {0, 0, 10, 0, 0, 0, 0, 0, 1}},
        {"inside one segment without degrees of freedom", 2, 4, 0,
         {0.05, 0.01, 0, 100.0 * (std::exp(0.05) - 1.0), nan, nan, nan, 5.0, std::erfc(5.0 / std::sqrt(2.0))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicBendMkResults r = oneBendmarkModel();
        r.paramResults.dDF = c.dDF;
        // The wrong starting size shows that calcAAPC sizes the result to nine entries itself.
        ColumnVector result(3);
        // Only the first two entries are the range; the extra 77 must have no effect.
        r.calcAAPC(vectorOf({c.a, c.b, 77.0}), result);
        expectSummary(result, c.expected);
    }
    ColumnVector result;
    BasicBendMkResults none;
    // A record without a model gives nine zeros, so here even the p-value is 0, unlike the 1 of an
    // empty range in a fitted model.
    none.calcAAPC(vectorOf({1, 9}), result);
    expectSummary(result, {0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(BasicBendMkResults, RangeInOneSegment)
{
    // Neighbouring entries bound the segments, here [1, 5] and [5, 9]. Both ends belong to a
    // segment, so 5 fits either one, but there is no tolerance: 5.000001 already lies outside the
    // first. The order of a and b is not checked, hence true for 4 and 3.
    const ColumnVector B = vectorOf({1, 5, 9});
    struct Case {
        const char* name;
        double a, b;
        bool expected;
    } cases[] = {
        {"bendmark to end", 5, 9, true},
        {"ending on the closing bendmark", 2, 5, true},
        {"starting before the data", 0.5, 3, false},
        {"ending after the data", 6, 9.5, false},
        {"across a bendmark by a little", 4.9, 5.000001, false},
        {"reversed", 4, 3, true},
        {"not a number", std::nan(""), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BasicBendMkResults::isRangeInOneSegment(B, c.a, c.b), c.expected);
    }
    // A single bound encloses no segment, so even the point on it is refused.
    EXPECT_FALSE(BasicBendMkResults::isRangeInOneSegment(vectorOf({1}), 1, 1));
}

TEST(BasicBendMkResults, ShiftKeepsTheFittedLine)
{
    BasicBendMkResults r;
    r.lBMNum = 1;
    r.lMBETA = 3;
    // Entries 1 and 2 act as intercepts, entry 3 is the slope and entry 4 the slope change at the
    // bendmark.
    r.cvBetaDelta = vectorOf({1.0, 2.0, 0.5, 0.1, 0.7});
    r.cvTau = vectorOf({4.0});
    r.mLimitsCI.ReSize(2, 1);
    r.mLimitsCI(1, 1) = 5.0;
    r.mLimitsCI(2, 1) = 3.0;
    r.actionOptions.lJumpModel = 1;
    r.actionOptions.dJumpPoint = 6.0;
    OneDimensionArray<ColumnVector> X(2);
    X[0] = vectorOf({1, 7});
    X[1] = vectorOf({2});
    // Must be computed before the shift, which changes cvTau and cvBetaDelta in place.
    const double before = BaseBMRegModel::evaluateSegmentedLine(r.cvTau, vectorOf({0.1}), 2.0, 0.5, 7.0);

    shiftXValues(X, r, 10.0);
    EXPECT_EQ(X[0](2), 17.0);
    EXPECT_EQ(X[1](1), 12.0);
    EXPECT_EQ(r.cvTau(1), 14.0);
    EXPECT_EQ(r.mLimitsCI(1, 1), 15.0);
    EXPECT_EQ(r.mLimitsCI(2, 1), 13.0);
    // Moving X by 10 at slope 0.5 would raise the line by 5, so each intercept drops by 5: 1
    // becomes -4 and 2 becomes -3. Slopes and slope changes do not depend on the origin of X and
    // stay. At the shifted point, -3 + 0.5 * 17 + 0.1 * (17 - 14) = 5.8, the same as 2 + 0.5 * 7 +
    // 0.1 * (7 - 4) before.
    EXPECT_EQ(r.cvBetaDelta(1), -4.0);
    EXPECT_EQ(r.cvBetaDelta(2), -3.0);
    EXPECT_EQ(r.cvBetaDelta(3), 0.5);
    EXPECT_EQ(r.cvBetaDelta(5), 0.7);
    EXPECT_EQ(r.actionOptions.dJumpPoint, 16.0);
    const double after =
        BaseBMRegModel::evaluateSegmentedLine(r.cvTau, vectorOf({0.1}), r.cvBetaDelta(2), 0.5, 17.0);
    EXPECT_NEAR(after, before, 1e-13);

    // No jump: the jump point stays; a shift of 0 changes nothing.
    r.actionOptions.lJumpModel = 0;
    shiftXValues(X, r, 0.0);
    EXPECT_EQ(r.cvBetaDelta(1), -4.0);
    EXPECT_EQ(r.cvTau(1), 14.0);
    shiftXValues(X, r, 1.0);
    EXPECT_EQ(r.actionOptions.dJumpPoint, 16.0);
}

TEST(ComparisonAAPC, DifferenceOfTwoModels)
{
    const BasicBendMkResults model = oneBendmarkModel();
    ComparisonAAPC same;
    same.dAlpha = 0.05;
    // Start and end for the first model, then start and end for the second.
    same.cvRanges = vectorOf({1, 9, 1, 9});
    // A wrong size on purpose: compareAAPC has to replace it with 4 rows by 9 columns.
    same.mResults.ReSize(6, 12);
    same.compareAAPC(model, model);
    ASSERT_EQ(same.mResults.Nrows(), 4);
    ASSERT_EQ(same.mResults.Ncols(), 9);
    const double S = 0.01;
    const double SE = std::sqrt(0.005 * 0.005 + 0.01 * 0.01);
    // The standard error of 100 (exp(S) - 1) is 100 exp(S) SE by the delta method. Two equal
    // variances add up, which gives the factor sqrt(2): about 1.597 here, and a half-width of
    // about 3.13.
    const double seD = 100.0 * std::sqrt(2.0) * std::exp(S) * SE;
    // Row 4 describes the difference: in percent, in mean slope, standard error, degrees of
    // freedom, limits, significance, z and p-value. The infinite degrees of freedom go with the
    // normal quantile. Row 1 repeats the ranges, and rows 2 and 3 hold the summaries of the two
    // models.
    const std::vector<double> row4 = {0, 0, seD, kInf, -kZ975 * seD, kZ975 * seD, 0, 0, 1};
    for (int32_t c = 1; c <= 9; ++c) {
        const double e = row4[static_cast<size_t>(c - 1)];
        // Infinity minus infinity is NaN, so the equal infinite values are compared directly and
        // not by distance.
        if (std::isinf(e)) {
            EXPECT_EQ(same.mResults(4, c), e);
        } else {
            EXPECT_NEAR(same.mResults(4, c), e, 1e-12) << "column " << c;
        }
        EXPECT_EQ(same.mResults(2, c), same.mResults(3, c));
    }
    for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(same.mResults(1, c), same.cvRanges(c));
    EXPECT_FALSE(same.IsAAPCSignificant());

    // Different models at alpha 0.10: the half-width is z(0.95) SE_d.
    BasicBendMkResults other = oneBendmarkModel();
    other.paramResults.cvBetaChPTParam(2) = 0.2;
    ComparisonAAPC diff;
    diff.dAlpha = 0.10;
    diff.cvRanges = vectorOf({2, 4, 2, 4});
    diff.compareAAPC(other, model);
    // The difference is taken between the percent values, about 122.14 - 105.13 = 17.01, while
    // column 2 holds the plain slope difference 0.2 - 0.05 = 0.15.
    const double d = 100.0 * (std::exp(0.2) - std::exp(0.05));
    EXPECT_NEAR(diff.mResults(4, 1), d, 1e-12);
    EXPECT_NEAR(diff.mResults(4, 2), 0.15, 1e-15);
    // An alpha of 0.10 leaves 0.05 in each tail, hence the quantile at 0.95. The half-width is
    // about 2.65, so the lower limit stays well above 0 and the difference counts as significant.
    EXPECT_NEAR(diff.mResults(4, 6) - diff.mResults(4, 1), kZ95 * diff.mResults(4, 3), 1e-12);
    EXPECT_EQ(diff.mResults(4, 7), 1.0);
    EXPECT_TRUE(diff.IsAAPCSignificant());

    ComparisonAAPC defaults;
    defaults.dAlpha = 0.05;
    defaults.cvRanges = vectorOf({1, 9, 1, 9});
    defaults.compareAAPC(BasicBendMkResults(), BasicBendMkResults());
    // With both standard errors 0 the limits collapse to 0 and z is 0, not NaN. The p-value of the
    // difference is 1, although column 9 of the model rows is 0.
    const std::vector<double> zero4 = {0, 0, 0, kInf, 0, 0, 0, 0, 1};
    for (int32_t c = 1; c <= 9; ++c) {
        EXPECT_EQ(defaults.mResults(2, c), 0.0);
        EXPECT_EQ(defaults.mResults(4, c), zero4[static_cast<size_t>(c - 1)]) << "column " << c;
    }
    EXPECT_FALSE(defaults.IsAAPCSignificant());

    // A lower limit of exactly 0 is not significant.
    defaults.mResults(4, 5) = 0.0;
    defaults.mResults(4, 6) = 3.0;
    EXPECT_FALSE(defaults.IsAAPCSignificant());
    // Comparisons with NaN are false, so an undefined limit never counts as significant.
    defaults.mResults(4, 5) = std::nan("");
    EXPECT_FALSE(defaults.IsAAPCSignificant());
}

TEST(ComparisonAAPC, RefusedInputsAndRecordOperations)
{
    struct Case {
        const char* name;
        std::vector<double> ranges;
        double alpha;
        const char* message;
    } cases[] = {
        {"three range values", {1, 9, 1}, 0.05, "The AAPC ranges hold 3 values; 4 are needed (start and end for each model)."},
        {"level 0", {1, 9, 1, 9}, 0.0, "Significance level (value=0) is out of range, (0, 1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComparisonAAPC comparison;
        comparison.dAlpha = c.alpha;
        comparison.cvRanges = vectorOf(c.ranges);
        try {
            comparison.compareAAPC(oneBendmarkModel(), oneBendmarkModel());
            // FAIL records the failure and returns from the test, so a missing exception also
            // skips the checks further down.
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
        }
    }
    ComparisonAAPC never;
    // Before compareAAPC has run there is no result row to read, and the query throws instead of
    // answering false.
    EXPECT_THROW(never.IsAAPCSignificant(), BmException);

    ComparisonAAPC a;
    a.dAlpha = 0.05;
    a.cvRanges = vectorOf({1, 9, 1, 9});
    a.compareAAPC(oneBendmarkModel(), oneBendmarkModel());
    ComparisonAAPC b(a);
    b.mResults(4, 1) = 5.0;
    EXPECT_EQ(a.mResults(4, 1), 0.0);
    // Empties the matrices but keeps dAlpha, so cvRanges has to be filled again before another
    // comparison.
    a._delete_Pointer();
    EXPECT_EQ(a.dAlpha, 0.05);
    EXPECT_EQ(a.mResults.Nrows(), 0);
    EXPECT_EQ(a.cvRanges.Nrows(), 0);
}
