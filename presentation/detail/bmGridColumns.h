// A result grid described as a table of its columns, which the tab bodies write row by row.
#pragma once

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bmPresentationDetail {

// One column of a result grid: where it stands, its header (none: the body names it), the text
// of its cell for a row (none: the body writes that cell itself, or leaves it empty) and whether
// it shows (none: as the grid has it).
template <typename Row>
struct GridColumn {
    int iColumn = 0;
    std::optional<std::string> sHeader;
    std::function<std::string(const Row&)> cell;
    std::optional<bool> visible;
};

template <typename Row>
using GridColumns = std::vector<GridColumn<Row>>;

// The columns iFirst to iEnd (exclusive) of a row that show a mark in place of their values (a
// model that failed, an estimate without limits): their values are not asked for then.
struct Dashes {
    int iFirst = INT_MAX;
    int iEnd = INT_MAX;
    std::string sMark = "-";
};

// The headers and the visibility the columns state. Grid is the display manager, which
// owns the grids' text.
template <typename Grid, typename Slot, typename Row>
void WriteColumnHeads(Grid& grid, Slot eGrid, const GridColumns<Row>& columns)
{
    for (const GridColumn<Row>& c : columns) {
        if (c.sHeader) grid.SetGridColumnHeader(eGrid, c.iColumn, *c.sHeader);
        if (c.visible) grid.SetGridColumnVisible(eGrid, c.iColumn, *c.visible);
    }
}

// The cells of one row.
template <typename Grid, typename Slot, typename Row>
void WriteCells(Grid& grid, Slot eGrid, int iRow, const GridColumns<Row>& columns, const Row& row,
                const Dashes& dashes = {})
{
    for (const GridColumn<Row>& c : columns) {
        if (c.iColumn >= dashes.iFirst && c.iColumn < dashes.iEnd) grid.SetGridCell(eGrid, c.iColumn, iRow, dashes.sMark);
        else if (c.cell) grid.SetGridCell(eGrid, c.iColumn, iRow, c.cell(row));
    }
}

}  // namespace bmPresentationDetail
