// Tests of the session preferences and cohort selection dialogs: validation texts, the seed question, combinations, restored checks.
#include "SessionTestSupport.h"

#include "app/bmRegistry.h"
#include "results/bmCombos.h"
#include "ui/session/dlgSelectCohorts.h"
#include "ui/session/dlgSessionPreferences.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace bmSessionWindowTest;

namespace {

// The texts in the order shown, so that a comparison with an expected list checks the order as
// well as the content.
QStringList Rows(QListWidget* l)
{
    QStringList r;
    for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
    return r;
}

TEST(SessionPreferences, ValidationTextsKeepTheDialogOpen)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    // Each case names the box to spoil through a pointer to member, so one loop can serve
    // different boxes of the dialog.
    struct Case {
        const char* name;
        QLineEdit* dlgSessionPreferences::*box;
        const char* text;
        const char* message;
    } cases[] = {
        {"AAPC level 1", &dlgSessionPreferences::edtAAPC, "1", "Alpha levels must be between 0 and 1."},
        {"bendmark level 0", &dlgSessionPreferences::edtBM, "0", "Alpha levels must be between 0 and 1."},
        {"jump level not a number", &dlgSessionPreferences::edtJumpCR, "x", "Alpha levels must be between 0 and 1."},
        {"seed of blanks", &dlgSessionPreferences::edtSeed, "  ",
         "You must enter (or have the computer generate) an initial seed for the random number generator."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case: the other boxes keep the values it opened with, so the
        // message can only come from the box under test.
        dlgSessionPreferences dlg(s, "APC");
        (dlg.*c.box)->setText(c.text);
        // Cleared just before accept, so the count of 1 below belongs to accept alone.
        prompter.Clear();
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        // Fatal on failure, because Last needs at least one recorded message.
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, "Note");
        EXPECT_EQ(prompter.Last().text, c.message);
    }
    dlgSessionPreferences dlg(s, "APC");
    dlg.edtAPC->setText("0.01");
    // Blanks around a number are accepted, in contrast to the seed of blanks alone above: " 123 "
    // gives 123.
    dlg.edtSeed->setText(" 123 ");
    prompter.Clear();
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(prompter.Count(), 0u);
    EXPECT_EQ(dlg.GetAPCSigLevel(), 0.01);
    EXPECT_EQ(dlg.GetSeed(), 123.0);
}

TEST(SessionPreferences, LabelsFollowTheIntervalAndTheSeedQuestionIsAskedOnce)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    EXPECT_EQ(w->PreferencesChangeLabel(), "APC");
    // Changing the interval in the window is enough to change the label from APC to MPC; the
    // dialog then builds its names from that label, AMPC in place of AAPC.
    w->cmbInterval->setCurrentIndex(frmSession::INTERVAL_MONTHLY);
    EXPECT_EQ(w->PreferencesChangeLabel(), "MPC");
    dlgSessionPreferences dlg(s, w->PreferencesChangeLabel());
    EXPECT_EQ(dlg.edtAPC->accessibleName(), "MPC");
    EXPECT_EQ(dlg.edtAAPC->accessibleName(), "AMPC");
    // A dialog just opened has nothing new to save, so only loading is offered.
    EXPECT_TRUE(dlg.btnLoadDefaults->isEnabled());
    EXPECT_FALSE(dlg.btnSetAsDefault->isEnabled());

    const QString sBefore = dlg.edtSeed->text();
    // The answer is scripted before the click that asks for it. After No the seed stays as it was,
    // and the question isn't settled: the next click asks again.
    prompter.ScriptButton(PromptNo);
    dlg.btnResetSeed->click();
    EXPECT_EQ(dlg.edtSeed->text(), sBefore);
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().text, "Repeatedly testing the same data with different random number seeds can inflate the Type I "
                                    "error.\n\nDo you still want to change the random number seed?");
    // One answer for two clicks: once Yes is given, the second click changes the seed without
    // asking. The total is therefore 2, one question answered No and one answered Yes.
    prompter.ScriptButton(PromptYes);
    dlg.btnResetSeed->click();
    dlg.btnResetSeed->click();
    EXPECT_EQ(prompter.Count(), 2u);
    const int iSeed = dlg.edtSeed->text().toInt();
    // The new seed is random, so only its range is checked, both ends included.
    EXPECT_GE(iSeed, 0);
    EXPECT_LE(iSeed, 32767);
    // The changed seed is something to save, which turns the button on.
    EXPECT_TRUE(dlg.btnSetAsDefault->isEnabled());
    // Only digits reach the seed boxes.
    dlg.edtEmpQSeed->clear();
    // Typed key by key, because input checks in a line edit act on keystrokes, while setText can
    // put in text they would refuse.
    QTest::keyClicks(dlg.edtEmpQSeed, "4a-2");
    EXPECT_EQ(dlg.edtEmpQSeed->text(), "42");

    // Set As Default writes the four levels and the seed; Load Defaults reads them back.
    dlg.edtBM->setText("0.02");
    dlg.edtSeed->setText("77");
    prompter.Clear();
    dlg.btnSetAsDefault->click();
    EXPECT_EQ(prompter.Last().title, "Notice");
    EXPECT_EQ(prompter.Last().text, "Default settings have been saved.");
    // Saving turns the button off again until the next change.
    EXPECT_FALSE(dlg.btnSetAsDefault->isEnabled());
    double dBM = 0, dAPC = 0, dAAPC = 0, dJump = 0, dSeed = 0;
    // Read through a fresh registry object, so the values must really have been stored and not
    // just kept in the dialog.
    bmRegistry().GetUserDataSessionPref(dBM, dAPC, dAAPC, dJump, dSeed);
    EXPECT_EQ(dBM, 0.02);
    EXPECT_EQ(dSeed, 77.0);
    // A second dialog starts from the session's values, so 0.02 and 77 can only appear through
    // Load Defaults. The button then goes off, as the boxes already hold the defaults.
    dlgSessionPreferences again(s, "APC");
    again.btnLoadDefaults->click();
    EXPECT_EQ(again.edtBM->text(), "0.02");
    EXPECT_EQ(again.edtSeed->text(), "77");
    EXPECT_FALSE(again.btnLoadDefaults->isEnabled());
}

