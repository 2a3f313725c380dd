// Lines kept from one reading of a data file: the same lines the line reader gives, the file opened once, read again only past what was kept.
#include "session/bmDataLines.h"

#include "foundation/BmException.h"
#include "foundation/BmLineReader.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReaderLines(const std::string& path)
{
    std::vector<std::string> lines;
    BmLineReader reader(path.c_str());
    BmString line;
    while (reader.ReadLine(line)) lines.emplace_back(line.GetCString(), static_cast<size_t>(line.GetLength()));
    return lines;
}

std::vector<std::string> SourceLines(bmLineSource source)
{
    std::vector<std::string> lines;
    BmString line;
    while (source.ReadLine(line)) lines.emplace_back(line.GetCString(), static_cast<size_t>(line.GetLength()));
    return lines;
}

// Files as users have them: line ends of three systems, a byte-order mark, blank lines,
// a last line without its end, a compressed file; the lines come as the line reader gives them.
TEST(bmDataLines, KeptLinesAreTheLineReadersAndTheFileIsOpenedOnceUntilLinesAreForgotten)
{
    struct Case {
        const char* name;
        const char* file;
        std::string text;
    };
    const Case cases[] = {
        {"line feeds", "lf.txt", "Group\tYear\nA\t2000\n\nA\t2001\nB\t2000\n"},
        {"carriage return and line feed, byte-order mark", "crlf.txt", "\xEF\xBB\xBFGroup,Year\r\nA,2000\r\n\r\nB,2000"},
        {"carriage returns alone", "cr.txt", "Group;Year\rA;2000\rB;2000\r"},
        {"compressed", "data.txt.gz", "Group Year\nA 2000\n  \nB 2000\n"},
        {"empty", "empty.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bm_test::TempDir dir;
        const std::string path = dir.Write(c.file, c.text);
        const std::vector<std::string> expected = ReaderLines(path);

        auto lines = std::make_shared<bmDataLines>(path.c_str());
        EXPECT_EQ(lines->GetTimesOpened(), 0);
        EXPECT_EQ(SourceLines(bmLineSource(lines)), expected);
        EXPECT_EQ(SourceLines(bmLineSource(lines)), expected);
        EXPECT_EQ(lines->GetTimesOpened(), 1);
        // The first line stays (its bytes are more than asked for), the others are read
        // again from the file, past the one kept.
        lines->KeepFirst(1);
        EXPECT_EQ(SourceLines(bmLineSource(lines)), expected);
        EXPECT_EQ(lines->GetTimesOpened(), expected.size() > 1 ? 2 : 1);
        // Lines read half-way, forgotten, and read on by a second walk from the start.
        lines->KeepFirst(0);
        bmLineSource first(lines);
        BmString line;
        if (!expected.empty()) {
            ASSERT_TRUE(first.ReadLine(line));
            EXPECT_EQ(std::string(line.GetCString()), expected[0]);
        }
        lines->KeepFirst(0);
        EXPECT_EQ(SourceLines(bmLineSource(lines)), expected);
        EXPECT_EQ(SourceLines(bmLineSource(path.c_str())), expected);
    }
}

TEST(bmDataLines, AMissingFileRaisesTheLineReadersErrorAtTheFirstLine)
{
    bm_test::TempDir dir;
    const std::string path = dir.Path("gone.txt");
    for (int kept = 0; kept < 2; ++kept) {
        SCOPED_TRACE(kept);
        bmLineSource source = kept == 1 ? bmLineSource(std::make_shared<bmDataLines>(path.c_str())) : bmLineSource(path.c_str());
        BmString line;
        try {
            source.ReadLine(line);
            ADD_FAILURE() << "no error";
        } catch (BmException& e) {
            EXPECT_NE(std::string(e.what()).find("Error in opening file '" + path + "'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.GetCallpath()).find("BmLineReader"), std::string::npos) << e.GetCallpath();
        }
    }
}

} // namespace

// A file larger than the lines kept keeps its first lines up to the limit (a line that would
// pass it and every line after it are not kept), and every pass still gives every line as
// the line reader does, reading the file again from its start for those beyond; lines asked
// out of order are found again. Within the limit the file is read once, as before.
TEST(bmDataLines, LinesBeyondTheByteLimitAreReadAgainAndNotKept)
{
    struct Case {
        const char* name;
        std::string text;
        size_t limit;
        size_t kept, keptBytes;  // by hand: the lines (ends removed) that fit
        int opensForTwoPasses;
    } cases[] = {
        // "Group,Year" 10, "A,2000" 6, "" 0, "B,2000" 6, "C,2001" 6.
        {"crlf, limit after the third line", "Group,Year\r\nA,2000\r\n\r\nB,2000\r\nC,2001\r\n", 16, 3, 16, 2},
        {"crlf, all within the limit", "Group,Year\r\nA,2000\r\n\r\nB,2000\r\nC,2001\r\n", 28, 5, 28, 1},
        {"a first line over the limit", "Group,Year\nA,2000\n", 9, 0, 0, 2},
        {"a long line in the middle", "G\tY\n" + std::string(100, 'L') + "\t2000\nB\t2001\n", 50, 1, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bm_test::TempDir dir;
        const std::string path = dir.Write("data.txt", c.text);
        const std::vector<std::string> expected = ReaderLines(path);
        auto lines = std::make_shared<bmDataLines>(path.c_str(), c.limit);
        EXPECT_EQ(SourceLines(bmLineSource(lines)), expected);
        EXPECT_EQ(SourceLines(bmLineSource(lines)), expected);
        EXPECT_EQ(lines->GetNumKept(), c.kept);
        EXPECT_EQ(lines->GetKeptBytes(), c.keptBytes);
        EXPECT_EQ(lines->GetTimesOpened(), c.opensForTwoPasses);
        // Out of order: the last line, then one before it, then past the end.
        BmString line;
        ASSERT_TRUE(lines->GetLine(expected.size() - 1, line));
        EXPECT_EQ(std::string(line.GetCString()), expected.back());
        ASSERT_TRUE(lines->GetLine(1, line));
        EXPECT_EQ(std::string(line.GetCString()), expected[1]);
        EXPECT_FALSE(lines->GetLine(expected.size(), line));
        EXPECT_TRUE(line.GetIsEmpty());
        // Forgetting lines and reading again keeps up to the limit once more.
        lines->KeepFirst(1);
        EXPECT_EQ(SourceLines(bmLineSource(lines)), expected);
        EXPECT_EQ(lines->GetNumKept(), c.kept);
    }
}
