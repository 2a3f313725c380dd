// Prompter: the one service through which every message box, question, file dialog and dialog is asked.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the program asks of the user, as plain data: the widget prompter shows it,
// the answering prompter records it and answers without showing anything.
enum class PromptKind { Message, OpenFile, OpenFiles, SaveFile, Folder, Dialog };

enum class PromptIcon { None, Information, Warning, Error, Question };

// Buttons and answers; several buttons are or-ed together.
enum PromptButton : int {
    PromptNone = 0,
    PromptOk = 1,
    PromptCancel = 2,
    PromptYes = 4,
    PromptNo = 8,
};

struct PromptRequest {
    PromptKind kind = PromptKind::Message;
    // "message box" for plain messages and questions, the dialog's class name for a dialog.
    QString dialog;
    QString title;
    QString text;
    // Further text a dialog shows (the error dialog's technical details, for example).
    QString detail;
    PromptIcon icon = PromptIcon::None;
    int buttons = PromptOk;
    // The answer of a prompter that answers without showing, unless a test scripts another.
    int defaultButton = PromptOk;
    // File dialogs: folder shown first, filter in "Name (*.a,*.b)|*.a;*.b|..." form,
    // proposed file name.
    QString directory;
    QString filter;
    QString fileName;
    int helpLink = -1;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box; a question is a message with several buttons. Returns the button.
    int Message(const QString& title, const QString& text, PromptIcon icon = PromptIcon::None, int buttons = PromptOk,
                int defaultButton = PromptOk);
    // File dialogs; the empty text (or list) when the user cancelled.
    QString OpenFile(const QString& title, const QString& directory, const QString& filter);
    QStringList OpenFiles(const QString& title, const QString& directory, const QString& filter);
    QString SaveFile(const QString& title, const QString& directory, const QString& filter, const QString& fileName);
    QString Folder(const QString& title, const QString& directory);

    // A dialog of the program: `show` builds, runs and destroys it on the user-interface
    // thread and returns its answer. A prompter that answers without showing never calls
    // it, so a batch run or a test never waits for a window.
    virtual int RunDialog(const PromptRequest& request, const std::function<int()>& show) = 0;
    virtual int AskButton(const PromptRequest& request) = 0;
    virtual QStringList AskFiles(const PromptRequest& request) = 0;

    // The prompter of this process: the one installed last, else an answering one that
    // writes nothing, so that nothing can block before the desktop installs its own.
    static Prompter& Current();
    // Installs a prompter (not owned); null goes back to the built-in answering one.
    static void Install(Prompter* prompter);
};

// Installs a prompter for the life of a scope (tests, batch runs).
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& prompter);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* m_previous;
};
