// Tests of the output-file handler: write protocol, file layout, reading across versions, serving, rewriting, damage.
#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"
#include "results/bmComparabilityRatioInterval.h"

#include "tests/results/bmOutputFileFixtures.h"
#include "tests/results/bmResultsTestSupport.h"
#include "tests/results/tools/bmoDump.h"
#include "session/bmAAPCRanges.h"

#include <set>

using namespace bmtest;
using H = bmCalcHandler;


// ---------------------------------------------------------------- write protocol

TEST(bmCalcHandlerWriter, StateMachineMessages)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male"}});
    // A case takes a fresh handler, lets "before" bring it to a certain state, and then makes one
    // call that this state does not allow. The exact message is compared, since it tells the
    // caller which step is missing.
    struct Case {
        const char* name;
        std::function<void(H&)> before;
        std::function<void(H&)> action;
        const char* message;
        // The numbers follow the writing order: 0 before a file is set, 1 after SetOutFile, 2
        // after WriteSession, 3 after WriteCombos. A refused call must leave the number as
        // "before" made it.
        int stateAfter;
    } cases[] = {
        {"session first", [](H&) {}, [](H& h) { h.WriteSession(); },
         "You must call SetOutFile() before calling WriteSession().", 0},
        {"combos before session", [&](H& h) { h.SetOutFile(dir.File("o").c_str()); }, [](H& h) { h.WriteCombos(); },
         "You must call WriteSession() before calling WriteCombos().", 1},
        {"cluster space before session", [&](H& h) { h.SetOutFile(dir.File("o").c_str()); },
         [](H& h) { h.WriteSpaceForClusterNumbers(); },
         "You must call WriteSession() before calling WriteSpaceForClusterNumbers().", 1},
        {"result before combos",
         [&](H& h) {
             h.SetOutFile(dir.File("o").c_str());
             h.WriteSession();
         },
         [](H& h) { h.WriteCohortCalcData(); }, "You must call WriteCombos() before calling WriteCalcData().", 2},
        {"comparison before combos", [](H&) {}, [](H& h) { h.WriteComparisonCalcData(); },
         "You must call WriteCombos() before calling WriteCalcData().", 0},
        {"offsets before combos", [](H&) {}, [](H& h) { h.WriteOffsets(); },
         "You must call WriteCombos() before calling WriteOffsets().", 0},
        {"cluster numbers before combos", [](H&) {}, [](H& h) { h.WriteClusterNumbers(); },
         "You must call WriteCombos() before calling WriteClusterNumbers().", 0},
        {"numeric data before offsets", [](H&) {}, [](H& h) { h.WriteNumericData(); },
         "You must call WriteOffsets() before calling WriteNumericData().", 0},
        {"combos twice",
         [&](H& h) {
             h.SetOutFile(dir.File("o").c_str());
             h.WriteSession();
             h.WriteCombos();
         },
         [](H& h) { h.WriteCombos(); }, "You must call WriteSession() before calling WriteCombos().", 3},
        {"file set twice", [&](H& h) { h.SetOutFile(dir.File("o").c_str()); },
         [&](H& h) { h.SetOutFile(dir.File("p").c_str()); }, "You cannot call SetOutFile() if the file name is already set.", 1},
        {"null file name", [](H&) {}, [](H& h) { h.SetOutFile(nullptr); }, "Invalid file name received.", 0},
        {"file name before a file", [](H&) {}, [](H& h) {
             BmString n;
             h.GetFileName(&n);
         },
         "You must call SetOutFile() before calling GetFileName().", 0},
        {"combos after they were written",
         [&](H& h) {
             h.SetOutFile(dir.File("o").c_str());
             h.WriteSession();
             h.WriteCombos();
         },
         [](H& h) {
             // At this point the combinations are already in the file, so exchanging them would
             // leave the handler and the file in disagreement.
             bmCombos c(0);
             h.SetCombos(&c);
         },
         "You cannot call SetCombos() after the combos have been written to the file", 3},
        {"a by-group block missing",
         [&](H& h) {
             // Two combinations are announced but one result is written, so the offset table would
             // have an entry without a block. WriteOffsets is the step that compares the two
             // numbers.
             Catalogue cat = MakeCatalogue(2);
             h.SetValidCohorts(cat.flags, cat.labels);
             h.SetCombos(&cat.combos);
             h.SetOutFile(dir.File("o").c_str());
             h.WriteSession();
             h.WriteCombos();
             h.WriteCohortCalcData();
         },
         [](H& h) { h.WriteOffsets(); },
         "Number of by-variable value combinations does not match the number of CalcData Objects.", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H h(&s);
        c.before(h);
        try {
            c.action(h);
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
        }
        // The state is read after the exception, so a call that moves on before it checks its
        // precondition is caught here.
        EXPECT_EQ(h.GetState(), c.stateAfter);
    }
    // Having written a result does not make it available: a writing handler keeps no results to
    // serve, and asking for one is refused even though a block has just gone out.
    H writer(&s);
    Catalogue cat = MakeCatalogue(1);
    StartRun(writer, dir.File("w"), cat, 1);
    writer.WriteCohortCalcData();
    EXPECT_EQ(MessageOf([&] { writer.GetCalcData(0); }),
              "No output file has been read: results can only be served by a handler that read a file.");
    // The cast selects the constructor that takes a session, since the class can also be built
    // from a file name.
    EXPECT_EQ(MessageOf([] { H h(static_cast<const bmSession*>(nullptr)); }),
              "Cannot create a bmCalcHandler without a valid session pointer.");
}

TEST(bmCalcHandlerWriter, AxisTitlesOfASessionWithoutVariables)
{
    // A session that assigns no independent or response variable takes the fallback
    // titles; asking the session for an unassigned role would refuse it.
    struct Case {
        // The dependent type counts only when the variable is calculated. Type 1 gives "Crude
        // Rate" in the second case but is ignored in the first, and the unknown type 9 falls back
        // to the temporary name.
        const char* name;
        bool calculated;
        int type;
        const char* y;
    } cases[] = {
        {"response variable", false, 1, "temp response var name"},
        {"calculated crude rate", true, 1, "Crude Rate"},
        {"calculated, unknown type", true, 9, "temp response var name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmSession s;
        s.SetBool(bmSession::DEP_VAR_CALCULATED, c.calculated);
        s.SetInt(bmSession::DEP_VAR_TYPE, c.type);
        H h(&s);
        // Neither a read nor a write has taken place: the titles are filled in while the handler
        // is constructed, which is why the constructor itself must cope with unassigned variables.
        EXPECT_STREQ(h.GetGraphDisplayOptions()->GetString(GraphDisplayOptions::X_AXIS_TITLE), "temp indep var name");
        EXPECT_STREQ(h.GetGraphDisplayOptions()->GetString(GraphDisplayOptions::Y_AXIS_TITLE), c.y);
    }
}

TEST(bmCalcHandlerWriter, LabelsMustMatchTheFlags)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male"}});
    H h(&s);
    Catalogue cat = MakeCatalogue(2);
    // Labels and flags are parallel lists, one label for each flag. The third label has no flag to
    // belong to.
    cat.labels.AddElement("one too many");
    EXPECT_EQ(MessageOf([&] { StartRun(h, dir.File("o"), cat, 2); }),
              "Cannot write the output file: 3 cohort labels were given for 2 validity flags.");
    // The state shows where the check sits: the session has gone out, but the step that writes the
    // combinations was refused and did not advance.
    EXPECT_EQ(h.GetState(), H::STATE_SESSION_WRITTEN);
}

TEST(bmCalcHandlerWriter, NoCombinationsTakeOneOffsetSlot)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {});
    // A session without by-variables has no combinations, yet its whole data set still forms one
    // result. One offset slot is therefore reserved: no block and one block are both accepted, a
    // second one has no slot.
    for (int blocks : {0, 1, 2}) {
        SCOPED_TRACE(blocks);
        H h(&s);
        Catalogue cat{bmCombos(0), {}, {}};
        StartRun(h, dir.File("o"), cat, 0);
        for (int i = 0; i < blocks; ++i) h.WriteCohortCalcData();
        if (blocks == 2) {
            EXPECT_EQ(MessageOf([&] { h.WriteOffsets(); }),
                      "Number of by-variable value combinations does not match the number of CalcData Objects.");
            continue;
        }
        FinishRun(h);
        H r(dir.File("o").c_str(), nullptr);
        // The reader finds one slot in both accepted cases, even where no block was written.
        EXPECT_EQ(r.GetNumCohortOffsets(), 1);
    }
}

