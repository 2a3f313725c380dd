// frmOutput: the option strips above the cohort tree: filling them, Apply, the Y-minimum box, Line Colors.
#include "ui/output/frmOutput.h"

#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "results/bmCalcHandler.h"
#include "results/bmDisplayOptions.h"
#include "session/bmSession.h"
#include "ui/output/bmChartView.h"
#include "ui/output/bmOptionStrips.h"
#include "ui/output/dlgSelectGraphLineColors.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// Links the option strips above the cohort tree with the handler's display option records.
// RefreshTabOptionValues fills the strips from the session, both records and the chart's Y axis;
// OnOptionsApplyClick goes the other way, checking the entries, storing them in a copy of one
// record and redrawing the tab that belongs to the strip. The Y-minimum box takes a shorter path
// through SetOptionValue and refreshes all output, while line colours go to the graph manager. The
// methods rely on m_pStrips, so buildOptionStrips has to run first.
constexpr const char* kClass = "frmOutput";
}

void frmOutput::buildOptionStrips()
{
    m_pStrips = new bmOptionStrips(this);
    // The strips go in at position 0, above the tree. Without a box layout there they remain a
    // plain child of the window.
    if (auto* pLeft = qobject_cast<QBoxLayout*>(tvCohorts->parentWidget()->layout())) pLeft->insertWidget(0, m_pStrips);
    connect(m_pStrips, &bmOptionStrips::applyClicked, this, [this] { OnOptionsApplyClick(); });
    // The toggle brings up the graph strip and applies at once, without waiting for the Apply
    // button.
    connect(m_pStrips, &bmOptionStrips::autoYScaleToggled, this, [this] {
        m_pStrips->ShowTab(TabGraph, 0);
        OnOptionsApplyClick();
    });
    connect(m_pStrips, &bmOptionStrips::yMinimumCommitted, this, [this] { OnYMinimumCommitted(); });
    connect(m_pStrips, &bmOptionStrips::lineColorsClicked, this, [this] { OnSelectGraphColorsClick(); });
    for (int t = 0; t < 6; ++t)
        connect(m_vTabButtons[static_cast<size_t>(t)], &QPushButton::clicked, this, [this] {
            // gCurrentTab is read when the click arrives. Qt runs directly connected slots in
            // connection order, so the slot that sets gCurrentTab must be connected before this
            // one. Without a handler there is no session to ask, and the click leaves the strips
            // alone.
            if (gpHandler) m_pStrips->ShowTab(gCurrentTab, gpHandler->GetSession()->GetAdvancedAnalysisType());
        });
}

void frmOutput::RefreshTabOptionValues()
try {
    const bmChartAxis& y = m_Chart.yAxis;
    m_pStrips->Refresh(*gpHandler->GetSession(), *gpHandler->GetGraphDisplayOptions(),
                       *gpHandler->GetOutputDisplayOptions(), y.dMinimum, y.dMaximum, y.dInterval);
    // The text just filled in becomes the reference for OnYMinimumCommitted, so leaving the box
    // unedited does not count as a change.
    m_pStrips->gsOptionEnterValue = m_pStrips->YMin()->text();
    m_pStrips->ShowTab(gCurrentTab, gpHandler->GetSession()->GetAdvancedAnalysisType());
} catch (BmException& e) {
    e.AddCallpath("RefreshTabOptionValues()", kClass);
    throw;
}

void frmOutput::refreshStripTab(int iStrip)
{
    switch (iStrip) {
    case bmOptionStrips::Data: RefreshData(); break;
    case bmOptionStrips::ModelEstimates: RefreshModel(); break;
    case bmOptionStrips::Trends: RefreshTrends(); break;
    case bmOptionStrips::ModelSelection: RefreshBestFit(); break;
    case bmOptionStrips::Comparison: RefreshComparison(); break;
    case bmOptionStrips::Jump: RefreshJump(); break;
    case bmOptionStrips::CrossCluster: RefreshCrossCluster(); break;
    default: RefreshGraph(); break;
    }
}

