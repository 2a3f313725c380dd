// Registration of the engine's comparability-ratio interval.
#include "results/bmComparabilityRatioInterval.h"

#include <atomic>

namespace {
// Holds a borrowed pointer: nothing here deletes the object, and lookup returns null until a
// registration has stored one.
std::atomic<const bmComparabilityRatioInterval*> g_pInterval{nullptr};
}

void bmRegisterComparabilityRatioInterval(const bmComparabilityRatioInterval* pInterval) { g_pInterval.store(pInterval); }

const bmComparabilityRatioInterval* bmGetComparabilityRatioInterval() { return g_pInterval.load(); }
