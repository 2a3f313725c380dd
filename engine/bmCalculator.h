// bmCalculator: the engine object of one by-group: its observations, weight matrices, candidate grid and fitting members.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmUnitTestRecorder.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"
#include "session/bmSessionParts.h"
#include "stats/MersenneTwister.h"
#include "stats/StatClass.h"

namespace bm_engine_detail {
struct SelectionSettings;
struct SelModWork;
struct HudsonWork;
}  // namespace bm_engine_detail

class bmSession;
class bmCalcHandler;
class bmCalcData;
class bmCalcDataHandler;
class bmFTest;
class bmTable;
class BendMkActionData;
class bmBackgroundProgressTrackerWithBar;
class bmUpperTriangularMatrix;
class bmQMatrix;
struct bmQ;

// The observation count of the data cohort behind a run cohort: jump and
// comparability runs (session int 27) and delay runs (session int 36 = 2) fit
// several run cohorts per data cohort.
int32_t GetNumObsOfDataCohort(const bmSession* pSession, int32_t iRunCohort);

// One calculator per by-group task, used by one thread at a time; nothing in
// it is locked. The matrices are 1-based. Counts (observations, grid length,
// degrees of freedom) are 32-bit.
//
// Members are grouped by the file that defines them:
//   bmCalculator.cpp            life cycle, loading, small members
//   bmCalculator_wls.cpp        weight matrices, autocorrelation, cross-products, WLS
//   bmCalculator_gridsearch.cpp candidate grid, grid search, IncrementGrid
//   bmCalculator_residuals.cpp  residuals and graph of the final model
//   bmCalculator_ftest.cpp      F tests, permutations, generator, inverse, distribution helpers
//   bmCalculator_tables.cpp     output tables and the coefficient covariance
//   bmCalculator_badcohort.cpp  placeholder results of unusable cohorts and comparisons
//   bmCalculator_jump.cpp       grid search with a jump model, its residuals and graph
//   bmCalculator_compratio.cpp  comparability-ratio model
// Model selection, Hudson's method and the comparison models add their own
// files (bmCalculator_selmod.cpp and so on).
class bmCalculator {
public:
    // Engine placeholders.
    static constexpr double kMissing = -1e30;        // not computable
    static constexpr double kSSEUnset = 1e50;        // no SSE found yet
    static constexpr double kBeyondAll = 99999999.0; // threshold beyond every location
    static constexpr double kGraphNone = -9999.0;    // no value in a graph column
    static constexpr int32_t kMaxBendmarks = 9;      // depth of the grid search

    // ---- life cycle (bmCalculator.cpp) ----
    // Init, then Setup with the session: the calculator owns the handler it creates.
    explicit bmCalculator(const bmSession* pSession);
    // Init, then the run's handler (not owned).
    bmCalculator(int iUnused, bmCalcHandler* pHandler);
    bmCalculator(const bmCalculator&) = delete;
    bmCalculator& operator=(const bmCalculator&) = delete;
    ~bmCalculator();

    void Init();
    void Free();
    void Setup(const bmSession* pSession);

    // gwNObs = n, one less when the session excludes the last data point.
    void SetMatrices(int32_t n);
    void SetClusterMatrix(int32_t n, const Matrix* pCluster, std::vector<BmString> vList);
    // Working members of one cohort; a null session means the handler's session.
    void LoadCalcMembers(const bmSession* pSession, int32_t iCohort);
    void SetTwoGroupMatrices(int32_t iGroups, int32_t n, const Matrix* const* apX, const Matrix* const* apY,
                             const ColumnVector* const* apWgt, const Matrix* const* apSE);
    void SetClusterFormats(std::vector<bmAdjustVarFormat> vFormats) { gvClusterFormats = std::move(vFormats); }
    // Copies of the cohort's observations: X (n x 2), Y (n x p), weights (n), SE (n x 1).
    void SetObservations(const Matrix& mX, const Matrix& mY, const ColumnVector& cvWgt, const Matrix& mSE);
    void SetUnitTest(bool bEnable, BmString sFolder, BmString sSuffix);
    // Column 2 of gpmX minus the whole part (toward zero) of its minimum.
    void ShiftXByMinimum();

