// The batch program on hostile inputs: wall time, CPU time, peak memory and log size of one `bendmark -fes` each.
//
// usage: app_hugeinput_bench BENDMARK [--keep DIR] [--only NAME]
//
// The cases, each a session over a generated input, run as a user's batch runs them:
//   labels-20x10MB      a text file of 20 rows whose by-variable labels are 10 MB each
//   labels-1000x60KB    1000 rows whose labels are 60 KB each (under the label limit), each
//                       row a cohort of its own that the data check refuses with a message
//   numfmt-amplify-50   an 11 KB workbook of 50 rows whose by-variable cells show 10 MB each
//                       through one number format (its quoted literal text)
//   name-100MB          a session file whose variable name is 100 MB long
// The program is watched from outside (nothing in it is timed); its log (standard output)
// goes to a file whose size is reported. Peak memory is the kernel's high-water mark of
// the process (ru_maxrss).
#include "bench/BatchBenchSupport.h"
#include "session/bmSession.h"
#include "tests/support/bmByGroupRates.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    double wall = 0, cpu = 0;
    long peakKiB = 0;
    int status = 0;
    uintmax_t logBytes = 0;
    std::string firstLines;
};

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A session over a tab-delimited file (or a workbook converted to one) of area, year, rate
// and standard error: the area as by-variable, the year as independent variable, a
// provided rate with its standard error. `header` is a text file with the same header,
// from which the variables are named.
void writeSession(const fs::path& session, const fs::path& data, const fs::path& header)
{
    bmSession s;
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_TAB);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.SetString(bmSession::STR_DATA_FILE, header.c_str());
    s.CreateVariblesFromDataFile();
    s.SetString(bmSession::STR_DATA_FILE, data.c_str());
    bmtest::ConfigureRateRoles(s);
    s.SetInt(bmSession::MAX_BENDMARKS, 2);
    s.Write(session.c_str());
}

const char* kHeader = "area\tyear\trate\tse\n";

// Rows of a label of `bytes` letters and the row number (each row a cohort of its own).
void labelRows(const fs::path& dir, const std::string& stem, int rows, size_t bytes)
{
    const fs::path data = dir / (stem + ".txt");
    FILE* f = std::fopen(data.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + data.string());
    std::fputs(kHeader, f);
    const std::string label(bytes, 'L');
    for (int r = 0; r < rows; ++r) {
        std::fwrite(label.data(), 1, label.size(), f);
        std::fprintf(f, "%d\t%d\t%.3f\t%.4f\n", r, 1995 + r % 25, 20.0 + 0.4 * (r % 25), 0.5);
    }
    std::fclose(f);
    writeFile(dir / "header.txt", kHeader);
    writeSession(dir / (stem + ".bms"), data, dir / "header.txt");
}

void zipParts(const fs::path& path, const std::map<std::string, std::string>& parts)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) throw std::runtime_error("cannot create " + path.string());
    for (const auto& part : parts) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zf, part.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_BEST_COMPRESSION, 1) != ZIP_OK ||
            zipWriteInFileInZip(zf, part.second.data(), static_cast<unsigned>(part.second.size())) != ZIP_OK ||
            zipCloseFileInZip(zf) != ZIP_OK)
            throw std::runtime_error("cannot write " + part.first);
    }
    zipClose(zf, nullptr);
}

std::string cellName(int column, int row) { return std::string(1, static_cast<char>('A' + column)) + std::to_string(row); }

