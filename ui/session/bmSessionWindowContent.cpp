// bmSessionWindowContent: the session window inside a per-file window.
#include "ui/session/bmSessionWindowContent.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "ui/session/frmSession.h"

namespace {

// Forwards session operations to one frmSession through run(), so that their exceptions end in one
// place. The constructor creates the window and keeps it twice, as an owning pointer and as the
// plain pointer the calls use. The destructor decides from the window's parent which side deletes
// it.
const char* const kClass = "bmSessionWindowContent";

}  // namespace

bmSessionWindowContent::bmSessionWindowContent(int fileIndex, frmMain* pMain)
    : m_pOwned(std::make_unique<frmSession>(fileIndex, pMain))
{
    m_pWindow = m_pOwned.get();
}

// With a parent, release() gives up the pointer without deleting, which leaves the window to Qt;
// otherwise m_pOwned deletes it.
bmSessionWindowContent::~bmSessionWindowContent()
{
    // An embedded window goes with its parent; one never embedded goes here.
    if (m_pOwned && m_pOwned->parent() != nullptr) (void)m_pOwned.release();
}

QWidget* bmSessionWindowContent::Widget() { return m_pWindow; }

bool bmSessionWindowContent::run(const char* sStep, const std::function<bool()>& fn)
{
    if (m_pWindow == nullptr) return false;
    try {
        return fn();
    } catch (BmException& e) {
        // The step joins the call path before the exception is displayed. Exceptions not derived
        // from BmException pass on to the caller.
        e.AddCallpath(sStep, kClass);
        DisplayBasisException(e);
        return false;
    }
}

bool bmSessionWindowContent::SetupSession(const QString& path, double screenScale)
{
    return run("SetupSession(path)", [&] { return m_pWindow->SetupSession(path, screenScale); });
}

bool bmSessionWindowContent::SetupSession(const bmSession& session, const QString& sessionFile, double screenScale)
{
    return run("SetupSession(session)", [&] {
        // Read anew on each call and inside run(), so a BmException raised here is also displayed.
        const short iCores = static_cast<short>(bmRegistry().GetNumThreads());
        return m_pWindow->SetupSession(session, screenScale, iCores, sessionFile);
    });
}

bool bmSessionWindowContent::Execute(bool silent)
{
    // The suppressed execute raises what the shown one would have shown.
    return run("Execute()", [&] { return m_pWindow->Execute(silent); });
}

bool bmSessionWindowContent::Save()
{
    return run("Save()", [&] { return m_pWindow->Save(); });
}

bool bmSessionWindowContent::SaveAs()
{
    return run("SaveAs()", [&] { return m_pWindow->SaveAs(0); });
}

bool bmSessionWindowContent::SaveAsSilent(const QString& path)
{
    return run("SaveAsSilent()", [&] { return m_pWindow->SaveAsSilent(path); });
}

void bmSessionWindowContent::PrintSession()
{
    (void)run("PrintSession()", [&] {
        m_pWindow->PrintSession();
        // The call has no result of its own; true only satisfies run(), and a failure is displayed
        // but not reported to the caller.
        return true;
    });
}

void bmSessionWindowContent::SessionPreferencesClick()
{
    (void)run("SessionPreferencesClick()", [&] {
        m_pWindow->SessionPreferencesClick();
        return true;
    });
}

bool bmSessionWindowContent::CloseAttempt()
{
    // Tested before run(), which would answer false for a null window.
    if (m_pWindow == nullptr) return true;
    return run("CloseAttempt()", [&] { return m_pWindow->CloseAttempt(); });
}

std::unique_ptr<bmSessionContent> MakeSessionWindowContent(frmMain& main, int fileIndex)
{
    return std::make_unique<bmSessionWindowContent>(fileIndex, &main);
}
