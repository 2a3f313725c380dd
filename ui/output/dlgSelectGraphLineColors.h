// dlgSelectGraphLineColors: the "Select Graph Line Colors" dialog: one line colour per cohort of the multi-view graph.
#pragma once

#include "presentation/bmChartModel.h"
#include "presentation/bmOutputGraphManager.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;

class dlgSelectGraphLineColors : public QDialog {
    Q_OBJECT
public:
    // The chart, the maximum number of bendmarks m (m + 2 series per entry) and the multi-view list.
    dlgSelectGraphLineColors(const bmChartModel& chart, int iMaxBendmarks,
                             const std::vector<MultiView_Cohort_Storage>& vList, QWidget* pParent = nullptr);
    // The chosen index into the colour list, one per drop-down, in order (set on OK).
    const std::vector<int>& GetColorIndexList() const { return m_vChosen; }
    int GetNumRows() const { return static_cast<int>(m_vCombos.size()); }
    QLabel* GetRowLabel(int i) const { return m_vLabels[static_cast<size_t>(i)]; }
    QComboBox* GetRowCombo(int i) const { return m_vCombos[static_cast<size_t>(i)]; }
    void accept() override;

private:
    std::vector<QLabel*> m_vLabels;
    std::vector<QComboBox*> m_vCombos;
    std::vector<int> m_vChosen;
};
