// The print options dialog: its state for each kind of run, the choices between its controls, the refusals of Print, and that every close but Print cancels.
#include "ui/output/dlgPrintOptions.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "report/bmPrintOptions.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/NumberBoxEvents.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// PrintRun's constructor calls this, so the application exists before any test here builds its
// dialog; Qt allows no widget without one.
QApplication& app() { return bm_test::QtApp<QApplication>(); }

// The state one dialog needs. Member order matters: dir comes before settings, whose path is built
// from it, and prompter before scope, which refers to it. Declare a PrintRun before its dialog, so
// that the dialog, which is given a pointer to options, is destroyed first.
struct PrintRun {
    bm_test::TempDir dir;
    bmRegistry settings{BmString((dir.Path() + "/Settings.ini").c_str())};
    bmSession session;
    bmPrintOptions options;
    AnsweringPrompter prompter;
    ScopedPrompter scope{prompter};
    PrintRun()
    {
        app();
        // A log-linear run is the default because it enables the Trends box; the "linear" case
        // below switches it off again.
        session.SetBool(bmSession::LOG_LINEAR, true);
    }
};

}  // namespace

TEST(dlgPrintOptions, OpensOnTheCurrentCohortsFinalModelWithOnlyTheGraph)
{
    PrintRun r;
    dlgPrintOptions d(&r.options, r.session, r.settings);
    EXPECT_EQ(d.windowTitle(), "Print Options");
    EXPECT_TRUE(d.rbCurrentCohort->isChecked());
    EXPECT_TRUE(d.rbFinalModel->isChecked());
    EXPECT_TRUE(d.rbAllModels->isEnabled());
    EXPECT_TRUE(d.cbGraph->isChecked());
    for (QCheckBox* b : {d.cbSessionParams, d.cbData, d.cbModelEstimates, d.cbJumpModel, d.cbTrends, d.cbModelSelection,
                         d.cbComparison})
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    // Enabled and checked are separate states: Trends can be chosen in this run but opens
    // unchecked, while Comparison and Jump Model cannot be chosen at all.
    EXPECT_TRUE(d.cbTrends->isEnabled());
    EXPECT_FALSE(d.cbComparison->isEnabled());
    EXPECT_FALSE(d.cbJumpModel->isEnabled());
    // No settings yet: the graph size shows 2100 x 1500, its boxes off until the box is checked.
    EXPECT_FALSE(d.cbHighResolution->isChecked());
    EXPECT_EQ(d.txtWidth->text(), "2100");
    EXPECT_EQ(d.txtHeight->text(), "1500");
    EXPECT_FALSE(d.txtWidth->isEnabled());
    // The image is optional and its saving is not checked. It is taken before the clicks below, so
    // it shows the dialog as it opens.
    const QByteArray shots = qgetenv("BM_SHOTS_DIR");
    if (!shots.isEmpty()) {
        d.adjustSize();
        d.grab().save(QString::fromLocal8Bit(shots) + "/print_options.png");
    }
    d.cbHighResolution->setChecked(true);
    EXPECT_TRUE(d.txtWidth->isEnabled() && d.txtHeight->isEnabled());
    d.cbGraph->setChecked(false);
    EXPECT_FALSE(d.gbGraphs->isEnabled());
}

