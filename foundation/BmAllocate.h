// BmAllocate: checked allocation that reports exhaustion as a BmException, with an emergency reserve.
#pragma once

#include "foundation/BmException.h"

#include <cstdint>

// A new block of byteCount bytes; its first byte is 0 when byteCount > 0, so that it
// starts as an empty NUL-terminated text. A negative count throws "Bad memory allocation
// request - tried to allocate %d bytes.", exhaustion "Out of memory - tried to allocate
// %d bytes." (source "Memory"). A process-wide 32,000-byte reserve is released before
// either is reported, so that the report can still be built, and taken again by the next
// successful allocation; the reserve is shared by all threads and guarded.
// Release the block with BmFree or delete[].
char* BmAllocate(int32_t byteCount);

// Arrays of n elements (n * 8, 4, 4 and 2 bytes), not initialised; the same errors with
// the allocator's name added to the call path. Release with BmFree or delete[].
double* BmAllocateDouble(int32_t n);
int32_t* BmAllocateInt(int32_t n);
// The design's "long" is a signed 32-bit integer, as for BmAllocateInt.
int32_t* BmAllocateLong(int32_t n);
short* BmAllocateShort(int32_t n);

void BmFree(char* block);
void BmFree(double* block);
void BmFree(int32_t* block);
void BmFree(short* block);
