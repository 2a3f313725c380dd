// VarCovPreviewModel: the rows of a variance-covariance matrix file as the matrix dialog's read-only preview grid shows them.
#include "ui/session/detail/VarCovPreviewModel.h"

#include "session/bmVarCovMatrixFile.h"

#include <algorithm>
#include <cstring>

namespace bm_ui_session_detail {

// Holds each line of a matrix file as one string of NUL-ended cells and serves any cell of it to a
// Qt table view. Read fills m_vRows but leaves the grid at zero rows and columns; SetLayout must
// follow, as it sets the header flags and the counts that the other methods check against. Grid
// indices exclude headers, so each lookup adds one for a header row or column before it reaches
// the file's cells. The text views handed out point into m_vRows and end with the next Read or
// Clear.
std::string_view VarCovPreviewModel::Row::Cell(uint32_t k) const
{
    // Rows may differ in length. This test also keeps the index into vMarks in range, as marks
    // exist only for cells the row has.
    if (k >= iCells) return {};
    // Jumps to the nearest mark at or before the cell, then steps over whole cells, 15 at most.
    // For k = 37 that is mark 2 (cell 32) and five steps.
    const char* p = sCells.data() + vMarks[k / kMarkEvery];
    for (uint32_t i = k % kMarkEvery; i > 0; --i) p += std::strlen(p) + 1;
    return std::string_view(p);
}

bool VarCovPreviewModel::Read(const BmString& sPath, char cDelimiter, BmString& sMessage)
{
    // Nothing of the last file stays on show should the reading fail.
    Clear();
    std::vector<Row> vRows;
    const bool bRead = ReadVarianceCovarianceRows(sPath, cDelimiter, sMessage, [&vRows](const bmVarCovRow& row) {
        Row kept;
        kept.sCells = row.GetCellText();
        kept.iCells = row.GetNumCells();
        // One mark for every 16 cells begun: 40 cells need marks for cells 0, 16 and 32, and 40 /
        // 16 + 1 = 3.
        kept.vMarks.reserve(kept.iCells / kMarkEvery + 1);
        const char* const pBegin = kept.sCells.data();
        const char* p = pBegin;
        // Marks are offsets, not pointers, because the row is moved into the vector afterwards and
        // a short string's characters change address when it moves.
        for (uint32_t k = 0; k < kept.iCells; ++k, p += std::strlen(p) + 1)
            if (k % kMarkEvery == 0) kept.vMarks.push_back(static_cast<uint32_t>(p - pBegin));
        vRows.push_back(std::move(kept));
    });
    // The reset tells attached views to drop the indexes they hold. The counts are still zero from
    // Clear, so nothing is painted until SetLayout.
    beginResetModel();
    m_vRows = std::move(vRows);
    endResetModel();
    return bRead;
}

void VarCovPreviewModel::Clear()
{
    beginResetModel();
    m_vRows.clear();
    // The counts go to zero together with the rows, since CellText and headerData trust them as
    // proof that a row exists.
    m_iRows = m_iColumns = 0;
    endResetModel();
}

void VarCovPreviewModel::SetLayout(bool bHeaderRow, bool bHeaderColumn, const QStringList& vsValues)
{
    beginResetModel();
    m_bHeaderRow = bHeaderRow;
    m_bHeaderColumn = bHeaderColumn;
    m_vsValues = vsValues;
    // As many columns as cells in the file's first row, less a header column; as many rows
    // as the file's, less a header row.
    const int64_t iRead = static_cast<int64_t>(m_vRows.size());
    const int64_t iCells = m_vRows.empty() ? 0 : static_cast<int64_t>(m_vRows.front().iCells);
    // The floor of zero covers an empty file with a header flag set, which would otherwise count
    // -1 rows.
    m_iRows = static_cast<int>(std::max<int64_t>(0, iRead - (bHeaderRow ? 1 : 0)));
    m_iColumns = static_cast<int>(std::max<int64_t>(0, iCells - (bHeaderColumn ? 1 : 0)));
    // A file of 11 rows by 11 cells with both headers makes a 10 by 10 grid, which takes the
    // values as headings only when there are exactly 10 of them.
    m_bValueHeadings = m_iRows == m_iColumns && m_iColumns == vsValues.size();
    endResetModel();
}

int VarCovPreviewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_iRows; }

int VarCovPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_iColumns; }

std::string_view VarCovPreviewModel::CellText(int r, int c) const
{
    if (r < 0 || r >= m_iRows || c < 0 || c >= m_iColumns) return {};
    // Grid cell (0, 0) is the file's cell (1, 1) when both headers are present. Cell returns empty
    // text for a row too short to have it.
    return m_vRows[static_cast<size_t>(r + (m_bHeaderRow ? 1 : 0))].Cell(static_cast<uint32_t>(c + (m_bHeaderColumn ? 1 : 0)));
}

void VarCovPreviewModel::ForEachCellText(const std::function<void(int r, int c, std::string_view sText)>& fnCell) const
{
    // Walks each row once from its start instead of calling Cell, which would step again from a
    // mark for each cell. k counts the file's cells, c the grid's columns.
    for (int r = 0; r < m_iRows; ++r) {
        const Row& row = m_vRows[static_cast<size_t>(r + (m_bHeaderRow ? 1 : 0))];
        const char* p = row.sCells.data();
        uint32_t k = 0;
        if (m_bHeaderColumn && row.iCells > 0) {
            p += std::strlen(p) + 1;
            k = 1;
        }
        for (int c = 0; c < m_iColumns; ++c, ++k) {
            if (k < row.iCells) {
                const size_t n = std::strlen(p);
                fnCell(r, c, std::string_view(p, n));
                p += n + 1;
            } else {
                // A short row still reports each column. With a header column and a grid of 3
                // columns, a row of 3 cells gives texts for c = 0 and 1 and an empty one for c =
                // 2.
                fnCell(r, c, std::string_view());
            }
        }
    }
}

QVariant VarCovPreviewModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const std::string_view s = CellText(index.row(), index.column());
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString VarCovPreviewModel::heading(int section, Qt::Orientation orientation) const
{
    const bool bFromFile = orientation == Qt::Horizontal ? m_bHeaderRow : m_bHeaderColumn;
    // Value headings serve both directions, as the grid is square whenever they are on.
    if (!bFromFile) return m_bValueHeadings && section < m_vsValues.size() ? m_vsValues[section] : QString();
    // The header row's cells skip the corner cell when there is a header column; the
    // header column's cell of a grid row is that row's first cell.
    const std::string_view s =
        orientation == Qt::Horizontal
            ? m_vRows.front().Cell(static_cast<uint32_t>(section + (m_bHeaderColumn ? 1 : 0)))
            : m_vRows[static_cast<size_t>(section + (m_bHeaderRow ? 1 : 0))].Cell(0);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QVariant VarCovPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    const int iCount = orientation == Qt::Horizontal ? m_iColumns : m_iRows;
    // heading indexes m_vRows without a check of its own, so this range test must come first. A
    // column count above zero also proves that a first row exists.
    if (section < 0 || section >= iCount) return {};
    return heading(section, orientation);
}

Qt::ItemFlags VarCovPreviewModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace bm_ui_session_detail
