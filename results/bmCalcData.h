// bmFTest and bmCalcData: the F tests and all stored results of one cohort or comparison.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "models/PermutationResults.h"
#include "results/bmClusterMADWD.h"
#include "results/bmClusteringRecords.h"
#include "results/bmTable.h"
#include "session/bmSessionParts.h"

#include <cstdint>
#include <memory>

// One F test of a null number of bendmarks against an alternative (69 bytes).
class bmFTest {
public:
    bmFTest(int16_t nNullNumBM = 0, int16_t nAltNumBM = 0);
    void Reset();

    bool GetHasSecondStat() const { return m_bSecondStat; }
    double GetAlpha() const { return m_dAlpha; }
    double GetF() const { return m_dF; }
    double GetSecondF() const { return m_dSecondF; }
    double GetPValue() const { return m_dPValue; }
    double GetSecondPValue() const { return m_dSecondPValue; }
    double GetPermPVal() const { return m_dPermPValue; }
    int32_t GetDegFdmDenom() const { return m_iDenomDF; }
    int32_t GetStandardDegFdmNum() const { return m_iNumDF[0]; }
    int32_t GetSecondDegFdmNum() const { return m_iNumDF[1]; }
    int32_t GetNumPerm() const { return m_iNumPerm; }
    int16_t GetNullNumBM() const { return m_nNullNumBM; }
    int16_t GetAltNumBM() const { return m_nAltNumBM; }
    // The alternative when the permutation p-value <= alpha (NaN chooses the null).
    int16_t GetChosenNumBM() const { return m_dPermPValue <= m_dAlpha ? m_nAltNumBM : m_nNullNumBM; }

    void SetHasSecondStat(bool b) { m_bSecondStat = b; }
    void SetAlpha(double d) { m_dAlpha = d; }
    void SetF(double d) { m_dF = d; }
    void SetSecondF(double d) { m_dSecondF = d; }
    void SetPValue(double d) { m_dPValue = d; }
    void SetSecondPValue(double d) { m_dSecondPValue = d; }
    void SetPermPVal(double d) { m_dPermPValue = d; }
    void SetDegFdmDenom(int32_t n) { m_iDenomDF = n; }
    void SetStandardDegFdmNum(int32_t n) { m_iNumDF[0] = n; }
    void SetSecondDegFdmNum(int32_t n) { m_iNumDF[1] = n; }
    void SetNumPerm(int32_t n) { m_iNumPerm = n; }
    void SetNullNumBM(int16_t n) { m_nNullNumBM = n; }
    void SetAltNumBM(int16_t n) { m_nAltNumBM = n; }

    void Read(BmIO_File* pIO);
    void Write(BmIO_File* pIO) const;

private:
    bool m_bSecondStat = false;
    double m_dAlpha = 0.0;
    double m_dF = 0.0;
    double m_dSecondF = 0.0;
    double m_dPValue = 1.0;
    double m_dSecondPValue = 1.0;
    double m_dPermPValue = 0.0;
    int32_t m_iDenomDF = 0;
    int32_t m_iNumDF[2] = {0, 0};
    int32_t m_iNumPerm = 0;
    int16_t m_nAltNumBM = 0;
    int16_t m_nNullNumBM = 0;
};

class bmCalcData {
public:
    bmCalcData();
    // Both copies carry a deep copy of the weight matrix (never a "covariance given"
    // record without its matrix).
    bmCalcData(const bmCalcData& other);
    bmCalcData& operator=(const bmCalcData& other);
    ~bmCalcData();

    void SetDefaults();
    void Reset();
    void ReleaseOwned();

    // ---- models and tests ----
    void AddModel(const bmTable& model);
    void AddFTest(const bmFTest& test);
    const bmTable& GetModel(int iIndex) const;
    bmTable& GetModel(int iIndex);
    const bmFTest& GetFTest(int iIndex) const;
    int GetNumModels() const { return static_cast<int>(m_vModels.GetNumElements()); }
    int GetNumFTests() const { return static_cast<int>(m_vFTests.GetNumElements()); }
    int16_t GetBestFit() const { return m_nBestFit; }
    void SetBestFit(int16_t n) { m_nBestFit = n; }
    // Position of the best-fit model among the models: best fit minus the number of
    // bendmarks of model 0 (the run's minimum); -1 when there is no such model.
    int GetBestFitModelIndex() const;
    bool IsComparisonParallel() const;

