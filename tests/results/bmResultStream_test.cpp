// Tests of the shared pass over an output file's results: each reader gets what its own read gives, the file is read once, the window bounds what is held, damage and early ends.
#include "results/bmResultStream.h"

#include "results/bmCalcHandler.h"
#include "tests/results/bmOutputFileFixtures.h"
#include "tests/results/bmResultsTestSupport.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace bmtest;
using H = bmCalcHandler;

namespace {

constexpr int kCohorts = 300;

// An output of kCohorts results in a folder of its own, under a by-variable whose format
// labels each of the cohorts.
struct ManyCohorts {
    ManyCohorts()
    {
        std::vector<std::string> vLabels;
        for (int i = 1; i <= kCohorts; ++i) vLabels.push_back("Group " + std::to_string(i));
        WriteVariedCohorts(MakeSession(dir, {vLabels}), path, kCohorts);
    }
    TempDir dir;
    const std::string path = dir.File("many.bmo");
};

// The bytes the writer stores for a record.
std::string RecordBytes(const bmCalcData& d, const std::string& scratch)
{
    return Serialize(scratch, [&](BmIO_File* f) { d.Write(f); });
}

// What a reader saw of each entry: the bytes of its record, or the message of its error.
struct Seen {
    std::vector<std::string> vRecords;
    std::string sError;
    // As GetCohortCalcData serves them: without the labels GetCalcDataVector adds.
    std::vector<std::string> vStored;
};

// Reader iReader goes through the results as an export table does (GetCalcDataVector, entry
// after entry), each visit made by `visit`, on its own thread, and says when it is done.
std::thread Reader(H& h, bmResultStream& stream, int iReader, const std::string& scratch, Seen& seen,
                   const std::function<void(H&, int, Seen&)>& visit)
{
    return std::thread([&h, &stream, iReader, scratch, &seen, visit] {
        h.ReadThrough(&stream, iReader);
        try {
            for (int i = 0; i < h.GetNumCalcData(); ++i) {
                const BmVector<bmCalcData*>& v = h.GetCalcDataVector(i);
                seen.vRecords.push_back(RecordBytes(*v.GetElement(0), scratch));
                if (visit) visit(h, i, seen);
            }
        } catch (BmException& e) {
            seen.sError = e.GetErrorMessage();
        }
        stream.Done(iReader);
    });
}

// The same, each record read by a handler of its own.
Seen ReadAlone(const std::string& path, const std::string& scratch)
{
    Seen seen;
    H h(path.c_str(), nullptr);
    try {
        for (int i = 0; i < h.GetNumCalcData(); ++i) {
            seen.vRecords.push_back(RecordBytes(*h.GetCalcDataVector(i).GetElement(0), scratch));
            seen.vStored.push_back(RecordBytes(*h.GetCohortCalcData(i), scratch));
        }
    } catch (BmException& e) {
        seen.sError = e.GetErrorMessage();
    }
    return seen;
}

}  // namespace

// Four readers, one of them slow and one going back a few entries after each record (as an
// export asks a cohort's record again): each sees every record as a reader of its own reads
// it, the stream reads each record once, and it never holds more than its window, however
// far the fast readers would run ahead of the slow one.
TEST(bmResultStream, EachReaderGetsTheRecordsOfItsOwnReadWhileTheFileIsReadOnce)
{
    ManyCohorts f;
    TempDir& dir = f.dir;
    const std::string& path = f.path;
    const Seen alone = ReadAlone(path, dir.File("alone"));
    ASSERT_EQ(static_cast<int>(alone.vRecords.size()), kCohorts);
    ASSERT_EQ(alone.sError, "");

    struct Case {
        int nWindow;
    } cases[] = {{1}, {4}, {32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nWindow);
        H source(path.c_str(), nullptr);
        constexpr int kReaders = 4;
        std::vector<std::unique_ptr<H>> vReaders;
        for (int k = 0; k < kReaders; ++k) vReaders.push_back(source.OpenSecondReader());
        std::vector<Seen> vSeen(kReaders);
        std::vector<std::vector<std::string>> vBack(kReaders);
        {
            bmResultStream stream(source, kReaders, c.nWindow);
            const std::function<void(H&, int, Seen&)> visits[kReaders] = {
                nullptr,
                [](H&, int i, Seen&) {
                    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                },
                [&](H& h, int i, Seen&) {
                    if (i >= 3) vBack[2].push_back(RecordBytes(*h.GetCohortCalcData(i - 3), dir.File("back2")));
                },
                [&](H& h, int i, Seen&) { vBack[3].push_back(RecordBytes(*h.GetCalcData(i), dir.File("back3"))); },
            };
            std::vector<std::thread> vThreads;
            for (int k = 0; k < kReaders; ++k)
                vThreads.push_back(Reader(*vReaders[static_cast<size_t>(k)], stream, k, dir.File("r" + std::to_string(k)),
                                          vSeen[static_cast<size_t>(k)], visits[k]));
            for (std::thread& t : vThreads) t.join();
            EXPECT_EQ(stream.GetNumRead(), kCohorts);
            EXPECT_LE(stream.GetMostHeld(), c.nWindow);
        }
        for (int k = 0; k < kReaders; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(vSeen[static_cast<size_t>(k)].sError, "");
            EXPECT_TRUE(vSeen[static_cast<size_t>(k)].vRecords == alone.vRecords);
        }
        ASSERT_EQ(vBack[2].size(), static_cast<size_t>(kCohorts - 3));
        for (int i = 3; i < kCohorts; ++i) ASSERT_TRUE(vBack[2][static_cast<size_t>(i - 3)] == alone.vStored[static_cast<size_t>(i - 3)]) << i;
        EXPECT_TRUE(vBack[3] == alone.vStored);
    }
}

