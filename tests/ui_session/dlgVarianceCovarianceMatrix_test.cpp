// Tests of the variance-covariance matrix dialog: delimiter guess, preview headings and counts, validation as the run reads it.
#include "SessionTestSupport.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmVarCovMatrixFile.h"
#include "tests/support/BmTestSupport.h"
#include "ui/session/dlgVarianceCovarianceMatrix.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace bmSessionWindowTest;

// The tests drive the matrix dialog without a user: an installed prompter records each message and
// plays back scripted answers, while small helpers read the preview through its model. A typical
// case picks or writes a matrix file, sets options in a session, opens the dialog with the
// independent values, compares headings, cells, counts and widths, then presses OK, which
// validates the file and, if it passes, stores the options in the session. The number of values
// handed over is the size the matrix must have. Session flags are set before the dialog is built,
// and answers are scripted before the press that consumes them.
QStringList Values(int n)
{
    QStringList v;
    for (int i = 0; i < n; ++i) v << QString::number(2001 + i);
    return v;
}

// MissingFiles also passes a name with no file behind it, so this must keep building a path
// without requiring that the file exists.
QString File(const char* name) { return QString::fromStdString(Data(name)); }

// Reads the model, not the header widget, so a heading scrolled out of view can still be checked.
// Sections count from 0, and a section without heading data reads as an empty string, the same as
// an empty heading.
QString Head(const QTableView* g, Qt::Orientation o, int i) { return g->model()->headerData(i, o).toString(); }

// Row and column count from 0. A cell without data turns into an empty string, which is how the
// gap in a short row is compared.
std::string Cell(const QTableView* g, int r, int c)
{
    return g->model()->data(g->model()->index(r, c)).toString().toStdString();
}

// Counts the model's rows, so a line the dialog has taken as column headings is not among them.
int Rows(const QTableView* g) { return g->model()->rowCount(); }
int Columns(const QTableView* g) { return g->model()->columnCount(); }

// The guess is a static call on a path and gives the delimiter character itself, not one of the
// session's DELIM constants.
TEST(dlgVarianceCovarianceMatrix, DelimiterGuessedFromFirstLine)
{
    EXPECT_EQ(dlgVarianceCovarianceMatrix::GuessDelimiter(File("vcm10.txt")), '\t');
    EXPECT_EQ(dlgVarianceCovarianceMatrix::GuessDelimiter(File("vcm_headers.txt")), ',');
    // Comma-separated, but the first line holds a semicolon too.
    EXPECT_EQ(dlgVarianceCovarianceMatrix::GuessDelimiter(File("vcm_comma_semicolon.csv")), ';');
    EXPECT_EQ(dlgVarianceCovarianceMatrix::GuessDelimiter(File("space.txt")), ' ');
}

TEST(dlgVarianceCovarianceMatrix, SquareMatrixOfTheSeriesTakesTheValuesAsHeadings)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // Starts from a delimiter the file does not use, so that DELIM_TAB in the session after OK can
    // only have come from the dialog.
    s.SetInt(S::VCM_DELIMITER, S::DELIM_COMMA);
    // Ten values meet a 10 by 10 file, so the values head both sides: column 0 gets 2001 and row 9
    // gets 2001 + 9 = 2010.
    dlgVarianceCovarianceMatrix d(s, File("vcm10.txt"), Values(10));
    ASSERT_TRUE(d.Open());
    EXPECT_TRUE(d.rdoTab->isChecked());
    EXPECT_EQ(Rows(d.grdPreview), 10);
    EXPECT_EQ(Columns(d.grdPreview), 10);
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 0).toStdString(), "2001");
    EXPECT_EQ(Head(d.grdPreview, Qt::Vertical, 9).toStdString(), "2010");
    EXPECT_EQ(Cell(d.grdPreview, 0, 0), "2");
    EXPECT_EQ(Cell(d.grdPreview, 0, 1), "0.25");
    EXPECT_EQ(d.lblObservations->text().toStdString(), "10");
    EXPECT_EQ(d.lblRows->text().toStdString(), "10");
    EXPECT_EQ(d.grdPreview->columnWidth(0), d.grdPreview->columnWidth(9));
    EXPECT_TRUE(d.PressOk());
    // A matrix that passes is accepted silently; a single recorded prompt would mean a warning was
    // raised.
    EXPECT_EQ(prompter.Count(), 0u);
    EXPECT_EQ(s.GetInt(S::VCM_DELIMITER), S::DELIM_TAB);
    EXPECT_FALSE(s.GetBool(S::VCM_COLUMN_HEADERS));
    EXPECT_EQ(d.GetMatrixFilename(), File("vcm10.txt"));
}

