// frmOutput: the display filter panel over the cohort tree: opening and closing, controls to filter and back, reload, defaults, the by-variable choice.
#include "ui/output/frmOutput.h"

#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "results/bmCalcHandler.h"
#include "run/bmProgressTracker.h"
#include "session/bmSession.h"
#include "ui/output/bmDisplayFilterPanel.h"
#include "ui/output/bmOptionStrips.h"
#include "ui/output/detail/bmEventWatcher.h"
#include "ui/session/dlgByVarFilter.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Lets the user edit a filter in a panel laid over the cohort tree and rebuilds the tree when the
// filter changes. Three filters are involved: gCohortDisplayFilter is in force,
// gTempCohortDisplayFilter holds the edits, and gSpecByVarsTemp_CohortDisplayFilter holds the
// by-variable lists being chosen. A changed control reaches only the second, through
// UpdateDisplayFilterValues(). DisplayFilterReloadDisplay() then puts it in force and rebuilds the
// tree; applying, closing the panel and the multiple-models box lead there.
constexpr const char* kClass = "frmOutput";

// An absent list and an empty one give the same result. FromQ() returns a plain vector, so the
// difference does not survive a round trip.
QStringList ToQ(const std::optional<std::vector<std::string>>& v)
{
    QStringList l;
    if (v)
        for (const std::string& s : *v) l << QString::fromStdString(s);
    return l;
}
std::vector<std::string> FromQ(const QStringList& l)
{
    std::vector<std::string> v;
    for (const QString& s : l) v.push_back(s.toStdString());
    return v;
}

}  // namespace

// The tree, the count label, the tab buttons and the option strips must exist before this is
// called, since it places its button beside the label and connects to the others.
void frmOutput::buildFilterPanel()
{
    // The panel shares the tree's parent, so placeFilterPanel() can use the tree's geometry
    // without converting coordinates.
    QWidget* pLeft = tvCohorts->parentWidget();
    m_pFilterPanel = new bmDisplayFilterPanel(pLeft);
    m_pFilterPanel->hide();
    tsbtnFilter = new QToolButton(pLeft);
    tsbtnFilter->setObjectName(QStringLiteral("tsbtnFilter"));
    tsbtnFilter->setToolTip(QStringLiteral("Filter Cohorts"));
    tsbtnFilter->setText(QStringLiteral("Filter Cohorts"));
    tsbtnFilter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tsbtnFilter->setAutoRaise(true);
    tsbtnFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    // The strip that holds the count text gets the filter button.
    if (auto* pLayout = qobject_cast<QBoxLayout*>(pLeft->layout()))
        for (int i = 0; i < pLayout->count(); ++i)
            if (auto* pRow = qobject_cast<QBoxLayout*>(pLayout->itemAt(i)->layout()); pRow && pRow->indexOf(tslCohortsShown) >= 0) {
                pRow->addWidget(tsbtnFilter);
                break;
            }
    connect(tsbtnFilter, &QToolButton::clicked, this, [this] { ToggleDisplayFilterControls(); });
    // The platform's Find key works like the button: pressed once it opens the panel, pressed
    // again it closes the panel and applies the edits.
    auto* pFind = new QShortcut(QKeySequence::Find, this);
    connect(pFind, &QShortcut::activated, this, [this] { ToggleDisplayFilterControls(); });
    // Any press on the tree closes the panel; so does a change of its size.
    auto* pWatch =
        new bmEventWatcher({QEvent::MouseButtonPress, QEvent::Resize}, [this] { HideDisplayFilterControls(); }, this);
    // Mouse presses on the rows of an item view go to its viewport, so the filter is installed
    // there and not on the tree widget.
    tvCohorts->viewport()->installEventFilter(pWatch);
    for (QPushButton* b : m_vTabButtons) connect(b, &QPushButton::clicked, this, [this] { HideDisplayFilterControls(); });
    connect(m_pFilterPanel, &bmDisplayFilterPanel::controlsChanged, this, [this] { UpdateDisplayFilterValues(); });
    connect(m_pFilterPanel, &bmDisplayFilterPanel::applyRequested, this, [this] { ApplyDisplayFilterControls(); });
    connect(m_pFilterPanel, &bmDisplayFilterPanel::closeRequested, this, [this] { HideDisplayFilterControls(); });
    connect(m_pFilterPanel, &bmDisplayFilterPanel::loadDefaultsRequested, this, [this] { OnFilterLoadDefaults(); });
    connect(m_pFilterPanel, &bmDisplayFilterPanel::setDefaultsRequested, this, [this] { OnFilterSetDefaults(); });
    connect(m_pFilterPanel, &bmDisplayFilterPanel::selectByVarsRequested, this, [this] { OnSelectByVarsClick(); });
    connect(m_pStrips, &bmOptionStrips::multipleModelsToggled, this, [this](bool b) { OnViewMultipleModelsChanged(b); });
}

