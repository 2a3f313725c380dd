// bmChartPainter: draws a chart model on any QPainter rectangle (screen widget, image, printed page).
#pragma once

#include "ui/presentation/bmChartModel.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

class bmChartPainter {
public:
    // Where the parts of a chart go inside the target rectangle.
    struct Layout {
        QRectF plot;      // the area inside the axes
        QRectF legend;    // empty when the legend is hidden
        QRectF title;
        QRectF footnote;
        // A side legend wider than 40 % of the chart goes below the plot instead, so
        // that it never squeezes or covers the data.
        bmChartLegend::Location eLegendLocation = bmChartLegend::RIGHT;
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

    // The marker outline of one kind, centred on (0, 0), size in pixels.
    static void DrawMarker(QPainter& painter, bmMarkerKind eKind, const QPointF& at, double dSize, const QColor& colour);
};
