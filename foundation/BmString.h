// BmString: the program's owned, growable byte string with number appending, search, editing and trimming.
#pragma once

#include "foundation/BmException.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Texts are 8-bit bytes; nothing here knows about multi-byte encodings.
// Positions and lengths are byte counts. A "long" is int32_t, an "unsigned long" uint32_t.
// Numbers are always written in the C numeric locale, whatever the process locale is,
// so that files and messages read the same on every machine.
// Every operation that takes another BmString or a NUL-terminated text as a source
// (appending, assigning, comparing, searching) reads that source up to its first NUL.
class BmString {
public:
    // Used by the flag form of operator<< only: ClearText empties the string,
    // NewLine appends "\r\n"; any other value does nothing.
    enum BmStringFlag : int { ClearText = 0, NewLine = 1 };

    BmString() = default;
    // The character NUL gives the empty text.
    explicit BmString(char c);
    // A null pointer gives the empty text.
    BmString(const char* text);
    BmString(const std::string& text);
    BmString(const BmString& other) = default;
    BmString(BmString&& other) noexcept = default;
    virtual ~BmString() = default;

    // Assignment; numbers are formatted as by Append.
    BmString& operator=(const BmString& other) = default;
    BmString& operator=(BmString&& other) noexcept = default;
    BmString& operator=(char c);
    BmString& operator=(const char* text);
    BmString& operator=(short value);
    BmString& operator=(unsigned short value);
    BmString& operator=(int value);
    BmString& operator=(unsigned int value);
    BmString& operator=(long value);
    BmString& operator=(unsigned long value);
    BmString& operator=(long long value);
    BmString& operator=(unsigned long long value);
    BmString& operator=(float value);
    BmString& operator=(double value);

    // Appending text.
    BmString& Append(const BmString& other);
    BmString& Append(char c);
    BmString& Append(const char* text);
    // Appending numbers: "%-d", "%-hu", "%-u", "%-ld", "%-lu"; float "%-f" and double "%-lf",
    // so floating-point values always carry six decimals (use printf for other precisions).
    // The native 64-bit integer types print their full value.
    BmString& Append(short value);
    BmString& Append(unsigned short value);
    BmString& Append(int value);
    BmString& Append(unsigned int value);
    BmString& Append(long value);
    BmString& Append(unsigned long value);
    BmString& Append(long long value);
    BmString& Append(unsigned long long value);
    BmString& Append(float value);
    BmString& Append(double value);

    BmString& operator<<(const BmString& other) { return Append(other); }
    BmString& operator<<(char c) { return Append(c); }
    BmString& operator<<(const char* text) { return Append(text); }
    BmString& operator<<(short value) { return Append(value); }
    BmString& operator<<(unsigned short value) { return Append(value); }
    BmString& operator<<(int value) { return Append(value); }
    BmString& operator<<(unsigned int value) { return Append(value); }
    BmString& operator<<(long value) { return Append(value); }
    BmString& operator<<(unsigned long value) { return Append(value); }
    BmString& operator<<(long long value) { return Append(value); }
    BmString& operator<<(unsigned long long value) { return Append(value); }
    BmString& operator<<(float value) { return Append(value); }
    BmString& operator<<(double value) { return Append(value); }
    // Appends "true" or "false".
    BmString& operator<<(bool value);
    BmString& operator<<(BmStringFlag flag);

    BmString& operator+=(const BmString& other) { return Append(other); }
    BmString& operator+=(char c) { return Append(c); }
    BmString& operator+=(const char* text) { return Append(text); }
    BmString& operator+=(short value) { return Append(value); }
    BmString& operator+=(unsigned short value) { return Append(value); }
    BmString& operator+=(int value) { return Append(value); }
    BmString& operator+=(unsigned int value) { return Append(value); }
    BmString& operator+=(long value) { return Append(value); }
    BmString& operator+=(unsigned long value) { return Append(value); }
    BmString& operator+=(long long value) { return Append(value); }
    BmString& operator+=(unsigned long long value) { return Append(value); }
    BmString& operator+=(float value) { return Append(value); }
    BmString& operator+=(double value) { return Append(value); }

    // Equality is byte-wise over the whole length; ordering is lexicographic over
    // unsigned bytes, a prefix being less than the longer text.
    bool operator==(const BmString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const BmString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const BmString& other) const { return Compare(other) < 0; }
    bool operator<=(const BmString& other) const { return Compare(other) <= 0; }
    bool operator>(const BmString& other) const { return Compare(other) > 0; }
    bool operator>=(const BmString& other) const { return Compare(other) >= 0; }
    bool operator<(const char* text) const { return Compare(text) < 0; }
    bool operator<=(const char* text) const { return Compare(text) <= 0; }
    bool operator>(const char* text) const { return Compare(text) > 0; }
    bool operator>=(const char* text) const { return Compare(text) >= 0; }
    // Negative, zero or positive as this text orders before, with or after the other.
    int Compare(const BmString& other) const;
    int Compare(const char* text) const;

