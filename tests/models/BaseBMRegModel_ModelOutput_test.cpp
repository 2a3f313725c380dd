// Tests of the one-model fitting records: defaults, deep copies and the release rules.
#include "models/BaseBMRegModel_ModelOutput.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "models/BaseBMRegModel_FittingData.h"
#include "models/BaseBMRegModel_ModelInfo.h"

namespace {

// Builds a column vector from a list. The index is incremented before use because elements count
// from 1: {4, 5, 6} lands in v(1) to v(3).
ColumnVector vec(std::initializer_list<double> values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double x : values) v(++i) = x;
    return v;
}

// Sets every element to value, off the diagonal too, so square(3, 1.0) is a matrix of ones and not
// an identity.
Matrix square(int32_t n, double value)
{
    Matrix m(n, n);
    m = value;
    return m;
}

// One group with three observations. X and Y differ at each position, so a check that capcvX[0](1)
// is 1 cannot pass by reading Y.
void fillData(BendMkActionData& d)
{
    d.capstrGroupIDs.initialize(1);
    d.capstrGroupIDs[0] = "G1";
    d.capcvX.initialize(1);
    d.capcvX[0] = vec({1, 2, 3});
    d.capcvY.initialize(1);
    d.capcvY[0] = vec({4, 5, 6});
    d.mV.ReSize(3);
    for (int32_t i = 1; i <= 3; ++i) d.mV(i, i) = 1.0;
}

// Sizes the fitting data for three observations. The numbers serve as markers for the copy and
// release tests and do not come from a fit.
void fillFittingData(BaseBMRegModel_FittingData& f)
{
    f.cvGrid = vec({2});
    f.cvGridIndex = vec({3});
    f.cvDistinctX = vec({1, 2, 3});
    f.mW = square(3, 1.0);
    f.mV = square(3, 1.0);
    f.mSqrtW = square(3, 1.0);
    f.mSqrtV = square(3, 1.0);
    f.lMBETA = 2;
    f.cvAllX = vec({1, 2, 3});
    f.cvAllY = vec({4, 5, 6});
    f.mX0.ReSize(3, 3);
    f.mX0(1, 1) = 1.0;
    f.mX0W.ReSize(3, 3);
    f.mX0WX0.ReSize(3, 3);
    f.capcvY.initialize(1);
    f.capcvY[0] = vec({4, 5, 6});
    f.capdYWY.initialize(1);
    // 77 is the sum of squares of the Y values: 16 + 25 + 36.
    f.capdYWY[0] = 77.0;
    f.mX0WY.ReSize(3, 1);
}

void fillInfo(BaseBMRegModel_ModelInfo& info)
{
    fillData(info.cBendMkActionData);
    info.capcvObsPermutedY.initialize(2);
    // Only the second of the two series is filled, and the copy test reads it back through index
    // 1.
    info.capcvObsPermutedY[1] = vec({7, 8, 9});
    info.mW = square(3, 1.0);
    info.mV = square(3, 2.0);
    info.mSqrtW = square(3, 3.0);
    info.mSqrtV = square(3, 4.0);
    fillFittingData(info.cBaseBMRegModel_FittingData);
    // These settings differ from the defaults checked below (0, 0, 0, -1, empty, false, false), so
    // a release that resets one of them can be told from one that keeps it.
    info.dShiftXOutSide = 1990.0;
    info.lBMNum = 1;
    info.lJumpModel = 1;
    info.dJumpPoint = 2.0;
    info.cvTauPredefined = vec({2});
    info.bUseTauPredefined = true;
    info.noXShift = true;
}

