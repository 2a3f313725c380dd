// bmReadData: the data-file reader of one analysis: verification of a run's input, then one by-group at a time.
#pragma once

#include "datainput/bmByGroupSource.h"
#include "datainput/bmRecords.h"
#include "foundation/BmLineReader.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "session/bmSession.h"

#include <cstdint>
#include <memory>

// The words of the reader's note that a zero count gets 0.5 added. A by-group whose message is
// no more than that note is still fitted; the run recognises the note by these words.
inline constexpr const char kZeroCountAddedNote[] = "added to each zero count";
#include <vector>

class bmCalcHandler;
class bmCombos;
class bmCohortDataManager;

// How the reader reads lines (the same everywhere, in the run and in every check):
// - Plain and gzip input go through one line reader: a line is read whole, its line end
//   and carriage returns removed. Positions are byte offsets (uncompressed for gzip).
// - A line is blank when nothing but bytes 0x01..0x20 remain; a blank line is counted
//   toward its by-group's lines and gives no record.
// - The header (session bool slot 16) is the first non-blank line; the blank lines
//   before it are skipped with it.
// - A by-group ends at the first line whose by-variable codes differ; that line is kept
//   back for the next by-group instead of seeking back in the file.
// - The excluded last data point (bool slot 68) is one record: the by-group's last used
//   record. Its line index within the by-group is kept, so that every reading step skips
//   exactly that line whatever blank or unused lines follow it.
// - Cohort entries that share a by-group read its lines from a cache of the last
//   by-group read, so a compressed file is never decompressed twice.
class bmReadData : public bmByGroupSource {
public:
    // The output file and the engine keep a by-group's number of observations in 16 bits;
    // a variance-covariance matrix has one row and one column per observation.
    static constexpr int64_t kMaxObservations = 32767;

    using bmCohortErrorList = BmVector<BmVector<BmString>>;
    using bmAgeAdjClusterTable = std::vector<std::vector<std::vector<double>>>;

    bmReadData();
    bmReadData(bmSession* pSession, bmCalcHandler* pCalcHandler);
    bmReadData(const bmReadData&) = delete;
    bmReadData& operator=(const bmReadData&) = delete;
    // Closes the input.
    ~bmReadData() override;

    void Init();
    void Setup(bmSession* pSession);

    // ---- input file ----
    void OpenInputFile(bool bSkipHeader) override;
    void SkipColHeaderLine();
    // Reads one line. With bEOFBeforeRead the result is true when no line was left to
    // read (the line is then empty); otherwise it is true also when the line read was
    // the last one. The position is that of the line's first byte.
    bool ReadLineFromInputFile(BmString& sLine, bool bEOFBeforeRead, int64_t& iPosition);
    void CloseInputFile() override;
    void ResetDataFile();
    int GetPercentageFileReadComplete(BmString sLine);
    bool GetIsGzFile() const { return bIsGzFile; }
    bool GetIsExcelFile() const { return bIsExcelFile; }
    const char* GetDataFileName() const { return sDataFileName.GetCString(); }

    // ---- cohort-entry tables ----
    bool GetIsCohortGoodToUse(int i) const;
    BmString GetCohortMessage(int i) const;
    BmVector<bool> GetCohortGoodToUseVector() const { return vbCohortGoodToUse; }
    int GetNumCohortFlags() const { return static_cast<int>(vbCohortGoodToUse.GetNumElements()); }
    BmVector<int32_t> GetCohortLineCounts() const { return vlCohortLineCounts; }
    BmVector<int64_t> GetCohortStartPositions() const { return vlCohortStartPositions; }
    void GetJumpAndCRFlags(int iEntry, bool& bIsJump, bool& bIsCR) const;
    const char* GetWarningMessage() const { return sWarningMessage.GetCString(); }
    const char* GetNAGMessage() const { return sNAGMessage.GetCString(); }
    int GetNAGMsgType() const { return iNAGMsgType; }
    bmCohortErrorList GetAllCohortErrors() const { return vvsCohortErrors; }
    bmCohortErrorList GetAllGeneralErrors() const { return vvsGeneralErrors; }
    bmByGroupRecords GetByGroupRecords() const { return vvsByGroupRecords; }
    int32_t GetNumAdjGroups() const { return lNumAdjGroups; }
    bool GetAgeAdjFromCounts() const { return bAgeAdjFromCounts; }
    // Cohort entries that one by-group gives in this session.
    int GetEntriesPerByGroup() const;

