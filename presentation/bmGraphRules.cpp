// bmGraphRules: the colour and marker lists, axis and interval rules, number formats and size rules of the graphs.
#include "presentation/bmGraphRules.h"

#include "session/bmTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace bmGraphRules {

namespace {

// Holds the rules that give graphs their colours, markers, axis ranges, intervals, number formats
// and sizes. ComputeYAxis sends log axes with positive data to logAxis; otherwise it takes a step
// from ComputeYAxisInterval and widens the data range to whole steps. ComputeXAxis rounds to whole
// numbers instead, and both let a user axis win only when it can be drawn. The functions keep no
// state, except that ApplyLargeChartFonts stores its factor in the model so that a later call can
// undo it.
const char* const kColours[NUM_COLOURS] = {
    "Blue", "DarkGreen", "Red", "Turquoise", "Violet", "Aqua", "DarkOrange", "Lime", "CadetBlue", "Yellow",
    "Gray", "Brown", "DeepPink", "DarkBlue", "Magenta", "Olive", "Orange", "MediumPurple", "DeepSkyBlue",
    "Maroon", "SpringGreen", "BlueViolet", "Goldenrod", "Aquamarine", "Navy", "Teal", "Tan", "Chocolate",
    "DimGray", "ForestGreen", "LightSkyBlue", "Fuchsia", "DarkSlateBlue", "Chartreuse", "LightGray", "Salmon",
    "DarkOrchid", "DodgerBlue", "Crimson", "LightGreen", "LightSlateGray", "DarkCyan", "CornflowerBlue", "Coral",
    "LawnGreen", "DarkMagenta", "DarkRed", "Cyan", "OliveDrab", "LightBlue", "Indigo", "LightSalmon",
    "DarkSlateGray", "MediumSlateBlue", "MediumVioletRed", "PaleGreen", "DarkGoldenrod", "DarkTurquoise",
    "DarkSeaGreen", "PaleTurquoise", "HotPink", "SaddleBrown", "SlateBlue", "Thistle", "SlateGray",
    "LightSeaGreen", "DarkKhaki", "DarkViolet", "Green", "Sienna", "SkyBlue", "Tomato", "MediumSpringGreen",
    "Plum", "MidnightBlue", "Purple", "SeaGreen", "OrangeRed", "RoyalBlue", "LimeGreen", "Orchid", "DarkGray",
    "SandyBrown", "MediumBlue", "RosyBrown", "YellowGreen", "MediumTurquoise", "Peru", "MediumOrchid",
    "DarkOliveGreen", "LightSteelBlue", "PaleVioletRed", "PeachPuff", "MediumSeaGreen", "PowderBlue",
    "GreenYellow", "Silver", "IndianRed", "MediumAquamarine", "DarkSalmon", "Khaki", "Lavender", "LightCoral",
    "BurlyWood", "Firebrick", "Gold", "SteelBlue"};

// The order decides which marker an index gets in MarkerAt. None is absent, so a marker picked by
// index has a shape.
const bmMarkerKind kMarkers[NUM_MARKERS] = {bmMarkerKind::Circle, bmMarkerKind::Triangle, bmMarkerKind::Star4,
                                            bmMarkerKind::Cross,  bmMarkerKind::Star5,    bmMarkerKind::Diamond,
                                            bmMarkerKind::Star6,  bmMarkerKind::Square,   bmMarkerKind::Star10};

// Rounding away tiny binary residues, so that 0.1 x 3 lands on 0.3.
double tidy(double d)
{
    // Zero has no logarithm, and infinities and NaN cannot be scaled, so they are returned
    // unchanged.
    if (d == 0.0 || !std::isfinite(d)) return d;
    // The scale leaves about 12 significant digits: for 1234.5 the logarithm rounds up to 4, which
    // leaves 8 decimals.
    double scale = std::pow(10.0, 12 - static_cast<int>(std::ceil(std::log10(std::fabs(d)))));
    return std::round(d * scale) / scale;
}

bool closeToWhole(double d) { return std::fabs(d - std::round(d)) < 1e-9; }

}  // namespace

const char* ColourName(int k)
{
    // In C++ the remainder of a negative number is not positive and would index before the table,
    // so negative values take the first colour. Indexes past the end start again at "Blue".
    if (k < 0) k = 0;
    return kColours[k % NUM_COLOURS];
}

