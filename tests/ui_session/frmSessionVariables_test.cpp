// Tests of the session window's variable commands: adding, removing and defining by-variables, the independent variable, the matrix file.
#include "SessionTestSupport.h"
#include "foundation/BmFormat.h"
#include "platform/AnsweringPrompter.h"
#include "ui/session/bmEditorDialog.h"
#include "ui/session/dlgAddByVariable.h"
#include "ui/session/dlgVariableDefine.h"
#include "ui/session/frmFormatEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace bmSessionWindowTest;

// Sets up each dialog the command opens, as a person would before pressing OK.
struct Preparer {
    // The hook belongs to bmEditorDialog itself, not to one dialog, so one preparer is in force at
    // a time and a second one built beside it would take its place.
    explicit Preparer(std::function<void(QDialog&)> f) { bmEditorDialog::SetPreparer(std::move(f)); }
    // Emptying the hook matters because a prepared function may hold references to locals of its
    // test. A Preparer must be declared after those locals, so that it is destroyed first.
    ~Preparer() { bmEditorDialog::SetPreparer({}); }
};

// Gives each test a visible window with a clear change flag. The flag is cleared after building
// and showing, so that a later NeedsToBeSaved tells of the tested command and not of the window's
// own filling.
std::unique_ptr<frmSession> Shown(const bmSession& s)
{
    auto w = Window(s);
    w->show();
    w->SetHasChanged(false);
    return w;
}

TEST(frmSessionVariables, RemoveByVariable)
{
    // The prompter is declared before the scope that uses it, so it is destroyed after it. The
    // other tests keep the same order.
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Shown(s);
    ASSERT_EQ(w->lvwByVars->count(), 2);
    // Selection and current row are separate states of a Qt list. Both are cleared so that the
    // command finds no by-variable whichever of them it reads.
    w->lvwByVars->clearSelection();
    w->lvwByVars->setCurrentRow(-1);
    w->OnRemoveByVarClick();
    // An assertion and not an expectation, since Last() below needs at least one request.
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title.toStdString(), "Warning");
    EXPECT_EQ(prompter.Last().text.toStdString(), "Please Select the By Variable to be Deleted");
    EXPECT_EQ(w->GetSession()->GetNumByVars(), 2);
    // A refused command must leave the session unmarked, otherwise closing would ask to save
    // nothing.
    EXPECT_FALSE(w->NeedsToBeSaved());

    // Row 0 is Site. Once it is gone, Sex moves from index 1 to index 0 both in the session and in
    // the list, and the two must stay in step.
    w->lvwByVars->setCurrentRow(0);
    w->OnRemoveByVarClick();
    ASSERT_EQ(w->GetSession()->GetNumByVars(), 1);
    EXPECT_STREQ(w->GetSession()->GetByVar(0)->GetName(), "Sex");
    ASSERT_EQ(w->lvwByVars->count(), 1);
    EXPECT_EQ(w->lvwByVars->item(0)->text().toStdString(), "Sex");
    EXPECT_TRUE(w->NeedsToBeSaved());
    EXPECT_EQ(w->GetNumCohorts(), 0);
}