TEST(dlgVarianceCovarianceMatrix, WrongShapeShowsEmptyHeadingsAndFailsOnOk)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // Serves as a marker: the file is previewed with another shape than required, and the failed
    // OK below must leave this setting as it is.
    s.SetInt(S::VCM_DELIMITER, S::DELIM_COMMA);
    dlgVarianceCovarianceMatrix d(s, File("vcm8.txt"), Values(10));
    ASSERT_TRUE(d.Open());
    EXPECT_EQ(Columns(d.grdPreview), 8);
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 0).toStdString(), "");
    // Has to be queued first, because the warning is raised and answered inside PressOk.
    prompter.ScriptButton(PromptCancel); // the warning dialog's Cancel
    EXPECT_FALSE(d.PressOk());
    // Ends the test here if nothing was recorded, since the lines below read the last prompt.
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().dialog.toStdString(), "dlgWarning");
    EXPECT_EQ(prompter.Last().title.toStdString(), "Valid File Needed!");
    // This sentence follows the complaint about columns and again the one about rows, so it is
    // built once and used twice. The text is compared character by character, double spaces
    // included.
    const std::string sCount = "There are 10 observations in the data file.  The Variance-Covariance Matrix file must "
                               "contain 10 rows  and 10 columns.\n";
    EXPECT_EQ(prompter.Last().text.toStdString(),
              "The Variance-Covariance Matrix file does not have 10 columns.\n\n" + sCount +
                  "The Variance-Covariance Matrix file does not have 10 rows.\n\n" + sCount +
                  "\nClick 'Browse' to provide vaild matrix file.");
    // Still open, with the old file and the session untouched.
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.GetMatrixFilename(), File("vcm8.txt"));
    EXPECT_EQ(s.GetInt(S::VCM_DELIMITER), S::DELIM_COMMA);

    // "Browse..." in the warning dialog browses; a matching file then passes.
    prompter.ScriptButton(PromptOk);
    // Two answers are now queued for one press: the warning's button, then the file the chooser
    // returns.
    prompter.ScriptFiles({File("vcm10.txt")});
    // Still false although the chosen file fits: browsing replaces the file and the preview but
    // does not accept the dialog. The new file is validated by the next press of OK.
    EXPECT_FALSE(d.PressOk());
    EXPECT_EQ(d.GetMatrixFilename(), File("vcm10.txt"));
    EXPECT_EQ(d.edtFile->text(), File("vcm10.txt"));
    EXPECT_EQ(Columns(d.grdPreview), 10);
    EXPECT_TRUE(d.PressOk());
}

TEST(dlgVarianceCovarianceMatrix, HeadersFromTheSessionFlags)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // Must precede the dialog's construction: its check boxes start from these flags, and the file
    // is split into headings and cells accordingly.
    s.SetBool(S::VCM_COLUMN_HEADERS, true);
    s.SetBool(S::VCM_ROW_HEADERS, true);
    dlgVarianceCovarianceMatrix d(s, File("vcm_headers.txt"), Values(3));
    ASSERT_TRUE(d.Open());
    EXPECT_TRUE(d.chkColumnHeaders->isChecked());
    // The heading row and heading column are left out of the counts, so the size compared with the
    // three values is that of the numbers alone.
    EXPECT_EQ(Rows(d.grdPreview), 3);
    EXPECT_EQ(Columns(d.grdPreview), 3);
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 0).toStdString(), "a");
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 2).toStdString(), "c");
    EXPECT_EQ(Head(d.grdPreview, Qt::Vertical, 1).toStdString(), "r2");
    EXPECT_EQ(Cell(d.grdPreview, 0, 0), "2");
    EXPECT_TRUE(d.PressOk());
    EXPECT_EQ(s.GetInt(S::VCM_DELIMITER), S::DELIM_COMMA);
    EXPECT_TRUE(s.GetBool(S::VCM_ROW_HEADERS));
}

