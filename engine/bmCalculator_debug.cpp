// bmDebugTools: text renderings of matrices and vectors for the debug channel and text files.
#include "engine/bmDebugTools.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>

#include "foundation/BmException.h"

namespace {

// Turns matrices, vectors and timing marks into plain text and passes it to a sink supplied by the
// caller, returns it as a string, or writes it to a file. The renderers share small helpers for
// separators, headers and fixed-point numbers, so their layouts differ mainly in decimals, line
// breaks and where separators fall. This flag is the only state kept between calls. It is atomic
// so threads can read and set it without a lock, and the renderers here do not consult it.
std::atomic<bool> g_globalFlag{true};

std::string sep(bool bUseTabs) { return bUseTabs ? "\t" : ", "; }

std::string fixed(double v, int decimals)
{
    // %f never uses an exponent; the C locale of the process's own formatting
    // gives a point as decimal mark.
    return BmFormatText("%.*f", decimals, v);
}

// The second size is used only for a matrix; vector callers pass 0 for it.
std::string header(const std::string& title, int32_t a, int32_t b, bool bMatrix)
{
    if (bMatrix) return BmFormatText("%s [%d, %d]", title.c_str(), static_cast<int>(a), static_cast<int>(b));
    return BmFormatText("%s [%d]", title.c_str(), static_cast<int>(a));
}

// Accepts either orientation: one column is measured by its rows, anything else by its columns.
// vectorAt makes the same test, so indexes 1 to vectorLength are valid for it.
int32_t vectorLength(const GeneralMatrix& v) { return v.Ncols() == 1 ? v.Nrows() : v.Ncols(); }
double vectorAt(const GeneralMatrix& v, int32_t i) { return v.Ncols() == 1 ? v(i, 1) : v(1, i); }

// Taking the base class lets full and symmetric matrices share this code. An empty title drops the
// header line, and the prefix is repeated at the start of each line.
void matrixRows(bool bUseTabs, const std::string& title, const std::string& prefix, const GeneralMatrix& m,
                const DebugTextSink& sink)
{
    if (!title.empty()) {
        sink(header(title, m.Nrows(), m.Ncols(), true));
        sink("\n");
    }
    const std::string s = sep(bUseTabs);
    for (int32_t i = 1; i <= m.Nrows(); ++i) {
        std::string text = prefix;
        int counter = 0;
        for (int32_t j = 1; j <= m.Ncols(); ++j) {
            text += fixed(m(i, j), 20);
            text += s;
            // Long rows are cut so that no single text holds more than 2000 values. A row of 4500
            // columns becomes lines of 2000, 2000 and 500 values.
            if (++counter == 2000) {
                text += "\n";
                sink(text);
                text = prefix;
                counter = 0;
            }
        }
        text += "\n";
        sink(text);
    }
}

std::string clockNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tmv{};
    // localtime_r fills the caller's own structure, so concurrent calls do not share the static
    // buffer that localtime uses.
    localtime_r(&t, &tmv);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tmv);
    return buf;
}

// Separators go between values only, so there is none at the end and an empty vector gives an
// empty string.
std::string joined(bool bUseTabs, const std::vector<double>& v)
{
    std::string text;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) text += sep(bUseTabs);
        text += fixed(v[i], 9);
    }
    return text;
}

}  // namespace

