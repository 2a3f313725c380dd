// bmOutputWindowContent: the output window inside a per-file window.
#include "ui/output/bmOutputWindowContent.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "export/bmExportDriver.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "ui/output/frmOutput.h"
#include "ui/output/frmOutputMenu.h"
#include "ui/run/bmRunInterfaces.h"


bmOutputWindowContent::bmOutputWindowContent(int fileIndex, frmMain* pMain)
    : m_iFileIndex(fileIndex), m_pMain(pMain), m_pRegistry(std::make_unique<bmRegistry>())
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
        // Saves go into the application's recent files and open-window titles.
        m_pWindow->SetShell(m_pMain, nullptr);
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

bool bmOutputWindowContent::run(const char* sStep, const std::function<bool()>& fn)
{
    if (m_pWindow == nullptr) return false;
    try {
        return fn();
    } catch (BmException& e) {
        e.AddCallpath(sStep, "bmOutputWindowContent");
        DisplayBasisException(e);
        return false;
    }
}

// Saving through the per-file window belongs to the saving work, which wires it with the
// batch save; the output panel's Save and Save && Close call the window directly.
bool bmOutputWindowContent::Save() { return notAvailable("Save"); }
bool bmOutputWindowContent::SaveAs() { return notAvailable("Save As"); }
// The batch's save of a run's output: the window applies the batch display settings and
// writes the output under the path; then, when asked, every table is exported beside it.
// Failures become batch error lines; true only when every file was written. The per-file
// window closes the window afterwards.
bool bmOutputWindowContent::SaveAsSilent(const QString& path, bool exportAll)
{
    if (m_pWindow == nullptr) return false;
    const auto errorLine = [](const QString& sLine) { bmRunShell::Current().WriteErrorLine(sLine); };
    try {
        // The export goes below, once the output is saved; the window's own export hook stays out.
        if (!m_pWindow->SaveAsSilent(path, false, false, nullptr)) return false;
        if (!exportAll) return true;
        // The table writers read the precisions of the handler that now reads the saved file.
        m_pWindow->UpdateSilentSettings();
    } catch (BmException& e) {
        e.AddCallpath("SaveAsSilent()", "bmOutputWindowContent");
        errorLine(QStringLiteral("  SaveAsSilent - Exception: ") + QString::fromUtf8(e.what()) + QStringLiteral(" ") +
                  QString::fromUtf8(e.GetCallpath()));
        return false;
    }
    return bmExportDriver::ExportSilent(m_pWindow->GetHandler(), path, errorLine);
}
bool bmOutputWindowContent::Print() { return run("Print()", [this] { return m_pWindow->PrintOutput(); }); }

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

QWidget* bmOutputWindowContent::CreateMenuPanel(frmMain& main, QLabel* pTitle, frmStart& start, QWidget* pParent)
{
    if (m_pWindow == nullptr) return nullptr;
    return new frmOutputMenu(m_pWindow, &main, pTitle, &start, pParent);
}

std::unique_ptr<bmOutputContent> MakeOutputWindowContent(frmMain& main, int fileIndex)
{
    return std::make_unique<bmOutputWindowContent>(fileIndex, &main);
}
