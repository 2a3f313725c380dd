// bmStartup: version constants, the process-wide flags, the batch log lines and the command-line switches.
#pragma once

#include "platform/Prompter.h"
// The program's version: the one the session model writes into every file.
#include "session/bmSession.h"

#include <QString>
#include <QStringList>

#include <string>

inline constexpr const char* RELEASE_DATE = "May, 2023";

// 5020 for 5.0.2.0.
int CurrentVersionNumber();
// "Bendmark Regression Program 5.0.2 - May, 2023".
QString ApplicationTitle();

// Batch in progress and debug log; plain flags of the user-interface thread.
bool IsMultiSessionExecuteInProgress();
void SetMultiSessionExecuteInProgress(bool inProgress);
void GoogleTestDebugLogActivate(bool active);
bool IsGoogleTestDebugLogActive();

// A debug line: written only while both the debug log and the batch are on.
void GoogleTestDebug(const QString& text);
// An error line: written whenever a batch is in progress.
void GoogleTestException(const QString& text);
// Where the log lines go (standard output unless a test redirects them); each entry is
// written in one piece and flushed. Setting the stream starts the log's count afresh.
void SetLogStream(std::FILE* stream);
// The log is bounded, whatever a batch meets (a data file of huge labels, a message for
// each of its cohorts): an entry longer than kBatchLogEntryBytes keeps its first bytes
// (whole characters), then "…" and the line BatchLogEntryCutLine; once the log would grow
// beyond kBatchLogBytes, the line BatchLogFullLine ends it and nothing more is written.
inline constexpr size_t kBatchLogEntryBytes = 64 * 1024;
inline constexpr size_t kBatchLogBytes = 64 * 1024 * 1024;
QString BatchLogEntryCutLine(size_t characters);
QString BatchLogFullLine();

// The UTF-8 copy of a text, as the computation side takes it.
std::string StringToChars(const QString& text);

// What the command line asks for (the arguments without the program path).
struct bmCommandLine {
    bool batch = false;
    bool exportBMO = false;
    bool singleFile = false;
    bool debugLog = false;
    // The list file (-f, -fe) or session file (-fes, -fesx) of a batch.
    QString batchFile;
    // "-MULT": a second instance is allowed.
    bool allowSecondInstance = false;
    // A lone file argument of a normal start, opened as File Open would.
    QString fileArgument;
};
// Switches count only as the first of exactly two arguments and are compared exactly;
// "-MULT" as the only argument or as the second of two allows a second instance.
bmCommandLine ParseCommandLine(const QStringList& arguments);

// The names a batch entry's results are saved to: the entry's case is kept and only its
// extension, compared without regard to case, is replaced; an entry with another
// extension gets ".bmo" added, so that the output never overwrites the entry.
QString BatchSessionName(const QString& entry);
QString BatchOutputName(const QString& entry);
bool IsDictionaryEntry(const QString& entry);

// The answer a batch gives to a prompt: OK to messages, warnings and nag warnings; No to
// "Confirm" questions; Yes to "Question About Data"; Cancel to every file dialog.
int BatchAnswer(const PromptRequest& request);

// The prompter of a batch: writes every prompt as error lines (an error dialog as its
// message and call path) and answers by BatchAnswer without showing anything.
class BatchPrompter : public Prompter {
public:
    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override;
    int AskButton(const PromptRequest& request) override;
    QStringList AskFiles(const PromptRequest& request) override;
};
