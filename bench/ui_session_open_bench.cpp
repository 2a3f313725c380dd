// Opening a saved session over a data file of many cohorts in the session window, and verifying it, as a user does before a run.
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"
#include "ui/session/frmSession.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ui_session_open_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* p = new QApplication(argc, argv);
    return *p;
}

constexpr int kYears = 25;

bm_test::TempDir& Dir()
{
    static bm_test::TempDir dir;
    return dir;
}

std::string SessionOver(const std::string& data, const std::string& base);

// A tab-delimited file of the given number of cohorts (by-group values that are
// short names, numbers as codes are, or names longer than the list shows), 25
// years each, and a session over it with the
// cohort as by-variable, the year as independent variable and a rate with its
// standard error; returns the session's path.
std::string SessionOf(int iCohorts, int iKind)
{
    static std::map<std::pair<int, int>, std::string> made;
    const auto key = std::make_pair(iCohorts, iKind);
    if (made.count(key) > 0) return made[key];
    const char* const kinds[] = {"_names", "_codes", "_long_names"};
    const char* const lines[] = {"area %06d\t%d\t%.3f\t%.4f\n", "%d\t%d\t%.3f\t%.4f\n",
                                 "Health board and council area number %06d\t%d\t%.3f\t%.4f\n"};
    const std::string base = Dir().Path("cohorts_" + std::to_string(iCohorts) + kinds[iKind]);
    const std::string data = base + ".txt";
    FILE* f = std::fopen(data.c_str(), "wb");
    std::fputs("area\tyear\trate\tse\n", f);
    for (int g = 0; g < iCohorts; ++g)
        for (int y = 0; y < kYears; ++y)
            std::fprintf(f, lines[iKind], (g * 7919) % 1000003, 1995 + y,
                         20.0 + (g % 37) + 0.4 * y + 0.01 * ((g * 13 + y * 7) % 29), 0.5 + 0.01 * ((g + y) % 40));
    std::fclose(f);
    made[key] = SessionOver(data, base);
    return made[key];
}

// A session over a file of area, year, rate and standard error: the area as by-variable,
// the year as independent variable, a provided rate with its standard error.
std::string SessionOver(const std::string& data, const std::string& base)
{
    bmSession s;
    s.SetString(bmSession::STR_DATA_FILE, data.c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_TAB);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.AddByVar(*s.GetVar(0));
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 3);
    s.SetBMVarPosition(bmSession::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 4);
    s.SetBool(bmSession::DEP_VAR_CALCULATED, false);
    s.SetInt(bmSession::DEP_VAR_TYPE, bmSession::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    s.SetInt(bmSession::MAX_BENDMARKS, 2);
    const std::string session = base + ".bms";
    s.Write(session.c_str());
    return session;
}

// Arguments: the number of cohorts; the kind of by-group values (0 short names,
// 1 numbers, 2 long names). One iteration: the window opens the session
// (preview, column roles, by-variable values, cohort list) and verifies it as
// the Execute button does before it hands the session to a run: the controls
// with the input file, then the session taken from the controls with its
// by-variable formats and its cohorts read and checked.
void BM_OpenAndVerify(benchmark::State& state)
{
    App();
    const std::string session = SessionOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bool bOk = false;
    double dOpen = 0.0, dVerify = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto w = std::make_unique<frmSession>(0, nullptr);
        bOk = w->SetupSession(QString::fromStdString(session), 1.0);
        const auto t1 = std::chrono::steady_clock::now();
        bOk = bOk && w->VerifyControls(true) && w->UpdateSession();
        const auto t2 = std::chrono::steady_clock::now();
        dOpen += std::chrono::duration<double>(t1 - t0).count();
        dVerify += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(bOk);
    }
    state.counters["open_s"] = dOpen / static_cast<double>(state.iterations());
    state.counters["verify_s"] = dVerify / static_cast<double>(state.iterations());
    state.counters["verified"] = bOk ? 1 : 0;
    state.counters["asked"] = static_cast<double>(prompter.Asked().size());
}
BENCHMARK(BM_OpenAndVerify)
    ->ArgsProduct({{2500, 10000, 40000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same, the opening alone.
void BM_Open(benchmark::State& state)
{
    App();
    const std::string session = SessionOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    for (auto _ : state) {
        auto w = std::make_unique<frmSession>(0, nullptr);
        benchmark::DoNotOptimize(w->SetupSession(QString::fromStdString(session), 1.0));
    }
}
BENCHMARK(BM_Open)->ArgsProduct({{2500, 10000, 40000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(1);

// `rows` rows whose area label is `megabytes` MB long, as a hostile or broken data file
// has them; one iteration: the window opens the session and shows its data preview.
// Peak memory: run it alone under /usr/bin/time -v (--benchmark_filter=Preview).
void BM_PreviewOfLongLabels(benchmark::State& state)
{
    App();
    const int rows = static_cast<int>(state.range(0));
    const std::string base = Dir().Path("labels_" + std::to_string(rows) + "_" + std::to_string(state.range(1)));
    const std::string data = base + ".txt";
    FILE* f = std::fopen(data.c_str(), "wb");
    std::fputs("area\tyear\trate\tse\n", f);
    const std::string label(static_cast<size_t>(state.range(1)) << 20, 'L');
    for (int r = 0; r < rows; ++r) {
        std::fwrite(label.data(), 1, label.size(), f);
        std::fprintf(f, "%d\t%d\t%.3f\t%.4f\n", r % 2, 1995 + r, 20.0 + 0.4 * r, 0.5);
    }
    std::fclose(f);
    const std::string session = SessionOver(data, base);
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    for (auto _ : state) {
        auto w = std::make_unique<frmSession>(0, nullptr);
        benchmark::DoNotOptimize(w->SetupSession(QString::fromStdString(session), 1.0));
        w->show();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PreviewOfLongLabels)->Args({20, 10})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
