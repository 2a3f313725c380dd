// bmCohortManager: reading the data file into cohorts, the sort checks and the observation summary.
#include "datainput/bmCohortManager.h"

#include "datainput/detail/bmFieldText.h"
#include "datainput/detail/bmFileLine.h"
#include "session/bmTools.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using bmDataInputDetail::CAtof;
using bmDataInputDetail::CAtoi;
using bmDataInputDetail::IsSessionNumber;

namespace {

// Works in place, so field() hands it its own copy of each token; blanks inside a value stay.
void TrimBlanks(BmString& s)
{
    s.TrimLeft();
    s.TrimRight();
}

} // namespace

// A null session gives 0 leading lines here, so that the constructor delegated to can report the
// null pointer before anything dereferences it.
bmCohortManager::bmCohortManager(bmSession* pSession, BmString sDataFileName, BmString sDelimiters, bool bFlag,
                                 bool bHasHeaderLine)
try : bmCohortManager(pSession, sDataFileName, sDelimiters, bFlag, bHasHeaderLine,
                      pSession ? pSession->GetInt(bmSession::NUM_EXCLUDED_INDEP_LINES) : 0) {
} catch (BmException& e) {
    e.AddCallpath("bmCohortManager(bmSession, BmString, BmString, bool, bool, int)", "bmCohortManager");
    throw;
}

// Stores the arguments and checks them; the data file is not opened until ReadAllCohorts.
bmCohortManager::bmCohortManager(bmSession* pSession, BmString sDataFileName, BmString sDelimiters, bool bFlag,
                                 bool bHasHeaderLine, int iLeadingLines)
try : m_bFlag(bFlag), m_bHasHeaderLine(bHasHeaderLine), m_iLeadingLines(iLeadingLines), m_sDelimiters(sDelimiters),
      m_sDataFileName(sDataFileName), m_pSession(pSession) {
    // Reading and verifying dereference m_pSession without testing it again, so a null pointer has
    // to stop here.
    if (pSession == nullptr) BmGenerateException("Session does not exist - invalid pointer.", "bmCohortManager");
    // Zero is valid: a cohort then starts with its first line. With -1 the first loop of
    // ReadAllCohorts would read no line and a full file would look empty.
    if (iLeadingLines < 0)
        BmGenerateExceptionf("The number of leading lines of a cohort (%d) must not be negative.", "bmCohortManager",
                             iLeadingLines);
} catch (BmException& e) {
    e.AddCallpath("bmCohortManager(bmSession, BmString, BmString, bool, bool, int)", "bmCohortManager");
    throw;
}

bmCohortManager::bmCohortManager(const bmCohortManager& rhs)
try {
    // m_pLabelIndex is not taken over and stays null: in the source it can point at a local of a
    // running ReadAllCohorts.
    Copy(rhs);
} catch (BmException& e) {
    e.AddCallpath("bmCohortManager(const bmCohortManager &rhs)", "bmCohortManager");
    throw;
}

void bmCohortManager::Copy(const bmCohortManager& rhs)
try {
    m_bFlag = rhs.m_bFlag;
    m_bEndOfInput = rhs.m_bEndOfInput;
    m_bHasHeaderLine = rhs.m_bHasHeaderLine;
    m_iLeadingLines = rhs.m_iLeadingLines;
    m_sDelimiters = rhs.m_sDelimiters;
    // The kept fields were split with the old delimiter, so they are dropped; the next field()
    // call splits its line anew.
    m_bFieldsValid = false;
    m_sDataFileName = rhs.m_sDataFileName;
    m_vCohorts = rhs.m_vCohorts;
    m_vCohortsWithErrors = rhs.m_vCohortsWithErrors;
    // Both managers now use the same session. The manager does not own it, so the session must
    // outlive the copies too.
    m_pSession = rhs.m_pSession;
} catch (BmException& e) {
    e.AddCallpath("Copy(bmCohortManager &rhs)", "bmCohortManager");
    throw;
}

