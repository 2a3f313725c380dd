// frmOutput: the commands behind the output panel: options with its model lookup, properties, export, and the print command.
#include "ui/output/frmOutput.h"

#include "app/bmErrorDisplay.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "report/bmPrintOptions.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "ui/output/dlgPrintOptions.h"
#include "ui/output/frmReportCohort.h"

namespace {
// Carries out the commands that act on the result on view. GetViewedModel() turns the tree's
// checks and the gbJCR and gbDelay flags into a result index and a model number, and the options
// command tests that pair before it opens its dialog. PrintOutput() gathers options, may refuse,
// and then hands the tree's current selection to a separate report window. Options and export show
// their BmException here, whereas print adds its step and rethrows, so its caller must show the
// error.
constexpr const char* kClass = "frmOutput";
}

frmReportCohort* frmOutput::LastReportWindow() const { return m_pLastReport.data(); }

void frmOutput::MoveToModelByKey(bool bNext)
{
    // Closing the filter panel applies its pending edits and may rebuild the tree, so it comes
    // before the search; otherwise the search would move through a tree that is about to be
    // replaced.
    HideDisplayFilterControls();
    if (bNext) TreeSearchNext();
    else TreeSearchPrevious();
}

// The same rule is applied in DisplayFilterReloadDisplay(); keep the two in step.
void frmOutput::UpdateAvailableMenuOptions() { m_bPrintAvailable = !m_Tree.IsMultiView(); }

// The results of one cohort lie next to each other, so the index is the cohort times the results
// per cohort, plus the place of the checked series. When several series are checked, the first one
// found decides.
frmOutput::ViewedModel frmOutput::GetViewedModel() const
{
    ViewedModel v;
    const int iCohort = m_Tree.GetCohortIndex();
    if (gbJCR && gbDelay) {
        const int nSub = m_GraphManager.GetCohortOffsetForJCR();
        for (int s = 0; s < 6; ++s) {
            bool bDelay = false, bNonDelay = false;
            int j = -1;
            if (!m_GraphManager.GetJCRDelayNonDelayValues(s, &bDelay, &bNonDelay, &j)) continue;
            const int n = m_Tree.GetJCRDelayNonDelayBendmarkIndex(j, bDelay, bNonDelay);
            if (n < 0) continue;
            v.iBendmarks = n;
            // With cohort 2, an offset of 3 and slot 4 this gives 2 * 2 * 3 + 4 = 16. If no slot
            // qualifies, v keeps its initial values.
            v.iResult = iCohort * 2 * nSub + s;
            break;
        }
    } else if (gbJCR) {
        // Starts at the cohort's first result; the loop adds the checked series. Cohort 2 with an
        // offset of 3 and j = 1 gives 6 + 1 = 7. With none checked, the tree's general model
        // number stays in use.
        v.iResult = iCohort * m_GraphManager.GetCohortOffsetForJCR();
        v.iBendmarks = m_Tree.GetBendmarkIndex();
        for (int j = 0; j < 3; ++j) {
            if (!m_Tree.IsJCRBendmarkChecked(j)) continue;
            v.iBendmarks = m_Tree.GetJCRBendmarkIndex(j);
            v.iResult += j;
            break;
        }
    } else if (gbDelay) {
        const bool bNonDelay = m_Tree.IsNonDelayBendmarkChecked();
        v.iBendmarks = bNonDelay ? m_Tree.GetNonDelayBendmarkIndex() : m_Tree.GetDelayBendmarkIndex();
        // Two results per cohort, delay first: cohort 2 gives 4 for delay and 5 for non-delay.
        // Non-delay wins when both are checked.
        v.iResult = iCohort * 2 + (bNonDelay ? 1 : 0);
    } else {
        v.iBendmarks = m_Tree.GetBendmarkIndex();
        v.iResult = iCohort;
    }
    return v;
}

void frmOutput::DisplayOptions() { OnOutputOptionsClick(); }

void frmOutput::OnOutputOptionsClick()
try {
    const ViewedModel v = GetViewedModel();
    // The dialog works on the viewed model: without one checked the record's own
    // invalid-model error is what the user sees, and no dialog opens.
    const int iMin = gpHandler->GetSession()->GetInt(bmSession::MIN_BENDMARKS);
    // The range test must precede GetCalcData(), which is called with this index below.
    if (v.iResult < 0 || v.iResult >= gpHandler->GetNumCalcData())
        BmException::Generate(("There is no result " + std::to_string(v.iResult) + " in this output; it holds " +
                               std::to_string(gpHandler->GetNumCalcData()) + " results.")
                                  .c_str(),
                              kClass);
    (void)gpHandler->GetCalcData(v.iResult)->GetModel(v.iBendmarks - iMin);
    // Stored only once the checks have passed, so a failed attempt leaves the previous value in
    // place.
    m_LastOptionsModel = v;
    OnDisplayOptionsClick();
} catch (BmException& e) {
    e.AddCallpath("OnOutputOptionsClick()", kClass);
    DisplayBasisException(e);
}

void frmOutput::AboutClick() { OnOutputPropertiesClick(); }

void frmOutput::OnOutputPropertiesClick() { OnPropertiesClick(); }

