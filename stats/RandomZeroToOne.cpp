// ClassesRandomFuns::RandomZeroToOne: record members, seeding and state transfer.
#include "stats/RandomZeroToOne.h"

#include <cstring>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"

using namespace bm_stats_detail;

namespace ClassesRandomFuns {

namespace {
const char* const kClass = "RandomZeroToOne";
}

RandomZeroToOne::RandomZeroToOne() { _initToDefault(); }

RandomZeroToOne::RandomZeroToOne(const RandomZeroToOne& other) : RandomZeroToOne() { *this = other; }

RandomZeroToOne& RandomZeroToOne::operator=(const RandomZeroToOne& other)
try {
    if (this == &other) return *this;
    if (!m_words) allocateBlock();
    if (other.m_words) {
        std::memcpy(m_words.get(), other.m_words.get(), sizeof(uint32_t) * kMtWords);
    } else {
        std::memset(m_words.get(), 0, sizeof(uint32_t) * kMtWords);
    }
    m_index = other.m_index;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", kClass, BmStdConversion::Announce);
}

RandomZeroToOne::~RandomZeroToOne() { _release_AllocatedStorage(); }

void RandomZeroToOne::allocateBlock()
{
    // Zeroed so that the state of a never-seeded generator reads back the same every time.
    m_words = std::make_unique<uint32_t[]>(kMtWords);
}

void RandomZeroToOne::_initToDefault()
try {
    allocateBlock();
    m_index = kMtNeverSeeded;
} catch (...) {
    BmRethrowWithCallpath("_initToDefault()", kClass, BmStdConversion::Announce);
}

void RandomZeroToOne::_delete_Pointer() { m_words.reset(); }

void RandomZeroToOne::_release_AllocatedStorage() { _delete_Pointer(); }

void RandomZeroToOne::SetSeed(uint32_t seed)
try {
    if (!m_words) allocateBlock();
    mtSeedWords(m_words.get(), seed);
    m_index = kMtBlockUsed;
} catch (...) {
    BmRethrowWithCallpath("SetSeed()", kClass, BmStdConversion::Announce);
}

void RandomZeroToOne::GetState(uint32_t* words, int32_t& index) const
try {
    if (words == nullptr) BmException::Generate("No array was given to receive the generator state.", kClass);
    if (m_words) {
        std::memcpy(words, m_words.get(), sizeof(uint32_t) * kMtWords);
    } else {
        std::memset(words, 0, sizeof(uint32_t) * kMtWords);
    }
    index = m_index;
} catch (BmException& e) {
    e.AddCallpath("GetState()", kClass);
    throw;
}

void RandomZeroToOne::SetState(const uint32_t* words, int32_t index)
try {
    if (words == nullptr) BmException::Generate("No generator state words were given.", kClass);
    if (index < 0 || index > kMtNeverSeeded) {
        BmException::Generatef("Generator state index (value=%d) is out of range, [%d, %d].", kClass,
                               static_cast<int>(index), 0, static_cast<int>(kMtNeverSeeded));
    }
    if (index != kMtNeverSeeded) {
        bool allZero = true;
        for (int32_t i = 0; i < kMtWords && allZero; ++i) allZero = (words[i] == 0u);
        if (allZero) {
            BmException::Generatef("Generator state words are all zero (index=%d); such a state only "
                                   "produces zeros.",
                                   kClass, static_cast<int>(index));
        }
    }
    if (!m_words) allocateBlock();
    std::memcpy(m_words.get(), words, sizeof(uint32_t) * kMtWords);
    m_index = index;
} catch (...) {
    BmRethrowWithCallpath("SetState()", kClass, BmStdConversion::Announce);
}

void RandomZeroToOne::LoadStateWords(const uint32_t* words)
try {
    if (words == nullptr) BmException::Generate("No generator state words were given.", kClass);
    if (!m_words) allocateBlock();
    std::memcpy(m_words.get(), words, sizeof(uint32_t) * kMtWords);
    m_index = kMtBlockUsed;
} catch (...) {
    BmRethrowWithCallpath("LoadStateWords()", kClass, BmStdConversion::Announce);
}

void SetState(RandomZeroToOne& generator, const uint32_t* words, int32_t index)
try {
    generator.SetState(words, index);
} catch (BmException& e) {
    e.AddCallpath("SetState()", "ClassesRandomFuns");
    throw;
}

} // namespace ClassesRandomFuns
