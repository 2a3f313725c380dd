// The session and output windows as the per-file window and the batch drive them: what each reports, where their errors go, which files the output's batch save writes.
#include "AppTestSupport.h"

#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/bmOutputWindowContent.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/session/bmSessionWindowContent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// The shell of a batch: its error lines are kept.
class RecordingShell : public bmRunShell {
public:
    RecordingShell() { bmRunShell::Install(this); }
    ~RecordingShell() override { bmRunShell::Install(nullptr); }
    bool IsBatch() const override { return true; }
    void WriteErrorLine(const QString& line) override { lines << line; }
    QStringList lines;
};

QString AllAsked(const AnsweringPrompter& prompter)
{
    QString s;
    for (const PromptRequest& r : prompter.Asked()) s += r.title + ": " + r.text + "\n" + r.detail + "\n";
    return s;
}

class Contents : public ::testing::Test {
protected:
    QString Copy(const QString& fixture, const QString& name)
    {
        const QString target = folder + '/' + name;
        EXPECT_TRUE(QFile::copy(QStringLiteral(BM_TEST_DATA_DIR "/") + fixture, target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    QString folder = app_test::FreshFolder();
    AnsweringPrompter prompter;
    ScopedPrompter scoped{prompter};
    RecordingShell shell;
};

} // namespace

TEST_F(Contents, ASessionThatCannotOpenReportsFalseAfterItsLoadErrors)
{
    bmSessionWindowContent content(0, nullptr);
    EXPECT_FALSE(content.SetupSession(folder + "/none.bms", 1.0));
    const QString asked = AllAsked(prompter);
    EXPECT_TRUE(asked.contains("File " + folder + "/none.bms does not exist./n")) << asked.toStdString();
}

TEST_F(Contents, ASilentExecuteThatRaisesShowsTheErrorAndStartsNoRun)
{
    const QString dictionary = Copy("batch_rates.dic", "rates.dic");
    // The third year of the data is no number: the cohorts cannot be built.
    QFile in(QStringLiteral(BM_TEST_DATA_DIR "/batch_rates.txt"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = in.readAll().split('\n');
    lines[3].replace("0\t2\t", "0\tabc\t");
    app_test::WriteBytes(folder + "/batch_rates.txt", lines.join('\n').toStdString());

    bmSessionWindowContent content(0, nullptr);
    ASSERT_TRUE(content.SetupSession(dictionary, 1.0)) << AllAsked(prompter).toStdString();
    prompter.Clear();
    EXPECT_FALSE(content.Execute(true));
    const QString asked = AllAsked(prompter);
    EXPECT_TRUE(asked.contains("Your data file contains the following errors:")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("Execute() of bmSessionWindowContent")) << asked.toStdString();
    // Nothing runs, so the window may close once the dictionary's session need not be saved.
    prompter.ScriptButton(PromptNo);
    EXPECT_TRUE(content.CloseAttempt());
}

TEST_F(Contents, TheSilentSaveOfASessionWritesTheSessionTheWindowHolds)
{
    const QString dictionary = Copy("batch_rates.dic", "rates.dic");
    Copy("batch_rates.txt", "batch_rates.txt");
    bmSessionWindowContent content(0, nullptr);
    ASSERT_TRUE(content.SetupSession(dictionary, 1.0));
    ASSERT_TRUE(content.SaveAsSilent(folder + "/rates.bms"));
    bmSession saved((folder + "/rates.bms").toUtf8().constData());
    BmString data;
    saved.GetString(bmSession::STR_DATA_FILE, &data);
    EXPECT_EQ(std::string(data.GetCString()), (folder + "/batch_rates.txt").toStdString());
    EXPECT_EQ(saved.GetNumByVars(), 1);
    EXPECT_EQ(saved.GetBMVarPosition(bmSession::VAR_INDEPENDENT), 2);
}

TEST_F(Contents, TheBatchSaveOfAnOutputIsTrueOnlyWhenEveryFileWasWritten)
{
    struct Case {
        const char* what;
        bool exportAll;
        // Prepares the folder; the saved output's name.
        std::function<QString(const QString& folder)> arrange;
        bool result;
        bool outputWritten;
        QStringList exports;  // the export files written
        const char* errorLine;  // the start of the error line expected, null for none
    };
    const QStringList all = {"AAPC.txt", "APC.txt", "Data.txt", "Model.Estimates.txt", "Model.Selection.txt"};
    const Case cases[] = {
        {"saved and exported", true, [](const QString& f) { return f + "/res.bmo"; }, true, true, all, nullptr},
        {"saved without export", false, [](const QString& f) { return f + "/res.bmo"; }, true, true, {}, nullptr},
        // A folder where the data table's file belongs: that table fails, the others are written.
        {"one table cannot be written", true,
         [](const QString& f) {
             QDir().mkpath(f + "/res.Export.Data.txt");
             return f + "/res.bmo";
         },
         false, true, {"AAPC.txt", "APC.txt", "Model.Estimates.txt", "Model.Selection.txt"},
         "  ExportSilent - Exception: "},
        // The output must never replace the session it came from.
        {"over the session file", true, [](const QString& f) { return f + "/s.bms"; }, false, false, {},
         "  The output file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString f = app_test::FreshFolder();
        shell.lines.clear();
        const QString run = QString::fromStdString(bm_fixture::WriteFixture(bm_fixture::Kind::Permutation, f.toStdString()));
        app_test::WriteBytes(f + "/s.bms", "the session");
        const QString target = c.arrange(f);
        bool result = false;
        {
            bmOutputWindowContent content(0, nullptr);
            ASSERT_TRUE(content.Setup(run, true, f + "/s.bms", 1.0));
            result = content.SaveAsSilent(target, c.exportAll);
        }
        EXPECT_EQ(result, c.result) << shell.lines.join('\n').toStdString();
        EXPECT_EQ(QFileInfo(target).suffix() == "bmo" && QFile::exists(target), c.outputWritten);
        if (c.outputWritten) {
            // The batch's display settings went into the saved file.
            bmCalcHandler saved(target.toUtf8().constData(), nullptr);
            EXPECT_EQ(saved.GetOutputDisplayOptions()->GetInt(OutputDisplayOptions::DATA_Y_PREC), 9);
        }
        QStringList written;
        for (const QString& e : QDir(f).entryList({"*.Export.*"}, QDir::Files)) written << e.mid(e.indexOf(".Export.") + 8);
        written.sort();
        EXPECT_EQ(written, c.exports);
        if (c.errorLine == nullptr) {
            EXPECT_TRUE(shell.lines.isEmpty()) << shell.lines.join('\n').toStdString();
        } else {
            ASSERT_FALSE(shell.lines.isEmpty());
            EXPECT_TRUE(shell.lines.front().startsWith(c.errorLine)) << shell.lines.join('\n').toStdString();
        }
        // The session file is as it was.
        EXPECT_EQ(app_test::ReadBytes(f + "/s.bms"), "the session");
    }
}
