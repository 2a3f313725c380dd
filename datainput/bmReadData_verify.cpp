// bmReadData: the run input verification, cohort error entries and labels, and the record field checks.
#include "datainput/bmReadData.h"

#include "datainput/bmCohortDataManager.h"
#include "datainput/detail/bmFieldText.h"
#include "datainput/detail/bmFileLine.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmConstantTables.h"
#include "session/bmTools.h"

#include <cmath>
#include <memory>

using bmDataInputDetail::CAtof;

namespace {

// The largest 32-bit signed integer: entries are indexed by int, so a by-group table beyond this
// size could not be addressed.
constexpr int64_t kMaxEntries = 2147483647;

// Prints row and column as they are passed in, so the caller decides whether they count from 0 or
// from 1. The two trailing blanks keep the next sentence of the same message apart.
void AppendRowSuffix(BmString& sMessage, int64_t iRow, int64_t iCol, bool bLineFeed)
{
    sMessage << " (Row = " << static_cast<long long>(iRow) << ", Col = " << static_cast<long long>(iCol) << ")  ";
    if (bLineFeed) sMessage << "\n";
}

// Leading number of a text (0 when it has none), "." as the decimal point.
double LeadingNumber(const BmString& sText) { return CAtof(sText.GetCString()); }

} // namespace

// Adds a label and message pair to vvsCohortErrors for one by-group. The label is the cohort's own
// label plus the delay side and the model, where the run has them. An iModel of -1 matches none of
// the model cases and adds no model name.
void bmReadData::ProcessCohortError(BmVector<int> vCodes, BmString sMessage, int iIsDelay, int iModel)
try {
    BmString sLabel = GetCohortLabel_Test(vCodes);
    if (session().GetInt(bmSession::DELAY_RUN_TYPE) == 2) sLabel << (iIsDelay != 0 ? " Delay" : " Non-Delay");
    const int32_t iJump = session().GetInt(bmSession::JUMP_COMP_TYPE);
    if (iJump != 0) {
        // The same model number means different models depending on the jump type. For type 3,
        // model 0 is the jump model, 1 the comparability ratio and 2 the standard model; for type
        // 5 model 0 is the comparability ratio and 1 already the standard model.
        if (iModel == 0) {
            if (iJump == 1 || iJump == 3 || iJump == 4 || iJump == 6) sLabel << " Jump";
            else if (iJump == 2 || iJump == 5) sLabel << " Comparability Ratio";
        } else if (iModel == 1) {
            if (iJump == 3 || iJump == 6) sLabel << " Comparability Ratio";
            else if (iJump == 4 || iJump == 5) sLabel << " Standard";
        } else if (iModel == 2) {
            sLabel << " Standard";
        }
    }
    // SetUpVerification uses the same condition to decide whether cluster formats multiply the
    // entries. The two must stay in step, or the error pairs would not match the entries of the
    // run.
    const bool bPseudo = (iJump >= 3 && iJump <= 6) || session().GetInt(bmSession::DELAY_RUN_TYPE) == 2;
    // Each cluster format is an entry of its own, so the message is repeated once per format, with
    // the format's label added: three formats give three pairs for one by-group.
    if (!bPseudo && session().GetBool(bmSession::CUSTOM_CLUSTER_FORMATS)) {
        for (int f = 0; f < session().GetNumAdjustmentFormats(); ++f) {
            BmVector<BmString> vPair;
            BmString sFormatLabel(sLabel);
            sFormatLabel << " // " << session().GetAdjustmentFormat(f).sLabel;
            vPair.AddElement(sFormatLabel);
            vPair.AddElement(sMessage);
            vvsCohortErrors.AddElement(vPair);
        }
        return;
    }
    BmVector<BmString> vPair;
    vPair.AddElement(sLabel);
    vPair.AddElement(sMessage);
    vvsCohortErrors.AddElement(vPair);
} catch (BmException& e) {
    e.AddCallpath("ProcessCohortError()", "bmReadData");
    throw;
}

// Builds the cohort's name from its by-variable codes, with " // " between the parts. It is used
// inside error messages, so a code without a label shows as its number and a wrong number of codes
// gives an explanatory text in place of an exception.
BmString bmReadData::GetCohortLabel_Test(BmVector<int> vCodes)
try {
    const int n = realByVarCount();
    if (static_cast<int>(vCodes.GetNumElements()) != n)
        return BmString("Mismatch between number of by variables and variable combinations read from data file.");
    BmString sLabel;
    bmSession& codes = formatSession();
    for (int k = 0; k < n; ++k) {
        if (k > 0) sLabel << " // ";
        const int iCode = vCodes.GetElement(static_cast<uint32_t>(k));
        // The label of the code's format line, as bmVariable::GetLabel finds it but through
        // the lookup tables: a file where most by-groups carry a message (a short cohort
        // selection) must not scan a format of one line per by-group for each of them.
        BmString sPart;
        // The exceptions thrown in this block only lead to the fallback below and do not leave the
        // loop, so one by-variable without a usable format does not spoil the other parts of the
        // label.
        try {
            const bmVariable* pVar = codes.GetByVar(static_cast<int16_t>(k));
            if (!pVar->HasFormat()) BmGenerateException("No format.", "bmVariable");
            const BmFormat& format = *pVar->GetFormat();
            int32_t iLine = iCode;
            // For a format of type 'A' the code is already the line index. For other types the
            // code is a value, and its line has to be looked up by its text.
            if (format.GetDataType() != 'A') {
                BmString sValue;
                sValue << iCode;
                iLine = byVarLine(k, format, sValue.GetCString());
            }
            if (iLine < 0 || iLine >= format.GetNumLines()) BmGenerateException("No line.", "bmVariable");
            // A message names the cohort by a bounded prefix of its label: a label of
            // megabytes was quoted whole in the message of every refused cohort.
            sPart = BmString(BmShortenedText(format.GetLabel(iLine).GetCString()));
        } catch (BmException&) {
            sPart.Clear();
            sPart << iCode;
        }
        sLabel << sPart;
    }
    return sLabel;
} catch (BmException& e) {
    e.AddCallpath("GetCohortLabel_Test(vector <int>)", "bmReadData");
    throw;
}

// Finds the block size of age-group data by looking for the first return of the first record's age
// value: ages 1, 2, 3, 1, 2, 3 give 3. If it never returns, all records are one block. The records
// must list the age groups in the same order for each independent value. Without an age column all
// values compare as empty, and the result is 1.
int bmReadData::DetermineNumGroupVarCats(const bmByGroupRecords& vRecords)
try {
    if (vRecords.GetNumElements() == 0) BmGenerateException("Cohort vector has no entries.", "bmCalculator");
    const int32_t iAge = session().GetBMVarPosition(bmSession::VAR_ADJUSTMENT);
    auto age = [iAge](const bmDataRecord& record) {
        if (iAge < 1 || iAge > static_cast<int32_t>(record.GetNumElements())) return BmString();
        return record.GetElement(static_cast<uint32_t>(iAge - 1));
    };
    const BmString sFirst = age(vRecords.GetElement(0));
    for (uint32_t j = 1; j < vRecords.GetNumElements(); ++j)
        if (age(vRecords.GetElement(j)) == sFirst) return static_cast<int>(j);
    return static_cast<int>(vRecords.GetNumElements());
} catch (BmException& e) {
    e.AddCallpath("DetermineNumGroupVarCats()", "bmReadData");
    throw;
}