    // ---- variance-covariance matrix ----
    void LoadVarianceCovarianceMatrix();
    // Loaded once, when the reader is set up, and never changed after: the run's tasks read it in place.
    const BmVector<BmVector<double>>& GetVarianceCovarianceMatrix() const { return vvdVarCovMatrix; }

    // ---- reading for the run ----
    void ReadData(int& iByGroupIndex);
    void ReadDataAndCalcRates(int& iByGroupIndex, bmAgeAdjClusterTable& vvvdYearAgeAdjData);
    void ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(bmByGroupRecords vBlock, double& dTotalCount,
                                                          double& dTotalPop, double& dRate, double& dSE,
                                                          double& dByGroupPopTotal);
    void ReadDataAndCalcRates_BuildResultRow(bmByGroupRecords vBlock, double dRate, double dSE, double dTotalCount,
                                             double dTotalPop);
    void ComparabilityRatioAdjustment();

    // ---- records of the data file ----
    // The by-group reader of the verification: fills the entry tables and the session's
    // excluded last points. iUnused is accepted and not used.
    void ReadInNextCohort(bmByGroupRecords& vRecords, bool& bEOF, int& iLineCount, int& iBlankLineCount,
                          BmVector<int>& vCodes, int iUnused);
    // The by-group source of the age-group compression: the same records, no tables.
    void ReadInNextCohort(bmByGroupRecords& vRecords, bool& bEndOfData) override;
    int32_t ComputeNumberOfCohorts() override;
    void ProcessDataRecord(BmString sLine, bmByGroupRecords& vRecords);
    bool LineShouldBeIncluded(const BmString& sLine);
    // Removes characters that cannot be part of a number and a second decimal point;
    // an exponent is accepted only after a decimal point (1.5e3, not 2e5); a text with
    // an exponent letter is rewritten in fixed notation with ten decimals.
    bool ValidFloat(BmString& sValue, bool bUnused);
    // Splits a data line on the session's delimiter, text between double quotes kept whole.
    BmVector<BmString> SplitLine(const BmString& sLine) const;

    // ---- by-variable codes ----
    BmVector<int> GetByCodes(const BmString& sLine);

    // ---- run input verification ----
    bool VerifyDelayRateCalc(BmString& sMessage);
    void ProcessCohortError(BmVector<int> vCodes, BmString sMessage, int iIsDelay, int iModel);
    BmString GetCohortLabel_Test(BmVector<int> vCodes);
    int DetermineNumGroupVarCats(const bmByGroupRecords& vRecords);

    // ---- record field checks ----
    // iFirstRow: the 0-based position among all data records of the by-group's first record.
    void VerifyCohortFieldValues(const bmByGroupRecords& vRecords, BmString& sMessage, bool& bGoodToUse,
                                 int iCohortNumber, int& iMaxDecimals, double& dMaxInterval, bool& bHasInterval,
                                 int iResponsePos, int iIndepPos, int iSEPos, int64_t iFirstRow);

    // ---- formats built from the data ----
    bool BuildFormat(const bmByGroupRecords& vRecords, BmVector<int> vCodes, int iColumn, bmVariable* pVariable,
                     BmString& sMessage, const char* sRoleWord, int iCohortNumber);
    bool BuildFormat_AgeAdjRateCalc(const bmByGroupRecords& vRecords, BmVector<int> vCodes, int iIndepColumn,
                                    bmVariable* pIndepVar, int iAdjColumn, bmVariable* pAdjVar, BmString& sMessage,
                                    int iCohortNumber);
    void BuildByVarFormat(const BmVector<BmVector<int>>& vAllCodes, bmSession* pSession);
    static void DisplayVectorContents(const BmVector<BmString>& vValues, BmString& sMessage, const char* sSeparator);
    static void DisplayVectorContents(const BmVector<int>& vValues, BmString& sMessage, const char* sSeparator);

