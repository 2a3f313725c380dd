// bmSession: scans of the data file (variables, observation counts, bendmark estimate) and per-cohort queries.
#include "session/bmSession.h"

#include "foundation/BmFileKind.h"
#include "foundation/BmFileName.h"
#include "session/bmTools.h"
#include "session/detail/bmCNumber.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

// A line of blanks and delimiters only holds no record.
bool IsBlankText(const BmString& sText)
{
    for (int32_t i = 0; i < sText.GetLength(); ++i)
        if (static_cast<unsigned char>(sText[i]) > 0x20) return false;
    return true;
}

// Lines of the scans are trimmed at both ends, as the data reader trims them (never a tab
// delimiter); a blank line is empty afterwards.
bool NextNonBlankLine(bmLineSource& reader, BmString& sLine, const char* sDelimiter)
{
    while (reader.ReadLine(sLine)) {
        TrimDataLine(sLine, sDelimiter[0]);
        if (!IsBlankText(sLine)) return true;
    }
    sLine.Clear();
    return false;
}

// Field i (0-based) of a line by the rule every data reader follows (a quoted field stays
// whole, without its quotes); a missing field is the empty text.
BmString Field(const BmString& sLine, const char* sDelimiter, int32_t i)
{
    const BmVector<BmString> vFields = SplitDataLine(sLine, sDelimiter[0]);
    return i >= 0 && static_cast<uint32_t>(i) < vFields.GetNumElements() ? vFields.GetElement(static_cast<uint32_t>(i))
                                                                         : BmString();
}

bool EndsWithWorkbook(const BmString& sPath) { return BmIsWorkbookFileName(sPath.GetCString()); }

bmLineSource LinesOf(const BmString& sPath, const bmSession::LineOpener& open)
{
    return open ? open(sPath) : bmLineSource(sPath.GetCString());
}

} // namespace

// The file the scans read: the data file, or for a workbook the text file the session
// editor made from it. A path from an old session that names a Windows location goes
// through the one conversion of such paths.
BmString bmSession::dataFileToRead(const char* sSource) const
{
    BmString sPath = m_vStrings.GetElement(STR_DATA_FILE);
    if (EndsWithWorkbook(sPath)) {
        sPath = m_sTempInputFileName;
        if (sPath.GetIsEmpty()) BmGenerateException("Temporary input file does not exist.", sSource);
    }
    if (!BmIO_FileExists(sPath.GetCString())) {
        BmString sLocal = BmFileName::ToLocalPath(sPath.GetCString());
        if (BmIO_FileExists(sLocal.GetCString())) sPath = sLocal;
    }
    return sPath;
}

void bmSession::CreateVariblesFromDataFile(const LineOpener& open)
try {
    const char cDelimiter = GetDelimiterChar(GetInt(DELIMITER));
    const char sDelimiter[2] = {cDelimiter, '\0'};
    const BmString sPath = dataFileToRead("CreateVariblesFromDataFile()");
    BmString sLine;
    {
        bmLineSource reader = LinesOf(sPath, open);
        if (!NextNonBlankLine(reader, sLine, sDelimiter)) return;
    }
    const BmVector<BmString> vNames = SplitDataLine(sLine, cDelimiter);
    const int32_t iNumTokens = static_cast<int32_t>(vNames.GetNumElements());
    if (iNumTokens > INT16_MAX)
        BmException::Generatef("The data file has %d columns; a session holds at most %d variables.", "bmSession",
                               static_cast<int>(iNumTokens), static_cast<int>(INT16_MAX));
    const bool bHeader = GetBool(HAS_HEADER_LINE);
    ClearVariables();
    for (int32_t k = 0; k < iNumTokens; ++k) {
        BmString sName;
        if (bHeader) {
            sName = vNames.GetElement(static_cast<uint32_t>(k));
        } else {
            sName << "Column " << (k + 1);
        }
        m_vVariables.AddElement(bmVariable(sName.GetCString(), static_cast<int16_t>(k + 1), nullptr));
    }
    SetInt(MAX_BENDMARKS, GetEstimatedMaxBMsFromData(open));
} catch (BmException& e) {
    e.AddCallpath("CreateVariblesFromDataFile()", "bmSession");
    throw;
}