    const bmSession* GetSession() const;

    // ---- weighted least squares (bmCalculator_wls.cpp) ----
    // W (gpmWgt), A (A'A = W) and B = A^-1 for the session's error model.
    void WLSWgt(Matrix& A, Matrix& B, double dPhi);
    // gmSqrtW = A and gmWFactorInvProduct = B B' (the variance matrix W^-1 of
    // the errors, which every consumer of the member reads).
    void SetWeightFactors(const Matrix& A, const Matrix& B);
    double CaculateAutoParamPhi(int32_t k);
    void PreCalcXWX();
    void PreCalcXWY(int32_t p, const ColumnVector& s, Matrix& XWY0, ColumnVector& yWy) const;
    void WLS(int32_t p, const Matrix& XWY, const SymmetricMatrix& XWX, Matrix& XWXinv, const ColumnVector& yWy,
             ColumnVector& beta, ColumnVector& SSE, int32_t& rank) const;
    void WlSNew(const Matrix& XWY, const SymmetricMatrix& XWX, Matrix& XWXinv, ColumnVector& beta, ColumnVector& SSE,
                int32_t& rank, const ColumnVector& d, const Matrix& X) const;
    void WLSWPr(const ColumnVector& d, const Matrix& X, SymmetricMatrix& XWX, Matrix& XWY, ColumnVector& yWy) const;

    // ---- grid search (bmCalculator_gridsearch.cpp) ----
    int32_t FindGridPoints(int32_t s, int32_t b, int32_t gp);
    void GridSearch(int32_t p, int32_t k, ColumnVector& pcvBMs, ColumnVector& pcvParam, ColumnVector& pcvSSMin,
                    int32_t G, Matrix& pmSSGrd, const BmProgressInterface* pProgress);
    bool IncrementGrid(int32_t K, ColumnVector& cvPos) const;

    // ---- residuals (bmCalculator_residuals.cpp) ----
    void Resids(int32_t k, int32_t xRescale, const Matrix& A, const ColumnVector& pcvParam, const ColumnVector& pcvBMs,
                Matrix& pmPred, Matrix& pmResid, bmTable* pModel);

    // ---- F tests, permutations and helpers (bmCalculator_ftest.cpp) ----
    // P(F(df1, df2) > F); 1.0 for F <= 0 (a zero statistic is no evidence),
    // 0.0 when a degree of freedom is not positive.
    double FProb(double F, int32_t df1, int32_t df2);
    double FTest(int32_t kNull, int32_t kAlt, double dAlpha, int32_t N, const ColumnVector& sseNull,
                 const ColumnVector& sseAlt, bmFTest* pTest);
    // The cut of each data set 2..N for the kAlt search of a permutation test (entry 1 and every
    // set the rule cannot bound: +infinity), from sseNull and a bound of the observed data set's
    // kAlt error sum: any error sum above its cut gives a statistic that FTest does not count,
    // for every positive observed kAlt error sum up to the bound (models/SearchPath.h,
    // bm_models::SearchCutsScope). False where no set is cut.
    bool PermutationCuts(int32_t kNull, int32_t kAlt, int32_t N, const ColumnVector& sseNull, double sseAlt1Bound,
                         std::vector<double>& cuts) const;
    void FTestObs(bmFTest* pTest, int32_t kNull, int32_t kAlt, const ColumnVector& sseNull, const ColumnVector& sseAlt);
    bool FTestPerm(const bmFTest* pTest, int32_t i, const ColumnVector& sseNull, const ColumnVector& sseAlt) const;
    void Permute(int32_t k, const Matrix& B, const Matrix& fitted, const Matrix& resid, int32_t N);
    // For its life the responses and the candidate design stay as they are (a permutation test's
    // sets between Permute and the next): the searches of many sets work out the sets' cross
    // products and copies once, and the later searches read them as the first made them.
    class SameSetsScope {
    public:
        explicit SameSetsScope(bmCalculator& calc);
        ~SameSetsScope();
        SameSetsScope(const SameSetsScope&) = delete;
        SameSetsScope& operator=(const SameSetsScope&) = delete;

