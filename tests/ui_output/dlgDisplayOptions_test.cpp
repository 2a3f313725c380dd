// Tests of the Display Options dialog: the page checks and their messages, Apply versus OK, the key filter, the defaults through the settings file.
#include "ui/output/dlgDisplayOptions.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/NumberBoxEvents.h"
#include "tests/support/bmOutputFixtures.h"
#include "presentation/bmChartModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using bm_fixture::Kind;
using GO = GraphDisplayOptions;
using OO = OutputDisplayOptions;
using D = dlgDisplayOptions;

// Qt needs a QApplication before the first widget is created; the tests get theirs through this
// helper.
QApplication& app() { return bm_test::QtApp<QApplication>(); }

// Holds what a dialog works on: the settings file, the session's options, a chart and a prompter
// that records messages. The dialogs made by Open keep pointers into it, so the Env has to outlive
// them; the tests declare it first for that reason.
struct Env {
    // Members are initialised in the order they are declared, not in the order written here. The
    // registry and the handler both use a path inside dir, and scoped uses prompter, so those two
    // must stay declared ahead of their users.
    explicit Env(Kind kind = Kind::LogLinear)
        : registry(BmString(dir.Path("Settings.ini").c_str())), scoped(prompter),
          handler(bm_fixture::WriteFixture(kind, dir.Path()).c_str(), nullptr)
    {
        app();
    }
    // Declared first, so the directory exists before the settings file and the fixture are placed
    // in it, and is destroyed last.
    bm_test::TempDir dir;
    bmRegistry registry;
    AnsweringPrompter prompter;
    ScopedPrompter scoped;
    bmCalcHandler handler;
    bmChartModel chart;
    // The page mask of the latest call, overwritten each time and not accumulated.
    unsigned applied = 0;
    int appliedCalls = 0;

    // Builds the dialog on the handler's live data without showing it. iTab is the output window's
    // current tab and decides which page comes up first.
    std::unique_ptr<D> Open(int iTab = 0)
    {
        bmDisplayOptionsContext c;
        c.pSession = handler.GetSession();
        c.pChart = &chart;
        // These are the handler's own option objects, not copies, so the tests can read what the
        // dialog stored through the handler.
        c.pGraph = handler.GetGraphDisplayOptions();
        c.pOutput = handler.GetOutputDisplayOptions();
        c.bLogLinear = c.pSession->GetBool(bmSession::LOG_LINEAR);
        c.iCurrentTab = iTab;
        c.iAdvancedType = c.pSession->GetAdvancedAnalysisType();
        const int jump = c.pSession->GetInt(bmSession::JUMP_COMP_TYPE);
        // The two flags overlap: types 3 and 6 set both, 1 and 4 set the jump alone, 2 and 5 the
        // ratio alone, and another value such as 0 sets neither.
        c.bJump = jump == 1 || jump == 3 || jump == 4 || jump == 6;
        c.bRatio = jump == 2 || jump == 3 || jump == 5 || jump == 6;
        c.pRegistry = &registry;
        c.fnApplied = [this](unsigned p) {
            applied = p;
            ++appliedCalls;
        };
        return std::make_unique<D>(c);
    }
    // The texts come back in the order the prompts were raised, so a test can check the sequence
    // as well as the wording.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> v;
        for (const PromptRequest& r : prompter.Asked()) v.push_back(r.text.toStdString());
        return v;
    }
};

