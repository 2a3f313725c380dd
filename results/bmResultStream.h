// bmResultStream: one pass over an output file's results, in entry order, shared by several readers on their own threads.
#pragma once

#include "results/bmCalcData.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class bmCalcHandler;

// Readers that each go through the results from the first entry to the last (the tables
// of an export) would each read and decode every record. The stream reads each entry's
// record once, on its own thread and with its own reader of the file, and hands copies
// to the readers that ask for it. It keeps a window of records: it reads ahead of the
// slowest reader by at most the window and forgets a record once every reader has asked
// for a later entry, so what it holds does not grow with the number of results.
//
// A reader asks through its handler (bmCalcHandler::ReadThrough). A record the stream no
// longer holds (a reader going back, the cohort records of a comparison), an entry after a
// record the stream could not read, or any record of a stream that was stopped, is refused;
// the handler then reads it from its own file as it would without a stream, so the results
// and the errors are those of a reader of its own.
class bmResultStream {
public:
    // pSource: a handler that has read the file; the stream opens its own reader of it.
    // nReaders: how many readers take part; each calls Done once it asks for nothing more.
    bmResultStream(const bmCalcHandler& source, int nReaders, int nWindow = 32);
    bmResultStream(const bmResultStream&) = delete;
    bmResultStream& operator=(const bmResultStream&) = delete;
    ~bmResultStream();

    // Reader iReader asks for entry iEntry at iOffset: a copy of its record in *pOut, or
    // false (nothing changed) when the stream does not serve it. Waits while the stream has
    // not reached the entry yet.
    bool Take(int iReader, int iEntry, int32_t iOffset, bmCalcData* pOut);
    // The reader asks for nothing more: the stream no longer waits for it.
    void Done(int iReader);

    // What the stream did: the records it read, and the most it held at once.
    int GetNumRead() const;
    int GetMostHeld() const;

private:
    struct Slot {
        int iEntry = -1;
        int32_t iOffset = -1;
        std::shared_ptr<const bmCalcData> pRecord;
    };
    void produce(bmCalcHandler* pReader);
    int slowestReader() const;

    const int m_nWindow;
    const int m_nEntries;
    mutable std::mutex m_mutex;
    std::condition_variable m_produced;
    std::condition_variable m_asked;
    std::vector<Slot> m_vSlots;
    // The last entry each reader asked for; INT32_MAX once it is done.
    std::vector<int> m_vAsked;
    // Entries before this one have been read (or failed, from m_iFailed on).
    int m_iNext = 0;
    int m_iFailed = INT32_MAX;
    bool m_bStop = false;
    int m_nRead = 0;
    int m_nHeld = 0;
    int m_nMostHeld = 0;
    std::unique_ptr<bmCalcHandler> m_pReader;
    std::thread m_thread;
};
