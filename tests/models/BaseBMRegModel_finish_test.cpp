// Tests of the finishing steps of a fit: moving results to another X origin, segment slopes, recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "models/BaseBMRegModel.h"
#include "stats/MatrixOperation.h"
#include "tests/support/BmTestSupport.h"

namespace {

// Builds a ColumnVector from a brace list. The index is raised before it is used because
// ColumnVector elements count from 1, so the first list item lands in v(1).
ColumnVector vec(std::initializer_list<double> values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double x : values) v(++i) = x;
    return v;
}

// One series on identity weights, for a linear fit with one bendmark.
BaseBMRegModel_ModelInfo oneSeries(const ColumnVector& x, const ColumnVector& y)
{
    BaseBMRegModel_ModelInfo in;
    // The arrays of series count from 0 while the elements of a series count from 1, so the single
    // series sits in entry 0 and its first value in element 1.
    in.cBendMkActionData.capcvX.initialize(1);
    in.cBendMkActionData.capcvY.initialize(1);
    in.cBendMkActionData.capcvX[0] = x;
    in.cBendMkActionData.capcvY[0] = y;
    // The identity is its own inverse and its own square root, so one matrix can serve as weights,
    // variances and both roots. Its size must equal the number of observations.
    in.mW = MatrixOperation::identityMatrix(x.Nrows());
    in.mV = in.mW;
    in.mSqrtW = in.mW;
    in.mSqrtV = in.mW;
    in.lIndicatorModelType = 1;
    in.lBMNum = 1;
    return in;
}

// Fills by hand the fields that the shift is checked on, so the expected numbers follow from
// simple arithmetic and no fit has to run first.
BaseBMRegModel_ModelOutput parallelThreeGroups()
{
    // Intercepts 1, 2, 3, common slope 0.5, one slope change -0.2 at 4.
    BaseBMRegModel_ModelOutput out;
    // Position of the first slope in cvBetaDelta: three intercepts come before it, so it is
    // element 4, and the slope change follows as element 5.
    out.lMBETA = 4;
    out.lBMNum = 1;
    out.cvBetaDelta = vec({1, 2, 3, 0.5, -0.2});
    out.cvTau = vec({4});
    out.mTauCI.ReSize(1, 2);
    out.mTauCI(1, 1) = 3;
    out.mTauCI(1, 2) = 5;
    out.cvDistinctX = vec({0, 1, 2, 3, 4, 5, 6, 7, 8});
    out.cvGrid = vec({2, 3, 4, 5, 6});
    // With the identity here, the shifted matrix S' X'WX S is just S'S, whose entries can be
    // worked out by hand.
    out.mXWX = MatrixOperation::identityMatrix(5);
    out.cBaseBMRegModel_ModelInfo.dJumpPoint = 2.5;
    out.cBaseBMRegModel_ModelInfo.cvTauPredefined = vec({3});
    // Entry 0 of the batch results repeats the main fit, so a shift applied to one copy and not to
    // the other would show up.
    out.capcvBetaDelta.initialize(1);
    out.capcvBetaDelta[0] = vec({1, 2, 3, 0.5, -0.2});
    out.capcvTau.initialize(1);
    out.capcvTau[0] = vec({4});
    return out;
}

