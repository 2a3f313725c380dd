// Tests of the cohort tree: the nodes of every kind of run, the filter's node tests, and the check rules.
#include "ui/output/bmCohortTree.h"

#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "presentation/bmOutputGraphManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using bm_fixture::Kind;

// An output file's tree built under a filter, from the facts the opening pass took (as the
// window builds it) or, with `bReadEach`, from each cohort's result read again.
struct TreeOf {
    // The order is fixed: the handler must be open before the opening pass can read the cohorts,
    // and the selection, run kind and facts must be in the tree before Build turns them into
    // records.
    TreeOf(const std::string& sPath, const Cohort_Display_Filter& filter, std::vector<bool> vSelected, bool bReadEach)
        : handler(sPath.c_str(), nullptr)
    {
        // The pass also runs when bReadEach is true, because it fills the session's observation
        // counts. The two ways of building then differ only in where the tree gets its results.
        std::vector<bmCohortTree::ResultFacts> vFacts = bmCohortTree::LoadSessionCohortNumberOfObservations(&handler, 8);
        graph.SetCalcHandler(&handler);
        // An empty list stands for "every cohort selected". It can only be filled in here, since
        // the number of base cohorts is known only from the opened file.
        if (vSelected.empty()) vSelected.assign(static_cast<size_t>(handler.GetNumBaseCohorts()), true);
        tree.Setup(&handler, &graph, bmCohortTree::RunKind::FromSession(*handler.GetSession()), vSelected);
        // Without this call the tree holds no facts and Build goes back to each cohort's result.
        // That is the reference the facts are compared with in the last test.
        if (!bReadEach) tree.SetResultFacts(std::move(vFacts));
        tree.Build(filter, nullptr, false);
    }
    // Declared first because the graph manager and the tree are both given its address. Members
    // are destroyed in reverse order, so the handler outlives them.
    bmCalcHandler handler;
    bmOutputGraphManager graph;
    bmCohortTree tree;
};

// A fixture output file opened as the window opens it, with its tree built under a filter.
struct Opened {
    // The default filter and empty selection give the full tree, whose record numbers are those of
    // the dumps in kTrees. The initializers run in member order: the directory, the file written
    // into it, the tree read from the file, then the references.
    explicit Opened(Kind kind, const Cohort_Display_Filter& filter = Cohort_Display_Filter(),
                    std::vector<bool> vSelected = {})
        : path(bm_fixture::WriteFixture(kind, dir.Path())), built(path, filter, std::move(vSelected), false),
          handler(built.handler), tree(built.tree)
    {
    }
    // Must stay ahead of path and built: the fixture is written into this directory during
    // construction, and the directory has to outlast the handler that reads from it.
    bm_test::TempDir dir;
    std::string path;
    TreeOf built;
    // Shortcuts into built, valid only as long as this object lives. They are declared after built
    // so that it exists when they are bound.
    bmCalcHandler& handler;
    bmCohortTree& tree;
};

