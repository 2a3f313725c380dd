// Stale temporary files of this program: their name patterns, the age and use checks, and their removal.
#include "foundation/BmIO_StaleFiles.h"

#include <cctype>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::time_t g_processStart = std::time(nullptr);

bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    if (text.size() < s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - s.size() + i])) !=
            std::tolower(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

bool allAlnum(const std::string& text, size_t from, size_t count)
{
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

using FileId = std::pair<dev_t, ino_t>;

// The files among `wanted` that some process has open, found through /proc/<pid>/fd.
std::set<FileId> openAnywhere(const std::set<FileId>& wanted)
{
    std::set<FileId> open;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return wanted;  // nothing can be told: every file counts as in use
    while (dirent* process = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0]))) continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (fds == nullptr) continue;
        while (dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            struct stat status {};
            if (::stat((fdFolder + '/' + fd->d_name).c_str(), &status) != 0) continue;
            const FileId id{status.st_dev, status.st_ino};
            if (wanted.count(id) != 0) open.insert(id);
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return open;
}

} // namespace

std::time_t BmIO_ProcessStartTime() { return g_processStart; }

bool BmIO_IsSaveTemporaryName(const std::string& name)
{
    // "." + target + "." + 8 characters, the target at least one character long.
    if (name.size() < 1 + 1 + 1 + 8 || name[0] != '.' || name[name.size() - 9] != '.') return false;
    if (!allAlnum(name, name.size() - 8, 8)) return false;
    const std::string target = name.substr(1, name.size() - 10);
    for (const char* extension : {".bmo", ".bms", ".bmt"}) {
        if (endsWithNoCase(target, extension) && target.size() > 4) return true;
    }
    if (target.find(".Export.") != std::string::npos) {
        for (const char* extension : {".txt", ".csv", ".xlsx"}) {
            if (endsWithNoCase(target, extension)) return true;
        }
    }
    return target == "Settings.ini";
}

bool BmIO_IsRunTemporaryName(const std::string& name)
{
    static const std::string prefix = "bendmark_";
    if (name.size() != prefix.size() + 6 + 4 || name.compare(0, prefix.size(), prefix) != 0) return false;
    if (!allAlnum(name, prefix.size(), 6)) return false;
    const std::string extension = name.substr(prefix.size() + 6);
    return extension == ".bmo" || extension == ".txt";
}

int BmIO_RemoveStaleTemporaries(const std::string& folder, const std::function<bool(const std::string&)>& isOurs)
{
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::pair<std::string, FileId>> candidates;
    std::set<FileId> ids;
    while (dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (!isOurs(name)) continue;
        const std::string path = folder + '/' + name;
        struct stat status {};
        // lstat: a link of that name is nobody's temporary file.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (status.st_uid != ::getuid() || status.st_mtime >= g_processStart) continue;
        candidates.emplace_back(path, FileId{status.st_dev, status.st_ino});
        ids.insert(candidates.back().second);
    }
    ::closedir(directory);
    if (candidates.empty()) return 0;
    const std::set<FileId> inUse = openAnywhere(ids);
    int removed = 0;
    for (const auto& [path, id] : candidates) {
        if (inUse.count(id) == 0 && ::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

void BmIO_HoldTemporary(const std::string& path)
{
    struct Hold {
        std::string path;
        int fd;
    };
    static std::mutex guard;
    static std::vector<Hold> holds;
    const std::lock_guard<std::mutex> lock(guard);
    // Let go of the files that are gone from their names: removed, or saved elsewhere by a rename.
    for (size_t i = holds.size(); i-- > 0;) {
        struct stat named {};
        struct stat held {};
        const bool same = ::stat(holds[i].path.c_str(), &named) == 0 && ::fstat(holds[i].fd, &held) == 0 &&
                          named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        if (!same) {
            ::close(holds[i].fd);
            holds.erase(holds.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) holds.push_back({path, fd});
}
