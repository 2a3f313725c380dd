// The run tracker and its cohort trackers.
#include "run/bmMultiProgressTracker.h"

namespace {
const char* const kClass = "bmMultiProgressTracker";
}

bmMultiProgressTracker::bmMultiProgressTracker(int32_t lNumCohorts)
{
    m_sClass = kClass;
    reset(lNumCohorts);
}

bmMultiProgressTracker::~bmMultiProgressTracker() = default;

// Runs from the constructor too. Every cohort tracker gets this tracker and its cancelled flag by
// pointer, so none may outlive it, and clearing the map destroys the old ones.
void bmMultiProgressTracker::reset(int32_t lNumCohorts)
{
    ResetState();
    m_bShowSubProgress.store(false);
    m_cohorts.clear();
    for (int32_t i = 0; i < lNumCohorts; ++i)
        m_cohorts[i] = std::make_unique<bmBackgroundProgressTrackerWithBar>(this, 0, 100, 0, GetCancelPointer());
}

void bmMultiProgressTracker::SetNumOfCohorts(int32_t lNumCohorts)
try {
    // Checked before reset, so a refused count leaves the present cohorts untouched. Zero is
    // allowed and gives an empty map.
    if (lNumCohorts < 0)
        BmException::Generatef("Number of cohorts (value=%d) must not be negative.", kClass,
                               static_cast<int>(lNumCohorts));
    reset(lNumCohorts);
} catch (BmException& e) {
    e.AddCallpath("SetNumOfCohorts()", kClass);
    throw;
}

BmProgressInterface* bmMultiProgressTracker::GenerateNewSubProgressInterface()
try {
    return NewSubTracker().release();
} catch (BmException& e) {
    e.AddCallpath("GenerateNewSubProgressInterface", kClass);
    throw;
}

BmProgressInterface* bmMultiProgressTracker::AcquireSubProgressInterface()
{
    bmBackgroundProgressTrackerWithBar* pSub = GetSubProgress();
    // Reset before the bar is switched on, so that it does not appear with the previous pass's
    // position.
    pSub->Reset();
    SetShowSubProgress(true);
    return pSub;
}

bmBackgroundProgressTrackerWithBar* bmMultiProgressTracker::GetCohortProgress(int32_t iCohort) const
try {
    // Looked up with find because operator[] would insert an empty entry for an unknown index.
    const auto it = m_cohorts.find(iCohort);
    if (it == m_cohorts.end())
        BmException::Generatef("Cohort tracker (value=%d) is out of range, [0, %d].", kClass, static_cast<int>(iCohort),
                               static_cast<int>(m_cohorts.size()) - 1);
    return it->second.get();
} catch (BmException& e) {
    e.AddCallpath("GetCohortProgress()", kClass);
    throw;
}

std::vector<int32_t> bmMultiProgressTracker::GetCohortsRunning() const
{
    std::vector<int32_t> v;
    for (const auto& [i, p] : m_cohorts) {
        // Read once, so both comparisons see the same value while a worker moves the position.
        const int32_t lPos = p->GetPosition();
        if (lPos > 0 && lPos < 100) v.push_back(i);
    }
    return v;
}
