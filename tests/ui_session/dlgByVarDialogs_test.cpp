// Tests of the by-variable dialogs: the filter's pairs, its pseudo by-variables and its check, and adding a by-variable.
#include "SessionTestSupport.h"
#include "foundation/BmFormat.h"
#include "platform/AnsweringPrompter.h"
#include "ui/session/dlgAddByVariable.h"
#include "ui/session/dlgByVarFilter.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace bmSessionWindowTest;

// Checks two dialogs over a session on the incidence rates sample: one chooses which by-variable
// values are displayed, the other turns a data column into a by-variable. The filter tests build
// their session with TwoByVars, act on the dialog's public widgets and read the outcome back as
// two parallel string lists. The adding dialog writes into the session it is given, so its test
// keeps one session throughout and later dialogs see what an earlier one added. Messages are
// caught by an AnsweringPrompter, which is installed before the dialogs are built.
BmFormat Format(std::initializer_list<const char*> labels)
{
    BmFormat f;
    f.SetDataType('A');
    for (const char* l : labels) f.AddLine(l, l, -1);
    return f;
}

// Site and Sex as by-variables with two values each.
void TwoByVars(bmSession& s)
{
    FileSession(s, "incidence_rates.txt", S::DELIM_TAB);
    // The sample file holds eight sites, but only these two labels are attached, so the value
    // counts expected below follow the formats and not the file.
    const BmFormat site = Format({"Colorectal cancer", "Stomach"});
    const BmFormat sex = Format({"Male", "Female"});
    s.GetVar(0)->SetFormat(&site);
    s.GetVar(1)->SetFormat(&sex);
    s.AddByVar(*s.GetVar(0));
    s.AddByVar(*s.GetVar(1));
}

QStringList ByVarNames(const dlgByVarFilter& d)
{
    QStringList v;
    for (int i = 0; i < d.lstByVars->count(); ++i) v << d.lstByVars->item(i)->text();
    return v;
}

TEST(dlgByVarFilter, PseudoByVariablesLeftOut)
{
    struct Case {
        int iJump;
        bool bDelayNonDelay;
        QStringList shown;
    };
    const QStringList both = {"Site", "Sex"};
    // The expected list is the same in each row, whatever is added to the session. With {6, true}
    // both AddByVarDelay and AddByVarJump run, yet only Site and Sex may be listed.
    const Case cases[] = {
        {0, false, both}, {1, false, both}, {2, false, both}, {3, false, both},
        {6, false, both}, {0, true, both},  {1, true, both},  {3, true, both}, {6, true, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option 27 = " << c.iJump << ", delay and non-delay " << c.bDelayNonDelay);
        bmSession s;
        TwoByVars(s);
        s.SetInt(S::JUMP_COMP_TYPE, c.iJump);
        // The pseudo by-variables follow the real ones, as a run adds them.
        if (c.bDelayNonDelay) {
            s.SetInt(S::DELAY_SESSION, 1);
            s.SetInt(S::DELAY_RUN_TYPE, 2);
            s.AddByVarDelay();
        }
        if (c.iJump >= 3) s.AddByVarJump(); // a run of several jump and ratio types adds one
        dlgByVarFilter d(s);
        EXPECT_EQ(ByVarNames(d), c.shown);
    }
}

TEST(dlgByVarFilter, OpensOnFirstByVarAllChecked)
{
    bmSession s;
    TwoByVars(s);
    dlgByVarFilter d(s);
    ASSERT_EQ(d.lstValues->count(), 2);
    EXPECT_EQ(d.lstValues->item(0)->text().toStdString(), "Colorectal cancer");
    EXPECT_EQ(d.lstValues->item(1)->checkState(), Qt::Checked);
    QStringList b, v;
    d.GetListOfByVarsToDisplay(b, v);
    // The two lists run in parallel: entry i of b names the by-variable of value i in v, so a name
    // is repeated for each of its checked values.
    EXPECT_EQ(b, QStringList({"Site", "Site", "Sex", "Sex"}));
    EXPECT_EQ(v, QStringList({"Colorectal cancer", "Stomach", "Male", "Female"}));
}

TEST(dlgByVarFilter, PairsInAndOutRoundTrip)
{
    bmSession s;
    TwoByVars(s);
    dlgByVarFilter d(s);
    // Given out of order: read back in the dialog's order.
    d.SetListOfByVarsToDisplay({"Sex", "Site"}, {"Female", "Stomach"});
    QStringList b, v;
    d.GetListOfByVarsToDisplay(b, v);
    EXPECT_EQ(b, QStringList({"Site", "Sex"}));
    EXPECT_EQ(v, QStringList({"Stomach", "Female"}));
    // The values of Site are on screen at this point, so the call must also refresh the visible
    // check boxes and not just the stored choice.
    EXPECT_EQ(d.lstValues->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.lstValues->item(1)->checkState(), Qt::Checked);
    // An empty list changes nothing.
    d.SetListOfByVarsToDisplay({}, {});
    QStringList b2, v2;
    d.GetListOfByVarsToDisplay(b2, v2);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(v2, v);
    // Setting what was read back gives the same pairs.
    dlgByVarFilter d2(s);
    d2.SetListOfByVarsToDisplay(b, v);
    // b2 and v2 still hold the pairs read earlier; the comparison holds only if the call replaces
    // their contents instead of appending.
    d2.GetListOfByVarsToDisplay(b2, v2);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(v2, v);
}

TEST(dlgByVarFilter, ChecksKeptAcrossSwitchesAndRefusedWhenNoneLeft)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    TwoByVars(s);
    dlgByVarFilter d(s);
    d.lstValues->item(0)->setCheckState(Qt::Unchecked); // "Colorectal cancer", on screen only
    d.lstByVars->setCurrentRow(1);                      // stored back on switching
    EXPECT_EQ(d.lstValues->item(0)->text().toStdString(), "Male");
    // Clears only the by-variable on screen, Sex. Switching back to row 0 then shows that the
    // choice for Site was kept apart from it.
    d.SelectAll(false);
    d.lstByVars->setCurrentRow(0);
    EXPECT_EQ(d.lstValues->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.lstValues->item(1)->checkState(), Qt::Checked);
    // Site is on screen and still has Stomach checked; the refusal comes from Sex, so the check
    // must also cover by-variables that are not displayed.
    EXPECT_FALSE(d.PressOk());
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title.toStdString(), "Invalid Selection");
    EXPECT_EQ(prompter.Last().text.toStdString(), "At least 1 value must be selected for each By-Variable.");
    d.lstByVars->setCurrentRow(1);
    d.SelectAll(true);
    EXPECT_TRUE(d.PressOk());
    QStringList b, v;
    d.GetListOfByVarsToDisplay(b, v);
    EXPECT_EQ(v, QStringList({"Stomach", "Male", "Female"}));
}

