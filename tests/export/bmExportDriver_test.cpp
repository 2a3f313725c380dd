// Tests of the export driver: the table steps end to end against the writers' goldens, progress, cancel, failures and MADWD detection.
#include "export/bmExportDriver.h"

#include "foundation/BmProgressTracker.h"
#include "platform/AnsweringPrompter.h"
#include "tests/export/bmExportTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using bm_export_test::ExpectGolden;
using bm_export_test::OpenFixture;
using bm_fixture::Kind;
using B = bmExportDialogState;
using O = DataExportOptions;

// A tracker that records the texts and positions the stage sets and is cancelled once
// its position reaches a given value.
class RecordingTracker : public BmBackgroundProgressTracker {
public:
    explicit RecordingTracker(int32_t lCancelAt = -1) : m_lCancelAt(lCancelAt) {}
    bool GetIsCancelled() const override { return m_bCancelled; }
    void SetPosition(int32_t lPosition) override
    {
        BmBackgroundProgressTracker::SetPosition(lPosition);
        positions.push_back(lPosition);
        if (lPosition == m_lCancelAt) m_bCancelled = true;
    }
    void SetProcessText(const char* text) override { texts.emplace_back(text); }
    std::vector<int32_t> positions;
    std::vector<std::string> texts;

private:
    int32_t m_lCancelAt;
    bool m_bCancelled = false;
};

// The files of the folder that the export wrote: all but the fixture's output and data files.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".bmo" && name != "data.txt") names.insert(name);
    }
    return names;
}

// The dialog over the fixture's output file with the choices of the writers' goldens of
// that fixture (tab fields, CR LF, blank missing values, flags kept), the boxes given ticked.
B DialogFor(OpenFixture& f, const std::vector<B::Box>& boxes, O::ByVarFormat eFormat)
{
    B d(ExportDialogInputFor(f.handler.get(), QString::fromStdString(f.path), false, 1, false), nullptr);
    d.SetTicked(B::BOX_DATA, false);
    for (B::Box b : boxes) d.SetTicked(b, true);
    d.SetModels(O::ALL_MODELS);
    d.SetByVarFormat(eFormat);
    d.SetMissingString(O::MISSING_BLANK);
    d.SetRemoveBendmarkFlags(false);
    d.SetRemoveBestModelFlags(false);
    d.SetAllModelsSameColumn(false);
    d.SetByGroupHeaders(true);
    return d;
}

struct Prompts {
    Prompts() : scoped(prompter) {}
    AnsweringPrompter prompter;
    ScopedPrompter scoped;
};

TEST(bmExportDriver, EveryTickedTableIsWrittenAsItsWriterWritesIt)
{
    Prompts p;
    OpenFixture f(Kind::MinOneVarying);
    B d = DialogFor(f, {B::BOX_DATA, B::BOX_MODEL_ESTIMATES, B::BOX_APC, B::BOX_AAPC, B::BOX_MODEL_SELECTION,
                        B::BOX_MADWD_RESULTS, B::BOX_JUMP_MODEL},
                    O::BYVAR_QUOTED_LABELS);
    ASSERT_TRUE(d.Ok());
    bmExportDriver driver(f.handler.get(), &d);
    RecordingTracker tracker;
    driver.RunTableStage(tracker);
    EXPECT_FALSE(driver.HasFailed());

    // The jump model's box is ticked, but the session fitted none: no file for it.
    const std::string stem = std::filesystem::path(f.path).stem().string();
    const std::set<std::string> expected = {stem + ".Export.Data.txt",
                                            stem + ".Export.Model.Estimates.txt",
                                            stem + ".Export.APC.txt",
                                            stem + ".Export.AAPC.txt",
                                            stem + ".Export.Model.Selection.txt",
                                            stem + ".Export.MADWD.Results.txt"};
    EXPECT_EQ(expected, FilesIn(f.dir.Path()));
    const struct {
        const char* part;
        const char* golden;
    } files[] = {
        {".Export.Data.txt", "data_minone_separate_blocks.txt"},
        {".Export.Model.Estimates.txt", "estimates_minone.txt"},
        {".Export.APC.txt", "apc_minone.txt"},
        {".Export.AAPC.txt", "aapc_minone.txt"},
        {".Export.Model.Selection.txt", "selection_minone.txt"},
        {".Export.MADWD.Results.txt", "madwd_minone.txt"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.golden);
        ExpectGolden(file.golden, bm_test::ReadAll(f.dir.Path(stem + file.part)));
    }

    const std::vector<int32_t> positions = {9, 18, 27, 36, 45, 54, 63, 72, 81, 90};
    EXPECT_EQ(positions, tracker.positions);
    const std::vector<std::string> texts = {"Exporting Data...",
                                            "Exporting Data...",
                                            "Exporting Model Estimates...",
                                            "Exporting Jump Model...",
                                            "Exporting APCs...",
                                            "Exporting AAPCs...",
                                            "Exporting Model Selection...",
                                            "Exporting Comparison...",
                                            "Exporting Selection Results...",
                                            "Exporting Final Selected Model...",
                                            "Exporting MADWD Results..."};
    EXPECT_EQ(texts, tracker.texts);

    EXPECT_TRUE(driver.ReportCompletion(false));
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Export Complete", p.prompter.Last().title);
    EXPECT_EQ("All export files have been created.", p.prompter.Last().text);
}

