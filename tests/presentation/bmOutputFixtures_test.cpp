// The hand-built output files: each fixture kind is written by the writer and read back by the reader.
#include "tests/support/bmOutputFixtures.h"

#include "results/bmCalcHandler.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

TEST(OutputFixtures, EveryKindReadsBack)
{
    bm_test::TempDir dir;
    for (bm_fixture::Kind kind : bm_fixture::AllKinds()) {
        SCOPED_TRACE(bm_fixture::KindName(kind));
        std::string path;
        ASSERT_EQ(bm_test::MessageOf([&] { path = bm_fixture::WriteFixture(kind, dir.Path()); }), "<no exception>");
        bmCalcHandler h(path.c_str(), nullptr);
        EXPECT_EQ(h.GetState(), bmCalcHandler::STATE_READ);
        ASSERT_GE(h.GetNumCalcData(), 1);
        for (int i = 0; i < h.GetNumCalcData(); ++i) EXPECT_NE(h.GetCalcData(i), nullptr);
    }
}
