// The cohort tracker of a run.
#include "run/bmBackgroundProgressTrackerWithBar.h"

#include "run/bmProgressTracker.h"

namespace {
const char* const kClass = "bmBackgroundProgressTrackerWithBar";
}

// Keeps its own copy of the starting range and position so that Reset can restore them after
// SetSuper or the setters have changed the live values. The cancel flag is kept as a pointer, so
// it must outlive the tracker.
bmBackgroundProgressTrackerWithBar::bmBackgroundProgressTrackerWithBar(BmProgressInterface* pSuper,
                                                                       int32_t lMinimum, int32_t lMaximum,
                                                                       int32_t lPosition,
                                                                       const std::atomic<bool>* pCancelled)
    : m_lPos(lPosition),
      m_lMin(lMinimum),
      m_lMax(lMaximum),
      m_pCancelled(pCancelled),
      m_lInitMin(lMinimum),
      m_lInitMax(lMaximum),
      m_lInitPos(lPosition)
{
    BmBackgroundProgressTracker::SetStep(5);
    // The base version is named on purpose: this class's override would replace the range and
    // position just given with those of the super.
    BmProgressTracker::SetSuper(pSuper);
}

bmBackgroundProgressTrackerWithBar::~bmBackgroundProgressTrackerWithBar()
{
    // Nested trackers are released here, while this class's overrides exist.
    try {
        // An exception that left a destructor would end the process, so a failure to release is
        // dropped.
        ReleaseAllSubProgressInterfaces();
    } catch (...) {
    }
}

// Maps the nested tracker's position linearly onto this tracker's sub-range. With a nested range
// of 0 to 50 and a sub-range of 20 to 60, position 25 gives 20 + 40 * 25 / 50 = 40.
void bmBackgroundProgressTrackerWithBar::RespondToSubProgressPositionChange(BmProgressInterface* pSub,
                                                                            int32_t /*lOldPosition*/,
                                                                            int32_t lNewPosition, bool /*bCheck*/)
try {
    if (pSub == nullptr || GetIgnoreSubProgress()) return;
    // The 64-bit values keep the product below from overflowing 32 bits.
    const int64_t sm = GetSubrangeMinimum();
    const int64_t sM = GetSubrangeMaximum();
    const int64_t subMin = pSub->GetMinimum();
    const int64_t subMax = pSub->GetMaximum();
    int64_t v;
    // The maximum is tested first, so a nested range of zero width counts as finished when the
    // position lies on it.
    if (lNewPosition == subMax) {
        v = sM;
    } else if (lNewPosition == subMin) {
        v = sm;
    } else {
        // Any other position over a zero-width range would divide by zero; the position stays as
        // it is.
        if (subMax == subMin) return;
        v = sm + (sM - sm) * (lNewPosition - subMin) / (subMax - subMin);
    }
    SetPosition(static_cast<int32_t>(v));
} catch (BmException& e) {
    e.AddCallpath("RespondToSubProgressPositionChange", kClass);
    throw;
}

// Unlike SetPosition, this does not tell the super about the move. The lock is the one Reset
// holds, so a step falls wholly before or after a reset.
void bmBackgroundProgressTrackerWithBar::StepBy(int32_t lSteps)
{
    BmLock lock(&m_mutex);
    m_lPos.fetch_add(lSteps);
    if (lSteps != 0) DropFinePart();
}

bool bmBackgroundProgressTrackerWithBar::GetIsCancelled() const
{
    return m_pCancelled != nullptr && m_pCancelled->load();
}

void bmBackgroundProgressTrackerWithBar::SetPosition(int32_t lPosition)
try {
    // The exchange yields the old value in the same step, and an unchanged position is not passed
    // on. A nested tracker's move thus climbs through each cohort tracker above it.
    const int32_t lOld = m_lPos.exchange(lPosition);
    if (lOld != lPosition) DropFinePart();
    auto* pSuper = dynamic_cast<bmBackgroundProgressTrackerWithBar*>(GetSuper());
    if (pSuper != nullptr && lOld != lPosition) pSuper->RespondToSubProgressPositionChange(this, lOld, lPosition, false);
} catch (BmException& e) {
    e.AddCallpath("SetPosition", kClass);
    throw;
}

void bmBackgroundProgressTrackerWithBar::SetProcessText(const char* text)
{
    if (text == nullptr) return;
    BmLock lock(&m_mutex);
    m_sProcessText = text;
}

void bmBackgroundProgressTrackerWithBar::SetSecondaryText(const char* text)
{
    if (text == nullptr) return;
    BmLock lock(&m_mutex);
    m_sSecondaryText = text;
}

void bmBackgroundProgressTrackerWithBar::SetSuper(BmProgressInterface* pSuper)
{
    BmProgressTracker::SetSuper(pSuper);
    // Under a single-job tracker the range is that tracker's sub-range. (Only the
    // atomics are copied: the base part's range is never read, its getters are
    // the atomics.)
    if (auto* pJob = dynamic_cast<bmProgressTracker*>(pSuper)) {
        m_lMin.store(pJob->GetSubrangeMinimum());
        m_lMax.store(pJob->GetSubrangeMaximum());
        m_lPos.store(pJob->GetSubPosition());
    } else if (auto* pCohort = dynamic_cast<bmBackgroundProgressTrackerWithBar*>(pSuper)) {
        // Under another cohort tracker the whole range and position are taken over, not its
        // sub-range. With any other super, or none, the present values stay.
        m_lMin.store(pCohort->GetMinimum());
        m_lMax.store(pCohort->GetMaximum());
        m_lPos.store(pCohort->GetPosition());
    }
    DropFinePart();
}

BmProgressInterface* bmBackgroundProgressTrackerWithBar::GenerateNewSubProgressInterface()
try {
    // The new tracker hangs under this tracker's super, not under this one. It starts at 0
    // whatever the minimum is, and shares the cancel flag.
    return new bmBackgroundProgressTrackerWithBar(GetSuper(), GetMinimum(), GetMaximum(), 0, m_pCancelled);
} catch (BmException& e) {
    e.AddCallpath("GenerateNewSubProgressInterface", kClass);
    throw;
}

BmString bmBackgroundProgressTrackerWithBar::GetProcessText() const
{
    // The returned copy is made before the lock is released, so a text being replaced is never
    // read halfway.
    BmLock lock(&m_mutex);
    return m_sProcessText;
}

BmString bmBackgroundProgressTrackerWithBar::GetSecondaryText() const
{
    BmLock lock(&m_mutex);
    return m_sSecondaryText;
}

bool bmBackgroundProgressTrackerWithBar::GetIsRunning() const
{
    BmLock lock(&m_mutex);
    return m_bRunning;
}

void bmBackgroundProgressTrackerWithBar::SetIsRunning(bool bRunning)
{
    BmLock lock(&m_mutex);
    m_bRunning = bRunning;
}

void bmBackgroundProgressTrackerWithBar::Reset()
{
    BmLock lock(&m_mutex);
    m_lMin.store(m_lInitMin);
    m_lMax.store(m_lInitMax);
    m_lPos.store(m_lInitPos);
    DropFinePart();
    m_bRunning = false;
    m_sProcessText = "";
    m_sSecondaryText = "";
}
