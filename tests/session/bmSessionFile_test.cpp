// Session file: blocks of every version built byte by byte, damaged files, round trips, GetFileType.
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using S = bmSession;
namespace fs = std::filesystem;

// Little-endian bytes of the session block layout, written here independently of the
// session writer.
struct Bytes {
    // The bytes may hold NULs, so the appends carry a length or push single characters; nothing
    // here treats the buffer as a C string.
    std::string b;
    void I16(int16_t v) { Raw(&v, 2); }
    void I32(int32_t v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void U8(uint8_t v) { b.push_back(static_cast<char>(v)); }
    // The stored length counts the closing NUL. "BendMarkSession" has 15 characters, so it is
    // written as the int32 16 followed by 16 bytes. That makes 20 bytes in all, which is why other
    // tests here cut or patch the block from offset 20 on.
    void Counted(const std::string& s)
    {
        I32(static_cast<int32_t>(s.size() + 1));
        b += s;
        b.push_back('\0');
    }
    // A text without a length in front: the reader can find its end by the NUL alone, so a text
    // holding a NUL itself could not be stored this way.
    void Term(const std::string& s)
    {
        b += s;
        b.push_back('\0');
    }
    void Raw(const void* p, size_t n)
    {
        // The test machines are little-endian, as the file format is.
        b.append(static_cast<const char*>(p), n);
    }
};

using bm_test::TempDir;

using bm_test::ReadAll;

// The numeric slot values of the fixtures: the defaults with a few slots changed.
std::vector<double> FixtureSlots()
{
    // A newly constructed session supplies the values of all slots that are not set by hand below,
    // so this list follows the defaults of the class when they change.
    const bmSession defaults;
    std::vector<double> v;
    // Every slot is stored as an 8-byte double whatever its kind, so integers are widened and
    // booleans become 1.0 or 0.0. A slot of no known kind gets 0.0 here. The list has to reach the
    // highest slot index assigned below.
    for (int i = 0; i < 69; ++i) {
        const int kind = S::GetNumericVarType(i);
        if (kind == S::TYPE_INT) v.push_back(defaults.GetInt(i));
        else if (kind == S::TYPE_BOOL) v.push_back(defaults.GetBool(i) ? 1.0 : 0.0);
        else if (kind == S::TYPE_DOUBLE) v.push_back(defaults.GetDouble(i));
        else v.push_back(0.0);
    }
    v[S::MAX_BENDMARKS] = 3;
    v[S::PERM_ALPHA] = 0.01;
    v[S::LOG_LINEAR] = 0.0;
    // A slot without a kind has no typed getter in use here. The fraction .5 makes a loss visible
    // if the value were converted to an integer on its way through a read and a write.
    v[S::RESERVED_42] = 42.5;
    v[S::EXCLUDE_LAST_POINT] = 1.0;
    // Locale-dependent defaults are fixed so that the block is the same everywhere.
    v[S::DECIMAL_SEPARATOR] = 0;
    v[S::THOUSANDS_SEPARATOR] = 1;
    return v;
}

// A session block of the given file version, laid out field by field as the file
// format prescribes for that version.
std::string BuildBlock(const std::string& version, int numNumeric = 69, int numStrings = 8)
{
    double v = 0.0;
    // from_chars ignores the locale, so "4.802" gives 4.802 even where the decimal sign is a
    // comma. An empty version leaves v at 0.0, which fails every "v >=" test below and yields the
    // shortest layout.
    if (!version.empty()) std::from_chars(version.data(), version.data() + version.size(), v);
    Bytes out;
    out.Counted("BendMarkSession");
    const std::vector<double> slots = FixtureSlots();
    out.I16(static_cast<int16_t>(numNumeric));
    for (int i = 0; i < numNumeric; ++i) out.F64(slots[static_cast<size_t>(i)]);
    // The order is the order of the string slots: the data file is first, the version third and
    // the interval name last. The empty entries still take five bytes each, a length of 1 and the
    // NUL.
    const std::string strings[8] = {"/data/rates.txt", "V5.0.2", version, "", "ABCDEF", "a note", "", "Monthly"};
    out.I16(static_cast<int16_t>(numStrings));
    for (int i = 0; i < numStrings; ++i) out.Counted(strings[i]);

    // Variables: year (format), sex (format with display labels), rate (none).
    out.I16(3);
    out.Counted("year");
    out.I16(1);
    out.U8(1);
    // Version 4.3 lies below 4.32 and has no type byte. The test expects such a format to read
    // back with the type 'N', whereas the stored byte gives 'I'.
    if (v >= 4.32) out.U8('I');
    // Before 4.8 a line is "value=label=", with an equal sign closing the label. From 4.8 on it is
    // "value=label" or "value=label=display label", so the same three years are stored without the
    // final sign.
    out.Counted(v < 4.8 ? "2000=2000=\n2001=2001 (not used in calculations)=\n2002=2002=\n"
                        : "2000=2000\n2001=2001 (not used in calculations)\n2002=2002\n");
    out.Counted("sex");
    out.I16(2);
    out.U8(1);
    if (v >= 4.32) out.U8('I');
    out.Counted(v < 4.8 ? "1=Male=\n2=Female=\n" : "1=Male=M\n2=Female=F\n");
    out.Counted("rate");
    out.I16(3);
    out.U8(0);

    out.I16(1); // by-variables
    // By-variables are stored by position, not by name: position 2 is "sex", the second variable
    // above.
    out.I32(2);
    out.I16(12); // roles
    // Twelve roles, each holding the position of its variable, or 0 for a role without one. Role 0
    // points at "year" (1) and role 1 at "rate" (3), which the test reads back as the independent
    // and the response variable.
    for (int r = 0; r < 12; ++r) out.I32(r == 0 ? 1 : r == 1 ? 3 : 0);

    if (v >= 4.05) {
        // The ranges begin with the full-range flag. Three lists follow, each with its own int32
        // count: two last observations (5 and 10), one start (2000.0) and one end (2010.0).
        out.I16(1);
        out.I32(2);
        out.I32(5);
        out.I32(10);
        out.I32(1);
        out.F64(2000.0);
        out.I32(1);
        out.F64(2010.0);
    }
    if (v >= 4.12) {
        // An adjustment format is stored as its first and last member and a label. The pair 2 and
        // 4 therefore stands for the members 2, 3 and 4, and a gap between them cannot be
        // expressed.
        out.I16(1);
        out.I16(2);
        out.I16(4);
        out.Term("05-19");
    }
    if (v >= 5.0) {
        // A cluster format holds its cohort (0), name, number (7) and groups. Unlike an adjustment
        // format, a group lists its members one by one after a count, so 1 and 3 stay two members
        // and are not widened to 1, 2, 3.
        out.I32(1);
        out.I32(0);
        out.Term("grouping");
        out.I32(7);
        out.I32(1);
        out.Term("G1");
        out.Term("S1");
        out.Term("E1");
        out.I32(2);
        out.I32(1);
        out.I32(3);
    }
    if (v >= 4.322) {
        // The count changes width at 4.802 while the flags stay one byte each: three flags take 2
        // + 3 = 5 bytes in a 4.8 block and 4 + 3 = 7 bytes in a 4.802 block.
        if (v < 4.802) out.I16(3);
        else out.I32(3);
        out.U8(1);
        out.U8(0);
        out.U8(1);
    }
    if (v >= 5.0) {
        // Start labels and end labels are two lists with a count each, so the group pairs are "00"
        // with "04" and "05" with "09".
        out.I32(2);
        out.Term("00");
        out.Term("05");
        out.I32(2);
        out.Term("04");
        out.Term("09");
        out.Term(" years");
        out.U8(1);
        // The response value is stored ahead of the independent value, followed by the standard
        // error. All three are kept as text, so "2009.000000" comes back with its zeros.
        out.I32(1);
        out.Term("3.5");
        out.Term("2009.000000");
        out.Term("0.1");
        // A list of lists: one selection, then the number of its nodes, then the nodes.
        out.I32(1);
        out.I32(2);
        out.Term("Male");
        out.Term("Female");
    }
    return out.b;
}

using bm_test::MessageOf;

TEST(bmSessionFile, EveryVersionReadsTheFieldsItHolds)
{
    // Each flag tells whether the block of that version holds a part. Where a flag is false, the
    // checks below expect the state of a session that was never given that part, such as empty
    // lists or an empty display label. A new version threshold in the layout needs a row on each
    // side of it.
    struct Case {
        const char* version;
        bool aapc, adjustFormats, dataTypeByte, selection, displayLabels, v5Fields;
    } cases[] = {
        {"", false, false, false, false, false, false},   {"4.3", true, true, false, false, false, false},
        {"4.5", true, true, true, true, false, false},    {"4.8", true, true, true, true, true, false},
        {"4.802", true, true, true, true, true, false},   {"4.9", true, true, true, true, true, false},
        {"5.0", true, true, true, true, true, true},      {"5.02", true, true, true, true, true, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("version \"") + c.version + "\"");
        // The extra bytes show that the reader finds the end of the block from its contents rather
        // than from the end of the file. The position check below fails if a field is read too
        // wide, too narrow or not at all.
        const std::string path = dir.Write("block.bms", BuildBlock(c.version) + "TRAILING");
        bmSession s;
        BmIO_File file(path.c_str(), BmIO_File::ModeRead);
        s.Read(&file);
        // The reader stops right after the block, where an output file's next block starts.
        EXPECT_EQ(file.Tell(), static_cast<int32_t>(BuildBlock(c.version).size()));

        BmString text;
        EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 3);
        EXPECT_EQ(s.GetDouble(S::PERM_ALPHA), 0.01);
        EXPECT_FALSE(s.GetBool(S::LOG_LINEAR));
        EXPECT_TRUE(s.GetBool(S::EXCLUDE_LAST_POINT));
        EXPECT_STREQ(s.GetString(S::STR_FILE_VERSION, &text), c.version);
        EXPECT_STREQ(s.GetString(S::STR_INTERVAL_NAME, &text), "Monthly");
        EXPECT_STREQ(s.GetString(S::STR_DATA_FILE, &text), "/data/rates.txt");

        // The counts are asserted, not just expected, because the lines after them index into the
        // list; a wrong count ends the test instead of reading past the end.
        ASSERT_EQ(s.GetNumVars(), 3);
        EXPECT_STREQ(s.GetVar(0)->GetName(), "year");
        EXPECT_EQ(s.GetVar(1)->GetPosition(), 2);
        EXPECT_FALSE(s.GetVar(2)->HasFormat());
        const BmFormat* year = s.GetVar(0)->GetFormat();
        const BmFormat* sex = s.GetVar(1)->GetFormat();
        // The type of "year" is 'I' only when the block held the byte. Reading a 4.3 block as if
        // the byte were there would take the first byte of the text length for it and shift
        // everything after.
        EXPECT_EQ(year->GetDataType(), c.dataTypeByte ? 'I' : 'N');
        ASSERT_EQ(year->GetNumLines(), 3);
        // Blocks older than 4.8 wrote "=" before every line end; it is gone.
        EXPECT_STREQ(year->GetLabel(1).GetCString(), "2001 (not used in calculations)");
        ASSERT_EQ(sex->GetNumLines(), 2);
        EXPECT_STREQ(sex->GetLabel(0).GetCString(), "Male");
        EXPECT_STREQ(sex->GetDisplayLabel(0).GetCString(), c.displayLabels ? "M" : "");
        ASSERT_EQ(s.GetNumByVars(), 1);
        EXPECT_STREQ(s.GetByVar(0)->GetName(), "sex");
        EXPECT_EQ(s.GetBMVarPosition(S::VAR_INDEPENDENT), 1);
        EXPECT_EQ(s.GetBMVarPosition(S::VAR_RESPONSE), 3);

        const bmAAPCRanges* ranges = s.GetAAPCRanges();
        EXPECT_EQ(ranges->GetFullRange(), c.aapc);
        EXPECT_EQ(ranges->GetLastObsVector().GetNumElements(), c.aapc ? 2u : 0u);
        EXPECT_EQ(ranges->GetEndRangeVector().GetNumElements(), c.aapc ? 1u : 0u);

        ASSERT_EQ(s.GetNumAdjustmentFormats(), c.adjustFormats ? 1 : 0);
        if (c.adjustFormats) {
            const bmAdjustVarFormat f = s.GetAdjustmentFormat(0);
            EXPECT_STREQ(f.sLabel.GetCString(), "05-19");
            // The stored pair 2 and 4 has to come back as three members, which shows that the
            // reader fills in the 3.
            ASSERT_EQ(f.vGroupIndices.GetNumElements(), 3u);
            EXPECT_EQ(f.vGroupIndices.GetElement(0), 2);
            EXPECT_EQ(f.vGroupIndices.GetElement(2), 4);
        }

        EXPECT_EQ(s.GetUserSelectedUseCohortSize(), c.selection ? 3 : 0);
        if (c.selection) {
            EXPECT_FALSE(s.GetUserSelectedUseCohort(1));
        }

        const BmVector<bmClusterFormat> clusters = s.GetUserDefinedClusterFormats();
        ASSERT_EQ(clusters.GetNumElements(), c.v5Fields ? 1u : 0u);
        const bmAdjGroupLabels labels = s.GetAdjGroupLabels();
        EXPECT_EQ(labels.GetHasAdjustGroupLabels(), c.v5Fields);
        EXPECT_EQ(s.GetLastYValueVector().GetNumElements(), c.v5Fields ? 1u : 0u);
        EXPECT_EQ(s.GetSelectedNodesVectorSize(), c.v5Fields ? 1 : 0);
        if (c.v5Fields) {
            const bmClusterFormat& cf = clusters.GetElement(0);
            EXPECT_EQ(cf.GetCohort(), 0);
            EXPECT_EQ(cf.GetName(), "grouping");
            EXPECT_EQ(cf.GetNumber(), 7);
            ASSERT_EQ(cf.GetNumFormats(), 1);
            EXPECT_STREQ(cf.GetFormat(0).sEndLabel.GetCString(), "E1");
            EXPECT_EQ(cf.GetFormat(0).vGroupIndices.GetElement(1), 3);
            // The average count has no field in the block, so a group that was read holds -1.0
            // there.
            EXPECT_EQ(cf.GetFormat(0).dAvgCount, -1.0);
            EXPECT_STREQ(labels.GetEndGroupLabel(&text, 1), "09");
            EXPECT_STREQ(labels.GetSuffixLabel().GetCString(), " years");
            const LastYValue last = s.GetLastYValueVector().GetElement(0);
            EXPECT_STREQ(last.sDepValue.GetCString(), "3.5");
            EXPECT_STREQ(last.sIndepValue.GetCString(), "2009.000000");
            EXPECT_STREQ(last.sStdError.GetCString(), "0.1");
            EXPECT_STREQ(s.GetSelectedNodesVector(0).GetElement(1).GetCString(), "Female");
        }
    }
}

