// The engine's services registered with the result records: the output-file handler's comparability-ratio interval is the calculator's.
#include <gtest/gtest.h>

#include "engine/bmCalculator.h"
#include "engine/bmEngineServices.h"
#include "results/bmCalcHandler.h"
#include "results/bmComparabilityRatioInterval.h"
#include "session/bmSession.h"

TEST(EngineServices, HandlerIntervalIsTheCalculatorsOnceRegistered)
{
    bmSession session;
    session.SetDouble(bmSession::COMPARABILITY_RATIO, 1.2);
    session.SetDouble(bmSession::CR_VARIANCE, 0.01);
    session.SetDouble(bmSession::JUMP_CR_ALPHA, 0.05);
    bmCalcHandler handler(&session);

    bmRegisterEngineServices();
    EXPECT_EQ(&bmEngineComparabilityRatioInterval(), bmGetComparabilityRatioInterval());
    ColumnVector viaHandler, direct;
    handler.Calculate_Comparability_Ratio_CI(&viaHandler);
    bmCalculator::Calculate_Comparability_Ratio_CI(direct, 1.2, 0.01, 0.05);
    ASSERT_EQ(7, viaHandler.Nrows());
    ASSERT_EQ(direct.Nrows(), viaHandler.Nrows());
    for (int32_t i = 1; i <= direct.Nrows(); ++i) EXPECT_EQ(direct(i), viaHandler(i)) << i;
    // The interval of a ratio of 1.2 with variance 0.01 excludes 1: significant.
    EXPECT_EQ(1.0, viaHandler(7));

    // Nothing registered: a message, never a null call.
    bmRegisterComparabilityRatioInterval(nullptr);
    try {
        handler.Calculate_Comparability_Ratio_CI(&viaHandler);
        FAIL() << "no error";
    } catch (const BmException& e) {
        EXPECT_STREQ("No comparability-ratio interval calculator is registered; the engine registers one when it "
                     "starts.",
                     e.GetErrorMessage());
    }
    bmRegisterEngineServices();
}
