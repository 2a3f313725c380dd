// Tests of the by-group run: ordered storing whatever order tasks finish, the error policy, cancellation, concurrent runs.
#include "run/bmByGroupRun.h"
#include "run/bmMultiProgressTracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The ways a scripted fit can end: normally, with a BmException, with a standard exception, with a
// thrown int that belongs to neither family, or with a null result.
enum class Failure { None, Bm, Std, Other, NoResult };

// A scripted input of n by-groups. Read hands out the next cohort in file
// order (it runs under the run mutex, so a plain counter suffices); Fit sleeps
// a pseudo-random time so that tasks finish out of order. Records carry
// tag * 1000 + cohort as their by-group number, which shows cross-talk
// between runs.
class ScriptedSteps : public bmByGroupRunSteps {
public:
    ScriptedSteps(int32_t n, int32_t lTag) : m_n(n), m_lTag(lTag) {}

    std::map<int32_t, Failure> fitFailures;
    // For this and the two settings below, -1 switches the behaviour off, as cohorts count from 0.
    int32_t iBrokenRead = -1;
    int32_t iStoreFails = -1;
    // Fits of these cohorts wait until the run is cancelled.
    int32_t iBlockFrom = -1;
    // Must be set whenever iBlockFrom is, because the waiting fit asks it for cancellation.
    const bmMultiProgressTracker* pTracker = nullptr;
    std::atomic<int32_t> lReads{0};

    std::vector<int32_t> stored;
    std::map<int32_t, std::string> unusable;
    // Guards stored and unusable, which worker, writer and test threads may touch at the same
    // time.
    std::mutex mutex;

    class Job : public bmByGroupJob {
    public:
        explicit Job(ScriptedSteps* p) : m_p(p) {}
        // Returns -1 once the n cohorts are handed out. The counters move before the scripted
        // failure, so the broken cohort counts as read.
        int32_t Read() override
        {
            if (m_p->m_lNext >= m_p->m_n) return -1;
            const int32_t i = m_p->m_lNext++;
            m_p->lReads.fetch_add(1);
            if (i == m_p->iBrokenRead) BmException::Generatef("Input line of by-group %d is broken.", "test", i);
            return i;
        }
        std::unique_ptr<bmCalcDataHandler> Fit(int32_t i) override
        {
            // Up to 3.6 ms, repeatable from run to run: cohort 6 sleeps 3600 microseconds and
            // cohort 7 only 300, so 7 tends to overtake 6.
            std::this_thread::sleep_for(std::chrono::microseconds(((i * 7919) % 13) * 300));
            if (m_p->iBlockFrom >= 0 && i >= m_p->iBlockFrom)
                while (!m_p->pTracker->GetIsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto it = m_p->fitFailures.find(i);
            const Failure f = it == m_p->fitFailures.end() ? Failure::None : it->second;
            if (f == Failure::Bm) BmException::Generatef("Fit of cohort %d failed.", "test", i);
            if (f == Failure::Std) throw std::runtime_error("out of range in cohort " + std::to_string(i));
            if (f == Failure::Other) throw 42;
            if (f == Failure::NoResult) return nullptr;
            return std::make_unique<bmCalcDataHandler>(m_p->m_lTag * 1000 + i);
        }
        // Gives a replacement result with the same by-group number, so a failed cohort still takes
        // its place in the stored order. The message is kept for the test to compare.
        std::unique_ptr<bmCalcDataHandler> Unusable(int32_t i, const BmException& e) override
        {
            std::lock_guard<std::mutex> lock(m_p->mutex);
            m_p->unusable[i] = e.GetErrorMessage();
            return std::make_unique<bmCalcDataHandler>(m_p->m_lTag * 1000 + i);
        }
        void Release() noexcept override { m_p->lReleased.fetch_add(1); }

    private:
        ScriptedSteps* m_p;
    };

