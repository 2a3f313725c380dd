// Tests of the mapping between the session window's controls and the session: load, then store, slot by slot.
#include "SessionTestSupport.h"

#include "session/bmAAPCRanges.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace bmSessionWindowTest;

namespace {

// The value of a numeric slot, whatever its kind.
double Slot(const bmSession& s, int i)
{
    // Each kind is widened to double so that one comparison serves them all: a bool reads as 1.0
    // or 0.0, and an int32 fits a double exactly. A slot of another kind reads as 0.0.
    switch (S::GetNumericVarType(i)) {
    case S::TYPE_BOOL: return s.GetBool(i) ? 1.0 : 0.0;
    case S::TYPE_DOUBLE: return s.GetDouble(i);
    case S::TYPE_INT: return s.GetInt(i);
    default: return 0.0;
    }
}

// The inverse of Slot, used to write table values into a session. A bool slot takes any nonzero
// number as true, so writing 7 reads back as 1, and an int slot drops the fraction.
void SetSlot(bmSession& s, int i, double v)
{
    switch (S::GetNumericVarType(i)) {
    case S::TYPE_BOOL: s.SetBool(i, v != 0.0); break;
    case S::TYPE_DOUBLE: s.SetDouble(i, v); break;
    case S::TYPE_INT: s.SetInt(i, static_cast<int32_t>(v)); break;
    default: break;
    }
}

// One numeric slot by its number, with its value in the form that Slot returns and SetSlot
// accepts.
struct SlotValue {
    int slot;
    double value;
};

// One row of the mapping table. A slot named in `before` but not in `expected` is not compared in
// that row: "resamples raised to 10" writes 33, 50 and 37 but checks only that 37 went from 5 to
// 10.
struct Case {
    const char* what;
    std::vector<SlotValue> before;    // written into the session before the window loads it
    std::vector<SlotValue> expected;  // what the session holds after the window stored it
};

// Every mapped slot: identity rows first, then the translations with their expected
// values written by hand from the mapping rules.
const Case kCases[] = {
    {"delimiter tab", {{0, 0}}, {{0, 0}}},
    {"missing period", {{1, 1}}, {{1, 1}}},
    {"missing NA", {{1, 2}}, {{1, 2}}},
    {"error model standard error", {{2, 2}}, {{2, 2}}},
    {"error model constant", {{2, 0}}, {{2, 0}}},
    {"error model Poisson of a provided rate", {{2, 1}}, {{2, 1}}},
    {"bendmarks", {{3, 1}, {4, 3}}, {{3, 1}, {4, 3}}},
    {"distances and grid points", {{5, 3}, {6, 4}, {7, 1}}, {{5, 3}, {6, 4}, {7, 1}}},
    {"grid search", {{8, 0}}, {{8, 0}}},
    {"Hudson's method", {{8, 1}}, {{8, 1}}},
    {"linear model", {{9, 0}}, {{9, 0}}},
    {"log model", {{9, 1}}, {{9, 1}}},
    {"autocorrelation estimated", {{10, 1}}, {{10, 1}, {11, 0}}},
    {"autocorrelation given", {{10, 2}, {11, 0.3}}, {{10, 2}, {11, 0.3}}},
    {"permutation test with its level and count", {{17, 0}, {12, 0.1}, {13, 999}}, {{17, 0}, {12, 0.1}, {13, 999}}},
    {"early stopping curtailed", {{15, 1}}, {{15, 1}}},
    {"early stopping B-value", {{15, 0}}, {{15, 0}}},
    {"early stopping fixed", {{15, 2}}, {{15, 2}}},
    {"header line", {{16, 1}}, {{16, 1}}},
    {"BIC", {{17, 1}}, {{17, 1}}},
    {"modified BIC", {{17, 2}}, {{17, 2}}},
    {"BIC3", {{17, 3}}, {{17, 3}}},
    {"data dependent", {{17, 4}}, {{17, 4}}},
    {"weighted BIC", {{17, 6}}, {{17, 6}}},
    {"removed WBIC-Alt leaves no radio and stores the permutation test", {{17, 5}}, {{17, 0}}},
    {"pairwise comparison", {{18, 1}}, {{18, 1}}},
    {"clustering is not offered for a provided rate", {{18, 2}}, {{18, 0}}},
    {"shift", {{19, 0.5}}, {{19, 0.5}}},
    {"precision", {{20, 2}}, {{20, 2}}},
    {"coincident", {{21, 1}}, {{21, 1}}},
    {"provided rate", {{25, 0}}, {{25, 0}, {35, 0}, {36, 0}}},
    {"type crude rate", {{26, 1}}, {{26, 1}}},
    {"type percent", {{26, 3}}, {{26, 3}}},
    {"type proportion", {{26, 2}}, {{26, 2}}},
    {"jump model", {{27, 1}, {28, 2009.5}}, {{27, 1}, {28, 2009.5}}},
    {"jump, ratio and standard", {{27, 6}, {28, 2009.5}, {29, 1.2}, {30, 0.01}}, {{27, 6}, {28, 2009.5}, {29, 1.2}, {30, 0.01}}},
    {"ratio and standard", {{27, 5}, {28, 2005.5}, {29, 0.9}, {30, 0.25}}, {{27, 5}, {28, 2005.5}, {29, 0.9}, {30, 0.25}}},
    {"jump and standard", {{27, 4}, {28, 2005.5}}, {{27, 4}, {28, 2005.5}}},
    {"jump and ratio", {{27, 3}, {28, 2005.5}, {29, 1.1}, {30, 0.5}}, {{27, 3}, {28, 2005.5}, {29, 1.1}, {30, 0.5}}},
    {"ratio variance 0 with constant variance loads N/A and stores -1",
     {{2, 0}, {27, 2}, {28, 2005.5}, {29, 1.1}, {30, 0}}, {{27, 2}, {30, -1}}},
    {"unchosen comparability model leaves 28-30", {{27, 0}, {28, 5}, {29, 1.1}, {30, 0.2}}, {{27, 0}, {28, 5}, {29, 1.1}, {30, 0.2}}},
    {"compression", {{31, 5}, {32, 1}}, {{31, 5}, {32, 1}}},
    {"parametric intervals", {{33, 0}}, {{33, 0}, {53, 0}, {37, 10000}}},
    {"empirical quantile final model only", {{33, 3}, {50, 1}, {53, 1}, {37, 5000}}, {{33, 3}, {50, 1}, {53, 1}, {37, 5000}}},
    {"empirical quantile method 1 becomes method 2", {{33, 3}, {50, 0}}, {{33, 3}, {50, 1}}},
    {"resampling T", {{33, 2}}, {{33, 2}}},
    {"resampling Z", {{33, 4}}, {{33, 4}}},
    {"resamples raised to 10", {{33, 3}, {50, 1}, {37, 5}}, {{37, 10}}},
    {"resamples lowered to 15000", {{33, 3}, {50, 1}, {37, 20000}}, {{37, 15000}}},
    {"rates per 100,000", {{34, 100000}}, {{34, 100000}}},
    {"rates per 1,000", {{34, 1000}}, {{34, 1000}}},
    {"rates per a number not in the list", {{34, 12345}}, {{34, 100000}}},
    {"clusters", {{41, 3}, {43, 0}, {44, 0}, {45, 0.5}}, {{41, 3}, {43, 0}, {44, 0}, {45, 0.5}}},
    {"nominal clusters by BIC", {{43, 1}, {44, 1}}, {{43, 1}, {44, 1}}},
    {"clusters by WBIC", {{44, 2}}, {{44, 2}}},
    {"pairwise level and permutations", {{48, 0.01}, {49, 999}}, {{48, 0.01}, {49, 999}}},
    {"PPD on", {{61, 1}, {60, 0.5}}, {{61, 1}, {60, 0.5}}},
    {"PPD off stores -1", {{61, 0}, {60, 0.5}}, {{61, 0}, {60, -1}}},
    {"monthly", {{62, 1}}, {{62, 1}}},
    {"decimal comma, thousands period", {{64, 1}, {65, 0}}, {{64, 1}, {65, 0}}},
    {"decimal period, thousands comma", {{64, 0}, {65, 1}}, {{64, 0}, {65, 1}}},
    {"cluster PPD", {{66, 1}}, {{66, 1}}},
    {"exclude last point", {{68, 1}}, {{68, 1}}},
};

// Slots the window does not map: they must come back as they were.
const int kUnmapped[] = {14, 22, 23, 24, 38, 47, 51, 52, 54, 55, 57, 58, 59, 63, 67};

} // namespace

