// BaseBMRegModel resampling: simulated data sets from a fitted model, their batch refit, and the resample summaries.
#include <cmath>
#include <algorithm>
#include <exception>
#include <vector>

#include "foundation/BmUnitTestRecorder.h"
#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "models/SearchPath.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"
#include "stats/SortingFuns.h"


namespace {

// Simulates new responses from a fitted change-point model, refits the model to them and
// summarises the spread of the refitted slopes and change points. The residuals of the fit are
// first whitened and sorted, and new errors are drawn from their empirical distribution and added
// to the fitted curve. One path refits the simulated sets together as a batch that shares one
// design; the other runs a complete fit per set. In both, lNumPerm counts the original fit, so
// position 0 of the results stays free for it and the refits follow from position 1. The summary
// methods rely on that order: they put the fitted value first and leave it out of the standard
// deviation.
const char* const kClass = "BaseBMRegModel";

// Simulated data sets per part where the run's idle workers make them from their draws.
constexpr int32_t kSetsPerPart = 256;

// Shifts the vector in place; the callers pass a negative minimum to move X to start at 0.
void addToAll(ColumnVector& v, double d)
{
    for (int32_t i = 1; i <= v.Nrows(); ++i) v(i) += d;
}

// What the empirical error distribution of a fit needs, computed once per call.
struct WhitenedResiduals {
    ColumnVector sorted;
    // The quartiles of the whitened residuals: lower at 0.25, upper at 0.75. Both stay 0 when
    // there are no residuals.
    double lower = 0.0;
    double upper = 0.0;
};

// Stacks the residuals of the groups and multiplies them by mSqrtW, which puts them on a common
// scale before they are pooled into one sample. Sorting then drops the link between a residual and
// its observation, which an empirical distribution does not need.
WhitenedResiduals whitenResiduals(const OneDimensionArray<ColumnVector>& capcvErrors, const Matrix& mSqrtW)
{
    WhitenedResiduals w;
    const ColumnVector errors = MatrixOperation::stackVectors(capcvErrors);
    // The product needs one row and one column of mSqrtW per residual, in the order in which the
    // groups are stacked.
    if (mSqrtW.Nrows() != errors.Nrows() || mSqrtW.Ncols() != errors.Nrows())
        BmGenerateExceptionf("mSqrtW is %d x %d but the fit has %d residuals", "resample_new()",
                             static_cast<int>(mSqrtW.Nrows()), static_cast<int>(mSqrtW.Ncols()),
                             static_cast<int>(errors.Nrows()));
    w.sorted = mSqrtW * errors;
    SortingFuns::sortColumnVector(w.sorted);
    // Quantiles of an empty sample have no meaning, so the call is skipped.
    if (w.sorted.Nrows() > 0) {
        ColumnVector p(2);
        p(1) = 0.25;
        p(2) = 0.75;
        const ColumnVector q = CommonMath::quantile(w.sorted, p, true);
        w.lower = q(1);
        w.upper = q(2);
    }
    return w;
}

// The fitted curve of the first intercept: every group is simulated from it.
struct FittedCurve {
    double b0 = 0.0;
    double b1 = 0.0;
    ColumnVector delta;
};

// Splits the coefficients into first intercept, base slope and slope changes, where lNumDiffCurve
// is the number of intercepts. Five coefficients with two intercepts give b0 from position 1, b1
// from position 3 and two slope changes from positions 4 and 5. The intercept at position 2 is
// skipped.
FittedCurve curveOfFirstGroup(const ColumnVector& cvBetaDelta, int32_t lNumDiffCurve)
{
    const int32_t rows = cvBetaDelta.Nrows();
    // The base slope must exist; a vector that ends with it is accepted and gives a line without
    // change points.
    if (rows < 1 || lNumDiffCurve < 1 || lNumDiffCurve + 1 > rows)
        BmGenerateExceptionf("cvBetaDelta has %d values; the slope after %d intercept terms needs %d", "resample_new()",
                             static_cast<int>(rows), static_cast<int>(lNumDiffCurve),
                             static_cast<int>(lNumDiffCurve + 1));
    FittedCurve c;
    c.b0 = cvBetaDelta(1);
    c.b1 = cvBetaDelta(lNumDiffCurve + 1);
    const int32_t first = lNumDiffCurve + 2;
    c.delta.ReSize(rows >= first ? rows - first + 1 : 0);
    // The slope changes are moved to start at 1, so that delta(i) pairs with cvTau(i).
    for (int32_t i = first; i <= rows; ++i) c.delta(i - first + 1) = cvBetaDelta(i);
    return c;
}

// The refit's candidate design on the scale the fit moves X to, with the
// responses of the simulated data sets as its response block: the fit then
// neither prepares the design nor forms a cross product per response again.
void prepareResampleDesign(BaseBMRegModel& model, BaseBMRegModel_FittingData& fd, const BaseBMRegModel_ModelInfo& info,
                           const OneDimensionArray<ColumnVector>& sets)
{
    // A copy is shifted, so that info keeps its data, jump point and change points on the original
    // scale for the fit.
    BendMkActionData shifted = info.cBendMkActionData;
    const double xMin = CommonMath::minOfVectors(shifted.capcvX);
    const double xMax = CommonMath::maxOfVectors(shifted.capcvX);
    int32_t lJumpModel = info.lJumpModel;
    double dJumpPoint = info.dJumpPoint;
    ColumnVector tauPredefined = info.cvTauPredefined;
    // The test runs before the shift, while the jump point and xMin are on the same scale. A jump
    // at or below the smallest X would give a column of ones, equal to the sum of the group
    // intercept columns, and one above the largest X a column of zeros. The negated form also
    // turns the jump off for a NaN point.
    if (!(xMin < dJumpPoint && dJumpPoint < xMax)) lJumpModel = 0;
    // One minimum over the groups is used, so they keep their positions relative to one another.
    // The jump point and the predefined change points move by the same amount: X from 1975 to 2015
    // with a jump at 1990 becomes 0 to 40 with a jump at 15. Moving one without the others would
    // change the model.
    if (xMin != 0.0 && !info.noXShift) {
        for (int32_t g = 0; g < shifted.capcvX.GetSize().GetDimension(); ++g) addToAll(shifted.capcvX[g], -xMin);
        dJumpPoint -= xMin;
        addToAll(tauPredefined, -xMin);
    }
    // The weights go in before the preparation, which checks the size of mW and multiplies by it.
    fd.mW = info.mW;
    fd.mV = info.mV;
    fd.mSqrtW = info.mSqrtW;
    fd.mSqrtV = info.mSqrtV;
    // With no extra responses the preparation forms the products for the data's own Y alone; they
    // are replaced below by those of the simulated sets.
    const OneDimensionArray<ColumnVector> none;
    model.prepare_BaseBMRegModel_FittingData(fd, shifted, none, tauPredefined, info.bUseTauPredefined,
                                             info.lIndicatorModelType, lJumpModel, dJumpPoint, info.lNEnd,
                                             info.lNBetwn, info.lNMidpt, info.lSearchMethod);

    const int32_t N = fd.cvAllX.Nrows();
    const int32_t R = sets.GetSize().GetDimension();
    // This must follow the preparation, which fills the same fields from the data. At least one
    // set is needed, because sets[0] also becomes the stacked response.
    fd.capcvY = sets;
    fd.cvAllY = sets[0];
    fd.capdYWY.initialize(R);
    // W by rows, exact zeros left out (a diagonal W leaves N entries): the
    // sums are those of the full product.
    std::vector<int32_t> start(static_cast<size_t>(N) + 1, 0);
    // The kept entries of row i are at start[i] up to, but not including, start[i + 1]; col holds
    // their columns and val their values. The rows 2, 0 and 1, 3 give val 2, 1, 3, col 0, 0, 1 and
    // start 0, 1, 3.
    std::vector<int32_t> col;
    std::vector<double> val;
    const double* W = fd.mW.Store();
    for (int32_t i = 0; i < N; ++i) {
        start[static_cast<size_t>(i)] = static_cast<int32_t>(col.size());
        for (int32_t j = 0; j < N; ++j) {
            const double w = W[static_cast<size_t>(i) * static_cast<size_t>(N) + j];
            // A NaN compares unequal to 0 and is therefore kept, so it still reaches the sums.
            if (w != 0.0) {
                col.push_back(j);
                val.push_back(w);
            }
        }
    }
    // The closing entry gives the last row its end; without it the loop over that row would have
    // no bound.
    start[static_cast<size_t>(N)] = static_cast<int32_t>(col.size());
    Matrix Y(N, R);
    double* store = Y.Store();
    std::vector<double> wy(static_cast<size_t>(N));
    for (int32_t r = 0; r < R; ++r) {
        // The length is checked before the store is read through a raw pointer for N values.
        const ColumnVector& y = sets[r];
        if (y.Nrows() != N)
            BmGenerateExceptionf("Simulated data set %d has %d values for %d observations", "resample_new()",
                                 static_cast<int>(r + 1), static_cast<int>(y.Nrows()), static_cast<int>(N));
        const double* py = y.Store();
        // Response r fills column r of Y, which is stored by rows, so neighbouring values of one
        // set lie R apart.
        for (int32_t i = 0; i < N; ++i) store[static_cast<size_t>(i) * static_cast<size_t>(R) + r] = py[i];
        // y'Wy as the sum over the rows of y(i) times the product of row i of W with y. With a
        // diagonal W the inner loop has one step, so a set costs N steps instead of N * N.
        double q = 0.0;
        for (int32_t i = 0; i < N; ++i) {
            double s = 0.0;
            for (int32_t e = start[static_cast<size_t>(i)]; e < start[static_cast<size_t>(i) + 1]; ++e)
                s += val[static_cast<size_t>(e)] * py[col[static_cast<size_t>(e)]];
            q += py[i] * s;
        }
        fd.capdYWY[r] = q;
    }
    // X0'W comes from the preparation and does not depend on the responses, so one product serves
    // the R sets. Column r + 1 belongs to capcvY[r].
    fd.mX0WY = fd.mX0W * Y;
}

// Adds the inputs of a resampling run, with the derived quartiles and sorted residuals, to the
// unit test record. Many neighbouring parameters share a type, so the compiler does not notice two
// swapped arguments; dUpperQuadra, for one, comes before dLowerQuadra.
void recordParameters(UnitTestLineList& record, int32_t lNumPerm, double dUpperQuadra, double dLowerQuadra,
                      int32_t lEmpiricalQuantileMethod, int32_t lNumDiffCurve, int32_t lBMNum, double dAAPCSigLevel,
                      int32_t lIndicatorModelType, int32_t lIndicatorLogModel, int32_t lFittingMethods,
                      int32_t lSearchMethod, bool bUseTauPredefined, int32_t lJumpModel, double dJumpPoint,
                      int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt, double dAlpha, double dBMSigLevel,
                      double dAPCSigLevel, double dClstSigLevel, double dSeed, double dRSS, double dDegreeFreedom,
                      double dShiftXOutSide, int32_t lResultsCalc, int32_t lCohortNumber, int32_t iModel,
                      int32_t iAAPCIndex, const BmString& strResamplingMethod, const BmString& strSkipRandomSeed,
                      const ColumnVector& cvTau, const ColumnVector& cvAllX, const ColumnVector& cvSqrtWErrorsOrig,
                      const ColumnVector& cvTauPredefined, const ColumnVector& cvBetaDelta,
                      const OneDimensionArray<ColumnVector>& capcvPredY,
                      const OneDimensionArray<ColumnVector>& capcvErrors, const Matrix& mW, const Matrix& mV,
                      const Matrix& mSqrtW, const Matrix& mSqrtV)
{
    UnitTestLineList* l = &record;
    UnitTest_AddFileType(l, "ResampleNew");
    UnitTest_AddSectionType(l, "Parameters");
    UnitTest_AddLongVariable(l, lNumPerm, "lNumPerm");
    UnitTest_AddDoubleVariable(l, dUpperQuadra, "dUpperQuadra");
    UnitTest_AddDoubleVariable(l, dLowerQuadra, "dLowerQuadra");
    UnitTest_AddLongVariable(l, lEmpiricalQuantileMethod, "lEmpiricalQuantileMethod");
    UnitTest_AddLongVariable(l, lNumDiffCurve, "lNumDiffCurve");
    UnitTest_AddLongVariable(l, lBMNum, "lBMNum");
    UnitTest_AddDoubleVariable(l, dAAPCSigLevel, "dAAPCSigLevel");
    UnitTest_AddLongVariable(l, lIndicatorModelType, "lIndicatorModelType");
    UnitTest_AddLongVariable(l, lIndicatorLogModel, "lIndicatorLogModel");
    UnitTest_AddLongVariable(l, lFittingMethods, "lFittingMethods");
    UnitTest_AddLongVariable(l, lSearchMethod, "lSearchMethod");
    // The flag is recorded as a number, 1 or 0.
    UnitTest_AddLongVariable(l, bUseTauPredefined ? 1 : 0, "bUseTauPredefined");
    UnitTest_AddLongVariable(l, lJumpModel, "lJumpModel");
    UnitTest_AddDoubleVariable(l, dJumpPoint, "dJumpPoint");
    UnitTest_AddLongVariable(l, lNEnd, "lNEnd");
    UnitTest_AddLongVariable(l, lNBetwn, "lNBetwn");
    UnitTest_AddLongVariable(l, lNMidpt, "lNMidpt");
    UnitTest_AddDoubleVariable(l, dAlpha, "dAlpha");
    UnitTest_AddDoubleVariable(l, dBMSigLevel, "dBMSigLevel");
    UnitTest_AddDoubleVariable(l, dAPCSigLevel, "dAPCSigLevel");
    UnitTest_AddDoubleVariable(l, dClstSigLevel, "dClstSigLevel");
    UnitTest_AddDoubleVariable(l, dSeed, "dSeed");
    UnitTest_AddDoubleVariable(l, dRSS, "dRSS");
    UnitTest_AddDoubleVariable(l, dDegreeFreedom, "dDegreeFreedom");
    UnitTest_AddDoubleVariable(l, dShiftXOutSide, "dShiftXOutSide");
    UnitTest_AddLongVariable(l, lResultsCalc, "lResultsCalc");
    UnitTest_AddLongVariable(l, lCohortNumber, "lCohortNumber");
    UnitTest_AddLongVariable(l, iModel, "iModel");
    UnitTest_AddLongVariable(l, iAAPCIndex, "iAAPCIndex");
    UnitTest_AddString(l, "strResamplingMethod", strResamplingMethod);
    UnitTest_AddString(l, "strSkipRandomSeed", strSkipRandomSeed);
    UnitTest_AddColumnVector(l, "cvTau", cvTau);
    UnitTest_AddColumnVector(l, "cvAllX", cvAllX);
    UnitTest_AddColumnVector(l, "cvSqrtWErrorsOrig", cvSqrtWErrorsOrig);
    UnitTest_AddColumnVector(l, "cvTauPredefined", cvTauPredefined);
    UnitTest_AddColumnVector(l, "cvBetaDelta", cvBetaDelta);
    UnitTest_AddOneDimensionArrayColumnVector(l, capcvPredY, "capcvPredY");
    UnitTest_AddOneDimensionArrayColumnVector(l, capcvErrors, "capcvErrors");
    UnitTest_AddMatrix(l, "mW", mW);
    UnitTest_AddMatrix(l, "mV", mV);
    UnitTest_AddMatrix(l, "mSqrtW", mSqrtW);
    UnitTest_AddMatrix(l, "mSqrtV", mSqrtV);
}

// The refit's input: every setting of the resampled model, no extra field.
BaseBMRegModel_ModelInfo refitInput(const BendMkActionData& data, const Matrix& mW, const Matrix& mV,
                                    const Matrix& mSqrtW, const Matrix& mSqrtV, const ColumnVector& cvTauPredefined,
                                    bool bUseTauPredefined, double dShiftXOutSide, int32_t lIndicatorModelType,
                                    int32_t lBMNum, int32_t lFittingMethods, int32_t lSearchMethod, int32_t lJumpModel,
                                    double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
                                    int32_t lIndicatorLogModel, double dAlpha, double dBMSigLevel, double dAPCSigLevel,
                                    double dAAPCSigLevel, double dClstSigLevel)
{
    // Fields not assigned below keep what the construction of the structure gives them. That
    // includes noXShift, which prepareResampleDesign reads, and the fitting data, which
    // resample_new fills afterwards.
    BaseBMRegModel_ModelInfo info;
    info.cBendMkActionData = data;
    info.mW = mW;
    info.mV = mV;
    info.mSqrtW = mSqrtW;
    info.mSqrtV = mSqrtV;
    info.cvTauPredefined = cvTauPredefined;
    info.bUseTauPredefined = bUseTauPredefined;
    info.dShiftXOutSide = dShiftXOutSide;
    info.lIndicatorModelType = lIndicatorModelType;
    info.lBMNum = lBMNum;
    info.lFittingMethods = lFittingMethods;
    info.lSearchMethod = lSearchMethod;
    info.lJumpModel = lJumpModel;
    info.dJumpPoint = dJumpPoint;
    info.lNEnd = lNEnd;
    info.lNBetwn = lNBetwn;
    info.lNMidpt = lNMidpt;
    info.lIndicatorLogModel = lIndicatorLogModel;
    info.dAlpha = dAlpha;
    info.dBMSigLevel = dBMSigLevel;
    info.dAPCSigLevel = dAPCSigLevel;
    info.dAAPCSigLevel = dAAPCSigLevel;
    info.dClstSigLevel = dClstSigLevel;
    return info;
}

}  // namespace

