// BatchBenchSupport: the child process of one batch run, for the program benchmarks.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bm_bench {

// In a forked child: the program runs `bendmark <batchSwitch> <session>` as a user's
// batch does, in the folder `work`, with its own HOME and TMPDIR, offscreen, its log
// (standard output) into `log` and its standard error discarded. Never returns.
[[noreturn]] inline void ExecBatch(const std::string& program, const char* batchSwitch, const std::string& session,
                                   const std::string& home, const std::string& tmp, const std::string& work,
                                   const std::string& log)
{
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    if (std::freopen(log.c_str(), "w", stdout) == nullptr) ::_exit(126);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), batchSwitch, session.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

// A batch run's own HOME (with an empty settings folder) and TMPDIR in `dir`, made afresh.
struct BatchFolders {
    std::filesystem::path home, tmp;
};
inline BatchFolders FreshBatchFolders(const std::filesystem::path& dir)
{
    const BatchFolders f{dir / "home", dir / "tmp"};
    std::filesystem::remove_all(f.home);
    std::filesystem::remove_all(f.tmp);
    std::filesystem::create_directories(f.home / ".config/Zorvel/Bendmark");
    std::filesystem::create_directories(f.tmp);
    return f;
}

// The folder a benchmark works in: `keep` when given (made if need be, left afterwards),
// else a new folder from the mkdtemp pattern ("/tmp/nameXXXXXX") that the caller removes.
inline std::filesystem::path BenchRoot(const std::string& keep, const char* pattern)
{
    if (!keep.empty()) {
        const std::filesystem::path root = std::filesystem::absolute(keep);
        std::filesystem::create_directories(root);
        return root;
    }
    std::string folder = pattern;
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return folder;
}

} // namespace bm_bench
