// EarlyStopperSet: the process-wide cache of stopping tables, chosen by level, tests and design.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "foundation/BmString.h"
#include "stats/EarlyStopper.h"

// Tables are built on first request and then stay, unchanged, until the program ends; the
// list only grows. Searching, building and appending happen under one mutex, so worker
// threads asking for a table that is not built yet build it once; the returned tables are
// immutable and need no lock. Callers look a table up once per test and keep the pointer.
class EarlyStopperSet {
public:
    static EarlyStopperSet& Instance();

    // alpha < 0.06: the 0.05 family; 0.06 <= alpha < 0.2: the 0.1 family; one to four tests;
    // curtailed or B-value design. Throws when no built-in table fits.
    const EarlyStopper* GetEarlyStopper(double alpha, int numberOfTests, bool curtailed);
    // The cached table of that name, else one built from the rows; null for an empty name.
    const EarlyStopper* GetEarlyStopper(const BmString& name, std::span<const EarlyStopperRow> rows);
    // The cached table of that name, else one read from the table file of that name; null for
    // an empty name.
    const EarlyStopper* GetEarlyStopper(const BmString& fileName);

    // The name of the built-in table for (alpha, tests, design), or empty when none fits.
    static BmString GetTableName(double alpha, int numberOfTests, bool curtailed);
    // The rows of a built-in table in the order the table stores them, sentinel included;
    // empty for a name that is not built in.
    static std::vector<EarlyStopperRow> GetBuiltInRows(const BmString& name);

    // Number of tables built so far.
    int GetCount() const;

    EarlyStopperSet();
    ~EarlyStopperSet();
    EarlyStopperSet(const EarlyStopperSet&) = delete;
    EarlyStopperSet& operator=(const EarlyStopperSet&) = delete;

private:
    const EarlyStopper* findOrBuild(const BmString& name,
                                    const std::function<std::unique_ptr<EarlyStopper>()>& build);

    mutable std::mutex m_mutex;
    std::vector<std::pair<BmString, std::unique_ptr<EarlyStopper>>> m_tables;
};
