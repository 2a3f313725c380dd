// bmCohort: one cohort of the data file, the run of lines that share one combination of by-variable values.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <cstdint>

class bmCohort {
public:
    bmCohort();
    bmCohort(const bmCohort& other) = default;
    bmCohort& operator=(const bmCohort& other) = default;
    ~bmCohort() = default;

    BmString GetObservation(int i) const;
    int GetNumObservations() const { return static_cast<int>(m_vObservations.GetNumElements()); }
    BmString GetRatePropValue(int i) const { return m_vRatePropValues.GetElement(static_cast<uint32_t>(i)); }
    int GetNumRatePropValues() const { return static_cast<int>(m_vRatePropValues.GetNumElements()); }
    BmString GetStdErrorValue(int i) const { return m_vStdErrorValues.GetElement(static_cast<uint32_t>(i)); }
    int GetNumStdErrorValues() const { return static_cast<int>(m_vStdErrorValues.GetNumElements()); }
    int GetDataLineNumber(int i) const;
    int GetNumDataLines() const { return static_cast<int>(m_vDataLineNumbers.GetNumElements()); }
    BmString GetErrorMessage(int i) const;
    int GetNumErrorMessages() const { return static_cast<int>(m_vErrorMessages.GetNumElements()); }
    int GetFirstDataLineNumber() const;
    int GetLastDataLineNumber() const;
    const BmString& GetFullCohortFormat() const { return m_bLabelIsCodes ? m_sCohortCodes : m_sFullCohortFormat; }
    const BmString& GetCohortCodes() const { return m_sCohortCodes; }

    void SetCohortCodes(const BmString& sCodes);
    void SetFullCohortFormat(const BmString& sLabel);
    void AddObservation(const BmString& sValue) { m_vObservations.AddElement(sValue); }
    void AddRatePropValue(const BmString& sValue) { m_vRatePropValues.AddElement(sValue); }
    void AddStdErrorValue(const BmString& sValue) { m_vStdErrorValues.AddElement(sValue); }
    void AddErrorMessage(const BmString& sMessage) { m_vErrorMessages.AddElement(sMessage); }
    void AddDataLineNumber(int iLine) { m_vDataLineNumbers.AddElement(iLine); }
    // The line of the file (1-based, as an editor counts: header and blank lines too) of
    // each observation, for messages; 0 when not known.
    void AddFileLineNumber(int64_t iLine) { m_vFileLineNumbers.AddElement(iLine); }
    int64_t GetFileLineNumber(int i) const
    {
        return i >= 0 && static_cast<uint32_t>(i) < m_vFileLineNumbers.GetNumElements()
                   ? m_vFileLineNumbers.GetElement(static_cast<uint32_t>(i)) : 0;
    }
    // Empties the observations, rate/proportion and standard-error values.
    void ClearObservations();
    void ClearDataLineNumbers()
    {
        m_vDataLineNumbers.RemoveAllElements();
        m_vFileLineNumbers.RemoveAllElements();
    }
    void ClearFileLineNumbers() { m_vFileLineNumbers.RemoveAllElements(); }
    void ClearErrorMessages() { m_vErrorMessages.RemoveAllElements(); }

private:
    BmString m_sCohortCodes;
    // A by-variable without a format of labels makes a label equal to the codes; it is then
    // not held twice (a file of long values held each value twice in every cohort).
    BmString m_sFullCohortFormat;
    bool m_bLabelIsCodes = false;
    BmVector<BmString> m_vObservations;
    BmVector<BmString> m_vRatePropValues;
    BmVector<BmString> m_vStdErrorValues;
    BmVector<int> m_vDataLineNumbers;
    BmVector<int64_t> m_vFileLineNumbers;
    BmVector<BmString> m_vErrorMessages;
};