TEST(bmSessionFile, SelectionCountWidthFollowsTheVersion)
{
    // 4.5 and 4.8 store the count as a short, 4.802 as an int32: read with the wrong
    // width the flags would be shifted by two bytes and the block would not end where
    // it does.
    TempDir dir;
    // The three versions stand around the change at 4.802: 4.8 is the last layout here with the
    // short count, 4.802 the first with the int32.
    for (const char* version : {"4.5", "4.8", "4.802"}) {
        SCOPED_TRACE(version);
        const std::string block = BuildBlock(version);
        const std::string path = dir.Write("sel.bms", block);
        bmSession s;
        BmIO_File file(path.c_str(), BmIO_File::ModeRead);
        s.Read(&file);
        EXPECT_EQ(file.Tell(), static_cast<int32_t>(block.size()));
        ASSERT_EQ(s.GetUserSelectedUseCohortSize(), 3);
        EXPECT_TRUE(s.GetUserSelectedUseCohort(0));
        EXPECT_FALSE(s.GetUserSelectedUseCohort(1));
        EXPECT_TRUE(s.GetUserSelectedUseCohort(2));
    }
}

TEST(bmSessionFile, VersionTextsReadTheSameUnderADecimalCommaLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The text is copied because a later setlocale call may overwrite the string it returned. When
    // the next call fails it changes nothing, so skipping the test needs no restoring.
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    TempDir dir;
    // Under a decimal comma a locale-dependent conversion would stop at the point and read "4.802"
    // as 4. That is below 4.05, so the reader would take none of the later parts and would end far
    // too early, which the position check shows.
    const std::string block = BuildBlock("4.802");
    const std::string path = dir.Write("locale.bms", block);
    bmSession s;
    BmIO_File file(path.c_str(), BmIO_File::ModeRead);
    s.Read(&file);
    EXPECT_DOUBLE_EQ(s.GetFileVersionAsDouble(), 4.802);
    EXPECT_EQ(file.Tell(), static_cast<int32_t>(block.size()));
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(bmSessionFile, ShortSlotListsKeepTheirDefaults)
{
    TempDir dir;
    // The block holds 60 numeric slots, 0 to 59, and three strings. The counts in the block, not
    // the number of slots the class knows, tell the reader how much to take, so the variables
    // after the strings are still found.
    const std::string path = dir.Write("short.bms", BuildBlock("5.02", 60, 3));
    bmSession s(path.c_str());
    BmString text;
    EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 3);
    // Slots 60..68 and string slots 3..7 were not in the block.
    EXPECT_FALSE(s.GetBool(S::EXCLUDE_LAST_POINT));
    EXPECT_EQ(s.GetInt(S::TOO_FEW_OBS_OPTION), 0);
    EXPECT_STREQ(s.GetString(S::STR_INTERVAL_NAME, &text), "Annual");
    EXPECT_STREQ(s.GetString(S::STR_DATA_CHECKSUM, &text), "");
    EXPECT_STREQ(s.GetString(S::STR_FILE_VERSION, &text), "5.02");
}

