// Tests of the AAPC ranges dialog: its lists, bounds, checks and messages, the defaults in the settings file and the locked mode.
#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"
#include "ui/session/dlgDefineAAPCs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks the dialog that edits a session's AAPC ranges: the full range, two rows of last N
// observations and rows of free lower and upper bounds. Each test builds a session and a list of
// years, opens the dialog on them, sets its public widgets and compares the session's ranges with
// ones built by Ranges. The session changes when OK is accepted, while the defaults go through
// bmRegistry and outlive a dialog. The tests therefore start with ResetDefaults, and they install
// the prompter before the dialog, whose constructor can already raise a warning.
std::vector<double> Years(int iFirst, int iLast)
{
    std::vector<double> v;
    for (int y = iFirst; y <= iLast; ++y) v.push_back(y);
    return v;
}

// vStart and vEnd are matched by index, so entry i of each forms one range and both need the same
// length. Empty vectors mean that no row of that kind is in use.
bmAAPCRanges Ranges(bool bFull, std::vector<int32_t> vLast, std::vector<double> vStart, std::vector<double> vEnd)
{
    bmAAPCRanges r;
    r.SetFullRange(bFull);
    BmVector<int32_t> l;
    for (int32_t n : vLast) l.AddElement(n);
    BmVector<double> s, e;
    for (double d : vStart) s.AddElement(d);
    for (double d : vEnd) e.AddElement(d);
    r.SetLastObsVector(l);
    r.SetStartRange(s);
    r.SetEndRange(e);
    return r;
}

// Clears the three stored entries the dialog uses for its defaults: option 19 for the full range,
// option 20 for the checked rows and string 0 for their lengths. They persist between dialogs, so
// without this a test would depend on the ones run before it.
void ResetDefaults()
{
    bmRegistry settings;
    settings.SetSingleOutputDisplayOption(19, 0);
    settings.SetSingleOutputDisplayOption(20, 0);
    settings.SetOutputDisplayOptionString(0, BmString(""));
}

TEST(dlgDefineAAPCs, CaptionsAndListsSkipZeros)
{
    ResetDefaults();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // Ten values and a zero: the zero is no bound and is not counted.
    std::vector<double> v = {0, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010};
    dlgDefineAAPCs dlg(s, v, false, 0);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Specify AAPC Ranges");
    EXPECT_EQ(dlg.lblIntro->text().toStdString(),
              "The Average Annual Percent Change can be calculated across any range of consecutive observations.");
    EXPECT_EQ(dlg.lblDisplay->text().toStdString(), "Display the Average Annual Percent Change across:");
    // The lengths start at 2, so ten usable values give nine choices, and index 8 is the longest,
    // 10. Counting the zero would have given a tenth.
    ASSERT_EQ(dlg.cmbEnd[0]->count(), 9); // 2 .. 10
    EXPECT_EQ(dlg.cmbEnd[0]->itemText(0).toStdString(), "2");
    EXPECT_EQ(dlg.cmbEnd[1]->itemText(8).toStdString(), "10");
    ASSERT_EQ(dlg.cmbOtherLower[2]->count(), 10);
    EXPECT_EQ(dlg.cmbOtherLower[2]->itemText(0).toStdString(), "2001");
    EXPECT_EQ(dlg.edtFullLower->text().toStdString(), "2001");
    EXPECT_EQ(dlg.edtFullUpper->text().toStdString(), "2010");
    EXPECT_FALSE(dlg.lblLocked->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.btnLoadDefaults->isEnabled());
    // With no box checked there is nothing to store as a default; the button becomes enabled once
    // a box is checked, as DefaultsStoredAndLoaded shows.
    EXPECT_FALSE(dlg.btnSetAsDefault->isEnabled());
    EXPECT_EQ(prompter.Count(), 0u);
}

