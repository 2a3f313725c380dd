// Exporting every table of a 500-cohort output file: each text file on its own, and all nine sheets as one workbook.
#include "export/bmAAPCExport.h"
#include "export/bmExportWorkbook.h"
#include "export/bmTextData.h"
#include "export/bmTextPermTest.h"
#include "export/bmTextReport.h"
#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Times each table writer against one output file that Shared() prepares once and keeps for the
// whole process. Each benchmark fetches that fixture before its loop, so neither writing the file
// nor opening the handler is timed. Table() covers the single-table cases: it takes the writer as
// a callable and repeats it on one output path. The two benchmarks after those call nine text
// writers in turn, or hand nine steps to the workbook writer.
struct File {
    // Members are built in declaration order, whatever the order here: the directory first, then
    // the file in it, then the handler that opens that file. Moving a field breaks this chain.
    // Destruction runs in reverse, so the handler goes before its directory.
    File() : path(bm_fixture::WriteManyCohorts(500, dir.Path())), handler(path.c_str(), nullptr) {}
    bm_test::TempDir dir;
    std::string path;
    bmCalcHandler handler;
};

// The static is built on the first call, so that cost falls to whichever benchmark runs first.
// Later benchmarks get the same handler, along with any state earlier ones left in it.
File& Shared()
{
    static File f;
    return f;
}

// Only these three flags are set here; anything else is left to DataExportOptions itself.
DataExportOptions ExportOptions(bool bSameColumn)
{
    DataExportOptions o;
    o.m_bRemoveBMFlags = false;
    o.m_bByGroupHeaders = false;
    o.m_bAllModelsSameColumn = bSameColumn;
    return o;
}

// The writer runs once per iteration and gets the same path each time. The pointers it receives
// belong to this call, so a writer must not keep them.
void Table(benchmark::State& state, const std::function<void(bmCalcHandler*, const char*, const DataExportOptions*)>& f,
           bool bSameColumn = false)
{
    File& file = Shared();
    const std::string out = file.dir.Path("bench.txt");
    const DataExportOptions o = ExportOptions(bSameColumn);
    for (auto _ : state) f(&file.handler, out.c_str(), &o);
}

void BM_DataSeparateColumns(benchmark::State& s)
{
    Table(s, [](bmCalcHandler* h, const char* p, const DataExportOptions* o) { bmTextData(h).Write(p, o); });
}
void BM_DataOneColumn(benchmark::State& s)
{
    // The trailing true is the only difference from BM_DataSeparateColumns.
    Table(
        s, [](bmCalcHandler* h, const char* p, const DataExportOptions* o) { bmTextData(h).Write(p, o); }, true);
}
void BM_ModelEstimates(benchmark::State& s)
{
    Table(s, [](bmCalcHandler* h, const char* p, const DataExportOptions* o) {
        bmTextReport(h).WriteExportFile(p, o, false);
    });
}
void BM_APC(benchmark::State& s)
{
    Table(s, [](bmCalcHandler* h, const char* p, const DataExportOptions* o) {
        bmTextReport(h).WriteAPCExportFile(p, o, true);
    });
}
void BM_AAPC(benchmark::State& s)
{
    Table(s,
          [](bmCalcHandler* h, const char* p, const DataExportOptions* o) { bmAAPCTools::WriteAAPCExport(h, p, o); });
}
void BM_ModelSelection(benchmark::State& s)
{
    Table(s,
          [](bmCalcHandler* h, const char* p, const DataExportOptions* o) { bmTextPermTest(h).WriteExportFile(p, o); });
}
void BM_SelectionResults(benchmark::State& s)
{
    Table(s, [](bmCalcHandler* h, const char* p, const DataExportOptions* o) {
        bmTextPermTest(h).WriteSelectionResultsExportFile(p, o);
    });
}
void BM_FinalSelectedModel(benchmark::State& s)
{
    Table(s, [](bmCalcHandler* h, const char* p, const DataExportOptions* o) {
        bmTextReport(h).WriteFinalSelectedModelExportFile(p, o);
    });
}

// Every table file of an export, one after the other.
void BM_EveryTableFile(benchmark::State& state)
{
    File& file = Shared();
    const std::string out = file.dir.Path("all.txt");
    const DataExportOptions o = ExportOptions(false);
    bmCalcHandler* h = &file.handler;
    const char* p = out.c_str();
    for (auto _ : state) {
        // The comparison and MADWD writers have no benchmark of their own, so this time is not the
        // sum of the single-table rows.
        bmTextData(h).Write(p, &o);
        bmTextReport(h).WriteExportFile(p, &o, false);
        bmTextReport(h).WriteAPCExportFile(p, &o, true);
        bmAAPCTools::WriteAAPCExport(h, p, &o);
        bmTextPermTest(h).WriteExportFile(p, &o);
        bmTextPermTest(h).WriteComparisonExportFile(p, &o);
        bmTextPermTest(h).WriteSelectionResultsExportFile(p, &o);
        bmTextReport(h).WriteFinalSelectedModelExportFile(p, &o);
        bmTextPermTest(h).WriteMADWDResultsExportFile(p, &o);
    }
}

void BM_Workbook(benchmark::State& state)
{
    File& file = Shared();
    const std::string out = file.dir.Path("all.xlsx");
    const DataExportOptions o = ExportOptions(false);
    std::vector<bmWorkbookStep> steps;
    // The cast is unchecked, so the bound of 9 has to follow the step enumeration if that changes.
    for (int s = 1; s <= 9; ++s) steps.push_back(static_cast<bmWorkbookStep>(s));
    for (auto _ : state) ExportWorkbook(&file.handler, out.c_str(), &o, steps);
}

} // namespace

BENCHMARK(BM_DataSeparateColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataOneColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelEstimates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_APC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AAPC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionResults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalSelectedModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryTableFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workbook)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
