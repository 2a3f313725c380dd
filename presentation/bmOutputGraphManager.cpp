// bmOutputGraphManager: builds the chart model of the bendmark graph of a cohort, a pair, the sub-models of a run or several models.
#include "presentation/bmOutputGraphManager.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "foundation/BmFormat.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"
#include "presentation/bmAAPCTools.h"
#include "presentation/bmGraphRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Returns an empty string when the text holds nothing but blanks, tabs or line ends; that case is
// tested first because substr throws on a start of npos. The argument must not be null.
std::string trimmed(const char* s)
{
    std::string t = s;
    size_t b = t.find_first_not_of(" \t\r\n");
    size_t e = t.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
}

// printf "%14.<n>f" without its blanks; a negative precision gives the shortest form.
std::string fixed(double d, int iDecimals)
{
    // A negative precision hands the whole job to the axis number formatter, so legends and axes
    // share the same shortest form.
    if (iDecimals < 0) return bmGraphRules::FormatAxisNumber("", d);
    char buf[128];
    // Decimals stop at 15, and the width of 14 only adds leading blanks, which trimmed() removes:
    // 2.5 with 2 decimals becomes "2.50".
    std::snprintf(buf, sizeof buf, "%14.*f", std::min(iDecimals, 15), d);
    return trimmed(buf);
}

// Accepts the text only when the number takes up all of it apart from outer blanks: "12.5 " gives
// 12.5, while "12a", "" and "inf" fail. For "12a" d is already overwritten with 12, so callers may
// use d only after a true result.
bool parseNumber(const std::string& s, double& d)
{
    std::string t = trimmed(s.c_str());
    if (t.empty()) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(d);
}

std::string bendmarkWord(int n) { return std::to_string(n) + (n == 1 ? " Bendmark" : " Bendmarks"); }

}  // namespace

bmOutputGraphManager::bmOutputGraphManager() = default;
bmOutputGraphManager::~bmOutputGraphManager() = default;

// Passes the handler to the base class first, then keeps the run kind and the session settings in
// members. Those are copies: after a change in the session this has to be called again, followed
// by a new base graph. Without a handler or session, the log-linear flag and the bendmark limits
// keep their former values.
void bmOutputGraphManager::SetCalcHandler(bmCalcHandler* pHandler)
{
    bmGraphTextServices::SetCalcHandler(pHandler);
    m_pHandler = pHandler;
    m_bJumpCR = IsJumpRun();
    m_bDelay = IsDelayRun();
    m_bComparison = IsComparisonRun();
    if (pHandler == nullptr || pHandler->GetSession() == nullptr) return;
    const bmSession* s = pHandler->GetSession();
    m_bLogLinear = s->GetBool(bmSession::LOG_LINEAR);
    m_iMinBendmarks = s->GetInt(bmSession::MIN_BENDMARKS);
    // A floor of 0 leaves each group at least one line series, the one for segment 0.
    m_iMaxBendmarks = std::max(0, s->GetInt(bmSession::MAX_BENDMARKS));
}

// This is the stride between cohorts in the handler's result numbering. A delay run without jump
// model has 2 results per cohort, so cohort 3 owns results 6 and 7. A pair comparison does not
// count here, unlike in runGroups().
int bmOutputGraphManager::GetSubModelsPerCohort() const
{
    return (m_bJumpCR ? GetCohortOffsetForJCR() : 1) * (m_bDelay ? 2 : 1);
}

// Unpacks the base class's index array into counts and usable flags. Slot 0 doubles as the best
// fit of the first sub-model, and a negative entry marks a slot without a model. The arrays hold
// six entries, so MAX_BENDMARK_INDICES must not exceed six.
void bmOutputGraphManager::GetBestFitBendmarks(int iCohort, int iCompare, int& iBestFit, std::array<int, 6>& vCounts,
                                               std::array<bool, 6>& vUsable) const
{
    int ai[MAX_BENDMARK_INDICES];
    bmGraphTextServices::GetBestFitBendmarks(iCohort, iCompare, ai);
    for (int k = 0; k < MAX_BENDMARK_INDICES; ++k) {
        vCounts[static_cast<size_t>(k)] = ai[k];
        vUsable[static_cast<size_t>(k)] = ai[k] >= 0;
    }
    iBestFit = ai[0];
}

// Number of model groups the run itself draws, used when there is no multiple-model list. The
// combined jump and delay case must be tested first, or the jump test alone would return half the
// groups.
int bmOutputGraphManager::runGroups() const
{
    const int iOffset = GetCohortOffsetForJCR();
    if (m_bJumpCR && m_bDelay) return 2 * iOffset;
    if (m_bJumpCR) return iOffset;
    if (m_bDelay || m_bComparison) return 2;
    return 1;
}

// A filled multiple-model list decides the number of groups, one for each entry; otherwise the run
// does. Errors get this method added to their call path and go on to the caller.
void bmOutputGraphManager::CreateBaseGraph()
try {
    createBaseGraph(m_vMultiView.empty() ? runGroups() : static_cast<int>(m_vMultiView.size()), !m_vMultiView.empty());
} catch (BmException& e) {
    e.AddCallpath("CreateBaseGraph()", "bmOutputGraphManager");
    throw;
}

