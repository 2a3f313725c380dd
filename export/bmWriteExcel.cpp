// The workbook writer of the export on libxlsxwriter: cells, sheets, and a workbook saved through a temporary file.
#include "export/bmWriteExcel.h"

#include "foundation/BmException.h"
#include "session/bmSession.h"

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>

namespace {

// Builds a workbook cell by cell through one cursor, a 0-based column and a 1-based row, which a
// field moves right, EndOfRow moves down and a new sheet resets. StartExcelFile comes first, then
// NewWorkSheet, then fields and rows, and FinishExcelFile last. Output goes to the temporary file
// of m_pSave and reaches the target only when FinishExcelFile commits it. Library error codes
// become BmException, and the catch blocks add the method name on the way up.
const char* const kClass = "bmWriteExcel";

// Tabs and line breaks count as blanks too; the terminating zero and bytes from 0x80 up do not.
bool blank(char c) { return static_cast<unsigned char>(c) >= 0x01 && static_cast<unsigned char>(c) <= 0x20; }

// A text that a spreadsheet reads as a number when it is typed into a cell: a decimal
// number, blanks around it allowed, no infinity and no NaN.
bool ReadsAsNumber(const char* s, double* pValue)
{
    const char* a = s;
    const char* b = s + std::char_traits<char>::length(s);
    while (a < b && blank(*a)) ++a;
    while (b > a && blank(b[-1])) --b;
    if (a == b) return false;
    const char* p = a;
    if (*p == '+' || *p == '-') ++p;
    // Without this test from_chars would accept "inf" and "nan"; it also refuses a second sign, as
    // in "+-5".
    if (p == b || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    // from_chars takes a leading minus but no plus, so the plus is skipped.
    if (*a == '+') ++a;
    double d = 0.0;
    const auto r = std::from_chars(a, b, d, std::chars_format::general);
    // The whole text must be consumed: "12 kg" stops at the blank and stays text. "1e999" is out
    // of range and stays text as well.
    if (r.ec != std::errc() || r.ptr != b || !std::isfinite(d)) return false;
    *pValue = d;
    return true;
}

} // namespace

bmWriteExcel::bmWriteExcel(const bmSession* pSession)
try {
    Init(pSession);
} catch (BmException& e) {
    e.AddCallpath("Default Constructor", kClass);
    throw;
}

bmWriteExcel::~bmWriteExcel() { Free(); }

void bmWriteExcel::Init(const bmSession* pSession)
try {
    BmString s;
    if (pSession != nullptr) pSession->GetString(bmSession::STR_DATA_FILE, &s);
    m_sFileName = s;
    m_iColumn = 0;
    m_iRow = 1;
} catch (BmException& e) {
    e.AddCallpath("Init", kClass);
    throw;
}

void bmWriteExcel::Free()
{
    if (m_pWorkbook != nullptr) {
        // The library frees the workbook only when it writes it: it goes to the temporary
        // file, which the save object then removes.
        workbook_close(m_pWorkbook);
        m_pWorkbook = nullptr;
    }
    // The sheet and the format belong to the workbook and are gone once it is closed.
    m_pSheet = nullptr;
    m_pTextFormat = nullptr;
    m_pSave.reset();
}

// The message names the cell at the cursor, so call this before the cursor moves.
void bmWriteExcel::check(int iError, const char* sWhat) const
{
    if (iError != LXW_NO_ERROR)
        BmException::Generatef("%s failed in sheet cell %s of workbook '%s': %s", kClass, sWhat,
                               GetCellName(m_iColumn, m_iRow).c_str(), m_sFileName.GetCString(),
                               lxw_strerror(static_cast<lxw_error>(iError)));
}

bool bmWriteExcel::StartExcelFile(const char* sFileName)
try {
    if (m_bCouldNotStart) return false;
    if (sFileName == nullptr || *sFileName == '\0') BmException::Generate("No workbook file name was given.", kClass);
    // Discards a workbook still open from an earlier start, so one object can write several in
    // turn.
    Free();
    m_sFileName = sFileName;
    m_pSave = std::make_unique<BmIO_SaveFile>(sFileName);
    m_pWorkbook = workbook_new(m_pSave->GetTemporaryName());
    if (m_pWorkbook == nullptr) {
        m_pSave.reset();
        BmException::Generatef("Unable to create the workbook '%s'.", kClass, sFileName);
    }
    m_pTextFormat = workbook_add_format(m_pWorkbook);
    // The built-in number format 49 is "@": the cell holds text whatever it reads like.
    format_set_num_format_index(m_pTextFormat, 49);
    m_nSheets = 0;
    m_iColumn = 0;
    m_iRow = 1;
    return true;
} catch (BmException& e) {
    e.AddCallpath("StartExcelFile", kClass);
    throw;
}

void bmWriteExcel::NewWorkSheet(const char* sName)
try {
    if (m_pWorkbook == nullptr) BmException::Generate("StartExcelFile must be called before NewWorkSheet.", kClass);
    // Asking first yields the reason for a refusal; workbook_add_worksheet would only return null.
    const lxw_error eName = workbook_validate_sheet_name(m_pWorkbook, sName);
    if (eName != LXW_NO_ERROR)
        BmException::Generatef("The worksheet name '%s' cannot be used: %s", kClass, sName, lxw_strerror(eName));
    m_pSheet = workbook_add_worksheet(m_pWorkbook, sName);
    if (m_pSheet == nullptr) BmException::Generatef("Unable to add the worksheet '%s'.", kClass, sName);
    ++m_nSheets;
    m_iColumn = 0;
    m_iRow = 1;
} catch (BmException& e) {
    e.AddCallpath("NewWorkSheet", kClass);
    throw;
}

void bmWriteExcel::WriteNextField(const char* sText)
try {
    if (m_pSheet == nullptr) BmException::Generate("NewWorkSheet must be called before WriteNextField.", kClass);
    const char* s = sText == nullptr ? "" : sText;
    // The library counts rows from 0, the cursor from 1.
    const lxw_row_t row = static_cast<lxw_row_t>(m_iRow - 1);
    const lxw_col_t col = static_cast<lxw_col_t>(m_iColumn);
    double d = 0.0;
    if (*s == '\0') {
        // An empty field leaves its cell empty, but the cell must lie on the sheet.
        if (m_iRow > LXW_ROW_MAX || m_iColumn >= LXW_COL_MAX)
            check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, "WriteNextField");
    } else if (s[1] != '\0' && std::char_traits<char>::find(s + 1, std::char_traits<char>::length(s + 1), '/')) {
        // The search starts at the second character, so "1/2" gets the text format, while "/5"
        // falls through to the plain string below.
        check(worksheet_write_string(m_pSheet, row, col, s, m_pTextFormat), "WriteNextField");
    } else if (ReadsAsNumber(s, &d)) {
        check(worksheet_write_number(m_pSheet, row, col, d, nullptr), "WriteNextField");
    } else {
        check(worksheet_write_string(m_pSheet, row, col, s, nullptr), "WriteNextField");
    }
    // Reached only after a successful write; a failed one throws with the cursor still on its
    // cell.
    ++m_iColumn;
} catch (BmException& e) {
    e.AddCallpath("WriteNextField", kClass);
    throw;
}

