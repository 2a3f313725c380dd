// frmOutput: the export command: the export dialog, the table files on the waiting window's worker, then the graph images.
#include "ui/output/frmOutput.h"

#include "app/bmOptions.h"
#include "app/bmRegistry.h"
#include "export/bmExportDriver.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "graphs/bmGraphExportHandlerSource.h"
#include "graphs/bmGraphExportSeries.h"
#include "ui/output/dlgExport.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/run/frmReadData.h"

#include <QEventLoop>

namespace {

// Runs an export in three stages: ask for the options, do the work behind a waiting window, report
// the end. OnExportClick() takes the choices from dlgExport and copies the window's state into a
// bmGraphExportRun, from which it builds a bmExportJobs. The waiting window gets that object and
// calls it back for tables and graphs, and the outcome returns through two flags. The dialog and
// the jobs object must therefore outlive the waiting window.
constexpr const char* kClass = "frmOutput";

// The output window's part in a text export: the driver writes the table of each step on
// the worker; the images are drawn on the user-interface thread, the on-screen chart
// standing for the displayed graph.
class bmExportJobs final : public bmOutputWindowJobs {
public:
    // The dialog state, the graph manager and the chart come in as plain pointers and are not
    // owned, so they must stay alive as long as this object is used.
    bmExportJobs(bmCalcHandler* pHandler, bmOutputGraphManager* pGraphs, const bmChartModel* pOnScreen,
                 const bmExportDialogState* pDialog, const bmGraphExportRun& run)
        : m_driver(pHandler, pDialog), m_source(pHandler, pGraphs), m_series(run, &m_source), m_pOnScreen(pOnScreen)
    {
    }
    // The dialog argument is not needed, because the driver got the dialog's state in the
    // constructor.
    void ExecuteExportOption(int iStep, dlgExport*) override { m_driver.ExecuteExportOption(iStep); }
    // The dialog never asks for the workbook export.
    void ExecuteExportExcelOption(int, dlgExportExcel*, bmWriteExcel*) override {}
    int GetExportGraphCount(dlgExport*) override { return m_driver.GetExportGraphCount(m_series); }
    void ExportSpecificGraphBegin(dlgExport*) override { m_series.ExportSpecificGraphBegin(); }
    void ExportSpecificGraph(dlgExport*, int iIndex) override
    {
        // The driver gets the drawing as a callback, so it needs to know neither the source nor
        // the on-screen chart.
        m_driver.ExportSpecificGraph(m_series, iIndex, [this](const bmGraphImagePlan& plan) {
            return m_source.DrawPlan(plan, m_pOnScreen);
        });
    }
    void ExportSpecificGraphEnd(dlgExport*) override { m_series.ExportSpecificGraphEnd(); }
    void ReWrite(bmProgressTracker*, const char*) override {}
    void CloseAttempt() override {}
    const bmExportDriver& Driver() const { return m_driver; }

private:
    bmExportDriver m_driver;
    // Must stay declared before m_series, which is built with its address; members are initialised
    // in the order of declaration.
    bmGraphExportHandlerSource m_source;
    bmGraphExportSeries m_series;
    const bmChartModel* m_pOnScreen;
};

}  // namespace