void frmOutput::placeFilterPanel()
{
    const QRect r = tvCohorts->geometry();
    // The panel is as high as it wants to be but no higher than the tree, with a floor of 120. A
    // wish of 300 over a tree of 500 gives 300; over a tree of 80 it gives 120, which reaches
    // below the tree.
    const int h = std::min(r.height(), m_pFilterPanel->sizeHint().height());
    m_pFilterPanel->setGeometry(r.x(), r.y(), r.width(), std::max(h, 120));
    // The panel and the tree are siblings, so the panel has to be raised to lie on top.
    m_pFilterPanel->raise();
}

void frmOutput::ToggleDisplayFilterControls()
try {
    if (!gbIsDisplayFilterVisible) {
        // Editing starts from a copy of the filter in force, which lets the reload compare the two
        // later.
        gTempCohortDisplayFilter = gCohortDisplayFilter;
        const bmSession* s = gpHandler->GetSession();
        m_pFilterPanel->SetBendmarkRange(s->GetInt(bmSession::MIN_BENDMARKS), s->GetInt(bmSession::MAX_BENDMARKS));
        m_pFilterPanel->ShowFilter(gTempCohortDisplayFilter);
        m_pFilterPanel->SetSummary(QString::fromStdString(
            gTempCohortDisplayFilter.GetSelectedByVarNames(gTempCohortDisplayFilter.bViewSpecificByVars, gbComparison)));
        // Seeds the by-variable lists with the current ones. UpdateDisplayFilterValues() passes
        // them to ReadFilter(), so stale lists from an earlier opening would otherwise be read.
        gSpecByVarsTemp_CohortDisplayFilter.lstSpecificByVarNames = gTempCohortDisplayFilter.lstSpecificByVarNames;
        gSpecByVarsTemp_CohortDisplayFilter.lstSpecificByVarValues = gTempCohortDisplayFilter.lstSpecificByVarValues;
        gbIsDisplayFilterVisible = true;
        placeFilterPanel();
        m_pFilterPanel->show();
    } else {
        // Cleared before the reload, because a resize of the tree also calls
        // HideDisplayFilterControls(); with the flag down that call does nothing and the toggle is
        // not entered twice.
        gbIsDisplayFilterVisible = false;
        m_pFilterPanel->hide();
        // Closing is not cancelling: the controls are read a last time and the result is applied.
        UpdateDisplayFilterValues();
        DisplayFilterReloadDisplay();
    }
    // The strip's box is only made to match the panel. With its signals on, the change could come
    // back through OnViewMultipleModelsChanged() and start another reload.
    m_pStrips->ViewMultipleModels()->blockSignals(true);
    m_pStrips->ViewMultipleModels()->setChecked(m_pFilterPanel->chkFilterViewMultipleCohorts->isChecked());
    m_pStrips->LineColors()->setVisible(m_pFilterPanel->chkFilterViewMultipleCohorts->isChecked());
    m_pStrips->ViewMultipleModels()->blockSignals(false);
} catch (BmException& e) {
    e.AddCallpath("ToggleDisplayFilterControls()", kClass);
    throw;
}

void frmOutput::HideDisplayFilterControls()
{
    // Does nothing when the panel is closed, so callers need not test the flag first.
    if (gbIsDisplayFilterVisible) ToggleDisplayFilterControls();
}

