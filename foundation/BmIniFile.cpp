// BmIniFile and BmIniSection: reading, lookup and the safe rewrite of INI files.
#include "foundation/BmIniFile.h"

#include "foundation/BmFileName.h"
#include "foundation/BmIO_File.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Folding touches A to Z and nothing else, whatever the locale, so bytes of UTF-8 letters compare
// exactly: "Ä" and "ä" stay different keys.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The key as the index holds it: letters folded as equalIgnoringCase compares them.
std::string foldedKey(const char* key)
{
    // The key must not be null here; FindKey and SetString test it before they call.
    std::string folded(key);
    for (char& c : folded) c = foldAscii(c);
    return folded;
}

bool equalIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // The test for a difference comes first, so a shorter text fails at its own terminator and
        // neither pointer runs past its end. Reaching the next line with '\0' means both texts
        // ended together.
        if (foldAscii(*a) != foldAscii(*b)) return false;
        if (*a == '\0') return true;
    }
}

// "[name] ; note" and "[name]" give "name"; a name without brackets stays as it is.
BmString sectionNameOf(const char* text)
{
    if (text == nullptr) return BmString();
    if (text[0] != '[') return BmString(text);
    std::string name(text + 1);
    const size_t close = name.find(']');
    // Without a closing bracket the rest of the text is the name. The file reader refuses such a
    // header before it gets here.
    if (close != std::string::npos) name.erase(close);
    BmString result(name);
    result.Deblank();
    return result;
}

// Leading decimal integer as the C library's atoi reads it, without its overflow.
bool leadingIntegerIsOne(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    long long value = 0;
    bool any = false;
    while (*text >= '0' && *text <= '9') {
        any = true;
        // Accumulation stops once the value has two digits, which prevents overflow and cannot
        // turn a wrong number into 1: "100" goes 1, 10 and stays 10. Leading zeros do no harm, so
        // "001" gives 1.
        if (value < 10) value = value * 10 + (*text - '0');
        ++text;
    }
    // Text after the digits is ignored, so "1 ; on" and "1.5" count as one, while "-1" does not.
    return any && !negative && value == 1;
}

} // namespace

BmIniSection::BmIniSection(const char* name) : m_name(sectionNameOf(name)) {}

// Uses the same reduction as the constructor, so a name set as "[Paths]" is stored and found as
// "Paths".
void BmIniSection::SetName(const char* name) { m_name = sectionNameOf(name); }

void BmIniSection::AddLine(const char* line)
try {
    if (line == nullptr) BmGenerateException("Null pointer", "BmIniSection");
    // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". A line without '='
    // becomes a key with an empty value.
    const char* equals = std::strchr(line, '=');
    BmString key = equals ? BmString(std::string(line, static_cast<size_t>(equals - line))) : BmString(line);
    BmString value = equals ? BmString(equals + 1) : BmString();
    key.DeblankOnlySpace();
    value.DeblankOnlySpace();
    SetString(key.GetCString(), value.GetCString());
} catch (BmException& e) {
    // The same exception object travels on, gathering one entry per level: a failure in SetString
    // while a file is read also lists AddLine() and Constructor().
    e.AddCallpath("AddLine()", "BmIniSection");
    throw;
}

int32_t BmIniSection::FindKey(const char* key) const
{
    if (key == nullptr) return -1;
    // The index maps a folded key to its position, which is shared by m_keys and m_values.
    const auto it = m_index.find(foldedKey(key));
    return it == m_index.end() ? -1 : it->second;
}

BmString BmIniSection::GetString(const char* key) const
try {
    const int32_t index = FindKey(key);
    // A missing key and a key with an empty value look the same to the caller; FindKey tells them
    // apart.
    return index < 0 ? BmString() : m_values[static_cast<size_t>(index)];
} catch (BmException& e) {
    e.AddCallpath("GetString(Keyname)", "BmIniSection");
    throw;
}

