// Qt widgets behind the presentation slots.
#include "ui/output/bmSlotAdapters.h"

#include "foundation/BmString.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

namespace {
// Stores the text a grid or label is given and lays it out on screen through Qt. The grid view
// forwards text and colours to its model, which answers Qt's queries from plain vectors, and the
// view keeps the requested column widths and visibility itself. Changes in either class set a
// pending flag and start a zero-delay timer, so a burst of calls ends in one repaint and one
// resize after control returns to the event loop. Column and row counts must be set before cells,
// headers, widths or colours, because an index outside the current counts is ignored. The label
// keeps its given text apart from its caption and link text and works out what to show from all
// three.
const std::string kEmpty;
}

// ---------------------------------------------------------------- model

int bmGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nRows; }
int bmGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nColumns; }

QVariant bmGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // A cell keeps its whole text (copies and exports take it); the screen shows a label
    // of any length by its first characters, so no layout ever works on the whole of it.
    if (role == Qt::DisplayRole) return QString::fromStdString(BmShortenedText(Cell(index.column(), index.row())));
    if (role == Qt::BackgroundRole) {
        // White counts as no colour of its own: no brush is returned and the view paints its usual
        // background.
        const bmColour c = RowColour(index.row());
        if (c != bmColour::White()) return QBrush(QColor(c.r, c.g, c.b));
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant bmGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(BmShortenedText(Header(section)));
    // Row headers are checked against their own vector, so a section Qt asks for outside the
    // current rows yields an empty value.
    if (section >= 0 && static_cast<size_t>(section) < m_vRowHeaders.size())
        return QString::fromStdString(BmShortenedText(m_vRowHeaders[static_cast<size_t>(section)]));
    return {};
}

void bmGridModel::scheduleRefresh()
{
    // One pending timer serves all later changes; setting 500 cells in a row gives a single
    // dataChanged.
    if (m_bRefreshPending) return;
    m_bRefreshPending = true;
    // The model is the timer's context object, so the callback does not run once the model is
    // destroyed. The range is worked out when the timer fires and therefore fits the counts valid
    // then, not those at the time of the change.
    QTimer::singleShot(0, this, [this] {
        m_bRefreshPending = false;
        // Without rows or columns there is no valid corner index, so dataChanged is left out.
        if (m_nRows > 0 && m_nColumns > 0) emit dataChanged(index(0, 0), index(m_nRows - 1, m_nColumns - 1));
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, m_nColumns - 1));
    });
}

// Keeps the text of the columns that remain and gives new ones empty text. The headers and each
// row are resized together between the reset calls, so that m_nColumns matches each vector
// whenever the view reads the model again.
void bmGridModel::SetColumnCount(int n)
{
    n = std::max(0, n);
    beginResetModel();
    m_nColumns = n;
    m_vHeaders.resize(static_cast<size_t>(n));
    for (auto& row : m_vCells) row.resize(static_cast<size_t>(n));
    endResetModel();
}

void bmGridModel::SetRowCount(int n)
{
    n = std::max(0, n);
    beginResetModel();
    m_nRows = n;
    // Rows that remain keep their cells; added rows are created with m_nColumns empty strings,
    // which keeps the grid rectangular for Cell and SetCell.
    m_vCells.resize(static_cast<size_t>(n), std::vector<std::string>(static_cast<size_t>(m_nColumns)));
    m_vRowHeaders.resize(static_cast<size_t>(n));
    m_vRowColours.resize(static_cast<size_t>(n), bmColour::White());
    endResetModel();
}

void bmGridModel::SetCell(int iColumn, int iRow, const char* sText)
{
    // An index outside the grid is dropped silently, so text written before the counts are set is
    // lost.
    if (iRow < 0 || iColumn < 0 || iRow >= m_nRows || iColumn >= m_nColumns) return;
    // A null pointer is stored as empty text.
    m_vCells[static_cast<size_t>(iRow)][static_cast<size_t>(iColumn)] = sText == nullptr ? "" : sText;
    scheduleRefresh();
}

const std::string& bmGridModel::Cell(int iColumn, int iRow) const
{
    // The method returns a reference, so an index outside the grid needs a string that outlives
    // the call; kEmpty is that string.
    if (iRow < 0 || iColumn < 0 || iRow >= m_nRows || iColumn >= m_nColumns) return kEmpty;
    return m_vCells[static_cast<size_t>(iRow)][static_cast<size_t>(iColumn)];
}

