// bmFileWindow and bmFileWindowFactory: what the application object needs of a per-file window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class bmSession;
class frmMain;

// The kind of a per-file window. Kind 4 is a kind of the window only: the open-window
// list records such a window as kind 1.
enum StartType : int {
    START_PAGE = 0,
    START_SESSION = 1,
    START_OUTPUT_FILE = 2,
    START_OUTPUT_RUN = 3,
    START_RETRIEVED_SESSION = 4,
};

// The per-file window lives in a higher folder; the application object drives it through
// this interface, and the executable registers the factory that builds it.
class bmFileWindow {
public:
    virtual ~bmFileWindow() = default;
    virtual void ShowUpdateLink() = 0;
    virtual void ShowWindow() = 0;
    virtual void RefreshFileMenuRecents() = 0;
    // A trailing "*" in the title bar while the file has unsaved changes.
    virtual void UpdateTitleSave(bool unsaved) = 0;
    virtual void SetTitleSaveEnabled(bool enabled) = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual QRect Geometry() const = 0;

    // What a batch run needs of a window; a window without such content answers false.
    // True when a silent execute started a run (session windows).
    virtual bool ExecuteSilent() { return false; }
    // True when the session (or output) was saved to the path.
    virtual bool SaveSessionSilent(const QString& /*path*/) { return false; }
    // Saves the run's output to the path (exporting everything when asked) and closes the
    // window afterwards; true when the file, and every export file, was written.
    virtual bool SaveOutputSilent(const QString& /*path*/, bool /*exportAll*/) { return false; }
    // Closes the window through its closing rules (a refused close leaves it open).
    virtual void CloseWindow() {}
    virtual void BringToFront() {}
};

class bmFileWindowFactory {
public:
    virtual ~bmFileWindowFactory() = default;
    // A window of kind 0 to 2 on the path (empty for a start page) at the location; null
    // when the window disposed of itself because its editor could not be set up.
    virtual bmFileWindow* Create(frmMain& main, StartType kind, int fileIndex, const QString& path,
                                 const QString& sessionFile, const QPoint& location) = 0;
    // A window of kind 4 around a session taken from an output file; null as above.
    virtual bmFileWindow* CreateRetrieved(frmMain& main, int fileIndex, const bmSession& session,
                                          const QString& outputFile, const QPoint& location) = 0;
};
