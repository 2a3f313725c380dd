// Tests of every number box of the session window and of Session Preferences: typed and pasted decimal commas, refusals, storing.
#include "SessionTestSupport.h"
#include "tests/support/NumberBoxEvents.h"
#include "ui/session/dlgSessionPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdio>

using namespace bmSessionWindowTest;
using namespace number_box_test;

namespace {

// The refusals the number boxes said since the last look, and nothing else that was asked.
std::vector<QString> Refusals(AnsweringPrompter& prompter)
{
    // Only prompts titled "Invalid Number" are kept, so a refusal shown under another title would
    // be missed here.
    std::vector<QString> v;
    for (const PromptRequest& r : prompter.Asked())
        if (r.title == QStringLiteral("Invalid Number")) v.push_back(r.text);
    // Clearing after the read makes each call report only what was asked since the previous one.
    // Prompts of other kinds are dropped along with the refusals.
    prompter.Clear();
    return v;
}

// Passes only if exactly one refusal was said since the last look. The size is asserted first
// because v[0] needs an element. A failed ASSERT leaves only this helper, so the calling test goes
// on with its next step.
void ExpectRefusal(AnsweringPrompter& prompter, const QString& sStart)
{
    const std::vector<QString> v = Refusals(prompter);
    ASSERT_EQ(v.size(), 1u) << "expected one refusal starting with: " << sStart.toStdString();
    EXPECT_TRUE(v[0].startsWith(sStart)) << v[0].toStdString() << "\nexpected start: " << sStart.toStdString();
}

// Whole has its own script in DriveBox. Unsigned and Signed share the other one and differ only in
// whether a minus typed at the front is kept.
enum class Box { Whole, Unsigned, Signed };

// What a user types, pastes and deletes in a box, with what the box must then hold and say.
void DriveBox(AnsweringPrompter& prompter, QLineEdit* box, Box kind)
{
    // The refusals begin with the box's accessible name, so renaming a box for accessibility also
    // changes the messages expected below.
    const QString sName = box->accessibleName();
    // Boxes arrive with whatever the window loaded into them. Emptying them may itself provoke
    // prompts, so those are thrown away before the script starts to count.
    Empty(box);
    EXPECT_EQ(box->text(), "");
    (void)Refusals(prompter);
    // A whole number box takes neither mark, so even a lone comma is refused at once and the box
    // stays empty.
    if (kind == Box::Whole) {
        Type(box, ",");
        EXPECT_EQ(box->text(), "");
        ExpectRefusal(prompter, sName + ": \",\" is not a whole number.");
        Type(box, "7");
        EXPECT_EQ(box->text(), "7");
        Key(box, Qt::Key_Backspace);
        EXPECT_EQ(box->text(), "");
        // A grouped "1.000" is refused as a whole. It must become neither 1 nor 1000, and nothing
        // of it may stay in the box.
        Paste(box, "1.000");
        EXPECT_EQ(box->text(), "");
        ExpectRefusal(prompter, sName + ": \"1.000\" is not a whole number.");
        Paste(box, "3");
        EXPECT_EQ(box->text(), "3");
        // Backspace was tried above; Home followed by Delete removes the digit from the other
        // side.
        Key(box, Qt::Key_Home);
        Key(box, Qt::Key_Delete);
        EXPECT_EQ(box->text(), "");
        EXPECT_TRUE(Refusals(prompter).empty());
        return;
    }
    Type(box, "0,5");
    EXPECT_EQ(box->text(), "0,5");
    EXPECT_TRUE(Refusals(prompter).empty());
    // The refusal quotes the text the box would have held: "0,5" plus "." gives "0,5.". The box
    // itself keeps "0,5", so a refused key costs the user nothing already typed.
    Type(box, ".");
    EXPECT_EQ(box->text(), "0,5");
    ExpectRefusal(prompter, sName + ": \"0,5.\" has more than one decimal mark.");
    // Three presses for the three characters of "0,5".
    Key(box, Qt::Key_Backspace, 3);
    EXPECT_EQ(box->text(), "");
    // Point and comma both count as decimal marks, so "1.234,5" has two of them and is refused
    // instead of being read as a grouped number.
    Paste(box, "1.234,5");
    EXPECT_EQ(box->text(), "");
    ExpectRefusal(prompter, sName + ": \"1.234,5\" has more than one decimal mark.");
    Paste(box, "x1");
    EXPECT_EQ(box->text(), "");
    ExpectRefusal(prompter, sName + ": \"x1\" is not a number.");
    Paste(box, "0,25");
    EXPECT_EQ(box->text(), "0,25");
    // The cursor goes to the front so that the minus would become the first character. An unsigned
    // box leaves it out without a refusal, which the last check of this function confirms.
    Key(box, Qt::Key_Home);
    Type(box, "-");
    EXPECT_EQ(box->text(), kind == Box::Signed ? "-0,25" : "0,25");
    Key(box, Qt::Key_Home);
    // Two characters go from the front: "-0,25" becomes ",25" and "0,25" becomes "25". The signed
    // box must accept a text that starts with its decimal mark, since editing passes through such
    // states.
    Key(box, Qt::Key_Delete, 2);
    EXPECT_EQ(box->text(), kind == Box::Signed ? ",25" : "25");
    EXPECT_TRUE(Refusals(prompter).empty());
}

TEST(SessionNumberBoxes, EveryBoxOfTheSessionWindowUnderKeysAndPastes)
{
    // Printed for the reader of a test log only; no expectation depends on the desktop's mark.
    std::printf("desktop decimal mark: %s\n", DesktopDecimalMark().toUtf8().constData());
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->show();
    const auto input = frmSession::TAB_INPUT_FILE;
    const auto method = frmSession::TAB_METHOD_AND_PARAMETERS;
    const auto advanced = frmSession::TAB_ADVANCED_ANALYSIS_TOOLS;
    struct Case {
        frmSession::Session_Tabs area;
        QLineEdit* box;
        Box kind;
    } cases[] = {
        {input, w->edtShiftDataPoints, Box::Signed},
        {input, w->edtPHI, Box::Signed},
        {method, w->edtMinBM, Box::Whole},
        {method, w->edtMaxBM, Box::Whole},
        {method, w->edtNMIDPT, Box::Whole},
        {method, w->edtNBETW, Box::Whole},
        {method, w->edtNEND, Box::Whole},
        {method, w->edtNPERM, Box::Whole},
        {method, w->edtResample, Box::Whole},
        {method, w->edtAlpha, Box::Signed},
        {method, w->edtPSI, Box::Unsigned},
        {advanced, w->edtPairwiseCompOverallSig, Box::Signed},
        {advanced, w->edtPairwiseCompMaxPerm, Box::Whole},
        {advanced, w->edtCompRatio, Box::Unsigned},
        {advanced, w->edtVarianceCR, Box::Unsigned},
        {advanced, w->edtNumClusters, Box::Unsigned},
        {advanced, w->edtEta, Box::Unsigned},
        {advanced, w->edtCompressionNumber, Box::Unsigned},
    };
    // Qt delivers the focus only to a visible and enabled widget, and a child of a disabled parent
    // counts as disabled. The tab, the box and its parent are therefore opened up first, whatever
    // the session's settings hide or lock.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        w->SetSessionTabs(c.area);
        c.box->setVisible(true);
        c.box->parentWidget()->setEnabled(true);
        c.box->setEnabled(true);
        c.box->setFocus();
        DriveBox(prompter, c.box, c.kind);
    }
}

