// Tests of the option strips: checks and messages as tables, what Apply writes, disabled boxes, the Y boxes as one moves.
#include "ui/output/bmOptionStrips.h"
#include "tests/support/NumberBoxEvents.h"
#include "ui/output/frmOutput.h"

#include "tests/ui_output/OutputWindowEnv.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using bm_fixture::Kind;
using OO = OutputDisplayOptions;
using GO = GraphDisplayOptions;
using S = bmOptionStrips;


// The press goes straight to the widget with sendEvent, so its handler has finished by the time
// this returns and no focus is needed. No key release follows.
void PressEnter(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Adds to the shared window environment a way to change one stored output option while the window
// is open, without going through a strip's own boxes.
struct Env : ui_output_test::OutputWindowEnv<> {
    void SetOutput(frmOutput& w, OO::OutputOption e, bool b)
    {
        // Works on a copy because the handler takes a whole set of options. All settings other
        // than the one named keep their current values.
        OutputDisplayOptions o = *w.GetHandler()->GetOutputDisplayOptions();
        o.SetBool(e, b);
        w.GetHandler()->SetOutputDisplayOptions(&o);
        // Brings the strip into line with the new option. Callers go on to type into boxes, or
        // read their enabled state, that depend on it.
        w.RefreshTabOptionValues();
    }
};

// The rules run in a fixed order and the first broken one gives the message: minimum below
// maximum, step above zero, step below the range. The row 6, 5, -1 breaks the first two and
// reports just the minimum. The comparison with the range is strict, so with 0 to 10 a step of 10
// is refused and 9.5 passes.
TEST(OptionStrips, GraphCheckTakesTheFirstFailure)
{
    struct Case {
        double lo, hi, step;
        const char* message;
    } cases[] = {
        {5, 5, 1, "The Y-Axis Minimum must be less than the Y-Axis Maximum\n"},
        {6, 5, -1, "The Y-Axis Minimum must be less than the Y-Axis Maximum\n"},
        {0, 10, 0, "The Y-Axis Step Value must be greater than zero\n"},
        {0, 10, 10, "The Y-Axis Step Value must fall within the Y-Axis range (Y-Axis Max - Y-Axis Min)\n"},
        {-20, -10, 2, ""},
        {0, 10, 9.5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckGraphStrip(c.lo, c.hi, c.step).toStdString(), c.message) << c.lo << " " << c.hi;
    // Text without a number reads as 0 rather than failing, so a range check that admits 0 lets
    // such text through. Blanks around the digits are ignored.
    EXPECT_EQ(StripWholeNumber("abc"), 0);
    EXPECT_EQ(StripWholeNumber(" 7 "), 7);
    // The number at the start counts and the rest is dropped: "12.5abc" gives 12.5, but "x1" gives
    // 0 because nothing numeric comes first.
    EXPECT_DOUBLE_EQ(StripDecimalNumber("12.5abc"), 12.5);
    EXPECT_DOUBLE_EQ(StripDecimalNumber("-3"), -3.0);
    EXPECT_DOUBLE_EQ(StripDecimalNumber("x1"), 0.0);
    // A decimal comma is the decimal mark, never the end of the number.
    EXPECT_DOUBLE_EQ(StripDecimalNumber("0,5"), 0.5);
    // The sign covers the fraction as well, giving -12.25 and not -11.75.
    EXPECT_DOUBLE_EQ(StripDecimalNumber("-12,25"), -12.25);
}

// Each row brings up one tab, types into one box and applies. The rows sit on the limits: 10 and
// -1 fall outside 0 to 9 while 9 and 0 pass, and for the P-Value 2 fails where 3 passes. Titles
// and messages are compared character for character, so any change of wording in the strips has to
// be repeated here.
TEST(OptionStrips, ApplyChecksTheVisibleStripAndWritesOnlyWhenItPasses)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    S* s = w->OptionStrips();
    bmCalcHandler* h = w->GetHandler();
    struct Case {
        frmOutput::OutputTab tab;
        S::Strip strip;
        // The caption that Box looks up, which need not match the wording of the message: the box
        // is "Prob > | t|" and its message says "Prob > |t|".
        const char* box;
        const char* text;
        OO::OutputOption option;
        // The Data strip titles its prompt "Warning", the Trends and Model Estimates strips
        // "Warning!".
        const char* title;
        const char* message;  // empty: accepted and stored
    } cases[] = {
        {frmOutput::TabData, S::Data, "X Values", "10", OO::DATA_X_PREC, "Warning",
         "Data Tab Options: Number of decimal places for X Values must be between 0 and 9.\n"},
        {frmOutput::TabData, S::Data, "Y Values", "9", OO::DATA_Y_PREC, "", ""},
        {frmOutput::TabData, S::Data, "Y Values", "-1", OO::DATA_Y_PREC, "Warning",
         "Data Tab Options: Number of decimal places for Y Values must be between 0 and 9.\n"},
        {frmOutput::TabTrends, S::Trends, "P-Value", "2", OO::TRENDS_PVALUE_PREC, "Warning!",
         "Trends Tab Options: Number of decimal places for P-Value must be between 3 and 9.\n"},
        {frmOutput::TabTrends, S::Trends, "P-Value", "3", OO::TRENDS_PVALUE_PREC, "", ""},
        {frmOutput::TabTrends, S::Trends, "Prob > | t|", "1", OO::TRENDS_T_PVALUE_PREC, "Warning!",
         "Trends Tab Options: Number of decimal places for Prob > |t| must be between 3 and 9.\n"},
        {frmOutput::TabModelEstimates, S::ModelEstimates, "Reg. Coefficients", "12", OO::MODEL_ESTIMATE_PREC, "Warning!",
         "Model Estimates Tab Options: Number of decimal places for Reg. Coeffiecients must be between 0 and 9.\n"},
        {frmOutput::TabModelSelection, S::ModelSelection, "Test for Number of Bendmarks", "0", OO::MODEL_F_STAT_PREC, "",
         ""},
    };
    env.SetOutput(*w, OO::MODEL_SHOW_APCS, true);
    env.SetOutput(*w, OO::MODEL_SHOW_AAPCS, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " = " + c.text);
        w->OnTabButtonClick(c.tab);
        // Reloads the boxes from the stored options. Otherwise the 10 refused in the first row
        // would still stand in X Values and make the second row fail, although its own 9 is valid.
        w->RefreshTabOptionValues();
        // Taken before Apply, so that a refused row can show that the stored value did not move.
        const int before = h->GetOutputDisplayOptions()->GetInt(c.option);
        env.prompter.Clear();
        s->Box(c.strip, c.box)->setText(QString::fromLatin1(c.text));
        const bool ok = w->OnOptionsApplyClick();
        EXPECT_EQ(s->Current(), c.strip);
        if (*c.message == '\0') {
            EXPECT_TRUE(ok);
            EXPECT_EQ(env.prompter.Count(), 0u);
            // std::stoi is enough here because the accepted rows hold plain digits.
            EXPECT_EQ(h->GetOutputDisplayOptions()->GetInt(c.option), std::stoi(c.text));
        } else {
            EXPECT_FALSE(ok);
            // An ASSERT, because Last() below needs a prompt to return.
            ASSERT_EQ(env.prompter.Count(), 1u);
            EXPECT_EQ(env.prompter.Last().title.toStdString(), c.title);
            EXPECT_EQ(env.prompter.Last().text.toStdString(), c.message);
            EXPECT_EQ(h->GetOutputDisplayOptions()->GetInt(c.option), before);
        }
    }
    // All failures of a strip in one box, one line each.
    w->OnTabButtonClick(frmOutput::TabData);
    // The APC box takes part in the check while its values are shown, so they are switched on
    // before -2 is typed.
    env.SetOutput(*w, OO::DATA_SHOW_APCS, true);
    s->Box(S::Data, "X Values")->setText("10");
    s->Box(S::Data, "Y Values")->setText("x");  // reads 0: accepted
    s->Box(S::Data, "APC Values")->setText("-2");
    env.prompter.Clear();
    EXPECT_FALSE(w->OnOptionsApplyClick());
    EXPECT_EQ(env.prompter.Last().text.toStdString(),
              "Data Tab Options: Number of decimal places for X Values must be between 0 and 9.\n"
              "Data Tab Options: Number of decimal places for APC Values must be between 0 and 9.\n");
}

