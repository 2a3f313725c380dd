// XlsStyles: the compound-document container of a legacy workbook, its FORMAT, XF and DATEMODE records, and the styles of the first sheet's number cells.
//
// Why it is safe on any input: every read goes through Bytes, which checks the
// offset and the length against what it holds; every sector chain is walked
// at most as many steps as the allocation table has entries (a loop or a chain
// into nowhere is a damaged file); a stream is never larger than the file; and
// every record length is checked against the bytes left in its stream.
#include "platform/detail/XlsStyles.h"

#include "foundation/BmException.h"
#include "platform/detail/XlsxNumberFormat.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

const char* const kClass = "XlsStyles";

constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr uint32_t kMaxRegular = 0xFFFFFFFAu;

// BIFF record types read here.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kFormula = 0x0006;

[[noreturn]] void damaged(const std::string& path, const char* what)
{
    BmException::GenerateNotificationf("The workbook '%s' cannot be read: it is damaged (%s).", kClass, path.c_str(),
                                       what);
}

// A bounded view: every read names what it reads, so that a short one says so.
class Bytes {
public:
    Bytes(std::string_view data, const std::string& path) : m_data(data), m_path(path) {}
    size_t Size() const { return m_data.size(); }
    bool Has(size_t at, size_t n) const { return at <= m_data.size() && n <= m_data.size() - at; }
    uint8_t U8(size_t at, const char* what) const
    {
        check(at, 1, what);
        return static_cast<uint8_t>(m_data[at]);
    }
    uint16_t U16(size_t at, const char* what) const
    {
        check(at, 2, what);
        return static_cast<uint16_t>(U8(at, what) | (U8(at + 1, what) << 8));
    }
    uint32_t U32(size_t at, const char* what) const
    {
        check(at, 4, what);
        return static_cast<uint32_t>(U16(at, what)) | (static_cast<uint32_t>(U16(at + 2, what)) << 16);
    }
    double F64(size_t at, const char* what) const
    {
        check(at, 8, what);
        const uint64_t bits = static_cast<uint64_t>(U32(at, what)) | (static_cast<uint64_t>(U32(at + 4, what)) << 32);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string_view Slice(size_t at, size_t n, const char* what) const
    {
        check(at, n, what);
        return m_data.substr(at, n);
    }

private:
    void check(size_t at, size_t n, const char* what) const
    {
        if (!Has(at, n)) damaged(m_path, what);
    }
    std::string_view m_data;
    const std::string& m_path;
};

// ---- the compound-document container ----

class Container {
public:
    Container(std::string_view file, const std::string& path) : m_file(file, path), m_path(path)
    {
        static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (file.size() < 512 || std::memcmp(file.data(), kSignature, 8) != 0) {
            BmException::GenerateNotificationf(
                "The workbook '%s' cannot be read: it is not an .xls workbook (no compound "
                "document).",
                kClass, path.c_str());
        }
        const uint16_t shift = m_file.U16(0x1E, "sector size");
        if (shift != 9 && shift != 12) damaged(path, "sector size");
        if (m_file.U16(0x20, "mini sector size") != 6) damaged(path, "mini sector size");
        m_sector = size_t{1} << shift;
        m_miniCutoff = m_file.U32(0x38, "mini stream cutoff");
        if (m_miniCutoff != 4096) damaged(path, "mini stream cutoff");
        m_sectorCount = (file.size() - 1) / m_sector;   // the header takes the first sector's place
        readAllocationTable();
    }

    // The named stream at any level of the directory; empty when there is none.
    bool FindStream(const char* name, std::string& out) const
    {
        const std::string directory = chain(m_file.U32(0x30, "directory start"), m_fat, m_sector, m_file, 0, true);
        const Bytes entries(directory, m_path);
        std::string root;
        bool rootRead = false;
        for (size_t at = 0; at + 128 <= entries.Size(); at += 128) {
            const uint8_t type = entries.U8(at + 0x42, "directory entry");
            if (type == 5 && !rootRead) {
                root = chain(entries.U32(at + 0x74, "root entry"), m_fat, m_sector, m_file,
                             streamSize(entries, at), false);
                rootRead = true;
            }
            if (type != 2 || !sameName(entries, at, name)) continue;
            const uint64_t size = streamSize(entries, at);
            const uint32_t start = entries.U32(at + 0x74, "stream start");
            if (size < m_miniCutoff) {
                if (!rootRead) damaged(m_path, "stream before its root entry");
                const std::vector<uint32_t> miniFat = readMiniFat();
                const Bytes mini(root, m_path);
                out = chain(start, miniFat, 64, mini, size, false);
            } else {
                out = chain(start, m_fat, m_sector, m_file, size, false);
            }
            return true;
        }
        return false;
    }

private:
    // Sector n of the file starts after the header's sector.
    size_t sectorAt(uint32_t n) const { return (static_cast<size_t>(n) + 1) * m_sector; }