    private:
        bmCalculator& m_calc;
    };
    void Shuffle(ColumnVector& v);
    int32_t RandomInt(int32_t lo, int32_t hi);
    void SetSeed(uint32_t seed) { gpMersenneTwister->SetSeed(seed); }
    MersenneTwister& GetGenerator() { return *gpMersenneTwister; }
    bool Invert(int32_t k, const SymmetricMatrix& S, Matrix& out, int32_t* pRank) const;
    void Invert2by2(const Matrix& in, Matrix& out) const;
    double FCritical(double p, int32_t df1, int32_t df2);
    double TCritical(double p, double df);
    bool CoefficientTTest(double& se, double& t, double& p, double estimate, double variance, double df);
    double TCdf(double t, double df);
    // seen grows as needed; iLargest is raised to pos.
    static bool IsRepeatPos(int32_t pos, std::vector<bool>& seen, int32_t& iLargest);
    static bool IsEqual(double a, double b);

    // ---- output tables (bmCalculator_tables.cpp) ----
    // A comparison's table (bComparison) takes its kind from the stacked design
    // in gwNBaseParam: 3 leading columns parallel, 2 coincident.
    void Table(bool bComparison, int32_t k, const ColumnVector& pcvBMs, const ColumnVector& pcvSSMin,
               const ColumnVector& pcvParam, int32_t G, const Matrix& pmSSGrd, bmTable* pModel, int32_t iSelCode,
               double xRescale);
    double BendMkSEs(int32_t k, const ColumnVector& cvBMs, Matrix& mCov, bmTable* pModel);
    // The comparison models' covariance; defined by the comparison files.
    double BendMkSEsComp(int32_t k, const ColumnVector& cvBMs, Matrix& mCov, bmTable* pModel);

    // ---- unusable cohorts (bmCalculator_badcohort.cpp) ----
    // The unusable cohort's result with its placeholder model, handed to the handler: the handler
    // owns it once stored, otherwise it goes with the pointer.
    void AddBadCohort(std::unique_ptr<bmCalcData> pResult, bmCalcDataHandler* pHandler);
    void AddBadComparison(bmCalcData* pResult);

    // ---- jump model (bmCalculator_jump.cpp) ----
    void GridSearch_WithJumpModel(int32_t lNY, int32_t k, ColumnVector& pcvBMs, ColumnVector& pcvParam,
                                  ColumnVector& pcvSSMin, int32_t wNGrid, Matrix& pmSSGrd, int32_t lJumpModel,
                                  const BmProgressInterface* pProgress);
    void Resids_JumpModel_Final(int32_t k, int32_t xRescale, const Matrix& A, const ColumnVector& pcvParam,
                                const ColumnVector& pcvBMs, Matrix& fitted, Matrix& resid, bmTable& table,
                                double dJumpLocation, double dJump);

    // ---- comparability ratio (bmCalculator_compratio.cpp) ----
    void Calculate_Resids_Comp_Ratio(int32_t k, const Matrix& A, const ColumnVector& pcvParam,
                                     const ColumnVector& pcvBMs, Matrix& fitted, Matrix& resid);
    static void Calculate_Comparability_Ratio_CI(ColumnVector& out, double dCR, double dVariance, double dAlpha);
    // Observations before the location whose back-scaled standard error has a
    // negative radicand get kGraphNone in the graph; their number is returned
    // by GetNumMissingCompRatioSE until the next call.
    void Calculate_Comp_Ratio(int32_t k, int32_t xRescale, const ColumnVector& pcvParam, const ColumnVector& pcvBMs,
                              const Matrix& fitted, bmTable& table, double dJumpShifted);
    int32_t GetNumMissingCompRatioSE() const { return glMissingCompRatioSE; }

