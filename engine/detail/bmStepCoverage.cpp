// bmStepCoverage: the share of a step's planned placements covered, as the cohort bar's position.
#include "engine/detail/bmStepCoverage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bm_engine_detail {

namespace {
// Fine places to one percent, so that place / kFine gives back the whole percent.
constexpr int64_t kFine = BmBackgroundProgressTracker::kFinePerPosition;
}

int64_t FinePlace(double dPercent)
{
    // The whole percents exactly as truncation gives them, as the position always had them; the
    // hundredths from the product, clamped below the next whole percent, where a product that
    // rounds up (64.999999999999 × 100 = 6500) would otherwise reach it.
    const auto whole = static_cast<int64_t>(std::trunc(dPercent));
    const auto place = static_cast<int64_t>(std::trunc(dPercent * static_cast<double>(kFine)));
    // For 64.999999999999 whole is 64 and place is 6500; the range 6400 to 6499 brings it back to
    // 6499, which still divides to 64.
    return std::clamp(place, whole * kFine, whole * kFine + kFine - 1);
}

// An end below the start becomes an empty span at dFrom. m_shown begins at the start's place, so
// the tracker is first told of a place beyond it.
StepCoverage::StepCoverage(BmProgressInterface* pTracker, double dFrom, double dTo)
    : m_pTracker(pTracker), m_pFine(dynamic_cast<BmBackgroundProgressTracker*>(pTracker)), m_dFrom(dFrom),
      m_dTo(std::max(dFrom, std::min(100.0, dTo))), m_shown(FinePlace(dFrom))
{
}