bmMarkerKind MarkerAt(int k)
{
    if (k < 0) k = 0;
    return kMarkers[k % NUM_MARKERS];
}

bmMarkerKind MarkerFromSymbolCode(int iCode, bmMarkerKind eDefault)
{
    switch (iCode) {
    case 0: return bmMarkerKind::None;
    case 1: return bmMarkerKind::Square;
    case 2: return bmMarkerKind::Circle;
    case 3: return bmMarkerKind::Diamond;
    case 4: return bmMarkerKind::Triangle;
    case 5: return bmMarkerKind::Cross;
    case 6: return bmMarkerKind::Star4;
    case 7: return bmMarkerKind::Star5;
    case 8: return bmMarkerKind::Star6;
    case 9: return bmMarkerKind::Star10;
    default: return eDefault;
    }
}

// Being finite is not enough: the two marker values for missing and blank are ordinary numbers and
// must be excluded by name.
bool IsDrawnValue(double d) { return std::isfinite(d) && d != MISSING_VALUE && d != BLANK_VALUE; }

double RoundToFive(double dStep)
{
    // Rounds to the nearest multiple of 5, halves upwards: 7 gives 5 and 8 gives 10. A step of 2
    // would give 0, which is no interval, so the next line makes it 5.
    double d = std::floor((dStep + 2.5) / 5.0) * 5.0;
    return d == 0.0 ? 5.0 : d;
}

double ComputeYAxisInterval(bool bLog, int iMode, double dDataMin, double dDataMax, double dUserInterval)
{
    if (bLog) return 0.0;
    if (iMode == 2) return dUserInterval;
    double dStep = DetermineInterval(dDataMin, dDataMax);
    // Mode 1 keeps only a step of exactly 1; a step of 0.2 becomes 5. The automatic mode below
    // also keeps steps between 0 and 1.
    if (iMode == 1) return dStep == 1.0 ? dStep : RoundToFive(dStep);
    if ((dStep > 0.0 && dStep < 1.0) || dStep == 1.0) return dStep;
    return RoundToFive(dStep);
}

bool IsDrawableAxis(double dMin, double dMax, double dInterval)
{
    if (!std::isfinite(dMin) || !std::isfinite(dMax) || !std::isfinite(dInterval)) return false;
    // Besides the order of the ends, the number of lines is limited, so a tiny interval on a wide
    // axis is refused.
    if (!(dMax > dMin) || !(dInterval > 0.0)) return false;
    return (dMax - dMin) / dInterval <= MAX_AXIS_LINES;
}

