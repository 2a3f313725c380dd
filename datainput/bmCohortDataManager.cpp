// bmCohortDataManager: the validators of one by-group's records, with the first faulty record reported.
#include "datainput/bmCohortDataManager.h"

#include "datainput/detail/bmFieldText.h"

#include <cmath>

using bmDataInputDetail::CAtof;
using bmDataInputDetail::IsBlankText;
using bmDataInputDetail::IsSessionNumber;

namespace {

// Shared by ageAdjusted, which adds the row behind it, and ValidateIndivAgeGroup, which has no row
// to give. The two leading spaces keep it apart from a message already in the buffer.
const char* const kZeroAgeAdjRate =
    "  The calculated age-adjusted rate is zero.  Bendmark cannot process records with dependent variable = 0.  "
    "Bendmark will not analyze by-groups that have this error.";

} // namespace

// The try block also covers member initialisation. By the time the handler runs the members are
// gone, so it may touch the exception but not the object.
bmCohortDataManager::bmCohortDataManager(bmSession* pSession)
try {
    Setup(pSession);
} catch (BmException& e) {
    e.AddCallpath("bmCohortDataManager()", "bmCohortDataManager");
    throw;
}

// Reads the session's settings once into members; a later change of missing text or column in the
// session is not seen until Setup runs again. It leaves the verdict, the messages, the standard
// population total and the row counters as they are. Positions are 1-based, and the validators
// take zero or less as "no column".
void bmCohortDataManager::Setup(bmSession* pSession)
try {
    if (pSession == nullptr) BmException::Generate("Session does not exist - invalid pointer.", "bmCalculationHandler");
    m_pSession = pSession;
    BmString sMissing;
    pSession->GetMissingString(&sMissing);
    m_sMissing = sMissing;
    m_iCountPos = pSession->GetBMVarPosition(bmSession::VAR_COUNT);
    m_iPopPos = pSession->GetBMVarPosition(bmSession::VAR_POPULATION);
    m_iRatePos = pSession->GetBMVarPosition(bmSession::VAR_RATE_PROPORTION);
    m_iStdPopPos = pSession->GetBMVarPosition(bmSession::VAR_STD_POPULATION);
    // The delay columns are looked up when all three conditions hold. Otherwise they are set to 0
    // explicitly, so that a second Setup with another session cannot keep positions from the
    // first.
    if (pSession->GetFileVersionAsDouble() >= 4.2 && pSession->GetInt(bmSession::DELAY_SESSION) != 0 &&
        pSession->GetInt(bmSession::DELAY_RUN_TYPE) == 2) {
        m_iDelayRatePos = pSession->GetBMVarPosition(bmSession::VAR_DELAY_RATE);
        m_iDelayCountPos = pSession->GetBMVarPosition(bmSession::VAR_DELAY_COUNT);
    } else {
        m_iDelayRatePos = 0;
        m_iDelayCountPos = 0;
    }
} catch (BmException& e) {
    e.AddCallpath("Setup()", "bmCohortDataManager");
    throw;
}

// After Init the object has no session, so Setup must run before VerifyCohortData, which
// dereferences the pointer. Putting the total back to -1.0 makes the next age-adjusted by-group
// work it out again. Messages, column positions and row counters are not touched.
void bmCohortDataManager::Init()
{
    m_pSession = nullptr;
    m_dStdPopTotal = -1.0;
    m_bValid = true;
}

// Needed between direct calls of the validators: their record loops run while the valid flag is
// true, so a flag left false by one by-group would stop the next before its first record.
// VerifyCohortData does the same for itself. The standard population total and the row counters
// survive.
void bmCohortDataManager::Reset()
try {
    m_bValid = true;
    m_sMessages.Clear();
} catch (BmException& e) {
    e.AddCallpath("Reset()", "bmCohortDataManager");
    throw;
}

// Raises when a validator is called directly before VerifyCohortData has supplied a by-group. An
// existing but empty by-group passes.
const bmByGroupRecords& bmCohortDataManager::records() const
{
    if (m_pRecords == nullptr) BmGenerateException("Cohort Data Vector Empty.", "bmCohortDataManager");
    return *m_pRecords;
}

