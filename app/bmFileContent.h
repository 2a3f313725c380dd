// bmFileContent: the content a per-file window hosts (session editor or output window), registered by the executable.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QWidget;
class bmSession;
class frmMain;
class frmStart;

// The session editor as the per-file window and the batch drive it.
class bmSessionContent {
public:
    virtual ~bmSessionContent() = default;
    virtual QWidget* Widget() = 0;
    // False when the editor could not be set up (the window then goes away).
    virtual bool SetupSession(const QString& path, double screenScale) = 0;
    virtual bool SetupSession(const bmSession& session, const QString& sessionFile, double screenScale) = 0;
    // True when a run was started.
    virtual bool Execute(bool silent) = 0;
    virtual bool Save() = 0;
    virtual bool SaveAs() = 0;
    virtual bool SaveAsSilent(const QString& path) = 0;
    virtual void PrintSession() = 0;
    virtual void SessionPreferencesClick() = 0;
    // False when the editor refuses to close (a run still going, the user kept it).
    virtual bool CloseAttempt() = 0;
};

// The output window as the per-file window and the batch drive it.
class bmOutputContent {
public:
    virtual ~bmOutputContent() = default;
    virtual QWidget* Widget() = 0;
    // A saved output file (fromRun false) or a run's temporary output file.
    virtual bool Setup(const QString& path, bool fromRun, const QString& sessionFile, double screenScale) = 0;
    virtual bool Save() = 0;
    virtual bool SaveAs() = 0;
    // Saves to the path, exporting everything when asked; true when every file was written.
    virtual bool SaveAsSilent(const QString& path, bool exportAll) = 0;
    // True when the print went ahead.
    virtual bool Print() = 0;
    virtual bool CloseAttempt() = 0;
    virtual QString SessionFileName() const = 0;
    // The panel under the per-file window's "Output" tab, owned by the parent given; null
    // (the default) leaves the shell's placeholder panel there.
    virtual QWidget* CreateMenuPanel(frmMain& main, QLabel* pTitle, frmStart& start, QWidget* pParent)
    {
        (void)main;
        (void)pTitle;
        (void)start;
        (void)pParent;
        return nullptr;
    }
};

// Content that runs, saves and prints nothing and always lets its window close: the
// placeholders, and stand-ins that need only a widget.
class bmInertSessionContent : public bmSessionContent {
public:
    bool Execute(bool) override { return false; }
    bool Save() override { return false; }
    bool SaveAs() override { return false; }
    bool SaveAsSilent(const QString&) override { return false; }
    void PrintSession() override {}
    void SessionPreferencesClick() override {}
    bool CloseAttempt() override { return true; }
};

class bmInertOutputContent : public bmOutputContent {
public:
    bool Save() override { return false; }
    bool SaveAs() override { return false; }
    bool SaveAsSilent(const QString&, bool) override { return false; }
    bool Print() override { return false; }
    bool CloseAttempt() override { return true; }
};

// What the executable registers; an empty function means the placeholder content.
struct bmContentFactories {
    std::function<std::unique_ptr<bmSessionContent>(frmMain& main, int fileIndex)> session;
    std::function<std::unique_ptr<bmOutputContent>(frmMain& main, int fileIndex)> output;
};

void RegisterContentFactories(const bmContentFactories& factories);
std::unique_ptr<bmSessionContent> CreateSessionContent(frmMain& main, int fileIndex);
std::unique_ptr<bmOutputContent> CreateOutputContent(frmMain& main, int fileIndex);
