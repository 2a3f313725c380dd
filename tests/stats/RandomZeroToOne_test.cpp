// ClassesRandomFuns::RandomZeroToOne: state save and restore, copies, block regeneration, refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "stats/RandomZeroToOne.h"

using ClassesRandomFuns::RandomZeroToOne;

namespace {

// Returns the 624 state words as a separate copy, which later draws from g cannot change, and
// hands the position back through index.
std::vector<uint32_t> state(const RandomZeroToOne& g, int32_t& index)
{
    std::vector<uint32_t> words(624);
    g.GetState(words.data(), index);
    return words;
}

TEST(RandomZeroToOne, RestoredStateRepeatsTheDrawsAfterTheSave)
{
    // Positions at the start, inside and at the edges of a block, and after regeneration.
    for (int saveAfter : {0, 1, 2, 300, 623, 624, 625, 1300}) {
        SCOPED_TRACE(saveAfter);
        RandomZeroToOne g;
        g.SetSeed(7160u);
        for (int i = 0; i < saveAfter; ++i) g.Generate();
        int32_t index = 0;
        const std::vector<uint32_t> words = state(g, index);
        std::vector<double> after;
        // 1500 draws cross at least two block regenerations from any of the save points, so the
        // restored words must also regenerate correctly.
        for (int i = 0; i < 1500; ++i) after.push_back(g.Generate());
        RandomZeroToOne restored;
        restored.SetState(words.data(), index);
        for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(restored.Generate(), after[i]) << i;
        // The same generator rewound to its own saved state.
        ClassesRandomFuns::SetState(g, words.data(), index);
        // Works only because words was filled before the 1500 draws moved g on.
        for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(g.Generate(), after[i]) << i;
    }
}

TEST(RandomZeroToOne, NeverSeededStateRoundTrips)
{
    RandomZeroToOne fresh;
    int32_t index = 0;
    const std::vector<uint32_t> words = state(fresh, index);
    // 625 marks a generator that was never seeded, as opposed to 624, a block with no words left
    // to hand out.
    EXPECT_EQ(index, 625);
    RandomZeroToOne restored;
    // Seeded first, so the test fails if SetState leaves any effect of the old seed behind.
    restored.SetSeed(1u);
    restored.SetState(words.data(), index); // zero words are fine: they are never read
    RandomZeroToOne seeded;
    // Drawing from a never-seeded generator has to act as if it had been seeded with 4357; 700
    // draws reach into the second block.
    seeded.SetSeed(4357u);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(restored.Generate(), seeded.Generate()) << i;
}

TEST(RandomZeroToOne, CopyInTheMiddleOfABlockContinuesIndependently)
{
    RandomZeroToOne g;
    g.SetSeed(1u);
    for (int i = 0; i < 400; ++i) g.Generate();
    RandomZeroToOne copied(g);
    RandomZeroToOne assigned;
    assigned = g;
    // Draws from the three generators alternate, so a state block shared between them would break
    // the match at once. Starting 400 draws in, each regenerates its own block at draws 225 and
    // 849 of this loop.
    for (int i = 0; i < 1000; ++i) {
        const double next = g.Generate();
        ASSERT_EQ(copied.Generate(), next) << i;
        ASSERT_EQ(assigned.Generate(), next) << i;
    }
}

TEST(RandomZeroToOne, OnlyTheFirstDrawOfABlockRegeneratesIt)
{
    RandomZeroToOne g;
    g.SetSeed(4294967295u);
    EXPECT_EQ(g.GetIndex(), 624);
    g.Generate();
    EXPECT_EQ(g.GetIndex(), 1);
    int32_t index = 0;
    // Taken after the first draw, since that draw replaces the seeded words with a new block.
    const std::vector<uint32_t> block = state(g, index);
    for (int draw = 2; draw <= 624; ++draw) g.Generate();
    EXPECT_EQ(g.GetIndex(), 624);
    EXPECT_EQ(state(g, index), block); // draws 2..624 left the words alone
    g.Generate();                      // draw 625
    EXPECT_EQ(g.GetIndex(), 1);
    EXPECT_NE(state(g, index), block);
}

TEST(RandomZeroToOne, SeedZeroIsAnOrdinarySeed)
{
    RandomZeroToOne g;
    g.SetSeed(0u);
    int32_t index = 0;
    // Read before any draw, while the words are still those the seeding wrote.
    const std::vector<uint32_t> words = state(g, index);
    // s = 0: word 0 = (0 & 0xffff0000) | (1 >> 16) = 0; s then becomes 69069 + 1 = 69070.
    EXPECT_EQ(words[0], 0u);
    // Each word joins the high halves of two successive s. The unsigned product wraps modulo 2^32
    // to 475628535, whose high half is 7257; with 65536 from 69070 the word is 65536 + 7257 =
    // 72793.
    EXPECT_EQ(words[1], (69070u & 0xFFFF0000u) | ((69069u * 69070u + 1u) >> 16));
    for (int i = 0; i < 5; ++i) {
        const double u = g.Generate();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

TEST(RandomZeroToOne, SetStateRefusesBadStates)
{
    RandomZeroToOne g;
    g.SetSeed(5u);
    int32_t index = 0;
    std::vector<uint32_t> words = state(g, index);
    struct Case {
        int32_t index;
        bool zeroWords;
        const char* message;
    } cases[] = {
        {-1, false, "Generator state index (value=-1) is out of range, [0, 625]."},
        {626, false, "Generator state index (value=626) is out of range, [0, 625]."},
        {624, true, "Generator state words are all zero (index=624); such a state only produces zeros."},
        {0, true, "Generator state words are all zero (index=0); such a state only produces zeros."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Index cases get valid words, so only the index can cause the refusal. Zero words are
        // refused at 0 and 624, while at 625 they are accepted.
        std::vector<uint32_t> given = c.zeroWords ? std::vector<uint32_t>(624, 0u) : words;
        try {
            g.SetState(given.data(), c.index);
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_EQ(e.GetLevel(), 0);
            EXPECT_NE(std::string(e.GetCallpath()).find("SetState()"), std::string::npos);
        }
        // A refused state leaves the generator as it was.
        int32_t after = 0;
        // Holds only if SetState checks both index and words before it copies anything.
        EXPECT_EQ(state(g, after), words);
        EXPECT_EQ(after, index);
    }
}

TEST(RandomZeroToOne, DeletedBlockIsReallocatedOnUse)
{
    RandomZeroToOne g;
    g._delete_Pointer();
    // Seeding has to allocate the block again before it writes the words; matching h shows that
    // nothing else was lost.
    g.SetSeed(7160u);
    RandomZeroToOne h;
    h.SetSeed(7160u);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(g.Generate(), h.Generate());
}

} // namespace