    // ---- model selection of one cohort (bmCalculator_selection.cpp) ----
    // The whole selection through the tracker's progress interface (null: no
    // progress, never cancelled); the caller sets and clears the tracker's
    // running flag around it. A handler given takes the result, which must then come from new.
    void SelMod(bmCalcData* pResult, BmProgressInterface* pTracker, int32_t iCohort, int32_t iCohortNumber,
                bmCalcDataHandler* pHandler);
    // The k of the smallest criterion of eType over the models kMin.. of the
    // result, the smaller k on ties; a value that is not a number never wins.
    static int32_t ChooseByCriterion(const bmCalcData& result, int32_t kMin, int32_t kMax, int iBICType,
                                     const BmProgressInterface* pTracker);
    // MADWD screening from kStart down to kMin + 1; the first k that passes,
    // or -1 when none passes (or the tracker cancels first).
    static int32_t ScreenMADWD(bmCalcData& result, int32_t kStart, int32_t kMin, double dPsi,
                               const BmProgressInterface* pTracker);

private:
    // The placeholder model of an unusable cohort: its observations, no fit (bmCalculator_badcohort.cpp).
    void AddPlaceholderModel(bmCalcData& result);

    // ---- the steps of SelMod, in their order (bmCalculator_selection.cpp) ----
    // The cohort's observations checked against the calculator's, and the largest number of
    // bendmarks lowered for varying observations; refuses a range that leaves no model.
    void LimitSelectionRange(bmCalcData& result, int32_t iCohort, bm_engine_detail::SelectionSettings& opt);
    // The weights, the shifted time axis, the grid and the fitting data of the cohort.
    void SetUpSelection(const bm_engine_detail::SelectionSettings& opt, bm_engine_detail::SelModWork& w);
    // The model of every number of bendmarks on the observed data, appended to the result.
    void FitEveryBendmarkCount(bmCalcData& result, const bm_engine_detail::SelectionSettings& opt,
                               bm_engine_detail::SelModWork& w);
    // The best model by an information criterion, with the MADWD screening and the
    // data-dependent choice where the options ask for them.
    void ChooseByInformation(bmCalcData& result, int32_t iCohortNumber, const bm_engine_detail::SelectionSettings& opt,
                             bm_engine_detail::SelModWork& w);
    // The best model by the sequential permutation tests, then the MADWD screening if asked for.
    void ChooseByPermutationTests(bmCalcData& result, const bm_engine_detail::SelectionSettings& opt,
                                  bm_engine_detail::SelModWork& w);
    // The empirical-quantile intervals and the comparability ratios, then the result handed on.
    void FinishSelection(bmCalcData* pResult, int32_t iCohortNumber, const bm_engine_detail::SelectionSettings& opt,
                         bm_engine_detail::SelModWork& w, bmCalcDataHandler* pHandler);

    // ---- steps shared by the cohort selections and the comparisons (bmCalculator_selection.cpp) ----
    // Column 2 of gpmX minus the whole part (toward zero) of its smallest
    // value; that whole part is returned, for reporting on the unshifted axis.
    int32_t ShiftTimeAxis();
    // One group on the unshifted axis (x + xRescale), column 1 of gpmY, and
    // the variance matrix of the errors (gmWFactorInvProduct): the fitting data
    // of the weighted BIC and the data-dependent selection.
    void BuildCohortFittingData(int32_t xRescale, BendMkActionData& data) const;
    // The weight factors of the cohort at autocorrelation coefficient dPhi
    // (A = W^1/2, B B' = W^-1), computed and installed for the fits.
    void SetUpCohortWeights(double dPhi, Matrix& A, Matrix& B);
    // The weighted BIC of the selection codes that use it, then the model is
    // appended to the result; an exact fit (dSSE 0) leaves one data set to test
    // (N = 1) and records the first such k in kZero.
    void AddCohortModel(bmCalcData& result, bmTable& model, int32_t iMethod, int32_t k, double dSSE, int32_t& N,
                        int32_t& kZero);

public:

