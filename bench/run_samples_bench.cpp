// Wall time of the bundled sample's main job: the session of the 16 cancer-incidence cohorts run by the run handler, and the whole batch of the program over it, on one thread and on every core.
//
// This is the run the sample batch makes for Sample.Session.bms (log-linear rates with
// standard errors, 0 to 3 bendmarks, permutation tests with the session's 4,499
// permutations). BM_SampleBatch starts the built program as a user does,
// `bendmark -fes Sample.Session.bms` without a display: start-up, the session window's
// open and checks, the run, the output's save and the export.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "run/bmCalculationHandler.h"
#include "session/bmSession.h"

namespace {

// The build tree's copy of the program data: share/bendmark beside the bench folder. (This
// file's own path is no guide: the compiler cache makes it relative.)
std::filesystem::path buildTree() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string samplesFolder() { return (buildTree() / "share/bendmark/samples").string(); }

// state.range(0): the session's number of cores (1, or 9999 for every core).
void BM_SampleSession(benchmark::State& state)
{
    const std::string folder = samplesFolder();
    // A name of this process: benches of other build trees may run at the same time.
    const std::string out =
        (std::filesystem::temp_directory_path() / ("bm-samples-bench-" + std::to_string(getpid()) + ".bmo")).string();
    for (auto _ : state) {
        state.PauseTiming();
        bmSession s((folder + "/Sample.Session.bms").c_str());
        BmString sData;
        s.GetString(bmSession::STR_DATA_FILE, &sData);
        // The session names its data file without a folder: it lies beside the session.
        s.SetString(bmSession::STR_DATA_FILE, (folder + "/" + sData.GetCString()).c_str());
        s.SetNumCores(static_cast<int16_t>(state.range(0)));
        state.ResumeTiming();
        // What opening the session does: its cohorts' observations counted from the data.
        bool bVarying = false;
        s.DetermineMaximumObservations(&bVarying);
        bmCalculationHandler h(&s);
        if (!h.Verify(true)) throw std::runtime_error("the sample session does not verify");
        bmMultiProgressTracker tracker(static_cast<int32_t>(h.GetNumCohorts()));
        if (!h.ExecuteThreaded(out.c_str(), &tracker)) throw std::runtime_error("the sample run was cancelled");
        state.PauseTiming();
        bmCalcHandler reader(out.c_str(), nullptr);
        if (reader.GetNumBaseCohorts() != 16) throw std::runtime_error("the sample run stored too few cohorts");
        for (int i = 0; i < 16; ++i)
            if (!reader.GetCohortCalcData(i)->GetIsThisAGoodCohort())
                throw std::runtime_error(std::string("a sample cohort was not fitted: ") +
                                         reader.GetCohortCalcData(i)->GetCohortBadDescription());
        state.counters["workers"] = h.GetNumThreads();
        state.ResumeTiming();
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_SampleSession)->Arg(1)->Arg(9999)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

namespace fs = std::filesystem;

// The program of this build tree.
fs::path programPath() { return buildTree() / "bin" / "bendmark"; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// One batch of the sample session in `folder`, its settings in `home`; the program's exit status.
int runBatch(const fs::path& program, const fs::path& home, const fs::path& session)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + quoted(home) +
                                " XDG_CONFIG_HOME=" + quoted(home / "config") + " XDG_DATA_HOME=" + quoted(home / "data") +
                                " XDG_RUNTIME_DIR=" + quoted(home / "runtime") + " " + quoted(program) + " -fes " +
                                quoted(session) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// state.range(0): the settings file's "Number of Threads" (1, or 9999 for every core).
void BM_SampleBatch(benchmark::State& state)
{
    const fs::path program = programPath();
    if (!fs::exists(program)) {
        state.SkipWithError("the program bin/bendmark of this build tree is not built");
        return;
    }
    const fs::path folder = fs::temp_directory_path() / ("bm-samples-batch-bench-" + std::to_string(getpid()));
    const fs::path home = folder / "home";
    fs::remove_all(folder);
    for (const char* sub : {"config", "data", "runtime"}) fs::create_directories(home / sub);
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path session = folder / "Sample.Session.bms";
    fs::copy_file(samplesFolder() + "/Sample.Session.bms", session);
    fs::copy_file(samplesFolder() + "/Sample.Data.txt", folder / "Sample.Data.txt");
    // A first batch writes the settings file with its defaults; then the thread setting.
    if (runBatch(program, home, session) != 0) {
        state.SkipWithError("the sample batch failed");
        fs::remove_all(folder);
        return;
    }
    const fs::path settings = home / "config" / "Zorvel" / "Bendmark" / "Settings.ini";
    std::stringstream text;
    text << std::ifstream(settings).rdbuf();
    std::ofstream(settings) << std::regex_replace(text.str(), std::regex("Number of Threads=[0-9]*"),
                                                  "Number of Threads=" + std::to_string(state.range(0)));
    for (auto _ : state) {
        if (runBatch(program, home, session) != 0 || !fs::exists(folder / "Sample.Session.bmo") ||
            !fs::exists(folder / "Sample.Session.Export.Data.txt")) {
            state.SkipWithError("the sample batch failed");
            break;
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_SampleBatch)->Arg(1)->Arg(9999)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