TEST(bmCalcHandlerWriter, ReservedSpaceIsCheckedBeforeWriting)
{
    TempDir dir;
    const bmSession s = ClusteringSession(dir);
    H h(&s);
    Catalogue cat = MakeCatalogue(2);
    // The last argument asks for space for the cluster counts. That space and the offset table are
    // laid out before the results are known, so their sizes are fixed: 2 by-groups with 3 slots
    // each, and 2 places for counts.
    StartRun(h, dir.File("o"), cat, 2, true);
    bmCalcDataHandler group(0);
    // Four results are one more than the 3 slots of a by-group. Accepting them would push the
    // fourth offset into the slots of the next by-group.
    for (int r = 0; r < 4; ++r) group.AddCalcData(new bmCalcData());
    EXPECT_EQ(MessageOf([&] { h.WriteCohortCalcData(&group); }),
              "Cannot write the output file: by-group 0 has 4 results, more than the 3 offset slots reserved for each "
              "by-group.");
    // The handler has 2 by-groups, so a third count would be written over whatever follows the
    // reserved space.
    BmVector<int32_t> counts;
    for (int i = 0; i < 3; ++i) counts.AddElement(1);
    h.SetClusterNumbers(counts);
    EXPECT_EQ(MessageOf([&] { h.WriteClusterNumbers(); }),
              "Cannot write the output file: 3 cluster counts do not fit in the 2 places reserved for them.");
}

// The run stops after one of its two results, and the offsets and numeric data are not written. A
// reader has to recognise such a file when it opens it and say why it cannot be used.
TEST(bmCalcHandlerWriter, ACancelledRunLeavesAnIncompleteFile)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male"}});
    {
        // The inner block ends the handler's life before the file is opened again.
        H h(&s);
        Catalogue cat = MakeCatalogue(2);
        StartRun(h, dir.File("o"), cat, 2);
        h.WriteCohortCalcData();
        h.CloseOutFile();
    }
    EXPECT_EQ(MessageOf([&] { H r(dir.File("o").c_str(), nullptr); }),
              "This is an incomplete output file: the run that wrote '" + dir.File("o") +
                  "' was cancelled or failed before the file was finished.");
}

// ---------------------------------------------------------------- layout

TEST(bmCalcHandlerLayout, PairwiseExampleByteByByte)
{
    // The expected file is put together from its parts and compared with the written one. The
    // parts follow in this order: session, numeric values, graph and output options, combinations
    // with the comparison, validity flags with labels, offset table, result blocks.
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male"}}, bmSession::COMPARE_PAIRWISE);
    std::vector<std::string> blocks;
    WritePairwiseFile(s, dir.File("pair.bmo"), &blocks);
    const std::string file = ReadAll(dir.File("pair.bmo"));

    H r(dir.File("pair.bmo").c_str(), nullptr);
    bmSession copy(*r.GetSession());
    const std::string session = Serialize(dir.File("s"), [&](BmIO_File* f) { copy.Write(f); });
    const std::string graph = Serialize(dir.File("g"), [&](BmIO_File* f) { r.GetGraphDisplayOptions()->Write(f); });
    const std::string output = Serialize(dir.File("p"), [&](BmIO_File* f) { r.GetOutputDisplayOptions()->Write(f); });
    Bytes b;
    // The 4 announces four doubles. The elapsed time and the creation time differ from run to run
    // and are therefore taken from the file that was read; the other two are fixed by the fixture.
    b.raw(session).i32(4);
    b.f64(r.GetNumericData(H::ELAPSED_SECONDS)).f64(r.GetNumericData(H::CREATION_TIME)).f64(0.0).f64(5.02);
    b.raw(graph).raw(output);
    // The first number counts the combinations, the second the comparisons. Their records follow,
    // the two combinations before the one comparison.
    b.i32(2).i32(1);
    b.i32(0).i16(0).i32(1).i32(0).i32(1);
    b.i32(0).i16(0).i32(1).i32(0).i32(2);
    b.i32(0).i16(0).i32(2).i32(0).i32(0).i32(1);
    b.i32(1);
    // The validity block holds 2 flags, both set, two empty labels, and then the number of
    // categories of the last by-variable, again 2.
    b.i32(2).i8(1).i8(1).text("").text("").i32(2);
    // Offsets are absolute positions in the file. The table has three 4-byte entries, so the first
    // block starts 12 bytes after the place where the table begins, and each later offset adds the
    // size of the block before it.
    const int64_t first = static_cast<int64_t>(b.size()) + 12;
    b.i32(first).i32(first + static_cast<int64_t>(blocks[0].size()))
        .i32(first + static_cast<int64_t>(blocks[0].size() + blocks[1].size()));
    b.raw(blocks[0]).raw(blocks[1]).raw(blocks[2]);
    EXPECT_EQ(file.size(), b.size());
    // Finding the first differing byte gives a position to look up in the layout; comparing the
    // two strings directly would print long binary text on failure.
    size_t diff = 0;
    while (diff < file.size() && diff < b.size() && file[diff] == b.b[diff]) ++diff;
    EXPECT_EQ(diff, file.size()) << "first difference at byte " << diff << " of " << file.size();
    EXPECT_GT(r.GetNumericData(H::CREATION_TIME), 1.6e9);
}

// By-groups come in runs of k, the categories of the last by-variable, and within a run each pair
// is compared. The tests fix the order of the pairs and the lists that lead from a cohort to its
// partners.
TEST(bmCalcHandlerLayout, ComparisonListsOfGroups)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"a", "b", "c"}}, bmSession::COMPARE_PAIRWISE);
    H h(&s);
    Catalogue cat = MakeCatalogue(6);
    h.SetValidCohorts(cat.flags, cat.labels);
    // Six by-groups with 3 categories form the groups 0 to 2 and 3 to 5. A group of 3 has 3 pairs,
    // which gives 6 comparisons.
    h.SetupComparisonVector(3, &cat.combos, true);
    ASSERT_EQ(cat.combos.GetNumComparisons(), 6);
    const std::vector<std::vector<int>> pairs = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(Std(cat.combos.GetComparison(j)), pairs[static_cast<size_t>(j)]);
    ASSERT_EQ(h.GetNumComparisonCohortLists(4), 3);
    // List 0 names the cohort alone, and -1 asks for the same. A later list holds the cohort, its
    // partner and the number of their comparison: {4, 3, 3} points to comparison 3, the pair (3,
    // 4), and {4, 5, 5} to comparison 5, the pair (4, 5).
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, 0)), (std::vector<int>{4}));
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, -1)), (std::vector<int>{4}));
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, 1)), (std::vector<int>{4, 3, 3}));
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, 2)), (std::vector<int>{4, 5, 5}));
    // The index lists cover cohorts and comparisons together: 6 + 6 = 12.
    EXPECT_EQ(cat.combos.GetCohortIndices().GetNumElements(), 12u);

    // Four categories: more comparisons than cohorts.
    H four(&s);
    Catalogue c4 = MakeCatalogue(4);
    four.SetValidCohorts(c4.flags, c4.labels);
    four.SetupComparisonVector(4, &c4.combos, false);
    EXPECT_EQ(c4.combos.GetNumComparisons(), 6);
    // Comparisons are numbered after the cohorts, so with 4 cohorts and 6 comparisons the entries
    // 4 to 9 are comparisons. Entry 10 lies past the end and answers false instead of throwing.
    for (int i = 4; i < 10; ++i) EXPECT_TRUE(c4.combos.IsCompareModel(i)) << i;
    EXPECT_FALSE(c4.combos.IsCompareModel(10));
    EXPECT_EQ(Std(four.GetComparisonCohortList(3, 3)), (std::vector<int>{3, 2, 5}));

    H two(&s);
    Catalogue c2 = MakeCatalogue(4);
    two.SetValidCohorts(c2.flags, c2.labels);
    two.SetupComparisonVector(2, &c2.combos, false);
    EXPECT_EQ(Std(c2.combos.GetComparison(1)), (std::vector<int>{2, 3}));
    EXPECT_EQ(Std(two.GetComparisonCohortList(1, 1)), (std::vector<int>{1, 0, 0}));
    // With 2 categories the groups are (0, 1) and (2, 3). Cohort 2 meets partner 3 in comparison
    // 1, the first and only pair of the second group.
    EXPECT_EQ(Std(two.GetComparisonCohortList(2, 1)), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(MessageOf([&] { two.GetComparisonCohortList(4, 0); }), "Attempt to access element 4 in vector of size 4.");
}

