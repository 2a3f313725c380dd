// NumberBoxEvents: typing, pasting and deleting in a number box as a user does it, through real key events.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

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

} // namespace number_box_test
