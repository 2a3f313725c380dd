// bmResultStream: the shared pass over the results: the reading thread, its window, and what the readers take from it.
#include "results/bmResultStream.h"

#include "results/bmCalcHandler.h"

#include <algorithm>
#include <climits>

bmResultStream::bmResultStream(const bmCalcHandler& source, int nReaders, int nWindow)
    : m_nWindow(std::max(1, nWindow)), m_nEntries(source.GetNumCalcData())
{
    m_vSlots.resize(static_cast<size_t>(m_nWindow));
    m_vAsked.assign(static_cast<size_t>(std::max(0, nReaders)), 0);
    m_pReader = source.OpenSecondReader();
    m_thread = std::thread([this] { produce(m_pReader.get()); });
}

bmResultStream::~bmResultStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_asked.notify_all();
    m_produced.notify_all();
    m_thread.join();
}

int bmResultStream::slowestReader() const
{
    int iSlowest = INT_MAX;
    for (int a : m_vAsked) iSlowest = std::min(iSlowest, a);
    return iSlowest;
}

void bmResultStream::produce(bmCalcHandler* pReader)
{
    const int nCohorts = pReader->GetNumCohortOffsets();
    for (;;) {
        int e = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Up to the window ahead of the slowest reader; a reader that waits has asked
            // for an entry not read yet, so the slowest is one still at work.
            m_asked.wait(lock, [&] {
                const int iSlowest = slowestReader();
                return m_bStop || iSlowest == INT_MAX || static_cast<int64_t>(m_iNext) < static_cast<int64_t>(iSlowest) + m_nWindow;
            });
            if (m_bStop || slowestReader() == INT_MAX || m_iNext >= m_nEntries) return;
            e = m_iNext;
        }
        auto p = std::make_shared<bmCalcData>();
        int32_t iOffset = -1;
        bool bRead = true;
        try {
            if (e < nCohorts) {
                iOffset = pReader->GetCohortOffset(e);
                pReader->GetCohortCalcData(e, p.get());
            } else {
                iOffset = pReader->GetComparisonOffset(e - nCohorts);
                pReader->GetComparisonCalcData(e - nCohorts, p.get());
            }
        } catch (...) {
            // The readers read this entry and the ones after it themselves, and meet the
            // error as a reader of their own does.
            bRead = false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!bRead) {
                m_iFailed = e;
                m_iNext = m_nEntries;
            } else {
                // The slot's earlier record lies a window behind the slowest reader: no
                // reader asks for it any more.
                Slot& s = m_vSlots[static_cast<size_t>(e % m_nWindow)];
                if (!s.pRecord) m_nMostHeld = std::max(m_nMostHeld, ++m_nHeld);
                s.iEntry = e;
                s.iOffset = iOffset;
                s.pRecord = std::move(p);
                ++m_nRead;
                m_iNext = e + 1;
            }
        }
        m_produced.notify_all();
        if (!bRead) return;
    }
}

bool bmResultStream::Take(int iReader, int iEntry, int32_t iOffset, bmCalcData* pOut)
{
    if (iReader < 0 || iReader >= static_cast<int>(m_vAsked.size()) || iEntry < 0 || iEntry >= m_nEntries) return false;
    std::shared_ptr<const bmCalcData> p;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int& iAsked = m_vAsked[static_cast<size_t>(iReader)];
        if (iAsked == INT_MAX) return false;
        if (iEntry > iAsked) {
            iAsked = iEntry;
            m_asked.notify_all();
        }
        m_produced.wait(lock, [&] { return m_bStop || m_iNext > iEntry; });
        if (m_bStop || iEntry >= m_iFailed) return false;
        const Slot& s = m_vSlots[static_cast<size_t>(iEntry % m_nWindow)];
        if (s.iEntry != iEntry || s.iOffset != iOffset || !s.pRecord) return false;
        p = s.pRecord;
    }
    // Copied outside the lock: the readers copy side by side.
    *pOut = *p;
    return true;
}

void bmResultStream::Done(int iReader)
{
    if (iReader < 0 || iReader >= static_cast<int>(m_vAsked.size())) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vAsked[static_cast<size_t>(iReader)] = INT_MAX;
    }
    m_asked.notify_all();
}

int bmResultStream::GetNumRead() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nRead;
}

int bmResultStream::GetMostHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nMostHeld;
}