BmString BmIniSection::GetString(const char* key, const char* defaultValue) const
try {
    BmString value = GetString(key);
    value.DeblankOnlySpace();
    // The default also replaces a value that is present but holds nothing except spaces.
    if (value.GetIsEmpty()) return BmString(defaultValue);
    return value;
} catch (BmException& e) {
    e.AddCallpath("GetString()", "BmIniSection");
    throw;
}

bool BmIniSection::GetBool(const char* key, bool defaultValue) const
try {
    BmString value = GetString(key);
    if (value.GetIsEmpty()) return defaultValue;
    value.DeblankOnlySpace();
    if (equalIgnoringCase(value.GetCString(), "true") || equalIgnoringCase(value.GetCString(), "yes")) return true;
    // Any other text is false, not the default: "on" and "2" give false, "01" gives true.
    return leadingIntegerIsOne(value.GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetBool()", "BmIniSection");
    throw;
}

void BmIniSection::SetString(const char* key, const char* value)
try {
    if (key == nullptr) BmGenerateException("Null pointer", "BmIniSection");
    const int32_t index = FindKey(key);
    if (index >= 0) {
        // A repeated key keeps its first position but takes the newest spelling and value. The
        // index needs no change, because both spellings fold to the same text.
        m_keys[static_cast<size_t>(index)] = key;
        m_values[static_cast<size_t>(index)] = BmString(value);
    } else {
        // The size is read before the key is appended, so it is the position the new key and value
        // are about to take.
        m_index.emplace(foldedKey(key), static_cast<int32_t>(m_keys.size()));
        m_keys.emplace_back(key);
        m_values.emplace_back(BmString(value));
    }
} catch (BmException& e) {
    e.AddCallpath("SetString()", "BmIniSection");
    throw;
}

BmString BmIniSection::GetKeyByIndex(int32_t index) const
{
    // A bad index gives an empty text here, whereas BmIniFile::GetSection(int32_t) raises an
    // exception.
    if (index < 0 || index >= GetNumKeys()) return BmString();
    return m_keys[static_cast<size_t>(index)];
}

BmString BmIniSection::GetValueByIndex(int32_t index) const
{
    if (index < 0 || index >= GetNumKeys()) return BmString();
    return m_values[static_cast<size_t>(index)];
}

BmString BmIniSection::GetLine(int32_t index) const
try {
    if (index < 0 || index >= GetNumKeys()) return BmString();
    BmString line = m_keys[static_cast<size_t>(index)];
    const BmString& value = m_values[static_cast<size_t>(index)];
    // An empty value is written without '=', so "a=" comes back as "a"; AddLine reads both forms
    // alike.
    if (!value.GetIsEmpty()) line.Append('=').Append(value);
    return line;
} catch (BmException& e) {
    e.AddCallpath("GetLine()", "BmIniSection");
    throw;
}

void BmIniSection::ClearSection()
{
    // All three containers must be emptied together, or the index would point at positions that no
    // longer exist. The section's name stays.
    m_keys.clear();
    m_values.clear();
    m_index.clear();
}

BmIniFile::BmIniFile() = default;

BmIniFile::BmIniFile(const char* path)
try {
    BmFileName fileName;
    fileName.SetFullPath(path);
    m_name = fileName.GetFullPath();
    // A file that does not exist is no error: the object has no sections but keeps its path, which
    // Write uses.
    if (!BmIO_FileExists(m_name.GetCString())) return;

    BmIO_File file(m_name.GetCString(), BmIO_File::ModeRead | BmIO_File::ModeText);
    BmIniSection* current = nullptr;
    BmString line;
    int32_t lineNumber = 0;
    while (!file.GetIsEOF()) {
        file.ReadLine(line);
        ++lineNumber;
        // The UTF-8 byte order mark must go before the tests below; otherwise a first line "[A]"
        // would not start with '[' and would be refused as lying before any section.
        if (lineNumber == 1 && line.BeginsWith("\xEF\xBB\xBF")) line.Remove(0, 3);
        line.Deblank();
        // Comment lines and blank lines are not stored, so Write does not bring them back. A ';'
        // later in a key line remains part of the value.
        if (line.GetIsEmpty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.Find("]") < 0) {
                BmGenerateExceptionf("Line %d of INI file '%s' has no closing bracket: \"%s\"", "BmIniFile",
                                     static_cast<int>(lineNumber), m_name.GetCString(), line.GetCString());
            }
            // A repeated header makes a second section of the same name, not a merge; lookup by
            // name finds the first.
            m_sections.emplace_back(line.GetCString());
            current = &m_sections.back();
        } else if (current == nullptr) {
            BmGenerateExceptionf("Line %d of INI file '%s' lies before the first section: \"%s\"", "BmIniFile",
                                 static_cast<int>(lineNumber), m_name.GetCString(), line.GetCString());
        } else {
            current->AddLine(line.GetCString());
        }
    }
    file.Close();
} catch (BmException& e) {
    e.AddCallpath("Constructor()", "BmIniFile");
    throw;
}