// Each row gets a fresh session and window. After the store, three checks follow: the listed slots
// against the hand-written values, the remaining mapped slots against the session that was loaded,
// and the unmapped slots against the same session.
TEST(SessionMapping, LoadThenStoreGivesEachSlotItsTranslatedValue)
{
    // The prompter is declared before the scope that refers to it. Destruction runs in reverse, so
    // the scope ends while the prompter still exists.
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        bmSession s;
        RatesSession(s);
        // The fillers differ from slot to slot, from 3 in slot 14 up to 17 in slot 67, so numeric
        // slots that were reset or exchanged would show. This runs before the row's own values are
        // written, which therefore win.
        for (int i = 0; i < static_cast<int>(std::size(kUnmapped)); ++i) SetSlot(s, kUnmapped[i], 3 + i);
        for (const SlotValue& v : c.before) SetSlot(s, v.slot, v.value);
        auto w = Window(s);
        // A failed store ends the whole test, not just this row, because the checks below would
        // have nothing valid to compare.
        ASSERT_TRUE(w->UpdateSession());
        const bmSession& out = *w->GetSession();
        for (const SlotValue& v : c.expected) {
            SCOPED_TRACE(v.slot);
            // The tolerance is relative for large values and absolute for small ones: 100000 may
            // differ by 1e-7, while 0.3 may differ by 1e-12.
            EXPECT_NEAR(Slot(out, v.slot), v.value, 1e-12 * std::max(1.0, std::fabs(v.value)));
        }
        // Every other mapped slot keeps what the session model wrote.
        for (int slot = 0; slot < S::NUM_NUMERIC_VARS; ++slot) {
            bool listed = false;
            for (const SlotValue& v : c.expected) listed = listed || v.slot == slot;
            // Slots the loop above has checked are skipped, and so is a fixed set whose stored
            // value may rightly differ from the loaded one. Slot 60, for example, turns from 0.5
            // into -1 when slot 61 is 0, and slot 37 is brought into the range 10 to 15000. A row
            // that lists such a slot in `expected` still checks it.
            if (listed || slot == 4 || slot == 46 || slot == 56 || slot == 11 || slot == 30 || slot == 28 || slot == 29 ||
                slot == 37 || slot == 50 || slot == 53 || slot == 60 || slot == 12 || slot == 13 || slot == 15 ||
                slot == 35 || slot == 36)
                continue;
            bool unmapped = false;
            for (int u : kUnmapped) unmapped = unmapped || u == slot;
            if (unmapped) continue;
            // A slot the row wrote but did not list may have been translated as a side effect, so
            // nothing is claimed about it here.
            bool before = false;
            for (const SlotValue& v : c.before) before = before || v.slot == slot;
            if (before) continue;
            SCOPED_TRACE(slot);
            // This comparison is exact, without the tolerance used above, so even a slight
            // rounding between load and store fails.
            EXPECT_EQ(Slot(out, slot), Slot(s, slot));
        }
        for (int i = 0; i < static_cast<int>(std::size(kUnmapped)); ++i) {
            SCOPED_TRACE(kUnmapped[i]);
            // The reference is the loaded session rather than the filler 3 + i, because a bool
            // slot holds the filler only as true and reads back as 1.
            EXPECT_EQ(Slot(out, kUnmapped[i]), Slot(s, kUnmapped[i]));
        }
    }
}

