// The switch table, batch output names, the batch prompter's answers, version texts and log lines.
#include "AppTestSupport.h"

#include "app/bmStartup.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>

// Compares the start-up helpers with fixed results: whole strings for the version and title, and
// tables of inputs for the command line, output names and prompter answers, where SCOPED_TRACE
// names the failing row. The log and prompter tests work on state shared by the process: the log
// stream, the batch flag and the debug flag. They set these flags, write through the log functions
// or a BatchPrompter, read the text back through LogCapture, and clear the batch flag at the end
// so that later tests start outside a batch.
TEST(Startup, VersionAndTitle)
{
    EXPECT_EQ(CurrentVersionNumber(), 5020);
    EXPECT_EQ(ApplicationTitle(), "Bendmark Regression Program 5.0.2 - May, 2023");
}

// The number of arguments decides first. One argument is either "-MULT" or a file to open, so
// "-mult" counts as a file name; two can form a switch and its file; three give neither, even when
// they begin with a valid pair. The switches build on each other: "-fe" adds the export to "-f",
// "-fes" the single file, "-fesx" the debug log.
TEST(Startup, SwitchTable)
{
    struct Case {
        QStringList args;
        bool batch, exportBMO, singleFile, debugLog, multi;
        QString batchFile, fileArgument;
    };
    const Case cases[] = {
        {{}, false, false, false, false, false, "", ""},
        {{"-MULT"}, false, false, false, false, true, "", ""},
        {{"session.bms"}, false, false, false, false, false, "", "session.bms"},
        {{"-f", "list.txt"}, true, false, false, false, false, "list.txt", ""},
        {{"-fe", "list.txt"}, true, true, false, false, false, "list.txt", ""},
        {{"-fes", "s.bms"}, true, true, true, false, false, "s.bms", ""},
        {{"-fesx", "s.bms"}, true, true, true, true, false, "s.bms", ""},
        // "-MULT" second: a second instance, and the first argument is not a switch then.
        {{"-f", "-MULT"}, false, false, false, false, true, "", ""},
        {{"x.bms", "-MULT"}, false, false, false, false, true, "", ""},
        // "-MULT" first of two is an ordinary pair: a normal start.
        {{"-MULT", "-f"}, false, false, false, false, false, "", ""},
        // Exact, case-sensitive comparison.
        {{"-F", "list.txt"}, false, false, false, false, false, "", ""},
        {{"-fesX", "s.bms"}, false, false, false, false, false, "", ""},
        {{"-mult"}, false, false, false, false, false, "", "-mult"},
        // A switch counts only in a two-argument command line.
        {{"-f", "list.txt", "more"}, false, false, false, false, false, "", ""},
        {{"-fes", "a.bms", "-MULT"}, false, false, false, false, false, "", ""},
        {{"a", "b"}, false, false, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const bmCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.batch, c.batch);
        EXPECT_EQ(line.exportBMO, c.exportBMO);
        EXPECT_EQ(line.singleFile, c.singleFile);
        EXPECT_EQ(line.debugLog, c.debugLog);
        EXPECT_EQ(line.allowSecondInstance, c.multi);
        // At most one of these two names is filled in a row, and a pair that is no switch, such as
        // "a" and "b", leaves both empty.
        EXPECT_EQ(line.batchFile, c.batchFile);
        EXPECT_EQ(line.fileArgument, c.fileArgument);
    }
}

