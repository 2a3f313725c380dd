// The fuzz targets on their seeds and on every input that once found a fault: each must end normally.
#include "fuzz/bmFuzzTargets.h"

#include "datainput/bmReadData.h"
#include "platform/bmReadExcel.h"
#include "foundation/BmLineReader.h"
#include "results/bmCalcHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "tests/results/bmOutputFileFixtures.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using bm_test::MessageOf;
using bm_test::TempDir;

int RunInput(bmFuzz::Target target, const std::string& bytes)
{
    return target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bmFuzz::Target TargetNamed(const char* name)
{
    for (const bmFuzz::TargetInfo& t : bmFuzz::AllTargets())
        if (std::string(t.name) == name) return t.function;
    return nullptr;
}

} // namespace

// Every target has seeds; each seed runs through its target. The seeds of the two
// main binary readers are valid files of this version and read without an error.
TEST(FuzzSeeds, EveryTargetRunsItsSeeds)
{
    TempDir dir;
    bmFuzz::WriteSeeds(dir.Path());
    ASSERT_EQ(bmFuzz::AllTargets().size(), 13u);
    for (const bmFuzz::TargetInfo& t : bmFuzz::AllTargets()) {
        SCOPED_TRACE(t.name);
        const std::filesystem::path folder = std::filesystem::path(dir.Path()) / t.name;
        ASSERT_TRUE(std::filesystem::is_directory(folder));
        int nSeeds = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(RunInput(t.function, bm_test::ReadAll(entry.path().string())), 0);
            ++nSeeds;
        }
        EXPECT_GE(nSeeds, 2);
    }
    for (const char* name : {"standard.bmo", "pairwise.bmo"}) {
        const std::string path = dir.Path() + "/output_file/" + name;
        EXPECT_EQ(MessageOf([&] {
                      bmCalcHandler h(path.c_str(), nullptr);
                      for (int i = 0; i < h.GetNumCalcData(); ++i) h.GetCalcData(i);
                  }),
                  "<no exception>")
            << name;
    }
    const std::string session = dir.Path() + "/session_file/settings.bms";
    EXPECT_EQ(MessageOf([&] { bmSession s(session.c_str()); }), "<no exception>");
}

// The three inputs that once made the output-file reader hang or exhaust memory, built
// from their description; the reader's messages are checked with the reader's tests.
TEST(FuzzFaults, OutputFileCountsHeldAgainstTheFile)
{
    TempDir dir;
    const bmFuzz::Target target = TargetNamed("output_file");
    ASSERT_NE(target, nullptr);
    const std::string inputs[] = {
        bmtest::HugeCategoryCountWithoutByGroups(dir),
        bmtest::PairwiseFileWithCategoryCount(dir, 100000),
        bmtest::PairwiseFileWithCategoryCount(dir, 4),
        bmtest::ClusteringFileWithCount(dir, 100000000),
        bmtest::OldFileWithCustomFormats(dir, 1000, 2),
    };
    for (const std::string& bytes : inputs) {
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(RunInput(target, bytes), 0);
    }
}

// A gzip file of a few megabytes holding a line of 2.3 GB: gzip members of one
// mebibyte of digits each, concatenated, after a header line. The line is refused at
// 64 MiB with the file, its number and the limit, by every data-file read.
TEST(FuzzFaults, GzipFileWithOneHugeLine)
{
    TempDir dir;
    const std::string path = dir.File("long.csv.gz");
    {
        const std::string header = "grp,year,resp\n";
        const std::string digits(1 << 20, '1');
        std::string member;
        for (const std::string* part : {&header, &digits}) {
            const std::string one = dir.File("member.gz");
            gzFile gz = gzopen(one.c_str(), "wb9");
            ASSERT_NE(gz, nullptr);
            gzwrite(gz, part->data(), static_cast<unsigned>(part->size()));
            ASSERT_EQ(gzclose(gz), Z_OK);
            member = bm_test::ReadAll(one);
            if (part == &header) {
                std::ofstream out(path, std::ios::binary);
                out << member;
            }
        }
        std::ofstream out(path, std::ios::binary | std::ios::app);
        for (int i = 0; i < 2200; ++i) out << member;
    }
    EXPECT_LT(std::filesystem::file_size(path), 10u << 20);

    EXPECT_EQ(bmFuzz::DataFileAt(path, 1, 1u << 31), 0);
    const std::string expected =
        "Line 2 of file '" + path + "' is longer than 67108864 bytes (64 MiB), the longest line a text file may hold.";
    bmSession s;
    BmString sMessage;
    const std::string thrown = MessageOf([&] {
        bmFuzz::DataSession(s, path, 1);
        bmReadData reader(&s, nullptr);
        reader.VerifyInputFile(&s, sMessage, nullptr);
    });
    const std::string said = thrown != "<no exception>" ? thrown : std::string(sMessage.GetCString());
    EXPECT_NE(said.find(expected), std::string::npos) << said;
}