// A record the stream cannot read is read by each reader itself: each meets the error a
// reader of its own meets, after the same records before it.
TEST(bmResultStream, ADamagedRecordGivesEachReaderTheErrorOfItsOwnRead)
{
    ManyCohorts f;
    TempDir& dir = f.dir;
    const std::string& path = f.path;
    constexpr int kDamaged = 123;
    int32_t iOffset = 0;
    {
        H h(path.c_str(), nullptr);
        iOffset = h.GetCohortOffset(kDamaged);
    }
    std::string bytes = ReadAll(path);
    // Every byte of the record's head set: whatever count the reader takes first is refused.
    for (int k = 0; k < 64; ++k) bytes[static_cast<size_t>(iOffset + k)] = '\x7f';
    WriteBytes(path, bytes);
    const Seen alone = ReadAlone(path, dir.File("alone"));
    ASSERT_EQ(static_cast<int>(alone.vRecords.size()), kDamaged);
    ASSERT_NE(alone.sError, "");

    H source(path.c_str(), nullptr);
    std::vector<std::unique_ptr<H>> vReaders;
    for (int k = 0; k < 3; ++k) vReaders.push_back(source.OpenSecondReader());
    std::vector<Seen> vSeen(3);
    {
        bmResultStream stream(source, 3, 8);
        std::vector<std::thread> vThreads;
        for (int k = 0; k < 3; ++k)
            vThreads.push_back(
                Reader(*vReaders[static_cast<size_t>(k)], stream, k, dir.File("r" + std::to_string(k)), vSeen[static_cast<size_t>(k)], nullptr));
        for (std::thread& t : vThreads) t.join();
        EXPECT_EQ(stream.GetNumRead(), kDamaged);
    }
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vSeen[static_cast<size_t>(k)].sError, alone.sError);
        EXPECT_TRUE(vSeen[static_cast<size_t>(k)].vRecords == alone.vRecords);
    }
}

// A reader that stops early (a table that needs only the first results, or one that
// failed) holds nobody up: the others go through every result with a window of two.
TEST(bmResultStream, AReaderThatStopsEarlyHoldsNobodyUp)
{
    ManyCohorts f;
    TempDir& dir = f.dir;
    const std::string& path = f.path;
    const Seen alone = ReadAlone(path, dir.File("alone"));
    H source(path.c_str(), nullptr);
    std::unique_ptr<H> pEarly = source.OpenSecondReader();
    std::unique_ptr<H> pLate = source.OpenSecondReader();
    Seen seen;
    {
        bmResultStream stream(source, 3, 2);
        // Reader 2 never asks for any result; reader 0 takes the first five and stops.
        stream.Done(2);
        std::thread late = Reader(*pLate, stream, 1, dir.File("late"), seen, nullptr);
        std::thread early([&] {
            pEarly->ReadThrough(&stream, 0);
            for (int i = 0; i < 5; ++i) pEarly->GetCohortCalcData(i);
            stream.Done(0);
        });
        early.join();
        late.join();
        EXPECT_EQ(stream.GetNumRead(), kCohorts);
    }
    EXPECT_EQ(seen.sError, "");
    EXPECT_TRUE(seen.vRecords == alone.vRecords);
}
