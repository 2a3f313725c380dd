// bmReadExcel: converts the first worksheet of a workbook (.xlsx, .xls) into the delimited text file the data reader reads.
#pragma once

#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"

#include <cstdint>
#include <memory>
#include <string>

class bmSession;
class BmIO_File;
class XlsxSheet;

// What a workbook may hold before the reader refuses it. The defaults are the
// format's own limits for rows and columns; the other caps keep a hostile file
// (a zip bomb, a sheet of millions of long texts, a long number format used by
// many cells) from exhausting memory or disk. Every cap is held while the
// workbook is read, before the memory or the disk is taken: the reader holds at
// most two unpacked parts and the sheet's cells and texts, each within its cap.
struct bmReadExcelLimits {
    int32_t maxRows = 1048576;                    // last row of an .xlsx worksheet
    int32_t maxColumns = 16384;                   // last column ("XFD")
    uint64_t maxPartBytes = 256ull << 20;         // one unpacked part of an .xlsx (a sheet, the shared strings)
    uint64_t maxWorkbookBytes = 256ull << 20;     // an .xls file, read whole by its reader
    uint64_t maxTextFileBytes = 1ull << 30;       // the text file written
    uint64_t maxCells = 1ull << 24;               // cells of the first worksheet (and texts of the workbook)
    uint64_t maxHeldBytes = 512ull << 20;         // memory of the sheet's cells and texts while it is converted
    uint64_t maxCellTextBytes = 128ull << 10;     // the displayed text of one cell: room for the 32767
                                                  // characters a cell of the format holds, in UTF-8
};

// The reader takes the delimiter (numeric option 0) and the workbook's name
// (string option 0) from the session when it is constructed.
//
// Output: one line per worksheet row, rows 1 to the last row holding a value;
// in each line the cells of columns 1 to the last column holding a value on the
// sheet, joined by the delimiter; a cell gives its displayed text (UTF-8), an
// empty cell a single blank; a row without any value is an empty line. Cells
// are addressed by their column number, never by letters.
// A cell text that holds the delimiter or an unpaired double quote is refused
// (the readers of the text file would split it differently); line breaks
// inside a cell become blanks, so one worksheet row stays one line.
//
// Failures raise a BmException naming the workbook (and the cell, where one is
// at fault); a conversion step that fails closes and deletes the text file it
// was writing, so no partial file is ever taken for a complete one.
class bmReadExcel {
public:
    enum class Outcome { Completed, Cancelled };

    explicit bmReadExcel(const bmSession& session);
    bmReadExcel(const bmReadExcel&) = delete;
    bmReadExcel& operator=(const bmReadExcel&) = delete;
    ~bmReadExcel();

    // Reads the workbook's first worksheet, creates (replaces) the text file and
    // sets the next row to 1; the number of rows goes to *piRows when given.
    bool CreateTextFileBegin(const char* sTextFileName, int32_t* piRows);
    // Converts the next row into one line: true when a row was written, false
    // once every row has been written (nothing is written then).
    bool CreateTextFileProcessLine();
    // Closes the text file.
    bool CreateTextFileEnd();
    // The whole conversion in one call: the same steps as the stepwise form.
    void CreateTextFile(const char* sTextFileName);
    // The conversion job of the waiting window: process texts "Processing Excel
    // Spreadsheet..." and "Importing Excel Row <k> of <n>...", position
    // k / n x 100 (0 .. 100; a workbook without rows gives 100), stops after the
    // current row once the tracker is cancelled; the text file then holds the
    // rows converted so far. A failing step raises (the partial file deleted).
    Outcome CreateTextFileWithProgress(const char* sTextFileName, BmProgressInterface& tracker);

    int32_t GetTotalRowCount() const { return m_iRows; }
    int32_t GetTotalColumnCount() const { return m_iColumns; }
    const char* GetFileName() const { return m_sFileName.GetCString(); }
    void SetFileName(const char* sFileName);
    void SetLimits(const bmReadExcelLimits& limits) { m_limits = limits; }

    // True when this reader serves the file's kind (".xlsx" or ".xls", any case):
    // the shell's test before it offers a workbook conversion.
    static bool ServesFileKind(const char* sFileName);
    // Creates a new empty text file in this process's private temporary folder
    // (mode 0700, below $TMPDIR or /tmp), stores its path in the text and
    // returns it. The caller deletes the file when it no longer needs it.
    static const char* CreateTemporaryTextFile(BmString& sName);
    // The text a number cell shows under a workbook number format code (the
    // general format for an empty code), as the conversion writes it; date1904:
    // the workbook counts days from 1904. The number-format fuzz target's entry.
    static std::string DisplayedNumber(double dValue, const std::string& sFormatCode, bool bDate1904);
    // The number cells of a legacy workbook's first worksheet as they show, one line of
    // row, column (1-based) and text, tab-separated, per cell in the order of the file:
    // read from the file's bytes by the program's own reader of the container and its
    // format, style and cell records, without the value library. A damaged file raises a
    // BmException. The legacy-workbook fuzz target's entry.
    static std::string LegacyNumberTexts(const std::string& sFileBytes, uint32_t iMaxCells);

private:
    void writeRow(int32_t iRow);
    void discardTextFile();

    char m_cDelimiter = '\t';
    int32_t m_iColumns = 0;
    int32_t m_iRows = 0;
    BmString m_sFileName;
    std::unique_ptr<BmIO_File> m_pTextFile;
    BmString m_sTextFileName;
    int32_t m_iNextRow = 1;
    std::unique_ptr<XlsxSheet> m_pSheet;
    size_t m_iNextCell = 0;          // index of the first stored cell not yet written
    uint64_t m_iBytesWritten = 0;
    bmReadExcelLimits m_limits;
};
