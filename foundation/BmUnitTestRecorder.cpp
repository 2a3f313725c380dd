// BmUnitTestRecorder: building, writing and reading the lines of unit-test files.
#include "foundation/BmUnitTestRecorder.h"

#include <cstdio>
#include <string>

#include "foundation/BmIO_File.h"
#include "foundation/detail/BmCLocale.h"

namespace {

// Records named values as lines of text cells, writes them as a tab-separated file and reads such
// a file back. The Add functions build lines that start with a bracketed tag and append them to
// the caller's list; the AddToLine functions fill a line the caller owns, so one line can hold
// several records. Nothing reaches the disk until UnitTest_WriteResultsFile gets the list. Reading
// returns plain cells and leaves tags and numbers uninterpreted.
const char kEqualsRule[] = "============================================";
const char kHyphenRule[] = "--------------------------------------------";

BmString longCell(int32_t value)
{
    // An int32_t needs at most 11 characters and the NUL, so nothing is cut. The cast matches %ld,
    // as int32_t need not be long.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%ld", static_cast<long>(value));
    return BmString(buffer);
}

// Fixed point, never an exponent: a double of magnitude 1e300 takes 310
// characters, so the text is sized by a first pass.
BmString doubleCell(double value)
{
    BmCLocaleScope cLocale;
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof(buffer), "%.9f", value);
    // snprintf returns the length without the NUL, so 63 characters is the longest text that fits
    // here and 64 already takes the second pass.
    if (n >= 0 && n < static_cast<int>(sizeof(buffer))) return BmString(buffer);
    // One byte more than the text, for the NUL that snprintf writes; the resize below drops it
    // again.
    std::string big(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.9f", value);
    big.resize(static_cast<size_t>(n > 0 ? n : 0));
    return BmString(big);
}

void addLine(UnitTestLineList* list, const UnitTestLine& line)
{
    list->AddElement(line);
}

bool isBlank(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // blanks. Tab, CR, LF and NUL are below 33 and do count.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 33;
}

std::string trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace

void UnitTest_AddFileType(UnitTestLineList* list, const BmString& type)
{
    UnitTestLine line;
    line.AddElement("[FileType]");
    line.AddElement(type);
    line.AddElement(kEqualsRule);
    addLine(list, line);
}

void UnitTest_AddSectionType(UnitTestLineList* list, const BmString& section)
{
    UnitTestLine line;
    line.AddElement("[SectionType]");
    line.AddElement(section);
    line.AddElement(kHyphenRule);
    addLine(list, line);
}

void UnitTest_AddFunction(UnitTestLineList* list, bool withRule, const BmString& name)
{
    UnitTestLine line;
    UnitTest_AddToLine_Function(&line, withRule, name);
    addLine(list, line);
}

void UnitTest_AddLongVariable(UnitTestLineList* list, int32_t value, const BmString& name)
{
    UnitTestLine line;
    UnitTest_AddToLine_LongVariable(&line, value, name);
    addLine(list, line);
}

void UnitTest_AddDoubleVariable(UnitTestLineList* list, double value, const BmString& name)
{
    UnitTestLine line;
    UnitTest_AddToLine_DoubleVariable(&line, value, name);
    addLine(list, line);
}

// The text goes in as it is; it must hold no tab or line break to come back from the file as one
// cell.
void UnitTest_AddString(UnitTestLineList* list, const BmString& name, const BmString& text)
{
    UnitTestLine line;
    line.AddElement("[String]");
    line.AddElement(name);
    line.AddElement(text);
    addLine(list, line);
}

void UnitTest_AddBoolVariable(UnitTestLineList* list, bool value, const BmString& name)
{
    UnitTestLine line;
    line.AddElement("[Bool Variable]");
    line.AddElement(name);
    line.AddElement(value ? "TRUE" : "FALSE");
    addLine(list, line);
}

// The count goes before the values: 1.5 and 2 under the name x give the cells [One Dimension Array
// Double], x, 2, 1.500000000 and 2.000000000.
void UnitTest_AddOneDimensionArrayDouble(UnitTestLineList* list, const OneDimensionArray<double>& values,
                                         const BmString& name)
{
    UnitTestLine line;
    line.AddElement("[One Dimension Array Double]");
    line.AddElement(name);
    const int32_t n = values.GetSize();
    line.AddElement(longCell(n));
    for (int32_t i = 0; i < n; ++i) line.AddElement(doubleCell(values[i]));
    addLine(list, line);
}

// Writes one [Column Vector] line per element instead of one line for the array, with the index
// from 0 in the name: x gives "x 0", "x 1". The number of vectors is not recorded, and an empty
// array adds nothing.
void UnitTest_AddOneDimensionArrayColumnVector(UnitTestLineList* list, const OneDimensionArray<ColumnVector>& vectors,
                                               const BmString& name)
{
    const int32_t n = vectors.GetSize();
    for (int32_t i = 0; i < n; ++i) {
        BmString elementName(name);
        elementName << " " << i;
        UnitTest_AddColumnVector(list, elementName, vectors[i]);
    }
}

void UnitTest_AddColumnVector(UnitTestLineList* list, const BmString& name, const ColumnVector& vector,
                              int32_t count)
{
    UnitTestLine line;
    UnitTest_AddToLine_ColumnVector(&line, name, vector, count);
    addLine(list, line);
}

void UnitTest_AddRowVector(UnitTestLineList* list, const BmString& name, const RowVector& vector)
{
    UnitTestLine line;
    UnitTest_AddToLine_RowVector(&line, name, vector);
    addLine(list, line);
}

// Values follow the two sizes row by row, so the column count is needed to find the row breaks; a
// 2 by 3 matrix gives 4 + 6 = 10 cells.
void UnitTest_AddMatrix(UnitTestLineList* list, const BmString& name, const Matrix& matrix)
try {
    UnitTestLine line;
    line.AddElement("[Matrix]");
    line.AddElement(name);
    const int32_t rows = matrix.Nrows();
    const int32_t cols = matrix.Ncols();
    line.AddElement(longCell(rows));
    line.AddElement(longCell(cols));
    for (int32_t i = 1; i <= rows; ++i)
        for (int32_t j = 1; j <= cols; ++j) line.AddElement(doubleCell(matrix(i, j)));
    addLine(list, line);
} catch (BmException& e) {
    e.AddCallpath("UnitTest_AddMatrix()", "bmTools");
    throw;
}

void UnitTest_AddToLine_Function(UnitTestLine* line, bool withRule, const BmString& name)
{
    line->AddElement("[Function]");
    line->AddElement(name);
    if (withRule) line->AddElement(kHyphenRule);
}

void UnitTest_AddToLine_LongVariable(UnitTestLine* line, int32_t value, const BmString& name)
{
    line->AddElement("[Long Variable]");
    line->AddElement(name);
    line->AddElement(longCell(value));
}

void UnitTest_AddToLine_DoubleVariable(UnitTestLine* line, double value, const BmString& name)
{
    line->AddElement("[Double Variable]");
    line->AddElement(name);
    line->AddElement(doubleCell(value));
}

void UnitTest_AddToLine_ColumnVector(UnitTestLine* line, const BmString& name, const ColumnVector& vector,
                                     int32_t count)
try {
    const int32_t length = vector.Nrows();
    // A negative or too large count means the whole vector. With length 5, count 3 records 3
    // values, 0 none, and -1 or 9 all 5. The count cell holds this n, not the vector's length.
    const int32_t n = (count >= 0 && count < length) ? count : length;
    line->AddElement("[Column Vector]");
    line->AddElement(name);
    line->AddElement(longCell(n));
    for (int32_t i = 1; i <= n; ++i) line->AddElement(doubleCell(vector(i)));
} catch (BmException& e) {
    e.AddCallpath("UnitTest_AddToLine_ColumnVector()", "bmTools");
    throw;
}

void UnitTest_AddToLine_RowVector(UnitTestLine* line, const BmString& name, const RowVector& vector)
try {
    const int32_t n = vector.Ncols();
    line->AddElement("[Row Vector]");
    line->AddElement(name);
    line->AddElement(longCell(n));
    for (int32_t j = 1; j <= n; ++j) line->AddElement(doubleCell(vector(j)));
} catch (BmException& e) {
    e.AddCallpath("UnitTest_AddToLine_RowVector()", "bmTools");
    throw;
}

void UnitTest_WriteResultsFile(BmString folder, BmString name, UnitTestLineList list)
try {
    BmString path(folder);
    // No separator is put between the two, so the folder must end with its own.
    path << name;

    std::string bytes;
    for (const UnitTestLine& line : list) {
        for (const BmString& cell : line) {
            bytes.append(cell.GetCString(), static_cast<size_t>(cell.GetLength()));
            // Each cell gets a tab, the last one too; the reader trims that one off together with
            // the line end.
            bytes.push_back('\t');
        }
        bytes.append("\r\n");
    }

    // Only a file that cannot be created is passed over in silence; a
    // recording is a test aid and must never end the computation.
    try {
        BmIO_SaveFile save(path.GetCString());
        {
            // The bytes go to the temporary name, and this block ends the file object before
            // Commit runs. An empty list still commits, with nothing written.
            BmIO_File file(save.GetTemporaryName(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
            if (!bytes.empty()) file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
            file.Close();
        }
        save.Commit();
    } catch (BmFileOpenFailedException&) {
        return;
    }
} catch (BmException& e) {
    e.AddCallpath("UnitTest_WriteResultsFile", "bmTools");
    throw;
}

// False is returned only when the file does not exist. Lines are added after whatever the list
// already holds, and blank lines are left out.
bool UnitTest_ReadResultsFile(UnitTestLineList* list, BmString fileName)
try {
    if (!BmIO_FileExists(fileName.GetCString())) return false;
    BmIO_File file(fileName.GetCString(), BmIO_File::ModeRead | BmIO_File::ModeText);
    BmString text;
    while (!file.GetIsEOF()) {
        if (file.ReadLine(text) == 0) break;
        std::string rest = trimmed(text.GetCString());
        if (rest.empty()) continue;
        UnitTestLine line;
        size_t tab;
        // Tab counts as a blank, so trimming the rest also swallows any tabs that follow: a, tab,
        // tab, b gives two cells, a and b. An empty cell thus leaves no element, and the cells
        // after it move one place forward.
        while ((tab = rest.find('\t')) != std::string::npos) {
            line.AddElement(BmString(trimmed(rest.substr(0, tab))));
            rest = trimmed(rest.substr(tab + 1));
        }
        if (!rest.empty()) line.AddElement(BmString(rest));
        list->AddElement(line);
    }
    file.Close();
    return true;
} catch (BmException& e) {
    e.AddCallpath("UnitTest_ReadResultsFile", "bmTools");
    throw;
}