// Maps a seed given as a double to 32 bits by dropping the fraction and keeping the value modulo
// 2^32. So 4294967298.7 gives 2 and -1 gives 4294967295. Two seeds that differ by a multiple of
// 2^32, or in the fraction alone, can therefore start the same stream.
uint32_t BaseBMRegModel::seedFromDouble(double dSeed)
try {
    // 2^63: the first double outside the range of a signed 64-bit integer.
    if (!(std::fabs(dSeed) < 9223372036854775808.0))
        BmGenerateExceptionf("The random seed (value=%g) is not a number within (-2^63, 2^63)", "seedFromDouble()",
                             dSeed);
    // The range check makes this cast defined; written as a negated comparison, it also stops NaN.
    // The cast cuts toward zero, so -0.5 becomes 0.
    const int64_t whole = static_cast<int64_t>(dSeed);
    // Two's complement: the conversion to unsigned is the value modulo 2^64,
    // and its low 32 bits the value modulo 2^32 (never negative).
    return static_cast<uint32_t>(static_cast<uint64_t>(whole) & 0xFFFFFFFFu);
} catch (BmException& e) {
    // Here just a BmException gets the call path added; another exception type passes through
    // unchanged.
    e.AddCallpath("seedFromDouble()", kClass);
    throw;
}