    // ---- flags and texts ----
    bool IsCohortComparison() const { return m_bComparison; }
    void SetCohortComparison(bool b) { m_bComparison = b; }
    bool IsCohortJumpRun() const { return m_bJumpRun; }
    void SetCohortJumpRun(bool b) { m_bJumpRun = b; }
    bool IsCohortComparabilityRun() const { return m_bComparabilityRun; }
    void SetCohortComparabilityRun(bool b) { m_bComparabilityRun = b; }
    bool GetIsThisAGoodCohort() const { return m_bGoodCohort; }
    void SetIsThisAGoodCohort(bool b) { m_bGoodCohort = b; }
    bool GetCovarianceGiven() const { return m_bCovarianceGiven; }
    void SetCohortBadDescription(BmString sText);
    const char* GetCohortBadDescription() const { return m_sMarkedBadDescription.GetCString(); }
    const char* GetCohortBadDescriptionUnmarked() const { return m_sBadDescription.GetCString(); }
    bool IsCohortHadPointFiveAddedToZeroCount() const { return m_bPointFiveAdded; }
    void SetCohortHadPointFiveAddedToZeroCount(bool b) { m_bPointFiveAdded = b; }

    // ---- labels (the returned text lives until the next label call) ----
    const char* GetCohortLabelFull() const;
    const char* GetCohortLabelAllButLastByVar() const;
    const char* GetCohortLabelLastVar(int i) const;
    BmVector<BmString> GetCohortLabel() const { return m_vLabelParts; }
    void SetCohortLabel(BmVector<BmString> vParts);

    // ---- selection results ----
    double GetPHI() const { return m_dPHI; }
    void SetPHI(double d) { m_dPHI = d; }
    int32_t GetSelectedModelSelTest() const { return m_iSelTest; }
    void SetSelectedModelSelTest(int32_t n) { m_iSelTest = n; }
    int16_t GetSelectedModelBICBestBMNum() const { return m_nBICBest; }
    void SetSelectedModelBICBestBMNum(int16_t n) { m_nBICBest = n; }
    int16_t GetSelectedModelBIC3BestBMNum() const { return m_nBIC3Best; }
    void SetSelectedModelBIC3BestBMNum(int16_t n) { m_nBIC3Best = n; }
    double GetSelectedModelBICDelta() const { return m_dBICDelta; }
    void SetSelectedModelBICDelta(double d) { m_dBICDelta = d; }
    double GetSelectedModelBIC3Delta() const { return m_dBIC3Delta; }
    void SetSelectedModelBIC3Delta(double d) { m_dBIC3Delta = d; }
    double GetSelectedModelThreshold() const { return m_dThreshold; }
    void SetSelectedModelThreshold(double d) { m_dThreshold = d; }
    double GetSelectedModelDValue() const { return m_dDValue; }
    void SetSelectedModelDValue(double d) { m_dDValue = d; }

    // ---- covariance and weight matrix ----
    // Stores the matrix and builds the weight matrix: the generalized inverse of the
    // matrix on the fitting scale (divided by d(i) d(j), d = exp of the dependent
    // values, for a log-linear fit).
    void SetVarianceCovarianceMatrix(const BmVector<BmVector<double>>& vMatrix, const Matrix* pDependent, bool bLogScale);
    BmVector<BmVector<double>> GetVarCovarMatrix() const { return m_vVarCovar; }
    const Matrix* GetWeightMatrix() const { return m_pWeight.get(); }

    // ---- MADWD ----
    bool GetMADWD() const { return m_bMADWD; }
    void SetMADWD(bool b) { m_bMADWD = b; }
    double GetMADWDPsi() const { return m_dMADWDPsi; }
    void SetMADWDPsi(double d) { m_dMADWDPsi = d; }
    BmVector<BmVector<double>> GetMADWDResults() const { return m_vMADWDResults; }
    void SetMADWDResults(BmVector<BmVector<double>> v) { m_vMADWDResults = v; }
    void AddMADWDResult(const BmVector<double>& vRow) { m_vMADWDResults.AddElement(vRow); }
    double GetEta() const { return m_dEta; }
    void SetEta(double d) { m_dEta = d; }

