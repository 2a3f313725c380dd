// Tests of the single-job tracker of the waiting windows.
#include "run/bmProgressTracker.h"

#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks a tracker that serves one job: its starting values, steps that are dropped at the
// maximum, setters that store unchecked, and the one sub progress it owns. Cancellation flows
// downwards, since a flag set on the tracker is read through its sub progress and through work
// nested below that. Each test builds its own tracker, so no state passes between them.
TEST(bmProgressTracker, FreshTrackerReadsOneToHundredAtOneWithItsSubProgressAtZero)
{
    bmProgressTracker t;
    EXPECT_EQ(t.GetMinimum(), 1);
    EXPECT_EQ(t.GetMaximum(), 100);
    EXPECT_EQ(t.GetPosition(), 1);
    EXPECT_EQ(t.GetStep(), 1);
    EXPECT_FALSE(t.GetIsCancelled());
    EXPECT_FALSE(t.GetExceptionThrown());
    EXPECT_FALSE(t.GetIgnoreSubProgress());
    EXPECT_STREQ(t.GetProcessText().GetCString(), "");
    EXPECT_EQ(t.GetSubrangeMinimum(), 0);
    EXPECT_EQ(t.GetSubrangeMaximum(), 100);
    ASSERT_NE(t.GetSubProgress(), nullptr);
    EXPECT_EQ(t.GetSubProgress()->GetMinimum(), 0);
    EXPECT_EQ(t.GetSubProgress()->GetMaximum(), 100);
    EXPECT_EQ(t.GetSubProgress()->GetPosition(), 0);
}

TEST(bmProgressTracker, StepByPastTheMaximumLeavesThePosition)
{
    // A step that would land beyond the maximum of 100 is dropped whole, not cut short: 95 + 5
    // reaches 100, but 96 + 5 would be 101 and stays at 96. Negative steps go through.
    struct Case {
        int32_t lStart;
        int32_t lStep;
        int32_t lAfter;
    } cases[] = {{1, 5, 6}, {95, 5, 100}, {96, 5, 96}, {100, 1, 100}, {50, -10, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lStart << " + " << c.lStep);
        bmProgressTracker t;
        t.SetPosition(c.lStart);
        t.StepBy(c.lStep);
        EXPECT_EQ(t.GetPosition(), c.lAfter);
    }
}

TEST(bmProgressTracker, SetPositionAndRangeStoreWithoutCheck)
{
    bmProgressTracker t;
    t.SetRange(0, 10);
    // 25 lies outside 0..10 and is stored all the same; the maximum only matters to stepping.
    t.SetPosition(25);
    EXPECT_EQ(t.GetMinimum(), 0);
    EXPECT_EQ(t.GetMaximum(), 10);
    EXPECT_EQ(t.GetPosition(), 25);
    t.SetStep(3);
    t.SetPosition(4);
    // Adds the stored step, so 4 + 3 = 7, which is within the maximum of 10.
    t.StepIt();
    EXPECT_EQ(t.GetPosition(), 7);
}

TEST(bmProgressTracker, CancelReachesItsSubProgressAndNestedWork)
{
    bmProgressTracker t;
    BmProgressInterface* pSub = t.AcquireSubProgressInterface();
    ASSERT_EQ(pSub, t.GetSubProgress());
    EXPECT_FALSE(pSub->GetIsCancelled());
    // Nested work below the sub progress reads the same flag.
    BmProgressInterface* pNested = pSub->AcquireSubProgressInterface();
    ASSERT_NE(pNested, nullptr);
    t.SetIsCancelled(true);
    EXPECT_TRUE(t.GetIsCancelled());
    EXPECT_TRUE(pSub->GetIsCancelled());
    EXPECT_TRUE(pNested->GetIsCancelled());
    // Released from the inside out: the nested interface goes back to the sub progress that handed
    // it out.
    pSub->ReleaseSubProgressInterface(pNested);
    // Releasing the one sub progress leaves it in place: it stays the tracker's.
    t.ReleaseSubProgressInterface(pSub);
    EXPECT_EQ(t.GetSubProgress(), pSub);
    EXPECT_TRUE(t.GetSubProgress()->GetIsCancelled());
}

TEST(bmProgressTracker, ANewSubProgressTakesTheSubRangeAndReplacesTheOldOne)
{
    bmProgressTracker t;
    t.SetSubrangeMinimum(20);
    t.SetSubrangeMaximum(60);
    BmProgressInterface* pNew = t.GenerateNewSubProgressInterface();
    EXPECT_EQ(pNew, t.GetSubProgress());
    EXPECT_EQ(pNew->GetMinimum(), 20);
    EXPECT_EQ(pNew->GetMaximum(), 60);
    // The position starts at 0 although the range starts at 20, so a reader can't assume that it
    // lies within the range.
    EXPECT_EQ(pNew->GetPosition(), 0);
    // A cohort tracker put under a single-job tracker takes its sub-range.
    bmBackgroundProgressTrackerWithBar other(nullptr, 0, 100, 0, nullptr);
    // The 0..100 given at construction is overwritten here by the sub-range 20..60 of t.
    other.SetSuper(&t);
    EXPECT_EQ(other.GetMinimum(), 20);
    EXPECT_EQ(other.GetMaximum(), 60);
    EXPECT_EQ(other.GetPosition(), 0);
    other.SetSuper(nullptr);
}

TEST(bmProgressTracker, DisposalRefusesWhatItDoesNotOwn)
{
    bmProgressTracker t;
    bmBackgroundProgressTrackerWithBar stranger(nullptr, 0, 100, 0, nullptr);
    EXPECT_EQ(bm_test::MessageOf([&] { t.DisposeOfOldSubProgressInterface(nullptr); }), "null pointer: pOldInterface");
    EXPECT_EQ(bm_test::MessageOf([&] { t.DisposeOfOldSubProgressInterface(&stranger); }),
              "pOldInterface not owned; can't dispose of it");
}

TEST(bmProgressTracker, ProcessTextIsReplacedAndHandedOutAsACopy)
{
    bmProgressTracker t;
    t.SetProcessText("Exporting Data...");
    // Held across the next SetProcessText; a shared buffer would make it read "Complete." below.
    const BmString copy = t.GetProcessText();
    t.SetProcessText("Complete.");
    EXPECT_STREQ(copy.GetCString(), "Exporting Data...");
    EXPECT_STREQ(t.GetProcessText().GetCString(), "Complete.");
    t.SetExceptionThrown(true);
    EXPECT_TRUE(t.GetExceptionThrown());
}

} // namespace