// A by-variable's format indexed by value: the first line of each plain whole
// number ("17") in a map, and in order the other lines (ranges, lists, other
// texts), which are asked as the format asks them. The first line holding a
// value is then the earlier of its plain line and the first other line holding it.
struct bmCohortManager::LabelIndex {
    // Null for a by-variable whose labels are not indexed (no format, or a text format); LineOf
    // then finds nothing.
    const BmFormat* pFormat = nullptr;
    std::unordered_map<int, int32_t> plain;
    // Ascending line numbers, which the early stop in LineOf relies on.
    std::vector<int32_t> others;
    // The by-variable's value on the line read last and its part of the label.
    BmString sLastToken;
    BmString sLastPart;
    // Tells "no line read yet" from a blank last value, as sLastToken starts out empty.
    bool bLast = false;

    explicit LabelIndex(const BmFormat* format) : pFormat(format)
    {
        if (pFormat == nullptr) return;
        for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) {
            const BmString sValue = pFormat->GetValue(i);
            // The number is written back and compared with the text. "17" comes back the same and
            // is plain; "017" or "1-5" can equal no written-back number and goes to the others.
            const int iValue = CAtoi(sValue.GetCString());
            if (std::to_string(iValue) == sValue.GetCString())
                plain.emplace(iValue, i);   // the first line of the value stays
            else
                others.push_back(i);
        }
    }
    // The line GetIndexFromValue gives for the value's text, -1 for none.
    int32_t LineOf(int iValue) const
    {
        const auto found = plain.find(iValue);
        const int32_t iPlain = found != plain.end() ? found->second : -1;
        const std::string sText = std::to_string(iValue);
        for (const int32_t i : others) {
            if (iPlain >= 0 && i > iPlain) break;
            if (pFormat->GetLine(i).GetIsInFormatLine(sText.c_str(), pFormat->GetDataType(), true, true,
                                                      pFormat->GetIsCaseSensitive()))
                return i;
        }
        return iPlain;
    }
};

void bmCohortManager::byVarLabel(int16_t iByVar, const bmVariable& var, int iValue, BmString& sLabel) const
{
    // The index exists only while ReadAllCohorts runs; a BuildCohort call from elsewhere finds it
    // null and takes the slow way through GetLabel.
    if (m_pLabelIndex != nullptr && static_cast<size_t>(iByVar) < m_pLabelIndex->size()) {
        const LabelIndex& index = (*m_pLabelIndex)[static_cast<size_t>(iByVar)];
        // Compares addresses, so it notices a variable that was given another format but not a
        // line changed within the same one: the formats must stay unchanged during the reading.
        if (index.pFormat == var.GetFormat()) {
            const int32_t iLine = index.LineOf(iValue);
            if (iLine >= 0) {
                sLabel = index.pFormat->GetLabel(iLine);
                return;
            }
        }
    }
    var.GetLabel(iValue, &sLabel);   // also when no line holds the value: its message
}

BmString bmCohortManager::field(const BmString& sLine, int32_t iPosition) const
{
    // The cache is keyed by the line's whole text. Two file lines with equal text share their
    // fields, which does no harm because the fields depend on the text and delimiter alone. Being
    // const, this method still writes members, so one manager must not be used from two threads at
    // once.
    if (!m_bFieldsValid || sLine != m_sFieldsLine) {
        // The fields by the rule the run reads them with (a quoted label keeps its
        // delimiters and loses its quotes), blanks taken off as the run does.
        m_bFieldsValid = false;
        // The valid flag is already down here, so a split that throws cannot leave a half-filled
        // list to be taken for a line's fields.
        m_vFields.clear();
        // The first character alone separates fields, and an empty setting means a comma. ReadLine
        // trims by the session's delimiter instead, so the two settings have to agree.
        const char cDelimiter = m_sDelimiters.GetIsEmpty() ? ',' : m_sDelimiters[0];
        for (BmString sToken : SplitDataLine(sLine, cDelimiter)) {
            TrimBlanks(sToken);
            m_vFields.push_back(sToken);
        }
        m_sFieldsLine = sLine;
        m_bFieldsValid = true;
    }
    // Positions count from 1. A position below 1 or beyond the last field gives the empty text, so
    // a short line reads as blank values rather than as an error.
    if (iPosition < 1 || static_cast<size_t>(iPosition) > m_vFields.size()) return BmString();
    return m_vFields[static_cast<size_t>(iPosition - 1)];
}

