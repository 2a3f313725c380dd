// bmCohortDataManager: checks the records of one by-group before its rates, proportions or dependent values are used.
#pragma once

#include "datainput/bmRecords.h"
#include "foundation/BmString.h"
#include "session/bmSession.h"

#include <cstdint>
#include <vector>

// Data faults are messages, never exceptions: a validator appends its messages and
// clears the valid flag, and VerifyCohortData returns false. Only a broken setup (no
// session, a role without a column, a first record without the needed fields) raises.
//
// Row numbers in the messages are the record's 0-based position among all data records
// of the file: the by-group's first row plus the record's index. Callers that validate
// every by-group in file order may leave the first row to the object (it counts the
// records of the by-groups it has seen); callers that skip by-groups pass it.
class bmCohortDataManager {
public:
    explicit bmCohortDataManager(bmSession* pSession);
    bmCohortDataManager(const bmCohortDataManager&) = delete;
    bmCohortDataManager& operator=(const bmCohortDataManager&) = delete;
    ~bmCohortDataManager() = default;

    void Setup(bmSession* pSession);
    void Init();
    void Reset();
    BmString GetMessages() const { return m_sMessages; }
    bool GetIsValid() const { return m_bValid; }
    // -1.0 until an age-adjusted by-group with sound first-year standard populations fixed it.
    double GetStandardPopulationTotal() const { return m_dStdPopTotal; }

    bool VerifyCohortData(const bmByGroupRecords& records, int iNumAdjGroups, BmString& sMessages, int iByGroupNumber,
                          bool bDelay, int32_t iFirstRow = -1);

    void ValidateCrudeRates(BmString sMissing, int iByGroupNumber);
    void ValidateCrudeOrAgeAdjRate(bool bAgeAdjusted, int iNumAdjGroups, int iByGroupNumber, BmString sMissing);
    void ValidateAgeAdjRateByAgeGroupings(bool bAgeAdjusted, int iNumAdjGroups, int iByGroupNumber, BmString sMissing);
    void ValidateDependentVar(int iColumn, BmString sMissing, int iByGroupNumber);
    void ValidateProportionPercent(BmString sMissing, int iByGroupNumber);
    bool ValidateIndivAgeGroup(std::vector<std::vector<std::vector<double>>> vRates, unsigned int iGroup);

private:
    void ageAdjusted(int iNumAdjGroups, const BmString& sMissing);
    bool isMissing(const BmString& sField, const BmString& sMissing) const;
    bool isNumber(const BmString& sField, double& dValue) const;
    int32_t row(uint32_t iRecord) const { return m_iFirstRow + static_cast<int32_t>(iRecord); }
    void fail(const char* sText, uint32_t iRecord, int32_t iColumn, bool bLineFeedEnd = false);
    // False (with a message) when the record lacks the column.
    bool hasField(const bmDataRecord& record, uint32_t iRecord, int32_t iColumn);
    const bmByGroupRecords& records() const;

    bmSession* m_pSession = nullptr;
    const bmByGroupRecords* m_pRecords = nullptr;
    bool m_bValid = true;
    BmString m_sMessages;
    BmString m_sMissing;
    int32_t m_iCountPos = 0;
    int32_t m_iPopPos = 0;
    int32_t m_iRatePos = 0;
    int32_t m_iStdPopPos = 0;
    int32_t m_iDelayRatePos = 0;
    int32_t m_iDelayCountPos = 0;
    double m_dStdPopTotal = -1.0;
    int32_t m_iFirstRow = 0;
    int32_t m_iNextRow = 0;
    int m_iLastByGroup = -1;
    int32_t m_iLastFirstRow = 0;
};
