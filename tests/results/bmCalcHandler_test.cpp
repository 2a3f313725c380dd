// Tests of the output-file handler: write protocol, file layout, reading across versions, serving, rewriting, damage.
#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"
#include "results/bmComparabilityRatioInterval.h"

#include "tests/results/bmResultsTestSupport.h"
#include "tests/results/tools/bmoDump.h"

#include <set>

using namespace bmtest;
using H = bmCalcHandler;

namespace {

using bm_test::V;

std::vector<int> Std(const BmVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

// The catalogue of a run over one by-variable with the given levels (or, for custom
// formats, each level repeated once per format).
struct Catalogue {
    bmCombos combos;
    BmVector<bool> flags;
    BmVector<BmString> labels;
};

Catalogue MakeCatalogue(int nLevels, int nRepeat = 1, int iBad = -1)
{
    Catalogue c{bmCombos(1), {}, {}};
    for (int l = 1; l <= nLevels; ++l)
        for (int r = 0; r < nRepeat; ++r) {
            c.combos.AddCombination(V({l}));
            const int i = static_cast<int>(c.flags.GetNumElements());
            c.flags.AddElement(i != iBad);
            c.labels.AddElement(i == iBad ? "Too few observations." : "");
        }
    return c;
}

// Head of a run, as the run control writes it.
void StartRun(H& h, const std::string& path, Catalogue& cat, int iCats, bool bClusterSpace = false)
{
    h.SetValidCohorts(cat.flags, cat.labels);
    h.SetupComparisonVector(iCats, &cat.combos, false);
    h.SetCombos(&cat.combos);
    h.SetOutFile(path.c_str());
    h.WriteSession();
    if (bClusterSpace) h.WriteSpaceForClusterNumbers();
    h.WriteCombos();
}

void FinishRun(H& h)
{
    h.WriteOffsets();
    h.WriteNumericData();
    h.CloseOutFile();
}

bmCalcData BadCohort(const char* why)
{
    bmCalcData d;
    d.SetIsThisAGoodCohort(false);
    d.SetCohortBadDescription(why);
    return d;
}

// A standard run of three cohorts, the second unusable.
void WriteStandardFile(const bmSession& s, const std::string& path)
{
    H h(&s);
    Catalogue cat = MakeCatalogue(3, 1, 1);
    StartRun(h, path, cat, 3);
    h.WriteCohortCalcData(&static_cast<const bmCalcData&>(MakeCalcData(0, 2, 1.0, false)));
    const bmCalcData bad = BadCohort("Too few observations.");
    h.WriteCohortCalcData(&bad);
    h.GetScratchCalcData() = MakeCalcData(0, 2, 3.0, false);
    h.WriteCohortCalcData();
    FinishRun(h);
}

void WritePairwiseFile(const bmSession& s, const std::string& path, std::vector<std::string>* pBlocks = nullptr)
{
    H h(&s);
    Catalogue cat = MakeCatalogue(2);
    StartRun(h, path, cat, 2);
    const bmCalcData a = MakeCalcData(0, 1, 1.0, false);
    const bmCalcData b = MakeCalcData(0, 1, 2.0, false);
    bmCalcData cmp = MakeCalcData(0, 1, 5.0, false);
    cmp.SetCohortComparison(true);
    h.WriteCohortCalcData(&a);
    h.WriteCohortCalcData(&b);
    h.WriteComparisonCalcData(&cmp);
    FinishRun(h);
    if (pBlocks != nullptr) {
        TempDir dir;
        for (const bmCalcData* d : {&a, &b, static_cast<const bmCalcData*>(&cmp)})
            pBlocks->push_back(Serialize(dir.File("b"), [&](BmIO_File* f) { d->Write(f); }));
    }
}

// Three by-groups with 2, 0 and 3 cluster results, three clusters reserved each.
void WriteClusteringFile(const bmSession& s, const std::string& path)
{
    H h(&s);
    Catalogue cat = MakeCatalogue(3);
    StartRun(h, path, cat, 3, true);
    h.SetClusterNumbers({});
    BmVector<int32_t> counts;
    const int nResults[] = {2, 0, 3};
    for (int b = 0; b < 3; ++b) {
        bmCalcDataHandler group(b);
        for (int r = 0; r < nResults[b]; ++r) group.AddCalcData(new bmCalcData(MakeCalcData(0, 2, 10.0 * b + r, true)));
        if (nResults[b] > 0) {
            group.StoreAllClusterAgeGroupLabels();
            group.StoreBestFitEachCluster(b);
        }
        h.WriteCohortCalcData(&group);
        counts.AddElement(nResults[b]);
    }
    h.SetClusterNumbers(counts);
    h.WriteClusterNumbers();
    FinishRun(h);
}

// Two by-groups under two custom formats; the second by-group has one result only.
void WriteCustomFormatFile(const bmSession& s, const std::string& path)
{
    H h(&s);
    Catalogue cat = MakeCatalogue(2, 2);
    StartRun(h, path, cat, 2);
    for (int b = 0; b < 2; ++b) {
        bmCalcDataHandler group(b);
        for (int r = 0; r < 2 - b; ++r) group.AddCalcData(new bmCalcData(MakeCalcData(1, 2, b + 0.5 * r, false)));
        h.WriteCohortCalcData(&group);
    }
    FinishRun(h);
}

bmSession CustomFormatSession(const TempDir& dir)
{
    bmSession s = MakeSession(dir, {{"Female", "Male"}});
    s.SetBool(bmSession::CUSTOM_CLUSTER_FORMATS, true);
    for (const char* label : {"All ages", "Under 50"}) {
        bmAdjustVarFormat f;
        f.sLabel = label;
        f.vGroupIndices.AddElement(0);
        s.AddAdjustmentFormat(f);
    }
    return s;
}

bmSession ClusteringSession(const TempDir& dir)
{
    bmSession s = MakeSession(dir, {{"A", "B", "C"}}, bmSession::COMPARE_CLUSTER);
    s.SetInt(bmSession::NUM_CLUSTERS, 3);
    return s;
}

std::string Patch32(std::string bytes, size_t at, int32_t value)
{
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
    return bytes;
}

class Cancelled : public BmNullProgress {
public:
    bool GetIsCancelled() const override { return true; }
};

} // namespace

// ---------------------------------------------------------------- write protocol

TEST(bmCalcHandlerWriter, StateMachineMessages)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male"}});
    struct Case {
        const char* name;
        std::function<void(H&)> before;
        std::function<void(H&)> action;
        const char* message;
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
             bmCombos c(0);
             h.SetCombos(&c);
         },
         "You cannot call SetCombos() after the combos have been written to the file", 3},
        {"a by-group block missing",
         [&](H& h) {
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
        EXPECT_EQ(h.GetState(), c.stateAfter);
    }
    H writer(&s);
    Catalogue cat = MakeCatalogue(1);
    StartRun(writer, dir.File("w"), cat, 1);
    writer.WriteCohortCalcData();
    EXPECT_EQ(MessageOf([&] { writer.GetCalcData(0); }),
              "No output file has been read: results can only be served by a handler that read a file.");
    EXPECT_EQ(MessageOf([] { H h(static_cast<const bmSession*>(nullptr)); }),
              "Cannot create a bmCalcHandler without a valid session pointer.");
}

