// bmEditorDialog: runs one of the session editor's dialogs through the prompter service.
#include "ui/session/bmEditorDialog.h"

#include "platform/Prompter.h"

#include <QDialog>

#include <utility>

namespace bmEditorDialog {

namespace {
// Runs a dialog as a prompter request: a stored hook may adjust the dialog first, then the
// prompter either calls back to execute it or answers by itself, and either outcome becomes one
// bool.
std::function<void(QDialog&)>& preparer()
{
    static std::function<void(QDialog&)> prepare;
    return prepare;
}
} // namespace

void SetPreparer(std::function<void(QDialog&)> prepare) { preparer() = std::move(prepare); }

bool Run(QDialog& dialog, const QString& sClassName, const std::function<bool()>& pressOk)
{
    if (preparer()) preparer()(dialog);
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = sClassName;
    request.title = dialog.windowTitle();
    request.buttons = PromptOk | PromptCancel;
    request.defaultButton = PromptCancel;
    // Set only inside the callback, so it tells a real exec() from an answer given without one;
    // pressOk() runs only in the second case.
    bool bShown = false;
    const int iAnswer = Prompter::Current().RunDialog(request, [&] {
        bShown = true;
        return dialog.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
    });
    if (bShown) return iAnswer == PromptOk;
    return iAnswer == PromptOk && pressOk();
}

} // namespace bmEditorDialog
