// Checks shared by the result records' readers and writers.
#include "results/detail/bmBinaryChecks.h"

#include <sys/stat.h>

#include <string>

namespace bmResultsDetail {

namespace {

// The size of the file each thread read last. A record holds dozens of counts, and
// asking the file system for the size at each (a path lookup) cost a fourth of the time
// of reading an output. A count that fits the size seen before is let through: the
// size bounds what it can allocate, and a file cut short since then still ends in the
// short-read error. Only a count that does not fit asks the file system again, so a
// damaged count is always judged against the file as it is now.
struct SizeSeen {
    const BmIO_File* pIO = nullptr;
    std::string sName;
    int64_t size = -1;
};
thread_local SizeSeen tSizeSeen;

int64_t statSize(BmIO_File* pIO)
{
    struct stat status {};
    if (::stat(pIO->GetFileName(), &status) != 0) return -1;
    tSizeSeen.pIO = pIO;
    tSizeSeen.sName = pIO->GetFileName();
    tSizeSeen.size = static_cast<int64_t>(status.st_size);
    return tSizeSeen.size;
}

int64_t leftOf(BmIO_File* pIO, int64_t size)
{
    const int64_t position = pIO->Tell();
    if (size < 0 || position < 0 || position > size) return 0;
    return size - position;
}

bool fits(int64_t count, int64_t minBytes, int64_t left) { return count >= 0 && (minBytes <= 0 || count <= left / minBytes); }

} // namespace

void ForgetFileSize() { tSizeSeen = SizeSeen(); }

int64_t BytesLeft(BmIO_File* pIO)
{
    if (pIO == nullptr || !pIO->GetIsOpen() || !pIO->GetIsReading()) return 0;
    return leftOf(pIO, statSize(pIO));
}

void CheckStoredCount(BmIO_File* pIO, int64_t count, int64_t minBytes, const char* what)
{
    if (pIO != nullptr && pIO->GetIsOpen() && pIO->GetIsReading() && tSizeSeen.pIO == pIO && tSizeSeen.size >= 0 &&
        tSizeSeen.sName == pIO->GetFileName() && fits(count, minBytes, leftOf(pIO, tSizeSeen.size)))
        return;
    const int64_t left = BytesLeft(pIO);
    if (!fits(count, minBytes, left)) {
        const std::string message = BmFormatText(
            "Damaged output file '%s': the %s count %lld at position %lld is outside [0, %lld], the most that the %lld "
            "bytes left in the file can hold.",
            pIO != nullptr ? pIO->GetFileName() : "", what, static_cast<long long>(count),
            static_cast<long long>(pIO != nullptr ? pIO->Tell() : 0),
            static_cast<long long>(minBytes > 0 ? left / minBytes : left), static_cast<long long>(left));
        throw BmDamagedFileException(message.c_str());
    }
}

int16_t ShortCount(int64_t count, const char* what)
{
    if (count < 0 || count > INT16_MAX)
        BmGenerateExceptionf("Cannot write the output file: the %s (%lld) does not fit into its 16-bit field, [0, %d].",
                             "Error", what, static_cast<long long>(count), static_cast<int>(INT16_MAX));
    return static_cast<int16_t>(count);
}

int32_t LongCount(int64_t count, const char* what)
{
    if (count < 0 || count > INT32_MAX)
        BmGenerateExceptionf("Cannot write the output file: the %s (%lld) does not fit into its 32-bit field, [0, %d].",
                             "Error", what, static_cast<long long>(count), static_cast<int>(INT32_MAX));
    return static_cast<int32_t>(count);
}

int32_t CurrentOffset(BmIO_File* pIO)
{
    try {
        return pIO->Tell();
    } catch (BmException&) {
        BmGenerateExceptionf("Cannot write the output file '%s': it has grown beyond 2 GiB (%d bytes), the largest "
                             "position that its 32-bit offsets can hold.",
                             "Error", pIO->GetFileName(), static_cast<int>(INT32_MAX));
    }
}

} // namespace bmResultsDetail
