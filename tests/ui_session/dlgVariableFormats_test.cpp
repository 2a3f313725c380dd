// Tests of the variable format dialogs: calculation values and display labels of the independent variable, labels of a by-variable.
#include "SessionTestSupport.h"
#include "foundation/BmFormat.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmVariable.h"
#include "ui/session/dlgVariableDefine.h"
#include "ui/session/frmFormatEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace bmSessionWindowTest;

// Each pair is a value and its label. For the independent variable the label serves as the
// calculation value; for a by-variable it is the text shown.
bmVariable Variable(const char* sName, std::vector<std::pair<const char*, const char*>> lines, char cType = 'N')
{
    BmFormat f;
    f.SetDataType(cType);
    for (auto& [v, l] : lines) f.AddLine(v, l, -1);
    return bmVariable(sName, 1, &f);
}

// The dialog edits the caller's variable, which the tests compare before and after. bCustom turns
// the display labels on, and the column names match the order of columns in the test file.
std::unique_ptr<dlgVariableDefine> Define(bmVariable& v, bool bCustom = false, const char* sFile = "tab.txt")
{
    return std::make_unique<dlgVariableDefine>(v, 0, true, true, 0, bCustom, 1.0,
                                               std::vector<BmString>{"Year", "Rate", "SE"},
                                               QString::fromStdString(Data(sFile)), '\t', true, ',', '.');
}

TEST(dlgVariableDefine, CalculationValuesMustAscend)
{
    struct Case {
        // At most three entries, because the loop below pairs them with the three values in vals.
        std::vector<const char*> calc;
        const char* message; // empty: accepted
    };
    const char* kAsc = "  All calculation values must be unique and in ascending order.";
    const std::string sEq = std::string("is equal to the previous values.") + kAsc;
    const std::string sLess = std::string("is less than the previous values.") + kAsc;
    // Named strings rather than temporaries, because Case keeps only a pointer to the text and
    // they must live as long as the cases. The message counts lines from 1 and quotes the entry in
    // brackets.
    const std::string m1 = "Calculation value #3 (2) " + sEq, m2 = "Calculation value #2 (1) " + sLess;
    const Case cases[] = {
        {{"1", "2", "2"}, m1.c_str()},
        {{"3", "1"}, m2.c_str()},
        {{"1", "x", "3"}, "Calculation value #2 (x) is not a valid numeric value."},
        {{"1990", "1992 (not used in calculations)", "1995"}, ""},
        // The skipped value stands between two values that are not compared either.
        {{"1995", "1992 (not used in calculations)", "1990"}, ""},
        {{"7"}, ""},
        {{"abc"}, ""}, // one line: not checked
        {{"1", "2.5", "1,000"}, ""},
    };
    // The last case depends on the comma being read as a thousands separator: "1,000" is then
    // above 2.5, whereas a reading that stopped at the comma would give 1 and be refused as less.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calc[0]);
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        std::vector<std::pair<const char*, const char*>> lines;
        const char* vals[] = {"1", "2", "3"};
        for (size_t i = 0; i < c.calc.size(); ++i) lines.push_back({vals[i], c.calc[i]});
        bmVariable v = Variable("Year", lines);
        // A copy taken before the dialog exists, to prove that a refused OK changes nothing in the
        // variable.
        const bmVariable before = v;
        auto d = Define(v);
        const bool bOk = d->PressOk();
        if (*c.message) {
            EXPECT_FALSE(bOk);
            ASSERT_EQ(prompter.Count(), 1u);
            EXPECT_EQ(prompter.Last().title.toStdString(), "Error");
            EXPECT_EQ(prompter.Last().text.toStdString(), c.message);
            EXPECT_EQ(v, before);
        } else {
            EXPECT_TRUE(bOk);
            EXPECT_EQ(prompter.Count(), 0u);
            EXPECT_EQ(v.GetFormat()->GetDataType(), 'N');
            EXPECT_EQ(v.GetFormat()->GetNumLines(), static_cast<int32_t>(c.calc.size()));
        }
    }
}

