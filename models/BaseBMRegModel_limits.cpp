// BaseBMRegModel confidence limits of APCs, bendmarks and AAPCs by method word (parametric, first-last, resampled).
#include <cmath>
#include <exception>

#include "foundation/BmUnitTestRecorder.h"
#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/SortingFuns.h"


namespace {

// Computes confidence limits for the slope of each segment, for the bendmarks and for the average
// slope over a range, with the method chosen by a word. Each main routine optionally records its
// arguments, translates the word, reads estimates and SEs from the first parameter table, and for
// the resampling methods obtains refitted models before forming limits. The array of refitted
// models belongs to the caller: it is filled when empty and reused otherwise, so several calls can
// share one set of resamples. The two interface routines translate model words into indicators,
// fix the remaining settings and widen the short results to the long form.
const char* const kClass = "BaseBMRegModel";

// The three Emp members need resampled fits: EmpT and EmpZ take only a standard deviation from
// them, while EmpQuantile reads its limits directly from the sample.
enum class Method { Uncorrelated, FirstLast, EmpT, EmpZ, EmpQuantile };

// An unknown word is refused: a zero-width interval marked valid would pass
// for a real result.
Method apcMethod(const BmString& word)
{
    // The accepted words are those of the AAPC list without "FirstLastT", which is refused here. A
    // new method has to be added to the word list, to resamples() if it needs refits, and to each
    // switch below.
    if (word == "UncorrelatedVariance") return Method::Uncorrelated;
    if (word == "EmpCDFT") return Method::EmpT;
    if (word == "EmpCDFZ") return Method::EmpZ;
    if (word == "EmpCDFQuantile") return Method::EmpQuantile;
    BmGenerateExceptionf("\"%s\" is not a method of APC confidence limits; expected \"UncorrelatedVariance\", "
                         "\"EmpCDFT\", \"EmpCDFZ\" or \"EmpCDFQuantile\"",
                         "calc_APC_MethodSet()", word.GetCString());
}

Method aapcMethod(const BmString& word)
{
    if (word == "UncorrelatedVariance") return Method::Uncorrelated;
    if (word == "FirstLastT") return Method::FirstLast;
    if (word == "EmpCDFT") return Method::EmpT;
    if (word == "EmpCDFZ") return Method::EmpZ;
    if (word == "EmpCDFQuantile") return Method::EmpQuantile;
    BmGenerateExceptionf("\"%s\" is not a method of AAPC confidence limits; expected \"UncorrelatedVariance\", "
                         "\"FirstLastT\", \"EmpCDFT\", \"EmpCDFZ\" or \"EmpCDFQuantile\"",
                         "calc_AAPC_MethodSet()", word.GetCString());
}

// Decides whether resampled fits are drawn and summarised. A method that reads the sample or its
// standard deviation but is missing here would work on empty containers.
bool resamples(Method m) { return m == Method::EmpT || m == Method::EmpZ || m == Method::EmpQuantile; }

// Turns a slope on the log scale into a percent change per unit of x: 0.02 becomes about 2.02, and
// 0 stays 0. The function is increasing, so quantiles can be taken on the slopes first and
// converted afterwards without changing their order.
double percent(double x) { return (std::exp(x) - 1.0) * 100.0; }

// Splits alpha evenly over the two tails: 0.05 gives 0.025 and 0.975. The lower probability comes
// first, and callers rely on that when they store the quantiles as lower and upper limit.
ColumnVector twoSidedProbabilities(double alpha)
{
    ColumnVector p(2);
    p(1) = alpha * 0.5;
    p(2) = 1.0 - alpha * 0.5;
    return p;
}

// A results array kept from an earlier call must belong to the same number of resamples.
void checkResults(const OneDimensionArray<BaseBMRegModel_ModelOutput>& results, int32_t lNumPerm, const char* source)
{
    const int32_t have = results.GetSize().GetDimension();
    // A negative lNumPerm counts as zero, so it matches only an empty array. The check runs after
    // a fresh draw as well as on a reused array.
    if (have != (lNumPerm > 0 ? lNumPerm : 0))
        BmGenerateExceptionf("The resampled fits hold %d elements but lNumPerm is %d", source, static_cast<int>(have),
                             static_cast<int>(lNumPerm));
}

}  // namespace

// Returns estimate, SE, lower and upper limit, the same four slots that the other methods fill by
// hand in calc_APC_MethodSet. The limits are entries 5 and 6 of the generic test result.
ColumnVector BaseBMRegModel::calcTauLimits(double dAlpha, double dTau, double dSE)
try {
    const ColumnVector R = CommonMath::testAndConfidenceInterval(
        true, {.estimate = dTau, .SE = dSE, .df = 0.0, .alpha = dAlpha, .nullValue = 0.0});
    ColumnVector v(4);
    v(1) = dTau;
    v(2) = dSE;
    v(3) = R(5);
    v(4) = R(6);
    return v;
} catch (...) {
    BmRethrowWithCallpath("calcTauLimits()", kClass, BmStdConversion::Announce);
}

