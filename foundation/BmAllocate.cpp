// BmAllocate: checked allocation with the emergency reserve shared by the whole process.
#include "foundation/BmAllocate.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

namespace {

constexpr int kReserveBytes = 32000;

// The reserve is reached from the user-interface thread and from worker threads at once:
// the pointer is atomic for the cheap test on every allocation, and taking or releasing
// the block happens under the mutex so that it is allocated once and freed once.
struct Reserve {
    std::mutex mutex;
    std::atomic<char*> block{nullptr};
};

Reserve& TheReserve()
{
    static Reserve reserve;
    return reserve;
}

void ReleaseReserve()
{
    Reserve& r = TheReserve();
    std::lock_guard<std::mutex> lock(r.mutex);
    delete[] r.block.exchange(nullptr);
}

// False when the reserve could not be taken.
bool EnsureReserve()
{
    Reserve& r = TheReserve();
    if (r.block.load(std::memory_order_acquire) != nullptr) return true;
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.block.load(std::memory_order_relaxed) != nullptr) return true;
    char* block = new (std::nothrow) char[kReserveBytes];
    if (block == nullptr) return false;
    r.block.store(block, std::memory_order_release);
    return true;
}

[[noreturn]] void Fail(const char* format, long long byteCount)
{
    // Formatted into a small fixed buffer: after exhaustion there may be no room for more.
    char message[128];
    std::snprintf(message, sizeof message, format, byteCount);
    BmException::Generate(message, "Memory");
}

template <typename T>
T* AllocateArray(int32_t n)
{
    const long long byteCount = static_cast<long long>(n) * static_cast<long long>(sizeof(T));
    if (n < 0) {
        ReleaseReserve();
        Fail("Bad memory allocation request - tried to allocate %lld bytes.", byteCount);
    }
    T* block = new (std::nothrow) T[static_cast<size_t>(n)];
    if (block == nullptr) {
        ReleaseReserve();
        Fail("Out of memory - tried to allocate %lld bytes.", byteCount);
    }
    if (!EnsureReserve()) {
        delete[] block;
        ReleaseReserve();
        Fail("Out of memory - tried to allocate %lld bytes.", byteCount);
    }
    return block;
}

} // namespace

char* BmAllocate(int32_t byteCount)
{
    char* block = AllocateArray<char>(byteCount);
    if (byteCount > 0) block[0] = '\0';
    return block;
}

double* BmAllocateDouble(int32_t n)
try {
    return AllocateArray<double>(n);
} catch (BmException& e) {
    e.AddCallpath("BmAllocateDouble", "BmAllocateDouble");
    throw;
}

int32_t* BmAllocateInt(int32_t n)
try {
    return AllocateArray<int32_t>(n);
} catch (BmException& e) {
    e.AddCallpath("BmAllocateInt", "BmAllocateInt");
    throw;
}

int32_t* BmAllocateLong(int32_t n)
try {
    return AllocateArray<int32_t>(n);
} catch (BmException& e) {
    e.AddCallpath("BmAllocateLong", "BmAllocateLong");
    throw;
}

short* BmAllocateShort(int32_t n)
try {
    return AllocateArray<short>(n);
} catch (BmException& e) {
    e.AddCallpath("BmAllocateShort", "BmAllocateShort");
    throw;
}

void BmFree(char* block) { delete[] block; }
void BmFree(double* block) { delete[] block; }
void BmFree(int32_t* block) { delete[] block; }
void BmFree(short* block) { delete[] block; }
