// Checked reading of the session block.
#include "session/detail/bmBlockReader.h"

#include <string>
#include <vector>

namespace bmSessionDetail {

// Reads numbers and texts from a session file while keeping a running count of the bytes left, so
// each read is checked before it touches the file. The constructor measures that count from the
// file's current position, Need compares a request with it, and the reading methods subtract what
// they took. The count is not refreshed from the file afterwards, so moving the file by other
// means puts the two out of step. Failed checks go through Damaged, which raises the message built
// here.
BmString DamagedMessage(const char* sFileName, const char* sDetail)
{
    BmString sMessage;
    sMessage.printf("Error:  \"%s\" is a damaged or incomplete session file: %s.", sFileName ? sFileName : "",
                    sDetail ? sDetail : "");
    return sMessage;
}

BlockReader::BlockReader(BmIO_File* pFile) : m_pFile(pFile)
{
    if (m_pFile == nullptr) BmException::Generate("Invalid BmIO_File.", "bmSession");
    // The block starts where the file stands; GetFileSize rewinds, so the position is
    // taken first and restored afterwards.
    const int64_t position = m_pFile->Tell();
    const int64_t size = m_pFile->GetFileSize();
    m_pFile->Seek(static_cast<int32_t>(position));
    m_remaining = size - position;
    // A position past the reported size counts as nothing left, so the first read of any value is
    // refused.
    if (m_remaining < 0) m_remaining = 0;
}

void BlockReader::Damaged(const char* sDetail) const
{
    BmException::Generate(DamagedMessage(m_pFile->GetFileName(), sDetail).GetCString(), "bmSession");
}

void BlockReader::Need(int64_t bytes, const char* sWhat) const
{
    // A request equal to the bytes left passes, so the last field of the file can still be read.
    if (bytes > m_remaining) {
        BmString sDetail;
        sDetail.printf("the file ends inside %s", sWhat);
        Damaged(sDetail.GetCString());
    }
}

void BlockReader::CheckCount(int32_t iCount, int32_t iMinBytesEach, const char* sWhat) const
{
    BmString sDetail;
    if (iCount < 0) {
        sDetail.printf("the count of %s is negative (%d)", sWhat, static_cast<int>(iCount));
        Damaged(sDetail.GetCString());
    }
    // Multiplied in 64 bits: 600000000 elements of 8 bytes need 4800000000 bytes, which does not
    // fit into an int32.
    const int64_t needed = static_cast<int64_t>(iCount) * iMinBytesEach;
    if (needed > m_remaining) {
        sDetail.printf("the count of %s (%d) needs at least %lld bytes, but only %lld are left", sWhat,
                       static_cast<int>(iCount), static_cast<long long>(needed), static_cast<long long>(m_remaining));
        Damaged(sDetail.GetCString());
    }
}

void BlockReader::ReadRaw(void* pBuffer, int32_t n, const char* sWhat)
{
    Need(n, sWhat);
    const int32_t got = m_pFile->Read(static_cast<char*>(pBuffer), n);
    // Need relied on the size measured at construction; this catches a file that delivers fewer
    // bytes when actually read.
    if (got != n) {
        BmString sDetail;
        sDetail.printf("the file ends inside %s", sWhat);
        Damaged(sDetail.GetCString());
    }
    m_remaining -= n;
}

int16_t BlockReader::Short(const char* sWhat)
{
    Need(2, sWhat);
    const int16_t value = m_pFile->ReadShort();
    // Deducted after the read, so a read that throws leaves the count as it was; the other
    // fixed-size readers keep the same order.
    m_remaining -= 2;
    return value;
}

int32_t BlockReader::Int(const char* sWhat)
{
    Need(4, sWhat);
    const int32_t value = m_pFile->ReadLong();
    m_remaining -= 4;
    return value;
}

double BlockReader::Double(const char* sWhat)
{
    Need(8, sWhat);
    const double value = m_pFile->ReadDouble();
    m_remaining -= 8;
    return value;
}

bool BlockReader::Bool(const char* sWhat)
{
    Need(1, sWhat);
    const bool value = m_pFile->ReadBool();
    m_remaining -= 1;
    return value;
}

char BlockReader::Char(const char* sWhat)
{
    Need(1, sWhat);
    const char value = m_pFile->ReadChar();
    m_remaining -= 1;
    return value;
}

void BlockReader::RequireLength(const char* sField, size_t length, size_t limit, bool lengthIsAtLeast) const
{
    if (length <= limit) return;
    BmString sField2;
    sField2.printf("%s in \"%s\"", sField, m_pFile->GetFileName() ? m_pFile->GetFileName() : "");
    BmRequireTextLength(sField2.GetCString(), length, limit, "bmSession", lengthIsAtLeast);
}

BmString BlockReader::CountedText(const char* sWhat, const char* sField, size_t limit)
{
    const int32_t length = Int(sWhat);
    // Int has already deducted the four length bytes, so m_remaining covers what follows them.
    // Testing here keeps a damaged length from sizing the buffer in Bytes.
    if (length < 0 || length > m_remaining) {
        BmString sDetail;
        sDetail.printf("the length of %s (%d) does not fit into the %lld bytes left", sWhat, static_cast<int>(length),
                       static_cast<long long>(m_remaining));
        Damaged(sDetail.GetCString());
    }
    // Zero means that not even a NUL was stored. Leaving now also keeps the length - 1 below from
    // wrapping to a huge size_t.
    if (length == 0) return BmString();
    // The stored length counts the NUL.
    RequireLength(sField, static_cast<size_t>(length) - 1, limit);
    return Bytes(length, sWhat);
}

BmString BlockReader::Bytes(int32_t n, const char* sWhat)
{
    if (n <= 0) return BmString();
    std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
    ReadRaw(buffer.data(), n, sWhat);
    // The stored NUL is the last byte; it is forced so that a damaged text still ends.
    buffer[static_cast<size_t>(n) - 1] = '\0';
    return BmString(buffer.data());
}

BmString BlockReader::TerminatedText(const char* sWhat, const char* sField, size_t limit)
{
    std::string text;
    for (;;) {
        Need(1, sWhat);
        const char c = m_pFile->ReadChar();
        m_remaining -= 1;
        if (c == '\0') break;
        // Tested after the NUL check, so a text of exactly limit bytes is accepted. With a limit
        // of 3, "abc" and its NUL pass, while a fourth byte other than NUL is reported as a length
        // of at least 4.
        if (text.size() == limit) RequireLength(sField, limit + 1, limit, true);
        text.push_back(c);
    }
    return BmString(text.c_str());
}

} // namespace bmSessionDetail