// Returns one result vector for each of the lBMNum + 1 segments and fills VcvTauResults with four
// values per bendmark. The segment limits use dAPCSigLevel, the bendmark limits dBMSigLevel. The
// results array is both input and output: an empty one is filled with resampled fits when the
// method needs them, and a filled one is reused as it stands.
OneDimensionArray<ColumnVector> BaseBMRegModel::calc_APC_MethodSet(
    ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAPCInterval, int32_t lNumDiffCurve,
    int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam, const ColumnVector& cvBetaChPTParam,
    const ColumnVector& cvMaxMinX, const ColumnVector& cvTau, Matrix mLimitsCI, const Matrix& mHatSigma,
    double dAPCSigLevel, BmString strAPCMethod, OneDimensionArray<ColumnVector>& VcvTauResults,
    OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const BendMkActionData& data, const Matrix& mW,
    const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, int32_t lIndicatorModelType,
    int32_t lIndicatorLogModel, int32_t lFittingMethods, int32_t lSearchMethod, const ColumnVector& cvTauPredefined,
    bool bUseTauPredefined, int32_t lJumpModel, double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
    double dAlpha, double dBMSigLevel, double dAAPCSigLevel, double dClstSigLevel,
    const OneDimensionArray<ColumnVector>& capcvPredY, const OneDimensionArray<ColumnVector>& capcvErrors,
    double dSeed, int32_t lNumPerm, const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom,
    double dShiftXOutSide, int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, int32_t lCohortNumber,
    int32_t iModel, UnitTestLineList* recorder, BmString strSpecialTest, BmString strSkipRandomSeed)
