// BmString: appending, comparison, search, editing, trimming and formatting.
#include "foundation/BmString.h"

#include "foundation/detail/BmCLocale.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Keeps a text in a std::string and edits it in place; the editing methods return *this, so calls
// can be chained. C strings passed in end at their first NUL, and several operations read the
// stored text that way too. Assigning a number clears the text and goes through the matching
// Append, while trimming goes through free functions built on one template. Positions and lengths
// that do not fit raise a BmException before the text is changed. The free functions at the end
// work on plain buffers and on UTF-8 text, which they cut at character borders or refuse when it
// exceeds a byte limit.
const char* const kClass = "BmString";

// Blanks for trimming are the control bytes and the space; 0x80..0xFF are letters of
// accented or UTF-8 labels and must never be cut.
bool isBlank(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// Tabs and line breaks are kept here, in contrast to isBlank.
bool isSpace(unsigned char c) { return c == 0x20; }

// Moves two indices inwards and copies once at the end: "  a b  " gives begin 2 and end 5, hence
// "a b". In a text of blanks alone the indices meet and the result is empty. The predicate gets
// unsigned bytes because a plain char above 0x7F may be negative.
template <typename Pred>
std::string trimText(const char* text, bool left, bool right, Pred blank)
{
    if (text == nullptr) BmException::Generate("null pointer: sString", "QvDeblank");
    size_t begin = 0;
    size_t end = std::strlen(text);
    if (right) {
        while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) --end;
    }
    if (left) {
        while (begin < end && blank(static_cast<unsigned char>(text[begin]))) ++begin;
    }
    return std::string(text + begin, end - begin);
}

