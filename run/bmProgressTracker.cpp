// The single-job tracker.
#include "run/bmProgressTracker.h"

namespace {
const char* const kClass = "bmProgressTracker";
}

bmProgressTracker::bmProgressTracker()
{
    m_sClass = kClass;
    ResetState();
}

bmProgressTracker::~bmProgressTracker() = default;

BmProgressInterface* bmProgressTracker::AcquireSubProgressInterface() { return GetSubProgress(); }

void bmProgressTracker::ReleaseSubProgressInterface(BmProgressInterface* pInterface)
try {
    if (pInterface != nullptr && pInterface == GetSubProgress()) return;
    bmJobProgressTrackerBase::ReleaseSubProgressInterface(pInterface);
} catch (BmException& e) {
    e.AddCallpath("ReleaseSubProgressInterface", kClass);
    throw;
}

BmProgressInterface* bmProgressTracker::GenerateNewSubProgressInterface()
try {
    ReplaceSubProgress(NewSubTracker());
    return GetSubProgress();
} catch (BmException& e) {
    e.AddCallpath("GenerateNewSubProgressInterface", kClass);
    throw;
}
