// bmGraphRules: the colour and marker lists, axis and interval rules, number formats and size rules of the graphs.
#pragma once

#include "presentation/bmChartModel.h"

#include <string>
#include <vector>

namespace bmGraphRules {

inline constexpr int NUM_COLOURS = 107;
inline constexpr int NUM_MARKERS = 9;
// An axis that would draw more lines than this is drawn with the automatic range.
inline constexpr double MAX_AXIS_LINES = 1000.0;
// Values that stand for "no value" in a graph matrix.
inline constexpr double MISSING_VALUE = -9999.0;
inline constexpr double BLANK_VALUE = -1e30;

// Colour k of the list (k taken modulo the list's length; negative k counts as 0).
const char* ColourName(int k);
// The nine markers in their list order, k taken modulo 9.
bmMarkerKind MarkerAt(int k);
// A "Symbol" or "Comp Symbol" code of the Display Options list: 0 None, 1 Square,
// 2 Circle, 3 Diamond, 4 Triangle, 5 Cross, 6..9 the 4-, 5-, 6- and 10-point stars.
// Codes outside 0..9 give the default (Square for "Symbol").
bmMarkerKind MarkerFromSymbolCode(int iCode, bmMarkerKind eDefault = bmMarkerKind::Square);

// True for a value that a graph draws (not -9999, not -1e30, finite).
bool IsDrawnValue(double d);

// The rounding of a step to a multiple of 5: floor((step + 2.5) / 5) x 5, 0 becoming 5.
double RoundToFive(double dStep);

// Y interval before refinement. iMode: 0 automatic, 1 automatic in steps of 5,
// 2 the user's interval. bLog: the logarithmic axis takes the chart's own interval (0).
double ComputeYAxisInterval(bool bLog, int iMode, double dDataMin, double dDataMax, double dUserInterval);

// The response kind for the limits of the Y axis.
enum ResponseKind : int { RESPONSE_OTHER = 0, RESPONSE_PROPORTION = 1, RESPONSE_PERCENT = 2 };

struct YAxisInput {
    double dDataMin = 0.0;      // of the drawn values
    double dDataMax = 0.0;
    double dSmallestPositive = 0.0;  // for the log axis; 0 when no value is above 0
    int iMode = 0;              // graph option 7
    bool bLog = false;          // graph option 8
    bool bFromZero = false;     // graph option 9
    double dUserMin = 0.0;      // graph options 3, 4, 5 (mode 2)
    double dUserMax = 0.0;
    double dUserInterval = 0.0;
    ResponseKind eResponse = RESPONSE_OTHER;
};
struct AxisRange {
    double dMinimum = 0.0;
    double dMaximum = 1.0;
    double dInterval = 0.1;
    bool bAutomatic = true;   // false when the user's range was used
};
// The whole Y axis rule: range, interval, refinement, padding, limits, log axis.
AxisRange ComputeYAxis(const YAxisInput& in);

struct XAxisInput {
    double dDataMin = 0.0;
    double dDataMax = 0.0;
    bool bUserScale = false;   // graph option 6 = 1
    double dUserMin = 0.0;     // graph options 0, 1, 2
    double dUserMax = 0.0;
    double dUserInterval = 1.0;
};
AxisRange ComputeXAxis(const XAxisInput& in);

// The values labelled on a logarithmic axis from dMin to dMax (both above 0). Over more
// than two decades, one label each 10^interval; over fewer, every multiple of the decade's
// power of ten divided by 1, 2, 5, 10, 20, 50 or 100: the coarsest that gives four labels
// (over 10..21 the even numbers 10..20 rather than 10 and 20 alone).
std::vector<double> LogAxisLabelValues(double dMin, double dMax, double dInterval);

// True when a range and interval can be drawn: a finite range that is not empty nor
// reversed, a positive finite interval, and at most MAX_AXIS_LINES lines.
bool IsDrawableAxis(double dMin, double dMax, double dInterval);

// Every ceil(interval)-th line of a value-label format carries a label; the step is at least 1.
int ValueLabelStep(double dInterval);

// Y label format: "F" + decimals when decimals >= 0; else "#,##0.00#" when the axis spans
// at most 1.0; else empty (the shortest form).
std::string YAxisLabelFormat(int iDecimals, double dAxisMin, double dAxisMax);
// A number in one of the label formats, C locale: "F<n>" fixed with n decimals,
// "#,##0.00#" with thousands commas and two or three decimals, empty the shortest form
// that shows the value to 10 significant digits.
std::string FormatAxisNumber(const std::string& sFormat, double dValue);

// Large charts: 0 when the larger side is below 1400 pixels, else larger side / 1000.
double LargeChartScale(int iWidth, int iHeight);
// Applies the enlargement to a chart laid out for its own size (titles 9.75 + 7s, axis
// titles and labels 10 + 7s, legend 8 + 7s, series labels 8 + 7s, widths and markers x s).
void ApplyLargeChartFonts(bmChartModel& model);

// Cluster graphs.
double ClusterXInterval(double dXRange);
struct ClusterLogAxis {
    double dMinimum = 0.1;
    double dMaximum = 10.0;
};
ClusterLogAxis ClusterSharedLogAxis(double dSmallestMin, double dLargestMax);
struct WindowSize {
    int iWidth = 0;
    int iHeight = 0;
};
WindowSize ClusterWindowSize(int iClusters);

// The part of a series' legend text before "Bendmark", less the five characters before
// the word; the whole text when the word is missing or stands in the first five characters.
std::string SeriesNameBeforeBendmark(const std::string& sLegendText);

}  // namespace bmGraphRules
