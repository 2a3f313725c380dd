// bmReadExcel: converts the first worksheet of a workbook (.xlsx, .xls) into the delimited text file the data reader reads.
#include "platform/bmReadExcel.h"

#include "foundation/BmException.h"
#include "foundation/BmFileKind.h"
#include "foundation/BmIO_StaleFiles.h"
#include "foundation/BmIO_File.h"
#include "platform/detail/XlsStyles.h"
#include "platform/detail/XlsxNumberFormat.h"
#include "platform/detail/XlsxSheet.h"
#include "session/bmSession.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool hasExtension(const char* name, const char* extension) { return BmHasFileExtension(name, extension); }

const char* delimiterName(char c)
{
    switch (c) {
    case '\t': return "tab";
    case ' ': return "space";
    case ',': return "comma";
    case ';': return "semicolon";
    default: return "delimiter";
    }
}

}  // namespace

bmReadExcel::bmReadExcel(const bmSession& session)
try {
    m_cDelimiter = bmSession::GetDelimiterChar(session.GetInt(bmSession::DELIMITER));
    session.GetString(bmSession::STR_DATA_FILE, &m_sFileName);
} catch (BmException& e) {
    e.AddCallpath("bmReadExcel()", "bmReadExcel");
    throw;
}

bmReadExcel::~bmReadExcel()
{
    if (m_pTextFile) {
        try {
            m_pTextFile->Close();
        } catch (...) {
            // A destructor reports nothing; the conversion was abandoned anyway.
        }
    }
}

void bmReadExcel::SetFileName(const char* sFileName)
{
    m_sFileName = sFileName != nullptr ? sFileName : "";
}

bool bmReadExcel::ServesFileKind(const char* sFileName)
{
    return hasExtension(sFileName, ".xlsx") || hasExtension(sFileName, ".xls");
}

const char* bmReadExcel::CreateTemporaryTextFile(BmString& sName)
try {
    // In this process's own temporary folder (mode 0700): other users cannot see, replace or
    // plant files in it, and should the process be killed mid-conversion its marker lets the
    // next start remove the text, while a live instance's text stays.
    const std::string folder = BmIO_ProcessTemporaryFolder();
    std::string name = folder + "/workbook-XXXXXX.txt";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        BmGenerateExceptionf("Could not create a temporary file in '%s'.  %s.", "bmReadExcel",
                             folder.c_str(), std::strerror(errno));
    }
    ::close(fd);
    sName = name.c_str();
    return sName.GetCString();
} catch (BmException& e) {
    e.AddCallpath("CreateTemporaryTextFile()", "bmReadExcel");
    throw;
}

std::string bmReadExcel::DisplayedNumber(double dValue, const std::string& sFormatCode, bool bDate1904)
{
    return XlsxNumberFormat(sFormatCode).Format(dValue, bDate1904);
}

std::string bmReadExcel::LegacyNumberTexts(const std::string& sFileBytes, uint32_t iMaxCells)
{
    const XlsStyles styles = XlsReadStyles(sFileBytes, "(bytes)", iMaxCells);
    std::string out;
    for (const XlsNumberCell& cell : styles.numbers) {
        out += std::to_string(cell.row + 1) + '\t' + std::to_string(cell.column + 1) + '\t';
        // The conversion refuses a cell that holds no number.
        if (std::isfinite(cell.value)) out += XlsxFormatValue(cell.value, styles.FormatOf(cell.xf), styles.date1904);
        out += '\n';
    }
    return out;
}

void bmReadExcel::discardTextFile()
{
    if (m_pTextFile) {
        try {
            m_pTextFile->Close();
        } catch (...) {
            // The file goes anyway.
        }
        m_pTextFile.reset();
    }
    if (!m_sTextFileName.GetIsEmpty()) BmIO_DeleteFile(m_sTextFileName.GetCString());
}