// Simulates lNumPerm - 1 data sets and refits them in one batch. The refits go to results[1]
// onward with their slopes, change points and distinct X values; results[0] is left for the
// caller's original fit. The order of the random draws determines the sets, so a change in the
// order of simulation changes the results for a given seed.
void BaseBMRegModel::resample_new(
    ClassesRandomFuns::RandomZeroToOne& generator, OneDimensionArray<BaseBMRegModel_ModelOutput>& results,
    int32_t lNumDiffCurve, int32_t lBMNum, const ColumnVector& cvTau, double dAAPCSigLevel, const BendMkActionData& data,
    const Matrix& mW, const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, int32_t lIndicatorModelType,
    int32_t lIndicatorLogModel, int32_t lFittingMethods, int32_t lSearchMethod, const ColumnVector& cvTauPredefined,
    bool bUseTauPredefined, int32_t lJumpModel, double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
    double dAlpha, double dBMSigLevel, double dAPCSigLevel, double dClstSigLevel,
    const OneDimensionArray<ColumnVector>& capcvPredY, const OneDimensionArray<ColumnVector>& capcvErrors,
    double dSeed, int32_t lNumPerm, const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom,
    double dShiftXOutSide, int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, int32_t lCohortNumber,
    int32_t iModel, int32_t iAAPCIndex, BmString strSkipRandomSeed)
