// Tests of saving the output window: Save As carries the changes and every block, the same file under another spelling, failed and cancelled rewrites, the batch save, the computing version of rewritten old files.
#include "ui/output/frmOutput.h"

#include "tests/ui_output/OutputWindowEnv.h"

#include "app/bmRegistry.h"
#include "foundation/BmIO_File.h"
#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "results/bmDisplayOptions.h"
#include "run/bmProgressTracker.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmReadOnlyFolder.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/run/frmDisplayMessage.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <filesystem>
#include <thread>
#include <algorithm>
#include <set>
#include <sys/resource.h>

namespace {

using bm_fixture::Kind;
using M = bmOutputDisplayManager;
using OO = OutputDisplayOptions;
using GO = GraphDisplayOptions;

struct Env : ui_output_test::OutputWindowEnv<> {
    // A session file in the test's folder; the save window shows and runs its job until it ends, as exec would.
    std::unique_ptr<frmOutput> Open(const std::string& path, bool bSaved = true)
    {
        auto w = OutputWindowEnv::Open(path, bSaved, QString::fromStdString(dir.Path("s.bms")));
        w->SetSaveWindowRunner([](frmDisplayMessage& d) {
            int r = -1;
            QObject::connect(&d, &QDialog::finished, [&](int x) { r = x; });
            d.show();
            while (r == -1 && !d.JobEnded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QCoreApplication::processEvents();
            d.hide();
            return r == -1 ? int(QDialog::Rejected) : r;
        });
        return w;
    }
};

// The bytes of a record as the writer stores it.
std::string Bytes(const bmCalcData& d, const std::string& scratch)
{
    {
        BmIO_File f(scratch.c_str(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag | BmIO_File::ModeTruncate);
        d.Write(&f);
        f.Close();
    }
    return bm_test::ReadAll(scratch);
}

// Every result block of b equals the one of a, and the catalogue and validity blocks agree.
void ExpectSameBlocks(const std::string& a, const std::string& b, const std::string& scratch)
{
    bmCalcHandler ha(a.c_str(), nullptr), hb(b.c_str(), nullptr);
    ASSERT_EQ(ha.GetNumCohortOffsets(), hb.GetNumCohortOffsets());
    ASSERT_EQ(ha.GetNumComparisonOffsets(), hb.GetNumComparisonOffsets());
    for (int i = 0; i < ha.GetNumCohortOffsets(); ++i) {
        bmCalcData da, db;
        ha.GetCohortCalcData(i, &da);
        hb.GetCohortCalcData(i, &db);
        EXPECT_EQ(Bytes(da, scratch), Bytes(db, scratch)) << "cohort " << i;
    }
    for (int j = 0; j < ha.GetNumComparisonOffsets(); ++j) {
        bmCalcData da, db;
        ha.GetComparisonCalcData(j, &da);
        hb.GetComparisonCalcData(j, &db);
        EXPECT_EQ(Bytes(da, scratch), Bytes(db, scratch)) << "comparison " << j;
    }
    EXPECT_EQ(bm_test::Texts(ha.GetValidCohortLabels()), bm_test::Texts(hb.GetValidCohortLabels()));
    EXPECT_EQ(ha.GetCombos().GetNumCombinations(), hb.GetCombos().GetNumCombinations());
    EXPECT_EQ(ha.GetNumericData(bmCalcHandler::ELAPSED_SECONDS), hb.GetNumericData(bmCalcHandler::ELAPSED_SECONDS));
}

// The changes a user makes in the window: a precision, a graph option, the AAPC ranges.
void ChangeOptions(frmOutput& w)
{
    bmCalcHandler* h = w.GetHandler();
    OutputDisplayOptions o = *h->GetOutputDisplayOptions();
    o.SetInt(OO::DATA_Y_PREC, 7);
    o.SetBool(OO::MODEL_SHOW_COVARIANCE, true);
    h->SetOutputDisplayOptions(&o);
    GraphDisplayOptions g = *h->GetGraphDisplayOptions();
    g.SetRegBool(GO::REG_SHOW_GRID, !g.GetRegBool(GO::REG_SHOW_GRID));
    g.SetRegInt(GO::REG_LINE_WIDTH, 4);
    h->SetGraphDisplayOptions(&g);
    bmAAPCRanges r;
    r.SetFullRange(false);
    BmVector<int32_t> v;
    v.AddElement(3);
    r.SetLastObsVector(v);
    h->GetSession()->SetAAPCRanges(r);
    w.SetHasChanged(true);
}

void ExpectChanges(const std::string& path, bool bGridBefore)
{
    bmCalcHandler h(path.c_str(), nullptr);
    EXPECT_EQ(h.GetOutputDisplayOptions()->GetInt(OO::DATA_Y_PREC), 7);
    EXPECT_TRUE(h.GetOutputDisplayOptions()->GetBool(OO::MODEL_SHOW_COVARIANCE));
    EXPECT_EQ(h.GetGraphDisplayOptions()->GetRegBool(GO::REG_SHOW_GRID), !bGridBefore);
    EXPECT_EQ(h.GetGraphDisplayOptions()->GetRegInt(GO::REG_LINE_WIDTH), 4);
    bmAAPCRanges r;
    h.GetSession()->GetAAPCRanges(r);
    EXPECT_FALSE(r.GetFullRange());
    ASSERT_EQ(r.GetLastObsVector().GetNumElements(), 1u);
    EXPECT_EQ(r.GetLastObsVector().GetElement(0), 3);
}

TEST(frmOutputSave, SaveAsCarriesTheChangesAndEveryBlockFor10And60Cohorts)
{
    for (int n : {10, 60}) {
        SCOPED_TRACE(n);
        Env env;
        bm_test::TempDir scratch;
        const std::string orig = bm_fixture::WriteManyCohorts(n, env.dir.Path());
        const std::string pristine = env.dir.Path("pristine.bmo");
        std::filesystem::copy_file(orig, pristine);
        auto w = env.Open(orig);
        const bool bGrid = w->GetHandler()->GetGraphDisplayOptions()->GetRegBool(GO::REG_SHOW_GRID);
        ChangeOptions(*w);
        const std::string target = env.dir.Path("copy.bmo");
        env.prompter.ScriptFiles({QString::fromStdString(target)});
        ASSERT_TRUE(w->SaveAs());
        EXPECT_EQ(env.prompter.Last().title.toStdString(), "Save Output As...");
        EXPECT_EQ(env.prompter.Last().fileName.toStdString(), "many.bmo");
        EXPECT_FALSE(w->HasChanged());
        EXPECT_EQ(w->GetOutputFileName().toStdString(), target);
        EXPECT_EQ(w->windowTitle().toStdString(), target);
        // The window reads the new file now; the old one is as it was.
        BmString sOpen;
        EXPECT_EQ(std::string(w->GetHandler()->GetFileName(&sOpen)), target);
        EXPECT_EQ(bm_test::ReadAll(orig), bm_test::ReadAll(pristine));
        ExpectChanges(target, bGrid);
        ExpectSameBlocks(pristine, target, scratch.Path("block"));
        // The observation counts were rebuilt, not appended to.
        EXPECT_EQ(w->GetSession()->GetNumCohortNumObservations(), n);
        // No temporary file is left beside the target.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(env.dir.Path())) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"Settings.ini", "copy.bmo", "data.txt", "many.bmo", "pristine.bmo"}));
        // Saved again over itself: still the same blocks.
        ASSERT_TRUE(w->Save());
        ExpectSameBlocks(pristine, target, scratch.Path("block"));
        EXPECT_EQ(w->GetSession()->GetNumCohortNumObservations(), n);
    }
}

// A clustering output read again after its save: the cluster cohort labels are those of
// each cohort's first result, once each, as at open (the fixture's "00-19" and "20-39, 40+").
TEST(frmOutputSave, ClusterLabelsAreRebuiltFromTheRereadFile)
{
    Env env;
    auto w = env.Open(bm_fixture::WriteFixture(Kind::Clustering, env.dir.Path()));
    auto expectLabels = [&] {
        const bmCombos& combos = w->GetHandler()->GetCombos();
        ASSERT_EQ(combos.GetNumClusterCohortLabels(), 2);
        const char* kExpected[] = {"00-19", "20-39, 40+"};
        for (int i = 0; i < 2; ++i) {
            BmString sFull;
            combos.GetLabelParts(i, w->GetSession(), false, sFull);
            EXPECT_EQ(std::string(sFull.GetCString()), kExpected[i]);
        }
        EXPECT_EQ(w->GetSession()->GetNumCohortNumObservations(), 2);
    };
    expectLabels();
    ASSERT_TRUE(w->Save());
    expectLabels();
    ASSERT_TRUE(w->Save());
    expectLabels();
}

TEST(frmOutputSave, AnotherSpellingOfTheOpenFileIsRewrittenInPlace)
{
    Env env;
    const std::string orig = bm_fixture::WriteManyCohorts(10, env.dir.Path());
    std::filesystem::create_directory(env.dir.Path("sub"));
    auto w = env.Open(orig);
    bmCalcHandler* pBefore = w->GetHandler();
    const bool bGrid = w->GetHandler()->GetGraphDisplayOptions()->GetRegBool(GO::REG_SHOW_GRID);
    ChangeOptions(*w);
    const QString other = QString::fromStdString(env.dir.Path()) + "/sub/.././many.bmo";
    env.prompter.ScriptFiles({other});
    ASSERT_TRUE(w->SaveAs());
    EXPECT_EQ(w->GetHandler(), pBefore);
    EXPECT_EQ(w->GetOutputFileName().toStdString(), orig);
    ExpectChanges(orig, bGrid);
    EXPECT_FALSE(QFile::exists(other + ".tmp"));
}

TEST(frmOutputSave, SaveOnARunOutputIsSaveAsAndACancelledDialogSavesNothing)
{
    Env env;
    const std::string orig = bm_fixture::WriteFixture(Kind::LogLinear, env.dir.Path());
    const std::string before = bm_test::ReadAll(orig);
    {
        auto w = env.Open(orig, false);
        EXPECT_FALSE(w->Save());
        EXPECT_EQ(env.prompter.Last().kind, PromptKind::SaveFile);
        // The session's name with the output ending is proposed.
        EXPECT_EQ(env.prompter.Last().fileName.toStdString(), "s.bmo");
        EXPECT_FALSE(w->GetSaveDlg());
        EXPECT_TRUE(w->IsBMOTempFile());
        EXPECT_EQ(bm_test::ReadAll(orig), before);
        const std::string target = env.dir.Path("kept.bmo");
        env.prompter.ScriptFiles({QString::fromStdString(env.dir.Path("kept"))});
        ASSERT_TRUE(w->Save());
        EXPECT_FALSE(w->IsBMOTempFile());
        EXPECT_EQ(w->GetOutputFileName().toStdString(), target);
    }
    // The run's temporary file went with the window; the saved copy stays.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(orig)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(env.dir.Path("kept.bmo"))));
}

// A write that fails midway: the file size limit stops the writer after its first bytes.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t n)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = old;
        l.rlim_cur = n;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    rlimit old{};
    void (*previous)(int) = nullptr;
};

TEST(frmOutputSave, AFailedRewriteLeavesTheOldFileByteForByte)
{
    Env env;
    const std::string orig = bm_fixture::WriteManyCohorts(10, env.dir.Path());
    const std::string before = bm_test::ReadAll(orig);
    auto w = env.Open(orig);
    ChangeOptions(*w);
    std::string message;
    {
        FileSizeLimit limit(before.size() / 3);
        message = bm_test::MessageOf([&] { w->Save(); });
    }
    EXPECT_NE(message, "") << "the save reported success";
    EXPECT_EQ(bm_test::ReadAll(orig), before);
    int nBmo = 0;
    for (const auto& e : std::filesystem::directory_iterator(env.dir.Path())) nBmo += e.path().filename() != "Settings.ini" &&
                                                                                        e.path().extension() != ".txt";
    EXPECT_EQ(nBmo, 1) << "a temporary file was left";
    // The window still reads the old file and can save once the disk has room.
    EXPECT_TRUE(w->HasChanged());
    ASSERT_TRUE(w->Save());
    ExpectChanges(orig, !w->GetHandler()->GetGraphDisplayOptions()->GetRegBool(GO::REG_SHOW_GRID));
}


TEST(frmOutputSave, AReadOnlyFolderLeavesTheOldFile)
{
    Env env;
    std::filesystem::create_directory(env.dir.Path("ro"));
    const std::string orig = bm_fixture::WriteManyCohorts(10, env.dir.Path("ro"));
    const std::string before = bm_test::ReadAll(orig);
    auto w = env.Open(orig);
    ChangeOptions(*w);
    std::string message;
    {
        bm_test::ReadOnlyFolder ro(env.dir.Path("ro"));
        if (!ro.Effective()) GTEST_SKIP() << "this file system cannot make a folder read-only for the superuser";
        message = bm_test::MessageOf([&] { w->Save(); });
    }
    EXPECT_NE(message, "");
    EXPECT_EQ(bm_test::ReadAll(orig), before);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(env.dir.Path("ro"))) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"data.txt", "many.bmo"}));
    EXPECT_TRUE(w->HasChanged());
}

