// NumberBoxEvents: typing, pasting and deleting in a number box as a user does it, through real key events.
#pragma once

#include "platform/AnsweringPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

#include <vector>

namespace number_box_test {

// Lets the box say a refusal, which it does once the edit is over.
inline void Settle() { QCoreApplication::processEvents(); }

inline void Type(QLineEdit* pBox, const QString& sKeys)
{
    QTest::keyClicks(pBox, sKeys);
    Settle();
}

// Ctrl+V with the text on the clipboard, at the cursor.
inline void Paste(QLineEdit* pBox, const QString& sText)
{
    QGuiApplication::clipboard()->setText(sText);
    QTest::keyClick(pBox, Qt::Key_V, Qt::ControlModifier);
    Settle();
}

inline void Key(QLineEdit* pBox, Qt::Key key, int iTimes = 1)
{
    for (int i = 0; i < iTimes; ++i) QTest::keyClick(pBox, key);
    Settle();
}

// Select all and Delete, as a user empties a box.
inline void Empty(QLineEdit* pBox)
{
    QTest::keyClick(pBox, Qt::Key_A, Qt::ControlModifier);
    Key(pBox, Qt::Key_Delete);
}

// The desktop's decimal mark, which the suite's second run sets to "," (LC_ALL=de_DE.UTF-8).
inline QString DesktopDecimalMark() { return QLocale::system().decimalPoint(); }

// The boxes of a window that follow the number-entry rule.
inline std::vector<QLineEdit*> NumberBoxes(QWidget* pWindow)
{
    std::vector<QLineEdit*> v;
    for (QLineEdit* e : pWindow->findChildren<QLineEdit*>())
        if (e->validator() != nullptr) v.push_back(e);
    return v;
}

// A whole-number box as a user meets it: a pasted grouping and a typed comma are refused, each
// with one message that names the box (`sName`) and the text; the digits typed stay.
// The box is reached whatever the window's own rules enable at the moment.
inline void ExpectWholeNumberBox(AnsweringPrompter& prompter, QLineEdit* pBox, const QString& sName)
{
    for (QWidget* w = pBox; w != nullptr; w = w->parentWidget()) w->setEnabled(true);
    pBox->setFocus();
    Empty(pBox);
    prompter.Clear();
    Paste(pBox, "1.234,5");
    EXPECT_EQ(pBox->text(), "");
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().text, sName + ": \"1.234,5\" has more than one decimal mark. Type the number with one \",\" or "
                                            "\".\" as its decimal mark and without thousands separators.");
    Type(pBox, "2,5");
    EXPECT_EQ(pBox->text(), "25");
    ASSERT_EQ(prompter.Count(), 2u);
    EXPECT_EQ(prompter.Last().text, sName + ": \"2,\" is not a whole number. Type digits only.");
    Key(pBox, Qt::Key_Backspace);
    EXPECT_EQ(pBox->text(), "2");
}

} // namespace number_box_test
