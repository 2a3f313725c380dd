// BmIO_File: the file reader-writer with the binary record conventions, and the whole-file functions.
#pragma once

#include "foundation/BmException.h"
#include "foundation/BmIO_Gzip.h"
#include "foundation/BmString.h"

#include <cstdint>
#include <cstdio>
#include <string>

// A binary file ended inside a record, or a stored count or length does not fit in
// what is left of the file. Readers that want their own words for a bad file catch
// this one; it is also an ordinary BmException.
class BmDamagedFileException : public virtual BmException {
public:
    explicit BmDamagedFileException(const char* message);
};

// Binary record conventions (little-endian on every machine, no padding):
//   bool 1 byte (written 1 or 0, any non-zero byte reads true), char 1, short 2,
//   int and long 4 (int32_t), long long 8, double 8 (IEEE 754 binary64);
//   counted text (ReadCString/WriteCString): int32 n = length + 1, then the bytes
//     and the NUL ("abc" is 04 00 00 00 61 62 63 00; null is 00 00 00 00);
//   terminated text (ReadString/WriteString): the bytes and one NUL, no length;
//   line (ReadLine/WriteLine): the bytes and "\n".
//
// Failures:
//   - Open raises BmFileOpenFailedException when the file cannot be opened
//     ("Error in opening file '<path>'.  <reason>."), so no read ever runs on a
//     stream that failed.
//   - A typed read, ReadCString or ReadString that meets the end of the file inside
//     its value raises BmDamagedFileException:
//       "Damaged file '<path>': <operation> needs <n> bytes at position <p>, only <m> left."
//       "Damaged file '<path>': text length <n> at position <p> is outside [0, <m>]."
//       "Damaged file '<path>': the text at position <p> has no terminator before the end of the file."
//     A truncated file never reads as if it held zeros.
//   - A write that the system refuses (disk full, ...) raises
//     "Error in writing file '<path>'.  <reason>.".
//   - Tell, Seek and GetFileSize raise when a position does not fit in 32 bits.
// Reads on an object that is not open for reading return 0 (texts stay untouched)
// and GetIsEOF is then true, so a loop "until GetIsEOF" always ends. Writes on an
// object that is not open for writing do nothing.
//
// Text mode (mode bit 4): every "\n" written becomes "\r\n". Reading is the same in
// both modes; ReadLine drops every carriage return of the line in either mode, so
// files written on any platform read the same.
class BmIO_File {
public:
    // Open mode bits.
    enum : int { ModeRead = 1, ModeWrite = 2, ModeText = 4, ModeWriteFlag = 8, ModeTruncate = 16, ModeAppend = 32 };

    BmIO_File();
    BmIO_File(const char* path, int mode);
    BmIO_File(const BmIO_File&) = delete;
    BmIO_File& operator=(const BmIO_File&) = delete;
    virtual ~BmIO_File();

    // Bit 2 (write) wins over bit 1 (read); without the append bit writing replaces
    // the file's contents. A mode with neither bit closes the previous file and opens
    // nothing.
    void Open(const char* path, int mode);
    void Close();
    void Flush();

    const char* GetFileName() const { return m_name.GetCString(); }
    bool GetIsOpen() const { return m_file != nullptr; }
    bool GetIsReading() const { return m_reading; }
    // Size of the open file in bytes. Reading: leaves the read position at the start of
    // the file. Writing: the write position stays where it was.
    int32_t GetFileSize();
    // True once a read reached the end of the file (or a read error occurred), and
    // always when the object is not open for reading.
    bool GetIsEOF() const;
    // Absolute byte offset from the start; clears the end-of-file state when reading.
    int32_t Seek(int32_t offset);
    int32_t Tell() const;
    // Bytes between the read position and the end of the file (0 when not reading):
    // readers check a stored count against it before they allocate for the count.
    int64_t GetBytesLeft() const;

    int32_t Read(void* buffer, int32_t count);
    bool ReadBool();
    char ReadChar();
    short ReadShort();
    unsigned short ReadUShort();
    int ReadInt();
    unsigned int ReadUInt();
    int32_t ReadLong();
    uint32_t ReadULong();
    long long ReadLongLong();
    unsigned long long ReadULongLong();
    double ReadDouble();
    void ReadCString(BmString& text);
    // Reads bytes up to and including the terminator; with the NUL terminator the text
    // holds the bytes before it.
    void ReadString(BmString& text, char terminator = '\0');
    // One line up to "\n" (consumed, not stored) or the end of the file, every carriage
    // return removed wherever it stands. Returns the text's length + 2 (2 for an empty
    // line, also after the last line when the end of the file is reached) and 0 when
    // the object is not open for reading (the text is then untouched).
    int32_t ReadLine(BmString& text);