// The fixtures' cohorts, models and final models (bmOutputFixtures.cpp), written out as
// the nodes the tree must show; each line: index, indent by level, [text as added],
// cohort, bendmarks, parent, grandparent, then the flags and indexes that are set and
// {full cohort name|name without bendmark}. Reviewed line by line against the fixtures.
struct TreeCase {
    Kind kind;
    // Cohorts shown over cohorts in the run. A comparison pair counts once on the left, so the
    // Parallel fixture with its two cohorts reads "Cohorts 1 / 2".
    const char* sCount;
    const char* sDump;
};
// For example, "11     [0 Bendmarks  ] c2 k0 p10 g9 box" is record 11: cohort 2, the model with 0
// bendmarks, parent record 10, grandparent record 9, with a check box. An index of -1 means none.
// The spaces inside the brackets belong to the text: the final model is padded with five instead
// of two, even in the MADWDFailure fixture, where it carries "madwd" and not "final".
const TreeCase kTrees[] = {
    {Kind::LogLinear, "Cohorts 1 / 1",
     R"(0 [All] c0 k-1 p-1 g-1 d0 jcr0 {All|All}
1   [0 Bendmarks  ] c0 k0 p0 g-1 box {All|All}
2   [1 Bendmark     ] c0 k1 p0 g-1 box final {All|All}
3   [2 Bendmarks  ] c0 k2 p0 g-1 box {All|All}
)"},
    {Kind::MinOneVarying, "Cohorts 2 / 2",
     R"(0 [Male  ] c0 k-1 p-1 g-1 d0 jcr0 {|Male}
1   [1 Bendmark  ] c0 k1 p0 g-1 box {Male|Male}
2   [2 Bendmarks     ] c0 k2 p0 g-1 box final {Male|Male}
3   [3 Bendmarks  ] c0 k3 p0 g-1 box madwd {Male|Male}
4 [Female  ] c1 k-1 p-1 g-1 d1 jcr1 {|Female}
5   [1 Bendmark     ] c1 k1 p4 g-1 box final {Female|Female}
)"},
    {Kind::Unusable, "Cohorts 2 / 2",
     R"(0 [1  ] c0 k-1 p-1 g-1 d0 jcr0 {|1}
1   [0 Bendmarks     ] c0 k0 p0 g-1 box final {1|1}
2   [1 Bendmark  ] c0 k1 p0 g-1 box {1|1}
3   [2 Bendmarks  ] c0 k2 p0 g-1 box {1|1}
4 [2    ] c1 k-1 p-1 g-1 d1 jcr1 {|2}
5   [Could Not Analyze Cohort  ] c1 k0 p4 g-1 box bad {2|2}
)"},
    {Kind::MADWDFailure, "Cohorts 1 / 1",
     R"(0 [All] c0 k-1 p-1 g-1 d0 jcr0 {All|All}
1   [0 Bendmarks  ] c0 k0 p0 g-1 box {All|All}
2   [1 Bendmark     ] c0 k1 p0 g-1 box madwd {All|All}
3   [2 Bendmarks  ] c0 k2 p0 g-1 box {All|All}
)"},
    {Kind::Parallel, "Cohorts 1 / 2",
     R"(0 [Male vs Female  ] c0 k-1 p-1 g-1 vs1/1 {Male|Male vs Female}
1   [Parallel     ] c0 k-1 p0 g-1 final combined vs1/1 {Male|Parallel}
2     [0 Bendmarks  ] c0 k0 p1 g0 box combined vs1/1 {Male|Male vs Female}
3     [1 Bendmark     ] c0 k1 p1 g0 box final combined vs1/1 {Male|Male vs Female}
4     [2 Bendmarks  ] c0 k2 p1 g0 box combined vs1/1 {Male|Male vs Female}
5   [Not Parallel  ] c0 k-1 p0 g-1 np vs1/1 {Male|Not Parallel}
6     [Male - 0 Bendmarks  ] c0 k0 p5 g0 box np vs1/1 for0 {Male|Male vs Female}
7     [Male - 1 Bendmark     ] c0 k1 p5 g0 box final-dark np vs1/1 for0 {Male|Male vs Female}
8     [Male - 2 Bendmarks  ] c0 k2 p5 g0 box np vs1/1 for0 {Male|Male vs Female}
9     [Female - 0 Bendmarks  ] c0 k0 p5 g0 box np vs1/1 for1 {Male|Male vs Female}
10     [Female - 1 Bendmark     ] c0 k1 p5 g0 box final-dark np vs1/1 for1 {Male|Male vs Female}
11     [Female - 2 Bendmarks  ] c0 k2 p5 g0 box np vs1/1 for1 {Male|Male vs Female}
)"},
    {Kind::Coincident, "Cohorts 1 / 2",
     R"(0 [Male vs Female  ] c0 k-1 p-1 g-1 vs1/1 {Male|Male vs Female}
1   [Coincident  ] c0 k-1 p0 g-1 combined vs1/1 {Male|Coincident}
2     [0 Bendmarks  ] c0 k0 p1 g0 box combined vs1/1 {Male|Male vs Female}
3     [1 Bendmark     ] c0 k1 p1 g0 box final-dark combined vs1/1 {Male|Male vs Female}
4     [2 Bendmarks  ] c0 k2 p1 g0 box combined vs1/1 {Male|Male vs Female}
5   [Not Coincident     ] c0 k-1 p0 g-1 final np vs1/1 {Male|Not Coincident}
6     [Male - 0 Bendmarks  ] c0 k0 p5 g0 box np vs1/1 for0 {Male|Male vs Female}
7     [Male - 1 Bendmark     ] c0 k1 p5 g0 box final np vs1/1 for0 {Male|Male vs Female}
8     [Male - 2 Bendmarks  ] c0 k2 p5 g0 box np vs1/1 for0 {Male|Male vs Female}
9     [Female - 0 Bendmarks  ] c0 k0 p5 g0 box np vs1/1 for1 {Male|Male vs Female}
10     [Female - 1 Bendmark     ] c0 k1 p5 g0 box final np vs1/1 for1 {Male|Male vs Female}
11     [Female - 2 Bendmarks  ] c0 k2 p5 g0 box np vs1/1 for1 {Male|Male vs Female}
)"},
    {Kind::Jump6, "Cohorts 1 / 1",
     R"(0 [All] c0 k-1 p-1 g-1 d0 jcr0 {All|All}
1   [Jump Model: 0 Bendmarks  ] c0 k0 p0 g-1 box jcr0 j0 {All|Jump Model}
2   [Jump Model: 1 Bendmark     ] c0 k1 p0 g-1 box final jcr0 j0 {All|Jump Model}
3   [CR Model: 0 Bendmarks  ] c0 k0 p0 g-1 box jcr1 j1 {All|CR Model}
4   [CR Model: 1 Bendmark     ] c0 k1 p0 g-1 box final jcr1 j1 {All|CR Model}
5   [Standard Bendmark Model: 0 Bendmarks  ] c0 k0 p0 g-1 box jcr2 j2 {All|Standard Bendmark Model}
6   [Standard Bendmark Model: 1 Bendmark     ] c0 k1 p0 g-1 box final jcr2 j2 {All|Standard Bendmark Model}
)"},
    {Kind::Delay, "Cohorts 1 / 1",
     R"(0 [All] c0 k-1 p-1 g-1 d0 jcr0 {All|All}
1   [Delay: 0 Bendmarks  ] c0 k0 p0 g-1 box delay d0 {All|Delay}
2   [Delay: 1 Bendmark     ] c0 k1 p0 g-1 box final delay d0 {All|Delay}
3   [Delay: 2 Bendmarks  ] c0 k2 p0 g-1 box delay d0 {All|Delay}
4   [Non-Delay: 0 Bendmarks  ] c0 k0 p0 g-1 box non-delay d1 {All|Non-Delay}
5   [Non-Delay: 1 Bendmark  ] c0 k1 p0 g-1 box non-delay d1 {All|Non-Delay}
6   [Non-Delay: 2 Bendmarks     ] c0 k2 p0 g-1 box final non-delay d1 {All|Non-Delay}
)"},
    {Kind::JumpDelay, "Cohorts 1 / 1",
     R"(0 [All] c0 k-1 p-1 g-1 d0 jcr0 {All|All}
1   [Delay  ] c0 k-1 p0 g-1 d0 jcr0 {|Delay}
2     [Jump Model: 0 Bendmarks  ] c0 k0 p1 g0 box delay both0 j0 {All|Jump Model}
3     [Jump Model: 1 Bendmark     ] c0 k1 p1 g0 box final delay both0 j0 {All|Jump Model}
4   [Non-Delay  ] c0 k-1 p0 g-1 d0 jcr0 {|Non-Delay}
5     [Jump Model: 0 Bendmarks  ] c0 k0 p4 g0 box non-delay both1 j0 {All|Jump Model}
6     [Jump Model: 1 Bendmark     ] c0 k1 p4 g0 box final non-delay both1 j0 {All|Jump Model}
)"},
    {Kind::Clustering, "Cohorts 2 / 2",
     R"(0 [00-19  ] c0 k-1 p-1 g-1 d0 jcr0 {|00-19}
1   [0 Bendmarks  ] c0 k0 p0 g-1 box {00-19|00-19}
2   [1 Bendmark     ] c0 k1 p0 g-1 box final {00-19|00-19}
3 [20-39, 40+  ] c1 k-1 p-1 g-1 d1 jcr1 {|20-39, 40+}
4   [0 Bendmarks  ] c1 k0 p3 g-1 box {20-39, 40+|20-39, 40+}
5   [1 Bendmark     ] c1 k1 p3 g-1 box final {20-39, 40+|20-39, 40+}
)"},
    {Kind::ByVarsFormats, "Cohorts 4 / 4",
     R"(0 [Male  ] c0 k-1 p-1 g-1 d0 jcr0 {|Male}
1   [White  ] c0 k-1 p0 g-1 d0 jcr0 {|White}
2     [0 Bendmarks  ] c0 k0 p1 g0 box {Male / White|White}
3     [1 Bendmark     ] c0 k1 p1 g0 box final {Male / White|White}
4     [2 Bendmarks  ] c0 k2 p1 g0 box {Male / White|White}
5   [Black  ] c1 k-1 p0 g-1 d1 jcr1 {|Black}
6     [0 Bendmarks     ] c1 k0 p5 g0 box final {Male / Black|Black}
7     [1 Bendmark  ] c1 k1 p5 g0 box {Male / Black|Black}
8     [2 Bendmarks  ] c1 k2 p5 g0 box {Male / Black|Black}
9 [Female  ] c2 k-1 p-1 g-1 d2 jcr2 {|Female}
10   [White  ] c2 k-1 p9 g-1 d2 jcr2 {|White}
11     [0 Bendmarks  ] c2 k0 p10 g9 box {Female / White|White}
12     [1 Bendmark  ] c2 k1 p10 g9 box {Female / White|White}
13     [2 Bendmarks     ] c2 k2 p10 g9 box final {Female / White|White}
14   [Black  ] c3 k-1 p9 g-1 d3 jcr3 {|Black}
15     [0 Bendmarks  ] c3 k0 p14 g9 box {Female / Black|Black}
16     [1 Bendmark     ] c3 k1 p14 g9 box final {Female / Black|Black}
17     [2 Bendmarks  ] c3 k2 p14 g9 box {Female / Black|Black}
)"},
};

