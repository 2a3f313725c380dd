// bmChartPainter: draws a chart model on any QPainter rectangle (screen widget, image, printed page).
#include "graphs/bmChartPainter.h"

#include "foundation/BmException.h"
#include "presentation/bmGraphRules.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The gaps at the base size, in pixels; a large chart widens them by its enlargement
// factor, as it does its fonts, lines and markers.
constexpr double kPad = 6.0;         // around the chart, between its parts, inside the legend
constexpr double kLabelGap = 6.0;    // between an axis (or a point) and its labels
constexpr double kTickLength = 4.0;  // minor marks are half as long
constexpr double kSmallGap = 2.0;    // between legend rows, between thinned labels, before a legend sample
constexpr double kDataMargin = 6.0;  // between the plot's frame and the ends of its axes
constexpr double kSideLegendShare = 0.4;   // of the chart's width, at most, for a side legend

// Texts may end their lines with "\r\n" (the footnotes do): one line break each.
QString text(const std::string& s) { return QString::fromStdString(s).replace("\r\n", "\n").remove('\r'); }
// The legend's symbol cell: 28 pixels at the base size, growing with larger legend fonts.
double symbolWidth(const QFontMetricsF& fm, double g) { return std::max(28.0 * g, 2.2 * fm.height()); }

// dValue is in axis units, not pixels; axisPosition turns it into a coordinate only when the tick
// is drawn.
struct Tick {
    double dValue;
    QString sText;
};

// Values are computed as minimum plus k intervals, not by adding up, so rounding errors do not
// pile up along the axis. A linear axis that the graph rules reject gives an empty list, and the
// callers then draw no ticks for it.
std::vector<double> axisValues(const bmChartAxis& a)
{
    std::vector<double> v;
    if (a.bLogarithmic) return bmGraphRules::LogAxisLabelValues(a.dMinimum, a.dMaximum, a.dInterval);
    if (!bmGraphRules::IsDrawableAxis(a.dMinimum, a.dMaximum, a.dInterval)) return v;
    double dSpan = a.dMaximum - a.dMinimum;
    // The bound caps a linear axis at 1002 values, however small its interval is against its span.
    for (int k = 0; k <= 1001; ++k) {
        double d = a.dMinimum + k * a.dInterval;
        // The tolerance saves the last tick from rounding: on an axis from 0 to 0.3 in steps of
        // 0.1, k = 3 gives a value a hair above 0.3, which would otherwise be dropped.
        if (d > a.dMaximum + dSpan * 1e-9) break;
        v.push_back(d);
    }
    return v;
}

// Value labels given in the model replace the computed ones altogether: if none of them lies
// within the axis, the result is empty and the numeric labels do not come back. ComputeLayout
// reserves room from this list and Paint draws from it, so both must get it from here.
std::vector<Tick> axisTicks(const bmChartAxis& a)
{
    std::vector<Tick> ticks;
    if (!a.vValueLabels.empty()) {
        for (const auto& [d, s] : a.vValueLabels)
            if (d >= a.dMinimum - 1e-9 && d <= a.dMaximum + 1e-9) ticks.push_back({d, QString::fromStdString(s)});
        return ticks;
    }
    for (double d : axisValues(a))
        ticks.push_back({d, QString::fromStdString(bmGraphRules::FormatAxisNumber(a.sLabelFormat, d))});
    return ticks;
}

// pSeries points into the model's vSeries, so an entry is valid only while that vector stays
// unchanged. textSize belongs to the font and wrap width it was measured with.
struct LegendEntry {
    const bmChartSeries* pSeries;
    QString sText;
    QSizeF textSize;
};

// dWrap: the width the texts wrap at, 0 for none.
int legendTextFlags(double dWrap) { return Qt::AlignLeft | Qt::AlignTop | (dWrap > 0 ? Qt::TextWordWrap : 0); }

// ComputeLayout sizes the legend from these entries and Paint builds them again to draw it, so
// both must pass the same font and, through dLegendTextWidth, the same wrap width. Series without
// points get no entry, but an empty legend text still does.
std::vector<LegendEntry> legendEntries(const bmChartModel& m, const QFontMetricsF& fm, double dWrap)
{
    std::vector<LegendEntry> v;
    for (const bmChartSeries& s : m.vSeries) {
        if (!s.bVisible || !s.bInLegend || s.vPoints.empty()) continue;
        QString t = text(s.sLegendText);
        // Without a wrap width the 10000 is just ample room: the text then breaks only at its own
        // line ends.
        QRectF r = fm.boundingRect(QRectF(0, 0, dWrap > 0 ? dWrap : 10000, 10000), legendTextFlags(dWrap), t);
        v.push_back({&s, t, r.size()});
    }
    return v;
}

// How far a marker's drawn outline reaches from its centre: the diamond's 1.3 r (stars
// reach 1.25 r), r = size / 2 + 0.5, and half the outline pen.
double markerReach(double dSize) { return 1.3 * (dSize / 2.0 + 0.5) + std::max(1.0, dSize / 6.0) / 2.0; }

// The markers and fitted-line pieces of the visible series, in pixels, that labels keep clear of.
struct Obstacles {
    std::vector<QRectF> vMarkers;
    std::vector<QLineF> vLines;
};

