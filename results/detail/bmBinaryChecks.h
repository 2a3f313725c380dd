// Checks shared by the result records' readers and writers: counts against the bytes left, 16-bit fields, offsets.
#pragma once

#include "foundation/BmIO_File.h"

#include <cstdint>

namespace bmResultsDetail {

// Bytes between the read position and the end of the file (0 when not reading).
int64_t BytesLeft(BmIO_File* pIO);

// Forgets the file size this thread saw last: a file opened anew (perhaps by the same name
// and at the same address as the one before) is measured again at its first count.
void ForgetFileSize();

// A stored count must be non-negative and its elements, at least minBytes each,
// must fit in what is left of the file; otherwise the file is damaged. Checked
// before anything is allocated, so a huge count never reserves memory.
void CheckStoredCount(BmIO_File* pIO, int64_t count, int64_t minBytes, const char* what);

// A list size written into a 16-bit count: refused (never wrapped) above 32,767.
int16_t ShortCount(int64_t count, const char* what);

// A list size written into a 32-bit count.
int32_t LongCount(int64_t count, const char* what);

// The current write position as a stored offset; refuses positions beyond 2 GiB.
int32_t CurrentOffset(BmIO_File* pIO);

} // namespace bmResultsDetail