// The state of one verification pass, shared by its steps: what the session asks for, read
// once, and the totals over the by-groups read so far.
struct bmReadData::VerifyPass {
    VerifyPass(bmSession& session, int iByVars)
        : s(session), combos(iByVars), pDataManager(std::make_unique<bmCohortDataManager>(&session))
    {
    }

    bmSession& s;
    bmCombos combos;
    // Created once per pass and used for the data checks of all by-groups.
    std::unique_ptr<bmCohortDataManager> pDataManager;

    bool bFromCounts = false;
    bool bBoth = false;           // each by-group gives a delay-adjusted and a non-delay entry
    bool bCustomFormats = false;
    bool bExcludeLast = false;
    int iResponse = 0;            // columns, 1-based; 0 for none
    int iSE = 0;
    int iDelayResponse = 0;
    int iDelaySE = 0;
    int iIndep = 0;
    int iAge = 0;
    int iModels = 1;
    int iNumFormats = 0;
    int iEntries = 0;             // cohort entries per by-group

    // 64 bits wide, so that the total can go past the limit and be refused, where an int would
    // overflow.
    int64_t iEntryCount = 0;
    // Row number, from 0, given to the first record of the by-group being checked; the rows in
    // messages are counted from it.
    int64_t iFirstRow = 0;
    int64_t iByGroups = 0;
    int iCohortNumber = 0;
    int iBlankLines = 0;
    int32_t iMaxObs = 0;
    // 0 means that no by-group has set a minimum yet.
    int32_t iMinObs = 0;
    int iMaxDecimals = 0;
    // Has a meaning only once bHasInterval is true, that is after two neighbouring records of one
    // by-group were compared.
    double dMaxInterval = 0.0;
    bool bHasInterval = false;
    bool bAllClean = true;
};

// The messages and flags of one by-group: its main entries and, in a run of both kinds, its
// delay-adjusted entries.
struct bmReadData::ByGroupVerdict {
    // Text and flag are separate on purpose of use: a note, such as the one on zero counts, leaves
    // the flag true, so an empty text must not be inferred from a true flag.
    BmString sMain;
    BmString sDelay;
    bool bMain = true;
    bool bDelay = true;
};

// Reads the whole input once, checks each by-group and fills the tables the run reads its entries
// from. The steps depend on their order: old results are cleared, the session's settings are
// collected, by-groups are read and checked until the end of input, and the totals are then handed
// to the calculation handler. The result is true only if no by-group produced a message. Problems
// that concern the whole input are raised as exceptions.
bool bmReadData::VerifyDelayRateCalc(BmString& sMessage)
try {
    ClearVerification(sMessage);
    bmSession& s = session();
    VerifyPass pass(s, s.GetNumByVars());
    SetUpVerification(pass);

    OpenInputFile(false);
    SkipColHeaderLine();
    bool bEOF = false;
    while (!bEOF) {
        bmByGroupRecords vRecords;
        BmVector<int> vCodes;
        const uint32_t iTrimmed = ReadVerifiedByGroup(pass, vRecords, vCodes, bEOF);
        const uint32_t n = vRecords.GetNumElements();
        // A by-group without used records has had its table rows removed already. It gets no
        // number and no entry.
        if (n == 0) continue;
        VerifyByGroup(pass, vRecords, vCodes, sMessage);
        // The trimmed records are counted too: they are still in the data file, and later rows
        // would otherwise be numbered too low.
        pass.iFirstRow += n + iTrimmed;
    }
    FinishVerification(pass, sMessage);
    return pass.bAllClean;
} catch (BmException& e) {
    // On success FinishVerification closes the input; after an exception it has to be done here.
    CloseInputFile();
    e.AddCallpath("VerifyDelayRateCalcNEW(BmString&, bool)", "bmReadData");
    throw;
}

void bmReadData::ClearVerification(BmString& sMessage)
try {
    // These tables are read side by side with the same entry index, so they are emptied together.
    // Leaving one filled would shift its values against the others in the new pass.
    vbCohortGoodToUse.RemoveAllElements();
    vsCohortMessages.RemoveAllElements();
    vlCohortLineCounts.RemoveAllElements();
    vlCohortStartPositions.RemoveAllElements();
    vlCohortExcludedLines.RemoveAllElements();
    vvsCohortErrors.RemoveAllElements();
    vvsGeneralErrors.RemoveAllElements();
    sWarningMessage.Clear();
    sMessage.Clear();
    // The nag text describes this pass only: a second verification must not repeat it.
    sNAGMessage.Clear();
    iNAGMsgType = -1;
    // The excluded points are those of this pass only.
    session().ClearLastYValues();
} catch (BmException& e) {
    e.AddCallpath("ClearVerification()", "bmReadData");
    throw;
}