// Returns the raw by-values joined by "/" and puts their labels, joined the same way, into sLabel:
// values 1 and 2 labelled White and Male give "1/2" and "White/Male". The codes decide which lines
// belong together; the labels are for display. Without by-variables both texts are empty, so the
// whole file is one cohort.
BmString bmCohortManager::BuildCohort(const BmString& sLine, BmString& sLabel) const
try {
    BmString sCodes;
    sLabel.Clear();
    const int32_t n = m_pSession->GetNumByVars();
    for (int16_t i = 0; i < n; ++i) {
        const bmVariable* pVar = m_pSession->GetByVar(i);
        BmString sToken = field(sLine, pVar->GetPosition());
        sCodes << sToken;
        // The lines of one cohort follow each other: while the file is read, the
        // label of a by-variable's value is made once for each run of its lines.
        LabelIndex* pIndex = m_pLabelIndex != nullptr && static_cast<size_t>(i) < m_pLabelIndex->size()
                                 ? &(*m_pLabelIndex)[static_cast<size_t>(i)] : nullptr;
        // A repeat of the value on the line before reuses its label part, which spares the number
        // test and the format lookup for the second and later lines of a run.
        if (pIndex != nullptr && pIndex->bLast && pIndex->sLastToken == sToken) {
            sLabel << pIndex->sLastPart;
        } else {
            // The value stands for itself unless the variable has a numeric format and the value
            // reads as a number.
            BmString sPart = sToken;
            double dValue = 0.0;
            if (pVar->HasFormat() && pVar->GetFormat()->GetDataType() != 'A' &&
                IsSessionNumber(*m_pSession, sToken, dValue)) {
                BmString sFormatted;
                byVarLabel(i, *pVar, CAtoi(sToken.GetCString()), sFormatted);
                sPart = sFormatted;
            }
            sLabel << sPart;
            // Remembered for unformatted values as well, so the next line can take the short way
            // whichever branch made the part.
            if (pIndex != nullptr) {
                pIndex->sLastToken = sToken;
                pIndex->sLastPart = sPart;
                pIndex->bLast = true;
            }
        }
        // A separator goes between parts and not after the last one.
        if (i < n - 1) {
            sCodes << "/";
            sLabel << "/";
        }
    }
    return sCodes;
} catch (BmException& e) {
    e.AddCallpath("BuildCohort(BmString)", "bmCohortManager");
    throw;
}

BmString bmCohortManager::GetIndepValue(const BmString& sLine) const
try {
    // When the session has no such column the position is outside the line and field() answers
    // with the empty text.
    return field(sLine, m_pSession->GetBMVarPosition(bmSession::VAR_INDEPENDENT));
} catch (BmException& e) {
    e.AddCallpath("GetIndepValue(BmString)", "bmCohortManager");
    throw;
}

BmString bmCohortManager::GetRatePropValue(const BmString& sLine) const
try {
    return field(sLine, m_pSession->GetBMVarPosition(bmSession::VAR_RATE_PROPORTION));
} catch (BmException& e) {
    e.AddCallpath("GetIndepValue(BmString)", "bmCohortManager");
    throw;
}

BmString bmCohortManager::GetStdErrorValue(const BmString& sLine) const
try {
    return field(sLine, m_pSession->GetBMVarPosition(bmSession::VAR_STD_ERROR));
} catch (BmException& e) {
    e.AddCallpath("GetIndepValue(BmString)", "bmCohortManager");
    throw;
}

// Loops until a line still has text after trimming. The end flag rises on the read that fails, not
// with the last line, so a caller gets the last line with the flag still down and needs one more
// call to learn of the end.
BmString bmCohortManager::ReadLine(bmLineSource& lines)
try {
    BmString sLine;
    while (sLine.GetIsEmpty() && !m_bEndOfInput) {
        if (!lines.ReadLine(sLine)) {
            m_bEndOfInput = true;
            // Callers recognise the end by the empty text, so nothing from the failed read may
            // stay in sLine.
            sLine.Clear();
            break;
        }
        // Counted before the blank test, so that the number matches the file as an editor shows
        // it.
        ++m_iFileLine;
        // An empty first or last field of a tab-delimited line is kept: trimming the tab
        // would move every field of the line one column over.
        TrimDataLine(sLine, bmSession::GetDelimiterChar(m_pSession->GetInt(bmSession::DELIMITER)));
    }
    return sLine;
} catch (BmException& e) {
    e.AddCallpath("ReadLine(BmIO_File theInputFile, bm_gzFile pgzInputFile)", "bmCohortManager");
    throw;
}