try {
    // Recording needs both the object's unit test switch, set through setUnitTestOptions, and a
    // recorder; a null recorder simply turns it off.
    const bool record = bUnitTest && recorder != nullptr;
    if (record) {
        UnitTest_AddFunction(recorder, true, "calc_APC_MethodSet");
        UnitTest_AddSectionType(recorder, "Parameters");
        UnitTest_AddColumnVector(recorder, "cvAPCInterval", cvAPCInterval);
        UnitTest_AddLongVariable(recorder, lNumDiffCurve, "lNumDiffCurve");
        UnitTest_AddLongVariable(recorder, lBMNum, "lBMNum");
        UnitTest_AddDoubleVariable(recorder, dDF, "dDF");
        UnitTest_AddColumnVector(recorder, "cvBetaChPTParam", cvBetaChPTParam);
        UnitTest_AddColumnVector(recorder, "cvMaxMinX", cvMaxMinX);
        UnitTest_AddColumnVector(recorder, "cvTau", cvTau);
        UnitTest_AddMatrix(recorder, "mLimitsCI", mLimitsCI);
        UnitTest_AddMatrix(recorder, "mHatSigma", mHatSigma);
        UnitTest_AddDoubleVariable(recorder, dAPCSigLevel, "dAPCSigLevel");
        UnitTest_AddString(recorder, "strAPCMethod", strAPCMethod);
        // Recorded as it came in: the array is an output and is reset below, so moving this after
        // the reset would log empty vectors in place of the caller's.
        UnitTest_AddOneDimensionArrayColumnVector(recorder, VcvTauResults, "VcvTauResults");
        UnitTest_AddLongVariable(recorder, lIndicatorModelType, "lIndicatorModelType");
        UnitTest_AddLongVariable(recorder, lIndicatorLogModel, "lIndicatorLogModel");
        UnitTest_AddLongVariable(recorder, lFittingMethods, "lFittingMethods");
        UnitTest_AddLongVariable(recorder, lSearchMethod, "lSearchMethod");
        UnitTest_AddColumnVector(recorder, "cvTauPredefined", cvTauPredefined);
        UnitTest_AddBoolVariable(recorder, bUseTauPredefined, "bUseTauPredefined");
        UnitTest_AddLongVariable(recorder, lJumpModel, "lJumpModel");
        UnitTest_AddDoubleVariable(recorder, dJumpPoint, "dJumpPoint");
        UnitTest_AddLongVariable(recorder, lNEnd, "lNEnd");
        UnitTest_AddLongVariable(recorder, lNBetwn, "lNBetwn");
        UnitTest_AddLongVariable(recorder, lNMidpt, "lNMidpt");
        UnitTest_AddDoubleVariable(recorder, dAlpha, "dAlpha");
        UnitTest_AddDoubleVariable(recorder, dBMSigLevel, "dBMSigLevel");
        UnitTest_AddDoubleVariable(recorder, dAAPCSigLevel, "dAAPCSigLevel");
        UnitTest_AddDoubleVariable(recorder, dClstSigLevel, "dClstSigLevel");
        UnitTest_AddOneDimensionArrayColumnVector(recorder, capcvPredY, "capcvPredY");
        UnitTest_AddOneDimensionArrayColumnVector(recorder, capcvErrors, "capcvErrors");
        UnitTest_AddDoubleVariable(recorder, dSeed, "dSeed");
        UnitTest_AddLongVariable(recorder, lNumPerm, "lNumPerm");
        UnitTest_AddColumnVector(recorder, "cvBetaDelta", cvBetaDelta);
        UnitTest_AddDoubleVariable(recorder, dRSS, "dRSS");
        UnitTest_AddDoubleVariable(recorder, dDegreeFreedom, "dDegreeFreedom");
        UnitTest_AddDoubleVariable(recorder, dShiftXOutSide, "dShiftXOutSide");
        UnitTest_AddLongVariable(recorder, lResultsCalc, "lResultsCalc");
        UnitTest_AddLongVariable(recorder, lEmpiricalQuantileMethod, "lEmpiricalQuantileMethod");
        UnitTest_AddLongVariable(recorder, lCohortNumber, "lCohortNumber");
        UnitTest_AddLongVariable(recorder, iModel, "iModel");
        UnitTest_AddString(recorder, "strSpecialTest", strSpecialTest);
        UnitTest_AddString(recorder, "strSkipRandomSeed", strSkipRandomSeed);
    }
    // The word is translated before any output is touched, so an unknown method leaves
    // VcvTauResults and results as the caller passed them.
    const Method method = apcMethod(strAPCMethod);
    const int32_t k = lBMNum > 0 ? lBMNum : 0;
    const int32_t n = lBMNum + 1;
    // Drops whatever an earlier call left and gives each bendmark its four slots. Without
    // bendmarks the array ends up empty.
    VcvTauResults.initialize(k);
    for (int32_t j = 0; j < k; ++j) VcvTauResults[j].ReSize(4);
    OneDimensionArray<ColumnVector> out(n > 0 ? n : 0);

    // Only the first table is read. Its rows alternate intercept and slope, so segment i has its
    // slope in row 2i, with the estimate in column 1 and the SE in column 2. For two bendmarks the
    // slopes are rows 2, 4 and 6.
    const Matrix& table = capmBetaChPTParam[0];
    ColumnVector b(n > 0 ? n : 0), s(n > 0 ? n : 0);
    for (int32_t i = 1; i <= n; ++i) {
        b(i) = table(2 * i, 1);
        s(i) = table(2 * i, 2);
    }

    OneDimensionArray<ColumnVector> segmentSamples;
    BmVector<double> segmentSD;
    BmVector<BmVector<double>> tauTable;
    BmVector<double> tauSD;
    if (resamples(method)) {
        // Drawing and refitting happens only when the caller brings no fits. Keeping the array
        // between calls lets the other resampling methods, and the AAPC routine, work from the
        // same resamples. The caller must empty it when the data or the model changes, because the
        // check below compares only the count.
        if (results.GetSize().GetDimension() == 0)
            resample_new(generator, results, lNumDiffCurve, k, cvTau, dAPCSigLevel, data, mW, mV, mSqrtW, mSqrtV,
                         lIndicatorModelType, lIndicatorLogModel, lFittingMethods, lSearchMethod, cvTauPredefined,
                         bUseTauPredefined, lJumpModel, dJumpPoint, lNEnd, lNBetwn, lNMidpt, dAlpha, dBMSigLevel,
                         dAPCSigLevel, dClstSigLevel, capcvPredY, capcvErrors, dSeed, lNumPerm, cvBetaDelta, dRSS,
                         dDegreeFreedom, dShiftXOutSide, lResultsCalc, lEmpiricalQuantileMethod, lCohortNumber, iModel,
                         -1, strSkipRandomSeed);
        checkResults(results, lNumPerm, "calc_APC_MethodSet()");
        BmVector<double> fitted;
        for (int32_t i = 1; i <= n; ++i) fitted.AddElement(b(i));
        // Fills one sample and one standard deviation per segment, plus a table of resampled
        // bendmarks with their deviations. The fitted slopes are handed over in segment order,
        // counted from 0.
        handle_resampleresults_APC(segmentSamples, segmentSD, results, lNumDiffCurve, k, lNumPerm, fitted, cvTau,
                                   strAPCMethod, tauTable, tauSD);
    }

    const ColumnVector probabilities = twoSidedProbabilities(dAPCSigLevel);
    for (int32_t i = 1; i <= n; ++i) {
        // Declared inside the loop so that each segment starts from the t distribution; only EmpZ
        // switches to the normal one.
        BmString word("TValue");
        double se = 0.0;
        switch (method) {
        case Method::Uncorrelated: se = s(i); break;
        case Method::EmpT: se = segmentSD.GetElement(static_cast<uint32_t>(i - 1)); break;
        case Method::EmpZ:
            word = "ZValue";
            se = segmentSD.GetElement(static_cast<uint32_t>(i - 1));
            break;
        // The quantile method also passes the resampled deviation, since the entries of r that are
        // not overwritten below still come from the generic calculation.
        case Method::EmpQuantile: se = segmentSD.GetElement(static_cast<uint32_t>(i - 1)); break;
        case Method::FirstLast: break;
        }
        // Fills the whole short result. For all methods but the quantile one it is final, with
        // entries 5 to 7 holding the lower limit, the upper limit and the significance flag.
        ColumnVector r = calc_APCInfo_generic(b(i), se, dDF, dAPCSigLevel, word, strSpecialTest);
        if (method == Method::EmpQuantile) {
            // The fitted slope belongs to the sample: B values, not B - 1.
            const ColumnVector& sample = segmentSamples[i - 1];
            const ColumnVector q = CommonMath::quantile(sample, probabilities, false);
            const double lower = percent(q(1));
            const double upper = percent(q(2));
            r(5) = lower;
            r(6) = upper;
            // The flag is 1 only when the interval lies wholly on one side of zero. Limits 0.4 and
            // 2.1 give 1, limits -0.3 and 2.1 give 0, and a limit of exactly 0 counts as including
            // zero.
            r(7) = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
            if (record) {
                UnitTest_AddSectionType(recorder, "EmpCDFQuantile Final Values");
                UnitTest_AddDoubleVariable(recorder, i - 1, "BMNum");
                UnitTest_AddDoubleVariable(recorder, lower, "dAPCLower");
                UnitTest_AddDoubleVariable(recorder, upper, "dAPCUpper");
                UnitTest_AddDoubleVariable(recorder, b(i), "dSlope");
                UnitTest_AddDoubleVariable(recorder, s(i), "dSESlope");
                UnitTest_AddDoubleVariable(recorder, se, "dSE");
                UnitTest_AddOneDimensionArrayColumnVector(recorder, segmentSamples, "cvB");
                UnitTest_AddColumnVector(recorder, "cvTemp", sample);
                UnitTest_AddColumnVector(recorder, "cvPValues", probabilities);
                UnitTest_AddColumnVector(recorder, "QuantileValues", q);
            }
        }
        out[i - 1] = r;
    }

    // The bendmarks have their own significance level, so the segment probabilities above cannot
    // be reused here.
    const ColumnVector tauProbabilities = twoSidedProbabilities(dBMSigLevel);
    for (int32_t j = 1; j <= k; ++j) {
        const double t = cvTau(j);
        ColumnVector& v = VcvTauResults[j - 1];
        switch (method) {
        case Method::Uncorrelated:
            v(1) = t;
            // A constant, not an estimate from the data; the limits beside it do not depend on it.
            v(2) = 0.01;
            // The limits are taken as supplied, with the rows crossed over: row 2 goes to the
            // lower slot and row 1 to the upper. Column j belongs to bendmark j.
            v(3) = mLimitsCI(2, j);
            v(4) = mLimitsCI(1, j);
            break;
        case Method::EmpT:
        case Method::EmpZ: v = calcTauLimits(dBMSigLevel, t, tauSD.GetElement(static_cast<uint32_t>(j - 1))); break;
        case Method::EmpQuantile: {
            // The table has one row per resampled fit and one column per bendmark, both counted
            // from 0. The loop gathers column j - 1 into a vector, whose length follows the table
            // itself and not lNumPerm.
            const int32_t B = static_cast<int32_t>(tauTable.GetNumElements());
            ColumnVector sample(B);
            for (int32_t f = 0; f < B; ++f)
                sample(f + 1) = tauTable.GetElement(static_cast<uint32_t>(f)).GetElement(static_cast<uint32_t>(j - 1));
            const ColumnVector q = CommonMath::quantile(sample, tauProbabilities, false);
            v(1) = t;
            // The limits are plain quantiles of the resampled positions, so no SE enters them and
            // the slot is set to zero.
            v(2) = 0.0;
            v(3) = q(1);
            v(4) = q(2);
            break;
        }
        case Method::FirstLast: break;
        }
    }
    return out;
} catch (...) {
    BmRethrowWithCallpath("calc_APC_MethodSet()", kClass, BmStdConversion::Announce);
}

