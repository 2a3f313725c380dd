// The line sink of the export writers and the field texts they share.
#include "export/detail/bmExportSink.h"

#include "export/bmWriteExcel.h"
#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace bmExportDetail {

namespace {
// Lines are handed to the file in blocks of about this size.
constexpr size_t kFlushBytes = 1 << 16;
} // namespace

// Gathers table rows field by field and sends each finished row either to a text buffer bound for
// a file or straight into a workbook, and builds the number, level and name texts those rows hold.
// A non-null workbook pointer picks the route for the object's whole life. In text mode the order
// is open, fill and end lines, then commit; rows pass from the field list to the buffer to a
// temporary file. The two runner functions at the end keep that order around a caller's table
// writer.
Sink::Sink(const DataExportOptions& options, bmWriteExcel* pExcel)
    : m_options(options), m_pExcel(pExcel), m_cDelimiter(options.GetFieldDelimeter()),
      m_sLineEnd(options.GetLineDelimeter().GetCString()), m_sMissing(options.GetMissingString().GetCString())
{
}

Sink::~Sink()
{
    // Without Commit the temporary file is removed and the target stays as it was.
    if (m_pFile) {
        // A destructor that lets an exception out ends the program, so a failing close is
        // swallowed here. This also runs while a table writer's own exception is passing through.
        try {
            m_pFile->Close();
        } catch (...) {
        }
    }
}

void Sink::Open(const char* sFileName)
try {
    // A workbook needs no file, so both pointers stay null and the later steps test the mode
    // again.
    if (IsWorkbook()) return;
    m_pSave = std::make_unique<BmIO_SaveFile>(sFileName);
    m_pFile = std::make_unique<BmIO_File>(m_pSave->GetTemporaryName(), BmIO_File::ModeWrite | BmIO_File::ModeTruncate);
} catch (BmException& e) {
    e.AddCallpath("Open()", "bmExportSink");
    throw;
}

void Sink::EndLine(bool bTrailingDelimiter)
try {
    if (IsWorkbook()) {
        for (const std::string& s : m_fields) m_pExcel->WriteNextField(s.c_str());
        m_pExcel->EndOfRow();
    } else {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (i > 0) m_buffer += m_cDelimiter;
            m_buffer += m_fields[i];
        }
        // With ',' and the fields a and b the line is "a,b", or "a,b," with the trailing
        // delimiter. A line without fields gets no delimiter at all, just the line end.
        if (bTrailingDelimiter && !m_fields.empty()) m_buffer += m_cDelimiter;
        m_buffer += m_sLineEnd;
        // Tested after a whole line was added, so a block ends at a line end and may exceed the
        // limit by up to one line.
        if (m_buffer.size() >= kFlushBytes) flush();
    }
    m_fields.clear();
} catch (BmException& e) {
    e.AddCallpath("EndLine()", "bmExportSink");
    throw;
}

void Sink::flush()
{
    // Tested before the buffer is looked at, so committing a text sink that was not opened throws
    // even when no line was written.
    if (!m_pFile)
        BmException::Generate("The export file was not opened before its lines were written.", "bmExportSink");
    if (!m_buffer.empty()) m_pFile->Write(m_buffer.data(), static_cast<int32_t>(m_buffer.size()));
    m_buffer.clear();
}

// Fields that were added but not closed by EndLine are not written.
void Sink::Commit()
try {
    if (IsWorkbook()) return;
    flush();
    // The file is closed before the rename, so that buffered data is out and no handle is left
    // open on it. The reset keeps the destructor from closing it again.
    m_pFile->Close();
    m_pFile.reset();
    m_pSave->Commit();
} catch (BmException& e) {
    e.AddCallpath("Commit()", "bmExportSink");
    throw;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Trimmed(std::string s)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) >= 0x01 && static_cast<unsigned char>(c) <= 0x20; };
    size_t a = 0;
    while (a < s.size() && blank(s[a])) ++a;
    // The end stops at a, so a text of blanks alone gives an empty result. For " 12 " a is 1 and b
    // is 3, which leaves "12".
    size_t b = s.size();
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::string FixedKept(int iWidth, int iPrecision, double d) { return BmFormatText("%*.*f", iWidth, iPrecision, d); }

