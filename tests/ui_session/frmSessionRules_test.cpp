// Tests of the control rules of the session window: lists by run type, refused combinations, permutations, key filters.
#include "SessionTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bmSessionWindowTest;

namespace {

// Puts session windows through tables of cases and checks how one control's change refills, hides,
// disables or resets the others. Most tests fill a session with RatesSession or the single-cohort
// SmallSession, open a window, clear the prompter and then make one change, so that the recorded
// messages belong to that change. A refused choice is undone within the same call, which is why
// the control's state can be read straight after setting it. Visibility is read as !isHidden(),
// the widget's own flag, because isVisible() is false for children of a window that has not been
// shown.
QStringList Items(QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// A two-column session without by-variables over one of the small files.
void SmallSession(bmSession& s, const char* file)
{
    FileSession(s, file, S::DELIM_TAB);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(S::VAR_RESPONSE, 2);
    // The rate is provided, not calculated, so the response and the rate are the same second
    // column.
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 2);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    // Constant variance needs no standard error column; a test that wants one overrides this and
    // assigns position 3.
    s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
    s.SetInt(S::RATES_PER_N, 100000);
}

} // namespace

TEST(SessionRules, RunTypeFillsTheDependentTypesAndErrorModels)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    s.SetInt(S::DELAY_RUN_TYPE, 1); // a delay session offers the two delay run types
    s.SetInt(S::DELAY_SESSION, 1);
    auto w = Window(s);
    const QStringList calculated = {"Age-Adjusted Rate", "Crude Rate", "Percent", "Proportion"};
    const QStringList provided = {"Age-Adjusted Rate", "Crude Rate", "Percent", "Proportion", "Count", "Other"};
    const QStringList delay = {"Age-Adjusted Rate", "Crude Rate", "Count"};
    // Neighbouring cases differ in run type, because setting a combo box to its current index
    // emits no signal. Run type 0 comes back after the delay types to show that the lists are
    // replaced, not extended.
    struct Case {
        int runType;
        QStringList types;
        QStringList errors;
    } cases[] = {
        {1, provided, {"Constant Variance (Homoscedasticity)", "Standard Error (Provided)", "Poisson Variance", "Variance-Covariance Matrix"}},
        {0, calculated, {"Constant Variance (Homoscedasticity)", "Standard Error (Calculated)", "Poisson Variance"}},
        {2, delay, {"Constant Variance (Homoscedasticity)", "Standard Error (Provided)", "Poisson Variance", "Variance-Covariance Matrix"}},
        {3, delay, {"Constant Variance (Homoscedasticity)", "Standard Error (Provided)", "Poisson Variance", "Variance-Covariance Matrix"}},
        {0, calculated, {"Constant Variance (Homoscedasticity)", "Standard Error (Calculated)", "Poisson Variance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runType);
        w->cmbRunType->setCurrentIndex(c.runType);
        EXPECT_EQ(Items(w->cmbDependentVariableType), c.types);
        // A new run type puts the dependent type back to the first entry, so an index chosen under
        // the old list does not carry over to another meaning.
        EXPECT_EQ(w->cmbDependentVariableType->currentIndex(), 0);
        EXPECT_EQ(Items(w->cmbHetErrors), c.errors);
    }
    // Sessions that are not delay sessions offer only the first two run types.
    bmSession plain;
    RatesSession(plain);
    // The temporary window lives until the end of this statement, and Items copies the texts out
    // of it before then.
    EXPECT_EQ(Items(Window(plain)->cmbRunType), (QStringList{"Calculated From Data File", "Provided in Data File"}));
}

TEST(SessionRules, DependentTypeShowsItsRoleSelections)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    s.SetInt(S::DELAY_RUN_TYPE, 1);
    s.SetInt(S::DELAY_SESSION, 1);
    auto w = Window(s);
    // With constant variance the two standard error labels are expected to stay hidden in every
    // case of the table; they are tested separately at the end.
    w->cmbHetErrors->setCurrentIndex(0);
    // The type is an index into the list of that run type, so the same number can mean different
    // things: 2 is Percent under run type 0 but Count under run type 3. The same label widget also
    // serves several roles, so its text is compared as well as its visibility.
    struct Case {
        int runType;
        int type;
        std::vector<std::pair<QLabel*, QString>> shown;
        bool ratesPerN;
    } cases[] = {
        {0, 0, {{w->lblCountVariable, "Count Variable"}, {w->lblPopVariable, "Population Variable"},
                {w->lblAdjustmentVariable, "Adjustment Variable"}, {w->lblStandardPopVariable, "Standard Population"}}, true},
        {0, 1, {{w->lblCountVariable, "Count Variable"}, {w->lblPopVariable, "Population Variable"}}, true},
        {0, 2, {{w->lblCountVariable, "Numerator"}, {w->lblPopVariable, "Denominator"}}, false},
        {0, 3, {{w->lblCountVariable, "Numerator"}, {w->lblPopVariable, "Denominator"}}, false},
        {1, 5, {{w->lblCountVariable, "Other"}}, false},
        {1, 4, {{w->lblCountVariable, "Count"}}, false},
        {1, 1, {{w->lblRatePropVariable, "Crude Rate"}}, false},
        {1, 3, {{w->lblRatePropVariable, "Proportion"}}, false},
        {3, 2, {{w->lblDelayVariable, "Delay Variable"}, {w->lblCountVariable, "Count"}}, false},
        {3, 0, {{w->lblDelayVariable, "Delay Variable"}, {w->lblRatePropVariable, "Age-Adjusted Rate"}}, false},
        {2, 1, {{w->lblDelayVariable, "Delay Variable"}}, false},
    };
    // Every label here is checked in every case, so one that a case does not name must be hidden;
    // this catches labels left over from the previous case.
    QLabel* all[] = {w->lblCountVariable, w->lblPopVariable, w->lblRatePropVariable, w->lblAdjustmentVariable,
                     w->lblStandardPopVariable, w->lblDelayVariable, w->lblStdErrorVariable, w->lblDelaySE};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runType) + "/" + std::to_string(c.type));
        // The run type must be set before the dependent type, since it refills that list and
        // returns it to index 0.
        w->cmbRunType->setCurrentIndex(c.runType);
        w->cmbDependentVariableType->setCurrentIndex(c.type);
        for (QLabel* l : all) {
            bool expected = false;
            for (const auto& [label, text] : c.shown)
                if (label == l) {
                    expected = true;
                    EXPECT_EQ(l->text(), text);
                }
            EXPECT_EQ(!l->isHidden(), expected) << l->objectName().toStdString();
        }
        // The "per N" choice belongs to calculated age-adjusted and crude rates; percent,
        // proportion and provided values do without it.
        EXPECT_EQ(!w->ddlRatesPerN->isHidden(), c.ratesPerN);
    }
    // With standard errors a delay and non-delay run asks for both standard errors.
    w->cmbRunType->setCurrentIndex(3);
    // Index 1 is the standard error model, which in this run type needs one column for the delay
    // part and one for the non-delay part.
    w->cmbHetErrors->setCurrentIndex(1);
    EXPECT_TRUE(!w->lblStdErrorVariable->isHidden());
    EXPECT_TRUE(!w->lblDelaySE->isHidden());
}