// Front end for callers that describe the model in words. The significance levels stand in a
// different order than in calc_APC_MethodSet: here the AAPC level comes first and the APC level
// fourth. All are doubles, so a swapped pair would compile without complaint.
OneDimensionArray<ColumnVector> BaseBMRegModel::calc_APC_MethodSet_Interface(
    ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAPCInterval, int32_t lNumDiffCurve,
    int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam, const ColumnVector& cvBetaChPTParam,
    const ColumnVector& cvMaxMinX, const ColumnVector& cvTau, Matrix mLimitsCI, const Matrix& mHatSigma,
    double dAAPCSigLevel, double dAlpha, double dBMSigLevel, double dAPCSigLevel, double dClstSigLevel,
    BmString strAPCMethod, OneDimensionArray<ColumnVector>& VcvTauResults,
    OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const BendMkActionData& data, const Matrix& mW,
    const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, const BmString& strModelWord,
    const BmString& strLogWord, const BmString& strSearchWord, int32_t lJumpModel, double dJumpPoint, int32_t lNEnd,
    int32_t lNBetwn, int32_t lNMidpt, const OneDimensionArray<ColumnVector>& capcvPredY,
    const OneDimensionArray<ColumnVector>& capcvErrors, double dSeed, int32_t lNumPerm,
    const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom, int32_t lEmpiricalQuantileMethod,
    int32_t lCohortNumber, int32_t iModel, UnitTestLineList* recorder, BmString strSpecialTest,
    BmString strSkipRandomSeed)
