// BasicBendMkResults: the record operations, the AAPC over a range, the range test and the X shift.
#include "models/BasicBendMkResults.h"

#include <cmath>
#include <exception>
#include <limits>

#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"


namespace {

// Keeps the record of a fitted bendmark model and computes from it the AAPC over a range and a
// move along the X axis. Construction, copying and reset all rest on _initToDefault,
// _delete_Pointer and operator=, so a new member has to be considered in each of the three.
// calcAAPC only reads the record: it weights the segment slopes by their overlap with the range
// and lets isRangeInOneSegment choose the quantile. shiftXValues changes the record and the X data
// in place.
const char* const kClass = "BasicBendMkResults";

}  // namespace

BasicBendMkResults::BasicBendMkResults()
{
    _initToDefault();
}

BasicBendMkResults::BasicBendMkResults(const BasicBendMkResults& other)
{
    _initToDefault();
    *this = other;
}

BasicBendMkResults::~BasicBendMkResults()
{
    _release_AllocatedStorage();
}

void BasicBendMkResults::_initToDefault()
{
    lBMNum = 0;
    lMBETA = 0;
    cvBetaDelta.CleanUp();
    cvTau.CleanUp();
    dSSE = std::numeric_limits<double>::infinity();
    bPerfectFit = false;
    mXWX.CleanUp();
    mAuxXWX.CleanUp();
    cvJumpGammaInfo.CleanUp();
    cvJumpInterceptInfo.CleanUp();
    cvJumpCompRatio.CleanUp();
    mSSEProfile.CleanUp();
    mLimitsCI.CleanUp();
    dBIC = std::numeric_limits<double>::infinity();
    dDegreeFreedom = 0.0;
    lNumParams = 0;
    dMSE = 0.0;
    dPhi = 0.0;
    dAlpha = 0.0;
    dBMSigLevel = 0.05;
    dAPCSigLevel = 0.05;
    dAAPCSigLevel = 0.05;
    dSpecialAAPCSigLevel = 0.05;
    cvObsX.CleanUp();
    cvGrid.CleanUp();
    mAAPCRanges.CleanUp();
    mAPCTable.CleanUp();
    mAAPCTable.CleanUp();
    mSpecialAAPCs.CleanUp();
    mSpecialWorkA.CleanUp();
    mSpecialWorkB.CleanUp();
    lNumAAPCMethods = 10;
}

void BasicBendMkResults::_delete_Pointer()
try {
    cvBetaDelta.CleanUp();
    cvTau.CleanUp();
    capcvPredY._delete_Pointer();
    capcvErrors._delete_Pointer();
    mXWX.CleanUp();
    mAuxXWX.CleanUp();
    cvJumpGammaInfo.CleanUp();
    cvJumpInterceptInfo.CleanUp();
    cvJumpCompRatio.CleanUp();
    mSSEProfile.CleanUp();
    mLimitsCI.CleanUp();
    paramResults._delete_Pointer();
    cvObsX.CleanUp();
    cvGrid.CleanUp();
    mAAPCRanges.CleanUp();
    mAPCTable.CleanUp();
    mAAPCTable.CleanUp();
    mSpecialAAPCs.CleanUp();
    mSpecialWorkA.CleanUp();
    mSpecialWorkB.CleanUp();
    capstrIntervalInfo._delete_Pointer();
    actionData._delete_Pointer();
    actionOptions._delete_Pointer();
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", kClass, BmStdConversion::Announce);
}

void BasicBendMkResults::releaseActionData()
try {
    actionData._delete_Pointer();
} catch (...) {
    BmRethrowWithCallpath("releaseActionData()", kClass, BmStdConversion::Announce);
}

