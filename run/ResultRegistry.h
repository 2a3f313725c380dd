// ResultRegistry: the process-wide store where by-group tasks leave their results for the ordered writer; the run mutex and run ids.
#pragma once

#include "results/bmCalcDataHandler.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The one mutex that serialises run ids and every by-group read of every run
// (the data reader and the preparation code are not re-entrant).
std::mutex& bmRunMutex();

// Next value of a run counter: counter + 1, the counter wrapping to 1 once the
// value passes 4,000,000,000 (the value itself is still handed out). Pure, so
// that the wrap can be tested without touching the process-wide counter.
uint32_t bmAdvanceRunCounter(uint32_t& lCounter);
// A fresh run id from the process-wide counter, under the run mutex.
uint32_t bmTakeRunId();

// Results keyed by "<run id>.<cohort index>" (both decimal). Several runs share
// the process-wide instance; their keys differ by the run id. Waiting for a key
// is done on a condition variable, so a result is picked up as soon as it is
// inserted.
class ResultRegistry {
public:
    using Record = std::unique_ptr<bmCalcDataHandler>;

    ResultRegistry() = default;
    ResultRegistry(const ResultRegistry&) = delete;
    ResultRegistry& operator=(const ResultRegistry&) = delete;
    ~ResultRegistry() = default;

    // Lives until the process ends.
    static ResultRegistry& Instance();
    static std::string MakeKey(uint32_t lRunId, int32_t iCohort);

    // An entry already under the key is kept and the new record is freed;
    // true when the record was stored.
    bool Insert(const std::string& sKey, Record pRecord);
    // Null when absent; the registry still owns the record.
    bmCalcDataHandler* Find(const std::string& sKey) const;
    void Erase(const std::string& sKey);
    // Removes and returns the record under the key (null when absent).
    Record Take(const std::string& sKey);
    // Waits until the key is present and takes it, or returns null once
    // fnStop() is true. fnStop is checked on every wake-up and at least every
    // recheck interval (an outside cancel does not notify the registry).
    Record WaitAndTake(const std::string& sKey, const std::function<bool()>& fnStop,
                       std::chrono::milliseconds recheck);
    // Wakes every waiter so that it checks its stop condition again.
    void WakeAll();
    // Erases every entry of the run; returns how many there were.
    int32_t EraseRun(uint32_t lRunId);
    int32_t CountRun(uint32_t lRunId) const;
    int32_t GetSize() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Record> m_entries;
};