TEST(bmCalcHandlerWriter, AxisTitlesOfASessionWithoutVariables)
{
    // A session that assigns no independent or response variable takes the fallback
    // titles; asking the session for an unassigned role would refuse it.
    struct Case {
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
    cat.labels.AddElement("one too many");
    EXPECT_EQ(MessageOf([&] { StartRun(h, dir.File("o"), cat, 2); }),
              "Cannot write the output file: 3 cohort labels were given for 2 validity flags.");
    EXPECT_EQ(h.GetState(), H::STATE_SESSION_WRITTEN);
}

TEST(bmCalcHandlerWriter, NoCombinationsTakeOneOffsetSlot)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {});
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
        EXPECT_EQ(r.GetNumCohortOffsets(), 1);
    }
}

TEST(bmCalcHandlerWriter, ReservedSpaceIsCheckedBeforeWriting)
{
    TempDir dir;
    const bmSession s = ClusteringSession(dir);
    H h(&s);
    Catalogue cat = MakeCatalogue(2);
    StartRun(h, dir.File("o"), cat, 2, true);
    bmCalcDataHandler group(0);
    for (int r = 0; r < 4; ++r) group.AddCalcData(new bmCalcData());
    EXPECT_EQ(MessageOf([&] { h.WriteCohortCalcData(&group); }),
              "Cannot write the output file: by-group 0 has 4 results, more than the 3 offset slots reserved for each "
              "by-group.");
    BmVector<int32_t> counts;
    for (int i = 0; i < 3; ++i) counts.AddElement(1);
    h.SetClusterNumbers(counts);
    EXPECT_EQ(MessageOf([&] { h.WriteClusterNumbers(); }),
              "Cannot write the output file: 3 cluster counts do not fit in the 2 places reserved for them.");
}

