// dlgSelectGraphLineColors: the "Select Graph Line Colors" dialog: one line colour per cohort of the multi-view graph.
#include "ui/output/dlgSelectGraphLineColors.h"

#include "app/bmWheelGuard.h"
#include "presentation/bmGraphRules.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

dlgSelectGraphLineColors::dlgSelectGraphLineColors(const bmChartModel& chart, int iMaxBendmarks,
                                                   const std::vector<MultiView_Cohort_Storage>& vList, QWidget* pParent)
    : QDialog(pParent)
{
    // The colour lists stand in a scrolling area: the wheel scrolls it unless a list has focus.
    bmWheelGuard::Install();
    setWindowTitle("Select Graph Line Colors");
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    auto* inner = new QWidget(scroll);
    auto* header1 = new QLabel("Series Name", inner);
    auto* header2 = new QLabel("Color", inner);
    header1->setGeometry(10, 5, 250, 20);
    header2->setGeometry(270, 5, 160, 20);
    int iRow = 0;
    for (size_t e = 0; e < vList.size(); ++e) {
        if (e > 0 && vList[e].giCohortIndex == vList[e - 1].giCohortIndex) continue;
        size_t iObserved = e * static_cast<size_t>(iMaxBendmarks + 2);
        QString sName = iObserved < chart.vSeries.size() ? QString::fromStdString(chart.vSeries[iObserved].sLegendText) : "";
        auto* l = new QLabel(sName, inner);
        auto* c = new QComboBox(inner);
        for (int k = 0; k < bmGraphRules::NUM_COLOURS; ++k) c->addItem(bmGraphRules::ColourName(k));
        std::string sCurrent = iObserved + 1 < chart.vSeries.size() ? chart.vSeries[iObserved + 1].colour.sName : "";
        int iIndex = c->findText(QString::fromStdString(sCurrent));
        c->setCurrentIndex(iIndex < 0 ? 0 : iIndex);
        // Rows 25 pixels apart.
        l->setGeometry(10, 30 + iRow * 25, 250, 22);
        c->setGeometry(270, 30 + iRow * 25, 160, 22);
        m_vLabels.push_back(l);
        m_vCombos.push_back(c);
        ++iRow;
    }
    inner->setMinimumSize(440, 40 + iRow * 25);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &dlgSelectGraphLineColors::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &dlgSelectGraphLineColors::reject);
    resize(480, std::min(600, 120 + iRow * 25));
}

void dlgSelectGraphLineColors::accept()
{
    m_vChosen.clear();
    for (QComboBox* c : m_vCombos) m_vChosen.push_back(c->currentIndex());
    QDialog::accept();
}