TEST(dlgDefineAAPCs, SessionRangesShownAndTooLongEndRangeWarned)
{
    ResetDefaults();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    s.SetAAPCRanges(Ranges(true, {5, 12}, {2005}, {2010}));
    dlgDefineAAPCs dlg(s, Years(2001, 2020), false, 0);
    EXPECT_TRUE(dlg.chkFullRange->isChecked());
    EXPECT_TRUE(dlg.chkEnd[0]->isChecked());
    EXPECT_EQ(dlg.cmbEnd[0]->currentText().toStdString(), "5");
    // The last 5 of 2001..2020.
    EXPECT_EQ(dlg.edtEndLower[0]->text().toStdString(), "2016");
    EXPECT_EQ(dlg.edtEndUpper[0]->text().toStdString(), "2020");
    EXPECT_TRUE(dlg.chkEnd[1]->isChecked());
    EXPECT_TRUE(dlg.chkOther[0]->isChecked());
    EXPECT_EQ(dlg.cmbOtherLower[0]->currentText().toStdString(), "2005");
    EXPECT_EQ(dlg.cmbOtherUpper[0]->currentText().toStdString(), "2010");
    EXPECT_FALSE(dlg.chkOther[1]->isChecked());
    EXPECT_FALSE(dlg.cmbOtherLower[1]->isEnabled());
    EXPECT_EQ(prompter.Count(), 0u);

    // Ten values: an end range of 12 is more than the series has.
    bmSession s2;
    s2.SetAAPCRanges(Ranges(false, {3, 12}, {}, {}));
    // The warning is raised while the dialog is being built, before any button is pressed. The
    // first row, 3, fits the ten years and stays checked.
    dlgDefineAAPCs dlg2(s2, Years(2001, 2010), false, 0);
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title.toStdString(), "Warning");
    EXPECT_EQ(prompter.Last().text.toStdString(),
              "There are not enough observations in your data for the second default End Range value of:  12");
    EXPECT_TRUE(dlg2.chkEnd[0]->isChecked());
    EXPECT_FALSE(dlg2.chkEnd[1]->isChecked());
    EXPECT_TRUE(dlg2.edtEndLower[1]->text().isEmpty());
    // OK writes the session's ranges from the rows: the long one is dropped only now.
    EXPECT_TRUE(dlg2.PressOk());
    // Only checked rows are written back, so the 12 that was unchecked at opening disappears from
    // the session.
    EXPECT_EQ(*s2.GetAAPCRanges(), Ranges(false, {3}, {}, {}));
}

TEST(dlgDefineAAPCs, OkChecksEveryRowInOrder)
{
    ResetDefaults();
    struct Case {
        const char* name;
        std::function<void(dlgDefineAAPCs&)> set;
        const char* problems; // empty: accepted
    };
    const std::string kHead = "The following problems were found in your AAPC Ranges:\n\n";
    const Case cases[] = {
        {"equal bounds accepted",
         [](dlgDefineAAPCs& d) {
             // This uses the second row and leaves the first unchecked. The session still receives
             // a single range, without a gap for the unused row.
             d.chkOther[1]->setChecked(true);
             d.cmbOtherLower[1]->setCurrentText("2005");
             d.cmbOtherUpper[1]->setCurrentText("2005");
         },
         ""},
        {"lower above upper",
         [](dlgDefineAAPCs& d) {
             d.chkOther[1]->setChecked(true);
             d.cmbOtherLower[1]->setCurrentText("2010");
             d.cmbOtherUpper[1]->setCurrentText("2005");
         },
         "The second 'Other ranges' lower limit is higher than the upper limit.  Please select a higher upper limit.\n"},
        {"every problem, in order",
         [](dlgDefineAAPCs& d) {
             // The rows are filled in reverse on purpose of the check: the second box is set
             // before the first, yet the message must list them by row. Index -1 clears a combo
             // box, which gives a checked row without a value.
             d.chkEnd[1]->setChecked(true);
             d.cmbEnd[1]->setCurrentIndex(-1);
             d.chkEnd[0]->setChecked(true);
             d.cmbEnd[0]->setCurrentIndex(-1);
             d.chkOther[0]->setChecked(true);
             // Only the lower bound is given; one absent bound is enough for the missing range
             // message, and the two bounds are not compared.
             d.cmbOtherLower[0]->setCurrentText("2003");
             d.cmbOtherUpper[0]->setCurrentIndex(-1);
             d.chkOther[2]->setChecked(true);
             d.cmbOtherLower[2]->setCurrentText("2009");
             d.cmbOtherUpper[2]->setCurrentText("2002");
         },
         "The first Last N Observations has been checked, but no value has been specified.  Please uncheck the box or "
         "select the number of observations.\n"
         "The second Last N Observations has been checked, but no value has been specified.  Please uncheck the box or "
         "select the number of observations.\n"
         "The first 'Other ranges' has been checked, but is missing a low and/or high range value.  Please uncheck the box "
         "or define the range.\n"
         "The third 'Other ranges' lower limit is higher than the upper limit.  Please select a higher upper limit.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new prompter for each case keeps the message count at 0 or 1 for that case alone.
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        const bmAAPCRanges before = Ranges(true, {}, {}, {});
        s.SetAAPCRanges(before);
        dlgDefineAAPCs dlg(s, Years(2001, 2010), false, 0);
        c.set(dlg);
        const bool bOk = dlg.PressOk();
        if (*c.problems == 0) {
            EXPECT_TRUE(bOk);
            EXPECT_EQ(prompter.Count(), 0u);
            // The expected ranges are fixed to the one accepted case, 2005 to 2005, plus the full
            // range set beforehand. Another accepted case would need its own expected value here.
            EXPECT_EQ(*s.GetAAPCRanges(), Ranges(true, {}, {2005}, {2005}));
        } else {
            EXPECT_FALSE(bOk);
            ASSERT_EQ(prompter.Count(), 1u);
            EXPECT_EQ(prompter.Last().title.toStdString(), "Warning!");
            EXPECT_EQ(prompter.Last().text.toStdString(), kHead + c.problems);
            // A refused OK must leave the session untouched, including the rows that had no
            // problem, and must not close the dialog as accepted.
            EXPECT_EQ(*s.GetAAPCRanges(), before);
            EXPECT_NE(dlg.result(), QDialog::Accepted);
        }
    }
}

TEST(dlgDefineAAPCs, DefaultsStoredAndLoaded)
{
    ResetDefaults();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    dlgDefineAAPCs dlg(s, Years(2001, 2020), false, 0);
    dlg.chkFullRange->setChecked(true);
    EXPECT_TRUE(dlg.btnSetAsDefault->isEnabled());
    dlg.chkEnd[0]->setChecked(true);
    dlg.cmbEnd[0]->setCurrentText("5");
    dlg.chkEnd[1]->setChecked(true);
    dlg.cmbEnd[1]->setCurrentText("10");
    dlg.SetAsDefault();
    // After saving, the widgets and the stored defaults agree, so neither storing nor loading
    // would change anything and both buttons are disabled.
    EXPECT_FALSE(dlg.btnSetAsDefault->isEnabled());
    EXPECT_FALSE(dlg.btnLoadDefaults->isEnabled());
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title.toStdString(), "Notice");
    EXPECT_EQ(prompter.Last().text.toStdString(),
              "Default settings for the Entire Range Of Data section and The Last # Observations section saved.");
    bmRegistry settings;
    EXPECT_EQ(settings.GetSingleOutputDisplayOptionInt(19), 1);
    // The value is a set of bits, one for each last N row: 64 for the first and 128 for the
    // second, together 192. The lengths are kept separately in the string below.
    EXPECT_EQ(settings.GetSingleOutputDisplayOptionInt(20), 192);
    BmString sText;
    settings.GetOutputDisplayOptionString(0, sText);
    EXPECT_STREQ(sText.GetCString(), "5,10");

    // A new dialog over a session without ranges: the session's own (empty) choice wins at
    // opening; Load Defaults brings both rows back.
    dlgDefineAAPCs dlg2(s, Years(2001, 2020), false, 0);
    EXPECT_FALSE(dlg2.chkEnd[0]->isChecked());
    dlg2.LoadDefaults();
    EXPECT_TRUE(dlg2.chkFullRange->isChecked());
    EXPECT_TRUE(dlg2.chkEnd[0]->isChecked());
    EXPECT_TRUE(dlg2.chkEnd[1]->isChecked());
    EXPECT_EQ(dlg2.cmbEnd[0]->currentText().toStdString(), "5");
    EXPECT_EQ(dlg2.cmbEnd[1]->currentText().toStdString(), "10");
    EXPECT_TRUE(dlg2.cmbEnd[1]->isEnabled());

    // Only bit 64: the second row stays unchecked; a length the series lacks too.
    settings.SetSingleOutputDisplayOption(20, 64);
    dlg2.LoadDefaults();
    EXPECT_TRUE(dlg2.chkEnd[0]->isChecked());
    EXPECT_FALSE(dlg2.chkEnd[1]->isChecked());
    // Four years cannot supply the stored length of 5, so the first row stays unchecked although
    // its bit is set.
    dlgDefineAAPCs dlg3(s, Years(2001, 2004), false, 0);
    dlg3.LoadDefaults();
    EXPECT_FALSE(dlg3.chkEnd[0]->isChecked());
    ResetDefaults();
}

