// BestBMRegModel: the working object of the search for the best number of bendmarks.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_FittingData.h"
#include "models/PermutationResults.h"
#include "stats/RandomZeroToOne.h"
#include "models/BestBMRegModel_ModelInfo.h"
#include "models/BestBMRegModel_ModelOutput.h"

// Holds the working tables of the permutation tests between numbers of
// bendmarks. A copy is an empty working object: nothing a caller reads
// lives here.
class BestBMRegModel {
public:
    BestBMRegModel() { _initToDefault(); }
    BestBMRegModel(const BestBMRegModel&) {}
    ~BestBMRegModel() { _release_AllocatedStorage(); }

    BestBMRegModel& operator=(const BestBMRegModel&) { return *this; }

    void _initToDefault() {}
    void _delete_Pointer() {}
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // The options record (BendMkActionOptions::lBMBICMethod: 1 modified BIC,
    // 2 BIC, 3 BIC3, 4 BIC counting the bendmarks, anything else none) and
    // the search (BestBMRegModel_ModelInfo::lBMBICMethod) number their
    // criteria apart. This gives the search code that computes the criterion
    // the options ask for: 0 (no criterion: permutation tests) stays 0, 1 and
    // 2 stay, 3 and 4 both become the search's BIC3 (4), whose penalty counts
    // the bendmark locations among the parameters; any other code becomes -1,
    // which selects nothing.
    static int32_t searchCodeFromOptionsCode(int32_t optionsCode);

    // ---- The search (BestBMRegModel_fit.cpp, _criteria.cpp, _permutation.cpp, _deltastar.cpp) ----

    // Fits every number of bendmarks from lMinBMNum to lMaxBMNum (a number
    // without an admissible placement, and every larger one, is skipped) and
    // selects one by the input's code. The progress object may be null.
    void fit_BestBMRegModel(BestBMRegModel_ModelOutput& output, const BestBMRegModel_ModelInfo& input,
                            const BmProgressInterface* progress);

    // Criteria of one fit; an SSE not above 0 gives -infinity; MIC with
    // n <= 2k + 1 and MBIC with n - k - 3 <= 0 give +infinity (outside their domain).
    static double calcMBIC(const Matrix& mXWX, int32_t k, int32_t n, double dSSE);
    static double calcBIC(int32_t p, int32_t n, double dSSE);
    static double calcMIC(int32_t k, int32_t n, double dSSE);
    static double calcBIC3(int32_t p, int32_t k, int32_t n, double dSSE);
    static double calcWBIC(int32_t k, int32_t n, double w, double dSSE);
    static double calcWBICSum(int32_t k, int32_t n, double s, double dSSE);

    // Sequential permutation tests from (kMin, kMax) inward; the per-number
    // arrays are indexed k - kMin. Returns the selected number.
    int32_t selectByPermutationTests(ClassesRandomFuns::RandomZeroToOne& generator,
                                     OneDimensionArray<PermutationResults>& results,
                                     const BaseBMRegModel_FittingData& fittingData,
                                     const OneDimensionArray<ColumnVector>& capcvX,
                                     const OneDimensionArray<ColumnVector>& capcvFitted,
                                     const OneDimensionArray<ColumnVector>& capcvErrors,
                                     const OneDimensionArray<double>& capdSSE, int32_t kMax, int32_t kMin,
                                     double dAlpha, int32_t lNumPerm, int32_t lJumpModel, double dBMSigLevel,
                                     int32_t lSearchMethod, const BmProgressInterface* progress);
    void permutationTest(ClassesRandomFuns::RandomZeroToOne& generator, PermutationResults& result, int32_t k0,
                         int32_t k1, const BaseBMRegModel_FittingData& fittingData,
                         const OneDimensionArray<ColumnVector>& capcvX, const ColumnVector& cvFitted,
                         const ColumnVector& cvErrors, double dSSE0, double dSSE1, double dLevel, int32_t lNumPerm,
                         int32_t lJumpModel, double dBMSigLevel, int32_t lSearchMethod,
                         const BmProgressInterface* progress);
    // Column j of mYStar = F + B e_j, e_j the j-th successive shuffle of T E.
    static void generatePermutations(ClassesRandomFuns::RandomZeroToOne& generator, Matrix& mYStar,
                                     const ColumnVector& cvFitted, const ColumnVector& cvErrors, const Matrix& mT,
                                     const Matrix& mB, int32_t nSets,
                                     const OneDimensionArray<OneDimensionArray<int32_t>>& groupOrder);
    static void sortIndexPerGroup(OneDimensionArray<OneDimensionArray<int32_t>>& groupOrder,
                                  const OneDimensionArray<ColumnVector>& capcvX);

    // The data-dependent choice between the BIC's and the BIC3's number.
    void calcDeltaStarMatrices(double& dDeltaStar, int32_t& lkDeltaStar, const OneDimensionArray<ColumnVector>& capcvX,
                               const Matrix& mSqrtW, const ColumnVector& cvBetaDeltaBIC,
                               const ColumnVector& cvBetaDeltaBIC3, const ColumnVector& cvTauBIC,
                               const ColumnVector& cvTauBIC3, int32_t lBICNum, int32_t lBIC3Num, double dMSE,
                               bool& bChoseBIC, double& dDeltaBIC, double& dDeltaBIC3, double& dMaxDelta,
                               double& dDiffDelta) const;
    // The rule alone: true (the BIC's number) when the larger delta is at most
    // 10 or the two differ by more than 200.
    static bool chooseBICByDeltas(double dDeltaBIC, double dDeltaBIC3);

    // SSE table of the last test: rows k0 and k1, one column per data set,
    // column 1 for the observed data. Row k1 of a permuted set holds its least
    // SSE where that is at most the set's cut, else an SSE above the cut (the
    // test's count is the same either way).
    Matrix mPermSSE;
    OneDimensionArray<Matrix> capmPermSSE;
    // Data sets of the last test, element 0 the observed data.
    OneDimensionArray<ColumnVector> capcvPermY;
    OneDimensionArray<OneDimensionArray<ColumnVector>> capcapcvPermY;
    OneDimensionArray<ColumnVector> capcvTransformedErrors;
    OneDimensionArray<ColumnVector> capcvPredY;
};
