// BmLogFile: the debug log writer (lines, timed lines, matrices appended to a text file) and its small helpers.
#pragma once

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "foundation/TwoDimensionArray.h"

#include <cstdint>

// Nothing in an ordinary run writes here; the model fitting only builds the
// record. Every writing function opens the named file, writes, and closes it
// again; a name without a folder lands in the current directory. A file that
// cannot be opened is skipped silently: this is a debugging aid and must
// never stop an analysis. Line ends are written as "\r\n", like every text
// file of the program, and numbers in the C locale. Not for concurrent use
// on one file: two writers at once may interleave their lines.
class BmLogFile {
public:
    BmLogFile();

    const BmString& GetFileName() const { return m_sFileName; }
    void SetFileName(const BmString& sFileName) { m_sFileName = sFileName; }
    const BmString& GetObservedLabel() const { return m_sObservedLabel; }
    const BmString& GetSimulationLabel() const { return m_sSimulationLabel; }

    // Appending: the text and an end of line.
    static void WriteLine(BmString sFileName, const BmString& sText);
    static void WriteLine(BmString sFileName, const char* text);
    static void WriteLine(const char* fileName, const char* text);
    static void WriteLine(const char* fileName, const BmString& sText);
    // Appending: the text alone.
    static void Write(BmString sFileName, const BmString& sText);
    // Appending: the text, then the local date and time of tTime in the
    // classic "Wed Jun 30 21:49:08 1993\n" form.
    static void WriteTimedLine(const char* fileName, const char* text, int64_t tTime);
    static void WriteTimedLine(BmString sFileName, const char* text, int64_t tTime);
    // Replacing the contents with the text.
    static void Overwrite(BmString sFileName, const BmString& sText);
    // Emptying the file (creating it when missing).
    static void Clear(const BmString& sFileName);
    // Appending "\n", the title and an end of line, then the matrix as
    // "Dinmenstions:(rows,cols)" and one line per row of "%f," values. Both
    // argument orders are accepted, as callers use both.
    static void WriteMatrix(const BmString& sFileName, const BmString& sTitle, const GeneralMatrix& m);
    static void WriteMatrix(const BmString& sFileName, const GeneralMatrix& m, const BmString& sTitle);
    // Appending the table in the same layout, without a title.
    static void WriteMatrix(const BmString& sFileName, const TwoDimensionArray<double>& m);

    // The current directory, ending with '/'.
    static void GetCurrentDirectoryPath(BmString& sPath);
    // The integer part of |x| (all digits for lDigits = -1, else exactly its
    // last lDigits digits, zero-padded), with "-" in front when x < 0.
    static BmString FormatIntegerPart(double x, int32_t lDigits);
    // FormatIntegerPart, then "." and the first lDecimals decimals, cut and
    // not rounded, when they are not all zero.
    static BmString FormatNumber(double x, int32_t lIntegerDigits, int32_t lDecimals);
    static BmString RemoveCharacter(const BmString& sText, char c);
    // Each of these gives the whole text when the character does not occur.
    static BmString TextBeforeFirst(const BmString& sText, char c);
    static BmString TextBeforeLast(const BmString& sText, char c);
    static BmString TextBeforeLast(char c, const BmString& sText);
    static BmString TextAfterFirst(const BmString& sText, char c);
    // Path parts split at the last '/'.
    static BmString FileNamePart(const BmString& sPath);
    static BmString DirectoryPart(const BmString& sPath);
    // Up to and including the last '_' (empty without one).
    static BmString TextThroughLastUnderscore(const BmString& sText);
    // The piece between the last two '_', upper-cased; with a single '_' the
    // piece before it, with none the empty text.
    static BmString SegmentBeforeLastUnderscore(const BmString& sText);
    // Rebuilds the array with max(n, 0) texts "NA".
    static void FillWithNA(int32_t n, OneDimensionArray<BmString>& texts);
    // Each row's cells joined by ",", each row followed by "\n".
    static BmString JoinRows(const OneDimensionArray<OneDimensionArray<BmString> >& rows);
    // Copies every text that is not "NA" into the same cell of every row.
    static void CopyColumns(const OneDimensionArray<BmString>& texts,
                            OneDimensionArray<OneDimensionArray<BmString> >& rows);
    // Stores the code at codes[lCount] and counts it unless its category
    // (the code itself up to 100, else code / 1000) is 0, 2 or 15 or it is
    // already among the first lCount codes. A full array raises the array's
    // index error instead of writing past its end.
    static bool AddUniqueCode(int32_t lCode, OneDimensionArray<int32_t>& codes, int32_t& lCount);

private:
    BmString m_sFileName;
    BmString m_sObservedLabel;
    BmString m_sSimulationLabel;
};