namespace {

// The divisions of a decade that short log axes are labelled with, coarsest first.
constexpr int kLogDivisions[] = {1, 2, 5, 10, 20, 50, 100};
// Over more than this many decades a log axis is labelled once per 10^interval.
constexpr double kLogFineDecades = 2.0;
// Whole powers of ten are exact as doubles up to 10^22, while 0.1 is not; dividing by the exact
// power keeps the error to one rounding.
double powerOfTen(int n) { return n >= 0 ? std::pow(10.0, n) : 1.0 / std::pow(10.0, -n); }
// k x 10^n / d with one rounding, so that 1.2 comes out as 1.2 and not 1.2000000000000002.
double gridValue(long k, int n, int d)
{
    return n >= 0 ? static_cast<double>(k) * powerOfTen(n) / d : static_cast<double>(k) / (d * powerOfTen(-n));
}
// The small addition stops a logarithm that falls just short of a whole number, such as
// 2.9999999999999996 for 1000, from landing in the decade below.
int decadeOf(double d) { return static_cast<int>(std::floor(std::log10(d) + 1e-12)); }

// The multiples of 10^n / d in [dMin, dMax], decade by decade (k from d to 10 d - 1).
std::vector<double> logGrid(double dMin, double dMax, int d)
{
    // With d = 2 a decade starting at 1 gives 1, 1.5, 2 and so on to 9.5. Stopping before 10 d
    // matters: that value is the first of the next decade and would appear twice.
    std::vector<double> v;
    for (int n = decadeOf(dMin); n <= decadeOf(dMax); ++n)
        for (long k = d; k < 10L * d; ++k) {
            double x = gridValue(k, n, d);
            // The relative tolerance keeps a grid value that equals an end of the axis apart from
            // rounding.
            if (x >= dMin * (1 - 1e-9) && x <= dMax * (1 + 1e-9)) v.push_back(x);
        }
    return v;
}

int logDivisions(double dMin, double dMax)
{
    // The coarsest division with at least four values wins. From 1 to 3, whole numbers give only
    // 1, 2 and 3, so halves are used: 1, 1.5, 2, 2.5 and 3.
    for (int d : kLogDivisions)
        if (logGrid(dMin, dMax, d).size() >= 4) return d;
    return kLogDivisions[std::size(kLogDivisions) - 1];
}

AxisRange logAxis(const YAxisInput& in)
{
    AxisRange r;
    // A user axis needs a positive minimum here, as a logarithm has no place for 0. The user
    // interval is not looked at, because the interval is set to 1, a factor of ten per step.
    if (in.iMode == 2 && in.dUserMin > 0.0 && std::isfinite(in.dUserMin) && std::isfinite(in.dUserMax) &&
        in.dUserMax > in.dUserMin) {
        r.dMinimum = in.dUserMin;
        r.dMaximum = in.dUserMax;
        r.dInterval = 1.0;
        r.bAutomatic = false;
        return r;
    }
    // The log axis takes the chart's own interval, so it is not padded by a step: it runs
    // from the smallest positive value (nothing at or below 0 is placed on it) to the
    // largest. A minimum with more than three decimals keeps three, rounded down here so
    // that the smallest point stays on the axis.
    double dLow = in.dSmallestPositive;
    double dHigh = std::max(in.dDataMax, dLow);
    // 0.12345 gives 123.45 thousandths and becomes 0.123. A value such as 0.0004 would round down
    // to 0, which a log axis cannot hold, so it is kept as it is.
    double dThousandths = dLow * 1000.0;
    if (std::fabs(dThousandths - std::round(dThousandths)) > 1e-6 && std::floor(dThousandths) > 0.0)
        dLow = std::floor(dThousandths) / 1000.0;
    // One value only: a band of a tenth around it, as on the linear axis.
    if (!(dHigh > dLow)) {
        // The upper end must be set first, since the next line changes dLow: a single value of 5
        // gives about 4.545 to 5.5.
        dHigh = dLow * 1.1;
        dLow /= 1.1;
    }
    r.dMinimum = dLow;
    r.dMaximum = dHigh;
    r.dInterval = 1.0;
    return r;
}

}  // namespace

std::vector<double> LogAxisLabelValues(double dMin, double dMax, double dInterval)
{
    std::vector<double> v;
    // Ends that a log axis cannot have give an empty list; writing the tests in the negative also
    // catches NaN.
    if (!(dMin > 0.0) || !(dMax > dMin) || !std::isfinite(dMax)) return v;
    if (std::log10(dMax / dMin) <= kLogFineDecades) {
        v = logGrid(dMin, dMax, logDivisions(dMin, dMax));
        // A band too narrow for two grid values is labelled at its ends.
        if (v.size() < 2) v = {dMin, dMax};
        return v;
    }
    // The interval becomes a whole number of decades, at least 1. An axis from 0.1 to 100000 with
    // interval 2 is labelled 0.1, 10, 1000 and 100000. The limit of 300 keeps the later conversion
    // to int in range.
    double dStep = std::max(1.0, std::round(std::isfinite(dInterval) ? std::min(dInterval, 300.0) : 1.0));
    // The first decade may start below the axis: from 0.5 the loop begins at 0.1, which the range
    // test then skips.
    for (int n = decadeOf(dMin); n <= decadeOf(dMax) && v.size() <= 1000; n += static_cast<int>(dStep)) {
        double x = powerOfTen(n);
        if (x >= dMin * (1 - 1e-9) && x <= dMax * (1 + 1e-9)) v.push_back(x);
    }
    return v;
}