TEST(frmSessionVariables, AddByVariableThroughItsDialog)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    // Takes Sex out before the window is built, so that Site remains and Sex is free to be offered
    // again.
    s.DeleteByVar(1);
    auto w = Shown(s);
    ASSERT_EQ(w->lvwByVars->count(), 1);
    QStringList offered;
    // Runs inside the click, when the dialog opens. A failed ASSERT here leaves the lambda and not
    // the test, so the checks after the click still run.
    Preparer prepare([&offered](QDialog& d) {
        auto* add = qobject_cast<dlgAddByVariable*>(&d);
        ASSERT_NE(add, nullptr);
        // The preparer stays in force for the cancelled dialog further down too, so the list is
        // gathered afresh at each opening.
        offered.clear();
        for (int r = 0; r < add->lstVariables->count(); ++r) offered << add->lstVariables->item(r)->text();
        // indexOf gives -1 when Sex is not offered, as at the second opening, and
        // setCurrentRow(-1) then leaves no row chosen.
        add->lstVariables->setCurrentRow(static_cast<int>(offered.indexOf(QStringLiteral("Sex"))));
    });
    // The answer is queued before the click, because the dialog opens and closes within it.
    prompter.ScriptButton(PromptOk);
    w->btnAddVar->click();
    // The by-variable already added (Site) and the columns of the roles (Year, the rate and
    // its standard error) are not offered: a wrong click made "Year" a by-variable.
    EXPECT_EQ(offered, QStringList{"Sex"});
    ASSERT_EQ(w->GetSession()->GetNumByVars(), 2);
    ASSERT_EQ(w->lvwByVars->count(), 2);
    EXPECT_EQ(w->lvwByVars->item(1)->text().toStdString(), "Sex");
    // Adding a by-variable must set the maximum anew from the data, and the session and its text
    // box must both hold that estimate.
    EXPECT_EQ(w->GetSession()->GetInt(S::MAX_BENDMARKS), w->GetSession()->GetEstimatedMaxBMsFromData());
    EXPECT_EQ(w->edtMaxBM->text().toInt(), w->GetSession()->GetEstimatedMaxBMsFromData());
    EXPECT_TRUE(w->NeedsToBeSaved());

    // Cancel: nothing changes.
    w->SetHasChanged(false);
    // The OK above has set the change flag, which is why it was cleared first: what is checked now
    // can come from the cancelled command alone.
    prompter.ScriptButton(PromptCancel);
    w->OnAddByVarClick();
    EXPECT_EQ(w->GetSession()->GetNumByVars(), 2);
    EXPECT_FALSE(w->NeedsToBeSaved());
}

// Several columns are added at once, in column order, each once.
TEST(frmSessionVariables, AddByVariableTakesSeveralColumnsAtOnce)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    // The higher index goes first. Deleting 0 first would move Sex down to 0, and index 1 would no
    // longer name a by-variable.
    s.DeleteByVar(1);
    s.DeleteByVar(0);
    auto w = Shown(s);
    ASSERT_EQ(w->lvwByVars->count(), 0);
    Preparer prepare([](QDialog& d) {
        auto* add = qobject_cast<dlgAddByVariable*>(&d);
        ASSERT_NE(add, nullptr);
        // With no by-variables left, both removed columns are offered again and the role columns
        // are still held back. The count also guards item(0) and item(1) below.
        ASSERT_EQ(add->lstVariables->count(), 2);
        // The clicks are sent to the viewport, because visualItemRect gives its coordinates and it
        // is the widget that receives an item view's mouse events.
        QListWidget* list = add->lstVariables;
        // A click on the second, a Ctrl+click on the first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
        // Ctrl adds this row to the selection. A plain click would replace it and leave one column
        // chosen.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(list->item(0)).center());
    });
    prompter.ScriptButton(PromptOk);
    w->btnAddVar->click();
    ASSERT_EQ(w->GetSession()->GetNumByVars(), 2);
    // Sex was clicked before Site, so this order shows that the columns decide and not the clicks.
    EXPECT_STREQ(w->GetSession()->GetByVar(0)->GetName(), "Site");
    EXPECT_STREQ(w->GetSession()->GetByVar(1)->GetName(), "Sex");
}

TEST(frmSessionVariables, DefineByVariable)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Shown(s);
    // As in the removal test, with neither a selection nor a current row the command must warn and
    // open no editor.
    w->lvwByVars->setCurrentRow(-1);
    w->lvwByVars->clearSelection();
    w->OnDefineByVarClick();
    EXPECT_EQ(prompter.Last().text.toStdString(), "Please Select the By Variable to be Modified");
    EXPECT_EQ(prompter.Last().title.toStdString(), "Warning");

    prompter.Clear();
    w->lvwByVars->setCurrentRow(1);
    Preparer prepare([](QDialog& d) {
        auto* editor = qobject_cast<frmFormatEditor*>(&d);
        ASSERT_NE(editor, nullptr);
        // One label box for each value found in the column. The check comes before the index 0
        // used below.
        ASSERT_EQ(editor->vLabels.size(), 2u);
        // Just the name and the first label are edited. The value behind that label must stay
        // "Male", which the checks after the click confirm.
        editor->edtName->setText("Gender");
        editor->vLabels[0]->setText("Men");
    });
    prompter.ScriptButton(PromptOk);
    w->btnDefineByVar->click();
    const bmVariable* pVar = w->GetSession()->GetByVar(1);
    EXPECT_STREQ(pVar->GetName(), "Gender");
    ASSERT_TRUE(pVar->HasFormat());
    // The format made from the data: the values map to themselves, as text.
    EXPECT_EQ(pVar->GetFormat()->GetDataType(), 'A');
    EXPECT_STREQ(pVar->GetFormat()->GetValue(0).GetCString(), "Male");
    EXPECT_STREQ(pVar->GetFormat()->GetLabel(0).GetCString(), "Men");
    EXPECT_EQ(w->lvwByVars->item(1)->text().toStdString(), "Gender");
    // Sex is the second column as well as the second by-variable, so index 1 fits here too. The
    // new name must reach the column list and the count choices, not just the by-variable list.
    EXPECT_STREQ(w->GetColumns()[1].GetCString(), "Gender");
    EXPECT_EQ(w->ddlCountVariable->itemText(1).toStdString(), "Gender");
    EXPECT_TRUE(w->NeedsToBeSaved());
}

