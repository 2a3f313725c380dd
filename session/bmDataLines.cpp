// bmDataLines and bmLineSource: lines of a data file kept after one reading, and the walk over lines kept or read.
#include "session/bmDataLines.h"

#include "foundation/BmException.h"

#include <utility>

bmDataLines::bmDataLines(const char* path) : m_sPath(path != nullptr ? path : "") {}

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
    if (!m_pReader) {
        m_pReader = std::make_unique<BmLineReader>(m_sPath.GetCString());
        ++m_iTimesOpened;
        m_iRead = 0;
    }
    BmString sRead;
    while (m_lines.size() <= i) {
        if (!m_pReader->ReadLine(sRead)) {
            m_bComplete = true;
            m_pReader.reset();
            line.Clear();
            return false;
        }
        // A reader opened again after lines were forgotten passes over those still kept.
        if (m_iRead++ < m_lines.size()) continue;
        m_lines.push_back(std::move(sRead));
        sRead = BmString();
    }
    line = m_lines[i];
    return true;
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
        m_bComplete = false;
    }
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
