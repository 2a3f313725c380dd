// bmChartPainter: draws a chart model on any QPainter rectangle (screen widget, image, printed page).
#include "ui/graphs/bmChartPainter.h"

#include "foundation/BmException.h"
#include "ui/presentation/bmGraphRules.h"

#include <QFontMetricsF>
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

// Texts may end their lines with "\r\n" (the footnotes do): one line break each.
QString text(const std::string& s) { return QString::fromStdString(s).replace("\r\n", "\n").remove('\r'); }
// The legend's symbol cell: 28 pixels at the base size, growing with larger legend fonts.
double symbolWidth(const QFontMetricsF& fm, double g) { return std::max(28.0 * g, 2.2 * fm.height()); }

// The value stays in axis units until axisPosition turns it into a pixel, so ComputeLayout can
// measure the labels before the plot rectangle is known.
struct Tick {
    double dValue;
    QString sText;
};

// Returns the labelled values in rising order. An axis that cannot be drawn gives an empty list,
// and the callers then draw no ticks for it.
std::vector<double> axisValues(const bmChartAxis& a)
{
    std::vector<double> v;
    if (a.bLogarithmic) {
        if (!(a.dMinimum > 0.0) || !(a.dMaximum > a.dMinimum)) return v;
        double dDecades = std::log10(a.dMaximum / a.dMinimum);
        // The power of ten at or below the minimum: a minimum of 20 gives 10. The small addition
        // keeps a logarithm that falls just short of a whole number from dropping a full decade.
        // Values below the minimum are filtered out later.
        double dFirst = std::pow(10.0, std::floor(std::log10(a.dMinimum) + 1e-12));
        // A range from 20 to 500 covers about 1.4 decades and gives 20, 30 up to 90 and then 100
        // to 500, 13 values in all. A range of exactly two decades also comes this way.
        if (dDecades <= 2.0) {
            // Less than two decades: every 1..9 multiple of a power of ten is labelled.
            for (double p = dFirst; p <= a.dMaximum * (1 + 1e-9); p *= 10.0)
                for (int k = 1; k <= 9; ++k) {
                    double d = k * p;
                    if (d >= a.dMinimum * (1 - 1e-9) && d <= a.dMaximum * (1 + 1e-9)) v.push_back(d);
                }
            return v;
        }
        // On a longer logarithmic axis the interval counts whole decades, at least one. An
        // interval of 2 from 1 to 1000000 gives 1, 100, 10000 and 1000000. The size check in the
        // loop ends a list that would grow without bound.
        double dStep = std::max(1.0, std::round(a.dInterval));
        double dFactor = std::pow(10.0, dStep);
        for (double d = dFirst; d <= a.dMaximum * (1 + 1e-9) && v.size() <= 1000; d *= dFactor)
            if (d >= a.dMinimum * (1 - 1e-9)) v.push_back(d);
        return v;
    }
    if (!bmGraphRules::IsDrawableAxis(a.dMinimum, a.dMaximum, a.dInterval)) return v;
    double dSpan = a.dMaximum - a.dMinimum;
    // Each value is computed from the minimum instead of by repeated adding, so rounding errors do
    // not pile up. The tolerance keeps the last value: from 0 to 0.3 by 0.1, the third step comes
    // out slightly above 0.3 and must still count. The loop stops at 1002 values.
    for (int k = 0; k <= 1001; ++k) {
        double d = a.dMinimum + k * a.dInterval;
        if (d > a.dMaximum + dSpan * 1e-9) break;
        v.push_back(d);
    }
    return v;
}

// ComputeLayout and Paint both take their ticks from here, so the room reserved for the labels
// fits the texts that are drawn.
std::vector<Tick> axisTicks(const bmChartAxis& a)
{
    std::vector<Tick> ticks;
    // Labels given by the model replace the computed ones entirely; the interval and the number
    // format then play no part. Those outside the axis range are dropped.
    if (!a.vValueLabels.empty()) {
        for (const auto& [d, s] : a.vValueLabels)
            if (d >= a.dMinimum - 1e-9 && d <= a.dMaximum + 1e-9) ticks.push_back({d, QString::fromStdString(s)});
        return ticks;
    }
    for (double d : axisValues(a))
        ticks.push_back({d, QString::fromStdString(bmGraphRules::FormatAxisNumber(a.sLabelFormat, d))});
    return ticks;
}

