// MADWD screening under every selection code: a second bendmark that barely changes the APC is dropped whatever the criterion.
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

using namespace engine_test;

namespace {

// 2 + 0.3 x with slope changes of -0.9 at 1998 and 0.01 at 2010, and a wobble far
// below either change so that no fit is exact.
std::vector<double> TwoBendmarksTheSecondTiny(const std::vector<double>& x)
{
    TestRng rng(41);
    std::vector<double> y;
    for (double xi : x) {
        double v = 2.0 + 0.3 * xi;
        if (xi > 1998.0) v += -0.9 * (xi - 1998.0);
        if (xi > 2010.0) v += 0.01 * (xi - 2010.0);
        y.push_back(v + 0.0005 * rng.Normal());
    }
    return y;
}

bmCalcData Select(const std::vector<double>& x, const std::vector<double>& y, int method, bool madwd)
{
    auto calc = MakeCalculator(x, Column(y), {}, [&](bmSession& s) {
        s.SetInt(bmSession::MIN_BENDMARKS, 0);
        s.SetInt(bmSession::MAX_BENDMARKS, 2);
        s.SetInt(bmSession::MODEL_SELECTION, method);
        s.SetInt(bmSession::NUM_PERMUTATIONS, 99);
        s.SetInt(bmSession::RANDOM_SEED, 7);
        s.SetDouble(bmSession::PERM_ALPHA, 0.05);
        s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
        s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
        s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        s.SetInt(bmSession::AAPC_CI_METHOD, 0);
        s.SetBool(bmSession::MADWD_ON, madwd);
        s.SetDouble(bmSession::MADWD_PSI, 5.0);
    });
    bmCalcData result;
    calc->SelMod(&result, nullptr, 0, 0, nullptr);
    return result;
}

}  // namespace

TEST(SelectionScreening, EveryCodeWithAndWithoutMADWD)
{
    const std::vector<double> x = Range(30, 1990.0);
    const std::vector<double> y = TwoBendmarksTheSecondTiny(x);
    for (int method = bmSession::SEL_PERMUTATION; method <= bmSession::SEL_WBIC; ++method) {
        SCOPED_TRACE(::testing::Message() << "selection code " << method);
        // Unscreened, every criterion sees the two slope changes of a series this clean.
        const bmCalcData plain = Select(x, y, method, false);
        EXPECT_EQ(2, plain.GetBestFit());
        EXPECT_EQ(0u, plain.GetMADWDResults().GetNumElements());
        // Screened with psi 5, the APC change of about 1 % at 2010 does not count.
        const bmCalcData screened = Select(x, y, method, true);
        EXPECT_EQ(1, screened.GetBestFit());
        ASSERT_EQ(3, screened.GetNumModels());
        EXPECT_TRUE(screened.GetModel(0).GetPassedMADWD());
        EXPECT_TRUE(screened.GetModel(1).GetPassedMADWD());
        EXPECT_FALSE(screened.GetModel(2).GetPassedMADWD());
        EXPECT_NE(0u, screened.GetMADWDResults().GetNumElements());
    }
}