TEST(SessionRules, MatrixFileIsRefusedWithTwoCohorts)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    // The expected index is the one after trying the matrix at index 3: it stays 3 when accepted
    // and falls back to 1, the choice before, when refused.
    struct Case {
        const char* what;
        bool byVariables;
        int expectedIndex;
        const char* message;
    } cases[] = {
        {"one cohort", false, 3, nullptr},
        {"two cohorts", true, 1,
         "You cannot use the Variance-Covariance Matrix with a data file that has multiple cohorts at this time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.Clear();
        bmSession s;
        if (c.byVariables) {
            RatesSession(s);
        } else {
            SmallSession(s, "tab.txt");
            // Both cases must start from the standard error model, or the fallback to index 1
            // could not be told from a reset to the first entry.
            s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
            s.SetBMVarPosition(S::VAR_STD_ERROR, 3);
        }
        auto w = Window(s);
        // Stops the case if the window did not load the starting choice, as the check after the
        // change would then prove nothing.
        ASSERT_EQ(w->cmbHetErrors->currentIndex(), 1);
        w->cmbHetErrors->setCurrentIndex(3);
        EXPECT_EQ(w->cmbHetErrors->currentIndex(), c.expectedIndex);
        if (c.message) {
            // Exactly one message: putting the old choice back must not raise a second one.
            ASSERT_EQ(prompter.Count(), 1u);
            EXPECT_EQ(prompter.Last().title, QStringLiteral("Cannot Use Variance-Covariance Matrix"));
            EXPECT_EQ(prompter.Last().text, QString::fromLatin1(c.message));
        } else {
            EXPECT_EQ(prompter.Count(), 0u);
            EXPECT_TRUE(w->edtVarianceCovarianceMatrix->isEnabled());
        }
    }
}

