// bmStepCoverage: a cohort's bar moved through one step of its selection as the step's searches cover their placements.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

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

// Moves the tracker's bar to `dPercent` (at most 100): the fine position where the tracker
// carries one (which never goes back), else the whole percent that truncation gives.
void MoveBarTo(BmProgressInterface* pTracker, double dPercent);

// The bar's spans of the steps of a cohort's selection. Each step gets a share of what is left
// of the bar in proportion to its work as reckoned before it runs (SelectionStepWork), over the
// work of the steps still to come; the last step ends at kStepsEnd, which leaves the rest of the
// bar to what no step counts. A step's work may be reckoned anew until it begins (a permutation
// test's pair of models, the final model, are known only then): the bar's place is never
// revised, only how the rest of it is divided, so the bar never goes back and each step ends
// exactly where its span, fixed when it began, ends.
class StepPlan {
public:
    // Where the steps' spans end, in percent: 100 / (1 + the share kept back for the finish).
    static double StepsEnd(double dFinishShare) { return 100.0 / (1.0 + dFinishShare); }

    // The steps in the order they run with their work (non-negative; the steps share equally
    // where it is all 0), ending at dEnd percent; the first step's span begins at 0.
    void Plan(std::vector<double> work, double dEnd);
    // Step `step` reckoned anew; ignored for a step already ended. The span of the step under
    // way moves with it (its share of the rest), so a step's work and the work after it are
    // reckoned anew only before its searches begin.
    void Reckon(size_t step, double work);
    size_t Current() const { return m_step; }
    size_t Steps() const { return m_work.size(); }
    // The span of the step under way, in percent (both at dEnd once every step has ended).
    double From() const { return m_from; }
    double To() const { return m_to; }
    // Ends the step under way and moves the tracker (may be null) to its end.
    void Next(BmProgressInterface* pTracker);
    // Passes over the steps from the one under way up to `step` (not included), which do not
    // run (no permutation test after an exact fit): they get no share, and the steps after them
    // share the rest of the bar.
    void SkipTo(size_t step);

private:
    void SpanCurrent();

    std::vector<double> m_work;
    double m_end = 100.0;
    size_t m_step = 0;
    double m_from = 0.0;
    double m_to = 0.0;
};

// The work of a selection step, in the units the bar divides: the data sets its searches take
// times the cube root of the placements each set is searched over. The pairs themselves (sets
// times placements, what the exhaustive path works out) mislead: the pruned searches evaluate
// a smaller share of the placements the more there are, so that one set's search takes about
// 3 times as long for each bendmark more (1.4 to 3.5 times measured, 80 and 120 points, up to 7
// bendmarks) while its placements grow 7 to 25 times, whose cube roots are 1.9 to 2.9; weighed
// by the pairs, the largest model's step took nearly all of the bar.
double SelectionStepWork(int64_t placements, int64_t sets);

// The placements of k bendmarks, as a cohort's grid gives them.
using PlacementCounter = std::function<int64_t(int32_t k)>;

// The work of the two searches (kNull's, then kAlt's) of the permutation test d tests after the
// one of kNull against kAlt (d = 0: that test). The sequence's next tests are unknown: each
// raises kNull or lowers kAlt by one, as its outcome is. Until a test has lowered kAlt below
// kMax, each search is reckoned as the mean of the two extremes, every test from here on
// raising kNull or every one lowering kAlt; once one has, as every one lowering kAlt, as a
// test that found no more bendmarks than kNull against kAlt seldom finds them against a
// smaller kAlt.
std::pair<double, double> PermutationTestWork(int32_t kNull, int32_t kAlt, int32_t kMax, int32_t d, int64_t sets,
                                              const PlacementCounter& placements);

// What a cohort's selection runs, for its step plan.
struct SelectionStepCounts {
    int32_t kMin = 0;
    int32_t kMax = 0;
    int64_t permutationSets = 0;    // the data sets of each permutation test (observed included); 0: no tests
    bool quantileIntervals = false; // resampled intervals
    bool finalModelOnly = false;    // of the final model only, else of every model
    int64_t resamples = 0;
};

// The work of every step of the selection in the order they run: the data's fit of each k from
// kMin to kMax; two searches (kNull's, then kAlt's) for each of the kMax - kMin permutation
// tests, reckoned from the first (kMin against kMax) by PermutationTestWork; the resampled
// intervals of each model, or of the final model, reckoned as kMax's (its step is the last, so
// that the reckoning only divides the bar before it, and rather gives the final model too much
// than too little: a step given too little of the bar leaves it standing).
struct SelectionSteps {
    std::vector<double> work;
    size_t firstInterval = 0;  // the step of the first resampled intervals (work.size() without)
};
SelectionSteps SelectionStepsWork(const SelectionStepCounts& counts, const PlacementCounter& placements);

// The permutation tests from the one of kNull against kAlt on (kAlt - kNull of them, the first
// beginning at the plan's step under way) reckoned anew once that test's pair is known.
void ReckonPermutationTests(StepPlan& plan, int32_t kNull, int32_t kAlt, int32_t kMax, int64_t sets,
                            const PlacementCounter& placements);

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