// With "." as the missing text, a field left empty is not missing here and goes on to the numeric
// test where the validator has one.
bool bmCohortDataManager::isMissing(const BmString& sField, const BmString& sMissing) const
{
    // A blank missing-value text also matches a field that the splitting left empty.
    if (sField == sMissing) return true;
    return IsBlankText(sMissing) && IsBlankText(sField);
}

bool bmCohortDataManager::isNumber(const BmString& sField, double& dValue) const
{
    return IsSessionNumber(*m_pSession, sField, dValue);
}

// Records one data fault and clears the flag that the record loops test. Columns come in 1-based
// and are printed 0-based, to match the rows: record 4 of a by-group whose first row is 100,
// column 3, gives "(Row = 104, Col = 2)".
void bmCohortDataManager::fail(const char* sText, uint32_t iRecord, int32_t iColumn, bool bLineFeedEnd)
{
    m_sMessages << sText << " (Row = " << static_cast<int>(row(iRecord)) << ", Col = " << static_cast<int>(iColumn - 1)
                << (bLineFeedEnd ? ")\n" : ")  ");
    m_bValid = false;
}

// Must come before a field is fetched, because the setup checks measure just the first record and
// later ones may be shorter. A record of 5 fields passes for column 5 (index 4) and fails for
// column 6. Zero or negative columns pass this test, so callers rule them out first.
bool bmCohortDataManager::hasField(const bmDataRecord& record, uint32_t iRecord, int32_t iColumn)
{
    const int32_t iFields = static_cast<int32_t>(record.GetNumElements());
    if (iColumn <= iFields) return true;
    BmString sText;
    // The column in this sentence is 1-based, while the suffix that fail adds is 0-based: a needed
    // column 6 reads "column 6" here and "Col = 5" at the end.
    sText << "  The record has only " << static_cast<int>(iFields) << " fields, but column "
          << static_cast<int>(iColumn) << " is needed (the first record of the by-group has "
          << static_cast<int>(records().GetElement(0).GetNumElements()) << ").";
    fail(sText.GetCString(), iRecord, iColumn);
    return false;
}

// Runs the one validator that suits the session's dependent variable and returns its verdict. The
// object's own buffer starts empty on each call, but the caller's sMessages is appended to, so it
// can gather the faults of several by-groups.
bool bmCohortDataManager::VerifyCohortData(const bmByGroupRecords& vRecords, int iNumAdjGroups, BmString& sMessages,
                                           int iByGroupNumber, bool bDelay, int32_t iFirstRow)
