// Parts the shell's message dialogs share.
#include "app/detail/DialogParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace bm_app_detail {

// Builds the labels and buttons of a message dialog as children of the parent passed in, so Qt
// frees them with it; a caller lays out the labels, then hands the row from ButtonRow to
// AddButton.
QLabel* MessageLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    label->setMinimumWidth(480);
    return label;
}

QLabel* LinkLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    // Escaping makes text such as "a < b" show as typed. The "#" target leads nowhere, so a click
    // does something only through linkActivated.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + QStringLiteral("</a>"), parent);
    link->setObjectName(objectName);
    link->setWordWrap(true);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return link;
}

QLabel* CaptionedLink(const QString& caption, const QString& linkText, const QString& objectName, QWidget* parent)
{
    QLabel* link = LinkLabel(linkText, objectName, parent);
    // link->text() is already an escaped anchor; escaping it again would show its tags as text.
    link->setText(caption.toHtmlEscaped() + QStringLiteral(" ") + link->text());
    return link;
}

QHBoxLayout* ButtonRow(QVBoxLayout* layout)
{
    layout->addSpacing(10);
    auto* row = new QHBoxLayout;
    // The stretch comes first, so buttons added after it are pushed to the right.
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

QPushButton* AddButton(QHBoxLayout* row, const QString& caption, QDialog* dialog, bool accepts)
{
    auto* button = new QPushButton(caption, dialog);
    QObject::connect(button, &QPushButton::clicked, dialog, accepts ? &QDialog::accept : &QDialog::reject);
    row->addWidget(button);
    return button;
}

} // namespace bm_app_detail
