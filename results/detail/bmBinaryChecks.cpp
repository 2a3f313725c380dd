// Checks shared by the result records' readers and writers.
#include "results/detail/bmBinaryChecks.h"

#include <sys/stat.h>

namespace bmResultsDetail {

int64_t BytesLeft(BmIO_File* pIO)
{
    if (pIO == nullptr || !pIO->GetIsOpen() || !pIO->GetIsReading()) return 0;
    struct stat status {};
    if (::stat(pIO->GetFileName(), &status) != 0) return 0;
    const int64_t position = pIO->Tell();
    if (position < 0 || position > status.st_size) return 0;
    return static_cast<int64_t>(status.st_size) - position;
}

void CheckStoredCount(BmIO_File* pIO, int64_t count, int64_t minBytes, const char* what)
{
    const int64_t left = BytesLeft(pIO);
    if (count < 0 || (minBytes > 0 && count > left / minBytes)) {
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