TEST(bmCalcHandlerWriter, ACancelledRunLeavesAnIncompleteFile)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male"}});
    {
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
    b.raw(session).i32(4);
    b.f64(r.GetNumericData(H::ELAPSED_SECONDS)).f64(r.GetNumericData(H::CREATION_TIME)).f64(0.0).f64(5.02);
    b.raw(graph).raw(output);
    b.i32(2).i32(1);
    b.i32(0).i16(0).i32(1).i32(0).i32(1);
    b.i32(0).i16(0).i32(1).i32(0).i32(2);
    b.i32(0).i16(0).i32(2).i32(0).i32(0).i32(1);
    b.i32(1);
    b.i32(2).i8(1).i8(1).text("").text("").i32(2);
    const int64_t first = static_cast<int64_t>(b.size()) + 12;
    b.i32(first).i32(first + static_cast<int64_t>(blocks[0].size()))
        .i32(first + static_cast<int64_t>(blocks[0].size() + blocks[1].size()));
    b.raw(blocks[0]).raw(blocks[1]).raw(blocks[2]);
    EXPECT_EQ(file.size(), b.size());
    size_t diff = 0;
    while (diff < file.size() && diff < b.size() && file[diff] == b.b[diff]) ++diff;
    EXPECT_EQ(diff, file.size()) << "first difference at byte " << diff << " of " << file.size();
    EXPECT_GT(r.GetNumericData(H::CREATION_TIME), 1.6e9);
}