// Each file must have the 3 by 3 shape, otherwise complaints about rows and columns would appear
// in the text instead of the reader's message. Cells in the messages count from 1, so (3, 3) is
// the last diagonal cell, and a zero there fails because the diagonal must be positive.
TEST(dlgVarianceCovarianceMatrix, ReaderMessagesOfBadMatrices)
{
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"vcm_asym.txt", "The Variance-Covariance Matrix is not symmetrical.\nCell (1, 3) does not equal cell (3, 1)\n"},
        {"vcm_text.txt",
         "The Variance-Covariance Matrix file contains a value in cell (2, 2) that is not a number.  Value: x\n"},
        {"vcm_diag.txt", "The Variance-Covariance Matrix file conatins a value in cell (3, 3) that is not positive.  All "
                         "values along the diagonal must be positive numbers. Value: 0.000000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new prompter for each case keeps the last prompt and any unused answer from carrying
        // over to the next file.
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        dlgVarianceCovarianceMatrix d(s, File(c.file), Values(3));
        ASSERT_TRUE(d.Open());
        prompter.ScriptButton(PromptCancel);
        EXPECT_FALSE(d.PressOk());
        EXPECT_EQ(prompter.Last().text.toStdString(),
                  std::string(c.message) + "\nClick 'Browse' to provide vaild matrix file.");
    }
}

// Covers two ways to a missing file. At opening there is nothing to fall back on, so Open fails;
// when browsing from a loaded matrix, the message is shorter and the earlier file stays selected.
TEST(dlgVarianceCovarianceMatrix, MissingFiles)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    const QString sMissing = File("no_such_matrix.txt");
    dlgVarianceCovarianceMatrix d(s, sMissing, Values(3));
    EXPECT_FALSE(d.Open());
    EXPECT_EQ(prompter.Last().title.toStdString(), "Warning!");
    EXPECT_EQ(prompter.Last().text, QStringLiteral("Could not load matrix.  The selected file: ") + sMissing +
                                        QStringLiteral(" does not exist."));
    // Pressing OK without a showing closes with Cancel.
    EXPECT_FALSE(d.PressOk());

    dlgVarianceCovarianceMatrix d2(s, File("vcm10.txt"), Values(10));
    ASSERT_TRUE(d2.Open());
    // Drops the messages of the first dialog, so the one read below can only come from BrowseTo.
    prompter.Clear();
    d2.BrowseTo(sMissing);
    EXPECT_EQ(prompter.Last().text, QStringLiteral("The selected file: ") + sMissing + QStringLiteral(" does not exist."));
    EXPECT_EQ(d2.GetMatrixFilename(), File("vcm10.txt"));
}

} // namespace

namespace {

// Every column's width, and the width a brute-force measure gives: the view's own size hint
// of every heading and of every cell (plus the grid line), the widest of them.
std::vector<int> Widths(const QTableView* g)
{
    std::vector<int> v;
    for (int c = 0; c < Columns(g); ++c) v.push_back(g->columnWidth(c));
    return v;
}

int WidestMeasured(const QTableView* g)
{
    int w = 0;
    // Only the horizontal headings count: row headings sit in a header of their own and take no
    // width from the columns.
    for (int c = 0; c < Columns(g); ++c) w = std::max(w, g->horizontalHeader()->sectionSizeHint(c));
    for (int r = 0; r < Rows(g); ++r)
        for (int c = 0; c < Columns(g); ++c)
            w = std::max(w, g->sizeHintForIndex(g->model()->index(r, c)).width() + (g->showGrid() ? 1 : 0));
    return w;
}

// The headings of one side, as a user reads them.
std::vector<std::string> Heads(const QTableView* g, Qt::Orientation o)
{
    std::vector<std::string> v;
    for (int i = 0; i < (o == Qt::Horizontal ? Columns(g) : Rows(g)); ++i) v.push_back(Head(g, o, i).toStdString());
    return v;
}

// Gives the cells row by row. Comparing the result with an expected table checks the shape as
// well, because vectors of different length are unequal.
std::vector<std::vector<std::string>> Grid(const QTableView* g)
{
    std::vector<std::vector<std::string>> v(static_cast<size_t>(Rows(g)));
    for (int r = 0; r < Rows(g); ++r)
        for (int c = 0; c < Columns(g); ++c) v[static_cast<size_t>(r)].push_back(Cell(g, r, c));
    return v;
}

} // namespace

