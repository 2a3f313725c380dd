// Tests of the bendmark graph's chart model: hand-checked cells of a few fixtures, a reviewed golden dump of every fixture.
#include "presentation/bmOutputGraphManager.h"

#include "foundation/BmFormat.h"
#include "results/bmCalcHandler.h"
#include "session/bmVariable.h"
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmGraphTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "presentation/bmGraphRules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using bm_fixture::Kind;

namespace {

bmChartModel drawFixture(bmCalcHandler& h, int iWidth = 765, int iHeight = 431, int iRelationship = -1,
                         bool bHighResolution = false)
{
    return bm_test::DrawFirstGraph(h, iWidth, iHeight, iRelationship, bHighResolution);
}

const bmChartSeries* series(const bmChartModel& m, const std::string& sName)
{
    for (const bmChartSeries& s : m.vSeries)
        if (s.sName == sName) return &s;
    return nullptr;
}

}  // namespace

TEST(OutputGraphManager, LogLinearCohortCheckedByHand)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    bmChartModel m = drawFixture(h);
    const int iBest = h.GetCohortCalcData(0)->GetBestFit();
    ASSERT_EQ(1, iBest);   // the fixture's final selected model

    // Observed y = 10 + i for the years 2000..2009: ten points, DarkRed squares ("Symbol" 1) of size 6.
    const bmChartSeries* obs = series(m, "Observed1");
    ASSERT_NE(nullptr, obs);
    ASSERT_EQ(10u, obs->vPoints.size());
    EXPECT_EQ(2000, obs->vPoints[0].dX);
    EXPECT_EQ(10, obs->vPoints[0].dY);
    EXPECT_EQ(2009, obs->vPoints[9].dX);
    EXPECT_EQ(19, obs->vPoints[9].dY);
    EXPECT_EQ("DarkRed", obs->colour.sName);
    EXPECT_EQ(bmMarkerKind::Square, obs->eMarker);
    EXPECT_EQ(bmChartSeries::POINTS, obs->eKind);

    // One bendmark at 2004.5 (row 2004.5 / -9999 / 14.75): segment 0 ends there and
    // segment 1 starts there; modelled values are y + 0.25.
    const bmChartSeries* s0 = series(m, "Group1Segment0");
    const bmChartSeries* s1 = series(m, "Group1Segment1");
    ASSERT_NE(nullptr, s0);
    ASSERT_NE(nullptr, s1);
    ASSERT_EQ(6u, s0->vPoints.size());
    EXPECT_EQ(2000, s0->vPoints[0].dX);
    EXPECT_EQ(10.25, s0->vPoints[0].dY);
    EXPECT_EQ(2004.5, s0->vPoints[5].dX);
    EXPECT_EQ(14.75, s0->vPoints[5].dY);
    ASSERT_EQ(6u, s1->vPoints.size());
    EXPECT_EQ(2004.5, s1->vPoints[0].dX);
    EXPECT_EQ(19.25, s1->vPoints[5].dY);
    EXPECT_TRUE(series(m, "Group1Segment2")->vPoints.empty());
    EXPECT_EQ("Blue", s0->colour.sName);        // colour 0 of the list
    EXPECT_EQ("DarkGreen", s1->colour.sName);   // colour 1

    // Y: data 10 .. 19.25 over all three models; (19.25 - 10) / 10 = 0.925 refined to 1
    // (span 9.25 in 5..10), one step below and above: 9 .. 21.
    EXPECT_EQ(9, m.yAxis.dMinimum);
    EXPECT_EQ(21, m.yAxis.dMaximum);
    EXPECT_EQ(1, m.yAxis.dInterval);
    EXPECT_FALSE(m.yAxis.bLogarithmic);
    // X: 2000 .. 2009, a tenth of the span below 1: widened by one; (2010 - 1999) / 10 = 1.1 -> 1.
    EXPECT_EQ(1999, m.xAxis.dMinimum);
    EXPECT_EQ(2010, m.xAxis.dMaximum);
    EXPECT_EQ(1, m.xAxis.dInterval);

    // APC legend texts with their ranges (the fixture's interval is "Year", so YPC);
    // footnote of a log-linear model.
    EXPECT_EQ("1 Bendmark", m.title.sText);
    EXPECT_NE(std::string::npos, s0->sLegendText.find("YPC = 1.50*")) << s0->sLegendText;
    EXPECT_NE(std::string::npos, s1->sLegendText.find("YPC = 2.50*")) << s1->sLegendText;
    EXPECT_EQ(0u, m.footnote.sText.find("* Indicates that the Year Percent Change (YPC) is significantly different "
                                        "from zero at the alpha = 0.05 level."))
        << m.footnote.sText;
    EXPECT_EQ(9.75, m.title.font.dPointSize);
}

