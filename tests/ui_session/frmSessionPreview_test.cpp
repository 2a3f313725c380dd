// Tests of the session window's preview grid, role lists, independent values and AAPC range controls.
#include "SessionTestSupport.h"

#include "foundation/BmFormat.h"
#include "session/bmAAPCRanges.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace bmSessionWindowTest;

namespace {

// Drives session windows over small data files the way a user would, then compares the grid, the
// lists and the stored session with known values. A test fills a bmSession, opens a window on it,
// changes controls and reads back through Cell and Header, which ask the grid's model for its
// display text and give an empty string for a position outside it. The prompter is installed
// before the window is built and, being declared earlier, outlives it, so messages raised while
// loading are caught too. Role positions in the session count from 1, while list indexes, grid
// columns and GetVar count from 0.
QString Cell(frmSession& w, int row, int column)
{
    return w.dgvPreview->model()->index(row, column).data().toString();
}

QString Header(frmSession& w, int column)
{
    return w.dgvPreview->model()->headerData(column, Qt::Horizontal).toString();
}

} // namespace

TEST(SessionWindowPreview, GridFollowsLinesHeaderAndDelimiter)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->show();
    // The grid opens with 20 lines although the file holds more data rows; the line list below
    // brings it down to 5.
    EXPECT_EQ(w->dgvPreview->model()->rowCount(), 20);
    EXPECT_EQ(w->dgvPreview->model()->columnCount(), 5);
    EXPECT_EQ(Header(*w, 2), QStringLiteral("Year"));
    EXPECT_EQ(Cell(*w, 0, 0), QStringLiteral("Colorectal cancer"));
    EXPECT_EQ(Cell(*w, 0, 3), QStringLiteral("108.214717"));
    // A role list has one entry per column and no blank entry: 5 columns give 5 entries.
    EXPECT_EQ(w->ddlStdErrorVariable->count(), 5);

    w->cmbPreviewLines->setCurrentIndex(0);  // "5"
    EXPECT_EQ(w->dgvPreview->model()->rowCount(), 5);

    // Without the header line the first line is a data row; a session keeps its names.
    w->chkHasColumnHeaders->setChecked(false);
    EXPECT_EQ(Cell(*w, 0, 0), QStringLiteral("Site"));
    EXPECT_EQ(Header(*w, 0), QStringLiteral("Site"));
    // The window has to be shown before the edits for this to hold, since changes made before the
    // first display do not mark it.
    EXPECT_TRUE(w->NeedsToBeSaved());

    // The comma splits nothing in this tab-delimited file: one column.
    w->chkHasColumnHeaders->setChecked(true);
    w->rdoComma->setChecked(true);
    EXPECT_EQ(w->dgvPreview->model()->columnCount(), 1);
    // The role lists are refilled from the new split, so they shrink along with the grid.
    EXPECT_EQ(w->ddlIndependentVariable->count(), 1);
}

TEST(SessionWindowPreview, RowLongerThanTheHeaderAddsAMissingHeaderColumn)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    FileSession(s, "longrow.csv", S::DELIM_COMMA);
    // Position 1 is the first column, which the list below reports as index 0.
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(S::VAR_RESPONSE, 2);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 2);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    s.SetInt(S::RATES_PER_N, 100000);
    auto w = Window(s);
    ASSERT_EQ(w->dgvPreview->model()->columnCount(), 3);
    // The column count follows the longest row, not the header: the third column exists because of
    // a data row and gets a placeholder name.
    EXPECT_EQ(Header(*w, 2), QStringLiteral("<MISSING HEADER>"));
    EXPECT_EQ(Cell(*w, 1, 2), QStringLiteral("9"));
    // The file still loads and can be previewed; the mismatch is reported through this flag.
    EXPECT_TRUE(w->DataFileProblem());
    // The unnamed third column is offered as a role like the other two.
    EXPECT_EQ(w->ddlCountVariable->count(), 3);
    EXPECT_EQ(w->ddlIndependentVariable->currentIndex(), 0);
}

