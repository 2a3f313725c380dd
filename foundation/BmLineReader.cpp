// BmLineReader: one line reader for plain and gzip-compressed text files.
#include "foundation/BmLineReader.h"

#include "foundation/BmFileKind.h"
#include "foundation/detail/BmLineLimit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

// Old spreadsheet programs of one desktop end their lines with a carriage return alone.
// Such a file is told by its start: carriage returns and not one line feed. Everywhere
// else a carriage return is no line end (a CR inside a line of a CR LF file is dropped).
bool HasOnlyCarriageReturns(std::FILE* file)
{
    char buffer[65536];
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::clearerr(file);
    std::rewind(file);
    return std::memchr(buffer, '\n', n) == nullptr && std::memchr(buffer, '\r', n) != nullptr;
}

// Editors and spreadsheets that save "UTF-8" often begin the file with a byte-order mark;
// it is no part of the first line's text (the first column's name would carry it).
void StripByteOrderMark(BmString& line)
{
    if (line.GetLength() >= 3 && line.BeginsWith("\xEF\xBB\xBF")) line = line.GetSubstring(3, line.GetLength() - 3);
}

} // namespace

BmLineReader::BmLineReader(const char* path)
try {
    Open(path);
} catch (BmException& e) {
    e.AddCallpath("Constructor()", "BmLineReader");
    throw;
}

BmLineReader::~BmLineReader()
{
    try {
        Close();
    } catch (...) {
        // Closing a reader cannot lose data; nothing to report from a destructor.
    }
}

void BmLineReader::Open(const char* path)
try {
    Close();
    if (path == nullptr) BmGenerateException("Null pointer passed to Open", "BmLineReader");
    m_name = path;
    m_eof = false;
    m_iLine = 0;
    m_bCROnly = false;
    if (BmIsGzipFileName(m_name.GetCString())) {
        errno = 0;
        m_gz = BM_gzopen(path, "rb");
        if (m_gz == nullptr) {
            const int error = errno != 0 ? errno : ENOENT;
            const std::string message = BmFormatText("Error in opening file '%s'.  %s.", path,
                                                     std::generic_category().message(error).c_str());
            throw BmFileOpenFailedException(message.c_str());
        }
        struct stat status {};
        if (::stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
            BM_gzclose(m_gz);
            m_gz = nullptr;
            const std::string message = BmFormatText("Error in opening file '%s'.  %s.", path,
                                                     std::generic_category().message(EISDIR).c_str());
            throw BmFileOpenFailedException(message.c_str());
        }
    } else {
        m_plain.Open(path, BmIO_File::ModeRead);
        m_bCROnly = HasOnlyCarriageReturns(m_plain.m_file);
    }
} catch (BmException& e) {
    e.AddCallpath("Open()", "BmLineReader");
    throw;
}

void BmLineReader::Close()
{
    if (m_gz != nullptr) {
        BM_gzclose(m_gz);
        m_gz = nullptr;
    }
    m_plain.Close();
    m_eof = false;
}

bool BmLineReader::GetIsOpen() const { return m_gz != nullptr || m_plain.GetIsOpen(); }


bool BmLineReader::ReadLine(BmString& line)
try {
    const bool bFirst = m_iLine == 0;
    const int64_t iLine = m_iLine > 0 ? m_iLine + 1 : (m_iLine == 0 ? 1 : 0);
    if (m_gz != nullptr) {
        const bool got = BM_gzReadLine(m_gz, line, m_name.GetCString(), iLine);
        if (!got || BM_gzeof(m_gz)) m_eof = true;
        if (got && m_iLine >= 0) ++m_iLine;
        if (got && bFirst) StripByteOrderMark(line);
        return got;
    }
    if (!m_plain.GetIsOpen()) {
        line.Clear();
        return false;
    }
    const bool got = m_bCROnly ? readCarriageReturnLine(line, iLine) : m_plain.readLineRaw(line, iLine);
    if (got && m_iLine >= 0) ++m_iLine;
    if (std::ferror(m_plain.m_file)) {
        BmGenerateExceptionf("Error in reading file '%s'.", "BmLineReader", m_name.GetCString());
    }
    if (!got || std::feof(m_plain.m_file)) m_eof = true;
    if (got && bFirst) StripByteOrderMark(line);
    return got;
} catch (BmException& e) {
    e.AddCallpath("ReadLine()", "BmLineReader");
    throw;
}

bool BmLineReader::readCarriageReturnLine(BmString& line, int64_t iLine)
{
    std::string text;
    int64_t iConsumed = 0;
    bool any = false;
    for (;;) {
        const int c = getc_unlocked(m_plain.m_file);
        if (c == EOF) break;
        any = true;
        ++iConsumed;
        if (c == '\r') break;
        if (static_cast<int64_t>(text.size()) >= BmLineLimit::kMaxLineBytes) {
            line.Clear();
            BmLineLimit::LineTooLong(m_name.GetCString(), iLine, static_cast<int64_t>(::ftello(m_plain.m_file)) - iConsumed);
        }
        text += static_cast<char>(c);
    }
    line = any ? BmString(text) : BmString();
    return any;
}

bool BmLineReader::GetIsEOF() const { return !GetIsOpen() || m_eof; }

int64_t BmLineReader::Tell() const
{
    if (m_gz != nullptr) return BM_gztell(m_gz);
    if (!m_plain.GetIsOpen()) return 0;
    return static_cast<int64_t>(::ftello(m_plain.m_file));
}

void BmLineReader::Seek(int64_t position)
try {
    bool ok = false;
    if (m_gz != nullptr) {
        ok = position >= 0 && BM_gzseek(m_gz, position, SEEK_SET) == position;
    } else if (m_plain.GetIsOpen()) {
        std::clearerr(m_plain.m_file);
        ok = position >= 0 && ::fseeko(m_plain.m_file, static_cast<off_t>(position), SEEK_SET) == 0;
    }
    if (!ok) {
        BmGenerateExceptionf("Seek position (value=%lld) is not valid in file '%s'", "BmLineReader",
                             static_cast<long long>(position), m_name.GetCString());
    }
    m_eof = false;
    // Back at the start the lines are counted again; elsewhere their number is unknown.
    m_iLine = position == 0 ? 0 : -1;
} catch (BmException& e) {
    e.AddCallpath("Seek()", "BmLineReader");
    throw;
}

int64_t BmLineReader::GetFileSizeOnDisk() const
{
    struct stat status {};
    if (m_name.GetIsEmpty() || ::stat(m_name.GetCString(), &status) != 0) return 0;
    return static_cast<int64_t>(status.st_size);
}
