// The longest line that the whole-line readers (plain and gzip) accept, and its message.
#pragma once

#include <cstdint>

namespace BmLineLimit {

// A line is read whole, up to 64 MiB: no real data file comes near it, and a file of
// a few megabytes (gzip compresses a repeated byte a thousandfold) can otherwise ask
// for gigabytes.
constexpr int64_t kMaxLineBytes = int64_t{64} << 20;

// Raises "Line <n> of file '<path>' is longer than 67108864 bytes (64 MiB), the
// longest line a text file may hold." iLine < 1 means the line number is not known
// (after a seek): the message then gives the byte position where the line starts.
[[noreturn]] void LineTooLong(const char* path, int64_t iLine, int64_t iStart);

} // namespace BmLineLimit