int32_t BmIniFile::GetSectionIndex(const char* name) const
{
    // The wanted name is reduced like a header, so "[Paths]" and "paths" find the same section.
    const BmString wanted = sectionNameOf(name);
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (equalIgnoringCase(m_sections[i].GetName(), wanted.GetCString())) return static_cast<int32_t>(i);
    }
    return -1;
}

BmIniSection& BmIniFile::GetSection(int32_t index)
try {
    if (index < 0 || index >= GetNumSections()) {
        BmGenerateExceptionf("Index (value=%d) is out of range, [%d, %d]", "BmIniFile", static_cast<int>(index), 0,
                             static_cast<int>(GetNumSections() - 1));
    }
    return m_sections[static_cast<size_t>(index)];
} catch (BmException& e) {
    e.AddCallpath("GetSection()", "BmIniFile");
    throw;
}

const BmIniSection& BmIniFile::GetSection(int32_t index) const
{
    // The cast is sound because the non-const version changes nothing.
    return const_cast<BmIniFile*>(this)->GetSection(index);
}

BmIniSection* BmIniFile::GetSection(const char* name)
{
    const int32_t index = GetSectionIndex(name);
    return index < 0 ? nullptr : &m_sections[static_cast<size_t>(index)];
}

const BmIniSection* BmIniFile::GetSection(const char* name) const
{
    return const_cast<BmIniFile*>(this)->GetSection(name);
}

BmIniSection* BmIniFile::AddSection(const char* name)
try {
    // No search for an existing section of that name takes place; callers wanting one per name
    // call GetSection first.
    m_sections.emplace_back(name);
    return &m_sections.back();
} catch (BmException& e) {
    e.AddCallpath("AddSection()", "BmIniFile");
    throw;
}

void BmIniFile::AddSection(const BmIniSection* section)
try {
    if (section == nullptr) BmGenerateException("Null pointer", "BmIniFile");
    // The file stores a copy, so later changes to the caller's section do not reach it.
    m_sections.push_back(*section);
} catch (BmException& e) {
    e.AddCallpath("AddSection(const BmIniSection*)", "BmIniFile");
    throw;
}

void BmIniFile::AddSection(const BmIniSection& section) { AddSection(&section); }

void BmIniFile::Write() const
try {
    BmIO_SaveFile save(m_name.GetCString());
    // Declared after save, so when an exception unwinds, file is destroyed first.
    BmIO_File file(save.GetTemporaryName(), BmIO_File::ModeWrite | BmIO_File::ModeText | BmIO_File::ModeWriteFlag);
    for (const BmIniSection& section : m_sections) {
        BmString header("[");
        header.Append(section.GetName()).Append(']');
        file.WriteLine(header.GetCString());
        for (int32_t i = 0; i < section.GetNumKeys(); ++i) file.WriteLine(section.GetLine(i).GetCString());
        file.WriteLine("");
    }
    // The text must be completely written and the file closed before Commit; an exception up to
    // this point skips the commit.
    file.Close();
    save.Commit();
} catch (BmException& e) {
    e.AddCallpath("Write()", "BmIniFile");
    throw;
}
