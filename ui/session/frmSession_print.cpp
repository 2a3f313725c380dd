// frmSession: the print command of the session editor: the session's parameters handed to the registered report window.
#include "ui/session/frmSession.h"

#include "app/bmErrorDisplay.h"
#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"

namespace {

frmSession::SessionReportOpener& opener()
{
    static frmSession::SessionReportOpener fn;
    return fn;
}

}  // namespace

void frmSession::SetSessionReportOpener(SessionReportOpener fn) { opener() = std::move(fn); }

void frmSession::PrintSession()
{
    try {
        if (!opener()) BmException::Generate("Printing is not available in this program.", "frmSession");
        // The report shows what the controls say now, saved or not.
        UpdateSession();
        bmCalcHandler handler(m_pSession.get());
        opener()(handler, window()->windowTitle());
    } catch (BmException& e) {
        e.AddCallpath("PrintSession()", "frmSession");
        DisplayBasisException(e);
    }
}