    // ---- weighted BIC (bmCalculator_wbic.cpp) ----
    void SetWBICValues(int32_t iSelCode, bmTable& table, int32_t iUnused, int32_t k, bool bComparison, double dSSE);
    static void ComputeWBICWeights(ColumnVector& w, const OneDimensionArray<ColumnVector>& capcvX,
                                   const OneDimensionArray<ColumnVector>& capcvY, const Matrix& A,
                                   const ColumnVector& cvTau);
    static void BuildLocalHingeDesign(Matrix& M, ColumnVector& u, ColumnVector& v,
                                      const OneDimensionArray<ColumnVector>& capcvX,
                                      const OneDimensionArray<ColumnVector>& capcvY, const Matrix& A, double dTau,
                                      double dLeft, double dRight);

    // ---- data-dependent selection (bmCalculator_datadep.cpp) ----
    void DataDependentSelection(bmCalcData& result, int32_t iUnused, int32_t kBIC, int32_t kBIC3, int32_t kMin,
                                int32_t kVar, const OneDimensionArray<ColumnVector>& capcvX, const Matrix& A);
    double DataDependentChoice(const bmTable& model, const OneDimensionArray<ColumnVector>& capcvX, const Matrix& A,
                               int32_t kFirst, int32_t kSecond);

    // ---- empirical-quantile intervals of the cohort's models (bmCalculator_intervals.cpp) ----
    void Compute_APC_AAPC_CIs(bmCalcData* pResult, BmProgressInterface* pTracker, int32_t iCohortNumber,
                              bool bFinalOnly, bm_engine_detail::SelModWork* pSteps);

    // ---- Hudson's method (bmCalculator_hudson*.cpp; tables in bmCalculator_hudsonTables.h) ----
    void Partitions(bmUpperTriangularMatrix& table);
    void PartitionSSEs(bmUpperTriangularMatrix& table, int32_t lPermNum);
    int32_t PrecomputeQ(int32_t k, bmUpperTriangularMatrix& table, bmQMatrix& qTable);
    void Type1SSmin(int32_t k, bmUpperTriangularMatrix& table, int32_t lPermNum, ColumnVector& pcvSSMin);
    double AdjustBetas(const Matrix& S, const bmQ& q, const ColumnVector& b, ColumnVector& correction,
                       const ColumnVector& locations, const std::vector<int>& pType, int32_t k);
    void Hudsons(int32_t lPermNum, int32_t k, bmUpperTriangularMatrix& table, bmQMatrix& qTable, ColumnVector& pcvBMs,
                 ColumnVector& pcvParam, ColumnVector& pcvSSMin);
    // The permuted data set's minimum grid SSE (response column 2) into pcvSSMin(lPermNum).
    void GridSearchForHudsons(int32_t lPermNum, int32_t k, ColumnVector& pcvParam, ColumnVector& pcvSSMin, int32_t G,
                              const BmProgressInterface* pProgress);
    // The run's cohort tracker converts to its progress interface; null: no
    // progress, never cancelled. A handler given takes the result, which must then come from new.
    void SelModESR(bmCalcData* pResult, BmProgressInterface* pTracker, int32_t iCohort, int32_t iUnused,
                   bmCalcDataHandler* pHandler);

private:
    // ---- the steps of SelModESR, in their order (bmCalculator_hudsonSelection.cpp) ----
    // The weights, the shifted time axis, the grid, the fitting data and the tables of Hudson's method.
    void SetUpHudsonSelection(const bm_engine_detail::SelectionSettings& opt, bm_engine_detail::HudsonWork& w);
    // The model of every number of bendmarks on the observed data, appended to the result; the
    // loop ends before a k when the tracker reports cancellation.
    void FitEveryHudsonModel(bmCalcData& result, const bm_engine_detail::SelectionSettings& opt,
                             bm_engine_detail::HudsonWork& w);
    // The best of the models kMin..kLast by their plain BIC, or the data-dependent choice.
    void ChooseHudsonByCriterion(bmCalcData& result, int32_t iCohort, int32_t kLast,
                                 const bm_engine_detail::SelectionSettings& opt, bm_engine_detail::HudsonWork& w);
    // The best model by the sequential permutation tests, data set by data set with early stopping.
    void ChooseHudsonByPermutationTests(bmCalcData& result, int32_t iCohort,
                                        const bm_engine_detail::SelectionSettings& opt,
                                        bm_engine_detail::HudsonWork& w);

public:

