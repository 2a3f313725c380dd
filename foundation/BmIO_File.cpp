// BmIO_File: binary records, text lines and the whole-file functions on C stdio.
#include "foundation/BmIO_File.h"

#include "foundation/BmIO_StaleFiles.h"
#include "foundation/detail/BmLineLimit.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// strerror is not safe on worker threads; the error category's text is.
std::string errorText(int error)
{
    return std::generic_category().message(error);
}

// The caller passes the error number as an argument, captured before any formatting runs, since
// building the message could change errno. The reason text follows the quoted path.
[[noreturn]] void throwOpenFailed(const char* path, int error)
{
    const std::string message =
        BmFormatText("Error in opening file '%s'.  %s.", path ? path : "", errorText(error).c_str());
    throw BmFileOpenFailedException(message.c_str());
}

// Narrows a 64-bit file position to the 32-bit type of the public interface, raising instead of
// wrapping. 2147483647 passes and 2147483648 raises, and so does the -1 that a failed ftello
// returns, because negative values are refused too. The word in "what" (Size or Position) starts
// the message.
int32_t checkedPosition(int64_t position, const char* what, const char* path)
{
    if (position < 0 || position > INT32_MAX) {
        BmGenerateExceptionf("%s of file '%s' (value=%lld) does not fit in 32 bits, [0, %d]", "BmIO_File",
                             what, path, static_cast<long long>(position), INT32_MAX);
    }
    return static_cast<int32_t>(position);
}

// The directory part of a path, for temporary files beside a target.
std::string directoryOf(const std::string& path)
{
    // "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/". The root needs its own case
    // because cutting before the slash would leave an empty directory name.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates a new file with a unique name "<prefix>XXXXXX" (O_EXCL, so no other opener
// can get the same file) and returns its descriptor; the permissions follow the umask
// as for any new file.
int createUniqueFile(const std::string& prefix, std::string& name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, so no lock is needed here. Two threads or processes may still draw
    // the same name; O_EXCL then lets one of them create it and the other draws again.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // The array has 62 characters and a closing NUL, so sizeof is 63 and the highest index drawn
    // is 61; the NUL is never picked.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 8; ++i) candidate += letters[pick(generator)];
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        // A taken name is the one failure that another draw can cure. Anything else, such as a
        // missing folder or denied permission, goes back at once with errno still set for the
        // caller's message.
        if (errno != EEXIST) return -1;
    }
    // Set again so that a caller reading errno after the last attempt finds the reason for giving
    // up.
    errno = EEXIST;
    return -1;
}

} // namespace

// BmException is a virtual base, so the most derived class initialises it. A class derived from
// this one must therefore call the BmException constructor itself; the arguments given here would
// be ignored for it.
BmDamagedFileException::BmDamagedFileException(const char* message) : BmException(message, "BmIO_File", LevelError)
{
}

BmIO_File::BmIO_File() = default;

// The object's destructor does not run when Open throws here, which leaks no stream because Open
// sets m_file as the last step that can matter. The handler touches the exception alone, since the
// members are already destroyed when a constructor's handler runs.
BmIO_File::BmIO_File(const char* path, int mode)
try {
    Open(path, mode);
} catch (BmException& e) {
    e.AddCallpath("Constructor()", "BmIO_File");
    throw;
}

BmIO_File::~BmIO_File()
{
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; callers that need to know call Close themselves.
    }
    std::free(m_lineBuffer);
}

namespace {

// The temporary files of the saves in progress and their targets: a write error in a
// temporary file names the file the user chose, never the hidden temporary one.
std::mutex g_saveMutex;
// Keyed by the temporary name exactly as BmIO_SaveFile built it, so a writer must open the string
// from GetTemporaryName() for the lookup to match. Entries live from the save's constructor to its
// destructor, and every access holds g_saveMutex.
std::map<std::string, std::string> g_saveTargets;

// Returns a copy made under the lock, so the result stays usable after the save has erased its
// entry. A path that belongs to no save is returned unchanged.
BmString SaveTargetOf(const char* path)
{
    const std::lock_guard<std::mutex> lock(g_saveMutex);
    const auto it = g_saveTargets.find(path);
    return it != g_saveTargets.end() ? BmString(it->second) : BmString(path);
}

} // namespace

