// BestBMRegModel information criteria of one fit (BIC, BIC3, MIC, MBIC, weighted BICs) and the BIC/BIC3 choice rule.
#include <cmath>
#include <exception>
#include <limits>

#include "models/BaseBMRegModel.h"
#include "models/BestBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "stats/StatClass.h"


namespace {

const char* const kClass = "BestBMRegModel";
constexpr double kInf = std::numeric_limits<double>::infinity();

// An SSE of 0 (or not a number) is an exact fit: it beats every finite value.
bool exactFit(double dSSE) { return !(dSSE > 0.0); }

}  // namespace

double BestBMRegModel::calcBIC(int32_t p, int32_t n, double dSSE)
{
    if (exactFit(dSSE)) return -kInf;
    const double dn = static_cast<double>(n);
    return std::log(dSSE / dn) + std::log(dn) * (static_cast<double>(p) / dn);
}

double BestBMRegModel::calcBIC3(int32_t p, int32_t k, int32_t n, double dSSE)
{
    if (exactFit(dSSE)) return -kInf;
    const double dn = static_cast<double>(n);
    const int32_t penalty = p + k;
    return std::log(dSSE / dn) + std::log(dn) * (static_cast<double>(penalty) / dn);
}

double BestBMRegModel::calcMIC(int32_t k, int32_t n, double dSSE)
{
    // An exact fit is tested first: it is the best whatever the domain of the penalty.
    if (exactFit(dSSE)) return -kInf;
    const int32_t q = 2 * k + 1;
    // Outside its domain (n - q <= 0) the criterion has no value: the worst.
    if (n <= q) return kInf;
    const double dn = static_cast<double>(n);
    const double rest = dn - static_cast<double>(q);
    return std::log(dSSE / rest) + (std::pow(std::log(dn), 2.1) * (0.299 * static_cast<double>(q))) / dn;
}

double BestBMRegModel::calcMBIC(const Matrix& mXWX, int32_t k, int32_t n, double dSSE)
try {
    if (mXWX.Nrows() != mXWX.Ncols())
        BmGenerateExceptionf("The cross-product matrix of the MBIC is %d x %d, not square", "calcMBIC()",
                             static_cast<int>(mXWX.Nrows()), static_cast<int>(mXWX.Ncols()));
    const double L = mXWX.LogDeterminant().LogValue();
    // An exact fit is tested before the domain, as in every criterion; lnGamma needs
    // n - k - 3 > 0, and outside that the criterion is the worst.
    if (exactFit(dSSE)) return -kInf;
    if (n - k - 3 <= 0) return kInf;
    const double dn = static_cast<double>(n);
    const double a = 0.5 * static_cast<double>(n - k - 3);
    double v = std::log(dSSE / dn);
    v += std::log(dn) * (static_cast<double>(2 * k) / dn);
    v += L / dn;
    v -= 2.0 * StatClass::alngam(a) / dn;
    v -= std::log(dSSE) * static_cast<double>(k + 3) / dn;
    return v;
} catch (...) {
    BmRethrowWithCallpath("calcMBIC()", kClass, BmStdConversion::Announce);
}

double BestBMRegModel::calcWBIC(int32_t k, int32_t n, double w, double dSSE)
{
    if (exactFit(dSSE)) return -kInf;
    const double dn = static_cast<double>(n);
    const double penalty = (w + 2.0) * static_cast<double>(k) + 2.0;
    return std::log(dSSE / dn) + std::log(dn) * penalty / dn;
}

double BestBMRegModel::calcWBICSum(int32_t k, int32_t n, double s, double dSSE)
{
    if (exactFit(dSSE)) return -kInf;
    const double dn = static_cast<double>(n);
    const double penalty = (static_cast<double>(2 * k) + s) + 2.0;
    return std::log(dSSE / dn) + std::log(dn) * penalty / dn;
}

bool BestBMRegModel::chooseBICByDeltas(double dDeltaBIC, double dDeltaBIC3)
{
    double lo = dDeltaBIC;
    double hi = dDeltaBIC;
    if (dDeltaBIC3 < dDeltaBIC) lo = dDeltaBIC3;
    if (dDeltaBIC3 > dDeltaBIC) hi = dDeltaBIC3;
    // A NaN fails both comparisons and leads to the BIC3's number.
    return hi <= 10.0 || hi - lo > 200.0;
}

void BestBMRegModel::calcDeltaStarMatrices(double& dDeltaStar, int32_t& lkDeltaStar,
                                           const OneDimensionArray<ColumnVector>& capcvX, const Matrix& mSqrtW,
                                           const ColumnVector& cvBetaDeltaBIC, const ColumnVector& cvBetaDeltaBIC3,
                                           const ColumnVector& cvTauBIC, const ColumnVector& cvTauBIC3,
                                           int32_t lBICNum, int32_t lBIC3Num, double dMSE, bool& bChoseBIC,
                                           double& dDeltaBIC, double& dDeltaBIC3, double& dMaxDelta,
                                           double& dDiffDelta) const
try {
    bChoseBIC = false;
    dDeltaStar = 0.0;
    dDeltaBIC = BaseBMRegModel::calcBendmarkDelta(capcvX, mSqrtW, cvBetaDeltaBIC, cvTauBIC, dMSE);
    dDeltaBIC3 = BaseBMRegModel::calcBendmarkDelta(capcvX, mSqrtW, cvBetaDeltaBIC3, cvTauBIC3, dMSE);
    dDeltaStar = (dDeltaBIC3 + dDeltaBIC) * 0.5;
    dMaxDelta = 10.0;
    dDiffDelta = 200.0;
    if (chooseBICByDeltas(dDeltaBIC, dDeltaBIC3)) {
        lkDeltaStar = lBICNum;
        bChoseBIC = true;
    } else {
        lkDeltaStar = lBIC3Num;
    }
} catch (...) {
    BmRethrowWithCallpath("calcDeltaStarMatrices()", kClass, BmStdConversion::Announce);
}
