// bmReadData: construction, input file access, small accessors, the matrix file, records and by-variable codes.
#include "datainput/bmReadData.h"

#include "datainput/detail/bmFieldText.h"
#include "datainput/detail/bmFileLine.h"
#include "foundation/BmConvert.h"
#include "foundation/BmFileKind.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "results/bmCalcHandler.h"
#include "session/bmTools.h"
#include "session/bmVarCovMatrixFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

using bmDataInputDetail::CAtof;

// The lines of a format looked up through hash tables that give the same answers as the
// format's own line-by-line searches: the first line whose ranges hold a value (numeric
// formats: the number of the text, converted as the format converts it; text formats: the
// text itself) and the first line carrying a label. Single values go into the tables;
// every other range stays in a list in line order and is tested only up to the line the
// tables found. The tables cover the first iLines lines and grow with lines appended
// during a pass; any other change of the format rebuilds them.
struct bmReadData::FormatIndex {
    // The indexed format, known by its address; valueLine also goes back to it for values that are
    // not numbers.
    const BmFormat* pFormat = nullptr;
    int32_t iLines = 0;
    // Value and label of the last covered line, by which isCurrent notices a changed format
    // without reading it all.
    BmString sLastValue;
    BmString sLastLabel;
    char cType = 0;
    bool bCaseSensitive = true;
    // A double holds every short and 32-bit integer exactly, so one table serves all numeric
    // types.
    std::unordered_map<double, int32_t> numbers;                // first line of each single value
    std::vector<std::pair<int32_t, BmFormatRange>> numberRanges; // the other ranges, in line order
    std::unordered_map<std::string, int32_t> texts;             // text formats, folded like the format
    std::vector<std::pair<int32_t, BmFormatRange>> textRanges;
    std::unordered_map<std::string, int32_t> labels;            // first line of each label

    // Entries and lookups both go through this folding, so they meet whatever their case. Only
    // ASCII letters are folded, and a null text counts as the empty one.
    std::string key(const char* sText) const
    {
        std::string k(sText != nullptr ? sText : "");
        if (!bCaseSensitive)
            for (char& c : k)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return k;
    }

    // Judges by the address, the type, the case rule and the last covered line. Lines appended
    // later change none of these, so the tables stay and extend() adds the new lines.
    bool isCurrent(const BmFormat& format) const
    {
        if (pFormat != &format || cType != format.GetDataType() || bCaseSensitive != format.GetIsCaseSensitive())
            return false;
        // Fewer lines than are covered means that lines were removed, so stored line numbers may
        // point past the end.
        if (format.GetNumLines() < iLines) return false;
        // Nothing is covered yet, and there is no last line to compare.
        if (iLines == 0) return true;
        const BmFormatLine& last = format.GetLine(iLines - 1);
        return last.GetValue() == sLastValue && last.GetLabel() == sLastLabel;
    }

    void reset(const BmFormat& format)
    {
        pFormat = &format;
        // With no line covered, isCurrent ignores the remembered last line, so those two texts
        // need no clearing.
        iLines = 0;
        cType = format.GetDataType();
        bCaseSensitive = format.GetIsCaseSensitive();
        numbers.clear();
        numberRanges.clear();
        texts.clear();
        textRanges.clear();
        labels.clear();
    }

    // Reads the bound in the range's own type and then widens it to double. For a single value the
    // low bound is the value itself.
    static double lowNumber(const BmFormatRange& range)
    {
        switch (range.GetDataType()) {
        case 'S': { short v = 0; range.GetLow(&v, 'S'); return v; }
        case 'U': { unsigned short v = 0; range.GetLow(&v, 'U'); return v; }
        case 'I': { int32_t v = 0; range.GetLow(&v, 'I'); return v; }
        case 'W': { uint32_t v = 0; range.GetLow(&v, 'W'); return v; }
        default: { double v = 0.0; range.GetLow(&v, 'N'); return v; }
        }
    }

    // Starts at the first line not yet covered, so a format that grows by one line costs one step.
    // emplace keeps an existing entry, so the earliest line wins, as in a search from the top.
    void extend(const BmFormat& format)
    {
        for (int32_t i = iLines; i < format.GetNumLines(); ++i) {
            const BmFormatLine& line = format.GetLine(i);
            // Two lines labelled "Other" at 3 and 7 leave 3 in the table.
            labels.emplace(key(line.GetLabel().GetCString()), i);
            for (int32_t r = 0; r < line.GetNumRanges(); ++r) {
                const BmFormatRange& range = *line.GetRange(r);
                if (cType == 'A') {
                    if (range.GetDataType() != 'A') continue; // holds no text
                    if (range.GetRangeType() == BmFormatRange::Single) {
                        char sLow[BmFormatRange::MaxTextLength + 2] = {};
                        range.GetLow(sLow, 'A');
                        texts.emplace(key(sLow), i);
                    } else {
                        textRanges.emplace_back(i, range);
                    }
                } else if (range.GetDataType() != 'A' && range.GetRangeType() == BmFormatRange::Single &&
                           !std::isnan(lowNumber(range))) {
                    numbers.emplace(lowNumber(range), i);
                } else {
                    // Single values that are NaN come here too: NaN is not equal to itself, so a
                    // table entry for it could not be found again.
                    numberRanges.emplace_back(i, range);
                }
            }
        }
        iLines = format.GetNumLines();
        if (iLines > 0) {
            sLastValue = format.GetLine(iLines - 1).GetValue();
            sLastLabel = format.GetLine(iLines - 1).GetLabel();
        }
    }

