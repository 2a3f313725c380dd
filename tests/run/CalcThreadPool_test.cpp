// Tests of the worker pool: worker counts, each task exactly once, failures that escape a task.
#include "run/CalcThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <stdexcept>
#include <vector>

namespace {

TEST(CalcThreadPool, WorkerCountFromTheThreadSetting)
{
    struct Case {
        int16_t nSetting;
        unsigned int uHardware;
        int32_t lWorkers;
    } cases[] = {
        {9999, 8, 8}, {2, 8, 2}, {0, 8, 8}, {-3, 8, 8}, {8, 8, 8}, {16, 4, 4},
        {9999, 0, 1}, // hardware concurrency unknown
        {0, 0, 1},
        {5, 70000, 5}, // compared as 16-bit values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nSetting << " on " << c.uHardware);
        EXPECT_EQ(CalcThreadPool::WorkerCount(c.nSetting, c.uHardware), c.lWorkers);
    }
}

TEST(CalcThreadPool, EmptyQueueEndsAtOnce)
{
    CalcThreadPool pool;
    pool.Start(4, 4);
    EXPECT_TRUE(pool.IsFinished());
    EXPECT_TRUE(pool.WaitUntilDone());
    EXPECT_EQ(pool.GetNumWorkersStarted(), 4);
}

TEST(CalcThreadPool, EveryTaskRunsExactlyOnce)
{
    struct Case {
        int32_t lTasks;
        int16_t nThreads;
    } cases[] = {{3, 8}, {1, 1}, {500, 8}, {64, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lTasks << " tasks, " << c.nThreads << " threads");
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.lTasks));
        CalcThreadPool pool;
        for (int32_t i = 0; i < c.lTasks; ++i) pool.Push([&runs, i] { runs[static_cast<size_t>(i)].fetch_add(1); });
        pool.Start(c.nThreads, 8);
        EXPECT_TRUE(pool.IsFinished());
        EXPECT_TRUE(pool.GetQueue().Empty());
        for (int32_t i = 0; i < c.lTasks; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
    }
}

TEST(CalcThreadPool, SingleWorkerRunsTasksInQueueOrder)
{
    std::vector<int> order;
    CalcThreadPool pool;
    for (int i = 0; i < 10; ++i) pool.Push([&order, i] { order.push_back(i); });
    pool.Start(1, 8);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(CalcThreadPool, AnEscapingFailureIsRaisedAfterTheOtherTasksRan)
{
    std::atomic<int> ran{0};
    CalcThreadPool pool;
    for (int i = 0; i < 20; ++i)
        pool.Push([&ran, i] {
            if (i == 5) throw std::runtime_error("task 5 failed");
            ran.fetch_add(1);
        });
    try {
        pool.Start(3, 8);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 5 failed");
    }
    EXPECT_EQ(ran.load(), 19);
}

TEST(CalcThreadPool, AnEmptyTaskRaisesBadFunctionCall)
{
    CalcThreadPool pool;
    pool.Push(CalcTaskQueue::Task());
    EXPECT_THROW(pool.Start(1, 8), std::bad_function_call);
}

// One long task among short ones: the workers left without tasks take parts of its search,
// each part exactly once; with one worker there are no helpers and the search runs whole.
TEST(CalcThreadPool, IdleWorkersTakePartsOfARunningTasksSearch)
{
    struct Case {
        int16_t nThreads;
        bool helpers;
    } cases[] = {{4, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nThreads);
        CalcThreadPool pool;
        std::vector<std::atomic<int>> runs(24);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        bool helped = false, sawHelpers = false;
        pool.Push([&] {
            bm_models::SearchHelpers* h = bm_models::searchHelpersOfThisThread();
            sawHelpers = h != nullptr;
            if (!h) return;
            h->RunParts(24, [&](int32_t i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++runs[static_cast<size_t>(i)];
                std::lock_guard<std::mutex> lock(mutex);
                threads.insert(std::this_thread::get_id());
            });
            helped = threads.size() > 1;
        });
        for (int i = 0; i < 3; ++i) pool.Push([] {});
        pool.Start(c.nThreads, 8);
        EXPECT_EQ(sawHelpers, c.helpers);
        if (!c.helpers) continue;
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "part " << i;
        EXPECT_TRUE(helped);
        EXPECT_EQ(bm_models::searchHelpersOfThisThread(), nullptr);
    }
}

// The workers whose own tasks are done are the idle helpers: none while every worker has a task
// (a search then runs whole on its own thread), all the others once a task is the last.
TEST(CalcThreadPool, IdleHelpersAreTheWorkersWhoseTasksAreDone)
{
    struct Case {
        int32_t tasks;
        int32_t idleWanted;
    } cases[] = {{4, 0}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tasks);
        CalcThreadPool pool;
        std::atomic<int32_t> started{0}, read{0};
        std::vector<int32_t> idle(static_cast<size_t>(c.tasks), -1);
        for (int32_t t = 0; t < c.tasks; ++t)
            pool.Push([&, t] {
                ++started;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (started.load() < c.tasks && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                const bm_models::SearchHelpers* h = bm_models::searchHelpersOfThisThread();
                int32_t n = h ? h->IdleHelpers() : -1;
                // The other workers find the queue empty and come to help; wait for them.
                while (h && n < c.idleWanted && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                    n = h->IdleHelpers();
                }
                idle[static_cast<size_t>(t)] = n;
                // No task ends before every task has read.
                ++read;
                while (read.load() < c.tasks && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            });
        pool.Start(4, 8);
        for (int32_t t = 0; t < c.tasks; ++t) EXPECT_EQ(idle[static_cast<size_t>(t)], c.idleWanted) << "task " << t;
    }
}

// A part that fails fails the search that asked for it, after every other part has ended.
TEST(CalcThreadPool, AFailingPartFailsItsSearch)
{
    CalcThreadPool pool;
    std::atomic<int> ended{0};
    bool raised = false;
    pool.Push([&] {
        try {
            bm_models::searchHelpersOfThisThread()->RunParts(8, [&](int32_t i) {
                if (i == 3) throw std::runtime_error("part 3");
                ++ended;
            });
        } catch (const std::runtime_error&) {
            raised = true;
        }
    });
    pool.Start(3, 8);
    EXPECT_TRUE(raised);
    EXPECT_EQ(ended.load(), 7);
}

} // namespace