// Lays out the empty series that fillGroup() later addresses by position: for each group one
// observed series, then segments 0 to m_iMaxBendmarks. With a maximum of 2 that is four series, so
// the second group starts at index 4. GetSeriesPerGroup() has to agree with this layout. Needs a
// handler as well as a chart, since the display options are read at the end.
void bmOutputGraphManager::createBaseGraph(int iGroups, bool bForList)
{
    if (m_pChart == nullptr) BmException::Generate("No chart is set for the graph.", "bmOutputGraphManager");
    m_iGroups = iGroups;
    // Must be stored before applyDisplaySettings() runs, which picks the observed markers by it.
    m_bBaseForList = bForList;

    bmChartModel& m = *m_pChart;
    // The size belongs to the caller, so it is carried over the reset that wipes everything else,
    // earlier points, titles and colours included.
    int w = m.iWidth, h = m.iHeight;
    m = bmChartModel();
    m.iWidth = w;
    m.iHeight = h;
    m.sChartText = "BendMark Graph";
    m.title.font = {"Verdana", 9.75, true};
    // The line counter runs on across groups, so the second group continues the colour list
    // instead of repeating it: with a maximum of 2 its first segment takes colour 3.
    int iLine = 0;
    for (int g = 0; g < m_iGroups; ++g) {
        bmChartSeries obs;
        obs.sName = "Observed" + std::to_string(g + 1);
        obs.eKind = bmChartSeries::POINTS;
        obs.sLegendText = "Observed";
        // Colour, marker and size are starting values; applyDisplaySettings() replaces marker and
        // size, and the colour only in the black scheme.
        obs.colour = bmChartColour::Named("DarkRed");
        obs.eMarker = g == 0 ? bmMarkerKind::Circle : bmMarkerKind::Triangle;
        obs.dMarkerSize = 4;
        m.vSeries.push_back(obs);
        for (int k = 0; k <= m_iMaxBendmarks; ++k, ++iLine) {
            bmChartSeries line;
            line.sName = "Group" + std::to_string(g + 1) + "Segment" + std::to_string(k);
            line.eKind = bmChartSeries::LINE;
            line.colour = bmChartColour::Named(bmGraphRules::ColourName(iLine));
            m.vSeries.push_back(line);
        }
    }
    applyDisplaySettings();
}

// Lays the user's options over the series just built. It finds a series' group by its position, so
// it must run after all series have been added.
void bmOutputGraphManager::applyDisplaySettings()
{
    const GraphDisplayOptions* o = m_pHandler->GetGraphDisplayOptions();
    bmChartModel& m = *m_pChart;
    // Scheme 1 turns points and lines black, scheme 2 gives the lines one chosen colour and leaves
    // the points alone, and other values keep the colours of the base graph.
    int iScheme = o->GetRegInt(GraphDisplayOptions::REG_COLOR);
    double dMarker = std::clamp(o->GetRegInt(GraphDisplayOptions::REG_SYMBOL_SIZE), 0, 20);
    double dWidth = std::clamp(o->GetRegInt(GraphDisplayOptions::REG_LINE_WIDTH), 0, 10);
    bmMarkerKind eFirst = bmGraphRules::MarkerFromSymbolCode(o->GetRegInt(GraphDisplayOptions::REG_SYMBOL), bmMarkerKind::Square);
    bmMarkerKind eSecond =
        bmGraphRules::MarkerFromSymbolCode(o->GetRegInt(GraphDisplayOptions::REG_COMP_SYMBOL), bmMarkerKind::Circle);
    bool bGrid = o->GetRegBool(GraphDisplayOptions::REG_SHOW_GRID);
    for (size_t i = 0; i < m.vSeries.size(); ++i) {
        bmChartSeries& s = m.vSeries[i];
        // Integer division turns the position into the group: with four series per group, series 5
        // belongs to group 1.
        int g = static_cast<int>(i) / GetSeriesPerGroup();
        if (s.eKind == bmChartSeries::POINTS) {
            s.dMarkerSize = dMarker;
            // The observed values of the first and second group take the two symbols of
            // the options; further groups the markers of the list, so each stays distinct.
            if (m_bBaseForList) s.eMarker = bmGraphRules::MarkerAt(g);
            else s.eMarker = g == 0 ? eFirst : (g == 1 ? eSecond : bmGraphRules::MarkerAt(g));
            if (iScheme == 1) s.colour = bmChartColour::Named("Black");
        } else {
            s.dLineWidth = dWidth;
            if (iScheme == 1) s.colour = bmChartColour::Named("Black");
            else if (iScheme == 2)
                s.colour = bmChartColour::Argb(static_cast<uint32_t>(o->GetRegInt(GraphDisplayOptions::REG_SINGLE_COLOR)));
        }
    }
    m.xAxis.bShowGrid = m.yAxis.bShowGrid = bGrid;
    std::string sFont = o->GetString(GraphDisplayOptions::FONT_TITLE);
    std::string sFootFont = o->GetString(GraphDisplayOptions::FONT_FOOTNOTE);
    std::string sLegendFont = o->GetString(GraphDisplayOptions::FONT_LEGEND);
    // An empty font name keeps the family the chart already has.
    if (!sFont.empty()) m.seriesLabelFont.sFamily = sFont;
    if (!sFootFont.empty()) m.footnote.font.sFamily = sFootFont;
    if (!sLegendFont.empty()) m.legend.font.sFamily = sLegendFont;
    double dLegendSize = o->GetDouble(GraphDisplayOptions::FONT_LEGEND_SIZE);
    // A size outside 0 to 100 is ignored and the default of the legend stays.
    if (dLegendSize > 0 && dLegendSize < 100) m.legend.font.dPointSize = dLegendSize;
    m.xAxis.sTitle = o->GetString(GraphDisplayOptions::X_AXIS_TITLE);
    m.yAxis.sTitle = o->GetString(GraphDisplayOptions::Y_AXIS_TITLE);
    m.xAxis.dLabelAngle = 0;
}

