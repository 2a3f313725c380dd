// BaseBMRegModel: the worker object of one segmented-regression fit, with its segmented-line helpers.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmUnitTestRecorder.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_FittingData.h"
#include "models/BaseBMRegModel_ModelInfo.h"
#include "models/BaseBMRegModel_ModelOutput.h"
#include "stats/RandomZeroToOne.h"

// A fitted segmented line: intercept b0, slope b1 before the first bendmark,
// bendmark locations tau(1..k) and slope changes delta(1..k). Its value at x
// is b0 + b1 x + sum of delta(i) (x - tau(i)) over the i with x > tau(i)
// (strictly: a bendmark at x itself adds nothing).
//
// The only state is whether the fitting operations record unit-test files and
// where; the object is cheap to make for a single call.
class BaseBMRegModel {
public:
    BaseBMRegModel() { _initToDefault(); }
    // Nothing copies a fitting object; a copy starts with recording off.
    BaseBMRegModel(const BaseBMRegModel&) { _initToDefault(); }
    ~BaseBMRegModel() { _release_AllocatedStorage(); }

    // Leaves the target's unit-test settings as they are.
    BaseBMRegModel& operator=(const BaseBMRegModel&) { return *this; }

    void _initToDefault()
    {
        bUnitTest = false;
        lSearchLanes = 0;
        bSearchProfileRead = true;
    }
    void _delete_Pointer() {}
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // The line's value at x; the sum runs over every row of cvTau.
    static double evaluateSegmentedLine(const ColumnVector& cvTau, const ColumnVector& cvDelta, double b0, double b1,
                                        double x);
    // Fitted values of group g (1-based) at the points cvX, from a coefficient
    // vector laid out as intercept(s), common slope (entry lMBETA), slope
    // changes; only the first rows(cvTau) changes are read, so a trailing
    // jump coefficient is ignored. With lMBETA 2 every group has intercept 1.
    static ColumnVector predictGroup(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta, int32_t lMBETA,
                                     int32_t g, const ColumnVector& cvX);
    // Empties the result, then stacks the array's vectors in array order.
    static void concatenateVectors(ColumnVector& result, const OneDimensionArray<ColumnVector>& vectors);
    // a(i) - b(i) over the rows of a.
    static ColumnVector subtractVectors(const ColumnVector& a, const ColumnVector& b);
    // The fitted value at x of group g with its normal-theory test and
    // interval at the level: estimate, SE, statistic, p-value, lower, upper,
    // rejection flag, degrees of freedom (0), level.
    static ColumnVector predictWithConfidence(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta,
                                              int32_t lMBETA, int32_t g, double level, const Matrix& mCovBeta,
                                              double x);
    // As predictWithConfidence, with s, the standard deviation of one
    // observation, added to the standard error in quadrature.
    static ColumnVector predictWithPredictionInterval(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta,
                                                      int32_t lMBETA, int32_t g, double level,
                                                      const Matrix& mCovBeta, double x, double s);
    // The line at x plus a normal error of standard deviation sigma; one draw.
    static double simulateObservation(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                      const ColumnVector& cvDelta, double b0, double b1, double sigma, double x);
    // simulateObservation for every row of cvX in order.
    static ColumnVector simulateSeries(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                       const ColumnVector& cvDelta, double b0, double b1, double sigma,
                                       const ColumnVector& cvX);

    // One simulated data set: the line at every X plus errors drawn in the
    // whitened scale and turned back by mBackTransform (n x n). Methods:
    //   "Simulating": u = standard normal quantile of one uniform draw, e = (sigma B) u;
    //   "SimulatingQuantile": u = type-7 quantile of the sorted errors at one draw, e = B u;
    //   "SimulatingEmpiricalCDF", "SimulatingEmpiricalCDFConnectedLines": u from the
    //     extended sample Q (the sorted errors with one tail point added at each
    //     end): interval j = floor((m+1) U) + 1, u = Q(j) + f (Q(j+1) - Q(j)) with
    //     f = (m+1) U - (j-1) in [0, 1), or, for "SimulatingEmpiricalCDF" with
    //     lEmpiricalQuantileMethod 1, f = a second uniform draw; e = B u.
    // cvSqrtWErrorsOrig must be sorted ascending; it and the quartiles are not
    // read by "Simulating", sigma only by it. The extended sample is built once
    // per data set. With bUnitTest set, lSimIndex, the extended sample (cvObs),
    // the result (cvY) and the errors (cvErrors) go to the recorder.
    ColumnVector simulateResampledY(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                    const ColumnVector& cvDelta, double b0, double b1, double sigma,
                                    const Matrix& mBackTransform, const ColumnVector& cvX,
                                    const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra, double dLowerQuadra,
                                    int32_t lEmpiricalQuantileMethod, int32_t lSimIndex, UnitTestLineList* recorder,
                                    const BmString& strResamplingMethod) const;