try {
    // The fitted values serve here to give the number of observations; the curve itself is rebuilt
    // from the coefficients.
    const ColumnVector allPredY = MatrixOperation::stackVectors(capcvPredY);
    const int32_t N = allPredY.Nrows();
    const WhitenedResiduals residuals = whitenResiduals(capcvErrors, mSqrtW);
    const BmString strResamplingMethod("SimulatingEmpiricalCDF");
    // The generator is reseeded for exactly "NO"; with another value it continues its stream and
    // dSeed has no effect on the draws.
    if (strSkipRandomSeed == "NO") generator.SetSeed(seedFromDouble(dSeed));
    const ColumnVector allX = MatrixOperation::stackVectors(data.capcvX);
    if (allX.Nrows() != N)
        BmGenerateExceptionf("The data have %d X values but the fit %d fitted values", "resample_new()",
                             static_cast<int>(allX.Nrows()), static_cast<int>(N));
    // The results are sized before the early return, so a caller that asks for one permutation
    // still gets its one empty slot.
    results.initialize(lNumPerm > 0 ? lNumPerm : 0);

    UnitTestLineList record;
    if (bUnitTest)
        recordParameters(record, lNumPerm, residuals.upper, residuals.lower, lEmpiricalQuantileMethod, lNumDiffCurve,
                         lBMNum, dAAPCSigLevel, lIndicatorModelType, lIndicatorLogModel, lFittingMethods,
                         lSearchMethod, bUseTauPredefined, lJumpModel, dJumpPoint, lNEnd, lNBetwn, lNMidpt, dAlpha,
                         dBMSigLevel, dAPCSigLevel, dClstSigLevel, dSeed, dRSS, dDegreeFreedom, dShiftXOutSide,
                         lResultsCalc, lCohortNumber, iModel, iAAPCIndex, strResamplingMethod, strSkipRandomSeed,
                         cvTau, allX, residuals.sorted, cvTauPredefined, cvBetaDelta, capcvPredY, capcvErrors, mW, mV,
                         mSqrtW, mSqrtV);

    // The original fit counts as the first permutation: lNumPerm = 1000 means 999 simulated sets.
    const int32_t nSets = lNumPerm - 1;
    if (nSets < 1) {
        // Nothing was simulated, so nothing of a refit would be read: it is not run.
        if (bUnitTest) {
            BmString name("UnitTest_ResampleNew");
            name << strUnitTestName;
            UnitTest_WriteResultsFile(strUnitTestFolder, name, record);
        }
        return;
    }

    // This comes after the early return, so the coefficient check applies when there is something
    // to simulate.
    const FittedCurve curve = curveOfFirstGroup(cvBetaDelta, lNumDiffCurve);
    // Not used by the empirical errors; kept for the normal method's meaning.
    const double sigma = std::sqrt(dRSS / dDegreeFreedom);
    OneDimensionArray<ColumnVector> sets(nSets);
    // One work for every data set of this fit: the line and the extended
    // sample are made once, the vectors of each set's draws are reused.
    SimulationWork work;
    // The result can be null, which the condition below tests before it asks for idle helpers.
    bm_models::SearchHelpers* const helpers = bm_models::searchHelpersOfThisThread();
    // The parallel way needs at least two full parts, that is 512 sets. A unit test run stays on
    // the serial way, because there each simulation writes to the shared record.
    if (!bUnitTest && helpers != nullptr && helpers->IdleHelpers() > 0 && nSets >= 2 * kSetsPerPart) {
        // The draws take the generator's stream in the one order, on this thread; each set is
        // then made from its own draws (the back-transform, N^2 of the work) on the idle workers.
        for (int32_t lSimIndex = 2; lSimIndex <= lNumPerm; ++lSimIndex)
            drawResampledErrors(sets[lSimIndex - 2], work, generator, cvTau, curve.delta, curve.b0, curve.b1, mSqrtV,
                                allX, residuals.sorted, residuals.upper, residuals.lower, lEmpiricalQuantileMethod,
                                lSimIndex, nullptr, strResamplingMethod);
        // The count of parts is rounded up: 999 sets give 4 parts, the last with the 231 sets from
        // index 768 on.
        bm_models::runPartsOnHelpers(*helpers, (nSets + kSetsPerPart - 1) / kSetsPerPart, [&](int32_t part) {
            // The scratch vector is local to the part, so that parts running at the same time do
            // not write to the same one. The index ranges of the parts do not overlap, and a set
            // is turned from draws into responses in its own place.
            ColumnVector errors;
            for (int32_t j = part * kSetsPerPart; j < std::min(nSets, (part + 1) * kSetsPerPart); ++j)
                backTransformInto(sets[j], errors, sets[j], work, sigma, mSqrtV, strResamplingMethod);
        });
    } else {
        // Simulation numbers start at 2, since 1 stands for the original fit; number 2 fills
        // sets[0].
        for (int32_t lSimIndex = 2; lSimIndex <= lNumPerm; ++lSimIndex)
            simulateResampledYInto(sets[lSimIndex - 2], work, generator, cvTau, curve.delta, curve.b0, curve.b1,
                                   sigma, mSqrtV, allX, residuals.sorted, residuals.upper, residuals.lower,
                                   lEmpiricalQuantileMethod, lSimIndex, &record, strResamplingMethod);
    }
    if (bUnitTest) {
        BmString name("UnitTest_ResampleNew");
        name << strUnitTestName;
        UnitTest_WriteResultsFile(strUnitTestFolder, name, record);
    }

    // The first data set becomes the refit's own responses, split by the real
    // group sizes (an equal split would shift values between groups of
    // different sizes and drop the remainder).
    BendMkActionData refitData = data;
    // The split follows the stacking order of data.capcvX, so group sizes 3 and 5 take values 1 to
    // 3 and 4 to 8.
    MatrixOperation::splitVectorLike(refitData.capcvY, data.capcvX, sets[0]);
    BaseBMRegModel_ModelInfo info =
        refitInput(refitData, mW, mV, mSqrtW, mSqrtV, cvTauPredefined, bUseTauPredefined, dShiftXOutSide,
                   lIndicatorModelType, lBMNum, lFittingMethods, lSearchMethod, lJumpModel, dJumpPoint, lNEnd, lNBetwn,
                   lNMidpt, lIndicatorLogModel, dAlpha, dBMSigLevel, dAPCSigLevel, dAAPCSigLevel, dClstSigLevel);
    // The fitting data are a member of info, so the prepared design travels to the fit inside its
    // input. The call must come after info has its settings and weights, which the preparation
    // reads.
    prepareResampleDesign(*this, info.cBaseBMRegModel_FittingData, info, sets);

    BaseBMRegModel refitter;
    BaseBMRegModel_ModelOutput batch;
    // The batch fit returns one slope vector and one change-point vector per simulated set, in the
    // order of sets.
    refitter.fit_BaseBMRegModel(batch, info, lResultsCalc, "CalcForResampling", nullptr);
    // Batch entry j - 1 goes to results[j], which keeps position 0 free. The distinct X values are
    // the same for the refits, because they share the X data, but they are copied to each result
    // so that the summaries can read one result on its own.
    for (int32_t j = 1; j <= nSets; ++j) {
        results[j].cvBeta = batch.capcvBeta[j - 1];
        results[j].cvTau = batch.capcvTau[j - 1];
        results[j].cvDistinctX = batch.cvDistinctX;
    }
} catch (...) {
    BmRethrowWithCallpath("resample_new()", kClass, BmStdConversion::Announce);
}

