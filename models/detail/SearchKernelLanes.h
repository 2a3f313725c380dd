// SearchKernelLanes: the scan over responses for one placement, written once for any number of lanes.
//
// Included only by the per-width units (SearchKernelLanes2/4/8.cpp), each
// built with its own target flags. Everything here has internal linkage and
// nothing else is included, so no inline function or template instantiated
// with wider instructions can be picked by the linker for the baseline code.
#pragma once

#include <cstdint>
#include <cstring>

#ifndef SCAN_U
#define SCAN_U 4
#endif

namespace {

// The vector of Lanes doubles (spelled out per width: GCC does not take a
// vector size that depends on a template parameter).
template <int Lanes>
struct LaneVector;
template <>
struct LaneVector<2> {
    typedef double type __attribute__((vector_size(16)));
};
template <>
struct LaneVector<4> {
    typedef double type __attribute__((vector_size(32)));
};
template <>
struct LaneVector<8> {
    typedef double type __attribute__((vector_size(64)));
};

// One response at a time: the sequence every lane repeats, for designs wider
// than the fixed cases and for the responses after the last whole step.
inline void scanGeneral(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t rBegin,
                        int32_t rEnd, double comboIndex, double* best, double* bestCombo)
{
    for (int32_t r = rBegin; r < rEnd; ++r) {
        double s = 0.0;
        for (int32_t i = 0; i < pc; ++i) {
            double b = 0.0;
            for (int32_t j = 0; j < pc; ++j) b += g[i * pc + j] * rows[j][r];
            s += b * rows[i][r];
        }
        const double sse = dYWY[r] - s;
        if (sse < best[r]) {
            best[r] = sse;
            bestCombo[r] = comboIndex;
        }
    }
}

// The error sums of the responses [rBegin, rEnd) for one placement:
// SSE_r = y'Wy - sum_i b_i x_i with b = G x and x the placement's rows of X'WY.
// Every lane runs exactly the scalar sequence of operations (products and sums
// in index order, no contraction, no reassociation), so the bits do not
// depend on the width nor on which responses share a vector. A smaller SSE
// replaces the best only when strictly smaller, as in the scalar tail.
template <int Lanes, int PC>
inline __attribute__((always_inline)) void scanFixed(const double* const* rows, const double* g,
                                                     const double* dYWY, int32_t rBegin, int32_t rEnd,
                                                     double comboIndex, double* best, double* bestCombo)
{
    typedef typename LaneVector<Lanes>::type V;
    // Two vectors of responses per step, each coefficient loaded once for
    // both, as long as their x, b and s fit the 16 vector registers of SSE2
    // and AVX2 (32 with AVX-512); beyond that one vector per step, which
    // measured faster than spilling.
    constexpr int kRegisters = Lanes == 8 ? 32 : 16;
    constexpr int U = 2 * (PC + 2) <= kRegisters ? 2 : 1;
    constexpr int32_t kStep = U * Lanes;
    double G[PC * PC];
#pragma GCC unroll 128
    for (int i = 0; i < PC * PC; ++i) G[i] = g[i];
    const double* row[PC];
#pragma GCC unroll 16
    for (int j = 0; j < PC; ++j) row[j] = rows[j];
    V combo;
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) combo[l] = comboIndex;
    int32_t r = rBegin;
    for (; r + kStep <= rEnd; r += kStep) {
        V x[U][PC];
#pragma GCC unroll 16
        for (int j = 0; j < PC; ++j)
#pragma GCC unroll 4
            for (int u = 0; u < U; ++u) std::memcpy(&x[u][j], row[j] + r + u * Lanes, sizeof(V));
        V s[U] = {};
#pragma GCC unroll 16
        for (int i = 0; i < PC; ++i) {
            V b[U] = {};
#pragma GCC unroll 16
            for (int j = 0; j < PC; ++j) {
                const double c = G[i * PC + j];
#pragma GCC unroll 4
                for (int u = 0; u < U; ++u) b[u] += c * x[u][j];
            }
#pragma GCC unroll 4
            for (int u = 0; u < U; ++u) s[u] += b[u] * x[u][i];
        }
#pragma GCC unroll 4
        for (int u = 0; u < U; ++u) {
            const int32_t at = r + u * Lanes;
            V y, bestV, comboV;
            std::memcpy(&y, dYWY + at, sizeof(V));
            std::memcpy(&bestV, best + at, sizeof(V));
            std::memcpy(&comboV, bestCombo + at, sizeof(V));
            const V sse = y - s[u];
            // A NaN compares false and keeps the best, as the scalar test does.
            const auto better = sse < bestV;
            bestV = better ? sse : bestV;
            comboV = better ? combo : comboV;
            std::memcpy(best + at, &bestV, sizeof(V));
            std::memcpy(bestCombo + at, &comboV, sizeof(V));
        }
    }
    scanGeneral(PC, row, G, dYWY, r, rEnd, comboIndex, best, bestCombo);
}

template <int Lanes>
inline void scanLanes(int32_t pc, const double* const* rows, const double* g, const double* dYWY, int32_t rBegin,
                      int32_t rEnd, double comboIndex, double* best, double* bestCombo)
{
    switch (pc) {
    case 1: scanFixed<Lanes, 1>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 2: scanFixed<Lanes, 2>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 3: scanFixed<Lanes, 3>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 4: scanFixed<Lanes, 4>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 5: scanFixed<Lanes, 5>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 6: scanFixed<Lanes, 6>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 7: scanFixed<Lanes, 7>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 8: scanFixed<Lanes, 8>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 9: scanFixed<Lanes, 9>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    case 10: scanFixed<Lanes, 10>(rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    default: scanGeneral(pc, rows, g, dYWY, rBegin, rEnd, comboIndex, best, bestCombo); break;
    }
}

}  // namespace
