// bmCohortManager: the cohorts of a session's data file, read once and verified for the sort order a run needs.
#pragma once

#include "datainput/bmCohort.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "session/bmDataLines.h"
#include "session/bmSession.h"

#include <vector>

class bmCohortManager {
public:
    // Leading lines from session int slot 56.
    bmCohortManager(bmSession* pSession, BmString sDataFileName, BmString sDelimiters, bool bFlag, bool bHasHeaderLine);
    bmCohortManager(bmSession* pSession, BmString sDataFileName, BmString sDelimiters, bool bFlag, bool bHasHeaderLine,
                    int iLeadingLines);
    // Copies everything but the creation-successful flag and the observation summary.
    bmCohortManager(const bmCohortManager& rhs);
    bmCohortManager& operator=(const bmCohortManager&) = delete;
    ~bmCohortManager() = default;
    void Copy(const bmCohortManager& rhs);

    // Reads the whole file into the cohort list, and the cohorts' numbers of observations
    // into the session. A file that cannot be opened raises the file layer's error, which
    // names the file; a cohort label longer than the session keeps ends the reading with
    // bmSession::RequireCohortLabel's bmCohortLabelTooLongException.
    void ReadAllCohorts();
    // The same from lines of the data file already kept (or from a file of their own).
    void ReadAllCohorts(bmLineSource lines);
    // The cohorts' numbers of observations into the session, as ReadAllCohorts leaves them.
    void StoreCohortNumObservations() const;
    // Starts from empty error lists, so a repeated verification lists every fault once.
    bool VerifyCohorts(bool bConvert);

    BmString BuildCohort(const BmString& sLine, BmString& sLabel) const;
    BmString GetIndepValue(const BmString& sLine) const;
    BmString GetRatePropValue(const BmString& sLine) const;
    BmString GetStdErrorValue(const BmString& sLine) const;
    // The next non-blank line, trimmed; the empty text (and end of input) at the end.
    BmString ReadLine(bmLineSource& lines);

    void ConvertAARCohortList();
    void CreateObservationsVector();
    bool CohortsHaveVaryingObservations() const;
    int GetMaxNumObs() const;
    int GetMinNumObs() const;
    void GetMinMaxObs(double& dFirst, double& dLast) const;

    int GetNumCohorts() const { return static_cast<int>(m_vCohorts.GetNumElements()); }
    const BmString& GetCohortFormat(int i) const { return m_vCohorts.GetElement(static_cast<uint32_t>(i)).GetFullCohortFormat(); }
    const bmCohort& GetCohort(int i) const { return m_vCohorts.GetElement(static_cast<uint32_t>(i)); }
    BmVector<bmCohort> GetCohortsWithErrorsVector() const { return m_vCohortsWithErrors; }
    BmVector<NumOfObs> GetObservationsVector() const { return m_vObservationSummary; }
    bool GetCreationSuccessful() const { return m_bCreationSuccessful; }
    void SetCreationSuccessful(bool bSuccessful) { m_bCreationSuccessful = bSuccessful; }
    bool GetIsEndOfInput() const { return m_bEndOfInput; }
    void RemoveAllCohorts();

private:
    // " on line <n>" of an observation of the cohort, or nothing when its line is not known.
    static BmString lineOf(const bmCohort& cohort, int iObservation);

    struct LabelIndex;
    BmString field(const BmString& sLine, int32_t iPosition) const;
    void addLineValues(bmCohort& cohort, const BmString& sLine, int iLineNumber) const;
    // The label of a by-variable's numeric value, as bmVariable::GetLabel gives it.
    void byVarLabel(int16_t iByVar, const bmVariable& var, int iValue, BmString& sLabel) const;

    bool m_bCreationSuccessful = false;
    bool m_bFlag = false;
    bool m_bEndOfInput = false;
    // Lines read from the file so far, blank ones and the header included.
    int64_t m_iFileLine = 0;
    bool m_bHasHeaderLine = false;
    int m_iLeadingLines = 0;
    BmString m_sDelimiters;
    BmString m_sDataFileName;
    BmVector<bmCohort> m_vCohorts;
    BmVector<bmCohort> m_vCohortsWithErrors;
    BmVector<NumOfObs> m_vObservationSummary;
    bmSession* m_pSession = nullptr;
    // While ReadAllCohorts reads the file: the by-variables' formats indexed by
    // value, so that a label is found without a pass over the format's lines
    // for each data line (a file of 40,000 cohorts has formats of 40,000 lines).
    std::vector<LabelIndex>* m_pLabelIndex = nullptr;
    // The fields of the line asked last, split once: each data line is asked
    // for its by-variables, its independent value, its rate and its standard error.
    mutable BmString m_sFieldsLine;
    mutable std::vector<BmString> m_vFields;
    mutable bool m_bFieldsValid = false;
};