TEST(dlgDisplayOptions, OpensOnThePageOfTheTabAndWithApplyDisabled)
{
    Env env;
    EXPECT_EQ(env.Open(0)->tbcDisplayOptions->currentIndex(), 0);
    EXPECT_EQ(env.Open(1)->tbcDisplayOptions->currentIndex(), 1);
    // Tab 3 has no page of its own number here and falls back to the first page, Graph.
    EXPECT_EQ(env.Open(3)->tbcDisplayOptions->currentIndex(), 0);
    auto d = env.Open();
    EXPECT_EQ(d->tbcDisplayOptions->tabText(0).toStdString(), "Graph");
    EXPECT_EQ(d->tbcDisplayOptions->tabText(1).toStdString(), "Statistics");
    // Nothing has been edited yet, so there is nothing to apply or to save as defaults. Loading
    // defaults needs no edit and is available at once.
    EXPECT_FALSE(d->btnApply->isEnabled());
    EXPECT_FALSE(d->btnGraphSetDefault->isEnabled());
    EXPECT_TRUE(d->btnStatsLoadDefaults->isEnabled());
    // Error model 0: the standard-error and matrix rows are off and disabled.
    EXPECT_FALSE(d->rowDataMatrix.pShow->isEnabled());
    EXPECT_FALSE(d->rowDataMatrix.pPrec->isEnabled());
    EXPECT_FALSE(d->rowDataSE.pShow->isEnabled());
    // Captions from the session's interval ("Year": YPC and AYPC).
    EXPECT_EQ(d->chkShowAPCRanges->text().toStdString(), "Show YPC Ranges -------");
    EXPECT_EQ(d->btnSpecifyAAPCs->text().toStdString(), "Specify AYPC Ranges");
    // One edit on the Graph page enables Apply and that page's Set As Default. The Statistics page
    // tracks its own edits, so its button stays disabled.
    d->chkShowGrid->toggle();
    EXPECT_TRUE(d->btnApply->isEnabled());
    EXPECT_TRUE(d->btnGraphSetDefault->isEnabled());
    EXPECT_FALSE(d->btnStatsSetDefault->isEnabled());
}