    uint64_t streamSize(const Bytes& entries, size_t at) const
    {
        uint64_t size = entries.U32(at + 0x78, "stream size");
        // Only the version with 4096-byte sectors keeps the size's high half.
        if (m_sector == 4096) size |= static_cast<uint64_t>(entries.U32(at + 0x7C, "stream size")) << 32;
        if (size > m_file.Size()) damaged(m_path, "a stream larger than the file");
        return size;
    }

    static bool sameName(const Bytes& entries, size_t at, const char* name)
    {
        const size_t bytes = entries.U16(at + 0x40, "entry name");
        const size_t n = std::strlen(name);
        if (bytes != 2 * (n + 1) || bytes > 64) return false;
        for (size_t i = 0; i < n; ++i) {
            const uint16_t c = entries.U16(at + 2 * i, "entry name");
            const auto lower = [](unsigned x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
            if (lower(c) != lower(static_cast<unsigned char>(name[i]))) return false;
        }
        return true;
    }

    void readAllocationTable()
    {
        const uint32_t fatSectors = m_file.U32(0x2C, "allocation table size");
        if (fatSectors > m_sectorCount) damaged(m_path, "allocation table size");
        std::vector<uint32_t> list;
        for (size_t i = 0; i < 109 && list.size() < fatSectors; ++i) list.push_back(m_file.U32(0x4C + 4 * i, "header"));
        uint32_t next = m_file.U32(0x44, "allocation table list");
        const size_t perSector = m_sector / 4 - 1;
        for (size_t steps = 0; list.size() < fatSectors; ++steps) {
            if (next > kMaxRegular || next >= m_sectorCount || steps > m_sectorCount)
                damaged(m_path, "allocation table list");
            for (size_t i = 0; i < perSector && list.size() < fatSectors; ++i)
                list.push_back(m_file.U32(sectorAt(next) + 4 * i, "allocation table list"));
            next = m_file.U32(sectorAt(next) + 4 * perSector, "allocation table list");
        }
        m_fat.reserve(list.size() * (m_sector / 4));
        for (const uint32_t s : list) {
            if (s >= m_sectorCount) damaged(m_path, "allocation table sector");
            for (size_t i = 0; i < m_sector / 4; ++i) m_fat.push_back(m_file.U32(sectorAt(s) + 4 * i, "allocation table"));
        }
    }

    std::vector<uint32_t> readMiniFat() const
    {
        const std::string bytes = chain(m_file.U32(0x3C, "mini allocation table"), m_fat, m_sector, m_file, 0, true);
        std::vector<uint32_t> table(bytes.size() / 4);
        const Bytes b(bytes, m_path);
        for (size_t i = 0; i < table.size(); ++i) table[i] = b.U32(4 * i, "mini allocation table");
        return table;
    }

    // The bytes of a chain of sectors of `unit` bytes in `space` (the file, or the
    // mini stream), `size` of them (all when wholeChain). The first regular sector
    // of the file lies after the header; the mini stream starts at its byte 0.
    std::string chain(uint32_t start, const std::vector<uint32_t>& table, size_t unit, const Bytes& space,
                      uint64_t size, bool wholeChain) const
    {
        const size_t offset = &space == &m_file ? m_sector : 0;
        std::string out;
        uint32_t s = start;
        for (size_t steps = 0; wholeChain ? s != kEndOfChain : out.size() < size; ++steps) {
            if (s == kEndOfChain && !wholeChain) damaged(m_path, "a stream shorter than its size");
            if (s == kFreeSector && wholeChain && steps == 0) return out;   // an absent table
            if (s >= table.size() || steps >= table.size()) damaged(m_path, "a sector chain");
            const size_t at = offset + static_cast<size_t>(s) * unit;
            const size_t n = wholeChain ? unit : static_cast<size_t>(std::min<uint64_t>(unit, size - out.size()));
            out.append(space.Slice(at, n, "a sector beyond the end of the file"));
            s = table[s];
        }
        return out;
    }

    Bytes m_file;
    const std::string& m_path;
    size_t m_sector = 512;
    uint32_t m_miniCutoff = 4096;
    size_t m_sectorCount = 0;
    std::vector<uint32_t> m_fat;
};

// ---- the workbook stream ----

// A record: its type and its body.
struct Record {
    uint16_t type = 0;
    size_t body = 0;
    size_t length = 0;
};

bool nextRecord(const Bytes& stream, size_t& at, Record& record)
{
    if (!stream.Has(at, 4)) return false;
    record.type = stream.U16(at, "record");
    record.length = stream.U16(at + 2, "record");
    record.body = at + 4;
    if (!stream.Has(record.body, record.length)) return false;
    at = record.body + record.length;
    return true;
}

// BIFF8 keeps a text as 8-bit characters (its high bytes 0) or as UTF-16; BIFF5 as bytes of
// the workbook's code page, of which format codes use only the Latin ones.
std::string formatCode(const Bytes& stream, const Record& r, bool biff8)
{
    std::string out;
    auto put = [&out](uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    const size_t end = r.body + r.length;
    if (!biff8) {
        const size_t n = stream.U8(r.body + 2, "FORMAT record");
        for (size_t i = 0; i < n && r.body + 3 + i < end; ++i) put(stream.U8(r.body + 3 + i, "FORMAT record"));
        return out;
    }
    const size_t n = stream.U16(r.body + 2, "FORMAT record");
    const bool wide = (stream.U8(r.body + 4, "FORMAT record") & 1) != 0;
    size_t at = r.body + 5;
    for (size_t i = 0; i < n; ++i) {
        if (at + (wide ? 2 : 1) > end) break;   // a code cut short keeps what it has
        uint32_t c = wide ? stream.U16(at, "FORMAT record") : stream.U8(at, "FORMAT record");
        at += wide ? 2 : 1;
        // A surrogate half shows as the replacement character: format codes are plain text.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        put(c);
    }
    return out;
}

double rkValue(uint32_t rk)
{
    double value = 0.0;
    if ((rk & 2) != 0) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) != 0 ? value / 100.0 : value;
}

void addNumber(XlsStyles& styles, size_t maxCells, const std::string& path, uint32_t row, uint16_t column, uint16_t xf,
               double value)
{
    if (styles.numbers.size() >= maxCells) {
        BmException::GenerateNotificationf(
            "The workbook '%s' is refused: its first worksheet holds more than the limit of %llu "
            "cells.",
            kClass, path.c_str(), static_cast<unsigned long long>(maxCells));
    }
    styles.numbers.push_back({row, column, xf, value});
}

void readSheet(const Bytes& stream, size_t at, XlsStyles& styles, size_t maxCells, const std::string& path)
{
    Record r;
    if (!nextRecord(stream, at, r) || r.type != kBof) damaged(path, "the first worksheet has no beginning");
    int depth = 1;   // an embedded chart brings its own BOF ... EOF
    while (depth > 0) {
        if (!nextRecord(stream, at, r)) damaged(path, "the first worksheet ends early");
        if (r.type == kBof) ++depth;
        if (r.type == kEof) --depth;
        if (depth != 1) continue;
        switch (r.type) {
        case kNumber:
            if (r.length >= 14)
                addNumber(styles, maxCells, path, stream.U16(r.body, "NUMBER"), stream.U16(r.body + 2, "NUMBER"),
                          stream.U16(r.body + 4, "NUMBER"), stream.F64(r.body + 6, "NUMBER"));
            break;
        case kRk:
            if (r.length >= 10)
                addNumber(styles, maxCells, path, stream.U16(r.body, "RK"), stream.U16(r.body + 2, "RK"),
                          stream.U16(r.body + 4, "RK"), rkValue(stream.U32(r.body + 6, "RK")));
            break;
        case kMulRk: {
            if (r.length < 6) break;
            const uint16_t row = stream.U16(r.body, "MULRK");
            const uint16_t first = stream.U16(r.body + 2, "MULRK");
            const size_t n = (r.length - 6) / 6;
            for (size_t i = 0; i < n; ++i) {
                const size_t p = r.body + 4 + 6 * i;
                addNumber(styles, maxCells, path, row, static_cast<uint16_t>(first + i), stream.U16(p, "MULRK"),
                          rkValue(stream.U32(p + 2, "MULRK")));
            }
            break;
        }
        case kFormula:
            // A result whose last two bytes are 0xFFFF is a text, a truth value, an error or empty.
            if (r.length >= 14 && stream.U16(r.body + 12, "FORMULA") != 0xFFFF)
                addNumber(styles, maxCells, path, stream.U16(r.body, "FORMULA"), stream.U16(r.body + 2, "FORMULA"),
                          stream.U16(r.body + 4, "FORMULA"), stream.F64(r.body + 6, "FORMULA"));
            break;
        default: break;
        }
    }
}

}  // namespace

const std::string& XlsStyles::FormatOf(uint16_t xf) const
{
    static const std::string general;
    return xf < xfFormats.size() ? xfFormats[xf] : general;
}

XlsStyles XlsReadStyles(std::string_view file, const std::string& path, size_t maxCells)
try {
    const Container container(file, path);
    std::string workbook;
    if (!container.FindStream("Workbook", workbook) && !container.FindStream("Book", workbook)) {
        BmException::GenerateNotificationf(
            "The workbook '%s' cannot be read: it is not an .xls workbook (no workbook stream).", kClass, path.c_str());
    }
    const Bytes stream(workbook, path);
    size_t at = 0;
    Record r;
    if (!nextRecord(stream, at, r) || r.type != kBof || r.length < 4) damaged(path, "no beginning of the workbook");
    const uint16_t version = stream.U16(r.body, "BOF");
    if (version != 0x0600 && version != 0x0500) {
        BmException::GenerateNotificationf(
            "The workbook '%s' cannot be read: its version (0x%04X) is not served; save it as an "
            ".xlsx workbook.",
            kClass, path.c_str(), static_cast<unsigned>(version));
    }
    const bool biff8 = version == 0x0600;
    XlsStyles styles;
    std::map<uint16_t, std::string> custom;
    std::vector<uint16_t> xfFormatIds;
    bool sheetFound = false;
    size_t sheetAt = 0;
    for (;;) {
        if (!nextRecord(stream, at, r)) damaged(path, "the workbook's globals end early");
        if (r.type == kEof) break;
        if (r.type == kFilePass) {
            // What follows is enciphered.
            BmException::GenerateNotificationf("The workbook '%s' cannot be read: it is protected by a password.",
                                               kClass, path.c_str());
        }
        switch (r.type) {
        case kDateMode:
            if (r.length >= 2) styles.date1904 = stream.U16(r.body, "DATEMODE") == 1;
            break;
        case kFormat:
            if (r.length >= (biff8 ? 5u : 3u)) custom[stream.U16(r.body, "FORMAT")] = formatCode(stream, r, biff8);
            break;
        case kXf:
            if (r.length >= 4) xfFormatIds.push_back(stream.U16(r.body + 2, "XF"));
            break;
        case kBoundSheet:
            // The first worksheet (type 0) is the one the value library reads.
            if (!sheetFound && r.length >= 6 && stream.U8(r.body + 5, "BOUNDSHEET") == 0) {
                sheetAt = stream.U32(r.body, "BOUNDSHEET");
                sheetFound = true;
            }
            break;
        default: break;
        }
    }
    styles.xfFormats.reserve(xfFormatIds.size());
    for (const uint16_t id : xfFormatIds) {
        const auto it = custom.find(id);
        // An id without a FORMAT record is a built-in format, as the .xlsx reader knows them.
        styles.xfFormats.push_back(it != custom.end() ? it->second : XlsxBuiltinFormatCode(id));
    }
    if (sheetFound) readSheet(stream, sheetAt, styles, maxCells, path);
    return styles;
} catch (BmException& e) {
    e.AddCallpath("XlsReadStyles()", kClass);
    throw;
}