TEST(bmSessionFile, StoredSlotValuesReadInTheirKind)
{
    std::string block = BuildBlock("5.02");
    // Slot values start at 22: 20 bytes for the magic text and 2 for the numeric count. Slot 13,
    // for example, lies at 22 + 8 * 13 = 126. Eight bytes replace eight, so no length or later
    // offset changes.
    auto patch = [&](int slot, double value) { block.replace(22 + 8 * static_cast<size_t>(slot), 8, std::string(reinterpret_cast<const char*>(&value), 8)); };
    // Integers are cut toward zero, not rounded: 2.9 reads as 2 and -2.9 as -2. Any value other
    // than zero counts as true, so 0.5 does too, though as an integer it would be 0.
    patch(S::MAX_BENDMARKS, 2.9);
    patch(S::MIN_OBS_FROM_END, -2.9);
    patch(S::LOG_LINEAR, 0.5);
    patch(S::NUM_PERMUTATIONS, 1e300);
    TempDir dir;
    const std::string path = dir.Write("kinds.bms", block);
    // Reading accepts the value 1e300 as it stands. The range is checked when GetInt asks for the
    // slot, so the session opens and the other options stay usable.
    bmSession s(path.c_str());
    EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 2);
    EXPECT_EQ(s.GetInt(S::MIN_OBS_FROM_END), -2);
    EXPECT_TRUE(s.GetBool(S::LOG_LINEAR));
    // A value no 32-bit integer holds comes only from a damaged file: refused.
    EXPECT_THAT(MessageOf([&] { s.GetInt(S::NUM_PERMUTATIONS); }),
                testing::StartsWith("Integer option 13 holds 1.0000000000000001e+300, which is outside the 32-bit range"));
    // Slot 42 has no kind but its stored value survives a round trip.
    const std::string again = dir.File("again.bms");
    s.Write(again.c_str());
    // The comparison covers the patched slots as well: 2.9, -2.9, 0.5 and 1e300 are written back
    // as the stored doubles, not as the integers or booleans the getters returned.
    EXPECT_EQ(ReadAll(again), block);
}