AxisRange ComputeYAxis(const YAxisInput& in)
{
    // Without a positive value there is nothing to place on a log axis, so the linear rules below
    // apply even when a log axis was asked for.
    if (in.bLog && in.dSmallestPositive > 0.0 && std::isfinite(in.dSmallestPositive)) return logAxis(in);

    AxisRange r;
    if (in.iMode == 2 && IsDrawableAxis(in.dUserMin, in.dUserMax, in.dUserInterval)) {
        r.dMinimum = in.dUserMin;
        r.dMaximum = in.dUserMax;
        r.dInterval = in.dUserInterval;
        r.bAutomatic = false;
        return r;
    }
    // A stored user axis that cannot be drawn falls back to the automatic one.
    int iMode = in.iMode == 2 ? 0 : in.iMode;
    double dMin = in.dDataMin;
    double dMax = in.dDataMax;
    // No usable data range, such as when there is no finite value, gives an axis built on 0 to 1.
    if (!std::isfinite(dMin) || !std::isfinite(dMax) || dMax < dMin) {
        dMin = 0.0;
        dMax = 1.0;
    }
    if (in.bFromZero) dMin = std::min(0.0, dMin);
    if (dMax == dMin) {
        // One value only: a band around it.
        double dHalf = dMin == 0.0 ? 1.0 : std::fabs(dMin) * 0.1;
        if (!in.bFromZero) dMin -= dHalf;
        dMax += dHalf;
    }
    double dStep = ComputeYAxisInterval(false, iMode, dMin, dMax, 0.0);
    // Data from 1 upwards get coarser steps than fractions would give: 0.5 for a span between 1
    // and 5, and 1 for a span from 5 to below 10.
    if (dStep < 1.0 && in.dDataMin >= 1.0 && in.dDataMax != 0.0) {
        double dSpan = dMax - dMin;
        if (dSpan > 1.0 && dSpan < 5.0) dStep = 0.5;
        else if (dSpan >= 5.0 && dSpan < 10.0) dStep = 1.0;
    }
    // Catches zero, negative and NaN steps, since the step is a divisor below.
    if (!(dStep > 0.0)) dStep = 1.0;
    dStep = tidy(dStep);

    double dAxisMin = dMin;
    double dAxisMax = dMax;
    if (!in.bFromZero) {
        // At least one step below and above the data, on the step's own lines (whole
        // numbers when the step is above 1).
        dAxisMin = tidy(std::floor(tidy((dMin - dStep) / dStep)) * dStep);
        if (dStep > 1.0 && !closeToWhole(dAxisMin)) dAxisMin = std::floor(dAxisMin);
        dAxisMax = tidy(std::ceil(tidy((dMax + dStep) / dStep)) * dStep);
        if (dStep > 1.0 && !closeToWhole(dAxisMax)) dAxisMax = std::ceil(dAxisMax);
        // Responses that cannot be negative keep the axis at 0 or above.
        if (in.dDataMin >= 0.0 && dAxisMin < 0.0) dAxisMin = 0.0;
    } else {
        // From zero, the top only goes up to the next line, without a spare step: 31 with a step
        // of 5 ends at 35.
        dAxisMax = tidy(std::ceil(tidy(dMax / dStep)) * dStep);
    }
    // The padding may pass the limits of the response. A proportion of 0.95 with a step of 0.1
    // would end at 1.1 and is cut to 1; data that pass the limit themselves keep the wider axis.
    if (in.eResponse == RESPONSE_PROPORTION) {
        if (in.dDataMin >= 0.0) dAxisMin = std::max(dAxisMin, 0.0);
        if (in.dDataMax <= 1.0) dAxisMax = std::min(dAxisMax, 1.0);
    } else if (in.eResponse == RESPONSE_PERCENT) {
        if (in.dDataMin >= 0.0) dAxisMin = std::max(dAxisMin, 0.0);
        if (in.dDataMax <= 100.0) dAxisMax = std::min(dAxisMax, 100.0);
    }
    double dThousandths = dAxisMin * 1000.0;
    if (std::fabs(dThousandths - std::round(dThousandths)) > 1e-6) dAxisMin = std::ceil(dThousandths) / 1000.0;
    r.dMinimum = dAxisMin;
    r.dMaximum = dAxisMax;
    r.dInterval = dStep;
    return r;
}