// Each row spoils one setting of a fresh dialog and lists the prompts GraphPageOK must raise, in
// order. A decimal count out of range in the legend or segment box raises two prompts, first the
// one for that box and then the general one for the page.
TEST(dlgDisplayOptions, GraphPageChecksAndMessages)
{
    struct Case {
        const char* name;
        std::function<void(D&)> set;
        // An empty list means that the page must pass.
        std::vector<std::string> messages;
    } cases[] = {
        {"manual Y step 1 of 0..200",
         [](D& d) {
             // A step of 1 cuts 0 to 200 into 200 intervals, which is refused as too fine. The
             // next row's step of 3 gives about 67 and passes.
             d.rbtnYManual->setChecked(true);
             d.txtYMin->setText("0");
             d.txtYMax->setText("200");
             d.txtYStep->setText("1");
         },
         {"The Y-Axis Step value you have chosen is too small. Please choose a larger number."}},
        {"manual Y step 3 of 0..200",
         [](D& d) {
             d.rbtnYManual->setChecked(true);
             d.txtYMin->setText("0");
             d.txtYMax->setText("200");
             d.txtYStep->setText("3");
         },
         {}},
        {"legend decimals 11",
         [](D& d) { d.txtLegendPrec->setText("11"); },
         {"The APC/Slope Precision value must be between 0 and 10",
          "Graph Tab: Number of Decimal Places must be an integer between 0 and 10"}},
        {"segment decimals -1",
         [](D& d) { d.txtAPCSegmentPrec->setText("-1"); },
         {"The APC Segment Ranges Precision value must be between 0 and 10",
          "Graph Tab: Number of Decimal Places must be an integer between 0 and 10"}},
        {"label angle 95",
         [](D& d) {
             d.chkCustomLabels->setChecked(true);
             d.txtLabelAngle->setText("95");
         },
         {"The Label Angle must be between -90 and 90."}},
        {"label angle -90", [](D& d) {
             d.chkCustomLabels->setChecked(true);
             // The limits belong to the allowed range, so exactly -90 passes where 95 does not.
             d.txtLabelAngle->setText("-90");
         }, {}},
        {"X minimum not below maximum",
         [](D& d) {
             d.rbtnXManual->setChecked(true);
             // Equal ends are refused too, since the minimum has to be strictly below the maximum.
             d.txtXMin->setText("2005");
             d.txtXMax->setText("2005");
             d.txtXStep->setText("1");
         },
         {"The X-Axis Minimum must be less than the X-Axis Maximum"}},
        {"X step 0",
         [](D& d) {
             d.rbtnXManual->setChecked(true);
             d.txtXMin->setText("2000");
             d.txtXMax->setText("2010");
             d.txtXStep->setText("0");
         },
         {"The X-Axis Step Value must be greater than zero"}},
        {"Y step over the range",
         [](D& d) {
             d.rbtnYManual->setChecked(true);
             d.txtYMin->setText("0");
             d.txtYMax->setText("10");
             // 12 is more than the whole range of 10.
             d.txtYStep->setText("12");
         },
         {"The Y-Axis Step Value must fall within the Y-Axis range (Y-Axis Max - Y-Axis Min)"}},
        {"custom legend outside the chart",
         [](D& d) {
             // Entry 4 is the custom location, where the X and Y boxes count. Both complaints
             // arrive in a single prompt, one line each.
             d.cmbLegendLocation->setCurrentIndex(4);
             d.txtLegendX->setText("5000");
         },
         {"Legend X Location must be between 0 and 665\nLegend Y Location must be between 0 and 371"}},
        {"Y label decimals 12", [](D& d) { d.txtYPrec->setText("12"); },
         {"Graph Tab: Number of Decimal Places must be an integer between 0 and 10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment for each row, because a page that passes writes its values into the
        // options and would affect the next row.
        Env env;
        auto d = env.Open();
        c.set(*d);
        EXPECT_EQ(d->GraphPageOK(), c.messages.empty());
        // Comparing the whole list also catches a prompt too many or one in the wrong order.
        EXPECT_EQ(env.Messages(), c.messages);
        for (const PromptRequest& r : env.prompter.Asked()) EXPECT_EQ(r.title.toStdString(), "Warning");
        // A passing check stores the page by itself, without Apply or OK: scale 2 is the manual
        // one and the step is 3. The row is found by its name, so renaming it in the table would
        // silently skip this part.
        if (std::string(c.name) == "manual Y step 3 of 0..200") {
            EXPECT_EQ(env.handler.GetGraphDisplayOptions()->GetInt(GO::Y_AXIS_SCALE), 2);
            EXPECT_DOUBLE_EQ(env.handler.GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_STEP), 3.0);
        }
    }
}

// Each row calls the check of a single page directly, so other pages cannot add prompts. The
// limits differ from those of the option strips: the dialog accepts 10 decimals where the strips
// stop at 9, as the row "data Y 10" shows. The p-value boxes start at 3.
TEST(dlgDisplayOptions, StatisticsPageChecksAndMessages)
{
    struct Case {
        const char* name;
        std::function<void(D&)> set;
        std::function<bool(D&)> check;
        // Empty means that the check passes without a prompt.
        std::string message;
        // Rows that leave out the title get this default.
        std::string title = "Warning";
    } cases[] = {
        {"data X 11", [](D& d) { d.rowDataX.pPrec->setText("11"); }, [](D& d) { return d.DataPageOK(); },
         "Data Tab: Number of Decimal Places must be an integer between 0 and 10"},
        {"data Y 10", [](D& d) { d.rowDataY.pPrec->setText("10"); }, [](D& d) { return d.DataPageOK(); }, ""},
        {"model 12", [](D& d) { d.rowModel[2].pPrec->setText("12"); }, [](D& d) { return d.ModelEstimatesPageOK(); },
         "Model Estimates Tab: Number of Decimal Places must be an integer between 0 and 10"},
        {"no model statistic",
         [](D& d) {
             // Unticks all the model statistics, since a single one left on would satisfy the
             // page.
             for (auto& r : d.rowModel) r.pShow->setChecked(false);
         },
         [](D& d) { return d.ModelEstimatesPageOK(); }, "ALERT:\n\nAt least one statistic on the Models Tab must be selected"},
        {"selection test 2", [](D& d) { d.txtSelectionTest->setText("2"); }, [](D& d) { return d.ModelSelectionPageOK(); },
         "Model Selection Tab:  Test for Number of Bendmarks Number of Decimal PLaces must be an integer betwwen 3 and "
         "10.\n\n"},
        {"selection both",
         [](D& d) {
             // Both boxes of the page are out of range, and their two complaints are joined in one
             // prompt, selection test first.
             d.txtSelectionTest->setText("11");
             d.txtSelectionMADWD->setText("11");
         },
         [](D& d) { return d.ModelSelectionPageOK(); },
         "Model Selection Tab:  Test for Number of Bendmarks Number of Decimal PLaces must be an integer betwwen 3 and "
         "10.\n\nYPC Difference Number of Decimal Places must be an integer betwwen 0 and 10."},
        {"trends prob 2",
         [](D& d) {
             d.chkTrendAPCs->setChecked(true);
             d.txtTrendProb->setText("2");
         },
         [](D& d) { return d.TrendsPageOK(); },
         "ALERT:\n\nNumber of Decimal Places for Prob < |t| must be an integer between 3 and 10"},
        {"trends p-value 2", [](D& d) { d.txtTrendPValue->setText("2"); }, [](D& d) { return d.TrendsPageOK(); },
         "ALERT:\n\nNumber of Decimal Places for P-Value must be an integer between 3 and 10"},
        {"trends values 11", [](D& d) { d.txtTrendAAPC->setText("11"); }, [](D& d) { return d.TrendsPageOK(); },
         "Trends Tab: Number of Decimal Places must be an integer between 0 and 10"},
        {"no trends statistic",
         [](D& d) {
             // The three kinds of trend statistic all have to be off before the page complains.
             d.rowTrendBendmarks.pShow->setChecked(false);
             d.chkTrendAPCs->setChecked(false);
             d.chkTrendAAPCs->setChecked(false);
         },
         [](D& d) { return d.TrendsPageOK(); }, "ALERT:\n\nAt least one statistic on the Trends Tab must be selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        auto d = env.Open(1);
        c.set(*d);
        EXPECT_EQ(c.check(*d), c.message.empty());
        if (c.message.empty()) {
            EXPECT_EQ(env.prompter.Count(), 0u);
        } else {
            // Stops the row here if there was no prompt, as Last() would have nothing to return.
            ASSERT_EQ(env.prompter.Count(), 1u);
            EXPECT_EQ(env.prompter.Last().text.toStdString(), c.message);
            EXPECT_EQ(env.prompter.Last().title.toStdString(), c.title);
        }
    }
}

// Compares the two ways of storing. OK closes the dialog after all checks pass and also writes the
// decimal separator. Apply keeps it open, stores the pages that pass, reports them through
// fnApplied and leaves the separator alone.
TEST(dlgDisplayOptions, OkStopsAtTheFirstFailureAndApplyLeavesTheSeparator)
{
    {
        Env env;
        auto d = env.Open(1);
        d->txtTrendPValue->setText("2");
        EXPECT_FALSE(d->PressOk());
        // Rejected is also the result a QDialog starts with, so this shows that the failed OK did
        // not accept the dialog.
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_EQ(env.prompter.Last().text.toStdString(),
                  "ALERT:\n\nNumber of Decimal Places for P-Value must be an integer between 3 and 10");
    }
    Env env;
    OO& o = *env.handler.GetOutputDisplayOptions();
    // Set before the dialog opens, so that choosing the comma is a real change: 0 is the period
    // and 1 the comma.
    o.SetInt(OO::DECIMAL_SEPARATOR, 0);
    auto d = env.Open(1);
    d->rbtnComma->setChecked(true);
    d->rowDataY.pPrec->setText("6");
    d->PressApply();
    EXPECT_EQ(o.GetInt(OO::DECIMAL_SEPARATOR), 0);
    EXPECT_EQ(o.GetInt(OO::DATA_Y_PREC), 6);
    EXPECT_EQ(env.appliedCalls, 1);
    // The mask names all five pages although just one number and the separator were edited: it
    // tells which pages passed, not which ones changed.
    EXPECT_EQ(env.applied, unsigned(D::PageGraph | D::PageData | D::PageModel | D::PageSelection | D::PageTrends));
    EXPECT_FALSE(d->btnApply->isEnabled());
    // A page that fails at Apply is not refreshed; the others are.
    d->rowDataX.pPrec->setText("11");
    // 11 is above the limit of 10, so the Data bit is missing from the new mask while the Model
    // bit is still there.
    d->PressApply();
    EXPECT_EQ(env.applied & D::PageData, 0u);
    EXPECT_NE(env.applied & D::PageModel, 0u);
    // With a valid number in place OK can succeed, and now the comma chosen earlier is stored as
    // well.
    d->rowDataX.pPrec->setText("3");
    EXPECT_TRUE(d->PressOk());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(o.GetInt(OO::DECIMAL_SEPARATOR), 1);
    EXPECT_EQ(o.GetInt(OO::DATA_X_PREC), 3);
}

TEST(dlgDisplayOptions, TheKeyFilterLetsTheMinusIntoNegativeRanges)
{
    // Types a string key by key, press and release, and returns what the box let through. The
    // character travels as the event's text, because a line edit inserts that text and not the key
    // code.
    auto type = [](QLineEdit* p, const QString& s) {
        p->clear();
        for (QChar ch : s) {
            // Qt's key codes for letters are those of the capitals, hence the upper case.
            const int key = ch.toUpper().unicode();
            QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(p, &k);
            QKeyEvent r(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(p, &r);
        }
        return p->text().toStdString();
    };
    for (Kind kind : {Kind::LogLinear, Kind::Linear}) {
        Env env(kind);
        auto d = env.Open();
        // Turns on the custom labels and the manual Y scale first, since a disabled box would not
        // take the keys.
        d->chkCustomLabels->setChecked(true);
        d->rbtnYManual->setChecked(true);
        // The angle may be negative, so its minus stays. The decimals box drops the sign, the
        // letter and the point, and the step box keeps the point but not the minus.
        EXPECT_EQ(type(d->txtLabelAngle, "-45"), "-45");
        EXPECT_EQ(type(d->txtXPrec, "-2a."), "2");
        EXPECT_EQ(type(d->txtYStep, "2.5-"), "2.5");
        // A model that is not log-linear may have a Y range below zero.
        EXPECT_EQ(type(d->txtYMin, "-1.5"), kind == Kind::Linear ? "-1.5" : "1.5");
    }
}

// Every number box of the dialog under typed and pasted text: a decimal comma where the box takes a
// decimal, a refused grouping or mark naming the box by its caption.
TEST(OutputNumberBoxes, EveryBoxOfDisplayOptions)
{
    using namespace number_box_test;
    for (Kind kind : {Kind::LogLinear, Kind::Linear}) {
        SCOPED_TRACE(kind == Kind::Linear ? "linear" : "log-linear");
        Env env(kind);
        auto d = env.Open();
        d->show();
        // The six axis boxes take a fraction. The remaining number boxes are expected to take
        // whole numbers, and the typing check below splits on this list.
        const std::vector<QLineEdit*> decimals = {d->txtXMin, d->txtXMax, d->txtXStep, d->txtYMin, d->txtYMax, d->txtYStep};
        size_t nBoxes = 0;
        for (QLineEdit* box : d->findChildren<QLineEdit*>()) {
            // These three hold free text and are not number boxes.
            if (box == d->txtTitle || box == d->txtXLabel || box == d->txtYLabel) continue;
            SCOPED_TRACE(box->accessibleName().toStdString() + " " + std::to_string(nBoxes));
            ++nBoxes;
            // Brings the page that contains the box to the front, because a widget on a hidden
            // page cannot receive the focus.
            for (int i = 0; i < d->tbcDisplayOptions->count(); ++i)
                if (d->tbcDisplayOptions->widget(i)->isAncestorOf(box)) d->tbcDisplayOptions->setCurrentIndex(i);
            // The dialog's own rules may disable a box after each edit; the test reaches every one.
            auto reach = [box] {
                // Walks up to the window, since in Qt a disabled parent keeps its children
                // disabled too.
                for (QWidget* w = box; w != nullptr; w = w->parentWidget()) w->setEnabled(true);
                box->setFocus();
            };
            reach();
            Empty(box);
            // Emptying the box is an edit and may have disabled it again.
            reach();
            env.prompter.Clear();
            // The text holds both a point and a comma, so it could be a grouped number. It is
            // refused as a whole and the box stays empty, not filled with part of it.
            Paste(box, "1.234,5");
            EXPECT_EQ(box->text(), "");
            ASSERT_EQ(env.prompter.Count(), 1u);
            const QString sText = env.prompter.Last().text;
            EXPECT_TRUE(sText.contains(": \"1.234,5\" has more than one decimal mark.")) << sText.toStdString();
            // The message has to name the box by its caption and not fall back on "This box".
            EXPECT_FALSE(sText.startsWith("This box")) << sText.toStdString();
            env.prompter.Clear();
            const bool bDecimal = std::find(decimals.begin(), decimals.end(), box) != decimals.end();
            // A decimal box ends with "2,5" and no prompt. A whole-number box refuses the comma
            // with one prompt and then takes the 5, which leaves "25".
            for (const char* key : {"2", ",", "5"}) {
                reach();
                Type(box, QString::fromLatin1(key));
            }
            EXPECT_EQ(box->text(), bDecimal ? "2,5" : "25");
            EXPECT_EQ(env.prompter.Count(), bDecimal ? 0u : 1u);
            // A failed EXPECT does not end the test, so the count is checked again before the
            // prompt is read.
            if (!bDecimal && env.prompter.Count() == 1u) {
                EXPECT_TRUE(env.prompter.Last().text.endsWith("\"2,\" is not a whole number. Type digits only."));
            }
        }
        EXPECT_GE(nBoxes, 30u);
        // Boxes named as the dialog shows them: the group's title and the label beside the box.
        env.prompter.Clear();
        d->tbcDisplayOptions->setCurrentIndex(0);
        d->rbtnYManual->setChecked(true);
        // Typed over the whole text, as an emptied Y minimum is filled again from the graph.
        auto typeOver = [](QLineEdit* box, const char* keys) {
            box->setFocus();
            // Selects the existing text, so the first typed character replaces it and the box is
            // never left empty in between.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            Type(box, QString::fromLatin1(keys));
        };
        // Comma and point both count as decimal marks, so the point after "1,2" is one too many.
        typeOver(d->txtYStep, "1,2.");
        ASSERT_EQ(env.prompter.Count(), 1u);
        EXPECT_TRUE(env.prompter.Last().text.startsWith("Y-Axis Step Value: \"1,2.\"")) << env.prompter.Last().text.toStdString();
        // The sign goes into the Y range of a model that is not log-linear only.
        typeOver(d->txtYMin, "-1,5");
        EXPECT_EQ(d->txtYMin->text(), kind == Kind::Linear ? "-1,5" : "1,5");
    }
}

// A typed decimal comma reaches the graph options as its number.
TEST(OutputNumberBoxes, ADecimalCommaIsStoredAsItsNumber)
{
    using namespace number_box_test;
    // The linear fixture, because a log-linear one would drop the minus from the Y minimum.
    Env env(Kind::Linear);
    auto d = env.Open();
    d->show();
    d->rbtnYManual->setChecked(true);
    // The values pass the page checks together: the range is 199.5 + 0.5 = 200, and a step of 12.5
    // divides it into 16 intervals.
    for (auto [box, text] : {std::pair{d->txtYMin, "-0,5"}, std::pair{d->txtYMax, "199,5"}, std::pair{d->txtYStep, "12,5"}}) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        Type(box, QString::fromLatin1(text));
        // The box keeps the comma as typed; the conversion to a number happens when the page is
        // stored.
        EXPECT_EQ(box->text(), QString::fromLatin1(text));
    }
    d->PressApply();
    // No prompt is expected, so any that came up is reported with its text, which says more than a
    // wrong count.
    for (const PromptRequest& r : env.prompter.Asked()) ADD_FAILURE() << r.text.toStdString();
    // The three numbers have exact binary forms, so they can be compared without a tolerance.
    EXPECT_EQ(env.handler.GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_MIN), -0.5);
    EXPECT_EQ(env.handler.GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_MAX), 199.5);
    EXPECT_EQ(env.handler.GetGraphDisplayOptions()->GetDouble(GO::Y_AXIS_STEP), 12.5);
}