TEST(bmCalcHandlerLayout, ComparisonListsOfGroups)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"a", "b", "c"}}, bmSession::COMPARE_PAIRWISE);
    H h(&s);
    Catalogue cat = MakeCatalogue(6);
    h.SetValidCohorts(cat.flags, cat.labels);
    h.SetupComparisonVector(3, &cat.combos, true);
    ASSERT_EQ(cat.combos.GetNumComparisons(), 6);
    const std::vector<std::vector<int>> pairs = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(Std(cat.combos.GetComparison(j)), pairs[static_cast<size_t>(j)]);
    ASSERT_EQ(h.GetNumComparisonCohortLists(4), 3);
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, 0)), (std::vector<int>{4}));
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, -1)), (std::vector<int>{4}));
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, 1)), (std::vector<int>{4, 3, 3}));
    EXPECT_EQ(Std(h.GetComparisonCohortList(4, 2)), (std::vector<int>{4, 5, 5}));
    EXPECT_EQ(cat.combos.GetCohortIndices().GetNumElements(), 12u);

    // Four categories: more comparisons than cohorts.
    H four(&s);
    Catalogue c4 = MakeCatalogue(4);
    four.SetValidCohorts(c4.flags, c4.labels);
    four.SetupComparisonVector(4, &c4.combos, false);
    EXPECT_EQ(c4.combos.GetNumComparisons(), 6);
    for (int i = 4; i < 10; ++i) EXPECT_TRUE(c4.combos.IsCompareModel(i)) << i;
    EXPECT_FALSE(c4.combos.IsCompareModel(10));
    EXPECT_EQ(Std(four.GetComparisonCohortList(3, 3)), (std::vector<int>{3, 2, 5}));

    H two(&s);
    Catalogue c2 = MakeCatalogue(4);
    two.SetValidCohorts(c2.flags, c2.labels);
    two.SetupComparisonVector(2, &c2.combos, false);
    EXPECT_EQ(Std(c2.combos.GetComparison(1)), (std::vector<int>{2, 3}));
    EXPECT_EQ(Std(two.GetComparisonCohortList(1, 1)), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(Std(two.GetComparisonCohortList(2, 1)), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(MessageOf([&] { two.GetComparisonCohortList(4, 0); }), "Attempt to access element 4 in vector of size 4.");
}

// ---------------------------------------------------------------- reading and serving

TEST(bmCalcHandlerReader, StandardFileServesItsEntries)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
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
    EXPECT_EQ(MessageOf([&] { r.GetGraphDisplayString(static_cast<GraphDisplayOptions::StringOptions>(6), &title); }),
              "Requesting invalid string value 6");
    BmString name;
    EXPECT_EQ(std::string(r.GetFileName(&name)), dir.File("std.bmo"));
    // Every write is refused once a file was read.
    EXPECT_EQ(MessageOf([&] { r.WriteSession(); }), "This output file has already been written. You cannot add to it.");
    EXPECT_EQ(MessageOf([&] { r.WriteCohortCalcData(); }),
              "This output file has already been written. You cannot add to it.");
    EXPECT_EQ(MessageOf([&] { r.WriteNumericData(); }), "This output file has already been written. You cannot add to it.");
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
    EXPECT_EQ(r.GetNumCalcData(), 3);
    EXPECT_EQ(r.GetLastNumByVarCats(), 2);
    const BmVector<bmCalcData*>& v = r.GetCalcDataVector(2);
    ASSERT_EQ(v.GetNumElements(), 3u);
    EXPECT_EQ(v.GetElement(0)->GetPHI(), 0.01);
    EXPECT_EQ(v.GetElement(1)->GetPHI(), 0.02);
    EXPECT_TRUE(v.GetElement(2)->IsCohortComparison());
    r.ClearCalcDataVector();
    BmVector<bmCalcData*> out;
    r.GetCalcDataVector(1, 1, &out);
    ASSERT_EQ(out.GetNumElements(), 3u);
    EXPECT_EQ(out.GetElement(0)->GetPHI(), 0.02);
    EXPECT_EQ(out.GetElement(1)->GetPHI(), 0.01);
    EXPECT_TRUE(out.GetElement(2)->IsCohortComparison());
    for (bmCalcData* p : out) delete p;
    bool g0 = false, g1 = false, gc = false, par = true;
    int b0 = 0, b1 = 0, bc = 0;
    r.GetCalcData_GetComparisonInfo(0, 1, g0, g1, gc, par, b0, b1, bc);
    EXPECT_TRUE(g0 && g1 && gc);
    EXPECT_FALSE(par);
    EXPECT_EQ(b0, 0);
    EXPECT_EQ(bc, 0);
    EXPECT_EQ(MessageOf([&] { r.GetCalcDataVector(2, 1); }), "Attempt to access element 2 in vector of size 2.");
}

TEST(bmCalcHandlerReader, ClusteringFileRepeatsTheByGroupValues)
{
    TempDir dir;
    const bmSession s = ClusteringSession(dir);
    WriteClusteringFile(s, dir.File("cl.bmo"));
    H r(dir.File("cl.bmo").c_str(), nullptr);
    EXPECT_TRUE(r.IsClusteringRun());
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
    const size_t at = bytes.find(Bytes().i32(9).i32(r.GetCohortOffset(0)).i32(r.GetCohortOffset(1)).i32(-1).i32(-1).i32(-1).i32(-1).b);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at + 28, 12),
              Bytes().i32(r.GetCohortOffset(2)).i32(r.GetCohortOffset(3)).i32(r.GetCohortOffset(4)).b);
    const bmCalcData* d = r.GetCohortCalcData(4);
    EXPECT_EQ(d->GetCohortNumber(), 2);
    EXPECT_EQ(d->GetBestFitModels().GetNumElements(), 3u);
    ASSERT_NE(d->GetClusterMADWDResults(), nullptr);
}

