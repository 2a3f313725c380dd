// How errors leave the calculator: the call path of a failing fit, and a standard exception turned into the calculator's own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/BmFailingAllocation.h"
#include "EngineTestSupport.h"
#include "results/bmCalcData.h"

using bm_test::ErrorOutcome;
using bm_test::RunFailing;
using namespace engine_test;

// The texts below are what these calls gave before the catch clauses of the calculator became one.
TEST(EngineErrorPaths, AFailingFitKeepsItsCallPath)
{
    auto calc = MakeCalculator(Range(6), Column(Range(6)), {}, [](bmSession& s) {
        s.SetInt(bmSession::AUTOCORRELATION, 2);
        s.SetDouble(bmSession::AR1_PHI, 1.0);
    });
    const ErrorOutcome phi = RunFailing([&] { calc->CaculateAutoParamPhi(0); }, 1 << 30);
    EXPECT_EQ("", phi.out);
    EXPECT_EQ("bmCalculator", phi.source);
    EXPECT_EQ("calculateAutoParamPhi() of bmCalculator", phi.callpath);
}

TEST(EngineErrorPaths, AStandardExceptionBecomesTheMembersOwnWithoutALine)
{
    auto calc = MakeCalculator(Range(6), Column({1, 3, 2, 5, 4, 6}), {}, [](bmSession& s) {
        s.SetInt(bmSession::AUTOCORRELATION, 1);
    });
    const ErrorOutcome phi = RunFailing([&] { calc->CaculateAutoParamPhi(0); }, 0);
    EXPECT_EQ("", phi.out);
    EXPECT_EQ("std::bad_alloc", phi.message);
    EXPECT_EQ("bmCalculator::calculateAutoParamPhi()", phi.source);
    EXPECT_EQ("calculateAutoParamPhi() of bmCalculator", phi.callpath);
}

// Hudson's selection runs in named steps. Each call path keeps the entries it had when the
// selection was one function ("<member>() of bmCalculator" then "SelModESR() of bmCalculator");
// the only new entry is the step's name, between the two.
TEST(EngineErrorPaths, HudsonsSelectionPutsItsStepsOnTheCallPath)
{
    struct Case {
        const char* what;
        std::vector<double> x;
        int kMin, kMax;
        std::string message, callpath;
    } cases[] = {
        {"a bendmark range above 9", Range(12), 0, 10,
         "Number of bendmarks from 0 to 10 is out of range, [0, 9] with the minimum at most the maximum.",
         "CheckHudsonSettings() of bmCalculator\r\nSelModESR() of bmCalculator"},
        {"two observations at one x", {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 1,
         "Observations 2 to 3 cannot be fitted by a line: their X'WX is singular.",
         "Partitions() of bmCalculator\r\nSetUpHudsonSelection() of bmCalculator\r\nSelModESR() of bmCalculator"},
        // 8 observations, 2 from each end and 2 between: one bendmark has 3 places, two have none.
        {"no place for two bendmarks", Range(8), 0, 2,
         "Cannot place 2 bendmarks on 8 observations (2 from each end, 2 between bendmarks).",
         "PrecomputeQ() of bmCalculator\r\nFitEveryHudsonModel() of bmCalculator\r\nSelModESR() of bmCalculator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> y;
        for (size_t i = 0; i < c.x.size(); ++i) y.push_back(1.0 + 0.5 * static_cast<double>(i) + (i % 3 == 0 ? 0.3 : 0.0));
        auto calc = MakeCalculator(c.x, Column(y), {}, [&](bmSession& s) {
            s.SetInt(bmSession::FIT_METHOD, bmSession::METHOD_HUDSON);
            s.SetInt(bmSession::MIN_BENDMARKS, c.kMin);
            s.SetInt(bmSession::MAX_BENDMARKS, c.kMax);
            s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_BIC);
            s.SetInt(bmSession::MIN_OBS_FROM_END, 2);
            s.SetInt(bmSession::MIN_OBS_BETWEEN, 2);
            s.SetInt(bmSession::GRID_POINTS_BETWEEN, 0);
        });
        bmCalcData result;
        const ErrorOutcome fit = RunFailing([&] { calc->SelModESR(&result, nullptr, 0, 0, nullptr); }, 1 << 30);
        EXPECT_EQ("", fit.out);
        EXPECT_EQ(c.message, fit.message);
        EXPECT_EQ("bmCalculator", fit.source);
        EXPECT_EQ(c.callpath, fit.callpath);
    }
}