// The APC box is switched off and then given 12, which lies outside 0 to 9. If it were checked
// Apply would prompt, and if it were stored the precision would change; neither may happen.
TEST(OptionStrips, ADisabledBoxIsNeitherCheckedNorStored)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    env.SetOutput(*w, OO::DATA_SHOW_APCS, false);
    S* s = w->OptionStrips();
    w->OnTabButtonClick(frmOutput::TabData);
    EXPECT_FALSE(s->Box(S::Data, "APC Values")->isEnabled());
    // Error model 0: no standard errors, no matrix.
    EXPECT_FALSE(s->Box(S::Data, "Standard Error")->isEnabled());
    EXPECT_FALSE(s->Box(S::Data, "Var-Covar Matrix")->isEnabled());
    const int before = w->GetHandler()->GetOutputDisplayOptions()->GetInt(OO::DATA_APC_PREC);
    // A disabled widget refuses user input but still accepts setText, which is how a bad value
    // gets into the box.
    s->Box(S::Data, "APC Values")->setText("12");
    EXPECT_TRUE(w->OnOptionsApplyClick());
    EXPECT_EQ(env.prompter.Count(), 0u);
    EXPECT_EQ(w->GetHandler()->GetOutputDisplayOptions()->GetInt(OO::DATA_APC_PREC), before);
    // The window reports a change after this Apply even though the typed 12 was left out.
    EXPECT_TRUE(w->HasChanged());
}