    // The extended sample of the empirical methods: m + 2 values, the sorted
    // errors in rows 2..m+1, and the tail points med -/+ 5.189 MAD, or the
    // extreme error -/+ 2R/m when an error lies beyond that bound.
    static ColumnVector buildExtendedSample(const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra,
                                            double dLowerQuadra);

    // ---- Fitting one model (BaseBMRegModel_fit.cpp, _prepare.cpp, _search.cpp, _finish.cpp,
    // _estimates.cpp, _delta.cpp, _geometry.cpp, _apc.cpp) ----

    // Fits lBMNum bendmarks to the input's data (and to every extra response of
    // capcvObsPermutedY in the same search). lResultsCalc 0 computes everything,
    // any other value stops after the search; strSpecialCalc "CalcForResampling"
    // keeps each response's best coefficients, locations and segment slopes.
    // The progress object may be null; a cancelled fit returns at once with
    // partial results. No admissible placement raises "no admissible placement
    // of k bendmarks ..." with the output marked not fitted (RSS +infinity).
    void fit_BaseBMRegModel(BaseBMRegModel_ModelOutput& output, const BaseBMRegModel_ModelInfo& input,
                            int32_t lResultsCalc, BmString strSpecialCalc, const BmProgressInterface* progress);
    void setUnitTestOptions(bool bUnitTestOn, BmString folder, BmString suffix);
    // The vector width of the location search: 2, 4 or 8 lanes, or 0 (the
    // default) for the widest the processor supports. Every width gives the
    // same bits; tests and benchmarks set it to compare them.
    void setSearchLanes(int32_t lanes) { lSearchLanes = lanes; }
    int32_t searchLanes() const { return lSearchLanes; }
    // Whether the caller reads the error profile and bendmark limits of a
    // search's response 0 (the default). A caller that reads only the error
    // sums of its responses (a permutation test) clears it: the search may
    // then skip placements for response 0 too, and the output holds no
    // profile and no limits.
    void setSearchProfileRead(bool read) { bSearchProfileRead = read; }
    // The width a search asked for lanes runs with; a width the processor
    // lacks is never run: the widest it has is, and note says so (else empty).
    static int32_t searchLanesRunFor(int32_t lanes, BmString& note);

    // The grid, the full candidate design and its weighted cross products with
    // itself and with every response; the four weight matrices must be set.
    void prepare_BaseBMRegModel_FittingData(BaseBMRegModel_FittingData& fittingData, const BendMkActionData& data,
                                            const OneDimensionArray<ColumnVector>& capcvObsPermutedY,
                                            const ColumnVector& cvTauPredefined, bool bUseTauPredefined,
                                            int32_t lIndicatorModelType, int32_t lJumpModel, double dJumpPoint,
                                            int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt, int32_t lSearchMethod);
    static void calculateX0AllXAllY(Matrix& mX0, ColumnVector& cvAllX, ColumnVector& cvAllY,
                                    const OneDimensionArray<ColumnVector>& capcvX,
                                    const OneDimensionArray<ColumnVector>& capcvY, int32_t lMBETA,
                                    const ColumnVector& cvGrid, int32_t lIndicatorModelType, int32_t lJumpModel,
                                    double dJumpPoint, int32_t lSearchMethod);