namespace {

// The comparison lists as first built: a table of the group's pairs, searched for the
// pair of every partner. Kept here as the reference that the computed pair index must
// reproduce, comparison for comparison and list for list.
struct ComparisonSetup {
    // "comparisons" holds the pairs in their stored order; "indices" holds the single cohorts
    // first and then the same pairs.
    std::vector<std::vector<int>> comparisons, indices;
    // Indexed by cohort, then by list number; the first list of a cohort holds just the cohort
    // itself.
    std::vector<std::vector<std::vector<int>>> lists;
};

// Builds the expected setup for k categories and n by-groups. The pairs of one group are listed
// with the smaller member first, for k = 3 as (0,1), (0,2), (1,2), and then repeated for each
// complete group with the group's start added.
ComparisonSetup SearchedComparisonSetup(int k, int n)
{
    ComparisonSetup out;
    for (int i = 0; i < n; ++i) out.indices.push_back({i});
    std::vector<std::pair<int, int>> pairs;
    if (k > 1)
        for (int a = 0; a + 1 < k; ++a)
            for (int b = a + 1; b < k; ++b) pairs.emplace_back(a, b);
    // Only complete groups take part: with k = 3 and n = 7 the groups start at 0 and 3, and cohort
    // 6 is compared with nobody. The test for k > 1 also ends the loop when k is 0, where adding k
    // would not advance it.
    for (int g = 0; k > 1 && g + k <= n; g += k)
        for (const auto& [a, b] : pairs) {
            out.comparisons.push_back({g + a, g + b});
            out.indices.push_back({g + a, g + b});
        }
    const int nPairs = static_cast<int>(pairs.size());
    for (int i = 0; i < n; ++i) {
        std::vector<std::vector<int>> lists = {{i}};
        // The condition asks whether the cohort's own group is complete: for i = 6, k = 3, n = 7
        // it needs (2 + 1) * 3 = 9 by-groups and fails. Testing k > 1 first keeps the division
        // away from k = 0.
        if (k > 1 && (i / k + 1) * k <= n) {
            const int r = i % k;
            for (int c = 0; c < k; ++c) {
                if (c == r) continue;
                // The search position is the pair's number within a group. The two members are put
                // in ascending order first, because the table lists a pair in that order alone.
                int p = 0;
                while (p < nPairs && pairs[static_cast<size_t>(p)] != std::make_pair(std::min(r, c), std::max(r, c))) ++p;
                // The comparison number is the pairs of the earlier groups plus the position
                // found. For i = 5 and k = 3 with partner position 0, this is {5, 3, 1 * 3 + 1} =
                // {5, 3, 4}, and comparison 4 is the pair (3, 5).
                lists.push_back({i, i - r + c, (i / k) * nPairs + p});
            }
        }
        out.lists.push_back(lists);
    }
    return out;
}

} // namespace

TEST(bmCalcHandlerLayout, ComputedPairIndexGivesTheSearchedLists)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"a", "b", "c"}}, bmSession::COMPARE_PAIRWISE);
    // The ranges take in the awkward shapes: no categories, a single one, groups left incomplete
    // at the end, more categories than by-groups, and no by-groups.
    for (int k = 0; k <= 6; ++k)
        for (int n = 0; n <= 14; ++n) {
            SCOPED_TRACE(testing::Message() << "k " << k << ", n " << n);
            const ComparisonSetup want = SearchedComparisonSetup(k, n);
            H h(&s);
            Catalogue cat = MakeCatalogue(n);
            h.SetValidCohorts(cat.flags, cat.labels);
            // The last argument alternates with n. The expected pairs and lists do not depend on
            // it, so both values have to give the same result.
            h.SetupComparisonVector(k, &cat.combos, n % 2 == 0);
            ASSERT_EQ(cat.combos.GetNumComparisons(), static_cast<int>(want.comparisons.size()));
            for (int j = 0; j < cat.combos.GetNumComparisons(); ++j)
                EXPECT_EQ(Std(cat.combos.GetComparison(j)), want.comparisons[static_cast<size_t>(j)]) << j;
            ASSERT_EQ(cat.combos.GetCohortIndices().GetNumElements(), want.indices.size());
            for (size_t j = 0; j < want.indices.size(); ++j)
                EXPECT_EQ(Std(cat.combos.GetCohortIndices().GetElement(static_cast<uint32_t>(j))), want.indices[j]);
            for (int i = 0; i < n; ++i) {
                const auto& lists = want.lists[static_cast<size_t>(i)];
                ASSERT_EQ(h.GetNumComparisonCohortLists(i), static_cast<int>(lists.size())) << i;
                for (size_t j = 0; j < lists.size(); ++j)
                    EXPECT_EQ(Std(h.GetComparisonCohortList(i, static_cast<int>(j))), lists[j]) << i << "/" << j;
            }
        }
    // A category count cannot be negative; one above the number of by-groups is
    // accepted and builds no comparison.
    H h(&s);
    Catalogue cat = MakeCatalogue(3);
    h.SetValidCohorts(cat.flags, cat.labels);
    EXPECT_EQ(MessageOf([&] { h.SetupComparisonVector(-1, &cat.combos, false); }),
              "The number of categories of the last by-variable is -1; it cannot be negative.");
    // A group of 100,000 would have 100000 * 99999 / 2 = 4,999,950,000 pairs, more than 32 bits
    // hold. With 3 by-groups no such group is complete, so the pairs must not be built or counted
    // as if one were.
    h.SetupComparisonVector(100000, &cat.combos, false);
    EXPECT_EQ(cat.combos.GetNumComparisons(), 0);
    EXPECT_EQ(h.GetNumComparisonCohortLists(2), 1);
}

// ---------------------------------------------------------------- reading and serving

// The data reader finds every cohort usable, but the run cannot fit any of them (an
// engine error stores each as not good): the file counts all of them as unusable. One
// case per kind of run, as the run control stores its results.
TEST(bmCalcHandlerWriter, CohortsStoredAsNotGoodCountAsBad)
{
    TempDir dir;
    const bmSession plain = MakeSession(dir, {{"A", "B", "C"}});
    const bmSession custom = CustomFormatSession(dir);
    const bmSession clustering = ClusteringSession(dir);
    // One good and one failed record serve all cases; they are copied where a handler needs
    // records of its own.
    const bmCalcData fitted = MakeCalcData(0, 2, 1.0, false);
    const bmCalcData failed =
        BadCohort("Maximum number of bendmarks (value=2) for 10 observations is below the minimum.");
    // One by-group's records, good or failed, handed to the writer.
    auto writeGroup = [&](H& h, int b, std::vector<bool> good) {
        // The handler takes over the copies and frees them when the lambda returns, so they have
        // to be in the file by then. WriteCohortCalcData has done that.
        bmCalcDataHandler g(b);
        for (bool bGood : good) g.AddCalcData(new bmCalcData(bGood ? fitted : failed));
        h.WriteCohortCalcData(&g);
    };
    struct Case {
        const char* name;
        const bmSession* session;
        // "levels" counts the by-groups and "repeat" the formats tried on each, so the
        // custom-format cases have 2 * 2 = 4 entries, ordered by by-group and then by format.
        int levels, repeat;
        bool clusterSpace;
        std::function<void(H&)> write;
        std::vector<bool> expected; // the validity flags read back
    } cases[] = {
        {"each record on its own, all failed", &plain, 3, 1, false,
         [&](H& h) {
             for (int i = 0; i < 3; ++i) h.WriteCohortCalcData(&failed);
         },
         {false, false, false}},
        {"a record handler per by-group, all failed", &plain, 3, 1, false,
         [&](H& h) {
             for (int b = 0; b < 3; ++b) writeGroup(h, b, {false});
         },
         {false, false, false}},
        {"only the middle one failed", &plain, 3, 1, false,
         [&](H& h) {
             h.WriteCohortCalcData(&fitted);
             h.WriteCohortCalcData(&failed);
             h.WriteCohortCalcData(&fitted);
         },
         {true, false, true}},
        {"custom formats: every format of every by-group failed", &custom, 2, 2, false,
         [&](H& h) {
             for (int b = 0; b < 2; ++b) writeGroup(h, b, {false, false});
         },
         {false, false, false, false}},
        {"custom formats: the second format of the first by-group failed", &custom, 2, 2, false,
         [&](H& h) {
             // Flags belong to entries and not to by-groups: the failed second format of by-group
             // 0 makes entry 1 bad and leaves entry 0 good.
             writeGroup(h, 0, {true, false});
             writeGroup(h, 1, {true, true});
         },
         {true, false, true, true}},
        {"clustering: every by-group stored as one failed result", &clustering, 3, 1, true,
         [&](H& h) {
             for (int b = 0; b < 3; ++b) writeGroup(h, b, {false});
             // Each by-group stored a single failed result, so the counts are 1, 1, 1 and the file
             // has 3 entries, although more offset slots were reserved.
             h.SetClusterNumbers(V({1, 1, 1}));
             h.WriteClusterNumbers();
         },
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.bmo");
        {
            // The writer goes out of scope before the file is read, so the flags checked below
            // come from the file and not from the handler that wrote it.
            H h(c.session);
            Catalogue cat = MakeCatalogue(c.levels, c.repeat);
            StartRun(h, path, cat, c.levels, c.clusterSpace);
            c.write(h);
            FinishRun(h);
        }
        H r(path.c_str(), nullptr);
        int nBad = 0;
        ASSERT_EQ(r.GetValidCohortFlags().GetNumElements(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(r.GetIsCohortOk(static_cast<int>(i)), c.expected[i]) << "entry " << i;
            nBad += c.expected[i] ? 0 : 1;
        }
        // The stored number of bad cohorts has to agree with the flags, because callers can ask
        // for either one.
        EXPECT_EQ(r.GetNumBadCohorts(), nBad);
    }
}

TEST(bmCalcHandlerReader, StandardFileServesItsEntries)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
    // The response column has a generated name and the session no header line. Both are needed for
    // the title check below, where the dependent type 1 replaces "Column 3".
    s.SetBMVarName(bmSession::VAR_RESPONSE, "Column 3");
    s.SetInt(bmSession::DEP_VAR_TYPE, 1);
    WriteStandardFile(s, dir.File("std.bmo"));
    H r(dir.File("std.bmo").c_str(), nullptr);
    EXPECT_EQ(r.GetState(), H::STATE_READ);
    EXPECT_EQ(r.GetNumCalcData(), 3);
    EXPECT_EQ(r.GetNumBadCohorts(), 1);
    EXPECT_FALSE(r.GetIsCohortOk(1));
    EXPECT_EQ(MessageOf([&] { r.GetIsCohortOk(3); }), "Attempt to access element 3 in vector of size 3.");
    EXPECT_EQ(MessageOf([&] { r.GetCalcData(3); }), "Attempt to access element 3 in vector of size 3.");
    EXPECT_STREQ(r.GetCalcData(1)->GetCohortBadDescription(), "** Too few observations.");
    EXPECT_EQ(r.GetCalcData(2)->GetNumModels(), 3);
    // A record without label parts gets the cohort's labels.
    const BmVector<bmCalcData*>& v = r.GetCalcDataVector(1);
    ASSERT_EQ(v.GetNumElements(), 1u);
    EXPECT_STREQ(v.GetElement(0)->GetCohortLabelFull(), "Male");
    r.ClearCalcDataVector();
    EXPECT_EQ(r.GetCalcData_ModelGraphMatrixNRows(0, 0, 1), 3);
    // The title of a data file without a header line becomes the dependent type.
    BmString title;
    EXPECT_STREQ(r.GetGraphDisplayString(GraphDisplayOptions::Y_AXIS_TITLE, &title), "Crude Rate");
    EXPECT_STREQ(r.GetGraphDisplayString(GraphDisplayOptions::X_AXIS_TITLE, &title), "Column 2");
    // The cast makes an option number outside the enumeration, which has to be refused by number.
    EXPECT_EQ(MessageOf([&] { r.GetGraphDisplayString(static_cast<GraphDisplayOptions::StringOptions>(6), &title); }),
              "Requesting invalid string value 6");
    BmString name;
    EXPECT_EQ(std::string(r.GetFileName(&name)), dir.File("std.bmo"));
    // Every write is refused once a file was read.
    EXPECT_EQ(MessageOf([&] { r.WriteSession(); }), "This output file has already been written. You cannot add to it.");
    EXPECT_EQ(MessageOf([&] { r.WriteCohortCalcData(); }),
              "This output file has already been written. You cannot add to it.");
    EXPECT_EQ(MessageOf([&] { r.WriteNumericData(); }), "This output file has already been written. You cannot add to it.");
    // SetOutFile answers with a different message from the write calls above: a handler that read
    // a file already has a file name, and that is what it checks.
    EXPECT_EQ(MessageOf([&] { r.SetOutFile(dir.File("x").c_str()); }),
              "You cannot call SetOutFile() if the file name is already set.");
    EXPECT_EQ(MessageOf([&] { H missing(dir.File("missing.bmo").c_str(), nullptr); }),
              "Invalid file name passed to constructor.");
}

TEST(bmCalcHandlerReader, HeaderLineKeepsTheColumnTitle)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
    s.SetBMVarName(bmSession::VAR_RESPONSE, "Column 3");
    // This flag is the one difference that matters against the previous test: with a header line
    // "Column 3" counts as a real column title and is kept, although it looks like a generated
    // one.
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    WriteStandardFile(s, dir.File("std.bmo"));
    H r(dir.File("std.bmo").c_str(), nullptr);
    BmString title;
    EXPECT_STREQ(r.GetGraphDisplayString(GraphDisplayOptions::Y_AXIS_TITLE, &title), "Column 3");
}