// Compares the whole dump as one string, so a change in padding, order, flags or any index fails
// the case. The tests further down refer to records by these numbers, so a change here usually
// means changing them too.
TEST(CohortTree, NodesOfEveryKindOfRun)
{
    for (const TreeCase& c : kTrees) {
        SCOPED_TRACE(bm_fixture::KindName(c.kind));
        Opened o(c.kind);
        EXPECT_EQ(o.tree.CountText(), c.sCount);
        EXPECT_EQ(o.tree.Dump(), c.sDump);
    }
}

// Goes over AllKinds() instead of the table above, so a fixture without a written-out dump still
// has its structure checked.
TEST(CohortTree, EveryFixtureBuilds)
{
    for (Kind k : bm_fixture::AllKinds()) {
        SCOPED_TRACE(bm_fixture::KindName(k));
        Opened o(k);
        // Keeps the loop below from passing on an empty tree, where it would check nothing.
        EXPECT_GT(o.tree.Count(), 0);
        // Every parent comes before its children and lies one level up.
        for (const Cohort_Tree_Storage& r : o.tree.Records())
            if (r.giParentIndex >= 0) {
                // The guard on giParentIndex matters for the cast as well: -1, the mark of a
                // top-level record, would turn into a huge index as size_t.
                EXPECT_EQ(o.tree.Records()[static_cast<size_t>(r.giParentIndex)].giTreeLevel, r.giTreeLevel - 1);
            }
    }
}

// The selection list is indexed by base cohort, not by tree record. An excluded cohort keeps its
// grouping node but shows one "Excluded By User" record in place of its models.
TEST(CohortTree, ExcludedCohortShowsExcludedByUser)
{
    // Cohort 1 (Male / Black) marked as not selected by the user.
    Opened o(Kind::ByVarsFormats, Cohort_Display_Filter(), {true, false, true, true});
    // Records 0 to 4 are Male, its White group and White's three models, and 5 is the Black group,
    // so 6 is the first record under the excluded cohort.
    const Cohort_Tree_Storage& r = o.tree.Records()[6];
    EXPECT_EQ(r.gsText, "Excluded By User ");
    // An excluded cohort carries the bad-cohort icon along with its own, so code that tests only
    // the first flag cannot tell excluded from invalid.
    EXPECT_TRUE(r.gbShowBadCohortIcon);
    EXPECT_TRUE(r.gbShowExcludedByUserIcon);
    EXPECT_EQ(r.giBendmarkIndex, 0);
    Cohort_Display_Filter noExcluded;
    noExcluded.bViewExcludedCohorts = false;
    // With its only record filtered out, the Black group goes as well. Female therefore moves up
    // from record 9 to record 5, and the count drops to 3 while the total stays 4.
    Opened hidden(Kind::ByVarsFormats, noExcluded, {true, false, true, true});
    EXPECT_EQ(hidden.tree.CountText(), "Cohorts 3 / 4");
    EXPECT_EQ(hidden.tree.Records()[5].gsText, "Female  ");
}