    // Exhaustive search of the best placement of lBMNum bendmarks for every
    // response column at once (see BaseBMRegModel_search.cpp).
    void findTheBestTau(BaseBMRegModel_ModelOutput& output, const OneDimensionArray<ColumnVector>& capcvAllX,
                        const OneDimensionArray<ColumnVector>& capcvY, const ColumnVector& cvGrid,
                        const ColumnVector& cvGridIndex, int32_t lBMNum, int32_t lMBETA, double dBMSigLevel,
                        int32_t lJumpModel, const Matrix& mW, const Matrix& mX0WX0, const Matrix& mX0,
                        const Matrix& mX0WY, const OneDimensionArray<double>& capdYWY, int32_t lSearchMethod,
                        BmString strSpecialCalc, const BmProgressInterface* progress);
    // mTauCI: one row per bendmark, lower limit then upper limit.
    static void calcBendmarkCIs(Matrix& mTauCI, const Matrix& mRSSProfile, int32_t lNumObs, const ColumnVector& cvGrid,
                                double dRSSMin, int32_t lMBETA, int32_t k, double dAlpha);

    // Finishing steps of a fit.
    static Matrix get_mShfit(int32_t j, int32_t n, double d);
    static Matrix get_mShfitInv(int32_t j, int32_t n, double d);
    static void shiftVectors(OneDimensionArray<ColumnVector>& vectors, double d);
    static void shiftFitResults(BaseBMRegModel_ModelOutput& output, double d);
    static void calculateAPCAAPC(Matrix& mAPCTable, Matrix& mAAPCRanges, Matrix& mAAPCTable,
                                 const OneDimensionArray<Matrix>& capmGeneralParam, const ColumnVector& cvBetaChPTParam,
                                 int32_t m, int32_t k, double dDF, const ColumnVector& cvDistinctX,
                                 const ColumnVector& cvTau, double dAPCSigLevel, double dAAPCSigLevel);
    static void calcFitStatistics(BaseBMRegModel_ModelOutput& output, const OneDimensionArray<ColumnVector>& capcvPredY,
                                  const OneDimensionArray<ColumnVector>& capcvErrors, const ColumnVector& cvAllY,
                                  const Matrix& mSqrtW, int32_t lNumParam);
    static double sumSquaresAboutMean(const ColumnVector& v, const ColumnVector& w);
    static void calcResampleSegmentSlopes(OneDimensionArray<ColumnVector>& capcvBeta, int32_t m, int32_t k,
                                          const OneDimensionArray<ColumnVector>& capcvBetaDelta);

    // Parameter estimates and their standard errors.
    static void calcParameterEstimates(BaseBMRegModel_ModelOutput& output);
    static void calcBetaChPTParam(ColumnVector& cvBetaChPTParam, ColumnVector& cvBetaDeltaCopy, int32_t m, int32_t k,
                                  int32_t lJumpModel, double dJumpPoint, const ColumnVector& cvBetaDelta,
                                  const ColumnVector& cvTau, const ColumnVector& cvJumpResults);
    // Half-width of the window that down-weights observations near a bendmark:
    // 0.5 * 0.117 * N (ln ln N)^0.6 / sqrt(N).
    static double downWeightHalfWidth(int32_t lNumObs);
    static void calcHatSigma(int32_t lNumGroups, const OneDimensionArray<ColumnVector>& capcvX,
                             const OneDimensionArray<ColumnVector>& capcvY, const ColumnVector& cvTau, int32_t m,
                             int32_t k, int32_t lJumpModel, double dJumpPoint, const Matrix& mSqrtW,
                             bool& bNoJumpColumn, double& dDF, Matrix& mCovBeta, int32_t& jumpSegment);
    static void calcParameterTables(OneDimensionArray<Matrix>& capmGeneralParam,
                                    OneDimensionArray<Matrix>& capmStandardParam, int32_t m, int32_t k, double dDF,
                                    const ColumnVector& cvBetaChPTParam, const Matrix& mCovBeta);
    static void calcJumpResults(ColumnVector& cvJumpResults, ColumnVector& cvJumpSumResults,
                                ColumnVector& cvCompRatioResults, int32_t m, int32_t k, double dDF, bool bNoJumpColumn,
                                int32_t jumpSegment, const ColumnVector& cvBetaChPTParam, const Matrix& mCovBeta,
                                const Matrix& mXWX, double dRSS, double dDegreeFreedom, double dAlpha,
                                int32_t lIndicatorLogModel);
    static void calcJumpSEFromFit(ColumnVector& cvJumpResults, ColumnVector& cvJumpSumResults, int32_t m, int32_t k,
                                  int32_t jumpSegment, const ColumnVector& cvBetaChPTParam, const Matrix& mCovBeta,
                                  const Matrix& mXWX, double dRSS, double dDegreeFreedom);
    static void calcJumpCompRatio(const ColumnVector& cvJumpResults, ColumnVector& cvCompRatioResults,
                                  int32_t lIndicatorLogModel);

