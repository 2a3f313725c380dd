// Tests of the file-kind test by name: workbooks and gzip text in any letter case.
#include "foundation/BmFileKind.h"
#include "foundation/BmLineReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

// Checks how file names are classed by extension, then that the line reader applies the same rule
// when it opens a file. The second test compares a gzip file with its plain twin, line by line.
TEST(BmFileKind, ExtensionsMatchWhateverTheLetterCase)
{
    // The last extension decides, and it needs a name before it: "rates.xlsx.txt", "xlsx" and
    // ".xls" are no workbooks.
    struct Case {
        const char* name;
        bool workbook;
        bool gzip;
    } cases[] = {
        {"data.xlsx", true, false},
        {"DATA.XLSX", true, false},
        {"Data.Xls", true, false},
        {"/a/b.c/rates.XLS", true, false},
        {"rates.txt.gz", false, true},
        {"RATES.TXT.GZ", false, true},
        {"rates.Gz", false, true},
        {"rates.txt", false, false},
        {"xlsx", false, false},
        {".xls", false, false},
        {"rates.xlsx.txt", false, false},
        {"rates.gzip", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BmIsWorkbookFileName(c.name), c.workbook);
        EXPECT_EQ(BmIsGzipFileName(c.name), c.gzip);
    }
    EXPECT_FALSE(BmIsWorkbookFileName(nullptr));
    // A null or empty extension matches no name, so neither acts as a wildcard.
    EXPECT_FALSE(BmHasFileExtension("a.gz", nullptr));
    EXPECT_FALSE(BmHasFileExtension("a.gz", ""));
}

// A gzip file named in capitals is read through zlib, line for line as its plain form.
TEST(BmFileKind, TheLineReaderReadsACapitalGzipNameAsGzip)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bm_filekind_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path upper = dir / "LINES.TXT.GZ";
    std::filesystem::copy_file(std::string(BM_TEST_DATA_DIR) + "/lines.txt.gz", upper,
                               std::filesystem::copy_options::overwrite_existing);
    BmLineReader gz(upper.c_str());
    BmLineReader plain((std::string(BM_TEST_DATA_DIR) + "/lines.txt").c_str());
    EXPECT_TRUE(gz.GetIsGzip());
    BmString a, b;
    while (plain.ReadLine(a)) {
        ASSERT_TRUE(gz.ReadLine(b));
        EXPECT_EQ(std::string(a.GetCString()), std::string(b.GetCString()));
    }
    // The loop ends with the plain file, so this shows that the gzip file has no extra lines.
    EXPECT_FALSE(gz.ReadLine(b));
    std::filesystem::remove_all(dir);
}