// Separates the strings that the store replaces (the two versions) from those it carries through
// (note, interval name, data file), then checks that the labels and titles are built from the
// interval name.
TEST(SessionMapping, StringsAndInterval)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    // Older version texts are loaded on purpose: had they matched the expected "V5.0.2" and
    // "5.02", the test could not tell a rewritten version from one passed through.
    s.SetString(S::STR_PROGRAM_VERSION, "V4.9.0");
    s.SetString(S::STR_FILE_VERSION, "4.9");
    s.SetString(S::STR_SESSION_NOTE, "Scottish incidence");
    s.SetInt(S::INTERVAL_TYPE, 3);
    s.SetString(S::STR_INTERVAL_NAME, "Quarter");
    auto w = Window(s);
    ASSERT_TRUE(w->UpdateSession());
    // One buffer serves all the GetString calls. Each result is compared by content before the
    // next call is made.
    BmString t;
    EXPECT_STREQ(w->GetSession()->GetString(S::STR_PROGRAM_VERSION, &t), "V5.0.2");
    EXPECT_STREQ(w->GetSession()->GetString(S::STR_FILE_VERSION, &t), "5.02");
    EXPECT_STREQ(w->GetSession()->GetString(S::STR_SESSION_NOTE, &t), "Scottish incidence");
    EXPECT_STREQ(w->GetSession()->GetString(S::STR_INTERVAL_NAME, &t), "Quarter");
    EXPECT_STREQ(w->GetSession()->GetString(S::STR_DATA_FILE, &t), Data("incidence_rates.txt").c_str());
    EXPECT_EQ(w->GetSession()->GetInt(S::INTERVAL_TYPE), 3);
    // The interval labels follow the typed name.
    EXPECT_EQ(w->GetIntervalName(frmSession::LABEL_CHANGE), QStringLiteral("QPC"));
    // The first letter of "Quarter" takes the place of the usual interval letter, and the average
    // puts an A in front: QPC, then AQPC.
    EXPECT_EQ(w->GetIntervalName(frmSession::LABEL_AVERAGE), QStringLiteral("AQPC"));
    w->show();
    w->SetSessionTabs(frmSession::TAB_METHOD_AND_PARAMETERS);
    // The group titles are built from the same letter as the labels, so a change to how the name
    // is shortened must reach both.
    EXPECT_EQ(w->gbxAAPC->title(), QStringLiteral("QPC/AQPC/Tau Confidence Intervals"));
    EXPECT_EQ(w->gbxAAPCRanges->title(), QStringLiteral("AQPC Segment Ranges"));
    // The item texts of the annual interval are stored as its name.
    w->cmbInterval->setCurrentIndex(0);
    // The first store left "Quarter" in the session, so finding "Annual" now shows that a second
    // store on the same window reads the combo box again.
    ASSERT_TRUE(w->UpdateSession());
    EXPECT_STREQ(w->GetSession()->GetString(S::STR_INTERVAL_NAME, &t), "Annual");
}