TEST(bmSessionFile, NewerVersionIsRefusedAtNotificationLevel)
{
    TempDir dir;
    // 5.021 is barely above 5.02, the version the other tests read without complaint, so the
    // comparison may not round to two decimals. "6" has no decimal point and must still be taken
    // as a number.
    for (const char* version : {"5.021", "6"}) {
        SCOPED_TRACE(version);
        const std::string path = dir.Write("newer.bms", BuildBlock(version));
        bmSession s;
        int level = -1;
        std::string callpath;
        BmIO_File file(path.c_str(), BmIO_File::ModeRead);
        EXPECT_EQ(MessageOf([&] { s.Read(&file); }, &level),
                  std::string("Bendmark cannot open this file.  The file you are trying to open was created by a more "
                              "recent version of Bendmark (Version = ") +
                      version + ").  In order to open this file you will need to upgrade your version of Bendmark.");
        EXPECT_EQ(level, BmException::LevelNotification);
        // The slots were read, the rest kept its defaults.
        EXPECT_EQ(s.GetInt(S::MAX_BENDMARKS), 3);
        // The refusal comes once the options are known and before the variables, because the
        // version is among the strings and the layout after them can't be relied on for a newer
        // file.
        EXPECT_EQ(s.GetNumVars(), 0);

        EXPECT_THAT(MessageOf([&] { bmSession::GetFileType(path.c_str()); }, &level, &callpath),
                    testing::StartsWith("Bendmark cannot open this file."));
        EXPECT_EQ(level, BmException::LevelNotification);
        EXPECT_THAT(callpath, testing::HasSubstr("GetFileType()"));
    }
}

