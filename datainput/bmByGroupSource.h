// What the whole-file passes of the age-group compression need of the data reader and the output-file handler.
#pragma once

#include "datainput/bmRecords.h"

#include <cstdint>

// The data reader reads the session's data file by-group by by-group; it implements
// this interface (OpenInputFile, CloseInputFile, ComputeNumberOfCohorts, ReadInNextCohort).
class bmByGroupSource {
public:
    virtual ~bmByGroupSource() = default;
    // Opens the data file; with true it skips the column-header line as the session says.
    virtual void OpenInputFile(bool bSkipHeader) = 0;
    virtual void CloseInputFile() = 0;
    // Product over the by-variables of their numbers of format lines (1 without by-variables).
    virtual int32_t ComputeNumberOfCohorts() = 0;
    // The records of the next by-group, year by year and within a year in age-group order;
    // an empty list means that no by-group was read. bEndOfData becomes true at the end.
    virtual void ReadInNextCohort(bmByGroupRecords& vRecords, bool& bEndOfData) = 0;
};

// The output-file handler's share: the number of cohort combinations and the largest
// and smallest numbers of records per by-group, which the reader's verification sets.
class bmByGroupCounts {
public:
    virtual ~bmByGroupCounts() = default;
    // At least 1.
    virtual int32_t GetNumCombos() const = 0;
    virtual int32_t GetMaxRecordsPerByGroup() const = 0;
    virtual int32_t GetMinRecordsPerByGroup() const = 0;
    virtual void SetMaxRecordsPerByGroup(int32_t iRecords) = 0;
    virtual void SetMinRecordsPerByGroup(int32_t iRecords) = 0;
};