TEST(OutputGraphManager, LogAxisBendmarkLabelsAndLargeCharts)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    GraphDisplayOptions* o = h.GetGraphDisplayOptions();
    o->SetBool(GraphDisplayOptions::LOG_Y_AXIS, true);
    o->SetBool(GraphDisplayOptions::Y_AXIS_ZERO, true);   // does not apply to the log axis
    o->SetRegBool(GraphDisplayOptions::REG_BENDMARK_LABELS, true);
    o->SetInt(GraphDisplayOptions::X_AXIS_PRECISION, 2);
    o->SetRegInt(GraphDisplayOptions::REG_SYMBOL, 0);   // no marker
    bmChartModel m = drawFixture(h, 2000, 1000);
    EXPECT_TRUE(m.yAxis.bLogarithmic);
    EXPECT_EQ(10, m.yAxis.dMinimum);      // the smallest value
    EXPECT_EQ(19.25, m.yAxis.dMaximum);   // the largest: the log axis is not padded
    EXPECT_EQ(bmMarkerKind::None, series(m, "Observed1")->eMarker);
    EXPECT_EQ("Bendmark 1:  2004.50", series(m, "Group1Segment1")->vPoints[0].sLabel);
    // 2000 x 1000: s = 2, titles 9.75 + 14.
    EXPECT_EQ(23.75, m.title.font.dPointSize);
    EXPECT_EQ(12, series(m, "Observed1")->dMarkerSize);
    // A high-resolution image keeps the base sizes here (the export enlarges its own copy).
    bmChartModel hr = drawFixture(h, 2000, 1000, -1, true);
    EXPECT_EQ(9.75, hr.title.font.dPointSize);

    // A degenerate stored Y axis (user scale, reversed) is drawn with the automatic one.
    o->SetBool(GraphDisplayOptions::LOG_Y_AXIS, false);
    o->SetBool(GraphDisplayOptions::Y_AXIS_ZERO, false);
    o->SetInt(GraphDisplayOptions::Y_AXIS_SCALE, 2);
    o->SetDouble(GraphDisplayOptions::Y_AXIS_MIN, 50);
    o->SetDouble(GraphDisplayOptions::Y_AXIS_MAX, 5);
    o->SetDouble(GraphDisplayOptions::Y_AXIS_STEP, 1);
    bmChartModel d = drawFixture(h);
    EXPECT_EQ(9, d.yAxis.dMinimum);
    EXPECT_EQ(21, d.yAxis.dMaximum);
}