TEST(dlgPrintOptions, TheRunDecidesTrendsComparisonJumpAndAllModels)
{
    // The three integers go into the session, the four flags are the expected enabled states. For
    // example, "pairwise" sets comparison 1 and expects Trends and Comparison enabled, but Jump
    // Model and All Models disabled.
    struct Case {
        const char* name;
        bool logLinear;
        int comparison, jump, delay;
        bool trends, comparisonBox, jumpBox, allModels;
    } cases[] = {
        {"linear", false, 0, 0, 0, false, false, false, true},
        {"pairwise", true, 1, 0, 0, true, true, false, false},
        {"jump", true, 0, 1, 0, true, false, true, false},
        {"delay", true, 0, 0, 2, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRun r;
        r.session.SetBool(bmSession::LOG_LINEAR, c.logLinear);
        r.session.SetInt(bmSession::COMPARISON_TYPE, c.comparison);
        r.session.SetInt(bmSession::JUMP_COMP_TYPE, c.jump);
        // Only the "delay" row touches these two settings; the other rows keep the values of a new
        // session.
        if (c.delay) {
            r.session.SetInt(bmSession::DELAY_SESSION, 1);
            r.session.SetInt(bmSession::DELAY_RUN_TYPE, c.delay);
        }
        dlgPrintOptions d(&r.options, r.session, r.settings);
        EXPECT_EQ(d.cbTrends->isEnabled(), c.trends);
        EXPECT_EQ(d.cbComparison->isEnabled(), c.comparisonBox);
        // Comparison opens unchecked even in the "pairwise" row, where it is enabled, whereas Jump
        // Model opens checked whenever it is enabled.
        EXPECT_FALSE(d.cbComparison->isChecked());
        EXPECT_EQ(d.cbJumpModel->isEnabled(), c.jumpBox);
        EXPECT_EQ(d.cbJumpModel->isChecked(), c.jumpBox);
        EXPECT_EQ(d.rbAllModels->isEnabled(), c.allModels);
        // Where All Models is disabled, the dialog opens on the current model instead of the final
        // one.
        if (!c.allModels) {
            EXPECT_TRUE(d.rbCurrentModel->isChecked());
        }
        // All cohorts: the final selected model only; back to the current cohort re-enables the others.
        d.rbAllCohorts->setChecked(true);
        EXPECT_TRUE(d.rbFinalModel->isChecked());
        EXPECT_FALSE(d.rbCurrentModel->isEnabled());
        EXPECT_FALSE(d.rbAllModels->isEnabled());
        d.rbCurrentCohort->setChecked(true);
        EXPECT_TRUE(d.rbCurrentModel->isEnabled());
        // Going back to the current cohort must not enable All Models regardless of the run: in
        // the "jump" row Current Model comes back and All Models stays disabled.
        EXPECT_EQ(d.rbAllModels->isEnabled(), c.allModels);
    }
}

TEST(dlgPrintOptions, HighResolutionSettingsAreShown)
{
    PrintRun r;
    // Options 12, 13 and 14 are the high resolution switch, the width and the height. They are
    // stored before the dialog is built because it shows them on opening. The value 99999 counts
    // as not set, so the height falls back to 1500 while the width shows the stored 800.
    r.settings.SetSingleExportOption(12, 1, bmRegistry::kExportData);
    r.settings.SetSingleExportOption(13, 800, bmRegistry::kExportData);
    r.settings.SetSingleExportOption(14, 99999, bmRegistry::kExportData);
    dlgPrintOptions d(&r.options, r.session, r.settings);
    EXPECT_TRUE(d.cbHighResolution->isChecked());
    EXPECT_TRUE(d.txtWidth->isEnabled());
    EXPECT_EQ(d.txtWidth->text(), "800");
    EXPECT_EQ(d.txtHeight->text(), "1500");
}

TEST(dlgPrintOptions, PrintRefusesNothingToPrintAndBadSizes)
{
    // Each refused row has one bad value beside a good one, so either box alone must be enough to
    // refuse. The limit is inclusive: 10000 passes and 10001 does not.
    struct Case {
        const char* w;
        const char* h;
        bool accepted;
    } cases[] = {{"0", "1500", false}, {"2100", "10001", false}, {"abc", "1500", false}, {"10000", "10000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.w) + " x " + c.h);
        // A new PrintRun for each row starts the prompter's count at zero, so exactly one warning
        // can be expected per refusal.
        PrintRun r;
        dlgPrintOptions d(&r.options, r.session, r.settings);
        d.cbHighResolution->setChecked(true);
        // QLineEdit::setText is not held back by a validator, so even "abc" gets as far as the
        // check made by Print.
        d.txtWidth->setText(c.w);
        d.txtHeight->setText(c.h);
        d.btnPrint->click();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        // A refused Print must leave the options untouched, although the high resolution box is
        // checked.
        EXPECT_EQ(r.options.UseHighResolutionGraphs(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(r.options.GetHighResolutionGraphWidth(), 10000);
            EXPECT_EQ(r.options.GetHighResolutionGraphHeight(), 10000);
            EXPECT_EQ(r.prompter.Count(), 0u);
        } else {
            ASSERT_EQ(r.prompter.Count(), 1u);
            EXPECT_EQ(r.prompter.Last().title, "Warning");
            EXPECT_TRUE(r.prompter.Last().text.startsWith("High Resolution Graphs must have a width and height"));
        }
    }
    PrintRun r;
    dlgPrintOptions d(&r.options, r.session, r.settings);
    // The graph is the only section checked on opening, so clearing it leaves nothing to print.
    d.cbGraph->setChecked(false);
    d.btnPrint->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(r.prompter.Last().text, "You must select to print information from at least one tab.");
}

TEST(dlgPrintOptions, PrintStoresTheChoicesAndPrintAllChecksEveryEnabledSection)
{
    PrintRun r;
    // Set beforehand so that the false expected below proves that Print clears the flag.
    r.options.SetCancelPrinting(true);
    dlgPrintOptions d(&r.options, r.session, r.settings);
    d.btnPrintAll->click();
    EXPECT_FALSE(d.cbComparison->isChecked());  // disabled outside comparison runs
    EXPECT_FALSE(d.cbJumpModel->isChecked());
    // This choice is possible because the run is plain log-linear and the current cohort is
    // selected.
    d.rbAllModels->setChecked(true);
    d.btnPrint->click();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const bmPrintOptions& o = r.options;
    EXPECT_FALSE(o.GetCancelPrinting());
    EXPECT_EQ(o.GetModelSelection(), bmPrintOptions::ALL_MODELS);
    EXPECT_EQ(o.GetCohortSelection(), bmPrintOptions::CURRENT_COHORT);
    EXPECT_TRUE(o.PrintSessionParams() && o.PrintGraph() && o.PrintData() && o.PrintModelEstimates() && o.PrintTrends() &&
                o.PrintPermTests());
    EXPECT_FALSE(o.PrintComparisons() || o.PrintJumpModel() || o.UseHighResolutionGraphs());
}

TEST(dlgPrintOptions, CancelAndTheTitleBarCloseBothCancel)
{
    for (bool bTitleBar : {false, true}) {
        SCOPED_TRACE(bTitleBar);
        PrintRun r;
        dlgPrintOptions d(&r.options, r.session, r.settings);
        // The dialog has to be visible first, or the isVisible check at the end would pass without
        // anything having closed it.
        d.show();
        if (bTitleBar) d.close();
        else d.btnCancel->click();
        EXPECT_TRUE(r.options.GetCancelPrinting());
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(OutputNumberBoxes, PrintOptionsGraphSize)
{
    PrintRun r;
    dlgPrintOptions d(&r.options, r.session, r.settings);
    d.show();
    ASSERT_EQ(number_box_test::NumberBoxes(&d).size(), 2u);
    // With no stored settings the size boxes open disabled, and a disabled widget takes no
    // keyboard input, so they are enabled directly.
    for (QLineEdit* box : {d.txtWidth, d.txtHeight}) box->setEnabled(true);
    // The calls below pass each box's own accessible name as the expected one, so they could not
    // notice a wrong name; the width's is checked here.
    EXPECT_TRUE(d.txtWidth->accessibleName().startsWith("Print Graph High Resolution"));
    number_box_test::ExpectWholeNumberBox(r.prompter, d.txtWidth, d.txtWidth->accessibleName());
    number_box_test::ExpectWholeNumberBox(r.prompter, d.txtHeight, d.txtHeight->accessibleName());
}
