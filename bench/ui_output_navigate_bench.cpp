// Opening a 500-cohort output (or a named one) in the output window, the pass over its results alone, and stepping through every model with Next, as a user reading the results.
#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "results/bmCalcHandler.h"
#include "ui/output/bmCohortTree.h"
#include "ui/output/frmOutput.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ui_output_navigate_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* p = new QApplication(argc, argv);
    return *p;
}

struct Shared {
    Shared() : path(bm_fixture::WriteManyCohorts(500, dir.Path())), registry(BmString(dir.Path("Settings.ini").c_str()))
    {
        App();
    }
    bm_test::TempDir dir;
    std::string path;
    bmRegistry registry;
};

Shared& Files()
{
    static Shared s;
    return s;
}

std::unique_ptr<frmOutput> Open(const QString& path, bmRegistry& registry)
{
    auto w = std::make_unique<frmOutput>(path, true, QString(), 1.0, registry, 0);
    w->LoadDefaultsFromFile();
    w->SetupCohortTree();
    w->FormReadyToShow();
    w->resize(1400, 860);
    w->show();
    QApplication::processEvents();
    return w;
}

// Opening: reading the file, building the tree of 500 cohorts and the first fill.
void BM_OpenOutput(benchmark::State& state)
{
    Shared& s = Files();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    for (auto _ : state) {
        auto w = Open(QString::fromStdString(s.path), s.registry);
        benchmark::DoNotOptimize(w->Tree().Count());
    }
}
BENCHMARK(BM_OpenOutput)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening the output that BM_OPEN_OUTPUT names, for instance the 10,000-cohort output that
// `run_batch_bench --keep DIR` leaves in DIR/10000/work/cohorts.bmo; skipped without it.
void BM_OpenNamedOutput(benchmark::State& state)
{
    const QString path = qEnvironmentVariable("BM_OPEN_OUTPUT");
    if (path.isEmpty()) {
        state.SkipWithError("BM_OPEN_OUTPUT names no output file");
        return;
    }
    Shared& s = Files();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    for (auto _ : state) {
        auto w = Open(path, s.registry);
        benchmark::DoNotOptimize(w->Tree().Count());
    }
}
BENCHMARK(BM_OpenNamedOutput)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The part of that opening which reads every cohort's result (the observation counts and
// what the tree shows of each), alone, with the handler's head already read:
// state.range(0) threads, as the settings' "Number of Threads" gives them.
void BM_OpeningPassNamedOutput(benchmark::State& state)
{
    const QString path = qEnvironmentVariable("BM_OPEN_OUTPUT");
    if (path.isEmpty()) {
        state.SkipWithError("BM_OPEN_OUTPUT names no output file");
        return;
    }
    bmCalcHandler handler(path.toUtf8().constData(), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bmCohortTree::LoadSessionCohortNumberOfObservations(&handler, static_cast<int>(state.range(0))).size());
}
BENCHMARK(BM_OpeningPassNamedOutput)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One step: Next to the following model (every tab and the chart refreshed, events handled).
void BM_NextStep(benchmark::State& state)
{
    Shared& s = Files();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    auto w = Open(QString::fromStdString(s.path), s.registry);
    for (auto _ : state) {
        w->TreeSearchNext();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_NextStep)->Unit(benchmark::kMillisecond)->Iterations(1500);

}  // namespace

BENCHMARK_MAIN();