// Works through MapPoint, so L.data must be set before the call. Markers become square boxes and
// each pair of neighbouring mapped points on a line series becomes one segment.
Obstacles obstacles(const bmChartPainter::Layout& L, const bmChartModel& m)
{
    Obstacles o;
    for (const bmChartSeries& s : m.vSeries) {
        if (!s.bVisible) continue;
        bool bMarkers = s.eMarker != bmMarkerKind::None && s.dMarkerSize > 0.0;
        QPointF prev;
        bool bPrev = false;
        for (const bmChartPoint& pt : s.vPoints) {
            QPointF q;
            bool bPlaced = bmChartPainter::MapPoint(L, m, pt.dX, pt.dY, &q);
            if (bPlaced && bMarkers) {
                // A marker of size 8 has r = 4.5 and reaches 5.85 plus 0.67 for the pen, about
                // 6.5; with the extra pixel of clearance its box is about 15 pixels wide.
                double r = markerReach(s.dMarkerSize) + 1.0;
                o.vMarkers.emplace_back(q.x() - r, q.y() - r, 2 * r, 2 * r);
            }
            if (s.eKind == bmChartSeries::LINE && s.dLineWidth > 0 && bPlaced && bPrev) o.vLines.emplace_back(prev, q);
            prev = q;
            // A point that cannot be mapped clears bPrev, so no segment spans the gap; Paint
            // breaks the drawn line at the same points.
            bPrev = bPlaced;
        }
    }
    return o;
}

// Testing the end points alone would miss a long segment that passes right through the box with
// both ends outside; the edge tests catch that one.
bool segmentMeetsRect(const QLineF& l, const QRectF& r)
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

// What a box over the chart hides: another label weighs most, then a marker, then a line.
double coverCost(const QRectF& box, const Obstacles& o, const std::vector<QRectF>& vPlaced)
{
    // The weights add up, so a box over one label and two line pieces costs 1020. Callers add a
    // thousandth per pixel of distance, which decides between equally covered places but stays
    // below the 10 of a single line for distances under 10000 pixels.
    double c = 0;
    for (const QRectF& r : vPlaced)
        if (r.intersects(box)) c += 1000;
    for (const QRectF& r : o.vMarkers)
        if (r.intersects(box)) c += 100;
    for (const QLineF& l : o.vLines)
        if (segmentMeetsRect(l, box)) c += 10;
    return c;
}

// A box moved inside the plot, as far as it fits.
QRectF insidePlot(QRectF box, const QRectF& plot, double dMargin)
{
    // std::clamp needs its lower bound not above its upper one, which the inner max ensures. A box
    // too wide for the plot is pinned to the left margin: with a plot from 0 to 50, a margin of 2
    // and a box of 60, the upper bound of -12 is raised to 2. The top edge follows the same rule.
    box.moveLeft(std::clamp(box.left(), plot.left() + dMargin, std::max(plot.left() + dMargin, plot.right() - box.width() - dMargin)));
    box.moveTop(std::clamp(box.top(), plot.top() + dMargin, std::max(plot.top() + dMargin, plot.bottom() - box.height() - dMargin)));
    return box;
}

// Finds the fraction of the way along the axis and applies it between dLow and dHigh. For the y
// axis callers pass the bottom as dLow, since pixel y grows downwards. Values beyond the axis are
// not clamped and land outside the range.
double axisPosition(const bmChartAxis& a, double d, double dLow, double dHigh)
{
    double f;
    // Needs a positive value and positive limits; MapPoint checks the value of a data point before
    // it gets here. On an axis from 1 to 1000 the value 10 lies at one third.
    if (a.bLogarithmic) f = (std::log10(d) - std::log10(a.dMinimum)) / (std::log10(a.dMaximum) - std::log10(a.dMinimum));
    else f = (d - a.dMinimum) / (a.dMaximum - a.dMinimum);
    return dLow + f * (dHigh - dLow);
}

// The upright box around a rotated text. The absolute values make the sign of the angle
// irrelevant: 100 by 10 at 90 degrees becomes 10 by 100, and at 30 degrees about 92 by 59.
QSizeF rotatedSize(const QSizeF& s, double dAngle)
{
    double r = dAngle * std::numbers::pi / 180.0;
    return {std::fabs(std::cos(r)) * s.width() + std::fabs(std::sin(r)) * s.height(),
            std::fabs(std::sin(r)) * s.width() + std::fabs(std::cos(r)) * s.height()};
}

}  // namespace

// A colour without a name is taken from its ARGB value, alpha included. An unknown name ends in a
// BmException, so callers that have changed the painter should have tested their colours
// beforehand, as Paint does.
QColor bmChartPainter::ResolveColour(const bmChartColour& colour)
try {
    if (!colour.IsNamed()) return QColor::fromRgba(colour.uArgb);
    QColor c = QColor::fromString(QString::fromStdString(colour.sName).toLower());
    if (!c.isValid())
        BmException::Generatef("The colour name \"%s\" is not one of the named colours.", "bmChartPainter",
                               colour.sName.c_str());
    return c;
} catch (BmException& e) {
    e.AddCallpath("ResolveColour()", "bmChartPainter");
    throw;
}

