// The real program's batch run without a display: its files, the results of the run windows against the run handler's, its error lines and exit status.
#include "AppTestSupport.h"
#include "BatchRunSupport.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"
#include "tests/results/tools/bmoDump.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using S = bmSession;

// Beyond the settings file, below the dictionary's session and output files.
constexpr rlim_t kFileSizeLimit = 4096;

QString SamplesFolder() { return QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples"); }
QString DataFolder() { return QStringLiteral(BM_TEST_DATA_DIR); }

void Copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

using app_test::BatchEnvironment;
using app_test::BatchRun;
using app_test::BatchStart;
using app_test::kWait;
using app_test::RunBatch;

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

// Entries the batch cannot run: an intact and a damaged output file (kind 2, nothing to
// execute) and a damaged session file. Each fails with its own log line, leaves its file
// as it was, and the next entry runs; before, an output file's window was never closed and
// the batch waited for ever.
TEST_F(BatchProgram, OutputFilesAndADamagedSessionFailWithALogLineAndTheNextEntryRuns)
{
    ASSERT_TRUE(QDir().mkpath(root + "/out"));
    const QString intact = root + "/out/Intact.bmo";
    RunDirectly(session, intact);
    const QString damagedOutput = root + "/out/Damaged.bmo";
    app_test::WriteBytes(damagedOutput, app_test::ReadBytes(intact).substr(0, 300));
    const QString damagedSession = root + "/out/Damaged.bms";
    app_test::WriteBytes(damagedSession, app_test::ReadBytes(session).substr(0, 200));
    const std::string intactBytes = app_test::ReadBytes(intact);

    BatchStart start;
    start.waitMs = 180000;
    const BatchRun run =
        RunBatch(root + "/home", {"-fe", list("list.txt", {intact, damagedOutput, damagedSession, dictionary})}, start);
    ASSERT_EQ(run.exitCode, 1) << run.out.toStdString();
    for (const QString& line :
         {QStringLiteral("  The batch entry is of a kind the batch cannot run: ") + intact + '\n',
          QStringLiteral("  The batch entry is of a kind the batch cannot run: ") + damagedOutput + '\n',
          // The session reader's own reason, not only that the file cannot be opened.
          QStringLiteral("\"") + damagedSession + QStringLiteral("\" is a damaged or incomplete session file"),
          QStringLiteral("  The batch entry did not open: ") + damagedSession + '\n'})
        EXPECT_TRUE(run.out.contains(line)) << line.toStdString() << "\nin:\n" << run.out.toStdString();
    // The last entry ran: its output and exports.
    EXPECT_TRUE(QFile::exists(stem(dictionary) + ".bmo")) << run.out.toStdString();
    EXPECT_FALSE(ExportFiles(stem(dictionary)).isEmpty());
    // The entries that could not run are as they were, with nothing beside them.
    EXPECT_EQ(app_test::ReadBytes(intact), intactBytes);
    QStringList left = QDir(root + "/out").entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"Damaged.bmo", "Damaged.bms", "Intact.bmo"}));
}

// "cd d && bendmark -fes sub/x" writes the output and every export into d/sub, and a file
// of an export's name in d/sub/sub stays as it was.
TEST_F(BatchProgram, ARelativeEntryExportsBesideItsOutputNotIntoADoubledFolder)
{
    const QString folder = root + "/rel";
    ASSERT_TRUE(QDir().mkpath(folder + "/sub/sub"));
    Copy(DataFolder() + "/batch_rates.dic", folder + "/sub/Batch_Rates.dic");
    Copy(DataFolder() + "/batch_rates.txt", folder + "/sub/batch_rates.txt");
    const QString sentinel = folder + "/sub/sub/Batch_Rates.Export.Data.txt";
    app_test::WriteBytes(sentinel, "a file of the user's");

    BatchStart start;
    start.workingFolder = folder;
    const BatchRun run = RunBatch(root + "/home", {"-fes", "sub/Batch_Rates.dic"}, start);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/sub/Batch_Rates.bms"));
    EXPECT_TRUE(QFile::exists(folder + "/sub/Batch_Rates.bmo"));
    QStringList tables = ExportFiles(folder + "/sub/Batch_Rates");
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"AAPC.txt", "APC.txt", "Data.txt", "Model.Estimates.txt", "Model.Selection.txt"}))
        << run.out.toStdString();
    EXPECT_EQ(app_test::ReadBytes(sentinel), "a file of the user's");
    EXPECT_EQ(QDir(folder + "/sub/sub").entryList(QDir::Files | QDir::Hidden), QStringList{"Batch_Rates.Export.Data.txt"});
}

