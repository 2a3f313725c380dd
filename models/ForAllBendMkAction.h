// ForAllBendMkAction: the all-k action object, its search over all grid combinations, criteria and parameter results.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/OneDimensionArray.h"
#include "models/BMMParameterResults.h"
#include "models/BasicBendMkResults.h"
#include "models/BendMkActionData.h"
#include "models/BendMkActionOptions.h"
#include "models/GridPoints.h"
#include "models/PermutationResults.h"
#include "stats/RandomZeroToOne.h"

// The operations read no member state unless they say so; callers often make
// a temporary object just to call one. Grid combinations are column vectors of
// k strictly increasing 1-based grid numbers; cvGridIndex(i) is the smallest
// grid number the next bendmark may take when the current one is at i.
class ForAllBendMkAction {
public:
    ForAllBendMkAction();
    ForAllBendMkAction(const ForAllBendMkAction& other);
    ~ForAllBendMkAction();

    ForAllBendMkAction& operator=(const ForAllBendMkAction& other);

    // lSelectedIndex -1 and bDebugPrint false; nothing else.
    void _initToDefault();
    // Releases every member except lSelectedIndex and bDebugPrint; the data
    // and the options return to their defaults.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // ---- combinations, inverse, permutation ----

    // The generalized inverse of the symmetric n x n matrix A by LDL' with
    // pivots dropped below 1e-8 of their diagonal element (the one inverse of
    // the system, shared with the bendmark search). False when a negative pivot
    // was met; Z then holds the partial work matrix.
    static bool generalizedInverse(int16_t n, const SymmetricMatrix& A, Matrix& Z, int16_t& rank);
    // Fisher-Yates: for i = 1..n-1 swap v(i) with v(trunc(u (n - i + 1) + i)).
    static void permuteVector(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& v);
    static bool firstGridCombination(ColumnVector& c, const ColumnVector& cvGridIndex);
    static bool nextGridCombination(ColumnVector& c, const ColumnVector& cvGridIndex);
    static bool advanceGridCombination(ColumnVector& c, const ColumnVector& cvGridIndex, int32_t p);

    // ---- the fit over all grid combinations (ForAllBendMkAction_search.cpp) ----

    // Exhaustive weighted least squares of k = max(lBMNum, 0) bendmarks for
    // every response of capcvY at once (entry 0 the observed data). results is
    // re-created with one record per response: each gets k, lMBETA and its
    // smallest SSE; record 0 also the coefficients, locations, X'WX block,
    // SSE profile, fitted values and residuals per block of capcvAllX, the
    // bendmark limits and, with a jump, the jump coefficient. The search is the
    // one kernel of the single-model fit: equal SSEs keep the placement met
    // first. No admissible placement (k above the grid, or spacing that leaves
    // no room) raises "no admissible placement of k bendmarks on L candidate
    // locations" with every record's SSE +infinity. A cancelled search returns
    // at once with the SSEs found so far and no finishing steps. A response
    // whose SSE never fell (a value that is not a number) keeps +infinity.
    void findTheBestTau(const OneDimensionArray<ColumnVector>& capcvAllX, const OneDimensionArray<ColumnVector>& capcvY,
                        const GridPoints& grid, BendMkActionOptions options, int32_t lBMNum, int32_t lMBETA,
                        const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                        const OneDimensionArray<double>& capdYWY, OneDimensionArray<BasicBendMkResults>& results,
                        const Matrix& mW, const BmProgressInterface* progress) const;
    // As above, and every response's own best placement: k grid numbers
    // (1-based) per response, response after response, into bestPositions (0
    // where a response never improved). One search serves all the responses.
    void findTheBestTau(const OneDimensionArray<ColumnVector>& capcvAllX, const OneDimensionArray<ColumnVector>& capcvY,
                        const GridPoints& grid, BendMkActionOptions options, int32_t lBMNum, int32_t lMBETA,
                        const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                        const OneDimensionArray<double>& capdYWY, OneDimensionArray<BasicBendMkResults>& results,
                        const Matrix& mW, const BmProgressInterface* progress,
                        std::vector<int32_t>* bestPositions) const;
    // As the first form for a caller that reads the first response's record
    // only: best is that record, sse every response's SSE (+infinity where
    // the first form's record keeps it); no record is made for the others.
    void findTheBestTau(const OneDimensionArray<ColumnVector>& capcvAllX, const OneDimensionArray<ColumnVector>& capcvY,
                        const GridPoints& grid, BendMkActionOptions options, int32_t lBMNum, int32_t lMBETA,
                        const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                        const OneDimensionArray<double>& capdYWY, BasicBendMkResults& best, std::vector<double>& sse,
                        const Matrix& mW, const BmProgressInterface* progress) const;
    // mLimitsCI (2 x k, row 1 upper, row 2 lower) from the record's SSE
    // profile, dSSE, lMBETA and dBMSigLevel: the grid points whose profile
    // value is within SSE + k s^2 F(1 - level; k, n - lMBETA - 2k), widened
    // by one fitted grid point on each side.
    static void calcBendmarkCIs(BasicBendMkResults& r, int32_t n, const ColumnVector& cvGrid);

