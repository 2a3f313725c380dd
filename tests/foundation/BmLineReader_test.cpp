// Tests of the line readers: a gzip file reads line for line like its plain form, lines of any length arrive whole.
#include "foundation/BmLineReader.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The lines of tests/foundation/data/lines.txt as its bytes define them: CR LF and LF
// line ends, an empty line, a line of 10000 letters a..z repeated, a CR inside a line
// and a last line without a line end. lines.txt.gz is `gzip -n -9` of the same bytes.
std::vector<std::string> ExpectedLines()
{
    std::string longLine;
    for (int i = 0; i < 10000; ++i) longLine += static_cast<char>('a' + i % 26);
    return {"year\tcount", "1990\t12", "", longLine, "xy", "last line"};
}

std::string DataPath(const char* name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

std::vector<std::string> ReadAll(BmLineReader& reader)
{
    std::vector<std::string> lines;
    BmString line;
    while (!reader.GetIsEOF()) {
        if (reader.ReadLine(line)) lines.emplace_back(line.GetCString());
    }
    return lines;
}

class BmLineReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/bmlines_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string m_dir;
};

TEST_F(BmLineReaderTest, GzipFixtureReadsLineForLineLikeItsPlainForm)
{
    for (const char* name : {"lines.txt", "lines.txt.gz"}) {
        SCOPED_TRACE(name);
        BmLineReader reader(DataPath(name).c_str());
        EXPECT_EQ(reader.GetIsGzip(), std::string(name).ends_with(".gz"));
        const std::vector<std::string> lines = ReadAll(reader);
        EXPECT_EQ(lines, ExpectedLines());
        EXPECT_EQ(lines[3].size(), 10000u);
        BmString after("x");
        EXPECT_FALSE(reader.ReadLine(after));
        EXPECT_STREQ(after.GetCString(), "");
    }
}

TEST_F(BmLineReaderTest, PlainBmIO_FileReadLineAgreesWithTheGzipReader)
{
    BmIO_File plain(DataPath("lines.txt").c_str(), 1);
    bm_gzFile gz = BM_gzopen(DataPath("lines.txt.gz").c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    BmString a;
    BmString b;
    while (!plain.GetIsEOF()) {
        plain.ReadLine(a);
        ASSERT_TRUE(BM_gzReadLine(gz, b));
        EXPECT_EQ(std::string(a.GetCString()), std::string(b.GetCString()));
    }
    EXPECT_NE(BM_gzeof(gz), 0);
    BM_gzclose(gz);
}

TEST_F(BmLineReaderTest, TellAndSeekReturnToALine)
{
    for (const char* name : {"lines.txt", "lines.txt.gz"}) {
        SCOPED_TRACE(name);
        BmLineReader reader(DataPath(name).c_str());
        BmString line;
        reader.ReadLine(line);
        const int64_t second = reader.Tell();
        EXPECT_EQ(second, 12); // "year\tcount\r\n"
        ReadAll(reader);
        EXPECT_TRUE(reader.GetIsEOF());
        reader.Seek(second);
        EXPECT_FALSE(reader.GetIsEOF());
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_STREQ(line.GetCString(), "1990\t12");
    }
}

TEST_F(BmLineReaderTest, FinalLineEndGivesNoExtraLine)
{
    const std::string path = m_dir + "/ends.txt";
    std::ofstream(path, std::ios::binary) << "a\r\nb\r\n";
    BmLineReader reader(path.c_str());
    EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"a", "b"}));
}

// A spreadsheet's "UTF-8" file begins with a byte-order mark; it is no part of the first
// line (the first column's name), in a plain and a compressed file alike, also after a
// seek back to the start. A mark later in the file is text and stays.
TEST_F(BmLineReaderTest, AByteOrderMarkAtTheStartIsNotPartOfTheFirstLine)
{
    const std::string bytes = "\xEF\xBB\xBF\"Year\",\"Rate\"\r\n\xEF\xBB\xBFx,1\r\n";
    const std::string plain = m_dir + "/bom.csv";
    std::ofstream(plain, std::ios::binary) << bytes;
    const std::string packed = m_dir + "/bom.csv.gz";
    gzFile gz = gzopen(packed.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(gz);
    for (const std::string& path : {plain, packed}) {
        SCOPED_TRACE(path);
        BmLineReader reader(path.c_str());
        const std::vector<std::string> expected{"\"Year\",\"Rate\"", "\xEF\xBB\xBFx,1"};
        EXPECT_EQ(ReadAll(reader), expected);
        reader.Seek(0);
        EXPECT_EQ(ReadAll(reader), expected);
    }
}

// Lines that end with a carriage return alone (old desktop spreadsheets) are lines, not
// one line with its CRs dropped; in a file with line feeds a lone CR stays no line end.
TEST_F(BmLineReaderTest, CarriageReturnsAloneEndTheLinesOfAFileWithoutLineFeeds)
{
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"Year,Rate\r2000,1.5\r2001,1.6\r", {"Year,Rate", "2000,1.5", "2001,1.6"}},
        {"\xEF\xBB\xBFYear\r\r2000", {"Year", "", "2000"}},
        {"a\rb\nc\r\n", {"ab", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = m_dir + "/cr.csv";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        BmLineReader reader(path.c_str());
        EXPECT_EQ(ReadAll(reader), c.lines);
        reader.Seek(0);
        EXPECT_EQ(ReadAll(reader), c.lines);
    }
}

TEST_F(BmLineReaderTest, FilesThatCannotBeReadRaise)
{
    const std::string missingGz = m_dir + "/missing.txt.gz";
    const std::string missing = m_dir + "/missing.txt";
    for (const std::string& path : {missingGz, missing}) {
        SCOPED_TRACE(path);
        BmLineReader reader;
        try {
            reader.Open(path.c_str());
            FAIL() << "no exception";
        } catch (const BmFileOpenFailedException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), "Error in opening file '" + path + "'.  No such file or directory.");
        }
        EXPECT_TRUE(reader.GetIsEOF());
        BmString line;
        EXPECT_FALSE(reader.ReadLine(line));
    }
    EXPECT_NE(BM_gzeof(nullptr), 0);
    BmString line;
    EXPECT_THROW(BM_gzReadLine(nullptr, line), BmException);
}

