// Helpers of the shell's dialogs: one prompter request per dialog, the answer as a prompt button.
#pragma once

#include "platform/Prompter.h"

#include <QDialog>

#include <functional>

namespace bm_app_detail {

inline int AskDialog(const char* dialog, const QString& title, const QString& text, int buttons, int defaultButton,
                     const std::function<int()>& show, int helpLink = -1)
{
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = QString::fromLatin1(dialog);
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.helpLink = helpLink;
    return Prompter::Current().RunDialog(request, show);
}

inline int ButtonOf(int dialogResult) { return dialogResult == QDialog::Accepted ? PromptOk : PromptCancel; }

} // namespace bm_app_detail
