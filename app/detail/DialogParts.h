// Parts the shell's message dialogs share: the message text, a link line, a row of buttons.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace bm_app_detail {

// The dialog's message, wrapped, named "message".
QLabel* MessageLabel(const QString& text, QWidget* parent);
// A line of link text (named as given) whose activation the caller connects.
QLabel* LinkLabel(const QString& text, const QString& objectName, QWidget* parent);
// Plain caption text followed by a link text.
QLabel* CaptionedLink(const QString& caption, const QString& linkText, const QString& objectName, QWidget* parent);
// The button row below the texts, right-aligned; add buttons with AddButton.
QHBoxLayout* ButtonRow(QVBoxLayout* layout);
// A button that accepts (or rejects) the dialog.
QPushButton* AddButton(QHBoxLayout* row, const QString& caption, QDialog* dialog, bool accepts);

} // namespace bm_app_detail
