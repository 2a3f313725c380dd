// Tests of the run tracker and the cohort trackers, with a multi-threaded stress run.
#include "run/bmMultiProgressTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the tracker of a whole run together with the cohort trackers it hands out by index, and
// the cohort tracker on its own. Worker threads move positions and texts, a window reads them, and
// one cancel flag set on the run is seen by its cohorts and by work nested below them. Nested work
// also feeds back upwards, moving its cohort within a sub-range. The last test does all the
// reading and writing at once and then checks that no step was lost.
TEST(bmMultiProgressTracker, FreshTrackerReportsOneToHundredAtOne)
{
    bmMultiProgressTracker t(3);
    EXPECT_EQ(t.GetMinimum(), 1);
    EXPECT_EQ(t.GetMaximum(), 100);
    EXPECT_EQ(t.GetPosition(), 1);
    EXPECT_EQ(t.GetNumOfCohorts(), 3);
    EXPECT_FALSE(t.GetIsCancelled());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.GetCohortProgress(i)->GetMinimum(), 0);
        EXPECT_EQ(t.GetCohortProgress(i)->GetMaximum(), 100);
        EXPECT_EQ(t.GetCohortProgress(i)->GetPosition(), 0);
    }
}

TEST(bmMultiProgressTracker, StepByNeverPassesTheMaximum)
{
    // A step that would pass 3000 is dropped, not shortened: 2500 + 1000 = 3500 leaves 2500, while
    // 2999 + 1 lands exactly on the maximum and counts.
    struct Case {
        int32_t lStart;
        int32_t lStep;
        int32_t lAfter;
    } cases[] = {{0, 1000, 1000}, {2000, 1000, 3000}, {2500, 1000, 2500}, {3000, 1, 3000}, {2999, 1, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lStart << " + " << c.lStep);
        // No cohorts are needed, as stepping the run works on its own position.
        bmMultiProgressTracker t(0);
        t.SetRange(0, 3000);
        t.SetPosition(c.lStart);
        t.StepBy(c.lStep);
        EXPECT_EQ(t.GetPosition(), c.lAfter);
    }
}

TEST(bmMultiProgressTracker, CohortsRunningAreThoseStrictlyBetweenZeroAndHundred)
{
    bmMultiProgressTracker t(5);
    EXPECT_TRUE(t.GetCohortsRunning().empty());
    // Cohort 0 at 100 counts as finished and the untouched cohorts 2 and 4 at 0 as not started,
    // which leaves 1 and 3. The list comes in index order although 3 is moved before 1.
    t.GetCohortProgress(0)->SetPosition(100);
    t.GetCohortProgress(3)->SetPosition(1);
    t.GetCohortProgress(1)->SetPosition(99);
    EXPECT_EQ(t.GetCohortsRunning(), (std::vector<int32_t>{1, 3}));
}

TEST(bmMultiProgressTracker, CancellingTheRunIsSeenByEveryCohortAtOnce)
{
    bmMultiProgressTracker t(4);
    // Acquired before the cancel, so it has to read the run's current flag and not a value taken
    // when it was handed out.
    BmProgressInterface* pNested = t.GetCohortProgress(2)->AcquireSubProgressInterface();
    t.SetIsCancelled(true);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.GetCohortProgress(i)->GetIsCancelled()) << i;
    EXPECT_TRUE(pNested->GetIsCancelled());
    EXPECT_FALSE(t.GetCohortProgress(1)->GetShouldContinue());
    // Cancelling is not final: a cohort follows the run's flag back to false.
    t.SetIsCancelled(false);
    EXPECT_FALSE(t.GetCohortProgress(1)->GetIsCancelled());
}

TEST(bmMultiProgressTracker, SetNumOfCohortsReplacesTheCohortsAndResets)
{
    bmMultiProgressTracker t(2);
    t.SetRange(0, 5000);
    t.SetPosition(700);
    t.SetIsCancelled(true);
    // Besides the cohorts, this puts the range back to 1..100, the position to 1 and the cancel
    // flag to false. A caller that needs its own range has to set it after this call.
    t.SetNumOfCohorts(6);
    EXPECT_EQ(t.GetNumOfCohorts(), 6);
    EXPECT_EQ(t.GetPosition(), 1);
    EXPECT_EQ(t.GetMaximum(), 100);
    EXPECT_FALSE(t.GetIsCancelled());
    EXPECT_EQ(t.GetCohortProgress(5)->GetPosition(), 0);
}

