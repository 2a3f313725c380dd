// Tests of the best-number search records: defaults, generator copies, releases and the criterion translation.
#include "models/BestBMRegModel.h"

#include <cmath>

#include <gtest/gtest.h>

#include "models/BendMkActionOptions.h"

// A record nobody has filled in must describe no search at all: zero counts, method code 0, empty
// matrices and an empty special-calculation string. The nonzero defaults are the level 0.05, an
// lNEnd of 2 in the nested record, and index 625, which the generator reports before any SetSeed
// call.
TEST(BestBMRegModel_ModelInfo, Defaults)
{
    const BestBMRegModel_ModelInfo info;
    EXPECT_EQ(0, info.lMaxBMNum);
    EXPECT_EQ(0, info.lMinBMNum);
    EXPECT_EQ(0, info.lBMBICMethod);
    EXPECT_EQ(0, info.lNumPerm);
    EXPECT_TRUE(info.strSpecialCalc.GetIsEmpty());
    EXPECT_EQ(0.05, info.dAlpha);
    EXPECT_EQ(0, info.mW.Nrows());
    EXPECT_EQ(2, info.cBaseBMRegModel_ModelInfo.lNEnd);
    EXPECT_EQ(625, info.cRandomZeroToOne.GetIndex());
}

// The best numbers start at -1 because 0 is a real answer, a model without bendmarks. The
// criterion vector has no rows yet still reports one column, so code that tests for emptiness has
// to look at Nrows().
TEST(BestBMRegModel_ModelOutput, Defaults)
{
    const BestBMRegModel_ModelOutput out;
    EXPECT_EQ(-1, out.lBestBMNum);
    EXPECT_EQ(0, out.lFitDone);
    EXPECT_EQ(-1, out.lBestBMNumBIC3);
    EXPECT_EQ(0, out.capcModelOutput.GetSize().GetDimension());
    EXPECT_EQ(0, out.capcPermutationResults.GetSize().GetDimension());
    EXPECT_EQ(0, out.cvCriterion.Nrows());
    EXPECT_EQ(1, out.cvCriterion.Ncols());
    EXPECT_EQ(0, out.cvCriterionBIC3.Nrows());
}

TEST(BestBMRegModel_ModelOutput, AssignmentCopiesTheGeneratorState)
{
    BestBMRegModel_ModelOutput source;
    source.cRandomZeroToOne.SetSeed(7160);
    for (int k = 0; k < 700; ++k) source.cRandomZeroToOne.Generate();  // mid-block, past one regeneration
    source.capcModelOutput.initialize(2);
    source.capcModelOutput[1].dRSS = 3.0;
    source.cvCriterion.ReSize(2);
    source.cvCriterion(2) = -4.0;
    source.lBestBMNum = 1;
    source.lFitDone = 1;

    // One copy is made by assignment and one by construction, both before the source draws again.
    // Each must take over the generator's position inside its current block as well as its seed,
    // or the five draws below would drift apart.
    BestBMRegModel_ModelOutput copy;
    copy = source;
    BestBMRegModel_ModelOutput constructed(source);
    for (int k = 0; k < 5; ++k) {
        // The source is drawn once per pass and the value kept, because Generate() advances the
        // state. A second call for the second comparison would return the next number of the
        // sequence.
        const double expected = source.cRandomZeroToOne.Generate();
        EXPECT_EQ(expected, copy.cRandomZeroToOne.Generate());
        EXPECT_EQ(expected, constructed.cRandomZeroToOne.Generate());
    }
    // Overwriting the source after the copy shows that the storage is separate: the copy still
    // reads 3.0 and -4.0 while the source now holds 9.0 and 0.0.
    source.capcModelOutput[1].dRSS = 9.0;
    source.cvCriterion(2) = 0.0;
    EXPECT_EQ(3.0, copy.capcModelOutput[1].dRSS);
    EXPECT_EQ(-4.0, copy.cvCriterion(2));
    EXPECT_EQ(1, copy.lFitDone);
}

