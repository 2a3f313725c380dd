// bmChartPainter: draws a chart model on any QPainter rectangle (screen widget, image, printed page).
#pragma once

#include "presentation/bmChartModel.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

class bmChartPainter {
public:
    // Where the parts of a chart go inside the target rectangle.
    // A point's label: its white box and where its text starts.
    struct PointLabel {
        QRectF box;
        QPointF textAt;
        QString sText;
    };
    struct Layout {
        QRectF plot;      // the area inside the axes (its frame)
        // The rectangle the axis ranges map to: the plot less a margin on each side, so
        // that a point at either end of an axis is drawn inside the frame, not on it.
        QRectF data;
        QRectF legend;    // empty when the legend is hidden
        QRectF title;
        QRectF footnote;
        // A side legend takes at most 40 % of the chart's width, its texts wrapped to fit;
        // one that is still taller than the room beside the plot goes below it instead. A
        // top or bottom legend that would leave the plot less than the share below of the
        // chart's height goes to the side when it fits there.
        bmChartLegend::Location eLegendLocation = bmChartLegend::RIGHT;
        double dLegendTextWidth = 0.0;   // the width legend texts wrap at (0: no wrapping)
        // The point labels, each placed beside its point where it covers the fewest
        // markers and fitted lines (and no other label).
        std::vector<PointLabel> vLabels;
        // The factor the gaps (paddings, tick marks, legend samples) are widened by: the
        // chart's large-chart factor, 1 at the base sizes.
        double dGapScale = 1.0;
    };

    // A named colour of the list (any case) or the ARGB value. An unknown name is an error.
    static QColor ResolveColour(const bmChartColour& colour);
    static QFont MakeFont(const bmChartFont& font);

    // Draws the whole chart inside rect.
    static void Paint(QPainter& painter, const QRectF& rect, const bmChartModel& model);
    // The layout Paint uses, for callers that place things over the chart (APC labels of
    // the cluster window, tests probing pixels).
    static Layout ComputeLayout(QPainter& painter, const QRectF& rect, const bmChartModel& model);
    // The position of a data value in the plot area; false when it cannot be placed
    // (at or below 0 on a log axis, or not finite).
    static bool MapPoint(const Layout& layout, const bmChartModel& model, double dX, double dY, QPointF* pOut);

    // A box of the given size, centred on dCentreX, at the height nearest to dCentreY
    // inside the plot where it covers the fewest markers and fitted lines of the chart.
    static QRectF PlaceClearOfData(const Layout& layout, const bmChartModel& model, const QSizeF& size,
                                   double dCentreX, double dCentreY);

    // The marker outline of one kind, centred on (0, 0), size in pixels.
    static void DrawMarker(QPainter& painter, bmMarkerKind eKind, const QPointF& at, double dSize, const QColor& colour);
};
