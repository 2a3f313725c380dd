// bmTreeDelegate: draws a cohort tree node from its record: check box, text, status and final-selected icons; tool tips over the icons.
#pragma once

#include <QStyledItemDelegate>

class bmCohortTree;

class bmTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int ICON = 16;
    bmTreeDelegate(bmCohortTree* pTree, QObject* pParent) : QStyledItemDelegate(pParent), m_pTree(pTree) {}
    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The tool tip of a record's icons, "" for a node without icons.
    static const char* IconText(bool bFinal, bool bDark, bool bBad, bool bExcluded, bool bFailsMADWD);

private:
    bmCohortTree* m_pTree;
};
