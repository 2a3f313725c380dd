// The program's only way to zlib's gzip files: thin forwarders and the whole-line reader.
#pragma once

#include "foundation/BmString.h"

#include <cstdint>

// zlib's own handle type (gzFile), declared here so that callers need not see zlib.h.
struct gzFile_s;
using bm_gzFile = struct gzFile_s*;

// Forwarders to the zlib functions of the same name. BM_gzopen gives null when the file
// cannot be opened. BM_gzeof is non-zero at the end of the data and also for a null
// handle or a stream in error, so that a loop "until BM_gzeof" always ends.
bm_gzFile BM_gzopen(const char* path, const char* mode);
char* BM_gzgets(bm_gzFile file, char* buffer, int length);
int BM_gzeof(bm_gzFile file);
int BM_gzclose(bm_gzFile file);
// Origin 0: from the start of the uncompressed data.
int64_t BM_gzseek(bm_gzFile file, int64_t offset, int origin);
// Position in the uncompressed data.
int64_t BM_gztell(bm_gzFile file);

// Reads the whole next line of a gzip stream, up to 64 MiB, into the text: the
// line feed and every carriage return are removed exactly as BmIO_File::ReadLine removes
// them. Returns false (and an empty text) when the end of the data was reached before
// any byte; BM_gzeof tells afterwards whether the stream has ended. A null handle, or
// compressed data that are damaged or cut short, raise a BmException:
//   "Null gzip handle passed to BM_gzReadLine"
//   "Error in reading compressed file: <path>: <zlib's message>."
// A longer line raises "Line <iLine> of file '<path>' is longer than 67108864 bytes
// (64 MiB), the longest line a text file may hold." (iLine < 1: not known, and the
// message gives the byte where the line starts).
bool BM_gzReadLine(bm_gzFile file, BmString& line, const char* path = nullptr, int64_t iLine = 0);
