// Comparability test of groups: degrees of freedom, p-values, reproducibility, reuse of fits, the skipped re-fits.
#include "compare/MultipleGroupComparabilityTest.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClusterTestSupport.h"

using namespace cluster_test;

namespace {

// Builds a test input with unit weights. The weight arrays have to be filled before the single
// matrices are taken from their first entries, so that both forms of the weights agree.
MultipleGroupComparabilityTest_ModelInfo makeInput(const BendMkActionData& d, const BestBMRegModel_ModelInfo& s)
{
    MultipleGroupComparabilityTest_ModelInfo in;
    in.oActionData = d;
    unitWeights(in.arrWeight1, in.arrWeight2, in.arrWeight3, in.arrWeight4, d);
    in.mWeight1 = in.arrWeight1[0];
    in.mWeight2 = in.arrWeight2[0];
    in.mWeight3 = in.arrWeight3[0];
    in.mWeight4 = in.arrWeight4[0];
    in.oBestModelInfo = s;
    in.dAlphaLevel = 0.05;
    return in;
}

// SSE of the least-squares line through (x, y): an independent closed form.
double lineSSE(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0, syy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
        syy += (y[i] - my) * (y[i] - my);
    }
    // Syy - Sxy^2 / Sxx is the error left after the best line. For x = 1, 2, 3 and y = 1, 2, 4
    // this is 4.667 - 9 / 2 = 0.167. The x values must not all be equal, or Sxx is 0.
    return syy - sxy * sxy / sxx;
}

const std::vector<Line> kTwoLines = {{1.0, 0.10, 0.05}, {1.2, 0.10, 0.05}};
const std::vector<Line> kThreeLines = {{1.0, 0.10, 0.05}, {1.2, 0.10, 0.05}, {0.8, 0.12, 0.05}};

}  // namespace

TEST(MultipleGroupComparabilityTest, DegreesOfFreedomWithoutBendmarks)
{
    struct Case {
        int32_t modelType;
        const std::vector<Line>* lines;
        int32_t numeratorDF;
        int32_t denominatorDF;
    };
    // n = 12 per group, k = 0: identical lines (L = 2) (2G - 2, N - 2G); parallel (L = G + 1) (G - 1, N - 2G).
    const Case cases[] = {
        {1, &kTwoLines, 2, 20},
        {2, &kTwoLines, 1, 20},
        {1, &kThreeLines, 4, 30},
        {2, &kThreeLines, 2, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.modelType) + " G " + std::to_string(c.lines->size()));
        const BendMkActionData d = makeGroups(*c.lines, 12);
        const auto in = makeInput(d, makeSettings(0, 2, 20, c.modelType));
        MultipleGroupComparabilityTest_ModelOutput out;
        MultipleGroupComparabilityTest test;
        int32_t fits = 0;
        test.RunTest(out, in, fits, nullptr);
        const ComparabilityTestResults& r = out.oTestResults;
        EXPECT_EQ(0, r.lK);
        EXPECT_EQ(c.numeratorDF, r.lNumeratorDF);
        EXPECT_EQ(c.denominatorDF, r.lDenominatorDF);
        EXPECT_EQ(20, r.lNumAllPerm);
        EXPECT_EQ(0.05, r.dAlpha);
        // p-value: the share of the statistics at least as large as the observed one, from the SSE table.
        const int32_t G = static_cast<int32_t>(c.lines->size());
        // The p-value is rebuilt here from the table of errors. Row 1 of mSSE is the fit of all
        // groups together, rows 2 to G + 1 are the separate group fits, and column 1 is the
        // observed data.
        int32_t atLeast = 0;
        double F0 = 0.0;
        for (int32_t p = 1; p <= 20; ++p) {
            double sep = 0.0;
            for (int32_t i = 2; i <= G + 1; ++i) sep += test.mSSE(i, p);
            // F compares the error added by the common model, per numerator degree of freedom,
            // with the error of the separate fits, per denominator degree. Two groups of 12 with
            // identical lines give 2 * 2 - 2 = 2 and 24 - 4 = 20.
            const double F = ((test.mSSE(1, p) - sep) / c.numeratorDF) / (sep / c.denominatorDF);
            // F0 has to be set before the comparison on the next line, so that the observed data
            // count themselves. The smallest possible p-value is therefore 1 / 20, not 0.
            if (p == 1) F0 = F;
            if (F >= F0) ++atLeast;
        }
        EXPECT_DOUBLE_EQ(F0, r.dF);
        EXPECT_DOUBLE_EQ(atLeast / 20.0, r.dPValue);
        // A p-value equal to the level rejects. This matters here, because with 20 data sets the
        // smallest p-value is exactly 0.05.
        EXPECT_EQ(!(r.dPValue > 0.05), r.bRejected);
    }
}

