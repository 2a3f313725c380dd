// bmStepCoverage: the share of a step's planned placements covered, as the cohort bar's position.
#include "engine/detail/bmStepCoverage.h"

#include <algorithm>
#include <cmath>

namespace bm_engine_detail {

StepCoverage::StepCoverage(BmProgressInterface* pTracker, double dFrom, double dTo)
    : m_pTracker(pTracker), m_dFrom(dFrom), m_dTo(std::max(dFrom, std::min(100.0, dTo))),
      m_shown(static_cast<int32_t>(std::trunc(dFrom)))
{
}

void StepCoverage::Covered(int64_t pairs)
{
    const int64_t covered = m_covered.fetch_add(pairs, std::memory_order_relaxed) + pairs;
    const int64_t planned = m_planned.load(std::memory_order_relaxed);
    if (m_pTracker == nullptr || planned <= 0) return;
    const double share = std::min(1.0, static_cast<double>(covered) / static_cast<double>(planned));
    const int32_t position = static_cast<int32_t>(std::trunc(m_dFrom + (m_dTo - m_dFrom) * share));
    if (position <= m_shown.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (position <= m_shown.load(std::memory_order_relaxed)) return;
    m_shown.store(position, std::memory_order_relaxed);
    m_pTracker->SetPosition(position);
}

StepCoverageScope::StepCoverageScope(BmProgressInterface* pTracker, double dFrom, double dTo)
    : m_coverage(pTracker, dFrom, dTo), m_scope(pTracker != nullptr ? &m_coverage : nullptr)
{
}

}  // namespace bm_engine_detail