// The extension is matched without regard to case and written back in lower case, while the rest
// of the path keeps its case: "/Data/Run.BMS" gives "/Data/Run.bms" and "/Data/Run.bmo".
TEST(Startup, BatchOutputNamesKeepTheEntryAndReplaceOnlyItsExtension)
{
    struct Case {
        QString entry, session, output;
        bool dictionary;
    };
    const Case cases[] = {
        {"/Data/Run.BMS", "/Data/Run.bms", "/Data/Run.bmo", false},
        {"/data/rates.dic", "/data/rates.bms", "/data/rates.bmo", true},
        {"/data/Rates.DIC", "/data/Rates.bms", "/data/Rates.bmo", true},
        // ".dic" inside the path is no extension.
        {"/a.dic.folder/x.bms", "/a.dic.folder/x.bms", "/a.dic.folder/x.bmo", false},
        // Another extension: ".bmo" is added, never over the entry itself.
        {"/data/x.txt", "/data/x.txt.bms", "/data/x.txt.bmo", false},
        {"/data/out.bmo", "/data/out.bmo.bms", "/data/out.bmo.bmo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(BatchSessionName(c.entry), c.session);
        EXPECT_EQ(BatchOutputName(c.entry), c.output);
        EXPECT_EQ(IsDictionaryEntry(c.entry), c.dictionary);
        // An output equal to its entry would overwrite the batch's own input, so this must hold
        // for each row, also for an entry that already ends in ".bmo".
        EXPECT_NE(BatchOutputName(c.entry), c.entry);
    }
}

TEST(Startup, BatchAnswersAsATable)
{
    struct Case {
        PromptKind kind;
        QString title;
        int buttons;
        int defaultButton;
        int answer;
    };
    // Several rows have a default button that differs from the answer, which shows that the
    // default is not simply returned: "Note!" defaults to Cancel and gets OK, "Confirm" defaults
    // to Yes and gets No. The file and folder requests get Cancel although they offer only OK.
    const Case cases[] = {
        {PromptKind::Message, "Warning", PromptOk, PromptOk, PromptOk},
        {PromptKind::Message, "Note!", PromptOk | PromptCancel, PromptCancel, PromptOk},
        {PromptKind::Dialog, "Warning", PromptOk | PromptCancel, PromptCancel, PromptOk}, // nag warning
        {PromptKind::Message, "Confirm", PromptYes | PromptNo | PromptCancel, PromptYes, PromptNo},
        {PromptKind::Message, "Question About Data", PromptYes | PromptNo, PromptNo, PromptYes},
        {PromptKind::OpenFile, "Open", PromptOk, PromptOk, PromptCancel},
        {PromptKind::OpenFiles, "Open", PromptOk, PromptOk, PromptCancel},
        {PromptKind::SaveFile, "Save As", PromptOk, PromptOk, PromptCancel},
        {PromptKind::Folder, "Folder", PromptOk, PromptOk, PromptCancel},
        {PromptKind::Message, "Other", PromptYes | PromptNo, PromptNo, PromptNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        PromptRequest request;
        request.kind = c.kind;
        request.title = c.title;
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(BatchAnswer(request), c.answer);
    }
}

namespace {

// Captures the log lines of a scope.
class LogCapture {
public:
    LogCapture() : m_file(std::tmpfile()) { SetLogStream(m_file); }
    ~LogCapture()
    {
        // The log must let go of the stream before it is closed, or a later log line would write
        // to a closed file.
        SetLogStream(nullptr);
        std::fclose(m_file);
    }
    // Can be called more than once in a scope; the limit test reads again after a further write to
    // see that the text has not grown.
    std::string Text() { return app_test::ReadStream(m_file); }

private:
    std::FILE* m_file;
};

} // namespace

// A debug line needs both the batch flag and the debug flag, an exception line only the batch
// flag. Each call that must stay silent has its own text, so a wrong line in the result shows
// which condition failed.
TEST(Startup, LogLinesFollowTheFlagsAndAreWrittenWhole)
{
    LogCapture capture;
    SetMultiSessionExecuteInProgress(false);
    GoogleTestDebugLogActivate(true);
    GoogleTestDebug("not in a batch");
    GoogleTestException("not in a batch");
    SetMultiSessionExecuteInProgress(true);
    GoogleTestDebugLogActivate(false);
    GoogleTestDebug("no debug log");
    GoogleTestException("error line");
    GoogleTestDebugLogActivate(true);
    // A line of 5000 characters shows that a long entry is neither cut nor wrapped while it stays
    // below the entry limit.
    const QString longLine(5000, QChar('x'));
    GoogleTestDebug(longLine);
    SetMultiSessionExecuteInProgress(false);
    GoogleTestDebugLogActivate(false);
    EXPECT_EQ(capture.Text(), "error line\n" + std::string(5000, 'x') + "\n");
}

// The log is bounded: a long entry keeps its first 64 KiB in whole characters and says it
// was cut; an entry as long as the limit is written whole; once the log would pass 64 MiB
// one line says so and nothing more is written.
TEST(Startup, TheLogCutsLongEntriesAndStopsAtItsLimit)
{
    // Outside a batch GoogleTestException writes nothing, so both blocks below depend on this
    // flag.
    SetMultiSessionExecuteInProgress(true);
    const size_t kEntry = 64 * 1024;
    const std::string cutLine = "  (The entry above was cut: it holds %1 characters; the log keeps the first 65536 "
                                "bytes of each entry.)\n";
    // The notice counts characters, not bytes: 32768 two-byte letters and a "b" are 65537 bytes
    // but are reported as 32769.
    const auto cut = [&](size_t characters) {
        std::string line = cutLine;
        line.replace(line.find("%1"), 2, std::to_string(characters));
        return line;
    };
    {
        LogCapture capture;
        struct Case {
            const char* what;
            QString entry;
            std::string expected;
        };
        // "é" takes two bytes: 32768 of them fill the entry exactly; one more character
        // than fits is cut before it, never inside it.
        const Case cases[] = {
            {"as long as the limit", QString(static_cast<qsizetype>(kEntry), QChar('a')), std::string(kEntry, 'a') + "\n"},
            {"ten megabytes of a label", QString(10 << 20, QChar('L')),
             std::string(kEntry, 'L') + "\xE2\x80\xA6\n" + cut(10u << 20)},
            {"two-byte characters", QString(32768, QChar(0xE9)) + QStringLiteral("b"),
             [] {
                 // 32768 letters of two bytes make exactly 65536 bytes, so the "b" after them is
                 // what gets cut.
                 std::string s;
                 for (int i = 0; i < 32768; ++i) s += "\xC3\xA9";
                 return s;
             }() + "\xE2\x80\xA6\n" + cut(32769)},
            {"a two-byte character across the limit", QStringLiteral("a") + QString(32768, QChar(0xE9)),
             [] {
                 // The "a" and 32767 letters take 65535 bytes. The next letter would need bytes
                 // 65536 and 65537, so it is dropped whole and the kept text ends one byte short
                 // of the limit.
                 std::string s = "a";
                 for (int i = 0; i < 32767; ++i) s += "\xC3\xA9";
                 return s;
             }() + "\xE2\x80\xA6\n" + cut(32769)},
        };
        // The capture keeps the text of all rows, so the expected text grows with each one.
        std::string expected;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            GoogleTestException(c.entry);
            expected += c.expected;
        }
        EXPECT_EQ(capture.Text(), expected);
    }
    {
        // A new capture also starts the byte count anew: 1118 entries leave 27,746 bytes free,
        // less than the entries of the block above took, so a count carried over would stop the
        // log earlier.
        LogCapture capture;
        const QString entry(60000, QChar('e'));
        // 1118 entries of 60001 bytes fill 67,081,118 bytes; the next would pass 67,108,864.
        for (int i = 0; i < 1120; ++i) GoogleTestException(entry);
        // Of the 1120 entries the 1119th brings the notice and the 1120th adds nothing, so the
        // notice must appear once.
        const std::string text = capture.Text();
        const std::string full = "  The log has reached its limit of 67108864 bytes: the lines that follow are left "
                                 "out; the exit status still tells whether every entry succeeded.\n";
        EXPECT_EQ(text.size(), 1118u * 60001u + full.size());
        EXPECT_EQ(text.substr(1118u * 60001u), full);
        GoogleTestException("later");
        EXPECT_EQ(capture.Text().size(), text.size());
    }
    SetMultiSessionExecuteInProgress(false);
}

TEST(Startup, BatchPrompterWritesTheErrorDialogsMessageAndCallPath)
{
    LogCapture capture;
    SetMultiSessionExecuteInProgress(true);
    BatchPrompter prompter;
    PromptRequest error;
    error.kind = PromptKind::Dialog;
    error.dialog = "dlgException";
    error.title = "Error";
    error.text = "The file is damaged.";
    // The detail has two lines, and the log indents each by two blanks like the message.
    error.detail = "Callpath:\nRead()-bmSession";
    // Turns true only if the prompter calls the function that would show the dialog, which in a
    // batch nobody could close.
    bool shown = false;
    EXPECT_EQ(prompter.RunDialog(error, [&]() {
        shown = true;
        return PromptOk;
    }),
              PromptOk);
    PromptRequest open;
    open.kind = PromptKind::OpenFile;
    open.title = "Open";
    // An empty list stands for a cancelled file dialog, and the log records the cancellation under
    // the request's title.
    EXPECT_EQ(prompter.AskFiles(open), QStringList());
    SetMultiSessionExecuteInProgress(false);
    EXPECT_FALSE(shown);
    EXPECT_EQ(capture.Text(), "  Error: The file is damaged.\n  Callpath:\n  Read()-bmSession\n"
                              "  Open: (file dialog cancelled)\n");
}

// The expected bytes are spelled out so that the result does not depend on the encoding of the
// source: "ü" is C3 BC and "é" is C3 A9, while the plain letters stay single bytes.
TEST(Startup, StringToCharsIsUtf8)
{
    EXPECT_EQ(StringToChars(QString::fromUtf8("Zürich/é.bms")), "Z\xC3\xBCrich/\xC3\xA9.bms");
}
