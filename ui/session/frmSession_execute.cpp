// frmSession: the execute path: checks, cohorts, the warning chain, unequal observations, and the hand-over to a progress window.
#include "ui/session/frmSession.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "app/dlgEmpQFSMNag.h"
#include "app/dlgEmpQJumpWarning.h"
#include "app/dlgNagWarning.h"
#include "app/frmMain.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "session/bmTools.h"
#include "ui/run/dlgCohortDataError.h"
#include "ui/run/frmProgress.h"
#include "ui/session/bmSessionPreview.h"
#include "ui/session/dlgNumberOfObservations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const char* const kClass = "frmSession";
// These numbers select the registry entries that say whether a question is still asked. Option 0
// belongs to the question about a wide range between minimum and maximum.
constexpr int kNagFourBendmarks = 0;
constexpr int kNagFinalSelectedModelOnly = 10;

} // namespace

// Gives null when no window is held or the held object is not a frmProgress, so callers must test
// the result.
frmProgress* frmSession::LastProgressWindow() const { return qobject_cast<frmProgress*>(m_pLastProgress.data()); }

// More than one entry means that the cohorts differ in their number of observations. Without a
// cohort manager the summary is empty, which reads as no difference.
BmVector<NumOfObs> frmSession::ObservationSummary() const
{
    return m_pCohortManager ? m_pCohortManager->GetObservationsVector() : BmVector<NumOfObs>();
}

// True means go on. A question that is switched off in the registry counts as answered with yes.
bool frmSession::DisplayRepeatWarning(int iNagOption, const QString& sTitle, const QString& sMessage, bool bAllowCancel)
{
    if (!bmRegistry().GetNagOption(iNagOption)) return true;
    return dlgNagWarning::Ask(sTitle, sMessage, iNagOption, bAllowCancel);
}

// Relies on m_bVaryingObs, so the caller must set that member from the current cohorts first.
bool frmSession::CheckCalcRatesAndVaryingObs()
{
    if (cmbRunType->currentIndex() == RUN_CALCULATED && m_bVaryingObs) {
        Prompter::Current().Message(QStringLiteral("Error - Invalid Settings for this Data File"),
                                    QStringLiteral("Data File:  You cannot calculate rates from a data file with differing "
                                                   "number of observations per cohort. \n\n"),
                                    PromptIcon::Error);
        return false;
    }
    return true;
}

// With error windows suppressed the exception goes on to the caller, with this call added to its
// path. Otherwise it is shown here and reported as false.
bool frmSession::Execute(bool bSuppressErrorWindows)
{
    try {
        return OnSessionExecuteClick(bSuppressErrorWindows);
    } catch (BmException& e) {
        e.AddCallpath("Execute()", kClass);
        if (bSuppressErrorWindows) throw;
        DisplayBasisException(e);
        return false;
    }
}