    // Checked access: "Index (value=%d) is out of range, [%d, %d]".
    char& operator[](int32_t index);
    char operator[](int32_t index) const;
    // Checked access: "index (value=%d) is out of range, [%d, %d]".
    char GetCharAt(uint32_t index) const;

    const char* GetCString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    int32_t GetLength() const { return static_cast<int32_t>(m_text.size()); }
    bool GetIsEmpty() const { return m_text.empty(); }

    // Forward: the first position >= start where the text occurs. Reverse: the last
    // position <= length - start (the start counts from the end). -1 when not found,
    // and for a null text.
    int32_t Find(const char* text, uint32_t start = 0, bool reverse = false) const;
    int32_t Find(const BmString& text, uint32_t start = 0, bool reverse = false) const;
    // Every string begins and ends with the empty text.
    bool BeginsWith(const char* text) const;
    bool EndsWith(char c) const;
    bool EndsWith(const char* text) const;
    // Occurrences of the text, overlapping ones included ("aaaa" holds "aa" three times).
    int32_t GetCharCount(const char* text) const;

    BmString& Clear();
    // Inserts the other text before the position; a position beyond the length throws.
    BmString& Insert(const BmString& other, uint32_t position);
    BmString& Remove(uint32_t position, uint32_t count);
    // Replaces the first occurrence, or all of them left to right without overlap;
    // inserted text is never searched again. An empty text to find replaces nothing.
    BmString& Replace(const char* find, const char* replacement, bool all);
    // Removes count bytes at the position and inserts the text there (null inserts nothing).
    BmString& Replace(const char* text, uint32_t position, uint32_t count);
    BmString& Truncate(uint32_t length);
    // Removes every occurrence of the character.
    BmString& Compress(char c);
    // Only A to Z and a to z change.
    BmString& ToLowercase();
    BmString& ToUppercase();
    // A negative length means to the end of the string.
    BmString GetSubstring(uint32_t start, int32_t length = -1) const;

    // Blanks are the bytes 0x01..0x20; bytes 0x80..0xFF are text and always stay.
    BmString& Deblank();
    BmString& TrimLeft();
    BmString& TrimRight();
    // Only the space character 0x20.
    BmString& DeblankOnlySpace();
    BmString& TrimLeftOnlySpace();
    BmString& TrimRightOnlySpace();

    // Replace the whole text by the formatted output; no length limit, C numeric locale.
    BmString& printf(const char* format, ...) BM_PRINTF_FORMAT(2, 3);
    BmString& vprintf(const char* format, va_list args);

private:
    std::string m_text;
};

bool operator==(const char* text, const BmString& s);
bool operator!=(const char* text, const BmString& s);
bool operator<(const char* text, const BmString& s);
bool operator<=(const char* text, const BmString& s);
bool operator>(const char* text, const BmString& s);
bool operator>=(const char* text, const BmString& s);

// Copy of the text with blanks (0x01..0x20) removed at the chosen ends; a null text
// throws "null pointer: sString" from "QvDeblank".
std::string QvDeblank(const char* text, bool left, bool right);
// The same with only the space character 0x20 as blank.
std::string QvDeblankOnlySpace(const char* text, bool left, bool right);

// How many bytes the first `maxCharacters` characters of the text take: UTF-8 sequences
// count as one character and are never cut; any other byte counts as one. The whole
// length when the text is no longer.
size_t BmTextPrefixBytes(const char* text, size_t length, size_t maxCharacters);
// The text cut to its first `maxCharacters` characters with "…" (UTF-8) after them when it
// was longer: how a label of any length appears in a message or a preview cell.
constexpr size_t kBmShownTextCharacters = 256;
std::string BmShortenedText(const std::string& text, size_t maxCharacters = kBmShownTextCharacters);
// The same for a BmString, as a message quotes a value or a label of a data file.
BmString BmShortened(const BmString& text);

// Refuses a text longer than its field may hold, before the text is copied anywhere: a
// notification "The <field> is <length> bytes long; the limit is <limit> bytes." from the
// source. `lengthIsAtLeast` says the text was measured only as far as the limit and one
// byte more ("is more than <limit> bytes long").
void BmRequireTextLength(const char* sField, size_t length, size_t limit, const char* sSource,
                         bool lengthIsAtLeast = false);
// The same for a C text held in memory; null passes.
void BmRequireTextLength(const char* sField, const char* text, size_t limit, const char* sSource);

// In-place helpers on C buffers that the caller makes large enough.
// Shifts the text right by count places and fills them with the character.
void BmStrPadLeft(char* buffer, char c, short count);
// Inserts the text in front of the buffer's text.
void BmStrPrepend(char* buffer, const char* text);
