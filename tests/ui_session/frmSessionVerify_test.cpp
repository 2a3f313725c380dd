// Tests of the checks before a run or a save: every check with its exact message, gathered in one text.
#include "SessionTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include <functional>

using namespace bmSessionWindowTest;

namespace {

// One row of the table: a change that spoils a valid window, and the messages the check must then
// give. A row without messages must pass and show nothing. To cover a new check, add a row.
struct Case {
    const char* name;
    // Gets a shown window built from a fresh valid session, so a row sets all it needs and relies
    // on no row before it.
    std::function<void(frmSession&)> change;
    // Each piece must occur in the shown text letter for letter, down to double spaces and line
    // ends. Their order is not checked, and further messages beside them do not fail the row.
    std::vector<QString> messages;
};

// Holds no trailing space, because the texts that follow it begin with one space or with two. Each
// row writes its own.
const QString kAdv = QStringLiteral("Advanced Analysis Tools:");

// Rows for the jump and comparability checks call this first, since those options count under this
// model. The signals are left on, so the window reacts as to a click.
void Jump(frmSession& w)
{
    w.rdoJumpCRModel->setChecked(true);
}

// Every row goes through the same steps: build a valid window, spoil it, run VerifyControls, then
// compare its result and the last request shown with the row.
TEST(SessionVerify, EveryCheckGivesItsMessageInTheOneText)
{
    const Case cases[] = {
        {"valid", [](frmSession&) {}, {}},
        {"no independent variable",
         [](frmSession& w) { w.ddlIndependentVariable->setCurrentIndex(-1); },
         {"Input File Tab:  You must enter a valid position for the following variables: \n\nIndependent Variable\n",
          "Input File Tab: An Independent Variable must be selected.\n"}},
        {"standard error role unset",
         [](frmSession& w) { w.ddlStdErrorVariable->setCurrentIndex(-1); },
         {"Input File Tab:  You must enter a valid position for the following variables: \n\n"}},
        {"a column used twice",
         [](frmSession& w) { w.ddlStdErrorVariable->setCurrentIndex(w.ddlRatePropVariable->currentIndex()); },
         {"Input File Tab:  All Variable Positions Must Be Unique.  Please verify that you have not used a variable in two "
          "different places (e.g. used the same variable as a by-variable and as the independent variable).\n"}},
        {"covid exclusion with an advanced analysis",
         [](frmSession& w) {
             // The exclusion is refused in company with an advanced analysis, so the row needs
             // both settings.
             Jump(w);
             w.chkExcludeDataPoint->setChecked(true);
         },
         {"Advanced Analysis Tab:  The Covid Exclusion Option is not avaiable when using any Advanced Analysis options."}},
        {"poisson variance of a provided rate",
         [](frmSession& w) {
             // Keeps the window's handlers from reacting to the new choice, so the check meets
             // exactly this state. The blocker ends with the lambda, before VerifyControls runs.
             const QSignalBlocker b(w.cmbHetErrors);
             w.cmbHetErrors->setCurrentIndex(frmSession::HET_POISSON);
         },
         {"Input File Tab:  Poisson Variance can only be run when Calculating Crude Rates or providing a Count.\n"}},
        {"space as delimiter and missing character",
         [](frmSession& w) {
             // The delimiter and the missing character are separate choices. Space is allowed for
             // either, but not for both together.
             w.rdoSpace->setChecked(true);
             w.rdoMCSpace->setChecked(true);
         },
         {"Input File Tab:  The field delimiter and missing character cannot both be \"space\".\n"}},
        {"matrix file not chosen",
         [](frmSession& w) {
             const QSignalBlocker b(w.cmbHetErrors);
             w.cmbHetErrors->setCurrentIndex(frmSession::HET_VCM);
             // An empty box and a path that leads nowhere have different messages, hence this row
             // and the next.
             w.edtVarianceCovarianceMatrix->setText(QString());
         },
         {"Input File Tab:  You must select a Variance-Covariance Matrix file."}},
        {"matrix file gone",
         [](frmSession& w) {
             const QSignalBlocker b(w.cmbHetErrors);
             w.cmbHetErrors->setCurrentIndex(frmSession::HET_VCM);
             w.edtVarianceCovarianceMatrix->setText("/no/such/matrix.txt");
         },
         {"Input File Tab:  Variance-Covariance Matrix File '/no/such/matrix.txt' does not exist."}},
        {"other interval without a name",
         [](frmSession& w) {
             w.cmbInterval->setCurrentIndex(frmSession::INTERVAL_OTHER);
             // Emptied after the interval is chosen, so that nothing the choice may put in the box
             // is left.
             w.edtOtherInterval->setText(QString());
         },
         {"Input File Tab:  You must provide a name for your Other Interval Type."}},
        {"bendmark numbers empty",
         [](frmSession& w) { w.edtMinBM->setText(QString()); },
         {"Method and Parameters Tab:  You must set minimum and maximum number of bendmarks.\n"}},
        {"maximum above 9",
         [](frmSession& w) { w.edtMaxBM->setText("10"); },
         {"Method and Parameters Tab:  The maximum number of bendmarks must be 9 or less.\n"}},
        {"minimum above maximum",
         [](frmSession& w) {
             // Both numbers keep to the limit of 9, so it is their order that is wrong.
             w.edtMinBM->setText("3");
             w.edtMaxBM->setText("2");
         },
         {"Method and Parameters Tab:  The minimum number of bendmarks must be less than the maximum.\n"}},
        {"bendmark numbers not integers",
         [](frmSession& w) {
             // "1.5" is a number but not a whole one, and "x" is no number. Both boxes must be
             // reported, the first not hiding the second.
             w.edtMinBM->setText("1.5");
             w.edtMaxBM->setText("x");
         },
         {"Method and Parameters Tab:  The minimum number of bendmarks must be a vaild integer.\n",
          "Method and Parameters Tab:  The maximum number of bendmarks must be a vaild integer.\n"}},
        {"a distance box empty",
         [](frmSession& w) { w.edtNMIDPT->setText(QString()); },
         {"Method and Parameters Tab:  You must set all parameters on the Method and Parameters tab.\n"}},
        {"distances too small",
         [](frmSession& w) {
             // 0 is one below the least distance from the ends, which is 1. The -1 below is
             // likewise one below the least distance between bendmarks, which is 0.
             w.edtNEND->setText("0");
             // A line edit cuts setText to its maximum length. In a box of one character "-1"
             // would arrive as "-", which is not a number below the limit.
             w.edtNBETW->setMaxLength(8);
             w.edtNBETW->setText("-1");
         },
         {"Method and Parameters Tab:  The minimum number of observations from a bendmark to either end of the data must be "
          "greater than or equal to 1.\n",
          "Method and Parameters Tab:  The minimum number of observations between bendmarks must be greater than or equal to 0.\n"}},
        {"given autocorrelation empty",
         [](frmSession& w) {
             // The parameter is needed when this error model is chosen, so the choice belongs to
             // the row as much as the empty box does.
             w.rdoAutoCorrErrorParam->setChecked(true);
             w.edtPHI->setText(QString());
         },
         {"Method and Parameters Tab:  You have selected auto-correlated errors model but did not specify the parameter.\n"}},
        {"given autocorrelation out of range, comma read as point",
         [](frmSession& w) {
             w.rdoAutoCorrErrorParam->setChecked(true);
             // The comma is read as a point, giving 1.5, which is above 1. The range message must
             // come, not the one about an invalid number.
             w.edtPHI->setText("1,5");
         },
         {"Method and Parameters Tab:  Auto-correlation parameter must be > -1 and < 1.\n"}},
        {"given autocorrelation not a number",
         [](frmSession& w) {
             w.rdoAutoCorrErrorParam->setChecked(true);
             // Without a digit the text cannot be read as a number, so this is a different message
             // from the range check above.
             w.edtPHI->setText("--");
         },
         {"Method and Parameters Tab:  Auto-correlation parameter must be a valid number between -1 and 1.\n"}},
        {"significance level 1",
         [](frmSession& w) { w.edtAlpha->setText("1"); },
         {"Method and Parameters Tab:  Overall Significance Level Must Fall Between 0 and 1.\n"}},
        {"permutations empty", [](frmSession& w) { w.edtNPERM->setText(QString()); },
         {"Method and Parameters Tab:  Number of permutations cannot be empty.\n"}},
        {"permutations not whole", [](frmSession& w) { w.edtNPERM->setText("4x"); },
         {"Method and Parameters Tab:  Number of permutations must be a valid integer.\n"}},
        {"permutations above 10000", [](frmSession& w) { w.edtNPERM->setText("10001"); },
         {"Method and Parameters Tab:  Number of permutations must be less than 10000.\n"}},
        {"resamples below 10",
         [](frmSession& w) {
             // The number of resamples matters to the empirical method, so the row picks that
             // first. 9 is one below the least number allowed.
             w.rdoAAPCResamplingEmpirical->setChecked(true);
             w.edtResample->setText("9");
         },
         {"Method and Parameters Tab:  Number of Resamples must be between 10 and 15000.\n"}},
        {"resamples empty",
         [](frmSession& w) {
             w.rdoAAPCResamplingEmpirical->setChecked(true);
             w.edtResample->setText(QString());
         },
         {"Method and Parameters Tab:  Number of Resamples cannot be empty.\n"}},
        {"other range without limits",
         [](frmSession& w) {
             w.chkOtherRange2->setChecked(true);
             // Index -1 means that nothing is chosen. Each missing limit has its own message, so
             // two are expected.
             w.cmbOthRange2Lower->setCurrentIndex(-1);
             w.cmbOthRange2Upper->setCurrentIndex(-1);
         },
         {"Method and Parameters Tab:  The 2nd Other AAPC Range has been checked, but no lower range has been specified.  Please "
          "uncheck the box or select the lower range.\n",
          "Method and Parameters Tab:  The 2nd Other AAPC Range has been checked, but no upper range has been specified.  Please "
          "uncheck the box or select the upper range.\n"}},
        {"other range reversed",
         [](frmSession& w) {
             w.chkOtherRange3->setChecked(true);
             // The boxes list the values in the order of the data, so index 5 as lower limit lies
             // after index 2 as upper limit.
             w.cmbOthRange3Lower->setCurrentIndex(5);
             w.cmbOthRange3Upper->setCurrentIndex(2);
         },
         {"Method and Parameters Tab:  The 3rd Other AAPC Range lower range is higher than the upper range.  Please select a "
          "higher upper range.\n"}},
        {"same separators",
         [](frmSession& w) {
             // A period is allowed for either separator. The same one for both would leave a
             // number such as 1.234 with two readings.
             w.rdoSeparatorDecimalPeriod->setChecked(true);
             w.rdoSeparatorThousandsPeriod->setChecked(true);
         },
         {"Input File Tab:  The Decimal and Thousands separators cannot be the same.\n"}},
        {"jump without a model",
         [](frmSession& w) {
             Jump(w);
             // The model stays on while both of its options are cleared, leaving nothing for it to
             // do.
             w.chkJump->setChecked(false);
             w.chkComparability->setChecked(false);
         },
         {kAdv + "  You must select either the Jump Model or Comparability Ratio options.\n"}},
        {"jump location outside its range",
         [](frmSession& w) {
             Jump(w);
             w.chkJump->setChecked(true);
             // 2021 is the last year of the data and one past 2020, the upper end of the valid
             // range. The message repeats the entry and the first and last year, so this row
             // depends on the data of RatesSession.
             w.edtJumpLocation->setText("2021");
         },
         {kAdv + "  The Jump Location (2021) must be at least 4 observations from the beginning (1997) and end (2021) of the "
                 "data.\n\n Valid range: 1998 - 2020.\n"}},
        {"jump with a linear model",
         [](frmSession& w) {
             Jump(w);
             w.chkJump->setChecked(true);
             // The jump option needs the log transformation. The message names the input file tab,
             // where that is chosen, though the jump itself is set elsewhere.
             w.rdoModelLinear->setChecked(true);
         },
         {"Input File Tab:  Log Transformation cannot be set to \"No\" when using either Jump or Comparability Model options.\n"}},
        {"comparability ratio 150 and a negative variance",
         [](frmSession& w) {
             Jump(w);
             w.chkComparability->setChecked(true);
             // 150 is above 100 and the variance of -1 is below 0. The limits are printed with six
             // decimals, so the expected texts carry them that way.
             w.edtCompRatio->setText("150");
             w.edtVarianceCR->setText("-1");
         },
         {kAdv + "  The Comparability Ratio must be less than or equal to 100.000000.\n",
          kAdv + " The Variance of the Comparability Ratio must be greater than or equal to 0.000000.\n"}},
        {"comparability ratio a lone point",
         [](frmSession& w) {
             Jump(w);
             w.chkComparability->setChecked(true);
             // A point without digits is no number, so the message is about validity and not about
             // the limit of 100.
             w.edtCompRatio->setText(".");
         },
         {kAdv + "  The Comparability Ratio must be a valid number.\n"}},
        {"pairwise permutations below 1000 and level 0",
         [](frmSession& w) {
             // Enabled by the row itself, so that it does not depend on whether the window offers
             // comparison for this session.
             w.rdoComparison->setEnabled(true);
             w.rdoComparison->setChecked(true);
             // 999 is one below the least number of permutations, and the level 0 is the excluded
             // lower end of its range. Both must be reported together.
             w.edtPairwiseCompMaxPerm->setText("999");
             w.edtPairwiseCompOverallSig->setText("0");
         },
         {kAdv + "  Pairwise Comparison Overall Significance Level must fall between 0 and 1.\n",
          kAdv + "  Pairwise Comparison Number of Permutations must be greater than or equal to 1000.\n"}},
        {"MADWD with a minimum above 0",
         [](frmSession& w) {
             w.chkMADWD->setChecked(true);
             // A minimum of 1 is valid by itself; it is MADWD that demands 0.
             w.edtMinBM->setText("1");
         },
         {"Method and Parameters Tab:  MADWD cannot be used if the Minimum Number of Bendmarks is greater than zero.\n"}},
        {"MADWD with no bendmarks at all",
         [](frmSession& w) {
             w.chkMADWD->setChecked(true);
             // A minimum of 0 satisfies the rule of the row above, so what is refused here is the
             // maximum of 0 that goes with it.
             w.edtMinBM->setText("0");
             w.edtMaxBM->setText("0");
         },
         {"Method and Parameters Tab:  MADWD cannot be used if the Minimum and Maximum Number of Bendmarks is zero.\n"}},
        {"MADWD psi above 10",
         [](frmSession& w) {
             w.chkMADWD->setChecked(true);
             // Set to 0 so that the rule about the minimum is met and the psi value is what
             // remains wrong.
             w.edtMinBM->setText("0");
             w.edtPSI->setText("11");
         },
         {"Method and Parameters Tab:  The Psi value must be greater than 0.0 and less than or equal to 10.0.\n"}},
        {"MADWD psi empty",
         [](frmSession& w) {
             w.chkMADWD->setChecked(true);
             w.edtMinBM->setText("0");
             w.edtPSI->setText(QString());
         },
         {"Method and Parameters Tab:  The Psi value must be set.\n"}},
        {"clusters above 10 and a zero difference",
         [](frmSession& w) {
             // The window offers clustering to calculated age-adjusted rates only; the
             // check itself is the same for any session.
             const QSignalBlocker b1(w.rdoClusteringRun), b2(w.rdoStandardRun);
             // Checking one radio button of a group unchecks the other, and both would signal it.
             // That is why both are blocked.
             w.rdoClusteringRun->setChecked(true);
             // 11 is one above the greatest number of clusters, and the difference of 0 is the
             // excluded lower end of its range.
             w.edtNumClusters->setText("11");
             w.chkClusterMADWD->setChecked(true);
             w.edtEta->setText("0");
         },
         {kAdv + "  The Number of Clusters must be be a valid integer between 1 and 10.\n",
          kAdv + "  The Minimum Difference Worth Detecting must be be a valid integer greater than 0 and less than or equal to "
                 "5.\n"}},
    };
    // One prompter serves all rows, so its record has to be emptied for each of them.
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    for (const Case& c : cases) {
        // All rows fail at the same lines below, so the row's name is added to each failure
        // message.
        SCOPED_TRACE(c.name);
        bmSession s;
        RatesSession(s);
        auto w = Window(s);
        w->show();
        // The boxes take one character as typed; the checks also guard longer texts.
        w->edtMinBM->setMaxLength(8);
        w->edtMaxBM->setMaxLength(8);
        c.change(*w);
        // Cleared after the change, not before it: handlers run by the change may ask something
        // too, and that must not pass for an answer of the check.
        prompter.Clear();
        const bool bOk = w->VerifyControls(false);
        // The result and the messages must agree: true for the valid row, false wherever a message
        // is expected.
        EXPECT_EQ(bOk, c.messages.empty());
        const std::vector<PromptRequest> asked = prompter.Asked();
        if (c.messages.empty()) {
            // The text after << is evaluated when the expectation fails, so front() is not reached
            // on an empty list.
            EXPECT_TRUE(asked.empty()) << asked.front().text.toStdString();
            continue;
        }
        // back() needs at least one request. The failure is recorded and the loop goes on, so one
        // silent check does not hide the rows after it.
        if (asked.empty()) {
            ADD_FAILURE() << "nothing was shown";
            continue;
        }
        // The gathered text is taken from the last request, so a question asked before it does not
        // disturb the row.
        const PromptRequest& r = asked.back();
        EXPECT_EQ(r.title, "Error - Invalid Settings");
        for (const QString& m : c.messages) EXPECT_TRUE(r.text.contains(m)) << "missing: " << m.toStdString() << "\nin: " << r.text.toStdString();
    }
}

TEST(SessionVerify, HudsonsMethodIsReportedInItsOwnDialogAndNoSecondMessage)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->rdoHudsons->setChecked(true);
    w->edtMaxBM->setText("5");
    prompter.Clear();
    EXPECT_FALSE(w->VerifyControls(false));
    // Exactly one request: had the common error message followed the dialog, there would be two.
    ASSERT_EQ(prompter.Count(), 1u);
    const PromptRequest r = prompter.Last();
    // The name of the dialog tells this report from the common one, which the table test knows by
    // its title.
    EXPECT_EQ(r.dialog, "dlgWarning");
    // Compares the end of the text, so other messages may stand before this one but none after it.
    EXPECT_TRUE(r.text.endsWith("Method and Parameters Tab:  Hudson's Method has been disabled.  On the Method and Parameters "
                                "Tab, change your Method option to Grid Search."));
}

TEST(SessionVerify, AMissingInputFileIsAskedForAndTheAnswerTakesTheBox)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    // Replaces the path after the window was built from a valid session, so the missing file is
    // the one thing wrong.
    w->edtInputFile->setText("/no/such/rates.txt");
    // OK accepts the offer to look for the file, and the scripted file then answers the file
    // dialog.
    prompter.ScriptButton(PromptOk);
    prompter.ScriptFiles({QString::fromStdString(Data("incidence_rates.txt"))});
    // The check goes on with the chosen file and ends well, because that is a file that exists.
    // Without an answer there would be no file to go on with.
    EXPECT_TRUE(w->VerifyControls(true));
    EXPECT_EQ(w->edtInputFile->text().toStdString(), Data("incidence_rates.txt"));
}

} // namespace