TEST(bmSessionFile, NotASessionFile)
{
    TempDir dir;
    Bytes longMagic;
    // With the NUL this text is 17 bytes long, one more than the right magic text, so the length
    // field alone already differs. The other text keeps the length and differs in one letter,
    // which shows that case counts.
    longMagic.Counted("BendMarkSessionX");
    Bytes caseMagic;
    caseMagic.Counted("BendmarkSession");
    std::string block = BuildBlock("5.02");
    struct Case {
        const char* what;
        std::string bytes;
        bool create;
    } cases[] = {
        {"missing file", "", false},
        {"empty file", "", true},
        {"magic length 17", longMagic.b + block.substr(20), true},
        {"magic in another case", caseMagic.b + block.substr(20), true},
        {"cut inside the magic", block.substr(0, 12), true},
        {"plain text", "year\tcount\n2000\t5\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.create ? dir.Write("bad.bms", c.bytes) : dir.File("missing.bms");
        int level = -1;
        std::string callpath;
        EXPECT_EQ(MessageOf([&] { bmSession s(path.c_str()); }, &level, &callpath),
                  "Error:  This file is not a valid Bendmark file.");
        EXPECT_EQ(level, BmException::LevelError);
        EXPECT_THAT(callpath, testing::HasSubstr("Read(filename)"));
        // The same bytes that make the constructor throw give a plain "unknown" here. An exception
        // from GetFileType is kept for files that begin as a session file and then turn out newer,
        // damaged or over a limit.
        EXPECT_EQ(bmSession::GetFileType(path.c_str()), S::UNKNOWN_FILE);
    }
}

TEST(bmSessionFile, TruncatedBlockIsDamagedAtEveryCut)
{
    TempDir dir;
    const std::string block = BuildBlock("5.02");
    // The cuts start at 20, where the magic text is complete: a shorter file gets the "not a valid
    // Bendmark file" message instead. The last cut removes just the final NUL of "Female", and
    // even that must be noticed.
    for (size_t cut = 20; cut < block.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << block.size());
        const std::string path = dir.Write("cut.bms", block.substr(0, cut));
        const std::string message = MessageOf([&] { bmSession s(path.c_str()); });
        EXPECT_THAT(message, testing::HasSubstr("is a damaged or incomplete session file"));
        EXPECT_THAT(message, testing::HasSubstr(path));
        // Every 37th cut, beginning with 37 itself, is also put through GetFileType, which has to
        // pass on the identical message.
        if (cut % 37 == 0) {
            // The file kind of a damaged session file is no silent "unknown": the reader's
            // reason reaches the user, at the level the session window passes on.
            int level = -1;
            std::string callpath;
            EXPECT_EQ(MessageOf([&] { bmSession::GetFileType(path.c_str()); }, &level, &callpath), message);
            EXPECT_EQ(level, BmException::LevelNotification);
            EXPECT_THAT(callpath, testing::HasSubstr("GetFileType()"));
        }
    }
}

TEST(bmSessionFile, AbsurdCountsAreRefusedBeforeAllocating)
{
    TempDir dir;
    // Field offsets of the 5.02 fixture.
    const std::string block = BuildBlock("5.02");
    const size_t numericCount = 20;
    // The string count follows the numeric count and 69 doubles, at 20 + 2 + 552 = 574. The length
    // of the first string comes two bytes later, at 576.
    const size_t stringCount = numericCount + 2 + 69 * 8;
    struct Case {
        const char* what;
        size_t offset;
        std::string patch;
        const char* expected;
    } cases[] = {
        {"negative numeric count", numericCount, std::string("\xff\xff", 2), "the count of numeric options is negative (-1)"},
        {"numeric count beyond the file", numericCount, std::string("\xff\x7f", 2),
         "the count of numeric options (32767) needs at least 262136 bytes"},
        {"string length beyond the file", stringCount + 2, std::string("\x00\x00\x00\x40", 4),
         "the length of the string options (1073741824) does not fit"},
    };
    // Each patch overwrites a count in place. The bytes ff 7f are 32767 in little-endian order,
    // and 32767 doubles would need 262136 bytes, far more than the file has. The patches give
    // their size explicitly because one of them starts with a NUL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = block;
        bytes.replace(c.offset, c.patch.size(), c.patch);
        const std::string path = dir.Write("absurd.bms", bytes);
        const std::string message = MessageOf([&] { bmSession s(path.c_str()); });
        EXPECT_THAT(message, testing::HasSubstr(c.expected));
        EXPECT_THAT(message, testing::HasSubstr("damaged or incomplete session file"));
    }
}

// A session with every part of the block filled.
void Populate(bmSession& s)
{
    bmAdjustVarFormat gaps;
    gaps.sLabel = "L";
    gaps.sStartLabel = "S";
    gaps.sEndLabel = "E";
    // The members 3, 5, 6 leave out 4. The file stores only the ends 3 and 6, so four members come
    // back. The start and end labels set above have no field in the block and come back empty.
    for (int g : {3, 5, 6}) gaps.vGroupIndices.AddElement(g);
    s.AddAdjustmentFormat(gaps);
    bmAdjustVarFormat empty;
    empty.sLabel = "none";
    s.AddAdjustmentFormat(empty);

    bmClusterFormat cluster;
    cluster.SetCohort(4);
    cluster.SetName("second");
    cluster.SetNumber(-2);
    bmAdjustVarFormat group;
    group.sLabel = "00 to 14";
    group.sStartLabel = "00";
    group.sEndLabel = "14";
    group.vGroupIndices.AddElement(0);
    group.vGroupIndices.AddElement(2);
    cluster.AddFormat(group);
    s.AddUserDefinedCohortClusterFormat(cluster);

    // The getter gives read access only, so the ranges are copied, changed and set again. This
    // keeps the other parts of the ranges from the fixture while the starts are replaced.
    bmAAPCRanges ranges = *s.GetAAPCRanges();
    BmVector<double> starts;
    starts.AddElement(2005.5);
    starts.AddElement(1999.0);
    ranges.SetStartRange(starts);
    s.SetAAPCRanges(ranges);

    LastYValue last;
    last.sIndepValue = "2010.000000";
    last.sDepValue = "7.25";
    s.AddLastYValue(last);
    BmVector<BmString> nodes;
    nodes.AddElement("All races");
    s.AddSelectedNodesVector(nodes);
    s.PushBackUserSelectedCohortVector(false);
    s.SetString(S::STR_SESSION_NOTE, "a note with \"quotes\" and = signs");
    s.SetDouble(S::SHIFT_DATA_POINTS, 0.1);
}

