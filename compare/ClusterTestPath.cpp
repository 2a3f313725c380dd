// ClusterTestPath: strict reading of the clustering test file.
#include "compare/ClusterTestPath.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "foundation/BmException.h"

namespace {

// Reads a comma-separated file of grouped observations, checks it strictly, and returns either its
// dimensions or its data. Both entry points first turn the text into checked lines and then number
// the groups, which must be consecutive and equally long. Content that breaks a rule raises a
// BmException naming the line or group, and the entry point adds its own name to the call path
// before passing it on.
const char* const kClass = "MultipleGroupCluestering";

// One checked row. The file's line number is kept because blank lines are skipped, so a position
// in the vector would not match the file. Groups are compared by number, not by id text: "01" and
// "1" are the same group.
struct DataLine {
    int32_t lineNumber = 0;
    std::string id;
    int64_t group = 0;
    double x = 0.0, count = 0.0, pop = 0.0, stdpop = 0.0;
};

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) >= 0x01 && static_cast<unsigned char>(s[a]) <= 0x20) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) >= 0x01 && static_cast<unsigned char>(s[b - 1]) <= 0x20) --b;
    return s.substr(a, b - a);
}

double number(const std::string& field, int32_t line, int which, const char* what)
{
    const std::string t = trimmed(field);
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would otherwise
    // reject a good field.
    errno = 0;
    const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
    // The whole field must be used up, so "12a" fails. The finite test is needed because strtod
    // accepts "inf" and "nan".
    if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v))
        BmException::Generatef("Line %d of the clustering test file: field %d (%s) \"%s\" is not a number.", kClass,
                               static_cast<int>(line), which, what, t.c_str());
    return v;
}

// Every data line of the file, checked; the file's own layout rules included.
std::vector<DataLine> readLines(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    if (!in) {
        std::cout << "Unable to open file";
        std::cout.flush();
        BmException::Generatef("Unable to open file \"%s\".", kClass, sPath.c_str());
    }
    std::vector<DataLine> lines;
    std::string line;
    int32_t number_ = 0;
    while (std::getline(in, line)) {
        // Counted before anything is skipped, so messages give the true line of the file.
        ++number_;
        // The file is opened in binary mode, so Windows line ends leave a carriage return here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first line is taken as a header and skipped, whatever it holds.
        if (number_ == 1 || trimmed(line).empty()) continue;
        std::vector<std::string> fields;
        size_t start = 0;
        // Stops after five fields, so further columns are ignored. A line "1,2,3" yields three and
        // is refused below.
        while (fields.size() < 5) {
            const size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (fields.size() < 5)
            BmException::Generatef("Line %d of the clustering test file holds %d fields; 5 are needed (group, x, "
                                   "count, population, standard population).",
                                   kClass, static_cast<int>(number_), static_cast<int>(fields.size()));
        DataLine d;
        d.lineNumber = number_;
        d.id = trimmed(fields[0]);
        const double g = number(fields[0], number_, 1, "group");
        // "1e3" passes as 1000 and "2.5" is refused. The limit is tested before the cast, which
        // would be undefined for a value too large for the integer.
        if (g != std::floor(g) || std::fabs(g) > 2147483647.0)
            BmException::Generatef("Line %d of the clustering test file: group number \"%s\" is not a whole number.",
                                   kClass, static_cast<int>(number_), d.id.c_str());
        d.group = static_cast<int64_t>(g);
        d.x = number(fields[1], number_, 2, "x");
        d.count = number(fields[2], number_, 3, "count");
        d.pop = number(fields[3], number_, 4, "population");
        d.stdpop = number(fields[4], number_, 5, "standard population");
        // ReadGroupTestFile divides the count by the population, so 0 must not get through. Count
        // and standard population may be 0.
        if (!(d.pop > 0.0))
            BmException::Generatef("Line %d of the clustering test file: population (value=%g) must be above 0.",
                                   kClass, static_cast<int>(number_), d.pop);
        if (d.count < 0.0 || d.stdpop < 0.0)
            BmException::Generatef("Line %d of the clustering test file: count (value=%g) and standard population "
                                   "(value=%g) must not be negative.",
                                   kClass, static_cast<int>(number_), d.count, d.stdpop);
        lines.push_back(d);
    }
    return lines;
}

// Group index (0-based) of every line, checking consecutive groups of equal size.
std::vector<int32_t> groupIndices(const std::vector<DataLine>& lines, int& rows, int& groups)
{
    // index has one entry per line; seen and sizes have one per group, in order of appearance, and
    // must grow together.
    std::vector<int32_t> index;
    std::vector<int64_t> seen;
    std::vector<int> sizes;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 0 || lines[i].group != lines[i - 1].group) {
            // Reached only when the group number changes, so a match means an earlier group has
            // returned: 1, 1, 2, 2, 1 fails at the fifth line.
            for (int64_t s : seen)
                if (s == lines[i].group)
                    BmException::Generatef("Line %d of the clustering test file: group %lld comes back after other "
                                           "groups; the rows of a group must be consecutive.",
                                           kClass, static_cast<int>(lines[i].lineNumber),
                                           static_cast<long long>(lines[i].group));
            seen.push_back(lines[i].group);
            sizes.push_back(0);
        }
        ++sizes.back();
        // The current group is the last one in seen, so its index is the size less 1.
        index.push_back(static_cast<int32_t>(seen.size()) - 1);
    }
    for (size_t g = 1; g < sizes.size(); ++g)
        if (sizes[g] != sizes[0])
            BmException::Generatef("Group %lld of the clustering test file has %d rows; every group must have as many "
                                   "as the first (%d).",
                                   kClass, static_cast<long long>(seen[g]), sizes[g], sizes[0]);
    // A file without data lines is accepted and gives 0 rows and 0 groups.
    rows = sizes.empty() ? 0 : sizes[0];
    groups = static_cast<int>(sizes.size());
    return index;
}

}  // namespace