// Like resample_new, but simulates and refits one set at a time and keeps the output of a complete
// fit for each. The design is not shared between the sets, so this costs more per set; it suits
// callers that need more than slopes and change points. The positions in results are the same:
// simulation number s is stored at s - 1.
void BaseBMRegModel::resample_fullfit(
    ClassesRandomFuns::RandomZeroToOne& generator, OneDimensionArray<BaseBMRegModel_ModelOutput>& results,
    int32_t lNumDiffCurve, int32_t lBMNum, const ColumnVector& cvTau, double dAAPCSigLevel, const BendMkActionData& data,
    const Matrix& mW, const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, int32_t lIndicatorModelType,
    int32_t lIndicatorLogModel, int32_t lFittingMethods, int32_t lSearchMethod, const ColumnVector& cvTauPredefined,
    bool bUseTauPredefined, int32_t lJumpModel, double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
    double dAlpha, double dBMSigLevel, double dAPCSigLevel, double dClstSigLevel,
    const OneDimensionArray<ColumnVector>& capcvPredY, const OneDimensionArray<ColumnVector>& capcvErrors,
    double dSeed, int32_t lNumPerm, const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom,
    double dShiftXOutSide, int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, BmString strSkipRandomSeed)
try {
    const ColumnVector allPredY = MatrixOperation::stackVectors(capcvPredY);
    const WhitenedResiduals residuals = whitenResiduals(capcvErrors, mSqrtW);
    const BmString strResamplingMethod("SimulatingEmpiricalCDF");
    if (strSkipRandomSeed == "NO") generator.SetSeed(seedFromDouble(dSeed));
    const ColumnVector allX = MatrixOperation::stackVectors(data.capcvX);
    // The simulation makes one response per X value, so the X data must match the fit they are
    // meant to imitate.
    if (allX.Nrows() != allPredY.Nrows())
        BmGenerateExceptionf("The data have %d X values but the fit %d fitted values", "resample_fullfit()",
                             static_cast<int>(allX.Nrows()), static_cast<int>(allPredY.Nrows()));
    results.initialize(lNumPerm > 0 ? lNumPerm : 0);
    // With fewer than two permutations the sized but empty results are returned, and the
    // coefficients are not checked.
    if (lNumPerm < 2) return;
    const FittedCurve curve = curveOfFirstGroup(cvBetaDelta, lNumDiffCurve);
    const double sigma = std::sqrt(dRSS / dDegreeFreedom);
    // One copy serves the loop: a round overwrites its responses, while X and the other data stay
    // those of the original.
    BendMkActionData refitData = data;
    for (int32_t lSimIndex = 2; lSimIndex <= lNumPerm; ++lSimIndex) {
        // The refit is not given the generator, so the draws for the next set follow directly on
        // those for this one.
        const ColumnVector y =
            simulateResampledY(generator, cvTau, curve.delta, curve.b0, curve.b1, sigma, mSqrtV, allX,
                               residuals.sorted, residuals.upper, residuals.lower, lEmpiricalQuantileMethod, lSimIndex,
                               nullptr, strResamplingMethod);
        MatrixOperation::splitVectorLike(refitData.capcvY, data.capcvX, y);
        const BaseBMRegModel_ModelInfo info =
            refitInput(refitData, mW, mV, mSqrtW, mSqrtV, cvTauPredefined, bUseTauPredefined, dShiftXOutSide,
                       lIndicatorModelType, lBMNum, lFittingMethods, lSearchMethod, lJumpModel, dJumpPoint, lNEnd,
                       lNBetwn, lNMidpt, lIndicatorLogModel, dAlpha, dBMSigLevel, dAPCSigLevel, dAAPCSigLevel,
                       dClstSigLevel);
        BaseBMRegModel refitter;
        // The fit writes straight into its slot, and the mode "NO" marks the difference from the
        // batch call.
        refitter.fit_BaseBMRegModel(results[lSimIndex - 1], info, lResultsCalc, "NO", nullptr);
        // The release follows each fit rather than the loop, so that the work data of the sets do
        // not pile up.
        results[lSimIndex - 1].releaseWorkData();
    }
} catch (...) {
    BmRethrowWithCallpath("resample_fullfit()", kClass, BmStdConversion::Announce);
}