void bmWriteExcel::EndOfRow()
{
    ++m_iRow;
    m_iColumn = 0;
}

void bmWriteExcel::FinishExcelFile()
try {
    if (m_pWorkbook == nullptr) BmException::Generate("StartExcelFile must be called before FinishExcelFile.", kClass);
    if (m_nSheets == 0) NewWorkSheet("Sheet1");
    lxw_workbook* pWorkbook = m_pWorkbook;
    // workbook_close frees the workbook even when it fails, so the pointer is cleared first;
    // otherwise Free would close it a second time.
    m_pWorkbook = nullptr;
    m_pSheet = nullptr;
    const lxw_error e = workbook_close(pWorkbook);
    if (e != LXW_NO_ERROR)
        BmException::Generatef("Unable to write the workbook '%s': %s", kClass, m_sFileName.GetCString(),
                               lxw_strerror(e));
    // Committing after a successful close means a failed write never replaces the target.
    m_pSave->Commit();
    m_pSave.reset();
} catch (BmException& e) {
    e.AddCallpath("FinishExcelFile", kClass);
    throw;
}

std::string bmWriteExcel::GetCellName(int iColumn, int iRow)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Letters in bijective base 26: after Z comes AA, after ZZ comes AAA.
    std::string letters;
    // Column 701 gives c = 702: 701 % 26 = 25 is Z, then c = 701 / 26 = 26 gives Z again, then c =
    // 0 ends with "ZZ". Without the minus 1, Z would spill into the next letter.
    for (int c = iColumn + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), kLetters[(c - 1) % 26]);
    return letters + std::to_string(iRow);
}
