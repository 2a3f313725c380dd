// Whole tabs of the fixtures as TSV, compared with golden files reviewed line by line once.
#include "tests/support/bmOutputFixtures.h"
#include "tests/support/bmPresentationDump.h"

#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <vector>

namespace {

using bm_fixture::Kind;

// The fixtures with a golden file (data/<kind>.tsv). BM_WRITE_GOLDEN=1 writes them anew;
// a rewritten file is reviewed line by line before it is committed.
const Kind kGolden[] = {Kind::LogLinear, Kind::MinOneVarying, Kind::Permutation, Kind::Parallel, Kind::Jump6,
                        Kind::Linear, Kind::StandardErrors, Kind::ExcludedLast, Kind::Unusable, Kind::WBIC,
                        Kind::DataDependent, Kind::MADWDFailure, Kind::Empirical, Kind::Coincident, Kind::Delay,
                        Kind::Clustering, Kind::VarCovMatrix};

// Splits at '\n' and drops it. A closing newline adds no empty last line, so "a\nb\n" and "a\nb"
// both give {a, b}; an empty line in the middle stays as "", and an empty text gives an empty
// list.
std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> out;
    size_t a = 0;
    while (a < s.size()) {
        const size_t b = s.find('\n', a);
        out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    return out;
}

// The manager holds the cells of its latest refresh, so a refresh has to come right before the
// DumpTab calls that read it. The "==" headings are part of the compared text: changing one means
// writing the golden files anew.
std::string Dump(Kind kind, const std::string& folder)
{
    bmCalcHandler h(bm_fixture::WriteFixture(kind, folder).c_str(), nullptr);
    bmOutputDisplayManager m;
    m.SetCalcHandler(&h);
    std::string out;
    // A jump or delay run is dumped once, under cohort 0; other sessions take one pass for each
    // base cohort.
    const int nCohorts = h.GetSession()->IsJumpRun() || h.GetSession()->IsDelayRun() ? 1 : h.GetNumBaseCohorts();
    for (int c = 0; c < nCohorts; ++c) {
        bm_dump::RefreshAll(m, c);
        for (int tab = 1; tab <= 5; ++tab)
            out += "== cohort " + std::to_string(c) + " tab " + std::to_string(tab) + "\n" + bm_dump::DumpTab(m, tab);
    }
    if (kind == Kind::Parallel || kind == Kind::Coincident)
        for (int rel : {1, 0}) {
            // The pair (relation 1) and its combined model (relation 0).
            bm_dump::RefreshPair(m, 0, 1, rel);
            for (int tab = 1; tab <= 5; ++tab)
                out += "== pair relation " + std::to_string(rel) + " tab " + std::to_string(tab) + "\n" +
                       bm_dump::DumpTab(m, tab);
        }
    if (kind == Kind::Clustering) {
        // Tab 6 is dumped apart, after a refresh of its own, and for the clustering fixture only.
        m.RefreshCrossClusterTab(false, 0, -1, -1, 1, nullptr, "", "", 800);
        out += "== cross cluster\n" + bm_dump::DumpTab(m, 6);
    }
    return out;
}

}  // namespace

TEST(GoldenTabs, EveryTabOfTheReviewedFixtures)
{
    bm_test::TempDir dir;
    for (Kind kind : kGolden) {
        SCOPED_TRACE(bm_fixture::KindName(kind));
        const std::string got = Dump(kind, dir.Path());
        const std::string path = std::string(BM_TEST_DATA_DIR) + "/" + bm_fixture::KindName(kind) + ".tsv";
        // With the variable set, even to an empty value, the file is overwritten and nothing is
        // compared.
        if (std::getenv("BM_WRITE_GOLDEN") != nullptr) {
            std::ofstream(path, std::ios::binary) << got;
            continue;
        }
        const std::vector<std::string> a = Lines(got), b = Lines(bm_test::ReadAll(path));
        // Runs to the end of the longer text, with "<end>" for a missing line, so that a lost or
        // added last row is reported. It stops at the first difference because one inserted row
        // shifts the rest; the failure is not fatal, and the next fixture is still compared.
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string x = i < a.size() ? a[i] : "<end>", y = i < b.size() ? b[i] : "<end>";
            if (x != y) {
                ADD_FAILURE() << "line " << i + 1 << "\n  got:    " << x << "\n  golden: " << y;
                break;
            }
        }
    }
}
