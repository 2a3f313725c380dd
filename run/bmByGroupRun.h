// bmByGroupRun: one task per by-group on the worker pool, results through the registry to one ordered writer thread.
#pragma once

#include "foundation/BmException.h"
#include "foundation/BmProgressInterface.h"
#include "results/bmCalcDataHandler.h"
#include "run/ResultRegistry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// Seconds since 1970 for the run's wall-clock slots; tests pass a fixed clock
// so that two runs give byte-identical files.
using bmRunClock = std::function<double()>;
bmRunClock bmSystemRunClock();

// The work of one by-group task, created on the worker that runs it.
class bmByGroupJob {
public:
    virtual ~bmByGroupJob() = default;
    // Called under the run mutex: reads the next by-group of the input and
    // prepares its data. Returns the cohort index read, -1 when nothing was read
    // (the run is cancelled). Any failure here means the input itself is broken
    // and ends the run with its message.
    virtual int32_t Read() = 0;
    // Fits the by-group that Read returned; outside the run mutex.
    virtual std::unique_ptr<bmCalcDataHandler> Fit(int32_t iCohort) = 0;
    // The record of a by-group whose fit failed: the cohort stored as unusable
    // with the failure's message.
    virtual std::unique_ptr<bmCalcDataHandler> Unusable(int32_t iCohort, const BmException& failure) = 0;
    // Progress units that the registered by-group adds to the run tracker.
    virtual int32_t GetProgressUnits() const { return 1000; }
    // Frees the per-by-group working data; called once on every path.
    virtual void Release() noexcept {}
};

// What a run plugs into the scheduler.
class bmByGroupRunSteps {
public:
    virtual ~bmByGroupRunSteps() = default;
    virtual std::unique_ptr<bmByGroupJob> CreateJob(int32_t iTask) = 0;
    // On the writer thread, strictly in cohort order 0, 1, 2, ...
    virtual void Store(bmCalcDataHandler& record) = 0;
};

struct bmByGroupRunSettings {
    uint32_t lRunId = 0;
    // Tasks to queue and records the writer stores (cohort keys 0 .. n-1).
    int32_t lNumTasks = 0;
    int32_t lNumRecords = 0;
    int16_t nThreads = 9999;
    // 0: the system's hardware concurrency.
    unsigned int uHardware = 0;
    // How often the writer rechecks an outside cancellation while it waits.
    std::chrono::milliseconds writerRecheck{20};
};

class bmByGroupRun {
public:
    // pTracker: read for cancellation, advanced per registered by-group and
    // given "Canceling..." texts. fnCancel: sets the run's cancelled flag (a
    // failing task stops the whole run through it); may be empty.
    bmByGroupRun(const bmByGroupRunSettings& settings, bmByGroupRunSteps* pSteps, BmProgressInterface* pTracker,
                 std::function<void()> fnCancel, ResultRegistry* pRegistry = nullptr);
    bmByGroupRun(const bmByGroupRun&) = delete;
    bmByGroupRun& operator=(const bmByGroupRun&) = delete;

    // Queues the tasks, runs the pool and the writer, joins the writer on every
    // path. Returns whether the run was not cancelled by the time every task had
    // ended. A cancelled or failed run leaves none of its records in the
    // registry. A stored run error (broken input, a failed write) is raised
    // after the writer has been joined.
    bool Execute();

    bool GetHasRunError() const;
    BmException GetRunError() const;
    int32_t GetNumStored() const { return m_lStored.load(); }
    int32_t GetNumWorkers() const { return m_lWorkers; }

private:
    class WriterThread;
    void RunTask(int32_t iTask);
    void WriterLoop();
    void SetRunError(const BmException& e);
    bool StopRequested() const;

    bmByGroupRunSettings m_settings;
    bmByGroupRunSteps* m_pSteps;
    BmProgressInterface* m_pTracker;
    std::function<void()> m_fnCancel;
    ResultRegistry* m_pRegistry;
    std::atomic<bool> m_bStop{false};
    std::atomic<int32_t> m_lStored{0};
    int32_t m_lWorkers = 0;
    mutable std::mutex m_errorMutex;
    bool m_bHasError = false;
    BmException m_runError;
};
