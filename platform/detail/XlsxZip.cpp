// XlsxZip: reads named parts of a zip package, each within a size cap.
#include "platform/detail/XlsxZip.h"

#include "foundation/BmException.h"

#include <unzip.h>

// Opens a zip package through minizip and unpacks single parts of it into memory. The handle
// opened by the constructor serves every later call and is closed by the destructor. Has and Read
// both locate a part by moving the handle's one current entry, so calls on one object must not
// overlap between threads. Read checks the entry's header, then unpacks it block by block; each
// failure leaves as a BmException that gains a call path entry on its way out.
XlsxZip::XlsxZip(const std::string& path)
try : m_path(path) {
    m_zip = unzOpen64(path.c_str());
    if (m_zip == nullptr) {
        BmException::GenerateNotificationf(
            "The workbook '%s' cannot be read: it is not an .xlsx workbook, or it is damaged or "
            "protected by a password.",
            "XlsxZip", path.c_str());
    }
} catch (BmException& e) {
    // The members are already destroyed when a constructor's handler runs, so only the exception
    // may be touched here, not m_path or m_zip.
    e.AddCallpath("XlsxZip()", "XlsxZip");
    throw;
}

XlsxZip::~XlsxZip()
{
    if (m_zip != nullptr) unzClose(m_zip);
}

bool XlsxZip::Has(const std::string& name)
{
    // Part names of a package compare without regard to case.
    return unzLocateFile(m_zip, name.c_str(), 2) == UNZ_OK;
}

std::string XlsxZip::Read(const std::string& name, uint64_t maxBytes)
try {
    if (unzLocateFile(m_zip, name.c_str(), 2) != UNZ_OK) {
        BmException::GenerateNotificationf("The workbook '%s' is damaged: its part '%s' is missing.", "XlsxZip",
                                           m_path.c_str(), name.c_str());
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        BmException::GenerateNotificationf("The workbook '%s' is damaged: the entry of its part '%s' cannot be read.",
                                           "XlsxZip", m_path.c_str(), name.c_str());
    }
    // Bit 0 of a zip entry's flags marks it as encrypted.
    if (info.flag & 1u) {
        BmException::GenerateNotificationf("The workbook '%s' cannot be read: its part '%s' is encrypted.", "XlsxZip",
                                           m_path.c_str(), name.c_str());
    }
    // Checked before the reserve below, which takes the declared size in one piece.
    if (info.uncompressed_size > maxBytes) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its part '%s' unpacks to %llu bytes, more than the "
            "limit of %llu bytes.",
            "XlsxZip", m_path.c_str(), name.c_str(), static_cast<unsigned long long>(info.uncompressed_size),
            static_cast<unsigned long long>(maxBytes));
    }
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
        BmException::GenerateNotificationf("The workbook '%s' is damaged: its part '%s' cannot be unpacked.", "XlsxZip",
                                           m_path.c_str(), name.c_str());
    }
    std::string data;
    data.reserve(static_cast<size_t>(info.uncompressed_size));
    char buffer[65536];
    for (;;) {
        const int got = unzReadCurrentFile(m_zip, buffer, sizeof buffer);
        if (got < 0) {
            // The throw skips the close after the loop, so the entry is closed first.
            unzCloseCurrentFile(m_zip);
            BmException::GenerateNotificationf(
                "The workbook '%s' is damaged: its part '%s' cannot be unpacked (code %d).", "XlsxZip", m_path.c_str(),
                name.c_str(), got);
        }
        if (got == 0) break;
        // The declared size is only the package's claim, so the bytes really unpacked are counted
        // too. With a cap of 100000, a block of 65536 is kept and a following one of 40000 is
        // refused before it is appended; exactly 100000 passes.
        if (data.size() + static_cast<size_t>(got) > maxBytes) {
            unzCloseCurrentFile(m_zip);
            BmException::GenerateNotificationf(
                "The workbook '%s' is refused: its part '%s' unpacks to more than the limit of "
                "%llu bytes.",
                "XlsxZip", m_path.c_str(), name.c_str(), static_cast<unsigned long long>(maxBytes));
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    // minizip compares the checksum at the close, and only once the entry has been read to its
    // end, so the data is returned after this.
    if (unzCloseCurrentFile(m_zip) != UNZ_OK) {
        BmException::GenerateNotificationf("The workbook '%s' is damaged: its part '%s' fails its checksum.", "XlsxZip",
                                           m_path.c_str(), name.c_str());
    }
    return data;
} catch (BmException& e) {
    e.AddCallpath("Read()", "XlsxZip");
    throw;
}