    // The jobs hold only a pointer back to this object and share its counters, so it must outlive
    // them.
    std::unique_ptr<bmByGroupJob> CreateJob(int32_t) override { return std::make_unique<Job>(this); }
    void Store(bmCalcDataHandler& r) override
    {
        // The remainder strips the run's tag, leaving the cohort number, so cohorts must stay
        // below 1000. The failure comes before the push, so the failing cohort does not appear in
        // stored.
        if (r.GetByGroup() % 1000 == iStoreFails) BmException::Generate("Disk full.", "test");
        std::lock_guard<std::mutex> lock(mutex);
        stored.push_back(r.GetByGroup());
    }
    std::atomic<int32_t> lReleased{0};

private:
    int32_t m_n;
    int32_t m_lTag;
    int32_t m_lNext = 0;
};

// The hardware figure is fixed at 8 so that the number of workers does not depend on the machine
// running the test.
bmByGroupRunSettings settings(uint32_t lRunId, int32_t n, int16_t nThreads)
{
    bmByGroupRunSettings s;
    s.lRunId = lRunId;
    s.lNumTasks = n;
    s.lNumRecords = n;
    s.nThreads = nThreads;
    s.uHardware = 8;
    return s;
}

// The expected order of storing: iota(50, 1000) is 1000 to 1049, the cohorts of the run with tag
// 1.
std::vector<int32_t> iota(int32_t n, int32_t lBase = 0)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(lBase + i);
    return v;
}

TEST(bmByGroupRun, StoresInCohortOrderWhateverTheThreadCount)
{
    for (int16_t nThreads : {1, 2, 8}) {
        SCOPED_TRACE(nThreads);
        ScriptedSteps steps(40, 0);
        bmMultiProgressTracker tracker(40);
        // Each cohort is worth 1000 steps, so a complete run must end at exactly 40,000.
        tracker.SetRange(0, 40 * 1000);
        tracker.SetPosition(0);
        const uint32_t lRun = bmTakeRunId();
        bmByGroupRun run(settings(lRun, 40, nThreads), &steps, &tracker, [&] { tracker.SetIsCancelled(true); });
        EXPECT_TRUE(run.Execute());
        EXPECT_EQ(run.GetNumWorkers(), nThreads);
        EXPECT_EQ(steps.stored, iota(40));
        EXPECT_EQ(tracker.GetPosition(), 40 * 1000);
        EXPECT_EQ(steps.lReleased.load(), 40);
        // Results wait in a process-wide registry under their run's number; a count of 0 shows
        // that storing took them out again.
        EXPECT_EQ(ResultRegistry::Instance().CountRun(lRun), 0);
    }
}

TEST(bmByGroupRun, EveryFitFailureStillStoresTheCohortAsUnusable)
{
    ScriptedSteps steps(12, 0);
    // The failing cohorts include the first and the last, where an ordered writer could most
    // easily stall or stop early.
    steps.fitFailures = {{0, Failure::Bm}, {5, Failure::Std}, {7, Failure::Other}, {11, Failure::NoResult}};
    bmMultiProgressTracker tracker(12);
    bmByGroupRun run(settings(bmTakeRunId(), 12, 4), &steps, &tracker, [&] { tracker.SetIsCancelled(true); });
    EXPECT_TRUE(run.Execute());
    EXPECT_EQ(steps.stored, iota(12));
    const std::map<int32_t, std::string> expected = {
        {0, "Fit of cohort 0 failed."},
        {5, "out of range in cohort 5"},
        {7, "Unknown failure while fitting the by-group."},
        {11, "The fit of cohort 11 gave no result."},
    };
    EXPECT_EQ(steps.unusable, expected);
    // A failed fit costs only its own cohort; a broken input or a failed write ends the whole run.
    EXPECT_FALSE(tracker.GetIsCancelled());
}

TEST(bmByGroupRun, ABrokenInputEndsTheRunWithItsMessageAndLeavesNoResults)
{
    for (int16_t nThreads : {1, 8}) {
        SCOPED_TRACE(nThreads);
        ScriptedSteps steps(30, 0);
        steps.iBrokenRead = 4;
        bmMultiProgressTracker tracker(30);
        const uint32_t lRun = bmTakeRunId();
        bmByGroupRun run(settings(lRun, 30, nThreads), &steps, &tracker, [&] { tracker.SetIsCancelled(true); });
        try {
            run.Execute();
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), "Input line of by-group 4 is broken.");
            // The exception leaves through Execute on the caller's thread, and its call path says
            // so, whichever thread read the broken line.
            EXPECT_NE(std::string(e.GetCallpath()).find("Execute()"), std::string::npos);
        }
        EXPECT_TRUE(tracker.GetIsCancelled());
        // Nothing after the broken by-group is stored, and nothing stays behind.
        for (int32_t i : steps.stored) EXPECT_LT(i, 4);
        EXPECT_LT(steps.lReads.load(), 30);
        EXPECT_EQ(ResultRegistry::Instance().CountRun(lRun), 0);
    }
}

