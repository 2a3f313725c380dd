// The gzip forwarders and the whole-line gzip reader, on zlib.
#include "foundation/BmIO_Gzip.h"

#include "foundation/detail/BmLineLimit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include <zlib.h>

static_assert(std::is_same_v<bm_gzFile, gzFile>, "bm_gzFile must be zlib's gzFile");

namespace {

// True when the stream holds an error (damaged or truncated data, a read error).
bool hasError(bm_gzFile file, const char** message)
{
    int code = Z_OK;
    const char* text = gzerror(file, &code);
    if (message != nullptr) *message = text;
    return code != Z_OK;
}

} // namespace

bm_gzFile BM_gzopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) return nullptr;
    return gzopen(path, mode);
}

char* BM_gzgets(bm_gzFile file, char* buffer, int length)
{
    if (file == nullptr) return nullptr;
    return gzgets(file, buffer, length);
}

int BM_gzeof(bm_gzFile file)
{
    // A null handle or a stream in error has nothing more to give: a loop waiting for
    // the end must end.
    if (file == nullptr) return 1;
    if (gzeof(file)) return 1;
    return hasError(file, nullptr) ? 1 : 0;
}

int BM_gzclose(bm_gzFile file)
{
    if (file == nullptr) return Z_STREAM_ERROR;
    return gzclose(file);
}

int64_t BM_gzseek(bm_gzFile file, int64_t offset, int origin)
{
    if (file == nullptr) return -1;
    return static_cast<int64_t>(gzseek(file, static_cast<z_off_t>(offset), origin));
}

int64_t BM_gztell(bm_gzFile file)
{
    if (file == nullptr) return -1;
    return static_cast<int64_t>(gztell(file));
}

bool BM_gzReadLine(bm_gzFile file, BmString& line, const char* path, int64_t iLine)
try {
    if (file == nullptr) BmGenerateException("Null gzip handle passed to BM_gzReadLine", "BmIO_Gzip");
    // gzgets delivers at most one buffer at a time; the chunks of a long line are joined
    // here, so a line arrives whole, up to the limit: a small compressed file can hold a
    // line of gigabytes, refused before it is held in memory.
    const int64_t iStart = static_cast<int64_t>(gztell(file));
    char buffer[8192];
    std::string text;
    bool any = false;
    int64_t iKept = 0;
    for (;;) {
        const z_off_t before = gztell(file);
        if (gzgets(file, buffer, static_cast<int>(sizeof buffer)) == nullptr) break;
        any = true;
        // What was read, NUL bytes included (they stay in the line as in plain text): a run
        // of NULs counted by strlen as nothing was dropped and never reached the limit.
        const z_off_t after = gztell(file);
        const size_t n = before >= 0 && after >= before ? static_cast<size_t>(after - before) : std::strlen(buffer);
        text.append(buffer, n);
        const bool bEnd = n > 0 && buffer[n - 1] == '\n';
        // The limit is on the line as stored: without its line end and its CRs.
        iKept += static_cast<int64_t>(n) - (bEnd ? 1 : 0) - std::count(buffer, buffer + n, '\r');
        if (iKept > BmLineLimit::kMaxLineBytes) {
            line.Clear();
            BmLineLimit::LineTooLong(path != nullptr ? path : "", iLine, iStart);
        }
        if (bEnd) break;
    }
    const char* message = nullptr;
    if (hasError(file, &message)) {
        line.Clear();
        BmGenerateExceptionf("Error in reading compressed file: %s.", "BmIO_Gzip", message ? message : "");
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::string stripped;
    stripped.reserve(text.size());
    for (char c : text) {
        if (c != '\r') stripped += c;
    }
    line = BmString(stripped);
    return any;
} catch (BmException& e) {
    e.AddCallpath("BM_gzReadLine", "BM_gzReadLine");
    throw;
}
