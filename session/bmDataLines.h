// bmDataLines and bmLineSource: a data file's lines kept after one pass of the line reader, and one way to walk lines, kept or read.
#pragma once

#include "foundation/BmLineReader.h"
#include "foundation/BmString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The lines of one data file as the line reader gives them (plain or ".gz", each line
// whole, line ends and carriage returns removed), read on demand and kept, so that the
// many questions the session window asks of one file (preview, column names, values of a
// column, the cohort list) open and read it once. The file is opened when a line beyond
// those kept is first asked for; errors are the line reader's.
// Lines are kept up to a number of bytes: a file larger than that keeps its first lines
// and is read again from its start for the lines beyond them (a file of 200 MB held whole
// was the largest part of the memory of its opening).
class bmDataLines {
public:
    static constexpr size_t KEEP_BYTES = size_t(64) << 20;
    explicit bmDataLines(const char* path, size_t iKeepBytes = KEEP_BYTES);
    bmDataLines(const bmDataLines&) = delete;
    bmDataLines& operator=(const bmDataLines&) = delete;

    const char* GetFileName() const { return m_sPath.GetCString(); }
    // Line i (0-based) into the text; false, with an empty text, beyond the last line.
    bool GetLine(size_t i, BmString& line);
    // Forgets every line beyond the first ones that hold `iKeepBytes` bytes (at least one
    // line is kept when any was read) and closes the file: what is asked beyond them later
    // is read again from the start of the file.
    void KeepFirst(size_t iKeepBytes);
    // Times the file was opened for its lines, for the tests of how often a file is read.
    int GetTimesOpened() const { return m_iTimesOpened; }
    // The lines kept and their bytes.
    size_t GetNumKept() const { return m_lines.size(); }
    size_t GetKeptBytes() const { return m_iKeptBytes; }

private:
    BmString m_sPath;
    size_t m_iKeepBytes;
    std::vector<BmString> m_lines;
    size_t m_iKeptBytes = 0;
    // Lines are kept as they are read until one would pass m_iKeepBytes.
    bool m_bKeeping = true;
    std::unique_ptr<BmLineReader> m_pReader;
    // Lines the open reader has delivered, kept or not (a reopened reader skips the kept ones).
    size_t m_iRead = 0;
    // Every line of the file is kept.
    bool m_bComplete = false;
    int m_iTimesOpened = 0;
};

// Lines one after another: from a file of its own through the line reader (opened at the
// first line asked for, so a missing file raises the line reader's error there), or from
// lines kept in a bmDataLines (the source keeps them alive while it exists). A file name
// converts to a source of its own, so a question asked of a file reads it as before.
class bmLineSource {
public:
    bmLineSource(const char* path);
    explicit bmLineSource(std::shared_ptr<bmDataLines> pLines);
    bmLineSource(bmLineSource&&) = default;
    bmLineSource& operator=(bmLineSource&&) = default;

    // The next line; false (and the empty text) at the end.
    bool ReadLine(BmString& line);
    const char* GetFileName() const;

private:
    BmString m_sPath;
    std::unique_ptr<BmLineReader> m_pReader;
    std::shared_ptr<bmDataLines> m_pLines;
    size_t m_iNext = 0;
};
