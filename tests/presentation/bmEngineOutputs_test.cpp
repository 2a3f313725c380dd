// Every tab of two outputs that the real engine computed from the bundled sample.
#include "tests/support/bmEngineOutputs.h"
#include "tests/support/bmPresentationDump.h"

#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(EngineOutputs, EveryTabShowsTheSampleAndTheFittedModels)
{
    bm_test::TempDir dir;
    const std::string csv = std::string(BM_TEST_DATA_DIR) + "/colorectal_rates.csv";
    // The first rate of each sex in data/colorectal_rates.csv (108.214717 and 66.159893), at two decimals.
    const char* const first[2] = {"108.21", "66.16"};
    for (bm_fixture::EngineKind kind : {bm_fixture::EngineKind::StandardErrorsBIC, bm_fixture::EngineKind::ConstantLinearBIC3}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string path = bm_fixture::WriteEngineOutput(kind, csv, dir.Path());
        bmCalcHandler h(path.c_str(), nullptr);
        ASSERT_EQ(h.GetNumBaseCohorts(), 2);
        // A new output's display options take the desktop's decimal mark; the texts below have a point.
        h.GetOutputDisplayOptions()->SetInt(OutputDisplayOptions::DECIMAL_SEPARATOR, 0);
        bmOutputDisplayManager m;
        m.SetCalcHandler(&h);
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            bm_dump::RefreshAll(m, c);
            EXPECT_EQ(m.GetLastErrorMessage(), "");
            const bmCalcData* d = h.GetCalcData(c);
            ASSERT_TRUE(d->GetIsThisAGoodCohort());
            const int k = d->GetBestFit();
            // 25 years and a row for each bendmark that lies between two years.
            EXPECT_GE(m.GetNumGridRows(bmOutputDisplayManager::dgvDataGrid), 25);
            EXPECT_LE(m.GetNumGridRows(bmOutputDisplayManager::dgvDataGrid), 25 + k);
            EXPECT_EQ(m.GetGridText(bmOutputDisplayManager::dgvDataGrid, 0, 0), "1997");
            EXPECT_EQ(m.GetGridText(bmOutputDisplayManager::dgvDataGrid, 1, 0), first[c]);
            EXPECT_EQ(m.GetNumGridRows(bmOutputDisplayManager::dgvBICGrid), 3);
            EXPECT_EQ(m.GetNumGridRows(bmOutputDisplayManager::dgvMEEstimatedBendmarksGrid), k);
            EXPECT_EQ(m.GetGridText(bmOutputDisplayManager::dgvModelSelectedGrid, 1, 0),
                      kind == bm_fixture::EngineKind::StandardErrorsBIC ? "BIC" : "BIC3");
            EXPECT_EQ(m.GetNumGridRows(bmOutputDisplayManager::dgvMECoeffsGenParamsGrid), 2 * (k + 1));
        }
    }
}
