// bmOutputWindowContent: the output window inside a per-file window.
#include "ui/output/bmOutputWindowContent.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "ui/output/frmOutput.h"


bmOutputWindowContent::bmOutputWindowContent(int fileIndex)
    : m_iFileIndex(fileIndex), m_pRegistry(std::make_unique<bmRegistry>())
{
}

bmOutputWindowContent::~bmOutputWindowContent()
{
    // An embedded window goes with its parent; one never embedded goes here.
    if (m_pOwned && m_pOwned->parent() != nullptr) (void)m_pOwned.release();
}

QWidget* bmOutputWindowContent::Widget() { return m_pWindow; }

bool bmOutputWindowContent::Setup(const QString& path, bool fromRun, const QString& sessionFile, double screenScale)
{
    try {
        m_pOwned = std::make_unique<frmOutput>(path, !fromRun, sessionFile, screenScale, *m_pRegistry, m_iFileIndex);
        m_pWindow = m_pOwned.get();
        m_pWindow->LoadDefaultsFromFile();
        m_pWindow->SetupCohortTree();
        m_pWindow->FormReadyToShow();
        return true;
    } catch (BmException& e) {
        // No window is left half built.
        m_pOwned.reset();
        m_pWindow = nullptr;
        DisplayBasisException(e);
        return false;
    }
}

bool bmOutputWindowContent::notAvailable(const char* sCommand)
{
    Prompter::Current().Message(QStringLiteral("Note!"),
                                QString::fromLatin1(sCommand) + QStringLiteral(" is not available in this output window yet."));
    return false;
}

bool bmOutputWindowContent::Save() { return notAvailable("Save"); }
bool bmOutputWindowContent::SaveAs() { return notAvailable("Save As"); }
bool bmOutputWindowContent::SaveAsSilent(const QString&, bool) { return false; }
bool bmOutputWindowContent::Print() { return notAvailable("Print"); }

bool bmOutputWindowContent::CloseAttempt()
{
    if (m_pWindow == nullptr) return true;
    try {
        return m_pWindow->OnCloseAttempt();
    } catch (BmException& e) {
        DisplayBasisException(e);
        return false;
    }
}

QString bmOutputWindowContent::SessionFileName() const
{
    return m_pWindow == nullptr ? QString() : m_pWindow->GetSessionFileName();
}

std::unique_ptr<bmOutputContent> MakeOutputWindowContent(frmMain&, int fileIndex)
{
    return std::make_unique<bmOutputWindowContent>(fileIndex);
}
