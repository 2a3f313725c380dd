// MersenneTwister: seeding and state loading of the inline-state generator.
#include "stats/MersenneTwister.h"

#include <cstring>

using namespace bm_stats_detail;

MersenneTwister::MersenneTwister() : m_words{}, m_index(kMtNeverSeeded) {}

void MersenneTwister::SetSeed(uint32_t seed)
{
    mtSeedWords(m_words, seed);
    m_index = kMtBlockUsed;
}

void MersenneTwister::LoadStateWords(const uint32_t* words)
{
    std::memcpy(m_words, words, sizeof(m_words));
    m_index = kMtBlockUsed;
}