try {
    // Starting values for the three indicators, handed to getModelIndicators, which sets them from
    // the words.
    int32_t type = 1, log = 0, search = 0;
    getModelIndicators(type, log, search, strModelWord, strLogWord, strSearchWord);
    const ColumnVector noTau;
    // Settings this front end does not offer are fixed here: fitting method 0, no predefined
    // bendmarks, no outside shift of x, and 0 for lResultsCalc, the value at which the fit driver
    // also computes estimates and statistics.
    const OneDimensionArray<ColumnVector> shortResults = calc_APC_MethodSet(
        generator, cvAPCInterval, lNumDiffCurve, lBMNum, dDF, capmBetaChPTParam, cvBetaChPTParam, cvMaxMinX, cvTau,
        mLimitsCI, mHatSigma, dAPCSigLevel, strAPCMethod, VcvTauResults, results, data, mW, mV, mSqrtW, mSqrtV, type,
        log, 0, search, noTau, false, lJumpModel, dJumpPoint, lNEnd, lNBetwn, lNMidpt, dAlpha, dBMSigLevel,
        dAAPCSigLevel, dClstSigLevel, capcvPredY, capcvErrors, dSeed, lNumPerm, cvBetaDelta, dRSS, dDegreeFreedom, 0.0,
        0, lEmpiricalQuantileMethod, lCohortNumber, iModel, recorder, strSpecialTest, strSkipRandomSeed);
    const int32_t n = shortResults.GetSize().GetDimension();
    OneDimensionArray<ColumnVector> longResults(n);
    // Each segment's result is widened with the same cvAPCInterval, whichever segment it
    // describes. The bendmark results in VcvTauResults keep their four entry form.
    for (int32_t i = 0; i < n; ++i) longResults[i] = convert_AAPCResults_shorttolong(shortResults[i], cvAPCInterval);
    return longResults;
} catch (...) {
    BmRethrowWithCallpath("calc_APC_MethodSet_Interface()", kClass, BmStdConversion::Announce);
}

// Returns a single short result for the average slope over cvAAPCInterval, whose two entries are
// the start and the end. The point estimate is the overlap-weighted mean of the segment slopes,
// except for "FirstLastT", which takes the slope between two fitted values. As in the APC routine,
// results is filled when empty and reused otherwise.
ColumnVector BaseBMRegModel::calc_AAPC_MethodSet(
    ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAAPCInterval, int32_t lNumDiffCurve,
    int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam, const ColumnVector& cvBetaChPTParam,
    const ColumnVector& cvMaxMinX, const ColumnVector& cvTau, const Matrix& mHatSigma, double dAAPCSigLevel,
    BmString strAAPCMethod, OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const BendMkActionData& data,
    const Matrix& mW, const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, int32_t lIndicatorModelType,
    int32_t lIndicatorLogModel, int32_t lFittingMethods, int32_t lSearchMethod, const ColumnVector& cvTauPredefined,
    bool bUseTauPredefined, int32_t lJumpModel, double dJumpPoint, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
    double dAlpha, double dBMSigLevel, double dAPCSigLevel, double dClstSigLevel,
    const OneDimensionArray<ColumnVector>& capcvPredY, const OneDimensionArray<ColumnVector>& capcvErrors,
    double dSeed, int32_t lNumPerm, const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom,
    double dShiftXOutSide, int32_t lResultsCalc, int32_t lEmpiricalQuantileMethod, int32_t lCohortNumber,
    int32_t iModel, int32_t iAAPCIndex, bool bNewModel, UnitTestLineList* recorder, BmString strSpecialTest,
    BmString strSkipRandomSeed)
