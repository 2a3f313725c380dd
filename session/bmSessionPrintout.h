// Helper of the session printout (bmSession::WriteTextReportHeader and WriteParametersText).
#pragma once

#include "foundation/BmString.h"

// A text of n blanks; empty when n is 0 or less.
BmString GetPadding(int n);