namespace {

// The k + 1 segment slopes of resampled fit j: its own, or, for a full fit,
// those of its change-point parameters.
ColumnVector resampledSlopes(const BaseBMRegModel_ModelOutput& fit, int32_t p, int32_t k)
{
    // resample_new fills cvBeta. When it is empty, the slopes are derived from the change-point
    // parameters, with p intercepts and k change points.
    if (fit.cvBeta.Nrows() > 0) return fit.cvBeta;
    return BaseBMRegModel::extractSlopes(fit.cBMMParameterResults.cvBetaChPTParam, p, k);
}

// Standard deviation without the first value, which the callers reserve for the original fit: for
// 9, 1, 3 it is that of 1 and 3. Fewer than two values leave no resample, and the result is 0.
double standardDeviationOfTail(const ColumnVector& v)
{
    const int32_t n = v.Nrows();
    if (n < 2) return 0.0;
    ColumnVector tail(n - 1);
    for (int32_t i = 2; i <= n; ++i) tail(i - 1) = v(i);
    return CommonMath::standardDeviation(tail);
}

}  // namespace

// Computes the weighted slope over cvRange for each refit and their standard deviation. The output
// has the fitted slope in row 1 and refit j in row j + 1. lNumPerm must be at least 1, since row 1
// is written in any case, and results must reach index lNumPerm - 1.
void BaseBMRegModel::handle_resampleresults(ColumnVector& cvSlopes, double& dSD,
                                            const OneDimensionArray<BaseBMRegModel_ModelOutput>& results,
                                            const ColumnVector& cvRange, int32_t p, int32_t k, int32_t lNumPerm,
                                            double dAAPCSlope, BmString strAAPCMethod)
