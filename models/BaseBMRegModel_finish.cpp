// BaseBMRegModel finishing steps: moving results to another X origin, APC/AAPC tables, fit statistics.
#include <exception>

#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"


namespace {

// Finishes a fit: moves it to another X origin, builds the APC and AAPC tables, sums up the
// quality of the fit and turns resampled coefficients into segment slopes. Moving the origin
// changes intercepts, x positions and the stored cross product but leaves slopes and slope changes
// alone. The shift is added in place, so applying it twice moves everything twice.
const char* const kClass = "BaseBMRegModel";

// Identity plus value in column j above the diagonal: multiplying a coefficient vector adds value
// times coefficient j to each of the j - 1 before it. Opposite values give inverse matrices, which
// is how get_mShfit and get_mShfitInv relate.
Matrix shiftMatrix(int32_t j, int32_t n, double value)
{
    Matrix S(n, n);
    for (int32_t i = 1; i <= n; ++i) S(i, i) = 1.0;
    for (int32_t i = 1; i <= j - 1; ++i) S(i, j) = value;
    return S;
}

void addToAll(Matrix& m, double d)
{
    // Walks the raw storage, so vectors and matrices are handled alike and an empty one is left as
    // it is.
    double* p = m.Store();
    for (int32_t i = 0; i < m.Storage(); ++i) p[i] += d;
}

}  // namespace

Matrix BaseBMRegModel::get_mShfit(int32_t j, int32_t n, double d)
try {
    return shiftMatrix(j, n, -d);
} catch (...) {
    BmRethrowWithCallpath("get_mShfit()", kClass, BmStdConversion::Announce);
}

