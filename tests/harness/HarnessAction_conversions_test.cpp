// HarnessAction vector operations and conversions: split, stack, standard deviation, origin regression, round trips, settings carried through a fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/BmException.h"
#include "harness/HarnessAction.h"
#include "models/BaseBMRegModel.h"
#include "HarnessTestSupport.h"

using harness_test::vec;

// The piece length is the whole part of 10 / 3, so pieces[2](1) is row 7. Pieces are counted from
// 0 and rows from 1. Stacking the pieces gives 9 rows, not the original 10.
TEST(HarnessVectors, SplitUsesWholePiecesOnly)
{
    // 10 rows into 3 pieces: rows 1-3, 4-6, 7-9; row 10 is not used.
    const auto pieces = HarnessAction::splitVector(vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 3);
    ASSERT_EQ(pieces.GetSize().GetDimension(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(pieces[i].Nrows(), 3);
        for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(pieces[i](r), 3 * i + r);
    }
    const ColumnVector stacked = HarnessAction::stackVectors(pieces);
    ASSERT_EQ(stacked.Nrows(), 9);
    for (int32_t r = 1; r <= 9; ++r) EXPECT_EQ(stacked(r), r);
    // Zero pieces has no valid piece length and must be refused instead of dividing by zero.
    EXPECT_THROW(HarnessAction::splitVector(vec({1, 2}), 0), BmException);
}

// The deviation divides by n - 1: for 1, 2, 3 the squares sum to 2, and 2 / 2 = 1. An empty vector
// and a single value have no such divisor and give 0.
TEST(HarnessVectors, StandardDeviationAndSubtraction)
{
    EXPECT_EQ(HarnessAction::standardDeviation(ColumnVector()), 0.0);
    EXPECT_EQ(HarnessAction::standardDeviation(vec({4.5})), 0.0);
    EXPECT_DOUBLE_EQ(HarnessAction::standardDeviation(vec({1, 2, 3})), 1.0);
    // The first vector sets the length of the result, so the extra 99 is ignored: 5 - 1 = 4 and 7
    // - 2 = 5.
    const ColumnVector d = HarnessAction::subtractVectors(vec({5, 7}), vec({1, 2, 99}));
    ASSERT_EQ(d.Nrows(), 2);
    EXPECT_EQ(d(1), 4.0);
    EXPECT_EQ(d(2), 5.0);
    try {
        HarnessAction::subtractVectors(vec({1, 2, 3}), vec({1}));
        FAIL() << "a shorter b must be refused";
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.what()).find("has 1 rows; it must have at least 3"), std::string::npos) << e.what();
    }
}

