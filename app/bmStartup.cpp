// Version constants, process flags, batch log lines, the switch table and the batch's answers.
#include "app/bmStartup.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

// Gates for the log: an exception line needs this flag, a debug line needs this one and
// gDebugLogActive. Outside a batch both kinds are dropped silently.
bool gMultiSessionExecuteInProgress = false;
bool gDebugLogActive = false;
// Null stands for standard output. The stream is borrowed: nothing here closes it.
std::FILE* gLogStream = nullptr;
// What the log has taken so far, and whether it has reached its limit.
size_t gLogBytes = 0;
// Once set, writeLine drops every entry, even one short enough to fit, until SetLogStream clears
// it.
bool gLogFull = false;

// Counts what it was asked to write and checks no limit itself; that is writeLine's task.
void writeBytes(const QByteArray& bytes)
{
    std::FILE* out = gLogStream ? gLogStream : stdout;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
    gLogBytes += static_cast<size_t>(bytes.size());
}

void writeLine(const QString& text)
{
    if (gLogFull) return;
    // A character takes at most three bytes in UTF-8 (four for a pair of UTF-16 units):
    // converting a few more characters than the entry keeps is enough, however long the
    // text is.
    QByteArray bytes = text.left(static_cast<qsizetype>(kBatchLogEntryBytes) + 1).toUtf8();
    // Bytes decide, not characters: 40,000 two-byte characters make 80,000 bytes and are cut,
    // though 40,000 is below 65,536.
    if (static_cast<size_t>(bytes.size()) > kBatchLogEntryBytes || text.size() > static_cast<qsizetype>(kBatchLogEntryBytes)) {
        // The cut starts at 65,536 and moves back over continuation bytes. If a three-byte
        // character begins at byte 65,535, keep ends at 65,535 and that character is left out
        // whole.
        qsizetype keep = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(kBatchLogEntryBytes));
        // Never inside a character: back to the first byte of the one that is cut.
        while (keep > 0 && keep < bytes.size() && (static_cast<unsigned char>(bytes[keep]) & 0xC0) == 0x80) --keep;
        if (keep < bytes.size()) {
            bytes.truncate(keep);
            // This ending comes on top of the kept bytes, so a cut entry is a little longer than
            // kBatchLogEntryBytes.
            bytes += "\xE2\x80\xA6\n" + BatchLogEntryCutLine(static_cast<size_t>(text.size())).toUtf8();
        }
    }
    // Added before the limit is checked, so that the line end counts too.
    bytes += '\n';
    if (gLogBytes + static_cast<size_t>(bytes.size()) > kBatchLogBytes) {
        gLogFull = true;
        // Goes straight to writeBytes, because writeLine now refuses everything; this last line
        // may therefore carry the log slightly past kBatchLogBytes.
        writeBytes(BatchLogFullLine().toUtf8() + '\n');
        return;
    }
    // One write of the whole entry, so that entries of the log never mix.
    writeBytes(bytes);
}

// The extension of the entry, compared without regard to case.
bool hasExtension(const QString& entry, const char* extension)
{
    // A name that is nothing but the extension, such as "data/.dic", does not count, as no base
    // name would remain.
    return entry.endsWith(QLatin1String(extension), Qt::CaseInsensitive) &&
           !QFileInfo(entry).completeBaseName().isEmpty();
}

} // namespace

int CurrentVersionNumber()
{
    // Each part after the first must stay below 10, or it runs into the next place: a minor number
    // of 12 would count the same as major 1 with minor 2.
    return PRIMARY_VERSION_NUM * 1000 + MAJOR_VERSION_NUM * 100 + MINOR_VERSION_NUM * 10 + UPDATE_VERSION_NUM;
}

QString ApplicationTitle()
{
    QString version = QString::fromLatin1(PROGRAM_VERSION);
    version.remove(QLatin1Char('V'));
    return QStringLiteral("Bendmark Regression Program ") + version + QStringLiteral(" - ") +
           QString::fromLatin1(RELEASE_DATE);
}

bool IsMultiSessionExecuteInProgress() { return gMultiSessionExecuteInProgress; }
void SetMultiSessionExecuteInProgress(bool inProgress) { gMultiSessionExecuteInProgress = inProgress; }
void GoogleTestDebugLogActivate(bool active) { gDebugLogActive = active; }
bool IsGoogleTestDebugLogActive() { return gDebugLogActive; }

void GoogleTestDebug(const QString& text)
{
    if (gDebugLogActive && gMultiSessionExecuteInProgress) writeLine(text);
}

void GoogleTestException(const QString& text)
{
    if (gMultiSessionExecuteInProgress) writeLine(text);
}

void SetLogStream(std::FILE* stream)
{
    // The caller keeps the stream open for as long as it is set here; null returns the log to
    // standard output.
    gLogStream = stream;
    gLogBytes = 0;
    gLogFull = false;
}