    // BmFormat::GetIndexFromValue(sText, true, true).
    int32_t valueLine(const char* sText) const
    {
        if (iLines == 0 || sText == nullptr) return -1; // nothing to convert the text for
        if (cType == 'A') {
            const auto it = texts.find(key(sText));
            const int32_t iFound = it == texts.end() ? -1 : it->second;
            for (const auto& [iLine, range] : textRanges) {
                if (iFound >= 0 && iLine >= iFound) break;
                if (range.GetIsInRange(sText, bCaseSensitive)) return iLine;
            }
            return iFound;
        }
        // The text is converted in the format's own type before it is widened, so that the table
        // sees the number the format itself would compare.
        double dNumber = 0.0;
        switch (cType) {
        case 'S': { short v = 0; BmConvertValue(&v, sText, true); dNumber = v; break; }
        case 'U': { unsigned short v = 0; BmConvertValue(&v, sText, true); dNumber = v; break; }
        case 'I': { int32_t v = 0; BmConvertValue(&v, sText, true); dNumber = v; break; }
        case 'W': { uint32_t v = 0; BmConvertValue(&v, sText, true); dNumber = v; break; }
        case 'N': BmConvertValue(&dNumber, sText, true); break;
        default: BmGenerateException("Invalid character type", "BmFormatLine");
        }
        // A value that is not a number compares equal to every bound in the format's own
        // test; that rare case is left to it.
        if (std::isnan(dNumber)) return pFormat->GetIndexFromValue(sText, true, true);
        const auto it = numbers.find(dNumber);
        const int32_t iFound = it == numbers.end() ? -1 : it->second;
        for (const auto& [iLine, range] : numberRanges) {
            // The same order rule as for texts: a range counts only if its line comes before the
            // single value found.
            if (iFound >= 0 && iLine >= iFound) break;
            if (range.GetIsInRange(dNumber)) return iLine;
        }
        return iFound;
    }

    // BmFormat::GetIndexFromLabel(sLabel).
    int32_t labelLine(const char* sLabel) const
    {
        const auto it = labels.find(key(sLabel));
        return it == labels.end() ? -1 : it->second;
    }
};

// The order matters: a stale index is emptied first, which sets its line count to 0, and extend()
// then fills it from the top. An index that merely lags behind gets the new lines alone.
bmReadData::FormatIndex& bmReadData::formatIndex(std::unique_ptr<FormatIndex>& pSlot, const BmFormat& format) const
{
    if (!pSlot) pSlot = std::make_unique<FormatIndex>();
    if (!pSlot->isCurrent(format)) pSlot->reset(format);
    if (pSlot->iLines < format.GetNumLines()) pSlot->extend(format);
    return *pSlot;
}

bmReadData::FormatIndex& bmReadData::byVarIndex(int iVar, const BmFormat& format) const
{
    // Slots are made when first asked for. They hold pointers, so growing the list moves no index
    // and references handed out earlier stay good.
    if (iVar >= static_cast<int>(m_vByVarIndex.size())) m_vByVarIndex.resize(static_cast<size_t>(iVar) + 1);
    return formatIndex(m_vByVarIndex[static_cast<size_t>(iVar)], format);
}

int32_t bmReadData::byVarLine(int iVar, const BmFormat& format, const char* sValue) const
{
    return byVarIndex(iVar, format).valueLine(sValue);
}

int32_t bmReadData::independentLine(const BmFormat& format, const char* sValue) const
{
    // The independent variable has a slot of its own, so its lookups do not throw out the index of
    // a by-variable between two fields of a line.
    return formatIndex(m_pIndependentIndex, format).valueLine(sValue);
}

// Without a session until Setup() is called; until then session() throws.
bmReadData::bmReadData() { Init(); }

bmReadData::bmReadData(bmSession* pSessionIn, bmCalcHandler* pHandler)
try {
    // Init() nulls both pointers, so it has to run before the handler and the session are set.
    Init();
    pCalcHandler = pHandler;
    Setup(pSessionIn);
} catch (BmException& e) {
    e.AddCallpath("bmReadData()", "bmReadData");
    throw;
}

bmReadData::~bmReadData()
{
    try {
        CloseInputFile();
    } catch (...) {
        // Closing loses nothing; a destructor has nobody to report to.
    }
}

void bmReadData::Init()
{
    pSession = nullptr;
    pCalcHandler = nullptr;
    bIsGzFile = false;
    bIsExcelFile = false;
    iNAGMsgType = -1;
    lNextCohortIndex = 0;
    bAgeAdjFromCounts = false;
}

// Takes over what the object keeps from the session: the flag and the file names as they are now.
// The data file name is asked for again at each OpenInputFile; the others follow a change in the
// session only after another binding.
void bmReadData::bindSession(bmSession* pSessionIn)
{
    if (pSessionIn == nullptr) BmGenerateException("Session does not exist - invalid pointer.", "bmReadData");
    pSession = pSessionIn;
    bAgeAdjFromCounts = pSession->GetBool(bmSession::DEP_VAR_CALCULATED) &&
                        pSession->GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_AGE_ADJUSTED_RATE;
    pSession->GetString(bmSession::STR_DATA_FILE, &sDataFileName);
    pSession->GetString(bmSession::STR_VCM_FILE, &sVarCovFileName);
}

void bmReadData::Setup(bmSession* pSessionIn)
try {
    bindSession(pSessionIn);
    // Comes after bindSession, which sets the matrix file name used by the loading.
    if (pSession->GetInt(bmSession::HETER_ERRORS) == bmSession::HETER_VCM) LoadVarianceCovarianceMatrix();
} catch (BmException& e) {
    e.AddCallpath("Setup()", "bmReadData");
    throw;
}