TEST(SessionWindowPreview, ChoosingTheIndependentVariableReadsItsValues)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // The false leaves the independent variable unset, so the window opens with no values read and
    // the define button off.
    RatesSession(s, false);
    auto w = Window(s);
    w->show();
    EXPECT_FALSE(w->btnDefineIndVar->isEnabled());
    // Choosing an entry reads the file's distinct values and fills the range lists in the same
    // call, so the checks below need no further step.
    w->ddlIndependentVariable->setCurrentIndex(2);  // Year
    EXPECT_TRUE(w->btnDefineIndVar->isEnabled());
    ASSERT_EQ(w->GetIndependentValues().size(), 25u);
    // List index 2 is stored as position 3, and GetVar(2) below is that same column counted from
    // 0.
    EXPECT_EQ(w->GetSession()->GetBMVarPosition(S::VAR_INDEPENDENT), 3);
    const BmFormat* format = w->GetSession()->GetVar(2)->GetFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetDataType(), 'N');
    EXPECT_EQ(format->GetNumLines(), 25);
    // The range lists: "The last" 2 to 25, the other ranges every year.
    EXPECT_EQ(w->cmbEndRanges1->count(), 24);
    EXPECT_EQ(w->cmbEndRanges1->itemText(0), QStringLiteral("2"));
    EXPECT_EQ(w->cmbOthRange1Lower->count(), 25);
    EXPECT_EQ(w->edtFullRangeLower->text(), QStringLiteral("1997"));
    EXPECT_EQ(w->edtFullRangeUpper->text(), QStringLiteral("2021"));
    // The jump model needs at least seven values of the independent variable, and 25 are there.
    EXPECT_TRUE(w->rdoJumpCRModel->isEnabled());
    EXPECT_TRUE(w->NeedsToBeSaved());
}

TEST(SessionWindowPreview, AAPCRangesStoreAndLoad)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->chkFullRange->setChecked(true);
    w->chkEndRanges1->setChecked(true);
    // Entry i of this list stands for the last i + 2 values, so index 0 is the last 2 and index 8
    // below is the last 10.
    w->cmbEndRanges1->setCurrentIndex(0);  // the last 2: 2020 to 2021
    EXPECT_EQ(w->edtEndRanges1Lower->text(), QStringLiteral("2020"));
    EXPECT_EQ(w->edtEndRanges1Upper->text(), QStringLiteral("2021"));
    w->chkEndRanges2->setChecked(true);
    w->cmbEndRanges2->setCurrentIndex(8);  // the last 10: 2012 to 2021
    EXPECT_EQ(w->edtEndRanges2Lower->text(), QStringLiteral("2012"));
    w->chkOtherRange2->setChecked(true);
    // The lower and upper lists hold every year from 1997, so an index is the year less 1997: 3
    // gives 2000 and 13 gives 2010.
    w->cmbOthRange2Lower->setCurrentIndex(3);  // 2000
    w->cmbOthRange2Upper->setCurrentIndex(13); // 2010
    w->chkOtherRange3->setChecked(true);       // checked without choices: not stored
    // The ranges live in the controls until this call writes them to the session, so it must come
    // before GetAAPCRanges.
    ASSERT_TRUE(w->UpdateSession());
    const bmAAPCRanges* r = w->GetSession()->GetAAPCRanges();
    EXPECT_TRUE(r->GetFullRange());
    // "The last n" ranges are stored as their counts, 2 and 10, not as the years they cover.
    ASSERT_EQ(r->GetLastObsVector().GetNumElements(), 2u);
    EXPECT_EQ(r->GetLastObsVector().GetElement(0), 2);
    EXPECT_EQ(r->GetLastObsVector().GetElement(1), 10);
    ASSERT_EQ(r->GetStartRangeVector().GetNumElements(), 1u);
    // Start and end vectors run in parallel: element 0 of both together is the range 2000 to 2010.
    EXPECT_EQ(r->GetStartRangeVector().GetElement(0), 2000.0);
    EXPECT_EQ(r->GetEndRangeVector().GetElement(0), 2010.0);

    // A second window on the saved session shows that the stored form is enough to rebuild the
    // controls; the first window stays alive because it owns the access to that session.
    auto again = Window(*w->GetSession());
    EXPECT_TRUE(again->chkFullRange->isChecked());
    EXPECT_TRUE(again->chkEndRanges1->isChecked());
    EXPECT_EQ(again->cmbEndRanges1->currentText(), QStringLiteral("2"));
    EXPECT_EQ(again->cmbEndRanges2->currentText(), QStringLiteral("10"));
    EXPECT_TRUE(again->chkOtherRange1->isChecked());  // the one stored range comes back first
    EXPECT_EQ(again->cmbOthRange1Lower->currentText(), QStringLiteral("2000"));
    EXPECT_EQ(again->cmbOthRange1Upper->currentText(), QStringLiteral("2010"));
    EXPECT_FALSE(again->chkOtherRange2->isChecked());
    EXPECT_FALSE(again->chkOtherRange3->isChecked());
}

