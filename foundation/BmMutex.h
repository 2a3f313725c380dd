// BmMutex and BmLock: the recursive mutex of the progress trackers and its scoped lock.
#pragma once

#include <mutex>

// A recursive mutex: the thread holding it may take it again, which the
// trackers need because a position change re-enters the same tracker.
// Copying makes a new, independent mutex; no lock state is ever copied.
class BmMutex {
public:
    BmMutex() = default;
    BmMutex(const BmMutex&) {}
    BmMutex& operator=(const BmMutex&) { return *this; }
    ~BmMutex() = default;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Takes the mutex for its lifetime, so a passing exception releases it too.
// The mutex must outlive the lock.
class BmLock {
public:
    explicit BmLock(BmMutex* mutex) : m_mutex(mutex) { m_mutex->Lock(); }
    BmLock(const BmLock&) = delete;
    BmLock& operator=(const BmLock&) = delete;
    ~BmLock() { m_mutex->Unlock(); }

private:
    BmMutex* m_mutex;
};