    // ---- pairwise comparison (bmCalculator_pairwise*.cpp and compare/) ----
    // glCompPhase is the shuffle mode: 1 full shuffle, anything else the paired shuffle.
    void CompMod(bmCalcData* pResult, BmProgressInterface* pProgress, int32_t maxK, int32_t iUnused);
    void CompModESR(bmCalcData* pResult, BmProgressInterface* pProgress, int32_t maxK, int32_t iUnused);

private:
    // ---- steps shared by the two comparison models (bmCalculator_pairwise.cpp) ----
    struct ComparisonPair;  // engine/detail/bmComparisonPair.h
    // Reads the options and stacks the loaded pair for the restricted design of
    // iKind (1 coincident, 2 parallel) with nMid candidates between data points.
    void StackComparisonPair(ComparisonPair& pair, int32_t iKind, int32_t nMid, int32_t maxK);
    // The restricted model of every k on the observed stack, each appended to
    // the result; the loop ends before a k when pCancel reports cancellation.
    void FitRestrictedModels(ComparisonPair& pair, bmCalcData& result, const BmProgressInterface* pCancel);
    // The best fit of a perfect fit or of an information criterion; true for
    // data-dependent selection, which the comparison does not run.
    bool ChooseRestrictedModel(const ComparisonPair& pair, bmCalcData& result);
    // The k of the comparison test (the caller's, raised to the best fit; under
    // data-dependent selection the best fit becomes that k within the fitted
    // range), its N' exchanged data sets of the stack and their restricted
    // fits into sseR (unless cancelled); sse1 and sse2 are sized and unset.
    int32_t StartComparisonTest(ComparisonPair& pair, bmCalcData& result, int32_t maxK, bool bDataDependent,
                                ColumnVector& sseR, ColumnVector& sse1, ColumnVector& sse2,
                                const BmProgressInterface* pCancel);
    // Group 1 or 2 alone on its n observations with the responses Y: design,
    // weights and candidates (option 7); returns their number.
    int32_t InstallComparisonGroup(const ComparisonPair& pair, int32_t iGroup, const Matrix& Y, Matrix& A, Matrix& B);
    // The comparison test record from the three SSE vectors, appended to the
    // result; the permutation mode back to 1 and the progress at its end.
    void FinishComparisonTest(const ComparisonPair& pair, bmCalcData& result, int32_t k, const ColumnVector& sseR,
                              const ColumnVector& sse1, const ColumnVector& sse2, BmProgressInterface* pProgress);

public:
    void CompFTest(int32_t iKind, int32_t k, int32_t nObs, const ColumnVector& sseRestricted,
                   const ColumnVector& sseGroup1, const ColumnVector& sseGroup2, bmFTest* pTest);
    // Every comparison of the combinations gets one block, in their order; a pair
    // that fails, has an invalid member or x values other than by-group 0's is
    // stored as a bad comparison with the reason. The caller switches the run
    // tracker's secondary bar on.
    bool TwoGroupComp(BmString sOutputFile, BmProgressInterface* pRun, const ColumnVector& cvBestFits,
                      BmVector<bool> vValid);
    int32_t FindGridPointsComp(int32_t nEnd, int32_t nBetween, int32_t nMid);
    void GridSearchComp(int32_t nData, int32_t k, ColumnVector& cvTaus, ColumnVector& cvSummary, ColumnVector& cvSSE,
                        int32_t G, Matrix& mSSETable, const BmProgressInterface* pProgress);
    // Fitted values, residuals and graph rows of the stacked fit; parallel or
    // coincident by gwNBaseParam, as in Table.
    void ResidsComp(int32_t k, int32_t x0, const Matrix& W, const ColumnVector& cvSummary, const ColumnVector& cvTaus,
                    Matrix& mFitted, Matrix& mResid, bmTable* pTable);
    void PermuteComp(int32_t k, const Matrix& M, const Matrix& mFitted, const Matrix& mResid, int32_t nData);
    void Shuffle2(ColumnVector& v);
    double FTestComp(int32_t iUnused, int32_t k0, int32_t k1, double dAlpha, int32_t nData, const ColumnVector& sse0,
                     const ColumnVector& sse1, bmFTest* pTest);
    // One list per merged group, one record (a list of doubles) per observation
    // (values 1, 2 and 5: dependent value, standard error, population). The run's
    // cohort tracker converts to its progress interface; the caller marks it
    // running. Cluster labels are parked on the handler for the ordered writer
    // (bmCalcDataHandler::AddPendingClusterCohortLabel).
    void UserDefinedClusterMod(bmCalcData* pResult, BmProgressInterface* pTracker,
                               bmCalcDataHandler* pHandler, int32_t iCohort, int32_t iResultNumber,
                               std::vector<std::vector<std::vector<double>>> vGroups,
                               std::vector<std::vector<std::vector<double>>> vUnused);

