// EarlyStopper_File and EarlyStopperSet: stopping tables read from a tab-separated table file.
#include <charconv>
#include <climits>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "foundation/BmIO_File.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"
#include "foundation/BmCallpath.h"


namespace {

// Table files are parsed line by line into the same cells and grid that the row constructor
// produces. ReadTableFile splits a line at tabs, checks the two counts with countField, classifies
// the value and passes the cell to noteCell; buildGrid runs once the rows have ended. Bad input
// raises an error naming the line and file. The cached lookup by file name wraps this constructor,
// so a file is read only when its name is not yet in the set.
const char* const kFileClass = "EarlyStopper_File";

// Empty fields are kept: n tabs give n + 1 fields, and an empty text gives one empty field. The
// field count checked later therefore depends on the tabs alone.
std::vector<std::string> splitAtTabs(const char* text)
{
    std::vector<std::string> fields(1);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += *c;
        }
    }
    return fields;
}

// Drops spaces and control characters at both ends, including a carriage return left by a file
// with Windows line ends. The casts to unsigned char keep bytes from 0x80 up from comparing as
// negative and being stripped.
std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

// A count of the table: a decimal integer in [0, INT_MAX], nothing else in the field.
int countField(const std::string& field, const char* what, int lineNumber, const BmString& fileName)
{
    const std::string text = trimmed(field);
    long long value = -1;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars accepts a minus sign but no plus sign, so one leading plus is skipped: "+5"
    // reads as 5 and "++5" is refused.
    if (begin != end && *begin == '+') ++begin;
    const auto result = std::from_chars(begin, end, value);
    // The end pointer check refuses trailing text, so "12x" and "1.0" are not counts. Parsing as
    // long long lets 2147483648 be read and then refused by the range; still larger numbers fail
    // in the conversion itself.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 0 || value > INT_MAX) {
        BmException::Generatef("Line %d of the early stopping table file \"%s\" has %s \"%s\"; it must be a "
                               "whole number in [0, %d].",
                               kFileClass, lineNumber, fileName.GetCString(), what, text.c_str(), INT_MAX);
    }
    return static_cast<int>(value);
}

} // namespace

EarlyStopper_File::EarlyStopper_File(const BmString& fileName)
try {
    ReadTableFile(fileName);
} catch (...) {
    BmRethrowWithCallpath("EarlyStopper_File(BmString)", kFileClass, BmStdConversion::Announce);
}

void EarlyStopper_File::ReadTableFile(const BmString& fileName)
try {
    BmIO_File file;
    file.Open(fileName.GetCString(), BmIO_File::ModeRead);
    BmString line;
    file.ReadLine(line); // the header
    std::vector<Cell> cells;
    int lineNumber = 1;
    while (true) {
        // Emptied first so that text of the previous row cannot be taken for another row when a
        // read yields nothing.
        line.Clear();
        file.ReadLine(line);
        ++lineNumber;
        // An empty line ends the rows; so does the end of the file, which reads as one.
        if (line.GetIsEmpty()) break;
        const std::vector<std::string> fields = splitAtTabs(line.GetCString());
        // Only too few fields are an error; fields after the third are ignored.
        if (fields.size() < 3) {
            BmException::Generatef("Line %d of the early stopping table file \"%s\" has %d fields; a row needs "
                                   "rejections, trials and a value separated by tabs.",
                                   kFileClass, lineNumber, fileName.GetCString(), static_cast<int>(fields.size()));
        }
        const int rejections = countField(fields[0], "rejections", lineNumber, fileName);
        const int trials = countField(fields[1], "trials", lineNumber, fileName);
        const std::string value = trimmed(fields[2]);
        Decision decision = 0;
        // A single character can only be the plain decision 0 or 1. An empty value or another
        // digit leaves decision at 0 and is refused below.
        if (value.size() <= 1) {
            if (value == "0") {
                decision = 2;
            } else if (value == "1") {
                decision = 1;
            }
        } else {
            // A written-out number always counts as a probability cell, "1.0" included.
            double probability = -1.0;
            const auto result = std::from_chars(value.data(), value.data() + value.size(), probability);
            // The whole field must be consumed, and a parsed "nan" fails the range comparisons.
            // The limits are inclusive, so "0.0" is a probability cell here, whereas
            // ReadTableArray maps a value of 0 to decision 2.
            if (result.ec == std::errc() && result.ptr == value.data() + value.size() && probability >= 0.0 &&
                probability <= 1.0) {
                decision = 3;
                // As with rows in memory, the last probability read applies to every probability
                // cell of the table.
                m_probability = probability;
            }
        }
        // Decision 0 can serve as the mark for an unrecognised value because no row can ask for a
        // continue cell; those are the cells left unnamed.
        if (decision == 0) {
            BmException::Generatef("Line %d of the early stopping table file \"%s\" has the value \"%s\"; a "
                                   "value must be 0, 1 or a probability in [0, 1].",
                                   kFileClass, lineNumber, fileName.GetCString(), value.c_str());
        }
        noteCell(trials, rejections, decision, cells);
    }
    file.Close();
    buildGrid(cells);
} catch (BmException& e) {
    e.AddCallpath("ReadTableFile()", kFileClass);
    throw;
}

const EarlyStopper* EarlyStopperSet::GetEarlyStopper(const BmString& fileName)
try {
    // The file is read while the set's mutex is held, so other lookups wait. A file changed after
    // its first use is not read again, while a failed read caches nothing and the next call tries
    // anew.
    return findOrBuild(fileName, [&fileName] {
        return std::unique_ptr<EarlyStopper>(std::make_unique<EarlyStopper_File>(fileName));
    });
} catch (...) {
    BmRethrowWithCallpath("GetEarlyStopper(BmString)", "EarlyStopperSet", BmStdConversion::Announce);
}
