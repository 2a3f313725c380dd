// Group permutation across groups, tests of separate group fits against one combined fit, fits of several responses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/ComparabilityTestResults.h"
#include "foundation/BmException.h"
#include "harness/HarnessAction.h"
#include "harness/HarnessData.h"
#include "HarnessTestSupport.h"

namespace {

HarnessAction twoGroups(int32_t kMin, int32_t kMax, int32_t perms)
{
    return harness_test::twoGroups(kMin, kMax, true, perms);
}

// The combined fit with k bendmarks: its stacked errors and predicted values.
void combinedFit(const HarnessAction& action, ColumnVector& e, ColumnVector& yHat)
{
    HarnessAction c = action;
    ClassesRandomFuns::RandomZeroToOne g;
    c.runCombinedGroupOverK(g, 0.0);
    e = HarnessAction::stackVectors(c.capResults[0].capcvErrors);
    yHat = HarnessAction::stackVectors(c.capResults[0].capcvPredY);
}

double sseOfGroup(const HarnessAction& action, int32_t group)
{
    HarnessAction one = action;
    BendMkActionData& d = one.actionData;
    const BendMkActionData& all = action.actionData;
    d.capstrGroupIDs.initialize(1);
    d.capstrGroupIDs[0] = all.capstrGroupIDs[group];
    d.capcvX.initialize(1);
    d.capcvY.initialize(1);
    d.capcvX[0] = all.capcvX[group];
    d.capcvY[0] = all.capcvY[group];
    const int32_t n = d.capcvX[0].Nrows();
    d.mV.ReSize(n);
    d.mV = 0.0;
    for (int32_t i = 1; i <= n; ++i) d.mV(i, i) = all.mV(group * 12 + i, group * 12 + i);
    ClassesRandomFuns::RandomZeroToOne g;
    one.runCombinedGroupOverK(g, 0.0);
    return one.capResults[0].dSSE;
}

}  // namespace

TEST(GroupPermutation, SameSeedSameValuesAtTheirPositions)
{
    struct Case {
        int32_t N, G;
    } cases[] = {{12, 3}, {12, 2}, {14, 3}, {7, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.N) + " values in " + std::to_string(c.G) + " groups");
        const int32_t m = c.N / c.G;
        ColumnVector v(c.N);
        for (int32_t i = 1; i <= c.N; ++i) v(i) = i;
        ColumnVector a = v, b = v;
        ClassesRandomFuns::RandomZeroToOne g1, g2;
        g1.SetSeed(11);
        g2.SetSeed(11);
        bool moved = false;
        for (int32_t round = 0; round < 5; ++round) {
            HarnessAction::permutedColumns(g1, a, c.G);
            HarnessAction::permutedColumns(g2, b, c.G);
            for (int32_t i = 1; i <= c.N; ++i) {
                EXPECT_EQ(a(i), b(i)) << "same seed, same permutation";
                if (i > c.G * m) {
                    // The tail after the last whole position keeps its value.
                    EXPECT_EQ(a(i), i);
                    continue;
                }
                // A value stays at its position r within a group block: only
                // the group it sits in changes.
                const int32_t value = static_cast<int32_t>(a(i));
                EXPECT_EQ((value - 1) % m, (i - 1) % m) << "position " << i;
                if (value != i) moved = true;
            }
            std::vector<double> sorted(a.Store(), a.Store() + c.N);
            std::sort(sorted.begin(), sorted.end());
            for (int32_t i = 1; i <= c.N; ++i) EXPECT_EQ(sorted[i - 1], i) << "every value kept once";
        }
        EXPECT_TRUE(moved);
    }
}

TEST(GroupsAgainstCombined, StatisticAgainstSeparateFits)
{
    HarnessAction a = twoGroups(1, 1, 5);
    ColumnVector e, yHat;
    combinedFit(a, e, yHat);
    double combined = 0.0;
    for (int32_t i = 1; i <= e.Nrows(); ++i) combined += e(i) * e(i) / a.actionData.mV(i, i);
    const double separate = sseOfGroup(a, 0) + sseOfGroup(a, 1);

    for (int32_t routine = 0; routine < 2; ++routine) {
        SCOPED_TRACE(routine == 0 ? "two groups" : "any number of groups");
        ComparabilityTestResults r;
        ClassesRandomFuns::RandomZeroToOne g;
        g.SetSeed(3);
        if (routine == 0)
            a.testTwoGroupsAgainstCombined(g, 1, r, e, yHat);
        else
            a.testGroupsAgainstCombined(g, 1, r, e, yHat);
        // G = 2, identical lines, k = 1: 2k + 2 = 4 and N - 4k - 4 = 16.
        EXPECT_EQ(r.lK, 1);
        EXPECT_EQ(r.lNumeratorDF, 4);
        EXPECT_EQ(r.lDenominatorDF, 16);
        EXPECT_EQ(r.lNumAllPerm, 5);
        harness_test::expectNear(((combined - separate) / 4.0) / (separate / 16.0), r.dF, 1e-8, "F");
        EXPECT_GE(r.dPValue, 0.2) << "the observed data set counts itself";
        EXPECT_DOUBLE_EQ(r.dPValue * 5, std::round(r.dPValue * 5));
        EXPECT_EQ(r.bRejected, r.dPValue <= 0.05);
    }
}

