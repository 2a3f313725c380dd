// XlsxSheet: the cells of one worksheet as the workbook readers hand them to the converter, held compactly and within caps.
#pragma once

#include "platform/bmReadExcel.h"
#include "platform/detail/XlsxNumberFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One cell: its place, and either a text of the sheet's text pool or a number
// with the number format of its style. A number keeps its value and a share of
// its style's one parsed format, never its own formatted copy: a long format
// used by many cells is held once, and the texts are made one row at a time
// while the text file is written.
struct XlsxCell {
    enum : int16_t { Text = -1, Blank = -2 };
    int32_t row = 0;
    uint16_t column = 0;     // at most 16384
    int16_t format = Text;   // Text, Blank (a cell showing nothing) or the index of its number format
    union {
        uint64_t text;       // index into the text pool
        double number;
    };
    XlsxCell() : text(0) {}
};

// Cells in row and column order after Finish, only those showing a value;
// rowCount and columnCount are the last row and the last column holding a value
// (0 for an empty sheet).
//
// Everything the sheet holds is counted while it is read: the cells (at most
// limits.maxCells), the bytes of the cells and texts (at most
// limits.maxHeldBytes), and the displayed texts of all cells, a lower bound of
// the text file (at most limits.maxTextFileBytes). Past a cap the workbook is
// refused with its name and the cap (a BmException), before more is held.
class XlsxSheet {
public:
    XlsxSheet(const std::string& path, const bmReadExcelLimits& limits);

    int32_t rowCount = 0;
    int32_t columnCount = 0;
    std::vector<XlsxCell> cells;
    bool date1904 = false;

    // Adds a text to the pool and returns its index.
    uint64_t AddText(std::string_view text);
    // Adds the parsed form of a number format code and returns its index (the
    // reader adds each format of the workbook once, at its first use).
    int16_t AddFormat(const std::string& code);
    // The cells, in the order of the file; a text cell names a pool text, a
    // number cell a format added before (it is held as a blank when its format
    // shows nothing for its value).
    void AddTextCell(int32_t row, int32_t column, uint64_t text);
    void AddNumberCell(int32_t row, int32_t column, int16_t format, double value);
    void AddBlankCell(int32_t row, int32_t column);

    size_t TextCount() const { return m_textStarts.size(); }
    std::string_view Text(uint64_t index) const;
    // The displayed text of a cell.
    std::string CellText(const XlsxCell& cell) const;
    // The bytes held now, as counted against limits.maxHeldBytes.
    uint64_t HeldBytes() const { return m_heldBytes; }

    // Sorts the cells, keeps the last of duplicates, drops cells that show
    // nothing and sets the two counts.
    void Finish();

private:
    // value: a cell whose text or number is set (the member its format reads).
    void addCell(int32_t row, int32_t column, int16_t format, const XlsxCell& value, uint64_t shownBytes);
    // Counts bytes about to be held (or released, when negative) against the cap.
    void hold(int64_t bytes);

    std::string m_path;
    bmReadExcelLimits m_limits;
    std::string m_pool;                   // the texts, one after another
    std::vector<uint64_t> m_textStarts;   // where each text begins in the pool
    std::vector<XlsxNumberFormat> m_formats;
    uint64_t m_heldBytes = 0;
    uint64_t m_shownBytes = 0;            // the displayed texts of the cells added
};

// Column number (from 1) to its letters, for messages only ("AZ" for 52).
std::string XlsxColumnName(int32_t column);

// The .xlsx reader (zip and XML) and the legacy .xls reader.
XlsxSheet XlsxReadFirstSheet(const std::string& path, const bmReadExcelLimits& limits);
XlsxSheet XlsReadFirstSheet(const std::string& path, const bmReadExcelLimits& limits);
