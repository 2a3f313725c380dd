// bmTreeDelegate: owner drawing of the cohort tree's nodes.
#include "ui/output/detail/bmTreeDelegate.h"

#include "ui/output/bmCohortTree.h"
#include "foundation/BmString.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// Paints each tree node from the record its index names through the user role, and answers Qt's
// size and tool tip queries from the same record. The three methods share one horizontal layout:
// check box if present, text, status icon, final-selected icon; a changed gap or icon size must be
// changed in all of them. Painting also stores the last icon's position in the record, and the
// tool tip code reads it later, so a node shows tips only after it has been painted. A record
// number outside the tree's range is never used to read a record.
int RecordOf(const QModelIndex& index) { return index.data(Qt::UserRole).toInt(); }

// The node's text as shown: a label of any length by its first characters, so that neither
// drawing nor measuring a node lays out the whole of it.
QString Trimmed(const std::string& s) { return QString::fromStdString(BmShortenedText(s)).trimmed(); }

// Draws inside a square of ICON pixels. For a square at 0,0 the tick runs from 4,7 down to 7,11
// and up to 11,4. Pen and brush stay changed afterwards, so the caller sets its own pen before
// drawing text.
void DrawCheckBox(QPainter& p, const QRect& r, bool bChecked)
{
    p.setPen(QColor(80, 80, 80));
    p.setBrush(Qt::white);
    p.drawRect(r.adjusted(2, 2, -3, -3));
    if (bChecked) {
        QPen pen(QColor(0, 0, 0), 2);
        p.setPen(pen);
        p.drawLine(r.left() + 4, r.center().y(), r.left() + 7, r.bottom() - 4);
        p.drawLine(r.left() + 7, r.bottom() - 4, r.right() - 4, r.top() + 4);
    }
}

// The status icons: excluded (grey bar), invalid cohort (red cross), fails MADWD (orange
// triangle), final selected (green star; dark for the group's best).
void DrawIcon(QPainter& p, const QRect& r, int iKind)
{
    // Saved and restored so that antialiasing and the icon's colours do not affect what is drawn
    // next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = QRectF(r).adjusted(2, 2, -2, -2);
    // The numbers are a private agreement with paint, which passes 2, 3, 4, 5 or 8; a new icon
    // needs its case here, or it comes out as a green star.
    switch (iKind) {
    case 2:  // invalid cohort
        p.setPen(QPen(QColor(200, 30, 30), 2.5));
        p.drawLine(b.topLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomLeft());
        break;
    case 5:  // excluded
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(b);
        p.drawLine(QPointF(b.left() + 3, b.center().y()), QPointF(b.right() - 3, b.center().y()));
        break;
    case 8: {  // fails MADWD
        QPainterPath t;
        t.moveTo(b.center().x(), b.top());
        t.lineTo(b.right(), b.bottom());
        t.lineTo(b.left(), b.bottom());
        t.closeSubpath();
        p.setPen(QPen(QColor(160, 90, 0), 1));
        p.setBrush(QColor(255, 170, 0));
        p.drawPath(t);
        break;
    }
    default: {  // 3 final selected, 4 dark
        QPainterPath star;
        const QPointF c = b.center();
        // Ten points alternate between tips and notches, 36 degrees apart, starting straight up
        // because y grows downwards. In a 16 pixel square b is 12 wide, so tips lie 6 and notches
        // 2.4 from the centre.
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double rad = (i % 2 == 0 ? b.width() / 2 : b.width() / 5);
            const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
            if (i == 0) star.moveTo(pt);
            else star.lineTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(iKind == 4 ? QColor(40, 40, 40) : QColor(0, 110, 0), 1));
        p.setBrush(iKind == 4 ? QColor(90, 90, 90) : QColor(60, 190, 60));
        p.drawPath(star);
    }
    }
    p.restore();
}

}  // namespace

// The order of the tests decides when several flags are set: final comes before excluded, excluded
// before invalid, invalid before the MADWD failure. A node painted with both a status icon and a
// star therefore gets the star's text over either icon. The dark flag counts only together with
// final.
const char* bmTreeDelegate::IconText(bool bFinal, bool bDark, bool bBad, bool bExcluded, bool bFailsMADWD)
{
    if (bFinal && !bDark) return "Final Selected Model";
    if (bFinal) return "Final Selected Model (for group)";
    if (bExcluded) return "Excluded Cohort";
    if (bBad) return "Invalid Cohort";
    if (bFailsMADWD) return "Fails MADWD";
    return "";
}

