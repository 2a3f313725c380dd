// XlsxSheet: the held cells and texts of a worksheet, their caps, their order and the column names used in messages.
#include "platform/detail/XlsxSheet.h"

#include "foundation/BmException.h"

#include <algorithm>

namespace {

// The capacity a vector or string grows to when it must take `needed` elements.
size_t grownCapacity(size_t capacity, size_t needed)
{
    return std::max<size_t>({needed, capacity * 2, 1024});
}

}  // namespace

XlsxSheet::XlsxSheet(const std::string& path, const bmReadExcelLimits& limits) : m_path(path), m_limits(limits) {}

void XlsxSheet::hold(int64_t bytes)
{
    if (bytes > 0 && m_heldBytes + static_cast<uint64_t>(bytes) > m_limits.maxHeldBytes) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its first worksheet's cells and texts take more than the "
            "limit of %llu bytes of memory.",
            "XlsxSheet", m_path.c_str(), static_cast<unsigned long long>(m_limits.maxHeldBytes));
    }
    m_heldBytes = static_cast<uint64_t>(static_cast<int64_t>(m_heldBytes) + bytes);
}

uint64_t XlsxSheet::AddText(std::string_view text)
{
    if (m_textStarts.size() >= m_limits.maxCells) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: it holds more than %llu texts, the limit of cells that "
            "can be read.",
            "XlsxSheet", m_path.c_str(), static_cast<unsigned long long>(m_limits.maxCells));
    }
    // Room is counted before it is taken, so a refusal comes before the memory is.
    if (m_textStarts.size() == m_textStarts.capacity()) {
        const size_t capacity = grownCapacity(m_textStarts.capacity(), m_textStarts.size() + 1);
        hold(static_cast<int64_t>((capacity - m_textStarts.capacity()) * sizeof(uint64_t)));
        m_textStarts.reserve(capacity);
    }
    if (m_pool.size() + text.size() > m_pool.capacity()) {
        const size_t capacity = grownCapacity(m_pool.capacity(), m_pool.size() + text.size());
        hold(static_cast<int64_t>(capacity - m_pool.capacity()));
        m_pool.reserve(capacity);
    }
    m_textStarts.push_back(m_pool.size());
    m_pool.append(text);
    return m_textStarts.size() - 1;
}

std::string_view XlsxSheet::Text(uint64_t index) const
{
    const size_t i = static_cast<size_t>(index);
    const size_t start = m_textStarts[i];
    const size_t end = i + 1 < m_textStarts.size() ? m_textStarts[i + 1] : m_pool.size();
    return std::string_view(m_pool).substr(start, end - start);
}

int16_t XlsxSheet::AddFormat(const std::string& code)
{
    if (m_formats.size() >= 32767) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its first worksheet uses more than 32767 number formats.", "XlsxSheet",
            m_path.c_str());
    }
    // The code and its parsed sections, counted at a few times the code's length.
    hold(static_cast<int64_t>(4 * code.size() + 512));
    m_formats.emplace_back(code);
    return static_cast<int16_t>(m_formats.size() - 1);
}

void XlsxSheet::addCell(int32_t row, int32_t column, int16_t format, const XlsxCell& value, uint64_t shownBytes)
{
    if (cells.size() >= m_limits.maxCells) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its first worksheet holds more than %llu cells, the limit "
            "that can be read.",
            "XlsxSheet", m_path.c_str(), static_cast<unsigned long long>(m_limits.maxCells));
    }
    // A number format can make one short cell show megabytes of text (a long
    // literal in its code): a cell beyond what a cell of the format can hold is
    // refused before any other cell is formatted.
    if (shownBytes > m_limits.maxCellTextBytes) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: cell %s%d shows %llu bytes, more than the limit of %llu "
            "bytes of one cell.",
            "XlsxSheet", m_path.c_str(), XlsxColumnName(column).c_str(), static_cast<int>(row),
            static_cast<unsigned long long>(shownBytes), static_cast<unsigned long long>(m_limits.maxCellTextBytes));
    }
    // Each displayed text takes at least its bytes and the delimiter or line
    // feed after it in the text file: a sheet whose texts pass the file's cap
    // is refused while it is read.
    if (shownBytes > 0) m_shownBytes += shownBytes + 1;
    if (m_shownBytes > m_limits.maxTextFileBytes) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its text file would grow beyond the limit of %llu bytes "
            "at row %d.",
            "XlsxSheet", m_path.c_str(), static_cast<unsigned long long>(m_limits.maxTextFileBytes),
            static_cast<int>(row));
    }
    if (cells.size() == cells.capacity()) {
        const size_t capacity = grownCapacity(cells.capacity(), cells.size() + 1);
        hold(static_cast<int64_t>((capacity - cells.capacity()) * sizeof(XlsxCell)));
        cells.reserve(capacity);
    }
    XlsxCell cell = value;
    cell.row = row;
    cell.column = static_cast<uint16_t>(column);
    cell.format = format;
    cells.push_back(cell);
}

void XlsxSheet::AddTextCell(int32_t row, int32_t column, uint64_t text)
{
    XlsxCell cell;
    cell.text = text;
    addCell(row, column, XlsxCell::Text, cell, Text(text).size());
}

void XlsxSheet::AddNumberCell(int32_t row, int32_t column, int16_t format, double value)
{
    // The text is made here only to learn whether it shows anything and how
    // long it is; it is made again, one row at a time, when the file is written.
    // A number in the general format shows at least one byte: that bound will do.
    const XlsxNumberFormat& parsed = m_formats[static_cast<size_t>(format)];
    const size_t shown = parsed.IsGeneral() ? 1 : parsed.Format(value, date1904).size();
    if (shown == 0) {
        AddBlankCell(row, column);
        return;
    }
    XlsxCell cell;
    cell.number = value;
    addCell(row, column, format, cell, shown);
}

void XlsxSheet::AddBlankCell(int32_t row, int32_t column)
{
    addCell(row, column, XlsxCell::Blank, XlsxCell(), 0);
}

std::string XlsxSheet::CellText(const XlsxCell& cell) const
{
    if (cell.format == XlsxCell::Text) return std::string(Text(cell.text));
    if (cell.format == XlsxCell::Blank) return std::string();
    return m_formats[static_cast<size_t>(cell.format)].Format(cell.number, date1904);
}

void XlsxSheet::Finish()
{
    const auto before = [](const XlsxCell& a, const XlsxCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // Sheets are written in order; a sheet that is not is sorted, keeping the
    // order of the file among cells at one place (the sort's buffer counted).
    if (!std::is_sorted(cells.begin(), cells.end(), before)) {
        const int64_t buffer = static_cast<int64_t>(cells.size() * sizeof(XlsxCell));
        hold(buffer);
        std::stable_sort(cells.begin(), cells.end(), before);
        hold(-buffer);
    }
    size_t kept = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        // The later of two cells at one place stands; a cell that shows nothing holds no value.
        if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].column == cells[i].column) continue;
        if (cells[i].format == XlsxCell::Blank) continue;
        if (cells[i].format == XlsxCell::Text && Text(cells[i].text).empty()) continue;
        cells[kept++] = cells[i];
    }
    cells.resize(kept);
    rowCount = 0;
    columnCount = 0;
    for (const XlsxCell& cell : cells) {
        rowCount = std::max(rowCount, cell.row);
        columnCount = std::max<int32_t>(columnCount, cell.column);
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
