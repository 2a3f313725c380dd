// bmTable: one fitted model of a cohort or comparison, with its output-file record.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "results/bmResultValues.h"

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/BmUnitTestRecorder.h"
#include "models/BaseBMRegModel_ModelOutput.h"

class bmSession;
class bmAAPCRanges;

class bmTable {
public:
    // Statistics slots.
    enum BMTblDoubles : int {
        BIC = 0,
        CMSE = 1,
        SSE = 2,
        UDF = 3,
        JUMP_VALUE = 4,
        JUMP_SE = 5,
        JUMP_LOCATION = 6,
        JUMP_STAT = 7,
        JUMP_PVALUE = 8,
        JUMP_LOWER_CI = 9,
        JUMP_UPPER_CI = 10,
        COMP_RATIO = 11,
        COMP_SE = 12,
        COMP_STAT = 13,
        COMP_PVALUE = 14,
        COMP_LOWER_CI = 15,
        COMP_UPPER_CI = 16,
        COMP_IS_SIG = 17,
        JUMP_IS_SIG = 18,
        BIC3 = 19,
        WBIC = 20,
        MBIC = 21,
        MAX_BM_WEIGHT = 22,
        NUM_DOUBLES = 23
    };
    // Count slots.
    enum BMTblShorts : int { DF = 0, GINV = 1, NOBS = 2, NPARM = 3, NUM_SHORTS = 4 };
    // Criterion kinds and their statistics slots: 0 -> 0, 1 -> 19, 2 -> 20, 3 -> 21, 4 -> 22.
    enum BICType : int { BIC_STANDARD = 0, BIC_3 = 1, BIC_WEIGHTED = 2, BIC_MODIFIED = 3, BIC_MAX_WEIGHT = 4 };

    bmTable();
    bmTable(const bmTable& other) = default;
    bmTable& operator=(const bmTable& other) = default;
    ~bmTable() = default;

    // 23 statistics and 4 counts, all zero; the three flags to their defaults. Lists,
    // matrices, names and the interval working data are not touched.
    void Init();

    // ---- statistics slots (getters range-checked) ----
    double GetBIC() const;
    double GetCMSE() const;
    double GetSSE() const;
    double GetUDF() const;
    double GetJumpValue() const;
    double GetJumpSE() const;
    double GetJumpLocation() const;
    double GetJumpStat() const;
    double GetJumpPValue() const;
    double GetJumpLowerCI() const;
    double GetJumpUpperCI() const;
    double GetComparabilityRatio() const;
    double GetComparabilitySE() const;
    double GetComparabilityStat() const;
    double GetComparabilityPValue() const;
    double GetComparabilityLowerCI() const;
    double GetComparabilityUpperCI() const;
    bool GetComparabilityIsSig() const;
    bool GetJumpIsSig() const;
    double GetBIC3() const;
    void SetBIC(double d) { setDouble(BIC, d); }
    void SetCMSE(double d) { setDouble(CMSE, d); }
    void SetSSE(double d) { setDouble(SSE, d); }
    void SetUDF(double d) { setDouble(UDF, d); }
    void SetJumpValue(double d) { setDouble(JUMP_VALUE, d); }
    void SetJumpSE(double d) { setDouble(JUMP_SE, d); }
    void SetJumpLocation(double d) { setDouble(JUMP_LOCATION, d); }
    void SetJumpStat(double d) { setDouble(JUMP_STAT, d); }
    void SetJumpPValue(double d) { setDouble(JUMP_PVALUE, d); }
    void SetJumpLowerCI(double d) { setDouble(JUMP_LOWER_CI, d); }
    void SetJumpUpperCI(double d) { setDouble(JUMP_UPPER_CI, d); }
    void SetComparabilityRatio(double d) { setDouble(COMP_RATIO, d); }
    void SetComparabilitySE(double d) { setDouble(COMP_SE, d); }
    void SetComparabilityStat(double d) { setDouble(COMP_STAT, d); }
    void SetComparabilityPValue(double d) { setDouble(COMP_PVALUE, d); }
    void SetComparabilityLowerCI(double d) { setDouble(COMP_LOWER_CI, d); }
    void SetComparabilityUpperCI(double d) { setDouble(COMP_UPPER_CI, d); }
    void SetComparabilityIsSig(double d) { setDouble(COMP_IS_SIG, d); }
    void SetJumpIsSig(double d) { setDouble(JUMP_IS_SIG, d); }
    void SetBIC3(double d) { setDouble(BIC3, d); }
    double GetBICValue(BICType eType) const;
    void SetBICValue(BICType eType, double dNewBICValue);
    // Number of statistics and counts held (23 and 4, more after reading a larger record).
    int GetNumStatistics() const { return static_cast<int>(m_vStats.GetNumElements()); }
    int GetNumCounts() const { return static_cast<int>(m_vCounts.GetNumElements()); }
    double GetStatistic(int i) const;