Matrix BaseBMRegModel::get_mShfitInv(int32_t j, int32_t n, double d)
try {
    return shiftMatrix(j, n, d);
} catch (...) {
    BmRethrowWithCallpath("get_mShfitInv()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::shiftVectors(OneDimensionArray<ColumnVector>& vectors, double d)
try {
    for (int32_t v = 0; v < vectors.GetSize().GetDimension(); ++v) addToAll(vectors[v], d);
} catch (...) {
    BmRethrowWithCallpath("shiftVectors()", kClass, BmStdConversion::Announce);
}

// Does not move cBMMParameterResults or the observation vectors; intercepts already stored in the
// former stay on the old origin.
void BaseBMRegModel::shiftFitResults(BaseBMRegModel_ModelOutput& output, double d)
try {
    addToAll(output.mTauCI, d);
    addToAll(output.cvTau, d);
    addToAll(output.cvDistinctX, d);
    addToAll(output.cvGrid, d);
    const int32_t lMBETA = output.lMBETA;
    const int32_t m = lMBETA - 1;
    if (output.mXWX.Nrows() > 0) {
        // Old coefficients equal S times the new ones, so the cross product takes S on both sides.
        // In design terms, the new x column is the old one plus d times the sum of the intercept
        // columns.
        const Matrix S = get_mShfitInv(lMBETA, output.mXWX.Nrows(), d);
        output.mXWX = S.t() * output.mXWX * S;
    }
    // To keep the fitted line when x grows by d, each intercept falls by d times the slope: 5 + 2x
    // moved by 10 becomes -15 + 2x. The length test skips a vector too short to hold the first
    // slope.
    if (output.cvBetaDelta.Nrows() >= lMBETA)
        for (int32_t i = 1; i <= m; ++i) output.cvBetaDelta(i) -= d * output.cvBetaDelta(lMBETA);
    // The jump point moves with X whether or not the fit kept its jump, so a
    // stored jump point is always on the caller's scale.
    output.cBaseBMRegModel_ModelInfo.dJumpPoint += d;
    addToAll(output.cBaseBMRegModel_ModelInfo.cvTauPredefined, d);
    for (int32_t r = 0; r < output.capcvBetaDelta.GetSize().GetDimension(); ++r) {
        ColumnVector& bd = output.capcvBetaDelta[r];
        if (bd.Nrows() >= lMBETA)
            for (int32_t i = 1; i <= m; ++i) bd(i) -= d * bd(lMBETA);
    }
    for (int32_t r = 0; r < output.capcvTau.GetSize().GetDimension(); ++r) addToAll(output.capcvTau[r], d);
} catch (...) {
    BmRethrowWithCallpath("shiftFitResults()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calculateAPCAAPC(Matrix& mAPCTable, Matrix& mAAPCRanges, Matrix& mAAPCTable,
                                      const OneDimensionArray<Matrix>& capmGeneralParam,
                                      const ColumnVector& cvBetaChPTParam, int32_t m, int32_t k, double dDF,
                                      const ColumnVector& cvDistinctX, const ColumnVector& cvTau, double dAPCSigLevel,
                                      double dAAPCSigLevel)
try {
    ColumnVector slopes, se, boundaries;
    getSegmentSlopes(capmGeneralParam, cvBetaChPTParam, m, k, cvDistinctX, cvTau, slopes, se, boundaries);
    mAPCTable = calcAPCTable(k, boundaries, slopes, se, dAPCSigLevel, dDF);
    // Replaces whatever ranges the caller passed in before the AAPC table is computed from them.
    mAAPCRanges = fullRangeAAPCInterval(cvDistinctX);
    calcAAPCTable(mAAPCTable, mAAPCRanges, k, dDF, boundaries, slopes, se, dAAPCSigLevel);
} catch (...) {
    BmRethrowWithCallpath("calculateAPCAAPC()", kClass, BmStdConversion::Announce);
}

double BaseBMRegModel::sumSquaresAboutMean(const ColumnVector& v, const ColumnVector& w)
try {
    const int32_t n = v.Nrows();
    if (n == 0) return 0.0;
    double wv = 0.0;
    double ww = 0.0;
    for (int32_t i = 1; i <= n; ++i) wv += w(i) * v(i);
    for (int32_t i = 1; i <= n; ++i) ww += w(i) * w(i);
    // v and w are the data and a column of ones after multiplication by mSqrtW, so mu is the
    // weighted mean. Values 1 and 4 with w = (1, 2) give v = (1, 8), mu = 17 / 5 = 3.4 and a sum
    // of 5.76 + 1.44 = 7.2.
    const double mu = wv / ww;
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const double d = v(i) - mu * w(i);
        sum += d * d;
    }
    return sum;
} catch (...) {
    BmRethrowWithCallpath("sumSquaresAboutMean()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcFitStatistics(BaseBMRegModel_ModelOutput& output,
                                       const OneDimensionArray<ColumnVector>& capcvPredY,
                                       const OneDimensionArray<ColumnVector>& capcvErrors, const ColumnVector& cvAllY,
                                       const Matrix& mSqrtW, int32_t lNumParam)
try {
    output.cvAllObsY = cvAllY;
    // The concatenated vectors and cvAllY must follow the row order of mSqrtW, which multiplies
    // them below.
    concatenateVectors(output.cvAllPredY, capcvPredY);
    concatenateVectors(output.cvAllErrors, capcvErrors);
    const int32_t n = output.cvAllErrors.Nrows();
    output.lNumObsAll = n;
    ColumnVector ones(n);
    ones = 1.0;
    const ColumnVector w = mSqrtW * ones;
    output.dSSTotal = sumSquaresAboutMean(mSqrtW * output.cvAllObsY, w);
    output.dSSFit = sumSquaresAboutMean(mSqrtW * output.cvAllPredY, w);
    output.dSSError = sumSquaresAboutMean(mSqrtW * output.cvAllErrors, w);
    output.cvYMinusErrors = subtractVectors(output.cvAllObsY, output.cvAllErrors);
    output.dSSYMinusError = sumSquaresAboutMean(mSqrtW * output.cvYMinusErrors, w);
    // The residuals enter about their own weighted mean: R squared is the
    // share of the fit in fit plus error, not 1 - error / total.
    output.dRSquare = output.dSSFit / (output.dSSFit + output.dSSError);
    // n must exceed lNumParam. With R squared 0.9, n = 20 and 5 parameters the penalty is 4 * 0.1
    // / 15, giving about 0.873.
    output.dAdjRSquare =
        output.dRSquare - (lNumParam - 1) * (1.0 - output.dRSquare) / static_cast<double>(n - lNumParam);
} catch (...) {
    BmRethrowWithCallpath("calcFitStatistics()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcResampleSegmentSlopes(OneDimensionArray<ColumnVector>& capcvBeta, int32_t m, int32_t k,
                                               const OneDimensionArray<ColumnVector>& capcvBetaDelta)
try {
    const int32_t R = capcvBetaDelta.GetSize().GetDimension();
    capcvBeta.initialize(R);
    for (int32_t r = 0; r < R; ++r) {
        const ColumnVector& bd = capcvBetaDelta[r];
        ColumnVector& slopes = capcvBeta[r];
        slopes.ReSize(k + 1);
        slopes(1) = bd(m + 1);
        // A running sum: slope 2 with changes 0.5 and -1 gives 2, 2.5, 1.5. shiftFitResults alters
        // none of these inputs, so the slopes come out the same before or after a shift.
        for (int32_t i = 2; i <= k + 1; ++i) slopes(i) = slopes(i - 1) + bd(m + i);
    }
} catch (...) {
    BmRethrowWithCallpath("calcResampleSegmentSlopes()", kClass, BmStdConversion::Announce);
}
