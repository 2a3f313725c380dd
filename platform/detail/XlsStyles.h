// XlsStyles: the number formats of a legacy .xls workbook and the style of each number cell of its first worksheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A number cell of the first worksheet (0-based row and column), as the file
// stores it: its value and the index of its cell style (XF record).
struct XlsNumberCell {
    uint32_t row = 0;
    uint16_t column = 0;
    uint16_t xf = 0;
    double value = 0.0;
};

// What the value library does not give: the workbook's FORMAT and XF records
// (each style's format code, "" for the general format), its date system, and
// the number cells (NUMBER, RK, MULRK and the numeric results of FORMULA
// records) of the first worksheet with their styles.
struct XlsStyles {
    bool date1904 = false;
    std::vector<std::string> xfFormats;
    std::vector<XlsNumberCell> numbers;

    // The format code of a style; "" (general) for a style the workbook does not hold.
    const std::string& FormatOf(uint16_t xf) const;
};

// Reads them from the bytes of a whole .xls file: its compound-document
// container, then the workbook stream's BIFF8 (or BIFF5) records. A file that is
// no such container, a damaged one and one holding more than maxCells number
// cells raise a BmException naming the workbook (path) and what is wrong.
XlsStyles XlsReadStyles(std::string_view file, const std::string& path, size_t maxCells);