// The run's own copy of the workbook's text cannot be made when the run starts (a full
// disk): the entry fails, the batch goes on with the next one and ends with status 1;
// before, the session window's open-run count was never released and the batch looped.
TEST_F(BatchProgram, AWorkbookThatCannotBeCopiedAtRunStartFailsItsEntryAndTheNextRuns)
{
    const QString folder = root + "/book";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString book = WriteWorkbookSession(folder, 25);
    BatchStart start;
    start.waitMs = 180000;
    start.env = {{"LD_PRELOAD", BM_NOSPACE_SHIM}, {"BM_TEST_NOSPACE", "bendmark_*.txt"}};
    const BatchRun run = RunBatch(root + "/home", {"-f", list("list.txt", {book, dictionary})}, start);
    ASSERT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("A temporary file cannot be created in the folder")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Job-1: Job Terminated!")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("  The run of the batch entry was cancelled or failed: ") + book))
        << run.out.toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/trend.bmo"));
    EXPECT_TRUE(QFile::exists(stem(dictionary) + ".bmo")) << run.out.toStdString();
}

// Under a file-size limit the program is not ended by the signal: the write that passes
// the limit fails, the entry fails with the reason, and the old output stays intact.
TEST_F(BatchProgram, AFileSizeLimitFailsTheSaveWithItsReasonAndKeepsTheOldFiles)
{
    const QString old = root + "/dic/Batch_Rates.bmo";
    app_test::WriteBytes(old, "the output of an earlier run");
    BatchStart start;
    start.childSetup = [] {
        const struct rlimit limit = {kFileSizeLimit, kFileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const BatchRun run = RunBatch(root + "/home", {"-fes", dictionary}, start);
    ASSERT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("File too large")) << run.out.toStdString();
    EXPECT_EQ(app_test::ReadBytes(old), "the output of an earlier run");
    EXPECT_TRUE(ExportFiles(stem(dictionary)).isEmpty());
}

// Exports on a full disk: the output was saved, and the log says that the export failed
// and which file, not that the output was not saved.
TEST_F(BatchProgram, AFullDiskDuringTheExportNamesWhatFailed)
{
    BatchStart start;
    start.env = {{"LD_PRELOAD", BM_NOSPACE_SHIM}, {"BM_TEST_NOSPACE", ".*.Export.*"}};
    const BatchRun run = RunBatch(root + "/home", {"-fes", dictionary}, start);
    ASSERT_EQ(run.exitCode, 1) << run.out.toStdString();
    const QString output = stem(dictionary) + ".bmo";
    EXPECT_TRUE(QFile::exists(output));
    EXPECT_TRUE(run.out.contains(QStringLiteral("  The output of the batch entry was saved to ") + output +
                                 QStringLiteral(", but its export failed: ") + dictionary))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("The output of the batch entry was not saved")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(stem(dictionary) + ".Export.")) << run.out.toStdString();
    EXPECT_TRUE(ExportFiles(stem(dictionary)).isEmpty());
}

namespace {

// Field 22 of /proc/<pid>/stat and the boot id, read here on their own, for a marker as the
// program writes it.
QString ProcessMarker(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QString start = QStringLiteral("1");
    if (stat.open(QIODevice::ReadOnly)) {
        const QString line = QString::fromLatin1(stat.readAll());
        const QStringList fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 19) start = fields[19];
    }
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QString id;
    if (boot.open(QIODevice::ReadOnly)) id = QString::fromLatin1(boot.readAll()).trimmed();
    return QStringLiteral("bendmark process %1 %2 %3\n").arg(pid).arg(start, id);
}

} // namespace

