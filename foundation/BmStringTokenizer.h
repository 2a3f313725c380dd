// BmStringTokenizer: splits one line of text into tokens at delimiter characters, keeping quoted fields whole.
#pragma once

#include "foundation/BmString.h"

#include <cstdint>

// How a line splits:
// - Every character of the delimiter set is a delimiter on its own. Two delimiters side
//   by side give an empty token, a delimiter at the end an empty last token; a text
//   without delimiters (the empty text too) is one token.
// - Leading spaces (0x20 only) are removed from each token; trailing blanks stay.
// - Ignored sections (ParseStringWithIgnoredSections): from a marker character to the
//   next marker character, delimiters do not split. A section may stand anywhere in a
//   token, and the markers stay in the token: with the marker "\"" and the delimiter ",",
//   a,"b,c",d gives a, "b,c" and d. After the closing marker the token goes on to the next
//   delimiter, so nothing is lost: ab"c,d"e,f gives ab"c,d"e and f. A section that is
//   never closed runs to the end of the text and ends the line.
// - Groups (SetGroupDelimiter): a token whose first character after its leading spaces is
//   a group-start character, followed later by a group-end character, is a quoted field:
//   delimiters up to that group-end character do not split it. Without "keep" the two
//   group characters are dropped from the token, with "keep" they stay. After the group
//   the token goes on to the next delimiter: a, "b,c", d gives a, b,c and d, and
//   a, "b,c" , d gives a, "b,c " (the trailing blank stays) and d. A group-start character
//   elsewhere in a token, or one that is never closed, is an ordinary character, so a
//   header line without delimiters inside quotes splits exactly at its delimiters.
// - Each marker and group character is one character: a set of several characters
//   means that any of them opens (and any of them closes).
// No token list is kept: every query scans the text from its start. None of the setters
// resets the position of GetNextToken.
class BmStringTokenizer {
public:
    BmStringTokenizer() = default;
    // Null texts are empty.
    BmStringTokenizer(const char* text, const char* delimiters);

    // Replace the text only (the GetNextToken position is kept).
    void SetString(const char* text);
    void SetDelimiter(const char* delimiters);
    void SetDelimeter(const char* delimiters) { SetDelimiter(delimiters); }
    void SetGroupDelimiter(const char* groupStart, bool keepGroupDelimiters, const char* groupEnd);
    // Sets the section markers, then the text.
    void ParseStringWithIgnoredSections(const char* text, const char* markers);

    uint32_t GetNumTokens() const;
    // The token at the index (from 0); the empty text when the index is negative or not
    // below the number of tokens.
    BmString GetToken(int32_t index) const;
    // Advances the position, then returns the token there.
    BmString GetNextToken();
    // True while a GetNextToken would still return a token of the text.
    bool HasMoreTokens() const;
    const BmString& GetString() const { return m_text; }

    // The scanning engine: stores token `wanted` in result (unless countOnly) and returns
    // the number of tokens scanned (all of them when countOnly or wanted is beyond them).
    uint32_t GetTokenInternal(BmString& result, int32_t wanted, bool countOnly) const;

private:
    BmString m_text;
    BmString m_delimiters;
    int32_t m_currentIndex = -1;
    BmString m_groupStart;
    BmString m_groupEnd;
    bool m_keepGroupDelimiters = false;
    BmString m_sectionMarkers;
};