    // ---- clustering ----
    BmVector<bmAdjustVarFormat> GetAdjFormats1() const { return m_vAdjFormats1; }
    void SetAdjFormats1(BmVector<bmAdjustVarFormat> v) { m_vAdjFormats1 = v; }
    BmVector<bmAdjustVarFormat> GetAdjFormats2() const { return m_vAdjFormats2; }
    void SetAdjFormats2(BmVector<bmAdjustVarFormat> v) { m_vAdjFormats2 = v; }
    BmVector<bmAdjustVarFormat> GetInitialClusterCompression() const { return m_vInitialCompression; }
    void SetInitialClusterCompression(BmVector<bmAdjustVarFormat> v) { m_vInitialCompression = v; }
    bool GetClusterFlag() const { return m_bClusterFlag; }
    void SetClusterFlag(bool b) { m_bClusterFlag = b; }
    int32_t GetBestNumClusters() const { return m_iBestNumClusters; }
    void SetBestNumClusters(int32_t n) { m_iBestNumClusters = n; }
    BmVector<BmVector<int32_t>> GetClusterGroupRanges() const { return m_vGroupRanges; }
    void SetClusterGroupRanges(BmVector<BmVector<int32_t>> v) { m_vGroupRanges = v; }
    BmVector<double> GetClusterQValues() const { return m_vQValues; }
    void SetClusterQValues(BmVector<double> v) { m_vQValues = v; }
    BmVector<BmString> GetClusterTextList() const { return m_vClusterTexts; }
    void SetClusterTextList(BmVector<BmString> v) { m_vClusterTexts = v; }
    BmString GetClusterText() const { return m_sClusterText; }
    void SetClusterText(BmString s) { m_sClusterText = s; }
    int32_t GetClusterFirstGroup() const { return m_iClusterFirst; }
    void SetClusterFirstGroup(int32_t n) { m_iClusterFirst = n; }
    int32_t GetClusterLastGroup() const { return m_iClusterLast; }
    void SetClusterLastGroup(int32_t n) { m_iClusterLast = n; }
    double GetClusterQValue() const { return m_dClusterQ; }
    void SetClusterQValue(double d) { m_dClusterQ = d; }
    OneDimensionArray<PartitionInfo>& GetPartitionInfo() { return m_vPartitions; }
    const OneDimensionArray<PartitionInfo>& GetPartitionInfo() const { return m_vPartitions; }
    OneDimensionArray<PermutationResults>& GetPermutationResults() { return m_vPermResults; }
    const OneDimensionArray<PermutationResults>& GetPermutationResults() const { return m_vPermResults; }
    BendMkActionData& GetActionData() { return m_ActionData; }
    const BendMkActionData& GetActionData() const { return m_ActionData; }
    MDWDInfo& GetMDWDInfo() { return m_MDWDInfo; }
    const MDWDInfo& GetMDWDInfo() const { return m_MDWDInfo; }
    BmVector<std::shared_ptr<bmTable>> GetBestFitModels() const { return m_vBestFitModels; }
    void SetBestFitModels(BmVector<std::shared_ptr<bmTable>> v) { m_vBestFitModels = v; }
    int32_t GetCohortNumber() const { return m_iCohortNumber; }
    void SetCohortNumber(int32_t n) { m_iCohortNumber = n; }
    BmVector<BmVector<BmString>> GetAllClusterAgeGroupLabels() const { return m_vClusterAgeGroupLabels; }
    void SetAllClusterAgeGroupLabels(BmVector<BmVector<BmString>> v) { m_vClusterAgeGroupLabels = v; }
    const bmClusterMADWD* GetClusterMADWDResults() const { return m_pClusterMADWD.get(); }
    void SetClusterMDWD(const bmClusterMADWD* pMADWD);
    BmVector<BmString> GetOriginalNumClustersGrpLabels() const { return m_vOriginalGroupLabels; }
    void SetOriginalNumClustersGrpLabels(BmVector<BmString> v) { m_vOriginalGroupLabels = v; }
    int GetOriginalNumClusters() const { return static_cast<int>(m_vOriginalGroupLabels.GetNumElements()); }

