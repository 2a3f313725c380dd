// Tests of the text import wizard: its guesses, the independent-variable checks and the options it stores.
#include "SessionTestSupport.h"
#include "platform/AnsweringPrompter.h"
#include "ui/session/frmTextImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using namespace bmSessionWindowTest;

// The order of these names gives the index into vRoles: Rate is 1 and SE is 2.
std::vector<BmString> Columns() { return {"Year", "Rate", "SE"}; }

TEST(frmTextImport, GuessesFromTheFile)
{
    // A line of words counts as a header, and a line of numbers does not.
    EXPECT_TRUE(frmTextImport::GuessHeader("Year\tRate", '\t'));
    EXPECT_FALSE(frmTextImport::GuessHeader("1990\t1.5", '\t'));
    EXPECT_EQ(frmTextImport::GuessRole("Year"), frmTextImport::ROLE_INDEPENDENT);
    EXPECT_EQ(frmTextImport::GuessRole("StdPop"), frmTextImport::ROLE_STD_POPULATION);
    EXPECT_EQ(frmTextImport::GuessRole("Population"), frmTextImport::ROLE_POPULATION);
    EXPECT_EQ(frmTextImport::GuessRole("SE"), frmTextImport::ROLE_STD_ERROR);
    EXPECT_EQ(frmTextImport::GuessRole("Site"), frmTextImport::ROLE_NONE);

    bmSession s;
    // The session agrees with the tab file here; the comma file further down is opened with this
    // same setting to show which of the two wins.
    s.SetInt(S::DELIMITER, S::DELIM_TAB);
    frmTextImport w(s, QString::fromStdString(Data("tab.txt")), Columns());
    EXPECT_TRUE(w.rdoTab->isChecked());
    EXPECT_TRUE(w.chkHeaders->isChecked());
    EXPECT_EQ(w.cmbIndependent->currentText().toStdString(), "Year");
    // The role constants are compared with list indexes, so the entries of each role list must
    // stay in the order of those constants.
    EXPECT_EQ(w.vRoles[1]->currentIndex(), frmTextImport::ROLE_RESPONSE);
    EXPECT_EQ(w.vRoles[2]->currentIndex(), frmTextImport::ROLE_STD_ERROR);
    EXPECT_EQ(w.grdPreview->columnCount(), 3);
    // Row 0 is the first line of data, because the header line is not shown as a preview row.
    EXPECT_EQ(w.grdPreview->item(0, 0)->text().toStdString(), "1990");
    // A ".csv" file starts with the comma, whatever the session says.
    frmTextImport c(s, QString::fromStdString(Data("comma.csv")), Columns());
    EXPECT_TRUE(c.rdoComma->isChecked());
}

TEST(frmTextImport, IndependentVariableAndDelimiterChecks)
{
    struct Case {
        const char* name;
        // Each step spoils one thing in a wizard that has just made its guesses from tab.txt, so
        // the message expected can come only from that change.
        std::function<void(frmTextImport&)> set;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"none", [](frmTextImport& w) { w.cmbIndependent->setCurrentIndex(-1); }, "Missing Independent Variable!",
         "You must define an Independent Variable!"},
        {"two", [](frmTextImport& w) { w.vRoles[2]->setCurrentIndex(frmTextImport::ROLE_INDEPENDENT); },
         "Multiple Indpendent Variables Selected!", "You have defined more than one Independent Variable!"},
        {"blank twice",
         [](frmTextImport& w) {
             w.rdoSpace->setChecked(true);
             w.rdoMissingSpace->setChecked(true);
         },
         "Notice", "Delimiter and Missing Character cannot be the same."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new prompter for each case keeps the count of messages below to this case alone.
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        frmTextImport w(s, QString::fromStdString(Data("tab.txt")), Columns());
        c.set(w);
        EXPECT_FALSE(w.PressOk());
        // This has to stop the test on failure, since Last() below needs a message to read.
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title.toStdString(), c.title);
        EXPECT_EQ(prompter.Last().text.toStdString(), c.text);
        EXPECT_EQ(s.GetNumVars(), 0); // nothing stored
    }
}

TEST(frmTextImport, OkStoresTheOptionsAndVerifies)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // Starts from the comma so that finding the tab in the session afterwards proves that the
    // wizard stored its own choice.
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    frmTextImport w(s, QString::fromStdString(Data("incidence_rates.txt")), {"Site", "Sex", "Year", "Rate", "StandardError"});
    w.rdoTab->setChecked(true);
    w.cmbIndependent->setCurrentIndex(2);
    w.rdoByVarsYes->setChecked(true);
    // Sex is added before Site on purpose: moving row 1 up must then reverse the two, and the
    // stored order shows whether it did.
    w.cmbByVarColumn->setCurrentIndex(1);
    w.btnAdd->click();
    w.cmbByVarColumn->setCurrentIndex(0);
    w.btnAdd->click();
    w.lstByVars->setCurrentRow(1);
    w.btnUp->click(); // Site first
    w.vRoles[3]->setCurrentIndex(frmTextImport::ROLE_RESPONSE);
    w.vRoles[4]->setCurrentIndex(frmTextImport::ROLE_STD_ERROR);
    w.cmbType->setCurrentText("Age-Adjusted Rate");
    w.rdoPeriod->setChecked(true);
    const bool bOk = w.PressOk();
    // Reports the wording of each message before the result is checked, so that a refused OK
    // explains itself in the test output.
    for (const auto& r : prompter.Asked())
        if (r.kind == PromptKind::Message) ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
    EXPECT_TRUE(bOk);
    EXPECT_EQ(s.GetInt(S::DELIMITER), S::DELIM_TAB);
    EXPECT_EQ(s.GetInt(S::MISSING_CHARACTER), S::MISSING_PERIOD);
    EXPECT_TRUE(s.GetBool(S::HAS_HEADER_LINE));
    // Stored positions count from 1 while the lists count from 0: index 2 (Year) is stored as 3,
    // and roles 3 and 4 as positions 4 and 5.
    EXPECT_EQ(s.GetBMVarPosition(S::VAR_INDEPENDENT), 3);
    ASSERT_EQ(s.GetNumByVars(), 2);
    EXPECT_STREQ(s.GetByVar(0)->GetName(), "Site");
    EXPECT_STREQ(s.GetByVar(1)->GetName(), "Sex");
    EXPECT_EQ(s.GetBMVarPosition(S::VAR_RESPONSE), 4);
    EXPECT_EQ(s.GetBMVarPosition(S::VAR_STD_ERROR), 5);
    // The rate is read straight from a column, so it is not a calculated one.
    EXPECT_FALSE(s.GetBool(S::DEP_VAR_CALCULATED));
    EXPECT_EQ(s.GetInt(S::DEP_VAR_TYPE), S::DEP_AGE_ADJUSTED_RATE);
}

} // namespace
