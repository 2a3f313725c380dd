// Group permutation across groups, tests of separate group fits against one combined fit, fits of several responses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/ComparabilityTestResults.h"
#include "foundation/BmException.h"
#include "harness/HarnessAction.h"
#include "harness/HarnessData.h"
#include "harness/detail/WeightedDesign.h"
#include "HarnessTestSupport.h"

namespace {

// Checks fits and permutation tests on data made of several groups. Most tests start from the same
// two-group action, vary its responses or range of bendmarks, and compare one route through the
// harness with another that must agree: separate fits with the combined fit, each group's run with
// the combined run, a shared search with single searches. The rest cover how values are permuted
// between groups, what is logged, and how refusals are reported. Groups are stacked one after
// another throughout, so row i of a stacked vector belongs to diagonal entry i of mV.
HarnessAction twoGroups(int32_t kMin, int32_t kMax, int32_t perms)
{
    return harness_test::twoGroups(kMin, kMax, true, perms);
}

// The combined fit with k bendmarks: its stacked errors and predicted values.
void combinedFit(const HarnessAction& action, ColumnVector& e, ColumnVector& yHat)
{
    // Works on a copy, as a run stores its results in the action. Result 0 is the fit with the
    // action's smallest number of bendmarks, so callers set minimum and maximum to the same k.
    HarnessAction c = action;
    ClassesRandomFuns::RandomZeroToOne g;
    c.runCombinedGroupOverK(g, 0.0);
    e = HarnessAction::stackVectors(c.capResults[0].capcvErrors);
    yHat = HarnessAction::stackVectors(c.capResults[0].capcvPredY);
}

// Cuts one group out of the data and fits it alone through the combined-run routine, with the
// options of the full action. The sum of these SSEs over the groups is the separate-fits side of
// the F statistic.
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
    // Each group has 12 rows, so group 1 begins at entry 13 of the full diagonal.
    for (int32_t i = 1; i <= n; ++i) d.mV(i, i) = all.mV(group * 12 + i, group * 12 + i);
    ClassesRandomFuns::RandomZeroToOne g;
    one.runCombinedGroupOverK(g, 0.0);
    return one.capResults[0].dSSE;
}

}  // namespace

TEST(GroupPermutation, SameSeedSameValuesAtTheirPositions)
{
    // The last two cases do not divide evenly: 14 values in 3 groups give blocks of 4 and a tail
    // of rows 13 and 14; 7 in 2 give blocks of 3 and a tail of row 7.
    struct Case {
        int32_t N, G;
    } cases[] = {{12, 3}, {12, 2}, {14, 3}, {7, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.N) + " values in " + std::to_string(c.G) + " groups");
        const int32_t m = c.N / c.G;
        ColumnVector v(c.N);
        // Each value starts out equal to its row number, so a permuted vector shows where every
        // value came from.
        for (int32_t i = 1; i <= c.N; ++i) v(i) = i;
        ColumnVector a = v, b = v;
        ClassesRandomFuns::RandomZeroToOne g1, g2;
        g1.SetSeed(11);
        g2.SetSeed(11);
        bool moved = false;
        // Each round permutes the result of the round before. The rules checked inside hold for
        // any number of rounds, because a value never leaves its position within a block.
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
                // With 12 values in 3 groups, m is 4, and value 6 may sit in rows 2, 6 or 10 only.
                EXPECT_EQ((value - 1) % m, (i - 1) % m) << "position " << i;
                if (value != i) moved = true;
            }
            // After sorting, the values must be 1 to N again, which rules out one being lost or
            // copied twice.
            std::vector<double> sorted(a.Store(), a.Store() + c.N);
            std::sort(sorted.begin(), sorted.end());
            for (int32_t i = 1; i <= c.N; ++i) EXPECT_EQ(sorted[i - 1], i) << "every value kept once";
        }
        // A routine that changed nothing would pass all the checks above, so at least one value
        // must have moved.
        EXPECT_TRUE(moved);
    }
}

