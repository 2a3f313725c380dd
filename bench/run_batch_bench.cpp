// The whole batch program on generated sessions: wall time, CPU time and memory of each phase of one `bendmark -fes`.
//
// usage: run_batch_bench BENDMARK [--cohorts N[,N...]] [--workers W[,W...]] [--perm] [--labels SIZE] [--keep DIR]
//                        [--repeat R]
//
// Each case writes a data file of N by-groups of 25 annual rates with their standard
// errors and a session (BIC selection, 0 to 4 bendmarks, parametric intervals), makes a
// scratch HOME whose settings give "Number of Threads" = W, and runs the program on it as
// a user's batch does. --perm runs the 64 by-groups x 30 points permutation-test session of
// run_session_bench instead. --labels SIZE runs a session over 20 rows whose by-group labels
// are SIZE megabytes long, or SIZE kilobytes with a "K" after it (60K stays under the longest
// label a session holds and so reaches the output window) (2 by-groups of 10 years, the label column a by-variable without a
// format, as a hand-made session has it): every whole-file pass costs there. The program is watched from outside (nothing in it is timed):
// every 5 ms the sampler reads the child's CPU time and resident memory from /proc and
// looks at the files the run leaves, which mark the phases:
//   start    until the run's temporary output exists below TMPDIR (start-up, session,
//            verification)
//   fit      until that file is last written (the by-group fits, the ordered writer)
//   open     until the first file appears beside the session (the output read back)
//   save     until the saved output has its name
//   exports  until the last export file has its name
//   close    until the program has ended
// CPU % is CPU time over wall time of the phase (800 % = eight busy cores). Memory is the
// largest resident size sampled in the phase; "peak" on the total line is the kernel's
// high-water mark of the process.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "session/bmSession.h"
#include "tests/support/bmByGroupRates.h"

namespace fs = std::filesystem;