TEST(bmSessionFile, WriteReadWriteIsByteIdentical)
{
    TempDir dir;
    const std::string fixture = BuildBlock("5.02");
    const std::string source = dir.Write("source.bms", fixture);
    bmSession first(source.c_str());

    // The writer lays the fixture out exactly as the format prescribes.
    const std::string copyPath = dir.File("copy.bms");
    first.Write(copyPath.c_str());
    EXPECT_EQ(ReadAll(copyPath), fixture);

    Populate(first);
    const std::string onePath = dir.File("one.bms");
    const std::string twoPath = dir.File("two.bms");
    first.Write(onePath.c_str());
    bmSession second(onePath.c_str());
    second.Write(twoPath.c_str());
    // The two files are equal although the first write drops the gap and two labels of the
    // adjustment format. What is lost is lost in the first file already, and the second session
    // starts from that. Comparing the files with each other rather than with the first session's
    // contents allows for this.
    EXPECT_EQ(ReadAll(onePath), ReadAll(twoPath));
    // The four entries are source.bms, copy.bms, one.bms and two.bms.
    EXPECT_EQ(dir.CountEntries(), 4u); // no temporary file is left behind

    // What the round trip keeps of an adjustment format: the label and the run of
    // members from the first to the last, gaps filled.
    ASSERT_EQ(second.GetNumAdjustmentFormats(), 3);
    const bmAdjustVarFormat gaps = second.GetAdjustmentFormat(1);
    EXPECT_STREQ(gaps.sLabel.GetCString(), "L");
    EXPECT_STREQ(gaps.sStartLabel.GetCString(), "");
    ASSERT_EQ(gaps.vGroupIndices.GetNumElements(), 4u);
    EXPECT_EQ(gaps.vGroupIndices.GetElement(0), 3);
    EXPECT_EQ(gaps.vGroupIndices.GetElement(3), 6);
    // A format without members comes back without members.
    EXPECT_EQ(second.GetAdjustmentFormat(2).vGroupIndices.GetNumElements(), 0u);
    EXPECT_STREQ(second.GetAdjustmentFormat(2).sLabel.GetCString(), "none");

    const BmVector<bmClusterFormat> clusters = second.GetUserDefinedClusterFormats();
    ASSERT_EQ(clusters.GetNumElements(), 2u);
    EXPECT_EQ(clusters.GetElement(1).GetCohort(), 4);
    EXPECT_EQ(clusters.GetElement(1).GetNumber(), -2);
    EXPECT_STREQ(clusters.GetElement(1).GetFormat(0).sStartLabel.GetCString(), "00");
    EXPECT_TRUE(*second.GetAAPCRanges() == *first.GetAAPCRanges());
    EXPECT_TRUE(second.GetAdjGroupLabels() == first.GetAdjGroupLabels());
    BmString text;
    EXPECT_STREQ(second.GetString(S::STR_SESSION_NOTE, &text), "a note with \"quotes\" and = signs");
    EXPECT_STREQ(second.GetVar(1)->GetFormat()->GetDisplayLabel(1).GetCString(), "F");
}

TEST(bmSessionFile, FormatLabelsHoldingEqualSigns)
{
    // Every format type reads value, label and display label; a line with more fields
    // keeps everything after its first "=" as the label.
    TempDir dir;
    std::string block = BuildBlock("5.02");
    const std::string oldText = "1=Male=M\n2=Female=F\n";
    const std::string newText = "1=a=b=c\n2=Female=F\n";
    // The new text is one byte shorter than the old one, so its length field has to change with
    // it. Searching for length and text together replaces both in one step and keeps the rest of
    // the block readable.
    Bytes oldField, newField;
    oldField.Counted(oldText);
    newField.Counted(newText);
    const size_t at = block.find(oldField.b);
    ASSERT_NE(at, std::string::npos);
    block.replace(at, oldField.b.size(), newField.b);
    const std::string path = dir.Write("eq.bms", block);
    bmSession s(path.c_str());
    const BmFormat* sex = s.GetVar(1)->GetFormat();
    EXPECT_STREQ(sex->GetLabel(0).GetCString(), "a=b=c");
    EXPECT_STREQ(sex->GetDisplayLabel(0).GetCString(), "");
    EXPECT_STREQ(sex->GetDisplayLabel(1).GetCString(), "F");
    const std::string again = dir.File("again.bms");
    s.Write(again.c_str());
    EXPECT_EQ(ReadAll(again), block);
}

TEST(bmSessionFile, SixteenBitCountsThatDoNotFitAreRefused)
{
    TempDir dir;
    const std::string path = dir.File("keep.bms");
    // A good file is put at the path first, so that the failed writes below have something they
    // could destroy.
    bmSession good;
    good.Write(path.c_str());
    const std::string before = ReadAll(path);

    bmSession tooMany;
    bmAdjustVarFormat format;
    format.vGroupIndices.AddElement(0);
    // 32768 is one more than the largest signed 16-bit value. Written without a check it would
    // become -32768, a count the reader could make nothing of.
    for (int i = 0; i < 32768; ++i) tooMany.AddAdjustmentFormat(format);
    const std::string message = MessageOf([&] { tooMany.Write(path.c_str()); });
    EXPECT_EQ(message, "Cannot write the session: the number of adjustment formats (32768) does not fit into the 16-bit "
                       "field of the session file, [-32768, 32767].");
    // The old file is untouched and no temporary file is left.
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(dir.CountEntries(), 1u);

    bmSession bigIndex;
    bmAdjustVarFormat wide;
    wide.vGroupIndices.AddElement(1);
    // Only the first and last member are stored, so 40000 has to fit into 16 bits although the
    // format has just two members.
    wide.vGroupIndices.AddElement(40000);
    bigIndex.AddAdjustmentFormat(wide);
    EXPECT_THAT(MessageOf([&] { bigIndex.Write(path.c_str()); }),
                testing::HasSubstr("the last member of an adjustment format (40000) does not fit"));
    EXPECT_EQ(ReadAll(path), before);
}

