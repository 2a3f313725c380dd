// bmSessionPrint: the session editor's printed report: its record and the report window.
#include "ui/output/bmSessionPrint.h"

#include "report/bmPrintOptions.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "ui/output/frmReportCohort.h"
#include "ui/session/frmSession.h"

// Opens a report window that prints only the session's parameters: every result section is
// switched off and the cohort and model are fixed at index 0. All settings are made before the
// window is shown, because showing builds the report from them. RegisterSessionReportWindow hands
// this routine to the session editor as a callback.
frmReportCohort* OpenSessionReport(bmCalcHandler& handler, const QString& sTitle)
{
    bmPrintOptions options;
    options.Init();
    options.SetPrintSessionParams(true);
    options.SetCohortToPrint(bmPrintOptions::CURRENT_COHORT);
    options.SetModelToPrint(bmPrintOptions::CURRENTLY_VIEWED_MODEL);
    options.SetPrintGraph(false);
    options.SetPrintData(false);
    options.SetPrintModelEstimates(false);
    options.SetPrintJumpModel(false);
    options.SetPrintTrends(false);
    options.SetPrintPermTests(false);
    options.SetPrintComparisons(false);
    auto* pReport = new frmReportCohort(options, &handler);
    pReport->SetCurrentCohort(0);
    pReport->SetCurrentBM(0);
    pReport->SetTitle(sTitle);
    pReport->SetSessionPrint(true);
    // Only a session with comparison type 1 gets comparison indexes, again the first of each.
    if (handler.GetSession()->GetInt(bmSession::COMPARISON_TYPE) == 1) {
        pReport->SetComparisonCohort(0);
        pReport->SetComparisonBM(0);
        pReport->SetComparisonRelationship(0);
    }
    // Showing builds the report; a window that could not be built has gone already.
    pReport->show();
    return pReport->IsLoaded() ? pReport : nullptr;
}

// Must run before the session editor can open reports through this routine. The returned window is
// dropped, so the editor gets no word of a failed build.
void RegisterSessionReportWindow()
{
    frmSession::SetSessionReportOpener([](bmCalcHandler& handler, const QString& sTitle) {
        (void)OpenSessionReport(handler, sTitle);
    });
}
