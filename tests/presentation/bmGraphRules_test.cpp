// Tests of the graph rules: lists, Y and X axis rules with degenerate stored axes, formats, large charts, cluster sizes.
#include "presentation/bmGraphRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

using namespace bmGraphRules;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is relative above 1 and absolute below it: 2.5e-7 for an expected 250, 1e-9 for an
// expected 0.093. A result that is not a number fails, because its distance compares as false with
// any tolerance.
void expectNear(double dExpected, double dActual, const char* sWhat)
{
    EXPECT_NEAR(dExpected, dActual, 1e-9 * std::max(1.0, std::fabs(dExpected)))
        << sWhat << ": expected " << std::setprecision(17) << dExpected << " got " << dActual;
}

}  // namespace

// The list has 107 colours, 0 to 106, so 107 is back at the first and 109 at the third. A negative
// index gives the first colour; in C++ the remainder of -3 by 107 would be -3, which is no list
// position.
TEST(GraphRules, ColourAndMarkerLists)
{
    EXPECT_STREQ("Blue", ColourName(0));
    EXPECT_STREQ("DarkGreen", ColourName(1));
    EXPECT_STREQ("DarkRed", ColourName(46));
    EXPECT_STREQ("SteelBlue", ColourName(106));
    EXPECT_STREQ("Blue", ColourName(107));   // taken modulo 107
    EXPECT_STREQ("Red", ColourName(109));
    EXPECT_STREQ("Blue", ColourName(-3));

    // The order in which successive series get their markers. Position 9 starts again at the first
    // one.
    const bmMarkerKind order[] = {bmMarkerKind::Circle, bmMarkerKind::Triangle, bmMarkerKind::Star4,
                                  bmMarkerKind::Cross,  bmMarkerKind::Star5,    bmMarkerKind::Diamond,
                                  bmMarkerKind::Star6,  bmMarkerKind::Square,   bmMarkerKind::Star10};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(order[k], MarkerAt(k)) << k;
    EXPECT_EQ(bmMarkerKind::Circle, MarkerAt(9));
}

// These codes are a different numbering from the positions of MarkerAt: code 1 is a square,
// position 1 a triangle. A code outside 0 to 9 gives the fallback, which is a square unless the
// second argument names another marker.
TEST(GraphRules, SymbolCodesFollowTheDisplayOptionsList)
{
    struct Case {
        int iCode;
        bmMarkerKind eExpected;
    } cases[] = {{0, bmMarkerKind::None},    {1, bmMarkerKind::Square},  {2, bmMarkerKind::Circle},
                 {3, bmMarkerKind::Diamond}, {4, bmMarkerKind::Triangle}, {5, bmMarkerKind::Cross},
                 {6, bmMarkerKind::Star4},   {7, bmMarkerKind::Star5},   {8, bmMarkerKind::Star6},
                 {9, bmMarkerKind::Star10},  {10, bmMarkerKind::Square}, {-1, bmMarkerKind::Square}};
    for (const Case& c : cases) EXPECT_EQ(c.eExpected, MarkerFromSymbolCode(c.iCode)) << c.iCode;
    EXPECT_EQ(bmMarkerKind::Circle, MarkerFromSymbolCode(42, bmMarkerKind::Circle));
}

