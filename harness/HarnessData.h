// HarnessData: the action's data from a group data file (identifier, X, Y, standard error per line).
#pragma once

#include <string>

#include "models/BendMkActionData.h"
#include "models/GroupDataFromFile.h"

// Groups in the order their identifiers first appear; lines of one group need
// not be adjacent. The variance of an observation is its standard error
// squared. A file without observations, or a standard error that is not
// above 0, is refused with a message naming the line.
void harnessDataFromGroupData(const GroupDataFromFile& file, BendMkActionData& data);

// Reads the file with GroupDataFromFile and converts it.
BendMkActionData readHarnessData(const std::string& fileName);
