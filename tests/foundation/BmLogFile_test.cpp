// Tests of the debug log writer: file contents byte for byte, the matrix layout, and the text helpers.
#include "foundation/BmLogFile.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using bm_test::ReadAll;

// Runs each test inside a fresh temporary folder made the current directory.
class BmLogFileTest : public testing::Test {
protected:
    // Each test gets its own folder, so fixed names such as log.txt cannot collide between tests
    // or with an earlier run.
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. The six X characters must stay last:
        // mkdtemp replaces them in place, so it needs the writable buffer, and pattern then holds
        // the real folder name.
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bmlogXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // The old directory has to be read before the change below, or TearDown would have nowhere
        // to return to.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        // Leave the folder before deleting it, so the process is not left standing in a directory
        // that no longer exists.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }

    std::string m_dir;
    std::filesystem::path m_previous;
};

} // namespace

// A new record carries the relative name LogFile.txt, so the line lands in whatever directory is
// current. Reading it back through Path shows that this is the fixture's folder.
TEST_F(BmLogFileTest, NewRecordAndRelativeNameInCurrentDirectory)
{
    BmLogFile log;
    EXPECT_STREQ(log.GetFileName().GetCString(), "LogFile.txt");
    EXPECT_STREQ(log.GetObservedLabel().GetCString(), "Observed");
    EXPECT_STREQ(log.GetSimulationLabel().GetCString(), "Simulation");
    BmLogFile::WriteLine(log.GetFileName(), "first");
    EXPECT_EQ(ReadAll(Path("LogFile.txt")), "first\r\n");

    BmString here;
    BmLogFile::GetCurrentDirectoryPath(here);
    // Paths compare element by element, so doubled slashes do not matter, but a trailing slash
    // counts as an empty last element and must be present on both sides.
    EXPECT_EQ(std::filesystem::path(here.GetCString()), std::filesystem::path(m_dir + "/"));
    EXPECT_EQ(here.GetCString()[here.GetLength() - 1], '/');
}

