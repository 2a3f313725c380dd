// GroupDataFromFile: group identifiers and a data matrix, filled by a clustering run or read from a CSV file.
#pragma once

#include <string>
#include <vector>

#include "foundation/BmMatrix.h"

// The file is the shape that BendMkActionData::WriteDataToCSV writes: a
// header line "Group ID, X, Y, SE", then one line per observation with the
// group's identifier and three numbers.
class GroupDataFromFile {
public:
    GroupDataFromFile();
    GroupDataFromFile(const GroupDataFromFile& other);
    ~GroupDataFromFile();

    GroupDataFromFile& operator=(const GroupDataFromFile& other);

    void _initToDefault() {}
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    void setGroupIDs(std::vector<std::string> groupIDs);
    void setData(Matrix data);

    // Reads the file: the first line is a header; every later non-blank line
    // is split at commas, field 1 becomes the identifier and fields 2 to 4
    // one row of mData (a field that does not start with a number gives 0,
    // further fields are ignored). A file that cannot be opened raises
    // BmFileOpenFailedException; a line with fewer than four fields raises a
    // BmException naming the line, so identifiers and rows stay in step.
    static GroupDataFromFile readGroupDataFromFile(std::string fileName);

    std::vector<std::string> vGroupIDs;
    Matrix mData;
};
