// Small helpers that the tests of every folder use: the message of an expected error, a file's bytes, a temporary folder, vectors of values and texts, a self-assignment.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "foundation/BmException.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"

namespace bm_test {

// The message of the BmException that f raises, its level and call path where asked for;
// "<no exception>" when f raises none.
inline std::string MessageOf(const std::function<void()>& f, int* level = nullptr, std::string* callpath = nullptr)
{
    try {
        f();
    } catch (const BmException& e) {
        if (level) *level = e.GetLevel();
        if (callpath) *callpath = e.GetCallpath();
        return e.GetErrorMessage();
    }
    return "<no exception>";
}

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether computed lies within relTol of expected, relative to |expected| (or to 1 when |expected|
// is smaller); on failure both values are shown with 17 digits. Not a number never passes.
inline ::testing::AssertionResult Near(double expected, double computed, double relTol)
{
    const double scale = std::fabs(expected) > 1.0 ? std::fabs(expected) : 1.0;
    if (std::fabs(expected - computed) <= relTol * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << std::setprecision(17) << expected << " computed "
                                         << computed;
}

// Assigns x to itself, through a reference so that no compiler takes it for a slip.
template <class T>
void AssignToItself(T& x)
{
    const T& same = x;
    x = same;
}

// A vector of the given values, in order.
inline BmVector<int> V(std::initializer_list<int> values)
{
    BmVector<int> v;
    for (int x : values) v.AddElement(x);
    return v;
}

// The texts of the strings, in order.
inline std::vector<std::string> Texts(const BmVector<BmString>& v)
{
    std::vector<std::string> out;
    for (const BmString& s : v) out.emplace_back(s.GetCString());
    return out;
}

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bm-test-XXXXXX").string();
        const char* p = ::mkdtemp(pattern.data());
        if (p == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = p;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of a file in the folder.
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::string File(const std::string& name) const { return Path(name); }
    // Writes the text to the named file (gzip-compressed for a name ending in ".gz"); its path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = Path(name);
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
            gzFile f = gzopen(path.c_str(), "wb");
            gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
            gzclose(f);
        } else {
            std::ofstream(path, std::ios::binary) << text;
        }
        return path;
    }
    // The number of files and folders in the folder.
    size_t CountEntries() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_path),
                                                 std::filesystem::directory_iterator()));
    }

private:
    std::string m_path;
};

// One file holding the given text, in a fresh temporary folder removed with it.
class TempTextFile {
public:
    explicit TempTextFile(const std::string& text) : m_path(m_dir.Write("file", text)) {}
    const char* Path() const { return m_path.c_str(); }

private:
    TempDir m_dir;
    std::string m_path;
};

}  // namespace bm_test