// Computes the F statistic here from the combined and the separate fits, and expects both test
// routines to report it along with the degrees of freedom and a valid p-value.
TEST(GroupsAgainstCombined, StatisticAgainstSeparateFits)
{
    // One bendmark exactly, and 5 data sets in the permutation test.
    HarnessAction a = twoGroups(1, 1, 5);
    ColumnVector e, yHat;
    combinedFit(a, e, yHat);
    double combined = 0.0;
    // Squared errors are divided by their variances, which puts this sum on the same weighted
    // scale as the dSSE of the separate fits.
    for (int32_t i = 1; i <= e.Nrows(); ++i) combined += e(i) * e(i) / a.actionData.mV(i, i);
    const double separate = sseOfGroup(a, 0) + sseOfGroup(a, 1);

    for (int32_t routine = 0; routine < 2; ++routine) {
        SCOPED_TRACE(routine == 0 ? "two groups" : "any number of groups");
        ComparabilityTestResults r;
        // Each routine gets a fresh generator with the same seed, so the second does not depend on
        // how many numbers the first drew.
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
        // The observed data set is one of the 5, so the smallest possible p-value is 1 / 5 = 0.2.
        EXPECT_GE(r.dPValue, 0.2) << "the observed data set counts itself";
        // The p-value is a count divided by 5, so five times it must be a whole number.
        EXPECT_DOUBLE_EQ(r.dPValue * 5, std::round(r.dPValue * 5));
        // As the p-value is at least 0.2, the expected answer here is no rejection.
        EXPECT_EQ(r.bRejected, r.dPValue <= 0.05);
    }
}

TEST(GroupsAgainstCombined, ZeroSeparateErrorsAndTheLog)
{
    HarnessAction a = twoGroups(0, 0, 3);
    // All responses 0 make every fit exact, so the statistic would be 0 / 0; it must come out as
    // 0.
    for (int32_t g = 0; g < 2; ++g) a.actionData.capcvY[g] = 0.0;
    // The combined errors and predicted values of two groups with 12 rows each.
    const ColumnVector zero = harness_test::vec(std::vector<double>(24, 0.0));
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "harness_groups_log";
    // Clears what an earlier run may have left, since the checks below rely on the log not being
    // there yet.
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
    // The calls that must not write come first; once the log exists, its absence can no longer be
    // checked.
    a.testTwoGroupsAgainstCombined(g, 0, r, zero, zero);
    EXPECT_FALSE(std::filesystem::exists(log)) << "debug flag off";
    // The folder was already set for the calls above, so the flag is the one thing that changes
    // before the log appears.
    a.bDebugPrint = true;
    a.testTwoGroupsAgainstCombined(g, 0, r, zero, zero);
    ASSERT_TRUE(std::filesystem::exists(log));
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" -- RRS for the Combined group --- "), std::string::npos);
    EXPECT_NE(text.find(" -- RRS for the group index 2 --- "), std::string::npos);
    // Exact fits leave every permuted statistic at 0, so the logged line can be compared as fixed
    // text.
    EXPECT_NE(text.find("Permutation count 2: 0.00000000000000 , "), std::string::npos);
    EXPECT_NE(text.find(" -- cvPreditYOfY0  --- "), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(EachGroup, OneSearchPerKEqualsTheCombinedRun)
{
    // Individual group 0 holds the data's own response, group 1 the same, so
    // both equal the combined run; group 2 is 0 everywhere (exact at every k).
    HarnessAction a = twoGroups(0, 2, 4);
    // With the criterion off the number of bendmarks is chosen by permutation tests, which fills
    // the lists checked at the end.
    a.actionOptions.bUseBIC = false;
    const int32_t G = 2;
    // The first index is the individual group and the second the data group: three individual
    // groups, each with one response vector per data group.
    a.capcapcvVectors.initialize(3);
    for (int32_t l = 0; l < 3; ++l) {
        a.capcapcvVectors[l].initialize(G);
        for (int32_t d = 0; d < G; ++d) {
            a.capcapcvVectors[l][d] = a.actionData.capcvY[d];
            if (l == 2) a.capcapcvVectors[l][d] = 0.0;
        }
    }
    // Copied before either run, so both start from the same data and options.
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
            // The fit with k = i has i locations, so nothing is compared for k = 0.
            for (int32_t j = 1; j <= i; ++j) EXPECT_EQ(r.cvTau(j), combined.capResults[i].cvTau(j));
            EXPECT_EQ(r.mAAPCTable.Nrows(), 6);
        }
    // Identical lists, identical fits; only groups without an exact fit are tested.
    EXPECT_EQ(a.capcapPermResults[0].GetSize().GetDimension(), 2);
    EXPECT_EQ(a.capcapPermResults[1].GetSize().GetDimension(), 2);
    EXPECT_EQ(a.capcapPermResults[2].GetSize().GetDimension(), 0);
    EXPECT_EQ(a.caplValues[2], 2) << "largest exact k";
    EXPECT_EQ(a.capcapPermResults[0][0].lK0, 0);
    // The larger model of the first test has k = 2 and 2k + 2 = 6 parameters, taken from 24
    // observations.
    EXPECT_EQ(a.capcapPermResults[0][0].lDenominatorDF, 24 - 6);
}

