// The result registry, the run mutex and the run counter.
#include "run/ResultRegistry.h"

#include <string>

namespace {

constexpr uint32_t kRunCounterLimit = 4000000000u;

// Guarded by bmRunMutex().
uint32_t& runCounter()
{
    static uint32_t lCounter = 0;
    return lCounter;
}

std::string runPrefix(uint32_t lRunId) { return std::to_string(lRunId) + "."; }

} // namespace

std::mutex& bmRunMutex()
{
    static std::mutex mutex;
    return mutex;
}

uint32_t bmAdvanceRunCounter(uint32_t& lCounter)
{
    // In 64 bits: the value after 4,294,967,295 must not wrap to 0 on the way.
    const uint64_t value = static_cast<uint64_t>(lCounter) + 1;
    lCounter = value > kRunCounterLimit ? 1u : static_cast<uint32_t>(value);
    return static_cast<uint32_t>(value);
}

uint32_t bmTakeRunId()
{
    std::lock_guard<std::mutex> lock(bmRunMutex());
    return bmAdvanceRunCounter(runCounter());
}

ResultRegistry& ResultRegistry::Instance()
{
    // Never destroyed: a run that is still ending while the process exits must
    // not find a destroyed registry.
    static ResultRegistry* pRegistry = new ResultRegistry();
    return *pRegistry;
}

std::string ResultRegistry::MakeKey(uint32_t lRunId, int32_t iCohort)
{
    return std::to_string(lRunId) + "." + std::to_string(iCohort);
}

bool ResultRegistry::Insert(const std::string& sKey, Record pRecord)
{
    bool bStored = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bStored = m_entries.emplace(sKey, std::move(pRecord)).second;
    }
    if (bStored) m_changed.notify_all();
    return bStored;
}

bmCalcDataHandler* ResultRegistry::Find(const std::string& sKey) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(sKey);
    return it == m_entries.end() ? nullptr : it->second.get();
}

void ResultRegistry::Erase(const std::string& sKey)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(sKey);
}

ResultRegistry::Record ResultRegistry::Take(const std::string& sKey)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(sKey);
    if (it == m_entries.end()) return nullptr;
    Record p = std::move(it->second);
    m_entries.erase(it);
    return p;
}

ResultRegistry::Record ResultRegistry::WaitAndTake(const std::string& sKey, const std::function<bool()>& fnStop,
                                                   std::chrono::milliseconds recheck)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto it = m_entries.find(sKey);
        if (it != m_entries.end()) {
            Record p = std::move(it->second);
            m_entries.erase(it);
            return p;
        }
        if (fnStop && fnStop()) return nullptr;
        m_changed.wait_for(lock, recheck);
    }
}

void ResultRegistry::WakeAll()
{
    // Taking the mutex orders the wake-up after a waiter's check of its stop
    // condition, so the notification cannot fall between the check and the wait.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}

int32_t ResultRegistry::EraseRun(uint32_t lRunId)
{
    const std::string sPrefix = runPrefix(lRunId);
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t n = 0;
    for (auto it = m_entries.lower_bound(sPrefix); it != m_entries.end() && it->first.compare(0, sPrefix.size(), sPrefix) == 0;) {
        it = m_entries.erase(it);
        ++n;
    }
    return n;
}

int32_t ResultRegistry::CountRun(uint32_t lRunId) const
{
    const std::string sPrefix = runPrefix(lRunId);
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t n = 0;
    for (auto it = m_entries.lower_bound(sPrefix); it != m_entries.end() && it->first.compare(0, sPrefix.size(), sPrefix) == 0; ++it)
        ++n;
    return n;
}

int32_t ResultRegistry::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_entries.size());
}
