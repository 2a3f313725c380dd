// bmChartView: a widget that shows a chart model through the one chart painter.
#include "ui/output/bmChartView.h"

#include "foundation/BmException.h"
#include "graphs/bmChartPainter.h"

#include <QPainter>

bmChartView::bmChartView(QWidget* pParent) : QWidget(pParent)
{
    setAutoFillBackground(false);
}

void bmChartView::SetChart(bmChartModel* pChart)
{
    m_pChart = pChart;
    update();
}

void bmChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_pChart == nullptr) return;
    try {
        bmChartPainter::Paint(p, QRectF(rect()), *m_pChart);
    } catch (const BmException& e) {
        // A chart that cannot be drawn shows why, in place of the graph.
        p.setPen(Qt::red);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(e.GetErrorMessage()));
    }
}