// pSeries points into the model's own series list, so an entry may be used only while that model
// exists and its list is unchanged.
struct LegendEntry {
    const bmChartSeries* pSeries;
    QString sText;
    QSizeF textSize;
};

// Hidden series, series kept out of the legend and series without points get no entry. Layout and
// drawing each build this list, and must do so with the same legend font for the sizes to agree.
std::vector<LegendEntry> legendEntries(const bmChartModel& m, const QFontMetricsF& fm)
{
    std::vector<LegendEntry> v;
    for (const bmChartSeries& s : m.vSeries) {
        if (!s.bVisible || !s.bInLegend || s.vPoints.empty()) continue;
        QString t = text(s.sLegendText);
        // The large rectangle and the absence of word wrap mean that only line breaks in the text
        // itself start a new line.
        QRectF r = fm.boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, t);
        v.push_back({&s, t, r.size()});
    }
    return v;
}

// Interpolates between the two pixel ends, which may run downwards: on an axis from 0 to 10, the
// value 2.5 between pixels 300 and 100 lands at 250. On a logarithmic axis from 1 to 1000, the
// value 10 lies a third of the way along. Values outside the range are not clamped and land beyond
// the ends. The minimum and maximum must differ, and a logarithmic axis needs positive numbers.
double axisPosition(const bmChartAxis& a, double d, double dLow, double dHigh)
{
    double f;
    if (a.bLogarithmic) f = (std::log10(d) - std::log10(a.dMinimum)) / (std::log10(a.dMaximum) - std::log10(a.dMinimum));
    else f = (d - a.dMinimum) / (a.dMaximum - a.dMinimum);
    return dLow + f * (dHigh - dLow);
}

// The size of the upright box around a turned text. A text of 40 by 10 takes 10 by 40 at 90
// degrees and about 35.4 by 35.4 at 45. The sign of the angle makes no difference.
QSizeF rotatedSize(const QSizeF& s, double dAngle)
{
    double r = dAngle * std::numbers::pi / 180.0;
    return {std::fabs(std::cos(r)) * s.width() + std::fabs(std::sin(r)) * s.height(),
            std::fabs(std::sin(r)) * s.width() + std::fabs(std::cos(r)) * s.height()};
}

}  // namespace

// A colour without a name is taken from its ARGB number, alpha included. An unknown name ends in a
// BmException, which is passed on with this method added to its call path.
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

// Sizes are in points, so their pixel size depends on the device; this is why the font metrics
// here are made with the painter's device. A size of zero or less becomes 8 points.
QFont bmChartPainter::MakeFont(const bmChartFont& font)
{
    QFont f(QString::fromStdString(font.sFamily));
    f.setPointSizeF(font.dPointSize > 0.0 ? font.dPointSize : 8.0);
    f.setBold(font.bBold);
    return f;
}

// Returns false and leaves pOut untouched for a value that is not finite or that a logarithmic
// axis cannot show. A point outside the axis range still returns true, with a position outside the
// plot, so callers must clip or test it themselves.
bool bmChartPainter::MapPoint(const Layout& layout, const bmChartModel& m, double dX, double dY, QPointF* pOut)
{
    if (!std::isfinite(dX) || !std::isfinite(dY)) return false;
    if (m.yAxis.bLogarithmic && !(dY > 0.0)) return false;
    if (m.xAxis.bLogarithmic && !(dX > 0.0)) return false;
    // The vertical axis passes its bottom edge as the low end, because pixel rows grow downwards
    // while values grow upwards.
    const QRectF& p = layout.plot;
    *pOut = QPointF(axisPosition(m.xAxis, dX, p.left(), p.right()), axisPosition(m.yAxis, dY, p.bottom(), p.top()));
    return true;
}

