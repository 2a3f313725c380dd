// The output window's footnotes, help links, MADWD headers and accessibility texts, over engine runs of the colorectal series, as a person meets them.
#include "ui/output/frmOutput.h"

#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"
#include "session/bmSession.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/bmDisplayFilterPanel.h"
#include "ui/output/bmSlotAdapters.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using M = bmOutputDisplayManager;
using Env = ui_output_test::OutputWindowEnv<>;
using ui_output_test::RunColorectal;

// Runs five rounds of event processing, because handling one event (a show, a resize, a click) can
// post further ones that a single round may leave queued. The tests call it before reading
// visibility or clicking at coordinates.
void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window shown at a size a person uses, on the tab clicked by its button.
void ShowTab(frmOutput& w, int iTab)
{
    // Only a window not yet on screen is sized and shown, so a second call for the same window
    // just switches tabs and keeps its size.
    if (!w.isVisible()) {
        w.resize(1300, 900);
        w.show();
    }
    // The button must have its final place before the click is aimed at it, and the new tab's
    // contents must be laid out before the caller looks at them, hence a wait on both sides.
    Settle();
    QTest::mouseClick(w.TabButton(iTab), Qt::LeftButton);
    Settle();
}

// Finds a label by object name, hidden or not. A missing label is recorded as a failure but still
// returned as null, since a fatal assertion cannot be used in a function with a return value;
// callers that dereference the result need their own check.
bmLabelAdapter* Label(frmOutput& w, const char* sName)
{
    bmLabelAdapter* l = w.findChild<bmLabelAdapter*>(QString::fromLatin1(sName));
    EXPECT_NE(l, nullptr) << sName;
    return l;
}

// Shown where the person looks: the label and every panel around it are visible.
bool Shown(frmOutput& w, QWidget* p) { return p != nullptr && p->isVisibleTo(&w) && w.isVisible(); }

// A click on the first word of a label: where its text (and a link in it) begins.
void ClickText(QLabel* l)
{
    // Half the width of "See" in the label's own font, plus one pixel, lands inside the first word
    // whatever the font. A click at the label's centre could miss the link when the label is wider
    // than its text.
    const int x = l->contentsRect().left() + l->fontMetrics().horizontalAdvance(QStringLiteral("See")) / 2 + 1;
    QTest::mouseClick(l, Qt::LeftButton, Qt::NoModifier, QPoint(x, l->height() / 2));
}

// The help site of the settings file that the help links read, a network, and an opener that
// only records: a link followed opens the topic's address.
struct OnlineHelp {
    // The help links read the user's settings file: this test's own, in the folder.
    explicit OnlineHelp(const std::string& folder) : net(online), opener(recorder)
    {
        // Must come before any default-constructed bmRegistry, including the one on the next line,
        // so that the address is written under the test's folder. The variable stays set
        // afterwards, so the destructor's write goes to the same place.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder + "/config"));
        bmRegistry().SetLocation(bmRegistry::HelpSite, BmString("https://help.example.org/"));
    }
    // Runs while the folder still exists, because the tests declare the Env that owns it before
    // this object and locals are destroyed in reverse order.
    ~OnlineHelp() { bmRegistry().SetLocation(bmRegistry::HelpSite, BmString("")); }
    // Builds the expected address with the application's own function and a fresh registry, so the
    // tests pin down which topic a link opens, not how the address is spelled.
    QString Address(int iTopic) const { return HelpTopicAddress(iTopic, bmRegistry()); }
    // Declaration order matters here: members are constructed top to bottom, and each scoped
    // object is built from the one just above it. On destruction the scoped objects go first.
    FixedNetworkStatus online{true};
    ScopedNetworkStatus net;
    RecordingUrlOpener recorder;
    ScopedUrlOpener opener;
};

}  // namespace