// The handlers in this class add their own name and rethrow with a bare "throw", which keeps the
// exception's real type: a BmFileOpenFailedException stays one while its call path grows from the
// inside out.
void BmIO_File::Open(const char* path, int mode)
try {
    // The previous file is closed before the new path is looked at, so even Open(nullptr, ...)
    // closes it, and a write error left over from the old file surfaces here, before the new one
    // is touched.
    Close();
    if (path == nullptr) BmGenerateException("Null pointer passed to Open", "BmIO_File");
    m_name = path;
    m_writeName = (mode & ModeWrite) ? SaveTargetOf(path) : BmString(path);
    if (mode & ModeWrite) {
        // The stream is opened in binary even for ModeText, because writeRaw does the line-end
        // conversion itself. ModeAppend keeps the old contents and puts writes at the end;
        // otherwise "wb" empties the file right away.
        FILE* file = std::fopen(path, (mode & ModeAppend) ? "ab" : "wb");
        if (file == nullptr) throwOpenFailed(path, errno);
        // m_file is assigned after the open has succeeded, so a failed Open leaves the object
        // closed, with m_name already naming the file that failed.
        m_file = file;
        m_reading = false;
        m_text = (mode & ModeText) != 0;
    } else if (mode & ModeRead) {
        FILE* file = std::fopen(path, "rb");
        if (file == nullptr) throwOpenFailed(path, errno);
        struct stat status {};
        // fopen accepts a directory on Linux; every read would then fail.
        if (::fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
            // The stream is still local at this point, so it must be closed here before the throw;
            // Close would not find it.
            std::fclose(file);
            throwOpenFailed(path, EISDIR);
        }
        m_file = file;
        m_reading = true;
        m_text = (mode & ModeText) != 0;
    }
} catch (BmException& e) {
    e.AddCallpath("Open()", "BmIO_File");
    throw;
}

void BmIO_File::Close()
try {
    if (m_file == nullptr) return;
    FILE* file = m_file;
    // Cleared before anything can fail: if the flush or the close raises, the object already
    // counts as closed, and a second Close or the destructor cannot close the same stream twice.
    m_file = nullptr;
    const bool writing = !m_reading;
    // Flushing separately from fclose keeps the error of the buffered data, which the later fclose
    // could overwrite in errno. fclose still runs after a failed flush so that the descriptor is
    // released, and a failure of either one is reported.
    const int flushed = writing ? std::fflush(file) : 0;
    const int flushError = errno;
    const int closed = std::fclose(file);
    if (writing && (flushed != 0 || closed != 0)) {
        BmGenerateExceptionf("Error in writing file '%s'.  %s.", "BmIO_File", m_writeName.GetCString(),
                             errorText(flushed != 0 ? flushError : errno).c_str());
    }
} catch (BmException& e) {
    e.AddCallpath("Close()", "BmIO_File");
    throw;
}

// Hands the buffered bytes to the system but does not force them onto the disk;
// BmIO_SaveFile::Commit does that with fsync. On a closed or reading object it does nothing.
void BmIO_File::Flush()
try {
    if (m_file == nullptr || m_reading) return;
    if (std::fflush(m_file) != 0) {
        BmGenerateExceptionf("Error in writing file '%s'.  %s.", "BmIO_File", m_writeName.GetCString(),
                             errorText(errno).c_str());
    }
} catch (BmException& e) {
    e.AddCallpath("Flush()", "BmIO_File");
    throw;
}

