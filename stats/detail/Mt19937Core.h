// The MT19937 steps shared by both generator holders: 1998 seeding, block regeneration, tempering.
#pragma once

#include <cstdint>

namespace bm_stats_detail {

constexpr int32_t kMtWords = 624;
constexpr int32_t kMtShift = 397;
// Index values beyond the word positions: block used up, and never seeded.
constexpr int32_t kMtBlockUsed = 624;
constexpr int32_t kMtNeverSeeded = 625;
constexpr uint32_t kMtDefaultSeed = 4357u;
// 2^-32: a tempered word times this is exact in a double.
constexpr double kMtWordScale = 2.3283064365386963e-10;

// Two steps of x <- 69069 x + 1 per word; unsigned arithmetic wraps modulo 2^32 as the
// reference seeding requires, and seed 0 is an ordinary seed.
inline void mtSeedWords(uint32_t* mt, uint32_t s)
{
    for (int32_t i = 0; i < kMtWords; ++i) {
        mt[i] = s & 0xFFFF0000u;
        s = 69069u * s + 1u;
        mt[i] |= s >> 16;
        s = 69069u * s + 1u;
    }
}

inline void mtRegenerate(uint32_t* mt)
{
    constexpr uint32_t upper = 0x80000000u;
    constexpr uint32_t lower = 0x7FFFFFFFu;
    constexpr uint32_t matrixA = 0x9908B0DFu;
    int32_t k = 0;
    for (; k < kMtWords - kMtShift; ++k) {
        const uint32_t y = (mt[k] & upper) | (mt[k + 1] & lower);
        mt[k] = mt[k + kMtShift] ^ (y >> 1) ^ ((y & 1u) ? matrixA : 0u);
    }
    for (; k < kMtWords - 1; ++k) {
        const uint32_t y = (mt[k] & upper) | (mt[k + 1] & lower);
        mt[k] = mt[k + kMtShift - kMtWords] ^ (y >> 1) ^ ((y & 1u) ? matrixA : 0u);
    }
    const uint32_t y = (mt[kMtWords - 1] & upper) | (mt[0] & lower);
    mt[kMtWords - 1] = mt[kMtShift - 1] ^ (y >> 1) ^ ((y & 1u) ? matrixA : 0u);
}

// Steps 2 and 3 of a draw: regenerate when the block is used up (seeding first when the
// generator was never seeded), then temper the next word.
inline uint32_t mtNextWord(uint32_t* mt, int32_t& index)
{
    if (index >= kMtBlockUsed) {
        if (index == kMtNeverSeeded) mtSeedWords(mt, kMtDefaultSeed);
        mtRegenerate(mt);
        index = 0;
    }
    uint32_t y = mt[index];
    ++index;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

} // namespace bm_stats_detail