int16_t bmSession::GetEstimatedMaxBMsFromData(const LineOpener& open) const
{
    const char sDelimiter[2] = {GetDelimiterChar(GetInt(DELIMITER)), '\0'};
    const BmString sPath = dataFileToRead("GetEstimatedMaxBMs()");
    bmLineSource reader = LinesOf(sPath, open);
    BmString sLine;
    int32_t n = 0;
    bool bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    if (bHave && GetBool(HAS_HEADER_LINE)) bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    if (!bHave) return GetEstimatedMaxBMs(0, false);
    n = 1;
    const bool bByVars = GetNumByVars() > 0;
    int32_t p = 0;
    BmString sKey;
    if (bByVars) {
        p = m_vByVars.GetElement(m_vByVars.GetNumElements() - 1);
        sKey = Field(sLine, sDelimiter, p - 1);
    }
    BmString sCurrent;
    while (NextNonBlankLine(reader, sLine, sDelimiter)) {
        if (!bByVars) {
            ++n;
            continue;
        }
        const BmVector<BmString> vFields = SplitDataLine(sLine, sDelimiter[0]);
        const bool bHasField = p >= 1 && static_cast<int32_t>(vFields.GetNumElements()) >= p;
        if (bHasField) sCurrent = vFields.GetElement(static_cast<uint32_t>(p - 1));
        if (sCurrent != sKey) break;
        ++n;
        if (!bHasField) break;
    }
    return GetEstimatedMaxBMs(n, false);
}

void bmSession::addToSummary(int iCount, int iCohortIndex)
{
    for (uint32_t i = 0; i < m_vNumberOfObservations.GetNumElements(); ++i) {
        NumOfObs& group = m_vNumberOfObservations.GetElement(i);
        if (group.iNumObs == iCount) {
            group.iNumCohorts += 1;
            group.vCohortIndices.AddElement(iCohortIndex);
            group.iMaxBendmarks = GetEstimatedMaxBMs(iCount, false);
            return;
        }
    }
    NumOfObs group;
    group.iNumObs = iCount;
    group.iNumCohorts = 1;
    group.vCohortIndices.AddElement(iCohortIndex);
    group.iMaxBendmarks = GetEstimatedMaxBMs(iCount, false);
    m_vNumberOfObservations.AddElement(group);
}

void bmSession::closeObservationScan(bool* pVarying)
{
    const uint32_t n = m_vNumberOfObservations.GetNumElements();
    if (n < 2) {
        m_iMaxObs = n == 0 ? 0 : m_vNumberOfObservations.GetElement(0).iNumObs;
        return;
    }
    *pVarying = true;
    int32_t iMax = m_vNumberOfObservations.GetElement(0).iNumObs;
    for (uint32_t i = 1; i < n; ++i) iMax = std::max(iMax, m_vNumberOfObservations.GetElement(i).iNumObs);
    m_iMaxObs = iMax;
}

void bmSession::DetermineMaximumObservations(bool* pVarying)
try {
    *pVarying = false;
    m_vNumberOfObservations.RemoveAllElements();
    m_vCohortNumObservations.RemoveAllElements();
    // Without an independent variable every line would start a cohort of its own.
    GetBMVar(VAR_INDEPENDENT);
    const int32_t x = GetBMVarPosition(VAR_INDEPENDENT) - 1;
    const char sDelimiter[2] = {GetDelimiterChar(GetInt(DELIMITER)), '\0'};
    const int32_t k = GetInt(NUM_EXCLUDED_INDEP_LINES);
    const BmString sPath = dataFileToRead("DetermineMaximumObservations()");
    bmLineSource reader(sPath.GetCString());

    BmString sLine;
    // The header is the first non-blank line, as for the variable names.
    bool bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    if (bHave && GetBool(HAS_HEADER_LINE)) bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    // The first k lines of the first cohort are not used.
    for (int32_t i = 0; i < k && bHave; ++i) bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    if (!bHave) {
        closeObservationScan(pVarying);
        return;
    }
    BmString sPrevious = Field(sLine, sDelimiter, x);
    int iCount = 1;
    int iCohort = 0;
    while (NextNonBlankLine(reader, sLine, sDelimiter)) {
        const BmString sCurrent = Field(sLine, sDelimiter, x);
        // A cohort ends where the independent variable stops increasing.
        if (bmSessionDetail::CAtof(sCurrent.GetCString()) <= bmSessionDetail::CAtof(sPrevious.GetCString())) {
            m_vCohortNumObservations.AddElement(iCount);
            addToSummary(iCount, iCohort);
            ++iCohort;
            iCount = 1;
            // Every later cohort loses the k lines that follow its first line.
            BmString sSkipped;
            for (int32_t i = 0; i < k; ++i)
                if (!NextNonBlankLine(reader, sSkipped, sDelimiter)) break;
        } else {
            ++iCount;
        }
        sPrevious = sCurrent;
    }
    m_vCohortNumObservations.AddElement(iCount);
    addToSummary(iCount, iCohort);
    closeObservationScan(pVarying);
} catch (BmException& e) {
    e.AddCallpath("DetermineMaximumObservations()", "bmSession");
    throw;
}

