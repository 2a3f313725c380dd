// The fuzz targets, one per reader: each takes any bytes and must end normally or with a BmException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class bmSession;

namespace bmFuzz {

using Target = int (*)(const uint8_t* data, size_t size);

int SessionFile(const uint8_t* data, size_t size);
int OutputFile(const uint8_t* data, size_t size);
int Dictionary(const uint8_t* data, size_t size);
int IniFile(const uint8_t* data, size_t size);
int MatrixFile(const uint8_t* data, size_t size);
// The first byte chooses plain text (even) or gzip (odd) for the rest.
int DataFile(const uint8_t* data, size_t size);
// The data-file reads on a file already written; mode is the first byte of DataFile's
// input, size bounds the rounds of the by-group loops.
int DataFileAt(const std::string& path, uint8_t mode, size_t size);
int ValueFormats(const uint8_t* data, size_t size);
int TokenizerAndConversions(const uint8_t* data, size_t size);
// The session with which DataFile reads its file.
void DataSession(bmSession& s, const std::string& path, uint8_t mode);
// The first byte chooses the record kind and the file version it is read as.
int BinaryRecords(const uint8_t* data, size_t size);
// The workbook readers: the first byte chooses the delimiter of the text file
// (its low two bits) and, for XlsxParts, which part of a sound package the rest
// replaces (the sheet, shared texts, styles, workbook, workbook relationships,
// package relationships); XlsxFile takes the rest as a whole .xlsx file.
int XlsxFile(const uint8_t* data, size_t size);
int XlsxParts(const uint8_t* data, size_t size);
// Eight bytes of a double, a byte whose low bit chooses the 1904 date system,
// then the format code.
int NumberFormat(const uint8_t* data, size_t size);
// A whole legacy .xls file, read by the program's own reader of its container and
// its format, style and cell records (the library that reads the values runs in a
// child process, whose coverage the fuzzer would not see).
int XlsFile(const uint8_t* data, size_t size);
// A small legacy workbook written here: a compound document (its workbook stream
// in the regular sectors, or under 4096 bytes in the mini stream) whose first
// worksheet holds, in this order, 1234.5 as "#,##0.00" (A1, a NUMBER record), 0.125
// as "0.0%" (B1, RK, the code in UTF-16), 2001 in the general format and 43905 as
// built-in format 14 (A2, B2, one MULRK), and a formula whose result 2.5 shows as
// "#,##0.00" (A3), a formula with a text result (not a number) and, when asked, an
// embedded chart's records (not the sheet's); then a chart sheet, not read.
std::string LegacyWorkbook(bool miniStream, bool date1904, bool embeddedChart);
// A zip package of the named parts (false when it cannot be written).
bool WriteZipPackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts);
void WriteWorkbookSeeds(const std::string& dir);

struct TargetInfo {
    const char* name;
    Target function;
};
// Every target with its name (the folder of its seeds and the fuzzer's name).
const std::vector<TargetInfo>& AllTargets();

// Writes the seed corpus, made by the project's own writers, into dir/<target name>/.
void WriteSeeds(const std::string& dir);

} // namespace bmFuzz