namespace {

struct Case {
    int cohorts;
    int years;
    bool permutation;
    size_t labelBytes = 0;
};

// 2 by-groups of 10 years whose labels are `bytes` of one letter and a last letter of their
// own, tab-delimited with a header.
void writeLongLabelSession(const std::string& session, const std::string& data, size_t bytes)
{
    {
        std::ofstream out(data, std::ios::binary);
        out << "area\tyear\trate\tse\n";
        const std::string label(bytes, 'L');
        for (int r = 0; r < 20; ++r)
            out << label << (r < 10 ? 'A' : 'B') << '\t' << 1995 + r % 10 << '\t'
                << BmFormatText("%.3f\t%.4f\n", 20.0 + 0.4 * (r % 10) + 0.1 * ((r * 7) % 3), 0.5);
    }
    bmSession s;
    bmtest::ConfigureGroupYearRates(s, data);
    s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
    s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    s.SetInt(bmSession::MAX_BENDMARKS, 1);
    s.Write(session.c_str());
}

void writeSession(const std::string& session, const std::string& data, const Case& c)
{
    if (c.labelBytes > 0) return writeLongLabelSession(session, data, c.labelBytes);
    bmtest::WriteByGroupRates(data, c.cohorts, c.years);
    bmSession s;
    bmtest::ConfigureByGroupRates(s, data, c.cohorts, c.years);
    s.SetInt(bmSession::MODEL_SELECTION, c.permutation ? bmSession::SEL_PERMUTATION : bmSession::SEL_BIC);
    // The BIC sessions take parametric intervals: the empirical-quantile intervals (the
    // default) would make the fit, not what comes after it, the whole run.
    if (!c.permutation) s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    // The permutation session takes the estimate a session gets from its first by-group's
    // observations, as run_session_bench does.
    s.SetInt(bmSession::MAX_BENDMARKS, c.permutation ? s.GetEstimatedMaxBMsFromData() : 4);
    s.Write(session.c_str());
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// utime + stime of the process (all its threads), in seconds; -1 once it is gone.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return -1;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::atof(f.c_str());
        if (i == 15) stime = std::atof(f.c_str());
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long rssKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Sample {
    double t;
    double cpu;
    long rss;
};

struct Result {
    std::vector<std::string> names;
    std::vector<double> ends;  // seconds from the start
    std::vector<Sample> samples;
    double wall = 0, cpu = 0;
    long peakKiB = 0;
    int status = 0;
};

double mtimeSeconds(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return -1;
    return static_cast<double>(st.st_mtim.tv_sec) + 1e-9 * static_cast<double>(st.st_mtim.tv_nsec);
}

double wallClock()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

Result runOnce(const std::string& program, const fs::path& dir, const std::string& session, int workers)
{
    const fs::path home = dir / "home";
    const fs::path tmp = dir / "tmp";
    fs::remove_all(home);
    fs::remove_all(tmp);
    fs::create_directories(home / ".config/Zorvel/Bendmark");
    fs::create_directories(tmp);
    {
        std::ofstream ini(home / ".config/Zorvel/Bendmark/Settings.ini", std::ios::binary);
        ini << "[UserData]\r\nNumber of Threads=" << workers << "\r\n";
    }
    const fs::path work = fs::path(session).parent_path();
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(work)) before.insert(e.path().filename().string());
    const std::string stem = fs::path(session).stem().string();

    Result r;
    const double t0 = now();
    const double wall0 = wallClock();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (::chdir(work.c_str()) != 0) ::_exit(126);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
        ::execl(program.c_str(), program.c_str(), "-fes", session.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The phase marks, as times from t0.
    double tTmp = -1, tTmpWritten = -1, tFirstNew = -1, tSaved = -1, tLastExport = -1;
    fs::path tmpOutput;
    int status = 0;
    rusage usage{};
    for (;;) {
        const double t = now() - t0;
        const double cpu = cpuSeconds(pid);
        const long rss = rssKiB(pid);
        if (cpu >= 0) r.samples.push_back({t, cpu, rss});
        if (tmpOutput.empty()) {
            // The program keeps its temporary files in a folder of its own below TMPDIR,
            // which may come and go while it is looked at.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".bmo") {
                    tmpOutput = it->path();
                    tTmp = t;
                }
        }
        if (!tmpOutput.empty()) {
            const double m = mtimeSeconds(tmpOutput);
            if (m > 0) tTmpWritten = std::max(tTmpWritten, m - wall0);
        }
        for (const auto& e : fs::directory_iterator(work)) {
            const std::string name = e.path().filename().string();
            if (before.count(name) != 0) continue;
            if (tFirstNew < 0) tFirstNew = t;
            if (name == stem + ".bmo" && tSaved < 0) tSaved = t;
            if (name != stem + ".bmo" && name.find(stem) == 0 && e.path().extension() == ".txt") {
                before.insert(name);
                tLastExport = t;
            }
        }
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.wall = now() - t0;
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    r.peakKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.samples.push_back({r.wall, r.cpu, r.samples.empty() ? 0 : r.samples.back().rss});
    r.names = {"start", "fit", "open", "save", "exports", "close"};
    r.ends = {tTmp, tTmpWritten, tFirstNew, tSaved, tLastExport, r.wall};
    // A mark that was not seen takes the one before it.
    double last = 0;
    for (double& e : r.ends) {
        if (e < last) e = last;
        last = e;
    }
    return r;
}

// CPU time at time t, from the samples (the last sample not after t).
double cpuAt(const Result& r, double t)
{
    double c = 0;
    for (const Sample& s : r.samples) {
        if (s.t > t) break;
        c = s.cpu;
    }
    return c;
}

void print(const Result& r, const char* title)
{
    std::printf("%s  (exit %d)\n", title, r.status);
    std::printf("  %-8s %9s %9s %7s %9s\n", "phase", "wall s", "cpu s", "cpu %", "rss MB");
    double from = 0;
    for (size_t i = 0; i < r.names.size(); ++i) {
        const double to = r.ends[i];
        const double cpu = cpuAt(r, to) - cpuAt(r, from);
        long rss = 0;
        for (const Sample& s : r.samples)
            if (s.t >= from && s.t <= to) rss = std::max(rss, s.rss);
        std::printf("  %-8s %9.2f %9.2f %7.0f %9.1f\n", r.names[i].c_str(), to - from, cpu,
                    to > from ? 100.0 * cpu / (to - from) : 0.0, rss / 1024.0);
        from = to;
    }
    std::printf("  %-8s %9.2f %9.2f %7.0f %9.1f peak\n", "total", r.wall, r.cpu, 100.0 * r.cpu / r.wall,
                r.peakKiB / 1024.0);
    std::fflush(stdout);
}

std::vector<int> numbers(const char* text)
{
    std::vector<int> v;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) v.push_back(std::atoi(item.c_str()));
    return v;
}

}  // namespace