// Each block sets a few fields of an otherwise default filter. Records are numbered after
// filtering, so the indexes and parents expected here differ from those in kTrees.
TEST(CohortTree, FilterChoosesNodes)
{
    Cohort_Display_Filter finalOnly;
    finalOnly.iValidCohortsToView = Cohort_Display_Filter::FinalSelectedModel;
    {
        // Male's 3-bendmark model fails MADWD: "Fails MADWD" (on) decides for it, not the choice.
        Opened o(Kind::MinOneVarying, finalOnly);
        // Male's 1-bendmark model and Female's place after it show the renumbering: Female moves
        // from record 4 to 3, and her model's parent index follows it.
        EXPECT_EQ(o.tree.Dump(), "0 [Male  ] c0 k-1 p-1 g-1 d0 jcr0 {|Male}\n"
                                 "1   [2 Bendmarks     ] c0 k2 p0 g-1 box final {Male|Male}\n"
                                 "2   [3 Bendmarks  ] c0 k3 p0 g-1 box madwd {Male|Male}\n"
                                 "3 [Female  ] c1 k-1 p-1 g-1 d1 jcr1 {|Female}\n"
                                 "4   [1 Bendmark     ] c1 k1 p3 g-1 box final {Female|Female}\n");
        Cohort_Display_Filter noMADWD = finalOnly;
        noMADWD.bViewInvalidModels = false;
        // The failing 3-bendmark model goes, which leaves two grouping nodes with one final model
        // each.
        EXPECT_EQ(Opened(Kind::MinOneVarying, noMADWD).tree.Count(), 4);
    }
    {
        // The final model fails MADWD: shown only while "Fails MADWD" is on, whatever the choice.
        Opened shown(Kind::MADWDFailure, finalOnly);
        EXPECT_EQ(shown.tree.Dump(), "0 [All] c0 k-1 p-1 g-1 d0 jcr0 {All|All}\n"
                                     "1   [1 Bendmark     ] c0 k1 p0 g-1 box madwd {All|All}\n");
        Cohort_Display_Filter f = finalOnly;
        f.bViewInvalidModels = false;
        Opened hidden(Kind::MADWDFailure, f);
        // Grouping nodes live only as long as something below them is shown, so even "All"
        // disappears once its last model is hidden.
        EXPECT_EQ(hidden.tree.Count(), 0);
        EXPECT_EQ(hidden.tree.CountText(), "Cohorts 0 / 1");
    }
    {
        Cohort_Display_Filter filter;
        filter.iValidCohortsToView = Cohort_Display_Filter::SpecificModel;
        filter.iSpecificModelBendmarkIndex = 2;
        // Needed for the dump below: a model that fails MADWD is governed by this flag and not by
        // the specific-model choice, so Male's 3-bendmark model would otherwise appear beside the
        // 2-bendmark one.
        filter.bViewInvalidModels = false;
        Opened o(Kind::MinOneVarying, filter);
        // Female has no model of 2 bendmarks: it and its grouping node go.
        EXPECT_EQ(o.tree.Dump(), "0 [Male  ] c0 k-1 p-1 g-1 d0 jcr0 {|Male}\n"
                                 "1   [2 Bendmarks     ] c0 k2 p0 g-1 box final {Male|Male}\n");
        EXPECT_EQ(o.tree.CountText(), "Cohorts 1 / 2");
    }
    {
        Cohort_Display_Filter text;
        text.sFilterText = "male";
        // The match ignores case and accepts any part of a label, so "male" also finds "Female"
        // and all four cohorts stay. "FEM" below finds only the two Female cohorts.
        EXPECT_EQ(Opened(Kind::ByVarsFormats, text).tree.CountText(), "Cohorts 4 / 4");
        text.sFilterText = "FEM";
        EXPECT_EQ(Opened(Kind::ByVarsFormats, text).tree.CountText(), "Cohorts 2 / 4");
    }
    {
        Cohort_Display_Filter f;
        f.bViewSpecificByVars = true;
        // Names and values are paired by position: Sex is Female and Race is Black. Both have to
        // hold, which leaves cohort 3 alone.
        f.lstSpecificByVarNames = std::vector<std::string>{"Sex", "Race"};
        f.lstSpecificByVarValues = std::vector<std::string>{"Female", "Black"};
        Opened o(Kind::ByVarsFormats, f);
        EXPECT_EQ(o.tree.CountText(), "Cohorts 1 / 4");
        EXPECT_EQ(o.tree.Records()[0].gsText, "Female  ");
        EXPECT_EQ(o.tree.Records()[1].gsText, "Black  ");
    }
    {
        Cohort_Display_Filter noInvalid;
        noInvalid.bViewInvalidCohorts = false;
        Opened o(Kind::Unusable, noInvalid);
        EXPECT_EQ(o.tree.CountText(), "Cohorts 1 / 2");
        // The first cohort's grouping node and its three models. The cohort that could not be
        // analyzed goes together with its own grouping node.
        EXPECT_EQ(o.tree.Count(), 4);
    }
    {
        // Only the selected relationship of each pair under "Final Selected Model".
        Opened par(Kind::Parallel, finalOnly);
        // The "Not Parallel" branch disappears although it has final-dark models, because those
        // are the finals of the relationship that was not selected.
        EXPECT_EQ(par.tree.Dump(), "0 [Male vs Female  ] c0 k-1 p-1 g-1 vs1/1 {Male|Male vs Female}\n"
                                   "1   [Parallel     ] c0 k-1 p0 g-1 final combined vs1/1 {Male|Parallel}\n"
                                   "2     [1 Bendmark     ] c0 k1 p1 g0 box final combined vs1/1 {Male|Male vs Female}\n");
    }
}

// Parent and grandparent links are positions in the record list, so removing a record must lower
// every link that points past it as well as shift the records.
TEST(CohortTree, RemovingARecordRenumbersTheOnesAfterIt)
{
    Opened o(Kind::ByVarsFormats);
    // Confirms the starting link, so the 8 expected below can only come from the renumbering.
    ASSERT_EQ(o.tree.Records()[10].giParentIndex, 9);
    o.tree.RemoveRecord(5);
    // The former record 10 ("White" under "Female") is now 9, its parent 8.
    EXPECT_EQ(o.tree.Records()[9].gsText, "White  ");
    EXPECT_EQ(o.tree.Records()[9].giParentIndex, 8);
    // This was record 11, White's 0-bendmark model under Female, with parent 10 and grandparent 9.
    // Both links drop by one.
    EXPECT_EQ(o.tree.Records()[10].giParentIndex, 9);
    EXPECT_EQ(o.tree.Records()[10].giGrandParentIndex, 8);
}

// ---------------------------------------------------------------- display filter

