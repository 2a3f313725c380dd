// The report's lists and parameters filled from output files: the rows are those the output tabs show for the same cohort and model, with the labels, keys and graph sizes of the printed report.
#include "report/bmReportContent.h"

#include "report/ReportDefinitionSet.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "presentation/bmOutputDisplayManager.h"
#include "graphs/bmGraphImageWriter.h"
#include "presentation/bmOutputGraphManager.h"

#include <gtest/gtest.h>

#include <QImage>

using bm_fixture::Kind;
using M = bmOutputDisplayManager;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Checks what a report content object collects from an output file against independent sources: a
// display manager refreshed for the same cohort and model, a freshly drawn graph, or values worked
// out by hand. Apart from the test of plain number and time texts, each test writes an output file
// to a temporary folder, loads it into a calc handler and constructs the content from print
// options and a selection. The lists and parameters are ready once the constructor returns, so
// changed options or session data need a new object. Tables are compared as rows of strings, which
// lets typed report fields face grid text.
std::string FieldText(const Ledgerflow::FieldValue& v)
{
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<int32_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<bool>(&v)) return *p ? "true" : "false";
    return "?";
}

// Fields first .. first + n - 1 of every row.
Rows ListRows(const Ledgerflow::ItemListBase& list, size_t first, size_t n)
{
    Rows out;
    for (size_t r = 0; r < list.Count(); ++r) {
        std::vector<std::string> row;
        // An integer 2 becomes "2" here and so equals the text of a grid cell. A type that
        // FieldText does not handle, such as picture bytes, would come out as "?".
        for (size_t f = first; f < first + n; ++f) row.push_back(FieldText(list.At(r).Value(f)));
        out.push_back(row);
    }
    return out;
}

// The cols argument fixes which grid columns are taken and in what order, so a result can be lined
// up with a run of list fields: columns 0 to 8 face fields 5 to 13 of the APC list.
Rows GridRows(const M& m, M::GridControlsInvolved g, std::vector<int> cols)
{
    Rows out;
    for (int r = 0; r < m.GetNumGridRows(g); ++r) {
        std::vector<std::string> row;
        for (int c : cols) row.push_back(m.GetGridText(g, c, r));
        out.push_back(row);
    }
    return out;
}

// What the output window's tabs show for a cohort and model: its own display manager.
struct OutputTabs {
    // The graph manager is declared before the display manager that receives its address, so it is
    // destroyed after it. The calc handler is held by address too and must outlive this object.
    bmOutputGraphManager gm;
    bmOutputDisplayManager m;
    explicit OutputTabs(bmCalcHandler& h)
    {
        gm.SetCalcHandler(&h);
        m.SetCalcHandler(&h);
        m.SetOutputGraphManager(&gm);
    }
    // The defaults of -1 mean a single cohort. For a pair, the caller gives the comparison cohort,
    // the relationship and the second cohort's number of bendmarks.
    void Show(int c, int b, int iComp = -1, int iRel = -1, int b2 = -1)
    {
        // The first two slots hold the models of the two cohorts: Show(0, 2) gives 2 followed by
        // five times -1, and Show(2, 1, 1, 1, 2) gives 1, 2 and four times -1.
        int sub[6] = {b, iComp >= 0 ? b2 : -1, -1, -1, -1, -1};
        bool x = false, y = false;
        // Every tab is refreshed because the tests read grids from all of them after a single
        // call.
        m.RefreshDataTab(false, c, b, iComp, iRel, sub, "", "");
        m.RefreshModelTab(false, c, b, iComp, iRel, sub, "", "", 800);
        // The last argument is the cohort itself for a pair, 2 in Show(2, 1, 1, 1, 2), and -1
        // without a comparison. The two flags only receive results that no test reads.
        m.RefreshTrendsTab(false, c, b, iComp, iRel, sub, "", "", 800, &x, &y, iComp >= 0 ? c : -1);
        m.RefreshBestFitTab(false, c, b, iComp, iRel, sub, "", "", 800);
    }
};

// Keys of every row of a list.
Rows Keys(const Ledgerflow::ItemListBase& list) { return ListRows(list, 0, 5); }

// The graph, the data and the model estimates are on by default, so only the other sections are
// switched on. The jump model stays off, and a test that wants it must set it itself.
bmPrintOptions Everything()
{
    bmPrintOptions o;
    o.SetPrintSessionParams(true);
    o.SetPrintTrends(true);
    o.SetPrintPermTests(true);
    o.SetPrintComparisons(true);
    return o;
}

}  // namespace