AxisRange ComputeXAxis(const XAxisInput& in)
{
    double dMin = in.dDataMin;
    double dMax = in.dDataMax;
    if (!std::isfinite(dMin) || !std::isfinite(dMax) || dMax < dMin) {
        dMin = 0.0;
        dMax = 1.0;
    }
    AxisRange r;
    if (in.bUserScale) {
        // The user range is widened to hold all data: 1980 to 2000 with data from 1975 to 1999
        // becomes 1975 to 2000. If the result cannot be drawn, the automatic axis below is used.
        double dUMin = std::min(dMin, in.dUserMin);
        double dUMax = std::max(dMax, in.dUserMax);
        if (IsDrawableAxis(dUMin, dUMax, in.dUserInterval)) {
            r.dMinimum = dUMin;
            r.dMaximum = dUMax;
            r.dInterval = in.dUserInterval;
            r.bAutomatic = false;
            return r;
        }
    }
    // Short positive ranges get room at both sides: 2001 to 2006 becomes 2000 to 2007.
    if ((dMax - dMin) / 10.0 < 1.0 && dMin > 0.0) {
        dMin -= 1.0;
        dMax += 1.0;
    }
    dMin = std::floor(dMin);
    dMax = std::ceil(dMax);
    // A single value of 0 is not widened above and would leave an axis of no length, so it runs
    // from 0 to 1.
    if (dMax <= dMin) dMax = dMin + 1.0;
    double dStep = DetermineInterval(dMin, dMax);
    if (!(dStep > 0.0)) dStep = 1.0;
    r.dMinimum = dMin;
    r.dMaximum = dMax;
    r.dInterval = tidy(dStep);
    return r;
}

int ValueLabelStep(double dInterval)
{
    if (!std::isfinite(dInterval) || dInterval < 1.0) return 1;
    // The limit comes before the cast, because converting a double too large for int is undefined.
    // Otherwise the step is rounded up: 2.5 gives 3.
    if (dInterval > 1e6) return 1000000;
    return static_cast<int>(std::ceil(dInterval));
}

std::string YAxisLabelFormat(int iDecimals, double dAxisMin, double dAxisMax)
{
    // A negative count means automatic: two or three decimals when the axis spans at most 1, else
    // the shortest form. The limit of 15 matches the one in FormatAxisNumber.
    if (iDecimals >= 0) return "F" + std::to_string(std::min(iDecimals, 15));
    if (dAxisMax - dAxisMin <= 1.0) return "#,##0.00#";
    return "";
}

std::string FormatAxisNumber(const std::string& sFormat, double dValue)
{
    // The largest double has 309 digits before the point; with sign, point, 15 decimals and
    // terminator it still fits.
    char buf[512];
    if (sFormat.size() >= 2 && sFormat[0] == 'F') {
        int n = std::clamp(std::atoi(sFormat.c_str() + 1), 0, 15);
        std::snprintf(buf, sizeof buf, "%.*f", n, dValue);
        std::string s = buf;
        if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.00"
        return s;
    }
    if (sFormat == "#,##0.00#") {
        std::snprintf(buf, sizeof buf, "%.3f", dValue);
        std::string s = buf;
        bool bNeg = !s.empty() && s[0] == '-';
        // The sign must go before grouping, or it would count as a digit and "-123" would become
        // "-,123".
        if (bNeg) s.erase(0, 1);
        if (s.back() == '0') s.pop_back();  // the third decimal only when it is not 0
        size_t iDot = s.find('.');
        std::string sInt = s.substr(0, iDot);
        std::string sGrouped;
        for (size_t i = 0; i < sInt.size(); ++i) {
            // A comma goes in wherever the digits left are a multiple of three: "1234567" becomes
            // "1,234,567".
            if (i > 0 && (sInt.size() - i) % 3 == 0) sGrouped += ',';
            sGrouped += sInt[i];
        }
        std::string out = sGrouped + s.substr(iDot);
        // The sign returns only when a digit other than 0 is left, so -0.0004 is shown as "0.00".
        if (bNeg && out.find_first_not_of("0.,") != std::string::npos) out = "-" + out;
        return out;
    }
    std::snprintf(buf, sizeof buf, "%.10g", tidy(dValue));
    return buf;
}

double LargeChartScale(int iWidth, int iHeight)
{
    int iLarger = std::max(iWidth, iHeight);
    // Returns 0 for "not large": a larger side of 1399 gives 0, while 2000 gives a factor of 2.
    if (iLarger < 1400) return 0.0;
    return iLarger / 1000.0;
}