void bmGridModel::SetHeader(int iColumn, const char* sText)
{
    if (iColumn < 0 || iColumn >= m_nColumns) return;
    m_vHeaders[static_cast<size_t>(iColumn)] = sText == nullptr ? "" : sText;
    scheduleRefresh();
}

const std::string& bmGridModel::Header(int iColumn) const
{
    if (iColumn < 0 || iColumn >= m_nColumns) return kEmpty;
    return m_vHeaders[static_cast<size_t>(iColumn)];
}

void bmGridModel::SetRowHeader(int iRow, const char* sText)
{
    if (iRow < 0 || iRow >= m_nRows) return;
    m_vRowHeaders[static_cast<size_t>(iRow)] = sText == nullptr ? "" : sText;
    // Vertical headers are announced at once, as the delayed refresh covers only the cells and the
    // horizontal header.
    emit headerDataChanged(Qt::Vertical, iRow, iRow);
}

void bmGridModel::SetRowColour(int iRow, bmColour c)
{
    if (iRow < 0 || iRow >= m_nRows) return;
    m_vRowColours[static_cast<size_t>(iRow)] = c;
    scheduleRefresh();
}

bmColour bmGridModel::RowColour(int iRow) const
{
    if (iRow < 0 || iRow >= m_nRows) return bmColour::White();
    return m_vRowColours[static_cast<size_t>(iRow)];
}

// ---------------------------------------------------------------- view