// A size of zero or less falls back to 8 points, because Qt needs a positive point size. Layout
// and painting both take their fonts from here, which keeps measured and drawn texts alike.
QFont bmChartPainter::MakeFont(const bmChartFont& font)
{
    QFont f(QString::fromStdString(font.sFamily));
    f.setPointSizeF(font.dPointSize > 0.0 ? font.dPointSize : 8.0);
    f.setBold(font.bBold);
    return f;
}

// Returns false, leaving *pOut untouched, for a value that is not finite or that has no logarithm
// on a logarithmic axis. It does not test whether the point lies within the axes; callers that
// care must check the result against the plot.
bool bmChartPainter::MapPoint(const Layout& layout, const bmChartModel& m, double dX, double dY, QPointF* pOut)
{
    if (!std::isfinite(dX) || !std::isfinite(dY)) return false;
    if (m.yAxis.bLogarithmic && !(dY > 0.0)) return false;
    if (m.xAxis.bLogarithmic && !(dX > 0.0)) return false;
    // Maps into the data rectangle, not the plot frame, so that a point at an axis end keeps its
    // distance from the frame.
    const QRectF& p = layout.data;
    *pOut = QPointF(axisPosition(m.xAxis, dX, p.left(), p.right()), axisPosition(m.yAxis, dY, p.bottom(), p.top()));
    return true;
}

// Searches up and down only: the box keeps its centre x, apart from being pushed inside the plot.
// It starts at the wanted centre and then scans the plot from top to bottom in steps of one pixel.
// Needs a finished layout, since the obstacles come from L.data.
QRectF bmChartPainter::PlaceClearOfData(const Layout& L, const bmChartModel& m, const QSizeF& size, double dCentreX,
                                        double dCentreY)
{
    Obstacles o = obstacles(L, m);
    QRectF best = insidePlot(QRectF(QPointF(dCentreX - size.width() / 2, dCentreY - size.height() / 2), size), L.plot, 1);
    // The list of placed labels is empty here, so only markers and lines count, not the point
    // labels in L.vLabels. A cost of 0 means the wanted place is clear, and the loop below does
    // not run.
    double dBest = coverCost(best, o, {});
    for (double y = L.plot.top() + 1; y + size.height() <= L.plot.bottom() - 1 && dBest > 0; y += 1.0) {
        QRectF r = insidePlot(QRectF(QPointF(dCentreX - size.width() / 2, y), size), L.plot, 1);
        // The distance term makes the nearest clear place win: 200 pixels away costs 0.2, still
        // far less than the 10 for touching one line piece.
        double c = coverCost(r, o, {}) + std::fabs(r.center().y() - dCentreY) * 1e-3;
        if (c < dBest) {
            dBest = c;
            best = r;
        }
    }
    return best;
}