    // Local support of each bendmark (delta-star and bendmark R squared).
    static void define_BarXi(Matrix& mBarXi, ColumnVector& cvZi, const OneDimensionArray<ColumnVector>& capcvX,
                             const Matrix& mSqrtW, double dTau, double dLo, double dHi);
    static void define_BarXiAndY(Matrix& mBarXi, ColumnVector& cvA, ColumnVector& cvZi,
                                 const OneDimensionArray<ColumnVector>& capcvX,
                                 const OneDimensionArray<ColumnVector>& capcvY, const Matrix& mSqrtW, double dTau,
                                 double dLo, double dHi);
    static double calcBendmarkDelta(const OneDimensionArray<ColumnVector>& capcvX, const Matrix& mSqrtW,
                                    const ColumnVector& cvBetaDelta, const ColumnVector& cvTau, double dMSEBMMax);
    static void calcBendmarkWeights(ColumnVector& cvResult, const OneDimensionArray<ColumnVector>& capcvX,
                                    const OneDimensionArray<ColumnVector>& capcvY, const Matrix& mSqrtW,
                                    const ColumnVector& cvTau);

    // Segment and interval geometry; boundaries B = [x_min, tau_1..tau_k, x_max].
    static ColumnVector segmentBoundaries(const ColumnVector& cvX, const ColumnVector& cvTau);
    static ColumnVector locateInterval(const ColumnVector& cvRange, int32_t k, const ColumnVector& cvBoundaries);
    static bool isRangeInOneSegment(const ColumnVector& cvBoundaries, double r1, double r2);
    static ColumnVector calcAAPCWeights(const ColumnVector& cvBoundaries, double r1, double r2);
    static ColumnVector calcSegmentOverlaps(const ColumnVector& cvBoundaries, double r1, double r2, double& dTotal);
    static double dotProduct(const ColumnVector& u, const ColumnVector& v);
    static double calcWeightedSlope(const ColumnVector& cvRange, const ColumnVector& cvX, const ColumnVector& cvTau,
                                    const ColumnVector& cvSlopes);
    static void calcUncorrelatedAAPC(const ColumnVector& cvSlopes, const ColumnVector& cvSE,
                                     const ColumnVector& cvLengths, double dTotal, int32_t m, double& dSum,
                                     double& dVariance);
    static ColumnVector extractSlopes(const ColumnVector& cvTheta, int32_t p, int32_t k);
    static void getSegmentSlopes(const OneDimensionArray<Matrix>& capmTables, const ColumnVector& cvTheta, int32_t p,
                                 int32_t k, const ColumnVector& cvX, const ColumnVector& cvTau, ColumnVector& cvSlopes,
                                 ColumnVector& cvSE, ColumnVector& cvBoundaries);
    static Matrix fullRangeAAPCInterval(const ColumnVector& cvX);

    // APC table and covariances of the estimates.
    static Matrix calcEstimateCovariance(const Matrix& mA, double dSSE, double dDF);
    static Matrix calcSlopeCovariance(int32_t p, int32_t k, const Matrix& mC);
    static Matrix calcSelectedCovariance(int32_t p, int32_t k, const Matrix& mA, double dSSE, double dDF,
                                         const ColumnVector& cvTau, bool bJump);
    static Matrix calcAPCTable(int32_t k, const ColumnVector& cvBoundaries, const ColumnVector& cvSlopes,
                               const ColumnVector& cvSE, double dAlpha, double dDF);
    static ColumnVector getAPCs(double dSlope, double dSE, const ColumnVector& cvSegment, double dDF, double dAlpha);
    // Debug writer of the inputs of one fit: "./" + prefix + "NumBM" + k + ".txt".
    static void dumpMatrixInput(const BmString& prefix, int32_t k, double dSSE, const double* pdDF, const Matrix& mX,
                                const Matrix& mAdjustedWeightM, const Matrix& mW, const Matrix& mSigma);

    // APC and AAPC by t or z: method "TValue" with option "UseZForCI",
    // "UseZForPValue" or another word; any other method uses the normal.
    static ColumnVector calc_APCInfo_generic(double dSlope, double dSE, double dDF, double dAlpha,
                                             const BmString& strMethod, BmString strOption);
    static ColumnVector calcAAPC_TZ(double dSlope, double dSE, double dDF, double dAlpha, const BmString& strMethod,
                                    BmString strOption);