TEST(MultipleGroupComparabilityTest, StatisticsAgainstIndependentLeastSquares)
{
    // Identical lines, k = 0, two groups: every fit is a least-squares line, and with 2 numerator
    // degrees of freedom the F tail is (1 + 2F/d)^(-d/2) exactly.
    const BendMkActionData d = makeGroups(kTwoLines, 12);
    const auto in = makeInput(d, makeSettings(0, 2, 25, 1));
    MultipleGroupComparabilityTest_ModelOutput out;
    MultipleGroupComparabilityTest test;
    int32_t fits = 0;
    test.RunTest(out, in, fits, nullptr);
    const ComparabilityTestResults& r = out.oTestResults;
    // The closed form below holds for 2 numerator degrees of freedom only, so the test must stop
    // if there are others.
    ASSERT_EQ(2, r.lNumeratorDF);
    ASSERT_EQ(20, r.lDenominatorDF);
    EXPECT_NEAR(std::pow(1.0 + 2.0 * r.dF / 20.0, -10.0), r.dPFromDistrib, 1e-9);

    // The x values 1 to 12 appear once per group, in row order. The first twelve therefore serve
    // as the x values of either group further down.
    std::vector<double> xs;
    for (int g = 0; g < 2; ++g)
        for (int t = 1; t <= 12; ++t) xs.push_back(t);
    // Replicate 0 is the observed data and 24 the last of the 25 data sets, so both ends of the
    // table are covered.
    for (int32_t p : {0, 1, 7, 24}) {
        SCOPED_TRACE("replicate " + std::to_string(p));
        // The responses count fits and replicates from 0, while mSSE counts both from 1, which
        // explains the + 1 in the comparisons. Fit 0 is the one over all groups.
        const ColumnVector& all = test.arrResponsesPerFit[0][p];
        std::vector<double> y(all.Store(), all.Store() + all.Nrows());
        EXPECT_NEAR(lineSSE(xs, y), test.mSSE(1, p + 1), 1e-9);
        for (int32_t g = 1; g <= 2; ++g) {
            const ColumnVector& part = test.arrResponsesPerFit[g][p];
            std::vector<double> yg(part.Store(), part.Store() + part.Nrows());
            std::vector<double> xg(xs.begin(), xs.begin() + 12);
            EXPECT_NEAR(lineSSE(xg, yg), test.mSSE(g + 1, p + 1), 1e-9);
            // The group's replicate is its rows of the whole replicate.
            EXPECT_EQ(all(12 * (g - 1) + 5), part(5));
        }
    }
}

TEST(MultipleGroupComparabilityTest, SameDataSamePermutationsWhateverTheGeneratorBefore)
{
    const BendMkActionData d = makeGroups(kTwoLines, 12);
    auto in = makeInput(d, makeSettings(1, 2, 30, 2));
    MultipleGroupComparabilityTest_ModelOutput a, b;
    MultipleGroupComparabilityTest ta, tb;
    int32_t fits = 0;
    ta.RunTest(a, in, fits, nullptr);
    // A different seed in the input must have no effect, because the test sets its own seed before
    // it permutes.
    in.oBestModelInfo.cRandomZeroToOne.SetSeed(99u);
    tb.RunTest(b, in, fits, nullptr);
    EXPECT_EQ(a.oTestResults.dF, b.oTestResults.dF);
    EXPECT_EQ(a.oTestResults.dPValue, b.oTestResults.dPValue);
    for (int32_t p = 1; p <= 30; ++p) EXPECT_EQ(ta.mSSE(1, p), tb.mSSE(1, p));

    // The state after the test: seed 7160, then 29 permutations x 12 positions x 1 exchange.
    ClassesRandomFuns::RandomZeroToOne expected;
    expected.SetSeed(7160u);
    // The 30 data sets include the observed one, which needs no draws, so 29 * 12 * 1 = 348
    // numbers are used. Advancing a new generator by that many must lead to the same state and
    // read position.
    for (int i = 0; i < 29 * 12 * 1; ++i) expected.Generate();
    int32_t ie = 0, ia = 0, ib = 0;
    EXPECT_EQ(stateOf(expected, ie), stateOf(a.oRandom, ia));
    EXPECT_EQ(ie, ia);
    EXPECT_EQ(stateOf(expected, ie), stateOf(b.oRandom, ib));
    EXPECT_EQ(ie, ib);
    EXPECT_EQ(348, MultipleGroupComparabilityTest::permutationDraws(d.capcvX, 30));
}

