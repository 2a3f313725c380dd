// Tests of the output window as a person sees it: every row of a grid inside its frame, grid titles that the tables clear shown again, disabled tabs greyed.
#include "ui/output/bmSlotAdapters.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/frmOutput.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Qt needs the application object before the first widget is constructed, so each test here calls
// this first.
QApplication& app() { return bm_test::QtApp<QApplication>(); }

// Handling one event can post another, such as a repaint after a new layout, so the queue is run
// several times before sizes and visibility are read.
void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

// Shows a real grid for each case and compares its outer height with the sum of its parts. A
// height computed from the asked row height alone would cut off the last rows wherever the style
// makes rows taller than asked.
TEST(bmGridView, EveryRowFitsInsideTheFrameWhateverRowHeightTheTablesAsk)
{
    app();
    struct Case {
        int iRowHeight;  // asked by the tables
        int nRows;
    };
    // Below the style's least row height (a font line), at it, and above it.
    const Case cases[] = {{4, 3}, {16, 3}, {30, 2}, {16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iRowHeight << " x " << c.nRows);
        bmGridView g("grid");
        g.SetColumnCount(2);
        g.SetColumnHeaderText(0, "Test Number");
        g.SetColumnHeaderText(1, "Numerator Degrees of Freedom");
        g.SetHeaderHeight(64);
        g.SetRowCount(c.nRows);
        for (int r = 0; r < c.nRows; ++r) g.SetCellText(0, r, "#1");
        // The height is asked even in the case without rows. There iRows stays 0, and the grid is
        // expected to be just its header and frame.
        g.SetRowHeight(0, c.iRowHeight);
        g.show();
        Settle();
        int iRows = 0;
        // The heights come from the view itself and not from the request: three rows asked at 4
        // pixels may take more than 12.
        for (int r = 0; r < c.nRows; ++r) iRows += g.rowHeight(r);
        // The style may enlarge a row but not shrink it below the request. Without rows both sides
        // are 0.
        EXPECT_GE(g.rowHeight(0) * (c.nRows > 0 ? 1 : 0), std::min(c.iRowHeight, c.nRows > 0 ? c.iRowHeight : 0));
        EXPECT_EQ(g.horizontalHeader()->height(), 64);
        EXPECT_GE(g.viewport()->height(), iRows);
        // Two rows of exactly 30 pixels would give 64 + 60 = 124 plus the frame at top and bottom.
        EXPECT_EQ(g.height(), 2 * g.frameWidth() + 64 + iRows);
    }
}

// The label keeps two things apart: text() is what the user sees, GetText() is what the tables
// last set. The caption fills in on screen only while the set text is empty.
TEST(bmLabelAdapter, ACaptionShowsWhenTheTablesLeaveTheLabelEmpty)
{
    app();
    bmLabelAdapter l("lblMECoeffsTitle");
    l.SetCaption("Parameter Estimates");
    EXPECT_EQ(l.text(), "Parameter Estimates");
    l.SetText("");
    EXPECT_EQ(l.text(), "Parameter Estimates");
    // Code that reads the label back gets the empty text it wrote, not the caption.
    EXPECT_STREQ(l.GetText(), "");
    l.SetText("Cohort 1 estimates");
    EXPECT_EQ(l.text(), "Cohort 1 estimates");
    EXPECT_STREQ(l.GetText(), "Cohort 1 estimates");
    // A null text brings the caption back just as an empty one does, here after a real text had
    // replaced it.
    l.SetText(nullptr);
    EXPECT_EQ(l.text(), "Parameter Estimates");
    // Without a caption an empty text is empty.
    bmLabelAdapter plain("lblDataTabFootnote");
    plain.SetText("");
    EXPECT_EQ(plain.text(), "");
}

