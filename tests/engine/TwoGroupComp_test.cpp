// Tests of the pairwise comparison pass: one block per listed pair in the listed order, placeholders, failed pairs, progress and cancellation.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bmCalculator.h"
#include "tests/support/BmTestSupport.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "results/bmTable.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/results/bmResultsTestSupport.h"

using engine_test::TestRng;

namespace {

constexpr int32_t kObs = 12;

// The run tracker as the comparison pass sees it: texts and positions are
// recorded; cancellation is switched on when the process text names the
// given pair ordinal (" : 2 of").
class RunTracker : public BmNullProgress {
public:
    std::vector<std::string> texts;
    std::vector<int32_t> positions;
    std::string cancelOn;
    bool cancelled = false;
    BmNullProgress sub;
    BmProgressInterface* AcquireSubProgressInterface() override { return &sub; }
    bool GetIsCancelled() const override { return cancelled; }
    void SetProcessText(const char* t) override
    {
        texts.emplace_back(t != nullptr ? t : "");
        if (!cancelOn.empty() && texts.back().find(cancelOn) != std::string::npos) cancelled = true;
    }
    void SetPosition(int32_t p) override { positions.push_back(p); }
};

using bm_test::V;

using bm_test::Texts;

// By-group data: x = 2000 + i (or shifted), a line with noise.
struct Group {
    Matrix X, Y, SE;
    ColumnVector W;
};

Group MakeGroup(double a, double b, double xStart, uint64_t seed, int32_t m = kObs)
{
    TestRng rng(seed);
    Group g{Matrix(m, 2), Matrix(m, 1), Matrix(m, 1), ColumnVector(m)};
    for (int32_t i = 1; i <= m; ++i) {
        const double x = xStart + i - 1;
        g.X(i, 1) = 1.0;
        g.X(i, 2) = x;
        g.Y(i, 1) = a + b * (x - 2000.0) + 0.05 * rng.Normal();
        g.SE(i, 1) = 0.1 + 0.001 * i;
        g.W(i) = 1.0;
    }
    return g;
}

// A written run head over the given by-groups and listed pairs, and a
// calculator loaded with the by-groups, as run control leaves them.
struct Pass {
    bmtest::TempDir dir;
    std::unique_ptr<bmCalcHandler> handler;
    std::unique_ptr<bmCalculator> calc;
    std::vector<Group> groups;
    std::vector<std::string> levelLabels;
    std::string path;

    Pass(const std::vector<Group>& g, const std::vector<std::pair<int, int>>& pairs, int32_t nGroupsLoaded = -1,
         const std::function<void(bmSession&)>& configure = {})
        : groups(g)
    {
        for (size_t i = 0; i < g.size(); ++i) levelLabels.push_back("Level " + std::string(1, char('A' + i)));
        bmSession s = bmtest::MakeSession(dir, {levelLabels}, bmSession::COMPARE_PAIRWISE);
        s.SetInt(bmSession::MIN_BENDMARKS, 0);
        s.SetInt(bmSession::MAX_BENDMARKS, 1);
        s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
        s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
        s.SetInt(bmSession::NUM_PERMUTATIONS, 9);
        s.SetInt(bmSession::PAIRWISE_PERMUTATIONS, 9);
        s.SetInt(bmSession::PAIRWISE_TYPE, bmSession::PAIRWISE_PARALLEL);
        s.SetBool(bmSession::LOG_LINEAR, false);
        if (configure) configure(s);
        handler = std::make_unique<bmCalcHandler>(&s);
        bmCombos combos(1);
        BmVector<bool> flags;
        BmVector<BmString> labels;
        for (size_t i = 0; i < g.size(); ++i) {
            combos.AddCombination(V({static_cast<int>(i) + 1}));
            flags.AddElement(true);
            labels.AddElement("");
        }
        for (const auto& p : pairs) combos.AddComparison(V({p.first, p.second}));
        handler->SetValidCohorts(flags, labels);
        handler->SetCombos(&combos);
        path = dir.File("run.bmo");
        handler->SetOutFile(path.c_str());
        handler->WriteSession();
        handler->WriteCombos();
        // The cohorts' blocks come first, as run control writes them.
        for (size_t i = 0; i < g.size(); ++i) {
            bmCalcData cohort;
            cohort.SetCohortLabel(combos.GetCohortLabelEachLevel(static_cast<int>(i), handler->GetSession()));
            handler->WriteCohortCalcData(&cohort);
        }
        calc = std::make_unique<bmCalculator>(0, handler.get());
        std::vector<const Matrix*> X, Y, SE;
        std::vector<const ColumnVector*> W;
        for (const Group& gr : groups) {
            X.push_back(&gr.X);
            Y.push_back(&gr.Y);
            W.push_back(&gr.W);
            SE.push_back(&gr.SE);
        }
        const int32_t n = nGroupsLoaded >= 0 ? nGroupsLoaded : static_cast<int32_t>(groups.size());
        calc->SetTwoGroupMatrices(n, groups[0].X.Nrows(), X.data(), Y.data(), W.data(), SE.data());
    }

