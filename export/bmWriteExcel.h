// bmWriteExcel: the workbook writer of the export (one worksheet per table, cell by cell) on libxlsxwriter.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"

#include <memory>
#include <string>

class bmSession;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class bmWriteExcel {
public:
    // Takes the session's data-file name as the workbook name until StartExcelFile names it.
    explicit bmWriteExcel(const bmSession* pSession);
    bmWriteExcel(const bmWriteExcel&) = delete;
    bmWriteExcel& operator=(const bmWriteExcel&) = delete;
    // A workbook that was not finished is discarded: the target keeps what it held.
    ~bmWriteExcel();

    void Init(const bmSession* pSession);
    void Free();

    // Creates the workbook for the file; false when the writer could not start.
    bool StartExcelFile(const char* sFileName);
    // A new worksheet after the last one, named sName; column 0, row 1.
    void NewWorkSheet(const char* sName);
    // The text into the current cell, then one column right: a text that reads as a number
    // is a number cell, a text with "/" after its first character is stored as text.
    void WriteNextField(const char* sText);
    // Next row, column 0.
    void EndOfRow();
    // Writes the workbook under its name. Without any worksheet it holds one empty sheet.
    void FinishExcelFile();

    // Cell name of a 0-based column and 1-based row: "A1", "Z1", "AA1", ... "XFD1".
    static std::string GetCellName(int iColumn, int iRow);

    const char* GetFileName() const { return m_sFileName.GetCString(); }
    int GetColumn() const { return m_iColumn; }
    int GetRow() const { return m_iRow; }
    int GetNumSheets() const { return m_nSheets; }

private:
    void check(int iError, const char* sWhat) const;
    BmString m_sFileName;
    bool m_bCouldNotStart = false;
    std::unique_ptr<BmIO_SaveFile> m_pSave;
    lxw_workbook* m_pWorkbook = nullptr;
    lxw_worksheet* m_pSheet = nullptr;
    lxw_format* m_pTextFormat = nullptr;
    int m_nSheets = 0;
    int m_iColumn = 0;
    int m_iRow = 1;
};