    // ---- whole-file check ----
    bool VerifyInputFile(bmSession* pSession, BmString& sMessage, BmProgressInterface* pProgress);

private:
    struct ResponseFlags {
        bool bMissing = false;
        bool bZeroCount = false;
        bool bZero = false;
        bool bNegative = false;
        bool bNegativeLog = false;
    };
    struct SEFlags {
        bool bMissing = false;
        bool bNotNumeric = false;
        bool bNotPositive = false;
    };
    void VerifyResponseVariable(BmString sField, const BmString& sMissing, int64_t iRow, int iCol, BmString& sMessage,
                                bool& bGoodToUse, ResponseFlags& flags, double& dSum);
    void VerifyIndependentVariable(BmString sField, int64_t iRow, int iCol, BmString& sMessage, bool& bGoodToUse,
                                   int& iMaxDecimals, double& dMaxInterval, bool& bHasInterval,
                                   const BmString* pPrevious, bool& bMissingReported, bool& bNonNumericReported);
    void VerifyStandardError(BmString sField, const BmString& sMissing, int64_t iRow, int iCol, BmString& sMessage,
                             bool& bGoodToUse, SEFlags& flags);

    // The steps of VerifyDelayRateCalc, over the state of one pass and the verdict of one by-group.
    struct VerifyPass;
    struct ByGroupVerdict;
    void ClearVerification(BmString& sMessage);
    void SetUpVerification(VerifyPass& p);
    // Reads the next by-group with records (none at the end); the number of records trimmed.
    uint32_t ReadVerifiedByGroup(VerifyPass& p, bmByGroupRecords& vRecords, BmVector<int>& vCodes, bool& bEOF);
    uint32_t TrimExcludedBlock(const VerifyPass& p, bmByGroupRecords& vRecords);
    void VerifyByGroup(VerifyPass& p, const bmByGroupRecords& vRecords, const BmVector<int>& vCodes,
                       BmString& sMessage);
    void CheckObservationsNeeded(const VerifyPass& p, int32_t iN, int iIndex, ByGroupVerdict& v);
    void CheckUserExclusion(const VerifyPass& p, int iIndex, ByGroupVerdict& v, BmString& sMessage);
    void VerifyByGroupData(VerifyPass& p, const bmByGroupRecords& vRecords, const BmVector<int>& vCodes,
                           ByGroupVerdict& v);
    void AddByGroupEntries(VerifyPass& p, const BmVector<int>& vCodes, const ByGroupVerdict& v);
    int CountInnerCategories(VerifyPass& p, BmString& sMessage);
    void FinishVerification(VerifyPass& p, BmString& sMessage);

