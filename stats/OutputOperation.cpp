// OutputOperation: writing titled matrices and tables to diagnostic text files.
#include "stats/OutputOperation.h"

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"


namespace {

// Prints matrices and two-dimensional arrays as comma-separated text. Each append opens the file,
// writes a dimension line and the rows through shared helpers, and closes it again, so no file
// stays open between calls. Output accumulates until the file is emptied, which a caller does
// first to start afresh.
const char* const kClass = "OutputOperation";

// unique_ptr does not call its deleter for a null pointer, so fclose never receives one after a
// failed open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// The dimension line keeps the spelling that readers of older printouts search for.
void writeDimensions(std::FILE* file, int rows, int cols) { std::fprintf(file, "Dinmenstions:(%d,%d)\n", rows, cols); }

// value is called with 0-based subscripts, and each caller adapts them to its container. Each row
// ends with a comma: 1 and 2 print as "1.000000,2.000000," under the default format.
template <class Value>
void writeRows(std::FILE* file, int rows, int cols, const char* valueFormat, Value value)
{
    const std::string format = std::string(valueFormat != nullptr ? valueFormat : "%f") + ",";
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) std::fprintf(file, format.c_str(), value(i, j));
        std::fputs("\n", file);
    }
}

} // namespace

void OutputOperation::clearFile(const BmString& fileName)
{
    std::FILE* file = std::fopen(fileName.GetCString(), "w");
    if (file != nullptr) std::fclose(file);
}

void OutputOperation::appendMatrix(const BmString& fileName, const BmString& title, const Matrix& M,
                                   const char* valueFormat)
try {
    // Mode "a" creates a missing file. The pointer closes the file on every way out, also before
    // the handler below runs.
    FilePointer opened(std::fopen(fileName.GetCString(), "a"));
    if (!opened) return;
    std::FILE* file = opened.get();
    std::fprintf(file, "\n%s\n", title.GetCString());
    writeDimensions(file, M.Nrows(), M.Ncols());
    writeRows(file, M.Nrows(), M.Ncols(), valueFormat, [&M](int i, int j) { return M(i + 1, j + 1); });
} catch (...) {
    BmRethrowWithCallpath("appendMatrix()", kClass, BmStdConversion::Announce);
}

void OutputOperation::appendArray(const BmString& fileName, const TwoDimensionArray<double>& A,
                                  const char* valueFormat)
try {
    FilePointer opened(std::fopen(fileName.GetCString(), "a"));
    if (!opened) return;
    std::FILE* file = opened.get();
    writeDimensions(file, A.GetNumRows(), A.GetNumColumns());
    writeRows(file, A.GetNumRows(), A.GetNumColumns(), valueFormat, [&A](int i, int j) { return A[i][j]; });
} catch (...) {
    BmRethrowWithCallpath("appendArray()", kClass, BmStdConversion::Announce);
}