void bmSession::DetermineMaximumObservationsForAAR(bool* pVarying)
try {
    *pVarying = false;
    m_vCohortNumObservations.RemoveAllElements();
    m_vNumberOfObservations.RemoveAllElements();
    GetBMVar(VAR_INDEPENDENT);
    GetBMVar(VAR_ADJUSTMENT);
    const int32_t y = GetBMVarPosition(VAR_INDEPENDENT) - 1;
    const int32_t a = GetBMVarPosition(VAR_ADJUSTMENT) - 1;
    const char sDelimiter[2] = {GetDelimiterChar(GetInt(DELIMITER)), '\0'};
    const int32_t k = GetInt(NUM_EXCLUDED_INDEP_LINES);
    const BmString sPath = dataFileToRead("DetermineMaximumObservationsForAAR()");
    bmLineSource reader(sPath.GetCString());

    BmString sLine;
    // The header is the first non-blank line, as for the variable names.
    bool bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    if (bHave && GetBool(HAS_HEADER_LINE)) bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    for (int32_t i = 0; i < k && bHave; ++i) bHave = NextNonBlankLine(reader, sLine, sDelimiter);
    if (!bHave) {
        closeObservationScan(pVarying);
        return;
    }
    // A new cohort begins where the first year and the first age group of the file
    // recur together; the texts are compared exactly. A cohort's observations are its
    // years: the run computes one rate a year from the age groups' lines and fits those,
    // so each independent value counts once however many age-group lines it has.
    const BmString sFirstYear = Field(sLine, sDelimiter, y);
    const BmString sFirstAge = Field(sLine, sDelimiter, a);
    std::set<std::string> years{std::string(sFirstYear.GetCString())};
    int iCohort = 0;
    const auto closeCohort = [&] {
        const int iCount = static_cast<int>(years.size());
        m_vCohortNumObservations.AddElement(iCount);
        addToSummary(iCount, iCohort);
        ++iCohort;
    };
    while (NextNonBlankLine(reader, sLine, sDelimiter)) {
        const BmString sYear = Field(sLine, sDelimiter, y);
        if (sYear == sFirstYear && Field(sLine, sDelimiter, a) == sFirstAge) {
            closeCohort();
            years.clear();
        }
        years.insert(std::string(sYear.GetCString()));
    }
    closeCohort();
    closeObservationScan(pVarying);
} catch (BmException& e) {
    e.AddCallpath("DetermineMaximumObservationsForAAR()", "bmSession");
    throw;
}

int bmSession::GetNumObservationsThisCohort(int iCohortIndex) const
try {
    if (iCohortIndex < 0 || iCohortIndex >= GetNumCohortNumObservations()) {
        BmString sMessage;
        sMessage << "Index out of bounds.  Cohort Number: " << iCohortIndex;
        BmGenerateException(sMessage.GetCString(), "GetNumObservationsThisCohort(int)");
    }
    return m_vCohortNumObservations.GetElement(static_cast<uint32_t>(iCohortIndex));
} catch (BmException& e) {
    e.AddCallpath("GetNumObservationsThisCohort(int)", "bmSession");
    throw;
}

int bmSession::GetMaxNumberOfBendmarksForCohort(int iCohortIndex) const
try {
    const int32_t iMaxBendmarks = GetInt(MAX_BENDMARKS);
    const int32_t iFromEnd = GetInt(MIN_OBS_FROM_END);
    const int32_t iBetween = GetInt(MIN_OBS_BETWEEN);
    const int n = GetNumObservationsThisCohort(iCohortIndex);
    if (!GetBool(VARYING_OBS)) return iMaxBendmarks;
    if (GetInt(TOO_FEW_OBS_OPTION) != VARYING_LOWER_MAXIMUM && GetProgramVersAsDouble() >= 4.9)
        return GetEstimatedMaxBMs(n, false);
    // The largest k up to the maximum whose bendmarks fit: E observations at each end,
    // B between neighbours and one for each bendmark. A cohort too short for even one
    // bendmark is fitted without any, never with a negative number.
    for (int32_t kb = iMaxBendmarks; kb > 0; --kb) {
        const int64_t needed = static_cast<int64_t>(kb - 1) * iBetween + kb + 2 * static_cast<int64_t>(iFromEnd);
        if (needed <= n) return kb;
    }
    return 0;
} catch (BmException& e) {
    e.AddCallpath("GetMaxNumberOfBendmarksForCohort(int)", "bmSession");
    throw;
}
