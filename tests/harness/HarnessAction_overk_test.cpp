// Runs over every number of bendmarks for all groups together: selection rules, test records, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/BmException.h"
#include "harness/HarnessAction.h"
#include "harness/HarnessData.h"
#include "HarnessTestSupport.h"

namespace {

// Checks how a run over a span of k values fits the candidates and then settles on one, either by
// the smallest criterion value or by a sequence of permutation tests. A typical test builds an
// action from a fixed data set, adjusts options before the run, and then reads the fits from
// capResults, the test records from capPermResults and the choice from lSelectedIndex. Positions
// in capResults count from the minimum k, while lSelectedIndex is a k itself, so the two coincide
// only when the minimum is 0.
HarnessAction twoGroups(int32_t kMin, int32_t kMax, bool criterion, int32_t perms = 3)
{
    return harness_test::twoGroups(kMin, kMax, criterion, perms);
}

// One group whose response is 0 everywhere: every fit is exact, to the last
// bit (every cross product is 0).
HarnessAction exactLine(bool criterion)
{
    HarnessAction a;
    BendMkActionData& d = a.actionData;
    d.capstrGroupIDs.initialize(1);
    d.capcvX.initialize(1);
    d.capcvY.initialize(1);
    d.capcvX[0] = harness_test::vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    d.capcvY[0] = harness_test::vec({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    d.mV.ReSize(12);
    d.mV = 0.0;
    // Parentheses index from 1 here, brackets from 0 above. The off-diagonal zeros come from the
    // assignment before the loop, which therefore has to stay ahead of it.
    for (int32_t i = 1; i <= 12; ++i) d.mV(i, i) = 1.0;
    BendMkActionOptions& o = a.actionOptions;
    o.lMinBMNum = 0;
    o.lMaxBMNum = 2;
    o.bUseBIC = criterion;
    o.lBMBICMethod = 2;
    o.lIndicatorModelType = 1;
    o.lNEnd = 2;
    o.lNBetwn = 2;
    o.lNumPerm = 3;
    o.dAlpha = 0.05;
    return a;
}

}  // namespace

TEST(RunsOverK, MinimumEqualsMaximum)
{
    for (bool criterion : {false, true}) {
        SCOPED_TRACE(criterion ? "criterion" : "permutation test");
        HarnessAction a = twoGroups(1, 1, criterion);
        ClassesRandomFuns::RandomZeroToOne g;
        a.runCombinedGroupOverK(g, 0.0);
        ASSERT_EQ(a.capResults.GetSize().GetDimension(), 1);
        EXPECT_EQ(a.capPermResults.GetSize().GetDimension(), 0);
        // The single fit sits at position 0, yet the index reads 1, because it names the number of
        // bendmarks and not the array position.
        EXPECT_EQ(a.lSelectedIndex, 1);
        const BasicBendMkResults& r = a.capResults[0];
        EXPECT_EQ(r.lBMNum, 1);
        EXPECT_EQ(r.lNumParams, 4);  // lMBETA 2 + 2k
        // 24 observations less the 4 parameters leave 20, which is also the divisor of the MSE
        // below.
        EXPECT_EQ(r.dDegreeFreedom, 20.0);
        EXPECT_DOUBLE_EQ(r.dMSE, r.dSSE / 20.0);
        EXPECT_EQ(r.cvObsX(1), 2001.0) << "X values shifted back";
        EXPECT_GT(r.cvTau(1), 2001.0);
        EXPECT_EQ(r.mAPCTable.Nrows(), 2);
        EXPECT_EQ(r.mAAPCTable.Nrows(), 6);
    }
}

// An empty span is not an error: no model is fitted under either rule. The criterion then reports
// -1, but the permutation route reports its starting minimum, 2, so a non-negative index alone
// does not prove that a fit exists.
TEST(RunsOverK, MaximumBelowMinimum)
{
    HarnessAction on = twoGroups(2, 1, true);
    HarnessAction off = twoGroups(2, 1, false);
    ClassesRandomFuns::RandomZeroToOne g;
    on.runCombinedGroupOverK(g, 0.0);
    off.runCombinedGroupOverK(g, 0.0);
    EXPECT_EQ(on.capResults.GetSize().GetDimension(), 0);
    EXPECT_EQ(on.lSelectedIndex, -1);
    EXPECT_EQ(off.capResults.GetSize().GetDimension(), 0);
    EXPECT_EQ(off.lSelectedIndex, 2);
}

TEST(RunsOverK, ExactFitsDecide)
{
    // Every k fits exactly: no test is run, and the largest exact k is
    // chosen, with the criterion (a tie at -infinity) too.
    for (bool criterion : {false, true}) {
        SCOPED_TRACE(criterion ? "criterion" : "permutation test");
        HarnessAction a = exactLine(criterion);
        ClassesRandomFuns::RandomZeroToOne g;
        a.runCombinedGroupOverK(g, 0.0);
        ASSERT_EQ(a.capResults.GetSize().GetDimension(), 3);
        EXPECT_EQ(a.capResults[0].dSSE, 0.0);
        EXPECT_EQ(a.capResults[1].dSSE, 0.0);
        EXPECT_TRUE(a.capResults[1].bPerfectFit);
        EXPECT_EQ(a.capPermResults.GetSize().GetDimension(), 0);
        EXPECT_EQ(a.lSelectedIndex, 2);
        if (criterion) {
            // log(0 / N) is -infinity. Equal infinities compare equal, whereas a tolerance check
            // would subtract them and get NaN.
            EXPECT_EQ(a.capResults[1].dBIC, -std::numeric_limits<double>::infinity());
        }
    }
}

TEST(RunsOverK, CriterionSmallestWins)
{
    HarnessAction a = twoGroups(0, 2, true);
    ClassesRandomFuns::RandomZeroToOne g;
    a.runCombinedGroupOverK(g, 0.0);
    ASSERT_EQ(a.capResults.GetSize().GetDimension(), 3);
    // Position equals k here because the minimum is 0. The strict comparison in the loop keeps the
    // smaller k on a tie.
    int32_t best = 0;
    for (int32_t i = 1; i < 3; ++i)
        if (a.capResults[i].dBIC < a.capResults[best].dBIC) best = i;
    EXPECT_EQ(a.lSelectedIndex, best);
    // BIC = log(SSE / N) + p log(N) / N with N = 24 and p = 2 + 2k.
    for (int32_t i = 0; i < 3; ++i) {
        const BasicBendMkResults& r = a.capResults[i];
        // For i = 1 the penalty is 4 log(24) / 24, about 0.530.
        EXPECT_NEAR(r.dBIC, std::log(r.dSSE / 24.0) + (2.0 + 2 * i) * std::log(24.0) / 24.0, 1e-12);
    }
}

TEST(RunsOverK, SequentialTestRecords)
{
    // Alpha 0.05 with maximum - k0 = 4 gives the first test the level 0.0125.
    HarnessAction a = twoGroups(0, 4, false, 4);
    // The helper sets both grid limits to 2; lowering them to 1 before the run leaves more room
    // for four bendmarks in 12 years.
    a.actionOptions.lNEnd = 1;
    a.actionOptions.lNBetwn = 1;
    ClassesRandomFuns::RandomZeroToOne g;
    a.runCombinedGroupOverK(g, 0.0);
    // The gap between k0 and k1 starts at 4 and every test closes it by one, so exactly four
    // records result whatever the outcomes.
    ASSERT_EQ(a.capPermResults.GetSize().GetDimension(), 4);
    const PermutationResults& first = a.capPermResults[0];
    EXPECT_EQ(first.lK0, 0);
    EXPECT_EQ(first.lK1, 4);
    EXPECT_DOUBLE_EQ(first.dAlpha, 0.0125);
    // Two parameters for each additional bendmark: 2 * (4 - 0) = 8. The denominator takes off the
    // larger model's 2 + 2 * 4 = 10 parameters.
    EXPECT_EQ(first.lNumeratorDF, 8);
    EXPECT_EQ(first.lDenominatorDF, 24 - 10);
    EXPECT_EQ(first.lNumAllPerm, 4);
    // The observed data set counts itself: p is a multiple of 1/4, at least 1/4.
    EXPECT_GE(first.dPValue, 0.25);
    EXPECT_DOUBLE_EQ(first.dPValue * 4, std::round(first.dPValue * 4));
    const double r0 = a.capResults[0].dSSE / a.capResults[4].dSSE;
    // This is ((SSE0 - SSE4) / 8) / (SSE4 / 14), rewritten with the ratio r0 = SSE0 / SSE4.
    EXPECT_NEAR(first.dF, 14.0 * (r0 - 1.0) / 8.0, 1e-12);
    // Each test moves one end: rejected (p <= level) k0 up, else k1 down.
    int32_t k0 = 0, k1 = 4;
    // Replays the search from the recorded p-values. If no test rejects, the pairs are (0,4),
    // (0,3), (0,2), (0,1) and the loop ends with k0 = 0.
    for (int32_t t = 0; t < 4 && k0 < k1; ++t) {
        const PermutationResults& p = a.capPermResults[t];
        EXPECT_EQ(p.lK0, k0);
        EXPECT_EQ(p.lK1, k1);
        // The level depends on k0 alone: it stays at 0.0125 while only k1 moves, and rises to 0.05
        // / 3 once k0 is 1.
        EXPECT_DOUBLE_EQ(p.dAlpha, 0.05 / (4 - k0));
        if (p.dPValue <= p.dAlpha) {
            EXPECT_EQ(p.lFinalSelectedModel, k1);
            ++k0;
        } else {
            EXPECT_EQ(p.lFinalSelectedModel, k0);
            --k1;
        }
    }
    EXPECT_EQ(a.lSelectedIndex, k0);
}

TEST(RunsOverK, OpenSettingsAreRefusedByName)
{
    struct Case {
        const char* name;
        bool criterion;
        int32_t method, type;
        const char* message;
    } cases[] = {
        {"criterion code 7", true, 7, 1, "Criterion method (value=7) is out of range, it must be 1 to 4."},
        {"criterion code 0", true, 0, 1, "Criterion method (value=0) is out of range"},
        {"model type 3", false, 2, 3, "Model type (value=3) is out of range, it must be 1 (identical) or 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The span 0 to 1 is valid, and each case puts just one setting out of range, so the
        // refusal can be tied to that setting.
        HarnessAction a = twoGroups(0, 1, c.criterion);
        a.actionOptions.lBMBICMethod = c.method;
        a.actionOptions.lIndicatorModelType = c.type;
        ClassesRandomFuns::RandomZeroToOne g;
        // Both entry points have to refuse the same settings, the combined run first and then the
        // run for each group.
        for (int32_t run = 0; run < 2; ++run) {
            try {
                if (run == 0)
                    a.runCombinedGroupOverK(g, 0.0);
                else
                    a.runEachGroupOverK(g, 0.0);
                // Reached only if the run returned normally. It also leaves the whole test, so
                // later cases are not tried after such a failure.
                FAIL() << "must be refused";
            } catch (const BmException& e) {
                // A substring match, so the expected text may be just the beginning of the full
                // message.
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
}

TEST(RunsOverK, BaseModelRouteAgreesWithTheActionSearch)
{
    HarnessAction own = twoGroups(0, 2, true);
    HarnessAction base = twoGroups(0, 2, true);
    // Separate generators and separate actions keep one route's run from influencing the other.
    ClassesRandomFuns::RandomZeroToOne g1, g2;
    own.runCombinedGroupOverK(g1, 0.0);
    base.runCombinedGroupOverKWithBaseModel(g2, 0.0);
    ASSERT_EQ(base.capResults.GetSize().GetDimension(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The SSEs are compared with a relative tolerance because the two routes need not round
        // alike; parameter counts and the selected k must match exactly.
        harness_test::expectNear(own.capResults[i].dSSE, base.capResults[i].dSSE, 1e-9, "SSE");
        EXPECT_EQ(base.capResults[i].lNumParams, 2 + 2 * i);
    }
    EXPECT_EQ(own.lSelectedIndex, base.lSelectedIndex);
}
