// Tests of the data preview: delimiter and header guesses, column names, preview rows and value scans.
#include "ui/session/bmSessionPreview.h"

#include "foundation/BmException.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bmSessionPreview;

namespace {

std::string Data(const char* name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

std::vector<std::string> Texts(const std::vector<BmString>& v)
{
    std::vector<std::string> out;
    for (const BmString& s : v) out.emplace_back(s.GetCString());
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

// The guesses and the column names of one file each, the values written by hand from the files.
TEST(SessionPreview, GuessesAndColumnNamesOfEachKindOfFile)
{
    struct Case {
        const char* file;
        int delimiter;
        bool header;
        bool twoColumns;
        Strings names;
    } cases[] = {
        {"comma.csv", 2, true, true, {"Year", "Rate"}},
        {"tab.txt", 0, true, false, {"Year", "Rate", "SE"}},
        {"tab.txt.gz", 0, true, false, {"Year", "Rate", "SE"}},
        {"semicolon.txt", 3, true, true, {"Year", "Rate"}},
        {"space.txt", 1, false, true, {"Column 1", "Column 2"}},
        {"incidence_rates.txt", 0, true, false, {"Site", "Sex", "Year", "Rate", "StandardError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Data(c.file);
        EXPECT_EQ(GuessInitialDelimiter(path.c_str()), c.delimiter);
        EXPECT_EQ(GuessColumnHeaders(path.c_str(), c.delimiter), c.header);
        EXPECT_EQ(HasOnlyTwoColumns(path.c_str(), c.delimiter), c.twoColumns);
        EXPECT_EQ(Texts(ColumnNames(path.c_str(), c.delimiter, c.header)), c.names);
    }
}

TEST(SessionPreview, MissingFileGuessesTabAndNamesComeFromTheSessionWithoutHeader)
{
    EXPECT_EQ(GuessInitialDelimiter(Data("no-such-file.csv").c_str()), 0);
    const std::vector<BmString> names = {BmString("Year"), BmString("Rate")};
    EXPECT_EQ(Texts(ColumnNames(Data("space.txt").c_str(), 1, false, &names)), (Strings{"Year", "Rate"}));
    // A session that knows fewer variables than the file has columns names the rest by position.
    const std::vector<BmString> one = {BmString("Year")};
    EXPECT_EQ(Texts(ColumnNames(Data("space.txt").c_str(), 1, false, &one)), (Strings{"Year", "Column 2"}));
    EXPECT_THROW(ColumnNames(Data("no-such-file.csv").c_str(), 2, true), BmException);
}

TEST(SessionPreview, PreviewRowsOfPlainAndGzipAreTheSameAndSkipHeaderAndEmptyLines)
{
    const Strings header = {"Year", "Rate", "SE"};
    const std::vector<std::vector<std::string>> expected = {
        {"1990", "1.5", "0.1"}, {"1991", "2.5", "0.2"}, {"1992", "3.5", "0.3"}};
    for (const char* file : {"tab.txt", "tab.txt.gz"}) {
        SCOPED_TRACE(file);
        const std::string path = Data(file);
        PreviewRows p = ReadPreviewRows(path.c_str(), 0, " ", true, 20, ColumnNames(path.c_str(), 0, true));
        ASSERT_EQ(p.rows.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Texts(p.rows[i]), expected[i]);
        EXPECT_EQ(Texts(p.columns), header);
        EXPECT_FALSE(p.missingHeaderAdded);
    }
}

// The edge cases of the preview as rows of one table.
TEST(SessionPreview, EdgeCases)
{
    struct Case {
        const char* what;
        const char* file;
        int delimiter;
        bool header;
        int lines;
        size_t rows;
        Strings columns;
        bool missingHeader;
    } cases[] = {
        {"quoted header names lose their quotes", "comma.csv", 2, true, 20, 3, {"Year", "Rate"}, false},
        {"a row longer than the header adds a column", "longrow.csv", 2, true, 20, 3,
         {"Year", "Rate", MISSING_HEADER}, true},
        {"the line count stops the preview", "incidence_rates.txt", 0, true, 5, 5,
         {"Site", "Sex", "Year", "Rate", "StandardError"}, false},
        {"without header the first line is a row", "space.txt", 1, false, 20, 3, {"Column 1", "Column 2"}, false},
        {"a header read as data is a row", "comma.csv", 2, false, 20, 4, {"Column 1", "Column 2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Data(c.file);
        PreviewRows p = ReadPreviewRows(path.c_str(), c.delimiter, " ", c.header, c.lines,
                                        ColumnNames(path.c_str(), c.delimiter, c.header));
        EXPECT_EQ(p.rows.size(), c.rows);
        EXPECT_EQ(Texts(p.columns), c.columns);
        EXPECT_EQ(p.missingHeaderAdded, c.missingHeader);
    }
    PreviewRows p = ReadPreviewRows(Data("longrow.csv").c_str(), 2, " ", true, 20, {BmString("Year"), BmString("Rate")});
    EXPECT_EQ(Texts(p.rows[1]), (Strings{"1991", "2.5", "9"}));
}

// A preview row keeps the first 65536 bytes of a longer field (the preview shows a prefix
// of 256 characters and marks the cut); the other fields and the count of fields stay.
TEST(SessionPreview, AFieldLongerThanThePreviewKeepsItsFirstBytes)
{
    const std::string exact(65536, 'e');
    const std::string longer = "\"" + std::string(65536, 'x') + "yz\"";
    bm_test::TempDir dir;
    const std::string path = dir.Write("long.csv", "grp,year,rate\n" + exact + ",2000,1.5\n" + longer + ",2001,2.5\n");
    const PreviewRows p = ReadPreviewRows(path.c_str(), 2, " ", true, 20, {});
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(Texts(p.rows[0]), (Strings{exact, "2000", "1.5"}));
    EXPECT_EQ(Texts(p.rows[1]), (Strings{std::string(65536, 'x'), "2001", "2.5"}));
    EXPECT_EQ(p.columns.size(), 3u);
}

TEST(SessionPreview, IndependentValuesStopAtTheSecondCohort)
{
    EXPECT_EQ(Texts(ReadIndependentValues(Data("repeat.csv").c_str(), 2, true, 1)), (Strings{"1990", "1991", "1992"}));
    const std::vector<BmString> years = ReadIndependentValues(Data("incidence_rates.txt").c_str(), 0, true, 3);
    ASSERT_EQ(years.size(), 25u);
    EXPECT_EQ(std::string(years.front().GetCString()), "1997");
    EXPECT_EQ(std::string(years.back().GetCString()), "2021");
}

TEST(SessionPreview, ByVariableValuesAreDistinctAndLongOnesShortened)
{
    const Strings sexes = Texts(ReadByVarValues(Data("incidence_rates.txt").c_str(), 0, " ", true, 2, nullptr));
    EXPECT_EQ(sexes, (Strings{"Male", "Female"}));
    const Strings sites = Texts(ReadByVarValues(Data("incidence_rates.txt").c_str(), 0, " ", true, 1, nullptr));
    EXPECT_EQ(sites.size(), 8u);

    // 40 characters: the list shows the first 28 and "...", the full text is kept once.
    const std::string forty = "Malignant neoplasm of the colon and rect";
    ASSERT_EQ(forty.size(), 40u);
    std::vector<BmString> trimmed;
    const Strings values = Texts(ReadByVarValues(Data("longbyvar.txt").c_str(), 0, " ", true, 1, &trimmed));
    EXPECT_EQ(values, (Strings{"Malignant neoplasm of the co...", "Short"}));
    EXPECT_EQ(Texts(trimmed), (Strings{forty}));
    EXPECT_EQ(std::string(ShortenedByVarValue(BmString(std::string(32, 'x'))).GetCString()), std::string(32, 'x'));
}

// Values as a user's file has them: CRLF line ends, a blank field, short values met again,
// two long ones that share their first 28 characters, and one of 100,000 characters. Each
// distinct value is listed once in first-seen order; each long one is kept whole once, after
// what the list of trimmed values already held.
TEST(SessionPreview, ByVariableValuesOfAFileWithLongAndRepeatedValues)
{
    const std::string sShared = "Malignant neoplasm of the colon";
    const std::string sLong1 = sShared + " and rectum";
    const std::string sLong2 = sShared + " and anus";
    const std::string sHuge(100000, 'H');
    bm_test::TempDir dir;
    const std::string path = dir.Write("values.txt", "area\tyear\r\nB\t1\r\n" + sLong1 + "\t1\r\nB\t2\r\n\t3\r\nA\t1\r\n" +
                                                         sLong1 + "\t2\r\n" + sLong2 + "\t1\r\n" + sHuge + "\t1\r\n" +
                                                         sHuge + "\t2\r\nA\t2\r\n");
    std::vector<BmString> trimmed{BmString(sLong2)};
    const Strings values = Texts(ReadByVarValues(path.c_str(), 0, " ", true, 1, &trimmed));
    const std::string sShown = "Malignant neoplasm of the co...";
    EXPECT_EQ(values, (Strings{"B", sShown, "A", sShown, std::string(28, 'H') + "..."}));
    EXPECT_EQ(Texts(trimmed), (Strings{sLong2, sLong1, sHuge}));
}

// Short texts (held inside the string object itself) as well as long ones: a text already
// listed, or met twice, is appended once, in order.
TEST(SessionPreview, AppendUnlistedAddsEachNewTextOnceInOrder)
{
    const std::string sLong(1000, 'x');
    std::vector<BmString> list{BmString("a"), BmString("b")};
    AppendUnlisted(list, {BmString("c"), BmString("a"), BmString(sLong), BmString("c"), BmString("d"), BmString("b"),
                          BmString(sLong), BmString("e"), BmString("f"), BmString("g"), BmString("d")});
    EXPECT_EQ(Texts(list), (Strings{"a", "b", "c", sLong, "d", "e", "f", "g"}));
    AppendUnlisted(list, {});
    EXPECT_EQ(list.size(), 8u);
}

TEST(SessionPreview, TextThatIsNotUtf8IsShownAsWindows1252)
{
    // "Caf\xe9 \x96 North": e acute and an en dash in Windows-1252.
    EXPECT_EQ(DisplayText("Caf\xe9 \x96 North"), QString::fromUtf8("Caf\u00e9 \u2013 North"));
    EXPECT_EQ(DisplayText("Caf\xc3\xa9"), QString::fromUtf8("Caf\u00e9"));
    const std::string path = Data("cp1252.csv");
    PreviewRows p = ReadPreviewRows(path.c_str(), 2, " ", true, 20, ColumnNames(path.c_str(), 2, true));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(DisplayText(p.rows[0][0]), QString::fromUtf8("Caf\u00e9 \u2013 North"));
}

TEST(SessionPreview, NumberCheckOfCorrelationAndRatioBoxes)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"-0.5", true}, {"0.5", true}, {".5", true}, {"5", true}, {"", false}, {"-", false},
                 {".", false},   {"--5", false}, {"0.5.1", false}, {"5-", false}, {".-5", false},
                 // A decimal comma is a decimal mark; a second mark (a thousands grouping) is no number.
                 {"0,5", true},  {"-0,0004", true}, {"1.234,5", false}, {"1,234.5", false}, {"0,5,1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidNumber(QString::fromLatin1(c.text)), c.valid);
    }
}
