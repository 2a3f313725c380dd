// Records of one by-group as the data reader splits them: one list of field texts per data line.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"

// Field k holds the value of the 1-based column k + 1.
using bmDataRecord = BmVector<BmString>;
// The records of one by-group in file order; with age groups, the records of one year
// stand together, one per age group, in the same order every year.
using bmByGroupRecords = BmVector<bmDataRecord>;
