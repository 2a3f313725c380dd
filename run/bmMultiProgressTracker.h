// bmMultiProgressTracker: the tracker of an analysis run, with one cohort tracker per by-group and the run's cancelled flag.
#pragma once

#include "foundation/BmProgressTracker.h"
#include "foundation/BmString.h"
#include "run/bmBackgroundProgressTrackerWithBar.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Written by the run's worker, the pool's workers, the writer and the engine;
// read by the window's timer. Position, range and flags are atomics (the
// position is advanced from several workers at once); the process text is
// replaced and read under the tracker's mutex and handed out as a copy. The
// map of cohort trackers is built before a run and only looked up during it.
class bmMultiProgressTracker : public BmProgressTracker {
public:
    explicit bmMultiProgressTracker(int32_t lNumCohorts = 0);
    ~bmMultiProgressTracker() override;

    void Reserved1() override {}
    // Adds n only when the result does not pass the maximum.
    void StepBy(int32_t lSteps) override;
    void StepIt() override;
    bool GetIsCancelled() const override { return m_bCancelled.load(); }
    bool GetIsAborted() const override { return false; }
    int32_t GetPosition() const override { return m_lPosition.load(); }
    int32_t GetMaximum() const override { return m_lMaximum.load(); }
    int32_t GetMinimum() const override { return m_lMinimum.load(); }
    int32_t GetSubrangeMaximum() const override { return m_lSubMaximum.load(); }
    int32_t GetSubrangeMinimum() const override { return m_lSubMinimum.load(); }
    int32_t GetStep() const override { return m_lStep.load(); }
    bool GetReservedState() const override { return false; }
    void SetMaximum(int32_t lMaximum) override { m_lMaximum.store(lMaximum); }
    void SetMinimum(int32_t lMinimum) override { m_lMinimum.store(lMinimum); }
    void SetSecondaryText(const char*) override {}
    // Stores the position as given: no clamp, no notification.
    void SetPosition(int32_t lPosition) override { m_lPosition.store(lPosition); }
    void SetProcessText(const char* text) override;
    void SetRange(int32_t lMinimum, int32_t lMaximum) override;
    void SetStep(int32_t lStep) override { m_lStep.store(lStep); }
    void SetIgnoreSubProgress(bool bIgnore) override { m_bIgnoreSubProgress.store(bIgnore); }
    bool GetIgnoreSubProgress() const override { return m_bIgnoreSubProgress.load(); }
    void SetSubrangeMaximum(int32_t lMaximum) override { m_lSubMaximum.store(lMaximum); }
    void SetSubrangeMinimum(int32_t lMinimum) override { m_lSubMinimum.store(lMinimum); }
    void DisposeOfOldSubProgressInterface(BmProgressInterface* pOldInterface) override;
    BmProgressInterface* GenerateNewSubProgressInterface() override;

    // Re-initialises the tracker and replaces the cohort trackers by n new ones
    // (range 0 .. 100, position 0); call only while no run uses it.
    void SetNumOfCohorts(int32_t lNumCohorts);
    int32_t GetNumOfCohorts() const { return static_cast<int32_t>(m_cohorts.size()); }
    bmBackgroundProgressTrackerWithBar* GetCohortProgress(int32_t iCohort) const;
    // Ascending cohort indices whose position lies strictly between 0 and 100.
    std::vector<int32_t> GetCohortsRunning() const;
    bmBackgroundProgressTrackerWithBar* GetSubProgress() const { return m_pSubProgress.get(); }
    BmString GetProcessText() const;
    void SetIsCancelled(bool bCancelled) { m_bCancelled.store(bCancelled); }
    bool GetExceptionThrown() const { return m_bExceptionThrown.load(); }
    void SetExceptionThrown(bool b) { m_bExceptionThrown.store(b); }
    bool ShowSubProgress() const { return m_bShowSubProgress.load(); }
    void SetShowSubProgress(bool b) { m_bShowSubProgress.store(b); }
    const std::atomic<bool>* GetCancelPointer() const { return &m_bCancelled; }

private:
    void reset(int32_t lNumCohorts);

    std::atomic<int32_t> m_lMaximum{100};
    std::atomic<int32_t> m_lMinimum{1};
    std::atomic<int32_t> m_lPosition{1};
    std::atomic<int32_t> m_lStep{1};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bExceptionThrown{false};
    std::atomic<bool> m_bShowSubProgress{false};
    BmString m_sProcessText;
    std::map<int32_t, std::unique_ptr<bmBackgroundProgressTrackerWithBar>> m_cohorts;
    std::unique_ptr<bmBackgroundProgressTrackerWithBar> m_pSubProgress;
    std::atomic<int32_t> m_lSubMaximum{100};
    std::atomic<int32_t> m_lSubMinimum{0};
    std::atomic<int32_t> m_lSubPosition{0};
    std::atomic<bool> m_bIgnoreSubProgress{false};
};
