// The switch table, batch output names, the batch prompter's answers, version texts and log lines.
#include "AppTestSupport.h"

#include "app/bmStartup.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>

TEST(Startup, VersionAndTitle)
{
    EXPECT_EQ(CurrentVersionNumber(), 5020);
    EXPECT_EQ(ApplicationTitle(), "Bendmark Regression Program 5.0.2 - May, 2023");
}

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
        EXPECT_EQ(line.batchFile, c.batchFile);
        EXPECT_EQ(line.fileArgument, c.fileArgument);
    }
}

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
        SetLogStream(nullptr);
        std::fclose(m_file);
    }
    std::string Text() { return app_test::ReadStream(m_file); }

private:
    std::FILE* m_file;
};

} // namespace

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
    const QString longLine(5000, QChar('x'));
    GoogleTestDebug(longLine);
    SetMultiSessionExecuteInProgress(false);
    GoogleTestDebugLogActivate(false);
    EXPECT_EQ(capture.Text(), "error line\n" + std::string(5000, 'x') + "\n");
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
    error.detail = "Callpath:\nRead()-bmSession";
    bool shown = false;
    EXPECT_EQ(prompter.RunDialog(error, [&]() {
        shown = true;
        return PromptOk;
    }),
              PromptOk);
    PromptRequest open;
    open.kind = PromptKind::OpenFile;
    open.title = "Open";
    EXPECT_EQ(prompter.AskFiles(open), QStringList());
    SetMultiSessionExecuteInProgress(false);
    EXPECT_FALSE(shown);
    EXPECT_EQ(capture.Text(), "  Error: The file is damaged.\n  Callpath:\n  Read()-bmSession\n"
                              "  Open: (file dialog cancelled)\n");
}

TEST(Startup, StringToCharsIsUtf8)
{
    EXPECT_EQ(StringToChars(QString::fromUtf8("Zürich/é.bms")), "Z\xC3\xBCrich/\xC3\xA9.bms");
}
