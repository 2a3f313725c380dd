// Prompter: convenience forms and the process-wide current prompter.
#include "platform/Prompter.h"

#include "platform/AnsweringPrompter.h"

#include <atomic>

namespace {

// Turns the convenience calls for messages and file dialogs into PromptRequest data and passes
// them to the virtual AskButton or AskFiles of the prompter in use. Current() picks that prompter
// from one process-wide pointer, falling back to a built-in answering one. The pointer owns
// nothing, so an installed prompter must stay alive until it is replaced.
std::atomic<Prompter*> g_installed{nullptr};

Prompter& builtIn()
{
    // Built on first use and kept until the process ends; having no reporter, it records requests
    // but passes them to nobody.
    static AnsweringPrompter prompter;
    return prompter;
}

PromptRequest fileRequest(PromptKind kind, const QString& title, const QString& directory, const QString& filter)
{
    PromptRequest request;
    request.kind = kind;
    request.dialog = QStringLiteral("file dialog");
    request.title = title;
    request.directory = directory;
    request.filter = filter;
    request.buttons = PromptOk | PromptCancel;
    request.defaultButton = PromptCancel;
    return request;
}

} // namespace

int Prompter::Message(const QString& title, const QString& text, PromptIcon icon, int buttons, int defaultButton)
{
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.dialog = QStringLiteral("message box");
    request.title = title;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    // A caller offering PromptYes | PromptNo (4 | 8 = 12) should name a default too: left out, it
    // stays PromptOk (1), and an unscripted answering prompter returns that.
    request.defaultButton = defaultButton;
    return AskButton(request);
}

QString Prompter::OpenFile(const QString& title, const QString& directory, const QString& filter)
{
    const QStringList files = AskFiles(fileRequest(PromptKind::OpenFile, title, directory, filter));
    // Cancelling gives an empty list, on which front() must not be called.
    return files.isEmpty() ? QString() : files.front();
}

QStringList Prompter::OpenFiles(const QString& title, const QString& directory, const QString& filter)
{
    return AskFiles(fileRequest(PromptKind::OpenFiles, title, directory, filter));
}

QString Prompter::SaveFile(const QString& title, const QString& directory, const QString& filter,
                           const QString& fileName)
{
    PromptRequest request = fileRequest(PromptKind::SaveFile, title, directory, filter);
    request.fileName = fileName;
    const QStringList files = AskFiles(request);
    return files.isEmpty() ? QString() : files.front();
}

QString Prompter::Folder(const QString& title, const QString& directory)
{
    const QStringList files = AskFiles(fileRequest(PromptKind::Folder, title, directory, QString()));
    return files.isEmpty() ? QString() : files.front();
}

Prompter& Prompter::Current()
{
    Prompter* installed = g_installed.load();
    // The pointer is loaded once, so the null test and the dereference see the same value even if
    // another thread installs in between.
    return installed ? *installed : builtIn();
}

void Prompter::Install(Prompter* prompter) { g_installed.store(prompter); }

ScopedPrompter::ScopedPrompter(Prompter& prompter) : m_previous(g_installed.load()) { Prompter::Install(&prompter); }

// Scopes must end in reverse order of their start, or an outer prompter that is already gone could
// be installed again.
ScopedPrompter::~ScopedPrompter() { Prompter::Install(m_previous); }