TEST(SessionRules, JumpModelNeedsSevenValues)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    struct Case {
        const char* file;
        bool enabled;
    } cases[] = {{"six.txt", false}, {"seven.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bmSession s;
        SmallSession(s, c.file);
        auto w = Window(s);
        EXPECT_EQ(w->rdoJumpCRModel->isEnabled(), c.enabled);
        // The hint about the requirement is shown exactly when the choice is disabled.
        EXPECT_EQ(!w->lblJumpRequires->isHidden(), !c.enabled);
    }
}

// The number of permutations that a sequential test shows is the largest number of trials
// of its early-stopping table: curtailed tables run to 5839 trials, the B-value tables of
// the 0.05 family to 3679, 5479, 7019 and 8399 for 1 to 4 tests, of the 0.10 family to
// 2573 (0.10), 3679 (0.05), 4619 (0.10/3) and 5479 (0.05/2).
TEST(SessionRules, PermutationsOfTheEarlyStoppingTables)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    // The B-value count depends on the level divided by the number of tests, which is maximum less
    // minimum. So 1 to 4 counts as 3 tests and gives 7019, and 0.10 with 2 tests shares 3679 with
    // 0.05 and one test, while 0.10 with 4 shares 5479 with 0.05 and 2. No tests (2 to 2) or five
    // of them have no table and show 0. Curtailed stopping gives 5839 whatever the level and
    // range.
    struct Case {
        int earlyStopping;
        double alpha;
        int minBM, maxBM;
        const char* shown;
    } cases[] = {
        {S::EARLY_STOP_CURTAILED, 0.05, 0, 1, "5839"}, {S::EARLY_STOP_CURTAILED, 0.1, 0, 4, "5839"},
        {S::EARLY_STOP_BVALUE, 0.05, 0, 1, "3679"},    {S::EARLY_STOP_BVALUE, 0.05, 0, 2, "5479"},
        {S::EARLY_STOP_BVALUE, 0.05, 1, 4, "7019"},    {S::EARLY_STOP_BVALUE, 0.05, 0, 4, "8399"},
        {S::EARLY_STOP_BVALUE, 0.1, 0, 1, "2573"},     {S::EARLY_STOP_BVALUE, 0.1, 0, 2, "3679"},
        {S::EARLY_STOP_BVALUE, 0.1, 0, 3, "4619"},     {S::EARLY_STOP_BVALUE, 0.1, 0, 4, "5479"},
        {S::EARLY_STOP_BVALUE, 0.05, 0, 5, "0"},       {S::EARLY_STOP_BVALUE, 0.05, 2, 2, "0"},
    };
    for (const Case& c : cases) {
        // Names the case by method, level and number of tests, the three values that select the
        // table.
        SCOPED_TRACE(std::to_string(c.earlyStopping) + " " + std::to_string(c.alpha) + " " + std::to_string(c.maxBM - c.minBM));
        bmSession s;
        RatesSession(s);
        s.SetInt(S::FIT_METHOD, S::METHOD_HUDSON);
        s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
        s.SetInt(S::EARLY_STOPPING, c.earlyStopping);
        s.SetDouble(S::PERM_ALPHA, c.alpha);
        s.SetInt(S::MIN_BENDMARKS, c.minBM);
        s.SetInt(S::MAX_BENDMARKS, c.maxBM);
        auto w = Window(s);
        EXPECT_EQ(w->edtNPERM->text(), QString::fromLatin1(c.shown));
        // The number is derived from the other settings, so the box shows it but takes no typing.
        EXPECT_FALSE(w->edtNPERM->isEnabled());
        EXPECT_TRUE(!w->ddlAlpha->isHidden());
        EXPECT_EQ(w->lblNPERM->text(), QStringLiteral("Max number of permutations:"));
    }
    // Fixed permutations with grid search: the box is typed in.
    bmSession s;
    RatesSession(s);
    // The fit method and early stopping stay as RatesSession leaves them, which is what makes the
    // count a free entry here.
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetInt(S::NUM_PERMUTATIONS, 999);
    auto w = Window(s);
    EXPECT_EQ(w->edtNPERM->text(), QStringLiteral("999"));
    EXPECT_TRUE(w->edtNPERM->isEnabled());
    EXPECT_FALSE(!w->ddlAlpha->isHidden());
    EXPECT_EQ(w->lblNPERM->text(), QStringLiteral("Number of permutations:"));
    // A level chosen in the list sets the level box.
    w->ddlAlpha->setCurrentIndex(1);
    EXPECT_EQ(w->edtAlpha->text(), QStringLiteral(".10"));
}