    // AAPC table of ranges (rows a, b) with independent segment slopes.
    static void calcAAPCTable(Matrix& mTable, const Matrix& mRanges, int32_t k, double dDF,
                              const ColumnVector& cvBoundaries, const ColumnVector& cvSlopes, const ColumnVector& cvSE,
                              double dAlpha);
    static ColumnVector calcAAPCTableRow(const ColumnVector& cvRange, const OneDimensionArray<Matrix>& capmTables,
                                         const ColumnVector& cvTheta, int32_t p, int32_t k, double dDF,
                                         const ColumnVector& cvX, const ColumnVector& cvTau, double dAlpha);

    // ---- Resampling, limits by method and method words (BaseBMRegModel_resample.cpp,
    // _limits.cpp, _words.cpp, _aapcvariants.cpp) ----

    // Simulates lNumPerm - 1 data sets from the fitted curve of group 1 plus
    // errors drawn from the empirical distribution of the whitened residuals,
    // refits them in one batch, and fills results (lNumPerm elements; element
    // j >= 1: cvTau, cvBeta = segment slopes, cvDistinctX of data set j).
    // strSkipRandomSeed "NO" seeds the generator with dSeed taken as a 64-bit
    // integer modulo 2^32; any other text continues its stream. The refit
    // takes its candidate design from the data once and only the responses
    // of the simulated data sets are added to it.
    void resample_new(ClassesRandomFuns::RandomZeroToOne& generator,
                      OneDimensionArray<BaseBMRegModel_ModelOutput>& results, int32_t lNumDiffCurve, int32_t lBMNum,
                      const ColumnVector& cvTau, double dAAPCSigLevel, const BendMkActionData& data, const Matrix& mW,
                      const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, int32_t lIndicatorModelType,
                      int32_t lIndicatorLogModel, int32_t lFittingMethods, int32_t lSearchMethod,
                      const ColumnVector& cvTauPredefined, bool bUseTauPredefined, int32_t lJumpModel,
                      double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt, double dAlpha,
                      double dBMSigLevel, double dAPCSigLevel, double dClstSigLevel,
                      const OneDimensionArray<ColumnVector>& capcvPredY,
                      const OneDimensionArray<ColumnVector>& capcvErrors, double dSeed, int32_t lNumPerm,
                      const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom, double dShiftXOutSide,
                      int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, int32_t lCohortNumber, int32_t iModel,
                      int32_t iAAPCIndex, BmString strSkipRandomSeed);
    // One full fit per simulated data set (results keep full fits without cvBeta).
    void resample_fullfit(ClassesRandomFuns::RandomZeroToOne& generator,
                          OneDimensionArray<BaseBMRegModel_ModelOutput>& results, int32_t lNumDiffCurve,
                          int32_t lBMNum, const ColumnVector& cvTau, double dAAPCSigLevel, const BendMkActionData& data,
                          const Matrix& mW, const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
                          int32_t lIndicatorModelType, int32_t lIndicatorLogModel, int32_t lFittingMethods,
                          int32_t lSearchMethod, const ColumnVector& cvTauPredefined, bool bUseTauPredefined,
                          int32_t lJumpModel, double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
                          double dAlpha, double dBMSigLevel, double dAPCSigLevel, double dClstSigLevel,
                          const OneDimensionArray<ColumnVector>& capcvPredY,
                          const OneDimensionArray<ColumnVector>& capcvErrors, double dSeed, int32_t lNumPerm,
                          const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom, double dShiftXOutSide,
                          int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, BmString strSkipRandomSeed);
    // The seed of a generator from a stored double: truncated to a 64-bit
    // integer, then taken modulo 2^32; a seed that is not a number or lies
    // outside +-2^63 is refused.
    static uint32_t seedFromDouble(double dSeed);
    // Position 1 the fitted AAPC slope, position j + 1 that of resampled fit j
    // over cvRange; dSD the standard deviation of positions 2..lNumPerm.
    static void handle_resampleresults(ColumnVector& cvSlopes, double& dSD,
                                       const OneDimensionArray<BaseBMRegModel_ModelOutput>& results,
                                       const ColumnVector& cvRange, int32_t p, int32_t k, int32_t lNumPerm,
                                       double dAAPCSlope, BmString strAAPCMethod);
    static void handle_resampleresults_APC(OneDimensionArray<ColumnVector>& capcvSegmentSlopes,
                                           BmVector<double>& segmentSD,
                                           const OneDimensionArray<BaseBMRegModel_ModelOutput>& results, int32_t p,
                                           int32_t k, int32_t lNumPerm, BmVector<double> fittedSlopes,
                                           ColumnVector cvFittedTau, BmString strAPCMethod,
                                           BmVector<BmVector<double>>& tauTable, BmVector<double>& tauSD);