// Saves defaults from one dialog, reads them back through a second registry object and then loads
// them into another dialog. The second object shows that the values reached the settings file and
// are not just held in memory by the first.
TEST(dlgDisplayOptions, DefaultsRoundTripThroughTheSettingsFile)
{
    Env env;
    {
        // The inner block destroys this dialog before the file is read back.
        auto d = env.Open();
        d->chkShowLegend->setChecked(false);
        d->cmbSymbol->setCurrentIndex(3);
        d->txtLineWidth->setText("6");
        d->txtSymbolSize->setText("11");
        d->chkShowGrid->setChecked(true);
        d->SetGraphDefaults();
        EXPECT_EQ(env.prompter.Last().text.toStdString(),
                  "Default settings for the Legend section and the Colors and Symbols section saved.");
        EXPECT_EQ(env.prompter.Last().title.toStdString(), "Notice");
        d->rowDataX.pPrec->setText("4");
        // Row 3 of the model statistics is the covariance, read back below as
        // MODEL_SHOW_COVARIANCE.
        d->rowModel[3].pShow->setChecked(true);
        d->txtTrendPValue->setText("8");
        // Chosen so that the end of the test can show that saving the defaults leaves the
        // separator out.
        d->rbtnComma->setChecked(true);
        d->SetStatisticsDefaults();
        EXPECT_EQ(env.prompter.Last().text.toStdString(), "Default settings saved.");
    }
    // A fresh reader of the same file.
    bmRegistry again(BmString(env.dir.Path("Settings.ini").c_str()));
    EXPECT_FALSE(again.GetSingleGraphDisplayOptionBool(GO::REG_SHOW_LEGEND));
    EXPECT_EQ(again.GetSingleGraphDisplayOptionInt(GO::REG_SYMBOL), 3);
    EXPECT_EQ(again.GetSingleGraphDisplayOptionInt(GO::REG_LINE_WIDTH), 6);
    EXPECT_EQ(again.GetSingleOutputDisplayOptionInt(OO::DATA_X_PREC), 4);
    EXPECT_TRUE(again.GetSingleOutputDisplayOptionBool(OO::MODEL_SHOW_COVARIANCE));
    EXPECT_EQ(again.GetSingleOutputDisplayOptionInt(OO::TRENDS_PVALUE_PREC), 8);

    // Loading them back fills a new dialog's controls; Apply is then enabled.
    auto d = env.Open();
    // Moves the controls away from the saved values first; otherwise the load could do nothing and
    // the checks would still pass.
    d->chkShowGrid->setChecked(false);
    d->txtLineWidth->setText("1");
    d->LoadGraphDefaults();
    EXPECT_TRUE(d->chkShowGrid->isChecked());
    EXPECT_EQ(d->txtLineWidth->text().toStdString(), "6");
    EXPECT_EQ(d->txtSymbolSize->text().toStdString(), "11");
    EXPECT_EQ(d->cmbSymbol->currentIndex(), 3);
    // The controls now equal the saved defaults, so there is nothing to save, but the values still
    // have to be applied to the graph.
    EXPECT_FALSE(d->btnGraphSetDefault->isEnabled());
    EXPECT_TRUE(d->btnApply->isEnabled());
    d->rowDataX.pPrec->setText("0");
    d->LoadStatisticsDefaults();
    EXPECT_EQ(d->rowDataX.pPrec->text().toStdString(), "4");
    EXPECT_EQ(d->txtTrendPValue->text().toStdString(), "8");
    // The separator is not stored by Set As Default.
    EXPECT_TRUE(d->rbtnPeriod->isChecked());
}

