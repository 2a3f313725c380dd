// BmException: the one exception type of the system, with its call path and subclasses.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

#if defined(__GNUC__)
#define BM_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define BM_PRINTF_FORMAT(fmt, first)
#endif

class BmException : public std::exception {
public:
    enum Level { LevelError = 0, LevelWarning = 1, LevelNotification = 3 };

    BmException();
    BmException(const BmException& other);
    BmException& operator=(const BmException& other);
    BmException(const char* message, const char* source);
    BmException(const char* message, const char* source, int level);
    BmException(const char* format, va_list args, const char* source, int level);
    BmException(const char* format, va_list args, const char* source, int level, int helpLink);
    // Wraps a standard-library exception; the method, when given, becomes the
    // first line of the call path.
    BmException(const std::exception& e, const char* method, const char* className);
    ~BmException() override;

    // The message, so that code reporting through std::exception shows it.
    const char* what() const noexcept override;

    void Init();
    const char* GetErrorMessage() const { return m_message.c_str(); }
    const char* GetSource() const { return m_source.c_str(); }
    const char* GetCallpath() const { return m_callpath.c_str(); }
    int GetHelpLink() const { return m_helpLink; }
    int GetLevel() const { return m_level; }

    void SetErrorMessage(const char* format, ...) BM_PRINTF_FORMAT(2, 3);
    void SetErrorMessageV(const char* format, va_list args);
    void SetSource(const char* source);
    void SetCallpath(const char* callpath);
    void SetHelpLink(int helpLink) { m_helpLink = helpLink; }
    void SetLevel(int level) { m_level = level; }

    // Adds one line "method of class (detail)"; each part may be null.
    void AddCallpath(const char* method, const char* className, const char* detail = nullptr);

    [[noreturn]] static void Generate(const char* message, const char* source);
    [[noreturn]] static void Generatef(const char* format, const char* source, ...) BM_PRINTF_FORMAT(1, 3);
    // Raised at level 0, exactly like Generate.
    [[noreturn]] static void GenerateNotification(const char* message, const char* source);
    [[noreturn]] static void GenerateNotificationf(const char* format, const char* source, ...)
        BM_PRINTF_FORMAT(1, 3);
    [[noreturn]] static void GenerateNotificationfHelp(const char* format, const char* source, int helpLink, ...)
        BM_PRINTF_FORMAT(1, 4);

private:
    std::string m_message;
    std::string m_source;
    std::string m_callpath;
    int m_helpLink = -1;
    int m_level = LevelError;
};

// A file could not be opened (or a file to copy or rename is missing).
class BmFileOpenFailedException : public virtual BmException {
public:
    explicit BmFileOpenFailedException(const char* message);
};

// A text did not convert to the requested type.
class BmMalformedDataException : public virtual BmException {
public:
    BmMalformedDataException(const char* message, char typeCode, const std::string& offendingText,
                             const char* source);
    char GetTypeCode() const { return m_typeCode; }
    const std::string& GetOffendingText() const { return m_offendingText; }

    [[noreturn]] static void Generatef(const char* format, char typeCode, const char* offendingText,
                                       const char* source, ...) BM_PRINTF_FORMAT(1, 5);

private:
    char m_typeCode;
    std::string m_offendingText;
};

// The formatted throwers carry an "f": a C variadic cannot overload the plain form.
[[noreturn]] void BmGenerateException(const char* message, const char* source);
[[noreturn]] void BmGenerateExceptionf(const char* format, const char* source, ...) BM_PRINTF_FORMAT(1, 3);
[[noreturn]] void BmGenerateException(const char* message, int number, const char* source);
[[noreturn]] void BmGenerateExceptionf(const char* format, int number, const char* source, ...)
    BM_PRINTF_FORMAT(1, 4);
[[noreturn]] void BmGenerateWarning(const char* message, const char* source);
[[noreturn]] void BmGenerateWarningf(const char* format, const char* source, ...) BM_PRINTF_FORMAT(1, 3);

// Formats printf-style into a std::string; no length limit.
std::string BmFormatV(const char* format, va_list args);
std::string BmFormatText(const char* format, ...) BM_PRINTF_FORMAT(1, 2);