try {
    const bool record = bUnitTest && recorder != nullptr;
    if (record) {
        UnitTest_AddFunction(recorder, true, "calc_AAPC_MethodSet");
        UnitTest_AddSectionType(recorder, "Parameters");
        UnitTest_AddColumnVector(recorder, "cvAAPCInterval", cvAAPCInterval);
        UnitTest_AddLongVariable(recorder, lNumDiffCurve, "lNumDiffCurve");
        UnitTest_AddLongVariable(recorder, lBMNum, "lBMNum");
        UnitTest_AddDoubleVariable(recorder, dDF, "dDF");
        UnitTest_AddColumnVector(recorder, "cvBetaChPTParam", cvBetaChPTParam);
        UnitTest_AddColumnVector(recorder, "cvMaxMinX", cvMaxMinX);
        UnitTest_AddColumnVector(recorder, "cvTau", cvTau);
        UnitTest_AddMatrix(recorder, "mHatSigma", mHatSigma);
        UnitTest_AddDoubleVariable(recorder, dAAPCSigLevel, "dAAPCSigLevel");
        UnitTest_AddString(recorder, "strAAPCMethod", strAAPCMethod);
        UnitTest_AddLongVariable(recorder, lIndicatorModelType, "lIndicatorModelType");
        UnitTest_AddLongVariable(recorder, lIndicatorLogModel, "lIndicatorLogModel");
        UnitTest_AddLongVariable(recorder, lFittingMethods, "lFittingMethods");
        UnitTest_AddLongVariable(recorder, lSearchMethod, "lSearchMethod");
        UnitTest_AddColumnVector(recorder, "cvTauPredefined", cvTauPredefined);
        UnitTest_AddBoolVariable(recorder, bUseTauPredefined, "bUseTauPredefined");
        UnitTest_AddLongVariable(recorder, lJumpModel, "lJumpModel");
        UnitTest_AddDoubleVariable(recorder, dJumpPoint, "dJumpPoint");
        UnitTest_AddLongVariable(recorder, lNEnd, "lNEnd");
        UnitTest_AddLongVariable(recorder, lNBetwn, "lNBetwn");
        UnitTest_AddLongVariable(recorder, lNMidpt, "lNMidpt");
        UnitTest_AddDoubleVariable(recorder, dAlpha, "dAlpha");
        UnitTest_AddDoubleVariable(recorder, dBMSigLevel, "dBMSigLevel");
        UnitTest_AddDoubleVariable(recorder, dAPCSigLevel, "dAPCSigLevel");
        UnitTest_AddDoubleVariable(recorder, dClstSigLevel, "dClstSigLevel");
        UnitTest_AddOneDimensionArrayColumnVector(recorder, capcvPredY, "capcvPredY");
        UnitTest_AddOneDimensionArrayColumnVector(recorder, capcvErrors, "capcvErrors");
        UnitTest_AddDoubleVariable(recorder, dSeed, "dSeed");
        UnitTest_AddLongVariable(recorder, lNumPerm, "lNumPerm");
        UnitTest_AddColumnVector(recorder, "cvBetaDelta", cvBetaDelta);
        UnitTest_AddDoubleVariable(recorder, dRSS, "dRSS");
        UnitTest_AddDoubleVariable(recorder, dDegreeFreedom, "dDegreeFreedom");
        UnitTest_AddDoubleVariable(recorder, dShiftXOutSide, "dShiftXOutSide");
        UnitTest_AddLongVariable(recorder, lResultsCalc, "lResultsCalc");
        UnitTest_AddLongVariable(recorder, lEmpiricalQuantileMethod, "lEmpiricalQuantileMethod");
        UnitTest_AddLongVariable(recorder, lCohortNumber, "lCohortNumber");
        UnitTest_AddLongVariable(recorder, iModel, "iModel");
        UnitTest_AddLongVariable(recorder, iAAPCIndex, "iAAPCIndex");
        UnitTest_AddBoolVariable(recorder, bNewModel, "bNewModel");
        UnitTest_AddString(recorder, "strSpecialTest", strSpecialTest);
        UnitTest_AddString(recorder, "strSkipRandomSeed", strSkipRandomSeed);
    }
    const Method method = aapcMethod(strAAPCMethod);
    const int32_t k = lBMNum > 0 ? lBMNum : 0;
    const int32_t n = k + 1;
    const double a = cvAAPCInterval(1);
    const double bEnd = cvAAPCInterval(2);
    // cvMaxMinX needs to hold only the extremes of x, in either order, because the boundaries use
    // its minimum and maximum.
    const ColumnVector boundaries = segmentBoundaries(cvMaxMinX, cvTau);
    const ColumnVector w = calcAAPCWeights(boundaries, a, bEnd);
    const Matrix& table = capmBetaChPTParam[0];
    ColumnVector p(2 * n), b(n), s(n);
    // p keeps the intercept and slope pairs in table order, since "FirstLastT" needs both to
    // evaluate a segment's line; b and s hold the slopes and their SEs alone.
    for (int32_t i = 1; i <= 2 * n; ++i) p(i) = table(i, 1);
    for (int32_t i = 1; i <= n; ++i) {
        b(i) = table(2 * i, 1);
        s(i) = table(2 * i, 2);
    }
    // Slopes weighted by the share of the range in each segment: slopes 0.01 and 0.04 with weights
    // 0.25 and 0.75 give 0.0325. The mean is taken on the log scale.
    const double s0 = dotProduct(b, w);

    ColumnVector sample;
    double d = 0.0;
    if (resamples(method)) {
        if (results.GetSize().GetDimension() == 0)
            resample_new(generator, results, lNumDiffCurve, k, cvTau, dAAPCSigLevel, data, mW, mV, mSqrtW, mSqrtV,
                         lIndicatorModelType, lIndicatorLogModel, lFittingMethods, lSearchMethod, cvTauPredefined,
                         bUseTauPredefined, lJumpModel, dJumpPoint, lNEnd, lNBetwn, lNMidpt, dAlpha, dBMSigLevel,
                         dAPCSigLevel, dClstSigLevel, capcvPredY, capcvErrors, dSeed, lNumPerm, cvBetaDelta, dRSS,
                         dDegreeFreedom, dShiftXOutSide, lResultsCalc, lEmpiricalQuantileMethod, lCohortNumber, iModel,
                         iAAPCIndex, strSkipRandomSeed);
        checkResults(results, lNumPerm, "calc_AAPC_MethodSet()");
        // Reduces each resampled fit to one average slope over the same range and returns these in
        // sample, with their spread in d. s0 goes in as the fitted value.
        handle_resampleresults(sample, d, results, cvAAPCInterval, lNumDiffCurve, k, lNumPerm, s0, strAAPCMethod);
    }

    // The defaults suit the resampling methods, which keep s0 as their estimate and change only
    // the SE and, for EmpZ, the distribution.
    double slope = s0;
    double se = 0.0;
    BmString word("TValue");
    switch (method) {
    case Method::Uncorrelated: {
        double variance = 0.0;
        // The weights are already normalised, so the total passed is 1. The slope is computed
        // again with the same weights and matches s0.
        calcUncorrelatedAAPC(b, s, w, 1.0, n, slope, variance);
        se = std::sqrt(variance);
        // The t distribution is kept only when a single segment's slope is involved; a mean over
        // several segments uses the normal one. A range reaching outside the data also counts as
        // not being in one segment.
        if (!isRangeInOneSegment(boundaries, a, bEnd)) word = "ZValue";
        break;
    }
    case Method::FirstLast: {
        const ColumnVector location = locateInterval(cvAAPCInterval, k, boundaries);
        // A start on a bendmark uses the line of the segment before it, and an end on a bendmark
        // the line of the segment after it. With boundaries 0, 5, 10, 20 and range 5 to 10 this
        // gives f = 1 and g = 3; away from bendmarks f and g are simply the segments holding the
        // two ends.
        const int32_t f = static_cast<int32_t>(location(6));
        const int32_t g = static_cast<int32_t>(location(7)) + 1;
        // Positions of the two intercept and slope pairs in mHatSigma, which must be ordered like
        // the parameter table. For f = 1 and g = 3 they are 1, 2, 5 and 6.
        const int32_t idx[4] = {2 * f - 1, 2 * f, 2 * g - 1, 2 * g};
        // Coefficients of the fitted value at the end minus that at the start, so quad is the
        // variance of this difference with all covariances included. If f equals g the intercepts
        // cancel, and the SE reduces to that of the one slope.
        const double c[4] = {-1.0, -a, 1.0, bEnd};
        double quad = 0.0;
        for (int32_t r = 0; r < 4; ++r) {
            double row = 0.0;
            for (int32_t q = 0; q < 4; ++q) row += mHatSigma(idx[r], idx[q]) * c[q];
            quad += c[r] * row;
        }
        // The slope of the straight line through the fitted values at a and b.
        slope = ((p(2 * g - 1) + p(2 * g) * bEnd) - (p(2 * f - 1) + p(2 * f) * a)) / (bEnd - a);
        // Divides the variance by the squared length of the range, matching the division in the
        // slope. The two ends of the range must therefore differ.
        se = std::sqrt(quad / (bEnd - a) / (bEnd - a));
        break;
    }
    case Method::EmpT: se = d; break;
    case Method::EmpZ:
        word = "ZValue";
        se = d;
        break;
    case Method::EmpQuantile: se = d; break;
    }
    // Entries 5 to 7 are replaced below for the quantile method; its other entries keep what this
    // call returns for s0 and the resampled deviation.
    ColumnVector r = calcAAPC_TZ(slope, se, dDF, dAAPCSigLevel, word, strSpecialTest);
    if (method == Method::EmpQuantile) {
        const ColumnVector probabilities = twoSidedProbabilities(dAAPCSigLevel);
        const ColumnVector q = CommonMath::quantile(sample, probabilities, false);
        // Quantiles are taken on the log-scale slopes and converted afterwards, as for the single
        // segments.
        const double lower = percent(q(1));
        const double upper = percent(q(2));
        r(5) = lower;
        r(6) = upper;
        r(7) = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
        if (record) {
            // Sorts a copy, so the record shows the sample both in resampling order and in sorted
            // order.
            ColumnVector sorted = sample;
            SortingFuns::sortColumnVector(sorted);
            UnitTest_AddSectionType(recorder, "EmpCDFQuantile Final Values");
            UnitTest_AddDoubleVariable(recorder, lower, "dAAPCLower");
            UnitTest_AddDoubleVariable(recorder, upper, "dAAPCUpper");
            UnitTest_AddDoubleVariable(recorder, s0, "dSlope");
            UnitTest_AddDoubleVariable(recorder, d, "dSE");
            UnitTest_AddColumnVector(recorder, "cvBarB", sample);
            UnitTest_AddColumnVector(recorder, "cvTemp (cvBarB Sorted)", sorted);
            UnitTest_AddColumnVector(recorder, "cvPValues", probabilities);
            UnitTest_AddColumnVector(recorder, "QuantileValues", q);
        }
    }
    return r;
} catch (...) {
    BmRethrowWithCallpath("calc_AAPC_MethodSet()", kClass, BmStdConversion::Announce);
}