TEST(BestBMRegModel_ModelInfo, CopyAndReleaseData)
{
    BestBMRegModel_ModelInfo info;
    info.cBendMkActionData.capcvX.initialize(1);
    info.cBendMkActionData.capcvX[0].ReSize(3);
    info.mW.ReSize(3, 3);
    info.mSqrtV.ReSize(3, 3);
    info.lMaxBMNum = 3;
    info.lMinBMNum = 1;
    info.lBMBICMethod = 1;
    info.strSpecialCalc = "NotkDeltaStar";
    info.lNumPerm = 4500;
    info.dAlpha = 0.1;
    info.cBaseBMRegModel_ModelInfo.cvTauPredefined.ReSize(2);
    info.cBaseBMRegModel_ModelInfo.mW.ReSize(3, 3);
    info.cRandomZeroToOne.SetSeed(1);

    // The copy is taken after seeding and before the release, so it serves twice: its matrices
    // show that releasing one record leaves the other intact, and its generator is the reference
    // for the released record's next draw.
    BestBMRegModel_ModelInfo copy(info);
    info.releaseData();
    EXPECT_EQ(0, info.cBendMkActionData.capcvX.GetSize().GetDimension());
    EXPECT_EQ(0, info.mW.Nrows());
    EXPECT_EQ(0, info.mSqrtV.Nrows());
    EXPECT_EQ(0, info.cBaseBMRegModel_ModelInfo.mW.Nrows());
    // releaseData() drops observations and weight matrices, in the nested record too, but keeps
    // what was set for the search: predefined locations, limits, strings, permutation count and
    // generator state.
    EXPECT_EQ(2, info.cBaseBMRegModel_ModelInfo.cvTauPredefined.Nrows());
    EXPECT_EQ(3, info.lMaxBMNum);
    EXPECT_EQ(BmString("NotkDeltaStar"), info.strSpecialCalc);
    EXPECT_EQ(4500, info.lNumPerm);
    EXPECT_EQ(copy.cRandomZeroToOne.Generate(), info.cRandomZeroToOne.Generate());

    EXPECT_EQ(1, copy.cBendMkActionData.capcvX.GetSize().GetDimension());
    EXPECT_EQ(3, copy.mW.Nrows());
    EXPECT_EQ(0.1, copy.dAlpha);

    // _delete_Pointer() goes further than releaseData(): the string and the predefined locations
    // are emptied as well, while a plain number such as lMaxBMNum keeps its value 3.
    copy._delete_Pointer();
    EXPECT_TRUE(copy.strSpecialCalc.GetIsEmpty());
    EXPECT_EQ(0, copy.cBaseBMRegModel_ModelInfo.cvTauPredefined.Nrows());
    EXPECT_EQ(3, copy.lMaxBMNum);
}

TEST(BestBMRegModel_ModelOutput, ReleaseDataReachesEveryPerNumberFit)
{
    BestBMRegModel_ModelOutput out;
    out.capcModelOutput.initialize(2);
    for (int32_t k = 0; k < 2; ++k) {
        out.capcModelOutput[k].cvAllObsY.ReSize(4);
        // The length equals the index, so record 0 has no location and record 1 has one. After the
        // release each must still report its own k, which shows that fitted locations outlive the
        // data.
        out.capcModelOutput[k].cvTau.ReSize(k);
        out.capcModelOutput[k].cBaseBMRegModel_ModelInfo.mW.ReSize(4, 4);
    }
    out.releaseData();
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(0, out.capcModelOutput[k].cvAllObsY.Nrows());
        EXPECT_EQ(0, out.capcModelOutput[k].cBaseBMRegModel_ModelInfo.mW.Nrows());
        EXPECT_EQ(k, out.capcModelOutput[k].cvTau.Nrows());
    }
    out._delete_Pointer();
    EXPECT_EQ(0, out.capcModelOutput.GetSize().GetDimension());
}

TEST(BestBMRegModel, CopyIsAnEmptyWorkingObject)
{
    BestBMRegModel model;
    model.mPermSSE.ReSize(2, 10);
    model.capcvPermY.initialize(10);
    model.capmPermSSE.initialize(3);
    // Copy construction and assignment do not carry the permutation work arrays over. A copied
    // model therefore starts with empty arrays and must not be expected to continue the source's
    // calculation.
    BestBMRegModel copy(model);
    EXPECT_EQ(0, copy.mPermSSE.Nrows());
    EXPECT_EQ(0, copy.capcvPermY.GetSize().GetDimension());
    BestBMRegModel assigned;
    assigned = model;
    EXPECT_EQ(0, assigned.capmPermSSE.GetSize().GetDimension());
}

TEST(BestBMRegModel, OptionsCriterionCodesTranslateToTheSameCriterion)
{
    struct Case {
        int32_t optionsCode;
        int32_t searchCode;
        const char* criterion;
    };
    // Options: 1 MBIC, 2 BIC, 3 BIC3, 4 BIC counting the bendmarks (the BIC3
    // penalty p + k); search: 1 MBIC, 2 BIC, 3 MIC, 4 BIC3.
    const Case cases[] = {
        {0, 0, "none: permutation tests"},
        {1, 1, "modified BIC"},
        {2, 2, "BIC"},
        {3, 4, "BIC3"},
        {4, 4, "BIC with the bendmarks counted"},
        {5, -1, "none"},
        {-2, -1, "none"},
    };
    // The two numberings agree up to 2 and then part: options code 3 becomes search code 4, since
    // a 3 passed on unchanged would select MIC. Codes outside 0 to 4 give -1, which stays distinct
    // from 0, the choice of permutation tests.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criterion);
        EXPECT_EQ(c.searchCode, BestBMRegModel::searchCodeFromOptionsCode(c.optionsCode));
    }
}
