// bmMultiProgressTracker: the tracker of an analysis run, with one cohort tracker per by-group and the run's cancelled flag.
#pragma once

#include "run/bmBackgroundProgressTrackerWithBar.h"
#include "run/bmJobProgressTrackerBase.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Written by the run's worker, the pool's workers, the writer and the engine;
// read by the window's timer (the shared base gives the locking). The map of
// cohort trackers is built before a run and only looked up during it.
class bmMultiProgressTracker : public bmJobProgressTrackerBase {
public:
    explicit bmMultiProgressTracker(int32_t lNumCohorts = 0);
    ~bmMultiProgressTracker() override;

    // A new cohort tracker on the sub-range each time; the caller's to register or free.
    BmProgressInterface* GenerateNewSubProgressInterface() override;
    // The run's nested work (the comparison pass) reports on the tracker that the window
    // shows in its secondary bar: acquiring it sets it back to its start and switches that
    // bar on. It stays the tracker's own (never replaced while the window reads it).
    BmProgressInterface* AcquireSubProgressInterface() override;

    // Re-initialises the tracker and replaces the cohort trackers by n new ones
    // (range 0 .. 100, position 0); call only while no run uses it.
    void SetNumOfCohorts(int32_t lNumCohorts);
    int32_t GetNumOfCohorts() const { return static_cast<int32_t>(m_cohorts.size()); }
    bmBackgroundProgressTrackerWithBar* GetCohortProgress(int32_t iCohort) const;
    // Ascending cohort indices whose position lies strictly between 0 and 100.
    std::vector<int32_t> GetCohortsRunning() const;
    bool ShowSubProgress() const { return m_bShowSubProgress.load(); }
    void SetShowSubProgress(bool b) { m_bShowSubProgress.store(b); }

private:
    void reset(int32_t lNumCohorts);

    std::atomic<bool> m_bShowSubProgress{false};
    std::map<int32_t, std::unique_ptr<bmBackgroundProgressTrackerWithBar>> m_cohorts;
};