TEST(bmCalcHandlerReader, EmpiricalIntervalsForTheFinalModelOnly)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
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
        const std::string original = ReadAll(path);
        const std::string dump = BmoDumpFile(path.c_str());

        H r(path.c_str(), nullptr);
        const std::string copy = dir.File("copy.bmo");
        ASSERT_TRUE(r.ReWrite(copy.c_str()));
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

TEST(bmCalcHandlerRewrite, CancellationAndFailuresLeaveTheDestinationAlone)
{
    TempDir dir;
    const bmSession s = MakeSession(dir, {{"Female", "Male", "All"}});
    WriteStandardFile(s, dir.File("std.bmo"));
    const std::string original = ReadAll(dir.File("std.bmo"));
    WriteBytes(dir.File("dest.bmo"), "old contents");
    Cancelled cancel;
    H r(dir.File("std.bmo").c_str(), nullptr);
    r.SetProgressTracker(&cancel);
    EXPECT_FALSE(r.ReWrite(dir.File("dest.bmo").c_str()));
    EXPECT_EQ(ReadAll(dir.File("dest.bmo")), "old contents");
    r.SetProgressTracker(nullptr);
    EXPECT_NE(r.GetCalcData(0), nullptr);
    // A block that cannot be read stops the rewrite; the destination and the folder
    // stay as they were.
    const std::string damaged = original.substr(0, original.size() - 10);
    WriteBytes(dir.File("cut.bmo"), damaged);
    H cut(dir.File("cut.bmo").c_str(), nullptr);
    EXPECT_NE(MessageOf([&] { cut.ReWrite(dir.File("dest.bmo").c_str()); }).find("Damaged"), std::string::npos);
    EXPECT_EQ(ReadAll(dir.File("dest.bmo")), "old contents");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"cut.bmo", "data.txt", "dest.bmo", "std.bmo"}));
    H writer(&s);
    EXPECT_EQ(MessageOf([&] { writer.ReWrite(nullptr); }),
              "You cannot call ReWrite() for an output file unless it was written out previously.");
}

// ---------------------------------------------------------------- older versions

namespace {

// A whole file written by hand for an older program version V: the session block of
// this version, the numeric block, the option blocks, the combinations (with K from
// 3.3), the validity block (above 3.3), the offset table and blocks of that version.
std::string OldFile(const TempDir& dir, double V, bool bValidBlock, bool bK, int nByGroups)
{
    bmSession s = MakeSession(dir, {{"Female", "Male"}});
    // A session of a program that stored PHI (3.6 > 3.54).
    s.SetVersion("V3.6.0.0");
    const std::string session = Serialize(dir.File("s"), [&](BmIO_File* f) { s.Write(f); });
    const std::string graph = Serialize(dir.File("g"), [&](BmIO_File* f) { GraphDisplayOptions().Write(f); });
    std::string output = Serialize(dir.File("o"), [&](BmIO_File* f) { OutputDisplayOptions().Write(f); });
    if (V < 3.1) output = output.substr(0, 2 + 51 * 8);
    Bytes b;
    b.raw(session).i32(4).f64(12.0).f64(1e9).f64(0.0).f64(V).raw(graph).raw(output);
    b.i32(nByGroups);
    if (bK) b.i32(0);
    for (int c = 1; c <= nByGroups; ++c) b.i32(0).i16(0).i32(1).i32(0).i32(c);
    b.i32(1);
    if (bValidBlock) {
        b.i32(nByGroups);
        for (int c = 0; c < nByGroups; ++c) b.i8(c == 0 ? 1 : 0);
        for (int c = 0; c < nByGroups; ++c) b.text(c == 0 ? "" : "bad");
        b.i32(nByGroups);
    }
    const size_t table = b.size();
    for (int c = 0; c < nByGroups; ++c) b.i32(0);
    // Result block of that version: best fit, PHI (the session is a new one), no models
    // and no tests, then for files above 3.3 the flags, text and label parts.
    std::vector<int32_t> offsets;
    for (int c = 0; c < nByGroups; ++c) {
        offsets.push_back(static_cast<int32_t>(b.size()));
        b.i16(c).f64(0.5 + c).i16(0).i16(0);
        if (V > 3.3) b.i8(0).i8(c == 0 ? 1 : 0).text(c == 0 ? "" : "bad").i16(1).text("Stored");
        if (V >= 4.321) b.i8(0).i8(0);
        if (V >= 4.402) b.i8(1);
        if (V >= 4.6) b.i32(2).i16(1).i16(1).f64(0.0).f64(0.0).f64(0.0).f64(0.0);
    }
    std::string bytes = b.b;
    for (int c = 0; c < nByGroups; ++c) bytes = Patch32(bytes, table + 4 * static_cast<size_t>(c), offsets[static_cast<size_t>(c)]);
    return bytes;
}

} // namespace

