// BmProgressTracker (nesting of progress interfaces) and BmBackgroundProgressTracker (plain state, no display).
#pragma once

#include "foundation/BmException.h"
#include "foundation/BmMutex.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmVector.h"

#include <atomic>
#include <cstdint>

// Hands out sub-interfaces for nested work and moves its own position inside
// its sub-range as they move. The list of sub-interfaces is guarded by the
// tracker's recursive mutex. Lock order: a position change travels upwards
// (child, then parent); a release goes downwards (parent, then the released
// child's own list). Release a sub-interface only after the work reporting
// through it has stopped. Cancellation is not stored here: the stop states
// are asked of the super, up to the root tracker that keeps the flag.
// Beyond the list operations, the tracker also reads its sub-interfaces'
// percentages under its mutex (a sibling may be added or released by another
// thread meanwhile), so GetPercentDone of any sub-interface must take no lock.
class BmProgressTracker : public BmProgressInterface {
public:
    BmProgressTracker() = default;
    BmProgressTracker(const BmProgressTracker&) = delete;
    BmProgressTracker& operator=(const BmProgressTracker&) = delete;
    // Frees the list without destroying what is still registered in it.
    ~BmProgressTracker() override = default;

    BmProgressInterface* GetProgressInterface() override { return this; }
    const BmProgressInterface* GetProgressInterface() const override { return this; }
    BmProgressInterface* AcquireSubProgressInterface() override;
    void RespondToSubProgressPositionChange(BmProgressInterface* pSub, int32_t lOldPosition,
                                            int32_t lNewPosition, bool bCheck) override;
    void StepByPercent(int16_t nPercent) override;
    void OffsetPosition(int32_t lOffset) override;
    void Reserved2() override {}
    void Reserved3() override {}
    void ReleaseAllSubProgressInterfaces() override;
    void ReleaseSubProgressInterface(BmProgressInterface* pInterface) override;
    void ResetPosition() override;
    void StepBy(int32_t lSteps) override;
    void StepIt() override;
    bool GetIsCancelled() const override;
    bool GetShouldContinue() const override;
    bool GetIsAborted() const override;
    int16_t GetPercentDone() const override;
    bool GetReservedState() const override;
    bool SetPercentDone(int16_t nPercent) override;
    void SetProcessTextEx(const char* text, int32_t lUnused) override;
    void SetSuper(BmProgressInterface* pSuper) override;

    virtual void DisposeOfOldSubProgressInterface(BmProgressInterface* pInterface) = 0;
    virtual BmProgressInterface* GenerateNewSubProgressInterface() = 0;
    virtual BmProgressInterface* GetSubProgressInterface(int32_t iIndex);
    virtual BmProgressInterface* GetSuper() const;
    virtual bool GetIgnoreSubProgress() const = 0;
    virtual bool HasSuper() const;
    virtual bool IsSubProgress(const BmProgressInterface* pInterface);
    virtual BmMutex* GetMutex();
    virtual int32_t GetNumSubProgressInterfaces();

private:
    std::atomic<BmProgressInterface*> m_pSuper{nullptr};
    BmMutex m_mutex;
    BmVector<BmProgressInterface*> m_subInterfaces;
};

// The concrete tracker: a range, a position clamped into it, a sub-range for
// nested work, a step. Fields are atomics because worker threads move them
// while the user interface thread polls them.
//
// Beside its whole positions it carries a fine position in hundredths of one,
// for a bar drawn finer than its positions: a long search that moves the
// position by one in half a minute moves the fine position every few tenths
// of a second. The fine part belongs to the whole position it was set with;
// any other move of the position drops it, so readers of the whole position
// (the interface, the run's bookkeeping) see exactly what they saw before.
class BmBackgroundProgressTracker : public BmProgressTracker {
public:
    static constexpr int64_t kFinePerPosition = 100;

    BmBackgroundProgressTracker() = default;
    // Releases (and so destroys) every sub-interface still registered. A
    // subclass that hands out another kind of sub-interface must release them
    // in its own destructor: by the time this one runs, only this class's
    // disposal is left, and it refuses other kinds.
    ~BmBackgroundProgressTracker() override;

    void Reserved1() override {}
    void ResetPosition() override;
    void StepBy(int32_t lSteps) override;
    void StepIt() override;
    int32_t GetPosition() const override { return m_lPosition.load(); }
    int32_t GetMaximum() const override { return m_lMaximum.load(); }
    int32_t GetMinimum() const override { return m_lMinimum.load(); }
    int32_t GetSubrangeMaximum() const override { return m_lSubrangeMaximum.load(); }
    int32_t GetSubrangeMinimum() const override { return m_lSubrangeMinimum.load(); }
    int32_t GetStep() const override { return m_lStep.load(); }
    void SetMaximum(int32_t lMaximum) override;
    void SetMinimum(int32_t lMinimum) override;
    void SetSecondaryText(const char*) override {}
    void SetPosition(int32_t lPosition) override;
    void SetProcessText(const char*) override {}
    void SetStep(int32_t lStep) override { m_lStep.store(lStep); }
    void SetIgnoreSubProgress(bool bIgnore) override { m_bIgnoreSubProgress.store(bIgnore); }
    void SetSubrangeMaximum(int32_t lMaximum) override;
    void SetSubrangeMinimum(int32_t lMinimum) override;

    void DisposeOfOldSubProgressInterface(BmProgressInterface* pInterface) override;
    BmProgressInterface* GenerateNewSubProgressInterface() override;
    bool GetIgnoreSubProgress() const override { return m_bIgnoreSubProgress.load(); }

    // Moves the position to lFine / kFinePerPosition (through SetPosition, so
    // supers and overrides see the move) when that is above the position, and
    // keeps the rest as the fine part. It only carries the bar forward: a fine
    // position below the one shown is ignored. Called by one writer at a time
    // (the caller's lock); the reader needs none.
    void SetFinePosition(int64_t lFine);
    // The position in hundredths: the fine part while it belongs to the current
    // position, otherwise the position × kFinePerPosition. A reader racing a
    // SetFinePosition sees the old or the new value, or the new whole position's
    // start between them, never less than before.
    int64_t GetFinePosition() const;

protected:
    // Every override that moves the position calls this after the move, so that a fine part
    // of another position is never shown for this one.
    void DropFinePart() { m_lFine.store(kNoFinePart); }

private:
    static constexpr int64_t kNoFinePart = INT64_MIN;
    std::atomic<int64_t> m_lFine{kNoFinePart};
    std::atomic<int32_t> m_lMinimum{0};
    std::atomic<int32_t> m_lMaximum{100};
    std::atomic<int32_t> m_lPosition{0};
    std::atomic<int32_t> m_lSubrangeMinimum{0};
    std::atomic<int32_t> m_lSubrangeMaximum{100};
    std::atomic<int32_t> m_lStep{1};
    std::atomic<bool> m_bIgnoreSubProgress{false};
};

// Formats at most 1023 characters and passes them to the interface.
void SetProcessTextf(BmProgressInterface* pInterface, const char* format, ...) BM_PRINTF_FORMAT(2, 3);
void SetSecondaryTextf(BmProgressInterface* pInterface, const char* format, ...) BM_PRINTF_FORMAT(2, 3);
// SetPosition, then whether the work should go on.
bool SetPositionAndContinue(BmProgressInterface* pInterface, int32_t lPosition);