// OnExportClick() shows errors from its dialog stage itself; what is caught here comes from its
// other steps, from the host's route or from the repaint.
void frmOutput::ExportClick()
try {
    // The host may route the command; without one the window exports itself.
    if (m_fnExport) m_fnExport();
    else OnExportClick();
    repaintTree();
} catch (BmException& e) {
    e.AddCallpath("ExportClick()", kClass);
    DisplayBasisException(e);
}

// True means that the report window was opened. False covers the multiple-model view, a cancelled
// dialog, no checked cohort and a refused number of results.
bool frmOutput::PrintOutput()
try {
    if (!m_bPrintAvailable) {
        Prompter::Current().Message(QStringLiteral("Note!"),
                                    QStringLiteral("Print options not available when viewing multiple models."));
        // A refusal: the print did not go ahead.
        return false;
    }
    const bmSession& s = *gpHandler->GetSession();
    bmPrintOptions options;
    options.Init();
    options.SetIsSEPresent(bmPrintOptions::HasStandardErrors(s, gpHandler->GetComputingVersion()));
    {
        dlgPrintOptions dlg(&options, s, m_Registry, this);
        // A hook returns no answer, so it can cancel only through the options record that the
        // dialog was given.
        if (m_fnRunPrintOptions) {
            m_fnRunPrintOptions(dlg);
        } else {
            PromptRequest req;
            req.kind = PromptKind::Dialog;
            req.dialog = QStringLiteral("dlgPrintOptions");
            req.title = QStringLiteral("Print Options");
            req.buttons = PromptOk | PromptCancel;
            req.defaultButton = PromptCancel;
            const int r = Prompter::Current().RunDialog(req, [&] {
                return dlg.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
            });
            // A prompter that answers without showing: its answer decides.
            if (r != PromptOk) options.SetCancelPrinting(true);
        }
    }
    if (options.GetCancelPrinting()) return false;

    const bool bCurrent = options.GetCohortSelection() == bmPrintOptions::CURRENT_COHORT;
    if (bCurrent && m_Tree.GetNumberOfTreeChecks() == 0) {
        Prompter::Current().Message(QStringLiteral("Warning!"),
                                    QStringLiteral("There is no currently selected Cohort for printing."),
                                    PromptIcon::Warning);
        return false;
    }
    if (!bCurrent) {
        // An empty text means that the count is accepted; otherwise the text is the message to
        // show.
        const std::string sRefusal = bmPrintOptions::CheckAllCohortsCount(gpHandler->GetNumCalcData());
        if (!sRefusal.empty()) {
            Prompter::Current().Message(QStringLiteral("Warning!"), QString::fromStdString(sRefusal), PromptIcon::Warning);
            return false;
        }
    }

    // No parent: the report keeps its own copy and may outlive this window.
    auto* pReport = new frmReportCohort(options, gpHandler.get());
    // The tree gives numbers of bendmarks; the report takes plain runs' models as indexes
    // from the session's minimum (an unchecked series stays -1).
    const int iMin = s.GetInt(bmSession::MIN_BENDMARKS);
    // With a minimum of 2, model 5 becomes index 3, while -1 stays -1 instead of turning into -3.
    auto modelIndex = [iMin](int iBendmarks) { return iBendmarks < 0 ? -1 : iBendmarks - iMin; };
    int aiModels[6];
    // How many of the six slots are read depends on the run: six for JCR with delay, three for JCR
    // alone, two for delay alone. The JCR setters get the tree's numbers unchanged.
    setBendmarkIndicesForManager(aiModels);
    if (gbJCR && gbDelay) {
        for (int i = 0; i < 6; ++i) pReport->SetCurrentJCRDelayBM(i, aiModels[i]);
    } else if (gbJCR) {
        for (int j = 0; j < 3; ++j) pReport->SetCurrentJCRBM(j, aiModels[j]);
    } else if (gbDelay) {
        // Only the checked series are printed; an unchecked one is -1 already.
        pReport->SetCurrentBM(modelIndex(aiModels[0]));
        pReport->SetCurrentNonDelayBM(modelIndex(aiModels[1]));
        pReport->SetDelayAdjDataDisplayOption(m_Tree.IsDelayBendmarkChecked(), m_Tree.IsNonDelayBendmarkChecked());
    } else {
        pReport->SetCurrentBM(modelIndex(m_Tree.GetBendmarkIndex()));
    }
    pReport->SetCurrentCohort(m_Tree.GetCohortIndex());
    pReport->SetTitle(GetTitle());
    pReport->SetSessionPrint(false);
    if (gbComparison) {
        pReport->SetComparisonCohort(m_Tree.GetComparisonCohortIndex());
        pReport->SetComparisonBM(modelIndex(m_Tree.GetComparisonBendmarkIndex()));
        pReport->SetComparisonRelationship(m_Tree.GetComparisonRelationshipIndex());
        pReport->SetComparisonActualCohortIndex(m_Tree.GetComparisonCohortActualIndex());
    }
    // Showing builds the report from the record and the handler; neither is read again.
    m_pLastReport = pReport;
    // show() does not block, so the method returns while the report is still open.
    pReport->show();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PrintOutput()", kClass);
    throw;
}
