// The export options across the writers: delimiters, line ends, missing texts, by-variable
// formats, both Data layouts and the flags, each case with a line written by hand.
#include "export/bmAAPCExport.h"
#include "export/bmTextData.h"
#include "export/bmTextPermTest.h"
#include "export/bmTextReport.h"

#include "tests/export/bmExportTestSupport.h"

using bm_export_test::Export;
using bm_export_test::Lines;
using bm_export_test::OpenFixture;
using bm_export_test::Options;
using bm_export_test::Table;
using bm_fixture::Kind;

// On the minimum-1 fixture (by-variable with labels Male and Female; Female has one model of
// the three; Male's 3-bendmark model failed screening).
TEST(bmExportOptions, TableOfCases)
{
    // One export and one line expected from it. Options casts the four codes straight to the
    // option enums, so their numbers must follow the enum order.
    struct Case {
        Table table;
        // Delimiter 0 is tab, 1 comma, 2 semicolon; line end 0 is CR LF, 1 a bare LF; missing text
        // 0 is a blank, 1 a dot, 2 NA. Format 0 writes the by-variable as its number, 1 as its
        // label in quotes, 2 as the bare label, so Female comes out as 2, "Female" in quotes or
        // Female.
        int iDelimiter, iLine, iMissing, iFormat;
        bool bSameColumn, bByGroupHeaders, bBestOnly, bRemoveBMFlags, bRemoveBestFlags, bHeaderRow;
        size_t iLine0;
        const char* expected;
    };
    // Two kinds of gap must stay apart in the data table: models Female does not have take the
    // chosen missing text, while Male's failed model shows a dash whatever iMissing says. Removing
    // the bendmark flags drops one column per model, so Female's row shrinks from 13 fields to 10.
    // With only the best model exported, the APC file starts at Male's model 2 instead of 1.
    const Case cases[] = {
        {Table::Data, 0, 0, 0, 0, false, false, false, false, false, true, 15,
         "2\t2000\t15.00\t15.25\t \t1.50*\t \t \t \t \t \t \t1"},
        {Table::Data, 1, 1, 1, 1, false, false, false, false, false, true, 15,
         "\"Female\",2000,15.00,15.25,.,1.50*,.,.,.,.,.,.,1"},
        {Table::Data, 2, 0, 2, 2, false, false, false, true, false, true, 0,
         "\"Column 1\";\"Year\";\"Rate\";\"BM1\";\"APC1\";\"BM2\";\"APC2\";\"BM3\";\"APC3\";\"Final Selected Model\""},
        {Table::Data, 2, 0, 2, 2, false, false, false, true, false, true, 15,
         "Female;2000;15.00;15.25;1.50*;NA;NA;NA;NA;1"},
        {Table::Data, 0, 1, 0, 1, false, false, false, false, true, true, 1,
         "\"Male\"\t2000\t10.00\t10.25\t \t1.50*\t10.25\t \t1.50*\t-\t-\t-"},
        {Table::Data, 1, 0, 2, 0, true, true, false, false, false, true, 0,
         "\"Column 1\",\"Year\",\"Rate\",\"BM1\",\"Flag1\",\"APC1\""},
        {Table::Data, 1, 0, 2, 0, true, true, false, false, false, true, 6, "1,2004,NA,14.75,Bendmark 1,NA"},
        {Table::Data, 2, 1, 1, 2, true, true, true, false, false, true, 0,
         "\"Column 1\";\"Year\";\"Rate\";\"BM2^\";\"Flag2\";\"APC2\""},
        {Table::Data, 0, 0, 0, 0, true, false, false, false, false, false, 0, "1\t2000\t10.00\t10.25\t \t1.50*\t1\t2"},
        {Table::Data, 0, 0, 1, 2, true, false, false, true, true, true, 27, "Male\t2000\t10.00\t-\t-\t3"},
        {Table::Estimates, 1, 1, 1, 2, false, false, false, false, false, true, 6,
         "Male,-,12,8,4,-,-,Uncorrelated,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-"},
        {Table::Estimates, 2, 0, 2, 0, false, false, false, false, false, true, 1,
         "1;1;12;4;8;1.50000;0.18750;Uncorrelated;0;NA;NA;NA;2.000000;0.100000;20.000000;0.000100;0.010000;0.002000;"
         "5.000000;0.000400;NA;NA;NA;NA;0.010000;0.003000;0.020000;1.000000;0.212132;1.000000"},
        {Table::Final, 1, 1, 0, 2, false, false, false, false, false, true, 2, "Female,1"},
        {Table::APC, 2, 1, 2, 2, false, false, false, false, false, true, 1,
         "Male;1;0;2000;2004;1.5;0.5;2.5;1;3.0;0.001"},
        {Table::APC, 0, 0, 0, 1, false, false, true, false, false, false, 0,
         "\"Male\"\t2\t0\t2000\t2003\t1.5\t0.5\t2.5\t1\t3.0\t0.001"},
        {Table::AAPC, 1, 0, 1, 1, false, false, false, false, false, true, 10,
         "\"Female\",1,\"Full Range\",2000,2006,2.5,1.5,3.5,1,4.5,0.000"},
        {Table::Selection, 2, 0, 0, 0, false, false, false, false, false, true, 3, "1;3;3;12;-;-;-;-"},
        {Table::Results, 2, 1, 0, 2, false, false, false, false, false, true, 1,
         "Male;   2;   2;       0.0000000;       0.0000000;Yes;No;BIC;   2"},
        {Table::MADWD, 1, 1, 2, 2, false, false, false, false, false, false, 1,
         "Male,1,1 bendmark(s),2004-2011,2.50,2000-2004,1.50,1.00,0.50,Pass,"},
        {Table::MADWD, 0, 0, 0, 0, false, false, false, false, false, true, 6,
         "1\t3\t3\t2002-2004\t2.50\t2000-2002\t1.50\t0.25\t0.50\t0\t"},
    };
    OpenFixture f(Kind::MinOneVarying);
    int n = 0;
    for (const Case& c : cases) {
        // The number is the zero-based position in the table, so inserting a case shifts the
        // numbers after it.
        SCOPED_TRACE("case " + std::to_string(n++));
        // Options turns the flags off and the header on; the assignments below then set them per
        // case. Cohorts that are not usable stay exported throughout, since no case changes that
        // option.
        DataExportOptions o = Options(c.iFormat, c.iDelimiter, c.iLine, c.iMissing);
        o.m_bAllModelsSameColumn = c.bSameColumn;
        o.m_bByGroupHeaders = c.bByGroupHeaders;
        o.m_eModels = c.bBestOnly ? DataExportOptions::BEST_FIT_ONLY : DataExportOptions::ALL_MODELS;
        o.m_bRemoveBMFlags = c.bRemoveBMFlags;
        o.m_bRemoveBestModelFlags = c.bRemoveBestFlags;
        o.m_bHeaderRow = c.bHeaderRow;
        // Splitting at the line end the case asked for also tests it: a CR left before a bare LF
        // would stay on the line and break the comparison.
        const std::vector<std::string> lines = Lines(Export(f, c.table, o), c.iLine == 0 ? "\r\n" : "\n");
        // Must come before the indexing below; a file that is too short ends the test here, with
        // the later cases not run.
        ASSERT_LT(c.iLine0, lines.size());
        EXPECT_EQ(lines[c.iLine0], c.expected);
    }
}