bmGridView::bmGridView(const QString& sName, QWidget* pParent) : QTableView(pParent), m_pModel(new bmGridModel(this))
{
    setObjectName(sName);
    setModel(m_pModel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_iRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setFixedHeight(m_iHeaderHeight);
    horizontalHeader()->setHighlightSections(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void bmGridView::SetCellText(int iColumn, int iRow, const char* sText) { m_pModel->SetCell(iColumn, iRow, sText); }
// The pointer refers to the string inside the model. It holds only until that cell or the grid's
// size changes, so a caller that keeps the text must copy it.
const char* bmGridView::GetCellText(int iColumn, int iRow) const { return m_pModel->Cell(iColumn, iRow).c_str(); }
void bmGridView::SetColumnHeaderText(int iColumn, const char* sText) { m_pModel->SetHeader(iColumn, sText); }
const char* bmGridView::GetColumnHeaderText(int iColumn) const { return m_pModel->Header(iColumn).c_str(); }

void bmGridView::SetColumnVisible(int iColumn, bool bVisible)
{
    // This only schedules the resize, so calling it before the change is fine: the callback sees
    // the final state.
    fitToContents();
    if (iColumn < 0 || iColumn >= GetColumnCount()) return;
    // The flag is remembered beside Qt's own hidden state, so that SetColumnCount and SetRowCount
    // can apply it again after they reset the model.
    m_vVisible[static_cast<size_t>(iColumn)] = bVisible;
    setColumnHidden(iColumn, !bVisible);
}

bool bmGridView::IsColumnVisible(int iColumn) const
{
    return iColumn >= 0 && iColumn < GetColumnCount() && m_vVisible[static_cast<size_t>(iColumn)];
}

void bmGridView::SetColumnCount(int n)
{
    // A grid shows once the tables give it columns (an explicit hide after that wins);
    // a grid no table has filled stays out of sight.
    if (n > 0) show();
    fitToContents();
    // The model comes first: the header must have its sections before widths and hidden states can
    // be applied to them.
    m_pModel->SetColumnCount(n);
    // Columns that remain keep their width and visibility, new ones start 100 pixels wide and
    // visible. Going from 3 to 5 columns leaves 0 to 2 as they were and gives 3 and 4 the
    // defaults.
    m_vWidths.resize(static_cast<size_t>(std::max(0, n)), 100);
    m_vVisible.resize(static_cast<size_t>(std::max(0, n)), true);
    for (int c = 0; c < n; ++c) {
        setColumnWidth(c, m_vWidths[static_cast<size_t>(c)]);
        setColumnHidden(c, !m_vVisible[static_cast<size_t>(c)]);
    }
}

int bmGridView::GetColumnCount() const { return m_pModel->columnCount(); }

void bmGridView::SetRowCount(int n)
{
    fitToContents();
    m_pModel->SetRowCount(n);
    // The row count change resets the model, so the remembered visibility is applied again.
    for (int c = 0; c < GetColumnCount(); ++c) setColumnHidden(c, !m_vVisible[static_cast<size_t>(c)]);
}

int bmGridView::GetRowCount() const { return m_pModel->rowCount(); }
void bmGridView::SetRowBackColour(int iRow, bmColour colour) { m_pModel->SetRowColour(iRow, colour); }

void bmGridView::SetRowHeight(int, int iPixels)
{
    // One height for every row, as the grids use.
    m_iRowHeight = std::max(1, iPixels);
    verticalHeader()->setDefaultSectionSize(m_iRowHeight);
    fitToContents();
}

int bmGridView::GetRowHeight(int) const { return m_iRowHeight; }
void bmGridView::SetRowHeaderText(int iRow, const char* sText) { m_pModel->SetRowHeader(iRow, sText); }

void bmGridView::SetRowHeaderWidth(int iPixels)
{
    m_iRowHeaderWidth = std::max(0, iPixels);
    verticalHeader()->setVisible(m_iRowHeaderWidth > 0);
    verticalHeader()->setFixedWidth(m_iRowHeaderWidth);
}

void bmGridView::SetColumnWidth(int iColumn, int iPixels)
{
    fitToContents();
    if (iColumn < 0 || iColumn >= GetColumnCount()) return;
    // Holds the width asked for. fitToContents may widen the column on screen without changing
    // this value, so GetColumnWidth can report less than is shown.
    m_vWidths[static_cast<size_t>(iColumn)] = iPixels;
    setColumnWidth(iColumn, iPixels);
}

int bmGridView::GetColumnWidth(int iColumn) const
{
    return iColumn >= 0 && iColumn < GetColumnCount() ? m_vWidths[static_cast<size_t>(iColumn)] : 0;
}

// Moves the column on screen only. Its logical index stays the same, so cell, header and width
// calls go on using the old number; SelectedText follows the order on screen.
void bmGridView::SetColumnDisplayIndex(int iColumn, int iIndex)
{
    QHeaderView* h = horizontalHeader();
    const int from = h->visualIndex(iColumn);
    // visualIndex gives -1 for a column the header does not know, and such a call is ignored.
    if (from >= 0 && iIndex >= 0 && iIndex < GetColumnCount()) h->moveSection(from, iIndex);
}

void bmGridView::SetHeaderHeight(int iPixels)
{
    fitToContents();
    m_iHeaderHeight = iPixels;
    horizontalHeader()->setFixedHeight(iPixels);
}

// The size asked for is not used; the content alone decides it.
void bmGridView::SetSize(int, int) { fitToContents(); }

void bmGridView::fitToContents()
{
    if (m_bFitPending) return;
    m_bFitPending = true;
    // Runs after the current burst of calls: first it widens columns, then sets the header height,
    // and last adds up the widget's size, which depends on both.
    QTimer::singleShot(0, this, [this] {
        m_bFitPending = false;
        // Every header line is readable: a column is at least as wide as its longest line
        // and the header as high as its most lines.
        const QFontMetrics fm(horizontalHeader()->font());
        int nLines = 1;
        for (int c = 0; c < GetColumnCount(); ++c) {
            if (isColumnHidden(c)) continue;
            const QStringList lines = QString::fromStdString(BmShortenedText(m_pModel->Header(c))).split('\n');
            nLines = std::max(nLines, static_cast<int>(lines.size()));
            int iNeeded = 0;
            // The extra 12 pixels leave a margin around the header text, as the 10 below do for
            // cells.
            for (const QString& l : lines) iNeeded = std::max(iNeeded, fm.horizontalAdvance(l) + 12);
            // Nor is a cell cut off.
            const QFontMetrics fc(font());
            for (int r = 0; r < GetRowCount(); ++r)
                iNeeded = std::max(iNeeded, fc.horizontalAdvance(QString::fromStdString(BmShortenedText(m_pModel->Cell(c, r)))) + 10);
            // Columns are only ever widened here. With 100 pixels set and 130 needed the column
            // becomes 130; with 80 needed it stays at 100.
            if (columnWidth(c) < iNeeded) setColumnWidth(c, iNeeded);
        }
        // The requested height is a lower limit. Two header lines in a font 15 pixels high need 2
        // * 15 + 6 = 36, which wins over a requested 20.
        const int iHeader = std::max(m_iHeaderHeight, nLines * fm.height() + 6);
        horizontalHeader()->setFixedHeight(iHeader);
        int w = 2 * frameWidth() + (verticalHeader()->isVisible() ? m_iRowHeaderWidth : 0);
        for (int c = 0; c < GetColumnCount(); ++c)
            if (!isColumnHidden(c)) w += columnWidth(c);
        // The rows as laid out: the style keeps a row at least as high as its font, whatever
        // height the tables ask for.
        const int h = 2 * frameWidth() + iHeader + verticalHeader()->length();
        setFixedSize(std::max(w, 8), std::max(h, 8));
    });
}

// Builds a rectangle from the rows and columns that hold a selected cell, taking the full text
// rather than the shortened one. Crossings that were not selected become empty fields, so columns
// stay aligned: with A at row 0, column 0 and B at row 2, column 1 the result is A, tab, newline,
// tab, B, newline. Without a selection it is empty.
QString bmGridView::SelectedText(bool bWithHeaders) const
{
    const QModelIndexList sel = selectionModel() != nullptr ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (sel.isEmpty()) return {};
    std::set<int> rows, cols;
    std::map<std::pair<int, int>, bool> chosen;
    for (const QModelIndex& i : sel) {
        // Selected cells can lie in hidden columns; they are left out, as they are not on screen.
        if (isColumnHidden(i.column())) continue;
        rows.insert(i.row());
        cols.insert(i.column());
        chosen[{i.row(), i.column()}] = true;
    }
    // Columns in the order shown.
    std::vector<int> vCols(cols.begin(), cols.end());
    std::sort(vCols.begin(), vCols.end(), [this](int a, int b) {
        return horizontalHeader()->visualIndex(a) < horizontalHeader()->visualIndex(b);
    });
    QStringList lines;
    if (bWithHeaders) {
        QStringList h;
        // A line break inside a header would split the heading line, so it becomes a space.
        for (int c : vCols) h << QString::fromStdString(m_pModel->Header(c)).replace('\n', ' ');
        lines << h.join('\t');
    }
    for (int r : rows) {
        QStringList cells;
        for (int c : vCols) cells << (chosen.count({r, c}) ? QString::fromStdString(m_pModel->Cell(c, r)) : QString());
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

// ---------------------------------------------------------------- label

bmLabelAdapter::bmLabelAdapter(const QString& sName, QWidget* pParent) : QLabel(pParent)
{
    setObjectName(sName);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// Keeps the given text for GetText and then chooses what to show: the text, or the caption when
// the text is empty. It becomes a link if it is a link caption standing in for empty text, or if
// the text equals the link text exactly.
void bmLabelAdapter::SetText(const char* sText)
{
    m_sText = sText == nullptr ? "" : sText;
    const bool bCaptionLink = m_bLink && m_sText.empty() && !m_sCaption.empty();
    const bool bTextLink = !m_sLinkText.empty() && m_sText == m_sLinkText;
    setTextFormat(bCaptionLink || bTextLink ? Qt::RichText : Qt::PlainText);
    // Links are shown as rich text, so the text is escaped to keep characters such as < from being
    // read as markup.
    if (bCaptionLink || bTextLink)
        setText(QStringLiteral("<a href=\"help\">") +
                QString::fromStdString(bTextLink ? m_sText : m_sCaption).toHtmlEscaped() + QStringLiteral("</a>"));
    else
        setText(QString::fromStdString(m_sText.empty() ? m_sCaption : m_sText));
}

void bmLabelAdapter::SetLinkText(const char* sText)
{
    m_sLinkText = sText == nullptr ? "" : sText;
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setOpenExternalLinks(false);
    // Runs the current text through SetText again, so it turns into a link even if it was set
    // before the link text.
    SetText(m_sText.c_str());
}

void bmLabelAdapter::SetLinkCaption(const char* sCaption)
{
    // Must be set before SetCaption below, which redraws through SetText and reads this flag
    // there.
    m_bLink = true;
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setOpenExternalLinks(false);
    setFocusPolicy(Qt::TabFocus);
    SetCaption(sCaption);
}

void bmLabelAdapter::SetCaption(const char* sCaption)
{
    m_sCaption = sCaption == nullptr ? "" : sCaption;
    SetText(m_sText.c_str());
}

void bmLabelAdapter::SetWidth(int iPixels)
{
    // A width asks for wrapping at that width; the label grows downwards.
    setWordWrap(true);
    setFixedWidth(std::max(1, iPixels));
}

void bmLabelAdapter::SetBold(bool bBold)
{
    QFont f = font();
    f.setBold(bBold);
    setFont(f);
}

int bmWidgetTextMeasurer::MeasureTextWidth(const char* sText, bool bBold)
{
    // Works on a copy, so that a bold measurement does not carry over to the next call.
    QFont f = m_Font;
    f.setBold(bBold);
    return QFontMetrics(f).horizontalAdvance(QString::fromUtf8(sText));
}
