// BmFileKind: file kinds by extension, compared without regard to letter case.
#include "foundation/BmFileKind.h"

#include <cstring>

namespace {

// ASCII letters only: the other bytes of a UTF-8 name are compared as they stand.
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

} // namespace

bool BmHasFileExtension(const char* fileName, const char* extension)
{
    if (fileName == nullptr || extension == nullptr) return false;
    const size_t n = std::strlen(fileName), m = std::strlen(extension);
    if (m == 0 || n <= m) return false;
    for (size_t i = 0; i < m; ++i)
        if (lower(static_cast<unsigned char>(fileName[n - m + i])) != lower(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

bool BmIsWorkbookFileName(const char* fileName)
{
    return BmHasFileExtension(fileName, ".xls") || BmHasFileExtension(fileName, ".xlsx");
}

bool BmIsGzipFileName(const char* fileName) { return BmHasFileExtension(fileName, ".gz"); }