    bmSession& session() const;
    // The session whose by-variable formats hold the text codes: the handler's when there is one.
    bmSession& formatSession() const;
    BmString missingText() const;
    char delimiterChar() const;
    bool isBlankLine(const BmString& sLine) const;
    int modelMultiplier() const;
    int delayMultiplier() const;
    int realByVarCount() const;
    void positionInput(int64_t iPosition);
    // ReadLineFromInputFile without the position: asking a plain file for its position
    // costs a system call per line, which only the by-group reader needs.
    bool nextLine(BmString& sLine);
    void entryLines(int iEntry, BmVector<BmString>& vLines, int32_t& iExcludedLine);
    void readByGroup(bmByGroupRecords& vRecords, bool& bEOF, int& iLineCount, int& iBlankLineCount,
                     BmVector<int>& vCodes, bool bKeepTables);
    // The excluded last point of age-group data read with rates from counts: the last
    // year's block of the by-group's records (the excluded line is its last age group)
    // gets the age-adjusted rate and standard error, computed as the run computes the
    // rate of every year it reads.
    void setExcludedAgeAdjustedPoint(const bmByGroupRecords& vRecords, LastYValue& value);
    // Whether the run takes the lines' fields as they stand rather than computing each
    // line's rate, proportion or percent from its count and population.
    bool readsRawRecords() const;
    // The rate, proportion or percent of one cleaned line with a count and a population,
    // and its standard error (missing: -1e30), as the run computes every year's value.
    void rateFromCounts(const bmDataRecord& record, double& dRate, double& dSE) const;
    // The excluded last point of data read with rates from counts (one line a year): the
    // last line's computed value and standard error, in the texts of the run's records.
    void setExcludedCountRatePoint(const bmDataRecord& last, LastYValue& value) const;
    void mapIndependentValue(const BmString& sValue, double& dX, const char* sMessage, const char* sSource) const;
    bool readSessionNumber(const BmString& sText, double& dValue) const;
    void bindSession(bmSession* pSession);
    BmString cleanToken(BmString sToken, bool bTrim) const;
    // Lookup tables of a format, so that a value's line is found without scanning the
    // format: the whole-file check gives a by-variable one line per by-group and the
    // independent variable one line per independent value, and a scan per data line would
    // make reading quadratic in the number of by-groups or in a by-group's length.
    struct FormatIndex;
    FormatIndex& formatIndex(std::unique_ptr<FormatIndex>& pSlot, const BmFormat& format) const;
    FormatIndex& byVarIndex(int iVar, const BmFormat& format) const;
    // The line of a value text, as BmFormat::GetIndexFromValue, of by-variable iVar's format
    // and of the independent variable's format.
    int32_t byVarLine(int iVar, const BmFormat& format, const char* sValue) const;
    int32_t independentLine(const BmFormat& format, const char* sValue) const;

    bmSession* pSession = nullptr;
    bmCalcHandler* pCalcHandler = nullptr;
    BmString sDataFileName;
    BmLineReader fInputFile;
    BmString sVarCovFileName;
    BmVector<BmVector<double>> vvdVarCovMatrix;
    bool bIsGzFile = false;
    bool bIsExcelFile = false;
    BmString sWarningMessage;
    BmString sNAGMessage;
    int iNAGMsgType = -1;
    BmVector<bool> vbCohortGoodToUse;
    BmVector<BmString> vsCohortMessages;
    BmVector<int32_t> vlCohortLineCounts;
    bmCohortErrorList vvsCohortErrors;
    bmCohortErrorList vvsGeneralErrors;
    bmByGroupRecords vvsByGroupRecords;
    BmVector<int64_t> vlCohortStartPositions;
    int lNextCohortIndex = 0;
    bool bAgeAdjFromCounts = false;
    int32_t lNumAdjGroups = 0;

    // Line index within its by-group of each entry's excluded last point, -1 for none.
    BmVector<int32_t> vlCohortExcludedLines;
    // A line read past the end of a by-group, handed out by the next read.
    bool m_bHasPendingLine = false;
    BmString m_sPendingLine;
    int64_t m_iPendingPosition = 0;
    // Lines read from the data file as an editor counts them (0 after a seek: not known), the line
    // handed out last, that of the pending line, and those of the records of the by-group read last.
    int64_t m_iFileLine = 0;
    bool m_bFileLineKnown = true;
    int64_t m_iLastFileLine = 0;
    int64_t m_iPendingFileLine = 0;
    std::vector<int64_t> m_vRecordFileLines;
    // What the field checks name beside their stored texts: the by-group's codes and the
    // lines of the record checked and of the one before it.
    const BmVector<int>* m_pCheckedCodes = nullptr;
    int64_t m_iCheckedLine = 0;
    int64_t m_iPreviousLine = 0;
    // Where a checked field is: its column by name, the cohort, the line and the file.
    BmString fieldPlace(int iCol);
    // The lines of the by-group read last by the run, by its start position.
    int64_t m_iCachedStart = -1;
    BmVector<BmString> m_vCachedLines;
    int32_t m_iCachedExcluded = -1;
    // One lookup table per by-variable and one for the independent variable, rebuilt when
    // their format changes.
    mutable std::vector<std::unique_ptr<FormatIndex>> m_vByVarIndex;
    mutable std::unique_ptr<FormatIndex> m_pIndependentIndex;
};
