// dlgSelectCohorts: the by-variable value tree, the cohorts it includes, and the per-cohort flags it gives back.
#include "ui/session/dlgSelectCohorts.h"

#include "app/bmHelpLinks.h"
#include "foundation/BmFormat.h"
#include "platform/Prompter.h"
#include "ui/session/bmSessionPreview.h"
#include "ui/session/detail/bmModalPrompt.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

// Labels are shown as the session window shows them (UTF-8, else Windows-1252), and are
// matched by their bytes: a round trip through the shown text would turn a Windows-1252
// byte into U+FFFD and no cohort would match any more.
QString Q(const BmString& s) { return bmSessionPreview::DisplayText(s); }

// The length is passed explicitly, so the copy does not depend on a terminating zero and keeps
// each byte as it is.
QByteArray Bytes(const BmString& s) { return QByteArray(s.GetCString(), s.GetLength()); }

BmString FromBytes(const QVariant& v)
{
    const QByteArray bytes = v.toByteArray();
    return BmString(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool Holds(const std::vector<BmString>& v, const BmString& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

// Copies the cohort labels and run flags out of the session, builds the tree, then restores the
// earlier checks. From then on each change of a check goes through onItemChanged, which refills
// m_vChecked, and rebuildIncluded, which turns those lists into cohort labels. accept() matches
// the labels against the copied ones and sets the flags; the session itself is const and is not
// changed here.
dlgSelectCohorts::dlgSelectCohorts(const bmSession& session, bool bCohortsExcluded, const NodeLists& previous,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSelectCohorts"));
    setWindowTitle(QStringLiteral("Select Cohorts To Run"));
    const BmVector<BmString>& labels = session.GetCohortLabelVector();
    // m_vLabels and m_vUse are parallel: position i in both stands for the same cohort, which
    // accept() relies on when it turns a found label into a flag.
    for (uint32_t i = 0; i < labels.GetNumElements(); ++i) m_vLabels.push_back(labels.GetElement(i));
    for (int i = 0; i < session.GetUserSelectedUseCohortSize(); ++i) m_vUse.push_back(session.GetUserSelectedUseCohort(i));
    // Must have one list per by-variable before itemChanged is connected, because onItemChanged
    // indexes it by the node's position in the tree.
    m_vChecked.assign(static_cast<size_t>(session.GetNumByVars()), {});

    auto* layout = new QHBoxLayout(this);
    auto* treeBox = new QGroupBox(QStringLiteral("Choose By-Variables to Include"), this);
    auto* treeLayout = new QVBoxLayout(treeBox);
    m_tree = new QTreeWidget(treeBox);
    m_tree->setObjectName(QStringLiteral("tvwByVars"));
    m_tree->setAccessibleName(QStringLiteral("Choose By-Variables to Include"));
    m_tree->setHeaderHidden(true);
    treeLayout->addWidget(m_tree);
    layout->addWidget(treeBox, 1);

    auto* right = new QVBoxLayout;
    auto* listBox = new QGroupBox(QStringLiteral("Cohorts to Be Included"), this);
    auto* listLayout = new QVBoxLayout(listBox);
    m_included = new QListWidget(listBox);
    m_included->setObjectName(QStringLiteral("lstIncluded"));
    m_included->setAccessibleName(QStringLiteral("Cohorts to Be Included"));
    listLayout->addWidget(m_included);
    m_total = new QLabel(QStringLiteral("Total cohorts: %1").arg(m_vLabels.size()), listBox);
    m_count = new QLabel(listBox);
    listLayout->addWidget(m_total);
    listLayout->addWidget(m_count);
    right->addWidget(listBox, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(29); });

    // Nodes are added in by-variable order, so top-level item v, m_vChecked[v] and previous[v] all
    // belong to the same by-variable.
    for (int16_t v = 0; v < session.GetNumByVars(); ++v) {
        const bmVariable* pVar = session.GetByVar(v);
        auto* node = new QTreeWidgetItem(m_tree, QStringList(Q(pVar->GetName())));
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
        if (pVar->HasFormat()) {
            const BmFormat* pFormat = pVar->GetFormat();
            for (int32_t k = 0; k < pFormat->GetNumLines(); ++k) {
                auto* child = new QTreeWidgetItem(node, QStringList(Q(pFormat->GetLabel(k))));
                // Keeps the label's raw bytes beside the shown text; matching reads these and not
                // the text.
                child->setData(0, Qt::UserRole, Bytes(pFormat->GetLabel(k)));
                child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
                child->setCheckState(0, Qt::Unchecked);
            }
        }
        node->setExpanded(true);
    }
    // Connected only after the tree is filled, so building it fires no handler, while the checks
    // set below do pass through onItemChanged and fill m_vChecked.
    connect(m_tree, &QTreeWidget::itemChanged, this, &dlgSelectCohorts::onItemChanged);
    // The checks of the start: everything, or exactly what was checked before.
    for (int v = 0; v < m_tree->topLevelItemCount(); ++v) {
        QTreeWidgetItem* node = m_tree->topLevelItem(v);
        const std::vector<BmString> before = static_cast<size_t>(v) < previous.size() ? previous[static_cast<size_t>(v)] : std::vector<BmString>();
        // Only the counts are compared: with 3 values and 3 checked before, checking the node sets
        // them all in one step. With 2 of 3, each value is looked up by its bytes and the node
        // ends up partially checked.
        if (!bCohortsExcluded || static_cast<int>(before.size()) == node->childCount()) {
            node->setCheckState(0, Qt::Checked);
            continue;
        }
        for (int k = 0; k < node->childCount(); ++k) {
            QTreeWidgetItem* child = node->child(k);
            if (Holds(before, FromBytes(child->data(0, Qt::UserRole))))
                child->setCheckState(0, Qt::Checked);
        }
    }
    // At the start the list shows the cohorts the session runs now.
    m_included->clear();
    int n = 0;
    for (size_t i = 0; i < m_vLabels.size() && i < m_vUse.size(); ++i)
        if (m_vUse[i]) {
            // Fills m_vIncluded but not m_vIncludedIndex. accept() recognises this untouched
            // starting list by the differing sizes.
            addIncluded(m_vLabels[i]);
            ++n;
        }
    m_count->setText(QStringLiteral("%1 cohorts included.").arg(n));
    // Until here rebuildIncluded left the list alone, so restoring the checks could not replace
    // the session's present cohorts with every combination of the checked values.
    m_bLoading = false;
    resize(640, 420);
}

// A negative iChild means the by-variable's node itself. The change takes the same path as a
// click, through onItemChanged, so the values, the node and the included list follow. The indexes
// are not checked and must exist in the tree.
void dlgSelectCohorts::SetChecked(int iByVar, int iChild, bool bChecked)
{
    QTreeWidgetItem* node = m_tree->topLevelItem(iByVar);
    QTreeWidgetItem* item = iChild < 0 ? node : node->child(iChild);
    item->setCheckState(0, bChecked ? Qt::Checked : Qt::Unchecked);
}

void dlgSelectCohorts::onItemChanged(QTreeWidgetItem* item)
{
    QTreeWidgetItem* parent = item->parent();
    const bool bChecked = item->checkState(0) == Qt::Checked;
    if (parent == nullptr) {
        // A by-variable's node sets all its values alike.
        const QSignalBlocker block(m_tree);
        // With signals on, each value set here would re-enter this handler and recompute the node
        // from a half-updated set of values.
        for (int k = 0; k < item->childCount(); ++k) item->child(k)->setCheckState(0, bChecked ? Qt::Checked : Qt::Unchecked);
    } else {
        // The node shows whether all, some or none of its values are in.
        int n = 0;
        for (int k = 0; k < parent->childCount(); ++k)
            if (parent->child(k)->checkState(0) == Qt::Checked) ++n;
        // The blocker is essential: with 2 of 3 values in, the node becomes PartiallyChecked, and
        // a nested call for the node would read that as not Checked and clear all three values.
        const QSignalBlocker block(m_tree);
        parent->setCheckState(0, n == 0 ? Qt::Unchecked : n == parent->childCount() ? Qt::Checked : Qt::PartiallyChecked);
    }
    // The checked lists follow the tree, in the format's order.
    for (int v = 0; v < m_tree->topLevelItemCount(); ++v) {
        QTreeWidgetItem* node = m_tree->topLevelItem(v);
        std::vector<BmString>& list = m_vChecked[static_cast<size_t>(v)];
        list.clear();
        for (int k = 0; k < node->childCount(); ++k)
            if (node->child(k)->checkState(0) == Qt::Checked)
                list.push_back(FromBytes(node->child(k)->data(0, Qt::UserRole)));
    }
    rebuildIncluded();
}

// Rebuilds the list as the product of the checked lists, so 2 values of one by-variable and 3 of
// another give 6 entries. One empty list makes the product empty, which is handled first because
// the loop below reads an element from each list.
void dlgSelectCohorts::rebuildIncluded()
{
    for (const std::vector<BmString>& list : m_vChecked)
        if (list.empty()) {
            // While the constructor restores checks node by node, later by-variables still have
            // empty lists; that passing state must not clear anything.
            if (!m_bLoading) {
                m_included->clear();
                m_vIncluded.clear();
                m_vIncludedIndex.clear();
                m_count->setText(QStringLiteral("0 cohorts included"));
            }
            return;
        }
    if (m_bLoading) return;
    // Every combination of the checked values, the first by-variable varying fastest.
    std::vector<size_t> index(m_vChecked.size(), 0);
    m_included->clear();
    m_vIncluded.clear();
    m_vIncludedIndex.clear();
    while (true) {
        // The cohort label as the cohort list makes it: the values' labels joined by "/".
        BmString sLabel;
        for (size_t v = 0; v < m_vChecked.size(); ++v) {
            if (v > 0) sLabel << "/";
            sLabel << m_vChecked[v][index[v]];
        }
        addIncluded(sLabel);
        // Pushed together with the label, so entry r of both vectors describes the same
        // combination and accept() can trace a label back to the values it was made from.
        m_vIncludedIndex.push_back(index);
        // Counts like an odometer: a position that reaches its list's size goes back to 0 and
        // carries to the next. With sizes 2 and 3 the indexes run (0,0), (1,0), (0,1), (1,1),
        // (0,2), (1,2); the next step wraps both, v reaches 2 and the loop ends.
        size_t v = 0;
        while (v < index.size() && ++index[v] == m_vChecked[v].size()) index[v++] = 0;
        if (v == index.size()) break;
    }
    // Counts combinations, including those that occur nowhere in the data, so it can be higher
    // than the total shown above it.
    m_count->setText(QStringLiteral("%1 cohorts included").arg(m_vIncluded.size()));
}

// The widget gets the display text and m_vIncluded the original label, because only the latter can
// be compared with m_vLabels.
void dlgSelectCohorts::addIncluded(const BmString& sLabel)
{
    m_included->addItem(Q(sLabel));
    m_vIncluded.push_back(sLabel);
}

// Turns the included labels into one flag per cohort. Each failed check shows a message and
// returns without calling the base class, so the dialog stays open for a correction.
void dlgSelectCohorts::accept()
{
    for (const std::vector<BmString>& list : m_vChecked)
        if (list.empty()) {
            Prompter::Current().Message(QStringLiteral("Warning"),
                                        QStringLiteral("At least one value must be checked for each by-variable."),
                                        PromptIcon::Warning);
            return;
        }
    // Collected in a local vector, so that a selection refused by the later checks does not leave
    // m_vUse half changed.
    std::vector<bool> vUse(m_vUse.size(), false);
    std::vector<std::vector<bool>> vMatched;
    for (const std::vector<BmString>& list : m_vChecked) vMatched.emplace_back(list.size(), false);
    // False when OK is pressed on the starting list, for example with 5 labels and 0 index
    // entries. Those labels were taken from m_vLabels, so the search for unmatched values has
    // nothing to find and is skipped.
    const bool bIndexed = m_vIncludedIndex.size() == m_vIncluded.size();
    for (size_t r = 0; r < m_vIncluded.size(); ++r) {
        const auto it = std::find(m_vLabels.begin(), m_vLabels.end(), m_vIncluded[r]);
        // A combination the data do not hold is no fault: not every value of one
        // by-variable meets every value of another.
        if (it == m_vLabels.end()) continue;
        const size_t i = static_cast<size_t>(it - m_vLabels.begin());
        // A label position beyond the flags means the two copied lists differ in length, and no
        // flag exists for this cohort. All flags are set to true before returning.
        if (i >= m_vUse.size()) {
            Prompter::Current().Message(QStringLiteral("Error"),
                                        QStringLiteral("Bendmark encountered an error and had to reset the cohort selection list."),
                                        PromptIcon::Error);
            std::fill(m_vUse.begin(), m_vUse.end(), true);
            return;
        }
        vUse[i] = true;
        // Marks every value that took part in a found cohort: indexes (1,0) mark the second
        // checked value of the first by-variable and the first of the second.
        if (bIndexed)
            for (size_t v = 0; v < vMatched.size() && v < m_vIncludedIndex[r].size(); ++v) vMatched[v][m_vIncludedIndex[r][v]] = true;
    }
    // A checked value whose every combination is included (all other by-variables fully
    // checked) and that still matches no cohort is a label the cohort list does not hold:
    // skipping it would drop cohorts without a word.
    QStringList unmatched;
    for (size_t v = 0; bIndexed && v < vMatched.size(); ++v) {
        // With another by-variable only partly checked, a miss proves nothing: a value that occurs
        // only together with an unchecked one rightly finds no cohort. The by-variable's own list
        // may be partial, hence w != v.
        bool bOthersFull = true;
        for (size_t w = 0; w < m_vChecked.size(); ++w) {
            const QTreeWidgetItem* node = m_tree->topLevelItem(static_cast<int>(w));
            if (w != v && node != nullptr && static_cast<int>(m_vChecked[w].size()) != node->childCount()) bOthersFull = false;
        }
        if (!bOthersFull) continue;
        for (size_t k = 0; k < vMatched[v].size(); ++k)
            if (!vMatched[v][k]) unmatched << QStringLiteral("%1 = \"%2\"").arg(m_tree->topLevelItem(static_cast<int>(v))->text(0), Q(m_vChecked[v][k]));
    }
    if (!unmatched.isEmpty()) {
        // Names at most the first ten values, which keeps the message readable when a whole format
        // fails to match.
        Prompter::Current().Message(
            QStringLiteral("Error"),
            QStringLiteral("No cohort of the data file has these checked values, so the selection cannot be applied:\n%1\n\n"
                           "Reopen the data file on the Input tab so that the by-variable values are read again.")
                .arg(unmatched.mid(0, 10).join(QChar('\n'))),
            PromptIcon::Error);
        return;
    }
    // Without any labels no flag could ever be set, so that case is let through instead of being
    // refused each time.
    if (!m_vLabels.empty() && std::find(vUse.begin(), vUse.end(), true) == vUse.end()) {
        // Nothing selected is never taken silently: the run would execute no cohort at all.
        Prompter::Current().Message(QStringLiteral("Warning"),
                                    QStringLiteral("None of the checked combinations of values occurs in the data file, "
                                                   "so no cohort would be executed.  Check at least one combination "
                                                   "that occurs in the data."),
                                    PromptIcon::Warning);
        return;
    }
    // Replaced only once all checks have passed, and before closing, so the flags are final when
    // the caller sees the result.
    m_vUse = vUse;
    QDialog::accept();
}

bool dlgSelectCohorts::Ask() { return bmSessionUi::AskModal(*this, PromptCancel); }

// Fills a checkable list with one row per combination, in the order of combos, so row i stands for
// combination i. All rows start unchecked. The arguments are used only while the list is filled;
// the constructor stores neither.
dlgOpenSelectCohorts::dlgOpenSelectCohorts(bmCombos& combos, const bmSession& session, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgOpenSelectCohorts"));
    setWindowTitle(QStringLiteral("Select Cohorts"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstCohorts"));
    for (int i = 0; i < combos.GetNumCombinations(); ++i) {
        // Passing m_list as parent appends the item and gives the list its ownership.
        auto* item = new QListWidgetItem(QString::fromUtf8(combos.GetLabel(i, &session, false)), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(m_list);
}