// 50 rows; the area cells are the numbers 0..49 under a format whose literal text is ten
// million letters, so each shows ten megabytes (a cohort of its own).
void amplifyingWorkbook(const fs::path& dir, const std::string& stem)
{
    const char* ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + ns + "\"><sheetData><row r=\"1\">";
    const char* names[] = {"area", "year", "rate", "se"};
    for (int c = 0; c < 4; ++c)
        sheet += "<c r=\"" + cellName(c, 1) + "\" t=\"inlineStr\"><is><t>" + names[c] + "</t></is></c>";
    sheet += "</row>";
    for (int r = 0; r < 50; ++r) {
        const int row = r + 2;
        char values[128];
        std::snprintf(values, sizeof values, "<c r=\"B%d\"><v>%d</v></c><c r=\"C%d\"><v>%.3f</v></c><c r=\"D%d\"><v>0.5</v></c>",
                      row, 1995 + r % 25, row, 20.0 + 0.4 * (r % 25), row);
        sheet += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\" s=\"1\"><v>" +
                 std::to_string(r) + "</v></c>" + values + "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + ns +
                               "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"&quot;" +
                               std::string(10u << 20, 'x') +
                               "&quot;0\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
                               "</cellXfs></styleSheet>";
    const std::map<std::string, std::string> parts = {
        {"xl/workbook.xml",
         std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + ns +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/styles.xml", styles},
    };
    const fs::path workbook = dir / (stem + ".xlsx");
    zipParts(workbook, parts);
    writeFile(dir / "header.txt", kHeader);
    writeSession(dir / (stem + ".bms"), workbook, dir / "header.txt");
}

// The session of a small data file with its first variable's name stretched to 100 MB
// in the stored block (the writer refuses such a name, so the bytes are put in place).
void longNameSession(const fs::path& dir, const std::string& stem)
{
    labelRows(dir, stem, 50, 4);
    const fs::path session = dir / (stem + ".bms");
    std::ifstream in(session, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string block = buffer.str();
    const std::string name(100u << 20, 'n');
    const char stored[] = {5, 0, 0, 0, 'a', 'r', 'e', 'a', 0};
    const size_t at = block.find(std::string(stored, sizeof stored));
    if (at == std::string::npos) throw std::runtime_error("the variable name is not in the session");
    std::string counted(4, '\0');
    const uint32_t length = static_cast<uint32_t>(name.size() + 1);
    std::memcpy(counted.data(), &length, 4);
    block.replace(at, sizeof stored, counted + name + std::string(1, '\0'));
    writeFile(session, block);
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

Result runOnce(const std::string& program, const fs::path& dir, const fs::path& session)
{
    const auto [home, tmp] = bm_bench::FreshBatchFolders(dir);
    const fs::path log = dir / "log.txt";
    Result r;
    const double t0 = now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) bm_bench::ExecBatch(program, "-fes", session.string(), home.string(), tmp.string(), dir.string(), log.string());
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    r.wall = now() - t0;
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    r.peakKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.logBytes = fs::file_size(log);
    std::ifstream in(log, std::ios::binary);
    std::string line;
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
        if (line.size() > 160) line = line.substr(0, 160) + "...";
        r.firstLines += "    | " + line + "\n";
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
try {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BENDMARK [--keep DIR] [--only NAME]\n", argv[0]);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    std::string keep, only;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
    }
    const fs::path root = bm_bench::BenchRoot(keep, "/tmp/bmhugeinputXXXXXX");
    struct Case {
        const char* name;
        std::function<void(const fs::path&, const std::string&)> make;
    };
    const Case cases[] = {
        {"labels-20x10MB", [](const fs::path& d, const std::string& s) { labelRows(d, s, 20, 10u << 20); }},
        {"labels-1000x60KB", [](const fs::path& d, const std::string& s) { labelRows(d, s, 1000, 60u << 10); }},
        {"numfmt-amplify-50", amplifyingWorkbook},
        {"name-100MB", longNameSession},
    };
    std::printf("%-20s %9s %9s %9s %5s %12s\n", "case", "wall s", "cpu s", "peak MB", "exit", "log bytes");
    // Written before the fork, so that the child's copy of the buffer is empty.
    std::fflush(stdout);
    for (const Case& c : cases) {
        if (!only.empty() && only != c.name) continue;
        const fs::path dir = root / c.name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(dir, c.name);
        const fs::path session = dir / (std::string(c.name) + ".bms");
        const Result r = runOnce(program, dir, session);
        std::printf("%-20s %9.2f %9.2f %9.1f %5d %12ju\n%s", c.name, r.wall, r.cpu, r.peakKiB / 1024.0, r.status,
                    r.logBytes, r.firstLines.c_str());
        std::fflush(stdout);
    }
    if (keep.empty()) fs::remove_all(root);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "app_hugeinput_bench: %s\n", e.what());
    return 1;
}
