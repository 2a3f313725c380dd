// A folder nobody may write into while the object lives, for the tests of failed saves.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace bm_test {

// Without write permission, and for the superuser (whom permissions do not stop) marked
// immutable where the file system allows it; Effective() tells whether writes are refused.
struct ReadOnlyFolder {
    explicit ReadOnlyFolder(const std::string& p) : path(p)
    {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        if (::geteuid() == 0) bLocked = SetImmutable(true);
    }
    ~ReadOnlyFolder()
    {
        if (bLocked) SetImmutable(false);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool SetImmutable(bool bOn) const
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = bOn ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    bool Effective() const { return ::geteuid() != 0 || bLocked; }
    std::string path;
    bool bLocked = false;
};

}  // namespace bm_test