try {
    m_bValid = true;
    m_sMessages.Clear();
    // Holds the caller's vector by address, not a copy. The vector must stay alive for as long as
    // validators are called directly afterwards.
    m_pRecords = &vRecords;
    // A first row given by the caller bypasses the counters completely; they neither use it nor
    // move on. Mixing both ways of calling therefore leaves the counted rows short of the
    // by-groups that were passed with a row.
    if (iFirstRow >= 0) {
        m_iFirstRow = iFirstRow;
    } else {
        // A by-group validated again (the delay pass) keeps its rows.
        if (iByGroupNumber != m_iLastByGroup) {
            // By-groups of 10 and 20 records get first rows 0 and 10, and the next one 30. Only
            // the latest by-group number is remembered, so a repeat must follow directly on its
            // first validation to keep its rows.
            m_iLastFirstRow = m_iNextRow;
            m_iNextRow += static_cast<int32_t>(vRecords.GetNumElements());
            m_iLastByGroup = iByGroupNumber;
        }
        m_iFirstRow = m_iLastFirstRow;
    }

    const int32_t iType = m_pSession->GetInt(bmSession::DEP_VAR_TYPE);
    // A calculated variable is checked through the columns it is computed from; otherwise the
    // column that holds the finished value is checked. A calculated type without a case here is
    // accepted unchecked.
    if (m_pSession->GetBool(bmSession::DEP_VAR_CALCULATED)) {
        switch (iType) {
        case bmSession::DEP_CRUDE_RATE: ValidateCrudeRates(m_sMissing, iByGroupNumber); break;
        case bmSession::DEP_AGE_ADJUSTED_RATE:
            // Both branches end in ageAdjusted with the same group count and missing text, so they
            // apply the same checks.
            if (m_pSession->GetBool(bmSession::CUSTOM_CLUSTER_FORMATS))
                ValidateAgeAdjRateByAgeGroupings(true, iNumAdjGroups, iByGroupNumber, m_sMissing);
            else
                ValidateCrudeOrAgeAdjRate(true, iNumAdjGroups, iByGroupNumber, m_sMissing);
            break;
        case bmSession::DEP_PROPORTION:
        case bmSession::DEP_PERCENT: ValidateProportionPercent(m_sMissing, iByGroupNumber); break;
        default: break;
        }
    } else {
        int32_t iColumn = 0;
        if (iType == bmSession::DEP_COUNT)
            iColumn = bDelay ? m_iDelayCountPos : m_iCountPos;
        else
            iColumn = bDelay ? m_iDelayRatePos : m_iRatePos;
        ValidateDependentVar(iColumn, m_sMissing, iByGroupNumber);
    }
    // Copied out on success too, when the buffer is empty. The buffer itself stays filled for
    // GetMessages until the next Reset or VerifyCohortData.
    sMessages << m_sMessages;
    return m_bValid;
} catch (BmException& e) {
    e.AddCallpath("VerifyCohortData()", "bmCohortDataManager");
    throw;
}