// Typed as on a German desktop, the entries reach the session as the numbers they are; before,
// the comma was dropped and 0,95 ran as a ratio of 95.
TEST(SessionNumberBoxes, TypedDecimalCommasAreCheckedAndStoredAsTheirNumbers)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->show();
    // Enters text through key events instead of setText, so the box's own checking sees each
    // character. The box is enabled before it is given the focus, because a disabled one would not
    // take it.
    auto enter = [](QLineEdit* box, const char* text) {
        box->setEnabled(true);
        box->setFocus();
        Empty(box);
        Type(box, QString::fromLatin1(text));
    };
    w->SetSessionTabs(frmSession::TAB_INPUT_FILE);
    w->rdoAutoCorrErrorParam->setChecked(true);
    enter(w->edtPHI, "0,3");
    enter(w->edtShiftDataPoints, "0,5");
    w->SetSessionTabs(frmSession::TAB_METHOD_AND_PARAMETERS);
    enter(w->edtAlpha, "0,01");
    w->SetSessionTabs(frmSession::TAB_ADVANCED_ANALYSIS_TOOLS);
    w->rdoJumpCRModel->setChecked(true);
    w->chkComparability->setEnabled(true);
    w->chkComparability->setChecked(true);
    enter(w->edtCompRatio, "0,95");
    enter(w->edtVarianceCR, "0,0004");
    // Until the session is updated the boxes keep the comma as typed; the last check of this test
    // shows the change to a point.
    EXPECT_EQ(w->edtCompRatio->text(), "0,95");
    EXPECT_EQ(w->edtVarianceCR->text(), "0,0004");
    prompter.Clear();
    (void)w->VerifyControls(false);
    // The result of VerifyControls is ignored because other controls may have something to say.
    // Only complaints about the entries typed above count as failures.
    for (const PromptRequest& r : prompter.Asked())
        for (const char* sWrong : {"Comparability Ratio must", "Significance Level", "Auto-correlation parameter"})
            EXPECT_FALSE(r.text.contains(QString::fromLatin1(sWrong))) << r.text.toStdString();
    ASSERT_TRUE(w->UpdateSession());
    const bmSession& out = *w->GetSession();
    // These comparisons are exact: each stored value must be the very double that the literal
    // gives, so 0.3 reached with a rounding error would fail.
    EXPECT_EQ(out.GetDouble(S::AR1_PHI), 0.3);
    EXPECT_EQ(out.GetDouble(S::SHIFT_DATA_POINTS), 0.5);
    EXPECT_EQ(out.GetDouble(S::PERM_ALPHA), 0.01);
    EXPECT_EQ(out.GetDouble(S::COMPARABILITY_RATIO), 0.95);
    EXPECT_EQ(out.GetDouble(S::CR_VARIANCE), 0.0004);
    // The boxes show the form they were stored in.
    EXPECT_EQ(w->edtCompRatio->text(), "0.95");
}