// The first step is a tenth of the span. Above 1 it becomes a multiple of 5, floor((step + 2.5) /
// 5) x 5; at exactly 1 it stays in both modes. Mode 2 takes the user's number as it is. The
// refinement of small steps, such as 0.2 to 0.5, is not part of this function's result and shows
// up in the axis table below.
TEST(GraphRules, YIntervalBeforeRefinement)
{
    struct Case {
        bool bLog;
        int iMode;
        double dMin, dMax, dUser, dExpected;
    } cases[] = {
        {false, 0, 12, 14, 0, 0.2},    // (14 - 12) / 10, below 1: unchanged
        {false, 1, 12, 14, 0, 5},      // steps of 5: floor(2.7 / 5) x 5 = 0 becomes 5
        {false, 0, 0, 10, 0, 1},       // exactly 1 stays
        {false, 1, 0, 10, 0, 1},
        {false, 0, 0, 30, 0, 5},       // 3 -> floor(5.5 / 5) x 5
        {false, 0, 0, 80, 0, 10},      // 8 -> floor(10.5 / 5) x 5
        {false, 0, 0, 125, 0, 15},     // 12.5 -> 13 (half up) -> floor(15.5 / 5) x 5
        {false, 0, 5, 5, 0, 5},        // an empty span gives step 0, which becomes 5
        {false, 2, 0, 100, 0.25, 0.25},
        {true, 0, 1, 1000, 0, 0},      // the log axis takes the chart's own interval
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iMode << " " << c.dMin << ".." << c.dMax);
        expectNear(c.dExpected, ComputeYAxisInterval(c.bLog, c.iMode, c.dMin, c.dMax, c.dUser), "interval");
    }
}