TEST(SessionMapping, RolesOfTheRatesSessionComeBack)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    EXPECT_EQ(w->ddlIndependentVariable->currentText(), QStringLiteral("Year"));
    EXPECT_EQ(w->ddlRatePropVariable->currentText(), QStringLiteral("Rate"));
    EXPECT_EQ(w->ddlStdErrorVariable->currentText(), QStringLiteral("StandardError"));
    ASSERT_TRUE(w->UpdateSession());
    const bmSession& out = *w->GetSession();
    // The stored positions are compared with the loaded session and not with literals, so the
    // check holds whichever columns RatesSession assigns to these roles.
    for (int role : {0, 1, 2, 7}) {
        SCOPED_TRACE(role);
        EXPECT_EQ(out.GetBMVarPosition(static_cast<S::bmVars>(role)), s.GetBMVarPosition(static_cast<S::bmVars>(role)));
    }
    // 16 cohorts: two sexes for each of eight sites, every one chosen for the run.
    EXPECT_EQ(out.GetCohortLabelVector().GetNumElements(), 16u);
    EXPECT_EQ(out.GetUserSelectedUseCohortSize(), 16);
    EXPECT_EQ(w->CohortsSelectedText(), QStringLiteral("All cohorts to be executed."));
}

// Each block uses its own session, but the prompter is shared, so the blocks that inspect prompts
// clear it first.
TEST(SessionMapping, EdgeCasesOfTheLoad)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    {
        SCOPED_TRACE("rates per N 100000 shows 100,000");
        bmSession s;
        RatesSession(s);
        s.SetBool(S::DEP_VAR_CALCULATED, true);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
        s.SetInt(S::RATES_PER_N, 100000);
        // Each check opens a new window on the changed session, so what it reads comes from a
        // fresh load and not from a control's earlier state.
        EXPECT_EQ(Window(s)->ddlRatesPerN->currentText(), QStringLiteral("100,000"));
        s.SetInt(S::RATES_PER_N, 10000);
        EXPECT_EQ(Window(s)->ddlRatesPerN->currentText(), QStringLiteral("10,000"));
        s.SetInt(S::RATES_PER_N, 250);
        // 250 is not among the choices, so the list falls back to 100,000. The table above shows
        // the same fallback on storing, where 12345 becomes 100000.
        EXPECT_EQ(Window(s)->ddlRatesPerN->currentText(), QStringLiteral("100,000"));
    }
    {
        SCOPED_TRACE("option 17 = 5");
        // Without this, the front of the prompt list below could be a prompt from an earlier load.
        prompter.Clear();
        bmSession s;
        RatesSession(s);
        s.SetInt(S::MODEL_SELECTION, S::SEL_WBIC_ALT);
        auto w = Window(s);
        // The removed method must not be shown as another one, so all six radio buttons stay off.
        // Storing from this state gives the permutation test, as the table row for slot 17 = 5
        // expects.
        for (QRadioButton* r : {w->rdoPermutationTest, w->rdoBICTest, w->rdoMBICTest, w->rdoBIC3, w->rdoWBIC2, w->rdoDDCMethod})
            EXPECT_FALSE(r->isChecked()) << r->objectName().toStdString();
        EXPECT_EQ(w->CurrentTab(), frmSession::TAB_METHOD_AND_PARAMETERS);
        // This has to stop the test on failure, because taking the front of an empty list on the
        // next line is undefined.
        ASSERT_GE(prompter.Count(), 1u);
        EXPECT_TRUE(prompter.Asked().front().text.contains(QStringLiteral("WBIC-Alt")));
    }
    {
        SCOPED_TRACE("option 33 = 3 with 50 = 0: one notice");
        prompter.Clear();
        bmSession s;
        RatesSession(s);
        s.SetInt(S::AAPC_CI_METHOD, 3);
        s.SetInt(S::EMPQ_METHOD, 0);
        auto w = Window(s);
        int notices = 0;
        // Notices are counted by their text, so other prompts raised during the load do not
        // disturb the count, while a repeated notice would make it 2.
        for (const PromptRequest& r : prompter.Asked()) notices += r.text.contains(QStringLiteral("Empirical Quantile Method 1")) ? 1 : 0;
        EXPECT_EQ(notices, 1);
        // UpdateSession has not been called in this block, so the change from 0 to 1 must already
        // be in the window's session after loading.
        EXPECT_EQ(w->GetSession()->GetInt(S::EMPQ_METHOD), 1);
    }
    {
        SCOPED_TRACE("N/A variance of the ratio");
        bmSession s;
        RatesSession(s);
        s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
        s.SetInt(S::JUMP_COMP_TYPE, 2);
        // A variance of 0 together with constant variance is what makes the field show N/A. With
        // standard errors and 0.0125, set below, the number itself appears.
        s.SetDouble(S::CR_VARIANCE, 0.0);
        EXPECT_EQ(Window(s)->edtVarianceCR->text(), QStringLiteral("N/A"));
        s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
        s.SetDouble(S::CR_VARIANCE, 0.0125);
        EXPECT_EQ(Window(s)->edtVarianceCR->text(), QStringLiteral("0.0125"));
    }
    {
        SCOPED_TRACE("Semi-colon");
        bmSession s;
        FileSession(s, "semicolon.txt", S::DELIM_SEMICOLON);
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
        // The rate and the response both point to column 2. Positions count from 1, so 1 and 2
        // cover the two columns that the semicolon split must yield.
        s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 2);
        s.SetBMVarPosition(S::VAR_RESPONSE, 2);
        s.SetInt(S::DECIMAL_SEPARATOR, 1);
        s.SetInt(S::THOUSANDS_SEPARATOR, 0);
        s.SetBool(S::DEP_VAR_CALCULATED, false);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_OTHER);
        auto w = Window(s);
        EXPECT_TRUE(w->rdoSemiColon->isChecked());
        EXPECT_EQ(w->GetColumns().size(), 2u);
        w->UpdateSession();
        // The literal 3, instead of the enumerator, pins the number that is stored in the session.
        EXPECT_EQ(w->GetSession()->GetInt(S::DELIMITER), 3);
    }
}