// Fills the record with marker values. Members that a release test expects to survive or to be
// emptied start out non-empty or different from their defaults, so the checks cannot pass on a
// member that was never filled.
BaseBMRegModel_ModelOutput filledOutput()
{
    BaseBMRegModel_ModelOutput out;
    out.lNumObs = 3;
    fillInfo(out.cBaseBMRegModel_ModelInfo);
    out.lBMNum = 1;
    out.lMBETA = 2;
    out.bTauFound = true;
    // Three observations less the four parameters set below give -1.
    out.dDegreeFreedom = -1.0;
    out.dRSS = 0.5;
    out.cvRSS = vec({0.5});
    out.lNumParam = 4;
    out.cvBetaDelta = vec({1, 2, 3});
    out.cBMMParameterResults.lBMNum = 1;
    out.cBMMParameterResults.cvBetaDelta = vec({1, 2, 3});
    out.mXWX = square(3, 1.0);
    out.cvTau = vec({2});
    out.mRSSProfile = square(1, 0.5);
    out.mTauCI.ReSize(1, 2);
    out.capcvPredY.initialize(1);
    out.capcvPredY[0] = vec({4, 5, 6});
    out.capcvPredYOnTaus.initialize(1);
    out.capcvPredYOnTaus[0] = vec({5});
    out.capcvErrors.initialize(1);
    out.capcvErrors[0] = vec({0, 0, 0});
    out.cvJumpResults.ReSize(9);
    out.dMSE = 0.25;
    out.dRSquare = 0.9;
    out.cvAllObsY = vec({4, 5, 6});
    out.cvAllPredY = vec({4, 5, 6});
    out.cvAllErrors = vec({0, 0, 0});
    out.cvYMinusErrors = vec({4, 5, 6});
    out.lNumObsAll = 3;
    out.mAAPCRanges.ReSize(1, 2);
    out.mAPCTable.ReSize(2, 10);
    out.mAPCTable(1, 5) = 3.5;
    out.mAAPCTable.ReSize(1, 10);
    out.cvDistinctX = vec({1, 2, 3});
    out.cvGrid = vec({2});
    // These arrays get a length but their vectors stay empty, which is enough because the release
    // test looks only at the length of capcvTau.
    out.capcvBetaDelta.initialize(2);
    out.capcvBeta.initialize(2);
    out.capcvTau.initialize(2);
    out.cvBeta = vec({2, 1});
    return out;
}

}  // namespace

TEST(BaseBMRegModel_ModelInfo, Defaults)
{
    const BaseBMRegModel_ModelInfo info;
    struct Case {
        const char* name;
        // Integers and flags are converted to double so that one table and one exact comparison
        // serve all types.
        double actual, expected;
    };
    const Case cases[] = {
        {"dShiftXOutSide", info.dShiftXOutSide, 0.0},
        {"lIndicatorModelType", double(info.lIndicatorModelType), 2},
        {"lBMNum", double(info.lBMNum), 0},
        {"lFittingMethods", double(info.lFittingMethods), 0},
        {"lSearchMethod", double(info.lSearchMethod), 0},
        {"lJumpModel", double(info.lJumpModel), 0},
        {"dJumpPoint", info.dJumpPoint, -1.0},
        {"lNEnd", double(info.lNEnd), 2},
        {"lNBetwn", double(info.lNBetwn), 2},
        {"lNMidpt", double(info.lNMidpt), 0},
        {"lIndicatorLogModel", double(info.lIndicatorLogModel), 0},
        {"bUseTauPredefined", double(info.bUseTauPredefined), 0},
        {"dAlpha", info.dAlpha, 0.05},
        {"dBMSigLevel", info.dBMSigLevel, 0.05},
        {"dAPCSigLevel", info.dAPCSigLevel, 0.05},
        {"dAAPCSigLevel", info.dAAPCSigLevel, 0.05},
        {"dClstSigLevel", info.dClstSigLevel, 0.05},
        {"bUseMADWD", double(info.bUseMADWD), 0},
        {"dMinPPD", info.dMinPPD, 0.0},
        {"noXShift", double(info.noXShift), 0},
        {"cvTauPredefined rows", double(info.cvTauPredefined.Nrows()), 0},
        {"series", double(info.capcvObsPermutedY.GetSize().GetDimension()), 0},
        {"groups", double(info.cBendMkActionData.capcvX.GetSize().GetDimension()), 0},
        {"mW rows", double(info.mW.Nrows()), 0},
        {"fitting data prepared", double(info.cBaseBMRegModel_FittingData.isPrepared()), 0},
        {"fitting data lMBETA", double(info.cBaseBMRegModel_FittingData.lMBETA), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.actual);
    }
}