// The cases share one file and run in order: each expected text is the whole file after that step,
// so moving or removing a case changes the ones after it.
TEST_F(BmLogFileTest, WritersAppendOverwriteAndClear)
{
    const BmString file(Path("log.txt").c_str());
    // A lone LF is written as CR LF, while an existing pair is not doubled: "x\ny" reads back as
    // "x\r\ny", and writing "\r\n" after "new" adds just two bytes.
    struct Case {
        const char* what;
        void (*action)(const BmString&);
        const char* contents;
    } cases[] = {
        {"line from a text object", [](const BmString& f) { BmLogFile::WriteLine(f, BmString("a")); }, "a\r\n"},
        {"line from a C text", [](const BmString& f) { BmLogFile::WriteLine(f, "b"); }, "a\r\nb\r\n"},
        {"both names as C texts", [](const BmString& f) { BmLogFile::WriteLine(f.GetCString(), "c"); },
         "a\r\nb\r\nc\r\n"},
        {"write without line end", [](const BmString& f) { BmLogFile::Write(f, BmString("x\ny")); },
         "a\r\nb\r\nc\r\nx\r\ny"},
        {"overwrite replaces", [](const BmString& f) { BmLogFile::Overwrite(f, BmString("new")); }, "new"},
        {"existing CR LF is kept", [](const BmString& f) { BmLogFile::Write(f, BmString("\r\n")); }, "new\r\n"},
        {"clear empties", [](const BmString& f) { BmLogFile::Clear(f); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.action(file);
        EXPECT_EQ(ReadAll(file.GetCString()), c.contents);
    }
    // Clear on an absent file creates it with length 0.
    const BmString missing(Path("missing.txt").c_str());
    BmLogFile::Clear(missing);
    EXPECT_TRUE(std::filesystem::exists(missing.GetCString()));
    EXPECT_EQ(std::filesystem::file_size(missing.GetCString()), 0u);

    // A folder that does not exist: the text is lost, nothing is raised.
    EXPECT_NO_THROW(BmLogFile::WriteLine(BmString(Path("no/such/dir/log.txt").c_str()), "lost"));
}

TEST_F(BmLogFileTest, TimedLineUsesTheClassicLayout)
{
    // The value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz != nullptr ? oldTz : "";
    // The expected texts are in UTC, so the zone is fixed for the two writes; tzset makes the C
    // library take up the new value.
    setenv("TZ", "UTC0", 1);
    tzset();
    // Expected texts from the calendar: 1970-01-01 was a Thursday; 741477548 s
    // is 1993-06-30 21:59:08 UTC, a Wednesday.
    BmLogFile::WriteTimedLine(Path("t.txt").c_str(), "start ", 0);
    // 741477548 = 8581 days of 86400 s plus 79148 s, and 79148 = 21 h + 59 min + 8 s, which gives
    // the 21:59:08 expected below.
    BmLogFile::WriteTimedLine(BmString(Path("t.txt").c_str()), "end ", 741477548);
    // The zone is restored before the check. A variable that was absent is removed, since an empty
    // TZ is not the same as none.
    if (oldTz != nullptr) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(ReadAll(Path("t.txt")), "start Thu Jan  1 00:00:00 1970\r\nend Wed Jun 30 21:59:08 1993\r\n");
}

TEST_F(BmLogFileTest, MatricesEveryValueFollowedByAComma)
{
    Matrix m(2, 3);
    TwoDimensionArray<double> table(2, 3);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            // Both tables hold 1 to 6 row after row, the matrix counted from 1 and the array from
            // 0: i = 1, j = 0 puts 4 in m(2, 1) and table[1][0].
            m(i + 1, j + 1) = 3 * i + j + 1;
            table[i][j] = 3 * i + j + 1;
        }
    const char* body = "Dinmenstions:(2,3)\r\n1.000000,2.000000,3.000000,\r\n4.000000,5.000000,6.000000,\r\n";

    // The number text stays in the C locale whatever the process locale.
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    // German uses a decimal comma, which would turn 1.000000 into 1,000000 and merge with the
    // separators. A null result means the locale is not installed and the current one stays in
    // force.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    BmLogFile::WriteMatrix(BmString(Path("m.txt").c_str()), BmString("Title"), m);
    // Title and matrix may come in either order with the same layout: an empty line, the title,
    // then the body. The call without a title starts directly with the dimensions.
    BmLogFile::WriteMatrix(BmString(Path("m.txt").c_str()), m, BmString("Again"));
    BmLogFile::WriteMatrix(BmString(Path("a.txt").c_str()), table);
    std::setlocale(LC_ALL, oldLocale.c_str());
    if (!german) std::cout << "de_DE.UTF-8 is not installed; the locale part ran in the C locale\n";

    EXPECT_EQ(ReadAll(Path("m.txt")), std::string("\r\nTitle\r\n") + body + "\r\nAgain\r\n" + body);
    EXPECT_EQ(ReadAll(Path("a.txt")), body);

    BmLogFile::Clear(BmString(Path("e.txt").c_str()));
    // Rows without columns still end their lines, so three bare CR LF pairs follow the dimensions.
    BmLogFile::WriteMatrix(BmString(Path("e.txt").c_str()), TwoDimensionArray<double>(3, 0));
    EXPECT_EQ(ReadAll(Path("e.txt")), "Dinmenstions:(3,0)\r\n\r\n\r\n\r\n");
}

TEST(BmLogFileHelpers, FormatIntegerPartAndFormatNumber)
{
    struct Case {
        double x;
        // With digits -1 the width is free; otherwise it is exact, so 5 in 3 digits is "005", 1234
        // in 2 keeps the low "34", and 0 digits leave nothing.
        int32_t digits, decimals; // decimals < 0: FormatIntegerPart only
        const char* expected;
    } cases[] = {
        {-12.7, -1, -1, "-12"}, {5, 3, -1, "005"},       {1234, 2, -1, "34"},     {0.4, -1, -1, "0"},
        {-0.4, -1, -1, "-0"},   {1234, 0, -1, ""},       {3.25, -1, 2, "3.25"},   {2.999, -1, 2, "2.99"},
        {3.0, -1, 2, "3"},      {-2.5, -1, 1, "-2.5"},   {2.3, -1, 1, "2.3"},     {3.05, -1, 2, "3.05"},
        {7.5, 3, 2, "007.50"},  {3.25, -1, 0, "3"},      {1e15 + 1, -1, -1, "1000000000000001"},
    };
    // Decimals are cut, not rounded: 2.999 gives "2.99". Yet 2.3 must not become "2.2", although
    // (2.3 - 2) * 10 falls just below 3 in binary. A zero fraction drops the point, while 7.5
    // keeps its padding as "007.50".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.digits) + " " + std::to_string(c.decimals));
        const BmString got = c.decimals < 0 ? BmLogFile::FormatIntegerPart(c.x, c.digits)
                                            : BmLogFile::FormatNumber(c.x, c.digits, c.decimals);
        EXPECT_STREQ(got.GetCString(), c.expected);
    }
}