// Follows the Y scale from automatic to manual and back, checking the stored graph options at each
// stage. Y_AXIS_SCALE holds 2 for the manual scale and 0 for the automatic one.
TEST(OptionStrips, TheGraphStripAndTheYMinimumBox)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    S* s = w->OptionStrips();
    bmCalcHandler* h = w->GetHandler();
    w->OnTabButtonClick(frmOutput::TabGraph);
    w->RefreshTabOptionValues();
    EXPECT_TRUE(s->AutoYScale()->isChecked());
    EXPECT_FALSE(s->YMin()->isEnabled());
    // Unticking applies the strip at once: a manual scale from the boxes.
    s->AutoYScale()->setChecked(false);
    EXPECT_TRUE(s->YMin()->isEnabled());
    EXPECT_EQ(h->GetGraphDisplayOptions()->GetInt(GO::Y_AXIS_SCALE), 2);
    // The range is 41 - 1 = 40, so the step of 5 passes now and the step of 50 tried further down
    // does not.
    s->YMin()->setText("1");
    s->YMax()->setText("41");
    s->YStep()->setText("5");
    ASSERT_TRUE(w->OnOptionsApplyClick());
    EXPECT_DOUBLE_EQ(h->GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_MIN), 1.0);
    EXPECT_DOUBLE_EQ(h->GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_MAX), 41.0);
    EXPECT_DOUBLE_EQ(h->GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_STEP), 5.0);
    // Apply must also reach the drawn chart, not just the stored options.
    EXPECT_DOUBLE_EQ(w->Chart().yAxis.dMaximum, 41.0);
    // A refused scale writes nothing.
    s->YStep()->setText("50");
    EXPECT_FALSE(w->OnOptionsApplyClick());
    EXPECT_EQ(env.prompter.Last().title.toStdString(), "Warning!");
    EXPECT_DOUBLE_EQ(h->GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_STEP), 5.0);

    // Enter in the Y-minimum box applies a changed text; Enter again without a change does nothing.
    w->RefreshTabOptionValues();
    // The reload above replaced the refused step of 50 with the stored 5, so -4 to 41 with step 5
    // passes.
    s->YMin()->setText("-4");
    PressEnter(s->YMin());
    EXPECT_DOUBLE_EQ(h->GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_MIN), -4.0);
    GraphDisplayOptions g = *h->GetGraphDisplayOptions();
    // Moves the stored minimum to 2 while the box still reads -4. If Enter applied unchanged text,
    // it would write -4 back over the 2.
    g.SetDouble(GO::Y_AXIS_MIN, 2.0);
    h->SetGraphDisplayOptions(&g);
    PressEnter(s->YMin());
    EXPECT_DOUBLE_EQ(h->GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_MIN), 2.0);

    // Ticking again goes back to the automatic scale.
    s->AutoYScale()->setChecked(true);
    EXPECT_EQ(h->GetGraphDisplayOptions()->GetInt(GO::Y_AXIS_SCALE), 0);
}

