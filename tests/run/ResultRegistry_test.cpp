// Tests of the result registry, the run counter and the run ids.
#include "run/ResultRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// Covers the registry that keeps result records under run and cohort keys, and the counter that
// hands out run ids. Records carry a by-group number, which lets a test tell which one came back.
// The waiting tests start a second thread that inserts a record or raises a stop flag while the
// main thread sits in WaitAndTake.
ResultRegistry::Record record(int i) { return std::make_unique<bmCalcDataHandler>(i); }

TEST(ResultRegistry, KeysAreRunIdDotCohortInDecimal)
{
    // The last run id lies above the signed 32-bit range, so a key formatted as signed would come
    // out negative.
    struct Case {
        uint32_t lRun;
        int32_t iCohort;
        const char* sKey;
    } cases[] = {{7, 0, "7.0"}, {7, 12, "7.12"}, {4000000001u, 3, "4000000001.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sKey);
        EXPECT_EQ(ResultRegistry::MakeKey(c.lRun, c.iCohort), c.sKey);
    }
}

TEST(ResultRegistry, InsertKeepsAnExistingEntryFindAndEraseByKey)
{
    ResultRegistry reg;
    EXPECT_TRUE(reg.Insert("7.0", record(10)));
    EXPECT_FALSE(reg.Insert("7.0", record(11)));
    ASSERT_NE(reg.Find("7.0"), nullptr);
    EXPECT_EQ(reg.Find("7.0")->GetByGroup(), 10);
    EXPECT_EQ(reg.Find("7.1"), nullptr);
    reg.Erase("7.0");
    EXPECT_EQ(reg.Find("7.0"), nullptr);
    EXPECT_EQ(reg.GetSize(), 0);
}

TEST(ResultRegistry, EraseRunTouchesOnlyThatRun)
{
    // "7." must not match the keys of run 71 or 17.
    ResultRegistry reg;
    // Run 7 owns 7.0, 7.1 and 7.10, so three entries go and three stay.
    for (const char* k : {"7.0", "7.1", "7.10", "71.0", "17.0", "70.2"}) reg.Insert(k, record(0));
    EXPECT_EQ(reg.CountRun(7), 3);
    EXPECT_EQ(reg.EraseRun(7), 3);
    EXPECT_EQ(reg.CountRun(7), 0);
    EXPECT_EQ(reg.GetSize(), 3);
    EXPECT_NE(reg.Find("71.0"), nullptr);
}

TEST(ResultRegistry, WaitAndTakeWakesOnInsertWithoutPolling)
{
    // With an hour between rechecks only the insert's notification can end the wait.
    ResultRegistry reg;
    std::thread producer([&reg] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reg.Insert("3.1", record(1));
    });
    const auto t0 = std::chrono::steady_clock::now();
    ResultRegistry::Record p = reg.WaitAndTake("3.1", [] { return false; }, std::chrono::hours(1));
    // Joined before the ASSERT, which may leave the test early: destroying a thread that is still
    // joinable ends the program.
    producer.join();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetByGroup(), 1);
    // Taking the record also removes its entry.
    EXPECT_EQ(reg.GetSize(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::minutes(1));
}

TEST(ResultRegistry, WaitAndTakeReturnsNullOnceStopped)
{
    ResultRegistry reg;
    std::atomic<bool> bStop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The flag must be set before the wake-up. In the other order the waiter could wake, still
        // see false and sleep on for up to an hour.
        bStop.store(true);
        reg.WakeAll();
    });
    ResultRegistry::Record p = reg.WaitAndTake("3.1", [&] { return bStop.load(); }, std::chrono::hours(1));
    stopper.join();
    EXPECT_EQ(p, nullptr);
}

TEST(RunCounter, WrapsAfterFourBillionKeepingTheValueHandedOut)
{
    // From 4000000000 the id handed out is 4000000001 while the counter restarts at 1, so the next
    // id is 2.
    struct Case {
        uint32_t lBefore;
        uint32_t lId;
        uint32_t lAfter;
    } cases[] = {
        {0, 1, 1},
        {6, 7, 7},
        {3999999999u, 4000000000u, 4000000000u},
        {4000000000u, 4000000001u, 1},
        {1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lBefore);
        uint32_t lCounter = c.lBefore;
        const uint32_t lId = bmAdvanceRunCounter(lCounter);
        EXPECT_EQ(lId, c.lId);
        EXPECT_EQ(lCounter, c.lAfter);
    }
}

TEST(RunCounter, IdsTakenFromManyThreadsAreDistinct)
{
    // Each thread fills its own inner vector, so no lock is needed; the outer one keeps its size,
    // which keeps the captured references valid.
    std::vector<std::vector<uint32_t>> ids(8);
    std::vector<std::thread> threads;
    for (auto& v : ids)
        threads.emplace_back([&v] {
            for (int i = 0; i < 500; ++i) v.push_back(bmTakeRunId());
        });
    for (auto& t : threads) t.join();
    std::set<uint32_t> all;
    for (const auto& v : ids) all.insert(v.begin(), v.end());
    // The set drops duplicates, so a single repeated id would bring the size below 4000.
    EXPECT_EQ(all.size(), 8u * 500u);
}

} // namespace
