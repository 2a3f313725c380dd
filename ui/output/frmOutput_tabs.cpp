// frmOutput: the tree widget and its selection, the six result tabs with their refreshes, and the chart and grid commands.
#include "ui/output/frmOutput.h"

#include "app/bmErrorDisplay.h"
#include "app/bmHelpLinks.h"
#include "app/bmOptions.h"
#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "foundation/BmString.h"
#include "platform/Prompter.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "graphs/bmGraphImageWriter.h"
#include "ui/output/bmChartView.h"
#include "ui/output/bmOptionStrips.h"
#include "ui/output/bmSlotAdapters.h"
#include "ui/output/dlgDataPointLabels.h"
#include "ui/output/dlgGraphSize.h"
#include "ui/output/frmClusterGraph.h"
#include "ui/output/detail/bmTreeDelegate.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

namespace {

// Carries a choice in the cohort tree through to the result tabs. A click or key changes the
// checks kept in m_Tree, and UpdateAfterTreeSelectionChange then refreshes the tabs from them; the
// widget's items only mirror the records and carry their index. The table refreshes share one set
// of arguments, built from the tree and the mode flags gbComparison, gbJCR and gbDelay, while
// RefreshGraph gathers its own for the graph manager. Both managers keep a multi-view cohort list
// that is refilled before they draw. The chart and grid menus copy, export and label what is
// shown.
constexpr const char* kClass = "frmOutput";
// The high-resolution graph size among the export options of the settings file.
constexpr int kHighResolutionWidth = 13;
constexpr int kHighResolutionHeight = 14;
// The highlight colour of the shown tab's button (the first colour type).
const QColor kHighlight(0, 128, 128);

}  // namespace

// ---------------------------------------------------------------- tree widget

void frmOutput::fillTreeWidget()
{
    // Painting stays off while the items are replaced, and is switched on again once the tree is
    // complete and expanded.
    tvCohorts->setUpdatesEnabled(false);
    tvCohorts->clear();
    // One slot per record, so an index from m_Tree leads straight to its item. The old pointers
    // went with clear() and must not be used again.
    m_vItems.assign(static_cast<size_t>(m_Tree.Count()), nullptr);
    QList<QTreeWidgetItem*> tops;
    for (int i = 0; i < m_Tree.Count(); ++i) {
        const Cohort_Tree_Storage& r = m_Tree.Records()[static_cast<size_t>(i)];
        auto* it = new QTreeWidgetItem;
        // The node's name is its record's index.
        it->setData(0, Qt::UserRole, i);
        // What the node shows (its delegate draws the same prefix); the record keeps the whole text.
        it->setText(0, QString::fromStdString(BmShortenedText(r.gsText)));
        m_vItems[static_cast<size_t>(i)] = it;
        // A parent's record has to come before its children's: the parent's item is taken from
        // m_vItems, where the slots of later records are still null.
        if (r.giParentIndex >= 0) m_vItems[static_cast<size_t>(r.giParentIndex)]->addChild(it);
        else tops.push_back(it);
    }
    // The top nodes are added together once their subtrees are built; expandAll works only on
    // items already in the widget, so it follows.
    tvCohorts->addTopLevelItems(tops);
    tvCohorts->expandAll();
    tvCohorts->setUpdatesEnabled(true);
}

// A repaint is enough after a change of checks, because the checks live in m_Tree and the items
// themselves do not change.
void frmOutput::repaintTree() { tvCohorts->viewport()->update(); }

void frmOutput::SelectNode(int iRecord)
{
    // Covers -1 as well, which SelectedRecord returns when nothing is selected, so showEvent can
    // pass its result on unchecked.
    if (iRecord < 0 || iRecord >= static_cast<int>(m_vItems.size())) return;
    QTreeWidgetItem* pItem = m_vItems[static_cast<size_t>(iRecord)];
    // Moves the widget's current item only; the checks in m_Tree change through NodeMouseClick.
    tvCohorts->setCurrentItem(pItem);
    // The node with its cohort's name above it, when both fit.
    QTreeWidgetItem* pTop = pItem;
    while (pTop->parent() != nullptr) pTop = pTop->parent();
    // The order matters when the two do not fit together: the second call wins, so the node itself
    // ends up visible.
    tvCohorts->scrollToItem(pTop);
    tvCohorts->scrollToItem(pItem);
}

void frmOutput::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    // The tree was scrolled to its node while it had no height of its own yet: once laid
    // out, again.
    QTimer::singleShot(0, this, [this] { SelectNode(SelectedRecord()); });
}

int frmOutput::SelectedRecord() const
{
    const QTreeWidgetItem* it = tvCohorts->currentItem();
    // Returns the record index stored by fillTreeWidget, or -1 without a current item.
    return it == nullptr ? -1 : it->data(0, Qt::UserRole).toInt();
}

void frmOutput::NodeMouseClick(int iRecord)
{
    try {
        // When Click reports false, the repaint and the refresh of all tabs are skipped.
        if (!m_Tree.Click(iRecord)) return;
        repaintTree();
        UpdateAfterTreeSelectionChange();
    } catch (BmException& e) {
        // The click operations end quietly; the error is shown.
        e.AddCallpath("NodeMouseClick()", kClass);
        DisplayBasisException(e);
    }
}

void frmOutput::TreeSearchNext()
{
    // The search starts from the selected node, not from the checked one; true asks for the next,
    // false in TreeSearchPrevious for the one before. A negative answer leaves selection and
    // checks alone.
    const int q = m_Tree.NextCheckable(SelectedRecord(), true);
    if (q < 0) return;
    // Selecting comes first, then the same path as a mouse click, so a search hit is checked and
    // the tabs follow.
    SelectNode(q);
    NodeMouseClick(q);
}