TEST(bmExportDriver, CancelAfterTheThirdStepWritesNothingFurther)
{
    Prompts p;
    OpenFixture f(Kind::MinOneVarying);
    B d = DialogFor(f, {B::BOX_DATA, B::BOX_MODEL_ESTIMATES, B::BOX_APC, B::BOX_AAPC, B::BOX_MODEL_SELECTION},
                    O::BYVAR_QUOTED_LABELS);
    ASSERT_TRUE(d.Ok());
    bmExportDriver driver(f.handler.get(), &d);
    RecordingTracker tracker(27);
    driver.RunTableStage(tracker);
    const std::string stem = std::filesystem::path(f.path).stem().string();
    const std::set<std::string> expected = {stem + ".Export.Data.txt", stem + ".Export.Model.Estimates.txt"};
    EXPECT_EQ(expected, FilesIn(f.dir.Path()));
    EXPECT_EQ((std::vector<int32_t>{9, 18, 27}), tracker.positions);
    EXPECT_FALSE(driver.HasFailed());
    EXPECT_FALSE(driver.ReportCompletion(true));
    EXPECT_EQ(0u, p.prompter.Count());
}

TEST(bmExportDriver, AFailingStepIsReportedAndTheNextStepsStillRun)
{
    Prompts p;
    OpenFixture f(Kind::MinOneVarying);
    B d = DialogFor(f, {B::BOX_DATA, B::BOX_MODEL_ESTIMATES, B::BOX_MODEL_SELECTION}, O::BYVAR_QUOTED_LABELS);
    ASSERT_TRUE(d.Ok());
    // A folder in the way of the Data file: that step alone cannot create its file.
    std::filesystem::create_directory(d.GetExportFilename(EXPORT_DATA).toStdString());
    bmExportDriver driver(f.handler.get(), &d);
    RecordingTracker tracker;
    driver.RunTableStage(tracker);
    EXPECT_TRUE(driver.HasFailed());
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Error", p.prompter.Last().title);
    const std::string text = p.prompter.Last().text.toStdString();
    EXPECT_NE(std::string::npos, text.find("ExecuteExportOption()")) << text;
    EXPECT_EQ("\n\nNo Export Files Created.", text.substr(text.size() - 26)) << text;
    EXPECT_TRUE(std::filesystem::exists(d.GetExportFilename(EXPORT_MODEL_ESTIMATES).toStdString()));
    EXPECT_TRUE(std::filesystem::exists(d.GetExportFilename(EXPORT_MODEL_SELECTION).toStdString()));
    EXPECT_FALSE(driver.ReportCompletion(false));
    EXPECT_EQ(1u, p.prompter.Count());

    // A batch reports through its own reporter (its log) and shows nothing.
    Prompts quiet;
    std::vector<std::string> lines;
    bmExportDriver batch(f.handler.get(), &d, [&](const BmException& e) { lines.emplace_back(e.what()); });
    batch.ExecuteExportOption(1);
    EXPECT_TRUE(batch.HasFailed());
    EXPECT_EQ(1u, lines.size());
    EXPECT_EQ(0u, quiet.prompter.Count());
}

