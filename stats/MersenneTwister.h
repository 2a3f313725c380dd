// MersenneTwister: the MT19937 generator as a plain record with its state words inline.
#pragma once

#include <cstdint>

#include "stats/detail/Mt19937Core.h"

// The calculator owns one of these per calculator object; draws allocate nothing.
// The numbers are bit-identical to ClassesRandomFuns::RandomZeroToOne for the same seed.
class MersenneTwister {
public:
    // Never seeded: the first draw seeds with 4357.
    MersenneTwister();

    // 1998 reference seeding; the next draw regenerates the block.
    void SetSeed(uint32_t seed);
    // Next number in [0, 1 - 2^-32]: the tempered word times 2^-32.
    double Generate() { return static_cast<double>(GenerateWord()) * bm_stats_detail::kMtWordScale; }
    // Next tempered 32-bit word, for callers that build their own integer draws.
    uint32_t GenerateWord() { return bm_stats_detail::mtNextWord(m_words, m_index); }
    // Takes 624 words as a new state; the next draw first regenerates the block from them.
    void LoadStateWords(const uint32_t* words);

    int32_t GetIndex() const { return m_index; }

private:
    uint32_t m_words[bm_stats_detail::kMtWords];
    int32_t m_index;
};
