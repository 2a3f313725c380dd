// The cohort error list (its layout rules, counts, answers) and the cohort error dialog of the session check.
#include "ui/run/dlgCohortDataError.h"
#include "ui/run/frmCohortErrorList.h"

#include "UiRunTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace {

using ui_run_test::Scope;

// Drives the two windows that list cohort problems and reads their real widgets back:
// frmCohortErrorList, which asks whether to go on, and dlgCohortDataError, whose Close button
// gives a rejection. This helper turns each pair into a two-column row, cohort first and message
// second, the form in which SetData and Ask take their errors. A modal dialog is answered in one
// of two ways: by a button click queued before exec(), or by an answer scripted in the Scope's
// prompter before Ask is called.
bmReadData::bmCohortErrorList table(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    bmReadData::bmCohortErrorList t;
    for (const auto& [a, b] : rows) {
        BmVector<BmString> row;
        row.AddElement(BmString(a));
        row.AddElement(BmString(b));
        t.AddElement(row);
    }
    return t;
}

// Checks the pure arithmetic of ComputeLayout without building a window. With one grid at factor
// 1: 80 + 150 + 6 = 236 for the first count label, 236 + 19 = 255 for the second, 255 + 16 + 6 =
// 277 for the buttons and 277 + 71 = 348 for the height.
TEST(frmCohortErrorList, LayoutRulesAsATable)
{
    // Hand-computed from the rules: grids from y = 80, each 150 high, 6 x factor apart; the
    // count labels at y x factor and 19 below; the buttons a label height (16) + 6 x factor
    // below the second; the height the buttons' top + 71 x factor.
    struct Case {
        bool bGeneral, bCohort;
        double dFactor;
        // A zero for a grid's y means that the grid is absent in that case; the loop does not
        // compare it.
        int iGeneralY, iCohortY, iCountY, iErrorY, iButtonY, iHeight, iWidth;
    } cases[] = {
        {true, false, 1.0, 80, 0, 236, 255, 277, 348, 640},
        {false, true, 1.0, 0, 80, 236, 255, 277, 348, 640},
        {true, true, 1.0, 80, 236, 392, 411, 433, 504, 640},
        {false, false, 1.0, 0, 0, 80, 99, 121, 192, 640},
        // 80 + 150 + 9 = 239; 239 x 1.5 = 358.5 -> 359; 359 + 19 + 16 + 9 = 403; + 106.5 -> 510.
        {false, true, 1.5, 0, 80, 359, 378, 403, 510, 960},
        // 80, 80 + 159 = 239 -> 239, 239 + 159 = 398; 398 x 1.5 = 597.
        {true, true, 1.5, 80, 239, 597, 616, 641, 748, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bGeneral << c.bCohort << " x" << c.dFactor);
        // Both grids are passed as 150 high even when absent, so the flags alone must decide
        // whether a height counts. The grids' y values come back unscaled (239 at factor 1.5),
        // while the count label's y and the width are multiplied: 640 x 1.5 = 960.
        const auto l = frmCohortErrorList::ComputeLayout(c.bGeneral, 150, c.bCohort, 150, 80, 640, c.dFactor);
        EXPECT_EQ(l.bGeneral, c.bGeneral);
        EXPECT_EQ(l.bCohort, c.bCohort);
        // The y of an absent grid is left open, so a layout may return anything there.
        if (c.bGeneral) {
            EXPECT_EQ(l.iGeneralY, c.iGeneralY);
        }
        if (c.bCohort) {
            EXPECT_EQ(l.iCohortY, c.iCohortY);
        }
        EXPECT_EQ(l.iCountY, c.iCountY);
        EXPECT_EQ(l.iErrorCountY, c.iErrorY);
        EXPECT_EQ(l.iButtonY, c.iButtonY);
        EXPECT_EQ(l.iHeight, c.iHeight);
        EXPECT_EQ(l.iWidth, c.iWidth);
    }
}

