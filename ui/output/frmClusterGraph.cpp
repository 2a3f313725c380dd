// frmClusterGraph: the "Cluster Graph" window: the best clusters of a cross-cluster run as up to twelve graphs on one log axis.
#include "ui/output/frmClusterGraph.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "graphs/bmChartPainter.h"
#include "ui/output/bmChartView.h"
#include "presentation/bmGraphRules.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

void frmClusterGraph::FindClusterResults(bmCalcHandler* pHandler, int iCohort, int& iFirst, int& iCount)
try {
    iFirst = 0;
    for (int r = 0; r < iCohort; ++r) iFirst += std::max(1, static_cast<int>(pHandler->GetCalcData(iFirst)->GetBestNumClusters()));
    if (iFirst >= pHandler->GetNumCalcData())
        BmException::Generatef("The clusters of cohort %d start at result %d, beyond the %d results of the file.",
                               "frmClusterGraph", iCohort, iFirst, pHandler->GetNumCalcData());
    iCount = pHandler->GetCalcData(iFirst)->GetBestNumClusters();
    iCount = std::clamp(iCount, 1, std::min(MAX_CLUSTERS, pHandler->GetNumCalcData() - iFirst));
} catch (BmException& e) {
    e.AddCallpath("FindClusterResults()", "frmClusterGraph");
    throw;
}

std::string frmClusterGraph::APCLabelText(const bmTable& model)
{
    std::string t;
    char buf[128];
    for (int j = 0; j < model.GetNumLineSegments(); ++j) {
        const bmLineSegment& s = model.GetLineSegment(j);
        std::snprintf(buf, sizeof buf, "%4.2f-%4.2f APC = %4.2f", s.GetRange().GetStart(), s.GetRange().GetEnd(),
                      s.GetAPC().GetValue());
        if (j > 0) t += "\n";
        t += buf;
        if (s.IsAPCSignificant()) t += "*";
    }
    return t;
}

QRectF frmClusterGraph::PlaceAPCLabel(const bmChartModel& chart, const QSizeF& size, int iDpi)
{
    // The layout the chart view paints with, measured on an image of the view's size and resolution.
    QImage scratch(CHART_WIDTH, CHART_HEIGHT, QImage::Format_ARGB32);
    int iDotsPerMeter = static_cast<int>(std::lround(iDpi / 0.0254));
    scratch.setDotsPerMeterX(iDotsPerMeter);
    scratch.setDotsPerMeterY(iDotsPerMeter);
    QPainter painter(&scratch);
    bmChartPainter::Layout L = bmChartPainter::ComputeLayout(painter, QRectF(0, 0, CHART_WIDTH, CHART_HEIGHT), chart);
    return bmChartPainter::PlaceClearOfData(L, chart, size, CHART_WIDTH / 2.0, L.plot.center().y());
}

