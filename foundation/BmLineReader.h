// BmLineReader: reads a plain or gzip-compressed text file line by line, each line whole.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmIO_Gzip.h"
#include "foundation/BmString.h"

#include <cstdint>

// A path ending in ".gz" (in any letter case) is read through zlib, any other path
// as a plain file in binary mode, so that Tell and Seek are byte offsets (of the
// uncompressed data for gzip). Both forms give the same lines: a line ends at "\n",
// which is not stored, and every carriage return is removed; a UTF-8 byte-order mark at
// the start of the file is not part of the first line; a plain file whose first 64 KiB
// hold carriage returns and no line feed has its lines end at each carriage return; a line is read whole, up
// to 64 MiB: a longer one raises "Line <n> of file '<path>' is longer than 67108864
// bytes (64 MiB), the longest line a text file may hold." (after a Seek away from the
// start the line number is unknown and the message gives the line's first byte). A file ending in "\n" therefore gives no extra line: ReadLine
// returns false once nothing is left.
//
// Open raises BmFileOpenFailedException ("Error in opening file '<path>'.  <reason>.")
// when the file cannot be opened; damaged compressed data raise a BmException on the
// read that meets them.
class BmLineReader {
public:
    BmLineReader() = default;
    explicit BmLineReader(const char* path);
    BmLineReader(const BmLineReader&) = delete;
    BmLineReader& operator=(const BmLineReader&) = delete;
    ~BmLineReader();

    void Open(const char* path);
    void Close();
    bool GetIsOpen() const;
    bool GetIsGzip() const { return m_gz != nullptr; }
    const char* GetFileName() const { return m_name.GetCString(); }

    // The next line into the text; false (with an empty text) when the end of the file
    // was reached before any byte of a new line, and when the reader is not open.
    bool ReadLine(BmString& line);
    // True once a read reached the end of the file, and when the reader is not open.
    bool GetIsEOF() const;
    // Position of the next read (uncompressed bytes for gzip).
    int64_t Tell() const;
    // Moves to an absolute position from Tell and clears the end-of-file state.
    void Seek(int64_t position);
    // Size of the file on disk (compressed size for gzip), for progress estimates.
    int64_t GetFileSizeOnDisk() const;

private:
    // The next line of a file whose lines end with a carriage return alone.
    bool readCarriageReturnLine(BmString& line, int64_t iLine);

    BmString m_name;
    BmIO_File m_plain;
    bm_gzFile m_gz = nullptr;
    bool m_eof = false;
    // A plain file whose lines end with a carriage return alone (no line feed at its start).
    bool m_bCROnly = false;
    // Lines read since the open (or a seek to the start); -1 after a seek elsewhere.
    int64_t m_iLine = 0;
};
