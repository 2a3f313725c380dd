// The run's idle workers as threads of their own for the tests of work split into parts: each thread takes the next part left.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "models/SearchPath.h"

class BmPartThreads : public bm_models::SearchHelpers {
public:
    explicit BmPartThreads(int32_t threads) : m_threads(threads) {}
    int32_t IdleHelpers() const override { return m_threads; }
    void RunParts(int32_t count, const std::function<void(int32_t)>& part) override
    {
        std::atomic<int32_t> next{0};
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < m_threads; ++t)
            threads.emplace_back([&] {
                for (int32_t i = next++; i < count; i = next++) part(i);
            });
        for (std::thread& t : threads) t.join();
        ++calls;
    }
    int32_t calls = 0; // the RunParts calls so far

private:
    int32_t m_threads;
};