TEST(SessionRules, CohortLabelCountsTheChosenCohorts)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    struct Case {
        int excluded;
        const char* text;
    } cases[] = {{0, "All cohorts to be executed."}, {3, "13 of 16 cohorts selected for execution."}, {16, "0 of 16 cohorts selected for execution."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.excluded);
        bmSession s;
        RatesSession(s);
        // One flag per cohort, false for the first c.excluded of them: with 3 excluded, cohorts 0
        // to 2 are off and the other 13 are on. With 0 excluded all flags are true, and the label
        // says so in words instead of "16 of 16".
        for (int i = 0; i < 16; ++i) s.PushBackUserSelectedCohortVector(i >= c.excluded);
        auto w = Window(s);
        // The update must succeed even with all 16 cohorts switched off; an empty selection is not
        // refused here.
        ASSERT_TRUE(w->UpdateSession());
        EXPECT_EQ(w->lblCohortsSelected->text(), QString::fromLatin1(c.text));
    }
}

TEST(SessionRules, RefusedCombinationsOfTheAdvancedAnalyses)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    {
        SCOPED_TRACE("pairwise comparison with autocorrelation");
        bmSession s;
        RatesSession(s);
        // The autocorrelation is already in the session when the window opens, so the comparison
        // is the later choice and the one that gives way.
        s.SetInt(S::AUTOCORRELATION, S::AUTOCORR_ESTIMATED);
        auto w = Window(s);
        prompter.Clear();
        w->rdoComparison->setChecked(true);
        EXPECT_TRUE(w->rdoStandardRun->isChecked());
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, QStringLiteral("Notice!!"));
        EXPECT_EQ(prompter.Last().text, QStringLiteral("Cannot fit an autocorrelated errors model with Pairwise Comparison option set."));
    }
    {
        SCOPED_TRACE("autocorrelation while pairwise comparison is chosen");
        bmSession s;
        RatesSession(s);
        // The same conflict in the other order: now the comparison is loaded first and the
        // autocorrelation is taken back to uncorrelated errors.
        s.SetInt(S::COMPARISON_TYPE, S::COMPARE_PAIRWISE);
        auto w = Window(s);
        // Confirms that the comparison was loaded, without which the next click would meet no
        // conflict.
        ASSERT_TRUE(w->rdoComparison->isChecked());
        prompter.Clear();
        w->rdoAutoCorrErrorData->setChecked(true);
        EXPECT_TRUE(w->rdoUncorrelated->isChecked());
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().text, QStringLiteral("Cannot fit an autocorrelated errors model with comparison options."));
    }
    {
        SCOPED_TRACE("leaving the input area without an independent variable");
        bmSession s;
        // The false leaves the independent variable unset, which is what blocks the move to
        // another area.
        RatesSession(s, false);
        auto w = Window(s);
        prompter.Clear();
        w->SetSessionTabs(frmSession::TAB_METHOD_AND_PARAMETERS);
        EXPECT_EQ(w->CurrentTab(), frmSession::TAB_INPUT_FILE);
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().text, QStringLiteral("Please select your Independent Variable."));
    }
}