TEST_F(BmLineReaderTest, TruncatedGzipDataRaise)
{
    std::ifstream in(DataPath("lines.txt.gz"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = m_dir + "/cut.txt.gz";
    std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    BmLineReader reader(path.c_str());
    try {
        ReadAll(reader);
        FAIL() << "no exception";
    } catch (const BmException& e) {
        EXPECT_EQ(std::string(e.GetErrorMessage()), "Error in reading compressed file: " + path + ": unexpected end of file.");
        EXPECT_STREQ(e.GetCallpath(), "BM_gzReadLine of BM_gzReadLine\r\nReadLine() of BmLineReader");
    }
}

} // namespace

namespace {

// A file of three lines, the second of the given length in 'x', plain or compressed.
void WriteLongLineFile(const std::string& path, int64_t iLength)
{
    const std::string chunk(1 << 20, 'x');
    if (path.ends_with(".gz")) {
        gzFile gz = gzopen(path.c_str(), "wb1");
        ASSERT_NE(gz, nullptr);
        gzputs(gz, "first\n");
        for (int64_t left = iLength; left > 0; left -= static_cast<int64_t>(chunk.size()))
            gzwrite(gz, chunk.data(), static_cast<unsigned>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size()))));
        gzputs(gz, "\r\nlast\n");
        ASSERT_EQ(gzclose(gz), Z_OK);
        return;
    }
    std::ofstream out(path, std::ios::binary);
    out << "first\n";
    for (int64_t left = iLength; left > 0; left -= static_cast<int64_t>(chunk.size()))
        out.write(chunk.data(), static_cast<std::streamsize>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size()))));
    out << "\r\nlast\n";
}

} // namespace

// 64 MiB is 67,108,864 bytes: a line of that length (its CR LF aside) is read whole,
// one byte more is refused with the file, the line number and the limit.
TEST_F(BmLineReaderTest, LinesAreReadWholeUpTo64MiB)
{
    const int64_t kLimit = 67108864;
    struct Case {
        const char* name;
        int64_t length;
        bool refused;
    } cases[] = {
        {"exact.txt.gz", kLimit, false},
        {"over.txt.gz", kLimit + 1, true},
        {"over.txt", kLimit + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "/" + c.name;
        WriteLongLineFile(path, c.length);
        BmLineReader reader(path.c_str());
        BmString line;
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_STREQ(line.GetCString(), "first");
        std::string message;
        try {
            reader.ReadLine(line);
            EXPECT_EQ(line.GetLength(), c.length);
        } catch (const BmException& e) {
            message = e.what();
        }
        if (!c.refused) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_EQ(message, "Line 2 of file '" + path +
                               "' is longer than 67108864 bytes (64 MiB), the longest line a text file may hold.");
        // After a seek elsewhere the line number is unknown: the line's first byte is given.
        reader.Seek(6);
        try {
            reader.ReadLine(line);
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(std::string(e.what()), "The line starting at byte 6 of file '" + path +
                                                 "' is longer than 67108864 bytes (64 MiB), the longest line a text "
                                                 "file may hold.");
        }
        std::filesystem::remove(path);
    }
}

// NUL bytes stay in a line of plain text; the gzip reader counted them as nothing, so it
// dropped them and a compressed run of gigabytes of NULs never reached the line limit.
// Both forms of the same bytes now give the same lines, and the same refusal.
TEST_F(BmLineReaderTest, NulBytesReadAlikeInPlainAndCompressedText)
{
    const std::string nulRun(67108865, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;  // empty: refused at the line limit
    } cases[] = {
        {"inside", std::string("a\0b\r\nc\n", 7), {std::string("a\0b", 3), "c"}},
        {"only", std::string("\0\0\n\0", 4), {std::string("\0\0", 2), std::string("\0", 1)}},
        {"over the limit", "first\n" + nulRun + "\n", {}},
    };
    for (const Case& c : cases) {
        for (const bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compressed ? " .gz" : " plain"));
            const std::string path = m_dir + (compressed ? "/nul.txt.gz" : "/nul.txt");
            if (compressed) {
                gzFile f = gzopen(path.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                ASSERT_EQ(gzwrite(f, c.bytes.data(), static_cast<unsigned>(c.bytes.size())), static_cast<int>(c.bytes.size()));
                gzclose(f);
            } else {
                std::ofstream(path, std::ios::binary) << c.bytes;
            }
            BmLineReader reader(path.c_str());
            std::vector<std::string> lines;
            bool refused = false;
            try {
                BmString line;
                while (!reader.GetIsEOF()) {
                    if (reader.ReadLine(line)) lines.emplace_back(line.GetCString(), static_cast<size_t>(line.GetLength()));
                }
            } catch (const BmException& e) {
                refused = std::string(e.what()).find("is longer than 67108864 bytes") != std::string::npos;
            }
            if (c.lines.empty()) {
                EXPECT_TRUE(refused);
            } else {
                EXPECT_FALSE(refused);
                EXPECT_EQ(lines, c.lines);
            }
        }
    }
}
