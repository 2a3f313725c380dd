// bmChartModel: the text dump of a chart description.
#include "presentation/bmChartModel.h"

#include <cstdio>

namespace {

// Writes a chart description out as plain text, in a fixed order: chart size, title, footnote,
// both axes, legend, then the series with their points. Dump drives this and builds each line from
// small helpers that format numbers, texts and fonts. It only reads the model, so equal models
// give equal text.
std::string num(double d)
{
    char buf[64];
    // Ten significant digits hide binary residue: 0.1 + 0.2 is written as 0.3. Values that differ
    // only beyond the tenth digit look the same.
    std::snprintf(buf, sizeof buf, "%.10g", d);
    return buf;
}

std::string quoted(const std::string& s)
{
    // Line breaks become the two characters \n or \r, so a title of several lines still takes one
    // line of the dump.
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

std::string font(const bmChartFont& f)
{
    return f.sFamily + " " + num(f.dPointSize) + (f.bBold ? " bold" : "");
}

void dumpAxis(std::string& out, const char* sName, const bmChartAxis& a)
{
    out += std::string(sName) + " title " + quoted(a.sTitle) + " min " + num(a.dMinimum) + " max " +
           num(a.dMaximum) + " interval " + num(a.dInterval) + (a.bLogarithmic ? " log" : "") +
           " grid " + (a.bShowGrid ? "1" : "0") + " minor " + num(a.dMinorInterval) + " format " +
           quoted(a.sLabelFormat) + " angle " + num(a.dLabelAngle) + " titlefont " + font(a.titleFont) +
           " labelfont " + font(a.labelFont) + " width " + num(a.dLineWidth) + "\n";
    // Value labels are indented by two blanks below their axis, as points are below their series.
    for (const auto& [d, s] : a.vValueLabels) out += "  label " + num(d) + " " + quoted(s) + "\n";
}

}  // namespace

const char* bmMarkerKindName(bmMarkerKind eKind)
{
    switch (eKind) {
    case bmMarkerKind::None: return "None";
    case bmMarkerKind::Circle: return "Circle";
    case bmMarkerKind::Triangle: return "Triangle";
    case bmMarkerKind::Star4: return "Star4";
    case bmMarkerKind::Cross: return "Cross";
    case bmMarkerKind::Star5: return "Star5";
    case bmMarkerKind::Diamond: return "Diamond";
    case bmMarkerKind::Star6: return "Star6";
    case bmMarkerKind::Square: return "Square";
    case bmMarkerKind::Star10: return "Star10";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "None";
}

std::string bmChartColour::Text() const
{
    // A name wins over the ARGB value, which is then not shown.
    if (IsNamed()) return sName;
    char buf[16];
    // Eight digits with leading zeros, so the default is "#FF000000"; with the terminator that
    // takes 10 of the 16 bytes.
    std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(uArgb));
    return buf;
}

std::string bmChartModel::Dump() const
{
    std::string out;
    out += "chart " + std::to_string(iWidth) + "x" + std::to_string(iHeight) + " " + quoted(sChartText) +
           " border " + num(dAreaBorderWidth) + "\n";
    // Only the exception is written: a visible title carries no word, a hidden one ends in "
    // hidden".
    out += "title " + quoted(title.sText) + " font " + font(title.font) + (title.bVisible ? "" : " hidden") + "\n";
    out += "footnote " + quoted(footnote.sText) + " font " + font(footnote.font) +
           (footnote.bVisible ? "" : " hidden") + "\n";
    dumpAxis(out, "xaxis", xAxis);
    dumpAxis(out, "yaxis", yAxis);
    out += "legend " + std::string(legend.bVisible ? "shown" : "hidden") + " location " +
           std::to_string(static_cast<int>(legend.eLocation)) + " at " + num(legend.dX) + "," + num(legend.dY) +
           " font " + font(legend.font) + "\n";
    out += "serieslabels font " + font(seriesLabelFont) + "\n";
    // The number is the index in vSeries and counts the skipped series too: if series 1 is empty,
    // the dump shows 0 and then 2.
    for (size_t i = 0; i < vSeries.size(); ++i) {
        const bmChartSeries& s = vSeries[i];
        if (s.vPoints.empty()) continue;  // empty series draw nothing and are left out
        out += "series " + std::to_string(i) + " " + quoted(s.sName) + (s.eKind == bmChartSeries::POINTS ? " points" : " line") +
               " colour " + s.colour.Text() + " marker " + bmMarkerKindName(s.eMarker) + " size " +
               num(s.dMarkerSize) + " width " + num(s.dLineWidth) + (s.bVisible ? "" : " hidden") +
               (s.bInLegend ? " legend " + quoted(s.sLegendText) : " nolegend") + "\n";
        for (const bmChartPoint& p : s.vPoints) {
            out += "  " + num(p.dX) + " " + num(p.dY);
            if (!p.sLabel.empty()) out += " " + quoted(p.sLabel);
            out += "\n";
        }
    }
    return out;
}
