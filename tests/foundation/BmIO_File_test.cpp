// Tests of BmIO_File: byte layout of the records, damaged records, lines, open failures and file functions.
#include "foundation/BmIO_File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Gives each test its own scratch directory. The helpers write and read files through the standard
// streams, not through BmIO_File, so an error in the class cannot cancel itself out between
// preparing a file and checking it.
class BmIO_FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/bmio_test_XXXXXX";
        // A fatal failure here makes the test body be skipped, so no test runs with an empty m_dir
        // and builds paths directly under the root.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // Removal is recursive because tests leave files, folders and a pipe behind.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const char* name) const { return m_dir + "/" + name; }

    // Opening the stream truncates an existing file, so table rows that reuse one path do not see
    // the bytes of the row before.
    static void WriteBytes(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        WriteBytes(path, Bytes(text.begin(), text.end()));
    }
    // The stream buffer iterators take every byte, white space and NUL included. A file that
    // cannot be opened gives an empty vector, just like an empty file.
    static Bytes ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_dir;
};

// Every row starts from a file holding "old". A row without those three bytes in its expected
// result therefore also proves that its mode replaced the content, while the append row must keep
// them.
TEST_F(BmIO_FileTest, WritersGiveTheByteLayoutOfTheRecordConventions)
{
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*write)(BmIO_File&);
        int mode;
        Bytes expected;
    };
    const int binary = 10;
    // Integers are stored low byte first: 0x1234 becomes 34 12, and -2 becomes FE FF in two's
    // complement. A counted text stores a four-byte length that includes its NUL, so "abc" has
    // length 4 and an empty text length 1. A null pointer is stored as length 0 with no NUL after
    // it, which keeps it distinct from an empty text on disk. Mode 14 turns each '\n' into "\r\n",
    // also in the middle of a text; mode 10 leaves it alone.
    const Case cases[] = {
        {"counted abc", [](BmIO_File& f) { f.WriteCString("abc"); }, binary, {0x04, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"counted empty", [](BmIO_File& f) { f.WriteCString(""); }, binary, {0x01, 0, 0, 0, 0}},
        {"counted null", [](BmIO_File& f) { f.WriteCString(nullptr); }, binary, {0, 0, 0, 0}},
        {"terminated", [](BmIO_File& f) { f.WriteString("ab"); }, binary, {'a', 'b', 0}},
        {"without NUL", [](BmIO_File& f) { f.WriteString("ab", false); }, binary, {'a', 'b'}},
        {"line binary", [](BmIO_File& f) { f.WriteLine("ab"); }, binary, {'a', 'b', '\n'}},
        {"line text mode", [](BmIO_File& f) { f.WriteLine("ab"); }, 14, {'a', 'b', '\r', '\n'}},
        {"text mode inner newline", [](BmIO_File& f) { f.WriteString("a\nb\n", false); }, 14,
         {'a', '\r', '\n', 'b', '\r', '\n'}},
        {"bool", [](BmIO_File& f) { f.WriteBool(true); f.WriteBool(false); }, binary, {1, 0}},
        {"char", [](BmIO_File& f) { f.WriteChar('\xE9'); }, binary, {0xE9}},
        {"short", [](BmIO_File& f) { f.WriteShort(-2); }, binary, {0xFE, 0xFF}},
        {"ushort", [](BmIO_File& f) { f.WriteUShort(0x1234); }, binary, {0x34, 0x12}},
        {"int", [](BmIO_File& f) { f.WriteInt(-1); }, binary, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"long", [](BmIO_File& f) { f.WriteLong(0x01020304); }, binary, {0x04, 0x03, 0x02, 0x01}},
        {"ulong", [](BmIO_File& f) { f.WriteULong(0xA0B0C0D0u); }, binary, {0xD0, 0xC0, 0xB0, 0xA0}},
        {"long long", [](BmIO_File& f) { f.WriteLongLong(0x0102030405060708LL); }, binary,
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"double 1.0", [](BmIO_File& f) { f.WriteDouble(1.0); }, binary, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"double -0.5", [](BmIO_File& f) { f.WriteDouble(-0.5); }, binary, {0, 0, 0, 0, 0, 0, 0xE0, 0xBF}},
        {"append mode adds", [](BmIO_File& f) { f.WriteChar('z'); }, 42, {'o', 'l', 'd', 'z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("layout.bin");
        WriteText(path, "old");
        {
            // The inner scope ends the writer's life before the file is read back, so the
            // comparison sees everything it wrote.
            BmIO_File file(path.c_str(), c.mode);
            c.write(file);
        }
        EXPECT_EQ(ReadBytes(path), c.expected);
    }
}

// The records carry no type tags, so the reads must follow the writes in exactly the same order
// and widths. Several values sit at a limit or beyond the signed range, such as 4000000000 for 32
// bits and 18000000000000000000 for 64 bits, to expose a wrong sign or a narrowing.
TEST_F(BmIO_FileTest, EveryTypedValueReadsBackEqual)
{
    const std::string path = Path("round.bin");
    {
        BmIO_File out(path.c_str(), 10);
        out.WriteBool(true);
        out.WriteChar('q');
        out.WriteShort(-32768);
        out.WriteUShort(65535);
        out.WriteInt(-123456);
        out.WriteUInt(4000000000u);
        out.WriteLong(INT32_MIN);
        out.WriteULong(UINT32_MAX);
        out.WriteLongLong(-9000000000000000000LL);
        out.WriteULongLong(18000000000000000000ULL);
        out.WriteDouble(0.1);
        out.WriteCString("Ab\xC3\xA9");
        out.WriteCString(nullptr);
        out.WriteString("terminated");
    }
    BmIO_File in(path.c_str(), 1);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_EQ(in.ReadChar(), 'q');
    EXPECT_EQ(in.ReadShort(), -32768);
    EXPECT_EQ(in.ReadUShort(), 65535);
    EXPECT_EQ(in.ReadInt(), -123456);
    EXPECT_EQ(in.ReadUInt(), 4000000000u);
    EXPECT_EQ(in.ReadLong(), INT32_MIN);
    EXPECT_EQ(in.ReadULong(), UINT32_MAX);
    EXPECT_EQ(in.ReadLongLong(), -9000000000000000000LL);
    EXPECT_EQ(in.ReadULongLong(), 18000000000000000000ULL);
    // Exact comparison is right here although 0.1 has no exact binary form: the same eight bytes
    // come back, with no rounding on the way.
    EXPECT_EQ(in.ReadDouble(), 0.1);
    BmString text("untouched");
    in.ReadCString(text);
    EXPECT_STREQ(text.GetCString(), "Ab\xC3\xA9");
    // The record written from a null pointer comes back as an empty text and replaces the previous
    // content, so a reader cannot tell null from empty.
    in.ReadCString(text);
    EXPECT_STREQ(text.GetCString(), "");
    in.ReadString(text);
    EXPECT_STREQ(text.GetCString(), "terminated");
    // Consuming the last byte exactly does not raise the end flag. A loop over binary records that
    // waits for GetIsEOF would therefore try one record too many.
    EXPECT_FALSE(in.GetIsEOF());
}

TEST_F(BmIO_FileTest, AnyNonZeroByteReadsAsTrueAndShortCountedTextsAreEmpty)
{
    const std::string path = Path("small.bin");
    // Two bool bytes, then a counted text of length 1 with its NUL, then a counted text of length
    // 0 that has no bytes of its own: 2 + 5 + 4 = 11 bytes.
    WriteBytes(path, {0x7F, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    BmIO_File in(path.c_str(), 1);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_FALSE(in.ReadBool());
    BmString text("x");
    in.ReadCString(text); // length 1: only the NUL
    EXPECT_STREQ(text.GetCString(), "");
    in.ReadCString(text); // length 0
    EXPECT_STREQ(text.GetCString(), "");
}

// The reported position is where the failing record starts. For counted texts that is the start of
// the length field, although the length has already been read when the check is made.
TEST_F(BmIO_FileTest, DamagedRecordsRaiseInsteadOfReadingZeros)
{
    struct Case {
        const char* name;
        Bytes bytes;
        void (*read)(BmIO_File&);
        const char* message; // after "Damaged file '<path>': "
        // Compared as a prefix only. The innermost method comes first, so a failing ReadInt shows
        // ReadLong, which does the reading, and then ReadInt on the next line.
        const char* callpath;
    };
    // The upper bound for a text length is the number of bytes left after the four-byte length
    // field. In the row with 04 00 00 00 and "abc", three bytes remain, so length 4 is refused
    // with the range [0, 3]. The bytes 00 00 00 40 give 0x40000000, or 1073741824, which is
    // refused by the same check.
    const Case cases[] = {
        {"long cut short", {0x02, 0x00}, [](BmIO_File& f) { f.ReadLong(); },
         "ReadLong needs 4 bytes at position 0, only 2 left.", "ReadLong()"},
        {"double at the end", {}, [](BmIO_File& f) { f.ReadDouble(); },
         "ReadDouble needs 8 bytes at position 0, only 0 left.", "ReadDouble()"},
        {"int goes through long", {1}, [](BmIO_File& f) { f.ReadInt(); },
         "ReadLong needs 4 bytes at position 0, only 1 left.", "ReadLong() of BmIO_File\r\nReadInt()"},
        {"bool past the end", {1}, [](BmIO_File& f) { f.ReadBool(); f.ReadBool(); },
         "ReadBool needs 1 bytes at position 1, only 0 left.", "ReadBool()"},
        {"negative text length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, [](BmIO_File& f) { BmString s; f.ReadCString(s); },
         "text length -1 at position 0 is outside [0, 1].", "ReadCString()"},
        {"absurd text length", {0x00, 0x00, 0x00, 0x40, 'a', 'b', 0}, [](BmIO_File& f) { BmString s; f.ReadCString(s); },
         "text length 1073741824 at position 0 is outside [0, 3].", "ReadCString()"},
        {"text length one past the end", {0x04, 0, 0, 0, 'a', 'b', 'c'}, [](BmIO_File& f) { BmString s; f.ReadCString(s); },
         "text length 4 at position 0 is outside [0, 3].", "ReadCString()"},
        {"terminated text without NUL", {'a', 'b'}, [](BmIO_File& f) { BmString s; f.ReadString(s); },
         "the text at position 0 has no terminator before the end of the file.", "ReadString()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("damaged.bin");
        WriteBytes(path, c.bytes);
        BmIO_File in(path.c_str(), 1);
        try {
            c.read(in);
            // FAIL returns from the test body, so a row that raises nothing also ends the
            // remaining rows.
            FAIL() << "no exception";
        } catch (const BmDamagedFileException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), "Damaged file '" + path + "': " + c.message);
            EXPECT_STREQ(e.GetSource(), "BmIO_File");
            EXPECT_EQ(e.GetLevel(), 0);
            // rfind with start position 0 can match only at the very beginning, which makes this a
            // starts-with test.
            EXPECT_EQ(std::string(e.GetCallpath()).rfind(c.callpath, 0), 0u) << e.GetCallpath();
        }
    }
}

// In every row the result is the length of the delivered text plus 2, whichever line end was read
// and even when there was none. It is therefore not the number of bytes consumed: "x\ry\n" has
// five bytes but returns 4 for "xy". A successful read of an empty line gives 2, which leaves 0
// free for a file that cannot be read.
TEST_F(BmIO_FileTest, ReadLineDropsEveryCarriageReturnAndReportsTheEnd)
{
    struct Line {
        const char* text;
        int32_t result;
        bool eof;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int mode;
        std::vector<Line> lines;
    };
    // The end flag rises with the line that runs into the end of the file. "a\r\nb" gives "a"
    // without the flag and then "b" with it. After a final line end there is one more, empty line:
    // "a\n" gives "a" and then "" with the flag set. An empty file gives just that empty line.
    const Case cases[] = {
        {"a CR LF b", "a\r\nb", 1, {{"a", 3, false}, {"b", 3, true}}},
        {"CR inside a line", "x\ry\n", 1, {{"xy", 4, false}, {"", 2, true}}},
        {"empty line", "\nz", 5, {{"", 2, false}, {"z", 3, true}}},
        {"final line end", "a\n", 5, {{"a", 3, false}, {"", 2, true}}},
        {"empty file", "", 1, {{"", 2, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("lines.txt");
        WriteText(path, c.bytes);
        BmIO_File in(path.c_str(), c.mode);
        for (const Line& expected : c.lines) {
            // The old content shows that an empty line clears the text instead of leaving it
            // alone.
            BmString text("previous");
            EXPECT_EQ(in.ReadLine(text), expected.result);
            EXPECT_STREQ(text.GetCString(), expected.text);
            EXPECT_EQ(in.GetIsEOF(), expected.eof);
        }
    }
}

TEST_F(BmIO_FileTest, OpenRaisesWhenTheFileCannotBeOpened)
{
    WriteText(Path("present.txt"), "x");
    struct Case {
        std::string path;
        int mode;
        std::string reason;
    };
    const Case cases[] = {
        {Path("missing.txt"), 1, "No such file or directory"},
        {m_dir, 1, "Is a directory"},
        {m_dir, 5, "Is a directory"},
        {Path("no/such/dir/out.bin"), 10, "No such file or directory"},
        {m_dir, 10, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Built without a path so that the object outlives the exception from Open and its state
        // can be checked afterwards. An exception from the opening constructor would leave no
        // object to ask.
        BmIO_File file;
        try {
            file.Open(c.path.c_str(), c.mode);
            FAIL() << "no exception";
        } catch (const BmFileOpenFailedException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), "Error in opening file '" + c.path + "'.  " + c.reason + ".");
            EXPECT_STREQ(e.GetSource(), "BmIO");
            EXPECT_STREQ(e.GetCallpath(), "Open() of BmIO_File");
        }
        // Nothing is open, so a reader's loop ends at once.
        EXPECT_FALSE(file.GetIsOpen());
        EXPECT_TRUE(file.GetIsEOF());
        BmString text("kept");
        // Returns 0 and leaves the text as it was, unlike an empty line, which returns 2 and
        // clears it.
        EXPECT_EQ(file.ReadLine(text), 0);
        EXPECT_STREQ(text.GetCString(), "kept");
    }
}

TEST_F(BmIO_FileTest, ModesDecideTheDirection)
{
    const std::string path = Path("modes.bin");
    WriteText(path, "abc");
    BmIO_File file(path.c_str(), 3); // read and write: writing wins
    EXPECT_FALSE(file.GetIsReading());
    file.WriteChar('w');
    file.Close();
    // Only 'w' remains, so mode 3 emptied the file on opening and did not write over the first
    // byte of "abc".
    EXPECT_EQ(ReadBytes(path), Bytes{'w'});

    file.Open(path.c_str(), 1);
    EXPECT_TRUE(file.GetIsOpen());
    // Open lets go of the file it held before it looks at the new mode, so a mode that opens
    // nothing still ends the earlier one. The file name stays set, which means it does not show
    // whether a file is open.
    file.Open(path.c_str(), 8); // neither read nor write: closes and opens nothing
    EXPECT_FALSE(file.GetIsOpen());
    EXPECT_STREQ(file.GetFileName(), path.c_str());
}

// Calls against the direction raise nothing: reads return zero and leave texts as they were,
// writes are dropped, and neither moves the position. A caller notices such a mistake only through
// the values or GetIsReading.
TEST_F(BmIO_FileTest, ReadsOnAWriterAndWritesOnAReaderDoNothing)
{
    const std::string path = Path("direction.bin");
    BmIO_File writer(path.c_str(), 10);
    writer.WriteLong(7);
    EXPECT_EQ(writer.ReadLong(), 0);
    EXPECT_EQ(writer.ReadDouble(), 0.0);
    BmString text("kept");
    writer.ReadCString(text);
    EXPECT_STREQ(text.GetCString(), "kept");
    EXPECT_EQ(writer.ReadLine(text), 0);
    // A writer reports the end at once, so a read loop started on it by mistake stops.
    EXPECT_TRUE(writer.GetIsEOF());
    EXPECT_EQ(writer.Tell(), 4);
    writer.Close();

    BmIO_File reader(path.c_str(), 1);
    reader.WriteLong(99);
    reader.WriteCString("x");
    EXPECT_EQ(reader.Tell(), 0);
    EXPECT_EQ(reader.ReadLong(), 7);
    reader.Close();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(ReadBytes(path), (Bytes{7, 0, 0, 0}));
}

TEST_F(BmIO_FileTest, FileSizeRewindsAReaderAndSeekClearsTheEnd)
{
    const std::string path = Path("size.bin");
    WriteBytes(path, {1, 2, 3, 4, 5, 6});
    BmIO_File in(path.c_str(), 1);
    EXPECT_EQ(in.ReadChar(), 1);
    EXPECT_EQ(in.ReadChar(), 2);
    EXPECT_EQ(in.ReadChar(), 3);
    EXPECT_EQ(in.GetBytesLeft(), 3);
    // On a reader, asking for the size moves the position from 3 back to 0. Code that needs the
    // size in the middle of reading must note Tell first and Seek back, or use GetBytesLeft, which
    // leaves the position alone.
    EXPECT_EQ(in.GetFileSize(), 6);
    EXPECT_EQ(in.Tell(), 0);
    EXPECT_EQ(in.GetBytesLeft(), 6);
    EXPECT_EQ(in.ReadChar(), 1);

    unsigned char buffer[16];
    // One byte was read after the rewind, so 5 of the 6 are left. Asking for 16 gives these 5 and
    // sets the end flag; a raw Read reports a short count where the typed reads raise.
    EXPECT_EQ(in.Read(buffer, 16), 5);
    EXPECT_TRUE(in.GetIsEOF());
    EXPECT_EQ(in.Seek(4), 4);
    EXPECT_FALSE(in.GetIsEOF());
    // The bytes at positions 4 and 5 are 05 and 06, low byte first.
    EXPECT_EQ(in.ReadShort(), 0x0605);
    EXPECT_EQ(in.Seek(0), 0);
    EXPECT_EQ(in.ReadChar(), 1);
}

TEST_F(BmIO_FileTest, FileSizeOfAWriterKeepsTheWritePosition)
{
    const std::string path = Path("writer.bin");
    BmIO_File out(path.c_str(), 10);
    out.WriteLong(1);
    // The size already counts the four bytes just written. Unlike on a reader, the position stays
    // at the end; if it went back to 0, the second long would overwrite the first and the file
    // would hold four bytes instead of eight.
    EXPECT_EQ(out.GetFileSize(), 4);
    out.WriteLong(2);
    out.Close();
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
}

// WriteCString can store a null pointer as length 0, but a terminated text has no form for it, so
// WriteString raises.
TEST_F(BmIO_FileTest, WriteStringRefusesNull)
{
    BmIO_File out(Path("null.bin").c_str(), 10);
    try {
        out.WriteString(nullptr, true);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Null pointer passed to WriteString");
        EXPECT_STREQ(e.GetSource(), "BmIO_File");
        EXPECT_STREQ(e.GetCallpath(), "WriteString() of BmIO_File");
    }
}

TEST_F(BmIO_FileTest, WholeFileFunctions)
{
    const std::string source = Path("source.bin");
    WriteBytes(source, {'d', 'a', 't', 'a', 0, 0xFF});
    EXPECT_TRUE(BmIO_FileExists(source.c_str()));
    EXPECT_TRUE(BmIO_FileExists(m_dir.c_str()));
    EXPECT_FALSE(BmIO_FileExists(Path("missing").c_str()));
    EXPECT_FALSE(BmIO_FileExists(nullptr));
    EXPECT_EQ(BmIO_GetFileSize(source.c_str()), 6);
    // A missing file has size 0 like an empty one; only BmIO_FileExists tells them apart.
    EXPECT_EQ(BmIO_GetFileSize(Path("missing").c_str()), 0);

    const std::string copy = Path("copy.bin");
    WriteText(copy, "an older and longer destination");
    // The destination comes first and the source second, in BmIO_RenameFile as well. The old
    // destination is longer than the source, so a copy that did not truncate it would leave a
    // visible tail.
    EXPECT_TRUE(BmIO_CopyFile(copy.c_str(), source.c_str()));
    EXPECT_EQ(ReadBytes(copy), ReadBytes(source));
    // A destination that cannot be created gives false, whereas a missing source raises, as the
    // table below checks. Callers have to handle both.
    EXPECT_FALSE(BmIO_CopyFile(Path("no/such/dir/copy.bin").c_str(), source.c_str()));

    const std::string renamed = Path("renamed.bin");
    EXPECT_TRUE(BmIO_RenameFile(renamed.c_str(), copy.c_str()));
    EXPECT_FALSE(BmIO_FileExists(copy.c_str()));
    EXPECT_TRUE(BmIO_DeleteFile(renamed.c_str()));
    EXPECT_FALSE(BmIO_DeleteFile(renamed.c_str()));
    EXPECT_FALSE(BmIO_DeleteFile(m_dir.c_str()));

    struct Case {
        const char* name;
        bool (*call)(const char* missing, const char* other);
        const char* callpath;
    };
    const Case cases[] = {
        {"copy", [](const char* missing, const char* other) { return BmIO_CopyFile(other, missing); },
         "BmIO_CopyFile of BmIO_CopyFile"},
        {"rename", [](const char* missing, const char* other) { return BmIO_RenameFile(other, missing); },
         "BmIO_RenameFile of BmIO_RenameFile"},
    };
    const std::string missing = Path("missing.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call(missing.c_str(), Path("other.bin").c_str());
            FAIL() << "no exception";
        } catch (const BmFileOpenFailedException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()),
                      "Error in opening file '" + missing + "'.  No such file or directory.");
            EXPECT_STREQ(e.GetSource(), "BmIO");
            EXPECT_STREQ(e.GetCallpath(), c.callpath);
        }
        // The failed call must not leave an empty destination behind.
        EXPECT_FALSE(BmIO_FileExists(Path("other.bin").c_str()));
    }
}

// Opening a pipe for reading would normally block until a writer appears, and this test has none,
// so a check that opened the path would hang here.
TEST_F(BmIO_FileTest, AFolderPipeOrDeviceIsNamedForWhatItIsWithoutBeingOpened)
{
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string plain = Path("plain.txt");
    WriteText(plain, "a b\n");
    struct Case {
        std::string path;
        std::string message; // empty: the path passes
    };
    const Case cases[] = {
        {fifo, "The data file \"" + fifo + "\" is a named pipe (FIFO), not a file."},
        {folder, "The data file \"" + folder + "\" is a folder, not a file."},
        {"/dev/null", "The data file \"/dev/null\" is a device, not a file."},
        {plain, ""},
        {Path("missing.txt"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.message.empty()) {
            EXPECT_NO_THROW(BmIO_RequireRegularFile(c.path.c_str(), "data file"));
            continue;
        }
        try {
            BmIO_RequireRegularFile(c.path.c_str(), "data file");
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), c.message);
            EXPECT_EQ(e.GetLevel(), BmException::LevelNotification);
        }
    }
    EXPECT_NO_THROW(BmIO_RequireRegularFile(nullptr, "data file"));
}

TEST_F(BmIO_FileTest, TemporaryFilesAreCreatedInTmpdir)
{
    const char* previous = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // that the pointer serves only to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", m_dir.c_str(), 1);
    BmString first;
    BmString second;
    const char* returned = BmIO_GetTemporaryFileName(first);
    BmIO_GetTemporaryFileName(second);
    // The environment belongs to the whole process, so it is restored before the checks and later
    // tests see the original value.
    if (previous) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");

    // Compares the pointers, not the texts: the result points into the caller's string and is
    // valid only as long as that string is unchanged.
    EXPECT_EQ(returned, first.GetCString());
    EXPECT_EQ(std::string(first.GetCString()).rfind(m_dir + "/", 0), 0u) << first.GetCString();
    EXPECT_NE(first, second);
    // The call creates the file and does not merely invent a name, which reserves the name against
    // a second call.
    EXPECT_TRUE(BmIO_FileExists(first.GetCString()));
    EXPECT_TRUE(BmIO_FileExists(second.GetCString()));
    EXPECT_EQ(BmIO_GetFileSize(first.GetCString()), 0);
}

TEST_F(BmIO_FileTest, SaveFileReplacesTheTargetOnlyOnCommit)
{
    const std::string target = Path("settings.ini");
    WriteText(target, "old");
    ::chmod(target.c_str(), 0640);
    std::string temporary;
    {
        BmIO_SaveFile save(target.c_str());
        // Kept as a separate string because the check for the leftover file runs after the save
        // object is gone.
        temporary = save.GetTemporaryName();
        // Declared after the save object and therefore destroyed before it, so the writer is
        // finished by the time the temporary file is removed.
        BmIO_File out(save.GetTemporaryName(), 10);
        out.WriteString("half", false);
        // no Commit: the save failed half-way
    }
    EXPECT_FALSE(BmIO_FileExists(temporary.c_str()));
    EXPECT_EQ(ReadBytes(target), (Bytes{'o', 'l', 'd'}));
    {
        BmIO_SaveFile save(target.c_str());
        BmIO_File out(save.GetTemporaryName(), 10);
        out.WriteString("new", false);
        // The writer is closed before Commit so that all its bytes are in the temporary file when
        // that takes the place of the target.
        out.Close();
        save.Commit();
    }
    EXPECT_EQ(ReadBytes(target), (Bytes{'n', 'e', 'w'}));
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The replaced file keeps the permissions of the old one, 0640, although its content was
    // written to a different file.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// A write that fails (here at a 4 KiB file-size limit) names the file being saved,
// not its hidden temporary file, and leaves the old file and no temporary behind.
TEST_F(BmIO_FileTest, AFailedSaveNamesItsTarget)
{
    const std::string target = Path("session.bms");
    WriteText(target, "old");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error code instead, whose text is the "File too large" expected below.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message, temporary;
    try {
        BmIO_SaveFile save(target.c_str());
        temporary = save.GetTemporaryName();
        BmIO_File out(save.GetTemporaryName(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
        // 65536 bytes, sixteen times the limit, so the data cannot fit however it is split into
        // writes.
        const std::string block(1 << 16, 'x');
        out.WriteString(block.c_str(), false);
        out.Close();
        save.Commit();
    } catch (const BmException& e) {
        // The writer and the save object have already been destroyed when the handler runs, so the
        // temporary file should be gone by now. If nothing was raised, the message stays empty and
        // the comparison below fails.
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the signal handler apply to the whole process, so both are put back before the
    // checks and the tests that follow.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(message, "Error in writing file '" + target + "'.  File too large.");
    EXPECT_FALSE(BmIO_FileExists(temporary.c_str()));
    EXPECT_EQ(ReadBytes(target), (Bytes{'o', 'l', 'd'}));
}

} // namespace
