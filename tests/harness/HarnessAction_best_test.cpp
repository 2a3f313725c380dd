// Best-model fits over every number of bendmarks and the autocorrelation they use (zero, given or estimated).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "harness/HarnessAction.h"
#include "harness/HarnessData.h"
#include "HarnessTestSupport.h"

namespace {

// Group A of the committed series alone.
HarnessAction groupA(int32_t autocorrelation, double phi)
{
    HarnessAction a;
    // The file holds both groups; only the entries of group index 0 are copied into the action.
    const BendMkActionData both = readHarnessData(std::string(BM_TEST_DATA_DIR) + "/two_groups.csv");
    BendMkActionData& d = a.actionData;
    d.capstrGroupIDs.initialize(1);
    d.capstrGroupIDs[0] = both.capstrGroupIDs[0];
    d.capcvX.initialize(1);
    d.capcvY.initialize(1);
    d.capcvX[0] = both.capcvX[0];
    d.capcvY[0] = both.capcvY[0];
    // The diagonal of mV runs over the groups one after another with 12 rows each, so the first 12
    // entries belong to group A.
    d.mV.ReSize(12);
    d.mV = 0.0;
    for (int32_t i = 1; i <= 12; ++i) d.mV(i, i) = both.mV(i, i);
    BendMkActionOptions& o = a.actionOptions;
    // Minimum and maximum 0 mean a straight line only; tests that need bendmarks raise the
    // maximum.
    o.lMinBMNum = 0;
    o.lMaxBMNum = 0;
    o.lIndicatorModelType = 1;
    o.lNEnd = 2;
    o.lNBetwn = 2;
    o.bUseBIC = true;
    o.lBMBICMethod = 2;
    o.lAutoCorrelation = autocorrelation;
    o.dPhi = phi;
    return a;
}

}  // namespace

// Type 0 ignores the given 0.4 and returns 0, type 2 returns the given value unchanged, and an
// unknown type counts as no autocorrelation. Type 1, which estimates, has its own tests below.
TEST(EstimatedPhi, ByAutocorrelationType)
{
    struct Case {
        const char* name;
        int32_t type;
        double phi, expected;
    } cases[] = {
        {"none", 0, 0.4, 0.0},
        {"given", 2, 0.3, 0.3},
        {"given zero", 2, 0.0, 0.0},
        {"unknown type", 7, 0.4, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupA(c.type, c.phi).estimatePhi(), c.expected);
    }
}

TEST(EstimatedPhi, FromTheErrorsOfAnUnweightedFit)
{
    // phi_expected.py fits the straight line by ordinary least squares.
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/phi_expected.txt");
    double expected = 0.0;
    in >> expected;
    // Type 1 estimates the value from the data, so the 0.0 passed here is not the answer expected.
    const HarnessAction a = groupA(1, 0.0);
    harness_test::expectNear(expected, a.estimatePhi(), 1e-9, "phi");
}

// With every error 0 there is nothing to correlate. The result must be exactly 0; a NaN from
// dividing zero by zero would fail the comparison.
TEST(EstimatedPhi, ExactFitGivesZero)
{
    HarnessAction a = groupA(1, 0.0);
    a.actionData.capcvY[0] = 0.0;  // every error of the line through 0 is 0
    EXPECT_EQ(a.estimatePhi(), 0.0);
}

TEST(BestModel, FitsEveryNumberWithThePhiItWasGiven)
{
    HarnessAction a = groupA(2, 0.3);
    a.actionOptions.lMaxBMNum = 2;
    ClassesRandomFuns::RandomZeroToOne g;
    g.SetSeed(7);
    a.fitBestModelWithEstimatedPhi(g);
    // The range 0 to 2 gives three results stored in order, so the index of a result is also its
    // number of bendmarks.
    ASSERT_EQ(a.capResults.GetSize().GetDimension(), 3);
    EXPECT_GE(a.lSelectedIndex, 0);
    EXPECT_LE(a.lSelectedIndex, 2);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.capResults[i].lBMNum, i);
        EXPECT_EQ(a.capResults[i].dPhi, 0.3);
        EXPECT_EQ(a.capResults[i].actionData.capcvX.GetSize().GetDimension(), 0) << "data copy dropped";
    }
    // The smallest criterion value is the one chosen.
    int32_t best = 0;
    // The strict comparison keeps the smaller number of bendmarks when two criteria are equal.
    for (int32_t i = 1; i < 3; ++i)
        if (a.capResults[i].dBIC < a.capResults[best].dBIC) best = i;
    EXPECT_EQ(a.lSelectedIndex, best);
}

TEST(BestModel, CriterionOffMeansPermutationTestsWhateverTheCode)
{
    HarnessAction a = groupA(0, 0.0);
    a.actionOptions.lMaxBMNum = 1;
    a.actionOptions.bUseBIC = false;
    a.actionOptions.lBMBICMethod = 2;  // ignored: the switch is off
    a.actionOptions.lNumPerm = 3;
    a.actionOptions.dAlpha = 0.05;
    ClassesRandomFuns::RandomZeroToOne g;
    a.fitBestModel(g, 0.0);
    EXPECT_GT(a.capPermResults.GetSize().GetDimension(), 0);
    EXPECT_EQ(a.capPermResults[0].lK0, 0);
    // With a range of 0 to 1 the first test sets the smallest number against the largest.
    EXPECT_EQ(a.capPermResults[0].lK1, 1);
}