TEST(SessionRules, ChangesMarkTheWindowOnlyOnceItIsShown)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    // Filling the controls from the session does not count as a change.
    EXPECT_FALSE(w->NeedsToBeSaved());
    w->chkExcludeDataPoint->setChecked(true);
    EXPECT_FALSE(w->NeedsToBeSaved());
    w->show();
    // The box was checked before the display, so unchecking it is a real change; setting the same
    // state again would emit nothing.
    w->chkExcludeDataPoint->setChecked(false);
    EXPECT_TRUE(w->NeedsToBeSaved());
}

TEST(SessionRules, KeyFiltersByTypedKeys)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->show();
    w->SetSessionTabs(frmSession::TAB_INPUT_FILE);
    w->rdoAutoCorrErrorParam->setChecked(true);
    // Index 3 is the other interval, whose name box is typed into at the end of the test.
    w->cmbInterval->setCurrentIndex(3);
    w->chkComparability->setEnabled(true);
    const auto input = frmSession::TAB_INPUT_FILE;
    const auto method = frmSession::TAB_METHOD_AND_PARAMETERS;
    const auto advanced = frmSession::TAB_ADVANCED_ANALYSIS_TOOLS;
    // Unwanted characters are dropped one by one while the rest is kept: in "0.5.1x" the second
    // point and the x go, leaving "0.51". PHI takes a minus at the start but not at the end, the
    // compression number drops it, the resample box stops at five digits and the matrix file box
    // takes no typing at all.
    struct Case {
        frmSession::Session_Tabs area;
        QLineEdit* box;
        const char* typed;
        const char* result;
    } cases[] = {
        {input, w->edtPHI, "-0.5", "-0.5"},
        {input, w->edtPHI, "-0.5-", "-0.5"},
        {input, w->edtPHI, "0.5.1x", "0.51"},
        {input, w->edtShiftDataPoints, "-1.5a", "-1.5"},
        {input, w->edtVarianceCovarianceMatrix, "abc", ""},
        {method, w->edtNPERM, "12a3.-", "123"},
        {method, w->edtResample, "123456", "12345"},
        {method, w->edtMaxBM, "a3", "3"},
        {method, w->edtAlpha, "-.1x", "-.1"},
        {method, w->edtPSI, "ab1", "1"},
        {advanced, w->edtCompressionNumber, "-2.5.", "2.5"},
        {advanced, w->edtCompRatio, "1.0.5-", "1.05"},
        {advanced, w->edtPairwiseCompOverallSig, ".05x", ".05"},
        {advanced, w->edtPairwiseCompMaxPerm, "9x9", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString() + " " + c.typed);
        w->SetSessionTabs(c.area);
        // Other rules may hide or disable the box in this session; it is forced on here because a
        // disabled widget ignores key events. The parent comes first, as a child cannot be enabled
        // inside a disabled parent.
        c.box->setVisible(true);
        c.box->parentWidget()->setEnabled(true);
        c.box->setEnabled(true);
        // A box may occur in several cases, so the text of the previous one has to go first.
        c.box->clear();
        // Keys are sent one at a time, so a filter sees the text typed so far; setText would
        // bypass the key handling.
        QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.box->text(), QString::fromLatin1(c.result));
    }
    // The name box lies in the input area, which the last case of the table has left.
    w->SetSessionTabs(input);
    // The other interval's name takes 40 characters; a 41st shows the note.
    w->edtOtherInterval->setEnabled(true);
    w->edtOtherInterval->clear();
    // The 41st key is dropped, not stored, and is what brings up the note.
    QTest::keyClicks(w->edtOtherInterval, QString(41, QChar('q')));
    EXPECT_EQ(w->edtOtherInterval->text(), QString(40, QChar('q')));
    EXPECT_TRUE(!w->lblOtherIntervalMax->isHidden());
    // Going back to 39 characters hides the note again.
    QTest::keyClick(w->edtOtherInterval, Qt::Key_Backspace);
    EXPECT_FALSE(!w->lblOtherIntervalMax->isHidden());
}