TEST(bmReportContent, CurrentModelRowsAreThoseOfTheOutputTabs)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    bmReportSelection sel;
    sel.iCurrentBM = 2;  // the 2-bendmark model (minimum 0); the final selected one has 1
    sel.sTitle = "Bendmark Output - /tmp/x.bmo";
    bmReportContent r(Everything(), h, sel);

    ASSERT_EQ(r.cohorts.Count(), 1u);
    // The six fields are the cohort, the number of bendmarks, the cohort label, the model label,
    // the reason a cohort is unusable and whether it is usable. The model label has no suffix
    // because 2 is not the final selected model.
    EXPECT_EQ(ListRows(r.cohorts, 0, 6), (Rows{{"0", "2", "All", "Number of Bendmarks:  2", "", "true"}}));
    EXPECT_EQ(r.session.Count(), 1u);

    OutputTabs tabs(h);
    // The grids are filled by this call, so it must come before any GridRows comparison.
    tabs.Show(0, 2);
    // The data cells start at field 9, so fields 9 to 14 face grid columns 0 to 5. In the lists
    // below, the cells follow directly after the five keys.
    EXPECT_EQ(ListRows(r.data, 9, 6), GridRows(tabs.m, M::dgvDataGrid, {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ListRows(r.apc, 5, 9), GridRows(tabs.m, M::dgvTrdAPCGrid, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ListRows(r.aapc, 5, 9), GridRows(tabs.m, M::dgvTrdAAPCGrid, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ListRows(r.stats, 5, 8), GridRows(tabs.m, M::dgvMEModelStatGrid, {0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ListRows(r.estBM, 5, 5), GridRows(tabs.m, M::dgvMEEstimatedBendmarksGrid, {0, 1, 2, 3, 4}));
    EXPECT_EQ(ListRows(r.bic, 5, 9), GridRows(tabs.m, M::dgvBICGrid, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ListRows(r.modelSel, 5, 2), GridRows(tabs.m, M::dgvModelSelectedGrid, {0, 1}));
    // The fixture's 2-bendmark model: ten observations, APCs 1.5, 0.5 and 3.5 (segment 1 is not significant).
    ASSERT_EQ(r.data.Count(), 10u + 1u);  // one extra row for the bendmark at 2006.5
    // Two bendmarks divide the series into three segments. The assertion also protects the access
    // to row 1 below.
    ASSERT_EQ(r.apc.Count(), 3u);
    // Field 9 is grid column 4, after the five keys, and holds the percent change of the middle
    // segment.
    EXPECT_EQ(FieldText(r.apc.At(1).Value(9)), "0.5");
    // A plain run blanks the second cohort's columns and leaves the third's empty.
    EXPECT_EQ(FieldText(r.data.At(0).Value(15)), " ");
    EXPECT_EQ(FieldText(r.data.At(0).Value(20)), "");
    // Every section row carries the cohort row's keys.
    for (const Ledgerflow::ItemListBase* list : std::vector<const Ledgerflow::ItemListBase*>{&r.data, &r.apc, &r.stats, &r.bic})
        for (const auto& k : Keys(*list)) EXPECT_EQ(k, (std::vector<std::string>{"0", "2", "-1", "-1", "-1"}));
    // One cohort with one model gives one picture.
    ASSERT_EQ(r.images.Count(), 1u);
}

TEST(bmReportContent, AllModelsGiveOneCohortRowPerNumberOfBendmarks)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    bmPrintOptions o;
    // With all models chosen, the current model of the default selection does not limit the rows.
    o.SetModelToPrint(bmPrintOptions::ALL_MODELS);
    o.SetPrintTrends(true);
    bmReportContent r(o, h, bmReportSelection{});
    EXPECT_EQ(ListRows(r.cohorts, 0, 4), (Rows{{"0", "0", "All", "Number of Bendmarks:  0"},
                                               {"0", "1", "All", "Number of Bendmarks:  1 (Final Selected Model)"},
                                               {"0", "2", "All", "Number of Bendmarks:  2"}}));
    // Segments: 1, 2 and 3 APC rows; one picture per model.
    EXPECT_EQ(r.apc.Count(), 6u);
    EXPECT_EQ(r.images.Count(), 3u);
    OutputTabs tabs(h);
    tabs.Show(0, 1);
    Rows apc1;
    // The rows start at field 1, so element 0 is the number of bendmarks, and skipping four
    // elements reaches field 5, the first grid cell.
    for (const auto& row : ListRows(r.apc, 1, 13))
        if (row[0] == "1") apc1.push_back(std::vector<std::string>(row.begin() + 4, row.end()));
    EXPECT_EQ(apc1, GridRows(tabs.m, M::dgvTrdAPCGrid, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(bmReportContent, AnInvalidCohortIsMarkedAndItsModelIsNA)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::Unusable, dir.Path()).c_str(), nullptr);
    bmReportSelection sel;
    // Cohort 1 is the unusable one in this fixture.
    sel.iCurrentCohort = 1;
    bmPrintOptions o;
    o.SetModelToPrint(bmPrintOptions::FINAL_SELECTED_MODEL);
    bmReportContent r(o, h, sel);
    ASSERT_EQ(r.cohorts.Count(), 1u);
    const Rows row = ListRows(r.cohorts, 0, 6);
    const std::string sLabel = h.GetCohortCalcData(1)->GetCohortLabelFull();
    EXPECT_EQ(row[0][2], "** " + sLabel);
    EXPECT_EQ(row[0][3], "Number of Bendmarks:  NA");
    EXPECT_EQ(row[0][4], h.GetCohortCalcData(1)->GetCohortBadDescription());
    EXPECT_FALSE(row[0][4].empty());
    EXPECT_EQ(row[0][5], "false");
    // The cohort still gets its own row, which carries the reason, but it adds nothing to the data
    // section.
    EXPECT_EQ(r.data.Count(), 0u);
}

namespace {

// Two by-variables with two levels each, pairwise tests of parallelism within each level of
// the first: pairs (0, 1) and (2, 3). Cohort 2 selects 1 bendmark and cohort 3 2 bendmarks.
std::string WriteFourCohortPairs(const std::string& folder)
{
    bmSession s = bm_fixture::MakeSession(folder, {{"East", "West"}, {"Male", "Female"}});
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
    s.SetInt(bmSession::PAIRWISE_TYPE, bmSession::PAIRWISE_PARALLEL);
    s.SetInt(bmSession::NUM_PERMUTATIONS, 4499);
    bm_fixture::OutputContents c;
    c.levels = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
    // Each level of the first variable has two cohorts to compare, hence 2.
    c.iLastNumByVarCats = 2;
    const char* names[4][2] = {{"East", "Male"}, {"East", "Female"}, {"West", "Male"}, {"West", "Female"}};
    const int best[4] = {1, 1, 1, 2};
    // Builds cohorts and comparisons alike; the caller chooses the selected model, the seed for
    // the models and the parts of the label.
    auto make = [](int best, double seed, std::vector<std::string> parts) {
        bmCalcData d;
        // Models are added from 0 bendmarks upwards, so a model's index equals its number of
        // bendmarks and the best fit can be given as that number.
        for (int k = 0; k <= 2; ++k) d.AddModel(bm_fixture::MakeModel(k, 10, seed));
        d.SetBestFit(static_cast<int16_t>(best));
        d.SetIsThisAGoodCohort(true);
        BmVector<BmString> v;
        for (const std::string& p : parts) v.AddElement(p.c_str());
        d.SetCohortLabel(v);
        d.SetSelectedModelSelTest(1);
        return d;
    };
    for (int i = 0; i < 4; ++i) c.cohorts.push_back(make(best[i], i, {names[i][0], names[i][1]}));
    for (int p = 0; p < 2; ++p) {
        // The label names the shared level once and then the two levels compared: p = 1 takes
        // names[2][0], names[2][1] and names[3][1], which gives West, Male, Female.
        bmCalcData cmp = make(1, 0.5, {names[2 * p][0], names[2 * p][1], names[2 * p + 1][1]});
        cmp.SetCohortComparison(true);
        // Pair (0, 1) keeps parallelism, pair (2, 3) rejects it.
        bmFTest test(0, 0);
        // The p-values lie on either side of this level: 0.4 is above 0.05 and keeps parallelism,
        // 0.01 is below it and rejects it.
        test.SetAlpha(0.05);
        test.SetPermPVal(p == 0 ? 0.4 : 0.01);
        cmp.AddFTest(test);
        // The order matters: comparison p belongs to cohorts 2p and 2p + 1.
        c.comparisons.push_back(cmp);
    }
    const std::string path = folder + "/pairs.bmo";
    bm_fixture::WriteOutput(path, s, c);
    return path;
}

}  // namespace

TEST(bmReportContent, AllCohortsOfAComparisonRunPrintEachPairWithItsRelativeIndex)
{
    bm_test::TempDir dir;
    bmCalcHandler h(WriteFourCohortPairs(dir.Path()).c_str(), nullptr);
    bmPrintOptions o;
    o.SetCohortToPrint(bmPrintOptions::ALL_COHORTS);
    o.SetModelToPrint(bmPrintOptions::FINAL_SELECTED_MODEL);
    o.SetPrintTrends(true);
    bmReportContent r(o, h, bmReportSelection{});
    // Pair (2, 3): current cohort 2, comparison cohort 3 - 2 = 1, models 1 and 2 (the final
    // selected ones less the minimum 0); its test rejected parallelism.
    const Rows keys = ListRows(r.cohorts, 0, 2);
    // Four cohorts form two pairs, and a pair takes one row. The second pair is read at index 1
    // below, so the count has to hold first.
    ASSERT_EQ(r.cohorts.Count(), 2u);
    const Rows second = ListRows(r.cohorts, 6, 3);
    EXPECT_EQ(keys[1], (std::vector<std::string>{"2", "1"}));
    // The middle value is the second cohort's own model, 2 bendmarks, which differs from the 1 of
    // the first cohort in the keys.
    EXPECT_EQ(second[1], (std::vector<std::string>{"1", "2", "1"}));
    const Rows labels = ListRows(r.cohorts, 2, 2);
    EXPECT_EQ(labels[1][0], std::string(h.GetCohortCalcData(2)->GetCohortLabelFull()) + "  Bendmark:  1^");
    // The note on the rejected test is attached to the second cohort's label only; the first
    // label, checked above, ends after its bendmark count.
    EXPECT_EQ(labels[1][1], std::string(h.GetCohortCalcData(3)->GetCohortLabelFull()) + "  Bendmark:  2^      *Not Parallel");

    OutputTabs tabs(h);
    // Cohort 2 with 1 bendmark is set against relative cohort 1 with 2 bendmarks, the same pair as
    // in the second row.
    tabs.Show(2, 1, 1, 1, 2);
    Rows apc;
    for (const auto& row : ListRows(r.apc, 0, 14))
        if (row[0] == "2") apc.push_back(std::vector<std::string>(row.begin() + 5, row.end()));
    EXPECT_EQ(apc, GridRows(tabs.m, M::dgvTrdAPCGrid, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Two empty tables would compare equal, so this makes sure that rows were really compared.
    EXPECT_FALSE(apc.empty());
}

TEST(bmReportContent, GraphPicturesHaveTheChosenSize)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    struct Case {
        bool highRes;
        // The first case sets no size at all, so 765 by 431 is what the report uses by default.
        int w, h;
    } cases[] = {{false, 765, 431}, {true, 1200, 900}};
    for (const Case& c : cases) {
        bmPrintOptions o;
        // Leaving only the graph section on keeps the test to the picture.
        o.SetPrintData(false);
        o.SetPrintModelEstimates(false);
        if (c.highRes) o.SetUseHighResolutionGraphs(c.w, c.h);
        bmReportContent r(o, h, bmReportSelection{});
        ASSERT_EQ(r.images.Count(), 1u);
        // The encoded picture is field 5, directly after the keys. Decoding it as PNG measures the
        // image itself instead of trusting the requested size.
        const auto bytes = std::get<Ledgerflow::Bytes>(r.images.At(0).Value(5));
        const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
        EXPECT_EQ(image.width(), c.w);
        EXPECT_EQ(image.height(), c.h);
        EXPECT_EQ(r.GraphSize(), QSize(c.w, c.h));
    }
}

TEST(bmReportContent, TheParametersOfABICRun)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    bmReportSelection sel;
    sel.iCurrentBM = 1;
    sel.sTitle = "Bendmark Output - fixture";
    bmReportContent r(Everything(), h, sel);
    const auto& p = r.Parameters();
    // The 49 of the report format and the five captions of the tables.
    ASSERT_EQ(p.size(), 54u);
    const Report::Definition& root = Report::DefinitionSet::Builtin().Get(Report::kRootDefinition);
    // Every parameter declared by the root definition must have a value, and a missing one is
    // reported by name.
    for (const auto& param : root.parameters) EXPECT_EQ(p.count(param.name), 1u) << param.name.toStdString();
    // Expected by hand from the fixture: log-linear, BIC (method 1), every section printed,
    // Data tab APCs, covariance and correlation on; the viewed model has 1 bendmark, so
    // the covariance grid has two intercept and two slope columns.
    const std::map<QString, QString> expected = {
        {"Report_Title", "Bendmark Output - fixture"}, {"Report_Title2", "Dummy Title 2"},
        {"bComparisonRun", "true"}, {"bShowAAPC", "false"}, {"bShowSessionInfo", "false"}, {"bShowGraph", "false"},
        {"bShowDataTab", "false"}, {"bShowModelEstTabInfo", "false"}, {"bShowTrendTabInfo", "false"},
        {"bShowPermutations", "false"}, {"bShowComparison", "false"}, {"bModEstCovMatrix", "false"},
        {"bModEstCorrMatrix", "false"}, {"bModEstJumpModel", "true"}, {"bModEstCompRatio", "true"},
        {"bTrendsAPC", "false"}, {"bTrendsAAPC", "false"}, {"bShowBIC", "false"}, {"bShowSE", "true"},
        {"bLogTrans", "true"}, {"bDelayBothRun", "false"}, {"bShowColumn2", "false"}, {"bShowColumn3", "false"},
        {"iNumInterceptCols", "2"}, {"iNumSlopeCols", "2"}, {"bModEstGenParamShowFootnote", "false"},
        {"bShowBIC3Col", "false"}, {"bShowWBICReport", "true"},
        // The fixture's interval word is "Year".
        {"sAPC_Title", "Year Percent Change (YPC)"}, {"sAAPC_Title", "Average Year Percent Change (AYPC)"},
        {"sAPC_Header", "YPC"}, {"sAAPC_Header", "AYPC"}, {"sDataAPC_Header", "Year Percent Change"}};
    // Several flags run opposite to their names: bShowGraph is "false" although the graph is
    // printed, and bModEstJumpModel is "true" because Everything leaves that section off. Check
    // the direction before changing an expectation.
    for (const auto& [k, v] : expected) EXPECT_EQ(p.at(k), v) << k.toStdString();
    // Only the prefix is compared, because the time that follows depends on the file and the local
    // zone.
    EXPECT_TRUE(p.at("sJobSubmitted").startsWith("Job Submitted:  ")) << p.at("sJobSubmitted").toStdString();
    EXPECT_TRUE(p.at("sProgram_Version").startsWith("Bendmark - "));
    EXPECT_FALSE(p.at("sAPC_Footnote").isEmpty());
    // The report builds from these lists and texts.
    EXPECT_NO_THROW(r.Build());
}

TEST(bmReportContent, AProgramVersionOfTheOutputFileStandsInForASessionWithoutOne)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    // The version is set on the handler, apart from the session, so the two sources can be told
    // apart by their numbers.
    h.SetNumericData(bmCalcHandler::PROGRAM_VERSION, 4.9);
    bmReportSelection sel;
    sel.iCurrentBM = 1;
    struct Case {
        const char* sSession;
        const char* sExpected;
    } cases[] = {{"5.0.2.0", "Bendmark - 5.0.2.0"}, {"", "Bendmark - 4.9"}, {"   ", "Bendmark - 4.9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sSession);
        // The text is worked out while the content is constructed, so the session is changed first
        // and a new object is made for each case. A version of blanks only counts as none.
        h.GetSession()->SetString(bmSession::STR_PROGRAM_VERSION, c.sSession);
        bmReportContent r(Everything(), h, sel);
        EXPECT_EQ(r.Parameters().at("sProgram_Version").toStdString(), c.sExpected);
    }
}

TEST(bmReportContent, NumbersAndJobTimeTexts)
{
    EXPECT_EQ(bmReportContent::NumberText(0.05), "0.05");
    EXPECT_EQ(bmReportContent::NumberText(2), "2");
    EXPECT_EQ(bmReportContent::NumberText(-1.25), "-1.25");
    // The sum is not exactly 0.3 as a double, and the text keeps the digits that show it, while
    // 0.05 stays short.
    EXPECT_EQ(bmReportContent::NumberText(0.1 + 0.2), "0.30000000000000004");
    // When the first argument is true, the text is a single blank whatever the time is.
    EXPECT_EQ(bmReportContent::JobSubmittedText(true, 1e9), " ");
    // 1e9 seconds is 09/09/2001 01:46:40 UTC; the local time differs by the zone only.
    const std::string s = bmReportContent::JobSubmittedText(false, 1e9);
    EXPECT_EQ(s.substr(0, 16), "Job Submitted:  ");
    // The prefix takes 16 characters and a date and time such as 09/09/2001 01:46:40 takes 19.
    EXPECT_EQ(s.size(), 16u + 19u) << s;
    // Skipping five characters passes over month and day, which can be 09/08 in zones west of UTC;
    // the year is the same in every zone.
    EXPECT_EQ(s.substr(16 + 5, 6), "/2001 ");
}

TEST(bmReportContent, EachGraphIsDrawnAfreshWhateverWasDrawnBefore)
{
    // Male (3 segments in its final model) prints before Female (2 segments): Female's picture
    // must be the one a fresh graph manager draws for Female alone.
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::MinOneVarying, dir.Path()).c_str(), nullptr);
    bmPrintOptions o;
    o.SetCohortToPrint(bmPrintOptions::ALL_COHORTS);
    o.SetModelToPrint(bmPrintOptions::FINAL_SELECTED_MODEL);
    o.SetPrintData(false);
    o.SetPrintModelEstimates(false);
    bmReportContent r(o, h, bmReportSelection{});
    ASSERT_EQ(r.images.Count(), 2u);
    // Index 1 is Female, drawn after Male, so anything left over from the larger graph would show
    // in this picture.
    const auto bytes = std::get<Ledgerflow::Bytes>(r.images.At(1).Value(5));
    const QImage printed = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");

    bmChartModel chart;
    // The size must equal the report's default, or the two images could never match.
    chart.iWidth = 765;
    chart.iHeight = 431;
    bmOutputGraphManager gm;
    gm.SetCalcHandler(&h);
    gm.SetGraph(&chart);
    // The base graph is created after the handler and the chart have been handed over and before
    // the cohort is drawn into it.
    gm.CreateBaseGraph();
    const int iBest = h.GetCohortCalcData(1)->GetBestFit();
    gm.GenerateGraph(false, 1, 2, -1, -1, iBest, {iBest, -1, -1, -1, -1, -1}, h.GetCohortCalcData(1)->GetCohortLabelFull(),
                     {}, false);
    const QImage fresh = bmGraphImageWriter::Render(chart, 765, 431);
    // Image equality also depends on the pixel format, and a decoded PNG may have another one than
    // a freshly rendered image, so both are converted first.
    EXPECT_TRUE(printed.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32));
}

TEST(bmReportContent, WeightedBICAddsTheWeightsAndJoinsItsFootnotes)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::WBIC, dir.Path()).c_str(), nullptr);
    bmPrintOptions o;
    o.SetPrintPermTests(true);
    bmReportContent r(o, h, bmReportSelection{});
    ASSERT_GT(r.bic.Count(), 0u);
    OutputTabs tabs(h);
    tabs.Show(0, 0);
    // Eleven columns are compared instead of the nine of a plain BIC run; the last two are fields
    // 14 and 15.
    EXPECT_EQ(ListRows(r.bic, 5, 11), GridRows(tabs.m, M::dgvBICGrid, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The fixture's weights are 0.25 k: not empty.
    EXPECT_FALSE(FieldText(r.bic.At(1).Value(14)).empty());
    // The footnotes are read from the first row, where one field holds both, separated by a line
    // break.
    EXPECT_EQ(FieldText(r.bic.At(0).Value(17)),
              tabs.m.GetLabelText(M::lblBestFitFootnote1) + "\n" + tabs.m.GetLabelText(M::lblBestFitFootnote2));
    // This is the reverse of the plain BIC run, which expects "true" here and "false" for
    // bShowBIC.
    EXPECT_EQ(r.Parameters().at("bShowWBICReport"), "false");
    EXPECT_EQ(r.Parameters().at("bShowBIC"), "true");  // method 6 is outside the BIC table's methods
}

TEST(bmReportContent, EveryKindOfRunPrintsEveryCohortWithEverySection)
{
    for (Kind kind : bm_fixture::AllKinds()) {
        if (kind == Kind::Clustering) continue;  // cluster runs print through their own graph window
        SCOPED_TRACE(bm_fixture::KindName(kind));
        bm_test::TempDir dir;
        bmCalcHandler h(bm_fixture::WriteFixture(kind, dir.Path()).c_str(), nullptr);
        for (auto cohorts : {bmPrintOptions::CURRENT_COHORT, bmPrintOptions::ALL_COHORTS}) {
            bmPrintOptions o = Everything();
            // Everything leaves this section off, so it is added to cover all sections.
            o.SetPrintJumpModel(true);
            o.SetCohortToPrint(cohorts);
            bmReportSelection sel;
            // A pairwise run needs a pair to be selected: cohort 0 is the current one and the
            // cohort one place after it is the comparison.
            if (h.GetSession()->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE) {
                sel.iComparisonCohort = 1;
                sel.iComparisonBM = 1;
                sel.iComparisonRelationship = 1;
                sel.iComparisonActualCohort = 0;
            }
            // Catching the exception turns it into a failure with its message, so the remaining
            // kinds and cohort choices still run.
            try {
                bmReportContent r(o, h, sel);
                EXPECT_GE(r.cohorts.Count(), 1u);
                // Each cohort row has exactly one session row and one picture, whatever the kind
                // of run.
                EXPECT_EQ(r.session.Count(), r.cohorts.Count());
                EXPECT_EQ(r.images.Count(), r.cohorts.Count());
                EXPECT_NO_THROW(r.Build());
            } catch (const BmException& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

TEST(bmReportContent, SessionAAPCRangeTextJoinsOnlyTheRangesThatAreOn)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    bmReportSelection sel;
    sel.iCurrentBM = 1;
    struct Case {
        bool bFull;
        std::vector<int32_t> vLast;
        const char* sExpected;
    } cases[] = {{true, {5, 10}, "Full Range, The Last 5 obs, The Last 10 obs"},
                 {false, {5, 10}, "The Last 5 obs, The Last 10 obs"},
                 {false, {7}, "The Last 7 obs"},
                 {true, {}, "Full Range"},
                 {false, {}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sExpected);
        bmAAPCRanges ranges;
        // The stored ranges are read first and written back after the edit, so settings other than
        // the two changed here keep their values.
        h.GetSession()->GetAAPCRanges(ranges);
        ranges.SetFullRange(c.bFull);
        BmVector<int32_t> last;
        for (int32_t n : c.vLast) last.AddElement(n);
        ranges.SetLastObsVector(last);
        h.GetSession()->SetAAPCRanges(ranges);
        bmReportContent r(Everything(), h, sel);
        ASSERT_EQ(r.session.Count(), 1u);
        const int field = r.session.ItemTypeInfo().FieldIndex("Last_N_AAPC_Range_One");
        // The field is looked up by name. A negative index has to stop the test here, since the
        // cast to size_t below would turn it into a huge position.
        ASSERT_GE(field, 0);
        // With neither kind of range on, the text is empty and no separator is left behind.
        EXPECT_EQ(FieldText(r.session.At(0).Value(static_cast<size_t>(field))), c.sExpected);
    }
}

// The matrix columns are those of the widest printed model: every model of the first
// cohort (0, 1 and 2 bendmarks: up to three segments), then an unusable cohort that has no
// matrix (before, the count came from the last model refreshed and cut every other).
TEST(bmReportContent, MatrixColumnsAreTheWidestPrintedModels)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::Unusable, dir.Path()).c_str(), nullptr);
    bmPrintOptions o;
    o.SetCohortToPrint(bmPrintOptions::ALL_COHORTS);
    o.SetModelToPrint(bmPrintOptions::ALL_MODELS);
    o.SetPrintModelEstimates(true);
    bmReportContent r(o, h, bmReportSelection{});
    // This confirms the setup: the second cohort has no matrix, so the counts below can only come
    // from the models of the first.
    ASSERT_FALSE(h.GetCohortCalcData(1)->GetIsThisAGoodCohort());
    // The widest model has 2 bendmarks and therefore 3 segments, with one intercept and one slope
    // for each.
    EXPECT_EQ(r.Parameters().at("iNumInterceptCols"), "3");
    EXPECT_EQ(r.Parameters().at("iNumSlopeCols"), "3");
}
