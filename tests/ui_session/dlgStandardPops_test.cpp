// Tests of the standard populations dialog over the shipped files and over a test folder with missing and mismatching files.
#include "SessionTestSupport.h"
#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "platform/NetworkStatus.h"
#include "ui/session/dlgStandardPops.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A cell without an item reads as empty text, so a missing cell fails the comparison instead of
// crashing the test.
QString Cell(const QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }

// WriteOnly empties an existing file first, which lets a test replace its file by a second call.
// The file is closed when f goes out of scope, so the text is on disk when the caller goes on.
// ASSERT_TRUE requires the void return type and leaves only this function.
void Write(const QString& path, const char* text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(dlgStandardPops, ShippedFilesListedAndPreviewed)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    dlgStandardPops d({"Year", "StdPop"});
    // The folder is printed on failure, to show where the dialog looked for the files.
    ASSERT_EQ(d.lstFiles->count(), 10) << d.DefaultFolder().toStdString();
    EXPECT_EQ(prompter.Count(), 0u);
    EXPECT_EQ(d.lstFiles->item(0)->text().toStdString(), "2000 U.S.Std Million (19 age groups)");
    EXPECT_EQ(d.cmbColumns->count(), 2);
    // No column is chosen in advance; the user has to pick one.
    EXPECT_EQ(d.cmbColumns->currentIndex(), -1);

    // 2000 U.S. Std Million, 19 groups: 13,818 at age 0 and 55,317 at 1-4 (values of the
    // published table); 85+ last.
    d.ChooseFile(0);
    ASSERT_EQ(d.grdPreview->rowCount(), 19);
    EXPECT_EQ(Cell(d.grdPreview, 0, 0).toStdString(), "0 years");
    EXPECT_EQ(Cell(d.grdPreview, 0, 1).toStdString(), "13,818");
    EXPECT_EQ(Cell(d.grdPreview, 1, 0).toStdString(), "1-4 years");
    EXPECT_EQ(Cell(d.grdPreview, 1, 1).toStdString(), "55,317");
    EXPECT_EQ(Cell(d.grdPreview, 18, 0).toStdString(), "85+ years");
    // The 2000 U.S. Std Population in 18 groups starts at 0-4 years with 18,986,520.
    d.ChooseFile(6);
    ASSERT_EQ(d.grdPreview->rowCount(), 18);
    EXPECT_EQ(Cell(d.grdPreview, 0, 0).toStdString(), "0-4 years");
    EXPECT_EQ(Cell(d.grdPreview, 0, 1).toStdString(), "18,986,520");
    EXPECT_EQ(Cell(d.grdPreview, 1, 0).toStdString(), "5-9 years");
    // Choosing a column clears the list and the preview.
    d.ChooseColumn(1);
    // The preview shown until now had 18 rows, so zero proves that it was cleared.
    EXPECT_EQ(d.grdPreview->rowCount(), 0);
    EXPECT_EQ(d.lstFiles->currentRow(), -1);
    EXPECT_EQ(prompter.Count(), 0u);
}

TEST(dlgStandardPops, NumberTextAndAgeGroups)
{
    // Commas are set from the right, and a full group at the front gets none before it: "123456"
    // becomes "123,456", and "999" stays as it is.
    EXPECT_EQ(dlgStandardPops::WithThousands("1234567").toStdString(), "1,234,567");
    EXPECT_EQ(dlgStandardPops::WithThousands("999").toStdString(), "999");
    EXPECT_EQ(dlgStandardPops::WithThousands("123456").toStdString(), "123,456");
    EXPECT_EQ(dlgStandardPops::WithThousands("1000").toStdString(), "1,000");
    // The first argument decides how the codes are counted. For 0 and 4, age 0 stands alone, so
    // code 1 is 1-4 years and code 2 is 5-9. For 5 and 9, code 1 is 0-4 years, and code 17 starts
    // at 5 * 16 = 80.
    EXPECT_EQ(dlgStandardPops::AgeGroupName(0, 2).toStdString(), "5-9 years");
    EXPECT_EQ(dlgStandardPops::AgeGroupName(9, 17).toStdString(), "80-84 years");
    EXPECT_EQ(dlgStandardPops::AgeGroupName(4, 1).toStdString(), "1-4 years");
    EXPECT_EQ(dlgStandardPops::AgeGroupName(5, 1).toStdString(), "0-4 years");
}