// After each way of moving through the tree the selected node, the checked model, the chart's
// cohort and the greyed Y boxes of the automatic scale agree; unticking "Auto Y-Scale" then
// keeps the scale the chart shows.
TEST(OptionStrips, TheYBoxesFollowTheChartThroughTheTreesNavigation)
{
    Env env;
    auto w = env.Open(Kind::ByVarsFormats);
    w->resize(1200, 800);
    // Showing the window and running the event loop gives the widgets their real layout before the
    // first simulated click.
    w->show();
    QApplication::processEvents();
    S* s = w->OptionStrips();
    QToolButton* next = nullptr;
    QToolButton* previous = nullptr;
    // The buttons are found by their tooltips. If a tooltip changes, the pointer stays null and
    // the assertions below stop the test before it is used.
    for (QToolButton* b : w->findChildren<QToolButton*>()) {
        if (b->toolTip() == QLatin1String("Next Model")) next = b;
        if (b->toolTip() == QLatin1String("Previous Model")) previous = b;
    }
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);
    // Page Down moves to the next model and Page Up to the previous one, both with Ctrl held. The
    // event goes directly to the tree, whichever widget has the focus.
    auto key = [&](bool bDown) {
        QKeyEvent e(QEvent::KeyPress, bDown ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ControlModifier);
        QApplication::sendEvent(w->CohortTree(), &e);
    };
    // The fixture's cohort c observes 10 + c .. 19 + c; the tree holds each cohort's models
    // 0..2 under its two levels (records 2-4, 6-8, 11-13, 15-17).
    struct Step {
        const char* sWhat;
        std::function<void()> act;
        // The record expected after the step. The steps form one chain, each starting where the
        // last one ended: Previous from 15 skips the heading at 14 and lands on 13, and Previous
        // from 2 wraps round to 17.
        int iRecord;
        const char* sCohort;
        // The lowest and highest observed values of the cohort. Female / Black is c = 3, which
        // gives 13 to 22.
        double dLow, dHigh;
    } steps[] = {
        {"tree click", [&] { ui_output_test::ClickCheckBox(*w, 16); }, 16, "Female / Black", 13, 22},
        {"Previous", [&] { previous->click(); }, 15, "Female / Black", 13, 22},
        {"Previous into another cohort", [&] { previous->click(); }, 13, "Female / White", 12, 21},
        {"Ctrl+Page Up", [&] { key(false); }, 12, "Female / White", 12, 21},
        {"tree click far back", [&] { ui_output_test::ClickCheckBox(*w, 2); }, 2, "Male / White", 10, 19},
        {"Previous wrapping", [&] { previous->click(); }, 17, "Female / Black", 13, 22},
        {"Next wrapping", [&] { next->click(); }, 2, "Male / White", 10, 19},
        {"Ctrl+Page Down", [&] { key(true); }, 3, "Male / White", 10, 19},
        {"tree click", [&] { ui_output_test::ClickCheckBox(*w, 7); }, 7, "Male / Black", 11, 20},
        {"Next", [&] { next->click(); }, 8, "Male / Black", 11, 20},
        {"Next into another cohort", [&] { next->click(); }, 11, "Female / White", 12, 21},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.sWhat);
        st.act();
        QApplication::processEvents();
        EXPECT_EQ(w->SelectedRecord(), st.iRecord);
        EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({st.iRecord}));
        EXPECT_EQ(w->Tree().GetCohortName(w->Tree().GetCohortIndex()), st.sCohort);
        EXPECT_NE(w->Chart().title.sText.find(st.sCohort), std::string::npos) << w->Chart().title.sText;
        const bmChartAxis& y = w->Chart().yAxis;
        // The axis has to cover the data but may reach beyond it, so these are bounds and not
        // equalities.
        EXPECT_LE(y.dMinimum, st.dLow);
        EXPECT_GE(y.dMaximum, st.dHigh);
        // Although greyed, the boxes must show the scale of the chart as it stands now and not
        // that of the cohort just left.
        EXPECT_DOUBLE_EQ(StripDecimalNumber(s->YMin()->text()), y.dMinimum);
        EXPECT_DOUBLE_EQ(StripDecimalNumber(s->YMax()->text()), y.dMaximum);
        EXPECT_DOUBLE_EQ(StripDecimalNumber(s->YStep()->text()), y.dInterval);
        EXPECT_FALSE(s->YMin()->isEnabled());
    }
    // The last cohort's scale, fixed by unticking the automatic one.
    const bmChartAxis before = w->Chart().yAxis;
    // Unticking applies whatever the boxes hold. Had they lagged behind the navigation, the manual
    // scale would jump to another cohort's range.
    s->AutoYScale()->setChecked(false);
    EXPECT_EQ(w->GetHandler()->GetGraphDisplayOptions()->GetInt(GO::Y_AXIS_SCALE), 2);
    EXPECT_DOUBLE_EQ(w->Chart().yAxis.dMinimum, before.dMinimum);
    EXPECT_DOUBLE_EQ(w->Chart().yAxis.dMaximum, before.dMaximum);
    EXPECT_DOUBLE_EQ(w->Chart().yAxis.dInterval, before.dInterval);
}