frmClusterGraph::frmClusterGraph(bmCalcHandler* pHandler, int iCohort, QWidget* pParent)
    : QWidget(pParent), m_pHandler(pHandler)
{
    setWindowTitle("Cluster Graph");
    int iFirst = 0;
    FindClusterResults(pHandler, iCohort, iFirst, m_iCharts);
    m_GraphManager.SetCalcHandler(pHandler);

    double dLow = INFINITY, dHigh = -INFINITY;
    std::string sFootnote;
    for (int i = 0; i < m_iCharts; ++i) {
        bmChartModel& chart = m_vCharts[static_cast<size_t>(i)];
        chart.iWidth = CHART_WIDTH;
        chart.iHeight = CHART_HEIGHT;
        m_GraphManager.SetGraph(&chart);
        m_GraphManager.CreateBaseGraph();
        const bmCalcData* d = pHandler->GetCalcData(iFirst + i);
        std::string sName = d->GetCohortLabelLastVar(0) ? d->GetCohortLabelLastVar(0) : "";
        m_GraphManager.GenerateGraph(false, iFirst + i, m_iCharts, -1, -1, -1, {-1, -1, -1, -1, -1, -1}, sName, {}, false);
        chart.legend.bVisible = false;
        if (i == 0) {
            sFootnote = chart.footnote.sText.substr(0, chart.footnote.sText.find_first_of("\r\n"));
        }
        chart.footnote.bVisible = false;
        chart.xAxis.dInterval = bmGraphRules::ClusterXInterval(chart.xAxis.dMaximum - chart.xAxis.dMinimum);
        for (const bmChartSeries& s : chart.vSeries)
            for (const bmChartPoint& p : s.vPoints)
                if (p.dY > 0 && std::isfinite(p.dY)) dLow = std::min(dLow, p.dY), dHigh = std::max(dHigh, p.dY);
    }
    // One logarithmic Y axis for all charts, so that the clusters compare at a glance.
    bmGraphRules::ClusterLogAxis axis = bmGraphRules::ClusterSharedLogAxis(std::isfinite(dLow) ? dLow : 1.0,
                                                                          std::isfinite(dHigh) ? dHigh : 10.0);
    for (int i = 0; i < m_iCharts; ++i) {
        bmChartAxis& y = m_vCharts[static_cast<size_t>(i)].yAxis;
        y.bLogarithmic = true;
        y.dMinimum = axis.dMinimum;
        y.dMaximum = axis.dMaximum;
        y.dInterval = 1;
        y.dMinorInterval = 1;
    }

    bmGraphRules::WindowSize size = bmGraphRules::ClusterWindowSize(m_iCharts);
    setFixedSize(size.iWidth, size.iHeight);
    for (int i = 0; i < m_iCharts; ++i) {
        int r = i / 4, c = i % 4;
        bmChartView* v = new bmChartView(this);
        v->setGeometry(8 + c * (CHART_WIDTH + 5), 8 + r * (CHART_HEIGHT + 5), CHART_WIDTH, CHART_HEIGHT);
        v->SetChart(&m_vCharts[static_cast<size_t>(i)]);
        m_vViews[static_cast<size_t>(i)] = v;
        const bmCalcData* d = pHandler->GetCalcData(iFirst + i);
        int iModel = d->GetBestFitModelIndex();
        QLabel* l = new QLabel(this);
        if (d->GetIsThisAGoodCohort() && iModel >= 0 && iModel < d->GetNumModels())
            l->setText(QString::fromStdString(APCLabelText(d->GetModel(iModel))));
        l->setAlignment(Qt::AlignCenter);
        // A light box that lets the grid show through and passes mouse clicks to the chart.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setStyleSheet("QLabel { background: rgba(255,255,255,110); font-size: 8pt; }");
        l->adjustSize();
        // Centred across its chart, at the height nearest the chart's middle where it
        // covers none of the cluster's points and lines.
        QRect g = v->geometry();
        QRectF box = PlaceAPCLabel(m_vCharts[static_cast<size_t>(i)], QSizeF(l->size()), v->logicalDpiX());
        l->move(g.left() + static_cast<int>(std::lround(box.left())), g.top() + static_cast<int>(std::lround(box.top())));
        m_vAPCLabels[static_cast<size_t>(i)] = l;
    }
    int iRows = (m_iCharts + 3) / 4;
    int iBottom = 8 + iRows * CHART_HEIGHT + (iRows - 1) * 5;
    m_pFootnote = new QLabel(QString::fromStdString(sFootnote), this);
    m_pFootnote->setGeometry(8, iBottom + 6, size.iWidth - 130, 40);
    m_pFootnote->setWordWrap(true);
    m_pShowAPCs = new QCheckBox("Show APCs", this);
    m_pShowAPCs->setChecked(true);
    m_pShowAPCs->setGeometry(size.iWidth - 115, iBottom + 10, 105, 24);
    connect(m_pShowAPCs, &QCheckBox::toggled, this, &frmClusterGraph::showAPCs);
}

frmClusterGraph::~frmClusterGraph() = default;

void frmClusterGraph::showAPCs(bool bShow)
{
    for (int i = 0; i < m_iCharts; ++i) m_vAPCLabels[static_cast<size_t>(i)]->setVisible(bShow);
}
