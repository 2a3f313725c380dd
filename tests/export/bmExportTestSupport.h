// Helpers of the export tests: a fixture output opened for reading, a writer's file as text, and golden files.
#pragma once

#include "export/bmAAPCExport.h"
#include "export/bmTextData.h"
#include "export/bmTextPermTest.h"
#include "export/bmTextReport.h"
#include "results/bmCalcHandler.h"
#include "results/bmDisplayOptions.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bm_export_test {

// The fixture of that kind written into a fresh folder and opened by the read handler.
struct OpenFixture {
    explicit OpenFixture(bm_fixture::Kind kind)
        : path(bm_fixture::WriteFixture(kind, dir.Path())),
          handler(std::make_unique<bmCalcHandler>(path.c_str(), nullptr))
    {
    }
    bm_test::TempDir dir;
    std::string path;
    std::unique_ptr<bmCalcHandler> handler;
};

// A usable cohort result with the fixture's models kMin..kMax of 10 observations.
inline bmCalcData CohortOf(int kMin, int kMax, int iBest)
{
    bmCalcData d;
    for (int k = kMin; k <= kMax; ++k) d.AddModel(bm_fixture::MakeModel(k, 10, 0.0));
    d.SetBestFit(static_cast<int16_t>(iBest));
    d.SetIsThisAGoodCohort(true);
    return d;
}

// An output in the folder whose one cohort has a MADWD row naming a model of 5 bendmarks,
// which the cohort (models 0 and 1) does not have: writers that read the row fail there.
inline std::string WriteBadMADWDOutput(const bm_test::TempDir& dir)
{
    bmSession s = bm_fixture::MakeSession(dir.Path(), {});
    s.SetBool(bmSession::MADWD_ON, true);
    bmCalcData d = CohortOf(0, 1, 1);
    BmVector<double> row;
    for (double v : {5.0, 2.0, 1.0, 1.0, 1.0, 0.0}) row.AddElement(v);
    d.AddMADWDResult(row);
    d.SetMADWD(true);
    bm_fixture::OutputContents c;
    c.cohorts.push_back(d);
    const std::string path = dir.Path("bad.bmo");
    bm_fixture::WriteOutput(path, s, c);
    return path;
}

// Options as the export dialog leaves them by default, with the flags of the cases spelled out.
inline DataExportOptions Options(int iFormat = 0, int iDelimiter = 0, int iLine = 0, int iMissing = 0)
{
    DataExportOptions o;
    o.m_eFieldDelimiter = static_cast<DataExportOptions::FieldDelimiter>(iDelimiter);
    o.m_eLineDelimiter = static_cast<DataExportOptions::LineDelimiter>(iLine);
    o.m_eMissing = static_cast<DataExportOptions::MissingString>(iMissing);
    o.m_eByVarFormat = static_cast<DataExportOptions::ByVarFormat>(iFormat);
    o.m_bRemoveBMFlags = false;
    o.m_bRemoveBestModelFlags = false;
    o.m_bByGroupHeaders = false;
    o.m_bAllModelsSameColumn = false;
    o.m_bHeaderRow = true;
    o.m_bExportBadCohorts = true;
    return o;
}

// Runs the writer on a file in the fixture's folder and returns the file's bytes.
inline std::string Run(OpenFixture& f, const std::function<void(bmCalcHandler*, const char*)>& writer,
                       const std::string& name = "out.txt")
{
    const std::string out = f.dir.Path(name);
    writer(f.handler.get(), out.c_str());
    return bm_test::ReadAll(out);
}

// Every table file of the export.
enum class Table { Data, Estimates, Final, APC, AAPC, Jump, Selection, Comparison, Results, MADWD };

// The table's file written by its writer (the APC file with every segment, the Model
// Estimates file without the APC columns), as bytes.
inline std::string Export(OpenFixture& f, Table t, const DataExportOptions& o)
{
    return Run(f, [&](bmCalcHandler* h, const char* p) {
        switch (t) {
        case Table::Data: bmTextData(h).Write(p, &o); break;
        case Table::Estimates: bmTextReport(h).WriteExportFile(p, &o, false); break;
        case Table::Final: bmTextReport(h).WriteFinalSelectedModelExportFile(p, &o); break;
        case Table::APC: bmTextReport(h).WriteAPCExportFile(p, &o, true); break;
        case Table::AAPC: bmAAPCTools::WriteAAPCExport(h, p, &o); break;
        case Table::Jump: bmTextReport(h).WriteJumpCRExportFile(p, &o); break;
        case Table::Selection: bmTextPermTest(h).WriteExportFile(p, &o); break;
        case Table::Comparison: bmTextPermTest(h).WriteComparisonExportFile(p, &o); break;
        case Table::Results: bmTextPermTest(h).WriteSelectionResultsExportFile(p, &o); break;
        case Table::MADWD: bmTextPermTest(h).WriteMADWDResultsExportFile(p, &o); break;
        }
    });
}

// The lines of a text, each without its line end.
inline std::vector<std::string> Lines(const std::string& text, const std::string& eol = "\r\n")
{
    std::vector<std::string> out;
    size_t a = 0;
    while (a < text.size()) {
        const size_t b = text.find(eol, a);
        if (b == std::string::npos) {
            out.push_back(text.substr(a));
            break;
        }
        out.push_back(text.substr(a, b - a));
        a = b + eol.size();
    }
    return out;
}

// Compares the text with the golden file tests/export/data/<name> byte for byte. With
// BM_WRITE_GOLDENS=1 in the environment the file is written instead (for a new golden,
// which is then reviewed line by line before it is committed).
inline void ExpectGolden(const std::string& name, const std::string& text)
{
    const std::string path = std::string(BM_TEST_DATA_DIR) + "/" + name;
    const char* write = std::getenv("BM_WRITE_GOLDENS");
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    const std::string golden = bm_test::ReadAll(path);
    ASSERT_FALSE(golden.empty()) << "missing golden " << path;
    EXPECT_EQ(golden, text) << "golden " << name;
}

} // namespace bm_export_test
