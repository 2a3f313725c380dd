// XlsxSheet: ordering of the stored cells and the column names used in messages.
#include "platform/detail/XlsxSheet.h"

#include <algorithm>

void XlsxSheet::Finish()
{
    std::stable_sort(rows.begin(), rows.end(), [](const XlsxRow& a, const XlsxRow& b) { return a.row < b.row; });
    std::vector<XlsxRow> merged;
    for (XlsxRow& row : rows) {
        if (!merged.empty() && merged.back().row == row.row) {
            for (XlsxCell& cell : row.cells) merged.back().cells.push_back(std::move(cell));
        } else {
            merged.push_back(std::move(row));
        }
    }
    rows.clear();
    rowCount = 0;
    columnCount = 0;
    for (XlsxRow& row : merged) {
        std::stable_sort(row.cells.begin(), row.cells.end(),
                         [](const XlsxCell& a, const XlsxCell& b) { return a.column < b.column; });
        std::vector<XlsxCell> kept;
        for (XlsxCell& cell : row.cells) {
            if (!kept.empty() && kept.back().column == cell.column) kept.pop_back();   // the later one stands
            kept.push_back(std::move(cell));
        }
        // A cell whose displayed text is empty shows nothing: it holds no value.
        kept.erase(std::remove_if(kept.begin(), kept.end(), [this](const XlsxCell& c) { return CellText(c).empty(); }),
                   kept.end());
        if (kept.empty()) continue;
        row.cells = std::move(kept);
        rowCount = std::max(rowCount, row.row);
        columnCount = std::max(columnCount, row.cells.back().column);
        rows.push_back(std::move(row));
    }
}

std::string XlsxColumnName(int32_t column)
{
    std::string name;
    while (column > 0) {
        const int32_t rest = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}