TEST(dlgAddByVariable, ListsColumnsAndAdds)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    EXPECT_THROW(dlgAddByVariable(nullptr, {}), BmException);
    try {
        // The throw itself is asserted above; this second construction serves to read the message.
        dlgAddByVariable d(nullptr, {});
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "Null pointer passed to constructor.");
    }

    bmSession s;
    FileSession(s, "incidence_rates.txt", S::DELIM_TAB);
    // The file yields five variables, so the sixth name has no variable behind it and is listed as
    // a missing header.
    std::vector<BmString> columns = {"Site", "Sex", "Year", "Rate", "StandardError", "Extra"};
    dlgAddByVariable d(&s, columns);
    ASSERT_EQ(d.lstVariables->count(), 6);
    EXPECT_EQ(d.lstVariables->item(1)->text().toStdString(), "Sex");
    EXPECT_EQ(d.lstVariables->item(5)->text().toStdString(), "<MISSING HEADER>");

    // No selection: a note, and nothing changes.
    EXPECT_FALSE(d.PressOk());
    EXPECT_EQ(prompter.Last().title.toStdString(), "Note");
    EXPECT_EQ(prompter.Last().text.toStdString(), "You must select at least one variable to add.");
    EXPECT_EQ(s.GetNumByVars(), 0);

    d.lstVariables->setCurrentRow(1);
    EXPECT_TRUE(d.PressOk());
    ASSERT_EQ(s.GetNumByVars(), 1);
    EXPECT_STREQ(s.GetByVar(0)->GetName(), "Sex");

    // Again: a by-variable already added is not offered a second time.
    prompter.Clear();
    dlgAddByVariable d2(&s, columns);
    QStringList offered;
    for (int r = 0; r < d2.lstVariables->count(); ++r) offered << d2.lstVariables->item(r)->text();
    EXPECT_EQ(offered, (QStringList{"Site", "Year", "Rate", "StandardError", "<MISSING HEADER>"}));
    // Nor are the columns the window has given a role (1-based positions).
    dlgAddByVariable roles(&s, columns, nullptr, {3, 4});
    // Positions 3 and 4 are Year and Rate. Sex is absent because it is already a by-variable,
    // which leaves columns 1, 5 and 6.
    offered.clear();
    for (int r = 0; r < roles.lstVariables->count(); ++r) offered << roles.lstVariables->item(r)->text();
    EXPECT_EQ(offered, (QStringList{"Site", "StandardError", "<MISSING HEADER>"}));

    // A column without a variable cannot be added.
    prompter.Clear();
    dlgAddByVariable d3(&s, columns);
    // Rows count the offered entries, not the file's columns: with Sex left out, row 4 is the
    // missing header, which is column 6.
    d3.lstVariables->setCurrentRow(4);
    // OK is accepted here even though nothing is added; the unchanged count and the prompt are
    // what tell this case from a successful one.
    EXPECT_TRUE(d3.PressOk());
    EXPECT_EQ(s.GetNumByVars(), 1);
    EXPECT_GE(prompter.Count(), 1u);
}

} // namespace