TEST(BaseBMRegModel_ModelOutput, DefaultIsANeverFittedModel)
{
    const BaseBMRegModel_ModelOutput out;
    // isinf accepts both signs, so the sign is checked separately. With plus infinity, any finite
    // residual sum compares as smaller than that of a model never fitted.
    EXPECT_TRUE(std::isinf(out.dRSS) && out.dRSS > 0);
    struct Case {
        const char* name;
        double actual;
    };
    // Containers enter the table as their row count or length, so zero means empty. For mXWX rows
    // and columns are added; neither can be negative, so a zero sum means that both are zero.
    const Case zeros[] = {
        {"lNumObs", double(out.lNumObs)},
        {"lBMNum", double(out.lBMNum)},
        {"lMBETA", double(out.lMBETA)},
        {"bTauFound", double(out.bTauFound)},
        {"dDegreeFreedom", out.dDegreeFreedom},
        {"lNumParam", double(out.lNumParam)},
        {"bZeroRSS", double(out.bZeroRSS)},
        {"dMSE", out.dMSE},
        {"dRSquare", out.dRSquare},
        {"dAdjRSquare", out.dAdjRSquare},
        {"dSSTotal", out.dSSTotal},
        {"dSSFit", out.dSSFit},
        {"dSSError", out.dSSError},
        {"dSSYMinusError", out.dSSYMinusError},
        {"lNumObsAll", double(out.lNumObsAll)},
        {"cvRSS", double(out.cvRSS.Nrows())},
        {"cvBetaDelta", double(out.cvBetaDelta.Nrows())},
        {"mXWX", double(out.mXWX.Nrows() + out.mXWX.Ncols())},
        {"cvTau", double(out.cvTau.Nrows())},
        {"mRSSProfile", double(out.mRSSProfile.Nrows())},
        {"mTauCI", double(out.mTauCI.Nrows())},
        {"capcvPredY", double(out.capcvPredY.GetSize().GetDimension())},
        {"capcvPredYOnTaus", double(out.capcvPredYOnTaus.GetSize().GetDimension())},
        {"capcvErrors", double(out.capcvErrors.GetSize().GetDimension())},
        {"cvJumpResults", double(out.cvJumpResults.Nrows())},
        {"cvJumpSumResults", double(out.cvJumpSumResults.Nrows())},
        {"cvCompRatioResults", double(out.cvCompRatioResults.Nrows())},
        {"cvAllObsY", double(out.cvAllObsY.Nrows())},
        {"mAPCTable", double(out.mAPCTable.Nrows())},
        {"mAAPCTable", double(out.mAAPCTable.Nrows())},
        {"mAAPCRanges", double(out.mAAPCRanges.Nrows())},
        {"cvDistinctX", double(out.cvDistinctX.Nrows())},
        {"cvGrid", double(out.cvGrid.Nrows())},
        {"capcvBetaDelta", double(out.capcvBetaDelta.GetSize().GetDimension())},
        {"capcvBeta", double(out.capcvBeta.GetSize().GetDimension())},
        {"capcvTau", double(out.capcvTau.GetSize().GetDimension())},
        {"cvBeta", double(out.cvBeta.Nrows())},
        {"parameter results k", double(out.cBMMParameterResults.lBMNum)},
    };
    for (const Case& c : zeros) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0.0, c.actual);
    }
    // These two members of the nested record have non-zero defaults and so cannot go into the
    // table of zeros.
    EXPECT_EQ(2, out.cBaseBMRegModel_ModelInfo.lNEnd);
    EXPECT_EQ(-1.0, out.cBaseBMRegModel_ModelInfo.dJumpPoint);

    // Elements of an array of outputs are never-fitted models too.
    OneDimensionArray<BaseBMRegModel_ModelOutput> fits(2);
    EXPECT_TRUE(std::isinf(fits[1].dRSS));
}

