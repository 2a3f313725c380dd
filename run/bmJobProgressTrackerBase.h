// bmJobProgressTrackerBase: what the single-job tracker and the run tracker share: range, position, flags, process text
// and one sub progress.
#pragma once

#include "foundation/BmProgressTracker.h"
#include "foundation/BmString.h"
#include "run/bmBackgroundProgressTrackerWithBar.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The computing thread moves the position and replaces the process text while
// the window's timer reads them: position, range and flags are atomics (the
// position may be advanced from several workers at once), the text is replaced
// and read under the tracker's mutex and handed out as a copy. The window's
// Cancel sets the cancelled flag; every cohort tracker made here reads that
// same flag through its pointer.
class bmJobProgressTrackerBase : public BmProgressTracker {
public:
    ~bmJobProgressTrackerBase() override;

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
    // The tracker's own sub progress (the one its window shows) is never released: it
    // lives as long as the tracker. Others go as the base tracker releases them.
    void ReleaseSubProgressInterface(BmProgressInterface* pInterface) override;

    bmBackgroundProgressTrackerWithBar* GetSubProgress() const { return m_pSubProgress.get(); }
    BmString GetProcessText() const;
    void SetIsCancelled(bool bCancelled) { m_bCancelled.store(bCancelled); }
    bool GetExceptionThrown() const { return m_bExceptionThrown.load(); }
    void SetExceptionThrown(bool b) { m_bExceptionThrown.store(b); }
    const std::atomic<bool>* GetCancelPointer() const { return &m_bCancelled; }
    int32_t GetSubPosition() const { return m_lSubPosition.load(); }

protected:
    bmJobProgressTrackerBase() = default;
    // Back to the construction state (100, 1, 1, step 1, flags off, sub-range
    // 0 .. 100 at 0) with a new sub progress on these terms.
    void ResetState();
    // A new cohort tracker under this one: sub-range, sub position, this cancelled flag.
    std::unique_ptr<bmBackgroundProgressTrackerWithBar> NewSubTracker();
    void ReplaceSubProgress(std::unique_ptr<bmBackgroundProgressTrackerWithBar> p) { m_pSubProgress = std::move(p); }
    const char* m_sClass = "bmJobProgressTrackerBase";

private:
    std::atomic<int32_t> m_lMaximum{100};
    std::atomic<int32_t> m_lMinimum{1};
    std::atomic<int32_t> m_lPosition{1};
    std::atomic<int32_t> m_lStep{1};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bExceptionThrown{false};
    BmString m_sProcessText;
    std::unique_ptr<bmBackgroundProgressTrackerWithBar> m_pSubProgress;
    std::atomic<int32_t> m_lSubMaximum{100};
    std::atomic<int32_t> m_lSubMinimum{0};
    std::atomic<int32_t> m_lSubPosition{0};
    std::atomic<bool> m_bIgnoreSubProgress{false};
};