TEST(OutputGraphManager, PairAndJumpRunsCheckedByHand)
{
    bm_test::TempDir dir;
    {
        bmCalcHandler h(bm_fixture::WriteFixture(Kind::Parallel, dir.Path()).c_str(), nullptr);
        bmChartModel m = drawFixture(h);
        // Two groups: Male (squares, "Symbol" 1) and Female (circles, "Comp Symbol" 2).
        const bmChartSeries* o1 = series(m, "Observed1");
        const bmChartSeries* o2 = series(m, "Observed2");
        ASSERT_NE(nullptr, o2);
        EXPECT_EQ(bmMarkerKind::Square, o1->eMarker);
        EXPECT_EQ(bmMarkerKind::Circle, o2->eMarker);
        EXPECT_EQ(10u, o1->vPoints.size());
        EXPECT_EQ(10u, o2->vPoints.size());
        EXPECT_EQ(11, o2->vPoints[0].dY);   // seed 1 shifts Female's values by 1
        EXPECT_NE(std::string::npos, m.title.sText.find("  versus  ")) << m.title.sText;
        // Segment colours run on across the groups: Female's first segment is colour 3.
        EXPECT_EQ("Turquoise", series(m, "Group2Segment0")->colour.sName);
    }
    {
        bmCalcHandler h(bm_fixture::WriteFixture(Kind::Jump6, dir.Path()).c_str(), nullptr);
        bmChartModel m = drawFixture(h);
        // Kind 6: three sub-models, three groups with three distinct observed markers.
        ASSERT_NE(nullptr, series(m, "Observed3"));
        EXPECT_NE(series(m, "Observed1")->eMarker, series(m, "Observed3")->eMarker);
        EXPECT_NE(series(m, "Observed2")->eMarker, series(m, "Observed3")->eMarker);
        EXPECT_NE(std::string::npos, m.title.sText.find("Jump Model: ")) << m.title.sText;
        EXPECT_NE(std::string::npos, m.title.sText.find("Standard Bendmark Model: ")) << m.title.sText;
    }
}

TEST(OutputGraphManager, EveryFixtureMatchesTheReviewedDump)
{
    bm_test::TempDir dir;
    std::ostringstream out;
    for (Kind kind : bm_fixture::AllKinds()) {
        bmCalcHandler h(bm_fixture::WriteFixture(kind, dir.Path()).c_str(), nullptr);
        out << "== " << bm_fixture::KindName(kind) << "\n";
        try {
            out << drawFixture(h).Dump();
        } catch (const BmException& e) {
            out << "error: " << e.GetErrorMessage() << "\n";
        }
    }
    const std::string path = std::string(BM_TEST_DATA_DIR) + "/graph_dumps.txt";
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << out.str();
        GTEST_SKIP() << "golden written";
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    std::istringstream a(golden.str()), b(out.str());
    std::string la, lb;
    int iLine = 0;
    while (true) {
        bool bA = static_cast<bool>(std::getline(a, la));
        bool bB = static_cast<bool>(std::getline(b, lb));
        ++iLine;
        if (!bA && !bB) break;
        ASSERT_EQ(la, lb) << "line " << iLine;
    }
}

TEST(OutputGraphManager, UnusableCohortAndCombinedPair)
{
    bm_test::TempDir dir;
    {
        bmCalcHandler h(bm_fixture::WriteFixture(Kind::Unusable, dir.Path()).c_str(), nullptr);
        bmChartModel chart;
        bmOutputGraphManager gm;
        gm.SetCalcHandler(&h);
        gm.SetGraph(&chart);
        gm.CreateBaseGraph();
        gm.GenerateGraph(false, 1, 2, -1, -1, -1, {-1, -1, -1, -1, -1, -1}, "B", {}, false);
        // The unusable cohort: "Observed" as its model part, its description in the footnote, no lines.
        EXPECT_EQ("B\nObserved", chart.title.sText);
        std::string sBad = h.GetCohortCalcData(1)->GetCohortBadDescription();
        ASSERT_FALSE(sBad.empty());
        EXPECT_NE(std::string::npos, chart.footnote.sText.find(sBad)) << chart.footnote.sText;
        for (const bmChartSeries& s : chart.vSeries)
            if (s.eKind == bmChartSeries::LINE) {
                EXPECT_TRUE(s.vPoints.empty()) << s.sName;
            }
    }
    {
        bmCalcHandler h(bm_fixture::WriteFixture(Kind::Coincident, dir.Path()).c_str(), nullptr);
        bmChartModel m = drawFixture(h, 765, 431, 0);
        // Relationship 0: the combined model of the pair is drawn. Its graph matrix lists
        // Male's rows (seed 0) and then Female's (seed 1); where X falls back from 2009 to
        // 2000 it is split into two curves.
        EXPECT_EQ(0u, m.title.sText.find("Combined: ")) << m.title.sText;
        const bmChartSeries* a = series(m, "Group1Segment0");
        const bmChartSeries* b = series(m, "Group2Segment0");
        ASSERT_FALSE(a->vPoints.empty());
        ASSERT_FALSE(b->vPoints.empty());
        EXPECT_EQ(2000, a->vPoints[0].dX);
        EXPECT_EQ(10.25, a->vPoints[0].dY);
        EXPECT_EQ(2000, b->vPoints[0].dX);
        EXPECT_EQ(11.25, b->vPoints[0].dY);
        EXPECT_EQ(19, series(m, "Observed1")->vPoints.back().dY);
        EXPECT_EQ(20, series(m, "Observed2")->vPoints.back().dY);
        EXPECT_EQ(10u, series(m, "Observed2")->vPoints.size());
    }
}