// Appends to the cohort's parallel lists in one go, so that index j means the same line in each.
// m_iFileLine must still belong to sLine, so this has to run before the next ReadLine.
void bmCohortManager::addLineValues(bmCohort& cohort, const BmString& sLine, int iLineNumber) const
{
    cohort.AddObservation(GetIndepValue(sLine));
    cohort.AddRatePropValue(GetRatePropValue(sLine));
    // Without a standard error column that list stays empty, while the rate list gets an entry for
    // each line even if it is blank.
    if (m_pSession->GetBMVarPosition(bmSession::VAR_STD_ERROR) > 0) cohort.AddStdErrorValue(GetStdErrorValue(sLine));
    cohort.AddDataLineNumber(iLineNumber);
    cohort.AddFileLineNumber(m_iFileLine);
}

void bmCohortManager::ReadAllCohorts()
try {
    ReadAllCohorts(bmLineSource(m_sDataFileName.GetCString()));
} catch (BmException& e) {
    e.AddCallpath("ReadAllCohorts()", "bmCohortManager");
    throw;
}

void bmCohortManager::StoreCohortNumObservations() const
{
    // Cleared first, so that a repeated call replaces the counts instead of appending to them.
    // They go in list order: count i belongs to cohort i.
    m_pSession->ClearCohortNumObservations();
    for (const bmCohort& cohort : m_vCohorts) m_pSession->AddCohortNumObservations(cohort.GetNumObservations());
}

// Keeps one cohort open, adds lines to it while their codes stay the same, and stores it when they
// change. Nothing is sorted or merged: lines with codes 1, 1, 2, 1 give three cohorts, and
// VerifyCohorts later reports the third as a repeat of the first.
void bmCohortManager::ReadAllCohorts(bmLineSource lines)
try {
    // The formats stay as they are while the file is read: index them once.
    std::vector<LabelIndex> index;
    for (int16_t i = 0; i < m_pSession->GetNumByVars(); ++i) {
        const bmVariable* pVar = m_pSession->GetByVar(i);
        // A by-variable without an indexable format still gets an entry, so that entry i belongs
        // to by-variable i.
        index.emplace_back(pVar->HasFormat() && pVar->GetFormat()->GetDataType() != 'A' ? pVar->GetFormat() : nullptr);
    }
    m_pLabelIndex = &index;
    // Resets the member when the method is left, by return or by exception; otherwise it would
    // point at a destroyed local. It is declared after the list, so it is destroyed before it.
    struct Unindex {
        std::vector<LabelIndex>*& p;
        ~Unindex() { p = nullptr; }
    } unindex{m_pLabelIndex};
    m_vCohorts.RemoveAllElements();
    m_pSession->ClearCohortNumObservations();
    m_iFileLine = 0;
    m_bEndOfInput = false;
    // ReadLine skips blank lines, so the header is the first line with text, even below empty
    // ones.
    if (m_bHasHeaderLine) ReadLine(lines);

    BmString sLine;
    // One read more than there are leading lines, keeping the last: with two leading lines the
    // third line read starts the cohort.
    for (int k = 0; k <= m_iLeadingLines; ++k) sLine = ReadLine(lines);
    // Numbers the lines that are kept, starting at 1; header, blank and skipped leading lines take
    // no number. m_iFileLine counts those as well.
    int iLineNumber = 1;
    // An empty file, or one with nothing after its header, has no cohorts.
    bool bHaveCurrent = !sLine.GetIsEmpty();
    bmCohort current;
    // A label the session cannot keep is refused as soon as it is made: a list of labels of
    // megabytes took gigabytes and seconds before the session refused its first label.
    if (bHaveCurrent) {
        BmString sLabel;
        current.SetCohortCodes(BuildCohort(sLine, sLabel));
        bmSession::RequireCohortLabel(sLabel);
        current.SetFullCohortFormat(sLabel);
        addLineValues(current, sLine, iLineNumber);
    }
    while (bHaveCurrent && !m_bEndOfInput) {
        sLine = ReadLine(lines);
        ++iLineNumber;
        // ReadLine gives an empty text only at the end of the input, so this leads to the loop's
        // own end test.
        if (sLine.GetIsEmpty()) continue;
        BmString sLabel;
        BmString sCodes = BuildCohort(sLine, sLabel);
        // Compared as text: "1" and "01" are different cohorts.
        if (sCodes == current.GetCohortCodes()) {
            addLineValues(current, sLine, iLineNumber);
            continue;
        }
        // The list keeps its own copy, so current can be emptied and filled again for the next
        // cohort.
        m_vCohorts.AddElement(current);
        if (m_iLeadingLines > 0) {
            // sLine already holds the first leading line, whose codes showed the change. With two
            // leading lines this reads the second one and then the first line to keep.
            for (int k = 0; k < m_iLeadingLines; ++k) sLine = ReadLine(lines);
            if (sLine.GetIsEmpty()) {
                // The leading lines ran to the end of the file: no further cohort.
                bHaveCurrent = false;
                break;
            }
            // The codes and label so far came from a leading line; those of the first kept line
            // replace them.
            sCodes = BuildCohort(sLine, sLabel);
        }
        bmSession::RequireCohortLabel(sLabel);
        current.SetCohortCodes(sCodes);
        current.SetFullCohortFormat(sLabel);
        current.ClearObservations();
        current.ClearDataLineNumbers();
        current.ClearErrorMessages();
        addLineValues(current, sLine, iLineNumber);
    }
    // No change of codes follows the last cohort, so it is stored here. After leading lines that
    // ran out, current is in the list already and bHaveCurrent is false.
    if (bHaveCurrent) m_vCohorts.AddElement(current);
    // The last line's fields are kept for the next question about the same line only; a
    // list kept after its reading would hold that line (its label may be megabytes) twice.
    m_bFieldsValid = false;
    m_sFieldsLine = BmString();
    // Assigned rather than cleared, since clear() would keep the vector's storage.
    m_vFields = std::vector<BmString>();

    // Cohorts with a blank independent value stay in the list: verification reports them.
    StoreCohortNumObservations();
} catch (BmException& e) {
    e.AddCallpath("ReadAllCohorts(bmLineSource)", "bmCohortManager");
    throw;
}

