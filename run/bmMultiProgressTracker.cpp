// The run tracker and its cohort trackers.
#include "run/bmMultiProgressTracker.h"

namespace {
const char* const kClass = "bmMultiProgressTracker";
}

bmMultiProgressTracker::bmMultiProgressTracker(int32_t lNumCohorts)
{
    reset(lNumCohorts);
}

bmMultiProgressTracker::~bmMultiProgressTracker()
{
    // Sub-interfaces handed out by AcquireSubProgressInterface are released
    // here: the base tracker only frees its list.
    try {
        ReleaseAllSubProgressInterfaces();
    } catch (...) {
    }
}

void bmMultiProgressTracker::reset(int32_t lNumCohorts)
{
    m_lMaximum.store(100);
    m_lMinimum.store(1);
    m_lPosition.store(1);
    m_lStep.store(1);
    m_bCancelled.store(false);
    m_bExceptionThrown.store(false);
    m_bShowSubProgress.store(false);
    m_bIgnoreSubProgress.store(false);
    m_lSubMaximum.store(100);
    m_lSubMinimum.store(0);
    m_lSubPosition.store(0);
    m_cohorts.clear();
    for (int32_t i = 0; i < lNumCohorts; ++i)
        m_cohorts[i] = std::make_unique<bmBackgroundProgressTrackerWithBar>(this, 0, 100, 0, &m_bCancelled);
    m_pSubProgress = std::make_unique<bmBackgroundProgressTrackerWithBar>(this, m_lSubMinimum.load(),
                                                                         m_lSubMaximum.load(),
                                                                         m_lSubPosition.load(), &m_bCancelled);
}

void bmMultiProgressTracker::SetNumOfCohorts(int32_t lNumCohorts)
try {
    if (lNumCohorts < 0)
        BmException::Generatef("Number of cohorts (value=%d) must not be negative.", kClass,
                               static_cast<int>(lNumCohorts));
    reset(lNumCohorts);
} catch (BmException& e) {
    e.AddCallpath("SetNumOfCohorts()", kClass);
    throw;
}

void bmMultiProgressTracker::StepBy(int32_t lSteps)
{
    int32_t lOld = m_lPosition.load();
    for (;;) {
        const int64_t lNew = static_cast<int64_t>(lOld) + lSteps;
        if (lNew > m_lMaximum.load()) return;
        if (m_lPosition.compare_exchange_weak(lOld, static_cast<int32_t>(lNew))) return;
    }
}

void bmMultiProgressTracker::StepIt()
{
    SetPosition(GetPosition() + GetStep());
}

void bmMultiProgressTracker::SetProcessText(const char* text)
{
    BmLock lock(GetMutex());
    m_sProcessText = text;
}

BmString bmMultiProgressTracker::GetProcessText() const
{
    BmLock lock(const_cast<bmMultiProgressTracker*>(this)->GetMutex());
    return m_sProcessText;
}

void bmMultiProgressTracker::SetRange(int32_t lMinimum, int32_t lMaximum)
{
    SetMinimum(lMinimum);
    SetMaximum(lMaximum);
}

void bmMultiProgressTracker::DisposeOfOldSubProgressInterface(BmProgressInterface* pOldInterface)
try {
    if (pOldInterface == nullptr) BmException::Generate("null pointer: pOldInterface", "DisposeOfOldSubProgressInterface");
    if (!IsSubProgress(pOldInterface))
        BmException::Generate("pOldInterface not owned; can't dispose of it", "DisposeOfOldSubProgressInterface");
    auto* pOld = dynamic_cast<BmBackgroundProgressTracker*>(pOldInterface);
    if (pOld == nullptr)
        BmException::Generate("pOldInterface is not of type BmBackgroundProgressTracker",
                              "DisposeOfOldSubProgressInterface");
    pOld->ReleaseAllSubProgressInterfaces();
    pOld->SetSuper(nullptr);
    pOld->SetPosition(pOld->GetMinimum());
    pOld->SetIgnoreSubProgress(false);
    delete pOld;
} catch (BmException& e) {
    e.AddCallpath("DisposeOfOldSubProgressInterface", kClass);
    throw;
}

BmProgressInterface* bmMultiProgressTracker::GenerateNewSubProgressInterface()
try {
    return new bmBackgroundProgressTrackerWithBar(this, GetSubrangeMinimum(), GetSubrangeMaximum(),
                                                  m_lSubPosition.load(), &m_bCancelled);
} catch (BmException& e) {
    e.AddCallpath("GenerateNewSubProgressInterface", kClass);
    throw;
}

bmBackgroundProgressTrackerWithBar* bmMultiProgressTracker::GetCohortProgress(int32_t iCohort) const
try {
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
        const int32_t lPos = p->GetPosition();
        if (lPos > 0 && lPos < 100) v.push_back(i);
    }
    return v;
}
