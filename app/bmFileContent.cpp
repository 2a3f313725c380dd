// The registered content factories and the placeholder content used until the editors are registered.
#include "app/bmFileContent.h"

#include <QFileInfo>
#include <QLabel>

namespace {

bmContentFactories& factories()
{
    // Built on first use, so registration works even while other static objects are still being
    // constructed. Both functions start out empty, which selects the placeholders.
    static bmContentFactories instance;
    return instance;
}

QLabel* placeholderLabel(const QString& what, const QString& path)
{
    // The label has no parent here, and the content classes keep a plain pointer they never
    // delete. The widget tree that takes it in has to own it.
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("placeholderContent"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(what + QStringLiteral("\n\n") + path);
    return label;
}

// Shows which file the window stands for; it runs nothing and saves nothing.
class PlaceholderSession : public bmInertSessionContent {
public:
    QWidget* Widget() override { return m_label; }
    bool SetupSession(const QString& path, double) override
    {
        // The member stays null after this refusal, so Widget() has something to return only once
        // a setup has succeeded.
        if (!QFileInfo(path).isFile()) return false;
        m_label = placeholderLabel(QStringLiteral("The session editor is not built into this program."), path);
        return true;
    }
    bool SetupSession(const bmSession&, const QString& sessionFile, double) override
    {
        // The session is already in memory, so the file is not checked; its path is only
        // displayed.
        m_label = placeholderLabel(QStringLiteral("The session editor is not built into this program."), sessionFile);
        return true;
    }

private:
    QLabel* m_label = nullptr;
};

class PlaceholderOutput : public bmInertOutputContent {
public:
    QWidget* Widget() override { return m_label; }
    bool Setup(const QString& path, bool fromRun, const QString& sessionFile, double) override
    {
        // Only a saved file has to exist already; for a run's output the check is skipped.
        if (!fromRun && !QFileInfo(path).isFile()) return false;
        m_sessionFile = sessionFile;
        m_label = placeholderLabel(QStringLiteral("The output window is not built into this program."), path);
        return true;
    }
    QString SessionFileName() const override { return m_sessionFile; }

private:
    QLabel* m_label = nullptr;
    QString m_sessionFile;
};

} // namespace

// Replaces both functions at once: a struct with only one of them set puts the other kind back to
// its placeholder.
void RegisterContentFactories(const bmContentFactories& f) { factories() = f; }

std::unique_ptr<bmSessionContent> CreateSessionContent(frmMain& main, int fileIndex)
{
    if (factories().session) return factories().session(main, fileIndex);
    return std::make_unique<PlaceholderSession>();
}

std::unique_ptr<bmOutputContent> CreateOutputContent(frmMain& main, int fileIndex)
{
    if (factories().output) return factories().output(main, fileIndex);
    return std::make_unique<PlaceholderOutput>();
}