// The one place that tests the pointer: methods that reach the session through here need no check
// of their own.
bmSession& bmReadData::session() const
{
    if (pSession == nullptr) BmGenerateException("Session does not exist - invalid pointer.", "bmReadData");
    return *pSession;
}

// The calculation handler's session goes first when there is one. GetByCodes reads the by-variable
// formats from it and adds lines to them, so new codes end up in that session.
bmSession& bmReadData::formatSession() const
{
    if (pCalcHandler != nullptr && pCalcHandler->GetSession() != nullptr) return *pCalcHandler->GetSession();
    return session();
}

BmString bmReadData::missingText() const
{
    BmString sMissing;
    session().GetMissingString(&sMissing);
    return sMissing;
}

char bmReadData::delimiterChar() const { return bmSession::GetDelimiterChar(session().GetInt(bmSession::DELIMITER)); }

bool bmReadData::isBlankLine(const BmString& sLine) const { return bmDataInputDetail::IsBlankText(sLine); }

// The number of models per by-group: three for type 6, two for types 3 to 5, otherwise one.
// GetJumpAndCRFlags cycles through the entries with the same step.
int bmReadData::modelMultiplier() const
{
    const int32_t iJump = session().GetInt(bmSession::JUMP_COMP_TYPE);
    if (iJump == 6) return 3;
    if (iJump >= 3 && iJump <= 5) return 2;
    return 1;
}

int bmReadData::delayMultiplier() const { return session().GetInt(bmSession::DELAY_RUN_TYPE) == 2 ? 2 : 1; }

// How many table entries one by-group of the file stands for. Type 6 with delay run type 2 gives 3
// * 2 = 6. Custom adjustment formats set the number only when neither setting multiplies the
// entries.
int bmReadData::GetEntriesPerByGroup() const
{
    const int32_t iJump = session().GetInt(bmSession::JUMP_COMP_TYPE);
    const bool bPseudo = (iJump >= 3 && iJump <= 6) || session().GetInt(bmSession::DELAY_RUN_TYPE) == 2;
    if (!bPseudo && session().GetBool(bmSession::CUSTOM_CLUSTER_FORMATS)) return session().GetNumAdjustmentFormats();
    return modelMultiplier() * delayMultiplier();
}

// The session's by-variable count includes one for jump types 3 to 6 and one for delay run type 2
// that the data file has no column for: 4 by-variables with both settings leave 2. GetByCodes
// reads the first ones up to this count, so the extra ones must stand last.
int bmReadData::realByVarCount() const
{
    int n = session().GetNumByVars();
    const int32_t iJump = session().GetInt(bmSession::JUMP_COMP_TYPE);
    if (iJump >= 3 && iJump <= 6) --n;
    if (session().GetInt(bmSession::DELAY_RUN_TYPE) == 2) --n;
    return n < 0 ? 0 : n;
}

// ---- input file ----

void bmReadData::OpenInputFile(bool bSkipHeader)
try {
    // Also drops a line held back from the previous pass, which would otherwise be served as the
    // first line of this one.
    CloseInputFile();
    // A pass starts with the formats as they are now.
    m_vByVarIndex.clear();
    m_pIndependentIndex.reset();
    // Asked for anew at each opening, because for a workbook the member is overwritten below with
    // the temporary file's name.
    session().GetString(bmSession::STR_DATA_FILE, &sDataFileName);
    bIsGzFile = BmIsGzipFileName(sDataFileName.GetCString());
    if (BmIsWorkbookFileName(sDataFileName.GetCString())) {
        bIsExcelFile = true;
        // A workbook is read through the temporary text file that the session names; it has to
        // exist by now, as it is only opened here. The gzip answer was for the workbook's name and
        // does not apply to it.
        sDataFileName = formatSession().GetTempInputFileName();
        bIsGzFile = false;
    } else {
        bIsExcelFile = false;
    }
    // The line reader raises the file-open exception, for gzip input as well; a folder, a
    // named pipe or a device is refused first, without opening it.
    BmIO_RequireRegularFile(sDataFileName.GetCString(), "data file");
    fInputFile.Open(sDataFileName.GetCString());
    // Reset before the header is skipped, so that the header counts as a line and later numbers
    // match the file.
    m_iFileLine = 0;
    m_bFileLineKnown = true;
    m_iLastFileLine = 0;
    if (bSkipHeader) SkipColHeaderLine();
} catch (BmException& e) {
    e.AddCallpath("OpenInputFile()", "bmReadData");
    throw;
}

// Consumes lines up to and including the first with text, if the session says there is a header. A
// file of blank lines is read to its end without an error.
void bmReadData::SkipColHeaderLine()
try {
    if (!session().GetBool(bmSession::HAS_HEADER_LINE)) return;
    BmString sLine;
    while (!nextLine(sLine)) {
        if (!isBlankLine(sLine)) return;
    }
} catch (BmException& e) {
    e.AddCallpath("SkipColHeaderLine()", "bmReadData");
    throw;
}

