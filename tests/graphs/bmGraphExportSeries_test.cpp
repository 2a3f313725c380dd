// Tests of the export image series: image count and image N over every run kind and choice, file names, collisions, failures.
#include "foundation/BmException.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "graphs/bmGraphExportSeries.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Checks how an export turns an image number N, counted from 1, into a plan (cohort, model, file
// name, size, skip or not) and then into a written image. Up to the writing test, the tests fill
// the tables of a fake source, describe a run, and compare the series' count and plans with
// hand-worked values. The writing test brackets its exports with a begin call and, after a
// successful series, an end call, and passes a callback that builds the chart from the plan. The
// last two tests replace the fake with a source over a real output file and a graph manager.
QGuiApplication& app() { return bm_test::QtApp<QGuiApplication>(); }

// An output described by a table: labels per result index, best fits, cohort maxima.
class FakeSource : public bmGraphExportSource {
public:
    // A cohort owns as many consecutive entries as it has results. With two results per cohort,
    // cohort 1 has its label at index 2; with four, at index 4. The entries between are left empty
    // in the tests, so a wrong index shows up as a missing cohort name.
    std::vector<std::string> vLabels;      // by result index
    std::vector<int> vBest;                // best fit per cohort
    std::vector<int> vCohortMax;           // maximum bendmarks per cohort
    // May stay empty, which means that all six sub-models of all cohorts are usable. Once filled,
    // it needs a row for each cohort asked about, because the lookup is range-checked and throws.
    std::vector<std::array<bool, 6>> vUsable;
    std::vector<std::pair<int, int>> vComparisons;
    // Number of categories of the last by-variable. Comparison plans need it to find a cohort's
    // position within its group; the other tests leave it at 0.
    int iLastCats = 0;

    // The size of the comparison table is the image count of a best-fit export of a comparison
    // run, whatever the number of cohorts.
    int GetNumComparisons() const override { return static_cast<int>(vComparisons.size()); }
    void GetComparison(int j, int& a, int& b) const override
    {
        a = vComparisons[j].first;
        b = vComparisons[j].second;
    }
    int GetLastNumByVarCats() const override { return iLastCats; }
    // Both the single best fit and the six sub-model counts come from one table entry: a best fit
    // of 2 gives the counts 2, 1, 2, -1, -1, -1. The second argument is ignored. A cohort without
    // an entry throws std::out_of_range, so a test fails loudly if it forgets to fill the table.
    void GetBestFitBendmarks(int c, int, int& iBest, std::array<int, 6>& vCounts, std::array<bool, 6>& vOk) const override
    {
        iBest = vBest.at(c);
        vCounts = {iBest, iBest - 1, iBest, -1, -1, -1};
        vOk = vUsable.empty() ? std::array<bool, 6>{true, true, true, true, true, true} : vUsable.at(c);
    }
    // The numeric form works without any labels, while the text form throws for an index outside
    // the table.
    std::string GetLabel(int i, bool bNumeric) const override
    {
        return bNumeric ? std::to_string(i) : vLabels.at(i);
    }
    int GetMaxNumberOfBendmarksForCohort(int c) const override { return vCohortMax.at(c); }
    // An index outside 0..2 gives an empty name instead of reading past the array.
    std::string GetJCRName(int i) const override
    {
        const char* names[] = {"Jump Model", "CR Model", "Standard Bendmark Model"};
        return i >= 0 && i < 3 ? names[i] : "";
    }
    // Delay and non-delay alternate within a jump model, so the parity picks the prefix and half
    // the index picks the model: 3 is odd and 3 / 2 = 1, giving "Non-Delay CR Model".
    std::string GetJCRDelayNonDelayName(int i) const override
    {
        return (i % 2 == 0 ? "Delay " : "Non-Delay ") + GetJCRName(i / 2);
    }
};

// The width and height count only together with bHigh. The tests that leave bHigh false expect 765
// pixels of width in spite of the 2100 set here.
DataExportOptions options(DataExportOptions::GraphExportOptions e, bool bHigh = false, int w = 2100, int h = 1500)
{
    DataExportOptions o;
    o.m_eGraphs = e;
    o.m_bHighResolution = bHigh;
    o.m_iWidth = w;
    o.m_iHeight = h;
    return o;
}