void frmOutput::TreeSearchPrevious()
{
    const int q = m_Tree.NextCheckable(SelectedRecord(), false);
    if (q < 0) return;
    SelectNode(q);
    NodeMouseClick(q);
}

// Returning true consumes the event, so the tree never sees it. Whatever is not handled here goes
// on to the base class and then to the tree.
bool frmOutput::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // Mouse presses reach a scroll area's viewport, while key presses go to the tree itself; that
    // is why the two tests name different objects.
    if (pObject == tvCohorts->viewport() && pEvent->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(pEvent);
        QTreeWidgetItem* it = tvCohorts->itemAt(me->pos());
        if (it != nullptr && me->button() == Qt::LeftButton) {
            const int iRecord = it->data(0, Qt::UserRole).toInt();
            const QRect r = tvCohorts->visualItemRect(it);
            // Only the check box (0 to 16 pixels right of the node's left edge) acts.
            const int dx = me->pos().x() - r.left();
            // With a width of 16 and a node starting at x = 40, presses at 40 to 56 act on the
            // check box; one at 57 is left to the tree, which just selects the node.
            if (dx >= 0 && dx <= CHECKBOX_WIDTH) {
                tvCohorts->setCurrentItem(it);
                NodeMouseClick(iRecord);
                return true;
            }
        }
    }
    if (pObject == tvCohorts && pEvent->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(pEvent);
        if (ke->key() == Qt::Key_Space) {
            // Space acts on the selected node as a press on its check box would, and is consumed
            // so the tree does not handle it as well.
            NodeMouseClick(SelectedRecord());
            return true;
        }
        if (ke->matches(QKeySequence::Copy)) {
            CopyGraphToClipboard(true);
            return true;
        }
        // Has to stand before the switch below, which would otherwise take Ctrl+PageUp and
        // Ctrl+PageDown for plain navigation keys.
        if ((ke->modifiers() & Qt::ControlModifier) && (ke->key() == Qt::Key_PageDown || ke->key() == Qt::Key_PageUp)) {
            MoveToModelByKey(ke->key() == Qt::Key_PageDown);
            return true;
        }
        // These keys are not consumed: the break leads on to the base class, so the tree still
        // receives them.
        switch (ke->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The tree moves its selection first; the tip is of the node it lands on.
            QMetaObject::invokeMethod(this, [this] { ShowSelectedNodeToolTip(); }, Qt::QueuedConnection);
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(pObject, pEvent);
}

void frmOutput::ShowHelp() { LoadHelpPage(HelpTopicOfTab(gCurrentTab)); }

void frmOutput::ShowSelectedNodeToolTip()
{
    const int i = SelectedRecord();
    QTreeWidgetItem* pItem = tvCohorts->currentItem();
    // Without a usable node, a tip still open from an earlier one is taken down.
    if (i < 0 || i >= m_Tree.Count() || pItem == nullptr) {
        QToolTip::hideText();
        return;
    }
    const Cohort_Tree_Storage& r = m_Tree.Record(i);
    const QString sText = QString::fromLatin1(bmTreeDelegate::IconText(r.gbShowBestFitBendmarkIcon, r.gbBestFitBendmarkIconIsDark,
                                                                       r.gbShowBadCohortIcon, r.gbShowExcludedByUserIcon,
                                                                       r.gbShowInvalidModelIcon));
    // A node without a status icon has no tip; the one of the node left goes.
    if (sText.isEmpty() || r.giIconPosX < 0) {
        QToolTip::hideText();
        return;
    }
    const QRect row = tvCohorts->visualItemRect(pItem);
    // The tip starts 4 pixels right of the icon and level with the middle of the row. Both values
    // are viewport coordinates, hence the mapping to global ones below.
    const QPoint at(r.giIconPosX + bmTreeDelegate::ICON + 4, row.center().y());
    QToolTip::showText(tvCohorts->viewport()->mapToGlobal(at), sText, tvCohorts, QRect(), 5000);
}

void frmOutput::connectColumnFamilies()
{
    using M = bmOutputDisplayManager;
    // Each inner list is a group of grids whose column widths move together. The same lists stand
    // in onColumnResized and must be kept equal: a grid missing there would send changes that are
    // ignored.
    const std::vector<std::vector<int>> families = {
        {M::dgvMEModelStatGrid, M::dgvMEEstimatedBendmarksGrid, M::dgvMECoeffsStdParamsGrid, M::dgvMECoeffsGenParamsGrid},
        {M::dgvTrdEstimatedBendmarksGrid, M::dgvTrdAPCGrid, M::dgvTrdAAPCGrid, M::dgvTrdAAPCCompGrid},
        {M::dgvComparisonTestGrid}};
    // Every grid of a group reports its header presses and its width changes, so a drag in one of
    // them can be carried over to the others.
    for (const std::vector<int>& f : families)
        for (int g : f) {
            bmGridView* v = m_vGrids[static_cast<size_t>(g)];
            // A press on a header starts a width change of the user's.
            connect(v->horizontalHeader(), &QHeaderView::sectionPressed, this, [this] { gbWidthAdjustedByUser = true; });
            connect(v->horizontalHeader(), &QHeaderView::sectionResized, this,
                    [this, v](int iColumn, int, int iWidth) { onColumnResized(v, iColumn, iWidth); });
        }
}

void frmOutput::onColumnResized(bmGridView* pGrid, int iColumn, int iWidth)
{
    using M = bmOutputDisplayManager;
    // Only a width change that follows a header press is shared. The second flag stops recursion:
    // setting a width below makes the header signal again and so calls this method once more.
    if (!gbWidthAdjustedByUser || m_bApplyingFamilyWidths) return;
    const std::vector<std::vector<int>> families = {
        {M::dgvMEModelStatGrid, M::dgvMEEstimatedBendmarksGrid, M::dgvMECoeffsStdParamsGrid, M::dgvMECoeffsGenParamsGrid},
        {M::dgvTrdEstimatedBendmarksGrid, M::dgvTrdAPCGrid, M::dgvTrdAAPCGrid, M::dgvTrdAAPCCompGrid},
        {M::dgvComparisonTestGrid}};
    // The number of leading columns shared in each family, in the order of the list above. In the
    // first family columns 0 to 7 are shared, and a change of column 8 stays in its own grid.
    const int nColumns[3] = {8, 9, 6};
    m_bApplyingFamilyWidths = true;
    for (size_t f = 0; f < families.size(); ++f) {
        bool bMember = false;
        for (int g : families[f]) bMember = bMember || m_vGrids[static_cast<size_t>(g)] == pGrid;
        // A grid outside this family, or a column beyond the shared ones, changes nothing in it.
        if (!bMember || iColumn >= nColumns[f]) continue;
        // Widths are capped, so 70000 becomes 65536, for the dragged grid as well as for the
        // others.
        const int w = std::min(iWidth, 65536);
        for (int g : families[f]) {
            bmGridView* v = m_vGrids[static_cast<size_t>(g)];
            // A grid with fewer columns is passed over; the dragged grid needs no such test, since
            // the column is its own.
            if (v != pGrid && iColumn < v->GetColumnCount()) v->SetColumnWidth(iColumn, w);
            else if (v == pGrid) v->SetColumnWidth(iColumn, w);
        }
    }
    m_bApplyingFamilyWidths = false;
}

void frmOutput::keyPressEvent(QKeyEvent* pEvent)
{
    // In the tree, copying and the model moves are already consumed by eventFilter. These lines
    // serve key presses from elsewhere in the window that the focused child has not accepted.
    if (pEvent->key() == Qt::Key_F1) return ShowHelp();
    if ((pEvent->modifiers() & Qt::ControlModifier) && pEvent->key() == Qt::Key_PageDown) return MoveToModelByKey(true);
    if ((pEvent->modifiers() & Qt::ControlModifier) && pEvent->key() == Qt::Key_PageUp) return MoveToModelByKey(false);
    if (pEvent->matches(QKeySequence::Copy)) return CopyGraphToClipboard(true);
    QWidget::keyPressEvent(pEvent);
}

void frmOutput::showTreeContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* it = tvCohorts->itemAt(pos);
    // A click on empty space gives no item and -1; the commands for a single node then do nothing,
    // while those for the whole tree still work.
    const int iRecord = it == nullptr ? -1 : it->data(0, Qt::UserRole).toInt();
    QMenu menu(this);
    QMenu* pExpand = menu.addMenu(QStringLiteral("&Expand"));
    auto expandBelow = [](QTreeWidgetItem* p, bool b) {
        // A std::function, because a lambda cannot call itself by name. It captures by reference,
        // which is fine as it is used only within this call.
        std::function<void(QTreeWidgetItem*)> rec = [&](QTreeWidgetItem* q) {
            q->setExpanded(b);
            for (int c = 0; c < q->childCount(); ++c) rec(q->child(c));
        };
        rec(p);
    };
    pExpand->addAction(QStringLiteral("&Expand All Sub Items"), this, [it, expandBelow] { if (it) expandBelow(it, true); });
    // Only the node itself is collapsed. Its descendants keep their own state, so opening it again
    // shows them as they were.
    pExpand->addAction(QStringLiteral("&Collapse All Sub Items"), this, [it] { if (it) it->setExpanded(false); });
    auto siblings = [this](QTreeWidgetItem* p, bool b) {
        // A top-level item has no parent item, so its siblings have to be reached through the
        // widget.
        QTreeWidgetItem* parent = p->parent();
        const int n = parent ? parent->childCount() : tvCohorts->topLevelItemCount();
        for (int c = 0; c < n; ++c) (parent ? parent->child(c) : tvCohorts->topLevelItem(c))->setExpanded(b);
    };
    pExpand->addAction(QStringLiteral("E&xpand All Items At This Level"), this, [it, siblings] { if (it) siblings(it, true); });
    pExpand->addAction(QStringLiteral("C&ollapse All Items At This Level"), this, [it, siblings] { if (it) siblings(it, false); });
    pExpand->addAction(QStringLiteral("Expand &All Items In Tree"), this, [this] { tvCohorts->expandAll(); tvCohorts->scrollToTop(); });
    pExpand->addAction(QStringLiteral("Collapse All &Items In Tree"), this, [this] { tvCohorts->collapseAll(); tvCohorts->scrollToTop(); });
    QMenu* pSelect = menu.addMenu(QStringLiteral("&Select"));
    // Checking whole groups makes sense only where several nodes may be checked at once, so the
    // submenu is disabled outside multi-view.
    pSelect->setEnabled(m_Tree.IsMultiView());
    // The same two steps as after a click; each bulk command needs them, as m_Tree changes only
    // its own records.
    auto after = [this] {
        repaintTree();
        UpdateAfterTreeSelectionChange();
    };
    pSelect->addAction(QStringLiteral("&Select All Sub Items"), this, [=, this] { if (iRecord >= 0) { m_Tree.SetSubtreeChecks(iRecord, true); after(); } });
    pSelect->addAction(QStringLiteral("&Unselect All Sub Items"), this, [=, this] { if (iRecord >= 0) { m_Tree.SetSubtreeChecks(iRecord, false); after(); } });
    pSelect->addAction(QStringLiteral("Select &All Items In Tree"), this, [=, this] { m_Tree.SetAllChecks(true); after(); });
    pSelect->addAction(QStringLiteral("Unselect All &Items In Tree"), this, [=, this] { m_Tree.SetAllChecks(false); after(); });
    // exec returns only after the menu has closed, so the item pointer the actions captured is
    // used while this call is still running.
    menu.exec(tvCohorts->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- tabs

void frmOutput::OnTabButtonClick(int iTab)
{
    // A number outside the tabs is ignored, and the shown tab stays.
    if (iTab < 0 || iTab > TabAdvanced) return;
    // The colours of an enabled tab only: a disabled one keeps the style's greyed text.
    auto colour = [](QPushButton* b, const QColor& c) {
        QPalette p = b->palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) p.setColor(g, QPalette::ButtonText, c);
        b->setPalette(p);
    };
    // All buttons go back to black and normal weight first, so the previous tab need not be known.
    for (QPushButton* b : m_vTabButtons) {
        colour(b, Qt::black);
        QFont f = b->font();
        f.setBold(false);
        b->setFont(f);
    }
    QPushButton* b = m_vTabButtons[static_cast<size_t>(iTab)];
    colour(b, kHighlight);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    m_pStack->setCurrentWidget(m_vPanels[static_cast<size_t>(iTab)]);
    // Switching tabs refreshes nothing here: RefreshOutput fills the hidden tabs too whenever the
    // selection changes. The strips, the help page and Apply go by this value.
    gCurrentTab = static_cast<OutputTab>(iTab);
}

int frmOutput::resultIndexOf(const Cohort_Tree_Storage& r) const
{
    // The combined case has to be tested first, because either of the single tests below would
    // match it too and return the wrong kind of index.
    if (gbJCR && gbDelay) return r.giJCRDelayNonDelayCohortIndex;
    if (gbJCR) return r.giJCRCohortIndex;
    if (gbDelay) return r.giDelayCohortIndex;
    return r.giCohortIndex;
}

void frmOutput::setManagerMultiViewCohortList()
{
    // Both lists are emptied before the multi-view test, so leaving multi-view also clears the
    // cohorts of the last one.
    m_DisplayManager.ClearMultiViewCohorts();
    m_GraphManager.ClearMultiViewCohorts();
    if (!m_Tree.IsMultiView()) return;
    for (int q : m_Tree.CheckedRecords()) {
        const Cohort_Tree_Storage& r = m_Tree.Records()[static_cast<size_t>(q)];
        // The node text is trimmed here, while the text without the bendmark part is taken as
        // stored.
        std::string sNode = QString::fromStdString(r.gsText).trimmed().toStdString();
        std::string sPart = r.gsNameWithoutBendmark;
        // With both modes on, the same node text can occur in the delay and the non-delay branch,
        // so the prefix goes on both texts to tell them apart.
        if (gbJCR && gbDelay) {
            const char* sPrefix = r.gbDelay ? "Delay " : "Non-Delay ";
            sNode = sPrefix + sNode;
            sPart = sPrefix + sPart;
        }
        int iSub = 0;
        if (gbJCR && gbDelay) iSub = r.gbDelay ? r.giJCRIndex : 2 * r.giJCRIndex;
        else if (gbJCR) iSub = r.giJCRIndex;
        else if (gbDelay) iSub = r.gbDelay ? 0 : 1;
        const std::string sName = m_Tree.GetCohortName(r.giCohortIndex);
        m_DisplayManager.AddMultiViewCohort(resultIndexOf(r), r.giBendmarkIndex, sName.c_str(), r.gsFullCohortName.c_str(),
                                            sNode.c_str(), sPart.c_str(), r.giCohortIndex, iSub);
        // The graph manager gets the same values in the same order as the display manager, so
        // tables and graph list the same cohorts; a change to one call belongs in the other.
        m_GraphManager.AddMultiViewCohort(MultiView_Cohort_Storage(resultIndexOf(r), r.giBendmarkIndex, sName.c_str(),
                                                                   r.gsFullCohortName.c_str(), sNode.c_str(),
                                                                   sPart.c_str(), r.giCohortIndex, iSub));
    }
}

void frmOutput::setBendmarkIndicesForManager(int aiOut[6]) const
{
    // -1 marks a slot without a model. The branches below fill only the slots their mode uses, and
    // outside these modes all six stay -1.
    for (int i = 0; i < 6; ++i) aiOut[i] = -1;
    if (gbComparison) {
        // The combined model of the pair by its number; under the other relationship the
        // tables list both cohorts, each with its own checked model (slot 0 the first
        // cohort's, slot 1 the second's), as the graph and the printed pair show them.
        if (m_Tree.GetComparisonRelationshipIndex() == 0) {
            aiOut[0] = m_Tree.GetComparisonBendmarkIndex();
        } else {
            aiOut[0] = m_Tree.GetBendmarkIndex();
            aiOut[1] = m_Tree.GetComparisonBendmarkIndex();
        }
    } else if (gbJCR && gbDelay) {
        // The graph manager decides which combination belongs to slot i. RefreshGraph asks the
        // same method, so a model has the same slot in tables and graph; a slot it does not know
        // stays -1.
        for (int i = 0; i < 6; ++i) {
            bool bDelay = false, bNonDelay = false;
            int j = -1;
            if (m_GraphManager.GetJCRDelayNonDelayValues(i, &bDelay, &bNonDelay, &j))
                aiOut[i] = m_Tree.GetJCRDelayNonDelayBendmarkIndex(j, bDelay, bNonDelay);
        }
    } else if (gbJCR) {
        // Slots 0 to 2 take one model each, and 3 to 5 stay -1.
        for (int j = 0; j < 3; ++j) aiOut[j] = m_Tree.GetJCRBendmarkIndex(j);
    } else if (gbDelay) {
        // Delay goes in slot 0 and non-delay in slot 1, the order RefreshGraph uses too.
        aiOut[0] = m_Tree.GetDelayBendmarkIndex();
        aiOut[1] = m_Tree.GetNonDelayBendmarkIndex();
    }
}

void frmOutput::tableArgs(int& iCohort, int& iBendmarks, int& iCompCohort, int& iRelation, std::string& sName,
                          std::string& sCompName) const
{
    iCohort = m_Tree.GetCohortIndex();
    iBendmarks = m_Tree.GetBendmarkIndex();
    // Outside comparisons the tables take -1 for "no second cohort".
    iCompCohort = gbComparison ? m_Tree.GetComparisonCohortIndex() : -1;
    // The tables get relationship 1 when there is no comparison, whereas RefreshGraph passes -1 to
    // the graph manager in that case.
    iRelation = gbComparison ? m_Tree.GetComparisonRelationshipIndex() : 1;
    sName = m_Tree.GetCohortName(iCohort);
    sCompName = m_Tree.GetCurrentComparisonCohortName();
}

// Expands to declarations as well as calls, so it can stand only once in a scope and its names are
// then taken there. It also refills the multi-view lists of both managers, so it has to come
// before the call that draws the tab. The caller supplies the last semicolon.
#define BM_TABLE_ARGS                                                                                               \
    int iCohort, iBendmarks, iComp, iRel;                                                                           \
    std::string sName, sCompName;                                                                                   \
    tableArgs(iCohort, iBendmarks, iComp, iRel, sName, sCompName);                                                  \
    int ai[6];                                                                                                      \
    setBendmarkIndicesForManager(ai);                                                                               \
    setManagerMultiViewCohortList();                                                                                \
    const bool bMulti = m_Tree.IsMultiView();                                                                       \
    const int iTabWidth = m_pStack->width()

void frmOutput::RefreshData()
{
    BM_TABLE_ARGS;
    (void)iTabWidth;
    m_DisplayManager.RefreshDataTab(bMulti, iCohort, iBendmarks, iComp, iRel, ai, sName.c_str(), sCompName.c_str());
    // The variance-covariance error model is an alpha feature: its Data tab says so.
    lblAlphaLink->setVisible(gpHandler->GetSession()->GetInt(bmSession::HETER_ERRORS) == bmSession::HETER_VCM);
}

void frmOutput::RefreshModel()
{
    BM_TABLE_ARGS;
    // The flag is lowered while the tables are filled, so that onColumnResized does not take the
    // widths set by the program for a drag and copy them to the other grids. The user's state is
    // put back at the end.
    const bool bWidth = gbWidthAdjustedByUser;
    gbWidthAdjustedByUser = false;
    // Hidden first, so a note left from the previous selection does not stay when this one has its
    // statistics.
    m_vLabels[bmOutputDisplayManager::lblModelEstimatesNote]->hide();
    const bool bMissingSE = m_DisplayManager.RefreshModelTab(bMulti, iCohort, iBendmarks, iComp, iRel, ai, sName.c_str(),
                                                             sCompName.c_str(), iTabWidth);
    if (bMissingSE) {
        m_DisplayManager.SetLabelText(bmOutputDisplayManager::lblModelEstimatesNote, kStatisticNotCalculated);
        m_DisplayManager.SetLabelVisible(bmOutputDisplayManager::lblModelEstimatesNote, true);
    }
    gbWidthAdjustedByUser = bWidth;
}

void frmOutput::RefreshTrends()
{
    BM_TABLE_ARGS;
    const bool bWidth = gbWidthAdjustedByUser;
    // Lowered for the refresh for the same reason as in RefreshModel, and restored at the end.
    gbWidthAdjustedByUser = false;
    bool bAPC = false, bAAPC = false;
    m_DisplayManager.RefreshTrendsTab(bMulti, iCohort, iBendmarks, iComp, iRel, ai, sName.c_str(), sCompName.c_str(),
                                      iTabWidth, &bAPC, &bAAPC, gbComparison ? m_Tree.GetComparisonCohortActualIndex() : -1);
    // Either kind of missing statistic brings up the one shared note.
    if (bAPC || bAAPC) {
        m_DisplayManager.SetLabelText(bmOutputDisplayManager::lblTrendsTabNote, kStatisticNotCalculated);
        m_DisplayManager.SetLabelVisible(bmOutputDisplayManager::lblTrendsTabNote, true);
    }
    // The Trends button follows the session: without a log-linear model it is disabled, even
    // though the tab's tables were refreshed above.
    m_vTabButtons[TabTrends]->setEnabled(gpHandler->GetSession()->GetBool(bmSession::LOG_LINEAR));
    gbWidthAdjustedByUser = bWidth;
}

void frmOutput::RefreshBestFit()
{
    BM_TABLE_ARGS;
    m_DisplayManager.RefreshBestFitTab(bMulti, iCohort, iBendmarks, iComp, iRel, ai, sName.c_str(), sCompName.c_str(),
                                       iTabWidth);
}

void frmOutput::RefreshComparison()
{
    // This refresh and the two below do not look at the session's analysis type themselves;
    // callers such as RefreshOutput choose the one that fits.
    BM_TABLE_ARGS;
    m_DisplayManager.RefreshComparisonTab(bMulti, iCohort, iBendmarks, iComp, iRel, ai, sName.c_str(), sCompName.c_str(),
                                          iTabWidth);
}

void frmOutput::RefreshJump()
{
    BM_TABLE_ARGS;
    m_DisplayManager.RefreshJumpTab(bMulti, iCohort, iBendmarks, iComp, iRel, ai, sName.c_str(), sCompName.c_str(),
                                    iTabWidth);
}

void frmOutput::RefreshCrossCluster()
{
    BM_TABLE_ARGS;
    m_DisplayManager.RefreshCrossClusterTab(bMulti, iCohort, iBendmarks, iComp, iRel, ai, sName.c_str(),
                                            sCompName.c_str(), iTabWidth);
}

#undef BM_TABLE_ARGS

void frmOutput::RefreshGraph()
try {
    // The graph can be refreshed without any table refresh, as after Line Colors, so it fills the
    // multi-view lists itself.
    setManagerMultiViewCohortList();
    std::array<int, 6> vNums;
    // As in the tables, -1 is a slot without a model, and its label stays empty.
    vNums.fill(-1);
    std::array<std::string, 6> vLabels;
    auto nodeText = [this](int q) {
        return q < 0 ? std::string()
                     : QString::fromStdString(m_Tree.Records()[static_cast<size_t>(q)].gsText).trimmed().toStdString();
    };
    // Takes the record index of a check: -1 for \"nothing checked\" is passed through as -1, so
    // the callers need no test of their own.
    auto bendmarks = [this](int q) { return q < 0 ? -1 : m_Tree.Records()[static_cast<size_t>(q)].giBendmarkIndex; };
    if (gbJCR && gbDelay) {
        for (int i = 0; i < 6; ++i) {
            bool bDelay = false, bNonDelay = false;
            int j = -1;
            // A slot the graph manager does not know keeps -1 and its empty label.
            if (!m_GraphManager.GetJCRDelayNonDelayValues(i, &bDelay, &bNonDelay, &j)) continue;
            // For a slot that stands for delay and j = 1, this finds the record checked there; its
            // bendmark index goes to vNums[i] and \"Delay \" plus its text to vLabels[i].
            const int q = m_Tree.GetCurrentTreeCheck(bDelay, bNonDelay, false, j);
            vNums[static_cast<size_t>(i)] = bendmarks(q);
            // Tested here because the prefix would otherwise give an unchecked slot a label.
            if (q >= 0) vLabels[static_cast<size_t>(i)] = (bDelay ? "Delay " : "Non-Delay ") + nodeText(q);
        }
    } else if (gbJCR) {
        for (int j = 0; j < 3; ++j) {
            const int q = m_Tree.GetCurrentTreeCheck(false, false, false, j);
            vNums[static_cast<size_t>(j)] = bendmarks(q);
            vLabels[static_cast<size_t>(j)] = nodeText(q);
        }
    } else if (gbDelay) {
        // Two separate questions to the tree, one for each branch; either may find nothing, and
        // its slot then holds -1 and an empty label.
        const int d = m_Tree.GetCurrentTreeCheck(true), nd = m_Tree.GetCurrentTreeCheck(false, true);
        vNums[0] = bendmarks(d);
        vNums[1] = bendmarks(nd);
        vLabels[0] = nodeText(d);
        vLabels[1] = nodeText(nd);
    } else if (gbComparison) {
        // The combined model by its number; under the other relationship the graph takes
        // the first cohort's model in slot 0 and the second cohort's in slot 1.
        vLabels[0] = m_Tree.GetCurrentComparisonCohortName();
        if (m_Tree.GetComparisonRelationshipIndex() == 0) {
            vNums[0] = m_Tree.GetComparisonBendmarkIndex();
        } else {
            vNums[0] = bendmarks(m_Tree.GetCurrentTreeCheck());
            vNums[1] = m_Tree.GetComparisonBendmarkIndex();
        }
    }
    // The plain check, asked without any branch, supplies the main model whatever the mode; with
    // nothing checked, -1 is passed on.
    const int q = m_Tree.GetCurrentTreeCheck();
    const int iCohort = m_Tree.GetCohortIndex();
    // The graph manager adds the new models' points to its series: the previous graph's
    // points go first, or every cohort shown would stay on the chart.
    for (bmChartSeries& series : m_Chart.vSeries) series.vPoints.clear();
    m_GraphManager.GenerateGraph(m_Tree.IsMultiView(), iCohort, m_Tree.GetCohortCount(),
                                 gbComparison ? m_Tree.GetComparisonCohortIndex() : -1,
                                 gbComparison ? m_Tree.GetComparisonRelationshipIndex() : -1, bendmarks(q), vNums,
                                 m_Tree.GetCohortName(iCohort), vLabels, false);
    // Comes after GenerateGraph, so that the strip shows the Y range of the new graph and not of
    // the one before.
    if (m_pStrips != nullptr)
        m_pStrips->FollowChartYAxis(m_Chart.yAxis.dMinimum, m_Chart.yAxis.dMaximum, m_Chart.yAxis.dInterval);
    bmGraph->Refresh();
} catch (BmException& e) {
    e.AddCallpath("RefreshGraph()", kClass);
    throw;
}

// Fills every regular tab, hidden ones included, which is why a tab can be shown later without a
// refresh. Of the three advanced results just the one of the session's type is refreshed, and for
// another type none.
void frmOutput::RefreshOutput()
{
    RefreshBestFit();
    RefreshData();
    RefreshGraph();
    RefreshModel();
    RefreshTrends();
    switch (gpHandler->GetSession()->GetAdvancedAnalysisType()) {
    case bmSession::ADVANCED_PAIRWISE:
        RefreshComparison();
        break;
    case bmSession::ADVANCED_JUMP_CR:
        RefreshJump();
        break;
    case bmSession::ADVANCED_CLUSTER:
        RefreshCrossCluster();
        break;
    default:
        break;
    }
}

void frmOutput::UpdateAfterTreeSelectionChange()
try {
    // A model change has no visible effect of its own; the bendmark change refreshes all.
    RefreshOutput();
    // Only in a comparison does the selection decide whether the curves are parallel, so only then
    // is this worked out again.
    if (gbComparison) OnByGroupsChange();
    UpdateAvailableMenuOptions();
} catch (BmException& e) {
    e.AddCallpath("UpdateAfterTreeSelectionChange()", kClass);
    throw;
}

void frmOutput::OnByGroupsChange()
try {
    // The pair's curves are parallel when its last result says so (a pair with one result is not).
    gbCurvesParallel = false;
    // Without a checked node there is no pair to ask about, and the flag keeps the false set
    // above.
    if (gbComparison && m_Tree.GetNumberOfTreeChecks() > 0) {
        BmVector<bmCalcData*> v;
        // The results put in the vector belong to this method, which deletes them below; they must
        // not be used after that loop.
        gpHandler->GetCalcDataVector(m_Tree.GetCohortIndex(), m_Tree.GetComparisonCohortIndex(), &v);
        // The last result decides: of three, the one at index 2. With a single one the flag stays
        // false.
        if (v.GetNumElements() > 1) gbCurvesParallel = v.GetElement(v.GetNumElements() - 1)->IsComparisonParallel();
        for (bmCalcData* p : v) delete p;
    }
    // Runs in every case, also when no pair was looked at.
    m_GraphManager.SetYAxisLabelFormat();
} catch (BmException& e) {
    e.AddCallpath("OnByGroupsChange()", kClass);
    throw;
}

void frmOutput::DisplayCalcData(int iBendmarks, bool bOptionsChanged)
try {
    const bmSession* s = gpHandler->GetSession();
    // Turns a cohort index into a result index. With an offset of 3 the factor is 3, with delay as
    // well 6, so cohort 2 has its result at 12; without gbJCR the index is used as it is.
    const int iFactor = gbJCR ? m_GraphManager.GetCohortOffsetForJCR() * (gbDelay ? 2 : 1) : 1;
    const bool bPerms = s->GetInt(bmSession::NUM_PERMUTATIONS) > 1;
    if (!gbComparison) {
        const bmCalcData* d = gpHandler->GetCohortCalcData(m_Tree.GetCohortIndex() * iFactor);
        // The cases go by priority. A cohort not marked good takes its last model, so with 4
        // models the index is 3; this test is made only outside the delay and JCR modes.
        if (!gbDelay && !gbJCR && !d->GetIsThisAGoodCohort()) {
            m_Tree.SetBendmarkIndex(d->GetNumModels() - 1);
        } else if (bPerms && !bOptionsChanged) {
            // The final selected model by its number of bendmarks (which the tree's models
            // carry), whatever the session's minimum.
            m_Tree.SetBendmarkIndex(d->GetBestFit());
        } else {
            // Reached with at most one permutation or after an option change: the caller's choice
            // counts, and a negative one becomes 0.
            m_Tree.SetBendmarkIndex(iBendmarks < 0 ? 0 : iBendmarks);
        }
        repaintTree();
        RefreshOutput();
        return;
    }
    // In a comparison the pair's first result, or its combined one when parallel, decides;
    // the tree's comparison checks stay as they are.
    repaintTree();
    // The same refreshes as RefreshOutput makes, except that the comparison tab is refreshed
    // whatever the session's advanced type.
    RefreshGraph();
    RefreshData();
    RefreshModel();
    RefreshBestFit();
    RefreshTrends();
    RefreshComparison();
} catch (BmException& e) {
    e.AddCallpath("DisplayCalcData()", kClass);
    throw;
}

// ---------------------------------------------------------------- chart commands

void frmOutput::CopyGraphToClipboard(bool bWithMessage)
{
    // The image is drawn from the chart model at the model's own size, so it is not a copy of the
    // screen.
    const QImage image = bmGraphImageWriter::Render(m_Chart, m_Chart.iWidth, m_Chart.iHeight);
    QApplication::clipboard()->setImage(image);
    if (bWithMessage) Prompter::Current().Message(QStringLiteral("Copy Graph"), QStringLiteral("Graph copied to clipboard."));
}

bool frmOutput::SaveGraph(const QString& sFileName, const bmChartModel& chart)
try {
    const QString sExt = QFileInfo(sFileName).suffix().toLower();
    // The suffix was lowered above, so \"graph.JPG\" passes. The spelling must match otherwise:
    // \"jpeg\" and \"tif\" are refused with a message.
    if (sExt != "bmp" && sExt != "jpg" && sExt != "png" && sExt != "tiff") {
        Prompter::Current().Message(QStringLiteral("Error"), QStringLiteral("Invalid graph file type: ") + sFileName + "!",
                                    PromptIcon::Error);
        return false;
    }
    // A refused suffix is the only case that returns false; a BmException from the writer is
    // passed on to the caller instead.
    bmGraphImageWriter::Write(chart, sFileName.toStdString(), chart.iWidth, chart.iHeight);
    return true;
} catch (BmException& e) {
    e.AddCallpath("SaveGraph()", kClass);
    throw;
}

void frmOutput::OnExportGraphClick(bool bHighResolution)
{
    try {
        // Works on a copy, so the size and the fonts chosen for the file do not change the chart
        // on the screen.
        bmChartModel chart = m_Chart;
        if (bHighResolution) {
            // The size the export settings keep for high-resolution graphs (not set: the
            // dialog's 1024 x 768), not the size of the chart on the screen.
            int w = m_Registry.GetSingleExportOption(kHighResolutionWidth, bmRegistry::kExportData);
            int h = m_Registry.GetSingleExportOption(kHighResolutionHeight, bmRegistry::kExportData);
            PromptRequest req;
            req.kind = PromptKind::Dialog;
            req.dialog = QStringLiteral("dlgGraphSize");
            req.title = QStringLiteral("Graph Size");
            req.defaultButton = PromptCancel;
            const int r = Prompter::Current().RunDialog(req, [&] {
                dlgGraphSize dlg(w, h, this);
                const int a = dlg.exec() == QDialog::Accepted ? PromptOk : PromptCancel;
                // The size is read before the dialog is destroyed at the end of the callback.
                // After a Cancel the values are not used, as the method returns below.
                w = dlg.GetWidth();
                h = dlg.GetHeight();
                return a;
            });
            if (r != PromptOk) return;
            chart.iWidth = w;
            chart.iHeight = h;
        }
        // A saved output's graphs go beside it. An unsaved run's output lies in a temporary
        // folder: its graphs start where the export command's files do, in the data folder
        // of the settings, else the documents folder.
        QString sFolder = QFileInfo(gsOutputFileName).absolutePath();
        if (gbIsBMOTempFile) {
            const QString sData =
                bmOptions::CleanDataDirectory(QString::fromUtf8(m_Registry.GetUserDataPath().GetCString()));
            // The data folder counts only if it is set and really exists as a folder.
            sFolder = !sData.isEmpty() && QFileInfo(sData).isDir()
                          ? sData
                          : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        }
        QString sFile = Prompter::Current().SaveFile(
            QStringLiteral("Save Graph As..."), sFolder,
            QStringLiteral("Bitmap Image (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|Png Image (*.png)|*.png|Tiff Image (*.tiff)|*.tiff"),
            QStringLiteral("graph.bmp"));
        if (sFile.isEmpty()) return;
        // The dialog's default extension: a name typed without one is a bitmap.
        if (QFileInfo(sFile).suffix().isEmpty()) sFile += QStringLiteral(".bmp");
        if (bHighResolution) {
            bmChartModel* pOld = m_GraphManager.GetGraph();
            // UpdateFontSizes works on the manager's own graph, so the copy is lent to it for this
            // one call. The old pointer must be put back: the copy is a local and is gone when
            // this method ends.
            m_GraphManager.SetGraph(&chart);
            m_GraphManager.UpdateFontSizes();
            m_GraphManager.SetGraph(pOld);
        }
        SaveGraph(sFile, chart);
    } catch (BmException& e) {
        e.AddCallpath("OnExportGraphClick()", kClass);
        DisplayBasisException(e);
    }
}

void frmOutput::OnAddDataPointLabelClick()
{
    // With no series there is nothing to label, so the user gets a message in place of an empty
    // dialog.
    if (m_Chart.vSeries.empty()) {
        Prompter::Current().Message(QStringLiteral("Cannot Label Data Points"), QStringLiteral("There are no data points displayed"));
        return;
    }
    int iDecimals = gpHandler->GetGraphDisplayOptions()->GetInt(GraphDisplayOptions::Y_AXIS_PRECISION);
    // A negative precision is no usable number of decimals, so the labels fall back to 2.
    if (iDecimals < 0) iDecimals = 2;
    PromptRequest req;
    req.kind = PromptKind::Dialog;
    req.dialog = QStringLiteral("dlgDataPointLabels");
    req.title = QStringLiteral("Data Point Labels");
    Prompter::Current().RunDialog(req, [&] {
        dlgDataPointLabels dlg(&m_Chart, iDecimals, &m_vDataPointLabels, m_GraphManager.GetSeriesPerGroup(), this);
        const int a = dlg.exec() == QDialog::Accepted ? PromptOk : PromptCancel;
        return a;
    });
    // Done whatever the dialog's result, since the dialog was given the live chart and label list,
    // not copies.
    bmGraph->Refresh();
}

void frmOutput::OnViewClusterGraphClick()
{
    PromptRequest req;
    req.kind = PromptKind::Dialog;
    req.dialog = QStringLiteral("frmClusterGraph");
    req.title = QStringLiteral("Cluster Graph");
    // The cohort is fixed before the dialog opens and handed to the graph inside it.
    const int iCohort = m_Tree.GetCohortIndex();
    Prompter::Current().RunDialog(req, [&] {
        QDialog dlg(this);
        // The graph is a widget and not a dialog, so a plain dialog is put round it. Graph and
        // layout are children of that dialog and are deleted with it.
        auto* w = new frmClusterGraph(gpHandler.get(), iCohort, &dlg);
        auto* l = new QVBoxLayout(&dlg);
        l->addWidget(w);
        dlg.setWindowTitle(w->windowTitle());
        return dlg.exec() == QDialog::Accepted ? PromptOk : PromptCancel;
    });
}

void frmOutput::showChartContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Add Data Point Label..."), this, [this] { OnAddDataPointLabelClick(); });
    // From the menu the copy is made without a message; the keyboard command passes true and
    // confirms it.
    menu.addAction(QStringLiteral("Copy Graph to Clipboard"), this, [this] { CopyGraphToClipboard(false); });
    menu.addAction(QStringLiteral("Export Graph..."), this, [this] { OnExportGraphClick(false); });
    menu.addAction(QStringLiteral("Export High Resolution Graph..."), this, [this] { OnExportGraphClick(true); });
    // pos is relative to the chart widget, so that widget does the mapping to the screen.
    menu.exec(bmGraph->mapToGlobal(pos));
}