// Translates the session's options into the columns to check, the block size of age-group data and
// the number of entries per by-group. A column of 0 switches the matching check off, so the later
// steps need not know the kind of run.
void bmReadData::SetUpVerification(VerifyPass& p)
try {
    bmSession& s = p.s;
    p.bFromCounts = s.GetBool(bmSession::DEP_VAR_CALCULATED);
    const int32_t iDepType = s.GetInt(bmSession::DEP_VAR_TYPE);
    const int32_t iJump = s.GetInt(bmSession::JUMP_COMP_TYPE);
    const int32_t iRunType = s.GetInt(bmSession::DELAY_RUN_TYPE);
    p.bBoth = iRunType == 2;
    const bool bSEModel = s.GetInt(bmSession::HETER_ERRORS) == bmSession::HETER_STD_ERRORS;
    auto role = [&s](bmSession::bmVars r) { return static_cast<int>(s.GetBMVarPosition(r)); };
    if (p.bFromCounts) {
        // When the rate is computed from counts there is no rate column to check. Only a crude
        // rate has its count column checked as the response.
        p.iResponse = iDepType == bmSession::DEP_CRUDE_RATE ? role(bmSession::VAR_COUNT) : 0;
    } else if (iJump != 0) {
        p.iResponse = role(bmSession::VAR_RESPONSE);
        p.iSE = role(bmSession::VAR_STD_ERROR);
        if (p.bBoth) {
            p.iDelayResponse = role(bmSession::VAR_DELAY_RATE);
            p.iDelaySE = role(bmSession::VAR_DELAY_STD_ERROR);
        }
    } else if (iRunType == 0) {
        p.iResponse = role(bmSession::VAR_RESPONSE);
        p.iSE = role(bmSession::VAR_STD_ERROR);
    } else if (iRunType == 1) {
        p.iResponse = role(bmSession::VAR_DELAY_RATE);
        p.iSE = role(bmSession::VAR_DELAY_STD_ERROR);
    } else if (iRunType == 2) {
        p.iResponse = role(bmSession::VAR_RESPONSE);
        p.iSE = role(bmSession::VAR_STD_ERROR);
        p.iDelayResponse = role(bmSession::VAR_DELAY_RATE);
        p.iDelaySE = role(bmSession::VAR_DELAY_STD_ERROR);
    } else {
        BmGenerateException("Invalid run type encountered.  Not a standard run, nor one of the delay-adjusted run types.",
                            "VerifyDelayRateCalc()");
    }
    // Standard errors matter only to the model that uses them, so a bad value in that column does
    // not refuse a by-group otherwise.
    if (!bSEModel) {
        p.iSE = 0;
        p.iDelaySE = 0;
    }
    p.iIndep = role(bmSession::VAR_INDEPENDENT);
    p.iAge = (p.bFromCounts && bAgeAdjFromCounts) ? role(bmSession::VAR_ADJUSTMENT) : 0;
    lNumAdjGroups = 0;
    if (p.bFromCounts && p.iAge > 0) {
        const bmVariable* pAge = s.GetBMVar(bmSession::VAR_ADJUSTMENT);
        // With a format its number of lines is the block size. The -1 means that the size is still
        // to be found, which ReadVerifiedByGroup does from the first by-group that has records; 0
        // means no age groups.
        lNumAdjGroups = pAge->HasFormat() ? pAge->GetFormat()->GetNumLines() : -1;
    }

    p.iModels = modelMultiplier();
    const bool bPseudo = (iJump >= 3 && iJump <= 6) || p.bBoth;
    p.bCustomFormats = !bPseudo && s.GetBool(bmSession::CUSTOM_CLUSTER_FORMATS);
    p.iNumFormats = s.GetNumAdjustmentFormats();
    // Entries are added once per format, so an empty format list would leave by-groups without any
    // entry.
    if (p.bCustomFormats && p.iNumFormats < 1)
        BmGenerateException("Custom cluster formats are selected, but the session holds no adjustment formats.",
                            "VerifyDelayRateCalc()");
    p.iEntries = GetEntriesPerByGroup();
    p.bExcludeLast = s.GetBool(bmSession::EXCLUDE_LAST_POINT);
} catch (BmException& e) {
    e.AddCallpath("SetUpVerification()", "bmReadData");
    throw;
}

// Reads one by-group and brings its records and table rows to the state the checks expect. Returns
// the number of records trimmed with an excluded last point. vRecords may come back empty, and the
// caller then skips the by-group.
uint32_t bmReadData::ReadVerifiedByGroup(VerifyPass& p, bmByGroupRecords& vRecords, BmVector<int>& vCodes, bool& bEOF)
try {
    int iLineCount = 0;
    ReadInNextCohort(vRecords, bEOF, iLineCount, p.iBlankLines, vCodes, p.iCohortNumber);
    // Runs until a positive size is known, so the first by-group with records settles the block
    // size for the rest of the pass. It must come before the trimming, which divides by that size.
    if (lNumAdjGroups <= 0 && p.iAge > 0 && p.bFromCounts && vRecords.GetNumElements() > 0)
        lNumAdjGroups = DetermineNumGroupVarCats(vRecords);
    // The last data point of age-group data is a whole block, one line per age
    // group: the reader took out its last line, and the run's reading gives the
    // rest of that incomplete block no record. The checks and counts here are
    // made on the blocks the run fits.
    const uint32_t iTrimmed = TrimExcludedBlock(p, vRecords);
    if (vRecords.GetNumElements() == 0) {
        // Lines without a used record (blank or not used in calculations) form no
        // entry: their table rows go, so that the tables stay aligned with the entries.
        for (int k = 0; k < p.iEntries; ++k) {
            vlCohortStartPositions.RemoveElement(vlCohortStartPositions.GetNumElements() - 1);
            vlCohortLineCounts.RemoveElement(vlCohortLineCounts.GetNumElements() - 1);
            vlCohortExcludedLines.RemoveElement(vlCohortExcludedLines.GetNumElements() - 1);
        }
    }
    return iTrimmed;
} catch (BmException& e) {
    e.AddCallpath("ReadVerifiedByGroup()", "bmReadData");
    throw;
}

// Removes the rest of an age-group block whose last line the reader excluded (only when the
// lines before it form whole blocks; otherwise the count check reports the by-group).
uint32_t bmReadData::TrimExcludedBlock(const VerifyPass& p, bmByGroupRecords& vRecords)
try {
    const bool bAgeGroups = p.iAge > 0 && p.bFromCounts;
    const uint32_t iEntries = vlCohortExcludedLines.GetNumElements();
    // With fewer than two age groups the reader's excluded line was the whole point already. A
    // negative excluded line means that this by-group had nothing taken out.
    if (!p.bExcludeLast || !bAgeGroups || lNumAdjGroups < 2 || iEntries == 0 ||
        vlCohortExcludedLines.GetElement(iEntries - 1) < 0)
        return 0;
    const uint32_t G = static_cast<uint32_t>(lNumAdjGroups);
    const uint32_t R = vRecords.GetNumElements();
    // The excluded line is added back for the test. With 18 age groups, 377 records and the
    // excluded line make 378 = 21 blocks; the remaining 17 lines of the last block are removed and
    // 360 records, 20 blocks, stay. A by-group of one block only ends up empty.
    if ((R + 1) % G != 0) return 0;
    for (uint32_t k = 1; k < G; ++k) vRecords.RemoveElement(vRecords.GetNumElements() - 1);
    return G - 1;
} catch (BmException& e) {
    e.AddCallpath("TrimExcludedBlock()", "bmReadData");
    throw;
}

// Runs all checks of one by-group and adds its entries. The checks write into one verdict, and
// their order matters: the user's exclusion is noted before the data manager's checks, which are
// skipped for a main side that already has a message. The entries come last, when flags and texts
// are final.
void bmReadData::VerifyByGroup(VerifyPass& p, const bmByGroupRecords& vRecords, const BmVector<int>& vCodes,
                               BmString& sMessage)