// Finds the model with the given number of bendmarks, or the best fit for a negative number.
// Returns null for an unusable cohort, no models or a number out of range; callers then draw
// observed values only. The pointer leads into d and is valid only as long as d is.
const bmTable* bmOutputGraphManager::modelOf(const bmCalcData& d, int iBendmarks) const
{
    if (!d.GetIsThisAGoodCohort() || d.GetNumModels() == 0) return nullptr;
    // Models are stored from the minimum number of bendmarks upwards: with a minimum of 1, a
    // request for 3 gives index 2. A request below the minimum falls back to index 0.
    int iIndex = iBendmarks < 0 ? d.GetBestFitModelIndex() : std::max(0, iBendmarks - m_iMinBendmarks);
    if (iIndex < 0 || iIndex >= d.GetNumModels()) return nullptr;
    return &d.GetModel(iIndex);
}

// Builds a text such as "1975-1984 Slope = 0.52*" for one segment, where the range is optional and
// the star marks significance.
std::string bmOutputGraphManager::segmentLegend(const bmTable& model, int iSegment) const
{
    const GraphDisplayOptions* o = m_pHandler->GetGraphDisplayOptions();
    const bmLineSegment& seg = model.GetLineSegment(iSegment);
    std::string t;
    if (o->GetRegBool(GraphDisplayOptions::REG_SHOW_APC_RANGES)) {
        int iRange = o->GetRegInt(GraphDisplayOptions::REG_APC_SEGMENT_PREC);
        t = fixed(seg.GetRange().GetStart(), iRange) + "-" + fixed(seg.GetRange().GetEnd(), iRange) + " ";
    }
    int iPrec = o->GetRegInt(GraphDisplayOptions::REG_LEGEND_PREC);
    // A log-linear model reports its percent change with the significance flag stored in the
    // segment; a linear one reports the slope and tests it here against the session's alpha.
    if (m_bLogLinear) {
 t += std::string(GetAPCAbbreviation().GetCString()) + " = " + fixed(seg.GetAPC().GetValue(), iPrec);
        if (seg.IsAPCSignificant()) t += "*";
    } else {
        t += "Slope = " + fixed(seg.GetSlope().GetBHat(), iPrec);
        if (seg.IsSlopeSignificant(m_pHandler->GetSession()->GetDouble(bmSession::APC_ALPHA))) t += "*";
    }
    return t;
}

// Title wording for a group: the bendmark count, or "Observed" when no model is drawn.
std::string bmOutputGraphManager::modelPart(const Group& g) const
{
    if (g.pModel == nullptr) return "Observed";
    return bendmarkWord(g.pModel->GetNumBendmarks());
}

// Puts one model into the series block of its group. Each matrix row holds X, the observed and the
// fitted value; observed values go to the first series, fitted ones to the current segment's. The
// base graph must already have room for iGroup, because series are reached by index without a
// check.
void bmOutputGraphManager::fillGroup(int iGroup, const Group& g, bool bMultiView, int iEntry)
{
    bmChartModel& m = *m_pChart;
    const GraphDisplayOptions* o = m_pHandler->GetGraphDisplayOptions();
    size_t iFirst = static_cast<size_t>(iGroup) * GetSeriesPerGroup();
    bmChartSeries& obs = m.vSeries[iFirst];
    obs.sLegendText = g.sName.empty() ? "Observed" : g.sName + " - Observed";
    // In a multiple-model graph the name already tells cohort and model, so it stands without the
    // "Observed" suffix.
    if (bMultiView) obs.sLegendText = g.sName;
    const bmTable* pModel = g.pModel;
    const bmTable* pData = pModel;
    // With no model to draw, the first model of the result still supplies the observed values from
    // its matrix.
    if (pData == nullptr && g.pData != nullptr && g.pData->GetNumModels() > 0) pData = &g.pData->GetModel(0);
    // Nothing to read from: the group's series stay empty, and the last point further down is not
    // added either.
    if (pData == nullptr) return;
    const Matrix& G = pData->GetGraphMatrix();
    int iNB = pModel ? pModel->GetNumBendmarks() : 0;
    if (iNB > MAX_GRAPH_BENDMARKS)
        BmException::Generatef("Graph can only support up to %d bendmarks.", "bmOutputGraphManager", MAX_GRAPH_BENDMARKS);
    bool bLabels = o->GetRegBool(GraphDisplayOptions::REG_BENDMARK_LABELS);
    int iXDec = o->GetInt(GraphDisplayOptions::X_AXIS_PRECISION);
    int iSeg = 0, iNext = 0;
    for (int r = 1; r <= G.Nrows(); ++r) {
        double x = G(r, 1);
        // A narrow matrix lacks the observed or fitted column; the missing marker makes the tests
        // below skip that value.
        double y = G.Ncols() >= 2 ? G(r, 2) : bmGraphRules::MISSING_VALUE;
        double f = G.Ncols() >= 3 ? G(r, 3) : bmGraphRules::MISSING_VALUE;
        if (bmGraphRules::IsDrawnValue(y)) obs.vPoints.push_back({x, y, ""});
        if (pModel == nullptr || !bmGraphRules::IsDrawnValue(f)) continue;
        // The cap keeps a model with more segments than the chart allows inside its own block; a
        // higher index would write into the observed series of the next group.
        bmChartSeries& cur = m.vSeries[iFirst + 1 + std::min(iSeg, m_iMaxBendmarks)];
        cur.vPoints.push_back({x, f, ""});
        // Bendmarks are matched in ascending order, one at a time, with a tolerance relative to X:
        // at X = 1990 it is about 0.000002. This absorbs rounding differences between the matrix
        // and the stored bendmark.
        if (iNext < iNB && std::fabs(x - pModel->GetBendmark(iNext).GetValue()) <= 1e-9 * std::max(1.0, std::fabs(x))) {
            ++iNext;
            iSeg = iNext;
            bmChartPoint bp{x, f, ""};
            if (bLabels) {
                // Gives for example "Bendmark 1:  1984", or "Bendmark 1/2:  1984" in a
                // multiple-model graph, where the total tells the models apart.
                bp.sLabel = "Bendmark " + std::to_string(iNext) + (bMultiView ? "/" + std::to_string(iNB) : "") +
                            ":  " + fixed(x, iXDec);
                if (!g.sName.empty()) bp.sLabel = g.sName + " - " + bp.sLabel;
            }
            // The bendmark point was already added as the end of the old segment; adding it again
            // as the start of the new one joins the two lines without a gap. The label sits on
            // this second copy only.
            m.vSeries[iFirst + 1 + std::min(iSeg, m_iMaxBendmarks)].vPoints.push_back(bp);
        }
    }
    if (pModel != nullptr) {
        // Both limits are needed: the chart may have more series than the model has segments, or
        // fewer.
        for (int k = 0; k <= m_iMaxBendmarks && k < pModel->GetNumLineSegments(); ++k) {
            bmChartSeries& s = m.vSeries[iFirst + 1 + k];
            s.sLegendText = (g.sName.empty() ? "" : g.sName + ": ") + segmentLegend(*pModel, k);
        }
        // Comparability ratios: the estimate joins the legend of the model's first segment.
        if (g.pData != nullptr && g.pData->IsCohortComparabilityRun()) {
            std::string sRatio = "\nCR Estimate = " +
                                 fixed(pModel->GetComparabilityRatio(), o->GetRegInt(GraphDisplayOptions::REG_CR_ESTIMATE_PREC));
            if (pModel->GetComparabilityIsSig()) sRatio += "~";
            // Has to follow the loop above, which assigns the legend text afresh and would wipe
            // the ratio.
            m.vSeries[iFirst + 1].sLegendText += sRatio;
        }
    }
    // The excluded last point of the cohort joins its observed values.
    if (g.iLastValueCohort >= 0) {
        BmVector<LastYValue> v = m_pHandler->GetSession()->GetLastYValueVector();
        // The session's list may be shorter than the number of cohorts; a cohort beyond its end
        // gets no extra point.
        if (g.iLastValueCohort < static_cast<int>(v.GetNumElements())) {
            const LastYValue& lv = v.GetElement(static_cast<uint32_t>(g.iLastValueCohort));
            double lx, ly;
            if (parseNumber(lv.sIndepValue.GetCString(), lx) && parseNumber(lv.sDepValue.GetCString(), ly))
                obs.vPoints.push_back({lx, ly, ""});
        }
    }
    (void)iEntry;
}

