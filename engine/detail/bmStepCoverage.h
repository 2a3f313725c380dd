// bmStepCoverage: a cohort's bar moved through one step of its selection as the step's searches cover their placements.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/BmProgressInterface.h"
#include "foundation/BmProgressTracker.h"
#include "models/SearchPath.h"

namespace bm_engine_detail {

// The bar stands at `from` percent when the step begins and reaches `to` when it ends; in
// between it follows the share of the planned (placement, response) pairs covered, truncated
// to whole percents for the tracker's position and to hundredths of a percent for its fine
// position, where the tracker carries one (a step is a few percent of the bar, and the
// longest searches cover a percent in half a minute, so that whole percents leave the bar
// standing). A search of many minutes then moves the bar as it goes, not only at its end. The
// whole positions are the ones the tracker got before it had a fine position. The position
// never goes back: a step whose searches plan one after the other covers its first search's
// pairs against that plan alone, and the later plans hold the bar until they have caught up.
// Searches cover from the helpers' threads too: the count is an atomic and the bar is moved
// under a lock, so a lower position never overwrites a higher one.
class StepCoverage final : public bm_models::SearchCoverage {
public:
    StepCoverage(BmProgressInterface* pTracker, double dFrom, double dTo);

    void Planned(int64_t pairs) override { m_planned.fetch_add(pairs, std::memory_order_relaxed); }
    void Covered(int64_t pairs) override;

private:
    BmProgressInterface* m_pTracker;
    // The same tracker where it carries a fine position, else null.
    BmBackgroundProgressTracker* m_pFine;
    const double m_dFrom;
    const double m_dTo;
    std::atomic<int64_t> m_planned{0};
    std::atomic<int64_t> m_covered{0};
    // In hundredths of a percent.
    std::atomic<int64_t> m_shown;
    std::mutex m_mutex;
};

// The bar's place at `dPercent` in hundredths of a percent: the whole percents as truncation
// gives them, and the hundredths below the next.
int64_t FinePlace(double dPercent);

// The step's coverage given to the searches started on this thread for the scope's life; no
// coverage where there is no tracker.
class StepCoverageScope {
public:
    StepCoverageScope(BmProgressInterface* pTracker, double dFrom, double dTo);
    StepCoverageScope(const StepCoverageScope&) = delete;
    StepCoverageScope& operator=(const StepCoverageScope&) = delete;

private:
    StepCoverage m_coverage;
    bm_models::SearchCoverageScope m_scope;
};

}  // namespace bm_engine_detail