try {
    const uint32_t n = vRecords.GetNumElements();
    ++p.iCohortNumber;
    ++p.iByGroups;
    // Messages number the by-groups from 1, while the session's lists are indexed from 0.
    const int iIndex = p.iCohortNumber - 1;
    if (static_cast<int64_t>(n) > kMaxObservations)
        BmException::GenerateNotificationf(
            "By-group number %d has %lld observations.  Bendmark can analyze at most %lld observations per by-group.",
            "VerifyDelayRateCalc()", p.iCohortNumber, static_cast<long long>(n),
            static_cast<long long>(kMaxObservations));
    const int32_t iN = static_cast<int32_t>(n);

    if (iN > p.iMaxObs) p.iMaxObs = iN;
    bool bLoweredMin = false;
    int32_t iOldMin = 0;
    // The old minimum is kept so that a refused by-group can be taken back out of it below: after
    // 20 observations a refused by-group of 3 lowers the minimum to 3, and it then returns to 20.
    // This is possible only if an earlier by-group had set one.
    if (iN < p.iMinObs || p.iMinObs == 0) {
        iOldMin = p.iMinObs;
        p.iMinObs = iN;
        bLoweredMin = true;
    }

    ByGroupVerdict v;
    // The field checks name the cohort by its labels.
    m_pCheckedCodes = &vCodes;
    // The member points to the caller's vector. The destructor resets it however the method is
    // left, by return or by exception, so no pointer to a vanished vector stays behind.
    struct Unname {
        const BmVector<int>*& p;
        ~Unname() { p = nullptr; }
    } unname{m_pCheckedCodes};
    VerifyCohortFieldValues(vRecords, v.sMain, v.bMain, p.iCohortNumber, p.iMaxDecimals, p.dMaxInterval,
                            p.bHasInterval, p.iResponse, p.iIndep, p.iSE, p.iFirstRow);
    // The second pass goes over the same records with the delay columns. The independent variable
    // is checked again too, so that an error in it appears in the messages of both sides.
    if (p.bBoth)
        VerifyCohortFieldValues(vRecords, v.sDelay, v.bDelay, p.iCohortNumber, p.iMaxDecimals, p.dMaxInterval,
                                p.bHasInterval, p.iDelayResponse, p.iIndep, p.iDelaySE, p.iFirstRow);
    CheckObservationsNeeded(p, iN, iIndex, v);
    const bool bBothEmpty = v.sMain.GetIsEmpty() && v.sDelay.GetIsEmpty();
    CheckUserExclusion(p, iIndex, v, sMessage);
    VerifyByGroupData(p, vRecords, vCodes, v);
    if (!bBothEmpty) p.bAllClean = false;
    AddByGroupEntries(p, vCodes, v);

    if (!v.bMain && bLoweredMin && iOldMin > 0) p.iMinObs = iOldMin;

    p.iEntryCount += p.iEntries;
    // Compared by-group by by-group, so the pass stops at the first one that goes over the limit
    // and not after reading the rest.
    if (p.iEntryCount > kMaxEntries) {
        sMessage << "There are too many by-group combinations in the input file.\n The number of combinations exceeds "
                 << static_cast<long long>(kMaxEntries) << ".";
        BmException::GenerateNotification(sMessage.GetCString(), "VerifyDelayRateCalc()");
    }
} catch (BmException& e) {
    e.AddCallpath("VerifyByGroup()", "bmReadData");
    throw;
}

// The observations the maximum number of bendmarks needs, and the size of a user-defined
// variance-covariance matrix.
void bmReadData::CheckObservationsNeeded(const VerifyPass& p, int32_t iN, int iIndex, ByGroupVerdict& v)
try {
    bmSession& s = p.s;
    const int64_t iFromEnd = static_cast<int16_t>(s.GetInt(bmSession::MIN_OBS_FROM_END));
    const int64_t iBetween = static_cast<int16_t>(s.GetInt(bmSession::MIN_OBS_BETWEEN));
    int64_t k = static_cast<int16_t>(s.GetInt(bmSession::MAX_BENDMARKS));
    // For age-group data the records are divided by the block size, since a block is one
    // observation: 360 records in blocks of 18 are 20 observations. Otherwise, with varying
    // observations, the number of bendmarks is lowered to what this cohort allows before the need
    // is computed.
    int64_t iAvailable = iN;
    if (bAgeAdjFromCounts) {
        if (lNumAdjGroups > 0) iAvailable = iN / lNumAdjGroups;
    } else {
        while (s.GetBool(bmSession::VARYING_OBS) && k > s.GetMaxNumberOfBendmarksForCohort(iIndex)) --k;
    }
    // The points are the bendmarks themselves, the gaps between neighbours and the margin at both
    // ends. With 3 bendmarks, 2 points between and 2 from each end that is 2 * 2 + 3 + 2 * 2 = 11
    // observations.
    const int64_t iRequired = (k - 1) * iBetween + k + 2 * iFromEnd;
    if (iRequired > iAvailable) {
        v.bMain = false;
        BmString sText = GetErrorMessage(TooFewObservations);
        BmString sNumber;
        sNumber << static_cast<long long>(iRequired);
        // The stored message text has "$$" where the required number belongs.
        sText.Replace("$$", sNumber.GetCString(), true);
        v.sMain << sText;
    }

    // A user-defined matrix serves by-groups of its own size only.
    if (s.GetInt(bmSession::HETER_ERRORS) == bmSession::HETER_VCM &&
        static_cast<int64_t>(vvdVarCovMatrix.GetNumElements()) != iN) {
        // The matrix has one row per observation, so it can serve only by-groups of exactly its
        // own size, neither shorter nor longer ones.
        v.bMain = false;
        v.sMain << "  The variance-covariance matrix has " << static_cast<int>(vvdVarCovMatrix.GetNumElements())
                << " rows and columns, but this by-group has " << iN
                << " observations.  Bendmark will not analyze by-groups that have this error.";
    }
} catch (BmException& e) {
    e.AddCallpath("CheckObservationsNeeded()", "bmReadData");
    throw;
}