TEST(dlgVariableDefine, OkBuildsFormatAndName)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmVariable v = Variable("Year", {{"1990", "1990"}, {"1991", "1991"}});
    auto d = Define(v, true);
    EXPECT_TRUE(d->vDisplay[0]->isEnabled());
    EXPECT_TRUE(d->cmbSource->isEnabled());
    EXPECT_EQ(d->cmbSource->currentText().toStdString(), "Enter Manually");
    d->edtName->setText("Calendar year");
    d->vCalculation[1]->setText("1991.5");
    d->vDisplay[0]->setText("first");
    d->vDisplay[1]->setText("second");
    EXPECT_TRUE(d->PressOk());
    EXPECT_TRUE(d->GetUseDisplayLabels());
    EXPECT_STREQ(v.GetName(), "Calendar year");
    const BmFormat* f = v.GetFormat();
    ASSERT_EQ(f->GetNumLines(), 2);
    // The value from the data stays the key of the line. The edited calculation value goes into
    // the label and the display text into a field of its own, so the three can differ.
    EXPECT_STREQ(f->GetValue(1).GetCString(), "1991");
    EXPECT_STREQ(f->GetLabel(1).GetCString(), "1991.5");
    EXPECT_STREQ(f->GetDisplayLabel(0).GetCString(), "first");

    // Cancel keeps everything.
    const bmVariable before = v;
    auto d2 = Define(v);
    d2->edtName->setText("other");
    // The changed name exists only in the dialog's box until OK, so rejecting drops it.
    d2->reject();
    EXPECT_EQ(v, before);
    // Define was called without custom labels this time, which locks the display boxes.
    EXPECT_FALSE(d2->vDisplay[0]->isEnabled());
}

TEST(dlgVariableDefine, DisplayLabelsFromDataColumnAndUnique)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    // tab.txt: Year, Rate, SE; its first lines after the header give the labels.
    bmVariable v = Variable("Year", {{"1990", "1990"}, {"1991", "1991"}, {"1992", "1992"}});
    auto d = Define(v, true);
    // Columns count from 0, so 1 is Rate, and the first display label becomes the first rate, 1.5.
    d->LoadDisplayLabelsFromColumn(1);
    EXPECT_EQ(d->vDisplay[0]->text().toStdString(), "1.5");
    // The same column of the compressed copy.
    auto dz = Define(v, true, "tab.txt.gz");
    // Reading the gzip copy must give the same lines as the plain file; column 0 is Year.
    dz->LoadDisplayLabelsFromColumn(0);
    EXPECT_EQ(dz->vDisplay[0]->text().toStdString(), "1990");
    EXPECT_EQ(dz->vDisplay[1]->text().toStdString(), "1991");

    // Duplicate display labels: refused with custom labels on, accepted with them off.
    for (bool bCustom : {true, false}) {
        SCOPED_TRACE(bCustom);
        prompter.Clear();
        bmVariable w = Variable("Year", {{"1990", "1990"}, {"1991", "1991"}, {"1992", "1992"}});
        auto dd = Define(w, bCustom);
        dd->vDisplay[0]->setText("A");
        dd->vDisplay[1]->setText("B");
        // The blanks around this entry are ignored in the comparison, so it repeats the first
        // label.
        dd->vDisplay[2]->setText(" A ");
        // With custom labels off the boxes are disabled, yet setText still fills them. The
        // duplicates are there in both passes, and only the setting decides whether they matter.
        EXPECT_EQ(dd->PressOk(), !bCustom);
        if (bCustom) {
            ASSERT_EQ(prompter.Count(), 1u);
            EXPECT_EQ(prompter.Last().title.toStdString(), "Error");
            EXPECT_EQ(prompter.Last().text.toStdString(), "All Display values must be unique.");
        } else {
            EXPECT_EQ(prompter.Count(), 0u);
        }
    }
}