TEST(bmLabelAdapter, TheGridTitlesOfTheWindowStayAfterTheTabsAreFilled)
{
    app();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bm_test::TempDir dir;
    bmRegistry registry(BmString(dir.Path("Settings.ini").c_str()));
    // The window is declared after the prompter, folder and registry, so it is destroyed before
    // them.
    frmOutput w(QString::fromStdString(bm_fixture::WriteFixture(bm_fixture::Kind::BIC, dir.Path())), true, QString(),
                1.0, registry, 0);
    // The defaults, the tree and the final preparation come in this order before the window is
    // shown.
    w.LoadDefaultsFromFile();
    w.SetupCohortTree();
    w.FormReadyToShow();
    w.resize(1400, 860);
    w.show();
    struct Case {
        int iTab;
        const char* sLabel;
        const char* sText;
        bool bFirstModelOnly;  // the grid is there for a model with bendmarks only
    };
    const Case cases[] = {
        {frmOutput::TabModelEstimates, "lblMEModelStatGridTitle", "Model Statistics", false},
        {frmOutput::TabModelEstimates, "lblMECoeffsTitle", "Parameter Estimates", false},
        {frmOutput::TabModelEstimates, "lblMECoeffsStdParamsTitle", "Standard Parameterization", false},
        {frmOutput::TabModelEstimates, "lblMECoeffsGenParamsTitle", "General Parameterization", false},
        {frmOutput::TabTrends, "lblTrdEstimatedBendmarksTitle", "Estimated Bendmarks", true},
        {frmOutput::TabModelSelection, "lblBICTitle", "Information Criteria", false},
    };
    // The first pass checks the titles for the model selected at opening, the second after the
    // tree has moved on, when a refill could have cleared them. The bendmark title is checked in
    // the first pass only, so six labels are checked, then five.
    for (int iPass = 0; iPass < 2; ++iPass) {
        for (const Case& c : cases) {
            if (c.bFirstModelOnly && iPass > 0) continue;
            SCOPED_TRACE(testing::Message() << c.sLabel << " pass " << iPass);
            w.OnTabButtonClick(c.iTab);
            Settle();
            auto* l = w.findChild<bmLabelAdapter*>(c.sLabel);
            ASSERT_NE(l, nullptr);
            // isVisible() is true only when all parents are shown too, so the label's tab has to
            // be the current one.
            EXPECT_TRUE(l->isVisible());
            EXPECT_EQ(l->text(), c.sText);
        }
        // Another model: the tabs are filled again.
        w.TreeSearchNext();
    }
}

// Makes two enabled tabs current in turn, so Graph and Data are each seen both highlighted and
// plain, which also shows that the highlight leaves the previous tab.
TEST(frmOutputTabs, ADisabledTabIsGreyedAndTheCurrentOneHighlighted)
{
    app();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bm_test::TempDir dir;
    bmRegistry registry(BmString(dir.Path("Settings.ini").c_str()));
    // Not log-linear and no advanced analysis: Trends and the advanced tab are disabled.
    frmOutput w(QString::fromStdString(bm_fixture::WriteFixture(bm_fixture::Kind::Linear, dir.Path())), true, QString(),
                1.0, registry, 0);
    w.LoadDefaultsFromFile();
    w.SetupCohortTree();
    w.FormReadyToShow();
    w.show();
    for (int iCurrent : {frmOutput::TabGraph, frmOutput::TabData}) {
        w.OnTabButtonClick(iCurrent);
        for (int t = 0; t <= frmOutput::TabAdvanced; ++t) {
            SCOPED_TRACE(testing::Message() << "tab " << t << " current " << iCurrent);
            QPushButton* b = w.TabButton(t);
            const bool bDisabled = t == frmOutput::TabTrends || t == frmOutput::TabAdvanced;
            EXPECT_EQ(b->isEnabled(), !bDisabled);
            // A palette holds separate colours for enabled and disabled widgets, so the group that
            // matches the button's state is read.
            const QColor shown = b->palette().color(b->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                    QPalette::ButtonText);
            // The greyed colour is compared with the application's own palette for buttons, not a
            // fixed value, since it depends on the style.
            if (bDisabled)
                EXPECT_EQ(shown, QApplication::palette(b).color(QPalette::Disabled, QPalette::ButtonText));
            else
                EXPECT_EQ(shown, t == iCurrent ? QColor(0, 128, 128) : QColor(Qt::black));
            EXPECT_EQ(b->font().bold(), t == iCurrent);
        }
    }
}

