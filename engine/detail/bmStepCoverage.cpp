// bmStepCoverage: the share of a step's planned placements covered, as the cohort bar's position.
#include "engine/detail/bmStepCoverage.h"

#include <algorithm>
#include <cmath>

namespace bm_engine_detail {

namespace {
constexpr int64_t kFine = BmBackgroundProgressTracker::kFinePerPosition;
}

int64_t FinePlace(double dPercent)
{
    // The whole percents exactly as truncation gives them, as the position always had them; the
    // hundredths from the product, clamped below the next whole percent, where a product that
    // rounds up (64.999999999999 × 100 = 6500) would otherwise reach it.
    const auto whole = static_cast<int64_t>(std::trunc(dPercent));
    const auto place = static_cast<int64_t>(std::trunc(dPercent * static_cast<double>(kFine)));
    return std::clamp(place, whole * kFine, whole * kFine + kFine - 1);
}

StepCoverage::StepCoverage(BmProgressInterface* pTracker, double dFrom, double dTo)
    : m_pTracker(pTracker), m_pFine(dynamic_cast<BmBackgroundProgressTracker*>(pTracker)), m_dFrom(dFrom),
      m_dTo(std::max(dFrom, std::min(100.0, dTo))), m_shown(FinePlace(dFrom))
{
}

void StepCoverage::Covered(int64_t pairs)
{
    const int64_t covered = m_covered.fetch_add(pairs, std::memory_order_relaxed) + pairs;
    const int64_t planned = m_planned.load(std::memory_order_relaxed);
    if (m_pTracker == nullptr || planned <= 0) return;
    const double share = std::min(1.0, static_cast<double>(covered) / static_cast<double>(planned));
    const int64_t place = FinePlace(m_dFrom + (m_dTo - m_dFrom) * share);
    if (place <= m_shown.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t before = m_shown.load(std::memory_order_relaxed);
    if (place <= before) return;
    m_shown.store(place, std::memory_order_relaxed);
    if (m_pFine != nullptr)
        m_pFine->SetFinePosition(place);
    else if (place / kFine > before / kFine)
        m_pTracker->SetPosition(static_cast<int32_t>(place / kFine));
}

StepCoverageScope::StepCoverageScope(BmProgressInterface* pTracker, double dFrom, double dTo)
    : m_coverage(pTracker, dFrom, dTo), m_scope(pTracker != nullptr ? &m_coverage : nullptr)
{
}

}  // namespace bm_engine_detail