BasicBendMkResults& BasicBendMkResults::operator=(const BasicBendMkResults& other)
try {
    if (this == &other) return *this;
    lBMNum = other.lBMNum;
    lMBETA = other.lMBETA;
    cvBetaDelta = other.cvBetaDelta;
    cvTau = other.cvTau;
    capcvPredY = other.capcvPredY;
    capcvErrors = other.capcvErrors;
    dSSE = other.dSSE;
    bPerfectFit = other.bPerfectFit;
    mXWX = other.mXWX;
    mAuxXWX = other.mAuxXWX;
    cvJumpGammaInfo = other.cvJumpGammaInfo;
    cvJumpInterceptInfo = other.cvJumpInterceptInfo;
    cvJumpCompRatio = other.cvJumpCompRatio;
    mSSEProfile = other.mSSEProfile;
    mLimitsCI = other.mLimitsCI;
    dBIC = other.dBIC;
    dDegreeFreedom = other.dDegreeFreedom;
    lNumParams = other.lNumParams;
    dMSE = other.dMSE;
    dPhi = other.dPhi;
    paramResults = other.paramResults;
    dAlpha = other.dAlpha;
    dBMSigLevel = other.dBMSigLevel;
    dAPCSigLevel = other.dAPCSigLevel;
    dAAPCSigLevel = other.dAAPCSigLevel;
    dSpecialAAPCSigLevel = other.dSpecialAAPCSigLevel;
    cvObsX = other.cvObsX;
    cvGrid = other.cvGrid;
    mAAPCRanges = other.mAAPCRanges;
    mAPCTable = other.mAPCTable;
    mAAPCTable = other.mAAPCTable;
    mSpecialAAPCs = other.mSpecialAAPCs;
    mSpecialWorkA = other.mSpecialWorkA;
    mSpecialWorkB = other.mSpecialWorkB;
    lNumAAPCMethods = other.lNumAAPCMethods;
    capstrIntervalInfo = other.capstrIntervalInfo;
    actionData = other.actionData;
    // The evaluation storage is not assigned, so the target keeps its own.
    actionOptions = other.actionOptions;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", kClass, BmStdConversion::Announce);
}

// The number itself is ignored. Both calls are needed: the release empties the arrays and embedded
// records that _initToDefault leaves alone, and _initToDefault resets the scalars that the release
// keeps.
BasicBendMkResults& BasicBendMkResults::operator=(int)
try {
    _delete_Pointer();
    _initToDefault();
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=(int)", kClass, BmStdConversion::Announce);
}

// With boundaries 1975, 1990, 2005 the range 1980 to 1990 lies in the first segment, while 1985 to
// 1995 crosses a bendmark and 1970 to 1980 starts before the data, so both give false. Fewer than
// two boundaries also give false.
bool BasicBendMkResults::isRangeInOneSegment(const ColumnVector& cvBoundaries, double a, double b)
{
    // Comparisons with a value that is not a number are false, so such a
    // range lies in no segment.
    for (int32_t i = 1; i < cvBoundaries.Nrows(); ++i)
        if (cvBoundaries(i) <= a && b <= cvBoundaries(i + 1)) return true;
    return false;
}