// The line has no intercept: beta = sum(xy) / sum(xx), and the result is the sum of the squared
// residuals y - beta * x.
TEST(HarnessVectors, OriginRegression)
{
    struct Case {
        const char* name;
        std::vector<double> y, x;
        double expected;
    } cases[] = {
        // beta = (1*2 + 2*3) / (1 + 4) = 1.6; residuals 0.4, -0.2: 0.16 + 0.04.
        {"slope 1.6", {2, 3}, {1, 2}, 0.2},
        {"exact line", {2, 4, 6}, {1, 2, 3}, 0.0},
        // Every x 0: no slope to find, so the residuals are y: 9 + 16.
        {"x all zero", {3, -4}, {0, 0}, 25.0},
        {"empty", {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double sse = HarnessAction::originRegressionSSE(vec(c.y), vec(c.x));
        // Catches a NaN or infinity from dividing by a zero sum of squares, as in the cases "x all
        // zero" and "empty".
        EXPECT_TRUE(std::isfinite(sse));
        EXPECT_NEAR(sse, c.expected, 1e-12);
    }
}

// A model output filled in by hand is turned into a result record and back, then the array
// versions are run on empty and on two-element input. The values are all different where a mix-up
// is possible, so a swapped field shows.
TEST(HarnessConversions, RoundTripAndArrays)
{
    BaseBMRegModel_ModelOutput out;
    out.lBMNum = 1;
    out.lMBETA = 2;
    // Two base coefficients (lMBETA) and one change of slope for the single bendmark. With the
    // bendmark's location that makes 4 parameters, and 10 x values leave 6 degrees of freedom.
    out.cvBetaDelta = vec({1.0, 0.5, -0.25});
    out.cvTau = vec({4.0});
    out.dRSS = 2.5;
    out.lNumParam = 4;
    out.dDegreeFreedom = 6.0;
    out.dMSE = 2.5 / 6.0;
    // The output keeps one row per bendmark with the lower limit first. The record has one column
    // per bendmark with the upper limit in row 1, so the conversion must transpose and swap.
    out.mTauCI.ReSize(1, 2);
    out.mTauCI(1, 1) = 3.0;  // lower
    out.mTauCI(1, 2) = 5.0;  // upper
    out.cvDistinctX = vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    out.cBaseBMRegModel_ModelInfo.lJumpModel = 0;
    out.cBaseBMRegModel_ModelInfo.dAAPCSigLevel = 0.01;
    BendMkActionData data;
    BendMkActionOptions options;
    // The options and the model information disagree on the jump code, which shows below where
    // each setting is taken from: dAlpha comes from the options, the jump code and the AAPC level
    // from the fit.
    options.dAlpha = 0.07;
    options.lJumpModel = 1;

    BasicBendMkResults r;
    HarnessAction::resultsFromModelOutput(r, out, data, options, -3.5, 0.25);
    EXPECT_EQ(r.lBMNum, 1);
    EXPECT_EQ(r.dSSE, 2.5);
    EXPECT_EQ(r.dBIC, -3.5);
    EXPECT_EQ(r.dPhi, 0.25);
    EXPECT_EQ(r.dAlpha, 0.07);
    EXPECT_EQ(r.dAAPCSigLevel, 0.01);
    EXPECT_EQ(r.mLimitsCI(1, 1), 5.0);  // upper first in the record
    EXPECT_EQ(r.mLimitsCI(2, 1), 3.0);
    EXPECT_EQ(r.actionOptions.lJumpModel, 0) << "the fit's jump code wins";

    BaseBMRegModel_ModelOutput back;
    double bic = 0.0;
    HarnessAction::modelOutputFromResults(back, bic, r);
    EXPECT_EQ(bic, -3.5);
    // The way back must undo the swap, so the lower limit is first again.
    EXPECT_EQ(back.mTauCI(1, 1), 3.0);
    EXPECT_EQ(back.mTauCI(1, 2), 5.0);
    EXPECT_EQ(back.dRSS, 2.5);
    EXPECT_EQ(back.cvBetaDelta(3), -0.25);

    OneDimensionArray<BasicBendMkResults> none;
    OneDimensionArray<BaseBMRegModel_ModelOutput> noOutputs;
    HarnessAction::resultsArrayFromModelOutputs(none, noOutputs, data, options, ColumnVector(), ColumnVector());
    EXPECT_EQ(none.GetSize().GetDimension(), 0);
    BestBMRegModel_ModelOutput best;
    HarnessAction::bestModelOutputFromResults(best, none, 3);
    EXPECT_EQ(best.lFitDone, 0) << "an empty result array marks the output invalid";
    // The best number passed in is stored even though there is no result it could refer to.
    EXPECT_EQ(best.lBestBMNum, 3);

    OneDimensionArray<BaseBMRegModel_ModelOutput> two(2);
    two[0] = out;
    two[1] = out;
    // Only the second element gets another RSS, so results[1] can be told from results[0].
    two[1].dRSS = 1.0;
    OneDimensionArray<BasicBendMkResults> results;
    HarnessAction::resultsArrayFromModelOutputs(results, two, data, options, vec({10, 20}), vec({0.1, 0.2}));
    ASSERT_EQ(results.GetSize().GetDimension(), 2);
    // The vectors count from 1 and the array from 0: results[1] takes the second criterion, 20,
    // and the second phi, 0.2.
    EXPECT_EQ(results[1].dBIC, 20.0);
    EXPECT_EQ(results[1].dPhi, 0.2);
    EXPECT_EQ(results[1].dSSE, 1.0);
    HarnessAction::bestModelOutputFromResults(best, results, 1);
    EXPECT_EQ(best.lFitDone, 1);
    ASSERT_EQ(best.cvCriterion.Nrows(), 2);
    EXPECT_EQ(best.cvCriterion(2), 20.0);
}

TEST(HarnessConversions, AFittedModelKeepsTheScreeningItWasFittedUnder)
{
    // One straight line of 8 points, unweighted: the settings go into the fit
    // through the model information and come out with the fitted model. The
    // options handed to the conversion are the opposite ones, so the result
    // can only hold the fitted settings if the fit carried them.
    BendMkActionData data;
    data.capstrGroupIDs.initialize(1);
    data.capstrGroupIDs[0] = "A";
    data.capcvX.initialize(1);
    data.capcvY.initialize(1);
    data.capcvX[0] = vec({0, 1, 2, 3, 4, 5, 6, 7});
    data.capcvY[0] = vec({1, 2.1, 2.9, 4.2, 5, 5.8, 7.1, 8});
    // The identity stands in for all four weight matrices, which makes the fit unweighted.
    Matrix identity(8, 8);
    identity = 0.0;
    for (int32_t i = 1; i <= 8; ++i) identity(i, i) = 1.0;
    data.mV.ReSize(8);
    data.mV = 0.0;
    for (int32_t i = 1; i <= 8; ++i) data.mV(i, i) = 1.0;

    struct Case {
        const char* name;
        bool madwd;
        double minPPD;
    } cases[] = {
        {"screening on", true, 0.5},
        {"screening off", false, 0.0},
        {"on with no minimum", true, 0.0},
        {"off keeps its minimum", false, 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BendMkActionOptions fitted;
        fitted.lIndicatorModelType = 1;
        fitted.lNEnd = 2;
        fitted.lNBetwn = 2;
        fitted.bUseMADWD = c.madwd;
        fitted.dMinPPD = c.minPPD;
        BaseBMRegModel_ModelInfo info;
        // The fitted settings enter the model information here, before the fit; the 0 asks for no
        // bendmarks.
        HarnessAction::fillBaseModelInfo(info, data, fitted, 0, identity, identity, identity, identity);
        BaseBMRegModel model;
        BaseBMRegModel_ModelOutput output;
        model.fit_BaseBMRegModel(output, info, 0, BmString("NO"), nullptr);
        ASSERT_EQ(output.lBMNum, 0);

        // For "screening on" these options say off and 1.5 while the fit used on and 0.5, so a
        // conversion that read them would fail both checks.
        BendMkActionOptions other = fitted;
        other.bUseMADWD = !c.madwd;
        other.dMinPPD = c.minPPD + 1.0;
        BasicBendMkResults r;
        HarnessAction::resultsFromModelOutput(r, output, data, other, 0.0, 0.0);
        EXPECT_EQ(r.actionOptions.bUseMADWD, c.madwd);
        EXPECT_EQ(r.actionOptions.dMinPPD, c.minPPD);
    }
}
