// Private parts of the export writers: the line sink (text file or workbook sheet) and the field texts.
#pragma once

#include "foundation/BmIO_File.h"
#include "results/bmDisplayOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class bmCalcHandler;
class bmWriteExcel;

namespace bmExportDetail {

// Where the lines of one table go. Text: the fields of a line joined by the delimiter,
// then the line end, streamed into a temporary file beside the target that Commit renames
// over it (a failed export leaves any old file as it was). Workbook: each field goes into
// the next cell, each line end starts the next row.
class Sink {
public:
    Sink(const DataExportOptions& options, bmWriteExcel* pExcel);
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink();

    // Text mode only: creates the temporary file for the target.
    void Open(const char* sFileName);
    void Field(std::string sText) { m_fields.push_back(std::move(sText)); }
    void Fields(const std::vector<std::string>& v) { m_fields.insert(m_fields.end(), v.begin(), v.end()); }
    // bTrailingDelimiter: the last field is followed by the delimiter too.
    void EndLine(bool bTrailingDelimiter = false);
    // Drops the fields of the line being built.
    void DiscardLine() { m_fields.clear(); }
    size_t NumFieldsInLine() const { return m_fields.size(); }
    // Text mode: writes what is left and renames the file over the target.
    void Commit();

    bool IsWorkbook() const { return m_pExcel != nullptr; }
    const std::string& Missing() const { return m_sMissing; }
    const DataExportOptions& Options() const { return m_options; }

private:
    void flush();
    DataExportOptions m_options;
    bmWriteExcel* m_pExcel;
    char m_cDelimiter;
    std::string m_sLineEnd;
    std::string m_sMissing;
    std::vector<std::string> m_fields;
    std::string m_buffer;
    std::unique_ptr<BmIO_SaveFile> m_pSave;
    std::unique_ptr<BmIO_File> m_pFile;
};

// "\"" + text + "\"".
std::string Quoted(const std::string& s);
// Leading and trailing blanks (bytes 0x01..0x20) removed.
std::string Trimmed(std::string s);
// printf of one double with "%<width>.<precision>f" in the C locale, blanks removed.
std::string Fixed(int iWidth, int iPrecision, double d);
// The same, blanks kept.
std::string FixedKept(int iWidth, int iPrecision, double d);
// "%<width>d" (blanks kept) and "%d".
std::string IntKept(int iWidth, int n);
std::string Int(int n);
// An infinite value gives the missing text, any other "%14.<precision>f" trimmed.
std::string TableValue(double d, int iPrecision, const std::string& sMissing);

// The entry's by-variable levels (both cohorts' for a comparison); none for a run without
// by-variables.
std::vector<int> EntryLevels(const bmCalcHandler* pHandler, int iEntry);
// The text of one level under the by-variable format: the number (format 0), else the
// by-variable's label where it has a format (quoted under format 1), else the number.
std::string LevelText(const bmCalcHandler* pHandler, int iPosition, int iLevel, int iFormat);
std::vector<std::string> ByVarValues(const bmCalcHandler* pHandler, int iEntry, int iFormat);
// A fixed text under the by-variable format rules: quoted under format 1, bare else.
std::string FormatText(const std::string& s, int iFormat);
// The by-variable names, quoted, iRepeat times over.
std::vector<std::string> ByVarNames(const bmCalcHandler* pHandler, int iRepeat);

// Runs a table writer into a new text file (renamed over the target when complete) or into
// the current worksheet of the workbook.
void WriteToFile(const char* sFileName, const DataExportOptions* pOptions, const std::function<void(Sink&)>& f);
void WriteToWorkbook(bmWriteExcel* pExcel, const DataExportOptions* pOptions, const std::function<void(Sink&)>& f);

} // namespace bmExportDetail