// Files as users save them: the grid shows the cells, headings and counts a user expects
// (written out by hand), and OK gives the run reader's verdict and message.
TEST(dlgVarianceCovarianceMatrix, FilesAsUsersWriteThemPreviewCellByCell)
{
    using Strings = std::vector<std::string>;
    // The field n is the number of independent values, not the size of the file: crlf_off.txt has
    // n = 2 but a 3 by 3 grid, so its headings stay empty. The delimiter is the expected guess and
    // is never put into the session.
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        int n;
        bool bColumnHeaders, bRowHeaders;
        char cDelimiter;
        Strings columnHeads, rowHeads;
        std::vector<Strings> cells;
    };
    // The first row fixes the number of columns: in ragged.csv it has three cells, so "0.5,2" is
    // padded with an empty one and the 9 of the last row is dropped. Cells are shown as text, so
    // "2,5" keeps its comma. In bom.txt the literal is split after the mark because a hex escape
    // would otherwise swallow the digit 2 that follows.
    const Case cases[] = {
        {"spreadsheet export: CRLF, tabs, both headers", "crlf.txt", "obs\t2001\t2002\r\n2001\t2\t0.5\r\n2002\t0.5\t3\r\n",
         2, true, true, '\t', {"2001", "2002"}, {"2001", "2002"}, {{"2", "0.5"}, {"0.5", "3"}}},
        {"the same file with the headers off: the labels are cells, the headings empty", "crlf_off.txt",
         "obs\t2001\t2002\r\n2001\t2\t0.5\r\n2002\t0.5\t3\r\n", 2, false, false, '\t', {"", "", ""}, {"", "", ""},
         {{"obs", "2001", "2002"}, {"2001", "2", "0.5"}, {"2002", "0.5", "3"}}},
        {"header row only: its cells head the columns, the values head the rows only when square", "row_only.csv",
         "a,b\n2,0.5\n0.5,3\n", 2, true, false, ',', {"a", "b"}, {"2001", "2002"}, {{"2", "0.5"}, {"0.5", "3"}}},
        {"header row only, not square: empty row headings", "row_only3.csv", "a,b\n2,0.5\n0.5,3\n1,1\n", 2, true,
         false, ',', {"a", "b"}, {"", "", ""}, {{"2", "0.5"}, {"0.5", "3"}, {"1", "1"}}},
        {"header column only", "column_only.csv", "x,2,0.5\ny,0.5,3\n", 2, false, true, ',', {"2001", "2002"},
         {"x", "y"}, {{"2", "0.5"}, {"0.5", "3"}}},
        {"no headers, blanks, as large as the series: the independent values head both sides", "space.txt",
         "4 1 0\n1 4 1\n0 1 4\n", 3, false, false, ' ', {"2001", "2002", "2003"}, {"2001", "2002", "2003"},
         {{"4", "1", "0"}, {"1", "4", "1"}, {"0", "1", "4"}}},
        {"a ragged row: a short row shows empty cells, a long one no more than the first row's", "ragged.csv",
         "2,0.5,0.1\n0.5,2\n0.1,0.5,2,9\n", 3, false, false, ',', {"2001", "2002", "2003"}, {"2001", "2002", "2003"},
         {{"2", "0.5", "0.1"}, {"0.5", "2", ""}, {"0.1", "0.5", "2"}}},
        {"compressed, with both headers", "headers.txt.gz", ",a,b\nr1,2,0.25\nr2,0.25,2\n", 2, true, true, ',',
         {"a", "b"}, {"r1", "r2"}, {{"2", "0.25"}, {"0.25", "2"}}},
        {"semicolons with decimal commas: read at the semicolons", "comma.csv",
         "Jahr;2001;2002\n2001;2,5;0,25\n2002;0,25;3,5\n", 2, true, true, ';', {"2001", "2002"}, {"2001", "2002"},
         {{"2,5", "0,25"}, {"0,25", "3,5"}}},
        {"byte-order mark, blank lines, a delimiter at a row's end, spaces before cells", "bom.txt",
         "\xEF\xBB\xBF" "2,  1\n\n1, 2,\n\n", 2, false, false, ',', {"2001", "2002"}, {"2001", "2002"},
         {{"2", "1"}, {"1", "2"}}},
        {"old Mac line ends", "mac.txt", "2\t1\r1\t2\r", 2, false, false, '\t', {"2001", "2002"}, {"2001", "2002"},
         {{"2", "1"}, {"1", "2"}}},
    };
    bm_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sFile = QString::fromStdString(dir.Write(c.file, c.bytes));
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        s.SetBool(S::VCM_COLUMN_HEADERS, c.bColumnHeaders);
        s.SetBool(S::VCM_ROW_HEADERS, c.bRowHeaders);
        dlgVarianceCovarianceMatrix d(s, sFile, Values(c.n));
        ASSERT_TRUE(d.Open());
        EXPECT_EQ(prompter.Count(), 0u);
        // Anything but tab, comma or semicolon falls through to the blank's button, so a new case
        // with another delimiter needs a branch here.
        const QRadioButton* expected = c.cDelimiter == '\t'  ? d.rdoTab
                                       : c.cDelimiter == ',' ? d.rdoComma
                                       : c.cDelimiter == ';' ? d.rdoSemiColon
                                                             : d.rdoSpace;
        EXPECT_TRUE(expected->isChecked());
        EXPECT_EQ(Grid(d.grdPreview), c.cells);
        EXPECT_EQ(Heads(d.grdPreview, Qt::Horizontal), c.columnHeads);
        EXPECT_EQ(Heads(d.grdPreview, Qt::Vertical), c.rowHeads);
        // The expected counts come from the table of cells; front() requires that each case lists
        // at least one row.
        EXPECT_EQ(d.lblRows->text().toStdString(), std::to_string(c.cells.size()));
        EXPECT_EQ(d.lblColumns->text().toStdString(), std::to_string(c.cells.front().size()));
        const std::vector<int> vWidths = Widths(d.grdPreview);
        // Repeats the measured width once per column, so a single comparison checks that the
        // columns are equal and that their common width is the right one.
        EXPECT_EQ(vWidths, std::vector<int>(vWidths.size(), WidestMeasured(d.grdPreview)));

        // OK: the verdict and message of the run's reader over the same file and options.
        bmTextMatrix matrix;
        BmString sMessage;
        // The reader gets the guessed delimiter, the same flags and the session's number
        // separators, so the expected verdict need not be written into the table. The temporary
        // string behind c_str() lives until the call returns.
        const bool bValid = LoadVarianceCovarianceMatrix(matrix, sMessage, sFile.toStdString().c_str(), c.cDelimiter, c.n,
                                                         c.bColumnHeaders, c.bRowHeaders, s.GetThousandSeparatorChar(),
                                                         s.GetDecimalSeparatorChar());
        // Queued for valid files too, where it stays unused; the prompter ends with the case, so
        // the leftover answer reaches no other.
        prompter.ScriptButton(PromptCancel);
        EXPECT_EQ(d.PressOk(), bValid);
        if (bValid) {
            EXPECT_EQ(prompter.Count(), 0u);
        } else {
            ASSERT_EQ(prompter.Count(), 1u);
            EXPECT_EQ(prompter.Last().text.toStdString(),
                      std::string(sMessage.GetCString()) + "\nClick 'Browse' to provide vaild matrix file.");
        }
    }
}