// Word-based front end for the average slope, with the same fixed settings as
// calc_APC_MethodSet_Interface. The levels again change places on the way: dAPCSigLevel comes
// after dBMSigLevel in both lists, but dAAPCSigLevel stands before the method word here together
// with the other levels.
ColumnVector BaseBMRegModel::calc_AAPC_MethodSet_Interface(
    ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvAAPCInterval, int32_t lNumDiffCurve,
    int32_t lBMNum, double dDF, const OneDimensionArray<Matrix>& capmBetaChPTParam, const ColumnVector& cvBetaChPTParam,
    const ColumnVector& cvMaxMinX, const ColumnVector& cvTau, const Matrix& mHatSigma, double dAAPCSigLevel,
    double dAlpha, double dBMSigLevel, double dAPCSigLevel, double dClstSigLevel, BmString strAAPCMethod,
    OneDimensionArray<BaseBMRegModel_ModelOutput>& results, const BendMkActionData& data, const Matrix& mW,
    const Matrix& mV, const Matrix& mSqrtW, const Matrix& mSqrtV, const BmString& strModelWord,
    const BmString& strLogWord, const BmString& strSearchWord, int32_t lJumpModel, double dJumpPoint, int32_t lNEnd,
    int32_t lNBetwn, int32_t lNMidpt, const OneDimensionArray<ColumnVector>& capcvPredY,
    const OneDimensionArray<ColumnVector>& capcvErrors, double dSeed, int32_t lNumPerm,
    const ColumnVector& cvBetaDelta, double dRSS, double dDegreeFreedom, int32_t lEmpiricalQuantileMethod,
    int32_t lCohortNumber, int32_t iModel, int32_t iAAPCIndex, bool bNewModel, UnitTestLineList* recorder,
    BmString strSpecialTest, BmString strSkipRandomSeed)