    void Write(const void* buffer, int32_t count);
    void WriteBool(bool value);
    void WriteChar(char value);
    void WriteShort(short value);
    void WriteUShort(unsigned short value);
    void WriteInt(int value);
    void WriteUInt(unsigned int value);
    void WriteLong(int32_t value);
    void WriteULong(uint32_t value);
    void WriteLongLong(long long value);
    void WriteULongLong(unsigned long long value);
    void WriteDouble(double value);
    // Null writes the int32 0 alone.
    void WriteCString(const char* text);
    // The text's bytes, and its NUL when withNul is true; a null text raises
    // "Null pointer passed to WriteString".
    void WriteString(const char* text, bool withNul);
    void WriteString(const char* text) { WriteString(text, true); }
    // The text's bytes and "\n" ("\r\n" in text mode).
    void WriteLine(const char* text);

private:
    friend class BmLineReader;
    friend bool BmIO_CopyFile(const char* destination, const char* source);
    // Reads one line without its "\n" and with every CR removed; false when no byte was
    // left. A line beyond 64 MiB raises a BmException naming the file and iLine (its
    // number, counted from 1; 0 when not known).
    bool readLineRaw(BmString& text, int64_t iLine = 0);
    bool readExact(void* buffer, size_t count, const char* operation);
    void writeRaw(const void* buffer, size_t count);
    void readUnsigned(void* value, size_t size, const char* operation);
    void writeUnsigned(const void* value, size_t size);

    BmString m_name;
    // The name write errors give: a save's target for its temporary file, else m_name.
    BmString m_writeName;
    bool m_reading = true;
    bool m_text = false;
    FILE* m_file = nullptr;
    char* m_lineBuffer = nullptr;
    size_t m_lineCapacity = 0;
};

// Copies every byte of the source over the destination, through a temporary file in
// the destination's folder, so that a failed copy leaves any old destination intact.
// A missing source raises BmFileOpenFailedException "Error in opening file '<source>'.
// No such file or directory."; false when the destination could not be fully written.
bool BmIO_CopyFile(const char* destination, const char* source);
// Removes a file (not a directory); true when it was removed.
bool BmIO_DeleteFile(const char* path);
// True when the path exists (a file or a directory); false for null.
bool BmIO_FileExists(const char* path);
// Raises a notification saying what the path is when it exists and is not a regular
// file: 'The <what> "<path>" is a folder, not a file.' (likewise "a named pipe (FIFO)",
// "a device", "a socket", "a special file"). A regular file and a path that does not exist pass; the path
// is never opened, so a named pipe cannot block the caller.
void BmIO_RequireRegularFile(const char* path, const char* what);
// Size in bytes; 0 when the file's status cannot be read.
int32_t BmIO_GetFileSize(const char* path);
// Creates a new empty file with a unique name in this process's temporary folder
// (BmIO_ProcessTemporaryFolder, inside $TMPDIR, else /tmp), stores its full
// path in the text and returns it. Failure raises "Could not create a temporary file
// in '<dir>'.  <reason>.".
const char* BmIO_GetTemporaryFileName(BmString& text);
// A missing old file raises BmFileOpenFailedException; true when the rename succeeded.
bool BmIO_RenameFile(const char* newPath, const char* oldPath);

// A save that never loses the old file: the constructor creates a unique temporary
// file in the target's folder; write it (for instance with BmIO_File opened on
// GetTemporaryName()), close it, then Commit() flushes it to disk and renames it over
// the target, keeping the target's permissions. Without Commit the destructor removes
// the temporary file and the target stays as it was.
class BmIO_SaveFile {
public:
    explicit BmIO_SaveFile(const char* target);
    BmIO_SaveFile(const BmIO_SaveFile&) = delete;
    BmIO_SaveFile& operator=(const BmIO_SaveFile&) = delete;
    ~BmIO_SaveFile();

    const char* GetTemporaryName() const { return m_temporary.GetCString(); }
    const char* GetTarget() const { return m_target.GetCString(); }
    void Commit();

private:
    BmString m_target;
    BmString m_temporary;
    std::string m_record;  // the proof of origin of the partial file, in this process's temporary folder
    bool m_committed = false;
};
