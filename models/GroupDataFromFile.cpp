// GroupDataFromFile: record operations and the reader of the comma-separated group data file.
#include "models/GroupDataFromFile.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"
#include "foundation/BmCallpath.h"


GroupDataFromFile::GroupDataFromFile()
{
    _initToDefault();
}

GroupDataFromFile::GroupDataFromFile(const GroupDataFromFile& other)
{
    *this = other;
}

GroupDataFromFile::~GroupDataFromFile()
{
    _release_AllocatedStorage();
}

void GroupDataFromFile::_delete_Pointer()
{
    vGroupIDs.clear();
    mData.ReSize(0, 0);
}

GroupDataFromFile& GroupDataFromFile::operator=(const GroupDataFromFile& other)
try {
    if (this != &other) {
        vGroupIDs = other.vGroupIDs;
        mData = other.mData;
    }
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "GroupDataFromFile", BmStdConversion::Announce);
}

void GroupDataFromFile::setGroupIDs(std::vector<std::string> groupIDs)
{
    vGroupIDs = std::move(groupIDs);
}

void GroupDataFromFile::setData(Matrix data)
{
    mData = std::move(data);
}

namespace {

// Leading blanks skipped, then the longest number at the start, read in the
// C conventions whatever the process locale; 0 when the field does not start
// with a number.
double leadingNumber(const std::string& field)
{
    size_t p = 0;
    while (p < field.size() && (field[p] == ' ' || field[p] == '\t')) ++p;
    // std::from_chars takes a minus sign but no plus, so the plus is stepped over here: " +2.5kg"
    // gives 2.5.
    if (p < field.size() && field[p] == '+') ++p;
    double value = 0.0;
    const auto result = std::from_chars(field.data() + p, field.data() + field.size(), value);
    // A number too large for a double, such as 1e999, is an error to from_chars as well and also
    // gives 0.
    if (result.ec != std::errc()) return 0.0;
    return value;
}

// Codes up to 32 count as blank, so a line holding just a carriage return is skipped. The cast
// keeps bytes above 127 from turning negative, where char is signed, and passing as blank.
bool isBlankLine(const std::string& line)
{
    for (char c : line)
        if (static_cast<unsigned char>(c) >= 33) return false;
    return true;
}

}  // namespace

GroupDataFromFile GroupDataFromFile::readGroupDataFromFile(std::string fileName)
try {
    BmIO_File file(fileName.c_str(), BmIO_File::ModeRead);
    std::vector<std::string> ids;
    std::vector<double> values;
    BmString text;
    int32_t lineNumber = 0;
    while (!file.GetIsEOF()) {
        if (file.ReadLine(text) == 0) break;
        const std::string line(text.GetCString());
        // The header and blank lines are counted too, so the number in the error message is the
        // line's place in the file.
        ++lineNumber;
        // An empty line read together with the end of the file is no data and is dropped before
        // the echo.
        if (file.GetIsEOF() && line.empty()) break;
        std::cout << line << std::endl;
        if (lineNumber == 1 || isBlankLine(line)) continue;

        std::string fields[4];
        int32_t count = 0;
        size_t start = 0;
        // Stops after the fourth field or the last comma: "A,1,2,3,x" gives A, 1, 2, 3 and the
        // rest is ignored, while "A,1,2" stops at 3 fields and is refused.
        while (count < 4) {
            const size_t comma = line.find(',', start);
            fields[count++] = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (count < 4)
            BmGenerateExceptionf("Line %d of the group data file \"%s\" has %d fields; Group ID, X, Y and SE are needed.",
                                 "GroupDataFromFile", lineNumber, fileName.c_str(), count);
        // The identifier is kept as written, blanks included. Both vectors grow after the field
        // check, one identifier to three numbers.
        ids.push_back(fields[0]);
        for (int32_t f = 1; f < 4; ++f) values.push_back(leadingNumber(fields[f]));
    }
    file.Close();

    GroupDataFromFile result;
    const int32_t rows = static_cast<int32_t>(ids.size());
    Matrix data(rows, 3);
    // values is flat with three numbers to a row: row 2, column 1 is element 3. A file with just a
    // header gives no identifiers and a 0 x 3 matrix.
    for (int32_t r = 1; r <= rows; ++r)
        for (int32_t c = 1; c <= 3; ++c) data(r, c) = values[static_cast<size_t>((r - 1) * 3 + (c - 1))];
    result.setGroupIDs(std::move(ids));
    result.setData(std::move(data));
    return result;
} catch (...) {
    BmRethrowWithCallpath("readGroupDataFromFile()", "GroupDataFromFile", BmStdConversion::Announce);
}
