// ClassesRandomFuns::RandomZeroToOne: the MT19937 generator holding its state words in an owned block.
#pragma once

#include <cstdint>
#include <memory>

#include "stats/detail/Mt19937Core.h"

namespace ClassesRandomFuns {

// Embedded by value in the search, clustering and comparability records; its state is
// saved and restored through GetState/SetState so that several computations can draw from
// one sequence. Copies are independent and produce the same numbers.
class RandomZeroToOne {
public:
    static constexpr int32_t kStateWords = bm_stats_detail::kMtWords;

    RandomZeroToOne();
    RandomZeroToOne(const RandomZeroToOne& other);
    RandomZeroToOne& operator=(const RandomZeroToOne& other);
    ~RandomZeroToOne();

    // Allocates the block (zeroed) and marks the generator as never seeded.
    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage();

    // 1998 reference seeding; the next draw regenerates the block.
    void SetSeed(uint32_t seed);
    // Next number in [0, 1 - 2^-32]; a generator never seeded seeds itself with 4357 first.
    double Generate()
    {
        if (!m_words) allocateBlock();
        return static_cast<double>(bm_stats_detail::mtNextWord(m_words.get(), m_index)) *
               bm_stats_detail::kMtWordScale;
    }

    // Copies the 624 state words and the index out (words must hold kStateWords entries).
    void GetState(uint32_t* words, int32_t& index) const;
    // Restores a saved state, mid-block positions included. Refuses an index outside
    // 0..625 and a block of zero words (it would only ever produce zeros) unless the index
    // says "never seeded", where the words are not used.
    void SetState(const uint32_t* words, int32_t index);
    // Takes 624 words as a new state; the next draw first regenerates the block from them.
    void LoadStateWords(const uint32_t* words);

    int32_t GetIndex() const { return m_index; }

private:
    void allocateBlock();

    std::unique_ptr<uint32_t[]> m_words;
    int32_t m_index = bm_stats_detail::kMtNeverSeeded;
};

// The free-standing form of RandomZeroToOne::SetState.
void SetState(RandomZeroToOne& generator, const uint32_t* words, int32_t index);

} // namespace ClassesRandomFuns