TEST(dlgStandardPops, TestFolderWithMissingAndMismatchingFiles)
{
    QTemporaryDir dir;
    const QString shipped = dlgStandardPops::DefaultFolder();
    // Only the five 18-group files, one of them changed.
    for (const char* name : {"US_Std_Million_2000_18AG.txt", "US_Std_Population_2000_18AG.txt",
                             "Canadian_Std_Population_2011_18AG.txt", "European_Std_Million_2011_2030_18AG.txt"})
        ASSERT_TRUE(QFile::copy(shipped + "/" + name, dir.path() + "/" + name));
    Write(dir.path() + "/World_Std_Million_2000_2025_18AG.txt",
          "Standard\tAgeGroup\tPopulation\n009\t1\t1234567\n009\t2\t999\n010\t3\t5\n009\t4\t7\n");
    {
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        dlgStandardPops d({}, dir.path());
        ASSERT_EQ(d.lstFiles->count(), 5);
        // Files keep their place in the full list of ten even when others are missing: list row 0
        // is file 5 here. The grouping by age depends on that number, so a renumbering would give
        // wrong age names.
        EXPECT_EQ(d.ListRows(), (std::vector<int>{5, 6, 7, 8, 9}));
        // Five files are missing, but they are reported together in one message.
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title.toStdString(), "Warning!");
        EXPECT_EQ(prompter.Last().text.toStdString(),
                  "Some of the Standard Populations files were not found.  You can re-download them next time you are "
                  "connected to the internet.");
        // Stops before row 4, the changed file, which is tested on its own below.
        for (int i = 0; i < 4; ++i) {
            d.ChooseFile(i);
            EXPECT_EQ(d.grdPreview->rowCount(), 18);
            EXPECT_EQ(Cell(d.grdPreview, 0, 0).toStdString(), "0-4 years");
        }
        // The third data line carries another standard's code.
        prompter.Clear();
        d.lstFiles->setCurrentRow(4);
        // The list was cleared of the message about missing files, so this one comes from reading
        // the chosen file.
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().text.toStdString(),
                  "There was something wrong with the Standard Populations file you selected.  You can re-download them "
                  "next time you are connected to the internet.");
        // The two good lines before the bad one are not shown either: a mismatch discards the
        // whole file and drops the selection.
        EXPECT_EQ(d.grdPreview->rowCount(), 0);
        EXPECT_EQ(d.lstFiles->currentRow(), -1);
    }
    // Its first two lines before the bad one: 1,234,567 and 999.
    Write(dir.path() + "/World_Std_Million_2000_2025_18AG.txt",
          "Standard\tAgeGroup\tPopulation\n009\t1\t1234567\n009\t2\t999\n\n009\t3\t5\n");
    {
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        dlgStandardPops d({}, dir.path());
        // Position 4 in the shortened list, which is file 9 of the full one.
        d.ChooseFile(4);
        ASSERT_EQ(d.grdPreview->rowCount(), 2); // up to the empty line
        EXPECT_EQ(Cell(d.grdPreview, 0, 1).toStdString(), "1,234,567");
        EXPECT_EQ(Cell(d.grdPreview, 1, 1).toStdString(), "999");
        EXPECT_EQ(prompter.Count(), 1u); // the missing files only
    }
    // With a network and a site to download from, a question (whose answer changes nothing).
    FixedNetworkStatus online(true);
    ScopedNetworkStatus net(online);
    // Set before the dialog is built, because the constructor already looks for the files and asks
    // its question.
    bmRegistry().SetLocation(bmRegistry::DownloadPage, BmString("https://downloads.example.org/"));
    {
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        // Scripted first for the same reason: the question is answered while the dialog is being
        // constructed.
        prompter.ScriptButton(PromptYes);
        dlgStandardPops d({}, dir.path());
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().text.toStdString(),
                  "Some of the Standard Populations files were not found.  Would you like to re-download them?");
        EXPECT_EQ(prompter.Last().buttons, PromptYes | PromptNo);
        // Even after Yes the list holds just the five files found in the folder.
        EXPECT_EQ(d.lstFiles->count(), 5);
    }
    // The setting outlives the bmRegistry object that wrote it, so it is emptied here to keep it
    // from reaching later tests.
    bmRegistry().SetLocation(bmRegistry::DownloadPage, BmString(""));
}

} // namespace