TEST(EachGroup, RefusalsNameTheValues)
{
    // Nine bendmarks at most, more than 12 points per group can hold; the vector list itself is
    // complete for the first refusal.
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
    // Now the list has one vector for two data groups. The maximum is still 9, so getting the
    // message about the list also shows that its length is checked before the fits.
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

TEST(EachGroup, SharedSearchGivesEachGroupItsOwnSearch)
{
    // Three individual groups of three responses each over the two data
    // groups: the data, its mirror image in time and a wiggled copy, each with
    // two perturbed variants. The one search for every response must give
    // every group what a search of its own responses gives: SSEs, placements
    // and, for its first response, the whole fit.
    HarnessAction a = twoGroups(0, 2, 1);
    const BendMkActionOptions& o = a.actionOptions;
    // A copy, so that shifting x below leaves the action's own data alone.
    BendMkActionData data = a.actionData;
    const int32_t G = 2;
    const double xMin = HarnessAction::minOfVectors(data.capcvX);
    // Moves x to start at 0. This has to come before the grid and the design are built, because
    // both must use the same shifted values as the searches.
    for (int32_t d = 0; d < G; ++d) data.capcvX[d] += -xMin;
    const GridPoints grid = bm_harness_detail::buildGrid(data.capcvX, o);
    Matrix mSqrtW, mSqrtV, mW, mV;
    HarnessAction::buildWeightMatrices(mSqrtW, mSqrtV, mW, mV, bm_harness_detail::diagonalOf(data.mV), 0.0, 0);
    const int32_t lMBETA = 2;
    const bm_harness_detail::WeightedDesign design =
        bm_harness_detail::buildWeightedDesign(lMBETA, data.capcvX, data.capcvY, o, grid, mW, 0);
    const ColumnVector y = HarnessAction::stackVectors(data.capcvY);
    const int32_t N = y.Nrows();
    const int32_t L = 3, R = 3;
    // Responses, cross products and sums of squares are kept per individual group: xwy[l] has one
    // column and ywy[l] one number for each response of group l.
    OneDimensionArray<OneDimensionArray<ColumnVector>> responses(L);
    OneDimensionArray<Matrix> xwy(L);
    OneDimensionArray<OneDimensionArray<double>> ywy(L);
    for (int32_t l = 0; l < L; ++l) {
        responses[l].initialize(R);
        for (int32_t j = 0; j < R; ++j) {
            ColumnVector v(N);
            for (int32_t i = 1; i <= N; ++i) {
                // Group 1 reads the stacked response backwards and group 2 adds a small sine. The
                // last term is 0 for j = 0, so the first response of each group is the unperturbed
                // one, and j = 1 and 2 add cosines of growing size.
                const double base = l == 1 ? y(N + 1 - i) : y(i);
                v(i) = base + (l == 2 ? 0.02 * std::sin(1.3 * i) : 0.0) + 0.01 * j * std::cos(0.7 * i * (j + 1));
            }
            responses[l][j] = v;
        }
        bm_harness_detail::weightedResponses(design, responses[l], mW, 0, xwy[l], ywy[l]);
    }
    const BmNullProgress none;
    // Both numbers of bendmarks are searched with and without profiles, as the two modes fill in
    // the later groups differently.
    for (int32_t k = 1; k <= 2; ++k)
        for (bool withProfiles : {true, false}) {
            SCOPED_TRACE("k " + std::to_string(k) + (withProfiles ? " with profiles" : " without profiles"));
            OneDimensionArray<OneDimensionArray<BasicBendMkResults>> shared;
            a.gridFitAllGroups(data.capcvX, responses, grid, o, k, lMBETA, design.mXWX, design.mDesign, xwy, ywy, mW,
                               shared, &none, withProfiles);
            ASSERT_EQ(shared.GetSize().GetDimension(), L);
            for (int32_t l = 0; l < L; ++l) {
                ASSERT_EQ(shared[l].GetSize().GetDimension(), R);
                // The reference: the same responses and cross products, but a search for group l
                // only.
                OneDimensionArray<BasicBendMkResults> own;
                a.findTheBestTau(data.capcvX, responses[l], grid, o, k, lMBETA, design.mXWX, design.mDesign, xwy[l],
                                 ywy[l], own, mW, &none);
                for (int32_t j = 0; j < R; ++j) {
                    SCOPED_TRACE("group " + std::to_string(l) + " response " + std::to_string(j));
                    const BasicBendMkResults& s = shared[l][j];
                    EXPECT_EQ(s.lBMNum, k);
                    EXPECT_EQ(s.lMBETA, lMBETA);
                    // Same arithmetic, same bits; only the first response of a later
                    // group, filled by the shared search without a profile, has its SSE
                    // from cross products where its own search sums residuals.
                    if (j == 0 && l > 0 && !withProfiles) {
                        // The tolerance is relative, so it means the same for a small and a large
                        // SSE.
                        EXPECT_NEAR(s.dSSE, own[j].dSSE, 1e-9 * own[j].dSSE);
                    } else {
                        EXPECT_EQ(s.dSSE, own[j].dSSE);
                    }
                    // The placement of response j alone.
                    OneDimensionArray<ColumnVector> one(1);
                    one[0] = responses[l][j];
                    Matrix oneXWY(xwy[l].Nrows(), 1);
                    // Takes out the column of response j alone; matrix columns count from 1 and
                    // responses from 0, hence j + 1.
                    for (int32_t c = 1; c <= xwy[l].Nrows(); ++c) oneXWY(c, 1) = xwy[l](c, j + 1);
                    OneDimensionArray<double> oneYWY(1);
                    oneYWY[0] = ywy[l][j];
                    OneDimensionArray<BasicBendMkResults> alone;
                    a.findTheBestTau(data.capcvX, one, grid, o, k, lMBETA, design.mXWX, design.mDesign, oneXWY,
                                     oneYWY, alone, mW, &none);
                    ASSERT_EQ(s.cvTau.Nrows(), k);
                    // The locations are compared exactly: both searches choose from the same grid,
                    // so a difference would mean another placement and not rounding.
                    for (int32_t b = 1; b <= k; ++b) EXPECT_EQ(s.cvTau(b), alone[0].cvTau(b));
                    // Alone it is the search's response 0, whose SSE is summed from
                    // its residuals; the others' come from cross products.
                    EXPECT_NEAR(s.dSSE, alone[0].dSSE, 1e-9 * alone[0].dSSE);
                    // Only a group's first response is compared as a whole fit, and for groups
                    // after the first only when profiles were asked for.
                    if (j > 0 || (l > 0 && !withProfiles)) continue;
                    // The first response: coefficients, fitted values and profile.
                    ASSERT_EQ(s.cvBetaDelta.Nrows(), own[0].cvBetaDelta.Nrows());
                    for (int32_t i = 1; i <= s.cvBetaDelta.Nrows(); ++i)
                        EXPECT_EQ(s.cvBetaDelta(i), own[0].cvBetaDelta(i)) << "coefficient " << i;
                    const ColumnVector p1 = HarnessAction::stackVectors(s.capcvPredY);
                    const ColumnVector p2 = HarnessAction::stackVectors(own[0].capcvPredY);
                    ASSERT_EQ(p1.Nrows(), N);
                    for (int32_t i = 1; i <= N; ++i) EXPECT_EQ(p1(i), p2(i)) << "fitted value " << i;
                    // The limits have one column per bendmark, with two rows for the two ends of
                    // the interval.
                    ASSERT_EQ(s.mLimitsCI.Ncols(), k);
                    for (int32_t b = 1; b <= k; ++b) {
                        EXPECT_EQ(s.mLimitsCI(1, b), own[0].mLimitsCI(1, b));
                        EXPECT_EQ(s.mLimitsCI(2, b), own[0].mLimitsCI(2, b));
                    }
                }
            }
        }
}

// A refusal passes through several catch blocks on its way out. Standard output is captured around
// the run to show that it is printed once, however deep it was raised.
TEST(EachGroup, AnExceptionIsAnnouncedOnceWhereTheHarnessFirstCatchesIt)
{
    struct Case {
        const char* what;
        int32_t vectors;  // per individual group; the data have 2 groups
        int32_t kMax;
        const char* text;
    };
    const Case cases[] = {
        // The harness's own refusal, raised and first caught in the run.
        {"short vector list", 1, 2, "Individual group 1 has 1 vectors; one per data group (2) is needed."},
        // The models' refusal, first caught by gridFitAllGroups, passed through the run.
        {"k above the grid", 2, 9, "no admissible placement of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HarnessAction a = twoGroups(0, c.kMax, 1);
        a.capcapcvVectors.initialize(1);
        a.capcapcvVectors[0].initialize(c.vectors);
        // Fills as many vectors as the case asks for: one is too few for the two data groups, two
        // is complete.
        for (int32_t d = 0; d < c.vectors; ++d) a.capcapcvVectors[0][d] = a.actionData.capcvY[d];
        ClassesRandomFuns::RandomZeroToOne g;
        ::testing::internal::CaptureStdout();
        // Declared outside the try block because it is compared with the output afterwards. It
        // stays empty if nothing is thrown, and the search for the expected text then fails.
        std::string message;
        try {
            a.runEachGroupOverK(g, 0.0);
        } catch (const BmException& e) {
            message = e.what();
        }
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(message.find(c.text), std::string::npos) << message;
        // Compares the whole output, so a second announcement from an outer catch, or any other
        // printed line, fails the test.
        EXPECT_EQ(out, "Standard exception: " + message + "\n");
    }
}
