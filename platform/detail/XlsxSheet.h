// XlsxSheet: the cell texts of one worksheet as the workbook readers hand them to the converter.
#pragma once

#include "platform/bmReadExcel.h"

#include <cstdint>
#include <string>
#include <vector>

// One cell holding a value: its column (from 1) and its displayed text, either
// its own or an index into the shared texts (so that a text used by a million
// cells is held once).
struct XlsxCell {
    int32_t column = 0;
    int32_t shared = -1;
    std::string text;
};

// The cells of one row that hold a value, in column order.
struct XlsxRow {
    int32_t row = 0;
    std::vector<XlsxCell> cells;
};

// Rows in row order, only those with a value; rowCount and columnCount are the
// last row and the last column holding a value (0 for an empty sheet).
struct XlsxSheet {
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    std::vector<std::string> shared;
    std::vector<XlsxRow> rows;

    const std::string& CellText(const XlsxCell& cell) const
    {
        return cell.shared >= 0 ? shared[static_cast<size_t>(cell.shared)] : cell.text;
    }
    // Sorts the rows and their cells, keeps the last of duplicates, drops cells
    // whose text is empty and sets the two counts.
    void Finish();
};

// Column number (from 1) to its letters, for messages only ("AZ" for 52).
std::string XlsxColumnName(int32_t column);

// The .xlsx reader (zip and XML) and the legacy .xls reader.
XlsxSheet XlsxReadFirstSheet(const std::string& path, const bmReadExcelLimits& limits);
XlsxSheet XlsReadFirstSheet(const std::string& path, const bmReadExcelLimits& limits);