    // ---- count slots ----
    int16_t GetDF() const;
    int16_t GetGInv() const;
    int16_t GetNObs() const;
    int16_t GetNParm() const;
    void SetDF(int16_t n) { setShort(DF, n); }
    void SetGInv(int16_t n) { setShort(GINV, n); }
    void SetNObs(int16_t n) { setShort(NOBS, n); }
    void SetNParm(int16_t n) { setShort(NPARM, n); }

    // ---- flags and unit-test names ----
    bool GetPassedMADWD() const { return m_bPassedMADWD; }
    void SetPassedMADWD(bool b) { m_bPassedMADWD = b; }
    bool GetSecondModelFlag() const { return m_bSecondModel; }
    void SetSecondModelFlag(bool b) { m_bSecondModel = b; }
    void SetUnitTest(bool bUnitTest, BmString sSuffix, BmString sFolder);
    bool GetUnitTest() const { return m_bUnitTest; }
    const BmString& GetUnitTestSuffix() const { return m_sUnitTestSuffix; }
    const BmString& GetUnitTestFolder() const { return m_sUnitTestFolder; }

    // ---- lists ----
    void AddBendmark(double dValue, double dLower, double dUpper, bool bValidCI);
    void AddLineSegment(const bmLineSegment& segment) { m_vSegments.AddElement(segment); }
    void AddLineSegments(const BmVector<bmLineSegment>& vSegments);
    void AddParallelLineSegments(const BmVector<bmLineSegment>& vSegments);
    void AddSlopeDiff(double dBHat, double dSE, double dZ, double dPZ, bool bValidSE);
    void AddAAPC(double dStart, double dEnd, double dValue, double dLower, double dUpper, bool bValidCI,
                 double dTestStat, double dPValue);
    int GetNumBendmarks() const { return static_cast<int>(m_vBendmarks.GetNumElements()); }
    int GetNumLineSegments() const { return static_cast<int>(m_vSegments.GetNumElements()); }
    int GetNumParallelLineSegments() const { return static_cast<int>(m_vParallelSegments.GetNumElements()); }
    int GetNumSlopeDiffs() const { return static_cast<int>(m_vSlopeDiffs.GetNumElements()); }
    int GetNumAAPCs() const { return static_cast<int>(m_vAAPCs.GetNumElements()); }
    const bmEstValue& GetBendmark(int i) const;
    // Unchecked: the interval computation keeps i below the number of segments minus one.
    bmEstValue& GetBendmarkToChange(int i) { return m_vBendmarks.begin()[i]; }
    const bmLineSegment& GetLineSegment(int i) const;
    bmLineSegment& GetLineSegment(int i);
    const bmLineSegment& GetParallelLineSegment(int i) const;
    const bmBetaCoefficient& GetSlopeDiff(int i) const;
    const bmAAPCValue& GetAAPC(int iIndex) const;
    bmAAPCValue& GetAAPCToChange(int iIndex);
    BmVector<bmAAPCValue> GetAAPCs() const { return m_vAAPCs; }
    void Clear_AAPC_CIs() { m_vAAPCs.RemoveAllElements(); }

    // ---- matrices ----
    const Matrix& GetGraphMatrix() const { return m_mGraph; }
    const Matrix& GetCovarMatrix() const { return m_mCovar; }
    void SetGraphMatrix(const Matrix& m);
    void SetCovarMatrix(const Matrix& m);
    // out(i, j) = C(i, j) / sqrt(C(i, i) C(j, j)).
    void GetCorrMatrix(Matrix& mOut) const;