int32_t BmIO_File::GetFileSize()
try {
    if (m_file == nullptr) return 0;
    if (!m_reading) {
        // fstat sees just what the system has received, so bytes still in the stdio buffer would
        // be missing from the size without this flush.
        Flush();
        struct stat status {};
        if (::fstat(fileno(m_file), &status) != 0) return 0;
        return checkedPosition(status.st_size, "Size", m_name.GetCString());
    }
    // Clears an earlier end-of-file or error state, so GetIsEOF is false again once the position
    // is back at the start. A caller in the middle of a file must save Tell() first and Seek back
    // afterwards.
    std::clearerr(m_file);
    if (::fseeko(m_file, 0, SEEK_END) != 0) return 0;
    const int64_t size = ::ftello(m_file);
    ::fseeko(m_file, 0, SEEK_SET);
    return checkedPosition(size, "Size", m_name.GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetFileSize()", "BmIO_File");
    throw;
}

bool BmIO_File::GetIsEOF() const
{
    if (m_file == nullptr || !m_reading) return true;
    // The end-of-file state is set by a read that runs past the end, not by one that stops exactly
    // there: after reading the last 4 bytes of a file with ReadLong this is still false. Counting
    // a read error as the end keeps a loop from spinning on a failing file.
    return std::feof(m_file) != 0 || std::ferror(m_file) != 0;
}

int32_t BmIO_File::Seek(int32_t offset)
try {
    if (m_file == nullptr) return 0;
    if (m_reading) {
        std::clearerr(m_file);
    } else {
        // Pending bytes are flushed first so that a refused write is reported as a write error and
        // not as an invalid position.
        Flush();
    }
    // An offset past the end of the file is accepted by fseeko. When reading, GetBytesLeft then
    // gives 0 and the next typed read raises BmDamagedFileException.
    if (offset < 0 || ::fseeko(m_file, offset, SEEK_SET) != 0) {
        BmGenerateExceptionf("Seek position (value=%d) is not valid in file '%s'", "BmIO_File",
                             static_cast<int>(offset), m_name.GetCString());
    }
    return Tell();
} catch (BmException& e) {
    e.AddCallpath("Seek()", "BmIO_File");
    throw;
}

int32_t BmIO_File::Tell() const
try {
    if (m_file == nullptr) return 0;
    return checkedPosition(::ftello(m_file), "Position", m_name.GetCString());
} catch (BmException& e) {
    e.AddCallpath("Tell()", "BmIO_File");
    throw;
}

// Asks the system for the size on each call instead of seeking to the end, so the read position
// and the end-of-file state stay as they are. A position beyond the current size gives 0, never a
// negative count.
int64_t BmIO_File::GetBytesLeft() const
{
    struct stat status {};
    if (m_file == nullptr || !m_reading || ::fstat(fileno(m_file), &status) != 0) return 0;
    const int64_t position = ::ftello(m_file);
    if (position < 0 || position > status.st_size) return 0;
    return status.st_size - position;
}

// All or nothing: true when count bytes arrived, false when the object is not open for reading,
// and an exception when the file gives fewer. The position is taken before the read, because the
// message must name the start of the value and not the point where it broke off.
bool BmIO_File::readExact(void* buffer, size_t count, const char* operation)
{
    if (m_file == nullptr || !m_reading) return false;
    const int64_t position = ::ftello(m_file);
    const size_t got = std::fread(buffer, 1, count, m_file);
    if (got == count) return true;
    // A device or system failure is told apart from a short file here, so BmDamagedFileException
    // is kept for files whose contents end too early.
    if (std::ferror(m_file)) {
        BmGenerateExceptionf("Error in reading file '%s' at position %lld.", "BmIO_File", m_name.GetCString(),
                             static_cast<long long>(position));
    }
    const std::string message =
        BmFormatText("Damaged file '%s': %s needs %d bytes at position %lld, only %d left.", m_name.GetCString(),
                     operation, static_cast<int>(count), static_cast<long long>(position), static_cast<int>(got));
    throw BmDamagedFileException(message.c_str());
}

// Unlike the typed reads, a short count is a normal result here: it is returned and nothing is
// raised. The caller must compare it with count, as BmIO_CopyFile does by looping until 0 and then
// checking the stream for an error.
int32_t BmIO_File::Read(void* buffer, int32_t count)
try {
    if (m_file == nullptr || !m_reading || count <= 0) return 0;
    if (buffer == nullptr) BmGenerateException("Null pointer passed to Read", "BmIO_File");
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), m_file);
    return static_cast<int32_t>(got);
} catch (BmException& e) {
    e.AddCallpath("Read()", "BmIO_File");
    throw;
}

// Values are assembled byte by byte so that the files are little-endian whatever the
// machine's own byte order is.
void BmIO_File::readUnsigned(void* value, size_t size, const char* operation)
{
    unsigned char bytes[8] = {};
    uint64_t result = 0;
    if (readExact(bytes, size, operation)) {
        // Goes from the last byte to the first, so the first byte in the file ends up lowest:
        // bytes 34 12 give 0x12, then 0x1234. When readExact returns false the result stays 0,
        // which is where the zero of a read on a closed object comes from.
        for (size_t i = size; i-- > 0;) result = (result << 8) | bytes[i];
    }
    // The store must have the exact width of the caller's variable. Copying the first bytes of the
    // 64-bit result instead would pick the wrong end on a big-endian machine.
    switch (size) {
    case 1: *static_cast<uint8_t*>(value) = static_cast<uint8_t>(result); break;
    case 2: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(result); break;
    case 4: *static_cast<uint32_t*>(value) = static_cast<uint32_t>(result); break;
    default: *static_cast<uint64_t*>(value) = result; break;
    }
}

bool BmIO_File::ReadBool()
try {
    uint8_t byte = 0;
    readUnsigned(&byte, 1, "ReadBool");
    return byte != 0;
} catch (BmException& e) {
    e.AddCallpath("ReadBool()", "BmIO_File");
    throw;
}

