// Small helpers that the tests of every folder use: the message of an expected error, a file's bytes.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "foundation/BmException.h"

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

}  // namespace bm_test