TEST(BmLogFileHelpers, TextPieces)
{
    // When the separator is absent, the before and after helpers return the whole text, but the
    // underscore helpers return an empty one. The segment lies between the last two underscores,
    // or starts at the beginning if there is one, and comes out in upper case.
    struct Case {
        const char* what;
        BmString got;
        const char* expected;
    } cases[] = {
        {"remove", BmLogFile::RemoveCharacter("a,b,,c", ','), "abc"},
        {"before first", BmLogFile::TextBeforeFirst("a.b.c", '.'), "a"},
        {"before first, absent", BmLogFile::TextBeforeFirst("abc", '.'), "abc"},
        {"before last", BmLogFile::TextBeforeLast("a.b.c", '.'), "a.b"},
        {"before last, other order", BmLogFile::TextBeforeLast('.', "a.b.c"), "a.b"},
        {"before last, absent", BmLogFile::TextBeforeLast("abc", '.'), "abc"},
        {"after first", BmLogFile::TextAfterFirst("a.b.c", '.'), "b.c"},
        {"after first, absent", BmLogFile::TextAfterFirst("abc", '.'), "abc"},
        {"file name", BmLogFile::FileNamePart("/data/run/x.txt"), "x.txt"},
        {"file name, no folder", BmLogFile::FileNamePart("x.txt"), "x.txt"},
        {"file name, folder only", BmLogFile::FileNamePart("/data/"), ""},
        {"directory", BmLogFile::DirectoryPart("/data/run/x.txt"), "/data/run/"},
        {"directory, none", BmLogFile::DirectoryPart("x.txt"), ""},
        {"directory, folder only", BmLogFile::DirectoryPart("/data/"), "/data/"},
        {"through last underscore", BmLogFile::TextThroughLastUnderscore("ab_cd_ef"), "ab_cd_"},
        {"through last underscore, none", BmLogFile::TextThroughLastUnderscore("abc"), ""},
        {"segment", BmLogFile::SegmentBeforeLastUnderscore("run_male_all.txt"), "MALE"},
        {"segment, one underscore", BmLogFile::SegmentBeforeLastUnderscore("male_x"), "MALE"},
        {"segment, none", BmLogFile::SegmentBeforeLastUnderscore("male"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(c.got.GetCString(), c.expected);
    }
}

TEST(BmLogFileHelpers, ArraysOfTexts)
{
    OneDimensionArray<BmString> header;
    // A negative count gives an empty array instead of an error.
    BmLogFile::FillWithNA(-2, header);
    EXPECT_EQ(header.GetSize().GetDimension(), 0);
    BmLogFile::FillWithNA(3, header);
    ASSERT_EQ(header.GetSize().GetDimension(), 3);
    header[1] = "sex";

    OneDimensionArray<OneDimensionArray<BmString> > rows(2);
    rows[0].initialize(3);
    rows[1].initialize(3);
    rows[1][2] = "x";
    // Only column 1 has a header text of its own, so only that column is copied into the rows; "x"
    // in column 2 survives, and untouched cells are joined as 0.
    BmLogFile::CopyColumns(header, rows);
    EXPECT_STREQ(BmLogFile::JoinRows(rows).GetCString(), "0,sex,0\n0,sex,x\n");

    rows[1].initialize(1); // too short for column 1: the array's index error
    EXPECT_THROW(BmLogFile::CopyColumns(header, rows), BmArrayIndexException);
}

TEST(BmLogFileHelpers, AddUniqueCode)
{
    // The array's length is the capacity and count the part in use. Both carry over from case to
    // case, so the second 3 is refused as a duplicate.
    OneDimensionArray<int32_t> codes(3);
    int32_t count = 0;
    struct Case {
        int32_t code;
        bool added;
        int32_t count;
    } cases[] = {{2, false, 0}, {15000, false, 0}, {0, false, 0}, {3, true, 1},  {3, false, 1},
                 {101, false, 1} /* category 0 */, {16001, true, 2}, {2999, false, 2}, {7, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(BmLogFile::AddUniqueCode(c.code, codes, count), c.added);
        EXPECT_EQ(count, c.count);
    }
    EXPECT_EQ(codes[0], 3);
    EXPECT_EQ(codes[1], 16001);
    // The array is full: refused with the index error, not written past its end.
    EXPECT_THROW(BmLogFile::AddUniqueCode(9, codes, count), BmArrayIndexException);
    // The refused call leaves count at 3, still matching the stored codes.
    EXPECT_EQ(count, 3);
}
