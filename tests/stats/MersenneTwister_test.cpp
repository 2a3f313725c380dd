// The generator against the independently computed MT19937 reference streams (1998 seeding).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stats/MersenneTwister.h"
#include "stats/RandomZeroToOne.h"

namespace {

// One row of the reference table: the raw 32-bit output and the double expected from the same
// draw.
struct ReferenceDraw {
    uint32_t word;
    double uniform;
};

// seed -> the first 1000 draws, read from the reference table (not produced by our code).
const std::map<uint32_t, std::vector<ReferenceDraw>>& referenceStreams()
{
    // Built on the first call and then shared by the tests, so the table is read once. If the file
    // cannot be opened, the loop reads nothing and the map stays empty, which
    // ReferenceTableIsComplete reports through its count of five seeds.
    static const std::map<uint32_t, std::vector<ReferenceDraw>> streams = [] {
        std::map<uint32_t, std::vector<ReferenceDraw>> result;
        std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/mt19937_1998.tsv");
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            std::istringstream fields(line);
            unsigned long seed = 0, index = 0, word = 0;
            std::string uniformText;
            fields >> seed >> index >> word >> uniformText;
            auto& draws = result[static_cast<uint32_t>(seed)];
            // The index column must equal the number of draws already stored for that seed. A
            // missing, repeated or misplaced row therefore fails while loading, before it could
            // shift later comparisons.
            EXPECT_EQ(draws.size(), index);
            draws.push_back({static_cast<uint32_t>(word), std::strtod(uniformText.c_str(), nullptr)});
        }
        return result;
    }();
    return streams;
}

// Comparing bit patterns allows no rounding difference at all and, unlike ==, also tells 0.0 from
// -0.0. Copying with memcpy avoids reading a double through an integer pointer, which C++ does not
// allow.
uint64_t bitsOf(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Must list the same seeds as the reference table. 4357 is also the default that an unseeded
// generator uses, and 4294967295 is the largest 32-bit value.
const uint32_t kSeeds[] = {4357u, 7160u, 10000u, 1u, 4294967295u};

TEST(MersenneTwister, ReferenceTableIsComplete)
{
    const auto& streams = referenceStreams();
    ASSERT_EQ(streams.size(), 5u);
    for (uint32_t seed : kSeeds) {
        ASSERT_EQ(streams.count(seed), 1u) << seed;
        EXPECT_EQ(streams.at(seed).size(), 1000u) << seed;
    }
}

TEST(MersenneTwister, WordsAndUniformsMatchReferenceForEverySeed)
{
    for (uint32_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        const auto& draws = referenceStreams().at(seed);
        // Three generators run side by side because a draw advances the generator it is taken
        // from. Taking words and uniforms from a single object would give each check only every
        // second draw of the sequence.
        MersenneTwister inlineForm;
        inlineForm.SetSeed(seed);
        MersenneTwister inlineUniforms;
        inlineUniforms.SetSeed(seed);
        ClassesRandomFuns::RandomZeroToOne blockForm;
        blockForm.SetSeed(seed);
        for (size_t i = 0; i < draws.size(); ++i) {
            ASSERT_EQ(inlineForm.GenerateWord(), draws[i].word) << "draw " << i;
            const double u = blockForm.Generate();
            ASSERT_EQ(bitsOf(u), bitsOf(draws[i].uniform))
                << "draw " << i << ": expected " << draws[i].uniform << " got " << u;
            ASSERT_EQ(bitsOf(inlineUniforms.Generate()), bitsOf(draws[i].uniform)) << "draw " << i;
        }
    }
}

TEST(MersenneTwister, NeverSeededGeneratorEqualsSeed4357)
{
    const auto& draws = referenceStreams().at(4357u);
    MersenneTwister inlineForm;
    ClassesRandomFuns::RandomZeroToOne blockForm;
    // 625 is one more than the 624 state words and marks a generator that has not been seeded. It
    // has to be read before the first draw, which seeds the generator and changes the index.
    EXPECT_EQ(inlineForm.GetIndex(), 625);
    EXPECT_EQ(blockForm.GetIndex(), 625);
    for (size_t i = 0; i < draws.size(); ++i) {
        ASSERT_EQ(inlineForm.GenerateWord(), draws[i].word) << "draw " << i;
        ASSERT_EQ(bitsOf(blockForm.Generate()), bitsOf(draws[i].uniform)) << "draw " << i;
    }
}

TEST(MersenneTwister, FirstUniformsQuotedWithTheReference)
{
    struct Case {
        uint32_t seed;
        double first;
    } cases[] = {{4357u, 0.66757647763006389}, {7160u, 0.2425760633777827}, {10000u, 0.72428673645481467},
                 {1u, 0.82798349228687584},    {4294967295u, 0.29229478910565376}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        MersenneTwister g;
        g.SetSeed(c.seed);
        EXPECT_EQ(bitsOf(g.Generate()), bitsOf(c.first));
    }
}

// Independent cross-check: the standard library's MT19937 loaded with the 1998-seeded state
// words (never seeded through its own constructor, which seeds differently).
TEST(MersenneTwister, StandardLibraryEngineLoadedWithSeededWordsAgrees)
{
    for (uint32_t seed : {7160u, 0u, 123456789u}) {
        SCOPED_TRACE(seed);
        // The seeded words, built here from the seeding recurrence on their own.
        std::ostringstream state;
        uint32_t s = seed;
        // Each state word takes two steps of the recurrence: the high 16 bits come from the
        // current s and the low 16 bits from the high half of the next s. With seed 1, the first s
        // gives 0 for the high half, the next is 69070, and 69070 >> 16 = 1, so the first word is
        // 1. The unsigned arithmetic wraps modulo 2^32, as the recurrence requires.
        for (int i = 0; i < 624; ++i) {
            uint32_t w = s & 0xFFFF0000u;
            s = 69069u * s + 1u;
            w |= s >> 16;
            s = 69069u * s + 1u;
            state << w << ' ';
        }
        state << 624; // position: the next draw regenerates the block
        std::mt19937 standard;
        std::istringstream in(state.str());
        in >> standard;
        ASSERT_TRUE(static_cast<bool>(in));
        MersenneTwister ours;
        ours.SetSeed(seed);
        // 2000 draws need four blocks of 624 words, so the regeneration between blocks is compared
        // as well as the seeding.
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.GenerateWord(), standard()) << "draw " << i;
    }
}

