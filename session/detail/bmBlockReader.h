// Checked reading of the session block: every value, count and length against the bytes left.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"

#include <cstddef>
#include <cstdint>

namespace bmSessionDetail {

// A session block (a session file, a template or the first block of an output file)
// is read through this reader. It knows how many bytes are left in the file, so that
// a truncated or damaged block raises "damaged or incomplete session file" naming the
// file instead of reading zeros, and a count read from the file is checked against
// the bytes it needs before anything is allocated for it.
class BlockReader {
public:
    explicit BlockReader(BmIO_File* pFile);

    int16_t Short(const char* sWhat);
    int32_t Int(const char* sWhat);
    double Double(const char* sWhat);
    bool Bool(const char* sWhat);
    char Char(const char* sWhat);
    // Int32 length counting the NUL, then the bytes. A text longer than `limit` bytes
    // (without its NUL) is refused from its length field, before anything is read for it,
    // naming the field (`sField`, "the variable name") and the file.
    BmString CountedText(const char* sWhat, const char* sField, size_t limit);
    // The bytes up to a NUL, no length field. A text that has no NUL within `limit` + 1
    // bytes is refused there: nothing beyond the limit is read or kept.
    BmString TerminatedText(const char* sWhat, const char* sField, size_t limit);
    // n raw bytes, the last one taken as the terminator of the text.
    BmString Bytes(int32_t n, const char* sWhat);

    // A count read from the file: not negative, and its elements (each at least
    // iMinBytesEach bytes long) fit into what is left of the file.
    void CheckCount(int32_t iCount, int32_t iMinBytesEach, const char* sWhat) const;

    int64_t GetRemaining() const { return m_remaining; }
    BmIO_File* GetFile() const { return m_pFile; }

    [[noreturn]] void Damaged(const char* sDetail) const;
    // Refuses a text of the block longer than its field's limit (BmRequireTextLength),
    // naming the field and the file.
    void RequireLength(const char* sField, size_t length, size_t limit, bool lengthIsAtLeast = false) const;

private:
    void Need(int64_t bytes, const char* sWhat) const;
    void ReadRaw(void* pBuffer, int32_t n, const char* sWhat);

    BmIO_File* m_pFile;
    int64_t m_remaining = 0;
};

// The message of a damaged block, shared with the magic check of the session reader.
BmString DamagedMessage(const char* sFileName, const char* sDetail);

} // namespace bmSessionDetail