try {
    int32_t type = 1, log = 0, search = 0;
    getModelIndicators(type, log, search, strModelWord, strLogWord, strSearchWord);
    const ColumnVector noTau;
    const ColumnVector r = calc_AAPC_MethodSet(
        generator, cvAAPCInterval, lNumDiffCurve, lBMNum, dDF, capmBetaChPTParam, cvBetaChPTParam, cvMaxMinX, cvTau,
        mHatSigma, dAAPCSigLevel, strAAPCMethod, results, data, mW, mV, mSqrtW, mSqrtV, type, log, 0, search, noTau,
        false, lJumpModel, dJumpPoint, lNEnd, lNBetwn, lNMidpt, dAlpha, dBMSigLevel, dAPCSigLevel, dClstSigLevel,
        capcvPredY, capcvErrors, dSeed, lNumPerm, cvBetaDelta, dRSS, dDegreeFreedom, 0.0, 0, lEmpiricalQuantileMethod,
        lCohortNumber, iModel, iAAPCIndex, bNewModel, recorder, strSpecialTest, strSkipRandomSeed);
    // The long form is built from the short result and the interval, so the caller must pass the
    // range the limits were computed for.
    return convert_AAPCResults_shorttolong(r, cvAAPCInterval);
} catch (...) {
    BmRethrowWithCallpath("calc_AAPC_MethodSet_Interface()", kClass, BmStdConversion::Announce);
}