// Collects the data range of the given results and turns it into axis limits through the shared
// graph rules. All models of a result count, not just the one drawn, so the scale does not jump
// when another number of bendmarks is chosen.
void bmOutputGraphManager::setAxes(const std::vector<const bmCalcData*>& vResults, const std::vector<int>& vLastValueCohorts)
{
    bmChartModel& m = *m_pChart;
    const GraphDisplayOptions* o = m_pHandler->GetGraphDisplayOptions();
    double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY, yPos = INFINITY;
    auto addY = [&](double y) {
        if (!bmGraphRules::IsDrawnValue(y)) return;
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
        // The smallest positive value is kept apart, since a logarithmic axis cannot start at zero
        // or below.
        if (y > 0) yPos = std::min(yPos, y);
    };
    for (const bmCalcData* d : vResults) {
        if (d == nullptr) continue;
        for (int k = 0; k < d->GetNumModels(); ++k) {
            const Matrix& G = d->GetModel(k).GetGraphMatrix();
            for (int r = 1; r <= G.Nrows(); ++r) {
                double x = G(r, 1);
                if (std::isfinite(x)) xMin = std::min(xMin, x), xMax = std::max(xMax, x);
                if (G.Ncols() >= 2) addY(G(r, 2));
                if (G.Ncols() >= 3) addY(G(r, 3));
            }
        }
    }
    BmVector<LastYValue> vLast = m_pHandler->GetSession()->GetLastYValueVector();
    // The excluded last points are not in the matrices, so they widen the range separately;
    // otherwise they could fall outside the axes.
    for (int c : vLastValueCohorts) {
        if (c < 0 || c >= static_cast<int>(vLast.GetNumElements())) continue;
        double lx, ly;
        const LastYValue& lv = vLast.GetElement(static_cast<uint32_t>(c));
        if (parseNumber(lv.sIndepValue.GetCString(), lx) && parseNumber(lv.sDepValue.GetCString(), ly)) {
            xMin = std::min(xMin, lx), xMax = std::max(xMax, lx);
            addY(ly);
        }
    }
    // Without a single finite value the range would remain infinite, so the axis falls back to 0
    // to 1.
    if (!std::isfinite(xMin)) xMin = 0, xMax = 1;
    if (!std::isfinite(yMin)) yMin = 0, yMax = 1;

    bmGraphRules::XAxisInput xi;
    xi.dDataMin = xMin;
    xi.dDataMax = xMax;
    xi.bUserScale = o->GetInt(GraphDisplayOptions::X_AXIS_SCALE) == 1;
    xi.dUserMin = o->GetDouble(GraphDisplayOptions::X_AXIS_MIN);
    xi.dUserMax = o->GetDouble(GraphDisplayOptions::X_AXIS_MAX);
    xi.dUserInterval = o->GetDouble(GraphDisplayOptions::X_AXIS_STEP);
    bmGraphRules::AxisRange xr = bmGraphRules::ComputeXAxis(xi);
    m.xAxis.dMinimum = xr.dMinimum;
    m.xAxis.dMaximum = xr.dMaximum;
    m.xAxis.dInterval = xr.dInterval;
    int iXDec = o->GetInt(GraphDisplayOptions::X_AXIS_PRECISION);
    // Precision 2 gives the format "F2"; a negative one leaves the format empty.
    m.xAxis.sLabelFormat = iXDec >= 0 ? "F" + std::to_string(std::min(iXDec, 15)) : "";
    m.xAxis.vValueLabels.clear();
    m.xAxis.dLabelAngle = 0;
    const bmVariable* pX = m_pHandler->GetSession()->GetBMVar(bmSession::VAR_INDEPENDENT);
    if (o->GetBool(GraphDisplayOptions::X_AXIS_VALUE_LABELS) && pX != nullptr && pX->HasFormat()) {
        // The format's labels at every ceil(interval)-th line, placed at the line's value.
        const BmFormat* f = pX->GetFormat();
        // The step must be at least 1, or the loop below would not advance.
        int iStep = bmGraphRules::ValueLabelStep(m.xAxis.dInterval);
        for (int32_t i = 0; i < f->GetNumLines(); i += iStep) {
            std::string sValue = trimmed(f->GetValue(i).GetCString());
            double dValue;
            // Only the leading number counts here, unlike in parseNumber(): a value of "1975-1979"
            // puts its label at 1975. Lines that do not begin with a number get no label.
            auto r = std::from_chars(sValue.data(), sValue.data() + sValue.size(), dValue);
            if (r.ec != std::errc() || !std::isfinite(dValue)) continue;
            std::string sText = f->GetDisplayLabel(i).GetCString();
            if (sText.empty()) sText = f->GetLabel(i).GetCString();
            m.xAxis.vValueLabels.emplace_back(dValue, sText);
        }
        // The chosen angle applies to value labels only; plain numbers keep the angle of 0 set
        // above.
        m.xAxis.dLabelAngle = std::clamp(o->GetInt(GraphDisplayOptions::X_AXIS_LABEL_ANGLE), -90, 90);
    }

    bmGraphRules::YAxisInput yi;
    yi.dDataMin = yMin;
    yi.dDataMax = yMax;
    // Zero stands for "no positive value" and is what switches the logarithmic scale off below.
    yi.dSmallestPositive = std::isfinite(yPos) ? yPos : 0.0;
    yi.iMode = o->GetInt(GraphDisplayOptions::Y_AXIS_SCALE);
    yi.bLog = o->GetBool(GraphDisplayOptions::LOG_Y_AXIS);
    yi.bFromZero = o->GetBool(GraphDisplayOptions::Y_AXIS_ZERO);
    yi.dUserMin = o->GetDouble(GraphDisplayOptions::Y_AXIS_MIN);
    yi.dUserMax = o->GetDouble(GraphDisplayOptions::Y_AXIS_MAX);
    yi.dUserInterval = o->GetDouble(GraphDisplayOptions::Y_AXIS_STEP);
    int iDep = m_pHandler->GetSession()->GetInt(bmSession::DEP_VAR_TYPE);
    yi.eResponse = iDep == bmSession::DEP_PROPORTION ? bmGraphRules::RESPONSE_PROPORTION
                   : iDep == bmSession::DEP_PERCENT  ? bmGraphRules::RESPONSE_PERCENT
                                                     : bmGraphRules::RESPONSE_OTHER;
    bmGraphRules::AxisRange yr = bmGraphRules::ComputeYAxis(yi);
    // The option alone is not enough: with no positive value the axis stays linear.
    m.yAxis.bLogarithmic = yi.bLog && yi.dSmallestPositive > 0.0;
    m.yAxis.dMinimum = yr.dMinimum;
    m.yAxis.dMaximum = yr.dMaximum;
    m.yAxis.dInterval = yr.dInterval;
    m.yAxis.dMinorInterval = m.yAxis.bLogarithmic ? 1.0 : 0.0;
    // Comes last because the format is derived from the limits just stored.
    SetYAxisLabelFormat();
}

