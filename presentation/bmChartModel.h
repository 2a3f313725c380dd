// bmChartModel: the plain description of one chart (series, points, axes, titles, legend) that the painter draws.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Marker shapes of a point series. None draws no marker at all.
enum class bmMarkerKind : int {
    None = 0,
    Circle,
    Triangle,
    Star4,
    Cross,
    Star5,
    Diamond,
    Star6,
    Square,
    Star10
};

const char* bmMarkerKindName(bmMarkerKind eKind);

// A colour as one of the named colours of the colour list, or as an ARGB value.
// The presentation layer never resolves names; the painter does.
struct bmChartColour {
    std::string sName;   // empty when the ARGB value holds
    uint32_t uArgb = 0xFF000000u;

    static bmChartColour Named(std::string sColourName)
    {
        bmChartColour c;
        c.sName = std::move(sColourName);
        return c;
    }
    static bmChartColour Argb(uint32_t u)
    {
        bmChartColour c;
        c.uArgb = u;
        return c;
    }
    bool IsNamed() const { return !sName.empty(); }
    std::string Text() const;
    bool operator==(const bmChartColour& o) const { return sName == o.sName && uArgb == o.uArgb; }
};

struct bmChartFont {
    std::string sFamily = "Verdana";
    double dPointSize = 8.0;
    bool bBold = false;
};

struct bmChartPoint {
    double dX = 0.0;
    double dY = 0.0;
    std::string sLabel;  // drawn beside the point when not empty
};

struct bmChartSeries {
    enum Kind : int { POINTS = 0, LINE = 1 };
    std::string sName;
    Kind eKind = LINE;
    bmChartColour colour = bmChartColour::Named("Black");
    bmMarkerKind eMarker = bmMarkerKind::None;
    double dMarkerSize = 4.0;   // pixels at the base size
    double dLineWidth = 1.0;    // pixels at the base size
    bool bVisible = true;       // an empty or disabled series draws nothing
    bool bInLegend = true;
    std::string sLegendText;
    std::vector<bmChartPoint> vPoints;
};

struct bmChartAxis {
    std::string sTitle;
    double dMinimum = 0.0;
    double dMaximum = 1.0;
    double dInterval = 0.1;       // between labelled lines; on a log axis a factor of ten per step
    bool bLogarithmic = false;
    bool bShowGrid = true;
    double dMinorInterval = 0.0;  // 0: no minor tick marks
    std::string sLabelFormat;     // "F<n>", "#,##0.00#" or empty for the shortest form
    double dLabelAngle = 0.0;     // degrees, X axis only
    // Value labels in place of numbers (formatted X variable): position, text.
    std::vector<std::pair<double, std::string>> vValueLabels;
    bmChartFont titleFont{"Verdana", 10.0, false};
    bmChartFont labelFont{"Verdana", 10.0, false};
    double dLineWidth = 1.0;
};

struct bmChartTitle {
    std::string sText;
    bmChartFont font{"Verdana", 9.75, true};
    bool bVisible = true;
};

struct bmChartLegend {
    // 0 right, 1 left, 2 top, 3 bottom, 4 at (dX, dY) in pixels from the chart's top left.
    enum Location : int { RIGHT = 0, LEFT = 1, TOP = 2, BOTTOM = 3, CUSTOM = 4 };
    bool bVisible = true;
    Location eLocation = RIGHT;
    double dX = 0.0;
    double dY = 0.0;
    bmChartFont font{"Verdana", 8.0, false};
    bmChartColour borderColour = bmChartColour::Named("Black");
};

struct bmChartModel {
    int iWidth = 765;   // pixels the chart is laid out for
    int iHeight = 431;
    std::string sChartText = "BendMark Graph";
    bmChartTitle title;
    bmChartTitle footnote{"", {"Verdana", 8.0, false}, true};
    bmChartAxis xAxis;
    bmChartAxis yAxis;
    bmChartLegend legend;
    bmChartFont seriesLabelFont{"Verdana", 8.0, false};
    double dAreaBorderWidth = 1.0;
    // The large-chart factor the sizes carry (0: the base sizes), so that laying the
    // chart out for another size starts again from the base sizes.
    double dLargeChartScale = 0.0;
    std::vector<bmChartSeries> vSeries;

    // A text listing every element, one per line, numbers in the C locale.
    std::string Dump() const;
};