// Cuts the parts off the rectangle from the outside in: title from the top, footnote from the
// bottom, then the legend, and last the axis titles and labels. What remains is the plot. The
// order matters, since each part is placed in the area the earlier ones left. Nothing is drawn
// here.
bmChartPainter::Layout bmChartPainter::ComputeLayout(QPainter& painter, const QRectF& rect, const bmChartModel& m)
{
    Layout L;
    // A factor below 1 does not shrink the gaps.
    L.dGapScale = std::max(1.0, m.dLargeChartScale);
    const double g = L.dGapScale;
    const double dPad = kPad * g;
    QRectF area = rect.adjusted(dPad, dPad, -dPad, -dPad);
    double dWidth = area.width();

    // Without a title its rectangle stays empty, which is how Paint knows to skip it. The footnote
    // and the legend work the same way.
    if (m.title.bVisible && !m.title.sText.empty()) {
        QFontMetricsF fm(MakeFont(m.title.font), painter.device());
        // Only the width limits the text, which wraps to it; the height of 10000 just leaves room
        // to measure the wrapped lines.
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

    if (m.legend.bVisible) {
        QFontMetricsF fm(MakeFont(m.legend.font), painter.device());
        std::vector<LegendEntry> entries = legendEntries(m, fm);
        L.eLegendLocation = m.legend.eLocation;
        if (L.eLegendLocation == bmChartLegend::RIGHT || L.eLegendLocation == bmChartLegend::LEFT) {
            double w = 0;
            for (const LegendEntry& e : entries) w = std::max(w, e.textSize.width());
            // A side legend wider than 40 percent of the chart goes to the bottom. With a width of
            // 500, no enlargement and a 28 pixel symbol cell, a text of 160 needs 28 + 160 + 18 =
            // 206, which is over 200. The location in the layout can thus differ from the one in
            // the model, and drawing must use the layout's.
            if (symbolWidth(fm, g) + w + 3 * dPad > dWidth * 0.4) L.eLegendLocation = bmChartLegend::BOTTOM;
        }
        // A legend without entries takes no room and gets no box.
        if (!entries.empty()) {
            double dRowGap = kSmallGap * g;
            if (L.eLegendLocation == bmChartLegend::TOP || L.eLegendLocation == bmChartLegend::BOTTOM) {
                // Table style: entries flow left to right in rows across the chart.
                double x = 0, dRowHeight = 0, dHeight = 0;
                for (const LegendEntry& e : entries) {
                    double w = symbolWidth(fm, g) + e.textSize.width() + 2 * dPad;
                    // The test for x above 0 lets an entry wider than the whole chart stay in the
                    // row it starts, instead of leaving an empty row before it.
                    if (x > 0 && x + w > dWidth) {
                        dHeight += dRowHeight + dRowGap;
                        x = 0;
                        dRowHeight = 0;
                    }
                    x += w;
                    dRowHeight = std::max(dRowHeight, e.textSize.height());
                }
                // The loop adds a row's height only when the next row begins, so the last row is
                // added here, with the padding above and below.
                dHeight += dRowHeight + 2 * dPad;
                if (L.eLegendLocation == bmChartLegend::TOP) {
                    L.legend = QRectF(area.left(), area.top(), dWidth, dHeight);
                    area.setTop(L.legend.bottom() + dPad);
                } else {
                    L.legend = QRectF(area.left(), area.bottom() - dHeight, dWidth, dHeight);
                    area.setBottom(L.legend.top() - dPad);
                }
            } else {
                double w = 0, h = 0;
                for (const LegendEntry& e : entries) {
                    w = std::max(w, e.textSize.width());
                    h += e.textSize.height() + dRowGap;
                }
                // The limit on the width matters for a legend at a custom place; a side legend
                // this wide has already gone to the bottom.
                w = std::min(symbolWidth(fm, g) + w + 3 * dPad, dWidth * 0.4);
                // A legend taller than the space left is cut to it, and Paint clips the entries to
                // the box.
                h = std::min(h + 2 * dPad, area.height());
                if (L.eLegendLocation == bmChartLegend::CUSTOM) {
                    // A custom place is measured from the corner of the whole chart, not of the
                    // padded area. The area is not reduced, so this legend may lie over the plot.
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

    // Room for the axis titles and value labels.
    QFontMetricsF fmYLabel(MakeFont(m.yAxis.labelFont), painter.device());
    QFontMetricsF fmXLabel(MakeFont(m.xAxis.labelFont), painter.device());
    double dYLabelWidth = 0;
    for (const Tick& t : axisTicks(m.yAxis)) dYLabelWidth = std::max(dYLabelWidth, fmYLabel.horizontalAdvance(t.sText));
    double dXLabelHeight = fmXLabel.height();
    double dXLabelHalfWidth = 0;
    for (const Tick& t : axisTicks(m.xAxis)) {
        // Turned labels need more height below the plot, so the turned size is what counts here.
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
    // The label of the topmost tick is centred on the plot's upper edge, so half of it stands
    // above.
    double dTop = fmYLabel.height() / 2;
    // A level label is centred on its tick and can reach half its width past the right edge. A
    // turned label ends at its tick, so the usual padding is enough.
    double dRight = m.xAxis.dLabelAngle == 0.0 ? dXLabelHalfWidth : dPad;
    // The plot keeps at least 10 pixels each way, even if it then reaches beyond a very small
    // rectangle. Its width and height are therefore never negative.
    L.plot = QRectF(area.left() + dLeft, area.top() + dTop, std::max(10.0, area.width() - dLeft - dRight),
                    std::max(10.0, area.height() - dTop - dBottom));
    return L;
}

// Draws one marker centred on c, for points in the plot and for legend samples alike. The
// painter's pen and brush are put back afterwards.
void bmChartPainter::DrawMarker(QPainter& p, bmMarkerKind eKind, const QPointF& c, double dSize, const QColor& colour)
{
    if (eKind == bmMarkerKind::None || dSize <= 0.0) return;
    // A size of 7 gives a radius of 4. The pointed shapes below reach somewhat beyond this radius.
    double r = dSize / 2.0 + 0.5;
    p.save();
    p.setPen(QPen(colour, std::max(1.0, dSize / 6.0)));
    p.setBrush(colour);
    // Places 2n corners around the centre, alternating between an outer and an inner radius. The
    // first points straight up, since a negative angle leads upwards in pixel rows. With n = 5 the
    // corners are 36 degrees apart.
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
        // A cross consists of strokes alone and has no area for the brush to fill, so its pen is
        // thicker: 3 pixels instead of 1.5 at a size of 9.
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

// Draws from back to front: title and footnote, grid and ticks, axis lines, axis titles, point
// labels, series lines, markers and finally the legend. What comes later covers what came before,
// so moving a block changes what is hidden.
void bmChartPainter::Paint(QPainter& p, const QRectF& rect, const bmChartModel& m)
try {
    // Every colour is resolved before anything is drawn, so that a bad name leaves the
    // painter as it was given.
    for (const bmChartSeries& s : m.vSeries) ResolveColour(s.colour);
    // The border colour is checked even if no legend will be drawn.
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
        double dSpacing = plot.height() / (yTicks.size() - 1);
        // Labels every so many ticks, so that neighbours do not overlap. A plot 200 high with 41
        // ticks has 5 pixels between them; a font height of 14 plus a gap of 2 then gives ceil(16
        // / 5) = 4. The lower limit of 1 on the spacing avoids dividing by almost nothing. Grid
        // lines and tick marks are still drawn for the ticks left unlabelled.
        iYEvery = std::max<size_t>(
            1, static_cast<size_t>(std::ceil((fmY.height() + dSmallGap) / std::max(1.0, dSpacing))));
        if (m.yAxis.bLogarithmic) iYEvery = 1;   // log labels are spaced unevenly; each is drawn if it fits
    }
    // A position far from any pixel, so that the first label is never taken for a neighbour of an
    // earlier one.
    double dLastLabelY = 1e300;
    for (size_t iTick = 0; iTick < yTicks.size(); ++iTick) {
        const Tick& t = yTicks[iTick];
        double y = axisPosition(m.yAxis, t.dValue, plot.bottom(), plot.top());
        if (m.yAxis.bShowGrid) {
            p.setPen(gridPen);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p.setPen(Qt::black);
        p.drawLine(QPointF(plot.left() - dTick, y), QPointF(plot.left(), y));
        // The distance is measured to the last label drawn, not to the last tick. With a font
        // height of 14 and 100 pixels per decade, 1, 2, 3, 5, 7 and 10 are labelled, while 4, 6, 8
        // and 9 fall too close.
        if (iTick % iYEvery != 0 || std::fabs(dLastLabelY - y) < fmY.height()) continue;
        dLastLabelY = y;
        double w = fmY.horizontalAdvance(t.sText);
        // Text is placed by its left end and baseline: taking off the width aligns the labels on
        // the right, and half the ascent centres them on the tick.
        p.drawText(QPointF(plot.left() - dLabelGap - w, y + fmY.ascent() / 2 - g), t.sText);
    }
    if (m.yAxis.bLogarithmic && m.yAxis.dMinimum > 0.0) {
        // Minor marks at 2..9 of each decade (or every minor interval given).
        p.setPen(QPen(Qt::black, 1.0));
        // Starts at the decade holding the minimum. For an axis from 5 to 200 the marks fall at 6
        // to 9 and 20 to 90; the ends themselves get none. The check for a positive minimum above
        // is needed for the logarithm.
        for (double dDecade = std::pow(10.0, std::floor(std::log10(m.yAxis.dMinimum))); dDecade < m.yAxis.dMaximum;
             dDecade *= 10.0) {
            for (int k = 2; k <= 9; ++k) {
                double d = dDecade * k;
                if (d <= m.yAxis.dMinimum || d >= m.yAxis.dMaximum) continue;
                double y = axisPosition(m.yAxis, d, plot.bottom(), plot.top());
                p.drawLine(QPointF(plot.left() - dTick / 2, y), QPointF(plot.left(), y));
            }
        }
    }
    p.setFont(MakeFont(m.xAxis.labelFont));
    QFontMetricsF fmX(p.font(), p.device());
    // Labels that would run into each other are thinned to every k-th line.
    size_t iXEvery = 1;
    // A single tick has no spacing, and the division below would be by zero.
    if (xTicks.size() > 1) {
        double dSpacing = plot.width() / (xTicks.size() - 1);
        double dNeed = 0;
        for (const Tick& t : xTicks) {
            QSizeF sz = rotatedSize(QSizeF(fmX.horizontalAdvance(t.sText), fmX.height()), m.xAxis.dLabelAngle);
            // Level labels need the widest text between ticks. Turned ones lie side by side, so a
            // line height is enough.
            dNeed = std::max(dNeed, m.xAxis.dLabelAngle == 0.0 ? sz.width() : fmX.height());
        }
        // With 10 pixels between ticks and labels 28 wide, ceil((28 + 6) / 10) = 4, so every
        // fourth tick is labelled.
        iXEvery = std::max<size_t>(1, static_cast<size_t>(std::ceil((dNeed + dLabelGap) / std::max(1.0, dSpacing))));
    }
    for (size_t iTick = 0; iTick < xTicks.size(); ++iTick) {
        const Tick& t = xTicks[iTick];
        double x = axisPosition(m.xAxis, t.dValue, plot.left(), plot.right());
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
            // The origin moves to the tick and the axes turn counterclockwise, whatever the sign
            // of the angle. Text starting at minus its width then ends at the tick.
            p.translate(x, plot.bottom() + dLabelGap);
            p.rotate(-std::fabs(m.xAxis.dLabelAngle));
            p.drawText(QPointF(-w, fmX.ascent() / 2), t.sText);
            p.restore();
        }
    }
    p.setPen(axisPen);
    // Without this, the border rectangle below could be filled and cover the grid.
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
        // Measures every label, including those thinned out, as ComputeLayout did when it reserved
        // the room.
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
        // After the quarter turn the text runs upwards and its descenders point to the right,
        // towards the labels; taking off the descent keeps them clear. Half the text width then
        // centres the title on the plot's height.
        p.translate(plot.left() - dLabels - dLabelGap - dPad - fm.descent(), plot.center().y());
        p.rotate(-90);
        p.setPen(Qt::black);
        QString s = QString::fromStdString(m.yAxis.sTitle);
        p.drawText(QPointF(-fm.horizontalAdvance(s) / 2, 0), s);
        p.restore();
    }

    // Point labels first, so that the lines and markers stay on top of their boxes.
    p.setFont(MakeFont(m.seriesLabelFont));
    QFontMetricsF fmL(p.font(), p.device());
    // Shared by all series, so a label also avoids those of earlier series; the first one placed
    // keeps its position.
    std::vector<QRectF> placed;
    for (const bmChartSeries& s : m.vSeries) {
        if (!s.bVisible) continue;
        for (const bmChartPoint& pt : s.vPoints) {
            QPointF q;
            if (pt.sLabel.empty() || !MapPoint(L, m, pt.dX, pt.dY, &q)) continue;
            QString t = QString::fromStdString(pt.sLabel);
            // The width limits how far right the label may start. For a label too wide for the
            // plot, that limit is raised to the left one, because std::clamp requires its upper
            // bound not to lie below its lower one.
            double w = fmL.horizontalAdvance(t);
            // Beside the point, inside the plot, and below any label already placed there.
            double x = std::clamp(q.x() + 5 * g, plot.left() + 2 * g,
                                  std::max(plot.left() + 2 * g, plot.right() - w - 2 * g));
            double y = q.y() - dLabelGap;
            // A label normally stands above its point, and goes below it when its top would leave
            // the plot.
            if (y - fmL.ascent() < plot.top()) y = q.y() + dLabelGap + fmL.ascent();
            // Reads y afresh at each call, so the box follows the label as the loop moves it down.
            auto box = [&]() { return QRectF(x - g, y - fmL.ascent(), w + 2 * g, fmL.height()); };
            // Moves down one label height at a time. After 20 moves the label is drawn where it
            // is, even over another, which keeps a crowded chart from looping for long.
            for (int iTry = 0; iTry < 20; ++iTry) {
                QRectF r = box();
                bool bClash = false;
                for (const QRectF& o : placed) bClash = bClash || o.intersects(r);
                if (!bClash) break;
                y += fmL.height() + g;
            }
            placed.push_back(box());
            // A white box behind the label keeps it readable over lines and grid.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 210));
            p.drawRect(box());
            p.setPen(Qt::black);
            p.drawText(QPointF(x, y), t);
        }
    }

    // Series: lines first, then the markers above them.
    p.save();
    // The small margin keeps a line along the plot's edge from losing half its width. Lines to
    // points outside the range are cut off here.
    p.setClipRect(plot.adjusted(-g, -g, g, g));
    for (const bmChartSeries& s : m.vSeries) {
        // A series left out here, for having one point or no line width, still gets its markers in
        // the loop further down.
        if (!s.bVisible || s.eKind != bmChartSeries::LINE || s.vPoints.size() < 2 || s.dLineWidth <= 0) continue;
        QPen pen(ResolveColour(s.colour), s.dLineWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        QPolygonF poly;
        // Draws the points gathered so far and starts again, so a point that cannot be mapped
        // leaves a gap. If the third of four points is not a number, the first two are joined and
        // the fourth shows only its marker.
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
    // Replaces the narrower clip, so that a marker centred on the plot's edge is drawn whole.
    // Points whose centre lies more than a pixel outside are skipped in the loop.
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
    // Ends the clipping, which would otherwise cut off a legend outside the plot.
    p.restore();

    // Legend: a white box with a black border, one symbol and text per entry.
    if (!L.legend.isEmpty()) {
        p.setFont(MakeFont(m.legend.font));
        QFontMetricsF fm(p.font(), p.device());
        std::vector<LegendEntry> entries = legendEntries(m, fm);
        p.setPen(QPen(ResolveColour(m.legend.borderColour), 1.0));
        p.setBrush(Qt::white);
        p.drawRect(L.legend);
        // Taken from the layout, since a side legend may have been moved to the bottom.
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
            // The sample sits level with the first line of its text: for two lines of 14 pixels
            // each, it is 7 below the top and not 14.
            double dMid = y + std::min(e.textSize.height(), fm.height()) / 2;
            if (e.pSeries->eKind == bmChartSeries::LINE) {
                p.setPen(QPen(c, std::max(1.0, e.pSeries->dLineWidth)));
                // The sample keeps a label gap before its text.
                p.drawLine(QPointF(x + dSmallGap, dMid), QPointF(x + dSymbol - dLabelGap, dMid));
            }
            // The centre of the line sample: with a cell of 28 the line runs from 2 to 22, so the
            // marker stands at 12. Its size is held to the font height to keep large markers out
            // of neighbouring rows.
            DrawMarker(p, e.pSeries->eMarker, QPointF(x + (dSymbol - dLabelGap + dSmallGap) / 2, dMid),
                       std::min(e.pSeries->dMarkerSize, fm.height()), c);
            p.setPen(Qt::black);
            // The extra pixel keeps the rounding of a fractional text size from cutting off the
            // last letter or line.
            p.drawText(QRectF(x + dSymbol, y, e.textSize.width() + 1, e.textSize.height() + 1),
                       Qt::AlignLeft | Qt::AlignTop, e.sText);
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
    e.AddCallpath("Paint()", "bmChartPainter");
    throw;
}