bool bmReadExcel::CreateTextFileBegin(const char* sTextFileName, int32_t* piRows)
try {
    // A text file of an earlier conversion by this reader is the caller's now:
    // only the file this call creates is deleted when it fails.
    m_pTextFile.reset();
    m_pSheet.reset();
    m_sTextFileName = "";
    try {
        if (sTextFileName == nullptr || *sTextFileName == '\0') {
            BmGenerateException("No text file named for the workbook's conversion.", "bmReadExcel");
        }
        const char* workbook = m_sFileName.GetCString();
        if (m_sFileName.GetIsEmpty()) BmGenerateException("No workbook named for the conversion.", "bmReadExcel");
        if (!BmIO_FileExists(workbook)) {
            BmException::GenerateNotificationf("The workbook '%s' cannot be opened: it does not exist.", "bmReadExcel",
                                               workbook);
        }
        struct stat source {}, target {};
        if (::stat(workbook, &source) == 0 && ::stat(sTextFileName, &target) == 0 && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino) {
            BmException::GenerateNotificationf("The workbook '%s' cannot be converted into itself.", "bmReadExcel",
                                               workbook);
        }
        if (hasExtension(workbook, ".xlsx")) {
            m_pSheet = std::make_unique<XlsxSheet>(XlsxReadFirstSheet(workbook, m_limits));
        } else if (hasExtension(workbook, ".xls")) {
            m_pSheet = std::make_unique<XlsxSheet>(XlsReadFirstSheet(workbook, m_limits));
        } else {
            BmException::GenerateNotificationf("The file '%s' is not a workbook that can be converted (.xlsx or .xls).",
                                               "bmReadExcel", workbook);
        }
        m_iRows = m_pSheet->rowCount;
        m_iColumns = m_pSheet->columnCount;
        // The fewest bytes the text file can take (each field at least one
        // byte, each line its line feed): a sheet whose used range is far
        // larger than its values (one cell at A1, one at XFD1048576) is refused
        // before a byte is written.
        uint64_t rowsWithValues = 0;
        for (size_t i = 0; i < m_pSheet->cells.size(); ++i)
            if (i == 0 || m_pSheet->cells[i].row != m_pSheet->cells[i - 1].row) ++rowsWithValues;
        const uint64_t leastBytes = rowsWithValues * 2u * static_cast<uint64_t>(m_iColumns) +
                                    (static_cast<uint64_t>(m_iRows) - rowsWithValues);
        if (leastBytes > m_limits.maxTextFileBytes) {
            BmException::GenerateNotificationf(
                "The workbook '%s' is refused: its first worksheet's %d rows and %d columns give a "
                "text file of at least %llu bytes, more than the limit of %llu bytes.",
                "bmReadExcel", workbook, static_cast<int>(m_iRows), static_cast<int>(m_iColumns),
                static_cast<unsigned long long>(leastBytes),
                static_cast<unsigned long long>(m_limits.maxTextFileBytes));
        }
        m_sTextFileName = sTextFileName;
        m_pTextFile = std::make_unique<BmIO_File>(sTextFileName, BmIO_File::ModeWrite | BmIO_File::ModeTruncate);
        m_iNextRow = 1;
        m_iNextCell = 0;
        m_iBytesWritten = 0;
        if (piRows != nullptr) *piRows = m_iRows;
        return true;
    } catch (BmException&) {
        m_pSheet.reset();
        discardTextFile();
        throw;
    }
} catch (BmException& e) {
    e.AddCallpath("CreateTextFileBegin()", "bmReadExcel");
    throw;
}

namespace {

// A control character other than a line break or a tab: the readers of the
// text file end a field or a line there (a NUL ends the whole line), so the
// rest of the row would be lost without a word.
int controlCharacterIn(const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F) return u;
    }
    return -1;
}

}  // namespace

