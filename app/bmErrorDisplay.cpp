// DisplayBasisException: the choice between message box, warning dialog and error dialog.
#include "app/bmErrorDisplay.h"

#include "app/dlgException.h"
#include "app/dlgWarning.h"
#include "platform/Prompter.h"

#include <QString>

namespace {

bool isNoticeLevel(int level) { return level == BmException::LevelNotification || level == BmException::LevelWarning; }

void messageBox(const BmException& e)
{
    Prompter::Current().Message(QStringLiteral("Bendmark"), QString::fromUtf8(e.GetErrorMessage()),
                                e.GetLevel() == BmException::LevelWarning ? PromptIcon::Warning
                                                                          : PromptIcon::Information);
}

} // namespace

void DisplayBasisException(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText,
                           bool modeless)
{
    try {
        if (isNoticeLevel(e.GetLevel())) {
            if (e.GetHelpLink() >= 0) {
                dlgWarning::Ask(QString::fromUtf8(e.GetErrorMessage()), e.GetHelpLink());
            } else {
                messageBox(e);
            }
            return;
        }
        if (modeless)
            dlgException::Show(e, sessionFile, runNumber, extraText);
        else
            dlgException::Ask(e, sessionFile, runNumber, extraText);
    } catch (...) {
        // Showing an error must never raise another one in its caller.
    }
}

void DisplayBasisException(const BmException& e, const BmString& extraText)
{
    try {
        if (e.GetLevel() == BmException::LevelNotification) {
            messageBox(e);
            return;
        }
        dlgException::Ask(e, extraText);
    } catch (...) {
        // Showing an error must never raise another one in its caller.
    }
}