TEST(OutputGraphManager, ValueLabelsOnTheXAxis)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    // The years carry a format: every line is a year, labelled "'00" .. "'09".
    BmFormat f;
    f.SetDataType('N');
    for (int y = 2000; y < 2010; ++y) {
        char label[8];
        std::snprintf(label, sizeof label, "'%02d", y - 2000);
        f.AddLine(std::to_string(y).c_str(), label, -1);
    }
    h.GetSession()->GetBMVar(bmSession::VAR_INDEPENDENT)->SetFormat(&f);
    GraphDisplayOptions* o = h.GetGraphDisplayOptions();
    o->SetBool(GraphDisplayOptions::X_AXIS_VALUE_LABELS, true);
    o->SetInt(GraphDisplayOptions::X_AXIS_LABEL_ANGLE, 45);
    // The X interval 1 labels every line; a user interval of 3 every third line.
    bmChartModel m = drawFixture(h);
    ASSERT_EQ(10u, m.xAxis.vValueLabels.size());
    EXPECT_EQ(2000, m.xAxis.vValueLabels[0].first);
    EXPECT_EQ("'00", m.xAxis.vValueLabels[0].second);
    EXPECT_EQ(45, m.xAxis.dLabelAngle);
    o->SetInt(GraphDisplayOptions::X_AXIS_SCALE, 1);
    o->SetDouble(GraphDisplayOptions::X_AXIS_MIN, 1999);
    o->SetDouble(GraphDisplayOptions::X_AXIS_MAX, 2010);
    o->SetDouble(GraphDisplayOptions::X_AXIS_STEP, 2.5);
    m = drawFixture(h);
    ASSERT_EQ(4u, m.xAxis.vValueLabels.size());   // lines 0, 3, 6, 9
    EXPECT_EQ("'09", m.xAxis.vValueLabels[3].second);
    // A stored interval of 0 falls back to the automatic axis and still labels every line.
    o->SetDouble(GraphDisplayOptions::X_AXIS_STEP, 0);
    m = drawFixture(h);
    EXPECT_EQ(10u, m.xAxis.vValueLabels.size());
}

TEST(OutputGraphManager, MultiViewAndCustomColours)
{
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::LogLinear, dir.Path()).c_str(), nullptr);
    h.GetGraphDisplayOptions()->SetRegBool(GraphDisplayOptions::REG_BENDMARK_LABELS, true);
    h.GetGraphDisplayOptions()->SetInt(GraphDisplayOptions::X_AXIS_PRECISION, 1);
    bmChartModel m;
    bmOutputGraphManager gm;
    gm.SetCalcHandler(&h);
    gm.SetGraph(&m);
    gm.AddMultiViewCohort(MultiView_Cohort_Storage(0, 1, "All", "All", "1 Bendmark", "All", 0, 0));
    gm.AddMultiViewCohort(MultiView_Cohort_Storage(0, 2, "All", "All", "2 Bendmarks", "All", 0, 0));
    gm.CreateBaseGraph();
    gm.GenerateGraph(true, 0, 1, -1, -1, -1, {-1, -1, -1, -1, -1, -1}, "", {}, false);
    EXPECT_EQ("Multiple Bendmark Models", m.title.sText);
    // Two families of 2 + 2 series (maximum 2 bendmarks): observed markers from the list.
    ASSERT_EQ(8u, m.vSeries.size());
    EXPECT_EQ(bmMarkerKind::Circle, m.vSeries[0].eMarker);
    EXPECT_EQ(bmMarkerKind::Triangle, m.vSeries[4].eMarker);
    EXPECT_EQ("All - 1 Bendmark", m.vSeries[0].sLegendText);
    EXPECT_EQ("All - 2 Bendmarks", m.vSeries[4].sLegendText);
    // The 2-bendmark model: bendmarks at 2003 (on a data point) and 2006.5, labelled k/count.
    EXPECT_EQ("All - 2 Bendmarks - Bendmark 1/2:  2003.0", m.vSeries[6].vPoints[0].sLabel);
    EXPECT_EQ("All - 2 Bendmarks - Bendmark 2/2:  2006.5", m.vSeries[7].vPoints[0].sLabel);
    gm.SetCustomGraphColors({2, 38});
    EXPECT_EQ("Red", m.vSeries[1].colour.sName);
    EXPECT_EQ("Red", m.vSeries[3].colour.sName);
    EXPECT_EQ("Crimson", m.vSeries[5].colour.sName);
    EXPECT_EQ("DarkRed", m.vSeries[4].colour.sName);   // observed series keep their colour
}