TEST(bmCalcHandlerReader, PairwiseFileServesComparisons)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male"}}, bmSession::COMPARE_PAIRWISE);
    WritePairwiseFile(s, dir.File("pair.bmo"));
    H r(dir.File("pair.bmo").c_str(), nullptr);
    // The results are counted over cohorts and comparisons together: 2 + 1 = 3. Index 2 is thus
    // the comparison.
    EXPECT_EQ(r.GetNumCalcData(), 3);
    EXPECT_EQ(r.GetLastNumByVarCats(), 2);
    // Asking for a comparison gives three records: its two cohorts, told apart by their PHI of
    // 0.01 and 0.02, and then the comparison itself.
    const BmVector<bmCalcData*>& v = r.GetCalcDataVector(2);
    ASSERT_EQ(v.GetNumElements(), 3u);
    EXPECT_EQ(v.GetElement(0)->GetPHI(), 0.01);
    EXPECT_EQ(v.GetElement(1)->GetPHI(), 0.02);
    EXPECT_TRUE(v.GetElement(2)->IsCohortComparison());
    r.ClearCalcDataVector();
    BmVector<bmCalcData*> out;
    // List 1 of cohort 1 is {1, 0, 0}, so the cohort asked for comes first and its partner second,
    // the reverse of the order in the comparison.
    r.GetCalcDataVector(1, 1, &out);
    ASSERT_EQ(out.GetNumElements(), 3u);
    EXPECT_EQ(out.GetElement(0)->GetPHI(), 0.02);
    EXPECT_EQ(out.GetElement(1)->GetPHI(), 0.01);
    EXPECT_TRUE(out.GetElement(2)->IsCohortComparison());
    // Records delivered into a vector of the caller belong to the caller, unlike those in the
    // handler's own vector above.
    for (bmCalcData* p : out) delete p;
    // The flags start with the opposite of what is expected, so a call that left one of them
    // untouched would fail the checks below.
    bool g0 = false, g1 = false, gc = false, par = true;
    int b0 = 0, b1 = 0, bc = 0;
    r.GetCalcData_GetComparisonInfo(0, 1, g0, g1, gc, par, b0, b1, bc);
    EXPECT_TRUE(g0 && g1 && gc);
    EXPECT_FALSE(par);
    EXPECT_EQ(b0, 0);
    EXPECT_EQ(bc, 0);
    // Lists exist for cohorts and not for comparisons: with 2 cohorts index 2 is out of range
    // here, although GetCalcDataVector(2) is valid.
    EXPECT_EQ(MessageOf([&] { r.GetCalcDataVector(2, 1); }), "Attempt to access element 2 in vector of size 2.");
}

TEST(bmCalcHandlerReader, ClusteringFileRepeatsTheByGroupValues)
{
    TempDir dir;
    const bmSession s = ClusteringSession(dir);
    WriteClusteringFile(s, dir.File("cl.bmo"));
    H r(dir.File("cl.bmo").c_str(), nullptr);
    EXPECT_TRUE(r.IsClusteringRun());
    // The by-groups have 2, 0 and 3 clusters, and each cluster has an entry of its own: 2 + 0 + 3
    // = 5. The flags and labels are repeated to the same length so that one index serves all of
    // them.
    EXPECT_EQ(r.GetNumCohortOffsets(), 5);
    EXPECT_EQ(r.GetValidCohortFlags().GetNumElements(), 5u);
    EXPECT_EQ(r.GetValidCohortLabels().GetNumElements(), 5u);
    EXPECT_EQ(Std([&] {
                  BmVector<int> v;
                  for (int32_t c : r.GetClusterNumbers()) v.AddElement(c);
                  return v;
              }()),
              (std::vector<int>{2, 0, 3}));
    EXPECT_EQ(r.GetBaseCohortNumberForClustering(3), 1);
    EXPECT_EQ(r.GetBaseCohortNumberForClustering(1), -1);
    // The stored table: int 9, then three slots per by-group, -1 where a by-group has
    // fewer results than clusters.
    const std::string bytes = ReadAll(dir.File("cl.bmo"));
    // The 9 is 3 by-groups times 3 slots. The search string covers the count and the first six
    // slots: two offsets and a -1 for by-group 0, and three times -1 for by-group 1, which has no
    // results.
    const size_t at = bytes.find(Bytes().i32(9).i32(r.GetCohortOffset(0)).i32(r.GetCohortOffset(1)).i32(-1).i32(-1).i32(-1).i32(-1).b);
    ASSERT_NE(at, std::string::npos);
    // The search string is 7 ints or 28 bytes long, so the 12 bytes behind it are the three slots
    // of by-group 2. The reader numbers its results 2 to 4, skipping the slots that hold -1.
    EXPECT_EQ(bytes.substr(at + 28, 12),
              Bytes().i32(r.GetCohortOffset(2)).i32(r.GetCohortOffset(3)).i32(r.GetCohortOffset(4)).b);
    // Entry 4 is the third result of by-group 2. It carries the by-group's number and the shared
    // list with one best-fit model for each of the 3 clusters.
    const bmCalcData* d = r.GetCohortCalcData(4);
    EXPECT_EQ(d->GetCohortNumber(), 2);
    EXPECT_EQ(d->GetBestFitModels().GetNumElements(), 3u);
    ASSERT_NE(d->GetClusterMADWDResults(), nullptr);
}

TEST(bmCalcHandlerReader, EmpiricalIntervalsForTheFinalModelOnly)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
    // Two settings work together: the interval method must be the empirical one, and the second
    // option then limits it to the best-fit model. The checks switch the limit off first and the
    // method afterwards.
    s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_EMPIRICAL_QUANTILE);
    s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, true);
    WriteStandardFile(s, dir.File("std.bmo"));
    H r(dir.File("std.bmo").c_str(), nullptr);
    // Entry 0 has models of 0, 1 and 2 bendmarks and best fit 1: position 1.
    EXPECT_FALSE(r.GetUseEmpirical(0, 0));
    EXPECT_TRUE(r.GetUseEmpirical(0, 1));
    EXPECT_FALSE(r.GetUseEmpirical(0, 2));
    r.GetSession()->SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, false);
    EXPECT_TRUE(r.GetUseEmpirical(0, 2));
    // With another interval method the answer is false even for the best-fit model, which was true
    // above.
    r.GetSession()->SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_RESAMPLING_T);
    EXPECT_FALSE(r.GetUseEmpirical(0, 1));
}

