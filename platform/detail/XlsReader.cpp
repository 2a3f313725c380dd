// XlsReader: the first worksheet of a legacy .xls workbook, read with libfreexl; numbers shown through their cells' formats.
#include "foundation/BmException.h"
#include "platform/detail/XlsStyles.h"
#include "platform/detail/XlsxNumberFormat.h"
#include "platform/detail/XlsxSheet.h"

#include <freexl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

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

namespace {

XlsxSheet readInThisProcess(const std::string& path, const bmReadExcelLimits& limits)
{
    // The library reads the whole file into memory: refuse a file beyond the cap first.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        BmException::GenerateNotificationf("The workbook '%s' cannot be opened: it does not exist.", "XlsReader",
                                           path.c_str());
    }
    if (static_cast<uint64_t>(status.st_size) > limits.maxWorkbookBytes) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: it holds %llu bytes, more than the limit of %llu bytes.", "XlsReader",
            path.c_str(), static_cast<unsigned long long>(status.st_size),
            static_cast<unsigned long long>(limits.maxWorkbookBytes));
    }
    FreexlHandle xls;
    const int opened = freexl_open(path.c_str(), &xls.handle);
    if (opened != FREEXL_OK) {
        BmException::GenerateNotificationf(
            "The workbook '%s' cannot be read: it is not an .xls workbook, or it is damaged "
            "(reader code %d).",
            "XlsReader", path.c_str(), opened);
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        BmException::GenerateNotificationf("The workbook '%s' cannot be read: it is protected by a password.",
                                           "XlsReader", path.c_str());
    }
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0 ||
        freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK) {
        BmException::GenerateNotificationf("The workbook '%s' holds no worksheet.", "XlsReader", path.c_str());
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is damaged: the size of its first worksheet cannot be read.", "XlsReader", path.c_str());
    }
    if (rows > static_cast<unsigned int>(limits.maxRows) || columns > limits.maxColumns) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its first worksheet has %u rows and %u columns, more "
            "than the limits of %d rows and %d columns.",
            "XlsReader", path.c_str(), rows, static_cast<unsigned>(columns), static_cast<int>(limits.maxRows),
            static_cast<int>(limits.maxColumns));
    }
    // The library gives values only: the formats and each number cell's style come from
    // the workbook's own records, so that a cell contributes the text it displays.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() != static_cast<uint64_t>(status.st_size))
            BmException::GenerateNotificationf("The workbook '%s' cannot be read: it changed while it was read.",
                                               "XlsReader", path.c_str());
    }
    const XlsStyles styles = XlsReadStyles(bytes, path, limits.maxCells);
    bytes = std::string();
    std::unordered_map<uint64_t, size_t> numberAt;
    for (size_t i = 0; i < styles.numbers.size(); ++i)
        numberAt[(static_cast<uint64_t>(styles.numbers[i].row) << 16) | styles.numbers[i].column] = i;
    XlsxSheet sheet(path, limits);
    sheet.date1904 = styles.date1904;
    std::unordered_map<uint16_t, int16_t> formatOfStyle;
    // A number cell under its style's format; false when the records hold no such cell
    // with the library's value (the library's value then shows as general).
    const auto addFormatted = [&](unsigned int r, unsigned short c, const double* libraryValue) {
        const auto it = numberAt.find((static_cast<uint64_t>(r) << 16) | c);
        if (it == numberAt.end()) return false;
        const XlsNumberCell& cell = styles.numbers[it->second];
        if (libraryValue != nullptr && !(*libraryValue == cell.value)) return false;
        if (!std::isfinite(cell.value)) return false;
        auto format = formatOfStyle.find(cell.xf);
        if (format == formatOfStyle.end())
            format = formatOfStyle.emplace(cell.xf, sheet.AddFormat(styles.FormatOf(cell.xf))).first;
        sheet.AddNumberCell(static_cast<int32_t>(r + 1), c + 1, format->second, cell.value);
        return true;
    };
    std::string text;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK) {
                BmException::GenerateNotificationf("The workbook '%s' is damaged: cell %s%u cannot be read.",
                                                   "XlsReader", path.c_str(), XlsxColumnName(c + 1).c_str(), r + 1);
            }
            text.clear();
            switch (value.type) {
            case FREEXL_CELL_INT: {
                const double number = static_cast<double>(value.value.int_value);
                if (addFormatted(r, c, &number)) continue;
                text = std::to_string(value.value.int_value);
                break;
            }
            case FREEXL_CELL_DOUBLE:
                // A damaged file can hold the bit pattern of "nan" or "inf", which no cell can show.
                if (!std::isfinite(value.value.double_value)) {
                    BmException::GenerateNotificationf("The workbook '%s' cannot be read: cell %s%u holds no number.",
                                                       "XlsReader", path.c_str(), XlsxColumnName(c + 1).c_str(), r + 1);
                }
                if (addFormatted(r, c, &value.value.double_value)) continue;
                text = XlsxFormatGeneral(value.value.double_value);
                break;
            // Dates and times are numbers under a date format: shown as their format shows them. The
            // library's own text ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS") only where the
            // records hold no such number.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (addFormatted(r, c, nullptr)) continue;
                if (value.value.text_value != nullptr) text = value.value.text_value;
                break;
            // Texts come as UTF-8.
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                if (value.value.text_value != nullptr) text = value.value.text_value;
                break;
            // The library gives no value for a formula: its cached number comes from the records.
            default:
                addFormatted(r, c, nullptr);
                continue;
            }
            if (!text.empty()) sheet.AddTextCell(static_cast<int32_t>(r + 1), c + 1, sheet.AddText(text));
        }
    }
    sheet.Finish();
    return sheet;
}