// Setup errors are raised first, from the positions and the first record; then the records are
// read up to the first faulty one. Both fields of that record are examined, so a single record can
// add a count message and a population message.
void bmCohortDataManager::ValidateCrudeRates(BmString sMissing, int /*iByGroupNumber*/)
try {
    const char* const sSource = "ValidateCrudeRates";
    if (m_pRecords == nullptr || m_pRecords->GetNumElements() == 0) BmGenerateException("Cohort Data Vector Empty.", sSource);
    const bmByGroupRecords& v = *m_pRecords;
    if (m_iCountPos <= 0 || m_iPopPos <= 0)
        BmGenerateException("Count or Population variable offset is zero or less.", sSource);
    const int32_t iFirstFields = static_cast<int32_t>(v.GetElement(0).GetNumElements());
    if (iFirstFields == 0)
        BmGenerateException(
            "Cohort row vector is empty.  This most likely means that there is one or more blank lines in the data file.  "
            "Bendmark should automatically skip blank lines but somehow an empty/blank line is getting through.  Please "
            "remove all blank lines from your data file and try it again.  If this does not resolve the problem, please "
            "contact Technical Support.",
            sSource);
    const int32_t aPositions[2] = {m_iCountPos, m_iPopPos};
    const char* const aNames[2] = {"count variable (field position ", "population variable (field position "};
    for (int k = 0; k < 2; ++k) {
        // Positions are 1-based, so a position equal to the number of fields is the last field and
        // still valid.
        if (iFirstFields < aPositions[k]) {
            BmString sMessage;
            sMessage << "Cohort Row Vector does not contain enough elements for rate calculations.  Bendmark is trying to "
                        "access the "
                     << aNames[k] << static_cast<int>(aPositions[k]) << "), but the cohort row vector only has "
                     << static_cast<int>(iFirstFields) << " fields. Zero-based index.";
            BmGenerateException(sMessage.GetCString(), sSource);
        }
    }

    const int32_t iHet = m_pSession->GetInt(bmSession::HETER_ERRORS);
    // Decides whether a zero count is a fault. With HETER_ERRORS at 0, 1 or 4 a zero count passes;
    // with another value, such as 2, the standard error cannot be formed and the record fails.
    const bool bNotWeighable = iHet != 0 && iHet != 1 && iHet != 4;
    const bool bLogLinear = m_pSession->GetBool(bmSession::LOG_LINEAR);
    for (uint32_t r = 0; r < v.GetNumElements() && m_bValid; ++r) {
        const bmDataRecord& record = v.GetElement(r);
        if (!hasField(record, r, m_iCountPos) || !hasField(record, r, m_iPopPos)) break;
        const BmString& sCount = record.GetElement(static_cast<uint32_t>(m_iCountPos - 1));
        const BmString& sPop = record.GetElement(static_cast<uint32_t>(m_iPopPos - 1));
        double c = 0.0, p = 0.0;
        // These flags stay false for a missing or non-numeric field. Without them the starting 0.0
        // would be taken for a real zero and add a misleading message about a zero count or
        // population.
        bool bCountOk = false, bPopOk = false;
        if (isMissing(sCount, sMissing))
            fail("  There was one or more missing count values.", r, m_iCountPos);
        else if (!(bCountOk = isNumber(sCount, c)))
            fail("  One or more count values were not numeric.", r, m_iCountPos);
        if (isMissing(sPop, sMissing))
            fail("  There was one or more missing population values.", r, m_iPopPos);
        else if (!(bPopOk = isNumber(sPop, p)))
            fail("  One or more population values were not numeric.", r, m_iPopPos);
        // The record has already failed at this point, so the loop condition ends the loop after
        // this continue.
        if (!(bCountOk && bPopOk)) continue;
        // One chain, so the range tests give at most one message for a record: a count of -1 with
        // a population of 0 is reported for its count. Zero population is tested before zero count
        // because no rate exists without it.
        if (c < 0.0) {
            fail("  There was one or more count values less than zero.", r, m_iCountPos);
        } else if (p < 0.0) {
            fail("  There was one or more population values that was less than zero.", r, m_iPopPos);
        } else if (p == 0.0) {
            fail("  There was one or more records where the population was zero.  No Crude Rate is calculated when this "
                 "occurs.",
                 r, m_iPopPos);
        } else if (c == 0.0 && bNotWeighable) {
            fail("  The standard error cannot be computed when the count is zero.  This cohort will be bypassed because of "
                 "this.",
                 r, m_iCountPos);
        }
        // Stands outside the chain and adds a second message to the same record under a log-linear
        // model. A count of 0 over a population of 500 with HETER_ERRORS 2 gets both the standard
        // error message and this one.
        if (bLogLinear && ((c == 0.0 && bNotWeighable) || p == 0.0))
            fail("  The calculated crude rate is zero.  Bendmark cannot process records with dependent variable = 0.  "
                 "Bendmark will not analyze by-groups that have this error.",
                 r, m_iCountPos);
    }
} catch (BmException& e) {
    e.AddCallpath("ValidateCrudeRates()", "bmCohortDataManager");
    throw;
}

void bmCohortDataManager::ValidateCrudeOrAgeAdjRate(bool /*bAgeAdjusted*/, int iNumAdjGroups, int /*iByGroupNumber*/,
                                                    BmString sMissing)
try {
    // The program always asks for age adjustment; the flag is kept for the callers' sake.
    ageAdjusted(iNumAdjGroups, sMissing);
} catch (BmException& e) {
    e.AddCallpath("ValidateCrudeOrAgeAdjRate()", "bmCohortDataManager");
    throw;
}

// Differs from ValidateCrudeOrAgeAdjRate just in the name it adds to an exception's call path.
void bmCohortDataManager::ValidateAgeAdjRateByAgeGroupings(bool /*bAgeAdjusted*/, int iNumAdjGroups,
                                                           int /*iByGroupNumber*/, BmString sMissing)
try {
    ageAdjusted(iNumAdjGroups, sMissing);
} catch (BmException& e) {
    e.AddCallpath("ValidateAgeAdjRateByAgeGroupings()", "bmCohortDataManager");
    throw;
}

