// Tests of the chart layout's gaps: value labels and legend keep their spacing when a large chart is enlarged.
#include "results/bmCalcHandler.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmGraphTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "graphs/bmChartPainter.h"
#include "graphs/bmGraphImageWriter.h"
#include "presentation/bmGraphRules.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

QGuiApplication& app() { return bm_test::QtApp<QGuiApplication>(); }

// The gaps of a chart drawn at its base size, in pixels.
constexpr double kBaseLabelGap = 6.0;   // right end of a Y value label to the axis
constexpr double kBasePad = 6.0;        // legend border to its contents
constexpr double kBaseCell = 28.0;      // legend symbol cell: 2 px lead, the sample, 6 px gap to the text
constexpr double kBaseSampleLead = 2.0;

// The sizes a chart is drawn at and the factor its gaps must grow by: 1 below 1400 pixels
// on the larger side, else larger side / 1000.
struct Size {
    int w, h;
    double dFactor;
};
const Size kSizes[] = {{765, 431, 1.0}, {1399, 800, 1.0}, {2000, 1000, 2.0}, {3000, 1500, 3.0}};

bool isWhite(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }
bool isBluish(QRgb c) { return qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 60; }
bool isReddish(QRgb c) { return qRed(c) > qBlue(c) + 60 && qRed(c) > qGreen(c) + 60; }
// Text is drawn black: antialiased, it stays grey.
bool isText(QRgb c) { return !isWhite(c) && std::abs(qRed(c) - qBlue(c)) < 30 && std::abs(qRed(c) - qGreen(c)) < 30; }

// A chart drawn at one size, with its fonts and widths enlarged as the graph manager does,
// and the layout the painter used for it.
struct Drawn {
    bmChartModel m;
    QImage img;
    bmChartPainter::Layout L;
};

Drawn draw(bmChartModel m, const Size& sz)
{
    m.iWidth = sz.w;
    m.iHeight = sz.h;
    bmGraphRules::ApplyLargeChartFonts(m);
    QImage img = bmGraphImageWriter::Render(m, sz.w, sz.h);
    QImage scratch(sz.w, sz.h, QImage::Format_ARGB32);
    scratch.setDotsPerMeterX(img.dotsPerMeterX());
    scratch.setDotsPerMeterY(img.dotsPerMeterY());
    QPainter painter(&scratch);
    bmChartPainter::Layout L = bmChartPainter::ComputeLayout(painter, QRectF(0, 0, sz.w, sz.h), m);
    return {m, img, L};
}

// Value labels 0..10 on the Y axis only: no grid, no legend, no titles, and the X axis's one
// label in the middle, no series: nothing but the Y labels and their tick marks lies left of the axis.
bmChartModel yLabelChart()
{
    bmChartModel m;
    m.title.bVisible = false;
    m.legend.bVisible = false;
    m.xAxis.dMinimum = 0, m.xAxis.dMaximum = 10, m.xAxis.dInterval = 1;
    m.xAxis.vValueLabels = {{5.0, "M"}};
    m.xAxis.bShowGrid = false;
    m.yAxis.dMinimum = 0, m.yAxis.dMaximum = 10, m.yAxis.dInterval = 1;
    m.yAxis.bShowGrid = false;
    return m;
}

// Two line series in a legend at the right.
bmChartModel legendChart()
{
    bmChartModel m;
    m.title.sText = "Legend";
    m.xAxis.dMinimum = 0, m.xAxis.dMaximum = 10, m.xAxis.dInterval = 1;
    m.yAxis.dMinimum = 0, m.yAxis.dMaximum = 10, m.yAxis.dInterval = 1;
    bmChartSeries a;
    a.colour = bmChartColour::Named("Blue");
    a.sLegendText = "Segment one";
    a.vPoints = {{0, 2, ""}, {10, 3, ""}};
    bmChartSeries b = a;
    b.colour = bmChartColour::Named("Red");
    b.sLegendText = "Segment two = 1.50*";
    b.vPoints = {{0, 6, ""}, {10, 8, ""}};
    m.vSeries = {a, b};
    return m;
}

}  // namespace