void frmOutput::OnExportClick()
{
    const bmSession& s = *gpHandler->GetSession();
    // Declared outside the try block because the jobs object and the waiting window still use the
    // dialog after it has closed.
    std::unique_ptr<dlgExport> pDialog;
    try {
        bmExportDialogInput in = ExportDialogInputFor(gpHandler.get(), gsOutputFileName, gbIsBMOTempFile,
                                                      static_cast<int>(gCurrentTab), false);
        in.sUserDataPath = bmOptions::CleanDataDirectory(QString::fromUtf8(m_Registry.GetUserDataPath().GetCString()));
        bmRegistryExportSettings store(m_Registry);
        pDialog = std::make_unique<dlgExport>(in, gdFontFactor, &store, this);
        int r = QDialog::Rejected;
        if (m_fnRunExportDialog) {
            r = m_fnRunExportDialog(*pDialog);
        } else {
            PromptRequest req;
            req.kind = PromptKind::Dialog;
            req.dialog = QStringLiteral("dlgExport");
            req.title = QStringLiteral("Export");
            req.buttons = PromptOk | PromptCancel;
            req.defaultButton = PromptCancel;
            // The answer is mapped back to a QDialog code, so the hook and the prompter share the
            // test below.
            r = Prompter::Current().RunDialog(req, [&] {
                return pDialog->exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
            }) == PromptOk ? QDialog::Accepted : QDialog::Rejected;
        }
        if (r != QDialog::Accepted) return;
        const bmExportDialogState& state = pDialog->State();
        // Only an export of the displayed graph depends on the tree's checks; other choices go
        // ahead with none checked.
        if (state.IsTicked(bmExportDialogState::BOX_GRAPH) &&
            state.GetExportOptions().GetGraphExportOptions() == DataExportOptions::GRAPH_DISPLAYED &&
            m_Tree.GetNumberOfTreeChecks() == 0) {
            Prompter::Current().Message(QStringLiteral("Warning!"),
                                        QStringLiteral("There is no currently displayed graph to export."),
                                        PromptIcon::Warning);
            return;
        }
    } catch (BmException& e) {
        // Shown here and ended with a return, so ExportClick() does not show the same error again.
        e.AddCallpath("OnExportClick()", kClass);
        Prompter::Current().Message(QStringLiteral("Error"), bmExportDriver::StepErrorText(e), PromptIcon::Error);
        return;
    }

    // The tree, graph and chart values are read here, before the job is handed over, so the job's
    // settings are those at the moment of the command.
    bmGraphExportRun run;
    run.iNumCohorts = m_Tree.GetCohortCount();
    run.iMinBendmarks = s.GetInt(bmSession::MIN_BENDMARKS);
    run.iMaxBendmarks = s.GetInt(bmSession::MAX_BENDMARKS);
    run.bJumpCR = gbJCR;
    run.iJCROffset = m_GraphManager.GetCohortOffsetForJCR();
    run.bDelay = gbDelay;
    run.bComparison = gbComparison;
    run.iOnScreenWidth = m_Chart.iWidth;
    run.iOnScreenHeight = m_Chart.iHeight;
    run.bNumericValues = m_bNumericValues;
    // -1 stands for no relationship when the run is not a comparison.
    run.iCheckedRelationship = gbComparison ? m_Tree.GetComparisonRelationshipIndex() : -1;
    run.bMultiView = m_Tree.IsMultiView();
    bmExportJobs jobs(gpHandler.get(), &m_GraphManager, &m_Chart, &pDialog->State(), run);

    // The waiting window gets the addresses of both flags, so they are declared outside its block
    // and read after it is gone.
    bool bFailed = false;
    bool bCancelled = false;
    {
        frmReadData wait(gpHandler->GetSession(), &bFailed, &bCancelled, "Export", "Exporting Data....", true, this);
        bool bCompleted = false;
        QEventLoop loop;
        // Connected before SetExportBMO() hands over the job, so a completion that arrives early
        // is still recorded in bCompleted.
        connect(&wait, &frmReadData::jobCompleted, &loop, [&] {
            bCompleted = true;
            loop.quit();
        });
        wait.SetExportBMO(&jobs, pDialog.get());
        PromptRequest req;
        req.kind = PromptKind::Dialog;
        req.dialog = QStringLiteral("frmReadData");
        req.title = QStringLiteral("Export");
        req.text = QStringLiteral("Exporting Data....");
        req.buttons = PromptCancel;
        req.defaultButton = PromptOk;
        // When the job has already finished, the window is not opened. The answer itself is not
        // used; the two flags tell the outcome.
        Prompter::Current().RunDialog(req, [&] { return bCompleted ? int(PromptOk) : wait.exec(); });
        // A prompter that does not show the window (a test) waits for the job here.
        if (!bCompleted) loop.exec();
    }
    // A cancelled export is still reported, with its flag; a failed one gets no completion report.
    if (!bFailed) (void)jobs.Driver().ReportCompletion(bCancelled);
}