// Returns whether the input is finished. With bEOFBeforeRead true, that is said only by a read
// that got no line, so the last line comes with false. With it false, the last line itself may
// come with true and still has to be used. iPosition is where the line starts in the file.
bool bmReadData::ReadLineFromInputFile(BmString& sLine, bool bEOFBeforeRead, int64_t& iPosition)
try {
    // A held line goes out before any new read, with its own position and line number, as the file
    // already stands behind it.
    if (m_bHasPendingLine) {
        m_bHasPendingLine = false;
        sLine = m_sPendingLine;
        iPosition = m_iPendingPosition;
        m_iLastFileLine = m_iPendingFileLine;
        return bEOFBeforeRead ? false : fInputFile.GetIsEOF();
    }
    // Taken before the read, which moves the position on to the next line.
    iPosition = fInputFile.Tell();
    const bool bGot = bmDataInputDetail::ReadCountedLine(fInputFile, sLine, m_iFileLine);
    if (!bGot) return true;
    // 0 stands for "line number not known", the case after a jump into the middle of the file.
    m_iLastFileLine = m_bFileLineKnown ? m_iFileLine : 0;
    return bEOFBeforeRead ? false : fInputFile.GetIsEOF();
} catch (BmException& e) {
    e.AddCallpath("ReadLineFromInputFile()", "bmReadData");
    throw;
}

// The same reading without a position, for callers that go straight on. Returns true at the end
// and leaves the last line number alone.
bool bmReadData::nextLine(BmString& sLine)
{
    if (m_bHasPendingLine) {
        m_bHasPendingLine = false;
        sLine = m_sPendingLine;
        m_iLastFileLine = m_iPendingFileLine;
        return false;
    }
    if (!bmDataInputDetail::ReadCountedLine(fInputFile, sLine, m_iFileLine)) return true;
    m_iLastFileLine = m_bFileLineKnown ? m_iFileLine : 0;
    return false;
}

// Avoids a seek where it can. With a held line that starts at 500 and the file standing at 560, a
// request for 500 changes nothing, since the next read serves the held line; any other request
// drops that line and seeks.
void bmReadData::positionInput(int64_t iPosition)
try {
    if (m_bHasPendingLine) {
        if (m_iPendingPosition == iPosition) return;
        m_bHasPendingLine = false;
    } else if (fInputFile.Tell() == iPosition) {
        return;
    }
    fInputFile.Seek(iPosition);
    // Only the start of the file has a known line number.
    m_iFileLine = 0;
    m_bFileLineKnown = iPosition == 0;
} catch (BmException& e) {
    e.AddCallpath("positionInput()", "bmReadData");
    throw;
}

void bmReadData::CloseInputFile()
{
    fInputFile.Close();
    m_bHasPendingLine = false;
    // -1 marks the line cache as empty, so that lines of this file cannot be served for the next
    // one.
    m_iCachedStart = -1;
    m_vCachedLines.RemoveAllElements();
}

void bmReadData::ResetDataFile()
try {
    // Back to the first cohort. The tables of start positions and line counts are not cleared
    // here.
    lNextCohortIndex = 0;
    OpenInputFile(true);
} catch (BmException& e) {
    e.AddCallpath("ResetDataFile()", "bmReadData");
    throw;
}

// Returns a step for a progress display, from the file size divided by the length of the given
// line. At 100 lines or more it is the number of lines per percent: 1,000,000 bytes at 50 per line
// are 20,000 lines, step 200. Below 100 it is the percent per line: 1,000 bytes are 20 lines, step
// 5.
int bmReadData::GetPercentageFileReadComplete(BmString sLine)
try {
    // For gzip this is the compressed size, so the number of lines is only a rough estimate.
    const int64_t iSize = bIsGzFile ? static_cast<int64_t>(BmIO_GetFileSize(sDataFileName.GetCString()))
                                    : fInputFile.GetFileSizeOnDisk();
    if (iSize <= 0)
        BmGenerateWarning("The size of your selected input file is zero.  Please select another file.",
                          "GetPercentageFileReadComplete()");
    const int64_t n = sLine.GetLength();
    // An empty sample line would make the division below divide by zero.
    if (n < 1) return 1;
    const int64_t iLines = iSize / n;
    // A line longer than a compressed file estimates no line at all: any step of 1 serves.
    if (iLines < 1) return 1;
    if (iLines < 100) return static_cast<int>(100 / iLines);
    const int64_t iStep = iLines / 100;
    // Capped so that the conversion to int cannot overflow for huge files.
    return iStep > INT32_MAX ? INT32_MAX : static_cast<int>(iStep);
} catch (BmException& e) {
    e.AddCallpath("GetPercentageFileReadComplete()", "bmReadData");
    throw;
}

// ---- cohort-entry tables ----

bool bmReadData::GetIsCohortGoodToUse(int i) const
{
    // An index without an entry counts as not usable, and GetCohortMessage gives the empty text
    // for it, so callers may ask before the tables are filled.
    if (i < 0 || i >= static_cast<int>(vbCohortGoodToUse.GetNumElements())) return false;
    return vbCohortGoodToUse.GetElement(static_cast<uint32_t>(i));
}

BmString bmReadData::GetCohortMessage(int i) const
{
    if (i < 0 || i >= static_cast<int>(vsCohortMessages.GetNumElements())) return BmString();
    return vsCohortMessages.GetElement(static_cast<uint32_t>(i));
}

// Types 1, 2, 4 and 5 set just one of the two flags and unlisted types set none, so the caller
// must initialise both. For type 6, entries 0, 1 and 2 are jump, CR and neither, and then the
// cycle repeats.
void bmReadData::GetJumpAndCRFlags(int iEntry, bool& bIsJump, bool& bIsCR) const
{
    switch (session().GetInt(bmSession::JUMP_COMP_TYPE)) {
    case 1: bIsJump = true; break;
    case 2: bIsCR = true; break;
    case 3:
        bIsJump = iEntry % 2 == 0;
        bIsCR = iEntry % 2 != 0;
        break;
    case 4: bIsJump = iEntry % 2 == 0; break;
    case 5: bIsCR = iEntry % 2 == 0; break;
    case 6:
        bIsJump = iEntry % 3 == 0;
        bIsCR = iEntry % 3 == 1;
        break;
    default: break;
    }
}

