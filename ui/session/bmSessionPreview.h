// bmSessionPreview: what the session window reads from a data file by itself (guesses, column names, preview rows, value scans).
#pragma once

#include "foundation/BmException.h"
#include "foundation/BmString.h"
#include "session/bmDataLines.h"

#include <QString>

#include <string>
#include <vector>

class BmFormat;
class bmSession;

// Every function reads its lines from a source: a file name reads the file anew through
// the foundation's line reader, so a plain and a gzip-compressed file ("*.gz") give the
// same answers, exactly as the run reads them; lines kept from an earlier reading give
// the same answers without opening the file again.
// Delimiter codes are the session's: 0 tab, 1 space, 2 comma, 3 semicolon.
namespace bmSessionPreview {

inline constexpr const char* MISSING_HEADER = "<MISSING HEADER>";

// The delimiter text of a code; any other code is the semicolon, as the radio group reads.
BmString DelimiterText(int iDelimiter);

// The first line that splits into more than one field, else the first non-empty line
// (blanks trimmed); the empty text for an empty file.
BmString GetFirstLineOfDatafile(bmLineSource lines, int iDelimiter);

// In the first non-empty line: a tab gives 0, else ";" 3, else "," 2, else 1 (space).
// A file that does not exist gives 0.
int GuessInitialDelimiter(bmLineSource lines);

// True when some field of the first non-empty line (double-quoted text kept as one
// field) holds a character other than a digit, the blank, "." and ",".
bool GuessColumnHeaders(bmLineSource lines, int iDelimiter);

// True when the first non-empty line splits into exactly two fields: only an independent
// and a dependent column, for which constant variance is the sensible error model.
bool HasOnlyTwoColumns(bmLineSource lines, int iDelimiter);

// Names of the data columns from the first line. With a header line each field is a name
// (one pair of enclosing double quotes removed); without one, position k takes the name
// of the session's variable k when `pNames` holds one, else "Column k" (1-based).
std::vector<BmString> ColumnNames(bmLineSource lines, int iDelimiter, bool bHeader,
                                  const std::vector<BmString>* pNames = nullptr);

struct PreviewRows {
    std::vector<std::vector<BmString>> rows;
    // Column names, "<MISSING HEADER>" appended for each field beyond the given names.
    std::vector<BmString> columns;
    bool missingHeaderAdded = false;
};

// Up to `iLines` data rows (header skipped when `bHeader`, empty lines skipped, needless
// quotes removed with the missing text), each split into its fields. A field longer than
// PREVIEW_FIELD_BYTES keeps its first PREVIEW_FIELD_BYTES bytes: the preview shows a far
// shorter prefix and marks it cut, and twenty rows of labels of megabytes held whole took
// hundreds of megabytes.
inline constexpr int32_t PREVIEW_FIELD_BYTES = 65536;
PreviewRows ReadPreviewRows(bmLineSource lines, int iDelimiter, const char* sMissing, bool bHeader, int iLines,
                            std::vector<BmString> columns);

// Values of the 1-based column in the first cohort, in file order: a field that differs
// from the previous one is appended until the first value comes back or the file ends.
std::vector<BmString> ReadIndependentValues(bmLineSource lines, int iDelimiter, bool bHeader, int iColumn);

// Longest by-variable value the list shows in full; a longer one shows its first
// BYVAR_SHOWN_LENGTH characters followed by "...".
inline constexpr int BYVAR_MAX_LENGTH = 32;
inline constexpr int BYVAR_SHOWN_LENGTH = 28;
BmString ShortenedByVarValue(const BmString& sValue);

// Distinct values of the 1-based column in order of first appearance (quotes removed).
// Each value longer than 32 characters is listed shortened and added once, in full, to
// `pTrimmed`; two long values that share their first 28 characters stay two entries.
// A value longer than `iLongestValue` bytes (up to its first NUL, as a format line keeps
// it) ends the reading with a ValueTooLongException that names the column, the value by its
// first 256 characters and the limit: nothing more of the file is read or kept.
class ValueTooLongException : public virtual BmException {
public:
    ValueTooLongException(const char* message, const char* source);
};
std::vector<BmString> ReadByVarValues(bmLineSource lines, int iDelimiter, const char* sMissing, bool bHeader,
                                      int iColumn, std::vector<BmString>* pTrimmed,
                                      size_t iLongestValue = static_cast<size_t>(-1));
// Appends to `list`, in their order, the texts of `more` it does not hold yet; they are
// moved, not copied (a by-variable value may be megabytes long).
void AppendUnlisted(std::vector<BmString>& list, std::vector<BmString> more);

// Distinct values of the adjustment column in order of first appearance (quotes kept).
std::vector<BmString> ReadAdjustVarValues(bmLineSource lines, int iDelimiter, bool bHeader, int iColumn);

// Brings a by-variable's format in line with a new data file (a template opened on other
// data): every value of the 1-based column missing from the format is appended with
// itself as its label, and every line whose value no longer occurs is removed. False
// (and the format untouched) when a non-empty line does not have `iNumVars` fields.
bool ReconcileFormatWithData(bmLineSource lines, int iDelimiter, bool bHeader, int iNumVars, int iColumn,
                             BmFormat& format);

// The text of a field as the window shows it: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252, so that a file saved by an older desktop program reads as it was written.
QString DisplayText(const char* sText);
inline QString DisplayText(const BmString& s) { return DisplayText(s.GetCString()); }

// The number check of the correlation and ratio boxes: the number-entry rule's reading, with
// "," or "." as the one decimal mark (a second mark, a thousands grouping, is no number).
bool IsValidNumber(const QString& sText);

} // namespace bmSessionPreview
