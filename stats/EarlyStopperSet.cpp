// EarlyStopperSet: table choice, the guarded cache and its lookups.
#include "stats/EarlyStopperSet.h"

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"


namespace {
// Each lookup settles on a table name and hands findOrBuild a function that can build the table if
// it is missing. The list of tables is the shared state, and one mutex guards its searching and
// growth. Built-in, row and file lookups share the same names, so whichever builds a name first
// decides what later calls for it receive. The pointers handed out stay owned by the set.
const char* const kSetClass = "EarlyStopperSet";
}

// The language guarantees that a function-local static is constructed once even when several
// threads arrive together. It is destroyed at program exit, and its tables with it.
EarlyStopperSet& EarlyStopperSet::Instance()
{
    static EarlyStopperSet set;
    return set;
}

EarlyStopperSet::EarlyStopperSet() = default;

// Tables first, then the names, as the list owns both.
EarlyStopperSet::~EarlyStopperSet()
{
    for (auto& entry : m_tables) entry.second.reset();
    m_tables.clear();
}

// Locked even for reading, because another thread may be appending to the list.
int EarlyStopperSet::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_tables.size());
}

BmString EarlyStopperSet::GetTableName(double alpha, int numberOfTests, bool curtailed)
{
    // Each table belongs to the level of one test: 0.1 over 2 and over 4 tests are the 0.05
    // and 0.025 tables.
    static const char* const family05[4][2] = {{"Alpha.05.eps.1.txt", "Curtailed.05.txt"},
                                               {"Alpha.05ov2.eps.1.txt", "Curtailed.05ov2.txt"},
                                               {"Alpha.05ov3.eps.1.txt", "Curtailed.05ov3.txt"},
                                               {"Alpha.05ov4.eps.1.txt", "Curtailed.05ov4.txt"}};
    static const char* const family10[4][2] = {{"Alpha.1.eps.1.txt", "Curtailed.1.txt"},
                                               {"Alpha.05.eps.1.txt", "Curtailed.05.txt"},
                                               {"Alpha.1ov3.eps.1.txt", "Curtailed.1ov3.txt"},
                                               {"Alpha.05ov2.eps.1.txt", "Curtailed.05ov2.txt"}};
    // Must precede the array accesses, which use numberOfTests - 1 as a row index from 0 to 3.
    if (numberOfTests < 1 || numberOfTests > 4) return BmString();
    const int design = curtailed ? 1 : 0;
    // The level selects a family and the number of tests a row in it: 0.05 with 3 tests and no
    // curtailing gives row 2, column 0, "Alpha.05ov3.eps.1.txt".
    if (alpha < 0.06) return BmString(family05[numberOfTests - 1][design]);
    if (alpha >= 0.06 && alpha < 0.2) return BmString(family10[numberOfTests - 1][design]);
    return BmString(); // 0.2 or more, or not a number
}

const EarlyStopper* EarlyStopperSet::findOrBuild(const BmString& name,
                                                 const std::function<std::unique_ptr<EarlyStopper>()>& build)
{
    if (name.GetIsEmpty()) return nullptr;
    // Held while build runs, so a build function must not call back into a locking method of this
    // set: the mutex is not recursive and would deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_tables) {
        if (entry.first == name) return entry.second.get();
    }
    // Built before anything is appended: a failed build leaves the set as it was.
    std::unique_ptr<EarlyStopper> table = build();
    // Growing the vector moves the unique_ptr objects but not the tables they own, so pointers
    // returned earlier stay valid.
    m_tables.emplace_back(name, std::move(table));
    return m_tables.back().second.get();
}

const EarlyStopper* EarlyStopperSet::GetEarlyStopper(double alpha, int numberOfTests, bool curtailed)
try {
    const BmString name = GetTableName(alpha, numberOfTests, curtailed);
    // Raised here because findOrBuild would answer an empty name with null rather than an error.
    if (name.GetIsEmpty()) {
        BmException::Generate("Early Stopping is not available for these values. You will have to generate "
                              "early stopping tables yourself.",
                              kSetClass);
    }
    return findOrBuild(name, [&name] {
        // The rows are needed only while the table is constructed, as it copies them into its own
        // grid. The reference captured for name is sound because build runs before findOrBuild
        // returns.
        const std::vector<EarlyStopperRow> rows = GetBuiltInRows(name);
        return std::unique_ptr<EarlyStopper>(
            std::make_unique<EarlyStopper_File>(std::span<const EarlyStopperRow>(rows)));
    });
} catch (...) {
    BmRethrowWithCallpath("GetEarlyStopper()", kSetClass, BmStdConversion::Announce);
}

// The rows are read only when the name is new; a later call with the same name and different rows
// gets the first table. The span is not kept, so its data need only outlive the call.
const EarlyStopper* EarlyStopperSet::GetEarlyStopper(const BmString& name, std::span<const EarlyStopperRow> rows)
try {
    return findOrBuild(name, [rows] {
        return std::unique_ptr<EarlyStopper>(std::make_unique<EarlyStopper_File>(rows));
    });
} catch (...) {
    BmRethrowWithCallpath("GetEarlyStopper(BmString)", kSetClass, BmStdConversion::Announce);
}
