// Label and value look-ups in formats of a line per cohort: the plain scan of every line against the keyed index.
#include "foundation/BmFormat.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Run: build/bench/foundation_formatlookup_bench --benchmark_filter=Format

namespace {

constexpr int kLookups = 10000;

// A by-variable's format as a batch of `lines` cohorts has it: the values 1 .. lines,
// each with its own label, one range ("other") at the end.
BmFormat CohortFormat(int lines)
{
    BmFormat format;
    format.SetDataType('I');
    for (int i = 1; i <= lines; ++i) {
        const std::string value = std::to_string(i);
        format.AddLine(value.c_str(), ("Cohort " + value).c_str(), -1);
    }
    format.AddLine("-99--1", "other", -1);
    return format;
}

// The values looked up: spread over the whole format, as cohorts are labelled one by one.
std::vector<std::string> Values(int lines)
{
    std::vector<std::string> values;
    for (int i = 0; i < kLookups; ++i) values.push_back(std::to_string(1 + (static_cast<long long>(i) * 7919) % lines));
    return values;
}

// What every look-up cost before the index: the value converted once, then every line
// tested until the first that holds it.
int32_t ScanForValue(const BmFormat& format, const char* text)
{
    double number = 0.0;
    if (!BmFormatLine::NumberOfValue(text, format.GetDataType(), true, true, number)) return -1;
    for (int32_t i = 0; i < format.GetNumLines(); ++i) {
        if (format.GetLine(i).GetIsNumberInFormatLine(number)) return i;
    }
    return -1;
}

int32_t ScanForLabel(const BmFormat& format, const char* label)
{
    for (int32_t i = 0; i < format.GetNumLines(); ++i) {
        if (format.GetLine(i).GetLabel() == label) return i;
    }
    return -1;
}

std::vector<std::string> Labels(int lines)
{
    std::vector<std::string> labels;
    for (const std::string& v : Values(lines)) labels.push_back("Cohort " + v);
    return labels;
}

// kLookups look-ups per iteration. With `fresh`, each iteration looks up in a new copy of
// the format, so that building the index is inside the timing.
template <class Lookup>
void RunLookups(benchmark::State& state, const std::vector<std::string>& keys, bool fresh, Lookup lookup)
{
    const BmFormat base = CohortFormat(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const BmFormat format = fresh ? BmFormat(base) : BmFormat();
        const BmFormat& used = fresh ? format : base;
        state.ResumeTiming();
        int64_t sum = 0;
        for (const std::string& key : keys) sum += lookup(used, key.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_FormatValueScan(benchmark::State& state)
{
    RunLookups(state, Values(static_cast<int>(state.range(0))), false, ScanForValue);
}

void BM_FormatValueIndex(benchmark::State& state)
{
    RunLookups(state, Values(static_cast<int>(state.range(0))), true,
               [](const BmFormat& format, const char* value) { return format.GetIndexFromValue(value, true, true); });
}

void BM_FormatLabelScan(benchmark::State& state)
{
    RunLookups(state, Labels(static_cast<int>(state.range(0))), false, ScanForLabel);
}

void BM_FormatLabelIndex(benchmark::State& state)
{
    RunLookups(state, Labels(static_cast<int>(state.range(0))), true,
               [](const BmFormat& format, const char* label) { return format.GetIndexFromLabel(label); });
}

} // namespace

BENCHMARK(BM_FormatValueScan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FormatValueIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatLabelScan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FormatLabelIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
