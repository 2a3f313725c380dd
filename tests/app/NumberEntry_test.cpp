// Tests of the number-entry rule: how a box's text is read, and what typing, pasting and deleting may leave in a box.
#include "app/bmNumberEntry.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/NumberBoxEvents.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace number_box_test;

namespace {

TEST(NumberEntry, ReadTakesCommaOrPointAsTheOneDecimalMark)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0,95", true, 0.95},      {"0.95", true, 0.95},     {"0,0004", true, 0.0004}, {" 0,5\t", true, 0.5},
        {"-0,5", true, -0.5},      {",5", true, 0.5},        {"5,", true, 5.0},        {"12", true, 12.0},
        {"1e-05", true, 1e-05},    {"2.5E+3", true, 2500.0}, {"", false, 0.0},         {"  ", false, 0.0},
        {"-", false, 0.0},         {",", false, 0.0},        {"1,234.5", false, 0.0},  {"1.234,5", false, 0.0},
        {"1.234.567", false, 0.0}, {"1 234", false, 0.0},    {"0,5a", false, 0.0},     {"--5", false, 0.0},
        {"5-", false, 0.0},        {"1e", false, 0.0},       {"e5", false, 0.0},       {"0x10", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double d = -99.0;
        EXPECT_EQ(bmNumberEntry::Read(QString::fromLatin1(c.text), d), c.ok);
        EXPECT_EQ(d, c.value);
    }
}

TEST(NumberEntry, WhatABoxTakesWhileANumberIsTyped)
{
    using K = NumberEntry;
    struct Case {
        K kind;
        const char* text;
        bool fits;
    } cases[] = {
        {K::Whole, "", true},          {K::Whole, "4499", true},        {K::Whole, "1,5", false},
        {K::Whole, "1.5", false},      {K::Whole, "-1", false},         {K::SignedWhole, "-45", true},
        {K::SignedWhole, "4-", false}, {K::SignedWhole, "-4.5", false}, {K::Unsigned, "0,", true},
        {K::Unsigned, ",", true},      {K::Unsigned, "0,95", true},     {K::Unsigned, "0.9.5", false},
        {K::Unsigned, "0,9.5", false}, {K::Unsigned, "-0,5", false},    {K::Unsigned, "1e-05", true},
        {K::Unsigned, "1e", false},    {K::Signed, "-", true},          {K::Signed, "-,5", true},
        {K::Signed, "-0,5", true},     {K::Signed, "0-5", false},       {K::Signed, "--5", false},
        {K::Signed, "1 000", false},   {K::Signed, "abc", false},       {K::Signed, "-1e-05", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + c.text);
        EXPECT_EQ(bmNumberEntry::Fits(c.kind, QString::fromLatin1(c.text)), c.fits);
        EXPECT_EQ(bmNumberEntry::Refusal(c.kind, "Box", QString::fromLatin1(c.text)).isEmpty(), c.fits);
    }
    EXPECT_EQ(bmNumberEntry::Refusal(K::Unsigned, "Comparability Ratio", "1.234,5"),
              "Comparability Ratio: \"1.234,5\" has more than one decimal mark. Type the number with one \",\" or \".\" as "
              "its decimal mark and without thousands separators.");
    EXPECT_EQ(bmNumberEntry::Refusal(K::Whole, "Number of permutations", "4,5"),
              "Number of permutations: \"4,5\" is not a whole number. Type digits only.");
    EXPECT_EQ(bmNumberEntry::Refusal(K::Unsigned, "Comparability Ratio", "-1"),
              "Comparability Ratio: \"-1\" is negative. Type a number of zero or more.");
    EXPECT_EQ(bmNumberEntry::Refusal(K::Signed, "Correlation", " abc "),
              "Correlation: \"abc\" is not a number. Type digits with \",\" or \".\" as the decimal mark.");
}

// A small dialog as the program builds them: a box under a group box's title beside its label.
struct Form {
    QWidget window;
    QLineEdit* box = nullptr;
    explicit Form(NumberEntry kind)
    {
        auto* layout = new QVBoxLayout(&window);
        auto* group = new QGroupBox(QStringLiteral("Y-Axis"), &window);
        auto* form = new QFormLayout(group);
        box = new QLineEdit(group);
        form->addRow(QStringLiteral("&Minimum:"), box);
        layout->addWidget(group);
        bmNumberEntry::Install(box, kind);
        window.show();
        box->setFocus();
    }
};