TEST(BaseBMRegModel_ModelOutput, DeepCopyIsIndependentDownToThePreparedFittingData)
{
    BaseBMRegModel_ModelOutput source = filledOutput();
    BaseBMRegModel_ModelOutput copy(source);
    BaseBMRegModel_ModelOutput assigned;
    // Assignment in its own statement runs operator=; written as an initializer it would run the
    // copy constructor again, which copy already covers.
    assigned = source;

    // f is a reference into source, so the writes below change source and not a local copy. They
    // reach several levels: matrices, arrays of vectors, an array of numbers and the nested
    // records.
    BaseBMRegModel_FittingData& f = source.cBaseBMRegModel_ModelInfo.cBaseBMRegModel_FittingData;
    f.mX0(1, 1) = -5.0;
    f.capcvY[0](1) = -5.0;
    f.capdYWY[0] = -5.0;
    source.cBaseBMRegModel_ModelInfo.cBendMkActionData.capcvX[0](1) = -5.0;
    source.cBaseBMRegModel_ModelInfo.capcvObsPermutedY[1](1) = -5.0;
    source.capcvPredY[0](1) = -5.0;
    source.cBMMParameterResults.cvBetaDelta(1) = -5.0;
    source.mAPCTable(1, 5) = -5.0;
    source.dRSS = 99.0;

    // Both ways of copying must still show the values from the fill functions, for example 1 in
    // mX0(1, 1) and 3.5 in mAPCTable(1, 5), where source now has -5.
    for (const BaseBMRegModel_ModelOutput* out : {&copy, &assigned}) {
        const BaseBMRegModel_FittingData& cf = out->cBaseBMRegModel_ModelInfo.cBaseBMRegModel_FittingData;
        EXPECT_TRUE(cf.isPrepared());
        EXPECT_EQ(1.0, cf.mX0(1, 1));
        EXPECT_EQ(4.0, cf.capcvY[0](1));
        EXPECT_EQ(77.0, cf.capdYWY[0]);
        EXPECT_EQ(1.0, out->cBaseBMRegModel_ModelInfo.cBendMkActionData.capcvX[0](1));
        EXPECT_EQ(7.0, out->cBaseBMRegModel_ModelInfo.capcvObsPermutedY[1](1));
        EXPECT_EQ(4.0, out->capcvPredY[0](1));
        EXPECT_EQ(1.0, out->cBMMParameterResults.cvBetaDelta(1));
        EXPECT_EQ(3.5, out->mAPCTable(1, 5));
        EXPECT_EQ(0.5, out->dRSS);
        EXPECT_TRUE(out->cBaseBMRegModel_ModelInfo.noXShift);
    }
}

TEST(BaseBMRegModel_ModelOutput, ReleaseDataKeepsTheResults)
{
    BaseBMRegModel_ModelOutput out = filledOutput();
    out.releaseData();
    // Results stay.
    EXPECT_EQ(1, out.cvTau.Nrows());
    EXPECT_EQ(3, out.cvBetaDelta.Nrows());
    EXPECT_EQ(3, out.cBMMParameterResults.cvBetaDelta.Nrows());
    // The array is indexed here, so it must keep its length as well as the vector inside it.
    EXPECT_EQ(3, out.capcvPredY[0].Nrows());
    EXPECT_EQ(3, out.capcvErrors[0].Nrows());
    EXPECT_EQ(3.5, out.mAPCTable(1, 5));
    EXPECT_EQ(0.5, out.dRSS);
    EXPECT_EQ(4, out.lNumParam);
    EXPECT_EQ(0.25, out.dMSE);
    EXPECT_EQ(3, out.lNumObsAll);
    // Stacked vectors go.
    EXPECT_EQ(0, out.cvAllObsY.Nrows());
    EXPECT_EQ(0, out.cvAllPredY.Nrows());
    EXPECT_EQ(0, out.cvAllErrors.Nrows());
    EXPECT_EQ(0, out.cvYMinusErrors.Nrows());
    // The input copy keeps its settings and predefined locations, not its data.
    const BaseBMRegModel_ModelInfo& info = out.cBaseBMRegModel_ModelInfo;
    EXPECT_EQ(0, info.cBendMkActionData.capcvX.GetSize().GetDimension());
    EXPECT_EQ(0, info.cBendMkActionData.capstrGroupIDs.GetSize().GetDimension());
    EXPECT_EQ(0, info.cBendMkActionData.mV.Nrows());
    EXPECT_EQ(0, info.capcvObsPermutedY.GetSize().GetDimension());
    EXPECT_EQ(0, info.mW.Nrows());
    EXPECT_EQ(0, info.mSqrtV.Nrows());
    // Releasing the matrices makes isPrepared() false, while the scalar lMBETA keeps its 2. A
    // non-zero lMBETA therefore does not show that fitting data is present.
    EXPECT_FALSE(info.cBaseBMRegModel_FittingData.isPrepared());
    EXPECT_EQ(0, info.cBaseBMRegModel_FittingData.capcvY.GetSize().GetDimension());
    EXPECT_EQ(2, info.cBaseBMRegModel_FittingData.lMBETA);
    // ASSERT stops the test here if the vector is empty, since the next check reads its first
    // element.
    ASSERT_EQ(1, info.cvTauPredefined.Nrows());
    EXPECT_EQ(2.0, info.cvTauPredefined(1));
    EXPECT_TRUE(info.bUseTauPredefined);
    EXPECT_EQ(1990.0, info.dShiftXOutSide);
    EXPECT_EQ(1, info.lJumpModel);
}