TEST(ShiftFitResults, MovesLocationsAndIntercepts)
{
    // A shift by zero has to leave the coefficients and X'WX bit for bit as they were, hence the
    // exact comparison with a fresh copy.
    BaseBMRegModel_ModelOutput zero = parallelThreeGroups();
    BaseBMRegModel::shiftFitResults(zero, 0.0);
    const BaseBMRegModel_ModelOutput ref = parallelThreeGroups();
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(zero.cvBetaDelta(i), ref.cvBetaDelta(i));
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(zero.mXWX(i, j), ref.mXWX(i, j));

    BaseBMRegModel_ModelOutput out = parallelThreeGroups();
    // Adding 10 to X moves locations up by 10 (4 becomes 14), while an intercept drops by 10 times
    // the first slope: 1 - 10 * 0.5 = -4.
    BaseBMRegModel::shiftFitResults(out, 10.0);
    // Every intercept moves along the first slope: beta(g) - 10 * 0.5.
    EXPECT_EQ(out.cvBetaDelta(1), -4.0);
    EXPECT_EQ(out.cvBetaDelta(2), -3.0);
    EXPECT_EQ(out.cvBetaDelta(3), -2.0);
    // Slopes and slope changes do not depend on where X starts, so elements 4 and 5 stay as they
    // were.
    EXPECT_EQ(out.cvBetaDelta(4), 0.5);
    EXPECT_EQ(out.cvBetaDelta(5), -0.2);
    EXPECT_EQ(out.capcvBetaDelta[0](2), -3.0);
    EXPECT_EQ(out.cvTau(1), 14.0);
    EXPECT_EQ(out.capcvTau[0](1), 14.0);
    // The limits move with their bendmark and keep their distance from it: 3 and 5 around 4 become
    // 13 and 15 around 14.
    EXPECT_EQ(out.mTauCI(1, 1), 13.0);
    EXPECT_EQ(out.mTauCI(1, 2), 15.0);
    EXPECT_EQ(out.cvDistinctX(1), 10.0);
    EXPECT_EQ(out.cvGrid(5), 16.0);
    EXPECT_EQ(out.cBaseBMRegModel_ModelInfo.cvTauPredefined(1), 13.0);
    // The jump point follows X even without a jump: it stays on the data's scale.
    EXPECT_EQ(out.cBaseBMRegModel_ModelInfo.dJumpPoint, 12.5);
    // S' X'WX S with S the identity plus 10 above the diagonal of column 4.
    EXPECT_EQ(out.mXWX(4, 4), 1.0 + 3 * 100.0);
    // Column 1 of S is (1, 0, 0, 0, 0) and column 4 is (10, 10, 10, 1, 0), so their product is 10.
    // Columns 1 and 2 share no nonzero row and give 0.
    EXPECT_EQ(out.mXWX(1, 4), 10.0);
    EXPECT_EQ(out.mXWX(1, 2), 0.0);

    // T moves coefficients to the shifted X and S undoes it. In rows 1 to 3 of column 4 the
    // product is 10 - 10 = 0, so T * S must be exactly the identity.
    const Matrix T = BaseBMRegModel::get_mShfit(4, 5, 10.0);
    const Matrix S = BaseBMRegModel::get_mShfitInv(4, 5, 10.0);
    const Matrix I = T * S;
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(I(i, j), i == j ? 1.0 : 0.0);
    EXPECT_EQ(T(3, 4), -10.0);
    EXPECT_EQ(T(4, 4), 1.0);
}

TEST(SegmentSlopes, FirstSlopePlusTheChangesBefore)
{
    OneDimensionArray<ColumnVector> bd, slopes;
    bd.initialize(2);
    bd[0] = vec({1, 0.5, -0.2, 0.1});
    bd[1] = vec({2, 0.3, 0.0, 0.4});
    // For the first series the segment slopes are 0.5, then 0.5 - 0.2 = 0.3, then 0.3 + 0.1 = 0.4.
    // Element 1 of the input is the intercept and takes no part.
    BaseBMRegModel::calcResampleSegmentSlopes(slopes, 1, 2, bd);
    ASSERT_EQ(slopes.GetSize().GetDimension(), 2);
    EXPECT_EQ(slopes[0](1), 0.5);
    // The expected values are written as running sums from left to right because EXPECT_EQ
    // compares doubles exactly and another order of additions may round differently.
    EXPECT_EQ(slopes[0](2), 0.5 - 0.2);
    EXPECT_EQ(slopes[0](3), 0.5 - 0.2 + 0.1);
    EXPECT_EQ(slopes[1](3), 0.7);
    OneDimensionArray<ColumnVector> none, out;
    // Without any coefficient vectors the result is an empty array, not an error.
    BaseBMRegModel::calcResampleSegmentSlopes(out, 1, 0, none);
    EXPECT_EQ(out.GetSize().GetDimension(), 0);
}