void CountGroupsInFile(const std::string& sPath, int& rows, int& groups)
try {
    // Set first, so a failed read leaves zeros rather than the caller's old values.
    rows = 0;
    groups = 0;
    const std::vector<DataLine> lines = readLines(sPath);
    groupIndices(lines, rows, groups);
} catch (BmException& e) {
    e.AddCallpath("CountGroupsInFile()", kClass);
    throw;
}

GroupDataFromFile ReadGroupTestFile(const std::string& sPath, bmRateTableList& records)
try {
    records.clear();
    const std::vector<DataLine> lines = readLines(sPath);
    int R = 0, G = 0;
    const std::vector<int32_t> index = groupIndices(lines, R, G);
    // Indexed by row within the group, then by group, then by four values; the equal group sizes
    // make this a full table.
    records.assign(static_cast<size_t>(R), bmRateTable(static_cast<size_t>(G), std::vector<double>(4, 0.0)));
    std::vector<std::string> ids;
    Matrix data(static_cast<int32_t>(lines.size()), 3);
    std::vector<int> rowOf(static_cast<size_t>(G), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const DataLine& d = lines[i];
        ids.push_back(d.id);
        const int32_t r = static_cast<int32_t>(i + 1);
        data(r, 1) = d.x;
        data(r, 2) = d.count / d.pop;
        data(r, 3) = d.count;
        const size_t g = static_cast<size_t>(index[i]);
        // rowOf holds the next free row of each group. With two groups of two rows, the four lines
        // go to [0][0], [1][0], [0][1] and [1][1]. The leading -1 does not come from the file.
        records[static_cast<size_t>(rowOf[g])][g] = {-1.0, d.count, d.pop, d.stdpop};
        ++rowOf[g];
    }
    GroupDataFromFile out;
    // One id per data line, not per group, in step with the rows of data.
    out.setGroupIDs(ids);
    out.setData(data);
    return out;
} catch (BmException& e) {
    e.AddCallpath("ReadGroupTestFile()", kClass);
    throw;
}
