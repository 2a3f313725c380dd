// A long-series session through the real program's batch: the same files, byte for byte, from the automatic and the exhaustive location search and from one and eight workers.
#include "AppTestSupport.h"
#include "BatchRunSupport.h"

#include "session/bmSession.h"
#include "tests/results/tools/bmoDump.h"
#include "tests/support/bmByGroupRates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <string>

namespace {

using S = bmSession;

constexpr int kCohorts = 2;
constexpr int kPoints = 64;

// Two by-groups of 64 annual rates, BIC among 0 to 5 bendmarks, empirical-quantile intervals
// of the final model from 1,000 resamples: long enough that the automatic choice takes the
// pruned search for the data's fits, and the resampled fits run in parts on idle workers.
void WriteSession(const QString& folder)
{
    bmtest::WriteByGroupRates((folder + "/long.csv").toStdString(), kCohorts, kPoints);
    S s;
    bmtest::ConfigureByGroupRates(s, (folder + "/long.csv").toStdString(), kCohorts, kPoints);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 5);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
    s.SetInt(S::NUM_RESAMPLES, 1000);
    s.SetBool(S::EMPQ_FINAL_MODEL_ONLY, true);
    // Named without a folder: the output then holds no path of this machine.
    s.SetString(S::STR_DATA_FILE, "long.csv");
    s.Write((folder + "/long.bms").toUtf8().constData());
}

// Every export file beside the session as it is; the output through its dump (the file itself
// holds the time of its run).
std::map<std::string, std::string> Files(const QString& session)
{
    std::map<std::string, std::string> files;
    const QFileInfo info(session);
    for (const QString& f : QDir(info.absolutePath()).entryList({info.completeBaseName() + ".Export.*"}, QDir::Files))
        files[f.toStdString()] = app_test::ReadBytes(info.absolutePath() + '/' + f);
    files["output dump"] =
        BmoDumpFile((info.absolutePath() + '/' + info.completeBaseName() + ".bmo").toUtf8().constData());
    return files;
}

} // namespace

// "Number of Threads" in the settings of a home of its own, and BM_SEARCH_PATH (the program's
// developer switch) forcing the exhaustive search: every file is the same bytes in all four runs.
TEST(BatchSearchPaths, ALongSeriesSessionWritesTheSameFilesOnEitherPathAndAnyNumberOfWorkers)
{
    const QString root = app_test::FreshFolder();
    struct Case {
        const char* name;
        const char* path;  // BM_SEARCH_PATH; empty: the automatic choice
        int threads;
    } cases[] = {
        {"automatic-1", "", 1},
        {"automatic-8", "", 8},
        {"exhaustive-1", "exhaustive", 1},
        {"exhaustive-8", "exhaustive", 8},
    };
    std::map<std::string, std::string> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root + '/' + c.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteSession(folder);
        app_test::BatchStart start;
        start.workingFolder = folder;
        start.settings = "[UserData]\r\nNumber of Threads=" + std::to_string(c.threads) + "\r\n";
        start.env["BM_SEARCH_PATH"] = QString::fromLatin1(c.path);
        const app_test::BatchRun run =
            app_test::RunBatch(root + "/home-" + c.name, {QStringLiteral("-fes"), folder + "/long.bms"}, start);
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
        const std::map<std::string, std::string> files = Files(folder + "/long.bms");
        // The five export tables and the output.
        ASSERT_EQ(files.size(), 6u) << run.out.toStdString();
        for (const auto& [name, bytes] : files) EXPECT_GT(bytes.size(), 100u) << name;
        if (first.empty()) {
            first = files;
            continue;
        }
        for (const auto& [name, bytes] : first) {
            SCOPED_TRACE(name);
            const auto found = files.find(name);
            ASSERT_NE(found, files.end());
            EXPECT_TRUE(found->second == bytes) << "the file differs from the automatic path's on one worker";
        }
    }
}

// A value the switch does not know is refused by name, before anything runs.
TEST(BatchSearchPaths, AnUnknownSearchPathIsRefusedByName)
{
    const QString root = app_test::FreshFolder();
    app_test::BatchStart start;
    start.env["BM_SEARCH_PATH"] = QStringLiteral("fastest");
    const app_test::BatchRun run = app_test::RunBatch(root + "/home", {QStringLiteral("-fes"), root + "/none.bms"}, start);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.indexOf(QStringLiteral("BM_SEARCH_PATH is \"fastest\"; it takes automatic, exhaustive or pruned.")),
              -1)
        << run.out.toStdString();
}