TEST(MultipleGroupComparabilityTest, SingleGroupGivesNoStatistic)
{
    const BendMkActionData d = makeGroups({{1.0, 0.1, 0.05}}, 12);
    const auto in = makeInput(d, makeSettings(0, 2, 20, 2));
    MultipleGroupComparabilityTest_ModelOutput out;
    MultipleGroupComparabilityTest test;
    int32_t fits = 0;
    test.RunTest(out, in, fits, nullptr);
    // With one group the common fit and the group's own fit are the same, so one run serves both
    // rows of cvSSE.
    EXPECT_EQ(1, fits);
    // Zero numerator degrees of freedom leave no F to compute. The result then carries a p-value
    // of 0 and counts as rejected, so a caller must not read this as evidence that groups differ.
    EXPECT_EQ(0, out.oTestResults.lNumeratorDF);
    EXPECT_EQ(0.0, out.oTestResults.dPValue);
    EXPECT_TRUE(out.oTestResults.bRejected);
    EXPECT_EQ(-1e30, out.oTestResults.dPFromDistrib);
    ASSERT_EQ(2, out.oGroupResults.cvSSE.Nrows());
    EXPECT_EQ(out.oGroupResults.cvSSE(1), out.oGroupResults.cvSSE(2));
    EXPECT_GT(out.oGroupResults.cvSSE(1), 0.0);
}

TEST(MultipleGroupComparabilityTest, CachedFitsAreReusedAndOnlyRunFitsCounted)
{
    const BendMkActionData d = makeGroups(kTwoLines, 12);
    const auto in = makeInput(d, makeSettings(1, 2, 5, 2));
    MultipleGroupComparabilityTest test;

    int32_t fits = 0;
    MultipleGroupComparabilityTest_ModelOutput first;
    test.RunTest(first, in, fits, nullptr);
    EXPECT_EQ(3, fits);

    // The output doubles as the cache: results already present on entry are taken over instead of
    // being fitted again. The counter adds up over calls, so it staying at 3 means that no fit
    // ran.
    MultipleGroupComparabilityTest_ModelOutput again = first;  // complete entries of a cache of G + 1
    test.RunTest(again, in, fits, nullptr);
    EXPECT_EQ(3, fits);
    EXPECT_EQ(first.oGroupResults.cvSSE(1), again.oGroupResults.cvSSE(1));
    EXPECT_EQ(first.oTestResults.dF, again.oTestResults.dF);

    MultipleGroupComparabilityTest_ModelOutput wrongSize = first;
    // A cache of 2 entries does not match the G + 1 = 3 that two groups need, so it is not used at
    // all, and three fits run: 3 + 3 = 6.
    wrongSize.oGroupResults.arrBestModelOutput.initialize(2);
    test.RunTest(wrongSize, in, fits, nullptr);
    EXPECT_EQ(6, fits);

    MultipleGroupComparabilityTest_ModelOutput partial;
    partial.oGroupResults.arrBestModelOutput.initialize(3);
    // Slot 2 belongs to the second group. Only the common fit and the first group's fit are
    // missing, so the counter goes from 6 to 8. The same result appears as cvSSE(3), which counts
    // from 1.
    partial.oGroupResults.arrBestModelOutput[2] = first.oGroupResults.arrBestModelOutput[2];
    test.RunTest(partial, in, fits, nullptr);
    EXPECT_EQ(8, fits);
    EXPECT_EQ(first.oGroupResults.cvSSE(3), partial.oGroupResults.cvSSE(3));
}