TEST(BaseBMRegModel_ModelOutput, ReleaseWorkDataKeepsWhatAResampledFitIsReadFor)
{
    BaseBMRegModel_ModelOutput out = filledOutput();
    // This release goes further than releaseData(): the fit's own cvBetaDelta, the predictions,
    // the APC table and the predefined locations are emptied too. The cvBetaDelta inside
    // cBMMParameterResults stays, so the coefficients have to be read from there afterwards.
    out.releaseWorkData();
    EXPECT_EQ(1, out.cvTau.Nrows());
    EXPECT_EQ(3, out.cvDistinctX.Nrows());
    EXPECT_EQ(2, out.cvBeta.Nrows());
    EXPECT_EQ(3, out.cBMMParameterResults.cvBetaDelta.Nrows());
    EXPECT_EQ(0.5, out.dRSS);
    EXPECT_EQ(0, out.cvBetaDelta.Nrows());
    EXPECT_EQ(0, out.capcvPredY.GetSize().GetDimension());
    EXPECT_EQ(0, out.mAPCTable.Nrows());
    EXPECT_EQ(0, out.cvGrid.Nrows());
    EXPECT_EQ(0, out.capcvTau.GetSize().GetDimension());
    EXPECT_EQ(0, out.cBaseBMRegModel_ModelInfo.cvTauPredefined.Nrows());

    // Run on a record that is already partly released, this empties the vectors that were left.
    // Scalars such as dRSS and lBMNum keep their values, so a finite dRSS does not prove that
    // results are still held.
    out._delete_Pointer();
    EXPECT_EQ(0, out.cvTau.Nrows());
    EXPECT_EQ(0, out.cvBeta.Nrows());
    EXPECT_EQ(0, out.cBMMParameterResults.cvBetaDelta.Nrows());
    EXPECT_EQ(1, out.cBMMParameterResults.lBMNum);
    EXPECT_EQ(0.5, out.dRSS);
    EXPECT_EQ(1, out.lBMNum);
}

TEST(BaseBMRegModel_ModelOutput, ResetByZeroGivesANeverFittedModel)
{
    BaseBMRegModel_ModelOutput out = filledOutput();
    // Assigning 0 is a full reset and not a release: scalars return to their defaults as well, so
    // dRSS goes from 0.5 to infinity and the nested dJumpPoint from 2 to -1.
    out = 0;
    EXPECT_TRUE(std::isinf(out.dRSS));
    EXPECT_FALSE(out.bTauFound);
    EXPECT_EQ(0, out.cvTau.Nrows());
    EXPECT_EQ(0, out.cBMMParameterResults.lBMNum);
    EXPECT_EQ(-1.0, out.cBaseBMRegModel_ModelInfo.dJumpPoint);
    EXPECT_FALSE(out.cBaseBMRegModel_ModelInfo.noXShift);
    EXPECT_EQ(0, out.cBaseBMRegModel_ModelInfo.cBaseBMRegModel_FittingData.lMBETA);
}

TEST(BaseBMRegModel_ModelInfo, ReleaseKeepsTheScalars)
{
    BaseBMRegModel_ModelInfo info;
    fillInfo(info);
    // Unlike releaseData() on the whole output, this also empties cvTauPredefined.
    // bUseTauPredefined stays true, so the flag can be set while no locations are held.
    info._delete_Pointer();
    EXPECT_EQ(0, info.cvTauPredefined.Nrows());
    EXPECT_EQ(0, info.cBendMkActionData.capcvY.GetSize().GetDimension());
    EXPECT_FALSE(info.cBaseBMRegModel_FittingData.isPrepared());
    EXPECT_EQ(1990.0, info.dShiftXOutSide);
    EXPECT_TRUE(info.bUseTauPredefined);
    EXPECT_TRUE(info.noXShift);

    // The fitting data has its own release with the same rule: containers are emptied and lMBETA
    // remains.
    BaseBMRegModel_FittingData f;
    fillFittingData(f);
    f._delete_Pointer();
    EXPECT_EQ(2, f.lMBETA);
    EXPECT_EQ(0, f.cvGrid.Nrows());
    EXPECT_EQ(0, f.mX0WY.Nrows());
    EXPECT_EQ(0, f.capdYWY.GetSize().GetDimension());
}