// Works in three steps: setup checks that raise, the standard population total, then a trial
// calculation of each age-adjusted rate. It relies on the records lying in consecutive blocks of
// iNumAdjGroups, one record per adjustment group, each block giving one rate.
void bmCohortDataManager::ageAdjusted(int iNumAdjGroups, const BmString& sMissing)
{
    // Exceptions raised here carry this name even when the call came through
    // ValidateAgeAdjRateByAgeGroupings; the call path tells the two apart.
    const char* const sSource = "ValidateCrudeOrAgeAdjRate";
    if (m_pRecords == nullptr || m_pRecords->GetNumElements() == 0) BmGenerateException("Cohort Data Vector Empty.", sSource);
    const bmByGroupRecords& v = *m_pRecords;
    if (m_iCountPos <= 0) BmGenerateException("Count variable offset is zero or less.", sSource);
    if (m_iPopPos <= 0) BmGenerateException("Pop variable offset is zero or less.", sSource);
    if (m_iStdPopPos <= 0) BmGenerateException("Stnd Pop variable offset is zero or less.", sSource);
    const int32_t iFirstFields = static_cast<int32_t>(v.GetElement(0).GetNumElements());
    if (iFirstFields == 0) BmGenerateException("Cohort row vector is empty.", sSource);
    const int32_t aPositions[3] = {m_iCountPos, m_iPopPos, m_iStdPopPos};
    const char* const aNames[3] = {"count variable (field position ", "population variable (field position ",
                                   "standard population variable (field position "};
    for (int k = 0; k < 3; ++k) {
        if (iFirstFields < aPositions[k]) {
            BmString sMessage;
            sMessage << "Cohort Row Vector does not contain enough elements for rate calculations.  Bendmark is trying to "
                        "access the "
                     << aNames[k] << static_cast<int>(aPositions[k]) << "), but the cohort row vector only has "
                     << static_cast<int>(iFirstFields) << " fields.";
            BmGenerateException(sMessage.GetCString(), sSource);
        }
    }
    // Must precede the conversion to unsigned and the modulo below: 0 groups would divide by zero
    // and a negative number would turn into a huge one.
    if (iNumAdjGroups < 2)
        BmGenerateException("Adjustment variable has less than 2 groups.  This is invalid for age-adjustment calculations.",
                            sSource);

    const uint32_t R = v.GetNumElements();
    const uint32_t G = static_cast<uint32_t>(iNumAdjGroups);
    // With 19 groups, 38 records make two full blocks, while 40 leave two records over and no
    // block could be trusted to hold one rate. The cleared flag skips the steps that follow.
    if (R % G != 0) {
        m_sMessages << "  The total number of records for the cohort is not evenly divisible by the number of adjustment "
                       "variable groups.  "
                    << "  Cohort records (all independent variable categories):  " << R
                    << "  Adjustment variable categories:  " << G;
        m_bValid = false;
    }

    // The total is taken from the first block of the first sound by-group and then reused for
    // later by-groups until Init. The value -1.0 can mark "not yet known" because negative
    // populations are rejected, so a real total is never below zero.
    if (m_dStdPopTotal == -1.0 && m_bValid) {
        double dTotal = 0.0;
        bool bFaulty = false;
        // A non-empty by-group that passed the divisibility test has at least G records, so this
        // is one whole block.
        const uint32_t iFirstYear = R < G ? R : G;
        for (uint32_t r = 0; r < iFirstYear; ++r) {
            const bmDataRecord& record = v.GetElement(r);
            // Unlike the record loops, this one goes on after a fault, so each faulty standard
            // population of the block gets its own message.
            if (!hasField(record, r, m_iStdPopPos)) {
                bFaulty = true;
                continue;
            }
            const BmString& sStdPop = record.GetElement(static_cast<uint32_t>(m_iStdPopPos - 1));
            double s = 0.0;
            if (isMissing(sStdPop, sMissing)) {
                fail("  The standard population value read from the data line is missing.  Bendmark cannot calculate "
                     "age-adjusted rates for this cohort.",
                     r, m_iStdPopPos);
                bFaulty = true;
            } else if (!isNumber(sStdPop, s)) {
                // The session's separators decide, as for every other field of the data.
                fail("  One or more standard population values were not numeric or did not match the Thousands and "
                     "Decimal separator settings defined in your session.",
                     r, m_iStdPopPos, true);
                bFaulty = true;
            } else if (s < 0.0) {
                fail("  The standard population value read from the data line is negative.  Bendmark cannot calculate "
                     "age-adjusted rates for this cohort.",
                     r, m_iStdPopPos);
                bFaulty = true;
            } else {
                dTotal += s;
            }
        }
        // The total is the divisor of the weights below, so zero cannot be accepted. The fault
        // belongs to the whole block and not to one field, so the message names its first row and
        // no column.
        if (!bFaulty && dTotal == 0.0) {
            m_sMessages << "  The standard populations of the first year sum to zero.  Bendmark cannot calculate "
                           "age-adjusted rates for this cohort."
                        << " (Row = " << static_cast<int>(row(0)) << ")  ";
            m_bValid = false;
            bFaulty = true;
        }
        // A faulty by-group must not fix the total for the by-groups after it.
        m_dStdPopTotal = bFaulty ? -1.0 : dTotal;
    }

    const int32_t N = m_pSession->GetInt(bmSession::RATES_PER_N);
    const bool bLogLinear = m_pSession->GetBool(bmSession::LOG_LINEAR);
    double dTotalPop = 0.0;
    double dBlockRate = 0.0;
    for (uint32_t r = 0; r < R && m_bValid; ++r) {
        const bmDataRecord& record = v.GetElement(r);
        if (!hasField(record, r, m_iCountPos) || !hasField(record, r, m_iPopPos) || !hasField(record, r, m_iStdPopPos))
            break;
        const BmString& sCount = record.GetElement(static_cast<uint32_t>(m_iCountPos - 1));
        const BmString& sPop = record.GetElement(static_cast<uint32_t>(m_iPopPos - 1));
        const BmString& sStdPop = record.GetElement(static_cast<uint32_t>(m_iStdPopPos - 1));
        double c = 0.0, p = 0.0;
        if (isMissing(sCount, sMissing))
            fail("  There was one or more missing count values.", r, m_iCountPos);
        else if (!isNumber(sCount, c))
            fail("  One or more count values were not numeric or did not match the Thousands and Decimal separator "
                 "settings defined in your session.",
                 r, m_iCountPos, true);
        else if (c < 0.0)
            fail("  There was one or more count values less than zero.", r, m_iCountPos);
        if (isMissing(sPop, sMissing)) {
            fail("  There was one or more missing population values.", r, m_iPopPos);
        } else if (!isNumber(sPop, p)) {
            fail("  One or more population values were not numeric or did not match the Thousands and Decimal separator "
                 "settings defined in your session.",
                 r, m_iPopPos, true);
        } else {
            if (p < 0.0) fail("  There was one or more population values less than zero.", r, m_iPopPos);
            // The total takes the population as read, before the next line may replace it. A
            // by-group whose populations are all zero is thus still caught after the loop.
            dTotalPop += p;
            // A zero population with cases would divide by zero. Using the count instead makes the
            // crude ratio 1: a count of 3 over 0 is treated as 3 over 3.
            if (p == 0.0 && c > 0.0) p = c;
        }
        if (m_bValid) {
            const double s = CAtof(sStdPop.GetCString());
            if (s < 0.0) fail("  There was one or more standard population value less than zero.", r, m_iStdPopPos);
        }
        // Adds one group's share: crude rate per N times the group's weight in the standard
        // population. Count 5, population 1000, N 100000 and a standard population of 200 out of
        // 1000 give 0.005 * 100000 * 0.2 = 100. A record with both count and population zero adds
        // nothing.
        if (m_bValid && m_dStdPopTotal != 0.0 && m_dStdPopTotal != -1.0 && p != 0.0)
            dBlockRate += c / p * N * (CAtof(sStdPop.GetCString()) / m_dStdPopTotal);
        // True at the last record of a block: with 3 groups, at r = 2, 5, 8. The sum is then a
        // complete rate. A log-linear model needs its logarithm, so zero, as when all counts of
        // the block are zero, is a fault.
        if ((r + 1) % G == 0) {
            if (m_bValid && bLogLinear && dBlockRate == 0.0) {
                // The row given is that of the block's last record, since the fault shows only
                // when the block is complete.
                m_sMessages << kZeroAgeAdjRate << " (Row = " << static_cast<int>(row(r)) << ")  ";
                m_bValid = false;
            }
            // Without this the next block would start from the previous rate, and a zero rate
            // would go unnoticed.
            dBlockRate = 0.0;
        }
    }
    // Tested over the whole by-group, so a single block without population does not fail here if
    // another block has some.
    if (m_bValid && dTotalPop == 0.0) {
        m_sMessages << "  The total population for this cohort is zero.  Bendmark cannot compute age-adjusted rates when "
                       "this occurs.";
        m_bValid = false;
    }
}