// The user's exclusion of the by-group, and the varying-observations option that leaves it out.
void bmReadData::CheckUserExclusion(const VerifyPass& p, int iIndex, ByGroupVerdict& v, BmString& sMessage)
try {
    bmSession& s = p.s;
    // The inner handler turns a failed lookup into a message about unsorted by-variables. That is
    // the usual way to more by-groups than cohorts: if the lines of one cohort stand in two
    // places, they are read as two by-groups.
    try {
        if (!s.GetUserSelectedUseCohort(iIndex)) {
            v.bMain = false;
            v.sMain << "User Selected to Exclude This Cohort.";
            if (p.bBoth) {
                // Excluding a cohort excludes all of its entries.
                v.bDelay = false;
                v.sDelay << "User Selected to Exclude This Cohort.";
            }
        } else if (s.GetInt(bmSession::TOO_FEW_OBS_OPTION) == 2 && s.GetBool(bmSession::VARYING_OBS) &&
                   iIndex < s.GetExecuteVaryingObsVectorSize() && !s.GetExecuteVaryingObs(iIndex)) {
            v.bMain = false;
            v.sMain << "Cohort Not Executed Due To Not Enough Observations.";
            if (p.bBoth) {
                v.bDelay = false;
                v.sDelay << "Cohort Not Executed Due To Not Enough Observations.";
            }
        }
    } catch (BmException&) {
        sMessage << "There seems to be a problem with one of your By Variables, possibly due to a non-numeric value "
                    "or due to the values being sorted incorrectly (Cohort = "
                 << p.iCohortNumber << ").  Bendmark cannot run with the selected By Variables.";
        // Where the by-group that has no cohort begins, and what to do.
        sMessage << "  The by-group";
        if (m_pCheckedCodes != nullptr) sMessage << " \"" << GetCohortLabel_Test(*m_pCheckedCodes) << "\"";
        BmString sDataFile;
        s.GetString(bmSession::STR_DATA_FILE, &sDataFile);
        sMessage << " that begins"
                 << bmDataInputDetail::OnLineText(m_vRecordFileLines.empty() ? 0 : m_vRecordFileLines.front())
                 << " of the data file \"" << sDataFile
                 << "\" is by-group " << p.iCohortNumber << " of the file, but the session has "
                 << s.GetUserSelectedUseCohortSize() << (s.GetUserSelectedUseCohortSize() == 1 ? " cohort" : " cohorts")
                 << ": the lines of a cohort do not stand together.  Sort the data file by the by-variables "
                    "and then by the independent variable.";
        // The finished message is passed as an argument to "%s" because it contains labels and a
        // file name, and a percent sign in them must not be read as a format.
        BmException::GenerateNotificationf("%s", "VerifyDelayRateCalc()", sMessage.GetCString());
    }
} catch (BmException& e) {
    e.AddCallpath("CheckUserExclusion()", "bmReadData");
    throw;
}

// The data manager's checks of a by-group still clean, and the error entries of its messages.
void bmReadData::VerifyByGroupData(VerifyPass& p, const bmByGroupRecords& vRecords, const BmVector<int>& vCodes,
                                   ByGroupVerdict& v)
try {
    const int32_t iFirstRow = static_cast<int32_t>(p.iFirstRow);
    // A main side that already has a message, even a mere note, is not checked further. The old
    // flag is combined after the call, so the call always runs here, and a flag that was already
    // false cannot become true again.
    if (v.sMain.GetIsEmpty())
        v.bMain = p.pDataManager->VerifyCohortData(vRecords, lNumAdjGroups, v.sMain, p.iCohortNumber, false,
                                                   iFirstRow) &&
                  v.bMain;
    if (!v.sMain.GetIsEmpty()) {
        ProcessCohortError(vCodes, v.sMain, 0, 0);
        p.bAllClean = false;
    }
    if (p.bBoth) {
        // Unlike the main side, the delay side is checked even if it has a message already, and
        // the new text is added to it.
        v.bDelay = p.pDataManager->VerifyCohortData(vRecords, lNumAdjGroups, v.sDelay, p.iCohortNumber, true,
                                                    iFirstRow) &&
                   v.bDelay;
        if (!v.sDelay.GetIsEmpty()) {
            // The -1 leaves the model name out of the label: the text stands for the delay side as
            // a whole.
            ProcessCohortError(vCodes, v.sDelay, 1, -1);
            p.bAllClean = false;
        }
    }
} catch (BmException& e) {
    e.AddCallpath("VerifyByGroupData()", "bmReadData");
    throw;
}

// The by-group's entries and combinations: the delay side first, then the main side.
void bmReadData::AddByGroupEntries(VerifyPass& p, const BmVector<int>& vCodes, const ByGroupVerdict& v)
try {
    auto addEntries = [&](bool bFlag, const BmString& sText, int iDelayIndex) {
        for (int m = 0; m < p.iModels; ++m) {
            vbCohortGoodToUse.AddElement(bFlag);
            vsCohortMessages.AddElement(sText);
            // The combination is the by-variable codes, then the delay index, then the model
            // index, each only where the run has it. Codes 2 and 5 with 3 models give 2,5,0,0 to
            // 2,5,0,2 for the delay side and 2,5,1,0 to 2,5,1,2 for the main side.
            BmVector<int> vCombination(vCodes);
            if (iDelayIndex >= 0) vCombination.AddElement(iDelayIndex);
            if (p.iModels > 1) vCombination.AddElement(m);
            p.combos.AddCombination(vCombination);
        }
    };
    if (p.bBoth) {
        addEntries(v.bDelay, v.sDelay, 0);
        addEntries(v.bMain, v.sMain, 1);
    } else if (p.bCustomFormats) {
        // The entries of the cluster formats share one combination of codes; only their order
        // tells the formats apart.
        for (int f = 0; f < p.iNumFormats; ++f) {
            vbCohortGoodToUse.AddElement(v.bMain);
            vsCohortMessages.AddElement(v.sMain);
            p.combos.AddCombination(vCodes);
        }
    } else {
        addEntries(v.bMain, v.sMain, -1);
    }
} catch (BmException& e) {
    e.AddCallpath("AddByGroupEntries()", "bmReadData");
    throw;
}

// Completes the pass once all by-groups are known: checks the settings that need totals, sets the
// precision of the independent variable, hands the results to the calculation handler and closes
// the input. Checks that can raise a notification come before the hand-over, so the handler does
// not receive the results of a refused input.
void bmReadData::FinishVerification(VerifyPass& p, BmString& sMessage)
try {
    bmSession& s = p.s;
    // An empty selection list selects every cohort.
    const int64_t iSelected = s.GetUserSelectedUseCohortSize() == 0 ? p.iByGroups : s.GetNumSelectedCohorts();
    // The threshold is applied to the selected by-groups, while the question quotes the number of
    // entries, which is larger when by-groups have several models, sides or formats.
    if (iSelected > 100) {
        sNAGMessage << "The number of cohorts found in your data file is " << static_cast<long long>(p.iEntryCount)
                    << ".  Bendmark will be able to analyze your data, but the analysis could take a while.  Do you "
                       "wish to continue?";
        iNAGMsgType = 4;
    }

    bmSession& handlerSession = formatSession();
    const double dShift = handlerSession.GetDouble(bmSession::SHIFT_DATA_POINTS);
    // The shift is compared with the largest gap between neighbouring values. Without two records
    // in any by-group there is no gap, and the test is left out.
    if (p.bHasInterval && dShift > p.dMaxInterval) {
        sMessage << "Error with shift value: The shift value cannot be larger than the largest independent variable "
                    "interval.";
        BmException::GenerateNotificationf("%s", "VerifyDelayRateCalc()", sMessage.GetCString());
    }
    BmString sShift;
    sShift.printf("%.6f", dShift);
    // Values and shift are both considered, since a value moved by the shift can need more
    // decimals than the data have.
    const int iPrecision = std::max(p.iMaxDecimals, GetPrecision(sShift.GetCString()));
    s.SetInt(bmSession::INDEP_VAR_PRECISION, iPrecision);
    // The handler may work with a session of its own; both must then show the independent variable
    // with the same number of decimals.
    if (&handlerSession != &s) handlerSession.SetInt(bmSession::INDEP_VAR_PRECISION, iPrecision);

    const int iInnerCategories = CountInnerCategories(p, sMessage);
    // A verification can run without a calculation handler. The tables of this object are filled
    // all the same.
    if (pCalcHandler != nullptr) {
        pCalcHandler->SetMaxByGroupNumObs(static_cast<int16_t>(p.iMaxObs));
        pCalcHandler->SetMinByGroupNumObs(static_cast<int16_t>(p.iMinObs));
        pCalcHandler->SetValidCohorts(vbCohortGoodToUse, vsCohortMessages);
        pCalcHandler->SetupComparisonVector(iInnerCategories, &p.combos, false);
        pCalcHandler->SetCombos(&p.combos);
    }
    CloseInputFile();

    if (p.iBlankLines > 0) {
        BmVector<BmString> vBlank;
        vBlank.AddElement("Blank Lines");
        BmString sCount;
        sCount << p.iBlankLines << " blank lines were skipped";
        vBlank.AddElement(sCount);
        vvsGeneralErrors.AddElement(vBlank);
    }
} catch (BmException& e) {
    e.AddCallpath("FinishVerification()", "bmReadData");
    throw;
}

