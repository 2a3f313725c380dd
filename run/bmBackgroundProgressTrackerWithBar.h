// bmBackgroundProgressTrackerWithBar: the tracker of one cohort of a run, read by the window thread while the engine moves it.
#pragma once

#include "foundation/BmMutex.h"
#include "foundation/BmProgressTracker.h"
#include "foundation/BmString.h"

#include <atomic>
#include <cstdint>

// Its range and position are atomics, so the window's timer reads them without
// a lock while a worker moves them; so is the fine position the window draws the
// bar with (the base's, dropped by every move of the position made here). Cancellation is the owner's flag, read
// through a pointer (null: never cancelled), so setting the run's flag is seen
// by every cohort at once.
class bmBackgroundProgressTrackerWithBar : public BmBackgroundProgressTracker {
public:
    bmBackgroundProgressTrackerWithBar(BmProgressInterface* pSuper, int32_t lMinimum, int32_t lMaximum,
                                       int32_t lPosition, const std::atomic<bool>* pCancelled);
    ~bmBackgroundProgressTrackerWithBar() override;

    void RespondToSubProgressPositionChange(BmProgressInterface* pSub, int32_t lOldPosition, int32_t lNewPosition,
                                            bool bCheck) override;
    void StepBy(int32_t lSteps) override;
    bool GetIsCancelled() const override;
    // The one range of a cohort tracker: the atomics.
    int32_t GetPosition() const override { return m_lPos.load(); }
    int32_t GetMinimum() const override { return m_lMin.load(); }
    int32_t GetMaximum() const override { return m_lMax.load(); }
    void SetMinimum(int32_t lMinimum) override { m_lMin.store(lMinimum); }
    void SetMaximum(int32_t lMaximum) override { m_lMax.store(lMaximum); }
    // Stores the position. Only a nested tracker of another cohort tracker
    // passes its move on to that super; a run's cohort trackers are not
    // registered sub-interfaces of the run tracker.
    void SetPosition(int32_t lPosition) override;
    void SetProcessText(const char* text) override;
    void SetSecondaryText(const char* text) override;
    void SetSuper(BmProgressInterface* pSuper) override;
    BmProgressInterface* GenerateNewSubProgressInterface() override;

    BmString GetProcessText() const;
    BmString GetSecondaryText() const;
    bool GetIsRunning() const;
    void SetIsRunning(bool bRunning);
    // Back to the state after construction.
    void Reset();
    const std::atomic<bool>* GetCancelPointer() const { return m_pCancelled; }

private:
    BmString m_sProcessText;
    BmString m_sSecondaryText;
    mutable BmMutex m_mutex;
    bool m_bRunning = false;
    std::atomic<int32_t> m_lPos{0};
    std::atomic<int32_t> m_lMin{0};
    std::atomic<int32_t> m_lMax{100};
    const std::atomic<bool>* m_pCancelled = nullptr;
    const int32_t m_lInitMin;
    const int32_t m_lInitMax;
    const int32_t m_lInitPos;
};