// Groups a, b by x, y, z: six cohorts of five years.
class SelectCohorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string text = "G1\tG2\tYear\tRate\n";
        // The second by-variable is the outer loop, so the file's cohorts run a/x, b/x, a/y, b/y,
        // a/z, b/z. The tests below rely on this order.
        for (const char* g2 : {"x", "y", "z"})
            for (const char* g1 : {"a", "b"})
                for (int k = 0; k < 5; ++k) text += std::string(g1) + "\t" + g2 + "\t" + std::to_string(2000 + k) + "\t1.5\n";
        const QString path = m_dir.path() + "/groups.txt";
        QFile f(path);
        // A fatal failure in SetUp keeps the test body from running on a half-built fixture.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.c_str());
        f.close();
        s.SetString(S::STR_DATA_FILE, path.toUtf8().constData());
        s.SetInt(S::DELIMITER, S::DELIM_TAB);
        s.SetBool(S::HAS_HEADER_LINE, true);
        s.CreateVariblesFromDataFile();
        s.AddByVar(*s.GetVar(0));
        s.AddByVar(*s.GetVar(1));
        // Positions here count from 1, so Year is 3 and Rate is 4, while GetVar above counts from
        // 0.
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 3);
        s.SetBMVarPosition(S::VAR_RESPONSE, 4);
        s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 4);
        s.SetBool(S::DEP_VAR_CALCULATED, false);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
        s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
        s.SetInt(S::MAX_BENDMARKS, 0);
        w = Window(s);
        // The tests hand w->GetSession() to the dialogs, so the window's choices are written to
        // that session first.
        ASSERT_TRUE(w->UpdateSession());
    }
    // Members are destroyed in reverse order: the window goes before the session it was made from,
    // and the prompter's scope before the prompter.
    QTemporaryDir m_dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope{prompter};
    bmSession s;
    std::unique_ptr<frmSession> w;
};

TEST_F(SelectCohorts, CheckedValuesGiveEveryCombinationWithTheFirstByVariableFastest)
{
    // No earlier choice is passed, so each value starts checked: 2 values by 3 give 6 cohorts.
    dlgSelectCohorts dlg(*w->GetSession(), false, {});
    EXPECT_EQ(dlg.windowTitle(), "Select Cohorts To Run");
    EXPECT_EQ(dlg.TotalLabel()->text(), "Total cohorts: 6");
    EXPECT_EQ(dlg.CountLabel()->text(), "6 cohorts included.");
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->text(0), "G1");
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->checkState(0), Qt::Checked);
    // The first number is the by-variable and the second its value, both from 0: this unchecks y
    // and leaves 2 by 2 combinations.
    dlg.SetChecked(1, 1, false);
    EXPECT_EQ(Rows(dlg.Included()), (QStringList{"a/x", "b/x", "a/z", "b/z"}));
    // The full stop is there when the dialog opens and absent after a change; the texts are
    // compared exactly.
    EXPECT_EQ(dlg.CountLabel()->text(), "4 cohorts included");
    // Checked again, y returns to its place between x and z and isn't added at the end.
    dlg.SetChecked(1, 1, true);
    EXPECT_EQ(Rows(dlg.Included()), (QStringList{"a/x", "b/x", "a/y", "b/y", "a/z", "b/z"}));

    // Every value of one by-variable unchecked: no cohort, and OK refuses.
    dlg.SetChecked(0, -1, false);
    // With a and b both out there is nothing to combine with x, y and z, although those are still
    // checked.
    EXPECT_EQ(dlg.Included()->count(), 0);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(prompter.Last().title, "Warning");
    EXPECT_EQ(prompter.Last().text, "At least one value must be checked for each by-variable.");
}