// Storing is in cohort order, so a failure at cohort 2 leaves exactly 0 and 1 stored, however many
// later fits had already finished.
TEST(bmByGroupRun, AFailingWriteEndsTheRunAfterTheWriterStopped)
{
    ScriptedSteps steps(20, 0);
    steps.iStoreFails = 2;
    bmMultiProgressTracker tracker(20);
    const uint32_t lRun = bmTakeRunId();
    bmByGroupRun run(settings(lRun, 20, 4), &steps, &tracker, [&] { tracker.SetIsCancelled(true); });
    EXPECT_THROW(run.Execute(), BmException);
    EXPECT_EQ(steps.stored, iota(2));
    EXPECT_EQ(ResultRegistry::Instance().CountRun(lRun), 0);
}

TEST(bmByGroupRun, CancelFromAnotherThreadStopsPromptlyAndLeavesNoResults)
{
    // Cohorts from 6 on never finish unless cancelled.
    ScriptedSteps steps(200, 0);
    bmMultiProgressTracker tracker(200);
    steps.iBlockFrom = 6;
    steps.pTracker = &tracker;
    const uint32_t lRun = bmTakeRunId();
    bmByGroupRun run(settings(lRun, 200, 4), &steps, &tracker, [&] { tracker.SetIsCancelled(true); });
    // Plays the part of a user's window: it waits until the six cohorts that do not block are
    // stored, then cancels while the workers are held in later fits.
    std::thread window([&] {
        while (true) {
            {
                std::lock_guard<std::mutex> lock(steps.mutex);
                if (steps.stored.size() >= 6) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        tracker.SetIsCancelled(true);
    });
    // Cancellation is reported by the return value, not by an exception.
    EXPECT_FALSE(run.Execute());
    window.join();
    EXPECT_EQ(steps.stored, iota(6));
    EXPECT_LT(steps.lReads.load(), 200);
    EXPECT_EQ(ResultRegistry::Instance().CountRun(lRun), 0);
}

TEST(bmByGroupRun, CancelledBeforeTheStartReadsNothing)
{
    ScriptedSteps steps(10, 0);
    bmMultiProgressTracker tracker(10);
    tracker.SetIsCancelled(true);
    // No cancel callback is given; the run has to notice the tracker's state itself before its
    // first read.
    bmByGroupRun run(settings(bmTakeRunId(), 10, 4), &steps, &tracker, nullptr);
    EXPECT_FALSE(run.Execute());
    EXPECT_EQ(steps.lReads.load(), 0);
    EXPECT_TRUE(steps.stored.empty());
}

// Both runs use cohort numbers 0 to 49 at the same time, so only the run number separates their
// results in the shared registry. A result taken by the wrong run would show up with the other
// tag, such as 2007 among 1000 to 1049.
TEST(bmByGroupRun, TwoRunsAtOnceNeverShareKeys)
{
    ScriptedSteps stepsA(50, 1);
    ScriptedSteps stepsB(50, 2);
    bmMultiProgressTracker trackerA(50);
    bmMultiProgressTracker trackerB(50);
    const uint32_t lRunA = bmTakeRunId();
    const uint32_t lRunB = bmTakeRunId();
    ASSERT_NE(lRunA, lRunB);
    bmByGroupRun runA(settings(lRunA, 50, 3), &stepsA, &trackerA, nullptr);
    bmByGroupRun runB(settings(lRunB, 50, 3), &stepsB, &trackerB, nullptr);
    bool bA = false;
    bool bB = false;
    // Each thread writes its own flag, which is read only after the join.
    std::thread a([&] { bA = runA.Execute(); });
    std::thread b([&] { bB = runB.Execute(); });
    a.join();
    b.join();
    EXPECT_TRUE(bA);
    EXPECT_TRUE(bB);
    EXPECT_EQ(stepsA.stored, iota(50, 1000));
    EXPECT_EQ(stepsB.stored, iota(50, 2000));
}

} // namespace