QString BatchLogEntryCutLine(size_t characters)
{
    return QStringLiteral("  (The entry above was cut: it holds %1 characters; the log keeps the first %2 bytes of "
                          "each entry.)")
        .arg(static_cast<qulonglong>(characters))
        .arg(static_cast<qulonglong>(kBatchLogEntryBytes));
}

QString BatchLogFullLine()
{
    return QStringLiteral("  The log has reached its limit of %1 bytes: the lines that follow are left out; the exit "
                          "status still tells whether every entry succeeded.")
        .arg(static_cast<qulonglong>(kBatchLogBytes));
}

std::string StringToChars(const QString& text) { return text.toUtf8().toStdString(); }

bmCommandLine ParseCommandLine(const QStringList& arguments)
{
    bmCommandLine line;
    const QString multi = QStringLiteral("-MULT");
    // Tested before the lone file argument, which would otherwise take "-MULT" as a file name. It
    // also goes before the switches: "-f" followed by "-MULT" starts no batch.
    if ((arguments.size() == 1 && arguments[0] == multi) || (arguments.size() == 2 && arguments[1] == multi)) {
        line.allowSecondInstance = true;
        return line;
    }
    if (arguments.size() == 1) {
        line.fileArgument = arguments[0];
        return line;
    }
    // No arguments, or more than two, give the defaults: a normal start without a file.
    if (arguments.size() != 2) return line;
    struct Switch {
        const char* name;
        bool exportBMO, singleFile, debugLog;
    };
    static const Switch kSwitches[] = {
        {"-f", false, false, false},
        {"-fe", true, false, false},
        {"-fes", true, true, false},
        {"-fesx", true, true, true},
    };
    // The names differ, so at most one row matches; an unknown first argument leaves the defaults.
    for (const Switch& s : kSwitches) {
        if (arguments[0] == QLatin1String(s.name)) {
            line.batch = true;
            line.exportBMO = s.exportBMO;
            line.singleFile = s.singleFile;
            line.debugLog = s.debugLog;
            line.batchFile = arguments[1];
        }
    }
    return line;
}

bool IsDictionaryEntry(const QString& entry) { return hasExtension(entry, ".dic"); }

QString BatchSessionName(const QString& entry)
{
    // Both extensions are four characters long, hence the 4: "Run.DIC" becomes "Run.bms", while
    // "run.txt" becomes "run.txt.bms".
    if (hasExtension(entry, ".dic") || hasExtension(entry, ".bms")) return entry.left(entry.size() - 4) + ".bms";
    return entry + QStringLiteral(".bms");
}

QString BatchOutputName(const QString& entry)
{
    if (hasExtension(entry, ".dic") || hasExtension(entry, ".bms")) return entry.left(entry.size() - 4) + ".bmo";
    return entry + QStringLiteral(".bmo");
}

int BatchAnswer(const PromptRequest& request)
{
    // File dialogs are settled by kind first, whatever their title or buttons.
    switch (request.kind) {
    case PromptKind::OpenFile:
    case PromptKind::OpenFiles:
    case PromptKind::SaveFile:
    case PromptKind::Folder: return PromptCancel;
    default: break;
    }
    // The titles are compared exactly, so rewording one at its prompt changes the batch's answer.
    // A "Confirm" that offers no No button falls through to OK, then to the default button.
    if (request.title == QLatin1String("Confirm") && (request.buttons & PromptNo)) return PromptNo;
    if (request.title == QLatin1String("Question About Data") && (request.buttons & PromptYes)) return PromptYes;
    if (request.buttons & PromptOk) return PromptOk;
    return request.defaultButton;
}

// The callback that would show the dialog is left unnamed and never called, so a batch does not
// wait for a user.
int BatchPrompter::RunDialog(const PromptRequest& request, const std::function<int()>&)
{
    if (request.dialog == QLatin1String("dlgException")) {
        GoogleTestException(QStringLiteral("  ") + request.title + QStringLiteral(": ") + request.text);
        // Each line of the detail becomes an entry of its own, with its own size limit; blank
        // lines are skipped.
        for (const QString& line : request.detail.split('\n', Qt::SkipEmptyParts))
            GoogleTestException(QStringLiteral("  ") + line);
    } else {
        GoogleTestException(QStringLiteral("  ") + request.title + QStringLiteral(": ") + request.text);
    }
    return BatchAnswer(request);
}

int BatchPrompter::AskButton(const PromptRequest& request)
{
    GoogleTestException(QStringLiteral("  ") + request.title + QStringLiteral(": ") + request.text);
    return BatchAnswer(request);
}

QStringList BatchPrompter::AskFiles(const PromptRequest& request)
{
    // The empty list is the file dialog's counterpart of PromptCancel.
    GoogleTestException(QStringLiteral("  ") + request.title + QStringLiteral(": (file dialog cancelled)"));
    return {};
}