// Every column takes the width of the widest heading or cell, as the view measures each one;
// for the committed files that is what the view's own resize to contents gives.
TEST(dlgVarianceCovarianceMatrix, EveryColumnTakesTheWidthOfTheWidestCell)
{
    // One flag switches both headings on. With it, the file "year,a very long heading of a column"
    // over "1,2" leaves a single cell, 2, whose column must be as wide as its heading.
    struct Case {
        const char* name;
        std::string bytes;
        bool bHeaders;
    };
    const Case cases[] = {
        {"kerned capitals beside narrow letters", "AVAV,To,iiiiiiiiii\nTo,WA,Ty\niiiiiiiiii,Ty,LT\n", false},
        {"a heading wider than every cell", "year,a very long heading of a column\n1,2\n", true},
        {"letters outside ASCII", "Größe,é\né,ÄÖÜ ÄÖÜ\n", false},
        {"spaces after a cell's text", "1.5     ,2\n2,1.5\n", false},
        {"a tab inside a cell of a blank-delimited file", "1\t2 3\n4 5\n", false},
        {"numbers as packages write them", "-0.12345678,1.11111111\n1.11111111,-1.5e-08\n", false},
        {"empty cells only", ",\n,\n", false},
    };
    bm_test::TempDir dir;
    int iFile = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter rises before use, giving widths1.csv, widths2.csv and so on, a separate file
        // for each case.
        const QString sFile = QString::fromStdString(dir.Write("widths" + std::to_string(++iFile) + ".csv", c.bytes));
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        s.SetBool(S::VCM_COLUMN_HEADERS, c.bHeaders);
        s.SetBool(S::VCM_ROW_HEADERS, c.bHeaders);
        dlgVarianceCovarianceMatrix d(s, sFile, Values(2));
        ASSERT_TRUE(d.Open());
        const std::vector<int> vWidths = Widths(d.grdPreview);
        EXPECT_EQ(vWidths, std::vector<int>(vWidths.size(), WidestMeasured(d.grdPreview)));
    }
    // OK is not pressed here, so files of another size than the ten values serve as well: only the
    // widths of the preview matter.
    for (const char* file : {"vcm10.txt", "vcm8.txt", "vcm25.txt", "vcm_headers.txt", "vcm_asym.txt"}) {
        SCOPED_TRACE(file);
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        // The conversion to std::string makes this a comparison of text; two plain char pointers
        // would be compared by address.
        s.SetBool(S::VCM_COLUMN_HEADERS, std::string(file) == "vcm_headers.txt");
        s.SetBool(S::VCM_ROW_HEADERS, std::string(file) == "vcm_headers.txt");
        dlgVarianceCovarianceMatrix d(s, File(file), Values(10));
        ASSERT_TRUE(d.Open());
        // Taken before the view's own resize, which overwrites the widths the dialog has set.
        const std::vector<int> vWidths = Widths(d.grdPreview);
        d.grdPreview->resizeColumnsToContents();
        const std::vector<int> vOwn = Widths(d.grdPreview);
        // The view fits each column by itself, while the dialog gives all columns one width, so
        // the widest of the view's results is the one expected throughout.
        EXPECT_EQ(vWidths, std::vector<int>(vWidths.size(), *std::max_element(vOwn.begin(), vOwn.end())));
    }
}

