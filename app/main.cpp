// The bendmark executable: the registrations of the windows above the shell, then the program.
#include "app/bmFileContent.h"
#include "app/bmProgram.h"
#include "app/bmStartup.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "models/SearchPath.h"
#include "ui/output/bmOutputWindowContent.h"
#include "ui/output/bmSessionPrint.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/session/bmSessionWindowContent.h"
#include "ui/session/frmSession.h"

#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A batch's output window of a run: the real per-file window with the output content,
// which the batch saves, exports and closes but never shows. It lives as long as the
// window it stands for.
class bmBatchOutputWindow : public QObject, public bmFileWindow {
public:
    explicit bmBatchOutputWindow(frmStart* pWindow) : QObject(pWindow), m_pWindow(pWindow) {}
    void ShowUpdateLink() override {}
    void ShowWindow() override {}
    void RefreshFileMenuRecents() override {}
    void UpdateTitleSave(bool unsaved) override { m_pWindow->UpdateTitleSave(unsaved); }
    void SetTitleSaveEnabled(bool enabled) override { m_pWindow->SetTitleSaveEnabled(enabled); }
    void SetCaption(const QString& caption) override { m_pWindow->SetCaption(caption); }
    QRect Geometry() const override { return m_pWindow->Geometry(); }
    bool SaveOutputSilent(const QString& path, bool exportAll) override
    {
        return m_pWindow->SaveOutputSilent(path, exportAll);
    }
    void CloseWindow() override { m_pWindow->CloseWindow(); }

private:
    frmStart* m_pWindow;
};

// The shell as the run windows see it: the batch flag, the batch log, the batch's record
// of how each run ended, and the run's output in a per-file window of kind 3.
class bmProgramRunShell : public bmRunShell {
public:
    void SetMain(frmMain* pMain) { m_pMain = pMain; }
    bool IsBatch() const override { return IsMultiSessionExecuteInProgress(); }
    void WriteLogLine(const QString& line) override { GoogleTestDebug(line); }
    void WriteErrorLine(const QString& line) override { GoogleTestException(line); }
    void RunEnded(const bmRunEndReport& report) override
    {
        if (m_pMain != nullptr && IsBatch()) m_pMain->MultipleSessionsRunEnded(report.eEnd == bmRunEnd::Succeeded);
    }
    bmFileWindow* CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile,
                                        const QString& sessionFile, const QPoint& location) override
    {
        bmFileWindow* pWindow = m_windows.Create(main, START_OUTPUT_RUN, fileIndex, outputFile, sessionFile, location);
        if (pWindow == nullptr || !IsBatch()) return pWindow;
        return new bmBatchOutputWindow(static_cast<frmStart*>(pWindow));
    }

private:
    frmMain* m_pMain = nullptr;
    bmStartWindowFactory m_windows;
};

// The location searches' path for the whole process from BM_SEARCH_PATH, read once before
// anything runs: "exhaustive" (or "pruned") lets a test compare the program's files with those
// of the automatic choice (the README's developer notes). Unset or empty: the automatic choice.
// Another value is refused, naming it, and the program does not start.
bool applySearchPathVariable()
{
    const char* value = std::getenv("BM_SEARCH_PATH");
    if (value == nullptr || *value == '\0' || std::strcmp(value, "automatic") == 0) return true;
    if (std::strcmp(value, "exhaustive") == 0) {
        bm_models::setSearchPathOverride(bm_models::SearchPath::Exhaustive);
        return true;
    }
    if (std::strcmp(value, "pruned") == 0) {
        bm_models::setSearchPathOverride(bm_models::SearchPath::Pruned);
        return true;
    }
    std::fprintf(stderr, "BM_SEARCH_PATH is \"%s\"; it takes automatic, exhaustive or pruned.\n", value);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!applySearchPathVariable()) return 2;
    bmProgramRunShell shell;
    bmRunShell::Install(&shell);
    // The session editor's workbook reader serves the run windows' conversions too.
    frmSession::RegisterWorkbookReader();
    RegisterSessionReportWindow();
    // The per-file windows' contents, for the desktop and a batch alike: the session
    // editor (kinds 1 and 4) and the output window (kinds 2 and 3).
    bmContentFactories contents;
    contents.session = MakeSessionWindowContent;
    contents.output = MakeOutputWindowContent;
    RegisterContentFactories(contents);
    const int status = RunBendmark(argc, argv, [&shell](frmMain& main) { shell.SetMain(&main); });
    shell.SetMain(nullptr);
    bmRunShell::Install(nullptr);
    SetWorkbookConverterFactory({});
    return status;
}