TEST(SessionRules, FirstDisplayReportsAMissingMatrixFile)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    SmallSession(s, "tab.txt");
    // Replaces the constant variance set by SmallSession, so that the window opens with the matrix
    // model and a file that is not there.
    s.SetInt(S::HETER_ERRORS, S::HETER_VCM);
    s.SetString(S::STR_VCM_FILE, "/no/such/folder/matrix.csv");
    auto w = Window(s);
    ASSERT_EQ(w->cmbHetErrors->currentIndex(), 3);
    // The button follows the stored name, not the presence of the file, so it already reads as a
    // preview.
    EXPECT_EQ(w->btnBrowseVCM->text(), QStringLiteral("Preview..."));
    // Anything raised while loading is dropped, so the message counted below comes from the
    // display itself.
    prompter.Clear();
    w->show();
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, QStringLiteral("Invalid Settings"));
    EXPECT_EQ(prompter.Last().text,
              QStringLiteral("Input File Tab:  Variance-Covariance File '/no/such/folder/matrix.csv' does not exist."));
    // A second display must not repeat the report, so the count stays at 1.
    w->hide();
    w->show();
    EXPECT_EQ(prompter.Count(), 1u);
}

TEST(SessionRules, AdvancedAnalysesRefuseTheirConflicts)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    {
        SCOPED_TRACE("pairwise comparison of a delay and non-delay run");
        bmSession s;
        RatesSession(s);
        s.SetInt(S::DELAY_SESSION, 1);
        // Stored run type 2 is index 3 in the list, as the list begins with the two run types
        // without delay.
        s.SetInt(S::DELAY_RUN_TYPE, 2);
        auto w = Window(s);
        ASSERT_EQ(w->cmbRunType->currentIndex(), 3);
        prompter.Clear();
        w->rdoComparison->setChecked(true);
        EXPECT_TRUE(w->rdoStandardRun->isChecked());
        // Further messages may follow this one, so the first in the record is compared and the
        // count has only a lower bound.
        ASSERT_GE(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Asked().front().title, QStringLiteral("Invalid Control Combination"));
        EXPECT_EQ(prompter.Asked().front().text,
                  QStringLiteral("You cannot run a Delay & Non-Delay session with Pairwise Comparison selected."));
    }
    {
        SCOPED_TRACE("clustering is offered only for calculated age-adjusted rates");
        bmSession s;
        RatesSession(s);
        auto w = Window(s);
        EXPECT_FALSE(w->rdoClusteringRun->isEnabled());
        // The run type is set first because it refills the dependent types; index 0 of the new
        // list is then the age-adjusted rate.
        w->cmbRunType->setCurrentIndex(0);
        w->cmbDependentVariableType->setCurrentIndex(0);
        EXPECT_TRUE(w->rdoClusteringRun->isEnabled());
        // The model selection is changed while the standard run is active, so the conflict arises
        // from the clustering click below and not from this line.
        w->rdoBIC3->setChecked(true);
        prompter.Clear();
        w->rdoClusteringRun->setChecked(true);
        EXPECT_TRUE(w->rdoStandardRun->isChecked());
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, QStringLiteral("Multi - Group Clustering"));
        EXPECT_EQ(prompter.Last().text,
                  QStringLiteral("Multi-Group Clustering cannot be run with the Model Selection Method set to BIC3\n\n"
                                 "The Model Selection Method can be changed on the Method and Parameters tab."));
        // With a permitted selection method the same click now holds and raises no message, which
        // shows that BIC3 alone caused the refusal.
        w->rdoWBIC2->setChecked(true);
        prompter.Clear();
        w->rdoClusteringRun->setChecked(true);
        EXPECT_TRUE(w->rdoClusteringRun->isChecked());
        EXPECT_EQ(prompter.Count(), 0u);
        EXPECT_TRUE(w->gbxClustering->isEnabled());
        // Leaving the calculated age-adjusted rate takes the clustering choice back.
        w->cmbDependentVariableType->setCurrentIndex(1);
        EXPECT_TRUE(w->rdoStandardRun->isChecked());
    }
    {
        SCOPED_TRACE("Hudson's method switches the jump model off");
        bmSession s;
        RatesSession(s);
        s.SetInt(S::FIT_METHOD, S::METHOD_HUDSON);
        // The session is loaded with both the jump model and Hudson's method, a pair that a user
        // could not click together in the window.
        s.SetInt(S::JUMP_COMP_TYPE, 1);
        s.SetDouble(S::JUMP_LOCATION, 2009.5);
        auto w = Window(s);
        EXPECT_FALSE(w->rdoJumpCRModel->isEnabled());
        prompter.Clear();
        // The conflict carried in by the session is reported when the run type is chosen; the jump
        // box is then both cleared and disabled.
        w->rdoStandardRun->setChecked(true);
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, QStringLiteral("Notice!!"));
        EXPECT_EQ(prompter.Last().text,
                  QStringLiteral("Cannot perform  and Jump Model. \nThe Jump Model Option has been disabled."));
        EXPECT_FALSE(w->chkJump->isChecked());
        EXPECT_FALSE(w->chkJump->isEnabled());
    }
}

