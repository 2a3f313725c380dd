// Allocation failures on demand, to see how a standard exception leaves a function. Include this
// header in exactly one source file of a test program: it replaces the global operator new.
#pragma once

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "foundation/BmException.h"

namespace bm_test {

// While an object lives, the allocation of its thread after the first `pass` ones throws std::bad_alloc;
// later ones succeed, so that the error can be built and passed on.
class FailingAllocations {
public:
    explicit FailingAllocations(int pass = 0) { remaining() = pass; armed() = true; }
    ~FailingAllocations() { armed() = false; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    static bool& armed()
    {
        thread_local bool on = false;
        return on;
    }
    static int& remaining()
    {
        thread_local int n = 0;
        return n;
    }
};

// What a call that fails left behind: the standard output it wrote and its BmException's parts.
struct ErrorOutcome {
    std::string out;
    std::string message;
    std::string source;
    std::string callpath;
};

// Runs f with its allocation after the first `passAllocations` failing.
template <class F>
ErrorOutcome RunFailing(F f, int passAllocations)
{
    ErrorOutcome o;
    testing::internal::CaptureStdout();
    try {
        FailingAllocations failing(passAllocations);
        f();
        o.message = "<no exception>";
    } catch (const BmException& e) {
        o.message = e.GetErrorMessage();
        o.source = e.GetSource();
        o.callpath = e.GetCallpath();
    } catch (const std::exception& e) {
        o.message = std::string("<not a BmException> ") + e.what();
    }
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

}  // namespace bm_test

// The plain form is replaced, and the plain deletes with it: the library's array form calls it, and a
// sanitizer that tells malloc() from operator new would take the library's delete of this new's
// memory for a mismatch.
void* operator new(std::size_t size)
{
    if (bm_test::FailingAllocations::armed() && bm_test::FailingAllocations::remaining()-- <= 0) {
        bm_test::FailingAllocations::armed() = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// This new allocates with malloc(): free() is its matching release, which gcc cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
