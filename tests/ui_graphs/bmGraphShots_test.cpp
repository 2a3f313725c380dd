// Images of the fixtures' graphs for a person to look at; written only when BM_SHOTS_DIR names a folder.
#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/graphs/bmGraphImageWriter.h"
#include "ui/presentation/bmOutputGraphManager.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Turns fixture output files into PNG graphs for viewing and asserts nothing about how they look.
// The test creates the Qt application first; then each shot writes its fixture to a temporary
// folder, loads it into a calculation handler, lets the graph manager fill a chart model and hands
// that model to the image writer.
QGuiApplication& app()
{
    // Static because Qt keeps references to argc and argv for the application's whole life.
    static int argc = 1;
    static char name[] = "ui_graphs_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* p = new QGuiApplication(argc, argv);
    return *p;
}

void shot(bm_fixture::Kind kind, const std::string& sFile, int iBendmark, int iRelationship, int w, int h,
          bool bLog = false)
{
    bm_test::TempDir dir;
    bmCalcHandler handler(bm_fixture::WriteFixture(kind, dir.Path()).c_str(), nullptr);
    handler.GetGraphDisplayOptions()->SetBool(GraphDisplayOptions::LOG_Y_AXIS, bLog);
    handler.GetGraphDisplayOptions()->SetRegBool(GraphDisplayOptions::REG_BENDMARK_LABELS, true);
    bmChartModel chart;
    chart.iWidth = w;
    chart.iHeight = h;
    bmOutputGraphManager gm;
    gm.SetCalcHandler(&handler);
    gm.SetGraph(&chart);
    gm.CreateBaseGraph();
    // Only a comparison run has a second cohort to draw, index 1; -1 stands for none.
    int iCompare = gm.IsComparisonRun() ? 1 : -1, iBest = -1;
    std::array<int, 6> sub{};
    std::array<bool, 6> usable{};
    gm.GetBestFitBendmarks(0, iCompare, iBest, sub, usable);
    // A negative iBendmark keeps the best-fit choice; 0 or more overrides it for the first entry,
    // so 2 draws the two-bendmark model even if another count fitted best.
    if (iBendmark >= 0) sub[0] = iBendmark;
    gm.GenerateGraph(false, 0, handler.GetNumBaseCohorts(), iCompare, iRelationship, iBendmark, sub, "Scotland", {},
                     false);
    bmGraphImageWriter::Write(chart, sFile, w, h);
}

}  // namespace

TEST(GraphShots, FixtureGraphs)
{
    // Without the variable the test is skipped before Qt starts, so ordinary runs need no display.
    const char* sDir = std::getenv("BM_SHOTS_DIR");
    if (sDir == nullptr) GTEST_SKIP() << "BM_SHOTS_DIR not set";
    app();
    std::string d = sDir;
    using K = bm_fixture::Kind;
    shot(K::MinOneVarying, d + "/loglinear_2bendmarks.png", 2, -1, 765, 431);
    shot(K::MinOneVarying, d + "/loglinear_2bendmarks_logaxis_1399.png", 2, -1, 1399, 800, true);
    shot(K::MinOneVarying, d + "/loglinear_2bendmarks_2000.png", 2, -1, 2000, 1000);
    shot(K::Parallel, d + "/pair.png", -1, -1, 765, 431);
    shot(K::Coincident, d + "/pair_combined.png", -1, 0, 765, 431);
    shot(K::Jump6, d + "/jump6.png", -1, -1, 765, 431);
    shot(K::Delay, d + "/delay.png", -1, -1, 765, 431);
}