TEST(frmOutputSave, ACancelledRewriteLeavesTheFileAndTheWindow)
{
    Env env;
    const std::string orig = bm_fixture::WriteManyCohorts(60, env.dir.Path());
    const std::string before = bm_test::ReadAll(orig);
    auto w = env.Open(orig);
    ChangeOptions(*w);
    bmProgressTracker tracker;
    tracker.SetIsCancelled(true);
    w->ReWrite(&tracker, nullptr);
    EXPECT_EQ(bm_test::ReadAll(orig), before);
    // A save window that ends without OK (its Cancel) saves nothing and keeps the changes.
    w->SetSaveWindowRunner([](frmDisplayMessage&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(w->Save());
    EXPECT_TRUE(w->HasChanged());
    EXPECT_EQ(bm_test::ReadAll(orig), before);
    EXPECT_NE(w->GetHandler(), nullptr);
    EXPECT_EQ(w->GetSession()->GetNumCohortNumObservations(), 60);
}

TEST(frmOutputSave, TheBatchSaveFixesTheSettingsAndNeverLosesAnExistingOutput)
{
    Env env;
    const std::string orig = bm_fixture::WriteFixture(Kind::LogLinear, env.dir.Path());
    auto w = env.Open(orig, false);
    const std::string target = env.dir.Path("batch.bmo");
    const std::string existing = "an output of that name";
    env.dir.Write("batch.bmo", existing);

    // A failing batch save: the existing file stays.
    {
        FileSizeLimit limit(200);
        EXPECT_NE(bm_test::MessageOf([&] { w->SaveAsSilent(QString::fromStdString(target), false, false, nullptr); }), "");
    }
    EXPECT_EQ(bm_test::ReadAll(target), existing);

    // The session file is never a target.
    env.dir.Write("s.bms", "session");
    EXPECT_FALSE(w->SaveAsSilent(QString::fromStdString(env.dir.Path()) + "/./s.bms", false, false, nullptr));
    EXPECT_EQ(bm_test::ReadAll(env.dir.Path("s.bms")), "session");
    // Nor is the run's data file.
    const std::string data = bm_test::ReadAll(env.dir.Path("data.txt"));
    ASSERT_FALSE(data.empty());
    EXPECT_FALSE(w->SaveAsSilent(QString::fromStdString(env.dir.Path("data.txt")), false, false, nullptr));
    EXPECT_EQ(bm_test::ReadAll(env.dir.Path("data.txt")), data);

    ASSERT_TRUE(w->SaveAsSilent(QString::fromStdString(target), false, false, nullptr));
    EXPECT_EQ(w->GetOutputFileName().toStdString(), target);
    bmCalcHandler h(target.c_str(), nullptr);
    // The keys of the fixed precisions and flags, by their names in the settings file.
    const char* const nines[] = {"Data Tab X Val Prec", "Data Tab Y Val Prec", "Data Tab APC Prec",
                                 "Data Tab Standard Error Prec", "Comparison Tab P-Value",
                                 "Comparison Tab Significance Level", "Model Tab Squared Error Prec", "Model Tab Jump Prec",
                                 "Model Tab CR Prec", "Model Tab Bendmark Value Prec", "Model Tab Parameter Estimate Prec",
                                 "Model Tab Covariance Prec", "Model Tab Correlation Prec", "Trend Tab APC Prec",
                                 "Model Tab AAPC Prec", "Model Tab Segment Range Prec", "Trend Tab Bendmark Value Prec",
                                 "Trends Tab APC Range Prec", "Trends Tab P-Value", "Trends Tab P > |t|",
                                 "Model Tab F Stat Prec"};
    const char* const ons[] = {"Data Tab Show APCs", "Data Tab Show SEs", "Model Tab Show Model Info", "Model Tab Show Jump",
                               "Model Tab Show CR", "Model Tab Show Bendmarks", "Model Tab Show Regular Coeffeicents",
                               "Model Tab Show Covariance Matrix", "Model Tab Show Correlation Matrix",
                               "Model Tab Show APCs", "Model Tab Show AAPCs", "Trend Tab Show Bendmarks"};
    auto index = [](const char* name) {
        for (int i = 0; i < OO::NUM_OUTPUT_OPTIONS; ++i)
            if (std::string(OO::gvsOutputOptionsName[i].GetCString()) == name) return i;
        return -1;
    };
    for (const char* n : nines) {
        ASSERT_GE(index(n), 0) << n;
        EXPECT_EQ(h.GetOutputDisplayOptions()->GetInt(static_cast<OO::OutputOption>(index(n))), 9) << n;
    }
    for (const char* n : ons) {
        ASSERT_GE(index(n), 0) << n;
        EXPECT_TRUE(h.GetOutputDisplayOptions()->GetBool(static_cast<OO::OutputOption>(index(n)))) << n;
    }
    bmAAPCRanges r;
    h.GetSession()->GetAAPCRanges(r);
    EXPECT_TRUE(r.GetFullRange());
    ASSERT_EQ(r.GetLastObsVector().GetNumElements(), 2u);
    EXPECT_EQ(r.GetLastObsVector().GetElement(0), 5);
    EXPECT_EQ(r.GetLastObsVector().GetElement(1), 10);
    EXPECT_EQ(r.GetStartRangeVector().GetNumElements(), 0u);
}

// The batch save of a run's output copies the results as they stand: the window keeps the
// tree and the observation counts it took from them, and they are those a fresh read of the
// saved file gives.
TEST(frmOutputSave, TheBatchSaveCopiesTheResultsAndTheWindowKeepsWhatItTookFromThem)
{
    Env env;
    bm_test::TempDir scratch;
    constexpr int n = 60;
    const std::string orig = bm_fixture::WriteManyCohorts(n, env.dir.Path());
    auto w = env.Open(orig, false);
    const std::string before = w->Tree().Dump();
    const std::string target = env.dir.Path("batch.bmo");
    ASSERT_TRUE(w->SaveAsSilent(QString::fromStdString(target), false, false, nullptr));
    EXPECT_TRUE(w->GetHandler()->ReWriteKeptTheRecords());
    ExpectSameBlocks(orig, target, scratch.Path("block"));
    EXPECT_EQ(w->Tree().Dump(), before);
    EXPECT_GT(w->CohortTree()->topLevelItemCount(), 0);
    auto fresh = env.Open(target);
    EXPECT_EQ(fresh->Tree().Dump(), before);
    ASSERT_EQ(w->GetSession()->GetNumCohortNumObservations(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(w->GetSession()->GetNumObservationsThisCohort(i), fresh->GetSession()->GetNumObservationsThisCohort(i));
}

// The readers that work beside each other on the file follow the settings' "Number of
// Threads" as a run's workers do: the setting, at most the machine's cores, every core for
// the default 9999 or a setting of 0 or less.
TEST(frmOutputSave, TheFilesReadersFollowTheThreadSetting)
{
    const int nCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        int iSetting;
        int nThreads;
    } cases[] = {{1, 1}, {2, std::min(2, nCores)}, {3, std::min(3, nCores)}, {9999, nCores}, {0, nCores}, {-4, nCores}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iSetting);
        Env env;
        env.registry.SetNumThreads(c.iSetting);
        auto w = env.Open(bm_fixture::WriteFixture(Kind::LogLinear, env.dir.Path()));
        EXPECT_EQ(w->ReaderThreads(), c.nThreads);
    }
}

// An output whose results an older program computed, as this program's rewrite leaves it:
// the current layout, with the older program's version in its session block.
std::string OldRun(Env& env, Kind kind, const char* sVersion)
{
    const std::string path = bm_fixture::WriteFixture(kind, env.dir.Path());
    bmCalcHandler h(path.c_str(), nullptr);
    h.GetSession()->SetString(bmSession::STR_PROGRAM_VERSION, sVersion);
    EXPECT_TRUE(h.ReWrite(nullptr));
    return path;
}

TEST(frmOutputSave, ResultsOfAnOlderProgramKeepItsRulesAfterASave)
{
    struct Case {
        Kind kind;
        const char* version;
        bool bOldRule;
    } cases[] = {{Kind::StandardErrors, "V4.0.2", true}, {Kind::StandardErrors, "V5.0.2", false},
                 {Kind::WBIC, "V4.9", true}, {Kind::WBIC, "V5.0.2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Env env;
        env.registry.SetSingleOutputDisplayOption(OO::DATA_SHOW_SES, 1.0);
        const std::string path = OldRun(env, c.kind, c.version);
        auto check = [&](frmOutput& w) {
            if (c.kind == Kind::StandardErrors) {
                w.OnTabButtonClick(frmOutput::TabData);
                // Results computed before 4.03 carry no standard errors.
                EXPECT_EQ(w.DisplayManager().IsGridColumnVisible(M::dgvDataGrid, M::DGC_StandardError), !c.bOldRule);
            } else {
                w.OnTabButtonClick(frmOutput::TabModelSelection);
                // Before 5.0 the weighted criterion had no footnote mark.
                EXPECT_EQ(w.DisplayManager().GetGridColumnHeaderText(M::dgvBICGrid, M::BTC_WBIC),
                          c.bOldRule ? "WBIC" : "WBIC~");
            }
        };
        auto w = env.Open(path);
        check(*w);
        const std::string target = env.dir.Path("saved.bmo");
        env.prompter.ScriptFiles({QString::fromStdString(target)});
        ASSERT_TRUE(w->SaveAs());
        check(*w);
        w.reset();
        auto again = env.Open(target);
        check(*again);
        bmCalcHandler h(target.c_str(), nullptr);
        BmString s;
        EXPECT_STREQ(h.GetSession()->GetString(bmSession::STR_PROGRAM_VERSION, &s), c.version);
        EXPECT_STREQ(h.GetSession()->GetString(bmSession::STR_FILE_VERSION, &s), FILE_VERSION);
    }
}

}  // namespace
