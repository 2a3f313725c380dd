// bmDataLines and bmLineSource: lines of a data file kept after one reading, and the walk over lines kept or read.
#include "session/bmDataLines.h"

#include "foundation/BmException.h"

#include <utility>

bmDataLines::bmDataLines(const char* path, size_t iKeepBytes)
    : m_sPath(path != nullptr ? path : ""), m_iKeepBytes(iKeepBytes)
{
}

bool bmDataLines::GetLine(size_t i, BmString& line)
try {
    if (i < m_lines.size()) {
        line = m_lines[i];
        return true;
    }
    if (m_bComplete) {
        line.Clear();
        return false;
    }
    // A line before the reader's place is read again from the start of the file.
    if (!m_pReader || m_iRead > i) {
        m_pReader = std::make_unique<BmLineReader>(m_sPath.GetCString());
        ++m_iTimesOpened;
        m_iRead = 0;
    }
    BmString sRead;
    for (;;) {
        if (!m_pReader->ReadLine(sRead)) {
            m_bComplete = m_bKeeping && m_iRead == m_lines.size();
            m_pReader.reset();
            line.Clear();
            return false;
        }
        // A reader opened again after lines were forgotten passes over those still kept.
        const size_t iAt = m_iRead++;
        if (iAt < m_lines.size()) continue;
        if (m_bKeeping && iAt == m_lines.size()) {
            const size_t iBytes = static_cast<size_t>(sRead.GetLength());
            if (m_iKeptBytes + iBytes > m_iKeepBytes) {
                m_bKeeping = false;
            } else {
                m_iKeptBytes += iBytes;
                m_lines.push_back(std::move(sRead));
                sRead = BmString();
                if (iAt == i) {
                    line = m_lines.back();
                    return true;
                }
                continue;
            }
        }
        if (iAt == i) {
            line = std::move(sRead);
            return true;
        }
    }
} catch (BmException& e) {
    m_pReader.reset();
    e.AddCallpath("GetLine()", "bmDataLines");
    throw;
}

void bmDataLines::KeepFirst(size_t iKeepBytes)
{
    size_t iBytes = 0;
    size_t iKeep = 0;
    while (iKeep < m_lines.size() && (iKeep == 0 || iBytes + static_cast<size_t>(m_lines[iKeep].GetLength()) <= iKeepBytes)) {
        iBytes += static_cast<size_t>(m_lines[iKeep].GetLength());
        ++iKeep;
    }
    if (iKeep < m_lines.size()) {
        m_lines.resize(iKeep);
        m_lines.shrink_to_fit();
        m_iKeptBytes = iBytes;
        m_bComplete = false;
    }
    // Lines read later are kept again, up to the limit.
    m_bKeeping = true;
    if (m_pReader && !m_bComplete) {
        // The reader stands beyond the kept lines; reading on would skip the forgotten ones.
        m_pReader.reset();
    }
}

bmLineSource::bmLineSource(const char* path) : m_sPath(path != nullptr ? path : "") {}

bmLineSource::bmLineSource(std::shared_ptr<bmDataLines> pLines) : m_pLines(std::move(pLines)) {}

bool bmLineSource::ReadLine(BmString& line)
try {
    if (m_pLines) return m_pLines->GetLine(m_iNext++, line);
    if (!m_pReader) m_pReader = std::make_unique<BmLineReader>(m_sPath.GetCString());
    return m_pReader->ReadLine(line);
} catch (BmException& e) {
    e.AddCallpath("ReadLine()", "bmLineSource");
    throw;
}

const char* bmLineSource::GetFileName() const { return m_pLines ? m_pLines->GetFileName() : m_sPath.GetCString(); }