TEST(frmOutputFootnotes, TheTrendsHelpLinksReadSeeHelpToLearnMoreAndOpenTheirTopics)
{
    Env env;
    OnlineHelp help(env.dir.Path());
    struct Case {
        const char* sName;
        bool bEmpirical;
        bool bAPCLink;   // the APC table's link shows (empirical intervals only)
        // Read only when bAPCLink is true; the -1 of the parametric case is a filler that is never
        // compared.
        int iAPCTopic;
        int iAAPCTopic;
    };
    const Case cases[] = {
        {"parametric.bmo", false, false, -1, 0},
        {"empirical.bmo", true, true, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        const std::string path = RunColorectal(
            [&](bmSession& s) {
                // The parametric case leaves the interval settings of the series as they are; only
                // the empirical case goes on to change them.
                if (!c.bEmpirical) return;
                s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_EMPIRICAL_QUANTILE);
                s.SetInt(bmSession::NUM_RESAMPLES, 200);
                s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, true);
            },
            env.dir.Path(), c.sName);
        ASSERT_FALSE(path.empty());
        auto w = env.Open(path);
        ShowTab(*w, frmOutput::TabTrends);
        // Both labels are expected to exist in either case, as a hidden child is still found by
        // name. Whether the APC link is on view is checked separately through Shown.
        bmLabelAdapter* pAAPC = Label(*w, "lblAAPCFootnoteHelp");
        bmLabelAdapter* pAPC = Label(*w, "lblAPCFootnoteHelp");
        ASSERT_TRUE(pAAPC && pAPC);
        // The AAPC table's link, under its footnote.
        ASSERT_TRUE(Shown(*w, pAAPC));
        EXPECT_EQ(pAAPC->text().toStdString(), "<a href=\"help\">See Help to Learn More</a>");
        EXPECT_EQ(pAAPC->textFormat(), Qt::RichText);
        // The recorder outlives the loop, so counts are taken relative to this point. The
        // parametric case goes from 0 to 1; the empirical case then starts at 1 and expects 2
        // after the AAPC link and 3 after the APC link.
        const qsizetype nBefore = help.recorder.Opened().size();
        ClickText(pAAPC);
        QStringList opened = help.recorder.Opened();
        ASSERT_EQ(opened.size(), nBefore + 1);
        EXPECT_EQ(opened.back(), help.Address(c.iAAPCTopic));
        // Compared with the flag instead of merely expected true, so a link that shows in the
        // parametric case fails as well.
        EXPECT_EQ(Shown(*w, pAPC), c.bAPCLink);
        if (c.bAPCLink) {
            EXPECT_EQ(pAPC->text().toStdString(), "<a href=\"help\">See Help to Learn More</a>");
            ClickText(pAPC);
            opened = help.recorder.Opened();
            ASSERT_EQ(opened.size(), nBefore + 2);
            EXPECT_EQ(opened.back(), help.Address(c.iAPCTopic));
        }
    }
}