TEST(OptionStrips, TheCrossClusterStripAcceptsAnyNumberAndTheArrowFolds)
{
    Env env;
    auto w = env.Open(Kind::Clustering);
    S* s = w->OptionStrips();
    w->OnTabButtonClick(frmOutput::TabAdvanced);
    w->RefreshTabOptionValues();
    EXPECT_EQ(s->Current(), S::CrossCluster);
    // 42 would fail the 0 to 9 check of the Data strip but is stored here. The Data strip has a
    // box with the same caption, which is why Box takes the strip as well.
    s->Box(S::CrossCluster, "APC Values")->setText("42");
    EXPECT_TRUE(w->OnOptionsApplyClick());
    EXPECT_EQ(w->GetHandler()->GetOutputDisplayOptions()->GetInt(OO::CLUSTER_APC_PREC), 42);
    EXPECT_TRUE(s->IsOpen());
    s->Arrow()->click();
    EXPECT_FALSE(s->IsOpen());
    s->Arrow()->click();
    EXPECT_TRUE(s->IsOpen());
}

}  // namespace

// The strips' boxes: the Y range takes a decimal comma and a sign, the decimal places whole numbers.
TEST(OutputNumberBoxes, OptionStrips)
{
    using namespace number_box_test;
    Env env;
    auto w = env.Open(Kind::LogLinear);
    S* s = w->OptionStrips();
    // A lower bound, so adding boxes to the strips does not break the test.
    EXPECT_GE(NumberBoxes(s).size(), 10u);
    w->OnTabButtonClick(frmOutput::TabData);
    QLineEdit* x = s->Box(S::Data, "X Values");
    // Enabled by hand so that the simulated keys reach the box whatever its option says.
    x->setEnabled(true);
    ExpectWholeNumberBox(env.prompter, x, "Data Tab Options X Values");
    w->OnTabButtonClick(frmOutput::TabGraph);
    // The automatic scale greys this box. Enabling it directly leaves the check box alone, whereas
    // unticking that would apply the strip.
    s->YMin()->setEnabled(true);
    s->YMin()->setFocus();
    Empty(s->YMin());
    env.prompter.Clear();
    Type(s->YMin(), "-0,5");
    EXPECT_EQ(s->YMin()->text(), "-0,5");
    // Exact comparison is fine, as -0.5 has an exact binary form.
    EXPECT_EQ(StripDecimalNumber(s->YMin()->text()), -0.5);
    // The second comma is refused, and the message quotes the text as it would have become:
    // "-0,5,".
    Type(s->YMin(), ",");
    ASSERT_EQ(env.prompter.Count(), 1u);
    EXPECT_TRUE(env.prompter.Last().text.startsWith("Graph Tab Options Y-Axis Minimum: \"-0,5,\" has more than one decimal mark."))
        << env.prompter.Last().text.toStdString();
}
