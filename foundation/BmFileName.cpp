// BmFileName: splitting and composing Linux paths, with the one mapping of Windows-style paths.
#include "foundation/BmFileName.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Characters that end an extension when they follow its dot.
bool isSeparatorCharacter(char c)
{
    // Colon, quote, pipe and angle brackets count as well as the two slashes, so a last dot with
    // one of them after it starts no extension: "/data/v1.2:old" has none.
    return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|';
}

// Only an ASCII letter directly before the colon counts: "C:x" has a drive, "1:x" and ":x" have
// none.
bool hasDriveLetter(const std::string& path)
{
    if (path.size() < 2 || path[1] != ':') return false;
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The absolute form of a local path with "." and ".." folded away, without asking
// whether anything exists. A leading "//" (a converted network path) is kept.
std::string absolutePath(const std::string& path)
{
    std::string full;
    if (!path.empty() && path[0] == '/') {
        full = path;
    } else {
        // Given a null buffer, getcwd allocates the result itself, which is why it is freed below
        // once it has been copied.
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd == nullptr) {
            BmGenerateExceptionf("Could not get full path name -- %s", "BmFileName", path.c_str());
        }
        full = cwd;
        std::free(cwd);
        full += '/';
        full += path;
    }
    // Two leading slashes mark a network path only when a name follows them. "///data" is an
    // ordinary path and folds to "/data".
    const bool network = full.size() > 2 && full[0] == '/' && full[1] == '/' && full[2] != '/';
    const bool trailingSlash = full.back() == '/';
    std::vector<std::string> parts;
    // The names between slashes form a stack that ".." pops: "/data/./a/../x.txt" pushes data and
    // a, drops a again and pushes x.txt, which gives "/data/x.txt". On a network path the first
    // two names, server and share, are not popped.
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            // The root's parent is the root itself.
            if (!parts.empty() && !(network && parts.size() <= 2)) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Each name brings its own slash, so this extra one restores the leading "//" of a network
    // path.
    std::string result = network ? "/" : "";
    for (const std::string& part : parts) {
        result += '/';
        result += part;
    }
    // When no name is left the path is the root. A trailing slash is put back because SetFullPath
    // splits at the last slash: "/data/2024/" has an empty file name, while "/data/2024" has the
    // file name "2024".
    if (result.empty() || (trailingSlash && result.back() != '/')) result += '/';
    return result;
}

} // namespace

BmFileName::BmFileName() = default;

BmFileName::BmFileName(const char* path)
try {
    if (path != nullptr) SetFullPath(path);
} catch (BmException& e) {
    e.AddCallpath("Constructor", "BmFileName");
    throw;
}

// m_work is not copied, since each composing getter fills it afresh before returning it.
BmFileName::BmFileName(const BmFileName& other)
try {
    SetDrive(other.GetDrive());
    SetDirectory(other.GetDirectory());
    SetFileName(other.GetFileName());
    SetExtension(other.GetExtension());
} catch (BmException& e) {
    e.AddCallpath("Constructor", "BmFileName");
    throw;
}

BmFileName& BmFileName::operator=(const BmFileName& other)
{
    if (this != &other) {
        m_drive = other.m_drive;
        m_directory = other.m_directory;
        m_fileName = other.m_fileName;
        m_extension = other.m_extension;
        m_work = other.m_work;
    }
    return *this;
}

BmFileName::~BmFileName() = default;

BmString BmFileName::ToLocalPath(const char* path)
try {
    if (path == nullptr) BmGenerateException("Null pointer", "BmFileName");
    std::string text(path);
    // Only a backslash or a drive starts the mapping. A path already written with forward slashes,
    // even one beginning with "//", is returned without the server and share test below.
    const bool windows = text.find('\\') != std::string::npos || hasDriveLetter(text);
    if (!windows) return BmString(text);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
        // A network path: two separators, the server, a separator, the share, and a
        // separator before whatever follows on the share.
        const size_t serverEnd = text.find('/', 2);
        // For "\\srv\sh\f.dic", now "//srv/sh/f.dic", serverEnd is 5 and shareEnd is 8. An end
        // right after the previous separator means an empty server or share name.
        if (serverEnd == std::string::npos || serverEnd == 2) BmGenerateException("Invalid UNC name", "BmFileName");
        const size_t shareEnd = text.find('/', serverEnd + 1);
        if (shareEnd == std::string::npos || shareEnd == serverEnd + 1) {
            BmGenerateException("Invalid UNC name", "BmFileName");
        }
        return BmString(text);
    }
    // A drive has no meaning here: "C:/data/x" names "/data/x" and "C:x" names "x".
    if (hasDriveLetter(text)) text.erase(0, 2);
    return BmString(text);
} catch (BmException& e) {
    e.AddCallpath("ToLocalPath()", "BmFileName");
    throw;
}