// Runs the checks and questions in a fixed order and starts the job only after the last of them.
// False means that the path was stopped, either by a check or by the user. With bSuppress the
// questions are skipped, and the cohort errors become exceptions instead of windows.
bool frmSession::OnSessionExecuteClick(bool bSuppress)
try {
    // 1-2: the controls, then the session and its cohorts, from one reading of the file.
    const bmDataFileCache::Hold hold(m_dataCache);
    if (!VerifyControls(true)) return false;
    // True guarantees that both the session and the cohort manager exist, which is why the code
    // after this block uses them without a test.
    const bool bCohortsBuilt = UpdateSession();
    // 3: cohorts that could not be read or do not verify.
    if (!bCohortsBuilt) {
        const BmVector<bmCohort> faulty =
            m_pCohortManager ? m_pCohortManager->GetCohortsWithErrorsVector() : BmVector<bmCohort>();
        // The error text is raised as a notification when windows are suppressed, and also when
        // there is no faulty cohort, since the dialog would then have nothing to list.
        if (bSuppress || faulty.GetNumElements() == 0) {
            BmString sText("Your data file contains the following errors:\n");
            for (uint32_t i = 0; i < faulty.GetNumElements(); ++i) {
                const bmCohort& c = faulty.GetElement(i);
                for (int k = 0; k < c.GetNumErrorMessages(); ++k) sText << c.GetErrorMessage(k) << "\n";
            }
            BmException::GenerateNotification(sText.GetCString(), kClass);
        }
        dlgCohortDataError::Show(faulty, false);
        // The variable controls are enabled again so that the user can correct the choice that led
        // to the faulty cohorts.
        ddlIndependentVariable->setEnabled(true);
        btnAddVar->setEnabled(true);
        btnDeleteVar->setEnabled(true);
        ddlAdjustmentVariable->setEnabled(true);
        return false;
    }
    bmSession& s = *m_pSession;
    // The run sizes and checks each cohort's data by the session's per-cohort observation
    // counts. Reading the cohort list filled them with its lines; for age-adjusted rates
    // from counts the verified list holds one observation a year (its age-group lines
    // collapsed), and those years are what the run fits.
    m_pCohortManager->StoreCohortNumObservations();
    const BmVector<NumOfObs> summary = m_pCohortManager->GetObservationsVector();
    // 4: unequal numbers of observations.
    m_bVaryingObs = summary.GetNumElements() > 1;
    // Both members follow the summary: two cohorts with 20 and 18 observations give more than one
    // entry and set them, while equal counts clear them.
    m_bShowUnevenDialog = m_bVaryingObs;
    s.SetBool(bmSession::VARYING_OBS, m_bVaryingObs);
    // 5.
    if (m_bVaryingObs && rdoComparison->isChecked() && !bSuppress) {
        Prompter::Current().Message(QStringLiteral("Error - Invalid Settings"),
                                    QStringLiteral("Advanced Analysis Tools Tab:  You cannot run Pairwise Comparison when your "
                                                   "cohorts have differing numbers of observations."),
                                    PromptIcon::Error);
        return false;
    }
    // A run of no cohort would open an output with nothing fitted and look like success.
    if (s.GetNumByVars() > 0 && s.GetUserSelectedUseCohortSize() > 0 && s.GetNumSelectedCohorts() == 0) {
        const QString sText = QStringLiteral("No cohort is selected for execution: the selection excludes all %1 cohorts "
                                             "of the data file.  Click Exclude... on the Input tab and check at least "
                                             "one cohort.")
                                  .arg(s.GetUserSelectedUseCohortSize());
        if (bSuppress) BmException::Generate(sText.toUtf8().constData(), kClass);
        Prompter::Current().Message(QStringLiteral("Error - No Cohort Selected"), sText, PromptIcon::Error);
        return false;
    }
    // 6: by-variable values shortened for display.
    if (!bSuppress && !m_vsFormatsTrimmed.empty()) {
        QString sText = QStringLiteral("The following by-variable format values were trimmed because they were too long:\n");
        for (const BmString& v : m_vsFormatsTrimmed)
            sText += bmSessionPreview::DisplayText(v) + QStringLiteral(" was trimmed to ") +
                     bmSessionPreview::DisplayText(v.GetSubstring(0, bmSessionPreview::BYVAR_SHOWN_LENGTH)) +
                     QStringLiteral("...\n");
        sText += QStringLiteral("\n\nIf you wish to continue with these trimmed values click 'OK'.  To return to the session and "
                                "modify the values yourself click 'Cancel'");
        // Any answer other than OK stops the path.
        if (Prompter::Current().Message(QStringLiteral("Warning!"), sText, PromptIcon::Warning, PromptOk | PromptCancel,
                                        PromptOk) != PromptOk)
            return false;
    }
    // 7: the questions, each able to stop the path.
    const bool bEmpirical = rdoAAPCResamplingEmpirical->isChecked();
    // Asked only for the empirical method while the final-model box is unchecked and the question
    // has not been switched off.
    if (!bSuppress && bEmpirical && !chkEmpQFSMOnly->isChecked() && bmRegistry().GetNagOption(kNagFinalSelectedModelOnly)) {
        bool bNag = false, bDefault = false;
        const EmpQFSMOResult eAnswer = dlgEmpQFSMNag::Ask(bNag, bDefault);
        // Cancel leaves before the registry is written, so neither the choice to stop asking nor
        // the default is kept.
        if (eAnswer == EMPQ_CANCEL) return false;
        bmRegistry registry;
        // The answer is stored inverted: a true bNag sets the option to false, and the test above
        // then skips the question on later runs.
        registry.SetNagOption(kNagFinalSelectedModelOnly, !bNag);
        registry.SetFSMDefault(bDefault);
        if (eAnswer == EMPQ_FSM_ONLY) chkEmpQFSMOnly->setChecked(true);
        // UpdateSession has already copied the controls, so a box checked by this answer must be
        // put into the session separately or the run would use the old value.
        s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, chkEmpQFSMOnly->isChecked());
    }
    // The empirical method is not run together with the jump model or pairwise comparison.
    // Accepting switches the method to parametric, in the control for display and in the session
    // for the run.
    if (!bSuppress && bEmpirical && (rdoJumpCRModel->isChecked() || rdoComparison->isChecked())) {
        const QString sKind = rdoJumpCRModel->isChecked() ? QStringLiteral("Jump Model or Comparability Ratio")
                                                          : QStringLiteral("Pairwise Comparison");
        if (dlgEmpQJumpWarning::Ask(sKind) != PromptOk) return false;
        rdoAAPCOldMethod->setChecked(true);
        s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_PARAMETRIC);
    }
    // Read from the boxes after UpdateSession, which may have put its own estimate into the
    // maximum.
    const int iMin = edtMinBM->text().toInt(), iMax = edtMaxBM->text().toInt();
    // Asks from a difference of 7 upward: 0 to 6 passes silently, 0 to 7 asks.
    if (!bSuppress && iMax - iMin > 6 &&
        !DisplayRepeatWarning(kNagFourBendmarks, QStringLiteral("WARNING!"),
                              QStringLiteral("WARNING:  The number of Bendmarks you have specified (%1 - %2)  may take a long "
                                             "time to execute. If you still want to execute the job, press the OK button.  If "
                                             "you wish to cancel the job and adjust the number of bendmarks, please press the "
                                             "Cancel button.").arg(iMin).arg(iMax),
                              true))
        return false;
    if (!bSuppress && rdoComparison->isChecked() && rdoCoincident->isChecked() &&
        !DisplayRepeatWarning(dlgNagWarning::kNagCoincident, QStringLiteral("WARNING!"),
                              QStringLiteral("WARNING: If the weights for the two cohorts are fairly different (e.g. because of "
                                             "different sample sizes), then you should carefully consider if running the "
                                             "weighted model (using the \"Input Standard Error\" option), or the unweighted "
                                             "model (using the \"Constant Variance\" option) may be more appropriate for your "
                                             "situation. See the FAQs for details."),
                              true))
        return false;
    // 8.
    m_bVaryingObs = summary.GetNumElements() > 1;
    if (!CheckCalcRatesAndVaryingObs()) return false;
    // 9-10: cohorts with fewer observations than the maximum needs.
    bool bCancelled = false;
    // Comes after the questions because it changes the bendmark limits and the per-cohort flags in
    // the session.
    SettleUnequalObservations(summary, bSuppress, bCancelled);
    if (bCancelled) return false;
    // 11: the run, on its own copy of the session.
    m_iNumCores = static_cast<short>(bmRegistry().GetNumThreads());
    s.SetNumCores(m_iNumCores);
    auto* pProgress = new frmProgress(m_dFontFactor, bSuppress, this, m_pMainForm, m_iOpenFileIndex);
    ++m_iProgressWindowCounter;
    if (m_pMainForm != nullptr) {
        const QPoint centre = m_pMainForm->GetFormCenterPoint(m_iOpenFileIndex);
        // Centres the window by moving its corner back by half its size: a centre at x = 800 and a
        // width of 400 put the left edge at 600.
        pProgress->move(centre - QPoint(pProgress->width() / 2, pProgress->height() / 2));
    }
    pProgress->SetVerifyData(m_bVerifyDataPriorToExecution);
    pProgress->SetSessionFileName(QString::fromUtf8(m_sSessionFileName.GetCString()));
    const QString sTitle = m_pMainForm != nullptr ? m_pMainForm->GetOpenFileTitle(m_iOpenFileIndex) : windowTitle();
    pProgress->SetSessionRunInfo(sTitle, ++m_iSessionRunNumber);
    pProgress->show();
    pProgress->SetProcessText(QStringLiteral("Validating cohort data... Please wait..."));
    // Set before the job starts, so LastProgressWindow already gives this window while StartJob is
    // at work.
    m_pLastProgress = pProgress;
    pProgress->StartJob(s);
    // Reports that the job was handed over; it says nothing about the results.
    return true;
} catch (BmException& e) {
    // Nothing is shown here. Execute decides whether the exception is displayed or passed on.
    e.AddCallpath("OnSessionExecuteClick()", kClass);
    throw;
}

