// The program's own temporary folder: its per-process folders and markers, the save records, and the sweep of what a process that is gone left.
#include "foundation/BmIO_StaleFiles.h"

#include "foundation/BmException.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Why a file may be removed here and nowhere else: a name proves nothing (users keep files
// called "bendmark_report.txt" or ".x.bms.20261216"), so a file goes only where the program
// alone writes, in the folder of a process whose marker shows it gone. The marker names the
// process by id, start time and boot: an id taken over by a later process, or one from
// before a reboot, is not the process that wrote it. A workbook's text is closed while its
// process still reads it, so "open in no process" could not protect it; the marker does.

namespace {

const char* const kMarker = "process";
const char* const kSaveRecord = "save-";

std::string temporaryBase()
{
    const char* env = std::getenv("TMPDIR");
    std::string base = (env != nullptr && *env != '\0') ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

std::string readWhole(const std::string& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string bootId()
{
    std::string id = readWhole("/proc/sys/kernel/random/boot_id", 64);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

// The start time of a process (clock ticks after boot, field 22 of its stat line); empty
// when there is no such process; "?" when it cannot be told.
std::string startTimeOf(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ESRCH ? std::string() : std::string("?");
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return "?";
    const std::string line(buffer, static_cast<size_t>(got));
    // The command name in parentheses may hold blanks and parentheses: fields count from the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return "?";
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return "?";
    }
    return field;
}

std::string markerText(long pid)
{
    return "bendmark process " + std::to_string(pid) + ' ' + startTimeOf(pid) + ' ' + bootId() + '\n';
}

// Whether the process a marker names is gone for sure. Anything unclear counts as alive.
bool markerProcessGone(const std::string& marker)
{
    std::istringstream in(marker);
    std::string word1, word2, start, boot;
    long pid = 0;
    if (!(in >> word1 >> word2 >> pid >> start) || word1 != "bendmark" || word2 != "process" || pid <= 0)
        return false;
    in >> boot;
    const std::string thisBoot = bootId();
    if (!boot.empty() && !thisBoot.empty() && boot != thisBoot) return true;
    const std::string now = startTimeOf(pid);
    if (now.empty()) return true;
    return now != "?" && start != "?" && now != start;
}

bool isPrivateFolderOfMine(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & 077) == 0;
}

// The partial file a save record names, when it is still the file the record was written for.
int removeRecordedSave(const std::string& record)
{
    std::istringstream in(readWhole(record, 8192));
    unsigned long long device = 0, inode = 0;
    std::string path;
    if (!(in >> device >> inode)) return 0;
    in.ignore(1);
    if (!std::getline(in, path) || path.empty()) return 0;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) return 0;
    if (static_cast<unsigned long long>(status.st_dev) != device || static_cast<unsigned long long>(status.st_ino) != inode)
        return 0;
    return ::unlink(path.c_str()) == 0 ? 1 : 0;
}

// Empties a process folder and removes it: the saves it records first, its marker last, so
// that a sweep cut short finds the folder still marked next time.
int removeProcessFolder(const std::string& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::string> records, files;
    while (dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == kMarker) continue;
        (name.compare(0, std::strlen(kSaveRecord), kSaveRecord) == 0 ? records : files).push_back(name);
    }
    ::closedir(directory);
    int removed = 0;
    for (const std::string& name : records) removed += removeRecordedSave(folder + '/' + name);
    for (const std::string& name : records) ::unlink((folder + '/' + name).c_str());
    for (const std::string& name : files) {
        struct stat status {};
        const std::string path = folder + '/' + name;
        if (::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::unlink((folder + '/' + kMarker).c_str());
    ::rmdir(folder.c_str());
    return removed;
}

std::mutex g_folderMutex;
std::string g_processFolder;
std::string g_processFolderBase;  // the temporary folder it was made in
pid_t g_processFolderOwner = 0;   // a child made by fork gets a folder of its own
std::vector<std::string> g_earlierFolders;  // made before the temporary folder was changed

void removeOwnFolder()
{
    const std::lock_guard<std::mutex> lock(g_folderMutex);
    if (g_processFolderOwner != ::getpid()) return;
    for (const std::string& folder : g_earlierFolders) removeProcessFolder(folder);
    if (!g_processFolder.empty()) removeProcessFolder(g_processFolder);
    g_processFolder.clear();
}

std::string makeProcessFolder()
{
    const std::string root = BmIO_TemporaryRoot();
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        BmGenerateExceptionf("Could not create the temporary folder '%s'.  %s.", "BmIO", root.c_str(),
                             std::strerror(errno));
    }
    const bool shared = isPrivateFolderOfMine(root);
    // Another user's folder of that name, or one open to others: this process keeps to a
    // folder of its own that no sweep ever looks into.
    std::string folder = shared ? root + "/run-XXXXXX" : root + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        BmGenerateExceptionf("Could not create a private temporary folder in '%s'.  %s.", "BmIO",
                             (shared ? root : temporaryBase()).c_str(), std::strerror(errno));
    }
    // Written under another name and renamed: a sweep never reads half a marker.
    const std::string marker = folder + '/' + kMarker;
    const std::string partial = marker + ".new";
    {
        std::ofstream out(partial, std::ios::binary);
        out << markerText(static_cast<long>(::getpid()));
    }
    if (std::rename(partial.c_str(), marker.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        ::rmdir(folder.c_str());
        BmGenerateExceptionf("Could not create a private temporary folder in '%s'.  %s.", "BmIO", root.c_str(),
                             std::strerror(error));
    }
    return folder;
}

} // namespace