TEST(MultipleGroupComparabilityTest, SkippedRefitsLeaveTheSameFitsAndGenerator)
{
    for (const auto* lines : {&kTwoLines, &kThreeLines}) {
        SCOPED_TRACE(lines->size());
        const BendMkActionData d = makeGroups(*lines, 12);
        const auto in = makeInput(d, makeSettings(1, 2, 40, 2));
        MultipleGroupComparabilityTest_ModelOutput full, skip;
        MultipleGroupComparabilityTest tf, ts;
        int32_t nf = 0, ns = 0;
        tf.RunTest(full, in, nf, nullptr);
        // RunGroupFits stands in for RunTest when only the fits are wanted. It must report the
        // same number of fits and leave both generators as if the permutations had been drawn,
        // because a search that mixes the two calls depends on it.
        ts.RunGroupFits(skip, in, ns, nullptr);
        EXPECT_EQ(nf, ns);
        EXPECT_EQ(full.oGroupResults.lCommonK, skip.oGroupResults.lCommonK);
        ASSERT_EQ(full.oGroupResults.cvSSE.Nrows(), skip.oGroupResults.cvSSE.Nrows());
        for (int32_t i = 1; i <= full.oGroupResults.cvSSE.Nrows(); ++i)
            EXPECT_EQ(full.oGroupResults.cvSSE(i), skip.oGroupResults.cvSSE(i));
        int32_t i1 = 0, i2 = 0;
        EXPECT_EQ(stateOf(full.oRandom, i1), stateOf(skip.oRandom, i2));
        EXPECT_EQ(i1, i2);
        EXPECT_EQ(stateOf(full.oGroupResults.oRandom, i1), stateOf(skip.oGroupResults.oRandom, i2));
        EXPECT_EQ(i1, i2);
    }
}

TEST(MultipleGroupComparabilityTest, FewerThanTwoPermutationsAreRefused)
{
    const BendMkActionData d = makeGroups(kTwoLines, 12);
    // The count includes the observed data, so 1 would leave no permuted data set to compare with.
    for (int32_t P : {1, 0}) {
        const auto in = makeInput(d, makeSettings(0, 2, P, 2));
        MultipleGroupComparabilityTest_ModelOutput out;
        MultipleGroupComparabilityTest test;
        int32_t fits = 0;
        try {
            test.RunTest(out, in, fits, nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const BmException& e) {
            EXPECT_EQ("Number of permutations of the comparability test (value=" + std::to_string(P) +
                          ") is out of range, at least 2 (the observed data and one permuted data set).",
                      std::string(e.GetErrorMessage()));
        }
        EXPECT_EQ(0, fits);
    }
}

TEST(MultipleGroupComparabilityTest, CancelledBeforeTheFirstFit)
{
    const BendMkActionData d = makeGroups(kTwoLines, 12);
    const auto in = makeInput(d, makeSettings(0, 2, 10, 2));
    RecordingTracker tracker(true);
    MultipleGroupComparabilityTest_ModelOutput out;
    MultipleGroupComparabilityTest test;
    int32_t fits = 0;
    // A cancelled run returns normally instead of throwing. The results keep their defaults, lK =
    // -1 and rejected, so the rejection flag alone does not tell whether a test took place.
    test.RunTest(out, in, fits, &tracker);
    EXPECT_EQ(0, fits);
    EXPECT_EQ(-1, out.oTestResults.lK);
    EXPECT_TRUE(out.oTestResults.bRejected);
    EXPECT_EQ("Job Cancelled.", tracker.text);
}

TEST(ComparabilityTestResults, DefaultsAndPrint)
{
    ComparabilityTestResults r;
    BmString text;
    r.print(text);
    EXPECT_STREQ("\n--- Results of Comparability Test ---\n   ----- lK = -1, lNumeratorDF =-1, lDenominatorDF =-1, "
                 "lNumAllPerm =0, dPValue =-1.000000, dAlpha =-1.000000, dF =-inf, dPFromDistrib =-inf, "
                 "bRejected =true\n",
                 text.GetCString());
    r.lK = 3;
    r.oRandom.SetSeed(5u);
    ComparabilityTestResults copy(r);
    EXPECT_EQ(3, copy.lK);
    // The copy was made before any draw, so one draw from each generator must give the same
    // number. This shows that the copy takes the generator's state along.
    EXPECT_DOUBLE_EQ(r.oRandom.Generate(), copy.oRandom.Generate());
}

TEST(MultipleGroupComparabilityTest, CopyIsAFreshObject)
{
    MultipleGroupComparabilityTest t;
    t.bKeepXOrigin = true;
    t.mSSE.ReSize(2, 2);
    // Copying gives an object in its initial state: neither the option nor the table of errors is
    // taken over. Code that copies a test object has to set its options again.
    MultipleGroupComparabilityTest c(t);
    EXPECT_FALSE(c.bKeepXOrigin);
    EXPECT_EQ(0, c.mSSE.Nrows());
    const MultipleGroupComparabilityTest_ModelInfo info;
    EXPECT_EQ(0.05, info.dAlphaLevel);
    EXPECT_EQ(0, info.arrWeight1.GetSize());
}
