// The test problems of the location search kernel: a hinge design of one or more groups, weights, responses and their cross products.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/BmMatrix.h"
#include "models/detail/SearchKernel.h"
#include "stats/MersenneTwister.h"

namespace search_kernel_test {

struct Problem {
    int32_t N = 0, C = 0, R = 0, L = 0, k = 0, lMBETA = 0;
    bool hasJump = false;
    Matrix X0, X0WX0, X0WY, W;
    std::vector<double> dYWY;
    std::vector<std::vector<double>> Y;  // R responses
    ColumnVector gridIndex;
};

// X0'WX0, X0'WY and y'Wy of each response from the design, the weights and the responses, with
// full loops (no zero skipped).
inline void fillCrossProducts(Problem& p)
{
    const int32_t R = p.R;
    p.X0WX0.ReSize(p.C, p.C);
    p.X0WY.ReSize(p.C, p.R);
    p.dYWY.assign(static_cast<size_t>(R), 0.0);
    Matrix X0W(p.C, p.N);
    for (int32_t c = 1; c <= p.C; ++c)
        for (int32_t j = 1; j <= p.N; ++j) {
            double s = 0.0;
            for (int32_t i = 1; i <= p.N; ++i) s += p.X0(i, c) * p.W(i, j);
            X0W(c, j) = s;
        }
    for (int32_t a = 1; a <= p.C; ++a)
        for (int32_t b = 1; b <= p.C; ++b) {
            double s = 0.0;
            for (int32_t j = 1; j <= p.N; ++j) s += X0W(a, j) * p.X0(j, b);
            p.X0WX0(a, b) = s;
        }
    for (int32_t r = 0; r < R; ++r) {
        const std::vector<double>& y = p.Y[static_cast<size_t>(r)];
        for (int32_t a = 1; a <= p.C; ++a) {
            double s = 0.0;
            for (int32_t j = 1; j <= p.N; ++j) s += X0W(a, j) * y[static_cast<size_t>(j - 1)];
            p.X0WY(a, r + 1) = s;
        }
        double q = 0.0;
        for (int32_t j = 0; j < p.N; ++j) {
            double t = 0.0;
            for (int32_t i = 0; i < p.N; ++i) t += y[static_cast<size_t>(i)] * p.W(i + 1, j + 1);
            q += t * y[static_cast<size_t>(j)];
        }
        p.dYWY[static_cast<size_t>(r)] = q;
    }
}

// One or two groups (parallel lines), x = 0..n-1 per group, candidates from
// x = 2 to n-3 at every observation and `between` grid points between two
// (next allowed: three observations on), optional jump, W diagonal or the
// AR(1) precision band.
inline Problem makeProblem(int32_t nPerGroup, int32_t groups, int32_t k, int32_t R, bool jump, bool ar1, uint32_t seed,
                    int32_t between = 0)
{
    Problem p;
    p.N = nPerGroup * groups;
    p.k = k;
    p.R = R;
    p.hasJump = jump;
    p.lMBETA = groups == 1 ? 2 : groups + 1;
    const int32_t per = between + 1;
    p.L = (nPerGroup - 5) * per + 1;
    p.C = p.lMBETA + p.L + (jump ? 1 : 0);
    p.gridIndex.ReSize(p.L);
    for (int32_t i = 1; i <= p.L; ++i) p.gridIndex(i) = i + 3 * per;

    MersenneTwister mt;
    mt.SetSeed(seed);
    p.X0.ReSize(p.N, p.C);
    for (int32_t g = 0; g < groups; ++g)
        for (int32_t i = 0; i < nPerGroup; ++i) {
            const int32_t row = g * nPerGroup + i + 1;
            const double x = i;
            if (groups == 1) p.X0(row, 1) = 1.0;
            else p.X0(row, g + 1) = 1.0;
            p.X0(row, p.lMBETA) = x;
            for (int32_t c = 1; c <= p.L; ++c) {
                const double h = x - (2.0 + static_cast<double>(c - 1) / per);
                p.X0(row, p.lMBETA + c) = h > 0 ? h : 0.0;
            }
            if (jump) p.X0(row, p.C) = x - 5.5 >= 0 ? 1.0 : 0.0;
        }
    p.W.ReSize(p.N, p.N);
    for (int32_t i = 1; i <= p.N; ++i) p.W(i, i) = ar1 ? 1.25 : 0.5 + mt.Generate();
    if (ar1)
        for (int32_t i = 1; i < p.N; ++i) {
            p.W(i, i + 1) = -0.5;
            p.W(i + 1, i) = -0.5;
        }
    p.Y.assign(static_cast<size_t>(R), std::vector<double>(static_cast<size_t>(p.N)));
    for (int32_t r = 0; r < R; ++r)
        for (int32_t n = 0; n < p.N; ++n) {
            const double x = n % nPerGroup;
            const double mean = 1.0 + 0.3 * x - 0.5 * std::max(0.0, x - 6.0) + 0.4 * std::max(0.0, x - 12.0);
            p.Y[static_cast<size_t>(r)][static_cast<size_t>(n)] = mean + 0.3 * (mt.Generate() - 0.5);
        }
    fillCrossProducts(p);
    return p;
}

inline bm_models_detail::LocationSearchInput inputFor(const Problem& p)
{
    return bm_models_detail::checkedSearchInput({p.N, p.C, p.R, p.L, p.k, p.lMBETA, p.hasJump}, p.X0, p.X0WX0, p.X0WY,
                                                p.W, p.dYWY.data(), p.Y[0].data(), p.gridIndex,
                                                {"%s is %d x %d where %d x %d is needed", "SearchKernelTest"});
}

}  // namespace search_kernel_test