// ---------------------------------------------------------------- run kinds: write, read, rewrite

TEST(bmCalcHandlerRewrite, AllRunKindsRewriteByteIdentically)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<bmSession()> session;
        // WritePairwiseFile is wrapped in a lambda below because its third parameter has a
        // default, and a default argument is lost when the function itself is stored.
        std::function<void(const bmSession&, const std::string&)> write;
    } cases[] = {
        {"standard", [&] { return MakeSession(dir, {{"Female", "Male", "All"}}); }, WriteStandardFile},
        {"pairwise", [&] { return MakeSession(dir, {{"Female", "Male"}}, bmSession::COMPARE_PAIRWISE); },
         [](const bmSession& s, const std::string& p) { WritePairwiseFile(s, p); }},
        {"clustering", [&] { return ClusteringSession(dir); }, WriteClusteringFile},
        {"custom formats", [&] { return CustomFormatSession(dir); }, WriteCustomFormatFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bmSession s = c.session();
        const std::string path = dir.File(std::string(c.name) + ".bmo");
        c.write(s, path);
        // The bytes and the dump are taken before the reader is opened, so they describe the file
        // as the run wrote it.
        const std::string original = ReadAll(path);
        const std::string dump = BmoDumpFile(path.c_str());

        H r(path.c_str(), nullptr);
        const std::string copy = dir.File("copy.bmo");
        ASSERT_TRUE(r.ReWrite(copy.c_str()));
        // The strings are compared inside EXPECT_TRUE so that a failure does not print two whole
        // binary files.
        EXPECT_TRUE(ReadAll(copy) == original);
        EXPECT_EQ(BmoDumpFile(copy.c_str()), dump);
        // The handler now serves the rewritten file.
        BmString name;
        EXPECT_EQ(std::string(r.GetFileName(&name)), copy);
        // Rewriting over itself keeps the bytes too.
        ASSERT_TRUE(r.ReWrite(nullptr));
        EXPECT_TRUE(ReadAll(copy) == original);
        EXPECT_EQ(r.GetNumCalcData(), H(path.c_str(), nullptr).GetNumCalcData());
    }
}

// The rewrite as it is done record by record: each result read and written again behind a
// head of the reader's present settings.
std::string RewriteRecordByRecord(H& r, const std::string& path)
{
    {
        // The writer works on the reader's own session. Settings, combinations, flags and category
        // count are all handed over before the first write, because they belong to the head and
        // SetCombos is refused once the combinations are in the file.
        H w(r.GetSession());
        w.SetGraphDisplayOptions(r.GetGraphDisplayOptions());
        w.SetOutputDisplayOptions(r.GetOutputDisplayOptions());
        w.SetCombos(&r.GetCombos());
        w.SetValidCohorts(r.GetValidCohortFlags(), r.GetValidCohortLabels());
        w.SetLastNumByVarCats(r.GetLastNumByVarCats());
        w.SetOutFile(path.c_str());
        w.WriteSession();
        w.WriteCombos();
        // One record is reused for all results. This works because a read replaces the lists left
        // by the previous result.
        bmCalcData d;
        for (int i = 0; i < r.GetNumCohortOffsets(); ++i) {
            r.GetCohortCalcData(i, &d);
            w.WriteCohortCalcData(&d);
        }
        // Comparisons follow the cohort results, in the order of the offset table.
        for (int j = 0; j < r.GetNumComparisonOffsets(); ++j) {
            r.GetComparisonCalcData(j, &d);
            w.WriteComparisonCalcData(&d);
        }
        w.WriteOffsets();
        // The numeric values are taken over from the reader, or the elapsed and creation times of
        // this writer would make the files differ. They are set after the offsets and just before
        // WriteNumericData, which writes them.
        for (int k = 0; k < H::NUM_NUMERIC_DATA; ++k)
            w.SetNumericData(static_cast<H::NumericData>(k), r.GetNumericData(static_cast<H::NumericData>(k)));
        w.WriteNumericData();
        w.CloseOutFile();
    }
    return ReadAll(path);
}

