// bmEditorDialog: runs one of the session editor's dialogs through the prompter service.
#pragma once

#include <QString>

#include <functional>

class QDialog;

namespace bmEditorDialog {

// Shows the dialog modally through the prompter and tells whether it closed with OK. A
// prompter that answers without showing gives OK or Cancel for the dialog as it stands:
// OK then presses the dialog's own OK (`pressOk`, which validates and keeps the dialog's
// refusal), so that a batch or a test takes the same path as a person pressing OK.
bool Run(QDialog& dialog, const QString& sClassName, const std::function<bool()>& pressOk);

// Called with every dialog just before it is run (tests set up the dialog's controls
// here, as a person would before pressing OK); an empty function removes it.
void SetPreparer(std::function<void(QDialog&)> prepare);

} // namespace bmEditorDialog
