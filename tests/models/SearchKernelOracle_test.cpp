// The location search against an oracle of another method: each placement refitted as a whitened least-squares problem solved by a complete orthogonal decomposition.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "SearchKernelProblem.h"
#include "foundation/BmMatrix.h"
#include "models/detail/SearchKernel.h"
#include "stats/GeneralCombination.h"

using bm_models_detail::LocationSearch;
using bm_models_detail::LocationSearchResult;
using search_kernel_test::Problem;

namespace {

// The weighted error sum of one placement of response r: W = L L' (Cholesky), then the least
// squares of L'y on L'X through the complete orthogonal decomposition, which gives the
// minimum-norm solution of a rank-deficient design as well; no inverse of X'WX is formed.
double oracleSSE(const Problem& p, const std::vector<int32_t>& columns, int32_t r)
{
    const int32_t N = p.N;
    const int32_t q = static_cast<int32_t>(columns.size());
    Eigen::MatrixXd W(N, N), X(N, q);
    Eigen::VectorXd y(N);
    for (int32_t i = 0; i < N; ++i) {
        for (int32_t j = 0; j < N; ++j) W(i, j) = p.W(i + 1, j + 1);
        for (int32_t a = 0; a < q; ++a) X(i, a) = p.X0(i + 1, columns[static_cast<size_t>(a)] + 1);
        y(i) = p.Y[static_cast<size_t>(r)][static_cast<size_t>(i)];
    }
    const Eigen::LLT<Eigen::MatrixXd> llt(W);
    const Eigen::MatrixXd Lt = llt.matrixU();
    const Eigen::MatrixXd Xw = Lt * X;
    const Eigen::VectorXd yw = Lt * y;
    const Eigen::VectorXd beta = Xw.completeOrthogonalDecomposition().solve(yw);
    return (yw - Xw * beta).squaredNorm();
}

// The kernel's error sum of the same placement: its own coefficients, then (y - Xb)'W(y - Xb).
double kernelSSE(const Problem& p, const LocationSearch& search, const std::vector<int32_t>& pos,
                 const std::vector<int32_t>& columns, int32_t r)
{
    std::vector<double> beta(columns.size());
    search.Coefficients(pos.data(), r, beta.data());
    std::vector<double> e(static_cast<size_t>(p.N));
    for (int32_t i = 0; i < p.N; ++i) {
        double fitted = 0.0;
        for (size_t a = 0; a < columns.size(); ++a) fitted += p.X0(i + 1, columns[a] + 1) * beta[a];
        e[static_cast<size_t>(i)] = p.Y[static_cast<size_t>(r)][static_cast<size_t>(i)] - fitted;
    }
    double sse = 0.0;
    for (int32_t i = 0; i < p.N; ++i)
        for (int32_t j = 0; j < p.N; ++j) sse += e[static_cast<size_t>(i)] * p.W(i + 1, j + 1) * e[static_cast<size_t>(j)];
    return sse;
}

// Every placement of the problem agrees with the oracle within 1e-10 of y'Wy; so does the best,
// and the best placement is the oracle's wherever the runner-up lies further away than that.
void expectOracle(const Problem& p)
{
    LocationSearch search(search_kernel_test::inputFor(p));
    LocationSearchResult found;
    search.Run(found);
    ASSERT_TRUE(found.admissible);
    const double tol = 1e-10 * p.dYWY[0];

    double best = std::numeric_limits<double>::infinity(), second = best;
    std::vector<int32_t> bestPos;
    int32_t placements = 0;
    ColumnVector cv(p.k);
    ASSERT_TRUE(GeneralCombination::firstGridCombination(cv, p.gridIndex));
    do {
        std::vector<int32_t> pos(static_cast<size_t>(p.k));
        for (int32_t j = 0; j < p.k; ++j) pos[static_cast<size_t>(j)] = static_cast<int32_t>(cv(j + 1));
        std::vector<int32_t> columns(static_cast<size_t>(search.ColumnCount()));
        search.Columns(pos.data(), columns.data());
        const double oracle = oracleSSE(p, columns, 0);
        const double kernel = kernelSSE(p, search, pos, columns, 0);
        EXPECT_LE(std::fabs(oracle - kernel), tol)
            << "placement " << placements << ": oracle " << std::setprecision(17) << oracle << " kernel " << kernel;
        if (oracle < best) {
            second = best;
            best = oracle;
            bestPos = pos;
        } else if (oracle < second) {
            second = oracle;
        }
        ++placements;
    } while (GeneralCombination::nextGridCombination(cv, p.gridIndex));

    EXPECT_EQ(found.combinations, placements);
    EXPECT_LE(std::fabs(found.sse0 - best), tol)
        << "best: oracle " << std::setprecision(17) << best << " kernel " << found.sse0;
    if (second - best > tol) {
        EXPECT_EQ(bestPos, found.bestPos0);
    }
}

}  // namespace

TEST(SearchKernelOracle, FullRankDesignsAgreeWithTheLeastSquaresRefit)
{
    struct Case {
        const char* name;
        int32_t n, groups, k;
        bool jump, ar1;
    };
    const Case cases[] = {
        {"k 1, one group", 14, 1, 1, false, false},
        {"k 2, one group, AR(1) band", 18, 1, 2, false, true},
        {"k 3, one group", 20, 1, 3, false, false},
        {"k 2, two groups parallel", 16, 2, 2, false, false},
        {"k 2 with a jump", 18, 1, 2, true, false},
        {"k 1, three groups, jump and AR(1)", 12, 3, 1, true, true},
        {"k 2, two candidates between observations", 14, 1, 2, false, false},
    };
    uint32_t seed = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t between = std::string(c.name).find("between") != std::string::npos ? 1 : 0;
        expectOracle(search_kernel_test::makeProblem(c.n, c.groups, c.k, 1, c.jump, c.ar1, seed++, between));
    }
}

TEST(SearchKernelOracle, RankDeficientDesignsAgreeWithTheLeastSquaresRefit)
{
    // A candidate column equal to its neighbour (two hinges at one x): a placement through both
    // is rank deficient. A candidate column of zeros (a hinge after the last observation): every
    // placement through it is.
    struct Case {
        const char* name;
        int32_t n, k;
        bool ar1;
        bool zeroColumn;
    };
    const Case cases[] = {
        {"duplicate hinge, k 2", 14, 2, false, false},
        {"duplicate hinge, k 3, AR(1) band", 16, 3, true, false},
        {"hinge of zeros, k 1", 14, 1, false, true},
        {"hinge of zeros, k 2, AR(1) band", 15, 2, true, true},
    };
    uint32_t seed = 73;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p = search_kernel_test::makeProblem(c.n, 1, c.k, 1, false, c.ar1, seed++);
        const int32_t target = p.lMBETA + 4;
        for (int32_t i = 1; i <= p.N; ++i) p.X0(i, target) = c.zeroColumn ? 0.0 : p.X0(i, target - 1);
        // Neighbouring candidates may then be placed together.
        for (int32_t i = 1; i <= p.L; ++i) p.gridIndex(i) = i + 1;
        search_kernel_test::fillCrossProducts(p);
        expectOracle(p);
    }
}
