// bmOutputWindowContent: the output window as the content of a per-file window (kinds 2 and 3).
#pragma once

#include "app/bmFileContent.h"

#include <functional>
#include <memory>

class QWidget;
class bmRegistry;
class frmOutput;
class frmMain;
class frmStart;
class QLabel;

// The executable registers it: factories.output = MakeOutputWindowContent.
class bmOutputWindowContent : public bmOutputContent {
public:
    explicit bmOutputWindowContent(int fileIndex, frmMain* pMain = nullptr);
    ~bmOutputWindowContent() override;

    QWidget* Widget() override;
    // Opens the file (the reader's message is shown and false returned when it cannot),
    // applies the stored defaults, builds the tree and fills the tabs.
    bool Setup(const QString& path, bool fromRun, const QString& sessionFile, double screenScale) override;
    // Save, Save As and Print run the window's commands (their failures are shown).
    bool Save() override;
    bool SaveAs() override;
    bool SaveAsSilent(const QString& path, bool exportAll) override;
    bool Print() override;
    bool CloseAttempt() override;
    QString SessionFileName() const override;
    frmOutput* Window() const { return m_pWindow; }
    // The output panel over this window for the per-file window's "Output" tab (owned by
    // the parent given); null before a successful Setup.
    QWidget* CreateMenuPanel(frmMain& main, QLabel* pTitle, frmStart& start, QWidget* pParent) override;

private:
    bool run(const char* sStep, const std::function<bool()>& fn);
    int m_iFileIndex;
    frmMain* m_pMain;  // not owned; may be null
    std::unique_ptr<bmRegistry> m_pRegistry;
    frmOutput* m_pWindow = nullptr;  // owned by its Qt parent once embedded, else here
    std::unique_ptr<frmOutput> m_pOwned;
};

std::unique_ptr<bmOutputContent> MakeOutputWindowContent(frmMain& main, int fileIndex);