char BmIO_File::ReadChar()
try {
    uint8_t byte = 0;
    readUnsigned(&byte, 1, "ReadChar");
    return static_cast<char>(byte);
} catch (BmException& e) {
    e.AddCallpath("ReadChar()", "BmIO_File");
    throw;
}

short BmIO_File::ReadShort()
try {
    uint16_t bits = 0;
    readUnsigned(&bits, 2, "ReadShort");
    // The bits are read unsigned and reinterpreted at the end, so FE FF in the file becomes 0xFFFE
    // and then -2.
    return static_cast<short>(bits);
} catch (BmException& e) {
    e.AddCallpath("ReadShort()", "BmIO_File");
    throw;
}

unsigned short BmIO_File::ReadUShort()
try {
    uint16_t bits = 0;
    readUnsigned(&bits, 2, "ReadUShort");
    return bits;
} catch (BmException& e) {
    e.AddCallpath("ReadUShort()", "BmIO_File");
    throw;
}

int BmIO_File::ReadInt()
try {
    // An int is stored as the same 4-byte record as a long, so a damaged file is reported with the
    // operation name ReadLong, and the call path shows both methods.
    return ReadLong();
} catch (BmException& e) {
    e.AddCallpath("ReadInt()", "BmIO_File");
    throw;
}

unsigned int BmIO_File::ReadUInt()
try {
    return ReadULong();
} catch (BmException& e) {
    e.AddCallpath("ReadUInt()", "BmIO_File");
    throw;
}

int32_t BmIO_File::ReadLong()
try {
    uint32_t bits = 0;
    readUnsigned(&bits, 4, "ReadLong");
    return static_cast<int32_t>(bits);
} catch (BmException& e) {
    e.AddCallpath("ReadLong()", "BmIO_File");
    throw;
}

uint32_t BmIO_File::ReadULong()
try {
    uint32_t bits = 0;
    readUnsigned(&bits, 4, "ReadULong");
    return bits;
} catch (BmException& e) {
    e.AddCallpath("ReadULong()", "BmIO_File");
    throw;
}

long long BmIO_File::ReadLongLong()
try {
    uint64_t bits = 0;
    readUnsigned(&bits, 8, "ReadLongLong");
    return static_cast<long long>(bits);
} catch (BmException& e) {
    e.AddCallpath("ReadLongLong()", "BmIO_File");
    throw;
}

unsigned long long BmIO_File::ReadULongLong()
try {
    uint64_t bits = 0;
    readUnsigned(&bits, 8, "ReadULongLong");
    return bits;
} catch (BmException& e) {
    e.AddCallpath("ReadULongLong()", "BmIO_File");
    throw;
}

double BmIO_File::ReadDouble()
try {
    uint64_t bits = 0;
    readUnsigned(&bits, 8, "ReadDouble");
    double value = 0.0;
    // Copies the bit pattern instead of converting the number: the bytes 00 00 00 00 00 00 F0 3F
    // become 0x3FF0000000000000, which is 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
} catch (BmException& e) {
    e.AddCallpath("ReadDouble()", "BmIO_File");
    throw;
}