// Integers print the same in every locale; std::to_chars gives exactly "%-d" and its kin.
template <typename T>
std::string integerText(T value)
{
    // A 64-bit value takes at most 20 characters, sign included. to_chars writes no NUL, so the
    // length has to come from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "%-f" in the C locale: fixed point with six decimals. The buffer holds the longest
// double (309 digits before the point), so even huge values are appended whole.
std::string floatingText(double value)
{
    // The longest case is a sign, 309 digits, the point and six decimals, 317 characters in all.
    // 1.5 becomes "1.500000".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

BmString::BmString(char c)
{
    // A NUL stands for no character; stored, it would make the length differ from that of the C
    // string.
    if (c != '\0') m_text.assign(1, c);
}

BmString::BmString(const char* text)
{
    // Null gives an empty string; std::string itself must not be handed a null pointer.
    if (text != nullptr) m_text.assign(text);
}

BmString::BmString(const std::string& text) : m_text(text) {}

BmString& BmString::operator=(char c)
{
    m_text.clear();
    return Append(c);
}

BmString& BmString::operator=(const char* text)
{
    // The overlap test includes the end of the text, since a pointer to the terminating NUL also
    // lies inside this string. Assigning the string's own text from its third byte on takes the
    // copying branch.
    if (text == nullptr) {
        m_text.clear();
    } else if (text < m_text.data() || text > m_text.data() + m_text.size()) {
        m_text.assign(text);
    } else {
        // The text lies inside this string: copy it out first.
        std::string copy(text);
        m_text.swap(copy);
    }
    return *this;
}

// The value is a copy, so clearing first cannot disturb it. Each of these operators shares the
// number format of the Append for its type.
BmString& BmString::operator=(short value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(unsigned short value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(int value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(unsigned int value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(long value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(unsigned long value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(long long value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(unsigned long long value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(float value) { m_text.clear(); return Append(value); }
BmString& BmString::operator=(double value) { m_text.clear(); return Append(value); }

BmString& BmString::Append(const BmString& other)
{
    // Read the source up to its first NUL (self-append included).
    const size_t n = std::strlen(other.m_text.c_str());
    // A string appended to itself is copied out before it grows. If the text holds a, b, NUL, c,
    // then n is 2 and only "ab" is added, in either branch.
    if (&other == this) {
        m_text.append(std::string(m_text, 0, n));
    } else {
        m_text.append(other.m_text, 0, n);
    }
    return *this;
}

BmString& BmString::Append(char c)
{
    if (c != '\0') m_text.push_back(c);
    return *this;
}

BmString& BmString::Append(const char* text)
{
    // The temporary is complete before m_text grows, so the text may point into this same string.
    // Null adds nothing.
    if (text != nullptr) m_text.append(std::string(text));
    return *this;
}

BmString& BmString::Append(short value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(unsigned short value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(int value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(unsigned int value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(long value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(unsigned long value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(long long value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(unsigned long long value) { m_text += integerText(value); return *this; }
BmString& BmString::Append(float value) { m_text += floatingText(static_cast<double>(value)); return *this; }
BmString& BmString::Append(double value) { m_text += floatingText(value); return *this; }

BmString& BmString::operator<<(bool value) { return Append(value ? "true" : "false"); }

BmString& BmString::operator<<(BmStringFlag flag)
{
    // A flag other than these two leaves the text as it is.
    if (flag == ClearText) {
        m_text.clear();
    } else if (flag == NewLine) {
        m_text.append("\r\n");
    }
    return *this;
}

bool BmString::operator==(const BmString& other) const
{
    return m_text == other.m_text;
}

bool BmString::operator==(const char* text) const
{
    // Null equals no string, not even an empty one, although Compare takes null as empty text.
    // Because the size is held against strlen, a string with a NUL inside never equals a C string.
    if (text == nullptr) return false;
    return m_text.size() == std::strlen(text) && std::memcmp(m_text.data(), text, m_text.size()) == 0;
}

int BmString::Compare(const BmString& other) const
{
    return m_text.compare(other.m_text);
}

int BmString::Compare(const char* text) const
{
    // std::string compares as unsigned bytes, so 0xE9 orders after 'z'.
    return m_text.compare(text == nullptr ? "" : text);
}

// With the C string on the left the operands change places, so the relation turns round: "a" < s
// is asked as s > "a".
bool operator==(const char* text, const BmString& s) { return s == text; }
bool operator!=(const char* text, const BmString& s) { return s != text; }
bool operator<(const char* text, const BmString& s) { return s > text; }
bool operator<=(const char* text, const BmString& s) { return s >= text; }
bool operator>(const char* text, const BmString& s) { return s < text; }
bool operator>=(const char* text, const BmString& s) { return s <= text; }

char& BmString::operator[](int32_t index)
try {
    // An index equal to the length is refused too, so an empty string has no valid index. The
    // returned reference is good only until the text next changes its size or storage.
    if (index < 0 || index >= GetLength()) {
        BmException::Generatef("Index (value=%d) is out of range, [%d, %d]", kClass, index, 0, GetLength() - 1);
    }
    return m_text[static_cast<size_t>(index)];
} catch (BmException& e) {
    e.AddCallpath("operator[]", kClass);
    throw;
}

char BmString::operator[](int32_t index) const
try {
    if (index < 0 || index >= GetLength()) {
        BmException::Generatef("Index (value=%d) is out of range, [%d, %d]", kClass, index, 0, GetLength() - 1);
    }
    return m_text[static_cast<size_t>(index)];
} catch (BmException& e) {
    e.AddCallpath("operator[]", kClass);
    throw;
}

char BmString::GetCharAt(uint32_t index) const
try {
    // The index is unsigned, so a caller's -1 arrives as a huge value and this one test catches
    // it.
    if (index >= m_text.size()) {
        BmException::Generatef("index (value=%u) is out of range, [%d, %d]", kClass, index, 0, GetLength() - 1);
    }
    return m_text[index];
} catch (BmException& e) {
    e.AddCallpath("GetCharAt", kClass);
    throw;
}

int32_t BmString::Find(const char* text, uint32_t start, bool reverse) const
{
    if (text == nullptr) return -1;
    const size_t length = m_text.size();
    const size_t textLength = std::strlen(text);
    // A start equal to the length is allowed, and an empty text is still found there. The second
    // test also keeps length - textLength further down from wrapping round.
    if (start > length || textLength > length) return -1;
    if (!reverse) {
        const size_t p = m_text.find(text, start, textLength);
        return p == std::string::npos ? -1 : static_cast<int32_t>(p);
    }
    // A reverse search counts its start from the end of the string.
    size_t from = length - start;
    // The last place where a match can begin. Searching "abcabc" backwards for "abc", start 0
    // gives 6, cut to 3, and finds 3; start 4 gives 2 and finds 0, because rfind limits where a
    // match begins, not where it ends.
    if (from > length - textLength) from = length - textLength;
    const size_t p = m_text.rfind(text, from, textLength);
    return p == std::string::npos ? -1 : static_cast<int32_t>(p);
}

int32_t BmString::Find(const BmString& text, uint32_t start, bool reverse) const
{
    return Find(text.GetCString(), start, reverse);
}

bool BmString::BeginsWith(const char* text) const
{
    // Null gives false through the -1 of Find, and an empty text gives true. When the text is not
    // at the front, the search still runs on through the string.
    return Find(text, 0, false) == 0;
}

bool BmString::EndsWith(char c) const
{
    return !m_text.empty() && m_text.back() == c;
}

bool BmString::EndsWith(const char* text) const
{
    if (text == nullptr) return false;
    const size_t n = std::strlen(text);
    // The size is tested first, as size() - n would wrap round for a text longer than the string.
    return m_text.size() >= n && m_text.compare(m_text.size() - n, n, text, n) == 0;
}

int32_t BmString::GetCharCount(const char* text) const
try {
    if (text == nullptr) BmException::Generate("null pointer: pFindChars", kClass);
    int32_t count = 0;
    // Each search starts one byte after the last hit, so overlapping hits count: "aa" is found
    // twice in "aaa", where Replace would exchange only one.
    for (int32_t p = Find(text, 0, false); p >= 0; p = Find(text, static_cast<uint32_t>(p) + 1, false)) {
        ++count;
    }
    return count;
} catch (BmException& e) {
    e.AddCallpath("GetCharCount()", kClass);
    throw;
}

BmString& BmString::Clear()
{
    m_text.clear();
    return *this;
}

BmString& BmString::Insert(const BmString& other, uint32_t position)
try {
    // A bad position is a BmException like every other range error of this type,
    // so that callers catching BmException see it.
    if (position > m_text.size()) {
        BmException::Generatef("Insert position (value=%u) must not be greater than string length (value=%d).",
                               kClass, position, GetLength());
    }
    // The copy allows a string to be inserted into itself. The other text goes in whole, unlike in
    // Append, which stops at the first NUL.
    const std::string copy = other.m_text;
    m_text.insert(position, copy);
    return *this;
} catch (BmException& e) {
    e.AddCallpath("Insert()", kClass);
    throw;
}

BmString& BmString::Remove(uint32_t position, uint32_t count)
try {
    // Added in 64 bits: position 4294967295 with count 2 would wrap to 1 in 32 bits and pass. A
    // range reaching past the end is refused, not shortened.
    if (static_cast<uint64_t>(position) + count > m_text.size()) {
        BmException::Generatef("Cannot remove %u characters starting at position %u from string of length %d.",
                               kClass, count, position, GetLength());
    }
    m_text.erase(position, count);
    return *this;
} catch (BmException& e) {
    e.AddCallpath("Remove()", kClass);
    throw;
}

BmString& BmString::Replace(const char* find, const char* replacement, bool all)
try {
    if (find == nullptr) BmException::Generate("null pointer: sOriginal", kClass);
    if (replacement == nullptr) BmException::Generate("null pointer: sReplace", kClass);
    const size_t findLength = std::strlen(find);
    // The empty text occurs everywhere; replacing it would never end.
    if (findLength == 0) return *this;
    // Built apart from m_text, so both arguments may point into this string, and inserted text is
    // not searched again: "-" to "--" turns "a-b" into "a--b" and ends.
    std::string result;
    size_t from = 0;
    while (true) {
        const size_t p = m_text.find(find, from, findLength);
        if (p == std::string::npos) break;
        result.append(m_text, from, p - from);
        result.append(replacement);
        // Going on behind the hit rules out overlaps: "aa" to "b" turns "aaa" into "ba".
        from = p + findLength;
        if (!all) break;
    }
    // Adds what follows the last hit, or the whole string when there was none, since from is then
    // still 0.
    result.append(m_text, from, std::string::npos);
    m_text.swap(result);
    return *this;
} catch (BmException& e) {
    e.AddCallpath("Replace()", kClass);
    throw;
}

BmString& BmString::Replace(const char* text, uint32_t position, uint32_t count)
try {
    // Copied before Remove, because the text may point into this string. Null counts as empty, so
    // the range is only deleted.
    const std::string copy = text == nullptr ? std::string() : std::string(text);
    // Remove checks the range before erasing, so a bad one leaves the string unchanged; after it,
    // position is at most the new length and fits the insert. "J" over one character at 0 turns
    // "hello" into "Jello".
    Remove(position, count);
    m_text.insert(position, copy);
    return *this;
} catch (BmException& e) {
    e.AddCallpath("Replace()", kClass);
    throw;
}

BmString& BmString::Truncate(uint32_t length)
try {
    // Only shortening is allowed, since resize would fill a greater length with NUL bytes.
    if (length > m_text.size()) {
        BmException::Generatef("ulLength (value=%u) must not be greater than string length (value=%d).", kClass,
                               length, GetLength());
    }
    m_text.resize(length);
    return *this;
} catch (BmException& e) {
    e.AddCallpath("Truncate()", kClass);
    throw;
}

BmString& BmString::Compress(char c)
{
    std::string result;
    result.reserve(m_text.size());
    for (char x : m_text) {
        // Drops every c, not just repeated ones: '-' turns "a--b" into "ab".
        if (x != c) result.push_back(x);
    }
    m_text.swap(result);
    return *this;
}

BmString& BmString::ToLowercase()
{
    for (char& c : m_text) {
        // Only ASCII letters change, whatever the locale. Bytes from 0x80 up fall outside the
        // test, so UTF-8 sequences stay whole.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return *this;
}

BmString& BmString::ToUppercase()
{
    for (char& c : m_text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return *this;
}

BmString BmString::GetSubstring(uint32_t start, int32_t length) const
try {
    if (start > m_text.size()) {
        BmException::Generatef("lStart (value=%u) must not be greater than GetLength (value=%d)", kClass, start,
                               GetLength());
    }
    // A negative length means up to the end and skips this test. The subtraction cannot wrap
    // because start was checked above. Start 2 and length 3 of "abcdef" give "cde".
    if (length >= 0 && static_cast<uint64_t>(length) > m_text.size() - start) {
        BmException::Generatef(
            "Substring length (value=%d) must be less than or equal to GetLength (value=%d) minus lStart (value=%u).",
            kClass, length, GetLength(), start);
    }
    return BmString(m_text.substr(start, length < 0 ? std::string::npos : static_cast<size_t>(length)));
} catch (BmException& e) {
    e.AddCallpath("GetSubstring()", kClass);
    throw;
}

// The text is passed as a C string, so these six methods also cut off whatever follows a NUL
// inside it.
BmString& BmString::Deblank() { m_text = QvDeblank(m_text.c_str(), true, true); return *this; }
BmString& BmString::TrimLeft() { m_text = QvDeblank(m_text.c_str(), true, false); return *this; }
BmString& BmString::TrimRight() { m_text = QvDeblank(m_text.c_str(), false, true); return *this; }
BmString& BmString::DeblankOnlySpace() { m_text = QvDeblankOnlySpace(m_text.c_str(), true, true); return *this; }
BmString& BmString::TrimLeftOnlySpace() { m_text = QvDeblankOnlySpace(m_text.c_str(), true, false); return *this; }
BmString& BmString::TrimRightOnlySpace() { m_text = QvDeblankOnlySpace(m_text.c_str(), false, true); return *this; }

BmString& BmString::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The try stands inside the body because va_end has to run on this way out too, and the
    // handler of a function try block could not reach args.
    try {
        vprintf(format, args);
    } catch (BmException& e) {
        va_end(args);
        e.AddCallpath("printf()", kClass);
        throw;
    }
    va_end(args);
    return *this;
}

BmString& BmString::vprintf(const char* format, va_list args)
try {
    if (format == nullptr) BmException::Generate("null pointer: sFormat", kClass);
    BmCLocaleScope cLocale;
    // The list is walked twice (length, then text): each pass needs its own copy.
    va_list measure;
    va_copy(measure, args);
    // With size 0 nothing is written; the call only returns the length needed, without the NUL.
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) {
        BmException::Generatef("error encountered in call to 'vsnprintf' with format string, \"%s\".", kClass,
                               format);
    }
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    va_list write;
    va_copy(write, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, write);
    va_end(write);
    // Replaces the old text instead of adding to it, and only now, so an argument may point to
    // this string's own text. The result ends at its first NUL, for example one written by %c.
    m_text.assign(buffer.data());
    return *this;
} catch (BmException& e) {
    e.AddCallpath("vprintf()", kClass);
    throw;
}

std::string QvDeblank(const char* text, bool left, bool right)
{
    return trimText(text, left, right, isBlank);
}

std::string QvDeblankOnlySpace(const char* text, bool left, bool right)
{
    return trimText(text, left, right, isSpace);
}

void BmStrPadLeft(char* buffer, char c, short count)
{
    if (buffer == nullptr || count <= 0) return;
    const size_t n = std::strlen(buffer);
    // The caller provides room for n + count + 1 bytes. The NUL moves along, and memmove copes
    // with the overlap: "42" padded with three '0' becomes "00042".
    std::memmove(buffer + count, buffer, n + 1);
    std::memset(buffer, static_cast<unsigned char>(c), static_cast<size_t>(count));
}

void BmStrPrepend(char* buffer, const char* text)
{
    if (buffer == nullptr || text == nullptr) return;
    const size_t n = std::strlen(buffer);
    const size_t k = std::strlen(text);
    // The buffer needs n + k + 1 bytes. The text must lie outside it, since it is read after the
    // shift.
    std::memmove(buffer + k, buffer, n + 1);
    std::memmove(buffer, text, k);
}

size_t BmTextPrefixBytes(const char* text, size_t length, size_t maxCharacters)
{
    size_t at = 0;
    for (size_t characters = 0; at < length && characters < maxCharacters; ++characters) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The length announced by the first byte: two from 0xC2, three from 0xE0, four from 0xF0
        // to 0xF4. Any other byte, such as a stray continuation byte, counts as one character.
        const size_t size = lead >= 0xF0 ? (lead <= 0xF4 ? 4 : 1) : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        size_t n = 1;
        // A sequence counts whole only when its continuation bytes are there.
        while (n < size && at + n < length && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
        // A broken sequence advances by one byte, so the loop ends and never passes length. For
        // the bytes C3 A9 21 and one character the result is 2; a text ending after E2 82 counts
        // those as two characters.
        at += n == size ? size : 1;
    }
    return at;
}

namespace {

// The shortened form of a text held elsewhere; false when the text is short enough as it is.
bool shortened(const char* text, size_t length, size_t maxCharacters, std::string& out)
{
    const size_t bytes = BmTextPrefixBytes(text, length, maxCharacters);
    // When the whole text fits, out is left untouched and the caller uses the original.
    if (bytes >= length) return false;
    out.assign(text, bytes);
    // The mark comes on top of maxCharacters: ten letters with a limit of five become five letters
    // and the mark, which adds three bytes.
    out += "\xE2\x80\xA6";
    return true;
}

} // namespace

std::string BmShortenedText(const std::string& text, size_t maxCharacters)
{
    std::string out;
    return shortened(text.data(), text.size(), maxCharacters, out) ? out : text;
}

BmString BmShortened(const BmString& text)
{
    std::string out;
    return shortened(text.GetCString(), static_cast<size_t>(text.GetLength()), kBmShownTextCharacters, out)
               ? BmString(out)
               : text;
}

void BmRequireTextLength(const char* sField, size_t length, size_t limit, const char* sSource, bool lengthIsAtLeast)
{
    // A length equal to the limit still passes.
    if (length <= limit) return;
    BmString sMessage;
    // Here length is only a lower bound, so the message names the limit in place of a size that is
    // not known.
    if (lengthIsAtLeast) {
        sMessage.printf("The %s is more than %zu bytes long; the limit is %zu bytes.", sField, limit, limit);
    } else {
        sMessage.printf("The %s is %zu bytes long; the limit is %zu bytes.", sField, length, limit);
    }
    throw BmException(sMessage.GetCString(), sSource, BmException::LevelNotification);
}

void BmRequireTextLength(const char* sField, const char* text, size_t limit, const char* sSource)
{
    // Null counts as no text and passes. The size_t from strlen selects the overload above, so
    // this is not a call to itself.
    if (text != nullptr) BmRequireTextLength(sField, std::strlen(text), limit, sSource);
}
