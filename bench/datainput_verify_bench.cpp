// Speed of the data reader on generated files: run verification, whole-file check and reading every by-group.
#include "datainput/bmReadData.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include <unistd.h>

namespace {

constexpr int kYears = 30;

// A comma-delimited file of about the given size: by-groups of 30 years each.
std::string MakeFile(int64_t iMegabytes, bool bGzip, int iYears = kYears)
{
    // The generated files are removed when the program ends.
    struct Made : std::map<std::tuple<int64_t, bool, int>, std::string> {
        ~Made()
        {
            for (const auto& entry : *this) std::filesystem::remove(entry.second);
        }
    };
    static Made made;
    const auto key = std::make_tuple(iMegabytes, bGzip, iYears);
    if (made.count(key) > 0) return made[key];
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string path =
        dir + "/bm_verify_bench_" + std::to_string(::getpid()) + "_" + std::to_string(iMegabytes) + "_" +
        std::to_string(iYears) + (bGzip ? "mb.csv.gz" : "mb.csv");
    const int64_t iTarget = iMegabytes * 1024 * 1024;
    std::string block;
    int64_t iWritten = 0;
    FILE* plain = bGzip ? nullptr : std::fopen(path.c_str(), "wb");
    gzFile gz = bGzip ? gzopen(path.c_str(), "wb1") : nullptr;
    // Writes the text and gives the number of bytes it holds.
    auto write = [&](const std::string& text) {
        if (gz != nullptr) gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
        else std::fwrite(text.data(), 1, text.size(), plain);
        return static_cast<int64_t>(text.size());
    };
    iWritten += write("grp,year,count,se,pop\n");
    for (int g = 1; iWritten < iTarget; ++g) {
        block.clear();
        for (int y = 0; y < iYears; ++y) {
            char sLine[96];
            std::snprintf(sLine, sizeof sLine, "%d,%d,%d,%.4f,%d\n", g, 1990 + y, 100 + (g * 7 + y * 13) % 900,
                          1.0 + 0.01 * ((g + y) % 50), 100000 + g % 1000);
            block += sLine;
        }
        iWritten += write(block);
    }
    if (gz != nullptr) gzclose(gz);
    if (plain != nullptr) std::fclose(plain);
    made[key] = path;
    return path;
}

// The variables come from the header of a small file made before any timing starts.
std::string VariablesFile()
{
    static const std::string path = MakeFile(1, false);
    return path;
}

void SetupSession(bmSession& s, const std::string& file)
{
    s.SetString(bmSession::STR_DATA_FILE, VariablesFile().c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_COMMA);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetString(bmSession::STR_DATA_FILE, file.c_str());
    s.SetInt(bmSession::MISSING_CHARACTER, bmSession::MISSING_PERIOD);
    s.SetInt(bmSession::THOUSANDS_SEPARATOR, 1);
    s.SetInt(bmSession::DECIMAL_SEPARATOR, 0);
    s.SetInt(bmSession::DEP_VAR_TYPE, bmSession::DEP_COUNT);
    s.SetInt(bmSession::HETER_ERRORS, bmSession::HETER_STD_ERRORS);
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 3);
    s.SetBMVarPosition(bmSession::VAR_STD_ERROR, 4);
    s.AddByVar("grp", 1, nullptr);
}

// The session after the whole-file check, which builds the by-variable formats from the data
// (one format line per by-group, one per value of the independent variable).
void SetupCheckedSession(bmSession& s, const std::string& file)
{
    SetupSession(s, file);
    bmReadData check(&s, nullptr);
    BmString sCheck;
    check.VerifyInputFile(&s, sCheck, nullptr);
}

