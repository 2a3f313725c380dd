// dlgSelectCohorts: the by-variable value tree, the cohorts it includes, and the per-cohort flags it gives back.
#include "ui/session/dlgSelectCohorts.h"

#include "app/bmHelpLinks.h"
#include "foundation/BmFormat.h"
#include "platform/Prompter.h"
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

namespace {

QString Q(const BmString& s) { return QString::fromUtf8(s.GetCString()); }

bool Holds(const std::vector<BmString>& v, const BmString& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

dlgSelectCohorts::dlgSelectCohorts(const bmSession& session, bool bCohortsExcluded, const NodeLists& previous,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSelectCohorts"));
    setWindowTitle(QStringLiteral("Select Cohorts To Run"));
    const BmVector<BmString> labels = session.GetCohortLabelVector();
    for (uint32_t i = 0; i < labels.GetNumElements(); ++i) m_vLabels.push_back(labels.GetElement(i));
    for (int i = 0; i < session.GetUserSelectedUseCohortSize(); ++i) m_vUse.push_back(session.GetUserSelectedUseCohort(i));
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

    for (int16_t v = 0; v < session.GetNumByVars(); ++v) {
        const bmVariable* pVar = session.GetByVar(v);
        auto* node = new QTreeWidgetItem(m_tree, QStringList(QString::fromUtf8(pVar->GetName())));
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
        if (pVar->HasFormat()) {
            const BmFormat* pFormat = pVar->GetFormat();
            for (int32_t k = 0; k < pFormat->GetNumLines(); ++k) {
                auto* child = new QTreeWidgetItem(node, QStringList(Q(pFormat->GetLabel(k))));
                child->setData(0, Qt::UserRole, Q(pFormat->GetLabel(k)));
                child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
                child->setCheckState(0, Qt::Unchecked);
            }
        }
        node->setExpanded(true);
    }
    connect(m_tree, &QTreeWidget::itemChanged, this, &dlgSelectCohorts::onItemChanged);
    // The checks of the start: everything, or exactly what was checked before.
    for (int v = 0; v < m_tree->topLevelItemCount(); ++v) {
        QTreeWidgetItem* node = m_tree->topLevelItem(v);
        const std::vector<BmString> before = static_cast<size_t>(v) < previous.size() ? previous[static_cast<size_t>(v)] : std::vector<BmString>();
        if (!bCohortsExcluded || static_cast<int>(before.size()) == node->childCount()) {
            node->setCheckState(0, Qt::Checked);
            continue;
        }
        for (int k = 0; k < node->childCount(); ++k) {
            QTreeWidgetItem* child = node->child(k);
            if (Holds(before, BmString(child->data(0, Qt::UserRole).toString().toUtf8().constData())))
                child->setCheckState(0, Qt::Checked);
        }
    }
    // At the start the list shows the cohorts the session runs now.
    m_included->clear();
    int n = 0;
    for (size_t i = 0; i < m_vLabels.size() && i < m_vUse.size(); ++i)
        if (m_vUse[i]) {
            m_included->addItem(Q(m_vLabels[i]));
            ++n;
        }
    m_count->setText(QStringLiteral("%1 cohorts included.").arg(n));
    m_bLoading = false;
    resize(640, 420);
}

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
        for (int k = 0; k < item->childCount(); ++k) item->child(k)->setCheckState(0, bChecked ? Qt::Checked : Qt::Unchecked);
    } else {
        // The node shows whether all, some or none of its values are in.
        int n = 0;
        for (int k = 0; k < parent->childCount(); ++k)
            if (parent->child(k)->checkState(0) == Qt::Checked) ++n;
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
                list.push_back(BmString(node->child(k)->data(0, Qt::UserRole).toString().toUtf8().constData()));
    }
    rebuildIncluded();
}

void dlgSelectCohorts::rebuildIncluded()
{
    for (const std::vector<BmString>& list : m_vChecked)
        if (list.empty()) {
            if (!m_bLoading) {
                m_included->clear();
                m_count->setText(QStringLiteral("0 cohorts included"));
            }
            return;
        }
    if (m_bLoading) return;
    // Every combination of the checked values, the first by-variable varying fastest.
    std::vector<size_t> index(m_vChecked.size(), 0);
    QStringList labels;
    while (true) {
        QStringList parts;
        for (size_t v = 0; v < m_vChecked.size(); ++v) parts << Q(m_vChecked[v][index[v]]);
        labels << parts.join(QChar('/'));
        size_t v = 0;
        while (v < index.size() && ++index[v] == m_vChecked[v].size()) index[v++] = 0;
        if (v == index.size()) break;
    }
    m_included->clear();
    m_included->addItems(labels);
    m_count->setText(QStringLiteral("%1 cohorts included").arg(labels.size()));
}

void dlgSelectCohorts::accept()
{
    for (const std::vector<BmString>& list : m_vChecked)
        if (list.empty()) {
            Prompter::Current().Message(QStringLiteral("Warning"),
                                        QStringLiteral("At least one value must be checked for each by-variable."),
                                        PromptIcon::Warning);
            return;
        }
    std::fill(m_vUse.begin(), m_vUse.end(), false);
    for (int r = 0; r < m_included->count(); ++r) {
        const BmString sLabel(m_included->item(r)->text().toUtf8().constData());
        const auto it = std::find(m_vLabels.begin(), m_vLabels.end(), sLabel);
        if (it == m_vLabels.end()) continue;
        const size_t i = static_cast<size_t>(it - m_vLabels.begin());
        if (i >= m_vUse.size()) {
            Prompter::Current().Message(QStringLiteral("Error"),
                                        QStringLiteral("Bendmark encountered an error and had to reset the cohort selection list."),
                                        PromptIcon::Error);
            std::fill(m_vUse.begin(), m_vUse.end(), true);
            return;
        }
        m_vUse[i] = true;
    }
    QDialog::accept();
}

bool dlgSelectCohorts::Ask() { return bmSessionUi::AskModal(*this, PromptCancel); }

dlgOpenSelectCohorts::dlgOpenSelectCohorts(bmCombos& combos, const bmSession& session, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgOpenSelectCohorts"));
    setWindowTitle(QStringLiteral("Select Cohorts"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstCohorts"));
    for (int i = 0; i < combos.GetNumCombinations(); ++i) {
        auto* item = new QListWidgetItem(QString::fromUtf8(combos.GetLabel(i, &session, false)), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(m_list);
}