// Found by the output-file fuzzer: a table record whose graph matrix has 2,147,483,647
// rows and no columns. No value is stored, so the size check passed, and the reader
// looped over the rows (seconds per record, a timeout over a file's records). The
// shape is kept and nothing is read.
TEST(FuzzFaults, TableMatrixOfRowsWithoutColumns)
{
    TempDir dir;
    const std::string path = dir.File("table.bin");
    {
        bmTable t;
        Matrix m(1, 1);
        m(1, 1) = 12345.678;
        t.SetGraphMatrix(m);
        BmIO_File f(path.c_str(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
        t.Write(&f);
        f.Close();
    }
    std::string bytes = bm_test::ReadAll(path);
    const std::string graph = bmtest::Bytes().i32(1).i32(1).f64(12345.678).b;
    const size_t at = bytes.find(graph);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, graph.size(), bmtest::Bytes().i32(0).i32(2147483647).b);
    bmtest::WriteBytes(path, bytes);
    {
        BmIO_File f(path.c_str(), BmIO_File::ModeRead);
        bmTable t;
        t.Read(&f, 5.02);
        EXPECT_EQ(t.GetGraphMatrix().Nrows(), 2147483647);
        EXPECT_EQ(t.GetGraphMatrix().Ncols(), 0);
    }
    // Through the fuzz target: the record kind 1 (a table) read as version 5.02.
    EXPECT_EQ(RunInput(TargetNamed("binary_records"), std::string(1, static_cast<char>(6 * 7 + 1)) + bytes), 0);
}

// The hostile workbooks that once exhausted memory or cut a row short, as inputs of
// the whole-file workbook target (first byte: the delimiter code, then the .xlsx):
// each must be converted whole or refused, never leave a NUL or a partial file.
TEST(FuzzFaults, HostileWorkbooksThroughTheWorkbookTarget)
{
    TempDir dir;
    const bmFuzz::Target target = TargetNamed("xlsx_file");
    ASSERT_NE(target, nullptr);
    const std::string workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const auto sheet = [](const std::string& data) {
        return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + data +
               "</sheetData></worksheet>";
    };
    std::string longFormatCells = "<row r=\"1\">";
    for (int c = 1; c <= 200; ++c) longFormatCells += "<c s=\"1\"><v>" + std::to_string(c) + "</v></c>";
    longFormatCells += "</row>";
    std::string emptyShared = "<sst>";
    for (int i = 0; i < 300000; ++i) emptyShared += "<si/>";
    emptyShared += "</sst>";
    const std::vector<std::vector<std::pair<std::string, std::string>>> packages = {
        // A NUL in the middle of a row's first cell.
        {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
         {"xl/worksheets/sheet1.xml",
          sheet("<row r=\"1\"><c t=\"inlineStr\"><is><t>cut_x0000_here</t></is></c><c><v>5</v></c></row>")}},
        // Number cells of "nan" and "inf".
        {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
         {"xl/worksheets/sheet1.xml", sheet("<row r=\"1\"><c><v>nan</v></c><c><v>inf</v></c></row>")}},
        // One number format of two million letters used by 200 cells.
        {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
         {"xl/styles.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"&quot;" +
                               std::string(2u << 20, 'x') + "&quot;0\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
                               "<xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", sheet(longFormatCells)}},
        // Many empty shared texts.
        {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels}, {"xl/sharedStrings.xml", emptyShared},
         {"xl/worksheets/sheet1.xml", sheet("<row r=\"1\"><c><v>1</v></c></row>")}},
    };
    for (size_t i = 0; i < packages.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = dir.File("hostile" + std::to_string(i) + ".xlsx");
        ASSERT_TRUE(bmFuzz::WriteZipPackage(path, packages[i]));
        EXPECT_EQ(RunInput(target, std::string(1, '\2') + bm_test::ReadAll(path)), 0);
    }
}

// The legacy workbooks written for the seeds hold every record kind of a number cell, both
// places of a small stream and both date systems: their cells show as a spreadsheet shows
// them (worked by hand: serial 43905 is 15 March 2020 counted from 1900, 16 March 2024 from
// 1904), through the own reader alone and through the whole conversion, where the value
// library gives the values and texts (it refuses a sheet with an embedded chart's records,
// and gives no value for a formula).
TEST(FuzzSeeds, LegacyWorkbookSeedsShowTheirCellsAsFormatted)
{
    struct Case {
        bool mini, date1904, chart;
        const char* date;
    };
    const Case cases[] = {{false, false, true, "3/15/2020"},
                          {false, false, false, "3/15/2020"},
                          {true, false, false, "3/15/2020"},
                          {true, true, false, "3/16/2024"}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mini " << c.mini << ", 1904 " << c.date1904 << ", chart " << c.chart);
        const std::string bytes = bmFuzz::LegacyWorkbook(c.mini, c.date1904, c.chart);
        EXPECT_EQ(bmReadExcel::LegacyNumberTexts(bytes, 100),
                  std::string("1\t1\t1,234.50\n1\t2\t12.5%\n2\t1\t2001\n2\t2\t") + c.date + "\n3\t1\t2.50\n");
        if (c.chart) continue;
        const std::string book = dir.Path() + "/seed.xls", text = dir.Path() + "/seed.txt";
        {
            std::ofstream out(book, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::filesystem::remove(text);
        bmSession s;
        s.SetInt(bmSession::DELIMITER, bmSession::DELIM_TAB);
        s.SetString(bmSession::STR_DATA_FILE, book.c_str());
        bmReadExcel reader(s);
        ASSERT_EQ(MessageOf([&] { reader.CreateTextFile(text.c_str()); }), "<no exception>");
        // The formula's cached number shows under its style; the formula with a text result
        // keeps no text in these records and is an empty cell.
        EXPECT_EQ(bm_test::ReadAll(text), std::string("1,234.50\t12.5%\n2001\t") + c.date + "\n2.50\t \n");
    }
    // Cut anywhere, the file is refused with a message, never read past its end.
    const std::string whole = bmFuzz::LegacyWorkbook(false, false, true);
    for (size_t n : {size_t{0}, size_t{8}, size_t{511}, size_t{512}, size_t{1024}, size_t{1600}, whole.size() - 1}) {
        SCOPED_TRACE(n);
        EXPECT_NE(MessageOf([&] { bmReadExcel::LegacyNumberTexts(whole.substr(0, n), 100); }), "<no exception>");
    }
    EXPECT_NE(MessageOf([&] { bmReadExcel::LegacyNumberTexts(whole, 2); }).find("more than the limit of 2 cells"),
              std::string::npos);
}