    ColumnVector BestFits(std::vector<double> v) const
    {
        if (v.empty()) v.assign(groups.size(), 0.0);
        ColumnVector c(static_cast<int32_t>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
        return c;
    }

    static BmVector<bool> Valid(std::vector<bool> v)
    {
        BmVector<bool> out;
        for (bool b : v) out.AddElement(b);
        return out;
    }

    // Closes the file as run control does and reads every comparison block back.
    std::vector<bmCalcData> Finish()
    {
        handler->WriteOffsets();
        handler->WriteNumericData();
        handler->CloseOutFile();
        BmNullProgress quiet;
        bmCalcHandler reader(path.c_str(), &quiet);
        std::vector<bmCalcData> out;
        for (int j = 0; j < reader.GetNumComparisonOffsets(); ++j) {
            bmCalcData d;
            reader.GetComparisonCalcData(j, &d);
            out.push_back(d);
        }
        return out;
    }
};

std::vector<std::string> Labels(const Pass& p, int a, int b) { return {p.levelLabels[a], p.levelLabels[b]}; }

} // namespace

// Every listed pair gives one block, in the listed order, whatever its outcome:
// a computed comparison, the placeholder of a pair with an invalid member, and
// a pair whose second member was measured at other x values.
TEST(TwoGroupComp, OneBlockPerPairInListedOrderWithPlaceholders)
{
    std::vector<Group> g = {MakeGroup(1.0, 0.5, 2000, 1), MakeGroup(1.0, 0.5, 2000, 2), MakeGroup(3.0, -0.2, 2000, 3),
                            MakeGroup(1.0, 0.5, 2001, 4)};
    Pass pass(g, {{1, 0}, {0, 2}, {0, 3}, {0, 1}});
    RunTracker run;
    EXPECT_FALSE(pass.calc->TwoGroupComp("unused", &run, pass.BestFits({}), Pass::Valid({true, true, false, true})));
    EXPECT_EQ(pass.calc->glNComparisons, 4);

    const std::vector<bmCalcData> blocks = pass.Finish();
    ASSERT_EQ(blocks.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {Labels(pass, 1, 0), Labels(pass, 0, 2),
                                                            Labels(pass, 0, 3), Labels(pass, 0, 1)};
    for (size_t j = 0; j < blocks.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(Texts(blocks[j].GetCohortLabel()), expected[j]);
        EXPECT_TRUE(blocks[j].IsCohortComparison());
    }
    // Computed pairs: one model per k, the comparison test last.
    for (size_t j : {size_t(0), size_t(3)}) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(blocks[j].GetIsThisAGoodCohort());
        EXPECT_EQ(blocks[j].GetNumModels(), 2);
        ASSERT_GE(blocks[j].GetNumFTests(), 1);
        EXPECT_EQ(blocks[j].GetFTest(blocks[j].GetNumFTests() - 1).GetAltNumBM(), 1);
    }

    // Invalid member: the placeholder shows both series, nothing fitted.
    const bmCalcData& bad = blocks[1];
    EXPECT_FALSE(bad.GetIsThisAGoodCohort());
    EXPECT_STREQ(bad.GetCohortBadDescriptionUnmarked(), "One or more of the comparison cohorts is invalid.");
    ASSERT_EQ(bad.GetNumModels(), 1);
    const Matrix& graph = bad.GetModel(0).GetGraphMatrix();
    ASSERT_EQ(graph.Nrows(), 2 * kObs);
    for (int32_t i = 1; i <= kObs; ++i) {
        EXPECT_EQ(graph(i, 1), g[0].X(i, 2));
        EXPECT_EQ(graph(i, 2), g[0].Y(i, 1));
        EXPECT_EQ(graph(kObs + i, 2), g[2].Y(i, 1));
        EXPECT_EQ(graph(kObs + i, 4), g[2].SE(i, 1));
    }
    EXPECT_EQ(bad.GetNumFTests(), 0);

    // Other x values than by-group 0: a bad comparison that says so.
    const bmCalcData& shifted = blocks[2];
    EXPECT_FALSE(shifted.GetIsThisAGoodCohort());
    const std::string why = shifted.GetCohortBadDescriptionUnmarked();
    EXPECT_NE(why.find("By-group 3 has other values of the independent variable than by-group 0"), std::string::npos)
        << why;
    EXPECT_NE(why.find("observation 1: 2001 instead of 2000"), std::string::npos) << why;
    EXPECT_EQ(shifted.GetNumModels(), 1);
}

// A pair whose comparison model fails is stored with the error and the pass goes
// on with the next pair.
TEST(TwoGroupComp, FailedPairIsStoredAndThePassGoesOn)
{
    std::vector<Group> g = {MakeGroup(1.0, 0.5, 2000, 5), MakeGroup(1.2, 0.5, 2000, 6), MakeGroup(1.0, 0.1, 2000, 7)};
    Pass pass(g, {{0, 1}, {1, 2}});
    RunTracker run;
    // By-group 0's best fit asks for more bendmarks than the search can place.
    pass.calc->TwoGroupComp("", &run, pass.BestFits({20, 0, 0}), Pass::Valid({true, true, true}));
    const std::vector<bmCalcData> blocks = pass.Finish();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(blocks[0].GetIsThisAGoodCohort());
    const std::string why = blocks[0].GetCohortBadDescriptionUnmarked();
    EXPECT_NE(why.find("Number of bendmarks (value=20)"), std::string::npos) << why;
    EXPECT_EQ(Texts(blocks[0].GetCohortLabel()), Labels(pass, 0, 1));
    EXPECT_EQ(blocks[0].GetNumModels(), 1);
    EXPECT_TRUE(blocks[1].GetIsThisAGoodCohort());
    EXPECT_EQ(Texts(blocks[1].GetCohortLabel()), Labels(pass, 1, 2));
}

// The comparison test uses the larger of the members' own best fits when it
// exceeds the restricted model's choice.
TEST(TwoGroupComp, LargerBestFitOfTheMembersSetsTheTestedBendmarks)
{
    std::vector<Group> g = {MakeGroup(1.0, 0.5, 2000, 8), MakeGroup(1.0, 0.5, 2000, 9)};
    struct Case {
        double a, b;
        int expected;
    } cases[] = {{2.0, 3.0, 3}, {3.0, 2.0, 3}, {2.9, 2.0, 2}, {2.0, 2.0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        Pass pass(g, {{0, 1}});
        RunTracker run;
        pass.calc->TwoGroupComp("", &run, pass.BestFits({c.a, c.b}), Pass::Valid({true, true}));
        const std::vector<bmCalcData> blocks = pass.Finish();
        ASSERT_EQ(blocks.size(), 1u);
        const bmFTest& test = blocks[0].GetFTest(blocks[0].GetNumFTests() - 1);
        EXPECT_EQ(test.GetNullNumBM(), c.expected);
        // Parallel: 2k + 1 numerator and 2n - 2(2k + 2) denominator degrees of freedom.
        EXPECT_EQ(test.GetStandardDegFdmNum(), 2 * c.expected + 1);
        EXPECT_EQ(test.GetDegFdmDenom(), 2 * kObs - 2 * (2 * c.expected + 2));
    }
}

TEST(TwoGroupComp, ProgressTextsAndUnits)
{
    std::vector<Group> g = {MakeGroup(1.0, 0.5, 2000, 10), MakeGroup(1.0, 0.5, 2000, 11),
                            MakeGroup(1.0, 0.4, 2000, 12)};
    Pass pass(g, {{0, 1}, {0, 2}, {1, 2}});
    RunTracker run;
    pass.calc->TwoGroupComp("", &run, pass.BestFits({}), Pass::Valid({true, true, true}));
    ASSERT_EQ(run.texts.size(), 3u);
    EXPECT_EQ(run.texts[0], "Processing comparison between By-group 0 and 1 : 1 of 3");
    EXPECT_EQ(run.texts[2], "Processing comparison between By-group 1 and 2 : 3 of 3");
    // 1000 units per by-group first, then 1000 per comparison.
    EXPECT_EQ(run.positions, (std::vector<int32_t>{4000, 5000, 6000}));
    EXPECT_EQ(pass.Finish().size(), 3u);
}

// Cancelled during the second of five pairs: that pair ends with "Canceling...",
// the rest are not computed, and five blocks are still written.
TEST(TwoGroupComp, CancellationWritesEveryBlockWithoutComputing)
{
    std::vector<Group> g = {MakeGroup(1.0, 0.5, 2000, 13), MakeGroup(1.0, 0.5, 2000, 14),
                            MakeGroup(1.0, 0.4, 2000, 15)};
    Pass pass(g, {{0, 1}, {0, 2}, {1, 2}, {1, 0}, {2, 0}});
    RunTracker run;
    run.cancelOn = " : 2 of 5";
    pass.calc->TwoGroupComp("", &run, pass.BestFits({}), Pass::Valid({true, true, true}));
    EXPECT_EQ(run.texts, (std::vector<std::string>{"Processing comparison between By-group 0 and 1 : 1 of 5",
                                                   "Processing comparison between By-group 0 and 2 : 2 of 5",
                                                   "Canceling..."}));
    ASSERT_FALSE(run.positions.empty());
    EXPECT_EQ(run.positions.back(), (3 + 5) * 1000);
    const std::vector<bmCalcData> blocks = pass.Finish();
    ASSERT_EQ(blocks.size(), 5u);
    // The record is left as the second pair left it.
    for (size_t j = 2; j < 5; ++j) EXPECT_EQ(Texts(blocks[j].GetCohortLabel()), Labels(pass, 0, 2));
}

TEST(TwoGroupComp, RefusesFewerThanTwoByGroupsAndIgnoresAnEmptyList)
{
    std::vector<Group> g = {MakeGroup(1.0, 0.5, 2000, 16), MakeGroup(1.0, 0.5, 2000, 17)};
    {
        Pass pass(g, {{0, 1}}, 1);
        RunTracker run;
        std::string message;
        try {
            pass.calc->TwoGroupComp("", &run, pass.BestFits({}), Pass::Valid({true, true}));
        } catch (const BmException& e) {
            message = e.GetErrorMessage();
        }
        EXPECT_EQ(message, "Not enough byGroups to compare.");
        EXPECT_EQ(pass.handler->GetNumComparisonOffsets(), 0);
    }
    {
        Pass pass(g, {});
        RunTracker run;
        EXPECT_FALSE(pass.calc->TwoGroupComp("", &run, pass.BestFits({}), Pass::Valid({true, true})));
        EXPECT_TRUE(run.texts.empty());
        EXPECT_EQ(pass.handler->GetNumComparisonOffsets(), 0);
    }
}

// Synthetic pairs of m = 10 observations tested with one bendmark: the
// degrees of freedom of each kind and the decisions the permutation test
// reaches on pairs that are coincident, parallel or different.
TEST(TwoGroupComp, DegreesOfFreedomAndDecisionsOnSyntheticPairs)
{
    const int32_t m = 10;
    const std::vector<Group> g = {MakeGroup(1.0, 0.5, 2000, 21, m), MakeGroup(1.0, 0.5, 2000, 22, m),
                                  MakeGroup(2.0, 0.5, 2000, 23, m), MakeGroup(1.0, 0.1, 2000, 24, m)};
    struct Case {
        const char* name;
        int32_t kind;
        int pair;  // the second member; the first is by-group 0
        int df1, df2;
        bool reject;
    } cases[] = {
        {"coincident pair, coincident test", bmSession::PAIRWISE_COINCIDENT, 1, 4, 12, false},
        {"parallel pair, coincident test", bmSession::PAIRWISE_COINCIDENT, 2, 4, 12, true},
        {"parallel pair, parallel test", bmSession::PAIRWISE_PARALLEL, 2, 3, 12, false},
        {"different slopes, parallel test", bmSession::PAIRWISE_PARALLEL, 3, 3, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(g, {{0, c.pair}}, -1, [&](bmSession& s) {
            s.SetInt(bmSession::PAIRWISE_TYPE, c.kind);
            s.SetInt(bmSession::PAIRWISE_PERMUTATIONS, 199);
        });
        RunTracker run;
        pass.calc->TwoGroupComp("", &run, pass.BestFits({1, 1, 1, 1}), Pass::Valid({true, true, true, true}));
        const std::vector<bmCalcData> blocks = pass.Finish();
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_TRUE(blocks[0].GetIsThisAGoodCohort()) << blocks[0].GetCohortBadDescriptionUnmarked();
        const bmFTest& t = blocks[0].GetFTest(blocks[0].GetNumFTests() - 1);
        EXPECT_EQ(t.GetNullNumBM(), 1);
        EXPECT_EQ(t.GetStandardDegFdmNum(), c.df1);
        EXPECT_EQ(t.GetDegFdmDenom(), c.df2);
        EXPECT_EQ(t.GetNumPerm(), 200);
        EXPECT_EQ(t.GetPermPVal() <= 0.05, c.reject) << t.GetPermPVal();
        EXPECT_EQ(t.GetPValue() <= 0.05, c.reject) << t.GetPValue();
    }
}
