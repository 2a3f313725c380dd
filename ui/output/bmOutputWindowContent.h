// bmOutputWindowContent: the output window as the content of a per-file window (kinds 2 and 3).
#pragma once

#include "app/bmFileContent.h"

#include <memory>

class QWidget;
class bmRegistry;
class frmOutput;
class frmMain;

// The executable registers it: factories.output = MakeOutputWindowContent.
class bmOutputWindowContent : public bmOutputContent {
public:
    explicit bmOutputWindowContent(int fileIndex);
    ~bmOutputWindowContent() override;

    QWidget* Widget() override;
    // Opens the file (the reader's message is shown and false returned when it cannot),
    // applies the stored defaults, builds the tree and fills the tabs.
    bool Setup(const QString& path, bool fromRun, const QString& sessionFile, double screenScale) override;
    // Saving, printing and the batch export belong to the output panel's commands, which
    // this window does not offer yet: each says so and reports that nothing was done.
    bool Save() override;
    bool SaveAs() override;
    bool SaveAsSilent(const QString& path, bool exportAll) override;
    bool Print() override;
    bool CloseAttempt() override;
    QString SessionFileName() const override;
    frmOutput* Window() const { return m_pWindow; }

private:
    bool notAvailable(const char* sCommand);
    int m_iFileIndex;
    std::unique_ptr<bmRegistry> m_pRegistry;
    frmOutput* m_pWindow = nullptr;  // owned by its Qt parent once embedded, else here
    std::unique_ptr<frmOutput> m_pOwned;
};

std::unique_ptr<bmOutputContent> MakeOutputWindowContent(frmMain& main, int fileIndex);