// Checks the column that holds the finished value, up to the first faulty record. Counts and rates
// are tested for missing values here; proportions and percentages must also be numeric.
void bmCohortDataManager::ValidateDependentVar(int iColumn, BmString sMissing, int /*iByGroupNumber*/)
try {
    const bmByGroupRecords& v = records();
    const int32_t iType = m_pSession->GetInt(bmSession::DEP_VAR_TYPE);
    const bool bProportion = iType == bmSession::DEP_PROPORTION;
    const bool bPercent = iType == bmSession::DEP_PERCENT;
    for (uint32_t r = 0; r < v.GetNumElements() && m_bValid; ++r) {
        const bmDataRecord& record = v.GetElement(r);
        // hasField would let a column of 0 through, and the index iColumn - 1 would then wrap to a
        // huge unsigned number. Leaving the loop keeps the verdict valid.
        if (iColumn <= 0) break;
        if (!hasField(record, r, iColumn)) break;
        const BmString& sField = record.GetElement(static_cast<uint32_t>(iColumn - 1));
        // Does not end the work on this record: a missing proportion or percentage gets this
        // general message and then its own one below.
        if (isMissing(sField, sMissing)) fail("  One or more dependent variable values are missing.", r, iColumn);
        if (bProportion || bPercent) {
            double d = 0.0;
            BmString sNoSpaces(sField);
            sNoSpaces.Compress(' ');
            if (isMissing(sField, sMissing))
                fail(bProportion ? "  One or more proportion values are missing." : "  One or more percentage values are missing.",
                     r, iColumn);
            else if (!isNumber(sField, d))
                fail(bProportion ? "  One or more proportion values were not numeric."
                                 : "  One or more percentage values were not numeric.",
                     r, iColumn);
            else if (sNoSpaces.GetIsEmpty())
                fail(bProportion ? "  One or more proportion values are blank." : "  One or more percentage values are blank.",
                     r, iColumn);
        }
    }
} catch (BmException& e) {
    e.AddCallpath("ValidateDependentVar()", "bmCohortDataManager");
    throw;
}

