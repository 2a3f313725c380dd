// The real program's batch run without a display: its files, the results of the run windows against the run handler's, its error lines and exit status.
#include "AppTestSupport.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"
#include "tests/results/tools/bmoDump.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using S = bmSession;

constexpr int kWait = 600000;

QString SamplesFolder() { return QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples"); }
QString DataFolder() { return QStringLiteral(BM_TEST_DATA_DIR); }

void Copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

struct BatchRun {
    int exitCode = -1;
    QString out;
};

// The program as a user starts it from a terminal without a display: no platform chosen,
// its settings in a home of its own, started from a folder that is none of the entries'.
BatchRun RunBatch(const QString& home, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    QDir().mkpath(home + "/config");
    QDir().mkpath(home + "/data");
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(BM_BENDMARK), arguments);
    BatchRun r;
    if (!p.waitForFinished(kWait)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringLiteral("(the batch did not end)\n") + QString::fromUtf8(p.readAll());
        return r;
    }
    r.out = QString::fromUtf8(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The session file run by the run handler alone, as a run window runs it, into `out`: its
// data file beside it, its cohorts' observations counted from the data.
void RunDirectly(const QString& sessionFile, const QString& out)
{
    bmSession s(sessionFile.toUtf8().constData());
    BmString sData;
    s.GetString(S::STR_DATA_FILE, &sData);
    const QString data = QFileInfo(sessionFile).absolutePath() + '/' + QFileInfo(QString::fromUtf8(sData.GetCString())).fileName();
    s.SetString(S::STR_DATA_FILE, data.toUtf8().constData());
    bool bVarying = false;
    s.DetermineMaximumObservations(&bVarying);
    bmCalculationHandler h(&s);
    ASSERT_TRUE(h.Verify(true)) << sessionFile.toStdString();
    bmMultiProgressTracker tracker(static_cast<int32_t>(h.GetNumCohorts()));
    ASSERT_TRUE(h.ExecuteThreaded(out.toUtf8().constData(), &tracker));
}

// The dump of an output file cut into its result blocks ("cohort 0", ..., "comparison 0",
// ...), each with its text; the lines before the first block under "head".
std::map<std::string, std::string> Blocks(const QString& file)
{
    std::map<std::string, std::string> blocks;
    std::string key = "head";
    const QString dump = QString::fromStdString(BmoDumpFile(file.toUtf8().constData()));
    static const QRegularExpression start(QStringLiteral("^(cohort|comparison) \\d+$"));
    for (const QString& line : dump.split('\n')) {
        if (start.match(line).hasMatch()) key = line.toStdString();
        blocks[key] += line.toStdString() + "\n";
    }
    return blocks;
}

// Every result block of the batch's output equals the run handler's, block by block.
void ExpectSameResultBlocks(const QString& batchOutput, const QString& directOutput)
{
    SCOPED_TRACE(batchOutput.toStdString());
    ASSERT_TRUE(QFile::exists(batchOutput));
    const auto batch = Blocks(batchOutput);
    const auto direct = Blocks(directOutput);
    ASSERT_EQ(batch.size(), direct.size());
    ASSERT_GT(batch.size(), 1u);
    for (const auto& [key, text] : direct) {
        if (key == "head") continue;
        const auto found = batch.find(key);
        ASSERT_NE(found, batch.end()) << key;
        EXPECT_EQ(found->second, text) << key;
    }
}

QStringList ExportFiles(const QString& stem)
{
    const QFileInfo info(stem);
    QStringList files;
    for (const QString& f : QDir(info.absolutePath()).entryList({info.fileName() + ".Export.*"}, QDir::Files))
        files << f.mid(info.fileName().size() + 8);  // after ".Export."
    return files;
}

// A workbook of one cohort over `rows` years (Year, Rate, Standard Error) and the session
// that reads it, named without a folder as the sessions the program writes beside their data.
QString WriteWorkbookSession(const QString& folder, int rows)
{
    const QString text = folder + "/trend.txt";
    const QString book = folder + "/trend.xlsx";
    std::string lines = "Year\tRate\tStandard Error\n";
    lxw_workbook* wb = workbook_new(book.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Year", nullptr);
    worksheet_write_string(ws, 0, 1, "Rate", nullptr);
    worksheet_write_string(ws, 0, 2, "Standard Error", nullptr);
    for (int i = 0; i < rows; ++i) {
        // A rise of 3 % a year, then a fall of 2 % a year, with a small wobble.
        const double rate = (i < rows / 2 ? 40.0 * std::pow(1.03, i) : 40.0 * std::pow(1.03, rows / 2) * std::pow(0.98, i - rows / 2)) *
                            (1.0 + 0.01 * ((i * 7) % 5 - 2));
        const double rounded = std::round(rate * 1000.0) / 1000.0;
        const double se = std::round(rounded * 20.0) / 1000.0;
        worksheet_write_number(ws, static_cast<lxw_row_t>(i + 1), 0, 1990 + i, nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(i + 1), 1, rounded, nullptr);
        worksheet_write_number(ws, static_cast<lxw_row_t>(i + 1), 2, se, nullptr);
        lines += std::to_string(1990 + i) + "\t" + QString::number(rounded, 'f', 3).toStdString() + "\t" +
                 QString::number(se, 'f', 3).toStdString() + "\n";
    }
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    app_test::WriteBytes(text, lines);
    // The session's variables come from the same table as text.
    bmSession s;
    s.SetString(S::STR_DATA_FILE, text.toUtf8().constData());
    s.SetInt(S::DELIMITER, S::DELIM_TAB);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 2);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 3);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 2);
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetString(S::STR_DATA_FILE, "trend.xlsx");
    const QString session = folder + "/trend.bms";
    s.Write(session.toUtf8().constData());
    QFile::remove(text);
    return session;
}

class BatchProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = app_test::FreshFolder();
        for (const char* sub : {"/home", "/good", "/dic", "/nodata"}) ASSERT_TRUE(QDir().mkpath(root + sub));
        // The session of the bundled sample: 16 cohorts of rates with standard errors.
        session = root + "/good/Sample.Session.bms";
        Copy(SamplesFolder() + "/Sample.Session.bms", session);
        Copy(SamplesFolder() + "/Sample.Data.txt", root + "/good/Sample.Data.txt");
        // A dictionary whose data file lies beside it, named without a folder.
        dictionary = root + "/dic/Batch_Rates.dic";
        Copy(DataFolder() + "/batch_rates.dic", dictionary);
        Copy(DataFolder() + "/batch_rates.txt", root + "/dic/batch_rates.txt");
        // The same session without its data file; the working folder holds a file of that
        // name, which must not be taken for it.
        broken = root + "/nodata/Sample.Session.bms";
        Copy(SamplesFolder() + "/Sample.Session.bms", broken);
        Copy(SamplesFolder() + "/Sample.Data.txt", root + "/home/Sample.Data.txt");
        nothing = root + "/nothing-here.bms";
    }
    QString stem(const QString& entry) const
    {
        return QFileInfo(entry).absolutePath() + '/' + QFileInfo(entry).completeBaseName();
    }
    QString list(const char* name, const QStringList& entries) const
    {
        const QString file = root + '/' + name;
        app_test::WriteBytes(file, (entries.join('\n') + '\n').toStdString());
        return file;
    }

    QString root, session, dictionary, broken, nothing;
};

}  // namespace

TEST_F(BatchProgram, ABatchOfGoodAndBrokenEntriesWritesTheGoodOnesAndEndsWithStatusOne)
{
    const BatchRun run = RunBatch(root + "/home", {"-fe", list("list.txt", {session, dictionary, broken, nothing})});
    ASSERT_EQ(run.exitCode, 1) << run.out.toStdString();

    // The good entries: the output and the batch's export tables beside each, a session
    // file for the dictionary, named after the entry with its case kept.
    const QStringList tables = {"AAPC.txt", "APC.txt", "Data.txt", "Model.Estimates.txt", "Model.Selection.txt"};
    for (const QString& entry : {session, dictionary}) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_TRUE(QFile::exists(stem(entry) + ".bmo")) << run.out.toStdString();
        QStringList found = ExportFiles(stem(entry));
        found.sort();
        EXPECT_EQ(found, tables) << run.out.toStdString();
    }
    EXPECT_TRUE(QFile::exists(root + "/dic/Batch_Rates.bms"));
    EXPECT_FALSE(QFile::exists(root + "/good/Sample.Session.bms.bms"));

    // The broken entries: what the prompter was asked, as it logs it, and no file at all.
    for (const QString& line :
         {QStringLiteral("  Warning: Data file \"") + root +
              QStringLiteral("/nodata/Sample.Data.txt\" does not exist or has been moved.\nYou will have to browse to "
                             "find it.\n"),
          QStringLiteral("  Select Input Data File: (file dialog cancelled)\n"),
          QStringLiteral("  The batch entry did not open: ") + broken + '\n',
          QStringLiteral("  The batch entry did not open: ") + nothing + '\n'})
        EXPECT_TRUE(run.out.contains(line)) << line.toStdString() << "\nin:\n" << run.out.toStdString();
    EXPECT_EQ(QDir(root + "/nodata").entryList(QDir::Files), QStringList{"Sample.Session.bms"});
    EXPECT_FALSE(QFileInfo::exists(nothing));
    EXPECT_TRUE(QDir(root).entryList({"nothing-here*"}).isEmpty());

    // The results: each output's result blocks are those of its session run by the run
    // handler alone; the batch changed only the display settings. The dictionary's session
    // is the one the batch saved.
    RunDirectly(session, root + "/direct-session.bmo");
    ExpectSameResultBlocks(stem(session) + ".bmo", root + "/direct-session.bmo");
    RunDirectly(root + "/dic/Batch_Rates.bms", root + "/direct-dictionary.bmo");
    ExpectSameResultBlocks(stem(dictionary) + ".bmo", root + "/direct-dictionary.bmo");

    // No window was shown: the offscreen platform logs every window raised.
    EXPECT_FALSE(run.out.contains(QStringLiteral("does not support raise()"))) << run.out.toStdString();

    // Only good entries: status 0. Started from a folder that holds no data file, the
    // session, which names its data file without a folder, is found unchanged: nothing asks
    // to save it and its file stays as it was.
    QFile original(SamplesFolder() + "/Sample.Session.bms");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const BatchRun good = RunBatch(root + "/elsewhere", {"-fe", list("good.txt", {session, dictionary})});
    EXPECT_EQ(good.exitCode, 0) << good.out.toStdString();
    EXPECT_FALSE(good.out.contains(QStringLiteral("has not been saved"))) << good.out.toStdString();
    QFile after(session);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original.readAll());
}

TEST_F(BatchProgram, AWorkbookSessionRunsWithItsImportRowsInTheDebugLog)
{
    const QString folder = root + "/book";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString book = WriteWorkbookSession(folder, 25);
    const BatchRun run = RunBatch(root + "/home", {"-fesx", book});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    // One line every 20 rows of the 26 (the header row counts).
    EXPECT_TRUE(run.out.contains("  Importing Excel Row 20 of 26...\n")) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/trend.bmo")) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/trend.Export.Data.txt"));
}