void BasicBendMkResults::calcAAPC(const ColumnVector& range, ColumnVector& result) const
try {
    // result is cleared before range is read, so the two must be different vectors.
    result.ReSize(9);
    result = 0.0;
    if (paramResults.lMBETA <= 0) return;

    const int32_t k = lBMNum;
    const int32_t m = lMBETA;
    const double a = range(1);
    const double b = range(2);
    if (cvTau.Nrows() != k)
        BmException::Generatef("The model has %d bendmark locations for %d bendmarks.", kClass,
                               static_cast<int>(cvTau.Nrows()), static_cast<int>(k));
    // The k + 1 segments are bounded by the first X value, the bendmarks and the last X value,
    // which requires cvObsX in ascending order. X from 1975 to 2005 with one bendmark at 1990
    // gives 1975, 1990, 2005.
    ColumnVector B(k + 2);
    B(1) = cvObsX(1);
    for (int32_t j = 1; j <= k; ++j) B(j + 1) = cvTau(j);
    B(k + 2) = cvObsX(cvObsX.Nrows());

    const Matrix& general = paramResults.capmGeneralParam[0];
    ColumnVector w(k + 1);
    double W = 0.0;
    for (int32_t i = 1; i <= k + 1; ++i) {
        // The overlap is the smaller upper end minus the larger lower end. The range 1985 to 1995
        // overlaps both segments of that example by 5, so each weighs 0.5.
        const double hi = B(i + 1) < b ? B(i + 1) : b;
        const double lo = B(i) > a ? B(i) : a;
        double overlap = hi - lo;
        // Written as a negated comparison so that an overlap that is not a number becomes 0 too,
        // not just a negative one.
        if (!(overlap > 0.0)) overlap = 0.0;
        w(i) = overlap;
        W += overlap;
    }
    double S = 0.0;
    double V = 0.0;
    // A range of zero length or wholly outside the data has no weight; S and V then stay 0 instead
    // of being divided by zero.
    if (W != 0.0) {
        for (int32_t i = 1; i <= k + 1; ++i) {
            const double v = w(i) / W;
            // The segment slopes stand two places apart, starting at place m: with m = 2 and one
            // bendmark they are entries 2 and 4.
            const double s = paramResults.cvBetaChPTParam(m - 2 + 2 * i);
            const double e = general(2 * i, 2);
            S += v * s;
            // Squared weighted errors are added without covariance terms. Weights of 0.5, slopes
            // 0.02 and -0.01 and standard errors 0.003 and 0.004 give S = 0.005 and SE = 0.0025.
            V += (v * e) * (v * e);
        }
    }

    const double alpha = dAAPCSigLevel;
    const double df = paramResults.dDF;
    const double tq = CommonMath::tQuantile(1.0 - alpha / 2.0, df);
    const double zq = CommonMath::normalQuantile(1.0 - alpha / 2.0, 0.0, 1.0);
    // Both quantiles are computed beforehand, but a failed t quantile matters only for a range
    // inside one segment.
    double q = isRangeInOneSegment(B, a, b) ? tq : zq;
    // No quantile (degrees of freedom not above 0, a level outside (0, 2)):
    // the limits are flagged as not computable instead of built from -1e30.
    if (q == CommonMath::kFailure) q = std::numeric_limits<double>::quiet_NaN();
    const double SE = std::sqrt(V);
    // The limits are formed on the log scale and then turned into percentages, so they are not
    // symmetric about the AAPC. S = 0.005, SE = 0.0025 and q = 1.96 give about 0.010 and 0.995
    // around an AAPC of 0.501.
    const double lower = 100.0 * (std::exp(S - q * SE) - 1.0);
    const double upper = 100.0 * (std::exp(S + q * SE) - 1.0);
    double flag = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
    // Comparisons with a value that is not a number are false, so without this line limits that
    // could not be computed would give flag 0, which reads as not different from zero.
    if (std::isnan(lower) || std::isnan(upper)) flag = std::numeric_limits<double>::quiet_NaN();
    // A zero standard error gives z = 0, and so a p-value of 1, instead of a division by zero.
    const double z = SE > 0.0 ? S / SE : 0.0;
    // The p-value is normal even where the limits use the t quantile, so for a range inside one
    // segment it can disagree with the flag near the significance level.
    const double p = 2.0 * (1.0 - CommonMath::normalCDF(std::fabs(z), 0.0, 1.0));

    result(1) = S;
    result(2) = SE;
    result(3) = df;
    result(4) = 100.0 * (std::exp(S) - 1.0);
    result(5) = lower;
    result(6) = upper;
    result(7) = flag;
    result(8) = z;
    result(9) = p;
} catch (...) {
    BmRethrowWithCallpath("calcAAPC()", kClass, BmStdConversion::Announce);
}

void shiftXValues(OneDimensionArray<ColumnVector>& capcvX, BasicBendMkResults& results, double dShift)
try {
    for (int32_t g = 0; g < capcvX.GetSize().GetDimension(); ++g) capcvX[g] += dShift;
    results.mLimitsCI += dShift;
    results.cvTau += dShift;
    const int32_t m = results.lMBETA;
    // The loop ends before m, so the slope it reads stays unchanged throughout. Intercept 3, slope
    // 0.5 and a shift of 10 give -2: the old point x = 4 had the value 5, and at x = 14 the line
    // still gives -2 + 7 = 5.
    for (int32_t i = 1; i <= m - 1; ++i) results.cvBetaDelta(i) = results.cvBetaDelta(i) - dShift * results.cvBetaDelta(m);
    // The jump point is an X position only in a jump model; otherwise the option is left as it is.
    if (results.actionOptions.lJumpModel != 0) results.actionOptions.dJumpPoint += dShift;
} catch (...) {
    // A free function has no class to name in the call path, hence the null pointer.
    BmRethrowWithCallpath("shiftXValues()", nullptr, BmStdConversion::Announce);
}