TEST(bmSessionFile, GetFileTypeTable)
{
    TempDir dir;
    const std::string block = BuildBlock("5.02");
    // Only these three files exist. The extensions in the table that name data, template,
    // dictionary or Excel files are recognised from the name alone, in either case, without a file
    // behind them. For .bms and .bmo the content decides, and a .bmo file counts as a session file
    // because it begins with a session block.
    dir.Write("s.bms", block);
    dir.Write("o.bmo", block + "results follow");
    dir.Write("t.dat", "year count\n");
    struct Case {
        std::string name;
        S::FileTypeEnum expected;
    } cases[] = {
        {dir.File("x.Bmt"), S::TEMPLATE_FILE},   {dir.File("x.gz"), S::DATA_FILE},   {dir.File("x.TXT"), S::DATA_FILE},
        {dir.File("x.csv"), S::DATA_FILE},       {dir.File("x.DIC"), S::RDK_DIC_FILE}, {dir.File("x.xls"), S::EXCEL_FILE},
        {dir.File("x.xlsx"), S::EXCEL_FILE},     {dir.File("s.bms"), S::SESSION_FILE}, {dir.File("o.bmo"), S::SESSION_FILE},
        {dir.File("t.dat"), S::UNKNOWN_FILE},    {dir.File("missing.bms"), S::UNKNOWN_FILE},
        {dir.File("noextension"), S::UNKNOWN_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bmSession::GetFileType(c.name.c_str()), c.expected);
    }
}

} // namespace

namespace {

// The block with one stored text put in place of another: `counted` texts carry their
// length (with the NUL) in front, the others end at their NUL. `before` is the stored
// text with what comes right before or after it, so that it is found at one place only.
std::string Replaced(const std::string& block, bool counted, const std::string& before, const std::string& old,
                     const std::string& text)
{
    Bytes from;
    Bytes to;
    if (counted) {
        from.Counted(old);
        to.Counted(text);
    } else {
        from.Term(old);
        to.Term(text);
    }
    // The length or the NUL is part of the search, so a text does not match inside a longer one:
    // "Female" with its NUL does not match "Female=F" in the format of "sex".
    const std::string find = before + from.b;
    const size_t at = block.find(find);
    // An empty result stands for "not found" or "found twice". The second search starts one byte
    // further on, so that overlapping matches count too. The caller has to check for it.
    if (at == std::string::npos || block.find(find, at + 1) != std::string::npos) return std::string();
    std::string out = block;
    // Only the part after `before` is replaced; the context stays in the block. A counted text
    // brings its new length along, so the block remains well formed at any size.
    out.replace(at + before.size(), from.b.size(), to.b);
    return out;
}

struct TextField {
    const char* field;   // how the message names it
    bool counted;
    std::string before;  // what stands right before the stored text
    std::string stored;  // the fixture's text
    // The text of the given length that takes its place (a format line keeps its value).
    std::function<std::string(size_t)> make;
    // Counted in bytes without the closing NUL, also for counted texts, whose stored length is one
    // higher: a variable name at its limit of 1024 is stored with the length 1025.
    size_t limit;
};

std::string Letters(size_t n) { return std::string(n, 'w'); }

// Each row has to build a text whose checked part has exactly n bytes. The file name therefore
// spends one byte on its "/", and the format row puts the n bytes into the label alone, so the
// counted text around it is longer than the limit. Strings with a NUL inside, such as "04\0", pass
// their size, since otherwise they would end before it.
std::vector<TextField> TextFields()
{
    const auto plain = [](size_t n) { return Letters(n); };
    std::string nodeCount(4, '\0');
    nodeCount[0] = 2;
    return {
        {"data file name", true, "", "/data/rates.txt", [](size_t n) { return "/" + Letters(n - 1); }, 4096},
        {"data file checksum", true, "", "ABCDEF", plain, 1024},
        {"session note", true, "", "a note", plain, 1024 * 1024},
        {"interval name", true, "", "Monthly", plain, 1024},
        {"variable name", true, "", "year", plain, 1024},
        // The label of the first line of the format of "sex": its value and display label
        // stay, the line's label has the length.
        {"label of line 1 of the format of variable \"sex\"", true, "", "1=Male=M\n2=Female=F\n",
         [](size_t n) { return "1=" + Letters(n) + "=M\n2=Female=F\n"; }, 64 * 1024},
        {"label of an adjustment format", false, "", "05-19", plain, 64 * 1024},
        {"cluster format name", false, "", "grouping", plain, 1024},
        {"label of a cluster format group", false, "", "G1", plain, 64 * 1024},
        {"end group label", false, std::string("04\0", 3), "09", plain, 64 * 1024},
        {"group label suffix", false, "", " years", plain, 64 * 1024},
        {"last value of the response", false, "", "3.5", plain, 64 * 1024},
        {"selected tree node", false, std::string("Male\0", 5), "Female", plain, 64 * 1024},
    };
}

} // namespace

// Every text of a session block has a limit: a stored text as long as its limit reads back
// unchanged (and writes back byte for byte), one byte more is refused naming the field, the
// file, the length and the limit. A counted text is refused from its length field; a text
// that ends at its NUL is read no further than one byte beyond the limit.
TEST(bmSessionFile, EveryTextIsReadUpToItsLimitAndRefusedBeyondIt)
{
    TempDir dir;
    const std::string fixture = BuildBlock("5.02");
    for (const TextField& f : TextFields()) {
        SCOPED_TRACE(f.field);
        const std::string atLimit = Replaced(fixture, f.counted, f.before, f.stored, f.make(f.limit));
        // Searches the same fixture for the same bytes as the line above, so the one check for an
        // empty result covers both blocks.
        const std::string over = Replaced(fixture, f.counted, f.before, f.stored, f.make(f.limit + 1));
        ASSERT_FALSE(atLimit.empty()) << "the fixture's text is not found at one place";
        const std::string path = dir.Write("limit.bms", atLimit);
        const std::string copy = dir.File("copy.bms");
        EXPECT_NO_THROW({
            bmSession s(path.c_str());
            s.Write(copy.c_str());
        });
        EXPECT_EQ(ReadAll(copy), atLimit);

        const std::string overPath = dir.Write("over.bms", over);
        // The length field gives the exact length of a counted text. For a text ending at its NUL
        // the reader stops once the limit is passed, so the message can only say "more than".
        const std::string length = f.counted ? "is " + std::to_string(f.limit + 1) + " bytes long"
                                             : "is more than " + std::to_string(f.limit) + " bytes long";
        int level = -1;
        EXPECT_EQ(MessageOf([&] { bmSession s(overPath.c_str()); }, &level),
                  "The " + std::string(f.field) + " in \"" + overPath + "\" " + length + "; the limit is " +
                      std::to_string(f.limit) + " bytes.");
        EXPECT_EQ(level, BmException::LevelNotification);
        // The file-type check passes the refusal on.
        EXPECT_NE(MessageOf([&] { bmSession::GetFileType(BmString(overPath.c_str())); }).find(f.field),
                  std::string::npos);
    }
}

