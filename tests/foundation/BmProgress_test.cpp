// Tests of the progress interface, the null progress, the trackers' nesting and their stop states.
#include "foundation/BmProgressTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the order of the range setters; answers a range of 0..100.
class RecordingProgress : public BmNullProgress {
public:
    // Setter calls are appended in the order they arrive. The range itself stays at 100 whatever
    // is set, so each SetRange or SetSubrange meets the same current maximum.
    std::string calls;
    int32_t GetMaximum() const override { return 100; }
    int32_t GetSubrangeMaximum() const override { return 100; }
    void SetMinimum(int32_t v) override { calls += "min(" + std::to_string(v) + ")"; }
    void SetMaximum(int32_t v) override { calls += "max(" + std::to_string(v) + ")"; }
    void SetSubrangeMinimum(int32_t v) override { calls += "smin(" + std::to_string(v) + ")"; }
    void SetSubrangeMaximum(int32_t v) override { calls += "smax(" + std::to_string(v) + ")"; }
    // A null text is stored as a visible marker, which keeps "called with null" apart from "never
    // called", where the string is still empty.
    void SetProcessText(const char* text) override { processText = text ? text : "<null>"; }
    void SetSecondaryText(const char* text) override { secondaryText = text ? text : "<null>"; }
    std::string processText, secondaryText;
};

// Counts the position changes a tracker reports to its super.
class SpySuper : public BmNullProgress {
public:
    // Counts calls, not distance: a jump over several positions that arrives as one call adds one.
    // lastNew stays -1 until the first call.
    int notifications = 0;
    int32_t lastNew = -1;
    void RespondToSubProgressPositionChange(BmProgressInterface*, int32_t, int32_t lNew, bool) override
    {
        ++notifications;
        lastNew = lNew;
    }
};

// Stand-in for the run's root tracker, which holds the cancel flag that every
// sub-interface below it reads through its chain of supers.
class StubRootTracker : public BmBackgroundProgressTracker {
public:
    // Tests set the flag from the main thread while workers read it through GetIsCancelled, hence
    // the atomic.
    void SetIsCancelled(bool b) { m_bCancelled.store(b); }
    bool GetIsCancelled() const override { return m_bCancelled.load(); }

private:
    std::atomic<bool> m_bCancelled{false};
};

// Hands out a sub-interface of another kind, to meet the disposal's type test.
class ForeignKindTracker : public BmBackgroundProgressTracker {
public:
    // While false, disposal goes to the base class, which throws for a BmNullProgress because it
    // is not a BmBackgroundProgressTracker. The destructor sets it so that the object can be
    // deleted after all.
    bool bCleanup = false;
    BmProgressInterface* GenerateNewSubProgressInterface() override { return new BmNullProgress(); }
    void DisposeOfOldSubProgressInterface(BmProgressInterface* p) override
    {
        if (bCleanup) {
            delete p;
            return;
        }
        BmBackgroundProgressTracker::DisposeOfOldSubProgressInterface(p);
    }
    // The release has to happen in this destructor. Once the base destructor runs, virtual calls
    // no longer reach the override above, and the base disposal would refuse the foreign object.
    ~ForeignKindTracker() override
    {
        bCleanup = true;
        ReleaseAllSubProgressInterfaces();
    }
};

// Message and source must match in full, while the call path only has to begin with callpathStart,
// so callers further out may follow it.
struct ErrorExpectation {
    const char* message;
    const char* source;
    const char* callpathStart;
};

// Runs the action and requires a BmException of level 0. FAIL() records the failure and returns
// from this void function; it does not throw into the catch below. Exceptions of other types pass
// through to the test framework.
void ExpectError(const std::function<void()>& action, const ErrorExpectation& expected)
{
    try {
        action();
        FAIL() << "no error, expected " << expected.message;
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), expected.message);
        EXPECT_STREQ(e.GetSource(), expected.source);
        EXPECT_EQ(e.GetLevel(), 0);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means "begins with"; no match gives npos.
        EXPECT_EQ(std::string(e.GetCallpath()).rfind(expected.callpathStart, 0), 0u) << e.GetCallpath();
    }
}

// True when another thread can take the mutex within two seconds.
bool MutexIsFree(BmMutex* mutex)
{
    // The promise is shared with the thread because, after a timeout, this function returns while
    // the thread may still be waiting and fulfil the promise later.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    // The attempt needs a thread of its own: the mutex is recursive, so the calling thread would
    // get it even while holding it.
    std::thread taker([mutex, done] {
        BmLock lock(mutex);
        done->set_value();
    });
    if (future.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
        taker.join();
        return true;
    }
    // The thread is still blocked here and a join could wait forever. Destroying a joinable
    // std::thread would end the process, so it is detached.
    taker.detach();
    return false;
}

} // namespace