// Cuts the parts off the chart rectangle from the outside in: title, footnote, legend, then room
// for the axis labels and titles; what is left becomes the plot. The order matters, because each
// step works on the area the earlier ones left. Nothing is drawn; the painter only supplies its
// device for measuring.
bmChartPainter::Layout bmChartPainter::ComputeLayout(QPainter& painter, const QRectF& rect, const bmChartModel& m)
{
    Layout L;
    // The scale is never below 1, so the gaps of a small chart do not shrink under their base
    // size.
    L.dGapScale = std::max(1.0, m.dLargeChartScale);
    const double g = L.dGapScale;
    const double dPad = kPad * g;
    QRectF area = rect.adjusted(dPad, dPad, -dPad, -dPad);
    double dWidth = area.width();

    if (m.title.bVisible && !m.title.sText.empty()) {
        // Measuring against the painter's device converts point sizes at that device's resolution,
        // so that the sizes also hold on a printed page.
        QFontMetricsF fm(MakeFont(m.title.font), painter.device());
        QRectF r = fm.boundingRect(QRectF(0, 0, dWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap,
                                   text(m.title.sText));
        L.title = QRectF(area.left(), area.top(), dWidth, r.height());
        area.setTop(L.title.bottom() + dPad);
    }
    if (m.footnote.bVisible && !m.footnote.sText.empty()) {
        QFontMetricsF fm(MakeFont(m.footnote.font), painter.device());
        QRectF r = fm.boundingRect(QRectF(0, 0, dWidth, 10000), Qt::AlignLeft | Qt::TextWordWrap,
                                   text(m.footnote.sText));
        L.footnote = QRectF(area.left(), area.bottom() - r.height(), dWidth, r.height());
        area.setBottom(L.footnote.top() - dPad);
    }

    // Room for the axis titles and value labels.
    QFontMetricsF fmYLabel(MakeFont(m.yAxis.labelFont), painter.device());
    QFontMetricsF fmXLabel(MakeFont(m.xAxis.labelFont), painter.device());
    double dYLabelWidth = 0;
    // The widest of all labels counts, including those that Paint may thin out later.
    for (const Tick& t : axisTicks(m.yAxis)) dYLabelWidth = std::max(dYLabelWidth, fmYLabel.horizontalAdvance(t.sText));
    double dXLabelHeight = fmXLabel.height();
    double dXLabelHalfWidth = 0;
    for (const Tick& t : axisTicks(m.xAxis)) {
        QSizeF s = rotatedSize(QSizeF(fmXLabel.horizontalAdvance(t.sText), fmXLabel.height()), m.xAxis.dLabelAngle);
        dXLabelHeight = std::max(dXLabelHeight, s.height());
        dXLabelHalfWidth = std::max(dXLabelHalfWidth, s.width() / 2);
    }
    double dLeft = dYLabelWidth + kLabelGap * g;
    if (!m.yAxis.sTitle.empty())
        dLeft += QFontMetricsF(MakeFont(m.yAxis.titleFont), painter.device()).height() + dPad;
    double dBottom = dXLabelHeight + kLabelGap * g;
    if (!m.xAxis.sTitle.empty())
        dBottom += QFontMetricsF(MakeFont(m.xAxis.titleFont), painter.device()).height() + dPad;
    // A y label is centred on its tick, so half its height can stand above the topmost one.
    double dTop = fmYLabel.height() / 2;
    // Upright x labels are centred on their ticks, so the last may reach half its width to the
    // right. Rotated labels end at their tick and need only the ordinary gap.
    double dRight = m.xAxis.dLabelAngle == 0.0 ? dXLabelHalfWidth : dPad;

    if (m.legend.bVisible) {
        QFontMetricsF fm(MakeFont(m.legend.font), painter.device());
        const double dSymbol = symbolWidth(fm, g);
        const double dRowGap = kSmallGap * g;
        const double dSideWidth = dWidth * kSideLegendShare;
        // With 600 pixels between the outer gaps, a scale of 1 and a symbol cell of 28, a side
        // legend may take 240, which leaves 240 - 28 - 18 = 194 for the text. The floor of 10
        // keeps the value positive, since 0 would mean no wrapping.
        const double dSideWrap = std::max(10.0, dSideWidth - dSymbol - 3 * dPad);
        L.eLegendLocation = m.legend.eLocation;
        std::vector<LegendEntry> entries = legendEntries(m, fm, 0);
        auto widest = [](const std::vector<LegendEntry>& v) {
            double w = 0;
            for (const LegendEntry& e : v) w = std::max(w, e.textSize.width());
            return w;
        };
        auto columnHeight = [&](const std::vector<LegendEntry>& v) {
            double h = 0;
            for (const LegendEntry& e : v) h += e.textSize.height() + dRowGap;
            return h + 2 * dPad;
        };
        // Adds up the row heights of a table legend, each row as high as its tallest entry. In a
        // width of 600, entries of 250, 250 and 200 give two rows, because the third would reach
        // 700. The test x > 0 lets an entry wider than the chart have a row to itself without an
        // empty row before it.
        auto tableHeight = [&](const std::vector<LegendEntry>& v) {
            double x = 0, dRowHeight = 0, dHeight = 0;
            for (const LegendEntry& e : v) {
                double w = dSymbol + e.textSize.width() + 2 * dPad;
                if (x > 0 && x + w > dWidth) {
                    dHeight += dRowHeight + dRowGap;
                    x = 0;
                    dRowHeight = 0;
                }
                x += w;
                dRowHeight = std::max(dRowHeight, e.textSize.height());
            }
            return dHeight + dRowHeight + 2 * dPad;
        };
        // The entries of a side legend: as they are, or wrapped to its largest width.
        auto sideEntries = [&](double* pWrap) {
            *pWrap = 0;
            // Entries that fit at their natural width keep it, with a wrap width of 0; otherwise
            // all are measured again at the wrap width.
            if (dSymbol + widest(entries) + 3 * dPad <= dSideWidth) return entries;
            *pWrap = dSideWrap;
            return legendEntries(m, fm, dSideWrap);
        };
        bool bSide = L.eLegendLocation == bmChartLegend::RIGHT || L.eLegendLocation == bmChartLegend::LEFT;
        if (bSide) {
            double dWrap;
            std::vector<LegendEntry> v = sideEntries(&dWrap);
            // A side legend too tall even after wrapping goes to the bottom instead. The entries
            // then stay unwrapped, as the table rows need them; only the other branch takes over
            // the wrapped ones and their width.
            if (columnHeight(v) > area.height()) {
                L.eLegendLocation = bmChartLegend::BOTTOM;
            } else {
                entries = v;
                L.dLegendTextWidth = dWrap;
            }
        }
        // A top or bottom legend stays where the user put it, in rows across the chart.
        if (!entries.empty()) {
            if (L.eLegendLocation == bmChartLegend::TOP || L.eLegendLocation == bmChartLegend::BOTTOM) {
                // Table style: entries flow left to right in rows across the chart.
                double dHeight = tableHeight(entries);
                if (L.eLegendLocation == bmChartLegend::TOP) {
                    L.legend = QRectF(area.left(), area.top(), dWidth, dHeight);
                    area.setTop(L.legend.bottom() + dPad);
                } else {
                    L.legend = QRectF(area.left(), area.bottom() - dHeight, dWidth, dHeight);
                    area.setBottom(L.legend.top() - dPad);
                }
            } else {
                double w = std::min(dSymbol + widest(entries) + 3 * dPad, dSideWidth);
                double h = std::min(columnHeight(entries), area.height());
                // A custom position counts from the corner of the whole chart rectangle, not from
                // the area left over. The area is not reduced either, so such a legend lies over
                // whatever is there.
                if (L.eLegendLocation == bmChartLegend::CUSTOM) {
                    L.legend = QRectF(rect.left() + m.legend.dX, rect.top() + m.legend.dY, w, h);
                } else if (L.eLegendLocation == bmChartLegend::LEFT) {
                    L.legend = QRectF(area.left(), area.top() + (area.height() - h) / 2, w, h);
                    area.setLeft(L.legend.right() + dPad);
                } else {
                    L.legend = QRectF(area.right() - w, area.top() + (area.height() - h) / 2, w, h);
                    area.setRight(L.legend.left() - dPad);
                }
            }
        }
    }

    // The plot keeps at least 10 pixels each way, even when the other parts have used up the
    // space, so later divisions and mappings have a real rectangle to work with.
    L.plot = QRectF(area.left() + dLeft, area.top() + dTop, std::max(10.0, area.width() - dLeft - dRight),
                    std::max(10.0, area.height() - dTop - dBottom));
    double dMarker = 0;
    for (const bmChartSeries& s : m.vSeries)
        if (s.bVisible && s.eMarker != bmMarkerKind::None) dMarker = std::max(dMarker, s.dMarkerSize);
    // Keeps the largest visible marker off the frame: size 8 with a border of 1 and scale 1 gives
    // 6.5 + 0.5 + 2, about 9, which exceeds the base 6. The limit of a quarter of the plot leaves
    // the data at least half of it in both directions.
    double dMargin = std::min({std::max(kDataMargin * g, markerReach(dMarker) + m.dAreaBorderWidth / 2 + 2 * g),
                               L.plot.width() / 4,
                               L.plot.height() / 4});
    // Must be set before the obstacles and labels below, as MapPoint reads it.
    L.data = L.plot.adjusted(dMargin, dMargin, -dMargin, -dMargin);

    // Point labels beside their points: of the places tried, the one that covers the fewest
    // other labels, markers and fitted lines, the nearest among equals.
    QFontMetricsF fmL(MakeFont(m.seriesLabelFont), painter.device());
    Obstacles o = obstacles(L, m);
    std::vector<QRectF> vPlaced;
    const double dGap = kLabelGap * g;
    for (const bmChartSeries& s : m.vSeries) {
        if (!s.bVisible) continue;
        for (const bmChartPoint& pt : s.vPoints) {
            QPointF q;
            if (pt.sLabel.empty() || !MapPoint(L, m, pt.dX, pt.dY, &q)) continue;
            QString t = QString::fromStdString(pt.sLabel);
            // One scaled pixel is added on either side of the text; the text position stored below
            // starts inside by the same amount.
            QSizeF size(fmL.horizontalAdvance(t) + 2 * g, fmL.height());
            QRectF best;
            double dBest = 1e300;
            // Nine steps of six places each: above and below the point, each to its right, to its
            // left and centred. Every step moves the rows one label height further away.
            for (int iStep = 0; iStep <= 8; ++iStep) {
                double dy = iStep * (size.height() + g);
                const double tops[] = {q.y() - dGap - size.height() - dy, q.y() + dGap + dy};
                const double lefts[] = {q.x() + 5 * g, q.x() - 5 * g - size.width(), q.x() - size.width() / 2};
                for (double dTopY : tops)
                    for (double dLeftX : lefts) {
                        QRectF r = insidePlot(QRectF(QPointF(dLeftX, dTopY), size), L.plot, 2 * g);
                        // The box is judged after being moved inside the plot, so one pushed back
                        // over its own marker pays for it. A clear place 20 pixels away costs
                        // 0.02, while one 10 pixels away that crosses a line costs 10.01.
                        double c = coverCost(r, o, vPlaced) + QLineF(r.center(), q).length() * 1e-3;
                        if (c < dBest) {
                            dBest = c;
                            best = r;
                        }
                    }
            }
            // Later labels now avoid this one. Labels are placed once and never moved again, so
            // earlier series and points get the first choice.
            vPlaced.push_back(best);
            // The text position is the start of the baseline, as drawText expects for a point,
            // hence the ascent.
            L.vLabels.push_back({best, QPointF(best.left() + g, best.top() + fmL.ascent()), t});
        }
    }
    return L;
}

// The painter's pen and brush are restored at the end, so callers can draw markers between other
// things. The outline factors used here and the pen width are mirrored in markerReach; a shape
// that reaches further needs a change there too.
void bmChartPainter::DrawMarker(QPainter& p, bmMarkerKind eKind, const QPointF& c, double dSize, const QColor& colour)
{
    if (eKind == bmMarkerKind::None || dSize <= 0.0) return;
    double r = dSize / 2.0 + 0.5;
    p.save();
    p.setPen(QPen(colour, std::max(1.0, dSize / 6.0)));
    p.setBrush(colour);
    // Puts 2n corners around the centre, alternately at 1.25 r and 0.5 r, starting with a tip
    // straight up. Five points thus give ten corners 36 degrees apart.
    auto star = [&](int n) {
        QPolygonF poly;
        for (int i = 0; i < 2 * n; ++i) {
            double a = -std::numbers::pi / 2 + i * std::numbers::pi / n;
            double rr = (i % 2 == 0) ? r * 1.25 : r * 0.5;
            poly << c + QPointF(rr * std::cos(a), rr * std::sin(a));
        }
        p.drawPolygon(poly);
    };
    switch (eKind) {
    case bmMarkerKind::Circle: p.drawEllipse(c, r, r); break;
    case bmMarkerKind::Square: p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)); break;
    case bmMarkerKind::Diamond: {
        QPolygonF poly;
        poly << c + QPointF(0, -r * 1.3) << c + QPointF(r * 1.3, 0) << c + QPointF(0, r * 1.3) << c + QPointF(-r * 1.3, 0);
        p.drawPolygon(poly);
        break;
    }
    case bmMarkerKind::Triangle: {
        QPolygonF poly;
        poly << c + QPointF(0, -r * 1.25) << c + QPointF(r * 1.2, r * 0.9) << c + QPointF(-r * 1.2, r * 0.9);
        p.drawPolygon(poly);
        break;
    }
    case bmMarkerKind::Cross: {
        // A cross has no filled area, so its strokes are heavier than the outlines: size 9 gets a
        // pen of 3 pixels instead of 1.5.
        p.setPen(QPen(colour, std::max(1.5, dSize / 3.0)));
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        break;
    }
    case bmMarkerKind::Star4: star(4); break;
    case bmMarkerKind::Star5: star(5); break;
    case bmMarkerKind::Star6: star(6); break;
    case bmMarkerKind::Star10: star(10); break;
    case bmMarkerKind::None: break;
    }
    p.restore();
}