TEST_F(SelectCohorts, OkGivesOneFlagPerCohortAndReopeningRestoresTheChecks)
{
    std::vector<bool> flags;
    dlgSelectCohorts::NodeLists lists;
    {
        // Lives in a block of its own, so the reopened dialog can get the choice only from the
        // saved flags and lists.
        dlgSelectCohorts dlg(*w->GetSession(), false, {});
        dlg.SetChecked(0, 1, false);  // b out
        dlg.SetChecked(1, 2, false);  // z out
        dlg.accept();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        flags = dlg.GetUserCohortsVector();
        lists = dlg.GetSelectedNodesList();
    }
    // The session's cohorts in file order: a/x, b/x, a/y, b/y, a/z, b/z.
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false, false, false}));
    ASSERT_EQ(lists.size(), 2u);
    // The lists hold the checked values by by-variable: a alone, then x and y.
    EXPECT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[1].size(), 2u);

    bmSession& session = *w->GetSession();
    // Flags are appended one by one, so old ones must go first or the new ones would no longer
    // line up with the cohorts.
    session.ClearUserSelectedCohortsVector();
    for (bool b : flags) session.PushBackUserSelectedCohortVector(b);
    dlgSelectCohorts again(session, true, lists);
    QTreeWidgetItem* g1 = again.Tree()->topLevelItem(0);
    QTreeWidgetItem* g2 = again.Tree()->topLevelItem(1);
    EXPECT_EQ(g1->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(g1->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(g2->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(g2->child(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(g2->child(2)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Rows(again.Included()), (QStringList{"a/x", "a/y"}));
    EXPECT_EQ(again.CountLabel()->text(), "2 cohorts included.");
}

TEST_F(SelectCohorts, TheExcludeButtonRefusesPairwiseAndAMismatchedCohortList)
{
    w->show();
    // Enabled by hand, so the test doesn't depend on whether the window offers the comparison for
    // this session.
    w->rdoComparison->setEnabled(true);
    w->rdoComparison->setChecked(true);
    prompter.Clear();
    w->OnExcludeClick();
    // Selecting the comparison may lead to other messages first, so at least one is required and
    // only the last is checked.
    ASSERT_GE(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Notice!!");
    EXPECT_EQ(prompter.Last().text, "You cannot exclude cohorts with the Pairwise Comparison option selected.");
    w->rdoStandardRun->setChecked(true);
    prompter.Clear();
    w->OnExcludeClick();
    ASSERT_EQ(prompter.Count(), 1u);
    // The message now comes from the cohort dialog and not from the window: the pairwise check was
    // passed and the dialog was reached.
    EXPECT_EQ(prompter.Last().dialog, "dlgSelectCohorts");
}

// The checked list over a catalogue of combinations: one checkable line per combination,
// labelled with the by-variables' value labels joined by " / " (G1 first), in catalogue order.
TEST_F(SelectCohorts, OpenSelectCohortsListsEveryCombinationByItsLabel)
{
    bmCombos combos(2);
    // Pairs of value numbers from 0, G1 first: {0, 2} is a / z. It stands before {1, 1}, b / y,
    // which is not the file's order, so the test shows that the catalogue's order is kept.
    for (std::pair<int, int> g : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 2}, std::pair{1, 1}}) {
        BmVector<int> v;
        v.AddElement(g.first);
        v.AddElement(g.second);
        combos.AddCombination(v);
    }
    dlgOpenSelectCohorts dlg(combos, *w->GetSession());
    EXPECT_EQ(Rows(dlg.List()), (QStringList{"a / x", "b / x", "a / z", "b / y"}));
    for (int i = 0; i < dlg.List()->count(); ++i) {
        SCOPED_TRACE(i);
        // Tests the flag and not the check state, so it says that a line can be checked, not that
        // it is.
        EXPECT_TRUE(dlg.List()->item(i)->flags() & Qt::ItemIsUserCheckable);
    }
    // No combination: an empty list.
    bmCombos none(2);
    dlgOpenSelectCohorts empty(none, *w->GetSession());
    EXPECT_EQ(empty.List()->count(), 0);
}

} // namespace