std::string Fixed(int iWidth, int iPrecision, double d)
{
    // A table of ten thousand cohorts formats millions of numbers: std::to_chars gives the
    // digits printf gives (both round the exact binary value, as C's "%.*f" is defined), at
    // a fraction of the cost. The width only adds blanks, which the trim takes off again.
    // Whatever to_chars is not defined to match (no finite value, a negative precision, a
    // left-justified width) keeps the printf route.
    if (std::isfinite(d) && iPrecision >= 0 && iWidth >= 0) {
        // The largest double has 309 digits before the point, so at precision 2 it fits with sign
        // and point in 313 characters. At precision 100 it would not; to_chars then reports an
        // error and the printf route takes over.
        char buffer[400];
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof(buffer), d, std::chars_format::fixed, iPrecision);
        if (r.ec == std::errc()) return std::string(buffer, r.ptr);
    }
    return Trimmed(FixedKept(iWidth, iPrecision, d));
}

std::string IntKept(int iWidth, int n) { return BmFormatText("%*d", iWidth, n); }

std::string Int(int n) { return std::to_string(n); }

std::string TableValue(double d, int iPrecision, const std::string& sMissing)
{
    // Infinity of either sign counts as missing. NaN does not: it goes on to Fixed and comes out
    // as printf's text for it.
    if (std::isinf(d)) return sMissing;
    return Fixed(14, iPrecision, d);
}

std::vector<int> EntryLevels(const bmCalcHandler* pHandler, int iEntry)
try {
    std::vector<int> v;
    const bmCombos& combos = pHandler->GetCombos();
    // An index outside the list gives no levels instead of an error, so callers simply write no
    // by-variable fields.
    if (iEntry < 0 || iEntry >= combos.GetNumComboCompare()) return v;
    for (int x : combos.GetComboOrComparison(iEntry)) v.push_back(x);
    return v;
} catch (BmException& e) {
    e.AddCallpath("EntryLevels()", "bmExportSink");
    throw;
}

std::string FormatText(const std::string& s, int iFormat) { return iFormat == 1 ? Quoted(s) : s; }

std::string LevelText(const bmCalcHandler* pHandler, int iPosition, int iLevel, int iFormat)
try {
    const bmSession* s = pHandler->GetSession();
    const int nByVars = s->GetNumByVars();
    // The test for zero by-variables also protects the remainder below from a division by zero.
    if (iFormat == 0 || nByVars == 0) return Int(iLevel);
    // A comparison lists the levels of both cohorts one after the other, so the position wraps:
    // with 2 by-variables, positions 0 to 3 use variables 0, 1, 0, 1.
    const bmVariable* v = s->GetByVar(static_cast<int16_t>(iPosition % nByVars));
    if (!v->HasFormat()) return Int(iLevel);
    BmString sLabel;
    v->GetLabel(iLevel, &sLabel);
    return FormatText(sLabel.GetCString(), iFormat);
} catch (BmException& e) {
    e.AddCallpath("LevelText()", "bmExportSink");
    throw;
}

std::vector<std::string> ByVarValues(const bmCalcHandler* pHandler, int iEntry, int iFormat)
try {
    std::vector<std::string> out;
    const std::vector<int> levels = EntryLevels(pHandler, iEntry);
    for (size_t p = 0; p < levels.size(); ++p)
        out.push_back(LevelText(pHandler, static_cast<int>(p), levels[p], iFormat));
    return out;
} catch (BmException& e) {
    e.AddCallpath("ByVarValues()", "bmExportSink");
    throw;
}

// Names repeat as whole groups, so iRepeat 2 matches the order in which ByVarValues lists a
// comparison's levels.
std::vector<std::string> ByVarNames(const bmCalcHandler* pHandler, int iRepeat)
try {
    std::vector<std::string> out;
    const bmSession* s = pHandler->GetSession();
    for (int r = 0; r < iRepeat; ++r)
        for (int i = 0; i < s->GetNumByVars(); ++i)
            out.push_back(Quoted(s->GetByVar(static_cast<int16_t>(i))->GetName()));
    return out;
} catch (BmException& e) {
    e.AddCallpath("ByVarNames()", "bmExportSink");
    throw;
}

void WriteToFile(const char* sFileName, const DataExportOptions* pOptions, const std::function<void(Sink&)>& f)
{
    // Must come first, since the sink takes the options by reference.
    if (pOptions == nullptr)
        BmException::Generate("No export options were given to the export writer.", "bmExportSink");
    Sink sink(*pOptions, nullptr);
    sink.Open(sFileName);
    // If the writer throws, Commit is skipped and the sink's destructor cleans up.
    f(sink);
    sink.Commit();
}

void WriteToWorkbook(bmWriteExcel* pExcel, const DataExportOptions* pOptions, const std::function<void(Sink&)>& f)
{
    if (pExcel == nullptr || pOptions == nullptr)
        BmException::Generate("No workbook or no export options were given to the export writer.", "bmExportSink");
    // No Open or Commit is needed: each EndLine has already put its row into the sheet.
    Sink sink(*pOptions, pExcel);
    f(sink);
}

} // namespace bmExportDetail
