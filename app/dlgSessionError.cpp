// dlgSessionError: heading, read-only text and Close.
#include "app/dlgSessionError.h"

#include "app/detail/DialogPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// Shows a block of error text in a read-only, scrollable box that the user can select and copy
// from but not change. Ask is the way in: it passes the text to the prompter helper together with
// a callback that builds and runs the dialog.
dlgSessionError::dlgSessionError(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Session Error"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The following errors were found in the session data:"), this));
    auto* box = new QTextEdit(this);
    box->setReadOnly(true);
    box->setPlainText(text);
    layout->addWidget(box, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(520, 360);
}

void dlgSessionError::Ask(const QString& text)
{
    // PromptOk is both the sole button offered and the default, so the answer holds no choice and
    // is dropped.
    bm_app_detail::AskDialog("dlgSessionError", QStringLiteral("Session Error"), text, PromptOk, PromptOk,
                             [&] { return bm_app_detail::ButtonOf(dlgSessionError(text).exec()); });
}