// ---- variance-covariance matrix ----

void bmReadData::LoadVarianceCovarianceMatrix()
try {
    // Emptied first, so that a failed load does not leave the previous matrix in use.
    vvdVarCovMatrix.RemoveAllElements();
    bmVarCovLayout layout;
    switch (session().GetInt(bmSession::VCM_DELIMITER)) {
    case 0: layout.cDelimiter = '\t'; break;
    case 2: layout.cDelimiter = ','; break;
    case 3: layout.cDelimiter = ';'; break;
    // Any other setting, 1 included, means a blank.
    default: layout.cDelimiter = ' '; break;
    }
    BmIO_RequireRegularFile(sVarCovFileName.GetCString(), "variance-covariance matrix file");
    if (!BmIO_FileExists(sVarCovFileName.GetCString())) {
        BmString sMessage;
        sMessage << "Could not load variance-covariance matrix.  The selected file: " << sVarCovFileName
                 << " does not exist.";
        BmGenerateException(sMessage.GetCString(), "bmReadData");
    }
    layout.bHasHeaderRow = session().GetBool(bmSession::VCM_COLUMN_HEADERS);
    layout.bHasHeaderColumn = session().GetBool(bmSession::VCM_ROW_HEADERS);
    layout.cThousands = session().GetThousandSeparatorChar();
    layout.cDecimal = session().GetDecimalSeparatorChar();
    // The size first, keeping no cell: a matrix wider or longer than any by-group can be is
    // refused as its rows arrive (the first row's width, then each row beyond the limit),
    // and the rows are counted.
    const int64_t iLimit = kMaxObservations;
    // Starting at -1 lets the header row bring the count to 0, so that at the end it is the number
    // of matrix rows: a header and three rows give 3.
    int64_t iRows = layout.bHasHeaderRow ? -1 : 0;
    ForEachVarianceCovarianceRow(sVarCovFileName, layout.cDelimiter, [&](const bmVarCovRow& row) {
        // True for the first row alone, header or data. A leading header column is not a matrix
        // column: 11 cells then mean 10 columns.
        if (iRows == (layout.bHasHeaderRow ? -1 : 0)) {
            const int64_t iColumns = static_cast<int64_t>(row.GetNumCells()) - (layout.bHasHeaderColumn ? 1 : 0);
            if (iColumns > iLimit)
                BmException::GenerateNotificationf(
                    "Could not load variance-covariance matrix.  The file %s has %lld columns; it can have at most "
                    "%lld, the most observations a by-group may have.",
                    "bmReadData", sVarCovFileName.GetCString(), static_cast<long long>(iColumns),
                    static_cast<long long>(iLimit));
        }
        // Counted before the comparison, so the first row beyond the limit ends the pass instead
        // of a long file being read through.
        if (++iRows > iLimit)
            BmException::GenerateNotificationf(
                "Could not load variance-covariance matrix.  The file %s has more than %lld matrix rows, the most "
                "observations a by-group may have.",
                "bmReadData", sVarCovFileName.GetCString(), static_cast<long long>(iLimit));
    });
    // A file with just its header row ends at 0 and an empty one at 0 or -1; both have no matrix.
    if (iRows < 1) {
        BmString sError;
        sError << "Could not load variance-covariance matrix.  The selected file: " << sVarCovFileName
               << " holds no matrix rows.";
        BmGenerateException(sError.GetCString(), "bmReadData");
    }
    // The session editor's checks, so that a file passes both or neither; the file may
    // have changed since the editor looked at it. Its size is its own row count, so a row
    // of another width is refused before any cell is kept.
    BmString sMessage;
    if (!CheckVarianceCovarianceMatrix(sVarCovFileName, layout, static_cast<int>(iRows), sMessage, &vvdVarCovMatrix)) {
        // The check fills the matrix as it goes, so a refused file may have left rows in it.
        vvdVarCovMatrix.RemoveAllElements();
        BmString sError;
        sError << "Could not load variance-covariance matrix.  " << sMessage;
        sError.TrimRight();
        BmGenerateException(sError.GetCString(), "bmReadData");
    }
} catch (BmException& e) {
    e.AddCallpath("LoadVarianceCovarianceMatrix()", "bmReadData");
    throw;
}

// ---- records of the data file ----

BmVector<BmString> bmReadData::SplitLine(const BmString& sLine) const
{
    return SplitDataLine(sLine, delimiterChar());
}

// Adds one record or none. The column count is tested before the exclusion, so a line that is too
// short raises an error even if its value would have been left out.
void bmReadData::ProcessDataRecord(BmString sLine, bmByGroupRecords& vRecords)
try {
    const BmVector<BmString> vTokens = SplitLine(sLine);
    // Without a handler the requirement is -1, which any line meets.
    const int32_t iRequired = pCalcHandler != nullptr ? pCalcHandler->GetRequiredNumColumns() : -1;
    if (static_cast<int32_t>(vTokens.GetNumElements()) < iRequired)
        BmGenerateException("Too few data columns in Input Data File.", "VerifyDelayRateCalc()");
    if (!LineShouldBeIncluded(sLine)) return;
    bmDataRecord record;
    for (BmString sField : vTokens) {
        sField.Deblank();
        // A blank field becomes one space, so that it keeps its place in the record and is not
        // empty.
        if (sField.GetIsEmpty()) sField = " ";
        record.AddElement(sField);
    }
    vRecords.AddElement(record);
} catch (BmException& e) {
    e.AddCallpath("ProcessDataRecord()", "bmReadData");
    throw;
}

