// BmStringTokenizer: the scanning engine with ignored sections and quoted groups.
#include "foundation/BmStringTokenizer.h"

#include <array>
#include <string>

namespace {

// Splits a text at single delimiter characters by walking it afresh for every query. The setters
// only store the text and the character sets; counting, fetching by index and stepping all end in
// GetTokenInternal, which turns the sets into lookup tables and goes from token to token.
// GetNextToken alone moves the stored position that HasMoreTokens reads.
const char* const kClass = "BmStringTokenizer";

// One lookup per character of the text instead of a search of the set.
struct CharSet {
    explicit CharSet(const BmString& set)
    {
        const char* p = set.GetCString();
        empty = *p == '\0';
        for (; *p != '\0'; ++p) member[static_cast<unsigned char>(*p)] = true;
    }
    // The cast keeps bytes 0x80 to 0xFF from becoming negative indexes where char is signed.
    bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }
    std::array<bool, 256> member{};
    bool empty = true;
};

} // namespace

BmStringTokenizer::BmStringTokenizer(const char* text, const char* delimiters) : m_text(text), m_delimiters(delimiters)
{
}

void BmStringTokenizer::SetString(const char* text)
try {
    m_text = BmString(text);
} catch (BmException& e) {
    e.AddCallpath("SetString", kClass);
    throw;
}

void BmStringTokenizer::SetDelimiter(const char* delimiters)
try {
    m_delimiters = BmString(delimiters);
} catch (BmException& e) {
    e.AddCallpath("SetDelimiter", kClass);
    throw;
}

void BmStringTokenizer::SetGroupDelimiter(const char* groupStart, bool keepGroupDelimiters, const char* groupEnd)
try {
    // Grouping needs both sets, so a null or empty text for either one switches it off.
    m_groupStart = BmString(groupStart);
    m_groupEnd = BmString(groupEnd);
    m_keepGroupDelimiters = keepGroupDelimiters;
} catch (BmException& e) {
    e.AddCallpath("SetGroupDelimiter", kClass);
    throw;
}

void BmStringTokenizer::ParseStringWithIgnoredSections(const char* text, const char* markers)
try {
    m_sectionMarkers = BmString(markers);
    SetString(text);
} catch (BmException& e) {
    e.AddCallpath("ParseStringWithIgnoredSections", kClass);
    throw;
}

uint32_t BmStringTokenizer::GetTokenInternal(BmString& result, int32_t wanted, bool countOnly) const
try {
    // A wanted index past the last token returns without storing, so clearing here is what makes
    // that result empty.
    result.Clear();
    const std::string text(m_text.GetCString(), static_cast<size_t>(m_text.GetLength()));
    const size_t n = text.size();
    const CharSet delimiters(m_delimiters);
    const CharSet markers(m_sectionMarkers);
    const CharSet groupStart(m_groupStart);
    const CharSet groupEnd(m_groupEnd);
    const bool groupsOn = !groupStart.empty && !groupEnd.empty;

    size_t start = 0;
    for (int32_t k = 0;; ++k) {
        // Positions of a quoted group's two characters, when the token is one.
        size_t groupOpen = std::string::npos;
        size_t groupClose = std::string::npos;
        size_t pos = start;
        if (groupsOn) {
            // Looks past leading spaces only to detect a group; start stays put, and the spaces go
            // at the final trim. With space as a delimiter the skip is off, since it would run
            // into the next token.
            size_t first = start;
            while (first < n && text[first] == ' ' && !delimiters.Has(' ')) ++first;
            if (first < n && groupStart.Has(text[first])) {
                // Starting one past the opener lets the same character open and close. With no
                // closer found, pos stays at start and the opener is plain text.
                for (size_t q = first + 1; q < n; ++q) {
                    if (groupEnd.Has(text[q])) {
                        groupOpen = first;
                        groupClose = q;
                        pos = q + 1;
                        break;
                    }
                }
            }
        }
        // Find the delimiter that ends this token, skipping ignored sections.
        bool last = true;
        size_t end = n;
        while (pos < n) {
            const char c = text[pos];
            // Delimiters are tested first, so a character in both sets splits rather than opening
            // a section.
            if (delimiters.Has(c)) {
                end = pos;
                last = false;
                break;
            }
            if (!markers.empty && markers.Has(c)) {
                size_t close = pos + 1;
                while (close < n && !markers.Has(text[close])) ++close;
                if (close >= n) break; // never closed: the rest of the text is this last token
                pos = close + 1;
                continue;
            }
            ++pos;
        }
        if (k == wanted && !countOnly) {
            std::string token;
            for (size_t i = start; i < end; ++i) {
                if (!m_keepGroupDelimiters && (i == groupOpen || i == groupClose)) continue;
                token.push_back(text[i]);
            }
            result = BmString(token);
            // Trimming comes after the group characters are dropped, so spaces just inside them go
            // too: the field " x" without keep becomes x.
            result.TrimLeftOnlySpace();
            return static_cast<uint32_t>(k) + 1;
        }
        if (last) return static_cast<uint32_t>(k) + 1;
        // start may now equal n; the next round then finds an empty last token. For "a,b," split
        // at commas, start runs 0, 2, 4 and the count is 3.
        start = end + 1;
    }
} catch (BmException& e) {
    e.AddCallpath("GetTokenInternal", kClass);
    throw;
}

uint32_t BmStringTokenizer::GetNumTokens() const
try {
    BmString unused;
    return GetTokenInternal(unused, -1, true);
} catch (BmException& e) {
    e.AddCallpath("GetNumTokens", kClass);
    throw;
}

BmString BmStringTokenizer::GetToken(int32_t index) const
try {
    BmString token;
    if (index >= 0) GetTokenInternal(token, index, false);
    return token;
} catch (BmException& e) {
    e.AddCallpath("GetToken", kClass);
    throw;
}

BmString BmStringTokenizer::GetNextToken()
try {
    if (m_currentIndex < INT32_MAX) ++m_currentIndex;
    return GetToken(m_currentIndex);
} catch (BmException& e) {
    e.AddCallpath("GetNextToken", kClass);
    throw;
}

bool BmStringTokenizer::HasMoreTokens() const
try {
    // Widening avoids comparing -1 as a huge unsigned value. With three tokens the answer is true
    // for positions -1 to 1 and false from 2.
    return static_cast<int64_t>(m_currentIndex) < static_cast<int64_t>(GetNumTokens()) - 1;
} catch (BmException& e) {
    e.AddCallpath("HasMoreTokens", kClass);
    throw;
}