    // ---- output file ----
    void Write(BmIO_File* pIO) const;
    // dFileVersion: the program version of the file's numeric block; dProgVersion: the
    // program version of the session stored in the file.
    void Read(BmIO_File* pIO, double dFileVersion, double dProgVersion);
    // A record of the current layout, as far as an overview of the results needs it: the
    // best fit, the models (their MADWD flags and graph matrix shapes only, see
    // bmTable::ReadOutline), the good flag and its text, the label parts, the run flags,
    // the selection values and the MADWD flag and psi. Everything after is left out and
    // every other member keeps its default.
    void ReadOutline(BmIO_File* pIO, double dFileVersion, double dProgVersion);
    // Whether a record of these versions holds the scale parameter after its best fit.
    // Write always stores it; the records of some older programs hold none.
    static bool StoresPHI(double dFileVersion, double dProgVersion)
    {
        return dProgVersion > 3.54 || (dFileVersion >= 3.42 && dProgVersion < 3.44);
    }
    void WriteClusteringMinMax(BmIO_File* pIO) const;
    void ReadClusteringMinMax(BmIO_File* pIO);

private:
    void copyFrom(const bmCalcData& other, bool bWhole);
    void readBestFitAndModelCount(BmIO_File* pIO, double dFileVersion, double dProgVersion);
    int16_t readFTestCount(BmIO_File* pIO);
    void readCohortTexts(BmIO_File* pIO);
    void readSelection(BmIO_File* pIO);
    const char* joinLabels(int iCount) const;

    std::unique_ptr<Matrix> m_pWeight;
    int16_t m_nBestFit = -1;
    BmVector<bmTable> m_vModels;
    BmVector<bmFTest> m_vFTests;
    bool m_bComparison = false;
    bool m_bJumpRun = false;
    bool m_bComparabilityRun = false;
    bool m_bGoodCohort = true;
    bool m_bCovarianceGiven = false;
    BmString m_sBadDescription;
    BmString m_sMarkedBadDescription;
    mutable BmString m_sLabel;
    BmVector<BmString> m_vLabelParts;
    double m_dPHI = 0.0;
    int32_t m_iSelTest = -1;
    int16_t m_nBICBest = -1;
    int16_t m_nBIC3Best = -1;
    double m_dBICDelta = 0.0;
    double m_dBIC3Delta = 0.0;
    double m_dThreshold = 0.0;
    double m_dDValue = 0.0;
    BmVector<BmVector<double>> m_vVarCovar;
    bool m_bPointFiveAdded = false;
    bool m_bMADWD = false;
    double m_dMADWDPsi = 0.0;
    BmVector<BmVector<double>> m_vMADWDResults;
    double m_dEta = 0.0;
    BmVector<bmAdjustVarFormat> m_vAdjFormats1;
    BmVector<bmAdjustVarFormat> m_vAdjFormats2;
    BmVector<bmAdjustVarFormat> m_vInitialCompression;
    bool m_bClusterFlag = false;
    int32_t m_iBestNumClusters = 0;
    BmVector<BmVector<int32_t>> m_vGroupRanges;
    BmVector<double> m_vQValues;
    BmVector<BmString> m_vClusterTexts;
    BmString m_sClusterText;
    int32_t m_iClusterFirst = -1;
    int32_t m_iClusterLast = -1;
    double m_dClusterQ = 0.0;
    OneDimensionArray<PartitionInfo> m_vPartitions;
    OneDimensionArray<PermutationResults> m_vPermResults;
    BendMkActionData m_ActionData;
    MDWDInfo m_MDWDInfo;
    BmVector<std::shared_ptr<bmTable>> m_vBestFitModels;
    int32_t m_iCohortNumber = -1;
    BmVector<BmVector<BmString>> m_vClusterAgeGroupLabels;
    std::unique_ptr<bmClusterMADWD> m_pClusterMADWD;
    BmVector<BmString> m_vOriginalGroupLabels;
};