void frmOutput::UpdateDisplayFilterValues()
try {
    // Skips the signals that controls send while the panel itself is filling them; reading then
    // would pick up a half-filled panel.
    if (m_pFilterPanel->IsUpdating()) return;
    const Cohort_Display_Filter f = m_pFilterPanel->ReadFilter(gTempCohortDisplayFilter, gSpecByVarsTemp_CohortDisplayFilter);
    if (f.IsValueDifferent(gTempCohortDisplayFilter)) {
        gTempCohortDisplayFilter = f;
        // Shows the new filter again, so that the controls agree with what was read from them. The
        // tree is not touched here.
        DisplayFilterUpdateControlDisplay();
    }
} catch (BmException& e) {
    e.AddCallpath("UpdateDisplayFilterValues()", kClass);
    throw;
}

void frmOutput::DisplayFilterUpdateControlDisplay() { m_pFilterPanel->ShowFilter(gTempCohortDisplayFilter); }

// Puts the edits in force but leaves the panel open, unlike the closing half of
// ToggleDisplayFilterControls().
void frmOutput::ApplyDisplayFilterControls()
try {
    UpdateDisplayFilterValues();
    DisplayFilterReloadDisplay();
    m_pStrips->ViewMultipleModels()->blockSignals(true);
    m_pStrips->ViewMultipleModels()->setChecked(gTempCohortDisplayFilter.bViewMultipleCohortsSimultaneously);
    m_pStrips->LineColors()->setVisible(gTempCohortDisplayFilter.bViewMultipleCohortsSimultaneously);
    m_pStrips->ViewMultipleModels()->blockSignals(false);
} catch (BmException& e) {
    e.AddCallpath("ApplyDisplayFilterControls()", kClass);
    throw;
}

// Returns false, without rebuilding, when the edited filter does not differ from the one in force.
// On a change it tries to keep the user's cohort, comparison cohort and checks.
bool frmOutput::DisplayFilterReloadDisplay()
try {
    const Cohort_Display_Filter previous = gCohortDisplayFilter;
    gCohortDisplayFilter = gTempCohortDisplayFilter;
    if (!gCohortDisplayFilter.IsValueDifferent(previous)) return false;
    // The selection has to be read before Build(), which replaces the tree's records.
    const int iCohort = m_Tree.GetCohortIndex();
    const int iSecond = gbComparison ? m_Tree.GetComparisonCohortIndex() : -1;
    const bool bWasMulti = m_Tree.IsMultiView();
    std::vector<Cohort_Tree_Storage> vStored;
    // Checks are remembered only when leaving or rebuilding a multiple-model view; from the single
    // view the list stays empty and the defaults remain.
    if (bWasMulti) vStored = m_Tree.StoreCurrentTreeSelections();
    const bool bMulti = gCohortDisplayFilter.bViewMultipleCohortsSimultaneously;
    m_Tree.SetMultiView(bMulti);
    bmProgressTracker tracker;
    m_Tree.Build(gCohortDisplayFilter, &tracker, m_bNumericValues);
    fillTreeWidget();
    UpdateDisplayFilterText();
    // The remembered cohort when it still has models in the tree, else the first valid one.
    bool bKept = false;
    // Only a row with a checkbox counts, so a cohort left without such rows is treated as gone.
    for (const Cohort_Tree_Storage& r : m_Tree.Records())
        bKept = bKept || (r.gbHasCheckbox && r.giCohortIndex == iCohort);
    if (m_Tree.GetCohortDisplayCount() > 0) {
        // The default models are checked as in the single view; the remembered checks of the
        // multiple-model view replace them below.
        m_Tree.SetMultiView(false);
        // When the first cohort is gone, both positions are passed as -1, even if the comparison
        // cohort is still in the tree.
        if (gbComparison) m_Tree.SetComparisonDefaultBendmarkPosition(bKept ? iCohort : -1, bKept ? iSecond : -1);
        else m_Tree.SetCohortIndex(bKept ? iCohort : m_Tree.GetFirstValidCohortIndex());
        // Back to the wanted view before the remembered checks are restored below.
        m_Tree.SetMultiView(bMulti);
    }
    // The chart may still hold the series of several models, so it is emptied and the base graph
    // is made anew for the single view.
    if (bWasMulti && !bMulti) {
        m_Chart.vSeries.clear();
        m_GraphManager.CreateBaseGraph();
    }
    if (bMulti && !vStored.empty()) m_Tree.RestoreStoredTreeSelections(vStored);
    m_bPrintAvailable = !bMulti;
    repaintTree();
    const int q = m_Tree.GetCurrentTreeCheck();
    if (q >= 0) {
        SelectNode(q);
        const Cohort_Tree_Storage& r = m_Tree.Records()[static_cast<size_t>(q)];
        // In a comparison the row two levels up is brought into view if there is one, otherwise
        // the parent row. Record numbers also serve as positions in m_vItems, hence the range
        // test.
        const int iScroll = gbComparison && r.giGrandParentIndex >= 0 ? r.giGrandParentIndex : r.giParentIndex;
        if (iScroll >= 0 && iScroll < static_cast<int>(m_vItems.size())) tvCohorts->scrollToItem(m_vItems[static_cast<size_t>(iScroll)]);
    } else if (tvCohorts->topLevelItemCount() > 0) {
        tvCohorts->scrollToItem(tvCohorts->topLevelItem(0));
    }
    // With no cohort in the tree there is nothing to refresh; UpdateDisplayFilterText() has hidden
    // the stack in that case.
    if (m_Tree.GetCohortDisplayCount() > 0) UpdateAfterTreeSelectionChange();
    return true;
} catch (BmException& e) {
    e.AddCallpath("DisplayFilterReloadDisplay()", kClass);
    throw;
}