TEST(ChartPainter, YValueLabelsKeepTheirGapFromTheAxis)
{
    app();
    for (const Size& sz : kSizes) {
        SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h);
        auto [m, img, L] = draw(yLabelChart(), sz);
        double dGap = kBaseLabelGap * sz.dFactor;
        double dAxisHalf = std::max(1.0, m.yAxis.dLineWidth) / 2;
        double dLeft = L.plot.left();
        std::vector<double> vTickY;
        // The values 0..10 map into the data rectangle, inside the plot's frame.
        for (int k = 0; k <= 10; ++k) vTickY.push_back(L.data.bottom() - k * L.data.height() / 10);

        // Between the labels' right end and the axis line only the tick marks are drawn.
        int iFrom = static_cast<int>(std::ceil(dLeft - dGap + 1));
        int iTo = static_cast<int>(std::floor(dLeft - dAxisHalf - 1.5));
        int iTop = std::max(0, static_cast<int>(L.plot.top() - 40 * sz.dFactor));
        int iBottom = std::min(sz.h - 1, static_cast<int>(L.plot.bottom() + 40 * sz.dFactor));
        int iInk = -1;   // the rightmost label pixel seen left of the band
        int iBad = 0;
        for (int y = iTop; y <= iBottom; ++y) {
            bool bTickRow =
                std::any_of(vTickY.begin(), vTickY.end(), [&](double t) { return std::fabs(y + 0.5 - t) < 2.0; });
            for (int x = std::max(0, iFrom - static_cast<int>(4 * dGap)); x <= iTo; ++x) {
                if (isWhite(img.pixel(x, y))) continue;
                if (x < iFrom) {
                    iInk = std::max(iInk, x);
                } else if (!bTickRow && iBad++ < 3) {
                    ADD_FAILURE() << "label ink at (" << x << ", " << y << "), " << dLeft - x
                                  << " px left of the axis at " << dLeft << "; the gap is " << dGap;
                }
            }
        }
        // The labels are there, right beside the gap (digits end within a few pixels of their advance).
        EXPECT_GE(iInk, iFrom - 4 * sz.dFactor) << "no label ink next to the gap";
    }
}

TEST(ChartPainter, LegendKeepsItsMarginsAndTheGapBetweenSampleAndText)
{
    app();
    for (const Size& sz : kSizes) {
        SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h);
        auto [m, img, L] = draw(legendChart(), sz);
        ASSERT_EQ(bmChartLegend::RIGHT, L.eLegendLocation);
        const QRectF& box = L.legend;
        double dPad = kBasePad * sz.dFactor;

        // Inside the one-pixel border, a margin of the legend's padding (less a pixel for
        // antialiasing) stays white: whole pixels from half a pixel off each edge.
        auto inMargin = [&](double dLow, double dHigh, int i) {
            return (i >= dLow + 0.5 && i + 1 <= dLow + dPad - 1) || (i + 1 <= dHigh - 0.5 && i >= dHigh - dPad + 1);
        };
        int x0 = static_cast<int>(std::floor(box.left())), x1 = static_cast<int>(std::ceil(box.right()));
        int y0 = static_cast<int>(std::floor(box.top())), y1 = static_cast<int>(std::ceil(box.bottom()));
        int iBad = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                bool bInside = x >= box.left() + 0.5 && x + 1 <= box.right() - 0.5 && y >= box.top() + 0.5 &&
                               y + 1 <= box.bottom() - 0.5;
                bool bMargin = inMargin(box.left(), box.right(), x) || inMargin(box.top(), box.bottom(), y);
                if (bInside && bMargin && !isWhite(img.pixel(x, y)) && iBad++ < 3)
                    ADD_FAILURE() << "ink at (" << x << ", " << y << ") within " << dPad << " px of the legend border "
                                  << box.left() << "," << box.top() << " - " << box.right() << "," << box.bottom();
            }

        // Each sample: long enough, and a label gap clear of its text.
        for (auto isSample : {isBluish, isReddish}) {
            int iSampleLeft = x1, iSampleRight = -1, iSampleY = -1;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (isSample(img.pixel(x, y))) {
                        iSampleLeft = std::min(iSampleLeft, x);
                        iSampleRight = std::max(iSampleRight, x);
                        iSampleY = y;
                    }
            ASSERT_GE(iSampleRight, 0) << "no sample line in the legend";
            double dLength = (kBaseCell - kBaseSampleLead - kBaseLabelGap) * sz.dFactor;
            EXPECT_GE(iSampleRight - iSampleLeft + 1, dLength - 1);
            int iTextLeft = x1;
            for (int y = std::max(y0, iSampleY - 10 * static_cast<int>(sz.dFactor));
                 y <= std::min(y1, iSampleY + 10 * static_cast<int>(sz.dFactor)); ++y)
                for (int x = iSampleRight + 1; x < x1 - 2; ++x)
                    if (isText(img.pixel(x, y))) {
                        iTextLeft = std::min(iTextLeft, x);
                        break;
                    }
            ASSERT_LT(iTextLeft, x1) << "no legend text beside the sample";
            EXPECT_GE(iTextLeft - iSampleRight - 1, kBaseLabelGap * sz.dFactor - 1)
                << "sample ends at " << iSampleRight << ", text starts at " << iTextLeft;
        }
    }
}

