// Element-wise steps over many responses side by side, four responses to a step.
#pragma once

#include <cstddef>
#include <cstring>

namespace bm_engine_detail {

// Each response's value is worked out alone, with the same operations in the same order as the
// one-response form (a product rounded, then the sum): a vector only does two of them at once,
// so the bits are those of the plain loop. The vectors are GCC's and clang's vector extension,
// two doubles wide: the width every x86-64 processor has, so that no function's calling
// convention and no build's registers depend on it.
typedef double ResponsePair __attribute__((vector_size(16)));
constexpr size_t kResponseStep = 4;

// The left factor of a product: one number for every response, or one per response.
struct SameFactor {
    double x;
    ResponsePair Pair(size_t) const { return ResponsePair{x, x}; }
    double At(size_t) const { return x; }
};
struct OwnFactors {
    const double* a;
    ResponsePair Pair(size_t j) const
    {
        ResponsePair v;
        std::memcpy(&v, a + j, sizeof(v));
        return v;
    }
    double At(size_t j) const { return a[j]; }
};

// acc[j] += left(j) * v[j], j < count.
template <class Left>
inline void addProductLanes(double* acc, Left left, const double* v, size_t count)
{
    size_t j = 0;
    for (; j + kResponseStep <= count; j += kResponseStep) {
        ResponsePair a0, a1, s0, s1;
        std::memcpy(&a0, v + j, sizeof(a0));
        std::memcpy(&a1, v + j + 2, sizeof(a1));
        std::memcpy(&s0, acc + j, sizeof(s0));
        std::memcpy(&s1, acc + j + 2, sizeof(s1));
        const ResponsePair p0 = left.Pair(j) * a0;
        const ResponsePair p1 = left.Pair(j + 2) * a1;
        s0 = s0 + p0;
        s1 = s1 + p1;
        std::memcpy(acc + j, &s0, sizeof(s0));
        std::memcpy(acc + j + 2, &s1, sizeof(s1));
    }
    for (; j < count; ++j) acc[j] += left.At(j) * v[j];
}

// acc[j] += x * v[j], j < count.
inline void addScaledLanes(double* acc, const double* v, double x, size_t count)
{
    addProductLanes(acc, SameFactor{x}, v, count);
}

// acc[j] += a[j] * b[j], j < count.
inline void addProductLanes(double* acc, const double* a, const double* b, size_t count)
{
    addProductLanes(acc, OwnFactors{a}, b, count);
}

// out[j] = d * v[j], j < count.
inline void scaledLanes(double* out, const double* v, double d, size_t count)
{
    size_t j = 0;
    for (; j + kResponseStep <= count; j += kResponseStep) {
        ResponsePair a0, a1;
        std::memcpy(&a0, v + j, sizeof(a0));
        std::memcpy(&a1, v + j + 2, sizeof(a1));
        a0 = d * a0;
        a1 = d * a1;
        std::memcpy(out + j, &a0, sizeof(a0));
        std::memcpy(out + j + 2, &a1, sizeof(a1));
    }
    for (; j < count; ++j) out[j] = d * v[j];
}

}  // namespace bm_engine_detail