// A save changes the head (the batch's precisions and shown items, the AAPC ranges), which
// moves every result; a file of this program's layout has its results copied as they are,
// and the file equals the one the record-by-record rewrite gives. A file whose offset table
// does not list its results in the order they stand is written record by record, as before.
TEST(bmCalcHandlerRewrite, ARunsResultsAreCopiedBehindTheNewHeadAsTheRecordByRecordRewriteWritesThem)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<bmSession()> session;
        std::function<void(const bmSession&, const std::string&)> write;
        // When set, the first two offsets of the finished file are exchanged, so the table no
        // longer lists the results in the order they stand.
        bool bSwapFirstTwo;
        // The expected way of rewriting: true when the result blocks are copied as they are, false
        // when they are read and written one by one.
        bool bCopied;
    } cases[] = {
        {"sixty cohorts", [&] { return MakeSession(dir, {{}}); },
         [](const bmSession& s, const std::string& p) { WriteVariedCohorts(s, p, 60); }, false, true},
        {"pairwise", [&] { return MakeSession(dir, {{"Female", "Male"}}, bmSession::COMPARE_PAIRWISE); },
         [](const bmSession& s, const std::string& p) { WritePairwiseFile(s, p); }, false, true},
        {"results out of table order", [&] { return MakeSession(dir, {{}}); },
         [](const bmSession& s, const std::string& p) { WriteVariedCohorts(s, p, 60); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bmSession s = c.session();
        const std::string path = dir.File(std::string(c.name) + ".bmo");
        c.write(s, path);
        if (c.bSwapFirstTwo) {
            // The table's first two entries change places: cohort 0 reads the second result.
            H r(path.c_str(), nullptr);
            const int32_t a = r.GetCohortOffset(0), b = r.GetCohortOffset(1);
            std::string bytes = ReadAll(path);
            // The two offsets are serialized as the file stores them, giving an 8-byte pattern by
            // which the table can be found in the bytes.
            const std::string table = Serialize(dir.File("t"), [&](BmIO_File* f) {
                f->WriteInt(a);
                f->WriteInt(b);
            });
            const size_t at = bytes.find(table);
            ASSERT_NE(at, std::string::npos);
            // The inner call puts the second offset in the first place, the outer one the first
            // offset in the second. The blocks stay where they are, so the file remains readable
            // and cohort 0 merely gets the other result.
            bytes = Patch32(Patch32(bytes, at, b), at + 4, a);
            WriteBytes(path, bytes);
        }
        H r(path.c_str(), nullptr);
        // The changes below touch nothing but the head: two display options and the AAPC ranges of
        // the session. The results keep their contents but have to move.
        OutputDisplayOptions o = *r.GetOutputDisplayOptions();
        o.SetInt(OutputDisplayOptions::DATA_Y_PREC, 9);
        o.SetBool(OutputDisplayOptions::MODEL_SHOW_COVARIANCE, true);
        r.SetOutputDisplayOptions(&o);
        bmAAPCRanges ranges;
        ranges.SetFullRange(true);
        BmVector<int32_t> vLast;
        vLast.AddElement(5);
        vLast.AddElement(10);
        ranges.SetLastObsVector(vLast);
        r.GetSession()->SetAAPCRanges(ranges);
        // The observation counts act as a trace in the session: 20, 21, 22 and so on, one for each
        // result. What is left of them after the rewrite shows whether the results were copied or
        // read again.
        std::vector<int> vObservations;
        for (int i = 0; i < r.GetNumCohortOffsets(); ++i) {
            vObservations.push_back(20 + i);
            r.GetSession()->AddCohortNumObservations(20 + i);
        }
        // The reference is written from the same reader before its own rewrite, so both files get
        // the same changed head and the source is still the original file.
        const std::string expected = RewriteRecordByRecord(r, dir.File("expected.bmo"));
        const std::string before = ReadAll(path);
        // If the head had kept its length, the old offsets would still fit, and a copy that forgot
        // to move them would go unnoticed.
        ASSERT_NE(expected.size(), before.size()) << "the new head must move the results";

        ASSERT_TRUE(r.ReWrite(dir.File("saved.bmo").c_str()));
        EXPECT_TRUE(ReadAll(dir.File("saved.bmo")) == expected);
        EXPECT_EQ(BmoDumpFile(dir.File("saved.bmo").c_str()), BmoDumpFile(dir.File("expected.bmo").c_str()));
        EXPECT_EQ(r.ReWriteKeptTheRecords(), c.bCopied);
        // What was taken from the records stays when they were copied; else it is taken again.
        std::vector<int> vKept;
        for (int i = 0; i < r.GetSession()->GetNumCohortNumObservations(); ++i)
            vKept.push_back(r.GetSession()->GetNumObservationsThisCohort(i));
        // Copied results are not parsed, so the counts collected earlier stay. The
        // record-by-record way clears them, which leaves an empty list.
        EXPECT_EQ(vKept, c.bCopied ? vObservations : std::vector<int>());
        // Saved over itself, unchanged, the file keeps its bytes.
        ASSERT_TRUE(r.ReWrite(nullptr));
        EXPECT_TRUE(ReadAll(dir.File("saved.bmo")) == expected);
        // A fresh read ends what a rewrite kept.
        r.Read(dir.File("saved.bmo").c_str(), false);
        EXPECT_FALSE(r.ReWriteKeptTheRecords());
    }
}

// A second reader, for another thread, takes the first one's state as it stands instead of
// reading the head again: over every run kind and an older file, after the settings, the
// session and the combinations were changed, it serves every result as the first does, and
// the file it rewrites is the one the first rewrites (which holds all of that state).
TEST(bmCalcHandlerRewrite, ASecondReaderServesAndRewritesWhatTheFirstDoes)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> write;
    } cases[] = {
        {"standard",
         [&] {
             WriteStandardFile(MakeSession(dir, {{"Female", "Male", "All"}}), dir.File("standard.bmo"));
             return dir.File("standard.bmo");
         }},
        {"pairwise",
         [&] {
             WritePairwiseFile(MakeSession(dir, {{"Female", "Male"}}, bmSession::COMPARE_PAIRWISE), dir.File("pairwise.bmo"));
             return dir.File("pairwise.bmo");
         }},
        {"clustering",
         [&] {
             WriteClusteringFile(ClusteringSession(dir), dir.File("clustering.bmo"));
             return dir.File("clustering.bmo");
         }},
        {"custom formats",
         [&] {
             WriteCustomFormatFile(CustomFormatSession(dir), dir.File("custom.bmo"));
             return dir.File("custom.bmo");
         }},
        {"version 4.7",
         [&] {
             WriteBytes(dir.File("old.bmo"), OldFile(dir, 4.7, true, true, 2));
             return dir.File("old.bmo");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.write();
        H r(path.c_str(), nullptr);
        // The changes from here on exist in memory and not in the file. A second reader that
        // parsed the file again would miss them, so finding them in it proves that the state was
        // taken over.
        OutputDisplayOptions o = *r.GetOutputDisplayOptions();
        o.SetInt(OutputDisplayOptions::DATA_Y_PREC, 9);
        r.SetOutputDisplayOptions(&o);
        bmAAPCRanges ranges;
        ranges.SetFullRange(true);
        r.GetSession()->SetAAPCRanges(ranges);
        r.GetSession()->AddCohortNumObservations(12);
        BmVector<BmString> vLabel;
        vLabel.AddElement("a cluster label");
        // The stored file does not have this label, so the equal label counts checked below can
        // only come from the first reader's combinations.
        r.GetCombosToUpdate().AddClusterCohortLabel(vLabel);

        std::unique_ptr<H> p = r.OpenSecondReader();
        EXPECT_EQ(p->GetNumCalcData(), r.GetNumCalcData());
        EXPECT_EQ(p->GetNumCohortOffsets(), r.GetNumCohortOffsets());
        EXPECT_EQ(p->IsClusteringRun(), r.IsClusteringRun());
        EXPECT_EQ(p->GetComputingVersion(), r.GetComputingVersion());
        // The single count added above has to appear in the second reader's own session.
        EXPECT_EQ(p->GetSession()->GetNumCohortNumObservations(), 1);
        EXPECT_EQ(p->GetCombos().GetNumClusterCohortLabels(), r.GetCombos().GetNumClusterCohortLabels());
        EXPECT_EQ(bm_test::Texts(p->GetValidCohortLabels()), bm_test::Texts(r.GetValidCohortLabels()));
        for (int i = 0; i < r.GetNumCalcData(); ++i) {
            SCOPED_TRACE(i);
            // Turns all records served for one index into bytes. The vector is emptied before the
            // next call, since the handler owns the records in it.
            const auto bytes = [&](H& h) {
                std::string all;
                for (const bmCalcData* d : h.GetCalcDataVector(i))
                    all += Serialize(dir.File("record"), [&](BmIO_File* f) { d->Write(f); });
                h.ClearCalcDataVector();
                return all;
            };
            EXPECT_TRUE(bytes(*p) == bytes(r));
            EXPECT_EQ(p->GetNumComparisonCohortLists(i), r.GetNumComparisonCohortLists(i));
        }
        // After its rewrite the first reader serves "first.bmo", while the second still reads the
        // original. The two outputs thus come from different handlers over the same source and
        // must agree byte for byte.
        ASSERT_TRUE(r.ReWrite(dir.File("first.bmo").c_str()));
        ASSERT_TRUE(p->ReWrite(dir.File("second.bmo").c_str()));
        EXPECT_TRUE(ReadAll(dir.File("second.bmo")) == ReadAll(dir.File("first.bmo")));
    }
}

// A result's outline holds what its whole read gives of the fields it reads (and the shape
// of each model's graph matrix): for results of every shape, unusable ones and clustering
// results among them, for comparisons and for a file of an older layout (read whole). A
// record whose outline cannot be read gives the error of its whole read.
TEST(bmCalcHandlerRead, AResultsOutlineHoldsWhatItsWholeReadGivesOfIt)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> write;
        bool bOutline;  // the current layout: the rest of each result is passed over
    } cases[] = {
        {"varied cohorts",
         [&] {
             WriteVariedCohorts(MakeSession(dir, {{}}), dir.File("varied.bmo"), 12);
             return dir.File("varied.bmo");
         },
         true},
        {"pairwise",
         [&] {
             WritePairwiseFile(MakeSession(dir, {{"Female", "Male"}}, bmSession::COMPARE_PAIRWISE), dir.File("pairwise.bmo"));
             return dir.File("pairwise.bmo");
         },
         true},
        {"clustering",
         [&] {
             WriteClusteringFile(ClusteringSession(dir), dir.File("clustering.bmo"));
             return dir.File("clustering.bmo");
         },
         true},
        {"version 4.7",
         [&] {
             WriteBytes(dir.File("old.bmo"), OldFile(dir, 4.7, true, true, 2));
             return dir.File("old.bmo");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H r(c.write().c_str(), nullptr);
        for (int i = 0; i < r.GetNumCohortOffsets(); ++i) {
            SCOPED_TRACE(i);
            // Both records are new for every entry, so a field the outline fails to read shows its
            // default and not the value of the entry before.
            bmCalcData whole, outline;
            r.GetCohortCalcData(i, &whole);
            r.GetCohortOutline(i, &outline);
            EXPECT_EQ(outline.GetBestFit(), whole.GetBestFit());
            EXPECT_EQ(outline.GetPHI(), whole.GetPHI());
            EXPECT_EQ(outline.GetIsThisAGoodCohort(), whole.GetIsThisAGoodCohort());
            EXPECT_STREQ(outline.GetCohortBadDescription(), whole.GetCohortBadDescription());
            EXPECT_EQ(bm_test::Texts(outline.GetCohortLabel()), bm_test::Texts(whole.GetCohortLabel()));
            EXPECT_EQ(outline.GetMADWD(), whole.GetMADWD());
            EXPECT_EQ(outline.GetMADWDPsi(), whole.GetMADWDPsi());
            EXPECT_EQ(outline.IsCohortJumpRun(), whole.IsCohortJumpRun());
            EXPECT_EQ(outline.GetSelectedModelSelTest(), whole.GetSelectedModelSelTest());
            ASSERT_EQ(outline.GetNumModels(), whole.GetNumModels());
            // In the current layout the outline passes over the F tests and reports none. An older
            // layout is read whole, so there the tests are present.
            EXPECT_EQ(outline.GetNumFTests(), c.bOutline ? 0 : whole.GetNumFTests());
            for (int m = 0; m < whole.GetNumModels(); ++m) {
                EXPECT_EQ(outline.GetModel(m).GetPassedMADWD(), whole.GetModel(m).GetPassedMADWD()) << m;
                EXPECT_EQ(outline.GetModel(m).GetSecondModelFlag(), whole.GetModel(m).GetSecondModelFlag()) << m;
                // The outline is held to the size of the graph matrix, not to its contents: rows
                // and columns are compared, the values are left out.
                EXPECT_EQ(outline.GetModel(m).GetGraphMatrix().Nrows(), whole.GetModel(m).GetGraphMatrix().Nrows()) << m;
                EXPECT_EQ(outline.GetModel(m).GetGraphMatrix().Ncols(), whole.GetModel(m).GetGraphMatrix().Ncols()) << m;
            }
        }
    }
    // A model count beyond what the file holds in the third record.
    WriteVariedCohorts(MakeSession(dir, {{}}), dir.File("damaged.bmo"), 12);
    // The position of the third record is fetched in a block of its own, so this reader is gone
    // before the file is overwritten.
    int32_t iOffset = 0;
    {
        H r(dir.File("damaged.bmo").c_str(), nullptr);
        iOffset = r.GetCohortOffset(2);
    }
    std::string bytes = ReadAll(dir.File("damaged.bmo"));
    // Filling the start of the record with 0x7f covers its model count, which stands at byte 10
    // behind the best fit (2) and PHI (8). The count becomes 0x7f7f = 32639.
    for (int k = 0; k < 64; ++k) bytes[static_cast<size_t>(iOffset + k)] = '\x7f';
    WriteBytes(dir.File("damaged.bmo"), bytes);
    H r(dir.File("damaged.bmo").c_str(), nullptr);
    bmCalcData d;
    const std::string sWhole = MessageOf([&] { r.GetCohortCalcData(2, &d); });
    ASSERT_NE(sWhole, "");
    const std::string sOutline = MessageOf([&] { r.GetCohortOutline(2, &d); });
    // The caller must get the same message whichever way the record is read, so the outline may
    // not report a failure in words of its own.
    EXPECT_EQ(sOutline, sWhole);
}

TEST(bmCalcHandlerRewrite, CancellationAndFailuresLeaveTheDestinationAlone)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
    WriteStandardFile(s, dir.File("std.bmo"));
    const std::string original = ReadAll(dir.File("std.bmo"));
    // The destination exists beforehand with known contents, so a rewrite that opened or shortened
    // it too early would be noticed.
    WriteBytes(dir.File("dest.bmo"), "old contents");
    Cancelled cancel;
    H r(dir.File("std.bmo").c_str(), nullptr);
    r.SetProgressTracker(&cancel);
    EXPECT_FALSE(r.ReWrite(dir.File("dest.bmo").c_str()));
    EXPECT_EQ(ReadAll(dir.File("dest.bmo")), "old contents");
    // After a cancelled rewrite the handler has to go on serving the file it read before; the
    // tracker is removed so that it does not influence the calls that follow.
    r.SetProgressTracker(nullptr);
    EXPECT_NE(r.GetCalcData(0), nullptr);
    // A block that cannot be read stops the rewrite; the destination and the folder
    // stay as they were.
    const std::string damaged = original.substr(0, original.size() - 10);
    WriteBytes(dir.File("cut.bmo"), damaged);
    H cut(dir.File("cut.bmo").c_str(), nullptr);
    EXPECT_NE(MessageOf([&] { cut.ReWrite(dir.File("dest.bmo").c_str()); }).find("Damaged"), std::string::npos);
    EXPECT_EQ(ReadAll(dir.File("dest.bmo")), "old contents");
    // The folder listing shows that neither the cancelled nor the failed rewrite leaves a
    // temporary file behind; "data.txt" comes with the session of the fixture.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"cut.bmo", "data.txt", "dest.bmo", "std.bmo"}));
    H writer(&s);
    EXPECT_EQ(MessageOf([&] { writer.ReWrite(nullptr); }),
              "You cannot call ReWrite() for an output file unless it was written out previously.");
}