TEST(GraphRules, YAxisTable)
{
    struct Case {
        const char* sName;
        YAxisInput in;
        double dMin, dMax, dInterval;
        bool bAutomatic;
    };
    // The smallest positive value is kept apart from the data minimum because the log axis starts
    // from it. It is 0 when the low end is not positive, which is how the axis learns that it has
    // no positive value to start from.
    auto in = [](double lo, double hi, int mode) {
        YAxisInput y;
        y.dDataMin = lo;
        y.dDataMax = hi;
        y.dSmallestPositive = lo > 0 ? lo : 0;
        y.iMode = mode;
        return y;
    };
    YAxisInput zero = in(12, 14, 0);
    zero.bFromZero = true;
    // Mode 2 is the user's axis. With a maximum of 5 below a minimum of 10 the whole user axis is
    // dropped, so the expected row equals the automatic one for 12..14.
    YAxisInput reversed = in(12, 14, 2);
    reversed.dUserMin = 10, reversed.dUserMax = 5, reversed.dUserInterval = 1;
    YAxisInput zeroInterval = in(12, 14, 2);
    zeroInterval.dUserMin = 0, zeroInterval.dUserMax = 100, zeroInterval.dUserInterval = 0;
    // The copies keep the user range 0 to 100 and change the interval alone, so a fallback to
    // 11.5..14.5 can be blamed on the interval: 100 / 0.01 would mean 10000 grid lines.
    YAxisInput tinyInterval = zeroInterval;
    tinyInterval.dUserInterval = 0.01;   // 10000 lines
    YAxisInput nanInterval = zeroInterval;
    nanInterval.dUserInterval = kNaN;
    YAxisInput user = zeroInterval;
    user.dUserInterval = 10;
    YAxisInput logAxis = in(3.2, 250, 0);
    logAxis.bLog = true;
    YAxisInput logFromZero = logAxis;
    logFromZero.bFromZero = true;
    // Only the data minimum moves to 0; the smallest positive value stays 3.2, and the expected
    // axis still begins there.
    logFromZero.dDataMin = 0;   // a zero value is not placed on the log axis
    YAxisInput log10to21 = in(10, 21, 0);
    log10to21.bLog = true;
    YAxisInput logDecimals = in(0.12345, 0.5, 0);
    logDecimals.bLog = true;
    YAxisInput logSingle = in(5, 5, 0);
    logSingle.bLog = true;
    YAxisInput logNoPositive = in(0, 0, 0);
    logNoPositive.bLog = true;
    YAxisInput proportion = in(0.05, 0.98, 0);
    proportion.eResponse = RESPONSE_PROPORTION;

    const Case cases[] = {
        // 0.2 refined to 0.5 (span 2, data at least 1); one step below and above: 11.5 and 14.5.
        {"automatic 12..14", in(12, 14, 0), 11.5, 14.5, 0.5, true},
        // Steps of 5: no refinement; 12 - 5 -> 5, 14 + 5 -> 20.
        {"steps of five 12..14", in(12, 14, 1), 5, 20, 5, true},
        // From zero: (14 - 0) / 10 = 1.4 -> 1; the axis is not padded below.
        {"from zero", zero, 0, 14, 1, true},
        {"reversed user range", reversed, 11.5, 14.5, 0.5, true},
        {"zero user interval", zeroInterval, 11.5, 14.5, 0.5, true},
        {"user interval with 10000 lines", tinyInterval, 11.5, 14.5, 0.5, true},
        {"user interval not a number", nanInterval, 11.5, 14.5, 0.5, true},
        {"user axis", user, 0, 100, 10, false},
        // The log axis takes the chart's interval and is not padded: smallest positive value to largest.
        {"log", logAxis, 3.2, 250, 1, true},
        {"log ignores from zero", logFromZero, 3.2, 250, 1, true},
        // A sample-like series of 10 to 21 fills the plot rather than running to 50.
        {"log 10..21", log10to21, 10, 21, 1, true},
        // More than three decimals: three kept, downward, so that 0.12345 stays on the axis.
        {"log minimum with five decimals", logDecimals, 0.123, 0.5, 1, true},
        // One value: a band of a tenth around it (5 / 1.1 to 5 x 1.1).
        {"log single value", logSingle, 5 / 1.1, 5.5, 1, true},
        // No positive value: a linear band around 0, clamped at 0 (0.2 steps).
        {"log without positive values", logNoPositive, 0, 1.2, 0.2, true},
        // step 0.093; -0.093 clamped to 0, 12 x 0.093 = 1.116 kept within 1.
        {"proportion", proportion, 0, 1, 0.093, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        // Automatic is false in one row only, the valid user axis. The rejected user axes report
        // true, so a caller can tell that the stored numbers were not used.
        AxisRange r = ComputeYAxis(c.in);
        expectNear(c.dMin, r.dMinimum, "minimum");
        expectNear(c.dMax, r.dMaximum, "maximum");
        expectNear(c.dInterval, r.dInterval, "interval");
        EXPECT_EQ(c.bAutomatic, r.bAutomatic);
    }
}

// On the linear axis a long minimum is rounded up to three decimals, 0.07531 to 0.076, which still
// lies below the smallest value 0.12345. The log axis rounds down instead, because its minimum is
// the smallest value itself and rounding up would push that point off the axis.
TEST(GraphRules, YMinimumWithMoreThanThreeDecimalsIsRoundedUp)
{
    YAxisInput y;
    y.dDataMin = 0.12345;
    y.dDataMax = 0.5;
    // step 0.037655; floor((0.12345 - 0.037655) / 0.037655) = 2 -> 0.07531 -> 0.076
    AxisRange r = ComputeYAxis(y);
    expectNear(0.076, r.dMinimum, "minimum");
    expectNear(0.037655, r.dInterval, "interval");
}

// A tenth of the span gives the interval, and intervals above 1 are rounded half up. Short spans
// first take whole ends and one unit on each side: 2000.5..2004.2 becomes 2000..2005, then
// 1999..2006, and 7 / 10 is 0.7. The span 0..5 keeps its ends, so the axis does not begin at -1.
TEST(GraphRules, XAxisTable)
{
    struct Case {
        const char* sName;
        XAxisInput in;
        double dMin, dMax, dInterval;
    };
    auto in = [](double lo, double hi) {
        XAxisInput x;
        x.dDataMin = lo;
        x.dDataMax = hi;
        return x;
    };
    // The data stay at 1975..2010 in these rows. A user range can extend the axis but not cut data
    // off. The reversed range keeps the user's interval of 10 with the data's own ends, while an
    // unusable interval drops the user's range too: 1970..2020 with step 0 gives 1975..2010 and
    // step 4.
    auto user = [&](double lo, double hi, double step) {
        XAxisInput x = in(1975, 2010);
        x.bUserScale = true;
        x.dUserMin = lo;
        x.dUserMax = hi;
        x.dUserInterval = step;
        return x;
    };
    const Case cases[] = {
        {"years 1975..2010", in(1975, 2010), 1975, 2010, 4},        // 3.5 rounded half up
        {"short span widens by one", in(2000, 2005), 1999, 2006, 0.7},
        {"fractional ends", in(2000.5, 2004.2), 1999, 2006, 0.7},
        {"short span at 0 does not widen", in(0, 5), 0, 5, 0.5},
        {"user scale", user(1970, 2020, 10), 1970, 2020, 10},
        {"user range inside the data widens only", user(1980, 2000, 5), 1975, 2010, 5},
        {"reversed user range", user(2030, 1960, 10), 1975, 2010, 10},
        {"user interval 0", user(1970, 2020, 0), 1975, 2010, 4},
        {"user interval -1", user(1970, 2020, -1), 1975, 2010, 4},
        {"user interval tiny", user(1970, 2020, 0.001), 1975, 2010, 4},
        {"user interval not a number", user(1970, 2020, kNaN), 1975, 2010, 4},
        {"one point", in(2001, 2001), 2000, 2002, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        AxisRange r = ComputeXAxis(c.in);
        expectNear(c.dMin, r.dMinimum, "minimum");
        expectNear(c.dMax, r.dMaximum, "maximum");
        expectNear(c.dInterval, r.dInterval, "interval");
    }
}

// The result is a whole step of at least 1, rounded half up (2.5 gives 3), since a loop over
// labels with step 0 would not advance. Not-a-number and infinity need a case of their own:
// converting them to int is undefined in C++.
TEST(GraphRules, ValueLabelStepNeverStalls)
{
    struct Case {
        double dInterval;
        int iStep;
    } cases[] = {{0, 1}, {-3, 1}, {0.5, 1}, {1, 1}, {2.5, 3}, {4, 4}, {kNaN, 1},
                 {std::numeric_limits<double>::infinity(), 1}};
    for (const Case& c : cases) EXPECT_EQ(c.iStep, ValueLabelStep(c.dInterval)) << c.dInterval;
}

// A decimal count of 0 or more gives "F" and that count, whatever the range. With -1 the range
// decides: 0..1 gets the format with two or three decimals, 0..1.5 the empty format.
TEST(GraphRules, LabelFormats)
{
    EXPECT_EQ("F2", YAxisLabelFormat(2, 0, 100));
    EXPECT_EQ("F0", YAxisLabelFormat(0, 0, 0.5));
    EXPECT_EQ("#,##0.00#", YAxisLabelFormat(-1, 0, 1));
    EXPECT_EQ("", YAxisLabelFormat(-1, 0, 1.5));

    struct Case {
        const char* sFormat;
        double d;
        const char* sExpected;
    } cases[] = {
        {"F2", 3.14159, "3.14"},
        {"F0", 1234.6, "1235"},
        {"F3", 2.5, "2.500"},
        {"F2", -0.001, "0.00"},
        {"#,##0.00#", 1234.5, "1,234.50"},
        {"#,##0.00#", 0.125, "0.125"},
        {"#,##0.00#", 0.1, "0.10"},
        {"#,##0.00#", -1234567.891, "-1,234,567.891"},
        {"#,##0.00#", 0, "0.00"},
        {"", 0.1 + 0.2, "0.3"},
        {"", 1975, "1975"},
        {"", 2.5, "2.5"},
    };
    // Three results differ from a plain printf: -0.001 at two decimals has no minus sign, the
    // grouped format inserts thousands commas, and the empty format shows 0.1 + 0.2 as 0.3
    // although the double is slightly larger.
    for (const Case& c : cases) EXPECT_EQ(c.sExpected, FormatAxisNumber(c.sFormat, c.d)) << c.sFormat << " " << c.d;
}

// The scale is the larger side divided by 1000, so 765 x 1500 gives 1.5. A result of 0 means that
// the chart is not large and keeps its base sizes.
TEST(GraphRules, LargeChartFonts)
{
    struct Case {
        int w, h;
        double s;
    } cases[] = {{765, 431, 0}, {1399, 800, 0}, {1400, 100, 1.4}, {2000, 1000, 2}, {765, 1500, 1.5}, {2100, 1500, 2.1}};
    for (const Case& c : cases) expectNear(c.s, LargeChartScale(c.w, c.h), "scale");

    bmChartModel m;
    m.iWidth = 2000;
    m.iHeight = 1000;
    bmChartSeries s;
    s.dMarkerSize = 4;
    s.dLineWidth = 1;
    m.vSeries.push_back(s);
    ApplyLargeChartFonts(m);
    // Fonts grow by addition, base + 7 x scale, and so the axis fonts go from 10 to 24 and the
    // legend from 8 to 22. Markers, lines and the border are multiplied: 4 x 2 = 8.
    expectNear(23.75, m.title.font.dPointSize, "title");   // 9.75 + 7 x 2
    expectNear(23.75, m.footnote.font.dPointSize, "footnote");
    expectNear(24, m.xAxis.titleFont.dPointSize, "axis title");
    expectNear(24, m.yAxis.labelFont.dPointSize, "axis labels");
    expectNear(22, m.legend.font.dPointSize, "legend");
    expectNear(22, m.seriesLabelFont.dPointSize, "series labels");
    expectNear(8, m.vSeries[0].dMarkerSize, "marker");
    expectNear(2, m.vSeries[0].dLineWidth, "line width");
    expectNear(2, m.dAreaBorderWidth, "border");

    // Laid out again for 2100 x 1500 (s = 2.1): from the base sizes, not from the enlarged ones.
    m.iWidth = 2100;
    m.iHeight = 1500;
    ApplyLargeChartFonts(m);
    expectNear(9.75 + 7 * 2.1, m.title.font.dPointSize, "title at 2100");
    expectNear(4 * 2.1, m.vSeries[0].dMarkerSize, "marker at 2100");
    m.iWidth = 765;
    m.iHeight = 431;
    // Scale 0 must put the base sizes back rather than leave the model untouched; otherwise a
    // chart made small again would keep the fonts of the large one.
    ApplyLargeChartFonts(m);
    expectNear(9.75, m.title.font.dPointSize, "title back at the base size");
    expectNear(4, m.vSeries[0].dMarkerSize, "marker back at the base size");

    bmChartModel small;
    small.iWidth = 1399;
    small.iHeight = 800;
    ApplyLargeChartFonts(small);
    expectNear(9.75, small.title.font.dPointSize, "base title");
    expectNear(8, small.legend.font.dPointSize, "base legend");
}

TEST(GraphRules, ClusterWindowRules)
{
    struct XCase {
        double dRange, dInterval;
    } xcases[] = {{0, 1}, {5, 1}, {10, 1}, {10.5, 2}, {20, 2}, {25, 3}, {30, 3}, {31, 4}};
    // The interval is the range divided by ten, rounded up and at least 1: 10.5 gives 2, 25 gives
    // 3, and an empty range gives 1.
    for (const XCase& c : xcases) expectNear(c.dInterval, ClusterXInterval(c.dRange), "cluster X interval");

    struct LogCase {
        double dLow, dHigh, dMin, dMax;
    } lcases[] = {{12.3, 87, 10, 90}, {5, 87, 0.1, 90}, {0.5, 9, 0.1, 10}, {150, 151, 150, 160}};
    // The upper end goes up to the next ten (87 to 90, 151 to 160). The lower end goes down to a
    // ten (12.3 to 10), but below 10 that would be 0, which a log axis cannot show, so 0.1 is
    // taken instead.
    for (const LogCase& c : lcases) {
        ClusterLogAxis a = ClusterSharedLogAxis(c.dLow, c.dHigh);
        expectNear(c.dMin, a.dMinimum, "log minimum");
        expectNear(c.dMax, a.dMaximum, "log maximum");
    }

    struct SizeCase {
        int n, w, h;
    } scases[] = {{5, 1432, 690}, {3, 1077, 385}, {1, 367, 385}, {4, 1432, 385}, {12, 1432, 995}};
    // Up to four charts stand in a row. The expected sizes follow 12 + 355 x columns and 80 + 305
    // x rows: five charts need 4 columns and 2 rows, which is 1432 x 690.
    for (const SizeCase& c : scases) {
        WindowSize w = ClusterWindowSize(c.n);
        EXPECT_EQ(c.w, w.iWidth) << c.n;
        EXPECT_EQ(c.h, w.iHeight) << c.n;
    }
}

TEST(GraphRules, LogAxisLabels)
{
    // Short axes: the multiples of a decade's power of ten over 1, 2, 5, 10, ... , the
    // coarsest that gives four labels; longer than two decades: one per 10^interval.
    struct Case {
        const char* sName;
        double dMin, dMax, dInterval;
        std::vector<double> expected;
    } cases[] = {
        {"10..21: ones give 10 and 20, halves 10, 15, 20; fifths", 10, 21, 1, {10, 12, 14, 16, 18, 20}},
        {"10..60: the tens", 10, 60, 1, {10, 20, 30, 40, 50, 60}},
        {"10..30: halves of ten", 10, 30, 1, {10, 15, 20, 25, 30}},
        {"3.2..250: 1..9 in each decade", 3.2, 250, 1, {4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200}},
        {"0.123..0.5: tenths", 0.123, 0.5, 1, {0.2, 0.3, 0.4, 0.5}},
        {"150..160: steps of 5 too few, steps of 2", 150, 160, 1, {150, 152, 154, 156, 158, 160}},
        {"1000.1..1000.5: too narrow for the grid, its ends", 1000.1, 1000.5, 1, {1000.1, 1000.5}},
        {"1..1e6, every decade", 1, 1e6, 1, {1, 10, 100, 1e3, 1e4, 1e5, 1e6}},
        {"1..1e6, every second decade", 1, 1e6, 2, {1, 100, 1e4, 1e6}},
        {"0.5..5000: decades inside the range", 0.5, 5000, 1, {1, 10, 100, 1000}},
        {"not positive", 0, 10, 1, {}},
    };
    // For 10..21 the step 10 gives two labels and the step 5 three, both short of four; the step 2
    // gives six and is taken. Over more than two decades the interval counts powers of ten, so
    // interval 2 goes from 1 to 100 to 1e4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        std::vector<double> v = LogAxisLabelValues(c.dMin, c.dMax, c.dInterval);
        // Fatal, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(c.expected.size(), v.size());
        for (size_t i = 0; i < v.size(); ++i) expectNear(c.expected[i], v[i], "label value");
    }
}

// The name ends five characters before the word, the length of " - 2 ". In "Male - 2 Bendmarks"
// the word starts at 9 and 4 characters remain. At position 5 exactly, nothing remains and the
// result is empty; at position 2 there is no room for the five characters, and the whole text is
// returned.
TEST(GraphRules, SeriesNameBeforeBendmark)
{
    EXPECT_EQ("Male", SeriesNameBeforeBendmark("Male - 2 Bendmarks"));
    EXPECT_EQ("Observed", SeriesNameBeforeBendmark("Observed"));
    EXPECT_EQ("2 Bendmarks", SeriesNameBeforeBendmark("2 Bendmarks"));   // the word too early: whole text
    EXPECT_EQ("", SeriesNameBeforeBendmark(""));
    EXPECT_EQ("", SeriesNameBeforeBendmark("abcdeBendmark"));
}
