// bmSessionPreview: guesses, column names, preview rows and value scans of a data file.
#include "ui/session/bmSessionPreview.h"

#include "app/bmNumberEntry.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "session/bmTools.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace bmSessionPreview {
namespace {

// A line without blanks at either end, but for its tabs: a tab-delimited line that begins
// with an empty field keeps it, or every field would move one column over (as the cohort
// list and the run read it). Blank lines are skipped.
bool NextNonEmptyLine(bmLineSource& reader, BmString& sLine)
{
    while (reader.ReadLine(sLine)) {
        TrimDataLine(sLine, '\t');
        BmString sBlank(sLine);
        sBlank.Deblank();
        if (!sBlank.GetIsEmpty()) return true;
    }
    sLine.Clear();
    return false;
}

// Fields of a line by the rule the run reads them with: a quoted field stays whole and
// loses its enclosing quotes.
std::vector<BmString> Fields(const BmString& sLine, const BmString& sDelimiter)
{
    const BmVector<BmString> vFields = SplitDataLine(sLine, sDelimiter.GetIsEmpty() ? '\t' : sDelimiter[0]);
    return std::vector<BmString>(vFields.begin(), vFields.end());
}

// The 1-based column's field without blanks at its ends, as the cohort list and the run
// read a by-variable's value; the empty text for a column the line does not have.
BmString FieldAt(const BmString& sLine, const BmString& sDelimiter, int iColumn)
{
    const BmVector<BmString> vFields = SplitDataLine(sLine, sDelimiter.GetIsEmpty() ? '\t' : sDelimiter[0]);
    if (iColumn < 1 || static_cast<uint32_t>(iColumn) > vFields.GetNumElements()) return BmString();
    BmString sField = vFields.GetElement(static_cast<uint32_t>(iColumn - 1));
    sField.Deblank();
    return sField;
}

// Opens the file and moves past the header line when there is one; false for an empty file.
bool FirstDataLine(bmLineSource& reader, bool bHeader, BmString& sLine)
{
    if (!NextNonEmptyLine(reader, sLine)) return false;
    if (bHeader && !NextNonEmptyLine(reader, sLine)) return false;
    return true;
}

// The values met so far, for a look-up that does not grow with their number: a
// file of 40,000 cohorts asks it a million times.
class SeenValues {
public:
    // True when the value was not seen before (it is now).
    bool Insert(const BmString& value) { return m_seen.emplace(value.GetCString(), value.GetLength()).second; }
    bool Contains(const BmString& value) const
    {
        return m_seen.count(std::string(value.GetCString(), value.GetLength())) > 0;
    }

private:
    std::unordered_set<std::string> m_seen;
};

// Windows-1252 characters of the bytes 0x80..0x9F (0 where the code page has none:
// those bytes map to the control character of the same number, as Latin-1 does).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

BmString DelimiterText(int iDelimiter)
{
    switch (iDelimiter) {
    case 0: return BmString("\t");
    case 1: return BmString(" ");
    case 2: return BmString(",");
    default: return BmString(";");
    }
}

BmString GetFirstLineOfDatafile(bmLineSource reader, int iDelimiter)
try {
    const BmString sDelimiter = DelimiterText(iDelimiter);
    BmString sLine;
    BmString sFirst;
    while (NextNonEmptyLine(reader, sLine)) {
        if (Fields(sLine, sDelimiter).size() > 1) return sLine;
        if (sFirst.GetIsEmpty()) sFirst = sLine;
    }
    return sFirst;
} catch (BmException& e) {
    e.AddCallpath("GetFirstLineOfDatafile()", "frmSession");
    throw;
}

int GuessInitialDelimiter(bmLineSource reader)
try {
    if (!BmIO_FileExists(reader.GetFileName())) return 0;
    BmString sLine;
    if (!NextNonEmptyLine(reader, sLine)) return 0;
    if (sLine.Find("\t") >= 0) return 0;
    if (sLine.Find(";") >= 0) return 3;
    if (sLine.Find(",") >= 0) return 2;
    return 1;
} catch (BmException& e) {
    e.AddCallpath("GuessInitialDelimiter()", "frmSession");
    throw;
}

bool GuessColumnHeaders(bmLineSource reader, int iDelimiter)
try {
    BmString sLine;
    if (!NextNonEmptyLine(reader, sLine)) return false;
    for (const BmString& field : Fields(sLine, DelimiterText(iDelimiter))) {
        for (int32_t i = 0; i < field.GetLength(); ++i) {
            const char c = field[i];
            if (!((c >= '0' && c <= '9') || c == ' ' || c == '.' || c == ',')) return true;
        }
    }
    return false;
} catch (BmException& e) {
    e.AddCallpath("GuessColumnHeaders()", "frmSession");
    throw;
}

bool HasOnlyTwoColumns(bmLineSource reader, int iDelimiter)
try {
    BmString sLine;
    if (!NextNonEmptyLine(reader, sLine)) return false;
    return Fields(sLine, DelimiterText(iDelimiter)).size() == 2;
} catch (BmException& e) {
    e.AddCallpath("SetInitialHetError()", "frmSession");
    throw;
}

std::vector<BmString> ColumnNames(bmLineSource reader, int iDelimiter, bool bHeader, const std::vector<BmString>* pNames)
try {
    const BmString sFirst = GetFirstLineOfDatafile(std::move(reader), iDelimiter);
    std::vector<BmString> names;
    if (sFirst.GetIsEmpty()) return names;
    const std::vector<BmString> fields = Fields(sFirst, DelimiterText(iDelimiter));
    for (size_t k = 0; k < fields.size(); ++k) {
        BmString sName;
        if (bHeader) {
            sName = fields[k];
        } else if (pNames != nullptr && k < pNames->size()) {
            sName = (*pNames)[k];
        } else {
            sName << "Column " << static_cast<int>(k + 1);
        }
        names.push_back(sName);
    }
    return names;
} catch (BmException& e) {
    e.AddCallpath("LoadColumnsVector()", "frmSession");
    throw;
}

PreviewRows ReadPreviewRows(bmLineSource reader, int iDelimiter, const char* sMissing, bool bHeader, int iLines,
                            std::vector<BmString> columns)
try {
    PreviewRows preview;
    preview.columns = std::move(columns);
    const BmString sDelimiter = DelimiterText(iDelimiter);
    BmString sLine;
    if (!FirstDataLine(reader, bHeader, sLine)) return preview;
    do {
        if (static_cast<int>(preview.rows.size()) >= iLines) break;
        RemoveUnnecessaryQuotes(sLine, sDelimiter, BmString(sMissing));
        BmString sCompact = sLine;
        sCompact.Deblank();
        if (sCompact.GetIsEmpty()) continue;
        std::vector<BmString> fields = Fields(sLine, sDelimiter);
        for (BmString& field : fields)
            if (field.GetLength() > PREVIEW_FIELD_BYTES) field = field.GetSubstring(0, PREVIEW_FIELD_BYTES);
        while (fields.size() > preview.columns.size()) {
            preview.columns.push_back(BmString(MISSING_HEADER));
            preview.missingHeaderAdded = true;
        }
        preview.rows.push_back(std::move(fields));
    } while (NextNonEmptyLine(reader, sLine));
    return preview;
} catch (BmException& e) {
    e.AddCallpath("DrawPreview()", "frmSession");
    throw;
}

std::vector<BmString> ReadIndependentValues(bmLineSource reader, int iDelimiter, bool bHeader, int iColumn)
try {
    std::vector<BmString> values;
    const BmString sDelimiter = DelimiterText(iDelimiter);
    BmString sLine;
    if (!FirstDataLine(reader, bHeader, sLine)) return values;
    const BmString sFirst = FieldAt(sLine, sDelimiter, iColumn);
    values.push_back(sFirst);
    while (NextNonEmptyLine(reader, sLine)) {
        const BmString sValue = FieldAt(sLine, sDelimiter, iColumn);
        if (sValue == sFirst) break;
        if (sValue != values.back()) values.push_back(sValue);
    }
    return values;
} catch (BmException& e) {
    e.AddCallpath("ReadIndependentValues()", "frmSession");
    throw;
}

ValueTooLongException::ValueTooLongException(const char* message, const char* source)
    : BmException(message, source, BmException::LevelNotification)
{
}

BmString ShortenedByVarValue(const BmString& sValue)
{
    if (sValue.GetLength() <= BYVAR_MAX_LENGTH) return sValue;
    BmString s = sValue.GetSubstring(0, BYVAR_SHOWN_LENGTH);
    s << "...";
    return s;
}

namespace {

// Distinct values of the 1-based column in order of first appearance; with a missing text
// each line first loses its needless quotes; with a list for the trimmed values, a long
// value is listed shortened and kept in full in that list.
std::vector<BmString> DistinctValues(bmLineSource reader, int iDelimiter, const char* sMissing, bool bHeader, int iColumn,
                                     std::vector<BmString>* pTrimmed, size_t iLongestValue)
{
    // Values are told apart by their full text: two long values that begin alike are two
    // cohorts, even though the list shows them alike. Each distinct value is held once (a
    // value may be megabytes long): the look-up views the texts kept in a deque, which
    // never moves what it holds, and they move on into the lists at the end.
    std::deque<BmString> distinct;
    std::unordered_set<std::string_view> seen;
    std::vector<BmString> values;
    const BmString sDelimiter = DelimiterText(iDelimiter);
    BmString sLine;
    if (!FirstDataLine(reader, bHeader, sLine)) return values;
    do {
        if (sMissing != nullptr) RemoveUnnecessaryQuotes(sLine, sDelimiter, BmString(sMissing));
        BmString sValue = FieldAt(sLine, sDelimiter, iColumn);
        // A blank or missing field is no value of the by-variable, and would make a column
        // of whole numbers a text one.
        if (sValue.GetIsEmpty() || (sMissing != nullptr && sValue == sMissing)) continue;
        const size_t iLength = std::strlen(sValue.GetCString());
        if (iLength > iLongestValue) {
            BmString sMessage;
            sMessage << "The value \"" << BmShortened(sValue) << "\" of column " << iColumn << " is "
                     << static_cast<unsigned long long>(iLength) << " bytes long; the limit is "
                     << static_cast<unsigned long long>(iLongestValue) << " bytes.";
            throw ValueTooLongException(sMessage.GetCString(), "frmSession");
        }
        if (seen.count(std::string_view(sValue.GetCString(), static_cast<size_t>(sValue.GetLength()))) > 0) continue;
        distinct.push_back(std::move(sValue));
        seen.emplace(distinct.back().GetCString(), static_cast<size_t>(distinct.back().GetLength()));
    } while (NextNonEmptyLine(reader, sLine));
    seen.clear();
    values.reserve(distinct.size());
    for (BmString& sValue : distinct) {
        if (pTrimmed != nullptr) {
            BmString sShown = ShortenedByVarValue(sValue);
            if (sShown != sValue) {
                values.push_back(std::move(sShown));
                pTrimmed->push_back(std::move(sValue));
                continue;
            }
        }
        values.push_back(std::move(sValue));
    }
    return values;
}

} // namespace

std::vector<BmString> ReadByVarValues(bmLineSource reader, int iDelimiter, const char* sMissing, bool bHeader,
                                      int iColumn, std::vector<BmString>* pTrimmed, size_t iLongestValue)
try {
    std::vector<BmString> vTrimmed;
    std::vector<BmString> values =
        DistinctValues(std::move(reader), iDelimiter, sMissing, bHeader, iColumn, &vTrimmed, iLongestValue);
    if (pTrimmed != nullptr) AppendUnlisted(*pTrimmed, std::move(vTrimmed));
    return values;
} catch (BmException& e) {
    e.AddCallpath("ReadByVarValues()", "frmSession");
    throw;
}

void AppendUnlisted(std::vector<BmString>& list, std::vector<BmString> more)
{
    // A set answers "listed yet?" for files whose thousands of cohorts all have long
    // names. It views the listed texts: room for all is made first, so none moves.
    list.reserve(list.size() + more.size());
    std::unordered_set<std::string_view> listed;
    for (const BmString& s : list) listed.emplace(s.GetCString(), static_cast<size_t>(s.GetLength()));
    for (BmString& s : more) {
        if (listed.count(std::string_view(s.GetCString(), static_cast<size_t>(s.GetLength()))) > 0) continue;
        list.push_back(std::move(s));
        listed.emplace(list.back().GetCString(), static_cast<size_t>(list.back().GetLength()));
    }
}

std::vector<BmString> ReadAdjustVarValues(bmLineSource reader, int iDelimiter, bool bHeader, int iColumn)
try {
    return DistinctValues(std::move(reader), iDelimiter, nullptr, bHeader, iColumn, nullptr, static_cast<size_t>(-1));
} catch (BmException& e) {
    e.AddCallpath("ReadAdjustVarValues()", "frmSession");
    throw;
}

QString DisplayText(const char* sText)
{
    const QByteArray bytes(sText);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) return s;
    s.clear();
    s.reserve(bytes.size());
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
            s.append(QChar(kCp1252High[b - 0x80]));
        else
            s.append(QChar(static_cast<char16_t>(b)));
    }
    return s;
}