// A graph source with one cohort and nothing to compare.
class OneCohortSource : public bmGraphExportSource {
public:
    int GetNumComparisons() const override { return 0; }
    void GetComparison(int, int& a, int& b) const override { a = b = 0; }
    int GetLastNumByVarCats() const override { return 0; }
    void GetBestFitBendmarks(int, int, int& iBest, std::array<int, 6>& v, std::array<bool, 6>& u) const override
    {
        iBest = 0;
        v.fill(-1);
        u.fill(false);
    }
    std::string GetLabel(int, bool) const override { return "All"; }
    int GetMaxNumberOfBendmarksForCohort(int) const override { return 0; }
    std::string GetJCRName(int) const override { return ""; }
    std::string GetJCRDelayNonDelayName(int) const override { return ""; }
};

TEST(bmExportDriver, AFailingImageMarksTheExportFailed)
{
    Prompts p;
    OpenFixture f(Kind::LogLinear);
    B d = DialogFor(f, {B::BOX_GRAPH}, O::BYVAR_NUMERIC);
    ASSERT_TRUE(d.Ok());
    OneCohortSource source;
    bmGraphExportRun run;
    run.iNumCohorts = 1;
    bmGraphExportSeries series(run, &source);
    bmExportDriver driver(f.handler.get(), &d);
    ASSERT_EQ(1, driver.GetExportGraphCount(series));
    driver.ExportSpecificGraph(series, 1, [](const bmGraphImagePlan&) -> bmChartModel {
        BmException::Generate("The chart cannot be drawn.", "test");
    });
    EXPECT_TRUE(driver.HasFailed());
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Error", p.prompter.Last().title);
    EXPECT_FALSE(driver.ReportCompletion(false));

    // Without the graph box there are no images.
    B tables = DialogFor(f, {B::BOX_DATA}, O::BYVAR_NUMERIC);
    EXPECT_EQ(0, bmExportDriver(f.handler.get(), &tables).GetExportGraphCount(series));
}