// Decides by the label of the independent variable's value: an empty label, or one ending in the
// delete flag, leaves the line out. Without that variable or its format each line counts. It may
// add to the format, so it is more than a test.
bool bmReadData::LineShouldBeIncluded(const BmString& sLine)
try {
    const int32_t iIndep = session().GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    if (iIndep < 1 || iIndep > session().GetNumVars()) return true;
    bmVariable* pVar = session().GetBMVar(bmSession::VAR_INDEPENDENT);
    if (!pVar->HasFormat()) return true;
    BmFormat* pFormat = pVar->GetFormat();
    const BmVector<BmString> vTokens = SplitLine(sLine);
    BmString sValue;
    // A line too short for the column is treated as having a blank value.
    if (iIndep <= static_cast<int32_t>(vTokens.GetNumElements()))
        sValue = vTokens.GetElement(static_cast<uint32_t>(iIndep - 1));
    sValue.Deblank();
    int32_t iLine = independentLine(*pFormat, sValue.GetCString());
    if (iLine < 0) {
        // A value that the format does not know gets a line with itself as the label: an unknown
        // 2005 becomes 2005=2005 and is included. A blank value gets an empty label and so is left
        // out.
        pFormat->AddLine(sValue.GetCString(), sValue.GetCString(), -1);
        iLine = pFormat->GetNumLines() - 1;
    }
    const BmString sLabel = pFormat->GetLabel(iLine);
    return !sLabel.GetIsEmpty() && !sLabel.EndsWith(bmSession::DELETE_LINE_FLAG);
} catch (BmException& e) {
    e.AddCallpath("LineShouldBeIncluded()", "bmReadData");
    throw;
}

// Cleans sValue in place and returns false if it had to change or its exponent is not acceptable.
// "1,234.5" becomes "1234.5" and "1.2.3" becomes "1.23", both with false, so a caller may go on
// with the cleaned text after a failure.
bool bmReadData::ValidFloat(BmString& sValue, bool /*bUnused*/)
try {
    bool bValid = true;
    bool bSeenPoint = false;
    static const char* const kAllowed = "-+0123456789eE.";
    for (int32_t i = 0; i < sValue.GetLength();) {
        const char c = sValue[i];
        // strchr also finds the terminating null of its list, hence the separate test for '\0'.
        const bool bAllowed = (c != '\0' && std::strchr(kAllowed, c) != nullptr) || c == '\b';
        if (!bAllowed || (c == '.' && bSeenPoint)) {
            // The index stays, because the next character has moved into this place.
            sValue.Remove(static_cast<uint32_t>(i), 1);
            bValid = false;
            continue;
        }
        if (c == '.') bSeenPoint = true;
        ++i;
    }
    const int32_t iExponents = sValue.GetCharCount("e") + sValue.GetCharCount("E");
    if (iExponents == 0) return bValid;
    bool bMalformed = iExponents > 1;
    if (!bMalformed) {
        const int32_t iPoint = sValue.Find(".");
        const BmString sBefore = iPoint < 0 ? sValue : sValue.GetSubstring(0, iPoint);
        // The exponent has to follow a decimal point. "1.5e3" is accepted, while "1e5" has no
        // point, is searched as a whole and counts as malformed.
        if (sBefore.Find("e") >= 0 || sBefore.Find("E") >= 0) bMalformed = true;
    }
    BmString sFixed;
    // Rewritten without an exponent, even when malformed: "1.5e3" becomes "1500.0000000000". Ten
    // decimals are kept, so 1.0e-12 turns into zero.
    sFixed.printf("%.10f", CAtof(sValue.GetCString()));
    sValue = sFixed;
    return bValid && !bMalformed;
} catch (BmException& e) {
    e.AddCallpath("ValidFloat(BmString &, bool)", "bmReadData");
    throw;
}