void StepCoverage::Covered(int64_t pairs)
{
    // fetch_add returns the count before this call, hence the second addition. Counting comes
    // ahead of the checks below, so pairs covered before anything is planned still enter later
    // shares.
    const int64_t covered = m_covered.fetch_add(pairs, std::memory_order_relaxed) + pairs;
    const int64_t planned = m_planned.load(std::memory_order_relaxed);
    if (m_pTracker == nullptr || planned <= 0) return;
    // Covered pairs can pass the planned ones, so the share stops at 1 and the bar at the step's
    // end. In a span from 20 to 30, 1 pair of 4 gives 22.5 percent, place 2250.
    const double share = std::min(1.0, static_cast<double>(covered) / static_cast<double>(planned));
    const int64_t place = FinePlace(m_dFrom + (m_dTo - m_dFrom) * share);
    // This look without the lock spares the mutex for calls that would not move the bar. The look
    // is repeated under the lock, because another thread may have shown a higher place in between.
    if (place <= m_shown.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t before = m_shown.load(std::memory_order_relaxed);
    if (place <= before) return;
    m_shown.store(place, std::memory_order_relaxed);
    // A tracker without a fine position hears only of a new whole percent: going from 2250 to 2290
    // leaves it at 22 without a call.
    if (m_pFine != nullptr)
        m_pFine->SetFinePosition(place);
    else if (place / kFine > before / kFine)
        m_pTracker->SetPosition(static_cast<int32_t>(place / kFine));
}

void MoveBarTo(BmProgressInterface* pTracker, double dPercent)
{
    if (pTracker == nullptr) return;
    const int64_t place = FinePlace(std::min(100.0, dPercent));
    if (auto* pFine = dynamic_cast<BmBackgroundProgressTracker*>(pTracker))
        pFine->SetFinePosition(place);
    else
        pTracker->SetPosition(static_cast<int32_t>(place / kFine));
}

void StepPlan::Plan(std::vector<double> work, double dEnd)
{
    m_work = std::move(work);
    // The negated comparison also catches a value that is not a number. One such value, or an
    // infinite one, would spoil the sum that every share is divided by.
    for (double& w : m_work)
        if (!(w >= 0.0) || !std::isfinite(w)) w = 0.0;
    m_end = dEnd;
    m_step = 0;
    m_from = 0.0;
    SpanCurrent();
}

void StepPlan::Reckon(size_t step, double work)
{
    if (step < m_step || step >= m_work.size()) return;
    m_work[step] = std::isfinite(work) && work >= 0.0 ? work : 0.0;
    SpanCurrent();
}

// Sets only the end of the step under way; its start stays put while steps remain. With work 1, 2,
// 3 and an end of 90, the first step gets 1/6 and ends at 15, the second gets 2/5 of the remaining
// 75 and ends at 45, and the last ends at 90.
void StepPlan::SpanCurrent()
{
    if (m_step >= m_work.size()) {
        m_from = m_to = std::max(m_from, m_end);
        return;
    }
    // The last step takes all that is left, so that the steps end at m_end exactly.
    if (m_step + 1 == m_work.size()) {
        m_to = m_end;
        return;
    }
    double rest = 0.0;
    for (size_t i = m_step; i < m_work.size(); ++i) rest += m_work[i];
    // Without any work left to weigh by, the remaining steps share equally, which also avoids
    // dividing by zero.
    const double share = rest > 0.0 ? m_work[m_step] / rest : 1.0 / static_cast<double>(m_work.size() - m_step);
    m_to = std::min(m_end, m_from + (m_end - m_from) * share);
}

void StepPlan::Next(BmProgressInterface* pTracker)
{
    if (m_step < m_work.size()) {
        // The bar goes to the end of the span even if the searches covered fewer pairs than
        // planned, so the next step starts from a place already shown.
        MoveBarTo(pTracker, m_to);
        m_from = m_to;
        ++m_step;
    }
    SpanCurrent();
}

void StepPlan::SkipTo(size_t step)
{
    for (size_t i = m_step; i < step && i < m_work.size(); ++i) m_work[i] = 0.0;
    while (m_step < step && m_step < m_work.size()) {
        // A step passed over has an empty span and, unlike in Next, no tracker is moved. m_from
        // stays, so the steps that remain divide everything from there to m_end.
        m_to = m_from;
        ++m_step;
    }
    SpanCurrent();
}

double SelectionStepWork(int64_t placements, int64_t sets)
{
    return static_cast<double>(std::max<int64_t>(sets, 0)) * std::cbrt(static_cast<double>(std::max<int64_t>(placements, 0)));
}

std::pair<double, double> PermutationTestWork(int32_t kNull, int32_t kAlt, int32_t kMax, int32_t d, int64_t sets,
                                              const PlacementCounter& placements)
{
    const auto work = [&](int32_t k) { return SelectionStepWork(placements(k), sets); };
    // Once kAlt is below kMax, kNull 0 and kAlt 2 with d = 1 give the work of 0 and of 1
    // bendmarks. With kAlt still at a kMax of 3, d = 1 averages 1 and 0 for the null search, and 3
    // and 2 for the other.
    if (kAlt < kMax) return {work(kNull), work(kAlt - d)};
    return {(work(kNull + d) + work(kNull)) / 2.0, (work(kAlt) + work(kAlt - d)) / 2.0};
}

SelectionSteps SelectionStepsWork(const SelectionStepCounts& counts, const PlacementCounter& placements)
{
    SelectionSteps steps;
    std::vector<double>& work = steps.work;
    for (int32_t k = counts.kMin; k <= counts.kMax; ++k) work.push_back(SelectionStepWork(placements(k), 1));
    // The observed data is one of the sets, so fewer than two leaves nothing to compare it with
    // and no test steps are planned.
    if (counts.permutationSets >= 2) {
        for (int32_t d = 0; d < counts.kMax - counts.kMin; ++d) {
            const auto [null, alt] =
                PermutationTestWork(counts.kMin, counts.kMax, counts.kMax, d, counts.permutationSets, placements);
            work.push_back(null);
            work.push_back(alt);
        }
    }
    // With kMin 0 and kMax 3 there are 4 fits and 3 tests of two steps each, so the intervals
    // begin at step 10.
    steps.firstInterval = work.size();
    if (counts.quantileIntervals) {
        for (int32_t k = counts.finalModelOnly ? counts.kMax : counts.kMin; k <= counts.kMax; ++k)
            work.push_back(SelectionStepWork(placements(k), counts.resamples));
    }
    return steps;
}

void ReckonPermutationTests(StepPlan& plan, int32_t kNull, int32_t kAlt, int32_t kMax, int64_t sets,
                            const PlacementCounter& placements)
{
    // The step under way must be the null search of the coming test, since each test takes two
    // steps counted from here.
    const size_t first = plan.Current();
    for (int32_t d = 0; d < kAlt - kNull; ++d) {
        const auto [null, alt] = PermutationTestWork(kNull, kAlt, kMax, d, sets, placements);
        plan.Reckon(first + 2 * static_cast<size_t>(d), null);
        plan.Reckon(first + 2 * static_cast<size_t>(d) + 1, alt);
    }
}

// m_coverage is declared before m_scope, so it exists when its address is handed over and outlives
// the scope that holds it.
StepCoverageScope::StepCoverageScope(BmProgressInterface* pTracker, double dFrom, double dTo)
    : m_coverage(pTracker, dFrom, dTo), m_scope(pTracker != nullptr ? &m_coverage : nullptr)
{
}

}  // namespace bm_engine_detail
