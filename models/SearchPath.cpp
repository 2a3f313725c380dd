// SearchPath: the public entries of the location search kernel for the calculator and for tests and benchmarks.
#include "models/SearchPath.h"

#include <cmath>
#include <limits>
#include <vector>

#include "models/detail/SearchKernel.h"
#include "stats/CommonMath.h"

namespace {
thread_local bm_models::SearchHelpers* t_helpers = nullptr;
thread_local bm_models::SearchCoverage* t_coverage = nullptr;
thread_local const std::vector<double>* t_cuts = nullptr;
}

const std::vector<double>* bm_models::searchCutsOfThisThread() { return t_cuts; }

bm_models::SearchCutsScope::SearchCutsScope(const std::vector<double>* cuts) : m_previous(t_cuts) { t_cuts = cuts; }

bm_models::SearchCutsScope::~SearchCutsScope() { t_cuts = m_previous; }

// With u the unit roundoff (2^-53), x and c normal numbers: x = fl(a / q) >= (a / q)(1 - u), the
// factor m = fl(1 + 2e-9) >= 1 + 2e-9 - u, and the cut c = fl(x m) >= x m (1 - u) >= (a / q)
// (1 - u)^2 (1 + 2e-9 - u) >= (a / q)(1 + 1e-9), the rounding (a few u, about 3e-16) being far
// below the 1e-9 left. So s > c gives a / s < a / c <= q / (1 + 1e-9); and since rounding is
// monotone, fl(a / s) is at most the rounded value of q / (1 + 1e-9), which lies a billionth
// below q, far more than an ulp: below q. Keeping x within [1e-300, 1e300] keeps x and c normal.
double bm_models::permutationCut(double a, double q)
{
    const double none = std::numeric_limits<double>::infinity();
    if (!(a > 0.0) || !std::isfinite(a) || !(q > 0.0) || !std::isfinite(q)) return none;
    const double x = a / q;
    if (!(x >= 1e-300) || !(x <= 1e300)) return none;
    return x * (1.0 + 2e-9);
}

bm_models::SearchCoverage* bm_models::searchCoverageOfThisThread() { return t_coverage; }

bm_models::SearchCoverageScope::SearchCoverageScope(SearchCoverage* coverage) : m_previous(t_coverage)
{
    t_coverage = coverage;
}

bm_models::SearchCoverageScope::~SearchCoverageScope() { t_coverage = m_previous; }

int64_t bm_models::placementCount(int32_t k, const ColumnVector& gridIndex)
{
    const int32_t L = gridIndex.Nrows();
    if (k <= 0) return 1;
    if (L < 1) return 0;
    // from[q], bendmark by bendmark from the last: the placements of bendmarks j .. k - 1 with
    // bendmark j at q or beyond, so that a bendmark j - 1 at p leaves from[next(p)] of them.
    std::vector<int64_t> from(static_cast<size_t>(L) + 2, 0);
    for (int32_t q = L; q >= 1; --q) from[static_cast<size_t>(q)] = from[static_cast<size_t>(q) + 1] + 1;
    for (int32_t j = k - 2; j >= 0; --j) {
        std::vector<int64_t> next(static_cast<size_t>(L) + 2, 0);
        for (int32_t q = L; q >= 1; --q) {
            const double allowed = gridIndex(q) > q + 1 ? gridIndex(q) : static_cast<double>(q + 1);
            const int64_t under = allowed <= L ? from[static_cast<size_t>(allowed)] : 0;
            next[static_cast<size_t>(q)] = next[static_cast<size_t>(q) + 1] + under;
        }
        from.swap(next);
    }
    return from[1];
}

bm_models::SearchHelpers* bm_models::searchHelpersOfThisThread() { return t_helpers; }

bm_models::SearchHelpersScope::SearchHelpersScope(SearchHelpers* helpers) : m_previous(t_helpers)
{
    t_helpers = helpers;
}

bm_models::SearchHelpersScope::~SearchHelpersScope() { t_helpers = m_previous; }

double bm_models::bendmarkLimitFactor(int32_t k, int32_t df, double alpha)
{
    if (df < 1) return 0.0;
    const double F = CommonMath::fQuantile(1.0 - alpha, k, df);
    if (!(F >= 0.0) || !std::isfinite(F)) return std::numeric_limits<double>::quiet_NaN();
    return k * F / df;
}

bool bm_models::ldlGeneralizedInverse(const double* A, int32_t n, double* G, int32_t& rank)
{
    return bm_models_detail::ldlGeneralizedInverse(A, n, G, rank);
}

bool bm_models::prunedSingleResponseSearch(int32_t N, int32_t G, int32_t k, const Matrix& X0, const Matrix& X0WX0,
                                           const Matrix& X0WY, const std::vector<double>& w, double yWy,
                                           const std::vector<double>& y, const ColumnVector& gridIndex,
                                           double profileLimitFactor, const BmProgressInterface* progress,
                                           SingleResponseSearchResult& result)
{
    const int32_t C = G + 2;
    Matrix W(N, N);
    W = 0.0;
    for (int32_t i = 1; i <= N; ++i) W(i, i) = w[static_cast<size_t>(i - 1)];
    const double* responses[1] = {y.data()};
    bm_models_detail::LocationSearchInput in = bm_models_detail::checkedSearchInput(
        {N, C, 1, G, k, 2, false}, X0, X0WX0, X0WY, W, &yWy, y.data(), gridIndex,
        {"%s is %d x %d where %d x %d is needed", "GridSearch()"});
    in.progress = progress;
    in.responses = responses;
    in.profileRead = true;
    in.profileLimitFactor = profileLimitFactor;
    in.zeroByCrossProducts = true;
    bm_models_detail::LocationSearch search(in);
    bm_models_detail::LocationSearchResult found;
    if (!search.RunPrunedWhereItApplies(found)) return false;
    result.cancelled = found.cancelled;
    result.improved = found.improved0;
    result.placements = found.combinations;
    result.sse = found.sse0;
    result.bestPos = std::move(found.bestPos0);
    result.beta = std::move(found.beta0);
    result.profile = std::move(found.profile);
    return true;
}