// Collects the lines whose by-codes equal those of the first non-blank line and holds back the
// first line that differs. The line counts are added to what the caller passes in. With
// bKeepTables the by-group's position, line count and excluded line are appended to the cohort
// tables, once per entry, and the last point may be taken off.
void bmReadData::readByGroup(bmByGroupRecords& vRecords, bool& bEOF, int& iLineCount, int& iBlankLineCount,
                             BmVector<int>& vCodes, bool bKeepTables)
{
    vRecords.RemoveAllElements();
    vCodes.RemoveAllElements();
    // Runs parallel to vRecords: element i is the file line of record i.
    m_vRecordFileLines.clear();
    const int iEntries = GetEntriesPerByGroup();
    const BmString sMissing = missingText();
    const char cDelimiter = delimiterChar();
    const char sDelimiter[2] = {cDelimiter, '\0'};
    const bool bExclude = session().GetBool(bmSession::EXCLUDE_LAST_POINT);

    BmString sLine;
    int64_t iPosition = 0;
    bEOF = ReadLineFromInputFile(sLine, true, iPosition);
    // Recorded before blank lines are passed over. The entries of one by-group share the same
    // data, so each gets the same start.
    if (bKeepTables)
        for (int k = 0; k < iEntries; ++k) vlCohortStartPositions.AddElement(iPosition);

    bool bHaveCodes = false;
    // Counts from 0 over the lines of the by-group, blank and left-out ones included, so it can
    // differ from the record's index.
    int32_t iLastRecordLine = -1;
    int32_t iLineIndex = 0;
    while (!bEOF) {
        // When the missing value is a single space, blanks in the line are data, so neither
        // Deblank nor the trimming below may run.
        if (sMissing != " " && cDelimiter != '\t') sLine.Deblank();
        RemoveUnnecessaryQuotes(sLine, sDelimiter, sMissing);
        BmString sCopy(sLine);
        if (sMissing != " ") TrimDataLine(sCopy, cDelimiter);
        // Blank lines do not end a by-group. They count in both line counts and move the index on.
        if (isBlankLine(sCopy)) {
            ++iLineCount;
            ++iBlankLineCount;
            ++iLineIndex;
            bEOF = ReadLineFromInputFile(sLine, true, iPosition);
            continue;
        }
        const BmVector<int> vLineCodes = GetByCodes(sLine);
        if (!bHaveCodes) {
            vCodes = vLineCodes;
            bHaveCodes = true;
        }
        // The lengths are compared first, so element k exists in both lists. The first line is
        // compared with its own codes and so passes.
        bool bSame = vLineCodes.GetNumElements() == vCodes.GetNumElements();
        for (uint32_t k = 0; bSame && k < vCodes.GetNumElements(); ++k)
            bSame = vLineCodes.GetElement(k) == vCodes.GetElement(k);
        if (!bSame) {
            // Kept back for the next by-group: no seeking back, which a compressed file
            // could only do by decompressing from its start.
            m_bHasPendingLine = true;
            m_sPendingLine = sLine;
            m_iPendingPosition = iPosition;
            m_iPendingFileLine = m_iLastFileLine;
            break;
        }
        // Counted whether or not ProcessDataRecord keeps the line.
        ++iLineCount;
        const uint32_t iBefore = vRecords.GetNumElements();
        ProcessDataRecord(sCopy, vRecords);
        // A higher number of records shows that the line was kept; a left-out line must not become
        // the last point.
        if (vRecords.GetNumElements() > iBefore) iLastRecordLine = iLineIndex;
        while (m_vRecordFileLines.size() < vRecords.GetNumElements()) m_vRecordFileLines.push_back(m_iLastFileLine);
        ++iLineIndex;
        bEOF = ReadLineFromInputFile(sLine, true, iPosition);
    }
    if (m_bHasPendingLine) bEOF = false;

    int32_t iExcludedLine = -1;
    if (bKeepTables) {
        // The last record is noted in the session and then removed. With ten plain lines the
        // excluded index is 9 and the line count drops to 9.
        if (bExclude && vRecords.GetNumElements() > 0) {
            const bmDataRecord& last = vRecords.GetElement(vRecords.GetNumElements() - 1);
            // Reads the last record by 1-based position, blank when out of range. It refers into
            // vRecords, so it must not be used after the removal below.
            auto field = [&last](int32_t iPos) {
                if (iPos < 1 || iPos > static_cast<int32_t>(last.GetNumElements())) return BmString();
                return last.GetElement(static_cast<uint32_t>(iPos - 1));
            };
            BmString sIndep = field(session().GetBMVarPosition(bmSession::VAR_INDEPENDENT));
            sIndep.Deblank();
            double dX = CAtof(sIndep.GetCString());
            const int32_t iIndep = session().GetBMVarPosition(bmSession::VAR_INDEPENDENT);
            if (iIndep >= 1 && iIndep <= session().GetNumVars()) {
                const bmVariable* pVar = session().GetBMVar(bmSession::VAR_INDEPENDENT);
                if (pVar->HasFormat()) {
                    const int32_t iLine = independentLine(*pVar->GetFormat(), sIndep.GetCString());
                    // With a format, the label carries the value to show and the field is just a
                    // code; a field the format does not know keeps its own number.
                    if (iLine >= 0) dX = CAtof(pVar->GetFormat()->GetLabel(iLine).GetCString());
                }
            }
            LastYValue value;
            value.sIndepValue = dX;
            value.sDepValue = field(session().GetBMVarPosition(bmSession::VAR_RESPONSE));
            const int32_t iSE = session().GetBMVarPosition(bmSession::VAR_STD_ERROR);
            if (iSE > 0) value.sStdError = field(iSE);
            // Age-group data: the excluded point is the last year's block, shown with its
            // age-adjusted rate rather than one age group's fields.
            if (bAgeAdjFromCounts) setExcludedAgeAdjustedPoint(vRecords, value);
            // Crude rates, proportions and percents from counts: the last line's computed
            // value, not its count.
            else if (!readsRawRecords()) setExcludedCountRatePoint(last, value);
            session().AddLastYValue(value);
            vRecords.RemoveElement(vRecords.GetNumElements() - 1);
            // Removed along with the record to keep the two lists the same length.
            if (!m_vRecordFileLines.empty()) m_vRecordFileLines.pop_back();
            --iLineCount;
            iExcludedLine = iLastRecordLine;
        } else if (!bExclude) {
            // No point is excluded in this run, so points noted by an earlier one must not stay in
            // the session.
            session().ClearLastYValues();
        }
        // As many entries as start positions were added above, so the three tables keep matching
        // indices.
        for (int k = 0; k < iEntries; ++k) {
            vlCohortLineCounts.AddElement(iLineCount);
            vlCohortExcludedLines.AddElement(iExcludedLine);
        }
    }
}

void bmReadData::ReadInNextCohort(bmByGroupRecords& vRecords, bool& bEOF, int& iLineCount, int& iBlankLineCount,
                                  BmVector<int>& vCodes, int /*iUnused*/)
