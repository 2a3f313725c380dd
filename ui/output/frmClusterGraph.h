// frmClusterGraph: the "Cluster Graph" window: the best clusters of a cross-cluster run as up to twelve graphs on one log axis.
#pragma once

#include "presentation/bmChartModel.h"
#include "presentation/bmOutputGraphManager.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class bmCalcHandler;
class bmChartView;
class QCheckBox;
class QLabel;

class frmClusterGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr int MAX_CLUSTERS = 12;
    static constexpr int CHART_WIDTH = 350;
    static constexpr int CHART_HEIGHT = 300;

    frmClusterGraph(bmCalcHandler* pHandler, int iCohort, QWidget* pParent = nullptr);
    ~frmClusterGraph() override;

    // The first cluster result of the cohort and the number of its clusters: the clusters
    // follow the cohort results, each earlier cohort taking as many results as its best
    // number of clusters.
    static void FindClusterResults(bmCalcHandler* pHandler, int iCohort, int& iFirst, int& iCount);
    // The APC lines of a model: "%4.2f-%4.2f APC = %4.2f" per segment, "*" when significant.
    static std::string APCLabelText(const bmTable& model);

    int GetNumCharts() const { return m_iCharts; }
    const bmChartModel& GetChart(int i) const { return m_vCharts[static_cast<size_t>(i)]; }
    QLabel* GetAPCLabel(int i) const { return m_vAPCLabels[static_cast<size_t>(i)]; }
    bmChartView* GetChartView(int i) const { return m_vViews[static_cast<size_t>(i)]; }
    // Where an APC label of the given size goes on a chart, in the chart's pixels: centred
    // across it, at the height nearest its plot's middle that covers no point nor line.
    static QRectF PlaceAPCLabel(const bmChartModel& chart, const QSizeF& size, int iDpi);
    QLabel* GetFootnoteLabel() const { return m_pFootnote; }
    QCheckBox* GetShowAPCsBox() const { return m_pShowAPCs; }

private:
    void showAPCs(bool bShow);

    bmCalcHandler* m_pHandler;
    bmOutputGraphManager m_GraphManager;
    std::array<bmChartModel, MAX_CLUSTERS> m_vCharts;
    std::array<bmChartView*, MAX_CLUSTERS> m_vViews{};
    std::array<QLabel*, MAX_CLUSTERS> m_vAPCLabels{};
    QLabel* m_pFootnote = nullptr;
    QCheckBox* m_pShowAPCs = nullptr;
    int m_iCharts = 0;
};