// Settles what happens to cohorts with fewer observations than the maximum needs. The option in
// the session decides: either each cohort gets a flag that says whether it is run, or the maximum
// is raised. With equal counts only the old flags are cleared.
void frmSession::SettleUnequalObservations(const BmVector<NumOfObs>& summary, bool bSuppress, bool& bCancelled)
{
    bmSession& s = *m_pSession;
    bCancelled = false;
    // Flags are appended further down, so those of an earlier run must go first or the positions
    // would no longer match the cohorts.
    s.ClearExecuteVaryingObsVector();
    const bool bVarying = summary.GetNumElements() > 1;
    if (bVarying) {
        bool bAccepted = true;
        if (bSuppress) {
            // No one can be asked here, so the recommended option is taken, which leads to the
            // adjustment of the maximum at the end.
            s.SetInt(bmSession::TOO_FEW_OBS_OPTION, bmSession::VARYING_RECOMMENDED);
        } else {
            dlgNumberOfObservations dlg(summary, s.GetInt(bmSession::MAX_BENDMARKS), s.GetInt(bmSession::MIN_BENDMARKS), &s, this);
            // In a batch run the dialog is built but not opened. It counts as accepted, and its
            // minimum is still read below.
            if (!bmRunShell::Current().IsBatch()) bAccepted = dlg.Ask();
            if (!bAccepted) bCancelled = true;
            s.SetInt(bmSession::MIN_BENDMARKS, dlg.GetMinBendmarks());
        }
        if (bAccepted && s.GetInt(bmSession::TOO_FEW_OBS_OPTION) == bmSession::VARYING_DO_NOT_EXECUTE) {
            // One flag per cohort, in cohort order: the run takes flag i as cohort i's.
            const int nCohorts = m_pCohortManager ? m_pCohortManager->GetNumCohorts() : 0;
            // -1 marks a cohort that appears in no summary entry; it stays below any maximum of 0
            // or more and so gets a false flag.
            std::vector<int> estimate(static_cast<size_t>(nCohorts), -1);
            for (uint32_t k = 0; k < summary.GetNumElements(); ++k) {
                const NumOfObs& entry = summary.GetElement(k);
                // Turns the summary round: it lists the cohorts under each number of observations,
                // while the flags need one estimate per cohort.
                for (uint32_t j = 0; j < entry.vCohortIndices.GetNumElements(); ++j) {
                    const int i = entry.vCohortIndices.GetElement(j);
                    // Indices outside the cohort list are skipped, since they would write beyond
                    // the vector.
                    if (i >= 0 && i < nCohorts) estimate[static_cast<size_t>(i)] = entry.iMaxBendmarks;
                }
            }
            // With a maximum of 4, estimates of 5, 4 and 2 give the flags true, true and false.
            for (int i = 0; i < nCohorts; ++i)
                s.PushBackExecuteVaryingObsVector(estimate[static_cast<size_t>(i)] >= s.GetInt(bmSession::MAX_BENDMARKS));
        }
    }
    if (bVarying && s.GetInt(bmSession::TOO_FEW_OBS_OPTION) == bmSession::VARYING_RECOMMENDED) {
        int iLargest = 0;
        for (uint32_t k = 0; k < summary.GetNumElements(); ++k)
            iLargest = std::max<int>(iLargest, GetEstimatedMaxBMs(summary.GetElement(k).iNumObs, false));
        // The maximum is only raised: with a largest estimate of 5, a maximum of 3 becomes 5 and a
        // maximum of 6 stays.
        if (s.GetInt(bmSession::MAX_BENDMARKS) < iLargest) s.SetInt(bmSession::MAX_BENDMARKS, iLargest);
    }
}
