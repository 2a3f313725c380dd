// The worker pool of a run and its task queue.
#include "run/CalcThreadPool.h"

#include <algorithm>
#include <chrono>

struct CalcThreadPool::PartBatch {
    const std::function<void(int32_t)>* part = nullptr;
    int32_t count = 0;
    int32_t next = 0;  // the first part not yet taken
    int32_t ended = 0; // parts run to their end
    std::exception_ptr failure; // the first a part raised
};

void CalcTaskQueue::Push(Task task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
    m_pushed.notify_one();
}

bool CalcTaskQueue::Empty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.empty();
}

int32_t CalcTaskQueue::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_tasks.size());
}

bool CalcTaskQueue::TryPop(Task& task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tasks.empty()) return false;
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return true;
}

CalcThreadPool::~CalcThreadPool()
{
    m_bFinished.store(true);
    // Start joins every worker before it returns or throws; this only guards
    // against a vector left behind by a failed thread creation.
    for (std::thread& t : m_workers)
        if (t.joinable()) t.join();
}

int32_t CalcThreadPool::WorkerCount(int16_t nSetting, unsigned int uHardware)
{
    const int16_t nHardware = static_cast<int16_t>(uHardware > 32767u ? 32767u : uHardware);
    int32_t w = nSetting <= 0 ? nHardware : (nSetting < nHardware ? nSetting : nHardware);
    return w < 1 ? 1 : w;
}

int32_t CalcThreadPool::WorkerCount(int16_t nSetting)
{
    return WorkerCount(nSetting, std::thread::hardware_concurrency());
}

void CalcThreadPool::Start(int16_t nSetting, unsigned int uHardware)
{
    m_bFinished.store(false);
    const int32_t w = WorkerCount(nSetting, uHardware == 0 ? std::thread::hardware_concurrency() : uHardware);
    m_workers.reserve(static_cast<size_t>(w));
    {
        std::lock_guard<std::mutex> lock(m_helpMutex);
        m_lBusyWorkers = w;
    }
    m_lWorkerCount = w;
    try {
        for (int32_t i = 0; i < w; ++i) {
            m_workers.emplace_back(&CalcThreadPool::WorkerLoop, this);
            ++m_lWorkersStarted;
        }
    } catch (...) {
        // The workers already running drain the queue; join them before the
        // refusal (std::system_error, resource unavailable) goes on.
        for (std::thread& t : m_workers)
            if (t.joinable()) t.join();
        m_workers.clear();
        throw;
    }
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
    if (m_pFirstFailure) {
        std::exception_ptr p = m_pFirstFailure;
        m_pFirstFailure = nullptr;
        std::rethrow_exception(p);
    }
}

bool CalcThreadPool::WaitUntilDone()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return m_bFinished.load();
}

void CalcThreadPool::WorkerLoop()
{
    // With one worker there is nobody to help: its searches run whole.
    bm_models::SearchHelpersScope helpers(m_lWorkerCount > 1 ? this : nullptr);
    while (!m_bFinished.load()) {
        CalcTaskQueue::Task task;
        if (!m_queue.TryPop(task)) {
            // Every task was queued before the start: an empty queue means the
            // run's work is all taken.
            m_bFinished.store(true);
            break;
        }
        try {
            task(); // an empty task raises std::bad_function_call
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_failureMutex);
            if (!m_pFirstFailure) m_pFirstFailure = std::current_exception();
        }
    }
    // No task is left to take: help the searches of the tasks still running until the last ends.
    std::unique_lock<std::mutex> lock(m_helpMutex);
    --m_lBusyWorkers;
    m_helpChanged.notify_all();
    for (;;) {
        if (!m_batches.empty()) {
            RunOnePart(lock);
            continue;
        }
        if (m_lBusyWorkers == 0) break;
        m_helpChanged.wait(lock);
    }
}

void CalcThreadPool::RunOnePart(std::unique_lock<std::mutex>& lock)
{
    PartBatch* batch = m_batches.front();
    const int32_t i = batch->next++;
    if (batch->next == batch->count) m_batches.pop_front();
    lock.unlock();
    try {
        (*batch->part)(i);
    } catch (...) {
        lock.lock();
        if (!batch->failure) batch->failure = std::current_exception();
        lock.unlock();
    }
    lock.lock();
    ++batch->ended;
    m_helpChanged.notify_all();
}

int32_t CalcThreadPool::IdleHelpers() const
{
    std::lock_guard<std::mutex> lock(m_helpMutex);
    return m_lWorkerCount - m_lBusyWorkers;
}

void CalcThreadPool::RunParts(int32_t count, const std::function<void(int32_t)>& part)
{
    if (count <= 0) return;
    PartBatch batch;
    batch.part = &part;
    batch.count = count;
    std::unique_lock<std::mutex> lock(m_helpMutex);
    m_batches.push_back(&batch);
    m_helpChanged.notify_all();
    // The calling worker takes its own parts too; then it waits for those others took.
    while (batch.next < batch.count) {
        auto it = std::find(m_batches.begin(), m_batches.end(), &batch);
        if (it != m_batches.end() && it != m_batches.begin()) {
            // Take from this batch, wherever it stands in the line.
            m_batches.erase(it);
            m_batches.push_front(&batch);
        }
        RunOnePart(lock);
    }
    m_helpChanged.wait(lock, [&] { return batch.ended == batch.count; });
    // A part that failed leaves its search incomplete: the search fails with it.
    if (batch.failure) std::rethrow_exception(batch.failure);
}