// ---------------------------------------------------------------- older versions


TEST(bmCalcHandlerVersions, FixturesOfOlderFiles)
{
    TempDir dir;
    struct Case {
        double V;
        // "validBlock" says whether the file carries the block of validity flags, labels and
        // category count. Among these cases it appears with 3.31 and is still absent at 3.3.
        bool validBlock, k;
        const char* error;
    } cases[] = {
        {3.000, false, false,
         "The session you are trying to read was saved with a version of Bendmark prior to 3.001. Bendmark cannot read "
         "this session."},
        {3.001, false, false, nullptr},
        {3.2, false, false, nullptr},
        {3.3, false, true, nullptr},
        {3.31, true, true, nullptr},
        {4.7, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.V);
        const std::string path = dir.File("old.bmo");
        WriteBytes(path, OldFile(dir, c.V, c.validBlock, c.k, 2));
        if (c.error != nullptr) {
            EXPECT_EQ(MessageOf([&] { H r(path.c_str(), nullptr); }), c.error);
            continue;
        }
        H r(path.c_str(), nullptr);
        EXPECT_EQ(r.GetNumCohortOffsets(), 2);
        // The older files built here hold two cohort results and no comparisons.
        EXPECT_EQ(r.GetNumComparisonOffsets(), 0);
        ASSERT_EQ(r.GetValidCohortFlags().GetNumElements(), 2u);
        // Without the validity block every cohort counts as usable and unlabelled.
        EXPECT_EQ(r.GetIsCohortOk(1), !c.validBlock);
        EXPECT_EQ(r.GetLastNumByVarCats(), c.validBlock ? 2 : 0);
        const bmCalcData* d = r.GetCalcData(1);
        EXPECT_EQ(d->GetBestFit(), 1);
        EXPECT_EQ(d->GetPHI(), 1.5);
        // This flag comes from the result block and not from the validity block: blocks up to
        // version 3.3 end before it and leave the default true, later ones store false.
        EXPECT_EQ(d->GetIsThisAGoodCohort(), !(c.V > 3.3));
        const BmVector<bmCalcData*>& v = r.GetCalcDataVector(1);
        // Old blocks have no label parts and get the cohort's labels.
        EXPECT_STREQ(v.GetElement(0)->GetCohortLabelFull(), c.V > 3.3 ? "Stored" : "Male");
        r.ClearCalcDataVector();
        EXPECT_EQ(Std(r.GetComparisonCohortList(1, 0)), (std::vector<int>{1}));
    }
}

// ---------------------------------------------------------------- damaged files

TEST(bmCalcHandlerDamage, DamagedFilesFailCleanly)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
    WriteStandardFile(s, dir.File("std.bmo"));
    const std::string good = ReadAll(dir.File("std.bmo"));
    H reader(dir.File("std.bmo").c_str(), nullptr);
    bmSession copy(*reader.GetSession());
    // The positions of the damage are computed from the sizes of the parts. The session and the
    // two option blocks are written once more, from what the reader holds, to measure them.
    const size_t sessionSize = Serialize(dir.File("s"), [&](BmIO_File* f) { copy.Write(f); }).size();
    const size_t graphSize =
        Serialize(dir.File("g"), [&](BmIO_File* f) { reader.GetGraphDisplayOptions()->Write(f); }).size();
    const size_t outputSize =
        Serialize(dir.File("o"), [&](BmIO_File* f) { reader.GetOutputDisplayOptions()->Write(f); }).size();
    // The 36 bytes are the numeric block: a 4-byte count and 4 doubles.
    const size_t combos = sessionSize + 36 + graphSize + outputSize;
    // Behind the options stand two 4-byte counts, three combinations of 18 bytes and one more int.
    // The validity block starts after them.
    const size_t valid = combos + 8 + 3 * 18 + 4;
    // The validity block has a 4-byte count, 3 flag bytes, three texts of 1, 22 and 1 bytes, and
    // the 4-byte category count. The offset table starts right behind it without a count of its
    // own, so table + 4 is the offset of result 1.
    const size_t table = valid + 4 + 3 + 1 + 22 + 1 + 4;
    struct Case {
        const char* name;
        std::string bytes;
        // Damage in the head is found by the constructor. Damage to a result or its offset shows
        // when that result is asked for, so those files open first.
        bool atOpen;
        const char* fragment;
    } cases[] = {
        {"cut in the session", good.substr(0, sessionSize / 2), true, "is a damaged or incomplete session file"},
        {"cut in the options", good.substr(0, sessionSize + 36 + 100), true, "graph settings option count 19"},
        {"cut in the offset table", good.substr(0, table + 6), true, "result offset count 3"},
        {"cut in a result block", good.substr(0, good.size() - 30), false, "Damaged"},
        {"numeric count above 4", Patch32(good, sessionSize, 5), true, "its numeric block holds 5 values"},
        {"huge combination count", Patch32(good, combos, 0x7FFFFFFF), true, "combination count 2147483647"},
        {"huge validity count", Patch32(good, valid, 0x40000000), true, "cohort validity flag count 1073741824"},
        {"offset -1", Patch32(good, table + 4, -1), false, "result 1 was never written (its offset is -1)"},
        {"offset beyond the end", Patch32(good, table + 4, 0x7FFFFFF0), false, "lies beyond the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("damaged.bmo");
        WriteBytes(path, c.bytes);
        std::string msg;
        if (c.atOpen) {
            msg = MessageOf([&] { H r(path.c_str(), nullptr); });
        } else {
            H r(path.c_str(), nullptr);
            msg = MessageOf([&] {
                // All results are requested in turn, since the damage sits in different ones; the
                // first that fails supplies the message.
                for (int i = 0; i < r.GetNumCalcData(); ++i) r.GetCalcData(i);
            });
        }
        EXPECT_NE(msg.find(c.fragment), std::string::npos) << msg;
    }
    // The layout arithmetic above is checked on the good file itself.
    EXPECT_EQ(good.substr(valid, 4), Bytes().i32(3).b);
}