BmString bmCohortManager::lineOf(const bmCohort& cohort, int iObservation)
{
    return bmDataInputDetail::OnLineText(cohort.GetFileLineNumber(iObservation));
}

// Tests each cohort for repeated codes, then for blank values, then for ascending order, and stops
// at its first fault, so a cohort carries at most one message. The observation summary is built
// only when no cohort fails. An empty list passes.
bool bmCohortManager::VerifyCohorts(bool bConvert)
try {
    // Must come before the checks: adjacent equal values, which the conversion folds into one,
    // would otherwise fail the ascending test.
    if (bConvert) ConvertAARCohortList();
    m_vCohortsWithErrors.RemoveAllElements();
    for (bmCohort& cohort : m_vCohorts) cohort.ClearErrorMessages();

    bool bAllPassed = true;
    // Views of the cohorts' own codes, which stay in place while the list is verified.
    std::unordered_set<std::string_view> seen;
    bool bSortReported = false;
    // The independent variable's column, by its header.
    BmString sIndepName;
    const int32_t iIndep = m_pSession->GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    // The position counts from 1 and GetVar from 0. Outside the session's variables the name stays
    // empty.
    if (iIndep >= 1 && iIndep <= m_pSession->GetNumVars())
        sIndepName = m_pSession->GetVar(static_cast<int16_t>(iIndep - 1))->GetName();
    for (uint32_t i = 0; i < m_vCohorts.GetNumElements(); ++i) {
        bmCohort& cohort = m_vCohorts.GetElement(i);
        const BmString& sCodes = cohort.GetCohortCodes();
        BmString sWhere;
        sWhere << "\nCohort: " << static_cast<int>(i + 1) << " (" << BmShortened(sCodes) << ")";
        bool bBad = false;
        // The insert fails when an earlier cohort had the same codes, which means that its lines
        // do not stand together: codes 1, 2, 1 fail at the third cohort.
        if (!seen.insert(std::string_view(sCodes.GetCString())).second) {
            BmString sMessage;
            // One unsorted file can split many cohorts, so the first alone carries the text. Later
            // ones get an empty message but still count as failed.
            if (!bSortReported)
                sMessage << "Cohort not properly sorted.  Data must be sorted first by the by-variables and then by the "
                            "independent variable."
                         << sWhere;
            cohort.AddErrorMessage(sMessage);
            bSortReported = true;
            bBad = true;
        }
        const int n = cohort.GetNumObservations();
        for (int j = 0; !bBad && j < n; ++j) {
            if (bmDataInputDetail::IsBlankText(cohort.GetObservation(j))) {
                BmString sMessage;
                sMessage << "The Independent variable value is blank.  Observation #" << (j + 1) << sWhere;
                cohort.AddErrorMessage(sMessage);
                bBad = true;
            }
        }
        // Tests neighbouring pairs, so a cohort with fewer than two observations has nothing to
        // test here.
        for (int j = 1; !bBad && j < n; ++j) {
            const BmString sPrevious = cohort.GetObservation(j - 1);
            const BmString sCurrent = cohort.GetObservation(j);
            double dPrevious = 0.0, dCurrent = 0.0;
            const bool bPrevOk = IsSessionNumber(*m_pSession, sPrevious, dPrevious);
            const bool bCurOk = IsSessionNumber(*m_pSession, sCurrent, dCurrent);
            if (bPrevOk && bCurOk) {
                // Written as "not less" so that equal values fail too. 2001, 2003, 2003 stops at
                // the last pair, reported as "repeats"; 2003, 2001 is reported as "comes after".
                if (!(dPrevious < dCurrent)) {
                    BmString sMessage;
                    sMessage << "The Independent variable values are not properly sorted.  Values must be in ascending "
                                "order with no duplicates within the cohort."
                             << sWhere;
                    // Where to look, in the words of the file: the cohort's label, the two
                    // values and their lines as an editor counts them.
                    sMessage << "\n  In the cohort \"" << BmShortened(cohort.GetFullCohortFormat()) << "\" the value \""
                             << BmShortened(sCurrent) << "\" in the column \"" << sIndepName << "\"" << lineOf(cohort, j)
                             << (dPrevious == dCurrent ? " repeats" : " comes after") << " the value \""
                             << BmShortened(sPrevious) << "\"" << lineOf(cohort, j - 1) << " of the data file \""
                             << m_sDataFileName << "\".  Sort the file by the by-variables and then by the independent "
                                                  "variable, with each value once per cohort.";
                    cohort.AddErrorMessage(sMessage);
                    bBad = true;
                }
            } else {
                BmString sMessage;
                sMessage << "There is a problem with your Independent variable. Either it is not formatted according to "
                            "the selected Thousands and Decimal separators or it contains a non-numeric value."
                         << "  Observation #" << j << " (" << BmShortened(sCurrent) << ")";
                cohort.AddErrorMessage(sMessage);
                bBad = true;
            }
        }
        if (bBad) {
            bAllPassed = false;
            // Added after its message, because the error list holds copies.
            m_vCohortsWithErrors.AddElement(cohort);
        }
    }
    if (bAllPassed) CreateObservationsVector();
    return bAllPassed;
} catch (BmException& e) {
    e.AddCallpath("VerifyCohorts()", "bmCohortManager");
    throw;
}