    // Refits lNumPerm - 1 data sets simulated from the fitted model (as
    // resample_new: the fitted curve plus errors drawn from the empirical
    // distribution of the whitened residuals; the generator continues its
    // stream) and collects their AAPC slopes: mSlopes(r, j) is the slope of
    // data set j over range r, the ranges being the columns of mRanges (row 1
    // start, row 2 end). Fewer than 2 in lNumPerm leaves mSlopes without
    // columns. The refits are made once for every range.
    void resampleForAAPC(ClassesRandomFuns::RandomZeroToOne& generator, Matrix& mSlopes, const Matrix& mRanges,
                         const BaseBMRegModel_ModelInfo& input, const BaseBMRegModel_ModelOutput& fitted,
                         int32_t lNumPerm);

    // APC limits of every segment by method word; long layout per segment.
    OneDimensionArray<ColumnVector> calc_APC_MethodSet_Interface(
        ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAPCInterval, int32_t lNumDiffCurve,
        int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam,
        const ColumnVector& cvBetaChPTParam, const ColumnVector& cvMaxMinX, const ColumnVector& cvTau,
        Matrix mLimitsCI, const Matrix& mHatSigma, double dAAPCSigLevel, double dAlpha, double dBMSigLevel,
        double dAPCSigLevel, double dClstSigLevel, BmString strAPCMethod, OneDimensionArray<ColumnVector>& VcvTauResults,
        OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const BendMkActionData& data, const Matrix& mW,
        const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, const BmString& strModelWord,
        const BmString& strLogWord, const BmString& strSearchWord, int32_t lJumpModel, double dJumpPoint,
        int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt, const OneDimensionArray<ColumnVector>& capcvPredY,
        const OneDimensionArray<ColumnVector>& capcvErrors, double dSeed, int32_t lNumPerm,
        const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom, int32_t lEmpiricalQuantileMethod,
        int32_t lCohortNumber, int32_t iModel, UnitTestLineList* recorder, BmString strSpecialTest,
        BmString strSkipRandomSeed);
    // The worker: short layout per segment; VcvTauResults one 4-value vector per bendmark.
    OneDimensionArray<ColumnVector> calc_APC_MethodSet(
        ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAPCInterval, int32_t lNumDiffCurve,
        int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam,
        const ColumnVector& cvBetaChPTParam, const ColumnVector& cvMaxMinX, const ColumnVector& cvTau,
        Matrix mLimitsCI, const Matrix& mHatSigma, double dAPCSigLevel, BmString strAPCMethod,
        OneDimensionArray<ColumnVector>& VcvTauResults, OneDimensionArray<BaseBMRegModel_ModelOutput>& results,
        const BendMkActionData& data, const Matrix& mW, const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
        int32_t lIndicatorModelType, int32_t lIndicatorLogModel, int32_t lFittingMethods, int32_t lSearchMethod,
        const ColumnVector& cvTauPredefined, bool bUseTauPredefined, int32_t lJumpModel, double dJumpPoint,
        int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt, double dAlpha, double dBMSigLevel, double dAAPCSigLevel,
        double dClstSigLevel, const OneDimensionArray<ColumnVector>& capcvPredY,
        const OneDimensionArray<ColumnVector>& capcvErrors, double dSeed, int32_t lNumPerm,
        const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom, double dShiftXOutSide,
        int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, int32_t lCohortNumber, int32_t iModel,
        UnitTestLineList* recorder, BmString strSpecialTest, BmString strSkipRandomSeed);
    // (t, s, t - z s, t + z s), z the normal quantile at 1 - alpha / 2.
    static ColumnVector calcTauLimits(double dAlpha, double dTau, double dSE);

