// Tests of BmIniFile and BmIniSection: the text format read and written, lookups, malformed and unreadable files.
#include "foundation/BmIniFile.h"
#include "foundation/BmIO_File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// BM_TEST_DATA_DIR must come from the build as text that std::string can be built from. The slash
// is added here.
std::string DataPath(const char* name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

// Gives an empty string for a file that cannot be opened as well as for an empty one.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps CR and LF as they stand, which the byte-for-byte comparisons below rely
    // on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a fresh directory of its own, so fixed names such as "settings.ini" cannot meet
// between tests, and a test may count the files it finds there.
class BmIniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/bmini_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

TEST_F(BmIniFileTest, ReadsSectionsAndKeysOfTheSample)
{
    BmIniFile ini(DataPath("sample.ini").c_str());
    ASSERT_EQ(ini.GetNumSections(), 3);
    EXPECT_STREQ(ini.GetSection(0).GetName(), "MRU List");
    EXPECT_STREQ(ini.GetSection(1).GetName(), "UserData"); // "; note" after the bracket is not part of it
    EXPECT_STREQ(ini.GetSection(2).GetName(), "MRU List");

    const BmIniSection& mru = ini.GetSection(0);
    struct Case {
        const char* key;
        const char* value;
    };
    // "a" shows that a line is split at its first equals sign only, the rest being value. "Empty",
    // "Bare" and "Missing" all read as "", so this form of GetString cannot tell an absent key
    // from an empty one.
    const Case cases[] = {
        {"Number MRUs", "2"}, {"MRU File 1", "/data/rates.bms"}, {"Color", "red"}, {"Empty", ""},
        {"Bare", ""},         {"a", "b=c"},                     {"key", "second"}, {"Missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(mru.GetString(c.key).GetCString(), c.value);
    }
    // Two lines with one key in any letter case leave the last spelling and value.
    EXPECT_EQ(mru.GetNumKeys(), 7);
    EXPECT_STREQ(mru.GetKeyByIndex(6).GetCString(), "KEY");
    // A key with an empty value is given back without an equals sign, the same form Write() puts
    // in the file.
    EXPECT_STREQ(mru.GetLine(3).GetCString(), "Empty");
    EXPECT_STREQ(mru.GetLine(5).GetCString(), "a=b=c");
    // With 7 keys the valid indexes are 0 to 6. An index outside them gives an empty string here,
    // whereas GetSection() of the file raises for one.
    EXPECT_STREQ(mru.GetLine(7).GetCString(), "");
    EXPECT_STREQ(mru.GetKeyByIndex(-1).GetCString(), "");
    EXPECT_STREQ(mru.GetValueByIndex(7).GetCString(), "");
}

TEST_F(BmIniFileTest, SectionLookupIgnoresCaseAndBracketsAndFindsTheFirst)
{
    BmIniFile ini(DataPath("sample.ini").c_str());
    for (const char* name : {"MRU List", "[mru list]", "mru list", "[MRU LIST] trailing"}) {
        SCOPED_TRACE(name);
        // Section 2 bears the same name, so index 0 shows that the first match wins.
        EXPECT_EQ(ini.GetSectionIndex(name), 0);
        // Comparing addresses proves that the lookup by name hands out the stored section itself,
        // so changes made through it reach the file.
        EXPECT_EQ(ini.GetSection(name), &ini.GetSection(0));
    }
    EXPECT_EQ(ini.GetSectionIndex("Nag Options"), -1);
    EXPECT_EQ(ini.GetSection("Nag Options"), nullptr);
    try {
        ini.GetSection(3);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Index (value=3) is out of range, [0, 2]");
        EXPECT_STREQ(e.GetCallpath(), "GetSection() of BmIniFile");
    }
}

TEST_F(BmIniFileTest, GetBoolAndGetStringWithDefault)
{
    BmIniSection section("Flags");
    struct Case {
        const char* value;
        bool expected;
    };
    // The number cases are no plain test for non-zero: "1.5" counts as true, while "2" and "11"
    // count as false.
    const Case cases[] = {
        {"TRUE", true}, {"Yes", true}, {"  1  ", true}, {"1.5", true}, {"yes ", true},
        {"no", false},  {"0", false},  {"2", false},    {"on", false}, {"11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        section.SetString("flag", c.value);
        // The default passed is the opposite of the expected result, so falling back to it would
        // fail. "on", for instance, must give false although the default is true: a word that is
        // not recognised is false, not absent.
        EXPECT_EQ(section.GetBool("flag", !c.expected), c.expected);
    }
    // A key that is present with an empty value takes the default, just like an absent key.
    section.SetString("flag", "");
    EXPECT_TRUE(section.GetBool("flag", true));
    EXPECT_FALSE(section.GetBool("absent", false));
    EXPECT_TRUE(section.GetBool("absent", true));

    section.SetString("name", "  padded  ");
    // Without a default the value comes back with its blanks; the form with a default trims it.
    EXPECT_STREQ(section.GetString("name").GetCString(), "  padded  ");
    EXPECT_STREQ(section.GetString("name", "def").GetCString(), "padded");
    // "flag" still holds the empty value set above, so the default is returned.
    EXPECT_STREQ(section.GetString("flag", "def").GetCString(), "def");
    EXPECT_STREQ(section.GetString("absent", "def").GetCString(), "def");
}

TEST_F(BmIniFileTest, WrittenFileHasTheExactTextAndReadsBackEqual)
{
    const std::string path = Path("settings.ini");
    {
        // A file that does not exist yet is no error for the constructor: it starts with no
        // sections, and Write() creates the file.
        BmIniFile ini(path.c_str());
        EXPECT_EQ(ini.GetNumSections(), 0);
        EXPECT_STREQ(ini.GetName(), path.c_str());
        BmIniSection* mru = ini.AddSection("MRU List");
        mru->SetString("Number MRUs", "2");
        mru->SetString("MRU File 1", "/data/rates.bms");
        mru->SetString("MRU File 2", "/data/counts.bms");
        mru->SetString("Empty", "");
        // The brackets are taken off the name, otherwise the header would be written with two
        // pairs.
        BmIniSection user("[UserData]");
        user.AddLine("Number of Threads = 9999");
        ini.AddSection(user);
        EXPECT_STREQ(mru->GetName(), "MRU List"); // still valid after another section was added
        ini.Write();
    }
    // The whole format in one string: CR LF after every line, no blanks around the equals sign,
    // and an empty line after each section, the last one included.
    EXPECT_EQ(ReadFile(path), "[MRU List]\r\nNumber MRUs=2\r\nMRU File 1=/data/rates.bms\r\n"
                              "MRU File 2=/data/counts.bms\r\nEmpty\r\n\r\n"
                              "[UserData]\r\nNumber of Threads=9999\r\n\r\n");
    BmIniFile back(path.c_str());
    ASSERT_EQ(back.GetNumSections(), 2);
    for (int32_t s = 0; s < 2; ++s) {
        const BmIniSection& section = back.GetSection(s);
        EXPECT_STREQ(section.GetName(), s == 0 ? "MRU List" : "UserData");
    }
    EXPECT_EQ(back.GetSection(0).GetNumKeys(), 4);
    EXPECT_STREQ(back.GetSection("MRU List")->GetString("MRU File 2").GetCString(), "/data/counts.bms");
    EXPECT_STREQ(back.GetSection("userdata")->GetString("number of threads").GetCString(), "9999");

    // Reading the sample and writing it twice gives the same bytes.
    BmIniFile sample(DataPath("sample.ini").c_str());
    const std::string copy = Path("copy.ini");
    BmIniFile first(copy.c_str());
    for (int32_t s = 0; s < sample.GetNumSections(); ++s) first.AddSection(sample.GetSection(s));
    first.Write();
    const std::string once = ReadFile(copy);
    // Reads the copy and writes it over itself. The two written forms are compared, not the
    // sample, whose repeated keys are already merged on reading.
    BmIniFile(copy.c_str()).Write();
    EXPECT_EQ(ReadFile(copy), once);
}

TEST_F(BmIniFileTest, CommentsOnlyGiveNoSectionsAndAnEmptyFile)
{
    const std::string path = Path("comments.ini");
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the constructor reads it. The other tests write their input the same way.
    std::ofstream(path, std::ios::binary) << "; one\r\n\r\n   \r\n;two\n";
    BmIniFile ini(path.c_str());
    EXPECT_EQ(ini.GetNumSections(), 0);
    // Comments are not kept: with no sections to write, the file that held them becomes empty.
    ini.Write();
    EXPECT_EQ(ReadFile(path), "");
}

TEST_F(BmIniFileTest, MalformedLinesRaiseWithTheLine)
{
    struct Case {
        const char* name;
        const char* text;
        const char* message; // after "Line "
    };
    const Case cases[] = {
        {"key before the first section", "; c\r\nloose=1\r\n[S]\r\n", "2 of INI file '%s' lies before the first section: \"loose=1\""},
        {"unterminated header", "[S]\r\na=1\r\n[Broken\r\n", "3 of INI file '%s' has no closing bracket: \"[Broken\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("bad.ini");
        std::ofstream(path, std::ios::binary) << c.text;
        try {
            BmIniFile ini(path.c_str());
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), "Line " + BmFormatText(c.message, path.c_str()));
            EXPECT_STREQ(e.GetSource(), "BmIniFile");
            EXPECT_STREQ(e.GetCallpath(), "Constructor() of BmIniFile");
        }
    }
}

TEST_F(BmIniFileTest, UnreadableAndUnwritableFilesRaise)
{
    try {
        // Unlike a missing file, a directory under the given name is an error already on
        // construction.
        BmIniFile ini(m_dir.c_str());
        FAIL() << "no exception";
    } catch (const BmFileOpenFailedException& e) {
        EXPECT_EQ(std::string(e.GetErrorMessage()), "Error in opening file '" + m_dir + "'.  Is a directory.");
        // The call path runs from the innermost function outwards, one per line, each caller
        // adding its own entry.
        EXPECT_STREQ(e.GetCallpath(), "Open() of BmIO_File\r\nConstructor() of BmIO_File\r\nConstructor() of BmIniFile");
    }
    try {
        BmIniFile ini(nullptr);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Null pointer");
        EXPECT_STREQ(e.GetSource(), "BmFileName");
        EXPECT_STREQ(e.GetCallpath(), "Constructor of BmFileName\r\nConstructor() of BmIniFile");
    }
    // The missing parent folder goes unnoticed on reading, where it looks like a file not yet
    // made. The error comes only when Write() has to create a file there.
    const std::string missingDir = Path("no/such/settings.ini");
    BmIniFile ini(missingDir.c_str());
    ini.AddSection("S")->SetString("k", "v");
    try {
        ini.Write();
        FAIL() << "no exception";
    } catch (const BmFileOpenFailedException& e) {
        EXPECT_EQ(std::string(e.GetErrorMessage()),
                  "Error in opening file '" + missingDir + "'.  No such file or directory.");
        EXPECT_STREQ(e.GetCallpath(), "Constructor() of BmIO_SaveFile\r\nWrite() of BmIniFile");
    }
}

TEST_F(BmIniFileTest, WriteReplacesTheOldFileWhole)
{
    const std::string path = Path("replace.ini");
    // The old text is longer than the new one, so writing over it in place without cutting the
    // file would leave a tail behind.
    std::ofstream(path, std::ios::binary) << "[Old]\r\nkey=a much longer old value than the new one\r\n";
    BmIniFile ini(path.c_str());
    // Setting "KEY" finds "key" and replaces its spelling along with its value, so one line
    // remains.
    ini.GetSection("Old")->SetString("KEY", "new");
    ini.Write();
    EXPECT_EQ(ReadFile(path), "[Old]\r\nKEY=new\r\n\r\n");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

} // namespace

namespace {

// The straightforward form of a section: a scan of every key, ASCII letters folded, the
// first match taken; a set replaces the spelling and value in place, else appends.
struct PlainSection {
    // Kept in order of first appearance. No two keys are the same under Same(), as long as pairs
    // are added through Set().
    std::vector<std::pair<std::string, std::string>> pairs;
    // Compares bytes and folds A to Z only, whatever the locale. "é" and "É" in UTF-8 differ in
    // their second byte, which is outside that range, so they stay different keys.
    static bool Same(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }
    void Set(const std::string& key, const std::string& value)
    {
        for (auto& pair : pairs) {
            if (Same(pair.first, key)) {
                // The pair keeps its position: "Key5" and later "kEy5" leave one entry, spelled
                // "kEy5", where the first stood.
                pair = {key, value};
                return;
            }
        }
        pairs.emplace_back(key, value);
    }
};

} // namespace

// The keyed index must keep what the scan gave: keys compare without ASCII letter case (but
// not beyond ASCII), keep their first position, take the spelling and value of their last
// line, and the file is rewritten byte for byte as the scan would write it.
TEST_F(BmIniFileTest, TheKeyIndexGivesWhatAScanOfEveryKeyGives)
{
    // A number from 0 to 39 is appended to each. The first four spellings fall together, and
    // "Key1" with 2 meets "Key" with 12, while the accented ones stay apart. That leaves at most
    // 270 different keys for 3000 lines, so repeats are plentiful.
    const char* const spellings[] = {"Key", "KEY", "key", "kEy", "Kéy", "KÉY", "Key ", "Ke", "K-y", "Key1"};
    unsigned state = 12345;
    // The fixed seed repeats the same draws on every run, and unsigned overflow wraps by
    // definition. The comma expression first advances the state, then returns 15 of its upper
    // bits.
    auto next = [&state]() { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
    std::string text = "[S]\r\n";
    PlainSection plain;
    for (int i = 0; i < 3000; ++i) {
        const std::string key = std::string(spellings[next() % 10]) + std::to_string(next() % 40);
        // The value carries the loop index, so a wrong survivor among repeated keys shows which
        // line it came from.
        const std::string value = "v" + std::to_string(i);
        text += key + " = " + value + "\r\n";
        std::string trimmed = key;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        plain.Set(trimmed, value);
    }
    const std::string path = Path("keys.ini");
    std::ofstream(path, std::ios::binary) << text;
    BmIniFile ini(path.c_str());
    const BmIniSection& section = ini.GetSection(0);
    // Has to stop the test on a mismatch, since the loop below takes its indexes from the plain
    // form.
    ASSERT_EQ(section.GetNumKeys(), static_cast<int32_t>(plain.pairs.size()));
    std::string expected = "[S]\r\n";
    for (size_t i = 0; i < plain.pairs.size(); ++i) {
        SCOPED_TRACE(plain.pairs[i].first);
        EXPECT_STREQ(section.GetKeyByIndex(static_cast<int32_t>(i)).GetCString(), plain.pairs[i].first.c_str());
        EXPECT_STREQ(section.GetValueByIndex(static_cast<int32_t>(i)).GetCString(), plain.pairs[i].second.c_str());
        // Looking up the surviving spelling must lead to the position of the key's first line.
        EXPECT_EQ(section.FindKey(plain.pairs[i].first.c_str()), static_cast<int32_t>(i));
        expected += plain.pairs[i].first + '=' + plain.pairs[i].second + "\r\n";
    }
    expected += "\r\n";
    EXPECT_EQ(section.FindKey("KEY0"), section.FindKey("key0"));
    EXPECT_EQ(section.FindKey("absent"), -1);
    // A copy keeps its own index; clearing forgets every key.
    BmIniSection copy = section;
    copy.SetString("KEY0", "changed");
    EXPECT_STREQ(copy.GetString("key0").GetCString(), "changed");
    // The copy's change must not show in the section it was taken from.
    EXPECT_STRNE(section.GetString("key0").GetCString(), "changed");
    copy.ClearSection();
    EXPECT_EQ(copy.FindKey("key0"), -1);
    copy.SetString("b", "1");
    // After clearing, positions start again at 0, and a new key is found in either letter case.
    EXPECT_EQ(copy.FindKey("B"), 0);
    // Written after the copy was changed and cleared, so the comparison also shows that none of
    // that reached the file's own section.
    ini.Write();
    EXPECT_EQ(ReadFile(path), expected);
}