void bmReadExcel::writeRow(int32_t iRow)
{
    // The line is written field by field: no more than one cell's text is
    // held, and the cap of the text file is checked before each field.
    const std::vector<XlsxCell>& cells = m_pSheet->cells;
    const bool stored = m_iNextCell < cells.size() && cells[m_iNextCell].row == iRow;
    std::string field;
    const auto write = [&](const std::string& text) {
        m_iBytesWritten += text.size();
        if (m_iBytesWritten > m_limits.maxTextFileBytes) {
            BmException::GenerateNotificationf(
                "The workbook '%s' is refused: its text file would grow beyond the limit of %llu "
                "bytes at row %d.",
                "bmReadExcel", m_sFileName.GetCString(), static_cast<unsigned long long>(m_limits.maxTextFileBytes),
                static_cast<int>(iRow));
        }
        m_pTextFile->Write(text.data(), static_cast<int32_t>(text.size()));
    };
    if (stored) {
        for (int32_t column = 1; column <= m_iColumns; ++column) {
            field.clear();
            if (column > 1) field += m_cDelimiter;
            if (m_iNextCell < cells.size() && cells[m_iNextCell].row == iRow && cells[m_iNextCell].column == column) {
                std::string text = m_pSheet->CellText(cells[m_iNextCell++]);
                const int control = controlCharacterIn(text);
                if (control >= 0) {
                    BmException::GenerateNotificationf(
                        "Cell %s%d of the workbook '%s' holds the control character U+%04X, which "
                        "cannot be written to a text file: the rest of its row would be lost; change "
                        "the cell.",
                        "bmReadExcel", XlsxColumnName(column).c_str(), static_cast<int>(iRow), m_sFileName.GetCString(),
                        static_cast<unsigned>(control));
                }
                std::replace(text.begin(), text.end(), '\r', ' ');
                std::replace(text.begin(), text.end(), '\n', ' ');
                // The session splits a line at every delimiter (its column names,
                // its by-group keys) while the data reader takes a double quote as
                // opening a section that delimiters do not split: a text holding
                // the delimiter, or an odd number of quotes, would shift the
                // columns after it in one of them, so it is refused.
                const size_t quotes = static_cast<size_t>(std::count(text.begin(), text.end(), '"'));
                if (text.find(m_cDelimiter) != std::string::npos || quotes % 2 != 0) {
                    BmException::GenerateNotificationf(
                        "Cell %s%d of the workbook '%s' holds the text \"%s\", which cannot be "
                        "written to a file delimited by %s: it holds %s; choose another delimiter "
                        "or change the cell.",
                        "bmReadExcel", XlsxColumnName(column).c_str(), static_cast<int>(iRow), m_sFileName.GetCString(),
                        text.c_str(), delimiterName(m_cDelimiter),
                        quotes % 2 != 0 ? "an unpaired double quote" : "the delimiter");
                }
                // Both readers take the outer quotes off a text in quotes: a cell
                // that shows them keeps them inside a second pair.
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = '"' + text + '"';
                field += text;
            } else {
                field += ' ';
            }
            write(field);
        }
    }
    write("\n");
}

bool bmReadExcel::CreateTextFileProcessLine()
try {
    if (!m_pTextFile || !m_pSheet) {
        BmGenerateException("No workbook conversion has begun.", "bmReadExcel");
    }
    if (m_iNextRow > m_iRows) return false;
    try {
        writeRow(m_iNextRow);
    } catch (BmException&) {
        discardTextFile();
        throw;
    }
    ++m_iNextRow;
    return true;
} catch (BmException& e) {
    e.AddCallpath("CreateTextFileProcessLine()", "bmReadExcel");
    throw;
}

bool bmReadExcel::CreateTextFileEnd()
try {
    if (m_pTextFile) {
        try {
            m_pTextFile->Close();
        } catch (BmException&) {
            discardTextFile();
            throw;
        }
        m_pTextFile.reset();
    }
    m_pSheet.reset();
    return true;
} catch (BmException& e) {
    e.AddCallpath("CreateTextFileEnd()", "bmReadExcel");
    throw;
}

bmReadExcel::Outcome bmReadExcel::CreateTextFileWithProgress(const char* sTextFileName, BmProgressInterface& tracker)
try {
    tracker.SetProcessText("Processing Excel Spreadsheet...");
    int32_t iRows = 0;
    CreateTextFileBegin(sTextFileName, &iRows);
    tracker.SetRange(0, 100);
    if (iRows == 0) tracker.SetPosition(100);
    int32_t k = 0;
    while (!tracker.GetIsCancelled() && CreateTextFileProcessLine()) {
        ++k;
        tracker.SetProcessText(BmFormatText("Importing Excel Row %d of %d...", static_cast<int>(k),
                                            static_cast<int>(iRows)).c_str());
        tracker.SetPosition(static_cast<int32_t>(std::min<int64_t>(100, int64_t{k} * 100 / iRows)));
    }
    const bool cancelled = tracker.GetIsCancelled() && k < iRows;
    CreateTextFileEnd();
    return cancelled ? Outcome::Cancelled : Outcome::Completed;
} catch (BmException& e) {
    e.AddCallpath("CreateTextFileWithProgress()", "bmReadExcel");
    throw;
}

void bmReadExcel::CreateTextFile(const char* sTextFileName)
try {
    BmNullProgress progress;
    CreateTextFileWithProgress(sTextFileName, progress);
} catch (BmException& e) {
    e.AddCallpath("CreateTextFile()", "bmReadExcel");
    throw;
}