TEST(NumberEntry, TypedAndPastedTextFollowTheOneRule)
{
    std::printf("desktop decimal mark: %s\n", DesktopDecimalMark().toUtf8().constData());
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    Form f(NumberEntry::Signed);
    QLineEdit* box = f.box;

    // A decimal comma is typed as it stands, and so is a point.
    Type(box, "-0,95");
    EXPECT_EQ(box->text(), "-0,95");
    EXPECT_EQ(prompter.Count(), 0u);
    // A second mark is refused and said, naming the box (by its group and label) and the text.
    Type(box, ".");
    EXPECT_EQ(box->text(), "-0,95");
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Invalid Number");
    EXPECT_EQ(prompter.Last().text, "Y-Axis Minimum: \"-0,95.\" has more than one decimal mark. Type the number with one \",\" "
                                    "or \".\" as its decimal mark and without thousands separators.");
    // A letter, or a minus after the first place, is dropped without a word as before.
    prompter.Clear();
    Type(box, "x-");
    EXPECT_EQ(box->text(), "-0,95");
    EXPECT_EQ(prompter.Count(), 0u);
    // Backspace and Delete always work.
    Key(box, Qt::Key_Backspace, 2);
    EXPECT_EQ(box->text(), "-0,");
    Key(box, Qt::Key_Home);
    Key(box, Qt::Key_Delete, 2);
    EXPECT_EQ(box->text(), ",");
    Empty(box);
    EXPECT_EQ(box->text(), "");

    // A paste follows the same rule: a thousands grouping is refused, naming the box and the text.
    Paste(box, "1.234,5");
    EXPECT_EQ(box->text(), "");
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_TRUE(prompter.Last().text.startsWith("Y-Axis Minimum: \"1.234,5\" has more than one decimal mark."));
    Paste(box, "abc");
    EXPECT_EQ(box->text(), "");
    ASSERT_EQ(prompter.Count(), 2u);
    EXPECT_TRUE(prompter.Last().text.startsWith("Y-Axis Minimum: \"abc\" is not a number."));
    prompter.Clear();
    Paste(box, "0,0004");
    EXPECT_EQ(box->text(), "0,0004");
    double d = 0;
    EXPECT_TRUE(bmNumberEntry::Read(box->text(), d));
    EXPECT_EQ(d, 0.0004);
    // Pasted into the middle, a mark that makes a second one is refused as a typed one is.
    Key(box, Qt::Key_End);
    Paste(box, ",1");
    EXPECT_EQ(box->text(), "0,0004");
    EXPECT_EQ(prompter.Count(), 1u);
}

TEST(NumberEntry, AWholeNumberBoxSaysAMarkAndAProgramTextStaysEditable)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    Form f(NumberEntry::Whole);
    QLineEdit* box = f.box;
    box->setAccessibleName("Number of permutations");
    Type(box, "4,5");
    // The comma is refused with a word, never dropped so that "45" looks like what was meant.
    EXPECT_EQ(box->text(), "45");
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().text, "Number of permutations: \"4,\" is not a whole number. Type digits only.");
    prompter.Clear();
    // A text the program put there that the rule does not take stays, without a message, and
    // Backspace and Delete still work on it.
    box->setText("N/A");
    Settle();
    EXPECT_EQ(box->text(), "N/A");
    Key(box, Qt::Key_End);
    Key(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "N/");
    Key(box, Qt::Key_Home);
    Key(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), "/");
    EXPECT_EQ(prompter.Count(), 0u);
    // A paste longer than the box is refused whole, never cut to the digits that fit.
    box->setMaxLength(1);
    Empty(box);
    Paste(box, "12");
    EXPECT_EQ(box->text(), "");
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().text, "Number of permutations: \"12\" has 2 characters; the box takes 1.");
    Paste(box, "1.000");
    EXPECT_EQ(box->text(), "");
    ASSERT_EQ(prompter.Count(), 2u);
    EXPECT_EQ(prompter.Last().text, "Number of permutations: \"1.000\" is not a whole number. Type digits only.");
    Paste(box, "3");
    EXPECT_EQ(box->text(), "3");
}

} // namespace