try {
    (void)strAAPCMethod;
    cvSlopes.ReSize(lNumPerm > 0 ? lNumPerm : 0);
    cvSlopes = 0.0;
    for (int32_t j = 1; j <= lNumPerm - 1; ++j) {
        const BaseBMRegModel_ModelOutput& fit = results[j];
        // The change points differ from refit to refit, so the weights of the segments within the
        // range are worked out anew from the refit's own cvTau.
        cvSlopes(j + 1) = calcWeightedSlope(cvRange, fit.cvDistinctX, fit.cvTau, resampledSlopes(fit, p, k));
    }
    // Row 1 takes the slope of the original fit, which the standard deviation below leaves out.
    cvSlopes(1) = dAAPCSlope;
    dSD = standardDeviationOfTail(cvSlopes);
} catch (...) {
    BmRethrowWithCallpath("handle_resampleresults()", kClass, BmStdConversion::Announce);
}

// Collects the k + 1 segment slopes and the k change points of the refits, and their standard
// deviations. Row 1 of the slope vectors and the first new row of tauTable hold the fitted values,
// so lNumPerm must be at least 1. The slope vectors are replaced, but tauTable, segmentSD and
// tauSD are appended to, so that several calls can add to the same containers.
void BaseBMRegModel::handle_resampleresults_APC(OneDimensionArray<ColumnVector>& capcvSegmentSlopes,
                                                BmVector<double>& segmentSD,
                                                const OneDimensionArray<BaseBMRegModel_ModelOutput>& results,
                                                int32_t p, int32_t k, int32_t lNumPerm,
                                                BmVector<double> fittedSlopes, ColumnVector cvFittedTau,
                                                BmString strAPCMethod, BmVector<BmVector<double>>& tauTable,
                                                BmVector<double>& tauSD)