// Writes by length and without a format string, so percent signs and embedded zero bytes pass
// through unchanged.
void DebugOutput(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Only a BmException gains a call path entry here; other exceptions, such as one thrown by the
// sink, pass through as they are. Lines already sent stay sent.
void Debug_Matrix(bool bUseTabs, const std::string& title, const std::string& prefix, const Matrix& m,
                  const DebugTextSink& sink)
try {
    matrixRows(bUseTabs, title, prefix, m, sink);
} catch (BmException& e) {
    e.AddCallpath("Debug_Matrix()", "bmCalculator");
    throw;
}

// The symmetric matrix is written as a full square, with each off-diagonal value appearing twice.
void Debug_Matrix(bool bUseTabs, const std::string& title, const std::string& prefix, const SymmetricMatrix& m,
                  const DebugTextSink& sink)
try {
    matrixRows(bUseTabs, title, prefix, m, sink);
} catch (BmException& e) {
    e.AddCallpath("Debug_Matrix()", "bmCalculator");
    throw;
}

// The header gives the full size, but only the shorter dimension limits the values: a 3 by 5
// matrix prints three of them, on one line.
void Debug_Matrix_Diagonal(bool bUseTabs, const std::string& title, const std::string& prefix, const Matrix& m,
                           const DebugTextSink& sink)
try {
    if (!title.empty()) {
        sink(header(title, m.Nrows(), m.Ncols(), true));
        sink("\n");
    }
    std::string text = prefix;
    const int32_t d = m.Nrows() < m.Ncols() ? m.Nrows() : m.Ncols();
    for (int32_t i = 1; i <= d; ++i) text += fixed(m(i, i), 20) + sep(bUseTabs);
    sink(text + "\n");
} catch (BmException& e) {
    e.AddCallpath("Debug_Matrix_Diagonal()", "bmCalculator");
    throw;
}

// The title, size and values form one line and reach the sink in a single call, so output from
// other callers cannot fall between them within this text.
void Debug_RowVector(bool bUseTabs, const std::string& title, const RowVector& v, const DebugTextSink& sink)
try {
    std::string text;
    if (!title.empty()) text = header(title, vectorLength(v), 0, false) + sep(bUseTabs);
    for (int32_t i = 1; i <= vectorLength(v); ++i) text += fixed(vectorAt(v, i), 9) + sep(bUseTabs);
    sink(text + "\n");
} catch (BmException& e) {
    e.AddCallpath("Debug_RowVector()", "bmCalculator");
    throw;
}

// Uses 20 decimals where the row version uses 9, so small differences stay visible.
void Debug_ColumnVector(bool bUseTabs, const std::string& title, const ColumnVector& v, const DebugTextSink& sink)
try {
    std::string text;
    if (!title.empty()) text = header(title, v.Nrows(), 0, false) + sep(bUseTabs);
    for (int32_t i = 1; i <= v.Nrows(); ++i) text += fixed(v(i), 20) + sep(bUseTabs);
    sink(text + "\n");
} catch (BmException& e) {
    e.AddCallpath("Debug_ColumnVector()", "bmCalculator");
    throw;
}

void Debug_ColumnVectorWrapped(bool bUseTabs, const std::string& title, const ColumnVector& v,
                               const DebugTextSink& sink)
try {
    std::string text;
    if (!title.empty()) text = header(title, v.Nrows(), 0, false) + sep(bUseTabs);
    int count = 0;
    for (int32_t i = 1; i <= v.Nrows(); ++i) {
        text += fixed(v(i), 9) + sep(bUseTabs);
        // Breaks the line after every 30 values; 65 values give lines of 30, 30 and 5. The title
        // shares the first line and is not counted.
        if (++count == 30) {
            text += "\n";
            count = 0;
        }
    }
    sink(text + "\n");
} catch (BmException& e) {
    e.AddCallpath("Debug_ColumnVectorWrapped()", "bmCalculator");
    throw;
}

void Debug_ColumnVectorVert(bool bUseTabs, const std::string& title, const ColumnVector& v,
                            const DebugTextSink& sink)
try {
    std::string text;
    for (int32_t i = 1; i <= v.Nrows(); ++i) {
        // The title is added with the first value, so an empty vector sends an empty text without
        // a header. Later lines start with the separator alone.
        if (i == 1 && !title.empty()) text = header(title, v.Nrows(), 0, false);
        text += sep(bUseTabs) + fixed(v(i), 9) + "\n";
    }
    sink(text);
} catch (BmException& e) {
    e.AddCallpath("Debug_ColumnVectorVert()", "bmCalculator");
    throw;
}

// Same layout as the one-line vector output but with 9 decimals, and returned without a line end
// so the caller can embed it.
std::string Get_Debug_ColumnVectorText(bool bUseTabs, const std::string& title, const ColumnVector& v)
try {
    std::string text;
    if (!title.empty()) text = header(title, v.Nrows(), 0, false) + sep(bUseTabs);
    for (int32_t i = 1; i <= v.Nrows(); ++i) text += fixed(v(i), 9) + sep(bUseTabs);
    return text;
} catch (BmException& e) {
    e.AddCallpath("Get_Debug_ColumnVectorText()", "bmCalculator");
    throw;
}

std::string Get_Debug_ColumnVectorString(bool bUseTabs, const ColumnVector& v)
try {
    std::vector<double> values;
    for (int32_t i = 1; i <= v.Nrows(); ++i) values.push_back(v(i));
    return joined(bUseTabs, values);
} catch (BmException& e) {
    e.AddCallpath("Get_Debug_ColumnVectorString()", "bmCalculator");
    throw;
}

std::string Get_Debug_DoubleVectorString(bool bUseTabs, const std::vector<double>& v) { return joined(bUseTabs, v); }

// The clock text is a parameter, so the result depends on the arguments alone; Debug_TimingStart
// supplies the current time.
std::string Debug_TimingStartText(const std::string& label, const std::string& clock)
{
    return label + " - Start (" + clock + ") " + std::string(59, '=') + " \n";
}

std::string Debug_TimingEndText(const std::string& label, const std::string& clock)
{
    return label + " - End (" + clock + ") " + std::string(62, '=') + " \n";
}

void Debug_TimingStart(const std::string& label, const DebugTextSink& sink) { sink(Debug_TimingStartText(label, clockNow())); }
void Debug_TimingEnd(const std::string& label, const DebugTextSink& sink) { sink(Debug_TimingEndText(label, clockNow())); }
void Debug_Line(const std::string& text, const DebugTextSink& sink) { sink(text + "\n"); }
bool GetGlobalFlag() { return g_globalFlag.load(); }
void SetGlobalFlag(bool b) { g_globalFlag.store(b); }

// Replaces an existing file. If it cannot be opened, a message goes to standard output and the
// function returns normally, so the caller gets no error to catch.
void OutputMatrix(const Matrix& m, bool bUseTabs, const std::string& fileName)
try {
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) {
        std::cout << "Unable to open file";
        return;
    }
    for (int32_t i = 1; i <= m.Nrows(); ++i) {
        std::string line;
        for (int32_t j = 1; j <= m.Ncols(); ++j) line += fixed(m(i, j), 20) + sep(bUseTabs);
        out << line << '\n';
    }
} catch (BmException& e) {
    e.AddCallpath("OutputMatrix()", "bmTools");
    throw;
}

void OutputTables(const std::string& fileName, const std::vector<std::vector<std::vector<double>>>& tables)
{
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) {
        std::cout << "Unable to open file";
        return;
    }
    // The classic locale guarantees a decimal point and no digit grouping, even if the program has
    // set another global locale. Values use the stream's default six significant digits, so
    // 1234567 is written as 1.23457e+06.
    out.imbue(std::locale::classic());
    // Tables follow one another without a separating line, so a reader has to know the number of
    // rows in each.
    for (const auto& table : tables)
        for (const auto& row : table) {
            for (double v : row) out << v << '\t';
            out << '\n';
        }
}