// Takes the numerator from the count column and the denominator from the population column. It
// follows the pattern of ValidateCrudeRates: raise for a broken setup, then read up to the first
// faulty record.
void bmCohortDataManager::ValidateProportionPercent(BmString sMissing, int /*iByGroupNumber*/)
try {
    const char* const sSource = "ValidateProportionPercent";
    if (m_pRecords == nullptr || m_pRecords->GetNumElements() == 0) BmGenerateException("Cohort Data Vector Empty.", sSource);
    const bmByGroupRecords& v = *m_pRecords;
    if (m_iCountPos <= 0 || m_iPopPos <= 0)
        BmGenerateException("Numerator or Denominator variable offset is zero or less.", sSource);
    const int32_t iFirstFields = static_cast<int32_t>(v.GetElement(0).GetNumElements());
    if (iFirstFields == 0) BmGenerateException("Cohort row vector is empty.", sSource);
    if (iFirstFields < m_iCountPos || iFirstFields < m_iPopPos)
        BmGenerateException("Cohort Row Vector does not contain enough elements for percent or proportion calculations.",
                            sSource);

    const int32_t iHet = m_pSession->GetInt(bmSession::HETER_ERRORS);
    for (uint32_t r = 0; r < v.GetNumElements() && m_bValid; ++r) {
        const bmDataRecord& record = v.GetElement(r);
        if (!hasField(record, r, m_iCountPos) || !hasField(record, r, m_iPopPos)) break;
        const BmString& sNum = record.GetElement(static_cast<uint32_t>(m_iCountPos - 1));
        const BmString& sDen = record.GetElement(static_cast<uint32_t>(m_iPopPos - 1));
        double a = 0.0, b = 0.0;
        bool bNumOk = false, bDenOk = false;
        if (isMissing(sNum, sMissing))
            fail("  There was one or more missing numerator values.", r, m_iCountPos);
        else if (!(bNumOk = isNumber(sNum, a)))
            fail("  One or more numerator values were not numeric.", r, m_iCountPos);
        if (isMissing(sDen, sMissing))
            fail("  There was one or more missing denominator values.", r, m_iPopPos);
        else if (!(bDenOk = isNumber(sDen, b)))
            fail("  One or more denominator values were not numeric.", r, m_iPopPos);
        if (!(bNumOk && bDenOk)) continue;
        // The order decides which single message appears: 5 over 0 is reported as a zero
        // denominator, not as a numerator that is too large. Equal values pass, so 50 over 50 is
        // accepted and 120 over 100 is not.
        if (b == 0.0)
            fail("  There was one or more records where the denominator was zero.  A Proportion or Percentage will NOT be "
                 "computed when this happens.",
                 r, m_iPopPos);
        else if (a < 0.0 || b < 0.0)
            fail("  There was one or more records where the numerator or denominator was negative.  A Proportion or "
                 "Percentage will NOT be computed when this happens.",
                 r, m_iCountPos);
        else if (a > b)
            fail("  There was one or more records where the numerator was greater than the denominator.  A Proportion or "
                 "Percentage will NOT be computed when this happens.",
                 r, m_iCountPos);
        else if (a == 0.0 && iHet != 0)
            fail("  The standard error cannot be computed when the numerator is zero.  This cohort will be bypassed "
                 "because of this.",
                 r, m_iCountPos);
    }
} catch (BmException& e) {
    e.AddCallpath("ValidateProportionPercent()", "bmCohortDataManager");
    throw;
}

