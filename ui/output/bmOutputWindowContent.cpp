// bmOutputWindowContent: the output window inside a per-file window.
#include "ui/output/bmOutputWindowContent.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "export/bmExportDriver.h"
#include "foundation/BmException.h"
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
        frmOutput* w = m_pWindow;
        // "Yes" to the close question saves as the Save command does.
        w->SetSaveHandler([w] { return w->Save(); });
        w->SetExportHandler([w] { w->OnExportClick(); });
        // The batch save's export: every table of the saved file, no window.
        w->SetExportAllHandler([w] {
            return bmExportDriver::ExportSilent(w->GetHandler(), w->GetOutputFileName(),
                                                [](const QString& line) { bmRunShell::Current().WriteErrorLine(line); },
                                                w->ReaderThreads());
        });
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

// The window's own saves; a failure is shown and counts as not saved.
bool bmOutputWindowContent::Save() { return run("Save()", [this] { return m_pWindow->Save(); }); }
bool bmOutputWindowContent::SaveAs() { return run("SaveAs()", [this] { return m_pWindow->SaveAs(); }); }
// The batch's save of a run's output: the window applies the batch display settings,
// writes the output under the path and, when asked, exports every table beside it through
// its export hook. Failures become batch error lines; true only when every file was
// written. The per-file window closes the window afterwards.
bool bmOutputWindowContent::SaveAsSilent(const QString& path, bool exportAll)
{
    if (m_pWindow == nullptr) return false;
    try {
        return m_pWindow->SaveAsSilent(path, exportAll, false, nullptr);
    } catch (BmException& e) {
        e.AddCallpath("SaveAsSilent()", "bmOutputWindowContent");
        bmRunShell::Current().WriteErrorLine(QStringLiteral("  SaveAsSilent - Exception: ") + QString::fromUtf8(e.what()) +
                                             QStringLiteral(" ") + QString::fromUtf8(e.GetCallpath()));
        return false;
    }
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
