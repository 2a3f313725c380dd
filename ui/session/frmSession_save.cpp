// frmSession: saving the session file (Save, Save As, the batch's silent save) and closing the window.
#include "ui/session/frmSession.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "app/frmMain.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/run/dlgCohortDataError.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const kClass = "frmSession";

QString Q(const BmString& s) { return QString::fromUtf8(s.GetCString()); }

// The name with its extension changed to ".bms".
QString AsSessionName(const QString& sPath)
{
    const QFileInfo info(sPath);
    return info.completeBaseName().isEmpty() ? QString() : info.completeBaseName() + QStringLiteral(".bms");
}

} // namespace

QString frmSession::windowEntryTitle() const
{
    if (m_pMainForm != nullptr) return m_pMainForm->GetOpenFileTitle(m_iOpenFileIndex);
    return windowTitle();
}

bool frmSession::Save()
try {
    QString sText;
    bool bShown = false;
    bool bOk = CheckParameters(sText, bShown);
    if (bOk) bOk = CheckPositions(sText);
    if (!bOk) {
        if (!bShown) Prompter::Current().Message(QStringLiteral("Error - Invalid Settings"), sText, PromptIcon::Error);
        return false;
    }
    bool bCohorts = false;
    try {
        bCohorts = UpdateSession();
    } catch (BmException&) {
        bCohorts = false;
    }
    if (!bCohorts) {
        const BmVector<bmCohort> faulty =
            m_pCohortManager ? m_pCohortManager->GetCohortsWithErrorsVector() : BmVector<bmCohort>();
        if (faulty.GetNumElements() > 0) {
            dlgCohortDataError::Show(faulty, true);
        } else {
            Prompter::Current().Message(QStringLiteral("Cannot Save Yet"),
                                        QStringLiteral("There appears to be a problem with how you setup your Bendmark Session.  "
                                                       "Double check that your Independent Variable and By-Variables are set "
                                                       "correctly"),
                                        PromptIcon::Warning);
        }
        return false;
    }
    if (m_sSessionFileName.GetIsEmpty() || !Q(m_sSessionFileName).endsWith(QStringLiteral(".bms"), Qt::CaseInsensitive))
        return SaveAs(0);
    // The session model writes a temporary file beside the target and renames it: a
    // failure leaves the old session as it was, and reaches the caller.
    m_pSession->Write(m_sSessionFileName.GetCString());
    m_bNeedsToBeSaved = false;
    if (m_pMainForm != nullptr) {
        m_pMainForm->UpdateMRUList(Q(m_sSessionFileName));
        m_pMainForm->UpdateFileTitle(m_iOpenFileIndex, Q(m_sSessionFileName));
        m_pMainForm->SaveUnsaveTitle(m_iOpenFileIndex, false);
    }
    SetSessionFootnote();
    return true;
} catch (BmException& e) {
    e.AddCallpath("Save()", kClass);
    throw;
}

bool frmSession::SaveAs(int iSaveAsType)
try {
    (void)iSaveAsType;
    // Refused settings write nothing, so the window must not be taken as saved.
    if (!VerifyControls(false)) return false;
    QString sDirectory, sName;
    BmString sData;
    if (m_pSession) m_pSession->GetString(bmSession::STR_DATA_FILE, &sData);
    for (const QString& sCandidate : {Q(m_sSessionFileName), Q(m_sOriginalBMOFileName)}) {
        if (!sCandidate.isEmpty() && QFileInfo::exists(sCandidate)) {
            sDirectory = QFileInfo(sCandidate).absolutePath();
            sName = AsSessionName(sCandidate);
            break;
        }
    }
    if (sName.isEmpty()) {
        sDirectory = Q(bmRegistry().GetUserDataPath());
        sName = AsSessionName(Q(sData));
    }
    const QString sChosen = Prompter::Current().SaveFile(QStringLiteral("Save Session As"), sDirectory,
                                                         QStringLiteral("Bendmark Session (*.bms)|*.bms"), sName);
    if (sChosen.isEmpty()) return false;
    QString sFile = sChosen;
    // Save writes only session files (".bms"): a name with another extension ("x.bmt")
    // would be sent back here again and again. It takes ".bms" after its own name, and a
    // file of that name is not replaced unasked (the file dialog asked about the other).
    if (QFileInfo(sFile).suffix().compare(QStringLiteral("bms"), Qt::CaseInsensitive) != 0) {
        const bool bHadSuffix = !QFileInfo(sFile).suffix().isEmpty();
        sFile += QStringLiteral(".bms");
        if (bHadSuffix && QFileInfo::exists(sFile) &&
            Prompter::Current().Message(QStringLiteral("Save Session As"),
                                        QStringLiteral("A session is saved with the extension \".bms\", as %1.  That "
                                                       "file already exists.  Do you want to replace it?")
                                            .arg(sFile),
                                        PromptIcon::Question, PromptYes | PromptNo, PromptNo) != PromptYes)
            return false;
    }
    m_sSessionFileName = BmString(sFile.toUtf8().constData());
    const bool bSaved = Save();
    if (bSaved && m_pMainForm != nullptr) m_pMainForm->UpdateMRUList(sFile);
    SetSessionFootnote();
    return bSaved;
} catch (BmException& e) {
    e.AddCallpath("SaveAs()", kClass);
    throw;
}

bool frmSession::SaveAsSilent(const QString& sFileName)
try {
    bool bCohorts = false;
    try {
        bCohorts = UpdateSession();
    } catch (BmException& e) {
        bmRunShell::Current().WriteErrorLine(QStringLiteral("  frmSession::SaveAsSilent - Exception: ") +
                                             QString::fromUtf8(e.GetErrorMessage()));
    }
    // A session whose cohort list could not be built is only half brought up to date:
    // writing it would store settings the controls do not show.
    if (!bCohorts) {
        bmRunShell::Current().WriteErrorLine(
            QStringLiteral("  The session was not saved to %1: its cohort list could not be built from the data file.")
                .arg(sFileName));
        return false;
    }
    m_pSession->Write(sFileName.toUtf8().constData());
    m_bNeedsToBeSaved = false;
    return true;
} catch (BmException& e) {
    e.AddCallpath("SaveAsSilent()", kClass);
    throw;
}

bool frmSession::CheckToSave()
{
    if (!m_bNeedsToBeSaved) return true;
    const int iAnswer = Prompter::Current().Message(
        QStringLiteral("Confirm"),
        QStringLiteral("Session \"%1\" has not been saved. Would you like to save the changes?").arg(windowEntryTitle()),
        PromptIcon::Question, PromptYes | PromptNo | PromptCancel, PromptYes);
    if (iAnswer == PromptNo) return true;
    if (iAnswer != PromptYes) return false;
    // Only a written file lets the window go: a refused, cancelled or failed save keeps
    // it open with its changes, and closing asks again.
    try {
        return Save();
    } catch (BmException& e) {
        DisplayBasisException(e);
        return false;
    }
}

bool frmSession::CloseAttempt()
{
    if (!CheckToSave()) return false;
    if (m_iProgressWindowCounter > 0) {
        Prompter::Current().Message(QStringLiteral("Session Processing"),
                                    QStringLiteral("The Session Window cannot be closed until all processing has been completed."),
                                    PromptIcon::Information);
        return false;
    }
    close();
    return true;
}
