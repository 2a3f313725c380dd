// dlgCustomMessageBox: message and the two captioned buttons.
#include "app/dlgCustomMessageBox.h"

#include "app/detail/DialogPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

dlgCustomMessageBox::dlgCustomMessageBox(const QString& message, const QString& title, const QString& positiveCaption,
                                         const QString& negativeCaption, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(message, this);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    layout->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* positive = new QPushButton(positiveCaption, this);
    auto* negative = new QPushButton(negativeCaption, this);
    positive->setDefault(true);
    connect(positive, &QPushButton::clicked, this, &QDialog::accept);
    connect(negative, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(positive);
    buttons->addWidget(negative);
    layout->addLayout(buttons);
}

int dlgCustomMessageBox::Ask(const QString& message, const QString& title, const QString& positiveCaption,
                             const QString& negativeCaption, int defaultButton)
{
    return bm_app_detail::AskDialog("dlgCustomMessageBox", title, message, PromptOk | PromptCancel, defaultButton, [&] {
        return bm_app_detail::ButtonOf(dlgCustomMessageBox(message, title, positiveCaption, negativeCaption).exec());
    });
}
