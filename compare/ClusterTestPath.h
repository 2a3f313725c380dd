// ClusterTestPath: the reader of the clustering test file of grouped series (a developer facility).
#pragma once

#include <string>

#include "datainput/bmCalculateRates.h"
#include "models/GroupDataFromFile.h"

// The file: a header line, then one line per observation, comma-separated: group number (its
// text is also the row's identifier), x, count, population, standard population; fields after
// the fifth are ignored, a line end may be "\r\n", blank lines are skipped. The rows of a group
// are consecutive and every group has as many rows as the first.
//
// Unlike a lenient reader, a line with fewer than five fields, a field that is not a number, a
// population that is not above 0, a group that comes back after another one or a group with a
// different number of rows raise a BmException naming the line and the value, so identifiers,
// rows and records always stay in step. A file that cannot be opened writes "Unable to open
// file" to standard output and raises a BmException naming the path.

// rows: the rows of the first group; groups: 1 + the number of changes of field 1 between
// consecutive data lines (both 0 for a file without data lines).
void CountGroupsInFile(const std::string& sPath, int& rows, int& groups);

// The identifiers (field 1 of every data line) and the data matrix (x, count / population,
// count); records[r][g] = (-1, count, population, standard population) for row r of group g.
GroupDataFromFile ReadGroupTestFile(const std::string& sPath, bmRateTableList& records);