// A large matrix previews whole: the counts, the cells at its corners, the file's headings,
// one width for every column. The widest cell lies beyond the first thousand rows, where the
// view's own resize to contents stops looking.
TEST(dlgVarianceCovarianceMatrix, LargeMatrixPreviewsWhole)
{
    // The row counts from 1 like the loop that writes the file, so 1100 marks the last diagonal
    // cell, at model index 1099.
    struct Case {
        int n;
        int iWidestRow; // 0: none wider than the others
    };
    bm_test::TempDir dir;
    for (const Case& c : {Case{400, 0}, Case{1100, 1100}}) {
        SCOPED_TRACE(c.n);
        const int n = c.n;
        // Header row and column; cell (i, j) is 1/(1+|i-j|) with four decimals, the diagonal 2.
        std::string text = "obs";
        for (int j = 1; j <= n; ++j) text += "\t" + std::to_string(1000 + j);
        text += "\r\n";
        for (int i = 1; i <= n; ++i) {
            text += std::to_string(1000 + i);
            for (int j = 1; j <= n; ++j) {
                char cell[40];
                // The long form is the same number 2 with more zeros: it widens the cell but
                // leaves the matrix valid. Off the diagonal the value depends only on the
                // distance, as in 1/(1+1) = 0.5000 for neighbours, so the matrix is symmetric and
                // OK can pass at the end.
                if (i == j) std::snprintf(cell, sizeof cell, "\t%s", i == c.iWidestRow ? "2.00000000000000000000" : "2");
                else std::snprintf(cell, sizeof cell, "\t%.4f", 1.0 / (1.0 + std::abs(i - j)));
                text += cell;
            }
            text += "\r\n";
        }
        const QString sFile = QString::fromStdString(dir.Write("large" + std::to_string(n) + ".txt", text));
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        s.SetBool(S::VCM_COLUMN_HEADERS, true);
        s.SetBool(S::VCM_ROW_HEADERS, true);
        dlgVarianceCovarianceMatrix d(s, sFile, Values(n));
        ASSERT_TRUE(d.Open());
        // The checks below index up to n - 1, so a wrong size has to stop the test here.
        ASSERT_EQ(Rows(d.grdPreview), n);
        ASSERT_EQ(Columns(d.grdPreview), n);
        EXPECT_EQ(d.lblRows->text().toStdString(), std::to_string(n));
        EXPECT_EQ(d.lblColumns->text().toStdString(), std::to_string(n));
        EXPECT_EQ(Cell(d.grdPreview, 0, 0), "2");
        EXPECT_EQ(Cell(d.grdPreview, 0, 1), "0.5000");
        // The corners lie n - 1 apart, which makes the divisor exactly n; with four decimals
        // 1/1100 = 0.00090909 is written as 0.0009.
        const std::string sCorner = n == 400 ? "0.0025" : "0.0009"; // 1/400, 1/1100
        EXPECT_EQ(Cell(d.grdPreview, 0, n - 1), sCorner);
        EXPECT_EQ(Cell(d.grdPreview, n - 1, 0), sCorner);
        EXPECT_EQ(Cell(d.grdPreview, n - 1, n - 1), c.iWidestRow == n ? "2.00000000000000000000" : "2");
        EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 0).toStdString(), "1001");
        EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, n - 1).toStdString(), std::to_string(1000 + n));
        EXPECT_EQ(Head(d.grdPreview, Qt::Vertical, n - 1).toStdString(), std::to_string(1000 + n));
        const std::vector<int> vWidths = Widths(d.grdPreview);
        // Measuring each of 1,210,000 cells takes seconds: there the widest is known.
        const int iWidest = c.iWidestRow == 0
                                ? WidestMeasured(d.grdPreview)
                                : d.grdPreview->sizeHintForIndex(d.grdPreview->model()->index(n - 1, n - 1)).width() + 1;
        EXPECT_EQ(vWidths, std::vector<int>(vWidths.size(), iWidest));

        // A user goes to the last cell with Ctrl+End: it is scrolled into view and shows its text.
        d.show();
        // Lets the view be laid out before the key arrives; scrolling and visualRect depend on the
        // viewport's real size.
        QApplication::processEvents();
        d.grdPreview->setFocus();
        QTest::keyClick(d.grdPreview, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        const QModelIndex last = d.grdPreview->currentIndex();
        EXPECT_EQ(last.row(), n - 1);
        EXPECT_EQ(last.column(), n - 1);
        // Asks for an overlap only, so a last cell that is partly cut off still counts as scrolled
        // into view.
        EXPECT_TRUE(d.grdPreview->viewport()->rect().intersects(d.grdPreview->visualRect(last)));
        EXPECT_EQ(last.data().toString().toStdString(), c.iWidestRow == n ? "2.00000000000000000000" : "2");
        EXPECT_TRUE(d.PressOk());
    }
}