// ---------------------------------------------------------------- grid commands

void frmOutput::OnSelectGridClick(bmGridView* pGrid) { pGrid->selectAll(); }

void frmOutput::OnCopyClick(bmGridView* pGrid, bool bWithHeaders)
{
    const QString s = pGrid->SelectedText(bWithHeaders);
    // With nothing selected the clipboard keeps what it held.
    if (!s.isEmpty()) QApplication::clipboard()->setText(s);
}

void frmOutput::showGridContextMenu(bmGridView* pGrid, const QPoint& pos)
{
    // The MADWD grid opens the menu, but its commands do not act on it.
    const bool bActs = pGrid != m_vGrids[bmOutputDisplayManager::dgvMADWDGrid];
    QMenu menu(this);
    menu.addAction(QStringLiteral("Select Current Grid"), this, [=, this] { if (bActs) OnSelectGridClick(pGrid); });
    menu.addAction(QStringLiteral("Copy"), this, [=, this] { if (bActs) OnCopyClick(pGrid, false); });
    menu.addAction(QStringLiteral("Copy Selected Cells with Headers"), this, [=, this] { if (bActs) OnCopyClick(pGrid, true); });
    // pos is relative to the grid's viewport, not to the grid with its headers.
    menu.exec(pGrid->viewport()->mapToGlobal(pos));
}