// Computes the layout afresh on each call, then draws from back to front: texts, grid and axes,
// lines, markers, point labels, legend. What comes later covers what came before, so the order of
// the blocks is part of the result.
void bmChartPainter::Paint(QPainter& p, const QRectF& rect, const bmChartModel& m)
try {
    // Every colour is resolved before anything is drawn, so that a bad name leaves the
    // painter as it was given.
    for (const bmChartSeries& s : m.vSeries) ResolveColour(s.colour);
    // The results are dropped; these calls only bring out a bad name before p.save(), because an
    // exception after it would skip the matching restore.
    ResolveColour(m.legend.borderColour);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    Layout L = ComputeLayout(p, rect, m);
    const QRectF& plot = L.plot;
    const double g = L.dGapScale;
    const double dPad = kPad * g, dLabelGap = kLabelGap * g, dTick = kTickLength * g, dSmallGap = kSmallGap * g;

    if (!L.title.isEmpty()) {
        p.setFont(MakeFont(m.title.font));
        p.setPen(Qt::black);
        p.drawText(L.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text(m.title.sText));
    }
    if (!L.footnote.isEmpty()) {
        p.setFont(MakeFont(m.footnote.font));
        p.setPen(Qt::black);
        p.drawText(L.footnote, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text(m.footnote.sText));
    }

    // Grid lines, minor ticks and the value labels of both axes.
    std::vector<Tick> xTicks = axisTicks(m.xAxis);
    std::vector<Tick> yTicks = axisTicks(m.yAxis);
    QPen gridPen(QColor(211, 211, 211), 1.0);
    QPen axisPen(Qt::black, std::max(1.0, m.xAxis.dLineWidth));
    p.setFont(MakeFont(m.yAxis.labelFont));
    QFontMetricsF fmY(p.font(), p.device());
    size_t iYEvery = 1;
    if (yTicks.size() > 1) {
        // The average distance between ticks, which is the true one when they are evenly spaced.
        double dSpacing = L.data.height() / (yTicks.size() - 1);
        // With 41 ticks over 200 pixels the spacing is 5; a label height of 12 plus a gap of 2
        // gives 14 / 5, rounded up to 3, so every third tick is labelled. The lower limit of 1 on
        // the spacing prevents a division by zero.
        iYEvery = std::max<size_t>(
            1, static_cast<size_t>(std::ceil((fmY.height() + dSmallGap) / std::max(1.0, dSpacing))));
        if (m.yAxis.bLogarithmic) iYEvery = 1;   // log labels are spaced unevenly; each is drawn if it fits
    }
    // Far from any real position, so the first label passes the distance test.
    double dLastLabelY = 1e300;
    for (size_t iTick = 0; iTick < yTicks.size(); ++iTick) {
        const Tick& t = yTicks[iTick];
        double y = axisPosition(m.yAxis, t.dValue, L.data.bottom(), L.data.top());
        if (m.yAxis.bShowGrid) {
            p.setPen(gridPen);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p.setPen(Qt::black);
        p.drawLine(QPointF(plot.left() - dTick, y), QPointF(plot.left(), y));
        // Only the label is skipped; grid line and tick mark are already drawn. The last position
        // changes only when a label is really drawn, so the distance is measured between visible
        // labels.
        if (iTick % iYEvery != 0 || std::fabs(dLastLabelY - y) < fmY.height()) continue;
        dLastLabelY = y;
        double w = fmY.horizontalAdvance(t.sText);
        p.drawText(QPointF(plot.left() - dLabelGap - w, y + fmY.ascent() / 2 - g), t.sText);
    }
    // The minimum must be positive: from 0 the starting decade would come out as 0, and
    // multiplying it by ten would never end the loop.
    if (m.yAxis.bLogarithmic && m.yAxis.dMinimum > 0.0) {
        // Minor marks at 2..9 of each decade (or every minor interval given).
        p.setPen(QPen(Qt::black, 1.0));
        // Starts at the power of ten at or below the minimum: for 50 that is 10, whose marks at 20
        // to 50 are skipped and those at 60 to 90 drawn.
        for (double dDecade = std::pow(10.0, std::floor(std::log10(m.yAxis.dMinimum))); dDecade < m.yAxis.dMaximum;
             dDecade *= 10.0) {
            for (int k = 2; k <= 9; ++k) {
                double d = dDecade * k;
                if (d <= m.yAxis.dMinimum || d >= m.yAxis.dMaximum) continue;
                double y = axisPosition(m.yAxis, d, L.data.bottom(), L.data.top());
                p.drawLine(QPointF(plot.left() - dTick / 2, y), QPointF(plot.left(), y));
            }
        }
    }
    p.setFont(MakeFont(m.xAxis.labelFont));
    QFontMetricsF fmX(p.font(), p.device());
    // Labels that would run into each other are thinned to every k-th line.
    size_t iXEvery = 1;
    if (xTicks.size() > 1) {
        double dSpacing = L.data.width() / (xTicks.size() - 1);
        double dNeed = 0;
        for (const Tick& t : xTicks) {
            QSizeF sz = rotatedSize(QSizeF(fmX.horizontalAdvance(t.sText), fmX.height()), m.xAxis.dLabelAngle);
            // Upright labels need their full width, but slanted ones lie side by side, so the font
            // height is what counts.
            dNeed = std::max(dNeed, m.xAxis.dLabelAngle == 0.0 ? sz.width() : fmX.height());
        }
        // With 21 ticks over 400 pixels the spacing is 20; a widest label of 30 plus a gap of 6
        // gives 1.8, rounded up to every second tick.
        iXEvery = std::max<size_t>(1, static_cast<size_t>(std::ceil((dNeed + dLabelGap) / std::max(1.0, dSpacing))));
    }
    for (size_t iTick = 0; iTick < xTicks.size(); ++iTick) {
        const Tick& t = xTicks[iTick];
        double x = axisPosition(m.xAxis, t.dValue, L.data.left(), L.data.right());
        if (m.xAxis.bShowGrid) {
            p.setPen(gridPen);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + dTick));
        if (iTick % iXEvery != 0) continue;
        double w = fmX.horizontalAdvance(t.sText);
        if (m.xAxis.dLabelAngle == 0.0) {
            p.drawText(QPointF(x - w / 2, plot.bottom() + dLabelGap + fmX.ascent()), t.sText);
        } else {
            // Rotated labels end at their tick mark.
            p.save();
            p.translate(x, plot.bottom() + dLabelGap);
            // The sign of the angle is ignored: 45 and -45 both turn the text counter-clockwise,
            // so it rises from the lower left to its tick.
            p.rotate(-std::fabs(m.xAxis.dLabelAngle));
            p.drawText(QPointF(-w, fmX.ascent() / 2), t.sText);
            p.restore();
        }
    }
    p.setPen(axisPen);
    // Without this, the border rectangle below would be filled with the current brush and could
    // hide the grid.
    p.setBrush(Qt::NoBrush);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    if (m.dAreaBorderWidth > 0) {
        p.setPen(QPen(Qt::black, m.dAreaBorderWidth));
        p.drawRect(plot);
    }

    // Axis titles.
    if (!m.xAxis.sTitle.empty()) {
        p.setFont(MakeFont(m.xAxis.titleFont));
        QFontMetricsF fm(p.font(), p.device());
        double dLabels = 0;
        for (const Tick& t : xTicks)
            dLabels = std::max(dLabels, rotatedSize(QSizeF(fmX.horizontalAdvance(t.sText), fmX.height()),
                                                    m.xAxis.dLabelAngle).height());
        // Just below the value labels.
        QRectF r(plot.left(), plot.bottom() + dLabelGap + dSmallGap + std::max(dLabels, fmX.height()), plot.width(),
                 fm.height());
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(m.xAxis.sTitle));
    }
    if (!m.yAxis.sTitle.empty()) {
        p.setFont(MakeFont(m.yAxis.titleFont));
        QFontMetricsF fm(p.font(), p.device());
        double dLabels = 0;
        for (const Tick& t : yTicks) dLabels = std::max(dLabels, fmY.horizontalAdvance(t.sText));
        p.save();
        // After the turn by -90 degrees the text reads upwards and its descenders point right,
        // towards the value labels; moving the baseline left by the descent keeps them clear.
        p.translate(plot.left() - dLabels - dLabelGap - dPad - fm.descent(), plot.center().y());
        p.rotate(-90);
        p.setPen(Qt::black);
        QString s = QString::fromStdString(m.yAxis.sTitle);
        p.drawText(QPointF(-fm.horizontalAdvance(s) / 2, 0), s);
        p.restore();
    }

    // Series: lines first, then the markers above them.
    p.save();
    // MapPoint also returns points beyond the axes, so the clip is what cuts their lines off at
    // the frame.
    p.setClipRect(plot.adjusted(-g, -g, g, g));
    for (const bmChartSeries& s : m.vSeries) {
        if (!s.bVisible || s.eKind != bmChartSeries::LINE || s.vPoints.size() < 2 || s.dLineWidth <= 0) continue;
        QPen pen(ResolveColour(s.colour), s.dLineWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        QPolygonF poly;
        // Draws the run collected so far and starts a new one. A point that cannot be mapped
        // between others therefore splits the line in two, and a run of a single point draws
        // nothing.
        auto flush = [&]() {
            if (poly.size() >= 2) p.drawPolyline(poly);
            poly.clear();
        };
        for (const bmChartPoint& pt : s.vPoints) {
            QPointF q;
            if (MapPoint(L, m, pt.dX, pt.dY, &q)) poly << q;
            else flush();
        }
        flush();
    }
    // Replaces the narrow clip with a wider one, so that a marker near the frame is drawn whole.
    // Points outside the plot are kept out by the test in the loop instead, with a pixel of
    // tolerance for rounding.
    p.setClipRect(plot.adjusted(-20 * g, -20 * g, 20 * g, 20 * g));
    for (const bmChartSeries& s : m.vSeries) {
        if (!s.bVisible) continue;
        QColor c = ResolveColour(s.colour);
        for (const bmChartPoint& pt : s.vPoints) {
            QPointF q;
            if (!MapPoint(L, m, pt.dX, pt.dY, &q) || !plot.adjusted(-1, -1, 1, 1).contains(q)) continue;
            DrawMarker(p, s.eMarker, q, s.dMarkerSize, c);
        }
    }
    p.restore();

    // Point labels over the series, each on a white box that keeps it readable where it
    // could not be kept clear of a line.
    p.setFont(MakeFont(m.seriesLabelFont));
    // The boxes were measured in ComputeLayout with this same label font; a different one here
    // would no longer fit them.
    for (const PointLabel& l : L.vLabels) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRect(l.box);
        p.setPen(Qt::black);
        p.drawText(l.textAt, l.sText);
    }

    // Legend: a white box with a black border, one symbol and text per entry.
    if (!L.legend.isEmpty()) {
        p.setFont(MakeFont(m.legend.font));
        QFontMetricsF fm(p.font(), p.device());
        // Uses the wrap width the layout settled on, so that the texts break as they did when the
        // box was sized.
        std::vector<LegendEntry> entries = legendEntries(m, fm, L.dLegendTextWidth);
        p.setPen(QPen(ResolveColour(m.legend.borderColour), 1.0));
        p.setBrush(Qt::white);
        p.drawRect(L.legend);
        bool bTable = L.eLegendLocation == bmChartLegend::TOP || L.eLegendLocation == bmChartLegend::BOTTOM;
        double x = L.legend.left() + dPad, y = L.legend.top() + dPad, dRowHeight = 0;
        const double dSymbol = symbolWidth(fm, g);
        p.save();
        p.setClipRect(L.legend);
        for (const LegendEntry& e : entries) {
            double w = dSymbol + e.textSize.width() + 2 * dPad;
            if (bTable && x > L.legend.left() + dPad && x + w > L.legend.right()) {
                x = L.legend.left() + dPad;
                y += dRowHeight + dSmallGap;
                dRowHeight = 0;
            }
            QColor c = ResolveColour(e.pSeries->colour);
            // The symbol is centred on the first line of a wrapped text, not on the whole block:
            // three lines of 12 still give an offset of 6.
            double dMid = y + std::min(e.textSize.height(), fm.height()) / 2;
            if (e.pSeries->eKind == bmChartSeries::LINE) {
                p.setPen(QPen(c, std::max(1.0, e.pSeries->dLineWidth)));
                // The sample keeps a label gap before its text.
                p.drawLine(QPointF(x + dSmallGap, dMid), QPointF(x + dSymbol - dLabelGap, dMid));
            }
            // The marker sits at the middle of the line sample: with a cell of 28 the line runs
            // from 2 to 22 and the centre is at 12. Its size is limited to the font height so that
            // a large marker does not spread over the neighbouring rows.
            DrawMarker(p, e.pSeries->eMarker, QPointF(x + (dSymbol - dLabelGap + dSmallGap) / 2, dMid),
                       std::min(e.pSeries->dMarkerSize, fm.height()), c);
            p.setPen(Qt::black);
            // The extra pixel gives slack for rounding, so that a text measured to fit exactly
            // does not wrap again.
            p.drawText(QRectF(x + dSymbol, y, e.textSize.width() + 1, e.textSize.height() + 1),
                       legendTextFlags(L.dLegendTextWidth), e.sText);
            if (bTable) {
                x += w;
                dRowHeight = std::max(dRowHeight, e.textSize.height());
            } else {
                y += e.textSize.height() + dSmallGap;
            }
        }
        p.restore();
    }
    p.restore();
} catch (BmException& e) {
    // The exception is caught by reference and thrown on as the same object, so the call path
    // added here reaches the caller.
    e.AddCallpath("Paint()", "bmChartPainter");
    throw;
}