TEST(frmCohortErrorList, OnlyGeneralErrorsShowOnlyTheGeneralGridAndTheCountsReadTheCohortTotals)
{
    frmCohortErrorList dialog(1.0);
    bmReadData::bmCohortErrorList none;
    // The total of 7 is passed separately because it counts the cohorts examined, which an empty
    // error list cannot tell.
    dialog.SetData(none, 7);
    dialog.SetGeneralError(table({{"Data File", "The header line holds a duplicated name."}}));
    dialog.SetSessionRunInfo("Bendmark Session - a.bms", 3);
    // A child widget's isVisible() is false until its window is shown, so the grid checks below
    // mean something only after this call.
    dialog.show();
    EXPECT_TRUE(dialog.GeneralGrid()->isVisible());
    EXPECT_FALSE(dialog.CohortGrid()->isVisible());
    EXPECT_EQ(dialog.NumberOfCohortsLabel()->text().toStdString(), "Total number of cohorts:  7");
    // The general error set above is not a cohort's, so the count stays 0 although one row is on
    // display.
    EXPECT_EQ(dialog.NumCohortErrorsLabel()->text().toStdString(), "Number of cohorts with one or more issues:  0");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Warning!!  Bendmark Session - a.bms Job-3");
    // The same 277 as in the one-grid case of the layout table, now read from the built window.
    EXPECT_EQ(dialog.GetButtonTop(), 277);
    // The grid opens with no row selected.
    EXPECT_FALSE(dialog.GeneralGrid()->selectionModel()->hasSelection());
    dialog.SetVerifyMessage();
    EXPECT_EQ(dialog.SecondLine()->text().toStdString(),
              "execute the session, please press the Ok button.  Otherwise, please press the Cancel button.");
}

TEST(frmCohortErrorList, CohortRowsConsumeTheTableAndALongListScrolls)
{
    frmCohortErrorList dialog(1.0);
    bmReadData::bmCohortErrorList t;
    // Forty one-line rows are far more than a grid of fixed height can display, which forces the
    // scroll bar.
    for (int i = 0; i < 40; ++i) {
        BmVector<BmString> row;
        row.AddElement(BmString(("Group " + std::to_string(i + 1)).c_str()));
        row.AddElement(BmString("Standard error <= 0 in the last year."));
        t.AddElement(row);
    }
    dialog.SetData(t, 50);
    // SetData takes the rows out of the caller's list. Whoever needs them afterwards must copy
    // them first.
    EXPECT_EQ(t.GetNumElements(), 0u);
    dialog.show();
    // Stops the test on a wrong count, because the lookup of row 39 below relies on it.
    ASSERT_EQ(dialog.CohortGrid()->model()->rowCount(), 40);
    EXPECT_EQ(dialog.CohortGrid()->model()->index(39, 0).data().toString().toStdString(), "Group 40");
    // Each group has one message here, so rows and cohorts agree at 40; the next test separates
    // the two.
    EXPECT_EQ(dialog.NumCohortErrorsLabel()->text().toStdString(), "Number of cohorts with one or more issues:  40");
    // The height does not grow with the rows; the surplus goes to the scroll bar.
    EXPECT_EQ(dialog.CohortGrid()->height(), frmCohortErrorList::kGridHeight);
    // The scroll range may be set only when the view handles its pending layout, so the event loop
    // is pumped for up to 10 seconds. A maximum above 0 means that the content exceeds the
    // viewport.
    EXPECT_TRUE(ui_run_test::WaitFor([&] { return dialog.CohortGrid()->verticalScrollBar()->maximum() > 0; }, 10));
}

// A cohort with many issues, as the data check reports it (one text, a message a line): every
// message is a row of its own beside its cohort, and the last is scrolled into sight readable.
TEST(frmCohortErrorList, ACohortsManyMessagesEachReadableWithItsCohort)
{
    frmCohortErrorList dialog(1.0);
    std::string many;
    // Messages name rows 2 to 26, and each ends in two blanks and a line break. The expected texts
    // below lack both, so the split has to trim the end of a message.
    for (int i = 1; i <= 25; ++i)
        many += "Standard error <= 0 (Row = " + std::to_string(i + 1) + ", Col = 5)  \n";
    // One message over two lines: the second is indented, which marks it as a continuation. The
    // carriage return and the blanks before it must go, while the indentation stays.
    many += "Count > population (Row = 30, Col = 4)  \r\n  Current data line:  1975,-3,12\n";
    bmReadData::bmCohortErrorList t = table({{"Site = Lung // Sex = Female", many.c_str()}, {"Site = Colon", "Rate < 0"}});
    dialog.SetData(t, 8);
    dialog.show();
    QTableView* grid = dialog.CohortGrid();
    const QAbstractItemModel* m = grid->model();
    // 25 single-line messages, one continued message and one of the second cohort make 27 rows.
    ASSERT_EQ(m->rowCount(), 27);
    // Rows 0 to 25 belong to the first cohort, whose text is repeated in each instead of standing
    // once at the top.
    for (int r = 0; r < 26; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m->index(r, 0).data().toString().toStdString(), "Site = Lung // Sex = Female");
    }
    EXPECT_EQ(m->index(0, 1).data().toString().toStdString(), "Standard error <= 0 (Row = 2, Col = 5)");
    // Index 24 is the 25th message, and the numbering in the texts starts at 2, hence Row = 26.
    EXPECT_EQ(m->index(24, 1).data().toString().toStdString(), "Standard error <= 0 (Row = 26, Col = 5)");
    // A continued line stays with its message.
    EXPECT_EQ(m->index(25, 1).data().toString().toStdString(),
              "Count > population (Row = 30, Col = 4)\n  Current data line:  1975,-3,12");
    EXPECT_EQ(m->index(26, 0).data().toString().toStdString(), "Site = Colon");
    // The counts are of cohorts, not of messages.
    EXPECT_EQ(dialog.NumCohortErrorsLabel()->text().toStdString(), "Number of cohorts with one or more issues:  2");
    // Each row is no taller than the grid, so that scrolled to it, both its cells are in sight.
    for (int r : {3, 24, 26}) {
        SCOPED_TRACE(r);
        grid->scrollTo(m->index(r, 1));
        // Lets the view finish scrolling and laying out before its geometry is read.
        QCoreApplication::processEvents();
        // visualRect() is in viewport coordinates, so it is compared with the viewport's own
        // rectangle and not with the grid's.
        const QRect cohort = grid->visualRect(m->index(r, 0)), text = grid->visualRect(m->index(r, 1));
        EXPECT_TRUE(grid->viewport()->rect().contains(cohort)) << cohort.y() << " " << cohort.height();
        EXPECT_TRUE(grid->viewport()->rect().contains(text));
        EXPECT_LE(grid->rowHeight(r), grid->viewport()->height());
    }
}