TEST(bmExportDriver, TheBatchWritesEveryEnabledTableWithItsFixedOptionsAndNoWindow)
{
    Prompts p;
    OpenFixture f(Kind::MinOneVarying);
    std::vector<QString> lines;
    const QString sOutput = QString::fromStdString(f.path);
    EXPECT_TRUE(bmExportDriver::ExportSilent(f.handler.get(), sOutput, [&](const QString& s) { lines.push_back(s); }, 8));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(0u, p.prompter.Count());
    // Log-linear with MADWD screening and a failed model; no jump model, comparison or
    // data-dependent selection; never the final selected model or images.
    const std::string stem = std::filesystem::path(f.path).stem().string();
    const std::set<std::string> expected = {stem + ".Export.Data.txt",
                                            stem + ".Export.Model.Estimates.txt",
                                            stem + ".Export.APC.txt",
                                            stem + ".Export.AAPC.txt",
                                            stem + ".Export.Model.Selection.txt",
                                            stem + ".Export.MADWD.Results.txt"};
    EXPECT_EQ(expected, FilesIn(f.dir.Path()));
    // The batch's options: numeric by-variables, all models in one column, tab fields,
    // CR LF, "." for missing values, flags kept, no by-group header lines.
    DataExportOptions o = bm_export_test::Options(0, 0, 0, 1);
    o.m_bAllModelsSameColumn = true;
    const std::string data = bm_export_test::Export(f, bm_export_test::Table::Data, o);
    EXPECT_EQ(data, bm_test::ReadAll(f.dir.Path(stem + ".Export.Data.txt")));
    const std::string aapc = bm_export_test::Export(f, bm_export_test::Table::AAPC, o);
    EXPECT_EQ(aapc, bm_test::ReadAll(f.dir.Path(stem + ".Export.AAPC.txt")));

    // A file that cannot be written: its error line, the other files, no window, false.
    std::filesystem::remove(f.dir.Path(stem + ".Export.Model.Estimates.txt"));
    std::filesystem::create_directory(f.dir.Path(stem + ".Export.Model.Estimates.txt"));
    lines.clear();
    EXPECT_FALSE(bmExportDriver::ExportSilent(f.handler.get(), sOutput, [&](const QString& s) { lines.push_back(s); }, 8));
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(lines[0].startsWith("  ExportSilent - Exception: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("ExecuteExportOption()")) << lines[0].toStdString();
    EXPECT_EQ(0u, p.prompter.Count());
}

// The batch writes its tables on the threads of the settings: the files are those the steps
// one after another write, whatever the threads, and the tables that fail are reported in
// step order, whichever worker ends first. One thread writes the tables on the calling
// thread; more run up to one table less than the threads beside the shared pass.
TEST(bmExportDriver, TheBatchsParallelTablesEqualTheStepsOneAfterAnother)
{
    Prompts p;
    OpenFixture f(Kind::MinOneVarying);
    const QString sOutput = QString::fromStdString(f.path);
    const std::string stem = std::filesystem::path(f.path).stem().string();
    bmExportDialogState dialog(ExportDialogInputFor(f.handler.get(), sOutput, false, 0, true), nullptr);
    dialog.SetExportTextOnlySilent();
    dialog.SetExportOptionsSilent();

    // The straightforward form: the same dialog, its steps in turn on the one handler.
    bmExportDriver serial(f.handler.get(), &dialog, [](const BmException&) {});
    RecordingTracker tracker;
    serial.RunTableStage(tracker);
    ASSERT_FALSE(serial.HasFailed());
    std::map<std::string, std::string> expected;
    for (const std::string& name : FilesIn(f.dir.Path()))
        if (name.find(".Export.") != std::string::npos) expected[name] = bm_test::ReadAll(f.dir.Path(name));
    ASSERT_EQ(6u, expected.size());

    struct Case {
        int nThreads;
        int nMostThreads;  // six tables
    } cases[] = {{1, 1}, {0, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 7}, {16, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nThreads);
        for (const auto& e : expected) std::filesystem::remove(f.dir.Path(e.first));
        std::vector<QString> lines;
        bmExportDriver driver(f.handler.get(), &dialog, [&](const BmException& e) { lines.push_back(e.what()); });
        driver.RunTableStageInParallel(c.nThreads);
        EXPECT_FALSE(driver.HasFailed());
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(driver.GetMostThreadsAtOnce(), c.nMostThreads);
        for (const auto& [name, text] : expected) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(text == bm_test::ReadAll(f.dir.Path(name)));
        }
    }
    std::vector<QString> lines;
    ASSERT_TRUE(bmExportDriver::ExportSilent(f.handler.get(), sOutput, [&](const QString& s) { lines.push_back(s); }, 8));
    for (const auto& [name, text] : expected) EXPECT_TRUE(text == bm_test::ReadAll(f.dir.Path(name))) << name;

    // Three tables that cannot be written (steps 1, 5 and 6): three lines, in step order,
    // on one thread as on many.
    const char* blocked[] = {".Export.AAPC.txt", ".Export.Model.Selection.txt", ".Export.Data.txt"};
    for (const char* b : blocked) {
        std::filesystem::remove(f.dir.Path(stem + b));
        std::filesystem::create_directory(f.dir.Path(stem + b));
    }
    for (int nThreads : {1, 3, 8}) {
        SCOPED_TRACE(nThreads);
        lines.clear();
        EXPECT_FALSE(
            bmExportDriver::ExportSilent(f.handler.get(), sOutput, [&](const QString& s) { lines.push_back(s); }, nThreads));
        ASSERT_EQ(3u, lines.size());
        const char* order[] = {".Export.Data.txt", ".Export.AAPC.txt", ".Export.Model.Selection.txt"};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(order[i]);
            EXPECT_TRUE(lines[i].contains(QString::fromStdString(stem + order[i]))) << lines[i].toStdString();
        }
    }
    EXPECT_EQ(0u, p.prompter.Count());
}

