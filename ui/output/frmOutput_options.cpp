// frmOutput: the Display Options dialog over the window's option records, and the output properties dialog.
#include "ui/output/frmOutput.h"

#include "app/bmErrorDisplay.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "ui/output/bmChartView.h"
#include "ui/output/bmOptionStrips.h"
#include "ui/output/dlgDisplayOptions.h"
#include "ui/output/dlgOutputProperties.h"
#include "ui/session/dlgDefineAAPCs.h"

#include <QDialog>

namespace {
// Runs the two modal dialogs that change how the output window presents its results. The display
// options dialog gets a context holding pointers to the session, the chart, the option records and
// the registry, flags worked out from the session, and callbacks into the window. Changes reported
// while it is open arrive as a page mask and refresh just those pages; after it closes, the whole
// window is refreshed whatever the result. Both click handlers show a BmException themselves
// instead of passing it on.
constexpr const char* kClass = "frmOutput";
}

// iPages is a bit mask, so one call can cover several pages: PageData | PageTrends runs
// RefreshData and RefreshTrends and leaves the other pages as they are.
void frmOutput::applyDisplayOptionPages(unsigned iPages)
{
    using D = dlgDisplayOptions;
    if (iPages & D::PageGraph) {
        // The base graph is made anew before RefreshGraph generates the curves, the same order as
        // after the dialog closes.
        m_GraphManager.CreateBaseGraph();
        RefreshGraph();
        bmGraph->update();
    }
    if (iPages & D::PageData) RefreshData();
    if (iPages & D::PageModel) RefreshModel();
    if (iPages & D::PageSelection) RefreshBestFit();
    if (iPages & D::PageTrends) RefreshTrends();
    if (iPages & D::PageAdvanced) {
        // One page bit serves three kinds of advanced result; the session's type picks the
        // refresh, and for another type nothing is done.
        switch (gpHandler->GetSession()->GetAdvancedAnalysisType()) {
        case bmSession::ADVANCED_PAIRWISE: RefreshComparison(); break;
        case bmSession::ADVANCED_JUMP_CR: RefreshJump(); break;
        case bmSession::ADVANCED_CLUSTER: RefreshCrossCluster(); break;
        default: break;
        }
    }
}

void frmOutput::OnDisplayOptionsClick()
try {
    bmSession* s = gpHandler->GetSession();
    bmDisplayOptionsContext c;
    c.pSession = s;
    c.pChart = &m_Chart;
    c.pGraph = gpHandler->GetGraphDisplayOptions();
    c.pOutput = gpHandler->GetOutputDisplayOptions();
    // With no valid cohort index, or a cohort without models, vdXValues stays empty.
    if (const int iCohort = m_Tree.GetCohortIndex(); iCohort >= 0 && iCohort < gpHandler->GetNumCohortOffsets()) {
        const bmCalcData* d = gpHandler->GetCohortCalcData(iCohort);
        if (d->GetNumModels() > 0) {
            const Matrix& m = d->GetModel(0).GetGraphMatrix();
            // Matrix rows and columns count from 1 here, so the loop includes Nrows.
            for (int32_t r = 1; r <= m.Nrows(); ++r) c.vdXValues.push_back(m(r, 1));
        }
    }
    c.bLogLinear = s->GetBool(bmSession::LOG_LINEAR);
    c.iCurrentTab = gCurrentTab;
    c.iAdvancedType = s->GetAdvancedAnalysisType();
    const int heter = s->GetInt(bmSession::HETER_ERRORS);
    // Type 2 or 3 alone is not enough: type 2 with version 4.02 gives false, with 4.03 true.
    c.bStandardErrors = (heter == 2 || heter == 3) && s->GetProgramVersAsDouble() >= 4.03;
    const int jump = s->GetInt(bmSession::JUMP_COMP_TYPE);
    // Types 3 and 6 set both flags, 1 and 4 only bJump, 2 and 5 only bRatio, other values neither.
    c.bJump = jump == 1 || jump == 3 || jump == 4 || jump == 6;
    c.bRatio = jump == 2 || jump == 3 || jump == 5 || jump == 6;
    c.bMultiView = m_Tree.IsMultiView();
    c.bNumericValues = m_bNumericValues;
    c.dFontFactor = gdFontFactor;
    c.pRegistry = &m_Registry;
    bool bApplied = false;
    // The callback holds a reference to the local bApplied, so it must not be kept beyond this
    // call.
    c.fnApplied = [this, &bApplied](unsigned p) {
        bApplied = true;
        applyDisplayOptionPages(p);
    };
    c.fnAddDataPointLabels = [this] { OnAddDataPointLabelClick(); };
    c.fnSpecifyAAPCs = [this](bmSession& session, const std::vector<double>& vX) {
        PromptRequest req;
        req.kind = PromptKind::Dialog;
        req.dialog = QStringLiteral("dlgDefineAAPCs");
        req.title = QStringLiteral("AAPC Ranges");
        req.defaultButton = PromptCancel;
        Prompter::Current().RunDialog(req, [&] {
            dlgDefineAAPCs dlg(session, vX, true, session.GetDouble(bmSession::JUMP_LOCATION), this);
            return dlg.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
        });
    };
    // The context is moved from here, so c must not be read below this line.
    dlgDisplayOptions dlg(std::move(c), this);
    if (m_fnRunDisplayOptions) {
        m_fnRunDisplayOptions(dlg);
    } else {
        PromptRequest req;
        req.kind = PromptKind::Dialog;
        req.dialog = QStringLiteral("dlgDisplayOptions");
        req.title = QStringLiteral("Display Options");
        req.defaultButton = PromptCancel;
        Prompter::Current().RunDialog(req, [&] { return dlg.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel); });
    }
    // Whatever the result: values stored by Apply stay, and the window shows them. Options
    // stored by Apply or OK are a change of the output: closing asks to save it.
    m_bNumericValues = dlg.GetNumericValues();
    if (bApplied || dlg.result() == QDialog::Accepted) gbHasChanged = true;
    m_GraphManager.CreateBaseGraph();
    UpdateAfterTreeSelectionChange();
    repaintTree();
    // Comes last because the strips read the chart's Y axis, which the refresh above may have
    // changed.
    RefreshTabOptionValues();
} catch (BmException& e) {
    e.AddCallpath("OnDisplayOptionsClick()", kClass);
    DisplayBasisException(e);
}

void frmOutput::OnPropertiesClick()
try {
    PromptRequest req;
    req.kind = PromptKind::Dialog;
    req.dialog = QStringLiteral("dlgOutputProperties");
    req.title = QStringLiteral("Output Properties");
    Prompter::Current().RunDialog(req, [&] {
        dlgOutputProperties dlg(gpHandler.get(), gbIsBMOTempFile, this);
        return dlg.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
    });
    repaintTree();
} catch (BmException& e) {
    e.AddCallpath("OnPropertiesClick()", kClass);
    DisplayBasisException(e);
}
