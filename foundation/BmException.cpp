// BmException: construction, call paths and the throwers.
#include "foundation/BmException.h"

#include "foundation/detail/BmCLocale.h"

#include <cstdio>
#include <vector>

// Holds the error object with its message, source, call path, help link and level, along with the
// printf-style formatting behind its messages. The throwing helpers format their arguments, build
// an exception and throw it; functions it passes through then append their names to the call path.
// Null texts become empty strings throughout, so raising an error does not fail on a missing text.
std::string BmFormatV(const char* format, va_list args)
{
    if (format == nullptr) return std::string();
    // Numbers in messages read the same whatever locale the process runs in.
    BmCLocaleScope cLocale;
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. "%d rows" with 12 gives 7, so the buffer gets 8 bytes for the
    // closing NUL and 7 go into the result. Each pass needs its own copy of the arguments because
    // vsnprintf uses them up.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count is a formatting error and gives an empty text, just as an empty result
    // does.
    if (n <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    va_copy(copy, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string BmFormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = BmFormatV(format, args);
    va_end(args);
    return text;
}

namespace {
// Building a std::string from a null pointer is undefined, so nullable texts go through here.
std::string orEmpty(const char* text) { return text ? std::string(text) : std::string(); }
}

BmException::BmException()
{
    Init();
    // Init leaves the level alone, so it has to be set separately.
    SetLevel(LevelError);
}

BmException::BmException(const BmException& other)
    : std::exception(other), m_message(other.m_message), m_source(other.m_source),
      m_callpath(other.m_callpath), m_helpLink(other.m_helpLink), m_level(other.m_level)
{
}

// The fields are copied by hand here and in the copy constructor; a new field has to be added to
// both, or it is lost when an exception is copied.
BmException& BmException::operator=(const BmException& other)
{
    if (this != &other) {
        m_message = other.m_message;
        m_source = other.m_source;
        m_callpath = other.m_callpath;
        m_helpLink = other.m_helpLink;
        m_level = other.m_level;
    }
    return *this;
}

BmException::BmException(const char* message, const char* source)
    : m_message(orEmpty(message)), m_source(orEmpty(source))
{
}

BmException::BmException(const char* message, const char* source, int level)
    : m_message(orEmpty(message)), m_source(orEmpty(source)), m_level(level)
{
}

// Reads args without ending them; va_end stays with the caller.
BmException::BmException(const char* format, va_list args, const char* source, int level)
    : m_message(BmFormatV(format, args)), m_source(orEmpty(source)), m_level(level)
{
}

BmException::BmException(const char* format, va_list args, const char* source, int level, int helpLink)
    : m_message(BmFormatV(format, args)), m_source(orEmpty(source)), m_helpLink(helpLink), m_level(level)
{
}

// Method "Run" and class "A" give the source "A" and the call path "Run of A". A null method
// leaves the path empty.
BmException::BmException(const std::exception& e, const char* method, const char* className)
    : m_message(orEmpty(e.what())), m_source(orEmpty(className))
{
    if (method != nullptr) AddCallpath(method, className, nullptr);
}

BmException::~BmException() = default;

// The pointer is good only until the message changes or the object goes away.
const char* BmException::what() const noexcept { return m_message.c_str(); }

void BmException::Init()
{
    m_message.clear();
    m_source.clear();
    m_callpath.clear();
    m_helpLink = -1;
}

void BmException::SetErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SetErrorMessageV(format, args);
    va_end(args);
}

void BmException::SetErrorMessageV(const char* format, va_list args)
{
    // The new text is complete before the old one is replaced, so an argument may point into the
    // current message, as what() does.
    m_message = BmFormatV(format, args);
}

void BmException::SetSource(const char* source) { m_source = orEmpty(source); }

void BmException::SetCallpath(const char* callpath) { m_callpath = orEmpty(callpath); }

// Steps are appended, so the innermost function comes first. Adding "Open()" and "A", then "Run"
// and "B", gives "Open() of A" and "Run of B" on two lines.
void BmException::AddCallpath(const char* method, const char* className, const char* detail)
{
    try {
        // Works on a copy and swaps at the end, so running out of memory halfway cannot leave half
        // a step behind.
        std::string path = m_callpath;
        if (!path.empty()) path += "\r\n";
        if (method != nullptr) path += method;
        if (className != nullptr) {
            path += " of ";
            path += className;
        }
        if (detail != nullptr) {
            path += " (";
            path += detail;
            path += ")";
        }
        m_callpath.swap(path);
    } catch (...) {
        // An exception on its way out keeps its previous path rather than fail.
    }
}

void BmException::Generate(const char* message, const char* source)
{
    throw BmException(message, source, LevelError);
}

// The values for the format follow source, the last named parameter, which is why va_start names
// it.
void BmException::Generatef(const char* format, const char* source, ...)
{
    va_list args;
    va_start(args, source);
    // Built before va_end, because the constructor still reads the arguments, and thrown after it.
    BmException e(format, args, source, LevelError);
    va_end(args);
    throw e;
}

void BmException::GenerateNotification(const char* message, const char* source)
{
    throw BmException(message, source, LevelError);
}

void BmException::GenerateNotificationf(const char* format, const char* source, ...)
{
    va_list args;
    va_start(args, source);
    BmException e(format, args, source, LevelNotification);
    va_end(args);
    throw e;
}

void BmException::GenerateNotificationfHelp(const char* format, const char* source, int helpLink, ...)
{
    va_list args;
    va_start(args, helpLink);
    BmException e(format, args, source, LevelNotification, helpLink);
    va_end(args);
    throw e;
}

BmFileOpenFailedException::BmFileOpenFailedException(const char* message)
    : BmException(message, "BmIO", LevelError)
{
}

// The offending text and type code are kept apart from the message, so a handler need not parse
// it.
BmMalformedDataException::BmMalformedDataException(const char* message, char typeCode,
                                                   const std::string& offendingText, const char* source)
    : BmException(message, source, LevelError), m_typeCode(typeCode), m_offendingText(offendingText)
{
}

void BmMalformedDataException::Generatef(const char* format, char typeCode, const char* offendingText,
                                         const char* source, ...)
{
    va_list args;
    va_start(args, source);
    std::string message = BmFormatV(format, args);
    va_end(args);
    // The finished message goes to a constructor that does not format, so a '%' in the offending
    // text is not read as a format again.
    throw BmMalformedDataException(message.c_str(), typeCode, orEmpty(offendingText), source);
}

void BmGenerateException(const char* message, const char* source)
{
    throw BmException(message, source, BmException::LevelError);
}

void BmGenerateExceptionf(const char* format, const char* source, ...)
{
    va_list args;
    va_start(args, source);
    BmException e(format, args, source, BmException::LevelError);
    va_end(args);
    throw e;
}

// The number is accepted but not used; the result is the same as from the form without it.
void BmGenerateException(const char* message, int /*number*/, const char* source)
{
    throw BmException(message, source, BmException::LevelError);
}

void BmGenerateExceptionf(const char* format, int /*number*/, const char* source, ...)
{
    va_list args;
    va_start(args, source);
    BmException e(format, args, source, BmException::LevelError);
    va_end(args);
    throw e;
}

// A warning is thrown like an error and leaves the calling function; only its level differs.
void BmGenerateWarning(const char* message, const char* source)
{
    throw BmException(message, source, BmException::LevelWarning);
}

void BmGenerateWarningf(const char* format, const char* source, ...)
{
    va_list args;
    va_start(args, source);
    BmException e(format, args, source, BmException::LevelWarning);
    va_end(args);
    throw e;
}