TEST(bmMultiProgressTracker, AnUnknownCohortIsRefusedWithItsRange)
{
    bmMultiProgressTracker t(3);
    try {
        // 3 is one past the last index; the message gives the valid range as 0 to the count less
        // one.
        t.GetCohortProgress(3);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Cohort tracker (value=3) is out of range, [0, 2].");
    }
}

TEST(bmMultiProgressTracker, DisposalRefusesWhatItDoesNotOwn)
{
    bmMultiProgressTracker t(1);
    bmBackgroundProgressTrackerWithBar stranger(nullptr, 0, 100, 0, nullptr);
    struct Case {
        BmProgressInterface* p;
        const char* sMessage;
    } cases[] = {
        {nullptr, "null pointer: pOldInterface"},
        {&stranger, "pOldInterface not owned; can't dispose of it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sMessage);
        try {
            t.DisposeOfOldSubProgressInterface(c.p);
            // FAIL returns from the test, so a call that does not throw can't pass unnoticed.
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.sMessage);
        }
    }
}

// The comparison pass reports on the sub-interface it acquires from the run tracker: that
// is the tracker the window shows in its secondary bar, and acquiring it switches the bar on.
TEST(bmMultiProgressTracker, TheAcquiredSubInterfaceIsTheOneTheSecondaryBarShows)
{
    bmMultiProgressTracker t(2);
    EXPECT_FALSE(t.ShowSubProgress());
    BmProgressInterface* pSub = t.AcquireSubProgressInterface();
    EXPECT_TRUE(t.ShowSubProgress());
    ASSERT_EQ(pSub, t.GetSubProgress());
    // Written through the acquired pointer and read back through GetSubProgress, which works
    // because both are the same object.
    pSub->SetRange(0, 600);
    pSub->SetPosition(250);
    EXPECT_EQ(t.GetSubProgress()->GetMaximum(), 600);
    EXPECT_EQ(t.GetSubProgress()->GetPosition(), 250);
    // The run's position is the run's own: the pair's steps leave it alone.
    t.SetPosition(2000);
    pSub->SetPosition(300);
    EXPECT_EQ(t.GetPosition(), 2000);
    // Cancelling the run is seen through it.
    t.SetIsCancelled(true);
    EXPECT_TRUE(pSub->GetIsCancelled());
    // A second pass starts the bar afresh; releasing keeps the window's tracker.
    EXPECT_EQ(t.AcquireSubProgressInterface(), pSub);
    // Acquiring again hands out the same object, moved back from 300 to 0.
    EXPECT_EQ(pSub->GetPosition(), 0);
    t.ReleaseSubProgressInterface(pSub);
    EXPECT_EQ(t.GetSubProgress(), pSub);
    // The count is 0 while GetSubProgress still returns the object, so a count of 0 does not mean
    // that the pointer is null.
    EXPECT_EQ(t.GetNumSubProgressInterfaces(), 0);
}

TEST(bmMultiProgressTracker, ProcessTextIsHandedOutAsACopy)
{
    bmMultiProgressTracker t(0);
    t.SetProcessText("Validating cohort data... Please wait...");
    const BmString s = t.GetProcessText();
    t.SetProcessText("Canceling...");
    EXPECT_STREQ(s.GetCString(), "Validating cohort data... Please wait...");
    EXPECT_STREQ(t.GetProcessText().GetCString(), "Canceling...");
}

TEST(bmBackgroundProgressTrackerWithBar, WithoutCancelPointerNeverCancelled)
{
    bmBackgroundProgressTrackerWithBar t(nullptr, 0, 100, 0, nullptr);
    EXPECT_FALSE(t.GetIsCancelled());
    EXPECT_TRUE(t.GetShouldContinue());
}