TEST(SessionMapping, MaximumBendmarksAreEstimatedUnlessSet)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    // 2 is chosen to differ from the estimate of 4, so the stored value tells whether the setting
    // was kept or recalculated.
    s.SetInt(S::MAX_BENDMARKS, 2);
    auto w = Window(s);
    ASSERT_TRUE(w->MaxBMSet());
    ASSERT_TRUE(w->UpdateSession());
    EXPECT_EQ(w->GetSession()->GetInt(S::MAX_BENDMARKS), 2);
    // Loading again clears the flag: 25 observations per cohort estimate 4 bendmarks.
    w->UpdateControls(false);
    // The session still held 2 from the store above, so the 4 found below can only come from the
    // estimate made while the flag is off.
    ASSERT_FALSE(w->MaxBMSet());
    ASSERT_TRUE(w->UpdateSession());
    EXPECT_EQ(w->GetSession()->GetInt(S::MAX_BENDMARKS), 4);
}

// Role 1 is written several times in a fixed order: the count, then the population; for
// the Poisson variance of a calculated crude rate the count once more.
TEST(SessionMapping, WriteOrderOfTheResponseRole)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    struct Case {
        const char* what;
        int heter;
        int expectedResponse;
        int expectedHeter;
    } cases[] = {
        {"constant variance: the population was written last", S::HETER_CONSTANT, 3, S::HETER_CONSTANT},
        {"Poisson variance of a crude rate: the count again", S::HETER_POISSON, 2, S::HETER_POISSON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The response role is not assigned directly in this setup. Its expected column follows
        // from the order of writes during the store.
        bmSession s;
        FileSession(s, "counts.txt", S::DELIM_TAB);
        s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
        s.SetBMVarPosition(S::VAR_COUNT, 2);
        s.SetBMVarPosition(S::VAR_POPULATION, 3);
        s.SetBool(S::DEP_VAR_CALCULATED, true);
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
        s.SetInt(S::HETER_ERRORS, c.heter);
        auto w = Window(s);
        ASSERT_TRUE(w->UpdateSession());
        // The count is in column 2 and the population in column 3. With constant variance the
        // writes are 2 then 3, leaving 3; with Poisson variance they are 2, 3, 2, leaving 2.
        // Swapping or dropping a write changes this result.
        EXPECT_EQ(w->GetSession()->GetBMVarPosition(S::VAR_RESPONSE), c.expectedResponse);
        // The count and the population also have roles of their own, which keep their columns
        // whichever was written last to the response.
        EXPECT_EQ(w->GetSession()->GetBMVarPosition(S::VAR_COUNT), 2);
        EXPECT_EQ(w->GetSession()->GetBMVarPosition(S::VAR_POPULATION), 3);
        EXPECT_EQ(w->GetSession()->GetInt(S::HETER_ERRORS), c.expectedHeter);
    }
}