void bmCohortManager::ConvertAARCohortList()
try {
    BmVector<bmCohort> vConverted;
    for (const bmCohort& cohort : m_vCohorts) {
        bmCohort copy(cohort);
        copy.ClearObservations();
        copy.ClearFileLineNumbers();
        const int n = cohort.GetNumObservations();
        for (int j = 0; j < n; ++j) {
            const BmString sValue = cohort.GetObservation(j);
            // The end test comes first, so observation j + 1 is not asked for beyond the last one.
            if (j == n - 1 || sValue != cohort.GetObservation(j + 1)) {
                copy.AddObservation(sValue);
                copy.AddFileLineNumber(cohort.GetFileLineNumber(j));
            }
        }
        vConverted.AddElement(copy);
    }
    // Replaced in one step once the new list is complete, so an exception in the loop leaves the
    // old cohorts as they were.
    m_vCohorts = vConverted;
} catch (BmException& e) {
    e.AddCallpath("ConvertAARCohortList()", "bmCohortManager");
    throw;
}

// Groups cohorts by their number of observations, in order of first appearance: counts 10, 12, 10
// give a group for 10 with cohorts 0 and 2 and a group for 12 with cohort 1.
void bmCohortManager::CreateObservationsVector()
try {
    if (m_vCohorts.GetNumElements() == 0) return;
    m_vObservationSummary.RemoveAllElements();
    const int32_t iSessionMax = m_pSession->GetInt(bmSession::MAX_BENDMARKS);
    for (uint32_t i = 0; i < m_vCohorts.GetNumElements(); ++i) {
        const int32_t iNumObs = m_vCohorts.GetElement(i).GetNumObservations();
        bool bFound = false;
        for (NumOfObs& group : m_vObservationSummary) {
            if (group.iNumObs == iNumObs) {
                group.iNumCohorts += 1;
                group.vCohortIndices.AddElement(static_cast<int>(i));
                bFound = true;
                break;
            }
        }
        if (bFound) continue;
        NumOfObs group;
        group.iNumObs = iNumObs;
        group.iNumCohorts = 1;
        group.vCohortIndices.AddElement(static_cast<int>(i));
        // The smaller of the session's limit and the estimate for this many observations. It
        // depends on iNumObs alone, so later cohorts of the group need no new value.
        group.iMaxBendmarks = std::min<int32_t>(iSessionMax, GetEstimatedMaxBMs(iNumObs, false));
        m_vObservationSummary.AddElement(group);
    }
} catch (BmException& e) {
    e.AddCallpath("CreateObservationsVector()", "bmCohortManager");
    throw;
}

