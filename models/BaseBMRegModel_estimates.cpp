// BaseBMRegModel parameter estimates: both parameterisations, the down-weighted refit for their covariance, jumps.
#include <cmath>
#include <exception>
#include <limits>

#include "models/BaseBMRegModel.h"
#include "models/detail/DiagonalWeights.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"


namespace {

// Turns a finished fit into reported estimates. The slope-change coefficients are first rewritten
// as an intercept and slope per segment; that form is then refitted with observations near a
// bendmark weighted down, to get covariance and degrees of freedom. Tables and jump results
// combine the estimates of the first step with the covariance of the second, so both must share
// one layout: m - 1 group contrasts, then intercept and slope for each segment. The refit appends
// the jump when its column is kept.
const char* const kClass = "BaseBMRegModel";

// Statistic and two-sided p-value of a table row. Without positive degrees of
// freedom Student's t has no distribution: the p-value is then not a number
// rather than the arithmetic of the failure value.
void fillTestColumns(Matrix& table, int32_t row, double estimate, double variance, double dDF)
{
    // Rounding can leave a variance slightly below zero; fabs keeps the root from being not a
    // number.
    const double se = std::sqrt(std::fabs(variance));
    const ColumnVector test =
        CommonMath::testStatistic(false, {.estimate = estimate, .SE = se, .df = dDF, .nullValue = 0.0});
    table(row, 1) = estimate;
    table(row, 2) = se;
    table(row, 3) = test(1);
    table(row, 4) = (dDF > 0.0 || se == 0.0) ? test(2) : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double BaseBMRegModel::downWeightHalfWidth(int32_t lNumObs)
{
    const double N = lNumObs;
    // N must be at least 3: for N = 2 the inner logarithm is negative and its fractional power is
    // not a number. For N = 100 the half width is about 0.75.
    return 0.5 * 0.117 * N * std::pow(std::log(std::log(N)), 0.6) / std::sqrt(N);
}

void BaseBMRegModel::calcBetaChPTParam(ColumnVector& cvBetaChPTParam, ColumnVector& cvBetaDeltaCopy, int32_t m,
                                       int32_t k, int32_t lJumpModel, double dJumpPoint,
                                       const ColumnVector& cvBetaDelta, const ColumnVector& cvTau,
                                       const ColumnVector& cvJumpResults)
try {
    const ColumnVector B = cvBetaDelta;
    cvBetaDeltaCopy = B;
    ColumnVector A(m + 1 + 2 * k);
    // The input has one intercept per group; the output keeps the first group's and stores the
    // others as differences from it. m must be at least 1.
    for (int32_t g = 2; g <= m; ++g) A(g - 1) = B(g) - B(1);
    A(m) = B(1);
    A(m + 1) = B(m + 1);
    bool jumpAdded = false;
    for (int32_t s = 2; s <= k + 1; ++s) {
        // Without a jump, adjacent segments have to meet at the bendmark, so the intercept drops
        // by tau times the slope change. Intercept 1, slope 2 and a change of 3 at tau 4 give -11
        // and 5; both lines reach 9 at x = 4.
        double intercept = A(m + 2 * s - 4) - cvTau(s - 1) * B(m + s);
        // The first segment that starts at or after the jump point takes the
        // jump; the running sum carries it into every later one.
        if (lJumpModel != 0 && !jumpAdded && cvTau(s - 1) >= dJumpPoint) {
            intercept += cvJumpResults(1);
            jumpAdded = true;
        }
        A(m + 2 * s - 2) = intercept;
        A(m + 2 * s - 1) = A(m + 2 * s - 3) + B(m + s);
    }
    cvBetaChPTParam = A;
} catch (...) {
    BmRethrowWithCallpath("calcBetaChPTParam()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcHatSigma(int32_t lNumGroups, const OneDimensionArray<ColumnVector>& capcvX,
                                  const OneDimensionArray<ColumnVector>& capcvY, const ColumnVector& cvTau, int32_t m,
                                  int32_t k, int32_t lJumpModel, double dJumpPoint, const Matrix& mSqrtW,
                                  bool& bNoJumpColumn, double& dDF, Matrix& mCovBeta, int32_t& jumpSegment)
try {
    int32_t N = 0;
    for (int32_t g = 0; g < lNumGroups; ++g) N += capcvX[g].Nrows();
    const int32_t dCols = m - 1 > 0 ? m - 1 : 0;
    ColumnVector y(N);
    ColumnVector x(N);
    Matrix D(N, dCols);
    int32_t row = 0;
    for (int32_t g = 0; g < lNumGroups; ++g) {
        for (int32_t i = 1; i <= capcvX[g].Nrows(); ++i) {
            ++row;
            y(row) = capcvY[g](i);
            x(row) = capcvX[g](i);
            // The first group gets no column, being the one the others are compared with; g is
            // 0-based, so the second group fills column 1.
            if (g >= 1 && m > 1 && g <= dCols) D(row, g) = 1.0;
        }
    }

    jumpSegment = 1;
    if (k > 0) {
        jumpSegment = k + 1;
        // A jump point equal to a bendmark belongs to the segment ending there, matching the x <=
        // tau rule for the rows. With bendmarks 5 and 10 a jump at 7 falls in segment 2, and
        // calcBetaChPTParam adds it from segment 3 on.
        for (int32_t s = 1; s <= k; ++s)
            if (dJumpPoint <= cvTau(s)) {
                jumpSegment = s;
                break;
            }
    }

    const double h = downWeightHalfWidth(N);
    Matrix X(N, 2 * k + 2);
    ColumnVector w(N);
    ColumnVector J(N);
    for (int32_t r = 1; r <= N; ++r) {
        w(r) = 1.0;
        const double xr = x(r);
        for (int32_t s = 1; s <= k + 1; ++s) {
            const bool above = s == 1 || xr > cvTau(s - 1);
            const bool below = s == k + 1 || xr <= cvTau(s);
            const double I = (above && below) ? 1.0 : 0.0;
            // Each segment owns a column pair, so this refit does not force the lines to meet at
            // bendmarks. Behind the m - 1 group columns the pair sits at m + 2s - 2 and m + 2s -
            // 1, the positions calcBetaChPTParam uses.
            X(r, 2 * s - 1) = I;
            X(r, 2 * s) = I * xr;
            if (lJumpModel != 0 && s == jumpSegment && I == 1.0 && xr >= dJumpPoint) J(r) = 1.0;
            if (s <= k) {
                // An observation on the bendmark gets weight 0, rising linearly to 1 at distance
                // h. With h = 0.75 a point 0.3 away gets 0.4.
                double v = std::fabs(xr - cvTau(s)) / h;
                if (v > 1.0) v = 1.0;
                // The last bendmark closer than h decides.
                if (v < 1.0) w(r) = v;
            }
        }
    }
    Matrix Xf = D | X;
    if (D.Ncols() == 0) Xf = X;

    // Stays true without a jump model, or when no observation of the jump segment reaches the jump
    // point; calcJumpResults then takes the jump's error from the main fit.
    bNoJumpColumn = true;
    bool anyJump = false;
    for (int32_t r = 1; r <= N; ++r)
        if (J(r) != 0.0) anyJump = true;
    if (anyJump) {
        // A jump column equal to its segment's indicator wherever the weight
        // is not 0 cannot be told apart from that segment's intercept.
        bool sameAsIndicator = true;
        for (int32_t r = 1; r <= N; ++r)
            if (w(r) != 0.0 && J(r) != X(r, 2 * jumpSegment - 1)) sameAsIndicator = false;
        if (!sameAsIndicator) {
            Xf = Xf | J;
            bNoJumpColumn = false;
        }
    }

    const Matrix Wt = bm_models_detail::diagonallyScaledWeights(w, mSqrtW);
    const Matrix XfWt = Xf.t() * Wt;
    const SymmetricMatrix Bsym(XfWt * Xf);
    const Matrix Cvec = XfWt * y;
    Matrix Binv;
    int16_t rank = 0;
    (void)MatrixOperation::generalizedInverse(Bsym, Binv, rank);
    double sumW = 0.0;
    for (int32_t r = 1; r <= N; ++r) sumW += w(r);
    // Weights count as fractional observations: 20 observations, one with weight 0 and the rest
    // with 1, leave 19 - 4 = 15 at rank 4. Rank replaces the column count because columns may be
    // collinear. The result can be zero or negative, which fillTestColumns allows for.
    dDF = sumW - rank;
    // These coefficients serve just to obtain the residual variance; the reported estimates come
    // from calcBetaChPTParam.
    const ColumnVector beta = Binv * Cvec;
    const ColumnVector e = y - Xf * beta;
    const double s2 = ((e.t() * Wt) * e)(1, 1) / dDF;
    mCovBeta = s2 * Binv;
} catch (...) {
    BmRethrowWithCallpath("calcHatSigma()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcParameterTables(OneDimensionArray<Matrix>& capmGeneralParam,
                                         OneDimensionArray<Matrix>& capmStandardParam, int32_t m, int32_t k,
                                         double dDF, const ColumnVector& cvBetaChPTParam, const Matrix& mCovBeta)
try {
    const int32_t groups = m > 0 ? m : 0;
    capmGeneralParam.initialize(groups);
    capmStandardParam.initialize(groups);
    const ColumnVector& A = cvBetaChPTParam;
    const Matrix& C = mCovBeta;
    for (int32_t g = 1; g <= groups; ++g) {
        Matrix& general = capmGeneralParam[g - 1];
        Matrix& standard = capmStandardParam[g - 1];
        general.ReSize(2 * k + 2, 4);
        standard.ReSize(k + 2, 4);
        for (int32_t s = 1; s <= k + 1; ++s) {
            const int32_t a = m + 2 * s - 2;
            const int32_t b = m + 2 * s - 1;
            double estimate = A(a);
            double variance = C(a, a);
            // Beyond the first group the intercept is the contrast plus the first group's
            // intercept, so its variance needs both covariances. Variances 0.04 and 0.09 with
            // covariance -0.01 give 0.11.
            if (g >= 2) {
                estimate = A(g - 1) + A(a);
                variance = C(g - 1, g - 1) + C(g - 1, a) + C(a, g - 1) + C(a, a);
            }
            fillTestColumns(general, 2 * s - 1, estimate, variance, dDF);
            fillTestColumns(general, 2 * s, A(b), C(b, b), dDF);
        }
        for (int32_t c = 1; c <= 4; ++c) {
            standard(1, c) = general(1, c);
            standard(2, c) = general(2, c);
        }
        for (int32_t j = 1; j <= k; ++j) {
            // b1 and b2 are the positions of the slopes before and after bendmark j.
            const int32_t b2 = m + 1 + 2 * j;
            const int32_t b1 = m - 1 + 2 * j;
            double variance = C(b2, b2) - C(b2, b1) - C(b1, b2) + C(b1, b1);
            // If either slope has variance exactly 0, the difference gets standard error 0 too,
            // instead of showing the other slope's error as its own.
            if (C(b2, b2) == 0.0 || C(b1, b1) == 0.0) variance = 0.0;
            fillTestColumns(standard, j + 2, A(b2) - A(b1), variance, dDF);
        }
    }
} catch (...) {
    BmRethrowWithCallpath("calcParameterTables()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcJumpSEFromFit(ColumnVector& cvJumpResults, ColumnVector& cvJumpSumResults, int32_t m,
                                       int32_t k, int32_t jumpSegment, const ColumnVector& cvBetaChPTParam,
                                       const Matrix& mCovBeta, const Matrix& mXWX, double dRSS, double dDegreeFreedom)
try {
    Matrix G;
    int16_t rank = 0;
    (void)MatrixOperation::generalizedInverse(SymmetricMatrix(mXWX), G, rank);
    const Matrix CJ = G * dRSS / dDegreeFreedom;
    // mXWX belongs to the slope-change form, where m intercepts, one slope and k changes precede
    // the jump; hence m + k + 2 here but m + 2k + 2 in the refit.
    const int32_t jj = m + k + 2;
    const int32_t c = m + 2 * jumpSegment - 2;
    cvJumpResults(2) = std::sqrt(CJ(jj, jj));
    cvJumpSumResults(1) = cvBetaChPTParam(c) + cvJumpResults(1);
    // The two variances come from different fits, so there is no covariance between them at hand
    // and they are simply added.
    cvJumpSumResults(2) = std::sqrt(CJ(jj, jj) + mCovBeta(c, c));
} catch (...) {
    BmRethrowWithCallpath("calcJumpSEFromFit()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcJumpCompRatio(const ColumnVector& cvJumpResults, ColumnVector& cvCompRatioResults,
                                       int32_t lIndicatorLogModel)
try {
    // Without a log model this plain copy is the result. Otherwise elements 8 and 9, degrees of
    // freedom and alpha, are read from cvJumpResults, so calcJumpResults has to fill them before
    // calling.
    cvCompRatioResults = cvJumpResults;
    if (lIndicatorLogModel != 1) return;
    const double ratio = std::exp(cvJumpResults(1));
    // Delta method: the derivative of exp is exp itself, so the error scales with the ratio. A
    // jump of 0.1 with error 0.02 gives about 1.105 and 0.0221, tested against 1, the ratio of no
    // jump.
    const double se = ratio * cvJumpResults(2);
    const ColumnVector test = CommonMath::testAndConfidenceInterval(
        true, {.estimate = ratio, .SE = se, .df = cvJumpResults(8), .alpha = cvJumpResults(9), .nullValue = 1.0});
    cvCompRatioResults(1) = ratio;
    cvCompRatioResults(2) = se;
    for (int32_t i = 3; i <= 7; ++i) cvCompRatioResults(i) = test(i);
} catch (...) {
    BmRethrowWithCallpath("calcJumpCompRatio()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcJumpResults(ColumnVector& cvJumpResults, ColumnVector& cvJumpSumResults,
                                     ColumnVector& cvCompRatioResults, int32_t m, int32_t k, double dDF,
                                     bool bNoJumpColumn, int32_t jumpSegment, const ColumnVector& cvBetaChPTParam,
                                     const Matrix& mCovBeta, const Matrix& mXWX, double dRSS, double dDegreeFreedom,
                                     double dAlpha, int32_t lIndicatorLogModel)
try {
    const int32_t c = m + 2 * jumpSegment - 2;
    const int32_t j = m + 2 * k + 2;
    // cvJumpResults must arrive with at least nine elements and the jump estimate in the first;
    // the others are filled here.
    cvJumpSumResults.ReSize(cvJumpResults.Nrows());
    const double gamma = cvJumpResults(1);
    bool fallback = bNoJumpColumn;
    if (!bNoJumpColumn) {
        cvJumpResults(2) = std::sqrt(mCovBeta(j, j));
        cvJumpSumResults(1) = cvBetaChPTParam(c) + gamma;
        cvJumpSumResults(2) = std::sqrt(mCovBeta(c, c) + mCovBeta(c, j) + mCovBeta(j, c) + mCovBeta(j, j));
        // A standard error of exactly 0 is treated like a dropped jump column, and the main fit
        // supplies both errors.
        if (cvJumpResults(2) == 0.0) fallback = true;
    }
    if (fallback)
        calcJumpSEFromFit(cvJumpResults, cvJumpSumResults, m, k, jumpSegment, cvBetaChPTParam, mCovBeta, mXWX, dRSS,
                          dDegreeFreedom);
    const ColumnVector gammaTest = CommonMath::testAndConfidenceInterval(
        true, {.estimate = cvJumpResults(1), .SE = cvJumpResults(2), .df = dDF, .alpha = dAlpha, .nullValue = 0.0});
    for (int32_t i = 3; i <= 9; ++i) cvJumpResults(i) = gammaTest(i);
    const ColumnVector interceptTest = CommonMath::testAndConfidenceInterval(
        true,
        {.estimate = cvJumpSumResults(1), .SE = cvJumpSumResults(2), .df = dDF, .alpha = dAlpha, .nullValue = 0.0});
    for (int32_t i = 3; i <= 9; ++i) cvJumpSumResults(i) = interceptTest(i);
    calcJumpCompRatio(cvJumpResults, cvCompRatioResults, lIndicatorLogModel);
} catch (...) {
    BmRethrowWithCallpath("calcJumpResults()", kClass, BmStdConversion::Announce);
}

void BaseBMRegModel::calcParameterEstimates(BaseBMRegModel_ModelOutput& output)
try {
    const BaseBMRegModel_ModelInfo& info = output.cBaseBMRegModel_ModelInfo;
    const BendMkActionData& data = info.cBendMkActionData;
    BMMParameterResults results;
    const int32_t k = output.lBMNum;
    const int32_t G = data.capcvX.GetSize().GetDimension();
    results.lBMNum = k;
    results.lNumGroups = G;
    results.lMBETA = output.lMBETA;
    // lMBETA is the position of the first slope, so the group intercepts before it number lMBETA -
    // 1.
    const int32_t m = output.lMBETA - 1;
    calcBetaChPTParam(results.cvBetaChPTParam, results.cvBetaDelta, m, k, info.lJumpModel, info.dJumpPoint,
                      output.cvBetaDelta, output.cvTau, output.cvJumpResults);
    bool bNoJumpColumn = true;
    int32_t jumpSegment = 1;
    calcHatSigma(G, data.capcvX, data.capcvY, output.cvTau, m, k, info.lJumpModel, info.dJumpPoint, info.mSqrtW,
                 bNoJumpColumn, results.dDF, results.mCovBeta, jumpSegment);
    calcParameterTables(results.capmGeneralParam, results.capmStandardParam, m, k, results.dDF,
                        results.cvBetaChPTParam, results.mCovBeta);
    if (info.lJumpModel != 0)
        calcJumpResults(output.cvJumpResults, output.cvJumpSumResults, output.cvCompRatioResults, m, k, results.dDF,
                        bNoJumpColumn, jumpSegment, results.cvBetaChPTParam, results.mCovBeta, output.mXWX,
                        output.dRSS, output.dDegreeFreedom, info.dAlpha, info.lIndicatorLogModel);
    // Stored once complete, so an earlier exception leaves the previous parameter results in
    // place; the jump vectors are written directly in output and may already have changed.
    output.cBMMParameterResults = results;
} catch (...) {
    BmRethrowWithCallpath("calcParameterEstimates()", kClass, BmStdConversion::Announce);
}
