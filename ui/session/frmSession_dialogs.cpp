// frmSession: the commands that open the session preferences and the cohort selection.
#include "ui/session/frmSession.h"

#include "app/bmErrorDisplay.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "ui/run/dlgCohortDataError.h"
#include "ui/session/dlgSelectCohorts.h"
#include "ui/session/dlgSessionPreferences.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
const char* const kClass = "frmSession";
}

// Each check that fails leaves the method, so OnSelectCohortsClick is reached only with a usable
// cohort manager and a selection that matches the cohort labels.
void frmSession::OnExcludeClick()
try {
    if (!m_pSession) return;
    // Built here only when there is none yet; an existing manager is reused as it stands.
    if (!m_pCohortManager) createCohortManager(ageAdjustedCalculation());
    // A combo box reports index -1 when nothing is chosen.
    if (ageAdjustedCalculation() && ddlAdjustmentVariable->currentIndex() < 0) {
        Prompter::Current().Message(QStringLiteral("Warning!"),
                                    QStringLiteral("You must define your adjustment variable before you can exclude cohorts."),
                                    PromptIcon::Warning);
        return;
    }
    if (rdoComparison->isChecked()) {
        Prompter::Current().Message(QStringLiteral("Notice!!"),
                                    QStringLiteral("You cannot exclude cohorts with the Pairwise Comparison option selected."),
                                    PromptIcon::Information);
        return;
    }
    if (m_pCohortManager && m_pCohortManager->GetCreationSuccessful()) {
        createCohortLabelVector();
        // Only an empty selection is filled, so exclusions already stored in the session survive
        // this click.
        if (m_pSession->GetUserSelectedUseCohortSize() == 0) m_pSession->SetSelectCohortsVector(true);
    }
    // The selection must hold one flag per label: 12 labels need 12 flags, and 11 would stop here.
    if (m_pSession->GetUserSelectedUseCohortSize() != static_cast<int>(m_pSession->GetCohortLabelVector().GetNumElements())) {
        Prompter::Current().Message(QStringLiteral("Error"),
                                    QStringLiteral("Bendmark detected a problem while attempting to create the cohort list from "
                                                   "your data.  Please re-create your Bendmark Session if you want to Exclude "
                                                   "Cohorts."),
                                    PromptIcon::Error);
        return;
    }
    if (m_pCohortManager && m_pCohortManager->GetCreationSuccessful()) {
        OnSelectCohortsClick();
        return;
    }
    // Reached when the manager is missing or its creation failed. Without a manager the dialog
    // gets an empty list.
    dlgCohortDataError::Show(m_pCohortManager ? m_pCohortManager->GetCohortsWithErrorsVector() : BmVector<bmCohort>(), false);
} catch (BmException& e) {
    e.AddCallpath("btnSelectCohortsToRun_Click()", kClass);
    DisplayBasisException(e);
}

// Needs a session, which OnExcludeClick has checked. UpdateSession runs first so that the dialog
// works on the values now in the controls.
void frmSession::OnSelectCohortsClick()
try {
    UpdateSession();
    // The label's wording decides this flag by exact comparison, so the text here and the text the
    // label shows must change together.
    const bool bExcluded = CohortsSelectedText() != QStringLiteral("All cohorts to be executed.");
    dlgSelectCohorts dlg(*m_pSession, bExcluded, m_vSelectedNodes, this);
    if (!dlg.Ask()) return;
    // Cleared after the dialog is accepted and before the new flags are appended; otherwise they
    // would follow the old ones and the size would no longer match the labels.
    m_pSession->ClearUserSelectedCohortsVector();
    for (bool b : dlg.GetUserCohortsVector()) m_pSession->PushBackUserSelectedCohortVector(b);
    m_vSelectedNodes = dlg.GetSelectedNodesList();
    SetCohortsSelectedLabel();
    markChanged();
} catch (BmException& e) {
    e.AddCallpath("OnSelectCohortsClick()", kClass);
    DisplayBasisException(e);
}

// Takes the first letter of the interval's name and adds PC: "Monthly" gives "MPC". An empty name
// gives just "PC".
QString frmSession::PreferencesChangeLabel() const
{
    const QString sInterval = cmbInterval->currentIndex() == INTERVAL_OTHER ? edtOtherInterval->text() : cmbInterval->currentText();
    return (sInterval.left(1) + QStringLiteral("PC")).toUpper();
}

void frmSession::SessionPreferencesClick()
try {
    if (!m_pSession) return;
    dlgSessionPreferences dlg(*m_pSession, PreferencesChangeLabel(), this);
    // Cancel returns before the first write, so the session keeps its seeds and levels and is not
    // marked as changed.
    if (!dlg.Ask()) return;
    bmSession& s = *m_pSession;
    s.SetInt(bmSession::RANDOM_SEED, static_cast<int32_t>(dlg.GetSeed()));
    s.SetDouble(bmSession::BENDMARK_ALPHA, dlg.GetBMSigLevel());
    s.SetDouble(bmSession::APC_ALPHA, dlg.GetAPCSigLevel());
    s.SetDouble(bmSession::AAPC_ALPHA, dlg.GetAAPCSigLevel());
    s.SetDouble(bmSession::JUMP_CR_ALPHA, dlg.GetJumpCRSigLevel());
    s.SetInt(bmSession::EMPQ_SEED, static_cast<int32_t>(dlg.GetEmpQSeed()));
    s.SetInt(bmSession::EMPQ_SEED_TYPE, dlg.GetEmpQSeedType());
    markChanged();
} catch (BmException& e) {
    e.AddCallpath("OnSessionPreferencesClick()", kClass);
    DisplayBasisException(e);
}
