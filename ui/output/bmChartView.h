// bmChartView: a widget that shows a chart model through the one chart painter.
#pragma once

#include "presentation/bmChartModel.h"

#include <QWidget>

class bmChartView : public QWidget {
    Q_OBJECT
public:
    explicit bmChartView(QWidget* pParent = nullptr);
    // The model shown; the view keeps a pointer (not owned) and repaints on Refresh.
    void SetChart(bmChartModel* pChart);
    bmChartModel* GetChart() const { return m_pChart; }
    void Refresh() { update(); }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bmChartModel* m_pChart = nullptr;
};