TEST(CohortDisplayFilter, DefaultsCopyAndDifferences)
{
    // The tests that open a fixture without a filter rely on these defaults to show every node, so
    // a changed default would also break the dumps in kTrees.
    const Cohort_Display_Filter f;
    EXPECT_TRUE(f.bViewValidCohorts && f.bViewInvalidCohorts && f.bViewExcludedCohorts && f.bViewInvalidModels);
    EXPECT_TRUE(f.bEnableInvalidCohorts && f.bEnableExcludedCohorts && f.bEnableInvalidModels);
    EXPECT_EQ(f.iValidCohortsToView, 0);
    EXPECT_EQ(f.iSpecificModelBendmarkIndex, 0);
    EXPECT_FALSE(f.bViewSpecificByVars);
    EXPECT_TRUE(f.bViewMultipleCohortsSimultaneouslyEnabled);
    EXPECT_FALSE(f.bViewMultipleCohortsSimultaneously);
    EXPECT_TRUE(f.sFilterText.empty());
    // The lists are optional, and an absent list is not the same as an empty one: one of the
    // changes below sets an empty list and must count as a difference.
    EXPECT_FALSE(f.lstSpecificByVarNames.has_value());

    Cohort_Display_Filter a;
    a.lstSpecificByVarNames = std::vector<std::string>{"Sex"};
    a.lstSpecificByVarValues = std::vector<std::string>{"Male"};
    Cohort_Display_Filter b(a);
    EXPECT_FALSE(a.IsValueDifferent(b));
    (*b.lstSpecificByVarValues)[0] = "Female";
    EXPECT_EQ((*a.lstSpecificByVarValues)[0], "Male");  // element by element, not shared
    EXPECT_TRUE(a.IsValueDifferent(b));

    using Change = void (*)(Cohort_Display_Filter&);
    // Each entry changes exactly one field, so the traced index names the field that
    // IsValueDifferent overlooked. A field added to the filter needs an entry here to be covered.
    const Change changes[] = {
        [](Cohort_Display_Filter& x) { x.bViewValidCohorts = false; },
        [](Cohort_Display_Filter& x) { x.bEnableInvalidModels = false; },
        [](Cohort_Display_Filter& x) { x.iValidCohortsToView = 2; },
        [](Cohort_Display_Filter& x) { x.iSpecificModelBendmarkIndex = 3; },
        [](Cohort_Display_Filter& x) { x.bViewSpecificByVars = true; },
        [](Cohort_Display_Filter& x) { x.bViewMultipleCohortsSimultaneously = true; },
        [](Cohort_Display_Filter& x) { x.sFilterText = "a"; },
        [](Cohort_Display_Filter& x) { x.lstSpecificByVarNames = std::vector<std::string>{}; },
        [](Cohort_Display_Filter& x) { x.lstSpecificByVarValues = std::vector<std::string>{"x"}; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // A fresh filter for each change, since changes that piled up would hide a field that is
        // not compared.
        Cohort_Display_Filter c;
        changes[i](c);
        EXPECT_TRUE(c.IsValueDifferent(Cohort_Display_Filter()));
    }
}

// Tests the rule for a single model without building a tree. The kind of node picks which flag
// decides, and the choice of models matters only for a valid cohort's model that passes MADWD.
TEST(CohortDisplayFilter, ModelTest)
{
    struct Case {
        bool bValid, bInvalid, bExcluded, bMADWD;
        // A choice of 0 shows all valid models, 1 only the final one, and 2 only the model with
        // iSpecific bendmarks. The last row shows that -1 matches none of them and hides the
        // model.
        int iChoice, iSpecific;
        int iFinal, k;
        // A cohort can be both bad and excluded, and then the excluded flag decides: the second
        // row is hidden with bExcluded off although bInvalid is on.
        bool bBadCohort, bExcludedCohort, bFails;
        bool bShown;
    };
    // Two rows with choice 2 and specific index 3: final 1 with k 3 is shown, final 3 with k 1 is
    // hidden, so the final model plays no part in that choice. With choice 1, k 2 is hidden when
    // the final is 1 and shown when it is 2.
    const Case cases[] = {
        // kind decides first: excluded, invalid, fails MADWD, valid
        {true, true, true, true, 0, 0, 1, 0, true, true, false, true},
        {true, true, false, true, 0, 0, 1, 0, true, true, false, false},
        {true, false, true, true, 0, 0, 1, 0, true, false, false, false},
        {false, true, true, true, 0, 0, 1, 0, true, false, false, true},
        // a final model that fails MADWD: its own flag only
        {true, true, true, true, 1, 0, 1, 1, false, false, true, true},
        {true, true, true, false, 1, 0, 1, 1, false, false, true, false},
        {true, true, true, false, 0, 0, 1, 2, false, false, true, false},
        // valid models by the choice
        {true, true, true, true, 0, 0, 1, 2, false, false, false, true},
        {false, true, true, true, 0, 0, 1, 2, false, false, false, false},
        {true, true, true, true, 1, 0, 1, 2, false, false, false, false},
        {true, true, true, true, 1, 0, 2, 2, false, false, false, true},
        {true, true, true, true, 2, 3, 1, 3, false, false, false, true},
        {true, true, true, true, 2, 3, 3, 1, false, false, false, false},
        {true, true, true, true, -1, 0, 1, 1, false, false, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Cohort_Display_Filter f;
        f.bViewValidCohorts = c.bValid;
        f.bViewInvalidCohorts = c.bInvalid;
        f.bViewExcludedCohorts = c.bExcluded;
        f.bViewInvalidModels = c.bMADWD;
        f.iValidCohortsToView = c.iChoice;
        f.iSpecificModelBendmarkIndex = c.iSpecific;
        EXPECT_EQ(f.ShowDisplayFilterCohortBM(c.iFinal, c.k, c.bBadCohort, c.bExcludedCohort, c.bFails), c.bShown);
    }
}

// Covers the text test, the by-variable test, the summary text and the error for uneven lists.
TEST(CohortDisplayFilter, LabelTestAndSummary)
{
    Cohort_Display_Filter f;
    f.sFilterText = "male";
    // One matching label is enough, so "Female" passes for the pair on the next line. With a
    // filter text set, an empty label list has nothing to match and is hidden.
    EXPECT_TRUE(f.ShowDisplayFilterCohortByVar({"Male"}, true, true));
    EXPECT_TRUE(f.ShowDisplayFilterCohortByVar({"Female", "White"}, true, true));
    EXPECT_FALSE(f.ShowDisplayFilterCohortByVar({"Both"}, true, true));
    EXPECT_FALSE(f.ShowDisplayFilterCohortByVar({}, true, true));
    // The second argument turns the text test off: "Both" failed above and passes here.
    EXPECT_TRUE(f.ShowDisplayFilterCohortByVar({"Both"}, false, true));

    Cohort_Display_Filter g;
    g.bViewSpecificByVars = true;
    // Race is listed twice on purpose. Values of the same variable are alternatives, while
    // different variables must all match: Female with White or Black passes, Male / White fails on
    // Sex and Female / Asian fails on Race.
    g.lstSpecificByVarNames = std::vector<std::string>{"Sex", "Race", "Race"};
    g.lstSpecificByVarValues = std::vector<std::string>{"Female", "White", "Black"};
    EXPECT_TRUE(g.ShowDisplayFilterCohortByVar({"Female", "White"}, true, true));
    EXPECT_TRUE(g.ShowDisplayFilterCohortByVar({"Female", "Black"}, true, true));
    EXPECT_FALSE(g.ShowDisplayFilterCohortByVar({"Male", "White"}, true, true));
    EXPECT_FALSE(g.ShowDisplayFilterCohortByVar({"Female", "Asian"}, true, true));
    // A cohort that has no label for one of the filtered variables does not pass.
    EXPECT_FALSE(g.ShowDisplayFilterCohortByVar({"Female"}, true, true));
    // With the third argument false the by-variable test is skipped, so the Male / White cohort
    // refused above is shown.
    EXPECT_TRUE(g.ShowDisplayFilterCohortByVar({"Male", "White"}, true, false));
    // One Sex value times two Race values gives 2 cohorts. With the first argument false the lists
    // are ignored and the text says "All".
    EXPECT_EQ(g.GetSelectedByVarNames(true, false), "2 Cohorts Selected");
    EXPECT_EQ(g.GetSelectedByVarNames(false, false), "All Cohorts Selected");

    Cohort_Display_Filter four;
    four.lstSpecificByVarNames = std::vector<std::string>{"Sex", "Sex", "Sex", "Sex"};
    four.lstSpecificByVarValues = std::vector<std::string>{"a", "b", "c", "d"};
    // With the second argument true the summary counts pairs: four values give 4 * 3 / 2 = 6. With
    // false it counts the four cohorts themselves.
    EXPECT_EQ(four.GetSelectedByVarNames(true, true), "6 Cohorts Selected");
    EXPECT_EQ(four.GetSelectedByVarNames(true, false), "4 Cohorts Selected");

    // The copy has its own lists, so shortening one of them leaves g as it was.
    Cohort_Display_Filter bad = g;
    bad.lstSpecificByVarValues->pop_back();
    try {
        // Three names against two values cannot be paired, so the method must throw instead of
        // reading past the shorter list. FAIL records a failure if it returns normally.
        bad.ShowDisplayFilterCohortByVar({"Female", "White"}, true, true);
        FAIL() << "uneven lists accepted";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(),
                     "The by-variable filter holds 3 names but 2 values; both lists must be as long.");
        EXPECT_NE(std::string(e.GetCallpath()).find("ShowDisplayFilterCohortByVar()"), std::string::npos);
    }
}

// ---------------------------------------------------------------- checks

std::vector<int> Checked(const bmCohortTree& t) { return t.CheckedRecords(); }

// SetCohortIndex checks the default models of the chosen cohort: the final model, or one for each
// series or sub-model when the run has several.
TEST(CohortTreeChecks, DefaultModelsPerKindOfRun)
{
    // Record numbers from the dumps above.
    struct Case {
        Kind kind;
        int iCohort;
        std::vector<int> vChecked;
    };
    // In MADWDFailure the final model is record 2, but failing MADWD costs it the final flag, so
    // the default falls back to record 1, the cohort's first model.
    const Case cases[] = {
        {Kind::LogLinear, 0, {2}},             // the final selected model
        {Kind::ByVarsFormats, 1, {6}},         // Male / Black: final 0 bendmarks
        {Kind::MADWDFailure, 0, {1}},          // final fails MADWD: no final icon, the first record
        {Kind::Unusable, 1, {5}},              // the invalid cohort's one node
        {Kind::Delay, 0, {2, 6}},              // each series' final model
        {Kind::Jump6, 0, {2, 4, 6}},           // one per sub-model
        {Kind::JumpDelay, 0, {3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bm_fixture::KindName(c.kind));
        Opened o(c.kind);
        o.tree.SetCohortIndex(c.iCohort);
        EXPECT_EQ(Checked(o.tree), c.vChecked);
    }
}

// Each block opens its own fixture, while the clicks within a block build on one another, so their
// order matters. The record numbers are those of kTrees.
TEST(CohortTreeChecks, ClickRules)
{
    {
        Opened o(Kind::ByVarsFormats);
        o.tree.SetCohortIndex(0);
        EXPECT_FALSE(o.tree.Click(1));  // a grouping node has no check box
        // Record 16 is the 1-bendmark model of Female / Black. The click replaces the default
        // check of cohort 0 and makes cohort 3 the current one.
        EXPECT_TRUE(o.tree.Click(16));
        EXPECT_EQ(Checked(o.tree), std::vector<int>({16}));
        EXPECT_EQ(o.tree.GetCohortIndex(), 3);
        EXPECT_EQ(o.tree.GetBendmarkIndex(), 1);
        o.tree.Click(16);  // clicking the checked model again keeps it
        EXPECT_EQ(Checked(o.tree), std::vector<int>({16}));
    }
    {
        Opened o(Kind::Delay);
        o.tree.SetCohortIndex(0);
        // The block starts with records 2 and 6 checked, the final model of each series.
        o.tree.Click(1);  // another delay model: replaces the delay check, keeps the non-delay one
        EXPECT_EQ(Checked(o.tree), std::vector<int>({1, 6}));
        o.tree.Click(1);  // unchecks it: not the only check
        EXPECT_EQ(Checked(o.tree), std::vector<int>({6}));
        o.tree.Click(6);  // the only check stays
        EXPECT_EQ(Checked(o.tree), std::vector<int>({6}));
        o.tree.Click(3);  // with at most one check, the other series' final model joins
        EXPECT_EQ(Checked(o.tree), std::vector<int>({3, 6}));
        EXPECT_EQ(o.tree.GetDelayBendmarkIndex(), 2);
        EXPECT_EQ(o.tree.GetNonDelayBendmarkIndex(), 2);
        // With two series there is no single bendmark number. Callers have to ask for the delay
        // and the non-delay index separately.
        EXPECT_EQ(o.tree.GetBendmarkIndex(), -1);
    }
    {
        Opened o(Kind::Jump6);
        o.tree.SetCohortIndex(0);
        // Record 3 is the CR model with 0 bendmarks. It replaces record 4, the other CR model, and
        // leaves the checks of the two other sub-models alone.
        o.tree.Click(3);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({2, 3, 6}));
        EXPECT_EQ(o.tree.GetJCRBendmarkIndex(1), 0);
        EXPECT_TRUE(o.tree.IsJCRBendmarkChecked(2));
    }
    {
        Opened o(Kind::Parallel);
        // Parallel is the selected relationship here, so the default is its final combined model,
        // record 3, and the relationship index is 0.
        o.tree.SetComparisonDefaultBendmarkPosition(0, 1);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({3}));
        EXPECT_EQ(o.tree.GetComparisonRelationshipIndex(), 0);
        EXPECT_EQ(o.tree.GetComparisonCohortIndex(), 1);
        EXPECT_EQ(o.tree.GetComparisonCohortActualIndex(), 1);
        EXPECT_EQ(o.tree.GetComparisonBendmarkIndex(), 1);
        EXPECT_EQ(o.tree.GetCurrentComparisonCohortName(), "Female");
        // One cohort's model: the other cohort's final model joins, the combined one goes.
        o.tree.Click(6);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({6, 10}));
        EXPECT_EQ(o.tree.GetComparisonRelationshipIndex(), 1);
        // This follows record 10, the model with 1 bendmark of the comparison cohort Female, and
        // not the clicked Male model, which has 0.
        EXPECT_EQ(o.tree.GetComparisonBendmarkIndex(), 1);
        // Another model of the same cohort replaces its model, the other cohort's stays.
        o.tree.Click(8);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({8, 10}));
        o.tree.Click(4);  // a combined model alone
        EXPECT_EQ(Checked(o.tree), std::vector<int>({4}));
    }
    {
        Opened o(Kind::Coincident);
        // Here "Not Coincident" is the selected relationship, so the default is a pair: the final
        // model of each cohort, records 7 and 10.
        o.tree.SetComparisonDefaultBendmarkPosition(-1, -1);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({7, 10}));
    }
    {
        Opened o(Kind::ByVarsFormats);
        // In this view checks add up across cohorts instead of replacing one another.
        o.tree.SetMultiView(true);
        o.tree.Click(2);
        o.tree.Click(12);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({2, 12}));
        o.tree.SetCohortIndex(3);  // nothing in the multiple-model view
        EXPECT_EQ(Checked(o.tree), std::vector<int>({2, 12}));
        // Taken before Build, which makes new records with no checks. The rebuild uses the same
        // filter, so the restored checks land on the same record numbers.
        const auto stored = o.tree.StoreCurrentTreeSelections();
        o.tree.Build(Cohort_Display_Filter(), nullptr, false);
        EXPECT_TRUE(Checked(o.tree).empty());
        o.tree.RestoreStoredTreeSelections(stored);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({2, 12}));
        // Record 9 is the Female group. All six models below it get checked, the groups at 10 and
        // 14 are skipped because they have no box, and the check on record 2 outside the subtree
        // stays.
        o.tree.SetSubtreeChecks(9, true);
        EXPECT_EQ(Checked(o.tree), std::vector<int>({2, 11, 12, 13, 15, 16, 17}));
        o.tree.SetAllChecks(false);
        EXPECT_EQ(o.tree.GetNumberOfTreeChecks(), 0);
    }
}