TEST(dlgVariableDefine, ManyCustomLabelsWarn)
{
    // The two sides of the limit: 30 labels pass silently, 31 bring a warning. It is only a
    // warning, so OK succeeds both times.
    for (int n : {30, 31}) {
        SCOPED_TRACE(n);
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        BmFormat f;
        f.SetDataType('N');
        for (int i = 0; i < n; ++i) {
            const std::string s = std::to_string(2000 + i);
            // The version of AddLine with a separate display label: "y2000" differs from the value
            // 2000.
            f.AddLine(s.c_str(), s.c_str(), ("y" + s).c_str(), -1);
        }
        bmVariable v("Year", 1, &f);
        auto d = Define(v, true);
        EXPECT_TRUE(d->PressOk());
        EXPECT_EQ(prompter.Count(), n > 30 ? 1u : 0u);
        if (n > 30) {
            EXPECT_EQ(prompter.Last().title.toStdString(), "Warning");
        }
    }
}

TEST(frmFormatEditor, LabelsTypesAndRefusals)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> lines;
        const char* name;
        const char* message; // empty: accepted
        // The data type expected after OK. It is 0 in the refused cases, where it is not compared.
        char type;
    };
    const Case cases[] = {
        {{{"1", "One"}, {"2", "Two"}, {"10", "Ten"}}, "Stage", "", 'I'},
        {{{"1", "One"}, {"2a", "Two"}}, "Stage", "", 'A'},
        {{{"1", "Male"}, {"2", "  male "}}, "Sex",
         "Error - the label \"male\" is used multiple times!  Leading blanks, trailing blanks, and case are ignored.", 0},
        {{{"1", "One"}}, "   ", "Variable must have a name.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0].second);
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        // Starts as type 'A' in every case, so the 'I' of the first case proves that OK works out
        // the type anew from the values: 1, 2 and 10 are whole numbers, while a single "2a" makes
        // it 'A'.
        bmVariable v = Variable("Old", c.lines, 'A');
        const bmVariable before = v;
        frmFormatEditor d(v, 2, true, true, 2);
        d.edtName->setText(c.name);
        EXPECT_EQ(d.vCaptions[0]->text().toStdString(), std::string(c.lines[0].first) + " =");
        const bool bOk = d.PressOk();
        if (*c.message) {
            EXPECT_FALSE(bOk);
            ASSERT_EQ(prompter.Count(), 1u);
            EXPECT_EQ(prompter.Last().title.toStdString(), "Edit Format");
            // For the repeated label the message quotes it as "male", without the blanks around
            // the entry.
            EXPECT_EQ(prompter.Last().text.toStdString(), c.message);
            // A refusal also leaves the old name in place, although the name box was already
            // changed.
            EXPECT_EQ(v, before);
        } else {
            EXPECT_TRUE(bOk);
            EXPECT_STREQ(v.GetName(), c.name);
            EXPECT_EQ(v.GetFormat()->GetDataType(), c.type);
            EXPECT_EQ(v.GetFormat()->GetNumLines(), static_cast<int32_t>(c.lines.size()));
            EXPECT_STREQ(v.GetFormat()->GetLabel(0).GetCString(), c.lines[0].second);
        }
    }
    EXPECT_EQ(frmFormatEditor::HelpTopic(0), 6);
    EXPECT_EQ(frmFormatEditor::HelpTopic(1), 31);
    EXPECT_EQ(frmFormatEditor::HelpTopic(2), 34);
}

TEST(frmFormatEditor, NotUsedLabelDisabledAndEditedLabelStored)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmVariable v = Variable("Age", {{"1", "00-04 years"}, {"2", "05-09 years (not used in calculations)"}}, 'I');
    frmFormatEditor d(v, 1, true, true, 1);
    EXPECT_TRUE(d.vLabels[0]->isEnabled());
    // The ending "(not used in calculations)" locks the label, so the mark cannot be edited away
    // here.
    EXPECT_FALSE(d.vLabels[1]->isEnabled());
    d.vLabels[0]->setText("Under 5");
    EXPECT_TRUE(d.PressOk());
    EXPECT_STREQ(v.GetFormat()->GetLabel(0).GetCString(), "Under 5");
    // OK writes the locked label back unchanged next to the edited one.
    EXPECT_STREQ(v.GetFormat()->GetLabel(1).GetCString(), "05-09 years (not used in calculations)");
}

} // namespace