TEST(SessionRules, LastObservationOfOldCodingSetsTheJumpLocation)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    s.SetInt(S::JUMP_COMP_TYPE, 1);
    // The location lies half a unit after the last value of the old coding: 2009.5 loads as 2009
    // in the list.
    s.SetDouble(S::JUMP_LOCATION, 2009.5);
    auto w = Window(s);
    // The list holds 1999 to 2019: the third value to the third from last.
    ASSERT_EQ(w->cmbLastObsOldCode->count(), 21);
    EXPECT_EQ(w->cmbLastObsOldCode->itemText(0), QStringLiteral("1999"));
    EXPECT_EQ(w->cmbLastObsOldCode->currentText(), QStringLiteral("2009"));
    EXPECT_EQ(w->edtJumpLocation->text(), QStringLiteral("2009.5"));
    prompter.Clear();
    // Index 5 is 1999 + 5 = 2004, so the new coding starts with 2005 and the jump lies between
    // them at 2004.5. An inner value brings no advice.
    w->cmbLastObsOldCode->setCurrentIndex(5);  // 2004
    EXPECT_EQ(w->edtFirstObsNewCode->text(), QStringLiteral("2005"));
    EXPECT_EQ(w->edtJumpLocation->text(), QStringLiteral("2004.5"));
    EXPECT_EQ(prompter.Count(), 0u);
    w->cmbLastObsOldCode->setCurrentIndex(0);  // the first allowed value: the advice
    // The advice does not refuse the choice: the location has already moved to 1999.5.
    EXPECT_EQ(w->edtJumpLocation->text(), QStringLiteral("1999.5"));
    ASSERT_EQ(prompter.Count(), 1u);
    // The message gives the range of the whole data file, 1997 to 2021, which is wider than the
    // 1999 to 2019 offered in the list.
    EXPECT_TRUE(prompter.Last().text.contains(QStringLiteral("Your data file has observations from 1997 to 2021.")));
}
