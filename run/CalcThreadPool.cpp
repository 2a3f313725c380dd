// The worker pool of a run and its task queue.
#include "run/CalcThreadPool.h"

#include <chrono>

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
}
