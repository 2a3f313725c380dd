// dlgCustomMessageBox: message and the two captioned buttons.
#include "app/dlgCustomMessageBox.h"

#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shows a message over two buttons and turns the choice into a prompt button: Ask hands the
// prompter the texts and a callback, and the callback, if it runs, builds the dialog on the stack
// and maps Accepted to PromptOk and the rest to PromptCancel.
dlgCustomMessageBox::dlgCustomMessageBox(const QString& message, const QString& title, const QString& positiveCaption,
                                         const QString& negativeCaption, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bm_app_detail::MessageLabel(message, this), 1);
    QHBoxLayout* buttons = bm_app_detail::ButtonRow(layout);
    bm_app_detail::AddButton(buttons, positiveCaption, this, true)->setDefault(true);
    bm_app_detail::AddButton(buttons, negativeCaption, this, false);
}

int dlgCustomMessageBox::Ask(const QString& message, const QString& title, const QString& positiveCaption,
                             const QString& negativeCaption, int defaultButton)
{
    return bm_app_detail::AskDialog("dlgCustomMessageBox", title, message, PromptOk | PromptCancel, defaultButton, [&] {
        // Escape or the close box rejects the dialog, so it counts as the negative button.
        return bm_app_detail::ButtonOf(dlgCustomMessageBox(message, title, positiveCaption, negativeCaption).exec());
    });
}