// The preview is read-only: a double click or typing over a cell opens no editor.
TEST(dlgVarianceCovarianceMatrix, PreviewCellsCannotBeEdited)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    dlgVarianceCovarianceMatrix d(s, File("vcm10.txt"), Values(10));
    // Shown as a window instead of through Open(), because the clicks below are aimed at
    // coordinates that only a laid-out view can give.
    d.show();
    QApplication::processEvents();
    const QModelIndex cell = d.grdPreview->model()->index(1, 2);
    const QPoint centre = d.grdPreview->visualRect(cell).center();
    // Sent to the viewport, not the table: visualRect gives viewport coordinates, and the headings
    // shift those of the table itself.
    QTest::mouseClick(d.grdPreview->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(d.grdPreview->viewport(), Qt::LeftButton, {}, centre);
    // Proves that the clicks hit the intended cell; without it, a missed click would also leave no
    // editor open and the test would pass for nothing.
    EXPECT_EQ(d.grdPreview->currentIndex(), cell);
    // F2 and plain typing are the keyboard's ways to start editing in a Qt item view, tried after
    // the double click.
    QTest::keyClick(d.grdPreview, Qt::Key_F2);
    QTest::keyClicks(d.grdPreview, "9");
    QApplication::processEvents();
    // An editor for a text cell would be a line edit somewhere below the view; findChildren
    // searches all levels, the viewport's children included.
    EXPECT_EQ(d.grdPreview->findChildren<QLineEdit*>().size(), 0);
    EXPECT_EQ(Cell(d.grdPreview, 1, 2), "0.25");
    // The model itself must refuse editing, so that the cells stay read-only whatever edit
    // triggers the view is given.
    EXPECT_FALSE(d.grdPreview->model()->flags(cell) & Qt::ItemIsEditable);
}