// Argument 0: size in megabytes; argument 1: gzip when 1.
void BM_VerifyDelayRateCalc(benchmark::State& state)
{
    VariablesFile();
    const std::string file = MakeFile(state.range(0), state.range(1) != 0);
    int64_t iEntries = 0;
    for (auto _ : state) {
        bmSession s;
        SetupSession(s, file);
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        benchmark::DoNotOptimize(reader.VerifyDelayRateCalc(sMessage));
        iEntries = reader.GetNumCohortFlags();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
    state.counters["by-groups"] = static_cast<double>(iEntries);
}
BENCHMARK(BM_VerifyDelayRateCalc)->Args({12, 0})->Args({50, 0})->Args({50, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VerifyInputFile(benchmark::State& state)
{
    VariablesFile();
    const std::string file = MakeFile(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        bmSession s;
        SetupSession(s, file);
        bmReadData reader(&s, nullptr);
        BmString sMessage;
        benchmark::DoNotOptimize(reader.VerifyInputFile(&s, sMessage, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_VerifyInputFile)->Args({12, 0})->Args({50, 0})->Args({50, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

// The run's reading after the verification: every entry, sequentially. With jump and
// comparability-ratio entries two entries share each by-group's cached lines.
void BM_ReadAllByGroups(benchmark::State& state)
{
    VariablesFile();
    const std::string file = MakeFile(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        bmSession s;
        SetupSession(s, file);
        s.SetInt(bmSession::JUMP_COMP_TYPE, 3);
        s.SetDouble(bmSession::COMPARABILITY_RATIO, 1.1);
        s.SetDouble(bmSession::CR_VARIANCE, 0.0004);
        s.SetDouble(bmSession::JUMP_LOCATION, 2005);
        s.AddByVarJump();
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        reader.VerifyDelayRateCalc(sMessage);
        state.ResumeTiming();
        reader.ResetDataFile();
        for (int e = 0; e < reader.GetNumCohortFlags(); ++e) {
            int i = 0;
            reader.ReadData(i);
            benchmark::DoNotOptimize(reader.GetByGroupRecords().GetNumElements());
        }
        reader.CloseInputFile();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_ReadAllByGroups)->Args({12, 0})->Args({50, 0})->Args({50, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

// The run's verification of a session whose by-variable formats the whole-file check built
// from the data: one format line per by-group, so the code lookup of every line must not
// scan the format.
void BM_VerifyWithDataFormats(benchmark::State& state)
{
    VariablesFile();
    const std::string file = MakeFile(state.range(0), false);
    int64_t iEntries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bmSession s;
        SetupCheckedSession(s, file);
        state.ResumeTiming();
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        benchmark::DoNotOptimize(reader.VerifyDelayRateCalc(sMessage));
        iEntries = reader.GetNumCohortFlags();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
    state.counters["by-groups"] = static_cast<double>(iEntries);
}
BENCHMARK(BM_VerifyWithDataFormats)->Arg(1)->Arg(2)->Arg(4)->Arg(12)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with long by-groups (argument 1: records per by-group): the independent
// variable's format then has that many lines, and no record may scan it.
void BM_VerifyLongByGroups(benchmark::State& state)
{
    VariablesFile();
    const std::string file = MakeFile(state.range(0), false, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        bmSession s;
        SetupCheckedSession(s, file);
        state.ResumeTiming();
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        benchmark::DoNotOptimize(reader.VerifyDelayRateCalc(sMessage));
        reader.ResetDataFile();
        for (int e = 0; e < reader.GetNumCohortFlags(); ++e) {
            int i = 0;
            reader.ReadData(i);
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_VerifyLongByGroups)->Args({2, 1000})->Args({4, 1000})->Args({4, 8000})->Args({12, 8000})->Unit(benchmark::kMillisecond)->Iterations(1);

// The verification of a session that selects one cohort of a file with data-built formats:
// every other by-group gets a cohort error entry with its label.
void BM_VerifyOneSelectedCohort(benchmark::State& state)
{
    VariablesFile();
    const std::string file = MakeFile(state.range(0), false);
    for (auto _ : state) {
        state.PauseTiming();
        bmSession s;
        SetupSession(s, file);
        {
            bmReadData check(&s, nullptr);
            BmString sCheck;
            check.VerifyInputFile(&s, sCheck, nullptr);
        }
        const int32_t iCohorts = s.GetByVar(0)->GetFormat()->GetNumLines();
        for (int32_t i = 0; i < iCohorts; ++i) s.PushBackUserSelectedCohortVector(i == 0);
        state.ResumeTiming();
        bmCalcHandler handler(&s);
        bmReadData reader(&s, &handler);
        BmString sMessage;
        benchmark::DoNotOptimize(reader.VerifyDelayRateCalc(sMessage));
        state.counters["errors"] = static_cast<double>(reader.GetAllCohortErrors().GetNumElements());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_VerifyOneSelectedCohort)->Arg(4)->Arg(12)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