// Reads the limits from the chart, so it has to be called again after the Y limits change.
void bmOutputGraphManager::SetYAxisLabelFormat()
{
    bmChartModel& m = *m_pChart;
    m.yAxis.sLabelFormat = bmGraphRules::YAxisLabelFormat(
        m_pHandler->GetGraphDisplayOptions()->GetInt(GraphDisplayOptions::Y_AXIS_PRECISION), m.yAxis.dMinimum,
        m.yAxis.dMaximum);
}

void bmOutputGraphManager::setLegend()
{
    const GraphDisplayOptions* o = m_pHandler->GetGraphDisplayOptions();
    bmChartLegend& L = m_pChart->legend;
    L.bVisible = o->GetRegBool(GraphDisplayOptions::REG_SHOW_LEGEND);
    int iLoc = o->GetRegInt(GraphDisplayOptions::REG_LEGEND_LOCATION);
    // The stored number is limited to 0 to 4 before the cast, so that a stray option value cannot
    // yield a location outside that range.
    L.eLocation = static_cast<bmChartLegend::Location>(std::clamp(iLoc, 0, 4));
    L.dX = o->GetRegInt(GraphDisplayOptions::REG_LEGEND_X);
    L.dY = o->GetRegInt(GraphDisplayOptions::REG_LEGEND_Y);
}