TEST(BmProgressInterface, SetRangeOrdersItsCalls)
{
    struct Case {
        int32_t m, M;
        const char* rangeCalls;
        const char* subrangeCalls;
    } cases[] = {
        {10, 50, "min(10)max(50)", "smin(10)smax(50)"},
        {200, 300, "max(300)min(200)", "smax(300)smin(200)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rangeCalls);
        RecordingProgress p;
        p.SetRange(c.m, c.M);
        EXPECT_EQ(p.calls, c.rangeCalls);
        // Emptied so that the next comparison sees the sub-range calls alone.
        p.calls.clear();
        p.SetSubrange(c.m, c.M);
        EXPECT_EQ(p.calls, c.subrangeCalls);

        // The same ranges on a real tracker, which starts at 0..100. For 200..300 the maximum must
        // go first: a minimum of 200 would be ignored while the maximum is still 100, leaving
        // 0..300 at the end.
        BmBackgroundProgressTracker t;
        t.SetRange(c.m, c.M);
        EXPECT_EQ(t.GetMinimum(), c.m);
        EXPECT_EQ(t.GetMaximum(), c.M);
    }
}

TEST(BmProgressInterface, PercentConversions)
{
    struct Case {
        const char* what;
        int32_t lMaximum;
        int32_t lStart;
        // With 2 the position stays at lStart and only the percentage is looked at: 999 * 100 /
        // 1000 is 99.9 and becomes 99. For the wide range, 1500000000 * 100 would not fit 32 bits.
        int op; // 0 StepByPercent(5), 1 SetPercentDone(5), 2 none
        int32_t expectedPosition;
        int16_t expectedPercent;
    } cases[] = {
        {"StepByPercent on 0..1000 moves 5*100/1000 = 0", 1000, 0, 0, 0, 0},
        {"StepByPercent on 0..100 moves 5", 100, 0, 0, 5, 5},
        {"SetPercentDone on 0..1000 goes to 50", 1000, 0, 1, 50, 5},
        {"GetPercentDone at 999 of 1000 truncates", 1000, 999, 2, 999, 99},
        {"wide range does not overflow", 2000000000, 1500000000, 2, 1500000000, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmBackgroundProgressTracker t;
        // The maximum comes before the position because positions are clamped when set; in the
        // other order 1500000000 would be cut to 100.
        t.SetMaximum(c.lMaximum);
        t.SetPosition(c.lStart);
        if (c.op == 0) t.StepByPercent(5);
        if (c.op == 1) {
            // The result tells whether work should go on, not whether the position moved; it is
            // true here because nothing has been cancelled.
            EXPECT_TRUE(t.SetPercentDone(5));
        }
        EXPECT_EQ(t.GetPosition(), c.expectedPosition);
        EXPECT_EQ(t.GetPercentDone(), c.expectedPercent);
    }
}

TEST(BmNullProgress, AnswersStayFixed)
{
    BmNullProgress p;
    // Run once before and once after the calls below, so that any of them leaving a trace in the
    // object shows up.
    auto check = [&p] {
        EXPECT_EQ(p.GetPosition(), 0);
        EXPECT_EQ(p.GetMinimum(), 0);
        EXPECT_EQ(p.GetMaximum(), 1);
        EXPECT_EQ(p.GetSubrangeMinimum(), 0);
        EXPECT_EQ(p.GetSubrangeMaximum(), 1);
        EXPECT_EQ(p.GetStep(), 1);
        EXPECT_EQ(p.GetPercentDone(), 0);
        EXPECT_FALSE(p.GetIsCancelled());
        EXPECT_FALSE(p.GetIsAborted());
        EXPECT_FALSE(p.GetReservedState());
        EXPECT_TRUE(p.GetShouldContinue());
    };
    check();
    // The null progress hands out itself instead of a new object. Releasing it further down must
    // therefore not delete it, since p lives on the stack.
    EXPECT_EQ(p.AcquireSubProgressInterface(), &p);
    EXPECT_EQ(p.GetProgressInterface(), &p);
    p.SetRange(10, 20);
    p.SetSubrange(12, 14);
    p.SetPosition(15);
    p.StepBy(3);
    p.StepIt();
    p.SetStep(4);
    p.StepByPercent(50);
    EXPECT_TRUE(p.SetPercentDone(50));
    p.SetProcessText("x");
    p.ReleaseSubProgressInterface(&p);
    p.ReleaseAllSubProgressInterfaces();
    check();
}

TEST(BmBackgroundProgressTracker, NewTrackerAndClamping)
{
    BmBackgroundProgressTracker t;
    EXPECT_EQ(t.GetMinimum(), 0);
    EXPECT_EQ(t.GetMaximum(), 100);
    EXPECT_EQ(t.GetPosition(), 0);
    EXPECT_EQ(t.GetSubrangeMinimum(), 0);
    EXPECT_EQ(t.GetSubrangeMaximum(), 100);
    EXPECT_EQ(t.GetStep(), 1);
    EXPECT_EQ(t.GetPercentDone(), 0);
    EXPECT_FALSE(t.HasSuper());
    EXPECT_EQ(t.GetNumSubProgressInterfaces(), 0);
    EXPECT_FALSE(t.GetIgnoreSubProgress());

    // Clamping happens when a position is set: 90 + 20 gives 110 and ends at 100. A later range
    // change does not clamp again, so position 80 survives a maximum of 50.
    struct Case {
        const char* what;
        std::function<void(BmBackgroundProgressTracker&)> action;
        int32_t position;
    } cases[] = {
        {"above the maximum", [](auto& x) { x.SetPosition(150); }, 100},
        {"below the minimum", [](auto& x) { x.SetPosition(-5); }, 0},
        {"StepIt by the step", [](auto& x) { x.SetStep(7); x.StepIt(); x.StepIt(); }, 14},
        {"StepBy past the end", [](auto& x) { x.SetPosition(90); x.StepBy(20); }, 100},
        {"OffsetPosition back", [](auto& x) { x.SetPosition(90); x.OffsetPosition(-30); }, 60},
        {"ResetPosition to the minimum", [](auto& x) { x.SetMinimum(20); x.SetPosition(50); x.ResetPosition(); }, 20},
        {"range change does not move the position", [](auto& x) { x.SetPosition(80); x.SetMaximum(50); }, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tracker for each case, so no position, step or range carries over.
        BmBackgroundProgressTracker x;
        c.action(x);
        EXPECT_EQ(x.GetPosition(), c.position);
    }
}

// The fine position carries a bar between whole positions: it moves the whole position only
// forward and through SetPosition (the super hears of it), keeps its hundredths only while the
// position is the one they belong to, and never shows less than it showed.
TEST(BmBackgroundProgressTracker, FinePositionsBetweenWholeOnes)
{
    struct Case {
        const char* what;
        std::function<void(BmBackgroundProgressTracker&)> action;
        int32_t position;
        // In hundredths of a position: 3742 is position 37 plus 42 hundredths. Below zero the
        // whole position is the floor: -420 is -500 plus 80 and belongs to -5, where plain integer
        // division would give -4.
        int64_t fine;
        // Moves within one whole position are not reported: after SetPosition(37), going to 3742
        // leaves the count at 1, and going on to 3801 makes it 2 because the position becomes 38.
        int notifications;  // the moves the super heard of
    } cases[] = {
        {"a new tracker", [](auto&) {}, 0, 0, 0},
        {"a whole position", [](auto& t) { t.SetPosition(37); }, 37, 3700, 1},
        {"hundredths within the position", [](auto& t) { t.SetPosition(37); t.SetFinePosition(3742); }, 37, 3742, 1},
        {"hundredths that cross a whole position move it",
         [](auto& t) { t.SetPosition(37); t.SetFinePosition(3742); t.SetFinePosition(3801); }, 38, 3801, 2},
        {"several whole positions at once", [](auto& t) { t.SetFinePosition(6499); }, 64, 6499, 1},
        {"a lower fine position in the same whole one is ignored",
         [](auto& t) { t.SetFinePosition(3742); t.SetFinePosition(3710); }, 37, 3742, 1},
        {"a fine position below the whole position is ignored",
         [](auto& t) { t.SetPosition(40); t.SetFinePosition(3999); }, 40, 4000, 1},
        {"the same whole position keeps the hundredths",
         [](auto& t) { t.SetFinePosition(3742); t.SetPosition(37); }, 37, 3742, 1},
        {"another whole position drops them",
         [](auto& t) { t.SetFinePosition(3742); t.SetPosition(38); }, 38, 3800, 2},
        {"and coming back does not bring them back",
         [](auto& t) { t.SetFinePosition(3742); t.SetPosition(10); t.SetPosition(37); }, 37, 3700, 3},
        {"StepIt drops them", [](auto& t) { t.SetFinePosition(3742); t.StepIt(); }, 38, 3800, 2},
        {"ResetPosition drops them", [](auto& t) { t.SetFinePosition(3742); t.ResetPosition(); }, 0, 0, 2},
        {"clamped at the maximum: no hundredths beyond it", [](auto& t) { t.SetFinePosition(10050); }, 100, 10000, 1},
        {"the maximum itself", [](auto& t) { t.SetFinePosition(10000); }, 100, 10000, 1},
        {"a negative range: the hundredths lie above their position",
         [](auto& t) { t.SetMinimum(-10); t.SetPosition(-5); t.SetFinePosition(-420); }, -5, -420, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the tracker so that it is destroyed after it; the tracker keeps a
        // pointer to its super.
        SpySuper super;
        BmBackgroundProgressTracker t;
        t.SetSuper(&super);
        c.action(t);
        EXPECT_EQ(t.GetPosition(), c.position);
        EXPECT_EQ(t.GetFinePosition(), c.fine);
        EXPECT_EQ(super.notifications, c.notifications);
        // Without a move lastNew is still -1 and has nothing to do with the position.
        if (c.notifications > 0) {
            EXPECT_EQ(super.lastNew, c.position);
        }
    }
}

// While one thread carries the bar forward in hundredths, a reader (the window's timer) never
// sees it go back, and sees where it ended.
TEST(BmBackgroundProgressTracker, AFinePositionReadWhileItMovesNeverGoesBack)
{
    BmBackgroundProgressTracker t;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Single hundredths make the writer cross many whole positions, the critical moments.
        // Going from 3799 to 3800, a reader that paired the old position 37 with the new
        // hundredths 0 would see 3700, a step back.
        for (int64_t f = 100; f <= 10000; ++f) t.SetFinePosition(f);
        done.store(true);
    });
    int64_t shown = t.GetFinePosition();
    int backwards = 0;
    for (bool last = false; !last;) {
        // The flag is read before the position. Once it is true the writer has made its last move,
        // so the read that follows must give 10000. Read the other way round, the loop could end
        // on an older value.
        last = done.load();
        const int64_t now = t.GetFinePosition();
        if (now < shown) ++backwards;
        shown = now;
    }
    writer.join();
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(shown, 10000);
}

TEST(BmBackgroundProgressTracker, RangeSettersKeepTheirOrder)
{
    struct Case {
        const char* what;
        std::function<void(BmBackgroundProgressTracker&)> action;
        // The cases keep min < max, and a sub-range at least one wide inside the range. A maximum
        // of 50 under the sub-range 60..100 leaves 49..50. For SetRange(200, 300) the maximum goes
        // first and leaves the sub-range at 0..100; the minimum 200 then pushes it to 200..201.
        int32_t min, max, smin, smax;
    } cases[] = {
        {"SetMaximum(0) ignored", [](auto& t) { t.SetMaximum(0); }, 0, 100, 0, 100},
        {"SetMaximum(50) pulls the sub-range", [](auto& t) { t.SetMaximum(50); }, 0, 50, 0, 50},
        {"SetMaximum(50) below a sub-range 60..100", [](auto& t) { t.SetSubrange(60, 100); t.SetMaximum(50); },
         0, 50, 49, 50},
        {"SetMinimum(60) pulls the sub-range", [](auto& t) { t.SetMinimum(60); }, 60, 100, 60, 100},
        {"SetMinimum(100) ignored", [](auto& t) { t.SetMinimum(100); }, 0, 100, 0, 100},
        {"SetMinimum(60) above a sub-range 0..40", [](auto& t) { t.SetSubrange(0, 40); t.SetMinimum(60); },
         60, 100, 60, 61},
        {"SetSubrangeMaximum(150) ignored", [](auto& t) { t.SetSubrangeMaximum(150); }, 0, 100, 0, 100},
        {"SetSubrangeMinimum(100) ignored", [](auto& t) { t.SetSubrangeMinimum(100); }, 0, 100, 0, 100},
        {"SetSubrange(200, 300) ignored", [](auto& t) { t.SetSubrange(200, 300); }, 0, 100, 0, 100},
        {"SetSubrange(20, 40)", [](auto& t) { t.SetSubrange(20, 40); }, 0, 100, 20, 40},
        {"SetRange(200, 300) moves the sub-range", [](auto& t) { t.SetRange(200, 300); }, 200, 300, 200, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmBackgroundProgressTracker t;
        c.action(t);
        EXPECT_EQ(t.GetMinimum(), c.min);
        EXPECT_EQ(t.GetMaximum(), c.max);
        EXPECT_EQ(t.GetSubrangeMinimum(), c.smin);
        EXPECT_EQ(t.GetSubrangeMaximum(), c.smax);
    }
}

TEST(BmProgressTracker, OneSubInterfaceMapsIntoTheSubrange)
{
    BmBackgroundProgressTracker parent;
    parent.SetSubrange(20, 40);
    BmProgressInterface* sub = parent.AcquireSubProgressInterface();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(parent.GetNumSubProgressInterfaces(), 1);
    EXPECT_TRUE(parent.IsSubProgress(sub));
    EXPECT_EQ(parent.GetSubProgressInterface(0), sub);

    // The sub's 0..100 is mapped onto 20..40 and truncated: 50 gives 20 + 20 * 50 / 100 = 30, 99
    // gives 39.8 and so 39, 1 gives 20.2 and so 20. The order of the cases also shows the parent
    // following the sub downwards, from 40 to 20.
    struct Case {
        int32_t subPosition;
        int32_t parentPosition;
    } cases[] = {{50, 30}, {100, 40}, {0, 20}, {99, 39}, {1, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subPosition);
        sub->SetPosition(c.subPosition);
        EXPECT_EQ(parent.GetPosition(), c.parentPosition);
    }
    parent.ReleaseSubProgressInterface(sub);
    EXPECT_EQ(parent.GetNumSubProgressInterfaces(), 0);
}

TEST(BmProgressTracker, SubrangeMappingDoesNotOverflow32Bits)
{
    // (100000 - 0) * (50000 - 0) exceeds 2^31.
    BmBackgroundProgressTracker parent;
    parent.SetRange(0, 100000);
    // Raising the maximum does not widen the sub-range, which would stay at 0..100 and squeeze the
    // sub's whole run into it.
    parent.SetSubrange(0, 100000);
    BmProgressInterface* sub = parent.AcquireSubProgressInterface();
    sub->SetRange(0, 100000);
    sub->SetPosition(50000);
    EXPECT_EQ(parent.GetPosition(), 50000);
    // The product is 99999 * 100000 = 9999900000, too large even for an unsigned 32-bit number. As
    // both ranges are equal, the position must come back unchanged.
    sub->SetPosition(99999);
    EXPECT_EQ(parent.GetPosition(), 99999);
}

TEST(BmProgressTracker, SeveralSubInterfacesAverageTheirPercentages)
{
    BmBackgroundProgressTracker parent;
    BmProgressInterface* a = parent.AcquireSubProgressInterface();
    BmProgressInterface* b = parent.AcquireSubProgressInterface();
    // Each sub counts equally, one that has not moved as 0 percent. With a at 50 the mean is 25,
    // and with b at 100 it becomes (50 + 100) / 2 = 75.
    a->SetPosition(50);
    b->SetPosition(100);
    EXPECT_EQ(parent.GetPosition(), 75);

    // Sub-range 10..30 and a third sub at 0: 10 + 20 * 150/300 = 20.
    parent.SetSubrange(10, 30);
    BmProgressInterface* c = parent.AcquireSubProgressInterface();
    // The move to 1 of 1000 makes the parent compute its position anew, yet it counts as 0 percent
    // after truncation, so the sum stays 150 of 300.
    c->SetRange(0, 1000);
    c->SetPosition(1);
    EXPECT_EQ(parent.GetPosition(), 20);
    EXPECT_EQ(parent.GetSubProgressInterface(2), c);
}

TEST(BmProgressTracker, IgnoreSubProgressAndUnchangedPositions)
{
    BmBackgroundProgressTracker parent;
    BmProgressInterface* sub = parent.AcquireSubProgressInterface();
    // The sub still moves to 60 while the parent ignores it. After switching back, the next report
    // carries the sub's full position, so the parent goes to 70 and not to the difference of 10.
    parent.SetIgnoreSubProgress(true);
    sub->SetPosition(60);
    EXPECT_EQ(parent.GetPosition(), 0);
    parent.SetIgnoreSubProgress(false);
    sub->SetPosition(70);
    EXPECT_EQ(parent.GetPosition(), 70);

    // Four calls follow but only two moves: to 10, and to 100 by clamping 500. Repeating the
    // position already held is not reported. The spy is declared first so that it outlives the
    // child pointing to it.
    SpySuper spy;
    BmBackgroundProgressTracker child;
    child.SetSuper(&spy);
    EXPECT_TRUE(child.HasSuper());
    EXPECT_EQ(child.GetSuper(), &spy);
    child.SetPosition(10);
    child.SetPosition(10);
    child.SetPosition(500); // clamps to 100
    child.SetPosition(100);
    EXPECT_EQ(spy.notifications, 2);
    EXPECT_EQ(spy.lastNew, 100);
}

TEST(BmProgressTracker, AcquireResetsTheNewSubsTexts)
{
    class TextTracker : public BmBackgroundProgressTracker {
    public:
        // A plain view of the newest sub, for reading its texts; the tracker owns the object and
        // deletes it on release.
        RecordingProgress* last = nullptr;
        BmProgressInterface* GenerateNewSubProgressInterface() override { return last = new RecordingProgress(); }
        // The inherited disposal accepts only a BmBackgroundProgressTracker, so this class deletes
        // its own kind. For the same reason its destructor releases the subs while this override
        // is still in force.
        void DisposeOfOldSubProgressInterface(BmProgressInterface* p) override { delete p; }
        ~TextTracker() override { ReleaseAllSubProgressInterfaces(); }
    } t;
    t.AcquireSubProgressInterface();
    ASSERT_NE(t.last, nullptr);
    // The marker proves that the setter was called with null; an untouched text would be empty.
    EXPECT_EQ(t.last->processText, "<null>");
    EXPECT_EQ(t.last->secondaryText, "<null>");
}

TEST(BmProgressTracker, Errors)
{
    BmBackgroundProgressTracker parent;
    // Its sub is valid and of the right type but belongs to another parent, so only the ownership
    // checks can turn it away.
    BmBackgroundProgressTracker other;
    BmProgressInterface* foreign = other.AcquireSubProgressInterface();
    BmProgressInterface* a = parent.AcquireSubProgressInterface();
    BmProgressInterface* b = parent.AcquireSubProgressInterface();

    struct Case {
        const char* what;
        std::function<void()> action;
        // The source differs by method: the release errors carry the class name, the others the
        // name of the method that raised them.
        ErrorExpectation expected;
    } cases[] = {
        {"release null", [&] { parent.ReleaseSubProgressInterface(nullptr); },
         {"Null pointer: pInterface", "BmProgressTracker", "ReleaseSubProgressInterface of BmProgressTracker"}},
        {"release another tracker's sub", [&] { parent.ReleaseSubProgressInterface(foreign); },
         {"pInterface is not subbed to *this", "BmProgressTracker",
          "ReleaseSubProgressInterface of BmProgressTracker"}},
        {"position change from a stranger", [&] { parent.RespondToSubProgressPositionChange(foreign, 0, 5, true); },
         {"pProgress is not a sub-progress of *this", "RespondToSubProgressPositionChange",
          "RespondToSubProgressPositionChange of BmProgressTracker"}},
        {"sub-interface index past the end", [&] { (void)parent.GetSubProgressInterface(2); },
         {"iIndex(==2) out of range [0, 1]", "GetSubProgressInterface", "GetSubProgressInterface of BmProgressTracker"}},
        {"negative sub-interface index", [&] { (void)parent.GetSubProgressInterface(-1); },
         {"iIndex(==-1) out of range [0, 1]", "GetSubProgressInterface", "GetSubProgressInterface of BmProgressTracker"}},
        {"sub-interface of an empty list", [&] { (void)BmBackgroundProgressTracker().GetSubProgressInterface(0); },
         {"no sub-interfaces available", "GetSubProgressInterface", "GetSubProgressInterface of BmProgressTracker"}},
        {"dispose null", [&] { parent.DisposeOfOldSubProgressInterface(nullptr); },
         {"null pointer: pInterface", "DisposeOfOldSubProgressInterface",
          "DisposeOfOldSubProgressInterface of BmBackgroundProgressTracker"}},
        {"dispose a stranger", [&] { parent.DisposeOfOldSubProgressInterface(foreign); },
         {"pInterface not owned; can't dispose of it", "DisposeOfOldSubProgressInterface",
          "DisposeOfOldSubProgressInterface of BmBackgroundProgressTracker"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectError(c.action, c.expected);
        // One parent serves all cases, so each error must leave it as it was: both subs
        // registered, in the same order.
        EXPECT_EQ(parent.GetNumSubProgressInterfaces(), 2);
        EXPECT_EQ(parent.GetSubProgressInterface(0), a);
        EXPECT_EQ(parent.GetSubProgressInterface(1), b);
        // The error must also have given up the tracker's lock on its way out. A lock left behind
        // would stay unnoticed on this thread, which can take a recursive mutex again.
        EXPECT_TRUE(MutexIsFree(parent.GetMutex()));
    }
    // Without the check a stranger's change is mapped like any other.
    parent.RespondToSubProgressPositionChange(foreign, 0, 0, false);

    ForeignKindTracker mixed;
    BmProgressInterface* wrongKind = mixed.AcquireSubProgressInterface();
    // The call path lists the innermost method first: the disposal that raised the error, then the
    // release that called it, separated by a CR LF pair.
    ExpectError([&] { mixed.ReleaseSubProgressInterface(wrongKind); },
                {"pInterface is not of type BmBackgroundProgressTracker*", "DisposeOfOldSubProgressInterface",
                 "DisposeOfOldSubProgressInterface of BmBackgroundProgressTracker\r\n"
                 "ReleaseSubProgressInterface of BmProgressTracker"});
    // The refused sub stays registered, so the tracker's destructor can still find and free it.
    EXPECT_EQ(mixed.GetNumSubProgressInterfaces(), 1);
    EXPECT_TRUE(MutexIsFree(mixed.GetMutex()));
}

TEST(BmProgressTracker, ReleaseAllDestroysTheWholeTree)
{
    BmBackgroundProgressTracker root;
    BmProgressInterface* a = root.AcquireSubProgressInterface();
    BmProgressInterface* b = root.AcquireSubProgressInterface();
    // Puts two further levels under a, one inside the other. Releasing a must take both along,
    // while b keeps its own child and moves up to index 0.
    a->AcquireSubProgressInterface()->AcquireSubProgressInterface();
    b->AcquireSubProgressInterface();
    root.ReleaseSubProgressInterface(a);
    EXPECT_EQ(root.GetNumSubProgressInterfaces(), 1);
    EXPECT_EQ(root.GetSubProgressInterface(0), b);
    root.ReleaseAllSubProgressInterfaces();
    EXPECT_EQ(root.GetNumSubProgressInterfaces(), 0);
    // The destructor of a tracker with live subs frees them too (the address
    // sanitizer build reports a leak otherwise).
    auto* owner = new BmBackgroundProgressTracker();
    // Only the outermost object is deleted below; the two nested subs are reachable through it
    // alone.
    owner->AcquireSubProgressInterface()->AcquireSubProgressInterface();
    delete owner;
}

TEST(BmProgressTracker, CancelFlagReachesEveryLevel)
{
    StubRootTracker root;
    BmProgressInterface* cohort = root.AcquireSubProgressInterface();
    // Two levels below the root: the step asks the cohort, the cohort asks the root, and the flag
    // is stored only there.
    BmProgressInterface* step = cohort->AcquireSubProgressInterface();
    EXPECT_FALSE(step->GetIsCancelled());
    EXPECT_TRUE(step->GetShouldContinue());
    root.SetIsCancelled(true);
    EXPECT_TRUE(step->GetIsCancelled());
    EXPECT_FALSE(step->GetShouldContinue());
    // Cancelling is a state of its own: it stops the work but sets neither the aborted nor the
    // reserved state.
    EXPECT_FALSE(step->GetIsAborted());
    EXPECT_FALSE(step->GetReservedState());
    EXPECT_FALSE(step->SetPercentDone(10));
    // The position is set even after cancelling; only the answer changes, telling the caller to
    // stop.
    EXPECT_FALSE(SetPositionAndContinue(step, 20));
    EXPECT_EQ(step->GetPosition(), 20);
    // Without a super the chain ends at the tracker itself, which then counts as not cancelled.
    BmBackgroundProgressTracker lone;
    EXPECT_FALSE(lone.GetIsCancelled());
    EXPECT_TRUE(SetPositionAndContinue(&lone, 5));
}

TEST(BmProgressTracker, FormattedTextsAreBounded)
{
    RecordingProgress p;
    SetProcessTextf(&p, "Processing Cohort %d of %d", 3, 12);
    EXPECT_EQ(p.processText, "Processing Cohort 3 of 12");
    // Of 2000 characters the first 1023 arrive: text that is too long is cut, not refused. The
    // temporary string lives until the end of the statement, so the pointer stays valid during the
    // call.
    SetSecondaryTextf(&p, "%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(p.secondaryText, std::string(1023, 'x'));
}

TEST(BmMutex, RecursiveAndCopiesAreIndependent)
{
    BmMutex m;
    std::atomic<bool> taken{false};
    // Declared outside the block because it can be joined only after both locks are gone; a join
    // inside would wait for a thread that waits for this one.
    std::thread taker;
    {
        BmLock outer(&m);
        BmLock inner(&m); // the holder may take it again
        // The copy is made while m is held twice, yet it starts out free: it takes over neither
        // the holder nor the count.
        BmMutex copy(m);
        EXPECT_TRUE(MutexIsFree(&copy));
        taker = std::thread([&] {
            BmLock lock(&m);
            taken.store(true);
        });
        // Gives the other thread time to try. A slow start can only hide a missing lock; it cannot
        // make the check below fail by mistake.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(taken.load());
    }
    taker.join();
    EXPECT_TRUE(taken.load());
    try {
        // The exception leaves this block while the lock is held, so its destructor has to release
        // the mutex during unwinding.
        BmLock lock(&m);
        BmException::Generate("x", "y");
    } catch (const BmException&) {
    }
    EXPECT_TRUE(MutexIsFree(&m));
}

// Worker threads acquire their cohort's sub-interface of a shared root, report
// through nested sub-interfaces, release them, while another thread polls the
// root; run under the thread sanitizer (scripts/test-sanitize thread).
TEST(BmProgressTrackerStress, ConcurrentCohortsReachTheEnd)
{
    constexpr int kWorkers = 8, kRounds = 20, kSteps = 50;
    StubRootTracker root;
    root.SetRange(0, 1000);
    // Widened by hand as well, or the cohorts' progress would be mapped into the initial sub-range
    // 0..100.
    root.SetSubrange(0, 1000);
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    std::thread poller([&] {
        int32_t last = 0;
        // Between moves the root may show any mean, so the poller checks only the bounds that hold
        // at every moment.
        while (!done.load()) {
            const int32_t p = root.GetPosition();
            EXPECT_GE(p, 0);
            EXPECT_LE(p, 1000);
            EXPECT_LE(root.GetPercentDone(), 100);
            last = p;
            polls.fetch_add(1);
            std::this_thread::yield();
        }
        (void)last;
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            BmProgressInterface* cohort = root.AcquireSubProgressInterface();
            cohort->SetRange(0, kRounds * 10);
            for (int r = 0; r < kRounds; ++r) {
                // Set before the step is acquired, so that its moves land in this round's ten
                // positions. In round 3 the sub-range is 30..40, and 25 of 50 steps give 30 + 10 *
                // 25 / 50 = 35.
                cohort->SetSubrange(r * 10, (r + 1) * 10);
                BmProgressInterface* step = cohort->AcquireSubProgressInterface();
                step->SetRange(0, kSteps);
                for (int k = 0; k < kSteps && step->GetShouldContinue(); ++k) step->StepIt();
                cohort->ReleaseSubProgressInterface(step);
            }
            // After a full run the last step has already brought the cohort to 190 + 10 = 200, so
            // this changes nothing; it sets the end explicitly for a loop that stopped sooner.
            cohort->SetPosition(cohort->GetMaximum());
            // Every cohort stays registered until all have finished, so the
            // root's last mean is taken over finished cohorts only.
        });
    }
    for (auto& t : workers) t.join();
    // Set only after all workers have ended, so the poller reads the root during their whole run.
    // It is joined before the final checks.
    done.store(true);
    poller.join();
    EXPECT_EQ(root.GetNumSubProgressInterfaces(), kWorkers);
    // Eight cohorts at 100 percent have the mean 100, which maps to the end of 0..1000.
    EXPECT_EQ(root.GetPosition(), 1000);
    root.ReleaseAllSubProgressInterfaces();
    EXPECT_EQ(root.GetNumSubProgressInterfaces(), 0);
}

TEST(BmProgressTrackerStress, CancelStopsEveryWorker)
{
    constexpr int kWorkers = 8;
    StubRootTracker root;
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            BmProgressInterface* cohort = root.AcquireSubProgressInterface();
            // Counted only after the cohort is registered: the main thread waits for all eight
            // before it cancels, so the flag meets every worker at work.
            started.fetch_add(1);
            // Each worker releases its own cohort while the others still report.
            for (;;) {
                BmProgressInterface* step = cohort->AcquireSubProgressInterface();
                step->SetRange(0, 1000);
                bool go = true;
                // go keeps the last answer beyond the loop. If k reaches 1000 it is still true and
                // another step follows; if the flag ended the loop it is false and the worker
                // leaves.
                for (int k = 0; k < 1000 && (go = step->GetShouldContinue()); ++k) step->StepIt();
                // Released before go is tested, so the step is given back on both ways out and the
                // cohort holds no sub when it is released itself.
                cohort->ReleaseSubProgressInterface(step);
                if (!go) break;
                // Back to the minimum, so the next step carries the cohort through its range again
                // and keeps reports flowing to the root.
                cohort->ResetPosition();
            }
            stopped.fetch_add(1);
            root.ReleaseSubProgressInterface(cohort);
        });
    }
    while (started.load() < kWorkers) std::this_thread::yield();
    // Lets the workers get well into their loops, so that the cancel falls in the middle of
    // acquiring, stepping and releasing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    root.SetIsCancelled(true);
    // The workers have no other end than the cancel flag, so this join returns only if each of
    // them has seen it.
    for (auto& t : workers) t.join();
    EXPECT_EQ(stopped.load(), kWorkers);
    EXPECT_EQ(root.GetNumSubProgressInterfaces(), 0);
}