// The start-up sweep removed user files whose names merely looked like its temporaries, in
// the temporary folder, beside a session and in a folder only named in the recent files.
// Now a start and a save leave every such file; what a killed process of the program left in
// its own folder goes, and what a running one made stays.
TEST_F(BatchProgram, AStartAndASaveLeaveEveryLookAlikeFileAndRemoveOnlyAKilledProcesssFiles)
{
    const QString recent = root + "/recent";
    const QString tmp = root + "/home/tmp";
    ASSERT_TRUE(QDir().mkpath(recent));
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_TRUE(QDir().mkpath(root + "/home/config/Zorvel/Bendmark"));
    app_test::WriteBytes(root + "/home/config/Zorvel/Bendmark/Settings.ini",
                         ("[MRU List]\r\nNumber MRUs=1\r\nMRU File 1=" + recent + "/Recent.bmo\r\n").toStdString());
    const QString sessionFolder = QFileInfo(session).absolutePath();
    struct Case {
        QString folder;
        const char* name;
    } cases[] = {
        {tmp, "bendmark_report.txt"},      {tmp, "bendmark_output.bmo"},   {tmp, "bendmark_a1B2c3.bmo"},
        {tmp, "bendmark_d4E5f6.txt"},      {tmp, "bm-AbCd1234"},           {sessionFolder, ".Sample.Session.bms.20261216"},
        {sessionFolder, ".Sample.Session.bmo.original"}, {sessionFolder, ".Sample.Session.bmo.AbCd1234"},
        {sessionFolder, "bendmark_output.bmo"},          {recent, ".Recent.bmo.20261216"},
        {recent, ".Recent.bmo.original"},  {recent, ".Settings.ini.abcdEFGH"}, {recent, ".x.Export.Data.txt.Zz99Yy88"},
    };
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-2);
    for (const Case& c : cases) {
        const QString path = c.folder + '/' + c.name;
        app_test::WriteBytes(path, "a user's file");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    // The program's own folder: one process folder of a process that has ended, one of this
    // (running) test process.
    const QString own = tmp + QStringLiteral("/bendmark-temp-%1").arg(::getuid());
    ASSERT_TRUE(QDir().mkpath(own + "/run-killed"));
    ASSERT_TRUE(QDir().mkpath(own + "/run-running"));
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const pid_t endedPid = ::fork();
    if (endedPid == 0) ::_exit(0);
    int endedStatus = 0;
    ::waitpid(endedPid, &endedStatus, 0);
    app_test::WriteBytes(own + "/run-killed/process", ProcessMarker(endedPid).toStdString());
    app_test::WriteBytes(own + "/run-running/process", ProcessMarker(::getpid()).toStdString());
    for (const char* name : {"workbook-Ab12Cd.txt", "bendmark_Xy12Zw.bmo"}) {
        app_test::WriteBytes(own + "/run-killed/" + name, "left by a killed run");
        app_test::WriteBytes(own + "/run-running/" + name, "in use by a running instance");
    }

    const BatchRun run = RunBatch(root + "/home", {"-f", list("list.txt", {session})});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(stem(session) + ".bmo")) << run.out.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.folder + '/' + c.name).toStdString());
        EXPECT_EQ(app_test::ReadBytes(c.folder + '/' + c.name), "a user's file");
    }
    EXPECT_FALSE(QFileInfo::exists(own + "/run-killed"));
    EXPECT_TRUE(QFileInfo::exists(own + "/run-running/workbook-Ab12Cd.txt"));
    EXPECT_TRUE(QFileInfo::exists(own + "/run-running/bendmark_Xy12Zw.bmo"));
}

// Eight batches at once sharing one home (one settings file): each lookup of a setting used
// to take the settings lock and rewrite the file, and a batch that waited too long for the
// lock failed its entry. Every entry of every batch now ends with its output and tables.
TEST_F(BatchProgram, EightParallelBatchesSharingOneHomeCompleteEveryEntry)
{
    constexpr int kBatches = 8;
    constexpr int kEntries = 2;
    std::vector<std::unique_ptr<QProcess>> batches;
    std::vector<QString> entries;
    const QProcessEnvironment env = BatchEnvironment(root + "/home", {});
    for (int b = 0; b < kBatches; ++b) {
        QStringList list;
        for (int e = 0; e < kEntries; ++e) {
            const QString folder = root + QStringLiteral("/parallel/%1-%2").arg(b).arg(e);
            ASSERT_TRUE(QDir().mkpath(folder));
            Copy(DataFolder() + "/batch_rates.dic", folder + "/Batch_Rates.dic");
            Copy(DataFolder() + "/batch_rates.txt", folder + "/batch_rates.txt");
            list << folder + "/Batch_Rates.dic";
            entries.push_back(folder + "/Batch_Rates.dic");
        }
        const QString listFile = root + QStringLiteral("/parallel/list%1.txt").arg(b);
        app_test::WriteBytes(listFile, (list.join('\n') + '\n').toStdString());
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(root + "/home");
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(BM_BENDMARK), {"-fe", listFile});
        batches.push_back(std::move(p));
    }
    for (int b = 0; b < kBatches; ++b) {
        SCOPED_TRACE(b);
        QProcess& p = *batches[static_cast<size_t>(b)];
        ASSERT_TRUE(p.waitForFinished(kWait));
        const std::string out = QString::fromUtf8(p.readAll()).toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(p.exitCode(), 0) << out;
    }
    const QStringList tables = {"AAPC.txt", "APC.txt", "Data.txt", "Model.Estimates.txt", "Model.Selection.txt"};
    const auto reference = Blocks(stem(entries.front()) + ".bmo");
    EXPECT_GT(reference.size(), 1u);
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        ASSERT_TRUE(QFile::exists(stem(entry) + ".bmo"));
        EXPECT_EQ(Blocks(stem(entry) + ".bmo").size(), reference.size());
        QStringList found = ExportFiles(stem(entry));
        found.sort();
        EXPECT_EQ(found, tables);
    }
}

