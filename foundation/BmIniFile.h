// BmIniFile and BmIniSection: an INI text file read whole, changed in memory and rewritten whole.
#pragma once

#include "foundation/BmString.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// Text format:
//   - One item a line; carriage returns are dropped and blanks (0x01..0x20) stripped at
//     both ends. Empty lines and lines beginning with ';' are comments. A UTF-8 byte
//     order mark at the start of the file is skipped.
//   - "[name]" starts a section; its name is the text between the brackets, without
//     blanks at its ends (anything after the closing bracket, such as "; note", is
//     ignored).
//   - Any other line is "key=value", split at the first '='; key and value lose spaces
//     at both ends; a line without '=' is a key with the empty value.
//   - Keys and section names compare case-insensitively (ASCII) and keep the spelling
//     they were last set with.
// Written form: per section "[name]", then "key=value" per key (the key alone when the
// value is empty), then an empty line; lines end with "\r\n".
//
// Malformed files raise a BmException (source "BmIniFile") naming the line:
//   "Line <n> of INI file '<path>' lies before the first section: \"<line>\""
//   "Line <n> of INI file '<path>' has no closing bracket: \"<line>\""
// A file that exists but cannot be read raises BmFileOpenFailedException.

class BmIniSection {
public:
    // A null name gives the empty name; a name beginning with '[' is reduced to the text
    // between the brackets.
    explicit BmIniSection(const char* name = nullptr);

    void SetName(const char* name);
    const char* GetName() const { return m_name.GetCString(); }

    // Splits the line at its first '=' and stores it with SetString.
    void AddLine(const char* line);
    // Index of the key (case-insensitive), -1 when absent.
    int32_t FindKey(const char* key) const;
    // The stored value unchanged; the empty text when the key is absent.
    BmString GetString(const char* key) const;
    // The value without spaces at its ends, or the default when it is empty or absent.
    BmString GetString(const char* key, const char* defaultValue) const;
    // The default when the value is empty or absent; else true for "true" or "yes" in any
    // letter case, or when the value's leading decimal integer is 1 ("1.5" is true).
    bool GetBool(const char* key, bool defaultValue) const;
    // Replaces the key's spelling and value when present, else appends the pair.
    void SetString(const char* key, const char* value);
    // The empty text for an index outside the keys.
    BmString GetKeyByIndex(int32_t index) const;
    BmString GetValueByIndex(int32_t index) const;
    // "key=value", or the key alone when the value is empty.
    BmString GetLine(int32_t index) const;
    int32_t GetNumKeys() const { return static_cast<int32_t>(m_keys.size()); }
    void ClearSection();

private:
    BmString m_name;
    std::vector<BmString> m_keys;
    std::vector<BmString> m_values;
    // Folded key -> its index: a lookup in a section of many keys (a dictionary, a long
    // recent-files list) costs one hash, so reading a file stays linear in its lines.
    std::unordered_map<std::string, int32_t> m_index;
};

class BmIniFile {
public:
    BmIniFile();
    // Resolves the path (BmFileName) and reads the file; a file that does not exist gives
    // an object with that name and no sections.
    explicit BmIniFile(const char* path);

    const char* GetName() const { return m_name.GetCString(); }
    int32_t GetNumSections() const { return static_cast<int32_t>(m_sections.size()); }
    // Index of the first section with that name (case-insensitive, brackets optional),
    // -1 when absent.
    int32_t GetSectionIndex(const char* name) const;
    // An index outside the sections raises "Index (value=%d) is out of range, [%d, %d]".
    BmIniSection& GetSection(int32_t index);
    const BmIniSection& GetSection(int32_t index) const;
    // Null when absent.
    BmIniSection* GetSection(const char* name);
    const BmIniSection* GetSection(const char* name) const;
    // Appends an empty section and returns it; the returned section stays valid while
    // the file object lives.
    BmIniSection* AddSection(const char* name);
    // Appends a copy.
    void AddSection(const BmIniSection* section);
    void AddSection(const BmIniSection& section);
    // Saves the whole file through a temporary file in its folder and a rename, so the
    // old file survives any failure; creates the file when it did not exist.
    void Write() const;

private:
    BmString m_name;
    std::deque<BmIniSection> m_sections;
};