try {
    readByGroup(vRecords, bEOF, iLineCount, iBlankLineCount, vCodes, true);
} catch (BmException& e) {
    e.AddCallpath("ReadInNextCohort()", "bmReadData");
    throw;
}

// Reads the records alone: the counts are dropped, no last point is taken off, and the cohort
// tables and the session's excluded points stay untouched.
void bmReadData::ReadInNextCohort(bmByGroupRecords& vRecords, bool& bEndOfData)
try {
    int iLines = 0;
    int iBlank = 0;
    BmVector<int> vCodes;
    readByGroup(vRecords, bEndOfData, iLines, iBlank, vCodes, false);
} catch (BmException& e) {
    e.AddCallpath("ReadInNextCohort()", "bmReadData");
    throw;
}

// The product of the by-variable formats' line counts: 2, 3 and 4 lines give 24. Without
// by-variables it is 1, the whole file. Each by-variable needs a format here, as it is used
// without a test.
int32_t bmReadData::ComputeNumberOfCohorts()
try {
    int64_t n = 1;
    for (int k = 0; k < session().GetNumByVars(); ++k) {
        n *= session().GetByVar(static_cast<int16_t>(k))->GetFormat()->GetNumLines();
        // Tested after each factor. Both factors are then at most INT32_MAX, so the next product
        // still fits 64 bits.
        if (n > INT32_MAX)
            BmGenerateExceptionf("The by-variable formats give more than %d cohorts.", "bmReadData", INT32_MAX);
    }
    return static_cast<int32_t>(n);
} catch (BmException& e) {
    e.AddCallpath("ComputeNumberOfCohorts()", "bmReadData");
    throw;
}

// ---- by-variable codes ----

BmVector<int> bmReadData::GetByCodes(const BmString& sLine)
try {
    const BmVector<BmString> vFields = SplitLine(sLine);
    const int iNumFields = static_cast<int>(vFields.GetNumElements());
    const int n = realByVarCount();
    // Starts with zeros, so a blank field simply keeps code 0.
    BmVector<int> vCodes(static_cast<uint32_t>(n), 0, 0);
    bmSession& codes = formatSession();
    for (int i = 0; i < n; ++i) {
        bmVariable* pVar = codes.GetByVar(static_cast<int16_t>(i));
        const int iPos = pVar->GetPosition();
        // The position counts from 1; a by-variable that is missing on the line stops the reading,
        // since its cohort cannot be told.
        if (iPos > iNumFields || iPos < 1) {
            BmString sMessage;
            sMessage << "Invalid position for by-variable.  By-Variable " << i << " is in variable location " << iPos
                     << ".   But the number of variables on the data " << "is only " << iNumFields;
            BmGenerateException(sMessage.GetCString(), "bmCalculator");
        }
        BmString sField = vFields.GetElement(static_cast<uint32_t>(iPos - 1));
        sField.Deblank();
        if (sField.GetIsEmpty()) continue;
        const bool bInteger = BmIsInteger(sField.GetCString(), false);
        // Read through the shared format; a line of its own is added below only when needed.
        const bmVariable& var = *pVar;
        const BmFormat* pFormat = var.HasFormat() ? var.GetFormat() : nullptr;
        // An integer must be a value the format knows. A format without lines defines nothing yet,
        // so it accepts any integer.
        if (pFormat != nullptr && pFormat->GetNumLines() > 0 && bInteger &&
            byVarIndex(i, *pFormat).valueLine(sField.GetCString()) < 0) {
            BmString sMessage;
            sMessage << "\"" << BmShortened(sField) << "\"" << " is an invalid code for the " << pVar->GetName() << " by variable."
                     << "  You must redefine the " << pVar->GetName() << " variable format.";
            BmException::GenerateNotificationf("%s", "bmCalculator", sMessage.GetCString());
        }
        // The number is its own code. In a text format even "1" is a label and is looked up below.
        if (bInteger && (pFormat == nullptr || pFormat->GetDataType() != 'A')) {
            int32_t iCode = 0;
            BmConvertValue(&iCode, sField.GetCString(), false);
            vCodes.PutElement(iCode, static_cast<uint32_t>(i));
            continue;
        }
        if (pFormat == nullptr) {
            // The first text value of an unformatted variable gives it an empty text format, whose
            // lines then number the texts as they arrive. pFormat is fetched again because empty
            // is a local that ends with this block.
            BmFormat empty;
            empty.SetDataType('A');
            pVar->SetFormat(&empty);
            pFormat = var.GetFormat();
        }
        int32_t iCode = byVarIndex(i, *pFormat).labelLine(sField.GetCString());
        if (iCode >= 0 && pFormat->GetDataType() != 'A') {
            // A labels export of a format of values ("1=White, non-Hispanic"): the label
            // stands for its line's value, which is what the format's readers ask it by.
            const BmString sValue = pFormat->GetValue(iCode);
            // If the line's value is not an integer, the line number found above stays the code.
            if (BmIsInteger(sValue.GetCString(), false)) {
                BmConvertValue(&iCode, sValue.GetCString(), false);
                vCodes.PutElement(iCode, static_cast<uint32_t>(i));
                continue;
            }
        }
        if (iCode < 0) {
            iCode = pFormat->GetNumLines();
            BmString sCode;
            sCode << iCode;
            pVar->GetFormat()->AddLine(sCode.GetCString(), sField.GetCString(), -1);
        }
        vCodes.PutElement(iCode, static_cast<uint32_t>(i));
    }
    return vCodes;
} catch (BmException& e) {
    e.AddCallpath("GetByCodes()", "bmReadData");
    throw;
}