TEST(bmBackgroundProgressTrackerWithBar, NestedWorkMovesTheCohortWithinItsSubrange)
{
    // Sub position p of 0..100 maps to 20 + 20 p / 100 (integer arithmetic).
    bmMultiProgressTracker run(1);
    bmBackgroundProgressTrackerWithBar* pCohort = run.GetCohortProgress(0);
    // The cohort may move only between 20 and 40 for this nested work. Sub position 33 gives 20 *
    // 33 / 100 = 6 after truncation, hence 26. Going from 100 to 0 takes the cohort back from 40
    // to 20, so its position can fall.
    pCohort->SetSubrange(20, 40);
    BmProgressInterface* pSub = pCohort->AcquireSubProgressInterface();
    pSub->SetRange(0, 100);
    struct Case {
        int32_t lSub;
        int32_t lCohort;
    } cases[] = {{50, 30}, {100, 40}, {0, 20}, {33, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lSub);
        pSub->SetPosition(c.lSub);
        EXPECT_EQ(pCohort->GetPosition(), c.lCohort);
    }
    pCohort->ReleaseSubProgressInterface(pSub);
}

TEST(bmBackgroundProgressTrackerWithBar, ResetRestoresTheConstructionState)
{
    // 5, 50 and 7 differ from the usual 0..100 at 0, so a Reset that put in fixed defaults would
    // be caught.
    bmBackgroundProgressTrackerWithBar t(nullptr, 5, 50, 7, nullptr);
    t.SetRange(0, 1000);
    t.SetPosition(300);
    t.SetIsRunning(true);
    t.SetProcessText("Fitting");
    t.SetProcessText(nullptr); // a null text keeps the old one
    EXPECT_STREQ(t.GetProcessText().GetCString(), "Fitting");
    t.Reset();
    EXPECT_EQ(t.GetMinimum(), 5);
    EXPECT_EQ(t.GetMaximum(), 50);
    EXPECT_EQ(t.GetPosition(), 7);
    EXPECT_FALSE(t.GetIsRunning());
    EXPECT_STREQ(t.GetProcessText().GetCString(), "");
}

TEST(bmRunProgressTrackers, StressManyWritersAndAPollingWindow)
{
    // Eight workers advance the run and their cohorts, replace the text and
    // toggle running flags while a window thread polls everything.
    constexpr int kWorkers = 8;
    constexpr int kSteps = 5000;
    bmMultiProgressTracker run(kWorkers);
    // The maximum is exactly the 8 * 5000 = 40000 steps to come, so no step is dropped for passing
    // it and a lost update shows as a smaller final position.
    run.SetRange(0, kWorkers * kSteps);
    run.SetPosition(0);
    std::atomic<bool> bDone{false};
    std::thread window([&] {
        int64_t sum = 0;
        while (!bDone.load()) {
            sum += run.GetPosition() + static_cast<int64_t>(run.GetCohortsRunning().size());
            sum += run.GetProcessText().GetLength();
            for (int i = 0; i < kWorkers; ++i) sum += run.GetCohortProgress(i)->GetPosition();
            (void)run.GetIsCancelled();
        }
        EXPECT_GE(sum, 0);
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&run, w] {
            bmBackgroundProgressTrackerWithBar* pCohort = run.GetCohortProgress(w);
            pCohort->SetIsRunning(true);
            // The run's position is shared by the eight workers, while each one steps only the
            // cohort of its own index.
            for (int i = 0; i < kSteps; ++i) {
                run.StepBy(1);
                pCohort->StepBy(1);
                // Replaces the shared text at steps 0, 500 and so on up to 4500, ten times per
                // worker, while the window copies it.
                if (i % 500 == 0) run.SetProcessText(("Worker " + std::to_string(w)).c_str());
            }
            pCohort->SetIsRunning(false);
        });
    for (auto& t : workers) t.join();
    // Set only after the workers are joined, so the window can poll until their last step. The
    // window is then joined before run goes out of scope.
    bDone.store(true);
    window.join();
    EXPECT_EQ(run.GetPosition(), kWorkers * kSteps);
    // The cohorts were never given a wider range than 0..100 and still reach 5000: a cohort
    // tracker's StepBy does not stop at its maximum as the run's does.
    for (int i = 0; i < kWorkers; ++i) EXPECT_EQ(run.GetCohortProgress(i)->GetPosition(), kSteps);
}

} // namespace