    // ---- criteria and MADWD (ForAllBendMkAction_criteria.cpp) ----
    // Each is -infinity unless SSE > 0. Outside its domain (MBIC: n <= k + 3,
    // MIC: n <= 2k + 1) a criterion is +infinity, the worst value, so that a
    // smallest-wins selection never takes it.

    static double calcBIC(const BasicBendMkResults& r, int32_t n);
    static double calcBICWithBMs(const BasicBendMkResults& r, int32_t n);
    static double calcWeightedBIC(const BasicBendMkResults& r, int32_t n, double w);
    static double calcMBIC(const BasicBendMkResults& r, int32_t n);
    static double calcMIC(const BasicBendMkResults& r, int32_t n);
    // M: k + 2 rows (intercept, first slope, k slope changes), one column per
    // model. F(j) = 1 when every adjacent pair of segments of column j differs
    // in APC by at least psi (a difference that is not a number fails). Pairs
    // are tested from the last one down; each appends [k, m + 1, m, d, pass,
    // 0] to rows when rows is not null. True when every column passes; with no
    // bendmark or no column, true with F and rows untouched.
    static bool ComputeMADWDValues(const Matrix& M, ColumnVector& F, double psi,
                                   std::vector<std::vector<double>>* rows);

    // ---- matrix helpers (ForAllBendMkAction.cpp) ----

    // The full candidate design over the grid values cvTau: nFixed - 1
    // intercept columns (all ones for identical lines, group indicators
    // otherwise), x, one hinge column (x - tau_i)+ per grid value and, with a
    // jump model, the jump column; the stacked x and y. The options' block
    // design becomes the design with dShiftX added to its x column.
    static void assembleBlockMatrix(int32_t nFixed, const OneDimensionArray<ColumnVector>& capcvX,
                                    const OneDimensionArray<ColumnVector>& capcvY, BendMkActionOptions& options,
                                    const ColumnVector& cvTau, Matrix& mDesign, ColumnVector& cvAllX,
                                    ColumnVector& cvAllY);
    // See WeightMatrices::build (stats/WeightMatrices.h).
    static void buildWeightMatrices(Matrix& mSqrtW, Matrix& mSqrtV, Matrix& mW, Matrix& mV,
                                    const ColumnVector& cvVariances, double dPhi, int32_t lAutoCorrelation);
    // R := A times the weight matrix B (only its diagonal for independent errors); returns R.
    static Matrix& multiplyByWeight(Matrix& R, const Matrix& A, const Matrix& B, int32_t lAutoCorrelation);
    static double minOfVectors(const OneDimensionArray<ColumnVector>& vectors);
    static double maxOfVectors(const OneDimensionArray<ColumnVector>& vectors);
    // v read as g blocks of N div g values; the values at each position are
    // permuted among the blocks. Values beyond g (N div g) stay where they are.
    static void shuffleAcrossGroups(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& v, int32_t g);
    // t := s; for a log model (flag 1) the ratio exp(gamma), its delta-method
    // SE and their t test against 1 at level s(9) with s(8) degrees of freedom.
    static void toCompRatioSummary(const ColumnVector& s, ColumnVector& t, int32_t lIndicatorLogModel);

    // ---- parameter results (ForAllBendMkAction_params.cpp) ----

    // Fills paramResults from the action's data and options and the fitted
    // model; for a jump model also completes the results' jump vectors (t
    // tests at the options' dJumpCompSigLevel; the one-model fit tests its
    // jump by z at its own level).
    void computeParameterResults(BasicBendMkResults& results);

    Matrix mWorkMatrix;
    BendMkActionData actionData;
    BendMkActionOptions actionOptions;
    OneDimensionArray<BasicBendMkResults> capResults;
    int32_t lSelectedIndex = -1;
    OneDimensionArray<PermutationResults> capPermResults;
    OneDimensionArray<OneDimensionArray<ColumnVector>> capcapcvVectors;
    OneDimensionArray<OneDimensionArray<BasicBendMkResults>> capcapResults;
    OneDimensionArray<int32_t> caplValues;
    OneDimensionArray<OneDimensionArray<PermutationResults>> capcapPermResults;
    bool bDebugPrint = false;
    BMMParameterResults paramResults;
};

// The parameter results of a fitted model: a temporary action with copies of
// data and results.actionOptions runs computeParameterResults, and its
// parameter results are copied into results.paramResults.
void calcParameterResults(const BendMkActionData& data, BasicBendMkResults& results);