// A pasted "0,0004" was checked as 0 and passed where a variance must be zero.
TEST(SessionNumberBoxes, APastedVarianceIsCheckedAsItsNumber)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->show();
    w->SetSessionTabs(frmSession::TAB_ADVANCED_ANALYSIS_TOOLS);
    w->rdoJumpCRModel->setChecked(true);
    w->chkComparability->setEnabled(true);
    w->chkComparability->setChecked(true);
    // Constant variance is what makes a non-zero entry wrong: "0,0004" has to be read as 0.0004
    // and be turned down, while a reading of 0 would pass.
    w->cmbHetErrors->setCurrentIndex(frmSession::HET_CONSTANT);
    w->edtCompRatio->setText("0.95");
    w->edtVarianceCR->setEnabled(true);
    w->edtVarianceCR->setFocus();
    Empty(w->edtVarianceCR);
    Paste(w->edtVarianceCR, "0,0004");
    EXPECT_EQ(w->edtVarianceCR->text(), "0,0004");
    prompter.Clear();
    EXPECT_FALSE(w->VerifyControls(false));
    // Last() needs at least one prompt, so the count is asserted before the text is looked at.
    ASSERT_GE(prompter.Count(), 1u);
    EXPECT_TRUE(prompter.Last().text.contains("The Variance of the Comparability Ratio must be zero when using Constant Variance"))
        << prompter.Last().text.toStdString();
}

TEST(SessionNumberBoxes, SessionPreferencesTakeADecimalCommaAndRefuseAGrouping)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    dlgSessionPreferences dlg(s, "APC");
    dlg.show();
    // The permutation seed box is left out of this table because its question has to be answered
    // before it can be driven.
    struct Case {
        QLineEdit* box;
        Box kind;
    } cases[] = {{dlg.edtBM, Box::Unsigned},  {dlg.edtAPC, Box::Unsigned}, {dlg.edtAAPC, Box::Unsigned},
                 {dlg.edtJumpCR, Box::Unsigned}, {dlg.edtEmpQSeed, Box::Whole}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        c.box->setFocus();
        DriveBox(prompter, c.box, c.kind);
    }
    // The permutation seed asks once before it changes; answered yes, it follows the same rule.
    prompter.ScriptButton(PromptYes);
    dlg.btnResetSeed->click();
    dlg.edtSeed->setFocus();
    DriveBox(prompter, dlg.edtSeed, Box::Whole);

    // DriveBox leaves "25" in an unsigned box, and the entries below would be typed next to it.
    for (QLineEdit* e : {dlg.edtBM, dlg.edtAPC, dlg.edtAAPC, dlg.edtJumpCR}) {
        e->setFocus();
        Empty(e);
    }
    Type(dlg.edtBM, "0,01");
    Type(dlg.edtAPC, "0,05");
    // A point without a leading zero must work beside the commas and be stored as 0.05.
    Type(dlg.edtAAPC, ".05");
    Type(dlg.edtJumpCR, "0,1");
    // The whole number script ends with an empty box, so the seed needs a value again before the
    // dialog is accepted.
    dlg.edtSeed->setText("77");
    prompter.Clear();
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Any prompt while accepting is a failure, and its text is put in the report to tell which box
    // objected.
    for (const PromptRequest& r : prompter.Asked()) ADD_FAILURE() << r.text.toStdString();
    EXPECT_EQ(dlg.GetBMSigLevel(), 0.01);
    EXPECT_EQ(dlg.GetAPCSigLevel(), 0.05);
    EXPECT_EQ(dlg.GetAAPCSigLevel(), 0.05);
    EXPECT_EQ(dlg.GetJumpCRSigLevel(), 0.1);
}

} // namespace
