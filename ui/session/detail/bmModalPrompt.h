// bmModalPrompt: runs one of the session editor's dialogs modally through the program's prompter.
#pragma once

#include "platform/Prompter.h"

#include <QDialog>

namespace bmSessionUi {

// True for OK. A prompter that answers without showing (a batch, a test) gives its
// answer, `iDefault` unless scripted, and the dialog never opens.
inline bool AskModal(QDialog& dialog, int iDefault)
{
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = dialog.objectName();
    request.title = dialog.windowTitle();
    request.buttons = PromptOk | PromptCancel;
    request.defaultButton = iDefault;
    const int iAnswer = Prompter::Current().RunDialog(
        request, [&dialog] { return dialog.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel); });
    return iAnswer == PromptOk;
}

} // namespace bmSessionUi