TEST(frmSessionVariables, ByVariableFormatFromWholeNumbers)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    // counts.txt: its values of 1, 2 and 10 give an integer format mapping each to itself.
    bmSession s;
    FileSession(s, "stage.txt", S::DELIM_TAB);
    s.AddByVar(*s.GetVar(0));
    // Positions of roles count from 1 while GetVar counts from 0: the by-variable is the first
    // column, and these are the second and the third.
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    auto w = Shown(s);
    w->lvwByVars->setCurrentRow(0);
    // The editor is cancelled, yet a format is expected below. It is made from the data before the
    // answer counts.
    prompter.ScriptButton(PromptCancel);
    w->OnDefineByVarClick();
    const BmFormat* f = w->GetSession()->GetByVar(0)->GetFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetDataType(), 'I');
    ASSERT_EQ(f->GetNumLines(), 3);
    // The order is that of numbers. Sorted as text, the values would come as 1, 10, 2.
    const char* values[] = {"1", "2", "10"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(f->GetValue(i).GetCString(), values[i]);
        EXPECT_STREQ(f->GetLabel(i).GetCString(), values[i]);
    }
}

TEST(frmSessionVariables, DefineIndependentVariable)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    FileSession(s, "tab.txt", S::DELIM_TAB);
    BmFormat years;
    years.SetDataType('N');
    // Each year maps to itself, so the editor starts with three rows, and row 2, changed below, is
    // 1992.
    for (const char* y : {"1990", "1991", "1992"}) years.AddLine(y, y, -1);
    s.GetVar(0)->SetFormat(&years);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(S::VAR_RESPONSE, 2);
    auto w = Shown(s);
    // Position 1 of the session is index 0 of the box.
    ASSERT_EQ(w->ddlIndependentVariable->currentIndex(), 0);
    Preparer prepare([](QDialog& d) {
        auto* define = qobject_cast<dlgVariableDefine*>(&d);
        ASSERT_NE(define, nullptr);
        define->edtName->setText("Calendar year");
        define->vCalculation[2]->setText("1993");
        define->chkUseCustomLabels->setChecked(true);
        // These are display texts. The values used for calculation stand in their own boxes and
        // must not be replaced by them.
        define->vDisplay[0]->setText("a");
        define->vDisplay[1]->setText("b");
        define->vDisplay[2]->setText("c");
    });
    prompter.ScriptButton(PromptOk);
    w->btnDefineIndVar->click();
    EXPECT_TRUE(w->GetSession()->GetBool(S::USE_DISPLAY_LABELS));
    EXPECT_STREQ(w->GetSession()->GetVar(0)->GetName(), "Calendar year");
    EXPECT_STREQ(w->GetColumns()[0].GetCString(), "Calendar year");
    EXPECT_EQ(w->ddlIndependentVariable->itemText(0).toStdString(), "Calendar year");
    // The item's text has changed with the new name, but the choice must stay on it.
    EXPECT_EQ(w->ddlIndependentVariable->currentIndex(), 0);
    ASSERT_EQ(w->GetIndependentValues().size(), 3u);
    // The calculation value arrives here and in the range boxes, not the display label "c" of the
    // same row.
    EXPECT_STREQ(w->GetIndependentValues()[2].GetCString(), "1993");
    EXPECT_EQ(w->cmbOthRange1Upper->itemText(2).toStdString(), "1993");
    EXPECT_TRUE(w->NeedsToBeSaved());
}