void frmOutput::UpdateDisplayFilterText()
{
    tslCohortsShown->setText(QString::fromStdString(m_Tree.CountText()));
    const Cohort_Display_Filter& f = gCohortDisplayFilter;
    // True only when no condition narrows the tree. A filter text alone, for instance, makes it
    // false and changes the icon. The multiple-models choice does not count, as it alters the view
    // and not the selection.
    const bool bNone = f.bViewValidCohorts && f.bViewInvalidCohorts && f.bViewExcludedCohorts && f.bViewInvalidModels &&
                       f.iValidCohortsToView == Cohort_Display_Filter::AllModels && !f.bViewSpecificByVars &&
                       f.sFilterText.empty();
    // The button tells whether any restriction is in force.
    tsbtnFilter->setIcon(style()->standardIcon(bNone ? QStyle::SP_FileDialogListView : QStyle::SP_FileDialogContentsView));
    tsbtnFilter->setProperty("restricted", !bNone);
    m_pStack->setVisible(m_Tree.GetCohortDisplayCount() > 0);
}

// Takes effect at once, whether or not the panel is open: the edited filter is changed, shown in
// the panel and put in force.
void frmOutput::OnViewMultipleModelsChanged(bool bOn)
try {
    Cohort_Display_Filter f = gTempCohortDisplayFilter;
    // The box alone is not enough; the filter must also allow the multiple-model view, otherwise
    // the value stays false.
    f.bViewMultipleCohortsSimultaneously = bOn && f.bViewMultipleCohortsSimultaneouslyEnabled;
    gTempCohortDisplayFilter = f;
    m_pStrips->LineColors()->setVisible(f.bViewMultipleCohortsSimultaneously);
    DisplayFilterUpdateControlDisplay();
    DisplayFilterReloadDisplay();
} catch (BmException& e) {
    e.AddCallpath("chkViewMultipleModels_CheckedChanged()", kClass);
    throw;
}