TEST(CohortTreeChecks, BendmarkNumberAndNavigation)
{
    Opened o(Kind::ByVarsFormats);
    o.tree.SetCohortIndex(2);
    // Looks among the current cohort's models: cohort 2 is Female / White, whose 0-bendmark model
    // is record 11.
    o.tree.SetBendmarkIndex(0);
    EXPECT_EQ(Checked(o.tree), std::vector<int>({11}));
    o.tree.SetBendmarkIndex(7);  // no such model: unchanged
    EXPECT_EQ(Checked(o.tree), std::vector<int>({11}));
    // Next and Previous step over records without a check box and wrap at both ends.
    struct Step {
        int iFrom;
        bool bForward;
        int iTo;
    };
    // Forward from 17, the last record, wraps to the start and passes the groups 0 and 1 to reach
    // 2. Forward from 4 passes the group at 5 to reach 6.
    const Step steps[] = {{17, true, 2}, {2, false, 17}, {4, true, 6}, {6, false, 4}, {0, true, 2}, {0, false, 17}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.iFrom);
        EXPECT_EQ(o.tree.NextCheckable(s.iFrom, s.bForward), s.iTo);
    }
    // Without a starting record there is nowhere to step from, and the answer is -1.
    EXPECT_EQ(o.tree.NextCheckable(-1, true), -1);
    EXPECT_EQ(o.tree.GetCohortName(3), "Female / Black");
    // The fixture has four cohorts, so 9 is out of range and is simply not valid.
    EXPECT_FALSE(o.tree.IsValidCohort(9));
    EXPECT_EQ(o.tree.GetFirstValidCohortIndex(), 0);
    // Cohort 2 is still the current one, with models of 0, 1 and 2 bendmarks.
    EXPECT_EQ(o.tree.GetNumBendmarksForCurrentCohort(), 3);
}

}  // namespace

