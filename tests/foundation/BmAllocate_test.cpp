// Tests of BmAllocate: blocks, bad requests and the shared reserve under concurrent use.
#include "foundation/BmAllocate.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

TEST(BmAllocate, GivesBlocksThatStartAsEmptyTexts)
{
    // A request for zero bytes is valid: it gives a real block, which has to be freed like the
    // others.
    char* empty = BmAllocate(0);
    ASSERT_NE(empty, nullptr);
    BmFree(empty);
    char* block = BmAllocate(10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], '\0');
    // Index 9 is the last byte of the ten, so the write touches the far end of the block.
    block[9] = 'x';
    BmFree(block);

    double* d = BmAllocateDouble(4);
    d[3] = 1.5;
    // Blocks of doubles are released with delete[], while the blocks from the other functions here
    // go to BmFree. Keep each pair together.
    delete[] d;
    int32_t* i = BmAllocateInt(4);
    i[3] = 7;
    BmFree(i);
    int32_t* l = BmAllocateLong(2);
    BmFree(l);
    short* s = BmAllocateShort(3);
    s[2] = 1;
    BmFree(s);
}

TEST(BmAllocate, BadRequestsNameTheByteCount)
{
    struct Case { const char* name; std::function<void()> allocate; const char* message; const char* callpath; };
    // The message gives bytes, not elements: -2 doubles of 8 bytes are -16, and -3 shorts of 2
    // bytes are -6. A long has 4 bytes here, like an int. The typed functions add themselves to
    // the call path, and BmAllocate leaves it empty.
    const Case cases[] = {
        {"bytes", [] { BmAllocate(-1); }, "Bad memory allocation request - tried to allocate -1 bytes.", ""},
        {"doubles", [] { BmAllocateDouble(-2); }, "Bad memory allocation request - tried to allocate -16 bytes.",
         "BmAllocateDouble of BmAllocateDouble"},
        {"ints", [] { BmAllocateInt(-1); }, "Bad memory allocation request - tried to allocate -4 bytes.",
         "BmAllocateInt of BmAllocateInt"},
        {"longs", [] { BmAllocateLong(-1); }, "Bad memory allocation request - tried to allocate -4 bytes.",
         "BmAllocateLong of BmAllocateLong"},
        {"shorts", [] { BmAllocateShort(-3); }, "Bad memory allocation request - tried to allocate -6 bytes.",
         "BmAllocateShort of BmAllocateShort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.allocate();
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_STREQ(e.GetSource(), "Memory");
            EXPECT_EQ(e.GetLevel(), 0);
            EXPECT_STREQ(e.GetCallpath(), c.callpath);
        }
    }
}

TEST(BmAllocate, ReserveIsSharedSafelyByThreads)
{
    // Bad requests release the reserve and good ones take it again, from many threads at
    // once: the reserve must be freed once and taken once (checked under ThreadSanitizer
    // and AddressSanitizer).
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int k = 0; k < 2000; ++k) {
                // About a third of the requests fail. Adding t shifts the pattern between threads,
                // so at the same k some fail while others succeed.
                if ((k + t) % 3 == 0) {
                    try {
                        BmAllocate(-1);
                    } catch (const BmException&) {
                    }
                } else {
                    BmFree(BmAllocate(16 + k % 64));
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // After thousands of failures a plain request must still work and start as an empty text.
    char* block = BmAllocate(1);
    EXPECT_EQ(block[0], '\0');
    BmFree(block);
}
