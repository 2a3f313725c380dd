// The session editor's matrix dialog over a generated N x N variance-covariance matrix file: showing its preview, and OK.
//
// Run one size per process, so that the peak resident size belongs to that size alone:
//   QT_QPA_PLATFORM=offscreen build/bench/ui_session_varcov_bench --benchmark_filter=/3000
// Counters: open_s, the dialog shown until its first paint is done (delimiter guess,
// preview, counts, column widths); ok_s, OK as a user presses it (the file validated);
// peak_MB, the process's peak resident size afterwards (getrusage).
#include "bench/VarCovMatrixFile.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"
#include "ui/session/dlgVarianceCovarianceMatrix.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ui_session_varcov_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* p = new QApplication(argc, argv);
    return *p;
}

// Cells that differ from cell to cell (so that the texts are many and of several widths),
// a larger diagonal.
double Scattered(int i, int j)
{
    const uint64_t a = static_cast<uint64_t>(i < j ? i : j), b = static_cast<uint64_t>(i < j ? j : i);
    const uint64_t h = (a * 2654435761u + b * 40503u) % 1000003u;
    return i == j ? 10.0 + static_cast<double>(h % 1000) : static_cast<double>(h) / 1000003.0 - 0.5;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MatrixDialog(benchmark::State& state)
{
    App();
    const int n = static_cast<int>(state.range(0));
    const std::string path = bm_bench::MatrixFile("varcov_dialog", n, Scattered);
    QStringList values;
    for (int i = 1; i <= n; ++i) values << QString::number(1990 + i);
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    double dOpen = 0.0, dOk = 0.0;
    bool bOk = false;
    for (auto _ : state) {
        bmSession s;
        s.SetBool(bmSession::VCM_COLUMN_HEADERS, true);
        s.SetBool(bmSession::VCM_ROW_HEADERS, true);
        auto t0 = std::chrono::steady_clock::now();
        dlgVarianceCovarianceMatrix d(s, QString::fromStdString(path), values);
        d.resize(800, 600);
        d.show();
        QApplication::processEvents();
        dOpen += Seconds(t0);
        if (d.lblRows->text() != QString::number(n)) state.SkipWithError("the preview does not show the matrix");
        t0 = std::chrono::steady_clock::now();
        bOk = d.PressOk();
        dOk += Seconds(t0);
        if (!bOk) state.SkipWithError("the matrix was refused");
    }
    state.counters["open_s"] = dOpen / static_cast<double>(state.iterations());
    state.counters["ok_s"] = dOk / static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = bm_bench::PeakMegabytes();
}
BENCHMARK(BM_MatrixDialog)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