// The readers of the opening pass follow the threads of the settings: one per 500 cohorts,
// never more than the threads, one for a setting of one.
TEST(CohortTree, TheOpeningPassReadsOnNoMoreReadersThanTheThreads)
{
    // The division rounds down, the threads cap it, and 1 is the least: 2400 cohorts give 4, cut
    // to 3 by three threads; 10000 give 20, cut to 8; 499 give 0, raised to 1. A setting of 0
    // threads also ends at 1.
    struct Case {
        int nCohorts, nThreads, nReaders;
    } cases[] = {{2400, 1, 1}, {2400, 3, 3}, {2400, 8, 4}, {10000, 8, 8}, {10000, 1, 1},
                 {499, 8, 1},  {1000, 8, 2}, {0, 8, 1},    {10000, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nCohorts) + " cohorts, " + std::to_string(c.nThreads) + " threads");
        EXPECT_EQ(bmCohortTree::ObservationReaders(c.nCohorts, c.nThreads), c.nReaders);
    }
}

// Many cohorts are read on workers, each with its own reader of the file: the session gets
// every cohort's count in cohort order (12 observations each, as the fixture writes them),
// and a damaged record fails the load with the error one reader gives for it, after the
// counts of the cohorts before it; on one thread as on several.
TEST(CohortTree, TheObservationCountsOfManyCohortsComeInCohortOrder)
{
    // Large enough for the three thread settings below to give different numbers of readers: 1, 3
    // and 4, by the one-per-500 rule tested above.
    constexpr int kCohorts = 2400;
    bm_test::TempDir dir;
    const std::string path = bm_fixture::WriteManyCohorts(kCohorts, dir.Path());
    std::vector<std::vector<bool>> vGoodFlags;
    for (int nThreads : {1, 3, 8}) {
        SCOPED_TRACE(nThreads);
        // A new handler for each setting, so the counts come from this load and not from the one
        // before.
        bmCalcHandler handler(path.c_str(), nullptr);
        const std::vector<bmCohortTree::ResultFacts> vFacts =
            bmCohortTree::LoadSessionCohortNumberOfObservations(&handler, nThreads);
        const bmSession& s = *handler.GetSession();
        // Stops the test on a short list, since the loop on the next line indexes every cohort.
        ASSERT_EQ(s.GetNumCohortNumObservations(), kCohorts);
        for (int i = 0; i < kCohorts; ++i) ASSERT_EQ(s.GetNumObservationsThisCohort(i), 12) << i;
        vGoodFlags.emplace_back();
        for (const bmCohortTree::ResultFacts& f : vFacts) vGoodFlags.back().push_back(f.bGood);
        // Twice on the same read: the same list, not a longer one.
        bmCohortTree::LoadSessionCohortNumberOfObservations(&handler, nThreads);
        EXPECT_EQ(handler.GetSession()->GetNumCohortNumObservations(), kCohorts);
    }
    // The first entry is the single-threaded result. The other settings must give the same flags
    // in the same order.
    EXPECT_EQ(vGoodFlags[0], vGoodFlags[1]);
    EXPECT_EQ(vGoodFlags[0], vGoodFlags[2]);
    // A model count beyond what the file holds, in the record of a cohort in the middle.
    constexpr int kDamaged = 1300;
    int32_t offset = 0;
    {
        bmCalcHandler handler(path.c_str(), nullptr);
        // Read while the file is still intact. The scope closes this handler before the file is
        // written over.
        offset = handler.GetCohortOffset(kDamaged);
    }
    std::string bytes;
    {
        // Binary mode on both the read and the write, because a newline conversion would shift the
        // bytes and the record offset would no longer fit.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every byte of the record's head set: whatever count the reader takes first is refused.
    for (int k = 0; k < 64; ++k) bytes[static_cast<size_t>(offset + k)] = '\x7f';
    {
        // The text written back has its old length, so the offsets of all other cohorts still
        // hold.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string expected = "<no exception>";
    try {
        bmCalcHandler one(path.c_str(), nullptr);
        // Reading just the damaged cohort with one reader gives the message that every threaded
        // load below has to repeat.
        one.GetCohortCalcData(kDamaged);
    } catch (BmException& e) {
        expected = e.GetErrorMessage();
    }
    // If the damage went unnoticed, both sides below would hold the same placeholder and the
    // comparison would pass without testing anything.
    ASSERT_NE(expected, "<no exception>");
    for (int nThreads : {1, 3, 8}) {
        SCOPED_TRACE(nThreads);
        bmCalcHandler handler(path.c_str(), nullptr);
        std::string got = "<no exception>";
        try {
            // The error may arise on a worker, yet it has to reach this caller as the same
            // BmException.
            bmCohortTree::LoadSessionCohortNumberOfObservations(&handler, nThreads);
        } catch (BmException& e) {
            got = e.GetErrorMessage();
        }
        EXPECT_EQ(got, expected);
        // Cohorts 0 to 1299 come before the damaged one, which makes 1300 counts. They stay in the
        // session although the load failed.
        EXPECT_EQ(handler.GetSession()->GetNumCohortNumObservations(), kDamaged);
    }
}

// The facts the opening pass takes stand for the results themselves: over every kind of
// fixture and over real engine runs (with models failing MADWD, and a by-variable without
// value labels), under filters that hide and show invalid, excluded and failing nodes, the
// tree built from them has the nodes, texts, icons and indexes of one that reads each
// cohort's result again.
TEST(CohortTree, TheFactsOfTheOpeningPassBuildTheTreeEachResultsOwnReadBuilds)
{
    bm_test::TempDir dir;
    std::vector<std::string> vPaths;
    for (Kind k : bm_fixture::AllKinds()) vPaths.push_back(bm_fixture::WriteFixture(k, dir.Path()));
    // With the 8 threads TreeOf asks for, 1200 cohorts are read by two readers, so facts gathered
    // on more than one reader are compared as well.
    vPaths.push_back(bm_fixture::WriteManyCohorts(1200, dir.Path()));
    vPaths.push_back(ui_output_test::RunColorectal(nullptr, dir.Path(), "plain.bmo"));
    vPaths.push_back(ui_output_test::RunColorectal(
        [](bmSession& s) {
            s.SetBool(bmSession::MADWD_ON, true);
            s.SetDouble(bmSession::MADWD_PSI, 5.0);
        },
        dir.Path(), "madwd.bmo"));
    Cohort_Display_Filter all;
    Cohort_Display_Filter finalOnly;
    finalOnly.iValidCohortsToView = Cohort_Display_Filter::FinalSelectedModel;
    Cohort_Display_Filter noneFailing;
    noneFailing.bViewInvalidModels = false;
    noneFailing.bViewInvalidCohorts = false;
    noneFailing.bViewExcludedCohorts = false;
    const Cohort_Display_Filter* filters[] = {&all, &finalOnly, &noneFailing};
    // Collected over all paths and filters, because a single output need not contain a model that
    // fails MADWD.
    bool bAnyMADWD = false;
    for (const std::string& path : vPaths) {
        ASSERT_FALSE(path.empty());
        SCOPED_TRACE(path);
        for (const Cohort_Display_Filter* f : filters) {
            for (bool bExcludeFirst : {false, true}) {
                std::vector<bool> vSelected;
                if (bExcludeFirst) {
                    // Opened only to learn how many base cohorts the selection list needs. Without
                    // an exclusion the list stays empty and TreeOf selects them all.
                    bmCalcHandler h(path.c_str(), nullptr);
                    vSelected.assign(static_cast<size_t>(h.GetNumBaseCohorts()), true);
                    vSelected.front() = false;
                }
                // Each tree has its own handler on the same file, so neither can profit from
                // results the other has already read.
                TreeOf fromFacts(path, *f, vSelected, false);
                TreeOf readEach(path, *f, vSelected, true);
                EXPECT_EQ(fromFacts.tree.CountText(), readEach.tree.CountText());
                // The dump holds text, levels, links and flags, so equal strings mean that the two
                // trees agree record by record.
                EXPECT_EQ(fromFacts.tree.Dump(), readEach.tree.Dump());
                for (const Cohort_Tree_Storage& r : fromFacts.tree.Records()) bAnyMADWD = bAnyMADWD || r.gbShowInvalidModelIcon;
            }
        }
    }
    // The check covered models failing MADWD.
    EXPECT_TRUE(bAnyMADWD);
}