// The categories of the inner-most by-variable that a pairwise comparison compares: the leading
// combinations that share the outer by-variables' codes with the first. 0 without a pairwise
// comparison.
int bmReadData::CountInnerCategories(VerifyPass& p, BmString& sMessage)
try {
    int iInnerCategories = 0;
    if (p.s.GetInt(bmSession::COMPARISON_TYPE) != bmSession::COMPARE_PAIRWISE) return iInnerCategories;
    if (p.combos.GetNumCombinations() < 2) {
        sMessage << "Only one cohort in data file.  You can not compare a cohort to itself.";
        BmException::GenerateNotificationf("%s", "VerifyDelayRateCalc()", sMessage.GetCString());
    }
    // With a single by-variable no outer code is left to compare, so all combinations count as one
    // group.
    const int iOuter = p.s.GetNumByVars() - 1;
    const BmVector<int> vFirst = p.combos.GetCombination(0);
    for (int i = 0; i < p.combos.GetNumCombinations(); ++i) {
        const BmVector<int> vThis = p.combos.GetCombination(i);
        bool bSame = true;
        for (int j = 0; bSame && j < iOuter; ++j)
            bSame = vThis.GetElement(static_cast<uint32_t>(j)) == vFirst.GetElement(static_cast<uint32_t>(j));
        // Stops at the first difference, because only the unbroken run at the start is wanted; a
        // later group with the same outer codes would not be counted.
        if (!bSame) break;
        ++iInnerCategories;
    }
    // The first combination matches itself, so a count of 1 means that there is nothing to compare
    // it with.
    if (iInnerCategories <= 1) {
        sMessage << "You cannot test for pairwise differences when the inner-most by variable only has one category.";
        BmException::GenerateNotificationf("%s", "VerifyDelayRateCalc()", sMessage.GetCString());
    }
    return iInnerCategories;
} catch (BmException& e) {
    e.AddCallpath("CountInnerCategories()", "bmReadData");
    throw;
}

// ---- record field checks ----

void bmReadData::VerifyCohortFieldValues(const bmByGroupRecords& vRecords, BmString& sMessage, bool& bGoodToUse,
                                         int /*iCohortNumber*/, int& iMaxDecimals, double& dMaxInterval,
                                         bool& bHasInterval, int iResponsePos, int iIndepPos, int iSEPos,
                                         int64_t iFirstRow)
try {
    const BmString sMissing = missingText();
    const bool bSE = session().GetInt(bmSession::HETER_ERRORS) == bmSession::HETER_STD_ERRORS && iSEPos > 0;
    ResponseFlags response;
    SEFlags se;
    bool bIndepMissing = false;
    bool bIndepNonNumeric = false;
    double dSum = 0.0;
    BmString sDataFile;
    session().GetString(bmSession::STR_DATA_FILE, &sDataFile);
    // A short line is an error of the data file: the message names the file and the line.
    auto checkPosition = [&sDataFile](const char* sWhat, int iPos, const bmDataRecord& record, int64_t iRow) {
        if (iPos > static_cast<int>(record.GetNumElements())) {
            BmString sText;
            sText << "The " << sWhat << " variable location ( " << iPos
                  << " ) is beyond the end of the vvCohortRecord row length ( "
                  << static_cast<int>(record.GetNumElements()) << " ): data line "
                  << static_cast<long long>(iRow + 1) << " (counting the lines that hold data) of the data file \""
                  << sDataFile << "\" has too few fields.";
            BmGenerateException(sText.GetCString(), "bmCalculationHandler");
        }
    };
    // The lines of the records as an editor counts them, when these are the records read last.
    const bool bLinesKnown = m_vRecordFileLines.size() == vRecords.GetNumElements();
    for (uint32_t i = 0; i < vRecords.GetNumElements(); ++i) {
        const bmDataRecord& record = vRecords.GetElement(i);
        const int64_t iRow = iFirstRow + i;
        // 0 stands for an unknown line.
        m_iCheckedLine = bLinesKnown ? m_vRecordFileLines[i] : 0;
        m_iPreviousLine = bLinesKnown && i > 0 ? m_vRecordFileLines[i - 1] : 0;
        if (iResponsePos > 0) {
            checkPosition("response", iResponsePos, record, iRow);
            VerifyResponseVariable(record.GetElement(static_cast<uint32_t>(iResponsePos - 1)), sMissing, iRow,
                                   iResponsePos - 1, sMessage, bGoodToUse, response, dSum);
        }
        if (iIndepPos > 0) {
            checkPosition("independent", iIndepPos, record, iRow);
            BmString sPrevious;
            const BmString* pPrevious = nullptr;
            if (i > 0) {
                const bmDataRecord& previous = vRecords.GetElement(i - 1);
                // The previous record can be shorter than this one. A null pointer then tells the
                // check that there is no neighbour to compare with.
                if (iIndepPos <= static_cast<int>(previous.GetNumElements())) {
                    sPrevious = previous.GetElement(static_cast<uint32_t>(iIndepPos - 1));
                    pPrevious = &sPrevious;
                }
            }
            VerifyIndependentVariable(record.GetElement(static_cast<uint32_t>(iIndepPos - 1)), iRow, iIndepPos - 1,
                                      sMessage, bGoodToUse, iMaxDecimals, dMaxInterval, bHasInterval, pPrevious,
                                      bIndepMissing, bIndepNonNumeric);
        }
        if (bSE) {
            checkPosition("standard error", iSEPos, record, iRow);
            VerifyStandardError(record.GetElement(static_cast<uint32_t>(iSEPos - 1)), sMissing, iRow, iSEPos - 1,
                                sMessage, bGoodToUse, se);
        }
    }
    // Tested only if nothing else refused the by-group. The assignment replaces the earlier note
    // on zero counts, which would promise a run that does not take place: counts 0, 0, 0 are
    // refused, whereas 0, 3, 0 keep the note and remain usable.
    if (bGoodToUse && response.bZeroCount && dSum == 0.0) {
        bGoodToUse = false;
        sMessage = "  Bendmark cannot process cohorts where all of the counts are zero.  Bendmark will not analyze "
                   "cohorts that have this error.";
    }
} catch (BmException& e) {
    e.AddCallpath("VerifyCohortFieldValues()", "bmReadData");
    throw;
}