// In a run with a jump but no ratio, saving the statistics defaults must write the jump pair and
// leave the stored ratio precision as it was.
TEST(dlgDisplayOptions, AJumpRunWithoutRatioResultsStoresTheJumpPairOnly)
{
    Env env(Kind::Jump1);
    // The ratio precision before anything is saved, for comparison at the end.
    const int crBefore = env.registry.GetSingleOutputDisplayOptionInt(OO::MODEL_CR_PREC);
    auto d = env.Open(1);
    // The dialog is never shown, so isVisible would be false. isVisibleTo asks whether the group
    // would appear if the dialog were.
    EXPECT_TRUE(d->grpJump->isVisibleTo(d.get()));
    EXPECT_FALSE(d->rowRatio.pShow->isEnabled());
    d->rowJump.pShow->setChecked(true);
    d->rowJump.pPrec->setText("7");
    // setText works on a disabled row as well, so the 8 is in the box when the defaults are saved
    // and still must not reach the file.
    d->rowRatio.pPrec->setText("8");
    d->SetStatisticsDefaults();
    bmRegistry again(BmString(env.dir.Path("Settings.ini").c_str()));
    EXPECT_EQ(again.GetSingleOutputDisplayOptionInt(OO::MODEL_JUMP_PREC), 7);
    EXPECT_TRUE(again.GetSingleOutputDisplayOptionBool(OO::MODEL_SHOW_JUMP));
    EXPECT_EQ(again.GetSingleOutputDisplayOptionInt(OO::MODEL_CR_PREC), crBefore);
}

}  // namespace