// ---- the child process that runs the library ----
// The legacy format's library reads out of bounds on some damaged files, so it
// never runs in the program's own process: a child reads the sheet and sends
// its cells through a pipe; a crash, a runaway or a hang of the child is a
// refused file, never a crashed program.

void writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(3);
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void writeRecord(int fd, char kind, uint32_t a, uint32_t b, const std::string& text)
{
    const uint32_t header[3] = {a, b, static_cast<uint32_t>(text.size())};
    writeAll(fd, &kind, 1);
    writeAll(fd, header, sizeof header);
    writeAll(fd, text.data(), text.size());
}

[[noreturn]] void runChild(int fd, const std::string& path, const bmReadExcelLimits& limits)
{
    // A damaged file must not make the child spin or swallow the machine.
    const rlimit cpu{60, 60};
    ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)   // the sanitizers reserve terabytes of shadow memory
    const rlim_t memory = static_cast<rlim_t>(limits.maxWorkbookBytes) * 8 + (512u << 20);
    const rlimit address{memory, memory};
    ::setrlimit(RLIMIT_AS, &address);
#endif
    try {
        const XlsxSheet sheet = readInThisProcess(path, limits);
        for (const XlsxCell& cell : sheet.cells)
            writeRecord(fd, 'C', static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.column),
                        sheet.CellText(cell));
        writeRecord(fd, 'K', 0, 0, std::string());
    } catch (const BmException& e) {
        writeRecord(fd, 'E', 0, 0, e.GetErrorMessage());
    } catch (...) {
        writeRecord(fd, 'E', 0, 0, "The legacy workbook '" + path + "' cannot be read: out of memory.");
    }
    ::close(fd);
    ::_exit(0);   // no exit handlers of the parent's program run in the child
}

// Reads the child's records; false when they are cut short or malformed.
bool parseRecords(const std::string& data, const bmReadExcelLimits& limits, XlsxSheet& sheet, std::string& error)
{
    size_t at = 0;
    while (at + 13 <= data.size()) {
        const char kind = data[at];
        uint32_t header[3];
        std::memcpy(header, data.data() + at + 1, sizeof header);
        at += 13;
        if (header[2] > data.size() - at) return false;
        const std::string_view text = std::string_view(data).substr(at, header[2]);
        at += header[2];
        if (kind == 'K') return at == data.size();
        if (kind == 'E') {
            error = std::string(text);
            return true;
        }
        if (kind != 'C' || header[0] == 0 || header[1] == 0 || header[0] > static_cast<uint32_t>(limits.maxRows) ||
            header[1] > static_cast<uint32_t>(limits.maxColumns))
            return false;
        sheet.AddTextCell(static_cast<int32_t>(header[0]), static_cast<int32_t>(header[1]), sheet.AddText(text));
    }
    return false;
}

}  // namespace

XlsxSheet XlsReadFirstSheet(const std::string& path, const bmReadExcelLimits& limits)
try {
    int fds[2];
    if (::pipe(fds) != 0) {
        BmGenerateExceptionf("The workbook '%s' cannot be read: no pipe to its reader (%s).", "XlsReader", path.c_str(),
                             std::strerror(errno));
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        BmGenerateExceptionf("The workbook '%s' cannot be read: its reader could not be started (%s).", "XlsReader",
                             path.c_str(), std::strerror(errno));
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], path, limits);
    }
    ::close(fds[1]);
    std::string data;
    bool tooLarge = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // What the child sends is held here whole: at most the sheet's memory cap.
        if (data.size() + static_cast<size_t>(n) > std::min(limits.maxTextFileBytes, limits.maxHeldBytes)) {
            tooLarge = true;
            ::kill(child, SIGKILL);
            break;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooLarge) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its cells hold more than the limit of %llu bytes.", "XlsReader",
            path.c_str(), static_cast<unsigned long long>(std::min(limits.maxTextFileBytes, limits.maxHeldBytes)));
    }
    XlsxSheet sheet(path, limits);
    std::string error;
    const bool complete = WIFEXITED(status) && WEXITSTATUS(status) == 0 && parseRecords(data, limits, sheet, error);
    if (!complete) {
        // The reader runs apart from the program: its crash is this file's refusal.
        if (WIFSIGNALED(status)) {
            BmException::GenerateNotificationf(
                "The workbook '%s' cannot be read: it is damaged (the reader of .xls workbooks "
                "stopped on signal %d, %s, while reading it).",
                "XlsReader", path.c_str(), WTERMSIG(status), strsignal(WTERMSIG(status)));
        }
        BmException::GenerateNotificationf(
            "The workbook '%s' cannot be read: it is damaged (the reader of .xls workbooks ended "
            "with code %d).",
            "XlsReader", path.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    if (!error.empty()) BmException::GenerateNotificationf("%s", "XlsReader", error.c_str());
    sheet.Finish();
    return sheet;
} catch (BmException& e) {
    e.AddCallpath("XlsReadFirstSheet()", "XlsReader");
    throw;
}