TEST(bmExportDriver, MADWDResultsExistOnlyWhereAModelFailedTheScreening)
{
    {
        OpenFixture f(Kind::MADWDFailure);
        EXPECT_TRUE(SomethingHasMADWDResults(f.handler.get()));
        EXPECT_TRUE(ExportDialogInputFor(f.handler.get(), "x.bmo", false, 0, true).bMADWD);
    }
    {
        OpenFixture f(Kind::MinOneVarying);  // one model of Male fails
        EXPECT_TRUE(SomethingHasMADWDResults(f.handler.get()));
    }
    {
        OpenFixture f(Kind::LogLinear);  // no screening
        EXPECT_FALSE(SomethingHasMADWDResults(f.handler.get()));
    }
    {
        // Screening on, every model passed: the desktop still offers the file, a batch does not.
        bm_test::TempDir dir;
        bmSession s = bm_fixture::MakeSession(dir.Path(), {});
        s.SetBool(bmSession::MADWD_ON, true);
        bmCalcData d = bm_export_test::CohortOf(0, 1, 1);
        d.SetMADWD(true);
        bm_fixture::OutputContents c;
        c.cohorts.push_back(d);
        const std::string path = dir.Path("passed.bmo");
        bm_fixture::WriteOutput(path, s, c);
        bmCalcHandler h(path.c_str(), nullptr);
        EXPECT_FALSE(SomethingHasMADWDResults(&h));
        EXPECT_FALSE(ExportDialogInputFor(&h, "x.bmo", false, 0, true).bMADWD);
        EXPECT_TRUE(ExportDialogInputFor(&h, "x.bmo", false, 0, false).bMADWD);
    }
}

TEST(bmExportDriver, TheDialogInputFollowsTheSession)
{
    OpenFixture lin(Kind::Linear);
    const bmExportDialogInput a = ExportDialogInputFor(lin.handler.get(), "x.bmo", false, 3, false);
    EXPECT_FALSE(a.bTrends);
    EXPECT_FALSE(a.bJumpModel);
    OpenFixture jump(Kind::Jump1);
    EXPECT_TRUE(ExportDialogInputFor(jump.handler.get(), "x.bmo", false, 2, false).bJumpModel);
    OpenFixture par(Kind::Parallel);
    const bmExportDialogInput c = ExportDialogInputFor(par.handler.get(), "x.bmo", false, 1, false);
    EXPECT_TRUE(c.bComparison);
    EXPECT_TRUE(c.bComparisonView);
    OpenFixture dd(Kind::DataDependent);
    EXPECT_TRUE(ExportDialogInputFor(dd.handler.get(), "x.bmo", false, 4, false).bDataDependent);
    EXPECT_EQ(nullptr, bmExportDriver::StepLabel(0));
    EXPECT_EQ(nullptr, bmExportDriver::StepLabel(11));
}

}  // namespace

// An export into a folder that does not exist (the documents folder of a new system) failed
// file by file, each message with the writers' call paths: the folder is now checked once,
// before the first file, with one message that names it.
TEST(bmExportDriver, AMissingFolderStopsTheExportWithOneMessageNamingIt)
{
    Prompts p;
    OpenFixture f(Kind::MinOneVarying);
    B d = DialogFor(f, {B::BOX_DATA, B::BOX_MODEL_ESTIMATES, B::BOX_MODEL_SELECTION}, O::BYVAR_QUOTED_LABELS);
    const std::string folder = std::filesystem::path(f.path).parent_path().string() + "/Documents";
    ASSERT_FALSE(std::filesystem::exists(folder));
    d.SetBaseName(QString::fromStdString(folder + "/results"));
    ASSERT_TRUE(d.Ok());
    ASSERT_EQ(std::filesystem::path(d.GetExportFilename(EXPORT_DATA).toStdString()).parent_path().string(), folder);
    p.prompter.Clear();
    bmExportDriver driver(f.handler.get(), &d);
    RecordingTracker tracker;
    driver.RunTableStage(tracker);
    EXPECT_TRUE(driver.HasFailed());
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Error", p.prompter.Last().title);
    EXPECT_EQ("The folder \"" + folder +
                  "\" for the export files does not exist.  Choose another folder in the Export dialog, or create this "
                  "one.\n\nNo Export Files Created.",
              p.prompter.Last().text.toStdString());
    EXPECT_TRUE(tracker.texts.empty()) << "no step was started";
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(driver.ReportCompletion(false));
    EXPECT_EQ(1u, p.prompter.Count());
}