TEST(SessionWindowPreview, OtherIntervalNeedsItsName)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->show();
    w->cmbInterval->setCurrentIndex(3);
    EXPECT_TRUE(w->edtOtherInterval->isEnabled());
    // Clears earlier messages so that Last() can only be the refusal of the tab change.
    prompter.Clear();
    w->SetSessionTabs(frmSession::TAB_ADVANCED_ANALYSIS_TOOLS);
    // The refused change leaves the input area current, so the user stays where the missing name
    // can be typed.
    EXPECT_EQ(w->CurrentTab(), frmSession::TAB_INPUT_FILE);
    EXPECT_EQ(prompter.Last().text, QStringLiteral("Please define your Other Interval Type."));
    w->edtOtherInterval->setText(QStringLiteral("Week"));
    w->SetSessionTabs(frmSession::TAB_ADVANCED_ANALYSIS_TOOLS);
    EXPECT_EQ(w->CurrentTab(), frmSession::TAB_ADVANCED_ANALYSIS_TOOLS);
    w->cmbInterval->setCurrentIndex(1);
    EXPECT_FALSE(w->edtOtherInterval->isEnabled());
    // With another interval chosen, the label comes from that entry and the typed "Week" no longer
    // counts.
    EXPECT_EQ(w->GetIntervalName(frmSession::LABEL_AVERAGE), QStringLiteral("AMPC"));
}

// A cell or a header of megabytes was laid out at full length (minutes, gigabytes): the
// preview shows its first 256 characters and "…"; shorter texts stand whole.
TEST(SessionWindowPreview, LongCellsAndHeadersShowABoundedPrefix)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    // Declared before the session and the window, so the folder is removed after both are gone.
    QTemporaryDir dir;
    const QString file = dir.path() + "/long.csv";
    const std::string longHeader = "H" + std::string(299, 'h');
    const std::string longCell = std::string(1 << 20, 'L');
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the session reads it; binary mode keeps the line ends as written.
    std::ofstream(file.toStdString(), std::ios::binary)
        << "grp," + longHeader + ",rate\r\n" + longCell + ",2000,1.5\r\n" + std::string(256, 'a') + ",2001,2.5\r\n";
    bmSession s;
    s.SetString(S::STR_DATA_FILE, file.toUtf8().constData());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    // Reads the columns from the file, so the file name, delimiter and header setting must be in
    // place first and the role positions come after.
    s.CreateVariblesFromDataFile();
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 3);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
    auto w = Window(s);
    w->show();
    ASSERT_EQ(w->dgvPreview->model()->rowCount(), 2);
    const QString ellipsis(QChar(0x2026));
    // The limit is tested from both sides: 1,048,576 and 300 characters are cut to 256 plus the
    // ellipsis, while exactly 256 characters stay whole and get none.
    struct Case {
        QString shown;
        QString expected;
    } cases[] = {
        {Cell(*w, 0, 0), QString(256, 'L') + ellipsis},
        {Cell(*w, 1, 0), QString(256, 'a')},
        {Header(*w, 1), QString::fromStdString(longHeader.substr(0, 256)) + ellipsis},
        {Header(*w, 2), QStringLiteral("rate")},
    };
    for (const Case& c : cases) {
        // Shortens the trace, since the expected text may run to 257 characters.
        SCOPED_TRACE(c.expected.left(20).toStdString());
        EXPECT_EQ(c.shown, c.expected);
    }
    // The column is as wide as its shown text, not as its whole text.
    EXPECT_LT(w->dgvPreview->columnWidth(0), w->fontMetrics().horizontalAdvance(QString(400, 'L')));
}
