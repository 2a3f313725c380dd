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