TEST(OutputGraphManager, DelayRunMADWDFootnotes)
{
    bm_test::TempDir dir;
    // A delay run whose delay and non-delay models of 1 bendmark can each fail MADWD.
    auto write = [&](bool bDelayFails, bool bNonDelayFails) {
        bmSession s = bm_fixture::MakeSession(dir.Path(), {});
        s.SetInt(bmSession::DELAY_SESSION, 1);
        s.SetInt(bmSession::DELAY_RUN_TYPE, 2);
        s.SetString(bmSession::STR_FILE_VERSION, "5.02");
        s.SetBool(bmSession::MADWD_ON, true);
        bm_fixture::OutputContents c;
        c.levels = {{0}, {1}};
        for (int k = 0; k < 2; ++k) {
            bmCalcData d;
            for (int b = 0; b <= 2; ++b) d.AddModel(bm_fixture::MakeModel(b, 10, 2.0 * k));
            d.SetBestFit(1);
            d.SetIsThisAGoodCohort(true);
            BmVector<BmString> parts;
            parts.AddElement(k == 0 ? "Delay" : "Non-Delay");
            d.SetCohortLabel(parts);
            BmVector<double> row;
            for (double x : {1.0, 2.0, 1.0, 0.25, 0.0, 0.0}) row.AddElement(x);
            d.AddMADWDResult(row);
            d.SetMADWD(true);
            d.GetModel(1).SetPassedMADWD(!(k == 0 ? bDelayFails : bNonDelayFails));
            c.cohorts.push_back(d);
        }
        std::string path = dir.Path() + "/delay" + std::to_string(bDelayFails) + std::to_string(bNonDelayFails) + ".bmo";
        bm_fixture::WriteOutput(path, s, c);
        return path;
    };
    const std::string sApc = "* Indicates that the ";
    {
        bmCalcHandler h(write(true, true).c_str(), nullptr);
        bmChartModel m = drawFixture(h);
        EXPECT_EQ(0u, m.footnote.sText.find("Final Selected Model: ")) << m.footnote.sText;
        EXPECT_NE(std::string::npos, m.footnote.sText.find("\r\nSome models have failed the MADWD test.")) << m.footnote.sText;
    }
    {
        bmCalcHandler h(write(false, true).c_str(), nullptr);
        bmChartModel m = drawFixture(h);
        EXPECT_EQ(0u, m.footnote.sText.find(sApc)) << m.footnote.sText;
        EXPECT_NE(std::string::npos, m.footnote.sText.find("level.\r\nOne or more of the models has failed the MADWD test."))
            << m.footnote.sText;
    }
    {
        bmCalcHandler h(write(false, false).c_str(), nullptr);
        bmChartModel m = drawFixture(h);
        EXPECT_EQ(std::string::npos, m.footnote.sText.find("MADWD")) << m.footnote.sText;
    }
}
