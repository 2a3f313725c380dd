// XlsReader: the first worksheet of a legacy .xls workbook, read with libfreexl; values in the general format.
#include "foundation/BmException.h"
#include "platform/detail/XlsxNumberFormat.h"
#include "platform/detail/XlsxSheet.h"

#include <freexl.h>
#include <sys/stat.h>

namespace {

// Closes the library's handle on every path out.
struct FreexlHandle {
    const void* handle = nullptr;
    ~FreexlHandle()
    {
        if (handle != nullptr) freexl_close(handle);
    }
};

}  // namespace

XlsxSheet XlsReadFirstSheet(const std::string& path, const bmReadExcelLimits& limits)
try {
    // The library reads the whole file into memory: refuse a file beyond the cap first.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        BmGenerateExceptionf("The workbook '%s' cannot be opened: it does not exist.", "XlsReader", path.c_str());
    }
    if (static_cast<uint64_t>(status.st_size) > limits.maxWorkbookBytes) {
        BmGenerateExceptionf("The workbook '%s' is refused: it holds %llu bytes, more than the limit of %llu bytes.",
                             "XlsReader", path.c_str(), static_cast<unsigned long long>(status.st_size),
                             static_cast<unsigned long long>(limits.maxWorkbookBytes));
    }
    FreexlHandle xls;
    const int opened = freexl_open(path.c_str(), &xls.handle);
    if (opened != FREEXL_OK) {
        BmGenerateExceptionf("The workbook '%s' cannot be read: it is not an .xls workbook, or it is damaged "
                             "(reader code %d).", "XlsReader", path.c_str(), opened);
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        BmGenerateExceptionf("The workbook '%s' cannot be read: it is protected by a password.", "XlsReader",
                             path.c_str());
    }
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0 ||
        freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK) {
        BmGenerateExceptionf("The workbook '%s' holds no worksheet.", "XlsReader", path.c_str());
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) {
        BmGenerateExceptionf("The workbook '%s' is damaged: the size of its first worksheet cannot be read.",
                             "XlsReader", path.c_str());
    }
    if (rows > static_cast<unsigned int>(limits.maxRows) || columns > limits.maxColumns) {
        BmGenerateExceptionf("The workbook '%s' is refused: its first worksheet has %u rows and %u columns, more "
                             "than the limits of %d rows and %d columns.", "XlsReader", path.c_str(), rows,
                             static_cast<unsigned>(columns), static_cast<int>(limits.maxRows),
                             static_cast<int>(limits.maxColumns));
    }
    XlsxSheet sheet;
    for (unsigned int r = 0; r < rows; ++r) {
        XlsxRow row;
        row.row = static_cast<int32_t>(r + 1);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK) {
                BmGenerateExceptionf("The workbook '%s' is damaged: cell %s%u cannot be read.", "XlsReader",
                                     path.c_str(), XlsxColumnName(c + 1).c_str(), r + 1);
            }
            XlsxCell cell;
            cell.column = c + 1;
            switch (value.type) {
            case FREEXL_CELL_INT: cell.text = std::to_string(value.value.int_value); break;
            case FREEXL_CELL_DOUBLE: cell.text = XlsxFormatGeneral(value.value.double_value); break;
            // Texts come as UTF-8; dates and times as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS".
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (value.value.text_value != nullptr) cell.text = value.value.text_value;
                break;
            default: continue;
            }
            if (!cell.text.empty()) row.cells.push_back(std::move(cell));
        }
        if (!row.cells.empty()) sheet.rows.push_back(std::move(row));
    }
    sheet.Finish();
    return sheet;
} catch (BmException& e) {
    e.AddCallpath("XlsReadFirstSheet()", "XlsReader");
    throw;
}