// Reads the int32 count, checks it, then takes the bytes and the stored NUL together. On a damaged
// length or a short file the exception leaves before the text is assigned, so the caller's old
// value survives.
void BmIO_File::ReadCString(BmString& text)
try {
    if (m_file == nullptr || !m_reading) return;
    const int64_t position = ::ftello(m_file);
    const int32_t n = ReadLong();
    // The length is checked against the file before anything is allocated: a damaged
    // length must not make the reader claim gigabytes.
    const int64_t left = GetBytesLeft();
    if (n < 0 || n > left) {
        const std::string message =
            BmFormatText("Damaged file '%s': text length %d at position %lld is outside [0, %lld].",
                         m_name.GetCString(), static_cast<int>(n), static_cast<long long>(position),
                         static_cast<long long>(left));
        throw BmDamagedFileException(message.c_str());
    }
    // A count of 0 is the record of a null text and has no bytes after it. An empty text has count
    // 1, for its NUL; both come back as an empty text.
    if (n == 0) {
        text.Clear();
        return;
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    readExact(bytes.data(), bytes.size(), "ReadCString");
    // The count includes the NUL, so "abc" is stored with n = 4 and cut back to 3 bytes here. The
    // last byte is dropped whatever its value is.
    bytes.resize(static_cast<size_t>(n) - 1);
    text = BmString(bytes);
} catch (BmException& e) {
    e.AddCallpath("ReadCString()", "BmIO_File");
    throw;
}

void BmIO_File::ReadString(BmString& text, char terminator)
try {
    if (m_file == nullptr || !m_reading) return;
    const int64_t position = ::ftello(m_file);
    std::string bytes;
    for (;;) {
        const int c = std::getc(m_file);
        if (c == EOF) {
            // The bytes found so far are handed over before the throw, so a caller that catches
            // the exception still has the partial text. ReadCString differs in this: it leaves the
            // text untouched.
            text = BmString(bytes);
            const std::string message =
                BmFormatText("Damaged file '%s': the text at position %lld has no terminator before the end of "
                             "the file.",
                             m_name.GetCString(), static_cast<long long>(position));
            throw BmDamagedFileException(message.c_str());
        }
        // A NUL adds nothing to a text; any other terminator stays as its last byte.
        if (c != 0) bytes += static_cast<char>(c);
        // getc returns 0 to 255 while char may be signed, so both sides are compared as char.
        // Otherwise a terminator such as 0xE9 would be 233 on one side and -23 on the other and
        // would never match.
        if (static_cast<char>(c) == terminator) break;
    }
    text = BmString(bytes);
} catch (BmException& e) {
    e.AddCallpath("ReadString()", "BmIO_File");
    throw;
}

// Needs a stream open for reading: m_file is used without a check, which ReadLine makes before
// calling.
bool BmIO_File::readLineRaw(BmString& text, int64_t iLine)
{
    // Byte by byte (unlocked: this object is never shared between threads) so that a
    // line beyond the limit is refused before it is held in memory; NUL bytes stay. The
    // line's start is asked of the stream only for that message: asking it for every line
    // costs a system call a line.
    std::string line;
    int64_t iBytes = 0;
    int64_t iConsumed = 0;
    // Tells an empty line from the end of the file. A lone "\n" sets it and returns true with an
    // empty text; end of file before any byte returns false. A last line without "\n" still counts
    // as a line.
    bool any = false;
    for (;;) {
        const int c = getc_unlocked(m_file);
        if (c == EOF) break;
        any = true;
        ++iConsumed;
        if (c == '\n') break;
        if (c == '\r') continue;
        // The limit is on the line as stored: without its line end and its CRs.
        if (++iBytes > BmLineLimit::kMaxLineBytes) {
            text.Clear();
            // iConsumed also counts the carriage returns, which iBytes leaves out, so subtracting
            // it from the current position gives the true offset of the line's first byte.
            const int64_t iStart = static_cast<int64_t>(::ftello(m_file)) - iConsumed;
            BmLineLimit::LineTooLong(m_name.GetCString(), iLine, iStart);
        }
        line += static_cast<char>(c);
    }
    if (!any) {
        text.Clear();
        return false;
    }
    text = BmString(line);
    return true;
}

int32_t BmIO_File::ReadLine(BmString& text)
try {
    if (m_file == nullptr || !m_reading) return 0;
    // The result that separates an empty line from the end of the file is ignored here: both
    // return 2. Callers of ReadLine have to ask GetIsEOF to know whether to stop.
    readLineRaw(text);
    return text.GetLength() + 2;
} catch (BmException& e) {
    e.AddCallpath("ReadLine()", "BmIO_File");
    e.AddCallpath("Read()", "BmIO_File");
    throw;
}

// Every write of this class ends here, so this is the one place that ignores writes on an object
// not open for writing, converts line ends and turns a failed fwrite into an exception. Since
// stdio buffers, a full disk may show up later, in Flush or Close.
void BmIO_File::writeRaw(const void* buffer, size_t count)
{
    if (m_file == nullptr || m_reading || count == 0) return;
    const char* bytes = static_cast<const char*>(buffer);
    bool failed = false;
    if (m_text) {
        // Text mode: every "\n" goes to the file as "\r\n", as the design's files expect.
        size_t start = 0;
        // Writes the run of bytes before each "\n" in one call, then the two-byte line end, and
        // the tail after the loop: "a\nb" goes out as "a", "\r\n", "b". The first failure stops
        // further writes so that errno still belongs to it.
        for (size_t i = 0; i < count && !failed; ++i) {
            if (bytes[i] != '\n') continue;
            if (i > start && std::fwrite(bytes + start, 1, i - start, m_file) != i - start) failed = true;
            if (!failed && std::fwrite("\r\n", 1, 2, m_file) != 2) failed = true;
            start = i + 1;
        }
        if (!failed && start < count && std::fwrite(bytes + start, 1, count - start, m_file) != count - start) {
            failed = true;
        }
    } else {
        failed = std::fwrite(bytes, 1, count, m_file) != count;
    }
    if (failed) {
        BmGenerateExceptionf("Error in writing file '%s'.  %s.", "BmIO_File", m_writeName.GetCString(),
                             errorText(errno).c_str());
    }
}

// The mirror of readUnsigned: the lowest byte goes first, so 0x12345678 is written as 78 56 34 12.
// Numeric records need an object opened without ModeText, because writeRaw would expand a 0x0A
// byte inside a number and shift everything after it.
void BmIO_File::writeUnsigned(const void* value, size_t size)
{
    uint64_t bits = 0;
    switch (size) {
    case 1: bits = *static_cast<const uint8_t*>(value); break;
    case 2: bits = *static_cast<const uint16_t*>(value); break;
    case 4: bits = *static_cast<const uint32_t*>(value); break;
    default: bits = *static_cast<const uint64_t*>(value); break;
    }
    unsigned char bytes[8];
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    writeRaw(bytes, size);
}

void BmIO_File::Write(const void* buffer, int32_t count)
try {
    // Checked before the pointer, so a null buffer with a count of 0 is accepted and writes
    // nothing.
    if (count <= 0) return;
    if (buffer == nullptr) BmGenerateException("Null pointer passed to Write", "BmIO_File");
    writeRaw(buffer, static_cast<size_t>(count));
} catch (BmException& e) {
    e.AddCallpath("Write()", "BmIO_File");
    throw;
}

void BmIO_File::WriteBool(bool value)
try {
    const uint8_t byte = value ? 1 : 0;
    writeUnsigned(&byte, 1);
} catch (BmException& e) {
    e.AddCallpath("WriteBool()", "BmIO_File");
    throw;
}

void BmIO_File::WriteChar(char value)
try {
    const uint8_t byte = static_cast<uint8_t>(value);
    writeUnsigned(&byte, 1);
} catch (BmException& e) {
    e.AddCallpath("WriteChar()", "BmIO_File");
    throw;
}

void BmIO_File::WriteShort(short value)
try {
    const uint16_t bits = static_cast<uint16_t>(value);
    writeUnsigned(&bits, 2);
} catch (BmException& e) {
    e.AddCallpath("WriteShort()", "BmIO_File");
    throw;
}

void BmIO_File::WriteUShort(unsigned short value)
try {
    const uint16_t bits = value;
    writeUnsigned(&bits, 2);
} catch (BmException& e) {
    e.AddCallpath("WriteUShort()", "BmIO_File");
    throw;
}

void BmIO_File::WriteInt(int value)
try {
    WriteLong(static_cast<int32_t>(value));
} catch (BmException& e) {
    e.AddCallpath("WriteInt()", "BmIO_File");
    throw;
}

void BmIO_File::WriteUInt(unsigned int value)
try {
    WriteULong(static_cast<uint32_t>(value));
} catch (BmException& e) {
    e.AddCallpath("WriteUInt()", "BmIO_File");
    throw;
}

void BmIO_File::WriteLong(int32_t value)
try {
    const uint32_t bits = static_cast<uint32_t>(value);
    writeUnsigned(&bits, 4);
} catch (BmException& e) {
    e.AddCallpath("WriteLong()", "BmIO_File");
    throw;
}

void BmIO_File::WriteULong(uint32_t value)
try {
    writeUnsigned(&value, 4);
} catch (BmException& e) {
    e.AddCallpath("WriteULong()", "BmIO_File");
    throw;
}

void BmIO_File::WriteLongLong(long long value)
try {
    const uint64_t bits = static_cast<uint64_t>(value);
    writeUnsigned(&bits, 8);
} catch (BmException& e) {
    e.AddCallpath("WriteLongLong()", "BmIO_File");
    throw;
}

void BmIO_File::WriteULongLong(unsigned long long value)
try {
    const uint64_t bits = value;
    writeUnsigned(&bits, 8);
} catch (BmException& e) {
    e.AddCallpath("WriteULongLong()", "BmIO_File");
    throw;
}

void BmIO_File::WriteDouble(double value)
try {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    writeUnsigned(&bits, 8);
} catch (BmException& e) {
    e.AddCallpath("WriteDouble()", "BmIO_File");
    throw;
}

void BmIO_File::WriteCString(const char* text)
try {
    if (text == nullptr) {
        WriteLong(0);
        return;
    }
    const size_t length = std::strlen(text);
    // The stored count is length + 1, so a length of INT32_MAX would overflow the int32; the
    // longest accepted text is INT32_MAX - 1 bytes. The check comes before the first write, so a
    // refused text leaves no half record.
    if (length >= static_cast<size_t>(INT32_MAX)) {
        BmGenerateExceptionf("Text length (value=%zu) does not fit in a counted text, [0, %d]", "BmIO_File", length,
                             INT32_MAX - 1);
    }
    WriteLong(static_cast<int32_t>(length + 1));
    writeRaw(text, length + 1);
} catch (BmException& e) {
    e.AddCallpath("WriteCString()", "BmIO_File");
    throw;
}

void BmIO_File::WriteString(const char* text, bool withNul)
try {
    if (text == nullptr) BmGenerateException("Null pointer passed to WriteString", "BmIO_File");
    // With withNul false nothing marks the end of the text in the file, so ReadString can find it
    // again only if the text itself ends in the terminator passed to it.
    writeRaw(text, std::strlen(text) + (withNul ? 1 : 0));
} catch (BmException& e) {
    e.AddCallpath("WriteString()", "BmIO_File");
    throw;
}

void BmIO_File::WriteLine(const char* text)
try {
    if (text == nullptr) BmGenerateException("Null pointer passed to WriteLine", "BmIO_File");
    writeRaw(text, std::strlen(text));
    // Passed as a bare "\n" so that writeRaw chooses the line end; adding "\r" here would double
    // it in text mode.
    writeRaw("\n", 1);
} catch (BmException& e) {
    e.AddCallpath("WriteLine()", "BmIO_File");
    throw;
}

bool BmIO_CopyFile(const char* destination, const char* source)
try {
    if (destination == nullptr || source == nullptr) BmGenerateException("Null pointer passed to BmIO_CopyFile", "BmIO");
    if (!BmIO_FileExists(source)) throwOpenFailed(source, ENOENT);
    // Opened outside the inner try, so a source that cannot be opened raises to the caller, while
    // failures on the destination side become a false return.
    BmIO_File input(source, BmIO_File::ModeRead);
    try {
        // Declared before output on purpose: on an early exit output is destroyed first and closes
        // its stream, and then save removes the temporary file.
        BmIO_SaveFile save(destination);
        BmIO_File output(save.GetTemporaryName(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
        std::string block(65536, '\0');
        for (;;) {
            const int32_t got = input.Read(block.data(), static_cast<int32_t>(block.size()));
            if (got <= 0) break;
            output.Write(block.data(), got);
        }
        // Read returns a short count or 0 for a read error as well as for the end of the file, so
        // without this check a partly read source would be committed as a complete copy.
        if (std::ferror(input.m_file)) return false;
        // Closing explicitly makes a late write error throw before Commit; the destructor would
        // swallow it. It also moves the buffered bytes to the system, where Commit's fsync can
        // reach them.
        output.Close();
        save.Commit();
        return true;
    } catch (BmException&) {
        // The destination could not be (fully) written; it keeps what it held before.
        return false;
    }
} catch (BmException& e) {
    e.AddCallpath("BmIO_CopyFile", "BmIO_CopyFile");
    throw;
}

bool BmIO_DeleteFile(const char* path)
{
    if (path == nullptr) return false;
    return ::unlink(path) == 0;
}

bool BmIO_FileExists(const char* path)
{
    if (path == nullptr) return false;
    struct stat status {};
    // stat follows symbolic links, so a link whose target is gone counts as not existing.
    return ::stat(path, &status) == 0;
}

void BmIO_RequireRegularFile(const char* path, const char* what)
{
    if (path == nullptr) return;
    struct stat status {};
    // A path whose status cannot be read passes silently, which leaves the error to the code that
    // opens it later.
    if (::stat(path, &status) != 0 || S_ISREG(status.st_mode)) return;
    const char* kind = "a special file";
    if (S_ISDIR(status.st_mode)) kind = "a folder";
    else if (S_ISFIFO(status.st_mode)) kind = "a named pipe (FIFO)";
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) kind = "a device";
    else if (S_ISSOCK(status.st_mode)) kind = "a socket";
    BmException::GenerateNotificationf("The %s \"%s\" is %s, not a file.", "BmIO", what != nullptr ? what : "file",
                                       path, kind);
}

int32_t BmIO_GetFileSize(const char* path)
try {
    if (path == nullptr) return 0;
    struct stat status {};
    if (::stat(path, &status) != 0) return 0;
    return checkedPosition(status.st_size, "Size", path);
} catch (BmException& e) {
    e.AddCallpath("BmIO_GetFileSize", "BmIO_GetFileSize");
    throw;
}

const char* BmIO_GetTemporaryFileName(BmString& text)
try {
    // In this process's own folder: the next start removes it should the process be killed.
    const std::string directory = BmIO_ProcessTemporaryFolder();
    std::string name;
    // The empty file is left in place after its descriptor is closed: its existence is what keeps
    // the name reserved until the caller writes to it. Removing it is up to the caller.
    const int fd = createUniqueFile(directory + "/bm-", name);
    if (fd < 0) {
        BmGenerateExceptionf("Could not create a temporary file in '%s'.  %s.", "BmIO", directory.c_str(),
                             errorText(errno).c_str());
    }
    ::close(fd);
    text = BmString(name);
    return text.GetCString();
} catch (BmException& e) {
    e.AddCallpath("BmIO_GetTemporaryFileName", "BmIO_GetTemporaryFileName");
    throw;
}

bool BmIO_RenameFile(const char* newPath, const char* oldPath)
try {
    if (newPath == nullptr || oldPath == nullptr) BmGenerateException("Null pointer passed to BmIO_RenameFile", "BmIO");
    if (!BmIO_FileExists(oldPath)) throwOpenFailed(oldPath, ENOENT);
    // The new path comes first in this function and second in std::rename. A missing source raises
    // above; other failures, such as a target on another file system, return false.
    return std::rename(oldPath, newPath) == 0;
} catch (BmException& e) {
    e.AddCallpath("BmIO_RenameFile", "BmIO_RenameFile");
    throw;
}

BmIO_SaveFile::BmIO_SaveFile(const char* target)
try {
    if (target == nullptr || *target == '\0') BmGenerateException("Null pointer passed to BmIO_SaveFile", "BmIO");
    m_target = target;
    const std::string path(target);
    // For "/home/x.dat" the base is "x.dat" and the directory "/home", so the temporary name is
    // "/home/.x.dat." and eight random characters. Without a slash, npos is handled apart and the
    // whole path is the base.
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string directory = directoryOf(path);
    std::string name;
    // A hidden name beside the target: the same file system, so the rename is atomic.
    const int fd = createUniqueFile(directory + "/." + base + ".", name);
    if (fd < 0) throwOpenFailed(target, errno);
    struct stat status {};
    // The replacement keeps the permissions of the file it replaces.
    if (::stat(target, &status) == 0 && S_ISREG(status.st_mode)) ::fchmod(fd, status.st_mode & 07777);
    ::close(fd);
    m_temporary = BmString(name);
    // Proof that this partial file is the program's, should the process be killed before
    // the save ends: the next start removes it by this record and never by its name.
    m_record = BmIO_RecordSaveTemporary(name);
    const std::lock_guard<std::mutex> lock(g_saveMutex);
    g_saveTargets[name] = path;
} catch (BmException& e) {
    e.AddCallpath("Constructor()", "BmIO_SaveFile");
    throw;
}

BmIO_SaveFile::~BmIO_SaveFile()
{
    // The map entry goes before the file does, so a name that becomes free again is no longer tied
    // to this target. After a successful Commit the temporary name has been renamed away and must
    // not be unlinked, hence the check of m_committed.
    if (!m_temporary.GetIsEmpty()) {
        const std::lock_guard<std::mutex> lock(g_saveMutex);
        g_saveTargets.erase(m_temporary.GetCString());
    }
    if (!m_committed && !m_temporary.GetIsEmpty()) ::unlink(m_temporary.GetCString());
    BmIO_ForgetSaveTemporary(m_record);
}

// The writer must have closed its stream first, because fsync covers what the system holds and not
// what is still in a stdio buffer. A second call after success does nothing; after a failure
// m_committed stays false and the destructor removes the temporary file.
void BmIO_SaveFile::Commit()
try {
    if (m_committed) return;
    const int fd = ::open(m_temporary.GetCString(), O_RDONLY | O_CLOEXEC);
    // The data must be on disk before the rename. In the other order a power loss could leave the
    // target's name pointing at a file whose contents never arrived, with the old file already
    // gone.
    if (fd < 0 || ::fsync(fd) != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        BmGenerateExceptionf("Error in writing file '%s'.  %s.", "BmIO", m_target.GetCString(),
                             errorText(error).c_str());
    }
    ::close(fd);
    if (std::rename(m_temporary.GetCString(), m_target.GetCString()) != 0) {
        BmGenerateExceptionf("Error in writing file '%s'.  %s.", "BmIO", m_target.GetCString(),
                             errorText(errno).c_str());
    }
    // Set as soon as the rename has succeeded, and the record is dropped after that: until then
    // the temporary file still exists and needs its proof of origin if the process is killed.
    m_committed = true;
    BmIO_ForgetSaveTemporary(m_record);
    m_record.clear();
} catch (BmException& e) {
    e.AddCallpath("Commit()", "BmIO_SaveFile");
    throw;
}
