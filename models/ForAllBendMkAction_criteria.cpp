// ForAllBendMkAction information criteria (BIC, BIC3, weighted BIC, MBIC, MIC) and the MADWD test.
#include <cmath>
#include <exception>
#include <limits>

#include "models/ForAllBendMkAction.h"
#include "foundation/BmCallpath.h"
#include "stats/StatClass.h"


namespace {

// Scores fitted models so that the smallest value wins, and tests whether neighbouring segments
// differ enough in slope. Each criterion adds a penalty that grows with the number of bendmarks to
// the log of a scaled SSE. The infinities act as verdicts: minus infinity for an exact fit, plus
// infinity where a formula has no valid value.
const char* const kClass = "ForAllBendMkAction";
constexpr double kInf = std::numeric_limits<double>::infinity();

// An exact fit (SSE 0) is the best any criterion can say; a SSE that is not a
// positive number gives the same, as every caller expects.
bool hasPositiveSSE(const BasicBendMkResults& r)
{
    return r.dSSE > 0.0;
}

}  // namespace

double ForAllBendMkAction::calcBIC(const BasicBendMkResults& r, int32_t n)
{
    if (!hasPositiveSSE(r)) return -kInf;
    const double dn = n;
    return std::log(r.dSSE / dn) + static_cast<double>(r.lNumParams) * std::log(dn) / dn;
}

double ForAllBendMkAction::calcBICWithBMs(const BasicBendMkResults& r, int32_t n)
{
    if (!hasPositiveSSE(r)) return -kInf;
    const double dn = n;
    // Each bendmark location counts as one more parameter than in calcBIC. With SSE = n = 20, four
    // parameters and one bendmark, the penalty is 5 log(20) / 20, about 0.749, against 0.599
    // there.
    return std::log(r.dSSE / dn) + static_cast<double>(r.lNumParams + r.lBMNum) * std::log(dn) / dn;
}

double ForAllBendMkAction::calcWeightedBIC(const BasicBendMkResults& r, int32_t n, double w)
{
    if (!hasPositiveSSE(r)) return -kInf;
    const double dn = n;
    const double k = r.lBMNum;
    // One bendmark costs w + 2 units: w = 1 and k = 2 give 3 * 2 + 2 = 8.
    return std::log(r.dSSE / dn) + ((w + 2.0) * k + 2.0) * std::log(dn) / dn;
}

double ForAllBendMkAction::calcMBIC(const BasicBendMkResults& r, int32_t n)
try {
    // The log-determinant comes first: a C that is not square is an error
    // even for an exact fit.
    const double L = r.mXWX.LogDeterminant().LogValue();
    if (!hasPositiveSSE(r)) return -kInf;
    const int32_t k = r.lBMNum;
    const int32_t gammaArgument = n - k - 3;
    // Half of this number goes to the log-gamma function, which has a pole at 0. For k = 2, n = 5
    // gives 0 and is rejected, while n = 6 gives 1 and is evaluated.
    if (gammaArgument <= 0) return kInf;
    const double dn = n;
    return std::log(r.dSSE / dn) + 2.0 * k * std::log(dn) / dn + L / dn -
           2.0 * StatClass::alngam(gammaArgument / 2.0) / dn - (k + 3.0) * std::log(r.dSSE) / dn;
} catch (...) {
    BmRethrowWithCallpath("calcMBIC()", kClass, BmStdConversion::Announce);
}

double ForAllBendMkAction::calcMIC(const BasicBendMkResults& r, int32_t n)
{
    if (!hasPositiveSSE(r)) return -kInf;
    const int32_t q = 2 * r.lBMNum + 1;
    // The SSE is divided by n - q, which must stay positive for the logarithm. An exact fit has
    // already returned, so it wins even when n is this small.
    if (n <= q) return kInf;
    const double dn = n;
    // The constants are 0.299 and 2.1, not 0.3 and 2.
    return std::log(r.dSSE / (dn - q)) + 0.299 * q * std::pow(std::log(dn), 2.1) / dn;
}

bool ForAllBendMkAction::ComputeMADWDValues(const Matrix& M, ColumnVector& F, double psi,
                                            std::vector<std::vector<double>>* rows)
try {
    const int32_t R = M.Nrows();
    const int32_t J = M.Ncols();
    if (R <= 2 || J == 0) return true;
    if (F.Nrows() < J)
        BmException::Generatef("The MADWD flags have %d entries for %d models.", kClass, static_cast<int>(F.Nrows()),
                               static_cast<int>(J));
    const int32_t k = R - 2;
    bool all = true;
    for (int32_t j = 1; j <= J; ++j) {
        bool ok = true;
        // The two sums differ by one slope change, so they give the log slopes on either side of
        // bendmark m. With first slope 0.01, change 0.02 and m = 1, the earlier sum is empty and d
        // = 100 |exp(0.03) - exp(0.01)|, about 2.04.
        for (int32_t m = k; m >= 1; --m) {
            double later = 0.0;
            for (int32_t i = 3; i <= m + 2; ++i) later += M(i, j);
            double earlier = 0.0;
            for (int32_t i = 3; i <= m + 1; ++i) earlier += M(i, j);
            const double d = 100.0 * std::fabs(std::exp(M(2, j) + later) - std::exp(M(2, j) + earlier));
            const bool passes = d >= psi;
            // The loop goes on after a failed pair, so rows receives each pair of the column.
            ok = ok && passes;
            if (rows != nullptr)
                rows->push_back({static_cast<double>(k), static_cast<double>(m + 1), static_cast<double>(m), d,
                                 passes ? 1.0 : 0.0, 0.0});
        }
        F(j) = ok ? 1.0 : 0.0;
        all = all && ok;
    }
    return all;
} catch (...) {
    BmRethrowWithCallpath("ComputeMADWDValues()", kClass, BmStdConversion::Announce);
}