// The setters hold the same limits, for texts that come from the windows and data files.
TEST(bmSessionFile, EverySetterRefusesATextBeyondItsLimit)
{
    struct Case {
        const char* field;
        size_t limit;
        std::function<void(bmSession&, const std::string&)> set;
    };
    // Declared ahead of the cases because one of them refers to it; it must outlive the loop that
    // calls them.
    BmFormat sex;
    sex.AddLine("1", "Male", "M", 0);
    const Case cases[] = {
        {"data file name", 4096, [](bmSession& s, const std::string& t) { s.SetString(S::STR_DATA_FILE, t.c_str()); }},
        {"variance-covariance matrix file name", 4096,
         [](bmSession& s, const std::string& t) { s.SetString(S::STR_VCM_FILE, t.c_str()); }},
        {"session note", 1024 * 1024, [](bmSession& s, const std::string& t) { s.SetString(S::STR_SESSION_NOTE, t.c_str()); }},
        {"interval name", 1024, [](bmSession& s, const std::string& t) { s.SetString(S::STR_INTERVAL_NAME, t.c_str()); }},
        {"data file checksum", 1024, [](bmSession& s, const std::string& t) { s.SetDataFileChecksum(t.c_str()); }},
        {"temporary input file name", 4096, [](bmSession& s, const std::string& t) { s.SetTempInputFileName(t.c_str()); }},
        {"variable name", 1024, [](bmSession&, const std::string& t) { bmVariable v(t.c_str(), 1, nullptr); }},
        {"variable name", 1024,
         [](bmSession&, const std::string& t) {
             // The variable starts with a short, valid name, so the refusal must come from SetName
             // and not from the constructor, which the case before covers.
             bmVariable v("area", 1, nullptr);
             v.SetName(t.c_str());
         }},
        {"label of line 2 of the format of variable \"area\"", 64 * 1024,
         [&sex](bmSession&, const std::string& t) {
             BmFormat f(sex);
             f.AddLine("2", t.c_str(), "", 1);
             bmVariable v("area", 1, nullptr);
             v.SetFormat(&f);
         }},
        // The cohort label's message also names the label: bmSession_test.cpp.
        {"label of an adjustment format", 64 * 1024,
         [](bmSession& s, const std::string& t) {
             bmAdjustVarFormat f;
             // The label is a plain field that can be filled freely; the limit applies when the
             // format is handed to the session. The cluster, label and last-value cases below work
             // the same way.
             f.sLabel = BmString(t);
             s.AddAdjustmentFormat(f);
         }},
        {"cluster format name", 1024,
         [](bmSession& s, const std::string& t) {
             bmClusterFormat f;
             f.SetName(t);
             s.AddUserDefinedCohortClusterFormat(f);
         }},
        {"end label of a cluster format group", 64 * 1024,
         [](bmSession& s, const std::string& t) {
             bmAdjustVarFormat g;
             g.sEndLabel = BmString(t);
             bmClusterFormat f;
             f.AddFormat(g);
             s.AddUserDefinedCohortClusterFormat(f);
         }},
        {"start group label", 64 * 1024,
         [](bmSession& s, const std::string& t) {
             bmAdjGroupLabels labels;
             labels.PushBackStartGroupLabel(BmString("00"));
             // The long label is the second one, behind a valid "00", so a check of the first
             // entry alone would not pass.
             labels.PushBackStartGroupLabel(BmString(t));
             s.SetAdjustmentGroupLabels(&labels);
         }},
        {"last standard error", 64 * 1024,
         [](bmSession& s, const std::string& t) {
             LastYValue value;
             value.sStdError = BmString(t);
             s.AddLastYValue(value);
         }},
        {"selected tree node", 64 * 1024,
         [](bmSession& s, const std::string& t) {
             BmVector<BmString> nodes;
             nodes.AddElement(BmString(t));
             s.AddSelectedNodesVector(nodes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        bmSession s;
        // The text at the limit goes in first and must be accepted. The longer one then meets the
        // same session, which already holds the accepted text.
        EXPECT_NO_THROW(c.set(s, Letters(c.limit)));
        int level = -1;
        // The wording is that of the reader without the file name, since these texts come from no
        // session file, and the exact length is known in every case.
        EXPECT_EQ(MessageOf([&] { c.set(s, Letters(c.limit + 1)); }, &level),
                  "The " + std::string(c.field) + " is " + std::to_string(c.limit + 1) + " bytes long; the limit is " +
                      std::to_string(c.limit) + " bytes.");
        EXPECT_EQ(level, BmException::LevelNotification);
    }
    // A refused text leaves what was there.
    bmSession s;
    s.SetString(S::STR_INTERVAL_NAME, "Monthly");
    // 1025 is one byte over the limit for the interval name. The old value has to survive, so the
    // check must come before the slot is overwritten.
    EXPECT_THROW(s.SetString(S::STR_INTERVAL_NAME, Letters(1025).c_str()), BmException);
    BmString text;
    EXPECT_STREQ(s.GetString(S::STR_INTERVAL_NAME, &text), "Monthly");
}