    // AAPC of [a, b] = cvAAPCInterval(1..2) and its limits by method word; long layout.
    ColumnVector calc_AAPC_MethodSet_Interface(
        ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAAPCInterval, int32_t lNumDiffCurve,
        int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam,
        const ColumnVector& cvBetaChPTParam, const ColumnVector& cvMaxMinX, const ColumnVector& cvTau,
        const Matrix& mHatSigma, double dAAPCSigLevel, double dAlpha, double dBMSigLevel, double dAPCSigLevel,
        double dClstSigLevel, BmString strAAPCMethod, OneDimensionArray<BaseBMRegModel_ModelOutput>& results,
        const BendMkActionData& data, const Matrix& mW, const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV,
        const BmString& strModelWord, const BmString& strLogWord, const BmString& strSearchWord, int32_t lJumpModel,
        double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
        const OneDimensionArray<ColumnVector>& capcvPredY, const OneDimensionArray<ColumnVector>& capcvErrors,
        double dSeed, int32_t lNumPerm, const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom,
        int32_t lEmpiricalQuantileMethod, int32_t lCohortNumber, int32_t iModel, int32_t iAAPCIndex, bool bNewModel,
        UnitTestLineList* recorder, BmString strSpecialTest, BmString strSkipRandomSeed);
    // The worker: short layout.
    ColumnVector calc_AAPC_MethodSet(
        ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAAPCInterval, int32_t lNumDiffCurve,
        int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam,
        const ColumnVector& cvBetaChPTParam, const ColumnVector& cvMaxMinX, const ColumnVector& cvTau,
        const Matrix& mHatSigma, double dAAPCSigLevel, BmString strAAPCMethod,
        OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const BendMkActionData& data, const Matrix& mW,
        const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, int32_t lIndicatorModelType,
        int32_t lIndicatorLogModel, int32_t lFittingMethods, int32_t lSearchMethod,
        const ColumnVector& cvTauPredefined, bool bUseTauPredefined, int32_t lJumpModel, double dJumpPoint,
        int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt, double dAlpha, double dBMSigLevel, double dAPCSigLevel,
        double dClstSigLevel, const OneDimensionArray<ColumnVector>& capcvPredY,
        const OneDimensionArray<ColumnVector>& capcvErrors, double dSeed, int32_t lNumPerm,
        const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom, double dShiftXOutSide,
        int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, int32_t lCohortNumber, int32_t iModel,
        int32_t iAAPCIndex, bool bNewModel, UnitTestLineList* recorder, BmString strSpecialTest,
        BmString strSkipRandomSeed);

    // Model words <-> indicators ("Identical"/"Parallel", "NonLog"/"Log",
    // "GridSearch"/"Hudson"/"CubicSpline"), compared exactly.
    static void getModelWords(BmString& strModelWord, BmString& strLogWord, BmString& strSearchWord,
                              int32_t lIndicatorModelType, int32_t lIndicatorLogModel, int32_t lSearchMethod);
    static void getModelIndicators(int32_t& lIndicatorModelType, int32_t& lIndicatorLogModel, int32_t& lSearchMethod,
                                   const BmString& strModelWord, const BmString& strLogWord,
                                   const BmString& strSearchWord);
    // Short (9 values) to long (10: interval, slope, SE, value .. p-value) and back.
    static ColumnVector convert_AAPCResults_shorttolong(const ColumnVector& cvShort, const ColumnVector& cvInterval);
    static ColumnVector convert_AAPCResults_longtoshort(const ColumnVector& cvLong, double dDF);