// Collects the models to draw as groups, then fills title, footnote, series, axes and legend from
// them. The groups come from the multiple-model list, a cohort pair, the sub-models of a jump or
// delay run, or one cohort, tested in that order. In vSub a negative number means that no model is
// chosen for that place.
void bmOutputGraphManager::GenerateGraph(bool bMultiView, int iCohort, int /*iCohortCount*/, int iCompareCohort,
                                         int iRelationship, int iBendmark, const std::array<int, 6>& vSub,
                                         const std::string& sCohortName, const std::array<std::string, 6>& vSubNames,
                                         bool bHighResolution)
try {
    if (m_pChart == nullptr || m_pHandler == nullptr)
        BmException::Generate("No chart or result server is set for the graph.", "bmOutputGraphManager");
    bmChartModel& m = *m_pChart;
    const GraphDisplayOptions* o = m_pHandler->GetGraphDisplayOptions();
    // Drops the results of the previous call. Groups and vResults hold plain pointers into the
    // results collected here, so these must stay in place until the graph is finished.
    m_vOwned.clear();
    auto own = [&](bmCalcData* p) {
        m_vOwned.emplace_back(p);
        return p;
    };
    std::vector<Group> vGroups;
    std::vector<const bmCalcData*> vResults;
    std::vector<int> vLastValue;
    bool bEmpirical = false;
    int iS = GetSubModelsPerCohort();

    // Loads one result by its index in the handler and wraps it as a group. The result also joins
    // vResults, so it counts for the axes even if the group is hidden later.
    auto plainGroup = [&](int iResult, int iBm, const std::string& sName, int iLastCohort) {
        bmCalcData* d = own(new bmCalcData());
        m_pHandler->GetCohortCalcData(iResult, d);
        Group g;
        g.pData = d;
        g.pModel = modelOf(*d, iBm);
        g.bUsable = d->GetIsThisAGoodCohort();
        g.sName = sName;
        g.iLastValueCohort = iLastCohort;
        vResults.push_back(d);
        // The distance from the first model gives the model's index, which relies on the models
        // lying next to each other in memory. One model with the empirical method is enough to
        // change the footnote.
        if (g.pModel != nullptr && m_pHandler->GetUseEmpirical(iResult, static_cast<int>(g.pModel - &d->GetModel(0))))
            bEmpirical = true;
        return g;
    };

    // The chart holds one group of series per model drawn: every entry of the multiple-model
    // list, or the run's own groups. A chart built for another count (the list grew or shrank
    // since the base graph was made, or an image of one cohort follows the multiple-model
    // view) is rebuilt first, or the models beyond its groups would not be drawn.
    const bool bDrawList = bMultiView && !m_vMultiView.empty();
    const int iGroupsNeeded = bDrawList ? static_cast<int>(m_vMultiView.size()) : runGroups();
    // The last test also catches a chart that was exchanged or emptied since the base graph was
    // made, whose series would be too few for the indexes used below.
    if (m_iGroups != iGroupsNeeded || m_bBaseForList != bDrawList ||
        static_cast<int>(m.vSeries.size()) < iGroupsNeeded * GetSeriesPerGroup())
        createBaseGraph(iGroupsNeeded, bDrawList);

    std::string sSubLine;
    if (bDrawList) {
        for (const MultiView_Cohort_Storage& e : m_vMultiView)
            vGroups.push_back(plainGroup(e.giCohortIndex, e.giBendmarkIndex,
                                         std::string(e.gsCohortName.GetCString()) + " - " + e.gsItemName.GetCString(), -1));
    } else if (m_bComparison && iCompareCohort >= 0) {
        // Elements 0 and 1 are the two cohorts and element 2, if present, their combined model.
        BmVector<bmCalcData*> v;
        m_pHandler->GetCalcDataVector(iCohort, iCompareCohort, &v);
        for (uint32_t k = 0; k < v.GetNumElements(); ++k) own(v.GetElement(k));
        // Each line is named by what tells the two cohorts apart: the by-variable values in
        // which their labels differ (the whole label when none does).
        std::array<std::string, 2> names;
        // Labels "Male, White" and "Female, White" give the names "Male" and "Female"; differences
        // in several variables are joined by " / ".
        if (v.GetNumElements() >= 2) {
            const BmVector<BmString> a = v.GetElement(0)->GetCohortLabel(), b = v.GetElement(1)->GetCohortLabel();
            for (uint32_t i = 0; i < a.GetNumElements() || i < b.GetNumElements(); ++i) {
                const std::string pa = i < a.GetNumElements() ? trimmed(a.GetElement(i).GetCString()) : "";
                const std::string pb = i < b.GetNumElements() ? trimmed(b.GetElement(i).GetCString()) : "";
                if (pa == pb) continue;
                names[0] += (names[0].empty() ? "" : " / ") + pa;
                names[1] += (names[1].empty() ? "" : " / ") + pb;
            }
            // Identical labels leave both names empty, so the full labels are used and the legend
            // still has a text.
            if (names[0].empty() && names[1].empty())
                for (uint32_t k = 0; k < 2; ++k) {
                    const BmVector<BmString> p = v.GetElement(k)->GetCohortLabel();
                    for (uint32_t i = 0; i < p.GetNumElements(); ++i)
                        names[k] += (i ? " / " : "") + trimmed(p.GetElement(i).GetCString());
                }
        }
        if (iRelationship == 0 && v.GetNumElements() >= 3) {
            // The combined model of the pair: its graph matrix holds both members one after
            // the other; it is split where X decreases into two curves.
            const bmCalcData* c = v.GetElement(2);
            vResults.push_back(c);
            const bmTable* pModel = modelOf(*c, vSub[0] >= 0 ? vSub[0] : -1);
            if (pModel != nullptr) {
                const Matrix& G = pModel->GetGraphMatrix();
                // Starts at the last row, meaning no drop in X was found; the second part is then
                // empty and skipped below.
                int iSplit = G.Nrows();
                // With X running 1975 to 2000 twice in 52 rows, the drop is at row 27, so the
                // split is 26 and the parts are rows 1 to 26 and 27 to 52.
                for (int r = 2; r <= G.Nrows(); ++r)
                    if (G(r, 1) < G(r - 1, 1)) {
                        iSplit = r - 1;
                        break;
                    }
                for (int part = 0; part < 2; ++part) {
                    int r0 = part == 0 ? 1 : iSplit + 1, r1 = part == 0 ? iSplit : G.Nrows();
                    if (r1 < r0) continue;
                    // Each part is a copy of the combined model with its own rows, so both curves
                    // keep the same bendmarks and segment legends.
                    bmTable* t = new bmTable(*pModel);
                    t->SetGraphMatrix(G.Rows(r0, r1));
                    bmCalcData* holder = own(new bmCalcData());
                    holder->AddModel(*t);
                    // The working copy goes away here; the group below therefore points to the
                    // model inside the holder, not to t.
                    delete t;
                    Group g;
                    g.pData = holder;
                    g.pModel = &holder->GetModel(0);
                    g.sName = names[part];
                    vGroups.push_back(g);
                }
            }
            sSubLine = "Combined: " + (pModel ? bendmarkWord(pModel->GetNumBendmarks()) : std::string("Observed"));
        } else {
            for (uint32_t k = 0; k < 2 && k + 1 < v.GetNumElements(); ++k) {
                const bmCalcData* d = v.GetElement(k);
                vResults.push_back(d);
                Group g;
                g.pData = d;
                // The first member shows its given model (or the one asked for, -1 the final
                // selected); the second only when its number of bendmarks is set.
                g.pModel = modelOf(*d, k == 0 ? (vSub[0] >= 0 ? vSub[0] : iBendmark) : vSub[1]);
                g.bShown = k == 0 || vSub[1] >= 0;
                // Without a model the title lists this cohort as "Observed".
                if (!g.bShown) g.pModel = nullptr;
                g.bUsable = d->GetIsThisAGoodCohort();
                g.sName = names[k];
                vGroups.push_back(g);
            }
            // Gives for example "Male: 2 Bendmarks  versus  Female: 1 Bendmark"; "** " in front
            // marks a cohort whose results are not usable.
            std::string a = (vGroups.size() > 0 && !vGroups[0].bUsable ? "** " : "") + (vGroups.empty() ? "" : vGroups[0].sName);
            std::string b = (vGroups.size() > 1 && !vGroups[1].bUsable ? "** " : "") + (vGroups.size() > 1 ? vGroups[1].sName : "");
            sSubLine = a + (vGroups.empty() ? "" : ": " + modelPart(vGroups[0])) + "  versus  " + b +
                       (vGroups.size() > 1 ? ": " + modelPart(vGroups[1]) : "");
        }
    } else if (m_bJumpCR || m_bDelay) {
        std::vector<std::string> vEntries;
        for (int k = 0; k < iS && k < MAX_BENDMARK_INDICES; ++k) {
            // A name from the caller wins; only an empty one is replaced by the standard name of
            // the sub-model.
            std::string sName = vSubNames[k];
            if (sName.empty()) sName = m_bJumpCR && m_bDelay ? GetJCRDelayNonDelayName(k).GetCString()
                                       : m_bJumpCR            ? GetJCRName(k).GetCString()
                                                              : (k == 0 ? "Delay" : "Non-Delay");
            // Results are numbered cohort by cohort: in a delay run with 2 sub-models, cohort 3
            // and k = 1 give result 7.
            Group g = plainGroup(iCohort * iS + k, vSub[k], sName, -1);
            // A sub-model without a number of bendmarks is not shown: its series stay empty
            // and hidden, and the title does not list it.
            g.bShown = vSub[k] >= 0;
            if (!g.bShown) g.pModel = nullptr;
            else vEntries.push_back(sName + ": " + (g.bUsable ? modelPart(g) : std::string("None")));
            vGroups.push_back(g);
        }
        for (size_t i = 0; i < vEntries.size(); ++i) sSubLine += (i ? ", " : "") + vEntries[i];
    } else {
        // The cohort is passed twice on purpose: the group draws its excluded last point, and
        // vLastValue makes room for that point on the axes.
        vGroups.push_back(plainGroup(iCohort, iBendmark, "", iCohort));
        vLastValue.push_back(iCohort);
    }

    // Title: the graph title (or the multi-view text), the cohort, then the models shown.
    std::string sTitle = o->GetString(GraphDisplayOptions::GRAPH_TITLE);
    if (sTitle.empty() && bMultiView && !m_vMultiView.empty()) sTitle = "Multiple Bendmark Models";
    // The models of a multiple-model graph may come from several cohorts: the legend names
    // each; the title names none (the window's current cohort is only one of them).
    std::string sCohort = bDrawList ? std::string() : sCohortName;
    if (!m_sCustomAgeGroupName.empty() && !sCohort.empty()) sCohort += ": " + m_sCustomAgeGroupName;
    if (!sCohort.empty()) sTitle += (sTitle.empty() ? "" : ": ") + sCohort;
    // Only the single-cohort case normally arrives without a second line; it then shows the
    // model's bendmark count. A multiple-model graph gets none, as its legend names each model.
    if (sSubLine.empty() && !(bMultiView && !m_vMultiView.empty()) && !vGroups.empty()) sSubLine = modelPart(vGroups[0]);
    if (!sSubLine.empty()) sTitle += (sTitle.empty() ? "" : "\n") + sSubLine;
    m.title.sText = sTitle;

    // Footnote: APC or slope; unusable groups add their description once.
    m.footnote.sText = m_bLogLinear ? GetAPCFootnote(false, bEmpirical).GetCString() : GetSlopeFootnote().GetCString();
    for (const Group& g : vGroups)
        if (!g.bUsable && g.pData != nullptr) {
            std::string sBad = g.pData->GetCohortBadDescription();
            // Sub-models often share the same description, so the search keeps it from being
            // repeated.
            if (!sBad.empty() && m.footnote.sText.find(sBad) == std::string::npos) m.footnote.sText += "\n" + sBad;
        }

    for (size_t g = 0; g < vGroups.size() && static_cast<int>(g) < m_iGroups; ++g) {
        if (!vGroups[g].bShown) {
            // Hides the observed series together with the lines, so a sub-model that was not
            // chosen leaves no legend entries behind.
            for (int k = 0; k < GetSeriesPerGroup(); ++k) m.vSeries[g * GetSeriesPerGroup() + k].bVisible = false;
            continue;
        }
        fillGroup(static_cast<int>(g), vGroups[g], bMultiView && !m_vMultiView.empty(), static_cast<int>(g));
    }
    // For calculated rates the observed values of an unusable group are not drawn.
    if (m_pHandler->GetSession()->GetBool(bmSession::DEP_VAR_CALCULATED))
        for (size_t g = 0; g < vGroups.size() && static_cast<int>(g) < m_iGroups; ++g)
            if (!vGroups[g].bUsable) m.vSeries[g * GetSeriesPerGroup()].bVisible = false;

    // Explains the "~" that fillGroup() puts behind a significant ratio; the line appears once,
    // however many groups carry the mark.
    bool bAnyCRSig = false;
    for (const Group& g : vGroups)
        if (g.pModel && g.pData && g.pData->IsCohortComparabilityRun() && g.pModel->GetComparabilityIsSig()) bAnyCRSig = true;
    if (bAnyCRSig) {
        m.footnote.sText += "\n~ Significant at level " +
                            bmGraphRules::FormatAxisNumber("", m_pHandler->GetSession()->GetDouble(bmSession::JUMP_CR_ALPHA)) +
                            " for test of Comparability Ratio = 1.";
    }

    // A shown model that failed MADWD screening: the warning takes the footnote's place;
    // in a delay run the final selected models and the cohort's warning when both failed,
    // the footnote and the failing model's warning when one did.
    auto failed = [&](const Group& g) {
        // The order matters: the pointers are tested before the model's bendmark count is read.
        return g.bShown && g.pModel != nullptr && g.pData != nullptr &&
               bmAAPCTools::IsMADWDModelFailedWithBmIndex(m_pHandler, g.pData, g.pModel->GetNumBendmarks());
    };
    if (vGroups.size() == 1 && failed(vGroups[0])) {
        // Replaces the whole text, including descriptions and the ratio note added above, and so
        // has to come after them.
        m.footnote.sText = bmAAPCTools::GetMADWDWarningMessage(m_pHandler, vGroups[0].pModel->GetNumBendmarks()).GetCString();
    } else if (m_bDelay && !m_bJumpCR && vGroups.size() == 2) {
        // Group 0 is the delay model and group 1 the non-delay model; b0 later tells the message
        // which of the two failed.
        bool b0 = failed(vGroups[0]), b1 = failed(vGroups[1]);
        if (b0 && b1) {
            m.footnote.sText = std::string(GetFinalSelectedModelString(iCohort, -1).GetCString()) + "\r\n" +
                               bmAAPCTools::GetMADWDCohortWarningMessage(m_pHandler).GetCString();
        } else if (b0 || b1) {
            const Group& g = b0 ? vGroups[0] : vGroups[1];
            m.footnote.sText += std::string("\r\n") +
                                bmAAPCTools::GetMADWDDelayModelWarningMessage(m_pHandler, g.pModel->GetNumBendmarks(), b0)
                                    .GetCString();
        }
    }

    // Results of hidden sub-models are included, so the axes stay the same whichever sub-models
    // are shown.
    setAxes(vResults, vLastValue);
    setLegend();
    // High-resolution output keeps the font sizes as they are; otherwise they are adapted to the
    // chart size.
    if (!bHighResolution) UpdateFontSizes();
} catch (BmException& e) {
    e.AddCallpath("GenerateGraph()", "bmOutputGraphManager");
    throw;
}

void bmOutputGraphManager::UpdateFontSizes()
{
    if (m_pChart != nullptr) bmGraphRules::ApplyLargeChartFonts(*m_pChart);
}

// Gives each group's lines one colour from the colour list, chosen by the entry at the group's
// position. It must follow the base graph, since rebuilding that resets the colours. Does nothing
// without a chart.
void bmOutputGraphManager::SetCustomGraphColors(const std::vector<int>& vColourIndexes)
{
    if (m_pChart == nullptr) return;
    int iPer = GetSeriesPerGroup();
    for (size_t e = 0; e < vColourIndexes.size(); ++e) {
        // Starts at 1 to leave the observed series its own colour: with four series per group,
        // entry 1 colours series 5 to 7.
        for (int k = 1; k < iPer; ++k) {
            size_t i = e * iPer + k;
            // Entries beyond the groups of the chart are ignored.
            if (i < m_pChart->vSeries.size())
                m_pChart->vSeries[i].colour = bmChartColour::Named(bmGraphRules::ColourName(vColourIndexes[e]));
        }
    }
}