namespace {

// The ground a marker of the given size covers, by its drawn outline: r = size / 2 + 0.5,
// stars reach 1.25 r and the diamond 1.3 r from the centre, plus half the outline pen.
QRectF markerReach(const QPointF& c, double dSize)
{
    double r = 1.3 * (dSize / 2 + 0.5) + std::max(1.0, dSize / 6) / 2;
    return {c.x() - r, c.y() - r, 2 * r, 2 * r};
}

bool lineMeetsBox(const QLineF& l, const QRectF& r)
{
    if (r.contains(l.p1()) || r.contains(l.p2())) return true;
    const QLineF edges[] = {{r.topLeft(), r.topRight()},
                            {r.topRight(), r.bottomRight()},
                            {r.bottomRight(), r.bottomLeft()},
                            {r.bottomLeft(), r.topLeft()}};
    for (const QLineF& e : edges)
        if (l.intersects(e, nullptr) == QLineF::BoundedIntersection) return true;
    return false;
}

bmChartPainter::Layout layoutOf(const bmChartModel& m)
{
    QImage scratch(m.iWidth, m.iHeight, QImage::Format_ARGB32);
    int iDotsPerMeter = static_cast<int>(std::lround(96 / 0.0254));
    scratch.setDotsPerMeterX(iDotsPerMeter);
    scratch.setDotsPerMeterY(iDotsPerMeter);
    QPainter painter(&scratch);
    return bmChartPainter::ComputeLayout(painter, QRectF(0, 0, m.iWidth, m.iHeight), m);
}

// A fixture's first graph with the bendmark labels on, laid out as the image export draws it.
bmChartModel fixtureGraph(bm_fixture::Kind kind, int w, int h, int iBendmark, bool bLog = false,
                          int iLegend = bmChartLegend::RIGHT)
{
    bm_test::TempDir dir;
    bmCalcHandler handler(bm_fixture::WriteFixture(kind, dir.Path()).c_str(), nullptr);
    handler.GetGraphDisplayOptions()->SetBool(GraphDisplayOptions::LOG_Y_AXIS, bLog);
    handler.GetGraphDisplayOptions()->SetRegBool(GraphDisplayOptions::REG_BENDMARK_LABELS, true);
    handler.GetGraphDisplayOptions()->SetRegInt(GraphDisplayOptions::REG_LEGEND_LOCATION, iLegend);
    bmChartModel m = bm_test::DrawFirstGraph(handler, w, h, -1, false, iBendmark, "Scotland");
    return m;
}

struct FixtureCase {
    const char* sName;
    bm_fixture::Kind eKind;
    int iBendmark;
    bool bLog;
    int w, h;
};
const FixtureCase kFixtureCases[] = {
    {"two bendmarks", bm_fixture::Kind::MinOneVarying, 2, false, 765, 431},
    {"two bendmarks, log axis", bm_fixture::Kind::MinOneVarying, 2, true, 1399, 800},
    {"two bendmarks, large", bm_fixture::Kind::MinOneVarying, 2, false, 2000, 1000},
    {"jump, CR and standard models", bm_fixture::Kind::Jump6, -1, false, 765, 431},
    {"jump, CR and standard models, large", bm_fixture::Kind::Jump6, -1, false, 2000, 1000},
    {"delay", bm_fixture::Kind::Delay, -1, false, 765, 431},
};

}  // namespace

TEST(ChartPainter, BendmarkLabelsCoverNoPointNorLineNorEachOther)
{
    app();
    for (const FixtureCase& c : kFixtureCases) {
        SCOPED_TRACE(c.sName);
        bmChartModel m = fixtureGraph(c.eKind, c.w, c.h, c.iBendmark, c.bLog);
        bmGraphRules::ApplyLargeChartFonts(m);
        bmChartPainter::Layout L = layoutOf(m);
        size_t nLabels = 0;
        for (const bmChartSeries& s : m.vSeries)
            for (const bmChartPoint& p : s.vPoints) nLabels += s.bVisible && !p.sLabel.empty();
        ASSERT_GT(nLabels, 0u) << "the fixture has no bendmark label";
        ASSERT_EQ(nLabels, L.vLabels.size());
        for (size_t i = 0; i < L.vLabels.size(); ++i) {
            const QRectF& box = L.vLabels[i].box;
            SCOPED_TRACE(L.vLabels[i].sText.toStdString());
            EXPECT_TRUE(L.plot.contains(box)) << "label outside the plot";
            for (size_t j = 0; j < i; ++j) EXPECT_FALSE(box.intersects(L.vLabels[j].box)) << "two labels overlap";
            for (const bmChartSeries& s : m.vSeries) {
                if (!s.bVisible) continue;
                QPointF prev;
                bool bPrev = false;
                for (const bmChartPoint& p : s.vPoints) {
                    QPointF q;
                    bool bPlaced = bmChartPainter::MapPoint(L, m, p.dX, p.dY, &q);
                    if (bPlaced && s.eMarker != bmMarkerKind::None) {
                        EXPECT_FALSE(box.intersects(markerReach(q, s.dMarkerSize)))
                            << s.sName << " point (" << p.dX << ", " << p.dY << ") under the label";
                    }
                    if (bPlaced && bPrev && s.eKind == bmChartSeries::LINE) {
                        EXPECT_FALSE(lineMeetsBox(QLineF(prev, q), box))
                            << s.sName << " line to (" << p.dX << ", " << p.dY << ") crosses the label";
                    }
                    prev = q;
                    bPrev = bPlaced;
                }
            }
        }
    }
}