// Looks at finished rates instead of records: in the chosen group, the first number of each row is
// tested and empty rows are passed over. Without a log-linear model a valid group index is enough
// to return true. The verdict starts afresh but the messages do not, so Reset must come first if
// older ones are unwanted.
bool bmCohortDataManager::ValidateIndivAgeGroup(std::vector<std::vector<std::vector<double>>> vRates, unsigned int iGroup)
try {
    m_bValid = true;
    // A bad index is the caller's error and not a data fault, so it raises. The test also covers
    // an empty vRates, where even group 0 is out of range.
    if (iGroup >= vRates.size())
        BmGenerateExceptionf("Group index %u is out of range; the rates hold %u groups.", "bmCohortDataManager", iGroup,
                             static_cast<unsigned int>(vRates.size()));
    const bool bLogLinear = m_pSession->GetBool(bmSession::LOG_LINEAR);
    for (const std::vector<double>& vRow : vRates[iGroup]) {
        // Ends at the first zero rate, so the message appears once however many rows are zero.
        if (!m_bValid) break;
        if (bLogLinear && !vRow.empty() && vRow[0] == 0.0) {
            m_sMessages << kZeroAgeAdjRate;
            m_bValid = false;
        }
    }
    return m_bValid;
} catch (BmException& e) {
    e.AddCallpath("ValidateIndivAgeGroup(vector < vector < vector < double > > >, unsigned int)", "bmCohortDataManager");
    throw;
}