// Tests one dependent value against the needs of the model. The tests go from the general to the
// special and each hit returns, so a record gives at most one message and the later tests can rely
// on a present, readable number.
void bmReadData::VerifyResponseVariable(BmString sField, const BmString& sMissing, int64_t iRow, int iCol,
                                        BmString& sMessage, bool& bGoodToUse, ResponseFlags& flags, double& dSum)
try {
    const bmSession& s = session();
    double dValue = 0.0;
    const bool bNumber = IsANumber(dValue, sField.GetCString(), s.GetThousandSeparatorChar(),
                                   s.GetDecimalSeparatorChar(), true);
    // An infinite or NaN value would spoil the sum for the rest of the by-group, and the sum has
    // to show whether all counts are zero.
    if (std::isfinite(dValue)) dSum += dValue;
    const int32_t iDepType = s.GetInt(bmSession::DEP_VAR_TYPE);
    const bool bFromCounts = s.GetBool(bmSession::DEP_VAR_CALCULATED);
    const bool bLogLinear = s.GetBool(bmSession::LOG_LINEAR);
    const int32_t iHeter = s.GetInt(bmSession::HETER_ERRORS);
    if (sField == " " || sField == sMissing) {
        bGoodToUse = false;
        if (!flags.bMissing) {
            flags.bMissing = true;
            sMessage << "  Bendmark cannot process records with missing dependent variable values.  Bendmark will not "
                        "analyze by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
        return;
    }
    if (!bNumber) {
        bGoodToUse = false;
        // This message is not limited to the first case: each unreadable value is listed with its
        // own text and row, on a line of its own.
        sMessage << "  Bendmark encountered a dependent variable value that does not match the expected format defined "
                    "by the Thousands and Decimal separators.  Bendmark will not analyze by-groups that have this error."
                 << "  Value: \"" << BmShortened(sField) << "\"";
        AppendRowSuffix(sMessage, iRow, iCol, true);
        return;
    }
    const bool bCountLike = iDepType == bmSession::DEP_COUNT || (iDepType == bmSession::DEP_CRUDE_RATE && bFromCounts);
    const bool bLogScale = iHeter == 4 || iHeter == 1 || (iHeter == 0 && bLogLinear);
    // A zero count on a log scale is no reason to refuse the by-group: the text is only a note,
    // and bGoodToUse stays as it is. The flag also feeds the all-zero test in
    // VerifyCohortFieldValues. This case has to come before the general refusal of zeros in
    // log-linear runs just below.
    if (dValue == 0.0 && bCountLike && bLogScale) {
        if (!flags.bZeroCount) {
            sMessage << "  There are records with a value of zero for count.  0.5 will be " << kZeroCountAddedNote
                     << " value.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
        flags.bZeroCount = true;
        return;
    }
    // For values that are not counts no replacement is made, and the logarithm of 0 does not
    // exist.
    if (dValue == 0.0 && bLogLinear) {
        bGoodToUse = false;
        if (!flags.bZero) {
            flags.bZero = true;
            sMessage << "  Bendmark cannot process records with dependent variable = 0.  Bendmark will not analyze "
                        "by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
        return;
    }
    if (dValue < 0.0 && iDepType == bmSession::DEP_COUNT) {
        bGoodToUse = false;
        if (!flags.bNegative) {
            flags.bNegative = true;
            sMessage << "  Bendmark cannot process records where the dependent variable is a COUNT and is negative.  "
                        "Bendmark will not analyze by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
        return;
    }
    // Only rates read from the file are tested here.
    if (dValue < 0.0 && !bFromCounts &&
        (iDepType == bmSession::DEP_CRUDE_RATE || iDepType == bmSession::DEP_AGE_ADJUSTED_RATE)) {
        bGoodToUse = false;
        if (!flags.bNegative) {
            flags.bNegative = true;
            sMessage << "  Bendmark cannot process records where the dependent variable is a Crude or Age-Adjusted rate "
                        "and is negative.  Bendmark will not analyze by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
        return;
    }
    // Reached by negative values that the cases above let through, for example percents. They are
    // acceptable on a linear scale but have no logarithm.
    if (dValue < 0.0 && bLogLinear) {
        bGoodToUse = false;
        if (!flags.bNegativeLog) {
            flags.bNegativeLog = true;
            sMessage << "  Bendmark cannot process records when the dependent variable is less than 0 for Log Linear "
                        "analyses.  Bendmark will not analyze by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
    }
} catch (BmException& e) {
    e.AddCallpath("VerifyResponseVariable()", "bmReadData");
    throw;
}

// Checks one independent value by itself, through its format and against the value of the record
// before it. It also collects the largest step and the largest number of decimals, which
// FinishVerification needs for the shift and the precision.
void bmReadData::VerifyIndependentVariable(BmString sField, int64_t iRow, int iCol, BmString& sMessage,
                                           bool& bGoodToUse, int& iMaxDecimals, double& dMaxInterval,
                                           bool& bHasInterval, const BmString* pPrevious, bool& bMissingReported,
                                           bool& bNonNumericReported)
try {
    const bmSession& s = session();
    // sField is rewritten further down, while the comparison, the messages and the precision need
    // the text as it stood in the file.
    const BmString sOriginal(sField);
    BmString sTrimmed(sField);
    sTrimmed.Deblank();
    if (sTrimmed.GetIsEmpty()) {
        bGoodToUse = false;
        if (!bMissingReported) {
            bMissingReported = true;
            sMessage << "  Bendmark cannot process records with no independent variable.  Bendmark will not analyze "
                        "by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
    } else if (!ValidFloat(sField, false)) {
        bGoodToUse = false;
        if (!bNonNumericReported) {
            bNonNumericReported = true;
            sMessage << "  Bendmark cannot process records with independent variable values that are non-numeric.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
        }
    } else {
        const int32_t iIndep = s.GetBMVarPosition(bmSession::VAR_INDEPENDENT);
        if (iIndep >= 1 && iIndep <= s.GetNumVars() && s.GetBMVar(bmSession::VAR_INDEPENDENT)->HasFormat()) {
            const BmFormat* pFormat = s.GetBMVar(bmSession::VAR_INDEPENDENT)->GetFormat();
            const int32_t iLine = independentLine(*pFormat, sField.GetCString());
            // A value that the format lacks is raised as a notification and not added to the
            // by-group's message.
            if (iLine < 0)
                BmException::GenerateNotificationf("\"%s\" is not a valid value for the independent variable.",
                                                   "bmCalculator", sField.GetCString());
            BmString sLabel = pFormat->GetLabel(iLine);
            // The label's number is what the run calculates with, so the label must be numeric
            // too. Labels that mark a value as not used in calculations are exempt.
            if (sLabel.Find("not used in calculations") < 0 && !ValidFloat(sLabel, false)) {
                bGoodToUse = false;
                if (!bNonNumericReported) {
                    bNonNumericReported = true;
                    sMessage << "  Bendmark cannot process by-groups where independent variable values are non-numeric.";
                    AppendRowSuffix(sMessage, iRow, iCol, false);
                }
            }
        }
        double dValue = 0.0;
        IsANumber(dValue, sField.GetCString(), s.GetThousandSeparatorChar(), s.GetDecimalSeparatorChar(), true);
        sField.Clear();
        sField << dValue;
    }
    const double dThis = LeadingNumber(sOriginal);
    if (pPrevious != nullptr) {
        const double dPrevious = LeadingNumber(*pPrevious);
        // The difference is signed: 1990, 1992, 1995 give 2 and 3, and the maximum becomes 3. The
        // first pair is always taken, so that a by-group in descending order starts with its
        // negative step and not with 0.
        const double dDifference = dThis - dPrevious;
        if (!bHasInterval || dDifference > dMaxInterval) {
            dMaxInterval = dDifference;
            bHasInterval = true;
        }
        // Age-adjusted data repeat each value once per age group, so equality is normal there. The
        // flag is shared with the message on empty values: after either of them, no further
        // message of these two kinds is added.
        if (dThis == dPrevious && !bAgeAdjFromCounts && !bMissingReported) {
            bMissingReported = true;
            BmString sCurrent, sPrev;
            sCurrent.printf("%f", dThis);
            sPrev.printf("%f", dPrevious);
            sMessage << "  Bendmark cannot process by-groups where two or more independent variable values are equal."
                     << "  Current Value: " << sCurrent << "  Previous Value: " << sPrev;
            AppendRowSuffix(sMessage, iRow, iCol, false);
            sMessage << "The value \"" << BmShortened(sOriginal) << "\" " << fieldPlace(iCol) << " repeats the value \""
                     << BmShortened(*pPrevious) << "\"" << bmDataInputDetail::OnLineText(m_iPreviousLine)
                     << ".  Give each value of the independent variable once per cohort, in ascending order.  ";
        }
    }
    const int iDecimals = GetPrecision(sOriginal.GetCString());
    if (iDecimals > iMaxDecimals) iMaxDecimals = iDecimals;
} catch (BmException& e) {
    e.AddCallpath("VerifyIndependentVariable()", "bmReadData");
    throw;
}

// Checks one standard error: it must be present, numeric, finite and greater than 0.
void bmReadData::VerifyStandardError(BmString sField, const BmString& sMissing, int64_t iRow, int iCol,
                                     BmString& sMessage, bool& bGoodToUse, SEFlags& flags)
try {
    const bmSession& s = session();
    BmString sStandard(sField);
    // The copy is brought to the notation that LeadingNumber and ValidFloat read. The comparison
    // with the missing text uses the field as read, because the conversion could change that text.
    StandardizeNumberString(sStandard, s.GetThousandSeparatorChar(), s.GetDecimalSeparatorChar());
    const double dValue = LeadingNumber(sStandard);
    if (sField == sMissing) {
        bGoodToUse = false;
        if (!flags.bMissing) {
            flags.bMissing = true;
            sMessage << "  Bendmark cannot process records with missing standard error values.  Bendmark will not "
                        "analyze by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow + 1, iCol + 1, false);
        }
        return;
    }
    BmString sCheck(sStandard);
    // "1e999" passes the character check but has no finite value.
    if (!ValidFloat(sCheck, false) || !std::isfinite(dValue)) {
        bGoodToUse = false;
        if (!flags.bNotNumeric) {
            flags.bNotNumeric = true;
            sMessage << "  Bendmark cannot process records when the standard error value is not numeric.  Bendmark will "
                        "not analyze by-groups that have this error."
                     << "  Value: \"" << BmShortened(sField) << "\"";
            AppendRowSuffix(sMessage, iRow + 1, iCol + 1, false);
        }
        return;
    }
    // Zero is refused as well as negative values, so a column filled with 0 for unknown errors
    // does not pass.
    if (dValue <= 0.0) {
        bGoodToUse = false;
        if (!flags.bNotPositive) {
            flags.bNotPositive = true;
            sMessage << "  Bendmark cannot process records with weight variable <= 0.  Bendmark will not analyze "
                        "by-groups that have this error.";
            AppendRowSuffix(sMessage, iRow, iCol, false);
            // The stored text above counts from 0; the user looks for a column by its name.
            sMessage << "The standard error \"" << BmShortened(sField) << "\" " << fieldPlace(iCol)
                     << " is not greater than 0.  Standard errors must be greater than 0: correct the value in the "
                        "data file, or exclude the cohort.  ";
        }
    }
} catch (BmException& e) {
    e.AddCallpath("VerifyStandardError()", "bmReadData");
    throw;
}

// Describes where the value being checked stands: column name, cohort, line and data file. It
// relies on what VerifyByGroup and VerifyCohortFieldValues have noted for the current record, so
// it is meaningful only during the field checks.
BmString bmReadData::fieldPlace(int iCol)
{
    bmSession& s = session();
    // iCol counts from 0. A column outside the session's variables gives an empty name, so
    // building an error message does not fail itself.
    const bmVariable* pVar = iCol >= 0 && iCol < s.GetNumVars() ? s.GetVar(static_cast<int16_t>(iCol)) : nullptr;
    BmString sDataFile;
    s.GetString(bmSession::STR_DATA_FILE, &sDataFile);
    BmString sPlace;
    sPlace << "in the column \"" << (pVar != nullptr ? pVar->GetName() : "") << "\"";
    if (m_pCheckedCodes != nullptr) sPlace << " of the cohort \"" << GetCohortLabel_Test(*m_pCheckedCodes) << "\"";
    sPlace << bmDataInputDetail::OnLineText(m_iCheckedLine) << " of the data file \"" << sDataFile << "\"";
    return sPlace;
}