TEST(ChartPainter, PointsAtTheEndsOfTheAxesStayInsideTheFrame)
{
    app();
    // Points on all four corners of a linear and of a log axis, as on an axis that runs
    // from the smallest value to the largest.
    bmChartModel linear;
    linear.xAxis.dMinimum = 2000, linear.xAxis.dMaximum = 2011, linear.xAxis.dInterval = 1;
    linear.yAxis.dMinimum = 9, linear.yAxis.dMaximum = 21, linear.yAxis.dInterval = 1;
    bmChartSeries pts;
    pts.eKind = bmChartSeries::POINTS;
    pts.colour = bmChartColour::Named("DarkRed");
    pts.eMarker = bmMarkerKind::Square;
    pts.dMarkerSize = 6;
    pts.vPoints = {{2000, 9, ""}, {2011, 9, ""}, {2000, 21, ""}, {2011, 21, ""}};
    linear.vSeries = {pts};
    bmChartModel log = linear;
    log.yAxis.bLogarithmic = true;
    log.yAxis.dMinimum = 10;
    log.vSeries[0].vPoints = {{2000, 10, ""}, {2011, 10, ""}, {2000, 21, ""}, {2011, 21, ""}};
    for (const Size& sz : kSizes)
        for (const bmChartModel* pModel : {&linear, &log}) {
            SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << (pModel == &log ? " log" : " linear"));
            bmChartModel m = *pModel;
            m.iWidth = sz.w;
            m.iHeight = sz.h;
            bmGraphRules::ApplyLargeChartFonts(m);
            bmChartPainter::Layout L = layoutOf(m);
            // The frame's line is half its width inside the plot; a marker keeps 1 px more.
            QRectF inner = L.plot.adjusted(m.dAreaBorderWidth / 2 + 1, m.dAreaBorderWidth / 2 + 1,
                                           -m.dAreaBorderWidth / 2 - 1, -m.dAreaBorderWidth / 2 - 1);
            for (const bmChartPoint& p : m.vSeries[0].vPoints) {
                QPointF q;
                ASSERT_TRUE(bmChartPainter::MapPoint(L, m, p.dX, p.dY, &q));
                QRectF r = markerReach(q, m.vSeries[0].dMarkerSize);
                EXPECT_TRUE(inner.contains(r)) << "point (" << p.dX << ", " << p.dY << ") reaches " << r.left() << ","
                                               << r.top() << " - " << r.right() << "," << r.bottom() << "; frame "
                                               << L.plot.left() << "," << L.plot.top() << " - " << L.plot.right()
                                               << "," << L.plot.bottom();
            }
        }
}

TEST(ChartPainter, ALongLegendLeavesThePlotMostOfTheChart)
{
    app();
    // The jump run's nine legend entries at the window's default graph size: a side legend
    // wraps its texts, so the plot keeps at least 55 % of the chart's 431 pixels of height
    // (237; title, footnote, axis labels and gaps alone take about 130); a top or bottom
    // legend stays where it was asked for. Every legend lies inside the chart beside, above
    // or below the plot without covering it.
    struct Case {
        const char* sName;
        int iLocation;
    } cases[] = {{"right", bmChartLegend::RIGHT}, {"left", bmChartLegend::LEFT}, {"bottom", bmChartLegend::BOTTOM},
                 {"top", bmChartLegend::TOP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        bmChartModel m = fixtureGraph(bm_fixture::Kind::Jump6, 765, 431, -1, false, c.iLocation);
        ASSERT_EQ(c.iLocation, m.legend.eLocation);
        bmChartPainter::Layout L = layoutOf(m);
        EXPECT_EQ(static_cast<int>(L.eLegendLocation), c.iLocation);
        if (c.iLocation == bmChartLegend::RIGHT || c.iLocation == bmChartLegend::LEFT) {
            EXPECT_GE(L.plot.height(), 0.55 * 431);
            EXPECT_GE(L.plot.width(), 0.4 * 765);
        } else {
            EXPECT_GT(L.plot.height(), 0.0);
            EXPECT_GE(L.plot.width(), 0.8 * 765);
        }
        ASSERT_FALSE(L.legend.isEmpty());
        EXPECT_TRUE(QRectF(0, 0, 765, 431).contains(L.legend));
        EXPECT_FALSE(L.legend.intersects(L.plot));
    }
}