try {
    (void)strAPCMethod;
    const int32_t B = lNumPerm > 0 ? lNumPerm : 0;
    capcvSegmentSlopes.initialize(k + 1);
    for (int32_t s = 0; s <= k; ++s) {
        capcvSegmentSlopes[s].ReSize(B);
        capcvSegmentSlopes[s] = 0.0;
    }
    // Rows added by earlier calls stay in front. If the table already has 1000 rows, refit j of
    // this call goes to index 1000 + j, counted from 0.
    const uint32_t firstRow = tauTable.GetNumElements();
    // The rows are added before the loops below, which put values into existing rows by index.
    for (int32_t j = 0; j < B; ++j) tauTable.AddElement(BmVector<double>(static_cast<uint32_t>(k), 0, 0.0));
    for (int32_t j = 1; j <= lNumPerm - 1; ++j) {
        const BaseBMRegModel_ModelOutput& fit = results[j];
        const ColumnVector slopes = resampledSlopes(fit, p, k);
        // Segment s of refit j goes to row j + 1 of its vector; row 1 waits for the fitted slope.
        for (int32_t s = 1; s <= k + 1; ++s) capcvSegmentSlopes[s - 1](j + 1) = slopes(s);
        for (int32_t b = 1; b <= k; ++b)
            tauTable.GetElement(firstRow + static_cast<uint32_t>(j)).PutElement(fit.cvTau(b), static_cast<uint32_t>(b - 1));
    }
    // fittedSlopes counts from 0 and must hold k + 1 values, one for each segment.
    for (int32_t s = 1; s <= k + 1; ++s)
        capcvSegmentSlopes[s - 1](1) = fittedSlopes.GetElement(static_cast<uint32_t>(s - 1));
    // Without change points cvFittedTau is not read, so it may be empty.
    if (k > 0)
        for (int32_t b = 1; b <= k; ++b)
            tauTable.GetElement(firstRow).PutElement(cvFittedTau(b), static_cast<uint32_t>(b - 1));
    for (int32_t s = 0; s <= k; ++s) segmentSD.AddElement(standardDeviationOfTail(capcvSegmentSlopes[s]));
    for (int32_t b = 1; b <= k; ++b) {
        // The table is stored by refit, so the values of one change point are gathered into a
        // column first. The fitted value lands in element 1, where standardDeviationOfTail skips
        // it.
        ColumnVector column(B);
        for (int32_t j = 0; j < B; ++j)
            column(j + 1) = tauTable.GetElement(firstRow + static_cast<uint32_t>(j)).GetElement(static_cast<uint32_t>(b - 1));
        tauSD.AddElement(standardDeviationOfTail(column));
    }
} catch (...) {
    BmRethrowWithCallpath("handle_resampleresults_APC()", kClass, BmStdConversion::Announce);
}

// Fills mSlopes with the weighted slope of each range, one row per column of mRanges, in each
// simulated set, one column per set. It runs the batch refit once and evaluates the ranges on the
// same refits, so the rows of one column belong to the same simulated data and can be compared set
// by set.
void BaseBMRegModel::resampleForAAPC(ClassesRandomFuns::RandomZeroToOne& generator, Matrix& mSlopes,
                                     const Matrix& mRanges, const BaseBMRegModel_ModelInfo& input,
                                     const BaseBMRegModel_ModelOutput& fitted, int32_t lNumPerm)
try {
    const int32_t ranges = mRanges.Ncols();
    // The row check is skipped when there are no ranges, because then no element of the table is
    // read.
    if (ranges > 0 && mRanges.Nrows() < 2)
        BmGenerateExceptionf("The range table has %d rows; a start and an end row are needed", "resampleForAAPC()",
                             static_cast<int>(mRanges.Nrows()));
    const int32_t sets = lNumPerm > 1 ? lNumPerm - 1 : 0;
    // The resize comes before the return, so with fewer than two permutations the caller gets a
    // matrix without columns rather than its old content.
    mSlopes.ReSize(ranges, sets);
    if (sets == 0) return;
    // The number of intercepts: lMBETA is the position of the base slope, one past them.
    // resample_new adds the 1 back to find that slope.
    const int32_t p = fitted.lMBETA - 1;
    // A negative number of change points is treated as none.
    const int32_t k = input.lBMNum > 0 ? input.lBMNum : 0;
    OneDimensionArray<BaseBMRegModel_ModelOutput> results;
    // The caller's generator continues ("YES"): the data sets follow whatever it drew before.
    resample_new(generator, results, p, k, fitted.cvTau, input.dAAPCSigLevel, input.cBendMkActionData, input.mW,
                 input.mV, input.mSqrtW, input.mSqrtV, input.lIndicatorModelType, input.lIndicatorLogModel,
                 input.lFittingMethods, input.lSearchMethod, input.cvTauPredefined, input.bUseTauPredefined,
                 input.lJumpModel, input.dJumpPoint, input.lNEnd, input.lNBetwn, input.lNMidpt, input.dAlpha,
                 input.dBMSigLevel, input.dAPCSigLevel, input.dClstSigLevel, fitted.capcvPredY, fitted.capcvErrors,
                 0.0, lNumPerm, fitted.cvBetaDelta, fitted.dRSS, fitted.dDegreeFreedom, input.dShiftXOutSide, 0, 0, 0,
                 0, 0, BmString("YES"));
    // Refit j goes to column j. The fitted model has no column here, unlike in
    // handle_resampleresults, where it takes the first place.
    for (int32_t j = 1; j <= sets; ++j) {
        const BaseBMRegModel_ModelOutput& fit = results[j];
        // The slopes are taken once per refit and serve each range in the inner loop.
        const ColumnVector slopes = resampledSlopes(fit, p, k);
        for (int32_t r = 1; r <= ranges; ++r) {
            ColumnVector range(2);
            // Row 1 of mRanges gives the start of the range and row 2 its end.
            range(1) = mRanges(1, r);
            range(2) = mRanges(2, r);
            mSlopes(r, j) = calcWeightedSlope(range, fit.cvDistinctX, fit.cvTau, slopes);
        }
    }
} catch (...) {
    BmRethrowWithCallpath("resampleForAAPC()", kClass, BmStdConversion::Announce);
}
