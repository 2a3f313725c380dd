// A preloaded library for the real program's tests: creating a file whose name matches a pattern fails as on a full disk.
//
// BM_TEST_NOSPACE holds file-name patterns (fnmatch, on the name without its folder),
// separated by ':'. An open that would create such a file, or the link that names an
// unnamed temporary file so (as QTemporaryFile makes them), fails with ENOSPC; every other
// call goes to the C library unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool matches(const char* path);

bool refused(const char* path, int flags) { return (flags & O_CREAT) != 0 && matches(path); }

bool matches(const char* path)
{
    if (path == nullptr) return false;
    const char* patterns = std::getenv("BM_TEST_NOSPACE");
    if (patterns == nullptr || *patterns == '\0') return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    std::string all(patterns);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string pattern = all.substr(start, end - start);
        if (!pattern.empty() && ::fnmatch(pattern.c_str(), name, 0) == 0) return true;
        start = end + 1;
    }
    return false;
}

template <typename F>
F next(const char* symbol)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

mode_t modeOf(int flags, va_list& args)
{
    const bool needsMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return needsMode ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path, flags)) {
        errno = ENOSPC;
        return -1;
    }
    static auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path, flags)) {
        errno = ENOSPC;
        return -1;
    }
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path, flags)) {
        errno = ENOSPC;
        return -1;
    }
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refused(path, flags)) {
        errno = ENOSPC;
        return -1;
    }
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}

int linkat(int oldDir, const char* oldPath, int newDir, const char* newPath, int flags)
{
    if (matches(newPath)) {
        errno = ENOSPC;
        return -1;
    }
    static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(oldDir, oldPath, newDir, newPath, flags);
}

} // extern "C"
