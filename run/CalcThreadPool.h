// CalcThreadPool: the fixed set of worker threads that runs the by-group tasks of one run from a filled queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "models/SearchPath.h"

// The queue of one run. All tasks are pushed before the workers start, so a
// worker that finds it empty knows that no work is left.
class CalcTaskQueue {
public:
    using Task = std::function<void()>;

    void Push(Task task);
    bool Empty() const;
    int32_t GetSize() const;
    // False when empty; otherwise moves the front task out.
    bool TryPop(Task& task);

private:
    mutable std::mutex m_mutex;
    std::deque<Task> m_tasks;
    std::condition_variable m_pushed;
};

// A worker that finds the queue empty stays to help: it takes parts of the
// searches of the cohorts still running (bm_models::SearchHelpers) until the
// last of them has ended, so a run of one or a few long cohorts keeps every
// worker busy.
class CalcThreadPool : public bm_models::SearchHelpers {
public:
    CalcThreadPool() = default;
    CalcThreadPool(const CalcThreadPool&) = delete;
    CalcThreadPool& operator=(const CalcThreadPool&) = delete;
    ~CalcThreadPool() override;

    // Workers for a thread setting: the hardware concurrency when the setting
    // is 0 or less, else the smaller of both (compared as 16-bit signed values,
    // as the session stores the setting); at least 1.
    static int32_t WorkerCount(int16_t nSetting, unsigned int uHardware);
    static int32_t WorkerCount(int16_t nSetting);

    void Push(CalcTaskQueue::Task task) { m_queue.Push(std::move(task)); }
    // Runs the queue on WorkerCount(nSetting) workers (uHardware 0: ask the
    // system) and returns when every worker has ended. Tasks are expected to
    // handle their own failures; anything that still escapes one is caught in
    // its worker (a thread must never end by an exception), the worker goes
    // on, and the first such failure is rethrown here after all joins.
    void Start(int16_t nSetting, unsigned int uHardware = 0);
    // Sleeps 200 ms and returns the finished flag.
    bool WaitUntilDone();
    bool IsFinished() const { return m_bFinished.load(); }
    int32_t GetNumWorkersStarted() const { return m_lWorkersStarted; }
    const CalcTaskQueue& GetQueue() const { return m_queue; }

    // The parts of a search of one of this pool's tasks: run on the calling worker and on the
    // idle ones.
    void RunParts(int32_t count, const std::function<void(int32_t)>& part) override;
    // The workers whose own tasks are done: they take the parts of the searches still running.
    int32_t IdleHelpers() const override;

private:
    void WorkerLoop();
    // Runs one part of the front batch; the help lock is held on entry and on return.
    struct PartBatch;
    void RunOnePart(std::unique_lock<std::mutex>& lock);

    std::atomic<bool> m_bFinished{false};
    CalcTaskQueue m_queue;
    std::vector<std::thread> m_workers;
    int32_t m_lWorkersStarted = 0;
    std::mutex m_failureMutex;
    std::exception_ptr m_pFirstFailure;
    // The searches' parts waiting for a worker, and the workers still running tasks.
    mutable std::mutex m_helpMutex;
    std::condition_variable m_helpChanged;
    std::deque<PartBatch*> m_batches;
    int32_t m_lBusyWorkers = 0;
    int32_t m_lWorkerCount = 0; // set before the workers start
};
