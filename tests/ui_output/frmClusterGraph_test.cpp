// Tests of the cluster graph window: clusters found, shared log axis, X interval, APC labels, window size.
#include "ui/output/frmClusterGraph.h"

#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "graphs/bmChartPainter.h"
#include "ui/output/bmChartView.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QApplication& app() { return bm_test::QtApp<QApplication>(); }

// A cross-cluster output of one by-group with n cluster results; cluster i holds the
// model of 1 bendmark shifted by 10 i (so the shared axis spans all of them).
std::string writeClusters(const std::string& folder, int n)
{
    bmSession s = bm_fixture::MakeSession(folder, {});
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_CLUSTER);
    s.SetInt(bmSession::CLUSTER_METHOD, 1);
    s.SetInt(bmSession::NUM_CLUSTERS, n);
    s.SetInt(bmSession::MAX_BENDMARKS, 1);
    bm_fixture::OutputContents c;
    c.bClustering = true;
    c.levels = {{1}};
    // n groups, one per cluster, as the writer asks of a clustering record.
    BmVector<bmAdjustVarFormat> groups;
    BmVector<BmVector<int32_t>> ranges;
    BmVector<BmString> orig;
    for (int g = 0; g < n; ++g) {
        bmAdjustVarFormat f;
        f.sLabel = ("G" + std::to_string(g)).c_str();
        groups.AddElement(f);
        BmVector<int32_t> r;
        r.AddElement(g);
        r.AddElement(g);
        ranges.AddElement(r);
        orig.AddElement(f.sLabel);
    }
    for (int i = 0; i < n; ++i) {
        bmCalcData d;
        d.SetInitialClusterCompression(groups);
        d.SetClusterGroupRanges(ranges);
        d.SetOriginalNumClustersGrpLabels(orig);
        d.AddModel(bm_fixture::MakeModel(0, 10, 10.0 * i));
        d.AddModel(bm_fixture::MakeModel(1, 10, 10.0 * i));
        d.SetBestFit(1);
        d.SetBestNumClusters(n);
        d.SetClusterFlag(true);
        BmVector<BmString> parts;
        parts.AddElement(BmString(("Cluster " + std::to_string(i + 1)).c_str()));
        d.SetCohortLabel(parts);
        c.cohorts.push_back(d);
    }
    std::string path = folder + "/clusters" + std::to_string(n) + ".bmo";
    bm_fixture::WriteOutput(path, s, c);
    return path;
}

}  // namespace

