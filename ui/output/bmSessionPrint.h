// bmSessionPrint: the report window of the session editor's print command (the session's parameters alone).
#pragma once

#include <QString>

class bmCalcHandler;
class frmReportCohort;

// The record (session parameters only: current cohort, currently viewed model, no
// sections) and the report window on the session-only server, shown; the window has
// copied what it prints when this returns.
frmReportCohort* OpenSessionReport(bmCalcHandler& handler, const QString& sTitle);

// Makes the session editor's print command open OpenSessionReport; the executable calls
// it once at start-up.
void RegisterSessionReportWindow();
