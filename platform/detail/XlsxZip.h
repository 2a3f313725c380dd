// XlsxZip: reads named parts of a zip package, each within a size cap.
#pragma once

#include <cstdint>
#include <string>

// The package is opened read-only; a part is unpacked whole into memory, and
// refused once it grows beyond the cap whatever size its header declares (a
// zip bomb's header lies).
class XlsxZip {
public:
    // Raises a BmException naming the file when it is no zip package.
    explicit XlsxZip(const std::string& path);
    XlsxZip(const XlsxZip&) = delete;
    XlsxZip& operator=(const XlsxZip&) = delete;
    ~XlsxZip();

    bool Has(const std::string& name);
    // The part's bytes; a missing, damaged, encrypted or too large part raises.
    std::string Read(const std::string& name, uint64_t maxBytes);

private:
    std::string m_path;
    void* m_zip = nullptr;
};