TEST(ClusterGraph, SizeSharedAxisAndLabels)
{
    app();
    bm_test::TempDir dir;
    struct Case {
        int n, w, h;
    } cases[] = {{5, 1432, 690}, {3, 1077, 385}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        bmCalcHandler h(writeClusters(dir.Path(), c.n).c_str(), nullptr);
        frmClusterGraph w(&h, 0);
        EXPECT_EQ("Cluster Graph", w.windowTitle().toStdString());
        EXPECT_EQ(c.n, w.GetNumCharts());
        EXPECT_EQ(c.w, w.width());
        EXPECT_EQ(c.h, w.height());
        // Observed values run from 10 (cluster 1) to 19 + 10 (n - 1): one log axis for all,
        // floor(10 / 10) x 10 = 10 up to ceil(largest / 10) x 10.
        double dLargest = 19.25 + 10.0 * (c.n - 1);
        for (int i = 0; i < c.n; ++i) {
            const bmChartModel& m = w.GetChart(i);
            EXPECT_TRUE(m.yAxis.bLogarithmic);
            EXPECT_EQ(10, m.yAxis.dMinimum);
            EXPECT_EQ(std::ceil(dLargest / 10) * 10, m.yAxis.dMaximum);
            EXPECT_EQ(1, m.yAxis.dInterval);
            EXPECT_EQ(1, m.yAxis.dMinorInterval);
            EXPECT_FALSE(m.legend.bVisible);
            EXPECT_FALSE(m.footnote.bVisible);
            // X 2000..2009 widened to 1999..2010: a range of 11 gives the interval 2.
            EXPECT_EQ(2, m.xAxis.dInterval);
        }
        // The APC labels: the fixture's 1-bendmark model has segments 2000-2004.5 (APC 1.5,
        // significant) and 2004.5-2009 (APC 2.5, significant).
        EXPECT_EQ("2000.00-2004.50 APC = 1.50*\n2004.50-2009.00 APC = 2.50*", w.GetAPCLabel(0)->text().toStdString());
        // The labels' "APC" is fixed text, while the footnote is the graph's own, which names the
        // session's interval ("Year" in the fixture, so YPC).
        EXPECT_EQ(0u, w.GetFootnoteLabel()->text().toStdString().find(
                          "* Indicates that the Year Percent Change (YPC) is significantly different from zero"));
        EXPECT_EQ(std::string::npos, w.GetFootnoteLabel()->text().toStdString().find('\n'));
        w.show();
        EXPECT_TRUE(w.GetAPCLabel(0)->isVisible());
        w.GetShowAPCsBox()->setChecked(false);
        EXPECT_FALSE(w.GetAPCLabel(0)->isVisible());
        w.GetShowAPCsBox()->setChecked(true);
        EXPECT_TRUE(w.GetAPCLabel(c.n - 1)->isVisible());
        // Each label lies inside its chart's plot, centred across the chart, and covers
        // none of its cluster's points (marker squares of "Symbol Size" 6 and their outline)
        // nor the fitted lines between them; the highest and lowest points keep clear of
        // the frame.
        for (int i = 0; i < c.n; ++i) {
            SCOPED_TRACE(testing::Message() << "cluster " << i + 1);
            const bmChartModel& m = w.GetChart(i);
            QImage scratch(frmClusterGraph::CHART_WIDTH, frmClusterGraph::CHART_HEIGHT, QImage::Format_ARGB32);
            int iDotsPerMeter = static_cast<int>(std::lround(w.GetChartView(i)->logicalDpiX() / 0.0254));
            scratch.setDotsPerMeterX(iDotsPerMeter);
            scratch.setDotsPerMeterY(iDotsPerMeter);
            QPainter painter(&scratch);
            bmChartPainter::Layout L = bmChartPainter::ComputeLayout(
                painter, QRectF(0, 0, frmClusterGraph::CHART_WIDTH, frmClusterGraph::CHART_HEIGHT), m);
            QRectF box = QRectF(w.GetAPCLabel(i)->geometry()).translated(-QPointF(w.GetChartView(i)->pos()));
            EXPECT_TRUE(L.plot.contains(box));
            EXPECT_NEAR(frmClusterGraph::CHART_WIDTH / 2.0, box.center().x(), 1.0);
            for (const bmChartSeries& s : m.vSeries) {
                if (!s.bVisible) continue;
                QPointF prev;
                for (size_t k = 0; k < s.vPoints.size(); ++k) {
                    QPointF q;
                    ASSERT_TRUE(bmChartPainter::MapPoint(L, m, s.vPoints[k].dX, s.vPoints[k].dY, &q));
                    double r = s.dMarkerSize / 2 + 0.5 + 1;
                    QRectF marker(q.x() - r, q.y() - r, 2 * r, 2 * r);
                    if (s.eMarker != bmMarkerKind::None) {
                        EXPECT_FALSE(box.intersects(marker)) << "point " << k << " of " << s.sName;
                        EXPECT_TRUE(L.plot.adjusted(1, 1, -1, -1).contains(marker)) << "point " << k << " on the frame";
                    }
                    if (k > 0 && s.eKind == bmChartSeries::LINE) {
                        // The line between two points: no point of it inside the box.
                        for (int t = 0; t <= 20; ++t)
                            EXPECT_FALSE(box.contains(prev + (q - prev) * (t / 20.0))) << "line of " << s.sName;
                    }
                    prev = q;
                }
            }
        }
        if (const char* sDir = std::getenv("BM_SHOTS_DIR"))
            w.grab().save(QString::fromStdString(std::string(sDir) + "/cluster" + std::to_string(c.n) + ".png"));
    }
}

TEST(ClusterGraph, TheFixtureOfTwoClusters)
{
    app();
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(bm_fixture::Kind::Clustering, dir.Path()).c_str(), nullptr);
    int iFirst = -1, iCount = -1;
    frmClusterGraph::FindClusterResults(&h, 0, iFirst, iCount);
    EXPECT_EQ(0, iFirst);
    EXPECT_EQ(2, iCount);
    frmClusterGraph w(&h, 0);
    EXPECT_EQ(2 * 350 + 5 + 17, w.width());
    EXPECT_EQ(385, w.height());
}