bool bmCohortManager::CohortsHaveVaryingObservations() const
{
    if (m_vCohorts.GetNumElements() < 2) return false;
    const int iFirst = m_vCohorts.GetElement(0).GetNumObservations();
    for (const bmCohort& cohort : m_vCohorts)
        if (cohort.GetNumObservations() != iFirst) return true;
    return false;
}

// Reads the observation summary, so CreateObservationsVector has to run first; without groups the
// answer is -1, and 9999999 from GetMinNumObs.
int bmCohortManager::GetMaxNumObs() const
{
    int iMax = -1;
    for (const NumOfObs& group : m_vObservationSummary) iMax = std::max<int>(iMax, group.iNumObs);
    return iMax;
}

int bmCohortManager::GetMinNumObs() const
{
    int iMin = 9999999;
    for (const NumOfObs& group : m_vObservationSummary) iMin = std::min<int>(iMin, group.iNumObs);
    return iMin;
}

// Gives the range that the cohorts share: the largest first value and the smallest last value.
// Cohorts of 1990 to 2010 and 1995 to 2005 give 1995 and 2005. It takes the ends of each list as
// its extremes, so the cohorts must be sorted.
void bmCohortManager::GetMinMaxObs(double& dFirst, double& dLast) const
try {
    double dLow = -1.0;
    double dHigh = 9999999.0;
    for (const bmCohort& cohort : m_vCohorts) {
        const int n = cohort.GetNumObservations();
        if (n == 0) continue;
        dLow = std::max(dLow, CAtof(cohort.GetObservation(0).GetCString()));
        dHigh = std::min(dHigh, CAtof(cohort.GetObservation(n - 1).GetCString()));
    }
    const int32_t iPosition = m_pSession->GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    if (iPosition >= 1) {
        const bmVariable* pVar = m_pSession->GetVar(static_cast<int16_t>(iPosition - 1));
        if (pVar->HasFormat()) {
            BmString sLabel;
            // With a format the data hold codes and the labels hold the values: code 3 labelled
            // "1978" gives 1978. The cast drops decimals, as labels are looked up by whole number.
            dLow = CAtoi(pVar->GetLabel(static_cast<int>(dLow), &sLabel));
            dHigh = CAtoi(pVar->GetLabel(static_cast<int>(dHigh), &sLabel));
        }
    }
    // Set last, so the caller's variables keep their values if anything above throws.
    dFirst = dLow;
    dLast = dHigh;
} catch (BmException& e) {
    e.AddCallpath("GetMinMaxObs(int &, int &", nullptr);
    throw;
}

void bmCohortManager::RemoveAllCohorts()
{
    // The observation summary and the counts already stored in the session stay as they are.
    m_vCohorts.RemoveAllElements();
    m_vCohortsWithErrors.RemoveAllElements();
}