int main(int argc, char** argv)
try {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BENDMARK [--cohorts N,...] [--workers W,...] [--perm] [--labels SIZE[K]] [--keep DIR] [--repeat R]\n",
                     argv[0]);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    std::vector<int> cohorts = {100, 1000, 10000};
    std::vector<int> workers = {8};
    bool perm = false;
    size_t labelBytes = 0;
    std::string labelSize;
    int repeat = 1;
    std::string keep;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cohorts" && i + 1 < argc) cohorts = numbers(argv[++i]);
        else if (a == "--workers" && i + 1 < argc) workers = numbers(argv[++i]);
        else if (a == "--perm") perm = true;
        else if (a == "--labels" && i + 1 < argc) {
            labelSize = argv[++i];
            const bool bKiB = !labelSize.empty() && (labelSize.back() == 'K' || labelSize.back() == 'k');
            labelBytes = static_cast<size_t>(std::max(1, std::atoi(labelSize.c_str()))) << (bKiB ? 10 : 20);
            labelSize = std::to_string(labelBytes >> (bKiB ? 10 : 20)) + (bKiB ? " KB" : " MB");
        }
        else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    }
    if (perm) cohorts = {64};
    if (labelBytes > 0) cohorts = {2};
    fs::path root;
    if (keep.empty()) {
        char sTemplate[] = "/tmp/bmbatchbenchXXXXXX";
        if (::mkdtemp(sTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = sTemplate;
    } else {
        root = fs::absolute(keep);
        fs::create_directories(root);
    }
    for (int n : cohorts) {
        const Case c{n, labelBytes > 0 ? 10 : perm ? 30 : 25, perm, labelBytes};
        const fs::path dir = root / (std::to_string(n) + (perm ? "perm" : labelBytes > 0 ? "labels" : ""));
        const fs::path work = dir / "work";
        fs::create_directories(work);
        const std::string data = (work / "cohorts.csv").string();
        const std::string session = (work / "cohorts.bms").string();
        writeSession(session, data, c);
        for (int w : workers) {
            for (int k = 0; k < repeat; ++k) {
                // Each run starts from the session and its data alone.
                for (const auto& e : fs::directory_iterator(work)) {
                    const std::string name = e.path().filename().string();
                    if (name != "cohorts.csv" && name != "cohorts.bms") fs::remove_all(e.path());
                }
                const Result r = runOnce(program, dir, session, w);
                const std::string title = std::to_string(n) + " cohorts x " + std::to_string(c.years) + " points, " +
                                          (perm           ? "permutation tests"
                                           : labelBytes > 0 ? "labels of " + labelSize + ", BIC, k <= 1"
                                                          : "BIC, k <= 4") +
                                          ", " + std::to_string(w) +
                                          " workers, run " + std::to_string(k + 1);
                print(r, title.c_str());
            }
        }
    }
    if (keep.empty()) fs::remove_all(root);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "run_batch_bench: %s\n", e.what());
    return 1;
}