    // ---- interval working data (not stored in the output file) ----
    const Matrix& GetIntervalCovarMatrix() const { return m_mIntervalCovar; }
    void SetIntervalCovarMatrix(const Matrix& m) { m_mIntervalCovar = m; }
    double GetWeightParameter() const { return m_dWeightParameter; }
    void SetWeightParameter(double d) { m_dWeightParameter = d; }
    int32_t GetWeightCount() const { return m_iWeightCount; }
    void SetWeightCount(int32_t n) { m_iWeightCount = n; }
    const std::string& GetIntervalMethodName() const { return m_sIntervalMethod; }
    void SetIntervalMethodName(const std::string& s) { m_sIntervalMethod = s; }
    const BendMkActionData& GetFittingData() const { return m_FittingData; }
    void SetFittingData(const BendMkActionData& data) { m_FittingData = data; }
    const std::string& GetComparisonKindText() const { return m_sComparisonKind; }
    void SetComparisonKindText(const std::string& s) { m_sComparisonKind = s; }
    const std::string& GetModelKindText() const { return m_sModelKind; }
    void SetModelKindText(const std::string& s) { m_sModelKind = s; }
    const std::string& GetSearchMethodText() const { return m_sSearchMethod; }
    void SetSearchMethodText(const std::string& s) { m_sSearchMethod = s; }
    // Session slots 5, 6 and 7.
    void SetGridNumbers(int32_t iNEnd, int32_t iNBetween, int32_t iNMidpoints);
    int32_t GetNEnd() const { return m_iNEnd; }
    int32_t GetNBetween() const { return m_iNBetween; }
    int32_t GetNMidpoints() const { return m_iNMidpoints; }
    const OneDimensionArray<ColumnVector>& GetFittedValues() const { return m_vFitted; }
    void SetFittedValues(const OneDimensionArray<ColumnVector>& v) { m_vFitted = v; }
    const OneDimensionArray<ColumnVector>& GetResiduals() const { return m_vResiduals; }
    void SetResiduals(const OneDimensionArray<ColumnVector>& v) { m_vResiduals = v; }
    int32_t GetNumResamples() const { return m_iNumResamples; }
    void SetNumResamples(int32_t n) { m_iNumResamples = n; }

    // ---- APC and AAPC intervals (bmTable_intervals.cpp) ----
    // The x values of the graph rows that are observations (the bendmark and
    // jump rows, whose observed value is -9999, are left out), in row order.
    std::vector<double> GetObservationTimes() const;
    // The session's AAPC ranges for this model, in the order they are stored:
    // the full range, each "last N observations" count (counted in
    // observations of this model; counts outside 1..number of observations
    // give no range), then the custom ranges.
    std::vector<bmRange> BuildAAPCRanges(const bmAAPCRanges& ranges) const;
    void RunAAPCCalc(const bmSession* pSession, int iMethod);
    void RunAAPCCalc(int iIndex, bmRange range, double dAlphaAAPC, double dAlphaPerm, double dAlphaBendmark,
                     double dAlphaAPC, double dAlphaJump, int iMethod, const bmSession* pSession);
    void CalculateAAPC(int iIndex, double dAlphaAAPC, double dAlphaPerm, double dAlphaBendmark, double dAlphaAPC,
                       double dAlphaJump, const bmSession* pSession, int iCohort, int iModel, int iMethod,
                       OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs, UnitTestLineList* pRecorder);
    void CalculateAPC_CIs(double dAlphaAAPC, double dAlphaPerm, double dAlphaBendmark, double dAlphaAPC,
                          double dAlphaJump, const bmSession* pSession, int iCohort, int iModel, int iMethod,
                          OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs, UnitTestLineList* pRecorder);

    // ---- output file ----
    void Read(BmIO_File* pIO, double dFileVersion);
    // A model of the current layout, reading only its MADWD flags and the shape of its
    // graph matrix (left filled with zeros) and passing over the rest; every other member
    // keeps its default.
    void ReadOutline(BmIO_File* pIO);
    void Write(BmIO_File* pIO) const;

private:
    double getDouble(int iSlot, const char* sMethod) const;
    int16_t getShort(int iSlot, const char* sMethod) const;
    void setDouble(int iSlot, double d);
    void setShort(int iSlot, int16_t n);

    Matrix m_mCovar;
    Matrix m_mGraph;
    BmVector<double> m_vStats;
    BmVector<int16_t> m_vCounts;
    BmVector<bmBetaCoefficient> m_vSlopeDiffs;
    BmVector<bmEstValue> m_vBendmarks;
    BmVector<bmLineSegment> m_vSegments;
    BmVector<bmLineSegment> m_vParallelSegments;
    BmVector<bmAAPCValue> m_vAAPCs;
    bool m_bSecondModel = false;
    bool m_bPassedMADWD = true;
    bool m_bUnitTest = false;
    BmString m_sUnitTestSuffix;
    BmString m_sUnitTestFolder;
    // Interval working data: they travel with copies but are not part of the file.
    Matrix m_mIntervalCovar;
    double m_dWeightParameter = 0.0;
    int32_t m_iWeightCount = 0;
    std::string m_sIntervalMethod;
    BendMkActionData m_FittingData;
    std::string m_sComparisonKind;
    std::string m_sModelKind;
    std::string m_sSearchMethod;
    int32_t m_iNEnd = 0;
    int32_t m_iNBetween = 0;
    int32_t m_iNMidpoints = 0;
    OneDimensionArray<ColumnVector> m_vFitted;
    OneDimensionArray<ColumnVector> m_vResiduals;
    int32_t m_iNumResamples = 0;
};