    // AAPC evaluation variants.
    static ColumnVector calcAAPC_Normal(const ColumnVector& cvA, const ColumnVector& cvB, const ColumnVector& cvC,
                                        double dAlpha);
    static ColumnVector neighbourValues(const ColumnVector& cvSample, double x);
    // The nine values of calcAAPC_TZ (t quantile, "TValue", "NO") for the
    // slope and its SE, with the limits replaced by the empirical quantiles
    // at alpha / 2 and 1 - alpha / 2 of the resampled AAPC slopes (the upper
    // one 1e50 beyond 80) and the not-zero flag taken from those limits.
    static ColumnVector calcAAPC_EmpiricalQuantile(double dSlope, double dSE, double dDF,
                                                   const ColumnVector& cvResampledSlopes, double dAlpha);
    // One refit of the input with response i of group g (both 1-based) of the
    // base responses changed by dChange: its bendmark locations, its k + 1
    // segment slopes and its AAPC slope over cvRange (X values cvX).
    void refitWithChangedObservation(ColumnVector& cvTau, ColumnVector& cvSlopes, const BaseBMRegModel_ModelInfo& input,
                                     const OneDimensionArray<ColumnVector>& capcvBaseY, int32_t g, int32_t i,
                                     double dChange, int32_t k, const ColumnVector& cvX);
    static void calcAAPC_TauDerivatives(ColumnVector& cvDerivatives, const ColumnVector& cvRange,
                                        const ColumnVector& cvTau, const ColumnVector& cvSample,
                                        const ColumnVector& cvSlopes, const ColumnVector& cvX);
    void calcObservationDerivatives(Matrix& mM, ColumnVector& cvD, int32_t r, int32_t g, int32_t i, double dDelta,
                                    const ColumnVector& cvRange, const BaseBMRegModel_ModelInfo& input,
                                    const OneDimensionArray<ColumnVector>& capcvBaseY, const ColumnVector& cvTau0,
                                    const ColumnVector& cvBeta0, double dS0, const ColumnVector& cvX);
    void calcAAPC_DataDerivatives(Matrix& mM1, Matrix& mM2, ColumnVector& cvD1, ColumnVector& cvD2,
                                  const ColumnVector& cvRange, const BaseBMRegModel_ModelInfo& input,
                                  const OneDimensionArray<ColumnVector>& capcvBaseY, const ColumnVector& cvTau0,
                                  const ColumnVector& cvBeta0, const ColumnVector& cvX, double dStepFactor);
    static ColumnVector calcAAPC_Interval(const ColumnVector& cvRange, int32_t p, int32_t k,
                                          const OneDimensionArray<Matrix>& capmTables, const ColumnVector& cvTheta,
                                          const ColumnVector& cvX, const ColumnVector& cvTau, const Matrix& mXWX,
                                          double dSSE, double dDF, BmString strMethod, double dAlpha);
    Matrix& multiplyIntoWorkMatrix(const Matrix& mA, const Matrix& mB, int32_t lMode);

    // What simulateResampledY needs beyond the draws: the line at every X and
    // the extended sample depend on the fit only, so the data sets of one
    // resampling share them; u and the errors are rewritten for every set.
    struct SimulationWork {
        bool prepared = false;
        ColumnVector predicted;
        ColumnVector extended;
        ColumnVector u;
        ColumnVector errors;
    };
    // simulateResampledY into result, with the work of earlier data sets of
    // the same fit (a fresh work is filled on the first call).
    void simulateResampledYInto(ColumnVector& result, SimulationWork& work,
                                ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                const ColumnVector& cvDelta, double b0, double b1, double sigma,
                                const Matrix& mBackTransform, const ColumnVector& cvX,
                                const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra, double dLowerQuadra,
                                int32_t lEmpiricalQuantileMethod, int32_t lSimIndex, UnitTestLineList* recorder,
                                const BmString& strResamplingMethod) const;
    // The two halves of simulateResampledYInto: the draws of one data set (into u), which take the
    // generator's stream in order, and the set made from them (into result, its errors into
    // errors), which reads only u and the work, so sets drawn one after another may be made on
    // other threads; result may be u itself.
    void drawResampledErrors(ColumnVector& u, SimulationWork& work, ClassesRandomFuns::RandomZeroToOne& generator,
                             const ColumnVector& cvTau, const ColumnVector& cvDelta, double b0, double b1,
                             const Matrix& mBackTransform, const ColumnVector& cvX,
                             const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra, double dLowerQuadra,
                             int32_t lEmpiricalQuantileMethod, int32_t lSimIndex, UnitTestLineList* recorder,
                             const BmString& strResamplingMethod) const;
    static void backTransformInto(ColumnVector& result, ColumnVector& errors, const ColumnVector& u,
                                  const SimulationWork& work, double sigma, const Matrix& mBackTransform,
                                  const BmString& strResamplingMethod);
    Matrix mWorkMatrix;

    bool bUnitTest = false;
    int32_t lSearchLanes = 0;
    bool bSearchProfileRead = true;
    BmString strUnitTestFolder;
    BmString strUnitTestName;
};