TEST(GroupsAgainstCombined, ZeroSeparateErrorsAndTheLog)
{
    HarnessAction a = twoGroups(0, 0, 3);
    for (int32_t g = 0; g < 2; ++g) a.actionData.capcvY[g] = 0.0;
    const ColumnVector zero = harness_test::vec(std::vector<double>(24, 0.0));
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "harness_groups_log";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    a.strDumpFolder = dir.string();
    const std::filesystem::path log = dir / "LogFile.txt";

    ComparabilityTestResults r;
    ClassesRandomFuns::RandomZeroToOne g;
    a.testGroupsAgainstCombined(g, 0, r, zero, zero);
    EXPECT_EQ(r.dF, 0.0);
    // The statistics library gives P(F > 0) = 1, the true tail probability.
    EXPECT_EQ(r.dPFromDistrib, 1.0);
    EXPECT_FALSE(std::filesystem::exists(log)) << "the routine for any number of groups never writes";
    a.testTwoGroupsAgainstCombined(g, 0, r, zero, zero);
    EXPECT_FALSE(std::filesystem::exists(log)) << "debug flag off";
    a.bDebugPrint = true;
    a.testTwoGroupsAgainstCombined(g, 0, r, zero, zero);
    ASSERT_TRUE(std::filesystem::exists(log));
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" -- RRS for the Combined group --- "), std::string::npos);
    EXPECT_NE(text.find(" -- RRS for the group index 2 --- "), std::string::npos);
    EXPECT_NE(text.find("Permutation count 2: 0.00000000000000 , "), std::string::npos);
    EXPECT_NE(text.find(" -- cvPreditYOfY0  --- "), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(EachGroup, OneSearchPerKEqualsTheCombinedRun)
{
    // Individual group 0 holds the data's own response, group 1 the same, so
    // both equal the combined run; group 2 is 0 everywhere (exact at every k).
    HarnessAction a = twoGroups(0, 2, 4);
    a.actionOptions.bUseBIC = false;
    const int32_t G = 2;
    a.capcapcvVectors.initialize(3);
    for (int32_t l = 0; l < 3; ++l) {
        a.capcapcvVectors[l].initialize(G);
        for (int32_t d = 0; d < G; ++d) {
            a.capcapcvVectors[l][d] = a.actionData.capcvY[d];
            if (l == 2) a.capcapcvVectors[l][d] = 0.0;
        }
    }
    HarnessAction combined = a;
    ClassesRandomFuns::RandomZeroToOne g1, g2;
    a.runEachGroupOverK(g1, 0.0);
    combined.runCombinedGroupOverK(g2, 0.0);
    ASSERT_EQ(a.capcapResults.GetSize().GetDimension(), 3);
    for (int32_t l = 0; l < 2; ++l)
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("group " + std::to_string(l) + " k " + std::to_string(i));
            const BasicBendMkResults& r = a.capcapResults[l][i];
            EXPECT_EQ(r.dSSE, combined.capResults[i].dSSE);
            for (int32_t j = 1; j <= i; ++j) EXPECT_EQ(r.cvTau(j), combined.capResults[i].cvTau(j));
            EXPECT_EQ(r.mAAPCTable.Nrows(), 6);
        }
    // Identical lists, identical fits; only groups without an exact fit are tested.
    EXPECT_EQ(a.capcapPermResults[0].GetSize().GetDimension(), 2);
    EXPECT_EQ(a.capcapPermResults[1].GetSize().GetDimension(), 2);
    EXPECT_EQ(a.capcapPermResults[2].GetSize().GetDimension(), 0);
    EXPECT_EQ(a.caplValues[2], 2) << "largest exact k";
    EXPECT_EQ(a.capcapPermResults[0][0].lK0, 0);
    EXPECT_EQ(a.capcapPermResults[0][0].lDenominatorDF, 24 - 6);
}

TEST(EachGroup, RefusalsNameTheValues)
{
    HarnessAction a = twoGroups(0, 9, 1);
    a.capcapcvVectors.initialize(1);
    a.capcapcvVectors[0].initialize(2);
    a.capcapcvVectors[0][0] = a.actionData.capcvY[0];
    a.capcapcvVectors[0][1] = a.actionData.capcvY[1];
    ClassesRandomFuns::RandomZeroToOne g;
    // More bendmarks than the grid admits: the models' own message, not a read
    // of an empty output.
    try {
        a.runEachGroupOverK(g, 0.0);
        FAIL() << "k = 9 must be refused";
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.what()).find("no admissible placement of"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("candidate locations"), std::string::npos) << e.what();
    }
    a.capcapcvVectors[0].initialize(1);
    try {
        a.runEachGroupOverK(g, 0.0);
        FAIL() << "a list shorter than the data groups must be refused";
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.what()).find("Individual group 1 has 1 vectors; one per data group (2) is needed."),
                  std::string::npos)
            << e.what();
    }
}