TEST(MersenneTwister, LoadStateWordsStartsANewBlock)
{
    // Words saved at index 624 continue the sequence; words saved mid-block start a new block
    // from them, i.e. the draws of a generator whose block was regenerated from those words.
    ClassesRandomFuns::RandomZeroToOne source;
    source.SetSeed(10000u);
    // Uses up exactly one block, so the saved words have all been drawn and nothing is lost when
    // only the words are loaded.
    for (int i = 0; i < 624; ++i) source.Generate();
    uint32_t words[624];
    int32_t index = 0;
    source.GetState(words, index);
    ASSERT_EQ(index, 624);
    MersenneTwister loaded;
    loaded.LoadStateWords(words);
    const auto& draws = referenceStreams().at(10000u);
    // The reference is zero-based, so draw 624 is the first of the second block. The remaining 376
    // draws must follow without a gap.
    for (size_t i = 624; i < draws.size(); ++i) ASSERT_EQ(loaded.GenerateWord(), draws[i].word) << i;

    source.SetSeed(10000u);
    // After ten draws the state already holds the complete first block with 614 words still
    // undrawn. LoadStateWords takes no index, so those words are skipped and the loaded generator
    // starts with the second block.
    for (int i = 0; i < 10; ++i) source.Generate();
    source.GetState(words, index);
    ASSERT_EQ(index, 10);
    MersenneTwister midBlock;
    midBlock.LoadStateWords(words);
    // Regenerating from the mid-block words equals regenerating the seeded block twice.
    MersenneTwister twice;
    twice.SetSeed(10000u);
    // Draws the whole first block, so that the next word comes from the second block, the same
    // point at which midBlock begins.
    for (int i = 0; i < 624; ++i) twice.GenerateWord();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(midBlock.GenerateWord(), twice.GenerateWord()) << i;
}

} // namespace