// Every writer, every delimiter and line end: the chosen line end is the only one, and no
// other delimiter separates the fields.
TEST(bmExportOptions, LineEndsAndDelimitersOfEveryWriter)
{
    const Table tables[] = {Table::Data,      Table::Estimates,  Table::Final,   Table::APC,  Table::AAPC,
                            Table::Selection, Table::Comparison, Table::Results, Table::MADWD};
    for (Kind kind : {Kind::MinOneVarying, Kind::Parallel}) {
        // Opened once per kind and shared by its 9 x 3 x 2 = 54 exports, each read back before the
        // next one uses the same output name.
        OpenFixture f(kind);
        for (Table t : tables)
            for (int d = 0; d < 3; ++d)
                for (int l = 0; l < 2; ++l) {
                    // The table appears as its enum value, not its place in the list above:
                    // Selection is 6.
                    SCOPED_TRACE(std::string(bm_fixture::KindName(kind)) + " table " +
                                 std::to_string(static_cast<int>(t)) + " delimiter " + std::to_string(d) + " line " +
                                 std::to_string(l));
                    const std::string text = Export(f, t, Options(0, d, l));
                    // An empty file would pass the checks below without testing anything.
                    ASSERT_FALSE(text.empty());
                    for (size_t i = 0; i < text.size(); ++i) {
                        if (text[i] == '\r') {
                            // A CR is allowed only as the first half of a CR LF pair, so one at
                            // the very end of the text fails too.
                            ASSERT_TRUE(l == 0 && i + 1 < text.size() && text[i + 1] == '\n');
                        }
                        if (text[i] == '\n') {
                            // For bare LF the check above has already ruled out a CR before it.
                            ASSERT_TRUE(l == 1 || (i > 0 && text[i - 1] == '\r'));
                        }
                    }
                    // Same order as the delimiter codes, so that index d is the one in use.
                    const char delimiters[] = {'\t', ',', ';'};
                    for (int o = 0; o < 3; ++o)
                        if (o != d) {
                            // The search ignores quoting, so a header or text containing another
                            // delimiter would fail here even inside quotes.
                            EXPECT_EQ(text.find(delimiters[o]), std::string::npos);
                        }
                }
    }
}