TEST(bmCalcHandlerDamage, ClusteringValidityCountBeyondTheClusterCounts)
{
    TempDir dir;
    const bmSession s = ClusteringSession(dir);
    WriteClusteringFile(s, dir.File("cl.bmo"));
    std::string bytes = ReadAll(dir.File("cl.bmo"));
    // The cluster-count block follows the option blocks: int 3, counts 2, 0, 3.
    const std::string counts = Bytes().i32(3).i32(2).i32(0).i32(3).b;
    const size_t at = bytes.find(counts);
    ASSERT_NE(at, std::string::npos);
    // The count is lowered to 2 and the first value cut out, which leaves a well-formed block with
    // the counts 0 and 3. The rest of the head still parses, and the contradiction appears when
    // the validity block brings 3 by-groups.
    WriteBytes(dir.File("cl.bmo"), Patch32(bytes, at, 2).substr(0, at + 4) + bytes.substr(at + 4 + 4));
    const std::string msg = MessageOf([&] { H r(dir.File("cl.bmo").c_str(), nullptr); });
    EXPECT_NE(msg.find("its validity block holds 3 by-groups, but only 2 cluster counts are stored."), std::string::npos)
        << msg;
}

// ---------------------------------------------------------------- comparability-ratio interval

namespace {
// Gives back its own inputs in place of an interval, so the test can see what the handler passed
// to it and in which order.
class FakeInterval : public bmComparabilityRatioInterval {
public:
    void Calculate_Comparability_Ratio_CI(const bmSession&, ColumnVector* pOut, double dRatio, double dVariance,
                                          double dAlpha) const override
    {
        // The output vector arrives empty and has to be sized here; its elements are counted from
        // 1.
        pOut->ReSize(3);
        (*pOut)(1) = dRatio;
        (*pOut)(2) = dVariance;
        (*pOut)(3) = dAlpha;
    }
};
} // namespace

TEST(bmCalcHandler, ComparabilityRatioIntervalGoesThroughTheRegisteredEngine)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {});
    s.SetDouble(bmSession::COMPARABILITY_RATIO, 1.1);
    s.SetDouble(bmSession::CR_VARIANCE, 0.01);
    s.SetDouble(bmSession::JUMP_CR_ALPHA, 0.05);
    H h(&s);
    ColumnVector out;
    // The registration is shared by the whole program. Clearing it first makes the "nothing
    // registered" case independent of what ran before this test.
    bmRegisterComparabilityRatioInterval(nullptr);
    EXPECT_EQ(MessageOf([&] { h.Calculate_Comparability_Ratio_CI(&out); }),
              "No comparability-ratio interval calculator is registered; the engine registers one when it starts.");
    FakeInterval fake;
    bmRegisterComparabilityRatioInterval(&fake);
    h.Calculate_Comparability_Ratio_CI(&out);
    // The registry holds a bare pointer to a local object, so it has to be cleared before the
    // object goes out of scope.
    bmRegisterComparabilityRatioInterval(nullptr);
    ASSERT_EQ(out.Nrows(), 3);
    // Three different values show that ratio, variance and alpha are taken from the session and
    // arrive in their proper places.
    EXPECT_EQ(out(1), 1.1);
    EXPECT_EQ(out(2), 0.01);
    EXPECT_EQ(out(3), 0.05);
}

TEST(bmoDump, PrintsTheSessionEntriesModelsAndTrends)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
    WriteStandardFile(s, dir.File("std.bmo"));
    const std::string dump = BmoDumpFile(dir.File("std.bmo").c_str());
    // 5.0199999999999996 is 5.02 written with 17 significant digits, enough to identify the stored
    // double exactly. The fragments pick one line from each level of the dump: file, combinations,
    // cohort, model and trends.
    for (const char* line : {"program version 5.0199999999999996", "combinations 3, comparisons 0, categories 3, bad cohorts 1",
                             "cohort 1\n  label \"\" good=0", "  bad \"** Too few observations.\"",
                             "    model 2: bendmarks=2", "      AAPC 0: 1990 to 2019", "APC -2 [-3, 0.5]"}) {
        // On failure the start of the dump is printed, limited to 2000 characters to keep the
        // report readable.
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump.substr(0, 2000);
    }
}

TEST(bmCalcHandler, ACallersTrackerIsNeverDeleted)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male"}});
    Cancelled mine;
    {
        H h(&s);
        h.SetProgressTracker(&mine);
        // Destroying the handler frees its own tracker only; the stack object would
        // not survive a delete.
    }
    // The tracker is used once more after the handler is gone, which shows that it still exists
    // and was left unchanged.
    EXPECT_TRUE(mine.GetIsCancelled());
}

// ---------------------------------------------------------------- counts that once hung the reader

TEST(bmCalcHandlerDamage, CountsAreHeldAgainstWhatTheFileStores)
{
    TempDir dir;
    const std::string path = dir.File("fault.bmo");
    // All refusals in this test begin with the same words and the file's path, so the cases list
    // just the part that follows.
    const std::string prefix = "Damaged output file '" + path + "': ";
    struct Case {
        const char* name;
        std::string bytes;
        // The comparisons needed are the complete groups times the pairs of one group. For 4
        // by-groups, 2 categories need 2 * 1 = 2, 3 need 1 * 3 = 3 and 4 need 1 * 6 = 6. With 5 no
        // group is complete, so none are needed and the stored 2 do no harm.
        const char* error; // null: the file reads
    } cases[] = {
        // No group of k by-groups exists, so no pair is built and the file is valid.
        {"100,000 categories, no by-groups", HugeCategoryCountWithoutByGroups(dir), nullptr},
        {"2 categories, as written", PairwiseFileWithCategoryCount(dir, 2), nullptr},
        {"5 categories over 4 by-groups", PairwiseFileWithCategoryCount(dir, 5), nullptr},
        {"3 categories", PairwiseFileWithCategoryCount(dir, 3),
         "3 categories of the last by-variable over 4 by-groups call for 3 comparisons, but the file stores 2."},
        {"4 categories", PairwiseFileWithCategoryCount(dir, 4),
         "4 categories of the last by-variable over 4 by-groups call for 6 comparisons, but the file stores 2."},
        {"negative categories", PairwiseFileWithCategoryCount(dir, -1),
         "the number of categories of the last by-variable is -1; it cannot be negative."},
        {"cluster count as written", ClusteringFileWithCount(dir, 2), nullptr},
        {"cluster count 100,000,000", ClusteringFileWithCount(dir, 100000000),
         "the cluster count 100000000 of by-group 1 is outside [0, 3], the session's number of clusters."},
        {"cluster count -1", ClusteringFileWithCount(dir, -1),
         "the cluster count -1 of by-group 1 is outside [0, 3], the session's number of clusters."},
        {"old file, one format", OldFileWithCustomFormats(dir, 1, 2), nullptr},
        {"old file, 1,000 formats", OldFileWithCustomFormats(dir, 1000, 2), "the result entry count 2000 at position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture that failed to build its bytes would otherwise be reported as a damaged file
        // for the wrong reason.
        ASSERT_FALSE(c.bytes.empty());
        WriteBytes(path, c.bytes);
        if (c.error == nullptr) {
            EXPECT_EQ(MessageOf([&] { H r(path.c_str(), nullptr); }), "<no exception>");
            continue;
        }
        const std::string msg = MessageOf([&] { H r(path.c_str(), nullptr); });
        // Only the beginning of the message is compared, because some of them go on after the
        // listed part, for example with a position in the file.
        EXPECT_EQ(msg.substr(0, prefix.size() + std::strlen(c.error)), prefix + c.error);
    }
    // What the valid ones read as.
    WriteBytes(path, HugeCategoryCountWithoutByGroups(dir));
    H none(path.c_str(), nullptr);
    // The large category count is kept as it was stored; it just leads to no comparison. The
    // single result is the one slot a file without by-groups has.
    EXPECT_EQ(none.GetLastNumByVarCats(), 100000);
    EXPECT_EQ(none.GetCombos().GetNumComparisons(), 0);
    EXPECT_EQ(none.GetNumCalcData(), 1);
    WriteBytes(path, PairwiseFileWithCategoryCount(dir, 2));
    H pairs(path.c_str(), nullptr);
    EXPECT_EQ(pairs.GetCombos().GetNumComparisons(), 2);
    // Cohort 3 has partner 2, and their pair is comparison 1, the only one of the second group.
    EXPECT_EQ(Std(pairs.GetComparisonCohortList(3, 1)), (std::vector<int>{3, 2, 1}));
    WriteBytes(path, OldFileWithCustomFormats(dir, 1, 2));
    H old(path.c_str(), nullptr);
    // The number of entries is combinations times formats, here 2 * 1 = 2. The refused case above
    // asked for 2 * 1000 = 2000 entries, which the file does not hold.
    EXPECT_EQ(old.GetValidCohortFlags().GetNumElements(), 2u);
}

// Entries of an old custom-format file, combinations times formats, beyond 32 bits.
TEST(bmCalcHandlerDamage, OldEntryCountBeyond32Bits)
{
    TempDir dir;
    const std::string path = dir.File("old.bmo");
    // 32767 * 65540 = 2,147,549,180 is larger than 2,147,483,647, the end of the signed 32-bit
    // range. Multiplied in 32 bits it would wrap to -2,147,418,116, so the product has to be
    // formed in a wider type before it is checked.
    WriteBytes(path, OldFileWithCustomFormats(dir, 32767, 65540));
    const std::string msg = MessageOf([&] { H r(path.c_str(), nullptr); });
    // The message must show the true product; a wrapped number there would mean that the check
    // worked on the wrong count.
    EXPECT_NE(msg.find("the result entry count 2147549180 at position"), std::string::npos) << msg;
}
