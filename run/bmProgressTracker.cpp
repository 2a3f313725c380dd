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

BmProgressInterface* bmProgressTracker::GenerateNewSubProgressInterface()
try {
    // The new tracker is complete before the old one is destroyed, so a throw while building it
    // keeps the old one. Afterwards, pointers to the old one are dangling.
    ReplaceSubProgress(NewSubTracker());
    return GetSubProgress();
} catch (BmException& e) {
    e.AddCallpath("GenerateNewSubProgressInterface", kClass);
    throw;
}
