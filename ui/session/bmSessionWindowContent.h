// bmSessionWindowContent: the session window as the content of a per-file window (kinds 1 and 4) and of a batch entry.
#pragma once

#include "app/bmFileContent.h"

#include <functional>
#include <memory>

class frmMain;
class frmSession;

// The executable registers it: factories.session = MakeSessionWindowContent. Every member
// goes to the window; a BmException the window passes on is shown through the error
// display (in a batch the prompter writes it as error lines) and the member reports false.
class bmSessionWindowContent : public bmSessionContent {
public:
    bmSessionWindowContent(int fileIndex, frmMain* pMain);
    ~bmSessionWindowContent() override;

    QWidget* Widget() override;
    bool SetupSession(const QString& path, double screenScale) override;
    // A session taken from an output window: `sessionFile` is that output file.
    bool SetupSession(const bmSession& session, const QString& sessionFile, double screenScale) override;
    // Silent: the execute that asks nothing (a batch, "Execute Silent").
    bool Execute(bool silent) override;
    bool Save() override;
    bool SaveAs() override;
    bool SaveAsSilent(const QString& path) override;
    void PrintSession() override;
    void SessionPreferencesClick() override;
    bool CloseAttempt() override;
    frmSession* Window() const { return m_pWindow; }

private:
    bool run(const char* sStep, const std::function<bool()>& fn);
    frmSession* m_pWindow = nullptr;  // owned by its Qt parent once embedded, else here
    std::unique_ptr<frmSession> m_pOwned;
};

std::unique_ptr<bmSessionContent> MakeSessionWindowContent(frmMain& main, int fileIndex);