bool frmOutput::OnOptionsApplyClick()
try {
    // Makes sure the strip being applied belongs to the shown tab; only the graph strip on the
    // graph tab needs no such step.
    if (m_pStrips->Current() != bmOptionStrips::Graph || gCurrentTab != TabGraph)
        m_pStrips->ShowTab(gCurrentTab, gpHandler->GetSession()->GetAdvancedAnalysisType());
    QString sTitle;
    // The check precedes any storing, so a rejected entry leaves the records and the change flag
    // untouched.
    const QString sMessages = m_pStrips->Check(&sTitle);
    if (!sMessages.isEmpty()) {
        Prompter::Current().Message(sTitle, sMessages, PromptIcon::Warning);
        return false;
    }
    const bmOptionStrips::Strip e = m_pStrips->Current();
    if (e == bmOptionStrips::Graph) {
        // The strip writes into a copy of the current record, so options it does not set keep
        // their values when the copy is handed back.
        GraphDisplayOptions g = *gpHandler->GetGraphDisplayOptions();
        m_pStrips->StoreGraph(g, m_Chart.xAxis.dMinimum, m_Chart.xAxis.dMaximum);
        gpHandler->SetGraphDisplayOptions(&g);
    } else {
        OutputDisplayOptions o = *gpHandler->GetOutputDisplayOptions();
        m_pStrips->Store(e, o);
        gpHandler->SetOutputDisplayOptions(&o);
    }
    gbHasChanged = true;
    refreshStripTab(e);
    if (e == bmOptionStrips::Graph) bmGraph->update();
    return true;
} catch (BmException& e) {
    e.AddCallpath("OnOptionsApplyClick()", kClass);
    throw;
}

void frmOutput::SetOptionValue(double dValue, int iGraphOption)
try {
    GraphDisplayOptions g = *gpHandler->GetGraphDisplayOptions();
    // The number is cast unchecked, so iGraphOption must be a valid GraphDisplayOptions::Option.
    g.SetDouble(static_cast<GraphDisplayOptions::Option>(iGraphOption), dValue);
    gpHandler->SetGraphDisplayOptions(&g);
    gbHasChanged = true;
} catch (BmException& e) {
    e.AddCallpath("SetOptionValue()", kClass);
    throw;
}

void frmOutput::OnYMinimumCommitted()
try {
    const QString sText = m_pStrips->YMin()->text();
    m_pStrips->gsOptionExitValue = sText;
    // Entering with \"0\" and committing \"0\" ends here; committing \"5\" stores 5 and becomes
    // the new reference, so a second commit of \"5\" does nothing.
    if (sText == m_pStrips->gsOptionEnterValue) return;
    m_pStrips->gsOptionEnterValue = sText;
    SetOptionValue(StripDecimalNumber(sText), GraphDisplayOptions::Y_AXIS_MIN);
    RefreshOutput();
} catch (BmException& e) {
    e.AddCallpath("OnYMinimumCommitted()", kClass);
    throw;
}

void frmOutput::OnSelectGraphColorsClick()
try {
    PromptRequest req;
    req.kind = PromptKind::Dialog;
    req.dialog = QStringLiteral("dlgSelectGraphLineColors");
    req.title = QStringLiteral("Select Graph Line Colors");
    req.defaultButton = PromptCancel;
    std::vector<int> vChosen;
    const int r = Prompter::Current().RunDialog(req, [&] {
        dlgSelectGraphLineColors dlg(m_Chart, gpHandler->GetSession()->GetInt(bmSession::MAX_BENDMARKS),
                                     m_GraphManager.GetMultiViewCohortList(), this);
        const int a = dlg.exec() == QDialog::Accepted ? PromptOk : PromptCancel;
        // The list is read while the dialog still exists, as it is destroyed when the callback
        // returns. It is filled on Cancel too, but then discarded below.
        vChosen = dlg.GetColorIndexList();
        return a;
    });
    if (r != PromptOk) return;
    m_GraphManager.SetCustomGraphColors(vChosen);
    RefreshGraph();
    bmGraph->update();
} catch (BmException& e) {
    e.AddCallpath("btnSelectGraphColors_Click()", kClass);
    throw;
}