std::string BmIO_TemporaryRoot() { return temporaryBase() + "/bendmark-temp-" + std::to_string(::getuid()); }

std::string BmIO_ProcessTemporaryFolder()
try {
    const std::lock_guard<std::mutex> lock(g_folderMutex);
    struct stat status {};
    // Made again when it was removed, when the process was forked or when the temporary
    // folder ($TMPDIR) was changed since.
    const std::string base = temporaryBase();
    if (!g_processFolder.empty() && g_processFolderOwner == ::getpid() && g_processFolderBase == base &&
        ::lstat((g_processFolder + '/' + kMarker).c_str(), &status) == 0)
        return g_processFolder;
    const bool first = g_processFolderOwner == 0;
    std::string folder = makeProcessFolder();
    if (g_processFolderOwner != ::getpid()) g_earlierFolders.clear();
    else if (!g_processFolder.empty()) g_earlierFolders.push_back(g_processFolder);
    g_processFolder = std::move(folder);
    g_processFolderBase = base;
    g_processFolderOwner = ::getpid();
    if (first) std::atexit(removeOwnFolder);
    return g_processFolder;
} catch (BmException& e) {
    e.AddCallpath("BmIO_ProcessTemporaryFolder", "BmIO_ProcessTemporaryFolder");
    throw;
}

std::string BmIO_RecordSaveTemporary(const std::string& temporary)
{
    struct stat status {};
    if (::lstat(temporary.c_str(), &status) != 0) return {};
    try {
        std::string record = BmIO_ProcessTemporaryFolder() + '/' + kSaveRecord + "XXXXXX";
        const int fd = ::mkstemp(record.data());
        if (fd < 0) return {};
        const std::string text = std::to_string(static_cast<unsigned long long>(status.st_dev)) + ' ' +
                                 std::to_string(static_cast<unsigned long long>(status.st_ino)) + '\n' + temporary +
                                 '\n';
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) {
            ::unlink(record.c_str());
            return {};
        }
        return record;
    } catch (BmException&) {
        return {};
    }
}

void BmIO_ForgetSaveTemporary(const std::string& entry)
{
    if (!entry.empty()) ::unlink(entry.c_str());
}

int BmIO_RemoveStaleTemporaries(const std::string& root)
{
    if (!isPrivateFolderOfMine(root)) return 0;
    DIR* directory = ::opendir(root.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::string> folders;
    while (dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") folders.push_back(root + '/' + name);
    }
    ::closedir(directory);
    int removed = 0;
    for (const std::string& folder : folders) {
        struct stat status {};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) continue;
        const std::string marker = folder + '/' + kMarker;
        if (::lstat(marker.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) continue;
        if (markerProcessGone(readWhole(marker, 512))) removed += removeProcessFolder(folder);
    }
    return removed;
}