TEST(SearchRecording, WritesTheUnitTestFileOnlyWhenAsked)
{
    const bm_test::TempDir folder;
    const std::filesystem::path dir = folder.Path();
    // The response climbs by 1 per step up to x = 3 and is flat after it, so the search has a
    // clear bendmark to record.
    BaseBMRegModel_ModelInfo in = oneSeries(vec({0, 1, 2, 3, 4, 5, 6, 7}), vec({0, 1, 2, 3, 3, 3, 3, 3}));
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput out;
    // Before setUnitTestOptions is called, the same fit must leave the folder empty. This has to
    // run first, since the options stay with the model.
    model.fit_BaseBMRegModel(out, in, 1, "NO", nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // The folder is passed with its closing slash, and the last argument becomes the end of the
    // file name looked for below.
    model.setUnitTestOptions(true, (dir.string() + "/").c_str(), "_case1");
    model.fit_BaseBMRegModel(out, in, 1, "NO", nullptr);
    const std::filesystem::path file = dir / "UnitTest_FindTheBestTau_case1";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream f(file);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Checks just that the section labels are present, not the recorded numbers.
    EXPECT_NE(text.find("FindTheBestTau"), std::string::npos);
    EXPECT_NE(text.find("Final Values"), std::string::npos);
    EXPECT_NE(text.find("cvTau"), std::string::npos);
}

TEST(SearchRecording, KeepingXUnshiftedSearchesOnTheCallersScale)
{
    // The recorded search input shows the X the search worked on: moved to 0
    // by default, where the caller put it with noXShift. Both report the same
    // bendmark on the caller's scale.
    const bm_test::TempDir folder;
    const std::filesystem::path dir = folder.Path();
    // The response rises by 1 per year up to 2004 and by 0.5 afterwards, which puts the bendmark
    // at 2004 and the first slope at 1.
    BaseBMRegModel_ModelInfo in = oneSeries(vec({2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009}), vec({0, 1, 2, 3, 4, 4.5, 5, 5.5, 6, 6.5}));
    struct Case {
        bool noXShift;
        const char* suffix;
        // The first X as text, compared character by character, so the nine decimals are part of
        // what is expected.
        const char* firstX;
    } cases[] = {{false, "_shifted", "0.000000000"}, {true, "_unshifted", "2000.000000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        in.noXShift = c.noXShift;
        // A fresh model for each case, and a suffix of its own, so the two recordings in the
        // shared folder do not overwrite each other.
        BaseBMRegModel model;
        model.setUnitTestOptions(true, (dir.string() + "/").c_str(), c.suffix);
        BaseBMRegModel_ModelOutput out;
        model.fit_BaseBMRegModel(out, in, 0, "NO", nullptr);
        ASSERT_EQ(out.cvTau.Nrows(), 1);
        EXPECT_EQ(out.cvTau(1), 2004.0);
        EXPECT_NEAR(out.cvBetaDelta(2), 1.0, 1e-9);
        UnitTestLineList lines;
        ASSERT_TRUE(UnitTest_ReadResultsFile(&lines, (dir.string() + "/UnitTest_FindTheBestTau" + c.suffix).c_str()));
        // Guards against a test that passes without checking anything: if the row is absent from
        // the file, the comparison inside the loop does not run.
        bool found = false;
        for (const UnitTestLine& line : lines) {
            // The length is tested first, so the label and the value at index 3 are read only from
            // lines that are long enough.
            if (line.GetNumElements() > 3 && line.GetElement(1) == BmString("capcvAllX 0")) {
                EXPECT_STREQ(line.GetElement(3).GetCString(), c.firstX);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(PreparedData, APassedGridIsUsedAsItIs)
{
    // The response turns flat at x = 5, which lies inside the prepared candidates 3 to 6, so the
    // restricted grid can still find the true location.
    BaseBMRegModel_ModelInfo in = oneSeries(vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), vec({0, 1, 2, 3, 4, 5, 5, 5, 5, 5}));
    BaseBMRegModel model;
    // Prepared with three from the ends: candidates 3..6 only.
    in.cBaseBMRegModel_FittingData.mW = in.mW;
    in.cBaseBMRegModel_FittingData.mSqrtW = in.mSqrtW;
    // The weights are put into the fitting data before this call, and the prepared data then goes
    // into the fit as part of the input.
    model.prepare_BaseBMRegModel_FittingData(in.cBaseBMRegModel_FittingData, in.cBendMkActionData,
                                             in.capcvObsPermutedY, ColumnVector(), false, 1, 0, -1.0, 3, 2, 0, 0);
    // Differs from the 3 used in the preparation, so the four candidates checked below show that
    // the passed grid was kept.
    in.lNEnd = 1;  // not applied again
    BaseBMRegModel_ModelOutput out;
    model.fit_BaseBMRegModel(out, in, 0, "NO", nullptr);
    ASSERT_EQ(out.cvGrid.Nrows(), 4);
    EXPECT_EQ(out.cvGrid(1), 3.0);
    EXPECT_EQ(out.cvTau(1), 5.0);
}

}  // namespace

namespace {

TEST(OutsideShift, ResultsReturnToTheCallersOriginalScale)
{
    // The caller subtracted 2000 from every X and says so: the locations,
    // grid, data values and intercepts come back as for the unshifted data.
    auto input = [](double offset, double outside) {
        ColumnVector x(16), y(16);
        for (int32_t i = 1; i <= 16; ++i) {
            x(i) = offset + i;
            // Slope 0.2 up to 7 and -0.3 beyond it. The small cosine term keeps the error sum
            // above zero, so limits and standard errors have something to measure.
            y(i) = 1.0 + 0.2 * i - 0.5 * std::max(0.0, i - 7.0) + 0.01 * std::cos(2.0 * i);
        }
        BaseBMRegModel_ModelInfo in = oneSeries(x, y);
        in.dShiftXOutSide = outside;
        return in;
    };
    BaseBMRegModel model;
    BaseBMRegModel_ModelOutput original, moved;
    // The same 16 observations twice: once at 2001 to 2016 with nothing declared, once at 1 to 16
    // with 2000 declared as taken off outside.
    model.fit_BaseBMRegModel(original, input(2000.0, 0.0), 0, "NO", nullptr);
    model.fit_BaseBMRegModel(moved, input(0.0, 2000.0), 0, "NO", nullptr);
    EXPECT_EQ(moved.cvTau(1), original.cvTau(1));
    EXPECT_EQ(moved.cvTau(1), 2007.0);
    EXPECT_EQ(moved.cvGrid(1), original.cvGrid(1));
    EXPECT_EQ(moved.cvDistinctX(1), 2001.0);
    EXPECT_EQ(moved.mTauCI(1, 1), original.mTauCI(1, 1));
    // Looser than the slope check because the intercept is carried over 2000 units of X, which
    // multiplies rounding in the slope by about that factor.
    EXPECT_NEAR(moved.cvBetaDelta(1), original.cvBetaDelta(1), 1e-9);
    EXPECT_NEAR(moved.cvBetaDelta(2), original.cvBetaDelta(2), 1e-12);
    EXPECT_EQ(moved.mAPCTable(1, 1), 2001.0);
    EXPECT_NEAR(moved.mAPCTable(2, 3), original.mAPCTable(2, 3), 1e-12);
    EXPECT_NEAR(moved.cBMMParameterResults.dDF, original.cBMMParameterResults.dDF, 1e-12);
}

}  // namespace