// Number text in the controls is C-locale text whatever the desktop's locale.
TEST(SessionMapping, NumbersAreCLocaleTextUnderAnotherLocale)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    // A default-constructed QLocale takes the current default, so it must be created before the
    // default is changed.
    const QLocale previous;
    // German writes 0.05 as "0,05" and uses the period to group thousands, so any conversion
    // through the default locale would show in the texts or in the stored values. It is set before
    // the window exists because the fields are filled on loading.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    bmSession s;
    RatesSession(s);
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetDouble(S::PERM_ALPHA, 0.05);
    s.SetDouble(S::SHIFT_DATA_POINTS, 0.5);
    s.SetDouble(S::PAIRWISE_ALPHA, 0.01);
    auto w = Window(s);
    EXPECT_EQ(w->edtAlpha->text(), QStringLiteral("0.05"));
    EXPECT_EQ(w->edtShiftDataPoints->text(), QStringLiteral("0.5"));
    EXPECT_EQ(w->edtPairwiseCompOverallSig->text(), QStringLiteral("0.01"));
    // This covers the other direction, from typed text to number. The period must be read as the
    // decimal sign even though the default locale treats it as a group separator.
    w->edtAlpha->setText(QStringLiteral("0.1"));
    ASSERT_TRUE(w->UpdateSession());
    EXPECT_EQ(w->GetSession()->GetDouble(S::PERM_ALPHA), 0.1);
    // This field was not edited, so its value has gone from number to text and back, and 0.5 must
    // return exactly.
    EXPECT_EQ(w->GetSession()->GetDouble(S::SHIFT_DATA_POINTS), 0.5);
    QLocale::setDefault(previous);
}