bool IsValidNumber(const QString& sText)
{
    // The number boxes' own rule, so that a check never passes a text that the store reads as another number.
    double d = 0.0;
    return bmNumberEntry::Read(sText, d);
}

} // namespace bmSessionPreview

namespace bmSessionPreview {

bool ReconcileFormatWithData(bmLineSource reader, int iDelimiter, bool bHeader, int iNumVars, int iColumn,
                             BmFormat& format)
try {
    const BmString sDelimiter = DelimiterText(iDelimiter);
    std::vector<BmString> present;
    SeenValues seen;
    BmString sLine;
    if (FirstDataLine(reader, bHeader, sLine)) {
        do {
            if (static_cast<int>(Fields(sLine, sDelimiter).size()) != iNumVars) return false;
            const BmString sValue = FieldAt(sLine, sDelimiter, iColumn);
            if (seen.Insert(sValue)) present.push_back(sValue);
        } while (NextNonEmptyLine(reader, sLine));
    }
    // The whole file is read before the format changes, so a refused file leaves it as it was.
    SeenValues known;
    for (int32_t i = 0; i < format.GetNumLines(); ++i) known.Insert(format.GetValue(i));
    for (const BmString& sValue : present)
        if (known.Insert(sValue)) format.AddLine(sValue.GetCString(), sValue.GetCString(), -1);
    for (int32_t i = format.GetNumLines() - 1; i >= 0; --i)
        if (!seen.Contains(format.GetValue(i))) format.RemoveLine(i);
    return true;
} catch (BmException& e) {
    e.AddCallpath("CheckForNewByVarValues()", "frmSession");
    throw;
}

} // namespace bmSessionPreview