// The variance-covariance error model end to end: a one-cohort session with its matrix file
// run as a batch, and its fits with no and with one bendmark against generalized least
// squares worked by an independent script (data/vcm_gls/gls_reference.py, its output
// gls_expected.txt committed beside it).
TEST_F(BatchProgram, TheVarianceCovarianceModelFitsAsGeneralizedLeastSquares)
{
    const QString folder = root + "/vcm";
    ASSERT_TRUE(QDir().mkpath(folder));
    Copy(DataFolder() + "/vcm_gls/vcm_gls.txt", folder + "/vcm_gls.txt");
    Copy(DataFolder() + "/vcm_gls/vcm_gls_matrix.txt", folder + "/vcm_gls_matrix.txt");
    bmSession s;
    s.SetString(S::STR_DATA_FILE, (folder + "/vcm_gls.txt").toUtf8().constData());
    s.SetInt(S::DELIMITER, S::DELIM_TAB);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(S::VAR_RESPONSE, 2);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 2);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    s.SetInt(S::HETER_ERRORS, S::HETER_VCM);
    s.SetInt(S::AUTOCORRELATION, S::AUTOCORR_VCM);
    s.SetString(S::STR_VCM_FILE, (folder + "/vcm_gls_matrix.txt").toUtf8().constData());
    s.SetInt(S::VCM_DELIMITER, 0);
    s.SetBool(S::VCM_COLUMN_HEADERS, false);
    s.SetBool(S::VCM_ROW_HEADERS, false);
    s.SetBool(S::LOG_LINEAR, false);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 1);
    s.SetInt(S::MIN_OBS_FROM_END, 2);
    s.SetInt(S::MIN_OBS_BETWEEN, 2);
    s.SetInt(S::GRID_POINTS_BETWEEN, 0);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    const QString session = folder + "/vcm_gls.bms";
    s.Write(session.toUtf8().constData());

    const BatchRun run = RunBatch(root + "/home", {"-fes", session});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    // The reference: every number of its two lines, in order.
    std::vector<double> expected;
    {
        const QString text = QString::fromStdString(app_test::ReadBytes(DataFolder() + "/vcm_gls/gls_expected.txt"));
        const QRegularExpression number(QStringLiteral("(?<![\\w.])-?\\d+(\\.\\d+)?"));
        for (auto it = number.globalMatch(text); it.hasNext();) expected.push_back(it.next().captured().toDouble());
    }
    // "0", intercept, slope, sse; "1", the bendmark, intercept and slope of either segment, sse.
    ASSERT_EQ(expected.size(), 11u);
    const QStringList rows = QString::fromStdString(app_test::ReadBytes(folder + "/vcm_gls.Export.Model.Estimates.txt"))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
    const auto field = [&](int row, int column) { return rows[row].split('\t')[column].toDouble(); };
    // Columns: 0 model, 4 SSE, 7 segment, 8 bendmark, 11 intercept, 15 slope, 19 slope change.
    const auto near = [](double want, double got) {
        EXPECT_LE(std::fabs(got - want), 1e-8 * std::max(1.0, std::fabs(want)))
            << std::setprecision(17) << "expected " << want << " computed " << got;
    };
    near(expected[1], field(1, 11));
    near(expected[2], field(1, 15));
    near(expected[3], field(1, 4));
    EXPECT_EQ(field(3, 8), expected[5]);
    near(expected[6], field(2, 11));
    near(expected[7], field(2, 15));
    near(expected[8], field(3, 11));
    near(expected[9], field(3, 15));
    near(expected[9] - expected[7], field(3, 19));
    near(expected[10], field(2, 4));
    near(expected[10], field(3, 4));
}