TEST(frmCohortErrorList, OkContinuesAndCancelStops)
{
    for (bool bOk : {true, false}) {
        SCOPED_TRACE(bOk);
        frmCohortErrorList dialog(1.0);
        bmReadData::bmCohortErrorList t = table({{"Group 2", "weight variable <= 0"}});
        dialog.SetData(t, 4);
        // exec() blocks, so the click is queued first; the zero timer fires once the dialog's own
        // event loop runs.
        QTimer::singleShot(0, &dialog, [&] { (bOk ? dialog.OkButton() : dialog.CancelButton())->click(); });
        EXPECT_EQ(dialog.exec(), bOk ? QDialog::Accepted : QDialog::Rejected);
    }
    // From here on questions go to the answering prompter. The answer must be scripted before Ask
    // is called, since Ask returns only once it has one.
    Scope scope;
    scope.Answers().ScriptButton(PromptCancel);
    EXPECT_FALSE(frmCohortErrorList::Ask(table({{"Group 2", "x"}}), 4, {}, "S", 1, false, 1.0));
    // The prompter records which dialog asked, which shows that the answer was used for this
    // question.
    EXPECT_EQ(scope.Answers().Last().dialog.toStdString(), "frmCohortErrorList");
    scope.Answers().ScriptButton(PromptOk);
    EXPECT_TRUE(frmCohortErrorList::Ask(table({{"Group 2", "x"}}), 4, {}, "S", 1, false, 1.0));
}

TEST(dlgCohortDataError, OneRowPerMessageInCohortOrderAndClosingGivesCancel)
{
    // Three messages for one cohort and one for the next give 3 + 1 = 4 rows, in the order in
    // which cohorts and messages were added.
    BmVector<bmCohort> cohorts;
    bmCohort a;
    a.SetFullCohortFormat(BmString("Sex = Male"));
    a.AddErrorMessage(BmString("first"));
    a.AddErrorMessage(BmString("second"));
    a.AddErrorMessage(BmString("third"));
    bmCohort b;
    b.SetFullCohortFormat(BmString("Sex = Female"));
    b.AddErrorMessage(BmString("only"));
    cohorts.AddElement(a);
    cohorts.AddElement(b);
    // Saving and running differ in the sentence above the grid; the rows and the result must be
    // the same.
    for (bool bSaving : {false, true}) {
        SCOPED_TRACE(bSaving);
        dlgCohortDataError dialog(cohorts, bSaving);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Cohort Errors");
        EXPECT_EQ(dialog.MessageLabel()->text().toStdString(),
                  bSaving ? "The following issues were found in the cohort data.  Bendmark cannot save this session "
                            "until these issues are resolved."
                          : "The following issues were found in the cohort data.  Bendmark cannot run this session "
                            "until these issues are resolved.");
        const QAbstractItemModel* m = dialog.Grid()->model();
        ASSERT_EQ(m->rowCount(), 4);
        const char* expected[4][2] = {
            {"Sex = Male", "first"}, {"Sex = Male", "second"}, {"Sex = Male", "third"}, {"Sex = Female", "only"}};
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(m->index(r, 0).data().toString().toStdString(), expected[r][0]);
            EXPECT_EQ(m->index(r, 1).data().toString().toStdString(), expected[r][1]);
        }
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString().toStdString(), "Type");
        QTimer::singleShot(0, &dialog, [&] { dialog.CloseButton()->click(); });
        // The Close button gives Rejected in both modes, so a caller cannot take closing for a
        // consent.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
}

} // namespace