void BmFileName::SetFullPath(const char* path)
try {
    if (path == nullptr) BmGenerateException("Null pointer", "BmFileName");
    BmString text;
    if (*path != '\0') {
        // The mapping has to come first: absolutePath knows only '/', so it would take "C:\data"
        // for a relative name and put the current directory in front.
        text = BmString(absolutePath(ToLocalPath(path).GetCString()));
        text.Deblank();
    }
    std::string rest(text.GetCString());

    std::string extension;
    // The extension runs from the last dot: "/data/x.tar.gz" gives ".gz" and leaves "x.tar". In
    // "/data.d/trend" a slash follows the last dot, so the extension is empty and the dot stays in
    // the directory.
    const size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        bool separatorAfter = false;
        for (size_t i = dot; i < rest.size(); ++i) separatorAfter = separatorAfter || isSeparatorCharacter(rest[i]);
        if (!separatorAfter) {
            extension = rest.substr(dot);
            rest.erase(dot);
        }
    }
    std::string fileName;
    // The directory keeps its closing slash. Without a slash, as with an empty path, the whole
    // rest becomes the file name.
    const size_t slash = rest.rfind('/');
    if (slash != std::string::npos) {
        fileName = rest.substr(slash + 1);
        rest.erase(slash + 1);
    } else {
        fileName = rest;
        rest.clear();
    }
    // The drive is emptied here because no later step sets it; one set earlier with SetDrive would
    // otherwise lead the new path.
    m_drive.Clear();
    SetDirectory(rest.c_str());
    SetFileName(fileName.c_str());
    SetExtension(extension.c_str());
} catch (BmException& e) {
    e.AddCallpath("Constructor", "BmFileName");
    throw;
}

void BmFileName::SetDrive(const char* drive)
try {
    if (drive == nullptr) BmGenerateException("Null parameter", "BmFileName");
    m_drive = drive;
    // "C" becomes "C:", while "C:", "//srv/share" and an empty text stay as given.
    if (!m_drive.GetIsEmpty() && !m_drive.BeginsWith("//") && !m_drive.EndsWith(':')) m_drive.Append(':');
} catch (BmException& e) {
    e.AddCallpath("Constructor", "BmFileName");
    throw;
}

void BmFileName::SetDirectory(const char* directory)
try {
    if (directory == nullptr) BmGenerateException("Null parameter", "BmFileName");
    m_directory = directory;
    if (!m_directory.GetIsEmpty() && !m_directory.EndsWith('/')) m_directory.Append('/');
} catch (BmException& e) {
    e.AddCallpath("Constructor", "BmFileName");
    throw;
}

void BmFileName::SetFileName(const char* fileName)
try {
    if (fileName == nullptr) BmGenerateException("Null parameter", "BmFileName");
    m_fileName = fileName;
} catch (BmException& e) {
    e.AddCallpath("Constructor", "BmFileName");
    throw;
}

void BmFileName::SetExtension(const char* extension)
try {
    if (extension == nullptr) BmGenerateException("Null parameter", "BmFileName");
    // "txt" and ".txt" both end up as ".txt", so the getters can join file name and extension
    // directly.
    if (*extension != '\0' && *extension != '.') {
        m_extension = ".";
        m_extension.Append(extension);
    } else {
        m_extension = extension;
    }
} catch (BmException& e) {
    e.AddCallpath("Constructor", "BmFileName");
    throw;
}

const char* BmFileName::GetCompleteFileName()
{
    m_work = m_fileName;
    m_work.Append(m_extension);
    return m_work.GetCString();
}

const char* BmFileName::GetLocation()
{
    m_work = m_drive;
    m_work.Append(m_directory);
    return m_work.GetCString();
}

const char* BmFileName::GetFullPath()
{
    // Built anew on each call, so a part changed by a setter shows up in the next result.
    m_work = m_drive;
    m_work.Append(m_directory).Append(m_fileName).Append(m_extension);
    return m_work.GetCString();
}