TEST(dlgDefineAAPCs, LockedForEmpiricalQuantileOutput)
{
    ResetDefaults();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_EMPIRICAL_QUANTILE);
    const bmAAPCRanges before = Ranges(true, {5}, {2003}, {2008});
    s.SetAAPCRanges(before);
    {
        // The session editor itself never locks.
        dlgDefineAAPCs dlg(s, Years(2001, 2010), false, 0);
        // The confidence interval method alone does not lock the dialog: with the third
        // constructor argument false, it stays editable under the same session settings.
        EXPECT_FALSE(dlg.IsLocked());
    }
    dlgDefineAAPCs dlg(s, Years(2001, 2010), true, 0);
    EXPECT_TRUE(dlg.IsLocked());
    EXPECT_TRUE(dlg.lblLocked->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.lblLocked->text().toStdString(),
              "You cannot redefine the AAPC ranges when using the Empirical Quantile method for calculating Confidence "
              "Intervals.");
    EXPECT_FALSE(dlg.chkFullRange->isEnabled());
    EXPECT_FALSE(dlg.cmbEnd[0]->isEnabled());
    EXPECT_FALSE(dlg.chkOther[0]->isEnabled());
    EXPECT_FALSE(dlg.btnLoadDefaults->isEnabled());
    EXPECT_FALSE(dlg.btnSetAsDefault->isEnabled());
    EXPECT_TRUE(dlg.btnOK->isEnabled());
    EXPECT_TRUE(dlg.btnCancel->isEnabled());
    // OK remains usable while locked and writes the ranges back, so the full range, the last 5 and
    // 2003 to 2008 must all survive the trip through the disabled widgets.
    EXPECT_TRUE(dlg.PressOk());
    EXPECT_EQ(*s.GetAAPCRanges(), before);
}

} // namespace