TEST(frmOutputFootnotes, TheWeightedBICFootnoteShowsWhereTheGridShowsItsMark)
{
    Env env;
    struct Case {
        int iMethod;
        const char* sName;
        bool bMarked;
    };
    const Case cases[] = {
        {bmSession::SEL_WBIC, "wbic.bmo", true},
        {bmSession::SEL_BIC, "bic.bmo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        const std::string path =
            RunColorectal([&](bmSession& s) { s.SetInt(bmSession::MODEL_SELECTION, c.iMethod); }, env.dir.Path(), c.sName);
        ASSERT_FALSE(path.empty());
        auto w = env.Open(path);
        ShowTab(*w, frmOutput::TabModelSelection);
        bmGridView* g = w->Grid(M::dgvBICGrid);
        ASSERT_TRUE(Shown(*w, g));
        // Hidden columns are skipped: a header with the mark that nobody can see must not count as
        // a reason for the footnote.
        bool bTilde = false;
        for (int col = 0; col < g->GetColumnCount(); ++col)
            if (!g->isColumnHidden(col) && std::string(g->GetColumnHeaderText(col)).find('~') != std::string::npos)
                bTilde = true;
        EXPECT_EQ(bTilde, c.bMarked);
        bmLabelAdapter* pFoot = Label(*w, "lblBestFitFootnote2");
        ASSERT_NE(pFoot, nullptr);
        EXPECT_EQ(Shown(*w, pFoot), c.bMarked);
        // The selected model's mark is explained once on the tab.
        int nSelectedLines = 0;
        // Counts visible labels inside the tab by their opening text, whatever their object names.
        for (QLabel* l : w->TabPanel(frmOutput::TabModelSelection)->findChildren<QLabel*>())
            if (l->isVisibleTo(w.get()) && l->text().startsWith(QLatin1String("^  Selected Model"))) ++nSelectedLines;
        // Adds visible labels of this name that lie outside the tab's panel. The ancestor test
        // keeps a label inside the panel from being counted twice: one in the panel gives 1, and a
        // second one shown elsewhere would give 2 and fail.
        for (QLabel* l : w->findChildren<QLabel*>(QStringLiteral("lblSelectedModelFootnote")))
            if (l->isVisibleTo(w.get()) && !w->TabPanel(frmOutput::TabModelSelection)->isAncestorOf(l)) ++nSelectedLines;
        EXPECT_EQ(nSelectedLines, 1);
        if (c.bMarked) {
            EXPECT_EQ(pFoot->text().toStdString(),
                      "~ WBIC is calculated as ((1 - Weight) * BIC) + (BIC3 * Weight).  Weight not applicable for the 0 "
                      "bendmark model.");
        }
    }
}

TEST(frmOutputFootnotes, TheMADWDGridNamesItsSegmentColumnsByTheIntervalOfEveryRefresh)
{
    Env env;
    struct Case {
        const char* sInterval;
        const char* sName;
        const char* sAbbrev;
    };
    const Case cases[] = {
        {"Monthly", "monthly.bmo", "MPC"},
        {"Annual", "annual.bmo", "APC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sInterval);
        const std::string path = RunColorectal(
            [&](bmSession& s) {
                s.SetString(bmSession::STR_INTERVAL_NAME, c.sInterval);
                s.SetBool(bmSession::MADWD_ON, true);
                s.SetDouble(bmSession::MADWD_PSI, 0.5);
            },
            env.dir.Path(), c.sName);
        ASSERT_FALSE(path.empty());
        auto w = env.Open(path);
        ShowTab(*w, frmOutput::TabModelSelection);
        bmGridView* g = w->Grid(M::dgvMADWDGrid);
        const std::string a = c.sAbbrev;
        // Used before and after the model change with the same grid pointer and abbreviation. The
        // fatal assertion inside leaves only this lambda, so the test carries on after a failed
        // check.
        auto check = [&] {
            ASSERT_TRUE(Shown(*w, g));
            EXPECT_EQ(std::string(g->GetColumnHeaderText(3)), "Segment 1 Range (" + a + ")");
            EXPECT_EQ(std::string(g->GetColumnHeaderText(4)), "Segment 2 Range (" + a + ")");
            EXPECT_EQ(std::string(g->GetColumnHeaderText(5)), "Absolute " + a + " Difference");
            // The header is also read through the item model, the source a Qt view displays, so
            // the adapter's text and the displayed text are both held to the same wording.
            EXPECT_EQ(g->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
                      "Segment 1 Range (" + a + ")");
            EXPECT_EQ(Label(*w, "lblMADWDTitle")->text().toStdString(),
                      "Minimum " + a + " Difference Worth Detecting (MADWD)");
        };
        check();
        // The next model, by the tool strip's button: the refresh writes the headers again.
        QToolButton* pNext = nullptr;
        // The button is identified by its tooltip alone, so changing that text makes the assertion
        // below fail.
        for (QToolButton* b : w->findChildren<QToolButton*>())
            if (b->toolTip() == QLatin1String("Next Model")) pNext = b;
        ASSERT_NE(pNext, nullptr);
        QTest::mouseClick(pNext, Qt::LeftButton);
        Settle();
        check();
    }
}

TEST(frmOutputFootnotes, TheControlsWithoutCaptionsCarryTheirAccessibleNames)
{
    Env env;
    // No callback is passed, so this test makes no session changes of its own.
    const std::string path = RunColorectal(nullptr, env.dir.Path(), "plain.bmo");
    ASSERT_FALSE(path.empty());
    auto w = env.Open(path);
    struct Case {
        QWidget* pWidget;
        const char* sName;
    };
    // The entries come from lookups that can yield null, which is why each pointer is asserted in
    // the loop before use.
    const Case cases[] = {
        {w->FilterPanel()->cmbDispFilterNumBMs, "Number of Bendmarks to display"},
        {Label(*w, "lblCohortWarningFootnote"), "Cohort warning footnote"},
        {w->findChild<QLabel*>(QStringLiteral("lblOverallFootnote")), "Overall footnote"},
        {w->findChild<QLabel*>(QStringLiteral("lblSessionNote")), "Session note"},
        {w->FilterPanel()->txtTextFilter, "By-group text filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_NE(c.pWidget, nullptr);
        EXPECT_EQ(c.pWidget->accessibleName().toStdString(), c.sName);
        EXPECT_EQ(c.pWidget->accessibleDescription().toStdString(), c.sName);
    }
}

namespace {

// A click on the word of a rich-text label that begins after `sBefore`: where its link is.
void ClickAfter(QLabel* l, const QString& sBefore, const QString& sWord)
{
    // Aims at the middle of the linked word: with 200 pixels of text before it and a word 60 wide,
    // the click falls 230 pixels from the left of the contents. This holds only if sBefore is
    // exactly the text drawn ahead of the link, on one line and left-aligned.
    const QFontMetrics fm = l->fontMetrics();
    const int x = l->contentsRect().left() + fm.horizontalAdvance(sBefore) + fm.horizontalAdvance(sWord) / 2;
    QTest::mouseClick(l, Qt::LeftButton, Qt::NoModifier, QPoint(x, l->height() / 2));
}

}  // namespace

// The footnote links besides "See Help to Learn More": "here." under the data-dependent
// selection results (topic 43), "Learn More" under the pairwise comparison test (32), "~ Alpha"
// on the Data tab of a variance-covariance run (50) and the note of a missing statistic (14).
TEST(frmOutputFootnotes, TheOtherFootnoteLinksOpenTheirTopics)
{
    Env env;
    OnlineHelp help(env.dir.Path());
    // Opens the tab, checks that the label is on view with sWord as its link, clicks the link and
    // expects exactly one more opened address, that of iTopic. A fatal failure ends only this
    // call, so the later links are still tried.
    auto follow = [&](frmOutput& w, int iTab, const char* sLabel, const QString& sBefore, const QString& sWord,
                      int iTopic) {
        SCOPED_TRACE(sLabel);
        ShowTab(w, iTab);
        QLabel* l = w.findChild<QLabel*>(QString::fromLatin1(sLabel));
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(Shown(w, l));
        // sWord serves twice, as the link's markup here and as the measured text in ClickAfter, so
        // it must read the same in both forms.
        EXPECT_TRUE(l->text().contains(QStringLiteral("<a href=\"help\">") + sWord + QStringLiteral("</a>")))
            << l->text().toStdString();
        const qsizetype n = help.recorder.Opened().size();
        ClickAfter(l, sBefore, sWord);
        const QStringList opened = help.recorder.Opened();
        ASSERT_EQ(opened.size(), n + 1);
        EXPECT_EQ(opened.back(), help.Address(iTopic));
    };
    {
        const std::string path = RunColorectal(
            [](bmSession& s) { s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_DATA_DEPENDENT); }, env.dir.Path(),
            "dds.bmo");
        ASSERT_FALSE(path.empty());
        auto w = env.Open(path);
        follow(*w, frmOutput::TabModelSelection, "lblSelectionResultsHelp",
               QStringLiteral("How data-dependent selection chooses is explained "), QStringLiteral("here."), 43);
        // A plain run has neither the alpha link nor the comparison's.
        ShowTab(*w, frmOutput::TabData);
        // Shown returns false for a null pointer, so this passes whether the label is hidden or
        // was not created at all.
        EXPECT_FALSE(Shown(*w, w->findChild<QLabel*>(QStringLiteral("lblAlphaLink"))));
    }
    {
        const std::string path = RunColorectal(
            [](bmSession& s) {
                s.SetInt(bmSession::MAX_BENDMARKS, 1);
                s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
                s.SetInt(bmSession::PAIRWISE_TYPE, bmSession::PAIRWISE_PARALLEL);
                s.SetInt(bmSession::PAIRWISE_PERMUTATIONS, 19);
            },
            env.dir.Path(), "pair.bmo");
        ASSERT_FALSE(path.empty());
        auto w = env.Open(path);
        follow(*w, frmOutput::TabAdvanced, "lblComparisonHelp", QString(), QStringLiteral("Learn More"), 32);
    }
    {
        // This window and the next open prepared fixtures instead of an engine run, so there is no
        // path to check first.
        auto w = env.Open(bm_fixture::Kind::VarCovMatrix);
        follow(*w, frmOutput::TabData, "lblAlphaLink", QString(), QStringLiteral("~ Alpha"), 50);
    }
    {
        // The one-bendmark model failed MADWD screening: its trend statistics show "-".
        auto w = env.Open(bm_fixture::Kind::MADWDFailure);
        // The tab is opened before the tree is clicked, so that the window is visible and laid
        // out. The later call from follow finds it visible and only clicks the tab button again.
        ShowTab(*w, frmOutput::TabTrends);
        // The node of the failed one-bendmark model, clicked.
        int iRecord = -1;
        // The condition on iRecord ends the search at the first match; if nothing matches it stays
        // -1 and the assertion below stops the test.
        for (int r = 0; r < w->Tree().Count() && iRecord < 0; ++r) {
            const Cohort_Tree_Storage rec = w->Tree().Record(r);
            // The checkbox flag is required along with the indexes, so a record without a box to
            // click is never picked even if its indexes match.
            if (rec.gbHasCheckbox && rec.giCohortIndex == 0 && rec.giBendmarkIndex == 1) iRecord = r;
        }
        ASSERT_GE(iRecord, 0);
        ui_output_test::ClickCheckBox(*w, iRecord);
        Settle();
        // The trailing spaces belong to the link's text and are needed for the markup comparison.
        // Escaping leaves this string unchanged, as it holds no character special to HTML.
        follow(*w, frmOutput::TabTrends, "lblTrendsTabNote", QString(),
               QStringLiteral("- The statistic could not be calculated.   ").toHtmlEscaped(), 14);
    }
}