QSize bmTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int i = RecordOf(index);
    if (i < 0 || i >= m_pTree->Count()) return QStyledItemDelegate::sizeHint(option, index);
    const Cohort_Tree_Storage& r = m_pTree->Records()[static_cast<size_t>(i)];
    const int w = option.fontMetrics.horizontalAdvance(Trimmed(r.gsText));
    // Leaves room for the fullest node: 16 for the check box, 8 around the text and 18 for each of
    // two icons make 60, which is 3 * 16 + 12.
    return {w + 3 * ICON + 12, std::max(ICON + 2, option.fontMetrics.height() + 4)};
}

void bmTreeDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int i = RecordOf(index);
    if (i < 0 || i >= m_pTree->Count()) return;
    // A writable reference, because the icon position is stored in the record below.
    Cohort_Tree_Storage& r = const_cast<bmCohortTree*>(m_pTree)->Record(i);
    QPainter& p = *pPainter;
    p.save();
    const QRect row = option.rect;
    // The whole row gets the plain background; a selected node is highlighted only behind its
    // text.
    p.fillRect(row, option.palette.base());
    int x = row.left();
    const int yMid = row.center().y();
    if (r.gbHasCheckbox) {
        DrawCheckBox(p, QRect(x, yMid - ICON / 2, ICON, ICON), r.gbChecked);
        x += ICON;
    }
    const QString sText = Trimmed(r.gsText);
    p.setFont(option.font);
    const int w = option.fontMetrics.horizontalAdvance(sText);
    const bool bSelected = (option.state & QStyle::State_Selected) != 0;
    if (bSelected) p.fillRect(QRect(x + 1, row.top() + 1, w + 4, row.height() - 2), option.palette.highlight());
    p.setPen(bSelected ? option.palette.highlightedText().color() : option.palette.text().color());
    p.drawText(QRect(x + 2, row.top(), w + 4, row.height()), Qt::AlignVCenter | Qt::AlignLeft, sText);
    x += w + 4 + 4;
    // Cleared on each paint, so that a node which has lost its icons no longer answers with a tool
    // tip.
    r.giIconPosX = -1;
    r.giIconPosY = -1;
    // Draws at x and moves x on. Each call overwrites the stored position, so the last icon's
    // remains: with a check box, text 50 wide and the row at 0, a status icon lands at 74 and a
    // star at 92, and 92 is kept.
    auto icon = [&](int kind) {
        DrawIcon(p, QRect(x, yMid - ICON / 2, ICON, ICON), kind);
        r.giIconPosX = x;
        r.giIconPosY = yMid - ICON / 2;
        x += ICON + 2;
    };
    // At most one status icon is drawn, excluded first, then invalid, then the MADWD failure; the
    // final-selected star comes in addition.
    if (r.gbShowExcludedByUserIcon) icon(5);
    else if (r.gbShowBadCohortIcon) icon(2);
    else if (r.gbShowInvalidModelIcon) icon(8);
    if (r.gbShowBestFitBendmarkIcon) icon(r.gbBestFitBendmarkIconIsDark ? 4 : 3);
    if (option.state & QStyle::State_HasFocus) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // x now lies behind the last thing drawn, so the focus frame encloses check box, text and
        // icons.
        p.drawRect(QRect(row.left(), row.top(), x - row.left(), row.height() - 1));
    }
    p.restore();
}

bool bmTreeDelegate::helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const int i = RecordOf(index);
    if (pEvent->type() != QEvent::ToolTip || i < 0 || i >= m_pTree->Count())
        return QStyledItemDelegate::helpEvent(pEvent, pView, option, index);
    const Cohort_Tree_Storage& r = m_pTree->Records()[static_cast<size_t>(i)];
    const char* sTip = IconText(r.gbShowBestFitBendmarkIcon, r.gbBestFitBendmarkIconIsDark, r.gbShowBadCohortIcon,
                                r.gbShowExcludedByUserIcon, r.gbShowInvalidModelIcon);
    // Only over the icons that were drawn; a node without icons has no tool tip.
    const QString sText = QString::fromLatin1(sTip);
    // Repeats paint's sum for the first icon; with the row at 0, a check box and text 50 wide it
    // gives 16 + 50 + 8 = 74.
    const int iFirstIcon = option.rect.left() + (r.gbHasCheckbox ? ICON : 0) +
                           option.fontMetrics.horizontalAdvance(Trimmed(r.gsText)) + 8;
    // The tip covers the span from the first icon to the right edge of the last, 74 to 108 when
    // the last icon is at 92. Returning true tells the view that the event is dealt with.
    if (sText.isEmpty() || pEvent->pos().x() < iFirstIcon || r.giIconPosX < 0 || pEvent->pos().x() > r.giIconPosX + ICON) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(pView->viewport()->mapToGlobal(QPoint(r.giIconPosX + ICON + 4, pEvent->pos().y())), sText,
                       pView, QRect(), 5000);
    return true;
}
