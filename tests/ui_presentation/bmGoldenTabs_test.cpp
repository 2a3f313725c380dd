// Whole tabs of the fixtures as TSV, compared with golden files reviewed line by line once.
#include "tests/support/bmOutputFixtures.h"
#include "tests/support/bmPresentationDump.h"

#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using bm_fixture::Kind;

// The fixtures with a golden file (data/<kind>.tsv). BM_WRITE_GOLDEN=1 writes them anew;
// a rewritten file is reviewed line by line before it is committed.
const Kind kGolden[] = {Kind::LogLinear, Kind::MinOneVarying, Kind::Permutation, Kind::Parallel, Kind::Jump6};

std::string Dump(Kind kind, const std::string& folder)
{
    bmCalcHandler h(bm_fixture::WriteFixture(kind, folder).c_str(), nullptr);
    bmOutputDisplayManager m;
    m.SetCalcHandler(&h);
    std::string out;
    const int nCohorts = h.GetSession()->IsJumpRun() || h.GetSession()->IsDelayRun() ? 1 : h.GetNumBaseCohorts();
    for (int c = 0; c < nCohorts; ++c) {
        bm_dump::RefreshAll(m, c);
        for (int tab = 1; tab <= 5; ++tab)
            out += "== cohort " + std::to_string(c) + " tab " + std::to_string(tab) + "\n" + bm_dump::DumpTab(m, tab);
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
        if (std::getenv("BM_WRITE_GOLDEN") != nullptr) {
            std::ofstream(path, std::ios::binary) << got;
            continue;
        }
        EXPECT_EQ(got, bm_test::ReadAll(path));
    }
}