    // ---- clustering of the by-groups of a cohort (compare/) ----
    // vAgeGroups: per time point, per uncompressed age group, the record whose
    // elements 1, 2 and 3 are the count, the population and the standard population.
    // pTracker: the cohort's tracker as its progress interface (null: never cancelled); the
    // run's task marks it running around the call. An exact fit, a matrix error or bad data
    // raise a BmException, which the task turns into an unusable cohort.
    void ClusterMod(bmCalcData* pResult, BmProgressInterface* pTracker, bmCalcDataHandler* pHandler,
                    int32_t iCohort, int32_t iTask, std::vector<std::vector<std::vector<double>>> vMergedUnused,
                    std::vector<std::vector<std::vector<double>>> vAgeGroups);
    void ClusterModWithLog(bmCalcData* pResult, BmProgressInterface* pProgress, bmCalcDataHandler* pHandler,
                           int32_t iUnused, std::vector<std::vector<std::vector<double>>> vAgeGroups);

    // ---- members (the run's cohort reader fills gpmX, gpmY, gpcvWgt and gpmSE) ----
    std::unique_ptr<StatClass> gpStatClass;
    bmCalcHandler* gpCalcHandler = nullptr;
    std::unique_ptr<MersenneTwister> gpMersenneTwister;
    std::unique_ptr<Matrix> gpmX0;
    std::unique_ptr<Matrix> gpmWgt;
    const Matrix* gpmVCMWgt = nullptr;
    std::unique_ptr<ColumnVector> gpcvGrid;
    std::unique_ptr<ColumnVector> gpcvGridIndex;
    std::unique_ptr<SymmetricMatrix> gpmXWX0;
    std::vector<BmString> gvClusterList;
    std::unique_ptr<Matrix> gpmCluster;
    int32_t gwNObs = 0;
    bool gbUnitTest = false;
    BmString gsUnitTestDir;
    BmString gsUnitTestSuffix;
    std::vector<std::unique_ptr<Matrix>> gapmGroupX;
    std::vector<std::unique_ptr<Matrix>> gapmGroupY;
    std::vector<std::unique_ptr<ColumnVector>> gapcvGroupWgt;
    SymmetricMatrix gmXWX;
    int32_t glNGroups = 0;
    // The comparisons of the last TwoGroupComp pass.
    int32_t glNComparisons = 0;
    int32_t glCompPhase = 1;
    int32_t gwGroupNObs = 0;
    int32_t gwNCompCols = 0;
    int32_t gwNBaseParam = 2;
    std::unique_ptr<ColumnVector> gpcvCompWgt1;
    std::unique_ptr<Matrix> gpmCompY1;
    std::unique_ptr<ColumnVector> gpcvCompWgt2;
    std::unique_ptr<Matrix> gpmCompY2;
    std::unique_ptr<Matrix> gpmCompSE1;
    std::unique_ptr<Matrix> gpmCompSE2;
    std::vector<std::unique_ptr<Matrix>> gapmGroupSE;
    Matrix gmSqrtW;
    double gdJumpLocation = 0.0;
    // B B' = W^-1: the variance matrix of the errors (see SetWeightFactors).
    Matrix gmWFactorInvProduct;
    ColumnVector gcvJumpStats;
    ColumnVector gcvCompRatioStats;
    std::vector<bmAdjustVarFormat> gvClusterFormats;
    std::unique_ptr<Matrix> gpmX;
    std::unique_ptr<Matrix> gpmY;
    std::unique_ptr<ColumnVector> gpcvWgt;
    std::unique_ptr<Matrix> gpmSE;
    int32_t glMissingCompRatioSE = 0;

private:
    struct SearchState;
    void Search(SearchState& st, int32_t level, int32_t first, int32_t last);
    void SearchLeaf(SearchState& st);
    // Shuffle of the first gwNObs values at v, on plain storage: the same draws, in the same order.
    void ShuffleValues(double* v);
    // The cross products and copies of a search of many data sets (a permutation test's), kept
    // from one search to the next, which writes every value over where the shapes are the same:
    // a test's searches reuse their memory instead of freeing it and faulting fresh pages in.
    // ReleaseSetBuffers frees them when the tests end, so a calculator holds them only then.
    struct SetBuffers {
        Matrix X0WY;
        ColumnVector yWy;
        OneDimensionArray<ColumnVector> capY;
        OneDimensionArray<double> capYWY;
        bool sameSets = false;  // within a SameSetsScope
        bool made = false;      // made from the scope's sets
        // Permute's drawn sets, one after another, where their values are written in parts: kept
        // from one test to the next (its size in doubles beside it), never zero-filled.
        std::unique_ptr<double[]> shuffled;
        size_t shuffledSize = 0;
    };
    // The cross products X0'WY and y'Wy of the first lNY responses and their copies, into kept.
    void MakeSetBuffers(int32_t lNY, SetBuffers& kept) const;
    // PreCalcXWY, and alongside(j0, j1) for each part of responses j0 .. j1 - 1 (0-based) once its
    // cross products are made, on the thread that made them.
    void PreCalcXWYAlongside(int32_t p, const ColumnVector& s, Matrix& XWY0, ColumnVector& yWy,
                             const std::function<void(int32_t, int32_t)>& alongside) const;
    void ReleaseSetBuffers();
    SetBuffers m_setBuffers;
    // The grid search of one response through the location search's pruned path, where it
    // applies (false otherwise, nothing changed): the same placements, error sums and profile.
    bool PrunedGridSearch(SearchState& st, const Matrix& X0WY, const ColumnVector& yWy, Matrix& pmSSGrd,
                          ColumnVector& pcvSSMin);
    // The session's int, bool and double slots.
    int32_t SessionInt(int iSlot) const;
    bool SessionBool(int iSlot) const;
    double SessionDouble(int iSlot) const;
    void RequireObservations(const char* sMethod) const;

    std::unique_ptr<bmCalcHandler> m_pOwnedHandler;
};