TEST(bmCalcHandlerVersions, FixturesOfOlderFiles)
{
    TempDir dir;
    struct Case {
        double V;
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
        EXPECT_EQ(r.GetNumComparisonOffsets(), 0);
        ASSERT_EQ(r.GetValidCohortFlags().GetNumElements(), 2u);
        // Without the validity block every cohort counts as usable and unlabelled.
        EXPECT_EQ(r.GetIsCohortOk(1), !c.validBlock);
        EXPECT_EQ(r.GetLastNumByVarCats(), c.validBlock ? 2 : 0);
        const bmCalcData* d = r.GetCalcData(1);
        EXPECT_EQ(d->GetBestFit(), 1);
        EXPECT_EQ(d->GetPHI(), 1.5);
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
    const size_t sessionSize = Serialize(dir.File("s"), [&](BmIO_File* f) { copy.Write(f); }).size();
    const size_t graphSize =
        Serialize(dir.File("g"), [&](BmIO_File* f) { reader.GetGraphDisplayOptions()->Write(f); }).size();
    const size_t outputSize =
        Serialize(dir.File("o"), [&](BmIO_File* f) { reader.GetOutputDisplayOptions()->Write(f); }).size();
    const size_t combos = sessionSize + 36 + graphSize + outputSize;
    const size_t valid = combos + 8 + 3 * 18 + 4;
    const size_t table = valid + 4 + 3 + 1 + 22 + 1 + 4;
    struct Case {
        const char* name;
        std::string bytes;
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
    WriteBytes(dir.File("cl.bmo"), Patch32(bytes, at, 2).substr(0, at + 4) + bytes.substr(at + 4 + 4));
    const std::string msg = MessageOf([&] { H r(dir.File("cl.bmo").c_str(), nullptr); });
    EXPECT_NE(msg.find("its validity block holds 3 by-groups, but only 2 cluster counts are stored."), std::string::npos)
        << msg;
}

// ---------------------------------------------------------------- comparability-ratio interval

namespace {
class FakeInterval : public bmComparabilityRatioInterval {
public:
    void Calculate_Comparability_Ratio_CI(const bmSession&, ColumnVector* pOut, double dRatio, double dVariance,
                                          double dAlpha) const override
    {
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
    bmRegisterComparabilityRatioInterval(nullptr);
    EXPECT_EQ(MessageOf([&] { h.Calculate_Comparability_Ratio_CI(&out); }),
              "No comparability-ratio interval calculator is registered; the engine registers one when it starts.");
    FakeInterval fake;
    bmRegisterComparabilityRatioInterval(&fake);
    h.Calculate_Comparability_Ratio_CI(&out);
    bmRegisterComparabilityRatioInterval(nullptr);
    ASSERT_EQ(out.Nrows(), 3);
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
    for (const char* line : {"program version 5.0199999999999996", "combinations 3, comparisons 0, categories 3, bad cohorts 1",
                             "cohort 1\n  label \"\" good=0", "  bad \"** Too few observations.\"",
                             "    model 2: bendmarks=2", "      AAPC 0: 1990 to 2019", "APC -2 [-3, 0.5]"}) {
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
    EXPECT_TRUE(mine.GetIsCancelled());
}
