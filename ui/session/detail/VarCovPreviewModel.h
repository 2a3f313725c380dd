// VarCovPreviewModel: the rows of a variance-covariance matrix file as the matrix dialog's read-only preview grid shows them.
#pragma once

#include "foundation/BmString.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bm_ui_session_detail {

// A matrix the program accepts may be 32,767 cells a side: each row keeps its cells in one
// text (as the file reader splits them) and the grid asks only for the cells it paints,
// so a row costs one allocation and no cell is an object of its own.
class VarCovPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Reads every row of the file in place of the rows held; false, with the reader's
    // message and no rows, when the file does not exist.
    bool Read(const BmString& sPath, char cDelimiter, BmString& sMessage);
    void Clear();
    // Which rows and cells are headings. Without a header row (column) the headings are the
    // independent values when the grid is square and as large as the series, else empty.
    void SetLayout(bool bHeaderRow, bool bHeaderColumn, const QStringList& vsValues);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text of grid cell (r, c): empty where the row is shorter than the first.
    std::string_view CellText(int r, int c) const;
    // Every grid cell's text, row by row, in one walk over the rows.
    void ForEachCellText(const std::function<void(int r, int c, std::string_view sText)>& fnCell) const;

private:
    struct Row {
        std::string sCells;           // the cells, each ending in a NUL
        std::vector<uint32_t> vMarks; // where every kMarkEvery-th cell starts
        uint32_t iCells = 0;
        std::string_view Cell(uint32_t k) const;
    };
    static constexpr uint32_t kMarkEvery = 16;
    QString heading(int section, Qt::Orientation orientation) const;

    std::vector<Row> m_vRows;
    bool m_bHeaderRow = false, m_bHeaderColumn = false, m_bValueHeadings = false;
    QStringList m_vsValues;
    int m_iRows = 0, m_iColumns = 0;
};

} // namespace bm_ui_session_detail