bmGraphExportRun plainRun(int K, int iMin, int iMax)
{
    bmGraphExportRun r;
    r.iNumCohorts = K;
    r.iMinBendmarks = iMin;
    r.iMaxBendmarks = iMax;
    return r;
}

}  // namespace

// Under the choice of all models, the expected count is cohorts x models x sub-models. Sub-models
// are the jump offset, doubled when there is a delay, or 2 for a delay alone.
TEST(GraphExportSeries, ImageCountOverRunKindsAndChoices)
{
    // Only the comparisons are filled. The counts must therefore come from the run's description
    // alone: asking for a cohort's best fit or maximum would throw. As a consequence, the count
    // includes images that a plan later skips.
    FakeSource src;
    // Four comparisons against the five cohorts of the comparison run, so that counting cohorts by
    // mistake gives 5 and fails.
    src.vComparisons = {{0, 1}, {0, 2}, {1, 2}, {3, 4}};
    struct Case {
        const char* sName;
        bmGraphExportRun run;
        bool bTicked;
        int iChoice;   // -1: no options record
        int iExpected;
    };
    // Three cohorts with three models each, so the expected counts are 9 times the sub-models:
    // offset 3 gives 27, and offset 2 with delay gives 9 x 2 x 2 = 36.
    auto jcr = [](int offset, bool delay) {
        bmGraphExportRun r = plainRun(3, 0, 2);
        r.bJumpCR = true;
        r.iJCROffset = offset;
        r.bDelay = delay;
        return r;
    };
    bmGraphExportRun delay = plainRun(3, 0, 2);
    delay.bDelay = true;
    bmGraphExportRun comparison = plainRun(5, 0, 2);
    comparison.bComparison = true;
    // An unticked export yields 0 before any choice matters, and a missing options record counts
    // as the displayed graph, hence 1. A comparison run has no images under "all", so that row
    // expects 0.
    const Case cases[] = {
        {"not ticked", plainRun(3, 0, 2), false, 2, 0},
        {"no options", plainRun(3, 0, 2), true, -1, 1},
        {"displayed", plainRun(3, 0, 2), true, 0, 1},
        {"best fits", plainRun(3, 0, 2), true, 1, 3},
        {"all, plain: 3 x 3", plainRun(3, 0, 2), true, 2, 9},
        {"all, minimum 1: 3 x 2", plainRun(3, 1, 2), true, 2, 6},
        {"all, jump offset 3", jcr(3, false), true, 2, 27},
        {"all, jump offset 2", jcr(2, false), true, 2, 18},
        {"all, jump offset 1", jcr(1, false), true, 2, 9},
        {"all, jump with delay", jcr(2, true), true, 2, 36},
        {"all, delay", delay, true, 2, 18},
        {"best fits, jump", jcr(3, false), true, 1, 3},
        {"best fits, comparison: the comparisons", comparison, true, 1, 4},
        {"all, comparison", comparison, true, 2, 0},
        {"displayed, comparison", comparison, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        bmGraphExportSeries series(c.run, &src);
        // The -1 that stands for a missing record is raised to 0 so that the cast gets a real
        // choice; the record built from it is then not passed on.
        DataExportOptions o = options(static_cast<DataExportOptions::GraphExportOptions>(std::max(c.iChoice, 0)));
        EXPECT_EQ(c.iExpected, series.GetExportGraphCount(c.bTicked, c.iChoice < 0 ? nullptr : &o));
    }
}

// With n = N - 1, the cohort is n / 3 and the bendmark count is n mod 3. Image 6 has n = 5, so it
// is cohort 1 with 2 bendmarks.
TEST(GraphExportSeries, ImageNOfAPlainRunUnderChoiceTwo)
{
    // 3 cohorts, 0..2 bendmarks; cohort Female supports only 1 bendmark.
    FakeSource src;
    src.vLabels = {"Male", "Female", "Age < 50, All"};
    // These best fits differ from the counts expected for several images, such as image 1 with 0
    // bendmarks in a cohort whose best fit is 1. Under the choice of all models, the plan's
    // iBestFit must hold the model to draw, not the cohort's best.
    src.vBest = {1, 0, 2};
    src.vCohortMax = {2, 1, 2};
    bmGraphExportSeries series(plainRun(3, 0, 2), &src);
    DataExportOptions o = options(DataExportOptions::GRAPH_ALL);
    // Still 9 although image 6 is skipped: the numbers stay fixed, so the images after a skipped
    // one keep their place.
    ASSERT_EQ(9, series.GetExportGraphCount(true, &o));
    const std::string F = "/out/base.Export.Graph.png";
    struct Row {
        int N;
        int iCohort;
        int iBest;
        const char* sFile;   // nullptr: skipped
    } rows[] = {
        {1, 0, 0, "/out/base.Export.Graph.Male.0Bendmarks.png"},
        {2, 0, 1, "/out/base.Export.Graph.Male.1Bendmark.png"},
        {3, 0, 2, "/out/base.Export.Graph.Male.2Bendmarks.png"},
        {4, 1, 0, "/out/base.Export.Graph.Female.0Bendmarks.png"},
        {5, 1, 1, "/out/base.Export.Graph.Female.1Bendmark.png"},
        {6, 1, 2, nullptr},   // above the cohort's own maximum of 1
        {7, 2, 0, "/out/base.Export.Graph.AgeLessThan50All.0Bendmarks.png"},
        {9, 2, 2, "/out/base.Export.Graph.AgeLessThan50All.2Bendmarks.png"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.N);
        bmGraphImagePlan p = series.PlanImage(F, &o, r.N);
        // Cohort and count are checked for the skipped row too, since a plan has to say which
        // image it leaves out.
        EXPECT_EQ(r.iCohort, p.iCohort);
        EXPECT_EQ(r.iBest, p.iBestFit);
        EXPECT_EQ(r.sFile == nullptr, p.bSkip);
        if (r.sFile) {
            EXPECT_EQ(r.sFile, p.sFileName);
        }
        // The options ask for 2100 x 1500 but not for high resolution, so the base width applies.
        EXPECT_EQ(765, p.iWidth);
        EXPECT_FALSE(p.bOnScreenChart);
    }
}

TEST(GraphExportSeries, SessionMinimumOfOneWithACohortOfFewerModels)
{
    // Minimum 1, maximum 3: M = 3 models per cohort (1, 2, 3 bendmarks). The cohort
    // "Short" supports 2 bendmarks: its 3-bendmark image is skipped, and only it (the
    // rule compares the count with the cohort's maximum itself, not minimum + maximum).
    FakeSource src;
    src.vLabels = {"Long", "Short"};
    src.vBest = {2, 1};
    src.vCohortMax = {3, 2};
    bmGraphExportSeries series(plainRun(2, 1, 3), &src);
    DataExportOptions o = options(DataExportOptions::GRAPH_ALL);
    ASSERT_EQ(6, series.GetExportGraphCount(true, &o));
    // The count is the minimum plus (N - 1) mod 3, starting again at 1 for the second cohort.
    const int expectedCount[] = {1, 2, 3, 1, 2, 3};
    const bool expectedSkip[] = {false, false, false, false, false, true};
    for (int N = 1; N <= 6; ++N) {
        bmGraphImagePlan p = series.PlanImage("b.Export.Graph.bmp", &o, N);
        EXPECT_EQ(expectedCount[N - 1], p.iBestFit) << N;
        EXPECT_EQ(expectedSkip[N - 1], p.bSkip) << N;
    }
    // The count here equals the cohort's maximum of 2 and the image is still drawn; only a count
    // above the maximum is skipped.
    EXPECT_EQ("b.Export.Graph.Short.2Bendmarks.bmp", series.PlanImage("b.Export.Graph.bmp", &o, 5).sFileName);
}

TEST(GraphExportSeries, ImageNOfJumpDelayAndCombinedRuns)
{
    FakeSource src;
    src.vLabels = {"A / X", "", "", "", "B / Y", "", "", ""};
    src.vBest = {1, 1};
    src.vCohortMax = {1, 1};
    // The second index is the sub-model. Cohort 0 cannot use sub-model 1, which affects images 3
    // and 4 of the jump run and leaves cohort 1 alone.
    src.vUsable = {{true, false, true, true, true, true}, {true, true, true, true, true, true}};
    DataExportOptions o = options(DataExportOptions::GRAPH_ALL);

    // Jump run, offset 2 (two sub-models), 0..1 bendmarks: M = 2, S = 2, 4 images per cohort.
    bmGraphExportRun jump = plainRun(2, 0, 1);
    jump.bJumpCR = true;
    jump.iJCROffset = 2;
    // Two results per cohort at offset 2, so cohort 1 finds its label at index 2.
    src.vLabels = {"A", "", "B", ""};
    bmGraphExportSeries js(jump, &src);
    ASSERT_EQ(8, js.GetExportGraphCount(true, &o));
    // Within a cohort's four images, the sub-model is rest / 2 and the count rest mod 2. N = 4 has
    // rest 3, so sub-model 1 with count 1. An unusable sub-model is thus drawn once, at count 0,
    // and its higher counts are skipped.
    struct Row {
        int N, iCohort, iSub, iCount;
        bool bSkip;
        const char* sFile;
    } jrows[] = {
        {1, 0, 0, 0, false, "g.A.JumpModel.0Bendmarks.png"},
        {2, 0, 0, 1, false, "g.A.JumpModel.1Bendmark.png"},
        {3, 0, 1, 0, false, "g.A.CRModel.CouldNotAnalyzeCohort.png"},   // unusable, count 0: drawn
        {4, 0, 1, 1, true, nullptr},                                      // unusable, count above 0
        {5, 1, 0, 0, false, "g.B.JumpModel.0Bendmarks.png"},
        {8, 1, 1, 1, false, "g.B.CRModel.1Bendmark.png"},
    };
    for (const Row& r : jrows) {
        SCOPED_TRACE(r.N);
        bmGraphImagePlan p = js.PlanImage("g.png", &o, r.N);
        EXPECT_EQ(r.iCohort, p.iCohort);
        // Only the entry of the sub-model being drawn is compared. The single best fit stays at
        // -1, because such plans carry their models in vCounts.
        EXPECT_EQ(r.iCount, p.vCounts[r.iSub]);
        EXPECT_EQ(-1, p.iBestFit);
        EXPECT_EQ(r.bSkip, p.bSkip);
        if (r.sFile) {
            EXPECT_EQ(r.sFile, p.sFileName);
        }
    }

    // Delay run: M = 2, images delay 0, delay 1, non-delay 0, non-delay 1 per cohort.
    bmGraphExportRun delay = plainRun(2, 0, 1);
    delay.bDelay = true;
    // Makes sub-model 1 of cohort 0 usable again; otherwise image 3 below would be named as a
    // cohort that could not be analyzed.
    src.vUsable = {{true, true, true, true, true, true}, {true, true, true, true, true, true}};
    bmGraphExportSeries ds(delay, &src);
    ASSERT_EQ(8, ds.GetExportGraphCount(true, &o));
    // n = 2 gives cohort 0 and rest 2, so sub-model 2 / 2 = 1 (non-delay) with count 0.
    bmGraphImagePlan p3 = ds.PlanImage("g.tiff", &o, 3);
    EXPECT_EQ(0, p3.iCohort);
    EXPECT_EQ(0, p3.vCounts[1]);
    // The legend keeps its colon and spaces. In the file name the colon becomes a dot and the
    // spaces go, as SanitizeFilename does.
    EXPECT_EQ("Non-Delay: 0 Bendmarks", p3.vLegends[1]);
    EXPECT_EQ("g.A.Non-Delay.0Bendmarks.tiff", p3.sFileName);   // the part stands before ".tiff"
    // n = 5 gives cohort 1 and rest 1, so sub-model 0 (delay) with count 1.
    bmGraphImagePlan p6 = ds.PlanImage("g.tiff", &o, 6);
    EXPECT_EQ(1, p6.iCohort);
    EXPECT_EQ(1, p6.vCounts[0]);
    EXPECT_EQ("g.B.Delay.1Bendmark.tiff", p6.sFileName);

    // Jump with delay: S = 2 x 2 = 4, sub-model = rest / M; label cut before its last "/".
    bmGraphExportRun both = plainRun(2, 0, 1);
    both.bJumpCR = true;
    both.bDelay = true;
    both.iJCROffset = 2;
    // Four results per cohort now, so cohort 1's label moves to index 4.
    src.vLabels = {"A / X", "", "", "", "B / Y", "", "", ""};
    bmGraphExportSeries bs(both, &src);
    ASSERT_EQ(16, bs.GetExportGraphCount(true, &o));
    bmGraphImagePlan b7 = bs.PlanImage("g.jpg", &o, 7);   // n = 6: cohort 0, rest 6, sub 3, count 0
    EXPECT_EQ(0, b7.iCohort);
    EXPECT_EQ(0, b7.vCounts[3]);
    EXPECT_EQ("A", b7.sCohortLabel);
    EXPECT_EQ("g.A.Non-DelayCRModel.0Bendmarks.jpg", b7.sFileName);
    bmGraphImagePlan b9 = bs.PlanImage("g.jpg", &o, 9);   // n = 8: cohort 1, sub 0
    EXPECT_EQ(1, b9.iCohort);
    EXPECT_EQ("B", b9.sCohortLabel);
}

TEST(GraphExportSeries, BestFitImagesAndComparisons)
{
    FakeSource src;
    src.vLabels = {"Male / All", "Female / All", "Age < 50, All / White", "Age < 50, All / Black"};
    src.vBest = {1, -1, 2, 0};
    src.vCohortMax = {2, 2, 2, 2};
    // High resolution is on here, so the plan must take over 2100 x 1500 in place of the base
    // size.
    DataExportOptions o = options(DataExportOptions::GRAPH_BEST_FITS, true, 2100, 1500);
    bmGraphExportSeries plain(plainRun(4, 0, 2), &src);
    ASSERT_EQ(4, plain.GetExportGraphCount(true, &o));
    bmGraphImagePlan p1 = plain.PlanImage("o.Export.Graph.png", &o, 1);
    // A best-fit image has one model per cohort, so its name carries the cohort label without a
    // bendmark count.
    EXPECT_EQ("o.Export.Graph.Male.All.png", p1.sFileName);
    EXPECT_EQ(2100, p1.iWidth);
    EXPECT_EQ(1500, p1.iHeight);
    EXPECT_TRUE(p1.bHighResolution);
    EXPECT_TRUE(plain.PlanImage("o.Export.Graph.png", &o, 2).bSkip);   // no final selected model

    bmGraphExportRun cmp = plainRun(4, 0, 2);
    cmp.bComparison = true;
    cmp.iCheckedRelationship = 1;
    // The pairs are listed out of cohort order, so image 1 must follow the order of the
    // comparisons and start with cohort 2.
    src.vComparisons = {{2, 3}, {0, 1}};
    src.iLastCats = 2;
    bmGraphExportSeries cs(cmp, &src);
    ASSERT_EQ(2, cs.GetExportGraphCount(true, &o));
    bmGraphImagePlan c1 = cs.PlanImage("o.png", &o, 1);
    EXPECT_EQ(2, c1.iCohort);
    EXPECT_EQ(3, c1.iComparisonCohort);
    EXPECT_EQ(1, c1.iRelativeIndex);   // 3 - (2 - 2 mod 2)
    EXPECT_EQ(1, c1.iRelationship);
    EXPECT_EQ("o.AgeLessThan50All.White.vs.Black.png", c1.sFileName);
    bmGraphImagePlan c2 = cs.PlanImage("o.png", &o, 2);
    // The best fit is that of the pair's first cohort, 1 for cohort 0; the second cohort has -1.
    EXPECT_EQ(1, c2.iBestFit);
    EXPECT_EQ(1, c2.iRelativeIndex);
    // The comparison part is the text after the last "/ " of the second label.
    EXPECT_EQ("o.Male.All.vs.All.png", c2.sFileName);
}

TEST(GraphExportSeries, DisplayedGraphKeepsTheFileName)
{
    // The source stays empty. The plan of the displayed graph must not look up a label, best fit
    // or maximum, since the fake would throw.
    FakeSource src;
    bmGraphExportSeries s(plainRun(5, 0, 2), &src);
    DataExportOptions o = options(DataExportOptions::GRAPH_DISPLAYED, true, 2100, 1500);
    ASSERT_EQ(1, s.GetExportGraphCount(true, &o));
    bmGraphImagePlan p = s.PlanImage("base.Export.Graph.png", &o, 1);
    EXPECT_TRUE(p.bOnScreenChart);
    EXPECT_EQ("base.Export.Graph.png", p.sFileName);
    EXPECT_EQ(2100, p.iWidth);
    EXPECT_EQ(1500, p.iHeight);
    // Without an options record the displayed graph is still planned, but at the base width.
    bmGraphImagePlan q = s.PlanImage("base.Export.Graph.png", nullptr, 1);
    EXPECT_TRUE(q.bOnScreenChart);
    EXPECT_EQ(765, q.iWidth);
}

TEST(GraphExportSeries, NamesAndSanitizing)
{
    // An unusable model is named by the failure text alone; the count of 2 passed with it does not
    // appear, while a prefix is kept.
    EXPECT_EQ("Could Not Analyze Cohort", bmGraphExportSeries::GetBendmarkName(false, "", 2));
    EXPECT_EQ("Delay: Could Not Analyze Cohort", bmGraphExportSeries::GetBendmarkName(false, "Delay: ", 2));
    EXPECT_EQ("1 Bendmark", bmGraphExportSeries::GetBendmarkName(true, "", 1));
    EXPECT_EQ("0 Bendmarks", bmGraphExportSeries::GetBendmarkName(true, "", 0));
    EXPECT_EQ("Jump Model: 3 Bendmarks", bmGraphExportSeries::GetBendmarkName(true, "Jump Model: ", 3));

    // Comparison signs are spelled out, path separators and colons become dots, and spaces,
    // commas, quotes, wildcards and control characters are dropped. Letters outside ASCII must
    // survive.
    struct Case {
        const char* sIn;
        const char* sOut;
    } cases[] = {
        {"Age < 50, All", "AgeLessThan50All"},
        {"  Age > 85  ", "AgeGreaterThan85"},
        {"A:B", "A.B"},
        {"A/B", "A.B"},
        {"A\\B", "A.B"},
        {"say \"hi\"?|*", "sayhi"},
        {"tab\there", "tabhere"},
        {"bell\x07" "x", "bellx"},
        {"Zürich", "Zürich"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.sOut, bmGraphExportSeries::SanitizeFilename(c.sIn)) << c.sIn;
    // The explicit length is needed because a string built from the bare literal would end at the
    // NUL. For the same reason the case cannot sit in the table above.
    std::string withNul("a\0b", 3);
    EXPECT_EQ("ab", bmGraphExportSeries::SanitizeFilename(withNul));

    // A long label is cut so that the file name stays under 255 bytes.
    std::string sLong(400, 'x');
    std::string sName = bmGraphExportSeries::InsertPart("/some/folder/base.Export.Graph.tiff", "." + sLong);
    // The limit applies to the file name without its folder, so the folder is removed before
    // measuring.
    std::string sFile = sName.substr(sName.find_last_of('/') + 1);
    // The base name takes 17 bytes and ".tiff" 5, which leaves 232 for the inserted part: its dot
    // and 231 of the 400 letters. The extension must survive the cut.
    EXPECT_EQ(254u, sFile.size());
    EXPECT_EQ(".tiff", sFile.substr(sFile.size() - 5));
    EXPECT_EQ("base.Export.Graph.xx", sFile.substr(0, 20));
    // Cutting never splits a UTF-8 character.
    std::string sUtf;
    for (int i = 0; i < 200; ++i) sUtf += "\xC3\xBC";   // ü
    std::string sU = bmGraphExportSeries::InsertPart("b.png", sUtf);
    // "b.png" takes 5 bytes, leaving room for 249, an odd number, while each character has two
    // bytes. A plain byte cut would leave half a character, so the inserted part must have an even
    // length.
    EXPECT_EQ(0u, (sU.size() - 5) % 2);
    EXPECT_LE(sU.size(), 254u);
}

TEST(GraphExportSeries, WritesImagesWithUniqueNamesAndReportsFailures)
{
    app();
    bm_test::TempDir dir;
    FakeSource src;
    // The first two labels differ only in their separator, and both sanitize to "A.B".
    src.vLabels = {"A/B", "A\\B", "C"};
    src.vBest = {0, 1, 0};
    src.vCohortMax = {2, 2, 2};
    DataExportOptions o = options(DataExportOptions::GRAPH_BEST_FITS);
    bmGraphExportSeries s(plainRun(3, 0, 2), &src);
    ASSERT_EQ(3, s.GetExportGraphCount(true, &o));
    std::map<int, int> built;
    // Stands in for the real drawing: it records the model planned for the cohort and returns a
    // chart with just a size and a title.
    auto build = [&](const bmGraphImagePlan& p) {
        built[p.iCohort] = p.iBestFit;
        bmChartModel m;
        m.iWidth = p.iWidth;
        m.iHeight = p.iHeight;
        m.title.sText = p.sCohortLabel;
        return m;
    };
    const std::string F = dir.Path() + "/r.Export.Graph.png";
    s.ExportSpecificGraphBegin();
    EXPECT_EQ(dir.Path() + "/r.Export.Graph.A.B.png", s.ExportSpecificGraph(F, &o, 1, build));
    // "A\B" gives the same name: the second image must not overwrite the first.
    EXPECT_EQ(dir.Path() + "/r.Export.Graph.A.B_2.png", s.ExportSpecificGraph(F, &o, 2, build));
    EXPECT_EQ(dir.Path() + "/r.Export.Graph.C.png", s.ExportSpecificGraph(F, &o, 3, build));
    s.ExportSpecificGraphEnd();
    EXPECT_FALSE(s.HasFailed());
    // Cohort 1 has best fit 1 on purpose. The map's operator[] would create a 0 for a cohort that
    // was never built, so an expected 0 would prove nothing.
    EXPECT_EQ(1, built[1]);
    for (const char* f : {"/r.Export.Graph.A.B.png", "/r.Export.Graph.A.B_2.png", "/r.Export.Graph.C.png"}) {
        // Reading the files back proves that they are valid images; a QImage that fails to load
        // has width 0.
        QImage img(QString::fromStdString(dir.Path() + f));
        EXPECT_EQ(765, img.width()) << f;
        EXPECT_EQ(431, img.height()) << f;
    }

    // A size outside 1..10000 from the settings, and a folder that cannot be written: the
    // export is marked failed.
    DataExportOptions big = options(DataExportOptions::GRAPH_BEST_FITS, true, 20000, 100);
    // The later cases use their own series, so a failure recorded by one cannot show up in the
    // next.
    bmGraphExportSeries s2(plainRun(3, 0, 2), &src);
    s2.ExportSpecificGraphBegin();
    EXPECT_THROW(s2.ExportSpecificGraph(F, &big, 1, build), BmException);
    EXPECT_TRUE(s2.HasFailed());
    bmGraphExportSeries s3(plainRun(3, 0, 2), &src);
    s3.ExportSpecificGraphBegin();
    // The exception is caught by hand because its call path is checked too: it has to name the
    // export method.
    try {
        s3.ExportSpecificGraph(dir.Path() + "/no/such/r.png", &o, 3, build);
        ADD_FAILURE() << "no error";
    } catch (const BmException& e) {
        EXPECT_NE(std::string::npos, std::string(e.GetCallpath()).find("ExportSpecificGraph()")) << e.GetCallpath();
    }
    EXPECT_TRUE(s3.HasFailed());
    // A skipped image writes nothing and is no failure.
    src.vBest[2] = -1;
    // Cohort 2 no longer has a best fit, so image 3 is skipped: an empty name is returned, no file
    // appears and the series is not marked as failed.
    bmGraphExportSeries s4(plainRun(3, 0, 2), &src);
    s4.ExportSpecificGraphBegin();
    EXPECT_EQ("", s4.ExportSpecificGraph(dir.Path() + "/s.png", &o, 3, build));
    EXPECT_FALSE(s4.HasFailed());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/s.C.png"));
}

#include "results/bmCalcHandler.h"
#include "tests/support/bmOutputFixtures.h"
#include "graphs/bmGraphExportHandlerSource.h"
#include "presentation/bmOutputGraphManager.h"

TEST(GraphExportSeries, ImagesOfAnOutputFile)
{
    app();
    bm_test::TempDir dir;
    // The log-linear fixture: one cohort "All" (no by-variable), models 0..2.
    bmCalcHandler h(bm_fixture::WriteFixture(bm_fixture::Kind::LogLinear, dir.Path()).c_str(), nullptr);
    bmOutputGraphManager gm;
    gm.SetCalcHandler(&h);
    bmChartModel onScreen;
    // The on-screen chart is registered with the manager first, so the test can check that drawing
    // the exports hands it back.
    gm.SetGraph(&onScreen);
    bmGraphExportHandlerSource src(&h, &gm);
    bmGraphExportRun run;
    run.iNumCohorts = h.GetNumBaseCohorts();
    run.iMinBendmarks = 0;
    run.iMaxBendmarks = 2;
    DataExportOptions o = options(DataExportOptions::GRAPH_ALL, true, 1399, 800);
    bmGraphExportSeries s(run, &src);
    ASSERT_EQ(3, s.GetExportGraphCount(true, &o));
    s.ExportSpecificGraphBegin();
    std::vector<std::string> files;
    for (int N = 1; N <= 3; ++N)
        files.push_back(s.ExportSpecificGraph(dir.Path() + "/f.Export.Graph.png", &o, N,
                                              [&](const bmGraphImagePlan& p) { return src.DrawPlan(p, &onScreen); }));
    s.ExportSpecificGraphEnd();
    EXPECT_EQ(&onScreen, gm.GetGraph());   // the on-screen chart is back in the graph manager
    EXPECT_FALSE(s.HasFailed());
    const std::string sLabel = src.GetLabel(0, false);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(files[static_cast<size_t>(k)]);
        // The search text stops before the plural "s", so it fits both "1Bendmark" and
        // "0Bendmarks".
        EXPECT_NE(std::string::npos, files[static_cast<size_t>(k)].find("." + std::to_string(k) + "Bendmark"));
        QImage img(QString::fromStdString(files[static_cast<size_t>(k)]));
        EXPECT_EQ(1399, img.width());
        EXPECT_EQ(800, img.height());
    }
    // The drawn model of image 2 is the 1-bendmark model: two segments.
    bmGraphImagePlan p2 = s.PlanImage(dir.Path() + "/f.Export.Graph.png", &o, 2);
    // Draws the plan directly, without writing a file, to inspect the series: the two segments
    // fill series 1 and 2, and series 3 stays empty.
    bmChartModel m2 = src.DrawPlan(p2, &onScreen);
    EXPECT_EQ(6u, m2.vSeries[1].vPoints.size());
    EXPECT_EQ(6u, m2.vSeries[2].vPoints.size());
    EXPECT_TRUE(m2.vSeries[3].vPoints.empty());
    EXPECT_EQ(1399, m2.iWidth);
}

TEST(GraphExportSeries, MinimumOneWithACohortOfFewerModels)
{
    app();
    bm_test::TempDir dir;
    // Minimum 1, maximum 3: Male has the models 1..3, Female (7 observations) only 1.
    bmCalcHandler h(bm_fixture::WriteFixture(bm_fixture::Kind::MinOneVarying, dir.Path()).c_str(), nullptr);
    bmOutputGraphManager gm;
    gm.SetCalcHandler(&h);
    // No chart is set on the manager because this test only plans images and draws none.
    bmGraphExportHandlerSource src(&h, &gm);
    bmGraphExportRun run;
    run.iNumCohorts = h.GetNumBaseCohorts();
    run.iMinBendmarks = 1;
    run.iMaxBendmarks = 3;
    DataExportOptions o = options(DataExportOptions::GRAPH_ALL);
    bmGraphExportSeries s(run, &src);
    // Two cohorts times the three models of the session, although Female has only one of them.
    ASSERT_EQ(6, s.GetExportGraphCount(true, &o));
    // Female's images are 4 to 6 with the counts 1, 2 and 3. Her own maximum is 1, so images 5 and
    // 6 are skipped.
    const bool skip[] = {false, false, false, false, true, true};
    const int count[] = {1, 2, 3, 1, 2, 3};
    for (int N = 1; N <= 6; ++N) {
        bmGraphImagePlan p = s.PlanImage("m.Export.Graph.png", &o, N);
        EXPECT_EQ(count[N - 1], p.iBestFit) << N;
        EXPECT_EQ(skip[N - 1], p.bSkip) << N;
    }
    EXPECT_EQ("m.Export.Graph.Female.1Bendmark.png", s.PlanImage("m.Export.Graph.png", &o, 4).sFileName);
}