// Fills the controls from the stored options and does not reload the tree itself; that happens
// when the panel is applied or closed.
void frmOutput::OnFilterLoadDefaults()
{
    bmDisplayFilterPanel& p = *m_pFilterPanel;
    const Cohort_Display_Filter& f = gTempCohortDisplayFilter;
    const bool bAll = m_Registry.GetFilterOption(0), bFinal = m_Registry.GetFilterOption(1);
    p.chkFilterValid->setChecked(bAll || bFinal);
    // Option 0 wins over option 1: with both set, all models is chosen. With neither set, the
    // valid box is cleared too.
    p.rbtnFilterAllModels->setChecked(bAll);
    p.rbtnFilterFinalSelectedModel->setChecked(!bAll && bFinal);
    // A stored default is taken only where the current filter enables the control; the same holds
    // for the invalid-model and multiple-cohort boxes.
    p.chkFilterBadData->setChecked(f.bEnableInvalidCohorts && m_Registry.GetFilterOption(2));
    p.chkFilterExcludedCohorts->setChecked(m_Registry.GetFilterOption(3));
    p.chkFilterInvalidModel->setChecked(f.bEnableInvalidModels && m_Registry.GetFilterOption(5));
    p.chkFilterViewMultipleCohorts->setChecked(f.bViewMultipleCohortsSimultaneouslyEnabled && m_Registry.GetFilterOption(4));
}

// The counterpart of OnFilterLoadDefaults(); the option numbers must match in both. Note that 4 is
// the multiple-cohort box and 5 the invalid-model box, which is not the order in which they are
// loaded.
void frmOutput::OnFilterSetDefaults()
try {
    const bmDisplayFilterPanel& p = *m_pFilterPanel;
    const bool bValid = p.chkFilterValid->isChecked();
    // With the valid box cleared, options 0 and 1 are both stored as false, which loading reads
    // back as a cleared box; the radio choice is not kept.
    m_Registry.SetFilterOption(0, bValid && p.rbtnFilterAllModels->isChecked());
    m_Registry.SetFilterOption(1, bValid && p.rbtnFilterFinalSelectedModel->isChecked());
    m_Registry.SetFilterOption(2, p.chkFilterBadData->isChecked());
    m_Registry.SetFilterOption(3, p.chkFilterExcludedCohorts->isChecked());
    m_Registry.SetFilterOption(4, p.chkFilterViewMultipleCohorts->isChecked());
    m_Registry.SetFilterOption(5, p.chkFilterInvalidModel->isChecked());
    Prompter::Current().Message(QStringLiteral("Defaults Set"), QStringLiteral("Default Filter Options Set"),
                                PromptIcon::Information);
} catch (BmException& e) {
    e.AddCallpath("btnDispFilterSetDefaults_Click()", kClass);
    throw;
}

void frmOutput::OnSelectByVarsClick()
try {
    // The dialog works on local copies, so cancelling leaves the stored lists as they were.
    QStringList vNames = ToQ(gSpecByVarsTemp_CohortDisplayFilter.lstSpecificByVarNames);
    QStringList vValues = ToQ(gSpecByVarsTemp_CohortDisplayFilter.lstSpecificByVarValues);
    PromptRequest req;
    req.kind = PromptKind::Dialog;
    req.dialog = QStringLiteral("dlgByVarFilter");
    req.title = QStringLiteral("By Variable Filter");
    req.defaultButton = PromptCancel;
    // The dialog is created only if the prompter runs this function. A prompter that answers Ok
    // without running it leaves both lists as they went in.
    const int r = Prompter::Current().RunDialog(req, [&] {
        dlgByVarFilter dlg(*gpHandler->GetSession(), this);
        dlg.SetListOfByVarsToDisplay(vNames, vValues);
        const int a = dlg.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
        if (a == PromptOk) dlg.GetListOfByVarsToDisplay(vNames, vValues);
        return a;
    });
    if (r != PromptOk) return;
    gSpecByVarsTemp_CohortDisplayFilter.lstSpecificByVarNames = FromQ(vNames);
    gSpecByVarsTemp_CohortDisplayFilter.lstSpecificByVarValues = FromQ(vValues);
    m_pFilterPanel->SetSummary(QString::fromStdString(gSpecByVarsTemp_CohortDisplayFilter.GetSelectedByVarNames(true, gbComparison)));
    // Brings the new lists into the edited filter; the tree follows only when the panel is applied
    // or closed.
    UpdateDisplayFilterValues();
} catch (BmException& e) {
    e.AddCallpath("btnDispFilterSelectByVars_Click()", kClass);
    throw;
}
