// The state and the simple operations shared by the single-job tracker and the run tracker.
#include "run/bmJobProgressTrackerBase.h"

// Holds one job's progress so that a computing thread can write it while a window reads it.
// ResetState stores the starting values and then builds the sub progress from them through
// NewSubTracker, which passes down a pointer to this tracker's cancelled flag, so one cancel is
// seen at both levels. StepBy moves the position by compare-and-exchange, and the process text
// goes through the mutex instead. The destructor swallows exceptions because one that left it
// would end the program.
bmJobProgressTrackerBase::~bmJobProgressTrackerBase()
{
    // Sub-interfaces handed out by AcquireSubProgressInterface are released
    // here: the base tracker only frees its list.
    try {
        ReleaseAllSubProgressInterfaces();
    } catch (...) {
    }
}

void bmJobProgressTrackerBase::ResetState()
{
    m_lMaximum.store(100);
    m_lMinimum.store(1);
    m_lPosition.store(1);
    m_lStep.store(1);
    m_bCancelled.store(false);
    m_bExceptionThrown.store(false);
    m_bIgnoreSubProgress.store(false);
    m_lSubMaximum.store(100);
    m_lSubMinimum.store(0);
    m_lSubPosition.store(0);
    // Must come last: NewSubTracker reads the sub-range and sub position stored just above.
    m_pSubProgress = NewSubTracker();
}

std::unique_ptr<bmBackgroundProgressTrackerWithBar> bmJobProgressTrackerBase::NewSubTracker()
{
    return std::make_unique<bmBackgroundProgressTrackerWithBar>(this, GetSubrangeMinimum(), GetSubrangeMaximum(),
                                                                m_lSubPosition.load(), &m_bCancelled);
}

void bmJobProgressTrackerBase::StepBy(int32_t lSteps)
{
    int32_t lOld = m_lPosition.load();
    for (;;) {
        // Summed in 64 bits so that a position near the int32 limit cannot wrap. With maximum 100
        // and position 98, a step of 5 gives 103 and is dropped whole, not cut to 100.
        const int64_t lNew = static_cast<int64_t>(lOld) + lSteps;
        if (lNew > m_lMaximum.load()) return;
        // A failed exchange reloads lOld with the current position, so the next turn adds to what
        // another worker has stored.
        if (m_lPosition.compare_exchange_weak(lOld, static_cast<int32_t>(lNew))) return;
    }
}

void bmJobProgressTrackerBase::StepIt() { SetPosition(GetPosition() + GetStep()); }

void bmJobProgressTrackerBase::SetProcessText(const char* text)
{
    BmLock lock(GetMutex());
    m_sProcessText = text;
}

BmString bmJobProgressTrackerBase::GetProcessText() const
{
    BmLock lock(const_cast<bmJobProgressTrackerBase*>(this)->GetMutex());
    return m_sProcessText;
}

void bmJobProgressTrackerBase::SetRange(int32_t lMinimum, int32_t lMaximum)
{
    SetMinimum(lMinimum);
    SetMaximum(lMaximum);
}

void bmJobProgressTrackerBase::ReleaseSubProgressInterface(BmProgressInterface* pInterface)
try {
    if (pInterface != nullptr && pInterface == GetSubProgress()) return;
    BmProgressTracker::ReleaseSubProgressInterface(pInterface);
} catch (BmException& e) {
    e.AddCallpath("ReleaseSubProgressInterface", m_sClass);
    throw;
}

void bmJobProgressTrackerBase::DisposeOfOldSubProgressInterface(BmProgressInterface* pOldInterface)
try {
    if (pOldInterface == nullptr)
        BmException::Generate("null pointer: pOldInterface", "DisposeOfOldSubProgressInterface");
    // Ownership and type are both checked before anything is changed, since the object is deleted
    // at the end.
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
    e.AddCallpath("DisposeOfOldSubProgressInterface", m_sClass);
    throw;
}
