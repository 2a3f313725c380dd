// Tests of the variance-covariance matrix dialog: delimiter guess, preview headings and counts, validation as the run reads it.
#include "SessionTestSupport.h"
#include "platform/AnsweringPrompter.h"
#include "ui/session/dlgVarianceCovarianceMatrix.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using namespace bmSessionWindowTest;

QStringList Values(int n)
{
    QStringList v;
    for (int i = 0; i < n; ++i) v << QString::number(2001 + i);
    return v;
}

QString File(const char* name) { return QString::fromStdString(Data(name)); }

QString Head(const QTableWidget* g, Qt::Orientation o, int i)
{
    const QTableWidgetItem* item = o == Qt::Horizontal ? g->horizontalHeaderItem(i) : g->verticalHeaderItem(i);
    return item ? item->text() : QString();
}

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
    s.SetInt(S::VCM_DELIMITER, S::DELIM_COMMA);
    dlgVarianceCovarianceMatrix d(s, File("vcm10.txt"), Values(10));
    ASSERT_TRUE(d.Open());
    EXPECT_TRUE(d.rdoTab->isChecked());
    EXPECT_EQ(d.grdPreview->rowCount(), 10);
    EXPECT_EQ(d.grdPreview->columnCount(), 10);
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 0).toStdString(), "2001");
    EXPECT_EQ(Head(d.grdPreview, Qt::Vertical, 9).toStdString(), "2010");
    EXPECT_EQ(d.grdPreview->item(0, 0)->text().toStdString(), "2");
    EXPECT_EQ(d.grdPreview->item(0, 1)->text().toStdString(), "0.25");
    EXPECT_EQ(d.lblObservations->text().toStdString(), "10");
    EXPECT_EQ(d.lblRows->text().toStdString(), "10");
    EXPECT_EQ(d.grdPreview->columnWidth(0), d.grdPreview->columnWidth(9));
    EXPECT_TRUE(d.PressOk());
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
    s.SetInt(S::VCM_DELIMITER, S::DELIM_COMMA);
    dlgVarianceCovarianceMatrix d(s, File("vcm8.txt"), Values(10));
    ASSERT_TRUE(d.Open());
    EXPECT_EQ(d.grdPreview->columnCount(), 8);
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 0).toStdString(), "");
    prompter.ScriptButton(PromptCancel); // the warning dialog's Cancel
    EXPECT_FALSE(d.PressOk());
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().dialog.toStdString(), "dlgWarning");
    EXPECT_EQ(prompter.Last().title.toStdString(), "Valid File Needed!");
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
    prompter.ScriptFiles({File("vcm10.txt")});
    EXPECT_FALSE(d.PressOk());
    EXPECT_EQ(d.GetMatrixFilename(), File("vcm10.txt"));
    EXPECT_EQ(d.edtFile->text(), File("vcm10.txt"));
    EXPECT_EQ(d.grdPreview->columnCount(), 10);
    EXPECT_TRUE(d.PressOk());
}

TEST(dlgVarianceCovarianceMatrix, HeadersFromTheSessionFlags)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    s.SetBool(S::VCM_COLUMN_HEADERS, true);
    s.SetBool(S::VCM_ROW_HEADERS, true);
    dlgVarianceCovarianceMatrix d(s, File("vcm_headers.txt"), Values(3));
    ASSERT_TRUE(d.Open());
    EXPECT_TRUE(d.chkColumnHeaders->isChecked());
    EXPECT_EQ(d.grdPreview->rowCount(), 3);
    EXPECT_EQ(d.grdPreview->columnCount(), 3);
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 0).toStdString(), "a");
    EXPECT_EQ(Head(d.grdPreview, Qt::Horizontal, 2).toStdString(), "c");
    EXPECT_EQ(Head(d.grdPreview, Qt::Vertical, 1).toStdString(), "r2");
    EXPECT_EQ(d.grdPreview->item(0, 0)->text().toStdString(), "2");
    EXPECT_TRUE(d.PressOk());
    EXPECT_EQ(s.GetInt(S::VCM_DELIMITER), S::DELIM_COMMA);
    EXPECT_TRUE(s.GetBool(S::VCM_ROW_HEADERS));
}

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
    prompter.Clear();
    d2.BrowseTo(sMissing);
    EXPECT_EQ(prompter.Last().text, QStringLiteral("The selected file: ") + sMissing + QStringLiteral(" does not exist."));
    EXPECT_EQ(d2.GetMatrixFilename(), File("vcm10.txt"));
}

} // namespace
