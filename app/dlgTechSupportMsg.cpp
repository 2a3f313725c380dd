// dlgTechSupportMsg: notice text with OK and Cancel.
#include "app/dlgTechSupportMsg.h"

#include "app/detail/DialogPrompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

// Puts a fixed notice before the user and returns whether to go on. Ask hands the title and text
// to the prompter helper with a callback that runs the dialog, and both routes use the same two
// constants, so their wording cannot drift apart.
const char* const dlgTechSupportMsg::kTitle = "Bendmark Tech Support Notice!";
const char* const dlgTechSupportMsg::kText =
    "The error information will be copied to your clipboard, ready to be pasted into your message to "
    "technical support.\n\n"
    "If the error occurred before or during an execution, please also send the data file and the "
    "session file.";

dlgTechSupportMsg::dlgTechSupportMsg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromLatin1(kText), this);
    // Without wrapping, the long first paragraph would stretch the dialog to the width of one
    // line.
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

int dlgTechSupportMsg::Ask()
{
    // OK is the default answer; Cancel comes back as PromptCancel.
    return bm_app_detail::AskDialog("dlgTechSupportMsg", QString::fromLatin1(kTitle), QString::fromLatin1(kText),
                                    PromptOk | PromptCancel, PromptOk,
                                    [] { return bm_app_detail::ButtonOf(dlgTechSupportMsg().exec()); });
}