TEST(frmSessionVariables, MatrixFileCommands)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // With false the session has no independent variable chosen, which is what the first message
    // needs.
    RatesSession(s, false);
    {
        // The block ends this window's life before the session is filled again for the next one.
        auto w = Shown(s);
        w->OnBrowseMatrixClick();
        EXPECT_EQ(prompter.Last().title.toStdString(), "Notice!");
        EXPECT_EQ(prompter.Last().text.toStdString(),
                  "Before you can select your Matrix File, please select your Independent Variable.");
    }
    RatesSession(s);
    auto w = Shown(s);
    // A missing file named in the box: the warning, then the file dialog (cancelled).
    prompter.Clear();
    w->edtVarianceCovarianceMatrix->setText("/no/such/matrix.txt");
    w->OnBrowseMatrixClick();
    // Two requests in order: the warning, then the file dialog. No file was scripted, so that
    // dialog counts as cancelled and the box keeps its old path.
    ASSERT_EQ(prompter.Count(), 2u);
    EXPECT_EQ(prompter.Asked()[0].title.toStdString(), "Warning!");
    EXPECT_EQ(prompter.Asked()[0].text.toStdString(),
              "The selected file: /no/such/matrix.txt\ndoes not exist.  Please browse for a new file.");
    EXPECT_EQ(prompter.Asked()[1].kind, PromptKind::OpenFile);
    EXPECT_EQ(w->edtVarianceCovarianceMatrix->text().toStdString(), "/no/such/matrix.txt");

    // A chosen file that does not exist empties the box.
    prompter.Clear();
    prompter.ScriptFiles({"/no/such/other.txt"});
    // The box still names the missing file, so the warning and the file dialog come first. Last()
    // reads the message about the newly chosen file.
    w->OnBrowseMatrixClick();
    EXPECT_EQ(prompter.Last().text.toStdString(), "The selected file: /no/such/other.txt does not exist.");
    EXPECT_TRUE(w->edtVarianceCovarianceMatrix->text().isEmpty());
    EXPECT_EQ(w->btnBrowseVCM->text().toStdString(), "&Browse...");

    // A matrix of the 25 years: OK takes it and the button previews from now on.
    prompter.Clear();
    const QString sMatrix = QString::fromStdString(Data("vcm25.txt"));
    // Two answers are needed: the file for the file dialog, then OK for the matrix dialog that
    // shows it.
    prompter.ScriptFiles({sMatrix});
    prompter.ScriptButton(PromptOk);
    w->OnBrowseMatrixClick(); // the button shows only with the matrix error model
    EXPECT_EQ(w->edtVarianceCovarianceMatrix->text(), sMatrix);
    EXPECT_EQ(w->btnBrowseVCM->text().toStdString(), "Preview...");
    EXPECT_TRUE(w->NeedsToBeSaved());

    // Cancelled preview of the existing file keeps it.
    prompter.ScriptButton(PromptCancel);
    // The box names an existing file, so the matrix dialog opens at once and no file answer has to
    // be scripted.
    w->OnBrowseMatrixClick();
    EXPECT_EQ(w->edtVarianceCovarianceMatrix->text(), sMatrix);

    // A matrix of the wrong size is refused by OK: the box is emptied when it was no
    // preview.
    w->btnBrowseVCM->setText("&Browse...");
    // This file exists, so no file dialog comes up, but its matrix does not fit the 25 years of
    // the session.
    w->edtVarianceCovarianceMatrix->setText(QString::fromStdString(Data("vcm10.txt")));
    // Button answers are used in the order they are queued, so the one for the matrix dialog must
    // come before the one for its warning.
    prompter.ScriptButton(PromptOk);     // the matrix dialog
    prompter.ScriptButton(PromptCancel); // its warning dialog
    w->OnBrowseMatrixClick();
    EXPECT_TRUE(w->edtVarianceCovarianceMatrix->text().isEmpty());
}

} // namespace
