// bmCohort: checked access to the values, line numbers and messages of one cohort.
#include "datainput/bmCohort.h"

#include <cstring>

// Holds the data of one cohort and hands out single entries by 0-based index, raising an error
// that quotes the 1-based number when the index is out of range. The label and the codes are
// linked: a label identical to the codes is kept as a flag with an empty text, so the two setters
// must maintain the flag together.
bmCohort::bmCohort() = default;

// A label stored as "same as the codes" is written out before the codes change. With codes and
// label both "A", setting the codes to "B" leaves the label "A".
void bmCohort::SetCohortCodes(const BmString& sCodes)
{
    if (m_bLabelIsCodes) {
        m_sFullCohortFormat = m_sCohortCodes;
        m_bLabelIsCodes = false;
    }
    m_sCohortCodes = sCodes;
}

// Lengths are compared first, so memcmp reads only bytes that both texts have. The comparison uses
// the current codes, so the outcome depends on which setter ran before.
void bmCohort::SetFullCohortFormat(const BmString& sLabel)
{
    m_bLabelIsCodes = sLabel.GetLength() == m_sCohortCodes.GetLength() &&
                      std::memcmp(sLabel.GetCString(), m_sCohortCodes.GetCString(), static_cast<size_t>(sLabel.GetLength())) == 0;
    m_sFullCohortFormat = m_bLabelIsCodes ? BmString() : sLabel;
}

BmString bmCohort::GetObservation(int i) const
try {
    const uint32_t n = m_vObservations.GetNumElements();
    // The negative test comes before the cast, which would otherwise wrap. With 5 observations,
    // index 5 fails and is reported as 6.
    if (i < 0 || static_cast<uint32_t>(i) >= n) {
        BmString sMessage;
        sMessage << "Requested observation (" << (i + 1) << ") is out of Range.  Number of obseravtions is: " << n << "\n";
        BmGenerateException(sMessage.GetCString(), "bmCohort::GetObservations(int)");
    }
    return m_vObservations.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetObservation(int)", "bmCohort");
    throw;
}

int bmCohort::GetDataLineNumber(int i) const
try {
    const uint32_t n = m_vDataLineNumbers.GetNumElements();
    if (i < 0 || static_cast<uint32_t>(i) >= n) {
        BmString sMessage;
        sMessage << "Requested data line number (" << (i + 1) << ") is out of Range.  Number of data lines is: " << n << "\n";
        BmGenerateException(sMessage.GetCString(), "bmCohort::GetDataLineNumber(int)");
    }
    return m_vDataLineNumbers.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetDataLineNumber(int)", "bmCohort");
    throw;
}

BmString bmCohort::GetErrorMessage(int i) const
try {
    const uint32_t n = m_vErrorMessages.GetNumElements();
    if (i < 0 || static_cast<uint32_t>(i) >= n) {
        BmString sMessage;
        sMessage << "Requested error message (" << (i + 1) << ") is out of Range.  Number of error messages is: " << n << "\n";
        BmGenerateException(sMessage.GetCString(), "bmCohort::GetErrorMessage(int)");
    }
    return m_vErrorMessages.GetElement(static_cast<uint32_t>(i));
} catch (BmException& e) {
    e.AddCallpath("GetErrorMessage(int)", "bmCohort");
    throw;
}

int bmCohort::GetFirstDataLineNumber() const
try {
    if (m_vDataLineNumbers.GetNumElements() == 0)
        BmGenerateException("Data lines vector is empty.\n", "bmCohort::GetFirstDataLineNumber()");
    return m_vDataLineNumbers.GetElement(0);
} catch (BmException& e) {
    e.AddCallpath("GetFirstDataLineNumber()", "bmCohort");
    throw;
}

int bmCohort::GetLastDataLineNumber() const
try {
    const uint32_t n = m_vDataLineNumbers.GetNumElements();
    // Without this check, n - 1 would wrap around to the largest unsigned value.
    if (n == 0) BmGenerateException("Data lines vector is empty.\n", "bmCohort::GetLastDataLineNumber()");
    return m_vDataLineNumbers.GetElement(n - 1);
} catch (BmException& e) {
    e.AddCallpath("GetLastDataLineNumber()", "bmCohort");
    throw;
}

// Empties the three value lists together; line numbers and error messages stay available.
void bmCohort::ClearObservations()
{
    m_vObservations.RemoveAllElements();
    m_vRatePropValues.RemoveAllElements();
    m_vStdErrorValues.RemoveAllElements();
}
