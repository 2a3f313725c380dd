// DisplayBasisException: the one routine through which every program error reaches the user.
#pragma once

#include "foundation/BmException.h"
#include "foundation/BmString.h"

// Where a session and run are known: a notification or warning with a help link of 0 or
// more goes to the warning dialog with that link, one without a help link to a message
// box titled "Bendmark", anything else to the error dialog (modeless when asked: the end
// of a run leaves its progress window usable).
void DisplayBasisException(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText,
                           bool modeless = false);
// Everywhere else: a notification goes to the message box, anything else (warnings too)
// to the error dialog. Every dialog goes through the prompter, so a batch run or a test
// never waits; an error raised while showing is swallowed.
void DisplayBasisException(const BmException& e, const BmString& extraText = BmString());