void ApplyLargeChartFonts(bmChartModel& model)
{
    // Back to the base sizes first when the chart was enlarged for another size.
    if (model.dLargeChartScale > 0.0) {
        double r = model.dLargeChartScale;
        model.title.font.dPointSize = 9.75;
        model.footnote.font.dPointSize = 8.0;
        for (bmChartAxis* pAxis : {&model.xAxis, &model.yAxis}) {
            pAxis->titleFont.dPointSize = 10.0;
            pAxis->labelFont.dPointSize = 10.0;
            pAxis->dLineWidth /= r;
        }
        model.legend.font.dPointSize = 8.0;
        model.seriesLabelFont.dPointSize = 8.0;
        model.dAreaBorderWidth /= r;
        for (bmChartSeries& series : model.vSeries) {
            series.dMarkerSize /= r;
            series.dLineWidth /= r;
        }
        model.dLargeChartScale = 0.0;
    }
    double s = LargeChartScale(model.iWidth, model.iHeight);
    if (s == 0.0) return;
    // Stored for the next call, which divides by it. A chart that is no longer large returns above
    // with factor 0 and base sizes.
    model.dLargeChartScale = s;
    // At factor 2 the title has 9.75 + 14 = 23.75 points.
    model.title.font.dPointSize = 9.75 + 7.0 * s;
    model.footnote.font.dPointSize = 9.75 + 7.0 * s;
    for (bmChartAxis* pAxis : {&model.xAxis, &model.yAxis}) {
        pAxis->titleFont.dPointSize = 10.0 + 7.0 * s;
        pAxis->labelFont.dPointSize = 10.0 + 7.0 * s;
        pAxis->dLineWidth *= s;
    }
    model.legend.font.dPointSize = 8.0 + 7.0 * s;
    model.seriesLabelFont.dPointSize = 8.0 + 7.0 * s;
    model.dAreaBorderWidth *= s;
    for (bmChartSeries& series : model.vSeries) {
        series.dMarkerSize *= s;
        series.dLineWidth *= s;
    }
}

double ClusterXInterval(double dXRange)
{
    if (!std::isfinite(dXRange) || dXRange <= 10.0) return 1.0;
    if (dXRange > 1e7) dXRange = 1e7;
    // One more for every ten units begun beyond 10: a range of 35 gives 1 + 3 = 4.
    return 1.0 + std::ceil((dXRange - 10.0) / 10.0);
}

ClusterLogAxis ClusterSharedLogAxis(double dSmallestMin, double dLargestMax)
{
    ClusterLogAxis a;
    // The ends move outwards to multiples of ten: 23 and 187 give 20 and 190. A minimum below 10
    // would become 0 or less, which has no logarithm, so 0.1 takes its place.
    double dMin = std::floor(dSmallestMin / 10.0) * 10.0;
    if (!(dMin >= 1.0)) dMin = 0.1;
    double dMax = std::ceil(dLargestMax / 10.0) * 10.0;
    // Keeps at least one decade above the minimum when the largest value is not finite or not
    // above it.
    if (!std::isfinite(dMax) || dMax <= dMin) dMax = dMin * 10.0;
    a.dMinimum = dMin;
    a.dMaximum = dMax;
    return a;
}

WindowSize ClusterWindowSize(int iClusters)
{
    WindowSize w;
    if (iClusters < 1) iClusters = 1;
    // Four clusters to a row, rounded up: 5 clusters give 2 rows and 4 columns, a window 1432 wide
    // and 690 high.
    int iRows = (iClusters + 3) / 4;
    int iColumns = iClusters >= 4 ? 4 : iClusters;
    w.iHeight = iRows * 300 + (iRows - 1) * 5 + 85;
    w.iWidth = iColumns * 350 + (iColumns - 1) * 5 + 17;
    return w;
}

std::string SeriesNameBeforeBendmark(const std::string& sLegendText)
{
    size_t i = sLegendText.find("Bendmark");
    // The five characters before the word hold the separator and a one-digit count: "Male - 2
    // Bendmarks" gives "Male". With fewer than five in front, the subtraction would wrap round, so
    // the text is returned whole.
    if (i == std::string::npos || i < 5) return sLegendText;
    return sLegendText.substr(0, i - 5);
}

}  // namespace bmGraphRules
