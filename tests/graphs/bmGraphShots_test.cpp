// Images of the fixtures' graphs for a person to look at; written only when BM_SHOTS_DIR names a folder.
#include "results/bmCalcHandler.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmGraphTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "graphs/bmGraphImageWriter.h"
#include "presentation/bmOutputGraphManager.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Draws graphs of the fixture data sets into PNG files that a person can judge by eye. For each
// picture a fixture is written to a temporary folder and loaded by a handler, the display options
// are set, the first graph is turned into a chart model, and the image writer saves it. Nothing is
// asserted about the pictures, so a run fails only when one of these steps throws.
QGuiApplication& app() { return bm_test::QtApp<QGuiApplication>(); }

void shot(bm_fixture::Kind kind, const std::string& sFile, int iBendmark, int iRelationship, int w, int h,
          bool bLog = false)
{
    bm_test::TempDir dir;
    bmCalcHandler handler(bm_fixture::WriteFixture(kind, dir.Path()).c_str(), nullptr);
    // The options are set on the handler before the graph is drawn from it; a later change would
    // not reach the finished chart model.
    handler.GetGraphDisplayOptions()->SetBool(GraphDisplayOptions::LOG_Y_AXIS, bLog);
    handler.GetGraphDisplayOptions()->SetRegBool(GraphDisplayOptions::REG_BENDMARK_LABELS, true);
    bmChartModel chart = bm_test::DrawFirstGraph(handler, w, h, iRelationship, false, iBendmark, "Scotland");
    bmGraphImageWriter::Write(chart, sFile, w, h);
}

}  // namespace

TEST(GraphShots, FixtureGraphs)
{
    const char* sDir = std::getenv("BM_SHOTS_DIR");
    // Skips before the application object is created, so an ordinary test run needs no graphics
    // set-up here.
    if (sDir == nullptr) GTEST_SKIP() << "BM_SHOTS_DIR not set";
    app();
    std::string d = sDir;
    using K = bm_fixture::Kind;
    shot(K::MinOneVarying, d + "/loglinear_2bendmarks.png", 2, -1, 765, 431);
    shot(K::MinOneVarying, d + "/loglinear_2bendmarks_logaxis_1399.png", 2, -1, 1399, 800, true);
    shot(K::MinOneVarying, d + "/loglinear_2bendmarks_1399.png", 2, -1, 1399, 800);
    shot(K::MinOneVarying, d + "/loglinear_2bendmarks_2000.png", 2, -1, 2000, 1000);
    shot(K::Parallel, d + "/pair.png", -1, -1, 765, 431);
    shot(K::Coincident, d + "/pair_combined.png", -1, 0, 765, 431);
    shot(K::Jump6, d + "/jump6.png", -1, -1, 765, 431);
    shot(K::Jump6, d + "/jump6_2000.png", -1, -1, 2000, 1000);
    shot(K::Delay, d + "/delay.png", -1, -1, 765, 431);
}
